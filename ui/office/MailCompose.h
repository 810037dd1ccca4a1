#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;
struct TMailMessage;

// The compose window of a mail the system prepared for the user: to, copy
// to, subject, the HTML body and the attached files, all editable; Send
// hands it to the mail service (SMTP) and closes, a failure is shown and the
// window stays. Modeless, freed when closed.
class TMailCompose : public QDialog
{
    Q_OBJECT
public:
    explicit TMailCompose(bool rightToLeft, QWidget *parent = nullptr);

    QLineEdit *ToEdit;
    QLineEdit *CcEdit;
    QLineEdit *SubjectEdit;
    QTextEdit *Body;
    QListWidget *AttachmentList;
    QPushButton *AddButton;
    QPushButton *RemoveButton;
    QPushButton *SettingsButton;
    QPushButton *SendButton;
    QPushButton *CancelButton;

    void SetTo(const QString &recipients);
    void SetCc(const QString &recipients);
    void SetSubject(const QString &subject);
    // The HTML as given is what is sent unless the user edits the body.
    void SetHtmlBody(const QString &html);
    QString HtmlBody() const;
    void AddAttachment(const QString &path);
    QStringList Attachments() const;
    TMailMessage Message() const;
    // Sends; false (after the message) when the mail did not go.
    bool Send();

private:
    QString m_html;
    bool m_ownHtml = false;
};
