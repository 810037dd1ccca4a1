/*
 * Carries out bulk edits on the contract tables: copying quantities, reports, prices and analysis
 * lines, deleting items and replacing resources. An operation resets StatementCount, refuses bad
 * input with a message and NukAbort, and does its writing inside one DbTransaction, which is
 * undone when the function leaves before commit(). The contract worked on is the current row of
 * Tb_Tpr; exec() binds it as :Pr and :Tpr, and the operation's own bind lambda supplies the other
 * parameters. Several operations stage their rows in a temporary table first, because source and
 * destination may lie in the same table.
 */
#include "InContractTools.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukParam.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ItemCodes.h"
#include "dizidu/contracts/KeptReportTotals.h"
#include "dizidu/contracts/PlanSettings.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QLocale>

#include <cmath>

namespace {

// Never returns, so callers continue without an else branch. The NukAbort tells the layers above
// that the user has already been told; when it is thrown inside an open transaction, unwinding
// passes commit() and the work is undone.
[[noreturn]] void refuse(TDM &dm, const QString &english, const QString &hebrew)
{
    dm.Ui().ShowMessage(LangText(english, hebrew));
    throw NukAbort();
}

// The whole choice travels as one array parameter, so the statement text is the same for one item
// or a thousand. A statement that uses it needs :Items bound through SqlTextArray.
const QString kItems = QStringLiteral(" = ANY (CAST(:Items AS text[]))");

// The chosen items as a condition on a code column of the current
// contract's items ("" for all, where the statement is on that contract).
QString itemsOf(const TItemChoice &c, const QString &column)
{
    // The text starts with AND, so it can only follow an existing condition. The column name is
    // pasted into the SQL and must come from the code, never from input.
    return c.all ? QString() : QStringLiteral(" AND ") + column + kItems;
}

// The same for a statement on another contract: "all" is every item of the
// current contract.
QString currentItemsOf(const TItemChoice &c, const QString &column)
{
    // With "all" the statement reads the item list of version 0 of the current contract and
    // therefore needs :Pr and :Tpr, even if its main table is filtered by another contract's keys.
    if (c.all)
        return QStringLiteral(" AND ") + column
               + QStringLiteral(" IN (SELECT Sa FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0)");
    return QStringLiteral(" AND ") + column + kItems;
}

// Goes past exec(), so creating a temporary table is not counted in StatementCount.
void recreate(TInContractTools &, TDM &dm, const QString &name, const QString &columns)
{
    CreateTempTable(dm.DB, name, columns, QString());
}

// An item's quantity is the sum of its spaces' in a contract by spaces.
QString sumSpacesInto(const QString &changedItems)
{
    // SUM over no rows is NULL, so an item left without space rows gets an empty quantity and not
    // 0. changedItems is the text of a subselect giving item codes; it may use :Pr and :Tpr, which
    // exec() binds.
    return QStringLiteral("UPDATE ctKK SET Kam=(SELECT SUM(k.Kam) FROM ctKam k WHERE k.Pr=ctKK.Pr AND k.Tpr=ctKK.Tpr "
                          "AND k.Num=0 AND k.Sa=ctKK.Sa) WHERE ctKK.Pr=:Pr AND ctKK.Tpr=:Tpr AND ctKK.Num=0 AND ctKK.Sa IN (")
           + changedItems + QLatin1Char(')');
}

// Item codes are stored raw; this gives the form for messages, using the layout of the current
// contract. For an item of another contract the layout must be taken from that contract instead,
// as CopyReport does.
QString shownItem(TDM &dm, const QString &sa)
{
    return FormatItemCode(dm.CodeLayoutOf(CurrentText(dm.Tb_Tpr, "Pr"), CurrentText(dm.Tb_Tpr, "Tpr")), sa);
}

} // namespace

// Sa is inserted as it stands, so whoever throws the error must format the code first. With
// AgainstContract set, Sa "01.02" and Sp "A", the English text is "Progress Report Exceeds
// Contract Quantity In Item- 01.02 In Space- A"; with an empty Sp it stops after the item.
QString TDivOver100Error::Message() const
{
    const QString basis = AgainstContract ? LangText("Contract", "חוזה") : LangText("Control", "בקרה");
    QString text = LangText(QStringLiteral("Progress Report Exceeds ") + basis + QStringLiteral(" Quantity In Item- "),
                            QStringLiteral("כמות דיווח גדולה מכמות ") + basis + QStringLiteral(" בסעיף "))
                   + Sa;
    if (!Sp.isEmpty())
        text += LangText(" In Space- ", " בחלל- ") + Sp;
    return text;
}

TInContractTools::TInContractTools(TDM &dm) : m_dm(dm) {}

// Read anew from the current row at each call, not kept. If Tb_Tpr moved to another row between
// two statements of one operation, the later ones would work on another contract.
QString TInContractTools::pr() const
{
    return CurrentText(m_dm.Tb_Tpr, "Pr");
}

QString TInContractTools::tpr() const
{
    return CurrentText(m_dm.Tb_Tpr, "Tpr");
}

// Runs one statement of an operation. The same bind lambda serves all the statements of an
// operation, so it also sets names that a particular statement does not mention. The contract keys
// are set first and bind may add to them. A statement that throws is not counted, because the
// counter moves after ExecSQL.
void TInContractTools::exec(const QStringList &sql, const std::function<void(TNukParams &)> &bind)
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL = sql;
    q->Parameters.ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->Parameters.ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    if (bind)
        bind(q->Parameters);
    q->ExecSQL();
    ++StatementCount;
}

// Called before any writing starts. ANY over an empty array matches no row, so without this check
// an operation with nothing chosen would finish quietly and look successful.
void TInContractTools::requireItems(const TItemChoice &items)
{
    if (!items.Chosen())
        refuse(m_dm, QStringLiteral("No Items Were Selected."), QStringLiteral("סעיפים לא נבחרו."));
}

// ------------------------------------------------- quantities between items

void TInContractTools::CopyQuantitiesBetweenItems(const QString &fromSa, const QStringList &toSa,
                                                  const TSpaceChoice &spaces, bool add, bool multiply,
                                                  const QString &factorText, const QString &roundingText)
{
    // A contract by spaces holds its quantities in ctKam, with the item's total in ctKK, while
    // another contract has just ctKK. The two branches below follow that difference; the choice of
    // spaces matters in the first one alone.
    StatementCount = 0;
    TDM &dm = m_dm;
    if (fromSa.isEmpty())
        refuse(dm, QStringLiteral("Please choose the source item."), QStringLiteral("נא לבחור את סעיף המקור."));
    if (toSa.isEmpty())
        refuse(dm, QStringLiteral("Please choose the destination items."), QStringLiteral("נא לבחור את סעיפי היעד."));
    // Parsed before the transaction opens. Without multiplying, the default object has applies
    // false and the factor step is skipped.
    const TFactorRounding f = multiply ? TFactorRounding::Parse(dm, factorText, roundingText, QStringLiteral("Multiply Qty"),
                                                                QStringLiteral("הכפל כמות"))
                                       : TFactorRounding();
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromSa")).SetAsString(fromSa);
        p.ParamByName(QStringLiteral("ToSa")).SetAsString(SqlTextArray(toSa));
        spaces.Bind(p);
        f.Bind(p, QStringLiteral("Q"));
    };
    const bool bySpaces = dm.IsSpaceContract(0);
    // Covers the staging, the replacement, the totals and the list of excesses together: an
    // exception at any point before commit() leaves the quantities as they were.
    DbTransaction t(RequireConnection(dm.DB));
    if (bySpaces) {
        // The copy reads and writes ctKam, so the new rows are completed in TmpKam before any old
        // row is deleted.
        recreate(*this, dm, QStringLiteral("TmpKam"),
                 QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,Sp varchar(10),Sa varchar(15),Kam float"));
        // The join pairs the source's space rows with the destination items: 3 chosen spaces with
        // a quantity row and 2 destinations give 6 staged rows. A destination code that has no row
        // in version 0 of ctKK gives none, so no space row is written without its item.
        exec({QStringLiteral("INSERT INTO TmpKam (Pr,Tpr,Num,Sp,Sa,Kam)"),
              QStringLiteral("SELECT b.Pr,b.Tpr,b.Num,a.Sp,b.Sa,a.Kam FROM ctKam a INNER JOIN ctKK b"),
              QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
              QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0 AND a.Sa=:FromSa AND ")
                  + spaces.Condition(QStringLiteral("a.Sp")),
              QStringLiteral("AND b.Sa = ANY (CAST(:ToSa AS text[]))")},
             bind);
        // The factor must come before the addition, so that it changes the copied quantity and not
        // what the destination already had. With factor 2 and no rounding, a copied 10 onto an
        // existing 5 gives 25; in the opposite order it would give 30. A staged row with no
        // existing counterpart keeps its copied value.
        if (f.applies)
            exec({QStringLiteral("UPDATE TmpKam SET Kam=") + f.Expression(QStringLiteral("Kam"), QStringLiteral("Q"))}, bind);
        // Added onto an empty quantity the copied one counts, not an empty
        // sum.
        if (add)
            exec({QStringLiteral("UPDATE TmpKam SET Kam=CASE WHEN TmpKam.Kam IS NULL AND x.Kam IS NULL THEN NULL "
                                 "ELSE COALESCE(TmpKam.Kam,0)+COALESCE(x.Kam,0) END FROM ctKam x"),
                  QStringLiteral("WHERE x.Pr=:Pr AND x.Tpr=:Tpr AND x.Num=0 AND x.Sa=TmpKam.Sa AND x.Sp=TmpKam.Sp")},
                 bind);
        // Delete and insert together replace the matching cells and also create the ones that were
        // absent. Spaces of a destination item that are not staged keep their quantities.
        exec({QStringLiteral("DELETE FROM ctKam USING TmpKam x WHERE ctKam.Pr=:Pr AND ctKam.Tpr=:Tpr AND ctKam.Num=0"),
              QStringLiteral("AND x.Sa=ctKam.Sa AND x.Sp=ctKam.Sp")},
             bind);
        exec({QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sp,Sa,Kam) SELECT Pr,Tpr,Num,Sp,Sa,Kam FROM TmpKam")}, bind);
        // ctKK holds the sum of the space rows, so it is brought up to date after the insert; run
        // earlier it would add up the old cells.
        exec({sumSpacesInto(QStringLiteral("SELECT Sa FROM TmpKam"))}, bind);
    } else {
        // A source without quantity reads 0.
        const QString source = QStringLiteral("COALESCE((SELECT ") + f.Expression(QStringLiteral("Kam"), QStringLiteral("Q"))
                               + QStringLiteral(" FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Sa=:FromSa),0)");
        // Inside the subselect Kam is the source item's quantity, outside it is the destination's.
        // A destination of 5 and a source of 10, without a factor, become 15 with add and 10
        // without. The statement sees the rows as they were when it began, so a source that is
        // also among the destinations gives the same value to all of them.
        exec({QStringLiteral("UPDATE ctKK SET Kam=") + (add ? QStringLiteral("COALESCE(Kam,0)+") : QString()) + source,
              QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Sa = ANY (CAST(:ToSa AS text[]))")},
             bind);
    }
    // Rebuilt after the quantities have changed but before the commit, so a failure here also
    // undoes the copy.
    dm.BuildOver100List();
    t.commit();
}

// ------------------------------------------------ quantities between spaces

void TInContractTools::CopyQuantitiesBetweenSpaces(const QString &fromSp, const TSpaceChoice &toSpaces,
                                                   const TItemChoice &items, bool deleteFirst, bool multiply,
                                                   const QString &factorText, const QString &roundingText)
{
    // Clearing and copying are two halves that can be used together or alone. An empty source
    // space with deleteFirst just clears the chosen items in the destination spaces; an empty
    // source without it would do nothing and is refused.
    StatementCount = 0;
    TDM &dm = m_dm;
    requireItems(items);
    if (fromSp.isEmpty() && !deleteFirst)
        refuse(dm, QStringLiteral("Please choose the source space."), QStringLiteral("נא לבחור את חלל המקור."));
    const TFactorRounding f = multiply ? TFactorRounding::Parse(dm, factorText, roundingText, QStringLiteral("Multiply Qty"),
                                                                QStringLiteral("הכפל כמות"))
                                       : TFactorRounding();
    // Bound for the delete as well as the copy. An empty FromSp does no harm, since the statements
    // that use it are skipped in that case.
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromSp")).SetAsString(fromSp);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(items.items));
        toSpaces.Bind(p);
        f.Bind(p, QStringLiteral("Q"));
    };
    DbTransaction t(RequireConnection(dm.DB));
    // Without this step a destination space keeps the items that the source space lacks. If the
    // source has items 1 and 2 and the destination 2 and 3, item 3 stays; with the deletion it
    // goes, provided it is among the chosen items.
    if (deleteFirst) {
        exec({QStringLiteral("DELETE FROM ctKam WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND ")
                  + toSpaces.Condition(QStringLiteral("Sp")) + itemsOf(items, QStringLiteral("Sa"))},
             bind);
    }
    if (!fromSp.isEmpty()) {
        recreate(*this, dm, QStringLiteral("TmpKam"),
                 QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,Sp varchar(10),Sa varchar(15),Kam float"));
        // Destination spaces come from the project's space list tkzSp and not from ctKam, so a
        // space that has no quantities yet can receive them. The source rows are repeated once per
        // matching destination space: 4 items into 3 spaces stage 12 rows.
        exec({QStringLiteral("INSERT INTO TmpKam (Pr,Tpr,Num,Sp,Sa,Kam)"),
              QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,b.Sp,a.Sa,a.Kam FROM ctKam a INNER JOIN tkzSp b ON (a.Pr=b.Pr)"),
              QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0 AND a.Sp=:FromSp") + itemsOf(items, QStringLiteral("a.Sa"))
                  + QStringLiteral(" AND ") + toSpaces.Condition(QStringLiteral("b.Sp"))},
             bind);
        if (f.applies)
            exec({QStringLiteral("UPDATE TmpKam SET Kam=") + f.Expression(QStringLiteral("Kam"), QStringLiteral("Q"))}, bind);
        // Removes just the cells about to be written again. Inserting without this would leave a
        // second row for the same item and space.
        exec({QStringLiteral("DELETE FROM ctKam USING TmpKam x WHERE ctKam.Pr=:Pr AND ctKam.Tpr=:Tpr AND ctKam.Num=0"),
              QStringLiteral("AND x.Sa=ctKam.Sa AND x.Sp=ctKam.Sp")},
             bind);
        exec({QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sp,Sa,Kam) SELECT Pr,Tpr,Num,Sp,Sa,Kam FROM TmpKam")}, bind);
    }
    // The totals are computed for all the chosen items, not for the staged ones alone: the
    // deletion may have emptied items that the source space does not have, and their old totals
    // would otherwise remain.
    exec({sumSpacesInto(QStringLiteral("SELECT Sa FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0")
                        + itemsOf(items, QStringLiteral("Sa")))},
         bind);
    dm.BuildOver100List();
    t.commit();
}

// ------------------------------------------------------------- report copy

int TInContractTools::TargetLastBillNum(const QString &toPr, const QString &toTpr) const
{
    // An aggregate without GROUP BY returns one row even for a contract without bills, so no
    // end-of-data test is needed; COALESCE turns its NULL into 0, which makes 1 the first number
    // allowed in CopyReport.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT COALESCE(MAX(Num),0) AS Num FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(toPr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(toTpr);
    q->Open();
    return int(q->FieldByName(QStringLiteral("Num")).AsInteger());
}

void TInContractTools::CopyReport(const TCopyReportOptions &o)
{
    // Copies quantities of the current contract into a bill of the target contract. The source
    // choice fixes a table, a quantity column and a percent expression; the rows are staged in
    // TmpDiv, they replace the bill's rows for the same items, and the resulting bill is tested
    // against the target's quantities before the commit.
    StatementCount = 0;
    TDM &dm = m_dm;
    requireItems(o.items);
    double percent = 0;
    if (o.forcedPercent) {
        bool ok = false;
        percent = QLocale::c().toDouble(o.forcedPercent->trimmed(), &ok);
        if (!ok || !std::isfinite(percent))
            refuse(dm, QStringLiteral("Please insert a number in approved percent."),
                   QStringLiteral("חובה להזין מספר באחוז מאושר."));
    }
    // The number must lie after the target's last bill in ctHH: with bills up to 4, 5 or more is
    // accepted. A copy can therefore not change the report of a bill that already has its row
    // there.
    const int minimum = TargetLastBillNum(o.toPr, o.toTpr) + 1;
    if (o.toNum < minimum)
        refuse(dm, QStringLiteral("The destination bill number must be at least %1.").arg(minimum),
               QStringLiteral("מספר החשבון ביעד חייב להיות %1 לפחות.").arg(minimum));
    // Source and target are asked separately because either can be by spaces without the other.
    // The four combinations decide which tables are read and written, and where the space code
    // comes from.
    const bool sourceBySpaces = dm.IsSpaceContract(0);
    const bool targetBySpaces = dm.IsSpaceContractOf(o.toPr, o.toTpr, 0);
    const bool singleSpace = o.spaces && o.spaces->SingleSpaceChosen();
    // toSp is used when the source has no spaces or when a single source space was chosen. The
    // source's space choice is optional, so its parameters are bound just when it is there.
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("ToPr")).SetAsString(o.toPr);
        p.ParamByName(QStringLiteral("ToTpr")).SetAsString(o.toTpr);
        p.ParamByName(QStringLiteral("ToSp")).SetAsString(o.toSp);
        p.ParamByName(QStringLiteral("ToNum")).SetAsInteger(o.toNum);
        p.ParamByName(QStringLiteral("FromNum")).SetAsInteger(o.fromNum);
        p.ParamByName(QStringLiteral("Pct")).SetAsFloat(percent);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(o.items.items));
        if (o.spaces)
            o.spaces->Bind(p);
    };
    // In the SQL below, b is the source row and pct is the approved percent to store with it. The
    // contract and control quantities carry no percent, so they store an empty one; its cast gives
    // the NULL the type float, which MAX(pct) in the per-item branch needs in order to fit the
    // float column.
    QString table, column = QStringLiteral("Kam"), pct;
    switch (o.source) {
    case TCopyReportOptions::FromBill:
        table = sourceBySpaces ? QStringLiteral("ctDivSp") : QStringLiteral("ctDiv");
        pct = QStringLiteral("b.BtzHelki");
        break;
    case TCopyReportOptions::FromContract:
        table = QStringLiteral("TmpCopyDiv"), column = QStringLiteral("KamHoz"), pct = QStringLiteral("CAST(NULL AS float)");
        break;
    case TCopyReportOptions::ReportedToDate:
        table = QStringLiteral("TmpCopyDiv"), column = QStringLiteral("KamBtz"), pct = QStringLiteral("b.BtzHelki");
        break;
    case TCopyReportOptions::FromControl:
        table = QStringLiteral("TmpCopyDiv"), column = QStringLiteral("KamM"), pct = QStringLiteral("CAST(NULL AS float)");
        break;
    }
    // A percent entered by the user overrides the one of any source, including those that have
    // none.
    if (o.forcedPercent)
        pct = QStringLiteral("CAST(:Pct AS float)");

    DbTransaction t(RequireConnection(dm.DB));
    if (o.source != TCopyReportOptions::FromBill) {
        // These three sources are columns of one computed table, so it is filled inside the
        // transaction before the copy reads it. A copy from a bill reads the report table
        // directly.
        dm.FillItemQuantitiesTemp(QStringLiteral("TmpCopyDiv"), true, QString(), false, false, false, false, true,
                                  QDateTime(), false);
        // Items with nothing reported so far are dropped; otherwise they would be staged with an
        // empty quantity and would replace a report the target bill may hold for them.
        if (o.source == TCopyReportOptions::ReportedToDate)
            exec({QStringLiteral("DELETE FROM TmpCopyDiv WHERE KamBtz IS NULL")}, bind);
    }
    // Here a is the target's item in version 0. The inner join on the item code means that an item
    // the target contract does not have is left out without a message. The bill number limits the
    // rows just for a copy from a bill, since TmpCopyDiv is already one computed state.
    const QString where = QStringLiteral("WHERE b.Pr=:Pr AND a.Pr=:ToPr AND b.Tpr=:Tpr AND a.Tpr=:ToTpr AND a.Num=0")
                          + (o.source == TCopyReportOptions::FromBill ? QStringLiteral(" AND b.Num=:FromNum") : QString())
                          + itemsOf(o.items, QStringLiteral("b.Sa"));
    // Added only for a source by spaces, because otherwise the source table is read per item and a
    // choice of spaces has no meaning.
    const QString spaceCond = sourceBySpaces && o.spaces ? QStringLiteral(" AND ") + o.spaces->Condition(QStringLiteral("b.Sp"))
                                                         : QString();
    const QString from = QStringLiteral(" FROM ") + table + QStringLiteral(" b INNER JOIN ctKK a ON (a.Sa=b.Sa)");
    int mode = 0;
    {
        // The setting is the target's, as its bill is the one being filled. A missing row or an
        // empty value gives mode 0, which switches the test off.
        auto q = NewSpeedQuery(dm.DB);
        q->SQL << QStringLiteral("SELECT COALESCE(DivOver100Int,0) AS M FROM Tpr WHERE Pr=:ToPr AND Tpr=:ToTpr AND Num=0");
        q->ParamByName(QStringLiteral("ToPr")).SetAsString(o.toPr);
        q->ParamByName(QStringLiteral("ToTpr")).SetAsString(o.toTpr);
        q->Open();
        mode = q->Eof() ? 0 : int(q->FieldByName(QStringLiteral("M")).AsInteger());
    }
    // In this test a is the written report and b the target's quantity row, unlike the copy above.
    // With 120 reported, a contract quantity of 100 and a KamM of 150, mode 1 refuses and another
    // nonzero mode lets it pass; if KamM is empty, the 120 is compared with 100 and refused. A
    // comparison with NULL is not true, so an item with no quantity at all is not reported.
    const QString over = mode == 1 ? QStringLiteral(" AND a.Kam>b.Kam") : QStringLiteral(" AND a.Kam>COALESCE(b.KamM,b.Kam)");
    QString overSql;
    if (targetBySpaces) {
        recreate(*this, dm, QStringLiteral("TmpDiv"),
                 QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,Sp varchar(10),Sa varchar(15),Kam float,BtzHelki float"));
        exec({QStringLiteral("INSERT INTO TmpDiv (Pr,Tpr,Num,Sp,Sa,Kam,BtzHelki)"),
              QStringLiteral("SELECT :ToPr,:ToTpr,:ToNum,") + (sourceBySpaces ? QStringLiteral("b.Sp") : QStringLiteral(":ToSp"))
                  + QStringLiteral(",b.Sa,b.") + column + QLatin1Char(',') + pct + from,
              where + spaceCond},
             bind);
        // Moves the rows of the one chosen source space to the destination space. This is done
        // only for a single space: several spaces renamed to one would give several rows for the
        // same item and space.
        if (singleSpace)
            exec({QStringLiteral("UPDATE TmpDiv SET Sp=:ToSp")}, bind);
        // Its figures known to the planner: the statements after read it
        // whole, joined with the target's kept rows.
        exec({QStringLiteral("ANALYZE TmpDiv")}, bind);
        // The copied spaces the target has, each found by its first space
        // row: the write and its upkeep ask this of every copied cell, and
        // the target's space rows of every version would be read for it
        // each time.
        recreate(*this, dm, QStringLiteral("TmpCopySpaces"), QStringLiteral("Sp varchar(10)"));
        // A space for which the LATERAL select finds no row is dropped by the CROSS JOIN. The
        // final insert takes only the spaces listed here, so no report is written for a space
        // unknown to the target.
        exec({QStringLiteral("INSERT INTO TmpCopySpaces (Sp) SELECT t.Sp FROM (SELECT DISTINCT Sp FROM TmpDiv) t CROSS JOIN"
                             " LATERAL (SELECT 1 FROM ctKam k WHERE k.Pr=:ToPr AND k.Tpr=:ToTpr AND k.Sp=t.Sp LIMIT 1) k")},
             bind);
        // The two writes touch only the copied items: their kept totals are
        // computed once, after both.
        const ReportCopyPlan plan(RequireConnection(dm.DB));
        // Has to come before the first write to ctDivSp. KeepReplacedReportTotalsNow, after the
        // insert, computes what was put off here, so the writes must stay between the two calls.
        KeepReportTotalsLater(RequireConnection(dm.DB));
        exec({QStringLiteral("DELETE FROM ctDivSp USING TmpDiv x WHERE ctDivSp.Pr=x.Pr AND ctDivSp.Tpr=x.Tpr AND "
                             "ctDivSp.Num=:ToNum AND x.Sa=ctDivSp.Sa AND x.Sp=ctDivSp.Sp")},
             bind);
        // Written in the keys' order (the bill's reports and each cell's are
        // both in item and space order), each key's entries land one after
        // the other on the same pages instead of all over the index.
        exec({QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sp,Sa,Kam,BtzHelki) SELECT Pr,Tpr,Num,Sp,Sa,Kam,BtzHelki FROM TmpDiv"),
              QStringLiteral("WHERE Sp IN (SELECT Sp FROM TmpCopySpaces) ORDER BY Sa,Sp")},
             bind);
        // Each copied cell had its report of the bill replaced and no other:
        // its newest reports are shifted, not looked up; a cell of a space
        // the target lacks lost its report.
        KeepReplacedReportTotalsNow(RequireConnection(dm.DB), QStringLiteral("SELECT DISTINCT Pr,Tpr,Sa,Sp,Num FROM TmpDiv"), {},
                                    QStringLiteral("SELECT Pr,Tpr,Sa,Sp,Num,Kam,BtzHelki,Sp IN (SELECT Sp FROM TmpCopySpaces)"
                                                   " FROM TmpDiv"),
                                    {});
        // Looks at the whole bill ToNum and not just at the copied cells, so a row that was there
        // before the copy can also stop it. The ordering makes the named cell the lowest item and
        // space, and one row is enough for the message.
        overSql = QStringLiteral("SELECT b.Sa,b.Sp FROM ctDivSp a INNER JOIN ctKam b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND "
                                 "a.Sa=b.Sa AND a.Sp=b.Sp AND a.Num=:ToNum AND b.Num=0) INNER JOIN ctKK c ON (c.Pr=b.Pr "
                                 "AND c.Tpr=b.Tpr AND c.Sa=b.Sa AND c.Num=0) WHERE a.Pr=:ToPr AND a.Tpr=:ToTpr")
                  + over + QStringLiteral(" ORDER BY b.Sa,b.Sp LIMIT 1");
    } else {
        // The approved percents of the spaces cannot be added, so the highest is kept: spaces with
        // 10 at 40 percent and 15 at 60 percent become one row of 25 at 60.
        recreate(*this, dm, QStringLiteral("TmpDiv"),
                 QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,Sa varchar(15),Kam float,BtzHelki float"));
        // A source by spaces gives one row per space: summed per item (the
        // target holds one row per item).
        exec({QStringLiteral("INSERT INTO TmpDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki)"),
              QStringLiteral("SELECT :ToPr,:ToTpr,:ToNum,b.Sa,SUM(b.") + column + QStringLiteral("),MAX(") + pct
                  + QStringLiteral(")") + from,
              where + spaceCond, QStringLiteral("GROUP BY b.Sa")},
             bind);
        // Replaces the bill's rows of the copied items; rows of other items in the same bill stay.
        exec({QStringLiteral("DELETE FROM ctDiv USING TmpDiv x WHERE ctDiv.Pr=x.Pr AND ctDiv.Tpr=x.Tpr AND "
                             "ctDiv.Num=:ToNum AND x.Sa=ctDiv.Sa")},
             bind);
        exec({QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam,BtzHelki) SELECT Pr,Tpr,Num,Sa,Kam,BtzHelki FROM TmpDiv")},
             bind);
        // The typed NULL named Sp gives both forms of the query the same columns, so the code that
        // reads the result does not depend on the kind of contract.
        overSql = QStringLiteral("SELECT b.Sa,CAST(NULL AS varchar(10)) AS Sp FROM ctDiv a INNER JOIN ctKK b ON (a.Pr=b.Pr "
                                 "AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Num=:ToNum AND b.Num=0) WHERE a.Pr=:ToPr AND a.Tpr=:ToTpr")
                  + over + QStringLiteral(" ORDER BY b.Sa LIMIT 1");
    }
    // Tested after the rows are written and before they are committed: the query reads the bill as
    // it would become, and throwing here undoes the whole copy.
    if (mode != 0) {
        auto q = NewSpeedQuery(dm.DB);
        q->SQL << overSql;
        bind(q->Parameters);
        q->Open();
        ++StatementCount;
        if (!q->Eof()) {
            // The code is formatted with the target's layout because the item named in the message
            // belongs to the target contract.
            const QString sa = FormatItemCode(dm.CodeLayoutOf(o.toPr, o.toTpr), q->FieldByName(QStringLiteral("Sa")).AsString());
            const QString sp = q->FieldByName(QStringLiteral("Sp")).AsString();
            throw TDivOver100Error(sa, sp, mode == 1); // the transaction rolls back
        }
    }
    t.commit();
}

// ------------------------------------------------------------ item deletion

void TInContractTools::DeleteItems(const TItemChoice &items, bool zeroOnly)
{
    // An item with a progress report may not be deleted. Both report tables are searched before
    // the transaction starts; after that the space rows, the items, the comparison prices and the
    // analysis lines go together.
    StatementCount = 0;
    TDM &dm = m_dm;
    requireItems(items);
    const auto bind = [&](TNukParams &p) { p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(items.items)); };
    // Both tables are checked whatever the kind of contract. The highest bill number found appears
    // in the message; 0 stands for no report, since MAX over no rows is turned into 0.
    for (const auto &[table, hebrew] : {std::pair{QStringLiteral("ctDiv"), QStringLiteral("קיים דיווח ביצוע לחשבון ")},
                                        std::pair{QStringLiteral("ctDivSp"), QStringLiteral("קיים דיווח ביצוע בחללים לחשבון ")}}) {
        auto q = NewSpeedQuery(dm.DB);
        q->SQL << QStringLiteral("SELECT COALESCE(MAX(Num),0) AS Num FROM ") + table
                      + QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr") + itemsOf(items, QStringLiteral("Sa"));
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
        bind(q->Parameters);
        q->Open();
        const int num = int(q->FieldByName(QStringLiteral("Num")).AsInteger());
        if (num > 0) {
            dm.Ui().ShowMessage(hebrew + QString::number(num));
            throw NukAbort();
        }
    }
    const bool bySpaces = dm.IsSpaceContract(0);
    DbTransaction t(RequireConnection(dm.DB));
    const QString picked = itemsOf(items, QStringLiteral("Sa"));
    QString zero;
    if (zeroOnly) {
        // The zero test sees the quantities as they were before any deletion.
        recreate(*this, dm, QStringLiteral("TmpDeleteSaList"), QStringLiteral("Sa varchar(15),Kam float"));
        // In a contract by spaces the quantity is summed from ctKam and not taken from ctKK, and
        // an item without space rows gets NULL, which later counts as zero. The list covers the
        // whole contract; the condition in picked narrows each deletion.
        exec({QStringLiteral("INSERT INTO TmpDeleteSaList (Sa,Kam) SELECT Sa,")
                  + (bySpaces ? QStringLiteral("(SELECT SUM(k.Kam) FROM ctKam k WHERE k.Pr=ctKK.Pr AND k.Tpr=ctKK.Tpr AND "
                                               "k.Num=0 AND k.Sa=ctKK.Sa)")
                              : QStringLiteral("Kam"))
                  + QStringLiteral(" FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0")},
             bind);
        // The ctKam deletion reuses this text after OR by cutting off its first four characters, a
        // blank and AND, so the beginning must keep that exact form. Quantities of 5 and -5 in two
        // spaces sum to 0: the item goes and both rows with it. With 5 and 0 the item stays and
        // just the zero row goes.
        zero = QStringLiteral(" AND Sa IN (SELECT Sa FROM TmpDeleteSaList WHERE COALESCE(Kam,0)=0)");
    }
    // Zero only: the zero space rows of the chosen items, and every space
    // row of an item that goes (none is left without its item).
    exec({QStringLiteral("DELETE FROM ctKam WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0") + picked
          + (zeroOnly ? QStringLiteral(" AND (COALESCE(Kam,0)=0 OR") + zero.mid(4) + QLatin1Char(')') : QString())},
         bind);
    // The items themselves go by the staged list, so the space rows deleted a moment ago do not
    // make further items look empty.
    exec({QStringLiteral("DELETE FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0") + picked + zero}, bind);
    // The comparison prices and analysis lines belong to the contract and item and are filtered
    // without a version number. They use the same two conditions as the items, so they go exactly
    // for the chosen codes, and with zeroOnly for those whose quantity was zero.
    exec({QStringLiteral("DELETE FROM ctHashvaaPrc WHERE Pr=:Pr AND Tpr=:Tpr") + picked + zero}, bind);
    exec({QStringLiteral("DELETE FROM ctBpraz WHERE Pr=:Pr AND Tpr=:Tpr") + picked + zero}, bind);
    dm.Analyses->CleanBprazLog();
    t.commit();
}

// ------------------------------------------------ prices and analysis lines

void TInContractTools::CopyPricesToQuantities(const QString &fromPr, const QString &fromTpr, std::optional<int> bidder,
                                              const QString &mash, const TItemChoice &items,
                                              std::optional<bool> updated, bool multiply, const QString &factorText,
                                              const QString &roundingText)
{
    // Turns prices into analysis lines of one resource in the current contract: the price is
    // stored as the quantity of a line whose price is 1, so quantity times price gives the price
    // back. Lines that exist already get the new quantity and keep their own price.
    StatementCount = 0;
    TDM &dm = m_dm;
    requireItems(items);
    // An empty optional means that the user chose neither side, which is kept apart from choosing
    // the basic estimate.
    if (!updated)
        refuse(dm, QStringLiteral("Please select basic or updated estimation."),
               QStringLiteral("חובה לבחור עידכון תחשיב בסיס או מעודכן"));
    if (mash.isEmpty())
        refuse(dm, QStringLiteral("Please choose the resource."), QStringLiteral("נא לבחור משאב."));
    TFactorRounding f;
    if (multiply) {
        f = TFactorRounding::Parse(dm, factorText, roundingText, QStringLiteral("Multiply Qty"), QStringLiteral("הכפל כמות"));
    }
    double han = 0;
    // The bidder's discount is read first, and a missing row means he is not in the source
    // contract's comparison. An empty discount is taken as 0.
    if (bidder) {
        auto q = NewSpeedQuery(dm.DB);
        q->SQL << QStringLiteral("SELECT COALESCE(HanKbl,0) AS Han FROM ctHashvaaKblList WHERE Pr=:Pr AND Tpr=:Tpr AND Kbl=:Kbl");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(fromPr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(fromTpr);
        q->ParamByName(QStringLiteral("Kbl")).SetAsInteger(*bidder);
        q->Open();
        if (q->Eof())
            refuse(dm, QStringLiteral("Please select a contractor of the proposals comparison."),
                   QStringLiteral("נא לבחור קבלן מהשוואת ההצעות."));
        han = q->FieldByName(QStringLiteral("Han")).AsFloat();
    }
    // Selects the column to be written. It is one of two fixed names, so it can be pasted into the
    // update and the insert below.
    const QString c = *updated ? QStringLiteral("UpdatedKam") : QStringLiteral("Kam");
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromPr")).SetAsString(fromPr);
        p.ParamByName(QStringLiteral("FromTpr")).SetAsString(fromTpr);
        p.ParamByName(QStringLiteral("Mash")).SetAsString(mash);
        p.ParamByName(QStringLiteral("Kbl")).SetAsInteger(bidder.value_or(0));
        p.ParamByName(QStringLiteral("Han")).SetAsFloat(han);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(items.items));
        f.Bind(p, QStringLiteral("Q"));
    };
    // Both sources offer Pr, Tpr, Num, Sa and Prc, so one INSERT serves either; the constant 0 as
    // Num lets the bidder's prices pass the version condition meant for ctKK. The discount is
    // taken off here: a price of 200 with a discount of 5 gives 200*(100-5)/100 = 190.
    const QString source = bidder ? QStringLiteral("(SELECT Pr,Tpr,0 as Num,Sa,PrcKbl*(100-CAST(:Han AS float))/100 as Prc "
                                                   "FROM ctHashvaaPrc WHERE Pr=:FromPr AND Tpr=:FromTpr AND Kbl=:Kbl) x")
                                  : QStringLiteral("ctKK x");
    DbTransaction t(RequireConnection(dm.DB));
    // Staging lets the existing lines be updated and the absent ones inserted from the same set.
    // Source items whose price is empty or 0 are not staged, so an existing line of such an item
    // keeps its quantity.
    recreate(*this, dm, QStringLiteral("NewBpraz"),
             QStringLiteral("Pr varchar(10),Tpr varchar(10),Sa varchar(15),Mash varchar(6),Kam float,Prc float"));
    // Only the current contract's items receive lines.
    exec({QStringLiteral("INSERT INTO NewBpraz (Pr,Tpr,Sa,Mash,Kam,Prc)"),
          QStringLiteral("SELECT :Pr,:Tpr,Sa,:Mash,") + (f.applies ? f.Expression(QStringLiteral("Prc"), QStringLiteral("Q")) : QStringLiteral("Prc"))
              + QStringLiteral(",1 FROM ") + source,
          QStringLiteral("WHERE COALESCE(Prc,0)<>0 AND Pr=:FromPr AND Tpr=:FromTpr AND Num=0") + currentItemsOf(items, QStringLiteral("Sa")),
          QStringLiteral("AND Sa IN (SELECT Sa FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0)")},
         bind);
    // The match is used twice and the order matters: existing lines are updated, their staged rows
    // are then deleted, and what remains is inserted. Without the deletion an updated line would
    // be inserted a second time.
    const QString same = QStringLiteral("n.Pr=ctBpraz.Pr AND n.Tpr=ctBpraz.Tpr AND n.Sa=ctBpraz.Sa AND n.Mash=ctBpraz.Mash");
    exec({QStringLiteral("UPDATE ctBpraz SET ") + c + QStringLiteral("=n.Kam FROM NewBpraz n WHERE ") + same}, bind);
    exec({QStringLiteral("DELETE FROM NewBpraz n USING ctBpraz WHERE ") + same}, bind);
    // The staged Kam goes to the chosen quantity column alone; the other quantity column is not
    // set for a new line.
    exec({QStringLiteral("INSERT INTO ctBpraz (Pr,Tpr,Sa,Mash,Prc,") + c + QStringLiteral(") SELECT Pr,Tpr,Sa,Mash,Prc,Kam FROM NewBpraz")},
         bind);
    t.commit();
}

void TInContractTools::CopyAnalysisToContractor(const QString &toPr, const QString &toTpr, const QString &mash,
                                                const TItemChoice &items, std::optional<bool> updated, bool multiply,
                                                const QString &factorText, const QString &roundingText, bool copyItems,
                                                bool setResource)
{
    // Adds the cost of one resource in the current contract's analysis to the item prices of
    // another contract. The amount is added to the price already there, so a second run adds it
    // again: a price of 30 with a line of quantity 2 at 15 becomes 60, and 90 after another run.
    StatementCount = 0;
    TDM &dm = m_dm;
    requireItems(items);
    if (!updated)
        refuse(dm, QStringLiteral("Please select basic or updated estimation."),
               QStringLiteral("חובה לבחור עידכון תחשיב בסיס או מעודכן"));
    if (mash.isEmpty())
        refuse(dm, QStringLiteral("Please choose the resource."), QStringLiteral("נא לבחור משאב."));
    const TFactorRounding f = multiply ? TFactorRounding::Parse(dm, factorText, roundingText, QStringLiteral("Multiply Price"),
                                                                QStringLiteral("הכפל מחיר"))
                                       : TFactorRounding();
    // The target is the contract being changed, so it is the one whose state is checked, before
    // the transaction opens.
    dm.Contracts->CheckContractEditableOf(toPr, toTpr);
    // The choice selects the price column; the quantity is Kam in both cases. The factor and
    // rounding work on the unit price, before it is multiplied by the quantity. The plain column
    // name is also kept for the test that skips lines without this price.
    const QString price = *updated ? QStringLiteral("z.UpdatedPrc") : QStringLiteral("z.Prc");
    const QString e = f.applies ? f.Expression(price, QStringLiteral("Q")) : price;
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("ToPr")).SetAsString(toPr);
        p.ParamByName(QStringLiteral("ToTpr")).SetAsString(toTpr);
        p.ParamByName(QStringLiteral("Mash")).SetAsString(mash);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(items.items));
        f.Bind(p, QStringLiteral("Q"));
    };
    DbTransaction t(RequireConnection(dm.DB));
    // Creates the items the target lacks before the prices are added, since the update below
    // reaches existing items alone.
    if (copyItems) {
        // The temporary table has the columns of ctKK, which lets whole rows pass through it with
        // SELECT * in both directions.
        CreateTempTableLike(dm.DB, QStringLiteral("Tmp_ctKK"), QStringLiteral("ctKK"), QString());
        // The outer join finds the target's item of the same code, and x.Pr IS NULL keeps the
        // items for which there is none. Requiring a line of the chosen resource prevents
        // unrelated items from being created.
        exec({QStringLiteral("INSERT INTO Tmp_ctKK SELECT a.* FROM ctKK a INNER JOIN ctBpraz b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)"),
              QStringLiteral("LEFT OUTER JOIN ctKK x ON (x.Pr=:ToPr AND x.Tpr=:ToTpr AND x.Num=0 AND x.Sa=b.Sa)"),
              QStringLiteral("WHERE a.Num=0 AND a.Pr=:Pr AND a.Tpr=:Tpr AND x.Pr IS NULL") + itemsOf(items, QStringLiteral("a.Sa"))
                  + QStringLiteral(" AND b.Mash=:Mash")},
             bind);
        // The keys are changed before the rows go back into ctKK, as they would otherwise repeat
        // the source contract's own items. The price starts at 0 so that the update below arrives
        // at the resource's cost alone and not at the source's item price plus that cost.
        exec({QStringLiteral("UPDATE Tmp_ctKK SET Pr=:ToPr,Tpr=:ToTpr,Prc=0") + (setResource ? QStringLiteral(",Mash=:Mash") : QString())},
             bind);
        exec({QStringLiteral("INSERT INTO ctKK SELECT * FROM Tmp_ctKK")}, bind);
    }
    // A line with no quantity or no chosen price adds nothing: the item's
    // price stays as it was.
    exec({QStringLiteral("UPDATE ctKK SET Prc=COALESCE(ctKK.Prc,0)+z.Kam*") + e
              + (setResource ? QStringLiteral(",Mash=:Mash") : QString()) + QStringLiteral(" FROM ctBpraz z"),
          QStringLiteral("WHERE ctKK.Num=0 AND ctKK.Pr=:ToPr AND ctKK.Tpr=:ToTpr") + currentItemsOf(items, QStringLiteral("ctKK.Sa")),
          QStringLiteral("AND z.Pr=:Pr AND z.Tpr=:Tpr AND z.Mash=:Mash AND ctKK.Sa=z.Sa AND z.Kam IS NOT NULL AND ") + price
              + QStringLiteral(" IS NOT NULL")},
         bind);
    t.commit();
}

// -------------------------------------------------------------- bid prices

void TInContractTools::CopyBidPrices(std::optional<int> fromKbl, std::optional<int> toKbl, const TItemChoice &items,
                                     bool multiply, const QString &factorText, const QString &roundingText)
{
    // An empty fromKbl or toKbl stands for the contract's own item prices in ctKK; a number stands
    // for that bidder's prices in ctHashvaaPrc. The same staging table serves all the
    // combinations.
    StatementCount = 0;
    TDM &dm = m_dm;
    requireItems(items);
    TFactorRounding f;
    if (multiply) {
        // Digits may stay empty: the factor alone.
        bool ok = false;
        // The factor must be a finite number in C notation with a decimal point. Rounding digits,
        // when given, must be a whole number from -10 to 10; blank text leaves them unset, which
        // is different from 0 digits.
        f.factor = QLocale::c().toDouble(factorText.trimmed(), &ok);
        bool digitsOk = true;
        if (!roundingText.trimmed().isEmpty())
            f.digits = QLocale::c().toInt(roundingText.trimmed(), &digitsOk);
        if (!ok || !std::isfinite(f.factor) || !digitsOk || (f.digits && (*f.digits < -10 || *f.digits > 10)))
            refuse(dm, QStringLiteral("Factor Params Are Wrong."), QStringLiteral("נתוני הכפלה במקדם שגויים."));
        f.applies = true;
    }
    // The 0 bound for a missing bidder never selects prices: without fromKbl the statement has no
    // :FromKbl, and without toKbl the staged Kbl is not read by the update of ctKK.
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromKbl")).SetAsInteger(fromKbl.value_or(0));
        p.ParamByName(QStringLiteral("ToKbl")).SetAsInteger(toKbl.value_or(0));
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(items.items));
        f.Bind(p, QStringLiteral("Q"));
    };
    DbTransaction t(RequireConnection(dm.DB));
    recreate(*this, dm, QStringLiteral("TmpHashvaaPrc"),
             QStringLiteral("Pr varchar(10),Tpr varchar(10),Kbl int,Sa varchar(15),PrcKbl float"));
    // Bidder prices are copied net of his discount: 80 with a discount of 10 gives 80*(100-10)/100
    // = 72. The inner join requires the bidder to be in the comparison list. Both variants of the
    // SELECT end in a WHERE, which is why the shared continuation can begin with AND.
    exec({QStringLiteral("INSERT INTO TmpHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) SELECT Pr,Tpr,:ToKbl,Sa,")
              + (fromKbl ? QStringLiteral("PrcKbl FROM (SELECT a.Pr,a.Tpr,a.Kbl,a.Sa,a.PrcKbl*(100-COALESCE(b.HanKbl,0))/100 as "
                                          "PrcKbl FROM ctHashvaaPrc a INNER JOIN ctHashvaaKblList b ON (a.Pr=b.Pr AND "
                                          "a.Tpr=b.Tpr AND a.Kbl=b.Kbl)) p WHERE Kbl=:FromKbl")
                         : QStringLiteral("Prc FROM ctKK WHERE Num=0")),
          QStringLiteral("AND Pr=:Pr AND Tpr=:Tpr") + itemsOf(items, QStringLiteral("Sa"))},
         bind);
    // Applied after the discount, so rounding works on the net price that will be stored.
    if (f.applies)
        exec({QStringLiteral("UPDATE TmpHashvaaPrc SET PrcKbl=") + f.Expression(QStringLiteral("PrcKbl"), QStringLiteral("Q"))},
             bind);
    // The contract's items exist already, since the staged codes have to match them, so an update
    // is enough. An item without a staged price keeps its own.
    if (!toKbl) {
        exec({QStringLiteral("UPDATE ctKK SET Prc=x.PrcKbl FROM TmpHashvaaPrc x WHERE ctKK.Num=0 AND ctKK.Pr=x.Pr AND "
                             "ctKK.Tpr=x.Tpr AND ctKK.Sa=x.Sa")},
             bind);
    } else {
        // A bidder may have no row yet for an item, so his prices are deleted and inserted instead
        // of updated. His prices for items that were not copied stay.
        exec({QStringLiteral("DELETE FROM ctHashvaaPrc USING TmpHashvaaPrc x WHERE ctHashvaaPrc.Kbl=x.Kbl AND "
                             "ctHashvaaPrc.Pr=x.Pr AND ctHashvaaPrc.Tpr=x.Tpr AND ctHashvaaPrc.Sa=x.Sa")},
             bind);
        exec({QStringLiteral("INSERT INTO ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) SELECT Pr,Tpr,Kbl,Sa,PrcKbl FROM TmpHashvaaPrc")},
             bind);
    }
    t.commit();
}

// --------------------------------------------------------- analysis upkeep

void TInContractTools::ChangeResource(const QString &fromMash, const QString &toMash, const TItemChoice &items)
{
    // Works in three steps whose order matters: the old resource's amounts are merged into lines
    // of the new one in the same item, the merged old lines are deleted, and the old lines left
    // over are renamed. Renaming first would give an item two lines of the new resource.
    StatementCount = 0;
    TDM &dm = m_dm;
    requireItems(items);
    if (fromMash.isEmpty() || toMash.isEmpty())
        refuse(dm, QStringLiteral("Please choose both resources."), QStringLiteral("נא לבחור את שני המשאבים."));
    // The merge would double every line of that resource and the next
    // statement would then delete them.
    if (fromMash == toMash)
        refuse(dm, QStringLiteral("The resource to replace and its replacement are the same resource."),
               QStringLiteral("המשאב המוחלף והמשאב המחליף הם אותו משאב."));
    // The refusal query in the catch block uses the same parameters, so the lambda is declared
    // outside the try.
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromMash")).SetAsString(fromMash);
        p.ParamByName(QStringLiteral("ToMash")).SetAsString(toMash);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(items.items));
    };
    // The cost of the replaced line becomes quantity at the replacing
    // line's price: a price of 0 or none stops the merge (a division by
    // zero), the copy is rolled back, and the first such item is named.
    const QString price = QStringLiteral("(CASE WHEN COALESCE(ctBpraz.%1,0)=0 THEN 0 ELSE ctBpraz.%1 END)");
    try {
        DbTransaction t(RequireConnection(dm.DB));
        // An old line of 10 at 6 costs 60; added to a new line of 5 at 20 it gives 5 + 60/20 = 8.
        // Basic and updated figures are converted separately, each with its own prices. When both
        // quantities are empty the CASE gives NULL before it reaches the division, so such a line
        // needs no price.
        exec({QStringLiteral("UPDATE ctBpraz SET"),
              QStringLiteral("Kam=CASE WHEN ctBpraz.Kam IS NULL AND x.Kam IS NULL THEN NULL ELSE "
                             "COALESCE(ctBpraz.Kam,0)+(COALESCE(x.Kam,0)*COALESCE(x.Prc,0)/")
                  + price.arg(QStringLiteral("Prc")) + QStringLiteral(") END,"),
              QStringLiteral("UpdatedKam=CASE WHEN ctBpraz.UpdatedKam IS NULL AND x.UpdatedKam IS NULL THEN NULL ELSE "
                             "COALESCE(ctBpraz.UpdatedKam,0)+(COALESCE(x.UpdatedKam,0)*COALESCE(x.UpdatedPrc,0)/")
                  + price.arg(QStringLiteral("UpdatedPrc")) + QStringLiteral(") END"),
              QStringLiteral("FROM (SELECT * FROM ctBpraz WHERE Pr=:Pr AND Tpr=:Tpr AND Mash=:FromMash) x"),
              QStringLiteral("WHERE ctBpraz.Mash=:ToMash AND ctBpraz.Pr=x.Pr AND ctBpraz.Tpr=x.Tpr AND ctBpraz.Sa=x.Sa")
                  + itemsOf(items, QStringLiteral("ctBpraz.Sa"))},
             bind);
        // Deletes an old line only where its item has a line of the new resource, which is the
        // same match as in the merge. An old line without a partner is kept for the renaming.
        exec({QStringLiteral("DELETE FROM ctBpraz USING (SELECT * FROM ctBpraz WHERE Pr=:Pr AND Tpr=:Tpr AND Mash=:ToMash) x"),
              QStringLiteral("WHERE ctBpraz.Mash=:FromMash AND ctBpraz.Pr=x.Pr AND ctBpraz.Tpr=x.Tpr AND ctBpraz.Sa=x.Sa")
                  + itemsOf(items, QStringLiteral("ctBpraz.Sa"))},
             bind);
        // What still carries the old resource had no line to merge into, so it changes its code
        // and keeps its quantities and prices.
        exec({QStringLiteral("UPDATE ctBpraz SET Mash=:ToMash WHERE Mash=:FromMash AND Pr=:Pr AND Tpr=:Tpr")
              + itemsOf(items, QStringLiteral("Sa"))},
             bind);
        t.commit();
        return;
    } catch (const NukAbort &) {
        // Listed before the general handler so that an abort already explained to the user is
        // passed on unchanged.
        throw;
    } catch (const std::exception &) {
        // Rolled back: name the item when a missing price was the cause.
        auto q = NewSpeedQuery(dm.DB);
        // The transaction object was destroyed on the way out of the try block, so this query runs
        // after the rollback and sees the original lines; PostgreSQL would reject it inside the
        // failed transaction. The condition repeats the cases in which the merge divides: a zero
        // or empty price on the new line with a quantity on either side, tested for basic and
        // updated figures.
        q->SQL << QStringLiteral("SELECT t.Sa FROM ctBpraz t INNER JOIN ctBpraz x ON (x.Pr=t.Pr AND x.Tpr=t.Tpr AND x.Sa=t.Sa "
                                 "AND x.Mash=:FromMash)")
               << QStringLiteral("WHERE t.Pr=:Pr AND t.Tpr=:Tpr AND t.Mash=:ToMash") + itemsOf(items, QStringLiteral("t.Sa"))
               << QStringLiteral("AND ((COALESCE(t.Prc,0)=0 AND (t.Kam IS NOT NULL OR x.Kam IS NOT NULL)) OR "
                                 "(COALESCE(t.UpdatedPrc,0)=0 AND (t.UpdatedKam IS NOT NULL OR x.UpdatedKam IS NOT NULL)))")
               << QStringLiteral("ORDER BY t.Sa LIMIT 1");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
        bind(q->Parameters);
        q->Open();
        // No such line means that the failure had another cause, so the original exception goes on
        // with its own message.
        if (q->Eof())
            throw;
        const QString sa = shownItem(dm, q->FieldByName(QStringLiteral("Sa")).AsString());
        refuse(dm,
               QStringLiteral("Item ") + sa + QStringLiteral(": the line of resource ") + toMash
                   + QStringLiteral(" has no price; the replaced cost cannot be turned into its quantity."),
               QStringLiteral("סעיף ") + sa + QStringLiteral(": לשורת המשאב ") + toMash
                   + QStringLiteral(" אין מחיר, ולא ניתן להמיר את עלות המשאב המוחלף לכמות."));
    }
}

void TInContractTools::CopyAnalysisPricesToItems(std::optional<int> kind, const TItemChoice &items, bool multiply,
                                                 const QString &factorText, const QString &roundingText)
{
    // Sets item prices from the sum of their analysis lines. Kind 0 takes the bare sum, 1 adds the
    // item's loading percentage, and 2 prefers a forced price and falls back to the loaded sum.
    StatementCount = 0;
    TDM &dm = m_dm;
    // The status is tested first, before the items or the kind are looked at; a value above 1 is
    // refused.
    if (dm.GetContractStatus(0) > 1)
        refuse(dm, QStringLiteral("Price Copy Can Be Done Only In Contracts With Draft Status."),
               QStringLiteral("ניתן להעתיק מחירים רק בחוזה בסטטוס - הכנה."));
    requireItems(items);
    if (!kind || *kind < 0 || *kind > 2)
        refuse(dm, QStringLiteral("Please choose the price to copy."), QStringLiteral("נא לבחור מחיר להעתקה."));
    // Without multiplying, digits still round.
    const TFactorRounding f = TFactorRounding::Parse(dm, multiply ? factorText : QStringLiteral("1"), roundingText,
                                                     QStringLiteral("Multiply Price"), QStringLiteral("הכפל מחיר"));
    // The loading is a percentage on top: a sum of 200 with BprazFac 15 gives 200*(100+15)/100 =
    // 230. An empty loading counts as 0, because otherwise the product would be NULL and would
    // wipe the price.
    const QString loaded = QStringLiteral("z.PrcBp*(100+COALESCE(ctKK.BprazFac,0))/100");
    QString e = *kind == 0 ? QStringLiteral("z.PrcBp")
                : *kind == 1 ? loaded
                             : QStringLiteral("COALESCE(ctKK.BprazForcedPrc,") + loaded + QLatin1Char(')');
    // The brackets keep the chosen formula one operand inside the factor expression, so the factor
    // and rounding apply to the finished price, forced or computed.
    if (f.applies)
        e = f.Expression(QLatin1Char('(') + e + QLatin1Char(')'), QStringLiteral("Q"));
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(items.items));
        f.Bind(p, QStringLiteral("Q"));
    };
    DbTransaction t(RequireConnection(dm.DB));
    // Basic quantities and prices are summed per item. A line with an empty quantity or price is
    // skipped by SUM. An item without analysis lines has no row in z and keeps its price.
    exec({QStringLiteral("UPDATE ctKK SET Prc=") + e,
          QStringLiteral("FROM (SELECT Pr,Tpr,Sa,SUM(Kam*Prc) as PrcBp FROM ctBpraz WHERE Pr=:Pr AND Tpr=:Tpr GROUP BY Pr,Tpr,Sa) z"),
          QStringLiteral("WHERE ctKK.Num=0 AND ctKK.Pr=z.Pr AND ctKK.Tpr=z.Tpr AND ctKK.Sa=z.Sa")
              + itemsOf(items, QStringLiteral("ctKK.Sa"))},
         bind);
    t.commit();
}

void TInContractTools::CopyResourceRemark(const QString &mash, const QString &rem, const TItemChoice &items)
{
    // Gives all lines of one resource in the chosen items the same remark, overwriting what they
    // had.
    StatementCount = 0;
    requireItems(items);
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("Mash")).SetAsString(mash);
        p.ParamByName(QStringLiteral("Rem")).SetAsString(rem);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(items.items));
    };
    DbTransaction t(RequireConnection(m_dm.DB));
    exec({QStringLiteral("UPDATE ctBpraz SET Rem=:Rem WHERE Pr=:Pr AND Tpr=:Tpr AND Mash=:Mash") + itemsOf(items, QStringLiteral("Sa"))},
         bind);
    t.commit();
}

void TInContractTools::UpdateLoadings(const QString &loadingText, const TItemChoice &items)
{
    // Stores the loading percentage that CopyAnalysisPricesToItems uses for kinds 1 and 2. The
    // item prices do not change here; that copy has to be run for the new loading to reach them.
    StatementCount = 0;
    TDM &dm = m_dm;
    requireItems(items);
    double fac = 0;
    // Blank text means a loading of 0 and is no error. Other text must be a finite number with a
    // point as decimal mark, and the message shows it as it was typed.
    if (!loadingText.trimmed().isEmpty()) {
        bool ok = false;
        fac = QLocale::c().toDouble(loadingText.trimmed(), &ok);
        if (!ok || !std::isfinite(fac))
            refuse(dm, QStringLiteral("Loading percentage: \"") + loadingText + QStringLiteral("\" is not a number."),
                   QStringLiteral("אחוז העמסה: \"") + loadingText + QStringLiteral("\" אינו מספר."));
    }
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("Fac")).SetAsFloat(fac);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(items.items));
    };
    DbTransaction t(RequireConnection(dm.DB));
    exec({QStringLiteral("UPDATE ctKK SET BprazFac=:Fac WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0") + itemsOf(items, QStringLiteral("Sa"))},
         bind);
    t.commit();
}

void TInContractTools::UpdateAnalysisLines(const QString &sa, bool fromUpdated, bool toUpdated, bool quantities,
                                           const QString &qtyFactorText, const QString &qtyRoundingText, bool prices,
                                           const QString &prcFactorText, const QString &prcRoundingText)
{
    // Fills the basic or updated figures of an item's analysis lines from either side, with
    // separate factors for quantities and prices. It covers all the lines of one item, whatever
    // their resource.
    StatementCount = 0;
    TDM &dm = m_dm;
    if (sa.isEmpty())
        refuse(dm, QStringLiteral("Please choose an item."), QStringLiteral("נא לבחור סעיף."));
    if (!quantities && !prices)
        refuse(dm, QStringLiteral("Please choose quantities or prices to update."),
               QStringLiteral("נא לבחור כמויות או מחירים לעדכון."));
    // With the same source and destination the copy would change nothing, so a factor is required
    // for at least one of the chosen parts. Rounding digits alone do not count as a factor.
    if (fromUpdated == toUpdated && !(quantities && !qtyFactorText.trimmed().isEmpty()) && !(prices && !prcFactorText.trimmed().isEmpty()))
        refuse(dm, QStringLiteral("Please choose different source and destination, or a factor."),
               QStringLiteral("נא לבחור מקור ויעד שונים, או מקדם."));
    // A blank factor is read as 1, so rounding digits given alone still take effect when the two
    // sides differ.
    const TFactorRounding q = quantities ? TFactorRounding::Parse(dm, qtyFactorText.trimmed().isEmpty() ? QStringLiteral("1") : qtyFactorText,
                                                                 qtyRoundingText, QStringLiteral("Multiply Qty"), QStringLiteral("הכפל כמות"))
                                         : TFactorRounding();
    const TFactorRounding p = prices ? TFactorRounding::Parse(dm, prcFactorText.trimmed().isEmpty() ? QStringLiteral("1") : prcFactorText,
                                                             prcRoundingText, QStringLiteral("Multiply Price"), QStringLiteral("הכפל מחיר"))
                                     : TFactorRounding();
    // An empty updated figure falls back to the basic one: with UpdatedKam empty and Kam 12 the
    // source is 12, while an UpdatedKam of 0 stays 0. A basic source has no fallback.
    const auto source = [&](const char *basic, const char *updated) {
        return fromUpdated ? QStringLiteral("COALESCE(%1,%2)").arg(QLatin1String(updated), QLatin1String(basic))
                           : QString::fromLatin1(basic);
    };
    // Quantities and prices go into one UPDATE. The list cannot be empty, because at least one of
    // the two was required above.
    QStringList set;
    if (quantities)
        set << (toUpdated ? QStringLiteral("UpdatedKam=") : QStringLiteral("Kam="))
                   + q.Expression(source("Kam", "UpdatedKam"), QStringLiteral("Q"));
    if (prices)
        set << (toUpdated ? QStringLiteral("UpdatedPrc=") : QStringLiteral("Prc="))
                   + p.Expression(source("Prc", "UpdatedPrc"), QStringLiteral("P"));
    // The prefixes Q and P keep the two sets of factor parameters apart within the one statement.
    const auto bind = [&](TNukParams &params) {
        params.ParamByName(QStringLiteral("Sa")).SetAsString(sa);
        q.Bind(params, QStringLiteral("Q"));
        p.Bind(params, QStringLiteral("P"));
    };
    DbTransaction t(RequireConnection(dm.DB));
    exec({QStringLiteral("UPDATE ctBpraz SET ") + set.join(QLatin1Char(',')),
          QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa")},
         bind);
    t.commit();
}

// ------------------------------------------- subcontractor prices into a line

void TInContractTools::PullSubcontractorPrices(const QString &sa, const QString &mash,
                                               const QList<std::pair<QString, QString>> &kblItems, bool average)
{
    // Puts the sum or average of subcontractor item prices into one analysis line of the current
    // contract. All the source items lie in the same Pr and differ in their Tpr.
    StatementCount = 0;
    TDM &dm = m_dm;
    if (sa.isEmpty() || mash.isEmpty())
        refuse(dm, QStringLiteral("Please choose an analysis line."), QStringLiteral("נא לבחור שורת תחשיב."));
    if (kblItems.isEmpty())
        refuse(dm, QStringLiteral("Please select subcontractor items."), QStringLiteral("נא לסמן סעיפי קבלן משנה."));
    // Opened before the reading, so the prices and the update belong to one transaction. A refusal
    // inside the loop leaves it uncommitted, with nothing written.
    DbTransaction t(RequireConnection(dm.DB));
    // The prices as they stand now, not as the dialog showed them; an item
    // without a price adds nothing but counts in the average.
    double sum = 0;
    for (const auto &[kblTpr, kblSa] : kblItems) {
        auto q = NewSpeedQuery(dm.DB);
        q->SQL << QStringLiteral("SELECT COALESCE(Prc,0) AS Prc FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Sa=:Sa");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(kblTpr);
        q->ParamByName(QStringLiteral("Sa")).SetAsString(kblSa);
        q->Open();
        // An item that is gone is refused, unlike one with an empty price, which COALESCE reads as
        // 0. The code in the message is formatted by the subcontractor's own layout.
        if (q->Eof())
        {
            const QString shown = dm.FormatItemCodeOf(pr(), kblTpr, kblSa);
            refuse(dm, QStringLiteral("Subcontractor item %1 of %2 no longer exists.").arg(shown, kblTpr),
                   QStringLiteral("סעיף קבלן משנה %1 בתת פרויקט %2 אינו קיים עוד.").arg(shown, kblTpr));
        }
        sum += q->FieldByName(QStringLiteral("Prc")).AsFloat();
    }
    // Prices of 100, 50 and an empty one give a sum of 150 and an average of 150/3 = 50. The check
    // for an empty list above rules out a division by zero.
    const double value = average ? sum / kblItems.size() : sum;
    // The result goes to the updated quantity; the line's prices and its basic quantity stay as
    // they are. If the line does not exist, no row is changed and none is created.
    exec({QStringLiteral("UPDATE ctBpraz SET UpdatedKam=:V WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Mash=:Mash")},
         [&](TNukParams &p) {
             p.ParamByName(QStringLiteral("V")).SetAsFloat(value);
             p.ParamByName(QStringLiteral("Sa")).SetAsString(sa);
             p.ParamByName(QStringLiteral("Mash")).SetAsString(mash);
         });
    t.commit();
}
