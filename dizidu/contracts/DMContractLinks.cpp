// TDM: the services of the bills, budget, item-list, spaces and older-system
// parts that the contract rules call. The small ones are complete; those
// marked "not yet" are the interfaces their own parts fill in.
#include "DM.h"
#include "ContractBillRules.h"

#include "ContractsUi.h"
#include "KeptSource.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QRegularExpression>

namespace {

QString field(TNukTable *t, const char *name)
{
    const TField *f = t->Active() && (!t->IsEmpty() || t->IsEditing()) ? t->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

} // namespace

double TDM::ExpenseDiziduBalance() const
{
    // The order's budget detail line less what the line's other orders take,
    // on the link columns as they stand in the record.
    const auto bind = [this](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("ExpensePr")).SetValue(Tb_Tpr->FieldByName(QStringLiteral("ExpensePr")).Value());
        q.ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(field(Tb_Tpr, "ExpenseGrp"));
        q.ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(field(Tb_Tpr, "ExpenseSaif"));
        q.ParamByName(QStringLiteral("ExpenseOrderNum")).SetAsString(field(Tb_Tpr, "ExpenseOrderNum"));
    };
    const QString line = QStringLiteral("WHERE Pr=CAST(:ExpensePr AS integer) AND ExpenseGrp=:ExpenseGrp AND "
                                        "ExpenseSaif=:ExpenseSaif");
    auto d = NewSpeedQuery(DB);
    d->SQL << QStringLiteral("SELECT DetailNum FROM zoredavov.ExpenseZudevu") << line
           << QStringLiteral("AND OrderNum=:ExpenseOrderNum");
    bind(*d);
    d->Open();
    const qint64 detail = d->FieldByName(QStringLiteral("DetailNum")).AsInteger();
    auto b = NewSpeedQuery(DB);
    b->SQL << QStringLiteral("SELECT SUM(UpdatedQuantity*UpdatedPrice) AS Amount FROM zoredavov.ExpenseSaifDetail") << line
           << QStringLiteral("AND DetailNum=:DetailNum");
    bind(*b);
    b->ParamByName(QStringLiteral("DetailNum")).SetAsInteger(detail);
    b->Open();
    auto o = NewSpeedQuery(DB);
    o->SQL << QStringLiteral("SELECT SUM(Amount) AS Amount FROM zoredavov.ExpenseZudevu") << line
           << QStringLiteral("AND DetailNum=:DetailNum AND OrderNum<>:ExpenseOrderNum");
    bind(*o);
    o->ParamByName(QStringLiteral("DetailNum")).SetAsInteger(detail);
    o->Open();
    return b->FieldByName(QStringLiteral("Amount")).AsFloat() - o->FieldByName(QStringLiteral("Amount")).AsFloat();
}

bool TDM::IsOldSystemLinked() const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT NukDataBaseName,NukOdbcDsn FROM dbkbl.Setup ORDER BY Num LIMIT 1");
    q->Open();
    return !q->FieldByName(QStringLiteral("NukDataBaseName")).AsString().trimmed().isEmpty()
           && !q->FieldByName(QStringLiteral("NukOdbcDsn")).AsString().trimmed().isEmpty();
}

void TDM::RepadItemCodes(const QString &, const QString &, int, int)
{
    // Runs while the contract row is written: the stored widths are still
    // the old ones, the current row holds the new ones.
    RepadItemCodes();
}

void TDM::FreezeContractVersion(int num)
{
    if (num == 0)
        throw NukError(QStringLiteral("חשבון מספר אפס"));
    const QString pr = currentPr(), tpr = currentTpr();
    DbConnection &c = RequireConnection(DB);
    const auto columnsAndNumbered = [&](const QString &name, QStringList &columns, QStringList &select) {
        columns = TableColumnList(DB, name).split(QLatin1Char(','));
        select = columns;
        for (QString &col : select) {
            if (QString(col).remove(QLatin1Char('"')).compare(QLatin1String("num"), Qt::CaseInsensitive) == 0)
                col = QString::number(num);
        }
    };
    m_frozenSpaceRows = FrozenSpaceRows{.calculating = m_frozenSpaceRows.calculating};
    // order: the columns the copy is written in the order of (none: any).
    // empty: the version is known to have none of its rows, so nothing is
    // deleted first. Returns the rows written.
    const auto copy = [&](const char *table, const QStringList &order = {}, bool empty = false) {
        const QString name = QLatin1String(table);
        QStringList columns, select;
        columnsAndNumbered(name, columns, select);
        auto q = NewSpeedQuery(DB);
        if (!empty)
            q->SQL << QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Num=")
                          + QString::number(num) + QLatin1Char(';');
        q->SQL << QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                      + QStringLiteral(") SELECT ") + select.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + name
                      + QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0")
                      + (order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(',')))
                      + QLatin1Char(';');
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ExecSQL();
        return qint64(q->RowsAffected);
    };
    // A bill is calculated again and again while it is prepared, and each
    // run freezes the same version anew; between runs few of a large
    // contract's rows change. So the version's rows are brought to the live
    // ones in one statement that writes only what differs: the rows gone
    // from the contract deleted, the changed ones updated, the new ones
    // inserted. The rows end exactly as a fresh copy would leave them. A
    // table without a primary key of the version's rows is copied whole.
    const auto write = [&](const char *table) {
        const QString name = QLatin1String(table);
        auto k = NewSpeedQuery(DB);
        k->SQL << QStringLiteral("SELECT a.attname AS Name FROM pg_index i JOIN pg_attribute a ON "
                                 "a.attrelid=i.indrelid AND a.attnum=ANY(i.indkey) "
                                 "WHERE i.indrelid=to_regclass(:Table) AND i.indisprimary "
                                 "ORDER BY array_position(CAST(i.indkey AS smallint[]),a.attnum)");
        k->ParamByName(QStringLiteral("Table")).SetAsString(name);
        k->Open();
        QStringList key;
        for (bool more = !k->Eof(); more; more = k->Next())
            key << k->FieldByName(QStringLiteral("Name")).AsString().toLower();
        QStringList columns, select;
        columnsAndNumbered(name, columns, select);
        const auto bare = [](const QString &column) { return QString(column).remove(QLatin1Char('"')).toLower(); };
        QStringList keyColumns, valueColumns;
        for (const QString &col : columns)
            (key.contains(bare(col)) ? keyColumns : valueColumns) << col;
        if (!key.contains(QLatin1String("pr")) || !key.contains(QLatin1String("tpr"))
            || !key.contains(QLatin1String("num")) || keyColumns.size() != key.size()) {
            copy(table);
            return;
        }
        // The new rows in the key's order: the version's key entries are
        // then appended one after the other, not scattered over its range
        // (half-empty pages split again and again).
        QStringList order;
        for (const QString &k : key)
            for (const QString &col : keyColumns)
                if (bare(col) == k && k != QLatin1String("pr") && k != QLatin1String("tpr") && k != QLatin1String("num"))
                    order << col;
        const QString n = QString::number(num);
        // A version's first freeze finds none of its rows: every live row is
        // new, and a plain copy writes them without pairing each with
        // nothing first (on 200,000 space rows the pairing took as long as
        // the writing).
        if (SelectInteger(DB, QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM ") + name
                                  + QStringLiteral(" WHERE Pr=") + SqlQuoted(pr) + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr)
                                  + QStringLiteral(" AND Num=") + n + QStringLiteral(") THEN 1 ELSE 0 END AS Result"))
            == 0) {
            const qint64 rows = copy(table, order, true);
            if (name == QLatin1String("ctKam"))
                m_frozenSpaceRows = {pr, tpr, num, rows, m_frozenSpaceRows.calculating};
            return;
        }
        // One pass pairs the frozen rows (d) with the live ones (s) by key
        // and keeps the pairs that differ; the three writes follow from it.
        QStringList pair, diff, set, changed, frozenValues, liveValues, insert;
        for (const QString &col : keyColumns) {
            if (bare(col) == QLatin1String("pr") || bare(col) == QLatin1String("tpr") || bare(col) == QLatin1String("num"))
                continue;
            pair << QStringLiteral("d.%1=s.%1").arg(col);
            diff << QStringLiteral("COALESCE(s.%1,d.%1) AS %1").arg(col);
            changed << QStringLiteral("t.%1=x.%1").arg(col);
        }
        // The floating-point columns, compared by their bits below.
        auto f = NewSpeedQuery(DB);
        f->SQL << QStringLiteral("SELECT a.attname AS Name FROM pg_attribute a WHERE a.attrelid=to_regclass(:Table) AND "
                                 "a.attnum>0 AND NOT a.attisdropped AND a.atttypid IN (CAST('float8' AS regtype),"
                                 "CAST('float4' AS regtype))");
        f->ParamByName(QStringLiteral("Table")).SetAsString(name);
        f->Open();
        QStringList floats;
        for (bool more = !f->Eof(); more; more = f->Next())
            floats << f->FieldByName(QStringLiteral("Name")).AsString().toLower();
        for (const QString &col : valueColumns) {
            diff << QStringLiteral("s.%1 AS %1").arg(col);
            set << QStringLiteral("%1=x.%1").arg(col);
            // Compared as stored: a value equal but written otherwise (-0
            // and 0, 1.0 and 1.00) is written too, as a copy would write
            // it. A float by its bits (equal texts have equal bits, NaN
            // aside; writing each out as text was an eighth of the pairing
            // of 200,000 space rows), anything else as text.
            const QString stored = floats.contains(bare(col)) ? QStringLiteral("float8send(CAST(%1.%2 AS float8))")
                                                               : QStringLiteral("%1.%2::text");
            frozenValues << stored.arg(QStringLiteral("d"), col);
            liveValues << stored.arg(QStringLiteral("s"), col);
        }
        for (const QString &col : select) {
            const QString b = bare(col);
            insert << (col == n ? n : b == QLatin1String("pr") ? QStringLiteral(":Pr")
                                   : b == QLatin1String("tpr") ? QStringLiteral(":Tpr")
                                                               : QStringLiteral("x.") + col);
        }
        const QString version = QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Num=");
        const QString target = QStringLiteral("t.Pr=:Pr AND t.Tpr=:Tpr AND t.Num=") + n
                               + (changed.isEmpty() ? QString() : QStringLiteral(" AND ") + changed.join(QStringLiteral(" AND ")));
        QStringList sql;
        sql << QStringLiteral("WITH d AS (SELECT * FROM ") + name + version + n + QStringLiteral("),")
            << QStringLiteral("s AS (SELECT * FROM ") + name + version + QStringLiteral("0),")
            << QStringLiteral("x AS MATERIALIZED (SELECT d.Num IS NULL AS nuk_new,s.Num IS NULL AS nuk_gone")
                   + (diff.isEmpty() ? QString() : QLatin1Char(',') + diff.join(QLatin1Char(',')))
            << QStringLiteral("  FROM d FULL JOIN s ON (")
                   + (pair.isEmpty() ? QStringLiteral("TRUE") : pair.join(QStringLiteral(" AND "))) + QLatin1Char(')')
            << QStringLiteral("  WHERE d.Num IS NULL OR s.Num IS NULL")
                   + (valueColumns.isEmpty() ? QString()
                                             : QStringLiteral(" OR (") + frozenValues.join(QLatin1Char(','))
                                                   + QStringLiteral(") IS DISTINCT FROM (") + liveValues.join(QLatin1Char(','))
                                                   + QLatin1Char(')'))
                   + QStringLiteral("),")
            << QStringLiteral("gone AS (DELETE FROM ") + name + QStringLiteral(" t USING x WHERE x.nuk_gone AND ") + target
                   + QStringLiteral(")");
        if (!set.isEmpty())
            sql << QStringLiteral(",changed AS (UPDATE ") + name + QStringLiteral(" t SET ") + set.join(QLatin1Char(','))
                       + QStringLiteral(" FROM x WHERE NOT x.nuk_gone AND NOT x.nuk_new AND ") + target + QLatin1Char(')');
        QStringList newOrder;
        for (const QString &col : order)
            newOrder << QStringLiteral("x.") + col;
        sql << QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                   + QStringLiteral(") SELECT ") + insert.join(QLatin1Char(',')) + QStringLiteral(" FROM x WHERE x.nuk_new")
                   + (newOrder.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + newOrder.join(QLatin1Char(',')));
        auto q = NewSpeedQuery(DB);
        q->SQL << sql;
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ExecSQL();
    };
    // The kept figures are those of the live rows (version 0) alone, so the
    // upkeep of the items and space rows has nothing to keep for a version's
    // rows: it is told so up front rather than reading every written row to
    // find none of version 0.
    const QString keptLater = SelectString(DB, QStringLiteral("SELECT COALESCE(current_setting(")
                                                   + SqlQuoted(KeptContractLaterSetting())
                                                   + QStringLiteral(",true),'') AS Result"));
    const auto writeUnkept = [&](const char *table) {
        ExecSql(DB, QStringLiteral("SELECT set_config(") + SqlQuoted(KeptContractLaterSetting()) + QStringLiteral(", '1', true)"));
        write(table);
        ExecSql(DB, QStringLiteral("SELECT set_config(") + SqlQuoted(KeptContractLaterSetting()) + QStringLiteral(", ")
                        + SqlQuoted(keptLater) + QStringLiteral(", true)"));
    };
    DbTransaction t(c);
    write("Tpr");
    write("ctHafhatot");
    // The item triggers skip their stamping while the version's items are
    // written.
    const QString doTrigger = c.sessionValue(QStringLiteral("nuk.do_trigger"));
    ExecSql(DB, QStringLiteral("SELECT set_config('nuk.do_trigger', '0', true)"));
    writeUnkept("ctKK");
    ExecSql(DB, QStringLiteral("SELECT set_config('nuk.do_trigger', ") + SqlQuoted(doTrigger) + QStringLiteral(", true)"));
    for (const char *table : {"ExportHH_Mash", "ExportHH_Main"}) {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("DELETE FROM ") + QLatin1String(table) + QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Num=")
                      + QString::number(num);
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ExecSQL();
    }
    writeUnkept("ctKam");
    for (const char *table : {"ctMikdamot", "ctMivnim", "ctPrk", "ctTatPrk"})
        write(table);
    // The project's spaces as they are now (the columns the version table
    // keeps of them), and the charges to the contractor: a bill is
    // recomputed later from these frozen rows.
    const QStringList projectSpaceColumns = TableColumnList(DB, QStringLiteral("tkzSp")).toLower().split(QLatin1Char(','));
    QStringList spaceColumns;
    for (const QString &column : TableColumnList(DB, QStringLiteral("ctSp")).split(QLatin1Char(','))) {
        const QString bare = QString(column).remove(QLatin1Char('"')).toLower();
        if (bare != QLatin1String("pr") && bare != QLatin1String("tpr") && bare != QLatin1String("num")
            && projectSpaceColumns.contains(column.toLower()))
            spaceColumns << column;
    }
    auto sp = NewSpeedQuery(DB);
    sp->SQL << QStringLiteral("DELETE FROM ctSp WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
            << QStringLiteral("INSERT INTO ctSp (Pr,Tpr,Num,") + spaceColumns.join(QLatin1Char(','))
                   + QStringLiteral(") SELECT Pr,:Tpr,:Num,") + spaceColumns.join(QLatin1Char(','))
                   + QStringLiteral(" FROM tkzSp WHERE Pr=:Pr");
    sp->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    sp->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    sp->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    sp->ExecSQL();
    BuildContractorCharges(num);
    BuildChargesFromOtherContracts(num);
    t.commit();
}

int TDM::ContractApprovalStationCount() const
{
    return int(SelectInteger(DB, QStringLiteral("SELECT COALESCE(MAX(Tahana),0) AS Result FROM htmTahanotHH")));
}

bool TDM::ContractFirstStationSigned(const QString &pr, const QString &tpr, int num) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Htm1 FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->FieldByName(QStringLiteral("Htm1")).AsInteger() > 0;
}

void TDM::SignContract(const QString &pr, const QString &tpr)
{
    ContractBillRuleService().SignContractRound(pr, tpr);
}
