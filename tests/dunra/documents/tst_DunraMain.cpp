// The delivery-notes program's main window offscreen on a real database:
// the months a first show selects, the limit of a slow line, access levels,
// the invoice-number filter, a second show, and the document buttons.
#include "dunra/documents/DM.h"
#include "dunra/documents/HmForm.h"
#include "dunra/documents/Main.h"
#include "dunra/documents/TmForm.h"
#include "dunra/documents/TmFrame.h"
#include "dunra/interfaces/MainWindowProgramServices.h"
#include "dunra/interfaces/InvoiceWindowServices.h"

#include "business/CustomerNumber.h"
#include "business/ItemPrices.h"
#include "business/ServerServices.h"
#include "core/data/NukDatabase.h"
#include "core/dms/NukHttp.h"
#include "core/data/AppNuk.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "platform/base/Settings.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/GridWalk.h"
#include "tests/support/PickListWalk.h"
#include "ui/controls/Hlp.h"
#include "tests/ui/controls/PickListWait.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using Dunra::TMain;

class tst_DunraMain : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedMainServices m_services;
    ScriptedInvoiceFormServices m_formServices;
    ScriptedSupplierItemSearch m_search;
    // The program's own: the walk opens its reports and control transfer.
    Dunra::TMainWindowProgramServices m_program{m_search};
    Dunra::TInvoiceWindowServices m_programForm;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<TMain> m_main;

    void makeWindow()
    {
        m_main = std::make_unique<TMain>(*m_dm, m_services, m_formServices);
        m_main->resize(1366, 700);
        m_main->FormShow();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }
    // A delivery note with a line and an invoice of this month with an
    // exceptional line.
    void noteAndInvoiceOfThisMonth()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P','Tower',1);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (1,'Beton Ltd');"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P',1,'1',CURRENT_DATE);"
            "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,MoedTash) VALUES ('P',1,'A',CURRENT_DATE,CURRENT_DATE);"
            // A line above its order's price, with a handling remark: the
            // exceptional-lines window lists it.
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash,Failed,Failed_Rem) VALUES "
            "('P',1,'A',1,2,3,10,10,8,'asked')"));
    }
    // The window with the program's own services: its entries open the
    // reports and the control transfer.
    void makeProgramWindow()
    {
        m_main = std::make_unique<TMain>(*m_dm, m_program, m_programForm);
        m_main->resize(1366, 700);
        m_main->FormShow();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }
    // Left unpressed by a walk of the window's entries: leaving, and
    // deleting the documents the other windows stand on.
    static QSet<QString> leftUnpressed() { return {QStringLiteral("SpeedButton3"), QStringLiteral("SpeedButton10")}; }
    // Picks a month in a box as the keyboard does, step by step from where it
    // stands (each step is a choice the window acts on).
    void pickMonth(QComboBox *box, const QString &text)
    {
        box->setFocus();
        const int at = box->findText(text);
        QVERIFY2(at >= 0, qPrintable(text));
        while (box->currentIndex() < at)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > at)
            QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(box->currentText(), text);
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
    }
    void cleanup()
    {
        m_main.reset();
        m_dm.reset();
        m_db.reset();
    }

    // A workstation whose maker's server does not answer is told once, as
    // the main window is made at the start, that there is no connection;
    // a note line's item look-up after that works offline without a
    // second message about the same cause.
    void noConnectionToldAtStart()
    {
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("FirstServer"), QStringLiteral("127.0.0.1:1"));
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("SecondServer"), QString());
        ResetDmsServerState();
        ResetMakerServerState();
        const auto restore = qScopeGuard([] {
            NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("FirstServer"));
            NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("SecondServer"));
            ResetDmsServerState();
            ResetMakerServerState();
        });
        MessageCatcher catcher;
        m_main = std::make_unique<TMain>(*m_dm, m_services, m_formServices);
        QCOMPARE(catcher.texts, QStringList{QStringLiteral("אין חיבור לאינטרנט")});
        TItemSpkData data;
        GetItemSpkData(m_dm->DB, TRemoteSqlQuery(&MakerServerSqlQuery), QStringLiteral("Q12"), 7, 500, QStringLiteral("P1"),
                       QDateTime::currentDateTime(), data);
        QVERIFY(!data.CatalogueUnanswered);
        QCOMPARE(catcher.texts.size(), 1);
    }

    void narrowingRule_data()
    {
        QTest::addColumn<bool>("slowNet");
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("allPr");
        QTest::addColumn<bool>("allSpk");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("narrow");
        const QDate jan(2026, 1, 1), apr(2026, 4, 1), may(2026, 5, 1);
        QTest::newRow("Jan-May, 4 apart") << true << 0 << false << true << true << jan << may << true;
        QTest::newRow("Jan-Apr, 3 apart") << true << 0 << false << true << true << jan << apr << false;
        QTest::newRow("all months") << true << 0 << false << true << true << MaxDate() << MaxDate() << true;
        QTest::newRow("not chosen yet") << true << 0 << false << true << true << QDate() << QDate() << true;
        QTest::newRow("no slow line") << false << 0 << false << true << true << jan << may << false;
        QTest::newRow("one project") << true << 0 << false << false << true << jan << may << false;
        QTest::newRow("one supplier") << true << 0 << false << true << false << jan << may << false;
        QTest::newRow("invoices") << true << 1 << false << true << true << jan << may << true;
        QTest::newRow("invoices, mine") << true << 1 << true << true << true << jan << may << false;
        QTest::newRow("bills") << true << 2 << false << true << true << jan << may << false;
        QTest::newRow("across a year") << true << 0 << false << true << true << QDate(2025, 11, 1) << QDate(2026, 3, 1) << true;
    }
    void narrowingRule()
    {
        QFETCH(bool, slowNet);
        QFETCH(int, view);
        QFETCH(bool, mine);
        QFETCH(bool, allPr);
        QFETCH(bool, allSpk);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, narrow);
        QCOMPARE(TMain::ListingNeedsNarrowing(slowNet, TMain::TView(view), mine, allPr, allSpk, from, to), narrow);
    }

    void invoiceNumber_data()
    {
        QTest::addColumn<bool>("digitsOnly");
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("kept");
        QTest::newRow("setting off") << false << false << "A-17*";
        QTest::newRow("digits only") << true << false << "17";
        QTest::newRow("customer 1140") << true << true << "-17*";
    }
    void invoiceNumber()
    {
        QFETCH(bool, digitsOnly);
        QFETCH(bool, customer);
        QFETCH(QString, kept);
        QCOMPARE(TMain::InvoiceNumberAccepted(QStringLiteral("A-17*"), digitsOnly, customer), kept);
    }

    // The first show's months: the default period from the previous month
    // to this one, or all months without one.
    void firstShowMonths_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const QDate now = QDate::currentDate();
        const QDate first(now.year(), now.month(), 1);
        QTest::newRow("2 months") << 2 << Dunra::TDM::MonthText(first.addMonths(-1)) << Dunra::TDM::MonthText(first);
        QTest::newRow("none") << 0 << "<כולם>" << "<כולם>";
    }
    void firstShowMonths()
    {
        QFETCH(int, period);
        QFETCH(QString, from);
        QFETCH(QString, to);
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DunraDfltTkufa=%1").arg(period));
        makeWindow();
        QCOMPARE(m_main->MonthFrom->currentText(), from);
        QCOMPARE(m_main->MonthTo->currentText(), to);
        // A second show (the active-projects box) lists each month once.
        const int count = m_main->MonthFrom->count();
        QTest::mouseClick(m_main->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(m_main->CheckBox1, Qt::LeftButton);
        QCOMPARE(m_main->MonthFrom->count(), count);
        QCOMPARE(m_main->MonthFrom->currentText(), from);
    }

    // The reports and the control transfer run what the window was given.
    void reportsAndControlTransfer()
    {
        m_services = ScriptedMainServices();
        makeWindow();
        QVERIFY(m_main->SpeedButton6->isEnabled());
        QVERIFY(m_main->SpeedButton7->isEnabled());
        QTest::mouseClick(m_main->SpeedButton6, Qt::LeftButton);
        QTest::mouseClick(m_main->SpeedButton7, Qt::LeftButton);
        QCOMPARE(m_services.reports, 1);
        QCOMPARE(m_services.controlTransfers, 1);
    }

    // Every menu item, button and tab of the window as the program shows it:
    // none says it is not available.
    void noPlaceholderTexts()
    {
        makeWindow();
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
        for (QAction *a : m_main->findChildren<QAction *>())
            if (a->isVisible())
                check(a->objectName(), {a->text(), a->toolTip(), a->statusTip(), a->whatsThis()});
        for (QAbstractButton *b : m_main->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(m_main.get()))
                check(b->objectName(), {b->text(), b->toolTip(), b->statusTip(), b->whatsThis()});
        for (QTabWidget *t : m_main->findChildren<QTabWidget *>())
            for (int i = 0; i < t->count(); ++i)
                check(t->objectName() + QLatin1Char('/') + QString::number(i), {t->tabText(i), t->tabToolTip(i)});
        for (QLabel *l : m_main->findChildren<QLabel *>())
            if (l->isVisibleTo(m_main.get()))
                check(l->objectName(), {l->text()});
        for (const QString &f : found)
            qWarning("%s", qPrintable(f));
        QVERIFY2(found.isEmpty(), "entries above say they are not available");
    }

    // Every grid of the window a user can type into, over a delivery note
    // of this month: a value typed after Tab replaces the cell, and the row
    // saved, a new row dropped, the row changed again is saved as a change
    // (see GridWalk).
    void everyGridTakesTypedValues()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P',1,'1',CURRENT_DATE)"));
        makeWindow();
        // "New" and an empty text cell checked as in the windows it opens.
        const GridWalkReport r =
            GridWalk::Walk(m_main.get(), [this](const QString &s) { return m_db->value(s); }, nullptr, true);
        qInfo("walked: %s", qPrintable(r.walked.join(QStringLiteral(", "))));
        qInfo("skipped: %s", qPrintable(r.skipped.join(QStringLiteral(", "))));
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
    }

    // Every grid a user can type into in the windows this window opens,
    // found by pressing each of its buttons in turn (and what those windows
    // offer in turn, the reports and the control transfer among them), over
    // a delivery note and an invoice of this month with an exceptional line:
    // walked as the window's own grids are (see GridWalk).
    void everyOpenedGridTakesTypedValues()
    {
        noteAndInvoiceOfThisMonth();
        makeProgramWindow();
        QStringList opened;
        const GridWalkReport r = GridWalk::WalkEntries(
            m_main.get(), [this](const QString &s) { return m_db->value(s); }, leftUnpressed(), &opened);
        qInfo("opened: %s", qPrintable(opened.join(QStringLiteral(", "))));
        qInfo("walked: %s", qPrintable(r.walked.join(QStringLiteral(", "))));
        qInfo("skipped: %s", qPrintable(r.skipped.join(QStringLiteral(", "))));
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
    }

    // The header at the window's corner reads in the program's language.
    void headerInProgramLanguage()
    {
        makeWindow();
        QCOMPARE(m_main->HeaderLabel->text(), QStringLiteral("נוק מערכות"));
        m_main.reset();
        HebrewInterface = false;
        makeWindow();
        QCOMPARE(m_main->HeaderLabel->text(), QStringLiteral("Nuk Systems"));
    }

    // A slow line over every project and supplier: January to May is too
    // wide (the message, nothing listed), January to April is listed. A
    // from-month moves the to-month with it.
    // The project and supplier boxes show names: "all" at the start, the
    // supplier's name once the list stands on it (as the pick list leaves
    // it when a supplier is chosen).
    void filterBoxesShowNames()
    {
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-1001,'Gravel Co')"));
        makeWindow();
        QCOMPARE(m_main->NukListBoxNoDb1->text(), QStringLiteral("<כולם>"));
        QCOMPARE(m_main->NukListBoxNoDb2->text(), QStringLiteral("<כולם>"));
        QVERIFY(m_dm->Tb_Spk->Locate(QStringLiteral("Spk"), -1001));
        m_main->NukListBoxNoDb2->RefreshText();
        QCOMPARE(m_main->NukListBoxNoDb2->text(), QStringLiteral("Gravel Co"));
    }

    // A project or supplier another user added while the window runs is in
    // the filter box's list when it opens; closed without a choice, the box
    // keeps its choice.
    void filterListsAddedMeanwhile_data()
    {
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("name");
        QTest::newRow("project") << false << "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P9','Harbour',1)"
                                 << "Harbour";
        QTest::newRow("supplier") << true << "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (-1002,'Steel Co')"
                                  << "Steel Co";
    }
    void filterListsAddedMeanwhile()
    {
        QFETCH(bool, supplier);
        QFETCH(QString, insert);
        QFETCH(QString, name);
        makeWindow();
        m_db->exec(insert);
        TNukListBoxNoDb *box = supplier ? m_main->NukListBoxNoDb2 : m_main->NukListBoxNoDb1;
        const QStringList listed = textsListedOnAltDown(box);
        QVERIFY2(listed.contains(name), qPrintable(listed.join(QLatin1Char(','))));
        QCOMPARE(box->text(), QStringLiteral("<כולם>"));
    }

    // The pick lists of the window's boxes title their columns in the
    // program's language, never with the database's field names.
    void pickListsTitled_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::newRow("Hebrew") << true;
        QTest::newRow("English") << false;
    }
    void pickListsTitled()
    {
        QFETCH(bool, hebrew);
        // The program starts in its language: the data module too.
        HebrewInterface = hebrew;
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P','Tower',1);"
                                  "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (1,'Beton Ltd')"));
        makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        const QStringList untitled = untitledPickColumns(m_main.get(), 2);
        QVERIFY2(untitled.isEmpty(), qPrintable(untitled.join(QStringLiteral(", "))));
    }

    // The pick list each grid column opens, in the window and in the
    // windows its entries open (found by pressing them: the note, the
    // invoice...), titles its columns in the program's language, never with
    // the database's names (see PickListWalk).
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
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        // The grids' pick lists as the program installs them.
        THlp::InstallGridHook();
        noteAndInvoiceOfThisMonth();
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam) VALUES ('P',1,'1',1,2)"));
        makeProgramWindow();
        // The note and invoice windows the main window opens, made as the
        // program makes them.
        Dunra::TTmForm note(*m_dm, m_search, m_main.get());
        Dunra::THmForm invoice(*m_dm, m_program, m_programForm, m_search, m_main.get());
        m_main->ShowNoteForm = [&note](bool) { return note.Execute(); };
        m_main->ShowInvoiceForm = [&invoice] { return invoice.Execute(); };
        invoice.ShowNoteForm = [&note] { return note.Execute(); };
        invoice.Frame = m_main->HmFrame;
        const GridWalkReport r = PickListWalk::TitlesAround(
            m_main.get(), [this](const QString &s) { return m_db->value(s); }, leftUnpressed());
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        // The note's and the invoice's line lists at least.
        QVERIFY2(r.walked.size() >= 2, qPrintable(r.walked.join(QStringLiteral(", "))));
    }

    void slowNet()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DunraDfltTkufa=0"));
        // The list over every project shows the active ones.
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P',1,'1','2026-01-10'),('P',1,'2','2026-02-10'),"
                                  "('P',1,'4','2026-04-10'),('P',1,'5','2026-05-10')"));
        m_ui.slowNet = true;
        makeWindow();
        // All months at the start: too wide.
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("ניתן להציג עד 3 חודשי עבודה לכל הספקים ולכל הפרויקטים."));
        QVERIFY(m_dm->Tb_Tm->IsEmpty());
        QVERIFY(m_main->Blocked);
        m_ui.messages.clear();
        pickMonth(m_main->MonthFrom, QStringLiteral("01/26"));
        QCOMPARE(m_main->MonthTo->currentText(), QStringLiteral("01/26"));
        QCOMPARE(m_dm->Tb_Tm->RecordCount(), 1);
        pickMonth(m_main->MonthTo, QStringLiteral("05/26"));
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY(m_dm->Tb_Tm->IsEmpty());
        QCOMPARE(m_main->TmFrame->NukGrid1->model()->rowCount(), 0);
        pickMonth(m_main->MonthTo, QStringLiteral("04/26"));
        QVERIFY(!m_main->Blocked);
        QCOMPARE(m_dm->Tb_Tm->RecordCount(), 3);
        QCOMPARE(m_main->TmFrame->NukGrid1->model()->rowCount(), 3);
    }

    // Level 2 reads only (no new, update or delete), level 3 hides the
    // notes; a click on the bare window ends nothing.
    void accessLevels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("frame");
        QTest::newRow("1") << 1 << true << true;
        QTest::newRow("2") << 2 << false << true;
        QTest::newRow("3") << 3 << false << false;
    }
    void accessLevels()
    {
        QFETCH(int, level);
        QFETCH(bool, edit);
        QFETCH(bool, frame);
        m_ui.levels[QStringLiteral("DunraSugTm")] = level;
        makeWindow();
        QCOMPARE(m_main->SpeedButton5->isEnabled(), edit);
        QCOMPARE(m_main->SpeedButton4->isEnabled(), edit);
        QCOMPARE(m_main->SpeedButton10->isEnabled(), edit);
        QCOMPARE(m_main->TmFrame->isVisible(), frame);
        QCOMPARE(m_dm->Tb_Tm2->ReadOnlySet(), level > 1);
        // The action checks the level again.
        int forms = 0;
        m_main->ShowNoteForm = [&](bool) {
            ++forms;
            return false;
        };
        m_main->NewDocument();
        QCOMPARE(forms, edit ? 1 : 0);
        if (m_dm->Tb_Tm2->IsEditing())
            m_dm->Tb_Tm2->Cancel();
        QTest::mouseClick(m_main.get(), Qt::LeftButton, {}, QPoint(5, m_main->height() - 5));
        QVERIFY(m_main->isVisible());
        // The supplier-bills view is offered with its own list.
        QVERIFY(m_main->SpeedButton8->isEnabled());
        QCOMPARE(m_main->BillFrame->objectName(), QStringLiteral("BillFrame"));
        QVERIFY(m_main->Frames->indexOf(m_main->BillFrame) >= 0);
    }

    // New, update, double-click and delete in the notes view; delete with
    // no note only refreshes. The window's layout fits a 1366-wide screen.
    void documents()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DunraDfltTkufa=0"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P','Tower',1)"));
        makeWindow();
        QVERIFY(m_main->SpeedButton5->geometry().right() <= m_main->width());
        QVERIFY(m_main->Frames->geometry().bottom() < m_main->SpeedButton3->geometry().top());
        QList<bool> opened;
        m_main->ShowNoteForm = [&](bool edit) {
            opened << edit;
            return false;
        };
        // Nothing to delete: no question.
        m_main->DeleteDocument();
        QVERIFY(m_ui.questions.isEmpty());
        m_main->NewDocument();
        QCOMPARE(opened, QList<bool>{true});
        QVERIFY(m_dm->Tb_Tm2->State() == TDataSetState::dsInsert);
        m_dm->Tb_Tm2->Cancel();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P',1,'9','2026-01-10')"));
        m_main->RefreshView();
        QCOMPARE(m_dm->Tb_Tm->RecordCount(), 1);
        m_main->OpenCurrentDocument();
        QCOMPARE(opened.size(), 2);
        QVERIFY(m_dm->Tb_Tm2->State() == TDataSetState::dsBrowse);
        QCOMPARE(m_dm->Tb_Tm2->FieldByName(QStringLiteral("Tm")).AsString(), QStringLiteral("9"));
        m_main->UpdateDocument();
        QVERIFY(m_dm->Tb_Tm2->State() == TDataSetState::dsEdit);
        m_dm->Tb_Tm2->Cancel();
        m_main->DeleteDocument();
        QCOMPARE(m_ui.questions.value(0), QStringLiteral("האם ברצונך למחוק את תעודת המשלוח וכל פריטיה?"));
        QCOMPARE(m_ui.messages.last(), QStringLiteral("בוצע"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm")).toInt(), 0);
        QVERIFY(m_dm->Tb_Tm->IsEmpty());

        // The invoices view: New opens the invoice form on a new invoice.
        int invoiceForms = 0;
        m_main->ShowInvoiceForm = [&] {
            ++invoiceForms;
            [&] { QVERIFY(m_dm->Tb_Hm2->State() == TDataSetState::dsInsert); }();
            m_dm->Tb_Hm2->Cancel();
            return false;
        };
        QTest::mouseClick(m_main->SpeedButton2, Qt::LeftButton);
        QTest::mouseClick(m_main->SpeedButton5, Qt::LeftButton);
        QCOMPARE(invoiceForms, 1);
        QCOMPARE(opened.size(), 3); // no note form
    }

    // Lists the user may not maintain are read only after the show.
    void listRights_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("readOnly");
        QTest::newRow("all rights") << "" << QStringList{};
        QTest::newRow("no resources") << "UpdateTableMash" << QStringList{"Tb_Mash"};
        QTest::newRow("no spaces") << "UpdateSp" << QStringList{"Tb_Sp"};
        QTest::newRow("no suppliers") << "UpdateSpk" << QStringList{"Tb_Spk", "Tb_Spk2"};
        QTest::newRow("no projects") << "UpdateTablePr" << QStringList{"Tb_Pr", "Tb_Pr2"};
    }
    void listRights()
    {
        QFETCH(QString, refused);
        QFETCH(QStringList, readOnly);
        if (!refused.isEmpty())
            m_ui.refused = {refused};
        makeWindow();
        for (const char *name : {"Tb_Mash", "Tb_Sp", "Tb_Spk", "Tb_Spk2", "Tb_Pr", "Tb_Pr2"})
            QVERIFY2(m_dm->Dataset(QLatin1String(name))->ReadOnlySet() == readOnly.contains(QLatin1String(name)), name);
        QCOMPARE(m_main->NukListBoxNoDb2->ReadOnlyHelpList, refused == QLatin1String("UpdateSpk"));
    }

    // The run's slowest statement goes to "<program>_SlowQuery.txt" in the
    // folder given (the user's data folder), nothing when there was none.
    void slowQueryLog()
    {
        QTemporaryDir dir;
        AppObject()->SlowestSql.clear();
        QCOMPARE(TMain::WriteSlowQueryLog(dir.path()), QString());
        AppObject()->SlowestSeconds = 7;
        AppObject()->SlowestSql = {QStringLiteral("SELECT *"), QStringLiteral("FROM Tm")};
        const QString path = TMain::WriteSlowQueryLog(dir.path() + QStringLiteral("/data"));
        QCOMPARE(path, dir.path() + QStringLiteral("/data/") + QCoreApplication::applicationName() +
                           QStringLiteral("_SlowQuery.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("7 sec\nSELECT *\nFROM Tm\n"));
        AppObject()->SlowestSql.clear();
    }

    // The payment-date lists hold "all" and every payment date of the
    // invoices, newest first; a from-date moves the to-date to it.
    void paymentDates()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,MoedTash) VALUES ('P',1,'A','2026-01-05'),"
                                  "('P',1,'B','2026-02-10'),('P',1,'C','2026-02-10')"));
        makeWindow();
        QStringList from, to;
        for (int i = 0; i < m_main->PayFrom->count(); ++i) {
            from << m_main->PayFrom->itemText(i);
            to << m_main->PayTo->itemText(i);
        }
        QCOMPARE(from, (QStringList{"<כולם>", "10/02/2026", "05/01/2026"}));
        QCOMPARE(to, from);
        QCOMPARE(m_main->PayFromDate, MaxDate());
        Q_EMIT m_main->PayFrom->activated(2);
        QCOMPARE(m_main->PayTo->currentText(), QStringLiteral("05/01/2026"));
        QCOMPARE(m_main->PayToDate, QDate(2026, 1, 5));
    }
};

QTEST_MAIN(tst_DunraMain)
#include "tst_DunraMain.moc"
