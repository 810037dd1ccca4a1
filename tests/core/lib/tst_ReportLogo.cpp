/*
 * Checks logo look-up, logo drawing, PDF output and picture helpers with real image files and one
 * database shared by the whole class. initTestCase creates the database and two logos in a
 * temporary folder, and init clears what an earlier test may have left beside the program or in
 * the margin cache. The drawing tests set the margin first, draw from OnStartPage during Prepare,
 * and then search the finished page for the logo.
 */
#include "MessageCatcher.h"

#include "core/data/NukDatabase.h"
#include "core/lib/ReportLogo.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <QTemporaryDir>
#include <QTest>

// Report logos (where they are found, how they are sized, the margin kept
// for them) and the PDF of a prepared report, on a real database.
class tst_ReportLogo : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and released in cleanupTestCase, so the tests share its tables and
    // its descriptor.
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_dir;

    // Saves as JPG whatever the extension says. The size is what the tests use; the colour plays
    // no part.
    QString writeLogo(const QString &path, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(path, "JPG");
        return path;
    }
    // These files lie outside the temporary folder and would outlive the run. They also win the
    // logo search, so one left behind would change the result of other tests.
    void removeAppLogos()
    {
        QFile::remove(AppDir() + "MainLogo.jpg");
        QFile::remove(AppDir() + "ProjLogo_77.jpg");
    }
    // Returns a pointer into the page's own list, valid while that page exists, or null when no
    // image named Logo was drawn.
    static const TReportPrimitive *logoOf(const TReportPage &page)
    {
        for (const TReportPrimitive &p : page.primitives)
            if (p.kind == TReportPrimitive::Image && p.name == "Logo")
                return &p;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        // setup is left with a single row, so its pagelogo is the one that counts.
        m_db->exec("DELETE FROM nuk.setup");
        m_db->exec("INSERT INTO nuk.setup (pagelogo) VALUES ('" + m_dir.filePath("setup.jpg") + "')");
        writeLogo(m_dir.filePath("setup.jpg"), 200, 100);
        writeLogo(m_dir.filePath("company.jpg"), 100, 100);
    }
    void cleanupTestCase()
    {
        removeAppLogos();
        m_db.reset();
    }
    // Runs before each test. Without the reset, a margin remembered from one test could answer for
    // the next.
    void init()
    {
        removeAppLogos();
        ResetLogoTopMarginCache();
    }

    // Goes from the weakest source to the strongest and leaves the weaker ones in place, so each
    // check proves that the new source wins: setup, then the company, then MainLogo.jpg, then
    // ProjLogo_77.jpg. The steps can't be reordered.
    void searchOrder()
    {
        TDatabase *db = m_db->descriptor();
        // No company column: Setup's logo.
        m_db->exec("ALTER TABLE nuk.havarot DROP COLUMN IF EXISTS pagelogo");
        QCOMPARE(ProjectLogoFile("77", db), m_dir.filePath("setup.jpg"));
        // The owning company's logo when the column exists and is set.
        m_db->exec("ALTER TABLE nuk.havarot ADD COLUMN pagelogo varchar(150)");
        m_db->exec("DELETE FROM nuk.pr WHERE pr = '77'");
        m_db->exec("DELETE FROM nuk.havarot WHERE hevra = 5");
        // Project 77 belongs to company 5, and that link is how the company's logo is found for
        // the project.
        m_db->exec("INSERT INTO nuk.havarot (hevra, pagelogo) VALUES (5, '" + m_dir.filePath("company.jpg") + "')");
        m_db->exec("INSERT INTO nuk.pr (pr, hevra) VALUES ('77', 5)");
        QCOMPARE(ProjectLogoFile("77", db), m_dir.filePath("company.jpg"));
        // Beside the program: the main logo, and the project's own first.
        writeLogo(AppDir() + "MainLogo.jpg", 10, 10);
        QCOMPARE(ProjectLogoFile("77", db), AppDir() + "MainLogo.jpg");
        writeLogo(AppDir() + "ProjLogo_77.jpg", 10, 10);
        QCOMPARE(ProjectLogoFile("77", db), AppDir() + "ProjLogo_77.jpg");
    }

    void logoSizeAndMargin()
    {
        TDatabase *db = m_db->descriptor();
        // With the margin setting at 0, a logo that exists must still get 30 mm at the top.
        m_db->exec("UPDATE nuk.setup_ext1 SET logotopmargin = 0, logowithoutstretch = 0");
        TQuickRep rep;
        rep.AddBand(TQRBandType::rbTitle);
        const QString logo = m_dir.filePath("setup.jpg"); // 2:1
        SetLogoTopMargin(&rep, QString(), logo, db);
        QCOMPARE(rep.TopMargin, 30.0);
        rep.OnStartPage = [&](TQuickRep &r) { DrawReportLogo(&r, QString(), logo, db); };
        rep.Prepare();
        const TReportPrimitive *p = logoOf(rep.QRPrinter()->Document().pages[0]);
        QVERIFY(p);
        // Compared in tenths of a millimetre to absorb rounding: left 10.5 mm, width 189 mm,
        // height 94.5 mm. The height is half the width, as in the 200 by 100 picture.
        QCOMPARE(qRound(MmFromReportUnits(p->rect.left()) * 10), 105);
        QCOMPARE(qRound(MmFromReportUnits(p->rect.width()) * 10), 1890);
        QCOMPARE(qRound(MmFromReportUnits(p->rect.height()) * 10), 945);
        // No logo: 10 mm whatever the setting.
        SetLogoTopMargin(&rep, QString(), m_dir.filePath("missing.jpg"), db);
        QCOMPARE(rep.TopMargin, 10.0);
    }

    void centralDatabaseDrawsNoLogo()
    {
        TNukDatabase *db = m_db->descriptor();
        const QString old = db->ParamValue("DATABASE NAME");
        // With this name the space for the logo is still kept, but DrawReportLogo must draw
        // nothing.
        db->SetParamValue("DATABASE NAME", "CompanyDB");
        TQuickRep rep;
        rep.AddBand(TQRBandType::rbTitle);
        const QString logo = m_dir.filePath("setup.jpg");
        SetLogoTopMargin(&rep, QString(), logo, db);
        QCOMPARE(rep.TopMargin, 30.0);
        rep.OnStartPage = [&](TQuickRep &r) { DrawReportLogo(&r, QString(), logo, db); };
        rep.Prepare();
        QVERIFY(!logoOf(rep.QRPrinter()->Document().pages[0]));
        // The descriptor is shared with the other tests, so the name is put back.
        db->SetParamValue("DATABASE NAME", old);
    }

    void pagesToPdf()
    {
        TQuickRep rep;
        TQRBand &d = rep.AddBand(TQRBandType::rbDetail);
        d.Add<TQRSysData>("P").Text = "Page ";
        // Four new pages after the one detail band make 1 + 4 = 5 pages.
        d.AfterPrint = [&](TQRBand &, bool) {
            for (int i = 0; i < 4; ++i)
                rep.NewPage();
        };
        rep.Prepare();
        QCOMPARE(rep.QRPrinter()->PageCount(), 5);
        const QString file = m_dir.filePath("bill.pdf");
        // An existing file with other content has to be replaced by the PDF.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Of the five pages, 2 and 0 must give four: from page 2 on, with 0 setting no last page.
        // The count is read back with pdfinfo, a separate program that has to be installed.
        QVERIFY(ReportPagesToPdf(rep.QRPrinter(), file, 2, 0, QString(), QString(), false));
        QProcess info;
        info.start("pdfinfo", {file});
        info.waitForFinished();
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+4\\n")));

        // A file that cannot be replaced is a failure, after the message.
        const QString blocked = m_dir.filePath("blocked.pdf");
        // A folder with something in it stands where the file should go. It can't be removed like
        // a file, so the failure doesn't depend on the rights of the user running the test.
        QDir().mkpath(blocked + "/inside");
        MessageCatcher catcher;
        QVERIFY(!ReportPagesToPdf(rep.QRPrinter(), blocked, 0, 0, QString(), QString(), false));
        QCOMPARE(catcher.texts, QStringList({QStringLiteral("אין לך הרשאה למחוק קבצי חשבונות")}));
        QVERIFY(QFileInfo(blocked).isDir());
    }

    void pictureLoadedOnlyWhenPresent()
    {
        TQuickRep rep;
        auto &img = rep.AddBand(TQRBandType::rbTitle).Add<TQRImage>("I");
        // A missing file must leave the picture null, without an error.
        LoadReportPicture(&img, m_dir.filePath("missing.JPG"));
        QVERIFY(img.Picture.isNull());
        const QString upper = m_dir.filePath("LOGO.JPG");
        QVERIFY(QFile::copy(m_dir.filePath("setup.jpg"), upper));
        LoadReportPicture(&img, upper);
        QCOMPARE(img.Picture.size(), QSize(200, 100));
    }

    // A quarter turn swaps the sides, 4 by 2 to 2 by 4. The one red pixel must appear exactly once
    // in the result, wherever it lands.
    void rotateQuarterTurn()
    {
        QImage src(4, 2, QImage::Format_RGB32);
        src.fill(Qt::white);
        src.setPixel(0, 0, qRgb(255, 0, 0));
        const QImage out = RotateBitmap(src, M_PI / 2);
        QCOMPARE(out.size(), QSize(2, 4));
        int reds = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x)
                reds += out.pixel(x, y) == qRgb(255, 0, 0);
        QCOMPARE(reds, 1);
    }
};

QTEST_MAIN(tst_ReportLogo)
#include "tst_ReportLogo.moc"
