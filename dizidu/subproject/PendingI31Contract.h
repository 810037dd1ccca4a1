#pragma once
// TEMPORARY (branch i31-contract): stand-ins for what the settings page's
// branch builds (the contractor pick list ThlpKablanim, the contractor
// chooser TSelectKbl of customer 1270 and TMain::PickResource). The lead
// removes this header and PendingI31Contract.cpp at the merge and points
// the includes at the real ones.

#include "ui/controls/HlpWithFind.h"

#include <QDialog>

// The contractor pick list over the data module's contractors; its search
// button runs the caller's handler (OnFilter).
class ThlpKablanim : public THlpWithFind
{
    Q_OBJECT
public:
    explicit ThlpKablanim(QWidget *parent = nullptr);
};
ThlpKablanim *hlpKablanim();

// The contractor chooser of customer 1270 (modal; nothing to hand back).
class TSelectKbl : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectKbl(QWidget *parent = nullptr);
};
TSelectKbl *SelectKbl();
