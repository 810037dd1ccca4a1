/*
 * Tries the control helpers on real widgets: grid colours, focus moves, enabling, tabs, fonts,
 * menu copies, text widths, and finding or closing forms. Most tests build their own small window
 * and look at its state after one call. Some state belongs to the whole application instead: the
 * settings, the clipboard, the parameter overrides, the components found by name and the
 * registered main form. A test that relies on such state sets it first.
 */
#include "core/lib/ControlHelpers.h"
#include "core/lib/ProgramParams.h"
#include "platform/base/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

class tst_ControlHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void gridColors();
    void focusNext();
    void focusNextStopsAfterOneRound();
    void enabling();
    void tabVisibility();
    void fonts();
    void popupMenuCopy();
    void clipboardAndSmallOnes();
    void programParams();
    void textWidthAndPadding();
    void findOrCreateComponent();
    void closeMainForm();
};

void tst_ControlHelpers::gridColors()
{
    const TNukGridColors c = StandardGridColors();
    QCOMPARE(c.ColorActiveRec, QColor(0xFF, 0xFF, 0xCC));
    QCOMPARE(c.ColorFocus, QColor(0x00, 0x00, 0x80));
    QCOMPARE(c.ColorFocusFont, QColor(Qt::white));
    QCOMPARE(c.ColorFont, QColor(Qt::black));
    QCOMPARE(c.ColorIncSrch, QColor(Qt::red));
    QVERIFY(c.ShowEditorOnEdit);
    QVERIFY(!c.ConfirmDelete);
    // The number carries blue in its highest byte and red in its lowest, the reverse of the usual
    // RRGGBB, so 0xFF0000 is blue.
    QCOMPARE(TColorToQColor(0xFF0000), QColor(Qt::blue));
}

void tst_ControlHelpers::focusNext()
{
    QWidget form;
    auto *a = new QLineEdit(&form);
    // The box puts b under another parent than a and c, which the same-parent search further down
    // depends on.
    auto *box = new QWidget(&form);
    auto *b = new QLineEdit(box);
    auto *hidden = new QLineEdit(&form);
    auto *disabled = new QLineEdit(&form);
    auto *c = new QLineEdit(&form);
    auto *label = new QWidget(&form); // takes no focus
    // The chain is laid out by hand so that the hidden and the disabled field lie between b and c
    // and have to be stepped over.
    QWidget::setTabOrder(a, b);
    QWidget::setTabOrder(b, hidden);
    QWidget::setTabOrder(hidden, disabled);
    QWidget::setTabOrder(disabled, c);
    QWidget::setTabOrder(c, label);
    form.show();
    hidden->hide();
    disabled->setEnabled(false);
    // Keyboard focus is only real in an active window, so the test waits for that before it sets
    // any.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    a->setFocus();
    QCOMPARE(FocusNextControl(a, false), b);
    QCOMPARE(FocusNextControl(b, false), c);
    // From the last of the tab order it wraps round to the first.
    QCOMPARE(FocusNextControl(c, false), a);
    // Only controls of the same parent.
    QCOMPARE(FocusNextControl(a, true), c);
    // Hiding the box hides b with it. A search that starts from b then finds nothing, although a
    // and c could still take the focus.
    box->hide();
    QCOMPARE(FocusNextControl(b, false), nullptr);
}

void tst_ControlHelpers::focusNextStopsAfterOneRound()
{
    QWidget form;
    auto *only = new QLineEdit(&form);
    auto *other = new QLineEdit(&form);
    form.show();
    other->setEnabled(false);
    // The only control able to take the focus is the starting one. The search must come back round
    // and report null, neither looping on nor returning its own start.
    QCOMPARE(FocusNextControl(only, false), nullptr);
}

void tst_ControlHelpers::enabling()
{
    QWidget form;
    auto *edit = new QLineEdit(&form);
    auto *check = new QCheckBox(&form);
    const QColor base = QApplication::palette().color(QPalette::Base);
    const QColor button = QApplication::palette().color(QPalette::Button);
    SetChildrenEnabled(&form, false);
    QVERIFY(!edit->isEnabled());
    QVERIFY(!check->isEnabled());
    // A disabled field shows the button colour as its background, looked up in the palette's
    // Disabled group.
    QCOMPARE(edit->palette().color(QPalette::Disabled, QPalette::Base), button);
    SetControlEnabled(edit, true);
    QVERIFY(edit->isEnabled());
    // Enabling has to undo the colour as well as the state: the active background is the
    // application's again.
    QCOMPARE(edit->palette().color(QPalette::Active, QPalette::Base), base);
}

void tst_ControlHelpers::tabVisibility()
{
    QTabWidget tabs;
    auto *p0 = new QWidget;
    auto *p1 = new QWidget;
    auto *p2 = new QWidget;
    tabs.addTab(p0, QStringLiteral("0"));
    tabs.addTab(p1, QStringLiteral("1"));
    tabs.addTab(p2, QStringLiteral("2"));
    tabs.setCurrentWidget(p1);
    // The page itself is passed, not its index. p2 is not the current page, so hiding and showing
    // it must leave p1 in front.
    SetTabVisible(p2, false, true);
    QVERIFY(!tabs.isTabVisible(2));
    QCOMPARE(tabs.currentWidget(), p1);
    SetTabVisible(p2, true, true);
    QVERIFY(tabs.isTabVisible(2));
    QCOMPARE(tabs.currentWidget(), p1);
}

void tst_ControlHelpers::fonts()
{
    QWidget form;
    QFont f = form.font();
    f.setPointSize(9);
    form.setFont(f);
    auto *child = new QLineEdit(&form);
    auto *big = new QLineEdit(&form);
    QFont bf = big->font();
    bf.setPointSize(14);
    big->setFont(bf);
    // The child has no font of its own and follows the form to 11 points, while the 14 points set
    // on the other field stay.
    SetControlFont(&form, QStringLiteral("DejaVu Sans"), 11);
    QCOMPARE(child->font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(child->font().pointSize(), 11);
    QCOMPARE(big->font().pointSize(), 14);
    // A size of 0 means the family alone changes: the 11 points from the call before remain.
    SetControlFont(&form, QStringLiteral("Arial"), 0);
    QCOMPARE(child->font().pointSize(), 11);
    QCOMPARE(child->font().family(), QStringLiteral("Arial"));

    NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("NonDmsAppFontName"), QStringLiteral("Tahoma"));
    // The size is stored with its unit, and 12 must still be read from it.
    NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("NonDmsAppFontSize"), QStringLiteral("12pt"));
    // The window exists before the font is applied, so the check covers windows already open, not
    // just later ones.
    QWidget top;
    ApplyAppFont();
    QCOMPARE(top.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(top.font().pointSize(), 12);
}

void tst_ControlHelpers::popupMenuCopy()
{
    QWidget owner;
    QMenu menu(&owner);
    QAction *print = menu.addAction(QStringLiteral("הדפס"));
    print->setObjectName(QStringLiteral("Print"));
    print->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    print->setCheckable(true);
    print->setChecked(true);
    QMenu *sub = menu.addMenu(QStringLiteral("עוד"));
    QAction *inner = sub->addAction(QStringLiteral("פנימי"));
    inner->setEnabled(false);
    int clicks = 0;
    connect(print, &QAction::triggered, this, [&clicks] { ++clicks; });

    // The copy has both a parent and a unique_ptr. Declared after the owner, it is destroyed first
    // and leaves its parent's child list, so it is not deleted twice.
    std::unique_ptr<QMenu> copy(ClonePopupMenu(&menu));
    QCOMPARE(copy->parentWidget(), &owner);
    QCOMPARE(copy->actions().size(), 2);
    QAction *printCopy = copy->actions().at(0);
    QCOMPARE(printCopy->objectName(), QStringLiteral("PrintCopy"));
    QCOMPARE(printCopy->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    QVERIFY(printCopy->isChecked());
    // The submenu is copied in depth, down to the disabled state of its one action.
    QVERIFY(!copy->actions().at(1)->menu()->actions().at(0)->isEnabled());
    printCopy->trigger();
    // Only the original action was connected. Triggering the copy reaches that handler, and
    // exactly once.
    QCOMPARE(clicks, 1);
}

void tst_ControlHelpers::clipboardAndSmallOnes()
{
    CopyTextToClipboard(QStringLiteral("טקסט"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("טקסט"));

    QWidget parent;
    parent.resize(301, 100);
    auto *child = new QWidget(&parent);
    child->setGeometry(0, 0, 51, 10);
    CenterControl(child);
    // Both widths are odd: half of 301 rounds up to 151 and half of 51 to 26, which puts x at 125,
    // the same as (301 - 51) / 2.
    QCOMPARE(child->x(), 151 - 26);

    QPushButton button(QStringLiteral("שמור את הכל"));
    SpeedButtonCaptionLines(&button);
    QCOMPARE(button.text(), QStringLiteral("שמור\nאת\nהכל"));
}

void tst_ControlHelpers::programParams()
{
    // The test runs without parameters: parameter 1 is absent.
    QVERIFY(!ParamGiven(1));
    SetParamOverride(1, QStringLiteral("P1"));
    QVERIFY(ParamGiven(1));
    QCOMPARE(ParamValue(1), QStringLiteral("P1"));
    // A null string takes the override away again, so the parameter counts as absent rather than
    // as given but empty.
    SetParamOverride(1, QString());
    QVERIFY(!ParamGiven(1));
    // Colon, backslash and blank become a tilde, a dollar sign and an underscore, while the dot
    // stays.
    QCOMPARE(StorePathKey(QStringLiteral("S:\\Docs\\Bill 7.pdf")), QStringLiteral("S~$Docs$Bill_7.pdf"));
    QVERIFY(GetTempDir().endsWith(QLatin1Char('/')));
    QCOMPARE(AddBackslash(QStringLiteral("/a/")), QStringLiteral("/a/"));
    // Despite the name it is a forward slash that is added, and only where the path does not end
    // in one.
    QCOMPARE(AddBackslash(QStringLiteral("/a")), QStringLiteral("/a/"));
}

void tst_ControlHelpers::textWidthAndPadding()
{
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const QFontMetrics metrics(font);
    QCOMPARE(TextWidthInFont(QStringLiteral("מחיר 12"), font), metrics.horizontalAdvance(QStringLiteral("מחיר 12")));
    QCOMPARE(TextWidthInFont(QString(), font), 0);

    // Short: blanks until at least the width.
    const int width = TextWidthInFont(QStringLiteral("ab"), font) + 3 * TextWidthInFont(QStringLiteral(" "), font) + 1;
    // The width is one more than ab and three blanks measured apart, so a fourth blank may be
    // needed. The checks therefore ask for at least three blanks and then measure.
    const QString padded = PadToTextWidth(QStringLiteral("ab"), font, width);
    QVERIFY(padded.startsWith(QLatin1String("ab   ")));
    QVERIFY(padded.mid(2).trimmed().isEmpty());
    QVERIFY(TextWidthInFont(padded, font) >= width);
    // One blank fewer must be too narrow: no more blanks are added than the width calls for.
    QVERIFY(TextWidthInFont(padded.chopped(1), font) < width);
    // Exactly as wide: unchanged.
    QCOMPARE(PadToTextWidth(QStringLiteral("ab"), font, TextWidthInFont(QStringLiteral("ab"), font)),
             QStringLiteral("ab"));
    // Too wide: cut from the end until it fits with one blank.
    QCOMPARE(PadToTextWidth(QStringLiteral("abcdefgh"), font, TextWidthInFont(QStringLiteral("abc "), font)),
             QStringLiteral("abc "));
    // Not even one letter fits here. The cutting stops at a single blank instead of an empty text.
    QCOMPARE(PadToTextWidth(QStringLiteral("abcdefgh"), font, 1), QStringLiteral(" "));
}

void tst_ControlHelpers::findOrCreateComponent()
{
    auto *timer = FindOrCreateComponent<QTimer>(QStringLiteral("RefreshTimer"));
    // A component that is no widget gets the application as its parent, which also deletes it at
    // the end.
    QCOMPARE(timer->parent(), QCoreApplication::instance());
    QCOMPARE(timer->objectName(), QStringLiteral("RefreshTimer"));
    QCOMPARE(FindOrCreateComponent<QTimer>(QStringLiteral("RefreshTimer")), timer);
    QVERIFY(FindOrCreateComponent<QTimer>(QStringLiteral("OtherTimer")) != timer);

    auto *window = FindOrCreateComponent<QLineEdit>(QStringLiteral("FindBox"));
    // A widget cannot have the application object as parent, so it becomes a window of its own and
    // the test deletes it.
    QVERIFY(window->isWindow());
    QCOMPARE(FindOrCreateComponent<QLineEdit>(QStringLiteral("FindBox")), window);
    delete window;
    auto *again = FindOrCreateComponent<QLineEdit>(QStringLiteral("FindBox"));
    // The lookup after the delete must not return the dead object. The name is checked rather than
    // the pointer, since a new object may get the old address.
    QCOMPARE(again->objectName(), QStringLiteral("FindBox"));
    delete again;
}

void tst_ControlHelpers::closeMainForm()
{
    CloseMainForm(); // none yet: nothing happens
    {
        QMainWindow main;
        SetMainForm(&main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        CloseMainForm();
        QVERIFY(!main.isVisible());
    }
    // The window was destroyed at the end of the block, and the registered main form must have
    // become null with it.
    QCOMPARE(MainForm(), nullptr);

    // Another copy runs: the main window closes as soon as it appears.
    QMainWindow main;
    SetMainForm(&main);
    CloseMainFormWhenActivated();
    QVERIFY(!main.isVisible());
    main.show();
    // The close may arrive through the event loop, so the check keeps running it until the window
    // is gone.
    QTRY_VERIFY(!main.isVisible());
}

// Widgets and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(tst_ControlHelpers)
#include "tst_ControlHelpers.moc"
