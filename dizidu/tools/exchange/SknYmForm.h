#pragma once

#include "ui/grid/GeneralTableForm.h"

class TDM;

// "י"מ - משהב"ש": the map of the housing ministry's unit codes to the
// system's units (the data module's Tb_SknYm), edited in the table form.
class TSknYmForm : public TGeneralTableForm
{
    Q_OBJECT
public:
    explicit TSknYmForm(TDM &dm, QWidget *parent = nullptr);
    ~TSknYmForm() override;
};
