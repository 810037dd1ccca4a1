/*
 * Opens zip archives through libzip, lists and unpacks their entries, and writes new archives from
 * contents in memory. Opening fills m_entries, whose positions are the libzip indexes the reading
 * methods take, and throws when the stated sizes pass the limits. Content then leaves on two
 * paths: forEachPiece pushes pieces to read and extractTo, while stream returns a device that its
 * caller pulls from. Both hold the bytes that really arrive against the stated size; the first
 * throws at once, the second keeps the failure until check is called.
 */
#include "ZipArchive.h"

#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

#include <QFile>
#include <limits>
#include <new>
#include <zip.h>

namespace {

constexpr quint16 kUnixHost = 3;
constexpr quint32 kSymlinkType = 0120000;
constexpr quint32 kTypeMask = 0170000;

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied before zip_error_fini, which frees what the error holds, its text included.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

constexpr qint64 kMegabyte = 1024 * 1024;

// The bilingual form the error translation picks the interface's half of
// ("nuk_<English>_<Hebrew>"), so neither half may hold '_'.
[[noreturn]] void refuse(const QString &english, const QString &hebrew)
{
    throw NukError(QStringLiteral("nuk_") + english + QLatin1Char('_') + hebrew);
}

// A setting of the group "Archive"; a value that is not a positive number
// would refuse every archive or none, so the shipped one holds instead.
qint64 positiveSetting(const QString &key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = NukSettings::value(QStringLiteral("Archive"), key, fallback).toLongLong(&ok);
    // Capped where a size in bytes would pass what a qint64 holds.
    return ok && value > 0 ? qMin(value, std::numeric_limits<qint64>::max() / kMegabyte) : fallback;
}

// Sum of two sizes that stops at the largest qint64. Neither may be negative, or the subtraction
// itself could overflow. With a at 10 below the maximum and b = 20, b exceeds the remaining 10 and
// the result is the maximum.
qint64 addCapped(qint64 a, qint64 b)
{
    return b > std::numeric_limits<qint64>::max() - a ? std::numeric_limits<qint64>::max() : a + b;
}

// Small content passes whatever its ratio. Above kRatioFreeSize, a ratio of 200 lets 1 MB of
// compressed data state up to 200 MB. An empty or unknown compressed size counts as one byte, and
// the product is taken in double so that it cannot overflow.
bool overRatio(qint64 size, qint64 compressedSize, double maxRatio)
{
    return size > ZipArchive::kRatioFreeSize && double(size) > maxRatio * double(qMax<qint64>(compressedSize, 1));
}

} // namespace

ZipArchive::Limits ZipArchive::Limits::fromSettings()
{
    Limits limits;
    limits.maxEntrySize = positiveSetting(QStringLiteral("MaxEntryMB"), 512) * kMegabyte;
    limits.maxTotalSize = positiveSetting(QStringLiteral("MaxTotalMB"), 1024) * kMegabyte;
    limits.maxRatio = double(positiveSetting(QStringLiteral("MaxRatio"), 200));
    return limits;
}

ZipArchive::ZipArchive(const QString &path) : ZipArchive(path, Limits::fromSettings())
{
}

ZipArchive::ZipArchive(const QString &path, const Limits &limits) : m_path(path)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!zip)
        throw NukError(path + QStringLiteral(" - ") + zipErrorText(code));
    m_zip = zip;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Skipping an entry would shift the index of every later one.
        if (zip_stat_index(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0) {
            const QString text = QString::fromUtf8(zip_strerror(zip));
            zip_discard(zip);
            throw NukError(path + QStringLiteral(" - ") + text);
        }
        Entry e;
        e.rawName = QByteArray(st.name);
        // An entry whose sizes are unknown or past what a qint64 holds is
        // taken as too large rather than as empty.
        e.size = (st.valid & ZIP_STAT_SIZE) && st.size <= zip_uint64_t(std::numeric_limits<qint64>::max())
                     ? qint64(st.size)
                     : std::numeric_limits<qint64>::max();
        // Unknown becomes 0 here, the opposite of the size above, because a small compressed size
        // makes the ratio check stricter.
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE)
                                   && st.comp_size <= zip_uint64_t(std::numeric_limits<qint64>::max())
                               ? qint64(st.comp_size)
                               : 0;
        e.isDir = e.rawName.endsWith('/');
        zip_uint8_t os = 0;
        zip_uint32_t attributes = 0;
        // The upper 16 bits hold a Unix mode only when the entry comes from a Unix host. A mode of
        // 0120777 masked with 0170000 leaves 0120000, a symbolic link.
        if (zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &os, &attributes) == 0 && os == kUnixHost)
            e.isSymlink = ((attributes >> 16) & kTypeMask) == kSymlinkType;
        m_entries << e;
    }
    try {
        checkLimits(limits);
    } catch (...) {
        // No destructor runs for a constructor that throws.
        zip_discard(zip);
        throw;
    }
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(static_cast<zip_t *>(m_zip));
}

// Size refusals come before ratio ones: an entry over the ratio is only remembered, so a later
// entry that is too large still decides the message. The ratio of the sums is checked as well,
// since many entries that are each under kRatioFreeSize would pass one by one. A size exactly at a
// limit is accepted.
void ZipArchive::checkLimits(const Limits &limits) const
{
    qint64 total = 0;
    qint64 compressedTotal = 0;
    bool overRatioEntry = false;
    for (const Entry &e : m_entries) {
        if (e.size > limits.maxEntrySize) {
            const QString mb = QString::number(limits.maxEntrySize / kMegabyte);
            refuse(QStringLiteral("A file in the archive unpacks to more than %1 MB; the archive is refused").arg(mb),
                   QStringLiteral("קובץ בארכיון נפרש ליותר מ-%1 MB; הארכיון נדחה").arg(mb));
        }
        // The sizes are the archive's word: summed without overflowing.
        total = addCapped(total, e.size);
        compressedTotal = addCapped(compressedTotal, e.compressedSize);
        if (total > limits.maxTotalSize) {
            const QString mb = QString::number(limits.maxTotalSize / kMegabyte);
            refuse(QStringLiteral("The archive unpacks to more than %1 MB; it is refused").arg(mb),
                   QStringLiteral("הארכיון נפרש ליותר מ-%1 MB; הוא נדחה").arg(mb));
        }
        overRatioEntry = overRatioEntry || overRatio(e.size, e.compressedSize, limits.maxRatio);
    }
    if (overRatioEntry || overRatio(total, compressedTotal, limits.maxRatio)) {
        const QString times = QString::number(limits.maxRatio);
        refuse(QStringLiteral("The archive unpacks to more than %1 times its size; it is refused").arg(times),
               QStringLiteral("הארכיון נפרש ליותר מפי %1 מגודלו; הוא נדחה").arg(times));
    }
}

// Hands the unpacked content to take in pieces of at most 65536 bytes. The buffer is reused, so
// take must copy or write the bytes before it returns. Pieces delivered before a failure are not
// taken back; the caller has to drop its partial result.
void ZipArchive::forEachPiece(int index, const std::function<void(const char *, qint64)> &take)
{
    zip_t *zip = static_cast<zip_t *>(m_zip);
    const Entry &e = m_entries.at(index);
    zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!file)
        throw NukError(QString::fromUtf8(e.rawName) + QStringLiteral(" - ") + QString::fromUtf8(zip_strerror(zip)));
    // Closes the entry on every way out, also when take throws.
    struct Closer {
        zip_file_t *file;
        ~Closer() { zip_fclose(file); }
    } closer{file};
    // The limits were checked against the stated size: an entry that
    // unpacks to more is damaged or built to exhaust the disk or memory.
    qint64 left = e.size;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0)
            throw NukError(QString::fromUtf8(e.rawName) + QStringLiteral(" - ")
                           + QString::fromUtf8(zip_file_strerror(file)));
        if (n == 0)
            break;
        if (n > left)
            refuse(QStringLiteral("A file in the archive holds more than its stated size; the archive is damaged"),
                   QStringLiteral("קובץ בארכיון מכיל יותר מגודלו הרשום; הארכיון פגום"));
        left -= n;
        take(buffer, qint64(n));
    }
}

// Takes over the open libzip file, which the destructor closes, and opens itself so that a reader
// can start at once.
ZipArchive::EntryStream::EntryStream(void *file, const QByteArray &name, qint64 size)
    : m_file(file), m_name(name), m_left(size)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

ZipArchive::EntryStream::~EntryStream()
{
    zip_fclose(static_cast<zip_file_t *>(m_file));
}

qint64 ZipArchive::EntryStream::readData(char *data, qint64 maxSize)
{
    // An error ends the data (the reader reading this device knows no
    // exceptions); check() tells it afterwards.
    if (!m_failure.isEmpty() || m_pastSize || maxSize <= 0)
        return 0;
    zip_file_t *file = static_cast<zip_file_t *>(m_file);
    // One byte more than the stated size is asked for, so that content past
    // it is seen.
    const zip_int64_t n = zip_fread(file, data, zip_uint64_t(qMin(maxSize, qMax<qint64>(m_left, 0) + 1)));
    if (n < 0) {
        m_failure = QString::fromUtf8(m_name) + QStringLiteral(" - ") + QString::fromUtf8(zip_file_strerror(file));
        return 0;
    }
    if (n > m_left) {
        m_pastSize = true;
        return 0;
    }
    m_left -= n;
    return qint64(n);
}

// To be called once the reader has finished. Without it, data cut short by an error looks like a
// normal end.
void ZipArchive::EntryStream::check() const
{
    if (m_pastSize)
        refuse(QStringLiteral("A file in the archive holds more than its stated size; the archive is damaged"),
               QStringLiteral("קובץ בארכיון מכיל יותר מגודלו הרשום; הארכיון פגום"));
    if (!m_failure.isEmpty())
        throw NukError(m_failure);
}

// The caller owns the stream and must let go of it before this archive, through whose handle it
// reads.
std::unique_ptr<ZipArchive::EntryStream> ZipArchive::stream(int index)
{
    zip_t *zip = static_cast<zip_t *>(m_zip);
    const Entry &e = m_entries.at(index);
    zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!file)
        throw NukError(QString::fromUtf8(e.rawName) + QStringLiteral(" - ") + QString::fromUtf8(zip_strerror(zip)));
    return std::unique_ptr<EntryStream>(new EntryStream(file, e.rawName, e.size));
}

QByteArray ZipArchive::read(int index)
{
    QByteArray content;
    try {
        // The whole entry is gathered in memory; a failed allocation becomes a NukError like the
        // other failures.
        forEachPiece(index, [&](const char *data, qint64 n) { content.append(data, qsizetype(n)); });
    } catch (const std::bad_alloc &) {
        refuse(QStringLiteral("There is not enough memory to read the archive"),
               QStringLiteral("אין די זיכרון לקריאת הארכיון"));
    }
    return content;
}

void ZipArchive::extractTo(int index, QIODevice &out)
{
    forEachPiece(index, [&](const char *data, qint64 n) {
        if (out.write(data, n) != n)
            throw NukError(out.errorString());
    });
}

void ZipArchive::extractTo(int index, const QString &filePath)
{
    // Opening empties a file already at the path, so after a failed extraction there is no file
    // there, neither the old content nor half of the new.
    QFile out(filePath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw NukError(filePath + QStringLiteral(" - ") + out.errorString());
    try {
        extractTo(index, out);
    } catch (const NukError &) {
        out.remove();
        throw;
    }
}

void ZipArchive::create(const QString &path, const QVector<QPair<QByteArray, QByteArray>> &files)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        throw NukError(path + QStringLiteral(" - ") + zipErrorText(code));
    // Sources keep pointers into the contents until the archive is closed.
    const QVector<QPair<QByteArray, QByteArray>> kept = files;
    for (const auto &f : kept) {
        zip_source_t *source = zip_source_buffer(zip, f.second.constData(), zip_uint64_t(f.second.size()), 0);
        // A name given twice keeps the later content. libzip owns the source only once the add
        // succeeds, so on failure it is freed here, and the error text is copied before
        // zip_discard frees the archive that holds it.
        if (!source || zip_file_add(zip, f.first.constData(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            const QString text = QString::fromUtf8(zip_strerror(zip));
            zip_discard(zip);
            throw NukError(path + QStringLiteral(" - ") + text);
        }
    }
    // The contents are read and the file is written only now, so write errors appear here. A
    // failed close leaves the handle allocated, hence the discard.
    if (zip_close(zip) != 0) {
        const QString text = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        throw NukError(path + QStringLiteral(" - ") + text);
    }
}
