// A new quantity surveyor's first contract, driven through the real window
// on a 1366×768 screen with the keyboard and mouse as a user works them: the
// first start asks for the administrator; a project and a contract are made
// in their pick lists; the contract gets a building level and spaces on its
// settings page; its terms refuse one bad value and save a good one; its
// lists read by their captions; a switch to a contract without a building
// level and back. Each step checks what the user sees and the window's
// frame inside the screen.
#include "tests/support/Screen1366.h"

#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/DiziduStart.h"
#include "dizidu/subproject/BoqPage.h"
#include "dizidu/subproject/ContractPage.h"
#include "dizidu/subproject/HkpTpr.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "dizidu/subproject/SettingsPage.h"
#include "dizidu/subproject/SubprojectPage.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/ErrorMsg.h"
#include "ui/login/FirstAdminForm.h"
#include "ui/login/SecurityForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>
#include <QStyleOptionButton>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

QString outDir()
{
    const QString dir = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/dizidu-walk");
    QDir().mkpath(dir);
    return dir;
}

// Where the keyboard's keys go: the focused widget; in a window the test
// platform did not activate, the control the user works in (home) or its
// open cell editor.
// The control the user last put the focus in (focus()).
QPointer<QWidget> g_home;

QWidget *keyTarget(QWidget *home)
{
    if (!home)
        home = g_home;
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused->isVisible()
        && (!home || focused == home || home->isAncestorOf(focused) || focused->window() == home->window()))
        return focused;
    if (!home)
        return focused;
    for (QWidget *editor : home->findChildren<QWidget *>()) {
        if (editor->isVisible() && (qobject_cast<QLineEdit *>(editor) || qobject_cast<QPlainTextEdit *>(editor)))
            return editor;
    }
    return home;
}

// Keys as a keyboard sends them, each to where the focus is when it is sent
// (an in-place editor opens on the first typed character).
void typeText(const QString &text, QWidget *home = nullptr)
{
    for (const QChar c : text) {
        QWidget *to = keyTarget(home);
        QVERIFY2(to, "nothing has the focus");
        if (c.unicode() < 0x80) {
            QTest::keyClick(to, c.toLatin1());
        } else {
            // A Hebrew letter comes with its own code as the key, as the
            // window system gives it.
            const int code = c.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
            QApplication::sendEvent(to, &press);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(c));
            QApplication::sendEvent(to, &release);
        }
    }
}

void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget *home = nullptr)
{
    QWidget *to = keyTarget(home);
    QVERIFY2(to, "nothing has the focus");
    // The modifier's own key goes down first, as on a keyboard.
    const std::pair<Qt::KeyboardModifier, Qt::Key> modifiers[] = {
        {Qt::ControlModifier, Qt::Key_Control}, {Qt::AltModifier, Qt::Key_Alt}, {Qt::ShiftModifier, Qt::Key_Shift}};
    for (const auto &m : modifiers)
        if (mods & m.first)
            QTest::keyPress(to, m.second, mods);
    QTest::keyClick(to, k, mods);
    for (const auto &m : modifiers)
        if (mods & m.first)
            QTest::keyRelease(to, m.second, Qt::NoModifier);
}

// Answers the modal windows the way the user in this walk does: the first
// start's administrator typed in by keys, the message boxes read and
// confirmed, the error windows read and closed.
class UserAtTheScreen : public QObject
{
public:
    UserAtTheScreen()
    {
        connect(&m_timer, &QTimer::timeout, this, &UserAtTheScreen::poll);
        m_timer.start(10);
    }
    QStringList messages, errors;
    int administrators = 0;
    QStringList takeMessages() { return std::exchange(messages, {}); }
    QStringList takeErrors() { return std::exchange(errors, {}); }

private:
    void poll()
    {
        auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible() || m_busy)
            return;
        m_busy = true;
        QTimer::singleShot(0, w, [this, w] {
            m_busy = false;
            if (auto *msg = qobject_cast<TMsg *>(w)) {
                messages << msg->Text();
                QTest::mouseClick(msg->BitBtn2()->isVisible() ? msg->BitBtn2() : msg->BitBtn1(), Qt::LeftButton);
                if (msg->isVisible())
                    msg->done(1);
            } else if (auto *err = qobject_cast<TErrorMsg *>(w)) {
                errors << err->Memo1->toPlainText();
                err->done(1);
            } else if (auto *first = qobject_cast<TFirstAdminForm *>(w)) {
                ++administrators;
                first->Edit1->selectAll();
                QTest::keyClicks(first->Edit1, QStringLiteral("dana"));
                QTest::keyClicks(first->Edit2, QStringLiteral("Beton-2026"));
                QTest::keyClicks(first->Edit3, QStringLiteral("Beton-2026"));
                QTest::keyClick(first->Edit3, Qt::Key_Return);
            } else {
                qWarning() << "closed" << w->metaObject()->className() << w->windowTitle();
                w->reject();
            }
        });
    }
    QTimer m_timer;
    bool m_busy = false;
};

// Runs the user's steps in the pick list the opener shows and waits on.
void inList(std::function<void(THlp *)> steps)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, steps] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *list = qobject_cast<THlp *>(w);
            if (!list || !list->isVisible() || !list->IsWaiting())
                continue;
            timer->stop();
            timer->deleteLater();
            QApplication::setActiveWindow(list);
            steps(list);
            // A step that failed leaves the list open: it is cancelled, so
            // the opener does not wait on it for ever.
            QTimer::singleShot(3000, list, [list] {
                if (list->IsWaiting() && list->isVisible()) {
                    qWarning() << "pick list left open";
                    list->Finish(2);
                }
            });
            return;
        }
    });
    timer->start(10);
}

void clickTab(QTabWidget *pages, QWidget *page)
{
    QApplication::processEvents();
    QTabBar *bar = pages->tabBar();
    const int at = pages->indexOf(page);
    QVERIFY2(at >= 0 && pages->isTabVisible(at), qPrintable(page->objectName()));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(at).center());
}

QStringList shownTabs(QTabWidget *pages)
{
    QStringList out;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i))
            out << pages->widget(i)->objectName();
    return out;
}

// A click on a check box's mark, where the user aims.
void clickMark(QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect mark = button->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, mark.center());
}

void focus(QWidget *w)
{
    g_home = w;
    QApplication::setActiveWindow(w->window());
    w->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY2(w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(w->objectName() + QStringLiteral(" / focus on ")
                            + (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none"))));
}

} // namespace

class tst_MainUserWalk : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    TMain *m_main = nullptr;
    OfflineIndexService m_index;

    void shot(const char *name)
    {
        qInfo() << "step" << name;
        QApplication::processEvents();
        m_main->grab().save(outDir() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    // The window's frame inside the screen, nothing asking it to be wider,
    // and the page needing no sideways scrolling.
    void checkFrame(const char *when)
    {
        QApplication::processEvents();
        const QRect screen = m_main->screen()->availableGeometry();
        QVERIFY2(screen.contains(m_main->frameGeometry()), when);
        QVERIFY2(m_main->minimumSizeHint().width() <= screen.width(), when);
        QVERIFY2(!m_main->PageArea->horizontalScrollBar()->isVisible(), when);
    }
    QString dbText(const QString &sql) { return m_db->value(sql).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
        THlp::InstallGridHook();
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void cleanup()
    {
        delete m_main;
        m_main = nullptr;
        delete DM;
        DM = nullptr;
        DestroySecurityForm();
        m_db.reset();
        ClearParamOverrides();
        ResetCustomerNumberCache();
    }

    void firstContract()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("DELETE FROM dbkbl.Users"));
        // The spaces of the project-to-be, as the office's space list holds
        // them (the spaces form is not the window's).
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) VALUES ('100','A1','דירה 1',1),"
                                  "('100','A2','דירה 2',1),('100','A3','דירה 3',1)"));
        ResetCustomerNumberCache();
        ResetSchemaVersionCache();
        UserAtTheScreen user;

        // --- the first start: the administrator, then the window, maximised
        m_main = new TMain;
        m_main->RunsMessageLoop = false;
        m_main->SetIndexServiceClient(&m_index);
        QCOMPARE(RunDiziduStart(*m_main), 0);
        QCOMPARE(user.administrators, 1);
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        QCOMPARE(m_main->screen()->availableGeometry().size(), QSize(1366, 768));
        checkFrame("first start");
        shot("01-first-start");
        QCOMPARE(dbText(QStringLiteral("SELECT UserName FROM dbkbl.Users")), QStringLiteral("dana"));
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));
        user.takeMessages();

        // --- a project from the project pick list: New, code, name, Enter
        focus(m_main->NukListBoxNoDb1);
        inList([](THlp *list) {
            QTest::mouseClick(list->SpeedButtonNew, Qt::LeftButton);
            typeText(QStringLiteral("100"), list->grd);
            key(Qt::Key_Return, {}, list->grd);
            typeText(QStringLiteral("מגדלי הים"), list->grd);
            key(Qt::Key_Return, {}, list->grd);
        });
        key(Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(m_main->NukListBoxNoDb1->text(), QStringLiteral("מגדלי הים"));
        QCOMPARE(dbText(QStringLiteral("SELECT Teur FROM nuk.Pr WHERE Pr='100'")), QStringLiteral("מגדלי הים"));
        shot("02-project");
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));

        // --- a contract from the contract pick list: New keeps the proposed
        // code; the description and the contractor's name are typed
        focus(m_main->NukListBoxNoDb2);
        inList([](THlp *list) {
            QTest::mouseClick(list->SpeedButtonNew, Qt::LeftButton);
            typeText(QStringLiteral("01"), list->grd);
            key(Qt::Key_Return, {}, list->grd);
            typeText(QStringLiteral("שלד ומעטפת"), list->grd);
            key(Qt::Key_Return, {}, list->grd);
        });
        key(Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(m_main->NukListBoxNoDb2->text(), QStringLiteral("שלד ומעטפת"));
        const QString tpr = dbText(QStringLiteral("SELECT Tpr FROM nuk.Tpr WHERE Pr='100' AND Teur='שלד ומעטפת'"));
        QVERIFY(!tpr.isEmpty());
        checkFrame("contract made");
        shot("03-contract");
        // An ordinary contract: its quantities list is a main page of its own.
        QCOMPARE(shownTabs(m_main->PageControl1),
                 QStringList({"TabPratim", "TabKK_Ragil", "TabHoz", "TabDiv_Ragil", "TabHH", "TabBpraz", "TabHashvaa"}));
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));

        // --- the contract's settings: a building level in its codes, its
        // quantities by spaces; Save
        clickTab(m_main->PageControl1, m_main->TabPratim);
        clickMark(m_main->SettingsPage->DBCheckBox1);
        clickMark(m_main->SettingsPage->DBCheckBox5);
        QVERIFY(m_main->SpeedButton5->isVisible());
        QTest::mouseClick(m_main->SpeedButton5, Qt::LeftButton);
        QTRY_VERIFY(!DM->Tb_Tpr->IsEditing());
        QCOMPARE(dbText(QStringLiteral("SELECT WithMivne||'/'||IsSp FROM nuk.Tpr WHERE Pr='100' AND Tpr='%1'").arg(tpr)),
                 QStringLiteral("1/1"));
        shot("04-settings");
        // By spaces: the quantities page holds its two views.
        QCOMPARE(shownTabs(m_main->PageControl1),
                 QStringList({"TabPratim", "TabKK", "TabHoz", "TabDiv", "TabHH", "TabBpraz", "TabHashvaa"}));
        QCOMPARE(shownTabs(m_main->PageControlKK), QStringList({"TabKK_Ragil", "TabKK_Sp"}));

        TBoqPage *boq = m_main->BoqPage;

        // --- the contract's terms: letters as the retention are refused and
        // stay in their box; a number is saved
        clickTab(m_main->PageControl1, m_main->TabHoz);
        auto *retention = m_main->findChild<TNukListBox *>(QStringLiteral("DBEdit20"));
        QVERIFY(retention && retention->isVisible());
        focus(retention);
        typeText(QStringLiteral("abc"));
        key(Qt::Key_Tab);
        QTRY_VERIFY(!user.errors.isEmpty());
        QCOMPARE(user.takeErrors(), QStringList{QStringLiteral("יש להזין מספר בלבד")});
        // The box keeps the focus: the window's, once it is active again.
        QTRY_COMPARE(m_main->focusWidget(), static_cast<QWidget *>(retention));
        QApplication::setActiveWindow(m_main);
        QTRY_VERIFY(retention->hasFocus());
        QCOMPARE(retention->text(), QStringLiteral("abc"));
        QVERIFY(m_main->SpeedButton5->isVisible() && m_main->SpeedButton2->isVisible());
        key(Qt::Key_A, Qt::ControlModifier);
        typeText(QStringLiteral("5"));
        key(Qt::Key_Tab);
        QTest::mouseClick(m_main->SpeedButton5, Qt::LeftButton);
        QTRY_VERIFY(!DM->Tb_Tpr->IsEditing());
        QCOMPARE(dbText(QStringLiteral("SELECT Hoz_Eikavon FROM nuk.Tpr WHERE Pr='100' AND Tpr='%1'").arg(tpr)),
                 QStringLiteral("5"));
        QVERIFY(!m_main->SpeedButton5->isVisible());
        checkFrame("terms");
        shot("08-terms");
        // The contract's lists read by their captions: no column shows a
        // field's own name, nor the project's and contract's codes.
        TContractPage *terms = m_main->ContractPage;
        for (QWidget *list : {terms->TabSheet2, terms->TabHozHan, terms->TabArvut}) {
            clickTab(terms->PageControl2, list);
            for (TNukGrid *grid : list->findChildren<TNukGrid *>()) {
                if (!grid->isVisible())
                    continue;
                for (int c = 0; c < grid->ColumnCount(); ++c) {
                    if (grid->isColumnHidden(c))
                        continue;
                    const QString field = grid->GetGridColumnFieldName(c);
                    const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                    QVERIFY2(title != field && field.compare(QLatin1String("Pr"), Qt::CaseInsensitive) != 0
                                 && field.compare(QLatin1String("Tpr"), Qt::CaseInsensitive) != 0,
                             qPrintable(grid->objectName() + QLatin1Char(':') + title));
                }
            }
        }
        shot("08-discounts");
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));

        // --- a second contract, without a building level, and back
        focus(m_main->NukListBoxNoDb2);
        inList([](THlp *list) {
            QTest::mouseClick(list->SpeedButtonNew, Qt::LeftButton);
            typeText(QStringLiteral("02"), list->grd);
            key(Qt::Key_Return, {}, list->grd);
            typeText(QStringLiteral("פיתוח"), list->grd);
            key(Qt::Key_Return, {}, list->grd);
        });
        key(Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(m_main->NukListBoxNoDb2->text(), QStringLiteral("פיתוח"));
        QVERIFY(!boq->NukListBoxNoDb3->isVisibleTo(m_main));
        QVERIFY(m_main->PageControl1->isVisible());
        checkFrame("second contract");
        shot("09-second-contract");
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));
        // Back by the contract box's list: the first contract, with its
        // building filter and its items and spaces grids.
        focus(m_main->NukListBoxNoDb2);
        inList([tpr](THlp *list) {
            TDataSet *ds = list->grd->DataSource()->DataSet();
            QVERIFY(ds->Locate(QStringLiteral("Tpr"), tpr));
            key(Qt::Key_Return, {}, list->grd);
        });
        key(Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(m_main->NukListBoxNoDb2->text(), QStringLiteral("שלד ומעטפת"));
        clickTab(m_main->PageControl1, m_main->TabKK);
        clickTab(m_main->PageControlKK, m_main->TabKK_Ragil);
        QVERIFY(boq->NukListBoxNoDb3->isVisibleTo(m_main));
        QVERIFY(boq->NukGrid1->isVisible() && boq->NukGrid2->isVisible());
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));
        user.takeMessages();

        checkFrame("end");
        shot("10-back");
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));
        QVERIFY2(user.messages.isEmpty(), qPrintable(user.messages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_MainUserWalk)
#include "tst_MainUserWalk.moc"
