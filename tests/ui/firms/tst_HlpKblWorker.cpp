/*
 * Drives the contact person list through its real edit form and checks what reaches the database
 * and the contact store. open() binds a THlpKblWorker to a firm and installs an Editor callback
 * that types into the form, accepts it and collects the messages shown. Each test puts its typing
 * in m_typing, calls NewPerson, EditPerson or DeletePerson, and then reads the tables with SQL.
 * init() builds a new database for each run but leaves m_typing as it was, so a test must set it
 * before the editor opens.
 */
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"
#include "ui/firms/FirmContacts.h"
#include "ui/firms/HlpKblWorker.h"
#include "ui/firms/HlpKblWorkerEditForm.h"

#include <QLineEdit>
#include <QTest>

// The contact persons of a firm: their numbering, the checks before a
// save, the lead-registration code, the purchasing contact kept in the
// central supplier tables, and their contacts in the store.
class tst_HlpKblWorker : public QObject
{
    Q_OBJECT
private:
    // Declared before m_list, so that the list is also destroyed first when the members go.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<THlpKblWorker> m_list;
    // What the edit form types before its OK.
    std::function<void(THlpKblWorkerEditForm &)> m_typing;
    QStringList m_messages;

    void open(const QString &kbl)
    {
        m_list = std::make_unique<THlpKblWorker>();
        // Replaces the dialog a user would fill in. The list hands over its dataset, already on
        // the row to edit, and gets back the result of Execute.
        m_list->Editor = [this](TQuery &persons) {
            THlpKblWorkerEditForm form;
            // Queued before Execute is called, so it fires once the form's event loop runs. The
            // captured references stay valid because Execute returns only after done() below.
            QTimer::singleShot(0, &form, [&] {
                if (m_typing)
                    m_typing(form);
                MessageCatcher catcher;
                const bool posted = form.Accept();
                // Keeps events running for 60 ms while the catcher is still alive, and only then
                // copies its texts.
                QTest::qWait(60);
                m_messages << catcher.texts;
                // Ends Execute with 1 for a saved person and 2 for a refused one.
                form.done(posted ? 1 : 2);
                // A refused row is still being edited; cancelling drops it, so checks() can expect
                // an empty table.
                if (!posted)
                    persons.Cancel();
            });
            return form.Execute(persons);
        };
        m_list->Bind(m_db->descriptor(), kbl, nullptr);
    }
    QString workers()
    {
        // Gives one string such as "1:Avi Cohen:1200001230001,2:Dana:-", where the hyphen marks a
        // person without a code.
        return m_db->value(QStringLiteral("SELECT string_agg(worker || ':' || name || ':' || COALESCE(L2Scode, '-'), ','"
                                          " ORDER BY worker) FROM companydb.KblWorkers")).toString();
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        // ContactSorvek '1' makes worker 1 the purchasing contact, and Spk -95123 links the firm
        // to both supplier tables, which purchasingContactFollows() relies on.
        m_db->exec(QStringLiteral(
            "INSERT INTO companydb.Kbl (Kbl, Name, Fax, Spk, ContactSorvek) VALUES ('123', 'Steel', '04-1', -95123, '1');"
            "INSERT INTO dbkbl.Spk (Spk, Name) VALUES (-95123, 'Steel');"
            "INSERT INTO dbkbl.SpkToSpkHH (Spk, SpkNuk) VALUES (-95123, '123');"));
        m_messages.clear();
    }
    void cleanup()
    {
        // The list goes first because it is bound to the descriptor that the database owns.
        m_list.reset();
        m_db.reset();
    }

    void numberingAndCode()
    {
        open(QStringLiteral("123"));
        m_typing = [](THlpKblWorkerEditForm &f) {
            f.EditShemPrati->setText(QStringLiteral("Avi"));
            f.EditShemMishpaha->setText(QStringLiteral("Cohen"));
            f.EditEmail->setText(QStringLiteral("avi@steel.co.il"));
        };
        m_list->NewPerson();
        // Dana has no email, and the expected rows show her without a code; the email typed later
        // for person 7 brings one.
        m_typing = [](THlpKblWorkerEditForm &f) { f.EditShemPrati->setText(QStringLiteral("Dana")); };
        m_list->NewPerson();
        m_list->NewPerson();
        QCOMPARE(workers(), QStringLiteral("1:Avi Cohen:1200001230001,2:Dana:-,3:Dana:-"));
        // Deleting renumbers nobody; the next person takes the highest + 1.
        QVERIFY(m_list->tb_KblWorkers->Locate(QStringLiteral("worker"), QStringLiteral("2")));
        // Removes the row that Locate has just made current. Person 3 keeps its number, so the
        // next one becomes 4 and the gap at 2 stays.
        m_list->DeletePerson();
        m_list->NewPerson();
        QCOMPARE(workers(), QStringLiteral("1:Avi Cohen:1200001230001,3:Dana:-,4:Dana:-"));
        // Person 7 of firm 123 gets its code once and keeps it.
        m_db->exec(QStringLiteral("UPDATE companydb.KblWorkers SET worker='7' WHERE worker='4'"));
        // The number was changed by SQL behind the list's back, so the list is bound again before
        // it looks for worker 7.
        m_list->Bind(m_db->descriptor(), QStringLiteral("123"), nullptr);
        QVERIFY(m_list->tb_KblWorkers->Locate(QStringLiteral("worker"), QStringLiteral("7")));
        m_typing = [](THlpKblWorkerEditForm &f) { f.EditEmail->setText(QStringLiteral("dana@steel.co.il")); };
        m_list->EditPerson();
        // The second edit types the same email again and must leave the code from the first edit
        // unchanged.
        m_list->EditPerson();
        QCOMPARE(m_db->value(QStringLiteral("SELECT L2Scode FROM companydb.KblWorkers WHERE worker='7'")).toString(),
                 QStringLiteral("1200001230007"));
        QVERIFY(m_messages.isEmpty());
    }

    void checks_data()
    {
        QTest::addColumn<QString>("fax");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<bool>("star08");
        QTest::addColumn<QString>("message");
        QTest::newRow("fax") << "04-" << "" << false << "פקס שגוי";
        QTest::newRow("*08 without mobile") << "" << "" << true << "לא הוזן מספר טלפון נייד";
        QTest::newRow("mobile with letters") << "" << "050-12a" << false << "יש להזין ספרות בלבד במספר טלפון נייד";
    }
    void checks()
    {
        QFETCH(QString, fax);
        QFETCH(QString, mobile);
        QFETCH(bool, star08);
        QFETCH(QString, message);
        open(QStringLiteral("123"));
        // Captures the fetched values by reference, which holds because NewPerson uses the
        // callback before this function returns.
        m_typing = [&](THlpKblWorkerEditForm &f) {
            f.EditShemPrati->setText(QStringLiteral("Avi"));
            f.EditFax->setText(fax);
            f.EditPele->setText(mobile);
            f.CheckKohavit08->setChecked(star08);
        };
        m_list->NewPerson();
        // Exactly one message is expected, so a second failing check or a repeated warning would
        // also fail the test.
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM companydb.KblWorkers")).toInt(), 0);
    }

    void purchasingContactFollows()
    {
        m_db->exec(QStringLiteral("INSERT INTO companydb.KblWorkers (kbl, worker, name, tel) VALUES ('123', '1', 'Avi', '03-1')"));
        open(QStringLiteral("123"));
        m_typing = [](THlpKblWorkerEditForm &f) {
            f.EditTel->setText(QStringLiteral("03-9999999"));
            f.EditFax->setText(QStringLiteral("03-8"));
        };
        m_list->EditPerson();
        QCOMPARE(m_db->value(QStringLiteral("SELECT ContactTel FROM dbkbl.Spk WHERE Spk=-95123")).toString(),
                 QStringLiteral("03-9999999"));
        // The same phone must reach both central tables, not just the supplier's own row.
        QCOMPARE(m_db->value(QStringLiteral("SELECT ContactTel FROM dbkbl.SpkToSpkHH WHERE Spk=-95123")).toString(),
                 QStringLiteral("03-9999999"));
        // The person's contacts were written with the ids the row keeps.
        const QString faxId = m_db->value(QStringLiteral("SELECT OutlookEntryIDFaxes FROM companydb.KblWorkers")).toString();
        // The id is read before the deletion below, because the row that holds it will then be
        // gone.
        const auto contact = FirmContactsStore().GetContact(QStringLiteral("Faxes"), faxId);
        QVERIFY(contact);
        // The person's "03-8" becomes 038 and stands first; the firm's "04-1" from init() becomes
        // 041 and stands second.
        QCOMPARE(contact->value(QStringLiteral("Email1Address")), QStringLiteral("038@fax.nuk-systems.example"));
        QCOMPARE(contact->value(QStringLiteral("Email2Address")), QStringLiteral("041@fax.nuk-systems.example"));

        // Deleting the purchasing contact clears the supplier's contact.
        m_list->DeletePerson();
        QVERIFY(m_db->value(QStringLiteral("SELECT ContactTel FROM dbkbl.Spk WHERE Spk=-95123")).isNull());
        QVERIFY(!FirmContactsStore().GetContact(QStringLiteral("Faxes"), faxId));
    }
};

QTEST_MAIN(tst_HlpKblWorker)
#include "tst_HlpKblWorker.moc"
