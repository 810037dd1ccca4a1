// The import and export windows as a user meets them: the code-width check
// with its notice and question, the encoding chosen from five samples, the
// bill number refused, a contract past draft, the export's options and the
// unit map's window.
#include "dizidu/tools/exchange/ExportForm.h"
#include "dizidu/tools/exchange/ImportSknFile.h"
#include "dizidu/tools/exchange/ImportSknFile2.h"
#include "dizidu/tools/exchange/SknFile.h"
#include "dizidu/tools/exchange/SknYmForm.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QSpinBox>
#include <QToolButton>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <QApplication>
#include <memory>

// Drives the import, export and unit-map windows by clicking their real buttons, against one
// database and data module shared by the whole class. Each import test first calls contract() to
// rebuild the single contract T, writes a file with file(), replaces the encoding choice where it
// needs an answer, and clicks. The import runs inside the click, so the window's state, the
// scripted messages and the stored rows can be read straight after it. The help check works on
// files alone, and the unit map reads its table without a contract.
class tst_ImportSknFile : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    // Built on m_ui and released before the database in cleanupTestCase, so the data module never
    // outlives the database it works on.
    std::unique_ptr<TDM> m_dm;
    QTemporaryDir m_dir;
    int m_files = 0;
    // Taken when the test object is built, before a test puts its own function in the static
    // ExecChoice. Those replacements stay in force from test to test, so a test that wants the
    // real dialog must put this one back.
    const std::function<int(TImportSknFile2 &)> m_realChoice = TImportSknFile::ExecChoice;

    // Leaves exactly one contract, without bills, reports or items, and makes it the current row.
    // The first two code parts are fixed at 2 digits, so contract(1, 2, 3) expects codes of
    // 2+2+2+3 = 9 digits and contract(1, 2, 4) codes of 10.
    void contract(int status, int tatPrkLen, int saLen, bool uniform = false)
    {
        m_db->exec(QStringLiteral("DELETE FROM nuk.ctKK; DELETE FROM nuk.Tpr; DELETE FROM nuk.ctHH; DELETE FROM nuk.ctDiv"));
        m_db->exec(QStringLiteral("UPDATE nuk.Pr SET UniformItems=%1").arg(uniform ? 1 : 0));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,"
                                  "WithPrk,WithTatPrk,WithSa,Teur) VALUES ('P','T',0,2,%1,0,2,2,%2,%3,1,1,1,1,'C')")
                       .arg(status).arg(tatPrkLen).arg(saLen));
        // The row was inserted by plain SQL behind the table's back; reopening makes it visible to
        // Locate.
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T")));
        // The scripted dialogs are shared by all tests, so what an earlier one left would be
        // counted in this one.
        m_ui.messages.clear();
        m_ui.questions.clear();
        m_ui.answers.clear();
    }
    // The counter gives each file its own name, so no test reads a previous one's bytes. The QFile
    // closes as it goes out of scope, which flushes the content before the caller uses the path.
    QString file(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.skn").arg(++m_files));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // With no items string_agg yields NULL, which becomes an empty string; that is how a test
    // proves nothing was written.
    QString items() { return m_db->value(QStringLiteral("SELECT string_agg(Sa||'='||Teur,',' ORDER BY Sa) FROM nuk.ctKK")).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected titles and messages are the Hebrew ones.
        HebrewInterface = true;
        // Gives the settings a store of their own. It is cleared here and again at the end,
        // because the export window remembers a folder and a leftover value would change what is
        // offered.
        QCoreApplication::setOrganizationName(QStringLiteral("Nuk Systems Test"));
        QSettings().clear();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P','P')"));
        m_dm->Tb_Pr->Open();
    }
    void cleanupTestCase()
    {
        QSettings().clear();
        m_dm.reset();
        m_db.reset();
    }

    // A file of lines C+171 long for a contract of widths 2 and 4 turns it
    // to 1 and 3 with a notice and no question; the user picks the
    // encoding whose sample reads right, and the items are written so.
    void narrowerFileAndEncoding()
    {
        // The contract's codes have 2+2+2+4 = 10 digits and the file's have 8, read as
        // 01.02.0.001. The two missing digits come one from each of the last two parts.
        contract(1, 2, 4);
        // Windows Hebrew, logical order: "בטון" and "עבודות עפר".
        const QByteArray bytes = TSknFile::WriteRecord({"01020001", "3", 2.0, 5.0, "בטון יצוק"}, 8, false)
                                 + TSknFile::WriteRecord({"01020002", "3", 1.0, 1.0, "עבודות עפר ומילוי"}, 8, false);
        TImportSknFile w(*m_dm);
        w.SetMode(TImportSknFile::Mode::Skn);
        QCOMPARE(w.windowTitle(), QStringLiteral("קליטת קובץ בפורמט משהב\"ש"));
        // isHidden is asked because the window is not shown yet, when isVisible would be false for
        // each of its children.
        QVERIFY(w.Label2->isHidden());
        w.show();
        QVERIFY(w.RadioGroup1->isEnabled());
        // No bill exists, so the number offered is 1.
        QCOMPARE(w.Edit2->text(), QStringLiteral("1"));
        w.Edit1->setText(file(bytes));
        QStringList samples;
        QString question;
        // Stands in for the encoding dialog: it copies out the samples while the dialog object is
        // alive and returns the index of the sample to use.
        TImportSknFile::ExecChoice = [&](TImportSknFile2 &d) {
            for (auto *m : d.Memo)
                samples << m->toPlainText();
            question = d.Label1->text();
            return 2; // Ansi
        };
        // Cleared just before the click, so that the list compared below holds this import's
        // progress alone.
        m_ui.progress.clear();
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        // The progress window showed while the items were written.
        QCOMPARE(m_ui.progress, (QStringList{QStringLiteral("קולט את הקובץ..."), QStringLiteral("closed")}));
        QCOMPARE(m_ui.messages, QStringList{"קידוד הסעיף עודכן עפ\"י הקידוד בקובץ הנקלט."});
        QVERIFY(m_ui.questions.isEmpty());
        QCOMPARE(samples.size(), 5);
        // The samples show the second record's description, not the first's, and the question
        // below names the same item, 01.02.0.002. Indexes 2 and 4 both read right for these bytes,
        // while index 1 does not.
        QCOMPARE(samples.at(2), QStringLiteral("עבודות עפר ומילוי"));
        QCOMPARE(samples.at(4), QStringLiteral("עבודות עפר ומילוי"));
        QVERIFY(samples.at(1) != samples.at(2));
        QCOMPARE(question, QStringLiteral("היכן מופיע תאור הסעיף 01.02.0.002 באופן הנכון?"));
        // The window was shown and not run with exec, so its result is read from the object after
        // the click.
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(items(), QStringLiteral("01020001=בטון יצוק,01020002=עבודות עפר ומילוי"));
        // The widths are stored in the contract itself, 2/4 having become 1/3.
        QCOMPARE(m_db->value(QStringLiteral("SELECT TatPrkLen||'/'||SaLen FROM nuk.Tpr")).toString(), QStringLiteral("1/3"));
    }

    // When none of the five samples reads right the user cancels the
    // encoding dialog: nothing is written and the import window stays open
    // for another file.
    void noEncodingReadsRight()
    {
        contract(1, 2, 3);
        // An item already in the contract; it must still be there after the cancel, which shows
        // that nothing is removed before an encoding is chosen.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES ('P','T',0,'010203001',1,1,1,'1','old')"));
        TImportSknFile w(*m_dm);
        w.SetMode(TImportSknFile::Mode::Skn);
        w.show();
        w.ItemOption[0]->setChecked(true);
        // The code has the contract's 9 digits, so no width notice or question stands before the
        // encoding dialog.
        w.Edit1->setText(file(TSknFile::WriteRecord({"010203002", "3", 2.0, 5.0, "בטון יצוק"}, 9, false)));
        // This test clicks a button of the real dialog, so the original function is needed again.
        TImportSknFile::ExecChoice = m_realChoice;
        QString caption;
        // The click below does not return while the encoding dialog is open. The queued call runs
        // in that dialog's event loop, finds it as the active modal widget and cancels it.
        QTimer::singleShot(0, this, [&] {
            auto *d = qobject_cast<TImportSknFile2 *>(QApplication::activeModalWidget());
            QVERIFY(d);
            caption = d->NoneButton->text();
            QTest::mouseClick(d->NoneButton, Qt::LeftButton);
        });
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("אף אחד מאלה - ביטול"));
        // Still visible: cancelling the encoding closes the inner dialal alone.
        QVERIFY(w.isVisible());
        QCOMPARE(items(), QStringLiteral("010203001=old"));
        w.close();
    }

    // A project that keeps one item list: widths stay, the question says
    // the file's codes are bigger by 1, and Cancel writes nothing.
    void longerFileCancelled()
    {
        contract(1, 2, 3, true);
        TImportSknFile w(*m_dm);
        w.SetMode(TImportSknFile::Mode::Skn);
        w.show();
        QVERIFY(w.CheckBox4->isEnabled());
        // The code has 10 digits against the contract's 9, the difference of 1 that the question
        // must name.
        w.Edit1->setText(file(TSknFile::WriteRecord({"0102030001", "3", 2.0, 5.0, "x"}, 10, false)));
        // One scripted answer, a refusal, for the one question expected.
        m_ui.answers = {false};
        bool asked = false;
        TImportSknFile::ExecChoice = [&](TImportSknFile2 &) {
            asked = true;
            return 0;
        };
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        QCOMPARE(m_ui.questions.size(), 1);
        QVERIFY2(m_ui.questions.first().contains(QStringLiteral("גדול ב-1")), qPrintable(m_ui.questions.first()));
        // The width question comes before the encoding one, so a refusal there must end the import
        // without opening the second dialog.
        QVERIFY(!asked);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(items(), QString());
        // The widths are unchanged as well: 2/3 as contract() set them.
        QCOMPARE(m_db->value(QStringLiteral("SELECT TatPrkLen||'/'||SaLen FROM nuk.Tpr")).toString(), QStringLiteral("2/3"));
    }

    // Into a bill: a number not above the last bill is refused and the
    // window stays; a contract past draft has its item option fixed.
    void billNumberAndStatus()
    {
        // Status 2 in place of the 1 used by the draft tests.
        contract(2, 2, 3);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num) VALUES ('P','T',1),('P','T',2)"));
        TImportSknFile w(*m_dm);
        w.SetMode(TImportSknFile::Mode::Skn);
        // Checked before the window is shown, to prove that showing it moves the option to index 2
        // for this status and locks the group.
        w.ItemOption[0]->setChecked(true);
        w.show();
        QVERIFY(!w.RadioGroup1->isEnabled());
        QVERIFY(w.ItemOption[2]->isChecked());
        // The last bill is 2, so the number offered is 2 + 1 = 3.
        QCOMPARE(w.Edit2->text(), QStringLiteral("3"));
        w.Edit1->setText(file(TSknFile::WriteRecord({"010203001", "3", 2.0, 5.0, "x"}, 9, false)));
        w.CheckBox5->setChecked(true);
        // Equal to the last bill, the nearest value that must be refused.
        w.Edit2->setText(QStringLiteral("2"));
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        QCOMPARE(m_ui.messages, QStringList{"מספר חשבון חייב להיות מספר חיובי שלם הגדול מחשבון אחרון"});
        // Visibility is what tells a refusal from a cancel: the result is 0 for a window not yet
        // closed and also for a rejected one.
        QVERIFY(w.isVisible());
        QCOMPARE(w.result(), 0);

        // Bill 3: the file's widths are still checked (a wider file asks),
        // the encoding is not asked, the contract's item gets its quantity.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','T',0,'010203001',1,9,1,'1','x')"));
        w.Edit2->setText(QStringLiteral("3"));
        // Ten digits against nine again, this time with the bill option on; the scripted refusal
        // of the question closes the window.
        w.Edit1->setText(file(TSknFile::WriteRecord({"0102030010", "3", 2.0, 5.0, "x"}, 10, false)));
        m_ui.messages.clear();
        m_ui.answers = {false};
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        QCOMPARE(m_ui.questions.size(), 1);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctDiv")).toInt(), 0);
        // A new window, since the question's refusal closed the first. Its bill number is left as
        // offered, and the report is later found in bill 3.
        TImportSknFile again(*m_dm);
        again.SetMode(TImportSknFile::Mode::Skn);
        again.show();
        again.CheckBox5->setChecked(true);
        again.Edit1->setText(file(TSknFile::WriteRecord({"010203001", "3", 2.0, 5.0, "x"}, 9, false)));
        bool asked = false;
        // Returns a usable index if called, so an encoding question wrongly asked would show
        // through the flag and not as a cancelled import.
        TImportSknFile::ExecChoice = [&](TImportSknFile2 &) {
            asked = true;
            return 4;
        };
        QTest::mouseClick(again.BitBtn1, Qt::LeftButton);
        QVERIFY(!asked);
        QCOMPARE(again.result(), int(QDialog::Accepted));
        // The quantity 2 comes from the file's record; the contract's own quantity of 9 is not
        // what lands in the bill.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Sa||'='||Kam FROM nuk.ctDiv WHERE Num=3")).toString(),
                 QStringLiteral("010203001=2"));
    }

    // The cost-analysis mode shows its layout text only.
    void costAnalysisMode()
    {
        contract(1, 2, 3);
        TImportSknFile w(*m_dm);
        w.SetMode(TImportSknFile::Mode::CostAnalysis);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("קליטת ניתוח עלויות בפורמט נוק"));
        // Asked after show(), because isVisible depends on the parent window being shown.
        QVERIFY(w.Label2->isVisible() && !w.RadioGroup1->isVisible() && !w.GroupBox1->isVisible()
                && !w.SpeedButton24->isVisible());
    }

    // The export window writes the file named, says so, and offers that
    // folder the next time.
    void exportWindow()
    {
        contract(1, 2, 3);
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Sug,Kam,Prc,Ym,Teur) VALUES "
                                  "('P','T',0,'010203001',1,3,10,'1','Concrete')"));
        const QString path = m_dir.filePath(QStringLiteral("sub/out.skn"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("sub")));
        {
            // The inner scope destroys this window before the second is built, so the folder
            // offered later cannot come from the first object.
            TExportForm w(*m_dm);
            w.show();
            QVERIFY(!w.CheckBox2->isEnabled()); // not a contract by spaces
            QVERIFY(w.CheckBox1->isEnabled() && !w.Edit2->isEnabled());
            // The two quantity sources switch different controls: from the bill, the number box is
            // open and CheckBox1 is closed; the choice is then turned back so the export takes the
            // contract's quantities.
            w.BillQuantities->setChecked(true);
            QVERIFY(!w.CheckBox1->isEnabled() && w.Edit2->isEnabled());
            w.BoqQuantities->setChecked(true);
            w.Edit1->setText(path);
            QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
            QCOMPARE(m_ui.messages, QStringList{"בוצע!"});
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The item's quantity 3 goes out as 3.00, but its stored price of 10 does not appear: with
        // the options as they stand the line carries 0.00 there.
        QVERIFY(f.readAll().contains("010203001 2     3.00        0.00Concrete"));
        TExportForm again(*m_dm);
        // The folder is the one used before, while the file name goes back to the default.
        QCOMPARE(again.Edit1->text(), m_dir.filePath(QStringLiteral("sub/KK.SKN")));
    }

    // The layout help: a secure address only, and only a PDF document opens.
    void helpFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("opens");
        // Name and content are varied separately: the second row has the right ending with a web
        // page inside, the third a PDF's first bytes under another ending. Both must hold for the
        // file to be accepted.
        QTest::newRow("pdf") << "ImportXlsToNuk.pdf" << QByteArray("%PDF-1.4\n") << true;
        QTest::newRow("html page named .pdf") << "ImportXlsToNuk.pdf" << QByteArray("<html>error</html>") << false;
        QTest::newRow("program") << "ImportXlsToNuk.desktop" << QByteArray("%PDF-1.4\n") << false;
    }
    void helpFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, opens);
        const QString path = m_dir.filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closed before the check, so the content is on disk when the path is opened again.
        f.close();
        // The exception is turned into a flag so that one comparison serves the accepted and the
        // refused rows.
        bool refused = false;
        try {
            TImportSknFile::CheckHelpFile(path);
        } catch (const NukError &) {
            refused = true;
        }
        QCOMPARE(refused, !opens);
        // The two addresses differ in their scheme alone. The second call has no check around it:
        // an exception there would fail the test.
        QVERIFY_THROWS_EXCEPTION(NukError, TImportSknFile::CheckHelpUrl(QStringLiteral("http://docs/Upload/ImportXlsToNuk.pdf")));
        TImportSknFile::CheckHelpUrl(QStringLiteral("https://docs/Upload/ImportXlsToNuk.pdf"));
    }

    void unitMapWindow()
    {
        TSknYmForm form(*m_dm);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("י\"מ - משהב\"ש"));
        // No test here adds rows to this table, so the 13 are there once the window is up.
        QCOMPARE(m_dm->Tb_SknYm->RecordCount(), 13);
        // Its columns are titled, none by its field's name.
        QStringList titles;
        // Gathers the header of each column that is not hidden, over all the grids in the window.
        // A column without a title of its own would show its field name and break the comparison;
        // the last two titles are the same on purpose.
        for (auto *view : form.findChildren<QTableView *>())
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (!view->isColumnHidden(c))
                    titles << view->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"י\"מ משהב\"ש", "תאור", "י\"מ נוק", "י\"מ נוק"}));
    }
};

QTEST_MAIN(tst_ImportSknFile)
#include "tst_ImportSknFile.moc"
