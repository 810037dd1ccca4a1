#include "XlsxReader.h"

#include "platform/archive/ZipArchive.h"
#include "platform/base/NukError.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <cctype>
#include <limits>

namespace {

// The largest sheet the format allows: XFD1048576.
constexpr int kMaxColumn = 16384;
constexpr int kMaxRow = 1048576;

[[noreturn]] void fail(const QString &what)
{
    throw NukError(QStringLiteral("Excel workbook: ") + what);
}

// The part's content; false when the workbook has no such part.
bool entry(ZipArchive &zip, const QByteArray &name, QByteArray &content)
{
    const auto &entries = zip.entries();
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].rawName == name) {
            content = zip.read(i);
            return true;
        }
    return false;
}

// The part as a stream read a piece at a time; null when the workbook has
// no such part, or (emptyAsNone) one of no content.
std::unique_ptr<ZipArchive::EntryStream> entryStream(ZipArchive &zip, const QByteArray &name, bool emptyAsNone = false)
{
    const auto &entries = zip.entries();
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].rawName == name)
            return emptyAsNone && entries[i].size == 0 ? nullptr : zip.stream(i);
    return nullptr;
}

// A whole number of at most `digits` decimal digits in [min, max]; -1 when
// the text is anything else (a sign, a space, a fraction, too long).
template <class View>
int boundedNumber(View text, int digits, int min, int max)
{
    if (text.isEmpty() || text.size() > digits)
        return -1;
    int value = 0;
    for (const auto c : text) {
        const char16_t u = QChar(c).unicode();
        if (u < u'0' || u > u'9')
            return -1;
        value = value * 10 + (u - u'0');
    }
    return value >= min && value <= max ? value : -1;
}

// A cell reference ("B3", at most "XFD1048576") to its row and 1-based
// column; false for anything else.
bool splitRef(QStringView ref, int &row, int &column)
{
    column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && i < 4; ++i) {
        char16_t c = ref.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c - u'A' + 1);
    }
    if (i == 0 || column > kMaxColumn)
        return false;
    row = boundedNumber(ref.mid(i), 7, 1, kMaxRow);
    return row > 0;
}

// The non-negative index an attribute or element holds, -1 when it is not
// one (the format writes them as plain decimal digits).
template <class View>
int indexValue(View text)
{
    return boundedNumber(text, 9, 0, 999999999);
}

QString builtinFormat(int id)
{
    switch (id) {
    case 14:
        return QStringLiteral("mm-dd-yy");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    default:
        return {};
    }
}

// The part of the first worksheet in the workbook's own order (a user may
// have moved sheets: their part names keep the order they were made in);
// sheet1.xml when the workbook does not say. Its name goes to name.
QByteArray firstSheetPart(ZipArchive &zip, QString &name)
{
    const QByteArray fallback = "xl/worksheets/sheet1.xml";
    QByteArray workbook, rels;
    if (!entry(zip, "xl/workbook.xml", workbook) || !entry(zip, "xl/_rels/workbook.xml.rels", rels))
        return fallback;
    QString id;
    {
        QXmlStreamReader x(workbook);
        while (!x.atEnd() && id.isEmpty()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != QLatin1String("sheet"))
                continue;
            for (const QXmlStreamAttribute &a : x.attributes())
                if (a.name() == QLatin1String("id"))
                    id = a.value().toString();
            name = x.attributes().value(QLatin1String("name")).toString();
        }
    }
    if (id.isEmpty())
        return fallback;
    QXmlStreamReader x(rels);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("Relationship")
            || x.attributes().value(QLatin1String("Id")) != id)
            continue;
        // Only a name looked up among the archive's entries, never a path
        // on disk.
        QString target = x.attributes().value(QLatin1String("Target")).toString();
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1).toUtf8();
        return "xl/" + target.toUtf8();
    }
    return fallback;
}

// A part unpacked on a thread of its own, a few pieces ahead of its
// reader: a large sheet's unpacking and its reading share the time. Only
// this thread reads the stream while it lives; it ends when the part ends
// or the reader goes.
class ReadAhead
{
public:
    explicit ReadAhead(ZipArchive::EntryStream &in) : m_in(in), m_thread([this] { unpack(); }) {}
    ~ReadAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Up to maxSize bytes of the part into data; 0 at its end.
    qint64 read(char *data, qint64 maxSize)
    {
        if (m_offset == m_current.size()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_ready.empty(); });
            if (m_ready.front().isEmpty())
                return 0; // the end, kept for any later read
            m_current = std::move(m_ready.front());
            m_ready.pop_front();
            m_offset = 0;
            lock.unlock();
            m_changed.notify_all();
        }
        const qint64 n = qMin<qint64>(maxSize, m_current.size() - m_offset);
        memcpy(data, m_current.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }
    // The stream's error, once the part is read.
    void check() const
    {
        if (m_outOfMemory)
            throw std::bad_alloc();
        m_in.check();
    }

private:
    static constexpr qint64 kPiece = 1 << 20;
    static constexpr size_t kAhead = 3;

    void unpack()
    {
        for (;;) {
            QByteArray piece;
            try {
                piece.resize(kPiece);
                piece.resize(qMax<qint64>(m_in.read(piece.data(), kPiece), 0));
            } catch (const std::bad_alloc &) {
                piece.clear();
                m_outOfMemory = true;
            }
            const bool end = piece.isEmpty();
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kAhead; });
            if (m_stop)
                return;
            m_ready.push_back(std::move(piece));
            lock.unlock();
            m_changed.notify_all();
            if (end)
                return;
        }
    }

    ZipArchive::EntryStream &m_in;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_ready; // an empty piece is the end
    bool m_stop = false;
    std::atomic<bool> m_outOfMemory = false;
    QByteArray m_current;
    qsizetype m_offset = 0;
    std::thread m_thread; // last: started once the rest is made
};

// The sheet part (and the shared texts) read straight from its UTF-8
// bytes, for an import's large sheet: the XML a spreadsheet program writes
// there (elements, attributes, character data, the five named entities and
// character references, a leading declaration of UTF-8) read many times
// faster than the general reader reads it. It answers the few calls the
// sheet's reading makes as QXmlStreamReader answers them; on anything else
// (a comment, CDATA, a prefixed element, another encoding, what is not
// well-formed) it throws FallBack, and the part is read again by the
// general reader, which reads it, or tells its error, as it always did.
class FastSheetXml
{
public:
    struct FallBack
    {
    };
    class Attributes
    {
    public:
        QStringView value(QLatin1StringView name) const
        {
            for (const Attribute &a : m_list)
                if (QLatin1StringView(m_names.constData() + a.nameAt, a.nameLength) == name)
                    return QStringView(m_values.constData() + a.valueAt, a.valueLength);
            return {};
        }
        bool hasAttribute(QLatin1StringView name) const { return !value(name).isNull(); }

    private:
        friend class FastSheetXml;
        struct Attribute
        {
            qsizetype nameAt, nameLength, valueAt, valueLength;
        };
        QList<Attribute> m_list;
        QByteArray m_names;
        QString m_values;
        bool m_prefixed = false; // a name holds a prefix
    };

    explicit FastSheetXml(ReadAhead &in) : m_in(in)
    {
        m_attributes.m_values.reserve(256);
        m_attributes.m_names.reserve(256);
    }

    bool atEnd() const { return m_token == End; }
    bool isStartElement() const { return m_token == Start; }
    bool isEndElement() const { return m_token == EndElement; }
    bool hasError() const { return false; }
    QString errorString() const { return {}; }
    QLatin1StringView name() const { return QLatin1StringView(m_names[m_name]); }
    const Attributes &attributes() const { return m_attributes; }

    void readNext()
    {
        if (m_token == End)
            return;
        if (m_token == Start && m_selfClosed) {
            m_token = EndElement;
            m_selfClosed = false;
            return;
        }
        if (m_token == EndElement && !m_open.empty()) {
            m_open.pop_back();
            if (m_open.empty())
                m_rootDone = true;
        }
        for (;;) {
            // Character data up to the next tag: checked, then passed over
            // (the sheet's reading takes text only through readElementText).
            const qsizetype lt = find('<');
            if (lt < 0) {
                // The data ends: whitespace only after the root element.
                text(m_pos, m_buffer.size(), !m_open.empty());
                if (!m_open.empty() || !m_rootDone)
                    throw FallBack{};
                m_in.check();
                m_token = End;
                return;
            }
            text(m_pos, lt, !m_open.empty());
            // Nothing, not even whitespace, goes before the declaration.
            m_seenAnything = m_seenAnything || lt > m_pos;
            m_pos = lt;
            if (tag())
                return;
        }
    }

    // The element's text up to its end tag, which becomes the current
    // token.
    QString readElementText()
    {
        if (m_token != Start)
            throw FallBack{};
        if (m_selfClosed) {
            m_selfClosed = false;
            m_token = EndElement;
            return {};
        }
        const qsizetype lt = find('<');
        if (lt < 0)
            throw FallBack{};
        QString value = text(m_pos, lt, true);
        m_pos = lt;
        if (!tag() || m_token != EndElement)
            throw FallBack{};
        return value;
    }

    // The element's text, when it is ASCII of no entity (a number, a
    // shared string's index), copied into out, and its end tag made the
    // current token; false, and nothing read, for any other text (read it
    // by readElementText).
    bool readPlainElementText(QByteArray &out)
    {
        if (m_token != Start)
            throw FallBack{};
        out.resize(0);
        if (m_selfClosed) {
            m_selfClosed = false;
            m_token = EndElement;
            return true;
        }
        const qsizetype lt = find('<');
        if (lt < 0)
            throw FallBack{};
        const char *p = m_buffer.constData();
        for (qsizetype i = m_pos; i < lt; ++i) {
            const uchar c = uchar(p[i]);
            if (c == '&' || c >= 0x80 || c == '>' || (c < 0x20 && c != '\t' && c != '\n'))
                return false;
        }
        out.append(p + m_pos, lt - m_pos);
        m_pos = lt;
        if (!tag() || m_token != EndElement)
            throw FallBack{};
        return true;
    }

private:
    enum Token { None, Start, EndElement, End };

    static bool nameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The offset of the next c from m_pos, reading more of the part as
    // needed; -1 at the end of the data.
    qsizetype find(char c)
    {
        qsizetype from = m_pos;
        for (;;) {
            const qsizetype at = m_buffer.indexOf(c, from);
            if (at >= 0)
                return at;
            from = m_buffer.size();
            if (!more())
                return -1;
            from -= m_consumed;
        }
    }
    // Reads the next piece; what was read already is dropped. False at
    // the end of the data.
    bool more()
    {
        m_buffer.remove(0, m_pos);
        m_consumed = m_pos;
        m_pos = 0;
        const qsizetype size = m_buffer.size();
        m_buffer.resize(size + kPiece);
        const qint64 n = m_in.read(m_buffer.data() + size, kPiece);
        m_buffer.resize(size + qMax<qint64>(n, 0));
        return n > 0;
    }

    // Character data [from, to) as the general reader gives it; outside
    // an element only whitespace.
    QString text(qsizetype from, qsizetype to, bool inElement)
    {
        const char *p = m_buffer.constData();
        bool plain = true;
        for (qsizetype i = from; i < to; ++i) {
            const uchar c = uchar(p[i]);
            if (!inElement && c != ' ' && c != '\t' && c != '\n')
                throw FallBack{};
            if (c == '&' || c >= 0x80 || c == '>')
                plain = false;
            else if (c < 0x20 && c != '\t' && c != '\n')
                throw FallBack{}; // a line end to normalise, or a character XML refuses
        }
        if (plain)
            return QString::fromLatin1(p + from, to - from);
        return decode(p + from, to - from, false);
    }

    // Text holding entities, '>' or other characters than ASCII.
    static QString decode(const char *p, qsizetype n, bool inAttribute)
    {
        QString out;
        qsizetype run = 0;
        const auto flush = [&](qsizetype i) {
            if (i > run) {
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                out += utf8.decode(QByteArrayView(p + run, i - run));
                if (utf8.hasError())
                    throw FallBack{};
            }
        };
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] == '>' && !inAttribute && i >= 2 && p[i - 1] == ']' && p[i - 2] == ']')
                throw FallBack{}; // "]]>" is refused in character data
            if (p[i] != '&')
                continue;
            flush(i);
            const qsizetype semi = QByteArrayView(p + i, n - i).indexOf(';');
            if (semi < 2 || semi > 10)
                throw FallBack{};
            const QByteArrayView entity(p + i + 1, semi - 1);
            if (entity == "amp")
                out += QLatin1Char('&');
            else if (entity == "lt")
                out += QLatin1Char('<');
            else if (entity == "gt")
                out += QLatin1Char('>');
            else if (entity == "quot")
                out += QLatin1Char('"');
            else if (entity == "apos")
                out += QLatin1Char('\'');
            else if (entity.startsWith('#')) {
                bool ok = false;
                const bool hex = entity.startsWith("#x");
                const QByteArrayView digits = entity.sliced(hex ? 2 : 1);
                const uint code = digits.toByteArray().toUInt(&ok, hex ? 16 : 10);
                const bool allDigits =
                    std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)); });
                const bool xmlChar = code == 0x9 || code == 0xA || (code >= 0x20 && code <= 0xD7FF)
                                     || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
                if (!ok || !allDigits || !xmlChar)
                    throw FallBack{};
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            } else {
                throw FallBack{};
            }
            i += semi;
            run = i + 1;
        }
        flush(n);
        for (const QChar c : out)
            if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                throw FallBack{};
        return out;
    }

    // The tag at m_pos; false for the declaration (nothing to report).
    bool tag()
    {
        const qsizetype gt = find('>');
        if (gt < 0)
            throw FallBack{};
        const char *p = m_buffer.constData();
        const qsizetype begin = m_pos + 1, end = gt; // [begin, end) inside <>
        m_pos = gt + 1;
        if (begin < end && p[begin] == '?') {
            // Only the declaration, first in the part.
            if (m_seenAnything || end - begin < 5 || QByteArrayView(p + begin, 4) != "?xml" || !space(p[begin + 4])
                || p[end - 1] != '?')
                throw FallBack{};
            m_seenAnything = true;
            attributesOf(p, begin + 4, end - 1);
            const QStringView version = m_attributes.value(QLatin1StringView("version"));
            const QStringView encoding = m_attributes.value(QLatin1StringView("encoding"));
            const QStringView standalone = m_attributes.value(QLatin1StringView("standalone"));
            const qsizetype known = !version.isNull() + !encoding.isNull() + !standalone.isNull();
            const bool utf8 = encoding.isNull() || encoding.compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) == 0;
            const bool standaloneKnown = standalone.isNull() || standalone == QLatin1StringView("yes")
                                         || standalone == QLatin1StringView("no");
            if (version != QLatin1StringView("1.0") || known != m_attributes.m_list.size() || !utf8 || !standaloneKnown)
                throw FallBack{};
            return false;
        }
        m_seenAnything = true;
        if (begin < end && p[begin] == '/') {
            qsizetype i = begin + 1, nameEnd = i;
            while (nameEnd < end && nameChar(p[nameEnd]))
                ++nameEnd;
            for (i = nameEnd; i < end; ++i)
                if (!space(p[i]))
                    throw FallBack{};
            if (m_open.empty() || QByteArrayView(p + begin + 1, nameEnd - begin - 1) != m_names[m_open.back()])
                throw FallBack{};
            m_name = m_open.back();
            m_token = EndElement;
            return true;
        }
        if (begin >= end || !nameStart(p[begin]) || m_rootDone)
            throw FallBack{};
        qsizetype nameEnd = begin + 1;
        while (nameEnd < end && nameChar(p[nameEnd]))
            ++nameEnd;
        m_selfClosed = p[end - 1] == '/';
        const qsizetype attributesEnd = m_selfClosed ? end - 1 : end;
        if (nameEnd < attributesEnd && !space(p[nameEnd]))
            throw FallBack{}; // a prefix, or a character no name holds
        m_name = nameIndex(QByteArrayView(p + begin, nameEnd - begin));
        attributesOf(p, nameEnd, attributesEnd);
        // Prefixed attributes are the format's own (the root declares their
        // namespaces); an element below the root declaring one is left to
        // the general reader.
        for (int pass = 0; pass < 2 && m_attributes.m_prefixed; ++pass)
            for (const auto &a : m_attributes.m_list) {
                const QByteArrayView name(m_attributes.m_names.constData() + a.nameAt, a.nameLength);
                const qsizetype colon = name.indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArrayView prefix = name.first(colon);
                if (prefix == "xmlns") {
                    if (!m_open.empty() || a.valueLength == 0)
                        throw FallBack{};
                    if (pass == 0)
                        m_prefixes << name.sliced(colon + 1).toByteArray();
                } else if (pass == 1 && prefix != "xml" && !m_prefixes.contains(prefix.toByteArray())) {
                    throw FallBack{};
                }
            }
        m_open.push_back(m_name);
        m_token = Start;
        return true;
    }

    // An element's name by its index among the names met (a sheet uses a
    // few dozen at most; its cells' first).
    int nameIndex(QByteArrayView name)
    {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name)
                return int(i);
        // More names than any sheet uses: left to the general reader.
        if (m_names.size() >= 64)
            throw FallBack{};
        m_names.push_back(name.toByteArray());
        return int(m_names.size() - 1);
    }

    // The attributes in [from, to): name="value" or name='value' apart by
    // whitespace, each name once.
    void attributesOf(const char *p, qsizetype from, qsizetype to)
    {
        Attributes &a = m_attributes;
        a.m_list.resize(0);
        a.m_names.resize(0);
        a.m_values.resize(0);
        a.m_prefixed = false;
        qsizetype i = from;
        for (;;) {
            const qsizetype before = i;
            while (i < to && space(p[i]))
                ++i;
            if (i >= to)
                return;
            if (i == before || !nameStart(p[i]))
                throw FallBack{};
            const qsizetype nameBegin = i;
            while (i < to && (nameChar(p[i]) || p[i] == ':')) {
                a.m_prefixed = a.m_prefixed || p[i] == ':';
                ++i;
            }
            const QByteArrayView name(p + nameBegin, i - nameBegin);
            if (name.endsWith(':') || name.count(':') > 1)
                throw FallBack{};
            while (i < to && space(p[i]))
                ++i;
            if (i >= to || p[i] != '=')
                throw FallBack{};
            ++i;
            while (i < to && space(p[i]))
                ++i;
            if (i >= to || (p[i] != '"' && p[i] != '\''))
                throw FallBack{};
            const char quote = p[i++];
            const qsizetype valueBegin = i;
            while (i < to && p[i] != quote)
                ++i;
            if (i >= to)
                throw FallBack{};
            bool plain = true;
            for (qsizetype k = valueBegin; k < i; ++k) {
                const uchar c = uchar(p[k]);
                if (c < 0x20 || c == '<')
                    throw FallBack{}; // whitespace to normalise, or refused
                if (c == '&' || c >= 0x80)
                    plain = false;
            }
            // Each name once; more attributes than any sheet writes are left
            // to the general reader.
            if (a.m_list.size() >= 64)
                throw FallBack{};
            for (const auto &other : a.m_list)
                if (QByteArrayView(a.m_names.constData() + other.nameAt, other.nameLength) == name)
                    throw FallBack{};
            typename Attributes::Attribute entry{a.m_names.size(), name.size(), a.m_values.size(), 0};
            a.m_names += name;
            if (plain)
                a.m_values += QLatin1StringView(p + valueBegin, i - valueBegin);
            else
                a.m_values += decode(p + valueBegin, i - valueBegin, true);
            entry.valueLength = a.m_values.size() - entry.valueAt;
            a.m_list << entry;
            ++i;
        }
    }

    static constexpr qint64 kPiece = 1 << 20;
    ReadAhead &m_in;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_consumed = 0;
    Token m_token = None;
    bool m_selfClosed = false;
    bool m_rootDone = false;
    bool m_seenAnything = false;
    std::vector<QByteArray> m_names{"c", "v", "row", "f", "t", "is"};
    int m_name = 0;
    std::vector<int> m_open; // the open elements' names
    QByteArrayList m_prefixes;
    Attributes m_attributes;
};

} // namespace

QString TXlsxReader::Ref(int row, int column)
{
    QString letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

namespace {

// The cell types of the format, as ValuesOnly keeps them by index; another
// type is kept as "n".
constexpr int kTypeCount = 7;
const QString &cellType(int index)
{
    static const QString types[kTypeCount] = {QStringLiteral("n"),         QStringLiteral("s"), QStringLiteral("str"),
                                              QStringLiteral("inlineStr"), QStringLiteral("b"), QStringLiteral("e"),
                                              QStringLiteral("d")};
    return types[index >= 0 && index < kTypeCount ? index : 0];
}

quint8 cellTypeIndex(QStringView type)
{
    for (int i = 0; i < kTypeCount; ++i)
        if (cellType(i) == type)
            return quint8(i);
    return 0;
}

// The bits of a ValuesOnly cell's key above its row and column.
constexpr int kTypeShift = 40;
constexpr quint64 kFormulaBit = quint64(1) << 43;
constexpr quint64 kSharedBit = quint64(1) << 44;
constexpr quint64 kPlaceMask = (quint64(1) << kTypeShift) - 1;

} // namespace

qsizetype TXlsxReader::valueIndex(int row, int column) const
{
    if (row < 1 || row + 1 >= qsizetype(m_rowStart.size()))
        return -1;
    const quint64 place = key(row, column);
    size_t first = m_rowStart[row], last = m_rowStart[row + 1];
    while (first < last) {
        const size_t middle = first + (last - first) / 2;
        if ((m_valueKeys[middle] & kPlaceMask) < place)
            first = middle + 1;
        else
            last = middle;
    }
    return first < m_rowStart[row + 1] && (m_valueKeys[first] & kPlaceMask) == place ? qsizetype(first) : -1;
}

QString TXlsxReader::valueText(qsizetype index) const
{
    if (m_valueKeys[index] & kSharedBit)
        return m_shared.at(m_valueAt[index]);
    const QChar *p = m_text.constData() + m_valueAt[index];
    qsizetype length = p->unicode();
    if (length & 0x8000) {
        length = (length & 0x7fff) << 16 | p[1].unicode();
        ++p;
    }
    return QString(p + 1, length);
}

void TXlsxReader::indexValues()
{
    const auto place = [this](size_t i) { return m_valueKeys[i] & kPlaceMask; };
    bool ordered = true;
    for (size_t i = 1; i < m_valueKeys.size() && ordered; ++i)
        ordered = place(i - 1) < place(i);
    if (!ordered) {
        std::vector<quint32> order(m_valueKeys.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = quint32(i);
        std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return place(a) < place(b); });
        Blocks<quint64> keys;
        Blocks<quint32> at;
        for (size_t i = 0; i < order.size(); ++i) {
            // Of the cells of one reference the last written holds.
            if (i + 1 < order.size() && place(order[i]) == place(order[i + 1]))
                continue;
            keys.push_back(m_valueKeys[order[i]]);
            at.push_back(m_valueAt[order[i]]);
        }
        m_valueKeys = std::move(keys);
        m_valueAt = std::move(at);
    }
    m_text.squeeze();
    m_rowStart.assign(size_t(m_maxRow) + 2, 0);
    size_t i = 0;
    for (int row = 1; row <= m_maxRow + 1; ++row) {
        m_rowStart[row] = quint32(i);
        while (i < m_valueKeys.size() && int(place(i) >> 16) == row)
            ++i;
    }
}

TXlsxReader::Cell TXlsxReader::CellAt(int row, int column) const
{
    if (m_content == Content::Everything)
        return m_cells.value(key(row, column));
    Cell cell;
    const qsizetype i = valueIndex(row, column);
    if (i < 0)
        return cell;
    cell.Value = valueText(i);
    cell.Type = cellType(int(m_valueKeys[i] >> kTypeShift & 7));
    cell.HasFormula = m_valueKeys[i] & kFormulaBit;
    return cell;
}

TXlsxReader::Cell TXlsxReader::CellAt(const QString &ref) const
{
    int row = 0, column = 0;
    return splitRef(ref, row, column) ? CellAt(row, column) : Cell();
}

QString TXlsxReader::Value(int row, int column) const
{
    if (m_content == Content::Everything)
        return m_cells.value(key(row, column)).Value;
    const qsizetype i = valueIndex(row, column);
    return i < 0 ? QString() : valueText(i);
}

bool TXlsxReader::Peek(int row, int column, QStringView &value, QStringView &type, bool &hasFormula) const
{
    if (m_content == Content::Everything) {
        const auto it = m_cells.constFind(key(row, column));
        if (it == m_cells.cend())
            return false;
        value = it->Value;
        type = it->Type;
        hasFormula = it->HasFormula;
        return true;
    }
    const qsizetype i = valueIndex(row, column);
    if (i < 0)
        return false;
    const quint64 k = m_valueKeys[i];
    if (k & kSharedBit) {
        value = m_shared.at(m_valueAt[i]);
    } else {
        const QChar *p = m_text.constData() + m_valueAt[i];
        qsizetype length = p->unicode();
        if (length & 0x8000) {
            length = (length & 0x7fff) << 16 | p[1].unicode();
            ++p;
        }
        value = QStringView(p + 1, length);
    }
    type = cellType(int(k >> kTypeShift & 7));
    hasFormula = k & kFormulaBit;
    return true;
}

int TXlsxReader::SharedIndex(int row, int column) const
{
    if (m_content == Content::Everything)
        return -1;
    const qsizetype i = valueIndex(row, column);
    if (i < 0 || (m_valueKeys[i] & (kSharedBit | kFormulaBit)) != kSharedBit)
        return -1;
    return int(m_valueAt[i]);
}

bool TXlsxReader::Has(const QString &ref) const
{
    int row = 0, column = 0;
    if (!splitRef(ref, row, column))
        return false;
    return m_content == Content::Everything ? m_cells.contains(key(row, column)) : valueIndex(row, column) >= 0;
}

TXlsxReader::TXlsxReader(const QString &path, int rowLimit, Content content) : m_content(content)
{
    ZipArchive zip(path);
    // The parts are read as they unpack, a piece at a time: a large sheet
    // is never held whole, only what is kept of its cells.
    const QByteArray sheetPart = firstSheetPart(zip, m_sheetName);
    auto sheet = entryStream(zip, sheetPart, true);
    if (!sheet)
        throw NukError(QStringLiteral("Not an Excel workbook: ") + path);

    // A part a workbook may leave out reads as empty; one that is there
    // must be whole, or values and formats would come back wrong.
    QStringList &shared = m_shared;
    const auto readShared = [&](auto &x) {
        QString current;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
                current += x.readElementText();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                shared << current;
                inSi = false;
            }
        }
    };
    if (auto sharedPart = entryStream(zip, "xl/sharedStrings.xml")) {
        // An import's workbook often shares a text per cell (every item
        // code): the list is read from its bytes as the sheet is, and read
        // again from the start by the general reader on anything the fast
        // one does not read.
        bool read = false;
        if (content == Content::ValuesOnly) {
            try {
                ReadAhead ahead(*sharedPart);
                FastSheetXml x(ahead);
                readShared(x);
                read = true;
            } catch (const FastSheetXml::FallBack &) {
                shared.clear();
                sharedPart = entryStream(zip, "xl/sharedStrings.xml");
            }
        }
        if (!read) {
            QXmlStreamReader x(sharedPart.get());
            readShared(x);
            sharedPart->check();
            if (x.hasError())
                fail(QStringLiteral("shared strings: ") + x.errorString());
        }
    }

    // Styles: number formats and fills of each cell format.
    QHash<int, QString> numFmts;
    QList<QColor> fills;
    struct Xf
    {
        int numFmtId;
        int fillId;
        int borderId;
        bool locked;
    };
    QList<Xf> xfs;
    QList<bool> borders; // a border with a drawn side
    if (const auto stylesPart = entryStream(zip, "xl/styles.xml")) {
        QXmlStreamReader x(stylesPart.get());
        bool inFills = false;
        bool inCellXfs = false;
        bool inBorders = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                const auto n = x.name();
                const auto a = x.attributes();
                if (n == QLatin1String("numFmt"))
                    numFmts.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
                else if (n == QLatin1String("fills"))
                    inFills = true;
                else if (n == QLatin1String("fill") && inFills)
                    fills << QColor();
                else if (n == QLatin1String("fgColor") && inFills && !fills.isEmpty() && a.hasAttribute(QLatin1String("rgb")))
                    fills.last() = QColor(QLatin1Char('#') + a.value(QLatin1String("rgb")).toString().right(6));
                else if (n == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (n == QLatin1String("xf") && inCellXfs)
                    xfs << Xf{a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("fillId")).toInt(),
                              a.value(QLatin1String("borderId")).toInt(), true};
                else if (n == QLatin1String("protection") && inCellXfs && !xfs.isEmpty())
                    xfs.last().locked = a.value(QLatin1String("locked")) != QLatin1String("0")
                                        && a.value(QLatin1String("locked")) != QLatin1String("false");
                else if (n == QLatin1String("borders"))
                    inBorders = true;
                else if (n == QLatin1String("border") && inBorders)
                    borders << false;
                else if (inBorders && !borders.isEmpty() && a.hasAttribute(QLatin1String("style")))
                    borders.last() = true;
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("fills"))
                    inFills = false;
                else if (x.name() == QLatin1String("cellXfs"))
                    inCellXfs = false;
                else if (x.name() == QLatin1String("borders"))
                    inBorders = false;
            }
        }
        stylesPart->check();
        if (x.hasError())
            fail(QStringLiteral("styles: ") + x.errorString());
    }

    const bool everything = content == Content::Everything;
    const auto readSheet = [&](auto &x) -> bool {
        constexpr bool fast = std::is_same_v<std::decay_t<decltype(x)>, FastSheetXml>;
        Cell cell;
        // The fast reading keeps a value of plain ASCII as its bytes until
        // the cell ends (latin1): no text made of each of a million
        // numbers.
        QByteArray latin1Value;
        bool latin1 = false;
        // ValuesOnly: the cell's type by index, and the shared string its value
        // is as it stands (-1 for a value of its own).
        quint8 typeIndex = 0;
        int sharedIndex = -1;
        // Where the format lets a reference out, a row follows the previous row
        // and a cell the previous cell of its row.
        int row = 0;
        int cellRow = 0;
        int column = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                const auto n = x.name();
                if (n == QLatin1String("c")) {
                    const auto &a = x.attributes();
                    if (const QStringView ref = a.value(QLatin1String("r")); !ref.isNull()) {
                        if (!splitRef(ref, cellRow, column))
                            fail(QStringLiteral("invalid cell reference: ") + ref.toString());
                    } else {
                        if (row == 0 || column >= kMaxColumn)
                            fail(QStringLiteral("a cell without a reference outside the sheet"));
                        cellRow = row;
                        ++column;
                    }
                    cell = Cell();
                    latin1 = false;
                    const QStringView type = a.value(QLatin1String("t"));
                    if (everything)
                        cell.Type = type.isNull() ? QStringLiteral("n") : type.toString();
                    else
                        cell.Type = cellType(typeIndex = type.isNull() ? 0 : cellTypeIndex(type));
                    sharedIndex = -1;
                    if (const QStringView style = a.value(QLatin1String("s")); !style.isNull()) {
                        const int s = indexValue(style);
                        if (s < 0 || (s > 0 && s >= xfs.size()))
                            fail(QStringLiteral("cell format out of range: ") + style.toString());
                        if (s > 0 && everything) {
                            const int fmt = xfs[s].numFmtId;
                            cell.NumberFormat = numFmts.contains(fmt) ? numFmts.value(fmt) : builtinFormat(fmt);
                            if (xfs[s].fillId > 0 && xfs[s].fillId < fills.size())
                                cell.Fill = fills[xfs[s].fillId];
                            cell.Locked = xfs[s].locked;
                            const int b = xfs[s].borderId;
                            cell.Border = b > 0 && b < borders.size() && borders[b];
                        }
                    }
                } else if (n == QLatin1String("v")) {
                    if constexpr (fast) {
                        if (x.readPlainElementText(latin1Value)) {
                            latin1 = true;
                            cell.Value.clear();
                            sharedIndex = -1;
                            if (typeIndex == 1) {
                                const int index = indexValue(QLatin1StringView(latin1Value));
                                if (index < 0 || index >= shared.size())
                                    fail(QStringLiteral("shared string out of range: ")
                                         + QString::fromLatin1(latin1Value.left(20)));
                                latin1 = false;
                                cell.Value = shared.at(index);
                                sharedIndex = index;
                            }
                            continue;
                        }
                    }
                    latin1 = false;
                    const QString v = x.readElementText();
                    if (cell.Type == QLatin1String("s")) {
                        const int index = indexValue(v);
                        if (index < 0 || index >= shared.size())
                            fail(QStringLiteral("shared string out of range: ") + v.left(20));
                        cell.Value = shared.at(index);
                        sharedIndex = index;
                    } else {
                        cell.Value = v;
                        sharedIndex = -1;
                    }
                } else if (n == QLatin1String("row")) {
                    const auto &a = x.attributes();
                    if (a.hasAttribute(QLatin1String("r")))
                        row = boundedNumber(a.value(QLatin1String("r")), 7, 1, kMaxRow);
                    else
                        row = row < kMaxRow ? row + 1 : -1;
                    if (row < 0)
                        fail(QStringLiteral("row number out of range: ") + a.value(QLatin1String("r")).toString());
                    column = 0;
                } else if (n == QLatin1String("f")) {
                    cell.HasFormula = true;
                    cell.Formula = x.readElementText();
                    if (!everything)
                        cell.Formula.clear();
                } else if (n == QLatin1String("t")) {
                    if (latin1) {
                        cell.Value = QString::fromLatin1(latin1Value);
                        latin1 = false;
                    }
                    cell.Value += x.readElementText();
                    sharedIndex = -1;
                } else if (n == QLatin1String("mergeCell")) {
                    m_merges << x.attributes().value(QLatin1String("ref")).toString();
                } else if (n == QLatin1String("col")) {
                    const auto a = x.attributes();
                    const int min = boundedNumber(a.value(QLatin1String("min")), 5, 1, kMaxColumn);
                    const int max = boundedNumber(a.value(QLatin1String("max")), 5, 1, kMaxColumn);
                    if (min < 0 || max < min)
                        fail(QStringLiteral("column range out of range: ") + a.value(QLatin1String("min")).toString()
                             + QLatin1Char(':') + a.value(QLatin1String("max")).toString());
                    m_widths.append({min, max, a.value(QLatin1String("width")).toDouble()});
                } else if (n == QLatin1String("sheetProtection")) {
                    const auto a = x.attributes();
                    const auto attribute = [&a](const char *name) { return a.value(QLatin1String(name)).toString(); };
                    m_protection.Protected = attribute("sheet") == QLatin1String("1")
                                             || attribute("sheet") == QLatin1String("true");
                    m_protection.LegacyHash = attribute("password");
                    m_protection.Algorithm = attribute("algorithmName");
                    m_protection.HashValue = attribute("hashValue");
                    m_protection.SaltValue = attribute("saltValue");
                    // A spin count past ten million is no one's real setting and
                    // would only keep the reader busy.
                    m_protection.SpinCount =
                        boundedNumber(x.attributes().value(QLatin1String("spinCount")), 8, 0, 10000000);
                } else if (n == QLatin1String("sheetView")) {
                    m_rtl = x.attributes().value(QLatin1String("rightToLeft")) == QLatin1String("1");
                }
            } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                // A cell of formatting only is nothing to an import.
                if (!everything && (latin1 ? latin1Value.isEmpty() : cell.Value.isEmpty()) && !cell.HasFormula)
                    continue;
                if (rowLimit > 0 && cellRow > rowLimit) {
                    m_pastRowLimit = true;
                    return true;
                }
                m_maxRow = qMax(m_maxRow, cellRow);
                m_maxColumn = qMax(m_maxColumn, column);
                if (everything) {
                    m_cells.insert(key(cellRow, column), cell);
                    continue;
                }
                quint64 k = key(cellRow, column) | quint64(typeIndex) << kTypeShift;
                if (cell.HasFormula)
                    k |= kFormulaBit;
                if (sharedIndex >= 0) {
                    m_valueKeys.push_back(k | kSharedBit);
                    m_valueAt.push_back(quint32(sharedIndex));
                    continue;
                }
                // The text's length leads it: one unit below 32768, else two.
                const qsizetype length = latin1 ? latin1Value.size() : cell.Value.size();
                if (length > 0x7fffffff || m_text.size() + length + 2 > qsizetype(std::numeric_limits<quint32>::max()))
                    fail(QStringLiteral("the sheet's texts are too large"));
                m_valueKeys.push_back(k);
                m_valueAt.push_back(quint32(m_text.size()));
                if (length < 0x8000) {
                    m_text += QChar(char16_t(length));
                } else {
                    m_text += QChar(char16_t(0x8000 | length >> 16));
                    m_text += QChar(char16_t(length & 0xffff));
                }
                if (latin1)
                    m_text += QLatin1StringView(latin1Value);
                else
                    m_text += cell.Value;
            }
        }
        return false;
    };
    bool stopped = false;
    bool read = false;
    if (!everything) {
        try {
            ReadAhead ahead(*sheet);
            FastSheetXml x(ahead);
            stopped = readSheet(x);
            read = true;
        } catch (const FastSheetXml::FallBack &) {
            // Read again from the start by the general reader.
            m_maxRow = m_maxColumn = 0;
            m_valueKeys.clear();
            m_valueAt.clear();
            m_text.clear();
            m_merges.clear();
            m_widths.clear();
            m_protection = SheetProtection();
            m_rtl = false;
            sheet = entryStream(zip, sheetPart, true);
        }
    }
    if (!read) {
        QXmlStreamReader x(sheet.get());
        stopped = readSheet(x);
        if (!stopped)
            sheet->check();
        if (x.hasError() && !stopped)
            fail(x.errorString());
    }
    if (!everything)
        indexValues();
}

double TXlsxReader::ColumnWidth(int column) const
{
    // A later range overrides an earlier one, as the application does.
    for (auto it = m_widths.crbegin(); it != m_widths.crend(); ++it)
        if (column >= it->min && column <= it->max)
            return it->width;
    return 0;
}

QString TXlsxReader::LegacyPasswordHash(const QString &password)
{
    // The format's 16-bit hash over the password's bytes, last to first.
    const QByteArray bytes = password.toLatin1();
    quint16 hash = 0;
    for (qsizetype i = bytes.size(); i > 0; --i) {
        hash = quint16(((hash >> 14) & 0x01) | ((hash << 1) & 0x7fff));
        hash ^= quint8(bytes[i - 1]);
    }
    hash = quint16(((hash >> 14) & 0x01) | ((hash << 1) & 0x7fff));
    hash ^= quint16(bytes.size());
    hash ^= 0xCE4B;
    return QString::number(hash, 16).toUpper();
}

QString TXlsxReader::Sha512PasswordHash(const QString &password, const QByteArray &salt, int spinCount)
{
    QByteArray utf16(reinterpret_cast<const char *>(password.utf16()), password.size() * 2);
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        for (qsizetype i = 0; i + 1 < utf16.size(); i += 2)
            std::swap(utf16[i], utf16[i + 1]);
    QByteArray hash = QCryptographicHash::hash(QByteArray(salt + utf16), QCryptographicHash::Sha512);
    for (int i = 0; i < spinCount; ++i) {
        char counter[4];
        qToLittleEndian<quint32>(quint32(i), counter);
        hash = QCryptographicHash::hash(QByteArray(hash + QByteArray(counter, 4)), QCryptographicHash::Sha512);
    }
    return QString::fromLatin1(hash.toBase64());
}

bool TXlsxReader::ProtectedWith(const QString &password) const
{
    if (!m_protection.Protected)
        return false;
    if (!m_protection.LegacyHash.isEmpty())
        return m_protection.LegacyHash.compare(LegacyPasswordHash(password), Qt::CaseInsensitive) == 0;
    if (m_protection.Algorithm.compare(QLatin1String("SHA-512"), Qt::CaseInsensitive) == 0
        && !m_protection.HashValue.isEmpty() && m_protection.SpinCount >= 0)
        return m_protection.HashValue
               == Sha512PasswordHash(password, QByteArray::fromBase64(m_protection.SaltValue.toLatin1()),
                                     m_protection.SpinCount);
    return false;
}
