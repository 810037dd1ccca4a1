#pragma once

#include "ui/controls/SelectForm.h"

class QCheckBox;
class TDM;
class TNukListBoxNoDb;
class TNukTable;

// The picker of the current project's budget spaces, narrowed by space kind
// and model ("<כולם>" narrows nothing). The budget window adds its
// "spaceless contracts too" box (WithNoneSp) to the filter panel.
class TSelectSpForm : public TSelectForm
{
    Q_OBJECT
public:
    // dm must outlive the picker.
    explicit TSelectSpForm(TDM &dm, QWidget *parent = nullptr);

    QFrame *Panel2 = nullptr; // the filter panel
    TNukListBoxNoDb *NukListBoxNoDb7 = nullptr; // kind
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // model
    TNukTable *Tb_SugSpWA = nullptr, *Tb_DegemSpWA = nullptr;

    // Rebuilds the filter line from the two boxes and reopens the list when
    // the project or the line changed.
    void ApplyFilter();
    // The result list with the spaceless contracts' code "*" first:
    // "('A','B')" gives "('*','A','B')".
    static QString WithSpaceless(const QString &resultList);

protected:
    void FormShow() override;

private:
    QString project() const;
    TDM &m_dm;
    QString m_degemProject;
    QString m_filterProject;
};
