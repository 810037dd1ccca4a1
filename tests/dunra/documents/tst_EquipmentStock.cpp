// The equipment stock a delivery note updates, on a real database: the
// count date, the stock from counts and movements, a second update of the
// month, the item a line stands for, the right, a refused quantity, and a
// failure that leaves nothing written.
#include "dunra/documents/AddKamForm.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/EquipmentStock.h"
#include "dunra/documents/NoteRules.h"
#include "dunra/documents/TmForm.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/SpeedButton.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>

class tst_EquipmentStock : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    std::unique_ptr<Dunra::TDM> m_dm;

    QVariant value(const QString &sql) { return m_db->value(sql); }
    // The note form on note N's line 1 with the dialog answered by `answer`.
    void update(const std::function<bool(Dunra::TAddKamForm &)> &answer, bool expectThrow = false)
    {
        m_dm->Tb_Tm->Open();
        m_dm->Notes->OpenNote(QStringLiteral("A"), 7, QStringLiteral("N"));
        m_dm->Tb_TmDet2->Close();
        m_dm->Tb_TmDet2->Open();
        ScriptedSupplierItemSearch search;
        Dunra::TTmForm form(*m_dm, search);
        form.ShowAddKam = answer;
        bool threw = false;
        try {
            form.UpdateEquipmentStock();
        } catch (const std::exception &) {
            threw = true;
        }
        QCOMPARE(threw, expectThrow);
        m_dm->Notes->View = nullptr;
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
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('A','Site A',1),('B','Site B',1);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Rent');"
            "INSERT INTO nuk.Matbeot (Matbea,Teur) VALUES (1,'$'),(2,'ש\"ח');"
            "INSERT INTO nuk.zdItems (Item,Teur,Spk,ItemSpkCode) VALUES ('1','Scaffold',7,'SC');"
            "INSERT INTO nuk.zdSfira (Item,Pr,Tar,Kam) VALUES ('1','A','2025-02-01',10),('1','A','2025-01-01',50);"
            "INSERT INTO nuk.zdNiyudim (Niyud,FromPr,ToPr,Tar) VALUES (1,'B','A','2025-02-01'),(2,'A','B','2025-02-10'),"
            "(3,'B','A','2025-01-20'),(4,'B','A','2025-03-01');"
            "INSERT INTO nuk.zdNiyudimDet (Niyud,Item,Kam) VALUES (1,'1',3),(2,'1',2),(3,'1',100),(4,'1',1000);"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('A',7,'N','2025-03-15');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,TeurYm,Kam) VALUES ('A',7,'N',1,'SC','Scaffold','u',4)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // The count date of a note and the stock: the last count (10 on 1 Feb)
    // plus the movements from its day (3 in on 1 Feb, 2 out on 10 Feb);
    // B never counted: 0 less what it sent plus what it got.
    void snapshot()
    {
        QCOMPARE(Dunra::EquipmentCountDate(QDate(2025, 3, 15)), QDate(2025, 2, 28));
        QCOMPARE(Dunra::EquipmentCountDate(QDate(2025, 1, 1)), QDate(2024, 12, 31));
        QVERIFY(Dunra::HasEquipmentSystem(m_dm->DB));
        Dunra::BuildEquipmentStockSnapshot(m_dm->DB, QString(), QDate(2025, 2, 28));
        QCOMPARE(Dunra::EquipmentStockOf(m_dm->DB, QStringLiteral("A"), QStringLiteral("1")), 11.0);
        QCOMPARE(Dunra::EquipmentStockOf(m_dm->DB, QStringLiteral("B"), QStringLiteral("1")), -101.0);
        QCOMPARE(Dunra::EquipmentStockOf(m_dm->DB, QStringLiteral("C"), QStringLiteral("1")), 0.0);
    }

    // The site box shows the note's site by name.
    void siteBoxShowsTheName()
    {
        QString shown;
        update([&](Dunra::TAddKamForm &f) {
            f.FormShow();
            shown = f.NukListBoxNoDb1->text();
            return false;
        });
        QCOMPARE(shown, QStringLiteral("Site A"));
    }

    // Two updates in one month: the second replaces the count; the line is
    // marked. The dialog shows the stock and the line's quantity.
    void updateTwice()
    {
        update([&](Dunra::TAddKamForm &f) {
            f.FormShow();
            [&] {
                QCOMPARE(f.CountDate(), QDate(2025, 2, 28));
                QCOMPARE(f.StockLabel->text(), QStringLiteral("11"));
                QCOMPARE(f.Edit1->text(), QStringLiteral("4"));
                QCOMPARE(f.Item, QStringLiteral("1"));
            }();
            f.BitBtn1Click();
            return f.result() == QDialog::Accepted;
        });
        QCOMPARE(value(QStringLiteral("SELECT Kam FROM nuk.zdSfira WHERE Pr='A' AND Tar='2025-02-28'")).toDouble(), 15.0);
        QCOMPARE(value(QStringLiteral("SELECT NirshamBaMelay FROM nuk.TmDet WHERE Tm='N'")).toInt(), 1);
        update([&](Dunra::TAddKamForm &f) {
            f.FormShow();
            f.Edit1->setText(QStringLiteral("1"));
            f.BitBtn1Click();
            return true;
        });
        // The stock of 28 Feb is now the count written before: 15 + 1.
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Kam::text, ',') FROM nuk.zdSfira WHERE Pr='A' AND "
                                      "Tar='2025-02-28'"))
                     .toString(),
                 QStringLiteral("16"));
    }

    // A line item with a serial number makes a new item each time, with
    // the shekel and the line's serial number; a non-numeric quantity is
    // refused and keeps the dialog open.
    void serialAndBadQuantity()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.zdItems SET MisSiduri='X1'; UPDATE nuk.TmDet SET MisSiduri='S-9'"));
        for (int i = 0; i < 2; ++i)
            update([&](Dunra::TAddKamForm &f) {
                f.FormShow();
                f.Edit1->setText(QStringLiteral("abc"));
                f.BitBtn1Click();
                [&] {
                    QCOMPARE(m_ui.messages.last(), QStringLiteral("יש להזין מספר בלבד"));
                    QVERIFY(f.result() != QDialog::Accepted);
                    QVERIFY(f.Item.isEmpty());
                }();
                f.Edit1->setText(QStringLiteral("2"));
                f.BitBtn1Click();
                return f.result() == QDialog::Accepted;
            });
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Item||'/'||MisSiduri||'/'||Matbea, ',' ORDER BY Item) FROM "
                                      "nuk.zdItems WHERE Item<>'1'"))
                     .toString(),
                 QStringLiteral("2/S-9/2,3/S-9/2"));
        QCOMPARE(value(QStringLiteral("SELECT string_agg(Item||':'||Kam, ',' ORDER BY Item) FROM nuk.zdSfira WHERE "
                                      "Tar='2025-02-28'"))
                     .toString(),
                 QStringLiteral("2:2,3:2"));
    }

    // Without the right the dialog never opens; a failure after the count
    // (the line's mark refused) leaves neither the count nor the mark.
    void rightAndFailure()
    {
        m_ui.refused = {QStringLiteral("Ziud_Enabled")};
        int shown = 0;
        update([&](Dunra::TAddKamForm &) {
            ++shown;
            return false;
        });
        QCOMPARE(shown, 0);
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("פנה למנהל המערכת לקבלת הרשאה למערכת ציוד."));

        m_ui.refused.clear();
        m_db->exec(QStringLiteral(
            "CREATE FUNCTION nuk.fail_mark() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'boom'; END$$;"
            "CREATE TRIGGER fail_mark BEFORE UPDATE ON nuk.TmDet FOR EACH ROW EXECUTE FUNCTION nuk.fail_mark()"));
        update(
            [&](Dunra::TAddKamForm &f) {
                f.FormShow();
                f.BitBtn1Click();
                return true;
            },
            true);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.zdSfira WHERE Tar='2025-02-28'")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT NirshamBaMelay FROM nuk.TmDet WHERE Tm='N'")).toInt(), 0);
    }

    // The item's classification: the found item shows its own (group 2's
    // sub-groups only, the code 'X' that no item column can hold left
    // out); a changed choice is written with the count, an unchanged one
    // leaves the item as it was; a new item takes what was chosen, the
    // shekel unless another currency was.
    void classification()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.zdGrps (Grp,Teur) VALUES (1,'Scaffolds'),(2,'Lifts');"
            "INSERT INTO nuk.zdTatGrps (Grp,TatGrp,Teur) VALUES ('1','1','Tube'),('2','5','Mast'),('2','6','Cage'),('2','X','Bad');"
            "INSERT INTO nuk.zdYazranim (Yazran,Teur) VALUES (4,'Acme');"
            "UPDATE nuk.zdItems SET Grp=2,TatGrp=5,HiuvSug=2"));
        const auto texts = [](QComboBox *box) {
            QStringList t;
            for (int i = 0; i < box->count(); ++i)
                t << box->itemText(i);
            return t.join(QLatin1Char('|'));
        };
        update([&](Dunra::TAddKamForm &f) {
            f.FormShow();
            [&] {
                QVERIFY(f.ClassBox->isVisibleTo(&f));
                QCOMPARE(f.GrpBox->currentData().toInt(), 2);
                QCOMPARE(texts(f.TatGrpBox), QStringLiteral("|5 - Mast|6 - Cage"));
                QCOMPARE(f.TatGrpBox->currentData().toInt(), 5);
                QCOMPARE(f.HiuvSugBox->currentText(), QStringLiteral("2 - חודשי"));
                QVERIFY(f.MatbeaBox->currentData().isNull());
            }();
            f.BitBtn1Click();
            return true;
        });
        QCOMPARE(value(QStringLiteral("SELECT concat_ws('/',Grp,TatGrp,Yazran,HiuvSug,HiuvAlpi,Matbea) FROM nuk.zdItems")).toString(),
                 QStringLiteral("2/5/2"));
        update([&](Dunra::TAddKamForm &f) {
            f.FormShow();
            f.TatGrpBox->setCurrentIndex(f.TatGrpBox->findData(6));
            f.YazranBox->setCurrentIndex(f.YazranBox->findData(4));
            f.HiuvAlpiBox->setCurrentIndex(f.HiuvAlpiBox->findData(1));
            f.BitBtn1Click();
            return true;
        });
        QCOMPARE(value(QStringLiteral("SELECT concat_ws('/',Grp,TatGrp,Yazran,HiuvSug,HiuvAlpi,Matbea) FROM nuk.zdItems")).toString(),
                 QStringLiteral("2/6/4/2/1"));
        // A new item (the line's serial number): group 1, the shekel.
        m_db->exec(QStringLiteral("UPDATE nuk.TmDet SET MisSiduri='S-1', NirshamBaMelay=0"));
        m_db->exec(QStringLiteral("UPDATE nuk.zdItems SET MisSiduri='X1'"));
        update([&](Dunra::TAddKamForm &f) {
            f.FormShow();
            [&] {
                QVERIFY(f.Item.isEmpty());
                QVERIFY(f.GrpBox->currentData().isNull());
                QCOMPARE(f.MatbeaBox->currentData().toInt(), 2);
            }();
            f.GrpBox->setCurrentIndex(f.GrpBox->findData(1));
            f.TatGrpBox->setCurrentIndex(f.TatGrpBox->findData(1));
            f.BitBtn1Click();
            return true;
        });
        QCOMPARE(value(QStringLiteral("SELECT concat_ws('/',Item,Grp,TatGrp,Matbea,MisSiduri) FROM nuk.zdItems WHERE Item<>'1'")).toString(),
                 QStringLiteral("2/1/1/2/S-1"));
    }
};

QTEST_MAIN(tst_EquipmentStock)
#include "tst_EquipmentStock.moc"
