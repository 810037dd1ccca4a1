/*
 * Turns an exception from sending mail into a sentence for the user and a raw text for the
 * details. A TMailError is worded by its failure kind, with server, user and sender filled in from
 * the saved mail settings; other errors pass through with their own or a translated text.
 * ShowMailFailure joins both results in one error window. Nothing is kept between calls.
 */
#include "MailFailureText.h"

#include "core/data/ErrorTranslation.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/DbConnection.h"
#include "platform/office/MailSettings.h"
#include "platform/office/SmtpMailer.h"

namespace {

// A name, address or path reads left to right, also inside a right-to-left
// message (a blank in a malformed name would otherwise split it).
QString ltr(const QString &text)
{
    return IsolateLeftToRight(text);
}

} // namespace

// The type of the error decides the wording, from the most special to the most general:
// TMailError, then a NukError that is not a DbError, then a DbError, then any other exception. The
// order of the tests matters, because a DbError also passes the cast to NukError and would
// otherwise be shown untranslated.
QString MailFailureText(const std::exception &error)
{
    // A cast of a pointer gives null for another type instead of throwing, so it serves as the
    // type test.
    const auto *mail = dynamic_cast<const TMailError *>(&error);
    if (!mail) {
        // The program's own refusal ("no recipient", a PDF not written) is
        // already in the user's words; only the database's texts are
        // translated.
        if (const auto *nuk = dynamic_cast<const NukError *>(&error); nuk && !dynamic_cast<const DbError *>(nuk))
            return nuk->message();
        // What arrives here as a NukError is a DbError; its SQL state goes along to help the
        // translation.
        if (const auto *nuk = dynamic_cast<const NukError *>(&error))
            return TranslateErrorText(nuk->message(), nuk->sqlState());
        return TranslateErrorText(QString::fromUtf8(error.what()));
    }
    // The settings are read now, when the text is made, not carried by the error. If they were
    // changed after the attempt, the text names the new values.
    const TMailSettings settings = TMailSettings::Load();
    const QString host = ltr(settings.Host.trimmed());
    // Host and port are isolated as one piece, for example "mail:587", so that the colon and the
    // number stay to the right of the name inside a Hebrew sentence.
    const QString server = ltr(settings.Host.trimmed() + QLatin1Char(':') + QString::number(settings.Port));
    const QString user = ltr(settings.User);
    const QString from = ltr(settings.FromAddress);
    // The item at fault as the error carries it: the address for Address, the file for Attachment.
    const QString subject = ltr(mail->Subject());
    switch (mail->Failure()) {
    case TMailFailure::ServerName:
        return LangText(QStringLiteral("The mail server's name \"%1\" is not a valid server name; correct it in the mail "
                                       "settings.")
                            .arg(host),
                        QStringLiteral("שם שרת הדואר \"%1\" אינו שם שרת תקין; יש לתקן אותו בהגדרות הדואר.").arg(host));
    case TMailFailure::ServerNotFound:
        return LangText(QStringLiteral("The mail server \"%1\" was not found; check its name in the mail settings.").arg(host),
                        QStringLiteral("שרת הדואר \"%1\" לא נמצא; יש לבדוק את שמו בהגדרות הדואר.").arg(host));
    case TMailFailure::ConnectionRefused:
        return LangText(QStringLiteral("The mail server %1 refused the connection; check the server's name and port in "
                                       "the mail settings.")
                            .arg(server),
                        QStringLiteral("שרת הדואר %1 דחה את ההתחברות; יש לבדוק את שם השרת ואת מספר היציאה (port) "
                                       "בהגדרות הדואר.")
                            .arg(server));
    case TMailFailure::NoAnswer:
        return LangText(QStringLiteral("The mail server %1 did not answer; try again later.").arg(server),
                        QStringLiteral("שרת הדואר %1 לא ענה; יש לנסות שוב מאוחר יותר.").arg(server));
    case TMailFailure::SecureConnection:
        return LangText(QStringLiteral("No secure connection could be made with the mail server %1; check the security "
                                       "setting (STARTTLS or TLS) in the mail settings.")
                            .arg(server),
                        QStringLiteral("לא ניתן ליצור חיבור מאובטח לשרת הדואר %1; יש לבדוק את סוג האבטחה (STARTTLS או "
                                       "TLS) בהגדרות הדואר.")
                            .arg(server));
    case TMailFailure::LoginRefused:
        // Both values go into one arg() call, which fills %1 and %2 in a single pass. With chained
        // calls, a "%2" inside the server text would be taken for a placeholder.
        return LangText(QStringLiteral("The mail server %1 refused the login of user \"%2\"; check the user name and "
                                       "password in the mail settings.")
                            .arg(server, user),
                        QStringLiteral("שרת הדואר %1 דחה את הכניסה של המשתמש \"%2\"; יש לבדוק את שם המשתמש והסיסמה "
                                       "בהגדרות הדואר.")
                            .arg(server, user));
    case TMailFailure::LoginUnencrypted:
        return LangText("The login to the mail server would travel unencrypted; choose STARTTLS or TLS in the mail "
                        "settings.",
                        "הכניסה לשרת הדואר הייתה עוברת ללא הצפנה; יש לבחור STARTTLS או TLS בהגדרות הדואר.");
    case TMailFailure::SenderRefused:
        return LangText(QStringLiteral("The mail server %1 refused the sender's address \"%2\"; check it in the mail "
                                       "settings.")
                            .arg(server, from),
                        QStringLiteral("שרת הדואר %1 דחה את כתובת השולח \"%2\"; יש לבדוק אותה בהגדרות הדואר.")
                            .arg(server, from));
    case TMailFailure::RecipientRefused:
        return LangText(QStringLiteral("The mail server %1 refused a recipient's address.").arg(server),
                        QStringLiteral("שרת הדואר %1 דחה את כתובת אחד הנמענים.").arg(server));
    case TMailFailure::Address:
        return LangText(QStringLiteral("Invalid mail address: \"%1\".").arg(subject),
                        QStringLiteral("כתובת דואר לא תקינה: \"%1\".").arg(subject));
    // Neither server nor settings are named, as the fault lies in the mail itself.
    case TMailFailure::NoRecipient:
        return LangText("No recipient.", "אין נמען.");
    case TMailFailure::Attachment:
        return LangText(QStringLiteral("The attached file cannot be read: %1").arg(subject),
                        QStringLiteral("לא ניתן לקרוא את הקובץ המצורף: %1").arg(subject));
    // Leaves the switch for the general sentence below, which also serves any kind without a case
    // of its own. The switch has no default, so a compiler that checks enum switches can point out
    // a newly added kind.
    case TMailFailure::Other:
        break;
    }
    return LangText(QStringLiteral("The mail server %1 did not take the mail.").arg(server),
                    QStringLiteral("שרת הדואר %1 לא קיבל את הדואר.").arg(server));
}

// Gives the text untranslated. A NukError is asked for its message() as a QString, which needs no
// decoding; any other exception's what() is read as UTF-8.
QString MailFailureDetails(const std::exception &error)
{
    if (const auto *nuk = dynamic_cast<const NukError *>(&error))
        return nuk->message();
    return QString::fromUtf8(error.what());
}

// The fixed opening tells the user that nothing was sent, the rest tells why.
void ShowMailFailure(const std::exception &error)
{
    ShowErrorWithDetails(LangText("The mail was not sent: ", "הדואר לא נשלח: ") + MailFailureText(error),
                         MailFailureDetails(error));
}
