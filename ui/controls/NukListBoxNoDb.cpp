/*
 * Completes typed text from a lookup dataset without a record behind the box: the result stays in
 * the text, with the matching code cached in CodeText and CodeIsNull. A change of the text, typed
 * or set by code, leads to change(), which updates the linked box, then the cached code, and calls
 * OnChange last. The methods that must stay quiet raise m_changeDetached around their work. The
 * code is read from the lookup's current row, so that row has to be right before the text is set.
 */
#include "NukListBoxNoDb.h"

#include "Hlp.h"
#include "core/data/Query.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/DatasetHelpers.h"
#include "platform/db/DataSet.h"
#include "platform/forms/ExceptionGuard.h"

#include <QGuiApplication>
#include <QKeyEvent>

QString TypedPrefix(const QLineEdit &edit)
{
    // With "abcd" shown and "cd" selected this gives "ab"; without a selection it is the text left
    // of the cursor.
    return edit.text().left(edit.hasSelectedText() ? edit.selectionStart() : edit.cursorPosition());
}

TNukListBoxNoDb::TNukListBoxNoDb(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_changeDetached)
            GuardedCall([this] { change(); }, objectName());
    });
}

void TNukListBoxNoDb::SetLookupDataset(TDataSet *dataSet)
{
    m_lookupDataset = dataSet;
    RefreshText();
}

void TNukListBoxNoDb::SetLookupField(const QString &field)
{
    m_lookupField = field;
    RefreshText();
}

void TNukListBoxNoDb::setTextDetached(const QString &text)
{
    const bool was = m_changeDetached;
    // The former state is put back rather than false, so a call made while changes are already
    // detached does not attach them too early.
    m_changeDetached = true;
    setText(text);
    m_changeDetached = was;
}

void TNukListBoxNoDb::RefreshText()
{
    // A closed dataset or an unset field leaves the text as it is instead of clearing it.
    if (!m_lookupDataset || !m_lookupDataset->Active() || m_lookupField.isEmpty())
        return;
    TField *field = m_lookupDataset->FindField(m_lookupField);
    if (!field)
        return;
    setText(ShowDisplayText ? field->DisplayText() : field->AsString());
}

void TNukListBoxNoDb::OpenAndRefresh()
{
    const bool was = m_changeDetached;
    m_changeDetached = true;
    try {
        if (m_lookupDataset)
            m_lookupDataset->Open();
        RefreshText();
    } catch (...) {
        // Restored on failure too; otherwise a list that failed to open would leave the box silent
        // for good.
        m_changeDetached = was;
        throw;
    }
    m_changeDetached = was;
}

// As change() does not run, the cached code and the linked box keep their values.
void TNukListBoxNoDb::ClearSilently() { setTextDetached(QString()); }

void TNukListBoxNoDb::DisplayAllVisibleFields()
{
    DisplayFields.clear();
    DisplayFieldsWidth.clear();
    if (!m_lookupDataset)
        return;
    for (int i = 0; i < m_lookupDataset->FieldCount(); ++i) {
        if (!m_lookupDataset->Fields(i).Visible)
            continue;
        // Names and widths grow together, one width for each visible field: Tpr and Teur give
        // "Tpr;Teur;" and "100;100;".
        DisplayFields += m_lookupDataset->Fields(i).FieldName() + QLatin1Char(';');
        DisplayFieldsWidth += QStringLiteral("100;");
    }
}

void TNukListBoxNoDb::change()
{
    if (ListBoxToUpdate) {
        if (text().isEmpty())
            ListBoxToUpdate->setText(QString());
        else if (m_lookupDataset && !m_lookupDataset->Name().isEmpty())
            ListBoxToUpdate->setText(m_lookupDataset->FieldByName(ListBoxToUpdateField).AsString());
    }
    if (m_lookupDataset && !m_lookupDataset->Name().isEmpty() && !LookupCod.isEmpty()) {
        try {
            auto *query = qobject_cast<TQuery *>(m_lookupDataset.data());
            // A closed query is opened only when it has SQL text, so a list not yet set up is not
            // run.
            if (!m_lookupDataset->Active() && query && !query->SQL.Text().trimmed().isEmpty()) {
                try {
                    query->Open();
                } catch (...) {
                    // A list that cannot open leaves the cached code empty.
                }
            }
            // The code comes from the current row and is not searched for by the box's text.
            TField &cod = m_lookupDataset->FieldByName(LookupCod);
            CodeIsNull = cod.IsNull();
            CodeText = cod.AsString();
        } catch (...) {
            // A code that cannot be read counts as null, so the code of an earlier row does not
            // linger.
            CodeIsNull = true;
            CodeText.clear();
        }
    }
    // Called last, so the handler already finds the new code and the linked box updated.
    if (OnChange)
        OnChange(*this);
}

void TNukListBoxNoDb::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        GuardedCall([this] { DoNeedHelp(); }, objectName());
        return;
    }
    // Follows the text until a match sets m_modified; Escape then brings back what stood there
    // before the completion.
    if (!m_modified)
        m_escText = text();
    if (event->key() == Qt::Key_Escape && m_modified) {
        setText(m_escText);
        m_modified = false;
        return;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).unicode() > 31
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && m_lookupDataset && !m_lookupField.isEmpty()) {
        GuardedCall([&] {
            const QString candidate = TypedPrefix(*this) + typed.at(0);
            const TBookmark mark = m_lookupDataset->GetBookmark();
            if (LocateText(*m_lookupDataset, m_lookupField, candidate)) {
                m_modified = true;
                // Setting a different text runs change() at once, while the lookup still stands on
                // the match, so the code cached is that of the found row. Going back to the
                // bookmark therefore has to come after it.
                setText(m_lookupDataset->FieldByName(m_lookupField).AsString());
                setSelection(text().size(), candidate.size() - text().size());
                if (ReturnToStartingPosition && m_lookupDataset->BookmarkValid(mark))
                    m_lookupDataset->GotoBookmark(mark);
            }
        }, objectName());
        // The character is swallowed even without a match, so the text stays as it was.
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        FocusNextControl(this, false);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TNukListBoxNoDb::DoNeedHelp()
{
    if (OnNeedHelp)
        OnNeedHelp(*this);
    if (!m_lookupDataset)
        return;
    if (BeforeHelpListOpen)
        BeforeHelpListOpen(*this);
    THlp *form = HelpForm && !HelpForm->IsWaiting() ? HelpForm.data() : THlp::GetFreeHelpForm();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // In a right-to-left layout the list is given the box's right edge: a box at 300 that is 120
    // wide passes 420, otherwise 300.
    const int x = origin.x() + (QGuiApplication::layoutDirection() == Qt::RightToLeft ? width() : 0);
    const int y = origin.y() + height();
    try {
        if (!DisplayFields.isEmpty()) {
            form->ShowHelpList(nullptr, *m_lookupDataset, {}, {}, DisplayFields, DisplayFieldsWidth, x, y,
                               ReadOnlyHelpList);
            if (form->LastResult == 1) {
                // The text is refreshed quietly and change() is then called directly, so it runs
                // exactly once. Two rows can share a name and differ in code; the text would then
                // stay equal, textChanged would not fire, and the cached code would remain that of
                // the former row.
                const bool was = m_changeDetached;
                m_changeDetached = true;
                RefreshText();
                m_changeDetached = was;
                change();
            }
        } else {
            form->setWindowTitle(THlp::ListTitle());
            form->ResetGrid();
            form->init(m_lookupDataset->FieldByName(m_lookupField), x, y);
            form->SetTwoColumns(LookupCod, LookupTeur);
            form->getval(m_lookupDataset->FieldByName(m_lookupField), this, x, y, ReadOnlyHelpList);
        }
    } catch (...) {
        // The closing event runs on failure as well, so that what BeforeHelpListOpen prepared can
        // be undone.
        if (AfterHelpListClosed)
            AfterHelpListClosed(*this);
        throw;
    }
    if (AfterHelpListClosed)
        AfterHelpListClosed(*this);
}
