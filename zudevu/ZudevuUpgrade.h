#pragma once

#include "core/schema/SchemaUpgrader.h"

#include <QString>

class TDatabase;

namespace Zudevu {

// The orders program's own schema steps, after the shared upgrade: 34
// tested steps in a fixed order that add the columns and the one table the
// program needs (with the catalogue's definitions, so an upgraded database
// equals a new one), and a 35th that gives the deleted-orders table every
// column of the orders table, so that a cancelled order is copied there
// without altering a table at that moment.
//
// Steps 1..34 run only with full checks (FullChecks); step 35 always runs.
// Each step that changes something runs in one transaction; a failing
// statement raises and the next start repeats only what is still missing.
class TZudevuUpgrade
{
public:
    static constexpr int StepCount = 35;

    explicit TZudevuUpgrade(TDatabase *database);

    // Not for a bootstrap-composed connection, only while the always-check
    // setting is on, never at customers 1000 and 1070.
    bool FullChecks() const;
    void Run(bool fullChecks);
    void RunStep(int step);
    // Statements that changed the schema since construction.
    int Changes() const { return m_changes; }

private:
    bool missing(const QString &table, const QString &column);
    QString qualified(const QString &table);
    void change(const QString &sql);
    void addColumns(const QString &table, const QStringList &columns, const char *schema = "");
    void dropFromZudevu(const QString &column);

    TDatabase *m_db;
    TSchemaUpgrader m_u;
    int m_changes = 0;
};

} // namespace Zudevu
