// Transfers between budget clauses: written, changed and deleted as a pair
// of change rows in one transaction, refused between one clause and itself
// or without a clause, and both clauses' totals recalculated.
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "BudgetTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>
#include <utility>

class tst_BudgetTransfers : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BudgetTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    TDM_tkz &tkz() { return *DM_tkz; }
    TField &field(TDataSet *ds, const char *name) { return ds->FieldByName(QLatin1String(name)); }

    // "Sa:Shinuy:Kam:Tot:From/To" of every change row, in clause order.
    QString rows()
    {
        return m_db
            ->value(QStringLiteral("SELECT string_agg(Sa||':'||Shinuy||':'||COALESCE(CAST(Kam AS text),'-')||':'||"
                                   "COALESCE(CAST(Tot AS text),'-')||':'||COALESCE('F'||FromSa||'.'||FromShinuy,'')||"
                                   "COALESCE('T'||ToSa||'.'||ToShinuy,''),' ' ORDER BY Sa,Shinuy) FROM bdgShinuyim"))
            .toString();
    }
    double shown(int sa, const char *name)
    {
        TNukTable &clauses = *m_dm->Tb_bdgSa;
        const QVariant v = clauses.Lookup(QStringLiteral("Sa"), sa, QLatin1String(name));
        return v.toDouble();
    }
    // The form's typing: the source clause and the amounts.
    void typeTransfer(const QVariant &fromSa, double kam, double prc)
    {
        TNukTable &h = *m_dm->Tb_Haavara;
        if (fromSa.isValid())
            field(&h, "FromSa").SetValue(fromSa);
        field(&h, "Teur").SetAsString(QStringLiteral("Move"));
        field(&h, "Kam").SetAsFloat(kam);
        field(&h, "Prc").SetAsFloat(prc);
    }
    void standOnChange(int sa, int shinuy)
    {
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), sa));
        QVERIFY(m_dm->Tb_bdgShinuyim->Locate(QStringLiteral("Shinuy"), shinuy));
    }
    // Transfer of 10 x 100 from clause 1 (A) to clause 2 (B), made through
    // the form while B is current.
    void transferTenHundred()
    {
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 2));
        m_ui.transferForm = [this](bool) {
            typeTransfer(1, 10, 100);
            return true;
        };
        tkz().NewTransfer();
        // A has no budget: the transfer was confirmed over its warning.
        m_ui.questions.clear();
    }

    // A new transfer of tot from A (1) to B (2), typed in the form while B
    // is current. A: estimate 5,000 and a change of 1,000 (one dated after
    // the work month counts as well): 6,000 left; B: its own change of 50.
    // The warning is confirmed or refused as given.
    void newTransferFromA(double tot, bool confirmed, const QString &warning, const QString &written)
    {
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Tot) VALUES ('P1',1,1,'x',5000)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,Tar,Teur,Tot) VALUES ('P1',1,1,'2027-06-01','Late',1000)"));
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 2));
        m_ui.answers = {confirmed};
        m_ui.transferForm = [&](bool) {
            field(m_dm->Tb_Haavara, "FromSa").SetValue(1);
            field(m_dm->Tb_Haavara, "Tot").SetAsFloat(tot);
            return true;
        };
        try {
            tkz().NewTransfer();
            QVERIFY(confirmed);
        } catch (const NukAbort &) {
            QVERIFY(!confirmed);
        }
        QCOMPARE(m_ui.questions, warning.isEmpty() ? QStringList() : QStringList{warning});
        QCOMPARE(rows(), written);
    }

private Q_SLOTS:
    void initTestCase() { InstallPlanningFacet(); }
    void init()
    {
        HebrewInterface = true;
        m_ui = BudgetTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P1',1,'1000','A'),('P1',2,'1050','B')"));
        // B has an earlier change of its own: the transfer takes the next number.
        m_db->exec(QStringLiteral("INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,Tar,Teur,Tot) VALUES ('P1',2,1,'2026-01-01','Own',50)"));
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        DM_tkz->OpenDiziduProjectLists();
        DM_tkz->RefreshBdgSa(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        m_dm->Tb_bdgShinuyim->Open();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // B gains 10 / 1,000, A loses them, the project's updated budget stays;
    // both clauses show their new totals and the budget is marked changed.
    void newTransfer()
    {
        tkz().DiziduChanged = false;
        transferTenHundred();
        QCOMPARE(m_ui.transferFormKinds, QList<bool>{true});
        QCOMPARE(rows(), QStringLiteral("1:1:-10:-1000:T2.2 2:1:-:50: 2:2:10:1000:F1.1"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT SUM(Tot) FROM bdgShinuyim WHERE Sa IN (1,2)")).toDouble(), 50.0);
        QVERIFY(tkz().DiziduChanged);
        QCOMPARE(shown(1, "Meudkan"), -1000.0);
        QCOMPARE(shown(2, "Meudkan"), 1050.0);
        QCOMPARE(field(m_dm->Tb_bdgSa, "Sa").AsInteger(), qint64(2));
        // The change list shows the new row, marked as a transfer.
        QVERIFY(m_dm->Tb_bdgShinuyim->Locate(QStringLiteral("Shinuy"), 2));
        QVERIFY(field(m_dm->Tb_bdgShinuyim, "Haavara").AsBoolean());
    }

    // Edited from either row the form shows the transfer as entered and
    // both rows change.
    void editTransfer_data()
    {
        QTest::addColumn<int>("sa");
        QTest::addColumn<int>("shinuy");
        QTest::newRow("from the source row") << 1 << 1;
        QTest::newRow("from the target row") << 2 << 2;
    }
    void editTransfer()
    {
        QFETCH(int, sa);
        QFETCH(int, shinuy);
        transferTenHundred();
        standOnChange(sa, shinuy);
        double shownKam = 0;
        m_ui.transferForm = [&](bool newTransfer) {
            if (newTransfer)
                return false;
            shownKam = field(m_dm->Tb_Haavara, "Kam").AsFloat();
            field(m_dm->Tb_Haavara, "Kam").SetAsFloat(12);
            return true;
        };
        // Editing the row in the change list goes to the form instead.
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_bdgShinuyim->Edit());
        QCOMPARE(shownKam, 10.0);
        QCOMPARE(rows(), QStringLiteral("1:1:-12:-1200:T2.2 2:1:-:50: 2:2:12:1200:F1.1"));
        QCOMPARE(shown(1, "Shinuyim"), -1200.0);
        QCOMPARE(shown(2, "Shinuyim"), 1250.0);
        // Cancel writes nothing.
        standOnChange(sa, shinuy);
        m_ui.transferForm = [](bool) { return false; };
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_bdgShinuyim->Edit());
        QCOMPARE(rows(), QStringLiteral("1:1:-12:-1200:T2.2 2:1:-:50: 2:2:12:1200:F1.1"));
    }

    void deleteTransfer_data()
    {
        QTest::addColumn<int>("sa");
        QTest::addColumn<int>("shinuy");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("from the source row") << 1 << 1 << true;
        QTest::newRow("from the target row") << 2 << 2 << true;
        QTest::newRow("not confirmed") << 2 << 2 << false;
    }
    void deleteTransfer()
    {
        QFETCH(int, sa);
        QFETCH(int, shinuy);
        QFETCH(bool, confirmed);
        transferTenHundred();
        standOnChange(sa, shinuy);
        m_ui.answers = {confirmed};
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_bdgShinuyim->Delete());
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("האם ברצונך למחוק את העברה?")});
        QCOMPARE(rows(), confirmed ? QStringLiteral("2:1:-:50:")
                                   : QStringLiteral("1:1:-10:-1000:T2.2 2:1:-:50: 2:2:10:1000:F1.1"));
        if (confirmed)
            QCOMPARE(shown(1, "Shinuyim") + shown(2, "Shinuyim"), 50.0);
    }

    // Refused without writing: one clause on both sides, no source clause,
    // Cancel in the form, and a failure of the second row's write.
    void nothingWritten_data()
    {
        QTest::addColumn<QVariant>("fromSa");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("breakSecondRow");
        QTest::addColumn<QString>("message");
        QTest::newRow("same clause") << QVariant(2) << true << QString()
                                     << QStringLiteral("לא ניתן להעביר מסעיף לאותו סעיף.");
        QTest::newRow("no source clause") << QVariant() << true << QString()
                                          << QStringLiteral("יש לבחור סעיף מקור וסעיף יעד.");
        QTest::newRow("cancelled") << QVariant(1) << false << QString() << QString();
        QTest::newRow("second row fails") << QVariant(1) << true
                                          << QStringLiteral("ALTER TABLE bdgShinuyim ADD CHECK (Tot > -500)")
                                          << QString();
    }
    void nothingWritten()
    {
        QFETCH(QVariant, fromSa);
        QFETCH(bool, ok);
        QFETCH(QString, breakSecondRow);
        QFETCH(QString, message);
        if (!breakSecondRow.isEmpty())
            m_db->exec(breakSecondRow);
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 2));
        m_ui.transferForm = [&](bool) {
            typeTransfer(fromSa, 10, 100);
            return ok;
        };
        try {
            tkz().NewTransfer();
            QVERIFY(breakSecondRow.isEmpty());
        } catch (const NukAbort &) {
            QVERIFY(!message.isEmpty());
        } catch (const NukError &) {
            QVERIFY(!breakSecondRow.isEmpty());
        }
        QCOMPARE(rows(), QStringLiteral("2:1:-:50:"));
        QCOMPARE(m_ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // The session is usable afterwards: no transaction was left open.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM bdgSa")).toInt(), 2);
        m_ui.transferForm = [this](bool) {
            typeTransfer(1, 1, 1);
            return true;
        };
        if (breakSecondRow.isEmpty()) {
            tkz().NewTransfer();
            QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM bdgShinuyim")).toInt(), 3);
        }
    }

    // A total typed without quantity or price is a whole transfer, new or
    // edited from either row; the source row holds it negated and no
    // quantity.
    void amountOnly_data()
    {
        QTest::addColumn<int>("editSa");
        QTest::addColumn<int>("editShinuy");
        QTest::newRow("new") << 0 << 0;
        QTest::newRow("edited from the source row") << 1 << 1;
        QTest::newRow("edited from the target row") << 2 << 2;
    }
    void amountOnly()
    {
        QFETCH(int, editSa);
        QFETCH(int, editShinuy);
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 2));
        m_ui.transferForm = [this](bool) {
            field(m_dm->Tb_Haavara, "FromSa").SetValue(1);
            field(m_dm->Tb_Haavara, "Tot").SetAsFloat(100000);
            return true;
        };
        tkz().NewTransfer();
        QCOMPARE(m_ui.errors, QStringList());
        QCOMPARE(rows(), QStringLiteral("1:1:-:-100000:T2.2 2:1:-:50: 2:2:-:100000:F1.1"));
        if (editSa == 0)
            return;
        standOnChange(editSa, editShinuy);
        double shownTot = 0;
        m_ui.transferForm = [&](bool) {
            shownTot = field(m_dm->Tb_Haavara, "Tot").AsFloat();
            field(m_dm->Tb_Haavara, "Tot").SetAsFloat(120000);
            return true;
        };
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_bdgShinuyim->Edit());
        QCOMPARE(m_ui.errors, QStringList());
        QCOMPARE(shownTot, 100000.0);
        QCOMPARE(rows(), QStringLiteral("1:1:-:-120000:T2.2 2:1:-:50: 2:2:-:120000:F1.1"));
    }

    // A transfer beyond what is left in the source clause is written only
    // when the warning, naming the clause's balance after it, is confirmed;
    // an edit counts the clause without the transfer's own amount.
    void beyondSourceBalance_data()
    {
        QTest::addColumn<double>("tot");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("written");
        const QString warned = QStringLiteral("ההעברה גדולה ממה שנותר בסעיף 1000 A: לאחריה יעמוד התקציב המעודכן של "
                                              "הסעיף על -2,000. לבצע את ההעברה?");
        QTest::newRow("within") << 5000.0 << true << QString()
                                << QStringLiteral("1:1:-:1000: 1:2:-:-5000:T2.2 2:1:-:50: 2:2:-:5000:F1.2");
        QTest::newRow("beyond, confirmed") << 8000.0 << true << warned
                                           << QStringLiteral("1:1:-:1000: 1:2:-:-8000:T2.2 2:1:-:50: 2:2:-:8000:F1.2");
        QTest::newRow("beyond, refused") << 8000.0 << false << warned << QStringLiteral("1:1:-:1000: 2:1:-:50:");
    }
    void beyondSourceBalance()
    {
        QFETCH(double, tot);
        QFETCH(bool, confirmed);
        QFETCH(QString, warning);
        QFETCH(QString, written);
        newTransferFromA(tot, confirmed, warning, written);
        if (QTest::currentTestFailed() || !confirmed)
            return;
        // Edited to 6,000 from the target row: A keeps exactly 0, no warning.
        m_ui.questions.clear();
        standOnChange(2, 2);
        m_ui.transferForm = [&](bool) {
            field(m_dm->Tb_Haavara, "Tot").SetAsFloat(6000);
            return true;
        };
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_bdgShinuyim->Edit());
        QCOMPARE(m_ui.questions, QStringList());
        QCOMPARE(m_db->value(QStringLiteral("SELECT Tot FROM bdgShinuyim WHERE Sa=1 AND Shinuy=2")).toDouble(), -6000.0);
    }

    // A negative transfer takes budget from the target clause: the warning
    // names that clause's balance after it; an edit of the transfer counts
    // the target clause without its own earlier amount.
    void negativeTransfer_data()
    {
        QTest::addColumn<double>("tot");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("written");
        QTest::newRow("within") << -30.0 << true << QString()
                                << QStringLiteral("1:1:-:1000: 1:2:-:30:T2.2 2:1:-:50: 2:2:-:-30:F1.2");
        QTest::newRow("beyond, refused")
            << -8000.0 << false
            << QStringLiteral("ההעברה גדולה ממה שנותר בסעיף 1050 B: לאחריה יעמוד התקציב המעודכן של הסעיף על -7,950. "
                              "לבצע את ההעברה?")
            << QStringLiteral("1:1:-:1000: 2:1:-:50:");
    }
    void negativeTransfer()
    {
        QFETCH(double, tot);
        QFETCH(bool, confirmed);
        QFETCH(QString, warning);
        QFETCH(QString, written);
        newTransferFromA(tot, confirmed, warning, written);
        if (QTest::currentTestFailed() || !confirmed)
            return;
        // Edited from the source row to -50: B keeps exactly 0, no warning;
        // to -60 it would keep -10 and is asked.
        for (const auto &[edited, asked] : {std::pair{-50.0, false}, std::pair{-60.0, true}}) {
            const double amount = edited;
            m_ui.questions.clear();
            m_ui.answers = {false};
            standOnChange(1, 2);
            m_ui.transferForm = [&](bool) {
                field(m_dm->Tb_Haavara, "Tot").SetAsFloat(amount);
                return true;
            };
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_bdgShinuyim->Edit());
            QCOMPARE(m_ui.questions.size(), asked ? 1 : 0);
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT Tot FROM bdgShinuyim WHERE Sa=2 AND Shinuy=2")).toDouble(), -50.0);
    }

    // A new transfer goes into the current clause, dated today, with the
    // clauses listed; a description typed with line breaks stays on one line.
    void newRowProposal()
    {
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 2));
        qint64 toSa = 0;
        QDate tar;
        bool listed = false;
        QString oneLine;
        bool cleared = false;
        m_ui.transferForm = [&](bool) {
            toSa = field(m_dm->Tb_Haavara, "ToSa").AsInteger();
            tar = field(m_dm->Tb_Haavara, "Tar").AsDateTime().date();
            listed = m_dm->Tb_bdgSaList->Locate(QStringLiteral("Sa"), 1);
            field(m_dm->Tb_Haavara, "Teur").SetText(QStringLiteral("line\rtwo"));
            oneLine = field(m_dm->Tb_Haavara, "Teur").AsString();
            field(m_dm->Tb_Haavara, "Teur").SetText(QString());
            cleared = field(m_dm->Tb_Haavara, "Teur").IsNull();
            return false;
        };
        tkz().NewTransfer();
        QCOMPARE(toSa, qint64(2));
        QCOMPARE(tar, QDate::currentDate());
        QVERIFY(listed);
        QCOMPARE(oneLine, QStringLiteral("line two"));
        QVERIFY(cleared);
        QCOMPARE(rows(), QStringLiteral("2:1:-:50:"));
    }
};

QTEST_GUILESS_MAIN(tst_BudgetTransfers)
#include "tst_BudgetTransfers.moc"
