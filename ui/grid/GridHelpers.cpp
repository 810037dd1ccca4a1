/*
 * Gives forms their shared operations on data grids. The form-wide helpers walk the child grids
 * and so reach only those that exist at the time of the call. The helpers that title a column or
 * show its hint find it through GridColumnByField, which also touches the dataset's disabled
 * controls. The two widening helpers work out a width in pixels, only ever enlarge a column, and
 * call ApplyColumns once at the end if something changed. The rest build grids over a dataset that
 * stays the caller's.
 */
#include "GridHelpers.h"

#include "NukGrid.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/DatasetHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>
#include <QFrame>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

void SetFormGridColors(QWidget *form)
{
    if (!form)
        return;
    const TNukGridColors colors = StandardGridColors();
    for (TNukGrid *grid : form->findChildren<TNukGrid *>()) {
        grid->ColorActiveRec = colors.ColorActiveRec;
        grid->ColorFocus = colors.ColorFocus;
        grid->ColorFocusFont = colors.ColorFocusFont;
        grid->ColorFont = colors.ColorFont;
        grid->ColorIncSrch = colors.ColorIncSrch;
        grid->ShowEditorOnEdit = colors.ShowEditorOnEdit;
        // Only this one bit follows the standard set; the grid's other options keep their values.
        if (colors.ConfirmDelete)
            grid->Options |= dgConfirmDelete;
        else
            grid->Options &= ~dgConfirmDelete;
        grid->viewport()->update();
    }
}

void AlignGridColumns(QWidget *form)
{
    if (!form)
        return;
    for (TNukGrid *grid : form->findChildren<TNukGrid *>()) {
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            TnukColumn &column = grid->Columns(i);
            const TField *field = column.Field();
            // A column without a field counts as text. A date column, for example, goes to the
            // right like a number.
            const bool text = !field || field->DataType() == TFieldType::ftString
                              || field->DataType() == TFieldType::ftMemo;
            column.Alignment = text ? Qt::AlignLeft : Qt::AlignRight;
        }
        grid->viewport()->update();
    }
}

void EscapeClosesDialog(QDialog &dialog, const QList<TNukGrid *> &grids)
{
    for (TNukGrid *grid : grids)
        grid->OnKeyDown = [to = &dialog](TNukGrid &g, int &key, Qt::KeyboardModifiers mods) {
            const TDataSet *ds = g.DataSet();
            // Only a plain Esc closes the dialog. While the row is in edit the key is left
            // untouched, so the grid's own handling of Esc goes on.
            if (key != Qt::Key_Escape || mods != Qt::NoModifier || (ds && ds->Active() && ds->IsEditing()))
                return;
            // Zeroing the key, which is passed by reference, takes it from the grid. The dialog is
            // also the timer's context object, so the pending reject is dropped if the dialog is
            // destroyed first.
            key = 0;
            // After the key's own handling has returned.
            QTimer::singleShot(0, to, &QDialog::reject);
        };
}

int FirstVisibleColumn(const TNukGrid &grid)
{
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        if (grid.Columns(i).Visible)
            return i;
    }
    return grid.ColumnCount();
}

TnukColumn *GridColumnByField(TNukGrid &grid, const QString &fieldName)
{
    // This lookup changes state: a caller that has disabled the controls loses one level by it,
    // found column or not. SetGridColumnTitle passes this on, and GridDescriptionHint can do it
    // twice, once for each name it tries.
    if (TDataSet *ds = grid.DataSet(); ds && ds->ControlsDisabled())
        ds->EnableControls();
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        if (grid.Columns(i).FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &grid.Columns(i);
    }
    return nullptr;
}

void SetGridColumnTitle(TNukGrid &grid, const QString &fieldName, const QString &caption)
{
    if (TnukColumn *column = GridColumnByField(grid, fieldName)) {
        column->TitleCaption = caption;
        // Makes the header read this one section again; the new caption alone does not notify it.
        grid.model()->headerDataChanged(Qt::Horizontal, column->Index(), column->Index());
    }
}

void HideUntitledGridColumns(TNukGrid &grid)
{
    TDataSet *ds = grid.DataSet();
    if (!ds)
        return;
    // Compares by position, not by the column's own field, and stops at the shorter of the two
    // lists. With a field "Kbl" at position 3, a column 3 titled "kbl" is hidden and one titled
    // "Firm" stays.
    for (int i = 0; i < grid.ColumnCount() && i < ds->FieldCount(); ++i) {
        if (grid.Columns(i).Caption().compare(ds->Fields(i).FieldName(), Qt::CaseInsensitive) == 0)
            grid.Columns(i).Visible = false;
    }
    grid.ApplyColumns();
}

std::unique_ptr<TNukGrid> NewGridFor(TDataSet &query)
{
    auto grid = std::make_unique<TNukGrid>();
    // Nothing of a user's layout belongs to a grid made for one print.
    grid->SaveUserLayout = false;
    grid->SetDataSource(new TDataSource(grid.get(), &query));
    return grid;
}

void GridDescriptionHint(TNukGrid &grid, const QPoint &pos)
{
    TnukColumn *description = GridColumnByField(grid, QStringLiteral("Teur"));
    if (!description)
        description = GridColumnByField(grid, QStringLiteral("Rem"));
    if (!description)
        return;
    QString hint;
    const QModelIndex cell = grid.indexAt(pos);
    TDataSet *ds = grid.DataSet();
    TField *field = description->Field();
    // The cell must lie in the description column itself and on a row the dataset holds; otherwise
    // the hint stays empty and the one on display is taken away below.
    if (ds && ds->Active() && field && cell.isValid() && cell.column() == description->Index()
        && cell.row() < ds->RecordCount()) {
        // The row under the mouse need not be the current one, so the field is read inside WithRow
        // for that row.
        ds->WithRow(cell.row(), [&] { hint = field->IsBlob() ? field->AsString() : field->DisplayText(); });
    }
    grid.setToolTip(hint);
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(grid.viewport()->mapToGlobal(pos), hint, grid.viewport());
}

bool IsNukDataControl(const QWidget *control)
{
    // The pick-list boxes are found by class name: this library comes below
    // theirs and cannot name their types.
    return control
           && (qobject_cast<const TNukGrid *>(control) || control->inherits("TNukListBox")
               || control->inherits("TNukListBoxNoDb"));
}

void CheckFieldHasValue(TNukGrid *grid, const TField &field)
{
    try {
        // The overload without a grid decides and raises the error; this one only moves the
        // selection to the cell before passing the same error on. Columns are matched by the
        // address of the field, and a hidden column is passed over.
        CheckFieldHasValue(field);
    } catch (const NukError &) {
        if (grid) {
            for (int i = 0; i < grid->ColumnCount(); ++i) {
                if (grid->Columns(i).Visible && grid->Columns(i).Field() == &field) {
                    grid->SetSelectedIndex(i);
                    break;
                }
            }
        }
        throw;
    }
}

void ShowTableInGrid(TDataSet &table)
{
    QDialog form;
    form.setLayoutDirection(Qt::RightToLeft);
    form.setFont(QFont(QStringLiteral("Tahoma")));
    auto *layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new QFrame(&form);
    auto *close = new QPushButton(QStringLiteral("סגור"), top);
    close->move(10, 10);
    // The button's height plus the 10 pixels above it and 10 below: a button 24 high gives a bar
    // of 44.
    top->setFixedHeight(close->sizeHint().height() + 20);
    QObject::connect(close, &QPushButton::clicked, &form, &QDialog::reject);
    layout->addWidget(top);
    auto *grid = new TNukGrid(&form);
    grid->setObjectName(QStringLiteral("NukGrid1"));
    // The data source belongs to the dialog and goes with it on return.
    grid->SetDataSource(new TDataSource(&form, &table));
    layout->addWidget(grid);
    SetFormGridColors(&form);
    form.setWindowState(Qt::WindowMaximized);
    form.exec();
}

// A cell's text 2 pixels from its edges, and the grid line.
static constexpr int kCellRoom = 8;

void WidenGridColumnsToFit(TNukGrid &grid)
{
    QHeaderView *header = grid.horizontalHeader();
    const QFontMetrics titleMetrics(header ? header->font() : grid.font());
    const QFontMetrics cellMetrics(grid.font());
    // The header's margins on both sides and room for the sort mark; a
    // cell's text 2 pixels from its edges, and the grid line.
    const int titleRoom = 2 * grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 30;
    const int cellRoom = kCellRoom;
    // The widest date of the year with the widest time of the day.
    const QDateTime widest(QDate(2026, 12, 28), QTime(22, 58, 58));
    bool changed = false;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        TnukColumn &column = grid.Columns(i);
        TField *field = column.Field();
        if (!field)
            continue;
        int need = 0;
        // A title of several lines needs only the width of its longest. With a line of 80 pixels
        // and a header margin of 4 the need is 80 + 8 + 30 = 118: a column of 100 grows to 118,
        // one of 150 stays.
        for (const QString &line : column.Caption().split(QLatin1Char('\n')))
            need = qMax(need, titleMetrics.horizontalAdvance(line) + titleRoom);
        // Measured in the field's own display format, so a format without a time asks for less
        // room. Cells of other types are not measured.
        if (field->DataType() == TFieldType::ftDateTime || field->DataType() == TFieldType::ftDate)
            need = qMax(need, cellMetrics.horizontalAdvance(field->FormatValue(widest, field->DisplayFormat)) + cellRoom);
        if (column.Width < need) {
            column.Width = need;
            changed = true;
        }
    }
    if (changed)
        grid.ApplyColumns();
}

void WidenGridColumnToText(TNukGrid &grid, const QString &fieldName, const QString &text)
{
    const QFontMetrics metrics(grid.font());
    QChar widestDigit = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d)
        if (metrics.horizontalAdvance(QLatin1Char(d)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(d);
    QString sample = text;
    for (QChar &c : sample)
        if (c.isDigit())
            c = widestDigit;
    const int need = metrics.horizontalAdvance(sample) + kCellRoom;
    bool changed = false;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        TnukColumn &column = grid.Columns(i);
        // Every column bound to the field is widened, not just the first, and the dataset's
        // controls are left alone, unlike in GridColumnByField.
        if (column.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0 && column.Width < need) {
            column.Width = need;
            changed = true;
        }
    }
    if (changed)
        grid.ApplyColumns();
}
