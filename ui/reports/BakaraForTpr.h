#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>

class TDatabase;
class TDataSource;
class TNukGrid;
class TNukTable;

// The resource control grid of a contract's bill (contract mode) or of a
// supplier's invoice (invoice mode, Hm given): per resource, the project's
// budget against what was used so far, by quantities and by costs, in the
// project, in the contract (or of the supplier) and in the month. It knows
// no data module: the database, the six inputs and the builder of its
// per-item quantity table are all it is given, so both programs embed it
// in a tab (parent set to the tab, filling it).
//
// Every value from the caller reaches the SQL bound, never spliced.
class TBakaraForTpr : public QWidget
{
    Q_OBJECT
public:
    explicit TBakaraForTpr(TDatabase *database, QWidget *parent = nullptr);
    ~TBakaraForTpr() override;

    // Builds session table BakaraForTprKam (columns Pr, Tpr, Sa, KamMekori,
    // KamTkz, KamBtz, PrcAfterHan, Tot1) of the project's income and general
    // contracts, restricted to the items of session table BakaraForTprFl
    // (Pr, Tpr, Sa), for work month mon. Default: the shared quantity table
    // builder of the project.
    std::function<void(TDatabase *database, const QString &pr, const QDateTime &mon)> QuantityTableBuilder;

    // Builds the work tables and opens Query.
    void LoadControlData(const QString &pr, const QString &tpr, const QString &hm, int spk, const QDateTime &mon,
                         int num);

    bool InvoiceMode() const { return m_invoiceMode; }
    // The last saved control month; invalid when none.
    QDateTime SavedMonth() const { return m_savedMonth; }

    TNukTable *Query = nullptr;
    TDataSource *DS = nullptr;
    QWidget *Panel1 = nullptr;
    TNukGrid *NukGrid1 = nullptr;

private:
    void QueryAfterOpen();
    void exec(const QStringList &sql);

    TDatabase *m_db;
    QString m_pr, m_tpr, m_hm;
    int m_spk = 0, m_num = 0;
    QDateTime m_mon, m_savedMonth;
    bool m_invoiceMode = false;
};
