/*
 * Runs a modal dialog that collects a remark and checks it before letting the user out with OK.
 * The longer Execute packs its arguments into a request and calls the other one, which stores the
 * rules of this call in members, runs the dialog and reads the memo back. The OK handler, the key
 * filter and the length limiter work from those members, so one dialog object can serve calls with
 * different rules.
 */
#include "GetUserRem.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGetUserRem::TGetUserRem(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GetUserRem"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    resize(420, 200);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setTabChangesFocus(true);
    // The memo would take Enter as a new line and the default button would not see it, so the
    // filter has to look at the key first.
    Memo1->installEventFilter(this);
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn1->setDefault(true);
    layout->addWidget(Label1);
    layout->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &TGetUserRem::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TGetUserRem::limitLength);
}

// The caller's result is left as it was on a cancel. Only this overload trims the text; the one
// taking a request returns it as typed. Enter keeps making new lines here, as the last member
// passed is false.
int TGetUserRem::Execute(const QString &caption, const QString &prompt, QString &result, int maxLength,
                         const QString &requiredMessage, bool required)
{
    const TUserRemAnswer answer = Execute({caption, prompt, required, requiredMessage, maxLength, false});
    if (answer.Result == 1)
        result = answer.Text.trimmed();
    return answer.Result;
}

TUserRemAnswer TGetUserRem::Execute(const TUserRemRequest &request)
{
    setWindowTitle(request.Caption);
    Label1->setText(request.Prompt);
    m_maxLength = request.MaxLength;
    m_required = request.Required;
    m_enterCloses = request.EnterCloses;
    m_requiredMessage = request.RequiredMessage.isEmpty() ? LangText("Please enter reason", "חובה להזין סיבה")
                                                          : request.RequiredMessage;
    Memo1->clear();
    TUserRemAnswer answer;
    // Anything but an accepted dialog, such as Esc or the window's close button, comes back as 2.
    answer.Result = exec() == QDialog::Accepted ? 1 : 2;
    answer.Text = Memo1->toPlainText();
    m_enterCloses = false;
    return answer;
}

bool TGetUserRem::eventFilter(QObject *watched, QEvent *event)
{
    if (m_enterCloses && watched == Memo1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Goes through the same check as a click on OK, so a required but empty remark still
            // keeps the dialog open. The key is swallowed either way, or the memo would add a line
            // break.
            BitBtn1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TGetUserRem::BitBtn1Click()
{
    // Blanks and line breaks alone count as empty.
    if (m_required && Memo1->toPlainText().trimmed().isEmpty()) {
        ShowMsg(m_requiredMessage);
        Memo1->setFocus();
        return;
    }
    accept();
}

// A dialog used a second time would otherwise come up with the focus where the last call left it,
// for instance on a button.
void TGetUserRem::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Memo1->setFocus();
}

void TGetUserRem::limitLength()
{
    // A remark longer than its column is cut as it is typed or pasted, not
    // refused by the server later.
    if (m_maxLength <= 0)
        return;
    const QString text = Memo1->toPlainText();
    if (text.size() <= m_maxLength)
        return;
    // Setting the text emits textChanged, which would call this method again from inside itself.
    // With a limit of 10, a paste that makes 14 characters keeps the first 10. Length is counted
    // in UTF-16 units, as QString does.
    QSignalBlocker block(Memo1);
    Memo1->setPlainText(text.left(m_maxLength));
    // Replacing the whole text puts the cursor at the start; it goes to the end so that typing
    // continues there.
    QTextCursor c = Memo1->textCursor();
    c.movePosition(QTextCursor::End);
    Memo1->setTextCursor(c);
    ShowMsg(LangText("Up to %1 characters can be entered", "ניתן להזין עד %1 תוים").arg(m_maxLength));
}
