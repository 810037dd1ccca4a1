/*
 * Brings an existing database up to the columns the program expects, and tells callers which
 * columns the users table really has. AddRightsColumnsOn walks the fixed step list in order,
 * compares each step with the catalogue and runs a statement only for what is missing, so it can
 * be repeated at each login. Steps go either to the project's schema or to the central one.
 * Whether the application object reports its connection string ready governs two things:
 * AddRightsColumnsOn then does nothing, and CentralSchema answers with the connection's own schema
 * instead of "dbkbl".
 */
#include "RightsColumns.h"

#include "core/data/AppNuk.h"
#include "core/schema/NewDatabase.h"
#include "platform/db/DbConnection.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Selects the schema of a step: Project is the name given by ProjectSchemaName, Central is
// "dbkbl".
enum class Place { Project, Central };

// One test-and-add step. When the column is missing, the statements run in
// order ("%1" stands for the table's schema-qualified name). A step with a
// copy runs its test, addition and copy in one transaction.
struct Step
{
    // Part of the cache key together with the table, so tables of the same name in both schemas
    // are kept apart.
    Place place;
    // Lower-cased before use, since PostgreSQL stores unquoted names in lower case and the
    // catalogue is compared exactly.
    const char *table;
    // Goes unquoted into ALTER TABLE, so its capitals serve only the reader; the presence test
    // uses the lower-case form.
    const char *column;
    // Existing rows take the default, so "DEFAULT 1" gives a new right to all present users and
    // "DEFAULT 0" withholds it. NOT NULL needs a default here, because PostgreSQL refuses such a
    // column without one on a table that has rows. A nullptr marks the step that creates a table.
    const char *definition; // what follows "ADD COLUMN IF NOT EXISTS <column>"
    // Reads another column of the same table, which must exist by then.
    // Contracts_UpdateStatus_Down copies Contracts_EditHoz, so the step adding Contracts_EditHoz
    // has to stay earlier in the list.
    const char *copy;       // UPDATE run after the addition, or nullptr
};

// SpkUpdates is created by its own statement (row of column Spk).
const Step kSteps[] = {
    {Place::Project, "Setup_ext1", "CodAvtaha", "varchar(50) NULL", nullptr},
    {Place::Central, "SpkUpdates", "Spk", nullptr, nullptr},
    {Place::Project, "Pr", "RamdorLevel1Code", "varchar(10) NULL", nullptr},
    {Place::Project, "Pr", "RamdorLevel2Code", "varchar(10) NULL", nullptr},
    {Place::Central, "Users", "mtxDeleteOrder", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "OnlyUpdated", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "CanExportHH", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "ctHH_UpdatePrcWithBtz1", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "OnlyUpdatedTkufa", "integer NOT NULL DEFAULT 12", nullptr},
    {Place::Central, "Users", "OnlyUpdatedLocal", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "OnlyUpdatedTkufaLocal", "integer NOT NULL DEFAULT 12", nullptr},
    {Place::Central, "Users", "Dizidu_Enabled", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Central, "Users", "UpdateDiziduTkz", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Project, "Setup", "AutoMdd", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Project, "Setup", "AutoMdd_Bnia", "integer NULL", nullptr},
    {Place::Project, "Setup", "AutoMdd_Zarhan", "integer NULL", nullptr},
    {Place::Project, "Setup", "RemOrderEng", "varchar(250) NULL", nullptr},
    {Place::Project, "Setup", "PageLogoEng", "varchar(150) NULL", nullptr},
    {Place::Central, "Users", "HagblatHafaka", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Project, "Setup", "ZimzumDapim", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Project, "Setup", "HmRep_Logo", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "HasimatEishurHM", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "HafakatTfukotRep", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "UpdataHagashaInfo", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Central, "Users", "UpdateKamM", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "UpdateSaInManySp", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "UpdateSaInDiv", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "UpdateSaInDiv1", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "Contracts_UpdateSa", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Project, "Setup", "ForceSaListForPr", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Project, "Setup", "MarkIsMakor", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Project, "Setup", "DispDocHozOnHozStatusUpdate", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Project, "Setup", "DocHoz1", "varchar(150) NULL", nullptr},
    {Place::Project, "Setup", "DocHoz2", "varchar(150) NULL", nullptr},
    {Place::Project, "Setup", "DocHoz2Total", "double precision NULL", nullptr},
    {Place::Central, "Users", "ctHH_MeasherLevel_Hozaot", "integer NULL",
     "UPDATE %1 SET ctHH_MeasherLevel_Hozaot=ctHH_MeasherLevel"},
    {Place::Central, "Users", "UpdateTablePr", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Central, "Users", "UpdateSpk", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Central, "Users", "UpdateTableMash", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Central, "Users", "UpdateMadadim", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Project, "Setup", "ForceCharSet", "integer NULL", nullptr},
    {Place::Central, "Users", "SlowNet", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "Tafkid", "varchar(50) NULL", nullptr},
    {Place::Central, "Users", "tkzBackOfficeSug", "integer NULL", nullptr},
    {Place::Central, "Users", "AllMihrazim", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "DatabaseName", "varchar(20) NULL", nullptr},
    {Place::Central, "Users", "TakzivSql", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "tkzBackOffice", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "SpkListKind", "integer NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "FullName", "varchar(50) NULL", nullptr},
    {Place::Central, "Users", "ZudevuShowPrcList", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "EishurHm", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "EidkunMam", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "EidkunMoedTash", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "Contracts_HH_MoveToHH_Enabled", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "Contracts_ReadOnlySystem", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "Contracts_Enabled", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "Contracts_EditHoz", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "Contracts_UpdateDivOver100", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "Contracts_UpdateStatus", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "Users", "Contracts_UpdateStatus_Down", "smallint NOT NULL DEFAULT 0",
     "UPDATE %1 SET Contracts_UpdateStatus_Down=Contracts_EditHoz"},
    {Place::Central, "SpkToSpkHH", "Mukpe", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "SpkToSpkHH", "Logisti", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "SpkToSpkHH", "Misradi", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "SpkToSpkHH", "Sug_IsSpk", "smallint NOT NULL DEFAULT 1", nullptr},
    {Place::Central, "SpkToSpkHH", "Sug_IsKbl", "smallint NOT NULL DEFAULT 0", nullptr},
    {Place::Central, "SpkToSpkHH", "HP", "varchar(20) NULL", nullptr},
};

// Schema and table must arrive as the catalogue stores them, since the comparison is exact. The
// names returned are in lower case, so look-ups must use that form. A table that does not exist
// gives an empty set and no error.
QSet<QString> columnsOf(DbConnection &c, const QString &schema, const QString &table)
{
    QSqlQuery q = c.execPrepared(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                                "WHERE table_schema=? AND table_name=?"),
                                 {schema, table});
    QSet<QString> names;
    while (q.next())
        names.insert(q.value(0).toString().toLower());
    return names;
}

} // namespace

QString CentralSchema(DbConnection &connection)
{
    // The existence test comes first, so AppObject is not asked for when there is no such object.
    if (AppObjectExists() && AppObject()->ConnectionStringReady)
        return connection.schema().toLower();
    return QStringLiteral("dbkbl");
}

// Keyed by the lower-case name, so callers must search in lower case; the value holds the name as
// stored and its data type. The hash is empty when the schema has no users table.
QHash<QString, TUsersColumn> UsersColumns(DbConnection &connection)
{
    QSqlQuery q = connection.execPrepared(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                                         "WHERE table_schema=? AND table_name='users'"),
                                          {CentralSchema(connection)});
    QHash<QString, TUsersColumn> columns;
    while (q.next()) {
        const QString name = q.value(0).toString();
        columns.insert(name.toLower(), {name, q.value(1).toString()});
    }
    return columns;
}

void AddRightsColumnsOn(DbConnection &c)
{
    // The same test as in CentralSchema, where a ready connection string means that the central
    // tables are in the connection's own schema. The fixed "dbkbl" below would then be the wrong
    // place.
    if (AppObjectExists() && AppObject()->ConnectionStringReady)
        return;
    const QString project = ProjectSchemaName(c);
    const QString central = QStringLiteral("dbkbl");
    // One catalogue read per table, kept up to date as columns are added.
    QHash<QString, QSet<QString>> known;
    // The order of the list is the order of execution, which matters to steps that copy from a
    // column added by an earlier one.
    for (const Step &s : kSteps) {
        const QString schema = s.place == Place::Central ? central : project;
        const QString table = QString::fromLatin1(s.table).toLower();
        const QString column = QString::fromLatin1(s.column).toLower();
        const QString qualified = schema + QLatin1Char('.') + table;
        // Many steps share a table, so the catalogue is read at the first one and the set is
        // reused. The iterator stays valid through the step because nothing more is inserted into
        // known until the next one.
        auto it = known.find(qualified);
        if (it == known.end())
            it = known.insert(qualified, columnsOf(c, schema, table));
        // Leaves before any ALTER TABLE: even with IF NOT EXISTS that statement takes an exclusive
        // lock on the table, which would make each login wait for the users at work.
        if (it->contains(column))
            continue;
        // Here the missing column Spk stands for the whole missing table, as columnsOf returns an
        // empty set for it.
        if (!s.definition) {
            // timestamp(0) keeps whole seconds, so the primary key allows one row per Spk and
            // second. IF NOT EXISTS covers another workstation that created the table after the
            // catalogue was read.
            c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n"
                                  "\tSpk integer NOT NULL,\n"
                                  "\tTar timestamp(0) NOT NULL,\n"
                                  "PRIMARY KEY (Spk,Tar))")
                       .arg(qualified));
            *it = columnsOf(c, schema, table);
            continue;
        }
        // For SlowNet this gives "ALTER TABLE dbkbl.users ADD COLUMN IF NOT EXISTS SlowNet
        // smallint NOT NULL DEFAULT 0". IF NOT EXISTS makes the statement harmless when another
        // workstation has added the column since the catalogue was read.
        const QString add = QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
                                .arg(qualified, QLatin1String(s.column), QLatin1String(s.definition));
        // Without a copy no lock or transaction of its own is needed: whichever workstation adds
        // the column, the result is the same.
        if (!s.copy) {
            c.exec(add);
            // Entered in lower case, like the names from columnsOf, so the cached set stays true
            // for later steps on the table.
            it->insert(column);
            continue;
        }
        // The copy must run only for a column this very step added: another
        // workstation logging in at the same moment waits for the lock and
        // then finds the column present.
        DbTransaction tr(c);
        // This mode conflicts with itself and with writers, while plain reads go on. It is held to
        // the end of the transaction, so no row can change between the addition and the copy.
        c.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(qualified));
        // The cached set was read before the lock was granted and may be out of date, so the
        // catalogue is asked again under the lock.
        if (!columnsOf(c, schema, table).contains(column)) {
            c.exec(add);
            // The UPDATE has no WHERE and sets all rows: a user with Contracts_EditHoz 1 starts
            // with Contracts_UpdateStatus_Down 1. Run a second time, it would overwrite values
            // changed since.
            c.exec(QString::fromLatin1(s.copy).arg(qualified));
        }
        // Releases the lock and shows the column and its copied values to others together, so
        // nobody sees the bare default in between.
        tr.commit();
        // True in both cases, whether this step added the column or found it present under the
        // lock.
        it->insert(column);
    }
}
