// The grid of the analysis windows.
#include "AnalysisGrid.h"

#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "platform/db/DataSource.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QWidget>

// Creates each widget as a child of the window and adds it to the layout from top to bottom, so
// the caller gets plain pointers that it must not delete. Parts not asked for stay null in the
// result, so test captions and totals before use.
TAnalysisGrid::TParts TAnalysisGrid::AddGrid(QWidget *window, QBoxLayout *layout, TDatabase *database,
                                             bool withCaptions, bool withTotals)
{
    TParts p;
    if (withCaptions) {
        p.captions = new QWidget(window);
        p.captions->setObjectName(QStringLiteral("Panel3"));
        layout->addWidget(p.captions);
    }
    p.grid = new TNukGrid(window);
    p.grid->setObjectName(QStringLiteral("NukGrid1"));
    p.grid->ReadOnly = true;
    // The workbook and the listing are named after the window.
    p.grid->GridPrintTitle = window->windowTitle();
    // Stretch 1 hands the spare height to the grid; the captions and the totals strip are added
    // without stretch.
    layout->addWidget(p.grid, 1);
    if (withTotals) {
        p.totals = new TTotalsStrip(window);
        p.totals->SetGrid(p.grid);
        layout->addWidget(p.totals);
    }
    p.query = NewNukTable(database);
    p.query->setParent(window);
    p.query->SetName(QStringLiteral("Query"));
    p.grid->SetDataSource(new TDataSource(window, p.query));
    return p;
}

QLabel *TAnalysisGrid::AddNote(QWidget *window, QBoxLayout *layout, const QString &name)
{
    auto *note = new QLabel(window);
    note->setObjectName(name);
    note->setStyleSheet(QStringLiteral("color: #B00000;"));
    note->hide();
    layout->addWidget(note);
    return note;
}

// Hidden fields are skipped, so the returned indices count grid columns and not dataset fields.
// With fields A (hidden), B (float), C (text) and D (float), the columns are B, C, D and the
// result is "0;2".
QString TAnalysisGrid::ShowColumns(TNukGrid &grid, TDataSet &ds, const QString &floatFormat)
{
    QStringList totals;
    TNukGrid::ColumnBatch batch(grid);
    grid.ClearColumns();
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField &f = ds.Fields(i);
        if (!f.Visible)
            continue;
        const bool isFloat = f.DataType() == TFieldType::ftFloat;
        // A format already on the field wins. The default is written into the field itself, so a
        // later call with another floatFormat does not replace it while the field keeps it.
        if (isFloat && !floatFormat.isEmpty() && f.DisplayFormat.isEmpty())
            f.DisplayFormat = floatFormat;
        const int chars = f.DisplayWidth > 0 ? f.DisplayWidth : (isFloat ? 11 : 12);
        // Taken before AddColumn, when the column count still equals the index the new column will
        // get.
        if (isFloat)
            totals << QString::number(grid.ColumnCount());
        grid.AddColumn(f.FieldName(), f.DisplayLabel.isEmpty() ? f.FieldName() : f.DisplayLabel, chars * 8);
    }
    grid.ApplyColumns();
    return totals.join(QLatin1Char(';'));
}

// Call this after ShowColumns, which clears the columns and the flag with them. A name that
// matches no column changes nothing.
void TAnalysisGrid::ShowAsCheckBox(TNukGrid &grid, const QString &fieldName)
{
    for (int i = 0; i < grid.ColumnCount(); ++i)
        if (grid.Columns(i).FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            grid.Columns(i).BooleanDisp = true;
}

void TAnalysisGrid::PrepareWindow(QWidget *window)
{
    SetFormGridColors(window);
}

void TAnalysisGrid::Maximize(QWidget *window)
{
    // The whole screen, also where no window manager maximises it.
    if (QScreen *screen = window->screen())
        window->setGeometry(screen->availableGeometry());
    // Only the maximised flag is added; other state flags of the window stay as they were.
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

// Lets the database do the adding: the statement becomes a derived table x, and for float fields
// Kam and Alut the query starts "SELECT SUM(x.Kam) AS Kam,SUM(x.Alut) AS Alut FROM (". The fields
// are read from ds, so ds must already have them. With no float field the strip is cleared and no
// query runs.
void TAnalysisGrid::ShowTotals(TTotalsStrip &strip, TQuery &ds, const QStringList &sql, const QString &format)
{
    QStringList sums;
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (ds.Fields(i).DataType() == TFieldType::ftFloat)
            sums << QStringLiteral("SUM(x.") + ds.Fields(i).FieldName() + QStringLiteral(") AS ")
                        + ds.Fields(i).FieldName();
    if (sums.isEmpty()) {
        strip.Clear();
        return;
    }
    QStringList lines = sql;
    // Order does not affect a sum, and some servers reject ORDER BY inside a derived table. Only
    // the last line is looked at, so the clause must stand there on a line of its own.
    if (!lines.isEmpty() && lines.last().trimmed().toUpper().startsWith(QLatin1String("ORDER BY")))
        lines.removeLast();
    auto q = NewSpeedQuery(ds.Database());
    q->SQL << QStringLiteral("SELECT ") + sums.join(QLatin1Char(',')) + QStringLiteral(" FROM (") << lines
           << QStringLiteral(") x");
    // The sums must cover the same rows as the grid, so the query takes the parameter values of ds
    // before it opens.
    AssignTableParamValues(ds, q->Parameters);
    q->Open();
    QList<QPair<QString, QString>> texts;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField &f = ds.Fields(i);
        if (f.DataType() != TFieldType::ftFloat)
            continue;
        const TNukVariant &v = q->FieldByName(f.FieldName());
        // SUM over no rows, or over nulls alone, is null and shows as an empty text rather than as
        // zero.
        texts << qMakePair(f.FieldName(), v.IsNull() ? QString() : FormatFloatPattern(format, v.AsFloat()));
    }
    strip.SetTotals(texts);
}
