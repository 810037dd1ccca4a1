/*
 * Tests the message form from two sides. Layout tests build a TMsg, set its text and kind, and
 * read its widgets. Answer tests call the blocking functions instead: a MessageCatcher created
 * beforehand acts on the open box, and the returned number is checked, 1 for the confirming button
 * and 2 for cancelling. The kind number decides which buttons show, their captions, the focus and
 * the height. The interface is Hebrew by default, and the test that switches it must switch it
 * back.
 */
#include "MessageCatcher.h"

#include "core/data/Query.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

#include <QPlainTextEdit>
#include <QGlyphRun>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

// The message form as a user meets it: which buttons show with which
// captions, which one Enter presses, what Esc and the close box answer.
class tst_Msg : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
    void englishInterface_data();
    void englishInterface();
    void answers_data();
    void answers();
    void namedBoxes_data();
    void namedBoxes();
    void lines();
    void textStartsAtTheRightEdge();
    void codeReadsAsTyped_data();
    void codeReadsAsTyped();
    void longMessageIsTaller();
    void abortWithMsg();
    void refusedRowIsShown();
    void messageFont();
};

void tst_Msg::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cancel");  // caption, '' when hidden
    QTest::addColumn<QString>("confirm"); // caption, '' when hidden
    QTest::addColumn<QString>("focused"); // BitBtn1, BitBtn2 or ''
    // Left edges in pixels; -1 stands for a hidden button and is not compared.
    QTest::addColumn<int>("cancelLeft");
    QTest::addColumn<int>("confirmLeft");
    // A single button stands at 186, midway between the 142 and 230 of a pair.
    QTest::newRow("0 cancel alone") << 0 << "ביטול" << "" << "BitBtn1" << 186 << -1;
    QTest::newRow("1 OK") << 1 << "" << "אישור" << "BitBtn2" << -1 << 186;
    QTest::newRow("11 OK scrolling") << 11 << "" << "אישור" << "BitBtn2" << -1 << 186;
    QTest::newRow("111 long") << 111 << "" << "אישור" << "BitBtn2" << -1 << 186;
    // In the Hebrew layout the confirming button is at the right, first in reading order.
    QTest::newRow("2 OK/Cancel, Cancel focused") << 2 << "ביטול" << "אישור" << "BitBtn1" << 142 << 230;
    QTest::newRow("3 OK/Cancel, OK focused") << 3 << "ביטול" << "אישור" << "BitBtn2" << 142 << 230;
    QTest::newRow("4 Yes/No, Yes focused") << 4 << "לא" << "כן" << "BitBtn2" << 142 << 230;
    // Kind 5 has English captions even in the Hebrew interface, yet keeps the Hebrew places.
    QTest::newRow("5 English") << 5 << "Cancel" << "OK" << "BitBtn2" << 142 << 230;
    QTest::newRow("6 Yes/No, No focused") << 6 << "לא" << "כן" << "BitBtn1" << 142 << 230;
    QTest::newRow("7 none") << 7 << "" << "" << "" << -1 << -1;
}

void tst_Msg::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, cancel);
    QFETCH(QString, confirm);
    QFETCH(QString, focused);
    QFETCH(int, cancelLeft);
    QFETCH(int, confirmLeft);
    TMsg msg;
    msg.SetText(QStringLiteral("טקסט"));
    msg.SetKind(kind);
    msg.show();
    // Visibility and focus can be read only once the window is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(&msg));
    QCOMPARE(msg.BitBtn1()->isVisible(), !cancel.isEmpty());
    QCOMPARE(msg.BitBtn2()->isVisible(), !confirm.isEmpty());
    if (!cancel.isEmpty()) {
        QCOMPARE(msg.BitBtn1()->text(), cancel);
        QCOMPARE(msg.BitBtn1()->x(), cancelLeft);
    }
    if (!confirm.isEmpty()) {
        QCOMPARE(msg.BitBtn2()->text(), confirm);
        QCOMPARE(msg.BitBtn2()->x(), confirmLeft);
    }
    // With no button to take it, the focus falls to the text box.
    QCOMPARE(msg.focusWidget() ? msg.focusWidget()->objectName() : QString(),
             focused.isEmpty() ? QStringLiteral("Memo1") : focused);
    // Kind 5 has an empty title, but its direction below is still right to left.
    QCOMPARE(msg.windowTitle(), kind == 5 ? QString() : QStringLiteral("הודעה"));
    QCOMPARE(msg.layoutDirection(), Qt::RightToLeft);
    QVERIFY(msg.Memo1()->isReadOnly());
    // Kinds 11 and 111 keep the scroll bar in view even for a short text.
    QCOMPARE(msg.Memo1()->verticalScrollBarPolicy(),
             kind == 11 || kind == 111 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void tst_Msg::englishInterface_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cancel");  // caption, '' when hidden
    QTest::addColumn<QString>("confirm"); // caption, '' when hidden
    // The answer Enter gives: 1 when the confirming button has the focus, 2 when Cancel or No has
    // it.
    QTest::addColumn<int>("enter");
    // The Hebrew places mirrored: the confirming button first in reading
    // order, at the left.
    QTest::newRow("1 OK") << 1 << "" << "OK" << 1;
    QTest::newRow("2 OK/Cancel, Cancel focused") << 2 << "Cancel" << "OK" << 2;
    QTest::newRow("4 Yes/No, Yes focused") << 4 << "No" << "Yes" << 1;
    QTest::newRow("6 Yes/No, No focused") << 6 << "No" << "Yes" << 2;
}

void tst_Msg::englishInterface()
{
    QFETCH(int, kind);
    QFETCH(QString, cancel);
    QFETCH(QString, confirm);
    QFETCH(int, enter);
    HebrewInterface = false;
    // A failing QCOMPARE returns from the function at once, so the switch is put back by a guard
    // and not by a last line.
    const auto hebrewAgain = qScopeGuard([] { HebrewInterface = true; });
    QString title;
    QStringList captions;
    int cancelLeft = -1, confirmLeft = -1, textLeft = -1;
    // Starts as the opposite of what is expected, so the test fails if the callback never runs.
    Qt::LayoutDirection direction = Qt::RightToLeft;
    // The form is read while it is open and copied into locals, because the call below returns
    // only after the box has closed.
    MessageCatcher catcher([&](TMsg *m) {
        title = m->windowTitle();
        direction = m->layoutDirection();
        for (QPushButton *b : {m->BitBtn1(), m->BitBtn2()})
            captions << (b->isVisible() ? b->text() : QString());
        cancelLeft = m->BitBtn1()->x();
        confirmLeft = m->BitBtn2()->x();
        // The place of the cursor at the start of the text, in the coordinates of the text box.
        textLeft = m->Memo1()->cursorRect(QTextCursor(m->Memo1()->document())).center().x();
        // Closes the box; without an answer the call below would keep waiting.
        QTest::keyClick(m->focusWidget(), Qt::Key_Return);
    });
    QCOMPARE(ShowHebMessage(QStringLiteral("Do you want to exit now?"), kind, false), enter);
    QCOMPARE(title, QStringLiteral("Message"));
    QCOMPARE(direction, Qt::LeftToRight);
    QCOMPARE(captions, (QStringList{cancel, confirm}));
    // Places are compared only where two buttons show; with OK alone there is no order to check.
    if (!cancel.isEmpty())
        QVERIFY2(confirmLeft < cancelLeft, qPrintable(QStringLiteral("%1 %2").arg(confirmLeft).arg(cancelLeft)));
    // The text starts at the left edge, where its reader starts.
    QVERIFY2(textLeft < 12, qPrintable(QString::number(textLeft)));
}

void tst_Msg::answers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("enter");
    // Kind 0 has Cancel as its single button, so Enter cancels too.
    QTest::newRow("0") << 0 << 2;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("111") << 111 << 1;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("3") << 3 << 1;
    QTest::newRow("4") << 4 << 1;
    QTest::newRow("5") << 5 << 1;
    QTest::newRow("6") << 6 << 2;
}

void tst_Msg::answers()
{
    QFETCH(int, kind);
    QFETCH(int, enter);
    {
        // Without a callback the box must give the answer of Enter. Each block has its own
        // catcher, which is gone before the next one is made.
        MessageCatcher catcher;
        QCOMPARE(ShowHebMessage(QStringLiteral("x"), kind, false), enter);
    }
    {
        // Esc answers 2 even in a box that has only OK, so a caller cannot take 2 to mean that a
        // Cancel button was shown.
        MessageCatcher catcher([](TMsg *m) { QTest::keyClick(m->focusWidget(), Qt::Key_Escape); });
        QCOMPARE(ShowHebMessage(QStringLiteral("x"), kind, false), 2);
    }
    {
        // The close box answers the same as Esc.
        MessageCatcher catcher([](TMsg *m) { m->close(); });
        QCOMPARE(ShowHebMessage(QStringLiteral("x"), kind, false), 2);
    }
    {
        // Tab moves to the other button, and Enter then presses that one.
        MessageCatcher catcher([](TMsg *m) {
            // With a single button Tab is skipped, and Enter presses the button that already has
            // the focus.
            if (m->BitBtn1()->isVisible() && m->BitBtn2()->isVisible())
                QTest::keyClick(m->focusWidget(), Qt::Key_Tab);
            QTest::keyClick(m->focusWidget(), Qt::Key_Return);
        });
        const bool both = kind >= 2 && kind <= 6;
        // 3 - enter swaps the answers: where Enter gives 2 the other button gives 1, and the
        // reverse.
        QCOMPARE(ShowHebMessage(QStringLiteral("x"), kind, false), both ? 3 - enter : enter);
    }
}

void tst_Msg::namedBoxes_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<int>("enter");
    QTest::newRow("ShowMsg") << 0 << "אישור" << 1;
    QTest::newRow("ShowLongMsg") << 1 << "אישור" << 1;
    QTest::newRow("AskOkCancel") << 2 << "אישור" << 1;
    QTest::newRow("AskOkCancelDefCancel") << 3 << "אישור" << 2;
    QTest::newRow("AskYesNo") << 4 << "כן" << 1;
    QTest::newRow("AskYesNoDefNo") << 5 << "כן" << 2;
}

void tst_Msg::namedBoxes()
{
    QFETCH(int, which);
    QFETCH(QString, confirm);
    QString caption;
    MessageCatcher catcher([&caption](TMsg *m) {
        // Read while the box is open. The confirming caption tells the Yes/No boxes from the OK
        // ones.
        caption = m->BitBtn2()->text();
        QTest::keyClick(m->focusWidget(), Qt::Key_Return);
    });
    const QString text = QStringLiteral("Do you want to exit now?");
    int result = 0;
    switch (which) {
    case 0: result = ShowMsg(text); break;
    case 1: result = ShowLongMsg(text); break;
    case 2: result = AskOkCancel(text); break;
    case 3: result = AskOkCancelDefCancel(text); break;
    case 4: result = AskYesNo(text); break;
    default: result = AskYesNoDefNo(text); break;
    }
    // QTEST compares with the "enter" column of the current row directly, so no QFETCH is needed
    // for it.
    QTEST(result, "enter");
    QCOMPARE(caption, confirm);
    // A list of one text also shows that a single box was opened.
    QCOMPARE(catcher.texts, QStringList{text});
}

void tst_Msg::lines()
{
    TMsg msg;
    // Both CR LF and a lone CR end a line, and the break at the end adds no empty line: two blocks
    // remain.
    msg.SetText(QStringLiteral("שורה 1\r\nשורה 2\r"));
    QCOMPARE(msg.Memo1()->document()->blockCount(), 2);
    // The text comes back with plain LF, so it need not equal what was set character for
    // character.
    QCOMPARE(msg.Text(), QStringLiteral("שורה 1\nשורה 2"));
    msg.SetText(QString());
    QCOMPARE(msg.Text(), QString());
}

void tst_Msg::textStartsAtTheRightEdge()
{
    // A right-to-left box: a short line, Hebrew or not, stands against the
    // right edge of the text box, where its reader starts.
    for (const QString &text : {QStringLiteral("סיסמה שגויה!"), QStringLiteral("12345")}) {
        TMsg msg;
        msg.SetText(text);
        msg.SetKind(1);
        msg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&msg));
        QPlainTextEdit *memo = msg.Memo1();
        // Both ends of the line are measured, because the right-hand one differs: Hebrew starts at
        // the right, while 12345 runs left to right and ends there.
        QTextCursor start(memo->document());
        QTextCursor end(memo->document());
        end.movePosition(QTextCursor::EndOfBlock);
        const int a = memo->cursorRect(start).center().x();
        const int b = memo->cursorRect(end).center().x();
        // cursorRect() counts from the viewport, so its width is the one to compare with, not that
        // of the whole box.
        const int width = memo->viewport()->width();
        QVERIFY2(std::max(a, b) > width - 12, qPrintable(text));
        // The left end must lie in the right half too, which rules out a line stretched or centred
        // across the box.
        QVERIFY2(std::min(a, b) > width / 2, qPrintable(text));
    }
}

void tst_Msg::codeReadsAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    // In a right-to-left line a leading minus would by the usual bidirectional rules move to the
    // right of AB1.
    QTest::newRow("leading minus") << "במחירון הספק כבר קיים פריט -AB1." << "-AB1";
    // Here the digit, as a number after Hebrew, would by the same rules stand to the right of the
    // letters.
    QTest::newRow("digit first") << "הקוד 1-AB כבר קיים" << "1-AB";
}

// A code put into a Hebrew message is painted as it was typed, its first
// character at the left: the glyphs the box lays out stand in the code's
// order from left to right. The text the message gives back is the one set.
void tst_Msg::codeReadsAsTyped()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    TMsg msg;
    msg.SetText(text);
    msg.SetKind(1);
    msg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&msg));
    // Whatever the form does to fix the order on screen must not show in the text it gives back.
    QCOMPARE(msg.Text(), text);
    const QTextBlock block = msg.Memo1()->document()->firstBlock();
    QTextLayout *layout = block.layout();
    QVERIFY(layout && layout->lineCount() > 0);
    // Looked up in the laid-out text, which may differ from the text set. The code must still
    // stand there in one piece.
    const int at = block.text().indexOf(code);
    QVERIFY(at >= 0);
    QList<qreal> xs;
    for (int i = 0; i < code.size(); ++i) {
        // Asks for the glyphs of one character at a time, so that xs[i] belongs to code[i].
        const QList<QGlyphRun> runs = layout->glyphRuns(at + i, 1);
        QVERIFY(!runs.isEmpty() && !runs.first().positions().isEmpty());
        xs << runs.first().positions().first().x();
    }
    // Strictly growing positions mean that the characters are painted in the order typed.
    for (int i = 1; i < xs.size(); ++i)
        QVERIFY2(xs[i - 1] < xs[i], qPrintable(QStringLiteral("%1 painted at x %2, %3 at x %4")
                                                   .arg(code[i - 1]).arg(xs[i - 1]).arg(code[i]).arg(xs[i])));
}

void tst_Msg::longMessageIsTaller()
{
    TMsg normal;
    normal.SetKind(1);
    TMsg tall;
    tall.SetKind(111);
    // The same 50 pixels go to the form, to the text box and to the button's place, so the button
    // keeps its distance from both.
    QCOMPARE(tall.height(), normal.height() + 50);
    QCOMPARE(tall.Memo1()->height(), normal.Memo1()->height() + 50);
    QCOMPARE(tall.BitBtn2()->y(), normal.BitBtn2()->y() + 50);
}

void tst_Msg::abortWithMsg()
{
    MessageCatcher catcher;
    // A false condition neither shows a box nor throws. The list below would hold this text as
    // well if it did.
    AbortWithMsg(false, QStringLiteral("not shown"));
    // The message is shown first and NukAbort is thrown after it has been answered.
    QVERIFY_THROWS_EXCEPTION(NukAbort, AbortWithMsg(true, QStringLiteral("shown")));
    QCOMPARE(catcher.texts, QStringList{QStringLiteral("shown")});
}

// A dataset's own refusal (a required field left empty) reaches the user
// through the message form once the program has installed its boxes.
void tst_Msg::refusedRowIsShown()
{
    InstallMessageBoxes();
    // The shower is global; clearing it on the way out, even after a failure, keeps later tests
    // from using the form through it.
    auto restore = qScopeGuard([] { SetQueryMessageShower({}); });
    MessageCatcher catcher;
    ShowQueryMessage(QStringLiteral("חלה חובת הזנה על שדה - קוד"));
    QCOMPARE(catcher.texts, QStringList{QStringLiteral("חלה חובת הזנה על שדה - קוד")});
}

void tst_Msg::messageFont()
{
    const QFont font = GetMessageFont();
    QCOMPARE(font.family(), QStringLiteral("Tahoma"));
    QCOMPARE(font.pixelSize(), 11);
    TMsg shown;
    // The font given out is the one the text box uses, so text measured with it fits what is
    // shown.
    QCOMPARE(font, shown.Memo1()->font());
    // The caller's copy is its own.
    QFont mine = GetMessageFont();
    mine.setPixelSize(20);
    QCOMPARE(GetMessageFont().pixelSize(), 11);
}

// The form is a widget, so a full QApplication is needed.
QTEST_MAIN(tst_Msg)
#include "tst_Msg.moc"
