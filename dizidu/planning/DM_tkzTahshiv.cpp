// TDM_tkz, the base budget's quick entry: the work table of groups and
// clauses with one estimation line each, its saving, deleting, renumbering
// and moving, and the page's totals.
#include "DM_tkz.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"

#include "business/MainProgramLookups.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"

#include <QDateTime>
#include <functional>

namespace {

// Group and display codes are texts; the page numbers them, so only codes
// that are whole numbers take part (another code reads as Null instead of
// failing the whole page).
QString intOf(const QString &column)
{
    // The pattern takes one to nine digits with an optional minus and outer spaces, so the cast
    // cannot overflow a 32-bit integer: ' 1020 ' gives 1020, while '12a' and a ten-digit code give
    // Null. The test and the cast must stay in one CASE, since a separate WHERE condition does not
    // guarantee that it runs before the cast. The column goes into the SQL as text, so pass column
    // names here and not values.
    return QStringLiteral("CASE WHEN ") + column + QStringLiteral(" ~ '^ *-?[0-9]{1,9} *$' THEN CAST(") + column
           + QStringLiteral(" AS integer) END");
}

// Prepares a query with the project key already bound; the caller binds the other parameters
// before running it.
std::unique_ptr<TSpeedQuery> command(TDatabase *db, const QStringList &sql, const QString &pr)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    return q;
}

// The list may hold several statements parted by semicolons. They run as one command and share one
// set of named parameters, so a name must mean the same thing in all of them.
void exec(TDatabase *db, const QStringList &sql, const QString &pr,
          const std::function<void(TSpeedQuery &)> &bind = {})
{
    auto q = command(db, sql, pr);
    if (bind)
        bind(*q);
    q->ExecSQL();
}

// The SQL must name its column Result. No row gives an invalid QVariant and a Null column gives a
// null one; isNull treats both alike, so callers need not tell them apart.
QVariant firstValue(TDatabase *db, const QStringList &sql, const QString &pr,
                    const std::function<void(TSpeedQuery &)> &bind = {})
{
    auto q = command(db, sql, pr);
    if (bind)
        bind(*q);
    q->Open();
    return q->Eof() ? QVariant() : q->FieldByName(QStringLiteral("Result")).Value();
}

// Runs the work in one transaction of the connection: all of it or nothing.
void inTransaction(TDatabase *db, const std::function<void()> &work)
{
    BeginDbTransaction(db);
    try {
        work();
        CommitDbTransaction(db);
    } catch (...) {
        // A refusal by NukAbort comes through here too, so nothing written before it stays. The
        // exception goes on to the caller, which skips whatever follows the transaction there.
        RollbackDbTransaction(db);
        throw;
    }
}

bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// A group code of the work table as stored in bdgSa/bdgGrp; Null for none.
QVariant grpText(const QVariant &grp)
{
    // The work table holds -1 for a clause without a group, because Grp is part of the key it is
    // joined and sorted by; bdgSa holds Null for the same thing. The Null returned is typed as a
    // string to suit the text column. Code 1020 becomes "1020".
    if (isNull(grp) || grp.toLongLong() == -1)
        return QVariant(QMetaType(QMetaType::QString));
    return QString::number(grp.toLongLong());
}

// Like grpText but without the -1 rule: here -1 is an ordinary number and becomes "-1".
QVariant numberText(const QVariant &v)
{
    if (isNull(v))
        return QVariant(QMetaType(QMetaType::QString));
    return QString::number(v.toLongLong());
}

// The SQL texts below spell this name out themselves, so a new name has to be changed there as
// well.
const char kWorkTable[] = "TmpTahshivForm";

} // namespace

// Fills the work table from the stored budget in two passes. First comes one row per clause
// (IsGrp=0), its estimation lines folded together: a clause with a single line keeps that line's
// values through MAX, one without lines gets Cnt 0 and a Null total. Then comes one header per
// group (IsGrp=1, Sa=-1) that sums the clause rows just inserted, so the order of the passes
// matters. NewGrp and NewSaDisp stay Null until numberTahshivWorkTable fills them.
void TDM_tkz::BuildTahshivWorkTable(const QString &pr)
{
    TDatabase *db = m_dm.DB;
    CreateTempTable(db, QLatin1String(kWorkTable),
                    QStringLiteral("Grp integer,Sa integer,Teur varchar(150),Rem varchar(250),Kam double precision,"
                                   "Prc double precision,Fac double precision,Alut double precision,Cnt integer,"
                                   "IsGrp smallint,SaDisp integer,NewGrp integer,NewSaDisp integer"),
                    QStringLiteral("Grp,Sa"));
    exec(db,
         {QStringLiteral("INSERT INTO TmpTahshivForm (Grp,Sa,Teur,Rem,Kam,Prc,Fac,Alut,Cnt,IsGrp,SaDisp)"),
          QStringLiteral("SELECT MAX(COALESCE(") + intOf(QStringLiteral("a.Grp"))
              + QStringLiteral(",-1)),a.Sa,MAX(a.Teur),MAX(b.Teur),MAX(b.Kam),MAX(b.Prc),MAX(b.Fac),SUM(b.Tot),"
                               "COUNT(b.Num),0,MAX(")
              + intOf(QStringLiteral("a.SaDisp")) + QStringLiteral(") FROM"),
          QStringLiteral("  bdgSa a"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  bdgTahshiv b"),
          QStringLiteral("ON (a.Pr=b.Pr AND a.Sa=b.Sa)"), QStringLiteral("WHERE a.Pr=:Pr"),
          QStringLiteral("GROUP BY a.Sa;"),
          // A clause of several lines shows its total alone.
          QStringLiteral("UPDATE TmpTahshivForm SET Rem=Null,Kam=Null, Prc=Null, Fac=Null WHERE Cnt>1;"),
          QStringLiteral("INSERT INTO TmpTahshivForm (Grp,Sa,Teur,Alut,IsGrp)"),
          QStringLiteral("SELECT a.Grp,-1,MAX(a.Teur),SUM(b.Alut),1 FROM"),
          QStringLiteral("  (SELECT ") + intOf(QStringLiteral("Grp"))
              + QStringLiteral(" AS Grp,Teur FROM bdgGrp WHERE Pr=:Pr) a"),
          QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  TmpTahshivForm b"), QStringLiteral("ON (a.Grp=b.Grp)"),
          QStringLiteral("WHERE a.Grp IS NOT NULL"), QStringLiteral("GROUP BY a.Grp")},
         pr);
    AnalyzeTempTable(db, QLatin1String(kWorkTable));
}

// The factor is a percentage, and a missing one counts as 100: quantity 3 at price 200 gives 600,
// and with factor 50 it gives 300. Without a quantity or a price the cost is Null and not zero, so
// an unpriced clause can be told from one that costs nothing.
QVariant TDM_tkz::TahshivCost(const QVariant &kam, const QVariant &prc, const QVariant &fac)
{
    if (isNull(kam) || isNull(prc))
        return QVariant(QMetaType(QMetaType::Double));
    const double factor = isNull(fac) ? 100.0 : fac.toDouble();
    return prc.toDouble() * kam.toDouble() * factor / 100.0;
}

// Writes one row of the page back to the stored tables, inserting or updating by whether the key
// exists. A group touches bdgGrp alone; a clause touches bdgSa and its single line in bdgTahshiv.
// The work table is not changed here.
void TDM_tkz::SaveTahshivRow(const QString &pr, const TTahshivRow &row)
{
    TDatabase *db = m_dm.DB;
    const auto refuse = [this](const QString &text) {
        m_dm.Ui().ShowMessage(text);
        throw NukAbort();
    };
    inTransaction(db, [&] {
        if (row.isGrp) {
            const QVariant grp = grpText(row.grp);
            // Both Null and -1 end up here, since grpText turns each into Null.
            if (isNull(grp))
                refuse(LangText("A group needs a code", "לקבוצה נדרש קוד"));
            const auto bind = [&](TSpeedQuery &q) {
                q.ParamByName(QStringLiteral("Grp")).SetValue(grp);
                q.ParamByName(QStringLiteral("Teur")).SetAsString(row.teur);
            };
            const bool exists = !isNull(firstValue(
                db, {QStringLiteral("SELECT 1 AS Result FROM bdgGrp WHERE Pr=:Pr AND Grp=:Grp")}, pr, bind));
            exec(db,
                 {exists ? QStringLiteral("UPDATE bdgGrp SET Teur=:Teur WHERE Pr=:Pr AND Grp=:Grp")
                         : QStringLiteral("INSERT INTO bdgGrp (Pr,Grp,Teur) VALUES (:Pr,:Grp,:Teur)")},
                 pr, bind);
            // This leaves only the lambda: the transaction still commits and the change is still
            // marked below.
            return;
        }
        const auto lines = firstValue(
            db, {QStringLiteral("SELECT COUNT(*) AS Result FROM bdgTahshiv WHERE Pr=:Pr AND Sa=:Sa")}, pr,
            [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Sa")).SetAsInteger(row.sa); });
        // Such a clause shows only its total, with quantity, price and factor blanked by
        // BuildTahshivWorkTable. Saving it from here would write those blanks over one of its
        // detailed lines.
        if (lines.toLongLong() > 1)
            refuse(QStringLiteral("קיים תחשיב מפורט. נא לעדכן ממסך סעיפי תקציב"));
        // The total is computed anew from the row's own values, so the stored Tot agrees with the
        // Kam, Prc and Fac written beside it.
        const QVariant tot = TahshivCost(row.kam, row.prc, row.fac);
        // One binder serves all the clause statements below, though each of them uses only some of
        // the names.
        const auto bind = [&](TSpeedQuery &q) {
            q.ParamByName(QStringLiteral("Sa")).SetAsInteger(row.sa);
            q.ParamByName(QStringLiteral("Teur")).SetAsString(row.teur);
            q.ParamByName(QStringLiteral("Grp")).SetValue(grpText(row.grp));
            q.ParamByName(QStringLiteral("SaDisp")).SetValue(numberText(row.saDisp));
            q.ParamByName(QStringLiteral("Rem")).SetValue(row.rem.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                                             : QVariant(row.rem));
            // Missing numbers are bound as Nulls of type double, so that an empty field is stored
            // as Null and not as 0.
            for (const auto &[name, value] : {std::pair{"Kam", row.kam}, {"Prc", row.prc}, {"Fac", row.fac}, {"Tot", tot}})
                q.ParamByName(QLatin1String(name)).SetValue(isNull(value) ? QVariant(QMetaType(QMetaType::Double))
                                                                          : QVariant(value.toDouble()));
        };
        const bool clauseExists = !isNull(
            firstValue(db, {QStringLiteral("SELECT 1 AS Result FROM bdgSa WHERE Pr=:Pr AND Sa=:Sa")}, pr, bind));
        // An existing clause gets only its new text. Grp and SaDisp are written on insert alone;
        // later they change through renumbering, shifting and moving.
        exec(db,
             {clauseExists ? QStringLiteral("UPDATE bdgSa SET Teur=:Teur WHERE Pr=:Pr AND Sa=:Sa")
                           : QStringLiteral("INSERT INTO bdgSa (Pr,Sa,Teur,Grp,SaDisp) VALUES (:Pr,:Sa,:Teur,:Grp,:SaDisp)")},
             pr, bind);
        // At most one line exists at this point, so MIN finds its number, which need not be 1.
        // With no line the aggregate still returns a row, holding Null, and the first line is then
        // inserted as number 1.
        const QVariant num = firstValue(
            db, {QStringLiteral("SELECT MIN(Num) AS Result FROM bdgTahshiv WHERE Pr=:Pr AND Sa=:Sa")}, pr, bind);
        if (isNull(num)) {
            exec(db,
                 {QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Ym,Teur,Kam,Prc,Fac,Tot) "
                                 "VALUES (:Pr,:Sa,1,Null,:Rem,:Kam,:Prc,:Fac,:Tot)")},
                 pr, bind);
        } else {
            exec(db,
                 {QStringLiteral("UPDATE bdgTahshiv SET Teur=:Rem,Kam=:Kam,Prc=:Prc,Fac=:Fac,Tot=:Tot "
                                 "WHERE Pr=:Pr AND Sa=:Sa AND Num=:Num")},
                 pr, [&](TSpeedQuery &q) {
                     bind(q);
                     q.ParamByName(QStringLiteral("Num")).SetAsInteger(num.toLongLong());
                 });
        }
    });
    // Reached only after the commit; a refusal or a database error throws past it.
    MarkDiziduChanged();
}

// For a group, sa is not used; for a clause, grp is not. The work table keeps the deleted row
// until BuildTahshivWorkTable runs again.
void TDM_tkz::DeleteTahshivRow(const QString &pr, bool isGrp, const QVariant &grp, qint64 sa)
{
    TDatabase *db = m_dm.DB;
    inTransaction(db, [&] {
        if (isGrp) {
            // Its clauses would otherwise point at a group that no longer
            // exists; they go on without a group.
            exec(db,
                 {QStringLiteral("UPDATE bdgSa SET Grp=NULL WHERE Pr=:Pr AND ") + intOf(QStringLiteral("Grp"))
                      + QStringLiteral("=:Grp;"),
                  QStringLiteral("DELETE FROM bdgGrp WHERE Pr=:Pr AND ") + intOf(QStringLiteral("Grp"))
                      + QStringLiteral("=:Grp")},
                 pr, [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Grp")).SetAsInteger(grp.toLongLong()); });
        } else {
            // The lines go before the clause they belong to, so that no line is left without its
            // clause between the two statements.
            exec(db,
                 {QStringLiteral("DELETE FROM bdgTahshiv WHERE Pr=:Pr AND Sa=:Sa;"),
                  QStringLiteral("DELETE FROM bdgSa WHERE Pr=:Pr AND Sa=:Sa")},
                 pr, [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Sa")).SetAsInteger(sa); });
        }
    });
    MarkDiziduChanged();
}

// Proposes the next free numbers as highest plus one: with groups 1010 and 1040 the next is 1041.
// Codes that are not whole numbers are passed over by intOf. The query consists of aggregates
// without GROUP BY, so it returns exactly one row and needs no Eof check.
TDM_tkz::TTahshivNewNumbers TDM_tkz::TahshivNewNumbers(const QString &pr) const
{
    TDatabase *db = m_dm.DB;
    auto q = command(db,
                     {QStringLiteral("SELECT (SELECT MAX(") + intOf(QStringLiteral("Grp"))
                          + QStringLiteral(") FROM bdgGrp WHERE Pr=:Pr) AS Grp,"),
                      QStringLiteral("MAX(Sa) AS Sa,MAX(") + intOf(QStringLiteral("SaDisp"))
                          + QStringLiteral(") AS SaDisp FROM bdgSa WHERE Pr=:Pr")},
                     pr);
    q->Open();
    TTahshivNewNumbers n;
    n.grp = q->FieldByName(QStringLiteral("Grp")).AsInteger() + 1;
    n.sa = q->FieldByName(QStringLiteral("Sa")).AsInteger() + 1;
    n.saDisp = q->FieldByName(QStringLiteral("SaDisp")).AsInteger() + 1;
    return n;
}

// Groups and clauses are counted separately: the headers become 1010, 1020, 1030 and the clauses
// 10010, 10020, 10030, running on across the groups. Clauses without a group sort first through
// their -1. The new codes go into NewGrp and NewSaDisp while Grp and Sa stay as they were, because
// writeTahshivNumbers finds the stored rows by the old codes.
void TDM_tkz::numberTahshivWorkTable()
{
    // Over the whole work table, whatever the page shows: numbering only
    // the rows a search lets through would leave the hidden ones on codes
    // that no longer match their neighbours.
    ExecSql(m_dm.DB,
            QStringLiteral("UPDATE TmpTahshivForm t SET "
                           "NewGrp=CASE WHEN t.IsGrp=1 THEN 1000+10*n.r END,"
                           "NewSaDisp=CASE WHEN t.IsGrp=0 THEN 10000+10*n.r END "
                           "FROM (SELECT Grp,Sa,row_number() OVER (PARTITION BY IsGrp "
                           "ORDER BY Grp,SaDisp NULLS FIRST,Sa) AS r FROM TmpTahshivForm) n "
                           "WHERE t.Grp=n.Grp AND t.Sa=n.Sa"));
}

// Needs the old and new codes side by side, so it must follow numberTahshivWorkTable with no
// rebuild between. Each clause is mapped in a single statement, so one going from 1025 to 1020 is
// not taken on to 1010. The marked form, such as '#1010', is no whole number to intOf and cannot
// be mistaken for an old code; the last statement finds it by the new code and strips the mark.
void TDM_tkz::writeTahshivNumbers(const QString &pr)
{
    // bdgGrp's key is checked row by row: renumbering 1020 into 1010 while
    // 1025 becomes 1020 would collide half way, so the groups go through
    // marked codes first.
    exec(m_dm.DB,
         {QStringLiteral("UPDATE bdgSa SET Grp=CAST(x.NewGrp AS varchar(10)) FROM TmpTahshivForm x"),
          QStringLiteral("WHERE bdgSa.Pr=:Pr AND ") + intOf(QStringLiteral("bdgSa.Grp"))
              + QStringLiteral("=x.Grp AND x.IsGrp=1;"),
          QStringLiteral("UPDATE bdgSa SET SaDisp=CAST(x.NewSaDisp AS varchar(10)) FROM TmpTahshivForm x"),
          QStringLiteral("WHERE bdgSa.Pr=:Pr AND bdgSa.Sa=x.Sa AND x.IsGrp=0;"),
          QStringLiteral("UPDATE bdgGrp SET Grp='#'||CAST(x.NewGrp AS varchar(9)) FROM TmpTahshivForm x"),
          QStringLiteral("WHERE bdgGrp.Pr=:Pr AND ") + intOf(QStringLiteral("bdgGrp.Grp"))
              + QStringLiteral("=x.Grp AND x.IsGrp=1;"),
          QStringLiteral("UPDATE bdgGrp SET Grp=CAST(x.NewGrp AS varchar(10)) FROM TmpTahshivForm x"),
          QStringLiteral("WHERE bdgGrp.Pr=:Pr AND bdgGrp.Grp='#'||CAST(x.NewGrp AS varchar(9)) AND x.IsGrp=1")},
         pr);
}

// The work table must already hold this project, since the numbering is taken from it and not from
// the stored tables. The result is the new code of the given group, or -1 when none was asked for
// or the code has no header.
qint64 TDM_tkz::RenumberTahshiv(const QString &pr, qint64 grp)
{
    TDatabase *db = m_dm.DB;
    QVariant newGrp;
    inTransaction(db, [&] {
        numberTahshivWorkTable();
        writeTahshivNumbers(pr);
        // Has to be read before the rebuild below, which puts the new codes into Grp and leaves
        // NewGrp Null, so the old code could no longer be followed.
        if (grp != -1)
            newGrp = firstValue(db, {QStringLiteral("SELECT NewGrp AS Result FROM TmpTahshivForm WHERE IsGrp=1 AND Grp=:Grp")},
                                pr, [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Grp")).SetAsInteger(grp); });
        // The work table's codes are the old ones now: read again, so that a
        // later renumbering never maps an old code onto another group that
        // has taken it meanwhile.
        BuildTahshivWorkTable(pr);
    });
    MarkDiziduChanged();
    return isNull(newGrp) ? -1 : newGrp.toLongLong();
}

// Renumbering first leaves gaps of ten, so a step that is no multiple of ten lands between two
// neighbours: group 1010 with step 15 becomes 1025 and sorts after 1020. A multiple of ten would
// hit a neighbour's code. The work table still holds the codes from before the step, so it must be
// built again to show the new order.
qint64 TDM_tkz::ShiftTahshivRow(const QString &pr, bool isGrp, qint64 grp, qint64 sa, int step)
{
    TDatabase *db = m_dm.DB;
    qint64 moved = -1;
    inTransaction(db, [&] {
        const qint64 renumbered = RenumberTahshiv(pr, isGrp ? grp : -1);
        if (isGrp) {
            // The group has no header in the work table; nothing is shifted and the caller gets
            // -1, though the renumbering is kept.
            if (renumbered == -1)
                return;
            // The clauses take the same step as their header, so they stay with it. Comparing Grp
            // as text is enough here, because the renumbering has just written these codes in
            // plain digits.
            exec(db,
                 {QStringLiteral("UPDATE bdgSa SET Grp=CAST(CAST(Grp AS integer)+:AddToCurr AS varchar(10)) "
                                 "WHERE Pr=:Pr AND Grp=:Grp;"),
                  QStringLiteral("UPDATE bdgGrp SET Grp=CAST(CAST(Grp AS integer)+:AddToCurr AS varchar(10)) "
                                 "WHERE Pr=:Pr AND Grp=:Grp")},
                 pr, [&](TSpeedQuery &q) {
                     q.ParamByName(QStringLiteral("AddToCurr")).SetAsInteger(step);
                     q.ParamByName(QStringLiteral("Grp")).SetAsString(QString::number(renumbered));
                 });
            moved = renumbered + step;
        } else {
            // Only the display code moves. Rows sort by group before SaDisp, so a clause shifted
            // past the end of its group still stays in it; MoveTahshivClauseAcrossGroup is the way
            // into another one.
            exec(db,
                 {QStringLiteral("UPDATE bdgSa SET SaDisp=CAST(CAST(SaDisp AS integer)+:AddToCurr AS varchar(10)) "
                                 "WHERE Pr=:Pr AND Sa=:Sa")},
                 pr, [&](TSpeedQuery &q) {
                     q.ParamByName(QStringLiteral("AddToCurr")).SetAsInteger(step);
                     q.ParamByName(QStringLiteral("Sa")).SetAsInteger(sa);
                 });
        }
    });
    // A clause shift returns -1, since only groups get a new code to report.
    return moved;
}

// Gives the clause to the neighbouring group and lets the second renumbering place it. Its display
// code decides where: if 1010 holds 10010 and 10020, and 1020 holds 10030 and 10040, then 10020
// moved forward becomes the first of 1020, and 10030 moved back becomes the last of 1010.
void TDM_tkz::MoveTahshivClauseAcrossGroup(const QString &pr, qint64 sa, bool toNext)
{
    TDatabase *db = m_dm.DB;
    inTransaction(db, [&] {
        // Brings the display codes into page order across all groups, which the final placing
        // relies on.
        RenumberTahshiv(pr);
        const auto bindSa = [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Sa")).SetAsInteger(sa); };
        // The header next to the clause's own group in display order; before
        // the first group stand the clauses with no group.
        const QVariant target = firstValue(
            db,
            {toNext ? QStringLiteral("SELECT g.Grp AS Result FROM TmpTahshivForm g, TmpTahshivForm c "
                                     "WHERE c.IsGrp=0 AND c.Sa=:Sa AND g.IsGrp=1 AND g.Grp>c.Grp ORDER BY g.Grp LIMIT 1")
                    : QStringLiteral("SELECT g.Grp AS Result FROM TmpTahshivForm g, TmpTahshivForm c "
                                     "WHERE c.IsGrp=0 AND c.Sa=:Sa AND g.IsGrp=1 AND g.Grp<c.Grp ORDER BY g.Grp DESC LIMIT 1")},
            pr, bindSa);
        // The two directions differ: after the last group there is nowhere to go, but before the
        // first one a missing target means the clause goes on without a group.
        if (toNext && isNull(target))
            return;
        exec(db, {QStringLiteral("UPDATE bdgSa SET Grp=:Grp WHERE Pr=:Pr AND Sa=:Sa")}, pr, [&](TSpeedQuery &q) {
            bindSa(q);
            q.ParamByName(QStringLiteral("Grp")).SetValue(grpText(target));
        });
        // The work table still shows the clause under its former group, and the renumbering reads
        // its order from there, so the rebuild has to come first.
        BuildTahshivWorkTable(pr);
        RenumberTahshiv(pr);
    });
}

// Under a search no totals are worked out and the struct is returned as constructed.
TDM_tkz::TTahshivTotals TDM_tkz::TahshivTotals(const QString &pr, bool searchActive) const
{
    TTahshivTotals t;
    if (searchActive)
        return t;
    TDatabase *db = m_dm.DB;
    // Headers are left out because they already carry the sums of their clauses, which would then
    // count twice.
    const QVariant expenses =
        firstValue(db, {QStringLiteral("SELECT SUM(Alut) AS Result FROM TmpTahshivForm a WHERE IsGrp=0")}, pr);
    const QVariant prices = firstValue(db, {QStringLiteral("SELECT SUM(Prc) AS Result FROM bdgDirot WHERE Pr=:Pr")}, pr);
    const double vat = GetMamRateAt(db, 1, QDateTime::currentDateTime());
    // Takes the VAT out of the summed prices: 117 at a rate of 17 gives 100. The rate is that of
    // the present moment, so the same prices can give another income after the rate changes. A
    // project without prices yields a Null sum, which counts as 0.
    const double income = prices.toDouble() / (vat + 100.0) * 100.0;
    t.expenses = expenses.toDouble();
    t.income = income;
    t.profit = income - expenses.toDouble();
    return t;
}

bool TDM_tkz::AutoSaDispCode(const QString &pr) const
{
    // A Null setting or an unknown project reads as 0 and so as off; only the value 1 switches it
    // on.
    return firstValue(m_dm.DB, {QStringLiteral("SELECT AutoSaDispCode AS Result FROM Pr WHERE Pr=:Pr")}, pr).toInt() == 1;
}

void TDM_tkz::SetAutoSaDispCode(const QString &pr, bool on)
{
    exec(m_dm.DB, {QStringLiteral("UPDATE Pr SET AutoSaDispCode=:Val WHERE Pr=:Pr")}, pr,
         [&](TSpeedQuery &q) { q.ParamByName(QStringLiteral("Val")).SetAsInteger(on ? 1 : 0); });
}
