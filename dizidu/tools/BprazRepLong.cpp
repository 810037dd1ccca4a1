#include "BprazRepLong.h"

TBprazRepLong::TBprazRepLong(TDM &dm, QObject *owner) : TBprazRep(dm, true, owner)
{
    setObjectName(QStringLiteral("BprazRepLong"));
    // The base before-print reads the switch through its copy.
    auto base = BeforePrint;
    BeforePrint = [this, base](TQuickRep &r, bool &print) {
        m_withDetails = WithDetails;
        base(r, print);
    };
}
