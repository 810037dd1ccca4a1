/*
 * Brings the orders program's tables up to the catalogue's definitions by numbered steps, each of
 * which looks at the database first and changes it only where something is lacking. Run picks the
 * step numbers, and RunStep looks a number up in the table of column additions, then falls to a
 * switch for steps of another shape. Columns are added through addColumns, which takes their
 * definitions from the catalogue. Statements built here go through change, which runs and counts
 * them, while step 35 leaves its work to a shared helper and counts the result itself.
 */
#include "ZudevuUpgrade.h"

#include "business/CustomerNumber.h"
#include "core/data/AppNuk.h"
#include "core/data/ConnectionSetup.h"
#include "core/lib/QueryFactory.h"
#include "core/schema/SchemaCatalogue.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QSqlQuery>

namespace Zudevu {

namespace {

// A step that adds the catalogue's columns when its test column is missing.
struct TColumnStep
{
    // The number RunStep matches on, so a row's place in the list does not set when it runs.
    // Numbers without a row (3, 11, 29 and 35) are handled by the switch.
    int step;
    const char *table;
    const char *schema; // "" = where the table resolves
    QStringList columns; // the first is the tested one
};

const std::vector<TColumnStep> &columnSteps()
{
    static const std::vector<TColumnStep> steps{
        {1, "Zudevu", "", {"LeHafaka"}},
        {2, "SpkZudevu", "", {"Nishlah_Laportal", "Nizpa_By_Spk"}},
        {4, "Zudevu", "", {"Nizpa_By_Spk"}},
        {5, "Zudevu", "", {"ItemSpkBy"}},
        {6, "Setup", "", {"DisplayHiyuvTprInOrder"}},
        {7, "Setup", "", {"DisplaySpInOrder"}},
        {8, "Zudevu", "", {"ExpHoz", "ExpSaif", "ExpPr"}},
        {9, "Zudevu", "", {"ExpUpdatedBy", "ExpUpdatedTar"}},
        {10, "Zudevu", "", {"ExpGrp"}},
        {12, "SpkZudevu", "", {"KtovetHaspaka"}},
        {13, "SpkZudevu", "", {"Dira"}},
        {14, "Setup", "", {"DisplayMashInOrder"}},
        {15, "Pr", "", {"IsMihraz"}},
        {16, "Zudevu", "", {"Dahuf"}},
        {17, "Zudevu", "", {"TarEishur"}},
        {18, "Zudevu", "", {"ItemTarUpdated"}},
        {19, "Zudevu", "", {"TarKishur"}},
        {20, "Setup", "", {"OrderRepWithUserConf"}},
        {21, "Setup", "", {"BottomOrderRepBmp"}},
        {22, "Setup", "", {"DfltMashInOrder"}},
        {23, "Setup", "", {"ForceMashInOrder"}},
        {24, "Zudevu", "", {"OrderedBy"}},
        {25, "Zudevu", "", {"MeusharBy"}},
        {26, "Zudevu", "", {"HufakBy"}},
        {27, "Zudevu", "", {"NidrashBy"}},
        {28, "SpkZudevu", "", {"HufakBy"}},
        {30, "Pr", "", {"Hevra"}},
        {31, "Users", "dbkbl", {"UpdateSpkOrderDate"}},
        {32, "Zudevu", "", {"MiztaberHuzman"}},
        {33, "Zudevu", "", {"SpkPrc"}},
        {34, "Zudevu", "", {"LastTarOrderAtar"}},
    };
    return steps;
}

} // namespace

TZudevuUpgrade::TZudevuUpgrade(TDatabase *database)
    : m_db(database), m_u(RequireConnection(database))
{
}

bool TZudevuUpgrade::FullChecks() const
{
    // AppObjectExists comes first so that AppObject is not called before the object exists. A
    // bootstrap connection then ends the test below before the setting or the customer number is
    // read.
    const bool bootstrap = AppObjectExists() && AppObject()->ConnectionStringReady;
    return !bootstrap && GetAlwaysCheckNewFields(m_db) && !IsCustomer1000Or1070(m_db);
}

void TZudevuUpgrade::Run(bool fullChecks)
{
    // The loop stops at 34 and the last step runs outside it, so Run(false) does step 35 alone.
    // Raising StepCount makes the new last step the unconditional one and moves 35 under the full
    // checks.
    if (fullChecks)
        for (int n = 1; n < StepCount; ++n)
            RunStep(n);
    RunStep(StepCount);
}

bool TZudevuUpgrade::missing(const QString &table, const QString &column)
{
    return m_u.lacksColumn(table, column);
}

QString TZudevuUpgrade::qualified(const QString &table)
{
    return m_u.qualified(table);
}

void TZudevuUpgrade::change(const QString &sql)
{
    m_u.run(sql);
    // Counted after the statement returns, so one that throws is not counted.
    ++m_changes;
}

void TZudevuUpgrade::addColumns(const QString &table, const QStringList &columns, const char *schema)
{
    const TTableSpec *spec = FindCatalogueTable(table, QLatin1String(schema));
    if (!spec)
        throw NukError(QStringLiteral("No description of table %1").arg(table));
    // The schema is dereferenced, so it must be an empty string and not null when the table is to
    // be resolved by name. Step 31 gives "dbkbl" and so alters dbkbl.Users.
    const QString target = *schema ? QString(QLatin1String(schema) + QLatin1Char('.') + table) : qualified(table);
    m_u.inBlock([&] {
        for (const QString &column : columns) {
            // A column of the step that an older run already added stays.
            if (!missing(target, column))
                continue;
            const TColumnSpec *c = FindCatalogueColumn(*spec, column);
            if (!c)
                throw NukError(QStringLiteral("No description of column %1.%2").arg(table, column));
            change(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(target, QLatin1String(c->name), ColumnDefinition(*c)));
        }
    });
}

void TZudevuUpgrade::dropFromZudevu(const QString &column)
{
    if (missing(QStringLiteral("Zudevu"), column))
        return;
    // Its default goes with it, and so does any index over it (the server
    // drops the indexes of a dropped column itself).
    change(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(qualified(QStringLiteral("Zudevu")), column));
}

void TZudevuUpgrade::RunStep(int step)
{
    for (const TColumnStep &s : columnSteps()) {
        if (s.step != step)
            continue;
        const QString table = QLatin1String(s.table);
        const QString tested = *s.schema ? QString(QLatin1String(s.schema) + QLatin1Char('.') + table) : table;
        // The first column stands for the whole row: in step 8 a missing ExpHoz leads to
        // addColumns, which then checks ExpHoz, ExpSaif and ExpPr one by one, while a present
        // ExpHoz ends the step.
        if (missing(tested, s.columns.first()))
            addColumns(table, s.columns, s.schema);
        return;
    }
    switch (step) {
    case 3:
        // An older program version kept the portal flags on the orders.
        if (!missing(QStringLiteral("Zudevu"), QStringLiteral("Nishlah_Laportal")))
            m_u.inBlock([&] {
                // Step 4 adds Nizpa_By_Spk to the orders again, so this step must come before it.
                // Testing Nishlah_Laportal, which is not added back, keeps later runs from
                // dropping the new column.
                dropFromZudevu(QStringLiteral("Nishlah_Laportal"));
                dropFromZudevu(QStringLiteral("Nizpa_By_Spk"));
            });
        return;
    case 11: {
        // A missing remark column is added whole; only a narrower text is
        // widened (an unlimited one keeps every character it has).
        const QString table = QStringLiteral("SpkZudevu"), column = QStringLiteral("Rem");
        const auto c = m_u.snapshot().column(table, column);
        if (!c) {
            addColumns(table, {column});
            return;
        }
        // The type prefix lets only limited texts through to the length test: varchar(100) is
        // widened, varchar(300) is left as it is.
        if (c->type.startsWith(QLatin1String("character varying(")) && m_u.snapshot().columnLength(table, column) < 300)
            m_u.inBlock([&] {
                change(QStringLiteral("ALTER TABLE %1 ALTER COLUMN Rem TYPE varchar(300)").arg(qualified(table)));
            });
        return;
    }
    case 29:
        if (!m_u.snapshot().hasTable(QStringLiteral("Havarot"))) {
            const TTableSpec *spec = FindCatalogueTable(QStringLiteral("Havarot"));
            if (!spec)
                throw NukError(QStringLiteral("No description of table Havarot"));
            m_u.inBlock([&] { change(CreateTableSql(*spec, m_u.snapshot().projectSchema())); });
        }
        return;
    case 35: {
        const QString copy = QStringLiteral("ZudevuDeleted");
        if (!m_u.snapshot().hasTable(copy) || !m_u.snapshot().hasTable(QStringLiteral("Zudevu")))
            return;
        const QString before = TableColumnList(m_db, copy);
        AddMissingColumns(m_db, QStringLiteral("Zudevu"), copy, false);
        // The column list is compared before and after because the helper works outside change. A
        // difference counts as one change, and the snapshot is invalidated since it no longer
        // matches the table.
        if (TableColumnList(m_db, copy) != before) {
            ++m_changes;
            m_u.snapshot().invalidate();
        }
        return;
    }
    default:
        return;
    }
}

} // namespace Zudevu
