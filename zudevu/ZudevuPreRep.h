#pragma once

#include "ZudevuRepFilter.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolButton;

namespace Zudevu {

class TDM;

// "הזמנות אתר": the choices of the site-orders report: project, supplier,
// status, the site request's dates, supplier item (picked, or text it
// contains), catalogue item (from the catalogue search, or text the site's
// item contains), item group, resource, charged contract and the three
// print options. Choices() hands them over as the report's filter.
class TZudevuPreRep : public QDialog
{
    Q_OBJECT
public:
    explicit TZudevuPreRep(TDM &dm, QWidget *parent = nullptr);

    // Reloads the lists and resets the item boxes, dates and status (the
    // show step).
    void PrepareShow();
    TZudevuRepFilter Choices() const;
    bool ShowTotals() const;
    bool SummaryOnly() const;
    // The chosen project's description ('' for "<כולם>").
    QString ProjectTeur() const;

    QString SpkItemCode, NukItemCode, ChosenTpr;

    QComboBox *NukListBoxNoDb1 = nullptr, *NukListBoxNoDb2 = nullptr, *NukListBoxNoDb3 = nullptr,
              *NukListBoxNoDb4 = nullptr;
    QButtonGroup *StatusRadioGroup = nullptr;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr;
    QToolButton *NukListBtn3 = nullptr, *NukListBtn4 = nullptr, *NukListBtn5 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pickSpkItem();
    void pickNukItem();
    void pickContract();
    TDM &m_dm;
};

} // namespace Zudevu
