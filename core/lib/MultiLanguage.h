#pragma once

#include <QString>
#include <Qt>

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

class QLabel;
class QWidget;
class TDatabase;

// The database whose settings the language operations read (the data
// module's descriptor); not owned, and none again once it is freed.
void SetLanguageDatabase(TDatabase *database);
TDatabase *LanguageDatabase();

// "<All>" or "<כולם>", the entry that stands for all values in a filter list.
QString AllItemsText();

// Reads the workstation's language ("IsEngVer" of the settings group subKey,
// "1" means English) and fixes it for the run; in English the application's
// layout direction becomes left-to-right, in Hebrew right-to-left.
void LoadInterfaceLanguage(const QString &subKey);
// Qt's own dialogs and buttons (file, print, colour, message boxes) in the
// interface language: Qt's Hebrew translations (the distribution's
// qt6-translations-l10n) installed in Hebrew, none in English. A missing
// translation leaves them in English. Returns whether Hebrew ones loaded.
bool InstallQtTranslations();
// Stores the other language for the next start ("1" while Hebrew, "0" while
// English) and tells the user; the running interface does not change.
void SwitchInterfaceLanguage(const QString &subKey);

// Turns a form laid out for Hebrew into a left-to-right one (call in the
// English interface only, after the English captions are set). Qt mirrors
// what layouts manage; widgets placed at absolute positions are mirrored
// inside their parents here (x := parent width - x - width).
void ApplyLeftToRightLayout(QWidget *form);
// Left/right alignment swapped, centred and other flags kept: report items
// mirror their alignment this way.
Qt::Alignment MirroredAlignment(Qt::Alignment alignment);

// Sets the text of an absolutely placed label; its left edge stays.
void SetLabelCaption(QLabel *label, const QString &text);
// Sets the text of an absolutely placed label; its right edge stays.
void SetLabelCaptionKeepRight(QLabel *label, const QString &text);
// The x of a panel that the budget window moves: 0 in Hebrew, the screen
// width in English.
int TrailingPanelLeft();
