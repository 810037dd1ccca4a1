// The tables of the schema, one column array per table (see SchemaCatalogue.h).

#include "UpgradeBlockData.h"

namespace {

// Arrays named c hold the columns of a created table and are numbered in the order of
// CreateTableBlocks(), from c0 for block 4.1 to c37 for block 9.268. Here Pr, Tpr and Num form the
// key and are the required columns; a row can be written with the rest null. Six figures, SaRagil
// to SaB2b, come in a Mdd and a WoMdd form, and the groups Tash1, Tash2 and Tash3 repeat Ahuz, Tar
// and TaSh. Step 5 adds four more columns to this table.
const TColumnSpec c0[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"WorkMon", "timestamp(3)", false, nullptr, false},
    {"PrName", "varchar(50)", false, nullptr, false}, {"TprName", "varchar(50)", false, nullptr, false},
    {"Company", "varchar(50)", false, nullptr, false}, {"CompanyName", "varchar(50)", false, nullptr, false},
    {"Sug", "integer", false, nullptr, false}, {"UserName", "varchar(50)", false, nullptr, false},
    {"DateHafaka", "timestamp(3)", false, nullptr, false}, {"KblCode", "varchar(50)", false, nullptr, false},
    {"KblName", "varchar(50)", false, nullptr, false}, {"Hp", "varchar(50)", false, nullptr, false},
    {"SaRagilMdd", "double precision", false, nullptr, false},
    {"SaHarigMdd", "double precision", false, nullptr, false},
    {"SaTosefetMdd", "double precision", false, nullptr, false},
    {"SaDayarMdd", "double precision", false, nullptr, false},
    {"SaKizuzMdd", "double precision", false, nullptr, false},
    {"SaB2bMdd", "double precision", false, nullptr, false},
    {"TashBafoal", "double precision", false, nullptr, false},
    {"SaRagilWoMdd", "double precision", false, nullptr, false},
    {"SaHarigWoMdd", "double precision", false, nullptr, false},
    {"SaTosefetWoMdd", "double precision", false, nullptr, false},
    {"SaDayarWoMdd", "double precision", false, nullptr, false},
    {"SaKizuzWoMdd", "double precision", false, nullptr, false},
    {"SaB2bWoMdd", "double precision", false, nullptr, false},
    {"TotalBitzua", "double precision", false, nullptr, false},
    {"HiuvSpk", "double precision", false, nullptr, false}, {"HiuvKbl", "double precision", false, nullptr, false},
    {"Eikavon", "double precision", false, nullptr, false}, {"Hafhatot", "double precision", false, nullptr, false},
    {"MiztaberBasis", "double precision", false, nullptr, false}, {"Hit", "double precision", false, nullptr, false},
    {"TotalForHh", "double precision", false, nullptr, false}, {"AhuzMam", "double precision", false, nullptr, false},
    {"MamValue", "double precision", false, nullptr, false}, {"TotalTash", "double precision", false, nullptr, false},
    {"Tash1Ahuz", "double precision", false, nullptr, false}, {"Tash1Tar", "timestamp(3)", false, nullptr, false},
    {"Tash1TaSh", "double precision", false, nullptr, false},
    {"Tash2Ahuz", "double precision", false, nullptr, false}, {"Tash2Tar", "timestamp(3)", false, nullptr, false},
    {"Tash2TaSh", "double precision", false, nullptr, false},
    {"Tash3Ahuz", "double precision", false, nullptr, false}, {"Tash3Tar", "timestamp(3)", false, nullptr, false},
    {"Tash3TaSh", "double precision", false, nullptr, false}, {"MddCode", "integer", false, nullptr, false},
    {"MddName", "varchar(50)", false, nullptr, false}, {"MddBasisMon", "timestamp(3)", false, nullptr, false},
    {"MddBasisValue", "double precision", false, nullptr, false},
    {"TotalForHit", "double precision", false, nullptr, false}, {"MddMon", "timestamp(3)", false, nullptr, false},
    {"MddMonValue", "double precision", false, nullptr, false},
    {"AhuzHit", "double precision", false, nullptr, false}, {"HitValue", "double precision", false, nullptr, false},
    {"Status", "varchar(50)", false, nullptr, false}, {"DateCreate", "timestamp(3)", false, nullptr, false},
    {"DateRead", "timestamp(3)", false, nullptr, false}, {"Error", "varchar(250)", false, nullptr, false},
};
// The key is that of ExportHH_Main plus Mash, so one main row can have several rows here.
// createTable() writes columns and a primary key but no foreign key, so the creation itself does
// not tie these rows to a main row.
const TColumnSpec c1[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Mash", "varchar(50)", true, nullptr, false},
    {"MashTeur", "varchar(50)", false, nullptr, false}, {"TotalMash", "double precision", false, nullptr, false},
    {"TotalMashMam", "double precision", false, nullptr, false},
};
// Keyed by the moment alone, at millisecond precision: two totals stored for the same millisecond
// collide.
const TColumnSpec c2[] = {
    {"Tar", "timestamp(3)", true, nullptr, false}, {"Total", "double precision", false, nullptr, false},
};
// Each of the three columns is in the key, which is why the text Teur is required here while it
// may be null in most other tables. Changing the text of a row changes its key.
const TColumnSpec c3[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Sug", "integer", true, nullptr, false},
    {"Teur", "varchar(50)", true, nullptr, false},
};
// FileName is not listed because block 7.18 adds it, right after this table is created by 7.17.
// History and Bedek default to 0, so an insert may leave them out.
const TColumnSpec c4[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Arvut", "integer", true, nullptr, false}, {"Teur", "varchar(100)", false, nullptr, false},
    {"Tot", "double precision", false, nullptr, false}, {"Tokef", "timestamp(3)", false, nullptr, false},
    {"History", "smallint", true, "0", false}, {"Bedek", "smallint", true, "0", false},
};
// Created with nothing but its key. Blocks 7.24, 7.25 and 7.26 follow in the same step and add
// nine numbers, nine times and nine user names, 27 columns in all.
const TColumnSpec c5[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false},
};
// Status is a plain required integer without a default, so the writer of a row supplies the
// number.
const TColumnSpec c6[] = {
    {"Status", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// The three key columns let one Pr and Degem have several Heder rows; Teur may be null.
const TColumnSpec c7[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Degem", "varchar(10)", true, nullptr, false},
    {"Heder", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// A row consists of its key alone, so what it says is that it exists. A second insert of the same
// Pr, Tpr and FncName is refused by the key, and removing the row clears the entry.
const TColumnSpec c8[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"FncName", "varchar(20)", true, nullptr, false},
};
// Just the columns of the first creation; steps 3, 7 and 9 add the others one block at a time.
// dataBlocks() passes over this table, so a change to the array alone does not show how it gets
// created. Block 9.16 also runs early, since step 3 already alters the table. The first three
// texts hold 500 characters, RemOrderEng and RemHM 250.
const TColumnSpec c9[] = {
    {"Num", "integer", true, nullptr, false}, {"RemHachnasot", "varchar(500)", false, nullptr, false},
    {"RemHozaot", "varchar(500)", false, nullptr, false}, {"RemOrder", "varchar(500)", false, nullptr, false},
    {"RemOrderEng", "varchar(250)", false, nullptr, false}, {"RemHM", "varchar(250)", false, nullptr, false},
};
// Hm is 36 wide from the start, so creationColumn() has nothing to widen. Mash is left to block
// 9.27. The table is created early as well, and when step 9 reaches 9.25 the test on Pr finds it.
const TColumnSpec c10[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Hm", "varchar(36)", true, nullptr, false}, {"Ln", "integer", true, nullptr, false},
    {"Tar", "timestamp(0)", false, nullptr, false}, {"SpkName", "varchar(50)", false, nullptr, false},
    {"Item", "varchar(15)", false, nullptr, false}, {"Teur", "varchar(60)", false, nullptr, false},
    {"TeurYm", "varchar(10)", false, nullptr, false}, {"Kam", "double precision", false, nullptr, false},
    {"Prc", "double precision", false, nullptr, false}, {"Tot", "double precision", false, nullptr, false},
};
// Five columns make the key, so amounts are kept apart by Pr, Spk, Mon, Mash and Sp. Mon is a full
// timestamp: two values within one month are different keys unless the writer brings them to the
// same moment.
const TColumnSpec c11[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Mon", "timestamp(0)", true, nullptr, false}, {"Mash", "varchar(6)", true, nullptr, false},
    {"Sp", "varchar(10)", true, nullptr, false}, {"Kam", "double precision", false, nullptr, false},
    {"Alut", "double precision", false, nullptr, false},
};
// Mis tells apart the files of one invoice key Pr, Spk, Hm. FileName may be null, so a row does
// not prove that a file was named.
const TColumnSpec c12[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Hm", "varchar(36)", true, nullptr, false}, {"Mis", "integer", true, nullptr, false},
    {"Teur", "varchar(250)", false, nullptr, false}, {"FileName", "varchar(250)", false, nullptr, false},
    {"FL1", "smallint", true, "0", false},
};
// Same shape as Hm_Files with Sa in place of Spk and Hm, and without the FL1 flag. FileName and
// Teur take up to 250 characters.
const TColumnSpec c13[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Sa", "integer", true, nullptr, false},
    {"Mis", "integer", true, nullptr, false}, {"FileName", "varchar(250)", false, nullptr, false},
    {"Teur", "varchar(250)", false, nullptr, false},
};
// The key starts with TatGrp, so its index serves a search by TatGrp, or by both columns, but
// hardly one by Grp alone. The same TatGrp may appear under several Grp values.
const TColumnSpec c14[] = {
    {"TatGrp", "varchar(10)", true, nullptr, false}, {"Grp", "varchar(10)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false},
};
// One PrCode for a pair of MashHH and Pr. PrCode may be null, so a reader has to tell a missing
// row from a row without a code only if the two mean different things to it.
const TColumnSpec c15[] = {
    {"MashHH", "varchar(10)", true, nullptr, false}, {"Pr", "varchar(10)", true, nullptr, false},
    {"PrCode", "varchar(20)", false, nullptr, false},
};
// Mis is required but outside the key: a Pr, Tpr, Num has one Mis, while the key does not stop two
// of them from sharing a number. dataBlocks() passes over this table and leaves it to the
// hand-written blocks.
const TColumnSpec c16[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Mis", "integer", true, nullptr, false},
};
// Hm is described as varchar(10) and still created as varchar(36), because creationColumn() widens
// exactly this name and type. The level and vendor codes and IsExported are required and have no
// default, so an insert has to give each of them. Num is the one column here with its last field
// true. Tpr is missing because block 9.87 adds it just after the creation in 9.86.
const TColumnSpec c17[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Hm", "varchar(10)", true, nullptr, false}, {"Num", "integer", true, nullptr, true},
    {"Level1Code", "varchar(3)", true, nullptr, false}, {"Level2Code", "varchar(5)", true, nullptr, false},
    {"Level3Code", "varchar(10)", true, nullptr, false}, {"Level4Code", "varchar(5)", true, nullptr, false},
    {"Level5Code", "varchar(10)", true, nullptr, false}, {"VendorTypeCode", "varchar(5)", true, nullptr, false},
    {"VendorCode", "varchar(10)", true, nullptr, false}, {"Description", "varchar(150)", false, nullptr, false},
    {"TotalMugash", "double precision", false, nullptr, false},
    {"TotalMeushar", "double precision", false, nullptr, false}, {"MisHesh", "varchar(36)", false, nullptr, false},
    {"TarHesh", "timestamp(0)", false, nullptr, false}, {"WorkMon", "timestamp(0)", false, nullptr, false},
    {"UserName", "varchar(50)", false, nullptr, false}, {"IsExported", "smallint", true, nullptr, false},
};
// Just the key; F1 is described by block 9.157, which is marked hand-written and so is not run
// from the data.
const TColumnSpec c18[] = {
    {"Num", "integer", true, nullptr, false},
};
// The same four columns serve htmTahanotHH here and htmTahanot in c31. The flags about signing
// rules and DontPrint are not part of the creation; blocks 9.239 to 9.247 add them to this table.
const TColumnSpec c19[] = {
    {"Tahana", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"NidrashFrom", "double precision", false, nullptr, false}, {"DalegBeHataama", "smallint", true, "0", false},
};
// UserName is required, so a row cannot be kept without a first user. UserName6 to UserName10 come
// from block 2.3, which is why block 9.159 is among those run early.
const TColumnSpec c20[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tahana", "integer", true, nullptr, false},
    {"UserName", "varchar(50)", true, nullptr, false},
};
// Dflt defaults to 0, and nothing in this creation limits the value 1 to a single row; a reader
// looking for the default may meet none or several.
const TColumnSpec c21[] = {
    {"Sug", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"Dflt", "smallint", true, "0", false},
};
// Identical to c19, since block 9.169 describes the same table as 9.158. Once 9.158 has created
// it, the test on Tahana finds the column and this creation is passed over. A change to one of the
// two arrays belongs in the other as well.
const TColumnSpec c22[] = {
    {"Tahana", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"NidrashFrom", "double precision", false, nullptr, false}, {"DalegBeHataama", "smallint", true, "0", false},
};
// Block 2.1 adds Sug and block 9.212 adds FileName, so neither is here. Step 2 needs the table
// long before its own reference 9.175 comes up, hence its place in createPrerequisiteTables().
const TColumnSpec c23[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Mis", "integer", true, nullptr, false},
    {"Teur", "varchar(250)", false, nullptr, false},
};
// SpkHH may be null, and a Spk can have one row for each Hevra. Its text is wider, at 50, than the
// 20 of MashHH in c25.
const TColumnSpec c24[] = {
    {"Spk", "integer", true, nullptr, false}, {"Hevra", "integer", true, nullptr, false},
    {"SpkHH", "varchar(50)", false, nullptr, false},
};
// The counterpart of c24 with Mash in place of Spk. Mash is varchar(6), the width it also has in
// Rm_Sp, ZudevuDeleted and the Mash columns added in step 9.
const TColumnSpec c25[] = {
    {"Mash", "varchar(6)", true, nullptr, false}, {"Hevra", "integer", true, nullptr, false},
    {"MashHH", "varchar(20)", false, nullptr, false},
};
// A log keyed by Pr, Spk, Hm and the moment. Tar keeps milliseconds, so two entries for one
// invoice within the same second are both stored as long as their milliseconds differ. Blocks
// 9.194 and 9.199 add two more flags.
const TColumnSpec c26[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Hm", "varchar(36)", true, nullptr, false}, {"Tar", "timestamp(3)", true, nullptr, false},
    {"IsReject", "smallint", true, "0", false}, {"Rem", "varchar(650)", false, nullptr, false},
    {"UserName", "varchar(50)", true, nullptr, false},
};
// The same log as c26 for rows known by Pr, Tpr and Num instead of Spk and Hm. The remaining
// columns match, down to the 650 characters of Rem, and blocks 9.193 and 9.198 add the same two
// flags here.
const TColumnSpec c27[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Tar", "timestamp(3)", true, nullptr, false},
    {"IsReject", "smallint", true, "0", false}, {"Rem", "varchar(650)", false, nullptr, false},
    {"UserName", "varchar(50)", true, nullptr, false},
};
// Keyed like htmLog, with Tar in milliseconds, but Rem holds 500 characters and not 650. Block
// 9.65 refers to this table before 9.181 would create it, so 9.181 runs early.
const TColumnSpec c28[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Hm", "varchar(36)", true, nullptr, false}, {"Tar", "timestamp(3)", true, nullptr, false},
    {"IsKizuz", "smallint", true, "0", false}, {"Rem", "varchar(500)", false, nullptr, false},
    {"UserName", "varchar(50)", true, nullptr, false},
};
// Equal to c28, column for column. Block 9.182 tests the table that 9.181 creates, finds Pr and
// does nothing. Keep the two arrays alike.
const TColumnSpec c29[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Hm", "varchar(36)", true, nullptr, false}, {"Tar", "timestamp(3)", true, nullptr, false},
    {"IsKizuz", "smallint", true, "0", false}, {"Rem", "varchar(500)", false, nullptr, false},
    {"UserName", "varchar(50)", true, nullptr, false},
};
const TColumnSpec c30[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Tar", "timestamp(0)", true, nullptr, false},
    {"IsKizuz", "smallint", true, "0", false}, {"Hasara", "smallint", true, "0", false},
    {"Rem", "varchar(500)", false, nullptr, false}, {"UserName", "varchar(50)", true, nullptr, false},
};
// Same columns as htmTahanotHH. A rule that should hold for both tables has to be added to both,
// as the paired blocks from 9.237 on do.
const TColumnSpec c31[] = {
    {"Tahana", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"NidrashFrom", "double precision", false, nullptr, false}, {"DalegBeHataama", "smallint", true, "0", false},
};
// Same columns as c20, for htmAhrai. Blocks 2.2 and 8.11 add more user columns, and step 2 runs
// first, so in a newly created table UserName6 to UserName10 stand before UserName3 to UserName5.
// Read the columns by name and not by position.
const TColumnSpec c32[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tahana", "integer", true, nullptr, false},
    {"UserName", "varchar(50)", true, nullptr, false},
};
// Num is varchar(10) here, while other tables with Pr, Tpr and Num keep it as an integer.
// PostgreSQL has no equality between integer and varchar, so a join on Num needs a cast.
const TColumnSpec c33[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "varchar(10)", true, nullptr, false}, {"Sug", "integer", true, nullptr, false},
};
// Ord alone is the key, so the table takes one row for an order number and a second insert of it
// fails. Beyond Ord just Pr is required. Item codes have 15 characters, the item texts 60 and the
// units 10; a longer value is an error in PostgreSQL, not a cut.
const TColumnSpec c34[] = {
    {"Ord", "integer", true, nullptr, false}, {"Pr", "varchar(10)", true, nullptr, false},
    {"ItemNuk", "varchar(15)", false, nullptr, false}, {"ItemKbl", "varchar(15)", false, nullptr, false},
    {"ItemKblTeur", "varchar(60)", false, nullptr, false}, {"ItemKblYm", "varchar(10)", false, nullptr, false},
    {"ItemKblSug", "integer", false, nullptr, false}, {"KamAtar", "double precision", false, nullptr, false},
    {"Kam", "double precision", false, nullptr, false}, {"RemAtar", "varchar(50)", false, nullptr, false},
    {"TarNidrash", "timestamp(0)", false, nullptr, false}, {"TarOrderAtar", "timestamp(0)", false, nullptr, false},
    {"Spk", "integer", false, nullptr, false}, {"ItemSpk", "varchar(15)", false, nullptr, false},
    {"ItemSpkTeur", "varchar(60)", false, nullptr, false}, {"ItemSpkYm", "varchar(10)", false, nullptr, false},
    {"Mash", "varchar(6)", false, nullptr, false}, {"Fac", "double precision", false, nullptr, false},
    {"Prc", "double precision", false, nullptr, false}, {"TarHaspaka", "timestamp(0)", false, nullptr, false},
    {"Rem", "varchar(50)", false, nullptr, false}, {"SpkOrder", "integer", false, nullptr, false},
};
// Item is varchar(10) here, against 15 in ItemsSpkFile and in the item columns of ZudevuDeleted.
// The table starts with the file name alone and gets its other columns from blocks 9.259 to 9.267,
// 9.286 and 9.287.
const TColumnSpec c35[] = {
    {"Item", "varchar(10)", true, nullptr, false}, {"FileName", "varchar(250)", false, nullptr, false},
};
// Num counts within Ord, as both form the key. The flag Pnimi follows in block 9.258, directly
// after the creation in 9.257.
const TColumnSpec c36[] = {
    {"Ord", "integer", true, nullptr, false}, {"Num", "integer", true, nullptr, false},
    {"FileName", "varchar(250)", false, nullptr, false}, {"Teur", "varchar(250)", false, nullptr, false},
};
// The key is Spk and Item, but the creation is tested on Item. Blocks 9.269, 9.270 and 9.277 add
// the flags and the four Portal columns.
const TColumnSpec c37[] = {
    {"Spk", "integer", true, nullptr, false}, {"Item", "varchar(15)", true, nullptr, false},
    {"FileName", "varchar(250)", false, nullptr, false},
};
// Arrays named a hold the columns one block adds, and the name gives its reference: a2_1 is block
// 2.1. Each element names its own table, so one block can alter several. The table comes from
// block 9.175, run early.
const TColumnAdd a2_1[] = {
    {"ctHHFiles", {"Sug", "integer", false, nullptr, false}},
};
// The block is tested on UserName6 alone, and the five columns are added in one transaction, so
// they appear together or not at all.
const TColumnAdd a2_2[] = {
    {"htmAhrai", {"UserName6", "varchar(50)", false, nullptr, false}},
    {"htmAhrai", {"UserName7", "varchar(50)", false, nullptr, false}},
    {"htmAhrai", {"UserName8", "varchar(50)", false, nullptr, false}},
    {"htmAhrai", {"UserName9", "varchar(50)", false, nullptr, false}},
    {"htmAhrai", {"UserName10", "varchar(50)", false, nullptr, false}},
};
// The same five columns for htmAhraiHH, with a test of its own: either table can be brought up to
// date without the other.
const TColumnAdd a2_3[] = {
    {"htmAhraiHH", {"UserName6", "varchar(50)", false, nullptr, false}},
    {"htmAhraiHH", {"UserName7", "varchar(50)", false, nullptr, false}},
    {"htmAhraiHH", {"UserName8", "varchar(50)", false, nullptr, false}},
    {"htmAhraiHH", {"UserName9", "varchar(50)", false, nullptr, false}},
    {"htmAhraiHH", {"UserName10", "varchar(50)", false, nullptr, false}},
};
// Default 1, unlike most flags here: the rows already in Setup_Ext1 start with it on. The table
// has to exist by step 3, which is why block 9.16 runs early.
const TColumnAdd a3_1[] = {
    {"Setup_Ext1", {"AlwaysCheckNewFields", "smallint", true, "1", false}},
};
// A separate block although the table is the same as in 3.1, so a database that has just the first
// flag still gets this one.
const TColumnAdd a3_2[] = {
    {"Setup_Ext1", {"SugSevevAlpiSpk", "smallint", true, "0", false}},
};
// Extends the table that block 4.1 creates. None of the step 5 columns is in c0, so even a newly
// created table passes through these four blocks.
const TColumnAdd a5_1[] = {
    {"ExportHH_Main", {"KblCodeAcc", "varchar(50)", false, nullptr, false}},
};
// Required with default 0, so PostgreSQL gives existing rows the value 0 as the column is added
// and no data fix is needed for that.
const TColumnAdd a5_2[] = {
    {"ExportHH_Main", {"Meushar", "smallint", true, "0", false}},
};
// 500 characters, the widest text in ExportHH_Main.
const TColumnAdd a5_3[] = {
    {"ExportHH_Main", {"InvoicePath", "varchar(500)", false, nullptr, false}},
};
// Nullable and without default: rows exported earlier show null, which is not the same as an empty
// code.
const TColumnAdd a5_4[] = {
    {"ExportHH_Main", {"Order_Code", "varchar(50)", false, nullptr, false}},
};
// Hakzaa is added to Hm, ctHH and ctHHFW in three blocks, each with its own test and transaction.
// If a later one fails, the earlier tables keep their column.
const TColumnAdd a6_4[] = {
    {"Hm", {"Hakzaa", "varchar(50)", false, nullptr, false}},
};
// varchar(50) as in Hm, so a value can be copied between the tables without being too long.
const TColumnAdd a6_6[] = {
    {"ctHH", {"Hakzaa", "varchar(50)", false, nullptr, false}},
};
// The third table with Hakzaa; the width has to stay in step with a6_4 and a6_6.
const TColumnAdd a6_7[] = {
    {"ctHHFW", {"Hakzaa", "varchar(50)", false, nullptr, false}},
};
// The same text of 250 characters goes to HozComp here and to HozPr in the next block.
const TColumnAdd a6_9[] = {
    {"HozComp", {"RemHoz", "varchar(250)", false, nullptr, false}},
};
// Tested on HozPr itself, so it does not depend on whether 6.9 had anything to do.
const TColumnAdd a6_10[] = {
    {"HozPr", {"RemHoz", "varchar(250)", false, nullptr, false}},
};
// The first of five blocks that give a nullable SugSevev to Hm, ctHH, Tpr, bdgSa and MashMasad.
// Rows that exist already get null, which readers have to take as not chosen.
const TColumnAdd a7_4[] = {
    {"Hm", {"SugSevev", "integer", false, nullptr, false}},
};
// An integer like the key Sug of htmSugSevev, but no foreign key is part of a column addition, so
// a number without a row there is not refused by it.
const TColumnAdd a7_5[] = {
    {"ctHH", {"SugSevev", "integer", false, nullptr, false}},
};
// Tpr is a table here, while in other tables it is a column; the test always asks for the pair of
// table and column.
const TColumnAdd a7_6[] = {
    {"Tpr", {"SugSevev", "integer", false, nullptr, false}},
};
// The same nullable integer for bdgSa.
const TColumnAdd a7_7[] = {
    {"bdgSa", {"SugSevev", "integer", false, nullptr, false}},
};
// The last of the five in this step. SpkToSpkHH gets its SugSevev in block 9.174.
const TColumnAdd a7_8[] = {
    {"MashMasad", {"SugSevev", "integer", false, nullptr, false}},
};
// Setup_Ext1 gets HHFilesDir here and Setup gets a column of the same name in 8.36. They are two
// separate values, and a query that joins both tables has to name the table.
const TColumnAdd a7_9[] = {
    {"Setup_Ext1", {"HHFilesDir", "varchar(250)", false, nullptr, false}},
};
// A text of 250 characters with no namesake among the columns that step 8 adds to Setup.
const TColumnAdd a7_10[] = {
    {"Setup_Ext1", {"SofiRem", "varchar(250)", false, nullptr, false}},
};
// Has a namesake in Setup, from block 8.38.
const TColumnAdd a7_11[] = {
    {"Setup_Ext1", {"HH_PDF_FilesDir", "varchar(250)", false, nullptr, false}},
};
// Has a namesake in Setup, from block 8.37.
const TColumnAdd a7_12[] = {
    {"Setup_Ext1", {"HozFilesDir", "varchar(250)", false, nullptr, false}},
};
// Has a namesake in Setup, from block 8.39. Since the test names Setup_Ext1, the column in Setup
// does not satisfy it.
const TColumnAdd a7_13[] = {
    {"Setup_Ext1", {"Hm_PDF_FilesDir", "varchar(250)", false, nullptr, false}},
};
// Has a namesake in Setup, from block 8.40.
const TColumnAdd a7_14[] = {
    {"Setup_Ext1", {"HmFilesDir", "varchar(250)", false, nullptr, false}},
};
// Has a namesake in Setup, from block 8.41.
const TColumnAdd a7_15[] = {
    {"Setup_Ext1", {"TmFilesDir", "varchar(250)", false, nullptr, false}},
};
// The directory for orders is added to Setup_Ext1 alone, although the flag DelOrderFilesAfterCopy
// goes to Setup in 8.42.
const TColumnAdd a7_16[] = {
    {"Setup_Ext1", {"OrderFilesDir", "varchar(250)", false, nullptr, false}},
};
// Completes the table created one block earlier. A ctArvut that already has FileName keeps its own
// definition, even if the width differs from 250.
const TColumnAdd a7_18[] = {
    {"ctArvut", {"FileName", "varchar(250)", false, nullptr, false}},
};
// Nullable, so an existing setup row has no directory until someone enters one.
const TColumnAdd a7_19[] = {
    {"Setup_Ext1", {"Arvut_FilesDir", "varchar(250)", false, nullptr, false}},
};
// Starts at 0, unlike the directory in 7.19, which starts null: the flag has a definite value at
// once.
const TColumnAdd a7_20[] = {
    {"Setup_Ext1", {"Arvut_FilesDelACopy", "smallint", true, "0", false}},
};
// Nullable, so no number of days entered stays distinct from 0 days.
const TColumnAdd a7_21[] = {
    {"Setup_Ext1", {"Arvut_Days", "integer", false, nullptr, false}},
};
// 150 characters, narrower than the other address columns of Pr, which hold 250 or 500. Move a
// longer list of addresses here with care, since PostgreSQL refuses what does not fit.
const TColumnAdd a7_22[] = {
    {"Pr", {"Arvut_MgrEmail", "varchar(150)", false, nullptr, false}},
};
// Nine numbered columns stand for nine places in one row. A tenth would mean a new column here, in
// 7.25 and in 7.26, and likewise in the matching blocks for ctHH and Tpr.
const TColumnAdd a7_24[] = {
    {"Hatimot_Hoz", {"htm1", "integer", false, nullptr, false}},
    {"Hatimot_Hoz", {"htm2", "integer", false, nullptr, false}},
    {"Hatimot_Hoz", {"htm3", "integer", false, nullptr, false}},
    {"Hatimot_Hoz", {"htm4", "integer", false, nullptr, false}},
    {"Hatimot_Hoz", {"htm5", "integer", false, nullptr, false}},
    {"Hatimot_Hoz", {"htm6", "integer", false, nullptr, false}},
    {"Hatimot_Hoz", {"htm7", "integer", false, nullptr, false}},
    {"Hatimot_Hoz", {"htm8", "integer", false, nullptr, false}},
    {"Hatimot_Hoz", {"htm9", "integer", false, nullptr, false}},
};
// Tar_htm1 belongs to htm1, Tar_htm2 to htm2 and so on by number. The times are kept to whole
// seconds.
const TColumnAdd a7_25[] = {
    {"Hatimot_Hoz", {"Tar_htm1", "timestamp(0)", false, nullptr, false}},
    {"Hatimot_Hoz", {"Tar_htm2", "timestamp(0)", false, nullptr, false}},
    {"Hatimot_Hoz", {"Tar_htm3", "timestamp(0)", false, nullptr, false}},
    {"Hatimot_Hoz", {"Tar_htm4", "timestamp(0)", false, nullptr, false}},
    {"Hatimot_Hoz", {"Tar_htm5", "timestamp(0)", false, nullptr, false}},
    {"Hatimot_Hoz", {"Tar_htm6", "timestamp(0)", false, nullptr, false}},
    {"Hatimot_Hoz", {"Tar_htm7", "timestamp(0)", false, nullptr, false}},
    {"Hatimot_Hoz", {"Tar_htm8", "timestamp(0)", false, nullptr, false}},
    {"Hatimot_Hoz", {"Tar_htm9", "timestamp(0)", false, nullptr, false}},
};
// The user names for the same nine places. As the three sets are separate blocks, a failure here
// leaves the numbers and times in place and the next run continues with this set.
const TColumnAdd a7_26[] = {
    {"Hatimot_Hoz", {"User_htm1", "varchar(50)", false, nullptr, false}},
    {"Hatimot_Hoz", {"User_htm2", "varchar(50)", false, nullptr, false}},
    {"Hatimot_Hoz", {"User_htm3", "varchar(50)", false, nullptr, false}},
    {"Hatimot_Hoz", {"User_htm4", "varchar(50)", false, nullptr, false}},
    {"Hatimot_Hoz", {"User_htm5", "varchar(50)", false, nullptr, false}},
    {"Hatimot_Hoz", {"User_htm6", "varchar(50)", false, nullptr, false}},
    {"Hatimot_Hoz", {"User_htm7", "varchar(50)", false, nullptr, false}},
    {"Hatimot_Hoz", {"User_htm8", "varchar(50)", false, nullptr, false}},
    {"Hatimot_Hoz", {"User_htm9", "varchar(50)", false, nullptr, false}},
};
// Three nullable integers tested by the first. Existing setup rows hold null in them until a value
// is written.
const TColumnAdd a8_1[] = {
    {"Setup", {"LastHhBehahana", "integer", false, nullptr, false}},
    {"Setup", {"LastHhHatum", "integer", false, nullptr, false}},
    {"Setup", {"LastHhMeushar", "integer", false, nullptr, false}},
};
// A nullable integer in a block of its own, so it is added even where the three columns of 8.1 are
// there already.
const TColumnAdd a8_2[] = {
    {"Setup", {"HHAfterSofi", "integer", false, nullptr, false}},
};
// Existing setups start with 0, so the new check stays off until it is switched on.
const TColumnAdd a8_3[] = {
    {"Setup", {"ForceDrishaWithItemNuk", "smallint", true, "0", false}},
};
// Users who exist already start with 0; a right described with this default has to be granted.
const TColumnAdd a8_4[] = {
    {"Users", {"CancelAllHatimot", "smallint", true, "0", false}},
};
// The twin of 8.4 for Hm, stored as its own flag: setting one does not set the other.
const TColumnAdd a8_5[] = {
    {"Users", {"CancelAllHatimot_Hm", "smallint", true, "0", false}},
};
// Setup holds one value for the whole system. Block 9.290 gives Pr a flag of the same name, so
// code that reads it has to say which table it means.
const TColumnAdd a8_6[] = {
    {"Setup", {"AllowDivIfMeushar", "smallint", true, "0", false}},
};
// Defaults to 0, so no existing user has it without being given it.
const TColumnAdd a8_7[] = {
    {"Users", {"MeasherSa", "smallint", true, "0", false}},
};
// An amount and not a flag: nullable and without default. Null means that nothing was entered and
// has to be handled apart from 0.
const TColumnAdd a8_8[] = {
    {"Users", {"AllowedSaHariga", "double precision", false, nullptr, false}},
};
// A flag of its own, added with 0 for those users who exist already.
const TColumnAdd a8_9[] = {
    {"Users", {"UpdateHmAfterEishur", "smallint", true, "0", false}},
};
// These three fill the gap below UserName6 to UserName10 of block 2.2. Their test is UserName3, so
// the columns from step 2 do not hide that these are missing.
const TColumnAdd a8_11[] = {
    {"htmAhrai", {"UserName3", "varchar(50)", false, nullptr, false}},
    {"htmAhrai", {"UserName4", "varchar(50)", false, nullptr, false}},
    {"htmAhrai", {"UserName5", "varchar(50)", false, nullptr, false}},
};
// Default 1: users present at the upgrade receive this right, where 8.13 gives them 0. A changed
// default would reach newly upgraded databases but not those that have the column.
const TColumnAdd a8_12[] = {
    {"Users", {"UpdateSaProperties", "smallint", true, "1", false}},
};
// The opposite start from 8.12: 0, so the right has to be given.
const TColumnAdd a8_13[] = {
    {"Users", {"UpdateDfltSa", "smallint", true, "0", false}},
};
// A nullable figure; arithmetic with a null gives null in SQL, so a reader needs a fallback for
// setups that never entered it.
const TColumnAdd a8_14[] = {
    {"Setup", {"AllowedAhuzMik", "double precision", false, nullptr, false}},
};
// A factor that is null until it is entered. Multiplying by it unchecked would turn the product
// into null, not leave it unchanged.
const TColumnAdd a8_15[] = {
    {"Setup", {"HiyuvKblFac", "double precision", false, nullptr, false}},
};
// The second factor is independent of the first, in its own block and equally nullable.
const TColumnAdd a8_16[] = {
    {"Setup", {"HiyuvKblFac2", "double precision", false, nullptr, false}},
};
// Off for existing setups, as the default is 0.
const TColumnAdd a8_17[] = {
    {"Setup", {"PreventOrdWoKamToTM", "smallint", true, "0", false}},
};
// Default 1, so existing setups start with it on. The spelling of the name is the column's real
// name in the database and has to be kept in statements.
const TColumnAdd a8_18[] = {
    {"Setup", {"SetdEmailWithOutlook", "smallint", true, "1", false}},
};
// Default 0, which leaves existing setups as they were.
const TColumnAdd a8_19[] = {
    {"Setup", {"AvoidPizul", "smallint", true, "0", false}},
};
// Default 0; one more switch that starts off.
const TColumnAdd a8_20[] = {
    {"Setup", {"HH_PrintRikuzNewSa", "smallint", true, "0", false}},
};
// Default 1, in contrast to its neighbours 8.20 and 8.22.
const TColumnAdd a8_21[] = {
    {"Setup", {"SikumOnFirstPage", "smallint", true, "1", false}},
};
// Default 0 again, so of these three printing switches the middle one alone starts on.
const TColumnAdd a8_22[] = {
    {"Setup", {"AddRikuzHHToHH", "smallint", true, "0", false}},
};
// Holds up to 500 characters, room for more than one address.
const TColumnAdd a8_23[] = {
    {"Pr", {"EishurHarigEmail", "varchar(500)", false, nullptr, false}},
};
// Also 500 characters, while the next address column, in 8.25, holds 250.
const TColumnAdd a8_24[] = {
    {"Pr", {"EishurOrderEmail", "varchar(500)", false, nullptr, false}},
};
// Half the width of the two columns before it; a text copied from them may not fit.
const TColumnAdd a8_25[] = {
    {"Pr", {"HafakaOrderEmail", "varchar(250)", false, nullptr, false}},
};
// Kept in Pr and not in Setup, so the choice is made row by row and starts at 0.
const TColumnAdd a8_26[] = {
    {"Pr", {"EishurOrderAfterShiyuh", "smallint", true, "0", false}},
};
// The first of five columns that blocks 8.27 to 8.31 add to Hm, each under its own test. All five
// are nullable, so earlier rows need no fix to remain valid.
const TColumnAdd a8_27[] = {
    {"Hm", {"Tash_Check", "varchar(20)", false, nullptr, false}},
};
// 30 characters, narrower than the descriptive texts of 50 and more in the created tables.
const TColumnAdd a8_28[] = {
    {"Hm", {"HHTeurHm", "varchar(30)", false, nullptr, false}},
};
// double precision, so sums can carry small rounding errors; compare such totals with a tolerance
// and not for equality.
const TColumnAdd a8_29[] = {
    {"Hm", {"Tash_Tot", "double precision", false, nullptr, false}},
};
// Nullable integer; null marks rows from before the column came.
const TColumnAdd a8_30[] = {
    {"Hm", {"Tash_Sug", "integer", false, nullptr, false}},
};
// The same type as Status in Tash_Statusim, which block 8.32 creates right after. The column
// addition sets no foreign key between them.
const TColumnAdd a8_31[] = {
    {"Hm", {"Tash_Status", "integer", false, nullptr, false}},
};
// Off by default; existing setups start with 0.
const TColumnAdd a8_34[] = {
    {"Setup", {"CheckOsek", "smallint", true, "0", false}},
};
// Default 1, so it is on for setups that existed before the column.
const TColumnAdd a8_35[] = {
    {"Setup", {"TTS_FL", "smallint", true, "1", false}},
};
// Setup's own column, beside the one of the same name in Setup_Ext1 from block 7.9. The upgrade
// data copies nothing from one to the other.
const TColumnAdd a8_36[] = {
    {"Setup", {"HHFilesDir", "varchar(250)", false, nullptr, false}},
};
// The counterpart in Setup of block 7.12.
const TColumnAdd a8_37[] = {
    {"Setup", {"HozFilesDir", "varchar(250)", false, nullptr, false}},
};
// The counterpart of block 7.11. Block 9.76 describes this column once more.
const TColumnAdd a8_38[] = {
    {"Setup", {"HH_PDF_FilesDir", "varchar(250)", false, nullptr, false}},
};
// The counterpart of block 7.13. Block 9.82 describes this column once more.
const TColumnAdd a8_39[] = {
    {"Setup", {"Hm_PDF_FilesDir", "varchar(250)", false, nullptr, false}},
};
// The counterpart of block 7.14.
const TColumnAdd a8_40[] = {
    {"Setup", {"HmFilesDir", "varchar(250)", false, nullptr, false}},
};
// The counterpart of block 7.15, and the last of the six directories that stand in both tables.
const TColumnAdd a8_41[] = {
    {"Setup", {"TmFilesDir", "varchar(250)", false, nullptr, false}},
};
// The first of five switches, one for each kind of file: orders, Hoz, HH, Hm and Tm. They start at
// 0, so a source file is not marked for deletion until someone asks for it.
const TColumnAdd a8_42[] = {
    {"Setup", {"DelOrderFilesAfterCopy", "smallint", true, "0", false}},
};
// The Hoz switch; its directory is HozFilesDir.
const TColumnAdd a8_43[] = {
    {"Setup", {"DelHozFilesAfterCopy", "smallint", true, "0", false}},
};
// The HH switch; its directory is HHFilesDir.
const TColumnAdd a8_44[] = {
    {"Setup", {"DelHHFilesAfterCopy", "smallint", true, "0", false}},
};
// The Hm switch; its directory is HmFilesDir.
const TColumnAdd a8_45[] = {
    {"Setup", {"DelHmFilesAfterCopy", "smallint", true, "0", false}},
};
// The Tm switch. The matching one for bdgSa is in Setup_Ext1, from block 9.79.
const TColumnAdd a8_46[] = {
    {"Setup", {"DelTmFilesAfterCopy", "smallint", true, "0", false}},
};
// Step 9 goes on with single switches for Setup_Ext1, default 0 and tested each on its own column.
const TColumnAdd a9_1[] = {
    {"Setup_Ext1", {"SaveFilesOnCloud", "smallint", true, "0", false}},
};
// Off at first; the setup row exists already when the column arrives and takes the default.
const TColumnAdd a9_2[] = {
    {"Setup_Ext1", {"SendHHToKbl", "smallint", true, "0", false}},
};
// Independent of 9.2: either can be on without the other.
const TColumnAdd a9_3[] = {
    {"Setup_Ext1", {"SendHmToSetControl", "smallint", true, "0", false}},
};
// A flag of Users, default 0.
const TColumnAdd a9_5[] = {
    {"Users", {"Dunra4_Stop", "smallint", true, "0", false}},
};
// Both columns are nullable, and Cbs_Code alone is tested. Rows of Mdd that have no such code
// simply keep null.
const TColumnAdd a9_6[] = {
    {"Mdd", {"Cbs_Code", "integer", false, nullptr, false}},
    {"Mdd", {"Cbs_Base", "varchar(50)", false, nullptr, false}},
};
// The first of a run of blocks on SpkToSpkHH. Existing rows take 0.
const TColumnAdd a9_7[] = {
    {"SpkToSpkHH", {"HithashevBeKamOrder", "smallint", true, "0", false}},
};
// Default 0, so nothing is hidden for the rows already there.
const TColumnAdd a9_8[] = {
    {"SpkToSpkHH", {"HideWebItems", "smallint", true, "0", false}},
};
// A single text of 150 characters, nullable where no address is known.
const TColumnAdd a9_9[] = {
    {"SpkToSpkHH", {"EmailForMatrizaZudevu", "varchar(150)", false, nullptr, false}},
};
// Starts at 0; the time of its last change has a column of its own, added in 9.13.
const TColumnAdd a9_10[] = {
    {"SpkToSpkHH", {"IsPortal", "smallint", true, "0", false}},
};
// The name is in small letters, unlike its neighbours. Statements here leave names unquoted and
// PostgreSQL folds those to lower case, so the spelling makes no difference to it.
const TColumnAdd a9_11[] = {
    {"SpkToSpkHH", {"portal_only_hm", "smallint", true, "0", false}},
};
// The same flag on Hm. It defaults to 0 whatever the row in SpkToSpkHH says, so the two have to be
// kept in agreement by whoever writes them.
const TColumnAdd a9_12[] = {
    {"Hm", {"portal_only_hm", "smallint", true, "0", false}},
};
// Null until a change is recorded: a row that 9.10 filled with 0 has no date of change.
const TColumnAdd a9_13[] = {
    {"SpkToSpkHH", {"DateModifiedIsPortal", "timestamp(0)", false, nullptr, false}},
};
// Two dates tested by the first. A comparison with a null date is neither true nor false in SQL,
// so rows without a date drop out of a plain comparison on either side.
const TColumnAdd a9_14[] = {
    {"SpkToSpkHH", {"TokefRishayon", "timestamp(0)", false, nullptr, false}},
    {"SpkToSpkHH", {"TokefBituah", "timestamp(0)", false, nullptr, false}},
};
// Default 0: files stored before the upgrade are not marked for showing.
const TColumnAdd a9_15[] = {
    {"ctHozFiles", {"ShowInPortal", "smallint", true, "0", false}},
};
// Both switches are added when HHSikum_HideTotHoz is missing, and both start at 0, which hides
// nothing.
const TColumnAdd a9_17[] = {
    {"Setup_Ext1", {"HHSikum_HideTotHoz", "smallint", true, "0", false}},
    {"Setup_Ext1", {"HHSikum_HideTotYitra", "smallint", true, "0", false}},
};
// The same two columns as 9.17, with the same test. After 9.17 has run, HHSikum_HideTotHoz is
// found and this block does nothing; it stays in the list under its own reference.
const TColumnAdd a9_18[] = {
    {"Setup_Ext1", {"HHSikum_HideTotHoz", "smallint", true, "0", false}},
    {"Setup_Ext1", {"HHSikum_HideTotYitra", "smallint", true, "0", false}},
};
// 5000 characters, the widest varchar in these arrays.
const TColumnAdd a9_19[] = {
    {"Pr", {"RemGen", "varchar(5000)", false, nullptr, false}},
};
// Nullable, so a Tpr without its own number of days is told apart from one with 0.
const TColumnAdd a9_20[] = {
    {"Tpr", {"DaysToApprove", "integer", false, nullptr, false}},
};
// Null for existing rows. In a sum over rows SQL skips nulls, but in a subtraction within a row a
// null makes the result null.
const TColumnAdd a9_21[] = {
    {"ctHH", {"AmountToReduce", "double precision", false, nullptr, false}},
};
// MaslulPortal is tested and NiklatBaPortal comes with it. Both start at 0 for the rows of ctHH
// that exist.
const TColumnAdd a9_22[] = {
    {"ctHH", {"MaslulPortal", "smallint", true, "0", false}},
    {"ctHH", {"NiklatBaPortal", "smallint", true, "0", false}},
};
// ctMikdamot takes MaslulPortal but not NiklatBaPortal, so code shared by the two tables cannot
// count on the second flag.
const TColumnAdd a9_23[] = {
    {"ctMikdamot", {"MaslulPortal", "smallint", true, "0", false}},
};
// The test is on ctMikdamot, the second table listed. If ctHH has the column already and
// ctMikdamot does not, the block still runs: addColumn() passes over ctHH and alters ctMikdamot.
const TColumnAdd a9_24[] = {
    {"ctHH", {"status_manual_hm", "varchar(50)", false, nullptr, false}},
    {"ctMikdamot", {"status_manual_hm", "varchar(50)", false, nullptr, false}},
};
// Marked hand-written in AddColumnsBlocks(), so dataBlocks() skips it. The column is required and
// has no default, and it also enters the key, which takes more than adding a column.
const TColumnAdd a9_26[] = {
    {"ctHH_HiyuvKbl", {"IsTm", "integer", true, nullptr, false}},
};
// Runs from the data after the hand-written 9.26, by order of reference. Mash is nullable and
// stays outside the key.
const TColumnAdd a9_27[] = {
    {"ctHH_HiyuvKbl", {"Mash", "varchar(6)", false, nullptr, false}},
};
// The same column for ctHH_HiyuvKbl_2, a table that no creation block in this data makes.
const TColumnAdd a9_28[] = {
    {"ctHH_HiyuvKbl_2", {"Mash", "varchar(6)", false, nullptr, false}},
};
// A nullable integer and not a flag, so null is a third state beside the numbers.
const TColumnAdd a9_47[] = {
    {"Setup", {"AutoMdd_BniaMM", "integer", false, nullptr, false}},
};
// Nullable; an existing setup has no default chosen until it is entered.
const TColumnAdd a9_48[] = {
    {"Setup", {"DfltTTS_Sofi", "integer", false, nullptr, false}},
};
// The first of a series of single rights in Users, blocks 9.50 to 9.56, that start at 0 for
// existing users.
const TColumnAdd a9_50[] = {
    {"Users", {"EditOrderHuzman", "smallint", true, "0", false}},
};
// Default 0, in a transaction of its own like its neighbours.
const TColumnAdd a9_51[] = {
    {"Users", {"tkzUpdtLink", "smallint", true, "0", false}},
};
// Refers by name to the flag that the next block adds; the two columns are stored independently,
// and the order of the blocks does not matter to either.
const TColumnAdd a9_52[] = {
    {"Users", {"DontHafakaForNotLeHafaka", "smallint", true, "0", false}},
};
// Default 0, so no existing user is marked.
const TColumnAdd a9_53[] = {
    {"Users", {"NotLeHafaka", "smallint", true, "0", false}},
};
// Default 0.
const TColumnAdd a9_54[] = {
    {"Users", {"PtorLefiItemNukOnly", "smallint", true, "0", false}},
};
// Has a twin ending in FW, added by 9.56. Granting this one does not grant the other.
const TColumnAdd a9_55[] = {
    {"Users", {"DoReHafakaToLoMeushar", "smallint", true, "0", false}},
};
// The FW twin of 9.55, with its own test, so it arrives even where the first is present.
const TColumnAdd a9_56[] = {
    {"Users", {"DoReHafakaToLoMeusharFW", "smallint", true, "0", false}},
};
// Required, without a default, and with its last field true, as Num has in ExportHmData. Other
// additions with a required column give a default or are hand-written, so do not copy this line
// for an ordinary column.
const TColumnAdd a9_57[] = {
    {"Users", {"NID", "integer", true, nullptr, true}},
};
// Default 0, a plain flag again.
const TColumnAdd a9_58[] = {
    {"Users", {"EidkunMoedTashHH", "smallint", true, "0", false}},
};
// A nullable text for users without a number on record.
const TColumnAdd a9_59[] = {
    {"Users", {"Tel", "varchar(50)", false, nullptr, false}},
};
// 50 characters, the width that user names have throughout these arrays; null for rows written
// before.
const TColumnAdd a9_61[] = {
    {"Zudevu", {"DeletedBy", "varchar(50)", false, nullptr, false}},
};
// A conversion factor that may be null. Code that multiplies by it has to decide what a missing
// factor means.
const TColumnAdd a9_62[] = {
    {"Zudevu", {"FacItemKblToNuk", "double precision", false, nullptr, false}},
};
// Marked hand-written, so the data does not run it. Its reference 9.65 lies before 9.181, which
// creates the table; that is why the table is among those created early.
const TColumnAdd a9_65[] = {
    {"WasMovedToHH_Log", {"Dumy1", "smallint", true, "0", false}},
};
// Two nullable integers, tested by BaseInvoiceEntryidKizuz. They hold numbers and no constraint,
// so neither is checked against another row by this addition.
const TColumnAdd a9_68[] = {
    {"Hm", {"BaseInvoiceEntryidKizuz", "integer", false, nullptr, false}},
    {"Hm", {"BaseInvoiceEntryid", "integer", false, nullptr, false}},
};
// Default 0 for the invoices that exist.
const TColumnAdd a9_69[] = {
    {"Hm", {"TashlumMerosh", "smallint", true, "0", false}},
};
// Rows from before the upgrade read 0, so the flag cannot tell whether they were printed back
// then.
const TColumnAdd a9_70[] = {
    {"Hm", {"WasPrinted", "smallint", true, "0", false}},
};
// Default 0, so existing users are not barred. The second of the pair is added by 9.73.
const TColumnAdd a9_71[] = {
    {"Users", {"CannotDoNewHH_1", "smallint", true, "0", false}},
};
// Stands between the two halves of a pair by number alone and has no tie to them.
const TColumnAdd a9_72[] = {
    {"Users", {"DhiyatHM", "smallint", true, "0", false}},
};
// The partner of 9.71, stored and tested separately.
const TColumnAdd a9_73[] = {
    {"Users", {"CannotDoNewHH_2", "smallint", true, "0", false}},
};
// Default 0; the right has to be given.
const TColumnAdd a9_74[] = {
    {"Users", {"UpdateYm", "smallint", true, "0", false}},
};
// Describes Setup.HH_PDF_FilesDir, which block 8.38 adds. With step 8 done the test finds it and
// nothing happens here.
const TColumnAdd a9_76[] = {
    {"Setup", {"HH_PDF_FilesDir", "varchar(250)", false, nullptr, false}},
};
// Goes to Setup_Ext1. The matching switch for deleting the files is added by 9.79.
const TColumnAdd a9_77[] = {
    {"Setup_Ext1", {"bdgSa_FilesDir", "varchar(250)", false, nullptr, false}},
};
// Tested by the user name, and both columns are added in one transaction. Either may be null, and
// neither takes more than 20 characters.
const TColumnAdd a9_78[] = {
    {"Setup_Ext1", {"SapServerUserName", "varchar(20)", false, nullptr, false}},
    {"Setup_Ext1", {"SapServerPassword", "varchar(20)", false, nullptr, false}},
};
// Belongs with the directory of 9.77 and starts at 0. The five similar switches from step 8 are in
// Setup, so a search for them has to cover both tables.
const TColumnAdd a9_79[] = {
    {"Setup_Ext1", {"DelbdgSa_FilesAfterCopy", "smallint", true, "0", false}},
};
// Default 0.
const TColumnAdd a9_80[] = {
    {"Setup_Ext1", {"MtrxCrtTpr", "smallint", true, "0", false}},
};
// Two rights in one block: if UpdateMam is there, the block is finished as far as its test goes
// and UpdatePrkPakal is not looked at.
const TColumnAdd a9_81[] = {
    {"Users", {"UpdateMam", "smallint", true, "0", false}},
    {"Users", {"UpdatePrkPakal", "smallint", true, "0", false}},
};
// Repeats block 8.39 for the same column of Setup and so finds it after step 8.
const TColumnAdd a9_82[] = {
    {"Setup", {"Hm_PDF_FilesDir", "varchar(250)", false, nullptr, false}},
};
// Follows the creation of ExportHmData in 9.86 directly. Tpr is nullable and not in the key, so
// rows stay distinguished by Pr, Spk and Hm.
const TColumnAdd a9_87[] = {
    {"ExportHmData", {"Tpr", "varchar(10)", false, nullptr, false}},
};
// The same flag name as in Hm from 9.70, for SpkZudevu and with the same default 0.
const TColumnAdd a9_88[] = {
    {"SpkZudevu", {"WasPrinted", "smallint", true, "0", false}},
};
// Nullable, so a margin that was never set can be told from a margin of 0.
const TColumnAdd a9_89[] = {
    {"Setup_Ext1", {"LogoTopMargin", "integer", false, nullptr, false}},
};
// Default 0; this one lifts a check when set, so existing users keep the check.
const TColumnAdd a9_90[] = {
    {"Users", {"mtxWithoutEishurHarig", "smallint", true, "0", false}},
};
// Default 0, set apart from 9.90 so the two can be granted singly.
const TColumnAdd a9_91[] = {
    {"Users", {"mtxChangePrc", "smallint", true, "0", false}},
};
// The first of nine switches for Setup_Ext1, blocks 9.92 to 9.100. Each has a block of its own, so
// a database that stopped anywhere in the run resumes at the first one it lacks.
const TColumnAdd a9_92[] = {
    {"Setup_Ext1", {"SavePdfAfterHafaka", "smallint", true, "0", false}},
};
// Default 0, as the whole run has.
const TColumnAdd a9_93[] = {
    {"Setup_Ext1", {"BafolaMeHozTakeTkz", "smallint", true, "0", false}},
};
// Default 0, so figures keep their earlier basis until the switch is set.
const TColumnAdd a9_94[] = {
    {"Setup_Ext1", {"HiyuvKbl_MashBafoal", "smallint", true, "0", false}},
};
// A choice about how files are kept, off at the start.
const TColumnAdd a9_95[] = {
    {"Setup_Ext1", {"FilesDirSaveLink", "smallint", true, "0", false}},
};
// Independent of 9.95: the columns themselves do not exclude each other.
const TColumnAdd a9_96[] = {
    {"Setup_Ext1", {"FilesDirOfficeLight", "smallint", true, "0", false}},
};
// Default 0.
const TColumnAdd a9_97[] = {
    {"Setup_Ext1", {"LogoWithoutStretch", "smallint", true, "0", false}},
};
// Default 0, so item texts are not locked by the upgrade.
const TColumnAdd a9_98[] = {
    {"Setup_Ext1", {"LockItemTeur", "smallint", true, "0", false}},
};
// Default 0; the order of registration and signing stays as it was until changed.
const TColumnAdd a9_99[] = {
    {"Setup_Ext1", {"RishumHmBeforeHatimot", "smallint", true, "0", false}},
};
// The last of the nine.
const TColumnAdd a9_100[] = {
    {"Setup_Ext1", {"TmFromPortal", "smallint", true, "0", false}},
};
// From here the switches go to Setup and not to Setup_Ext1. A mistake in the table name would make
// the test look in the wrong place.
const TColumnAdd a9_101[] = {
    {"Setup", {"AllowItemInfoChange", "smallint", true, "0", false}},
};
// The first of four format switches, 9.102 to 9.105. Nothing in the columns keeps two of them from
// being 1 at once.
const TColumnAdd a9_102[] = {
    {"Setup", {"SapFormat", "smallint", true, "0", false}},
};
// A switch beside SapFormat and not a value of it.
const TColumnAdd a9_103[] = {
    {"Setup", {"SapFormat_M4U", "smallint", true, "0", false}},
};
// Starts at 0 like the SAP pair.
const TColumnAdd a9_104[] = {
    {"Setup", {"ZoomFormat", "smallint", true, "0", false}},
};
// The second Zoom switch, stored on its own.
const TColumnAdd a9_105[] = {
    {"Setup", {"ZoomFormat2", "smallint", true, "0", false}},
};
// An integer without default, so it may hold more than on and off, and null for setups that never
// chose.
const TColumnAdd a9_106[] = {
    {"Setup", {"ACC_RishumLoHatum", "integer", false, nullptr, false}},
};
// Nullable integer. Two related columns follow in 9.110 and 9.111, with two blocks for ctHH in
// between.
const TColumnAdd a9_107[] = {
    {"Setup", {"HagblatHafaka", "integer", false, nullptr, false}},
};
// Marks the rows of ctHH; those that exist start at 0. The time goes into the column of 9.109.
const TColumnAdd a9_108[] = {
    {"ctHH", {"MovedToHHKizuz", "smallint", true, "0", false}},
};
// Stays null for the rows that 9.108 filled with 0. The flag and the time are in separate blocks,
// so a failure between them can leave the flag without its time column until the next run.
const TColumnAdd a9_109[] = {
    {"ctHH", {"MovedToHHTar", "timestamp(0)", false, nullptr, false}},
};
// Nullable like HagblatHafaka, so both have to be read with null in mind.
const TColumnAdd a9_110[] = {
    {"Setup", {"HagblatHafakaFor", "integer", false, nullptr, false}},
};
// The third of the group, again without a default.
const TColumnAdd a9_111[] = {
    {"Setup", {"HagblatHafaka2", "integer", false, nullptr, false}},
};
// A second database name beside the first; null where there is just one.
const TColumnAdd a9_112[] = {
    {"Havarot", {"SAP_DB_2", "varchar(50)", false, nullptr, false}},
};
// Two names of 50 characters, added together on the test of the first.
const TColumnAdd a9_113[] = {
    {"Havarot", {"ZoomRishumFileName", "varchar(50)", false, nullptr, false}},
    {"Havarot", {"ZoomTashlumFileName", "varchar(50)", false, nullptr, false}},
};
// Tests a column Pr of the table Mabat. There is also a table Pr, which the test does not touch.
// The column is nullable, so rows without a Pr remain valid.
const TColumnAdd a9_115[] = {
    {"Mabat", {"Pr", "varchar(10)", false, nullptr, false}},
};
// Four rights that start at 1, unlike most additions to Users: existing users hold all four after
// the upgrade and lose one when it is set to 0. The test is on Tpr_HahnasotYazam.
const TColumnAdd a9_121[] = {
    {"Users", {"Tpr_HahnasotYazam", "smallint", true, "1", false}},
    {"Users", {"Tpr_HahnasotShinuyim", "smallint", true, "1", false}},
    {"Users", {"Tpr_Hozaot", "smallint", true, "1", false}},
    {"Users", {"Tpr_Klali", "smallint", true, "1", false}},
};
// Default 0, so this right is not handed out by the upgrade as those of 9.121 are.
const TColumnAdd a9_122[] = {
    {"Users", {"UpdatePirteyHeshbon", "smallint", true, "0", false}},
};
// The FW twin of 9.122, granted apart from it.
const TColumnAdd a9_123[] = {
    {"Users", {"UpdatePirteyHeshbonFW", "smallint", true, "0", false}},
};
// Default 0: existing users still need the approval.
const TColumnAdd a9_124[] = {
    {"Users", {"KanyanLeloEishur", "smallint", true, "0", false}},
};
// Default 0.
const TColumnAdd a9_125[] = {
    {"Users", {"Zudevu_IsMeasherZiud", "smallint", true, "0", false}},
};
// Default 0, so nobody gains the right to delete through the upgrade.
const TColumnAdd a9_126[] = {
    {"Users", {"DeleteHM", "smallint", true, "0", false}},
};
// Default 0.
const TColumnAdd a9_127[] = {
    {"Users", {"UpdateHozMddVal", "smallint", true, "0", false}},
};
// Default 0.
const TColumnAdd a9_128[] = {
    {"Users", {"PrintOrderWithPrc", "smallint", true, "0", false}},
};
// Default 0; setting it restricts a user, so the start value leaves existing users unrestricted.
const TColumnAdd a9_129[] = {
    {"Users", {"Control_ReadOnlySystem", "smallint", true, "0", false}},
};
// The test is on Zudevu, the last of the three tables. A table listed earlier that has the column
// already is passed over by addColumn(), and the others still get theirs.
const TColumnAdd a9_130[] = {
    {"HmDet", {"TprLeHiyuv", "varchar(10)", false, nullptr, false}},
    {"TmDet", {"TprLeHiyuv", "varchar(10)", false, nullptr, false}},
    {"Zudevu", {"TprLeHiyuv", "varchar(10)", false, nullptr, false}},
};
// A block apart from 9.130 for ctKK, whose test looks at ctKK itself.
const TColumnAdd a9_131[] = {
    {"ctKK", {"TprLeHiyuv", "varchar(10)", false, nullptr, false}},
};
// Nullable, with the width of 10 that Tpr has as a key column elsewhere, so a stored code always
// has room.
const TColumnAdd a9_132[] = {
    {"Tpr", {"TprLeTkorot", "varchar(10)", false, nullptr, false}},
};
// Tested on Tm although Hm is listed first. An Hm that has TprLeHiyuv already does not stop Tm
// from getting it.
const TColumnAdd a9_133[] = {
    {"Hm", {"TprLeHiyuv", "varchar(10)", false, nullptr, false}},
    {"Tm", {"TprLeHiyuv", "varchar(10)", false, nullptr, false}},
};
// Two texts of 250 characters, tested by TK_Makor_Portal.
const TColumnAdd a9_134[] = {
    {"Tm", {"TK_Makor_Portal", "varchar(250)", false, nullptr, false}},
    {"Tm", {"TM_Makor_Portal", "varchar(250)", false, nullptr, false}},
};
// Adds a column to Hm but is tested on Tm. Since 9.133 gives the column to both tables, the test
// finds it afterwards and this block has nothing to do.
const TColumnAdd a9_135[] = {
    {"Hm", {"TprLeHiyuv", "varchar(10)", false, nullptr, false}},
};
// Follows the three tables of 9.130 and is tested on Zudevu too. Existing rows read 0, including
// those whose TprLeHiyuv is still null.
const TColumnAdd a9_136[] = {
    {"HmDet", {"TprLeHiyuvTupal", "smallint", true, "0", false}},
    {"TmDet", {"TprLeHiyuvTupal", "smallint", true, "0", false}},
    {"Zudevu", {"TprLeHiyuvTupal", "smallint", true, "0", false}},
};
const TColumnAdd a9_137[] = {
    {"TmDet", {"TprLeHiyuv", "varchar(10)", false, nullptr, false}},
};
// Repeats the HmDet part of 9.130 in the same way.
const TColumnAdd a9_138[] = {
    {"HmDet", {"TprLeHiyuv", "varchar(10)", false, nullptr, false}},
};
// Sp is varchar(10) here and in Rm2, Zudevu and TmDet, matching the key column Sp of Rm_Sp. Keep
// the widths equal, or a code valid in one table is refused by another.
const TColumnAdd a9_139[] = {
    {"HmDet", {"Sp", "varchar(10)", false, nullptr, false}},
};
// Rm2 is altered here but not created by this data.
const TColumnAdd a9_140[] = {
    {"Rm2", {"Sp", "varchar(10)", false, nullptr, false}},
};
// A remark for the single line, nullable and 250 wide.
const TColumnAdd a9_141[] = {
    {"HmDet", {"Rem", "varchar(250)", false, nullptr, false}},
};
// The third table to get Sp.
const TColumnAdd a9_142[] = {
    {"Zudevu", {"Sp", "varchar(10)", false, nullptr, false}},
};
// The fourth table to get Sp; each of the four blocks tests its own table.
const TColumnAdd a9_143[] = {
    {"TmDet", {"Sp", "varchar(10)", false, nullptr, false}},
};
// The same flag as in MashMasad, added in the next block. The upgrade gives both 0 and copies
// nothing between them.
const TColumnAdd a9_144[] = {
    {"ControlRep_MashInfo_Mon", {"TkzLefiHoz", "smallint", true, "0", false}},
};
// Default 0, as in ControlRep_MashInfo_Mon.
const TColumnAdd a9_145[] = {
    {"MashMasad", {"TkzLefiHoz", "smallint", true, "0", false}},
};
// The widths 10, 5 and 10 are those of Level3Code, Level4Code and Level5Code in ExportHmData.
// There the codes are required, here they may be null.
const TColumnAdd a9_146[] = {
    {"MashMasad", {"Code3", "varchar(10)", false, nullptr, false}},
    {"MashMasad", {"Code4", "varchar(5)", false, nullptr, false}},
    {"MashMasad", {"Code5", "varchar(10)", false, nullptr, false}},
};
// The same figure at three levels: Tpr, Tpr_Mash and Tpr_Mash_Sp. The test is on the last of them,
// so the block runs while the most detailed table lacks it.
const TColumnAdd a9_147[] = {
    {"Tpr", {"ForHit2", "double precision", false, nullptr, false}},
    {"Tpr_Mash", {"ForHit2", "double precision", false, nullptr, false}},
    {"Tpr_Mash_Sp", {"ForHit2", "double precision", false, nullptr, false}},
};
// User and time of the last change. Both are nullable: a row not changed since the upgrade has
// neither.
const TColumnAdd a9_148[] = {
    {"ItemsSpk", {"UserUpdated", "varchar(50)", false, nullptr, false}},
    {"ItemsSpk", {"TimeUpdated", "timestamp(0)", false, nullptr, false}},
};
// The same as 9.148, which makes the test on UserUpdated succeed, so nothing is added twice.
const TColumnAdd a9_149[] = {
    {"ItemsSpk", {"UserUpdated", "varchar(50)", false, nullptr, false}},
    {"ItemsSpk", {"TimeUpdated", "timestamp(0)", false, nullptr, false}},
};
// Two tables, one test: HozCompPrc.UserUpdated. The four columns come in one transaction.
const TColumnAdd a9_150[] = {
    {"HozCompPrc", {"UserUpdated", "varchar(50)", false, nullptr, false}},
    {"HozCompPrc", {"TimeUpdated", "timestamp(0)", false, nullptr, false}},
    {"HozPrPrc", {"UserUpdated", "varchar(50)", false, nullptr, false}},
    {"HozPrPrc", {"TimeUpdated", "timestamp(0)", false, nullptr, false}},
};
// Three tables get MonBasis under the test on HozComp.
const TColumnAdd a9_151[] = {
    {"HozComp", {"MonBasis", "timestamp(0)", false, nullptr, false}},
    {"HozPr", {"MonBasis", "timestamp(0)", false, nullptr, false}},
    {"HozMisgeretDet", {"MonBasis", "timestamp(0)", false, nullptr, false}},
};
// Adds what 9.151 already gives to HozMisgeretDet and uses the same test on HozComp, so it is
// passed over after that block.
const TColumnAdd a9_152[] = {
    {"HozMisgeretDet", {"MonBasis", "timestamp(0)", false, nullptr, false}},
};
// Marked hand-written: listed here for its description, not run by dataBlocks().
const TColumnAdd a9_157[] = {
    {"DumyTable", {"F1", "smallint", true, "0", false}},
};
// The first of five blocks that add conditions to SpkToSpkHH. A 0 keeps the requirement of an
// order.
const TColumnAdd a9_170[] = {
    {"SpkToSpkHH", {"AllowTmWithoutOrder", "smallint", true, "0", false}},
};
// Default 0, so existing rows are not marked.
const TColumnAdd a9_171[] = {
    {"SpkToSpkHH", {"Baayati", "smallint", true, "0", false}},
};
// The counterpart of 9.170 for Hm without Tm, also 0 at the start.
const TColumnAdd a9_172[] = {
    {"SpkToSpkHH", {"AllowHmWithoutTm", "smallint", true, "0", false}},
};
// The two flags start at 0, while EikuvFromHH is a nullable number. Rows present before the
// upgrade therefore read 0, 0 and null.
const TColumnAdd a9_173[] = {
    {"SpkToSpkHH", {"Eikuv", "smallint", true, "0", false}},
    {"SpkToSpkHH", {"EikuvFinal", "smallint", true, "0", false}},
    {"SpkToSpkHH", {"EikuvFromHH", "integer", false, nullptr, false}},
};
// Completes the set of tables with SugSevev begun in step 7, again as a nullable integer.
const TColumnAdd a9_174[] = {
    {"SpkToSpkHH", {"SugSevev", "integer", false, nullptr, false}},
};
// The nine places of Hatimot_Hoz repeated for ctHH. The sets have the same names and types, so
// code written for one table can serve the other when the table name is put in.
const TColumnAdd a9_186[] = {
    {"ctHH", {"htm1", "integer", false, nullptr, false}},
    {"ctHH", {"htm2", "integer", false, nullptr, false}},
    {"ctHH", {"htm3", "integer", false, nullptr, false}},
    {"ctHH", {"htm4", "integer", false, nullptr, false}},
    {"ctHH", {"htm5", "integer", false, nullptr, false}},
    {"ctHH", {"htm6", "integer", false, nullptr, false}},
    {"ctHH", {"htm7", "integer", false, nullptr, false}},
    {"ctHH", {"htm8", "integer", false, nullptr, false}},
    {"ctHH", {"htm9", "integer", false, nullptr, false}},
};
// The times for the nine places of ctHH, in whole seconds, tested by Tar_htm1.
const TColumnAdd a9_187[] = {
    {"ctHH", {"Tar_htm1", "timestamp(0)", false, nullptr, false}},
    {"ctHH", {"Tar_htm2", "timestamp(0)", false, nullptr, false}},
    {"ctHH", {"Tar_htm3", "timestamp(0)", false, nullptr, false}},
    {"ctHH", {"Tar_htm4", "timestamp(0)", false, nullptr, false}},
    {"ctHH", {"Tar_htm5", "timestamp(0)", false, nullptr, false}},
    {"ctHH", {"Tar_htm6", "timestamp(0)", false, nullptr, false}},
    {"ctHH", {"Tar_htm7", "timestamp(0)", false, nullptr, false}},
    {"ctHH", {"Tar_htm8", "timestamp(0)", false, nullptr, false}},
    {"ctHH", {"Tar_htm9", "timestamp(0)", false, nullptr, false}},
};
// The users for the same places. A place that is not used has null in its three columns after the
// upgrade.
const TColumnAdd a9_188[] = {
    {"ctHH", {"User_htm1", "varchar(50)", false, nullptr, false}},
    {"ctHH", {"User_htm2", "varchar(50)", false, nullptr, false}},
    {"ctHH", {"User_htm3", "varchar(50)", false, nullptr, false}},
    {"ctHH", {"User_htm4", "varchar(50)", false, nullptr, false}},
    {"ctHH", {"User_htm5", "varchar(50)", false, nullptr, false}},
    {"ctHH", {"User_htm6", "varchar(50)", false, nullptr, false}},
    {"ctHH", {"User_htm7", "varchar(50)", false, nullptr, false}},
    {"ctHH", {"User_htm8", "varchar(50)", false, nullptr, false}},
    {"ctHH", {"User_htm9", "varchar(50)", false, nullptr, false}},
};
// The third table with the nine places, after Hatimot_Hoz and ctHH.
const TColumnAdd a9_190[] = {
    {"Tpr", {"htm1", "integer", false, nullptr, false}},
    {"Tpr", {"htm2", "integer", false, nullptr, false}},
    {"Tpr", {"htm3", "integer", false, nullptr, false}},
    {"Tpr", {"htm4", "integer", false, nullptr, false}},
    {"Tpr", {"htm5", "integer", false, nullptr, false}},
    {"Tpr", {"htm6", "integer", false, nullptr, false}},
    {"Tpr", {"htm7", "integer", false, nullptr, false}},
    {"Tpr", {"htm8", "integer", false, nullptr, false}},
    {"Tpr", {"htm9", "integer", false, nullptr, false}},
};
// Same numbering as 9.190: Tar_htm9 belongs to htm9.
const TColumnAdd a9_191[] = {
    {"Tpr", {"Tar_htm1", "timestamp(0)", false, nullptr, false}},
    {"Tpr", {"Tar_htm2", "timestamp(0)", false, nullptr, false}},
    {"Tpr", {"Tar_htm3", "timestamp(0)", false, nullptr, false}},
    {"Tpr", {"Tar_htm4", "timestamp(0)", false, nullptr, false}},
    {"Tpr", {"Tar_htm5", "timestamp(0)", false, nullptr, false}},
    {"Tpr", {"Tar_htm6", "timestamp(0)", false, nullptr, false}},
    {"Tpr", {"Tar_htm7", "timestamp(0)", false, nullptr, false}},
    {"Tpr", {"Tar_htm8", "timestamp(0)", false, nullptr, false}},
    {"Tpr", {"Tar_htm9", "timestamp(0)", false, nullptr, false}},
};
// The last set of the group; across the three tables the nine blocks add 81 columns.
const TColumnAdd a9_192[] = {
    {"Tpr", {"User_htm1", "varchar(50)", false, nullptr, false}},
    {"Tpr", {"User_htm2", "varchar(50)", false, nullptr, false}},
    {"Tpr", {"User_htm3", "varchar(50)", false, nullptr, false}},
    {"Tpr", {"User_htm4", "varchar(50)", false, nullptr, false}},
    {"Tpr", {"User_htm5", "varchar(50)", false, nullptr, false}},
    {"Tpr", {"User_htm6", "varchar(50)", false, nullptr, false}},
    {"Tpr", {"User_htm7", "varchar(50)", false, nullptr, false}},
    {"Tpr", {"User_htm8", "varchar(50)", false, nullptr, false}},
    {"Tpr", {"User_htm9", "varchar(50)", false, nullptr, false}},
};
// The log for HH comes first and htmLog follows in 9.194. Entries logged before read 0.
const TColumnAdd a9_193[] = {
    {"htmLogHH", {"IsBitulSevev", "smallint", true, "0", false}},
};
// The same flag for htmLog, so both logs keep the same columns.
const TColumnAdd a9_194[] = {
    {"htmLog", {"IsBitulSevev", "smallint", true, "0", false}},
};
// The first of five tables to get EikuvHatima: ctHH, Tpr, ctHHFW, htmLogHH and htmLog. Each starts
// at 0.
const TColumnAdd a9_195[] = {
    {"ctHH", {"EikuvHatima", "smallint", true, "0", false}},
};
// Tested on Tpr, apart from ctHH.
const TColumnAdd a9_196[] = {
    {"Tpr", {"EikuvHatima", "smallint", true, "0", false}},
};
// ctHHFW gets the flag but not the nine places that ctHH has.
const TColumnAdd a9_197[] = {
    {"ctHHFW", {"EikuvHatima", "smallint", true, "0", false}},
};
// In a log the 0 given to old entries is a filler and not something recorded at the time.
const TColumnAdd a9_198[] = {
    {"htmLogHH", {"EikuvHatima", "smallint", true, "0", false}},
};
// The same holds for the old entries of htmLog.
const TColumnAdd a9_199[] = {
    {"htmLog", {"EikuvHatima", "smallint", true, "0", false}},
};
// The first of nine settings that blocks 9.200 to 9.208 add to Havarot, one block for each. Apart
// from the flag in 9.207 they are nullable texts.
const TColumnAdd a9_200[] = {
    {"Havarot", {"CodSugTnuaHeshZikuy", "varchar(10)", false, nullptr, false}},
};
// 20 characters here, while a column Hp in ExportHH_Main holds 50; a longer value from there would
// not fit.
const TColumnAdd a9_201[] = {
    {"Havarot", {"HP", "varchar(20)", false, nullptr, false}},
};
// Same width of 10 as the code in 9.200.
const TColumnAdd a9_202[] = {
    {"Havarot", {"CodSugTnuaHeshSorvek", "varchar(10)", false, nullptr, false}},
};
// A directory of 150 characters, shorter than the 250 of the directories in Setup.
const TColumnAdd a9_203[] = {
    {"Havarot", {"MonitinDir", "varchar(150)", false, nullptr, false}},
};
// The second directory, with the same limit of 150.
const TColumnAdd a9_204[] = {
    {"Havarot", {"MonitinDirGibuy", "varchar(150)", false, nullptr, false}},
};
// A nullable name of 50 characters.
const TColumnAdd a9_205[] = {
    {"Havarot", {"WizDB", "varchar(50)", false, nullptr, false}},
};
// Nullable, so a row of Havarot may have no default; the flag of 9.207 refers to this value by
// name.
const TColumnAdd a9_206[] = {
    {"Havarot", {"DfltMashHozaa", "varchar(50)", false, nullptr, false}},
};
// Starts at 0, so a default that is already in use is not altered by the upgrade.
const TColumnAdd a9_207[] = {
    {"Havarot", {"DfltMashHozaa_AddPr", "smallint", true, "0", false}},
};
// The last of the nine settings for Havarot.
const TColumnAdd a9_208[] = {
    {"Havarot", {"MamTsumot", "varchar(50)", false, nullptr, false}},
};
// Hm gets the same column in 9.211, with the same width.
const TColumnAdd a9_209[] = {
    {"ctHH", {"Archive", "varchar(50)", false, nullptr, false}},
};
// A name stored on the row of ctHH itself, beside the separate rows of ctHHFiles. It takes 250
// characters.
const TColumnAdd a9_210[] = {
    {"ctHH", {"hmFileName", "varchar(250)", false, nullptr, false}},
};
// The Hm side of 9.209.
const TColumnAdd a9_211[] = {
    {"Hm", {"Archive", "varchar(50)", false, nullptr, false}},
};
// 50 characters, where Hm_Files and bdgSaFiles have 250. The creation of ctHHFiles leaves FileName
// out, so this is the width a newly created table ends up with.
const TColumnAdd a9_212[] = {
    {"ctHHFiles", {"FileName", "varchar(50)", false, nullptr, false}},
};
// Default 0; Tpr gets the same flag in the next block.
const TColumnAdd a9_213[] = {
    {"ctHH", {"KamMeusharot", "smallint", true, "0", false}},
};
// Stored apart from ctHH, so the two can differ for related rows.
const TColumnAdd a9_214[] = {
    {"Tpr", {"KamMeusharot", "smallint", true, "0", false}},
};
// A time in whole seconds, null for rows without one. Hm and Tpr get theirs in 9.219 and 9.220.
const TColumnAdd a9_215[] = {
    {"ctHH", {"LastSeruv", "timestamp(0)", false, nullptr, false}},
};
// A nullable integer and not a flag; the flag of this group is Failed_Tupal.
const TColumnAdd a9_216[] = {
    {"HmDet", {"FailedAll", "integer", false, nullptr, false}},
};
// Null until a user is recorded.
const TColumnAdd a9_217[] = {
    {"HmDet", {"FailedUpdatedBy", "varchar(50)", false, nullptr, false}},
};
// The remark is nullable, the flag starts at 0. The test is on the remark.
const TColumnAdd a9_218[] = {
    {"HmDet", {"Failed_Rem", "varchar(250)", false, nullptr, false}},
    {"HmDet", {"Failed_Tupal", "smallint", true, "0", false}},
};
// The same nullable time as in ctHH.
const TColumnAdd a9_219[] = {
    {"Hm", {"LastSeruv", "timestamp(0)", false, nullptr, false}},
};
// The third table with LastSeruv.
const TColumnAdd a9_220[] = {
    {"Tpr", {"LastSeruv", "timestamp(0)", false, nullptr, false}},
};
// 255 characters, against 250 for most remarks here, so a full text may not fit when copied
// elsewhere.
const TColumnAdd a9_223[] = {
    {"ctParamMash", {"Rem", "varchar(255)", false, nullptr, false}},
};
// Added to htmAhrai alone; the following blocks mostly treat htmAhrai and htmAhraiHH alike.
const TColumnAdd a9_224[] = {
    {"htmAhrai", {"Email", "varchar(500)", false, nullptr, false}},
};
// Both tables in one block, tested on htmAhrai. The HOZ versions are split into 9.230 and 9.231.
const TColumnAdd a9_225[] = {
    {"htmAhrai", {"EmailLeyedia", "varchar(500)", false, nullptr, false}},
    {"htmAhraiHH", {"EmailLeyedia", "varchar(500)", false, nullptr, false}},
};
// The same name as in htmTahanot, which holds a value for each Tahana; here it can be given for a
// Pr and Tahana. It is nullable, so no value is distinct from 0.
const TColumnAdd a9_226[] = {
    {"htmAhrai", {"NidrashFrom", "double precision", false, nullptr, false}},
};
// The htmAhraiHH side of 9.226.
const TColumnAdd a9_227[] = {
    {"htmAhraiHH", {"NidrashFrom", "double precision", false, nullptr, false}},
};
// A threshold and a skip flag for HOZ. The threshold starts null, the flag 0.
const TColumnAdd a9_228[] = {
    {"htmAhraiHH", {"NidrashFrom_HOZ", "double precision", false, nullptr, false}},
    {"htmAhraiHH", {"Daleg_HOZ", "smallint", true, "0", false}},
};
// The same pair for htmAhrai, with the tables taken in the reverse order of 9.226 and 9.227, which
// has no effect on the result.
const TColumnAdd a9_229[] = {
    {"htmAhrai", {"NidrashFrom_HOZ", "double precision", false, nullptr, false}},
    {"htmAhrai", {"Daleg_HOZ", "smallint", true, "0", false}},
};
// 500 characters, as wide as EmailLeyedia, so the text can be copied across.
const TColumnAdd a9_230[] = {
    {"htmAhraiHH", {"EmailLeyedia_HOZ", "varchar(500)", false, nullptr, false}},
};
// The htmAhrai side of 9.230.
const TColumnAdd a9_231[] = {
    {"htmAhrai", {"EmailLeyedia_HOZ", "varchar(500)", false, nullptr, false}},
};
// A figure and not a switch despite the name's form: double precision and nullable.
const TColumnAdd a9_232[] = {
    {"htmAhraiHH", {"ForceInStia", "double precision", false, nullptr, false}},
};
// The htmAhrai side of 9.232.
const TColumnAdd a9_233[] = {
    {"htmAhrai", {"ForceInStia", "double precision", false, nullptr, false}},
};
// An integer like the key Tahana, null where there is nowhere to return to. The addition sets no
// foreign key, so a number is not checked against htmTahanot by it.
const TColumnAdd a9_234[] = {
    {"htmAhrai", {"ReturnToTahana", "integer", false, nullptr, false}},
};
// Default 0, so no place is skipped for existing rows.
const TColumnAdd a9_235[] = {
    {"htmAhrai", {"Daleg", "smallint", true, "0", false}},
};
// Both tables in one block; the test looks at htmAhrai.
const TColumnAdd a9_236[] = {
    {"htmAhrai", {"HitalemMeNidrashInFirstAndLast", "smallint", true, "0", false}},
    {"htmAhraiHH", {"HitalemMeNidrashInFirstAndLast", "smallint", true, "0", false}},
};
// The first of the rules that htmTahanot and htmTahanotHH get one block at a time: five names for
// two tables, ten blocks in all.
const TColumnAdd a9_237[] = {
    {"htmTahanot", {"NidrashBeRishon", "smallint", true, "0", false}},
};
// A separate flag from NidrashBeRishon; the columns allow both to be 1, so the reader decides
// which one counts.
const TColumnAdd a9_238[] = {
    {"htmTahanot", {"NidrashBeRishonAndSofi", "smallint", true, "0", false}},
};
// The htmTahanotHH side of 9.237.
const TColumnAdd a9_239[] = {
    {"htmTahanotHH", {"NidrashBeRishon", "smallint", true, "0", false}},
};
// The htmTahanotHH side of 9.238.
const TColumnAdd a9_240[] = {
    {"htmTahanotHH", {"NidrashBeRishonAndSofi", "smallint", true, "0", false}},
};
// Default 0, so places are still printed after the upgrade.
const TColumnAdd a9_241[] = {
    {"htmTahanot", {"DontPrint", "smallint", true, "0", false}},
};
// The htmTahanotHH side of 9.241.
const TColumnAdd a9_242[] = {
    {"htmTahanotHH", {"DontPrint", "smallint", true, "0", false}},
};
// The same five flags, given to both htmAhrai and htmAhraiHH in one block, ten columns under the
// test on htmAhrai.NidrashBeSofi. Existing rows read 0 in all of them, even where a rule was set
// for the Tahana in general, since nothing is copied.
const TColumnAdd a9_243[] = {
    {"htmAhrai", {"NidrashBeSofi", "smallint", true, "0", false}},
    {"htmAhrai", {"NidrashBeRishon", "smallint", true, "0", false}},
    {"htmAhrai", {"NidrashBeRishonAndSofi", "smallint", true, "0", false}},
    {"htmAhrai", {"NidrashBeMeukav", "smallint", true, "0", false}},
    {"htmAhrai", {"DontPrint", "smallint", true, "0", false}},
    {"htmAhraiHH", {"NidrashBeSofi", "smallint", true, "0", false}},
    {"htmAhraiHH", {"NidrashBeRishon", "smallint", true, "0", false}},
    {"htmAhraiHH", {"NidrashBeRishonAndSofi", "smallint", true, "0", false}},
    {"htmAhraiHH", {"NidrashBeMeukav", "smallint", true, "0", false}},
    {"htmAhraiHH", {"DontPrint", "smallint", true, "0", false}},
};
// Continues the rules for htmTahanot after the block for the Ahrai tables.
const TColumnAdd a9_244[] = {
    {"htmTahanot", {"NidrashBeSofi", "smallint", true, "0", false}},
};
// The fifth flag of htmTahanot.
const TColumnAdd a9_245[] = {
    {"htmTahanot", {"NidrashBeMeukav", "smallint", true, "0", false}},
};
// The htmTahanotHH side of 9.244.
const TColumnAdd a9_246[] = {
    {"htmTahanotHH", {"NidrashBeSofi", "smallint", true, "0", false}},
};
// The tenth and last of these blocks; both Tahanot tables now have the same five flags.
const TColumnAdd a9_247[] = {
    {"htmTahanotHH", {"NidrashBeMeukav", "smallint", true, "0", false}},
};
// Another run of rights for Users, blocks 9.248 to 9.252, each 0 at the start.
const TColumnAdd a9_248[] = {
    {"Users", {"UpdateEikuv", "smallint", true, "0", false}},
};
// Default 0.
const TColumnAdd a9_249[] = {
    {"Users", {"AllowHozZudevu", "smallint", true, "0", false}},
};
// Default 0, so existing users get no new mail because of the upgrade.
const TColumnAdd a9_250[] = {
    {"Users", {"EmailOnEishurSevev", "smallint", true, "0", false}},
};
// The HH twin of 9.250; a user may have one and not the other.
const TColumnAdd a9_251[] = {
    {"Users", {"EmailOnEishurSevevHH", "smallint", true, "0", false}},
};
// Named after the flag that 9.108 adds to ctHH. It starts at 0.
const TColumnAdd a9_252[] = {
    {"Users", {"UpdateFieldMovedToHHKizuz", "smallint", true, "0", false}},
};
// Default 1, unlike the five rights before it: existing users have it until it is taken away.
const TColumnAdd a9_253[] = {
    {"Users", {"UpdateSp", "smallint", true, "1", false}},
};
// Files attached before the column came read 0.
const TColumnAdd a9_258[] = {
    {"OrderFiles", {"Pnimi", "smallint", true, "0", false}},
};
// The first addition to ItemsNukFile, which block 9.256 creates with Item and FileName alone.
const TColumnAdd a9_259[] = {
    {"ItemsNukFile", {"Rem", "varchar(250)", false, nullptr, false}},
};
// 300 characters, 50 more than Rem, so a full remark still leaves room.
const TColumnAdd a9_260[] = {
    {"ItemsNukFile", {"RemForSelect", "varchar(300)", false, nullptr, false}},
};
// A nullable price: null means none was entered, which a comparison with 0 would miss.
const TColumnAdd a9_261[] = {
    {"ItemsNukFile", {"PrcTeken", "double precision", false, nullptr, false}},
};
// Two percentages, for price and quantity, tested by AhuzStPrc. Either may be null on its own.
const TColumnAdd a9_262[] = {
    {"ItemsNukFile", {"AhuzStPrc", "double precision", false, nullptr, false}},
    {"ItemsNukFile", {"AhuzStKam", "double precision", false, nullptr, false}},
};
// A nullable figure. The column's name is in small letters, which PostgreSQL makes of the others
// as well.
const TColumnAdd a9_263[] = {
    {"ItemsNukFile", {"sla", "double precision", false, nullptr, false}},
};
// The stamps UserUpdated and TimeUpdated have the types they have in ItemsSpk, HozCompPrc and
// HozPrPrc.
const TColumnAdd a9_264[] = {
    {"ItemsNukFile", {"UserUpdated", "varchar(50)", false, nullptr, false}},
    {"ItemsNukFile", {"TimeUpdated", "timestamp(0)", false, nullptr, false}},
};
// Default 0, so no item disappears from view through the upgrade.
const TColumnAdd a9_265[] = {
    {"ItemsNukFile", {"Haster", "smallint", true, "0", false}},
};
// Two exemptions that start at 0: an item known before the upgrade is exempt from neither.
const TColumnAdd a9_266[] = {
    {"ItemsNukFile", {"PaturTm", "smallint", true, "0", false}},
    {"ItemsNukFile", {"PaturOrder", "smallint", true, "0", false}},
};
// A nullable group name of up to 25 characters; items without a group have null, which GROUP BY
// gathers into one group.
const TColumnAdd a9_267[] = {
    {"ItemsNukFile", {"MelayGroup", "varchar(25)", false, nullptr, false}},
};
// ItemsSpkFile was created by 9.268, just before. Existing rows read 0.
const TColumnAdd a9_269[] = {
    {"ItemsSpkFile", {"InKblList", "smallint", true, "0", false}},
};
// Default 0, so rows stay in force until marked.
const TColumnAdd a9_270[] = {
    {"ItemsSpkFile", {"Mevutal", "smallint", true, "0", false}},
};
// Default 0; the level of 9.272 is stored apart and may be null while this is 1.
const TColumnAdd a9_271[] = {
    {"Users", {"Matrix_Enabled", "smallint", true, "0", false}},
};
// Nullable, so a user switched on by Matrix_Enabled may still have no level.
const TColumnAdd a9_272[] = {
    {"Users", {"Matrix_Level", "integer", false, nullptr, false}},
};
// 50 characters, as user names have elsewhere. The addition does not check the value against
// Users.
const TColumnAdd a9_273[] = {
    {"Users", {"MenahelYashir", "varchar(50)", false, nullptr, false}},
};
// The same flag as ItemsSpkFile has from 9.270, for SpkZudevu.
const TColumnAdd a9_274[] = {
    {"SpkZudevu", {"Mevutal", "smallint", true, "0", false}},
};
// 250 characters; null where no address was entered for the Pr.
const TColumnAdd a9_275[] = {
    {"Pr", {"MatrixMgrEmail", "varchar(250)", false, nullptr, false}},
};
// Same width as 9.275, but half that of EishurOrderEmail in the same table.
const TColumnAdd a9_276[] = {
    {"Pr", {"SendOrderEmail", "varchar(250)", false, nullptr, false}},
};
// Four texts for an item of one Spk, tested by Portal_Hazaa. Each may be null alone, so an item
// can have one and lack the others.
const TColumnAdd a9_277[] = {
    {"ItemsSpkFile", {"Portal_Hazaa", "varchar(250)", false, nullptr, false}},
    {"ItemsSpkFile", {"Portal_Mifrat", "varchar(250)", false, nullptr, false}},
    {"ItemsSpkFile", {"Portal_Tmuna", "varchar(250)", false, nullptr, false}},
    {"ItemsSpkFile", {"Portal_Ahrayut", "varchar(250)", false, nullptr, false}},
};
// A percentage and an integer to go with it, both nullable; a reader needs both before applying
// either.
const TColumnAdd a9_278[] = {
    {"Pr", {"TkorotMisrad_Ahuz", "double precision", false, nullptr, false}},
    {"Pr", {"TkorotMisrad_From", "integer", false, nullptr, false}},
};
// Showing and forcing are separate flags, so the columns permit a forced Sp that is not shown. The
// three start at 0.
const TColumnAdd a9_279[] = {
    {"Pr", {"ShowSpInHm", "smallint", true, "0", false}},
    {"Pr", {"ForceSpInHm", "smallint", true, "0", false}},
    {"Pr", {"ForceSpInTpr", "smallint", true, "0", false}},
};
// Default 0, so nothing is locked by the upgrade.
const TColumnAdd a9_280[] = {
    {"Pr", {"NaulLeHithashbenut", "smallint", true, "0", false}},
};
// Default 0 for each existing Pr.
const TColumnAdd a9_281[] = {
    {"Pr", {"BackToBack", "smallint", true, "0", false}},
};
// Default 0.
const TColumnAdd a9_282[] = {
    {"Pr", {"UniformItems", "smallint", true, "0", false}},
};
// A value and its message, 50 characters each and nullable; a value can stand without a message.
const TColumnAdd a9_283[] = {
    {"ctParamDesc", {"CheckVal", "varchar(50)", false, nullptr, false}},
    {"ctParamDesc", {"CheckValMsg", "varchar(50)", false, nullptr, false}},
};
// Default 1, which counts the existing rows of ctKK as approved. PostgreSQL fills them while
// altering the table and not by an UPDATE, so the row and statement triggers of ctKK do not fire
// for it.
const TColumnAdd a9_284[] = {
    {"ctKK", {"IsMeushar", "smallint", true, "1", false}},
};
// Default 1 here too, so existing rows of Zudevu need no approval afterwards.
const TColumnAdd a9_285[] = {
    {"Zudevu", {"MeusharZiud", "smallint", true, "1", false}},
};
// Default 0: existing items are not counted under this kind until marked.
const TColumnAdd a9_286[] = {
    {"ItemsNukFile", {"IsZiud", "smallint", true, "0", false}},
};
// Default 0, independent of IsZiud.
const TColumnAdd a9_287[] = {
    {"ItemsNukFile", {"IsMatrix", "smallint", true, "0", false}},
};
// Default 0 beside the 1 of IsMeushar. The two are separate columns, so whoever rejects a row has
// to set both where they should agree.
const TColumnAdd a9_288[] = {
    {"ctKK", {"IsRejected", "smallint", true, "0", false}},
};
// Null for the rows that 9.284 marked approved, since nobody approved them by hand. An existing
// row thus reads IsMeushar 1, IsRejected 0 and no name.
const TColumnAdd a9_289[] = {
    {"ctKK", {"IsMeusharBy", "varchar(50)", false, nullptr, false}},
};
// The choice of 8.6 again, this time for a Pr. It starts at 0 whatever Setup says, as nothing is
// copied.
const TColumnAdd a9_290[] = {
    {"Pr", {"AllowDivIfMeushar", "smallint", true, "0", false}},
};
// Default 0, so a second Hm for a Spk stays possible until this is set.
const TColumnAdd a9_291[] = {
    {"Setup", {"DontAllow2HmForSpk", "smallint", true, "0", false}},
};
// Null until the first update is recorded, and in whole seconds after that.
const TColumnAdd a9_292[] = {
    {"Setup", {"AutoMdd_LastUpdate", "timestamp(0)", false, nullptr, false}},
};
// Nullable integer, so no limit is distinct from a limit of 0. It is the last addition described
// here.
const TColumnAdd a9_293[] = {
    {"Setup", {"HmTarLimit", "integer", false, nullptr, false}},
};

} // namespace

// One entry gives the reference, the table, the column whose absence starts the creation, the kind
// of test, the columns, the key and the key's name. With nullptr as the name PostgreSQL picks one.
// A new entry may stand anywhere in the list, since TSchemaUpgrader::blocks() sorts by reference,
// but its key columns have to appear in its array.
const std::vector<TCreateTableBlock> &CreateTableBlocks()
{
    // Static because the upgrade keeps references to single entries for as long as the program
    // runs; a vector built on each call would leave them dangling.
    static const std::vector<TCreateTableBlock> blocks{
        {{4, 1}, "ExportHH_Main", "Pr", TTestKind::Property, c0, "Pr,Tpr,Num", nullptr},
        {{4, 2}, "ExportHH_Mash", "Pr", TTestKind::Property, c1, "Pr,Tpr,Num,Mash", nullptr},
        {{6, 8}, "HakzaaTotal", "Tar", TTestKind::Property, c2, "Tar", nullptr},
        {{7, 1}, "pklHozfiles", "Pr", TTestKind::Property, c3, "Pr,Sug,Teur", nullptr},
        {{7, 17}, "ctArvut", "Pr", TTestKind::Property, c4, "Pr,Tpr,Arvut", nullptr},
        {{7, 23}, "Hatimot_Hoz", "Pr", TTestKind::Property, c5, "Pr,Tpr,Num", nullptr},
        {{8, 32}, "Tash_Statusim", "Status", TTestKind::Property, c6, "Status", nullptr},
        {{8, 33}, "mxHadarimInDegem", "Pr", TTestKind::Property, c7, "Pr,Degem,Heder", nullptr},
        {{9, 4}, "FncRunning", "FncName", TTestKind::Property, c8, "Pr,Tpr,FncName", nullptr},
        {{9, 16}, "Setup_Ext1", "RemHachnasot", TTestKind::Property, c9, "Num", nullptr},
        // Created with its first key; block 9.26 adds IsTm and re-keys.
        {{9, 25}, "ctHH_HiyuvKbl", "Pr", TTestKind::Property, c10, "Pr,Tpr,Num,Spk,Hm,Ln", nullptr},
        {{9, 29}, "Rm_Sp", "Pr", TTestKind::Property, c11, "Pr,Spk,Mon,Mash,Sp", nullptr},
        {{9, 45}, "Hm_Files", "Pr", TTestKind::Property, c12, "Pr,Spk,Hm,Mis", nullptr},
        {{9, 46}, "bdgSaFiles", "Pr", TTestKind::Property, c13, "Pr,Sa,Mis", nullptr},
        {{9, 60}, "zdTatGrps", "TatGrp", TTestKind::Property, c14, "TatGrp,Grp", nullptr},
        {{9, 84}, "MashHH_PrCode", "MashHH", TTestKind::Property, c15, "MashHH,Pr", nullptr},
        {{9, 85}, "ctHH_UniqueMis", "Pr", TTestKind::Property, c16, "Pr,Tpr,Num", nullptr},
        {{9, 86}, "ExportHmData", "Pr", TTestKind::Length, c17, "Pr,Spk,Hm", "PK_ExportHmData"},
        {{9, 156}, "DumyTable", "Num", TTestKind::Property, c18, "Num", nullptr},
        {{9, 158}, "htmTahanotHH", "Tahana", TTestKind::Property, c19, "Tahana", nullptr},
        {{9, 159}, "htmAhraiHH", "Tahana", TTestKind::Property, c20, "Pr,Tahana", nullptr},
        {{9, 160}, "htmSugSevev", "Sug", TTestKind::Property, c21, "Sug", nullptr},
        {{9, 169}, "htmTahanotHH", "Tahana", TTestKind::Property, c22, "Tahana", nullptr},
        {{9, 175}, "ctHHFiles", "Pr", TTestKind::Property, c23, "Pr,Tpr,Num,Mis", nullptr},
        {{9, 176}, "SpkHavarotInfo", "Spk", TTestKind::Property, c24, "Spk,Hevra", nullptr},
        {{9, 177}, "MashHavarotInfo", "Mash", TTestKind::Property, c25, "Mash,Hevra", nullptr},
        {{9, 178}, "htmLog", "Pr", TTestKind::Property, c26, "Pr,Spk,Hm,Tar", nullptr},
        {{9, 179}, "htmLogHH", "Pr", TTestKind::Property, c27, "Pr,Tpr,Num,Tar", nullptr},
        {{9, 181}, "WasMovedToHH_Log", "Pr", TTestKind::Property, c28, "Pr,Spk,Hm,Tar", nullptr},
        {{9, 182}, "WasMovedToHH_Log", "Pr", TTestKind::Property, c29, "Pr,Spk,Hm,Tar", nullptr},
        {{9, 183}, "WasMovedToHH_HH_Log", "Pr", TTestKind::Property, c30, "Pr,Tpr,Num,Tar", nullptr},
        {{9, 184}, "htmTahanot", "Tahana", TTestKind::Property, c31, "Tahana", nullptr},
        {{9, 185}, "htmAhrai", "Tahana", TTestKind::Property, c32, "Pr,Tahana", nullptr},
        {{9, 189}, "Hatimot", "Pr", TTestKind::Property, c33, "Pr,Tpr,Num,Sug", nullptr},
        {{9, 255}, "ZudevuDeleted", "Ord", TTestKind::Property, c34, "Ord", nullptr},
        {{9, 256}, "ItemsNukFile", "Item", TTestKind::Property, c35, "Item", nullptr},
        {{9, 257}, "OrderFiles", "Ord", TTestKind::Property, c36, "Ord,Num", nullptr},
        {{9, 268}, "ItemsSpkFile", "Item", TTestKind::Property, c37, "Spk,Item", nullptr},
    };
    return blocks;
}

const std::vector<TAddColumnsBlock> &AddColumnsBlocks()
{
    // To add a column to databases already upgraded, give it a new entry. Putting it into an
    // existing array does not reach them, because the entry's test column is found and the whole
    // block is passed over.
    static const std::vector<TAddColumnsBlock> blocks{
        {{2, 1}, "ctHHFiles", "Sug", TTestKind::Property, false, a2_1},
        {{2, 2}, "htmAhrai", "UserName6", TTestKind::Property, false, a2_2},
        {{2, 3}, "htmAhraiHH", "UserName6", TTestKind::Property, false, a2_3},
        {{3, 1}, "Setup_Ext1", "AlwaysCheckNewFields", TTestKind::Length, false, a3_1},
        {{3, 2}, "Setup_Ext1", "SugSevevAlpiSpk", TTestKind::Length, false, a3_2},
        {{5, 1}, "ExportHH_Main", "KblCodeAcc", TTestKind::Property, false, a5_1},
        {{5, 2}, "ExportHH_Main", "Meushar", TTestKind::Property, false, a5_2},
        {{5, 3}, "ExportHH_Main", "InvoicePath", TTestKind::Property, false, a5_3},
        {{5, 4}, "ExportHH_Main", "Order_Code", TTestKind::Property, false, a5_4},
        {{6, 4}, "Hm", "Hakzaa", TTestKind::Property, false, a6_4},
        {{6, 6}, "ctHH", "Hakzaa", TTestKind::Property, false, a6_6},
        {{6, 7}, "ctHHFW", "Hakzaa", TTestKind::Property, false, a6_7},
        {{6, 9}, "HozComp", "RemHoz", TTestKind::Property, false, a6_9},
        {{6, 10}, "HozPr", "RemHoz", TTestKind::Property, false, a6_10},
        {{7, 4}, "Hm", "SugSevev", TTestKind::Length, false, a7_4},
        {{7, 5}, "ctHH", "SugSevev", TTestKind::Length, false, a7_5},
        {{7, 6}, "Tpr", "SugSevev", TTestKind::Length, false, a7_6},
        {{7, 7}, "bdgSa", "SugSevev", TTestKind::Length, false, a7_7},
        {{7, 8}, "MashMasad", "SugSevev", TTestKind::Length, false, a7_8},
        {{7, 9}, "Setup_Ext1", "HHFilesDir", TTestKind::Property, false, a7_9},
        {{7, 10}, "Setup_Ext1", "SofiRem", TTestKind::Property, false, a7_10},
        {{7, 11}, "Setup_Ext1", "HH_PDF_FilesDir", TTestKind::Property, false, a7_11},
        {{7, 12}, "Setup_Ext1", "HozFilesDir", TTestKind::Property, false, a7_12},
        {{7, 13}, "Setup_Ext1", "Hm_PDF_FilesDir", TTestKind::Property, false, a7_13},
        {{7, 14}, "Setup_Ext1", "HmFilesDir", TTestKind::Property, false, a7_14},
        {{7, 15}, "Setup_Ext1", "TmFilesDir", TTestKind::Property, false, a7_15},
        {{7, 16}, "Setup_Ext1", "OrderFilesDir", TTestKind::Property, false, a7_16},
        {{7, 18}, "ctArvut", "FileName", TTestKind::Property, false, a7_18},
        {{7, 19}, "Setup_Ext1", "Arvut_FilesDir", TTestKind::Property, false, a7_19},
        {{7, 20}, "Setup_Ext1", "Arvut_FilesDelACopy", TTestKind::Property, false, a7_20},
        {{7, 21}, "Setup_Ext1", "Arvut_Days", TTestKind::Property, false, a7_21},
        {{7, 22}, "Pr", "Arvut_MgrEmail", TTestKind::Property, false, a7_22},
        {{7, 24}, "Hatimot_Hoz", "htm1", TTestKind::Property, false, a7_24},
        {{7, 25}, "Hatimot_Hoz", "Tar_htm1", TTestKind::Property, false, a7_25},
        {{7, 26}, "Hatimot_Hoz", "User_htm1", TTestKind::Property, false, a7_26},
        {{8, 1}, "Setup", "LastHhBehahana", TTestKind::Property, false, a8_1},
        {{8, 2}, "Setup", "HHAfterSofi", TTestKind::Property, false, a8_2},
        {{8, 3}, "Setup", "ForceDrishaWithItemNuk", TTestKind::Property, false, a8_3},
        {{8, 4}, "Users", "CancelAllHatimot", TTestKind::Property, false, a8_4},
        {{8, 5}, "Users", "CancelAllHatimot_Hm", TTestKind::Property, false, a8_5},
        {{8, 6}, "Setup", "AllowDivIfMeushar", TTestKind::Property, false, a8_6},
        {{8, 7}, "Users", "MeasherSa", TTestKind::Property, false, a8_7},
        {{8, 8}, "Users", "AllowedSaHariga", TTestKind::Property, false, a8_8},
        {{8, 9}, "Users", "UpdateHmAfterEishur", TTestKind::Property, false, a8_9},
        {{8, 11}, "htmAhrai", "UserName3", TTestKind::Length, false, a8_11},
        {{8, 12}, "Users", "UpdateSaProperties", TTestKind::Property, false, a8_12},
        {{8, 13}, "Users", "UpdateDfltSa", TTestKind::Property, false, a8_13},
        {{8, 14}, "Setup", "AllowedAhuzMik", TTestKind::Property, false, a8_14},
        {{8, 15}, "Setup", "HiyuvKblFac", TTestKind::Property, false, a8_15},
        {{8, 16}, "Setup", "HiyuvKblFac2", TTestKind::Property, false, a8_16},
        {{8, 17}, "Setup", "PreventOrdWoKamToTM", TTestKind::Property, false, a8_17},
        {{8, 18}, "Setup", "SetdEmailWithOutlook", TTestKind::Property, false, a8_18},
        {{8, 19}, "Setup", "AvoidPizul", TTestKind::Property, false, a8_19},
        {{8, 20}, "Setup", "HH_PrintRikuzNewSa", TTestKind::Property, false, a8_20},
        {{8, 21}, "Setup", "SikumOnFirstPage", TTestKind::Property, false, a8_21},
        {{8, 22}, "Setup", "AddRikuzHHToHH", TTestKind::Property, false, a8_22},
        {{8, 23}, "Pr", "EishurHarigEmail", TTestKind::Property, false, a8_23},
        {{8, 24}, "Pr", "EishurOrderEmail", TTestKind::Property, false, a8_24},
        {{8, 25}, "Pr", "HafakaOrderEmail", TTestKind::Property, false, a8_25},
        {{8, 26}, "Pr", "EishurOrderAfterShiyuh", TTestKind::Property, false, a8_26},
        {{8, 27}, "Hm", "Tash_Check", TTestKind::Property, false, a8_27},
        {{8, 28}, "Hm", "HHTeurHm", TTestKind::Property, false, a8_28},
        {{8, 29}, "Hm", "Tash_Tot", TTestKind::Property, false, a8_29},
        {{8, 30}, "Hm", "Tash_Sug", TTestKind::Property, false, a8_30},
        {{8, 31}, "Hm", "Tash_Status", TTestKind::Property, false, a8_31},
        {{8, 34}, "Setup", "CheckOsek", TTestKind::Property, false, a8_34},
        {{8, 35}, "Setup", "TTS_FL", TTestKind::Property, false, a8_35},
        {{8, 36}, "Setup", "HHFilesDir", TTestKind::Property, false, a8_36},
        {{8, 37}, "Setup", "HozFilesDir", TTestKind::Property, false, a8_37},
        {{8, 38}, "Setup", "HH_PDF_FilesDir", TTestKind::Property, false, a8_38},
        {{8, 39}, "Setup", "Hm_PDF_FilesDir", TTestKind::Property, false, a8_39},
        {{8, 40}, "Setup", "HmFilesDir", TTestKind::Property, false, a8_40},
        {{8, 41}, "Setup", "TmFilesDir", TTestKind::Property, false, a8_41},
        {{8, 42}, "Setup", "DelOrderFilesAfterCopy", TTestKind::Property, false, a8_42},
        {{8, 43}, "Setup", "DelHozFilesAfterCopy", TTestKind::Property, false, a8_43},
        {{8, 44}, "Setup", "DelHHFilesAfterCopy", TTestKind::Property, false, a8_44},
        {{8, 45}, "Setup", "DelHmFilesAfterCopy", TTestKind::Property, false, a8_45},
        {{8, 46}, "Setup", "DelTmFilesAfterCopy", TTestKind::Property, false, a8_46},
        {{9, 1}, "Setup_Ext1", "SaveFilesOnCloud", TTestKind::Property, false, a9_1},
        {{9, 2}, "Setup_Ext1", "SendHHToKbl", TTestKind::Property, false, a9_2},
        {{9, 3}, "Setup_Ext1", "SendHmToSetControl", TTestKind::Property, false, a9_3},
        {{9, 5}, "Users", "Dunra4_Stop", TTestKind::Length, false, a9_5},
        {{9, 6}, "Mdd", "Cbs_Code", TTestKind::Property, false, a9_6},
        {{9, 7}, "SpkToSpkHH", "HithashevBeKamOrder", TTestKind::Property, false, a9_7},
        {{9, 8}, "SpkToSpkHH", "HideWebItems", TTestKind::Property, false, a9_8},
        {{9, 9}, "SpkToSpkHH", "EmailForMatrizaZudevu", TTestKind::Property, false, a9_9},
        {{9, 10}, "SpkToSpkHH", "IsPortal", TTestKind::Property, false, a9_10},
        {{9, 11}, "SpkToSpkHH", "portal_only_hm", TTestKind::Property, false, a9_11},
        {{9, 12}, "Hm", "portal_only_hm", TTestKind::Property, false, a9_12},
        {{9, 13}, "SpkToSpkHH", "DateModifiedIsPortal", TTestKind::Property, false, a9_13},
        {{9, 14}, "SpkToSpkHH", "TokefRishayon", TTestKind::Property, false, a9_14},
        {{9, 15}, "ctHozFiles", "ShowInPortal", TTestKind::Property, false, a9_15},
        {{9, 17}, "Setup_Ext1", "HHSikum_HideTotHoz", TTestKind::Property, false, a9_17},
        {{9, 18}, "Setup_Ext1", "HHSikum_HideTotHoz", TTestKind::Property, false, a9_18},
        {{9, 19}, "Pr", "RemGen", TTestKind::Property, false, a9_19},
        {{9, 20}, "Tpr", "DaysToApprove", TTestKind::Property, false, a9_20},
        {{9, 21}, "ctHH", "AmountToReduce", TTestKind::Property, false, a9_21},
        {{9, 22}, "ctHH", "MaslulPortal", TTestKind::Property, false, a9_22},
        {{9, 23}, "ctMikdamot", "MaslulPortal", TTestKind::Property, false, a9_23},
        {{9, 24}, "ctMikdamot", "status_manual_hm", TTestKind::Property, false, a9_24},
        {{9, 26}, "ctHH_HiyuvKbl", "IsTm", TTestKind::Property, true, a9_26},
        {{9, 27}, "ctHH_HiyuvKbl", "Mash", TTestKind::Property, false, a9_27},
        {{9, 28}, "ctHH_HiyuvKbl_2", "Mash", TTestKind::Property, false, a9_28},
        {{9, 47}, "Setup", "AutoMdd_BniaMM", TTestKind::Property, false, a9_47},
        {{9, 48}, "Setup", "DfltTTS_Sofi", TTestKind::Property, false, a9_48},
        {{9, 50}, "Users", "EditOrderHuzman", TTestKind::Property, false, a9_50},
        {{9, 51}, "Users", "tkzUpdtLink", TTestKind::Property, false, a9_51},
        {{9, 52}, "Users", "DontHafakaForNotLeHafaka", TTestKind::Property, false, a9_52},
        {{9, 53}, "Users", "NotLeHafaka", TTestKind::Property, false, a9_53},
        {{9, 54}, "Users", "PtorLefiItemNukOnly", TTestKind::Property, false, a9_54},
        {{9, 55}, "Users", "DoReHafakaToLoMeushar", TTestKind::Property, false, a9_55},
        {{9, 56}, "Users", "DoReHafakaToLoMeusharFW", TTestKind::Property, false, a9_56},
        {{9, 57}, "Users", "NID", TTestKind::Property, false, a9_57},
        {{9, 58}, "Users", "EidkunMoedTashHH", TTestKind::Property, false, a9_58},
        {{9, 59}, "Users", "Tel", TTestKind::Property, false, a9_59},
        {{9, 61}, "Zudevu", "DeletedBy", TTestKind::Property, false, a9_61},
        {{9, 62}, "Zudevu", "FacItemKblToNuk", TTestKind::Property, false, a9_62},
        {{9, 65}, "WasMovedToHH_Log", "Dumy1", TTestKind::Property, true, a9_65},
        {{9, 68}, "Hm", "BaseInvoiceEntryidKizuz", TTestKind::Property, false, a9_68},
        {{9, 69}, "Hm", "TashlumMerosh", TTestKind::Property, false, a9_69},
        {{9, 70}, "Hm", "WasPrinted", TTestKind::Property, false, a9_70},
        {{9, 71}, "Users", "CannotDoNewHH_1", TTestKind::Length, false, a9_71},
        {{9, 72}, "Users", "DhiyatHM", TTestKind::Length, false, a9_72},
        {{9, 73}, "Users", "CannotDoNewHH_2", TTestKind::Length, false, a9_73},
        {{9, 74}, "Users", "UpdateYm", TTestKind::Length, false, a9_74},
        {{9, 76}, "Setup", "HH_PDF_FilesDir", TTestKind::Property, false, a9_76},
        {{9, 77}, "Setup_Ext1", "bdgSa_FilesDir", TTestKind::Property, false, a9_77},
        {{9, 78}, "Setup_Ext1", "SapServerUserName", TTestKind::Property, false, a9_78},
        {{9, 79}, "Setup_Ext1", "DelbdgSa_FilesAfterCopy", TTestKind::Property, false, a9_79},
        {{9, 80}, "Setup_Ext1", "MtrxCrtTpr", TTestKind::Property, false, a9_80},
        {{9, 81}, "Users", "UpdateMam", TTestKind::Property, false, a9_81},
        {{9, 82}, "Setup", "Hm_PDF_FilesDir", TTestKind::Property, false, a9_82},
        {{9, 87}, "ExportHmData", "Tpr", TTestKind::Property, false, a9_87},
        {{9, 88}, "SpkZudevu", "WasPrinted", TTestKind::Property, false, a9_88},
        {{9, 89}, "Setup_Ext1", "LogoTopMargin", TTestKind::Property, false, a9_89},
        {{9, 90}, "Users", "mtxWithoutEishurHarig", TTestKind::Property, false, a9_90},
        {{9, 91}, "Users", "mtxChangePrc", TTestKind::Property, false, a9_91},
        {{9, 92}, "Setup_Ext1", "SavePdfAfterHafaka", TTestKind::Property, false, a9_92},
        {{9, 93}, "Setup_Ext1", "BafolaMeHozTakeTkz", TTestKind::Property, false, a9_93},
        {{9, 94}, "Setup_Ext1", "HiyuvKbl_MashBafoal", TTestKind::Property, false, a9_94},
        {{9, 95}, "Setup_Ext1", "FilesDirSaveLink", TTestKind::Property, false, a9_95},
        {{9, 96}, "Setup_Ext1", "FilesDirOfficeLight", TTestKind::Property, false, a9_96},
        {{9, 97}, "Setup_Ext1", "LogoWithoutStretch", TTestKind::Property, false, a9_97},
        {{9, 98}, "Setup_Ext1", "LockItemTeur", TTestKind::Property, false, a9_98},
        {{9, 99}, "Setup_Ext1", "RishumHmBeforeHatimot", TTestKind::Property, false, a9_99},
        {{9, 100}, "Setup_Ext1", "TmFromPortal", TTestKind::Property, false, a9_100},
        {{9, 101}, "Setup", "AllowItemInfoChange", TTestKind::Property, false, a9_101},
        {{9, 102}, "Setup", "SapFormat", TTestKind::Property, false, a9_102},
        {{9, 103}, "Setup", "SapFormat_M4U", TTestKind::Property, false, a9_103},
        {{9, 104}, "Setup", "ZoomFormat", TTestKind::Property, false, a9_104},
        {{9, 105}, "Setup", "ZoomFormat2", TTestKind::Property, false, a9_105},
        {{9, 106}, "Setup", "ACC_RishumLoHatum", TTestKind::Property, false, a9_106},
        {{9, 107}, "Setup", "HagblatHafaka", TTestKind::Property, false, a9_107},
        {{9, 108}, "ctHH", "MovedToHHKizuz", TTestKind::Property, false, a9_108},
        {{9, 109}, "ctHH", "MovedToHHTar", TTestKind::Property, false, a9_109},
        {{9, 110}, "Setup", "HagblatHafakaFor", TTestKind::Property, false, a9_110},
        {{9, 111}, "Setup", "HagblatHafaka2", TTestKind::Property, false, a9_111},
        {{9, 112}, "Havarot", "SAP_DB_2", TTestKind::Length, false, a9_112},
        {{9, 113}, "Havarot", "ZoomRishumFileName", TTestKind::Length, false, a9_113},
        {{9, 115}, "Mabat", "Pr", TTestKind::Property, false, a9_115},
        {{9, 121}, "Users", "Tpr_HahnasotYazam", TTestKind::Length, false, a9_121},
        {{9, 122}, "Users", "UpdatePirteyHeshbon", TTestKind::Length, false, a9_122},
        {{9, 123}, "Users", "UpdatePirteyHeshbonFW", TTestKind::Length, false, a9_123},
        {{9, 124}, "Users", "KanyanLeloEishur", TTestKind::Length, false, a9_124},
        {{9, 125}, "Users", "Zudevu_IsMeasherZiud", TTestKind::Length, false, a9_125},
        {{9, 126}, "Users", "DeleteHM", TTestKind::Length, false, a9_126},
        {{9, 127}, "Users", "UpdateHozMddVal", TTestKind::Length, false, a9_127},
        {{9, 128}, "Users", "PrintOrderWithPrc", TTestKind::Length, false, a9_128},
        {{9, 129}, "Users", "Control_ReadOnlySystem", TTestKind::Length, false, a9_129},
        {{9, 130}, "Zudevu", "TprLeHiyuv", TTestKind::Property, false, a9_130},
        {{9, 131}, "ctKK", "TprLeHiyuv", TTestKind::Property, false, a9_131},
        {{9, 132}, "Tpr", "TprLeTkorot", TTestKind::Property, false, a9_132},
        {{9, 133}, "Tm", "TprLeHiyuv", TTestKind::Property, false, a9_133},
        {{9, 134}, "Tm", "TK_Makor_Portal", TTestKind::Property, false, a9_134},
        {{9, 135}, "Tm", "TprLeHiyuv", TTestKind::Property, false, a9_135},
        {{9, 136}, "Zudevu", "TprLeHiyuvTupal", TTestKind::Property, false, a9_136},
        {{9, 137}, "Zudevu", "TprLeHiyuv", TTestKind::Property, false, a9_137},
        {{9, 138}, "Zudevu", "TprLeHiyuv", TTestKind::Property, false, a9_138},
        {{9, 139}, "HmDet", "Sp", TTestKind::Property, false, a9_139},
        {{9, 140}, "Rm2", "Sp", TTestKind::Property, false, a9_140},
        {{9, 141}, "HmDet", "Rem", TTestKind::Property, false, a9_141},
        {{9, 142}, "Zudevu", "Sp", TTestKind::Property, false, a9_142},
        {{9, 143}, "TmDet", "Sp", TTestKind::Property, false, a9_143},
        {{9, 144}, "ControlRep_MashInfo_Mon", "TkzLefiHoz", TTestKind::Property, false, a9_144},
        {{9, 145}, "MashMasad", "TkzLefiHoz", TTestKind::Property, false, a9_145},
        {{9, 146}, "MashMasad", "Code3", TTestKind::Property, false, a9_146},
        {{9, 147}, "Tpr_Mash_Sp", "ForHit2", TTestKind::Length, false, a9_147},
        {{9, 148}, "ItemsSpk", "UserUpdated", TTestKind::Length, false, a9_148},
        {{9, 149}, "ItemsSpk", "UserUpdated", TTestKind::Length, false, a9_149},
        {{9, 150}, "HozCompPrc", "UserUpdated", TTestKind::Length, false, a9_150},
        {{9, 151}, "HozComp", "MonBasis", TTestKind::Length, false, a9_151},
        {{9, 152}, "HozComp", "MonBasis", TTestKind::Length, false, a9_152},
        {{9, 157}, "DumyTable", "F1", TTestKind::Length, true, a9_157},
        {{9, 170}, "SpkToSpkHH", "AllowTmWithoutOrder", TTestKind::Length, false, a9_170},
        {{9, 171}, "SpkToSpkHH", "Baayati", TTestKind::Length, false, a9_171},
        {{9, 172}, "SpkToSpkHH", "AllowHmWithoutTm", TTestKind::Length, false, a9_172},
        {{9, 173}, "SpkToSpkHH", "Eikuv", TTestKind::Length, false, a9_173},
        {{9, 174}, "SpkToSpkHH", "SugSevev", TTestKind::Length, false, a9_174},
        {{9, 186}, "ctHH", "htm1", TTestKind::Property, false, a9_186},
        {{9, 187}, "ctHH", "Tar_htm1", TTestKind::Property, false, a9_187},
        {{9, 188}, "ctHH", "User_htm1", TTestKind::Property, false, a9_188},
        {{9, 190}, "Tpr", "htm1", TTestKind::Property, false, a9_190},
        {{9, 191}, "Tpr", "Tar_htm1", TTestKind::Property, false, a9_191},
        {{9, 192}, "Tpr", "User_htm1", TTestKind::Property, false, a9_192},
        {{9, 193}, "htmLogHH", "IsBitulSevev", TTestKind::Length, false, a9_193},
        {{9, 194}, "htmLog", "IsBitulSevev", TTestKind::Length, false, a9_194},
        {{9, 195}, "ctHH", "EikuvHatima", TTestKind::Length, false, a9_195},
        {{9, 196}, "Tpr", "EikuvHatima", TTestKind::Length, false, a9_196},
        {{9, 197}, "ctHHFW", "EikuvHatima", TTestKind::Length, false, a9_197},
        {{9, 198}, "htmLogHH", "EikuvHatima", TTestKind::Length, false, a9_198},
        {{9, 199}, "htmLog", "EikuvHatima", TTestKind::Length, false, a9_199},
        {{9, 200}, "Havarot", "CodSugTnuaHeshZikuy", TTestKind::Length, false, a9_200},
        {{9, 201}, "Havarot", "HP", TTestKind::Length, false, a9_201},
        {{9, 202}, "Havarot", "CodSugTnuaHeshSorvek", TTestKind::Length, false, a9_202},
        {{9, 203}, "Havarot", "MonitinDir", TTestKind::Length, false, a9_203},
        {{9, 204}, "Havarot", "MonitinDirGibuy", TTestKind::Length, false, a9_204},
        {{9, 205}, "Havarot", "WizDB", TTestKind::Length, false, a9_205},
        {{9, 206}, "Havarot", "DfltMashHozaa", TTestKind::Length, false, a9_206},
        {{9, 207}, "Havarot", "DfltMashHozaa_AddPr", TTestKind::Length, false, a9_207},
        {{9, 208}, "Havarot", "MamTsumot", TTestKind::Length, false, a9_208},
        {{9, 209}, "ctHH", "Archive", TTestKind::Length, false, a9_209},
        {{9, 210}, "ctHH", "hmFileName", TTestKind::Length, false, a9_210},
        {{9, 211}, "Hm", "Archive", TTestKind::Length, false, a9_211},
        {{9, 212}, "ctHHFiles", "FileName", TTestKind::Length, false, a9_212},
        {{9, 213}, "ctHH", "KamMeusharot", TTestKind::Length, false, a9_213},
        {{9, 214}, "Tpr", "KamMeusharot", TTestKind::Length, false, a9_214},
        {{9, 215}, "ctHH", "LastSeruv", TTestKind::Length, false, a9_215},
        {{9, 216}, "HmDet", "FailedAll", TTestKind::Length, false, a9_216},
        {{9, 217}, "HmDet", "FailedUpdatedBy", TTestKind::Length, false, a9_217},
        {{9, 218}, "HmDet", "Failed_Rem", TTestKind::Length, false, a9_218},
        {{9, 219}, "Hm", "LastSeruv", TTestKind::Length, false, a9_219},
        {{9, 220}, "Tpr", "LastSeruv", TTestKind::Length, false, a9_220},
        {{9, 223}, "ctParamMash", "Rem", TTestKind::Length, false, a9_223},
        {{9, 224}, "htmAhrai", "Email", TTestKind::Length, false, a9_224},
        {{9, 225}, "htmAhrai", "EmailLeyedia", TTestKind::Length, false, a9_225},
        {{9, 226}, "htmAhrai", "NidrashFrom", TTestKind::Length, false, a9_226},
        {{9, 227}, "htmAhraiHH", "NidrashFrom", TTestKind::Length, false, a9_227},
        {{9, 228}, "htmAhraiHH", "NidrashFrom_HOZ", TTestKind::Length, false, a9_228},
        {{9, 229}, "htmAhrai", "NidrashFrom_HOZ", TTestKind::Length, false, a9_229},
        {{9, 230}, "htmAhraiHH", "EmailLeyedia_HOZ", TTestKind::Length, false, a9_230},
        {{9, 231}, "htmAhrai", "EmailLeyedia_HOZ", TTestKind::Length, false, a9_231},
        {{9, 232}, "htmAhraiHH", "ForceInStia", TTestKind::Length, false, a9_232},
        {{9, 233}, "htmAhrai", "ForceInStia", TTestKind::Length, false, a9_233},
        {{9, 234}, "htmAhrai", "ReturnToTahana", TTestKind::Length, false, a9_234},
        {{9, 235}, "htmAhrai", "Daleg", TTestKind::Length, false, a9_235},
        {{9, 236}, "htmAhrai", "HitalemMeNidrashInFirstAndLast", TTestKind::Length, false, a9_236},
        {{9, 237}, "htmTahanot", "NidrashBeRishon", TTestKind::Length, false, a9_237},
        {{9, 238}, "htmTahanot", "NidrashBeRishonAndSofi", TTestKind::Length, false, a9_238},
        {{9, 239}, "htmTahanotHH", "NidrashBeRishon", TTestKind::Length, false, a9_239},
        {{9, 240}, "htmTahanotHH", "NidrashBeRishonAndSofi", TTestKind::Length, false, a9_240},
        {{9, 241}, "htmTahanot", "DontPrint", TTestKind::Length, false, a9_241},
        {{9, 242}, "htmTahanotHH", "DontPrint", TTestKind::Length, false, a9_242},
        {{9, 243}, "htmAhrai", "NidrashBeSofi", TTestKind::Length, false, a9_243},
        {{9, 244}, "htmTahanot", "NidrashBeSofi", TTestKind::Length, false, a9_244},
        {{9, 245}, "htmTahanot", "NidrashBeMeukav", TTestKind::Length, false, a9_245},
        {{9, 246}, "htmTahanotHH", "NidrashBeSofi", TTestKind::Length, false, a9_246},
        {{9, 247}, "htmTahanotHH", "NidrashBeMeukav", TTestKind::Length, false, a9_247},
        {{9, 248}, "Users", "UpdateEikuv", TTestKind::Length, false, a9_248},
        {{9, 249}, "Users", "AllowHozZudevu", TTestKind::Length, false, a9_249},
        {{9, 250}, "Users", "EmailOnEishurSevev", TTestKind::Length, false, a9_250},
        {{9, 251}, "Users", "EmailOnEishurSevevHH", TTestKind::Length, false, a9_251},
        {{9, 252}, "Users", "UpdateFieldMovedToHHKizuz", TTestKind::Length, false, a9_252},
        {{9, 253}, "Users", "UpdateSp", TTestKind::Length, false, a9_253},
        {{9, 258}, "OrderFiles", "Pnimi", TTestKind::Length, false, a9_258},
        {{9, 259}, "ItemsNukFile", "Rem", TTestKind::Length, false, a9_259},
        {{9, 260}, "ItemsNukFile", "RemForSelect", TTestKind::Length, false, a9_260},
        {{9, 261}, "ItemsNukFile", "PrcTeken", TTestKind::Length, false, a9_261},
        {{9, 262}, "ItemsNukFile", "AhuzStPrc", TTestKind::Length, false, a9_262},
        {{9, 263}, "ItemsNukFile", "sla", TTestKind::Length, false, a9_263},
        {{9, 264}, "ItemsNukFile", "UserUpdated", TTestKind::Length, false, a9_264},
        {{9, 265}, "ItemsNukFile", "Haster", TTestKind::Length, false, a9_265},
        {{9, 266}, "ItemsNukFile", "PaturTm", TTestKind::Length, false, a9_266},
        {{9, 267}, "ItemsNukFile", "MelayGroup", TTestKind::Length, false, a9_267},
        {{9, 269}, "ItemsSpkFile", "InKblList", TTestKind::Length, false, a9_269},
        {{9, 270}, "ItemsSpkFile", "Mevutal", TTestKind::Length, false, a9_270},
        {{9, 271}, "Users", "Matrix_Enabled", TTestKind::Length, false, a9_271},
        {{9, 272}, "Users", "Matrix_Level", TTestKind::Length, false, a9_272},
        {{9, 273}, "Users", "MenahelYashir", TTestKind::Length, false, a9_273},
        {{9, 274}, "SpkZudevu", "Mevutal", TTestKind::Property, false, a9_274},
        {{9, 275}, "Pr", "MatrixMgrEmail", TTestKind::Property, false, a9_275},
        {{9, 276}, "Pr", "SendOrderEmail", TTestKind::Property, false, a9_276},
        {{9, 277}, "ItemsSpkFile", "Portal_Hazaa", TTestKind::Property, false, a9_277},
        {{9, 278}, "Pr", "TkorotMisrad_Ahuz", TTestKind::Property, false, a9_278},
        {{9, 279}, "Pr", "ShowSpInHm", TTestKind::Property, false, a9_279},
        {{9, 280}, "Pr", "NaulLeHithashbenut", TTestKind::Property, false, a9_280},
        {{9, 281}, "Pr", "BackToBack", TTestKind::Property, false, a9_281},
        {{9, 282}, "Pr", "UniformItems", TTestKind::Property, false, a9_282},
        {{9, 283}, "ctParamDesc", "CheckVal", TTestKind::Property, false, a9_283},
        {{9, 284}, "ctKK", "IsMeushar", TTestKind::Property, false, a9_284},
        {{9, 285}, "Zudevu", "MeusharZiud", TTestKind::Property, false, a9_285},
        {{9, 286}, "ItemsNukFile", "IsZiud", TTestKind::Property, false, a9_286},
        {{9, 287}, "ItemsNukFile", "IsMatrix", TTestKind::Property, false, a9_287},
        {{9, 288}, "ctKK", "IsRejected", TTestKind::Property, false, a9_288},
        {{9, 289}, "ctKK", "IsMeusharBy", TTestKind::Property, false, a9_289},
        {{9, 290}, "Pr", "AllowDivIfMeushar", TTestKind::Property, false, a9_290},
        {{9, 291}, "Setup", "DontAllow2HmForSpk", TTestKind::Property, false, a9_291},
        {{9, 292}, "Setup", "AutoMdd_LastUpdate", TTestKind::Property, false, a9_292},
        {{9, 293}, "Setup", "HmTarLimit", TTestKind::Property, false, a9_293},
    };
    return blocks;
}
