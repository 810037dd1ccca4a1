// Advances, deductions and guarantees of a contract: numbering, the amount
// on the contract's base index, the status and approval guards, the
// advance's expense row in the advance's own transaction, and the deduction
// number taken again when another user took it meanwhile.
#include "dizidu/contracts/ContractBillRules.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <memory>

namespace {

class RecordingUi : public QuietContractsUi
{
public:
    QStringList messages;
    int advancesFocus = 0;
    void ShowMessage(const QString &text) override { messages << text; }
    // A project manager's restriction is not under test here.
    bool HasRight(TDatabase *, const QString &right) override { return right != QLatin1String("IsMenahelProj"); }
    void FocusAdvancesGrid() override { ++advancesFocus; }
};

QDateTime day(int y, int m, int d)
{
    return WallClock(QDate(y, m, d));
}

// The bills' rules on the contract's writes, which the program's bills
// facet answers: here only counted (the advance's coverage check and
// payment row are the bills' own tests').
struct CountedBillRules final : TContractBillRules
{
    int advanceRows = 0;
    void WriteBillPaymentTerms(int) override {}
    void WriteAdvancePaymentTerm() override { ++advanceRows; }
    void SignContractRound(const QString &, const QString &) override {}
};

} // namespace

class tst_DMAdvances : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    RecordingUi m_ui;
    std::unique_ptr<TDM> m_dm;
    CountedBillRules m_billRules;

    // T1: linked to simple index 1 from January 2024 (base value 100);
    // T2: not linked. VAT kind 91: 17 % from 2020, 18 % from 2025.
    void openContract(const QString &tpr)
    {
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr));
        m_dm->Terms->OpenMikdamot();
        m_dm->Terms->OpenHafhatot();
        m_dm->Tb_Arvut->Open();
    }
    int count(const QString &sql) { return m_db->value(sql).toInt(); }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_ui.messages.clear();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_billRules = {};
        m_dm->ContractBillRules = &m_billRules;
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','p',1,0)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_Hit,Hoz_Mdd,Hoz_MddTarBasis,Hoz_MddValBasis,Hoz_Mik,"
            "Hoz_MamSug,Hoz_KblCode) VALUES "
            "('P1','T1',0,'linked',2,1,1,1,'2024-01-15',100,10,91,-1001),"
            "('P1','T2',0,'plain',2,1,0,NULL,NULL,NULL,10,91,NULL),"
            "('P1','T3',0,'no return percent',2,1,0,NULL,NULL,NULL,NULL,91,NULL)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (1,'construction',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2024-01-15',100),(1,'2024-03-15',110)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Mam (Sug,Tar,Ahuz) VALUES (91,'2020-01-01',17),(91,'2025-01-01',18)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-1001,'portal contractor')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,IsPortal) VALUES (-1001,1)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // First advance 1; after 1 and 3 the next is 4; the portal track follows
    // the contractor.
    void advanceNumbers()
    {
        openContract(QStringLiteral("T1"));
        m_dm->Tb_Mikdamot->Append();
        QCOMPARE(m_dm->Tb_Mikdamot->FieldByName(QStringLiteral("Mik")).AsInteger(), 1);
        QVERIFY(m_dm->Tb_Mikdamot->FieldByName(QStringLiteral("MaslulPortal")).AsBoolean());
        m_dm->Tb_Mikdamot->Cancel();
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,MoedTash) VALUES "
                                  "('P1','T1',0,1,5,'2024-02-01'),('P1','T1',0,3,5,'2024-02-01'),"
                                  "('P1','T1',2,2,5,'2024-02-01')"));
        m_dm->Tb_Mikdamot->Append();
        QCOMPARE(m_dm->Tb_Mikdamot->FieldByName(QStringLiteral("Mik")).AsInteger(), 4);
        QCOMPARE(m_dm->Tb_Mikdamot->FieldByName(QStringLiteral("Num")).AsInteger(), 0);
        m_dm->Tb_Mikdamot->Cancel();
    }

    // The amount on the contract's base: the index of the advance's month
    // on the base month's value; an unlinked contract keeps the amount.
    void amountOnTheBase_data()
    {
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<double>("tot");
        QTest::addColumn<double>("mddVal");   // -1: Null
        QTest::addColumn<double>("totBasis"); // -1: Null
        // 90,909.0909…
        QTest::newRow("linked, index 110 on base 100") << "T1" << 100000.0 << 110.0 << 90909.090909090909;
        QTest::newRow("not linked") << "T2" << 100000.0 << -1.0 << 100000.0;
    }
    void amountOnTheBase()
    {
        QFETCH(QString, tpr);
        QFETCH(double, tot);
        QFETCH(double, mddVal);
        QFETCH(double, totBasis);
        openContract(tpr);
        TNukTable &adv = *m_dm->Tb_Mikdamot;
        adv.Append();
        adv.FieldByName(QStringLiteral("TarBasis")).SetAsDateTime(day(2024, 3, 15));
        adv.FieldByName(QStringLiteral("Tot")).SetAsFloat(tot);
        if (mddVal < 0)
            QVERIFY(adv.FieldByName(QStringLiteral("MddVal")).IsNull());
        else
            QCOMPARE(adv.FieldByName(QStringLiteral("MddVal")).AsFloat(), mddVal);
        QVERIFY(qAbs(adv.FieldByName(QStringLiteral("TotBasis")).AsFloat() - totBasis) < 1e-6);
        // A cleared amount clears the amount on the base.
        adv.FieldByName(QStringLiteral("Tot")).Clear();
        QVERIFY(adv.FieldByName(QStringLiteral("TotBasis")).IsNull());
        adv.Cancel();
    }

    // The VAT of the payment date, else today's when the advance is saved.
    void vatOfThePaymentDate()
    {
        openContract(QStringLiteral("T2"));
        TNukTable &adv = *m_dm->Tb_Mikdamot;
        adv.Append();
        adv.FieldByName(QStringLiteral("MoedTash")).SetAsDateTime(day(2024, 6, 1));
        QCOMPARE(adv.FieldByName(QStringLiteral("Mam")).AsFloat(), 17.0);
        adv.FieldByName(QStringLiteral("MoedTash")).Clear();
        QVERIFY(adv.FieldByName(QStringLiteral("Mam")).IsNull());
        adv.FieldByName(QStringLiteral("MoedTash")).SetAsDateTime(day(2024, 6, 1));
        adv.FieldByName(QStringLiteral("Mam")).Clear();
        adv.FieldByName(QStringLiteral("Tot")).SetAsFloat(10);
        adv.Post();
        // The bills' payment row of the advance is written with it.
        QCOMPARE(m_billRules.advanceRows, 1);
        const double today = QDate::currentDate() >= QDate(2025, 1, 1) ? 18.0 : 17.0;
        QCOMPARE(m_db->value(QStringLiteral("SELECT Mam FROM nuk.ctMikdamot WHERE Tpr='T2' AND Mik=1")).toDouble(),
                 today);
    }

    // Approved or transferred advances are neither edited nor deleted; a
    // contract without an advance-return percent takes no advance.
    void guards_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("message");
        const QString moved = LangText("Moved to accounting.", "הועבר להנהח\"ש.");
        const QString approved = LangText("Approved advance.", "מקדמה מאושרת.");
        QTest::newRow("edit, transferred") << "MovedToHH" << false << moved;
        QTest::newRow("edit, general manager") << "Meushar" << false << approved;
        QTest::newRow("delete, general manager") << "Meushar" << true << approved;
        QTest::newRow("delete, project manager") << "Meushar0" << true << approved;
    }
    void guards()
    {
        QFETCH(QString, flag);
        QFETCH(bool, remove);
        QFETCH(QString, message);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctMikdamot (Pr,Tpr,Num,Mik,Tot,MoedTash,%1) VALUES "
                                  "('P1','T2',0,1,5,'2024-02-01',1)")
                       .arg(flag));
        openContract(QStringLiteral("T2"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, remove ? m_dm->Tb_Mikdamot->Delete() : m_dm->Tb_Mikdamot->Edit());
        QCOMPARE(m_ui.messages, QStringList{message});
        QCOMPARE(m_dm->Tb_Mikdamot->State(), TDataSetState::dsBrowse);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM nuk.ctMikdamot")), 1);
    }
    void advanceNeedsReturnPercent()
    {
        openContract(QStringLiteral("T3"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Mikdamot->Append());
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("נא הגדר אחוז החזר מיקדמה.")});
    }

    // A contract linked to an expense order keeps the advance's row there
    // (BillNum minus the advance), written with the advance and removed
    // with it; a failure of that row leaves no advance behind.
    void expenseRow()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET ExpensePr=7,ExpenseGrp='G',ExpenseSaif='S',ExpenseOrderNum='O',"
                                  "Hoz_KblCode=-1001 WHERE Tpr='T2'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,DoSikum) VALUES "
                                  "('P1','T2',0,'001',1,10,100,1)"));
        m_db->exec(QStringLiteral("INSERT INTO companydb.Kbl (Kbl,Spk) VALUES ('K9',-1001)"));
        openContract(QStringLiteral("T2"));
        TNukTable &adv = *m_dm->Tb_Mikdamot;
        adv.Append();
        adv.FieldByName(QStringLiteral("Tot")).SetAsFloat(250);
        adv.FieldByName(QStringLiteral("MoedTash")).SetAsDateTime(day(2024, 6, 1));
        adv.FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("first"));
        adv.Post();
        QSqlQuery row = m_db->exec(QStringLiteral(
            "SELECT BillNum,Amount,ActualPercent,ActualDate,Remarks,IsHesh,Paid,Kbl FROM zoredavov.ExpenseActual"));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toString(), QStringLiteral("-1"));
        QCOMPARE(row.value(1).toDouble(), 250.0);
        QCOMPARE(row.value(2).toDouble(), 25.0);
        QCOMPARE(row.value(3).toDate(), QDate(2024, 6, 1));
        QCOMPARE(row.value(4).toString(), QStringLiteral("first"));
        QCOMPARE(row.value(5).toInt(), 1);
        QCOMPARE(row.value(6).toInt(), 0);
        QCOMPARE(row.value(7).toString(), QStringLiteral("K9"));
        QVERIFY(!row.next());

        // Editing rewrites the one row.
        adv.Edit();
        adv.FieldByName(QStringLiteral("Tot")).SetAsFloat(300);
        adv.Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(BillNum||'='||Amount,',') FROM zoredavov.ExpenseActual"))
                     .toString(),
                 QStringLiteral("-1=300"));

        // The expense row fails: the advance is not written either.
        m_db->exec(QStringLiteral(
            "CREATE FUNCTION zoredavov.refuse() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'expense system closed'; END$$;"
            "CREATE TRIGGER refuse BEFORE INSERT ON zoredavov.ExpenseActual FOR EACH ROW EXECUTE FUNCTION "
            "zoredavov.refuse()"));
        adv.Append();
        adv.FieldByName(QStringLiteral("Tot")).SetAsFloat(50);
        adv.FieldByName(QStringLiteral("MoedTash")).SetAsDateTime(day(2024, 7, 1));
        QVERIFY_THROWS_EXCEPTION(NukError, adv.Post());
        QCOMPARE(adv.State(), TDataSetState::dsInsert);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM nuk.ctMikdamot WHERE Mik=2")), 0);
        adv.Cancel();
        m_db->exec(QStringLiteral("DROP TRIGGER refuse ON zoredavov.ExpenseActual"));

        // Deleting removes the advance's row and writes none.
        QVERIFY(adv.Locate(QStringLiteral("Mik"), 1));
        adv.Delete();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM zoredavov.ExpenseActual")), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM nuk.ctMikdamot")), 0);
    }

    // Without the bills' rule for the advance's payment row the advance is
    // refused, naming the missing part, and not written.
    void withoutPaymentRowRuleRefused()
    {
        openContract(QStringLiteral("T2"));
        m_dm->ContractBillRules = nullptr;
        TNukTable &adv = *m_dm->Tb_Mikdamot;
        adv.Append();
        adv.FieldByName(QStringLiteral("Tot")).SetAsFloat(250);
        adv.FieldByName(QStringLiteral("MoedTash")).SetAsDateTime(day(2024, 6, 1));
        QString shown;
        try {
            adv.Post();
        } catch (const NukError &e) {
            shown = TranslateErrorText(e.message());
        }
        QCOMPARE(shown, QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא כללי החוזה של חלק החשבונות."));
        QCOMPARE(adv.State(), TDataSetState::dsInsert);
        adv.Cancel();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM nuk.ctMikdamot")), 0);
    }

    // User deductions are numbered after the largest positive one; the
    // insurance and site-services rows are edited on the contract only.
    void deductions()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES "
                                  "('P1','T2',0,-100,'insurance',1),('P1','T2',0,-50,'site',2)"));
        openContract(QStringLiteral("T2"));
        TNukTable &haf = *m_dm->Tb_Hafhatot;
        haf.Append();
        QCOMPARE(haf.FieldByName(QStringLiteral("Haf")).AsInteger(), 1);
        haf.Cancel();
        QVERIFY(haf.Locate(QStringLiteral("Haf"), -100));
        QVERIFY_THROWS_EXCEPTION(NukAbort, haf.Edit());
        QVERIFY(haf.Locate(QStringLiteral("Haf"), -50));
        QVERIFY_THROWS_EXCEPTION(NukAbort, haf.Delete());
        QCOMPARE(m_ui.messages,
                 (QStringList{LangText("Please update Insurance in the General Contract tab.",
                                       "עדכון הפחתת ביטוח מבוצע בתיקיה כללי בחוזה."),
                              LangText("Please update Site Services in the General Contract tab.",
                                       "עדכון הפחתת שירותי אתר מבוצע בתיקיה כללי בחוזה.")}));
    }

    // Another user saved deduction 1 between this user's new row and its
    // save: the row is saved as 2, not refused.
    void deductionNumberTakenMeanwhile()
    {
        openContract(QStringLiteral("T2"));
        TNukTable &haf = *m_dm->Tb_Hafhatot;
        haf.Append();
        QCOMPARE(haf.FieldByName(QStringLiteral("Haf")).AsInteger(), 1);
        haf.FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("mine"));
        haf.FieldByName(QStringLiteral("Ahuz")).SetAsFloat(3);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHafhatot (Pr,Tpr,Num,Haf,Teur,Ahuz) VALUES "
                                  "('P1','T2',0,1,'theirs',4)"));
        haf.Post();
        QCOMPARE(haf.FieldByName(QStringLiteral("Haf")).AsInteger(), 2);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Haf||'='||Teur,',' ORDER BY Haf) FROM nuk.ctHafhatot"))
                     .toString(),
                 QStringLiteral("1=theirs,2=mine"));
    }

    // A guarantee needs the project's engagements-manager e-mail.
    void guarantees()
    {
        openContract(QStringLiteral("T2"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_Arvut->Append());
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("חובה להגדיר דוא\"ל אחראי התקשרויות בהגדרת הפרויקט")});
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET Arvut_MgrEmail='deals@example.com'"));
        m_dm->Tb_Arvut->Append();
        QCOMPARE(m_dm->Tb_Arvut->FieldByName(QStringLiteral("Arvut")).AsInteger(), 1);
        TField &file = m_dm->Tb_Arvut->FieldByName(QStringLiteral("FileName"));
        QCOMPARE(file.DisplayText(), QString());
        file.SetAsString(QStringLiteral("/scans/g1.pdf"));
        QCOMPARE(file.DisplayText(), QStringLiteral("+"));
        m_dm->Tb_Arvut->Cancel();
    }
};

QTEST_MAIN(tst_DMAdvances)
#include "tst_DMAdvances.moc"
