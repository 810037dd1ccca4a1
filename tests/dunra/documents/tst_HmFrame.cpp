// The invoices list of the main window offscreen on a real database: the
// number search, the signature choices with approval stations, the
// exceptions choice, the cost columns, the column choices a user keeps, and
// opening the invoice of the current row.
#include "dunra/documents/CopyOrder.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/HmFrame.h"
#include "dunra/documents/HmForm.h"
#include "dunra/documents/InvoicePrintRequest.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/LaunchRequest.h"
#include "dunra/documents/PizulHm.h"
#include "dunra/documents/Main.h"
#include "dunra/documents/NoteFiles.h"
#include "dunra/interfaces/InvoicePrintout.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDocumentOpener.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/KeptPrintouts.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/FakeDocServer.h"
#include "tests/business/QueueTestHelpers.h"
#include "tests/core/dms/DmsTestEnv.h"
#include "platform/net/HttpClient.h"
#include "platform/report/QRPrinter.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukGridHeader.h"
#include "ui/login/SecurityForm.h"
#include "platform/base/NukError.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTest>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QDir>
#include <QTimer>
#include <memory>

using Dunra::THmFrame;
using Dunra::TLaunchRequest;

class tst_HmFrame : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TestCertificates m_certs;
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedMainServices m_services;
    ScriptedInvoiceFormServices m_formServices;
    ScriptedSupplierItemSearch m_search;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<Dunra::TMain> m_main;

    THmFrame &frame() { return *m_main->HmFrame; }
    void makeWindow()
    {
        m_dm->Invoices->SetupApprovalStations();
        m_main = std::make_unique<Dunra::TMain>(*m_dm, m_services, m_formServices);
        m_main->resize(1366, 740);
        m_main->FormShow();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        QTest::mouseClick(m_main->SpeedButton2, Qt::LeftButton);
        QVERIFY(frame().isVisible());
    }
    QStringList listed()
    {
        QStringList invoices;
        TNukTable &list = *m_dm->Tb_Hm2;
        if (!list.Active())
            return invoices;
        for (list.First(); !list.Eof(); list.Next())
            invoices << list.FieldByName(QStringLiteral("Hm")).AsString();
        invoices.sort();
        return invoices;
    }
    void search(const QString &text)
    {
        frame().FilterText->clear();
        QTest::keyClicks(frame().FilterText, text);
        QTest::keyClick(frame().FilterText, Qt::Key_Return);
    }
    // A click on the box's mark, where a user clicks (the mark is at the
    // right in a right-to-left window).
    static void click(QAbstractButton *b)
    {
        const int x = b->isRightToLeft() ? b->width() - 8 : 8;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(x, b->height() / 2));
    }
    void clickChoice(QGroupBox *group, int item) { click(group->findChildren<QRadioButton *>().at(item)); }
    // Three stations; the user signs the first of round 1, "boss" the
    // other two.
    void stations()
    {
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (1,'Site'),(2,'Office'),(3,'Manager');"
            "INSERT INTO nuk.htmAhrai (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'dana'),('P1',2,1,'boss'),"
            "('P1',3,1,'boss')"));
    }
    void invoice(const QString &hm, const QString &extra = {}, const QString &values = {})
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash%1) VALUES "
                                  "('P1',7,'%2','2026-01-05','2026-01-15','2026-02-28'%3)")
                       .arg(extra.isEmpty() ? QString() : QLatin1Char(',') + extra, hm,
                            values.isEmpty() ? QString() : QLatin1Char(',') + values));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        CreateSecurityForm();
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(DmsTestEnv::systemConfigDir()));
        m_certs = DmsTestEnv::setUpTls();
        QVERIFY2(!m_certs.caFile.isEmpty(), "openssl could not make the test certificates");
    }
    // The installation's invoice platform (the administrator's system-wide
    // configuration).
    void platformHost(const QString &host)
    {
        QDir().mkpath(DmsTestEnv::systemConfigDir() + QStringLiteral("/Nuk Systems"));
        QSettings conf(DmsTestEnv::systemConfigDir() + QStringLiteral("/Nuk Systems/InvoicePlatform.conf"),
                       QSettings::NativeFormat);
        conf.setValue(QStringLiteral("Host"), host);
        conf.sync();
    }
    // The maker's document server answers: the program is online (offline,
    // nothing leaves the machine).
    std::unique_ptr<FakeDocServer> online() { return QueueTestHelpers::startMakerServer(m_certs); }
    static void offline() { DmsTestEnv::useServers(QString(), QString()); }
    // An invoice with one line (the platform's document needs one).
    void invoiceWithLine(const QString &hm)
    {
        invoice(hm, QStringLiteral("SugSevev,TarEishur"), QStringLiteral("1,'2026-01-20'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash) VALUES "
                                  "('P1',7,'%1',1,2,2,10,10)")
                       .arg(hm));
    }
    void cleanupTestCase() { DestroySecurityForm(); }
    void init()
    {
        HebrewInterface = true;
        QSettings(QStringLiteral("Nuk Systems"), QStringLiteral("Sorvek")).clear();
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DunraDfltTkufa=0"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi')"));
        SecurityForm->UserName = QStringLiteral("dana");
    }
    void cleanup()
    {
        offline();
        m_main.reset();
        m_services = ScriptedMainServices();
        m_formServices = ScriptedInvoiceFormServices();
        m_search = ScriptedSupplierItemSearch();
        m_dm.reset();
        m_db.reset();
    }

    // An empty search box is told and the search button comes up again;
    // Escape ends a search and the filters list again.
    void emptySearch()
    {
        invoice(QStringLiteral("H1"));
        makeWindow();
        QCOMPARE(listed(), QStringList{"H1"});
        QCOMPARE(frame().Label7->text(), QStringLiteral("סה\"כ 1 חשבוניות"));
        search(QString());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("לא הוזנה חשבונית לחיפוש"));
        QVERIFY(!frame().FilterBtn->isChecked());
        search(QStringLiteral("H"));
        QVERIFY(frame().FilterBtn->isChecked());
        QCOMPARE(listed(), QStringList{"H1"});
        QTest::keyClick(frame().FilterText, Qt::Key_Escape);
        QVERIFY(!frame().FilterBtn->isChecked());
        QCOMPARE(listed(), QStringList{"H1"});
    }

    // Numbers that begin or end with the text; the text's own % and _ are
    // characters, not wildcards.
    void searchText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("12") << "12" << QStringList{"1234", "5612"};
        QTest::newRow("underscore") << "1_" << QStringList{"1_9"};
        QTest::newRow("percent") << "%" << QStringList{"%88"};
        QTest::newRow("quote") << "9'" << QStringList{};
    }
    void searchText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        for (const char *hm : {"1234", "5612", "5123", "1_9", "%88"})
            invoice(QLatin1String(hm));
        makeWindow();
        search(text);
        QCOMPARE(listed(), found);
        QVERIFY(m_ui.messages.isEmpty());
    }

    // A user on a slow line searching all projects and suppliers: more than
    // 100 numbers holding the text are refused with their count; 100 are
    // listed.
    void searchCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("refused");
        QTest::newRow("100") << 100 << false;
        QTest::newRow("101") << 101 << true;
    }
    void searchCount()
    {
        QFETCH(int, count);
        QFETCH(bool, refused);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash) SELECT 'P1',7,'7'||g||'7',"
                                  "'2026-01-05','2026-01-15','2026-02-28' FROM generate_series(1,%1) g")
                       .arg(count));
        makeWindow();
        m_ui.slowNet = true;
        m_main->FromMonth = MaxDate();
        m_main->ToMonth = MaxDate();
        m_ui.messages.clear();
        search(QStringLiteral("7"));
        if (refused) {
            QCOMPARE(m_ui.messages.value(0), QStringLiteral("יש 101 מספרי חשבוניות הכוללות את הספרות: \"7\"\n"
                                                            "נא הוסף ספרות נוספות לחיפוש"));
            QCOMPARE(listed().size(), 0);
        } else {
            QVERIFY(m_ui.messages.isEmpty());
            QCOMPARE(listed().size(), count);
        }
    }

    // "To handle" with three stations: the user's station not signed and
    // the one before it signed, not rejected, not moved to accounting; the
    // box limits it to the first three responsible users of the round.
    void toHandle_data()
    {
        QTest::addColumn<bool>("firstThree");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("first three") << true << QStringList{"B"};
        QTest::newRow("all ten") << false << QStringList{"B", "C"};
    }
    void toHandle()
    {
        QFETCH(bool, firstThree);
        QFETCH(QStringList, found);
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (1,'Site'),(2,'Office'),(3,'Manager');"
            "INSERT INTO nuk.htmAhrai (Pr,Tahana,Sug,UserName,UserName4) VALUES ('P1',1,1,'other',NULL),"
            "('P1',2,1,'dana',NULL),('P1',3,1,'boss','dana')"));
        const QString cols = QStringLiteral("SugSevev,htm1,htm2,htm3,tk_Nidha,WasMovedToHH");
        invoice(QStringLiteral("A"), cols, QStringLiteral("1,0,0,0,0,0"));
        invoice(QStringLiteral("B"), cols, QStringLiteral("1,1,0,0,0,0"));
        invoice(QStringLiteral("C"), cols, QStringLiteral("1,1,1,0,0,0"));
        invoice(QStringLiteral("D"), cols, QStringLiteral("1,1,0,0,0,1"));
        invoice(QStringLiteral("E"), cols, QStringLiteral("1,1,0,0,1,0"));
        invoice(QStringLiteral("F"), cols, QStringLiteral("2,1,0,0,0,0"));
        makeWindow();
        // A user responsible for a station starts on "to handle", with the
        // sign, refuse and hold buttons and the station columns.
        QCOMPARE(frame().Role(), int(THmFrame::RoleToHandle));
        QVERIFY(frame().SpeedButton1->isVisible() && frame().SpeedButton3->isVisible());
        QVERIFY(frame().NukGrid2->ColumnByField(QStringLiteral("htm3")));
        QCOMPARE(frame().NukGrid2->ColumnByField(QStringLiteral("htm2"))->TitleCaption, QStringLiteral("Office"));
        if (!firstThree)
            click(frame().CheckBox9);
        QCOMPARE(frame().CheckBox9->isChecked(), firstThree);
        QCOMPARE(listed(), found);
        // The station columns show what a signature is, not its code.
        TNukTable &list = *m_dm->Tb_Hm2;
        for (list.First(); !list.Eof() && list.FieldByName(QStringLiteral("Hm")).AsString() != QStringLiteral("B");)
            list.Next();
        QCOMPARE(list.FieldByName(QStringLiteral("Hm")).AsString(), QStringLiteral("B"));
        TNukGrid &grid = *frame().NukGrid2;
        QCOMPARE(grid.CellText(*grid.ColumnByField(QStringLiteral("htm1")), m_dm->Tb_Hm2->FieldByName(QStringLiteral("htm1"))),
                 QStringLiteral("כן"));
        QCOMPARE(grid.CellText(*grid.ColumnByField(QStringLiteral("htm2")), m_dm->Tb_Hm2->FieldByName(QStringLiteral("htm2"))),
                 QString());
        // "Mine": every invoice of a round the user is responsible in but
        // the rejected one.
        clickChoice(frame().RadioGroup2, THmFrame::RoleMine);
        QCOMPARE(listed(), (QStringList{"A", "B", "C", "D"}));
        // "To transfer": the last station signed, not moved.
        clickChoice(frame().RadioGroup2, THmFrame::RoleToTransfer);
        QCOMPARE(listed(), QStringList{});
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET htm3=1 WHERE Hm IN ('C','D')"));
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        clickChoice(frame().RadioGroup2, THmFrame::RoleToTransfer);
        QCOMPARE(listed(), QStringList{"C"});
        // Days waiting: empty once the last station signed.
        QVERIFY(m_dm->Tb_Hm2->FieldByName(QStringLiteral("HatimaDays")).IsNull());
        clickChoice(frame().RadioGroup2, THmFrame::RoleRejected);
        QCOMPARE(listed(), QStringList{"E"});
    }

    // Without stations: no days waiting, and "to transfer" is every
    // invoice not moved to accounting.
    void noStations()
    {
        invoice(QStringLiteral("A"), QStringLiteral("WasMovedToHH"), QStringLiteral("0"));
        invoice(QStringLiteral("B"), QStringLiteral("WasMovedToHH"), QStringLiteral("1"));
        makeWindow();
        QVERIFY(!frame().SpeedButton1->isVisible());
        // Where the sign buttons would be, the list says why there are none.
        QVERIFY(frame().LabelNoStations->isVisible());
        QVERIFY(frame().LabelNoStations->text().contains(QStringLiteral("לא הוגדרו תחנות אישור לחשבוניות")));
        QVERIFY(!frame().NukGrid2->ColumnByField(QStringLiteral("HatimaDays")));
        clickChoice(frame().RadioGroup3, THmFrame::AllAccounting);
        QCOMPARE(listed(), (QStringList{"A", "B"}));
        for (TNukTable &list = *m_dm->Tb_Hm2; !list.Eof(); list.Next())
            QVERIFY(list.FieldByName(QStringLiteral("HatimaDays")).IsNull());
        clickChoice(frame().RadioGroup2, THmFrame::RoleToTransfer);
        QCOMPARE(listed(), QStringList{"A"});
        // Stations defined while the program runs count once the list shows
        // again (as after the invoice form closes).
        stations();
        QTest::mouseClick(m_main->SpeedButton1, Qt::LeftButton);
        QTest::mouseClick(m_main->SpeedButton2, Qt::LeftButton);
        QVERIFY(frame().SpeedButton1->isVisible());
        QVERIFY(!frame().LabelNoStations->isVisible());
        QVERIFY(frame().NukGrid2->ColumnByField(QStringLiteral("htm2")));
    }

    // Under the lines: the line's note in the note form, its supplier order
    // previewed, a double-click opens the note's file; under the files: the
    // file opens from its kind's folder.
    void linesAndFilesActions()
    {
        m_db->exec(QStringLiteral(
            "UPDATE nuk.Setup_Ext1 SET TmFilesDir='%1',FilesDirSaveLink=0;"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar,Mevutal) VALUES ('P1',7,101,'2026-01-01',0);"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,ItemSpkTeur,Kam,Prc) VALUES (55,'P1',7,101,'B30','Beton',4,"
            "100);"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,FileName2) VALUES ('P1',7,'TM-7781','2026-01-02','n1.pdf');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam,Prc) VALUES ('P1',7,'TM-7781',1,55,4,100)")
                       .arg(m_dir.path()));
        invoice(QStringLiteral("A"), QStringLiteral("FileName2"), QStringLiteral("'A.pdf'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash,Tm,TmLn) VALUES "
                                  "('P1',7,'A',1,4,4,100,100,'TM-7781',1)"));
        QStringList notes;
        ScriptedDocumentOpener opener;
        QStringList &opened = opener.documents;
        m_dm->NoteFiles->Opener = &opener;
        makeWindow();
        m_main->ShowNoteForm = [&](bool) {
            notes << m_dm->Tb_Tm2->FieldByName(QStringLiteral("Tm")).AsString();
            return false;
        };
        QCOMPARE(listed(), QStringList{"A"});
        QCOMPARE(frame().PageControl3->tabText(0), QStringLiteral("פירוט"));
        QTest::mouseClick(frame().SpeedButton6, Qt::LeftButton);
        QCOMPARE(notes, QStringList{QStringLiteral("TM-7781")});
        frame().NukGrid1->OnDblClick(*frame().NukGrid1);
        QVERIFY2(opened.size() == 1, qPrintable(m_ui.messages.join(QLatin1Char('|'))));
        QVERIFY2(opened.value(0).startsWith(m_dir.path()) && opened.value(0).endsWith(QStringLiteral("/n1.pdf")),
                 qPrintable(opened.value(0)));
        // The order: its preview shows order 101.
        bool previewed = false;
        Dunra::TCopyOrder::PreviewOrderHook = [&](int num) { previewed = num == 101; };
        QTest::mouseClick(frame().SpeedButton7, Qt::LeftButton);
        Dunra::TCopyOrder::PreviewOrderHook = nullptr;
        QVERIFY(previewed);
        // The files tab: the invoice file from the invoice folder.
        m_formServices.listedFileFolder = [](TDataSet &file) {
            return file.FieldByName(QStringLiteral("Sug")).AsInteger() == 1 ? QStringLiteral("/inv/P1/7/") : QString();
        };
        opened.clear();
        QVERIFY(m_dm->Tb_Files->Locate(QStringLiteral("Sug"), 1));
        QTest::mouseClick(frame().SpeedButton11, Qt::LeftButton);
        QCOMPARE(opened, QStringList{QStringLiteral("/inv/P1/7/A.pdf")});
    }

    // The exceptions choice lists an invoice with two such lines once, with
    // or without the cost columns, and the totals are of every line.
    void exceptions_data()
    {
        QTest::addColumn<bool>("cost");
        QTest::newRow("no cost") << false;
        QTest::newRow("cost") << true;
    }
    void exceptions()
    {
        QFETCH(bool, cost);
        invoice(QStringLiteral("TWO"));
        invoice(QStringLiteral("NONE"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash,Failed) VALUES "
            "('P1',7,'TWO',1,2,2,10,10,2),('P1',7,'TWO',2,3,3,10,10,3),('P1',7,'TWO',3,1,1,5,5,0),"
            "('P1',7,'NONE',1,1,1,1,1,1)"));
        makeWindow();
        if (cost)
            click(frame().CheckBox1);
        click(frame().E2);
        QVERIFY(frame().RadioButton2->isChecked());
        QCOMPARE(listed(), QStringList{"TWO"});
        TField &total = m_dm->Tb_Hm2->FieldByName(QStringLiteral("TotMugash"));
        if (cost)
            QCOMPARE(total.AsFloat(), 55.0);
        else
            QVERIFY(total.IsNull());
        // The cost columns show only with their box.
        const int at = frame().NukGrid2->ColumnByField(QStringLiteral("TotMeushar"))->Index();
        QCOMPARE(frame().NukGrid2->Columns(at).Visible, cost);
        click(frame().RadioButton1);
        QCOMPARE(listed(), (QStringList{"NONE", "TWO"}));
    }

    // The column boxes are kept for the user and come back at the next
    // start; a user with nothing kept starts with the boxes unchecked.
    void columnChoices()
    {
        invoice(QStringLiteral("H1"));
        makeWindow();
        QVERIFY(!frame().CheckBox2->isChecked());
        auto visible = [this](const char *field) {
            const TnukColumn *c = frame().NukGrid2->ColumnByField(QLatin1String(field));
            return c && c->Visible;
        };
        QVERIFY(!visible("Rem"));
        click(frame().CheckBox2);
        QVERIFY(visible("Rem"));
        m_main.reset();
        makeWindow();
        QVERIFY(frame().CheckBox2->isChecked());
        QVERIFY(!frame().CheckBox8->isChecked());
        QVERIFY(visible("Rem"));
        QVERIFY(!visible("Tash_Check"));
        // The filters sit above the list, the details below it, all on the
        // screen.
        QVERIFY(frame().GroupBox1->geometry().bottom() < frame().NukGrid2->geometry().top());
        QVERIFY(frame().NukGrid2->geometry().bottom() < frame().PageControl3->geometry().top());
        const QPoint corner = frame().PageControl3->mapTo(m_main.get(), QPoint(0, frame().PageControl3->height()));
        QVERIFY(corner.y() <= 740);
        const QWidget *search = frame().FilterBtn;
        QVERIFY(search->mapTo(m_main.get(), QPoint(search->width(), 0)).x() <= 1366);
        // The invoices view does not make the window wider than the screen.
        QVERIFY2(frame().minimumSizeHint().width() <= 1366, qPrintable(QString::number(frame().minimumSizeHint().width())));
        QVERIFY2(m_main->minimumSizeHint().width() <= 1366, qPrintable(QString::number(m_main->minimumSizeHint().width())));
    }

    // Every title of the invoices and their lines reads whole beside its
    // filter mark, also of the columns a choice shows.
    void titlesWhole()
    {
        stations();
        invoice(QStringLiteral("H1"));
        makeWindow();
        QVERIFY(m_dm->Tb_Hm2->Active());
        click(frame().CheckBox8);
        QStringList cut;
        for (TNukGrid *grid : {frame().NukGrid2, frame().NukGrid1}) {
            auto *header = qobject_cast<TNukGridHeader *>(grid->horizontalHeader());
            QVERIFY(header);
            for (int i = 0; i < grid->ColumnCount(); ++i)
                if (!header->isSectionHidden(i) && header->ShownTitle(i) != grid->Columns(i).Caption())
                    cut << header->ShownTitle(i);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    }

    // Double-click opens the form on the invoice itself; a change written
    // there is in the list when it comes back, on the same invoice.
    void openInvoice()
    {
        invoice(QStringLiteral("A"));
        invoice(QStringLiteral("B"), QStringLiteral("Rem"), QStringLiteral("'old'"));
        makeWindow();
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Hm"), QStringLiteral("B")));
        QString shown;
        m_main->ShowInvoiceForm = [this, &shown] {
            TNukTable &hm = *m_dm->Tb_Hm2;
            shown = hm.FieldByName(QStringLiteral("Hm")).AsString();
            hm.Edit();
            hm.FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("new"));
            hm.Post();
            return true;
        };
        m_main->UpdateDocument();
        QCOMPARE(shown, QStringLiteral("B"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem FROM nuk.Hm WHERE Hm='B'")).toString(), QStringLiteral("new"));
        QCOMPARE(listed(), (QStringList{"A", "B"}));
        TNukTable &list = *m_dm->Tb_Hm2;
        for (list.First(); !list.Eof() && list.FieldByName(QStringLiteral("Hm")).AsString() != QStringLiteral("B");)
            list.Next();
        QCOMPARE(list.FieldByName(QStringLiteral("Hm")).AsString(), QStringLiteral("B"));
        QCOMPARE(m_dm->Tb_Hm2->FieldByName(QStringLiteral("Rem")).AsString(), QStringLiteral("new"));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("בוצע"));
        // An invoice that does not exist: an empty list.
        frame().OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("NOPE"));
        QVERIFY(m_dm->Tb_Hm2->IsEmpty());
        QVERIFY(m_dm->Tb_HmDet2->IsEmpty());
    }

    // Three stations, the user responsible for the first: two selected rows
    // and the sign button sign each without asking for a remark; one row
    // asks. A line with an exception not approved stops the signature.
    void signRows()
    {
        stations();
        for (const char *hm : {"A", "B", "C"})
            invoice(QLatin1String(hm), QStringLiteral("SugSevev"), QStringLiteral("1"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash,Failed) VALUES "
                                  "('P1',7,'C',1,1,1,1,1,8)"));
        makeWindow();
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        QCOMPARE(listed(), (QStringList{"A", "B", "C"}));
        // Several rows: the menu's choice, then the rows picked in the grid.
        frame().N8->trigger();
        QVERIFY(frame().NukGrid2->Options & dgMultiSelect);
        TNukTable &list = *m_dm->Tb_Hm2;
        for (const char *hm : {"A", "B"}) {
            QVERIFY(list.Locate(QStringLiteral("Hm"), QLatin1String(hm)));
            frame().NukGrid2->SelectCurrentRow();
        }
        QCOMPARE(frame().NukGrid2->SelectedRows().size(), 2);
        QTest::mouseClick(frame().SpeedButton1, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Hm||COALESCE(htm1,0),',' ORDER BY Hm) FROM nuk.Hm")).toString(),
                 QStringLiteral("A1,B1,C0"));
        QVERIFY(m_ui.remarkPrompts.isEmpty());
        QVERIFY(!frame().BatchMark);
        QVERIFY(frame().isEnabled());
        // One row: a remark is asked; the exception refuses.
        frame().N8->trigger();
        QVERIFY(list.Locate(QStringLiteral("Hm"), QStringLiteral("C")));
        QVERIFY_THROWS_EXCEPTION(NukAbort, frame().SignatureButtonClick(THmFrame::SignButton));
        QCOMPARE(m_ui.messages.last(),
                 QStringLiteral("קיימים חריגים לא מאושרים - אנא פנה למאשר/ת החשבונות לאישורם. לאחר מכן, יהיה אפשרי "
                                "לאשר את החשבונית."));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(htm1,0) FROM nuk.Hm WHERE Hm='C'")).toInt(), 0);
        m_db->exec(QStringLiteral("UPDATE nuk.HmDet SET Failed=0 WHERE Hm='C'"));
        m_ui.remarks << QStringLiteral("ok");
        frame().SignatureButtonClick(THmFrame::SignButton);
        QCOMPARE(m_ui.remarkPrompts.size(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT htm1 FROM nuk.Hm WHERE Hm='C'")).toInt(), 1);
        QCOMPARE(list.FieldByName(QStringLiteral("htm1")).AsInteger(), qint64(1));
    }

    // A signer an administrator sets while the window is open signs at
    // once; the one replaced no longer can.
    void signerChangedMeanwhile()
    {
        stations();
        m_db->exec(QStringLiteral("UPDATE nuk.htmAhrai SET UserName='boss' WHERE Tahana=1"));
        invoice(QStringLiteral("A"), QStringLiteral("SugSevev"), QStringLiteral("1"));
        invoice(QStringLiteral("B"), QStringLiteral("SugSevev"), QStringLiteral("1"));
        makeWindow();
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        TNukTable &list = *m_dm->Tb_Hm2;
        QVERIFY(list.Locate(QStringLiteral("Hm"), QStringLiteral("A")));
        m_db->exec(QStringLiteral("UPDATE nuk.htmAhrai SET UserName='dana' WHERE Tahana=1"));
        m_ui.remarks << QStringLiteral("ok");
        frame().SignatureButtonClick(THmFrame::SignButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(htm1,0) FROM nuk.Hm WHERE Hm='A'")).toInt(), 1);
        m_db->exec(QStringLiteral("UPDATE nuk.htmAhrai SET UserName='boss' WHERE Tahana=1"));
        QVERIFY(list.Locate(QStringLiteral("Hm"), QStringLiteral("B")));
        m_ui.remarks << QStringLiteral("ok");
        try {
            frame().SignatureButtonClick(THmFrame::SignButton);
        } catch (const NukAbort &) {
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(htm1,0) FROM nuk.Hm WHERE Hm='B'")).toInt(), 0);
    }

    // The typed-totals check stops a signature and a refusal, not a hold.
    void holdSkipsTotals()
    {
        stations();
        invoice(QStringLiteral("A"), QStringLiteral("SugSevev"), QStringLiteral("1"));
        makeWindow();
        int asked = 0;
        frame().CheckTotals = [&asked](bool) {
            ++asked;
            return false;
        };
        QVERIFY_THROWS_EXCEPTION(NukAbort, frame().SignatureButtonClick(THmFrame::SignButton));
        QCOMPARE(asked, 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(htm1,0) FROM nuk.Hm")).toInt(), 0);
        m_ui.remarks << QStringLiteral("waiting for the supplier");
        frame().SignatureButtonClick(THmFrame::HoldButton);
        QCOMPARE(asked, 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT EikuvHatima FROM nuk.Hm")).toInt(), 1);
    }

    // The payment mark: refused on an unapproved invoice (nothing written);
    // set on an approved one; its removal asks the reason, and a cancelled
    // reason leaves the mark and no log row.
    void transferMarks()
    {
        invoice(QStringLiteral("A"));
        makeWindow();
        clickChoice(frame().RadioGroup3, THmFrame::AllAccounting);
        QTest::mouseClick(frame().SpeedButton4, Qt::LeftButton);
        QCOMPARE(m_ui.messages.last(), QStringLiteral("החשבונית לא מאושרת"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT WasMovedToHHKizuz FROM nuk.Hm")).toInt(), 0);
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET TarEishur='2026-01-20'"));
        m_main->RefreshView();
        QTest::mouseClick(frame().SpeedButton4, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT WasMovedToHHKizuz||UserMaavirToHHKizuz FROM nuk.Hm")).toString(),
                 QStringLiteral("1dana"));
        // Removed, the reason cancelled.
        QTest::mouseClick(frame().SpeedButton4, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT WasMovedToHHKizuz FROM nuk.Hm")).toInt(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.WasMovedToHH_Log")).toInt(), 0);
        // Removed with a reason: logged as the payment mark.
        m_ui.remarks << QStringLiteral("paid twice");
        QTest::mouseClick(frame().SpeedButton4, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT WasMovedToHHKizuz FROM nuk.Hm")).toInt(), 0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT IsKizuz||Rem||UserName FROM nuk.WasMovedToHH_Log")).toString(),
                 QStringLiteral("1paid twicedana"));
    }

    // A mark set from the list is told (which invoice, which mark) and the
    // list's row shows it at once, before any refresh; so does its removal.
    void transferMarkShown_data()
    {
        QTest::addColumn<bool>("payment");
        QTest::newRow("accounting") << false;
        QTest::newRow("payment") << true;
    }
    void transferMarkShown()
    {
        QFETCH(bool, payment);
        invoice(QStringLiteral("A"), QStringLiteral("TarEishur"), QStringLiteral("'2026-01-20'"));
        makeWindow();
        clickChoice(frame().RadioGroup3, THmFrame::AllAccounting);
        const QString field = payment ? QStringLiteral("WasMovedToHHKizuz") : QStringLiteral("WasMovedToHH");
        const QString mark = payment ? QStringLiteral("הועבר לתשלום") : QStringLiteral("הועבר להנהח\"ש");
        TNukGrid &grid = *frame().NukGrid2;
        const int column = grid.ColumnByField(field)->Index();
        const auto shown = [&] { return grid.model()->index(0, column).data(Qt::DisplayRole).toString(); };
        QCOMPARE(shown(), QStringLiteral("False"));
        m_ui.messages.clear();
        QTest::mouseClick(payment ? frame().SpeedButton4 : frame().SpeedButton2, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT %1 FROM nuk.Hm").arg(field)).toInt(), 1);
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("חשבונית A סומנה \"%1\".").arg(mark));
        QCOMPARE(shown(), QStringLiteral("True"));
        m_ui.remarks << QStringLiteral("by mistake");
        m_ui.messages.clear();
        QTest::mouseClick(payment ? frame().SpeedButton4 : frame().SpeedButton2, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT %1 FROM nuk.Hm").arg(field)).toInt(), 0);
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("הסימון \"%1\" הוסר מחשבונית A.").arg(mark));
        QCOMPARE(shown(), QStringLiteral("False"));
        // Listing the invoices in handling, one that now carries both marks
        // leaves the list at once; the list stands on the other.
        if (payment)
            return;
        invoice(QStringLiteral("B"), QStringLiteral("TarEishur,WasMovedToHH"), QStringLiteral("'2026-01-21',1"));
        clickChoice(frame().RadioGroup3, THmFrame::InHandling);
        QCOMPARE(listed(), (QStringList{"A", "B"}));
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Hm"), QStringLiteral("B")));
        QTest::mouseClick(frame().SpeedButton4, Qt::LeftButton);
        QCOMPARE(listed(), QStringList{"A"});
        QCOMPARE(m_dm->Tb_Hm2->FieldByName(QStringLiteral("Hm")).AsString(), QStringLiteral("A"));
    }

    // A supplier and a project another user added while the window runs
    // are named in the list's columns once it is read again, as at a start.
    void namesAddedMeanwhile()
    {
        invoice(QStringLiteral("A"));
        makeWindow();
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (8,'Steel')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P2','Harbour',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash) VALUES "
                                  "('P2',8,'B','2026-01-05','2026-01-15','2026-02-28')"));
        clickChoice(frame().RadioGroup3, THmFrame::AllAccounting);
        QCOMPARE(listed(), (QStringList{"A", "B"}));
        TNukGrid &grid = *frame().NukGrid2;
        const auto shown = [&](const char *field) {
            return grid.model()->index(grid.currentIndex().row(), grid.ColumnByField(QLatin1String(field))->Index())
                .data(Qt::DisplayRole).toString();
        };
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Hm"), QStringLiteral("B")));
        QCOMPARE(shown("LookSpk"), QStringLiteral("Steel"));
        QCOMPARE(shown("LookPr"), QStringLiteral("Harbour"));
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Hm"), QStringLiteral("A")));
        QCOMPARE(shown("LookSpk"), QStringLiteral("Cement"));
    }

    // A link to one invoice lists the search for its number and stands on
    // its project and supplier; the expenses application's "open" shows
    // the form on its invoice, or on nothing when none matches.
    void launchModes()
    {
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (8,'Steel')"));
        invoice(QStringLiteral("1234"));
        invoice(QStringLiteral("5555"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,ExpensePr,ExpenseGrp,ExpenseSaif,"
                                  "ExpenseorderNum) VALUES ('P1',8,'1234','2026-01-05','2026-01-15','2026-02-28',5,'G',"
                                  "'S','O')"));
        makeWindow();
        TLaunchRequest link;
        link.Mode = TLaunchRequest::TMode::Link;
        link.Pr = QStringLiteral("P1");
        link.Spk = QStringLiteral("8");
        link.Hm = QStringLiteral("1234");
        QVERIFY(!m_main->RunInvoiceLaunch(link));
        QVERIFY(frame().FilterBtn->isChecked());
        QCOMPARE(frame().FilterText->text(), QStringLiteral("1234"));
        QCOMPARE(listed(), (QStringList{"1234", "1234"}));
        QCOMPARE(m_dm->Tb_Hm2->FieldByName(QStringLiteral("Spk")).AsInteger(), qint64(8));

        QStringList shown;
        m_main->ShowInvoiceForm = [&] {
            TNukTable &hm = *m_dm->Tb_Hm2;
            shown << (hm.IsEmpty() ? QStringLiteral("-") : hm.FieldByName(QStringLiteral("Spk")).AsString());
            return false;
        };
        TLaunchRequest open;
        open.Mode = TLaunchRequest::TMode::OpenInvoice;
        open.ExpensePr = QStringLiteral("5");
        open.ExpenseGrp = QStringLiteral("G");
        open.ExpenseSaif = QStringLiteral("S");
        open.ExpenseOrderNum = QStringLiteral("O");
        open.InvoiceNumber = QStringLiteral("1234");
        QVERIFY(m_main->RunInvoiceLaunch(open));
        open.ExpenseSaif = QStringLiteral("X");
        QVERIFY(m_main->RunInvoiceLaunch(open));
        QCOMPARE(shown, (QStringList{"8", "-"}));
    }

    // Customers 1000/1070: the new invoice the expenses application hands
    // over is saved with its link and without the header's checks (here the
    // future date that a typed invoice is refused for).
    void expenseHandOver()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1000"));
        ResetCustomerNumberCache();
        m_db->exec(QStringLiteral("INSERT INTO companydb.Kbl (Kbl,Spk) VALUES ('K7',7)"));
        m_db->exec(QStringLiteral("INSERT INTO zoredavov.Projects (PrId,Name,PrDbKbl) VALUES (5,'Towers','P1')"));
        makeWindow();
        QString refusal;
        m_main->ShowInvoiceForm = [&] {
            TNukTable &hm = *m_dm->Tb_Hm2;
            hm.FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
            hm.FieldByName(QStringLiteral("Hm")).SetAsString(QStringLiteral("E1"));
            hm.FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate::currentDate().addDays(3), QTime()));
            try {
                hm.Post();
            } catch (const NukAbort &) {
                refusal = m_ui.messages.value(0);
                hm.Cancel();
            }
            return true;
        };
        TLaunchRequest request;
        request.Mode = TLaunchRequest::TMode::NewInvoice;
        request.Pr = QStringLiteral("P1");
        request.Spk = QStringLiteral("0");
        request.ExpensePr = QStringLiteral("5");
        request.ExpenseGrp = QStringLiteral("G");
        request.ExpenseSaif = QStringLiteral("S");
        request.ExpenseOrderNum = QStringLiteral("O");
        QVERIFY(m_main->RunInvoiceLaunch(request));
        QCOMPARE(refusal, QString());
        QCOMPARE(m_db->value(QStringLiteral("SELECT ExpensePr||'/'||ExpenseGrp||'/'||ExpenseSaif||'/'||ExpenseorderNum "
                                            "FROM nuk.Hm WHERE Hm='E1'"))
                     .toString(),
                 QStringLiteral("5/G/S/O"));
    }

    // The bulk tool, the superuser's only: signing the listed invoices dated
    // before a day; undoing bulk signatures leaves an invoice approved by
    // its approved box; signing the whole database asks twice and logs each
    // invoice.
    void bulkSignatures()
    {
        stations();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P2','Mall',1)"));
        invoice(QStringLiteral("EARLY"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash) VALUES "
                                  "('P1',7,'LATE','2026-03-05','2026-01-15','2026-02-28'),"
                                  "('P2',7,'OTHER','2026-01-01','2026-01-15','2026-02-28')"));
        invoice(QStringLiteral("BOX"), QStringLiteral("TarEishur,UserMeasher"), QStringLiteral("'2026-01-10','dana'"));
        makeWindow();
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_main->RefreshView();
        QCOMPARE(listed(), (QStringList{"BOX", "EARLY", "LATE"}));
        QCOMPARE(frame().BulkSignatures(0, QDate(2026, 2, 1)), -1); // not a superuser
        m_ui.superUser = true;
        m_ui.messages.clear();
        QCOMPARE(frame().BulkSignatures(0, QDate(2026, 2, 1)), 2);
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("2 רשומות עודכנו"));
        const QString codes = QStringLiteral(
            "SELECT string_agg(Hm||':'||COALESCE(htm1,0)||COALESCE(htm9,0)||(TarEishur IS NOT NULL),',' ORDER BY Hm) "
            "FROM nuk.Hm");
        QCOMPARE(m_db->value(codes).toString(), QStringLiteral("BOX:11true,EARLY:11true,LATE:00false,OTHER:00false"));
        // Undo: the box-approved invoice keeps its approval.
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET htm1=0,htm2=0,htm3=0,htm4=0,htm5=0,htm6=0,htm7=0,htm8=0,htm9=0 WHERE Hm='BOX'"));
        QCOMPARE(frame().BulkSignatures(1), 1);
        QCOMPARE(m_db->value(codes).toString(), QStringLiteral("BOX:00true,EARLY:00false,LATE:00false,OTHER:00false"));
        // The whole database: the second question cancelled, nothing.
        m_ui.answers = {true, false};
        QCOMPARE(frame().BulkSignatures(2), -1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.htmLog")).toInt(), 0);
        m_ui.answers = {true, true};
        QCOMPARE(frame().BulkSignatures(2), 4);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm WHERE WasMovedToHH=1 AND htm3=1")).toInt(), 4);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(DISTINCT Hm) FROM nuk.htmLog")).toInt(), 4);
    }

    // The factor as typed: numbers only, greater than 0.
    void copyFactor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("factor");
        QTest::newRow("half") << "0.5" << 0.5;
        QTest::newRow("comma") << "0,5" << 0.5;
        QTest::newRow("whole") << " 2 " << 2.0;
        QTest::newRow("letters") << "0,5x" << -1.0;
        QTest::newRow("sql") << "1);DELETE FROM Hm;--" << -1.0;
        QTest::newRow("zero") << "0" << -1.0;
        QTest::newRow("negative") << "-1" << -1.0;
        QTest::newRow("empty") << "" << -1.0;
    }
    void copyFactor()
    {
        QFETCH(QString, text);
        QFETCH(double, factor);
        double got = 0;
        const bool ok = Dunra::TPizulHm::ParseFactor(text, got);
        QCOMPARE(ok, factor > 0);
        if (ok)
            QCOMPARE(got, factor);
    }

    // A copy at 0.5: every Kam… column and ForcedKam halved, prices, line
    // numbers and note references kept; no approval, signatures or marks;
    // the remark says where it came from. Into a project that already has
    // that invoice: nothing copied.
    void copyInvoice()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P2','Mall',1)"));
        invoice(QStringLiteral("H1"), QStringLiteral("TarEishur,UserMeasher,htm1,Tar_htm1,User_htm1,WasMovedToHH,Rem"),
                QStringLiteral("'2026-01-10','dana',1,'2026-01-10','dana',1,'source'"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash,KamHuzman,ForcedKam,Prc,PrcMugash) VALUES "
            "('P1',7,'H1',1,'T1',3,10,8,12,6,100,90),('P1',7,'H1',2,NULL,NULL,4,4,NULL,NULL,5,5)"));
        Dunra::TPizulHm::CopyInvoice(*m_dm, QStringLiteral("P1"), 7, QStringLiteral("H1"), QStringLiteral("P2"), 0.5,
                                     QStringLiteral("Tower"));
        QCOMPARE(m_db->value(QStringLiteral(
                                 "SELECT string_agg(Ln||':'||COALESCE(Tm,'-')||'/'||COALESCE(TmLn,0)||' '||Kam||' '||KamMugash||"
                                 "' '||COALESCE(KamHuzman,-1)||' '||COALESCE(ForcedKam,-1)||' '||Prc||' '||PrcMugash,',' "
                                 "ORDER BY Ln) FROM nuk.HmDet WHERE Pr='P2'"))
                     .toString(),
                 QStringLiteral("1:T1/3 5 4 6 3 100 90,2:-/0 2 2 -1 -1 5 5"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(TarEishur::text,'')||COALESCE(UserMeasher,'')||"
                                            "COALESCE(htm1::text,'')||COALESCE(User_htm1,'')||WasMovedToHH||Rem "
                                            "FROM nuk.Hm WHERE Pr='P2'"))
                     .toString(),
                 QStringLiteral("0הועתק מפרויקט Tower - לא לתשלום"));
        // The source is unchanged.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Kam FROM nuk.HmDet WHERE Pr='P1' AND Ln=1")).toDouble(), 10.0);
        // Again into P2: the key refuses it and no line is added.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 Dunra::TPizulHm::CopyInvoice(*m_dm, QStringLiteral("P1"), 7, QStringLiteral("H1"),
                                                              QStringLiteral("P2"), 2, QStringLiteral("Tower")));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.HmDet WHERE Pr='P2'")).toInt(), 2);
        QCOMPARE(m_db->value(QStringLiteral("SELECT SUM(Kam) FROM nuk.HmDet WHERE Pr='P2'")).toDouble(), 7.0);
    }

    // The two logs of the list's menu read in the program's language: the
    // window's caption and its column titles.
    void logListsInProgramLanguage_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("Hebrew") << true
                                << QStringList{QStringLiteral("לוג ביטול העברות להנהח\"ש|תאריך|שם משתמש|לתשלום|סיבה|לא"),
                                               QStringLiteral("לוג מחיקת חשבוניות|תאריך|פרויקט|ספק|חשבונית|נמחק ע\"י|סיבה")};
        QTest::newRow("English") << false
                                 << QStringList{QStringLiteral("Accounting transfer cancellation log|Date|User name|To pay|Reason|No"),
                                                QStringLiteral("Deleted invoices log|Date|Project|Supplier|Invoice|Deleted by|Reason")};
    }
    void logListsInProgramLanguage()
    {
        QFETCH(bool, hebrew);
        invoice(QStringLiteral("A"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.WasMovedToHH_Log (Pr,Spk,Hm,Tar,IsKizuz,Rem,UserName) VALUES "
            "('P1',7,'A','2026-01-08',0,'wrong month','dana')"));
        HebrewInterface = hebrew;
        const auto back = qScopeGuard([] { HebrewInterface = true; });
        makeWindow();
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Hm"), QStringLiteral("A")));
        QStringList shown;
        frame().ShowList = [&](const QString &caption, TQuery &q, const QString &fields, const QString &) {
            QStringList line{caption};
            for (const QString &f : fields.split(QLatin1Char(';')))
                line << q.FieldByName(f).DisplayName();
            if (q.FindField(QStringLiteral("IsKizuz")) && !q.IsEmpty())
                line << q.FieldByName(QStringLiteral("IsKizuz")).DisplayText();
            shown << line.join(QLatin1Char('|'));
        };
        frame().N5->trigger();
        frame().N7->trigger();
        QTEST(shown, "shown");
    }

    // The list's menu: the signature details, the two logs, the payment
    // data and printing every listed invoice; the old-files move waits.
    void listMenu()
    {
        stations();
        invoice(QStringLiteral("A"), QStringLiteral("SugSevev,htm1,User_htm1,Tar_htm1,htm2"),
                QStringLiteral("1,1,'dana','2026-01-07 09:30',2"));
        invoice(QStringLiteral("B"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.WasMovedToHH_Log (Pr,Spk,Hm,Tar,IsKizuz,Rem,UserName) VALUES "
            "('P1',7,'A','2026-01-08',0,'wrong month','dana'),('P1',7,'A','2026-01-09',1,'paid twice','ghost');"
            "INSERT INTO nuk.HmDeleted (Pr,Spk,Hm,Tar,Rem,UserName) VALUES ('P1',7,'Z','2026-01-03','duplicate','dana')"));
        makeWindow();
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        TNukTable &list = *m_dm->Tb_Hm2;
        QVERIFY(list.Locate(QStringLiteral("Hm"), QStringLiteral("A")));
        frame().N1->trigger();
        QCOMPARE(m_ui.memos.size(), 1);
        QCOMPARE(m_ui.memos[0].caption, QStringLiteral("פרוט חתימות"));
        QCOMPARE(m_ui.memos[0].lines, (QStringList{QStringLiteral("Site\tDana Levi\t (07/01/2026 09:30)"),
                                                   QStringLiteral("Office\tאוטומטי\t ()"),
                                                   QStringLiteral("Manager\tלא חתום\t ()")}));
        QStringList shown;
        frame().ShowList = [&](const QString &caption, TQuery &q, const QString &fields, const QString &) {
            shown << caption + QLatin1Char('|') + fields;
            for (q.First(); !q.Eof(); q.Next()) {
                QStringList row;
                for (const QString &f : fields.split(QLatin1Char(';')))
                    row << q.FieldByName(f).DisplayText();
                shown << row.join(QLatin1Char('/'));
            }
        };
        frame().N5->trigger();
        frame().N7->trigger();
        QCOMPARE(shown, (QStringList{QStringLiteral("לוג ביטול העברות להנהח\"ש|Tar;FullName;IsKizuz;Rem"),
                                     shown.value(1), shown.value(2),
                                     QStringLiteral("לוג מחיקת חשבוניות|Tar;TeurPr;SpkName;Hm;DeletedBy;Rem"),
                                     shown.value(4)}));
        // Latest first; the user's full name, else the name as logged.
        QVERIFY2(shown.value(1).endsWith(QStringLiteral("/ghost/כן/paid twice")), qPrintable(shown.value(1)));
        QVERIFY2(shown.value(2).endsWith(QStringLiteral("/Dana Levi/לא/wrong month")), qPrintable(shown.value(2)));
        QVERIFY2(shown.value(4).endsWith(QStringLiteral("/Tower/Cement/Z/Dana Levi/duplicate")), qPrintable(shown.value(4)));

        // Payment data: OK stores, Cancel leaves nothing.
        for (bool ok : {false, true}) {
            frame().ShowTashForm = [&, ok](Dunra::TTashForm &) {
                list.Edit();
                list.FieldByName(QStringLiteral("Tash_Check")).SetAsString(QStringLiteral("4455"));
                return ok;
            };
            frame().N2->trigger();
            QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(Tash_Check,'-') FROM nuk.Hm WHERE Hm='A'")).toString(),
                     ok ? QStringLiteral("4455") : QStringLiteral("-"));
            QVERIFY(!list.IsEditing());
        }

        // Print all: each listed invoice to the printer, then the first row.
        QStringList printed;
        m_services.printInvoice = [&](Dunra::TDM &, const Dunra::TInvoicePrintRequest &r) {
            printed << r.Hm + QString::number(int(r.Mode));
            return true;
        };
        QVERIFY(list.Locate(QStringLiteral("Hm"), QStringLiteral("B")));
        frame().N11->trigger();
        printed.sort();
        QCOMPARE(printed, (QStringList{QStringLiteral("A1"), QStringLiteral("B1")}));
        QCOMPARE(list.RecNo(), 1);
        // The old files' move is the superuser's.
        QVERIFY(!frame().N9->isVisible());
    }

    // "הדפס את כל החשבוניות", found from the list's print entries and chosen
    // as a user does, sends every listed invoice to the printer through the
    // program's own printout, on lines of 9-digit and negative amounts, the
    // longest item codes and long names: each invoice's pages print every
    // amount, date and code whole, on one line inside its cell and read
    // back from the PDF, and its sums are the sums of its printed lines.
    void printAllPrintsValuesWhole()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET LongHmRep=1;"
                                  "UPDATE dbkbl.Spk SET Name='Beton Ready-mix Supplies of the Northern District' WHERE Spk=7"));
        const QString longName = QStringLiteral("Ready-mix concrete B-30 pumped to upper floors, additives");
        for (const char *hm : {"H-2026-000123", "H-2026-000124"}) {
            invoice(QLatin1String(hm), QStringLiteral("SugSevev,AhuzMam"), QStringLiteral("1,17"));
            m_db->exec(QStringLiteral(
                "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Teur,TeurYm,Item,KamMugash,PrcMugash,Kam,Prc) VALUES "
                "('P1',7,'%1',1,'%2','m3','01.01.01.0020',250,1250000.5,250,1250000.5),"
                "('P1',7,'%1',2,'%2','m3','01.01.01.0007',-3,3000000,-3,2999999.99),"
                "('P1',7,'%1',3,'%2','m3','01.01.01.9990',1,-123456789.12,1,-123456789.12)")
                           .arg(QLatin1String(hm), longName));
        }
        TQRPrinter::SetPrinterLister([] { return QStringList{QStringLiteral("Office")}; });
        const auto back = qScopeGuard([] { TQRPrinter::SetPrinterLister({}); });
        // The program's own printout of an invoice.
        m_services.printInvoice = [](Dunra::TDM &dm, const Dunra::TInvoicePrintRequest &r) {
            return Dunra::PrintInvoiceRequest(dm, r);
        };
        makeWindow();
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        QCOMPARE(listed(), (QStringList{"H-2026-000123", "H-2026-000124"}));
        PrintEntryWalk walk;
        walk.RunEveryEntryOf(&frame());
        qInfo("entries: %s", qPrintable(walk.entries.join(QStringLiteral(", "))));
        const QStringList unwalked = walk.Unwalked(&frame(), {});
        QVERIFY2(unwalked.isEmpty(), qPrintable(unwalked.join(QStringLiteral(", "))));
        QVERIFY2(m_ui.messages.isEmpty(), qPrintable(m_ui.messages.join(QLatin1Char('\n'))));
        QCOMPARE(int(walk.Printouts()), 2);
        QVERIFY2(walk.ValuesNotWhole().isEmpty(), qPrintable(walk.ValuesNotWhole()));
        QVERIFY2(walk.totals.isEmpty(), qPrintable(walk.totals.join(QLatin1Char('\n'))));
        // Each invoice's sums are the sums of its lines as printed.
        for (const KeptPrintout &out : walk.Kept()) {
            for (const auto &[lineName, sumName] :
                 {std::pair{"ShkMugash", "SumMugash"}, std::pair{"ShkMeushar", "SumMeushar"}}) {
                double lines = 0, sum = qQNaN();
                int count = 0;
                for (const TReportPage &page : out.pages.pages)
                    for (const TReportPrimitive &prim : page.primitives) {
                        if (prim.name == QLatin1String(lineName)) {
                            lines += KeptPrintouts::PrintedAmount(prim.text);
                            ++count;
                        } else if (prim.name == QLatin1String(sumName)) {
                            sum = KeptPrintouts::PrintedAmount(prim.text);
                        }
                    }
                QCOMPARE(count, 3);
                QVERIFY2(qAbs(sum - lines) < 0.005, qPrintable(out.title + QLatin1Char(' ') + QLatin1String(sumName)));
            }
            const QString text = PdfTextOf(out.pages);
            if (!text.isEmpty())
                for (const char *value : {"01.01.01.0020", "01.01.01.9990", "312,500,125.00"})
                    QVERIFY2(text.contains(QLatin1String(value)), value);
        }
    }

    // The old files' move: shown to the superuser, checked again at the run,
    // the project question passed on, the failures and "הסתיים" in the memo.
    void oldInvoiceFiles()
    {
        QList<bool> runs;
        m_services.moveOldFiles = [&runs](bool only999, const std::function<void(const QString &)> &done) {
            runs << only999;
            done(QStringLiteral("Pr=P1, Spk=7, Hm=1/2"));
            return QStringList{QStringLiteral("נכשל - Pr=P1, Spk=7, Hm=3/4\nהקובץ לא נמצא: x")};
        };
        m_ui.superUser = true;
        makeWindow();
        QVERIFY(frame().N9->isVisible());
        QVERIFY(frame().N9->isEnabled());
        for (bool only999 : {true, false}) {
            m_ui.answers = {only999};
            frame().N9->trigger();
        }
        QCOMPARE(runs, (QList<bool>{true, false}));
        QCOMPARE(m_ui.questions.count(QStringLiteral("האם רק את פרויקט 999 ?")), 2);
        QCOMPARE(m_ui.memos.size(), 2);
        QCOMPARE(m_ui.memos[1].caption, QStringLiteral("דו\"ח שגויים"));
        QCOMPARE(m_ui.memos[1].lines, (QStringList{QStringLiteral("נכשל - Pr=P1, Spk=7, Hm=3/4\nהקובץ לא נמצא: x"),
                                                   QStringLiteral("הסתיים")}));
        // Rights can change under an open window: the run asks again.
        m_ui.superUser = false;
        frame().N9->trigger();
        QCOMPARE(runs.size(), 2);
        QCOMPARE(m_ui.memos.size(), 2);
        QCOMPARE(m_ui.messages.value(m_ui.messages.size() - 1), QStringLiteral("רק מנהל המערכת רשאי להעביר קבצי חשבוניות."));
    }

    // The platform's answer: only JSON whose "status" is true marks the
    // invoice; every other answer, an error status or a certificate nobody
    // trusts leaves it unmarked and is told.
    void platformAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("marked");
        QTest::newRow("true") << 200 << QByteArray(R"({"status":true})") << true << true;
        QTest::newRow("\"true\"") << 200 << QByteArray(R"( {"status":"true","id":5} )") << true << true;
        QTest::newRow("false") << 200 << QByteArray(R"({"status":false})") << true << false;
        QTest::newRow("missing") << 200 << QByteArray(R"({"ok":true})") << true << false;
        QTest::newRow("not JSON") << 200 << QByteArray("status true") << true << false;
        QTest::newRow("500") << 500 << QByteArray(R"({"status":true})") << true << false;
        QTest::newRow("untrusted") << 200 << QByteArray(R"({"status":true})") << false << false;
    }
    void platformAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, trusted);
        QFETCH(bool, marked);
        const auto maker = online();
        FakeDocServer server(trusted ? m_certs.certFile : m_certs.badCertFile,
                             trusted ? m_certs.keyFile : m_certs.badKeyFile);
        server.script(QStringLiteral("/api/from_nuk_to_setcontrol"), status, body);
        platformHost(server.address());
        invoiceWithLine(QStringLiteral("A"));
        makeWindow();
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        clickChoice(frame().RadioGroup3, THmFrame::AllAccounting);
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Hm"), QStringLiteral("A")));
        frame().N13->trigger();
        QVERIFY2(m_db->value(QStringLiteral("SELECT WasMovedToHH FROM nuk.Hm")).toInt() == (marked ? 1 : 0),
                 qPrintable(m_ui.messages.join(QLatin1Char('|')) + m_ui.errors.join(QLatin1Char('|'))));
        QCOMPARE(m_ui.messages.last().startsWith(QStringLiteral("החשבונית לא הועברה לפלטפורמת החשבוניות: ")), !marked);
        if (marked)
            QCOMPARE(m_ui.messages.last(), QStringLiteral("נרשם בהנהח\"ש"));
        if (trusted) {
            QCOMPARE(server.requests().size(), 1);
            const QJsonDocument sent = QJsonDocument::fromJson(server.requests().at(0).body);
            QCOMPARE(sent.object().value(QStringLiteral("hm")).toArray().at(0).toObject().value(QStringLiteral("Hm")).toString(),
                     QStringLiteral("A"));
        }
        // The invoice file sent with it is the program's invoice file.
        QCOMPARE(m_formServices.calls.count(QStringLiteral("InvoiceFilePath")), 1);
        // No platform configured: told, nothing sent.
        platformHost(QString());
        frame().PostToPlatform(false);
        QCOMPARE(m_ui.messages.last(), QStringLiteral("החשבונית לא הועברה לפלטפורמת החשבוניות: לא הוגדרה כתובת הפלטפורמה"));
    }

    // The last station's signature, once stored: the PDF of the invoice
    // written through the printout and the one post to the platform; the
    // earlier stations do neither.
    void lastStation()
    {
      try {
        const auto maker = online();
        FakeDocServer server(m_certs.certFile, m_certs.keyFile);
        server.script(QStringLiteral("/api/from_nuk_to_setcontrol"), 200, R"({"status":true})");
        platformHost(server.address());
        const QString pdfDir = m_dir.filePath(QStringLiteral("pdf"));
        QVERIFY(QDir().mkpath(pdfDir));
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET Hm_PDF_FilesDir='%1',SendHmToSetControl=1").arg(pdfDir));
        stations();
        m_db->exec(QStringLiteral("UPDATE nuk.htmAhrai SET UserName='rina' WHERE Tahana=3"));
        invoiceWithLine(QStringLiteral("A"));
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET TarEishur=NULL"));
        QStringList pdfs;
        m_services.printInvoice = [&](Dunra::TDM &dm, const Dunra::TInvoicePrintRequest &r) {
            // What the printout reads: the stored signatures.
            pdfs << r.PdfFile + QLatin1Char('|') +
                        m_db->value(QStringLiteral("SELECT htm3 FROM nuk.Hm WHERE Hm='A'")).toString();
            Q_UNUSED(dm);
            QFile f(r.PdfFile);
            return f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4") > 0;
        };
        makeWindow();
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Hm"), QStringLiteral("A")));
        m_ui.remarks << QStringLiteral("site ok");
        try {
            frame().SignatureButtonClick(THmFrame::SignButton);
        } catch (const NukAbort &) {
            QFAIL(qPrintable(m_ui.messages.join(QLatin1Char('|'))));
        }
        SecurityForm->UserName = QStringLiteral("boss");
        m_ui.user = QStringLiteral("boss");
        m_ui.remarks << QStringLiteral("office ok");
        frame().SignatureButtonClick(THmFrame::SignButton);
        QVERIFY(pdfs.isEmpty());
        QCOMPARE(server.requests().size(), 0);
        SecurityForm->UserName = QStringLiteral("rina");
        m_ui.user = QStringLiteral("rina");
        m_ui.remarks << QStringLiteral("approved");
        frame().SignatureButtonClick(THmFrame::SignButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT htm1||','||htm2||','||htm3 FROM nuk.Hm")).toString(),
                 QStringLiteral("1,1,1"));
        QCOMPARE(pdfs, QStringList{pdfDir + QStringLiteral("/P1/7/A.pdf|1")});
        QVERIFY(QFile::exists(pdfDir + QStringLiteral("/P1/7/A.pdf")));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT WasMovedToHH||UserMaavirToHH FROM nuk.Hm")).toString(),
                 QStringLiteral("1rina"));
        QVERIFY(m_ui.messages.contains(QStringLiteral("נרשם בהנהח\"ש")));
      } catch (const NukAbort &) { QFAIL(qPrintable(QStringLiteral("aborted: ") + m_ui.messages.join(QLatin1Char('|')))); }
    }

    // At customers 1140/1750 and 1310 an invoice blocked in its export
    // coding is refused before any station signs.
    void exportBlock()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=1310"));
        ResetCustomerNumberCache();
        bool blocked = true;
        m_formServices.checkNotBlocked = [&](Dunra::TDM &dm) {
            if (blocked) {
                dm.Ui().ShowMessage(QStringLiteral("חשבונית חסומה לאישור"));
                throw NukAbort();
            }
        };
        stations();
        invoiceWithLine(QStringLiteral("A"));
        makeWindow();
        clickChoice(frame().RadioGroup2, THmFrame::RoleAll);
        QVERIFY(m_dm->Tb_Hm2->Locate(QStringLiteral("Hm"), QStringLiteral("A")));
        QVERIFY_THROWS_EXCEPTION(NukAbort, frame().SignatureButtonClick(THmFrame::SignButton));
        QCOMPARE(m_ui.messages.last(), QStringLiteral("חשבונית חסומה לאישור"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(htm1,0) FROM nuk.Hm")).toInt(), 0);
        blocked = false;
        m_ui.remarks << QStringLiteral("ok");
        frame().SignatureButtonClick(THmFrame::SignButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT htm1 FROM nuk.Hm")).toInt(), 1);
    }

    // The invoice window's boxes run the list's actions: the station box
    // signs, "נדחה" releases the lines from their notes, "הועבר לתשלום"
    // refuses an unapproved invoice, and the copy shows the copied invoice.
    void formBoxes()
    {
        stations();
        invoiceWithLine(QStringLiteral("A"));
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET TarEishur=NULL;"
                                  "UPDATE nuk.HmDet SET Tm='T1',TmLn=2,ForcedKam=1;"
                                  "INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P2','Mall',1)"));
        makeWindow();
        Dunra::THmForm form(*m_dm, m_services, m_formServices, m_search, m_main.get());
        form.Frame = &frame();
        m_main->HmFrame->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("A"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Not approved yet: the payment mark is refused.
        click(form.CheckBox4);
        QCOMPARE(m_ui.messages.last(), QStringLiteral("החשבונית לא מאושרת"));
        QVERIFY(!form.CheckBox4->isChecked());
        QCOMPARE(m_db->value(QStringLiteral("SELECT WasMovedToHHKizuz FROM nuk.Hm")).toInt(), 0);

        QVERIFY(form.CheckBox1->isVisible());
        QCOMPARE(form.CheckBox1->text(), QStringLiteral("Site"));
        m_ui.remarks << QStringLiteral("site ok");
        click(form.CheckBox1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT htm1 FROM nuk.Hm")).toInt(), 1);
        QCOMPARE(form.CheckBox1->text(), QStringLiteral("Office"));
        QVERIFY(!form.CheckBox1->isChecked());

        // Rejection: cancelled → nothing; with a reason → the lines freed.
        click(form.CheckBox5);
        QVERIFY(!form.CheckBox5->isChecked());
        QCOMPARE(m_db->value(QStringLiteral("SELECT tk_Nidha FROM nuk.Hm")).toInt(), 0);
        m_ui.remarks << QStringLiteral("wrong prices");
        click(form.CheckBox5);
        QCOMPARE(m_db->value(QStringLiteral("SELECT tk_Nidha||b2b_rem||tk_NidhaBy FROM nuk.Hm")).toString(),
                 QStringLiteral("1wrong pricesdana"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(Tm,'-')||COALESCE(TmLn,0)||COALESCE(Kam,-1)||"
                                            "COALESCE(ForcedKam,-1) FROM nuk.HmDet"))
                     .toString(),
                 QStringLiteral("-0-1-1"));
        QVERIFY(form.CheckBox5->isChecked());
        QVERIFY(!form.CheckBox5->isEnabled());
        QCOMPARE(m_dm->Tb_HmDet2->FieldByName(QStringLiteral("Tm")).AsString(), QString());

        // The copy: the dialog's choice, then the window on the copy.
        form.ShowPizulHm = [&](Dunra::TPizulHm &) {
            Dunra::TPizulHm::CopyInvoice(*m_dm, QStringLiteral("P1"), 7, QStringLiteral("A"), QStringLiteral("P2"), 1,
                                         QStringLiteral("Tower"));
            m_main->HmFrame->OpenSingleInvoice(QStringLiteral("P2"), 7, QStringLiteral("A"));
            return true;
        };
        QVERIFY(form.SpeedButton13->isEnabled());
        QTest::mouseClick(form.SpeedButton13, Qt::LeftButton);
        QCOMPARE(m_dm->Tb_Hm2->FieldByName(QStringLiteral("Pr")).AsString(), QStringLiteral("P2"));
        form.hide();
    }

    // "מאושר" without stations: today and the user, cleared again.
    void approvedBox()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET UseStatusMeusharForHM=1"));
        invoiceWithLine(QStringLiteral("A"));
        m_db->exec(QStringLiteral("UPDATE nuk.Hm SET TarEishur=NULL"));
        makeWindow();
        Dunra::THmForm form(*m_dm, m_services, m_formServices, m_search, m_main.get());
        form.Frame = &frame();
        form.Today = [] { return QDate(2026, 2, 3); };
        m_main->HmFrame->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("A"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.CheckBox3->isVisible());
        QVERIFY(!form.CheckBox1->isVisible());
        click(form.CheckBox3);
        QCOMPARE(m_db->value(QStringLiteral("SELECT CAST(TarEishur AS date)||UserMeasher FROM nuk.Hm")).toString(),
                 QStringLiteral("2026-02-03dana"));
        QVERIFY(form.CheckBox3->isChecked());
        click(form.CheckBox3);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm WHERE TarEishur IS NULL AND UserMeasher IS NULL"))
                     .toInt(),
                 1);
        form.hide();
    }
};

QTEST_MAIN(tst_HmFrame)
#include "tst_HmFrame.moc"
