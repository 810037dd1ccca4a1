/*
 * Composes and sends the program's mail and hooks these ways into the message box, the error
 * window and the business rules. Small text helpers split recipient lists and build the HTML; the
 * compose functions fill a TMailCompose and show it, while OutlookSendMail fills a TMailMessage
 * and sends it without a window. InstallMailService connects the callers and starts the outbox, so
 * it has to run before they can send mail.
 */
#include "OutlookMail.h"

#include "MailCompose.h"
#include "MailFailureText.h"
#include "business/MailOut.h"
#include "core/lib/Msg.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/office/MailService.h"
#include "ui/login/ErrorMsg.h"

QString OutlookHtmlParagraph(const QString &text, bool leftToRight)
{
    // Only carriage returns become line breaks. A caller whose text holds line feeds has to
    // convert them first, as InstallMailService does for the message box.
    const QString t = ReplaceAllText(text, QStringLiteral("\r"), QStringLiteral("<br>"));
    const QString d = leftToRight ? QStringLiteral("dir=LTR") : QStringLiteral("dir=RTL");
    // The quote opened here is closed in the returned string, after unicode-bidi.
    const QString s = leftToRight ? QStringLiteral("style='text-align:left;direction:ltr")
                                  : QStringLiteral("style='text-align:right;direction:rtl");
    return QStringLiteral("<p class=MsoNormal ") + d + QLatin1Char(' ') + s
           + QStringLiteral(";unicode-bidi:embed'><span lang=HE style='font-family:\"Arial\",sans-serif'>") + t
           + QStringLiteral("</span><span dir=LTR><o:p></o:p></span></p>");
}

// In the body from DefaultMailBody with no earlier marker, the 24-character marker starts at 12,
// after "<html><body>", so the paragraph goes in at 36, ahead of the signature.
QString InsertAfterWordSection(const QString &body, const QString &paragraph)
{
    static const QString marker = QStringLiteral("<div class=WordSection1>");
    const int at = int(body.indexOf(marker, 0, Qt::CaseInsensitive));
    if (at < 0)
        return body;
    QString out = body;
    out.insert(at + marker.size(), paragraph);
    return out;
}

QStringList SplitMailRecipients(const QString &list, bool commas)
{
    QString text = list;
    if (commas)
        text.replace(QLatin1Char(','), QLatin1Char(';'));
    QStringList out;
    // An empty piece ends the list: "a; b;;c" gives a and b, and a closing ";" does no harm.
    // TokenAt also returns an empty text past the last piece, which is what ends the loop.
    for (int n = 1;; ++n) {
        // A leading blank ("a, b") is not part of the address.
        const QString one = TokenAt(text, QStringLiteral(";"), n).trimmed();
        if (one.isEmpty())
            break;
        out << one;
    }
    return out;
}

QString DigitsOnly(const QString &text)
{
    QString out;
    // Only the ASCII digits count; digits of other scripts are dropped. "(03) 55-7" gives "03557".
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

QString ReplaceAllText(const QString &text, const QString &from, const QString &to)
{
    // An empty search text would match at every position without moving on, and the loop would
    // never end.
    if (from.isEmpty())
        return text;
    QString out;
    int i = 0;
    for (;;) {
        const int at = int(text.indexOf(from, i));
        if (at < 0)
            break;
        out += QStringView(text).mid(i, at - i);
        out += to;
        // Continues behind the match in the source text, so inserted text is not searched: "aaa"
        // with "aa" replaced by "b" gives "ba".
        i = at + int(from.size());
    }
    out += QStringView(text).mid(i);
    return out;
}

// For "a;b;c" and n = 2 the loop runs once and puts start at 2; the next separator is at 3, so the
// result is "b". An empty piece and a missing one both come back empty.
QString TokenAt(const QString &text, const QString &sep, int n)
{
    if (n < 1 || sep.isEmpty())
        return {};
    int start = 0;
    for (int k = 1; k < n; ++k) {
        const int at = int(text.indexOf(sep, start));
        if (at < 0)
            return {};
        start = at + int(sep.size());
    }
    const int end = int(text.indexOf(sep, start));
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

QString DefaultMailBody()
{
    const QString signature = NukSettings::value(QStringLiteral("Mail"), QStringLiteral("Signature")).toString();
    // The div must be written just as InsertAfterWordSection looks for it; otherwise the text
    // would be left out of the mail.
    return QStringLiteral("<html><body><div class=WordSection1>") + signature + QStringLiteral("</div></body></html>");
}

TMailCompose *OutlookComposeHtmlMail(const QString &subject, const QString &text, const QString &recipients,
                                     const QString &attachments, bool leftToRight, bool keepBody,
                                     const QString &copyRecipients)
{
    // The window has no parent and frees itself when closed, so the returned pointer is good only
    // until then. The constructor asks for right to left, hence the negation.
    auto *w = new TMailCompose(!leftToRight);
    w->SetTo(recipients);
    w->SetCc(copyRecipients);
    const QString paragraph = OutlookHtmlParagraph(text, leftToRight);
    w->SetHtmlBody(keepBody ? InsertAfterWordSection(DefaultMailBody(), paragraph) : paragraph);
    w->SetSubject(subject);
    // Stops at the first empty piece: "a*b**c" attaches a and b. An empty list splits into one
    // empty piece and attaches nothing.
    for (const QString &path : attachments.split(QLatin1Char('*'))) {
        if (path.isEmpty())
            break;
        w->AddAttachment(path);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

TMailCompose *OutlookComposeTextMail(const QString &subject, const QString &text, const QString &recipients,
                                     const QString &copyRecipients)
{
    auto *w = new TMailCompose(true);
    w->SetTo(recipients);
    w->SetCc(copyRecipients);
    w->SetHtmlBody(ReplaceAllText(text, QStringLiteral("\r"), QStringLiteral("<br>")) + QStringLiteral("<br><br>")
                   + DefaultMailBody());
    w->SetSubject(subject);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void OutlookSendMail(const QString &subject, const QString &plainText, const QString &paragraphText,
                     bool leftToRight, const QDateTime &deferredDelivery, const QString &attachment,
                     const QString &recipients)
{
    TMailMessage m;
    m.To = SplitMailRecipients(recipients, true);
    m.Subject = subject;
    // The message gets either an HTML or a text body, not both; plainText is ignored when there is
    // a paragraph text.
    if (!paragraphText.isEmpty())
        m.HtmlBody = OutlookHtmlParagraph(paragraphText, leftToRight);
    else
        m.TextBody = plainText;
    if (!attachment.isEmpty())
        m.Attachments << attachment;
    // An invalid or past time leaves DeferredUntil untouched, so the mail is not held back.
    if (deferredDelivery.isValid() && deferredDelivery > QDateTime::currentDateTime())
        m.DeferredUntil = deferredDelivery;
    try {
        SendMail(m);
    } catch (const NukAbort &) {
        // An abort is passed on as it is, without an error window.
        throw;
    } catch (const std::exception &e) {
        // Nobody watches a silent send: the user reads here what failed,
        // in the program's language, and the caller stops without a
        // second message.
        ShowMailFailure(e);
        throw NukAbort();
    }
}

void OutlookSendMailPlain(const QString &subject, const QString &plainText, const QString &paragraphText,
                          bool leftToRight, const QString &attachment, const QString &recipients)
{
    // The default QDateTime is invalid, which means no deferral.
    OutlookSendMail(subject, plainText, paragraphText, leftToRight, QDateTime(), attachment, recipients);
}

TMailOut &OutlookMailOut()
{
    class TOutlookMailOut : public TMailOut
    {
    public:
        void SendPlain(const QString &subject, const QString &text, const QString &attachment,
                       const QString &recipients) override
        {
            // The text is given twice: as the paragraph it becomes the HTML body, and when it is
            // empty the equally empty plain text is used.
            OutlookSendMailPlain(subject, text, text, false, attachment, recipients);
        }
        void Compose(const QString &subject, const QString &text, const QString &recipients,
                     const QString &attachment) override
        {
            OutlookComposeHtmlMail(subject, text, recipients, attachment, false, true, QString());
        }
    };
    // One object for the whole run of the program, so the pointer given to InstallMailOut stays
    // good.
    static TOutlookMailOut mailOut;
    return mailOut;
}

void InstallMailService()
{
    InstallMailOut(&OutlookMailOut());
    TMsg::SetMailSender([](const QString &memoText) {
        // The text box's lines are one line each in the mail.
        QString text = memoText;
        // The pairs go first, then single line feeds: "a\r\nb\nc" becomes "a\rb\rc". The other way
        // round, each pair would turn into two line breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        OutlookComposeHtmlMail(QString(), text, QString(), QString(), false, false, QString());
    });
    TErrorMsg::SetMailSender([](const QString &subject, const QString &body, const QString &recipient,
                                const QString &attachment) {
        // The empty paragraph text makes this a plain-text mail, so the body's line ends stay as
        // they are.
        OutlookSendMailPlain(subject, body, QString(), false, attachment, recipient);
    });
    StartMailOutbox();
}
