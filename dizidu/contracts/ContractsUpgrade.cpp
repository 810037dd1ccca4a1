/*
 * Brings the contract and budget tables of a project database up to the current layout and fills
 * new columns and code tables, mostly from data already there. Run takes a lock per schema, goes
 * through the numbered steps in ascending order and then makes a row of follow-up additions. A
 * step first looks at the schema snapshot or at row counts and acts where something is absent or
 * still in its older form, so a repeated run finds little to do. Plain columns come from a list
 * split into groups, whole tables from the schema catalogue. As a rule a column that needs values
 * gets them in the block that adds it, since its presence is what marks the work as done.
 */
#include "ContractsUpgrade.h"

#include "ItemAmountSql.h"
#include "core/lib/QuantityTables.h"

#include "core/data/ConnectionSetup.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "core/schema/SchemaCatalogue.h"
#include "core/schema/SchemaTriggers.h"
#include "StandardChapters.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>

namespace {

// Turns a table name into its catalogue description and throws when there is none. Callers can use
// the reference without a null test, and a misspelt name stops the upgrade before SQL is run for
// that table.
const TTableSpec &catalogueTable(const QString &name)
{
    const TTableSpec *t = FindCatalogueTable(name);
    if (!t)
        throw NukError(QStringLiteral("No description of table %1").arg(name));
    return *t;
}

// Holds the schema's upgrade lock for the run: a second workstation starting
// meanwhile waits here instead of racing through the same steps.
class UpgradeLock
{
public:
    // The key is the schema name plus ".contracts", so runs on different schemas normally do not
    // wait for each other; two keys that happen to hash to the same number merely wait without
    // need. The lock belongs to the session and not to a transaction, so a commit during the run
    // does not release it.
    UpgradeLock(DbConnection &c, const QString &schema) : m_c(c), m_key(SqlQuoted(QString(schema + QStringLiteral(".contracts"))))
    {
        m_c.exec(QStringLiteral("SELECT pg_advisory_lock(hashtext(%1))").arg(m_key));
    }
    ~UpgradeLock()
    {
        // The destructor also runs while an error from a step is on its way out, and a second
        // exception leaving it would end the program. A failed unlock is therefore swallowed; the
        // server drops the lock in any case when the session ends.
        try {
            m_c.exec(QStringLiteral("SELECT pg_advisory_unlock(hashtext(%1))").arg(m_key));
        } catch (...) {
        }
    }

private:
    // Held by reference, so the connection has to outlive the lock: the destructor still runs a
    // statement on it.
    DbConnection &m_c;
    QString m_key;
};

// The payment date of a bill <days> after its work month: the month after
// (days / 30) whole months, on day (days % 30), or on the last day of the
// month before when that remainder is 0 (the first day with firstDay set).
QString paymentDueDateSql(const QString &month, const QString &days, bool firstDay)
{
    // Taking off 14 days brings a work month stored as the 15th to its 1st. From 15 March, 45 days
    // give 1 March + 2 months + 14 days = 15 May. 60 days leave remainder 0: 1 March + 3 months =
    // 1 June, less one day = 31 May, or 1 June itself with firstDay. 0 days give 31 March or 1
    // April in the same way. The divisions rely on integer days, which PostgreSQL cuts to whole
    // months.
    return QStringLiteral("(CAST(%1 AS timestamp) - interval '14 days' + make_interval(months => (%2) / 30 + 1)"
                          " + make_interval(days => (CASE WHEN (%2) % 30 = 0 THEN %3 ELSE (%2) % 30 END) - 1))")
        .arg(month, days, firstDay ? QStringLiteral("1") : QStringLiteral("0"));
}

// One code with its text in both languages; languageRows makes two table rows of it.
struct SeedRow
{
    int key;
    const char *hebrew;
    const char *english;
};

// Adding or removing an entry here or in kStatuses also changes the row counts that seedCodeTables
// compares with, 12 and 6 (entries times two languages). If those numbers are not changed along
// with the list, each run deletes the rows and inserts them again.
const SeedRow kItemTypes[] = {{1, "רגיל", "Regular"},   {2, "חריג", "Exceptional"}, {3, "תוספת", "Addition"},
                              {4, "דייר", "Tenant"},    {5, "קיזוז", "Setoff"},     {6, "B2B", "B2B"}};
const SeedRow kStatuses[] = {{1, "בהכנה", "Draft"}, {2, "מאושר", "Approved"}, {3, "חתום", "Signed"}};

// One row of SknYmToNukYm: a unit code, its text and the code it is mapped to. The two numberings
// differ, so the ton is 5 on one side and 6 on the other. All three are inserted as quoted text,
// codes included.
struct SknUnit
{
    const char *skn;
    const char *teur;
    const char *nuk;
};
const SknUnit kSknUnits[] = {{"1", "י\"ח", "7"},   {"2", "מ'", "1"},     {"3", "מ\"ר", "2"},   {"4", "מ\"ק", "3"},
                             {"5", "טון", "6"},    {"6", "נק.", "15"},   {"7", "י\"ע", "12"},  {"8", "ש\"ע", "4"},
                             {"9", "קומפ'", "8"}, {"10", "פאושל", "21"}, {"11", "ק\"ג", "5"}, {"12", "ליטר", "20"},
                             {"13", "דונם", "22"}};

// The source texts are UTF-8 and some contain quote marks, the metre sign an apostrophe among
// them, so each is decoded and then made a literal by SqlQuoted instead of being put between
// quotes by hand.
QString text(const char *utf8)
{
    return SqlQuoted(QString::fromUtf8(utf8));
}

// Hebrew rows first, then English, each in key order.
QStringList languageRows(const QString &table, const QString &keyColumn, std::span<const SeedRow> rows)
{
    QStringList sql;
    // LengCode 1 is Hebrew and 2 is English. Each entry gives one statement per language, so the
    // six item types come to twelve. The chained arg calls fill the lowest marker still open,
    // which ties their order to the order of the columns.
    for (int lang : {1, 2})
        for (const SeedRow &r : rows)
            sql << QStringLiteral("INSERT INTO %1 (%2,LengCode,Teur) VALUES (%3,%4,%5)")
                       .arg(table, keyColumn)
                       .arg(r.key)
                       .arg(lang)
                       .arg(text(lang == 1 ? r.hebrew : r.english));
    return sql;
}

} // namespace

// Both members stand for the same database: m_u runs the upgrade's own SQL and holds the snapshot,
// while m_db is handed to the helpers that take a TDatabase, such as SeedStandardChapters.
TContractsUpgrade::TContractsUpgrade(TDatabase *database)
    : m_db(database), m_u(RequireConnection(database))
{
}

// The position in this list is the stored code: step 46 inserts entry i as kind i + 1, so
// Materials is 1 and Consultants is 6. Put a new kind at the end; one inserted in the middle would
// shift the codes of those after it.
QStringList TContractsUpgrade::ResourceKindTexts()
{
    // Two of the English texts end in a blank, as the code table always had.
    return {LangText("Materials", "חומרים"),   LangText("Manpower ", "כוח אדם"), LangText("Equipment", "ציוד"),
            LangText("Contractors", "קבלני משנה"), LangText("Overhead ", "תקורות"), LangText("Consultants", "יועצים")};
}

// Runs the whole upgrade. An exception from any step leaves at once and skips the rest, and the
// lock is released on the way out. What earlier steps finished is recognised by their own tests on
// the next run. Of the numbered steps, fullChecks changes number 52 alone.
void TContractsUpgrade::Run(bool fullChecks)
{
    UpgradeLock lock(m_u.connection(), m_u.snapshot().projectSchema());
    // Step numbers start at 1 and StepCount is included, so it must equal the last case in step():
    // a higher value ends in the exception of the default branch, a lower one leaves the last
    // steps out.
    for (int n = 1; n <= StepCount; ++n)
        step(n, fullChecks);
    // The follow-ups come after the numbered steps so that they can build on the tables and
    // columns those have brought in.
    AddDatasetColumns();
    AddItemLevelCodes();
    TextBillSummaryIndexCode();
    AddBillReportIndex();
    AddPendingItemsIndex();
    AddBackToBackItemsIndex();
    AddKeptItemTotals();
    AddKeptReportTotals();
    RefreshKeptUpkeep();
    AddContractChanges();
    AddKeptSpacesIndex();
    AddKeptLatestReports();
    RoomOnKeptReportCells();
}

// Runs one step by itself, without the upgrade lock and without the follow-up additions of Run.
// The step still makes its own tests, but it does not bring in what the steps before it would have
// made.
void TContractsUpgrade::RunStep(int n, bool fullChecks)
{
    step(n, fullChecks);
}

bool TContractsUpgrade::missing(const QString &table, const QString &column)
{
    return !m_u.snapshot().hasColumn(table, column);
}

QString TContractsUpgrade::qualified(const QString &table)
{
    return m_u.qualified(table);
}

// Adds one column as the catalogue describes it. It does not test whether the column is there
// already, and adding it twice is an error in PostgreSQL, so callers ask missing() first or go
// through ensureColumn.
void TContractsUpgrade::addCatalogueColumn(const QString &table, const QString &column)
{
    const TColumnSpec *c = FindCatalogueColumn(catalogueTable(table), column);
    if (!c)
        throw NukError(QStringLiteral("No description of column %1.%2").arg(table, column));
    const QString t = qualified(table);
    if (!c->notNull && c->defaultValue) {
        // A nullable column keeps Null on the rows it finds; its default is
        // for the rows inserted later.
        m_u.run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(t, QLatin1String(c->name), QLatin1String(c->type)));
        m_u.run(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT %3")
                    .arg(t, QLatin1String(c->name), QLatin1String(c->defaultValue)));
        return;
    }
    // What gets here is NOT NULL or has no default. PostgreSQL refuses a NOT NULL column without a
    // default on a table that holds rows, so such a catalogue entry suits empty tables alone.
    m_u.run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(t, QLatin1String(c->name), ColumnDefinition(*c)));
}

void TContractsUpgrade::ensureColumn(const QString &table, const QString &column)
{
    if (missing(table, column))
        addCatalogueColumn(table, column);
}

// The fix runs once, right after the column is added and in the same block. A column found in
// place is taken as filled already, so values entered since then are not overwritten. The fix can
// therefore assume that no row holds a value of its own yet.
void TContractsUpgrade::addWithFix(const QString &table, const QString &column, const QString &fix)
{
    if (!missing(table, column))
        return;
    m_u.inBlock([&] {
        addCatalogueColumn(table, column);
        m_u.run(fix);
    });
}

// Raises the limit of a varchar column and does not lower it: varchar(20) asked for 50 becomes
// varchar(50), while varchar(80) stays as it is. A column that does not exist is passed over
// without an error.
void TContractsUpgrade::widenTo(const QString &table, const QString &column, int width)
{
    const auto c = m_u.snapshot().column(table, column);
    // Only a narrower varchar is widened; an unlimited text stays.
    if (!c || !c->type.startsWith(QLatin1String("character varying(")))
        return;
    if (m_u.snapshot().columnLength(table, column) >= width)
        return;
    m_u.inBlock([&] {
        m_u.run(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE varchar(%3)").arg(qualified(table), column).arg(width));
    });
}

// Handles the entries of one group in the upgrade's column list. Widenings are done during the
// loop, each in a block of its own; missing columns are gathered and added together in one block
// afterwards. An entry with widenTo above 0 is a widening alone: if its column is absent, it is
// not added.
void TContractsUpgrade::group(int n)
{
    // Holds pointers into the list and is read after the loop, so ContractsUpgradeColumns has to
    // hand out storage that lasts beyond it.
    QList<const TContractsColumn *> adds;
    for (const TContractsColumn &c : ContractsUpgradeColumns()) {
        if (c.group != n)
            continue;
        if (c.widenTo > 0)
            widenTo(QLatin1String(c.table), QLatin1String(c.column), c.widenTo);
        else if (missing(QLatin1String(c.table), QLatin1String(c.column)))
            adds << &c;
    }
    if (adds.isEmpty())
        return;
    m_u.inBlock([&] {
        for (const TContractsColumn *c : adds)
            addCatalogueColumn(QLatin1String(c->table), QLatin1String(c->column));
    });
}

// Creates a table from the catalogue with its indexes and then its triggers, in one block. A table
// that exists is left entirely alone, even if columns or indexes are absent from it; bringing
// those up to date is the work of the column groups and the other steps. Names are compared
// without regard to case, as unquoted names are in PostgreSQL.
void TContractsUpgrade::createTable(const char *name)
{
    const QString table = QLatin1String(name);
    if (m_u.snapshot().hasTable(table))
        return;
    const QString schema = m_u.snapshot().projectSchema();
    m_u.inBlock([&] {
        m_u.run(CreateTableSql(catalogueTable(table), schema));
        for (const TIndexSpec &i : CatalogueIndexes())
            if (table.compare(QLatin1String(i.table), Qt::CaseInsensitive) == 0)
                m_u.run(QStringLiteral("CREATE %1INDEX %2 ON %3.%4 (%5)")
                            .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), QLatin1String(i.name), schema,
                                 QLatin1String(i.table), QLatin1String(i.columns)));
        for (const auto &[trigger, onTable] : CatalogueTriggers())
            if (table.compare(QLatin1String(onTable), Qt::CaseInsensitive) == 0)
                for (const QString &sql : TriggerStatements(QLatin1String(trigger), schema))
                    m_u.run(sql);
    });
}

void TContractsUpgrade::createTables(std::initializer_list<const char *> names)
{
    for (const char *n : names)
        createTable(n);
}

// Replaces a table by one of the catalogue's layout and carries its rows over. The old table is
// renamed, the new one created under the freed name, and the columns both layouts share are
// copied; old columns unknown to the catalogue are not carried into the new table. extraSet, when
// given, is the SET list for an update of the rows just moved.
void TContractsUpgrade::rebuildWithRows(const QString &table, const QString &extraSet)
{
    const QString schema = m_u.snapshot().projectSchema();
    const TTableSpec &spec = catalogueTable(table);
    // Worked out before the rename, while the table name still stands for the old layout.
    QStringList common;
    for (const TColumnSpec &c : spec.columns)
        if (!missing(table, QLatin1String(c.name)))
            common << QLatin1String(c.name);
    const QString old = table + QStringLiteral("_Old");
    m_u.inBlock([&] {
        const QString key = m_u.snapshot().primaryKeyName(table);
        m_u.run(QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3").arg(schema, table, old));
        // A primary key's index shares its name space with the other tables and indexes of the
        // schema and keeps its name when the table is renamed. Moving it out of the way lets the
        // new table use that name for its own key.
        if (!key.isEmpty())
            m_u.run(QStringLiteral("ALTER TABLE %1.%2 RENAME CONSTRAINT %3 TO %4")
                        .arg(schema, old, key, key + QStringLiteral("_old")));
        m_u.run(CreateTableSql(spec, schema));
        const QString columns = common.join(QLatin1Char(','));
        // Rows that collide on a unique key of the new layout are skipped instead of stopping the
        // upgrade, and the count covers the rows really inserted.
        const int moved = m_u.runCounted(QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %3 FROM %1.%4 ON CONFLICT DO NOTHING")
                                             .arg(schema, table, columns, old));
        if (!extraSet.isEmpty())
            m_u.run(QStringLiteral("UPDATE %1.%2 SET %3").arg(schema, table, extraSet));
        // The old table goes when every row was moved. With 10 old rows of which two share a new
        // key, 9 are moved and the _Old table stays, so the skipped row can still be looked up.
        if (moved == count(QStringLiteral("SELECT count(*) FROM %1.%2").arg(schema, old)))
            m_u.run(QStringLiteral("DROP TABLE %1.%2").arg(schema, old));
    });
}

// Returns the first column of the first row, and 0 when the query gives no row or a Null.
qint64 TContractsUpgrade::count(const QString &sql)
{
    QSqlQuery q = m_u.connection().exec(sql);
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The steps themselves, one case per number. Each has to test what it finds before changing it, as
// Run goes through all of them every time. Numbers out of range throw, so a new step needs both a
// case here and a higher StepCount.
void TContractsUpgrade::step(int n, bool fullChecks)
{
    TSchemaSnapshot &s = m_u.snapshot();
    switch (n) {
    case 1: group(1); break;
    case 2:
        // The column's absence is the signal for the fill below, so costs changed later are not
        // computed again.
        if (missing(QStringLiteral("ctKK"), QStringLiteral("AlutMekorit")))
            m_u.inBlock([&] {
                addCatalogueColumn(QStringLiteral("ctKK"), QStringLiteral("AlutMekorit"));
                // The initial cost of every live regular item: quantity (the
                // sum of its spaces in a contract by spaces) times price. A
                // bulk fix, so the items keep their user stamps.
                m_u.run(QStringLiteral("SELECT set_config('nuk.do_trigger', '0', true)"));
                // The third argument of set_config limits the setting to the current transaction,
                // so the call has to share the block with this update and come before it. For a
                // contract by spaces with quantities 3 and 5 at price 10 the cost is 80; for
                // others the item's own quantity is used. Rows with another Num are not touched.
                m_u.run(QStringLiteral(
                    "UPDATE ctKK SET AlutMekorit=x.Alut FROM"
                    " (SELECT a.Pr,a.Tpr,a.Sa,(CASE WHEN t.IsSp=1 THEN b.Kam ELSE a.Kam END)*a.Prc AS Alut"
                    "  FROM ctKK a INNER JOIN Tpr t ON (t.Pr=a.Pr AND t.Tpr=a.Tpr AND t.Num=a.Num)"
                    "  LEFT OUTER JOIN (SELECT Pr,Tpr,Num,Sa,SUM(Kam) AS Kam FROM ctKam GROUP BY Pr,Tpr,Num,Sa) b"
                    "  ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)"
                    "  WHERE a.Num=0 AND a.Sug=1) x"
                    " WHERE ctKK.Pr=x.Pr AND ctKK.Tpr=x.Tpr AND ctKK.Num=0 AND ctKK.Sa=x.Sa"));
            });
        break;
    case 3: group(2); break;
    case 4: {
        // Moves ctKK from the old pair of triggers to the New pair. The old ones have to go, or
        // both generations would fire on the same change. Each is tested by itself, as a database
        // may hold any mix of the four.
        const bool dropOld = s.hasTrigger(QStringLiteral("ctKK_OnInsert"), QStringLiteral("ctKK"))
                             || s.hasTrigger(QStringLiteral("ctKK_OnUpdate"), QStringLiteral("ctKK"));
        QStringList create;
        for (const char *name : {"ctKK_OnInsertNew", "ctKK_OnUpdateNew"})
            if (!s.hasTrigger(QLatin1String(name), QStringLiteral("ctKK")))
                create << TriggerStatements(QLatin1String(name), s.projectSchema());
        if (dropOld || !create.isEmpty())
            m_u.inBlock([&] {
                // IF EXISTS because dropOld is true when just one of the two is there, and the
                // block also runs when neither is but a new one has to be made.
                m_u.run(QStringLiteral("DROP TRIGGER IF EXISTS ctKK_OnInsert ON ctKK"));
                m_u.run(QStringLiteral("DROP TRIGGER IF EXISTS ctKK_OnUpdate ON ctKK"));
                for (const QString &sql : create)
                    m_u.run(sql);
            });
        break;
    }
    case 5: group(3); break;
    case 6:
        if (missing(QStringLiteral("bdgTazrim"), QStringLiteral("Sp")))
            m_u.inBlock([&] {
                // The rows so far belong to no space: '*'.
                const QString key = s.primaryKeyName(QStringLiteral("bdgTazrim"));
                // The default serves to fill the rows present and is dropped at once, so later
                // inserts have to name their space. The space then joins the primary key, and
                // since a table can have just one, the old key has to be dropped first.
                m_u.run(QStringLiteral("ALTER TABLE bdgTazrim ADD COLUMN Sp varchar(10) NOT NULL DEFAULT '*'"));
                m_u.run(QStringLiteral("ALTER TABLE bdgTazrim ALTER COLUMN Sp DROP DEFAULT"));
                if (!key.isEmpty())
                    m_u.run(QStringLiteral("ALTER TABLE bdgTazrim DROP CONSTRAINT %1").arg(key));
                m_u.run(QStringLiteral("ALTER TABLE bdgTazrim ADD PRIMARY KEY (Pr,Sa,Sp,Mon)"));
            });
        break;
    case 7: group(4); break;
    // The earliest insertion time over all versions of the contract counts, cut to its date. A
    // contract without items is not in the grouped rows and keeps what the column was added with.
    case 8:
        // A contract is set up on the day of its first item.
        addWithFix(QStringLiteral("Tpr"), QStringLiteral("TarHakama"),
                   QStringLiteral("UPDATE Tpr SET TarHakama=CAST(x.TarHakama AS date) FROM"
                                  " (SELECT Pr,Tpr,MIN(TimeInserted) AS TarHakama FROM ctKK GROUP BY Pr,Tpr) x"
                                  " WHERE Tpr.Pr=x.Pr AND Tpr.Tpr=x.Tpr"));
        break;
    case 9: group(5); break;
    case 10:
        // Each new column starts as a copy of an existing one, so a user begins with the setting
        // held so far; from then on the two are independent.
        for (const auto &[column, from] : {std::pair{"UpdateStatus_Down_Meushar", "Contracts_UpdateStatus_Down"},
                                           std::pair{"UpdateStatus_Meushar", "Contracts_UpdateStatus"}})
            addWithFix(QStringLiteral("Users"), QLatin1String(column),
                       QStringLiteral("UPDATE %1 SET %2=%3")
                           .arg(qualified(QStringLiteral("Users")), QLatin1String(column), QLatin1String(from)));
        break;
    case 11: group(6); break;
    case 12: {
        // The supplier link's "internal" flag defaults to 0.
        QSqlQuery q = m_u.connection().exec(QStringLiteral(
            "SELECT d.adbin IS NULL FROM pg_attribute a LEFT JOIN pg_attrdef d"
            " ON (d.adrelid = a.attrelid AND d.adnum = a.attnum)"
            " WHERE a.attrelid = to_regclass('SpkToSpkHH') AND a.attname = 'pnimi' AND NOT a.attisdropped"));
        // No row comes back when the table or the column does not exist, because to_regclass then
        // gives Null instead of an error. A default that is already set is kept, whatever its
        // value. The name is in lower case in the query since PostgreSQL folds unquoted names.
        if (q.next() && q.value(0).toBool())
            m_u.inBlock([&] { m_u.run(QStringLiteral("ALTER TABLE SpkToSpkHH ALTER COLUMN Pnimi SET DEFAULT 0")); });
        break;
    }
    case 13: group(7); break;
    case 14:
        // The receipts table of the older layout: its rows move to the new
        // one (created here rather than at step 31), each as type 1.
        if (!missing(QStringLiteral("ctHitkabel"), QStringLiteral("HitkabelTotal")))
            rebuildWithRows(QStringLiteral("ctHitkabel"),
                            missing(QStringLiteral("ctHitkabel"), QStringLiteral("Sug")) ? QStringLiteral("Sug=1") : QString());
        break;
    case 15:
        createTable("ctLoHatumim");
        group(8);
        createTable("ctForceYitrot");
        group(9);
        break;
    case 16: createTables({"ctB2B", "ctB2BHH"}); break;
    case 17:
        // PrTkz marks the older layout. The createTable after it matters for a database that has
        // no such table at all.
        if (!missing(QStringLiteral("ctTprToTpr"), QStringLiteral("PrTkz")))
            rebuildWithRows(QStringLiteral("ctTprToTpr"));
        createTable("ctTprToTpr");
        break;
    case 18: createTables({"ctHashvaaSaList", "ctHashvaaSaListDet"}); break;
    case 19:
        createTables({"ctHH_HiyuvKbl", "ctHH_HiyuvKbl_2"});
        group(10);
        break;
    case 20: {
        // The contractor charges' description is as wide as the items'.
        const auto item = s.column(QStringLiteral("ctKK"), QStringLiteral("Teur"));
        const auto charge = s.column(QStringLiteral("ctHH_HiyuvKbl_2"), QStringLiteral("Teur"));
        // A description that is already unlimited text can hold anything the items have, so there
        // is nothing to do; nor is there when either column is absent.
        if (!item || !charge || charge->type == QLatin1String("text"))
            break;
        if (item->type == QLatin1String("text"))
            m_u.inBlock([&] { m_u.run(QStringLiteral("ALTER TABLE ctHH_HiyuvKbl_2 ALTER COLUMN Teur TYPE text")); });
        else
            widenTo(QStringLiteral("ctHH_HiyuvKbl_2"), QStringLiteral("Teur"),
                    s.columnLength(QStringLiteral("ctKK"), QStringLiteral("Teur")));
        break;
    }
    case 21:
        createTables({"ctSaDflts", "bdgUpdatedTahshiv"});
        group(11);
        break;
    case 22:
        createTables({"bdgUpdatePrc", "bdgDirot", "bdgTipusimDirot", "bdgSugimDirot", "bdgKivunimDirot",
                      "bdgStatusimDirot", "TprFW_Sp"});
        break;
    case 23:
        // The partial-linking table of the old layout (codes of width 20):
        // dropped when empty, kept aside under another name when it holds rows.
        if (s.columnLength(QStringLiteral("bdgSa_ShiyuhHelki"), QStringLiteral("Pr")) == 20)
            m_u.inBlock([&] {
                if (count(QStringLiteral("SELECT count(*) FROM bdgSa_ShiyuhHelki")) == 0)
                    m_u.run(QStringLiteral("DROP TABLE bdgSa_ShiyuhHelki"));
                else
                    m_u.run(QStringLiteral("ALTER TABLE bdgSa_ShiyuhHelki RENAME TO bdgSa_ShiyuhHelki_Old"));
            });
        break;
    case 24:
        if (!s.hasTable(QStringLiteral("Tpr_Mash"))) {
            // Read before the block changes the schema. A Tpr_Mash_Sp that exists already keeps
            // its rows; it is created and filled here just when it was absent.
            const bool withSpaces = !s.hasTable(QStringLiteral("Tpr_Mash_Sp"));
            m_u.inBlock([&] {
                for (const char *c : {"Mash", "SaTkz", "Tkz", "TkzNotar", "TkzRegilimOnly"})
                    ensureColumn(QStringLiteral("Tpr"), QLatin1String(c));
                const QString schema = s.projectSchema();
                m_u.run(CreateTableSql(catalogueTable(QStringLiteral("Tpr_Mash")), schema));
                if (withSpaces)
                    m_u.run(CreateTableSql(catalogueTable(QStringLiteral("Tpr_Mash_Sp")), schema));
                // Tpr_Mash needs a resource code on each row. A contract without Mash takes its
                // SaTkz, so 12 becomes '12', and one with neither goes under '*' in the inserts
                // that follow. Those take the live version of each contract, Num 0.
                m_u.run(QStringLiteral("UPDATE Tpr SET Mash=CAST(SaTkz AS varchar(6)) WHERE Mash IS NULL"));
                m_u.run(QStringLiteral("INSERT INTO Tpr_Mash (Pr,Tpr,Mash,Tkz,Notar,RegilimOnly)"
                                       " SELECT Pr,Tpr,COALESCE(CAST(Mash AS varchar(6)),'*') AS Mash"
                                       ",Tkz,TkzNotar,TkzRegilimOnly FROM Tpr WHERE Num=0"));
                if (withSpaces)
                    m_u.run(QStringLiteral("INSERT INTO Tpr_Mash_Sp (Pr,Tpr,Sp,Mash,Tkz,Notar,RegilimOnly)"
                                           " SELECT Pr,Tpr,'*' AS Sp,COALESCE(CAST(Mash AS varchar(6)),'*') AS Mash"
                                           ",Tkz,TkzNotar,TkzRegilimOnly FROM Tpr WHERE Num=0"));
            });
        }
        break;
    case 25:
        createTables({"Tpr_Mash_Sp", "Mehozot", "PrGrps", "ctBprazLog", "ctDispSp", "nukImportPr", "MehironMash",
                      "Countries"});
        group(12);
        break;
    case 26:
        if (missing(QStringLiteral("Tpr_Mash"), QStringLiteral("TotLeHitNoteret")))
            m_u.inBlock([&] {
                addCatalogueColumn(QStringLiteral("Tpr_Mash"), QStringLiteral("TotLeHitNoteret"));
                for (const char *c : {"TotHaf", "TotLeHitNoteret"})
                    ensureColumn(QStringLiteral("Tpr_Mash_Sp"), QLatin1String(c));
                // Reductions and the value left to invoice per space and
                // resource, from the quantities of every live contract.
                TSpQuantityOptions all;
                all.onePr = false;
                all.withResource = true;
                all.withDiscountedPrice = true;
                all.noMonthLimit = true;
                all.withAdditions = true;
                // Builds the table TmpUpdateTotHozMeudkan that the next statement reads by name,
                // so it has to come first.
                BuildSpQuantityTableDefault(m_db, QStringLiteral("TmpUpdateTotHozMeudkan"), all);
                // For quantity 100, billed 40 at a part of 50 %, discounted price 10 and 5 %
                // reductions, TotHaf is 100*10*5/100 = 50 and TotLeHitNoteret is
                // (100-20)*10*95/100 = 760. Items with DoHaf other than 1 add nothing to TotHaf
                // and count at full price in what is left. Reductions are summed per contract
                // first, as several rows would otherwise multiply the items.
                m_u.run(QStringLiteral(
                    "UPDATE Tpr_Mash_Sp SET TotHaf=x.TotHaf,TotLeHitNoteret=x.TotLeHitNoteret FROM"
                    " (SELECT a.Pr,a.Tpr,a.Sp,COALESCE(a.Mash,'*') AS Mash"
                    ",SUM(CASE WHEN DoHaf=1 THEN KamTkz ELSE NULL END*PrcAfterHan*Haf/100) AS TotHaf"
                    ",SUM((COALESCE(KamTkz,0)-COALESCE(KamBtz*BtzHelki/100,0))"
                    "*CASE WHEN DoHaf=1 THEN PrcAfterHan*(100-Haf)/100 ELSE PrcAfterHan END) AS TotLeHitNoteret"
                    " FROM TmpUpdateTotHozMeudkan a"
                    " LEFT OUTER JOIN (SELECT Pr,Tpr,SUM(Ahuz) AS Haf FROM ctHafhatot WHERE Num=0 GROUP BY Pr,Tpr) b"
                    " ON (a.Pr=b.Pr AND a.Tpr=b.Tpr)"
                    " GROUP BY a.Pr,a.Tpr,a.Sp,COALESCE(a.Mash,'*')) x"
                    " WHERE Tpr_Mash_Sp.Pr=x.Pr AND Tpr_Mash_Sp.Tpr=x.Tpr AND Tpr_Mash_Sp.Sp=x.Sp"
                    " AND Tpr_Mash_Sp.Mash=x.Mash"));
                // Index linkage to date per resource and space: each
                // contract's last bill.
                ensureColumn(QStringLiteral("Tpr_Mash_Sp"), QStringLiteral("HitAdKo"));
                // The highest Num per contract picks the last bill. Contracts without a bill find
                // no match and keep their value.
                m_u.run(QStringLiteral(
                    "UPDATE Tpr_Mash_Sp SET HitAdKo=x.Hit FROM"
                    " (SELECT Pr,Tpr,MAX(Num) AS Num FROM ctHH GROUP BY Pr,Tpr) y"
                    " INNER JOIN ctHH_Mash_Sp x ON (x.Pr=y.Pr AND x.Tpr=y.Tpr AND x.Num=y.Num)"
                    " WHERE Tpr_Mash_Sp.Pr=x.Pr AND Tpr_Mash_Sp.Tpr=x.Tpr AND Tpr_Mash_Sp.Mash=x.Mash"
                    " AND Tpr_Mash_Sp.Sp=x.Sp"));
            });
        break;
    case 27: group(13); break;
    case 28: createTable("ControlRep_SavedInfo"); break;
    case 29:
        if (missing(QStringLiteral("ControlRep_SavedInfo"), QStringLiteral("Sp")))
            m_u.inBlock([&] {
                const QString key = s.primaryKeyName(QStringLiteral("ControlRep_SavedInfo"));
                if (!key.isEmpty())
                    m_u.run(QStringLiteral("ALTER TABLE ControlRep_SavedInfo DROP CONSTRAINT %1").arg(key));
                // Unlike in bdgTazrim, the default stays here, so an insert that names no space
                // goes under '*'. The old key is dropped beforehand because the new one adds Sp to
                // it.
                m_u.run(QStringLiteral("ALTER TABLE ControlRep_SavedInfo ADD COLUMN Sp varchar(10) NOT NULL DEFAULT '*'"));
                m_u.run(QStringLiteral("ALTER TABLE ControlRep_SavedInfo ADD PRIMARY KEY (Pr,Mon,Mash,Sp)"));
            });
        break;
    case 30: group(14); break;
    case 31:
        createTables({"ControlRep_SavedGlobalInfo", "ctHitkabel"});
        group(15);
        break;
    case 32:
        addWithFix(QStringLiteral("ctHitkabel"), QStringLiteral("Sug"), QStringLiteral("UPDATE ctHitkabel SET Sug=1"));
        break;
    case 33: createTable("ctMeushar"); break;
    case 34:
        if (!s.hasTable(QStringLiteral("ctMeusharNew"))) {
            createTable("ctMeusharNew");
            if (s.hasTable(QStringLiteral("ctMeushar")))
                m_u.inBlock([&] {
                    // The insert reads the VAT rate from the bill, so the column has to exist by
                    // then. A total of 1000 on a bill with 17 % becomes 1170. Approved totals
                    // without a bill of the same number are left out by the inner join, and
                    // ctMeushar itself is kept.
                    ensureColumn(QStringLiteral("ctHH"), QStringLiteral("Mam"));
                    // Each approved total becomes document "1", VAT added.
                    m_u.run(QStringLiteral(
                        "INSERT INTO ctMeusharNew (Pr,Tpr,Num,Hm,Total)"
                        " SELECT a.Pr,a.Tpr,a.Num,'1',a.Total*(b.Mam+100)/100 FROM ctMeushar a"
                        " INNER JOIN ctHH b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"));
                });
        }
        break;
    case 35:
        createTables({"ctThumim", "ctThumPrk"});
        group(16);
        break;
    case 36:
        if (missing(QStringLiteral("ctHH_Mash"), QStringLiteral("TotTashVal")))
            fixPaidValueByResource();
        break;
    case 37:
        createTable("ctHH_Mash_Sp");
        group(17);
        break;
    case 38:
        createTables({"ControlRep_MashInfo", "ControlRep_MashInfo_Mon"});
        group(18);
        break;
    case 39:
        // Resources whose code begins with 4 are temporary.
        addWithFix(QStringLiteral("MashMasad"), QStringLiteral("StiaZmanit"),
                   QStringLiteral("UPDATE MashMasad SET StiaZmanit=1 WHERE left(Mash,1)='4'"));
        break;
    case 40: group(19); break;
    case 41:
        createTables({"ctHHFW", "ctHHFWDet"});
        group(20);
        break;
    case 42:
        if (missing(QStringLiteral("ctHH"), QStringLiteral("MoedTash")))
            fixPaymentDates();
        break;
    case 43: group(21); break;
    case 44:
        createTables({"bdgSa", "ctHashvaaKblList"});
        group(22);
        break;
    case 45:
        createTable("ctHashvaaPrc");
        group(23);
        break;
    case 46:
        // A new database has the table from its catalogue but no kinds yet.
        createTable("MashSugim");
        // The row count decides, not whether the table is new. As soon as one kind is there, the
        // user's own list is taken to be in use and nothing is added.
        if (count(QStringLiteral("SELECT count(*) FROM MashSugim")) == 0)
            m_u.inBlock([&] {
                const QStringList texts = ResourceKindTexts();
                for (int i = 0; i < texts.size(); ++i)
                    m_u.run(QStringLiteral("INSERT INTO MashSugim (Sug,Teur) VALUES (%1,%2)").arg(i + 1).arg(SqlQuoted(texts[i])));
            });
        break;
    case 47:
        createTables({"Matbeot", "ctHozfiles"});
        group(24);
        break;
    case 48: seedCodeTables(); break;
    case 49: group(25); break;
    case 50:
        if (!missing(QStringLiteral("Tpr"), QStringLiteral("Hoz_Mam")))
            m_u.inBlock([&] { m_u.run(QStringLiteral("ALTER TABLE Tpr DROP COLUMN Hoz_Mam")); });
        break;
    case 51: group(26); break;
    case 52:
        // The presence of the column says nothing about its rows, so the test is on the rows
        // themselves and is repeated on each full run. Contracts that have a rounding are not
        // changed.
        if (fullChecks)
            m_u.run(QStringLiteral("UPDATE Tpr SET Rnd_KamMash=3 WHERE Rnd_KamMash IS NULL"));
        if (missing(QStringLiteral("ctHH"), QStringLiteral("TotMiztaber")))
            m_u.inBlock([&] { addCatalogueColumn(QStringLiteral("ctHH"), QStringLiteral("TotMiztaber")); });
        break;
    case 53: group(27); break;
    case 54:
        if (missing(QStringLiteral("ctHH"), QStringLiteral("Nuk_HozBasis")))
            m_u.inBlock([&] {
                addCatalogueColumn(QStringLiteral("ctHH"), QStringLiteral("Nuk_HozBasis"));
                // Each bill version: the summed value of the items of its own
                // contract version, after discounts, as the contract rounds.
                const QString amount = ItemAmountSql(QStringLiteral("CASE WHEN t.IsSp=1 THEN b.Kam ELSE a.Kam END"),
                                                 QStringLiteral("a.Prc"));
                // Multiplying by DoSikum keeps an item with 0 out of the total without removing
                // its row. The bill and the contract version are matched by the same Num, so each
                // bill gets the sum of the version it was made with.
                QStringList sql{
                    QStringLiteral("UPDATE ctHH SET Nuk_HozBasis=x.Shk FROM ("),
                    QStringLiteral("SELECT t.Pr,t.Tpr,t.Num,SUM((%1)*CAST(a.DoSikum AS int)) AS Shk FROM").arg(amount),
                    QStringLiteral("Tpr t INNER JOIN ctKK a ON (t.Pr=a.Pr AND t.Tpr=a.Tpr AND t.Num=a.Num)"),
                    QStringLiteral("LEFT OUTER JOIN (SELECT Pr,Tpr,Num,Sa,SUM(Kam) AS Kam,SUM(COALESCE(KamM,Kam)) AS KamM"
                                   " FROM ctKam GROUP BY Pr,Tpr,Num,Sa) b"),
                    QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)"),
                };
                // The discount joins are appended to the list and have to stand between the FROM
                // part and GROUP BY, which is why the statement is put together in pieces. The
                // line break used for joining also separates the pieces, as they carry no blanks
                // at their ends.
                AddDiscountJoins(sql, QStringLiteral("a"));
                sql << QStringLiteral("GROUP BY t.Pr,t.Tpr,t.Num) x")
                    << QStringLiteral("WHERE ctHH.Pr=x.Pr AND ctHH.Tpr=x.Tpr AND ctHH.Num=x.Num");
                m_u.run(sql.join(QLatin1Char('\n')));
            });
        break;
    case 55: group(28); break;
    default: throw NukError(QStringLiteral("No contracts upgrade step %1").arg(n));
    }
}

// Adds the budget columns where the budget is in use, which the presence of bdgSa shows. Without
// that table the columns on Users and Pr are left out too. Each column has its own block, so a
// later one that fails does not stand in the same block as those added before it.
void TContractsUpgrade::AddBudgetColumns()
{
    if (!m_u.snapshot().hasTable(QStringLiteral("bdgSa")))
        return;
    static const std::pair<const char *, const char *> columns[] = {
        {"Users", "bdgUpdateHarshaot"}, {"Pr", "StartMon"}, {"Pr", "AutoSaDispCode"},
        {"Pr", "EndMon"},               {"bdgSa", "Rem"},   {"bdgSa", "MashHH"},
    };
    for (const auto &entry : columns) {
        const QLatin1String table(entry.first), column(entry.second);
        if (missing(table, column))
            m_u.inBlock([&] { addCatalogueColumn(table, column); });
    }
}

// Fills TotTashVal, the cumulative paid value per bill and resource. Say bill 1 has A 600 and B
// 400 with 900 paid: the shares are 540 and 360. Bill 2 stands at A 900 and B 600 with 1400 paid
// to date: its own amounts are 300 and 200, its payment 500, so the shares are 300 and 200 and the
// running sums 840 and 560, together 1400.
void TContractsUpgrade::fixPaidValueByResource()
{
    m_u.inBlock([&] {
        addCatalogueColumn(QStringLiteral("ctHH_Mash"), QStringLiteral("TotTashVal"));
        // The statement reads TotMiztaber, which step 52 adds, and this runs at step 36, so the
        // column has to be brought in here.
        ensureColumn(QStringLiteral("ctHH"), QStringLiteral("TotMiztaber"));
        // Per bill and resource: this bill's amount (the cumulative amount
        // less the previous bill's), its share of the bill's payment, and
        // the running sum of those shares up to each bill.
        m_u.run(QStringLiteral(
            "WITH m AS ("
            "  SELECT COALESCE(a.Pr,b.Pr) AS Pr,COALESCE(a.Tpr,b.Tpr) AS Tpr,COALESCE(a.Num,b.Num+1) AS Num,"
            "         COALESCE(a.Mash,b.Mash) AS Mash,COALESCE(a.Tot,0)-COALESCE(b.Tot,0) AS Tot"
            "  FROM ctHH_Mash a FULL JOIN ctHH_Mash b"
            "  ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Mash=b.Mash AND a.Num-1=b.Num)),"
            " t AS (SELECT m.*,SUM(Tot) OVER (PARTITION BY Pr,Tpr,Num) AS TotAll FROM m),"
            " h AS ("
            "  SELECT COALESCE(a.Pr,b.Pr) AS Pr,COALESCE(a.Tpr,b.Tpr) AS Tpr,COALESCE(a.Num,b.Num+1) AS Num,"
            "         COALESCE(a.TotMiztaber,0)-COALESCE(b.TotMiztaber,0) AS ThisMonTash"
            "  FROM ctHH a FULL JOIN ctHH b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num-1=b.Num)),"
            " s AS ("
            "  SELECT t.Pr,t.Tpr,t.Num,t.Mash,"
            "         CASE WHEN h.Pr IS NOT NULL AND t.TotAll<>0 THEN t.Tot*h.ThisMonTash/t.TotAll ELSE t.Tot END AS Tot"
            "  FROM t LEFT JOIN h ON (t.Pr=h.Pr AND t.Tpr=h.Tpr AND t.Num=h.Num)),"
            " r AS (SELECT Pr,Tpr,Num,Mash,SUM(Tot) OVER (PARTITION BY Pr,Tpr,Mash ORDER BY Num) AS Tot FROM s)"
            " UPDATE ctHH_Mash SET TotTashVal=r.Tot FROM r"
            " WHERE r.Pr=ctHH_Mash.Pr AND r.Tpr=ctHH_Mash.Tpr AND r.Num=ctHH_Mash.Num AND r.Mash=ctHH_Mash.Mash"));
    });
}

// Fills the three payment dates of each bill from its three numbers of days. A missing number
// gives a missing date, while 0 days is a real term and gives a date.
void TContractsUpgrade::fixPaymentDates()
{
    QSqlQuery q = m_u.connection().exec(QStringLiteral("SELECT TTS_FL FROM Setup LIMIT 1"));
    // Without a Setup row, or with any value other than 1, whole-month terms fall on the last day
    // of the month before.
    const bool firstDay = q.next() && q.value(0).toInt() == 1;
    m_u.inBlock([&] {
        for (const char *c : {"MoedTash", "MoedTash2", "MoedTash3"})
            ensureColumn(QStringLiteral("ctHH"), QLatin1String(c));
        // These are read by the update below, so they must exist even where a database has not had
        // them before; MoedTash alone decides in step 42 whether all this runs.
        for (const char *c : {"TTS", "TTS2", "TTS3"})
            ensureColumn(QStringLiteral("ctHH"), QLatin1String(c));
        m_u.run(QStringLiteral("UPDATE ctHH SET MoedTash=CASE WHEN TTS IS NULL THEN NULL ELSE %1 END,"
                               "MoedTash2=CASE WHEN TTS2 IS NULL THEN NULL ELSE %2 END,"
                               "MoedTash3=CASE WHEN TTS3 IS NULL THEN NULL ELSE %3 END")
                    .arg(paymentDueDateSql(QStringLiteral("WorkMon"), QStringLiteral("TTS"), firstDay),
                         paymentDueDateSql(QStringLiteral("WorkMon"), QStringLiteral("TTS2"), firstDay),
                         paymentDueDateSql(QStringLiteral("WorkMon"), QStringLiteral("TTS3"), firstDay)));
    });
}

// Fills the code tables the contracts rely on. The layout is put right first and the rows are
// counted afterwards, so a table just made anew counts 0 and is filled in the same run.
void TContractsUpgrade::seedCodeTables()
{
    TSchemaSnapshot &s = m_u.snapshot();
    // Item types and contract statuses of the one-language layout: code
    // tables the upgrade fills whole, made anew in the two-language layout.
    for (const char *table : {"ctSugSa", "ctStatusHoz"})
        if (missing(QLatin1String(table), QStringLiteral("LengCode")))
            m_u.inBlock([&] {
                if (s.hasTable(QLatin1String(table)))
                    m_u.run(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
                m_u.run(CreateTableSql(catalogueTable(QLatin1String(table)), s.projectSchema()));
            });
    if (count(QStringLiteral("SELECT count(*) FROM tkzPakalPrk")) < 31)
        SeedStandardChapters(m_db);

    // One row with six counts, read by position below: item types, statuses, VAT kinds, VAT rates,
    // units, and last the VAT rows that equal the earlier seed exactly. It is read once, before
    // any insert, so the tests do not see each other's rows.
    QSqlQuery q = m_u.connection().exec(QStringLiteral(
        "SELECT (SELECT count(*) FROM ctSugSa),(SELECT count(*) FROM ctStatusHoz),(SELECT count(*) FROM Mam_Sug),"
        "(SELECT count(*) FROM Mam),(SELECT count(*) FROM SknYmToNukYm),"
        "(SELECT count(*) FROM Mam WHERE Sug=1 AND Tar=TIMESTAMP '2015-10-01 00:00:00' AND Ahuz=17)"));
    q.next();
    QStringList sql;
    // Twelve is six types in two languages. Any other number means a partial or foreign set, which
    // is cleared and written whole. Just the number is compared, so changed texts survive while
    // the count is right.
    if (q.value(0).toLongLong() != 12)
        sql << QStringLiteral("DELETE FROM ctSugSa") << languageRows(QStringLiteral("ctSugSa"), QStringLiteral("Sug"), kItemTypes);
    if (q.value(1).toLongLong() != 6)
        sql << QStringLiteral("DELETE FROM ctStatusHoz")
            << languageRows(QStringLiteral("ctStatusHoz"), QStringLiteral("Status"), kStatuses);
    if (q.value(2).toLongLong() == 0)
        sql << QStringLiteral("INSERT INTO Mam_Sug (Sug,Teur) VALUES (1,%1)").arg(text("מע\"מ ישראל"))
            << QStringLiteral("INSERT INTO Mam_Sug (Sug,Teur) VALUES (2,%1)").arg(text("מע\"מ רשות פלסטינאית"));
    // Israeli VAT: 17 % from October 2015, 18 % from January 2025. A table
    // that holds the earlier seed alone gets the later rate too, or every
    // document from 2025 on would take 17 % without a word.
    if (q.value(3).toLongLong() == 0)
        sql << QStringLiteral("INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (1,TIMESTAMP '2015-10-01 00:00:00',17)");
    // An empty table gets both rates. One with a single row gets the later rate if that row is
    // exactly the earlier seed. Two or more rows, or one that differs, are taken as the user's own
    // rates and left alone.
    if (q.value(3).toLongLong() == 0 || (q.value(3).toLongLong() == 1 && q.value(5).toLongLong() == 1))
        sql << QStringLiteral("INSERT INTO Mam (Sug,Tar,Ahuz) VALUES (1,TIMESTAMP '2025-01-01 00:00:00',18)");
    if (q.value(4).toLongLong() == 0)
        for (const SknUnit &u : kSknUnits)
            sql << QStringLiteral("INSERT INTO SknYmToNukYm (SknYm,Teur,NukYm) VALUES (%1,%2,%3)")
                       .arg(text(u.skn), text(u.teur), text(u.nuk));
    // The statements go out as one text in the order gathered, so each DELETE comes before the
    // inserts for its table. With nothing gathered no block is opened.
    if (!sql.isEmpty())
        m_u.inBlock([&] { m_u.run(sql.join(QStringLiteral(";\n"))); });
}
