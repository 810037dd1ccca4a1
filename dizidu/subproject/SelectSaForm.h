#pragma once

#include "ui/controls/SelectForm.h"

#include <QPointer>

class TDM;
class TMain;

// The item picker: the items of the current contract (version 0) under the
// window's building, chapter, sub-chapter, kind and search filters, the
// code shown as the contract writes it.
class TSelectSaForm : public TSelectForm
{
    Q_OBJECT
public:
    // dm must outlive the picker.
    explicit TSelectSaForm(TDM &dm, QWidget *parent = nullptr);
    // Rebuilds the list from the filters as they stand, and opens it.
    void BuildSql();
    // While it shows, the picker holds the window's filter panel, so the
    // user narrows the list with the window's own building, chapter,
    // sub-chapter, kind and search controls; the panel goes back when it
    // closes.
    void BorrowFilterPanel(TMain *window);

protected:
    void FormShow() override;
    void done(int result) override;

private:
    TDM &m_dm;
    QPointer<TMain> m_window;
    bool m_holdsPanel = false;
};
