#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class TDatabase;

// "בחירת עמודות להדפסה": the optional columns of the printed bill's detail
// page, in the page's order (previous cumulative, previous partial,
// contract quantity, contract cost, completion percent, this bill's
// quantity). The boxes write the choice the detail page prints; the form
// lives for the whole program run, so the choice stays between printouts.
class TSelectHhCol : public QDialog
{
    Q_OBJECT
public:
    // columns: the detail page's choice, which the boxes keep up to date.
    TSelectHhCol(TDatabase *database, std::array<bool, 6> &columns, QWidget *parent = nullptr);

    std::array<QCheckBox *, 6> CheckBox{};

    // Every box off but "כמות בחשבון זה".
    void SetDefaults();
    // Customer 1270 starts from the defaults.
    void FormCreate();

private:
    void store();
    TDatabase *m_database;
    std::array<bool, 6> &m_columns;
};
