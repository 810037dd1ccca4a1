#include "RowStore.h"

#include "WallClock.h"

#include <QDateTime>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {

constexpr size_t kBlockShift = 13; // 8192 values a block
constexpr size_t kBlockSize = size_t(1) << kBlockShift;
constexpr size_t kBlockMask = kBlockSize - 1;

// Full-size blocks of stores that were cleared, kept for the next load up
// to a limit. Reopening a list (a search run again) then writes into memory
// the process already has: allocating the blocks afresh made every load
// fault in each page again, and releasing them made the system flush the
// other processors' address caches, which cost more than reading the rows
// under load. Shared by every store of the process.
class BlockPool
{
public:
    static constexpr size_t kKeepBytes = size_t(64) << 20;

    static BlockPool &instance()
    {
        // Never destroyed: stores that outlive static destruction still
        // hand their blocks back.
        static BlockPool *pool = new BlockPool;
        return *pool;
    }

    void *take(size_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            for (Free &f : m_free) {
                if (f.bytes == bytes && !f.blocks.empty()) {
                    void *block = f.blocks.back();
                    f.blocks.pop_back();
                    m_kept -= bytes;
                    return block;
                }
            }
        }
        return ::operator new(bytes);
    }

    void give(void *block, size_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_kept + bytes <= kKeepBytes) {
                auto it = std::find_if(m_free.begin(), m_free.end(), [bytes](const Free &f) { return f.bytes == bytes; });
                if (it == m_free.end())
                    it = m_free.insert(m_free.end(), Free{bytes, {}});
                it->blocks.push_back(block);
                m_kept += bytes;
                return;
            }
        }
        ::operator delete(block);
    }

    size_t kept()
    {
        std::lock_guard lock(m_mutex);
        return m_kept;
    }

private:
    struct Free {
        size_t bytes;
        std::vector<void *> blocks;
    };
    std::mutex m_mutex;
    std::vector<Free> m_free;
    size_t m_kept = 0;
};

// Values in blocks of kBlockSize that stay where they are; only the first
// block grows (doubling), until it is full. Full blocks come from and go
// back to the pool.
template <typename T>
class BlockArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    BlockArray() = default;
    BlockArray(const BlockArray &) = delete;
    BlockArray &operator=(const BlockArray &) = delete;
    ~BlockArray()
    {
        for (const Block &b : m_blocks)
            release(b);
    }

    T &operator[](size_t i) { return m_blocks[i >> kBlockShift].data[i & kBlockMask]; }
    const T &operator[](size_t i) const { return m_blocks[i >> kBlockShift].data[i & kBlockMask]; }

    // Appends count values, a block at a time, not a value at a time.
    // Numbers are left unwritten: the store reads a value only after setting
    // it (a Null cell's value is never read), so a large load writes each
    // value once, not twice. zeroed writes zeros (text references, which
    // must never point outside their blocks).
    void extend(size_t count, bool zeroed)
    {
        while (count > 0) {
            if (m_blocks.empty())
                m_blocks.push_back(allocate(std::min(kBlockSize, std::max<size_t>(16, count))));
            Block *block = &m_blocks.back();
            if (block->size == kBlockSize) {
                m_blocks.push_back(allocate(kBlockSize));
                block = &m_blocks.back();
            } else if (block->size == block->capacity) {
                // Past an eighth of a block the first one becomes a full
                // block: that comes from the pool, already in use, and the
                // copies of the further doublings are saved.
                const size_t capacity = std::max(2 * block->capacity, block->size + count);
                grow(*block, capacity > kBlockSize / 8 ? kBlockSize : capacity);
            }
            const size_t n = std::min(count, block->capacity - block->size);
            if (zeroed)
                std::memset(static_cast<void *>(block->data + block->size), 0, n * sizeof(T));
            block->size += n;
            count -= n;
        }
    }

    // Room for the first rows, up to a block.
    void reserve(size_t count)
    {
        count = std::min(count, kBlockSize);
        if (m_blocks.empty())
            m_blocks.push_back(allocate(std::max<size_t>(count, 16)));
        else if (m_blocks.size() == 1 && m_blocks.front().capacity < count)
            grow(m_blocks.front(), count);
    }

private:
    struct Block {
        T *data;
        size_t size;
        size_t capacity;
    };
    static Block allocate(size_t capacity)
    {
        void *data = capacity == kBlockSize ? BlockPool::instance().take(kBlockSize * sizeof(T))
                                            : ::operator new(capacity * sizeof(T));
        return Block{static_cast<T *>(data), 0, capacity};
    }
    static void release(const Block &b)
    {
        if (b.capacity == kBlockSize)
            BlockPool::instance().give(b.data, kBlockSize * sizeof(T));
        else
            ::operator delete(b.data);
    }
    static void grow(Block &b, size_t capacity)
    {
        Block bigger = allocate(capacity);
        std::memcpy(static_cast<void *>(bigger.data), b.data, b.size * sizeof(T));
        bigger.size = b.size;
        release(b);
        b = bigger;
    }

    std::vector<Block> m_blocks;
};

struct TextRef {
    quint32 offset;
    quint32 length;
};

// The characters of a column's texts, packed into blocks of kCharBlock
// UTF-16 units; a text is never split. A text of kLongText units or more
// gets an allocation of its own, so packing wastes little of a block.
class TextBlocks
{
public:
    static constexpr quint32 kCharShift = 16;
    static constexpr quint32 kCharBlock = quint32(1) << kCharShift;
    static constexpr quint32 kLongText = 4096;

    TextBlocks() = default;
    TextBlocks(const TextBlocks &) = delete;
    TextBlocks &operator=(const TextBlocks &) = delete;
    ~TextBlocks()
    {
        for (const Block &b : m_blocks)
            release(b);
    }

    const char16_t *data(TextRef ref) const
    {
        static const char16_t empty = 0;
        if (ref.length == 0)
            return &empty;
        if (ref.length >= kLongText)
            return m_long[ref.offset].get();
        return m_blocks[ref.offset >> kCharShift].data + (ref.offset & (kCharBlock - 1));
    }

    TextRef append(const char16_t *text, size_t length)
    {
        if (length >= kLongText) {
            std::unique_ptr<char16_t[]> copy(new char16_t[length]);
            std::memcpy(copy.get(), text, length * sizeof(char16_t));
            m_long.push_back(std::move(copy));
            return {quint32(m_long.size() - 1), quint32(length)};
        }
        char16_t *out = room(length);
        std::memcpy(out, text, length * sizeof(char16_t));
        return commit(length);
    }

    // Space for up to `length` (< kLongText) units at the end of the last
    // block; commit says how many were written.
    char16_t *room(size_t length)
    {
        if (m_blocks.empty())
            m_blocks.push_back(newBlock(std::max<size_t>(256, length)));
        Block *last = &m_blocks.back();
        if (last->used + length > last->capacity) {
            if (m_blocks.size() == 1 && last->capacity < kCharBlock) {
                // The first block grows like a vector until it is full size.
                Block grown = newBlock(std::min<size_t>(kCharBlock, std::max<size_t>(2 * last->capacity, last->used + length)));
                std::memcpy(grown.data, last->data, last->used * sizeof(char16_t));
                grown.used = last->used;
                release(*last);
                *last = grown;
            } else {
                m_blocks.push_back(newBlock(kCharBlock));
                last = &m_blocks.back();
            }
        }
        return last->data + last->used;
    }

    TextRef commit(size_t length)
    {
        if (length == 0)
            return {0, 0};
        Block &last = m_blocks.back();
        const TextRef ref{quint32((m_blocks.size() - 1) << kCharShift) | last.used, quint32(length)};
        last.used += quint32(length);
        return ref;
    }

private:
    struct Block {
        char16_t *data;
        quint32 capacity = 0;
        quint32 used = 0;
    };
    static Block newBlock(size_t capacity)
    {
        // Not value-initialised: untouched characters cost no memory.
        void *data = capacity == kCharBlock ? BlockPool::instance().take(kCharBlock * sizeof(char16_t))
                                            : ::operator new(capacity * sizeof(char16_t));
        return Block{static_cast<char16_t *>(data), quint32(capacity), 0};
    }
    static void release(const Block &b)
    {
        if (b.capacity == kCharBlock)
            BlockPool::instance().give(b.data, kCharBlock * sizeof(char16_t));
        else
            ::operator delete(b.data);
    }

    std::vector<Block> m_blocks;
    std::vector<std::unique_ptr<char16_t[]>> m_long;
};

} // namespace

struct RowStore::Column {
    Kind kind;
    BlockArray<qint64> ints; // Int, Bool, DateTime (ms of the wall-clock time)
    BlockArray<double> floats;
    BlockArray<TextRef> texts;
    TextBlocks chars;
    std::vector<QByteArray> bytes; // rare: a growing vector
    std::vector<bool> nulls;
};

RowStore::RowStore() = default;

size_t RowStore::keptBytes()
{
    return BlockPool::instance().kept();
}

size_t RowStore::keptBytesLimit()
{
    return BlockPool::kKeepBytes;
}

RowStore::~RowStore() = default;

RowStore::Kind RowStore::kindOf(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return Kind::Int;
    case TFieldType::ftBoolean:
        return Kind::Bool;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return Kind::Float;
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
        return Kind::DateTime;
    case TFieldType::ftBlob:
        return Kind::Bytes;
    default:
        return Kind::Text;
    }
}

RowStore::Kind RowStore::kind(int column) const
{
    return m_columns[size_t(column)]->kind;
}

void RowStore::reset(const std::vector<TFieldType> &types)
{
    m_columns.clear();
    m_rows = 0;
    m_columns.reserve(types.size());
    for (TFieldType t : types) {
        m_columns.push_back(std::make_unique<Column>());
        m_columns.back()->kind = kindOf(t);
    }
}

void RowStore::clear()
{
    m_columns.clear();
    m_rows = 0;
}

void RowStore::reserve(int rows)
{
    for (const auto &c : m_columns) {
        c->nulls.reserve(size_t(rows));
        switch (c->kind) {
        case Kind::Float: c->floats.reserve(size_t(rows)); break;
        case Kind::Text: c->texts.reserve(size_t(rows)); break;
        case Kind::Bytes: c->bytes.reserve(size_t(rows)); break;
        default: c->ints.reserve(size_t(rows)); break;
        }
    }
}

// The columns grow by many slots at once (all Null), a block at a time once
// the store is large: a load of thousands of rows then costs a few appends
// per column instead of one per cell. A column's slots past rowCount are not
// yet rows; every column holds as many as the first.
int RowStore::appendRow()
{
    if (!m_columns.empty() && size_t(m_rows) == m_columns.front()->nulls.size()) {
        const size_t slots = size_t(m_rows);
        const size_t count = std::min(kBlockSize, std::max<size_t>(16, slots));
        for (const auto &c : m_columns) {
            c->nulls.resize(slots + count, true);
            switch (c->kind) {
            case Kind::Float: c->floats.extend(count, false); break;
            case Kind::Text: c->texts.extend(count, true); break;
            case Kind::Bytes: c->bytes.resize(slots + count); break;
            default: c->ints.extend(count, false); break;
            }
        }
    }
    return m_rows++;
}

bool RowStore::isNull(int slot, int column) const
{
    return m_columns[size_t(column)]->nulls[size_t(slot)];
}

// Date-times are wall-clock values (timestamp without time zone): kept as
// milliseconds of that clock reading counted from the Julian day 0, so no
// zone or summer-time rule can shift them.
static constexpr qint64 kDayMs = 86400000;

qint64 RowStore::wallClockMs(QDate date, int msecsOfDay)
{
    return date.toJulianDay() * kDayMs + msecsOfDay;
}

static qint64 wallClockMsOf(const QDateTime &dt)
{
    return RowStore::wallClockMs(dt.date(), dt.time().msecsSinceStartOfDay());
}

static QDateTime fromWallClockMs(qint64 ms)
{
    return WallClock(QDate::fromJulianDay(ms / kDayMs), QTime::fromMSecsSinceStartOfDay(int(ms % kDayMs)));
}

QVariant RowStore::get(int slot, int column) const
{
    const Column &c = *m_columns[size_t(column)];
    const size_t s = size_t(slot);
    if (c.nulls[s])
        return QVariant();
    switch (c.kind) {
    case Kind::Int: return QVariant(c.ints[s]);
    case Kind::Bool: return QVariant(c.ints[s] != 0);
    case Kind::Float: return QVariant(c.floats[s]);
    case Kind::Text: {
        const TextRef ref = c.texts[s];
        return QVariant(QString(reinterpret_cast<const QChar *>(c.chars.data(ref)), qsizetype(ref.length)));
    }
    case Kind::DateTime: return QVariant(fromWallClockMs(c.ints[s]));
    case Kind::Bytes: return QVariant(c.bytes[s]);
    }
    return QVariant();
}

void RowStore::set(int slot, int column, const QVariant &value)
{
    Column &c = *m_columns[size_t(column)];
    const size_t s = size_t(slot);
    if (!value.isValid() || value.isNull()) {
        c.nulls[s] = true;
        switch (c.kind) {
        case Kind::Text: c.texts[s] = {0, 0}; break;
        case Kind::Bytes: c.bytes[s] = QByteArray(); break;
        default: break;
        }
        return;
    }
    c.nulls[s] = false;
    switch (c.kind) {
    case Kind::Int: c.ints[s] = value.toLongLong(); break;
    case Kind::Bool:
        if (value.typeId() == QMetaType::QString)
            c.ints[s] = (value.toString() == QLatin1String("1") || value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) ? 1 : 0;
        else
            c.ints[s] = value.toLongLong() != 0 ? 1 : 0;
        break;
    case Kind::Float: c.floats[s] = value.toDouble(); break;
    case Kind::Text: {
        const QString text = value.toString();
        c.texts[s] = c.chars.append(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
        break;
    }
    case Kind::DateTime: {
        const QDateTime dt = value.typeId() == QMetaType::QDate ? WallClock(value.toDate())
                                                                 : ToWallClock(value.toDateTime());
        if (!dt.isValid())
            c.nulls[s] = true;
        else
            c.ints[s] = wallClockMsOf(dt);
        break;
    }
    case Kind::Bytes: c.bytes[s] = value.toByteArray(); break;
    }
}

void RowStore::copy(int fromSlot, int toSlot, int column)
{
    Column &c = *m_columns[size_t(column)];
    const size_t from = size_t(fromSlot);
    const size_t to = size_t(toSlot);
    c.nulls[to] = c.nulls[from];
    switch (c.kind) {
    case Kind::Int:
    case Kind::Bool:
    case Kind::DateTime: c.ints[to] = c.ints[from]; break;
    case Kind::Float: c.floats[to] = c.floats[from]; break;
    // Stored characters are never written over: two cells may share them.
    case Kind::Text: c.texts[to] = c.texts[from]; break;
    case Kind::Bytes: c.bytes[to] = c.bytes[from]; break;
    }
}

qint64 RowStore::int64(int slot, int column) const
{
    const Column &c = *m_columns[size_t(column)];
    return c.nulls[size_t(slot)] ? 0 : c.ints[size_t(slot)];
}

QStringView RowStore::text(int slot, int column) const
{
    const Column &c = *m_columns[size_t(column)];
    const size_t s = size_t(slot);
    if (c.nulls[s])
        return {};
    const TextRef ref = c.texts[s];
    return QStringView(c.chars.data(ref), qsizetype(ref.length));
}

void RowStore::setInt64(int slot, int column, qint64 value)
{
    Column &c = *m_columns[size_t(column)];
    c.nulls[size_t(slot)] = false;
    c.ints[size_t(slot)] = value;
}

void RowStore::setFloat(int slot, int column, double value)
{
    Column &c = *m_columns[size_t(column)];
    c.nulls[size_t(slot)] = false;
    c.floats[size_t(slot)] = value;
}

void RowStore::setUtf8(int slot, int column, const char *text, qsizetype size)
{
    Column &c = *m_columns[size_t(column)];
    const size_t s = size_t(slot);
    c.nulls[s] = false;
    // ASCII, by far the most common, widens byte by byte; the rest goes
    // through Qt's decoder straight into the block.
    qsizetype ascii = 0;
    while (ascii < size && uchar(text[ascii]) < 0x80)
        ++ascii;
    if (ascii == size && size < qsizetype(TextBlocks::kLongText)) {
        char16_t *out = c.chars.room(size_t(size));
        for (qsizetype i = 0; i < size; ++i)
            out[i] = char16_t(uchar(text[i]));
        c.texts[s] = c.chars.commit(size_t(size));
        return;
    }
    // As QString::fromUtf8 does: a byte-order mark that starts the text is
    // dropped, one after the ASCII prefix is kept.
    QStringDecoder utf8(QStringDecoder::Utf8, ascii == 0 ? QStringDecoder::Flag::Stateless
                                                         : QStringDecoder::Flag::Stateless
                                                               | QStringDecoder::Flag::ConvertInitialBom);
    const qsizetype most = ascii + utf8.requiredSpace(size - ascii);
    if (most >= qsizetype(TextBlocks::kLongText)) {
        const QString decoded = QString::fromUtf8(text, size);
        c.texts[s] = c.chars.append(reinterpret_cast<const char16_t *>(decoded.utf16()), size_t(decoded.size()));
        return;
    }
    char16_t *out = c.chars.room(size_t(most));
    for (qsizetype i = 0; i < ascii; ++i)
        out[i] = char16_t(uchar(text[i]));
    const QChar *end = utf8.appendToBuffer(reinterpret_cast<QChar *>(out + ascii),
                                           QByteArrayView(text + ascii, size - ascii));
    c.texts[s] = c.chars.commit(size_t(end - reinterpret_cast<const QChar *>(out)));
}

void RowStore::setBytes(int slot, int column, QByteArray value)
{
    Column &c = *m_columns[size_t(column)];
    c.nulls[size_t(slot)] = false;
    c.bytes[size_t(slot)] = std::move(value);
}
