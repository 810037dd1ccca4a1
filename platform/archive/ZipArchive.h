#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <QIODevice>

#include <functional>
#include <memory>

// Reading zip archives through libzip (deflate and bzip2 entries), the
// stand-in for the archiver component. Throws NukError with the archive's
// or the entry's name and libzip's text.
//
// An archive is refused when opened, before anything is read from it, when
// its entries would unpack to more than the limits of the settings group
// "Archive" allow (see Limits). An entry that unpacks to more than the size
// its archive states is cut off with an error while it is read, so no
// entry ever yields more than the limits let through.
class ZipArchive
{
public:
    struct Entry
    {
        QByteArray rawName; // the name's bytes as stored, not decoded
        bool isDir = false;
        bool isSymlink = false;
        qint64 size = 0;           // unpacked, as the archive states it
        qint64 compressedSize = 0; // as the archive states it
    };

    // What an archive may unpack to: each entry, all entries together, and
    // how many times larger than its packed size an entry (or the whole
    // archive) may grow. Entries that unpack to no more than
    // kRatioFreeSize are not held to the ratio: small files of repeated
    // text pack far tighter than any real limit and can exhaust nothing.
    struct Limits
    {
        qint64 maxEntrySize = 0;
        qint64 maxTotalSize = 0;
        double maxRatio = 0;
        // Archive/MaxEntryMB, Archive/MaxTotalMB, Archive/MaxRatio.
        static Limits fromSettings();
    };
    static constexpr qint64 kRatioFreeSize = 1024 * 1024;

    // Opens the archive and checks it against the limits.
    explicit ZipArchive(const QString &path);
    ZipArchive(const QString &path, const Limits &limits);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    const QVector<Entry> &entries() const { return m_entries; }
    // Writes entry index's content into the file (created or replaced).
    void extractTo(int index, const QString &filePath);
    // Streams entry index's content into an open device, a piece at a time.
    void extractTo(int index, QIODevice &out);
    // Its content in memory.
    QByteArray read(int index);

    // An entry's content as a sequential device, read a piece at a time as
    // its reader asks (a large part is never held whole). The archive must
    // outlive it. A read that fails, or content past the entry's stated
    // size, ends the device's data there; check() then throws the error,
    // so a reader calls it when it has read what it wanted.
    class EntryStream : public QIODevice
    {
    public:
        ~EntryStream() override;
        void check() const;
        bool isSequential() const override { return true; }

    protected:
        qint64 readData(char *data, qint64 maxSize) override;
        qint64 writeData(const char *, qint64) override { return -1; }

    private:
        friend class ZipArchive;
        EntryStream(void *file, const QByteArray &name, qint64 size);
        void *m_file;
        QByteArray m_name;
        qint64 m_left;
        QString m_failure;
        bool m_pastSize = false;
    };
    std::unique_ptr<EntryStream> stream(int index);

    // Writes a new archive of (name, content) pairs, deflated (tests and
    // tools that pack files for the server).
    static void create(const QString &path, const QVector<QPair<QByteArray, QByteArray>> &files);

private:
    void checkLimits(const Limits &limits) const;
    void forEachPiece(int index, const std::function<void(const char *, qint64)> &take);

    QString m_path;
    void *m_zip = nullptr;
    QVector<Entry> m_entries;
};
