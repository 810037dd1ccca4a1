/*
 * Runs the preview's export and mail commands on small prepared reports and reads back what they
 * produce: the PDF's first bytes, the workbook's cells, the message handed to the transport. The
 * outer ends are replaced by hooks: the document opener records paths in m_opened, the path
 * chooser accepts the proposal, and single tests swap the mail transport and the error shower.
 * initTestCase sets up the shared hooks before the other tests. Commands that open modal windows
 * block until these close, so a timer started beforehand presses the buttons.
 */
#include "ui/reports/ReportSending.h"
#include "ui/reports/ExportedFiles.h"

#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxReader.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportItems.h"
#include "ui/grid/NukGrid.h"
#include "ui/office/MailCompose.h"
#include "ui/office/MailSettingsForm.h"
#include "core/lib/Msg.h"
#include "core/lib/Splash.h"
#include "platform/report/QRPrinter.h"
#include "platform/office/MailService.h"
#include "platform/office/MailSettings.h"
#include "platform/office/SmtpMailer.h"
#include "platform/base/SecretStore.h"
#include "core/data/ErrorTranslation.h"
#include "ui/reports/NukPrev.h"
#include "ui/reports/NukQuickRep.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QListWidget>
#include <QDir>
#include <QStandardPaths>
#include <QtTest>

// The preview's PDF, mail and Excel commands on real reports.
class tst_ReportSending : public QObject
{
    Q_OBJECT
private:
    // A plain report: a title on each page, one line per record, a total.
    struct Fixture {
        // The report keeps a pointer to the dataset, so the dataset is declared first and is
        // destroyed last.
        TDataSet ds;
        TQuickRep rep;
        // Prepare is left to each test, since some change the title or switch bands off before it.
        Fixture()
        {
            ds.SetName(QStringLiteral("Q"));
            ds.AddField("Name", TFieldType::ftString, 20);
            ds.AddField("Amount", TFieldType::ftFloat);
            ds.Open();
            // A fraction and a negative amount, so the Excel test can tell that numbers arrive as
            // numbers.
            const QList<QPair<QString, double>> rows = {{"בטון", 1250.5}, {"ברזל", -30}};
            for (const auto &r : rows) {
                ds.Append();
                ds.FieldByName("Name").SetAsString(r.first);
                ds.FieldByName("Amount").SetAsFloat(r.second);
                ds.Post();
            }
            ds.AcceptChanges();
            rep.SetDataSet(&ds);
            rep.RightToLeft = true;
            TQRBand &h = rep.AddBand(TQRBandType::rbPageHeader);
            auto &title = h.Add<TQRLabel>(QStringLiteral("Title"));
            title.Caption = QStringLiteral("דוח חומרים");
            title.Width = 200;
            TQRBand &d = rep.AddBand(TQRBandType::rbDetail);
            auto &name = d.Add<TQRDBText>(QStringLiteral("Name"));
            name.DataField = QStringLiteral("Name");
            name.Left = 0;
            // The lefts 0 and 100 become columns 1 and 2 of the exported sheet.
            auto &amount = d.Add<TQRDBText>(QStringLiteral("Amount"));
            amount.DataField = QStringLiteral("Amount");
            amount.Left = 100;
            TQRBand &s = rep.AddBand(TQRBandType::rbSummary);
            auto &total = s.Add<TQRLabel>(QStringLiteral("Total"));
            total.Caption = QStringLiteral("סה\"כ");
        }
    };
    // Grows across all tests, so a test looks at the last entry. Reading it with value(size - 1)
    // gives an empty path instead of an assertion when nothing was opened.
    QStringList m_opened;

    // Returns the first visible compose window, or null. Hidden ones are skipped, because a closed
    // window may still be listed until it is deleted.
    static TMailCompose *compose()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<TMailCompose *>(w); c && c->isVisible())
                return c;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        SetDocumentOpener([this](const QString &path) { m_opened << path; });
        // The user keeps each export in the folder proposed.
        SetExportPathChooser([](const QString &proposed) { return proposed; });
        // The chooser returns the proposed path untouched, so the documents folder must exist
        // before the first export; mkpath also succeeds when it is already there.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        InstallReportSending();
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    // The PDF button saves where the user says, named after the report,
    // and opens it; the PDF a mail attaches stays in the private folder.
    void pdfWhereTheUserSays()
    {
        Fixture f;
        // The title is what names the file: the same text with ".pdf" is expected in the documents
        // folder.
        f.rep.ReportTitle = QStringLiteral("דוח חומרים");
        f.rep.Prepare();
        Tnukrep w(f.rep.QRPrinter());
        // The written file counts as output (a printout marks its document
        // printed by it).
        QList<TReportOutput> told;
        w.OnOutputProduced = [&](Tnukrep &, TReportOutput kind, int, int) { told << kind; };
        Tnukrep::PdfCommand(w);
        // Exactly one notice of kind Saved: a second one would count the same output twice.
        QVERIFY(told.size() == 1 && told.first() == TReportOutput::Saved);
        const QString path = m_opened.value(m_opened.size() - 1);
        QCOMPARE(path, QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                           .filePath(QStringLiteral("דוח חומרים.pdf")));
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");

        // The file for mail has a fixed name, whatever the report's title.
        const QString attached = ExportToPdf(w);
        QCOMPARE(QFileInfo(attached).fileName(), QStringLiteral("NukPdf.pdf"));
        // The mask keeps the read bits of group and others; both must be off on the folder that
        // holds the file.
        QCOMPARE(QFileInfo(QFileInfo(attached).absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
    }

    // A long printout is written to its PDF behind the wait window, which
    // tells the page reached and goes away after; a short one shows none.
    void longPdfShowsThePageReached_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("shown");
        QTest::newRow("short") << 3 << false;
        QTest::newRow("long") << 120 << true;
    }
    void longPdfShowsThePageReached()
    {
        QFETCH(int, pages);
        QFETCH(bool, shown);
        // The pages are built by hand, one A4 sheet with a single text each, so the page count is
        // exact and no dataset is needed.
        TQRPrinter printer;
        for (int n = 1; n <= pages; ++n) {
            TReportPage page;
            page.size = QSizeF(ReportUnitsFromMm(210), ReportUnitsFromMm(297));
            TReportPrimitive text;
            text.rect = QRectF(40, 40, 300, 20);
            text.text = QStringLiteral("דף %1").arg(n);
            page.primitives.push_back(text);
            printer.AddPage(std::move(page));
        }
        // Every showing of the wait window, with the text it showed.
        struct TWatch : QObject
        {
            // Texts are taken at paint events, not when the label is set, so only what really
            // reached the window counts. Installed on the application, the filter sees the events
            // of all objects, hence the test for the splash window; returning false lets each
            // event go on to its receiver.
            QStringList texts;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Paint && o == SplashWindow())
                    texts << SplashWindow()->Label1()->text();
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        const QString path = WritePdfWhereChosen(printer.Document(), QStringLiteral("כתב כמויות %1").arg(pages));
        // Removed right after the call, so that painting during the checks adds nothing.
        qApp->removeEventFilter(&watch);
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        if (!shown) {
            QCOMPARE(watch.texts, QStringList());
            return;
        }
        // Not every page has to be painted: ten showings out of 120 pages are enough, as long as
        // the first names page 1 and the last page 120.
        QVERIFY2(watch.texts.size() >= 10, qPrintable(watch.texts.join(QLatin1Char('\n'))));
        QCOMPARE(watch.texts.first(), QStringLiteral("כותב את קובץ ה-PDF: דף 1 מתוך 120"));
        QCOMPARE(watch.texts.last(), QStringLiteral("כותב את קובץ ה-PDF: דף 120 מתוך 120"));
        QVERIFY(!SplashWindow()->isVisible());
    }

    // Mail from the preview without a mail server: the user is offered the
    // settings first, in the program's language; once set there the parts
    // go, each PDF named after its part, and the user is told what went.
    void sendPartsAsksForTheServerFirst()
    {
        // Saving freshly made settings leaves no mail server set, which is what makes the command
        // ask for one.
        TMailSettings().Save();
        QList<TMailMessage> sent;
        // The message is recorded instead of sent. The lambda refers to a local list, so the
        // transport is reset before the test ends.
        SetMailTransport([&sent](const TMailMessage &m) { sent << m; });
        Fixture f;
        f.rep.Prepare();
        Tnukrep w(f.rep.QRPrinter());
        TReportPart part;
        // The subject contains a slash, which a file name cannot hold; the part brings its own
        // FileName with a dash, and the attachment must take that one.
        part.Subject = QStringLiteral("הזמנה P1/7 - מקור-בטון");
        part.Recipients = QStringList{QStringLiteral("orders@beton.example")};
        part.FileName = QStringLiteral("הזמנה P1-7");
        w.ReportParts << part;
        QStringList seen;
        bool settingsShown = false;
        QTimer answer;
        answer.setInterval(20);
        // The command below returns only after its modal windows are closed. Their event loops
        // keep this timer running, and each tick answers at most the one window that is on top;
        // with none open both casts give null and the tick does nothing.
        connect(&answer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *form = qobject_cast<TMailSettingsForm *>(modal)) {
                settingsShown = true;
                // The mail server before anything else was asked.
                QCOMPARE(seen.size(), 1);
                // The address only has to fill the field, as the replaced transport contacts no
                // server.
                form->HostEdit->setText(QStringLiteral("127.0.0.1"));
                form->FromEdit->setText(QStringLiteral("buyer@nuk.example"));
                form->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            } else if (auto *msg = qobject_cast<TMsg *>(modal); msg && msg->isVisible()) {
                // Counted before the button is chosen, so the second message, about linked files,
                // finds size 2 and gets BitBtn1 for No, while the first and third get BitBtn2.
                seen << msg->Text();
                // Yes to the settings, No to the linked files, OK at the end.
                QPushButton *button = seen.size() == 2 ? msg->BitBtn1() : msg->BitBtn2();
                // A box with a single button may hide the one chosen; then the visible one is
                // pressed, otherwise the box would stay open and the command would not return.
                if (!button->isVisible())
                    button = msg->BitBtn1()->isVisible() ? msg->BitBtn1() : msg->BitBtn2();
                button->click();
            }
        });
        answer.start();
        ReportSendPartsCommand(w);
        answer.stop();
        SetMailTransport({});
        QVERIFY(settingsShown);
        // Three messages in order: the missing server, the linked files, the list of what went.
        // The settings form is not a TMsg and is not counted.
        QCOMPARE(seen.size(), 3);
        QVERIFY2(seen[0].startsWith(QStringLiteral("לא הוגדר שרת דואר")), qPrintable(seen[0]));
        QVERIFY(seen[1].contains(QStringLiteral("האם לצרף קבצים מקושרים ?")));
        QVERIFY2(seen[2].startsWith(QStringLiteral("הדואר נשלח:")) && seen[2].contains(QStringLiteral("orders@beton.example")),
                 qPrintable(seen[2]));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QFileInfo(sent[0].Attachments.value(0)).fileName(), QStringLiteral("הזמנה P1-7.pdf"));
        // Clears the server entered through the form, so later tests do not find it.
        TMailSettings().Save();
    }

    // The mail transport's own failures reach the user in the program's
    // language naming what failed (the server's name, the connection with
    // server and port, the login with its user); the transport's text only
    // in the details.
    void transportFailureTold_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("failure"); // -1: the real transport
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("details");
        QTest::newRow("malformed server name") << true << "smtp server.example" << -1
                                               << "שם שרת הדואר \"smtp server.example\" אינו שם שרת תקין"
                                               << "no valid mail server";
        QTest::newRow("connection refused") << true << "127.0.0.1" << -1
                                            << "שרת הדואר 127.0.0.1:1 דחה את ההתחברות" << "Mail was not sent: ";
        QTest::newRow("login refused, English") << false << "mail.nuk.example" << int(TMailFailure::LoginRefused)
                                                << "The mail server mail.nuk.example:1 refused the login of user \"buyer\""
                                                << "Login denied (535)";
    }
    // The failure column decides who fails. With -1 the real transport runs into the bad host name
    // or the closed port; otherwise a replaced transport throws the given failure. Either way one
    // error must be shown, with a translated message and the raw text in its details.
    void transportFailureTold()
    {
        QFETCH(bool, hebrew);
        QFETCH(QString, host);
        QFETCH(int, failure);
        QFETCH(QString, told);
        QFETCH(QString, details);
        SecretStore::install(std::make_unique<MemorySecretStore>());
        HebrewInterface = hebrew;
        TMailSettings settings;
        settings.Host = host;
        settings.Port = 1; // nothing listens there
        settings.Security = TMailSecurity::None;
        settings.FromAddress = QStringLiteral("buyer@nuk.example");
        settings.Save();
        // The login row needs a user to name in the message, so the settings are saved again
        // before the transport is replaced.
        if (failure >= 0) {
            settings.User = QStringLiteral("buyer");
            settings.Security = TMailSecurity::StartTls;
            settings.Save();
            // The failure is captured by value and cast back from the int that the data column
            // carries.
            SetMailTransport([failure](const TMailMessage &) {
                throw TMailError(TMailFailure(failure), QStringLiteral("Mail was not sent: Login denied (535)"));
            });
        }
        QStringList shown;
        // Each error adds two entries, the message and then its details, so the size of 2 checked
        // below means exactly one error was shown.
        SetErrorShower([&shown](const QString &message, const QString &moreDetails) { shown << message << moreDetails; });
        Fixture f;
        f.rep.Prepare();
        Tnukrep w(f.rep.QRPrinter());
        TReportPart part;
        part.Subject = QStringLiteral("הזמנה P1/7");
        part.Recipients = QStringList{QStringLiteral("orders@beton.example")};
        w.ReportParts << part;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, [&] {
            // Every message box is answered with BitBtn2, or with BitBtn1 where that is the only
            // one visible.
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget()); msg && msg->isVisible())
                (msg->BitBtn2()->isVisible() ? msg->BitBtn2() : msg->BitBtn1())->click();
        });
        answer.start();
        ReportSendPartsCommand(w);
        answer.stop();
        // The hooks are undone before the checks, because a failed check leaves the test at once
        // and the error shower would go on referring to the destroyed list.
        SetMailTransport({});
        SetErrorShower({});
        HebrewInterface = true;
        TMailSettings().Save();
        QCOMPARE(shown.size(), 2);
        // Names read left to right inside the right-to-left text.
        QVERIFY2(shown[0].contains(QChar(0x2066)), qPrintable(shown[0]));
        // U+2066 and U+2069 open and close a left-to-right isolate. They are stripped once their
        // presence is checked, so the expected texts can be written as plain strings.
        shown[0].remove(QChar(0x2066)).remove(QChar(0x2069));
        QVERIFY2(shown[0].contains(told), qPrintable(shown[0]));
        QVERIFY2(shown[0].contains(part.Subject), qPrintable(shown[0]));
        QVERIFY2(!shown[0].contains(QStringLiteral("Mail was not sent")) && !shown[0].contains(QStringLiteral("Mail:")),
                 qPrintable(shown[0]));
        QVERIFY2(shown[1].contains(details), qPrintable(shown[1]));
    }

    // The first row fills everything: MailTo beats the recipient list and the first listed subject
    // beats the single one. The second leaves MailTo and the subject list empty, so the first
    // recipient and "s" are used. The third has no recipient at all, which gives an empty address
    // line and still opens the window. The attachments are the report's PDF plus the extra file,
    // 2, or 1 when the extra is dropped.
    void mailPrecedence_data()
    {
        QTest::addColumn<QString>("mailTo");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("subjects");
        QTest::addColumn<bool>("dropExtra");
        QTest::addColumn<QString>("expectTo");
        QTest::addColumn<QString>("expectSubject");
        QTest::addColumn<int>("attachments");
        QTest::newRow("mailTo and list subject") << "a@x.example" << QStringList{"b@x.example"} << "s"
                                                 << QStringList{"first", "second"} << false << "a@x.example"
                                                 << "first" << 2;
        QTest::newRow("recipient list") << "" << QStringList{"b@x.example", "c@x.example"} << "s" << QStringList{}
                                        << false << "b@x.example" << "s" << 2;
        QTest::newRow("none, extra dropped") << "" << QStringList{} << "s" << QStringList{} << true << "" << "s" << 1;
    }
    void mailPrecedence()
    {
        QFETCH(QString, mailTo);
        QFETCH(QStringList, recipients);
        QFETCH(QString, subject);
        QFETCH(QStringList, subjects);
        QFETCH(bool, dropExtra);
        QFETCH(QString, expectTo);
        QFETCH(QString, expectSubject);
        QFETCH(int, attachments);
        Fixture f;
        f.rep.Prepare();
        Tnukrep w(f.rep.QRPrinter());
        w.MailTo = mailTo;
        w.MailRecipients = recipients;
        w.MailSubject = subject;
        w.MailSubjects = subjects;
        QTemporaryDir dir;
        const QString extra = dir.filePath(QStringLiteral("extra.txt"));
        // Opening for writing creates an empty file, and the temporary object closes it at once;
        // the file only has to exist to be attached.
        QFile(extra).open(QIODevice::WriteOnly);
        w.OutlookAttachment = extra;
        int after = 0;
        // This runs before the attachments are gathered, so clearing the flag here is enough to
        // leave the extra file out.
        w.OnBeforeOutlook = [dropExtra](Tnukrep &p) { p.AttachOutlookExtra = !dropExtra; };
        w.OnAfterOutlook = [&after](Tnukrep &) { ++after; };
        Tnukrep::OutlookCommand(w);
        // Unlike the sending of parts, this returns with the compose window still open, so no
        // timer is needed and the window can be looked up directly.
        TMailCompose *c = compose();
        QVERIFY(c);
        QCOMPARE(after, 1);
        QCOMPARE(c->ToEdit->text(), expectTo);
        QCOMPARE(c->SubjectEdit->text(), expectSubject);
        QCOMPARE(c->Attachments().size(), attachments);
        // The report's PDF comes first and the extra file after it.
        QCOMPARE(QFileInfo(c->Attachments().value(0)).suffix(), QStringLiteral("pdf"));
        c->close();
        // Waits, with events running, until the window is gone; otherwise the next row's lookup
        // could find this one.
        QTRY_VERIFY(!compose());
    }

    // A plain report goes as its detail lines; Ctrl keeps every band. The
    // preview's pages and the bands' own flags are as before.
    void reportRowsToExcel()
    {
        Fixture f;
        // Switched off before Prepare, so the prepared pages hold no total line; the second half
        // of the test builds on this.
        f.rep.BandOf(TQRBandType::rbSummary)->Enabled = false;
        f.rep.Prepare();
        const QStringList before = f.rep.QRPrinter()->Document().pages[0].Texts();
        Tnukrep w(f.rep.QRPrinter());
        ReportExcelCommand(w, Qt::NoModifier);
        TXlsxReader r(m_opened.value(m_opened.size() - 1));
        // Two records give two rows: the page header is enabled and still left out. Rows and
        // columns count from 1.
        QCOMPARE(r.MaxRow(), 2);
        QCOMPARE(r.Value(1, 1), QStringLiteral("בטון"));
        QCOMPARE(r.Value(1, 2).toDouble(), 1250.5);
        QCOMPARE(r.Value(2, 2).toDouble(), -30.0);
        // The export must leave the preview as it was: the same page texts, the header still on
        // and the summary still off.
        QCOMPARE(f.rep.QRPrinter()->Document().pages[0].Texts(), before);
        QVERIFY(f.rep.BandOf(TQRBandType::rbPageHeader)->Enabled);
        QVERIFY(!f.rep.BandOf(TQRBandType::rbSummary)->Enabled);

        // Prepare is not called again, yet the total must appear in the sheet. The export
        // therefore has to run the report anew and cannot just read the pages already prepared.
        f.rep.BandOf(TQRBandType::rbSummary)->Enabled = true;
        ReportExcelCommand(w, Qt::ControlModifier);
        TXlsxReader all(m_opened.value(m_opened.size() - 1));
        // One title, two records and one total make 4 rows, in printing order.
        QCOMPARE(all.MaxRow(), 4);
        QCOMPARE(all.Value(1, 1), QStringLiteral("דוח חומרים"));
        QCOMPARE(all.Value(4, 1), QStringLiteral("סה\"כ"));
    }

    // The grid's listing report and a report's export grid go as grids.
    void listingGoesAsGrid()
    {
        TDataSet ds;
        ds.SetName(QStringLiteral("Items"));
        ds.AddField("Code", TFieldType::ftString, 10);
        // This field gets neither a grid column nor a display label, so it must show up in neither
        // kind of export.
        ds.AddField("Untitled", TFieldType::ftString, 10);
        ds.Open();
        ds.Append();
        ds.FieldByName("Code").SetAsString(QStringLiteral("A1"));
        ds.Post();
        ds.AcceptChanges();
        TDataSource src;
        src.SetDataSet(&ds);
        TNukGrid grid;
        grid.SetDataSource(&src);
        grid.ClearColumns();
        grid.AddColumn("Code", QStringLiteral("קוד"), 60);
        // The preview uses the printer of the returned report, so the report has to outlive it;
        // being declared first, it does.
        auto rep = GridReport(&grid, QStringLiteral("כותרת"), QString(), QString(), QString(), false);
        rep->Prepare();
        Tnukrep w(rep->QRPrinter());
        ReportExcelCommand(w, Qt::NoModifier);
        TXlsxReader r(m_opened.value(m_opened.size() - 1));
        // In a grid export the column titles stand in row 2 and the records start in row 3.
        QCOMPARE(r.Value(2, 1), QStringLiteral("קוד"));
        QCOMPARE(r.Value(3, 1), QStringLiteral("A1"));

        // A dataset to export: its titled fields only.
        ds.FieldByName("Code").DisplayLabel = QStringLiteral("קוד פריט");
        // While set, the dataset takes the place of the listing's grid: the heading changes from
        // the column's title to the field's display label, and the one labelled field gives one
        // column.
        w.ExportDataSet = &ds;
        ReportExcelCommand(w, Qt::NoModifier);
        TXlsxReader byData(m_opened.value(m_opened.size() - 1));
        QCOMPARE(byData.Value(2, 1), QStringLiteral("קוד פריט"));
        QCOMPARE(byData.Value(3, 1), QStringLiteral("A1"));
        QCOMPARE(byData.MaxColumn(), 1);
        // Each workbook is named after the report it comes from, never a
        // name of the program's own.
        QCOMPARE(QFileInfo(m_opened.last()).completeBaseName(), QStringLiteral("כותרת"));
        // Cleared so that the export grid set next decides what is exported.
        w.ExportDataSet = nullptr;
        TNukGrid shown;
        shown.SetDataSource(&src);
        // This grid has no print title of its own yet, so the workbook still takes the report's
        // title as its name.
        w.ExportGrid = &shown;
        ReportExcelCommand(w, Qt::NoModifier);
        QCOMPARE(QFileInfo(m_opened.last()).completeBaseName(), QStringLiteral("כותרת"));
        // Once the grid has a print title, that goes before the report's title in naming the
        // workbook.
        shown.GridPrintTitle = QStringLiteral("תקציב משאבים");
        ReportExcelCommand(w, Qt::NoModifier);
        QCOMPARE(QFileInfo(m_opened.last()).completeBaseName(), QStringLiteral("תקציב משאבים"));
    }
};

QTEST_MAIN(tst_ReportSending)
#include "tst_ReportSending.moc"
