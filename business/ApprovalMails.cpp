/*
 * Builds and queues the mails of an approval round, and mails an approved bill to its supplier.
 * SendRoundMail finds the recipients of a station first and stops when there are none; otherwise
 * it joins subject, HTML body and the current user's address and hands them to the server's mail
 * queue. The texts, tables and link follow the engine's current kind, so that kind must match the
 * row before a call. The approved bill takes a separate path: its PDF is fetched from a folder
 * tree by project and sub-project and sent through MailOut with a plain text.
 */
#include "ApprovalMails.h"

#include "ApprovalEngine.h"
#include "BoundSelect.h"
#include "CustomerNumber.h"
#include "MainProgramLookups.h"
#include "ServerServices.h"
#include "core/dms/NukHttp.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportLogo.h"
#include "core/lib/TextHelpers.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "MailOut.h"
#include "UserSession.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <algorithm>

namespace {

// A field the dataset lacks reads as empty text, so the same code can serve rows of different
// datasets.
QString fieldText(const TDataSet &row, const QString &name)
{
    TField *f = row.FindField(name);
    return f ? f->AsString() : QString();
}

// A value of a row or a user, safe inside the page; its own line breaks
// stay line breaks.
QString html(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    // The pair goes first: were single line feeds replaced before it, "a\r\nb" would end as two
    // breaks instead of one. Body later turns each remaining \r into <br>, so "a\r\nb" arrives
    // there as "a\rb" and is shown on two lines.
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    escaped.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return escaped;
}

// Percent-encodes one part of a program link, so that a "|" or a quote inside a value can neither
// split the link's parts nor end the href attribute; "12/3" becomes "12%2F3".
QString linkField(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// Prefers the text the dataset already carries. The lookup runs only when the field itself is
// absent; a field that is present but empty gives an empty text. lookupSql must name its column
// Result and may use :Pr, :Tpr and :Spk, where a missing or non-numeric Spk counts as 0.
QString TApprovalMails::objectText(const TDataSet &row, const char *name, const QString &lookupSql) const
{
    if (row.FindField(QLatin1String(name)))
        return fieldText(row, QLatin1String(name));
    // A dataset that does not carry the text: the object's own rows.
    const QVariant v = SelectBound(m_engine.Database(), lookupSql, QStringLiteral("Result"),
                                   {{QStringLiteral("Pr"), fieldText(row, QStringLiteral("Pr"))},
                                    {QStringLiteral("Tpr"), fieldText(row, QStringLiteral("Tpr"))},
                                    {QStringLiteral("Spk"), fieldText(row, QStringLiteral("Spk")).toInt()}});
    return v.toString();
}

QString TApprovalMails::Subject(bool refuse, bool information) const
{
    // Rows follow the engine's kinds (0 invoice, 1 bill, 2 contract), so their order must change
    // together with that enum. Columns are approval, approval for information, refusal, refusal
    // for information.
    static const char *const kSubjects[3][4] = {
        {"חשבונית ספק ממתינה לאישורך", "חשבונית ספק אושרה", "חשבונית מסורבת, ממתינה לטיפולך", "לידיעתך, חשבונית שסורבה במערכת"},
        {"חשבון קבלן ממתין לאישורך", "חשבון קבלן אושר", "חשבון מסורב, ממתין לטיפולך", "לידיעתך, חשבון שסורב במערכת"},
        {"חוזה קבלן ממתין לאישורך", "חוזה קבלן אושר", "חוזה מסורב, ממתין לטיפולך", "לידיעתך, חוזה שסורב במערכת"},
    };
    // The clamp keeps the index inside the table for a kind outside 0..2.
    const int kind = std::clamp(m_engine.CurrentObjectKind(), 0, 2);
    // The two flags add up to the column: a refusal sent for information is 2 + 1 = 3, a plain
    // approval 0 + 0 = 0.
    return QString::fromUtf8(kSubjects[kind][(refuse ? 2 : 0) + (information ? 1 : 0)]);
}

// The prefix and the parts depend on the kind: Nuk2 with Pr, Spk and Hm for an invoice, Nuk1 with
// Pr, Tpr and Num for bills and contracts. The separators stay unencoded, unlike a "|" within a
// value.
QString TApprovalMails::ProgramLink(const TDataSet &row) const
{
    const QString pr = linkField(fieldText(row, QStringLiteral("Pr")));
    if (m_engine.CurrentObjectKind() == TApprovalEngine::kInvoice)
        return QStringLiteral("Nuk2:|") + pr + QLatin1Char('|') + linkField(fieldText(row, QStringLiteral("Spk")))
               + QLatin1Char('|') + linkField(fieldText(row, QStringLiteral("Hm")));
    return QStringLiteral("Nuk1:|") + pr + QLatin1Char('|') + linkField(fieldText(row, QStringLiteral("Tpr")))
           + QLatin1Char('|') + linkField(fieldText(row, QStringLiteral("Num")));
}

// Lines are collected with \r as the only break mark and become HTML at the very end. Each value
// from the row, the remark and the user's name must pass through html() before it is added; refuse
// only chooses between the "refused by" and "approved by" wording.
QString TApprovalMails::Body(const TDataSet &row, const QString &remark, bool refuse) const
{
    const int kind = m_engine.CurrentObjectKind();
    const QString cr = QStringLiteral("\r"), gap = QStringLiteral("\r\r");
    QString body = QStringLiteral("שלום,") + gap;
    if (kind == TApprovalEngine::kInvoice) {
        body += QStringLiteral("פרויקט: ") + html(objectText(row, "LookPr", QStringLiteral("SELECT Teur AS Result FROM Pr WHERE Pr=:Pr")))
                + gap + QStringLiteral("ספק: ")
                + html(objectText(row, "LookSpk", QStringLiteral("SELECT Name AS Result FROM Spk WHERE Spk=:Spk"))) + gap
                + QStringLiteral("חשבונית מספר: ") + html(fieldText(row, QStringLiteral("Hm"))) + gap
                + QStringLiteral("מועד תשלום: ") + html(fieldText(row, QStringLiteral("MoedTash")));
    } else {
        body += QStringLiteral("פרויקט: ") + html(objectText(row, "TeurPr", QStringLiteral("SELECT Teur AS Result FROM Pr WHERE Pr=:Pr")))
                + gap + QStringLiteral("תת פרויקט: ")
                + html(objectText(row, "TeurTpr",
                                  QStringLiteral("SELECT Teur AS Result FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0")))
                + gap + QStringLiteral("קבלן: ")
                + html(objectText(row, "Hoz_KblName",
                                  QStringLiteral("SELECT Hoz_KblName AS Result FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0")));
        // A contract gets no number line; sub-project and contractor already identify it.
        if (kind == TApprovalEngine::kBill)
            body += gap + QStringLiteral("חשבון מספר: ") + html(fieldText(row, QStringLiteral("Num")));
    }
    const QString actor = UserSession ? UserSession->GetDisplayUserName() : QString();
    body += gap + QStringLiteral("הערות: ") + cr + html(remark) + gap
            + (refuse ? QStringLiteral("סורב ע\"י:") : QStringLiteral("אושר ע\"י:")) + QLatin1Char(' ') + html(actor);
    // The invoice program's link only where that program is installed (the
    // customers whose approvers all run it always have it); never a path
    // to a program file.
    const bool link = kind != TApprovalEngine::kInvoice || IsCustomer1000Or1070(m_engine.Database())
                      || QFile::exists(AppDir() + QStringLiteral("/Dunra"));
    if (link)
        body += gap + QStringLiteral("לכניסה למערכת יש ללחוץ <a href=\"") + ProgramLink(row) + QStringLiteral("\">כאן</a>");
    // Must follow the last addition to body, since breaks inside remarks and row values are also
    // \r by now. The link cannot be damaged by it, because its values are percent-encoded.
    body.replace(cr, QStringLiteral("<br>"));
    return QStringLiteral("<html lang=\"he\"><body dir=\"rtl\"><p style=\"font-family:arial;color:black;font-size:14px;\">")
           + body + QStringLiteral("</p></body></html>");
}

// Returns addresses joined by ";", or empty text when nobody is to be mailed. An approval for
// information uses the address text stored on the signer row. Every other case, including a
// refusal for information, looks up the users named on that row.
QString TApprovalMails::StationRecipients(const TDataSet &row, int station, bool refuse, bool information) const
{
    TDatabase *database = m_engine.Database();
    const QString signer = m_engine.SignerTableName();
    const TBinds key{{QStringLiteral("Pr"), fieldText(row, QStringLiteral("Pr"))},
                     {QStringLiteral("Tahana"), station},
                     {QStringLiteral("Sug"), row.FindField(QStringLiteral("SugSevev"))
                                                 ? row.FindField(QStringLiteral("SugSevev"))->Value()
                                                 : QVariant()}};
    const QString where = QStringLiteral(" WHERE Pr=:Pr AND Tahana=:Tahana AND Sug=:Sug");
    // The stored text is returned as one piece, only trimmed; contracts have their own column for
    // it.
    if (information && !refuse)
        return SelectBound(database,
                           QStringLiteral("SELECT ")
                               + (m_engine.CurrentObjectKind() == TApprovalEngine::kContract ? QStringLiteral("EmailLeyedia_HOZ")
                                                                                             : QStringLiteral("EmailLeyedia"))
                               + QStringLiteral(" AS Result FROM ") + signer + where,
                           QStringLiteral("Result"), key)
            .toString()
            .trimmed();
    // The signer row holds up to ten users, in UserName and UserName2 to UserName10, hence no
    // suffix for i = 1. Joining the conditions with OR yields a user once per signer row, even
    // when several columns name the same one.
    QStringList on;
    for (int i = 1; i <= 10; ++i)
        on << QStringLiteral("lower(a.UserName)=lower(b.UserName%1)").arg(i == 1 ? QString() : QString::number(i));
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT a.Email FROM dbkbl.Users a INNER JOIN ") + signer + QStringLiteral(" b")
           << QStringLiteral("ON (") + on.join(QStringLiteral(" OR ")) + QStringLiteral(")")
           << QStringLiteral("WHERE b.Pr=:Pr AND b.Tahana=:Tahana AND b.Sug=:Sug AND COALESCE(a.Email,'')<>''");
    // Approvals go only to users who opted in, with one flag for invoices and another for bills
    // and contracts. A refusal skips this filter and reaches each listed user who has an address.
    if (!refuse)
        q->SQL << (m_engine.CurrentObjectKind() == TApprovalEngine::kInvoice ? QStringLiteral("AND a.EmailOnEishurSevev=1")
                                                                             : QStringLiteral("AND a.EmailOnEishurSevevHH=1"));
    q->SQL << QStringLiteral("ORDER BY a.UserName");
    for (const auto &[name, v] : key)
        q->ParamByName(name).SetValue(v);
    q->Open();
    QStringList addresses;
    for (bool more = !q->Eof(); more; more = q->Next())
        addresses << q->FieldByName(QStringLiteral("Email")).AsString().trimmed();
    // The signer row's own Email is added for approvals only, whatever the users' flags say, so it
    // can be the sole recipient.
    if (!refuse) {
        const QString own =
            SelectBound(database, QStringLiteral("SELECT Email FROM ") + signer + where, QStringLiteral("Email"), key)
                .toString()
                .trimmed();
        if (!own.isEmpty())
            addresses << own;
    }
    return addresses.join(QLatin1Char(';'));
}

QString TApprovalMails::CurrentUserEmail() const
{
    return SelectBound(m_engine.Database(), QStringLiteral("SELECT Email FROM dbkbl.Users WHERE UserName=:UserName"),
                       QStringLiteral("Email"), {{QStringLiteral("UserName"), UserSession ? UserSession->UserName : QString()}})
        .toString();
}

// A station without recipients is passed over silently: nothing is queued and no error is raised.
void TApprovalMails::SendRoundMail(const TDataSet &row, int station, bool refuse, bool information, const QString &remark)
{
    const QString to = StationRecipients(row, station, refuse, information);
    if (to.isEmpty())
        return;
    TNukHttp http;
    QueueServerEmail(http, to, Subject(refuse, information), Body(row, remark, refuse), CurrentUserEmail(), refuse, true);
}

// Makes one missing folder, or shows a message and aborts. mkdir creates a single level, so the
// parent must exist already. With files kept on the cloud there is no local folder to make.
void TApprovalMails::EnsureFolder(const QString &path) const
{
    if (SaveFilesOnCloud() || QDir(path).exists())
        return;
    if (!QDir().mkdir(path)) {
        m_engine.Ui().ShowMessage(QStringLiteral("לא ניתן להגדיר תיקיה ") + path);
        throw NukAbort();
    }
}

// Gives folder/Pr/Tpr/Num.pdf, or empty text when the setting is empty. Asking for the name also
// creates the project and sub-project folders, and may therefore abort through EnsureFolder.
QString TApprovalMails::BillPdfFileName(const TDataSet &bill) const
{
    QString folder = GetSetupValue(m_engine.Database(), QStringLiteral("HH_PDF_FilesDir")).toString().trimmed();
    if (folder.isEmpty())
        return QString();
    // Drops trailing separators of either style, so "D:/pdf//" becomes "D:/pdf", but leaves at
    // least one character.
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    folder += QLatin1Char('/') + SafeFileName(fieldText(bill, QStringLiteral("Pr")));
    // The project folder has to be made before the sub-project folder inside it; the configured
    // root is expected to exist.
    EnsureFolder(folder);
    folder += QLatin1Char('/') + SafeFileName(fieldText(bill, QStringLiteral("Tpr")));
    EnsureFolder(folder);
    return folder + QLatin1Char('/') + fieldText(bill, QStringLiteral("Num")) + QStringLiteral(".pdf");
}

// The supplier is looked up with the bill kind fixed, independent of the engine's current kind.
// Subject and body are plain text, so the row's values are not HTML-escaped here.
void TApprovalMails::MailApprovedBill(const TDataSet &bill, bool plain) const
{
    const QString attachment = FetchStoreFile(BillPdfFileName(bill));
    const QString to = GetSpkOrderEmail(m_engine.Database(), m_engine.ObjectSupplierCode(bill, TApprovalEngine::kBill));
    TField *workMon = bill.FindField(QStringLiteral("WorkMon"));
    const QString subject =
        QStringLiteral("חשבון מאושר, פרויקט ")
        + objectText(bill, "TeurPr", QStringLiteral("SELECT Teur AS Result FROM Pr WHERE Pr=:Pr"))
        + QStringLiteral(" בגין חודש ביצוע ") + (workMon ? workMon->DisplayText() : QString()) + QStringLiteral(" לקבלן ")
        + objectText(bill, "Hoz_KblName", QStringLiteral("SELECT Hoz_KblName AS Result FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"))
        + QStringLiteral(" בחוזה ")
        + objectText(bill, "TeurTpr", QStringLiteral("SELECT Teur AS Result FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0"));
    const QString body = QStringLiteral("שלום רב,\r\n\r\nמצ\"ב עותק החשבון המאושר על פי הפרוט שבנדון\r\n"
                                        "אנא העבירו חשבונית מס מקור בהתאם לחשבון המצורף, על מנת שנוכל לבצע תשלום בגין חשבון זה");
    // SendPlain takes the attachment before the recipient, Compose the recipient before the
    // attachment. Both are strings, so a mix-up would still compile.
    if (plain)
        MailOut().SendPlain(subject, body, attachment, to);
    else
        MailOut().Compose(subject, body, to, attachment);
}
