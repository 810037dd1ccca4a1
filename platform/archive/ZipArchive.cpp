#include "ZipArchive.h"

#include "platform/base/NukError.h"

#include <QFile>
#include <zip.h>

namespace {

constexpr quint16 kUnixHost = 3;
constexpr quint32 kSymlinkType = 0120000;
constexpr quint32 kTypeMask = 0170000;

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

} // namespace

ZipArchive::ZipArchive(const QString &path) : m_path(path)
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
        if (zip_stat_index(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0)
            continue;
        Entry e;
        e.rawName = QByteArray(st.name);
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        e.isDir = e.rawName.endsWith('/');
        zip_uint8_t os = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &os, &attributes) == 0 && os == kUnixHost)
            e.isSymlink = ((attributes >> 16) & kTypeMask) == kSymlinkType;
        m_entries << e;
    }
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(static_cast<zip_t *>(m_zip));
}

QByteArray ZipArchive::read(int index)
{
    zip_t *zip = static_cast<zip_t *>(m_zip);
    const Entry &e = m_entries.at(index);
    zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!file)
        throw NukError(QString::fromUtf8(e.rawName) + QStringLiteral(" - ") + QString::fromUtf8(zip_strerror(zip)));
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            const QString text = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            throw NukError(QString::fromUtf8(e.rawName) + QStringLiteral(" - ") + text);
        }
        if (n == 0)
            break;
        content.append(buffer, qsizetype(n));
    }
    zip_fclose(file);
    return content;
}

void ZipArchive::extractTo(int index, const QString &filePath)
{
    const QByteArray content = read(index);
    QFile out(filePath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size())
        throw NukError(filePath + QStringLiteral(" - ") + out.errorString());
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
        if (!source || zip_file_add(zip, f.first.constData(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            const QString text = QString::fromUtf8(zip_strerror(zip));
            zip_discard(zip);
            throw NukError(path + QStringLiteral(" - ") + text);
        }
    }
    if (zip_close(zip) != 0) {
        const QString text = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        throw NukError(path + QStringLiteral(" - ") + text);
    }
}
