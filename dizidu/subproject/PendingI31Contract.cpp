// TEMPORARY (branch i31-contract): see PendingI31Contract.h. Minimal
// stand-ins so the contract tab builds and its tests run; the settings
// page's branch brings the real ones.
#include "PendingI31Contract.h"

#include "Main.h"

#include <QPointer>

ThlpKablanim::ThlpKablanim(QWidget *parent)
    : THlpWithFind(parent)
{
    setObjectName(QStringLiteral("hlpKablanim"));
}

ThlpKablanim *hlpKablanim()
{
    static QPointer<ThlpKablanim> form;
    if (!form)
        form = new ThlpKablanim;
    return form;
}

TSelectKbl::TSelectKbl(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectKbl"));
    resize(300, 200);
}

TSelectKbl *SelectKbl()
{
    static QPointer<TSelectKbl> form;
    if (!form)
        form = new TSelectKbl;
    return form;
}

void TMain::PickResource(TDataSet &, int, int, TNukListBox *)
{
}
