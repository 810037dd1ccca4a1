#pragma once

#include "platform/archive/ZipArchive.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <random>

// Workbooks written as a spreadsheet program stores them, part by part, for
// the tests of the workbook imports: cells of every kind (Booleans, error
// values, formulas with and without their saved result), and seeded random
// cells drawn from values that have broken imports before.
namespace RawWorkbook {

// A workbook whose only sheet, named sheetName, holds sheetData (the
// <row> elements).
inline void write(const QString &path, const QByteArray &sheetName, const QByteArray &sheetData)
{
    ZipArchive::create(
        path, {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"" + sheetName
                                       + "\" sheetId=\"1\" r:id=\"rId1\" xmlns:r=\"http://schemas.openxmlformats.org/"
                                         "officeDocument/2006/relationships\"/></sheets></workbook>"},
               {"xl/_rels/workbook.xml.rels",
                "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
               {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}});
}

// A cell at ref holding text.
inline QByteArray text(const QByteArray &ref, const QByteArray &t)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
}

// A number (or what stands where a number is stored).
inline QByteArray value(const QByteArray &ref, const QByteArray &v)
{
    return "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
}

// A random cell at ref: one of the good values given (as a number or as a
// text), or, hostilePercent times in a hundred, a value that has broken
// imports (a number not finite or too large, a Boolean, an error value, a
// formula without its result, a fraction or negative where a whole number
// belongs, a long text) or nothing.
inline QByteArray randomCell(std::mt19937 &random, const QByteArray &ref, const QList<QByteArray> &good,
                             int hostilePercent = 50)
{
    static const QList<QByteArray> hostile{"nan", "inf", "-inf", "1e300", "-1e300", "1e15", "2.5", "-3", "1e12", "0",
                                           "abc", "1,5", "0x10", "", " 7 ", "\xd7\x90", QByteArray(40, '9')};
    if (int(random() % 100) >= hostilePercent && !good.isEmpty()) {
        const QByteArray g = good.at(int(random() % quint32(good.size())));
        return random() % 4 == 0 ? text(ref, g) : value(ref, g);
    }
    const QByteArray h = hostile.at(int(random() % quint32(hostile.size())));
    switch (random() % 5) {
    case 0:
        return text(ref, h);
    case 1:
        return value(ref, h);
    case 2:
        switch (random() % 4) {
        case 0:
            return "<c r=\"" + ref + "\" t=\"b\"><v>" + QByteArray::number(int(random() % 2)) + "</v></c>";
        case 1:
            return "<c r=\"" + ref + "\" t=\"e\"><v>#DIV/0!</v></c>";
        case 2:
            return "<c r=\"" + ref + "\"><f>A1*2</f></c>";
        default:
            return "<c r=\"" + ref + "\"><f>1+1</f><v>2</v></c>";
        }
    default:
        return {};
    }
}

// The share of hostile cells for one random workbook: none, a few or many,
// so that whole imports and refusals both come often.
inline int randomHostility(std::mt19937 &random)
{
    static const int shares[] = {0, 5, 40};
    return shares[random() % 3];
}

} // namespace RawWorkbook
