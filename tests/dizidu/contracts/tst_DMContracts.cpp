// Contracts of the data module on a real database: the defaults of a new
// contract and its code proposal, the limits of the item-code format, the
// status guard, the checks of a save and its writes (only once every check
// passed, in the row's transaction), and the guarded delete in one
// transaction with the older system told after the commit.
#include "dizidu/contracts/ContractBillRules.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/ApprovalEngine.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "ui/login/SecurityForm.h"
#include "tests/business/ApprovalTestUi.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

// The bills facet's signing of a contract's round, on a test's engine.
struct EngineSigner final : TContractBillRules
{
    // Holds a reference and owns nothing, so the engine has to outlive the signer. The tests
    // declare the engine first for that reason.
    explicit EngineSigner(TApprovalEngine &engine) : engine(engine) {}
    TApprovalEngine &engine;
    // Payment terms are outside these tests, so both writers leave the contract as it is.
    void WriteBillPaymentTerms(int) override {}
    void WriteAdvancePaymentTerm() override {}
    // The step that matters here: a save that raises the status reaches the test's engine through
    // this call and signs the first station.
    void SignContractRound(const QString &pr, const QString &tpr) override { engine.SignContract(pr, tpr); }
};

// A typical test inserts rows with contract() by plain SQL, places the module on them with open(),
// changes them through field() and Post or Delete, and reads the outcome back through m_db. The
// read-back goes past the module's datasets, so it shows what was stored and not what the record
// in memory holds.
class tst_DMContracts : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    // Declared after the interface and the database, so it is destroyed before them.
    std::unique_ptr<TDM> m_dm;

    // A live contract of P1 with a valid format and payment terms; extra is
    // "column=value,..." over those defaults.
    void contract(const QString &tpr, const QString &extra = {})
    {
        // Values are SQL text, so strings carry their own quotes. Status 1 is a draft, and the
        // single payment share of 100 satisfies the check on a save.
        QMap<QString, QString> v{{"Teur", "'c'"},       {"Status", "1"},      {"Sug", "2"},        {"Sivug", "1"},
                                 {"Hoz_TTS_Ahuz", "100"}, {"MivneLen", "2"},  {"PrkLen", "2"},     {"TatPrkLen", "2"},
                                 {"SaLen", "4"},        {"WithPrk", "1"},     {"WithTatPrk", "1"}, {"WithSa", "1"},
                                 {"Hoz_KblName", "'k'"}, {"Hithashbenot", "1"}};
        // Pairs are cut at commas, so a value cannot contain one. "Sug=1,Status=3" replaces the
        // defaults 2 and 1, while a column not in the map, such as ExpensePr, is added.
        for (const QString &pair : extra.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Cut at the first equals sign only; later ones belong to the value.
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            v[pair.left(eq).trimmed()] = pair.mid(eq + 1).trimmed();
        }
        // QMap returns keys and values in the same key order, so each column meets its own value.
        // The three-argument form of arg fills all places in one pass, so a percent sign inside a
        // value is not taken for a place.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,%1) VALUES ('P1','%2',0,%3)")
                       .arg(v.keys().join(QLatin1Char(',')), tpr, v.values().join(QLatin1Char(','))));
    }
    void open(const QString &tpr = {})
    {
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        // Opened again once P1 is the current project, so that rows inserted by the test after the
        // module was created are in the list.
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        if (!tpr.isEmpty())
            QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
    }
    // A reference into the current record of Tb_Tpr: what it reads or changes depends on where
    // open() left the dataset.
    TField &field(const char *name) { return m_dm->Tb_Tpr->FieldByName(QLatin1String(name)); }
    int count(const QString &sql) { return m_db->value(sql).toInt(); }
    // The number is cached, so the cache has to be dropped after the update; otherwise the rules
    // would go on using the earlier customer.
    void customer(int number)
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(number));
        ResetCustomerNumberCache();
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        // The interface object lives through the whole run, so it is replaced to drop the
        // messages, answers and rights of the previous test.
        m_ui = ScriptedContractsUi();
        // The first right allows work on approved and signed contracts, the second gives new
        // contracts kind 2. Tests about rights replace this set.
        m_ui.rights = {QStringLiteral("Contracts_EditHoz"), QStringLiteral("Tpr_Hozaot")};
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','p',1,0)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        // The cached number and the language are global and would otherwise outlast this fixture's
        // database.
        ResetCustomerNumberCache();
        HebrewInterface = true;
    }

    // With clause 12 and three codes taken, 1201 to 1203 exist and 1204 is proposed. With all 99
    // taken the proposal is the bare clause, and without a clause the code stays empty. The right
    // decides Sug: 2, 1 or 3 for the three named rights, 0 when none of them is held.
    void newContractDefaults_data()
    {
        QTest::addColumn<QString>("clause");
        QTest::addColumn<int>("taken");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("sug");
        QTest::addColumn<int>("sivug");
        QTest::newRow("outside a budget clause") << QString() << 0 << "Tpr_Hozaot" << QString() << 2 << 1;
        QTest::newRow("first free under the clause") << "12" << 3 << "Tpr_HahnasotShinuyim" << "1204" << 1 << 2;
        QTest::newRow("all 99 taken") << "12" << 99 << "Tpr_Klali" << "12" << 3 << 1;
        QTest::newRow("no kind right") << "7" << 0 << "none" << "701" << 0 << 0;
    }
    void newContractDefaults()
    {
        QFETCH(QString, clause);
        QFETCH(int, taken);
        QFETCH(QString, right);
        QFETCH(QString, code);
        QFETCH(int, sug);
        QFETCH(int, sivug);
        // Two digits padded with a zero, as in the proposal itself: clause 12 and n 3 give 1203.
        // With nothing taken the loop does not run.
        for (int n = 1; n <= taken; ++n)
            contract(clause + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
        m_ui.clause = clause;
        m_ui.rights = {right};
        // One setting is filled and one left empty: Hoz_TTS must follow the 30, and Hoz_TTS_Last
        // must fall back to 90.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DfltTTS=30, DfltTTS_Sofi=NULL"));
        open();
        // The defaults are filled as the insert begins. Nothing is posted, and the Cancel at the
        // end drops the record.
        m_dm->Tb_Tpr->Insert();
        QCOMPARE(field("Tpr").AsString(), code);
        QCOMPARE(field("Sug").AsInteger(), sug);
        QCOMPARE(field("Sivug").AsInteger(), sivug);
        QCOMPARE(field("Pr").AsString(), QStringLiteral("P1"));
        QCOMPARE(field("Num").AsInteger(), 0);
        QCOMPARE(field("Status").AsInteger(), 1);
        // A new contract counts as coming from draft.
        QCOMPARE(m_dm->Contracts->StatusBeforeEdit, 1);
        QCOMPARE(field("Hoz_UserCreated").AsString(), QStringLiteral("dana"));
        // Joined into one string so that a failure shows all the widths together. They add up to
        // 10, below the limit of 15 that codeWidths tests.
        QCOMPARE(QStringLiteral("%1+%2+%3+%4 mivne %5")
                     .arg(field("MivneLen").AsInteger())
                     .arg(field("PrkLen").AsInteger())
                     .arg(field("TatPrkLen").AsInteger())
                     .arg(field("SaLen").AsInteger())
                     .arg(field("WithMivne").AsBoolean()),
                 QStringLiteral("2+2+2+4 mivne 0"));
        QCOMPARE(field("Hoz_TTS").AsInteger(), 30);
        QCOMPARE(field("Hoz_TTS_Last").AsInteger(), 90);
        QCOMPARE(field("Hoz_TTS_Ahuz").AsFloat(), 100.0);
        QCOMPARE(field("Hoz_AhuzHazmada").AsFloat(), 100.0);
        QCOMPARE(field("DivOver100Int").AsInteger(), 1);
        QCOMPARE(field("DfltSa").AsInteger(), 10);
        QVERIFY(field("KamMeusharot").AsBoolean());
        QVERIFY(field("DigitsOnlyInSa").AsBoolean());
        // The code can be typed while the contract is new; statusGuard checks that it is locked
        // once stored.
        QVERIFY(!field("Tpr").ReadOnly);
        m_dm->Tb_Tpr->Cancel();
    }

    // The new value of one length field against the others at 2+2+2+4.
    void codeWidths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("messages");
        // The sum is what counts: SaLen 9 gives 2+2+2+9 = 15, still allowed, and 10 gives 16,
        // refused. Zero and negative widths are refused with a message of their own, whatever the
        // sum.
        QTest::newRow("2+2+2+4") << "SaLen" << 4 << QStringList{};
        QTest::newRow("up to 15") << "SaLen" << 9 << QStringList{};
        QTest::newRow("SaLen 10 gives 16")
            << "SaLen" << 10 << QStringList{QStringLiteral("סה\"כ מספר התוים לסעיף צריך להיות קטן או שווה ל-15")};
        QTest::newRow("MivneLen 0")
            << "MivneLen" << 0
            << QStringList{QStringLiteral("חובה להזין מספר שלם גדול מאפס."),
                           QStringLiteral("אם ברצונך להגדיר תת פרויקט ללא מבנים, הורד את הסימון מ-\"כולל מבנים\".")};
        QTest::newRow("PrkLen 0") << "PrkLen" << 0 << QStringList{QStringLiteral("חובה להזין מספר שלם גדול מאפס.")};
        QTest::newRow("SaLen negative") << "SaLen" << -1 << QStringList{QStringLiteral("חובה להזין מספר שלם גדול מאפס.")};
    }
    void codeWidths()
    {
        QFETCH(QString, name);
        QFETCH(int, value);
        QFETCH(QStringList, messages);
        // WithMivne is off, yet MivneLen still counts in the sum: without its 2, SaLen 10 would
        // come to 14 and pass.
        contract(QStringLiteral("A"), QStringLiteral("WithMivne=0"));
        open(QStringLiteral("A"));
        m_dm->Tb_Tpr->Edit();
        TField &f = m_dm->Tb_Tpr->FieldByName(name);
        // Kept to show that a refused value does not stay in the field.
        const qint64 before = f.AsInteger();
        if (messages.isEmpty()) {
            f.SetAsInteger(value);
            QCOMPARE(f.AsInteger(), qint64(value));
        } else {
            // The check runs as the field is set, not at the save, so the abort comes from the
            // assignment.
            QVERIFY_THROWS_EXCEPTION(NukAbort, f.SetAsInteger(value));
            QCOMPARE(f.AsInteger(), before);
        }
        QCOMPARE(m_ui.messages, messages);
        // A refused MivneLen also makes the interface undo its length entry, once; the other
        // widths do not.
        QCOMPARE(m_ui.lengthUndos, name == QLatin1String("MivneLen") ? 1 : 0);
        m_dm->Tb_Tpr->Cancel();
    }

    // Empty shares count as zero, so 100 alone is complete and three empty ones give 0. The thirds
    // add up to exactly 100.000000 in decimals, and 50 with 49.99 misses by 0.01, which must
    // already be refused.
    void paymentShares_data()
    {
        QTest::addColumn<QString>("shares");
        QTest::addColumn<QString>("message");
        QTest::newRow("thirds") << "33.333333,33.333333,33.333334" << QString();
        QTest::newRow("one term") << "100,NULL,NULL" << QString();
        QTest::newRow("short") << "50,49.99,NULL" << QStringLiteral("סה\"כ אחוז תשלומים שונה מ- 100 (99.99)");
        QTest::newRow("none") << "NULL,NULL,NULL" << QStringLiteral("סה\"כ אחוז תשלומים שונה מ- 100 (0)");
    }
    void paymentShares()
    {
        QFETCH(QString, shares);
        QFETCH(QString, message);
        const QStringList s = shares.split(QLatin1Char(','));
        contract(QStringLiteral("A"), QStringLiteral("Hoz_TTS_Ahuz=%1,Hoz_TTS2_Ahuz=%2,Hoz_TTS3_Ahuz=%3").arg(s[0], s[1], s[2]));
        open(QStringLiteral("A"));
        m_dm->Tb_Tpr->Edit();
        // An unrelated change, so that the save has something to write and the shares are checked
        // as they are stored.
        field("Teur").SetAsString(QStringLiteral("changed"));
        if (message.isEmpty()) {
            m_dm->Tb_Tpr->Post();
            QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM nuk.Tpr WHERE Tpr='A'")).toString(),
                     QStringLiteral("changed"));
        } else {
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Tpr->Post());
            QCOMPARE(m_ui.messages, QStringList{message});
            // A refused save leaves the record in edit, with the user's change still there to
            // correct.
            QVERIFY(m_dm->Tb_Tpr->IsEditing());
        }
    }

    // Two separate rules. IsMenahelProj refuses kinds 1 and 3 even for a draft and even together
    // with Contracts_EditHoz, but allows kind 2. Without that right, status 2 or 3 is locked
    // unless Contracts_EditHoz is held, and a draft is open.
    void statusGuard_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<int>("sug");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString manager = QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי.");
        const QString locked = QStringLiteral("קיים חוזה בסטטוס מאושר או חתום לא ניתן לעדכן או למחוק.");
        QTest::newRow("manager, income draft") << "IsMenahelProj,Contracts_EditHoz" << 1 << 1 << manager;
        QTest::newRow("manager, general draft") << "IsMenahelProj" << 3 << 1 << manager;
        QTest::newRow("manager, expense draft") << "IsMenahelProj" << 2 << 1 << QString();
        QTest::newRow("signed, with the right") << "Contracts_EditHoz" << 1 << 3 << QString();
        QTest::newRow("signed, without") << "" << 1 << 3 << locked;
        QTest::newRow("approved, without") << "" << 2 << 2 << locked;
        QTest::newRow("draft, without") << "" << 1 << 1 << QString();
    }
    void statusGuard()
    {
        QFETCH(QString, rights);
        QFETCH(int, sug);
        QFETCH(int, status);
        QFETCH(QString, message);
        contract(QStringLiteral("A"), QStringLiteral("Sug=%1,Status=%2").arg(sug).arg(status));
        // Emptied first, because init has granted Contracts_EditHoz and that would open the locked
        // rows.
        m_ui.rights.clear();
        for (const QString &r : rights.split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_ui.rights.insert(r);
        open(QStringLiteral("A"));
        if (message.isEmpty()) {
            m_dm->Tb_Tpr->Edit();
            QVERIFY(m_dm->Tb_Tpr->IsEditing());
            QVERIFY(field("Tpr").ReadOnly); // a stored contract keeps its code
            m_dm->Tb_Tpr->Cancel();
        } else {
            // The refusal comes from Edit itself, before the record enters the edit state.
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Tpr->Edit());
            QVERIFY(!m_dm->Tb_Tpr->IsEditing());
        }
        QCOMPARE(m_ui.messages, message.isEmpty() ? QStringList{} : QStringList{message});
        // Cleared so that the second half starts from an empty list.
        m_ui.messages.clear();
        // The same contract is now checked by its keys and not as the current row. The status lock
        // must answer alike; for the manager's refusal the test makes no second check.
        if (message.isEmpty())
            m_dm->Contracts->CheckContractEditableOf(QStringLiteral("P1"), QStringLiteral("A"));
        else if (message != QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי."))
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Contracts->CheckContractEditableOf(QStringLiteral("P1"), QStringLiteral("A")));
    }

    // The message column tells the outcome: empty means deleted. The columns text goes to
    // contract(), and rows holds SQL statements separated by semicolons. Any text in rightsLeft
    // takes all rights away.
    void deleteContract_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("rightsLeft"); // "" keeps Contracts_EditHoz
        const QString refused = QStringLiteral("קיימים חשבונות לא ניתן למחוק.");
        QTest::newRow("clean") << "" << "" << QString() << "";
        QTest::newRow("bills") << "" << "INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P1','A',1)" << refused << "";
        // Reports exist for bills 2 and 4, and the message has to name the higher one.
        QTest::newRow("reports up to bill 4")
            << "" << "INSERT INTO nuk.ctDiv (Pr,Tpr,Num,Sa) VALUES ('P1','A',2,'1'),('P1','A',4,'1')"
            << QStringLiteral("קיים דיווח התקדמות לא ניתן למחוק. חשבון מספר- 4") << "";
        QTest::newRow("space reports up to bill 3")
            << "" << "INSERT INTO nuk.ctDivSp (Pr,Tpr,Num,Sa,Sp) VALUES ('P1','A',3,'1','s')"
            << QStringLiteral("קיים דיווח התקדמות לא ניתן למחוק. חשבון מספר- 3") << "";
        QTest::newRow("advances") << "" << "INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik) VALUES ('P1','A',0,1)"
                                  << QStringLiteral("מוגדרות מקדמות לא ניתן למחוק.") << "";
        QTest::newRow("reductions") << "" << "INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf) VALUES ('P1','A',0,1)"
                                    << QStringLiteral("מוגדרות הפחתות לא ניתן למחוק.") << "";
        // Reductions numbered -100 and -50 do not hold the contract, while number 1 in the row
        // above does.
        QTest::newRow("insurance and site rows only")
            << "" << "INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf) VALUES ('P1','A',0,-100),('P1','A',0,-50)" << QString()
            << "";
        QTest::newRow("items") << "" << "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa) VALUES ('P1','A',0,'1')"
                               << QStringLiteral("מוגדרים סעיפים לא ניתן למחוק.") << "";
        // Items under Num -1 belong to the base save. They do not block the delete but must be
        // gone after it.
        QTest::newRow("traced only by the base save")
            << "" << "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa) VALUES ('P1','A',-1,'1');"
                     "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp) VALUES ('P1','A',-1,'1','s')"
            << QString() << "";
        // A quantity without its item is no obstacle either, and is swept with the contract.
        QTest::newRow("quantities of a gone item")
            << "" << "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp) VALUES ('P1','A',0,'9','s')" << QString() << "";
        QTest::newRow("cost analysis") << "" << "INSERT INTO nuk.ctBpraz (Pr,Tpr,Sa,Mash) VALUES ('P1','A','1','m')"
                                       << QStringLiteral("קיים ניתוח עלויות.") << "";
        QTest::newRow("signed, without the right")
            << "Status=3" << "" << QStringLiteral("קיים חוזה בסטטוס מאושר או חתום לא ניתן לעדכן או למחוק.") << "none";
        QTest::newRow("framework") << "Misgeret=1" << "" << QString() << "";
        QTest::newRow("framework with bills")
            << "Misgeret=1" << "INSERT INTO nuk.ctHHFW (Pr,Tpr,Num,HoraatTash) VALUES ('P1','A',1,0)" << refused << "";
        QTest::newRow("signed framework, without the right")
            << "Misgeret=1,Status=3" << "" << QStringLiteral("קיים חוזה בסטטוס מאושר או חתום לא ניתן לעדכן או למחוק.")
            << "none";
    }
    void deleteContract()
    {
        QFETCH(QString, columns);
        QFETCH(QString, rows);
        QFETCH(QString, message);
        QFETCH(QString, rightsLeft);
        contract(QStringLiteral("A"), columns);
        contract(QStringLiteral("B"));
        // A framework contract is given the item 0000. An ordinary item would block the delete, as
        // the "items" row shows; this one must not.
        const bool framework = columns.contains(QLatin1String("Misgeret"));
        if (framework)
            m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa) VALUES ('P1','A',0,'0000')"));
        for (const QString &sql : rows.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_db->exec(sql);
        // Structure of the contract, and of another that must stay.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne) VALUES ('P1','A',0,'01'),('P1','B',0,'01')"));
        // Takes away Contracts_EditHoz too, so a signed contract is locked.
        if (!rightsLeft.isEmpty())
            m_ui.rights.clear();
        open(QStringLiteral("A"));
        if (message.isEmpty()) {
            m_dm->Tb_Tpr->Delete();
            QCOMPARE(m_ui.messages, QStringList{});
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='A'")), 0);
            // Counted without a condition on Num, so rows of the base save must be gone as well.
            for (const char *table : {"ctKK", "ctKam", "ctHafhatot", "ctMivnim"})
                QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.%1 WHERE Tpr='A'").arg(QLatin1String(table))), 0);
        } else {
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Tpr->Delete());
            QCOMPARE(m_ui.messages, QStringList{message});
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='A'")), 1);
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.ctMivnim WHERE Tpr='A'")), 1);
            // A refused framework contract keeps its pseudo item.
            if (framework)
                QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Tpr='A' AND Sa='0000'")), 1);
        }
        // Asked exactly once in every case, the refused ones included.
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("האם ברצונך למחוק את תת הפרויקט?")});
        // Contract B has a structure row of the same code, 01, so a cleanup that forgot to filter
        // by contract would show here.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.ctMivnim WHERE Tpr='B'")), 1);
    }

    void deleteAnsweredNoKeepsAll()
    {
        contract(QStringLiteral("A"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp) VALUES ('P1','A',0,'9','s')"));
        open(QStringLiteral("A"));
        // The quantity row is one that a confirmed delete would sweep, so finding it shows that
        // nothing ran before the answer.
        m_ui.answers = {false};
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Tpr->Delete());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam WHERE Tpr='A'")), 1);
    }

    // The row's delete fails after the cleanup ran: the cleanup is undone
    // with it.
    void deleteIsOneTransaction()
    {
        // An item under Num -1 and a quantity without its item pass the checks, so the delete gets
        // through to its cleanup and then to the row itself.
        contract(QStringLiteral("A"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa) VALUES ('P1','A',-1,'1');"
                                  "INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne) VALUES ('P1','A',0,'01');"
                                  "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp) VALUES ('P1','A',0,'9','s')"));
        // Raises an error at the row's delete only; the deletes in the other tables are left to
        // succeed, which is what gives the rollback something to undo.
        m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse_tpr_delete() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$BEGIN RAISE EXCEPTION 'no delete'; END$$;"
                                  "CREATE TRIGGER refuse_tpr_delete BEFORE DELETE ON nuk.Tpr FOR EACH ROW "
                                  "EXECUTE FUNCTION nuk.refuse_tpr_delete()"));
        open(QStringLiteral("A"));
        // A database failure arrives as NukError, not as the NukAbort of a refusal.
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->Tb_Tpr->Delete());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='A'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Tpr='A'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.ctMivnim WHERE Tpr='A'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKam WHERE Tpr='A'")), 1);
        // The failure travels as the exception and is not shown a second time through the
        // interface.
        QVERIFY(m_ui.errors.isEmpty());
    }

    // Customers 1000 and 1070 with the older system linked: the contract is
    // deleted first; a failure to tell the older system is reported, not
    // undone.
    void oldSystemToldAfterTheCommit()
    {
        customer(1000);
        // A database name and a data source are set, so the module tries to reach the older
        // system, and the attempt fails here.
        m_db->exec(QStringLiteral("UPDATE dbkbl.Setup SET NukDataBaseName='old', NukOdbcDsn='dsn'"));
        contract(QStringLiteral("A"));
        open(QStringLiteral("A"));
        // Must return normally: by the time the call fails the contract is already gone.
        m_dm->Tb_Tpr->Delete();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='A'")), 0);
        // The connection's failure window, then the refused call.
        QCOMPARE(m_ui.errors.size(), 2);
        // The last error quotes the call that was refused, with the project and contract codes in
        // it.
        QVERIFY(m_ui.errors.last().contains(QLatin1String("$$DELTPR^CACHE18(\"%P1/A\")")));
    }

    // Raising the status of a contract linked to an expense budget line:
    // the line (10 x 100) less its other order (300) leaves 700.
    void raiseAgainstTheExpenseBudget_data()
    {
        QTest::addColumn<int>("customerNumber");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("refused");
        // The contract's sum is the quantity times 100: 8 gives 800 and 7.5 gives 750, both over
        // 700 and refused. 7 gives exactly 700 and passes, so the limit itself is allowed.
        // Customer 500 may go over, as the check is not made for it.
        QTest::newRow("1000, over the balance") << 1000 << 8.0 << true;
        QTest::newRow("1070, over the balance") << 1070 << 7.5 << true;
        QTest::newRow("1000, the whole balance") << 1000 << 7.0 << false;
        QTest::newRow("other customer, over") << 500 << 8.0 << false;
    }
    void raiseAgainstTheExpenseBudget()
    {
        QFETCH(int, customerNumber);
        QFETCH(double, quantity);
        QFETCH(bool, refused);
        customer(customerNumber);
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseSaifDetail (Pr,ExpenseGrp,ExpenseSaif,DetailNum,"
                                  "UpdatedQuantity,UpdatedPrice) VALUES (7,'G','S',1,10,100)"));
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,DetailNum,"
                                  "Amount) VALUES (7,'G','S','O1',1,0),(7,'G','S','O2',1,300)"));
        // Linked to order O1, so the 300 of O2 is what other orders take from the line.
        contract(QStringLiteral("A"), QStringLiteral("ExpensePr=7,ExpenseGrp='G',ExpenseSaif='S',ExpenseOrderNum='O1'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Kam,Prc,DoSikum,Sug) VALUES "
                                  "('P1','A',0,'01010001',%1,100,1,1)")
                       .arg(quantity));
        open(QStringLiteral("A"));
        m_dm->Tb_Tpr->Edit();
        field("Status").SetAsInteger(2);
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Tpr->Post());
            QCOMPARE(m_ui.messages, QStringList{QStringLiteral("סכום החוזה גדול מיתרת התקציב")});
            // The stored status is still the draft's, and the record in memory has no name of a
            // changing user either: a refused save fills nothing.
            QCOMPARE(count(QStringLiteral("SELECT Status FROM nuk.Tpr WHERE Tpr='A' AND Num=0")), 1);
            QVERIFY(field("Hoz_UserChangedStatus").IsNull());
        } else {
            m_dm->Tb_Tpr->Post();
            QCOMPARE(count(QStringLiteral("SELECT Status FROM nuk.Tpr WHERE Tpr='A' AND Num=0")), 2);
            QCOMPARE(m_db->value(QStringLiteral("SELECT Hoz_UserChangedStatus FROM nuk.Tpr WHERE Tpr='A' AND Num=0"))
                         .toString(),
                     QStringLiteral("dana"));
        }
        // The base save of 1000 and 1070: the contract as stored before the
        // raise, with its items.
        const bool baseSave = !refused && (customerNumber == 1000 || customerNumber == 1070);
        // Status 1 in the condition shows that the copy was taken from the contract before the
        // raise to 2.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='A' AND Num=-1 AND Status=1")),
                 baseSave ? 1 : 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Tpr='A' AND Num=-1")), baseSave ? 1 : 0);
    }

    // Contracts with approval stations: raising the status signs the first
    // station as the user and leaves the contract in its round (status 1
    // until the last station signs), logged; the row shows what the round
    // stored. A user who signs no station is told who does, and the save
    // leaves nothing.
    void raiseStartsTheApprovalRound_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("signs");
        QTest::newRow("a signer of the first station") << "dana" << true;
        QTest::newRow("a user of no station") << "eli" << false;
    }
    void raiseStartsTheApprovalRound()
    {
        QFETCH(QString, user);
        QFETCH(bool, signs);
        // Turns contract approvals on. Together with the two stations below, this is what makes
        // the raise start a round.
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET HozHatimot=1"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.htmTahanotHH (Tahana,Teur) VALUES (1,'מנהל פרויקט'),(2,'מנהל כללי')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana'),('boss','Boss'),"
                                  "('eli','Eli')"));
        // The signers are listed for round type 1, so the contract below is given SugSevev 1 to
        // fall into that round. Dana signs station 1 and boss station 2; eli appears at neither.
        m_db->exec(QStringLiteral("INSERT INTO nuk.htmAhraiHH (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'dana'),"
                                  "('P1',2,1,'boss')"));
        contract(QStringLiteral("A"), QStringLiteral("SugSevev=1"));
        QCOMPARE(m_dm->ContractApprovalStationCount(), 2);
        CreateSecurityForm();
        // The user is set in two places, the security form and the scripted interface, and both
        // have to name the same person.
        SecurityForm->UserName = user;
        m_ui.user = user;
        ScriptedApprovalUi approvalUi;
        TApprovalEngine engine(m_dm->DB, approvalUi);
        // The kind of object is chosen before the stations are counted, so that the count is the
        // one for contracts.
        engine.SetCurrentObjectKind(TApprovalEngine::kContract);
        engine.ReadStationCount();
        EngineSigner signer(engine);
        // A borrowed pointer to a local object. The module lives on until cleanup(), so the
        // pointer is set back to null before the test ends.
        m_dm->ContractBillRules = &signer;
        // The status's name, as the contract page shows it.
        m_dm->Tb_StatusHoz->Open();
        open(QStringLiteral("A"));
        m_dm->Tb_Tpr->Edit();
        field("Status").SetAsInteger(2);
        // concat_ws leaves out null values, which would shift the parts, so each one is replaced
        // by 0 or an empty text. A draft that nobody signed therefore reads "1/0/0/".
        const QString stored = QStringLiteral("SELECT concat_ws('/',Status,COALESCE(htm1,0),COALESCE(htm2,0),"
                                              "COALESCE(User_htm1,'')) FROM nuk.Tpr WHERE Tpr='A' AND Num=0");
        if (signs) {
            m_dm->Tb_Tpr->Post();
            // The field was set to 2, yet the stored status is 1: one of two stations has signed,
            // by dana.
            QCOMPARE(m_db->value(stored).toString(), QStringLiteral("1/1/0/dana"));
            // The record in memory must follow what the round wrote, including the looked-up name
            // of the status, and not keep the 2 that was typed.
            QCOMPARE(field("Status").AsInteger(), 1);
            QCOMPARE(field("LookStatus").AsString(), QStringLiteral("בהכנה"));
            QCOMPARE(approvalUi.requests.size(), 1);
            QCOMPARE(approvalUi.requests.first().caption, QStringLiteral("אישור חוזה"));
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.htmLogHH WHERE Tpr='A' AND Num=0 AND "
                                          "UserName='dana'")),
                     1);
        } else {
            QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Tpr->Post());
            QCOMPARE(approvalUi.messages,
                     QStringList{QStringLiteral("אינך מורשה חתימה בפרויקט ובסבב חתימות זה. התחנה הממתינה לחתימה: 1 "
                                                "\"מנהל פרויקט\"; חותמים: Dana.")});
            // The same as before the save: no status, no signature, and no log row below.
            QCOMPARE(m_db->value(stored).toString(), QStringLiteral("1/0/0/"));
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.htmLogHH")), 0);
            QVERIFY(m_dm->Tb_Tpr->IsEditing());
        }
        // Cleared while the signer still exists, then the global form is removed so that the next
        // test can create its own.
        m_dm->ContractBillRules = nullptr;
        DestroySecurityForm();
    }

    // A check late in the chain refuses: nothing of the earlier steps is
    // left behind, neither in the record nor in the database.
    void refusedSaveLeavesNothing()
    {
        customer(1000);
        // The missing value is caught late among the checks, so the steps before it have had their
        // chance to leave something behind.
        contract(QStringLiteral("A"), QStringLiteral("Hithashbenot=NULL"));
        open(QStringLiteral("A"));
        m_dm->Tb_Tpr->Edit();
        // Status 3 is the one whose save fills the signing date; the field must still be empty
        // after the refusal.
        field("Status").SetAsInteger(3);
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Tpr->Post());
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("חובה להזין סוג התחשבנות")});
        QVERIFY(m_dm->Tb_Tpr->IsEditing());
        QVERIFY(field("Hoz_TarHatima").IsNull());
        QVERIFY(field("Hoz_UserChangedStatus").IsNull());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='A' AND Num=-1")), 0);
        // Once the check passes, the fills and the base save come with the row.
        field("Hithashbenot").SetAsInteger(2);
        m_dm->Tb_Tpr->Post();
        QVERIFY(!m_db->value(QStringLiteral("SELECT Hoz_TarHatima FROM nuk.Tpr WHERE Tpr='A' AND Num=0")).isNull());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='A' AND Num=-1")), 1);
    }

    // The row's write fails after the base save was made in its
    // transaction: the base save goes with it.
    void failedRowWriteUndoesTheBaseSave()
    {
        customer(1070);
        contract(QStringLiteral("A"));
        // Refuses only the update of the live row to status 2 and returns NEW for everything else,
        // so a base save under Num -1 is not what fails.
        m_db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse_status() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$BEGIN IF NEW.Num=0 AND NEW.Status=2 THEN RAISE EXCEPTION 'no'; END IF; "
                                  "RETURN NEW; END$$;"
                                  "CREATE TRIGGER refuse_status BEFORE UPDATE ON nuk.Tpr FOR EACH ROW "
                                  "EXECUTE FUNCTION nuk.refuse_status()"));
        open(QStringLiteral("A"));
        m_dm->Tb_Tpr->Edit();
        field("Status").SetAsInteger(2);
        // The database's refusal comes up as NukError. Neither the copy nor the new status may
        // remain.
        QVERIFY_THROWS_EXCEPTION(NukError, m_dm->Tb_Tpr->Post());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM nuk.Tpr WHERE Tpr='A' AND Num=-1")), 0);
        QCOMPARE(count(QStringLiteral("SELECT Status FROM nuk.Tpr WHERE Tpr='A' AND Num=0")), 1);
    }

    void existingBaseSaveReplacedOnlyOnYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void existingBaseSaveReplacedOnlyOnYes()
    {
        QFETCH(bool, yes);
        customer(1000);
        contract(QStringLiteral("A"), QStringLiteral("Teur='now'"));
        // An older base save, told apart from the live contract by its title: 'old' against 'now'.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug) VALUES ('P1','A',-1,'old',2)"));
        open(QStringLiteral("A"));
        // The answer decides only about the copy. With either one the save itself has to go
        // through.
        m_ui.answers = {yes};
        m_dm->Tb_Tpr->Edit();
        field("Status").SetAsInteger(2);
        m_dm->Tb_Tpr->Post();
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("קיימת שמירת בסיס. האם לדרוס ?")});
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM nuk.Tpr WHERE Tpr='A' AND Num=-1")).toString(),
                 yes ? QStringLiteral("now") : QStringLiteral("old"));
    }

    // Customer 1270 opens the contract document of a raise on the document
    // server: web addresses only, the keys encoded, after the commit.
    void contractDocument_data()
    {
        // The keys are joined with & when the address already has a query and with ? when it has
        // none. In the code A&B=C both signs are encoded, or the server would read a further
        // parameter B. For an address that is not http or https nothing is opened.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://docs.example/hoz?x=1"
                               << "https://docs.example/hoz?x=1&Pr=P1&Tpr=A%26B%3DC";
        QTest::newRow("http") << "http://docs.example/hoz" << "http://docs.example/hoz?Pr=P1&Tpr=A%26B%3DC";
        QTest::newRow("local file") << "file:///etc/passwd" << QString();
        QTest::newRow("program") << "/usr/bin/xterm" << QString();
    }
    void contractDocument()
    {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        customer(1270);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DispDocHozOnHozStatusUpdate=1, DocHoz1='%1', DocHoz2Total=1000")
                       .arg(address));
        contract(QStringLiteral("A&B=C"));
        open(QStringLiteral("A&B=C"));
        m_dm->Tb_Tpr->Edit();
        field("Status").SetAsInteger(2);
        // Customer 1270 needs the signing date before an approval.
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Tpr->Post());
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("חובה להזין תאריך חתימה")});
        // The save was refused, so no document may have been opened yet.
        QVERIFY(m_ui.documents.isEmpty());
        field("Hoz_TarHatima").SetAsDateTime(QDateTime(QDate(2026, 1, 15), QTime(0, 0)));
        m_dm->Tb_Tpr->Post();
        // The second save passes for every row, also where the address is not opened: a rejected
        // address does not hold up the contract.
        QCOMPARE(m_ui.documents.size(), opened.isEmpty() ? 0 : 1);
        // Compared fully encoded, because a decoded form could hide whether %26 and %3D were
        // really sent.
        if (!opened.isEmpty())
            QCOMPARE(m_ui.documents.first().toString(QUrl::FullyEncoded), opened);
    }
    // Another user's save of the same header is held inside this user's
    // write: this save is refused and the row keeps the other change; once
    // edited again, the row read anew, the save goes through.
    void twoUsersOnHeader()
    {
        contract(QStringLiteral("A"));
        open(QStringLiteral("A"));
        m_dm->Tb_Tpr->Edit();
        field("Teur").SetAsString(QStringLiteral("mine"));
        // Changes another column than this user does, so the final row can show both changes or
        // the loss of one.
        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE nuk.Tpr SET Hoz_KblName='theirs' WHERE Pr='P1' AND "
                                                          "Tpr='A' AND Num=0")});
        const QString error = ErrorShownBy([&] { m_dm->Tb_Tpr->Post(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        // Confirms that the two saves really met. Had they run one after the other, the refusal
        // would not prove the case described above.
        QVERIFY(other.Waited());
        QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        const QString stored = QStringLiteral("SELECT concat_ws('/',Teur,Hoz_KblName) FROM nuk.Tpr WHERE Tpr='A' AND Num=0");
        // The title is still the default c of contract(), so nothing of the refused save was
        // written.
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("c/theirs"));
        QVERIFY(m_dm->Tb_Tpr->IsEditing());
        // Leaving the edit and entering it again is what reads the row anew; the other user's name
        // then appears in the field before the title is set.
        m_dm->Tb_Tpr->Cancel();
        m_dm->Tb_Tpr->Edit();
        QCOMPARE(field("Hoz_KblName").AsString(), QStringLiteral("theirs"));
        field("Teur").SetAsString(QStringLiteral("mine"));
        m_dm->Tb_Tpr->Post();
        QCOMPARE(m_db->value(stored).toString(), QStringLiteral("mine/theirs"));
    }

    // The program's own statements rewrite the header between and during
    // one user's saves (the approval round of a save, a station signed in
    // the approval window, the totals, the analysis month): every save goes
    // through.
    void ownSavesFollow()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET HozHatimot=1"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.htmTahanotHH (Tahana,Teur) VALUES (1,'מנהל פרויקט'),(2,'מנהל כללי')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana'),('boss','Boss')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.htmAhraiHH (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'dana'),"
                                  "('P1',2,1,'boss')"));
        // Round type 1 matches the signers above, as in raiseStartsTheApprovalRound.
        contract(QStringLiteral("A"), QStringLiteral("SugSevev=1"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoHit,DoMik,DoHaf,DoSikum,DoHan) "
                                  "VALUES ('P1','A',0,'0101',1,10,100,0,0,0,1,0)"));
        CreateSecurityForm();
        SecurityForm->UserName = QStringLiteral("dana");
        m_ui.user = QStringLiteral("dana");
        ScriptedApprovalUi approvalUi;
        TApprovalEngine engine(m_dm->DB, approvalUi);
        engine.SetCurrentObjectKind(TApprovalEngine::kContract);
        engine.ReadStationCount();
        EngineSigner signer(engine);
        m_dm->ContractBillRules = &signer;
        open(QStringLiteral("A"));
        // Each call writes the header with a new title, so a record that had missed one of the
        // program's own updates would be refused here as changed by another user.
        const auto save = [this](const char *teur) {
            m_dm->Tb_Tpr->Edit();
            field("Teur").SetAsString(QLatin1String(teur));
            m_dm->Tb_Tpr->Post();
        };
        // The round signs the first station in the save's own transaction.
        m_dm->Tb_Tpr->Edit();
        field("Status").SetAsInteger(2);
        m_dm->Tb_Tpr->Post();
        save("after the round");
        // The next station signs through the approval window's own statements.
        SecurityForm->UserName = QStringLiteral("boss");
        m_ui.user = QStringLiteral("boss");
        // Signed directly through the engine, outside any save of the dataset, so the header
        // changes behind the open record.
        engine.SignContract(QStringLiteral("P1"), QStringLiteral("A"));
        save("after the second station");
        // The totals, written while browsing and while the header is edited.
        m_dm->TotalsStale = true;
        m_dm->UpdateTotHozMeudkan();
        save("after the totals");
        // Doubles the quantity, so the new total of 2000 differs from the one stored before and
        // the header is written again.
        m_db->exec(QStringLiteral("UPDATE nuk.ctKK SET Kam=20 WHERE Tpr='A'"));
        m_dm->Tb_Tpr->Edit();
        field("Teur").SetAsString(QStringLiteral("totals while edited"));
        m_dm->TotalsStale = true;
        // Runs between Edit and Post, the narrowest case: the row changes after the edit began,
        // and the Post must still be accepted.
        m_dm->UpdateTotHozMeudkan();
        m_dm->Tb_Tpr->Post();
        m_dm->Analyses->SetContractTahshivMon(QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
        save("after the month");
        // The last title, status 3 after both signatures, the two signers, 20 x 100 as the total,
        // and the month set last. Each part comes from a different writer, so none may have
        // overwritten another.
        QCOMPARE(m_db->value(QStringLiteral("SELECT concat_ws('/',Teur,Status,User_htm1,User_htm2,Tkz,"
                                            "to_char(TahshivMon,'YYYY-MM-DD')) FROM nuk.Tpr WHERE Tpr='A' AND Num=0"))
                     .toString(),
                 QStringLiteral("after the month/3/dana/boss/2000/2026-04-01"));
        // The record in memory has to agree with the stored row, without being opened again.
        QCOMPARE(field("Status").AsInteger(), 3);
        QCOMPARE(field("Tkz").AsFloat(), 2000.0);
        // The signer is a local object, so the module lets go of it before the test returns.
        m_dm->ContractBillRules = nullptr;
        DestroySecurityForm();
    }
};

// Starts the fuller application object, unlike the contractors' test, as some tests here create
// the security form.
QTEST_MAIN(tst_DMContracts)
#include "tst_DMContracts.moc"
