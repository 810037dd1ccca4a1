#include "XlsxReader.h"

#include "platform/archive/ZipArchive.h"
#include "platform/base/NukError.h"

#include <QXmlStreamReader>

namespace {

QByteArray entry(ZipArchive &zip, const QByteArray &name)
{
    const auto &entries = zip.entries();
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].rawName == name)
            return zip.read(i);
    return {};
}

// Column letters of a reference to a 1-based number and its row.
void splitRef(const QString &ref, int &row, int &column)
{
    column = 0;
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        column = column * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    row = ref.mid(i).toInt();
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

} // namespace

QString TXlsxReader::Ref(int row, int column)
{
    QString letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

TXlsxReader::TXlsxReader(const QString &path)
{
    ZipArchive zip(path);
    const QByteArray sheet = entry(zip, "xl/worksheets/sheet1.xml");
    if (sheet.isEmpty())
        throw NukError(QStringLiteral("Not an Excel workbook: ") + path);

    QStringList shared;
    {
        QXmlStreamReader x(entry(zip, "xl/sharedStrings.xml"));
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
    }

    // Styles: number formats and fills of each cell format.
    QHash<int, QString> numFmts;
    QList<QColor> fills;
    QList<QPair<int, int>> xfs; // numFmtId, fillId
    {
        QXmlStreamReader x(entry(zip, "xl/styles.xml"));
        bool inFills = false;
        bool inCellXfs = false;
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
                    xfs << qMakePair(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("fillId")).toInt());
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("fills"))
                    inFills = false;
                else if (x.name() == QLatin1String("cellXfs"))
                    inCellXfs = false;
            }
        }
    }

    QXmlStreamReader x(sheet);
    QString ref;
    Cell cell;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto n = x.name();
            const auto a = x.attributes();
            if (n == QLatin1String("c")) {
                ref = a.value(QLatin1String("r")).toString();
                cell = Cell();
                cell.Type = a.hasAttribute(QLatin1String("t")) ? a.value(QLatin1String("t")).toString() : QStringLiteral("n");
                const int s = a.value(QLatin1String("s")).toInt();
                if (s > 0 && s < xfs.size()) {
                    const int fmt = xfs[s].first;
                    cell.NumberFormat = numFmts.contains(fmt) ? numFmts.value(fmt) : builtinFormat(fmt);
                    if (xfs[s].second > 0 && xfs[s].second < fills.size())
                        cell.Fill = fills[xfs[s].second];
                }
            } else if (n == QLatin1String("f")) {
                cell.HasFormula = true;
            } else if (n == QLatin1String("v")) {
                const QString v = x.readElementText();
                cell.Value = cell.Type == QLatin1String("s") ? shared.value(v.toInt()) : v;
            } else if (n == QLatin1String("t")) {
                cell.Value += x.readElementText();
            } else if (n == QLatin1String("mergeCell")) {
                m_merges << a.value(QLatin1String("ref")).toString();
            } else if (n == QLatin1String("col")) {
                const int min = a.value(QLatin1String("min")).toInt();
                const int max = a.value(QLatin1String("max")).toInt();
                for (int c = min; c <= max && c - min < 100; ++c)
                    m_widths.insert(c, a.value(QLatin1String("width")).toDouble());
            } else if (n == QLatin1String("sheetView")) {
                m_rtl = a.value(QLatin1String("rightToLeft")) == QLatin1String("1");
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
            int row = 0;
            int column = 0;
            splitRef(ref, row, column);
            m_maxRow = qMax(m_maxRow, row);
            m_maxColumn = qMax(m_maxColumn, column);
            m_cells.insert(ref, cell);
        }
    }
    if (x.hasError())
        throw NukError(QStringLiteral("Excel workbook: ") + x.errorString());
}
