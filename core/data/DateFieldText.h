#pragma once

#include <QString>

class TField;

// Display handlers that forms give their month and date fields (as the
// field's OnGetText): Null shows nothing, the lower bound of dates shows
// "<First>", the upper bound of the server's small date "<Last>" (in the
// interface language); otherwise a month field shows "m/yy" and a date field
// its ordinary text.
void MonthFieldGetText(TField &sender, QString &text, bool displayText);
void DateFieldGetText(TField &sender, QString &text, bool displayText);
