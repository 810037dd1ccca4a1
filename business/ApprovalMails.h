#pragma once

#include <QString>

class TApprovalEngine;
class TDataSet;

// The mails of the approval rounds: who is told, and the right-to-left HTML
// body with its program link, queued on the document server's mail queue.
// The tables and words follow the engine's current kind. Every value taken
// from a row or a user (names, remark) is HTML-escaped before line breaks
// become <br>; each link field is percent-encoded, so a '|' or a quote in a
// key cannot change the link or the page.
class TApprovalMails
{
public:
    explicit TApprovalMails(TApprovalEngine &engine) : m_engine(engine) {}

    // Builds and queues one mail for one station; nothing when the station
    // has no recipients. The server's refusal raises (NukError).
    void SendRoundMail(const TDataSet &row, int station, bool refuse, bool information, const QString &remark);
    // Addresses joined with ';' (see the class comment of the engine's
    // mails: information after an approval goes to the station's own
    // information addresses, every other mail to its users' addresses).
    QString StationRecipients(const TDataSet &row, int station, bool refuse, bool information) const;
    QString Subject(bool refuse, bool information) const;
    // The full HTML page of a mail.
    QString Body(const TDataSet &row, const QString &remark, bool refuse) const;
    // "Nuk1:|Pr|Tpr|Num" or "Nuk2:|Pr|Spk|Hm", each field percent-encoded.
    QString ProgramLink(const TDataSet &row) const;
    QString CurrentUserEmail() const;

    // HH_PDF_FilesDir/Pr/Tpr/Num.pdf with Pr and Tpr file-safe, the folders
    // made when missing; '' when the setting is empty.
    QString BillPdfFileName(const TDataSet &bill) const;
    // Creates one missing folder level (not when files live in the file
    // store); a failure: "לא ניתן להגדיר תיקיה " + path, abort.
    void EnsureFolder(const QString &path) const;
    // Sends the approved bill's PDF to the contractor's order address:
    // silently (plain) or in a compose window the user sends.
    void MailApprovedBill(const TDataSet &bill, bool plain) const;

private:
    QString objectText(const TDataSet &row, const char *field, const QString &lookupSql) const;
    TApprovalEngine &m_engine;
};
