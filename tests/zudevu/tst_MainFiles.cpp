// The site-orders window's lower panels and pop-up items, offscreen: files
// dropped on the window, the contact and requester mails, and the item
// summary of the command line.
#include "tests/support/Screen1366.h"
#include "zudevu/DM.h"
#include "zudevu/Main.h"
#include "zudevu/ZudevuQuery.h"
#include "zudevu/ZudevuRep.h"
#include "zudevu/ZudevuRules.h"

#include "business/CustomerNumber.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportItems.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"
#include "tests/zudevu/ScriptedZudevuUi.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/FindItemNuk.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QAction>
#include <QTest>
#include <QUrl>
#include <memory>

// As a static object it is constructed before main(), and so before QTEST_MAIN creates the
// application.
static TScreen1366 screen1366;

// Shows the real TMain window over a seeded database whose one order line, 57, is what the panels
// and buttons work on. The window's function hooks (asking for a description, choosing or opening
// a file, composing a mail, previewing a report) are replaced by lambdas that answer or record,
// and then events and clicks are sent to it. ShowWindow() comes first in each test, and the tests
// that need the line then locate 57, since the panels follow the list's current row.
class tst_MainFiles : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedZudevuUi m_ui;
    std::unique_ptr<Zudevu::TDM> m_dm;
    // Lives as long as the test object, unlike the database, so files written by one test are
    // still on the disk in the next, while the rows start afresh.
    QTemporaryDir m_dir;

    // The caller owns the window. As a local of the test it is destroyed before cleanup() resets
    // the data module it was built on.
    std::unique_ptr<Zudevu::TMain> window()
    {
        auto w = std::make_unique<Zudevu::TMain>(*m_dm);
        // Fixes the answer to false, so that it does not vary with the focus the platform happens
        // to give the window.
        w->IsActive = [] { return false; };
        w->resize(1366, 740);
        w->show();
        return w;
    }

private Q_SLOTS:
    // Runs once before the first init(), because these settings belong to the whole process and
    // not to a single window.
    void initTestCase()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // An empty printer list keeps the report test independent of the printers installed on the
        // machine.
        TQRPrinter::SetPrinterLister([] { return QStringList(); });
    }
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedZudevuUi();
        m_ui.user = QStringLiteral("dana");
        m_ui.role = 3;
        m_dm = std::make_unique<Zudevu::TDM>(m_ui);
        m_dm->DataModuleCreate();
        // mkpath also succeeds when the folder already exists, as it does from the second test on.
        QDir(m_dir.path()).mkpath(QStringLiteral("orders"));
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Setup_Ext1 (Num) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM nuk.Setup_Ext1);"
            "UPDATE nuk.Setup_Ext1 SET OrderFilesDir='%1';"
            "INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('P1','Tower',1,0);"
            "INSERT INTO dbkbl.Users (UserName,FullName,Email,Tafkid) VALUES ('dana','Dana Levi','dana@nuk.example','Buyer'),"
            "('rina','Rina Cohen','rina@site.example','Engineer');"
            "INSERT INTO dbkbl.UsersPr (UserName,Pr) VALUES ('rina','P1');"
            "INSERT INTO nuk.Zudevu (Ord,Pr,ItemNuk,ItemKbl,ItemKblTeur,ItemKblYm,KamAtar,RemAtar,Meushar,MeusharZiud,"
            "NidrashBy,OrderedBy,TarOrderAtar,Kam,Prc) VALUES "
            "(57,'P1','N1','K1','Cement bags','bag',12,'by noon',1,1,'rina','rina',LOCALTIMESTAMP,12,3);"
            "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Beton Ltd');"
            "UPDATE nuk.Zudevu SET Spk=10,ItemSpk='B1',ItemSpkTeur='Bags',ItemSpkYm='bag',Fac=1 WHERE Ord=57;"
            "INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','Lobby'),('P1','S2','Roof'),('P2','S9','Other');"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Misgeret,Sug) VALUES ('P1','T7',0,'Cleaning','Dan',0,2),"
            "('P1','T8',0,'Frame',NULL,1,2),('P1','T9',0,'Works','Eli',0,1),('P2','T7',0,'Elsewhere',NULL,0,2)")
                       .arg(m_dir.filePath(QStringLiteral("orders"))));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Three files dropped on the window are the line's files 1, 2 and 3,
    // each with its own description, and the panel lists them.
    void drop()
    {
        auto w = window();
        QVERIFY(w->ShowWindow());
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 57));
        // One description is taken for each file, in the order of the drop; an empty list at the
        // end proves that the question came exactly three times.
        QStringList teurs{"plan", "photo", "bill"};
        w->AskFileTeur = [&teurs] { return teurs.takeFirst(); };
        auto *mime = new QMimeData;
        QList<QUrl> urls;
        // Each QFile closes at the end of its pass through the loop, so the content is on the disk
        // before the window copies it.
        for (const char *name : {"plan.pdf", "photo.jpg", "bill.txt"}) {
            const QString path = m_dir.filePath(QLatin1String(name));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(name);
            urls << QUrl::fromLocalFile(path);
        }
        mime->setUrls(urls);
        // As a file manager's drag arrives: enter, then drop.
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers at once and does not take over the event or its data, so the
        // outcome can be checked on the next line and mime is deleted only after the drop.
        QApplication::sendEvent(w.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent event(QPointF(200, 200), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &event);
        delete mime;
        // Errors and messages are compared first, so a failed drop reports its text and not just a
        // missing row.
        QCOMPARE(m_ui.errors, QStringList());
        QCOMPARE(m_ui.messages, QStringList());
        QCOMPARE(teurs, QStringList());
        // The stored name is the file's number with the extension of the source: photo.jpg, the
        // second file, becomes 2.jpg, and its old name is not kept.
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Num || ':' || FileName || ':' || Teur, ',' ORDER BY Num) "
                                            "FROM nuk.OrderFiles WHERE Ord=57"))
                     .toString(),
                 QStringLiteral("1:1.pdf:plan,2:2.jpg:photo,3:3.txt:bill"));
        QCOMPARE(w->FilesGrid->DataSet()->RecordCount(), 3);
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("orders/57/2.jpg"))));
        // Opening hands over the stored file.
        QString opened;
        w->OpenFile = [&opened](const QString &path) { opened = path; };
        // No row is selected beforehand, so this opens the panel's current row, which after the
        // drop is file 1.
        w->OpenOrderFileClick();
        QCOMPARE(opened, m_dir.filePath(QStringLiteral("orders/57/1.pdf")));
    }

    // On a fresh database (no folder set) the folder is made and named
    // before the user picks a file; a file with no program to open it is
    // told with its place.
    void filesOnAFreshDatabase()
    {
        const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldPath = qgetenv("PATH");
        // The guard holds copies of the old values and puts them back however the test ends; a
        // failing QVERIFY returns early, and later tests share the same environment.
        const auto restore = qScopeGuard([oldData, oldPath] {
            qputenv("XDG_DATA_HOME", oldData);
            qputenv("PATH", oldPath);
        });
        const QString data = m_dir.filePath(QStringLiteral("data"));
        // The user's data folder is looked up from this variable, so it is pointed into the
        // temporary folder before anything is attached. The folder itself does not exist yet.
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET OrderFilesDir=NULL"));
        auto w = window();
        QVERIFY(w->ShowWindow());
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 57));
        const QString plan = m_dir.filePath(QStringLiteral("plan.pdf"));
        QFile f(plan);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plan");
        // The file object stays in scope until the end of the test, so it is closed here to write
        // its content out before it is copied.
        f.close();
        QStringList toldBeforePick;
        // Copies the messages at the moment the file is asked for; the one message found in the
        // copy proves that the folder was named before the pick and not after it.
        w->ChooseLocalFile = [&] {
            toldBeforePick = m_ui.messages;
            return plan;
        };
        w->AskFileTeur = [] { return QStringLiteral("plan"); };
        w->AttachLocalClick();
        const QString root = data + QStringLiteral("/nuk-systems/order-files");
        QCOMPARE(toldBeforePick.size(), 1);
        // The shown path carries invisible direction marks for right-to-left text, which have to
        // be removed before it can be matched with the plain path.
        QVERIFY2(MessageCatcher::WithoutDirectionMarks(toldBeforePick[0]).contains(root), qPrintable(toldBeforePick[0]));
        QVERIFY(QFile::exists(root + QStringLiteral("/57/1.pdf")));
        QCOMPARE(w->FilesGrid->DataSet()->RecordCount(), 1);

        // No desktop program can be started.
        qputenv("PATH", QByteArray());
        // Drops the message about the folder, so that the count of 1 below covers only the failed
        // opening.
        m_ui.messages.clear();
        // OpenFile is not replaced in this test, so the window's own way of starting a program
        // runs and finds none on the empty PATH.
        w->OpenOrderFileClick();
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].startsWith(QStringLiteral("לא נמצאה תוכנה שפותחת את הקובץ:")), qPrintable(m_ui.messages[0]));
        QVERIFY(MessageCatcher::WithoutDirectionMarks(m_ui.messages[0]).contains(root + QStringLiteral("/57/1.pdf")));
    }

    // The contact's mail goes to the contact; the requester's mail names
    // the line in its subject.
    void mails()
    {
        auto w = window();
        QVERIFY(w->ShowWindow());
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 57));
        QStringList composed;
        w->ComposeMail = [&composed](const QString &subject, const QString &to) { composed << subject + '|' + to; };
        QCOMPARE(w->ContactsGrid->DataSet()->RecordCount(), 1);
        w->ContactMailBtn->click();
        w->MailBtn->click();
        // Both mails go to Rina, so the subject tells them apart: the contact's is empty, while
        // the requester's is built from the project name, the order number, the description, 12
        // with its unit, and the remark.
        QCOMPARE(composed, (QStringList{"|rina@site.example",
                                        "Tower, דרישת רכש 57 - Cement bags, כמות: 12 bag הערות: by noon|rina@site.example"}));
    }

    // "1 <item>" on the command line prints the item's company summary of
    // the last year; the window's own list comes back.
    void itemSummary()
    {
        auto w = window();
        QVERIFY(w->ShowWindow());
        QString title;
        QStringList texts;
        // Takes the place of the preview: the report is laid out in memory, and its title and
        // texts are copied out while the reference is at hand.
        w->PreviewZudevuRep = [&](Zudevu::TZudevuRep &rep) {
            rep.Prepare();
            title = rep.Kot->Caption;
            for (const TReportPage &p : rep.QRPrinter()->Document().pages)
                texts << p.Texts();
        };
        const QString before = m_dm->Tb_Zudevu->Condition();
        w->RunCommandLine({QStringLiteral("1"), QStringLiteral("N1")});
        QCOMPARE(title, QStringLiteral("דוח הזמנות לחברה בשנה אחרונה"));
        QVERIFY(texts.contains(QStringLiteral("Cement bags")));
        QVERIFY(texts.contains(QStringLiteral("סה\"כ כללי")));
        QCOMPARE(m_dm->Tb_Zudevu->Condition(), before);
    }

    // The space and charged-contract columns pick from the line's own
    // project: its spaces, its expense contracts (no framework ones).
    void pickLists()
    {
        auto w = window();
        QVERIFY(w->ShowWindow());
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 57));
        QStringList offered;
        // The hook is a static member shared by all grids, so the present one is kept and put back
        // once both lists have been picked from.
        const auto saved = TNukGrid::ShowHelpList;
        // Plays the user: it notes the key of each offered row, the key being the first name in
        // the ";" list, then accepts the row the list stands on.
        TNukGrid::ShowHelpList = [&offered](TNukGrid &, TDataSet &list, const QString &fields, const QString &, QPoint, bool) {
            offered.clear();
            const QString key = fields.section(QLatin1Char(';'), 0, 0);
            for (list.First(); !list.Eof(); list.Next())
                offered << list.FieldByName(key).AsString();
            // The loop ends past the last row, so the list is moved back onto it; that row is the
            // pick, S2 for the spaces and T7 for the contracts.
            list.Last();
            return true;
        };
        auto ellipsis = [&w](const char *field) {
            w->NukGrid1->SetSelectedIndex(w->NukGrid1->ColumnByField(QLatin1String(field))->Index());
            w->GridEllipsis();
        };
        try {
            ellipsis("TeurSp");
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QCOMPARE(offered, (QStringList{"S1", "S2"}));
        ellipsis("TeurTprLeHiyuv");
        // Of the four contracts seeded, T8 is a framework, T9 has Sug 1 and the other T7 belongs
        // to P2. A single T7 shows that the project is part of the filter.
        QCOMPARE(offered, QStringList{"T7"});
        TNukGrid::ShowHelpList = saved;
        TDataSet &line = *m_dm->Tb_Zudevu;
        // One pick fills both the code and its description on the line, before anything is posted.
        QCOMPARE(line.FieldByName(QStringLiteral("Sp")).AsString(), QStringLiteral("S2"));
        QCOMPARE(line.FieldByName(QStringLiteral("TeurSp")).AsString(), QStringLiteral("Roof"));
        QCOMPARE(line.FieldByName(QStringLiteral("TprLeHiyuv")).AsString(), QStringLiteral("T7"));
        // A rule that refuses the line may give its reason only through the user interface, so the
        // recorded messages are added to the failure text.
        try {
            line.Post();
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QString::fromUtf8(e.what()) + m_ui.messages.join(QLatin1Char('|'))));
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT Sp || '/' || TprLeHiyuv FROM nuk.Zudevu WHERE Ord=57")).toString(),
                 QStringLiteral("S2/T7"));
    }

    // "אודות" and the two "i" buttons open their windows for the line.
    void infoWindows()
    {
        auto w = window();
        QVERIFY(w->ShowWindow());
        QVERIFY(m_dm->Tb_Zudevu->Locate(QStringLiteral("Ord"), 57));
        QStringList seen;
        // A modal window blocks the click that opens it, so the closing must be scheduled first:
        // the timer fires inside that window's own event loop, notes its class and closes it. One
        // call serves one window.
        auto closeNext = [&seen] {
            QTimer::singleShot(0, [&seen] {
                if (QWidget *m = QApplication::activeModalWidget()) {
                    seen << m->metaObject()->className();
                    m->close();
                }
            });
        };
        closeNext();
        w->AboutAction->trigger();
        closeNext();
        w->SpkInfoBtn->click();
        closeNext();
        w->KamInInfoBtn->click();
        QCOMPARE(seen, (QStringList{"OrdersProgram::TAboutForm", "OrdersProgram::TSpkForm",
                                    "OrdersProgram::TTmForOrderForm"}));
        QVERIFY(m_ui.errors.isEmpty());
        // A slow-line user's catalogue search waits for a text search.
        m_ui.flags << QStringLiteral("SlowNet");
        // Stays false if no window, or one of another class, is open when the timer fires, so the
        // final check also proves that the search window appeared.
        bool slowNet = false;
        QTimer::singleShot(0, [&slowNet] {
            if (auto *find = qobject_cast<OrdersProgram::TFindItemNuk *>(QApplication::activeModalWidget())) {
                slowNet = find->SlowNet;
                // Ends the modal search, which lets GridEllipsis() return to the test.
                find->reject();
            }
        });
        w->NukGrid1->SetSelectedIndex(w->NukGrid1->ColumnByField(QStringLiteral("ItemKbl"))->Index());
        w->GridEllipsis();
        QVERIFY(slowNet);
    }
};

QTEST_MAIN(tst_MainFiles)
#include "tst_MainFiles.moc"
