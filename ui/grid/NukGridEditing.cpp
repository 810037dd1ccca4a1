// Keyboard and mouse editing of TNukGrid: the key table, typing, lookup
// completion, Boolean cells, the in-place editors and the post check.

#include "GridSearch.h"
#include "Gridopt.h"
#include "InplaceMemo.h"
#include "NukGrid.h"
#include "NukGridColumnsProxy.h"
#include "NukInplaceEdit.h"
#include "core/data/ErrorTranslation.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/FieldText.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTextDocument>
#include <QTimer>
#include <utility>

namespace {

// Runs a handler of a Qt event: no exception may travel into Qt. A silent
// abort ends quietly; anything else goes to the application's handler.
template <typename Fn>
void guarded(const QString &sender, Fn &&fn)
{
    try {
        fn();
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        AppException(sender, e);
    }
}

// The grid options window closes when its grid is entered afresh or left.
void closeGridOptions()
{
    if (Tgridopt *w = GridOptionsWindow(); w && w->isVisible())
        w->close();
}

QVariantList fieldValues(TDataSet &ds, const QString &fields)
{
    QVariantList values;
    for (const QString &name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        values << ds.FieldByName(name.trimmed()).Value();
    return values;
}

void putFieldValues(TDataSet &ds, const QString &fields, const QVariantList &values)
{
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (int i = 0; i < names.size() && i < values.size(); ++i)
        ds.FieldByName(names[i].trimmed()).SetValue(values[i]);
}

} // namespace

// ------------------------------------------------------------------ the editor

bool TNukGrid::EditorMode() const
{
    return (m_editor && m_editor->isVisible()) || (m_memo && m_memo->isVisible());
}

TNukInplaceEdit *TNukGrid::InplaceEditor() const
{
    return m_editor;
}

TInplaceMemo *TNukGrid::InplaceMemo() const
{
    return m_memo;
}

void TNukGrid::ShowEditor()
{
    TnukColumn *column = SelectedColumn();
    TField *field = SelectedField();
    TDataSet *ds = DataSet();
    if (!column || !field || !ds || !ds->Active() || (Options & dgRowSelect) || IsBooleanColumn(*column))
        return;
    const bool readOnly = ReadOnly || column->ReadOnly || field->ReadOnly;
    // The editor takes the focus from the grid, never from another control
    // of the form (the form's code may start the edit from a button).
    QWidget *focused = QApplication::focusWidget();
    const bool takeFocus = !focused || OwnsWidget(focused);
    if (IsMemoColumn(*column)) {
        if (!m_memo) {
            m_memo = new TInplaceMemo(this);
            Options &= ~dgCancelOnExit;
        }
        m_memo->Bind(field, readOnly);
        const QRect cell = visualRect(m_model->index(ds->CurrentRow(), m_selectedIndex));
        PlaceMemo(cell);
        m_memo->SetEditLook(ShowEditorOnEdit || m_selectAll);
        m_memo->show();
        m_memo->raise();
        if (takeFocus)
            m_memo->setFocus();
        if (ShowEditorOnEdit || m_selectAll)
            m_memo->selectAll();
        return;
    }
    if (!m_editor)
        m_editor = new TNukInplaceEdit(this);
    const bool fresh = !m_editor->isVisible() || m_editor->property("field").toString() != field->FieldName();
    if (fresh) {
        m_editor->setProperty("field", field->FieldName());
        m_editor->setText(field->Text());
        m_editor->SetModified(false);
    }
    m_editor->setReadOnly(readOnly);
    m_editor->setLayoutDirection(column->IsL2R ? Qt::LeftToRight : layoutDirection());
    m_editor->UpdateEditStyle();
    m_editor->setAlignment(column->EffectiveAlignment() | Qt::AlignVCenter);
    PlaceEditor();
    m_editor->show();
    if (takeFocus)
        m_editor->setFocus();
    // A cell the keyboard walked to (Tab, Enter, an arrow) opens with its
    // text selected, so what is typed replaces it; F2 or a click edits the
    // text in place, the caret after it.
    if (m_selectAll || (fresh && !m_editInPlace))
        m_editor->selectAll();
    else
        m_editor->setCursorPosition(m_editor->text().length());
}

void TNukGrid::PlaceEditor()
{
    // Placed whether shown or not: ShowEditor places the editor before it
    // shows it, and a hidden editor placed nowhere opens at the corner.
    if (!m_editor)
        return;
    const int row = CurrentModelRow();
    if (row < 0) {
        m_editor->hide();
        return;
    }
    m_editor->setGeometry(visualRect(m_model->index(row, m_selectedIndex)).adjusted(1, 1, -1, -1));
}

void TNukGrid::PlaceMemo(const QRect &cell)
{
    if (!m_memo || !parentWidget())
        return;
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const QPoint origin = viewport()->mapTo(parentWidget(), cell.topLeft());
    const QPoint gridTop = mapTo(parentWidget(), QPoint(0, 0));
    const int height = qMin(3 * rowHeight, viewport()->height());
    int y = origin.y() + 2;
    const int bottom = gridTop.y() + this->height();
    if (y + height > bottom)
        y = bottom - height;
    m_memoCell = cell;
    m_memo->setGeometry(origin.x() + 2, y, cell.width(), height);
}

void TNukGrid::UpdateEditorData()
{
    if (m_memo && m_memo->isVisible())
        m_memo->Commit();
    if (!m_editor || !m_editor->isVisible() || !m_editor->Modified())
        return;
    TField *field = DataSet() ? DataSet()->FindField(m_editor->property("field").toString()) : nullptr;
    if (!field || !field->DataSet()->IsEditing()) {
        m_editor->SetModified(false);
        return;
    }
    // A lookup field's keys were written by the completion already.
    // A text the field refuses is refused naming the column it was typed
    // into, by the title the user reads.
    if (field->FieldKind() != TFieldKind::fkLookup) {
        const int column = ColumnFillingField(field->FieldName());
        SetTypedText(*field, m_editor->text(), ColumnTitleForMessages(column));
    }
    m_editor->SetModified(false);
}

void TNukGrid::HideEditor()
{
    if (m_editor && m_editor->isVisible()) {
        // The grid takes the focus back before its editor hides: a focused
        // widget that hides hands the focus on to the next control of the
        // window, and the grid (and its form) would see it left.
        if (m_editor->hasFocus())
            setFocus();
        m_editor->hide();
    }
}

void TNukGrid::SetEditing(bool on)
{
    if (on)
        Options |= dgEditing;
    else
        Options &= ~dgEditing;
}

// ------------------------------------------------------------ entering, leaving

void TNukGrid::FocusFirstWritableColumn()
{
    setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < ColumnCount(); ++i) {
        TnukColumn &c = Columns(i);
        const TField *f = c.Field();
        if (c.Visible && !c.ReadOnly && f && !f->ReadOnly) {
            SetSelectedIndex(i);
            return;
        }
    }
}

bool TNukGrid::OwnsWidget(QWidget *w) const
{
    // Walks up across windows too: the editor's drop-down list is a window
    // of its own, and focusing it does not leave the grid.
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (p == this || (m_memo && p == m_memo))
            return true;
    }
    return false;
}

void TNukGrid::FocusChanged(QWidget *old, QWidget *now)
{
    const bool was = OwnsWidget(old);
    const bool is = OwnsWidget(now);
    if (!was && is) {
        // Coming back from another window (a pick list, a message) is not
        // entering: the grid never left, and its enter rules (skipping a
        // read-only column, which may post the row) do not run again.
        if (m_hasFocus)
            return;
        guarded(objectName(), [this] { DoEnter(); });
    } else if (was && !is && !m_suppressExit) {
        // Focus that goes to another window (the grid options window, a
        // message, another program) does not leave the grid: its window
        // keeps the grid as its focused control. Leaving means another
        // control of the same window, or the window being hidden.
        const bool otherWindow = !now || now->window() != window();
        if (otherWindow && isVisible() && window()->isVisible())
            return;
        guarded(objectName(), [this] { DoExit(); });
    } else if (!was && !is && m_hasFocus && !m_suppressExit && now && now->window() == window()) {
        // Back from another window onto another control of this one (a pick
        // list chose, and its box took the focus): the grid was left then.
        guarded(objectName(), [this] { DoExit(); });
    }
}

void TNukGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    UpdateModeText();
}

void TNukGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
}

void TNukGrid::DoEnter()
{
    m_hasFocus = true;
    if (!m_orgState.Saved || m_orgState.DataSet != DataSet()) {
        closeGridOptions();
        m_orgState.Saved = true;
        m_orgState.Color = palette().color(QPalette::Base);
        m_orgState.DataSet = DataSet();
        if (TDataSet *ds = DataSet()) {
            if (auto *q = qobject_cast<TQuery *>(ds))
                m_orgState.IndexFieldNames = q->IndexFieldNames();
            m_orgState.OnFilterRecord = ds->OnFilterRecord;
            m_orgState.Filtered = ds->Filtered();
            m_orgState.Filter = ds->Filter();
        }
    }
    SetEditing(true);
    Options &= ~dgAlwaysShowEditor;
    m_searchText.clear();
    TnukColumn *column = SelectedColumn();
    if (SkipReadOnlyOnEnter && !(Options & dgRowSelect) && !ReadOnly && column && column->ReadOnly)
        AdvancePastColumn();
    UpdateModeText();
    if (OnEnter)
        OnEnter(*this);
}

void TNukGrid::DoExit()
{
    m_hasFocus = false;
    // A new row nobody typed into (the one Tab past the last column or Down
    // at the end appended) is dropped on leaving the grid: a later save
    // would otherwise post it blank and refuse its required fields.
    const bool untouched = UntouchedInsert();
    UpdateEditorData();
    HideEditor();
    if (untouched && !(m_memo && m_memo->hasFocus()))
        DataSet()->Cancel();
    if (m_memo && m_memo->hasFocus())
        return;
    closeGridOptions();
    if (!DontRestoreOrgStateOnExit) {
        RestoreFilterState();
        m_orgState.Saved = false;
    }
    if (OnExit)
        OnExit(*this);
}

void TNukGrid::ColEnter()
{
    HideEditor();
    if (m_editor)
        m_editor->SetModified(false);
    m_searchText.clear();
    if (OnColEnter)
        OnColEnter(*this);
    TDataSet *ds = DataSet();
    TnukColumn *column = SelectedColumn();
    if (ds && ds->IsEditing() && column && IsMemoColumn(*column))
        ShowEditor();
    else if (ds && ds->IsEditing() && ShowEditorOnEdit)
        ShowEditor();
}

// ----------------------------------------------------------------- post check

void TNukGrid::CheckAndPost(TDataSet *ds)
{
    if (!ds)
        return;
    try {
        checkAndPost(ds);
    } catch (...) {
        if (ds == DataSet() && ds->IsEditing())
            m_postRefused = true;
        throw;
    }
}

void TNukGrid::checkAndPost(TDataSet *ds)
{
    // Leaving for the memo editor is not leaving the grid: the filter stays.
    const bool memoFocused = m_memo && m_memo->hasFocus();
    m_suppressExit = true;
    try {
        UpdateEditorData();
        HideEditor();
        if (m_memo && m_memo->isVisible()) {
            m_memo->Commit();
            if (m_memo->hasFocus())
                setFocus();
            m_memo->hide();
        }
        if (!memoFocused && ds == DataSet())
            closeGridOptions();
        if (!DontRestoreOrgStateOnExit && !memoFocused && ds == DataSet()) {
            RestoreFilterState();
            m_orgState.Saved = false;
        }
    } catch (...) {
        m_suppressExit = false;
        throw;
    }
    m_suppressExit = false;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField &f = ds->Fields(i);
        if (!f.Required || f.ReadOnly || !f.IsDataField() || !f.IsNull())
            continue;
        QString name = f.DisplayName();
        if (ds == DataSet()) {
            setFocus();
            // The column the user fills the field in: its own, or the pick
            // list column whose choice writes it (a unit's code through its
            // description); the message names it by its title.
            const int c = ColumnFillingField(f.FieldName());
            if (c >= 0) {
                SetSelectedIndex(c);
                if (!Columns(c).TitleCaption.isEmpty())
                    name = Columns(c).TitleCaption;
            }
        }
        throw NukError(QStringLiteral("Field '%1' must have a value").arg(name));
    }
    if (ds->IsEditing())
        ds->Post();
}

int TNukGrid::ColumnFillingField(const QString &fieldName) const
{
    const auto keys = [](const QString &list, const QString &name) {
        for (const QString &k : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (k.trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    int filling = -1;
    for (int c = ColumnCount() - 1; c >= 0; --c) {
        const TnukColumn &column = Columns(c);
        if (!column.Visible)
            continue;
        if (column.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
        const TField *shown = column.Field();
        if (filling < 0
            && ((column.LookupDataset && keys(column.KeyFields, fieldName))
                || (shown && shown->FieldKind() == TFieldKind::fkLookup && keys(shown->KeyFields, fieldName))))
            filling = c;
    }
    return filling;
}

bool TNukGrid::UntouchedInsert() const
{
    TDataSet *ds = DataSet();
    if (!ds || ds->State() != TDataSetState::dsInsert || ds->Modified())
        return false;
    const bool editorTyped = m_editor && m_editor->isVisible() && m_editor->Modified();
    const bool memoTyped = m_memo && m_memo->isVisible() && m_memo->document()->isModified();
    return !editorTyped && !memoTyped;
}

bool TNukGrid::KeyStartsEdit() const
{
    TDataSet *ds = DataSet();
    TnukColumn *column = SelectedColumn();
    TField *field = SelectedField();
    if (!TypeIntoValueCells || ReadOnly || !ds || !ds->Active() || ds->State() != TDataSetState::dsBrowse || !column
        || !field || column->ReadOnly || field->ReadOnly || (Options & dgRowSelect))
        return false;
    if (field->FieldKind() != TFieldKind::fkData || column->LookupDataset || !column->PickList.isEmpty()
        || IsBooleanColumn(*column))
        return false;
    if (auto *q = qobject_cast<TQuery *>(ds); q && q->ReadOnlySet())
        return false;
    switch (field->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
        return true;
    default:
        return false;
    }
}

// ----------------------------------------------------------------- navigation

void TNukGrid::AdvancePastColumn()
{
    const int from = m_selectedIndex;
    UpdateEditorData();
    HideEditor();
    // The cell's value put the cursor where the user goes on (a typed item
    // code sends it to the quantity): it stays there.
    if (m_selectedIndex != from)
        return;
    int next = -1;
    if (Options & dgRowSelect) {
        if (m_selectedIndex + 1 < ColumnCount())
            next = m_selectedIndex + 1;
    } else {
        for (int i = m_selectedIndex + 1; i < ColumnCount(); ++i) {
            if (Columns(i).Visible) {
                next = i;
                break;
            }
        }
    }
    if (next >= 0) {
        SetSelectedIndex(next);
        return;
    }
    TDataSet *ds = DataSet();
    if (BeforeExitLastColumn)
        BeforeExitLastColumn(*this);
    const TDataSetState s = ds ? ds->State() : TDataSetState::dsInactive;
    if (s == TDataSetState::dsEdit) {
        CheckAndPost(ds);
    } else if (s == TDataSetState::dsInsert) {
        if (ds->CurrentRow() >= ds->RecordCount() - 1)
            ds->Append();
        else
            ds->Insert();
    }
    if (AfterExitLastColumn)
        AfterExitLastColumn(*this);
    const bool editing = s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
    int target = -1;
    for (int i = editing ? 0 : m_selectedIndex; i <= m_selectedIndex && i < ColumnCount(); ++i) {
        if (Columns(i).Visible) {
            target = i;
            break;
        }
    }
    if (target < 0)
        target = editing ? 0 : m_selectedIndex;
    SetSelectedIndex(target);
}

void TNukGrid::MoveToPriorNonBlank()
{
    for (int i = m_selectedIndex - 1; i >= 0; --i) {
        TField *f = Columns(i).Field();
        if (Columns(i).Visible && f && !f->DisplayText().trimmed().isEmpty()) {
            SetSelectedIndex(i);
            return;
        }
    }
}

void TNukGrid::MoveToNextNonBlank()
{
    for (int i = m_selectedIndex + 1; i < ColumnCount(); ++i) {
        TField *f = Columns(i).Field();
        if (Columns(i).Visible && f && !f->DisplayText().trimmed().isEmpty()) {
            SetSelectedIndex(i);
            return;
        }
    }
}

// ----------------------------------------------------------------- rows

void TNukGrid::ClearSelectedRows()
{
    m_selectedRows.clear();
    m_selectedModelRows.clear();
    viewport()->update();
}

void TNukGrid::SelectRowsBetweenLastTwo()
{
    TDataSet *ds = DataSet();
    if (!ds || m_selectedRows.size() < 2)
        return;
    const TBookmark clicked = m_selectedRows.last();
    const TBookmark before = m_selectedRows.at(m_selectedRows.size() - 2);
    if (!ds->BookmarkValid(clicked) || !ds->BookmarkValid(before))
        return;
    const int clickedRow = ds->CurrentRow();
    // The walk moves the dataset; its views and detail datasets follow only
    // the final position. Re-enabling resets the views, which forget their
    // selection, so the grid keeps its own across it.
    QList<TBookmark> rows = m_selectedRows;
    QList<int> modelRows = m_selectedModelRows;
    ds->DisableControls();
    try {
        ds->GotoBookmark(before);
        const int from = qMin(ds->CurrentRow(), clickedRow);
        const int to = qMax(ds->CurrentRow(), clickedRow);
        // Filled rows go before the clicked one, which stays the most recent.
        for (int row = from; row <= to; ++row) {
            ds->SetRecNo(row + 1);
            const TBookmark b = ds->GetBookmark();
            if (!rows.contains(b)) {
                rows.insert(rows.size() - 1, b);
                modelRows.insert(modelRows.size() - 1, row);
            }
        }
        ds->GotoBookmark(clicked);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    m_selectedRows = rows;
    m_selectedModelRows = modelRows;
    viewport()->update();
}

void TNukGrid::DeleteRows()
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    if (m_selectedRows.isEmpty()) {
        ds->Delete();
        return;
    }
    const QList<TBookmark> rows = m_selectedRows;
    for (TBookmark b : rows) {
        if (ds->BookmarkValid(b)) {
            ds->GotoBookmark(b);
            ds->Delete();
        }
    }
    ClearSelectedRows();
}

void TNukGrid::ShowErrorOf(const std::function<void()> &fn)
{
    guarded(objectName(), fn);
}

void TNukGrid::InsertRow()
{
    TDataSet *ds = DataSet();
    if (ds && ds->Active())
        ShowErrorOf([ds] { ds->Insert(); });
}

void TNukGrid::AppendAtEnd()
{
    TDataSet *ds = DataSet();
    if (ds && ds->Active())
        ShowErrorOf([ds] { ds->Append(); });
}

void TNukGrid::ClearSelectedField(TnukColumn &column)
{
    TField *field = column.Field();
    if (!field)
        return;
    if (IsBooleanColumn(column)) {
        if (field->DataType() == TFieldType::ftBoolean)
            field->SetAsBoolean(false);
        else
            field->SetAsInteger(0);
    } else {
        field->Clear();
    }
    if (column.LookupDataset && !column.KeyFields.isEmpty())
        DataSet()->FieldByName(GetToken(column.KeyFields, QStringLiteral(";"), 1)).Clear();
    else if (field->FieldKind() == TFieldKind::fkLookup && !field->KeyFields.isEmpty())
        DataSet()->FieldByName(GetToken(field->KeyFields, QStringLiteral(";"), 1)).Clear();
    if (m_editor)
        m_editor->setText(QString());
}

void TNukGrid::ToggleBoolean(TnukColumn &, TField &field)
{
    if (field.DataType() == TFieldType::ftBoolean)
        field.SetAsBoolean(!field.AsBoolean());
    else
        field.SetAsInteger(field.AsInteger() == 0 ? 1 : 0);
}

void TNukGrid::SetBooleanFromKey(TnukColumn &, TField &field)
{
    if (field.DataType() == TFieldType::ftBoolean)
        field.SetAsBoolean(field.IsNull() || !field.AsBoolean());
    else
        field.SetAsInteger(field.AsInteger() != 0 ? 0 : 1);
}

// ----------------------------------------------------------------- keys

bool TNukGrid::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_summaryPanel && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
        PlaceSummaryPanels();
    return QTableView::eventFilter(watched, e);
}

bool TNukGrid::event(QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    // A grid shown on a page that was laid out while hidden places its
    // caption band again once the page has its size: nothing else moves the
    // band while it has no rows.
    if (e->type() == QEvent::Show && m_summaryPanel)
        QTimer::singleShot(0, this, [this] { PlaceSummaryPanels(); });
    return QTableView::event(e);
}

void TNukGrid::keyPressEvent(QKeyEvent *event)
{
    GridKey(event->key(), event->modifiers(), event->text());
    event->accept();
}

void TNukGrid::GridKey(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    guarded(objectName(), [&] {
        int k = key;
        if (!HandleKeyDown(k, modifiers) || k == 0)
            return;
        QChar ch;
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            ch = QLatin1Char('\r');
        else if (key == Qt::Key_Escape)
            ch = QChar(27);
        else if (key == Qt::Key_Backspace)
            ch = QChar(8);
        else if (!text.isEmpty() && text[0] >= QLatin1Char(' ') && !(modifiers & Qt::ControlModifier))
            ch = text[0];
        if (!ch.isNull())
            GridKeyPress(ch);
    });
}

bool TNukGrid::HandleKeyDown(int &key, Qt::KeyboardModifiers modifiers)
{
    SkipNextKeyPress = false;
    m_keyTyped = false;
    m_selectAll = false;
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    TDataSet *ds = DataSet();
    const bool active = ds && ds->Active();
    const bool editing = active && ds->IsEditing();
    TnukColumn *column = SelectedColumn();
    TField *field = SelectedField();
    const bool rtl = IsRightToLeft();

    if (key == Qt::Key_F4 && field)
        QApplication::clipboard()->setText(field->Text());
    if (key == Qt::Key_C && mods == Qt::ControlModifier)
        CopyRows(false, false);
    if (key == Qt::Key_V && mods == Qt::ControlModifier && !ReadOnly)
        PasteRows(false, QApplication::clipboard()->text());
    if (key == Qt::Key_Backspace && !m_searchText.isEmpty()) {
        m_searchText.chop(1);
        viewport()->update();
    }
    if (key == Qt::Key_Escape && !m_searchText.isEmpty()) {
        m_searchText.clear();
        viewport()->update();
        return false;
    }
    // How the next cell is reached decides how its editor opens (ShowEditor).
    if (key == Qt::Key_F2)
        m_editInPlace = true;
    else if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter
             || key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down
             || key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown
             || key == Qt::Key_Insert)
        m_editInPlace = false;
    if ((key == Qt::Key_F2 || key == Qt::Key_F3) && !ReadOnly && active) {
        ds->Edit();
        if (key == Qt::Key_F3)
            m_selectAll = true;
    }
    if (key == Qt::Key_Down && mods == Qt::AltModifier && column) {
        if (column->ButtonStyle == TColumnButtonStyle::cbsEllipsis) {
            EditButtonClick();
            return false;
        }
        if (column->ButtonStyle == TColumnButtonStyle::cbsAuto && editing
            && (!column->PickList.isEmpty() || (field && field->FieldKind() == TFieldKind::fkLookup))) {
            // The editor's drop-down button, whichever edge it stands at.
            ShowEditor();
            if (m_editor && m_editor->isVisible())
                m_editor->PressButton();
            return false;
        }
    }
    if (key == Qt::Key_Delete && mods == Qt::NoModifier && !ReadOnly && column && active
        && (!column->ReadOnly || column->AllowClear)) {
        ds->Edit();
        ClearSelectedField(*column);
        return false;
    }
    if (key == Qt::Key_Delete && mods == Qt::ControlModifier && !ReadOnly) {
        // Deleting database rows always asks: one key press must not remove
        // rows unasked, whatever keys came before it.
        if (active && !ds->IsEmpty() && (DataSetConfirmsDelete || AskYesNo(QStringLiteral("אשר מחיקה")) == 1))
            DeleteRows();
        return false;
    }
    if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
        if (editing) {
            CheckAndPost(ds);
            HideEditor();
            return false;
        }
        if (!ReadOnly) {
            // The key is spent on the new row, yet the grid's own handling
            // of "any other key" still runs below.
            InsertRow();
            key = 0;
        }
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && editing) {
        // A new row the user never touched is dropped, as Tab drops it: it
        // is neither posted blank nor held up by its required fields.
        if (UntouchedInsert()) {
            const int row = ds->CurrentRow();
            HideEditor();
            ds->Cancel();
            // Up lands on the row above the dropped one; Down on the row
            // that stood below it, where the dataset stands already.
            if (key == Qt::Key_Up && row > 0 && ds->CurrentRow() >= row)
                ds->Prior();
            return false;
        }
        CheckAndPost(ds);
        HideEditor();
        if (key == Qt::Key_Up && ds->CurrentRow() > 0)
            ds->Prior();
        else if (key == Qt::Key_Down && ds->CurrentRow() < ds->RecordCount() - 1)
            ds->Next();
        return false;
    }
    if (key == Qt::Key_F && mods == Qt::ControlModifier)
        Tgridsearch::findtext(this);
    if (key == Qt::Key_F12 && ShowGridOptions)
        ShowGridOptions(*this);
    if (key == Qt::Key_F5 && OnDblClick)
        OnDblClick(*this);
    if (key == Qt::Key_Tab && mods == Qt::NoModifier) {
        AdvancePastColumn();
        return false;
    }
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
        SetSelectedIndex(PriorVisibleColumn(m_selectedIndex, true));
        return false;
    }
    if ((key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::ControlModifier) {
        focusNextChild();
        return false;
    }
    const bool backKey = rtl ? key == Qt::Key_Right : key == Qt::Key_Left;
    const bool forwardKey = rtl ? key == Qt::Key_Left : key == Qt::Key_Right;
    if (backKey) {
        if (mods & Qt::ControlModifier)
            MoveToPriorNonBlank();
        else
            SetSelectedIndex(PriorVisibleColumn(m_selectedIndex, true));
        return false;
    }
    if (forwardKey && !(rtl && NextVisibleColumn(m_selectedIndex, true) == m_selectedIndex)) {
        if (mods & Qt::ControlModifier)
            MoveToNextNonBlank();
        else
            SetSelectedIndex(NextVisibleColumn(m_selectedIndex, true));
        return false;
    }
    if (key == Qt::Key_F9)
        CheckAndPost(ds);

    // Every other key: the base grid's handling. The dataset may have
    // changed state above (F2, F3, Insert), so its state is read afresh.
    SetEditing(NoSearchMode || (active && ds->IsEditing()));
    if (key == 0)
        return true;
    if (OnKeyDown) {
        OnKeyDown(*this, key, mods);
        if (key == 0)
            return false;
    }
    if (!active)
        return true;
    const bool atEnd = ds->CurrentRow() >= ds->RecordCount() - 1;
    const int page = qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize()) - 1);
    switch (key) {
    case Qt::Key_Up:
        ds->Prior();
        break;
    case Qt::Key_Down:
        if (ds->State() == TDataSetState::dsBrowse && atEnd && !ReadOnly)
            AppendAtEnd();
        else
            ds->Next();
        break;
    case Qt::Key_PageUp:
        ds->MoveBy(-page);
        break;
    case Qt::Key_PageDown:
        ds->MoveBy(page);
        break;
    case Qt::Key_Home:
        if (mods & Qt::ControlModifier)
            ds->First();
        else
            SetSelectedIndex(NextVisibleColumn(-1, true) < 0 ? 0 : NextVisibleColumn(-1, false));
        break;
    case Qt::Key_End:
        if (mods & Qt::ControlModifier)
            ds->Last();
        else
            SetSelectedIndex(PriorVisibleColumn(ColumnCount(), false));
        break;
    case Qt::Key_F2:
        if (ds->IsEditing())
            ShowEditor();
        break;
    case Qt::Key_Escape:
        if (ds->IsEditing()) {
            // A first Esc drops the cell's own typing; after a refused post
            // the row cannot be saved as it is, and Esc leaves it.
            if (m_editor && m_editor->isVisible() && m_editor->Modified() && !m_postRefused) {
                HideEditor();
            } else {
                HideEditor();
                ds->Cancel();
            }
        }
        break;
    default:
        break;
    }
    if (key == Qt::Key_F3 && ds->IsEditing())
        ShowEditor();
    return true;
}

bool TNukGrid::GridKeyPress(QChar ch)
{
    if (SkipNextKeyPress) {
        SkipNextKeyPress = false;
        return false;
    }
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return true;
    bool editing = ds->IsEditing();
    if (ch == QLatin1Char('\r')) {
        if (editing) {
            if (m_columnUpdateMode) {
                CheckAndPost(ds);
                HideEditor();
                if (ds->CurrentRow() < ds->RecordCount() - 1)
                    ds->Next();
                return false;
            }
            if (EditorMode() || !EnterForSelect) {
                AdvancePastColumn();
                return false;
            }
        } else if (!ReadOnly && OwnsWidget(QApplication::focusWidget())) {
            ds->Edit();
            return false;
        }
    }
    // A value typed on a number or date cell is the cell's new value, not a
    // search: it waits for the form's own key handling (which may refuse
    // the key), then edits.
    bool editOnKey = false;
    if (ch >= QLatin1Char(' ')) {
        m_keyTyped = true;
        if (NoSearchMode && !ReadOnly && !editing) {
            ds->Edit();
            editing = true;
        } else if (!editing && KeyStartsEdit()) {
            editOnKey = true;
        }
    }
    TnukColumn *column = SelectedColumn();
    TField *field = SelectedField();
    if (editing && column && field && !column->ReadOnly) {
        if (IsBooleanColumn(*column) && field->IsDataField() && ch >= QLatin1Char(' ')) {
            SetBooleanFromKey(*column, *field);
            return false;
        }
        const bool lookup = field->FieldKind() == TFieldKind::fkLookup && field->LookupDataSet;
        if (lookup && (!m_editor || !m_editor->Modified()))
            m_savedKeyValues = fieldValues(*ds, field->KeyFields);
        if (ch == QChar(27) && lookup && m_editor && m_editor->Modified()) {
            putFieldValues(*ds, field->KeyFields, m_savedKeyValues.toList());
            m_editor->SetModified(false);
            m_editor->setText(field->Text());
            return false;
        }
        if (ch == QChar(8) && lookup)
            ds->FieldByName(GetToken(field->KeyFields, QStringLiteral(";"), 1)).Clear();
        if (ch >= QLatin1Char(' ') && (lookup || column->LookupDataset)) {
            TypeIntoLookup(ch);
            return false;
        }
    }
    if (OnKeyPress) {
        OnKeyPress(*this, ch);
        if (ch.isNull())
            return false;
    }
    if (editOnKey) {
        ds->Edit();
        editing = ds->IsEditing();
    }
    if (editing) {
        // The key that began the edit is the cell's first character, also
        // when starting the edit already showed the focused editor.
        if (editOnKey && ch >= QLatin1Char(' ') && m_editor && m_editor->isVisible() && m_editor->hasFocus() && column
            && field && !ReadOnly && !column->ReadOnly && !field->ReadOnly) {
            m_editor->setText(QString(ch));
            m_editor->SetModified(true);
            return false;
        }
        // In editor mode the cell's editor takes the keys. A key that reaches
        // the grid while the editor is shown without the focus (a row just
        // inserted from a button of the form) goes on into the editor
        // instead of being lost.
        if (ch >= QLatin1Char(' ') && EditorMode() && m_editor && m_editor->isVisible() && !m_editor->hasFocus()
            && column && field && !ReadOnly && !column->ReadOnly && !field->ReadOnly) {
            m_editor->setFocus();
            m_editor->insert(QString(ch));
            m_editor->SetModified(true);
            return false;
        }
        if (ch >= QLatin1Char(' ') && !EditorMode() && column && field && !ReadOnly && !column->ReadOnly
            && !field->ReadOnly) {
            ShowEditor();
            if (m_editor && m_editor->isVisible()) {
                m_editor->setText(QString(ch));
                m_editor->SetModified(true);
            } else if (m_memo && m_memo->isVisible()) {
                m_memo->SetEditLook(true);
                m_memo->setPlainText(QString(ch));
                m_memo->moveCursor(QTextCursor::End);
                m_memo->document()->setModified(true);
            }
            return false;
        }
        return true;
    }
    if (!NoSearchMode && ds->State() == TDataSetState::dsBrowse) {
        HideEditor();
        if (ch >= QLatin1Char(' '))
            IncrementalSearch(m_searchText + ch);
        UpdateModeText();
        return false;
    }
    return true;
}

void TNukGrid::TypeIntoLookup(QChar ch)
{
    TnukColumn *column = SelectedColumn();
    TField *field = SelectedField();
    TDataSet *ds = DataSet();
    if (!m_editor || !m_editor->isVisible() || !m_editor->Modified()) {
        if (BeforeHelpList)
            BeforeHelpList(column->LookupDataset);
    }
    if (!m_editor || !m_editor->isVisible())
        ShowEditor();
    if (!m_editor)
        return;
    // The typed text is what stands before the caret; but a code that
    // matched by the list's key shows the row's description, which does not
    // begin with the code: while the cell still shows that match, the next
    // key extends the code itself ("1", "2" is unit 12, not unit 1).
    const bool extendsKey = m_editor->Modified() && !m_lookupKeyTyped.isEmpty() && m_editor->text() == m_lookupKeyShown;
    const QString typed = (extendsKey ? m_lookupKeyTyped
                           : m_editor->Modified() ? m_editor->text().left(m_editor->cursorPosition())
                                                  : QString())
                          + ch;
    // A key that matches nothing is dropped: the code typed so far stays.
    const QString keyTyped = std::exchange(m_lookupKeyTyped, QString());
    const QString keyShown = std::exchange(m_lookupKeyShown, QString());
    TDataSet *list = column->LookupDataset ? column->LookupDataset : field->LookupDataSet;
    const QString listKeys = column->LookupDataset ? column->LookupKeyFields : field->LookupKeyFields;
    const QString result = column->LookupDataset ? column->LookupResultField : field->LookupResultField;
    const QString targets = column->LookupDataset ? column->KeyFields : field->KeyFields;
    if (!list || !list->Active() || result.isEmpty())
        return;
    const TBookmark keep = list->GetBookmark();
    const int opts = loCaseInsensitive | loPartialKey;
    const bool byResult = list->Locate(result, typed, opts);
    const bool found = byResult || list->Locate(GetToken(listKeys, QStringLiteral(";"), 1), typed, opts);
    if (found) {
        putFieldValues(*ds, targets, fieldValues(*list, listKeys));
        const QString shown = list->FieldByName(result).AsString();
        m_editor->setText(shown);
        m_editor->setSelection(int(shown.length()), -int(shown.length() - typed.length()));
        m_editor->SetModified(true);
        if (!byResult) {
            m_lookupKeyTyped = typed;
            m_lookupKeyShown = shown;
        }
    } else if (list->FieldByName(result).DataType() == TFieldType::ftString) {
        if (extendsKey) {
            m_lookupKeyTyped = keyTyped;
            m_lookupKeyShown = keyShown;
        }
    } else {
        m_editor->setText(m_editor->text().left(m_editor->cursorPosition()) + ch);
        m_editor->setCursorPosition(int(m_editor->text().length()));
        m_editor->SetModified(true);
    }
    if (list->BookmarkValid(keep))
        list->GotoBookmark(keep);
}

void TNukGrid::keyReleaseEvent(QKeyEvent *event)
{
    guarded(objectName(), [&] {
        TDataSet *ds = DataSet();
        TnukColumn *column = SelectedColumn();
        TField *field = SelectedField();
        if (event->key() == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && !ReadOnly && ds && ds->IsEditing() && column && field) {
            if (column->LookupDataset && !column->KeyFields.isEmpty())
                ds->FieldByName(GetToken(column->KeyFields, QStringLiteral(";"), 1)).Clear();
            else if (field->FieldKind() == TFieldKind::fkLookup && !field->KeyFields.isEmpty())
                ds->FieldByName(GetToken(field->KeyFields, QStringLiteral(";"), 1)).Clear();
        }
        if (OnKeyUp) {
            int key = event->key();
            OnKeyUp(*this, key, event->modifiers());
        }
    });
    QTableView::keyReleaseEvent(event);
}

// ----------------------------------------------------------------- mouse

void TNukGrid::mousePressEvent(QMouseEvent *event)
{
    guarded(objectName(), [&] {
        MouseDownShift = event->modifiers();
        m_mousePressed = true;
        m_editInPlace = true;
        BuildContextMenu();
        if (OnMouseDown)
            OnMouseDown(*this, event->button(), event->modifiers(), event->position().toPoint());
        TDataSet *ds = DataSet();
        const bool editing = ds && ds->IsEditing();
        SetEditing(editing);
        if ((Options & dgMultiSelect) && !m_selectedRows.isEmpty() && event->button() == Qt::RightButton) {
            if (m_menu)
                m_menu->popup(event->globalPosition().toPoint());
            return;
        }
        const QModelIndex index = indexAt(event->position().toPoint());
        if (editing && index.isValid() && index.row() != ds->CurrentRow())
            CheckAndPost(ds);
        else if (editing && index.isValid() && index.column() != m_selectedIndex)
            UpdateEditorData();
        // With rows already selected, Shift extends the selection: the
        // clicked row toggles as with Ctrl, and once selected it joins the
        // previously selected row by every row between them.
        const bool extend = (event->modifiers() & Qt::ShiftModifier) && !m_selectedRows.isEmpty();
        QTableView::mousePressEvent(event);
        if ((Options & dgMultiSelect) && event->button() == Qt::LeftButton && ds && ds->Active() && index.isValid()
            && !ds->IsEmpty()) {
            if ((event->modifiers() & Qt::ControlModifier) || extend) {
                const TBookmark b = ds->GetBookmark();
                const qsizetype at = m_selectedRows.indexOf(b);
                if (at >= 0) {
                    m_selectedRows.removeAt(at);
                    m_selectedModelRows.removeAll(ds->CurrentRow());
                } else {
                    SelectCurrentRow();
                    if (extend)
                        SelectRowsBetweenLastTwo();
                }
                viewport()->update();
            } else {
                // A plain click selects the clicked row alone.
                ClearSelectedRows();
                SelectCurrentRow();
            }
        }
        if (ds && ds->State() == TDataSetState::dsBrowse)
            HideEditor();
    });
}

void TNukGrid::mouseReleaseEvent(QMouseEvent *event)
{
    guarded(objectName(), [&] {
        m_columnMoved = false;
        m_lastMouseUpShift = event->modifiers();
        const QModelIndex index = indexAt(event->position().toPoint());
        const bool wasPressed = m_mousePressed;
        QTableView::mouseReleaseEvent(event);
        if (wasPressed && index.isValid() && event->button() == Qt::LeftButton)
            CellClick(index.column(), event->modifiers());
        if (OnMouseUp)
            OnMouseUp(*this, event->button(), event->modifiers(), event->position().toPoint());
    });
    m_mousePressed = false;
}

void TNukGrid::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    guarded(objectName(), [&] {
        if (OnMouseMove)
            OnMouseMove(*this, event->modifiers(), event->position().toPoint());
    });
}

void TNukGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    guarded(objectName(), [&] {
        if (OnDblClick)
            OnDblClick(*this);
    });
    event->accept();
}

bool TNukGrid::viewportEvent(QEvent *event)
{
    return QTableView::viewportEvent(event);
}

void TNukGrid::CellClick(int dataCol, Qt::KeyboardModifiers modifiers)
{
    if (dataCol < 0 || dataCol >= ColumnCount())
        return;
    TnukColumn &column = Columns(dataCol);
    if (OnCellClick)
        OnCellClick(column);
    TDataSet *ds = DataSet();
    TField *field = column.Field();
    if (!ds || !ds->Active() || !field || !IsBooleanColumn(column) || column.ReadOnly)
        return;
    if (ds->IsEditing()) {
        ToggleBoolean(column, *field);
        return;
    }
    if (ds->State() == TDataSetState::dsBrowse && ((modifiers & Qt::ControlModifier) || m_columnUpdateMode)
        && !ReadOnly) {
        ds->DisableControls();
        try {
            ds->Edit();
            if (column.ReadOnly || field->ReadOnly) {
                ds->Cancel();
            } else {
                ToggleBoolean(column, *field);
                CheckAndPost(ds);
            }
        } catch (const NukAbort &) {
            ds->Cancel();
        } catch (const std::exception &e) {
            AppException(objectName(), e);
            ds->Cancel();
        }
        ds->EnableControls();
    }
}

// ------------------------------------------------------------ button, pick list

void TNukGrid::EditButtonClick()
{
    TDataSet *ds = DataSet();
    TnukColumn *column = SelectedColumn();
    TField *field = SelectedField();
    if (!ds || !ds->IsEditing() || !column)
        return;
    if (BeforeHelpList)
        BeforeHelpList(column->LookupDataset);
    if ((field && field->ReadOnly) || (column->ReadOnly && !column->AllowClear)) {
        ShowMsg(LangText("Read only", "לקריאה בלבד"));
        return;
    }
    if (OnEditButtonClick) {
        const QVariant before = field ? field->Value() : QVariant();
        OnEditButtonClick(*this);
        // A value the handler chose (a search window's row) shows in the
        // open editor and stands when the cell is left; text typed before
        // the button gives way to it.
        if (field && ds->IsEditing() && field->Value() != before && m_editor && m_editor->isVisible()) {
            m_editor->setText(field->Text());
            m_editor->SetModified(false);
        }
    }
    if ((field && field->ReadOnly) || column->ReadOnly)
        return;
    OpenPickList();
}

void TNukGrid::OpenPickList()
{
    TDataSet *ds = DataSet();
    TnukColumn *column = SelectedColumn();
    TField *field = SelectedField();
    if (!ds || !column || !field)
        return;
    TDataSet *list = column->LookupDataset ? column->LookupDataset : field->LookupDataSet;
    if (!list || !ShowHelpList)
        return;
    const QString listKeys = column->LookupDataset ? column->LookupKeyFields : field->LookupKeyFields;
    const QString result = column->LookupDataset ? column->LookupResultField : field->LookupResultField;
    const QString targets = column->LookupDataset ? column->KeyFields : field->KeyFields;
    const QVariantList saved = fieldValues(*ds, targets);
    bool readOnly = false;
    if (auto *q = qobject_cast<TQuery *>(ds))
        readOnly = IsInSemicolonListCI(field->FieldName(), q->ReadOnlyHelpListFields);
    const QString shown = column->DisplayFields.isEmpty() ? listKeys + QLatin1Char(';') + result : column->DisplayFields;
    if (ShowHelpList(*this, *list, shown, column->DisplayFieldsWidth, QPoint(HelpListLeft, HelpListTop), readOnly)
        && !readOnly && ds->IsEditing())
        putFieldValues(*ds, targets, fieldValues(*list, listKeys));
    if (ds->IsEditing() && fieldValues(*ds, targets) != saved) {
        ShowEditor();
        if (m_editor) {
            m_editor->setText(field->Text());
            m_editor->SetModified(true);
        }
    }
}
