// The tables of the central company and expenses schemas (see
// SchemaCatalogue.h). Only what the programs read and write is described.

#include "CatalogueParts.h"

namespace {

// Columns of companydb.Kbl. Each row in these arrays is filled by position: name, SQL type, a
// flag, a default as text or nullptr, and a second flag that is false throughout. The first flag
// is true for key columns, for the smallint columns, which carry the default "0", and for Kbl in
// the keyless z30 and z31. Swapping the two flags would still compile, so check the order when
// adding a row.
const TColumnSpec z0[] = {
    {"Kbl", "varchar(8)", true, nullptr, false}, {"Name", "varchar(50)", false, nullptr, false},
    {"Owner", "varchar(50)", false, nullptr, false}, {"Sug", "integer", false, nullptr, false},
    {"Ezor", "integer", false, nullptr, false}, {"Add", "varchar(50)", false, nullptr, false},
    {"City", "varchar(50)", false, nullptr, false}, {"Mikud", "varchar(8)", false, nullptr, false},
    {"TD", "varchar(10)", false, nullptr, false}, {"Tel", "varchar(15)", false, nullptr, false},
    {"TelNosaf", "varchar(50)", false, nullptr, false}, {"Fax", "varchar(15)", false, nullptr, false},
    {"FaxNosaf", "varchar(50)", false, nullptr, false}, {"Pele", "varchar(15)", false, nullptr, false},
    {"Email", "varchar(100)", false, nullptr, false}, {"www", "varchar(100)", false, nullptr, false},
    {"Hp", "varchar(10)", false, nullptr, false}, {"MisKbl", "varchar(10)", false, nullptr, false},
    {"SivugRasham", "varchar(5)", false, nullptr, false}, {"SivugRashamTokef", "timestamp(0)", false, nullptr, false},
    {"SivugRashamEishurFile", "varchar(150)", false, nullptr, false}, {"MaxCount", "integer", false, nullptr, false},
    {"MaxMoney", "double precision", false, nullptr, false}, {"Sivug", "integer", false, nullptr, false},
    {"Mumlaz", "smallint", true, "0", false}, {"Rem", "varchar(200)", false, nullptr, false},
    {"RemSorvek", "text", false, nullptr, false}, {"WorkInfo", "varchar(255)", false, nullptr, false},
    {"Spk", "integer", false, nullptr, false}, {"Rehev", "integer", false, nullptr, false},
    {"ContactSorvek", "varchar(8)", false, nullptr, false},
    {"HitkashrutContact", "varchar(8)", false, nullptr, false}, {"Contact", "varchar(50)", false, nullptr, false},
    {"ContactTel", "varchar(50)", false, nullptr, false}, {"ContactPele", "varchar(50)", false, nullptr, false},
    {"ContactFax", "varchar(50)", false, nullptr, false},
    {"OutlookEntryIDFaxes", "varchar(150)", false, nullptr, false},
    {"OutlookEntryIDMails", "varchar(150)", false, nullptr, false},
    {"BituahMikzoeiFromTar", "timestamp(0)", false, nullptr, false},
    {"BituahMikzoeiToTar", "timestamp(0)", false, nullptr, false},
    {"BituahMuzarFromTar", "timestamp(0)", false, nullptr, false},
    {"BituahMuzarToTar", "timestamp(0)", false, nullptr, false}, {"Nivdak", "smallint", true, "0", false},
    {"TarBdika", "timestamp(0)", false, nullptr, false}, {"TarHakama", "timestamp(0)", false, nullptr, false},
    {"UserInsert", "varchar(50)", false, nullptr, false}, {"UserInsertSpk", "varchar(50)", false, nullptr, false},
    {"UserUpdate", "varchar(50)", false, nullptr, false},
};
// Columns of companydb.Kbl_Hotmim. The key is Kbl with Hotem, so one Kbl can have several rows,
// such as ("A1", 1) and ("A1", 2).
const TColumnSpec z1[] = {
    {"Kbl", "varchar(8)", true, nullptr, false}, {"Hotem", "integer", true, nullptr, false},
    {"Name", "varchar(50)", false, nullptr, false}, {"Tar", "timestamp(0)", false, nullptr, false},
    {"EishurFile", "varchar(250)", false, nullptr, false},
};
// Columns of companydb.KblWorkers. This array writes kbl and worker in lower case and the key text
// in the table list does the same; keep the two alike, because SQL matches quoted names by case. A
// worker value is unique only within its kbl.
const TColumnSpec z2[] = {
    {"kbl", "varchar(8)", true, nullptr, false}, {"worker", "varchar(8)", true, nullptr, false},
    {"name", "varchar(50)", false, nullptr, false}, {"ShemPrati", "varchar(50)", false, nullptr, false},
    {"ShemMishpaha", "varchar(50)", false, nullptr, false}, {"tel", "varchar(15)", false, nullptr, false},
    {"shluha", "varchar(10)", false, nullptr, false}, {"TelHome", "varchar(15)", false, nullptr, false},
    {"pele", "varchar(15)", false, nullptr, false}, {"fax", "varchar(15)", false, nullptr, false},
    {"email", "varchar(50)", false, nullptr, false}, {"role", "varchar(50)", false, nullptr, false},
    {"rem", "varchar(100)", false, nullptr, false}, {"gift", "smallint", true, "0", false},
    {"Mekorav", "smallint", true, "0", false}, {"Kenes2", "smallint", true, "0", false},
    {"KenesStatus", "integer", false, nullptr, false}, {"Kohavit08", "smallint", true, "0", false},
    {"TarHakama", "timestamp(0)", false, nullptr, false},
    {"OutlookEntryIDFaxes", "varchar(150)", false, nullptr, false},
    {"OutlookEntryIDMails", "varchar(150)", false, nullptr, false}, {"L2Scode", "varchar(20)", false, nullptr, false},
};
// Columns of companydb.KblSa. All three columns form the key, so a row records only that the
// combination exists, and the same combination cannot be stored twice.
const TColumnSpec z3[] = {
    {"Kbl", "varchar(8)", true, nullptr, false}, {"Nose", "integer", true, nullptr, false},
    {"Sa", "varchar(15)", true, nullptr, false},
};
// Columns of companydb.SaHitkashrut. Sa is unique only within its Nose: (1, "10") and (2, "10")
// are different rows, so a join from KblSa needs both columns.
const TColumnSpec z4[] = {
    {"Nose", "integer", true, nullptr, false}, {"Sa", "varchar(15)", true, nullptr, false},
    {"Teur", "varchar(150)", false, nullptr, false}, {"Basis", "double precision", false, nullptr, false},
};
// Columns of companydb.Melahot. Miyun is outside the key, so several rows may hold the same number
// or none.
const TColumnSpec z5[] = {
    {"Melaha", "integer", true, nullptr, false}, {"Miyun", "integer", false, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false},
};
// Columns of companydb.SugKbl. The key has the same integer type as the Sug column of Kbl; change
// both together.
const TColumnSpec z6[] = {
    {"Sug", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// Columns of companydb.Ezorim, with the same shape as SugKbl. Its key has the type of the Ezor
// column in Kbl.
const TColumnSpec z7[] = {
    {"Ezor", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// Columns of companydb.KblSivugRasham. Sivug is varchar(5) here, the type of SivugRasham in Kbl,
// while the column called Sivug in Kbl is an integer. Joining on the equal names would compare
// text with a number.
const TColumnSpec z8[] = {
    {"Sivug", "varchar(5)", true, nullptr, false}, {"MaxMoney", "double precision", false, nullptr, false},
    {"MaxShetah", "double precision", false, nullptr, false},
};
// Columns of companydb.KblHitkashrut. Hitkashrut alone is the key; Pr and Kbl are plain columns,
// so the same pair may occur in several rows.
const TColumnSpec z9[] = {
    {"Hitkashrut", "integer", true, nullptr, false}, {"Pr", "varchar(10)", false, nullptr, false},
    {"Kbl", "varchar(8)", false, nullptr, false}, {"Teur", "varchar(250)", false, nullptr, false},
    {"EikuvFinal", "smallint", true, "0", false}, {"Eikuv", "smallint", true, "0", false},
    {"EikuvFromHH", "integer", false, nullptr, false}, {"Rem", "varchar(500)", false, nullptr, false},
};
// Columns of companydb.KblHitkashrutFiles. FileNum tells rows apart only within one Hitkashrut:
// (5, 1) and (6, 1) can both exist. Pointer takes at most 250 characters.
const TColumnSpec z10[] = {
    {"Hitkashrut", "integer", true, nullptr, false}, {"FileNum", "integer", true, nullptr, false},
    {"Teur", "varchar(250)", false, nullptr, false}, {"Pointer", "varchar(250)", false, nullptr, false},
    {"ShowInPortal", "smallint", true, "0", false},
};
// Columns of companydb.Arvuyot. Arvut is unique only within its Hitkashrut, so a row is found by
// both numbers. The timestamp(0) type, used for the dates throughout these arrays, keeps whole
// seconds, so a value with milliseconds does not compare equal after it is read back.
const TColumnSpec z11[] = {
    {"Hitkashrut", "integer", true, nullptr, false}, {"Arvut", "integer", true, nullptr, false},
    {"Type", "integer", false, nullptr, false}, {"Ahuz", "double precision", false, nullptr, false},
    {"Period", "varchar(50)", false, nullptr, false}, {"IsBankait", "smallint", true, "0", false},
    {"BankCode", "integer", false, nullptr, false}, {"Number", "varchar(50)", false, nullptr, false},
    {"ExpirationDate", "timestamp(0)", false, nullptr, false},
    {"ExpirationDate1", "timestamp(0)", false, nullptr, false},
    {"PlanedReleaseDate", "timestamp(0)", false, nullptr, false}, {"Sum", "double precision", false, nullptr, false},
    {"ReducedSum", "double precision", false, nullptr, false}, {"ReleaseDate", "timestamp(0)", false, nullptr, false},
    {"Approver", "varchar(20)", false, nullptr, false}, {"Rem", "varchar(250)", false, nullptr, false},
    {"file", "varchar(250)", false, nullptr, false},
};
// Columns of companydb.ArvuyotType. Type has the integer type of the column with that name in
// Arvuyot; Teur is not unique, so two types may share a text.
const TColumnSpec z12[] = {
    {"Type", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// Columns of companydb.Bankim. The number is Bank here and BankCode in Arvuyot, both integers, so
// a join has to name the two columns. The text column is Name, not Teur as in ArvuyotType.
const TColumnSpec z13[] = {
    {"Bank", "integer", true, nullptr, false}, {"Name", "varchar(50)", false, nullptr, false},
};
// Columns of companydb.Ovdim. Oved is a text key of 20 characters, and SellsSecurity and
// SecurityGrpsVezazer in the other schema use the same type, so a wider key has to be changed in
// all three. A row inserted without the six smallint columns gets 0 in each.
const TColumnSpec z14[] = {
    {"Oved", "varchar(20)", true, nullptr, false}, {"Name", "varchar(50)", false, nullptr, false},
    {"UserName", "varchar(50)", false, nullptr, false}, {"MenahelYashir", "varchar(20)", false, nullptr, false},
    {"NotActive", "smallint", true, "0", false}, {"EditTabSorvek", "smallint", true, "0", false},
    {"EditCodHH", "smallint", true, "0", false}, {"EditBaayati", "smallint", true, "0", false},
    {"EditTabHitkashrut", "smallint", true, "0", false}, {"EditTabShiyuh", "smallint", true, "0", false},
};
// Columns of companydb.Klali. Num is the key and the one column here with the default "1": an
// insert that leaves it out gets 1, and a second such insert collides with the first.
const TColumnSpec z15[] = {
    {"Num", "integer", true, "1", false}, {"UpdateKblInOutlook", "smallint", true, "0", false},
    {"UpdateKblInNuk", "smallint", true, "0", false}, {"ExpenseOrderFilesDir", "varchar(250)", false, nullptr, false},
};
// Columns of companydb.Mdd. DbKblMdd is itself the key, so inserting a new number adds a second
// row and leaves the old one; replacing the number takes an update.
const TColumnSpec z16[] = {
    {"DbKblMdd", "integer", true, nullptr, false}, {"DbNukMdd", "integer", false, nullptr, false},
};
// Columns of companydb.Pr. Pr is varchar(10) in this schema, whereas the zoredavov tables below
// have an integer under the same name.
const TColumnSpec z17[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"Comp", "integer", false, nullptr, false}, {"Yazam", "varchar(8)", false, nullptr, false},
    {"Yazami", "smallint", true, "0", false}, {"Kablani", "smallint", true, "0", false},
};
// Columns of companydb.Comp. SAP_LastEntry has no default, so a new row starts with Null there and
// not with 0.
const TColumnSpec z18[] = {
    {"Comp", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"SAP_DB", "varchar(50)", false, nullptr, false}, {"SAP_LastEntry", "integer", false, nullptr, false},
};
// Columns of companydb.ProjFiles. Pr alone is the key, so there is at most one BakaratEihut value
// for each Pr.
const TColumnSpec z19[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"BakaratEihut", "varchar(250)", false, nullptr, false},
};
// Columns of zoredavov.Projects. PrId has the integer type of Pr in the tables that follow, and
// PrDbKbl has the varchar(10) type of Pr in companydb. Take care which of the two a query
// compares.
const TColumnSpec z20[] = {
    {"PrId", "integer", true, nullptr, false}, {"Name", "varchar(50)", false, nullptr, false},
    {"PrDbKbl", "varchar(10)", false, nullptr, false}, {"PrSap", "varchar(20)", false, nullptr, false},
    {"MenahelProyekt", "varchar(20)", false, nullptr, false},
};
// Columns of zoredavov.ExpenseGrp. The key holds no Pr, so a row here does not belong to a single
// Pr, unlike those of ExpenseGrpInPr.
const TColumnSpec z21[] = {
    {"ExpenseGrp", "varchar(10)", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"MenahelMikzoei", "varchar(50)", false, nullptr, false},
};
// Columns of zoredavov.ExpenseGrpInPr. With Pr in the key, the same group can have a different
// Teur in each Pr: (1, "A") and (2, "A") are separate rows.
const TColumnSpec z22[] = {
    {"Pr", "integer", true, nullptr, false}, {"ExpenseGrp", "varchar(10)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false}, {"SugSevev", "integer", false, nullptr, false},
    {"MenahelMikzoeiOved", "varchar(20)", false, nullptr, false},
    {"MenahelMikzoeiKbl", "varchar(8)", false, nullptr, false},
};
// Columns of zoredavov.ExpenseSaifInPr. The key of ExpenseGrpInPr grows by ExpenseSaif, which
// therefore repeats freely under other groups; a filter on ExpenseSaif alone can return rows of
// several groups.
const TColumnSpec z23[] = {
    {"Pr", "integer", true, nullptr, false}, {"ExpenseGrp", "varchar(10)", true, nullptr, false},
    {"ExpenseSaif", "varchar(10)", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"SugSevev", "integer", false, nullptr, false}, {"MenahelMikzoei", "varchar(50)", false, nullptr, false},
    {"MenahelMikzoeiOved", "varchar(20)", false, nullptr, false},
    {"MenahelMikzoeiKbl", "varchar(8)", false, nullptr, false}, {"MenahelMikzoeiLelo", "smallint", true, "0", false},
};
// Columns of zoredavov.ExpenseSaifDetail. DetailNum is the fourth key part and can start again at
// 1 under each ExpenseSaif. Quantity and price have no default, and in SQL a product with Null is
// Null, so a row missing one of them yields no amount.
const TColumnSpec z24[] = {
    {"Pr", "integer", true, nullptr, false}, {"ExpenseGrp", "varchar(10)", true, nullptr, false},
    {"ExpenseSaif", "varchar(10)", true, nullptr, false}, {"DetailNum", "integer", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false}, {"UpdatedQuantity", "double precision", false, nullptr, false},
    {"UpdatedPrice", "double precision", false, nullptr, false},
};
// Columns of zoredavov.ExpenseZudevu. DetailNum is outside the key, so one order row holds a
// single DetailNum or none. OrderNum is text and sorts as text, with "10" before "9".
const TColumnSpec z25[] = {
    {"Pr", "integer", true, nullptr, false}, {"ExpenseGrp", "varchar(10)", true, nullptr, false},
    {"ExpenseSaif", "varchar(10)", true, nullptr, false}, {"OrderNum", "varchar(10)", true, nullptr, false},
    {"DetailNum", "integer", false, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"Amount", "double precision", false, nullptr, false}, {"OrderDate", "timestamp(0)", false, nullptr, false},
    {"Kbl", "varchar(8)", false, nullptr, false}, {"PaymentCondition", "integer", false, nullptr, false},
    {"Remarks", "varchar(250)", false, nullptr, false},
};
// Columns of zoredavov.ExpenseActual. BillNum is added to the key of ExpenseZudevu, so one order
// can have several bills. The ten smallint columns default to "0", so an insert may leave them
// out. MoveToHH and WasMovedToHH are separate columns, and setting one does not change the other.
// Three of the names, kerenpayed, mampayed and nirsham, are all lower case.
const TColumnSpec z26[] = {
    {"Pr", "integer", true, nullptr, false}, {"ExpenseGrp", "varchar(10)", true, nullptr, false},
    {"ExpenseSaif", "varchar(10)", true, nullptr, false}, {"OrderNum", "varchar(10)", true, nullptr, false},
    {"BillNum", "varchar(36)", true, nullptr, false}, {"Kbl", "varchar(8)", false, nullptr, false},
    {"Amount", "double precision", false, nullptr, false},
    {"ActualPercent", "double precision", false, nullptr, false},
    {"ActualDate", "timestamp(0)", false, nullptr, false}, {"PaymentDate", "timestamp(0)", false, nullptr, false},
    {"Remarks", "varchar(250)", false, nullptr, false}, {"RemKeren", "varchar(250)", false, nullptr, false},
    {"RemMam", "varchar(250)", false, nullptr, false}, {"RemYoman", "varchar(250)", false, nullptr, false},
    {"RemYomanHH", "varchar(250)", false, nullptr, false}, {"Rem", "varchar(250)", false, nullptr, false},
    {"InsertedTar", "timestamp(0)", false, nullptr, false}, {"InsertedBy", "varchar(20)", false, nullptr, false},
    {"AhuzMam", "double precision", false, nullptr, false}, {"WithMam", "smallint", true, "0", false},
    {"MoveToHH", "smallint", true, "0", false}, {"WasMovedToHH", "smallint", true, "0", false},
    {"MovedToHHTar", "timestamp(0)", false, nullptr, false}, {"IsHesh", "smallint", true, "0", false},
    {"SpkHH", "varchar(50)", false, nullptr, false}, {"TaxDate", "timestamp(0)", false, nullptr, false},
    {"SugSevev", "integer", false, nullptr, false}, {"Locked", "smallint", true, "0", false},
    {"IsMeushar", "smallint", true, "0", false}, {"Paid", "smallint", true, "0", false},
    {"kerenpayed", "smallint", true, "0", false}, {"mampayed", "smallint", true, "0", false},
    {"nirsham", "smallint", true, "0", false}, {"Heshbonit", "varchar(20)", false, nullptr, false},
};
// Columns of zoredavov.ExpenseOrderFiles. Every column is part of the key, FileName included: one
// name can be listed under two orders but only once under each, and renaming a file changes the
// key of its row.
const TColumnSpec z27[] = {
    {"Pr", "integer", true, nullptr, false}, {"ExpenseGrp", "varchar(10)", true, nullptr, false},
    {"ExpenseSaif", "varchar(10)", true, nullptr, false}, {"OrderNum", "varchar(10)", true, nullptr, false},
    {"FileName", "varchar(250)", true, nullptr, false},
};
// Columns of zoredavov.SellsSecurity. Oved alone is the key, so each Oved has at most one row and
// ExpenseGrp here holds at most one group.
const TColumnSpec z28[] = {
    {"Oved", "varchar(20)", true, nullptr, false}, {"UpdateGrpLevel", "integer", false, nullptr, false},
    {"ExpenseGrp", "varchar(10)", false, nullptr, false}, {"expHideGrp", "smallint", true, "0", false},
};
// Columns of zoredavov.SecurityGrpsVezazer. Both columns form the key, so one Oved can have many
// groups here, unlike in SellsSecurity.
const TColumnSpec z29[] = {
    {"Oved", "varchar(20)", true, nullptr, false}, {"ExpenseGrp", "varchar(10)", true, nullptr, false},
};
// Columns of companydb.KblEstimation. The table is listed with an empty key, so the same Kbl may
// fill several rows, although its flag is true as for a key column.
const TColumnSpec z30[] = {
    {"Kbl", "varchar(8)", true, nullptr, false},
};
// Columns of companydb.KblDiary, described like KblEstimation: a Kbl with a true flag and no key.
const TColumnSpec z31[] = {
    {"Kbl", "varchar(8)", true, nullptr, false},
};
// Columns of companydb.KblInPr. Each pair of Kbl and Pr can be stored once; Pr is the varchar(10)
// of this schema.
const TColumnSpec z32[] = {
    {"Kbl", "varchar(8)", true, nullptr, false}, {"Pr", "varchar(10)", true, nullptr, false},
};
// Columns of companydb.PoalimHozim. The column is called KoahAdam but has the varchar(8) type of
// Kbl. There is no key and the flag is false, so values may repeat.
const TColumnSpec z33[] = {
    {"KoahAdam", "varchar(8)", false, nullptr, false},
};
// Columns of companydb.ShelonAnsMisgeret. Kbl has a false flag here, unlike in KblEstimation, and
// there is no key.
const TColumnSpec z34[] = {
    {"Kbl", "varchar(8)", false, nullptr, false},
};
// Columns of companydb.ZiudTikunim. The content equals z34, but a separate array lets either table
// gain a column without changing the other.
const TColumnSpec z35[] = {
    {"Kbl", "varchar(8)", false, nullptr, false},
};
// Columns of dbkbl.Ar_Index_Sapak, the one table here from that schema. Spk repeats under
// different Hev values, so the Spk of a Kbl row alone may match several rows. HP takes 20
// characters, while Hp in Kbl takes 10.
const TColumnSpec z36[] = {
    {"Spk", "integer", true, nullptr, false}, {"Hev", "integer", true, nullptr, false},
    {"Name", "varchar(100)", false, nullptr, false}, {"HP", "varchar(20)", false, nullptr, false},
};

} // namespace

// Adds 37 entries, each with schema, table name, column array, the key columns separated by
// commas, and a last value of nullptr. A key name has to be spelled as in its array, and "" marks
// a table without a key. Nothing checks for entries already present, so a second call on the same
// vector would list each table twice.
void AppendCentralTables(std::vector<TTableSpec> &tables)
{
    // Inserting at the end keeps the entries already in the vector and their order. The vector may
    // reallocate, so references to its elements taken before the call must not be used afterwards.
    tables.insert(tables.end(), {
        {"companydb", "Kbl", z0, "Kbl", nullptr},
        {"companydb", "Kbl_Hotmim", z1, "Kbl,Hotem", nullptr},
        {"companydb", "KblWorkers", z2, "kbl,worker", nullptr},
        {"companydb", "KblSa", z3, "Kbl,Nose,Sa", nullptr},
        {"companydb", "SaHitkashrut", z4, "Nose,Sa", nullptr},
        {"companydb", "Melahot", z5, "Melaha", nullptr},
        {"companydb", "SugKbl", z6, "Sug", nullptr},
        {"companydb", "Ezorim", z7, "Ezor", nullptr},
        {"companydb", "KblSivugRasham", z8, "Sivug", nullptr},
        {"companydb", "KblHitkashrut", z9, "Hitkashrut", nullptr},
        {"companydb", "KblHitkashrutFiles", z10, "Hitkashrut,FileNum", nullptr},
        {"companydb", "Arvuyot", z11, "Hitkashrut,Arvut", nullptr},
        {"companydb", "ArvuyotType", z12, "Type", nullptr},
        {"companydb", "Bankim", z13, "Bank", nullptr},
        {"companydb", "Ovdim", z14, "Oved", nullptr},
        {"companydb", "Klali", z15, "Num", nullptr},
        {"companydb", "Mdd", z16, "DbKblMdd", nullptr},
        {"companydb", "Pr", z17, "Pr", nullptr},
        {"companydb", "Comp", z18, "Comp", nullptr},
        {"companydb", "ProjFiles", z19, "Pr", nullptr},
        {"zoredavov", "Projects", z20, "PrId", nullptr},
        {"zoredavov", "ExpenseGrp", z21, "ExpenseGrp", nullptr},
        {"zoredavov", "ExpenseGrpInPr", z22, "Pr,ExpenseGrp", nullptr},
        {"zoredavov", "ExpenseSaifInPr", z23, "Pr,ExpenseGrp,ExpenseSaif", nullptr},
        {"zoredavov", "ExpenseSaifDetail", z24, "Pr,ExpenseGrp,ExpenseSaif,DetailNum", nullptr},
        {"zoredavov", "ExpenseZudevu", z25, "Pr,ExpenseGrp,ExpenseSaif,OrderNum", nullptr},
        {"zoredavov", "ExpenseActual", z26, "Pr,ExpenseGrp,ExpenseSaif,OrderNum,BillNum", nullptr},
        {"zoredavov", "ExpenseOrderFiles", z27, "Pr,ExpenseGrp,ExpenseSaif,OrderNum,FileName", nullptr},
        {"zoredavov", "SellsSecurity", z28, "Oved", nullptr},
        {"zoredavov", "SecurityGrpsVezazer", z29, "Oved,ExpenseGrp", nullptr},
        {"companydb", "KblEstimation", z30, "", nullptr},
        {"companydb", "KblDiary", z31, "", nullptr},
        {"companydb", "KblInPr", z32, "Kbl,Pr", nullptr},
        {"companydb", "PoalimHozim", z33, "", nullptr},
        {"companydb", "ShelonAnsMisgeret", z34, "", nullptr},
        {"companydb", "ZiudTikunim", z35, "", nullptr},
        {"dbkbl", "Ar_Index_Sapak", z36, "Spk,Hev", nullptr},
    });
}
