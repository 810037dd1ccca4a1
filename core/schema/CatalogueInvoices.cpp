// The tables of the delivery-note, invoice and order side of the project
// schema that the base list does not hold (see SchemaCatalogue.h).

#include "CatalogueParts.h"

namespace {

// Holds the column lists of thirty-five project tables and appends one entry for each to the
// schema list that is passed in. An array gives the columns in order, with name, PostgreSQL type,
// a flag, a default as SQL text or nullptr, and a second flag that is false throughout.
// AppendInvoiceTables() then pairs each array with a table name and a comma-separated key. The two
// halves are tied only by the array names n0 to n34 and by the spelling of the key columns, so a
// renamed column must be changed in both places. CreateDatabaseSchema() later walks the finished
// list.
const TColumnSpec n0[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Tm", "varchar(20)", true, nullptr, false}, {"Tar", "timestamp(3)", true, nullptr, false},
    {"Rem", "varchar(250)", false, nullptr, false}, {"UserName", "varchar(50)", false, nullptr, false},
    {"Seruv", "smallint", true, "0", false}, {"EusharBy", "varchar(50)", false, nullptr, false},
};
// Table and key column share one name here. In a query the bare word is taken as the column where
// both would fit, so qualify it when joining.
const TColumnSpec n1[] = {
    {"tk_StatusPortal", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"AllowEdit", "smallint", true, "0", false},
};
const TColumnSpec n2[] = {
    {"MeasherName", "varchar(50)", true, nullptr, false}, {"Tafkid", "varchar(50)", false, nullptr, false},
    {"Miun", "integer", false, nullptr, false},
};
// The key is the pair, so one Level1Code may appear with several VendorTypeCode values, and
// Level1Description belongs to the pair: the same Level1Code can carry a different text in each
// row.
const TColumnSpec n3[] = {
    {"Level1Code", "varchar(3)", true, nullptr, false}, {"VendorTypeCode", "varchar(5)", true, nullptr, false},
    {"Level1Description", "varchar(50)", false, nullptr, false},
};
// Tar and Mon carry the same flag as the key columns but have no default and are not in the key,
// so an insert has to supply them. Num tells apart rows that share Pr and Spk.
const TColumnSpec n4[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Tar", "timestamp(0)", true, nullptr, false},
    {"Mon", "timestamp(0)", true, nullptr, false}, {"Rem", "varchar(250)", false, nullptr, false},
    {"MoedTash", "timestamp(0)", false, nullptr, false},
};
// Ym is an integer to match the key of YmNuk (n6). Mash and Fac have the same types as in
// ItemsNukToMash (n7), which is also keyed by Item alone; widen a type in both lists together.
const TColumnSpec n5[] = {
    {"Item", "varchar(15)", true, nullptr, false}, {"Teur", "varchar(60)", false, nullptr, false},
    {"Ym", "integer", false, nullptr, false}, {"Mash", "varchar(6)", false, nullptr, false},
    {"Fac", "double precision", false, nullptr, false},
};
// Ym is an integer here but a varchar(10) in YmSpk (n12), so the two columns can't be compared
// without a cast.
const TColumnSpec n6[] = {
    {"Ym", "integer", true, nullptr, false}, {"Teur", "varchar(10)", false, nullptr, false},
};
const TColumnSpec n7[] = {
    {"Item", "varchar(15)", true, nullptr, false}, {"Mash", "varchar(6)", false, nullptr, false},
    {"Fac", "double precision", false, nullptr, false},
};
const TColumnSpec n8[] = {
    {"Grp", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// Both columns form the key: an item can belong to several groups, but only once to each. With
// rows (1,A) and (2,A) present, a second (1,A) is refused.
const TColumnSpec n9[] = {
    {"Grp", "integer", true, nullptr, false}, {"Item", "varchar(15)", true, nullptr, false},
};
// Keyed by Spk and ItemSpk, with ItemNuk outside the key. Many ItemSpk codes can therefore lead to
// one ItemNuk, while one ItemSpk of a given Spk leads to one ItemNuk at most, or to none while it
// is NULL.
const TColumnSpec n10[] = {
    {"Spk", "integer", true, nullptr, false}, {"ItemSpk", "varchar(15)", true, nullptr, false},
    {"ItemNuk", "varchar(15)", false, nullptr, false}, {"Teur", "varchar(60)", false, nullptr, false},
    {"TeurYm", "varchar(10)", false, nullptr, false}, {"Fac", "double precision", false, nullptr, false},
    {"Rem", "varchar(250)", false, nullptr, false},
};
// Shares most columns with n10, but the key column is called Item rather than ItemSpk, so SQL
// written for one table does not carry over to the other unchanged. InKblList becomes 0 when an
// insert leaves it out.
const TColumnSpec n11[] = {
    {"Spk", "integer", true, nullptr, false}, {"Item", "varchar(15)", true, nullptr, false},
    {"Teur", "varchar(60)", false, nullptr, false}, {"TeurYm", "varchar(10)", false, nullptr, false},
    {"ItemNuk", "varchar(15)", false, nullptr, false}, {"Fac", "double precision", false, nullptr, false},
    {"Rem", "varchar(250)", false, nullptr, false}, {"InKblList", "smallint", true, "0", false},
};
const TColumnSpec n12[] = {
    {"Spk", "integer", true, nullptr, false}, {"Ym", "varchar(10)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false},
};
// The current and the next values sit side by side in one row, and FromDate is not part of the
// key. A Spk, Item and Kbl combination therefore has room for a single pending change, not a dated
// history; a second future price would have to overwrite NextPrc and NextHan.
const TColumnSpec n13[] = {
    {"Spk", "integer", true, nullptr, false}, {"Item", "varchar(15)", true, nullptr, false},
    {"Kbl", "integer", true, nullptr, false}, {"Const", "smallint", true, "0", false},
    {"Prc", "double precision", false, nullptr, false}, {"NextPrc", "double precision", false, nullptr, false},
    {"Han", "double precision", false, nullptr, false}, {"NextHan", "double precision", false, nullptr, false},
    {"FromDate", "timestamp(0)", false, nullptr, false},
};
const TColumnSpec n14[] = {
    {"Spk", "integer", true, nullptr, false}, {"Kbl", "integer", true, nullptr, false},
    {"Blocked", "smallint", true, "0", false},
};
// With both columns in the key, one Kinuy may stand for several items and one item may have
// several. A lookup by Kinuy alone has to expect more than one row.
const TColumnSpec n15[] = {
    {"Kinuy", "varchar(60)", true, nullptr, false}, {"Item", "varchar(15)", true, nullptr, false},
    {"Teur", "varchar(60)", false, nullptr, false},
};
// Num counts only within one Spk: (5,1) and (6,1) can both exist. Pr is optional here, whereas
// Bills (n4) has it in the key, so a join on Pr drops the rows where it is NULL.
const TColumnSpec n16[] = {
    {"Spk", "integer", true, nullptr, false}, {"Num", "integer", true, nullptr, false},
    {"Tar", "timestamp(0)", false, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"Total", "double precision", false, nullptr, false}, {"Closed", "smallint", true, "0", false},
    {"Pr", "varchar(10)", false, nullptr, false},
    {"Hevra", "integer", false, nullptr, false},
};
const TColumnSpec n17[] = {
    {"Sug", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// The one table of this list entered with an empty key. Nothing in its entry stops two rows with
// equal Pr, Spk, Mon and Mash, so readers should sum over them and not expect a single row.
const TColumnSpec n18[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Mon", "timestamp(0)", true, nullptr, false}, {"Mash", "varchar(6)", true, nullptr, false},
    {"Kam", "double precision", false, nullptr, false}, {"Alut", "double precision", false, nullptr, false},
};
// IsGrp is part of the key because ItemGrp alone does not identify the row: the code 12 can be
// stored once with IsGrp 0 and again with IsGrp 1. Joins must compare both columns. The five
// smallint flags start at 0, so a row inserted with just its key has them all off.
const TColumnSpec n19[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"ItemGrp", "varchar(15)", true, nullptr, false},
    {"IsGrp", "integer", true, nullptr, false}, {"Kam", "double precision", false, nullptr, false},
    {"Klali", "smallint", true, "0", false}, {"Hodshi", "smallint", true, "0", false},
    {"Miztaber", "smallint", true, "0", false}, {"StopOrderAtar", "smallint", true, "0", false},
    {"StopZudevUpk", "smallint", true, "0", false},
};
// Repeats the key of Bakara (n19) and adds Mon, giving one Kam for each Mon. The first three
// columns must keep the types they have in n19, or the two tables stop matching on them.
const TColumnSpec n20[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"ItemGrp", "varchar(15)", true, nullptr, false},
    {"IsGrp", "integer", true, nullptr, false}, {"Mon", "timestamp(0)", true, nullptr, false},
    {"Kam", "double precision", false, nullptr, false},
};
// Only Item and IsHaskara carry the required flag, and IsHaskara has a default, so an insert can
// give Item alone. Grp and Yazran have the integer type of the keys of zdGrps (n25) and zdYazranim
// (n26).
const TColumnSpec n21[] = {
    {"Item", "varchar(15)", true, nullptr, false}, {"Teur", "varchar(60)", false, nullptr, false},
    {"Grp", "integer", false, nullptr, false}, {"TatGrp", "integer", false, nullptr, false},
    {"Spk", "integer", false, nullptr, false}, {"IsHaskara", "smallint", true, "0", false},
    {"Degem", "varchar(50)", false, nullptr, false}, {"HiuvPrc", "double precision", false, nullptr, false},
    {"Matbea", "integer", false, nullptr, false}, {"HiuvSug", "integer", false, nullptr, false},
    {"HiuvAlpi", "integer", false, nullptr, false}, {"TarKniya", "timestamp(0)", false, nullptr, false},
    {"TarAhrayut", "timestamp(0)", false, nullptr, false}, {"Yazran", "integer", false, nullptr, false},
    {"MisSiduri", "varchar(50)", false, nullptr, false}, {"ItemSpkCode", "varchar(15)", false, nullptr, false},
};
// Tar is in the key and timestamp(0) rounds to whole seconds, so two rows for the same Item and Pr
// at 10:00:00.1 and 10:00:00.3 both become 10:00:00 and collide. Tm_LogEishur (n0) uses
// timestamp(3) in its key and would keep these two apart.
const TColumnSpec n22[] = {
    {"Item", "varchar(15)", true, nullptr, false}, {"Pr", "varchar(10)", true, nullptr, false},
    {"Tar", "timestamp(0)", true, nullptr, false}, {"Kam", "double precision", false, nullptr, false},
};
const TColumnSpec n23[] = {
    {"Niyud", "integer", true, nullptr, false}, {"FromPr", "varchar(10)", false, nullptr, false},
    {"ToPr", "varchar(10)", false, nullptr, false}, {"Tar", "timestamp(0)", false, nullptr, false},
};
// One row for each item within a Niyud. The same item cannot be listed twice, so a further
// quantity has to be added to Kam of the existing row.
const TColumnSpec n24[] = {
    {"Niyud", "integer", true, nullptr, false}, {"Item", "varchar(15)", true, nullptr, false},
    {"Kam", "double precision", false, nullptr, false},
};
// Same shape and key name as ItemsNukGrps (n8) but a separate table, so a Grp number means nothing
// until it is known which of the two it belongs to.
const TColumnSpec n25[] = {
    {"Grp", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
const TColumnSpec n26[] = {
    {"Yazran", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
const TColumnSpec n27[] = {
    {"Perek", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
const TColumnSpec n28[] = {
    {"Nose", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
const TColumnSpec n29[] = {
    {"Kvuza", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// Links the three lists above, and each combination can occur once. No reference to them is stated
// here; foreign keys are kept in a list of their own, CatalogueForeignKeys().
const TColumnSpec n30[] = {
    {"Perek", "integer", true, nullptr, false}, {"Nose", "integer", true, nullptr, false},
    {"Kvuza", "integer", true, nullptr, false},
};
const TColumnSpec n31[] = {
    {"Kvuza", "integer", true, nullptr, false}, {"Item", "varchar(15)", true, nullptr, false},
};
const TColumnSpec n32[] = {
    {"Spk", "integer", true, nullptr, false}, {"Num", "integer", true, nullptr, false},
    {"Teur", "varchar(250)", false, nullptr, false}, {"FileName", "varchar(250)", false, nullptr, false},
};
const TColumnSpec n33[] = {
    {"Hafaka", "integer", true, nullptr, false}, {"DateTime", "timestamp(3)", false, nullptr, false},
};
// Level1Code and VendorTypeCode have the same widths as in ExportLevel1ToVendor (n3), so codes fit
// both ways. Unlike the flags in the other tables, IsExported, IsMass and Export2Chash have no
// default and stay NULL when left out. A test such as IsExported = 0 skips those rows, so NULL
// must be handled separately.
const TColumnSpec n34[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Hm", "varchar(36)", true, nullptr, false}, {"Num", "integer", false, nullptr, false},
    {"Level1Code", "varchar(3)", false, nullptr, false}, {"Level2Code", "varchar(5)", false, nullptr, false},
    {"Level3Code", "varchar(10)", false, nullptr, false}, {"Level4Code", "varchar(5)", false, nullptr, false},
    {"Level5Code", "varchar(10)", false, nullptr, false}, {"VendorTypeCode", "varchar(5)", false, nullptr, false},
    {"VendorCode", "varchar(10)", false, nullptr, false}, {"Description", "varchar(150)", false, nullptr, false},
    {"TotalMugash", "double precision", false, nullptr, false},
    {"TotalMeushar", "double precision", false, nullptr, false}, {"MisHesh", "varchar(36)", false, nullptr, false},
    {"TarHesh", "timestamp(0)", false, nullptr, false}, {"WorkMon", "timestamp(0)", false, nullptr, false},
    {"UserName", "varchar(50)", false, nullptr, false}, {"IsExported", "smallint", false, nullptr, false},
    {"Tpr", "varchar(10)", false, nullptr, false}, {"NUM_HH", "integer", false, nullptr, false},
    {"PerMaam", "double precision", false, nullptr, false}, {"TimeInserted", "timestamp(3)", false, nullptr, false},
    {"TimeUpdated", "timestamp(3)", false, nullptr, false}, {"TotWithMam", "double precision", false, nullptr, false},
    {"IsMass", "smallint", false, nullptr, false}, {"Export2Chash", "smallint", false, nullptr, false},
    {"DbName", "varchar(50)", false, nullptr, false}, {"MoedTash", "timestamp(0)", false, nullptr, false},
};

} // namespace

// Adds to the end of the list and does not look for names already in it. Call it once per list:
// CreateDatabaseSchema() compares with the tables found before it starts, so a repeated entry
// would be planned twice.
void AppendInvoiceTables(std::vector<TTableSpec> &tables)
{
    // The empty first value makes schemaOf() choose the project schema, whatever its name is. The
    // last value names the key where one is given and is nullptr elsewhere. The arrays and
    // literals live as long as the program, so entries may keep pointing at them.
    tables.insert(tables.end(), {
        {"", "Tm_LogEishur", n0, "Pr,Spk,Tm,Tar", nullptr},
        {"", "tk_StatusPortal", n1, "tk_StatusPortal", nullptr},
        {"", "HmMeashrim", n2, "MeasherName", "PK_HmMeashrim"},
        {"", "ExportLevel1ToVendor", n3, "Level1Code,VendorTypeCode", "PK_ExportLevel1ToVendor"},
        {"", "Bills", n4, "Pr,Spk,Num", nullptr},
        {"", "ItemsNuk", n5, "Item", nullptr},
        {"", "YmNuk", n6, "Ym", nullptr},
        {"", "ItemsNukToMash", n7, "Item", nullptr},
        {"", "ItemsNukGrps", n8, "Grp", nullptr},
        {"", "ItemsNukGrpsDet", n9, "Grp,Item", nullptr},
        {"", "ItemSpkToItemNuk", n10, "Spk,ItemSpk", nullptr},
        {"", "Moadafim", n11, "Spk,Item", nullptr},
        {"", "YmSpk", n12, "Spk,Ym", nullptr},
        {"", "PrcList", n13, "Spk,Item,Kbl", nullptr},
        {"", "KblBlocked", n14, "Spk,Kbl", nullptr},
        {"", "Kinuyim", n15, "Kinuy,Item", nullptr},
        {"", "HozMisgeret", n16, "Spk,Num", nullptr},
        {"", "SugPr", n17, "Sug", nullptr},
        {"", "Rm", n18, "", nullptr},
        {"", "Bakara", n19, "Pr,ItemGrp,IsGrp", nullptr},
        {"", "BakaraMon", n20, "Pr,ItemGrp,IsGrp,Mon", nullptr},
        {"", "zdItems", n21, "Item", nullptr},
        {"", "zdSfira", n22, "Item,Pr,Tar", nullptr},
        {"", "zdNiyudim", n23, "Niyud", nullptr},
        {"", "zdNiyudimDet", n24, "Niyud,Item", nullptr},
        {"", "zdGrps", n25, "Grp", nullptr},
        {"", "zdYazranim", n26, "Yazran", nullptr},
        {"", "Perek", n27, "Perek", nullptr},
        {"", "Nose", n28, "Nose", nullptr},
        {"", "Kvuza", n29, "Kvuza", nullptr},
        {"", "PerekNoseKvuza", n30, "Perek,Nose,Kvuza", nullptr},
        {"", "KvuzaItems", n31, "Kvuza,Item", nullptr},
        {"", "SpkFiles", n32, "Spk,Num", nullptr},
        {"", "SpkZudevuHafakot", n33, "Hafaka", nullptr},
        {"", "Exported2Chashav", n34, "Pr,Spk,Hm", nullptr},
    });
}
