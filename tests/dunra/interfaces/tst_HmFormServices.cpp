// The invoice window offscreen with the program's own routines installed, as
// a user reaches them: the print button and the preview's PDF (the printed
// mark only after output), the totals check before printing, the invoice
// file box (attach, drop, open, unlink), the key change with its files and
// the export coding status of the customers that code invoices.
#include "dunra/interfaces/InvoicePrintout.h"
#include "dunra/interfaces/InvoiceWindowServices.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/HmForm.h"
#include "dunra/documents/InvoicePrintRequest.h"
#include "dunra/interfaces/MainWindowProgramServices.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/NoteFiles.h"
#include "dunra/documents/UpdateMainInfo.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/office/OfficeFiles.h"
#include "tests/dunra/documents/ScriptedDocumentOpener.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/ExportedFiles.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/ReportSending.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>

class tst_HmFormServices : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedSupplierItemSearch m_search;
    // The program's own printout and routines.
    Dunra::TMainWindowProgramServices m_program{m_search};
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<Dunra::THmForm> m_form;
    Dunra::TInvoiceWindowServices m_services;
    QStringList m_opened;
    // The invoice's files as the data module's document opener is asked to
    // open them.
    ScriptedDocumentOpener m_opener;

    void exec(const QString &sql) { m_db->exec(sql); }
    QVariant value(const QString &sql) { return m_db->value(sql); }
    QString root() const { return m_dir->filePath(QStringLiteral("hm")) + QLatin1Char('/'); }
    QString file(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir->filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    QByteArray content(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    int wasPrinted() { return value(QStringLiteral("SELECT WasPrinted FROM nuk.Hm")).toInt(); }
    void showInvoice(const QString &number)
    {
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, number);
        m_dm->Tb_HmDet2->Close();
        m_dm->Tb_HmDet2->Open();
        m_form = std::make_unique<Dunra::THmForm>(*m_dm, m_program, m_services, m_search);
        m_form->resize(1366, 740);
        m_dm->Invoices->View = m_form.get();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    // Runs f on the preview window once it shows, then closes it.
    void onPreview(std::function<void(Tnukrep &)> f)
    {
        auto *timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [timer, f] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<Tnukrep *>(w); p && p->isVisible() && p->FirstPageShown) {
                    timer->stop();
                    timer->deleteLater();
                    f(*p);
                    p->BitBtn1->click();
                    return;
                }
        });
        timer->start();
    }

private Q_SLOTS:
    void initTestCase()
    {
        SetDocumentOpener([this](const QString &path) { m_opened << path; });
        SetExportPathChooser([](const QString &proposed) { return proposed; });
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        InstallReportSending();
    }
    void init()
    {
        HebrewInterface = true;
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_ui.user = QStringLiteral("dana");
        m_opened.clear();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_opener = ScriptedDocumentOpener();
        m_dm->NoteFiles->Opener = &m_opener;
        exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET HmFilesDir='%1', FilesDirSaveLink=0, FilesDirOfficeLight=0")
                 .arg(root()));
        exec(QStringLiteral("UPDATE nuk.Setup SET IncludeHmHHRep=0,AddTkzMashToHm=0,LongHmRep=0"));
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi')"));
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,SugSevev,AhuzMam,UserMazin) VALUES "
                            "('P1',7,'H1','2026-03-01','2026-03-15','2026-04-01',1,17,'dana')"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Teur,Item,Kam,KamMugash,Prc,PrcMugash) VALUES "
                            "('P1',7,'H1',1,'x','I1',1,1,100,100)"));
    }
    void cleanup()
    {
        m_form.reset();
        m_dm.reset();
        m_db.reset();
        m_dir.reset();
    }

    // The print button prints through the program's printout. Only a print
    // on paper or a mail gives the invoice away: neither a preview closed
    // unused, nor its PDF button, nor a PDF asked for by the list marks it
    // printed, so the first print on paper is still the original.
    void printAndPreview()
    {
        showInvoice(QStringLiteral("H1"));
        QVERIFY(m_form->SpeedButton9->isEnabled());
        QVERIFY(m_form->SpeedButton9->toolTip().isEmpty());

        onPreview([](Tnukrep &) {});
        QTest::mouseClick(m_form->SpeedButton9, Qt::LeftButton);
        QCOMPARE(wasPrinted(), 0);
        QVERIFY(m_form->SpeedButton9->isEnabled());

        bool previewed = false;
        onPreview([&](Tnukrep &p) {
            previewed = true;
            QTest::mouseClick(p.BitBtn5, Qt::LeftButton);
        });
        QTest::mouseClick(m_form->SpeedButton9, Qt::LeftButton);
        QVERIFY(previewed);
        QCOMPARE(wasPrinted(), 0);
        QVERIFY(!m_opened.isEmpty() && m_opened.last().endsWith(QStringLiteral(".pdf")));

        const QString pdf = m_dir->filePath(QStringLiteral("h.pdf"));
        QVERIFY(m_form->PrintInvoice(pdf, true));
        QVERIFY(content(pdf).startsWith("%PDF-"));
        QCOMPARE(wasPrinted(), 0);
        QVERIFY(m_ui.messages.isEmpty());
    }

    // The typed totals are checked before printing (refused: nothing goes
    // out); the list's print may skip it, and customers 1000/1070 never
    // check.
    void totalsCheckBeforePrint_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("skipCheck");
        QTest::addColumn<bool>("printed");
        QTest::newRow("checked, refused") << 0 << false << false;
        QTest::newRow("check skipped") << 0 << true << true;
        QTest::newRow("customer 1070") << 1070 << false << true;
    }
    void totalsCheckBeforePrint()
    {
        QFETCH(int, customer);
        QFETCH(bool, skipCheck);
        QFETCH(bool, printed);
        exec(QStringLiteral("UPDATE nuk.Setup SET EnterTotMugashWithMam=1,TotMugashWithMamDelta=1,"
                            "EnterMugashAllowClose=1,Kbl=%1")
                 .arg(customer));
        exec(QStringLiteral("UPDATE nuk.Hm SET TotMugashWithMam=200"));
        ResetCustomerNumberCache();
        showInvoice(QStringLiteral("H1"));
        const QString pdf = m_dir->filePath(QStringLiteral("h.pdf"));
        QCOMPARE(m_form->PrintInvoice(pdf, skipCheck), printed);
        QCOMPARE(QFileInfo::exists(pdf), printed);
        // A PDF is no print on paper: the invoice is never marked here.
        QCOMPARE(wasPrinted(), 0);
        if (!printed)
            QCOMPARE(m_ui.messages, QStringList{QStringLiteral("סה\"כ ערך חשבונית כולל מע\"מ שונה מערך מחושב.")});
    }

    // The invoice file box: "לא" on red without a file; a file chosen from
    // the menu is copied under the invoice number and the box turns "כן";
    // a double-click opens it; Delete asks and unlinks it.
    void invoiceFileBox()
    {
        showInvoice(QStringLiteral("H1"));
        QCOMPARE(m_form->Edit7->text(), QStringLiteral("לא"));
        QVERIFY(m_form->Edit7->styleSheet().contains(QStringLiteral("red")));
        QVERIFY(m_form->NukListBtn10->isEnabled());
        QTest::mouseDClick(m_form->Edit7, Qt::LeftButton);
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("לא קיים קובץ מקושר")});

        const QString source = file(QStringLiteral("in/scan 1.pdf"), "first");
        m_form->ChooseInvoiceFile = [&] { return source; };
        m_form->N188->trigger();
        QCOMPARE(value(QStringLiteral("SELECT FileName2 FROM nuk.Hm")).toString(), QStringLiteral("H1.pdf"));
        QCOMPARE(content(root() + QStringLiteral("P1/7/H1.pdf")), QByteArray("first"));
        QCOMPARE(m_form->Edit7->text(), QStringLiteral("כן"));
        QVERIFY(m_form->Edit7->styleSheet().contains(QStringLiteral("lime")));

        QTest::mouseDClick(m_form->Edit7, Qt::LeftButton);
        QCOMPARE(m_opener.documents, QStringList{root() + QStringLiteral("P1/7/H1.pdf")});

        m_ui.answers = {true};
        m_form->Edit7->setFocus();
        QTest::keyClick(m_form->Edit7, Qt::Key_Delete);
        QVERIFY(value(QStringLiteral("SELECT COALESCE(FileName2,'') FROM nuk.Hm")).toString().isEmpty());
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("P1/7/H1.pdf")));
        QCOMPARE(m_form->Edit7->text(), QStringLiteral("לא"));
    }

    // The linked documents: chosen inside the documents folder only, shown
    // and opened from their boxes; the additional files: a description
    // typed in the grid, the file from its column's button, opened by a
    // double-click.
    void linkedDocumentsAndAdditionalFiles()
    {
        const QString docs = m_dir->filePath(QStringLiteral("docs"));
        exec(QStringLiteral("UPDATE nuk.Setup SET DocDir='%1'").arg(docs));
        const QString inside = file(QStringLiteral("docs/contract.pdf"), "c");
        const QString outside = file(QStringLiteral("other/x.pdf"), "x");
        showInvoice(QStringLiteral("H1"));
        QVERIFY(m_form->NukListBtn8->isEnabled() && m_form->NukGrid2->isEnabled());
        m_form->ChooseDocument = [&] { return outside; };
        QTest::mouseClick(m_form->NukListBtn8, Qt::LeftButton);
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("חובה לבחור קובץ בתיקיה: ") + docs);
        QVERIFY(value(QStringLiteral("SELECT COALESCE(FileName,'') FROM nuk.Hm")).toString().isEmpty());
        m_form->ChooseDocument = [&] { return inside; };
        QTest::mouseClick(m_form->NukListBtn11, Qt::LeftButton);
        QCOMPARE(value(QStringLiteral("SELECT FileNameNosaf FROM nuk.Hm")).toString(), QDir::cleanPath(inside));
        QCOMPARE(m_form->DBEdit16->text(), QDir::cleanPath(inside));
        QTest::mouseDClick(m_form->DBEdit16, Qt::LeftButton);
        QCOMPARE(m_opener.documents, QStringList{QDir::cleanPath(inside)});

        // An additional file with the description typed for it.
        m_dm->Tb_Hm_Files->Insert();
        m_dm->Tb_Hm_Files->FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Delivery photo"));
        const QString photo = file(QStringLiteral("in/photo.jpg"), "p");
        m_form->ChooseInvoiceFile = [&] { return photo; };
        m_form->MenuItem1->trigger();
        QCOMPARE(value(QStringLiteral("SELECT Teur||'|'||FileName FROM nuk.Hm_Files")).toString(),
                 QStringLiteral("Delivery photo|1.jpg"));
        QCOMPARE(content(root() + QStringLiteral("P1/7/H1/1.jpg")), QByteArray("p"));
        m_opener.documents.clear();
        m_form->NukGrid2->OnDblClick(*m_form->NukGrid2);
        QCOMPARE(m_opener.documents, QStringList{root() + QStringLiteral("P1/7/H1/1.jpg")});
    }

    // Files dropped from the desktop: on the window each in turn (the
    // second replaces the first after the question, which stays stamped
    // beside it), on the lines grid only the last one.
    void droppedFiles_data()
    {
        QTest::addColumn<bool>("onGrid");
        QTest::addColumn<int>("questions");
        QTest::newRow("on the window") << false << 1;
        QTest::newRow("on the lines") << true << 0;
    }
    void droppedFiles()
    {
        QFETCH(bool, onGrid);
        QFETCH(int, questions);
        showInvoice(QStringLiteral("H1"));
        const QString a = file(QStringLiteral("in/a.pdf"), "a"), b = file(QStringLiteral("in/b.pdf"), "b");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        const QPoint at = onGrid ? m_form->NukGrid1->mapTo(m_form.get(), m_form->NukGrid1->rect().center())
                                 : m_form->Edit7->mapTo(m_form.get(), QPoint(2, 2));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
        QCOMPARE(content(root() + QStringLiteral("P1/7/H1.pdf")), QByteArray("b"));
        QCOMPARE(m_ui.questions.size(), questions);
        QCOMPARE(QDir(root() + QStringLiteral("P1/7")).entryList(QDir::Files).size(), 1 + questions);
        QCOMPARE(m_form->Edit7->text(), QStringLiteral("כן"));
    }

    // The base-data change moves the invoice with its file, in the date's
    // transaction; a file that could not follow is told; a refused move
    // (one number per supplier) leaves rows and file where they were.
    void keyChange_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<bool>("moved");
        QTest::newRow("number with its file") << QString() << true << true;
        QTest::newRow("file missing: told") << QString() << false << true;
        QTest::newRow("number taken by the supplier")
            << "UPDATE nuk.Setup SET DontAllow2HmForSpk=1; INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES "
               "('P2','Mall',1); INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar) VALUES ('P2',7,'H2','2026-01-01')"
            << true << false;
    }
    void keyChange()
    {
        QFETCH(QString, setup);
        QFETCH(bool, withFile);
        QFETCH(bool, moved);
        if (!setup.isEmpty())
            exec(setup);
        exec(QStringLiteral("UPDATE nuk.Hm SET FileName2='H1.pdf' WHERE Hm='H1'"));
        if (withFile)
            file(QStringLiteral("hm/P1/7/H1.pdf"), "invoice");
        showInvoice(QStringLiteral("H1"));
        QVERIFY(m_form->SpeedButton11->isEnabled());
        m_form->ShowUpdateMainInfo = [](Dunra::TUpdateMainInfo &d) {
            d.Num = QStringLiteral("H2");
            d.Date = QDateTime(QDate(2026, 2, 5), QTime(0, 0));
            return true;
        };
        QTest::mouseClick(m_form->SpeedButton11, Qt::LeftButton);
        const QString where = moved ? QStringLiteral("H2") : QStringLiteral("H1");
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.Hm WHERE Pr='P1' AND Hm='%1'").arg(where)).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.HmDet WHERE Hm='%1'").arg(where)).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT Tar FROM nuk.Hm WHERE Pr='P1'")).toDate(),
                 moved ? QDate(2026, 2, 5) : QDate(2026, 3, 1));
        if (!moved) {
            QCOMPARE(content(root() + QStringLiteral("P1/7/H1.pdf")), QByteArray("invoice"));
            QCOMPARE(m_ui.errors.size(), 1);
            QVERIFY(m_ui.errors.first().contains(QStringLiteral("קיימת חשבונית עם מספר זהה")));
            QVERIFY(m_ui.messages.isEmpty());
            return;
        }
        QCOMPARE(m_dm->Tb_Hm2->FieldByName(QStringLiteral("Hm")).AsString(), QStringLiteral("H2"));
        if (withFile) {
            QCOMPARE(content(root() + QStringLiteral("P1/7/H2.pdf")), QByteArray("invoice"));
            QVERIFY(!QFileInfo::exists(root() + QStringLiteral("P1/7/H1.pdf")));
            QVERIFY(m_ui.messages.isEmpty());
        } else {
            QCOMPARE(m_ui.messages.size(), 1);
            QVERIFY(m_ui.messages.first().startsWith(QStringLiteral("הקבצים הבאים לא הועברו:\n")));
            QVERIFY(m_ui.messages.first().contains(QStringLiteral("H1.pdf")));
        }
    }

    // Customers that code invoices see the coding box: "חסר" on red and no
    // charges while it is incomplete, "מעודכן" once coded; a saved line
    // refreshes the export row. Other customers do not see it.
    void codingStatus_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("coded");
        QTest::newRow("1140 coded") << 1140 << true;
        QTest::newRow("1310 not coded") << 1310 << false;
        QTest::newRow("other customer") << 0 << true;
    }
    void codingStatus()
    {
        QFETCH(int, customer);
        QFETCH(bool, coded);
        exec(QStringLiteral("UPDATE nuk.Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        if (coded)
            exec(QStringLiteral("INSERT INTO nuk.HmExportData (Pr,Spk,Hm,Level1Code,Level2Code,Level3Code,Level4Code,"
                                "Level5Code,VendorTypeCode,VendorCode,Description) VALUES "
                                "('P1',7,'H1','A','B','C','D','E','T','V','cement')"));
        showInvoice(QStringLiteral("H1"));
        const bool codes = customer != 0;
        QCOMPARE(m_form->Panel2->isVisible(), codes);
        if (!codes)
            return;
        QCOMPARE(m_form->DBEdit11->text(), coded ? QStringLiteral("מעודכן") : QStringLiteral("חסר"));
        QVERIFY(m_form->DBEdit11->styleSheet().contains(coded ? QColor(Qt::green).name() : QColor(Qt::red).name()));
        QCOMPARE(m_form->SpeedButton15->isEnabled(), coded);
        // A line saved in the window writes (or, uncoded, does not write)
        // the invoice's export row with its totals.
        m_dm->Tb_HmDet2->Edit();
        m_dm->Tb_HmDet2->FieldByName(QStringLiteral("KamMugash")).SetAsFloat(2);
        QTest::mouseClick(m_form->SpeedButton6, Qt::LeftButton);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM nuk.ExportHmData")).toInt(), coded ? 1 : 0);
        if (coded)
            QCOMPARE(value(QStringLiteral("SELECT TotalMugash FROM nuk.ExportHmData")).toDouble(), 200.0);
    }
};

QTEST_MAIN(tst_HmFormServices)
#include "tst_HmFormServices.moc"
