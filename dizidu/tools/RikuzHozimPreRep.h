#pragma once

#include "RikuzHozim.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TDM;

// The parameter dialog of the project's bills summary: the contracts' kind,
// the production dates and work months (from the first, to the last by
// default) and whether idle contracts are listed too. The kind and the
// check box are kept between openings within a run; the lists are rebuilt
// from the project's bills on every opening.
class TRikuzHozimPreRep : public QDialog
{
    Q_OBJECT
public:
    TRikuzHozimPreRep(TDM &dm, QWidget *parent = nullptr);
    ~TRikuzHozimPreRep() override;

    QGroupBox *RadioGroup1 = nullptr, *GroupBox1 = nullptr, *GroupBox2 = nullptr;
    QList<QRadioButton *> RadioItems;
    // Production date from/to, work month from/to.
    QComboBox *NukListBoxNoDb4 = nullptr, *NukListBoxNoDb5 = nullptr, *NukListBoxNoDb1 = nullptr,
              *NukListBoxNoDb2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *BitBtn4 = nullptr, *BitBtn3 = nullptr;

    // The choices as they stand.
    TRikuzHozimFilter Filter() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillLists();
    TDM &m_dm;
};
