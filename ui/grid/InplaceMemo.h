#pragma once

#include <QPlainTextEdit>

class TNukGrid;
class TField;

// The memo editor of a TNukGrid: three rows high over the focused memo cell,
// a sibling of the grid. Enter moves on to the next column, Alt+Enter breaks
// the line; Esc brings back the text it had on entry.
class TInplaceMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TInplaceMemo(TNukGrid *grid);
    TNukGrid *Grid() const { return m_grid; }
    // Binds the memo to the field and loads its text.
    void Bind(TField *field, bool readOnly);
    void Unbind();
    TField *BoundField() const { return m_field; }
    // Writes a modified text into the field.
    void Commit();
    void SetEditLook(bool on);
    bool EditLook() const { return m_editLook; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TNukGrid *m_grid;
    TField *m_field = nullptr;
    QString m_entryText;
    bool m_editLook = true;
    bool m_loading = false;
};
