// The income page and the price dialog as a user meets them on a 1366×768
// screen: the apartments with their looked-up texts, the total under the
// price column, copying an apartment, and the price steps edited in the
// dialog and applied.
#include "tests/support/Screen1366.h"

#include "dizidu/planning/HahnasotForm.h"
#include "dizidu/planning/UpdateDirotPrice.h"
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

class tst_HahnasotForm : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<THahnasotForm> m_form;

    THahnasotForm &form() { return *m_form; }
    void open()
    {
        m_form = std::make_unique<THahnasotForm>(*m_dm);
        m_form->Pr = QStringLiteral("P1");
        m_form->resize(1366, 650);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->FormShow();
        QCoreApplication::processEvents();
    }
    QString cell(int row, const char *field)
    {
        TNukGrid &grid = *form().NukGrid1;
        return grid.model()->index(row, grid.ColumnByField(QLatin1String(field))->Index()).data().toString();
    }
    QString apartment(int dira)
    {
        return m_db->value(QStringLiteral("SELECT concat_ws('/',Koma,Tipus,Sug,Hazit,Kivun,Hadarim,mrPladelet,mrMahsan,Hanayot,"
                                          "mrMirpeset,Prc,DiratYehus,Rem,Status,ShemRohesh,TarRehisha) FROM bdgDirot WHERE Pr='P1' "
                                          "AND Dira=%1")
                                      .arg(dira))
            .toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        InstallPlanningFacet();
        SetExceptionHook([this](const QString &, const std::exception &e) { m_ui.errors << QString::fromUtf8(e.what()); });
    }
    void init()
    {
        HebrewInterface = true;
        ClearRecordValues();
        m_ui = ScriptedContractsUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Other',1)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgTipusimDirot (Pr,Tipus,Teur) VALUES ('P1',1,'Garden'),('P2',1,'Wrong')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgStatusimDirot (Status,Teur) VALUES (1,'Sold')"));
        m_db->exec(QStringLiteral("INSERT INTO bdgDirot (Pr,Dira,Koma,Tipus,Sug,Hazit,Kivun,Hadarim,mrPladelet,mrMahsan,Hanayot,"
                                  "mrMirpeset,Prc,DiratYehus,Rem,Status,ShemRohesh,TarRehisha) VALUES "
                                  "('P1',1,2,1,NULL,1,NULL,4,100,6,1,12,1000000,NULL,'corner',1,'Levi','2026-03-01'),"
                                  "('P1',2,3,NULL,NULL,0,NULL,3,80,NULL,1,NULL,5,1,NULL,NULL,NULL,NULL),"
                                  "('P1',3,4,NULL,NULL,0,NULL,5,120,NULL,2,NULL,5,1,NULL,NULL,NULL,NULL),"
                                  "('P2',1,1,NULL,NULL,0,NULL,3,1,NULL,1,NULL,777,NULL,NULL,NULL,NULL,NULL)"));
    }
    void cleanup()
    {
        m_form.reset();
        m_dm.reset();
        m_db.reset();
        HebrewInterface = true;
    }

    void apartmentsAndTotal()
    {
        open();
        QCOMPARE(form().Tb_Dirot->RecordCount(), 3);
        QCOMPARE(cell(0, "LookTipus"), QStringLiteral("Garden"));
        QCOMPARE(cell(0, "LookStatus"), QStringLiteral("Sold"));
        QCOMPARE(form().TotPrc->text(), QStringLiteral("1,000,010"));
        // The total box stands under the price column, as wide as it.
        TNukGrid &grid = *form().NukGrid1;
        const int prc = grid.ColumnByField(QStringLiteral("Prc"))->Index();
        QCOMPARE(form().TotPrc->mapToGlobal(QPoint()).x(),
                 grid.viewport()->mapToGlobal(QPoint(grid.horizontalHeader()->sectionViewportPosition(prc), 0)).x());
        QCOMPARE(form().TotPrc->width(), grid.horizontalHeader()->sectionSize(prc));
        QCOMPARE(form().BtnCopyDira->text(), QStringLiteral("שכפל\nדירה"));
    }

    void copyApartment()
    {
        open();
        QVERIFY(form().Tb_Dirot->Locate(QStringLiteral("Dira"), 1));
        QTest::mouseClick(form().BtnCopyDira, Qt::LeftButton);
        QCOMPARE(m_ui.errors, QStringList());
        // Every value but the number: buyer, status and reference too.
        QCOMPARE(apartment(4), apartment(1));
        QVERIFY(!apartment(4).isEmpty());
        QCOMPARE(form().TotPrc->text(), QStringLiteral("2,000,010"));
    }

    void priceDialog()
    {
        open();
        int shown = 0, pairs = 0;
        QStringList teur;
        bool insertShown = true;
        form().ExecPriceDialog = [&](TUpdateDirotPrice &dialog) -> bool {
            dialog.show();
            QCoreApplication::processEvents();
            ++shown;
            // One row per pair of room counts, described by both.
            pairs = dialog.Tb_Steps->RecordCount();
            TNukGrid &grid = *dialog.NukGrid1;
            teur << grid.model()->index(0, 0).data().toString() << grid.model()->index(1, 0).data().toString();
            insertShown = dialog.NukNavigator1->Button(TNukNavigator::nbInsert)->isVisible();
            QTest::mouseClick(dialog.NukNavigator1->Button(TNukNavigator::nbEdit), Qt::LeftButton);
            dialog.Tb_Steps->FieldByName(QStringLiteral("TosefetPrc")).SetAsFloat(-100000);
            QTest::mouseClick(dialog.NukNavigator1->Button(TNukNavigator::nbPost), Qt::LeftButton);
            dialog.Tb_Steps->Next();
            QTest::mouseClick(dialog.NukNavigator1->Button(TNukNavigator::nbEdit), Qt::LeftButton);
            dialog.Tb_Steps->FieldByName(QStringLiteral("TosefetPrc")).SetAsFloat(-150000);
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            return dialog.result() == QDialog::Accepted;
        };
        QTest::mouseClick(form().BtnUpdatePrices, Qt::LeftButton);
        QCOMPARE(shown, 1);
        QCOMPARE(m_ui.errors, QStringList());
        QCOMPARE(pairs, 2);
        QCOMPARE(teur, (QStringList{QStringLiteral("הפרש בין 3ל- 4"), QStringLiteral("הפרש בין 4ל- 5")}));
        // Rows are neither added nor removed.
        QVERIFY(!insertShown);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Hadarim||':'||COALESCE(TosefetPrc,0),' ' ORDER BY Hadarim) FROM "
                                            "bdgUpdatePrc WHERE Pr='P1'")).toString(),
                 QStringLiteral("3:-100000 4:-150000 5:0"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Dira||'='||Prc,' ' ORDER BY Pr,Dira) FROM bdgDirot")).toString(),
                 QStringLiteral("1=1000000 2=900000 3=1150000 1=777"));
        QCOMPARE(form().TotPrc->text(), QStringLiteral("3,050,000"));
        // Cancel changes nothing.
        m_db->exec(QStringLiteral("UPDATE bdgDirot SET Prc=1 WHERE Dira=2"));
        form().ExecPriceDialog = [](TUpdateDirotPrice &) { return false; };
        QTest::mouseClick(form().BtnUpdatePrices, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Prc FROM bdgDirot WHERE Pr='P1' AND Dira=2")).toInt(), 1);
    }

    // Steps left empty between an apartment and its reference: the update
    // keeps its price and says which apartments and why.
    void keptPricesTold()
    {
        open();
        form().ExecPriceDialog = [](TUpdateDirotPrice &dialog) {
            dialog.show();
            QCoreApplication::processEvents();
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            return dialog.result() == QDialog::Accepted;
        };
        QTest::mouseClick(form().BtnUpdatePrices, Qt::LeftButton);
        QCOMPARE(m_ui.errors, QStringList());
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Dira||'='||Prc,' ' ORDER BY Dira) FROM bdgDirot WHERE "
                                            "Pr='P1'")).toString(),
                 QStringLiteral("1=1000000 2=5 3=5"));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("הדירות 2, 3 שמרו על מחירן: לא הוזנה תוספת מחיר בין מספר "
                                                           "החדרים שלהן למספר החדרים של דירת הייחוס.")});
    }
};

QTEST_MAIN(tst_HahnasotForm)
#include "tst_HahnasotForm.moc"
