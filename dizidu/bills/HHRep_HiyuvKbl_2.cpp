/*
 * Supplies the table, sort order, columns and group headings for contractor charges and leaves all
 * layout, querying and totalling to the base class.
 */
#include "HHRep_HiyuvKbl_2.h"

namespace {

// Keep the positions: the base stretches index 5 and right-aligns from index 7. The field name
// WorkMon makes it print the first column as month and year.
const THHRep_HiyuvKbl::TColumn kColumns[10] = {{"WorkMon", "חודש", "Date", 64},   {"SourceNum", "מספר", "Number", 56},
                                              {"SourceTpr", "קוד", "Code", 70},   {"KblName", "שם", "Name", 140},
                                              {"Sa", "קוד", "Code", 90},          {"Teur", "תאור", "Description", 0},
                                              {"TeurYm", "י\"מ", "Unit", 50},      {"Kam", "כמות", "Quantity", 80},
                                              {"Prc", "מחיר", "Price", 90},        {"Tot", "סה\"כ", "Total", 110}};
const char *const kGroups[3][2] = {{"חשבון", "Invoice"}, {"קבלן", "Supplier"}, {"סעיף", "Item"}};

} // namespace

THHRep_HiyuvKbl_2::THHRep_HiyuvKbl_2(TDM &dm, QObject *owner)
    : THHRep_HiyuvKbl(dm, QStringLiteral("HHRep_HiyuvKbl_2"), QStringLiteral("חיובי קבלנים"), QStringLiteral("ctHH_HiyuvKbl_2"),
                      QStringLiteral("WorkMon,SourceNum,Sa"), kColumns, kGroups, owner)
{
}
