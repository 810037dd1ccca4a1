#pragma once

#include <QString>

// The interface language of the process. Hebrew unless the workstation's
// setting chose English; every user-visible text is written at its call site
// in both languages and chosen here.
extern bool HebrewInterface;

// english when the interface is English, hebrew when it is Hebrew.
QString LangText(const QString &english, const QString &hebrew);
inline QString LangText(const char *english, const char *hebrew)
{
    return LangText(QString::fromUtf8(english), QString::fromUtf8(hebrew));
}
// 1 for Hebrew, 2 for English (the LengCode of code tables).
int LangCode();
