/*
 * Ties a line edit to a field of a dataset. The data source's signals refresh the text through
 * ResetToField; keys enter at keyPressEvent, which either matches a row and writes its key fields
 * at once, or lets the text be edited and leaves the writing to writeField. Two flags keep the
 * sides apart: m_modified marks a text completed from a matched row, m_dataModified a typed text
 * not yet written. While either is set ResetToField leaves the text alone, so code that wants the
 * field's value back clears the flag first.
 */
#include "NukListBox.h"
#include "NukListBoxNoDb.h"

#include "FieldDataLink.h"
#include "Hlp.h"
#include "core/data/Query.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/forms/ExceptionGuard.h"

#include <QKeyEvent>

TNukListBox::TNukListBox(QWidget *parent)
    : QLineEdit(parent)
{
}

void TNukListBox::SetDataSource(TDataSource *source)
{
    // The old connections go first; otherwise a box moved to another source would still answer the
    // signals of the former one.
    for (const auto &c : m_links)
        disconnect(c);
    m_links.clear();
    m_source = source;
    if (source) {
        m_links << connect(source, &TDataSource::dataChanged, this, [this] { ResetToField(); });
        m_links << connect(source, &TDataSource::dataSetChanged, this, [this] { ResetToField(); });
        m_links << connect(source, &TDataSource::stateChanged, this, [this] {
            if (DataSet() && !DataSet()->IsEditing()) {
                // Saved or cancelled: typing not written is dropped.
                m_dataModified = false;
                ResetToField();
            }
        });
        // A post (Save while the box still has the focus) takes the typed
        // text first; a text the field refuses stops the post.
        if (TDataSet *ds = source->DataSet())
            m_links << connect(ds, &TDataSet::updateRecordRequested, this, [this] {
                if (!writeField())
                    throw NukAbort();
            });
    }
    ResetToField();
}

void TNukListBox::SetDataField(const QString &name)
{
    m_dataField = name;
    ResetToField();
}

TDataSet *TNukListBox::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

TField *TNukListBox::Field() const
{
    TDataSet *ds = DataSet();
    return ds && ds->Active() && !m_dataField.isEmpty() ? ds->FindField(m_dataField) : nullptr;
}

void TNukListBox::ResetToField()
{
    // Starting an edit or writing a key field can raise the signals that lead here, and they must
    // not wipe out what the user is typing.
    if (m_modified || m_dataModified)
        return;
    TField *field = Field();
    // The focused box shows Text, the form that keyPressEvent compares with the box's content when
    // an edit starts; without the focus it shows DisplayText.
    setText(field ? (hasFocus() ? field->Text() : field->DisplayText()) : QString());
}

bool TNukListBox::LookupMode() const
{
    if (LookupDataset)
        return true;
    TField *field = Field();
    return field && field->FieldKind() == TFieldKind::fkLookup;
}

TDataSet *TNukListBox::EffectiveLookupDataset() const
{
    // The box's own definition is taken as a whole. Once LookupDataset is set, the methods below
    // return the box's own names even when they are empty, so its dataset is not mixed with the
    // field's keys.
    if (LookupDataset)
        return LookupDataset;
    TField *field = Field();
    return field && field->FieldKind() == TFieldKind::fkLookup ? field->LookupDataSet : nullptr;
}

QString TNukListBox::EffectiveKeyFields() const
{
    if (LookupDataset)
        return KeyFields;
    TField *field = Field();
    return field && field->FieldKind() == TFieldKind::fkLookup ? field->KeyFields : QString();
}

QString TNukListBox::EffectiveLookupKeyFields() const
{
    if (LookupDataset)
        return LookupKeyFields;
    TField *field = Field();
    return field && field->FieldKind() == TFieldKind::fkLookup ? field->LookupKeyFields : QString();
}

QString TNukListBox::EffectiveResultField() const
{
    if (LookupDataset)
        return LookupResultField;
    TField *field = Field();
    return field && field->FieldKind() == TFieldKind::fkLookup ? field->LookupResultField : QString();
}

void TNukListBox::DefaultDisplayFields()
{
    if (!LookupDataset)
        return;
    // With LookupKeyFields "Pr;Tpr" and LookupResultField "Teur" this gives "Pr;Teur". Columns and
    // widths are filled in separately, so one that the opener has set is kept.
    if (DisplayFields.isEmpty())
        DisplayFields = GetToken(LookupKeyFields, QStringLiteral(";"), 1) + QLatin1Char(';') + LookupResultField;
    if (DisplayFieldsWidth.isEmpty())
        DisplayFieldsWidth = QStringLiteral("50;200");
}

bool TNukListBox::fieldReadOnly() const
{
    TField *field = Field();
    return field && field->ReadOnly;
}

void TNukListBox::requestEdit()
{
    TDataSet *ds = DataSet();
    // A record already in edit state returns here, so the two events run only around a real
    // attempt to start an edit.
    if (!ds || ds->IsEditing())
        return;
    if (BeforeEditDataset)
        BeforeEditDataset(*this);
    try {
        ds->Edit();
    } catch (...) {
        // The closing event runs on failure too, so that whatever BeforeEditDataset prepared can
        // be undone in it; the exception still reaches the caller.
        if (AfterTryingEditDataset)
            AfterTryingEditDataset(*this);
        throw;
    }
    if (AfterTryingEditDataset)
        AfterTryingEditDataset(*this);
}

void TNukListBox::clearKeyFields()
{
    const QString keys = EffectiveKeyFields();
    // Without key fields there is nothing to clear, and the record is not put into edit state for
    // nothing.
    if (keys.isEmpty() || !DataSet())
        return;
    requestEdit();
    ClearFields(*DataSet(), keys);
}

bool TNukListBox::typeCharacter(QChar ch)
{
    TDataSet *ds = DataSet();
    TField *field = Field();
    TDataSet *lookup = EffectiveLookupDataset();
    const bool lookupMode = LookupMode();
    // The part already accepted plus the new character: with "abcd" shown and "cd" selected as the
    // completion, typing c searches for "abc".
    const QString candidate = TypedPrefix(*this) + ch;
    if (lookup) {
        if (!m_modified && OnNeedHelp)
            OnNeedHelp(*this);
        const QString searched = lookupMode ? EffectiveResultField() : m_dataField;
        // The search moves the lookup dataset, which others may be showing, so its row is kept and
        // put back both after a match and when the writing fails.
        const TBookmark mark = lookup->GetBookmark();
        if (LocateText(*lookup, searched, candidate)) {
            const QString found = lookup->FieldByName(searched).AsString();
            try {
                if (ds && !ds->IsEditing())
                    requestEdit();
                // Asked after requestEdit because its events can change the read-only state. The
                // abort passes through the catch below, which puts the lookup row back.
                if (fieldReadOnly() || isReadOnly())
                    throw NukAbort();
                if (lookupMode && ds) {
                    const QStringList targets = EffectiveKeyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts);
                    const QStringList sources = EffectiveLookupKeyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts);
                    // Keys are copied by position, the first source into the first target; when
                    // one list is longer, its surplus names are ignored.
                    for (int i = 0; i < targets.size() && i < sources.size(); ++i)
                        ds->FieldByName(targets.at(i)).SetValue(lookup->FieldByName(sources.at(i)).Value());
                }
            } catch (...) {
                if (lookup->BookmarkValid(mark))
                    lookup->GotoBookmark(mark);
                throw;
            }
            m_modified = true;
            setText(found);
            // The negative length selects backwards from the end and leaves the cursor after the
            // typed part. For "abcde" found by "abc" it is setSelection(5, -2): "de" is selected,
            // and the next character replaces it.
            setSelection(found.size(), candidate.size() - found.size());
            if (lookup->BookmarkValid(mark))
                lookup->GotoBookmark(mark);
        }
        // True without a match as well: the character is swallowed and the text stays as it was.
        return true;
    }
    // A Circular box searches its own dataset and stays on the row found, so no bookmark is taken
    // and no field is written.
    if (Circular && ds && field && LocateText(*ds, m_dataField, candidate)) {
        const QString found = field->Text();
        m_modified = true;
        setText(found);
        setSelection(found.size(), candidate.size() - found.size());
    }
    // Without a match a Circular box still swallows the character, while a plain box returns false
    // and lets the line edit insert it.
    return Circular;
}

void TNukListBox::keyPressEvent(QKeyEvent *event)
{
    TDataSet *ds = DataSet();
    if (fieldReadOnly())
        return;
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        GuardedCall([this] { DoDropDown(); }, objectName());
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && !isReadOnly()
        && !EffectiveKeyFields().isEmpty()) {
        GuardedCall([this] { clearKeyFields(); }, objectName());
        return;
    }
    // A read-only box still gets its cursor and copy keys from the line edit, while a read-only
    // field has ignored every key above. Alt+Down is handled earlier, so that DoDropDown can
    // answer with its notice.
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const bool lookupMode = LookupMode();
    if (event->key() == Qt::Key_Escape) {
        // A plain edit does not set m_modified, so its Escape comes here too: the record is
        // cancelled, and the stateChanged handler drops the typed text.
        if (!m_modified && ds && ds->IsEditing()) {
            GuardedCall([ds] { ds->Cancel(); }, objectName());
            return;
        }
        if (lookupMode && m_modified) {
            const QString first = GetToken(EffectiveKeyFields(), QStringLiteral(";"), 1);
            GuardedCall([&] {
                if (ds && !first.isEmpty())
                    ds->FieldByName(first).SetValue(m_escValue);
            }, objectName());
            // Cleared before ResetToField, which would otherwise keep the typed text.
            m_modified = false;
            ResetToField();
            return;
        }
    }
    // Taken again at each key until a character matches. From then on m_modified holds it still,
    // so Escape finds the key from before the typing and not that of an earlier match.
    if (lookupMode && !m_modified && ds && ds->Active()) {
        const QString first = GetToken(EffectiveKeyFields(), QStringLiteral(";"), 1);
        if (TField *key = first.isEmpty() ? nullptr : ds->FindField(first))
            m_escValue = key->Value();
    }
    const QString typed = event->text();
    // Codes up to 31 are control characters, and Ctrl or Alt makes the key a shortcut; neither is
    // text to search for.
    const bool printable = !typed.isEmpty() && typed.at(0).unicode() > 31
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable) {
        bool consumed = false;
        GuardedCall([&] { consumed = typeCharacter(typed.at(0)); }, objectName());
        // With a lookup dataset the character ends here even if typeCharacter did not get as far
        // as returning true; the line edit would otherwise insert text that belongs to no row.
        if (consumed || EffectiveLookupDataset())
            return;
    } else if (Circular && event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter && !typed.isEmpty()
               && typed.at(0).unicode() > 31) {
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        FocusNextControl(this, false);
        return;
    }
    if (Circular && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete))
        return;
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    if (text() != before && !LookupMode() && !Circular) {
        // A plain data-aware edit: the record goes into edit state and the
        // text is written into the field when the box is left. Marked first:
        // starting the edit may read the row again, and the box keeps what
        // was typed.
        TDataSet *ds = DataSet();
        TField *field = Field();
        // Only the key that starts the edit can make the comparison below; at later keys the box
        // already differs from the field because of the typing.
        const bool started = ds && field && !ds->IsEditing();
        // Read before requestEdit, which may bring a newer value. If the box showed 10 and the
        // reread field says 20, the texts differ and 10 is stored as the value read; if it still
        // says 10, nothing is stored.
        const QVariant shown = field ? field->Value() : QVariant();
        m_dataModified = true;
        GuardedCall([this] { requestEdit(); }, objectName());
        // When another user changed this very field meanwhile, the text was
        // typed over the value shown before: that value stays the one read,
        // so the save is refused instead of writing over the other change.
        if (started && ds->State() == TDataSetState::dsEdit && field->Text() != before)
            ds->StoreReadValues({{field->Index(), shown}});
    }
}

bool TNukListBox::writeField()
{
    if (!m_dataModified)
        return true;
    TField *field = Field();
    // With no record in edit state there is nothing to write into, so the text is dropped and the
    // caller goes on as if it had been written.
    if (!field || !DataSet() || !DataSet()->IsEditing()) {
        m_dataModified = false;
        return true;
    }
    // A refused text stays in the box, which keeps the focus.
    if (!TFieldDataLink::WriteTypedText(*field, text(), this))
        return false;
    // Cleared only once the field has taken the text; after a refusal the flag stays set and
    // ResetToField keeps the text in the box.
    m_dataModified = false;
    return true;
}

void TNukListBox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (layoutDirection() == Qt::RightToLeft)
        RightAlignEdit(this);
}

void TNukListBox::focusOutEvent(QFocusEvent *event)
{
    // Cleared first so that ResetToField at the end can show the field's value again. A text still
    // waiting to be written is held by m_dataModified instead.
    m_modified = false;
    // Another window coming to the front (the message that refuses this
    // box's text, another program) does not leave the box: its text stays
    // for the post, or for the user, and is not refused a second time.
    if (event->reason() != Qt::ActiveWindowFocusReason)
        writeField();
    QLineEdit::focusOutEvent(event);
    ResetToField();
}

void TNukListBox::DoDropDown()
{
    TDataSet *ds = DataSet();
    TField *field = Field();
    if (!ds || !field)
        return;
    if (fieldReadOnly() || isReadOnly()) {
        ShowMsg(QStringLiteral("לקריאה בלבד."));
        throw NukAbort();
    }
    // The edit starts before the list is shown, so a record that cannot be edited stops here and
    // not after the user has chosen.
    requestEdit();
    if (OnNeedHelp)
        OnNeedHelp(*this);
    if (BeforeDropDown)
        BeforeDropDown(*this);
    // Asked a second time because the events above may have made the field or the box read-only;
    // this time it ends without a message.
    if (fieldReadOnly() || isReadOnly())
        throw NukAbort();
    bool readOnly = ReadOnlyHelpList;
    if (auto *query = qobject_cast<TQuery *>(ds))
        readOnly = readOnly || IsInSemicolonListCI(m_dataField, query->ReadOnlyHelpListFields);
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    TDataSet *lookup = EffectiveLookupDataset();
    // The box's own form is passed over while it reports that it is waiting, and a free one is
    // taken in its place.
    THlp *form = HelpForm && !HelpForm->IsWaiting() ? HelpForm.data() : THlp::GetFreeHelpForm();
    if (LookupMode() && lookup) {
        SetHlpDefault(form);
        form->setWindowTitle(THlp::ListTitle());
        DefaultDisplayFields();
        if (!DisplayFields.isEmpty()) {
            form->ShowHelpList(ds, *lookup, EffectiveKeyFields(), EffectiveLookupKeyFields(), DisplayFields,
                               DisplayFieldsWidth, origin.x(), origin.y() + height(), readOnly);
        } else {
            // Reached only by a lookup field without columns set on the box, since
            // DefaultDisplayFields has given a box with its own LookupDataset at least two.
            form->Lookup(*field, origin.x(), origin.y() + height(), readOnly);
        }
        if (AfterHelpListClosed)
            AfterHelpListClosed(*this);
        setFocus();
        ResetToField();
        selectAll();
        return;
    }
    if (!Circular)
        return;
    SetHlpDefault(form);
    form->setWindowTitle(THlp::ListTitle());
    form->ResetGrid();
    form->init(*field, origin.x(), origin.y());
    form->SetTwoColumns(m_dataField, m_dataField);
    // The bound field is both the source of the list and its target, as the box chooses among the
    // records of its own dataset.
    form->getfromlist(*field, *field, origin.x(), origin.y(), readOnly);
    ResetToField();
    selectAll();
}
