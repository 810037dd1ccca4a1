/*
 * Brings an older database up to the layout this program's code expects. Run takes the step
 * numbers in ascending order under a lock, and RunStep looks a number up in the list of column
 * steps, then in the list of table steps, then in a switch for the steps with logic of their own.
 * A step first tests whether its column, table or default is missing, so a repeated run passes
 * over what is already there. Statements that alter something go through change(), which counts
 * them. The billed-quantity function is looked for on each Run, with or without the steps.
 */
#include "DunraUpgrade.h"

#include "BilledQuantity.h"

#include "business/CustomerNumber.h"
#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/lib/SqlLiterals.h"
#include "core/schema/SchemaCatalogue.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>

namespace Dunra {

namespace {

// A step that adds the catalogue's columns when its tested (first) column
// is missing.
struct TColumnStep
{
    // RunStep returns at the first entry with this number, so a number may stand once across this
    // list, tableSteps and the switch together; a second entry would not be reached.
    int step;
    const char *table;
    const char *schema; // "" = where the table resolves
    // The first name decides for the whole step: step 47 looks for tk_NidhaTar, and if that is
    // present tk_NidhaBy is not asked about. The list must not be empty, since RunStep takes
    // first() unchecked.
    QStringList columns;
};

// Counts from 1, so ("htm", 3) gives htm1, htm2, htm3. The steps that use it test the name ending
// in 1.
QStringList numbered(const char *prefix, int count)
{
    QStringList out;
    for (int n = 1; n <= count; ++n)
        out << QLatin1String(prefix) + QString::number(n);
    return out;
}

// Built on the first call and kept, because the string lists need construction at run time. The
// order of execution comes from the numbers and not from the position here. Numbers absent from
// this list belong to tableSteps or to the switch in RunStep. A new step needs the next free
// number and a higher StepCount, or Run will not reach it.
const std::vector<TColumnStep> &columnSteps()
{
    static const std::vector<TColumnStep> steps{
        {4, "Hm_Hitkabel", "", {"Sug"}},
        {5, "Hm_Hitkabel", "", {"Rem"}},
        {6, "TmDet", "", {"NirshamBaMelay"}},
        {7, "TmDet", "", {"BySys"}},
        {8, "TmDet", "", {"MisSiduri"}},
        {9, "Hm", "", {"EikuvHatima"}},
        {10, "Hm", "", {"ExpensePr"}},
        {11, "Hm", "", {"ExpenseGrp"}},
        {12, "Hm", "", {"ExpenseSaif"}},
        {13, "Hm", "", {"ExpenseorderNum"}},
        {14, "Hm", "", {"Hakzaa"}},
        {15, "Zudevu", "", {"Heder"}},
        {16, "Zudevu", "", {"Degem"}},
        {17, "Setup", "", {"HmCodeDisgitsOnly"}},
        {18, "Setup", "", {"DunraDfltTkufa"}},
        {19, "Setup", "", {"ForceMashStopInsert"}},
        {20, "Setup", "", {"DocDir"}},
        {21, "Setup", "", {"EsikaotForceFromEiska"}},
        {22, "Setup", "", {"EsikaotForceClose"}},
        {23, "Setup", "", {"EnterMugashAllowClose"}},
        {24, "Setup", "", {"HatamaVal"}},
        {25, "Setup", "", {"HmRep_Logo"}},
        {26, "Setup", "", {"AddTkzMashToBill"}},
        {27, "Setup", "", {"AddTkzMashToHm"}},
        {28, "Setup", "", {"DispNukItemsListForHelpInHm"}},
        {29, "Setup", "", {"SetMugashValAsDflt"}},
        {31, "Zudevu", "", {"IgnoreHoz"}},
        {33, "Users", "dbkbl", {"UpdateFieldMovedToHH"}},
        {34, "Setup", "", {"LocalSys"}},
        {35, "Setup", "", {"HmHHRepOnNewPage"}},
        {36, "HmDet", "", {"Nivdak"}},
        {37, "Hm", "", {"HasumLeEishur"}},
        {38, "Hm", "", {"FileName"}},
        {40, "tk_StatusPortal", "", {"AllowEdit"}},
        {41, "Tm", "", {"FileName"}},
        {42, "Tm", "", {"tk_NiklatBaPortal"}},
        {43, "Hm", "", {"tk_NiklatBaPortal"}},
        {44, "Tm", "", {"tk_HuzanBaPortal"}},
        {45, "Hm", "", {"tk_HuzanBaPortal"}},
        {46, "Hm", "", {"tk_Nidha"}},
        {47, "Hm", "", {"tk_NidhaTar", "tk_NidhaBy"}},
        {48, "Hm", "", {"b2b_rem"}},
        {49, "Hm", "", {"FileNameNosaf"}},
        {50, "Hm", "", {"FileName2"}},
        {51, "Tm", "", {"FileName2"}},
        {52, "Hm", "", {"HasumLeEishurRem"}},
        {53, "Hm", "", {"Han"}},
        {54, "Hm", "", {"MisEiska"}},
        {56, "TmDet", "", {"ItemNukFac", "ItemNuk"}},
        {57, "HmDet", "", {"ItemNuk"}},
        {58, "Hm", "", {"TarInsert"}},
        {59, "Hm", "", {"HitkabelDate"}},
        {60, "Tm", "", {"TarInsert"}},
        {61, "Pr", "", {"IsMihraz"}},
        {62, "Setup", "", {"LongHmRep"}},
        {66, "HmLog", "", {"PrevPr", "PrevSpk", "PrevHm"}},
        {67, "HmLog", "", {"TotMugash"}},
        {68, "HmLog", "", {"Tar"}},
        {69, "htmTahanot", "", {"DalegBeLogis"}},
        {70, "htmTahanot", "", {"DalegBeHatima"}},
        {72, "htmAhrai", "", {"UserName2"}},
        {73, "htmAhrai", "", {"BatelKodmim"}},
        {74, "htmAhrai", "", {"AsherKodmim"}},
        {75, "Hm", "", numbered("htm", 9)},
        {76, "Hm", "", numbered("Tar_htm", 9)},
        {77, "Hm", "", numbered("User_htm", 9)},
        {84, "ExportHmData", "", {"PerMaam"}},
        {85, "ExportHmData", "", {"TimeInserted"}},
        {86, "ExportHmData", "", {"TimeUpdated"}},
        {87, "ExportHmData", "", {"TotWithMam"}},
        {88, "ExportHmData", "", {"IsMass"}},
        {89, "ExportHmData", "", {"Export2Chash"}},
        {90, "ExportHmData", "", {"DbName"}},
        {91, "ExportHmData", "", {"MoedTash"}},
        {93, "HmExportHiuvim", "", {"DbName"}},
        {94, "Pr", "", {"ExportDbName"}},
        {95, "Setup", "", {"TakeMeashrimList"}},
        {96, "Pr", "", {"PrGrpHH"}},
        {97, "Users", "dbkbl", {"EishurHm"}},
        {98, "Hm", "", {"UserMaavirToHH"}},
        {99, "Hm", "", {"UserMaavirToHHKizuz"}},
        {100, "Hm", "", {"TarMaavirToHH"}},
        {101, "Hm", "", {"TarMaavirToHHKizuz"}},
        {102, "Hm", "", {"TarEishur"}},
        {103, "Hm", "", {"UserMeasher"}},
        {104, "Hm", "", {"UserMazin"}},
        {105, "Tm", "", {"UserMazin"}},
        {109, "Setup", "", {"IncludeHmHHRepIfNotForTashlum"}},
        {110, "Hm", "", {"WasMovedToHH"}},
        {111, "Hm", "", {"TotMugashWithMam"}},
        {112, "Hm", "", {"HeshEiska"}},
        {113, "Hm", "", {"MoveToHH"}},
        {114, "Hm", "", {"RemYomanHH"}},
        {115, "Hm", "", {"RemYomanHHHiuv"}},
        {116, "Hm", "", {"MovedToHHTar"}},
        {117, "Users", "dbkbl", {"UpdateHmMovedToHH"}},
        {118, "Hm", "", {"MamMugash"}},
        {119, "Hm", "", {"DontMoveToHH"}},
        {120, "Hm", "", {"MoveToHHKizuz"}},
        {121, "Hm", "", {"WasMovedToHHKizuz"}},
        {122, "Hm", "", {"MovedToHHKizuzTar"}},
        {123, "Setup", "", {"UseStatusMeusharForHM"}},
        {124, "Setup", "", {"EnterTotMugashWithMam"}},
        {125, "Setup", "", {"EnterMamMugash"}},
        {126, "Setup", "", {"TotMugashWithMamDelta"}},
        {127, "Setup", "", {"MamMugashDelta"}},
        {128, "MashMasad", "", {"Adish"}},
        {130, "HmExportHiuvim", "", {"HiuvShikly"}},
        {131, "HmExportHiuvim", "", {"TosefetAhuzim"}},
        // Read by the framework-deal list of the invoice lines and by the
        // equipment stock's right; older databases never had them.
        {132, "HozMisgeret", "", {"Hevra"}},
        {133, "Users", "dbkbl", {"Ziud_Enabled"}},
    };
    return steps;
}

// The steps that create a table when it is missing.
struct TTableStep
{
    int step;
    const char *table;
};

// A table has to be created at a lower number than the steps that add columns to it: HmLog is made
// in step 63 and extended in 66 to 68, htmAhrai is made in 71 and extended in 72 to 74.
const TTableStep tableSteps[] = {
    {2, "Hm_Hitkabel"},   {3, "Tm_LogEishur"},   {63, "HmLog"},          {64, "HmDeleted"},
    {65, "htmTahanot"},   {71, "htmAhrai"},      {78, "HmMeashrim"},     {79, "HmDetLog"},
    {80, "HmExportHiuvim"}, {81, "HmExportData"}, {82, "ExportHmData"}, {83, "ExportLevel1ToVendor"},
    {92, "Exported2Chashav"},
};

// The schema's lock key of this program's steps.
class UpgradeLock
{
public:
    // Waits until no other session holds the key. For a schema "abc" the key is the hash of
    // 'abc.dunra', so programs working on other schemas are not held up. The lock belongs to the
    // session and not to a transaction, so it outlasts the commits of the single steps and has to
    // be given back explicitly.
    UpgradeLock(DbConnection &c, const QString &schema)
        : m_c(c), m_key(SqlQuoted(QString(schema + QStringLiteral(".dunra"))))
    {
        m_c.exec(QStringLiteral("SELECT pg_advisory_lock(hashtext(%1))").arg(m_key));
    }
    ~UpgradeLock()
    {
        // The destructor also runs while a failed step's exception is on its way out, and a second
        // exception then would end the program. If the connection itself is lost, the server frees
        // the lock together with the session.
        try {
            m_c.exec(QStringLiteral("SELECT pg_advisory_unlock(hashtext(%1))").arg(m_key));
        } catch (...) {
        }
    }

private:
    // Lock and unlock must go through the same session, so the connection is held by reference and
    // has to outlive this object.
    DbConnection &m_c;
    QString m_key;
};

} // namespace

TDunraUpgrade::TDunraUpgrade(TDatabase *database)
    : m_db(database), m_u(RequireConnection(database))
{
}

// The tests run from left to right and stop at the first that settles the answer, so on a
// bootstrap connection the setting is not read. Without an application object bootstrap is false,
// and the setting and the customer number decide.
bool TDunraUpgrade::FullChecks() const
{
    const bool bootstrap = AppObjectExists() && AppObject()->ConnectionStringReady;
    return !bootstrap && GetAlwaysCheckNewFields(m_db) && !IsCustomer1000Or1070(m_db);
}

// A step that raises ends the run: the lock is released on the way out, the later steps are not
// tried, and the function below is not looked for in this run.
void TDunraUpgrade::Run(bool fullChecks)
{
    if (fullChecks) {
        // The schema in which the Setup table is found names the lock. The lock ends with this
        // block, before the function is looked for.
        UpgradeLock lock(m_u.connection(), m_u.snapshot().schemaOf(QStringLiteral("Setup")));
        for (int n = 1; n <= StepCount; ++n)
            RunStep(n);
    }
    EnsureBilledQuantityFunction();
}

// Takes a plain table name or one with its schema, such as dbkbl.Users in step 33.
bool TDunraUpgrade::missing(const QString &table, const QString &column)
{
    return m_u.lacksColumn(table, column);
}

QString TDunraUpgrade::qualified(const QString &table)
{
    return m_u.qualified(table);
}

// The count goes up after the statement has succeeded. Updates that fill data, such as the one in
// step 107, are counted as well as changes of the layout.
void TDunraUpgrade::change(const QString &sql)
{
    m_u.run(sql);
    ++m_changes;
}

// Names and types come from the catalogue, and a table or column it does not describe raises an
// error before any statement for it is run. Callers wrap this in inBlock, so an error at the
// second column also takes back the first.
void TDunraUpgrade::addColumns(const QString &table, const QStringList &columns, const char *schema)
{
    const TTableSpec *spec = FindCatalogueTable(table, QLatin1String(schema));
    if (!spec)
        throw NukError(QStringLiteral("No description of table %1").arg(table));
    // A given schema is put in front as it stands, giving dbkbl.Users; an empty one leaves the
    // place to qualified(). The pointer is read at once, so it must not be null.
    const QString target = *schema ? QString(QLatin1String(schema) + QLatin1Char('.') + table) : qualified(table);
    for (const QString &column : columns) {
        // A column of the step that an older run already added stays.
        if (!missing(target, column))
            continue;
        const TColumnSpec *c = FindCatalogueColumn(*spec, column);
        if (!c)
            throw NukError(QStringLiteral("No description of column %1.%2").arg(table, column));
        change(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(target, QLatin1String(c->name), ColumnDefinition(*c)));
    }
}

// The table goes into the project's schema. Whether it already exists is for the caller to test
// first.
void TDunraUpgrade::createTable(const QString &table)
{
    const TTableSpec *spec = FindCatalogueTable(table);
    if (!spec)
        throw NukError(QStringLiteral("No description of table %1").arg(table));
    change(CreateTableSql(*spec, m_u.snapshot().projectSchema()));
}

void TDunraUpgrade::rebuildOldReceipts()
{
    // The receipts of an earlier layout are carried into the new one: the
    // columns both layouts have keep their values. A row the new key or a
    // required column refuses fails the step, and the old table stays as it
    // was (one transaction) rather than lose a receipt.
    const QString table = qualified(QStringLiteral("Hm_Hitkabel"));
    const TTableSpec *spec = FindCatalogueTable(QStringLiteral("Hm_Hitkabel"));
    if (!spec)
        throw NukError(QStringLiteral("No description of table Hm_Hitkabel"));
    QStringList common;
    // Collects, in catalogue order, the columns that the old table has too. The same list serves
    // the copy and the insert, so values are matched by name; columns known to the old layout
    // alone are dropped with it.
    for (const TColumnSpec &c : spec->columns)
        if (m_u.snapshot().hasColumn(QStringLiteral("Hm_Hitkabel"), QLatin1String(c.name)))
            common << QLatin1String(c.name);
    const QString list = common.join(QLatin1Char(','));
    // ON COMMIT DROP ties the copy to the surrounding transaction. Run outside inBlock, the copy
    // would vanish at the end of its own statement and the insert below would find nothing.
    change(QStringLiteral("CREATE TEMP TABLE hm_hitkabel_earlier ON COMMIT DROP AS SELECT %1 FROM %2").arg(list, table));
    // The rows are already in the copy, and the name has to be free before the new table is
    // created.
    change(QStringLiteral("DROP TABLE %1").arg(table));
    change(CreateTableSql(*spec, m_u.snapshot().projectSchema()));
    change(QStringLiteral("INSERT INTO %1.Hm_Hitkabel (%2) SELECT %2 FROM hm_hitkabel_earlier")
               .arg(m_u.snapshot().projectSchema(), list));
}

void TDunraUpgrade::setDefault(const QString &table, const QString &column, const QString &value)
{
    // The original named these defaults as constraints; here a column's
    // default is part of the column, and a missing one is set.
    const QString target = qualified(table);
    // Splits "schema.table" at the dot for the two separate conditions of the query.
    const int dot = target.indexOf(QLatin1Char('.'));
    // PostgreSQL stores unquoted names in lower case, so the names are lowered before they are
    // compared.
    QSqlQuery q = m_u.connection().execPrepared(
        QStringLiteral("SELECT column_default FROM information_schema.columns WHERE table_schema=lower(?) AND "
                       "table_name=lower(?) AND column_name=lower(?)"),
        {target.left(dot), target.mid(dot + 1), column});
    // No row means the column does not exist; a value means it already has a default, which is
    // kept even if it differs from the wanted one.
    if (!q.next() || !q.value(0).isNull())
        return;
    // A default acts on later inserts; rows that hold Null now keep it.
    m_u.inBlock([&] { change(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT %3").arg(target, column, value)); });
}

void TDunraUpgrade::fillPaymentDates(const QString &table, const QString &month, const QString &join)
{
    // The payment date of a document under its supplier's terms (days): the
    // first of its month moved by (days / 30) + 1 months, then (days % 30) - 1
    // days further, a remainder of 0 counting as 1; no terms: the first of
    // the next month.
    const QString t = qualified(table);
    // With a month value of 15 March and terms of 45 days, mm is 1 and dd is 15: 1 March, plus 2
    // months, plus 14 days, gives 15 May. Terms of 60 give 1 June, no terms 1 April. QString::arg
    // could also read %30 as a place marker, but the four values fill the four lowest numbers, %1
    // to %4, and the remainder operator survives; a fifth value would overwrite it.
    change(QStringLiteral("UPDATE %1 SET MoedTash=CAST(x.Mon - interval '14 days' + make_interval(months => COALESCE(x.mm,0)+1) "
                          "+ make_interval(days => COALESCE(x.dd,1)-1) AS timestamp(0)) FROM "
                          "(SELECT a.Pr,a.Spk,a.%2,CAST(a.%3 AS timestamp) AS Mon,CAST(b.TTS AS integer)/30 AS mm,"
                          "CASE WHEN CAST(b.TTS AS integer)%30=0 THEN 1 ELSE CAST(b.TTS AS integer)%30 END AS dd "
                          "FROM %1 a LEFT OUTER JOIN SpkToSpkHH b ON (a.Spk=b.Spk)) x "
                          "WHERE %4.Pr=x.Pr AND %4.Spk=x.Spk AND %4.%2=x.%2")
               .arg(t, join, month, t.section(QLatin1Char('.'), -1)));
}

// A number known to none of the three places ends in the default branch and does nothing.
void TDunraUpgrade::RunStep(int step)
{
    for (const TColumnStep &s : columnSteps()) {
        if (s.step != step)
            continue;
        const QString table = QLatin1String(s.table);
        const QString tested = *s.schema ? QString(QLatin1String(s.schema) + QLatin1Char('.') + table) : table;
        // The test stands outside inBlock, so a step with nothing to add starts no transaction.
        if (missing(tested, s.columns.first()))
            m_u.inBlock([&] { addColumns(table, s.columns, s.schema); });
        return;
    }
    for (const TTableStep &s : tableSteps) {
        if (s.step != step)
            continue;
        if (!m_u.snapshot().hasTable(QLatin1String(s.table)))
            m_u.inBlock([&] { createTable(QLatin1String(s.table)); });
        return;
    }
    switch (step) {
    // The old receipts layout is recognised by having Pr but not FL1. Where the table does not
    // exist, Pr is not found either, and step 2 creates it.
    case 1:
        if (m_u.snapshot().hasColumn(QStringLiteral("Hm_Hitkabel"), QStringLiteral("Pr"))
            && !m_u.snapshot().hasColumn(QStringLiteral("Hm_Hitkabel"), QStringLiteral("FL1")))
            m_u.inBlock([&] { rebuildOldReceipts(); });
        return;
    case 30:
        setDefault(QStringLiteral("SpkToSpkHH"), QStringLiteral("Pnimi"), QStringLiteral("0"));
        return;
    case 32:
        setDefault(QStringLiteral("Pr"), QStringLiteral("Active"), QStringLiteral("1"));
        return;
    // One column stands for the whole group in two tables and a third table. The parts that are
    // already there are skipped one by one, and step 40 then extends tk_StatusPortal.
    case 39:
        if (missing(QStringLiteral("Tm"), QStringLiteral("tk_Eishur_User")))
            m_u.inBlock([&] {
                addColumns(QStringLiteral("Tm"), {QStringLiteral("tk_Eishur_User"), QStringLiteral("tk_Eishur_Tar"),
                                                  QStringLiteral("tk_Eishur_Status"), QStringLiteral("tk_RemSpk"),
                                                  QStringLiteral("tk_StatusPortal")});
                addColumns(QStringLiteral("TmDet"), {QStringLiteral("tk_KamPortal"), QStringLiteral("Rem")});
                if (!m_u.snapshot().hasTable(QStringLiteral("tk_StatusPortal")))
                    createTable(QStringLiteral("tk_StatusPortal"));
            });
        return;
    // Reads Hm.MisEiska, which step 54 adds, so it has to come after that step.
    case 55:
        if (missing(QStringLiteral("HmDet"), QStringLiteral("MisEiska")))
            m_u.inBlock([&] {
                addColumns(QStringLiteral("HmDet"), {QStringLiteral("MisEiska")});
                // The lines of an invoice tied to a deal carry its number.
                change(QStringLiteral("UPDATE %1 SET MisEiska=Hm.MisEiska FROM %2 Hm WHERE Hm.Pr=HmDet.Pr AND "
                                      "Hm.Spk=HmDet.Spk AND Hm.Hm=HmDet.Hm AND Hm.MisEiska IS NOT NULL")
                           .arg(qualified(QStringLiteral("HmDet")) + QStringLiteral(" HmDet"), qualified(QStringLiteral("Hm"))));
            });
        return;
    // Column and values belong in one block: if the fill fails, the column goes too, and the next
    // start finds it missing and does both again. Steps 55, 107 and 108 rest on the same rule.
    case 106:
        if (missing(QStringLiteral("Hm"), QStringLiteral("MoedTash")))
            m_u.inBlock([&] {
                addColumns(QStringLiteral("Hm"), {QStringLiteral("MoedTash")});
                fillPaymentDates(QStringLiteral("Hm"), QStringLiteral("WorkMom"), QStringLiteral("Hm"));
            });
        return;
    case 107:
        if (missing(QStringLiteral("Hm"), QStringLiteral("AhuzMam")))
            m_u.inBlock([&] {
                addColumns(QStringLiteral("Hm"), {QStringLiteral("AhuzMam")});
                // Gives every invoice present at this moment the same percent. Once the column
                // exists the step is skipped, so later values are not overwritten.
                change(QStringLiteral("UPDATE %1 SET AhuzMam=16.5").arg(qualified(QStringLiteral("Hm"))));
            });
        return;
    case 108:
        if (missing(QStringLiteral("Bills"), QStringLiteral("MoedTash")))
            m_u.inBlock([&] {
                addColumns(QStringLiteral("Bills"), {QStringLiteral("MoedTash")});
                fillPaymentDates(QStringLiteral("Bills"), QStringLiteral("Mon"), QStringLiteral("Num"));
            });
        return;
    case 129:
        // Only some installations keep the bookkeeping payments table: its
        // absence (or any failure here) does not stop the upgrade.
        try {
            if (m_u.snapshot().hasTable(QStringLiteral("ctHH_Tash"))
                && missing(QStringLiteral("ctHH_Tash"), QStringLiteral("HeshNum"))) {
                const QString table = qualified(QStringLiteral("ctHH_Tash"));
                m_u.inBlock([&] { m_u.tryRun(QStringLiteral("ALTER TABLE %1 ADD COLUMN HeshNum varchar(15) NULL").arg(table)); });
                // tryRun does not report a failure here, so the column is looked for again and the
                // change is counted only if it arrived.
                if (!missing(QStringLiteral("ctHH_Tash"), QStringLiteral("HeshNum")))
                    ++m_changes;
            }
        } catch (const std::exception &) {
        }
        return;
    default:
        return;
    }
}

// to_regprocedure gives Null for an unknown function instead of an error. It matches the argument
// types as well as the name, so a function of the same name with other arguments does not count.
void TDunraUpgrade::EnsureBilledQuantityFunction()
{
    // One question, without reading the catalogue: this runs at every start.
    QSqlQuery q = m_u.connection().exec(
        QStringLiteral("SELECT current_schema(), to_regprocedure(current_schema() || "
                       "'.billed_quantity(double precision,double precision,double precision)') IS NOT NULL"));
    if (!q.next() || q.value(1).toBool())
        return;
    // The schema comes from the same answer as the test, so the function is created exactly where
    // it was looked for.
    const QString schema = q.value(0).toString();
    m_u.inBlock([&] { change(BilledQuantityFunctionSql(schema)); });
}

} // namespace Dunra
