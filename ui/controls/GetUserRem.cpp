#include "GetUserRem.h"

#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"

#include <QHBoxLayout>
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

int TGetUserRem::Execute(const QString &caption, const QString &prompt, QString &result, int maxLength,
                         const QString &requiredMessage, bool required)
{
    setWindowTitle(caption);
    Label1->setText(prompt);
    m_maxLength = maxLength;
    m_required = required;
    m_requiredMessage = requiredMessage.isEmpty() ? LangText("Please enter reason", "חובה להזין סיבה") : requiredMessage;
    Memo1->clear();
    const int answer = exec() == QDialog::Accepted ? 1 : 2;
    if (answer == 1)
        result = Memo1->toPlainText().trimmed();
    return answer;
}

void TGetUserRem::BitBtn1Click()
{
    if (m_required && Memo1->toPlainText().trimmed().isEmpty()) {
        ShowMsg(m_requiredMessage);
        Memo1->setFocus();
        return;
    }
    accept();
}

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
    QSignalBlocker block(Memo1);
    Memo1->setPlainText(text.left(m_maxLength));
    QTextCursor c = Memo1->textCursor();
    c.movePosition(QTextCursor::End);
    Memo1->setTextCursor(c);
}
