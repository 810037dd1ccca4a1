#pragma once

// The default units and expense items of a new customer database.

struct TDefaultUnit {
    const char *ym;
    const char *teur;
};

struct TDefaultExpenseItem {
    const char *mash;
    const char *teur;
    int ym;
    int mashHH;
    int sug;
};

extern const TDefaultUnit kDefaultUnits[35];
extern const TDefaultExpenseItem kDefaultExpenseItems[359];
