// Filling a site-order line as the window does: a catalogue item by kind, a
// free-text item, a supplier item from the search (the quantity factor and
// its rounding question), a supplier chosen by hand, the add-to-contract
// transaction, and a line asked for on the command line.
#include "zudevu/DM.h"
#include "zudevu/LineEntry.h"
#include "zudevu/ZudevuQuery.h"
#include "zudevu/ZudevuRules.h"

#include "business/CustomerNumber.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"
#include "ui/orders/SupplierItemSearch.h"

#include <QTest>
#include <memory>

using OrdersProgram::TSupplierItemRow;

// Drives one TLineEntry over a freshly seeded database and reads the outcome back from the list's
// fields, from the scripted user interface or by SQL. m_ui is shared by the test and the code
// under test: a test sets its answers before the call and reads the recorded questions and
// messages after it. QtTest runs init() and cleanup() around each test function and each data row,
// so a row never sees the line, flags or messages of the row before it.
class tst_LineEntry : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;
    // Built on *m_dm, so it must go before the data module does; cleanup() keeps that order.
    std::unique_ptr<Zudevu::TLineEntry> m_entry;

    // Dereferences m_dm, so it may be used only between init() and cleanup().
    TDataSet &list() { return *m_dm->Tb_Zudevu; }
    TField &f(const char *name) { return list().FieldByName(QLatin1String(name)); }
    // Joins the named fields of the current line with "|". A NULL field is written as the word
    // null, which keeps it apart from an empty text: a kind 5 line without an item code begins
    // "5|null|".
    QString values(std::initializer_list<const char *> names)
    {
        QStringList out;
        for (const char *n : names)
            out << (f(n).IsNull() ? QStringLiteral("null") : f(n).AsString());
        return out.join(QLatin1Char('|'));
    }
    // Leaves the list in insert state with the project filled and nothing posted, which is how the
    // entry methods find a line the user has just begun. P1 must be one of the projects seeded in
    // init().
    void newLine()
    {
        list().Insert();
        f("Pr").SetAsString(QStringLiteral("P1"));
    }

private Q_SLOTS:
    // The order matters: the database has to exist before the list opens on it, and the seed rows
    // go in before that too.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        // Assigning a new value keeps the same object, which the data module goes on using, while
        // dropping the answers, flags and messages of the previous row.
        m_ui = ScriptedZudevuUi();
        m_ui.user = QStringLiteral("dana");
        m_ui.role = 3;
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        // An empty handler swallows any mail the rules queue while a line is being filled.
        m_dm->Rules->QueueMail = [](const QString &, const QString &, const QString &) {};
        // P9 is a second active project that commandLine() later makes foreign by switching it
        // off. Suppliers 10 and 20 are the ones the tests put on their lines.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),"
                                  "('P9','Other',1,0);"
                                  "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Beton'),(20,'Iron')"));
        list().Open();
        m_entry = std::make_unique<Zudevu::TLineEntry>(*m_dm);
    }
    // Tears down in reverse order of construction: the entry refers to the data module, and the
    // database goes last.
    void cleanup()
    {
        m_entry.reset();
        m_dm.reset();
        m_db.reset();
    }

    // A contract item sets supplier, supplier item and price; a catalogue
    // item chosen afterwards clears them again.
    void catalogueItemByKind()
    {
        newLine();
        TItemKbl contract;
        // A default TItemKbl means that no item was chosen, which is how freeText() passes it, so
        // the flag must be cleared to reach the handling of a real item.
        contract.IsEmpty = false;
        contract.Item = QStringLiteral("C1");
        contract.Teur = QStringLiteral("Concrete B30");
        contract.TeurYm = QStringLiteral("m3");
        contract.Sug = 1;
        contract.Spk = 10;
        contract.HasSpk = true;
        contract.Prc = 40;
        contract.HasPrc = true;
        contract.ItemNuk = QStringLiteral("N1");
        m_entry->ApplyCatalogueItem(contract);
        // One contract item fills both sides of the line: C1 is the site's code and the
        // supplier's, and 40 is both Prc and SpkPrc.
        QCOMPARE(values({"ItemKbl", "ItemKblSug", "Spk", "ItemSpk", "ItemSpkTeur", "Prc", "SpkPrc"}),
                 QStringLiteral("C1|1|10|C1|Concrete B30|40|40"));
        QCOMPARE(m_entry->FocusTarget, QStringLiteral("KamAtar"));
        // The copy keeps Spk 10 and HasSpk true, so the empty supplier expected below comes from
        // kind 4 and not from an item without a supplier.
        TItemKbl catalogue = contract;
        catalogue.Sug = 4;
        catalogue.Item = QStringLiteral("N7");
        catalogue.HasPrc = false;
        m_entry->ApplyCatalogueItem(catalogue);
        QCOMPARE(values({"ItemKbl", "ItemKblSug", "Spk", "ItemSpk", "ItemSpkTeur", "Prc"}),
                 QStringLiteral("N7|4|null|null|null|null"));
    }

    // Free text: OK takes the search words, Cancel leaves the description
    // empty; both make the line kind 5 without an item code.
    void freeText_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("teur");
        QTest::newRow("OK") << true << "blue paint";
        // The text null is what values() writes for a NULL field, so this row expects no
        // description at all.
        QTest::newRow("Cancel") << false << "null";
    }
    void freeText()
    {
        QFETCH(bool, ok);
        QFETCH(QString, teur);
        newLine();
        // An old code is put in first, so that the null expected later proves it was cleared and
        // not merely never set.
        f("ItemKbl").SetAsString(QStringLiteral("OLD"));
        m_ui.yes = ok;
        // The plus sign joins search words: "blue+paint" becomes the description "blue paint",
        // while the question still quotes it as typed.
        m_entry->ApplyCatalogueItem(TItemKbl(), QStringLiteral("blue+paint"));
        QCOMPARE(values({"ItemKblSug", "ItemKbl", "ItemKblTeur"}), QStringLiteral("5|null|") + teur);
        QCOMPARE(m_ui.questions.size(), 1);
        QVERIFY(m_ui.questions[0].contains(QStringLiteral("\"blue+paint\"")));
    }

    // Required 10 with a factor of 0.25 orders 2.5 and asks; the answer
    // rounds it. A required 10.5 is never asked about.
    void supplierItemQuantity_data()
    {
        QTest::addColumn<double>("kamAtar");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<double>("kam");
        // 10 * 0.25 = 2.5, which is not whole, so the user is asked; choice 0 gives 2, choice 1
        // gives 3 and choice 2 keeps 2.5.
        QTest::newRow("round down") << 10.0 << 0 << true << 2.0;
        QTest::newRow("round up") << 10.0 << 1 << true << 3.0;
        QTest::newRow("leave it") << 10.0 << 2 << true << 2.5;
        // 10.5 * 0.25 = 2.625 stays as it is. Choice 0 would round it down if the question were
        // asked, so the result also shows that no rounding took place.
        QTest::newRow("required not whole") << 10.5 << 0 << false << 2.625;
        QTest::newRow("whole result") << 8.0 << 0 << false << 2.0;
    }
    void supplierItemQuantity()
    {
        QFETCH(double, kamAtar);
        QFETCH(int, choice);
        QFETCH(bool, asked);
        QFETCH(double, kam);
        newLine();
        // Filled beforehand because the site's own description has to survive the supplier's:
        // ItemKblTeur is still Cement at the end, while ItemSpkTeur takes the text of the row.
        f("ItemKblTeur").SetAsString(QStringLiteral("Cement"));
        // The required quantity must be on the line before the supplier item is applied, since Kam
        // is worked out from it and the row's factor.
        f("KamAtar").SetAsFloat(kamAtar);
        m_ui.roundingChoice = choice;
        TSupplierItemRow row;
        row.Item = QStringLiteral("S-4");
        row.Teur = QStringLiteral("Cement 4 kg");
        row.TeurYm = QStringLiteral("bag");
        row.Spk = 20;
        row.PrcAfterHan = 12.5;
        row.Fac = 0.25;
        row.LastPrc = 11;
        QVERIFY(m_entry->ApplySupplierItem(row));
        QCOMPARE(m_ui.roundingAsked.size(), asked ? 1 : 0);
        QCOMPARE(f("Kam").AsFloat(), kam);
        QCOMPARE(values({"Spk", "ItemSpk", "ItemSpkTeur", "Prc", "SpkPrc", "LastPrc", "FacSpkToNuk", "ItemKblTeur"}),
                 QStringLiteral("20|S-4|Cement 4 kg|12.5|12.5|11|0.25|Cement"));
        QCOMPARE(m_entry->FocusTarget, QStringLiteral("details"));
    }

    // An approver who may only look at the price list changes nothing.
    void approverOnlyLooks()
    {
        // Role and flag are changed after the data module was built, yet they count, because they
        // are looked up in m_ui when the item is applied.
        m_ui.role = 2;
        m_ui.flags = {QStringLiteral("ZudevuShowPrcList")};
        newLine();
        TSupplierItemRow row;
        row.Item = QStringLiteral("S-4");
        row.Spk = 20;
        QVERIFY(!m_entry->ApplySupplierItem(row));
        QVERIFY(f("ItemSpk").IsNull());
        QVERIFY(!m_entry->RunSupplierItemSearch()); // none registered
    }

    // A supplier picked by hand on a line without supplier item orders the
    // site item itself; a line with a supplier item is refused.
    void supplierByHand()
    {
        newLine();
        f("ItemKbl").SetAsString(QStringLiteral(""));
        f("ItemKblTeur").SetAsString(QStringLiteral("Sand"));
        f("ItemKblYm").SetAsString(QStringLiteral("m3"));
        f("KamAtar").SetAsFloat(7);
        // The calls follow the window's order: check, set the supplier, then fill in the rest.
        // This first check passes because the line has no supplier item yet.
        m_entry->CheckSupplierPick();
        f("Spk").SetAsInteger(10);
        m_entry->AfterSupplierPicked();
        QCOMPARE(values({"ItemSpkTeur", "ItemSpkYm", "Kam"}), QStringLiteral("Sand|m3|7"));
        // AfterSupplierPicked() has just copied Sand to the supplier side, so the same check now
        // finds a supplier item, shows its message and aborts.
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_entry->CheckSupplierPick());
        QVERIFY(m_ui.messages.last().startsWith(QStringLiteral("קיים פריט ספק.")));
        m_ui.spkListKind = 2;
        // With list kind 2 the preferred-supplier condition is added only when the argument is
        // true; the same kind with false leaves it out.
        QVERIFY(m_entry->SupplierPickFilter(true).startsWith(QStringLiteral("Spk IN (SELECT Spk FROM SpkMoadaf)")));
        QVERIFY(!m_entry->SupplierPickFilter(false).contains(QStringLiteral("SpkMoadaf")));
    }

    // The contract rows are written together with the whole user name, or
    // not at all.
    void addToContract_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("written") << false;
        QTest::newRow("price row refused") << true;
    }
    void addToContract()
    {
        QFETCH(bool, fail);
        // 27 characters long, so a name cut short on its way to UserName would show in the last
        // comparison.
        const QString longName = QStringLiteral("dana.levi-cohen@site-office");
        m_ui.user = longName;
        m_ui.contractDate = QDate(2026, 3, 1);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ItemsSpk (Spk,Item,Teur,Ym,Prc) VALUES (20,'-1','Bolt','pc',3)"));
        // The trigger refuses only the price row and leaves HozPr open to inserts, so a HozPr row
        // left behind would show that the two are not written as one transaction.
        if (fail)
            m_db->exec(QStringLiteral(
                "CREATE FUNCTION nuk.refuse_price() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'no'; END $$;"
                "CREATE TRIGGER refuse_price BEFORE INSERT ON nuk.HozPrPrc FOR EACH ROW EXECUTE FUNCTION nuk.refuse_price()"));
        newLine();
        f("Spk").SetAsInteger(20);
        f("ItemSpk").SetAsString(QStringLiteral("-1"));
        {
            // The price's OnValidate handler is taken off while 3.5 is written and then put back,
            // so the test can set a price without running the price rules.
            auto prc = std::move(f("Prc").OnValidate);
            f("Prc").SetAsFloat(3.5);
            f("Prc").OnValidate = std::move(prc);
        }
        if (fail) {
            QVERIFY_THROWS_EXCEPTION(std::exception, m_entry->AddToContract());
            QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.HozPr")).toInt(), 0);
            QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.HozPrPrc")).toInt(), 0);
            return;
        }
        m_entry->AddToContract();
        // In SQL a NULL joined with || makes the whole text NULL, so this comparison also proves
        // that none of the three columns was left empty.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Pr||'|'||Spk||'|'||Item FROM nuk.HozPr")).toString(),
                 QStringLiteral("P1|20|-1"));
        // Tar is cast to a date, so only the day chosen in contractDate is compared and not a time
        // of day.
        QCOMPARE(m_db->value(QStringLiteral("SELECT UserName||'|'||Prc||'|'||CAST(Tar AS date) FROM nuk.HozPrPrc")).toString(),
                 longName + QStringLiteral("|3.5|2026-03-01"));
        QVERIFY(!m_ui.messages.isEmpty());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("הפריט -1 נוסף לחוזה הספק בפרויקט P1, במחיר 3.5 מתאריך 01/03/2026."));
        // Now it is in a contract: refused.
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_entry->AddToContract());
        QCOMPARE(m_ui.messages.last(), QStringLiteral("קיים כבר חוזה"));
    }

    // Parameters 3 to 8: a project of the user's and values that fit; else
    // a message and no line.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("line"); // Pr|ExpHoz|ExpSaif|ExpPr|ExpGrp|Mash
        // The list starts at parameter 3, so its first entry is the project, and the entries stand
        // in the same order as the fields in the line column.
        QTest::newRow("all given") << QStringList{"P1", "H1", "S1", "12", "G1", "M1"} << true << "P1|H1|S1|12|G1|M1";
        QTest::newRow("project only") << QStringList{"P1"} << true << "P1|null|null|null|null|null";
        QTest::newRow("foreign project") << QStringList{"P9", "H1"} << false << "";
        // The quote belongs to the code being looked up: the result must be the ordinary refusal
        // with one message, not an SQL error.
        QTest::newRow("unknown project") << QStringList{"P'1"} << false << "";
        QTest::newRow("contract too long") << QStringList{"P1", "12345678901"} << false << "";
        // 1x begins with a digit, so the whole text has to be a number and not just its start.
        QTest::newRow("expense project not a number") << QStringList{"P1", "H1", "S1", "1x"} << false << "";
        QTest::newRow("resource too long") << QStringList{"P1", "", "", "", "", "1234567"} << false << "";
    }
    void commandLine()
    {
        QFETCH(QStringList, params);
        QFETCH(bool, added);
        QFETCH(QString, line);
        // The user's projects are the active ones: P1 only.
        m_ui.messages.clear();
        // P9 still exists but is no longer active, so "foreign project" is refused for a different
        // reason than P'1, which is not in the table at all.
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET Active=0 WHERE Pr='P9'"));
        QCOMPARE(m_entry->NewLineFromCommandLine(params), added);
        QCOMPARE(m_ui.messages.size(), added ? 0 : 1);
        if (!added) {
            // Browse state shows that a refusal leaves no half-made insert behind. There is then
            // no line to compare, hence the return.
            QCOMPARE(list().State(), TDataSetState::dsBrowse);
            return;
        }
        // The new line is left open in insert state for the user to complete; it is not posted.
        QCOMPARE(list().State(), TDataSetState::dsInsert);
        QCOMPARE(values({"Pr", "ExpHoz", "ExpSaif", "ExpPr", "ExpGrp", "Mash"}), line);
    }
};

// The moc file has to be included below because the Q_OBJECT class is defined in this .cpp and not
// in a header.
QTEST_MAIN(tst_LineEntry)
#include "tst_LineEntry.moc"
