/*
 * Reads, writes, compares and copies dataset fields named in ';' lists, keeps a record buffer for
 * copy and paste, finds records by leading text, opens related datasets and turns typed text into
 * field values. The list functions split names the same way and pair them with values by position,
 * but differ in how they treat lists of unequal length. SaveRecordValues fills one static buffer
 * that RestoreRecordValues reads back by field index, not by name, so both datasets need the same
 * field order for values to land correctly.
 */
#include "DatasetHelpers.h"

#include "DateHelpers.h"
#include "TextHelpers.h"
#include "core/data/NukParam.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/WallClock.h"

#include <array>

namespace {

// Empty parts are dropped: "A;;B;" gives A and B, so a matching value list has two elements, not
// four.
QStringList names(const QString &fields)
{
    return fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

bool isList(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

std::array<QVariant, RecordBufferSize> &recordBuffer()
{
    static std::array<QVariant, RecordBufferSize> buffer;
    return buffer;
}

// Null and invalid values equal each other and nothing else, so a Null field does not match 0.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an && bn;
    // The text comparison lets values of different types match when they read the same, such as
    // the number 5 and the text "5".
    return a == b || a.toString() == b.toString();
}

} // namespace

QVariant GetFieldValues(TDataSet &dataSet, const QString &fields)
{
    const QStringList list = names(fields);
    // One field gives its bare value, which PutFieldValues accepts back as it is. Two or more
    // fields, or none, give a list.
    if (list.size() == 1)
        return dataSet.FieldByName(list.first()).Value();
    QVariantList values;
    for (const QString &name : list)
        values << dataSet.FieldByName(name).Value();
    return values;
}

void PutFieldValues(TDataSet &dataSet, const QString &fields, const QVariant &values)
{
    const QStringList list = names(fields);
    // A bare value goes into the first listed field only; SetFieldValues would write it into each
    // one.
    if (!isList(values)) {
        dataSet.FieldByName(list.value(0)).SetValue(values);
        return;
    }
    const QVariantList v = values.toList();
    // Stops at the shorter list: three fields with two values leave the third field untouched.
    for (int i = 0; i < v.size() && i < list.size(); ++i)
        dataSet.FieldByName(list.at(i)).SetValue(v.at(i));
}

void SetFieldValues(TDataSet &dataSet, const QVariant &values, const QString &fields)
{
    const QStringList list = names(fields);
    const bool array = isList(values);
    const QVariantList v = array ? values.toList() : QVariantList();
    // Past the end of the list v.value(i) is an invalid QVariant. With fields "A;B;C" and values 1
    // and 2, C is set to that, where PutFieldValues would leave C alone.
    for (int i = 0; i < list.size(); ++i)
        dataSet.FieldByName(list.at(i)).SetValue(array ? v.value(i) : values);
}

QString DataFieldNames(const TDataSet &dataSet)
{
    QStringList out;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        if (dataSet.Fields(i).IsDataField())
            out << dataSet.Fields(i).FieldName();
    }
    return out.join(QLatin1Char(';'));
}

QVariant GetRecordValues(TDataSet &dataSet)
{
    return GetFieldValues(dataSet, DataFieldNames(dataSet));
}

bool FieldValuesEqual(TDataSet &dataSet, const QString &fields, const QVariant &values)
{
    const QStringList list = names(fields);
    // A bare value can match only a list of exactly one field.
    if (!isList(values))
        return list.size() == 1 && sameValue(dataSet.FieldByName(list.first()).Value(), values);
    const QVariantList v = values.toList();
    // A different number of values means unequal, not an error.
    if (v.size() != list.size())
        return false;
    for (int i = 0; i < list.size(); ++i) {
        if (!sameValue(dataSet.FieldByName(list.at(i)).Value(), v.at(i)))
            return false;
    }
    return true;
}

void CopyFieldValues(TDataSet &source, TDataSet &destination, const QString &sourceFields,
                     const QString &destinationFields)
{
    const QStringList from = names(sourceFields);
    const QStringList to = names(destinationFields);
    // Surplus names on either side are ignored. Each value is written before the next is read, so
    // within one dataset copying "A;B" to "B;C" puts A's value into C as well.
    for (int i = 0; i < from.size() && i < to.size(); ++i)
        destination.FieldByName(to.at(i)).SetValue(source.FieldByName(from.at(i)).Value());
}

void ClearFields(TDataSet &dataSet, const QString &fields)
{
    for (const QString &name : names(fields))
        dataSet.FieldByName(name).Clear();
}

void SaveRecordValues(TDataSet &dataSet)
{
    // Checked before the buffer is emptied, so a refused record leaves the earlier copy in place.
    if (dataSet.FieldCount() > RecordBufferSize)
        throw NukError(QStringLiteral("The record has %1 fields; at most %2 can be copied")
                           .arg(dataSet.FieldCount())
                           .arg(RecordBufferSize));
    // Slots past this record's last field must not keep old values: after a record of 10 fields,
    // one of 4 leaves slots 4 to 9 empty.
    ClearRecordValues();
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        recordBuffer()[size_t(i)] = dataSet.Fields(i).Value();
}

void RestoreRecordValues(TDataSet &dataSet)
{
    const int count = std::min(dataSet.FieldCount(), RecordBufferSize);
    bool any = false;
    for (int i = 0; i < count && !any; ++i)
        any = !recordBuffer()[size_t(i)].isNull() && recordBuffer()[size_t(i)].isValid();
    if (!any)
        return;
    for (int i = 0; i < count; ++i) {
        const QVariant &v = recordBuffer()[size_t(i)];
        // An empty slot leaves the field's present value alone, so pasting does not blank a field.
        if (!v.isValid() || v.isNull())
            continue;
        TField &f = dataSet.Fields(i);
        // The handler is moved out so that SetValue cannot trigger it, and put back on both paths.
        // Without the catch, a refused value would cost the field its handler for good. Fields
        // pasted before the failing one keep their new values.
        auto onChange = std::move(f.OnChange);
        f.OnChange = nullptr;
        try {
            f.SetValue(v);
        } catch (...) {
            f.OnChange = std::move(onChange);
            throw;
        }
        f.OnChange = std::move(onChange);
    }
}

void ClearRecordValues()
{
    recordBuffer().fill(QVariant());
}

bool LocateText(TDataSet &dataSet, const QString &field, const QString &text)
{
    try {
        if (dataSet.Locate(field, text, loCaseInsensitive | loPartialKey))
            return true;
    } catch (const NukError &) {
        // Fall back to the walk below.
    }
    // Taken before the walk moves the cursor; it is the way back when nothing matches.
    const TBookmark mark = dataSet.GetBookmark();
    // Attached controls would otherwise follow each step of the walk. Both the normal and the
    // exception path must enable them again.
    dataSet.DisableControls();
    bool found = false;
    try {
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            if (dataSet.FieldByName(field).AsString().startsWith(text)) {
                found = true;
                break;
            }
        }
        if (!found && dataSet.BookmarkValid(mark))
            dataSet.GotoBookmark(mark);
    } catch (...) {
        dataSet.EnableControls();
        throw;
    }
    dataSet.EnableControls();
    return found;
}

bool LocateTextAlt(TDataSet &dataSet, const QString &field, const QString &alternatives, const QString &text)
{
    if (LocateText(dataSet, field, text))
        return true;
    // GetToken counts from 1, so "B;C" gives B, and C is not tried.
    const QString alternative = GetToken(alternatives, QStringLiteral(";"), 1);
    return !alternative.isEmpty() && LocateText(dataSet, alternative, text);
}

void OpenLookupDataSets(TDataSet &dataSet)
{
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        if (TDataSet *lookup = dataSet.Fields(i).LookupDataSet)
            lookup->Open();
    }
}

void CloseLookupDataSets(TDataSet &dataSet)
{
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        if (TDataSet *lookup = dataSet.Fields(i).LookupDataSet)
            lookup->Close();
    }
}

void OpenMasterDataSets(TDataSet &dataSet, const QString &field)
{
    // All lookup datasets are closed here and only the named field's is reopened at the end; the
    // others stay closed unless they belong to the master chain.
    CloseLookupDataSets(dataSet);
    TDataSet *master = dataSet.MasterSource() ? dataSet.MasterSource()->DataSet() : nullptr;
    // Open from the top of the chain down, so each detail sees its master.
    std::vector<TDataSet *> chain;
    // The limit of 32 ends the walk when masters refer to each other in a circle. For a dataset C
    // with master B, whose master is A, the chain holds B, A and is opened as A, B. C itself is
    // not opened.
    for (TDataSet *m = master; m && chain.size() < 32; m = m->MasterSource() ? m->MasterSource()->DataSet() : nullptr)
        chain.push_back(m);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->Open();
    if (TField *f = dataSet.FindField(field); f && f->FieldKind() == TFieldKind::fkLookup && f->LookupDataSet)
        f->LookupDataSet->Open();
}

void AssignParamFromField(TNukParam &param, const TField &field)
{
    // Set before the Null test, so a Null parameter takes the field's type too.
    param.SetDataType(field.DataType());
    if (field.IsNull()) {
        param.Clear();
        return;
    }
    switch (field.DataType()) {
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
        param.SetAsDateTime(field.AsDateTime());
        break;
    case TFieldType::ftBoolean:
        param.SetAsBoolean(field.AsBoolean());
        break;
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        param.SetAsString(field.AsString());
        break;
    default:
        param.SetValue(field.Value());
        break;
    }
}

void CheckFieldHasValue(const TField &field)
{
    const bool text = field.DataType() == TFieldType::ftString || field.DataType() == TFieldType::ftMemo;
    // Zero and False count as values, and so does a text of blanks only.
    if (field.IsNull() || (text && field.AsString().isEmpty()))
        throw NukError(QStringLiteral("Field '%1' must have a value").arg(field.DisplayName()));
}

void SetFieldFromMonthText(TField &field, const QString &text)
{
    if (text.isEmpty()) {
        field.Clear();
        return;
    }
    // The parsed month is its 15th day: "03/24" stores 15 March 2024. An illegal text throws
    // before the field is touched.
    field.SetAsDateTime(WallClock(ParseMonthText(text)));
}

void SetFieldFromDateDigits(TField &field, const QString &text)
{
    if (text.isEmpty()) {
        field.Clear();
        return;
    }
    // A text with separators, such as "1/2/2024", is left to the field's own text conversion.
    if (!IsAllDigits(text)) {
        field.SetAsString(text);
        return;
    }
    QDate d;
    // "150324" is split into day 15, month 03 and year 24, which CenturyYear makes 2024.
    if (text.size() == 6)
        d = QDate(CenturyYear(StrToIntStrict(text.mid(4, 2))), StrToIntStrict(text.mid(2, 2)),
                  StrToIntStrict(text.left(2)));
    else if (text.size() == 8)
        d = QDate(StrToIntStrict(text.mid(4, 4)), StrToIntStrict(text.mid(2, 2)), StrToIntStrict(text.left(2)));
    else
        return;
    // Six or eight digits that form no date, such as "310224", raise an error and leave the field
    // as it was.
    if (!d.isValid())
        throw NukError(QStringLiteral("'%1' is not a valid date").arg(text));
    field.SetAsDateTime(WallClock(d));
}
