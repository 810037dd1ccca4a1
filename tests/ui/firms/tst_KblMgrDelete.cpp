/*
 * Drives TKblMgrForm::DeleteKbl against a database built anew for each case, while a
 * MessageCatcher answers the dialogs it shows. One path adds a single row that uses firm 5123,
 * confirms the question and expects a refusal text, a NukAbort and untouched rows. The other hands
 * the supplier and vehicle-fleet codes to firm 5150, cancels once, then confirms, and checks the
 * tables, the stored contacts and the position of the caller's query. The catcher has to exist
 * before DeleteKbl is called, because the call shows its question before it returns.
 */
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"
#include "ui/firms/FirmContacts.h"
#include "ui/firms/KblMgrForm.h"

#include <QPushButton>
#include <QTest>

namespace {

// Firms 5100, 5123 (supplier -95123, vehicle-fleet code 40) and 5150.
void fixture(TestDatabase &db)
{
    // Order matters inside the text: the tamlen schema comes before its table, and the table
    // before its row. The KblEstimation row belongs to 5123 and serves as a control, since
    // deletesEverywhere expects it to outlive the deletion of another firm.
    db.exec(QStringLiteral(
        "INSERT INTO companydb.Klali (Num, UpdateKblInOutlook, UpdateKblInNuk) VALUES (1, 1, 0);"
        "INSERT INTO companydb.Kbl (Kbl, Name, Tel, Spk, Rehev) VALUES ('5100', 'A', '1', NULL, NULL),"
        " ('5123', 'B', '2', -95123, 40), ('5150', 'C', '3', NULL, NULL);"
        "INSERT INTO dbkbl.Spk (Spk, Name) VALUES (-95123, 'B');"
        "INSERT INTO dbkbl.SpkToSpkHH (Spk, SpkNuk) VALUES (-95123, '5123');"
        "INSERT INTO dbkbl.SpkMoadaf (UserName, Spk) VALUES ('dana', -95123);"
        "INSERT INTO companydb.KblEstimation (Kbl) VALUES ('5123');"
        "INSERT INTO Pr (Pr, Teur) VALUES ('P1', 'Tower');"
        "CREATE SCHEMA tamlen;"
        "CREATE TABLE tamlen.Sapak (Kod_sapak integer PRIMARY KEY, Shem_Sapak varchar(50));"
        "INSERT INTO tamlen.Sapak VALUES (40, 'B');"));
}

// Confirms the question (OK) and every message.
void confirm(TMsg *m)
{
    // A visible BitBtn2 tells a question from a plain message. The question is answered through
    // the button's own click handling, while a message has no such button and is closed with
    // result 1.
    if (m->BitBtn2()->isVisible())
        m->BitBtn2()->click();
    else
        m->done(1);
}

} // namespace

// Deleting a firm everywhere: each use of it elsewhere refuses the deletion
// with its own text and leaves every row; an unused firm goes from the
// company, central and vehicle-fleet tables at once, with its contacts, and
// the caller's list moves on.
class tst_KblMgrDelete : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The expected texts below are
    // Hebrew literals, so the global language switch has to be set before DeleteKbl builds its
    // messages.
    void init() { HebrewInterface = true; }

    // Each row is one SQL statement that creates a single use of firm 5123, paired with the
    // refusal it must cause. With one use per row, a refusal can come only from the check meant
    // for that table.
    void refusals_data()
    {
        // The rows stream narrow literals into QString columns. Qt Test converts them as UTF-8,
        // which keeps the Hebrew texts intact.
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("message");
        // The first four uses find the firm through its supplier code -95123. The later ones use
        // the firm code '5123', so both keys of the same firm are exercised.
        QTest::newRow("delivery notes") << "INSERT INTO Tm (Pr, Spk, Tm) VALUES ('P1', -95123, 'T1')"
                                        << "קיימות תעודות משלוח לספק. חייב להיות מוגדר כספק רכש.";
        QTest::newRow("invoices") << "INSERT INTO Hm (Pr, Spk, Hm) VALUES ('P1', -95123, 'H1')"
                                  << "קיימות חשבוניות לספק. חייב להיות מוגדר כספק רכש.";
        QTest::newRow("orders") << "INSERT INTO Zudevu (Ord, Pr, Spk) VALUES (1, 'P1', -95123)"
                                << "קיימות הזמנות לספק. חייב להיות מוגדר כספק רכש.";
        // The link to the firm is Hoz_KblCode, which holds the supplier code; the Tpr value 'A'
        // has nothing to do with 5123.
        QTest::newRow("sub-contractor") << "INSERT INTO Tpr (Pr, Tpr, Num, Hoz_KblCode) VALUES ('P1', 'A', 0, -95123)"
                                        << "מוגדר כקבלן משנה במערכת חשבונות.";
        QTest::newRow("expense orders")
            << "INSERT INTO zoredavov.ExpenseZudevu (Pr, ExpenseGrp, ExpenseSaif, OrderNum, Kbl) VALUES (1, 'G', 'S', 'O1', '5123')"
            << "מוגדרים חוזים במערכת יזמות. לא ניתן למחוק";
        QTest::newRow("expense invoices")
            << "INSERT INTO zoredavov.ExpenseActual (Pr, ExpenseGrp, ExpenseSaif, OrderNum, BillNum, Kbl)"
               " VALUES (1, 'G', 'S', 'O1', 'B1', '5123')"
            << "קיימות חשבוניות במערכת יזמות. לא ניתן למחוק";
        QTest::newRow("contact persons") << "INSERT INTO companydb.KblWorkers (kbl, worker, name) VALUES ('5123', '1', 'Avi')"
                                         << "מוגדרים אנשי קשר לספק. לא ניתן למחוק";
        QTest::newRow("engagements") << "INSERT INTO companydb.KblHitkashrut (Hitkashrut, Kbl) VALUES (1, '5123')"
                                     << "מוגדרות התקשרויות לקבלן. לא ניתן למחוק";
        QTest::newRow("projects") << "INSERT INTO companydb.KblInPr (Kbl, Pr) VALUES ('5123', 'P1')"
                                  << "מקושר לפרויקטים. לא ניתן למחוק";
        // Here the firm code stands in KoahAdam, as this table's use of the firm is not through a
        // Kbl column.
        QTest::newRow("manpower") << "INSERT INTO companydb.PoalimHozim (KoahAdam) VALUES ('5123')"
                                  << "מוגדר כחברת כ\"א בחוזי פועלים. לא ניתן למחוק";
        QTest::newRow("question list") << "INSERT INTO companydb.ShelonAnsMisgeret (Kbl) VALUES ('5123')"
                                       << "מוגדר שאלון לקבלן. לא ניתן למחוק";
        QTest::newRow("equipment repair") << "INSERT INTO companydb.ZiudTikunim (Kbl) VALUES ('5123')"
                                          << "מוגדר תיקון לקבלן במערכת ציוד. לא ניתן למחוק";
    }
    void refusals()
    {
        QFETCH(QString, use);
        QFETCH(QString, message);
        TestDatabase db;
        fixture(db);
        db.exec(use);
        MessageCatcher catcher(confirm);
        try {
            // A refusal has to arrive as NukAbort. If DeleteKbl returned normally, QFAIL would
            // record the failure and leave the function, so the checks below run only after a
            // refusal.
            TKblMgrForm::DeleteKbl(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr);
            QFAIL("the deletion was not refused");
        } catch (const NukAbort &) {
        }
        // Two texts are expected: the confirmation at index 0, then the refusal at index 1. This
        // also fixes that the first use found ends the work, with no further messages.
        QCOMPARE(catcher.texts.size(), 2);
        QCOMPARE(catcher.texts[1], message);
        // The firm, supplier and vehicle-fleet rows count 1 + 1 + 1 = 3. A lower sum would mean
        // that part of the deletion ran before the refusal.
        QCOMPARE(db.value(QStringLiteral("SELECT (SELECT count(*) FROM companydb.Kbl WHERE Kbl='5123') +"
                                         " (SELECT count(*) FROM dbkbl.Spk WHERE Spk=-95123) +"
                                         " (SELECT count(*) FROM tamlen.Sapak WHERE Kod_sapak=40)")).toInt(), 3);
    }

    void deletesEverywhere()
    {
        TestDatabase db;
        fixture(db);
        // The two ids are stored in the firm's row, which is where the deletion can find them.
        // They are kept in local variables because the row is gone when the contacts are looked up
        // at the end.
        const QString faxId = FirmContactsStore().NewContactEntryID(QStringLiteral("Faxes"));
        const QString mailId = FirmContactsStore().NewContactEntryID(QStringLiteral("Mails"));
        db.exec(QStringLiteral("UPDATE companydb.Kbl SET OutlookEntryIDFaxes='%1', OutlookEntryIDMails='%2' WHERE Kbl='5150'")
                    .arg(faxId, mailId));
        // The codes are taken from 5123 before 5150 gets them, so only one firm holds -95123 and
        // 40 at a time. From here on 5150 is the firm with rows in the central and vehicle-fleet
        // tables.
        db.exec(QStringLiteral("UPDATE companydb.Kbl SET Spk=NULL, Rehev=NULL WHERE Kbl='5123'"));
        db.exec(QStringLiteral("UPDATE companydb.Kbl SET Spk=-95123, Rehev=40 WHERE Kbl='5150'"));
        // No code in the older system: that system is not asked (its own
        // test covers it).
        db.exec(QStringLiteral("UPDATE dbkbl.SpkToSpkHH SET SpkNuk=NULL"));
        db.descriptor();
        TQuery list;
        list.DatabaseName = QStringLiteral("DB");
        list.SetSQL({QStringLiteral("SELECT * FROM companydb.Kbl"), QStringLiteral("WHERE 1=1"), QStringLiteral("ORDER BY Kbl")});
        // Sorted by Kbl the query holds 5100, 5123 and 5150, so Last() puts it on the firm about
        // to be deleted. That is the case where no following row exists to move to.
        list.Open();
        list.Last();
        QCOMPARE(list.FieldByName(QStringLiteral("Kbl")).AsString(), QStringLiteral("5150"));

        // Cancel leaves the firm.
        {
            // Result 2 stands for Cancel. DeleteKbl is expected to return quietly here, as a
            // NukAbort would escape the test. The inner block ends this catcher before the
            // confirming one is created.
            MessageCatcher cancel([](TMsg *m) { m->done(2); });
            TKblMgrForm::DeleteKbl(db.descriptor(), QStringLiteral("5150"), nullptr, &list);
        }
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM companydb.Kbl WHERE Kbl='5150'")).toInt(), 1);

        MessageCatcher catcher(confirm);
        TKblMgrForm::DeleteKbl(db.descriptor(), QStringLiteral("5150"), nullptr, &list);
        // Exactly one text, the question, shows that none of the use checks fired; a refusal would
        // have added a second.
        QCOMPARE(catcher.texts, QStringList{QStringLiteral("האם ברצונך למחוק ספק זה מכל המערכות?")});
        // Counts cannot be negative, so a sum of 0 proves that each of the five is 0. The
        // vehicle-fleet table is counted without a filter because the fixture gave it only row 40.
        QCOMPARE(db.value(QStringLiteral("SELECT (SELECT count(*) FROM companydb.Kbl WHERE Kbl='5150') +"
                                         " (SELECT count(*) FROM dbkbl.Spk WHERE Spk=-95123) +"
                                         " (SELECT count(*) FROM dbkbl.SpkToSpkHH WHERE Spk=-95123) +"
                                         " (SELECT count(*) FROM dbkbl.SpkMoadaf WHERE Spk=-95123) +"
                                         " (SELECT count(*) FROM tamlen.Sapak)")).toInt(), 0);
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM companydb.KblEstimation")).toInt(), 1); // firm 5123's
        // The last firm went: the list stands on its new last firm.
        QCOMPARE(list.FieldByName(QStringLiteral("Kbl")).AsString(), QStringLiteral("5123"));
        // Looking up the saved ids must find nothing, so the contacts went together with the rows
        // that named them.
        QVERIFY(!FirmContactsStore().GetContact(QStringLiteral("Faxes"), faxId));
        QVERIFY(!FirmContactsStore().GetContact(QStringLiteral("Mails"), mailId));
    }
};

// Builds a main() with a QApplication, which widgets such as the message dialogs need. The
// generated moc source is included after the class because the Q_OBJECT class is defined in this
// source file itself.
QTEST_MAIN(tst_KblMgrDelete)
#include "tst_KblMgrDelete.moc"
