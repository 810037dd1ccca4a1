/*
 * Builds the filter and line queries of a supplier-orders list and carries out the changes to an
 * order. Condition and Bind form a pair that must get the same TFilter, since the first names the
 * parameters and the second gives them values. Cancel, restore and copy share one path: orderRow
 * locks the SpkZudevu row, its Mevutal tells which table holds the lines, ReserveNumberRange
 * yields fresh numbers, and INSERT with SELECT carries the rows before the commit. Delete and line
 * removal leave the work on the lines to CancelSpkOrderLines of the data module.
 */
#include "SpkZudevuOrders.h"

#include "DM.h"
#include "ZudevuQuery.h"
#include "ZudevuUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukParam.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/NumberRange.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QDateTime>
#include <algorithm>

namespace Zudevu {

namespace {

QStringList columnsOf(TDatabase *db, const QString &table)
{
    QStringList out;
    for (const QString &c : TableColumnList(db, table).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << c.trimmed();
    return out;
}

// The column list with Ord replaced by an expression.
QString selectList(const QStringList &columns, const QString &ordExpression)
{
    // The order of the names is kept, so the result lines up with the INSERT list made from the
    // same columns: with the expression x.IDN, Pr,Ord,Kam becomes Pr,x.IDN AS Ord,Kam.
    QStringList out;
    for (const QString &c : columns)
        out << (c.compare(QLatin1String("Ord"), Qt::CaseInsensitive) == 0 ? ordExpression + QStringLiteral(" AS Ord") : c);
    return out.join(QLatin1Char(','));
}

void bindKey(TSpeedQuery &q, const TSpkOrderKey &key)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(key.Pr);
    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(key.Spk);
    q.ParamByName(QStringLiteral("Num")).SetAsInteger(key.Num);
}

// Turns 12 and 15 into (12,15) for use after IN. An empty list would give (), which is not valid
// there; CopyLines returns before that can happen.
QString ordList(const QList<int> &ords)
{
    QStringList parts;
    for (int o : ords)
        parts << QString::number(o);
    return QStringLiteral("(") + parts.join(QLatin1Char(',')) + QStringLiteral(")");
}

// A query on the module's connection whose current row carries the order's
// Pr and Spk (the keys of its number range).
std::unique_ptr<TGetQuery> orderRow(TDatabase *db, const TSpkOrderKey &key)
{
    auto q = NewDbQuery(db);
    // FOR UPDATE holds the order row until the surrounding transaction ends, so callers open their
    // DbTransaction first. Mevutal is read under that lock and stays true for the rest of the
    // operation.
    q->SetSQL({QStringLiteral("SELECT Pr,Spk,Num,Mevutal FROM SpkZudevu WHERE Pr=:Pr AND Spk=:Spk AND Num=:Num FOR UPDATE")});
    q->ParamByName(QStringLiteral("Pr")).SetAsString(key.Pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(key.Spk);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(key.Num);
    q->Open();
    return q;
}

} // namespace

TSpkZudevuOrders::TSpkZudevuOrders(TDM &dm) : m_dm(dm) {}

// HufakBy is not looked at, so a filter on HufakBy alone still counts as unbounded.
bool TSpkZudevuOrders::IsUnboundedChoice(const TFilter &f)
{
    return f.SlowNet && f.Date == AllDates && f.Pr.isEmpty() && f.Spk.isNull();
}

// All dates with neither project nor supplier still gets a lower bound, FTarYears; with either of
// them the result is empty. The branches must match those of Bind, or a parameter in the statement
// would be left without its value.
QString TSpkZudevuOrders::DateCondition(const TFilter &f, const QString &alias)
{
    if (f.Date == AllDates)
        return f.Pr.isEmpty() && f.Spk.isNull() ? QStringLiteral("%1Tar>=:FTarYears").arg(alias) : QString();
    // The whole day: from its midnight up to, not including, the next one.
    return QStringLiteral("(%1Tar>=:FTar1 AND %1Tar<:FTar2)").arg(alias);
}

QString TSpkZudevuOrders::Condition(const TFilter &f) const
{
    QStringList parts{QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE ") + m_dm.ProjectCondition() + QLatin1Char(')')};
    if (!f.Spk.isNull())
        parts << QStringLiteral("a.Spk=:Spk");
    if (!f.Pr.isEmpty())
        parts << QStringLiteral("a.Pr=:Pr");
    if (!f.HufakBy.isEmpty())
        parts << QStringLiteral("a.HufakBy=:HufakBy");
    const QString date = DateCondition(f, QStringLiteral("a."));
    if (!date.isEmpty())
        parts << date;
    return parts.join(QStringLiteral(" AND "));
}

// Sets just the parameters that Condition wrote for the same filter, by testing the same fields. A
// new filter field needs its part in both methods.
void TSpkZudevuOrders::Bind(TQuery &q, const TFilter &f)
{
    if (!f.Spk.isNull())
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(f.Spk.toInt());
    if (!f.Pr.isEmpty())
        q.ParamByName(QStringLiteral("Pr")).SetAsString(f.Pr);
    if (!f.HufakBy.isEmpty())
        q.ParamByName(QStringLiteral("HufakBy")).SetAsString(f.HufakBy);
    // For a TodayDate in 2024 the bound is midnight of 1 January 2022. With a project or supplier
    // set there is no date parameter, so none is bound before the return.
    if (f.Date == AllDates) {
        // This calendar year and the two before.
        if (f.Pr.isEmpty() && f.Spk.isNull())
            q.ParamByName(QStringLiteral("FTarYears"))
                .SetAsDateTime(QDateTime(QDate(f.TodayDate.year() - 2, 1, 1), QTime(0, 0)));
        return;
    }
    QDate day = f.TodayDate;
    if (f.Date == Yesterday)
        day = day.addDays(-1);
    else if (f.Date == ChosenDate)
        day = f.Chosen;
    // Yesterday on 1 March 2024 makes day 29 February: FTar1 is its midnight and FTar2 that of 1
    // March, so an order stamped in the last second of the day is still found.
    q.ParamByName(QStringLiteral("FTar1")).SetAsDateTime(QDateTime(day, QTime(0, 0)));
    q.ParamByName(QStringLiteral("FTar2")).SetAsDateTime(QDateTime(day.addDays(1), QTime(0, 0)));
}

// Mevutal in the join conditions lets only one of the two joins find rows, so each COALESCE takes
// its value from the table that holds the lines. An order without lines still gives one row from
// the outer joins, with Ord null on both sides; the IS NOT NULL test drops it.
QString TSpkZudevuOrders::LinesSql()
{
    return QStringLiteral(
        "SELECT COALESCE(b.SpkOrder,c.SpkOrder) as SpkOrder,COALESCE(b.Spk,c.Spk) as Spk,COALESCE(b.Pr,c.Pr) as Pr,"
        "COALESCE(b.Ord,c.Ord) as Ord,COALESCE(b.ItemSpk,c.ItemSpk) as ItemSpk,"
        "COALESCE(b.ItemSpkTeur,c.ItemSpkTeur) as ItemSpkTeur,COALESCE(b.ItemSpkYm,c.ItemSpkYm) as ItemSpkYm,"
        "COALESCE(b.Kam,c.Kam) as Kam,COALESCE(b.Prc,c.Prc) as Prc,COALESCE(b.Rem,c.Rem) as Rem "
        "FROM SpkZudevu a "
        "LEFT OUTER JOIN Zudevu b ON (a.Mevutal=0 AND b.SpkOrder=a.Num AND b.Spk=a.Spk AND b.Pr=a.Pr) "
        "LEFT OUTER JOIN ZudevuDeleted c ON (a.Mevutal=1 AND c.SpkOrder=a.Num AND c.Spk=a.Spk AND c.Pr=a.Pr) "
        "WHERE a.Num=:Num AND a.Spk=:Spk AND a.Pr=:Pr AND COALESCE(b.Ord,c.Ord) IS NOT NULL "
        "ORDER BY COALESCE(b.Ord,c.Ord)");
}

bool TSpkZudevuOrders::MayManage(int role, const QString &hufakBy, const QString &userName)
{
    return role == 3 || hufakBy.compare(userName, Qt::CaseInsensitive) == 0;
}

// Gives the columns of Zudevu that ZudevuDeleted also has, in the order and spelling of Zudevu. A
// column found in just one of the tables is left out, so cancel and restore do not carry its
// value.
QString TSpkZudevuOrders::sharedColumns() const
{
    const QStringList saved = columnsOf(m_dm.DB, QStringLiteral("ZudevuDeleted"));
    QStringList out;
    for (const QString &c : columnsOf(m_dm.DB, QStringLiteral("Zudevu")))
        if (saved.contains(c, Qt::CaseInsensitive))
            out << c;
    return out.join(QLatin1Char(','));
}

// The lines are dealt with before the order row, with 0 in place of a line number to mean the
// whole order. A NukAbort from that step returns false with the order row still there; other
// exceptions pass to the caller.
bool TSpkZudevuOrders::DeleteOrder(const TSpkOrderKey &key)
{
    if (!m_dm.Ui().AskOkCancel(QStringLiteral("האם למחוק הזמנה ?"), false))
        return false;
    try {
        m_dm.CancelSpkOrderLines(key.Pr, key.Spk, 0, key.Num);
    } catch (const NukAbort &) {
        return false;
    }
    auto q = CreateSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM SpkZudevu WHERE Pr=:Pr AND Spk=:Spk AND Num=:Num");
    bindKey(*q, key);
    q->ExecSQL();
    return true;
}

// An empty list returns before the question is asked. Each line has its own CancelSpkOrderLines
// call, and a NukAbort ends the loop without touching the lines after it.
bool TSpkZudevuOrders::RemoveLines(const TSpkOrderKey &key, const QList<int> &ords)
{
    if (ords.isEmpty() || !m_dm.Ui().AskOkCancel(QStringLiteral("האם למחוק את הפריט מהזמנת הספק ?"), false))
        return false;
    try {
        for (int ord : ords)
            m_dm.CancelSpkOrderLines(key.Pr, key.Spk, ord, key.Num);
    } catch (const NukAbort &) {
        return false;
    }
    return true;
}

bool TSpkZudevuOrders::CancelOrder(const TSpkOrderKey &key)
{
    TZudevuUi &ui = m_dm.Ui();
    if (!ui.AskOkCancel(QStringLiteral("האם אתה בטוח שברצונך לבטל הזמנה זו?"), false))
        return false;
    TDatabase *db = m_dm.DB;
    auto q = CreateSpeedQuery(db);
    // Counts the order's lines whose KamIn in the receipts is not zero; one is enough to refuse. A
    // line without a match there has a null KamIn, which COALESCE turns into 0.
    q->SQL << QStringLiteral("SELECT Count(*) as Cnt FROM Zudevu a LEFT OUTER JOIN ")
                  + TZudevuQuery::ReceiptsSql(TZudevuQuery::TReceipts::Full)
           << QStringLiteral("ON (a.Pr=c.Pr AND a.Spk=c.Spk AND a.Ord=c.Ord)")
           << QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.SpkOrder=:Num AND COALESCE(c.KamIn,0)<>0");
    bindKey(*q, key);
    q->Open();
    if (q->FieldByName(QStringLiteral("Cnt")).AsInteger() > 0) {
        ui.ShowMessage(QStringLiteral("פרטי הזמנה התקבלו. לא ניתן לבטל את ההזמנה."));
        return false;
    }
    q->SQL.clear();
    q->SQL << QStringLiteral("SELECT Dira FROM SpkZudevu a WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Num=:Num");
    q->Open();
    if (!q->Eof() && !q->FieldByName(QStringLiteral("Dira")).IsNull()) {
        ui.ShowMessage(QStringLiteral("הזמנה לדירה. ניתן לבטל ממערכת פלנדור בלבד."));
        return false;
    }
    const QStringList columns = sharedColumns().split(QLatin1Char(','));
    DbTransaction transaction(RequireConnection(db));
    // The order row stays locked to the end: a second cancel or restore of
    // it waits, then finds it already moved.
    auto row = orderRow(db, key);
    if (row->Eof() || row->FieldByName(QStringLiteral("Mevutal")).AsInteger() != 0)
        return false;
    auto count = CreateSpeedQuery(db);
    count->SQL << QStringLiteral("SELECT Count(*) as Cnt FROM Zudevu WHERE Pr=:Pr AND Spk=:Spk AND SpkOrder=:Num");
    bindKey(*count, key);
    count->Open();
    const int n = int(count->FieldByName(QStringLiteral("Cnt")).AsInteger());
    // An order without lines reserves and copies nothing, but is still marked cancelled below.
    if (n > 0) {
        const qint64 first = ReserveNumberRange(*row, QStringLiteral("ZudevuDeleted"), QStringLiteral("Ord"), QString(), n);
        auto ins = CreateSpeedQuery(db);
        ins->SQL << QStringLiteral("INSERT INTO ZudevuDeleted (") + columns.join(QLatin1Char(',')) + QLatin1Char(')')
                 << QStringLiteral("SELECT ")
                        + selectList(columns, QStringLiteral("CAST(:First - 1 + x.IDN AS integer)"))
                        + QStringLiteral(" FROM (SELECT z.*,row_number() OVER (ORDER BY z.Ord) AS IDN FROM Zudevu z")
                 << QStringLiteral("WHERE z.Pr=:Pr AND z.Spk=:Spk AND z.SpkOrder=:Num) x");
        bindKey(*ins, key);
        ins->ParamByName(QStringLiteral("First")).SetAsInteger(first);
        ins->ExecSQL();
    }
    // This must follow the insert, which finds the lines by SpkOrder; once that is null they can
    // no longer be told from other free lines. The rows themselves stay in Zudevu.
    auto u = CreateSpeedQuery(db);
    u->SQL << QStringLiteral("UPDATE Zudevu SET SpkOrder=NULL,HufakBy=NULL,TarOrder=NULL "
                             "WHERE Pr=:Pr AND Spk=:Spk AND SpkOrder=:Num;")
           << QStringLiteral("UPDATE SpkZudevu SET Mevutal=1 WHERE Pr=:Pr AND Spk=:Spk AND Num=:Num");
    bindKey(*u, key);
    u->ExecSQL();
    transaction.commit();
    return true;
}

// Runs CancelOrder's steps the other way and accepts only an order whose Mevutal is 1. The lines
// get numbers from a new range of Zudevu, not the ones they had before the cancel, so an Ord
// remembered from then does not lead to the restored line.
bool TSpkZudevuOrders::RestoreOrder(const TSpkOrderKey &key)
{
    if (!m_dm.Ui().AskOkCancel(QStringLiteral("האם אתה בטוח שברצונך לשחזר הזמנה זו?"), false))
        return false;
    TDatabase *db = m_dm.DB;
    const QStringList columns = sharedColumns().split(QLatin1Char(','));
    DbTransaction transaction(RequireConnection(db));
    auto row = orderRow(db, key);
    if (row->Eof() || row->FieldByName(QStringLiteral("Mevutal")).AsInteger() != 1)
        return false;
    auto count = CreateSpeedQuery(db);
    count->SQL << QStringLiteral("SELECT Count(*) as Cnt FROM ZudevuDeleted WHERE Pr=:Pr AND Spk=:Spk AND SpkOrder=:Num");
    bindKey(*count, key);
    count->Open();
    const int n = int(count->FieldByName(QStringLiteral("Cnt")).AsInteger());
    if (n > 0) {
        const qint64 first = ReserveNumberRange(*row, QStringLiteral("Zudevu"), QStringLiteral("Ord"), QString(), n);
        auto ins = CreateSpeedQuery(db);
        ins->SQL << QStringLiteral("INSERT INTO Zudevu (") + columns.join(QLatin1Char(',')) + QLatin1Char(')')
                 << QStringLiteral("SELECT ")
                        + selectList(columns, QStringLiteral("CAST(:First - 1 + x.IDN AS integer)"))
                        + QStringLiteral(" FROM (SELECT z.*,row_number() OVER (ORDER BY z.Ord) AS IDN FROM ZudevuDeleted z")
                 << QStringLiteral("WHERE z.Pr=:Pr AND z.Spk=:Spk AND z.SpkOrder=:Num) x");
        bindKey(*ins, key);
        ins->ParamByName(QStringLiteral("First")).SetAsInteger(first);
        ins->ExecSQL();
    }
    auto u = CreateSpeedQuery(db);
    // The saved rows go only after they have been copied. If they stayed, a later cancel would add
    // its lines to them and the order would show both sets.
    u->SQL << QStringLiteral("DELETE FROM ZudevuDeleted WHERE Pr=:Pr AND Spk=:Spk AND SpkOrder=:Num;")
           << QStringLiteral("UPDATE SpkZudevu SET Mevutal=0 WHERE Pr=:Pr AND Spk=:Spk AND Num=:Num");
    bindKey(*u, key);
    u->ExecSQL();
    transaction.commit();
    return true;
}

// Asks no question. Returns 0 for an empty list or an order that does not exist, before any number
// is reserved.
int TSpkZudevuOrders::CopyLines(const TSpkOrderKey &key, const QList<int> &ordsIn)
{
    QList<int> ords = ordsIn;
    std::sort(ords.begin(), ords.end());
    ords.erase(std::unique(ords.begin(), ords.end()), ords.end());
    if (ords.isEmpty())
        return 0;
    TDatabase *db = m_dm.DB;
    auto setup = CreateSpeedQuery(db);
    setup->SQL << QStringLiteral("SELECT SpkOrderFormat as Result FROM Setup");
    setup->Open();
    // With SpkOrderFormat 1 the new order's number comes from one run over the whole table; with
    // another value, or no Setup row, it is counted within the order's Pr and Spk.
    const bool running = !setup->Eof() && setup->FieldByName(QStringLiteral("Result")).AsInteger() == 1;
    const QStringList orderColumns = columnsOf(db, QStringLiteral("SpkZudevu"));

    DbTransaction transaction(RequireConnection(db));
    auto row = orderRow(db, key);
    if (row->Eof())
        return 0;
    // A cancelled order's lines are its saved ones, numbered in
    // ZudevuDeleted; a live order's are its own rows in Zudevu. Either way
    // only rows of this order are read.
    const bool cancelled = row->FieldByName(QStringLiteral("Mevutal")).AsInteger() == 1;
    const QString source = cancelled ? QStringLiteral("ZudevuDeleted") : QStringLiteral("Zudevu");
    // For a cancelled order each column must exist both in ZudevuDeleted, where it is read, and in
    // Zudevu, where it is written, so only the shared ones are used.
    const QStringList lineColumns = cancelled ? sharedColumns().split(QLatin1Char(',')) : columnsOf(db, source);
    const int num = int(ReserveNumberRange(*row, QStringLiteral("SpkZudevu"), QStringLiteral("Num"),
                                           running ? QString() : QStringLiteral("Pr,Spk"), 1));
    const int lowest = ords.first(), highest = ords.last();
    const qint64 next = ReserveNumberRange(*row, QStringLiteral("Zudevu"), QStringLiteral("Ord"), QString(),
                                           highest - lowest + 6);
    // The select list follows orderColumns name by name, so a new column of SpkZudevu is copied as
    // it stands unless it is given a replacement here.
    QStringList orderSelect;
    for (const QString &c : orderColumns) {
        if (c.compare(QLatin1String("Num"), Qt::CaseInsensitive) == 0)
            orderSelect << QStringLiteral(":NewNum");
        else if (c.compare(QLatin1String("Tar"), Qt::CaseInsensitive) == 0)
            orderSelect << QStringLiteral("LOCALTIMESTAMP");
        else if (c.compare(QLatin1String("Mevutal"), Qt::CaseInsensitive) == 0)
            orderSelect << QStringLiteral("0"); // the copy is a live order
        else
            orderSelect << c;
    }
    QStringList lineSelect;
    for (const QString &c : lineColumns) {
        if (c.compare(QLatin1String("Ord"), Qt::CaseInsensitive) == 0)
            lineSelect << QStringLiteral("Ord+:Shift");
        else if (c.compare(QLatin1String("SpkOrder"), Qt::CaseInsensitive) == 0)
            lineSelect << QStringLiteral(":NewNum");
        else
            lineSelect << c;
    }
    auto ins = CreateSpeedQuery(db);
    // The order row is written before its lines. Num in the WHERE parts is the source order,
    // NewNum the copy in both tables.
    ins->SQL << QStringLiteral("INSERT INTO SpkZudevu (") + orderColumns.join(QLatin1Char(',')) + QLatin1Char(')')
             << QStringLiteral("SELECT ") + orderSelect.join(QLatin1Char(','))
                    + QStringLiteral(" FROM SpkZudevu WHERE Pr=:Pr AND Spk=:Spk AND Num=:Num;")
             << QStringLiteral("INSERT INTO Zudevu (") + lineColumns.join(QLatin1Char(',')) + QLatin1Char(')')
             << QStringLiteral("SELECT ") + lineSelect.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + source
                    + QStringLiteral(" WHERE Pr=:Pr AND Spk=:Spk AND SpkOrder=:Num AND Ord IN ") + ordList(ords);
    bindKey(*ins, key);
    ins->ParamByName(QStringLiteral("NewNum")).SetAsInteger(num);
    ins->ParamByName(QStringLiteral("Shift")).SetAsInteger(int(next - lowest + 5));
    ins->ExecSQL();
    transaction.commit();
    return num;
}

} // namespace Zudevu
