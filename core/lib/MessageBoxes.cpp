/*
 * Gives each sort of notice or question its kind number and shows it through ShowHebMessage, which
 * waits for the answer. The abort helpers build on ShowMsg and throw only after the box is closed,
 * so the caller's remaining steps are skipped.
 */
#include "MessageBoxes.h"

#include "Msg.h"
#include "QueryFactory.h"
#include "core/data/Query.h"
#include "core/data/SessionFolder.h"
#include "platform/base/NukError.h"

int ShowMsgKind(const QString &text, int kind)
{
    return ShowHebMessage(text, kind, false);
}

int ShowMsg(const QString &text)
{
    return ShowMsgKind(text, 1);
}

int ShowLongMsg(const QString &text)
{
    return ShowMsgKind(text, 111);
}

int AskOkCancel(const QString &text)
{
    return ShowMsgKind(text, 3);
}

int AskOkCancelDefCancel(const QString &text)
{
    // Kinds 2 and 3 have the same buttons and differ in which one gets the focus; 6 and 4
    // likewise.
    return ShowMsgKind(text, 2);
}

int AskYesNo(const QString &text)
{
    return ShowMsgKind(text, 4);
}

int AskYesNoDefNo(const QString &text)
{
    return ShowMsgKind(text, 6);
}

void AbortWithMsg(bool condition, const QString &text)
{
    if (!condition)
        return;
    ShowMsg(text);
    throw NukAbort();
}

void AbortIfAny(TDatabase *database, const QString &sql, const QString &text)
{
    AbortWithMsg(SelectInteger(database, sql) > 0, text);
}

void AbortIfAnyCount(TDatabase *database, const QString &sql, const QString &text)
{
    const qint64 count = SelectInteger(database, sql);
    // Text "Open bills: " with 3 found shows "Open bills: 3".
    AbortWithMsg(count > 0, text + QString::number(count));
}

void InstallMessageBoxes()
{
    SetSessionMessageShower([](const QString &text) { ShowMsg(text); });
    // A row refused before it reaches the server (a required field left
    // empty, a read-only dataset) must be told to the user, not only logged.
    SetQueryMessageShower([](const QString &text) { ShowMsg(text); });
}
