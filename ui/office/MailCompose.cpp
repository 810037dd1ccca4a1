/*
 * Builds a mail window in code, fills it through setters and turns its boxes into one TMailMessage
 * for SendMail. The boxes themselves hold the state; Message() reads them at the moment of
 * sending, so edits up to that click count. The one exception is the body: m_html keeps the HTML
 * as it was given and m_ownHtml says whether it still stands for what the editor shows. Failures
 * of type NukError are shown through ShowMailFailure and leave the window open.
 */
#include "MailCompose.h"
#include "MailFailureText.h"

#include "MailSettingsForm.h"
#include "OutlookMail.h"
#include "core/data/ErrorTranslation.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/office/MailMessage.h"
#include "platform/office/MailService.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QVBoxLayout>

TMailCompose::TMailCompose(bool rightToLeft, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MailCompose"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(LangText("Mail Message", "הודעת דואר"));
    setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    resize(640, 480);

    ToEdit = new QLineEdit(this);
    CcEdit = new QLineEdit(this);
    SubjectEdit = new QLineEdit(this);
    // Addresses read left to right even in a right-to-left window; the subject follows the
    // window's direction.
    for (QLineEdit *e : {ToEdit, CcEdit})
        e->setLayoutDirection(Qt::LeftToRight);
    Body = new QTextEdit(this);
    Body->setAcceptRichText(true);
    // This is the default for paragraphs that state no direction of their own; a direction given
    // in the HTML is handled in SetHtmlBody.
    if (rightToLeft) {
        QTextOption option = Body->document()->defaultTextOption();
        option.setTextDirection(Qt::RightToLeft);
        option.setAlignment(Qt::AlignRight);
        Body->document()->setDefaultTextOption(option);
    }
    AttachmentList = new QListWidget(this);
    AttachmentList->setMaximumHeight(70);
    AddButton = new QPushButton(LangText("Attach...", "צרף..."), this);
    RemoveButton = new QPushButton(LangText("Remove", "הסר"), this);
    SettingsButton = new QPushButton(LangText("Mail Settings", "הגדרות דואר"), this);
    SendButton = new QPushButton(LangText("Send", "שלח"), this);
    CancelButton = new QPushButton(LangText("Cancel", "ביטול"), this);
    SendButton->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(LangText("To", "אל"), ToEdit);
    form->addRow(LangText("Cc", "עותק"), CcEdit);
    form->addRow(LangText("Subject", "נושא"), SubjectEdit);
    auto *files = new QHBoxLayout;
    files->addWidget(AttachmentList, 1);
    auto *fileButtons = new QVBoxLayout;
    fileButtons->addWidget(AddButton);
    fileButtons->addWidget(RemoveButton);
    fileButtons->addStretch();
    files->addLayout(fileButtons);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SettingsButton);
    buttons->addStretch();
    buttons->addWidget(SendButton);
    buttons->addWidget(CancelButton);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(Body, 1);
    main->addLayout(files);
    main->addLayout(buttons);

    // Fires for changes made in code as well as for typing, so SetHtmlBody has to raise the flag
    // after its own changes.
    connect(Body, &QTextEdit::textChanged, this, [this] { m_ownHtml = false; });
    connect(AddButton, &QPushButton::clicked, this, [this] {
        for (const QString &f : QFileDialog::getOpenFileNames(this, LangText("Attach Files", "צירוף קבצים")))
            AddAttachment(f);
    });
    // Deleting an item takes it out of the list; with no current item the pointer is null and
    // nothing happens.
    connect(RemoveButton, &QPushButton::clicked, this, [this] { delete AttachmentList->currentItem(); });
    connect(SettingsButton, &QPushButton::clicked, this, [this] {
        TMailSettingsForm form(this);
        form.exec();
    });
    // accept() closes and frees the window, so it may run only after a successful send; otherwise
    // the typed mail would be lost.
    connect(SendButton, &QPushButton::clicked, this, [this] {
        if (Send())
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TMailCompose::SetTo(const QString &recipients)
{
    ToEdit->setText(recipients);
}

void TMailCompose::SetCc(const QString &recipients)
{
    CcEdit->setText(recipients);
}

void TMailCompose::SetSubject(const QString &subject)
{
    SubjectEdit->setText(subject);
}

// The editor rewrites HTML when it loads it, so toHtml() would not give back the same markup. The
// original is therefore kept beside the editor for HtmlBody().
void TMailCompose::SetHtmlBody(const QString &html)
{
    Body->setHtml(html);
    // A right-to-left paragraph aligned right stands at the right edge, as
    // mail readers show it (Qt would mirror the alignment to the left).
    for (QTextBlock b = Body->document()->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        if (f.layoutDirection() == Qt::RightToLeft && (f.alignment() & Qt::AlignRight)) {
            f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
            QTextCursor(b).setBlockFormat(f);
        }
    }
    // Must come last: setHtml and setBlockFormat both emit textChanged, which clears m_ownHtml.
    // Set any earlier, the flag would be lost and the editor's rewritten HTML would be sent.
    m_html = html;
    m_ownHtml = true;
}

QString TMailCompose::HtmlBody() const
{
    return m_ownHtml ? m_html : Body->toHtml();
}

// The list shows the bare file name, while the full path travels in the item's UserRole data,
// where Attachments() reads it. The list owns the item. The same path added twice is listed twice.
void TMailCompose::AddAttachment(const QString &path)
{
    auto *item = new QListWidgetItem(QFileInfo(path).fileName(), AttachmentList);
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
}

QStringList TMailCompose::Attachments() const
{
    QStringList out;
    for (int i = 0; i < AttachmentList->count(); ++i)
        out << AttachmentList->item(i)->data(Qt::UserRole).toString();
    return out;
}

TMailMessage TMailCompose::Message() const
{
    TMailMessage m;
    // Commas count as separators here, so "a@x, b@y" gives two recipients.
    m.To = SplitMailRecipients(ToEdit->text(), true);
    m.Cc = SplitMailRecipients(CcEdit->text(), true);
    m.Subject = SubjectEdit->text();
    m.HtmlBody = HtmlBody();
    m.Attachments = Attachments();
    return m;
}

// Catches NukError alone; an exception of another type passes on to the caller.
bool TMailCompose::Send()
{
    try {
        SendMail(Message());
        return true;
    } catch (const NukError &e) {
        ShowMailFailure(e);
        return false;
    }
}
