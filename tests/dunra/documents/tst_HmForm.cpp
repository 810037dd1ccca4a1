// The invoice window offscreen on a real database: what closing does with a
// new, half-typed or unsavable invoice, the typed totals against the
// computed ones, the totals log, the work-month arrows, the base-data
// change and the status boxes as a user sees them.
#include "dunra/documents/DM.h"
#include "dunra/documents/HmForm.h"
#include "dunra/documents/InvoiceLineRules.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/UpdateMainInfo.h"
#include "dunra/documents/CopyOrder.h"
#include "tests/support/ScriptedSupplierItemSearch.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "dunra/documents/RowValues.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedClock.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/GridWalk.h"
#include "tests/support/TestDatabase.h"
#include "tests/ui/controls/PickListWait.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QTest>
#include <memory>

class tst_HmForm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedClock m_clock;
    ScriptedMainServices m_services;
    ScriptedInvoiceFormServices m_formServices;
    ScriptedSupplierItemSearch m_search;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<Dunra::THmForm> m_form;

    TNukTable &hm() { return *m_dm->Tb_Hm2; }
    TField &f(const char *name) { return hm().FieldByName(QLatin1String(name)); }
    int count(const QString &table) { return m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.") + table).toInt(); }
    void exec(const QString &sql) { m_db->exec(sql); }
    void seed(const QString &number, const QString &cols = {}, const QString &vals = {})
    {
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,AhuzMam,UserMazin%1) VALUES "
                            "('P1',7,'%2','2026-02-03','2026-02-15','2026-04-01',17,'dana'%3)")
                 .arg(cols, number, vals));
    }
    // Lines whose billed and submitted sums are the amount (one line).
    void line(const QString &number, int ln, double amount)
    {
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash) VALUES "
                            "('P1',7,'%1',%2,1,1,%3,%3)")
                 .arg(number)
                 .arg(ln)
                 .arg(amount, 0, 'f', 4));
    }
    void showNew()
    {
        m_dm->Invoices->OpenSingleInvoice(QString(), 0, QString());
        m_dm->Tb_HmDet2->Close();
        m_dm->Tb_HmDet2->Open();
        hm().Insert();
        showForm();
    }
    void showInvoice(const QString &number, bool edit = true)
    {
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, number);
        m_dm->Tb_HmDet2->Close();
        m_dm->Tb_HmDet2->Open();
        if (edit)
            hm().Edit();
        showForm();
    }
    void showForm()
    {
        m_form = std::make_unique<Dunra::THmForm>(*m_dm, m_services, m_formServices, m_search);
        m_form->resize(1366, 740);
        m_form->Today = [] { return QDate(2026, 3, 10); };
        m_dm->Invoices->View = m_form.get();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void closeByButton() { QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton); }
    void totalsSettings(bool allowClose)
    {
        exec(QStringLiteral("UPDATE nuk.Setup SET EnterTotMugashWithMam=1,TotMugashWithMamDelta=1,EnterMamMugash=1,"
                            "MamMugashDelta=0.5,EnterMugashAllowClose=%1")
                 .arg(allowClose ? 1 : 0));
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_clock = ScriptedClock();
        m_formServices = ScriptedInvoiceFormServices();
        m_search = ScriptedSupplierItemSearch();
        m_dm = std::make_unique<Dunra::TDM>(m_ui, m_clock);
        m_dm->DataModuleCreate();
        m_clock.day = QDate(2026, 3, 10);
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Mall',1)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName) VALUES ('dana','Dana Levi')"));
    }
    void cleanup()
    {
        m_form.reset();
        m_dm.reset();
        m_db.reset();
    }

    // A supplier another user added after the supplier list was read is
    // taken by a new invoice, and named, once the window shows.
    void supplierAddedMeanwhile()
    {
        m_dm->Tb_Spk2->Open();
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (8,'Steel')"));
        showNew();
        m_form->NukListBox2->setFocus();
        QTest::keyClicks(m_form->NukListBox2, QStringLiteral("8"));
        QTest::keyClick(m_form->NukListBox2, Qt::Key_Tab);
        QCOMPARE(f("Spk").AsInteger(), qint64(8));
        QCOMPARE(m_form->SpkName->text(), QStringLiteral("Steel"));
    }

    // Every grid of a saved invoice a user types into, walked by the
    // keyboard: a value typed after Tab replaces the cell; Tab past the last
    // column saves; a new row dropped with Esc; the line before changed
    // again is saved as a change of that line.
    void everyGridTakesTypedValues()
    {
        seed(QStringLiteral("A-1"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Item,Teur,Kam,KamMugash,Prc,PrcMugash) VALUES "
                            "('P1',7,'A-1',1,'S','Sand',1,1,100,100)"));
        showInvoice(QStringLiteral("A-1"), false);
        const GridWalkReport r = GridWalk::Walk(m_form.get(), [this](const QString &s) { return m_db->value(s); });
        qInfo("walked: %s", qPrintable(r.walked.join(QStringLiteral(", "))));
        qInfo("skipped: %s", qPrintable(r.skipped.join(QStringLiteral(", "))));
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n')) + QStringLiteral(" / told: ")
                                                  + m_ui.messages.join(QLatin1Char('|'))));
        // The line bills no delivery note: each save of it notes that its
        // approved quantity is zero, and nothing else is said.
        m_ui.messages.removeAll(QStringLiteral("שים לב, כמות מאושרת הינה - אפס."));
        QVERIFY2(m_ui.messages.isEmpty(), qPrintable(m_ui.messages.join(QLatin1Char('|'))));
        QVERIFY(!r.walked.isEmpty());
    }

    // A new invoice closed with nothing typed goes without a word.
    void closeEmpty()
    {
        showNew();
        closeByButton();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(hm().State(), TDataSetState::dsBrowse);
        QCOMPARE(count(QStringLiteral("Hm")), 0);
        QVERIFY(m_ui.messages.isEmpty());
        QVERIFY(m_ui.questions.isEmpty());
    }

    // Only a remark typed on a new invoice of the main window's project:
    // the save is refused and the cancel question asked; Cancel keeps the
    // form with the remark, OK drops the invoice.
    void closeRemarkOnly()
    {
        m_dm->Tb_Pr->Open();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        showNew();
        QCOMPARE(f("Pr").AsString(), QStringLiteral("P1"));
        m_form->DBMemo1->setFocus();
        QTest::keyClicks(m_form->DBMemo1, QStringLiteral("later"));
        m_form->NukListBox1->setFocus();
        QCOMPARE(f("Rem").AsString(), QStringLiteral("later"));
        m_ui.answers = {false};
        closeByButton();
        QVERIFY2(m_form->isVisible(), qPrintable((m_ui.messages + m_ui.questions).join(QLatin1Char('|'))));
        const QString question =
            QStringLiteral("לא ניתן לשמור את השינויים בחשבונית. האם לבטל את השינויים ולסגור את החשבונית ?");
        QCOMPARE(m_ui.questions, QStringList{question});
        QCOMPARE(f("Rem").AsString(), QStringLiteral("later"));
        m_ui.answers = {true};
        closeByButton();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(count(QStringLiteral("Hm")), 0);
    }

    // An existing invoice that cannot be saved (a future date) asks the
    // same question; OK leaves the stored invoice as it was.
    void closeSaveFails()
    {
        seed(QStringLiteral("H1"));
        showInvoice(QStringLiteral("H1"));
        f("Tar").SetAsDateTime(QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
        m_ui.answers = {false};
        closeByButton();
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("לא ניתן להזין תאריך חשבונית עתידי."));
        QCOMPARE(m_ui.questions.size(), 1);
        m_ui.answers = {true};
        closeByButton();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_db->value(QStringLiteral("SELECT Tar FROM nuk.Hm")).toDate(), QDate(2026, 2, 3));
    }

    // The typed total with VAT against the computed 117.00 (100 + 17%),
    // tolerance 1: a difference of exactly the tolerance passes, a cent
    // more asks (No keeps the form) or, with EnterMugashAllowClose, refuses.
    // The typed VAT is checked likewise (tolerance 0.5 against 17.00).
    void enteredTotals_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("vat");
        QTest::addColumn<bool>("allowClose");
        QTest::addColumn<QString>("told"); // the question or message, '' when none
        const QString totalText = QStringLiteral("סה\"כ ערך חשבונית כולל מע\"מ שונה מערך מחושב");
        const QString vatText = QStringLiteral("סה\"כ מע\"מ שונה מערך מחושב");
        const QString ending = QStringLiteral(" - האם בכל זאת לסגור את טופס החשבונית?");
        QTest::newRow("118.00 passes") << 118.00 << 17.0 << false << QString();
        QTest::newRow("116.00 passes") << 116.00 << 17.0 << false << QString();
        QTest::newRow("118.01 asks") << 118.01 << 17.0 << false << totalText + ending;
        QTest::newRow("118.01 refused") << 118.01 << 17.0 << true << totalText + QLatin1Char('.');
        QTest::newRow("VAT 17.50 passes") << 117.0 << 17.5 << false << QString();
        QTest::newRow("VAT 17.51 asks") << 117.0 << 17.51 << false << vatText + ending;
        QTest::newRow("VAT 16.49 refused") << 117.0 << 16.49 << true << vatText + QLatin1Char('.');
    }
    void enteredTotals()
    {
        QFETCH(double, total);
        QFETCH(double, vat);
        QFETCH(bool, allowClose);
        QFETCH(QString, told);
        totalsSettings(allowClose);
        seed(QStringLiteral("H1"));
        line(QStringLiteral("H1"), 1, 60);
        line(QStringLiteral("H1"), 2, 40);
        showInvoice(QStringLiteral("H1"));
        QVERIFY(m_form->DBEdit10->isVisible());
        QCOMPARE(m_form->Edit6->text(), QStringLiteral("117.00"));
        f("TotMugashWithMam").SetAsFloat(total);
        f("MamMugash").SetAsFloat(vat);
        m_ui.answers = {false};
        closeByButton();
        QCOMPARE(m_form->isVisible(), !told.isEmpty());
        if (told.isEmpty()) {
            QVERIFY(m_ui.messages.isEmpty() && m_ui.questions.isEmpty());
        } else if (allowClose) {
            QCOMPARE(m_ui.messages, QStringList{told});
            QVERIFY(m_ui.questions.isEmpty());
        } else {
            QCOMPARE(m_ui.questions, QStringList{told});
            // Yes closes all the same.
            m_ui.answers = {true};
            closeByButton();
            QVERIFY(!m_form->isVisible());
        }
        // The typed values were saved before the check.
        QCOMPARE(m_db->value(QStringLiteral("SELECT TotMugashWithMam FROM nuk.Hm")).toDouble(), total);
    }

    // The check runs only for an invoice opened for change and still open.
    void enteredTotalsOnlyWhenOpen()
    {
        totalsSettings(true);
        seed(QStringLiteral("H1"), QStringLiteral(",TotMugashWithMam,TarEishur"), QStringLiteral(",500,'2026-03-01'"));
        line(QStringLiteral("H1"), 1, 100);
        showInvoice(QStringLiteral("H1"), false);
        closeByButton();
        QVERIFY(!m_form->isVisible());
        QVERIFY(m_ui.messages.isEmpty());
    }

    // The totals log: nothing without lines, Num 1 at the first close with
    // lines, nothing while the sums are the same to the agora, Num 2 after
    // a change; the acting user is recorded.
    void totalsLog()
    {
        seed(QStringLiteral("H1"));
        showInvoice(QStringLiteral("H1"));
        closeByButton();
        QCOMPARE(count(QStringLiteral("HmLog")), 0);

        line(QStringLiteral("H1"), 1, 117.0);
        showInvoice(QStringLiteral("H1"));
        closeByButton();
        QCOMPARE(m_db->value(QStringLiteral("SELECT MAX(Num) FROM nuk.HmLog")).toInt(), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT UserName FROM nuk.HmLog")).toString(), QStringLiteral("dana"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT TotMugash FROM nuk.HmLog")).toDouble(), 117.0);

        // Less than half an agora more: the same money.
        exec(QStringLiteral("UPDATE nuk.HmDet SET PrcMugash=117.004,Prc=117.004"));
        showInvoice(QStringLiteral("H1"));
        closeByButton();
        QCOMPARE(count(QStringLiteral("HmLog")), 1);

        exec(QStringLiteral("UPDATE nuk.HmDet SET PrcMugash=118,Prc=118"));
        showInvoice(QStringLiteral("H1"), false);
        closeByButton();
        QCOMPARE(m_db->value(QStringLiteral("SELECT MAX(Num) FROM nuk.HmLog")).toInt(), 2);
        QCOMPARE(m_db->value(QStringLiteral("SELECT TotMeushar FROM nuk.HmLog WHERE Num=2")).toDouble(), 118.0);
    }

    // The totals log's list reads in the program's language: its column
    // titles, as the user opens it from the invoice.
    void totalsLogTitles_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("titles");
        QTest::newRow("Hebrew") << true << "תאריך|שם משתמש|סה\"כ מוגש|סה\"כ מאושר|ספק קודם|פרויקט קודם";
        QTest::newRow("English") << false
                                 << "Date|User name|Total submitted|Total approved|Previous supplier|Previous project";
    }
    void totalsLogTitles()
    {
        QFETCH(bool, hebrew);
        seed(QStringLiteral("H1"));
        line(QStringLiteral("H1"), 1, 117.0);
        showInvoice(QStringLiteral("H1"));
        closeByButton();
        QCOMPARE(count(QStringLiteral("HmLog")), 1);
        showInvoice(QStringLiteral("H1"), false);
        HebrewInterface = hebrew;
        const auto back = qScopeGuard([] { HebrewInterface = true; });
        QStringList titles;
        whenOpen([&](THlp *h) {
            for (int i = 0; i < h->grd->ColumnCount(); ++i)
                titles << h->grd->Columns(i).Caption();
            QTest::keyClick(h->grd, Qt::Key_Escape);
        });
        QTest::mouseClick(m_form->NukListBtn9, Qt::LeftButton);
        QTRY_VERIFY(!openList());
        QTEST(titles.join(QLatin1Char('|')), "titles");
    }

    // The work-month arrows as a user clicks them.
    void workMonth_data()
    {
        QTest::addColumn<QDate>("tar");
        QTest::addColumn<QDate>("month"); // null: empty
        QTest::addColumn<bool>("up");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("empty, up") << QDate(2024, 3, 20) << QDate() << true << QDate(2024, 2, 15);
        QTest::newRow("empty, down") << QDate(2024, 3, 20) << QDate() << false << QDate(2024, 2, 15);
        QTest::newRow("up") << QDate(2024, 3, 20) << QDate(2024, 2, 15) << true << QDate(2024, 3, 15);
        QTest::newRow("down over the year") << QDate(2024, 3, 20) << QDate(2024, 1, 15) << false << QDate(2023, 12, 15);
        QTest::newRow("no date") << QDate() << QDate() << true << QDate(2026, 3, 15);
    }
    void workMonth()
    {
        QFETCH(QDate, tar);
        QFETCH(QDate, month);
        QFETCH(bool, up);
        QFETCH(QDate, expected);
        seed(QStringLiteral("H1"));
        showInvoice(QStringLiteral("H1"));
        if (tar.isValid())
            f("Tar").SetAsDateTime(QDateTime(tar, QTime(0, 0)));
        else
            f("Tar").Clear();
        if (month.isValid())
            f("WorkMom").SetAsDateTime(QDateTime(month, QTime(0, 0)));
        else
            f("WorkMom").Clear();
        QTest::mouseClick(up ? m_form->UpDownUp : m_form->UpDownDown, Qt::LeftButton);
        QCOMPARE(f("WorkMom").AsDateTime().date(), expected);
        QCOMPARE(m_form->DBEdit3->text(), expected.toString(QStringLiteral("M/yy")));
        hm().Cancel();
    }

    // The base data: a changed date alone changes nothing; a key change
    // writes the date in the key change's own transaction, so a refused key
    // change leaves the date as it was.
    void baseData_data()
    {
        QTest::addColumn<QString>("newHm");
        QTest::addColumn<bool>("keyFails");
        QTest::addColumn<int>("keyCalls");
        QTest::addColumn<QDate>("storedTar");
        QTest::newRow("date only") << QStringLiteral("H1") << false << 0 << QDate(2026, 2, 3);
        QTest::newRow("key and date") << QStringLiteral("H9") << false << 1 << QDate(2026, 2, 5);
        QTest::newRow("key refused") << QStringLiteral("H9") << true << 1 << QDate(2026, 2, 3);
    }
    void baseData()
    {
        QFETCH(QString, newHm);
        QFETCH(bool, keyFails);
        QFETCH(int, keyCalls);
        QFETCH(QDate, storedTar);
        seed(QStringLiteral("H1"));
        exec(QStringLiteral("INSERT INTO nuk.Hm_Files (Pr,Spk,Hm,Mis,FileName) VALUES ('P1',7,'H1',1,'a.pdf')"));
        showInvoice(QStringLiteral("H1"), false);
        // An invoice with files keeps its key boxes closed: the base data
        // changes it.
        QVERIFY(m_form->SpeedButton11->isEnabled());
        QVERIFY(!m_form->DBEdit1->isEnabled());
        int calls = 0;
        m_form->ShowUpdateMainInfo = [&](Dunra::TUpdateMainInfo &d) {
            [&] { QCOMPARE(d.Num, QStringLiteral("H1")); }();
            d.Num = newHm;
            d.Date = QDateTime(QDate(2026, 2, 5), QTime(0, 0));
            return true;
        };
        QDate tarSeenByKeyChange;
        m_formServices.changeKey = [&](const QString &, int, const QString &oldNum, const QString &, int,
                                       const QString &newNum) {
            ++calls;
            // The same transaction: the new date is already there.
            tarSeenByKeyChange = Dunra::RowValues::Scalar(m_dm->DB, QStringLiteral("SELECT Tar AS v FROM Hm")).toDate();
            if (keyFails)
                throw NukError(QStringLiteral("key refused"));
            auto q = NewSpeedQuery(m_dm->DB);
            q->SQL << QStringLiteral("UPDATE Hm SET Hm='%1' WHERE Hm='%2'").arg(newNum, oldNum);
            q->ExecSQL();
        };
        try {
            m_form->ChangeBaseData();
        } catch (const NukError &) {
            QVERIFY(keyFails);
        }
        QCOMPARE(calls, keyCalls);
        // The files follow only a committed key change.
        QCOMPARE(m_formServices.calls.contains(QStringLiteral("MoveKeyFiles")), keyCalls && !keyFails);
        if (keyCalls)
            QCOMPARE(tarSeenByKeyChange, QDate(2026, 2, 5));
        QCOMPARE(m_db->value(QStringLiteral("SELECT Tar FROM nuk.Hm")).toDate(), storedTar);
        if (keyCalls && !keyFails)
            QCOMPARE(f("Hm").AsString(), newHm); // the form stands on the moved invoice
    }

    // The lines' mandatory fields at close: a resource only when the
    // settings force it and block the save, a space when the project forces
    // spaces; a refusal keeps the form on the line that lacks it.
    void mandatoryLineFields_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("projectSpaces");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("resource forced and blocking") << QStringLiteral("ForceMash=1,ForceMashStopInsert=1") << false
                                                      << QStringLiteral("חובה להזין משאב!");
        QTest::newRow("resource forced only") << QStringLiteral("ForceMash=1,ForceMashStopInsert=0") << false << QString();
        QTest::newRow("project spaces") << QStringLiteral("ForceMash=0") << true << QStringLiteral("חובה להזין חלל!");
        QTest::newRow("nothing forced") << QStringLiteral("ForceMash=0") << false << QString();
    }
    void mandatoryLineFields()
    {
        QFETCH(QString, setup);
        QFETCH(bool, projectSpaces);
        QFETCH(QString, refusal);
        exec(QStringLiteral("UPDATE nuk.Setup SET ") + setup);
        exec(QStringLiteral("UPDATE nuk.Pr SET ForceSpInHm=%1").arg(projectSpaces ? 1 : 0));
        seed(QStringLiteral("H1"));
        line(QStringLiteral("H1"), 1, 10);
        line(QStringLiteral("H1"), 2, 20);
        exec(QStringLiteral("UPDATE nuk.HmDet SET Mash='M1',Sp=NULL WHERE Ln=1"));
        showInvoice(QStringLiteral("H1"));
        m_dm->Tb_HmDet2->First();
        closeByButton();
        QCOMPARE(m_form->isVisible(), !refusal.isEmpty());
        QCOMPARE(m_ui.messages, refusal.isEmpty() ? QStringList() : QStringList{refusal});
        if (!refusal.isEmpty())
            QCOMPARE(m_dm->Tb_HmDet2->FieldByName(QStringLiteral("Ln")).AsInteger(), projectSpaces ? 1 : 2);
    }

    // The approval of an exceptional line: its bits cleared, or bit 64 kept
    // for a missing resource while resources are forced; the approver is
    // recorded only when the bits changed.
    void approveException_data()
    {
        QTest::addColumn<QString>("mash");
        QTest::addColumn<bool>("forceMash");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("approverRecorded");
        QTest::newRow("with a resource") << QStringLiteral("M1") << true << 3 << 0 << true;
        QTest::newRow("no resource, forced") << QString() << true << 3 << 64 << true;
        QTest::newRow("no resource, not forced") << QString() << false << 3 << 0 << true;
        QTest::newRow("already 64") << QString() << true << 64 << 64 << false;
    }
    void approveException()
    {
        QFETCH(QString, mash);
        QFETCH(bool, forceMash);
        QFETCH(int, failed);
        QFETCH(int, expected);
        QFETCH(bool, approverRecorded);
        exec(QStringLiteral("UPDATE nuk.Setup SET ForceMash=%1").arg(forceMash ? 1 : 0));
        seed(QStringLiteral("H1"));
        line(QStringLiteral("H1"), 1, 10);
        exec(QStringLiteral("UPDATE nuk.HmDet SET Failed=%1,Mash=%2").arg(failed).arg(mash.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(mash)));
        showInvoice(QStringLiteral("H1"), false);
        QVERIFY(m_form->SpeedButton18->isEnabled());
        QTest::mouseClick(m_form->SpeedButton18, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Failed FROM nuk.HmDet")).toInt(), expected);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(FailedUpdatedBy,'') FROM nuk.HmDet")).toString(),
                 approverRecorded ? QStringLiteral("dana") : QString());
        // Without the right the button is off.
        m_form.reset();
        m_ui.refused = {QStringLiteral("DunraEishurHm")};
        showInvoice(QStringLiteral("H1"), false);
        QVERIFY(!m_form->SpeedButton18->isEnabled());
    }

    // "Update the submitted price of all items": every line of the current
    // line's item takes its price through the line rules; other items keep
    // theirs, and the grid stays on its line.
    void priceForSameItem()
    {
        seed(QStringLiteral("H1"));
        for (int ln = 1; ln <= 3; ++ln)
            line(QStringLiteral("H1"), ln, 10);
        exec(QStringLiteral("UPDATE nuk.HmDet SET Teur='Cement',Item=CASE WHEN Ln=2 THEN 'B' ELSE 'A' END"));
        showInvoice(QStringLiteral("H1"), false);
        TNukTable &det = *m_dm->Tb_HmDet2;
        QVERIFY(det.Locate(QStringLiteral("Ln"), 3));
        det.Edit();
        det.FieldByName(QStringLiteral("PrcMugash")).SetAsFloat(12.5);
        m_form->N5->trigger();
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(CAST(PrcMugash AS text),';' ORDER BY Ln) FROM nuk.HmDet")).toString(),
                 QStringLiteral("12.5;10;12.5"));
        QCOMPARE(det.FieldByName(QStringLiteral("Ln")).AsInteger(), 3);
        // (The line rules' notices about these note-less lines are theirs.)
        m_ui.messages.clear();
        // The charged sub-project of a line without one is refused.
        m_form->N2->trigger();
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("לא מוגדר תת פרויקט לחיוב בפריט זה.")});
    }

    // The status boxes follow the invoice and the user's rights; the moved
    // notice shows in red across the form.
    void statusBoxes()
    {
        seed(QStringLiteral("H1"), QStringLiteral(",TarEishur,tk_Nidha,WasMovedToHH"), QStringLiteral(",'2026-03-01',1,1"));
        exec(QStringLiteral("UPDATE nuk.Setup SET UseStatusMeusharForHM=1"));
        m_ui.refused = {QStringLiteral("UpdateFieldMovedToHHKizuz")};
        // A right this database has no column for is simply not granted.
        m_ui.missingRights = {QStringLiteral("ChangeMashInHmWasMovedToHH")};
        showInvoice(QStringLiteral("H1"), false);
        QVERIFY(m_form->isVisible());
        QVERIFY(!m_form->SpeedButton14->isVisible());
        QVERIFY(m_form->CheckBox3->isVisible() && m_form->CheckBox3->isChecked() && m_form->CheckBox3->isEnabled());
        QVERIFY(m_form->CheckBox5->isChecked());
        QVERIFY(!m_form->CheckBox5->isEnabled()); // already rejected
        QVERIFY(m_form->CheckBox3B->isChecked());
        QVERIFY(!m_form->CheckBox4->isChecked() && !m_form->CheckBox4->isEnabled());
        QVERIFY(!m_form->DBCheckBox3->isVisible()); // not customer 1170
        QVERIFY(m_form->Label19->isVisible());
        QVERIFY(m_form->Label19->geometry().width() > m_form->width() / 2);
        // A click on a box does not change the invoice: the box stays as
        // the invoice is.
        QTest::mouseClick(m_form->CheckBox3, Qt::LeftButton);
        QVERIFY(m_form->CheckBox3->isChecked());
        QVERIFY(!m_dm->Tb_Hm2->IsEditing());
        // The printout and the files' button are there.
        QVERIFY(m_form->SpeedButton9->isEnabled());
        QVERIFY(m_form->NukListBtn10->isEnabled());
        // Everything fits a 1366×768 screen.
        QVERIFY(m_form->SpeedButton3->geometry().bottom() < m_form->height());
        QVERIFY(m_form->NukGrid1->height() > 150);
    }

    // On a fresh database no station is defined: the form says so where the
    // station's box would be. Stations and a signer defined meanwhile count
    // the next time the form opens, without a restart.
    void stationsDefinedWhileRunning()
    {
        seed(QStringLiteral("H1"), QStringLiteral(",SugSevev"), QStringLiteral(",1"));
        showInvoice(QStringLiteral("H1"), false);
        QVERIFY(!m_form->CheckBox1->isVisible());
        QVERIFY(m_form->LabelNoStations->isVisible());
        QVERIFY(m_form->LabelNoStations->text().contains(QStringLiteral("לא הוגדרו תחנות אישור לחשבוניות")));
        m_form->close();
        m_form.reset();
        exec(QStringLiteral("INSERT INTO nuk.htmTahanot (Tahana,Teur) VALUES (1,'מנהל פרויקט')"));
        exec(QStringLiteral("INSERT INTO nuk.htmAhrai (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'dana')"));
        showInvoice(QStringLiteral("H1"), false);
        QVERIFY(m_form->CheckBox1->isVisible());
        QCOMPARE(m_form->CheckBox1->text(), QStringLiteral("מנהל פרויקט"));
        QVERIFY(!m_form->LabelNoStations->isVisible());
    }

    // "הצג ת.מ" opens the current line's delivery note in the note form.
    void showLineNote()
    {
        exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'TM-7781','2026-02-01'),"
                            "('P1',7,'TM-2','2026-02-02')"));
        exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Prc) VALUES ('P1',7,'TM-7781',1,1,10)"));
        seed(QStringLiteral("H1"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Kam,KamMugash,Prc,PrcMugash,Tm,TmLn) VALUES "
                            "('P1',7,'H1',1,1,1,10,10,'TM-7781',1),('P1',7,'H1',2,1,1,5,5,NULL,NULL)"));
        QStringList shown;
        showInvoice(QStringLiteral("H1"), false);
        m_form->ShowNoteForm = [&] {
            shown << m_dm->Tb_Tm2->FieldByName(QStringLiteral("Tm")).AsString() + QLatin1Char(':')
                         + QString::number(m_dm->Tb_TmDet2->RecordCount());
            return false;
        };
        QVERIFY(m_form->SpeedButton12->isEnabled());
        QVERIFY(m_dm->Tb_HmDet2->Locate(QStringLiteral("Ln"), 1));
        QTest::mouseClick(m_form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(shown, QStringList{QStringLiteral("TM-7781:1")});
        // A line of no note says so.
        QVERIFY(m_dm->Tb_HmDet2->Locate(QStringLiteral("Ln"), 2));
        QTest::mouseClick(m_form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("השורה אינה מקושרת לתעודת משלוח."));
    }

    // A new invoice typed as a user: the totals boxes follow the lines, the
    // payments panel shows the receipts under the lines.
    void typedInvoice()
    {
        showNew();
        QTest::keyClicks(m_form->NukListBox1, QStringLiteral("P1"));
        QTest::keyClick(m_form->NukListBox1, Qt::Key_Tab);
        f("Spk").SetAsInteger(7);
        m_form->DBEdit1->setFocus();
        QTest::keyClicks(m_form->DBEdit1, QStringLiteral("A-17"));
        QTest::keyClick(m_form->DBEdit1, Qt::Key_Return);
        QVERIFY(m_form->DBEdit2->hasFocus()); // Enter moves on
        QTest::keyClicks(m_form->DBEdit2, QStringLiteral("01/03/2026"));
        QTest::keyClick(m_form->DBEdit2, Qt::Key_Tab);
        QTest::mouseClick(m_form->SpeedButton6B, Qt::LeftButton);
        QCOMPARE(count(QStringLiteral("Hm")), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT WorkMom FROM nuk.Hm")).toDate(), QDate(2026, 3, 15));
        line(QStringLiteral("A-17"), 1, 1234.567);
        exec(QStringLiteral("UPDATE nuk.Hm SET AhuzMam=17"));
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("P1"), 7, QStringLiteral("A-17"));
        m_form->ShowTotals();
        QCOMPARE(m_form->Edit2->text(), QStringLiteral("1,234.57"));
        QCOMPARE(m_form->Edit3->text(), QStringLiteral("209.88"));
        QCOMPARE(m_form->Edit4->text(), QStringLiteral("1,444.45"));
        exec(QStringLiteral("INSERT INTO nuk.Hm_Hitkabel (Pr,Spk,Hm,TashNum,Sug,Total,TarKabala,TarPiraon) VALUES "
                            "('P1',7,'A-17','C1',3,1170,'2026-03-05','2026-03-05')"));
        QTest::mouseClick(m_form->SpeedButton19, Qt::LeftButton);
        QVERIFY(m_form->PaymentsPanel->isVisible());
        QCOMPARE(m_dm->Tb_Hm_Hitkabel->RecordCount(), 1);
        QVERIFY(m_form->PaymentsPanel->geometry().top() > m_form->NukGrid1->mapTo(m_form.get(), QPoint(0, 0)).y());
        QTest::mouseClick(m_form->SpeedButton19, Qt::LeftButton);
        QVERIFY(!m_form->PaymentsPanel->isVisible());
    }
    // The order road: the picked open order lines become lines of a note
    // numbered like the invoice, made by "System" when missing (a second
    // pull numbers after its lines), and invoice lines billing them, each
    // through the line rules (a line without a resource gets bit 64 under
    // ForceMash); a note of that number a user entered is refused, naming
    // it, and nothing is written. The system's note keeps each line's own
    // quantity when its numbers part from the invoice's.
    void orderRoad_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("firstNoteLn");
        QTest::addColumn<bool>("fromNote");
        QTest::newRow("no note yet") << QString() << false << 1 << true;
        QTest::newRow("no note, nothing submitted") << QString() << false << 1 << false;
        QTest::newRow("the system's note")
            << "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,UserMazin) VALUES ('P1',7,'A-17','2026-02-03','System');"
               "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Item) VALUES ('P1',7,'A-17',1,1,'X')"
            << false << 2 << true;
        QTest::newRow("a user's note")
            << "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,UserMazin) VALUES ('P1',7,'A-17','2026-02-03','dana')" << true << 0
            << true;
    }
    void orderRoad()
    {
        QFETCH(QString, before);
        QFETCH(bool, refused);
        QFETCH(int, firstNoteLn);
        QFETCH(bool, fromNote);
        exec(QStringLiteral("UPDATE nuk.Setup SET HmHagashaFromTm=%1").arg(fromNote ? 1 : 0));
        exec(QStringLiteral(
            "UPDATE nuk.Setup SET ForceMash=1;"
            "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar,Mevutal) VALUES ('P1',7,1,'2026-01-01',0);"
            "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,ItemSpkTeur,ItemSpkYm,Kam,Prc,Mash,Fac) VALUES "
            "(101,'P1',7,1,'A1','Sand','m3',10,20,'M1',1),(102,'P1',7,1,'C1','Cement','bag',2,50,NULL,1);"
            "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'OLD','2026-01-10');"
            "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam,Item) VALUES ('P1',7,'OLD',1,101,4,'A1')"));
        if (!before.isEmpty())
            exec(before);
        seed(QStringLiteral("A-17"));
        showInvoice(QStringLiteral("A-17"), false);
        QVERIFY(m_form->SpeedButton16->isEnabled());
        QVERIFY(m_form->N1->isEnabled());
        m_form->ShowCopyOrder = [](Dunra::TCopyOrder &d) {
            d.FormShow();
            d.SetStatus(Dunra::TCopyOrder::OpenOrPartly);
            d.RefreshZudevu();
            for (int ord : {102, 101})
                if (d.Zudevu->Locate(QStringLiteral("Ord"), ord))
                    d.NukGrid2->SelectCurrentRow();
            return true;
        };
        const int notesBefore = count(QStringLiteral("TmDet"));
        QTest::mouseClick(m_form->SpeedButton16, Qt::LeftButton);
        QVERIFY2(m_ui.errors.isEmpty(), qPrintable(m_ui.errors.join(QLatin1Char('\n'))));
        if (refused) {
            QCOMPARE(m_ui.messages.size(), 1);
            QVERIFY(m_ui.messages.first().contains(QStringLiteral("A-17")));
            QCOMPARE(count(QStringLiteral("TmDet")), notesBefore);
            QCOMPARE(count(QStringLiteral("HmDet")), 0);
            return;
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT UserMazin FROM nuk.Tm WHERE Tm='A-17'")).toString(),
                 QStringLiteral("System"));
        if (firstNoteLn == 1)
            QCOMPARE(m_db->value(QStringLiteral("SELECT Rem FROM nuk.Tm WHERE Tm='A-17'")).toString(),
                     QStringLiteral("הזנה אוטומטית ע\"י המערכת"));
        // In the order they were picked: 102 first.
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Ln||':'||Ord||':'||Kam||':'||BySys, ',' ORDER BY Ln) "
                                            "FROM nuk.TmDet WHERE Tm='A-17' AND Ord IS NOT NULL"))
                     .toString(),
                 QStringLiteral("%1:102:2:1,%2:101:6:1").arg(firstNoteLn).arg(firstNoteLn + 1));
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Ln||':'||TmLn||':'||Item||':'||Kam||':'||"
                                            "COALESCE(KamMugash||':'||PrcMugash,'-')||':'||Failed, ',' ORDER BY Ln) "
                                            "FROM nuk.HmDet WHERE Hm='A-17'"))
                     .toString(),
                 (fromNote ? QStringLiteral("1:%1:C1:2:2:50:64,2:%2:A1:6:6:20:0")
                           : QStringLiteral("1:%1:C1:2:-:64,2:%2:A1:6:-:0"))
                     .arg(firstNoteLn)
                     .arg(firstNoteLn + 1));
        QCOMPARE(m_dm->Tb_HmDet2->RecordCount(), 2);
        QCOMPARE(m_form->Edit1->text(), fromNote ? QStringLiteral("220.00") : QStringLiteral("0.00"));
        // No notice per written line.
        QVERIFY(m_ui.messages.isEmpty());
    }

    // The order road writes its lines together where it can: every column
    // of every row it writes (invoice lines, the system's note and its lines,
    // the header it completes) and every message are those of the same pull
    // with each line saved through the dataset. The fixture gives each
    // exception kind a line: a price over its tolerance (8), more than the
    // order left (16) or the note (32), no resource under ForceMash (64),
    // the supplier's contract and a cut amount for customer 1000 (128, 256),
    // the missing user note line (2) and its exemptions, the user's switches,
    // a contract price, Null texts, and the refusals.
    void orderRoadAtOnce_data()
    {
        QTest::addColumn<QString>("setup");
        // Rights turned from the fixture's (exception switches and the
        // price stop refused, everything else granted).
        QTest::addColumn<QStringList>("toggled");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("refused");
        const QStringList none;
        QTest::newRow("submitted from the note") << "UPDATE nuk.Setup SET HmHagashaFromTm=1" << none
                                                 << (2 | 8 | 16 | 32 | 64) << false;
        QTest::newRow("nothing submitted") << "UPDATE nuk.Setup SET HmHagashaFromTm=0" << none << 64 << false;
        QTest::newRow("the system's note has lines")
            << "UPDATE nuk.Setup SET HmHagashaFromTm=1;"
               "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,UserMazin) VALUES ('P1',7,'A-17','2026-01-20','System');"
               "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Item) VALUES ('P1',7,'A-17',1,1,'X')"
            << none << (2 | 8 | 16 | 32 | 64) << false;
        QTest::newRow("customer 1000, billed by order quantity")
            << "UPDATE nuk.Setup SET HmHagashaFromTm=1,Kbl=1000;"
               "UPDATE dbkbl.SpkToSpkHH SET HithashevBeKamOrder=1;"
               "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblCode) VALUES ('P1','T1',0,'Supply',7)"
            << none << (2 | 8 | 32 | 64 | 128 | 256) << false;
        // The header's kind is set again from the first line, as it is
        // for an invoice's first line.
        QTest::newRow("customer 1000, the header has its kind")
            << "UPDATE nuk.Setup SET HmHagashaFromTm=1,Kbl=1000; UPDATE nuk.Hm SET SugSevev=2 WHERE Hm='A-17'" << none
            << (2 | 8 | 16 | 32 | 64) << false;
        QTest::newRow("the user's switches")
            << "UPDATE nuk.Setup SET HmHagashaFromTm=1"
            << QStringList{QStringLiteral("Dunra2"), QStringLiteral("Dunra4"), QStringLiteral("Dunra6")}
            << (8 | 16 | 32 | 64) << false;
        QTest::newRow("the supplier goes without notes")
            << "UPDATE nuk.Setup SET HmHagashaFromTm=1; UPDATE dbkbl.SpkToSpkHH SET AllowHmWithoutTm=1" << none
            << (8 | 16 | 32 | 64) << false;
        QTest::newRow("exempt by the item only")
            << "UPDATE nuk.Setup SET HmHagashaFromTm=1; UPDATE dbkbl.SpkToSpkHH SET AllowHmWithoutTm=1"
            << QStringList{QStringLiteral("PtorLefiItemNukOnly")} << (2 | 8 | 16 | 32 | 64) << false;
        QTest::newRow("a description is a must")
            << "UPDATE nuk.Setup SET HmHagashaFromTm=1; UPDATE nuk.Zudevu SET ItemSpkTeur=' ' WHERE Ord=103" << none << 0
            << true;
        QTest::newRow("a resource is a must") << "UPDATE nuk.Setup SET HmHagashaFromTm=1,ForceMashStopInsert=1" << none
                                              << 0 << true;
        QTest::newRow("a higher price is stopped")
            << "UPDATE nuk.Setup SET HmHagashaFromTm=1" << QStringList{QStringLiteral("Dunra4_Stop")} << 0 << true;
        QTest::newRow("no right to submitted values")
            << "UPDATE nuk.Setup SET HmHagashaFromTm=1" << QStringList{QStringLiteral("UpdataHagashaInfo")} << 0 << true;
    }
    void orderRoadAtOnce()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, toggled);
        QFETCH(int, bits);
        QFETCH(bool, refused);
        struct TRun
        {
            QStringList messages;
            QString lines, noteLines, note, header;
            int bits = 0, inserts = 0;
        };
        const auto pull = [&](bool atOnce) {
            TRun run;
            exec(QStringLiteral(
                "UPDATE nuk.Setup SET ForceMash=1;"
                "INSERT INTO nuk.SpkZudevu (Pr,Spk,Num,Tar,Mevutal) VALUES ('P1',7,1,'2026-01-01',0);"
                "INSERT INTO nuk.Zudevu (Ord,Pr,Spk,SpkOrder,ItemSpk,ItemSpkTeur,ItemSpkYm,Kam,Prc,Mash,Fac,ItemNuk) VALUES "
                "(101,'P1',7,1,'A1','Sand','m3',10,20,'M1',1,'N8'),"      // price tolerance -50%: 8
                "(102,'P1',7,1,'C1','Cement','bag',2,50,NULL,1,'NT'),"    // no resource: 64; exempt from notes
                "(103,'P1',7,1,'B1','Blocks','unit',10,3,'M1',1,'N32'),"  // quantity tolerance -20%: 32
                "(104,'P1',7,1,'D1','Doors','unit',10,400,'M1',2,NULL),"  // billed before beyond the order: 16
                "(105,'P1',7,1,'E1','Steel','t',3,900,'M1',1,NULL),"      // the supplier's contract price
                "(106,'P1',7,1,'F1','Frames',NULL,4,7.5,'M1',NULL,NULL);" // Null unit, item and factor
                "INSERT INTO nuk.ItemsNukFile (Item,AhuzStPrc) VALUES ('N8',-0.5);"
                "INSERT INTO nuk.ItemsNukFile (Item,PaturTm) VALUES ('NT',1);"
                "INSERT INTO nuk.ItemsNukFile (Item,AhuzStKam) VALUES ('N32',-0.2);"
                "INSERT INTO nuk.HozComp (Spk,Item) VALUES (7,'E1');"
                "INSERT INTO nuk.HozCompPrc (Spk,Item,Tar,Prc) VALUES (7,'E1','2020-01-01',850);"
                "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'OLD','2026-01-10');"
                "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Ord,Kam,Item,BySys) VALUES ('P1',7,'OLD',1,103,4,'B1',0),"
                "('P1',7,'OLD',2,104,4,'D1',0);"
                "INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,AhuzMam,UserMazin) VALUES "
                "('P1',7,'X-1','2026-01-15','2026-01-15',17,'dana');"
                "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn,Kam,KamMugash,ForcedKam,Prc,PrcMugash) VALUES "
                "('P1',7,'X-1',1,'OLD',2,4,8,8,400,400)"));
            seed(QStringLiteral("A-17"));
            exec(QStringLiteral("UPDATE nuk.Hm SET SugSevev=NULL,MoedTash=NULL WHERE Hm='A-17'"));
            exec(setup);
            ResetCustomerNumberCache();
            for (const QString &right : toggled)
                if (!m_ui.refused.removeAll(right))
                    m_ui.refused << right;
            m_dm->InvoiceLines->OrderLinesAtOnce = atOnce;
            showInvoice(QStringLiteral("A-17"), false);
            m_form->ShowCopyOrder = [](Dunra::TCopyOrder &d) {
                d.FormShow();
                d.SetStatus(Dunra::TCopyOrder::All);
                d.SetMode(Dunra::TCopyOrder::AllLines);
                d.RefreshZudevu();
                for (int ord : {106, 101, 102, 103, 104, 105})
                    if (d.Zudevu->Locate(QStringLiteral("Ord"), ord))
                        d.NukGrid2->SelectCurrentRow();
                return true;
            };
            // The invoice lines' INSERT statements: one for the whole road.
            DbConnection::StatementObserver = [&](const QString &sql, const QVariantList &) {
                if (sql.simplified().startsWith(QLatin1String("INSERT INTO HmDet"), Qt::CaseInsensitive))
                    ++run.inserts;
            };
            QTest::mouseClick(m_form->SpeedButton16, Qt::LeftButton);
            DbConnection::StatementObserver = nullptr;
            [&] { QVERIFY2(m_ui.errors.isEmpty(), qPrintable(m_ui.errors.join(QLatin1Char('\n')))); }();
            run.messages = m_ui.messages;
            const auto rows = [&](const QString &table, const QString &where, const QString &order) {
                return m_db->value(QStringLiteral("SELECT COALESCE(string_agg(CAST(to_jsonb(x) AS text), E'\\n' ORDER BY "
                                                  "%3),'') FROM nuk.%1 x WHERE %2")
                                       .arg(table, where, order))
                    .toString();
            };
            run.lines = rows(QStringLiteral("HmDet"), QStringLiteral("Hm='A-17'"), QStringLiteral("x.Ln"));
            run.noteLines = rows(QStringLiteral("TmDet"), QStringLiteral("Tm='A-17'"), QStringLiteral("x.Ln"));
            run.note = rows(QStringLiteral("Tm"), QStringLiteral("Tm='A-17'"), QStringLiteral("x.Tm"));
            run.header = rows(QStringLiteral("Hm"), QStringLiteral("Hm='A-17'"), QStringLiteral("x.Hm"));
            run.bits = m_db->value(QStringLiteral("SELECT COALESCE(bit_or(Failed|COALESCE(FailedAll,0)),0) FROM "
                                                  "nuk.HmDet WHERE Hm='A-17'"))
                           .toInt();
            return run;
        };
        const QStringList switches = {QStringLiteral("Dunra1"), QStringLiteral("Dunra2"), QStringLiteral("Dunra3"),
                                      QStringLiteral("Dunra4"), QStringLiteral("Dunra5"), QStringLiteral("Dunra6"),
                                      QStringLiteral("Dunra4_Stop"), QStringLiteral("PtorLefiItemNukOnly")};
        m_ui.refused = switches;
        const TRun oneByOne = pull(false);
        if (QTest::currentTestFailed())
            return;
        cleanup();
        init();
        m_ui.refused = switches;
        const TRun atOnce = pull(true);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(atOnce.messages, oneByOne.messages);
        QCOMPARE(atOnce.lines, oneByOne.lines);
        QCOMPARE(atOnce.noteLines, oneByOne.noteLines);
        QCOMPARE(atOnce.note, oneByOne.note);
        QCOMPARE(atOnce.header, oneByOne.header);
        // The fixture reaches what the row is about.
        QCOMPARE(oneByOne.bits, bits);
        QCOMPARE(oneByOne.lines.isEmpty(), refused);
        QCOMPARE(oneByOne.messages.size(), refused ? 1 : 0);
        QCOMPARE(atOnce.inserts, refused ? 0 : 1);
    }

    // Hand entry: the item button of the lines runs the supplier-item
    // search; the chosen item fills the line (description, unit, price,
    // resource of its latest line).
    void handEntry()
    {
        m_search.choose = true;
        m_search.row = {.Item = QStringLiteral("B7"), .Teur = QStringLiteral("Blocks"), .TeurYm = QStringLiteral("unit"),
                        .Spk = 7, .PrcAfterHan = 12.5};
        seed(QStringLiteral("OLD"));
        exec(QStringLiteral("INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Item,Mash,Fac,Kam,Prc) VALUES ('P1',7,'OLD',1,'B7','M9',1,1,1)"));
        seed(QStringLiteral("A-17"));
        showInvoice(QStringLiteral("A-17"), false);
        const int itemColumn = [&] {
            for (int i = 0; i < m_form->NukGrid1->ColumnCount(); ++i)
                if (m_form->NukGrid1->Columns(i).FieldName == QLatin1String("Item"))
                    return i;
            return -1;
        }();
        QVERIFY(m_form->NukGrid1->Columns(itemColumn).ButtonStyle == TColumnButtonStyle::cbsEllipsis);
        QTest::mouseClick(m_form->SpeedButton2, Qt::LeftButton);
        m_form->NukGrid1->SetSelectedIndex(itemColumn);
        m_form->NukGrid1->OnEditButtonClick(*m_form->NukGrid1);
        QCOMPARE(m_search.asked.size(), 1);
        QCOMPARE(m_search.asked.first().Spk, 7);
        QCOMPARE(m_search.asked.first().Pr, QStringLiteral("P1"));
        TNukTable &det = *m_dm->Tb_HmDet2;
        QCOMPARE(det.State(), TDataSetState::dsInsert);
        QCOMPARE(det.FieldByName(QStringLiteral("Item")).AsString(), QStringLiteral("B7"));
        QCOMPARE(det.FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("Blocks"));
        QCOMPARE(det.FieldByName(QStringLiteral("TeurYm")).AsString(), QStringLiteral("unit"));
        QCOMPARE(det.FieldByName(QStringLiteral("Prc")).AsFloat(), 12.5);
        QCOMPARE(det.FieldByName(QStringLiteral("Mash")).AsString(), QStringLiteral("M9"));
    }
};

QTEST_MAIN(tst_HmForm)
#include "tst_HmForm.moc"
