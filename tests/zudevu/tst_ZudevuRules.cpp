// The rules of a site-order line on a real database, driven through the
// order list as the window drives it: approval by role, the edit locks, the
// order of the checks before a post, the numbers, the notices after commit,
// the supplier's price list and units, the expense-item mapping, the price
// of a contract item, and the removal of an emptied supplier order.
#include "zudevu/DM.h"
#include "zudevu/ZudevuQuery.h"
#include "zudevu/ZudevuRules.h"

#include "business/CustomerNumber.h"
#include "business/OrderLines.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "core/lib/MultiLanguage.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"

#include <QScopeGuard>
#include <QTest>
#include <memory>

class tst_ZudevuRules : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;

    TDataSet &list() { return *m_dm->Tb_Zudevu; }
    TField &f(const char *name) { return list().FieldByName(QLatin1String(name)); }
    // A requester's line without a supplier: description, unit, quantity.
    void fillSiteLine(double kamAtar = 2)
    {
        f("Pr").SetAsString(QStringLiteral("P1"));
        f("ItemKblTeur").SetAsString(QStringLiteral("Cement"));
        f("ItemKblYm").SetAsString(QStringLiteral("kg"));
        f("KamAtar").SetAsFloat(kamAtar);
    }
    void fillSupplierLine(double prc)
    {
        f("Spk").SetAsInteger(10);
        f("ItemSpkTeur").SetAsString(QStringLiteral("Cement 50"));
        f("ItemSpkYm").SetAsString(QStringLiteral("bag"));
        f("Kam").SetAsFloat(4);
        f("Prc").SetAsFloat(prc);
    }
    // Posts; returns the message shown by a refusal ('' when posted).
    QString post()
    {
        m_ui.messages.clear();
        try {
            list().Post();
        } catch (const NukAbort &) {
            return m_ui.messages.value(0, QStringLiteral("aborted"));
        }
        return QString();
    }
    QString row(int ord, const QString &columns)
    {
        QSqlQuery q = m_db->exec(QStringLiteral("SELECT %1 FROM nuk.Zudevu WHERE Ord=%2").arg(columns).arg(ord));
        if (!q.next())
            return QStringLiteral("none");
        QStringList out;
        for (int i = 0; i < q.record().count(); ++i)
            out << q.value(i).toString();
        return out.join(QLatin1Char('|'));
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedZudevuUi();
        m_ui.user = QStringLiteral("dana");
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0),"
                                  "('P2','Mall',1,0);"
                                  "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Beton')"));
        list().Open();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Who approves a new line, by role, rights, the project's approval
    // after supplier choice and the price.
    void approval_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("afterSupplier");
        QTest::addColumn<double>("prc"); // 0: a site line without supplier
        QTest::addColumn<QString>("flags"); // Meushar|MeusharZiud|MeusharBy
        QTest::newRow("approver") << 2 << QStringList() << false << 0.0 << "1|1|dana";
        QTest::newRow("requester") << 1 << QStringList() << false << 0.0 << "0|1|";
        QTest::newRow("buyer") << 3 << QStringList() << false << 0.0 << "1|1|dana";
        QTest::newRow("buyer without approval") << 3 << QStringList{"KanyanLeloEishur"} << false << 0.0 << "0|1|";
        QTest::newRow("after supplier, no price: approved") << 1 << QStringList() << true << 0.0 << "1|1|dana";
        QTest::newRow("after supplier, priced, requester") << 1 << QStringList() << true << 7.5 << "0|1|";
        QTest::newRow("after supplier, priced, approver") << 2 << QStringList() << true << 7.5 << "1|1|dana";
    }
    void approval()
    {
        QFETCH(int, role);
        QFETCH(QStringList, rights);
        QFETCH(bool, afterSupplier);
        QFETCH(double, prc);
        QFETCH(QString, flags);
        m_ui.role = role;
        m_ui.rights = rights;
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET EishurOrderAfterShiyuh=%1").arg(afterSupplier ? 1 : 0));
        list().Append();
        fillSiteLine();
        if (prc != 0)
            fillSupplierLine(prc);
        QCOMPARE(post(), QString());
        QCOMPARE(row(1, QStringLiteral("Meushar,MeusharZiud,COALESCE(MeusharBy,'')")), flags);
        QCOMPARE(row(1, QStringLiteral("OrderedBy,NidrashBy")), QStringLiteral("dana|dana"));
    }

    // The edit locks and the unapproval of an ordered line.
    void editLocks()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc,Meushar,MeusharZiud,ItemSpkTeur,ItemSpkYm,SpkOrder,NidrashBy) "
            "VALUES (1,'P1',10,1,1,1,1,'x','u',NULL,'eli'),(2,'P1',10,1,1,1,1,'x','u',5,'eli');"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num) VALUES ('P1',10,5)"));
        list().Close();
        list().Open();
        m_ui.role = 1;
        QVERIFY(list().Locate(QStringLiteral("Ord"), 1));
        QVERIFY_THROWS_EXCEPTION(NukAbort, list().Edit());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("הזמנה מאושרת לא ניתן לעדכן."));
        m_ui.messages.clear();
        QVERIFY(list().Locate(QStringLiteral("Ord"), 2));
        QVERIFY_THROWS_EXCEPTION(NukAbort, list().Edit());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("ניתן לעדכן הזמנות חדשות או מאושרות בלבד."));
        // A buyer allowed to edit ordered lines still may not unapprove one.
        m_ui.role = 3;
        m_ui.rights = QStringList{"EditOrderHuzman"};
        list().Edit();
        f("Meushar").SetAsBoolean(false);
        QCOMPARE(post(), QStringLiteral("לא ניתן לבטל אישור הזמנה."));
        QVERIFY(list().IsEditing());
        list().Cancel();
        QCOMPARE(row(2, QStringLiteral("Meushar")), QStringLiteral("1"));
    }

    // Refusals come in their order: only the first one is shown.
    void firstRefusalOnly_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("withItem");
        QTest::addColumn<QString>("message");
        QTest::newRow("locked project before catalogue item")
            << "UPDATE nuk.Pr SET NaulLeHithashbenut=1; UPDATE nuk.Setup SET ForceDrishaWithItemNuk=1" << true
            << "הפרויקט נעול להתחשבנות.";
        QTest::newRow("catalogue item before required values")
            << "UPDATE nuk.Setup SET ForceDrishaWithItemNuk=1" << false << "חובה להזין דרישה עם פריט נוק";
        QTest::newRow("required description") << "SELECT 1" << false << "חלה חובת הזנה על שדה \"תאור\"";
    }
    void firstRefusalOnly()
    {
        QFETCH(QString, setup);
        QFETCH(bool, withItem);
        QFETCH(QString, message);
        m_db->exec(setup);
        m_ui.role = 2;
        list().Append();
        fillSiteLine();
        if (!withItem)
            f("ItemKblTeur").Clear();
        QCOMPARE(post(), message);
        QCOMPARE(m_ui.messages.size(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Zudevu")).toInt(), 0);
    }

    // A missing or negative quantity, or a negative price, is refused in
    // the user's language, naming the field; nothing is written.
    void quantityRefusals_data()
    {
        QTest::addColumn<double>("kamAtar");
        QTest::addColumn<double>("kam"); // 0: a site line without supplier
        QTest::addColumn<double>("prc"); // the supplier line's price
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("message");
        QTest::newRow("no quantity") << 0.0 << 0.0 << 7.5 << false << "חלה חובת הזנה על שדה \"כמות נדרשת\"";
        QTest::newRow("no quantity, English") << 0.0 << 0.0 << 7.5 << true << "Field 'כמות נדרשת' must have a value";
        QTest::newRow("negative quantity") << -5.0 << 0.0 << 7.5 << false << "לא ניתן להזמין כמות שלילית: שדה \"כמות נדרשת\".";
        QTest::newRow("negative quantity, English")
            << -5.0 << 0.0 << 7.5 << true << "A site order's quantity cannot be negative: field \"כמות נדרשת\".";
        QTest::newRow("negative order quantity") << 2.0 << -4.0 << 7.5 << false << "לא ניתן להזמין כמות שלילית: שדה \"כמות להזמנה\".";
        QTest::newRow("negative price") << 2.0 << 4.0 << -7.5 << false << "לא ניתן להזמין במחיר שלילי: שדה \"מחיר\".";
        QTest::newRow("negative price, English")
            << 2.0 << 4.0 << -7.5 << true << "A site order's price cannot be negative: field \"מחיר\".";
    }
    void quantityRefusals()
    {
        QFETCH(double, kamAtar);
        QFETCH(double, kam);
        QFETCH(double, prc);
        QFETCH(bool, english);
        QFETCH(QString, message);
        HebrewInterface = !english;
        const auto hebrew = qScopeGuard([] { HebrewInterface = true; });
        m_ui.role = 2;
        list().Append();
        fillSiteLine(kamAtar);
        if (kamAtar == 0)
            f("KamAtar").Clear();
        if (kam != 0) {
            fillSupplierLine(prc);
            f("Kam").SetAsFloat(kam);
        }
        QCOMPARE(post(), message);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Zudevu")).toInt(), 0);
    }

    // Numbers run over every project from 1; a number handed to one
    // session is not handed to another before it is written.
    void numbers()
    {
        m_ui.role = 2;
        for (const char *pr : {"P1", "P2"}) {
            list().Append();
            fillSiteLine();
            f("Pr").SetAsString(QLatin1String(pr));
            QCOMPARE(post(), QString());
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Pr||Ord, ',' ORDER BY Ord) FROM nuk.Zudevu")).toString(),
                 QStringLiteral("P11,P22"));
        TNukTable *other = NewNukTable(m_db->descriptor());
        other->SetTableName(QStringLiteral("Zudevu"));
        const qint64 mine =
            NextFieldNumberFor(QStringLiteral("Zudevu"), QStringLiteral("Ord"), QString(), *m_dm->Tb_Zudevu);
        const qint64 theirs = NextFieldNumberFor(QStringLiteral("Zudevu"), QStringLiteral("Ord"), QString(), *other);
        QCOMPARE(mine, 3);
        QCOMPARE(theirs, 4);
    }

    // The notice goes after the line is committed: none for a refused or
    // failed post, none offline, none for an unchanged line.
    void notices_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<QStringList>("mails");
        QTest::newRow("requester's new line: approval asked")
            << 1 << false << false << QStringList{"boss@x|דרישה חדשה לאישורך"};
        QTest::newRow("approver's new line: production asked")
            << 2 << false << false << QStringList{"buy@x|אישור הפקת דרישה"};
        QTest::newRow("offline") << 1 << true << false << QStringList();
        QTest::newRow("the write fails") << 1 << false << true << QStringList();
    }
    void notices()
    {
        QFETCH(int, role);
        QFETCH(bool, offline);
        QFETCH(bool, failWrite);
        QFETCH(QStringList, mails);
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET EishurOrderEmail='boss@x',HafakaOrderEmail='buy@x'"));
        if (failWrite)
            m_db->exec(QStringLiteral(
                "CREATE FUNCTION nuk.no_lines() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "RAISE EXCEPTION 'no lines today'; END $$;"
                "CREATE TRIGGER no_lines BEFORE INSERT ON nuk.Zudevu FOR EACH ROW EXECUTE FUNCTION nuk.no_lines()"));
        m_ui.role = role;
        m_ui.offline = offline;
        list().Append();
        fillSiteLine();
        bool raised = false;
        try {
            list().Post();
        } catch (const std::exception &) {
            raised = true;
        }
        QCOMPARE(raised, failWrite);
        QCOMPARE(m_ui.queued, mails);
        if (failWrite) {
            // Fixed and posted again: now the one notice goes.
            m_db->exec(QStringLiteral("DROP TRIGGER no_lines ON nuk.Zudevu"));
            list().Post();
            QCOMPARE(m_ui.queued.size(), 1);
        } else {
            // An unchanged line asks nobody again.
            m_ui.queued.clear();
            list().Edit();
            f("Rem").SetAsString(QStringLiteral("note"));
            QCOMPARE(post(), QString());
            QCOMPARE(m_ui.queued, QStringList());
        }
    }

    // A supplier item typed by hand joins the supplier's price list under a
    // local code and a local unit; the line keeps what was typed.
    void priceList_data()
    {
        QTest::addColumn<QString>("units");   // existing YmSpk codes of the supplier
        QTest::addColumn<QString>("itemSpk");
        QTest::addColumn<QString>("code");    // the price list's code
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("kamAtar");
        QTest::addColumn<QString>("fac");
        QTest::newRow("first unit after 1") << "1" << "123" << "-123" << "-1" << 8.0 << "0.5";
        QTest::newRow("below -3") << "-3,7" << "-77" << "-77" << "-4" << 8.0 << "0.5";
        QTest::newRow("lowest 5") << "5,9" << "" << "-00000001" << "-4" << 8.0 << "0.5";
        QTest::newRow("nothing requested: factor 1") << "1" << "5" << "-5" << "-1" << 0.0 << "1";
    }
    void priceList()
    {
        QFETCH(QString, units);
        QFETCH(QString, itemSpk);
        QFETCH(QString, code);
        QFETCH(QString, unit);
        QFETCH(double, kamAtar);
        QFETCH(QString, fac);
        for (const QString &u : units.split(QLatin1Char(',')))
            m_db->exec(QStringLiteral("INSERT INTO nuk.YmSpk (Spk,Ym,Teur) VALUES (10,'%1','u%1')").arg(u));
        m_ui.role = 3;
        list().Append();
        fillSiteLine(kamAtar);
        fillSupplierLine(12.5);
        if (!itemSpk.isEmpty())
            f("ItemSpk").SetAsString(itemSpk);
        m_dm->Rules->SetTypedSupplierItem(true);
        QCOMPARE(post(), QString());
        QCOMPARE(m_ui.questions.last(), QStringLiteral("האם להוסיף את פריט הספק למחירון הספק?"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Item||'|'||Ym||'|'||Prc||'|'||Fac||'|'||Teur FROM nuk.ItemsSpk "
                                            "WHERE Spk=10"))
                     .toString(),
                 QStringLiteral("%1|%2|12.5|%3|Cement 50").arg(code, unit, fac));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Teur FROM nuk.YmSpk WHERE Spk=10 AND Ym='%1'").arg(unit)).toString(),
                 QStringLiteral("bag"));
        QCOMPARE(row(1, QStringLiteral("COALESCE(ItemSpk,'')")), itemSpk);
    }

    // The supplier's price list keeps one item per code, letter case aside:
    // a code kept in another case is named and not added again, also when
    // another user adds it while this line is saved; a code kept as the
    // list writes it ("-" first) is not asked about or written twice.
    void priceListOneCodePerLetterCase_data()
    {
        QTest::addColumn<QString>("kept");   // the list's code before (or the other user's)
        QTest::addColumn<QString>("when");   // before, at once
        QTest::addColumn<QString>("itemSpk");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("named");  // the other code the user is told of; '' none
        QTest::addColumn<QString>("after");  // the list's codes after
        QTest::newRow("kept in other case") << "-AB1" << "before" << "-ab1" << false << "-AB1" << "-AB1";
        QTest::newRow("typed without its sign, other case") << "-AB1" << "before" << "ab1" << false << "-AB1" << "-AB1";
        QTest::newRow("typed without its sign, same case") << "-AB1" << "before" << "AB1" << false << "" << "-AB1";
        QTest::newRow("added by another user at once") << "-AB1" << "at once" << "-ab1" << true << "-AB1" << "-AB1";
        QTest::newRow("another code") << "-AB2" << "before" << "-ab1" << true << "" << "-AB2,-ab1";
    }
    void priceListOneCodePerLetterCase()
    {
        QFETCH(QString, kept);
        QFETCH(QString, when);
        QFETCH(QString, itemSpk);
        QFETCH(bool, asked);
        QFETCH(QString, named);
        QFETCH(QString, after);
        HebrewInterface = false;
        const auto hebrew = qScopeGuard([] { HebrewInterface = true; });
        const QString keptRow =
            QStringLiteral("INSERT INTO nuk.ItemsSpk (Spk,Item,Teur,Ym,Prc) VALUES (10,'%1','other user','-1',9)").arg(kept);
        if (when == QLatin1String("before"))
            m_db->exec(keptRow);
        m_ui.role = 3;
        list().Append();
        fillSiteLine(8);
        fillSupplierLine(12.5);
        f("ItemSpk").SetAsString(itemSpk);
        m_dm->Rules->SetTypedSupplierItem(true);
        std::unique_ptr<OtherUserTransaction> otherUser;
        if (when == QLatin1String("at once"))
            otherUser = std::make_unique<OtherUserTransaction>(*m_db, QStringList{keptRow, SupplierItemLockSql(10, kept)});
        QString error;
        try {
            error = post();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (otherUser) {
            const QString otherError = otherUser->Finish();
            QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
            QVERIFY(otherUser->Waited());
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(m_ui.errors.isEmpty(), qPrintable(m_ui.errors.join(QLatin1Char('\n'))));
        QCOMPARE(m_ui.questions.contains(QStringLiteral("האם להוסיף את פריט הספק למחירון הספק?")), asked);
        QCOMPARE(m_ui.messages,
                 named.isEmpty() ? QStringList()
                                 : QStringList{QStringLiteral("The supplier's price list already holds item ") + named
                                               + QStringLiteral(" (the same code in other letter case); the item was "
                                                                "not added again.")});
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Item, ',' ORDER BY Item COLLATE \"C\") FROM nuk.ItemsSpk "
                                            "WHERE Spk=10"))
                     .toString(),
                 after);
        // The line is saved with what was typed, and no stray unit is left.
        QCOMPARE(row(1, QStringLiteral("ItemSpk")), itemSpk);
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.YmSpk WHERE Spk=10")).toInt(), asked && named.isEmpty() ? 1 : 0);
    }

    // The expense item of a catalogue item: the line's factor times its
    // quantity per requested unit, written once.
    void expenseItemMapping()
    {
        m_ui.role = 2;
        list().Append();
        fillSiteLine(1);
        fillSupplierLine(3);
        f("ItemNuk").SetAsString(QStringLiteral("N1"));
        f("Mash").SetAsString(QStringLiteral("M1"));
        f("Kam").SetAsFloat(10);
        f("Fac").SetAsFloat(0.25);
        QCOMPARE(post(), QString());
        QCOMPARE(m_db->value(QStringLiteral("SELECT Mash||'|'||Fac FROM nuk.ItemsNukToMash WHERE Item='N1'")).toString(),
                 QStringLiteral("M1|2.5"));
    }

    // The price of a contract item stays the contract's.
    void contractPriceRefused()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.HozComp (Spk,Item,Teur,InKblList) VALUES (10,'C1','Sand',1)"));
        m_ui.role = 3;
        list().Append();
        fillSiteLine();
        f("Spk").SetAsInteger(10);
        f("Prc").SetAsFloat(50);
        f("ItemSpk").SetAsString(QStringLiteral("C1"));
        m_ui.messages.clear();
        QVERIFY_THROWS_EXCEPTION(NukAbort, f("Prc").SetAsFloat(60));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("לא ניתן לשנות מחיר לפריט בחוזה")});
        QCOMPARE(f("Prc").AsFloat(), 50.0);
        // A price-list item's price may change, and the list follows when asked.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ItemsSpk (Spk,Item,Prc) VALUES (10,'L1',5)"));
        f("ItemSpk").SetAsString(QStringLiteral("L1"));
        f("Prc").SetAsFloat(6);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Prc FROM nuk.ItemsSpk WHERE Item='L1'")).toDouble(), 6.0);
    }

    // Two users change one line: the other user's change is written in a
    // transaction that this user's post waits behind, then committed. This
    // post is refused as "updated by another user" and the other's change
    // stays; nothing of it is overwritten.
    void anotherUsersChange_data()
    {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("mine");
        QTest::addColumn<QString>("kept"); // Meushar|MeusharZiud|Rem
        QTest::newRow("approval, equipment approval")
            << "Meushar=1,MeusharBy='eli'" << "MeusharZiud" << QVariant(true) << "1|0|";
        QTest::newRow("approval, remark") << "Meushar=1,MeusharBy='eli'" << "Rem" << QVariant("mine") << "1|0|";
        QTest::newRow("remark, remark") << "Rem='theirs'" << "Rem" << QVariant("mine") << "0|0|theirs";
    }
    void anotherUsersChange()
    {
        QFETCH(QString, theirs);
        QFETCH(QString, field);
        QFETCH(QVariant, mine);
        QFETCH(QString, kept);
        HebrewInterface = true;
        m_db->exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,Kam,KamAtar,Meushar,MeusharZiud,ItemKblTeur,ItemKblYm,"
                                  "NidrashBy) VALUES (1,'P1',2,2,0,0,'Cement','kg','dana')"));
        list().Close();
        list().Open();
        m_ui.role = 2;
        QVERIFY(list().Locate(QStringLiteral("Ord"), 1));
        list().Edit();
        if (mine.typeId() == QMetaType::Bool)
            list().FieldByName(field).SetAsBoolean(mine.toBool());
        else
            list().FieldByName(field).SetAsString(mine.toString());

        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE Zudevu SET %1 WHERE Ord=1").arg(theirs)});
        const QString error = ErrorShownBy([&] { list().Post(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(other.Waited());
        QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        QVERIFY(list().IsEditing());
        QCOMPARE(row(1, QStringLiteral("Meushar,MeusharZiud,COALESCE(Rem,'')")), kept);
    }

    // Deleting the last line of a supplier order removes the order; an order
    // that still has a line stays; a received line is refused.
    void deleteOrderedLines()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc,Meushar,MeusharZiud,SpkOrder) VALUES "
            "(1,'P1',10,1,1,1,1,5),(2,'P1',10,1,1,1,1,5),(3,'P1',10,1,1,1,1,NULL);"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num) VALUES ('P1',10,5);"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam) VALUES ('P1',10,'T1',1,3,1)"));
        list().Close();
        list().Open();
        m_ui.role = 3;
        QVERIFY(list().Locate(QStringLiteral("Ord"), 3));
        QVERIFY_THROWS_EXCEPTION(NukAbort, list().Delete());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("הפריט התקבל לא ניתן לבצע מחיקה יש ליצור קשר עם מח' רכש."));
        QVERIFY(list().Locate(QStringLiteral("Ord"), 1));
        list().Delete();
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.SpkZudevu")).toInt(), 1);
        QVERIFY(list().Locate(QStringLiteral("Ord"), 2));
        list().Delete();
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.SpkZudevu")).toInt(), 0);
        QCOMPARE(m_ui.questions.first(), QStringLiteral("שים לב, הפריט הוזמן מהספק! האם למחוק את הפריט למרות זאת?"));
        // A requester may not delete an ordered line at all.
        m_ui.role = 1;
        m_db->exec(QStringLiteral("INSERT INTO nuk.SpkZudevu (Pr,Spk,Num) VALUES ('P1',10,6);"
                                  "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,Kam,Prc,Meushar,MeusharZiud,SpkOrder) VALUES "
                                  "(4,'P1',10,1,1,1,1,6)"));
        list().Close();
        list().Open();
        QVERIFY(list().Locate(QStringLiteral("Ord"), 4));
        m_ui.messages.clear();
        QVERIFY_THROWS_EXCEPTION(NukAbort, list().Delete());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("הפריט הוזמן לא ניתן לבצע מחיקה יש ליצור קשר עם מח' רכש."));
    }
};

QTEST_MAIN(tst_ZudevuRules)
#include "tst_ZudevuRules.moc"
