#pragma once

#include <QDialog>
#include <QStringList>

class TDM;
class TDataSource;
class TNukGrid;
class TNukMonth;
class TNukTable;

// "רכוז תשלומים לחודש לפי תנאי תשלום": per sub-project of the project, what
// its bills pay in a month: on each payment date that falls in it, that
// date's share of the bill's increment over the previous bill.
class TRikuzTash : public QDialog
{
    Q_OBJECT
public:
    explicit TRikuzTash(TDM &dm, QWidget *parent = nullptr);

    // The statement (bound: :Pr and :Mon, the 15th of the month).
    static QStringList Sql();

    TNukMonth *NukMonth1 = nullptr;
    TNukGrid *NukGrid1 = nullptr;
    TNukTable *Query = nullptr;

    void OpenQuery();
    int exec() override;

private:
    TDM &m_dm;
};
