/*
 * Loads the contractor card from a database seeded for each case, sets its controls directly,
 * presses OK in code and reads back both the dialog texts and the stored rows. A test builds the
 * form with card(), loads it with PrepareEdit or PrepareNew, changes fields only after that, and
 * then calls pressOk. That helper answers the dialogs and turns exceptions into plain results, so
 * tests judge the outcome by the texts, by result() (0 while the card stays open, 1 once saved)
 * and by queries. The language switch is global and is set again before each case.
 */
#include "core/data/NukDatabase.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/firms/FirmContacts.h"
#include "ui/firms/KblMgrForm.h"
#include "ui/firms/KblRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

// Firm 5123 with a supplier row of its own (-95123), firm 5200 without one,
// the employees "dana" (every right) and "17" (employee 17 is someone else,
// named "yossi"), a registrar class with its money cap, and the
// vehicle-fleet schema.
void fixture(TestDatabase &db)
{
    // One statement at a time: a failure in a text of several would roll
    // them all back unseen.
    const auto exec = [&db](const QString &text) {
        // Only a semicolon directly followed by a line break separates statements, so each one in
        // the text below has to end that way. The last has no line break and keeps its semicolon,
        // which is harmless; blank pieces are skipped.
        for (const QString &statement : text.split(QStringLiteral(";\n")))
            if (!statement.trimmed().isEmpty())
                db.exec(statement);
    };
    // Several values exist to collide or to be ordered. Company number 511111111 and accounting
    // code HH1 belong to 5123, so giving either to 5200 must be refused. Vehicle-fleet codes 40
    // and 120 make 41 the next free code below 99, as 120 is out of range. The signatories are
    // inserted oldest first, so a grid that starts with the newest must have sorted them.
    exec(QStringLiteral(
        "INSERT INTO companydb.SugKbl (Sug, Teur) VALUES (0, 'כללי'), (1, 'קבלן ראשי');\n"
        "INSERT INTO companydb.Ezorim (Ezor, Teur) VALUES (1, 'מרכז');\n"
        "INSERT INTO companydb.KblSivugRasham (Sivug, MaxMoney) VALUES ('ג1', 1000000);\n"
        "INSERT INTO companydb.Ovdim (Oved, Name, UserName, EditTabSorvek, EditCodHH, EditBaayati, EditTabHitkashrut,"
        " EditTabShiyuh) VALUES ('1', 'Dana', 'dana', 1, 1, 1, 1, 1), ('17', 'Yossi', 'yossi', 1, 1, 1, 1, 1);\n"
        "INSERT INTO companydb.Klali (Num, UpdateKblInOutlook, UpdateKblInNuk) VALUES (1, 1, 0);\n"
        "UPDATE dbkbl.Setup SET Mam=17;\n"
        "INSERT INTO companydb.Kbl (Kbl, Name, Tel, Fax, Hp, Spk, Sug) VALUES"
        " ('5123', 'בוני הצפון', '04-8000000', '04-8000001', '511111111', -95123, 0),"
        " ('5200', 'Tiles Ltd', '03-5000000', NULL, NULL, NULL, 0);\n"
        "INSERT INTO dbkbl.Spk (Spk, Name, Contact) VALUES (-95123, 'בוני הצפון', 'Avi');\n"
        "INSERT INTO dbkbl.SpkToSpkHH (Spk, SpkNuk, TTS, SpkHH) VALUES (-95123, '5123', 32, 'HH1');\n"
        "INSERT INTO companydb.Kbl_Hotmim (Kbl, Hotem, Name, Tar) VALUES"
        " ('5123', 7, 'Old', '2020-01-01'), ('5123', 2, 'Newest', '2024-05-01'), ('5123', 9, 'Middle', '2022-03-01');\n"
        "CREATE SCHEMA tamlen;\n"
        "CREATE TABLE tamlen.Sapak (Kod_sapak integer PRIMARY KEY, Shem_Sapak varchar(50), Ktovet_1 varchar(50),"
        " Ir_1 varchar(50), Mikud_1 varchar(10), Tel_1 varchar(20), Tel_2 varchar(20), Fax varchar(20),"
        " Ple_Phon varchar(20), Ish_Kesher varchar(50), Osek_Morshe_ID varchar(20), Kod_Kvutza integer,"
        " Kod_Miyun integer, string_1 varchar(50), Kod_Tnai_Tashlum integer, String_3 varchar(20), integer_5 integer,"
        " money_6 double precision);\n"
        "INSERT INTO tamlen.Sapak (Kod_sapak, Shem_Sapak) VALUES (40, 'x'), (120, 'above 99');"));
}

// Builds the card without loading a firm. CardUser has to be set before PrepareEdit or PrepareNew,
// since the tests expect the rights to be in force as soon as those return. The caller owns the
// form, and the fixed size gives the saved pictures a known shape.
std::unique_ptr<TKblMgrForm> card(const QString &user = QStringLiteral("dana"))
{
    auto form = std::make_unique<TKblMgrForm>();
    form->CardUser = user;
    form->resize(760, 560);
    return form;
}

// The folder is created here because saving an image does not create missing directories. mkpath
// also succeeds when the folder already exists, so repeated calls do no harm.
QString outDir()
{
    const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/firms");
    QDir().mkpath(out);
    return out;
}

// Presses OK and returns the messages shown; a refusal or error leaves the
// card open.
QStringList pressOk(TKblMgrForm &form, bool *raised = nullptr)
{
    // Questions are confirmed (their focus is on Cancel).
    MessageCatcher catcher([](TMsg *m) {
        // BitBtn2 is visible only when the dialog asks something; a plain message is closed with
        // result 1 instead.
        if (m->BitBtn2()->isVisible())
            m->BitBtn2()->click();
        else
            m->done(1);
    });
    // Stays false for a refusal by the card's own rules, so callers can tell that apart from an
    // error raised while saving.
    bool failed = false;
    // NukAbort is caught first and ignored, since its text has already gone to the catcher. Any
    // other standard exception counts as a failed save, and its text is logged because no dialog
    // need have shown it.
    try {
        form.BitBtn2Click();
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        qInfo("refused by the database: %s", e.what());
        failed = true;
    }
    // The flag is optional: most callers judge the result by the texts and the form's result()
    // alone.
    if (raised)
        *raised = failed;
    // Logging the texts makes a failed comparison readable in the test output, even where a caller
    // ignores the return value.
    for (const QString &t : catcher.texts)
        qInfo("shown: %s", qPrintable(t));
    // The list is copied out here, before the catcher goes out of scope.
    return catcher.texts;
}

} // namespace

// The contractor card over real schemas: opening a firm, the numbering of
// new firms, the validation table, the field rules, the one-transaction
// save with its signatories, supplier rows and vehicle-fleet row, the
// contacts written after the commit, and the rights of the card's user.
class tst_KblMgrForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Needed before each case, because the English row of screenshots() leaves the global switch
    // at false and the expected texts elsewhere are Hebrew.
    void init() { HebrewInterface = true; }

    void editFirmWithoutSupplierProposesCode()
    {
        TestDatabase db;
        fixture(db);
        auto form = card();
        // PrepareEdit returns true when the firm exists. Firm 5200 has no supplier code, so the
        // card treats the supplier as new and proposes values for it.
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5200"), nullptr, nullptr));
        QVERIFY(form->IsNewSpk);
        // The proposal is the firm code behind -9: 5200 gives -95200. It stays open for typing,
        // because no supplier row carries it yet.
        QCOMPARE(form->EditSpk->text(), QStringLiteral("-95200"));
        QVERIFY(!form->EditSpk->isReadOnly());
        QCOMPARE(form->EditSpkNuk->text(), QStringLiteral("5200"));
        QVERIFY(form->EditKblCode->isReadOnly());
        QVERIFY(!form->CheckIsSpkSorvek->isChecked());
        // The next vehicle-fleet code below 99.
        QCOMPARE(form->Edit1->text(), QStringLiteral("41"));

        // The same form is loaded a second time, so everything the first firm left behind has to
        // be replaced: IsNewSpk turns false and the supplier code becomes read-only, as 5123
        // already has a supplier row.
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        QVERIFY(!form->IsNewSpk);
        QVERIFY(form->EditSpk->isReadOnly());
        QVERIFY(form->CheckIsSpkSorvek->isChecked());
        QCOMPARE(form->EditTTS->text(), QStringLiteral("32"));
        QCOMPARE(form->EditContact->text(), QStringLiteral("Avi"));
        // The fixture inserts 'Old' first, so finding 'Newest' in row 0 shows that the signatories
        // are not simply listed in the order of insertion.
        QCOMPARE(form->GridHotmim->item(0, 0)->text(), QStringLiteral("Newest"));

        // An unknown firm is reported by the return value, not by an exception.
        QVERIFY(!form->PrepareEdit(db.descriptor(), QStringLiteral("9999"), nullptr, nullptr));
    }

    // Each row spoils one field of a card that is otherwise acceptable, and names the single
    // message this must cause. Fields are given by name because no form exists yet when the rows
    // are built.
    void validation_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("vehicle code") << "Edit1" << "" << "חובה להזין קוד ספק במערכת רכב";
        QTest::newRow("name") << "EditName" << "" << "חובה להזין שם";
        QTest::newRow("phone") << "EditTel" << "" << "חובה להזין טלפון";
        // 30 is refused, while the 32 and 62 used elsewhere in these tests are accepted. The empty
        // row shows that leaving the terms out is refused with the same text.
        QTest::newRow("payment terms 30") << "EditTTS" << "30" << "תנאי תשלום שגויים. ניתן להזין מועדי תשלום ב-2 או ב-17 לחודש.";
        QTest::newRow("payment terms empty") << "EditTTS" << "" << "תנאי תשלום שגויים. ניתן להזין מועדי תשלום ב-2 או ב-17 לחודש.";
        // The fixture caps class ג1 at 1,000,000 and validation() gives the firm that class, so
        // 2,000,000 is over the limit. The message shows the cap, not the value typed.
        QTest::newRow("money above class") << "EditMaxMoney" << "2000000" << "נפח כספי מקסימלי חייב להיות קטן או שווה ל- 1,000,000";
        // The number belongs to 5123 while the card edits 5200, so the check has to look at other
        // firms. The message names the holder by code and name.
        QTest::newRow("company number taken") << "EditHp" << "511111111" << "קיים גורם חוץ עם ח.פ/ע.מ זהה: 5123-בוני הצפון";
        QTest::newRow("fax") << "EditFax" << "-0312" << "פקס שגוי";
        QTest::newRow("email") << "EditEmail" << "a@b" << "Emial שגוי";
        QTest::newRow("accounting code taken") << "EditSpkHH" << "HH1" << "קוד הנהח\"ש זה כבר קיים בחברה קוד: 5123 שם: בוני הצפון";
    }
    void validation()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        TestDatabase db;
        fixture(db);
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5200"), nullptr, nullptr));
        // The next lines fill in a valid supplier with accepted payment terms and a class. Without
        // this base another rule could answer first, and the single expected message would not be
        // the one under test.
        form->EditTel->setText(QStringLiteral("03-5000000"));
        form->CheckIsSpkSorvek->setChecked(true);
        form->EditTTS->setText(QStringLiteral("62"));
        form->EditSivugRasham->setText(QStringLiteral("ג1"));
        // The vehicle-fleet code is demanded only when its box is ticked, so the box is set for
        // this case alone.
        if (field == QLatin1String("Edit1"))
            form->CheckBox1->setChecked(true);
        QLineEdit *edit = nullptr;
        // Turns the field name of the data row into the form's widget. A name missing from the
        // table leaves the pointer null, and the check after the loop stops the test before it is
        // used.
        for (auto [name, e] : std::initializer_list<std::pair<const char *, QLineEdit *>>{
                 {"Edit1", form->Edit1}, {"EditName", form->EditName}, {"EditTel", form->EditTel},
                 {"EditTTS", form->EditTTS}, {"EditMaxMoney", form->EditMaxMoney}, {"EditHp", form->EditHp},
                 {"EditFax", form->EditFax}, {"EditEmail", form->EditEmail}, {"EditSpkHH", form->EditSpkHH}})
            if (field == QLatin1String(name))
                edit = e;
        QVERIFY(edit);
        // Set last, so that it overrides the valid value given above; for the payment terms, 30 or
        // an empty text replaces 62.
        edit->setText(value);
        const QStringList shown = pressOk(*form);
        // Comparing the whole list also proves that checking stops at the first broken rule and
        // that no question comes before it.
        QCOMPARE(shown, QStringList{message});
        // Result 0 means the card did not close. With the supplier box ticked, a save would have
        // inserted -95200, so its absence from the central table shows that nothing was written.
        QCOMPARE(form->result(), 0);
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM dbkbl.Spk WHERE Spk=-95200")).toInt(), 0);
    }

    void newFirmSaved()
    {
        TestDatabase db;
        fixture(db);
        // This firm has two uses: it makes 5201 the highest code, which the new firm must follow,
        // and it shares its phone number with the new firm to provoke the question about
        // duplicates.
        db.exec(QStringLiteral("INSERT INTO companydb.Kbl (Kbl, Name, Tel) VALUES ('5201', 'Paint Co', '09-1111111')"));
        auto form = card();
        form->PrepareNew(db.descriptor(), nullptr, nullptr);
        // One past the highest code, 5201, gives 5202, and the supplier proposal follows from it
        // as -95202.
        QCOMPARE(form->EditKblCode->text(), QStringLiteral("5202"));
        QCOMPARE(form->EditSpk->text(), QStringLiteral("-95202"));
        QCOMPARE(form->ComboSugTash->currentData().toInt(), 1);
        form->EditName->setText(QStringLiteral("Steel Works"));
        form->EditTel->setText(QStringLiteral("09-1111111"));
        // The space is removed before the text reaches the card, which therefore gets 09-2222222.
        // The contact's address further down is built from these digits without the hyphen.
        form->EditFax->setText(QStringLiteral("09-222 2222").remove(QLatin1Char(' ')));
        form->EditEmail->setText(QStringLiteral("office@steel.co.il"));
        // The ticked boxes decide which tables the save touches: this one brings the central
        // supplier rows, CheckMoadaf the preferred-supplier row and CheckBox1 the vehicle-fleet
        // row. Each is checked after the save.
        form->CheckIsSpkSorvek->setChecked(true);
        form->EditTTS->setText(QStringLiteral("62"));
        form->CheckMoadaf->setChecked(true);
        form->CheckBox1->setChecked(true);
        // The rows must exist before items are put in, because a QTableWidget ignores an item for
        // a row it does not have. The table takes ownership of the items. The signatories are
        // entered out of date order on purpose.
        form->GridHotmim->setRowCount(3);
        const char *rows[3][2] = {{"Old", "01/01/2020"}, {"Newest", "01/05/2024"}, {"Middle", "01/03/2022"}};
        for (int i = 0; i < 3; ++i) {
            form->GridHotmim->setItem(i, 0, new QTableWidgetItem(QString::fromLatin1(rows[i][0])));
            form->GridHotmim->setItem(i, 1, new QTableWidgetItem(QString::fromLatin1(rows[i][1])));
        }
        // The same phone as firm 5201: asked, and OK goes on.
        const QStringList shown = pressOk(*form);
        // The duplicate phone is only a question, so the confirmed save goes on and closes the
        // card with result 1. The text is compared by its beginning, and shown in full if that
        // fails.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("שים לב, קיימת חברה - Paint Co")), qPrintable(shown[0]));
        QCOMPARE(form->result(), 1);

        // The firm's row has to carry the codes of the rows created beside it: -95202 in the
        // central tables and 41 in the vehicle-fleet table.
        QCOMPARE(db.value(QStringLiteral("SELECT Spk FROM companydb.Kbl WHERE Kbl='5202'")).toInt(), -95202);
        QCOMPARE(db.value(QStringLiteral("SELECT Rehev FROM companydb.Kbl WHERE Kbl='5202'")).toInt(), 41);
        // The inserting user is the card's CardUser, not the account of the database connection.
        QCOMPARE(db.value(QStringLiteral("SELECT UserInsert FROM companydb.Kbl WHERE Kbl='5202'")).toString(), QStringLiteral("dana"));
        QCOMPARE(db.value(QStringLiteral("SELECT Name FROM dbkbl.Spk WHERE Spk=-95202")).toString(), QStringLiteral("Steel Works"));
        QCOMPARE(db.value(QStringLiteral("SELECT TTS FROM dbkbl.SpkToSpkHH WHERE Spk=-95202")).toInt(), 62);
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM dbkbl.SpkMoadaf WHERE Spk=-95202")).toInt(), 1);
        // The numbers follow the dates, newest first, and not the order of entry: 01/05/2024 gets
        // 1, 01/03/2022 gets 2 and 01/01/2020 gets 3.
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Hotem || ':' || Name, ',' ORDER BY Hotem) FROM companydb.Kbl_Hotmim"
                                         " WHERE Kbl='5202'")).toString(),
                 QStringLiteral("1:Newest,2:Middle,3:Old"));
        // 62 days' credit is the vehicle system's payment code 2.
        QCOMPARE(db.value(QStringLiteral("SELECT Kod_Tnai_Tashlum FROM tamlen.Sapak WHERE Kod_sapak=41")).toInt(), 2);
        // Matches the Mam value of 17 that the fixture puts in dbkbl.Setup.
        QCOMPARE(db.value(QStringLiteral("SELECT money_6 FROM tamlen.Sapak WHERE Kod_sapak=41")).toDouble(), 17.0);

        // The contacts were written after the commit under the stored ids.
        const QString faxId = db.value(QStringLiteral("SELECT OutlookEntryIDFaxes FROM companydb.Kbl WHERE Kbl='5202'")).toString();
        // The id is read from the saved row, so this proves that the row and the contact store
        // agree. The contact is checked to exist before its value is read.
        const auto faxContact = FirmContactsStore().GetContact(QStringLiteral("Faxes"), faxId);
        QVERIFY(faxContact);
        QCOMPARE(faxContact->value(QStringLiteral("Email1Address")), QStringLiteral("092222222@fax.nuk-systems.example"));
        const QString mailId = db.value(QStringLiteral("SELECT OutlookEntryIDMails FROM companydb.Kbl WHERE Kbl='5202'")).toString();
        QCOMPARE(FirmContactsStore().GetContact(QStringLiteral("Mails"), mailId)->value(QStringLiteral("Email1Address")),
                 QStringLiteral("office@steel.co.il"));
    }

    // An empty column name leaves the base values alone and expects false. Each other row changes
    // one value and expects that alone to count as a setting of the firm's own.
    void ownSupplierSettings_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("own");
        QTest::newRow("as the central list") << "" << QVariant() << false;
        QTest::newRow("own contact phone") << "contacttel" << QVariant(QStringLiteral("050")) << true;
        QTest::newRow("not a supplier kind") << "sug_isspk" << QVariant(0) << true;
        QTest::newRow("code in the main system") << "spknuk" << QVariant(QStringLiteral("5200")) << true;
        QTest::newRow("payment terms") << "tts" << QVariant(32) << true;
        QTest::newRow("frozen") << "mukpe" << QVariant(1) << true;
    }
    void ownSupplierSettings()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(bool, own);
        TestDatabase db;
        fixture(db);
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5200"), nullptr, nullptr));
        // Kbl and Spk are filled by hand after loading, so the answer depends on these values and
        // not on what the fixture stored. The plain and the _www values agree in pairs, which is
        // the state that must give false.
        form->Kbl.insert(QStringLiteral("hp"), QString());
        form->Spk = {{QStringLiteral("sug_isspk"), 1}, {QStringLiteral("sug_iskbl"), 0},
                     {QStringLiteral("contact"), QStringLiteral("Avi")}, {QStringLiteral("contact_www"), QStringLiteral("Avi")},
                     {QStringLiteral("sug_isspk_www"), 1}, {QStringLiteral("sug_iskbl_www"), 0}};
        // Insert replaces a value already present, so sug_isspk changes from 1 to 0 and then
        // differs from its _www partner. Keys such as tts are simply added.
        if (!column.isEmpty())
            form->Spk.insert(column, value);
        QCOMPARE(form->HasOwnSupplierSettings(), own);
    }

    void droppingSupplier()
    {
        TestDatabase db;
        fixture(db);
        // One delivery note on -95123 is enough to keep the firm a supplier.
        db.exec(QStringLiteral("INSERT INTO Pr (Pr, Teur) VALUES ('P1', 'Tower');"
                               "INSERT INTO Tm (Pr, Spk, Tm) VALUES ('P1', -95123, 'T1')"));
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        // Unticking the box on a firm that has a supplier row asks the save to remove that row, so
        // the same kind of use checks apply as when a firm is deleted.
        form->CheckIsSpkSorvek->setChecked(false);
        QCOMPARE(pressOk(*form), QStringList{QStringLiteral("קיימות תעודות משלוח לספק. חייב להיות מוגדר כספק רכש.")});
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM dbkbl.Spk WHERE Spk=-95123")).toInt(), 1);

        // With the note gone, OK is pressed again on the same card without reloading it. This
        // shows that a refusal leaves the form usable and the box still unticked.
        db.exec(QStringLiteral("DELETE FROM Tm"));
        QVERIFY(pressOk(*form).isEmpty());
        QCOMPARE(form->result(), 1);
        // The link in the firm's row is cleared to NULL along with the removal of the three
        // central rows, so no firm points at a missing supplier.
        QVERIFY(db.value(QStringLiteral("SELECT Spk FROM companydb.Kbl WHERE Kbl='5123'")).isNull());
        QCOMPARE(db.value(QStringLiteral("SELECT (SELECT count(*) FROM dbkbl.Spk WHERE Spk=-95123) +"
                                         " (SELECT count(*) FROM dbkbl.SpkToSpkHH WHERE Spk=-95123) +"
                                         " (SELECT count(*) FROM dbkbl.SpkMoadaf WHERE Spk=-95123)")).toInt(), 0);
    }

    void batchRolledBackOnFailure()
    {
        TestDatabase db;
        fixture(db);
        // A signatory row the server refuses, after the firm's own update.
        db.exec(QStringLiteral(
            "CREATE FUNCTION companydb.refuse() RETURNS trigger LANGUAGE plpgsql AS $$"
            " BEGIN RAISE EXCEPTION 'refused'; END $$"));
        // The trigger is installed after the fixture, whose own signatory rows it would otherwise
        // refuse. It makes the save fail at a late step, when earlier statements have already run.
        db.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON companydb.Kbl_Hotmim FOR EACH ROW EXECUTE FUNCTION companydb.refuse();"));
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        form->EditName->setText(QStringLiteral("Renamed"));
        form->EditFax->clear(); // no contact ids are kept: new ones would be made
        // Counts the contact files in both folders; a folder that does not exist yet counts as 0.
        const auto contacts = [] {
            int n = 0;
            for (const char *folder : {"Faxes", "Mails"})
                n += QDir(FirmContactsStore().Root() + QLatin1Char('/') + QLatin1String(folder)).entryList(QDir::Files).size();
            return n;
        };
        // The store may already hold files from other tests, so the number is compared before and
        // after instead of being expected to be 0.
        const int contactsBefore = contacts();
        bool raised = false;
        pressOk(*form, &raised);
        // The error must come out as an exception other than NukAbort, which is what sets the
        // flag; a refusal by a rule would leave it false and never reach the database step under
        // test.
        QVERIFY(raised);
        QCOMPARE(form->result(), 0); // the card stays open
        // The old name is back although the firm's update came before the refused row. The three
        // signatories and the central supplier name are checked as well, since the transaction
        // spans all these tables.
        QCOMPARE(db.value(QStringLiteral("SELECT Name FROM companydb.Kbl WHERE Kbl='5123'")).toString(),
                 QStringLiteral("בוני הצפון"));
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM companydb.Kbl_Hotmim WHERE Kbl='5123'")).toInt(), 3);
        QCOMPARE(db.value(QStringLiteral("SELECT Name FROM dbkbl.Spk WHERE Spk=-95123")).toString(), QStringLiteral("בוני הצפון"));
        // No contact was written for the firm that was not saved.
        QCOMPARE(contacts(), contactsBefore);
    }

    void statusAndFreezeFollowEachOther()
    {
        TestDatabase db;
        fixture(db);
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        // Entries are found by their data value, so the test does not depend on their order in the
        // box. Status 3 is the one tied to the frozen flag.
        form->ComboSivug->setCurrentIndex(form->ComboSivug->findData(3));
        QVERIFY(form->CheckMukpe->isChecked());
        // Moves the card away from status 3 and clears the flag first. Qt signals a check box only
        // when its state changes, so without this the final tick would do nothing and the reverse
        // direction would go untested.
        form->ComboSivug->setCurrentIndex(form->ComboSivug->findData(1));
        form->CheckMukpe->setChecked(false);
        form->CheckMukpe->setChecked(true);
        QCOMPARE(form->ComboSivug->currentData().toInt(), 3);
        // The portal flags exclude each other.
        form->CheckIsPortal->setChecked(true);
        // Only the last flag ticked may remain, so this tick has to clear the one set just before.
        form->CheckPortalOnlyHm->setChecked(true);
        QVERIFY(!form->CheckIsPortal->isChecked());
        // Ticking "checked" stamps today's date.
        form->CheckBox2->setChecked(true);
        QCOMPARE(form->EditTarBdika->text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    }

    void rightsByUserName_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("purchasing");
        // 'yossi' is the user name of employee 17 and gets that employee's rights. '17' is an
        // employee number but nobody's user name, so it must get none.
        QTest::newRow("employee's user name") << "yossi" << true;
        QTest::newRow("another employee's number") << "17" << false;
    }
    void rightsByUserName()
    {
        QFETCH(QString, user);
        QFETCH(bool, purchasing);
        TestDatabase db;
        fixture(db);
        // With this right removed, the problem flag is locked in both rows, for 'yossi' because of
        // his own rights and for '17' because no employee matches. The purchasing fields are what
        // separates the two.
        db.exec(QStringLiteral("UPDATE companydb.Ovdim SET EditBaayati=0 WHERE Oved='17'"));
        auto form = card(user);
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        QCOMPARE(form->EditTTS->isEnabled(), purchasing);
        QCOMPARE(form->EditContact->isEnabled(), purchasing);
        QVERIFY(!form->CheckBaayati->isEnabled());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::newRow("hebrew") << true;
        QTest::newRow("english") << false;
    }
    void screenshots()
    {
        QFETCH(bool, hebrew);
        // Set before the form is built, so that its texts and layout come out in the row's
        // language.
        HebrewInterface = hebrew;
        TestDatabase db;
        fixture(db);
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        form->show();
        // The positions compared below are final only once the window has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->windowTitle(), hebrew ? QStringLiteral("פרטי גורם חוץ") : QStringLiteral("Contacts"));
        QCOMPARE(form->PageControl1->tabText(1), hebrew ? QStringLiteral("רכש") : QStringLiteral("Purchasing"));
        QCOMPARE(form->BitBtn2->text(), hebrew ? QStringLiteral("אישור") : QStringLiteral("O.K."));
        // The name box stands on the reading side of its label.
        const QPoint name = form->EditName->mapTo(form.get(), QPoint(0, 0));
        const QPoint code = form->EditKblCode->mapTo(form.get(), QPoint(0, 0));
        // The two boxes share a left edge in both languages. The bound differs: at a width of 760
        // the Hebrew box must start left of 570 (380 + 190), the English one left of 380.
        QCOMPARE(name.x(), code.x());
        QVERIFY(hebrew ? name.x() < form->width() / 2 + form->width() / 4 : name.x() < form->width() / 2);
        // OK and Cancel sit centred under the pages.
        const QRect panel(form->Panel2->mapTo(form.get(), QPoint(0, 0)), form->Panel2->size());
        // Two pixels of slack absorb the rounding of halved widths.
        QVERIFY(qAbs(panel.center().x() - form->width() / 2) <= 2);
        QVERIFY(panel.top() > form->PageControl1->geometry().bottom());
        // Each page is made current before the grab, as a tab widget shows one page at a time. The
        // files are named by language and page index, for example KblMgrForm-he-0.png.
        for (int tab = 0; tab < form->PageControl1->count(); ++tab) {
            form->PageControl1->setCurrentIndex(tab);
            QVERIFY(form->grab().save(outDir() + QStringLiteral("/KblMgrForm-%1-%2.png")
                                                     .arg(hebrew ? QStringLiteral("he") : QStringLiteral("en"))
                                                     .arg(tab)));
        }
    }
};

QTEST_MAIN(tst_KblMgrForm)
#include "tst_KblMgrForm.moc"
