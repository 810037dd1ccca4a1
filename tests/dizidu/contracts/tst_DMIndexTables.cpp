// Price-index and VAT tables: a new index is monthly, the contract's base
// value follows its index and base month (a basket is 100 at its base), a
// zero re-basing factor is refused, the base month is typed and shown by
// the index's periodicity, the captions follow it, and a new VAT percent
// refreshes the kinds list on the same rows.
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ContractsUi.h"

#include "business/CustomerNumber.h"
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

class CaptionUi : public QuietContractsUi
{
public:
    QStringList messages;
    TIndexKindCaptions captions;
    bool HasRight(TDatabase *, const QString &right) override { return right != QLatin1String("IsMenahelProj"); }
    void ShowMessage(const QString &text) override { messages << text; }
    void ApplyIndexKindCaptions(const TIndexKindCaptions &c) override { captions = c; }
};

} // namespace

class tst_DMIndexTables : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    CaptionUi m_ui;
    std::unique_ptr<TDM> m_dm;

private Q_SLOTS:
    // Index 1 monthly, 2 daily, 3 a basket of 1; contract T1 on no index.
    void init()
    {
        HebrewInterface = true;
        m_ui.messages.clear();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','p',1,0)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status) VALUES ('P1','T1',0,'c',2,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES "
                                  "(1,'monthly',1,0),(2,'daily',0,0),(3,'basket',1,1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (1,'2024-03-15',123.4),(2,'2024-03-05',98)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MddSalDet (Sal,Mdd,Ahuz) VALUES (3,1,100)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void newIndexIsMonthly()
    {
        m_dm->Tb_Mdd->Open();
        m_dm->Tb_Mdd->Append();
        QVERIFY(m_dm->Tb_Mdd->FieldByName(QStringLiteral("IsHodshi")).AsBoolean());
        m_dm->Tb_Mdd->Cancel();
    }

    // The base month typed as the index's periodicity asks, the base value
    // following, and the captions naming a month or a date.
    void baseMonthAndValue_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("baseValue");
        QTest::addColumn<QString>("contractBase");
        QTest::newRow("monthly") << 1 << "3/24" << QDate(2024, 3, 15) << "3/24" << 123.4
                                 << LangText("Base Month", "חודש בסיס");
        QTest::newRow("daily") << 2 << "050324" << QDate(2024, 3, 5) << "05/03/2024" << 98.0
                               << LangText("Base Date", "תאריך בסיס");
        QTest::newRow("basket at its base") << 3 << "3/24" << QDate(2024, 3, 15) << "3/24" << 100.0
                                            << LangText("Base Month", "חודש בסיס");
    }
    void baseMonthAndValue()
    {
        QFETCH(int, index);
        QFETCH(QString, typed);
        QFETCH(QDate, stored);
        QFETCH(QString, shown);
        QFETCH(double, baseValue);
        QFETCH(QString, contractBase);
        TNukTable &tpr = *m_dm->Tb_Tpr;
        tpr.Edit();
        tpr.FieldByName(QStringLiteral("Hoz_Mdd")).SetAsInteger(index);
        QCOMPARE(m_ui.captions.contractBase, contractBase);
        TField &base = tpr.FieldByName(QStringLiteral("Hoz_MddTarBasis"));
        base.SetText(typed);
        QCOMPARE(base.AsDateTime(), WallClock(stored));
        QCOMPARE(base.DisplayText(), shown);
        QCOMPARE(tpr.FieldByName(QStringLiteral("Hoz_MddValBasis")).AsFloat(), baseValue);
        // The advance's linkage date carries the same caption.
        QCOMPARE(m_dm->Tb_Mikdamot->FieldByName(QStringLiteral("TarBasis")).DisplayLabel,
                 index == 2 ? LangText("Linkage Date", "תאריך הצמדה") : LangText("Linkage Month", "חודש הצמדה"));
        // No base month: no base value.
        base.Clear();
        QVERIFY(tpr.FieldByName(QStringLiteral("Hoz_MddValBasis")).IsNull());
        tpr.Cancel();
    }

    void zeroFactorRefused_data()
    {
        QTest::addColumn<QVariant>("factor");
        QTest::newRow("zero") << QVariant(0.0);
        QTest::newRow("empty") << QVariant();
    }
    void zeroFactorRefused()
    {
        QFETCH(QVariant, factor);
        m_dm->Tb_MddVal->ParamByName(QStringLiteral("Mdd")).SetAsInteger(1);
        m_dm->Tb_MddAverage->ParamByName(QStringLiteral("Mdd")).SetAsInteger(1);
        m_dm->Tb_MddAverage->Open();
        m_dm->Tb_MddAverage->Append();
        QCOMPARE(m_dm->Tb_MddAverage->FieldByName(QStringLiteral("Mdd")).AsInteger(), 1);
        m_dm->Tb_MddAverage->FieldByName(QStringLiteral("FromTar")).SetAsDateTime(WallClock(QDate(2024, 1, 15)));
        m_dm->Tb_MddAverage->FieldByName(QStringLiteral("Fac")).SetValue(factor);
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_MddAverage->Post());
        QCOMPARE(m_ui.messages, QStringList{LangText("Factor Must Be A Number Different Than 0", "מקדם חייב להיות שונה מאפס.")});
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.MddAverage")).toInt(), 0);
    }

    // A percent added from a past date shows as the kind's percent today,
    // and both lists stay on the rows they were on.
    void vatPercentRefreshesItsKind()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Mam_Sug (Sug,Teur) VALUES (91,'standard'),(92,'reduced')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Mam (Sug,Tar,Ahuz) VALUES (91,'2000-01-01',17),(92,'2000-01-01',5)"));
        // The kinds' list may already be open with the contracts: read again.
        m_dm->Tb_SugMam->Close();
        m_dm->Tb_SugMam->Open();
        QVERIFY(m_dm->Tb_SugMam->Locate(QStringLiteral("Sug"), 92));
        QCOMPARE(m_dm->Tb_SugMam->FieldByName(QStringLiteral("Ahuz")).AsFloat(), 5.0);
        m_dm->Tb_Mam->ParamByName(QStringLiteral("Sug")).SetAsInteger(92);
        m_dm->Tb_Mam->Open();
        m_dm->Tb_Mam->Append();
        QCOMPARE(m_dm->Tb_Mam->FieldByName(QStringLiteral("Sug")).AsInteger(), 92);
        m_dm->Tb_Mam->FieldByName(QStringLiteral("Tar")).SetAsDateTime(WallClock(QDate(2010, 1, 1)));
        m_dm->Tb_Mam->FieldByName(QStringLiteral("Ahuz")).SetAsFloat(7);
        m_dm->Tb_Mam->Post();
        QCOMPARE(m_dm->Tb_SugMam->FieldByName(QStringLiteral("Sug")).AsInteger(), 92);
        QCOMPARE(m_dm->Tb_SugMam->FieldByName(QStringLiteral("Ahuz")).AsFloat(), 7.0);
        QCOMPARE(m_dm->Tb_Mam->RecordCount(), 2);
        QCOMPARE(m_dm->Tb_Mam->FieldByName(QStringLiteral("Tar")).AsDateTime(), WallClock(QDate(2010, 1, 1)));
        QVERIFY(!m_dm->Tb_SugMam->ControlsDisabled());
        QVERIFY(!m_dm->Tb_Mam->ControlsDisabled());
    }
};

QTEST_MAIN(tst_DMIndexTables)
#include "tst_DMIndexTables.moc"
