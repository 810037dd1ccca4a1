#pragma once

#include "ui/controls/SelectForm.h"

class QComboBox;
class QLineEdit;
class QToolButton;
class TNukTable;

namespace Dunra {

// The resource picker of the reports ("בחירת משאב"): the resources, all or
// those of one resource group (the groups of every project and of the given
// one), searched by description while the search button is down. Choosing
// a group or pressing search rebuilds the list; in the search box Enter
// presses the button and Escape releases it, both rebuilding, and neither
// closes the picker.
class TSelectMash : public TSelectForm
{
    Q_OBJECT
public:
    explicit TSelectMash(TDatabase *database, QWidget *parent = nullptr);

    TNukTable *Tb_MashAl = nullptr; // the groups, "all" first (owned)
    QComboBox *GroupBox = nullptr;
    QLineEdit *FilterText = nullptr;
    QToolButton *FilterBtn = nullptr; // "חפש", checkable

    bool Execute(const QString &keyField, bool multiSelect, const QString &project);
    // Rebuilds the resource list from the group and the search as they
    // stand, and opens it.
    void BuildList();

protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillGroups();
    QString m_project;
};

} // namespace Dunra
