// The link of an invoice to an expense order on a real database: the mirror
// row rebuilt with the link in one transaction, the order's overrun check
// with its tolerance of one, the same invoice booked elsewhere, the row's
// removal with the invoice, and the round type of a linked invoice.
#include "dunra/documents/DM.h"
#include "dunra/documents/ExpenseLink.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

class tst_ExpenseLink : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;

    Dunra::TExpenseLink &link() { return *m_dm->Expenses; }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    void exec(const QString &sql) { m_db->exec(sql); }
    // The invoice H1 of supplier 7 in P1, submitted total as given, VAT 0.
    void seedInvoice(const QString &number, double total, const QString &linkCols = {}, const QString &linkVals = {})
    {
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,AhuzMam,TotMugashWithMam,UserMazin%1) "
                            "VALUES ('P1',7,'%2','2026-03-01','2026-03-15','2026-04-01',0,%3,'dana'%4)")
                 .arg(linkCols, number)
                 .arg(total)
                 .arg(linkVals));
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, number);
    }
    void book(const QString &order, const QString &bill, double amount, int pr = 5, const QString &kbl = "K7",
              const QString &date = "2026-01-10")
    {
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseActual (Pr,ExpenseGrp,ExpenseSaif,OrderNum,BillNum,Kbl,Amount,"
                            "ActualDate) VALUES (%1,'G','S','%2','%3','%4',%5,'%6')")
                 .arg(pr)
                 .arg(order, bill, kbl)
                 .arg(amount)
                 .arg(date));
    }
    static Dunra::TExpenseLink::TLink order(const QString &num)
    {
        Dunra::TExpenseLink::TLink l;
        l.pr = QStringLiteral("5");
        l.grp = QStringLiteral("G");
        l.saif = QStringLiteral("S");
        l.orderNum = num;
        return l;
    }
    QString error(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const NukError &e) {
            return e.message();
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1000"));
        ResetCustomerNumberCache();
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        exec(QStringLiteral("INSERT INTO companydb.Kbl (Kbl,Spk) VALUES ('K7',7)"));
        exec(QStringLiteral("INSERT INTO companydb.Ovdim (Oved,UserName) VALUES ('E12','dana')"));
        exec(QStringLiteral("INSERT INTO zoredavov.Projects (PrId,Name,PrDbKbl) VALUES (5,'Towers','P1'),(6,'Park','P9')"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Contract 10,000 with 9,000 booked: 1,000.50 more passes, 1,001.01 is
    // refused and nothing of the command remains.
    void positiveContract_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("passes");
        QTest::newRow("1,000.50") << 1000.50 << true;
        QTest::newRow("1,001.01") << 1001.01 << false;
    }
    void positiveContract()
    {
        QFETCH(double, amount);
        QFETCH(bool, passes);
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,Amount) VALUES "
                            "(5,'G','S','11',10000)"));
        book(QStringLiteral("11"), QStringLiteral("OLD"), 9000);
        seedInvoice(QStringLiteral("H1"), amount);
        const QString e = error([&] { link().PostExpenseActual(false, false, false, order(QStringLiteral("11"))); });
        QCOMPARE(e, passes ? QString() : QStringLiteral("Nuk_Over contract_סך התנועות גדול מחוזה"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM zoredavov.ExpenseActual WHERE BillNum='H1'")).toInt(),
                 passes ? 1 : 0);
        QCOMPARE(value(QStringLiteral("SELECT COALESCE(ExpenseorderNum,'') FROM nuk.Hm")).toString(),
                 passes ? QStringLiteral("11") : QString());
        if (passes) {
            // The mirror row as the expenses system reads it.
            QCOMPARE(value(QStringLiteral("SELECT Kbl||'|'||InsertedBy||'|'||Amount||'|'||ActualPercent||'|'||Locked||'|'||"
                                          "WithMam||'|'||IsMeushar FROM zoredavov.ExpenseActual WHERE BillNum='H1'"))
                         .toString(),
                     QStringLiteral("K7|E12|1000.5|10.005|1|0|0"));
            // The supplier's bookkeeping code (no code of its own: its
            // number) and the invoice date as the tax date.
            QCOMPARE(value(QStringLiteral("SELECT SpkHH||'|'||to_char(TaxDate,'YYYY-MM-DD') FROM zoredavov.ExpenseActual "
                                          "WHERE BillNum='H1'"))
                         .toString(),
                     QStringLiteral("7|2026-03-01"));
        }
    }

    // The supplier's own bookkeeping code, and its code at the project's
    // company before it.
    void mirrorSupplierCode()
    {
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,Amount) VALUES "
                            "(5,'G','S','11',10000)"));
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,SpkHH) VALUES (7,'S-700')"));
        seedInvoice(QStringLiteral("H1"), 100);
        link().PostExpenseActual(false, false, false, order(QStringLiteral("11")));
        const QString row = QStringLiteral("SELECT SpkHH FROM zoredavov.ExpenseActual WHERE BillNum='H1'");
        QCOMPARE(value(row).toString(), QStringLiteral("S-700"));
        exec(QStringLiteral("UPDATE nuk.Pr SET Hevra=3 WHERE Pr='P1'"));
        exec(QStringLiteral("INSERT INTO nuk.SpkHavarotInfo (Spk,Hevra,SpkHH) VALUES (7,3,'C3-7')"));
        link().PostExpenseActual(false, false, false, order(QStringLiteral("11")));
        QCOMPARE(value(row).toString(), QStringLiteral("C3-7"));
    }

    // A negative contract of -1,000 with -500 booked: -400 passes, -502
    // exceeds it, a positive total is refused.
    void negativeContract_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("error");
        QTest::newRow("-400") << -400.0 << "";
        QTest::newRow("-502") << -502.0 << "Nuk_Total payments exceeds contract value._סך התשלומים חורגים מהיקף החוזה.";
        QTest::newRow("+600") << 600.0
                              << "Nuk_Negative Contract. Total possitive payments must be higher than total negative "
                                 "payments._חוזה שלילי. סך התשלומים החיוביים אינו יכול להיות גדול מסך התשלומים השליליים.";
    }
    void negativeContract()
    {
        QFETCH(double, amount);
        QFETCH(QString, error);
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,Amount) VALUES "
                            "(5,'G','S','12',-1000)"));
        book(QStringLiteral("12"), QStringLiteral("OLD"), -500);
        seedInvoice(QStringLiteral("H1"), amount);
        QCOMPARE(this->error([&] { link().PostExpenseActual(false, false, false, order(QStringLiteral("12"))); }), error);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM zoredavov.ExpenseActual")).toInt(), error.isEmpty() ? 2 : 1);
    }

    // A changed link rebuilds the one row: the old order's row goes, a
    // refused change leaves the old row and link in place.
    void relink()
    {
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,Amount) VALUES "
                            "(5,'G','S','11',10000),(5,'G','S','13',100)"));
        seedInvoice(QStringLiteral("H1"), 500);
        link().PostExpenseActual(false, false, false, order(QStringLiteral("11")));
        const QString rows = QStringLiteral("SELECT string_agg(OrderNum||':'||BillNum,',') FROM zoredavov.ExpenseActual");
        QCOMPARE(value(rows).toString(), QStringLiteral("11:H1"));
        // 500 on an order of 100 is refused: the old row and link stay.
        QVERIFY(!error([&] { link().PostExpenseActual(false, false, false, order(QStringLiteral("13"))); }).isEmpty());
        QCOMPARE(value(rows).toString(), QStringLiteral("11:H1"));
        QCOMPARE(value(QStringLiteral("SELECT ExpenseorderNum FROM nuk.Hm")).toString(), QStringLiteral("11"));
        // The header's save of a customer with expense links rebuilds it.
        exec(QStringLiteral("UPDATE nuk.Hm SET TotMugashWithMam=700"));
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("H1"));
        m_dm->Tb_Hm2->Edit();
        m_dm->Tb_Hm2->FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("fixed"));
        m_dm->Tb_Hm2->Post();
        QCOMPARE(value(QStringLiteral("SELECT Amount||'|'||Rem FROM zoredavov.ExpenseActual")).toString(),
                 QStringLiteral("700|fixed"));
        // Deleting the invoice removes its row with it.
        m_ui.remarks = QStringList{QStringLiteral("wrong supplier")};
        m_dm->Tb_Hm2->Delete();
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM zoredavov.ExpenseActual")).toInt(), 0);
    }

    // The same number of the same contractor under another order of the
    // same expense project is refused before anything is written; under
    // another expense project it is one warning listing each record.
    void duplicates_data()
    {
        QTest::addColumn<int>("otherPr");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same expense project") << 5 << true;
        QTest::newRow("other expense project") << 6 << false;
    }
    void duplicates()
    {
        QFETCH(int, otherPr);
        QFETCH(bool, refused);
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,Amount) VALUES "
                            "(5,'G','S','11',10000)"));
        book(QStringLiteral("99"), QStringLiteral("H1"), 3000, otherPr);
        seedInvoice(QStringLiteral("H1"), 500, QStringLiteral(",ExpensePr,ExpenseGrp,ExpenseSaif,ExpenseorderNum"),
                    QStringLiteral(",5,'G','S','11'"));
        bool aborted = false;
        try {
            link().PostExpenseActual(true, true, false);
        } catch (const NukAbort &) {
            aborted = true;
        }
        QCOMPARE(aborted, refused);
        if (refused) {
            QCOMPARE(m_ui.messages, QStringList{QStringLiteral("החשבונית קיימת לספק בפרויקט זה.")});
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM zoredavov.ExpenseActual")).toInt(), 1);
        } else {
            QCOMPARE(m_ui.messages,
                     QStringList{QStringLiteral("שים לב, החשבונית קיימת בפרויקטים הבאים:\n6-Park(10/01/2026) [G/S]")});
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM zoredavov.ExpenseActual")).toInt(), 2);
        }
    }

    // A moved invoice keeps its record; without a link, the list frame's
    // save asks for one when the project has an expense project.
    void movedAndUnlinked()
    {
        seedInvoice(QStringLiteral("H1"), 500);
        QVERIFY_THROWS_EXCEPTION(NukAbort, link().PostExpenseActual(true, true, true));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("יש לקשר לתקציב יזמי")});
        // From the form it is simply not mirrored.
        link().PostExpenseActual(true, true, false);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM zoredavov.ExpenseActual")).toInt(), 0);
        exec(QStringLiteral("UPDATE nuk.Hm SET WasMovedToHH=1,ExpensePr=5,ExpenseGrp='G',ExpenseSaif='S',ExpenseorderNum='11'"));
        link().PostExpenseActual(true, true, false);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM zoredavov.ExpenseActual")).toInt(), 0);
    }

    // The round type of a linked invoice: its clause's, else its group's.
    void roundType()
    {
        seedInvoice(QStringLiteral("H1"), 500, QStringLiteral(",ExpensePr,ExpenseGrp,ExpenseSaif,ExpenseorderNum"),
                    QStringLiteral(",5,'G','S','11'"));
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseGrpInPr (Pr,ExpenseGrp,SugSevev) VALUES (5,'G',3)"));
        QCOMPARE(link().ExpenseRoundType(), 3);
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseSaifInPr (Pr,ExpenseGrp,ExpenseSaif,SugSevev) VALUES (5,'G','S',4)"));
        QCOMPARE(link().ExpenseRoundType(), 4);
    }

    // The expense panel's link: written with its record and kept by a later
    // save of the invoice (the list's row holds it too); the panel's clear
    // removes the record and the four link columns together, and a later
    // save neither writes the old link back nor fails on a half link.
    void panelLink()
    {
        exec(QStringLiteral("INSERT INTO zoredavov.ExpenseZudevu (Pr,ExpenseGrp,ExpenseSaif,OrderNum,Amount) VALUES "
                            "(5,'G','S','11',10000),(5,'G','S','12',10000)"));
        seedInvoice(QStringLiteral("H1"), 500, QStringLiteral(",ExpensePr,ExpenseGrp,ExpenseSaif,ExpenseorderNum"),
                    QStringLiteral(",5,'G','S','11'"));
        link().PostExpenseActual(false, false, false);
        const QString stored = QStringLiteral("SELECT COALESCE(CAST(ExpensePr AS varchar),'-')||'/'||"
                                              "COALESCE(ExpenseGrp,'-')||'/'||COALESCE(ExpenseSaif,'-')||'/'||"
                                              "COALESCE(ExpenseorderNum,'-') FROM nuk.Hm WHERE Hm='H1'");
        const QString records = QStringLiteral("SELECT COALESCE(string_agg(OrderNum||':'||BillNum,','),'') FROM "
                                               "zoredavov.ExpenseActual");
        const auto saveRemark = [this](const QString &rem) {
            m_dm->Tb_Hm2->Edit();
            m_dm->Tb_Hm2->FieldByName(QStringLiteral("Rem")).SetAsString(rem);
            m_dm->Tb_Hm2->Post();
        };
        link().SavePanelLink(5, QStringLiteral("G"), QStringLiteral("S"), QStringLiteral("12"));
        QCOMPARE(value(stored).toString(), QStringLiteral("5/G/S/12"));
        QCOMPARE(value(records).toString(), QStringLiteral("12:H1"));
        QCOMPARE(m_dm->Tb_Hm2->FieldByName(QStringLiteral("ExpenseorderNum")).AsString(), QStringLiteral("12"));
        saveRemark(QStringLiteral("checked"));
        QCOMPARE(value(stored).toString(), QStringLiteral("5/G/S/12"));
        QCOMPARE(value(records).toString(), QStringLiteral("12:H1"));

        link().ClearExpenseLink();
        QCOMPARE(value(stored).toString(), QStringLiteral("-/-/-/-"));
        QCOMPARE(value(records).toString(), QString());
        QVERIFY(m_dm->Tb_Hm2->FieldByName(QStringLiteral("ExpensePr")).IsNull());
        saveRemark(QStringLiteral("unlinked"));
        QCOMPARE(value(stored).toString(), QStringLiteral("-/-/-/-"));
        QCOMPARE(value(records).toString(), QString());
    }
};

QTEST_GUILESS_MAIN(tst_ExpenseLink)
#include "tst_ExpenseLink.moc"
