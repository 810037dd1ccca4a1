/*
 * Both handlers settle Null first, then ask boundText for a bound's label, and format the value
 * themselves only when that label comes back empty.
 */
#include "DateFieldText.h"

#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

namespace {

// The bound's text, or an empty text when the value is no bound.
QString boundText(const QDateTime &value)
{
    // The match is exact: a value one second off the bound gets its ordinary text.
    if (value == WallClock(MinDate()))
        return LangText("<First>", "<ראשון>");
    if (value == WallClock(MaxSmallDate()))
        return LangText("<Last>", "<אחרון>");
    return QString();
}

} // namespace

void MonthFieldGetText(TField &sender, QString &text, bool)
{
    if (sender.IsNull()) {
        text.clear();
        return;
    }
    text = boundText(sender.AsDateTime());
    if (text.isEmpty())
        text = MonthYearShortStr(sender.Value());
}

void DateFieldGetText(TField &sender, QString &text, bool displayText)
{
    if (sender.IsNull()) {
        text.clear();
        return;
    }
    // An empty text means "no bound" here, so a label must not be empty.
    text = boundText(sender.AsDateTime());
    if (text.isEmpty())
        text = sender.FormatValue(sender.Value(), displayText ? sender.DisplayFormat : sender.EditFormat);
}
