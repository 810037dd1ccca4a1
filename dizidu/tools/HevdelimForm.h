#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class TDM;
class TDataSource;
class TNukGrid;
class TNukTable;

// "רכוז הבדלים בין מבנים": the pairs of items of the current sub-project
// that share chapter, sub-chapter and item number in different buildings
// and differ in description (or, unless ignored, in price), each pair once
// in each direction.
class THevdelimForm : public QDialog
{
    Q_OBJECT
public:
    explicit THevdelimForm(TDM &dm, QWidget *parent = nullptr);

    // The statement (bound: :Pr, :Tpr) over the current sub-project's code
    // structure.
    static QStringList Sql(const TDM &dm, bool ignorePrices);

    QCheckBox *CheckBox1 = nullptr;
    TNukGrid *NukGrid1 = nullptr;
    TNukTable *Query = nullptr;

    void OpenQuery();
    int exec() override;

private:
    TDM &m_dm;
};
