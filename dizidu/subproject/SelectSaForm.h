#pragma once

#include "ui/controls/SelectForm.h"

class TDM;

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

protected:
    void FormShow() override;

private:
    TDM &m_dm;
};
