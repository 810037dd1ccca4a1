#pragma once

// Opens, as a keyboard user does, the pick list of every grid column of a
// window that offers one, found by walking the window's grids (never listed
// by hand): on a row of the grid, F2 puts the row in edit and Alt+Down (the
// Alt key's own press first) presses the column's button. Each pick list
// that opens has its shown column titles checked (untitledListColumns) and
// is closed without a choice; the row's edit is dropped. A dialog the
// button opens instead (a search) has its grids walked alike and is
// rejected; a window that stays open is closed, a menu closed.
// A grid is passed over when it is read-only or shows no row to edit.

#include "GridWalk.h"
#include "ModalDriver.h"
#include "tests/ui/controls/PickListWait.h"
#include "ui/grid/NukColumn.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>

class PickListWalk
{
public:
    // walked: "window/grid/column" of each column whose pick list opened;
    // failures: each title not in the program's language, and each error
    // window met.
    static GridWalkReport Titles(QWidget *window)
    {
        GridWalkReport report;
        for (TNukGrid *grid : window->findChildren<TNukGrid *>()) {
            TDataSet *ds = grid->DataSet();
            const QString gridName = window->objectName() + QLatin1Char('/') + grid->objectName();
            if (grid->ReadOnly || !(grid->Options & dgEditing) || !ds || !ds->Active() || ds->IsEmpty()) {
                report.skipped << gridName;
                continue;
            }
            for (int i = 0; i < grid->ColumnCount(); ++i) {
                const TnukColumn &c = grid->Columns(i);
                if (!c.Visible || c.ReadOnly || c.ButtonStyle != TColumnButtonStyle::cbsEllipsis)
                    continue;
                GridWalk::reveal(grid);
                if (!grid->isVisible())
                    break;
                openColumnList(*grid, i, gridName + QLatin1Char('/') + c.FieldName, report);
            }
        }
        return report;
    }

    // Titles of the window's own grids, then of the windows its entries
    // open (GridWalk::WalkEntries, two windows deep, but those in skip) and
    // of the pick lists they open; the lists and windows opened are logged.
    static GridWalkReport TitlesAround(QWidget *window, const GridWalk::Sql &sql, const QSet<QString> &skip)
    {
        GridWalkReport report = Titles(window);
        QStringList opened;
        report << GridWalk::WalkEntries(window, sql, skip, &opened, 2, nullptr,
                                        [](QWidget *w) { return Titles(w); }, &ListTitles);
        qInfo("pick lists opened: %s", qPrintable(report.walked.join(QStringLiteral(", "))));
        qInfo("windows opened: %s", qPrintable(opened.join(QStringLiteral(", "))));
        qInfo("grids passed over: %s", qPrintable(report.skipped.join(QStringLiteral(", "))));
        return report;
    }

private:
    // A pick list an entry of the window opened (a "..." button beside a
    // box): its shown titles checked.
    static GridWalkReport ListTitles(THlp &list, const QString &name)
    {
        GridWalkReport report;
        report.walked << name;
        report.failures << untitledListColumns(list, name);
        return report;
    }

    static void openColumnList(TNukGrid &grid, int column, const QString &name, GridWalkReport &report)
    {
        TDataSet &ds = *grid.DataSet();
        QSet<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before.insert(w);
        ModalDriver driver;
        driver.Spared = grid.window();
        // A dialog the button opens (a search) has its own grids' lists
        // opened too, once, before it is rejected.
        QSet<QDialog *> walking;
        driver.Answer = [&](QDialog *d) {
            if (walking.contains(d))
                return true;
            walking.insert(d);
            report << Titles(d);
            return false;
        };
        ModalDriver *outer = ModalDriver::Only;
        ModalDriver::Only = &driver;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            THlp *list = openList();
            if (!list)
                return;
            timer.stop();
            report.walked << name;
            report.failures << untitledListColumns(*list, name);
            list->Finish(2);
        });
        timer.start();
        grid.setFocus();
        grid.SetSelectedIndex(column);
        if (!ds.IsEditing())
            QTest::keyClick(GridWalk::focused(grid), Qt::Key_F2);
        if (ds.IsEditing()) {
            QTest::keyClick(GridWalk::focused(grid), Qt::Key_Alt, Qt::AltModifier);
            QTest::keyClick(GridWalk::focused(grid), Qt::Key_Down, Qt::AltModifier);
        }
        QApplication::processEvents();
        timer.stop();
        ModalDriver::Only = outer;
        for (const QString &e : driver.errors)
            report.failures << name + QStringLiteral(": error window: ") + e;
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            menu->close();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && !qobject_cast<THlp *>(w))
                w->close();
        if (ds.IsEditing())
            ds.Cancel();
        QApplication::processEvents();
    }
};
