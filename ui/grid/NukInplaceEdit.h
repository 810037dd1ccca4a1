#pragma once

#include <QLineEdit>

class TNukGrid;

// The in-place editor of a TNukGrid: a line edit over the focused cell that
// hands the grid's navigation keys to the grid, lets the grid complete lookup
// codes while typing, pastes a spreadsheet cell as one value, clears
// AllowClear columns with Delete and converts a text typed in the wrong
// keyboard layout with F7.
class TNukInplaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNukInplaceEdit(TNukGrid *grid);
    TNukGrid *Grid() const { return m_grid; }
    // The editor's own modified flag (set by typing and by completion).
    bool Modified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    TNukGrid *m_grid;
    bool m_modified = false;
};
