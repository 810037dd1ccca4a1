// Saved report files: every kind of primitive comes back as saved; a file
// that is damaged or made to harm loads nothing, quickly and without
// taking memory.
#include "platform/report/ReportDocument.h"

#include "tests/support/HostileInput.h"

#include <QBuffer>
#include <QDataStream>
#include <QPainter>
#include <QtTest>

namespace {

// Builds the sample that every test here starts from: one page with a primitive of each kind, then
// a page with none. The kind number feeds the position, text, font size, boldness, colour, pen
// width and name, so primitives swapped or mixed up on loading would show in the comparison.
TReportDocument everyKind()
{
    TReportDocument doc;
    doc.title = QStringLiteral("דוח");
    TReportPage page;
    page.size = QSizeF(794, 1123);
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Walks the kinds by number, from Text to Image, so a new kind is covered only if its value
    // lies between these two.
    for (int kind = TReportPrimitive::Text; kind <= TReportPrimitive::Image; ++kind) {
        TReportPrimitive p;
        p.kind = TReportPrimitive::Kind(kind);
        p.rect = QRectF(10 * kind, 20, 30, 40);
        p.text = QStringLiteral("שורה %1").arg(kind);
        p.font = QFont(QStringLiteral("DejaVu Sans"), 9 + kind);
        // Replaces the family given to the constructor by a list of two. The data of the refusal
        // test searches the saved bytes for exactly this list.
        p.font.setFamilies({QStringLiteral("Qz Family"), QStringLiteral("DejaVu Sans")});
        p.font.setBold(kind % 2);
        p.color = QColor(kind * 20, 0, 0);
        // Kinds other than Rect keep an invalid colour, which must also come back as it was.
        p.fill = kind == TReportPrimitive::Rect ? QColor(Qt::yellow) : QColor();
        p.penWidth = 0.5 * kind;
        p.alignment = Qt::AlignRight | Qt::AlignVCenter;
        p.rightToLeft = true;
        p.name = QStringLiteral("Item%1").arg(kind);
        if (p.kind == TReportPrimitive::Polyline) {
            p.points << QPointF(1, 2) << QPointF(3, 4) << QPointF(5, 6);
            p.closedPath = true;
        }
        if (p.kind == TReportPrimitive::Image) {
            p.image = image;
            p.keepAspect = true;
        }
        page.primitives.push_back(p);
    }
    doc.pages.push_back(page);
    doc.pages.push_back(TReportPage{QSizeF(1123, 794), {}});
    return doc;
}

QByteArray saved(const TReportDocument &doc)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    doc.Save(buffer);
    return bytes;
}

bool loads(const QByteArray &bytes, TReportDocument &doc)
{
    QBuffer buffer;
    // The data has to be set before the buffer is opened; an open QBuffer ignores setData.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return doc.Load(buffer);
}

// The start of a file of one page whose one primitive is of this kind
// with an empty rectangle; the test writes the rest.
QByteArray headOfOne(qint32 kind)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // Set before the first field, since the stream version decides how Qt types are encoded.
    s.setVersion(QDataStream::Qt_6_4);
    // A null string is written as its length field alone, so the page count follows directly. The
    // whole head comes to 72 bytes, the last 32 being the four doubles of the rectangle.
    s << quint32(0x4e554b52) << quint32(1) << QString() << quint32(1) << QSizeF(100, 100) << quint32(1) << kind
      << QRectF();
    return bytes;
}

// Big-endian is the default byte order of QDataStream, so these four bytes can stand in for any
// 32-bit field of a saved file.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

} // namespace

class tst_ReportDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyKindLoadsBack()
    {
        const TReportDocument doc = everyKind();
        TReportDocument back;
        QVERIFY(loads(saved(doc), back));
        QCOMPARE(back.title, doc.title);
        QCOMPARE(back.PageCount(), 2);
        QCOMPARE(back.pages[1].size, QSizeF(1123, 794));
        const auto &want = doc.pages[0].primitives;
        const auto &got = back.pages[0].primitives;
        // Checked before the loop, which indexes the loaded list by the size of the expected one;
        // a failed QCOMPARE leaves the test here.
        QCOMPARE(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            QCOMPARE(got[i].kind, want[i].kind);
            QCOMPARE(got[i].rect, want[i].rect);
            QCOMPARE(got[i].points, want[i].points);
            QCOMPARE(got[i].closedPath, want[i].closedPath);
            QCOMPARE(got[i].text, want[i].text);
            QCOMPARE(got[i].font, want[i].font);
            QCOMPARE(got[i].font.families(), want[i].font.families());
            QCOMPARE(got[i].color, want[i].color);
            QCOMPARE(got[i].fill, want[i].fill);
            QCOMPARE(got[i].penWidth, want[i].penWidth);
            QCOMPARE(got[i].alignment, want[i].alignment);
            QCOMPARE(got[i].rightToLeft, want[i].rightToLeft);
            QCOMPARE(got[i].keepAspect, want[i].keepAspect);
            QCOMPARE(got[i].name, want[i].name);
            QCOMPARE(got[i].image.size(), want[i].image.size());
        }
    }

    // Counts and lengths that claim more than the file holds, and kinds
    // that do not exist: refused, the document left empty.
    void lyingFilesRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray valid = saved(everyKind());
        // Magic, version, title, page count, page size, primitive count,
        // the first primitive's kind.
        const qsizetype pageCountAt = 4 + 4 + 4 + 2 * everyKind().title.size();
        // With the three-letter title, two bytes a letter, the page count is at 18. Its 4 bytes
        // and the two 8-byte doubles of the page size put the primitive count at 38 and the first
        // kind at 42.
        const qsizetype primitiveCountAt = pageCountAt + 4 + 16;
        const qsizetype kindAt = primitiveCountAt + 4;
        QByteArray unknownKind = valid;
        unknownKind.replace(kindAt, 4, be32(99));
        QByteArray negativeKind = valid;
        // Read as a signed 32-bit number this is -1, which a check against the highest kind alone
        // would let through.
        negativeKind.replace(kindAt, 4, be32(0xffffffffu));
        // The family list of the first font: its count (2), then "Qz Family".
        const QByteArray list = be32(2) + be32(18) + QByteArray("\0Q\0z\0 \0F\0a\0m\0i\0l\0y", 18);
        // The 18 is the byte length of nine UTF-16 letters. All primitives share this list, so the
        // first match belongs to the first one.
        const qsizetype familiesAt = valid.indexOf(list);
        QVERIFY(familiesAt > 0);
        QByteArray families = valid;
        families.replace(familiesAt, 4, be32(0x7ffffff0));

        // At 16 bytes a point this count asks for about 34 GB, while the file ends right after it.
        QTest::newRow("polygon of 0x7ffffff0 points") << headOfOne(TReportPrimitive::Polyline) + be32(0x7ffffff0);
        QTest::newRow("polygon in the 64-bit size form")
            << headOfOne(TReportPrimitive::Polyline) + QByteArray::fromHex("fffffffe7ffffffffffffff0");
        // Two points need 32 bytes and only 16 follow.
        QTest::newRow("polygon one point short") << headOfOne(TReportPrimitive::Polyline) + be32(2) + QByteArray(16, '\0');
        QTest::newRow("unknown kind") << unknownKind;
        QTest::newRow("negative kind") << negativeKind;
        QTest::newRow("font family list") << families;
        QTest::newRow("page count") << valid.left(pageCountAt) + be32(0xffffffffu) + valid.mid(pageCountAt + 4);
        QTest::newRow("primitive count")
            << valid.left(primitiveCountAt) + be32(0x7fffffff) + valid.mid(primitiveCountAt + 4);
        QTest::newRow("title length") << valid.left(8) + be32(0x7ffffff0) + valid.mid(12);
        // The empty second page takes the last 20 bytes, 16 for its size and 4 for its count, so
        // the cut reaches 10 bytes into the Image primitive.
        QTest::newRow("cut in the image") << valid.left(valid.size() - 30);
    }
    void lyingFilesRefused()
    {
        QFETCH(QByteArray, bytes);
        // Starts full, so a page count of 0 afterwards shows that the refused load also cleared
        // what was there.
        TReportDocument doc = everyKind();
        HostileInput::armWatchdog(5, QTest::currentDataTag());
        QVERIFY(!loads(bytes, doc));
        HostileInput::disarmWatchdog();
        QCOMPARE(doc.PageCount(), 0);
    }

    // Thousands of seeded mutations of a valid file: each loads or is
    // refused, within the watchdog's seconds and 200 MB more memory.
    void mutatedFiles()
    {
        const QByteArray valid = saved(everyKind());
        const QList<QByteArray> tokens = HostileInput::binaryTokens();
        // The fixed seed repeats the same sequence on each run, so the mutation number in the
        // watchdog's label is enough to find a failing file again.
        std::mt19937 random(39);
        QVERIFY(HostileInput::limitGrowth(200 * 1024 * 1024));
        // Drops Qt's messages during the loop, where damaged input could print thousands of
        // warnings.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        const HostileInput::QuietErrorOutput quiet;
        int loaded = 0;
        for (int i = 0; i < 3000; ++i) {
            const QByteArray bytes = HostileInput::mutate(valid, random, tokens);
            HostileInput::armWatchdog(5, "report file mutation " + QByteArray::number(i));
            TReportDocument doc;
            loaded += loads(bytes, doc) ? 1 : 0;
            HostileInput::disarmWatchdog();
        }
        // Put back before the last check, because a failing QVERIFY returns at once and would
        // leave the silent handler installed.
        qInstallMessageHandler(previous);
        // Some mutations leave a file that still loads (a changed colour).
        QVERIFY(loaded > 0);
    }
};

QTEST_MAIN(tst_ReportDocument)
#include "tst_ReportDocument.moc"
