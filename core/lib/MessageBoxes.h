#pragma once

#include <QString>

class TDatabase;

// The system's message boxes. Each shows the message form (TMsg) modally and
// returns its result: 1 is OK or Yes; anything else (2, the close box, Esc)
// is a refusal. The caller chooses the text with LangText.

// Shows the message form with that kind, not stay-on-top.
int ShowMsgKind(const QString &text, int kind);
// Information and validation messages: OK alone.
int ShowMsg(const QString &text);
// Long texts: OK alone, a taller box with a scroll bar.
int ShowLongMsg(const QString &text);
// OK and Cancel, OK focused.
int AskOkCancel(const QString &text);
// OK and Cancel, Cancel focused: Enter alone does not confirm.
int AskOkCancelDefCancel(const QString &text);
// Yes and No, Yes focused.
int AskYesNo(const QString &text);
// Yes and No, No focused.
int AskYesNoDefNo(const QString &text);

// When the condition holds: ShowMsg, then a silent abort (NukAbort).
void AbortWithMsg(bool condition, const QString &text);
// Runs sql with SelectInteger; above 0: ShowMsg, then a silent abort. No row
// counts as 0. Database errors propagate.
void AbortIfAny(TDatabase *database, const QString &sql, const QString &text);
// As AbortIfAny, with the count appended directly to the text.
void AbortIfAnyCount(TDatabase *database, const QString &sql, const QString &text);

// Makes the message box the shower of the session start-up's notices
// ("The Application Is Already Open") and of the rows a dataset refuses
// before posting them. The programs call it first thing.
void InstallMessageBoxes();
