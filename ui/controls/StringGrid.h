#pragma once

#include <QPointer>
#include <QTableWidget>
#include <functional>

#include <QMenu>

// The plain text grid of the forms: row 0 is the coloured header (white on
// blue), the rows below hold the data. A left click on a header cell sorts
// by that column (again: the other way) by the column's kind; dragging a
// column border saves the widths for the user; a right click on the header
// offers to forget them. The kind of a column: 3 date, 4 number, anything
// else text.
class TStringGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TStringGrid(QWidget *parent = nullptr);

    enum ColumnKind { ckText = 0, ckDate = 3, ckNumber = 4 };

    // Cells(column, row): row 0 is the header.
    QString Cells(int column, int row) const;
    void SetCells(int column, int row, const QString &text);
    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int rows);
    int ColCount() const { return columnCount(); }
    void SetColCount(int columns);
    int ColumnKindOf(int column) const;
    void SetColumnKind(int column, int kind);

    int SortColumn = -1;
    bool SortDescending = false;
    bool Sortable = true;
    bool SkipSort = false;
    bool KeepCursor = false;
    // Orders the data rows by the columns (first difference decides); a
    // column outside the grid sorts nothing. A stable sort.
    void SortGrid(const QList<int> &columns, bool descending);
    // The settings key of the saved widths ('' when the grid or its form
    // has no name).
    QString WidthsKey() const;
    void SaveWidths() const;
    // Applies the saved widths (the form calls it when it wants them).
    void LoadWidths();
    void ResetWidths();
    // Empties the grid: no rows, no columns.
    void ClearGrid();

    using Event = std::function<void(TStringGrid &)>;
    Event OnBeforeSort;
    Event OnAfterSort;
    Event OnResetWidths;
    Event OnMouseLeave;

    // Left click on the header cell of a column (not on a border).
    void HeaderClicked(int column);
    QMenu *ResetMenu() const { return m_menu; }

protected:
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int compareRows(int a, int b, const QList<int> &columns, bool descending) const;
    void headerMenu(const QPoint &pos);

    QList<int> m_kinds;
    QPointer<QMenu> m_menu;
    bool m_pressed = false;
    bool m_resized = false;
};
