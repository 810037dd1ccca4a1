#pragma once

#include <QString>
#include <QStringList>

class TDM;
class TNukGrid;

// The contract's amounts by space and resource ("חלוקת משאבים לחללים"): one
// row per space, and per resource four amounts, one per item kind (contract
// quantity × price after discount). The data module's GeneralQuery holds the
// rows; a grid bound to it gets the columns, the band of group titles and
// the list of totals columns the listing prints.
class TResourceDivision
{
public:
    struct TLayout
    {
        QStringList resources;   // codes, in code order
        QString captions;        // band: "Space" then each resource's description
        QString boundaries;      // "0;2" then 4i+2 per resource
        QString totals;          // indexes of the numeric columns
    };
    // Fills the session table, opens GeneralQuery (the resource codes bound
    // as parameters) and lays the grid out over it.
    static TLayout Prepare(TDM &dm, TNukGrid &grid);
    static QString Title();
    static QString Subtitle(TDM &dm);
};
