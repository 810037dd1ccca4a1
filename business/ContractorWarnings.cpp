/*
 * Checks a contractor's licence and insurance dates and then the contract's guarantee, and sends a
 * warning for each that has run out or soon will. The project and contract rows come first,
 * because they supply the manager's address and the names that open each subject and message. Both
 * checks compare a day count computed by the database with the same limit and hand their texts to
 * deliver. An abort can come only at the very end, once both checks are done.
 */
#include "ContractorWarnings.h"

#include "BoundSelect.h"
#include "ServerServices.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Shows the plain text first and then queues the same text wrapped in a minimal HTML page. The two
// outputs are independent: without a client the message can still be shown, and with show off it
// can still be mailed.
void deliver(TNukHttp *http, bool show, const QString &manager, const QString &subject, const QString &message)
{
    if (show)
        ShowLongMsg(message);
    const QString html = QStringLiteral("<HTML><HEAD></HEAD><BODY>") + message + QStringLiteral("</BODY></HTML>");
    if (http)
        QueueServerEmail(*http, manager, subject, html, QString(), false, true);
}

} // namespace

void CheckContractorExpiryWarnings(TNukHttp *http, TDatabase *database, const QString &project,
                                   const QString &contract, bool showMessages, bool abortOnGuarantee)
{
    // A missing row or a Null gives an invalid QVariant, which toInt turns into 0. The "expires
    // soon" branches can then not be reached, and only dates already past give a warning.
    const int days = SelectBound(database, QStringLiteral("SELECT Arvut_Days FROM Setup_Ext1"),
                                 QStringLiteral("Arvut_Days"))
                         .toInt();

    auto pr = NewSpeedQuery(database);
    pr->SQL << QStringLiteral("SELECT Teur,Arvut_MgrEmail FROM Pr WHERE Pr=:Pr");
    pr->ParamByName(QStringLiteral("Pr")).SetAsString(project);
    pr->Open();
    const QString projectText = project + QLatin1Char(' ') + pr->FieldByName(QStringLiteral("Teur")).AsString();
    const QString manager = pr->FieldByName(QStringLiteral("Arvut_MgrEmail")).AsString();

    auto tpr = NewSpeedQuery(database);
    tpr->SQL << QStringLiteral("SELECT Teur,Hoz_KblName,Hoz_KblCode FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    tpr->ParamByName(QStringLiteral("Pr")).SetAsString(project);
    tpr->ParamByName(QStringLiteral("Tpr")).SetAsString(contract);
    tpr->Open();
    QString contractText;
    QString contractor;
    // Stays invalid when the contract row is missing or its contractor code is Null; the licence
    // check is then skipped, while the guarantee check still runs.
    QVariant contractorCode;
    if (!tpr->Eof()) {
        contractText = contract + QLatin1Char(' ') + tpr->FieldByName(QStringLiteral("Teur")).AsString();
        contractor = tpr->FieldByName(QStringLiteral("Hoz_KblName")).AsString();
        if (!tpr->FieldByName(QStringLiteral("Hoz_KblCode")).IsNull())
            contractorCode = tpr->FieldByName(QStringLiteral("Hoz_KblCode")).AsInteger();
    }
    const QString lead = projectText + QStringLiteral(", ") + contractText + QStringLiteral(", ") + contractor;
    const QString lines = QStringLiteral("פרויקט: ") + projectText + kCrLf + QStringLiteral("תת פרויקט: ") + contractText
                          + kCrLf + QStringLiteral("קבלן: ") + contractor + kCrLf;

    if (contractorCode.isValid()) {
        auto licence = NewSpeedQuery(database);
        // rslt is the earlier date minus today, in whole days. With a licence ending in 40 days
        // and insurance in 10 it is 10. A Null insurance date selects the licence date; a Null
        // licence date makes the comparison Null, so ELSE selects the insurance date.
        licence->SQL << QStringLiteral("SELECT TokefRishayon,TokefBituah")
                     << QStringLiteral("       ,CAST(CASE WHEN (TokefRishayon<TokefBituah) OR TokefBituah IS NULL THEN "
                                       "TokefRishayon ELSE TokefBituah END AS date) - CAST(LOCALTIMESTAMP AS date) as rslt")
                     << QStringLiteral("FROM SpkToSpkHH WHERE Spk=:Spk");
        licence->ParamByName(QStringLiteral("Spk")).SetAsInteger(contractorCode.toLongLong());
        licence->Open();
        // At least one of the two dates must be present, otherwise rslt would be Null and there
        // would be no day count to judge.
        if (!licence->Eof()
            && (!licence->FieldByName(QStringLiteral("TokefRishayon")).IsNull()
                || !licence->FieldByName(QStringLiteral("TokefBituah")).IsNull())) {
            const qint64 n = licence->FieldByName(QStringLiteral("rslt")).AsInteger();
            QString subject;
            // Today's date gives 0, which counts as expiring and not as expired. With a limit of
            // 30, the values 0 to 29 warn of a coming expiry and 30 stays silent; an empty subject
            // means nothing is sent.
            if (n < 0)
                subject = lead + QStringLiteral(" - פג תוקף רשיון/ביטוח מקצועי");
            else if (n < days)
                subject = lead + QStringLiteral("- תוקף רשיון/ביטוח מקצועי יפוג בעוד ") + QString::number(n)
                          + QStringLiteral(" ימים.");
            if (!subject.isEmpty())
                deliver(http, showMessages, manager, subject, lines + subject);
        }
    }

    bool guaranteeWarned = false;
    auto guarantee = NewSpeedQuery(database);
    // Only the first row is examined, so the ORDER BY decides which guarantee is judged; rows with
    // History other than 0 take no part.
    guarantee->SQL << QStringLiteral("SELECT CAST(Tokef AS date) - CAST(LOCALTIMESTAMP AS date) as rslt,* FROM ctArvut")
                   << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr") << QStringLiteral("AND History=0")
                   << QStringLiteral("ORDER BY Tokef NULLS FIRST");
    guarantee->ParamByName(QStringLiteral("Pr")).SetAsString(project);
    guarantee->ParamByName(QStringLiteral("Tpr")).SetAsString(contract);
    guarantee->Open();
    if (!guarantee->Eof() && !guarantee->FieldByName(QStringLiteral("Arvut")).IsNull()) {
        const QString guaranteeText = guarantee->FieldByName(QStringLiteral("Arvut")).AsString() + QLatin1Char(' ')
                                      + guarantee->FieldByName(QStringLiteral("Teur")).AsString();
        const qint64 n = guarantee->FieldByName(QStringLiteral("rslt")).AsInteger();
        QString subject;
        QString message;
        if (n < 0) {
            subject = lead + QStringLiteral("- ערבות הקבלן פגה");
            message = lines + kCrLf + QStringLiteral("ערבות הקבלן ") + guaranteeText + QStringLiteral("- פגה");
        } else if (n < days) {
            subject = lead + QStringLiteral("- ערבות הקבלן תפוג בעוד ") + QString::number(n) + QStringLiteral(" ימים.");
            message = lines + kCrLf + QStringLiteral("ערבות הקבלן ") + guaranteeText + QStringLiteral(" תפוג בעוד ")
                      + QString::number(n) + QStringLiteral(" ימים.");
        }
        if (!subject.isEmpty()) {
            guaranteeWarned = true;
            deliver(http, showMessages, manager, subject, message);
        }
    }
    // Thrown only after deliver has returned, so the manager's mail is already queued when the
    // caller's operation stops. It does not depend on showMessages: a guarantee warning aborts
    // even when nothing was shown.
    if (guaranteeWarned && abortOnGuarantee)
        throw NukAbort();
}
