/*
 * Edits one grid cell in place with a line editor that can carry a button for a pick list, a
 * lookup list or the grid's own edit action. UpdateEditStyle derives the style from the selected
 * column, and the button, the popup and the key handling all go by it, so it has to run before
 * they are used for another column. A choice in the popup comes back through ListClosed, which
 * writes it to the field and then shows the field's text. Keys are first checked for the editor's
 * own commands, then offered to the grid, and what remains is ordinary typing.
 */
#include "NukInplaceEdit.h"

#include "NukGrid.h"
#include "PopupListbox.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/DataSet.h"
#include "platform/db/FieldText.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

TNukInplaceEdit::TNukInplaceEdit(TNukGrid *grid)
    : QLineEdit(grid->viewport()), m_grid(grid), m_button(new QToolButton(this))
{
    setFrame(false);
    // textEdited is sent for the user's edits but not for setText, so text loaded by code does not
    // count as a change.
    connect(this, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    // Without focus of its own the button leaves the caret in the editor when it is clicked.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->hide();
    // A list drops down at the press; the edit button fires at the release
    // over it, as buttons do.
    connect(m_button, &QToolButton::pressed, this, [this] {
        if (m_style == TEditStyle::esPickList || m_style == TEditStyle::esDataList)
            PressButton();
    });
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_style == TEditStyle::esEllipsis)
            PressButton();
    });
}

void TNukInplaceEdit::UpdateEditStyle()
{
    // Starts from the plain style, so a column that meets none of the conditions below ends up
    // without a button.
    m_style = TEditStyle::esSimple;
    TnukColumn *column = m_grid->SelectedColumn();
    TField *field = column ? column->Field() : nullptr;
    if (column && column->ButtonStyle == TColumnButtonStyle::cbsEllipsis) {
        m_style = TEditStyle::esEllipsis;
    } else if (column && field && column->ButtonStyle == TColumnButtonStyle::cbsAuto) {
        if (field->FieldKind() == TFieldKind::fkLookup) {
            TDataSet *ds = field->DataSet();
            // A choice in a lookup list is written to the key fields, so what has to be writable
            // is the key and not the lookup field itself. The first name in KeyFields is the one
            // tested.
            TField *key = ds->FindField(GetToken(field->KeyFields, QStringLiteral(";"), 1));
            if (key && !key->ReadOnly && !column->ReadOnly && !m_grid->ReadOnly && ds->Active()
                && field->LookupDataSet)
                m_style = TEditStyle::esDataList;
        } else if (!column->PickList.isEmpty() && !column->ReadOnly) {
            m_style = TEditStyle::esPickList;
        }
    }
    // An open list belongs to the earlier style. Closing it with false discards its selection.
    if (m_style != TEditStyle::esPickList && m_style != TEditStyle::esDataList && ListVisible())
        m_list->CloseUp(false);
    if (m_style == TEditStyle::esSimple) {
        m_button->hide();
    } else {
        m_button->setArrowType(m_style == TEditStyle::esEllipsis ? Qt::NoArrow : Qt::DownArrow);
        m_button->setText(m_style == TEditStyle::esEllipsis ? QStringLiteral("...") : QString());
        m_button->show();
    }
    PlaceButton();
}

void TNukInplaceEdit::PlaceButton()
{
    // The button is as wide as a scroll bar and sits at the end of the text, with a margin that
    // keeps the text from running under it. At width 120 and extent 16 it starts at 104 with a
    // right margin of 16; right to left it starts at 0 and the margin is on the left.
    const int w = m_style == TEditStyle::esSimple ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const bool rtl = isRightToLeft();
    if (w > 0)
        m_button->setGeometry(rtl ? 0 : width() - w, 0, w, height());
    setTextMargins(rtl ? w : 0, 0, rtl ? 0 : w, 0);
}

void TNukInplaceEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

void TNukInplaceEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        PlaceButton();
}

void TNukInplaceEdit::hideEvent(QHideEvent *event)
{
    // The list must not outlast the cell it belongs to; it closes without taking a choice.
    if (ListVisible())
        m_list->CloseUp(false);
    QLineEdit::hideEvent(event);
}

// Null until DropDown has created the list for the first time.
TPopupListbox *TNukInplaceEdit::ActiveList() const
{
    return m_list;
}

bool TNukInplaceEdit::ListVisible() const
{
    return m_list && m_list->isVisible();
}

void TNukInplaceEdit::PressButton()
{
    switch (m_style) {
    case TEditStyle::esEllipsis:
        m_grid->EditButtonClick();
        break;
    case TEditStyle::esPickList:
    case TEditStyle::esDataList:
        // The same button opens and closes the list, and closing this way takes no choice.
        if (ListVisible())
            m_list->CloseUp(false);
        else
            DropDown();
        break;
    case TEditStyle::esSimple:
        break;
    }
}

void TNukInplaceEdit::DropDown()
{
    TnukColumn *column = m_grid->SelectedColumn();
    TField *field = column ? column->Field() : nullptr;
    if (ListVisible() || !field || (m_style != TEditStyle::esPickList && m_style != TEditStyle::esDataList))
        return;
    // The list is created at the first use, owned by the editor and then reused, which is why its
    // items, font and direction are set again each time.
    if (!m_list) {
        m_list = new TPopupListbox(this);
        // The press that closes the list must not open it again.
        m_list->setAttribute(Qt::WA_NoMouseReplay);
        connect(m_list, &TPopupListbox::ClosedUp, this, &TNukInplaceEdit::ListClosed);
    }
    m_list->clear();
    m_list->setFont(m_grid->font());
    m_list->setLayoutDirection(layoutDirection());
    // With -1 no item is current, so closing the list without picking one leaves ListClosed
    // nothing to write.
    int current = -1;
    if (m_style == TEditStyle::esPickList) {
        m_list->addItems(column->PickList);
        if (!field->IsNull()) {
            for (int i = 0; i < column->PickList.size() && current < 0; ++i) {
                if (column->PickList[i].compare(field->Text(), Qt::CaseInsensitive) == 0)
                    current = i;
            }
        }
    } else {
        TDataSet *list = field->LookupDataSet;
        if (!list || !list->Active())
            return;
        TField &result = list->FieldByName(field->LookupResultField);
        const QVariant keys = GetFieldValues(*field->DataSet(), field->KeyFields);
        for (int row = 0; row < list->RecordCount(); ++row) {
            // The display text and the keys are read inside WithRow, so they belong to that row.
            // The keys are stored with the item because ListClosed writes them, not the text. Each
            // row adds one item, so the row number also serves as the item's index.
            list->WithRow(row, [&] {
                auto *item = new QListWidgetItem(result.DisplayText(), m_list);
                const QVariant rowKeys = GetFieldValues(*list, field->LookupKeyFields);
                item->setData(Qt::UserRole, rowKeys);
                if (current < 0 && rowKeys == keys)
                    current = row;
            });
        }
    }
    m_list->setCurrentRow(current);
    // At most DropDownRows rows high, at least the cell wide, widened to the
    // widest item.
    const int count = m_list->count();
    // With DropDownRows at 8, thirty items give 8 rows and three items give 3. An empty list still
    // gets one row, and its height then comes from the font, as there is no item to measure.
    const int rows = qMax(1, qMin(count, qMax(1, column->DropDownRows)));
    const int rowHeight = count > 0 ? m_list->sizeHintForRow(0) : m_list->fontMetrics().height() + 2;
    const int frame = 2 * m_list->frameWidth();
    int widest = 0;
    for (int i = 0; i < count; ++i)
        widest = qMax(widest, m_list->fontMetrics().horizontalAdvance(m_list->item(i)->text()));
    // Room for a scroll bar is added only when not all items fit.
    const int bar = count > rows ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    const int w = qMax(width(), widest + 8 + bar + frame);
    const int h = rows * rowHeight + frame;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // Right to left, the right edges line up and extra width grows to the left: a cell at 300, 100
    // wide, with a list of 180 puts the list at 220, so both end at 400.
    const int x = isRightToLeft() ? origin.x() + width() - w : origin.x();
    int y = origin.y() + height();
    // A list that would pass the bottom of the screen opens above the cell instead, its lower edge
    // at the cell's top.
    if (const QScreen *s = screen(); s && y + h > s->geometry().bottom())
        y = origin.y() - h;
    m_list->setGeometry(x, y, w, h);
    m_list->show();
    m_list->setFocus();
    if (current >= 0)
        m_list->scrollToItem(m_list->item(current));
}

void TNukInplaceEdit::ListClosed(bool accept)
{
    TnukColumn *column = m_grid->SelectedColumn();
    TField *field = column ? column->Field() : nullptr;
    QListWidgetItem *item = m_list ? m_list->currentItem() : nullptr;
    if (!accept || !item || !field || isReadOnly() || m_grid->ReadOnly)
        return;
    TDataSet *ds = field->DataSet();
    if (!ds->Active())
        return;
    // The dataset must be in edit mode before a field can be written.
    if (!ds->IsEditing())
        ds->Edit();
    // A lookup choice writes the stored keys to the key fields; a pick list choice writes its text
    // to the field.
    if (m_style == TEditStyle::esDataList)
        PutFieldValues(*ds, field->KeyFields, item->data(Qt::UserRole));
    else
        field->SetText(item->text());
    // The field holds the choice; the editor shows it and has nothing of
    // its own to write.
    setText(field->Text());
    m_modified = false;
    selectAll();
}

// Decides which keys belong to the grid. The keypad flag is dropped so that keypad keys count as
// unmodified. Delete and F go to the grid only with Ctrl; without it they stay with the editor.
static bool goesToGrid(const QKeyEvent *e, const QLineEdit *edit)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_Insert:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F9:
    case Qt::Key_F12:
        return true;
    case Qt::Key_Delete:
        return mods == Qt::ControlModifier;
    case Qt::Key_F:
        return mods == Qt::ControlModifier;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Inside the text the arrows move the caret; a whole selection or an
        // empty editor lets them move between columns.
        return edit->text().isEmpty() || edit->selectedText() == edit->text();
    default:
        return false;
    }
}

bool TNukInplaceEdit::event(QEvent *e)
{
    // Tab walks the grid's columns, not the form's controls.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // QWidget's event handling would use Tab to move the focus before keyPressEvent saw it, so
        // it is passed on here and reported as handled.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TNukInplaceEdit::keyPressEvent(QKeyEvent *e)
{
    TnukColumn *column = m_grid->SelectedColumn();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->matches(QKeySequence::Paste) && !isReadOnly()) {
        // A cell copied from a spreadsheet ends with a line break: paste one value.
        QString text = QApplication::clipboard()->text();
        // The clipboard itself is changed, because the paste takes place later in QLineEdit and
        // reads it again. Only the last break goes: two characters for \r\n, one for \n.
        if (text.endsWith(QLatin1String("\r\n")) || text.endsWith(QLatin1Char('\n'))) {
            text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
            QApplication::clipboard()->setText(text);
        }
    }
    // This has to come before goesToGrid, which would give the arrow to the grid whatever its
    // modifiers. The same holds for Ctrl+Enter below.
    if ((m_style == TEditStyle::esPickList || m_style == TEditStyle::esDataList)
        && (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && mods == Qt::AltModifier) {
        PressButton();
        return;
    }
    if (m_style == TEditStyle::esEllipsis && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && mods == Qt::ControlModifier) {
        PressButton();
        return;
    }
    if (e->key() == Qt::Key_Delete && mods == Qt::NoModifier && column && column->AllowClear) {
        clear();
        if (TField *f = column->Field(); f && f->DataSet()->IsEditing())
            f->Clear();
        return;
    }
    if (e->key() == Qt::Key_F7 && !text().isEmpty()) {
        const QString t = text();
        // The first character decides the direction for the whole text: Hebrew is turned into the
        // English keys, anything else into Hebrew.
        const QString converted = IsHebrewChar(t[0]) ? HebToEngKeys(t) : EngKeysToHeb(t);
        setText(converted);
        // setText does not send textEdited, so the change is marked by hand.
        m_modified = true;
        if (TField *f = column ? column->Field() : nullptr; f && f->DataSet()->IsEditing())
            SetTypedText(*f, converted, m_grid->ColumnTitleForMessages(column->Index()));
        return;
    }
    if (goesToGrid(e, this)) {
        m_grid->GridKey(e->key(), e->modifiers(), e->text());
        return;
    }
    const QString typed = e->text();
    // The grid can refuse a character before it reaches the text: a false from GridKeyPress drops
    // the key. Backspace is passed as character 8; other control characters are not offered.
    if (!typed.isEmpty() && (typed[0] >= QLatin1Char(' ') || e->key() == Qt::Key_Backspace)) {
        if (!m_grid->GridKeyPress(e->key() == Qt::Key_Backspace ? QChar(8) : typed[0]))
            return;
    }
    QLineEdit::keyPressEvent(e);
}

void TNukInplaceEdit::keyReleaseEvent(QKeyEvent *e)
{
    QLineEdit::keyReleaseEvent(e);
    // The grid is told of the release of Delete as well, after the editor has handled it.
    if (e->key() == Qt::Key_Delete)
        m_grid->keyReleaseEvent(e);
}
