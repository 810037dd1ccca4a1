#include "ReportDocument.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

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

QDataStream &operator>>(QDataStream &s, TReportPrimitive &p)
{
    qint32 kind = 0;
    qint32 align = 0;
    QByteArray png;
    s >> kind >> p.rect >> p.points >> p.closedPath >> p.text >> p.font >> p.color >> p.fill
        >> p.penWidth >> align >> p.wordWrap >> p.rightToLeft >> p.keepAspect >> p.name >> png;
    p.kind = TReportPrimitive::Kind(kind);
    p.alignment = Qt::Alignment(align);
    if (!png.isEmpty())
        p.image.loadFromData(png, "PNG");
    return s;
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
    QDataStream s(&device);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    quint32 count = 0;
    s >> magic >> version;
    if (magic != kMagic || version != kVersion)
        return false;
    s >> title >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        TReportPage page;
        quint32 n = 0;
        s >> page.size >> n;
        for (quint32 k = 0; k < n && s.status() == QDataStream::Ok; ++k) {
            TReportPrimitive p;
            s >> p;
            page.primitives.push_back(std::move(p));
        }
        pages.push_back(std::move(page));
    }
    if (s.status() != QDataStream::Ok) {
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
