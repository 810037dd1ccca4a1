#pragma once

#include <QString>

class TDM;

// The current contract's bill of quantities written as an exchange file
// (.skn): a title record, header records of the buildings, chapters and
// sub-chapters that hold items, and the items with their unit, quantity
// (the contract's, or executed up to a bill) and, when asked, unit price,
// in code order (byte order of the codes). A contract kept by spaces can be
// written with each space as a building. The file is replaced only when
// every record was written: a refusal or failure keeps the file that was
// there.
class TBoqExport
{
public:
    explicit TBoqExport(TDM &dm);

    bool ByBill = false;       // quantities executed up to BillNum
    int BillNum = 1;
    bool RegularOnly = true;   // only regular items (with the contract's quantities)
    bool SpacesAsBuildings = false;
    bool WithPrices = false;   // else every price is written as 0.00
    bool DosHebrew = false;    // descriptions in DOS visual Hebrew

    // Builds the rows and writes them to path. Returns the records written
    // (continuations not counted). Refuses, naming the item, a value wider
    // than its field; throws NukError when the file cannot be written.
    int Write(const QString &path);

private:
    TDM &m_dm;
};
