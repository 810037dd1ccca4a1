// The site-orders window offscreen on a small screen: what each role sees,
// the SlowNet refusal, the refresh timer's conditions, the command line of
// customers 1000 and 1070, and the whole road of an order: a requester's
// two lines, the approver, the buyer, production, the printout with its
// total, one mail, and the reprint as a copy.
#include "tests/support/Screen1366.h"

#include "zudevu/DM.h"
#include "zudevu/HafakaForm.h"
#include "zudevu/LineEntry.h"
#include "zudevu/Main.h"
#include "zudevu/ZudevuQuery.h"
#include "zudevu/ZudevuRules.h"

#include "business/CustomerNumber.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/office/MailService.h"
#include "platform/office/MailSettings.h"
#include "core/lib/MultiLanguage.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportRender.h"
#include "tests/support/FakeSmtpServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/GridWalk.h"
#include "tests/support/PickListWalk.h"
#include "ui/controls/Hlp.h"
#include "tests/zudevu/ScriptedZudevuUi.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukGridHeader.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/OrderRep.h"
#include "ui/reports/ExportedFiles.h"
#include "ui/reports/ReportSending.h"
#include "platform/office/OfficeFiles.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <memory>

using Zudevu::TMain;

static TScreen1366 screen1366;

// The scripted answers, with the window's own steps on the line (a typed
// item code looked up in a catalogue of one item) as the program has them.
struct WindowUi : ScriptedZudevuUi
{
    TMain *window = nullptr;
    TItemKbl catalogueItem;
    TItemKbl LookupItem(const QString &item, const QString &) override
    {
        return item == catalogueItem.Item ? catalogueItem : TItemKbl();
    }
    void ApplyCatalogueItem(const TItemKbl &item) override
    {
        if (window)
            window->ApplyCatalogueItem(item);
    }
    void FocusColumn(const QString &field) override
    {
        if (window)
            window->FocusField(field);
    }
};

class tst_ZudevuMain : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    WindowUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;

    TField &f(const char *name) { return m_dm->Tb_Zudevu->FieldByName(QLatin1String(name)); }
    // Two lines of a supplier, one in its order, with the supplier's item.
    void orderedLineOfASupplier()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,ItemKbl,ItemKblTeur,ItemKblYm,ItemKblSug,KamAtar,Kam,Prc,Spk,ItemSpk,"
            "ItemSpkTeur,ItemSpkYm,SpkOrder,Meushar,MeusharZiud,TarOrderAtar,TarNidrash,NidrashBy) VALUES "
            "(1,'P1','N1','Sand','m3',4,5,5,12,812,'-S1','Sand 1','m3',1,1,1,LOCALTIMESTAMP(0),'2026-12-10','dana'),"
            "(2,'P1','N1','Sand','m3',4,3,3,12,812,'-S1','Sand 1','m3',NULL,1,1,LOCALTIMESTAMP(0),'2026-12-10','dana');"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar,Rem) VALUES ('P1',812,1,LOCALTIMESTAMP(0),'gate 2');"
            "INSERT INTO nuk.ItemsSpk (Spk,Item,Teur,Ym,Prc) VALUES (812,'-S1','Sand 1','1',12)"));
    }
    // Left unpressed by a walk of the window's entries: leaving, mail and
    // scanning, files of the machine, deleting the line the other windows
    // stand on, and clearing the lines marked for production before they
    // are produced.
    static QSet<QString> leftUnpressed()
    {
        return {QStringLiteral("ExitBtn"),          QStringLiteral("ExitAction"),        QStringLiteral("MailBtn"),
                QStringLiteral("ContactMailBtn"),   QStringLiteral("RequesterMailAction"), QStringLiteral("AttachScanAction"),
                QStringLiteral("AttachLocalAction"), QStringLiteral("OpenFileBtn"),       QStringLiteral("DeleteFileBtn"),
                QStringLiteral("DeleteBtn"),        QStringLiteral("DelSpkItemBtn"),     QStringLiteral("SyncAction"),
                QStringLiteral("נקה הכל")};
    }
    std::unique_ptr<TMain> window(QTimer *timer = nullptr)
    {
        auto w = std::make_unique<TMain>(*m_dm, timer);
        w->IsActive = [] { return true; };
        w->resize(1366, 740);
        w->show();
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        TQRPrinter::SetPrinterLister([] { return QStringList(); });
    }
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = WindowUi();
        m_ui.user = QStringLiteral("dana");
        m_ui.role = 3;
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz,SendOrderEmail) VALUES ('P1','Tower',1,0,'site@p1.example'),"
            "('P2','Mall',1,0,NULL);"
            "INSERT INTO dbkbl.Spk (Spk,Name,Email) VALUES (812,'Beton Ltd','orders@beton.example');"
            "INSERT INTO dbkbl.Users (UserName,FullName,Email) VALUES ('dana','Dana Levi','dana@nuk.example'),"
            "('rina','Rina Cohen','rina@nuk.example'),('avi','Avi Buyer','avi@nuk.example')"));
    }
    void cleanup()
    {
        SetMailTransport({});
        m_dm.reset();
        m_db.reset();
    }

    // Every menu item, button and tab each role sees: none says it is not
    // available.
    void noPlaceholderTexts_data()
    {
        QTest::addColumn<int>("role");
        QTest::newRow("requester") << 1;
        QTest::newRow("approver") << 2;
        QTest::newRow("buyer") << 3;
    }
    void noPlaceholderTexts()
    {
        QFETCH(int, role);
        m_ui.role = role;
        m_ui.rights = QStringList{QStringLiteral("PrintOrderWithPrc"), QStringLiteral("AllowHozZudevu")};
        auto w = window();
        QVERIFY(w->ShowWindow());
        static const QRegularExpression placeholder(
            QStringLiteral("זמי(?:ן|נה|נים) עדיין|לא זמין בגרסה זו|not available yet|not available in this version"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList found;
        const auto check = [&](const QString &name, const QStringList &texts) {
            for (const QString &t : texts)
                if (placeholder.match(t).hasMatch()) {
                    found << name + QStringLiteral(": ") + t;
                    break;
                }
        };
        for (QAction *a : w->findChildren<QAction *>())
            if (a->isVisible())
                check(a->objectName(), {a->text(), a->toolTip(), a->statusTip(), a->whatsThis()});
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(w.get()))
                check(b->objectName(), {b->text(), b->toolTip(), b->statusTip(), b->whatsThis()});
        for (QTabWidget *t : w->findChildren<QTabWidget *>())
            for (int i = 0; i < t->count(); ++i)
                check(t->objectName() + QLatin1Char('/') + QString::number(i), {t->tabText(i), t->tabToolTip(i)});
        for (const QString &f : found)
            qWarning("%s", qPrintable(f));
        QVERIFY2(found.isEmpty(), "entries above say they are not available");
    }

    // Each role's buttons and boxes, and where the grid stands on a
    // 1366-wide screen.
    void roles_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("produce");
        QTest::addColumn<bool>("prices");
        QTest::addColumn<bool>("details");
        QTest::addColumn<int>("status");
        QTest::newRow("requester") << 1 << QStringList() << false << false << false << false << 1;
        QTest::newRow("requester with prices") << 1 << QStringList{"PrintOrderWithPrc"} << false << false << true << false << 1;
        QTest::newRow("approver") << 2 << QStringList() << false << false << true << false << 1;
        QTest::newRow("approver producing") << 2 << QStringList{"AllowHozZudevu"} << false << true << true << false << 1;
        QTest::newRow("buyer") << 3 << QStringList() << true << true << true << true << 2;
    }
    void roles()
    {
        QFETCH(int, role);
        QFETCH(QStringList, rights);
        QFETCH(bool, search);
        QFETCH(bool, produce);
        QFETCH(bool, prices);
        QFETCH(bool, details);
        QFETCH(int, status);
        m_ui.role = role;
        m_ui.rights = rights;
        auto w = window();
        QVERIFY(w->ShowWindow());
        QCOMPARE(w->SearchSpkItemBtn->isVisible(), search);
        // The program's search is always there: the button is enabled and
        // needs no explanation.
        QVERIFY(w->SearchSpkItemBtn->isEnabled());
        QVERIFY(w->SearchSpkItemBtn->toolTip().isEmpty());
        QCOMPARE(w->ProduceBtn->isVisible(), produce);
        QCOMPARE(w->PrcEdit->isVisibleTo(w->DetailsPanel), prices);
        QCOMPARE(w->DetailsPanel->isVisible(), details);
        QCOMPARE(w->StatusGroup->checkedId(), status);
        QCOMPARE(w->KamEdit->isReadOnly(), role != 3);
        // The browser, the report and the requester mail are there for
        // every role.
        for (QWidget *b : std::initializer_list<QWidget *>{w->SpkOrdersBtn, w->OrderChosen, w->PrintBtn, w->MailBtn})
            QVERIFY(b->isEnabled());
        // The grid lies under the filter bar and the buttons, inside the
        // window's width.
        QVERIFY(w->NukGrid1->geometry().top() > w->NewBtn->geometry().bottom());
        QVERIFY(w->width() <= 1366);
        QVERIFY(w->ExitBtn->mapTo(w.get(), QPoint(0, 0)).x() >= 0);
        // The files and contacts panels lie under the grid, inside the
        // window, and the grid keeps room for lines.
        QVERIFY(w->FilesPanel->mapTo(w.get(), QPoint(0, 0)).y() > w->NukGrid1->mapTo(w.get(), QPoint(0, w->NukGrid1->height())).y() - 1);
        QVERIFY(w->ContactsPanel->mapTo(w.get(), QPoint(0, w->ContactsPanel->height())).y() <= w->height());
        QVERIFY(w->NukGrid1->height() >= 200);
        QCOMPARE(w->MonthBox->currentText(), QStringLiteral("<3 חודשים אחרונים>"));
    }

    // A slow-line user without a chosen project cannot pick "כולם" or
    // "התקבל": the previous choice shows again and the list is unchanged.
    void slowNetRefusal()
    {
        m_ui.role = 2;
        m_ui.flags = {QStringLiteral("SlowNet")};
        auto w = window();
        QVERIFY(w->ShowWindow());
        QCOMPARE(w->PrBox->currentData().toString(), QString());
        const QString before = m_dm->Tb_Zudevu->Condition();
        for (int refused : {0, 4}) {
            QTest::mouseClick(w->StatusButtons[refused], Qt::LeftButton);
            QCOMPARE(w->StatusGroup->checkedId(), 1);
            QCOMPARE(m_ui.messages.last(), QStringLiteral("ניתן לבחור בסטטוס זה רק בבחירת פרויקט מסוים."));
            QCOMPARE(m_dm->Tb_Zudevu->Condition(), before);
        }
        // With a project chosen, "התקבל" is taken.
        w->PrBox->setCurrentIndex(w->PrBox->findData(QStringLiteral("P1")));
        QTest::mouseClick(w->StatusButtons[4], Qt::LeftButton);
        QCOMPARE(w->StatusGroup->checkedId(), 4);
        QVERIFY(w->ReceivedBox->isVisible());
    }

    // The timer refreshes only for roles other than 1, while browsing and
    // while the window is active; the current line stays current.
    void refresh_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("approver") << 2 << false << true << true;
        QTest::newRow("requester") << 1 << false << true << false;
        QTest::newRow("in edit") << 2 << true << true << false;
        QTest::newRow("inactive") << 2 << false << false << false;
    }
    void refresh()
    {
        QFETCH(int, role);
        QFETCH(bool, edit);
        QFETCH(bool, active);
        QFETCH(bool, refreshed);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Zudevu (Ord,Pr,KamAtar,Meushar,MeusharZiud,TarOrderAtar) VALUES "
                                  "(1,'P1',1,0,1,LOCALTIMESTAMP),(2,'P1',2,0,1,LOCALTIMESTAMP)"));
        m_ui.role = role;
        QTimer timer;
        timer.setInterval(20);
        auto w = window(&timer);
        w->IsActive = [active] { return active; };
        QVERIFY(w->ShowWindow());
        w->StatusButtons[0]->click();
        QCOMPARE(m_dm->Tb_Zudevu->RecordCount(), 2);
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 1));
        if (edit)
            m_dm->Tb_Zudevu->Edit();
        if (refreshed)
            QTRY_VERIFY_WITH_TIMEOUT(w->RefreshCount > 0, 5000);
        else
            QTest::qWait(300);
        QCOMPARE(w->RefreshCount > 0, refreshed);
        QCOMPARE(f("Ord").AsInteger(), 1);
        if (edit)
            m_dm->Tb_Zudevu->Cancel();
    }

    // Customers 1000 and 1070: a new line from the command line, refused
    // for a project that is not the user's.
    void commandLine()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1070; UPDATE nuk.Pr SET Active=0 WHERE Pr='P2'"));
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->RunCommandLine({QStringLiteral("P2"), QStringLiteral("H1")});
        QCOMPARE(m_dm->Tb_Zudevu->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_ui.messages.size(), 1);
        w->RunCommandLine({QStringLiteral("P1"), QStringLiteral("H1"), QStringLiteral("S1"), QStringLiteral("7")});
        QCOMPARE(m_dm->Tb_Zudevu->State(), TDataSetState::dsInsert);
        QCOMPARE(f("ExpHoz").AsString(), QStringLiteral("H1"));
        QCOMPARE(f("ExpPr").AsInteger(), 7);
        m_dm->Tb_Zudevu->Cancel();
    }

    // The status cell in the line's colour; the unit typed only for a
    // free-text item; Insert in a details box posts, Down moves a line.
    void keysAndColours()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,ItemKbl,ItemKblTeur,ItemKblYm,ItemKblSug,KamAtar,Kam,Prc,Meushar,MeusharZiud,"
            "TarOrderAtar,NidrashBy) VALUES (1,'P1','N1','Sand','m3',4,1,1,5,1,1,LOCALTIMESTAMP,'dana'),"
            "(2,'P1',NULL,'Gravel','t',5,2,2,NULL,0,1,LOCALTIMESTAMP,'dana')"));
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->StatusButtons[0]->click();
        TNukGrid &grid = *w->NukGrid1;
        QCOMPARE(m_dm->Tb_Zudevu->RecordCount(), 2);
        grid.setFocus();
        grid.SetSelectedIndex(grid.ColumnByField(QStringLiteral("ItemKblYm"))->Index());
        // Lines are listed latest first: 2 (free text), then 1.
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 1));
        QApplication::processEvents();
        const QImage shot = grid.grab().toImage();
        auto cellColour = [&](int ord) {
            const int row = ord == 2 ? 0 : 1;
            const QRect r = grid.visualRect(grid.model()->index(row, grid.ColumnByField(QStringLiteral("Status"))->Index()));
            return shot.pixelColor(grid.viewport()->mapTo(&grid, r.topLeft() + QPoint(3, 3)));
        };
        QCOMPARE(cellColour(1), QColor(255, 128, 0)); // approved with a price: orange
        QCOMPARE(cellColour(2), QColor(128, 0, 0));   // not approved: maroon

        // A catalogue item's unit cannot be typed.
        w->EditBtn->click();
        QApplication::setActiveWindow(w.get());
        grid.setFocus();
        QTest::keyClicks(&grid, QStringLiteral("x"));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, Qt::Key_Tab);
        QCOMPARE(f("ItemKblYm").AsString(), QStringLiteral("m3"));
        w->CancelBtn->click();
        // A free-text item's can.
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 2));
        grid.SetSelectedIndex(grid.ColumnByField(QStringLiteral("ItemKblYm"))->Index());
        w->EditBtn->click();
        // Keys go where a keyboard sends them: the first opens the cell's
        // editor, the rest go to the editor.
        auto typed = [&grid](const QString &text) {
            for (const QChar c : text) {
                QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &grid;
                QTest::keyClicks(to, QString(c));
            }
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &grid;
            QTest::keyClick(to, Qt::Key_Tab);
        };
        typed(QStringLiteral("kg"));
        QCOMPARE(f("ItemKblYm").AsString(), QStringLiteral("kg"));

        // Insert in the remarks box posts the line; Down moves to the next.
        QTest::keyClicks(w->RemEdit, QStringLiteral("gate 2"));
        QTest::keyClick(w->RemEdit, Qt::Key_Insert);
        QCOMPARE(m_dm->Tb_Zudevu->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_db->value(QStringLiteral("SELECT ItemKblYm||'|'||Rem FROM nuk.Zudevu WHERE Ord=2")).toString(),
                 QStringLiteral("kg|gate 2"));
        QTest::keyClick(w->RemEdit, Qt::Key_Down);
        QCOMPARE(f("Ord").AsInteger(), 1);
    }

    // The first value typed into a details box of a saved line is the one
    // written, not the stored one that starting the edit shows again.
    void detailsBoxOfSavedLine_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("saveButton");
        QTest::newRow("remarks") << QStringLiteral("Rem") << QStringLiteral("gate 7") << QStringLiteral("gate 7") << false;
        QTest::newRow("price") << QStringLiteral("Prc") << QStringLiteral("12.5") << QStringLiteral("12.5") << false;
        // The buttons take no focus: "שמור" pressed while the box still
        // holds the typing saves what was typed, not a refusal or the old
        // value.
        QTest::newRow("remarks, saved by the button")
            << QStringLiteral("Rem") << QStringLiteral("gate 7") << QStringLiteral("gate 7") << true;
        QTest::newRow("price, saved by the button")
            << QStringLiteral("Prc") << QStringLiteral("12.5") << QStringLiteral("12.5") << true;
    }
    void detailsBoxOfSavedLine()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, saveButton);
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,ItemKbl,ItemKblTeur,ItemKblYm,ItemKblSug,KamAtar,Kam,Prc,Rem,Meushar,"
            "MeusharZiud,TarOrderAtar,NidrashBy) VALUES (1,'P1','N1','Sand','m3',4,1,1,5,'old',1,1,LOCALTIMESTAMP,"
            "'dana')"));
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->StatusButtons[0]->click();
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 1));
        QCOMPARE(m_dm->Tb_Zudevu->State(), TDataSetState::dsBrowse);
        QApplication::setActiveWindow(w.get());
        if (saveButton) {
            QTest::mouseClick(w->EditBtn, Qt::LeftButton);
            QCOMPARE(m_dm->Tb_Zudevu->State(), TDataSetState::dsEdit);
        }
        auto *box = w->DetailsPanel->findChild<QLineEdit *>(field + QStringLiteral("Edit"));
        QVERIFY(box);
        QVERIFY(!box->isReadOnly());
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typed);
        if (saveButton) {
            QTest::mouseClick(w->SaveBtn, Qt::LeftButton);
            QVERIFY(box->hasFocus());
        } else {
            QTest::keyClick(box, Qt::Key_Insert);
        }
        QCOMPARE(m_dm->Tb_Zudevu->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_db->value(QStringLiteral("SELECT CAST(%1 AS text) FROM nuk.Zudevu WHERE Ord=1").arg(field)).toString(),
                 stored);
    }

    // A project opened in the main program while this one runs is in the
    // project box when its list opens (the chosen project stays chosen) and
    // in a new line's project list.
    void projectOpenedMeanwhile()
    {
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->PrBox->setCurrentIndex(w->PrBox->findData(QStringLiteral("P2")));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P3','Bridge',1,0)"));
        QCOMPARE(w->PrBox->findData(QStringLiteral("P3")), -1);
        QTest::mouseClick(w->PrBox, Qt::LeftButton);
        w->PrBox->hidePopup();
        QVERIFY(w->PrBox->findData(QStringLiteral("P3")) >= 0);
        QCOMPARE(w->PrBox->currentData().toString(), QStringLiteral("P2"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P4','Depot',1,0)"));
        w->NewBtn->click();
        QVERIFY(m_dm->Tb_Pr2->Locate(QStringLiteral("Pr"), QStringLiteral("P4")));
        w->CancelBtn->click();
    }

    // A click on a saved line's approved box sets it at once (the line goes
    // into edit); saved, the database has it.
    void approvedBoxClick()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,ItemKbl,ItemKblTeur,ItemKblYm,ItemKblSug,KamAtar,Kam,Meushar,MeusharZiud,"
            "TarOrderAtar,NidrashBy) VALUES (1,'P1','N1','Sand','m3',4,1,1,0,1,LOCALTIMESTAMP,'dana')"));
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->StatusButtons[0]->click();
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 1));
        TNukGrid &grid = *w->NukGrid1;
        QApplication::processEvents();
        const QRect r = grid.visualRect(grid.model()->index(0, grid.ColumnByField(QStringLiteral("Meushar"))->Index()));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
        QVERIFY(f("Meushar").AsBoolean());
        QVERIFY(w->SaveBtn->isVisible());
        w->SaveBtn->click();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Meushar FROM nuk.Zudevu WHERE Ord=1")).toInt(), 1);
    }

    // The last-price box is red when the line's price is above the last
    // price paid, silver otherwise; a price typed above it turns it red.
    void lastPriceColour_data()
    {
        QTest::addColumn<QString>("prc");
        QTest::addColumn<QString>("lastPrc");
        QTest::addColumn<bool>("red");
        QTest::newRow("above") << "12" << "10" << true;
        QTest::newRow("equal") << "10" << "10" << false;
        QTest::newRow("below") << "8" << "10" << false;
        QTest::newRow("no last price") << "12" << "0" << false;
    }
    void lastPriceColour()
    {
        QFETCH(QString, prc);
        QFETCH(QString, lastPrc);
        QFETCH(bool, red);
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,ItemKbl,ItemKblTeur,ItemKblYm,ItemKblSug,KamAtar,Kam,Prc,LastPrc,Meushar,"
            "MeusharZiud,TarOrderAtar,NidrashBy) VALUES (1,'P1','N1','Sand','m3',4,1,1,%1,%2,1,1,LOCALTIMESTAMP,'dana')")
                       .arg(prc, lastPrc));
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->StatusButtons[0]->click();
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 1));
        const auto base = [&] { return w->LastPrcEdit->palette().color(QPalette::Base); };
        QCOMPARE(base(), red ? QColor(Qt::red) : QColor(192, 192, 192));
        if (red || lastPrc == QLatin1String("0"))
            return;
        w->EditBtn->click();
        f("Prc").SetAsFloat(11);
        QCOMPARE(base(), QColor(Qt::red));
        w->CancelBtn->click();
    }

    // A typed item code fills the line from the catalogue; Tab then lands
    // on the quantity, where the user goes on, not past it on the remarks.
    void typedItemCodeGoesToQuantity()
    {
        m_ui.catalogueItem.IsEmpty = false;
        m_ui.catalogueItem.Item = QStringLiteral("C-40");
        m_ui.catalogueItem.Teur = QStringLiteral("Concrete B30");
        m_ui.catalogueItem.TeurYm = QStringLiteral("m3");
        m_ui.catalogueItem.Sug = 4;
        auto w = window();
        m_ui.window = w.get();
        QVERIFY(w->ShowWindow());
        w->PrBox->setCurrentIndex(w->PrBox->findData(QStringLiteral("P1")));
        QApplication::setActiveWindow(w.get());
        w->NewBtn->click();
        f("Pr").SetAsString(QStringLiteral("P1"));
        TNukGrid &grid = *w->NukGrid1;
        grid.setFocus();
        grid.SetSelectedIndex(grid.ColumnByField(QStringLiteral("ItemKbl"))->Index());
        for (const QChar c : QStringLiteral("C-40"))
            QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, QString(c));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, Qt::Key_Tab);
        QCOMPARE(f("ItemKblTeur").AsString(), QStringLiteral("Concrete B30"));
        QVERIFY(grid.SelectedColumn());
        QCOMPARE(grid.SelectedColumn()->FieldName, QStringLiteral("KamAtar"));
        // The quantity typed there is the line's, and Tab goes on from it.
        for (const QChar c : QStringLiteral("7"))
            QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, QString(c));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, Qt::Key_Tab);
        QCOMPARE(f("KamAtar").AsFloat(), 7.0);
        QCOMPARE(grid.SelectedColumn()->FieldName, QStringLiteral("RemAtar"));
        m_ui.window = nullptr;
    }

    // The search button asks the search with the line's values; a chosen
    // row becomes the line's supplier item when saved, a cancelled search
    // changes nothing. The button is there again afterwards.
    void supplierItemSearchButton_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QString>("stored");
        QTest::newRow("chosen") << true << QStringLiteral("S-9|812|Sand 0-4|40|38");
        QTest::newRow("cancelled") << false << QStringLiteral("||||");
    }
    void supplierItemSearchButton()
    {
        QFETCH(bool, choose);
        QFETCH(QString, stored);
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,ItemKbl,ItemKblTeur,ItemKblYm,ItemKblSug,KamAtar,Meushar,MeusharZiud,"
            "TarOrderAtar,TarNidrash,NidrashBy) VALUES (1,'P1','N1','Sand','m3',4,5,0,0,"
            "LOCALTIMESTAMP(0),'2026-12-10','dana')"));
        m_ui.search.choose = choose;
        m_ui.search.row.Item = QStringLiteral("S-9");
        m_ui.search.row.Spk = 812;
        m_ui.search.row.Teur = QStringLiteral("Sand 0-4");
        m_ui.search.row.TeurYm = QStringLiteral("m3");
        m_ui.search.row.PrcAfterHan = 40;
        m_ui.search.row.LastPrc = 38;
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->StatusButtons[0]->click();
        QCOMPARE(m_dm->Tb_Zudevu->RecordCount(), 1);
        QVERIFY(w->SearchSpkItemBtn->isEnabled());
        w->SearchSpkItemBtn->click();
        QCOMPARE(m_ui.search.asked.size(), 1);
        const OrdersProgram::TSupplierItemQuery &q = m_ui.search.asked.first();
        QCOMPARE(q.ItemKbl + '|' + q.Pr + '|' + q.Teur + '|' + q.KamText, QStringLiteral("N1|P1|Sand|5"));
        QVERIFY(!q.Offline);
        QVERIFY(w->SearchSpkItemBtn->isEnabled());
        if (w->SaveBtn->isVisible())
            w->SaveBtn->click();
        QCOMPARE(m_db->value(QStringLiteral("SELECT concat_ws('|',coalesce(ItemSpk,''),coalesce(Spk::text,''),"
                                            "coalesce(ItemSpkTeur,''),coalesce(Prc::text,''),coalesce(LastPrc::text,''))"
                                            " FROM nuk.Zudevu WHERE Ord=1")).toString(),
                 stored);
    }

    // Every grid of the window a user can type into, over a line the user
    // asked for: a value typed after Tab replaces the cell, and the row
    // saved, a new row dropped, the row changed again is saved as a change
    // (see GridWalk).
    void everyGridTakesTypedValues()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,ItemKbl,ItemKblTeur,ItemKblYm,ItemKblSug,KamAtar,Meushar,MeusharZiud,"
            "TarOrderAtar,TarNidrash,NidrashBy) VALUES (1,'P1','N1','Sand','m3',4,5,0,0,"
            "LOCALTIMESTAMP(0),'2026-12-10','dana')"));
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->StatusButtons[0]->click();
        QCOMPARE(m_dm->Tb_Zudevu->RecordCount(), 1);
        // "New" and an empty text cell checked as in the windows it opens.
        const GridWalkReport r = GridWalk::Walk(w.get(), [this](const QString &s) { return m_db->value(s); }, nullptr, true);
        qInfo("walked: %s", qPrintable(r.walked.join(QStringLiteral(", "))));
        qInfo("skipped: %s", qPrintable(r.skipped.join(QStringLiteral(", "))));
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        QVERIFY(!r.walked.isEmpty());
    }

    // Every grid a user can type into in the windows this window opens,
    // found by pressing each of its buttons and menu items in turn (and
    // what those windows offer in turn), over an ordered line of a supplier
    // with its order: walked as the window's own grids are (see GridWalk).
    void everyOpenedGridTakesTypedValues()
    {
        orderedLineOfASupplier();
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->StatusButtons[0]->click();
        QStringList opened;
        const GridWalkReport r =
            GridWalk::WalkEntries(w.get(), [this](const QString &s) { return m_db->value(s); }, leftUnpressed(), &opened);
        qInfo("opened: %s", qPrintable(opened.join(QStringLiteral(", "))));
        qInfo("walked: %s", qPrintable(r.walked.join(QStringLiteral(", "))));
        qInfo("skipped: %s", qPrintable(r.skipped.join(QStringLiteral(", "))));
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        QVERIFY(!r.walked.isEmpty());
    }

    // The pick list each grid column opens, in the window and in the
    // windows its entries open (found by pressing them), titles its columns
    // in the program's language, never with the database's names (see
    // PickListWalk).
    void gridPickListsTitled_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::newRow("Hebrew") << true;
        QTest::newRow("English") << false;
    }
    void gridPickListsTitled()
    {
        QFETCH(bool, hebrew);
        HebrewInterface = hebrew;
        const auto restore = qScopeGuard([] { HebrewInterface = true; });
        // The grids' pick lists as the program installs them.
        THlp::InstallGridHook();
        orderedLineOfASupplier();
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','A1','Flat A1')"));
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->StatusButtons[0]->click();
        const GridWalkReport r =
            PickListWalk::TitlesAround(w.get(), [this](const QString &s) { return m_db->value(s); }, leftUnpressed());
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        // The line's own lists at least: project, requester, contract, space;
        // and the supplier list of the details' "..." button.
        QVERIFY2(r.walked.size() >= 3, qPrintable(r.walked.join(QStringLiteral(", "))));
        QVERIFY2(r.walked.contains(QStringLiteral("Main/SpkPickBtn")), qPrintable(r.walked.join(QStringLiteral(", "))));
    }

    // Every title of the list stands whole, and a date with its time is
    // shown whole, not cut at its start.
    void wholeTitlesAndDates()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Zudevu (Ord,Pr,ItemKbl,ItemKblTeur,ItemKblYm,ItemKblSug,KamAtar,Meushar,MeusharZiud,"
            "TarOrderAtar,TarNidrash,TarEishur,NidrashBy) VALUES (1,'P1','N1','Sand','m3',4,1,1,1,"
            "LOCALTIMESTAMP(0),'2026-12-10','2026-12-10 02:45:51','dana')"));
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->StatusButtons[0]->click();
        TNukGrid &grid = *w->NukGrid1;
        QCOMPARE(m_dm->Tb_Zudevu->RecordCount(), 1);
        auto *header = qobject_cast<TNukGridHeader *>(grid.horizontalHeader());
        QVERIFY(header);
        int dates = 0;
        for (int i = 0; i < grid.ColumnCount(); ++i) {
            TnukColumn &c = grid.Columns(i);
            if (!c.Visible || !c.Field())
                continue;
            QVERIFY2(header->ShownTitle(i) == c.Caption(), qPrintable(c.FieldName + QStringLiteral(": ") + header->ShownTitle(i)));
            if (c.Field()->DataType() == TFieldType::ftDateTime && !c.Field()->IsNull()) {
                ++dates;
                const QString text = c.Field()->DisplayText();
                QVERIFY2(grid.fontMetrics().horizontalAdvance(text) + 4 <= header->sectionSize(i),
                         qPrintable(c.FieldName + QStringLiteral(": ") + text));
            }
        }
        QVERIFY(dates >= 3);
    }

    // The production window and the supplier-orders browser open
    // maximised; production on the project the main window stands on.
    void productionAndBrowserWindows()
    {
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->PrBox->setCurrentIndex(w->PrBox->findData(QStringLiteral("P2")));
        QString project;
        bool productionMaximised = false, browserMaximised = false;
        QTimer::singleShot(0, [&] {
            if (auto *form = qobject_cast<Zudevu::THafakaForm *>(QApplication::activeModalWidget())) {
                project = form->NukListBoxNoDb1->currentData().toString();
                productionMaximised = form->isMaximized();
                form->reject();
            }
        });
        w->ProduceOrdersClick();
        QCOMPARE(project, QStringLiteral("P2"));
        QVERIFY(productionMaximised);
        QTimer::singleShot(0, [&] {
            if (auto *browser = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                browserMaximised = browser->isMaximized();
                browser->reject();
            }
        });
        w->SpkOrdersClick();
        QVERIFY(browserMaximised);
    }

    // Offline is kept per user and shows on the search button.
    void offline()
    {
        auto w = window();
        QVERIFY(w->ShowWindow());
        w->OfflineAction->trigger();
        QVERIFY(TMain::LoadOfflineFlag());
        QCOMPARE(w->SearchSpkItemBtn->text(), QStringLiteral("Off\nLine"));
        QVERIFY(m_ui.offline == false); // the scripted ui keeps its own flag
        w->OfflineAction->trigger();
        QVERIFY(!TMain::LoadOfflineFlag());
    }

    // Requester, approver and buyer: 10 × 40 of a contract item and 3 × 25
    // of free text become supplier order P1/812/1 of 475.00; its printout
    // and PDF hold 475.00, one mail goes, and a reprint is a copy.
    void road()
    {
        // The requester.
        m_ui.role = 1;
        m_ui.user = QStringLiteral("rina");
        {
            auto w = window();
            QVERIFY(w->ShowWindow());
            w->PrBox->setCurrentIndex(w->PrBox->findData(QStringLiteral("P1")));
            w->NewBtn->click();
            f("Pr").SetAsString(QStringLiteral("P1"));
            TItemKbl contract;
            contract.IsEmpty = false;
            contract.Item = QStringLiteral("C-40");
            contract.Teur = QStringLiteral("Concrete B30");
            contract.TeurYm = QStringLiteral("m3");
            contract.Sug = 1;
            contract.Spk = 812;
            contract.HasSpk = true;
            contract.Prc = 40;
            contract.HasPrc = true;
            w->ApplyCatalogueItem(contract);
            f("KamAtar").SetAsFloat(10);
            w->SaveBtn->click();
            QCOMPARE(m_dm->Tb_Zudevu->State(), TDataSetState::dsBrowse);
            w->NewBtn->click();
            f("Pr").SetAsString(QStringLiteral("P1"));
            m_ui.yes = true;
            w->LastSearchText = QStringLiteral("Gravel");
            w->ApplyCatalogueItem(TItemKbl());
            f("ItemKblYm").SetAsString(QStringLiteral("t"));
            f("KamAtar").SetAsFloat(3);
            w->SaveBtn->click();
            QVERIFY2(m_ui.errors.isEmpty(), qPrintable(m_ui.errors.join(QLatin1Char('\n'))));
            QVERIFY2(m_ui.messages.isEmpty(), qPrintable(m_ui.messages.join(QLatin1Char('\n'))));
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Zudevu WHERE Meushar=0")).toInt(), 2);
        // The approver.
        m_ui.role = 2;
        m_ui.user = QStringLiteral("dana");
        {
            auto w = window();
            QVERIFY(w->ShowWindow());
            TDataSet &list = *m_dm->Tb_Zudevu;
            QCOMPARE(list.RecordCount(), 2);
            for (list.First(); !list.Eof(); list.Next()) {
                w->EditBtn->click();
                f("Meushar").SetAsBoolean(true);
                w->SaveBtn->click();
            }
            QVERIFY2(m_ui.errors.isEmpty(), qPrintable(m_ui.errors.join(QLatin1Char('\n'))));
        }
        // The buyer: the free-text line gets the supplier by hand and a price.
        m_ui.role = 3;
        m_ui.user = QStringLiteral("avi");
        m_ui.yes = false; // not into the supplier's price list
        int hafaka = 0;
        {
            auto w = window();
            QVERIFY(w->ShowWindow());
            TDataSet &list = *m_dm->Tb_Zudevu;
            QCOMPARE(list.RecordCount(), 2);
            QVERIFY(list.Locate(QStringLiteral("ItemKblTeur"), QStringLiteral("Gravel")));
            w->EditBtn->click();
            f("Spk").SetAsInteger(812);
            w->Entry().AfterSupplierPicked();
            f("Prc").SetAsFloat(25);
            w->SaveBtn->click();
            QVERIFY2(m_ui.errors.isEmpty(), qPrintable(m_ui.errors.join(QLatin1Char('\n'))));
            Zudevu::THafakaForm form(*m_dm);
            form.BuildSelection();
            QList<int> ords;
            for (list.First(); !list.Eof(); list.Next())
                ords << int(f("Ord").AsInteger());
            QCOMPARE(ords.size(), 2);
            hafaka = form.Produce(ords);
            QVERIFY(hafaka > 0);
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT Pr||'/'||Spk||'/'||Num FROM nuk.SpkZudevu")).toString(),
                 QStringLiteral("P1/812/1"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT SUM(Kam*Prc) FROM nuk.Zudevu WHERE SpkOrder=1")).toDouble(), 475.0);

        // The printout of the run, its PDF and its mail.
        FakeSmtpServer server;
        TMailSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.port();
        s.Security = TMailSecurity::None;
        s.FromAddress = QStringLiteral("avi@nuk.example");
        s.Save();
        Zudevu::THafakaForm form(*m_dm);
        auto rep = form.Review->MakeRunReport(hafaka);
        Tnukrep preview(rep->QRPrinter());
        rep->Prepare();
        QCOMPARE(rep->QRPrinter()->PageCount(), 1);
        const QStringList texts = rep->QRPrinter()->Document().pages[0].Texts();
        QVERIFY(texts.join(QLatin1Char('|')).contains(QStringLiteral("סה\"כ הזמנה: 475.00")));
        const TReportPrimitive *kot = rep->QRPrinter()->Document().pages[0].FindByName(QStringLiteral("Kot"));
        QVERIFY(kot && kot->text.endsWith(QStringLiteral("P1/1 - מקור")));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("order.pdf"));
        QVERIFY(WriteReportPdf(rep->QRPrinter()->Document(), pdf));
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (!pdftotext.isEmpty()) {
            QProcess p;
            p.start(pdftotext, {pdf, QStringLiteral("-")});
            QVERIFY(p.waitForFinished(20000));
            QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("475.00")));
        }
        // The buyer keeps a PDF first: that is no copy sent, so the first
        // mail is still the original, its PDF named after the order.
        QString proposed;
        SetExportPathChooser([&dir, &proposed](const QString &path) {
            proposed = path;
            return dir.filePath(QStringLiteral("kept.pdf"));
        });
        SetDocumentOpener([](const QString &) {});
        ReportPdfCommand(preview);
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("הזמנה P1-1.pdf"));
        SetExportPathChooser({});
        SetDocumentOpener({});
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("kept.pdf"))));
        QCOMPARE(m_db->value(QStringLiteral("SELECT WasPrinted FROM nuk.SpkZudevu")).toInt(), 0);
        QCOMPARE(SendReportParts(preview, false), 1);
        QCOMPARE(server.mails().size(), 1);
        QVERIFY(server.mails()[0].recipients.contains(QStringLiteral("<orders@beton.example>")));
        const ParsedMail mail = ParsedMail::parse(server.mails()[0].data);
        const QString subject = ParsedMail::decodeHeader(mail.headers.value(QStringLiteral("subject")));
        QVERIFY2(subject.contains(QStringLiteral("P1/1 - מקור")) && !subject.contains(QStringLiteral("העתק")),
                 qPrintable(subject));
        QStringList names;
        for (const ParsedMail::Part &part : mail.parts)
            if (part.content.startsWith("%PDF"))
                names << QUrl::fromPercentEncoding(part.headers.value(QStringLiteral("content-disposition")).toLatin1());
        QCOMPARE(names.size(), 1);
        QVERIFY2(names[0].contains(QStringLiteral("הזמנה P1-1.pdf")) && !names[0].contains(QStringLiteral("NukPdf")),
                 qPrintable(names[0]));
        QCOMPARE(m_db->value(QStringLiteral("SELECT WasPrinted FROM nuk.SpkZudevu")).toInt(), 1);
        rep->Prepare();
        kot = rep->QRPrinter()->Document().pages[0].FindByName(QStringLiteral("Kot"));
        QVERIFY(kot && kot->text.endsWith(QStringLiteral("P1/1 - העתק")));
    }
};

QTEST_MAIN(tst_ZudevuMain)
#include "tst_ZudevuMain.moc"
