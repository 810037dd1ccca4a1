#include "ReportDocument.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <limits>

namespace {
constexpr quint32 kMagic = 0x4e554b52; // "NUKR"
constexpr quint32 kVersion = 1;

QDataStream &operator<<(QDataStream &s, const TReportPrimitive &p)
{
    s << qint32(p.kind) << p.rect << p.points << p.closedPath << p.text << p.font << p.color
      << p.fill << p.penWidth << qint32(p.alignment) << p.wordWrap << p.rightToLeft << p.keepAspect
      << p.name;
    QByteArray png;
    if (p.kind == TReportPrimitive::Image) {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        p.image.save(&b, "PNG");
    }
    s << png;
    return s;
}

// Reads a saved report that may be damaged or made to harm. Qt's readers of
// lists allocate and loop over whatever count the file claims, so every
// count and length is checked here against the bytes the file still holds
// before anything is made for it; a font (whose family list is such a
// list) is walked over first and handed to Qt only when it fits. Works on
// a device that can seek.
class CheckedReader
{
public:
    explicit CheckedReader(QDataStream &s) : m_s(s), m_device(*s.device()) {}

    bool ok() const { return m_s.status() == QDataStream::Ok; }
    qint64 left() const { return m_device.size() - m_device.pos(); }

    // A count of items of at least itemBytes each. The file is written in
    // the 32-bit form; the mark of the 64-bit form (0xfffffffe) is taken as
    // a count, which no file of ours can hold.
    bool count(quint32 &n, qint64 itemBytes)
    {
        m_s >> n;
        return ok() && qint64(n) <= left() / itemBytes;
    }

    bool string(QString &out)
    {
        if (!lengthFits(true))
            return false;
        m_s >> out;
        return ok();
    }

    bool bytes(QByteArray &out)
    {
        if (!lengthFits(false))
            return false;
        m_s >> out;
        return ok();
    }

    bool polygon(QPolygonF &out)
    {
        quint32 n = 0;
        if (!count(n, kPointBytes))
            return false;
        out.reserve(qsizetype(n));
        for (quint32 i = 0; i < n && ok(); ++i) {
            QPointF point;
            m_s >> point;
            out << point;
        }
        return ok();
    }

    bool font(QFont &out)
    {
        // family, style name, point size, pixel size, the fixed flags, and
        // the list of families.
        const qint64 start = m_device.pos();
        quint32 families = 0;
        if (!skipString() || !skipString() || !skip(8 + 4 + kFontFlagBytes) || !count(families, 4))
            return false;
        for (quint32 i = 0; i < families; ++i)
            if (!skipString())
                return false;
        const qint64 end = m_device.pos();
        if (!m_device.seek(start))
            return false;
        m_s >> out;
        return ok() && m_device.pos() == end;
    }

    template<typename T>
    bool fixed(T &out)
    {
        m_s >> out;
        return ok();
    }

    // A point is two doubles.
    static constexpr qint64 kPointBytes = 16;
    // The bytes of a font between its sizes and its family list.
    static constexpr qint64 kFontFlagBytes = 19;
    // The least a primitive takes: kind, rectangle, point count, closed,
    // text, font (two strings, sizes, flags, family count), two colours,
    // pen width, alignment, three flags, name and image.
    static constexpr qint64 kMinPrimitiveBytes = 4 + 32 + 4 + 1 + 4 + (4 + 4 + 8 + 4 + kFontFlagBytes + 4) + 11 + 11
                                                 + 8 + 4 + 3 + 4 + 4;
    // A page's size and its primitive count.
    static constexpr qint64 kMinPageBytes = 16 + 4;

private:
    // A string (UTF-16, so an even length) or byte array's length, or the
    // null mark, that the rest of the file can hold.
    bool lengthFits(bool utf16)
    {
        const QByteArray head = m_device.peek(4);
        if (head.size() < 4)
            return false;
        const quint32 n = qFromBigEndian<quint32>(head.constData());
        if (n == 0xffffffffu)
            return true;
        return qint64(n) <= left() - 4 && (!utf16 || n % 2 == 0);
    }

    bool skip(qint64 n)
    {
        return n <= left() && n <= std::numeric_limits<int>::max() && m_s.skipRawData(int(n)) == n;
    }

    bool skipString()
    {
        if (!lengthFits(true))
            return false;
        quint32 n = 0;
        m_s >> n;
        return ok() && (n == 0xffffffffu || skip(n));
    }

    QDataStream &m_s;
    QIODevice &m_device;
};

bool readPrimitive(CheckedReader &r, TReportPrimitive &p)
{
    qint32 kind = 0;
    qint32 align = 0;
    QByteArray png;
    if (!r.fixed(kind) || kind < TReportPrimitive::Text || kind > TReportPrimitive::Image)
        return false;
    p.kind = TReportPrimitive::Kind(kind);
    if (!r.fixed(p.rect) || !r.polygon(p.points) || !r.fixed(p.closedPath) || !r.string(p.text) || !r.font(p.font)
        || !r.fixed(p.color) || !r.fixed(p.fill) || !r.fixed(p.penWidth) || !r.fixed(align) || !r.fixed(p.wordWrap)
        || !r.fixed(p.rightToLeft) || !r.fixed(p.keepAspect) || !r.string(p.name) || !r.bytes(png))
        return false;
    p.alignment = Qt::Alignment(align);
    if (!png.isEmpty())
        p.image.loadFromData(png, "PNG");
    return true;
}
} // namespace

QStringList TReportPage::Texts() const
{
    QStringList out;
    for (const TReportPrimitive &p : primitives)
        if (p.kind == TReportPrimitive::Text)
            out << p.text;
    return out;
}

const TReportPrimitive *TReportPage::FindByName(const QString &name) const
{
    for (const TReportPrimitive &p : primitives)
        if (p.name == name && (p.kind == TReportPrimitive::Text || p.kind == TReportPrimitive::RichText))
            return &p;
    return nullptr;
}

TReportPages::TReportPages(const TReportPages &other)
{
    other.BuildAll();
    m_pages = other.m_pages;
}

TReportPages::TReportPages(TReportPages &&other)
{
    other.BuildAll();
    m_pages = std::move(other.m_pages);
    other.m_pages.clear();
}

TReportPages &TReportPages::operator=(const TReportPages &other)
{
    if (this != &other) {
        other.BuildAll();
        m_pages = other.m_pages;
    }
    return *this;
}

TReportPages &TReportPages::operator=(TReportPages &&other)
{
    if (this != &other) {
        other.BuildAll();
        m_pages = std::move(other.m_pages);
        other.m_pages.clear();
    }
    return *this;
}

TReportPages &TReportPages::operator=(std::vector<TReportPage> pages)
{
    m_pages = std::move(pages);
    BuildAll();
    return *this;
}

TReportPages::operator std::vector<TReportPage>() const
{
    BuildAll();
    return m_pages;
}

TReportPage &TReportPages::whole(size_t i) const
{
    TReportPage &page = m_pages[i];
    if (page.pending) {
        // Taken off first: a cell's hook that reads the page again finds it
        // whole rather than building it twice.
        const std::shared_ptr<TReportPageCells> cells = std::move(page.pending);
        page.pending.reset();
        try {
            cells->Build(page);
        } catch (...) {
            // The page is as it was; reading it again tries again.
            page.pending = cells;
            throw;
        }
    }
    return page;
}

void TReportPages::BuildAll() const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        whole(i);
}

QPageLayout::Orientation TReportDocument::orientation() const
{
    if (!pages.empty() && pages.front().size.width() > pages.front().size.height())
        return QPageLayout::Landscape;
    return QPageLayout::Portrait;
}

bool TReportDocument::Save(QIODevice &device) const
{
    QDataStream s(&device);
    s.setVersion(QDataStream::Qt_6_4);
    s << kMagic << kVersion << title << quint32(pages.size());
    for (const TReportPage &page : pages) {
        s << page.size << quint32(page.primitives.size());
        for (const TReportPrimitive &p : page.primitives)
            s << p;
    }
    return s.status() == QDataStream::Ok;
}

bool TReportDocument::Load(QIODevice &device)
{
    Clear();
    if (device.isSequential()) {
        // The checks need to know what is left: a stream is read whole first.
        QByteArray data = device.readAll();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        return Load(buffer);
    }
    QDataStream s(&device);
    s.setVersion(QDataStream::Qt_6_4);
    CheckedReader r(s);
    quint32 magic = 0;
    quint32 version = 0;
    quint32 count = 0;
    s >> magic >> version;
    if (magic != kMagic || version != kVersion)
        return false;
    bool ok = r.string(title) && r.count(count, CheckedReader::kMinPageBytes);
    for (quint32 i = 0; ok && i < count; ++i) {
        TReportPage page;
        quint32 n = 0;
        ok = r.fixed(page.size) && r.count(n, CheckedReader::kMinPrimitiveBytes);
        for (quint32 k = 0; ok && k < n; ++k) {
            TReportPrimitive p;
            ok = readPrimitive(r, p);
            page.primitives.push_back(std::move(p));
        }
        pages.push_back(std::move(page));
    }
    if (!ok) {
        Clear();
        return false;
    }
    return true;
}

bool TReportDocument::SaveToFile(const QString &fileName) const
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (!Save(f))
        return false;
    return f.commit();
}

bool TReportDocument::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Clear();
        return false;
    }
    return Load(f);
}
