#pragma once

#include <QDate>

// What the cash flow's spreading dialog chose (TDM_tkz::TTazrimSpread).
struct TTazrimSpread
{
    QDate start;            // the 15th of the start month
    int periods = 12;
    int interval = 1;       // months between two periods
    bool allRows = false;   // "כולם": every row of the flow
    enum class Amount { Stia, Tkz, Typed } amount = Amount::Stia;
    double typed = 0;
    bool deleteExisting = false; // "מחק תזרים קיים"
    QDate projectEnd;       // the project's end month; invalid: none set
};
