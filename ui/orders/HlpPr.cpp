/*
 * Gives the inherited pick list its object name and window title.
 */
#include "HlpPr.h"

namespace OrdersProgram {

THlpPr::THlpPr(QWidget *parent)
    : THlpWithFind(parent)
{
    setObjectName(QStringLiteral("HlpPr"));
    setWindowTitle(QStringLiteral("HlpPr"));
}

} // namespace OrdersProgram
