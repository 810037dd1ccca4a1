#include "MultiLanguage.h"

bool HebrewInterface = true;

QString LangText(const QString &english, const QString &hebrew)
{
    return HebrewInterface ? hebrew : english;
}

int LangCode()
{
    return HebrewInterface ? 1 : 2;
}
