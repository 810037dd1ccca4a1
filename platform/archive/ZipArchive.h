#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Reading zip archives through libzip (deflate and bzip2 entries), the
// stand-in for the archiver component. Throws NukError with the archive's
// or the entry's name and libzip's text.
class ZipArchive
{
public:
    struct Entry
    {
        QByteArray rawName; // the name's bytes as stored, not decoded
        bool isDir = false;
        bool isSymlink = false;
        qint64 size = 0;
    };

    explicit ZipArchive(const QString &path);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    const QVector<Entry> &entries() const { return m_entries; }
    // Writes entry index's content into the file (created or replaced).
    void extractTo(int index, const QString &filePath);
    // Its content in memory.
    QByteArray read(int index);

    // Writes a new archive of (name, content) pairs, deflated (tests and
    // tools that pack files for the server).
    static void create(const QString &path, const QVector<QPair<QByteArray, QByteArray>> &files);

private:
    QString m_path;
    void *m_zip = nullptr;
    QVector<Entry> m_entries;
};
