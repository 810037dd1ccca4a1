#pragma once

#include <QString>

class TDM;

// The progress of one bill of the current contract in the defence
// ministry's workbook layout: row 1 the bill (1, the contract code padded to
// 5, the bill number as a text of 2, the first and last day of its work
// month), then one row per item (2, the code as chapter.sub-chapter.item,
// the building as a text of 5, the approved executed quantity). Throws
// NukError when the bill is missing or the file cannot be written.
class TProgressExport
{
public:
    // The item part with a "." before its last four characters when it is
    // longer than four ("12345" → "1.2345", "123" stays).
    static QString MinistryItemPart(const QString &item);
    static void Write(TDM &dm, int bill, const QString &path);
};
