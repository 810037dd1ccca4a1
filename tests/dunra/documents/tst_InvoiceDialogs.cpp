// The questions a new invoice's number raises, as the program shows them:
// the existing-invoice question answered from the keyboard, and the list of
// similar numbers, right to left, inside a 1366×768 screen.
#include "dunra/documents/DM.h"
#include "dunra/documents/DunraDialogs.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/MemoForm.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedInvoiceFormServices.h"
#include "tests/dunra/documents/ScriptedMainServices.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// Everything a user reads in a window: its title, labels and text boxes.
QString visibleText(QWidget *w)
{
    QStringList parts{w->windowTitle()};
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisible())
            parts << l->text();
    // Text boxes are added even when hidden; labels count only while visible.
    for (QPlainTextEdit *e : w->findChildren<QPlainTextEdit *>())
        parts << e->toPlainText();
    return parts.join(QLatin1Char('\n'));
}

// Runs the step on the next modal window that opens, once it shows.
void onNextModal(const std::function<void(QWidget *)> &step)
{
    // On the heap because the poll must outlive this call: the caller arms it first, then makes
    // the call that opens the window and blocks there, while the window's own event loop keeps the
    // timer firing.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        // Stopped before the step, which may itself run an event loop; a further tick would repeat
        // the step. The deletion is deferred because this handler belongs to the timer and still
        // needs its captured step.
        timer->stop();
        timer->deleteLater();
        step(w);
    });
    timer->start();
}

void saveShot(QWidget *w, const QString &name)
{
    // NUK_TEST_OUT chooses the folder for the pictures; without it they go to the temporary
    // directory.
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath());
    QDir().mkpath(dir);
    w->grab().save(dir + QStringLiteral("/tst_InvoiceDialogs_") + name + QStringLiteral(".png"));
}

} // namespace

// Typing an invoice number into the Hm field opens real dialogs over scripted services. That call
// returns only when the dialogs are closed, so each test arms onNextModal first, collects what the
// window showed, and checks it afterwards.
class tst_InvoiceDialogs : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedMainServices m_services;
    ScriptedInvoiceFormServices m_formServices;
    ScriptedSupplierItemSearch m_search;
    // Members are initialised in declaration order, so this must stay below the three services it
    // is built from.
    Dunra::TDunraDialogs m_ui{m_services, m_formServices, m_search};
    std::unique_ptr<Dunra::TDM> m_dm;

    // Looked up on each call because init replaces the data module for every test row.
    TNukTable &hm() { return *m_dm->Tb_Hm2; }
    TField &f(const char *name) { return hm().FieldByName(QLatin1String(name)); }
    void exec(const QString &sql) { m_db->exec(sql); }
    void startNew(const QString &pr)
    {
        // These arguments match no invoice the tests seed; the new record is inserted afterwards.
        m_dm->Invoices->OpenSingleInvoice(QStringLiteral("none"), 0, {});
        hm().Insert();
        // Project and supplier go in before a test types the number, so the number is compared
        // with both already known.
        f("Pr").SetAsString(pr);
        f("Spk").SetAsInteger(7);
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
        m_db = std::make_unique<TestDatabase>();
        // Cleared between the new database and the new data module, so nothing cached under an
        // earlier row's database carries over.
        ResetCustomerNumberCache();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Mall',1)"));
        exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0)"));
    }
    void cleanup()
    {
        // The data module goes before the database it was working on.
        m_dm.reset();
        m_db.reset();
    }

    // The existing number: Enter shows the existing invoice, Escape leaves
    // the new one without its number.
    void existingNumber_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void existingNumber()
    {
        QFETCH(int, key);
        // Same project, supplier and number as the invoice typed below; the remark marks this row,
        // so the test can tell it was loaded.
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,Rem) VALUES ('P1',7,'H-1','2026-03-01',"
                            "'2026-03-15','2026-04-01','the old one')"));
        startNew(QStringLiteral("P1"));
        QString text;
        QRect geometry;
        onNextModal([&](QWidget *w) {
            text = visibleText(w);
            geometry = w->frameGeometry();
            saveShot(w, QStringLiteral("existing"));
            QTest::keyClick(w, Qt::Key(key));
        });
        // Opens the question and returns once the key has answered it, so text and geometry are
        // filled in from here on.
        f("Hm").SetAsString(QStringLiteral("H-1"));
        QVERIFY2(text.contains(QStringLiteral("חשבונית קיימת. האם ברצונך להציג את החשבונית הקיימת?")), qPrintable(text));
        // An empty rectangle would pass too; the text check above is what proves the window
        // opened.
        QVERIFY(geometry.width() <= 1366 && geometry.height() <= 768);
        if (key == Qt::Key_Return) {
            QCOMPARE(hm().State(), TDataSetState::dsBrowse);
            QCOMPARE(f("Rem").AsString(), QStringLiteral("the old one"));
        } else {
            QCOMPARE(hm().State(), TDataSetState::dsInsert);
            QVERIFY(f("Hm").IsNull());
        }
    }

    // A number like the supplier's others: the notice of the same number,
    // then the list of similar ones, right to left, closed by its button.
    void similarNumbers()
    {
        // Both rows belong to P2 while the new invoice is in P1. A-123 equals the typed number and
        // raises the notice; A-1234 only resembles it, and the list shows both.
        exec(QStringLiteral("INSERT INTO nuk.Hm (Pr,Spk,Hm,Tar,WorkMom,MoedTash,TotMugashWithMam) VALUES "
                            "('P2',7,'A-123','2026-02-03','2026-02-15','2026-04-01',1170),"
                            "('P2',7,'A-1234','2026-02-04','2026-02-15','2026-04-01',2500)"));
        startNew(QStringLiteral("P1"));
        QString notice, memoTitle, memoText;
        // Starts as the opposite of the expected value, so a list that never opens cannot pass.
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool rightAligned = false;
        QRect geometry;
        onNextModal([&](QWidget *w) {
            notice = visibleText(w);
            saveShot(w, QStringLiteral("notice"));
            // Armed before Return closes the notice, so the poll is already running when the list
            // opens inside the same SetAsString call.
            onNextModal([&](QWidget *memo) {
                auto *form = qobject_cast<Dunra::TMemoForm *>(memo);
                if (form) {
                    memoTitle = form->windowTitle();
                    memoText = form->Memo1->toPlainText();
                    direction = form->layoutDirection();
                    rightAligned = (form->Memo1->document()->defaultTextOption().alignment() & Qt::AlignRight) != 0;
                    geometry = form->frameGeometry();
                    saveShot(form, QStringLiteral("similar"));
                    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
                } else {
                    // Any other window is closed so that the blocked call can return; the empty
                    // title then fails the comparison below.
                    memo->close();
                }
            });
            QTest::keyClick(w, Qt::Key_Return);
        });
        f("Hm").SetAsString(QStringLiteral("A-123"));
        QVERIFY2(notice.contains(QStringLiteral("שים לב, קיימת חשבונית עם מספר זהה בפרויקט Mall מיום 03/02/2026")),
                 qPrintable(notice));
        QCOMPARE(memoTitle, QStringLiteral("שים לב, קיימת חשבונית עם מספר דומה"));
        QCOMPARE(memoText, QStringLiteral("בפרויקט Mall חשבונית A-123 מיום 03/02/2026 על סך 1,170\n"
                                          "בפרויקט Mall חשבונית A-1234 מיום 04/02/2026 על סך 2,500"));
        QCOMPARE(direction, Qt::RightToLeft);
        // Each line starts at the right edge, where Hebrew is read from.
        QVERIFY(rightAligned);
        QVERIFY(geometry.width() <= 1366 && geometry.height() <= 768);
        // The new invoice goes on with its number.
        QCOMPARE(hm().State(), TDataSetState::dsInsert);
        QCOMPARE(f("Hm").AsString(), QStringLiteral("A-123"));
    }
};

// The dialogs are widgets and need a full QApplication, which this macro creates.
QTEST_MAIN(tst_InvoiceDialogs)
#include "tst_InvoiceDialogs.moc"
