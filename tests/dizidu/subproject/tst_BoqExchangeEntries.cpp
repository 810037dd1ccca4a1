// The checks in front of the bill-of-quantities import and export dialogs,
// with stand-in dialogs: a contract chosen, a project manager into expense
// contracts only (ministry file), the status guard (Nuk formats), the stale
// markers after the dialog, and the export reaching its dialog.
#include "dizidu/subproject/BoqExchangeEntries.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

using Mode = TBoqExchangeEntries::ImportMode;
// The mode travels through the test table as a QVariant, so addColumn and QFETCH need the enum
// registered as a metatype. This must stand at file scope, ahead of the test class that uses it.
Q_DECLARE_METATYPE(TBoqExchangeEntries::ImportMode)

class tst_BoqExchangeEntries : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    // Works through m_ui, so it is declared after it and goes first when members are destroyed in
    // reverse order.
    std::unique_ptr<TDM> m_dm;

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P','P')"));
        // SIG shares its kind (Sug 2) with EXP and differs in status, 3 against 1, so a refusal of
        // SIG comes from the status guard and not from the contract kind.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,Teur) VALUES ('P','INC',0,1,1,'income'),"
                                  "('P','EXP',0,2,1,'expenses'),('P','SIG',0,2,3,'signed')"));
        m_dm->Tb_Pr->Open();
    }
    void cleanupTestCase()
    {
        // The data module has tables open on the database, so it goes before the connection does.
        m_dm.reset();
        m_db.reset();
    }

    void checks_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("projectManager");
        QTest::addColumn<QString>("message"); // empty: the dialog opens
        const QString manager = QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי.");
        QTest::newRow("no contract") << QString() << Mode::Ministry << false << QStringLiteral("נא להגדיר תת פרויקט");
        QTest::newRow("ministry, manager, income") << "INC" << Mode::Ministry << true << manager;
        QTest::newRow("ministry, manager, expenses") << "EXP" << Mode::Ministry << true << QString();
        QTest::newRow("ministry, signed (no status guard)") << "SIG" << Mode::Ministry << false << QString();
        QTest::newRow("excel, manager, income") << "INC" << Mode::NukExcel << true << manager;
        // "*" accepts whatever text the guard shows, but still demands exactly one message.
        QTest::newRow("excel, signed") << "SIG" << Mode::NukExcel << false << QStringLiteral("*");
        QTest::newRow("cost analysis, signed") << "SIG" << Mode::NukCostAnalysis << false << QStringLiteral("*");
        QTest::newRow("cost analysis, draft") << "EXP" << Mode::NukCostAnalysis << false << QString();
    }
    void checks()
    {
        QFETCH(QString, tpr);
        QFETCH(Mode, mode);
        QFETCH(bool, projectManager);
        QFETCH(QString, message);
        m_ui.rights.clear();
        if (projectManager)
            m_ui.rights.insert(QStringLiteral("IsMenahelProj"));
        m_ui.messages.clear();
        m_dm->Tb_Tpr->Close();
        // "1=0" leaves the table open and empty, which is how the "no contract" row gets a data
        // module without a current contract.
        m_dm->Tb_Tpr->SetWhereFilter(tpr.isEmpty() ? QStringLiteral("Num=0 AND 1=0") : QStringLiteral("Num=0"));
        m_dm->Tb_Tpr->Open();
        if (!tpr.isEmpty())
            QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        // Both markers start false, so finding them true afterwards proves that Import set them.
        m_dm->TotalsStale = m_dm->BprazStale = false;
        QList<Mode> opened;
        // The first function stands in for the import dialog and records its mode; the second, for
        // export, does nothing.
        const TBoqExchangeEntries entries([&](TDM &, Mode m) { opened << m; }, [](TDM &) {});
        if (message.isEmpty()) {
            entries.Import(*m_dm, mode);
            QCOMPARE(opened, QList<Mode>{mode});
            QVERIFY(m_dm->TotalsStale && m_dm->BprazStale);
            QVERIFY(m_ui.messages.isEmpty());
        } else {
            // A refusal shows its message and then throws NukAbort, which keeps the caller from
            // reaching the dialog or the markers.
            QVERIFY_THROWS_EXCEPTION(NukAbort, entries.Import(*m_dm, mode));
            QVERIFY(opened.isEmpty());
            QVERIFY(!m_dm->TotalsStale);
            QCOMPARE(m_ui.messages.size(), 1);
            if (message != QLatin1String("*"))
                QCOMPARE(m_ui.messages.first(), message);
        }
        m_dm->Tb_Tpr->Close();
        // The filter stays on the shared table after closing, and exportOpensItsDialog opens it
        // without setting one of its own.
        m_dm->Tb_Tpr->SetWhereFilter(QStringLiteral("Num=0"));
    }

    void exportOpensItsDialog()
    {
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("EXP")));
        int imports = 0;
        QStringList exported;
        // The export function reads the contract from the data module it is handed, so the test
        // also proves that the current row arrives there.
        const TBoqExchangeEntries entries([&](TDM &, Mode) { ++imports; },
                                          [&exported](TDM &dm) { exported << dm.Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(); });
        entries.Export(*m_dm);
        QCOMPARE(exported, QStringList{QStringLiteral("EXP")});
        QCOMPARE(imports, 0);
    }
};

QTEST_MAIN(tst_BoqExchangeEntries)
#include "tst_BoqExchangeEntries.moc"
