#pragma once

#include "core/schema/SchemaUpgrader.h"

#include <QString>
#include <QStringList>

class TDatabase;

namespace Dunra {

// The delivery-notes program's own schema steps, after the shared upgrade:
// 133 tested steps in a fixed order that add the columns and tables its
// notes, invoices, supplier bills, approval stations and exports need, with
// the catalogue's definitions (so an upgraded database equals a new one).
// The existing invoices and bills of an older database get the values a new
// column would have held (deal numbers of the lines, payment dates, the VAT
// percent); an older layout of the receipts table is rebuilt with its rows.
//
// Gate: nothing runs on a connection the start-up composed itself, while
// the always-check setting is off, or at customers 1000 and 1070. The run
// holds the schema's upgrade lock, so a second workstation starting at the
// same time waits instead of racing through the same steps. Each step that
// changes something runs in one transaction; a failing step raises and the
// next start repeats only what is still missing. Step 129 is tried under a
// savepoint and its failure ignored.
//
// Outside the gate, the billed-quantity function of the invoices
// (BilledQuantity.h) is made when missing: every later query relies on it.
class TDunraUpgrade
{
public:
    static constexpr int StepCount = 133;

    explicit TDunraUpgrade(TDatabase *database);

    bool FullChecks() const;
    // The steps (with full checks), then the function.
    void Run(bool fullChecks);
    void RunStep(int step);
    void EnsureBilledQuantityFunction();
    // Statements that changed the schema since construction.
    int Changes() const { return m_changes; }

private:
    bool missing(const QString &table, const QString &column);
    QString qualified(const QString &table);
    void change(const QString &sql);
    void addColumns(const QString &table, const QStringList &columns, const char *schema = "");
    void createTable(const QString &table);
    void rebuildOldReceipts();
    void setDefault(const QString &table, const QString &column, const QString &value);
    void fillPaymentDates(const QString &table, const QString &month, const QString &join);

    TDatabase *m_db;
    TSchemaUpgrader m_u;
    int m_changes = 0;
};

} // namespace Dunra
