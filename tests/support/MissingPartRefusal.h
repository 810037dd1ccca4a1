#pragma once

#include "core/data/ErrorTranslation.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

#include <QStringList>
#include <functional>

// What a call shows as its refusal, first in Hebrew, then in English (empty
// where it ran through); the interface is left in Hebrew.
inline QStringList RefusalShownInBothLanguages(const std::function<void()> &call)
{
    QStringList shown;
    for (const bool inHebrew : {true, false}) {
        HebrewInterface = inHebrew;
        try {
            call();
            shown << QString();
        } catch (const NukError &e) {
            shown << TranslateErrorText(e.message());
        }
    }
    HebrewInterface = true;
    return shown;
}

// The refusal of an order the program cannot run without a part it always
// installs, naming that part (Hebrew, English).
inline QStringList MissingPartRefusal(const QString &hebrew, const QString &english)
{
    return {QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא %1.").arg(hebrew),
            QStringLiteral("This order cannot run: the program was started without %1.").arg(english)};
}
