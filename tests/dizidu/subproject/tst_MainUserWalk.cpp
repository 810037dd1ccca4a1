// A new quantity surveyor's first contract, driven through the real window
// on a 1366×768 screen with the keyboard and mouse as a user works them: the
// first start asks for the administrator; a project and a contract are made
// in their pick lists; the contract gets a building level and spaces on its
// settings page; its terms refuse one bad value and save a good one; its
// lists read by their captions; a switch to a contract without a building
// level and back; ten items typed into the items grid, some with quantities
// per space, and the totals; the chapters and sub-chapters their codes make;
// one item deleted after one question naming it. Each step checks what the
// user sees and the window's frame inside the screen. The database starts
// as a first start leaves it: the office's default lists (units) filled.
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
#include "business/DefaultData.h"
#include "core/data/NukDatabase.h"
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
            // The list acts once it is the active window: a late activation
            // of the window under it (the offscreen platform delivers them
            // after a loaded machine's delay) would otherwise close it as a
            // click elsewhere does, between the step's choice and its Enter.
            if (!list->isActiveWindow()) {
                QApplication::setActiveWindow(list);
                return;
            }
            timer->stop();
            timer->deleteLater();
            steps(list);
            // A step that failed leaves the list open: it is cancelled, so
            // the opener does not wait on it for ever. A loaded machine (the
            // whole suite at once) may take seconds to finish a good step.
            QTimer::singleShot(15000, list, [list] {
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
    ScriptedSupplierItemSearch m_supplierSearch;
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
        SeedDefaultData(m_db->descriptor());
        UserAtTheScreen user;

        // --- the first start: the administrator, then the window, maximised
        m_main = new TMain(m_supplierSearch);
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
        // The top bar's boxes stand where they stood when Save and Cancel
        // come.
        const auto barBoxes = [this] {
            QList<QRect> out;
            for (QWidget *w : {static_cast<QWidget *>(m_main->NukListBoxNoDb1),
                               static_cast<QWidget *>(m_main->NukListBoxNoDb2), static_cast<QWidget *>(m_main->Edit14)})
                out << QRect(w->mapTo(m_main, QPoint(0, 0)), w->size());
            return out;
        };
        QVERIFY(!m_main->SpeedButton5->isVisible());
        const QList<QRect> boxesBefore = barBoxes();
        focus(retention);
        typeText(QStringLiteral("abc"));
        key(Qt::Key_Tab);
        // A plain message, not the error window with its restart.
        QTRY_VERIFY(!user.messages.isEmpty());
        QCOMPARE(user.takeMessages(), QStringList{QStringLiteral("אחוז עכבון: יש להזין מספר בלבד")});
        QVERIFY(user.errors.isEmpty());
        // The box keeps the focus: the window's, once it is active again.
        QTRY_COMPARE(m_main->focusWidget(), static_cast<QWidget *>(retention));
        QApplication::setActiveWindow(m_main);
        QTRY_VERIFY(retention->hasFocus());
        QCOMPARE(retention->text(), QStringLiteral("abc"));
        QVERIFY(m_main->SpeedButton5->isVisible() && m_main->SpeedButton2->isVisible());
        QApplication::processEvents();
        QCOMPARE(barBoxes(), boxesBefore);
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
        // Its code forgotten first: the refusal names the code's field, the
        // row waits for it.
        focus(m_main->NukListBoxNoDb2);
        QStringList refused;
        inList([&user, &refused](THlp *list) {
            QTest::mouseClick(list->SpeedButtonNew, Qt::LeftButton);
            key(Qt::Key_Return, {}, list->grd);
            typeText(QStringLiteral("פיתוח"), list->grd);
            key(Qt::Key_Return, {}, list->grd);
            QTRY_VERIFY(!user.messages.isEmpty());
            refused = user.takeMessages();
            QVERIFY(list->grd->DataSource()->DataSet()->State() == TDataSetState::dsInsert);
            key(Qt::Key_Tab, Qt::ShiftModifier, list->grd);
            typeText(QStringLiteral("02"), list->grd);
            key(Qt::Key_Return, {}, list->grd);
            key(Qt::Key_Return, {}, list->grd);
        });
        key(Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(m_main->NukListBoxNoDb2->text(), QStringLiteral("פיתוח"));
        QCOMPARE(refused, QStringList{QStringLiteral("חלה חובת הזנה על שדה - תת פרויקט")});
        QCOMPARE(dbText(QStringLiteral("SELECT Tpr FROM nuk.Tpr WHERE Pr='100' AND Teur='פיתוח'")), QStringLiteral("02"));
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

        // --- ten items typed into the items grid: Insert, the code whole,
        // the description, the unit by its code, the price; the row is
        // written on leaving it. Some get quantities per space in the
        // spaces grid below (Shift+Down there, Shift+Up back).
        struct Item
        {
            const char *code, *description, *unit, *price;
            std::vector<std::pair<const char *, const char *>> spaces;
        };
        const Item typed[] = {
            {"0101010010", "חפירה כללית", "3", "45", {{"A1", "4"}, {"A2", "6"}}},
            {"0101010020", "חפירת יסודות", "3", "60", {}},
            {"0101030010", "מצע סוג א", "3", "90", {}},
            {"0101040010", "מילוי מהודק", "3", "55", {}},
            {"0102020010", "יסודות בטון", "3", "950", {{"A1", "2.5"}, {"A3", "3.5"}}},
            {"0102020020", "קורות יסוד", "3", "1100", {}},
            {"0102030010", "כלונס יבש", "1", "280", {}},
            {"0102030020", "ראש כלונס", "7", "150", {}},
            {"0102010010", "בטון רזה", "2", "35", {}},
            {"0102010020", "זיון", "6", "4200", {{"A2", "1.2"}}},
        };
        TNukGrid *items = boq->NukGrid1;
        TNukGrid *spaces = boq->NukGrid2;
        const auto column = [](TNukGrid *grid) { return grid->GetGridColumnFieldName(grid->SelectedIndex()); };
        // The row of the grid showing an item, by its code as shown.
        const auto rowOf = [items](const QString &shownCode) {
            for (int c = 0; c < items->ColumnCount(); ++c)
                if (items->GetGridColumnFieldName(c) == QLatin1String("Sa"))
                    for (int r = 0; r < items->model()->rowCount(); ++r)
                        if (items->model()->index(r, c).data().toString() == shownCode)
                            return items->model()->index(r, c);
            return QModelIndex();
        };
        focus(items);
        int count = 0;
        for (const Item &item : typed) {
            key(Qt::Key_Insert);
            QCOMPARE(column(items), QStringLiteral("Sa"));
            typeText(QString::fromUtf8(item.code));
            key(Qt::Key_Return);
            typeText(QString::fromUtf8(item.description));
            key(Qt::Key_Return);
            QCOMPARE(column(items), QStringLiteral("LookYm"));
            typeText(QString::fromUtf8(item.unit));
            key(Qt::Key_Return);
            // The quantity is the spaces' sum: Enter passes it.
            QCOMPARE(column(items), QStringLiteral("Kam"));
            key(Qt::Key_Return);
            typeText(QString::fromUtf8(item.price));
            key(Qt::Key_Return);
            key(Qt::Key_Down);
            QVERIFY2(user.errors.isEmpty(), qPrintable(QString::fromUtf8(item.code) + QLatin1Char(':') + user.errors.join(QLatin1Char('\n'))));
            QVERIFY(!DM->Tb_KK->IsEditing());
            QCOMPARE(dbText(QStringLiteral("SELECT count(*) FROM nuk.ctKK WHERE Pr='100' AND Tpr='%1' AND Num=0").arg(tpr)),
                     QString::number(++count));
        }
        // The quantities of some items, space by space: a click on the item,
        // Shift+Down into the spaces grid, each space by its code and its
        // quantity, Shift+Up back.
        for (const Item &item : typed) {
            if (item.spaces.empty())
                continue;
            const QString code = QString::fromUtf8(item.code);
            const QString shownCode = code.left(2) + QLatin1Char('.') + code.mid(2, 2) + QLatin1Char('.') + code.mid(4, 2)
                                      + QLatin1Char('.') + code.mid(6);
            const QModelIndex at = rowOf(shownCode);
            QVERIFY2(at.isValid(), qPrintable(shownCode));
            QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(at).center());
            QCOMPARE(DM->Tb_KK->FieldByName(QStringLiteral("Sa")).AsString(), code);
            key(Qt::Key_Down, Qt::ShiftModifier);
            QTRY_VERIFY(spaces->hasFocus() || spaces->isAncestorOf(QApplication::focusWidget()));
            g_home = spaces;
            for (const auto &[space, quantity] : item.spaces) {
                key(Qt::Key_Insert);
                QCOMPARE(column(spaces), QStringLiteral("LookSp"));
                typeText(QString::fromUtf8(space));
                key(Qt::Key_Return);
                typeText(QString::fromUtf8(quantity));
                key(Qt::Key_Return);
                key(Qt::Key_Down);
                QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));
                QVERIFY(!DM->Tb_SpKK->IsEditing());
            }
            key(Qt::Key_Up, Qt::ShiftModifier);
            QTRY_VERIFY(items->hasFocus() || items->isAncestorOf(QApplication::focusWidget()));
            g_home = items;
        }
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));
        QVERIFY2(user.messages.isEmpty(), qPrintable(user.messages.join(QLatin1Char('\n'))));
        QCOMPARE(dbText(QStringLiteral("SELECT string_agg(Sa||' '||Ym||' '||Prc::numeric::text, ', ' ORDER BY Sa) FROM nuk.ctKK "
                                       "WHERE Pr='100' AND Tpr='%1' AND Num=0").arg(tpr)),
                 QStringLiteral("0101010010 3 45, 0101010020 3 60, 0101030010 3 90, 0101040010 3 55, 0102010010 2 35, "
                                "0102010020 6 4200, 0102020010 3 950, 0102020020 3 1100, 0102030010 1 280, "
                                "0102030020 7 150"));
        // What the grid shows: each item's code in the contract's layout, its
        // unit's name, its quantity (the sum of its spaces) and its total.
        const auto rowsShown = [items] {
            QStringList out;
            QAbstractItemModel *model = items->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                QStringList cells;
                for (const char *field : {"Sa", "LookYm", "Kam", "Shk"})
                    for (int c = 0; c < items->ColumnCount(); ++c)
                        if (items->GetGridColumnFieldName(c) == QLatin1String(field))
                            cells << model->index(r, c).data().toString();
                out << cells.join(QLatin1Char('|'));
            }
            out.sort();
            return out;
        };
        const QStringList allItems{"01.01.01.0010|מ\"ק|10.00|450", "01.01.01.0020|מ\"ק||",
                                   "01.01.03.0010|מ\"ק||",         "01.01.04.0010|מ\"ק||",
                                   "01.02.01.0010|מ\"ר||",         "01.02.01.0020|טון|1.20|5,040",
                                   "01.02.02.0010|מ\"ק|6.00|5,700", "01.02.02.0020|מ\"ק||",
                                   "01.02.03.0010|מ'||",           "01.02.03.0020|יח'||"};
        QCOMPARE(rowsShown(), allItems);
        // The contract's total and the regular items' total.
        QCOMPARE(boq->Edit2->text(), QStringLiteral("11,190"));
        QCOMPARE(boq->Edit2B->text(), QStringLiteral("11,190"));
        checkFrame("items");
        shot("11-items");

        // --- the structure from the codes: the chapter filter's list holds
        // the chapters of the typed codes under the office's chapter names;
        // choosing one shows its items, and its sub-chapters follow.
        const auto listRows = [](THlp *list) {
            QStringList out;
            QAbstractItemModel *model = list->grd->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < model->columnCount(); ++c)
                    if (!list->grd->isColumnHidden(c))
                        cells << model->index(r, c).data().toString().trimmed();
                out << cells.join(QLatin1Char(' ')).trimmed();
            }
            return out;
        };
        QStringList chapters, subChapters;
        focus(boq->NukListBoxNoDb4);
        inList([&](THlp *list) {
            chapters = listRows(list);
            QVERIFY(list->grd->DataSource()->DataSet()->Locate(QStringLiteral("Prk"), QStringLiteral("02")));
            key(Qt::Key_Return, {}, list->grd);
        });
        key(Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(boq->NukListBoxNoDb4->text(), QStringLiteral("עבודות בטון יצוק"));
        QCOMPARE(chapters, QStringList({"<כולם>", "01 עבודות עפר", "02 עבודות בטון יצוק"}));
        QCOMPARE(rowsShown(), allItems.mid(4));
        focus(boq->NukListBoxNoDb5);
        inList([&](THlp *list) {
            subChapters = listRows(list);
            list->Finish(2);
        });
        key(Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(!subChapters.isEmpty());
        QCOMPARE(subChapters, QStringList({"<כולם>", "01 כללי", "02 יסודות", "03 כלונס יבש"}));
        QCOMPARE(dbText(QStringLiteral("SELECT string_agg(Mivne||'/'||Prk||'/'||TatPrk, ', ' ORDER BY Prk,TatPrk) "
                                       "FROM nuk.ctTatPrk WHERE Pr='100' AND Tpr='%1' AND Num=0").arg(tpr)),
                 QStringLiteral("01/01/01, 01/01/03, 01/01/04, 01/02/01, 01/02/02, 01/02/03"));
        // Back to every chapter.
        focus(boq->NukListBoxNoDb4);
        inList([](THlp *list) {
            QVERIFY(list->grd->DataSource()->DataSet()->Locate(QStringLiteral("Teur"), QStringLiteral("<כולם>")));
            key(Qt::Key_Return, {}, list->grd);
        });
        key(Qt::Key_Down, Qt::AltModifier);
        // A loaded machine (the whole suite at once) may take seconds here.
        QTRY_COMPARE_WITH_TIMEOUT(boq->NukListBoxNoDb4->text(), QStringLiteral("<כולם>"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rowsShown(), allItems, 20000);
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));
        shot("12-structure");

        // --- one item deleted from the toolbar: one question naming it;
        // the item, its spaces' quantities and its share of the totals go.
        focus(items);
        QVERIFY(DM->Tb_KK->Locate(QStringLiteral("Sa"), QStringLiteral("0102010020")));
        QTRY_VERIFY(m_main->SpeedButton4->isEnabled());
        user.takeMessages();
        QTest::mouseClick(m_main->SpeedButton4, Qt::LeftButton);
        QTRY_COMPARE(rowsShown().size(), 9);
        QCOMPARE(user.takeMessages(), QStringList{QStringLiteral("האם ברצונך למחוק את הסעיף 01.02.01.0020 \"זיון\" ?")});
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));
        QStringList left = allItems;
        left.removeAll(QStringLiteral("01.02.01.0020|טון|1.20|5,040"));
        QCOMPARE(rowsShown(), left);
        QCOMPARE(dbText(QStringLiteral("SELECT count(*)||'/'||(SELECT count(*) FROM nuk.ctKam WHERE Pr='100' AND Tpr='%1' "
                                       "AND Sa='0102010020') FROM nuk.ctKK WHERE Pr='100' AND Tpr='%1' AND Num=0").arg(tpr)),
                 QStringLiteral("9/0"));
        QCOMPARE(boq->Edit2->text(), QStringLiteral("6,150"));
        shot("13-deleted");
        user.takeMessages();

        checkFrame("end");
        shot("10-back");
        QVERIFY2(user.errors.isEmpty(), qPrintable(user.errors.join(QLatin1Char('\n'))));
        QVERIFY2(user.messages.isEmpty(), qPrintable(user.messages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_MainUserWalk)
#include "tst_MainUserWalk.moc"
