/*
 * Drives the preview window with simulated keys, clicks and wheel events, and checks the page,
 * zoom, messages and print jobs that result. A test usually builds a fixture, opens a window on
 * its printer and then generates the report, so that the pages arrive while the window is open.
 * Where a test prints or saves a PDF, a sink or a counter takes the place of the device or the
 * file. Those hooks, the interface language and the layout direction are global, so a test that
 * sets one puts it back at its end.
 */
#include "ui/reports/NukPrev.h"
#include "ui/reports/NukPrintSetup.h"

#include "../../core/lib/MessageCatcher.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/Settings.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPreview.h"
#include "platform/report/QuickRep.h"
#include "tests/support/Screen1366.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QMouseEvent>
#include <QWheelEvent>

// The preview window as a user drives it: pages arriving, paging by keys,
// buttons and the wheel, zoom, the busy check, printing, report files.
class tst_NukPrev : public QObject
{
    Q_OBJECT

private:
    // A report of `pages` pages, one detail band per page.
    struct Fixture {
        // One record makes one page, because the detail band forces a new page each time:
        // Fixture(5) gives five pages. The dataset is declared before the report that points to it
        // and so is destroyed after it. Nothing is generated here; a test chooses when, with
        // Prepare for the whole report or with StartGeneration and GenerateNextPage for one page
        // at a time.
        TDataSet ds;
        TQuickRep rep;
        explicit Fixture(int pages)
        {
            ds.SetName(QStringLiteral("Q"));
            ds.AddField("N", TFieldType::ftInteger);
            ds.Open();
            for (int i = 1; i <= pages; ++i) {
                ds.Append();
                ds.FieldByName("N").SetAsInteger(i);
                ds.Post();
            }
            ds.AcceptChanges();
            rep.SetDataSet(&ds);
            TQRBand &d = rep.AddBand(TQRBandType::rbDetail);
            d.Height = 30;
            d.Add<TQRDBText>(QStringLiteral("N")).DataField = QStringLiteral("N");
            d.ForceNewPage = true;
            rep.QRPrinter()->UsePrintedPages = true;
        }
    };
    // The window works on the printer owned by the fixture's report, so the fixture must outlive
    // it; tests declare the fixture first, which gives that order of destruction.
    static std::unique_ptr<Tnukrep> window(Fixture &f)
    {
        auto w = std::make_unique<Tnukrep>(f.rep.QRPrinter());
        w->resize(900, 600);
        w->show();
        return w;
    }
    static void key(Tnukrep &w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(w.Edit3, Qt::Key(k), mods);
    }
    // One notch is a delta of 120, positive away from the user. For Ctrl the key is pressed on
    // Edit3 as well as set in the event's modifiers, so the window sees it both as a key and with
    // the wheel. The release afterwards keeps Ctrl from staying down for the next call.
    static void wheel(Tnukrep &w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        if (mods & Qt::ControlModifier)
            QTest::keyPress(w.Edit3, Qt::Key_Control);
        QWidget *target = w.QRPreview1->viewport();
        const QPointF at(50, 50);
        QWheelEvent ev(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &ev);
        if (mods & Qt::ControlModifier)
            QTest::keyRelease(w.Edit3, Qt::Key_Control);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    // Runs before each test, so none depends on the machine's printers or on settings left by an
    // earlier one, such as the tray stored by the printing test. With the printer list empty, a
    // print goes through where a sink is set and otherwise leads to the offer of a PDF.
    void init()
    {
        NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("Tray"));
        NukSettings::remove(QStringLiteral("DMS"), QStringLiteral("DfltPrinter"));
        TQRPrinter::SetPrinterLister([] { return QStringList(); });
    }

    void onePageReport()
    {
        Fixture f(1);
        auto w = window(f);
        // The flag is still down because the window was opened before the report was generated;
        // Prepare then delivers the page to the open window.
        QVERIFY(!w->FirstPageShown);
        f.rep.Prepare();
        QVERIFY(w->FirstPageShown);
        QCOMPARE(w->Edit1->text(), QStringLiteral("1"));
        QCOMPARE(w->Edit2->text(), QStringLiteral("1"));
        QCOMPARE(w->QRPreview1->Zoom(), 100);
        QVERIFY(w->QRPreview1->isVisible());
        // No platform's name in the title on this one.
        QCOMPARE(w->windowTitle(), QStringLiteral("נוק מערכות - מנהל דוחות"));
        // With a single page there is nowhere to go in either direction, so the number must stay
        // at 1 and not reach 2 or 0.
        key(*w, Qt::Key_PageDown);
        QCOMPARE(w->QRPreview1->PageNumber(), 1);
        key(*w, Qt::Key_PageUp);
        QCOMPARE(w->QRPreview1->PageNumber(), 1);
        QCOMPARE(nukrep.data(), w.get());
    }

    void pagingByKeysAndButtons()
    {
        Fixture f(5);
        auto w = window(f);
        f.rep.Prepare();
        QCOMPARE(w->Edit2->text(), QStringLiteral("5"));
        key(*w, Qt::Key_PageDown);
        key(*w, Qt::Key_PageDown);
        QCOMPARE(w->QRPreview1->PageNumber(), 3);
        QCOMPARE(w->Edit1->text(), QStringLiteral("3"));
        key(*w, Qt::Key_End);
        QCOMPARE(w->QRPreview1->PageNumber(), 5);
        key(*w, Qt::Key_PageDown);
        QCOMPARE(w->QRPreview1->PageNumber(), 5);
        key(*w, Qt::Key_Home);
        QCOMPARE(w->QRPreview1->PageNumber(), 1);
        QTest::mouseClick(w->down, Qt::LeftButton);
        QCOMPARE(w->QRPreview1->PageNumber(), 2);
        QTest::mouseClick(w->sof, Qt::LeftButton);
        QCOMPARE(w->Edit1->text(), QStringLiteral("5"));
        QTest::mouseClick(w->up, Qt::LeftButton);
        QCOMPARE(w->QRPreview1->PageNumber(), 4);
        // The page box: a number is taken at the next key; letters are refused.
        w->Edit1->setFocus();
        w->Edit1->selectAll();
        QTest::keyClicks(w->Edit1, QStringLiteral("2"));
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QCOMPARE(w->QRPreview1->PageNumber(), 2);
        // The old text is selected, so an accepted letter would have replaced it; the box still
        // reading 2 shows that the key was refused.
        w->Edit1->selectAll();
        QTest::keyClicks(w->Edit1, QStringLiteral("x"));
        QCOMPARE(w->Edit1->text(), QStringLiteral("2"));
    }

    void wheelAndZoom()
    {
        Fixture f(3);
        auto w = window(f);
        f.rep.Prepare();
        key(*w, Qt::Key_End);
        QScrollBar *bar = w->QRPreview1->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(0);
        wheel(*w, 120); // away from the user, at the top of page 3
        QCOMPARE(w->QRPreview1->PageNumber(), 2);
        // Turning back by the wheel lands at the bottom of page 2, so reading upwards goes on from
        // where page 3 began.
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(bar->maximum() / 2);
        wheel(*w, -120); // towards the user inside the page: it scrolls
        QCOMPARE(w->QRPreview1->PageNumber(), 2);
        // Inside a page one notch moves the bar by its delta. The sum needs a range of at least
        // 240, or the bar would stop at its maximum first.
        QCOMPARE(bar->value(), bar->maximum() / 2 + 120);
        key(*w, Qt::Key_End);
        bar->setValue(bar->maximum());
        wheel(*w, -120); // bottom of the last page: nothing
        QCOMPARE(w->QRPreview1->PageNumber(), 3);
        // Ctrl + wheel: 25 per notch; zoom stays within 2..2000.
        wheel(*w, 120, Qt::ControlModifier);
        QCOMPARE(w->QRPreview1->Zoom(), 125);
        wheel(*w, -120, Qt::ControlModifier);
        wheel(*w, -120, Qt::ControlModifier);
        QCOMPARE(w->QRPreview1->Zoom(), 75);
        // 20 - 25 = -5 is below the lower limit, so the step is refused as a whole: the zoom stays
        // at 20 and is not cut to 2.
        w->QRPreview1->SetZoom(20);
        wheel(*w, -120, Qt::ControlModifier);
        QCOMPARE(w->QRPreview1->Zoom(), 20);
        QTest::mouseClick(w->Image3, Qt::LeftButton);
        QCOMPARE(w->QRPreview1->Zoom(), 100);
        // Image2 fits the page to the width of the view, where a horizontal bar would have nothing
        // to scroll; Image1 below fits it to the height.
        QTest::mouseClick(w->Image2, Qt::LeftButton);
        QVERIFY(w->QRPreview1->PageWidget()->width() <= w->QRPreview1->viewport()->width());
        QCOMPARE(w->QRPreview1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QTest::mouseClick(w->Image1, Qt::LeftButton);
        QVERIFY(w->QRPreview1->PageWidget()->height() <= w->QRPreview1->viewport()->height());
        // Down arrow scrolls by 100.
        QTest::mouseClick(w->Image3, Qt::LeftButton);
        bar->setValue(0);
        key(*w, Qt::Key_Down);
        QCOMPARE(bar->value(), 100);
    }

    void panningWithTheMouse()
    {
        Fixture f(1);
        auto w = window(f);
        f.rep.Prepare();
        w->QRPreview1->SetZoom(200);
        QScrollBar *v = w->QRPreview1->verticalScrollBar();
        QScrollBar *h = w->QRPreview1->horizontalScrollBar();
        v->setValue(300);
        h->setValue(100);
        QWidget *page = w->QRPreview1->PageWidget();
        // The page is zoomed to 200 and scrolled, so the press point is taken from the viewport
        // and mapped to the page; a fixed point on the page could lie outside the visible part.
        const QPoint at = page->mapFromGlobal(w->QRPreview1->viewport()->mapToGlobal(QPoint(200, 200)));
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(w->QRPreview1->viewport()->cursor().shape(), Qt::PointingHandCursor);
        // Dragging 40 up and 30 to the left scrolls down and right by as much.
        QMouseEvent move(QEvent::MouseMove, QPointF(at - QPoint(30, 40)), page->mapToGlobal(QPointF(at - QPoint(30, 40))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // The event carries the left button as held, which is what makes the move a drag. Its
        // point is 30 left of and 40 above the press, so the bars go from 100 to 130 and from 300
        // to 340.
        QApplication::sendEvent(page, &move);
        QCOMPARE(v->value(), 340);
        QCOMPARE(h->value(), 130);
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, at - QPoint(30, 40));
        QCOMPARE(w->QRPreview1->viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    void busyWhileGenerating()
    {
        Fixture f(3);
        auto w = window(f);
        int printed = 0;
        // The sink refers to the local counter, so it has to be removed again before the function
        // returns.
        TQRPrinter::SetPrintSink([&](const TReportDocument &, const TPrintJob &) { ++printed; });
        // No page yet: Esc does not close.
        f.rep.StartGeneration();
        // A window without pages ignores Esc while a generation is running; once the first page
        // has arrived the window may be closed, as F10 does below.
        key(*w, Qt::Key_Escape);
        QVERIFY(w->isVisible());
        QVERIFY(f.rep.GenerateNextPage());
        QCOMPARE(w->Edit2->text(), QStringLiteral("1"));
        {
            MessageCatcher catcher;
            QTest::mouseClick(w->BitBtn9, Qt::LeftButton);
            // The message may appear only after the click has returned, so the check waits for it;
            // the catcher has to stay alive until then.
            QTRY_COMPARE(catcher.texts.size(), 1);
            QCOMPARE(catcher.texts[0], QStringLiteral("המתן לסיום הפקת הדו\"ח."));
        }
        QCOMPARE(printed, 0);
        // Closing now cancels the generation.
        key(*w, Qt::Key_F10);
        QVERIFY(!w->isVisible());
        QVERIFY(!f.rep.Generating());
        TQRPrinter::SetPrintSink({});
    }

    // A long printout of several reports (the bill of quantities and its
    // summary) opens its window at once and shows the pages as they arrive:
    // paging works meanwhile, the PDF waits for the last page, and closing
    // stops the generation; the printout can be made again after.
    void printoutOfSeveralReportsShowsPagesAsTheyArrive()
    {
        // Two reports of this length are still generating when the timer first looks. With a few
        // pages all could have arrived by then, and the busy checks would fail.
        const int each = 1000;
        Fixture a(each);
        Fixture b(each);
        TQRCompositeReport composite;
        composite.ReportTitle = QStringLiteral("כתב כמויות");
        composite.OnAddReports = [&](TQRCompositeReport &c) {
            c.Add(&a.rep);
            c.Add(&b.rep);
        };
        // A full, undisturbed run gives the total against which the page counts of the two
        // previews and of the last run are measured.
        composite.Prepare();
        const int total = composite.PageCount();
        QVERIFY(total > 100);
        InstallNukPreview();
        int pdfs = 0;
        Tnukrep::PdfCommand = [&](Tnukrep &) { ++pdfs; };
        bool opened = false;
        bool busyAtFirstLook = false;
        int countAtFirstLook = 0;
        int pageAfterPaging = 0;
        QStringList messages;
        // PreviewModal returns only when the window has closed, so the user's actions are queued
        // first and run from its event loop. The lambda mostly records values for checks made
        // afterwards: a failing QCOMPARE inside it would return from the lambda alone and leave
        // the window open.
        QTimer::singleShot(0, this, [&] {
            Tnukrep *w = nukrep;
            opened = w && w->isVisible() && w->FirstPageShown;
            if (!opened)
                return;
            TQRPrinter *printer = w->Printer();
            busyAtFirstLook = printer->Busy();
            countAtFirstLook = w->Edit2->text().toInt();
            // The PDF asked for while the pages still arrive.
            {
                MessageCatcher catcher;
                QTest::mouseClick(w->BitBtn5, Qt::LeftButton);
                // Polls a limited number of times, so that even without a message the lambda goes
                // on to the Esc that closes the window and lets PreviewModal return.
                for (int i = 0; i < 200 && catcher.texts.isEmpty(); ++i)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                messages = catcher.texts;
            }
            // Waits for more than one page, because PageDown can reach page 2 only after that page
            // has arrived.
            for (int i = 0; i < 100 && w->Edit2->text().toInt() < 3; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            key(*w, Qt::Key_PageDown);
            pageAfterPaging = w->QRPreview1->PageNumber();
            key(*w, Qt::Key_Escape);
        });
        composite.PreviewModal();
        QVERIFY(opened);
        QVERIFY(busyAtFirstLook);
        QVERIFY2(countAtFirstLook >= 1 && countAtFirstLook < total, qPrintable(QString::number(countAtFirstLook)));
        QCOMPARE(pageAfterPaging, 2);
        QCOMPARE(messages, QStringList{QStringLiteral("המתן לסיום הפקת הדו\"ח.")});
        QCOMPARE(pdfs, 0);

        // Closed at its first page: the generation stops there.
        int countAtClose = 0;
        bool busyAtClose = false;
        QTimer::singleShot(0, this, [&] {
            if (Tnukrep *w = nukrep) {
                countAtClose = w->Printer()->PageCount();
                busyAtClose = w->Printer()->Busy();
                key(*w, Qt::Key_Escape);
            }
        });
        composite.PreviewModal();
        QVERIFY(busyAtClose);
        QVERIFY(nukrep.isNull());
        QVERIFY(!composite.Generating());
        QVERIFY(!a.rep.Generating() && !b.rep.Generating());
        QVERIFY2(countAtClose >= 1 && countAtClose < total, qPrintable(QString::number(countAtClose)));
        // Lets queued events run: a generation step left behind would add a page now, and the
        // count would pass the one noted at closing.
        QTest::qWait(50);
        QCOMPARE(composite.PageCount(), countAtClose);
        QCOMPARE(composite.QRPrinter()->Status(), TQRPrinterStatus::mpFinished);

        // The cancelled run must leave nothing behind, so a new full run has to give the original
        // total again.
        composite.Prepare();
        QCOMPARE(composite.PageCount(), total);
        Tnukrep::PdfCommand = {};
    }

    // No printer installed: the user is told so in the program's language
    // and may save the PDF instead; no error window.
    void noPrinterOffersThePdf_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("save the pdf") << true;
        QTest::newRow("no") << false;
    }
    // No sink is set, so the print button leads to the question. Return accepts it and runs
    // PdfCommand once; Esc declines and it is not run. In both cases no second message follows and
    // the button is usable again.
    void noPrinterOffersThePdf()
    {
        QFETCH(bool, yes);
        Fixture f(1);
        f.rep.Prepare();
        auto w = window(f);
        int pdfs = 0;
        Tnukrep::PdfCommand = [&](Tnukrep &) { ++pdfs; };
        {
            // The key goes to the widget that has the focus in the message, or to the message
            // itself when none has it.
            MessageCatcher catcher([yes](TMsg *msg) {
                QWidget *target = msg->focusWidget() ? msg->focusWidget() : msg;
                QTest::keyClick(target, yes ? Qt::Key_Return : Qt::Key_Escape);
            });
            QTest::mouseClick(w->BitBtn9, Qt::LeftButton);
            QTRY_COMPARE(catcher.texts.size(), 1);
            QCOMPARE(catcher.texts[0], QStringLiteral("לא מותקנת מדפסת במחשב זה.\nלשמור את הדו\"ח כקובץ PDF במקום?"));
            QTest::qWait(50);
            QCOMPARE(catcher.texts.size(), 1);
        }
        QCOMPARE(pdfs, yes ? 1 : 0);
        QVERIFY(w->BitBtn9->isEnabled());
        Tnukrep::PdfCommand = {};
    }

    // No page arrives here either, but unlike in the busy test no generation is left running, so
    // Esc must close the window. The first report declines by clearing print in BeforePrint, the
    // second throws from it; a window still waiting for pages in either case could not be left
    // with Esc.
    void failedOrEmptyGenerationLetsTheWindowClose()
    {
        Fixture f(1);
        f.rep.BeforePrint = [](TQuickRep &, bool &print) { print = false; };
        auto w = window(f);
        f.rep.Prepare();
        key(*w, Qt::Key_Escape);
        QVERIFY(!w->isVisible());

        Fixture g(2);
        g.rep.BeforePrint = [](TQuickRep &, bool &) { throw std::runtime_error("broken"); };
        auto w2 = window(g);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, g.rep.StartGeneration());
        QVERIFY(g.rep.QRPrinter()->BeforePrintFailed);
        key(*w2, Qt::Key_Escape);
        QVERIFY(!w2->isVisible());
    }

    // Three PageDowns from page 1 make page 4 the current one, so BitBtn7 prints 4 to 4, while
    // BitBtn9 prints the whole report, 1 to 10.
    void printingUsesTheRangeAndStoredTray()
    {
        Fixture f(10);
        auto w = window(f);
        f.rep.Prepare();
        QList<TPrintJob> jobs;
        TQRPrinter::SetPrintSink([&](const TReportDocument &, const TPrintJob &job) { jobs << job; });
        // The number after "Code=" is what reaches the job as its paper source. The setting is
        // stored after the window was opened, so it has to be read at print time.
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("Tray"), QStringLiteral("Upper : Code= 261"));
        for (int i = 0; i < 3; ++i)
            key(*w, Qt::Key_PageDown);
        QTest::mouseClick(w->BitBtn7, Qt::LeftButton);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].FirstPage, 4);
        QCOMPARE(jobs[0].LastPage, 4);
        QCOMPARE(jobs[0].PaperSource, 261);
        // Printing disables the button for a while, and a click on a disabled button is ignored,
        // so the second print waits until it is enabled again.
        QVERIFY(!w->BitBtn9->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w->BitBtn9->isEnabled(), 3000);
        QVERIFY(w->BitBtn1->isEnabled());
        QTest::mouseClick(w->BitBtn9, Qt::LeftButton);
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs[1].FirstPage, 1);
        QCOMPARE(jobs[1].LastPage, 10);
        TQRPrinter::SetPrintSink({});
    }

    // The inner scope destroys the first window and its report, so the second window can take its
    // four pages only from the file. Its printer has no report behind it, hence the null Master.
    // Opening a file that is missing or damaged must give a message and not an exception.
    void savedReportOpensAgain()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("r.QRP"));
        {
            Fixture f(4);
            auto w = window(f);
            f.rep.Prepare();
            QVERIFY(w->SaveReportFile(file));
        }
        TQRPrinter printer;
        Tnukrep w(&printer);
        w.show();
        w.OpenReportFile(file);
        QCOMPARE(w.Edit1->text(), QStringLiteral("1"));
        QCOMPARE(w.Edit2->text(), QStringLiteral("4"));
        QCOMPARE(w.QRPreview1->PageNumber(), 1);
        QVERIFY(!printer.Master);
        // A damaged file (cut in half) is told too.
        const QString damaged = dir.filePath(QStringLiteral("damaged.QRP"));
        QFile whole(file);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile cut(damaged);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(whole.size() / 2));
        // Closing writes the buffered half to disk before the window tries to read it.
        cut.close();
        MessageCatcher catcher;
        w.OpenReportFile(dir.filePath(QStringLiteral("missing.QRP")));
        w.OpenReportFile(damaged);
        QCOMPARE(catcher.texts, QStringList({QStringLiteral("קובץ לא קיים."), QStringLiteral("לא ניתן לפתוח את קובץ הדו\"ח.")}));
    }

    // Opened by a report, on a 1366×768 screen, in both languages: the
    // window fills the screen's available area (also where no window
    // manager maximises it), and nothing in it asks for more.
    void opensFillingTheScreen_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void opensFillingTheScreen()
    {
        QFETCH(bool, english);
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        Fixture f(2);
        TQRNukPreviewInterface preview;
        // The window is shown before Prepare, as with a report that is still to be generated.
        // QPointer turns null when the window is deleted, so the check after close can use it
        // where a plain pointer would dangle.
        QPointer<Tnukrep> w = qobject_cast<Tnukrep *>(preview.Show(f.rep.QRPrinter()));
        QVERIFY(w);
        f.rep.Prepare();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect screen = w->screen()->availableGeometry();
        // The limits that follow rest on this size: the window must be higher than 576, three
        // quarters of 768, and the page view higher than 384.
        QCOMPARE(screen.size(), QSize(1366, 768));
        QVERIFY2(screen.contains(w->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(w->frameGeometry().x())
                 .arg(w->frameGeometry().y()).arg(w->frameGeometry().width()).arg(w->frameGeometry().height())));
        QVERIFY2(w->height() > screen.height() * 3 / 4, qPrintable(QString::number(w->height())));
        QVERIFY2(w->minimumSizeHint().width() <= screen.width(), qPrintable(QString::number(w->minimumSizeHint().width())));
        QVERIFY(w->QRPreview1->isVisible());
        QVERIFY(w->QRPreview1->height() > screen.height() / 2);
        w->close();
        // The deletion may come at a later turn of the event loop, so this waits for it.
        QTRY_VERIFY(!w);
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    // The export buttons speak the program's language too.
    void exportCaptions_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("Hebrew") << false
                                << QStringList{QStringLiteral("קובץ PDF"), QStringLiteral("אקסל"), QStringLiteral("דואר")};
        QTest::newRow("English") << true
                                 << QStringList{QStringLiteral("PDF"), QStringLiteral("Excel"), QStringLiteral("Mail")};
    }
    void exportCaptions()
    {
        QFETCH(bool, english);
        QFETCH(QStringList, captions);
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        Fixture f(1);
        auto w = window(f);
        QCOMPARE((QStringList{w->BitBtn5->text(), w->ExcelBtn->text(), w->BitBtn6->text()}), captions);
        // The range U+05D0 to U+05EA holds the Hebrew letters. A tooltip must contain at least one
        // of them in Hebrew and none in English, which catches an untranslated text without fixing
        // its wording.
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(w->BitBtn5), static_cast<QAbstractButton *>(w->BitBtn6),
                                   static_cast<QAbstractButton *>(w->BitBtn7)})
            QCOMPARE(b->toolTip().contains(QRegularExpression(QStringLiteral("[\\x{05D0}-\\x{05EA}]"))), !english);
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    void englishCaptions()
    {
        // Both settings are in place before the window is built, so its captions and layout are
        // made for English from the start.
        HebrewInterface = false;
        QApplication::setLayoutDirection(Qt::LeftToRight);
        Fixture f(1);
        auto w = window(f);
        QCOMPARE(w->windowTitle(), QStringLiteral("Nuk System Preview"));
        QCOMPARE(w->BitBtn9->toolTip(), QStringLiteral("Print"));
        QCOMPARE(w->BitBtn1->text(), QStringLiteral("Close"));
        QCOMPARE(w->PageLabel->text(), QStringLiteral("Pg"));
        // Left to right: the page panel reads "Pg", page, "From", count.
        QVERIFY(w->PageLabel->mapTo(w.get(), QPoint()).x() < w->Edit1->mapTo(w.get(), QPoint()).x());
        // mapTo gives positions in the window's own coordinates, so the x values can be compared
        // even when the widgets have different parents.
        QVERIFY(w->Edit1->mapTo(w.get(), QPoint()).x() < w->Edit2->mapTo(w.get(), QPoint()).x());
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
};

QTEST_MAIN(tst_NukPrev)
#include "tst_NukPrev.moc"
