#pragma once

#include <QApplication>
#include <QColor>
#include <QWidget>
#include <QString>
#include <Qt>
#include <type_traits>

class QAbstractButton;
class QFont;
class QFrame;
class QLineEdit;
class QMenu;
class QWidget;

// Helpers that forms share for their controls: focus, enabling, tabs, the
// standard grid colours, fonts, menus and the clipboard.

// A colour of the old form library, $00BBGGRR (so $FF0000 is blue).
QColor TColorToQColor(quint32 bgr);

// The colour set of every data grid.
struct TNukGridColors {
    QColor ColorActiveRec = TColorToQColor(0xCCFFFF); // the active row
    QColor ColorFocus = TColorToQColor(0x800000);     // the focused cell
    QColor ColorFocusFont = TColorToQColor(0xFFFFFF);
    QColor ColorFont = TColorToQColor(0x000000);
    QColor ColorIncSrch = TColorToQColor(0x0000FF); // incremental search text
    bool ShowEditorOnEdit = true;
    bool ConfirmDelete = false;
};
TNukGridColors StandardGridColors();

// Moves the focus to the next control of the window's tab order (wrapping
// round) that is visible, enabled, takes focus by Tab and, with sameParent,
// shares the control's parent. Nothing when the control's parent is hidden
// or when no control qualifies (the walk stops after one round). Returns the
// control that got the focus, nullptr when none.
QWidget *FocusNextControl(QWidget *control, bool sameParent);
// Enables or disables the control; text boxes and grids also take the window
// colour when enabled and the button colour when disabled.
void SetControlEnabled(QWidget *control, bool enabled);
// SetControlEnabled on each direct child.
void SetChildrenEnabled(QWidget *container, bool enabled);
// Shows or hides the tab of a page of a QTabWidget without making it the
// current page; with keepActive the current page stays current.
void SetTabVisible(QWidget *page, bool visible, bool keepActive);
// Centres the control horizontally in its parent.
void CenterControl(QWidget *control);
// One word per line on a button.
void SpeedButtonCaptionLines(QAbstractButton *button);
// No frame and no text.
void ClearPanel(QFrame *panel);
// Right-aligns the text of an edit.
void RightAlignEdit(QLineEdit *edit);
// Shows a number (or any text) in a read-only box whole: the box widens to
// the text when its laid-out width would cut it, never narrows.
void ShowWholeText(QLineEdit *edit, const QString &text);
// Presses and releases a key with modifiers on the widget that has the focus.
void SimulateKeyPress(int key, Qt::KeyboardModifiers modifiers);

// The user's font on a control and, recursively, its children: the family
// always, the point size only when size > 0 and the current size is below 13.
void SetControlFont(QWidget *control, const QString &family, int size);
// The user's font ("NonDmsAppFontName"/"NonDmsAppFontSize" of the settings
// group "DMS", else Arial 10) on every top-level window.
void ApplyAppFont();

// A copy of a menu with the same parent: every action copied recursively
// (text, shortcut, checkable, checked, enabled, name + "Copy"), triggering the
// original's action.
QMenu *ClonePopupMenu(QMenu *menu);
// Puts the text on the clipboard when it differs from what is there.
void CopyTextToClipboard(const QString &text);

// The width in pixels of the text in the font.
int TextWidthInFont(const QString &text, const QFont &font);
// Blanks appended until the text is at least width pixels wide in the font;
// a text already wider loses characters from its end until it fits with
// one blank, and then gets that blank.
QString PadToTextWidth(const QString &text, const QFont &font, int width);

// The application-wide object of that name and class, else a new one given
// the name. A window is looked for among the top-level windows and, when
// made, is one of them (it lives to the end of the program, as forms made by
// CreateFormIfNil do); any other object is a child of the application object.
template <class T>
T *FindOrCreateComponent(const QString &name)
{
    if constexpr (std::is_base_of_v<QWidget, T>) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *found = dynamic_cast<T *>(w); found && w->objectName() == name)
                return found;
        }
        auto *made = new T();
        made->setObjectName(name);
        return made;
    } else {
        for (QObject *o : QCoreApplication::instance()->children()) {
            if (auto *found = dynamic_cast<T *>(o); found && o->objectName() == name)
                return found;
        }
        auto *made = new T(QCoreApplication::instance());
        made->setObjectName(name);
        return made;
    }
}

// The program's main window, which its start-up names; nullptr before.
void SetMainForm(QWidget *form);
QWidget *MainForm();
// Closes the main window (nothing when there is none).
void CloseMainForm();
// Makes the main window close as soon as it appears (shown or activated):
// the start-up does this when the program must end, e.g. when another copy
// is already running.
void CloseMainFormWhenActivated();

// Creates the form (no owner) when the pointer is still null.
template <class Form>
Form *CreateFormIfNil(Form *&form)
{
    if (!form)
        form = new Form();
    return form;
}

// Gives a top-level window the available area of its screen (the primary
// one before it has its own), so that it opens inside the screen also where
// no window manager maximises it; show it maximised afterwards.
void FillAvailableScreen(QWidget *window);
