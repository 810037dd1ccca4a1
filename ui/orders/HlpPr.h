#pragma once

#include "ui/controls/HlpWithFind.h"

namespace OrdersProgram {

// The orders program's project pick list: a pick list with a find box and
// no behaviour of its own; the site-orders window fills and drives it.
class THlpPr : public THlpWithFind
{
    Q_OBJECT
public:
    explicit THlpPr(QWidget *parent = nullptr);
};

} // namespace OrdersProgram
