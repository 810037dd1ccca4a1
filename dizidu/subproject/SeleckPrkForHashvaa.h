#pragma once

#include "ui/controls/SelectForm.h"

class TDM;

// The chapter picker of the bid comparison: the chapters of the current
// contract (of the current building, or each chapter code once over all
// buildings with the largest description), with the chapters of its last
// result picked again when it shows.
class TSeleckPrkForHashvaa : public TSelectForm
{
    Q_OBJECT
public:
    // dm must outlive the picker.
    explicit TSeleckPrkForHashvaa(TDM &dm, QWidget *parent = nullptr);

protected:
    void FormShow() override;

private:
    TDM &m_dm;
};
