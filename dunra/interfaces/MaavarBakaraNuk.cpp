// TMaavarBakara: sending the transfer to the older cost-control system. It
// is reached through an ODBC data source and called only through SELECT
// statements whose select lists are calls of its server functions
// ($$MAAVAR0, $$MAAVAR and $$MVRSPK of routine CACHE7) over its one-row
// table NUK.Dumy. The call texts cannot be bound: every code goes through
// OldSystemCallCode, numbers are our own texts, a supplier's name has its
// quotes doubled.
#include "MaavarBakara.h"

#include "dunra/documents/DM.h"

#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/CodePages.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/NukLib.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QCheckBox>
#include <QHash>

namespace Dunra {

// Static, so shared by all transfer windows. While they are empty, SendToNuk uses
// RunOldSystemStatement and EvalSqlExpr.
TOldSystemStatementRunner TMaavarBakara::OldSystemRunner;
TOldSystemEvaluator TMaavarBakara::OldSystemEvaluator;

namespace {

// Ends every statement. The table's single row makes each call in the select list run once.
const QString kDumy = QStringLiteral("FROM NUK.Dumy");

// Adds the outer quotes only; quotes inside the argument must be dealt with by the caller.
QString quoted(const QString &argument)
{
    return QLatin1Char('"') + argument + QLatin1Char('"');
}

QString setupText(TDatabase *db, const char *column)
{
    const QVariant v = GetSetupValue(db, QLatin1String(column));
    return v.isNull() ? QString() : v.toString().trimmed();
}

} // namespace

// The order of the arguments is fixed. A null quantity becomes an empty text, while a null amount
// becomes zero. The amount has at least one decimal and at most six, so 250 is sent as "250.0".
QString TMaavarBakara::BuildMaavarArgs(const QString &tprNuk, const QString &spkNuk, const QDate &mon, const QString &mash,
                                       const QVariant &kam, const QVariant &alut)
{
    const QString quantity = kam.isNull() || !kam.isValid() ? QString() : OldSystemNumber(kam.toDouble());
    return QStringList{quoted(OldSystemCallCode(tprNuk)), quoted(OldSystemCallCode(spkNuk)),
                       quoted(MonthTextToYymm(DateToMonthText(mon))), quoted(OldSystemCallCode(mash)), quoted(quantity),
                       quoted(FormatFloatPattern(QStringLiteral("0.0#####"), alut.toDouble()))}
        .join(QLatin1Char(','));
}

QStringList TMaavarBakara::CallStatements(const QStringList &calls)
{
    QStringList statements;
    QStringList lines{QStringLiteral("SELECT ")};
    for (const QString &call : calls) {
        // The list holds the SELECT line, the calls and the commas between them, which makes 2n
        // lines after n calls. At 50 calls it has 100 and takes one more; at 51 it has 102 and is
        // closed. So 120 calls give statements of 51, 51 and 18.
        if (lines.size() > 100) {
            lines << kDumy;
            statements << lines.join(QLatin1Char('\n'));
            lines = QStringList{QStringLiteral("SELECT ")};
        }
        if (lines.size() > 1)
            lines << QStringLiteral(",");
        lines << call;
    }
    // False only when there were no calls at all; the result is then empty and nothing is run.
    if (lines.size() > 1) {
        lines << kDumy;
        statements << lines.join(QLatin1Char('\n'));
    }
    return statements;
}

QString TMaavarBakara::SupplierCall(const QString &spkNuk, const QString &name)
{
    // Control characters would break the statement's lines; a double
    // quote is doubled, as the older system reads it inside a text.
    QString clean;
    for (const QChar c : name)
        if (c.unicode() >= 32 && c.unicode() != 127)
            clean.append(c);
    // The conversion yields bytes; reading them as Latin-1 gives one character per byte with the
    // same value, so the DOS codes survive inside the text.
    const QString oem = DoubleQuoteChars(QString::fromLatin1(AnsiHebToOem(clean)));
    return QStringLiteral("$$MVRSPK^CACHE7(") + quoted(OldSystemCallCode(spkNuk)) + QLatin1Char(',') + quoted(oem) +
           QLatin1Char(')');
}

// Works in a fixed order: check the project's link, build the calls for the totals, connect, clear
// if asked, send the totals, send the suppliers. An exception at any step skips the rest.
void TMaavarBakara::SendToNuk()
{
    TDatabase *db = m_dm.DB;
    const QString pr = ChosenProject();
    QString tprNuk;
    {
        auto q = NewSpeedQuery(db);
        q->SQL << QStringLiteral("SELECT TprNuk FROM Pr WHERE Pr=:Pr");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->Open();
        tprNuk = q->Eof() ? QString() : q->FieldByName(QStringLiteral("TprNuk")).AsString().trimmed();
    }
    // A project that is not found and one without a link both end here, before any connection is
    // made.
    if (tprNuk.isEmpty())
        throw NukError(QStringLiteral("לא מקושר לתת פרויקט במערכת נוק."));

    // The calls, built before the connection opens.
    const QString dfltMash = setupText(db, "DfltMash");
    QHash<int, QString> spkNuk;
    // Looks each supplier's code up once and keeps it, since a supplier can have many totals.
    auto codeOf = [&](int spk) {
        auto it = spkNuk.find(spk);
        if (it == spkNuk.end())
            it = spkNuk.insert(spk, GetSpkNukCode(db, spk));
        return *it;
    };
    QStringList totals;
    for (const TTotal &t : SentTotals) {
        // A total without a resource goes under the default one from the setup, and is left out if
        // that is empty too. Totals of another project are skipped, because every call carries the
        // sub-project code of the chosen one.
        const QString mash = t.Mash.isEmpty() ? dfltMash : t.Mash;
        if (mash.isEmpty() || t.Pr != pr)
            continue;
        totals << EmptyArgumentsToNull(QStringLiteral("$$MAAVAR^CACHE7(") +
                                       BuildMaavarArgs(tprNuk, codeOf(t.Spk), t.Mon, mash, t.Kam, t.Alut) +
                                       QLatin1Char(')'));
    }

    const TOldSystemLogin login = OldSystemLoginOf(setupText(db, "NukOdbcDsn"), setupText(db, "NukDataBaseName"),
                                                   QStringLiteral("NUK"), setupText(db, "NukUserName"));
    TOldSystemConnection connection;
    QString error;
    if (!connection.open(login, error)) {
        QStringList lines{LangText("Could not connect to the older system.", "לא ניתן להתחבר למערכת נוק.")};
        lines << login.shownLines();
        throw NukError(lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + error);
    }
    // A handle to the connection opened above, so connection must stay alive until the last
    // statement has run.
    QSqlDatabase peer = connection.database();
    const TOldSystemStatementRunner run =
        OldSystemRunner ? OldSystemRunner : TOldSystemStatementRunner(&RunOldSystemStatement);
    // Has to come before the totals: clearing the sub-project afterwards would remove what was
    // just sent. A checked box that is disabled does not count.
    if (CheckBox4->isEnabled() && CheckBox4->isChecked()) {
        const QString call = QStringLiteral("$$MAAVAR0^CACHE7(") + quoted(OldSystemCallCode(tprNuk)) + QLatin1Char(')');
        if (OldSystemEvaluator)
            OldSystemEvaluator(peer, call);
        else
            EvalSqlExpr(peer, call);
    }
    for (const QString &statement : CallStatements(totals))
        run(peer, statement);

    // The whole supplier list, with names.
    QStringList suppliers;
    // Takes in suppliers without any total. The outer join keeps those that have no code in
    // SpkToSpkHH; they are sent under their own number, so supplier 17 without a code goes as
    // "17".
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT a.Spk,a.Name,b.SpkNuk FROM Spk a LEFT OUTER JOIN SpkToSpkHH b ON (b.Spk=a.Spk) "
                             "ORDER BY a.Spk");
    q->Open();
    for (; !q->Eof(); q->Next()) {
        const QString code = q->FieldByName(QStringLiteral("SpkNuk")).AsString().trimmed();
        suppliers << SupplierCall(code.isEmpty() ? q->FieldByName(QStringLiteral("Spk")).AsString() : code,
                                  q->FieldByName(QStringLiteral("Name")).AsString());
    }
    for (const QString &statement : CallStatements(suppliers))
        run(peer, statement);
}

} // namespace Dunra
