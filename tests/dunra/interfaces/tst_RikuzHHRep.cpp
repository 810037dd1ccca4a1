// The two bookkeeping summaries of the reports dialog on a real database:
// invoice months as whole days up to the end of the last one, the company
// ignored beside a project, an invoice under two bookkeeping resources
// (twice by resource, once by date), the reduction, and the Excel rows of
// the report by resource.
#include "dunra/interfaces/ReportConditions.h"
#include "dunra/interfaces/RikuzHHRep.h"
#include "dunra/interfaces/RikuzHHTarRep.h"

#include "DialogReportFixture.h"
#include "core/data/Query.h"
#include "platform/db/Field.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxReader.h"
#include "ui/controls/NukMonth.h"
#include "ui/reports/ExportedFiles.h"
#include "ui/reports/NukPrev.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace Dunra;

class tst_RikuzHHRep : public QObject
{
    Q_OBJECT
    DialogReportFixture f;
    QTemporaryDir m_dir;
    QStringList m_opened;

    template <class Rep>
    QStringList rows(Rep &rep, const char *extra)
    {
        bool print = true;
        rep.BeforePrint(rep, print);
        QStringList out;
        for (rep.Query->First(); !rep.Query->Eof(); rep.Query->Next())
            out << rep.Query->FieldByName(QStringLiteral("Hm")).AsString() + QLatin1Char(' ') +
                       rep.Query->FieldByName(QLatin1String(extra)).AsString() + QLatin1Char(' ') +
                       QString::number(rep.Query->FieldByName(QStringLiteral("Alut")).AsFloat());
        return out;
    }
    void invoiceMonths(int from, int to)
    {
        f.dlg->CheckBox3->setChecked(false);
        f.dlg->SyncFilterControls();
        f.dlg->NukMonth1->SetAsDateTime(QDate(2024, from, 15));
        f.dlg->NukMonth2->SetAsDateTime(QDate(2024, to, 15));
    }

private Q_SLOTS:
    void init()
    {
        m_opened.clear();
        f.setUp();
        f.exec(QStringLiteral("INSERT INTO nuk.MashHH (Cod,Teur,Ym) VALUES ('B1','Materials','u'),('B2','Labour','u')"));
        f.exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('u','unit')"));
        f.exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,MashHH) VALUES ('M1','Sand pit','B1'),('M2','Crew','B2')"));
        f.exec(QStringLiteral("UPDATE nuk.HmDet SET Mash='M1' WHERE Hm='H1' AND Ln<=3"));
        f.exec(QStringLiteral("UPDATE nuk.HmDet SET Mash='M2' WHERE Hm='H1' AND Ln>3"));
        f.exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom) VALUES ('12',3,'H3','2024-03-31 14:00','2024-03-15'),"
                              "('12',3,'H0','2024-01-31 23:00','2024-01-15'),('12',3,'H4','2024-04-01','2024-04-15')"));
        f.exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Item,Kam,Prc,KamMugash,PrcMugash) VALUES "
                              "('12',3,'H3',1,'X',1,5,1,5),('12',3,'H0',1,'X',1,5,1,5),('12',3,'H4',1,'X',1,5,1,5)"));
        SetExportPathChooser([this](const QString &proposed) { return m_dir.filePath(QFileInfo(proposed).fileName()); });
        SetDocumentOpener([this](const QString &path) { m_opened << path; });
    }
    void cleanup() { f.tearDown(); }

    // 2/24 to 3/24: from 1 February to the end of 31 March.
    void invoiceMonthRange()
    {
        f.dlg->SetReportIndex(8);
        invoiceMonths(2, 3);
        TRikuzHHTarRep rep(*f.dm, *f.dlg);
        QStringList got = rows(rep, "Pr");
        got.sort();
        QCOMPARE(got, (QStringList{"H1 1 39", "H2 12 50", "H3 12 5"}));
    }

    // Two bookkeeping resources: twice by resource, once by date; the
    // reduction is submitted less approved.
    void twoResourcesAndReduction()
    {
        f.dlg->SetReportIndex(7);
        f.dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("1"));
        TRikuzHHRep byMash(*f.dm, *f.dlg);
        QCOMPARE(rows(byMash, "Mash"), (QStringList{"H1 B1 33", "H1 B2 6"}));
        f.dlg->SetReportIndex(8);
        TRikuzHHTarRep byDate(*f.dm, *f.dlg);
        QCOMPARE(rows(byDate, "Kizuz"), (QStringList{"H1 11 39"}));
        const QStringList all = DialogReportFixture::texts(byDate);
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ:")), QStringLiteral("50.00"));
    }

    // A company beside a project is ignored; alone it picks its projects.
    void companyBesideProject()
    {
        f.exec(QStringLiteral("INSERT INTO Havarot (Hevra,Name) VALUES (1,'North'),(2,'South')"));
        f.exec(QStringLiteral("UPDATE nuk.Pr SET Hevra=1 WHERE Pr='1'"));
        f.exec(QStringLiteral("UPDATE nuk.Pr SET Hevra=2 WHERE Pr='12'"));
        f.dm->Tb_Havarot->Close();
        f.dm->Tb_Havarot->Open();
        QVERIFY(f.dm->Tb_Havarot->Locate(QStringLiteral("Hevra"), 2));
        f.dlg->SetReportIndex(8);
        TRikuzHHTarRep rep(*f.dm, *f.dlg);
        QCOMPARE(rows(rep, "Pr").size(), 4); // H2, H3, H0, H4 of project 12
        QVERIFY(f.dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("1")));
        QCOMPARE(rows(rep, "Pr"), QStringList{"H1 1 39"});
    }

    // The resource prints by its accounting code; the Excel rows are the
    // query's columns in its order.
    void printedAndExcel()
    {
        f.dlg->SetReportIndex(7);
        f.dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("1"));
        TRikuzHHRep rep(*f.dm, *f.dlg);
        const QStringList all = DialogReportFixture::texts(rep);
        QVERIFY2(all.contains(QStringLiteral("B1 Materials unit")), qPrintable(all.join(QLatin1Char('|'))));
        // Money in the footers as in the lines: two decimals.
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ למשאב B1 Materials unit")), QStringLiteral("33.00"));
        QCOMPARE(DialogReportFixture::after(all, QStringLiteral("סה\"כ:")), QStringLiteral("39.00"));
        const QString path = rep.ExportToExcel();
        QCOMPARE(m_opened, QStringList{path});
        TXlsxReader book(path);
        QCOMPARE(book.MaxRow(), 2);
        QCOMPARE(book.MaxColumn(), rep.Query->FieldCount());
        QCOMPARE(book.Value(1, 1), QStringLiteral("One"));
        QCOMPARE(book.Value(1, 2), QStringLiteral("1"));
        QCOMPARE(book.Value(1, 5), QStringLiteral("H1"));
        QCOMPARE(book.Value(1, 8), QStringLiteral("B1"));
        QCOMPARE(book.Value(2, 11).toDouble(), 6.0);
    }

    // In the preview, the Excel button writes the query's rows (not the
    // printed page's cells).
    void excelFromPreview()
    {
        InstallNukPreview();
        f.dlg->SetReportIndex(7);
        f.dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("1"));
        TRikuzHHRep rep(*f.dm, *f.dlg);
        bool pressed = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!nukrep || nukrep->Printer() != rep.QRPrinter() || !nukrep->FirstPageShown || !nukrep->isVisible())
                return;
            if (!pressed) {
                pressed = true;
                QTest::mouseClick(nukrep->ExcelBtn, Qt::LeftButton);
                return;
            }
            if (!m_opened.isEmpty()) {
                poll.stop();
                nukrep->close();
            }
        });
        poll.start();
        rep.PreviewModal();
        QCOMPARE(m_opened.size(), 1);
        TXlsxReader book(m_opened.first());
        QCOMPARE(book.MaxColumn(), rep.Query->FieldCount());
        QCOMPARE(book.Value(1, 8), QStringLiteral("B1"));
    }
};

QTEST_MAIN(tst_RikuzHHRep)
#include "tst_RikuzHHRep.moc"
