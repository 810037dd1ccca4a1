#include "DataSet.h"
#include "FieldText.h"

#include "DataSource.h"
#include "DbConnection.h"
#include "FilterExpression.h"
#include "PgRowReader.h"
#include "platform/base/NukError.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

// Restores a value when the scope ends, also while an exception unwinds.
template <typename T>
class Restore
{
public:
    Restore(T &ref, T value) : m_ref(ref), m_old(ref) { ref = value; }
    ~Restore() { m_ref = m_old; }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    T &m_ref;
    T m_old;
};

TFieldType typeOfColumn(const QSqlField &f, int &size)
{
    size = 0;
    switch (f.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
        return TFieldType::ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TFieldType::ftInteger;
    case QMetaType::Double:
    case QMetaType::Float:
        return TFieldType::ftFloat;
    case QMetaType::Bool:
        return TFieldType::ftBoolean;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return TFieldType::ftDateTime;
    case QMetaType::QByteArray:
        return TFieldType::ftBlob;
    default:
        if (f.length() > 0) {
            size = f.length();
            return TFieldType::ftString;
        }
        return TFieldType::ftMemo;
    }
}

bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

} // namespace

TDataSet::TDataSet(QObject *owner)
    : QObject(owner)
{
}

TDataSet::~TDataSet()
{
    if (m_masterSource)
        m_masterSource->removeDetail(this);
}

TDataSource *TDataSet::MasterSource() const
{
    return m_masterSource;
}

// ---------------------------------------------------------------- fields

TField &TDataSet::AddField(const QString &name, TFieldType type, int size, TFieldKind kind)
{
    if (Active())
        throw NukError(QStringLiteral("%1: Cannot perform this operation on an open dataset").arg(Name()));
    if (!m_declaredFields)
        dropFields();
    m_declaredFields = true;
    m_fields.push_back(std::make_unique<TField>(this, name, type, size, kind));
    m_fields.back()->m_index = int(m_fields.size()) - 1;
    return *m_fields.back();
}

TField *TDataSet::FindField(const QString &name) const
{
    // Handlers, grids and reports look fields up by name on every record;
    // a name once found is remembered as it was asked. Only finds are kept,
    // so a field added later is still found, and the memory is dropped
    // whenever the fields are.
    if (const auto it = m_foundFields.constFind(name); it != m_foundFields.cend())
        return it.value();
    for (const auto &f : m_fields) {
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) {
            m_foundFields.insert(name, f.get());
            return f.get();
        }
    }
    return nullptr;
}

TField &TDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return *f;
    throw NukError(QStringLiteral("%1: Field '%2' not found").arg(Name(), name));
}

void TDataSet::SetResultColumnLabel(const QString &name, const QString &label)
{
    m_resultColumnLabels.insert(name.toLower(), label);
    if (!m_declaredFields) {
        if (TField *f = FindField(name))
            f->DisplayLabel = label;
    }
}

void SetColumnLabel(TDataSet &dataSet, const QString &name, const QString &label)
{
    if (!dataSet.HasDeclaredFields()) {
        dataSet.SetResultColumnLabel(name, label);
        return;
    }
    if (TField *f = dataSet.FindField(name))
        f->DisplayLabel = label;
}

void TDataSet::SetResultColumnHidden(const QString &name)
{
    m_hiddenResultColumns.insert(name.toLower());
    if (!m_declaredFields) {
        if (TField *f = FindField(name))
            f->Visible = false;
    }
}

void TDataSet::dropFields()
{
    if (!m_declaredFields) {
        m_foundFields.clear();
        m_fields.clear();
    }
}

bool TDataSet::hasCalcFields() const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [](const auto &f) { return !f->IsDataField(); });
}

namespace {
// A row calculated where it is stored (see calculateSlot): the data fields
// its handler wrote, with the values they held, put back when it ends.
struct TStoreCalc
{
    const TDataSet *dataSet;
    std::vector<std::pair<int, QVariant>> dataWrites;
};
thread_local TStoreCalc *t_storeCalc = nullptr;
} // namespace

QVariant TDataSet::fieldValue(int field) const
{
    if (m_state == TDataSetState::dsCalcFields && m_calcBuffer)
        return (*m_calcBuffer)[size_t(field)];
    if (m_peekSlot >= 0) {
        if (IsEditing() && m_peekSlot == currentSlot())
            return m_buffer[size_t(field)];
        return m_store.get(m_peekSlot, field);
    }
    if (IsEditing())
        return m_buffer[size_t(field)];
    if (m_state == TDataSetState::dsInactive || m_current < 0)
        return QVariant();
    return m_store.get(currentSlot(), field);
}

void TDataSet::setFieldValue(int field, const QVariant &value)
{
    TField &f = Fields(field);
    if (m_state == TDataSetState::dsCalcFields && m_calcBuffer) {
        (*m_calcBuffer)[size_t(field)] = value;
        return;
    }
    if (m_state == TDataSetState::dsCalcFields && t_storeCalc && t_storeCalc->dataSet == this && m_peekSlot >= 0) {
        // A data field the handler writes reads back so until it ends, as
        // in a copied record, and is not kept.
        if (f.IsDataField()) {
            auto &writes = t_storeCalc->dataWrites;
            if (std::none_of(writes.begin(), writes.end(), [field](const auto &w) { return w.first == field; }))
                writes.emplace_back(field, m_store.get(m_peekSlot, field));
        }
        m_store.set(m_peekSlot, field, value);
        return;
    }
    if (!IsEditing())
        throw NukError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name()));
    changing();
    if (f.OnValidate) {
        // The handler sees the new value; a refusal puts the old one back.
        QVariant old = m_buffer[size_t(field)];
        m_buffer[size_t(field)] = value;
        try {
            f.OnValidate(f);
        } catch (...) {
            m_buffer[size_t(field)] = old;
            throw;
        }
    }
    m_buffer[size_t(field)] = value;
    m_modified = true;
    if (f.IsDataField() && hasCalcFields())
        calculate(m_buffer);
    notifyField(&f);
    notifyRow(m_current);
    if (f.OnChange)
        f.OnChange(f);
}

QVariant TDataSet::GetOldValue(int field) const
{
    const int slot = m_peekSlot >= 0 ? m_peekSlot : currentSlot();
    if (slot < 0)
        return QVariant();
    for (const auto &o : m_original) {
        if (o.first == slot)
            return o.second[size_t(field)];
    }
    return m_store.get(slot, field);
}

std::vector<QVariant> TDataSet::CurrentValues() const
{
    if (IsEditing())
        return m_buffer;
    std::vector<QVariant> values(m_fields.size());
    if (m_current >= 0) {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = m_store.get(currentSlot(), int(i));
    }
    return values;
}

void TDataSet::RestoreEditValues(const std::vector<QVariant> &values)
{
    if (!IsEditing() || values.size() != m_buffer.size())
        return;
    m_buffer = values;
    notifyRow(m_current);
}

void TDataSet::StoreCurrentValue(int field, const QVariant &value)
{
    changing();
    if (IsEditing())
        m_buffer[size_t(field)] = value;
    else if (m_current >= 0)
        m_store.set(currentSlot(), field, value);
    notifyRow(m_current);
}

void TDataSet::StoreReadValues(const std::vector<std::pair<int, QVariant>> &values)
{
    const int slot = currentSlot();
    if (slot < 0 || values.empty() || m_state == TDataSetState::dsInsert)
        return;
    changing();
    std::vector<QVariant> *original = nullptr;
    for (auto &o : m_original) {
        if (o.first == slot)
            original = &o.second;
    }
    for (const auto &[field, value] : values) {
        m_store.set(slot, field, value);
        if (original)
            (*original)[size_t(field)] = value;
        if (IsEditing())
            m_buffer[size_t(field)] = value;
    }
    if (hasCalcFields()) {
        if (IsEditing())
            calculate(m_buffer);
        else
            calculateSlot(slot);
    }
    notifyRow(m_current);
}

QVariant TDataSet::RowValue(int row, int field) const
{
    if (row < 0 || row >= RecordCount())
        return QVariant();
    if (IsEditing() && row == m_current)
        return m_buffer[size_t(field)];
    return m_store.get(slotOf(row), field);
}

void TDataSet::WithRow(int row, const std::function<void()> &fn) const
{
    Restore<int> peek(m_peekSlot, (row >= 0 && row < RecordCount()) ? slotOf(row) : -1);
    fn();
}

// ---------------------------------------------------------------- calculated fields

namespace {
// The dataset whose loading rows already hold their lookup values (found
// once per distinct key): its calculation leaves them as they are.
thread_local const TDataSet *t_lookupsLoaded = nullptr;

// A lookup field's answer for the key values valueOf gives (by field index).
template <typename ValueOf>
QVariant lookUp(const TDataSet &ds, const TField &f, ValueOf valueOf)
{
    QVariantList keyValues;
    for (const QString &k : f.KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keyValues << valueOf(ds.FieldByName(k).Index());
    return f.Convert(f.LookupDataSet->Lookup(f.LookupKeyFields,
                                             keyValues.size() == 1 ? keyValues.first() : QVariant(keyValues),
                                             f.LookupResultField));
}
} // namespace

void TDataSet::calculate(std::vector<QVariant> &values)
{
    Restore<std::vector<QVariant> *> buffer(m_calcBuffer, &values);
    Restore<TDataSetState> state(m_state, TDataSetState::dsCalcFields);
    const bool lookupsLoaded = t_lookupsLoaded == this;
    for (const auto &f : m_fields) {
        if (f->IsDataField() || (lookupsLoaded && f->FieldKind() == TFieldKind::fkLookup))
            continue;
        values[size_t(f->Index())] = QVariant();
        if (f->FieldKind() == TFieldKind::fkLookup && f->LookupDataSet && f->LookupDataSet->Active())
            values[size_t(f->Index())] = lookUp(*this, *f, [&](int k) { return values[size_t(k)]; });
    }
    DoOnCalcFields();
}

void TDataSet::calculateSlot(int slot)
{
    // The handler reads and writes the row where it is stored: a list of
    // thousands of rows and dozens of columns is not copied out value by
    // value and back for the one or two figures it calculates. As with a
    // copied record, the calculated fields start Null (lookups already
    // filled at load excepted) and what the handler writes to data fields is
    // undone when it ends.
    m_keyIndexes.clear();
    TStoreCalc calc{this, {}};
    struct TPutBack
    {
        RowStore &store;
        int slot;
        TStoreCalc &calc;
        ~TPutBack()
        {
            for (auto it = calc.dataWrites.rbegin(); it != calc.dataWrites.rend(); ++it)
                store.set(slot, it->first, it->second);
        }
    } putBack{m_store, slot, calc};
    Restore<TStoreCalc *> inStore(t_storeCalc, &calc);
    Restore<std::vector<QVariant> *> buffer(m_calcBuffer, nullptr);
    Restore<int> peek(m_peekSlot, slot);
    Restore<TDataSetState> state(m_state, TDataSetState::dsCalcFields);
    const bool lookupsLoaded = t_lookupsLoaded == this;
    for (const auto &f : m_fields) {
        if (f->IsDataField() || (lookupsLoaded && f->FieldKind() == TFieldKind::fkLookup))
            continue;
        m_store.set(slot, f->Index(), QVariant());
        if (f->FieldKind() == TFieldKind::fkLookup && f->LookupDataSet && f->LookupDataSet->Active())
            m_store.set(slot, f->Index(), lookUp(*this, *f, [&](int k) { return m_store.get(slot, k); }));
    }
    DoOnCalcFields();
}

namespace {

// A key's identity for the loading memo: its type and text, Null apart. Keys
// of other types (floats, dates) are not remembered.
bool keyMark(const QVariant &v, QString &mark)
{
    if (isNullValue(v)) {
        mark += QChar(1);
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // The listed types' ids, moved clear of the marks 1 and 2, each fit
        // one character.
        mark += QChar(char16_t(0x100 + v.typeId())) + v.toString() + QChar(2);
        return true;
    default:
        return false;
    }
}

} // namespace

// The lookup fields of loading rows, filled row by row as each arrives.
// Only the lookup fields get values here, each from its own keys: the rest
// of the record need not be read. The lookup lists do not change while the
// rows load, so a key met before gets the answer it got then; each distinct
// key is looked up once. Lookups that find their row by the same data
// fields in the same list (a material's name and unit) read their key and
// find its row once.
struct TDataSet::TLookupFill
{
    struct TKeyGroup
    {
        std::vector<int> keys;
        TDataSet *list;
        QString listKeys;
        // The remembered keys by a 64-bit hash of their mark (or text);
        // entries of one hash are chained by next. Each has the list's row
        // of the key and, per lookup of the group, the first loaded row
        // given its answer (answeredIn, members a entry, -1 until then):
        // later rows copy that row's cell.
        struct TEntry
        {
            QString mark;
            int next;
            int row;
        };
        QHash<size_t, int> byHash;
        std::vector<TEntry> entries;
        std::vector<int> answeredIn;
        int members = 0;
        // A group of one integer key (or a yes/no) is remembered by its
        // number, one of one text key by its characters where they are kept,
        // compared with the row that first had them; other keys by a mark.
        // Each kind of column holds one type of value, so this tells keys
        // apart exactly as the mark does.
        enum class TKeying { Mark, Number, Text } keying = TKeying::Mark;
        QHash<qint64, int> byNumber;
        int nullEntry = -1;
        std::vector<int> firstSlot; // per entry: the row whose key it is (text keys)
        // This row's key: its entry, -1 when not remembered (then row holds
        // the list's row), -2 while not read yet.
        int entry = -2;
        int row = -1;
    };
    struct TLookupColumn
    {
        TField *field;
        int group;
        int member;
        int result = -1; // the answer's field in the list, found at the first answer
    };

    TDataSet &ds;
    std::vector<TKeyGroup> groups;
    std::vector<TLookupColumn> columns;
    QVariantList keyValues;
    QString mark;

    // The list's row of the row's key, as Lookup finds it.
    int listRow(const TKeyGroup &g, int slot)
    {
        keyValues.clear();
        for (int k : g.keys)
            keyValues << ds.m_store.get(slot, k);
        return g.list->findRow(g.listKeys, keyValues.size() == 1 ? keyValues.first() : QVariant(keyValues), 0);
    }

    int newEntry(TKeyGroup &g, int slot, QString entryMark, int next)
    {
        // A one-column key is found by its stored value where the list's key
        // index can take it, else as Lookup finds it.
        int row = g.keys.size() == 1 ? g.list->indexedRowOfCell(g.listKeys, ds.m_store, slot, g.keys.front()) : -2;
        if (row == -2)
            row = listRow(g, slot);
        g.entries.push_back({std::move(entryMark), next, row});
        g.answeredIn.resize(g.answeredIn.size() + size_t(g.members), -1);
        g.firstSlot.push_back(slot);
        return int(g.entries.size()) - 1;
    }

    // The entry of a one-column key, made at its first row.
    int rememberedKey(TKeyGroup &g, int slot)
    {
        const RowStore &store = ds.m_store;
        const int k = g.keys.front();
        if (store.isNull(slot, k)) {
            if (g.nullEntry < 0)
                g.nullEntry = newEntry(g, slot, QString(), -1);
            return g.nullEntry;
        }
        if (g.keying == TKeyGroup::TKeying::Number) {
            const qint64 number = store.int64(slot, k);
            const auto it = g.byNumber.constFind(number);
            if (it != g.byNumber.cend())
                return *it;
            const int e = newEntry(g, slot, QString(), -1);
            g.byNumber.insert(number, e);
            return e;
        }
        const QStringView text = store.text(slot, k);
        const size_t hash = qHash(text);
        const auto it = g.byHash.constFind(hash);
        int e = it == g.byHash.cend() ? -1 : *it;
        while (e >= 0 && store.text(g.firstSlot[size_t(e)], k) != text)
            e = g.entries[size_t(e)].next;
        if (e < 0) {
            e = newEntry(g, slot, QString(), it == g.byHash.cend() ? -1 : *it);
            g.byHash.insert(hash, e);
        }
        return e;
    }

    // The entry of any other key (-1 when it is not remembered, with the
    // list's row in g.row).
    int markedKey(TKeyGroup &g, int slot)
    {
        const RowStore &store = ds.m_store;
        mark.truncate(0);
        bool remembered = true;
        for (int k : g.keys) {
            // A text key is read where it is kept, not copied out.
            if (store.kind(k) == RowStore::Kind::Text && !store.isNull(slot, k)) {
                mark += QChar(char16_t(0x100 + QMetaType::QString));
                mark += store.text(slot, k);
                mark += QChar(2);
            } else {
                remembered = keyMark(store.get(slot, k), mark) && remembered;
            }
        }
        if (!remembered) {
            g.row = listRow(g, slot);
            return -1;
        }
        const size_t hash = std::hash<std::u16string_view>()(
            std::u16string_view(reinterpret_cast<const char16_t *>(mark.utf16()), size_t(mark.size())));
        const auto it = g.byHash.constFind(hash);
        int e = it == g.byHash.cend() ? -1 : *it;
        while (e >= 0 && g.entries[size_t(e)].mark != mark)
            e = g.entries[size_t(e)].next;
        if (e < 0) {
            e = newEntry(g, slot, mark, it == g.byHash.cend() ? -1 : *it);
            g.byHash.insert(hash, e);
        }
        return e;
    }

    void fill(int slot)
    {
        RowStore &store = ds.m_store;
        Restore<TDataSetState> state(ds.m_state, TDataSetState::dsCalcFields);
        for (TKeyGroup &g : groups)
            g.entry = -2;
        for (TLookupColumn &c : columns) {
            TKeyGroup &g = groups[size_t(c.group)];
            if (g.entry == -2)
                g.entry = g.keying != TKeyGroup::TKeying::Mark ? rememberedKey(g, slot) : markedKey(g, slot);
            const auto answer = [&](int row) {
                if (row < 0)
                    return c.field->Convert(QVariant());
                if (c.result < 0)
                    c.result = g.list->FieldByName(c.field->LookupResultField).Index();
                return c.field->Convert(g.list->RowValue(row, c.result));
            };
            if (g.entry < 0) {
                store.set(slot, c.field->Index(), answer(g.row));
                continue;
            }
            TKeyGroup::TEntry &entry = g.entries[size_t(g.entry)];
            int &answeredIn = g.answeredIn[size_t(g.entry) * size_t(g.members) + size_t(c.member)];
            if (answeredIn < 0) {
                store.set(slot, c.field->Index(), answer(entry.row));
                answeredIn = slot;
            } else {
                store.copy(answeredIn, slot, c.field->Index());
            }
        }
    }
};

std::unique_ptr<TDataSet::TLookupFill> TDataSet::lookupFill()
{
    auto fill = std::make_unique<TLookupFill>(TLookupFill{*this, {}, {}, {}, {}});
    auto &groups = fill->groups;
    using TKeyGroup = TLookupFill::TKeyGroup;
    QHash<QString, int> groupOf; // by list, its key fields and the data key fields
    for (const auto &f : m_fields) {
        if (f->IsDataField() || f->FieldKind() != TFieldKind::fkLookup || !f->LookupDataSet ||
            !f->LookupDataSet->Active())
            continue; // stays Null, as calculate leaves it
        std::vector<int> keys;
        bool dataKeys = true;
        for (const QString &k : f->KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            keys.push_back(FieldByName(k).Index());
            dataKeys = dataKeys && Fields(keys.back()).IsDataField();
        }
        // A key that is itself calculated may change along the row: such a
        // lookup reads its key alone, when its turn comes.
        const QString groupKey = dataKeys ? QString::number(quintptr(f->LookupDataSet)) + QChar(1)
                + f->LookupKeyFields.toLower() + QChar(1) + f->KeyFields.toLower()
                                          : QString();
        int group = dataKeys ? groupOf.value(groupKey, -1) : -1;
        if (group < 0) {
            group = int(groups.size());
            groups.push_back({std::move(keys), f->LookupDataSet, f->LookupKeyFields, {}, {}});
            if (dataKeys)
                groupOf.insert(groupKey, group);
            TKeyGroup &g = groups.back();
            if (dataKeys && g.keys.size() == 1) {
                const RowStore::Kind kind = m_store.kind(g.keys.front());
                if (kind == RowStore::Kind::Int || kind == RowStore::Kind::Bool)
                    g.keying = TKeyGroup::TKeying::Number;
                else if (kind == RowStore::Kind::Text)
                    g.keying = TKeyGroup::TKeying::Text;
            }
        }
        fill->columns.push_back({f.get(), group, groups[size_t(group)].members++});
    }
    if (fill->columns.empty())
        return nullptr;
    m_keyIndexes.clear();
    return fill;
}

// ---------------------------------------------------------------- open and close

void TDataSet::CheckActive() const
{
    if (!Active())
        throw NukError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(Name()));
}

void TDataSet::BeginLoad()
{
    BeginLoad(QSqlRecord());
}

void TDataSet::BeginLoad(const QSqlRecord &record)
{
    if (!m_declaredFields) {
        m_foundFields.clear();
        m_fields.clear();
        for (int i = 0; i < record.count(); ++i) {
            int size = 0;
            const TFieldType t = typeOfColumn(record.field(i), size);
            m_fields.push_back(std::make_unique<TField>(this, record.fieldName(i), t, size));
            m_fields.back()->m_index = i;
            m_fields.back()->DisplayLabel = m_resultColumnLabels.value(record.fieldName(i).toLower());
            if (m_hiddenResultColumns.contains(record.fieldName(i).toLower()))
                m_fields.back()->Visible = false;
        }
    }
    m_keyIndexes.clear();
    m_loadMap.assign(m_fields.size(), -1);
    for (const auto &f : m_fields) {
        if (!f->IsDataField())
            continue;
        for (int c = 0; c < record.count(); ++c) {
            if (record.fieldName(c).compare(f->FieldName(), Qt::CaseInsensitive) == 0) {
                m_loadMap[size_t(f->Index())] = c;
                break;
            }
        }
        if (m_loadMap[size_t(f->Index())] < 0 && !record.isEmpty())
            throw NukError(QStringLiteral("%1: Field '%2' not found").arg(Name(), f->FieldName()));
    }
    std::vector<TFieldType> types;
    for (const auto &f : m_fields)
        types.push_back(f->DataType());
    m_store.reset(types);
    m_status.clear();
    m_all.clear();
    m_view.clear();
    m_original.clear();
    m_deleted.clear();
    m_changed.clear();
    m_pendingOrder.clear();
}

int TDataSet::LoadFromQuery(QSqlQuery &query)
{
    const bool calc = hasCalcFields();
    std::vector<std::pair<int, int>> map; // field, column
    for (size_t i = 0; i < m_loadMap.size(); ++i) {
        if (m_loadMap[i] >= 0)
            map.emplace_back(int(i), m_loadMap[i]);
    }
    // A further page goes after the rows read before it (reserved room
    // would grow by each page alone, not in steps).
    const size_t from = m_all.size();
    if (from == 0)
        m_lastLoadedSlot = -1;
    if (query.size() > 0 && from == 0) {
        m_store.reserve(query.size());
        m_all.reserve(size_t(query.size()));
        m_status.reserve(size_t(query.size()));
    }
    const PgRowReader reader(query, m_store, map);
    // Each row's lookups as soon as it is read: the server is still sending
    // the rows after it meanwhile.
    const std::unique_ptr<TLookupFill> lookups = calc ? lookupFill() : nullptr;
    while (query.next()) {
        const int slot = m_store.appendRow();
        reader.read(query, m_store, slot);
        m_status.push_back(TUpdateStatus::usUnmodified);
        m_all.push_back(slot);
        m_lastLoadedSlot = slot;
        if (lookups)
            lookups->fill(slot);
    }
    // A forward-only result streams: a statement that fails after its first
    // rows (an error in a later row, a lost connection) ends the rows early.
    // A part of the rows must not pass for the whole result.
    if (query.lastError().isValid())
        throw DbConnection::errorOf(query.lastError(), Name());
    if (calc && OnCalcFields) {
        // Calculated fields may read the whole record: compute them once all
        // rows are in. The lookups are there already; the handler sees them
        // in every row.
        Restore<const TDataSet *> loaded(t_lookupsLoaded, this);
        for (size_t i = from; i < m_all.size(); ++i)
            calculateSlot(m_all[i]);
    }
    return int(m_all.size() - from);
}

int TDataSet::AppendFromQuery(QSqlQuery &query)
{
    if (m_state != TDataSetState::dsBrowse)
        throw NukError(QStringLiteral("%1: rows are read on only while browsing").arg(Name()));
    changing();
    const size_t from = m_all.size();
    const int lastLoaded = m_lastLoadedSlot;
    int read = 0;
    try {
        read = LoadFromQuery(query);
    } catch (...) {
        // A page that fails part way is not kept in part: the next read
        // starts after the same row again.
        m_all.resize(from);
        m_lastLoadedSlot = lastLoaded;
        throw;
    }
    std::vector<int> seen;
    if (m_filterGroup == TFilterGroup::fgNone) {
        for (size_t i = from; i < m_all.size(); ++i) {
            if (!m_filtered || accepts(m_all[i]))
                seen.push_back(m_all[i]);
        }
    }
    if (seen.empty())
        return read;
    const int first = RecordCount(), last = first + int(seen.size()) - 1;
    if (signalsOn())
        Q_EMIT rowsAboutToBeAppended(first, last);
    m_view.insert(m_view.end(), seen.begin(), seen.end());
    if (m_current < 0) {
        m_current = 0;
        m_bof = true;
        m_eof = false;
    }
    if (signalsOn())
        Q_EMIT rowsAppended(first, last);
    else
        m_changedWhileDisabled = true;
    return read;
}

QVariant TDataSet::LastLoadedValue(int field) const
{
    return m_lastLoadedSlot < 0 ? QVariant() : m_store.get(m_lastLoadedSlot, field);
}

bool TDataSet::CanFetchMore() const
{
    return m_state == TDataSetState::dsBrowse && HasUnreadRows();
}

int TDataSet::FetchMore()
{
    if (!CanFetchMore())
        return 0;
    const int before = RecordCount();
    InternalFetch(false);
    return RecordCount() - before;
}

void TDataSet::FetchAll()
{
    if (CanFetchMore())
        InternalFetch(true);
}

void TDataSet::fetchUntil(int rows)
{
    while (RecordCount() < rows && CanFetchMore())
        InternalFetch(false);
}

int TDataSet::findOrFetchRow(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    int row = findRow(keyFields, keyValues, options);
    if (row < 0 && CanFetchMore()) {
        if (options == 0)
            InternalFetchThrough(keyFields, keyValues);
        else
            InternalFetch(true);
        row = findRow(keyFields, keyValues, options);
    }
    return row;
}

void TDataSet::InternalOpen()
{
    BeginLoad();
}

void TDataSet::Open()
{
    if (Active())
        return;
    changing();
    DoBeforeOpen();
    try {
        InternalOpen();
    } catch (...) {
        m_store.clear();
        m_all.clear();
        m_view.clear();
        m_status.clear();
        dropFields();
        throw;
    }
    m_state = TDataSetState::dsBrowse;
    m_buffer.clear();
    m_modified = false;
    rebuildView();
    m_current = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyDataSet();
    Q_EMIT stateChanged();
    DoAfterOpen();
    if (!IsEmpty())
        DoAfterScroll();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    changing();
    DoBeforeClose();
    m_state = TDataSetState::dsInactive;
    m_store.clear();
    m_all.clear();
    m_view.clear();
    m_status.clear();
    m_original.clear();
    m_deleted.clear();
    m_changed.clear();
    m_pendingOrder.clear();
    m_buffer.clear();
    m_current = -1;
    m_lastLoadedSlot = -1;
    m_bof = m_eof = true;
    m_insertedRow = -1;
    m_modified = false;
    dropFields();
    notifyDataSet();
    Q_EMIT stateChanged();
    DoAfterClose();
}

// ---------------------------------------------------------------- navigation

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    fetchUntil(1);
    DoBeforeScroll();
    m_current = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyScroll();
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    FetchAll();
    DoBeforeScroll();
    m_current = int(m_view.size()) - 1;
    m_eof = true;
    m_bof = m_view.empty();
    notifyScroll();
    DoAfterScroll();
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

int TDataSet::MoveBy(int distance)
{
    CheckActive();
    CheckBrowseMode();
    if (distance > 0)
        fetchUntil(int(std::min<qint64>(qint64(m_current) + distance + 1, std::numeric_limits<int>::max())));
    DoBeforeScroll();
    const int before = m_current;
    const int count = RecordCount();
    m_bof = m_eof = false;
    if (count == 0) {
        m_bof = m_eof = true;
    } else {
        int target = m_current + distance;
        if (target >= count) {
            target = count - 1;
            m_eof = true;
        }
        if (target < 0) {
            target = 0;
            m_bof = true;
        }
        m_current = target;
    }
    if (m_current != before)
        notifyScroll();
    DoAfterScroll();
    return m_current - before;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    fetchUntil(recNo);
    if (m_view.empty())
        return;
    DoBeforeScroll();
    m_current = std::clamp(recNo - 1, 0, RecordCount() - 1);
    m_bof = m_eof = false;
    notifyScroll();
    DoAfterScroll();
}

// ---------------------------------------------------------------- edit cycle

void TDataSet::setState(TDataSetState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (!IsEditing())
        return;
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

void TDataSet::SaveRecord()
{
    // The controls' pending text counts as a value; Post asks for it itself
    // otherwise, and a refused text must be refused once.
    if (m_state == TDataSetState::dsInsert && !m_modified) {
        UpdateRecord();
        if (m_state == TDataSetState::dsInsert && !m_modified) {
            Cancel();
            return;
        }
    }
    Post();
}

void TDataSet::UpdateRecord()
{
    if (IsEditing())
        Q_EMIT updateRecordRequested();
}

void TDataSet::Edit()
{
    CheckActive();
    if (IsEditing())
        return;
    if (IsEmpty()) {
        Insert();
        return;
    }
    changing();
    DoBeforeEdit();
    m_buffer = CurrentValues();
    m_modified = false;
    setState(TDataSetState::dsEdit);
    DoAfterEdit();
}

void TDataSet::startInsert(int row)
{
    changing();
    const int slot = m_store.appendRow();
    m_status.push_back(TUpdateStatus::usUnmodified);
    m_buffer.assign(m_fields.size(), QVariant());
    if (signalsOn())
        Q_EMIT rowAboutToBeInserted(row);
    if (row < RecordCount()) {
        auto at = std::find(m_all.begin(), m_all.end(), m_view[size_t(row)]);
        m_all.insert(at, slot);
    } else {
        m_all.push_back(slot);
    }
    m_view.insert(m_view.begin() + row, slot);
    m_current = row;
    m_insertedRow = row;
    m_bof = m_eof = false;
    m_modified = false;
    m_state = TDataSetState::dsInsert;
    if (signalsOn())
        Q_EMIT rowInserted(row);
    else
        m_changedWhileDisabled = true;
    Q_EMIT stateChanged();
    if (hasCalcFields())
        calculate(m_buffer);
    notifyScroll();
}

void TDataSet::Insert()
{
    CheckActive();
    CheckBrowseMode();
    DoBeforeInsert();
    DoBeforeScroll();
    startInsert(m_current < 0 ? 0 : m_current);
    DoOnNewRecord();
    m_modified = false;
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Append()
{
    CheckActive();
    CheckBrowseMode();
    DoBeforeInsert();
    DoBeforeScroll();
    startInsert(RecordCount());
    DoOnNewRecord();
    m_modified = false;
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::CheckRequiredFields()
{
    for (const auto &f : m_fields) {
        if (f->Required && !f->ReadOnly && f->IsDataField() && isNullValue(m_buffer[size_t(f->Index())]))
            throw NukError(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
    }
}

void TDataSet::InternalPost()
{
    m_keyIndexes.clear();
    const int slot = currentSlot();
    if (m_state == TDataSetState::dsEdit) {
        if (m_status[size_t(slot)] == TUpdateStatus::usUnmodified) {
            std::vector<QVariant> original(m_fields.size());
            for (size_t i = 0; i < original.size(); ++i)
                original[i] = m_store.get(slot, int(i));
            m_original.emplace_back(slot, std::move(original));
            m_status[size_t(slot)] = TUpdateStatus::usModified;
            m_changed.push_back(slot);
            m_pendingOrder.push_back(slot);
        }
    } else {
        m_status[size_t(slot)] = TUpdateStatus::usInserted;
        m_changed.push_back(slot);
        m_pendingOrder.push_back(slot);
    }
    for (size_t i = 0; i < m_buffer.size(); ++i)
        m_store.set(slot, int(i), m_buffer[i]);
}

void TDataSet::FinishPostState()
{
    m_modified = false;
    m_insertedRow = -1;
    setState(TDataSetState::dsBrowse);
    m_buffer.clear();
    notifyRow(m_current);
}

void TDataSet::Post()
{
    UpdateRecord();
    if (!IsEditing())
        return;
    CheckRequiredFields();
    DoBeforePost();
    InternalPost();
    FinishPostState();
    DoAfterPost();
}

void TDataSet::Cancel()
{
    if (!IsEditing())
        return;
    changing();
    DoBeforeCancel();
    // Dropping a new row moves the cursor to another row: the scroll events
    // run around it, so what follows the current row (a query's new-record
    // mark, whose next write of the row would otherwise be an INSERT again)
    // is taken from the row the cursor lands on.
    const bool scrolls = m_state == TDataSetState::dsInsert;
    if (scrolls)
        DoBeforeScroll();
    if (m_state == TDataSetState::dsInsert) {
        const int row = m_current;
        const int slot = currentSlot();
        if (signalsOn())
            Q_EMIT rowAboutToBeRemoved(row);
        m_view.erase(m_view.begin() + row);
        m_all.erase(std::find(m_all.begin(), m_all.end(), slot));
        m_state = TDataSetState::dsBrowse;
        m_buffer.clear();
        m_current = std::min(row, RecordCount() - 1);
        m_bof = m_current <= 0;
        m_eof = m_view.empty();
        if (signalsOn())
            Q_EMIT rowRemoved(row);
        else
            m_changedWhileDisabled = true;
        Q_EMIT stateChanged();
        notifyScroll();
    } else {
        m_buffer.clear();
        setState(TDataSetState::dsBrowse);
        notifyRow(m_current);
    }
    m_modified = false;
    m_insertedRow = -1;
    DoAfterCancel();
    if (scrolls)
        DoAfterScroll();
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (IsEmpty())
        throw NukError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name()));
    changing();
    DoBeforeDelete();
    DoBeforeScroll();
    if (m_state == TDataSetState::dsEdit) {
        m_buffer.clear();
        m_modified = false;
        setState(TDataSetState::dsBrowse);
    }
    const int row = m_current;
    const int slot = currentSlot();
    if (signalsOn())
        Q_EMIT rowAboutToBeRemoved(row);
    m_view.erase(m_view.begin() + row);
    if (auto it = std::find(m_all.begin(), m_all.end(), slot); it != m_all.end())
        m_all.erase(it);
    if (m_status[size_t(slot)] == TUpdateStatus::usInserted) {
        // A row that never reached the database leaves no pending change.
        m_status[size_t(slot)] = TUpdateStatus::usUnmodified;
    } else {
        if (m_status[size_t(slot)] == TUpdateStatus::usUnmodified)
            m_pendingOrder.push_back(slot);
        m_status[size_t(slot)] = TUpdateStatus::usDeleted;
        m_deleted.push_back(slot);
    }
    m_current = std::min(row, RecordCount() - 1);
    m_bof = m_current <= 0;
    m_eof = m_view.empty() || row >= RecordCount();
    if (signalsOn())
        Q_EMIT rowRemoved(row);
    else
        m_changedWhileDisabled = true;
    notifyScroll();
    DoAfterDelete();
    DoAfterScroll();
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const
{
    return currentSlot();
}

bool TDataSet::BookmarkValid(TBookmark bookmark) const
{
    return bookmark >= 0 && std::find(m_view.begin(), m_view.end(), int(bookmark)) != m_view.end();
}

void TDataSet::GotoBookmark(TBookmark bookmark)
{
    CheckActive();
    const auto it = std::find(m_view.begin(), m_view.end(), int(bookmark));
    if (bookmark < 0 || it == m_view.end())
        throw NukError(QStringLiteral("%1: Record not found").arg(Name()));
    CheckBrowseMode();
    DoBeforeScroll();
    m_current = int(it - m_view.begin());
    m_bof = m_eof = false;
    notifyScroll();
    DoAfterScroll();
}

// ---------------------------------------------------------------- filter

void TDataSet::SetFilter(const QString &text)
{
    std::unique_ptr<FilterExpression> expr;
    if (!text.trimmed().isEmpty())
        expr = std::make_unique<FilterExpression>(text);
    m_filter = text;
    m_filterExpr = std::move(expr);
    if (m_filtered && Active())
        Refilter();
}

void TDataSet::SetFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (Active())
        CheckBrowseMode();
    m_filtered = on;
    if (Active())
        Refilter();
}

bool TDataSet::accepts(int slot)
{
    Restore<int> peek(m_peekSlot, slot);
    if (m_filterExpr && !m_filterExpr->matches([this](const QString &name) { return FieldByName(name).Value(); }))
        return false;
    return !OnFilterRecord || OnFilterRecord(*this);
}

void TDataSet::rebuildView()
{
    changing();
    if (m_filterGroup == TFilterGroup::fgPendingRecords) {
        // In the order the rows were first changed, so writing them in view
        // order repeats the user's steps: a deleted row goes before a new row
        // that takes its key, an edit that frees a key before the insert
        // that reuses it.
        m_view.clear();
        std::vector<bool> seen(m_status.size(), false);
        for (int slot : m_pendingOrder) {
            if (m_status[size_t(slot)] != TUpdateStatus::usUnmodified && !seen[size_t(slot)]) {
                seen[size_t(slot)] = true;
                m_view.push_back(slot);
            }
        }
        return;
    }
    if (!m_filtered) {
        m_view = m_all;
        return;
    }
    m_view.clear();
    for (int slot : m_all) {
        if (accepts(slot))
            m_view.push_back(slot);
    }
}

void TDataSet::Refilter()
{
    CheckActive();
    CheckBrowseMode();
    DoBeforeScroll();
    rebuildView();
    m_current = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyDataSet();
    DoAfterScroll();
}

void TDataSet::SetFilterGroup(TFilterGroup group)
{
    if (group == m_filterGroup)
        return;
    m_filterGroup = group;
    if (Active())
        Refilter();
}

// ---------------------------------------------------------------- locate

namespace {

bool valueMatches(const TField &f, const QVariant &value, const QVariant &key, TLocateOptions options)
{
    if (isNullValue(key) || isNullValue(value))
        return isNullValue(key) && isNullValue(value);
    const QVariant k = [&] {
        try {
            return f.Convert(key);
        } catch (const NukError &) {
            return QVariant();
        }
    }();
    if (isNullValue(k))
        return false;
    switch (f.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftUnknown: {
        const QString v = value.toString();
        const QString t = k.toString();
        const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return (options & loPartialKey) ? v.startsWith(t, cs) : v.compare(t, cs) == 0;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return value.toDouble() == k.toDouble();
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
        return value.toDateTime() == k.toDateTime();
    case TFieldType::ftBoolean:
        return value.toBool() == k.toBool();
    case TFieldType::ftBlob:
        return value.toByteArray() == k.toByteArray();
    default:
        return value.toLongLong() == k.toLongLong();
    }
}

} // namespace

namespace {

// Appends the form in which valueMatches compares a value of the field's
// type (without options): two values match exactly when their forms are
// equal. False for a value that matches nothing (a float that is not a
// number).
bool appendMatchForm(const TField &f, const QVariant &value, QString &form)
{
    if (isNullValue(value)) {
        form += QChar(1);
        return true;
    }
    QString text;
    switch (f.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftUnknown:
        text = value.toString();
        break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
        double d = value.toDouble();
        if (std::isnan(d))
            return false;
        if (d == 0)
            d = 0; // -0 equals 0
        text = QString::number(d, 'g', 17);
        break;
    }
    case TFieldType::ftDateTime:
    case TFieldType::ftDate: {
        // Equal date-times are the same moment; all invalid ones are equal.
        const QDateTime dt = value.toDateTime();
        text = dt.isValid() ? QString::number(dt.toMSecsSinceEpoch()) : QStringLiteral("-");
        break;
    }
    case TFieldType::ftBoolean:
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case TFieldType::ftBlob:
        text = QString::fromLatin1(value.toByteArray());
        break;
    default:
        text = QString::number(value.toLongLong());
        break;
    }
    form += QChar(2) + QString::number(text.size()) + QLatin1Char(':') + text;
    return true;
}

std::vector<TField *> keyFieldsOf(const TDataSet &ds, const QString &keyFields)
{
    std::vector<TField *> fields;
    for (const QString &n : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields.push_back(&ds.FieldByName(n.trimmed()));
    return fields;
}

QVariantList keyList(const TDataSet &ds, size_t fieldCount, const QVariant &keyValues)
{
    QVariantList keys;
    if (fieldCount > 1 || keyValues.typeId() == QMetaType::QVariantList)
        keys = keyValues.toList();
    else
        keys << keyValues;
    if (keys.size() != qsizetype(fieldCount))
        throw NukError(QStringLiteral("%1: the key values do not match the key fields").arg(ds.Name()));
    return keys;
}

} // namespace

struct TDataSet::TKeyIndex
{
    std::vector<TField *> fields;
    // Whether firstRow is made: a first look-up on one stored key field
    // reads the cells instead (see indexedRow).
    bool rowsIndexed = false;
    QHash<QString, int> firstRow; // match form of the key -> row
    // The same first rows by the stored value of a one-field key of whole
    // numbers, yes/no or text, for cells of another row store of that kind
    // (made at the first such ask).
    enum class TCells { Unknown, None, Built } cells = TCells::Unknown;
    RowStore::Kind cellKind = RowStore::Kind::Int;
    QHash<qint64, int> rowOfNumber;
    QHash<QString, int> rowOfText;
};

void TDataSet::changing()
{
    m_keyIndexes.clear();
    Q_EMIT aboutToChange();
}

TDataSet::TKeyIndex &TDataSet::keyIndex(const QString &keyFields) const
{
    auto it = m_keyIndexes.constFind(keyFields);
    if (it == m_keyIndexes.constEnd()) {
        auto index = std::make_shared<TKeyIndex>();
        index->fields = keyFieldsOf(*this, keyFields);
        it = m_keyIndexes.insert(keyFields, std::move(index));
    }
    TKeyIndex &index = **it;
    if (!index.rowsIndexed) {
        index.rowsIndexed = true;
        index.firstRow.reserve(RecordCount());
        QString form;
        for (int row = 0; row < RecordCount(); ++row) {
            form.clear();
            bool matchable = true;
            for (TField *f : index.fields)
                matchable = matchable && appendMatchForm(*f, m_store.get(slotOf(row), f->Index()), form);
            if (matchable && !index.firstRow.contains(form))
                index.firstRow.insert(form, row);
        }
    }
    return index;
}

int TDataSet::scannedRow(const TField &f, const QVariant &key) const
{
    const int column = f.Index();
    const RowStore::Kind kind = m_store.kind(column);
    const TFieldType type = f.DataType();
    const bool text = kind == RowStore::Kind::Text
                      && (type == TFieldType::ftString || type == TFieldType::ftMemo || type == TFieldType::ftUnknown);
    const bool whole = kind == RowStore::Kind::Int
                       && (type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftAutoInc);
    if (!text && !whole)
        return -2;
    // The key converted to the field's type as indexedRow converts it; one
    // that does not convert matches nothing, a Null key the first Null cell.
    QVariant k;
    if (!isNullValue(key)) {
        try {
            k = f.Convert(key);
        } catch (const NukError &) {
            return -1;
        }
        if (isNullValue(k))
            return -1;
    }
    const bool null = isNullValue(key);
    const qint64 number = whole && !null ? k.toLongLong() : 0;
    const QString string = text && !null ? k.toString() : QString();
    for (int row = 0; row < RecordCount(); ++row) {
        const int slot = slotOf(row);
        if (m_store.isNull(slot, column)) {
            if (null)
                return row;
            continue;
        }
        if (!null && (whole ? m_store.int64(slot, column) == number : m_store.text(slot, column) == string))
            return row;
    }
    return -1;
}

int TDataSet::indexedRow(const QString &keyFields, const QVariant &keyValues) const
{
    // The first look-up since the rows changed, on one whole-number or text
    // field, reads the stored cells instead of making the index: a list
    // opened again and put back on its row asks once, and making the index
    // for that one look-up cost more than the look-up. The next look-up
    // makes it.
    if (!m_keyIndexes.contains(keyFields)) {
        auto entry = std::make_shared<TKeyIndex>();
        entry->fields = keyFieldsOf(*this, keyFields);
        if (entry->fields.size() == 1) {
            const int row = scannedRow(*entry->fields.front(), keyList(*this, 1, keyValues).front());
            if (row != -2) {
                m_keyIndexes.insert(keyFields, std::move(entry));
                return row;
            }
        }
    }
    const TKeyIndex &index = keyIndex(keyFields);
    const QVariantList keys = keyList(*this, index.fields.size(), keyValues);
    // The key is converted to each field's type once, as the row-by-row
    // compare converts it; a key that does not convert matches nothing.
    QString form;
    for (size_t i = 0; i < index.fields.size(); ++i) {
        const TField &f = *index.fields[i];
        const QVariant &key = keys[qsizetype(i)];
        if (isNullValue(key)) {
            form += QChar(1);
            continue;
        }
        QVariant k;
        try {
            k = f.Convert(key);
        } catch (const NukError &) {
            return -1;
        }
        if (isNullValue(k) || !appendMatchForm(f, k, form))
            return -1;
    }
    return index.firstRow.value(form, -1);
}

int TDataSet::indexedRowOfCell(const QString &keyFields, const RowStore &store, int slot, int column) const
{
    if (m_state != TDataSetState::dsBrowse || store.isNull(slot, column))
        return -2;
    TKeyIndex &index = keyIndex(keyFields);
    if (index.cells == TKeyIndex::TCells::Unknown) {
        index.cells = TKeyIndex::TCells::None;
        const int key = index.fields.size() == 1 ? index.fields.front()->Index() : -1;
        const RowStore::Kind kind = key < 0 ? RowStore::Kind::Bytes : m_store.kind(key);
        if (kind == RowStore::Kind::Int || kind == RowStore::Kind::Bool || kind == RowStore::Kind::Text) {
            // From the last row up: of rows with one key, the first stays.
            for (int row = RecordCount() - 1; row >= 0; --row) {
                const int at = slotOf(row);
                if (m_store.isNull(at, key))
                    continue;
                if (kind == RowStore::Kind::Text)
                    index.rowOfText.insert(m_store.text(at, key).toString(), row);
                else
                    index.rowOfNumber.insert(m_store.int64(at, key), row);
            }
            index.cellKind = kind;
            index.cells = TKeyIndex::TCells::Built;
        }
    }
    if (index.cells != TKeyIndex::TCells::Built || store.kind(column) != index.cellKind)
        return -2;
    return index.cellKind == RowStore::Kind::Text ? index.rowOfText.value(store.text(slot, column).toString(), -1)
                                                  : index.rowOfNumber.value(store.int64(slot, column), -1);
}

int TDataSet::findRow(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) const
{
    if (options == 0 && m_state == TDataSetState::dsBrowse)
        return indexedRow(keyFields, keyValues);
    const std::vector<TField *> fields = keyFieldsOf(*this, keyFields);
    const QVariantList keys = keyList(*this, fields.size(), keyValues);
    for (int row = 0; row < RecordCount(); ++row) {
        bool all = true;
        for (size_t i = 0; i < fields.size() && all; ++i)
            all = valueMatches(*fields[i], RowValue(row, fields[i]->Index()), keys[qsizetype(i)], options);
        if (all)
            return row;
    }
    return -1;
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    const int row = findOrFetchRow(keyFields, keyValues, options);
    if (row < 0)
        return false;
    DoBeforeScroll();
    m_current = row;
    m_bof = m_eof = false;
    notifyScroll();
    DoAfterScroll();
    return true;
}

QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultField)
{
    if (!Active())
        return QVariant();
    const int row = findOrFetchRow(keyFields, keyValues, 0);
    return row < 0 ? QVariant() : RowValue(row, FieldByName(resultField).Index());
}

// ---------------------------------------------------------------- pending changes

TUpdateStatus TDataSet::UpdateStatus() const
{
    const int slot = currentSlot();
    if (slot < 0)
        return TUpdateStatus::usUnmodified;
    return m_status[size_t(slot)];
}

bool TDataSet::HasPendingChanges() const
{
    if (!m_deleted.empty())
        return true;
    return std::any_of(m_changed.begin(), m_changed.end(), [this](int slot) {
        return m_status[size_t(slot)] == TUpdateStatus::usModified
            || m_status[size_t(slot)] == TUpdateStatus::usInserted;
    });
}

void TDataSet::AcceptChanges()
{
    for (int slot : m_changed) {
        if (m_status[size_t(slot)] != TUpdateStatus::usDeleted)
            m_status[size_t(slot)] = TUpdateStatus::usUnmodified;
    }
    for (int slot : m_deleted)
        m_status[size_t(slot)] = TUpdateStatus::usUnmodified;
    m_changed.clear();
    m_deleted.clear();
    m_original.clear();
    m_pendingOrder.clear();
}

void TDataSet::CancelChanges()
{
    if (!Active())
        return;
    changing();
    if (IsEditing())
        Cancel();
    for (int slot : m_changed) {
        if (m_status[size_t(slot)] == TUpdateStatus::usInserted) {
            if (auto it = std::find(m_all.begin(), m_all.end(), slot); it != m_all.end())
                m_all.erase(it);
        }
        m_status[size_t(slot)] = TUpdateStatus::usUnmodified;
    }
    for (int slot : m_deleted) {
        m_status[size_t(slot)] = TUpdateStatus::usUnmodified;
        m_all.push_back(slot);
    }
    for (const auto &[slot, values] : m_original) {
        for (size_t i = 0; i < values.size(); ++i)
            m_store.set(slot, int(i), values[i]);
    }
    m_changed.clear();
    m_deleted.clear();
    m_original.clear();
    m_pendingOrder.clear();
    rebuildView();
    m_current = std::min(std::max(m_current, 0), RecordCount() - 1);
    m_bof = m_current <= 0;
    m_eof = m_view.empty();
    notifyDataSet();
}

void TDataSet::MarkUnsaved(TBookmark bookmark, TUpdateStatus status, const std::vector<QVariant> &original)
{
    const int slot = int(bookmark);
    if (!Active() || slot < 0 || size_t(slot) >= m_status.size()
        || std::find(m_all.begin(), m_all.end(), slot) == m_all.end()
        || m_status[size_t(slot)] != TUpdateStatus::usUnmodified)
        return;
    if (status == TUpdateStatus::usModified) {
        if (original.size() != m_fields.size())
            return;
        m_original.emplace_back(slot, original);
    } else if (status != TUpdateStatus::usInserted) {
        return;
    }
    m_status[size_t(slot)] = status;
    m_changed.push_back(slot);
    m_pendingOrder.push_back(slot);
    const auto row = std::find(m_view.begin(), m_view.end(), slot);
    if (row != m_view.end())
        notifyRow(int(row - m_view.begin()));
}

// ---------------------------------------------------------------- controls and links

void TDataSet::DisableControls()
{
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_changedWhileDisabled) {
        m_changedWhileDisabled = false;
        Q_EMIT dataSetChanged();
        notifyDetails();
    }
}

void TDataSet::notifyDataSet()
{
    if (signalsOn()) {
        Q_EMIT dataSetChanged();
        notifyDetails();
    } else
        m_changedWhileDisabled = true;
}

void TDataSet::notifyScroll()
{
    if (signalsOn()) {
        Q_EMIT scrolled();
        notifyDetails();
    } else
        m_changedWhileDisabled = true;
}

void TDataSet::notifyRow(int row)
{
    if (row < 0)
        return;
    if (signalsOn()) {
        Q_EMIT rowChanged(row);
        if (row == m_current)
            notifyDetails();
    } else
        m_changedWhileDisabled = true;
}

void TDataSet::notifyField(TField *field)
{
    if (signalsOn()) {
        Q_EMIT fieldChanged(field);
        notifyDetails();
    } else
        m_changedWhileDisabled = true;
}

void TDataSet::SetMasterSource(TDataSource *source)
{
    if (m_masterSource)
        m_masterSource->removeDetail(this);
    m_masterSource = source;
    if (source)
        source->addDetail(this);
}

void TDataSet::notifyDetails()
{
    const auto sources = m_sources;
    for (const auto &src : sources) {
        if (src)
            src->masterChanged();
    }
}

// ---------------------------------------------------------------- events

void TDataSet::DoBeforeOpen() { if (BeforeOpen) BeforeOpen(*this); }
void TDataSet::DoAfterOpen() { if (AfterOpen) AfterOpen(*this); }
void TDataSet::DoBeforeClose() { if (BeforeClose) BeforeClose(*this); }
void TDataSet::DoAfterClose() { if (AfterClose) AfterClose(*this); }
void TDataSet::DoBeforeInsert() { if (BeforeInsert) BeforeInsert(*this); }
void TDataSet::DoAfterInsert() { if (AfterInsert) AfterInsert(*this); }
void TDataSet::DoBeforeEdit() { if (BeforeEdit) BeforeEdit(*this); }
void TDataSet::DoAfterEdit() { if (AfterEdit) AfterEdit(*this); }
void TDataSet::DoBeforePost() { if (BeforePost) BeforePost(*this); }
void TDataSet::DoAfterPost() { if (AfterPost) AfterPost(*this); }
void TDataSet::DoBeforeCancel() { if (BeforeCancel) BeforeCancel(*this); }
void TDataSet::DoAfterCancel() { if (AfterCancel) AfterCancel(*this); }
void TDataSet::DoBeforeDelete() { if (BeforeDelete) BeforeDelete(*this); }
void TDataSet::DoAfterDelete() { if (AfterDelete) AfterDelete(*this); }
void TDataSet::DoBeforeScroll() { if (BeforeScroll) BeforeScroll(*this); }
void TDataSet::DoAfterScroll() { if (AfterScroll) AfterScroll(*this); }
void TDataSet::DoOnNewRecord() { if (OnNewRecord) OnNewRecord(*this); }
void TDataSet::DoOnCalcFields() { if (OnCalcFields) OnCalcFields(*this); }
