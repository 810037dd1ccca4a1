// The exceptional-lines approval window offscreen on a real database: which
// lines it lists, the kind filter, what "אשר" and a plain edit save, the
// right at the save, and the lines it keeps from being added, deleted or
// re-keyed.
#include "dunra/documents/DM.h"
#include "dunra/documents/EishurHm.h"
#include "dunra/documents/HmFrame.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/Main.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/SecurityForm.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <memory>

using Dunra::TEishurHm;

class tst_EishurHm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedMainServices m_services;
    ScriptedInvoiceFormServices m_formServices;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<TEishurHm> m_form;

    // Lines of invoice H1 (project P1, supplier 7): line number, open bits,
    // resource.
    void line(int ln, int failed, const QString &mash = {}, const QString &extra = {}, const QString &values = {})
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash,Failed,Mash%1) "
                                  "VALUES ('P1',7,'H1',%2,2,3,10,10,%3,%4%5)")
                       .arg(extra.isEmpty() ? QString() : QLatin1Char(',') + extra)
                       .arg(ln)
                       .arg(failed)
                       .arg(mash.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + mash + QLatin1Char('\''))
                       .arg(values.isEmpty() ? QString() : QLatin1Char(',') + values));
    }
    void open()
    {
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Spk->Open();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_form = std::make_unique<TEishurHm>(*m_dm, nullptr);
        m_form->resize(1366, 700);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    // The listed lines by number, in list order.
    QList<int> listed()
    {
        QList<int> lines;
        TNukTable &ds = *m_form->Tb_HmDet;
        const int at = ds.Active() && !ds.IsEmpty() ? int(ds.FieldByName(QStringLiteral("Ln")).AsInteger()) : 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            lines << int(ds.FieldByName(QStringLiteral("Ln")).AsInteger());
        if (at)
            ds.Locate(QStringLiteral("Ln"), at);
        return lines;
    }
    int current() { return int(m_form->Tb_HmDet->FieldByName(QStringLiteral("Ln")).AsInteger()); }
    QString stored(int ln, const char *column)
    {
        return m_db->value(QStringLiteral("SELECT COALESCE(CAST(%1 AS varchar),'-') FROM nuk.HmDet WHERE Pr='P1' AND Ln=%2")
                               .arg(QLatin1String(column))
                               .arg(ln))
            .toString();
    }
    static void click(QAbstractButton *b)
    {
        const int x = b->isRightToLeft() ? b->width() - 8 : 8;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(x, b->height() / 2));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        CreateSecurityForm();
    }
    void cleanupTestCase() { DestroySecurityForm(); }
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Mall',1)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Concrete')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar) VALUES ('P1',7,'H1','2026-01-05'),"
                                  "('P2',7,'H1','2026-01-05')"));
        SecurityForm->UserName = QStringLiteral("dana");
    }
    void cleanup()
    {
        m_form.reset();
        m_dm.reset();
        m_db.reset();
    }

    // Lines with open bits of the chosen project (a line without any holds
    // 0, never listed); lines being checked and handled lines only on
    // request.
    void listedLines()
    {
        line(1, 8);
        line(2, 0);
        m_db->exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash,Failed) VALUES "
                                  "('P2',7,'H1',1,2,3,10,10,8)"));
        line(4, 2, {}, QStringLiteral("Nivdak"), QStringLiteral("1"));
        line(5, 2, {}, QStringLiteral("Failed_Tupal"), QStringLiteral("1"));
        open();
        QCOMPARE(listed(), (QList<int>{1}));
        QCOMPARE(m_form->DBMemo1->toPlainText(), QStringLiteral("הגדלת מחיר"));
        click(m_form->CheckBox1);
        QCOMPARE(listed(), (QList<int>{1, 4}));
        click(m_form->CheckBox2);
        QCOMPARE(listed(), (QList<int>{1, 4, 5}));
        // Opening again with the same choices keeps the statement.
        const QString condition = m_form->ConditionLine();
        m_form->OpenExceptionLines();
        QCOMPARE(m_form->ConditionLine(), condition);
        // Boxes of customers 1000/1070 only.
        QVERIFY(!m_form->E128->isVisible());
        QVERIFY(!m_form->E256->isVisible());
        QVERIFY(m_form->E8->isVisible());
    }

    // The kinds narrow by the open bits: any checked bit shows the row.
    void kinds_data()
    {
        QTest::addColumn<QList<int>>("bits");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("none") << QList<int>{} << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("E8") << QList<int>{8} << QList<int>{1, 3};
        QTest::newRow("E8+E16") << QList<int>{8, 16} << QList<int>{1, 2, 3};
        QTest::newRow("E128") << QList<int>{128} << QList<int>{4};
        QTest::newRow("E256") << QList<int>{256} << QList<int>{5};
    }
    void kinds()
    {
        QFETCH(QList<int>, bits);
        QFETCH(QList<int>, lines);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1000"));
        ResetCustomerNumberCache();
        line(1, 8);
        line(2, 16);
        line(3, 24);
        line(4, 128);
        line(5, 256);
        open();
        QVERIFY(m_form->E128->isVisible());
        for (int bit : bits)
            click(m_form->findChild<QCheckBox *>(QStringLiteral("E%1").arg(bit)));
        QCOMPARE(listed(), lines);
        // Unchecked again: every row.
        for (int bit : bits)
            click(m_form->findChild<QCheckBox *>(QStringLiteral("E%1").arg(bit)));
        QCOMPARE(listed().size(), 5);
    }

    // "אשר": the open bits cleared, bit 64 kept for a line without a
    // resource while resources are forced, the approver only when the bits
    // changed; the approved line leaves and the cursor stands on the next.
    void approve_data()
    {
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("mash");
        QTest::addColumn<bool>("forceMash");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("by");
        QTest::addColumn<QList<int>>("left");
        QTest::addColumn<int>("at");
        QTest::newRow("resource") << 8 << "M1" << true << "0" << "dana" << QList<int>{2} << 2;
        QTest::newRow("no resource, forced") << 8 << "" << true << "64" << "dana" << QList<int>{1, 2} << 1;
        QTest::newRow("exactly 64") << 64 << "" << true << "64" << "old" << QList<int>{1, 2} << 1;
        QTest::newRow("no resource, not forced") << 8 << "" << false << "0" << "dana" << QList<int>{2} << 2;
    }
    void approve()
    {
        QFETCH(int, failed);
        QFETCH(QString, mash);
        QFETCH(bool, forceMash);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET ForceMash=%1").arg(forceMash ? 1 : 0));
        line(1, failed, mash, QStringLiteral("FailedUpdatedBy"), QStringLiteral("'old'"));
        line(2, 4, QStringLiteral("M1"));
        open();
        QCOMPARE(current(), 1);
        click(m_form->SpeedButton1);
        QTEST(stored(1, "Failed"), "after");
        QTEST(stored(1, "FailedUpdatedBy"), "by");
        QTEST(listed(), "left");
        QTEST(current(), "at");
    }

    // A plain edit saves itself, never approves; a handled line keeps its
    // bits even under "אשר".
    void editsAlone()
    {
        line(1, 8);
        line(2, 8, QStringLiteral("M1"));
        open();
        TNukTable &ds = *m_form->Tb_HmDet;
        ds.Edit();
        ds.FieldByName(QStringLiteral("Failed_Rem")).SetAsString(QStringLiteral("asked the supplier"));
        ds.Next();
        QCOMPARE(stored(1, "Failed_Rem"), QStringLiteral("asked the supplier"));
        QCOMPARE(stored(1, "Failed"), QStringLiteral("8"));
        QCOMPARE(stored(1, "FailedUpdatedBy"), QStringLiteral("-"));
        QCOMPARE(listed(), (QList<int>{1, 2}));
        // Handled: kept under "אשר", then gone at the next opening.
        QCOMPARE(current(), 2);
        ds.Edit();
        ds.FieldByName(QStringLiteral("Failed_Tupal")).SetAsBoolean(true);
        click(m_form->SpeedButton1);
        QCOMPARE(stored(2, "Failed"), QStringLiteral("8"));
        QCOMPARE(stored(2, "Failed_Tupal"), QStringLiteral("1"));
        QCOMPARE(listed(), (QList<int>{1}));
    }

    // Another user changes the listed line at once: the other's write holds
    // the row until this save waits behind it; this save is refused and
    // the row keeps the other's change.
    void anotherUsersChange()
    {
        line(1, 8, QStringLiteral("M1"));
        open();
        TNukTable &ds = *m_form->Tb_HmDet;
        ds.Edit();
        ds.FieldByName(QStringLiteral("Failed_Rem")).SetAsString(QStringLiteral("mine"));
        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE HmDet SET ForcedKam=1 WHERE Pr='P1' AND Hm='H1' AND Ln=1")});
        const QString error = ErrorShownBy([&] { ds.Post(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(other.Waited());
        QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        QCOMPARE(stored(1, "ForcedKam"), QStringLiteral("1"));
        QCOMPARE(stored(1, "Failed_Rem"), QStringLiteral("-"));
        ds.Cancel();
    }

    // One user's consecutive saves of a line, then "אשר" on it: each
    // matches the row as the previous one stored it.
    void ownEditsFollow()
    {
        line(1, 8, QStringLiteral("M1"));
        open();
        TNukTable &ds = *m_form->Tb_HmDet;
        ds.Edit();
        ds.FieldByName(QStringLiteral("Failed_Rem")).SetAsString(QStringLiteral("asked"));
        ds.Post();
        ds.Edit();
        ds.FieldByName(QStringLiteral("ForcedKam")).SetAsFloat(2.5);
        ds.Post();
        click(m_form->SpeedButton1);
        QCOMPARE(stored(1, "Failed_Rem"), QStringLiteral("asked"));
        QCOMPARE(stored(1, "ForcedKam"), QStringLiteral("2.5"));
        QCOMPARE(stored(1, "Failed"), QStringLiteral("0"));
    }

    // The right is read at the save; customers 1000/1070 save edits
    // without it but never approve; the key is read only; no line is added
    // or deleted.
    void rightsAndKeys()
    {
        line(1, 8, QStringLiteral("M1"));
        line(2, 8, QStringLiteral("M1"));
        open();
        QVERIFY(m_form->SpeedButton1->isEnabled());
        m_ui.refused << QStringLiteral("DunraEishurHm");
        TNukTable &ds = *m_form->Tb_HmDet;
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_form->Approve());
        QCOMPARE(stored(1, "Failed"), QStringLiteral("8"));
        ds.Edit();
        ds.FieldByName(QStringLiteral("Failed_Rem")).SetAsString(QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, ds.Post());
        ds.Cancel();
        QCOMPARE(stored(1, "Failed_Rem"), QStringLiteral("-"));
        QCOMPARE(m_ui.messages.last(), QStringLiteral("אין לך הרשאה לאשר חריגים"));

        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1070"));
        ResetCustomerNumberCache();
        m_form = std::make_unique<TEishurHm>(*m_dm, nullptr);
        m_form->show();
        QVERIFY(!m_form->SpeedButton1->isEnabled());
        TNukTable &ds2 = *m_form->Tb_HmDet;
        ds2.Edit();
        ds2.FieldByName(QStringLiteral("Failed_Rem")).SetAsString(QStringLiteral("x"));
        ds2.Post();
        QCOMPARE(stored(1, "Failed_Rem"), QStringLiteral("x"));
        QCOMPARE(stored(1, "Failed"), QStringLiteral("8"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_form->Approve());
        QCOMPARE(stored(1, "Failed"), QStringLiteral("8"));

        // Key read only, no delete, no insert.
        QVERIFY(m_form->NukGrid1->ColumnByField(QStringLiteral("Hm"))->ReadOnly);
        QVERIFY(ds2.FieldByName(QStringLiteral("Hm")).ReadOnly);
        QVERIFY_THROWS_EXCEPTION(NukAbort, ds2.Delete());
        QVERIFY_THROWS_EXCEPTION(NukAbort, ds2.Insert());
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.HmDet")).toInt(), 2);
    }

    // From the main window: "אישור חשבוניות" opens the window on the
    // window's project; the invoice of a line opens in the invoice form.
    void fromMainWindow()
    {
        line(1, 8, QStringLiteral("M1"));
        m_dm->Invoices->SetupApprovalStations();
        Dunra::TMain main(*m_dm, m_services, m_formServices);
        main.resize(1366, 740);
        main.FormShow();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(main.SpeedButton9->isEnabled());
        QStringList shown;
        main.ShowInvoiceForm = [&] {
            shown << m_dm->Tb_Hm2->FieldByName(QStringLiteral("Pr")).AsString() + QLatin1Char('/') +
                         m_dm->Tb_Hm2->FieldByName(QStringLiteral("Hm")).AsString();
            return false;
        };
        int lines = 0;
        bool closed = false;
        QTimer::singleShot(0, this, [&] {
            auto *w = qobject_cast<TEishurHm *>(QApplication::activeModalWidget());
            if (!w)
                return;
            lines = w->Tb_HmDet->RecordCount();
            QVERIFY(w->Tb_HmDet->Locate(QStringLiteral("Pr;Ln"), QVariantList{QStringLiteral("P1"), 1}));
            click(w->SpeedButton2);
            click(w->SpeedButton3);
            closed = !w->isVisible();
        });
        click(main.SpeedButton9);
        QTRY_VERIFY(closed);
        QCOMPARE(lines, 1);
        QCOMPARE(shown, QStringList{QStringLiteral("P1/H1")});
    }
};

QTEST_MAIN(tst_EishurHm)
#include "tst_EishurHm.moc"
