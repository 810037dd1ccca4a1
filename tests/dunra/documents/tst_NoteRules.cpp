// The rules of a delivery note and its lines on a real database: what a user
// may type, change and delete, the notices that let the save go on, the
// refusals that stop it, and a note deleted with its lines as one.
#include "dunra/documents/DM.h"
#include "dunra/documents/NoteRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

// Gives the date as ISO text, ready to be put into SQL: with offset 0 on 5 March 2026 it returns
// "2026-03-05". Because it counts from the current date, notes inserted with it are never in the
// future, whichever day the tests run.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate);
}

} // namespace

// Qt Test runs init, one test function and cleanup for each data row, so a row starts from its own
// database, screen script and data module. A function named X_data only fills the table of rows
// for X; the columns it declares are the ones X reads with QFETCH, by the same name and type.
class tst_NoteRules : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // Stands in for the user. A test puts replies in answers before the action that asks, and
    // reads back the texts in messages and questions. The data module works on this same object,
    // so a change made here in the middle of a test takes effect at once. It is declared before
    // m_dm, so it also outlives it.
    ScriptedDunraUi m_ui;
    // Owns the tables and the rules under test. As the last member it is destroyed first, before
    // the screen object and the database it uses.
    std::unique_ptr<Dunra::TDM> m_dm;

    // These three return references into m_dm, so they hold only between init and cleanup.
    TNukTable &note() { return *m_dm->Tb_Tm2; }
    TNukTable &lines() { return *m_dm->Tb_TmDet2; }
    Dunra::TNoteRules &rules() { return *m_dm->Notes; }

    // Brings one stored note on screen: the rules load the header by its key, then the lines are
    // closed and opened again so that they are read for this header. Tests call it after their SQL
    // inserts, since rows written behind the tables' back are seen only by a fresh read.
    void openNote(const QString &pr, int spk, const QString &tm)
    {
        rules().OpenNote(pr, spk, tm);
        lines().Close();
        lines().Open();
    }
    // Makes the line with this number the current one, which Edit and Delete then act on. It
    // returns false when the note has no such line, so callers check it with QVERIFY.
    bool lineAt(int ln)
    {
        return lines().Locate(QStringLiteral("Ln"), ln);
    }
    // Asks the database itself and not the open tables, so a check sees what was really stored and
    // not what is still in an edit buffer.
    QVariant value(const QString &sql) { return m_db->value(sql); }

private Q_SLOTS:
    // The order matters: the database must exist before the data module, and the screen must be
    // reset before the module is built on it.
    void init()
    {
        // The expected notices and refusals in these tests are the Hebrew texts, so the language
        // is set before anything can produce one.
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        // The database has just been replaced, so a value remembered from the previous one must
        // not be carried into this test.
        ResetCustomerNumberCache();
        // Assigned in place, which drops the answers and recorded messages of the previous test
        // while the object stays the same.
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        // Building the object is not enough: this call comes before the first use of its tables.
        m_dm->DataModuleCreate();
        // P1 is the ordinary project of these tests. P2 is the second one, used as the locked
        // project and as the target or source of a clash.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Mall',1),('P3','Old',0)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement'),(8,'Frozen'),(9,'Portal')"));
        // Each supplier stands for one case: 7 is ordinary, 8 is frozen (Mukpe=1) and 9 belongs to
        // the portal (IsPortal=1).
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0),(8,1,1,0),"
                                  "(9,1,0,1)"));
        // The full name lets newNoteDefaults tell the stored user name "dana" from the shown name
        // "Dana Levi".
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi')"));
        // Opened while there are no notes yet. A test that adds notes by SQL and needs them in
        // this table has to close and open it again, as duplicateNumber does.
        m_dm->Tb_Tm->Open();
    }
    // Qt calls this after a failed test as well. The module goes first because its open tables
    // still use the database.
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // A new note takes the main window's project and supplier, today's entry
    // date, the user (shown by full name) and is approved at once.
    void newNoteDefaults()
    {
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Spk->Open();
        // The current rows of these two tables are the source of the defaults, so both must be
        // positioned before Insert; the checks below find P1 and 7 without anything having been
        // typed.
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        QVERIFY(m_dm->Tb_Spk->Locate(QStringLiteral("Spk"), 7));
        note().Close();
        note().Open();
        note().Insert();
        QCOMPARE(note().FieldByName(QStringLiteral("Pr")).AsString(), QStringLiteral("P1"));
        QCOMPARE(note().FieldByName(QStringLiteral("Spk")).AsInteger(), 7);
        QCOMPARE(note().FieldByName(QStringLiteral("UserMazin")).AsString(), QStringLiteral("dana"));
        QCOMPARE(note().FieldByName(QStringLiteral("Cal_UserMazin")).AsString(), QStringLiteral("Dana Levi"));
        // 1 is the approved status, the same value that statusText shows as approved for a portal
        // note.
        QCOMPARE(note().FieldByName(QStringLiteral("tk_Eishur_Status")).AsInteger(), 1);
        // Number and delivery date have no default checked here; the test supplies them, as a user
        // would, before the save.
        note().FieldByName(QStringLiteral("Tm")).SetAsString(QStringLiteral("100"));
        note().FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        note().Post();
        QCOMPARE(value(QStringLiteral("SELECT UserMazin FROM nuk.Tm WHERE Tm='100'")).toString(), QStringLiteral("dana"));
        // Read back, the name comes from the users table by a join.
        openNote(QStringLiteral("P1"), 7, QStringLiteral("100"));
        QCOMPARE(note().FieldByName(QStringLiteral("Cal_UserMazin")).AsString(), QStringLiteral("Dana Levi"));
        QCOMPARE(note().FieldByName(QStringLiteral("LookSpk")).AsString(), QStringLiteral("Cement"));
    }

    // The header's save: no future date, an active project, not locked for
    // settlement.
    void headerSave_data()
    {
        // An empty refusal means that the save must succeed. The rows today and tomorrow (offsets
        // 0 and 1) stand on both sides of the date limit, and the locked project uses offset 0 so
        // that the lock alone can be the reason for its refusal.
        QTest::addColumn<QString>("pr");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("today") << "P1" << 0 << "";
        QTest::newRow("yesterday") << "P1" << -1 << "";
        QTest::newRow("tomorrow") << "P1" << 1 << "לא ניתן להזין תאריך תעודת משלוח עתידי.";
        QTest::newRow("locked project") << "P2" << 0 << "הפרויקט נעול להתחשבנות.";
    }
    void headerSave()
    {
        QFETCH(QString, pr);
        QFETCH(int, offset);
        QFETCH(QString, refusal);
        // Runs for all rows but touches P2 only, so the rows with P1 are saved with an unlocked
        // project.
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET NaulLeHithashbenut=1 WHERE Pr='P2'"));
        note().Close();
        note().Open();
        note().Insert();
        // Project and supplier are set by hand, so the result does not depend on which rows are
        // current in the main window's tables.
        note().FieldByName(QStringLiteral("Pr")).SetAsString(pr);
        note().FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
        note().FieldByName(QStringLiteral("Tm")).SetAsString(QStringLiteral("55"));
        note().FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate::currentDate().addDays(offset), QTime(0, 0)));
        if (refusal.isEmpty()) {
            note().Post();
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm")).toInt(), 1);
        } else {
            // The user is told first and then the save is broken off with NukAbort. The table
            // stays in insert state, so what was typed can be corrected and saved again, and
            // nothing has reached the database.
            QVERIFY_THROWS_EXCEPTION(NukAbort, note().Post());
            QCOMPARE(m_ui.messages.value(0), refusal);
            QVERIFY(note().State() == TDataSetState::dsInsert);
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm")).toInt(), 0);
        }
    }

    // Frozen suppliers are refused; a portal supplier only when the user
    // says so.
    void supplier()
    {
        note().Close();
        note().Open();
        note().Insert();
        TField &spk = note().FieldByName(QStringLiteral("Spk"));
        // The refusal comes while the field is being set, long before a save, and the field is
        // left null and not holding the refused supplier.
        QVERIFY_THROWS_EXCEPTION(NukAbort, spk.SetAsInteger(8));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("ספק מוקפא. לא ניתן להזין תעודות משלוח."));
        QVERIFY(spk.IsNull());
        // Answers are used up in order: the first attempt with supplier 9 gets no and is refused,
        // the second gets yes and is kept. The total of two questions also shows that the frozen
        // supplier was refused without asking.
        m_ui.answers = {false, true};
        QVERIFY_THROWS_EXCEPTION(NukAbort, spk.SetAsInteger(9));
        QVERIFY(spk.IsNull());
        spk.SetAsInteger(9);
        QCOMPARE(spk.AsInteger(), 9);
        QCOMPARE(m_ui.questions.size(), 2);
    }

    // The same number of the supplier: in the same project the user may
    // land on the existing note or clear the number; in another project a
    // notice names that project and its date.
    void duplicateNumber()
    {
        // A fixed date is used because the test later expects it back, once as a date and once
        // inside the text of a notice.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'12','2026-03-05')"));
        // The table was opened in init, before this note was inserted, so it is read again to
        // include it.
        m_dm->Tb_Tm->Close();
        m_dm->Tb_Tm->Open();
        // Cancel: only the number is cleared.
        note().Close();
        note().Open();
        note().Insert();
        note().FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        note().FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
        // The answer must be in place before the number is set, because the question is asked
        // during that assignment and not at the save.
        m_ui.answers = {false};
        note().FieldByName(QStringLiteral("Tm")).SetAsString(QStringLiteral("12"));
        QCOMPARE(m_ui.questions.value(0), QStringLiteral("תעודת משלוח קיימת. האם ברצונך להציג את התעודה הקיימת?"));
        // After a no the user can type another number: the insert is still open and the project
        // entered before is kept.
        QVERIFY(note().FieldByName(QStringLiteral("Tm")).IsNull());
        QCOMPARE(note().FieldByName(QStringLiteral("Pr")).AsString(), QStringLiteral("P1"));
        QVERIFY(note().State() == TDataSetState::dsInsert);
        // OK: the user lands on the existing note.
        m_ui.answers = {true};
        // The same number is typed again into the field that was just cleared, so the check runs a
        // second time. A yes gives up the new note and leaves the table browsing the stored one,
        // which its date proves.
        note().FieldByName(QStringLiteral("Tm")).SetAsString(QStringLiteral("12"));
        QVERIFY(note().State() == TDataSetState::dsBrowse);
        QCOMPARE(note().FieldByName(QStringLiteral("Tm")).AsString(), QStringLiteral("12"));
        QCOMPARE(note().FieldByName(QStringLiteral("Tar")).AsDateTime().date(), QDate(2026, 3, 5));
        // Another project: a notice, and entry goes on.
        note().Insert();
        // Same supplier and number as the stored note but project P2, so the two keys differ and
        // both notes may exist.
        note().FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P2"));
        note().FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
        // Cleared so that the first message below is the one caused by setting the number.
        m_ui.messages.clear();
        note().FieldByName(QStringLiteral("Tm")).SetAsString(QStringLiteral("12"));
        // The notice shows the project by its description (Tower, for P1) and the stored
        // 2026-03-05 as 05/03/2026.
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("שים לב, קיימת תעודת משלוח עם מספר זהה בפרויקט Tower מיום 05/03/2026"));
        QCOMPARE(note().FieldByName(QStringLiteral("Tm")).AsString(), QStringLiteral("12"));
    }

    // Kam 12 against an order of 10 of which 2 arrived on another note, with
    // a tolerance of 0.5: the limit is 8 × 1.5 = 12. Above it a notice, and
    // the line is still saved.
    void orderQuantity_data()
    {
        // The two rows show that the comparison is strict: 12.0 equals the limit and passes
        // silently, 12.01 is over it and brings the notice.
        QTest::addColumn<double>("kam");
        QTest::addColumn<bool>("notice");
        QTest::newRow("at the limit") << 12.0 << false;
        QTest::newRow("above the limit") << 12.01 << true;
    }
    void orderQuantity()
    {
        QFETCH(double, kam);
        QFETCH(bool, notice);
        m_ui.refused = {QStringLiteral("Dunra5")};
        // The tolerance is stored as a fraction, so 0.5 means half as much again and becomes the
        // factor 1 + 0.5 = 1.5.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ItemsNukFile (Item,AhuzStKam) VALUES ('N1',0.5)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam) VALUES (1,'P1',7,10)"));
        // arg replaces both places marked %1, so the two notes get the same date from a single
        // argument.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'A','%1'),('P1',7,'B','%1')").arg(day(0)));
        // These 2 units on note A are what reduces the order from 10 to 8 open units for the line
        // entered on note B.
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam,Teur,TeurYm) VALUES ('P1',7,'A',1,1,2,'x','u')"));
        openNote(QStringLiteral("P1"), 7, QStringLiteral("B"));
        lines().Insert();
        QCOMPARE(lines().FieldByName(QStringLiteral("Ln")).AsInteger(), 1);
        lines().FieldByName(QStringLiteral("Ord")).SetAsInteger(1);
        lines().FieldByName(QStringLiteral("ItemNuk")).SetAsString(QStringLiteral("N1"));
        lines().FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Cement"));
        lines().FieldByName(QStringLiteral("TeurYm")).SetAsString(QStringLiteral("t"));
        lines().FieldByName(QStringLiteral("Kam")).SetAsFloat(kam);
        lines().Post();
        // Looks for this one text among the messages, so other notices during the entry do not
        // disturb the check.
        QCOMPARE(m_ui.messages.contains(QStringLiteral("הכמות בתעודה גדולה מהכמות בהזמנה.")), notice);
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.TmDet WHERE Tm='B'")).toDouble(), kam);
        // The factor is also asked for directly: 1.5 for the item with a tolerance, and 1.0 for an
        // item that is not in the table, which means that no excess is allowed for it.
        QCOMPARE(rules().ItemQuantityTolerance(QStringLiteral("N1")), 1.5);
        QCOMPARE(rules().ItemQuantityTolerance(QStringLiteral("none")), 1.0);
    }

    // A portal line never takes more than was submitted.
    void portalQuantity_data()
    {
        // The row with 5 of 5 fixes the limit as included: the submitted quantity itself may be
        // approved, only more than that is refused.
        QTest::addColumn<double>("kam");
        QTest::addColumn<bool>("saved");
        QTest::newRow("6 of 5") << 6.0 << false;
        QTest::newRow("5 of 5") << 5.0 << true;
        QTest::newRow("4 of 5") << 4.0 << true;
    }
    void portalQuantity()
    {
        QFETCH(double, kam);
        QFETCH(bool, saved);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'A','%1')").arg(day(0)));
        // The stored quantity starts at 1 and the submitted one is 5. As 1 is none of the
        // quantities tried, the final check can tell a refused save (still 1) from one that went
        // through.
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,tk_KamPortal,Teur,TeurYm) "
                                  "VALUES ('P1',7,'A',1,1,5,'x','u')"));
        openNote(QStringLiteral("P1"), 7, QStringLiteral("A"));
        lines().Edit();
        lines().FieldByName(QStringLiteral("Kam")).SetAsFloat(kam);
        if (saved) {
            lines().Post();
        } else {
            // Unlike the excess over an order, which only brings a notice, this excess stops the
            // save.
            QVERIFY_THROWS_EXCEPTION(NukAbort, lines().Post());
            QCOMPARE(m_ui.messages.last(), QStringLiteral("לא ניתן לאשר כמות הגדולה מהכמות המוגשת."));
        }
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.TmDet")).toDouble(), saved ? kam : 1.0);
    }

    // Two users change one note line or one note at once: the other user's
    // change is written in a transaction that this user's save waits behind.
    // The save is refused as "updated by another user" and the other's
    // change stays.
    void anotherUsersChange_data()
    {
        QTest::addColumn<bool>("header");
        QTest::newRow("line") << false;
        QTest::newRow("note") << true;
    }
    void anotherUsersChange()
    {
        QFETCH(bool, header);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'A','%1')").arg(day(0)));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm) VALUES ('P1',7,'A',1,1,'x','u')"));
        openNote(QStringLiteral("P1"), 7, QStringLiteral("A"));
        QVERIFY(lineAt(1));
        // Both rows run the same steps; only the table being edited differs. The line is made
        // current in both cases, which does no harm when the header is edited.
        TNukTable &edited = header ? note() : lines();
        edited.Edit();
        // In the line case this user changes Rem while the other changes Kam. The save must be
        // refused all the same, so a conflict does not need both users to touch the same column.
        edited.FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("mine"));
        // Started after Edit, so this user's edit rests on values read before the other's change.
        OtherUserTransaction other(*m_db, {header ? QStringLiteral("UPDATE Tm SET Rem='theirs' WHERE Tm='A'")
                                                  : QStringLiteral("UPDATE TmDet SET Kam=5 WHERE Tm='A' AND Ln=1")});
        // Post is held up by the other transaction and fails once that has gone through. The
        // helper returns the error as the user would read it, for the comparison below.
        const QString error = ErrorShownBy([&] { edited.Post(); });
        // The other transaction is ended and its own error checked first, because a failure there
        // would make the later checks meaningless. Waited then confirms that the two really
        // overlapped; without it the test could pass with one change simply following the other.
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(other.Waited());
        QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        // For the line, quantity and remark are joined into one text: "5" means that the other's
        // quantity stands and "mine" was not stored, while a mixture would read "5mine". COALESCE
        // is needed because joining a null remark would make the whole text null.
        QCOMPARE(value(header ? QStringLiteral("SELECT Rem FROM nuk.Tm WHERE Tm='A'")
                              : QStringLiteral("SELECT CAST(Kam AS text) || COALESCE(Rem,'') FROM nuk.TmDet WHERE Tm='A'"))
                     .toString(),
                 header ? QStringLiteral("theirs") : QStringLiteral("5"));
        // Gives up the refused edit, so that the table is not left in the middle of one when
        // cleanup comes.
        edited.Cancel();
    }

    // Another user bills line 1 while this user deletes the line or the
    // whole note: the other's write holds the note line until this delete
    // waits for it. The delete is refused and the line stays with its
    // invoice line.
    void billedWhileDeleting_data()
    {
        // The refusal has to fit what was being deleted: the text for a line differs from the text
        // for the whole note.
        QTest::addColumn<bool>("wholeNote");
        QTest::addColumn<QString>("message");
        QTest::newRow("line") << false << "השורה מקושרת לחשבונית.";
        QTest::newRow("note") << true << "תעודת המשלוח מקושרת לחשבונית.";
    }
    void billedWhileDeleting()
    {
        QFETCH(bool, wholeNote);
        QFETCH(QString, message);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'A','%1')").arg(day(0)));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm) VALUES ('P1',7,'A',1,1,'x','u')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'H')"));
        openNote(QStringLiteral("P1"), 7, QStringLiteral("A"));
        QVERIFY(lineAt(1));
        // The yes is for the question asked before a delete; without it the refusal could come
        // from the user and not from the invoice.
        m_ui.answers = {true};
        // The first statement locks the note line, the second adds the invoice line that points to
        // it. The delete therefore starts while the line is still unbilled for others to see and
        // learns of the invoice only after waiting.
        OtherUserTransaction other(
            *m_db, {QStringLiteral("SELECT Ln FROM TmDet WHERE Pr='P1' AND Spk=7 AND Tm='A' AND Ln=1 FOR UPDATE"),
                    QStringLiteral("INSERT INTO HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam) VALUES ('P1',7,'H',1,'A',1,1)")});
        // Cleared so that the first message, if there is one, belongs to the delete.
        m_ui.messages.clear();
        // Told at once before the delete's transaction, after its rollback
        // inside it.
        QString refusal;
        try {
            // The refusal can arrive in two ways: as a message already shown, followed by
            // NukAbort, or as a database error whose text is translated here by its SQL state.
            // Both must end in the same words. If the delete went through, refusal would stay
            // empty and the comparison would fail.
            wholeNote ? note().Delete() : lines().Delete();
        } catch (const NukAbort &) {
            refusal = m_ui.messages.value(0);
        } catch (const NukError &e) {
            refusal = TranslateErrorText(e.message(), e.sqlState());
        }
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(other.Waited());
        QCOMPARE(refusal, message);
        // Header and line are both counted in both rows, so a whole-note delete that removed only
        // one of them would be noticed.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM nuk.TmDet WHERE Tm='A' AND Ln=1")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM nuk.Tm WHERE Tm='A'")).toInt(), 1);
    }

    // A note one of whose lines an invoice bills: the header can be neither
    // edited nor deleted, that line neither edited nor deleted; the other
    // line stays editable and deletable.
    void billedNote()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'A','%1')").arg(day(0)));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm) VALUES ('P1',7,'A',1,1,'x','u'),"
                                  "('P1',7,'A',2,1,'y','u')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'H'); INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'H',1,'A',1)"));
        openNote(QStringLiteral("P1"), 7, QStringLiteral("A"));
        // The header is locked as soon as one of its lines is billed, and the refusal comes on
        // entering edit, before anything can be typed.
        QVERIFY_THROWS_EXCEPTION(NukAbort, note().Edit());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("תעודת המשלוח מקושרת לחשבונית."));
        QVERIFY_THROWS_EXCEPTION(NukAbort, note().Delete());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("תעודת המשלוח מקושרת לחשבונית."));
        QVERIFY(lineAt(1));
        QVERIFY_THROWS_EXCEPTION(NukAbort, lines().Edit());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("השורה מקושרת לחשבונית."));
        QVERIFY_THROWS_EXCEPTION(NukAbort, lines().Delete());
        QVERIFY(lineAt(2));
        lines().Edit();
        lines().FieldByName(QStringLiteral("Kam")).SetAsFloat(3);
        lines().Post();
        lines().Delete();
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm")).toInt(), 1);
    }

    // A note entered in the portal (with notes from the portal on): an
    // approved one lets only the resource and factor change, a pending one
    // also the quantity, stock flag and contract; its header is locked and
    // its lines cannot go.
    void portalNote_data()
    {
        // The field lists are complete: a field not named in writable must be read-only. The
        // pending list is the approved one plus four fields, and only the approved note brings the
        // notice.
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("writable");
        QTest::addColumn<bool>("notice");
        QTest::newRow("approved") << 1 << QStringList{"Mash", "LookMash", "Fac"} << true;
        QTest::newRow("pending")
            << 0 << QStringList{"Mash", "LookMash", "Fac", "Kam", "NirshamBaMelay", "TprLeHiyuv", "TeurTprLeHiyuv"} << false;
    }
    void portalNote()
    {
        QFETCH(int, status);
        QFETCH(QStringList, writable);
        QFETCH(bool, notice);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET TmFromPortal=1"));
        // The two chained arg calls fill %1 with the date and %2 with the status of the row.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,tk_HuzanBaPortal,tk_Eishur_Status) "
                                  "VALUES ('P1',7,'A','%1',1,%2)").arg(day(0)).arg(status));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm) VALUES ('P1',7,'A',1,1,'x','u')"));
        openNote(QStringLiteral("P1"), 7, QStringLiteral("A"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, note().Edit());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("תעודת משלוח מפורטל"));
        // Deleting a line is refused in both rows, whatever the status of the note.
        QVERIFY_THROWS_EXCEPTION(NukAbort, lines().Delete());
        // Removes the two refusals above, so the next check sees only what opening the line for
        // edit has shown.
        m_ui.messages.clear();
        lines().Edit();
        QCOMPARE(m_ui.messages.contains(QStringLiteral("תעודת משלוח אושרה ניתן לעדכן רק פרטי משאב")), notice);
        QStringList open;
        // Reads the locks from the table itself during the edit: the fields that are not read-only
        // are collected by name. Names are put in lower case on both sides, so the comparison does
        // not depend on how the database spells them.
        for (int i = 0; i < lines().FieldCount(); ++i)
            if (!lines().Fields(i).ReadOnly)
                open << lines().Fields(i).FieldName().toLower();
        QStringList expected;
        for (const QString &w : writable)
            expected << w.toLower();
        // Comparing sets ignores the order of the fields but fails in both directions, for a field
        // wrongly left open and for one wrongly locked.
        QCOMPARE(QSet<QString>(open.begin(), open.end()), QSet<QString>(expected.begin(), expected.end()));
        lines().Cancel();
        // The lock is for that edit only.
        QVERIFY(!lines().FieldByName(QStringLiteral("Teur")).ReadOnly);
    }

    void statusText_data()
    {
        // The rows show which condition wins. A missing note gives an empty text even if approved;
        // a note not from the portal is by hand whatever its status or files; for a portal note
        // the status decides, and the file matters only while it is pending. An unknown status
        // such as 3 gives an empty text.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("portal");
        QTest::addColumn<bool>("files");
        QTest::addColumn<bool>("noteNull");
        QTest::addColumn<QString>("text");
        QTest::newRow("no note") << 1 << true << true << true << "";
        QTest::newRow("by hand, approved") << 1 << false << false << false << "ידני";
        QTest::newRow("by hand, pending") << 0 << false << true << false << "ידני";
        QTest::newRow("portal approved") << 1 << true << false << false << "אושרה";
        QTest::newRow("portal rejected") << 2 << true << true << false << "נדחתה";
        QTest::newRow("portal other") << 3 << true << true << false << "";
        QTest::newRow("portal pending, no file") << 0 << true << false << false << "ממתין לאישור באפליקציה";
        QTest::newRow("portal pending, signed file") << 0 << true << true << false << "טרם טופלה";
    }
    void statusText()
    {
        QFETCH(int, status);
        QFETCH(bool, portal);
        QFETCH(bool, files);
        QFETCH(bool, noteNull);
        QFETCH(QString, text);
        // The function is static and works on its four arguments alone, so no note has to be
        // stored for these rows.
        QCOMPARE(Dunra::TNoteRules::NoteStatusText(status, portal, files, noteNull), text);
    }
    // The same read from a stored note: a signed file counts, a null status
    // counts as pending.
    void statusTextOfNote()
    {
        // A has a null status and no file, B is pending with a file, and C was not entered in the
        // portal. They match the expected texts one by one, in this order.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,tk_HuzanBaPortal,tk_Eishur_Status,FileName2) VALUES "
                                  "('P1',7,'A','%1',1,NULL,NULL),('P1',7,'B','%1',1,0,'B.pdf'),('P1',7,'C','%1',0,0,NULL)")
                       .arg(day(0)));
        const QStringList expected{QStringLiteral("ממתין לאישור באפליקציה"), QStringLiteral("טרם טופלה"), QStringLiteral("ידני")};
        const QStringList keys{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        for (int i = 0; i < keys.size(); ++i) {
            openNote(QStringLiteral("P1"), 7, keys[i]);
            QCOMPARE(rules().NoteStatusTextOf(note()), expected[i]);
        }
    }

    // A resource counted in shekels has no quantity factor.
    void shekelResource_data()
    {
        // Two ways of writing shekels must both give 0. The third row is the counter-check:
        // another unit leaves the factor as it was.
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("fac");
        QTest::newRow("ש\"ח") << "ש\"ח" << 0.0;
        QTest::newRow("₪") << "₪" << 0.0;
        QTest::newRow("square metres") << "מ\"ר" << 2.5;
    }
    void shekelResource()
    {
        QFETCH(QString, unit);
        QFETCH(double, fac);
        // The helper adds the quotes itself, so %1 stands here without them, unlike the dates in
        // the other statements.
        m_db->exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('U',%1)").arg(SqlQuotedForTest(unit)));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,Ym) VALUES ('M1','Money','U')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'A','%1')").arg(day(0)));
        // The line starts with factor 2.5, so a 0 after choosing the resource can only come from
        // the rule, and 2.5 shows that the rule left it alone.
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Fac,Teur,TeurYm) VALUES ('P1',7,'A',1,1,2.5,'x','u')"));
        openNote(QStringLiteral("P1"), 7, QStringLiteral("A"));
        lines().Edit();
        // Setting the resource is the trigger: its unit U leads to the unit text, which decides
        // the factor. The description shown in LookMash is filled in the same step, before any
        // save.
        lines().FieldByName(QStringLiteral("Mash")).SetAsString(QStringLiteral("M1"));
        QCOMPARE(lines().FieldByName(QStringLiteral("Fac")).AsFloat(), fac);
        QCOMPARE(lines().FieldByName(QStringLiteral("LookMash")).AsString(), QStringLiteral("Money"));
        // The line must also be accepted by the save, with the factor 0 as well.
        lines().Post();
    }

    // A note goes with its lines; when the header cannot be deleted, the
    // lines stay too.
    void deleteNote_data()
    {
        QTest::addColumn<bool>("headerFails");
        QTest::newRow("deleted") << false;
        QTest::newRow("header refused by the server") << true;
    }
    void deleteNote()
    {
        QFETCH(bool, headerFails);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'A','%1')").arg(day(0)));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm) VALUES ('P1',7,'A',1,1,'x','u'),"
                                  "('P1',7,'A',2,1,'y','u')"));
        // The trigger makes the server refuse the header while nothing stands in the way of
        // deleting the lines. That is the case where lines could be lost without their note.
        if (headerFails)
            m_db->exec(QStringLiteral(
                "CREATE FUNCTION nuk.refuse_tm() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'kept'; END $$;"
                "CREATE TRIGGER refuse_tm BEFORE DELETE ON nuk.Tm FOR EACH ROW EXECUTE FUNCTION nuk.refuse_tm()"));
        openNote(QStringLiteral("P1"), 7, QStringLiteral("A"));
        // Only one answer is given, a no for the first delete. It ends in NukAbort with both lines
        // still stored, and the second delete below must go ahead with the list used up.
        m_ui.answers = {false};
        QVERIFY_THROWS_EXCEPTION(NukAbort, note().Delete());
        QCOMPARE(m_ui.questions.value(0), QStringLiteral("האם ברצונך למחוק את תעודת המשלוח וכל פריטיה?"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt(), 2);
        if (headerFails) {
            // Any standard exception is accepted here, since this failure comes from the server
            // and not from a refusal by the user.
            QVERIFY_THROWS_EXCEPTION(std::exception, note().Delete());
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm")).toInt(), 1);
            // Both lines must be back, so their removal has to be undone together with the failed
            // delete of the header.
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt(), 2);
        } else {
            note().Delete();
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm")).toInt(), 0);
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt(), 0);
        }
    }

    // Lines without an order: a notice for an item that needs one, else for
    // one outside the supplier's contracts; neither stops the save.
    void withoutOrder_data()
    {
        // setup holds SQL that changes the starting data, and an empty one leaves supplier 7 as
        // init made it. An empty notice means that the line must be saved in silence.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("notice");
        QTest::newRow("needs an order") << "" << "שים לב, פריט זה חייב הזמנה.";
        QTest::newRow("free, outside contracts") << "UPDATE dbkbl.SpkToSpkHH SET AllowTmWithoutOrder=1 WHERE Spk=7"
                                                 << "שים לב, פריט פטור הזמנה חייב להיות מחוזה.";
        // With the supplier freed from orders, a contract of the project that contains item I1 is
        // enough to avoid the notice; the next row does the same through an open framework
        // contract.
        QTest::newRow("free, in the project contract")
            << "UPDATE dbkbl.SpkToSpkHH SET AllowTmWithoutOrder=1 WHERE Spk=7; "
               "INSERT INTO nuk.HozPr (Pr,Spk,Item) VALUES ('P1',7,'I1')"
            << "";
        QTest::newRow("free, in a framework contract")
            << "UPDATE dbkbl.SpkToSpkHH SET AllowTmWithoutOrder=1 WHERE Spk=7; "
               "INSERT INTO nuk.HozMisgeret (Spk,Num,Tar,Closed) VALUES (7,1,'2020-01-01',0); "
               "INSERT INTO nuk.HozMisgeretDet (Spk,Num,Item) VALUES (7,1,'I1')"
            << "";
    }
    void withoutOrder()
    {
        QFETCH(QString, setup);
        QFETCH(QString, notice);
        m_ui.refused = {QStringLiteral("Dunra1"), QStringLiteral("Dunra3"), QStringLiteral("PtorLefiItemNukOnly")};
        if (!setup.isEmpty())
            m_db->exec(setup);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'A','%1')").arg(day(0)));
        openNote(QStringLiteral("P1"), 7, QStringLiteral("A"));
        lines().Insert();
        {
            // Typed as the search would set it, without the item look-up.
            auto handler = std::move(lines().FieldByName(QStringLiteral("Item")).OnChange);
            // Only the item code is needed for these rules; the description, unit and quantity
            // that the line also needs are typed below.
            lines().FieldByName(QStringLiteral("Item")).SetAsString(QStringLiteral("I1"));
            // Put back before the entry goes on, so the field behaves normally for the rest of the
            // test.
            lines().FieldByName(QStringLiteral("Item")).OnChange = std::move(handler);
        }
        lines().FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("x"));
        lines().FieldByName(QStringLiteral("TeurYm")).SetAsString(QStringLiteral("u"));
        lines().FieldByName(QStringLiteral("Kam")).SetAsFloat(1);
        lines().Post();
        // All messages are joined and compared as one text, so a second notice would fail the
        // test, and an empty expectation means that nothing at all was shown.
        QCOMPARE(m_ui.messages.join(QLatin1Char('|')), notice);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt(), 1);
    }

    // A note moves with its lines to a new key; a key that exists, or a
    // billed note, changes nothing.
    void moveNote_data()
    {
        // The refused rows aim at the same key as the successful one, P2 and A2, so only the setup
        // can be the reason for the refusal.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("toPr");
        QTest::addColumn<QString>("toTm");
        QTest::addColumn<bool>("moved");
        QTest::newRow("to another project and number") << "" << "P2" << "A2" << true;
        QTest::newRow("to an existing key") << "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P2',7,'A2','2026-01-01')"
                                            << "P2" << "A2" << false;
        QTest::newRow("billed") << "INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'H'); "
                                   "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'H',1,'A',1)"
                                << "P2" << "A2" << false;
    }
    void moveNote()
    {
        QFETCH(QString, setup);
        QFETCH(QString, toPr);
        QFETCH(QString, toTm);
        QFETCH(bool, moved);
        // The remark is not part of the key; finding it again after the move shows that the rest
        // of the header went along.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,Rem) VALUES ('P1',7,'A','%1','kept remark')").arg(day(0)));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm) VALUES ('P1',7,'A',1,1,'x','u'),"
                                  "('P1',7,'A',2,1,'y','u')"));
        if (!setup.isEmpty())
            m_db->exec(setup);
        openNote(QStringLiteral("P1"), 7, QStringLiteral("A"));
        if (moved) {
            // The supplier stays 7. After a successful move the screen already shows the note
            // under its new key with both lines, without another openNote.
            QVERIFY(rules().MoveNote(toPr, 7, toTm));
            QCOMPARE(note().FieldByName(QStringLiteral("Pr")).AsString(), toPr);
            QCOMPARE(note().FieldByName(QStringLiteral("Rem")).AsString(), QStringLiteral("kept remark"));
            QCOMPARE(lines().RecordCount(), 2);
        } else {
            QVERIFY_THROWS_EXCEPTION(std::exception, rules().MoveNote(toPr, 7, toTm));
        }
        // The three counts catch a move done by halves: lines and header must have left the old
        // key together, and the lines must have reached P2. In the row with an existing key the
        // note there has no lines, so 0 is right for the refused case.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet WHERE Pr='P1' AND Tm='A'")).toInt(), moved ? 0 : 2);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm WHERE Pr='P1' AND Tm='A'")).toInt(), moved ? 0 : 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet WHERE Pr='P2'")).toInt(), moved ? 2 : 0);
    }

private:
    // Makes an SQL text literal by doubling single quotes and adding the outer ones: O'Neil
    // becomes 'O''Neil'. The double quote in the shekel unit needs no change. The inner QString(s)
    // makes a copy, because replace alters the string it is called on.
    static QString SqlQuotedForTest(const QString &s)
    {
        return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
};

// Creates a main function without a graphical application, as the user is played by a script. The
// moc file included after it is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_NoteRules)
#include "tst_NoteRules.moc"
