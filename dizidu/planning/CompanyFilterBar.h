#pragma once

#include "DM_tkz.h"

#include <QWidget>
#include <functional>

class QComboBox;
class TDM;
class TNukMonth;

// The company views' bar: the company work month and the company, district
// and top-project pickers (first entry "<All>": no filter).
class TCompanyFilterBar : public QWidget
{
    Q_OBJECT
public:
    explicit TCompanyFilterBar(TDM &dm, QWidget *parent = nullptr);

    // Fills the pickers from the module's lists.
    void LoadPickers();
    TDM_tkz::TCompanyFilter Filter() const;
    QDateTime WorkMonth() const;

    TNukMonth *Month;
    QComboBox *Hevra, *Mahoz, *Grp;
    std::function<void()> OnMonthChange, OnFilterChange;

private:
    TDM &m_dm;
    bool m_loading = false;
};
