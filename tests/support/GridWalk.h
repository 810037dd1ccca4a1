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
//  - in the windows WalkEntries opens, "new" of the navigator over the
//    grid's data: the new row starts at its first cell a user can type
//    into, the grid holding the focus.
// A grid is skipped, with the reason, when its dataset is closed or empty,
// writes nothing (no update object, read-only), or has no writable number
// or text column after another column (a filled one; in the windows
// WalkEntries opens, an empty text one where none is filled). Grids on pages of stacked
// or tab widgets are brought to the front first.
//
// WalkEntries finds the dialogs by pressing what a window offers: each of
// its buttons and the actions of its menus, in turn; a dialog or window
// that opens has its grids walked (a modal one inside its own loop, also
// a modal window that is no dialog), then
// the entries it offers in turn, and is closed.

#include "ModalDriver.h"
#include "core/data/Query.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/NukInplaceEdit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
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

    GridWalkReport &operator<<(const GridWalkReport &other)
    {
        walked << other.walked;
        skipped << other.skipped;
        failures << other.failures;
        return *this;
    }
};

class GridWalk
{
public:
    // sql: a value of a query on the test's database.
    using Sql = std::function<QVariant(const QString &)>;

    // seen: grids walked or skipped by an earlier call, left out (a window
    // walked again after each of its pages opened).
    // opened: a window the walk opened (WalkEntries): an empty text cell is
    // walked where none is filled, and "new" of its navigators is pressed.
    static GridWalkReport Walk(QWidget *window, const Sql &sql, QSet<const TNukGrid *> *seen = nullptr,
                               bool opened = false)
    {
        GridWalkReport report;
        for (TNukGrid *grid : window->findChildren<TNukGrid *>()) {
            if (seen && seen->contains(grid))
                continue;
            const QString name = window->objectName() + QLatin1Char('/') + grid->objectName();
            QString why;
            const int column = target(*grid, why, opened);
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
            const QString fault = walkGrid(*grid, column, sql, opened);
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

    // Presses every entry of window (but those named in skip: leaving the
    // program, mail, files of the machine) and walks what each opens, down
    // to depth windows deep. opened: the titles of the windows met.
    // pressed: entries pressed by an earlier call, left out (a window whose
    // pages each show more entries, walked again after each page opened).
    // visit: what is checked in each window met, instead of walking its
    // grids (Walk). visitList: what is checked in each pick list an entry
    // opens (named by the entry), before it is cancelled.
    using ListVisit = std::function<GridWalkReport(THlp &, const QString &)>;
    static GridWalkReport WalkEntries(QWidget *window, const Sql &sql, const QSet<QString> &skip, QStringList *opened,
                                      int depth = 2, QSet<QString> *pressed = nullptr,
                                      const std::function<GridWalkReport(QWidget *)> &visit = {},
                                      const ListVisit &visitList = {})
    {
        GridWalkReport report;
        QList<QPointer<QObject>> entries;
        // A button's own controls (a tab bar's arrows, a box's) are no entries.
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
            if (!qobject_cast<TNukNavigator *>(b->parentWidget()) && (!b->objectName().isEmpty() || !b->text().isEmpty()))
                entries << b;
        for (QAction *a : window->findChildren<QAction *>())
            if (!a->menu() && !a->isSeparator() && (!a->objectName().isEmpty() || !a->text().isEmpty()))
                entries << a;
        for (const QPointer<QObject> &entry : entries) {
            if (!entry || !window->isVisible())
                continue;
            auto *button = qobject_cast<QAbstractButton *>(entry);
            auto *action = qobject_cast<QAction *>(entry);
            const QString entryName = !entry->objectName().isEmpty() ? entry->objectName()
                                      : button                      ? button->text()
                                                                    : action->text();
            if (skip.contains(entryName))
                continue;
            if (button && (!button->isVisible() || !button->isEnabled() || button->isCheckable()))
                continue;
            if (action && (!action->isEnabled() || action->isCheckable() || !shownInAMenu(*action, *window)))
                continue;
            const QString name = window->objectName() + QLatin1Char('/') + entryName;
            if (pressed) {
                if (pressed->contains(name))
                    continue;
                pressed->insert(name);
            }
            QSet<QWidget *> before;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    before.insert(w);
            const auto walkOpened = [&](QWidget *w) {
                if (opened)
                    *opened << name + QStringLiteral(" → ") + w->objectName() + QStringLiteral(" \"")
                                   + w->windowTitle() + QLatin1Char('"');
                const GridWalkReport r = visit ? visit(w) : Walk(w, sql, nullptr, true);
                report.walked << r.walked;
                report.skipped << r.skipped;
                report.failures << r.failures;
                if (depth > 1 && w->isVisible()) {
                    const GridWalkReport inner = WalkEntries(w, sql, skip, opened, depth - 1, pressed, visit, visitList);
                    report.walked << inner.walked;
                    report.skipped << inner.skipped;
                    report.failures << inner.failures;
                }
            };
            {
                ModalDriver driver;
                // The window pressed on (a dialog walked in its own loop) stays.
                driver.Spared = window;
                driver.OnDialog = [&](QDialog *d) {
                    if (!d->findChildren<TNukGrid *>().isEmpty() || depth > 1)
                        walkOpened(d);
                };
                driver.OnWindow = walkOpened;
                if (visitList)
                    driver.OnList = [&](THlp *list) {
                        if (opened)
                            *opened << name + QStringLiteral(" → ") + list->objectName() + QStringLiteral(" \"")
                                           + list->windowTitle() + QLatin1Char('"');
                        report << visitList(*list, name);
                    };
                if (button)
                    button->click();
                else
                    action->trigger();
                QApplication::processEvents();
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (!w->isVisible() || before.contains(w) || qobject_cast<QMenu *>(w) || w == window)
                        continue;
                    // A window that stays open beside this one.
                    walkOpened(w);
                    w->close();
                }
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible())
                        menu->close();
                QApplication::processEvents();
                for (const QString &m : driver.errors)
                    report.failures << name + QStringLiteral(": error window: ") + m;
            }
            window->activateWindow();
        }
        return report;
    }

    // Brings the widget's page to the front (stacked and tab widgets), its
    // window active and the widget holding the focus.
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

private:
    // An action a user reaches: in a menu of the window (or its bar), or
    // added to one of its widgets.
    static bool shownInAMenu(QAction &action, QWidget &window)
    {
        for (QObject *w : action.associatedObjects()) {
            auto *widget = qobject_cast<QWidget *>(w);
            // The menu of a pick list or window not shown is out of reach.
            if (auto *menu = qobject_cast<QMenu *>(widget))
                if (QWidget *owner = menu->parentWidget(); owner && !qobject_cast<QMenu *>(owner) && !owner->window()->isVisible())
                    continue;
            if (widget && (widget == &window || window.isAncestorOf(widget) || qobject_cast<QMenu *>(widget)))
                return true;
        }
        return false;
    }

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
    static int target(TNukGrid &grid, QString &why, bool emptyTextToo)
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
        // Else an empty text one: what is typed there is still saved.
        int text = -1, emptyText = -1;
        for (int i = 0; i < grid.ColumnCount(); ++i) {
            TnukColumn &c = grid.Columns(i);
            TField *f = c.Field();
            if (!c.Visible || c.ReadOnly || !f || !f->IsDataField() || f->ReadOnly || c.LookupDataset
                || !c.PickList.isEmpty() || grid.IsBooleanColumn(c) || priorVisible(grid, i) < 0)
                continue;
            if (listed(q->UpdateKeyFields, f->FieldName()) || listed(q->IndexFieldNames(), f->FieldName())
                || listed(q->UnUpdatebleFields, f->FieldName()))
                continue;
            const bool isText = f->DataType() == TFieldType::ftString && f->Size() >= 2;
            if (f->IsNull()) {
                if (isText && emptyText < 0)
                    emptyText = i;
                continue;
            }
            if (f->IsNumeric())
                return i;
            if (text < 0 && isText)
                text = i;
        }
        if (text >= 0)
            return text;
        if (emptyText >= 0 && emptyTextToo)
            return emptyText;
        return why = QStringLiteral("no filled, writable number or text column after another column"), -1;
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

    static QString walkGrid(TNukGrid &grid, int column, const Sql &sql, bool pressNew)
    {
        TDataSet &ds = *grid.DataSet();
        auto &q = static_cast<TQuery &>(ds);
        TField &field = *grid.Columns(column).Field();
        const QString count = QStringLiteral("SELECT count(*) FROM ") + q.TableName();
        int rows = sql(count).toInt();
        // Fewer rows in the table than shown: the grid shows rows made
        // elsewhere and writes each on its first save (a link row per
        // contract); counted again after that save.
        const bool writtenOnFirstSave = rows < ds.RecordCount();
        const bool number = field.IsNumeric();
        ds.Last();
        QString fault = typeAfterTab(grid, column, number ? QStringLiteral("7") : QStringLiteral("Q"));
        if (!fault.isEmpty())
            return fault;
        for (int i = 0; i <= grid.ColumnCount() && ds.State() == TDataSetState::dsEdit; ++i)
            key(grid, Qt::Key_Tab);
        if (ds.IsEditing())
            return QStringLiteral("Tab past the last column left the row in edit");
        if (writtenOnFirstSave)
            rows = sql(count).toInt();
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
        return pressNew ? newRowStartsAtFirstCell(grid) : QString();
    }

    // The first cell of the new row a user can type into.
    static int firstEditable(TNukGrid &grid)
    {
        for (int i = 0; i < grid.ColumnCount(); ++i) {
            TnukColumn &c = grid.Columns(i);
            TField *f = c.Field();
            // A looked-up name (a space by its name) is chosen in its cell.
            if (c.Visible && !c.ReadOnly && f && !f->ReadOnly
                && (f->IsDataField() || f->FieldKind() == TFieldKind::fkLookup || c.LookupDataset || !c.PickList.isEmpty()))
                return i;
        }
        return -1;
    }

    // "New" of the navigator over the grid's data, pressed as a user does.
    static QString newRowStartsAtFirstCell(TNukGrid &grid)
    {
        TNukNavigator *nav = nullptr;
        for (TNukNavigator *n : grid.window()->findChildren<TNukNavigator *>())
            if (n->DataSource() == grid.DataSource() && n->Button(TNukNavigator::nbInsert)->isVisible())
                nav = n;
        if (!nav)
            return {};
        QToolButton *insert = nav->Button(TNukNavigator::nbInsert);
        if (!insert->isEnabled())
            return QStringLiteral("\"new\" is disabled after the row was saved");
        TDataSet &ds = *grid.DataSet();
        QTest::mouseClick(insert, Qt::LeftButton);
        QApplication::processEvents();
        if (ds.State() != TDataSetState::dsInsert)
            return {};
        const int first = firstEditable(grid);
        QWidget *to = QApplication::focusWidget();
        QString fault;
        if (!to || (to != &grid && !grid.isAncestorOf(to)))
            fault = QStringLiteral("\"new\": the focus is on %1, not the grid").arg(to ? to->objectName() : QStringLiteral("nothing"));
        else if (first >= 0 && grid.SelectedIndex() != first)
            fault = QStringLiteral("\"new\" starts at %1, not at %2")
                        .arg(grid.Columns(grid.SelectedIndex()).FieldName, grid.Columns(first).FieldName);
        ds.Cancel();
        return fault;
    }
};
