// The contractors of the data module: deleting a contractor (its checks in
// order, the satellite rows with the record in one transaction), the
// contractor and round type of a contract, and the notice of the
// contractor's other contracts.
#include "dizidu/contracts/Contractors.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Runs the contractor rules of the data module against a real test database, with a user interface
// that records what it is told and gives a preset answer. Before each test row, init builds a new
// database and module, inserts one project and three contractors, then empties the records. The
// tests act through the module's datasets, mostly through deleteContractor, and compare the
// recorded messages, questions and cards with rows read back by separate SQL. The interface object
// outlives a single test, so its lists carry over unless init clears them.
class RecordingUi : public QuietContractsUi
{
public:
    QStringList messages;
    QStringList questions;
    // The one reply given to every question until a test changes it; true lets a delete get past
    // its confirmation.
    bool answer = true;
    void ShowMessage(const QString &text) override { messages << text; }
    bool AskYesNo(const QString &text) override
    {
        // Logged before the answer is given, so a question that is declined is counted too.
        questions << text;
        return answer;
    }
    // Both OK/Cancel forms end in AskYesNo, so a test sees the question in the same list whichever
    // form the module uses.
    bool AskOkCancel(const QString &text) override { return AskYesNo(text); }
    bool AskOkCancelDefCancel(const QString &text) override { return AskYesNo(text); }
    QStringList cards;
    // The card calls only log. If a firm row changed during a test, the module's own dataset did
    // it, not the card.
    void EditOutsideFirm(TDatabase *, const QString &code, TDataSet *) override { cards << "edit " + code; }
    void NewOutsideFirm(TDatabase *, TDataSet *) override { cards << QStringLiteral("new"); }
    void DeleteOutsideFirm(TDatabase *, const QString &code, TDataSet *) override { cards << "delete " + code; }
};

} // namespace

class tst_DMContractors : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    RecordingUi m_ui;
    // Declared last and so destroyed first, while the interface and the database it was set up
    // with still exist.
    std::unique_ptr<TDM> m_dm;

    int count(const QString &sql) { return m_db->value(sql).toInt(); }

    // Deletes the contractor through the list; false when refused.
    bool deleteContractor(int code)
    {
        // Opened anew because init inserts its contractors after DataModuleCreate, and a list read
        // earlier would not hold them.
        m_dm->Tb_Kablanim->Close();
        m_dm->Tb_Kablanim->Open();
        // A contractor not in the list means a broken setup. Returning false here would pass for a
        // refusal, so the run is stopped instead.
        if (!m_dm->Tb_Kablanim->Locate(QStringLiteral("Spk"), code))
            qFatal("contractor %d not listed", code);
        try {
            m_dm->Tb_Kablanim->Delete();
        } catch (const NukAbort &) {
            // NukAbort is how the module refuses. Other exceptions, such as a database error, go
            // on to the caller, and failedRecordDeleteKeepsSatelliteRows relies on that.
            return false;
        }
        return true;
    }

private Q_SLOTS:
    void init()
    {
        // The expected texts below are the Hebrew ones, and this switch is global.
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // Contractor -1005 has a row in both satellite tables, so a delete has something to remove
        // in each. Its SugSevev of 3 is the round type that contractorFillsNameAndRoundType
        // expects to see copied.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','p',1,0);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-1005,'Builders'),(120,'Catalogue'),(-1006,'Other');"
            "INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsKbl,SugSevev) VALUES (-1005,1,3),(120,1,NULL),(-1006,1,NULL);"
            "INSERT INTO dbkbl.SpkMoadaf (UserName,Spk) VALUES ('dana',-1005);"));
        // Emptied after DataModuleCreate, so that nothing shown while the module starts counts
        // against a test.
        m_ui.messages.clear();
        m_ui.questions.clear();
        m_ui.answer = true;
        m_ui.cards.clear();
    }
    void cleanup()
    {
        // The module goes before the database it works on.
        m_dm.reset();
        m_db.reset();
    }

    // An empty message stands for a delete that goes through in silence. A contract with Num 3
    // does not hold the contractor, one with Num 0 does.
    void deleteChecksLiveContractsOnly_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("message");
        QTest::newRow("frozen version 3 only") << 3 << true << QString();
        QTest::newRow("live contract") << 0 << false << QStringLiteral("מקושר לחוזה");
    }
    void deleteChecksLiveContractsOnly()
    {
        QFETCH(int, num);
        QFETCH(bool, deleted);
        QFETCH(QString, message);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblCode) VALUES ('P1','T1',%1,'a',-1005)")
                       .arg(num));
        QCOMPARE(deleteContractor(-1005), deleted);
        // The whole list is compared, so a second message fails the test as surely as a wrong one.
        QCOMPARE(m_ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // The record and both satellite tables must agree: all gone after a delete, all kept after
        // a refusal.
        const int left = deleted ? 0 : 1;
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM dbkbl.Spk WHERE Spk=-1005")), left);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM dbkbl.SpkToSpkHH WHERE Spk=-1005")), left);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM dbkbl.SpkMoadaf WHERE Spk=-1005")), left);
    }

    // With the table renamed, a query on nuk.Tpr raises a database error. deleteContractor does
    // not catch that, so reaching the refusal message shows that no such query ran before it.
    void catalogueSupplierRefusedBeforeAnyCount()
    {
        // Every count would fail now: the refusal must come first.
        m_db->exec(QStringLiteral("ALTER TABLE nuk.Tpr RENAME TO tpr_hidden"));
        QVERIFY(!deleteContractor(120));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("ספק אינטרנט לא ניתן למחוק")});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM dbkbl.SpkToSpkHH WHERE Spk=120")), 1);
    }

    // The answer false must end the delete as a refusal, after exactly one question and with the
    // satellite row still there.
    void cancelledQuestionDeletesNothing()
    {
        m_ui.answer = false;
        QVERIFY(!deleteContractor(-1005));
        QCOMPARE(m_ui.questions, QStringList{QStringLiteral("האם ברצונך למחוק את הקבלן?")});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM dbkbl.SpkToSpkHH WHERE Spk=-1005")), 1);
    }

    void failedRecordDeleteKeepsSatelliteRows()
    {
        m_db->exec(QStringLiteral(
            "CREATE FUNCTION dbkbl.no_delete() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'refused'; END$$;"
            "CREATE TRIGGER no_delete BEFORE DELETE ON dbkbl.Spk FOR EACH ROW EXECUTE FUNCTION dbkbl.no_delete();"));
        // Set only by an exception that is not a refusal. It proves that the delete got as far as
        // the trigger, without which the surviving rows would say nothing about the transaction.
        bool failed = false;
        try {
            deleteContractor(-1005);
        } catch (const NukAbort &) {
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM dbkbl.Spk WHERE Spk=-1005")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM dbkbl.SpkToSpkHH WHERE Spk=-1005")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM dbkbl.SpkMoadaf WHERE Spk=-1005")), 1);
    }

    // Edit, Append and Delete on the firms list each open the card and then abort. Edit and delete
    // pass the code of the current row, K1.
    void outsideFirmsGoThroughTheCard()
    {
        m_db->exec(QStringLiteral("INSERT INTO companydb.Kbl (Kbl,Name) VALUES ('K1','Firm')"));
        TNukTable &firms = *m_dm->Tb_Kbl;
        firms.Open();
        QVERIFY_THROWS_EXCEPTION(NukAbort, firms.Edit());
        QVERIFY_THROWS_EXCEPTION(NukAbort, firms.Append());
        QVERIFY_THROWS_EXCEPTION(NukAbort, firms.Delete());
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE(m_ui.cards, (QStringList{"edit K1", "new", "delete K1"}));
        // The dataset itself changed nothing.
        QCOMPARE(firms.State(), TDataSetState::dsBrowse);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM companydb.Kbl")).toInt(), 1);
    }

    void contractorFillsNameAndRoundType_data()
    {
        QTest::addColumn<bool>("bySupplier");
        QTest::addColumn<QVariant>("roundBefore");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QVariant>("roundAfter");
        QTest::addColumn<int>("questions");
        // Contractor -1005 brings type 3. An empty type takes it unasked; a type of 1 differs, so
        // one question decides between 3 and 1. With bySupplier false the field stays empty and
        // nothing is asked.
        QTest::newRow("empty type filled without asking") << true << QVariant() << true << QVariant(3) << 0;
        QTest::newRow("other type, replaced") << true << QVariant(1) << true << QVariant(3) << 1;
        QTest::newRow("other type, kept") << true << QVariant(1) << false << QVariant(1) << 1;
        QTest::newRow("types by resource: left") << false << QVariant() << true << QVariant() << 0;
    }
    void contractorFillsNameAndRoundType()
    {
        QFETCH(bool, bySupplier);
        QFETCH(QVariant, roundBefore);
        QFETCH(bool, answer);
        QFETCH(QVariant, roundAfter);
        QFETCH(int, questions);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET SugSevevAlpiSpk=%1").arg(bySupplier ? 1 : 0));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur) VALUES ('P1','T1',0,'a')"));
        m_dm->Projects->OpenProjects();
        m_dm->Contracts->OpenContracts(QStringLiteral("a.Num=0"));
        TNukTable &tpr = *m_dm->Tb_Tpr;
        tpr.Edit();
        // Set before the contractor, because it is the contractor's change that compares the two
        // types.
        tpr.FieldByName(QStringLiteral("SugSevev")).SetValue(roundBefore);
        m_ui.answer = answer;
        tpr.FieldByName(QStringLiteral("Hoz_KblCode")).SetAsInteger(-1005);
        QCOMPARE(tpr.FieldByName(QStringLiteral("Hoz_KblName")).AsString(), QStringLiteral("Builders"));
        const TField &round = tpr.FieldByName(QStringLiteral("SugSevev"));
        // A null field becomes an empty QVariant to match QVariant() in the data, and the cast to
        // int gives the same type as QVariant(3).
        QCOMPARE(round.IsNull() ? QVariant() : QVariant(int(round.AsInteger())), roundAfter);
        QCOMPARE(m_ui.questions.size(), questions);
        // Clearing the name detaches the contractor.
        tpr.FieldByName(QStringLiteral("Hoz_KblName")).Clear();
        QVERIFY(tpr.FieldByName(QStringLiteral("Hoz_KblCode")).IsNull());
        tpr.Cancel();
    }

    void otherContractsOfTheContractor_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("messages");
        // T2 has six rows but is one contract: only its row with Num 0 counts, which gives the
        // singular text.
        QTest::newRow("one other, five frozen versions")
            << QStringLiteral("('P1','T2',0),('P1','T2',1),('P1','T2',2),('P1','T2',3),('P1','T2',4),('P1','T2',5)")
            << QStringList{QStringLiteral("שים לב, לקבלן זה יש חוזה נוסף בפרויקט")};
        QTest::newRow("two others") << QStringLiteral("('P1','T2',0),('P1','T3',0)")
                                    << QStringList{QStringLiteral("שים לב, לקבלן זה יש 2 חוזים נוספים בפרויקט")};
        QTest::newRow("none in this project") << QStringLiteral("('P2','T2',0)") << QStringList();
    }
    void otherContractsOfTheContractor()
    {
        QFETCH(QString, rows);
        QFETCH(QStringList, messages);
        // T1 has the same contractor and is the contract being asked about, so it must not be
        // counted among the others.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Hoz_KblCode) VALUES ('P1','T1',0,-1005)"));
        // Each (Pr,Tpr,Num) triple gets the contractor's code appended as its fourth column.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Hoz_KblCode) SELECT x.*,-1005 FROM (VALUES %1) "
                                  "x(Pr,Tpr,Num)")
                       .arg(rows));
        m_dm->Contractors->WarnContractorOtherContracts(QStringLiteral("P1"), QStringLiteral("T1"));
        QCOMPARE(m_ui.messages, messages);
    }

    // The contractors list titles its columns in the program's language,
    // never by the database's column names.
    void listTitles()
    {
        QStringList titles;
        for (const char *f : {"City", "TD", "Mikud", "Tel1", "Tel2", "Tel3", "Fax1"})
            titles << m_dm->Tb_Kablanim->FieldByName(QLatin1String(f)).DisplayName();
        QCOMPARE(titles, (QStringList{QStringLiteral("עיר"), QStringLiteral("ת.ד."), QStringLiteral("מיקוד"),
                                      QStringLiteral("טלפון 1"), QStringLiteral("טלפון 2"), QStringLiteral("טלפון 3"),
                                      QStringLiteral("פקס 1")}));
    }
};

// No GUI application is started, as the module's dialogues end in RecordingUi.
QTEST_GUILESS_MAIN(tst_DMContractors)
#include "tst_DMContractors.moc"
