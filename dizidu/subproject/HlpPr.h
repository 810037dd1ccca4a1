#pragma once

#include "ui/controls/HlpWithFind.h"

// The project pick list: the data module's projects, filtered by the find
// box's text on their description within the user's project filter.
class THlpPr : public THlpWithFind
{
    Q_OBJECT
public:
    explicit THlpPr(QWidget *parent = nullptr);
};
