#pragma once

// Walks every grid of a window that a user can type into, found by walking
// the window's children (never listed by hand), and drives each by the
// keyboard as a user does, on its last row:
//  - F2 on the column before a filled number cell, Tab onto that cell, a
//    digit typed: the cell's editor shows the digit alone (the typed value
//    replaces the cell, nothing is appended);
//  - Tab on to past the last column: the row is saved;
//  - Down at the end opens a new row, Esc drops it;
//  - the row before is changed again (F2, Tab, a digit, F9): saved as a
//    change of that row (the table keeps its number of rows and holds the
//    value), with no message or error window on the way.
// A grid is skipped, with the reason, when its dataset is closed or empty,
// writes nothing (no update object, read-only), or has no filled, writable
// number or text column after another column. Grids on pages of stacked
// or tab widgets are brought to the front first.

#include "ModalDriver.h"
#include "core/data/Query.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukInplaceEdit.h"

#include <QApplication>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <functional>

struct GridWalkReport
{
    QStringList walked;
    QStringList skipped;
    QStringList failures;
};

class GridWalk
{
public:
    // sql: a value of a query on the test's database.
    using Sql = std::function<QVariant(const QString &)>;

    // seen: grids walked or skipped by an earlier call, left out (a window
    // walked again after each of its pages opened).
    static GridWalkReport Walk(QWidget *window, const Sql &sql, QSet<const TNukGrid *> *seen = nullptr)
    {
        GridWalkReport report;
        for (TNukGrid *grid : window->findChildren<TNukGrid *>()) {
            if (seen && seen->contains(grid))
                continue;
            const QString name = window->objectName() + QLatin1Char('/') + grid->objectName();
            QString why;
            const int column = target(*grid, why);
            if (column < 0) {
                // A closed dataset may open with a later page: asked again then.
                if (!seen || grid->DataActive())
                    report.skipped << name + QStringLiteral(": ") + why;
                if (seen && grid->DataActive())
                    seen->insert(grid);
                continue;
            }
            if (seen)
                seen->insert(grid);
            reveal(grid);
            if (!grid->isVisible()) {
                report.skipped << name + QStringLiteral(": not shown");
                continue;
            }
            ModalDriver driver;
            // A modal window walked from inside its own loop stays open.
            driver.Spared = window->window();
            const QString fault = walkGrid(*grid, column, sql);
            QApplication::processEvents();
            const QStringList said = driver.messages + driver.errors;
            if (fault.startsWith(QLatin1String("skip: ")) && said.isEmpty())
                report.skipped << name + QStringLiteral(": ") + fault.mid(6);
            else if (!fault.isEmpty() || !said.isEmpty())
                report.failures << name + QStringLiteral(" (") + grid->Columns(column).FieldName
                                       + QStringLiteral("): ") + fault + said.join(QStringLiteral(" | "));
            else
                report.walked << name + QStringLiteral(" (") + grid->Columns(column).FieldName + QLatin1Char(')');
            if (TDataSet *ds = grid->DataSet(); ds && ds->IsEditing())
                ds->Cancel();
        }
        return report;
    }

private:
    static bool listed(const QString &list, const QString &name)
    {
        for (const QString &n : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (n.trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    static int priorVisible(TNukGrid &grid, int column)
    {
        for (int i = column - 1; i >= 0; --i)
            if (grid.Columns(i).Visible)
                return i;
        return -1;
    }

    // The number column the walk types into; -1 (and why) when none.
    static int target(TNukGrid &grid, QString &why)
    {
        TDataSet *ds = grid.DataSet();
        auto *q = qobject_cast<TQuery *>(ds);
        if (grid.ReadOnly || (grid.Options & dgRowSelect))
            return why = QStringLiteral("read-only grid"), -1;
        if (!ds || !ds->Active())
            return why = QStringLiteral("dataset closed"), -1;
        if (!q || !q->UpdateObject || q->ReadOnlySet() || q->TableName().isEmpty())
            return why = QStringLiteral("writes nothing"), -1;
        if (ds->IsEmpty())
            return why = QStringLiteral("no rows"), -1;
        ds->Last();
        // A number column first; else a text one (a description).
        int text = -1;
        for (int i = 0; i < grid.ColumnCount(); ++i) {
            TnukColumn &c = grid.Columns(i);
            TField *f = c.Field();
            if (!c.Visible || c.ReadOnly || !f || !f->IsDataField() || f->ReadOnly || c.LookupDataset
                || !c.PickList.isEmpty() || grid.IsBooleanColumn(c) || f->IsNull() || priorVisible(grid, i) < 0)
                continue;
            if (listed(q->UpdateKeyFields, f->FieldName()) || listed(q->IndexFieldNames(), f->FieldName())
                || listed(q->UnUpdatebleFields, f->FieldName()))
                continue;
            if (f->IsNumeric())
                return i;
            if (text < 0 && f->DataType() == TFieldType::ftString && f->Size() >= 2)
                text = i;
        }
        if (text >= 0)
            return text;
        return why = QStringLiteral("no filled, writable number or text column after another column"), -1;
    }

    static void reveal(QWidget *w)
    {
        for (QWidget *child = w, *p = w->parentWidget(); p; child = p, p = p->parentWidget()) {
            if (auto *stack = qobject_cast<QStackedWidget *>(p))
                stack->setCurrentWidget(child);
            if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget()))
                if (tabs->indexOf(p) >= 0)
                    tabs->setCurrentWidget(p);
        }
        // The keys need the window active and the grid holding the focus.
        w->window()->show();
        w->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(w->window(), 1000);
        w->setFocus();
        QApplication::processEvents();
    }

    // Where the user's keys go: the grid or its editor, the window active.
    static QWidget *focused(TNukGrid &grid)
    {
        QWidget *to = QApplication::focusWidget();
        if (to && (to == &grid || grid.isAncestorOf(to)))
            return to;
        // A modal window driven from a timer may hold no focus at all: the
        // keys go where the user's would, the open editor or the grid.
        TNukInplaceEdit *editor = grid.InplaceEditor();
        return editor && editor->isVisible() ? static_cast<QWidget *>(editor) : &grid;
    }
    static void key(TNukGrid &grid, Qt::Key k)
    {
        QTest::keyClick(focused(grid), k);
        QApplication::processEvents();
    }
    static void type(TNukGrid &grid, const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(focused(grid), c.toLatin1());
        QApplication::processEvents();
    }

    // F2 on the column before, Tab onto the cell, the digit typed: the
    // editor shows the digit alone. Empty when so.
    static QString typeAfterTab(TNukGrid &grid, int column, const QString &digit)
    {
        TDataSet &ds = *grid.DataSet();
        grid.setFocus();
        grid.SetSelectedIndex(priorVisible(grid, column));
        key(grid, Qt::Key_F2);
        if (!ds.IsEditing())
            return QStringLiteral("skip: the form refuses to edit the row");
        key(grid, Qt::Key_Tab);
        if (grid.SelectedIndex() != column)
            return QStringLiteral("Tab went to column %1").arg(grid.SelectedIndex());
        type(grid, digit);
        TNukInplaceEdit *editor = grid.InplaceEditor();
        if (!editor || !editor->isVisible())
            return QStringLiteral("no editor after typing");
        if (editor->text() != digit)
            return QStringLiteral("typed %1 after Tab, the cell shows %2").arg(digit, editor->text());
        return {};
    }

    static QString walkGrid(TNukGrid &grid, int column, const Sql &sql)
    {
        TDataSet &ds = *grid.DataSet();
        auto &q = static_cast<TQuery &>(ds);
        TField &field = *grid.Columns(column).Field();
        const QString count = QStringLiteral("SELECT count(*) FROM ") + q.TableName();
        const int rows = sql(count).toInt();
        const bool number = field.IsNumeric();
        ds.Last();
        QString fault = typeAfterTab(grid, column, number ? QStringLiteral("7") : QStringLiteral("Q"));
        if (!fault.isEmpty())
            return fault;
        for (int i = 0; i <= grid.ColumnCount() && ds.State() == TDataSetState::dsEdit; ++i)
            key(grid, Qt::Key_Tab);
        if (ds.IsEditing())
            return QStringLiteral("Tab past the last column left the row in edit");
        // A new row at the end, dropped.
        const int shown = ds.RecordCount();
        key(grid, Qt::Key_Down);
        if (ds.State() == TDataSetState::dsInsert) {
            key(grid, Qt::Key_Escape);
            if (ds.IsEditing())
                key(grid, Qt::Key_Escape);
            if (ds.IsEditing() || ds.RecordCount() != shown)
                return QStringLiteral("Esc did not drop the new row");
        }
        // The cursor stands on the row before again, where the user goes on.
        if (ds.RecNo() != ds.RecordCount())
            return QStringLiteral("Esc left the cursor on row %1 of %2").arg(ds.RecNo()).arg(ds.RecordCount());
        fault = typeAfterTab(grid, column, number ? QStringLiteral("8") : QStringLiteral("R"));
        if (!fault.isEmpty())
            return QStringLiteral("the row again: ") + fault;
        key(grid, Qt::Key_F9);
        if (ds.IsEditing())
            return QStringLiteral("F9 left the row in edit");
        if (sql(count).toInt() != rows)
            return QStringLiteral("the table has %1 rows, %2 before").arg(sql(count).toInt()).arg(rows);
        const QString saved = number ? QString::number(field.AsFloat(), 'g', 15)
                                     : QLatin1Char('\'') + field.AsString().replace(QLatin1Char('\''), QStringLiteral("''"))
                                           + QLatin1Char('\'');
        if (sql(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3").arg(q.TableName(), field.FieldName(), saved)).toInt() < 1)
            return QStringLiteral("no row holds the saved %1").arg(saved);
        return {};
    }
};
