#pragma once

#include <QDialog>
#include <QFont>
#include <functional>

class QFrame;
class QPlainTextEdit;
class QPushButton;

// The system's own modal message box: a small dialog with a read-only,
// scrollable, copyable text and at most two buttons whose captions and roles
// a numeric kind chooses. It reads as the interface language does: right to
// left with Hebrew captions, or left to right with English ones (the buttons
// mirrored); kind 5 has English captions in both. Result 1 is the confirming
// button, 2 the cancelling one, Esc or the close box.
class TMsg : public QDialog
{
    Q_OBJECT
public:
    explicit TMsg(QWidget *parent = nullptr);

    // Fills the text box: '\r' (or '\r\n', or '\n') separates the lines.
    // Right to left, codes in it show as typed (IsolateCodes).
    void SetText(const QString &text);
    // The text as given, lines joined by '\n'.
    QString Text() const;
    // Arranges buttons, focus and size for a kind (0, 1, 11, 111, 2..6);
    // any other kind leaves both buttons hidden.
    void SetKind(int kind);

    QPushButton *BitBtn1() const { return m_cancel; } // cancelling, result 2
    QPushButton *BitBtn2() const { return m_confirm; } // confirming, result 1
    QPlainTextEdit *Memo1() const { return m_memo; }

    // What "send by mail" on the text's context menu does; the mail service
    // installs it. Without one the menu item is not offered.
    static void SetMailSender(std::function<void(const QString &)> sender);

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showContextMenu(const QPoint &pos);
    int buttonLeft(int hebrewLeft) const;

    QFrame *m_bevel;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    QPlainTextEdit *m_memo;
    QPushButton *m_focusOnShow = nullptr;
    QString m_text;
};

// The font of a message form's text box (as a fresh form has it), for texts
// that must match the message box.
QFont GetMessageFont();

// Creates a message form, fills it, arranges it for the kind, shows it
// modally (above other stay-on-top windows when asked) and returns its result.
int ShowHebMessage(const QString &text, int kind, bool stayOnTop);
