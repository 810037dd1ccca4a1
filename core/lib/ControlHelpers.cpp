/*
 * Helpers for Qt widgets: focus, enabling and colours, tabs, fonts, menus, the clipboard, text
 * widths and the main window. The font helpers walk down the widget tree from the top-level
 * windows. The main window is shared state: SetMainForm records it without owning it, and the
 * closing functions look it up when they run, doing nothing if it is unset or destroyed. Closing
 * on activation goes through the event loop, either directly or after an event filter has seen the
 * window appear.
 */
#include "ControlHelpers.h"

#include "platform/base/Settings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>

// The lowest byte is red, the third blue, and the top byte is dropped: 0x00FF8000 gives red 0,
// green 128, blue 255.
QColor TColorToQColor(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

TNukGridColors StandardGridColors()
{
    return TNukGridColors();
}

QWidget *FocusNextControl(QWidget *control, bool sameParent)
{
    if (!control || (control->parentWidget() && !control->parentWidget()->isVisible()))
        return nullptr;
    QWidget *window = control->window();
    // nextInFocusChain is the tab order, closed into a ring; stop when the
    // walk comes back to where it started.
    for (QWidget *w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain()) {
        if (w == window || w->window() != window)
            continue;
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        // A widget with a focus proxy would hand the focus on, so the returned widget would not be
        // the one that has it.
        if (w->focusProxy())
            continue;
        if (sameParent && w->parentWidget() != control->parentWidget())
            continue;
        w->setFocus(Qt::TabFocusReason);
        return w;
    }
    return nullptr;
}

void SetControlEnabled(QWidget *control, bool enabled)
{
    control->setEnabled(enabled);
    const bool coloured = qobject_cast<QLineEdit *>(control) || qobject_cast<QAbstractSpinBox *>(control)
                          || qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QTextEdit *>(control)
                          || qobject_cast<QAbstractItemView *>(control);
    if (!coloured)
        return;
    QPalette p = control->palette();
    const QPalette app = QApplication::palette();
    const QColor base = enabled ? app.color(QPalette::Active, QPalette::Base)
                                : app.color(QPalette::Active, QPalette::Button);
    // All three groups get the colour because a disabled control paints from Disabled and one in
    // an inactive window from Inactive.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, base);
    control->setPalette(p);
}

void SetChildrenEnabled(QWidget *container, bool enabled)
{
    for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        SetControlEnabled(child, enabled);
}

void SetTabVisible(QWidget *page, bool visible, bool keepActive)
{
    QTabWidget *tabs = nullptr;
    for (QWidget *p = page->parentWidget(); p && !tabs; p = p->parentWidget())
        tabs = qobject_cast<QTabWidget *>(p);
    if (!tabs)
        return;
    const int index = tabs->indexOf(page);
    if (index < 0)
        return;
    // Read before the change, since hiding the current tab moves the selection.
    QWidget *active = tabs->currentWidget();
    tabs->setTabVisible(index, visible);
    if (keepActive && active != page && active)
        tabs->setCurrentWidget(active);
}

void CenterControl(QWidget *control)
{
    // Only x changes. Each half is rounded by itself: a parent of 101 and a control of 50 give 51
    // - 25 = 26.
    if (const QWidget *parent = control->parentWidget())
        control->move(qRound(parent->width() / 2.0) - qRound(control->width() / 2.0), control->y());
}

void SpeedButtonCaptionLines(QAbstractButton *button)
{
    QString text = button->text();
    text.replace(QLatin1Char(' '), QLatin1Char('\n'));
    button->setText(text);
}

void ClearPanel(QFrame *panel)
{
    panel->setFrameShape(QFrame::NoFrame);
    if (auto *label = qobject_cast<QLabel *>(panel))
        label->clear();
}

void RightAlignEdit(QLineEdit *edit)
{
    // Without AlignAbsolute Qt would turn right into left in a right-to-left layout.
    edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void ShowWholeText(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QMargins margins = edit->textMargins();
    // The line edit keeps two pixels of its own on each side of the text.
    const QSize content(edit->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 4 + 2,
                        edit->fontMetrics().height());
    const int needed = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, edit).width();
    // The limits only grow, so a shorter text later leaves the edit wide. With limits 80 and 100
    // and 120 needed, both become 120.
    if (needed > edit->maximumWidth())
        edit->setMaximumWidth(needed);
    if (needed > edit->minimumWidth())
        edit->setMinimumWidth(needed);
}

void SimulateKeyPress(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return;
    // The events carry no text, so keys such as Tab or Enter work, but a letter key types nothing
    // into a line edit.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

void SetControlFont(QWidget *control, const QString &family, int size)
{
    QFont f = control->font();
    f.setFamily(family);
    // Fonts of 13 points or more keep their size, and size 0 changes the family only. A font set
    // in pixels reports -1 points and so gets the point size as well.
    if (size > 0 && f.pointSize() < 13)
        f.setPointSize(size);
    control->setFont(f);
    for (QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        SetControlFont(child, family, size);
}

void ApplyAppFont()
{
    QString family = NukSettings::value(QStringLiteral("DMS"), QStringLiteral("NonDmsAppFontName")).toString();
    QString sizeText = NukSettings::value(QStringLiteral("DMS"), QStringLiteral("NonDmsAppFontSize")).toString();
    // "12 pt" becomes 12; text without a digit gives 0, which leaves the sizes alone. Taking four
    // digits at most keeps toInt within range.
    sizeText.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    int size = sizeText.left(4).toInt();
    if (family.isEmpty()) {
        family = QStringLiteral("Arial");
        size = 10;
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        SetControlFont(w, family, size);
}

namespace {

void copyActions(const QMenu *from, QMenu *to)
{
    for (QAction *a : from->actions()) {
        if (a->isSeparator()) {
            to->addSeparator();
            continue;
        }
        QAction *copy = nullptr;
        if (a->menu()) {
            QMenu *sub = to->addMenu(a->text());
            copyActions(a->menu(), sub);
            copy = sub->menuAction();
        } else {
            copy = to->addAction(a->text());
            // Choosing the copy triggers the original, so its handlers run; the connection ends
            // when the original is destroyed.
            QObject::connect(copy, &QAction::triggered, a, &QAction::trigger);
        }
        copy->setObjectName(a->objectName() + QStringLiteral("Copy"));
        copy->setShortcut(a->shortcut());
        // The states are taken once, at cloning; later changes to the original do not reach the
        // copy.
        copy->setCheckable(a->isCheckable());
        copy->setChecked(a->isChecked());
        copy->setEnabled(a->isEnabled());
        copy->setWhatsThis(a->whatsThis());
    }
}

} // namespace

QMenu *ClonePopupMenu(QMenu *menu)
{
    // The copy belongs to the original menu's parent; without one the caller has to delete it.
    auto *copy = new QMenu(menu->parentWidget());
    copy->setObjectName(menu->objectName() + QStringLiteral("Copy"));
    copyActions(menu, copy);
    return copy;
}

void CopyTextToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->text() == text)
        return;
    clipboard->setText(text);
    // The clipboard owner may need a moment before another program reads it.
    QThread::msleep(100);
}

int TextWidthInFont(const QString &text, const QFont &font)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

QString PadToTextWidth(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    QString out = text;
    if (metrics.horizontalAdvance(out) > width) {
        // Room is kept for one closing blank. With 10 pixels a character and width 35, ABCDE is
        // cut to AB and returned with a blank, 30 pixels wide. When not even a blank fits, a lone
        // blank comes back.
        while (!out.isEmpty() && metrics.horizontalAdvance(out + QLatin1Char(' ')) > width)
            out.chop(1);
        return out + QLatin1Char(' ');
    }
    // A font whose blank has no width could never reach the width.
    if (metrics.horizontalAdvance(QLatin1Char(' ')) <= 0)
        return out;
    // The result may pass the width by less than one blank: 20 pixels of text with blanks of 10
    // end at 40 for a width of 35.
    while (metrics.horizontalAdvance(out) < width)
        out += QLatin1Char(' ');
    return out;
}

namespace {

QPointer<QWidget> &mainFormSlot()
{
    static QPointer<QWidget> form;
    return form;
}

// Closes the main window at its first appearance.
class TCloseOnAppear : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
            // Closed once the showing has finished, not inside it.
            QTimer::singleShot(0, watched, [] { CloseMainForm(); });
            // Taken off at the first event so that a second one cannot queue another close;
            // deleteLater because the object is still running its own method.
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void SetMainForm(QWidget *form)
{
    mainFormSlot() = form;
}

QWidget *MainForm()
{
    return mainFormSlot().data();
}

void CloseMainForm()
{
    if (QWidget *form = MainForm())
        form->close();
}

void CloseMainFormWhenActivated()
{
    QWidget *form = MainForm();
    if (!form)
        return;
    if (form->isVisible()) {
        QTimer::singleShot(0, form, [] { CloseMainForm(); });
        return;
    }
    // The form owns the filter, so it is freed with the form if that is never shown.
    form->installEventFilter(new TCloseOnAppear(form));
}

void FillAvailableScreen(QWidget *window)
{
    if (!window)
        return;
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available area leaves out task bars. The geometry excludes the window frame, which
    // therefore lies outside it.
    window->setGeometry(screen->availableGeometry());
}
