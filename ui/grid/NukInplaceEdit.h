#pragma once

#include <QLineEdit>
#include <QPointer>

class QToolButton;
class TNukGrid;
class TPopupListbox;

// How the editor offers values for the selected column: nothing, the
// edit-button ("...") of the column, the column's pick list, or the rows of
// a lookup field's list.
enum class TEditStyle { esSimple, esEllipsis, esPickList, esDataList };

// The in-place editor of a TNukGrid: a line edit over the focused cell that
// hands the grid's navigation keys to the grid, lets the grid complete lookup
// codes while typing, pastes a spreadsheet cell as one value, clears
// AllowClear columns with Delete and converts a text typed in the wrong
// keyboard layout with F7. A column with a button gets one at the editor's
// trailing edge (left in right-to-left): "..." fires the grid's edit button,
// a drop-down arrow opens the column's pick list (or a lookup field's list
// of values) under the cell; Alt+Down and Alt+Up open it too.
class TNukInplaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNukInplaceEdit(TNukGrid *grid);
    TNukGrid *Grid() const { return m_grid; }
    // The editor's own modified flag (set by typing and by completion).
    bool Modified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }

    // Takes the style of the grid's selected column: ellipsis for an
    // ellipsis button; for an automatic one, a data list for a lookup field
    // whose key field, column and grid are editable, a pick list for a
    // column that is not read-only and has items; else none.
    void UpdateEditStyle();
    TEditStyle EditStyle() const { return m_style; }
    QToolButton *Button() const { return m_button; }
    // The drop-down list while one was made (nullptr before).
    TPopupListbox *ActiveList() const;
    bool ListVisible() const;
    // What a press on the button does: opens or closes the list, or fires
    // the grid's edit button.
    void PressButton();
    // Opens the list under the cell, on the field's current value.
    void DropDown();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void PlaceButton();
    // The list closed: an accepted item goes into the column's field.
    void ListClosed(bool accept);

    TNukGrid *m_grid;
    bool m_modified = false;
    TEditStyle m_style = TEditStyle::esSimple;
    QToolButton *m_button;
    QPointer<TPopupListbox> m_list;
};
