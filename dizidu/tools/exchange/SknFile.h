#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

// The housing ministry's bill-of-quantities exchange file (.skn): fixed-width
// records of two lines, the code cut into the contract's level widths, then
// a unit (2), quantity (9), price (12) and a description of 150 characters
// on each line. Reading and writing are kept here together so the two
// directions cannot drift apart.

// The widths of a contract's code parts (building, chapter, sub-chapter,
// item); a level that is off has width 0.
struct TSknLayout
{
    int M = 0, P = 0, T = 0, S = 0;
    int CodeLen() const { return M + P + T + S; }
};

// The five ways a file's Hebrew descriptions come, in the import window's
// list order.
enum class TSknEncoding { SevenBit = 0, EightBit = 1, Ansi = 2, RevAnsi = 3, Vvvv = 4 };

// One record as read: code parts with their spaces turned to '0', the
// cleaned unit code of the file (not yet mapped), the numbers and the
// decoded description. Line is the record's first line in the file (from 1).
struct TSknRecord
{
    QString Building, Chapter, SubChapter, Item;
    QString Unit;
    double Quantity = 0;
    double Price = 0;
    // The description as the record reads on its own, without the spaces
    // at its ends.
    QString Description;
    // The same with the spaces at its ends kept: a description longer than
    // one record is cut every 150 characters wherever that falls, so a space
    // at a record's edge is part of the text, and a continuation record
    // joins this as it stands.
    QString Text;
    int Line = 0;
    QString Code() const { return Building + Chapter + SubChapter + Item; }
};

// One row to write: a code of at most the code length; the file's unit code
// (at most 2 characters); a missing number writes an empty field.
struct TSknRow
{
    QString Code;
    QString Unit;
    std::optional<double> Quantity;
    std::optional<double> Price;
    QString Description;
};

class TSknFile
{
public:
    // The records of the file's bytes, in order, each handed to each as it is
    // read; maxRecords > 0 stops after that many (a sample). Lines may end in
    // CR LF or LF alone; a last record without its second line reads with an
    // empty second line; missing columns read as empty. Throws a shown
    // refusal naming the line for a quantity or price that is not a number,
    // for a line holding control characters, for a last line the file ends
    // inside of and an item line that ends before its price; and, before
    // any record, for a file in none of the five encodings.
    static void Read(const QByteArray &bytes, const TSknLayout &layout, TSknEncoding encoding, int maxRecords,
                     const std::function<void(const TSknRecord &)> &each);
    static QList<TSknRecord> ReadAll(const QByteArray &bytes, const TSknLayout &layout, TSknEncoding encoding,
                                     int maxRecords = 0);

    // A quantity or price field: leading '0's removed, then spaces; "0 00"
    // and an empty field are 0. None for a field that is not a number
    // written with '.'.
    static std::optional<double> ParseNumberField(const QByteArray &field);
    // A unit field without its leading '0's and spaces.
    static QString CleanUnit(const QByteArray &field);
    // The joined description bytes as text by the encoding.
    static QString DecodeDescription(const QByteArray &bytes, TSknEncoding encoding);
    // The greatest line length of the file (line ends not counted).
    static int LongestLine(const QByteArray &bytes);
    // Refuses a file whose text is in none of the five encodings (Unicode:
    // UTF-8 or UTF-16), whose lines would otherwise read as wrong widths
    // and numbers.
    static void CheckKnownEncoding(const QByteArray &bytes);
    // Whether the file holds no record at all (no line with any text).
    static bool IsEmptyFile(const QByteArray &bytes);

    // The lines of one record (with continuation records while description
    // remains), each C+173 characters and ended by CR LF. Descriptions go
    // out in the Windows code page, or as DOS visual Hebrew, 150 characters
    // to a field wherever the cut falls (inside a word too: other programs
    // read the fields joined as they stand). Throws a shown refusal naming
    // the code for a code, unit or number wider than its field.
    static QByteArray WriteRecord(const TSknRow &row, int codeLen, bool dosHebrew);
    // "0.00" of the value with '.'; '' when missing.
    static QString FormatSknNumber(std::optional<double> value);

    static constexpr int DescriptionWidth = 150;
    static constexpr int QuantityWidth = 9;
    static constexpr int PriceWidth = 12;
    // The first description column, counted from 0, is code length + this.
    static constexpr int FixedWidth = 23;
};
