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
#include "core/data/ErrorTranslation.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukGridHeader.h"

#include <QApplication>
#include <QHeaderView>
#include <QScopeGuard>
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

    // Types the text into the grid's current cell key by key, wherever the
    // focus goes (the cell's editor once typing starts), then Down; returns
    // the text the editor held before Down.
    static QString typeAndLeave(TNukGrid &grid, const QString &text)
    {
        const auto focused = [&grid]() -> QWidget * {
            return QApplication::focusWidget() ? QApplication::focusWidget() : &grid;
        };
        for (const QChar c : text)
            QTest::keyClicks(focused(), QString(c));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        const QString typed = editor ? editor->text() : QString();
        QTest::keyClick(focused(), Qt::Key_Down);
        return typed;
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
        // Every title reads whole beside its filter mark.
        auto *header = qobject_cast<TNukGridHeader *>(grid.horizontalHeader());
        QVERIFY(header);
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (!header->isSectionHidden(i))
                QCOMPARE(header->ShownTitle(i), grid.Columns(i).Caption());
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

    // A step whose save is refused when OK is pressed (another controller
    // changed it meanwhile) keeps the dialog open with the step as typed,
    // the reason told; no price is updated.
    void stepRefusedKeepsDialog()
    {
        open();
        bool stillOpen = false, kept = false;
        form().ExecPriceDialog = [&](TUpdateDirotPrice &dialog) -> bool {
            dialog.show();
            QCoreApplication::processEvents();
            dialog.Tb_Steps->First();
            QTest::mouseClick(dialog.NukNavigator1->Button(TNukNavigator::nbEdit), Qt::LeftButton);
            dialog.Tb_Steps->FieldByName(QStringLiteral("TosefetPrc")).SetAsFloat(25000);
            m_db->exec(QStringLiteral("UPDATE bdgUpdatePrc SET TosefetPrc=1000 WHERE Pr='P1' AND Hadarim=3"));
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            stillOpen = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            kept = dialog.Tb_Steps->IsEditing()
                   && dialog.Tb_Steps->FieldByName(QStringLiteral("TosefetPrc")).AsFloat() == 25000;
            QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
            return dialog.result() == QDialog::Accepted;
        };
        m_db->exec(QStringLiteral("UPDATE bdgDirot SET Prc=1 WHERE Dira=2"));
        QTest::mouseClick(form().BtnUpdatePrices, Qt::LeftButton);
        QVERIFY(stillOpen);
        QVERIFY(kept);
        QCOMPARE(m_ui.errors.size(), 1);
        // The stale-row refusal (shown to the user as changed by another user).
        QVERIFY2(m_ui.errors.first().startsWith(QStringLiteral("Update failed, Rows Affected: 0")),
                 qPrintable(m_ui.errors.first()));
        QCOMPARE(m_db->value(QStringLiteral("SELECT TosefetPrc FROM bdgUpdatePrc WHERE Pr='P1' AND Hadarim=3")).toInt(), 1000);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Prc FROM bdgDirot WHERE Pr='P1' AND Dira=2")).toInt(), 1);
    }

    // A step typed over a saved row, as the keyboard sends it: the typed
    // text is the step, its minus sign and first digit too (not a search);
    // a text that is no number is refused, naming the column, and stays in
    // the cell to be corrected, the saved step unchanged.
    void stepTypedOnSavedRow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("negative") << "-150000" << "3:-150000 4:0 5:0" << false;
        QTest::newRow("positive") << "25000" << "3:25000 4:0 5:0" << false;
        QTest::newRow("not a number") << "12a" << "3:0 4:0 5:0" << true;
    }
    void stepTypedOnSavedRow()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        open();
        QStringList refusals;
        SetInputErrorShower([&](const QString &message, const QString &) { refusals << message; });
        const auto unhook = qScopeGuard([] { SetInputErrorShower({}); });
        QString text;
        bool exposed = false, kept = false;
        form().ExecPriceDialog = [&](TUpdateDirotPrice &dialog) -> bool {
            dialog.show();
            exposed = QTest::qWaitForWindowExposed(&dialog);
            QCoreApplication::processEvents();
            TNukGrid &grid = *dialog.NukGrid1;
            dialog.Tb_Steps->First();
            grid.SetSelectedIndex(grid.ColumnByField(QStringLiteral("TosefetPrc"))->Index());
            grid.setFocus();
            QApplication::setActiveWindow(&dialog);
            text = typeAndLeave(grid, typed);
            // A refused text stays in the cell to be corrected.
            kept = dialog.Tb_Steps->IsEditing() && dialog.Tb_Steps->RecNo() == 1;
            if (dialog.Tb_Steps->IsEditing())
                dialog.Tb_Steps->Cancel();
            return false;
        };
        QTest::mouseClick(form().BtnUpdatePrices, Qt::LeftButton);
        QVERIFY(exposed);
        QCOMPARE(text, typed);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Hadarim||':'||COALESCE(TosefetPrc,0),' ' ORDER BY Hadarim) FROM "
                                            "bdgUpdatePrc WHERE Pr='P1'")).toString(),
                 stored);
        // Named by its column's title.
        QCOMPARE(refusals, refused ? QStringList{QStringLiteral("תוספת מחיר: יש להזין מספר בלבד")} : QStringList());
        QCOMPARE(kept, refused);
        QCOMPARE(m_ui.errors, QStringList());
    }

    // An apartment's number typed over a saved apartment's, as the keyboard
    // sends it: a free number is stored; another apartment's number is
    // refused naming that apartment, the row kept in edit and nothing
    // written; an empty number is refused naming the column.
    void numberTypedOnSavedRow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("free number") << "7" << "1,3,7" << "";
        QTest::newRow("another apartment's") << "1" << "1,2,3" << "דירה 1 קיימת כבר בפרויקט.";
        QTest::newRow("another project's number is free here") << "9" << "1,3,9" << "";
    }
    void numberTypedOnSavedRow()
    {
        QFETCH(QString, typed);
        QFETCH(QString, numbers);
        QFETCH(QString, refusal);
        m_db->exec(QStringLiteral("INSERT INTO bdgDirot (Pr,Dira,Hazit,Hadarim) VALUES ('P2',9,0,3)"));
        open();
        QStringList refusals;
        SetInputErrorShower([&](const QString &message, const QString &) { refusals << message; });
        const auto unhook = qScopeGuard([] { SetInputErrorShower({}); });
        TNukGrid &grid = *form().NukGrid1;
        QVERIFY(form().Tb_Dirot->Locate(QStringLiteral("Dira"), 2));
        grid.SetSelectedIndex(grid.ColumnByField(QStringLiteral("Dira"))->Index());
        grid.setFocus();
        QApplication::setActiveWindow(m_form.get());
        typeAndLeave(grid, typed);
        QCOMPARE(refusals, refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(form().Tb_Dirot->IsEditing(), !refusal.isEmpty());
        if (form().Tb_Dirot->IsEditing())
            form().Tb_Dirot->Cancel();
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Dira::text,',' ORDER BY Dira) FROM bdgDirot WHERE Pr='P1'"))
                     .toString(),
                 numbers);
        QCOMPARE(m_ui.errors, QStringList());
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
