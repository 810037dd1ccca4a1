#pragma once

#include <QString>

// What the resource pick list shows, as a data module's filter of its
// resources reads it. The list installs itself into the program's data
// module when it is made; with none installed every resource shows and no
// text is searched.
class TMashHelpListView
{
public:
    virtual ~TMashHelpListView() = default;
    // "הכל" chosen rather than the resources of the project's analyses.
    virtual bool ShowsAll() const = 0;
    virtual bool SearchDown() const = 0;
    virtual QString SearchText() const = 0;
    virtual void FocusGrid() = 0;
};
