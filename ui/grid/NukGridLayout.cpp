// Column layouts kept per user, the context menu and the clipboard rows of
// TNukGrid.

#include "NukGrid.h"
#include "GridSupportMenu.h"
#include "NukGridColumnsProxy.h"
#include "Gridopt.h"
#include "core/data/ErrorTranslation.h"
#include "core/data/Query.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "ui/reports/GridToExcel.h"
#include "ui/reports/NukQuickRep.h"
#include "platform/db/FieldText.h"

#include <QApplication>
#include <QScopeGuard>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

namespace {

// The menu's filter items filter as the options window does (one way of
// writing conditions for the grid and for the server's counts).
void filterThroughOptions(TNukGrid &grid, int mode, void (Tgridopt::*action)())
{
    // The mode is set before the action runs, so the same button handler can serve the plain, AND
    // and OR menu items.
    Tgridopt &w = GridOptionsFor(grid);
    w.SetMode(mode);
    (w.*action)();
}


const QString kLayoutGroup = QStringLiteral("GridsColumnsWidth");
const QString kWidth = QStringLiteral("/ColumnsWidth/");
// This spelling is part of the stored keys, so correcting it would cut users off from the column
// positions they have already saved.
const QString kPosition = QStringLiteral("/ColumnsPosion/");
const QString kVisibility = QStringLiteral("/ColumnsVisibility/");
const QString kCrLf = QStringLiteral("\r\n");

// Keeps the dataset's position and its controls quiet for a walk over rows.
class RowWalk
{
public:
    // Meant to live on the stack around a loop that moves the dataset: controls go quiet first,
    // then the current row is remembered, and the destructor undoes both however the scope is
    // left.
    explicit RowWalk(TDataSet *ds) : m_ds(ds)
    {
        m_ds->DisableControls();
        m_keep = m_ds->GetBookmark();
    }
    ~RowWalk()
    {
        // The remembered row may be gone by now, so the bookmark is tested first. A destructor
        // must not let an exception out, because that would end the program, so a failed return to
        // the row is swallowed and the controls are still enabled below.
        try {
            if (m_ds->BookmarkValid(m_keep))
                m_ds->GotoBookmark(m_keep);
        } catch (...) {
        }
        // Enabled only after the move back, so the controls wake up on the final row and do not
        // follow the walk.
        m_ds->EnableControls();
    }
    // A copy would enable the controls a second time for a single disable.
    RowWalk(const RowWalk &) = delete;
    RowWalk &operator=(const RowWalk &) = delete;

private:
    TDataSet *m_ds;
    TBookmark m_keep = -1;
};

} // namespace

// ------------------------------------------------------------------- layouts

QString TNukGrid::LayoutKey() const
{
    // A grid that is itself the top-level window has no form name. It then gets an empty key,
    // which the save and load methods take as "keep no layout".
    const QString form = window() != this ? window()->objectName() : QString();
    if (objectName().isEmpty() || form.isEmpty())
        return {};
    // For an application App, a form OrderForm and a grid Lines the key is "App/OrderForm/Lines".
    // The width of field PRICE is then stored under "App/OrderForm/Lines/ColumnsWidth/PRICE", so
    // renaming a form, grid or field drops its saved layout.
    return QGuiApplication::applicationDisplayName() + QLatin1Char('/') + form + QLatin1Char('/') + objectName();
}

void TNukGrid::SaveOrgState()
{
    // Only the family is taken over from the grid; the header keeps its own size and weight.
    if (horizontalHeader()->font().family() != font().family()) {
        QFont f = horizontalHeader()->font();
        f.setFamily(font().family());
        horizontalHeader()->setFont(f);
    }
    // Without columns the design is not marked as taken, so a later LoadUserLayout tries again
    // once columns exist.
    if (m_columns.empty())
        return;
    // These Org values are what RestoreColumns goes back to, and OrgVisible also decides which
    // columns a user may show. They have to be taken before any saved layout is applied, or the
    // user's layout would pass for the design.
    for (int i = 0; i < ColumnCount(); ++i) {
        Columns(i).OrgWidth = Columns(i).Width;
        Columns(i).OrgVisible = Columns(i).Visible;
        Columns(i).OrgIndex = i;
    }
    m_designTaken = true;
}

void TNukGrid::SaveColumnWidths()
{
    const QString key = LayoutKey();
    if (key.isEmpty() || !SaveUserLayout)
        return;
    for (int i = 0; i < ColumnCount(); ++i) {
        // Entries are filed by field name, not by index, so they still find their column after the
        // order changes. A column without a field name has nothing to be filed under and is
        // skipped.
        if (!Columns(i).FieldName.isEmpty())
            NukSettings::setValue(kLayoutGroup, key + kWidth + Columns(i).FieldName, Columns(i).Width);
    }
}

void TNukGrid::SaveColumnPositions()
{
    const QString key = LayoutKey();
    if (key.isEmpty() || !SaveUserLayout)
        return;
    for (int i = 0; i < ColumnCount(); ++i) {
        // The position is the column's current index in the list, counted from 0, with hidden
        // columns included.
        if (!Columns(i).FieldName.isEmpty())
            NukSettings::setValue(kLayoutGroup, key + kPosition + Columns(i).FieldName, i);
    }
}

void TNukGrid::SaveColumnVisibility()
{
    const QString key = LayoutKey();
    if (key.isEmpty() || !SaveUserLayout)
        return;
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!Columns(i).FieldName.isEmpty())
            NukSettings::setValue(kLayoutGroup, key + kVisibility + Columns(i).FieldName, Columns(i).Visible ? 1 : 0);
    }
}

void TNukGrid::LoadUserLayout()
{
    const QString key = LayoutKey();
    if (key.isEmpty())
        return;
    // Takes the design state before the first saved value overwrites it.
    if (!m_designTaken)
        SaveOrgState();
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i) {
        const QVariant w = NukSettings::value(kLayoutGroup, key + kWidth + Columns(i).FieldName);
        // A column with no stored entry, such as one added to the form later, keeps its present
        // width. Visibility and position below follow the same rule.
        if (w.isValid())
            Columns(i).Width = w.toInt();
    }
    for (int i = 0; i < n; ++i) {
        // A column hidden by design and not Choosable stays as it is, even if an entry for it
        // exists. FillDisplayedColumnsMenu uses the same test, so the two must change together.
        if (!Columns(i).OrgVisible && !Columns(i).Choosable)
            continue;
        const QVariant v = NukSettings::value(kLayoutGroup, key + kVisibility + Columns(i).FieldName);
        if (v.isValid())
            Columns(i).Visible = v.toInt() != 0;
    }
    for (int i = 0; i < n; ++i) {
        const QVariant p = NukSettings::value(kLayoutGroup, key + kPosition + Columns(i).FieldName);
        // A position saved when the grid had more columns can lie past the end now; it is ignored.
        if (p.isValid() && p.toInt() < n)
            Columns(i).SavedPosition = p.toInt();
    }
    // Moving comes after all three reading loops, because it changes which column each index
    // means.
    MoveColumnsToPlaces([](const TnukColumn &c) { return c.SavedPosition; });
    // The model is told of the new column order before ApplyColumns works on it.
    m_model->ColumnsReset();
    ApplyColumns();
}

// Puts each column at the place the key gives it (first matching column
// wins; columns without a place keep their order behind the placed ones).
void TNukGrid::MoveColumnsToPlaces(const std::function<int(const TnukColumn &)> &place)
{
    const int n = ColumnCount();
    // Fills the places from left to right. With A=2, B=0, C=1, place 0 takes B giving B A C, place
    // 1 takes C giving B C A, and A already stands at 2. Places count from 0, so a negative one
    // never matches and its column is never picked.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (place(Columns(j)) == i) {
                if (j != i) {
                    // The column is moved out before its slot is erased, then inserted into the
                    // shortened list. Index i is still a valid insertion point there, since it is
                    // at most n - 1.
                    auto moved = std::move(m_columns[size_t(j)]);
                    m_columns.erase(m_columns.begin() + j);
                    m_columns.insert(m_columns.begin() + i, std::move(moved));
                }
                break;
            }
        }
    }
}

void TNukGrid::RestoreColumns()
{
    const QString key = LayoutKey();
    // The widths, positions and visibility entries all begin with this key, so it is the one given
    // for removal.
    if (!key.isEmpty())
        NukSettings::remove(kLayoutGroup, key);
    for (int i = 0; i < ColumnCount(); ++i) {
        // A design width of 0 or less is not applied; the column keeps its present width.
        if (Columns(i).OrgWidth > 0)
            Columns(i).Width = Columns(i).OrgWidth;
        Columns(i).Visible = Columns(i).OrgVisible;
    }
    // OrgIndex holds the index each column had in SaveOrgState, so the same mover that applies a
    // user's order also brings back the design order.
    MoveColumnsToPlaces([](const TnukColumn &c) { return c.OrgIndex; });
    m_model->ColumnsReset();
    ApplyColumns();
    SyncCurrentFromDataSet();
}

void TNukGrid::HideSelectedColumn()
{
    if (TnukColumn *c = SelectedColumn()) {
        c->Visible = false;
        ApplyColumns();
        // Stored at once, so the column is still hidden when the layout is next loaded. Nothing is
        // written for a grid without a layout key or with SaveUserLayout off.
        SaveColumnVisibility();
    }
}

// ---------------------------------------------------------------- the menu

void TNukGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // Cheap to call on each right click, since the menu is built only once; the header's mouse
    // press calls it too.
    BuildContextMenu();
    if (m_menu)
        m_menu->popup(event->globalPos());
    // Accepted even when no menu was shown, so Qt does not pass the event on to the parent widget.
    event->accept();
}

void TNukGrid::SetColumnUpdateMode(bool on)
{
    m_columnUpdateMode = on;
    NoSearchMode = on;
    // If the check state changes, the action's toggled handler runs and writes the same two flags
    // again with the same value, so there is no loop. Before the menu is built there is no action
    // to update.
    if (m_updateModeAction)
        m_updateModeAction->setChecked(on);
}

void TNukGrid::BuildContextMenu()
{
    if (m_menuBuilt || !BuildPopupMenu)
        return;
    m_menuBuilt = true;
    m_menu = new QMenu(this);
    // The form's own actions come first. They are shared with the form's menu and not copied, so
    // their enabled state and handlers stay those of the form.
    if (FormPopupMenu) {
        for (QAction *a : FormPopupMenu->actions())
            m_menu->addAction(a);
    }
    if (!m_menu->actions().isEmpty())
        m_menu->addSeparator();
    // Hebrew captions need both HebrewInterface and a right-to-left grid; a left-to-right grid
    // gets English ones even with HebrewInterface on. The choice is made once, when the menu is
    // built.
    const bool english = !HebrewInterface || !IsRightToLeft();
    auto text = [english](const char *en, const char *he) {
        return english ? QString::fromUtf8(en) : QString::fromUtf8(he);
    };
    // Every item made through this helper gets the same error handling, because an exception must
    // not travel out of a slot into Qt's event loop. NukAbort ends the action silently; other
    // standard exceptions are reported under the grid's object name.
    auto act = [this](QMenu *menu, const QString &caption, std::function<void()> fn) {
        QAction *a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, fn] {
            try {
                fn();
            } catch (const NukAbort &) {
            } catch (const std::exception &e) {
                AppException(objectName(), e);
            }
        });
        return a;
    };
    TNukGrid *grid = this;
    act(m_menu, text("Refresh Data", "רענן נתונים"), [grid] {
        TDataSet *ds = grid->DataSet();
        if (auto *q = qobject_cast<TQuery *>(ds)) {
            q->ReopenKeepPosition();
        } else if (ds) {
            ds->Close();
            ds->Open();
        }
    });
    act(m_menu, text("Export To Excel", "ייצוא לאקסל"), [grid] {
        grid->RunOverAllRows([grid] {
            TDataSet *ds = grid->DataSet();
            // A detail grid follows its master only while the master's controls
            // are enabled, so then they stay enabled.
            const bool disable = ds && !grid->DetailGrid;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (disable)
                ds->DisableControls();
            // The guard also runs when the export throws, so the wait cursor and the disabled
            // controls cannot outlast it. It reuses the stored flag, so EnableControls is called
            // exactly when DisableControls was.
            const auto restore = qScopeGuard([ds, disable] {
                if (disable)
                    ds->EnableControls();
                QApplication::restoreOverrideCursor();
            });
            GridToExcel(grid);
        });
    });
    act(m_menu, text("Copy Grid Data", "העתק נתוני טבלה"), [grid] {
        grid->RunOverAllRows([grid] { grid->CopyAllRowsToClipboard(); });
    });
    act(m_menu, text("Paste Grid Data", "הדבק נתוני טבלה"), [grid] { grid->PasteGridData(); });
    m_menu->addSeparator();
    QMenu *filter = m_menu->addMenu(text("Filter", "סינון"));
    // The six filter items differ in two things only: the mode (0 plain, 1 AND, 2 OR) and the
    // handler, BitBtn4Click for the selected value and BitBtn5Click for everything but it.
    act(filter, text("Filter By Selected", "סנן עפ\"י בחירה"), [grid] { filterThroughOptions(*grid, 0, &Tgridopt::BitBtn4Click); });
    act(filter, text("AND - Filter By Selected", "AND -  סנן עפ\"י בחירה"), [grid] { filterThroughOptions(*grid, 1, &Tgridopt::BitBtn4Click); });
    act(filter, text("OR - Filter By Selected", "OR -  סנן עפ\"י בחירה"), [grid] { filterThroughOptions(*grid, 2, &Tgridopt::BitBtn4Click); });
    filter->addSeparator();
    act(filter, text("Filter By UnSelected", "סנן מלבד בחירה"), [grid] { filterThroughOptions(*grid, 0, &Tgridopt::BitBtn5Click); });
    act(filter, text("AND - Filter By UnSelected", "AND - סנן מלבד בחירה"), [grid] { filterThroughOptions(*grid, 1, &Tgridopt::BitBtn5Click); });
    act(filter, text("OR - Filter By UnSelected", "OR - סנן מלבד בחירה"), [grid] { filterThroughOptions(*grid, 2, &Tgridopt::BitBtn5Click); });
    filter->addSeparator();
    act(filter, text("Cancel Filter", "בטל סינון"), [grid] { grid->RestoreFilterState(); });
    QMenu *update = m_menu->addMenu(text("Update", "עריכה"));
    act(update, text("Edit", "עדכון"), [grid] {
        TDataSet *ds = grid->DataSet();
        // The state is tested at the click, because the item itself is not disabled when the
        // dataset is closed, already being edited or the grid is read-only. New and Delete do the
        // same.
        if (ds && ds->Active() && !ds->IsEditing() && !grid->ReadOnly)
            ds->Edit();
    });
    act(update, text("New", "חדש"), [grid] {
        TDataSet *ds = grid->DataSet();
        if (ds && ds->Active() && !ds->IsEditing() && !grid->ReadOnly)
            ds->Insert();
    });
    act(update, text("Delete", "מחק"), [grid] {
        TDataSet *ds = grid->DataSet();
        if (ds && ds->Active() && !ds->IsEditing() && !grid->ReadOnly)
            grid->DeleteRows();
    });
    update->addSeparator();
    act(update, text("Post", "אישור"), [grid] {
        if (grid->DataSet() && grid->DataSet()->IsEditing())
            grid->CheckAndPost(grid->DataSet());
    });
    act(update, text("Cancel", "ביטול"), [grid] {
        if (grid->DataSet() && grid->DataSet()->IsEditing()) {
            // The cell editor is closed before the record's edit is dropped.
            grid->HideEditor();
            grid->DataSet()->Cancel();
        }
    });
    update->addSeparator();
    act(update, text("Copy Record", "העתק תצוגת רשומה"), [grid] { grid->SendCtrlC(); });
    act(update, text("Copy All Records", "העתק תצוגת טבלה"), [grid] {
        grid->RunOverAllRows([grid] { grid->CopyAllRecordsShown(); });
    });
    act(update, text("Paste", "הדבק תצוגה"), [grid] { grid->SendCtrlV(); });
    QAction *options = act(m_menu, text("Options", "אפשרויות"), [grid] {
        if (ShowGridOptions)
            ShowGridOptions(*grid);
    });
    // Fixed when the menu is built, so the ShowGridOptions hook has to be set before then for the
    // item to be usable.
    options->setEnabled(bool(ShowGridOptions));
    m_menu->addSeparator();
    act(m_menu, text("Hide Column", "הסתר עמודה"), [grid] { grid->HideSelectedColumn(); });
    act(m_menu, text("Restore Columns", "שחזר הגדרות עמודה"), [grid] { grid->RestoreColumns(); });
    QMenu *shown = m_menu->addMenu(text("Displayed Columns", "תצוגת עמודות"));
    // Refilled at each opening, so the list follows the current order, captions and visibility.
    connect(shown, &QMenu::aboutToShow, this, [this, shown] { FillDisplayedColumnsMenu(shown); });
    m_menu->addSeparator();
    act(m_menu, text("Print", "הדפס טבלה"), [grid] {
        grid->RunOverAllRows([grid] {
            PreviewGridReport(grid, grid->GridPrintTitle, QString(), QString(), QString(),
                              !grid->ColumnGroupStarts().isEmpty(), false);
        });
    });
    m_menu->addSeparator();
    // The click handler is empty because the work hangs on toggled, which fires for a click and
    // also for setChecked from SetColumnUpdateMode.
    m_updateModeAction = act(m_menu, text("Update column state", "מצב עדכון עמודה"), [] {});
    m_updateModeAction->setCheckable(true);
    connect(m_updateModeAction, &QAction::toggled, this, [this](bool on) {
        m_columnUpdateMode = on;
        NoSearchMode = on;
    });
    m_copyToAllAction = act(m_menu, text("Copy to all records", "העתק לכל הרשומות"), [grid] { grid->CopyToAllRecords(); });
    m_menu->addSeparator();
    AddSupportMenu(m_menu, this, english);
    // Worked out at each opening, since it depends on the column selected at that moment. Only a
    // writable data or lookup field can be copied to all records.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        TField *f = SelectedField();
        m_copyToAllAction->setEnabled(f && (f->IsDataField() || f->FieldKind() == TFieldKind::fkLookup) && !f->ReadOnly);
    });
}

void TNukGrid::FillDisplayedColumnsMenu(QMenu *menu)
{
    // Removes the actions of the previous opening, which would otherwise pile up.
    menu->clear();
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!Columns(i).OrgVisible && !Columns(i).Choosable)
            continue;
        const QString title = Columns(i).Caption();
        QAction *a = menu->addAction(title);
        a->setCheckable(true);
        a->setChecked(Columns(i).Visible);
        // The action keeps the caption and not the index, since an index could point to another
        // column after a move. The column is looked up again at the click, and the first one with
        // that caption is switched.
        connect(a, &QAction::triggered, this, [this, title] {
            for (int c = 0; c < ColumnCount(); ++c) {
                if (Columns(c).Caption() != title)
                    continue;
                TnukColumn &col = Columns(c);
                col.Visible = !col.Visible;
                // A column with width 0 would stay invisible although marked visible, so it gets
                // its design width back.
                if (col.Visible && col.Width == 0)
                    col.Width = col.OrgWidth;
                ApplyColumns();
                SaveColumnVisibility();
                break;
            }
        });
    }
}

// -------------------------------------------------------------- clipboard rows

void TNukGrid::SendCtrlC()
{
    // Sent through GridKey as if typed, so the menu item and the keyboard shortcut share one path.
    GridKey(Qt::Key_C, Qt::ControlModifier, QString());
}

void TNukGrid::SendCtrlV()
{
    GridKey(Qt::Key_V, Qt::ControlModifier, QString());
}

void TNukGrid::RunOverAllRows(const std::function<void()> &run)
{
    // A dataset that reads its rows a page at a time reads the rest first.
    const auto whole = [this, &run] {
        if (TDataSet *ds = DataSet(); ds && ds->Active())
            ds->FetchAll();
        run();
    };
    if (OverAllRows)
        OverAllRows(whole);
    else
        whole();
}

void TNukGrid::CopyAllRowsToClipboard()
{
    // Data form: field texts, with lookups written as their keys, in the layout PasteGridData
    // reads back.
    CopyRows(true, true);
}

void TNukGrid::CopyAllRecordsShown()
{
    // Shown form: one cell per column holding the display text, lookups included.
    CopyRows(false, true);
}

void TNukGrid::CopyRows(bool asData, bool allRows)
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    // Every cell ends with a tab, the last one too, and hidden columns are written as well. In
    // data form a data field, a lookup with KeyFields "A;B" and a calculated field give "7", "1",
    // "2" and an empty cell. The empty cell matters, because PasteRows counts cells by column.
    auto rowText = [&] {
        QString line;
        for (int i = 0; i < ColumnCount(); ++i) {
            TField *f = Columns(i).Field();
            if (!asData) {
                line += (f ? f->DisplayText() : QString()) + QLatin1Char('\t');
            } else if (f && f->IsDataField()) {
                line += f->Text() + QLatin1Char('\t');
            } else if (f && f->FieldKind() == TFieldKind::fkLookup) {
                for (const QString &k : f->KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                    line += ds->FieldByName(k.trimmed()).Text() + QLatin1Char('\t');
            } else {
                line += QLatin1Char('\t');
            }
        }
        return line;
    };
    QString text;
    if (allRows) {
        // Each row ends with a line break here, the last included, while selected rows below are
        // only joined by breaks.
        RowWalk walk(ds);
        ds->First();
        while (!ds->Eof()) {
            text += rowText() + kCrLf;
            ds->Next();
        }
    } else if (m_selectedRows.isEmpty()) {
        text = rowText();
    } else {
        RowWalk walk(ds);
        QStringList rows;
        for (TBookmark b : std::as_const(m_selectedRows)) {
            // A selected row that no longer exists is left out without a message.
            if (ds->BookmarkValid(b)) {
                ds->GotoBookmark(b);
                rows << rowText();
            }
        }
        text = rows.join(kCrLf);
    }
    QApplication::clipboard()->setText(text);
}

void TNukGrid::PasteGridData()
{
    // Tested here because PasteRows does not look at the grid's ReadOnly flag, only at that of the
    // fields.
    if (ReadOnly)
        return;
    PasteRows(true, QApplication::clipboard()->text());
}

void TNukGrid::PasteRows(bool asData, const QString &clip)
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || clip.isEmpty())
        return;
    // The whole clipboard text is read: a cut would paste a broken last row.
    QString text = clip;
    const qsizetype firstBreak = text.indexOf(kCrLf);
    // The first line is moved to the end, so lines A, B, C are inserted in the order B, C, A. Text
    // without a line break is a single row and stays as it is.
    if (firstBreak >= 0)
        text = text.mid(firstBreak + 2) + kCrLf + text.left(firstBreak);
    QStringList lines = text.split(kCrLf);
    std::unique_ptr<RowWalk> walk;
    // Only a data paste returns to the row it started from. A shown paste stays on its last
    // inserted record, which is left open for the user to finish.
    if (asData)
        walk = std::make_unique<RowWalk>(ds);
    for (int n = 0; n < lines.size(); ++n) {
        if (lines.mid(n).join(kCrLf).isEmpty())
            break;
        const QString &line = lines[n];
        if (line.isEmpty())
            continue;
        // In shown form the record from the previous line is posted just before the next one is
        // inserted; in data form each is posted at the end of its own turn.
        if (!asData && ds->IsEditing())
            CheckAndPost(ds);
        ds->Insert();
        const QStringList values = line.split(QLatin1Char('\t'));
        int v = 0;
        // v counts cells and i counts columns; they drift apart when a lookup takes several cells.
        // A line with fewer cells than the grid needs leaves the remaining fields untouched.
        for (int i = 0; i < ColumnCount() && v < values.size(); ++i) {
            TField *f = Columns(i).Field();
            if (f && f->IsDataField()) {
                // A read-only field still uses up its cell, otherwise all later values would land
                // one column too early.
                if (!f->ReadOnly)
                    SetTypedText(*f, values[v], ColumnTitleForMessages(i));
                ++v;
            } else if (f && f->FieldKind() == TFieldKind::fkLookup) {
                if (asData) {
                    for (const QString &k : f->KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                        if (v < values.size())
                            ds->FieldByName(k.trimmed()).SetText(values[v]);
                        // Counted even when the line has run out, so the test above is needed for
                        // each key.
                        ++v;
                    }
                } else {
                    TDataSet *list = f->LookupDataSet;
                    if (list && list->Active() && !values[v].isEmpty()) {
                        // The lookup runs backwards: it searches the list by the shown text and
                        // asks for the key. If "Paris" has key 5, the record's key field gets 5.
                        // Text that is not found leaves the keys as they were.
                        const QVariant found = list->Lookup(f->LookupResultField, values[v], f->LookupKeyFields);
                        if (found.isValid()) {
                            const QStringList keys = f->KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                            // Several key fields come back as a list and are paired with KeyFields
                            // by position, up to the shorter of the two; a single value goes to
                            // the first key.
                            if (found.typeId() == QMetaType::QVariantList) {
                                const QVariantList vals = found.toList();
                                for (int k = 0; k < keys.size() && k < vals.size(); ++k)
                                    ds->FieldByName(keys[k].trimmed()).SetValue(vals[k]);
                            } else if (!keys.isEmpty()) {
                                ds->FieldByName(keys[0].trimmed()).SetValue(found);
                            }
                        }
                    }
                    ++v;
                }
            } else {
                ++v;
            }
        }
        if (asData)
            CheckAndPost(ds);
    }
    // This only schedules a repaint, so drawing happens after the walk, if there is one, has
    // returned to its row and enabled the controls.
    viewport()->update();
}

void TNukGrid::CopyToAllRecords()
{
    TDataSet *ds = DataSet();
    TField *field = SelectedField();
    if (!ds || !ds->Active() || !field)
        return;
    const QString t = field->DisplayText();
    const QString l = field->DisplayName();
    const QString q = QStringLiteral("\"");
    const QString question = QStringLiteral("שים לב, הערך ") + q + t + q + QStringLiteral(" יעודכן בשדה ") + q + l + q
                             + QStringLiteral(" בכל הרשומות!!!") + QStringLiteral("\r\r") + QStringLiteral("האם להזין - ")
                             + q + t + q + QStringLiteral(" בשדה ") + q + l + q + QStringLiteral(" בכל הרשומות?");
    // Any answer other than 1 leaves the records unchanged.
    if (AskYesNo(question) != 1)
        return;
    TField *target = field;
    // A lookup field is set through its key, so the value is read from and written to a key field
    // of the same dataset.
    if (field->FieldKind() == TFieldKind::fkLookup)
        target = ds->FindField(GetToken(field->KeyFields, QStringLiteral(";"), 1));
    // Reached with no target when the key field is not in the dataset. A calculated field has no
    // stored value to write.
    if (!target || field->FieldKind() == TFieldKind::fkCalculated) {
        ShowMsg(QStringLiteral("לא ניתן להעתיק שדה בחירה מסוג זה"));
        return;
    }
    // Read before the walk, because a field shows the value of the current record and First would
    // change it.
    const QVariant value = target->Value();
    ds->DisableControls();
    try {
        ds->First();
        while (!ds->Eof()) {
            try {
                ds->Edit();
                target->SetValue(value);
                ds->Post();
            } catch (const std::exception &) {
                // One refused record does not stop the others.
            }
            ds->Next();
        }
        // The walk ends on the first record, not on the one the value came from.
        ds->First();
    } catch (...) {
        // Controls are enabled on this path too before the error goes on to the menu's handler.
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}
