#pragma once

#include <QElapsedTimer>
#include <QListWidget>

// The drop-down list of the grid's in-place editor: a top-most popup with a
// border under the cell. Typing selects the first item that starts with the
// characters typed within 2 seconds of each other (at most 32; Backspace
// clears them); Enter or Alt+Up/Alt+Down accept, Esc drops; releasing the
// mouse inside accepts, a press outside drops. ClosedUp reports each closing
// once.
class TPopupListbox : public QListWidget
{
    Q_OBJECT
public:
    explicit TPopupListbox(QWidget *parent);
    // Hides the list and reports whether its item is taken.
    void CloseUp(bool accept);
    const QString &SearchText() const { return m_searchText; }

Q_SIGNALS:
    void ClosedUp(bool accept);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_searchText;
    QElapsedTimer m_lastKey;
    bool m_open = false;
};
