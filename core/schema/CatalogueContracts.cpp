// The tables of the contracts, bills and budget side of the project schema
// that the base list does not hold (see SchemaCatalogue.h).

#include "CatalogueParts.h"

namespace {

// Describes 82 database tables as constant data and adds them to a catalogue supplied by the
// caller. Each array holds one table's columns as name, SQL type, required flag, default text and
// a last flag that is false throughout. AppendContractTables then pairs each array with a table
// name and a comma-separated key. The pairing rests on the array number alone, and the keys are
// plain strings, so the compiler notices neither a swapped array nor a misspelt key column. A
// column named in a key has its required flag set here, and so does a column with a default.
const TColumnSpec c0[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Mash", "varchar(6)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Teur", "varchar(250)", false, nullptr, false},
    {"Kam", "double precision", false, nullptr, false}, {"Prc", "double precision", false, nullptr, false},
    {"Nehtam", "smallint", true, "0", false}, {"Ym", "varchar(3)", false, nullptr, false},
    {"Sp", "varchar(10)", false, nullptr, false}, {"Shamranut", "smallint", true, "0", false},
};
// Close to c0 but not interchangeable with it: there is no Nehtam, and Ym comes before Kam instead
// of after Prc. A statement that relies on column position rather than names cannot be shared
// between the two tables.
const TColumnSpec c1[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Mash", "varchar(6)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Teur", "varchar(250)", false, nullptr, false},
    {"Ym", "varchar(3)", false, nullptr, false}, {"Kam", "double precision", false, nullptr, false},
    {"Prc", "double precision", false, nullptr, false}, {"Sp", "varchar(10)", false, nullptr, false},
    {"Shamranut", "smallint", true, "0", false},
};
// TprKbl is in the key beside Tpr, so one Tpr can have several rows, one for each TprKbl.
// AhuzTosefet and Mikum belong to that pair, not to Tpr alone.
const TColumnSpec c2[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"TprKbl", "varchar(10)", true, nullptr, false}, {"Teur", "varchar(250)", false, nullptr, false},
    {"AhuzTosefet", "double precision", false, nullptr, false}, {"Mikum", "double precision", false, nullptr, false},
};
// Every column is part of the key, so a row has nothing to update: a link between Num and NumKbl
// is either present or absent. Changing a link means changing the key itself.
const TColumnSpec c3[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"TprKbl", "varchar(10)", true, nullptr, false},
    {"NumKbl", "integer", true, nullptr, false},
};
// The key takes in both sides, Tpr, Sa, Sp and TprTkz, SaTkz, SpTkz. One source can therefore be
// split over several targets, each with its own Ahuz; for example, two rows that differ only in
// SpTkz can hold 40 and 60. Dropping a Tkz column from the key would make such rows collide.
const TColumnSpec c4[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Sa", "varchar(15)", true, nullptr, false}, {"Sp", "varchar(10)", true, nullptr, false},
    {"TprTkz", "varchar(10)", true, nullptr, false}, {"SaTkz", "varchar(15)", true, nullptr, false},
    {"SpTkz", "varchar(10)", true, nullptr, false}, {"Ahuz", "double precision", false, nullptr, false},
};
// Holds the heading of each List, while c6 holds its members under the same Pr, Tpr and List. The
// three columns must keep the same types in both arrays for the rows to match.
const TColumnSpec c5[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"List", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// The key covers all four columns, so a given Sa appears at most once in a List but may appear in
// several lists.
const TColumnSpec c6[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"List", "integer", true, nullptr, false}, {"Sa", "varchar(15)", true, nullptr, false},
};
// All seven flags are required and default to 0, so an insert that gives only SugSa and SugTpr is
// complete and leaves every option off. There is no Pr here: the settings are shared by all
// projects.
const TColumnSpec c7[] = {
    {"SugSa", "integer", true, nullptr, false}, {"SugTpr", "integer", true, nullptr, false},
    {"DoHit", "smallint", true, "0", false}, {"DoEikavon", "smallint", true, "0", false},
    {"DoMik", "smallint", true, "0", false}, {"DoHaf", "smallint", true, "0", false},
    {"DoHan", "smallint", true, "0", false}, {"DoSikum", "smallint", true, "0", false},
    {"IsMeushar", "smallint", true, "0", false},
};
// The first three key columns have the names and types of the bdgTahshiv key in c41, and aKey lets
// several rows stand against one of its rows. Tar is required but outside the key, so two rows may
// carry the same Tar as long as aKey differs. Sa is an integer in this table, not text as in c4.
const TColumnSpec c8[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Sa", "integer", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"aKey", "integer", true, nullptr, false},
    {"Tar", "timestamp(0)", true, nullptr, false}, {"Kam", "double precision", false, nullptr, false},
    {"Prc", "double precision", false, nullptr, false}, {"Tot", "double precision", false, nullptr, false},
    {"Fac", "double precision", false, nullptr, false}, {"Rem", "varchar(250)", false, nullptr, false},
};
// Hadarim is a double precision key column, so fractional values such as 3.5 get rows of their
// own. A lookup by equality needs exactly the stored value; 3.5 does not find a row stored as 3.
const TColumnSpec c9[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Hadarim", "double precision", true, nullptr, false},
    {"TosefetPrc", "double precision", false, nullptr, false},
};
// Tipus, Sug, Kivun and Status have the types of the keys in c11 to c14, where the texts are held,
// and Tipus has to be looked up together with Pr. They are optional, so an inner join to those
// tables drops rows where they are null. Hadarim is optional too, although the same column is a
// required key in c9; a null here equals no row there.
const TColumnSpec c10[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Dira", "integer", true, nullptr, false},
    {"Koma", "integer", false, nullptr, false}, {"Tipus", "integer", false, nullptr, false},
    {"Sug", "integer", false, nullptr, false}, {"Hazit", "smallint", true, "0", false},
    {"Kivun", "integer", false, nullptr, false}, {"Hadarim", "double precision", false, nullptr, false},
    {"mrPladelet", "double precision", false, nullptr, false},
    {"mrMahsan", "double precision", false, nullptr, false}, {"Hanayot", "integer", false, nullptr, false},
    {"mrMirpeset", "double precision", false, nullptr, false}, {"Prc", "double precision", false, nullptr, false},
    {"Rem", "varchar(50)", false, nullptr, false}, {"Status", "integer", false, nullptr, false},
    {"ShemRohesh", "varchar(50)", false, nullptr, false}, {"TarRehisha", "timestamp(0)", false, nullptr, false},
    {"DiratYehus", "integer", false, nullptr, false},
};
// Unlike the three lookup tables that follow, this one has Pr in its key. Tipus 1 in one project
// and Tipus 1 in another are different rows with their own Teur.
const TColumnSpec c11[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tipus", "integer", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false},
};
// Has the same columns as c45 and c55 but serves a different table. The three arrays stay separate
// so that a column added to one table does not appear in the others.
const TColumnSpec c12[] = {
    {"Sug", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
const TColumnSpec c13[] = {
    {"Kivun", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
const TColumnSpec c14[] = {
    {"Status", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// Tkz is kept for each Sp within a Tpr and may be null, so a sum over it needs to allow for rows
// that have no value yet.
const TColumnSpec c15[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Sp", "varchar(10)", true, nullptr, false}, {"Tkz", "double precision", false, nullptr, false},
};
const TColumnSpec c16[] = {
    {"Mahoz", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// Grp is an integer here, while the bdgGrp table in c78 has a Grp of type varchar(10) under Pr.
// The two are separate code sets in spite of the shared name.
const TColumnSpec c17[] = {
    {"Grp", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// SaParam is in the key with Sa, so one Sa can have many rows, one for each SaParam. With no
// column outside the key, recording the same pair twice would be a duplicate key.
const TColumnSpec c18[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Sa", "varchar(15)", true, nullptr, false}, {"SaParam", "varchar(15)", true, nullptr, false},
};
// A bare list of Sp values for each Pr and Tpr: the presence of the row is the whole information,
// so an entry is removed by deleting it, not by clearing a flag.
const TColumnSpec c19[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Sp", "varchar(10)", true, nullptr, false},
};
// One column that is also the whole key, which makes the table a set of Pr values in which each
// can appear once.
const TColumnSpec c20[] = {
    {"Pr", "varchar(10)", true, nullptr, false},
};
// Tar is outside the key, so there is one Prc for each Country and Mash and no series by date. A
// newer price takes the place of the old one in the same row.
const TColumnSpec c21[] = {
    {"Country", "integer", true, nullptr, false}, {"Mash", "varchar(6)", true, nullptr, false},
    {"Prc", "double precision", false, nullptr, false}, {"Tar", "timestamp(0)", false, nullptr, false},
};
const TColumnSpec c22[] = {
    {"Country", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// Sp is part of the key, so it cannot be left empty. Its default is the SQL text '*', with the
// quotes inside the C++ string because the value is a character literal; numeric defaults such as
// "0" need none. A row inserted without Sp is thus stored under '*', and a sum over all Sp values
// would add that row to any others with the same Pr, Mon and Mash.
const TColumnSpec c23[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Mon", "timestamp(0)", true, nullptr, false},
    {"Mash", "varchar(6)", true, nullptr, false}, {"Total_Alut", "double precision", false, nullptr, false},
    {"Tkz_AdKo_Kam", "double precision", false, nullptr, false},
    {"Tkz_Adko_Alut", "double precision", false, nullptr, false},
    {"Nizul_AdKo_Kam", "double precision", false, nullptr, false},
    {"Nizul_Adko_Alut", "double precision", false, nullptr, false}, {"Sp", "varchar(10)", true, "'*'", false},
    {"TkzMekori_All_Alut", "double precision", false, nullptr, false},
    {"Tkz_All_Alut", "double precision", false, nullptr, false},
};
// Keyed by Pr and Mon only, without the Mash and Sp of c23. Joining the two tables repeats
// TotIncome on every matching c23 row, so it must not be summed after such a join.
const TColumnSpec c24[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Mon", "timestamp(0)", true, nullptr, false},
    {"TotIncome", "double precision", false, nullptr, false},
};
// TashNum is text and closes the key, so several rows can stand under one Num, and '7' and '07'
// are different rows. Atidi is the one column outside the key that always has a value, 0 by
// default; the dates, totals and codes may be null.
const TColumnSpec c25[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"TashNum", "varchar(20)", true, nullptr, false},
    {"TarKabala", "timestamp(0)", false, nullptr, false}, {"TarPiraon", "timestamp(0)", false, nullptr, false},
    {"Total", "double precision", false, nullptr, false}, {"Total2", "double precision", false, nullptr, false},
    {"Rem", "varchar(250)", false, nullptr, false}, {"Atidi", "smallint", true, "0", false},
    {"OfenTash", "integer", false, nullptr, false}, {"Sug", "integer", false, nullptr, false},
};
// One Total for each Num. c27 starts with the same three key columns but adds Hm, so it can hold
// many rows where this table holds one.
const TColumnSpec c26[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Total", "double precision", false, nullptr, false},
};
// Hm of up to 20 characters separates the rows under one Num. MoveToHH and MovedToHH differ by one
// letter but are two separate flags, both required and 0 by default. ResultNum and EntryID are
// optional, so a row can be stored before they are known.
const TColumnSpec c27[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Hm", "varchar(20)", true, nullptr, false},
    {"CustomerName", "varchar(100)", false, nullptr, false}, {"Tar", "timestamp(0)", false, nullptr, false},
    {"TarMas", "timestamp(0)", false, nullptr, false}, {"TarEreh", "timestamp(0)", false, nullptr, false},
    {"Rem", "varchar(100)", false, nullptr, false}, {"Total", "double precision", false, nullptr, false},
    {"MoveToHH", "smallint", true, "0", false}, {"MovedToHH", "smallint", true, "0", false},
    {"CodKartis", "varchar(20)", false, nullptr, false}, {"HP", "varchar(20)", false, nullptr, false},
    {"ResultNum", "integer", false, nullptr, false}, {"EntryID", "integer", false, nullptr, false},
};
const TColumnSpec c28[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Thum", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// Thum is required but is not in the key, so within a Pr and Tpr each Prk belongs to exactly one
// Thum. Adding Thum to the key would let the same Prk fall under two of them. Its type matches the
// Thum key in c28.
const TColumnSpec c29[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Prk", "varchar(10)", true, nullptr, false}, {"Thum", "integer", true, nullptr, false},
};
// HideKamut and StiaZmanit are required but have no default, unlike most flags in these tables. An
// insert has to give both of them a value or it is refused. Rem is given 1500 characters, far more
// than the usual 250.
const TColumnSpec c30[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Mash", "varchar(6)", true, nullptr, false},
    {"HideKamut", "smallint", true, nullptr, false}, {"StiaZmanit", "smallint", true, nullptr, false},
    {"KamNotar", "double precision", false, nullptr, false}, {"PrcNotar", "double precision", false, nullptr, false},
    {"AlutNotar", "double precision", false, nullptr, false}, {"Rem", "varchar(1500)", false, nullptr, false},
};
// Included and UpdateMinMax default to 1, the reverse of the other flags here, so a new Kbl takes
// part until someone switches it off. Copying the usual "0" into these rows would silently leave
// new entries out.
const TColumnSpec c31[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Kbl", "integer", true, nullptr, false}, {"Name", "varchar(50)", false, nullptr, false},
    {"Included", "smallint", true, "1", false}, {"UpdateMinMax", "smallint", true, "1", false},
    {"Rem", "varchar(250)", false, nullptr, false}, {"HanKbl", "double precision", false, nullptr, false},
};
// Extends the key of c31 by Sa, giving one PrcKbl for each Kbl and Sa. PrcKbl may be null, which
// keeps a missing price distinct from a price of 0.
const TColumnSpec c32[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Kbl", "integer", true, nullptr, false}, {"Sa", "varchar(15)", true, nullptr, false},
    {"PrcKbl", "double precision", false, nullptr, false},
};
const TColumnSpec c33[] = {
    {"Sug", "integer", true, nullptr, false}, {"Teur", "varchar(20)", false, nullptr, false},
};
// Mdd is optional and has the integer type of the Mdd key in c63, so a Matbea can exist without
// one.
const TColumnSpec c34[] = {
    {"Matbea", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"Mdd", "integer", false, nullptr, false},
};
// LengCode is part of the key, so the same Sug has one Teur for each LengCode. A join on Sug alone
// returns as many rows as there are codes and would multiply the rows it is joined to; c36 works
// the same way for Status.
const TColumnSpec c35[] = {
    {"Sug", "integer", true, nullptr, false}, {"LengCode", "integer", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false},
};
const TColumnSpec c36[] = {
    {"Status", "integer", true, nullptr, false}, {"LengCode", "integer", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false},
};
// Tash extends the key so that one Num can have several rows, numbered by an integer and not by
// the text TashNum of c25. Tot, Mam and TotWithMam are plain stored columns with no formula behind
// them here, so code that changes one has to write the others as well. The six flags are required
// and start at 0, while the dates and remarks may stay null.
const TColumnSpec c37[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Tash", "integer", true, nullptr, false},
    {"WorkMon", "timestamp(0)", false, nullptr, false}, {"AhuzMam", "double precision", false, nullptr, false},
    {"Tot", "double precision", false, nullptr, false}, {"Mam", "double precision", false, nullptr, false},
    {"TotWithMam", "double precision", false, nullptr, false}, {"Heshbonit", "varchar(20)", false, nullptr, false},
    {"HeshbonitTar", "timestamp(0)", false, nullptr, false}, {"KerenPayed", "smallint", true, "0", false},
    {"MamPayed", "smallint", true, "0", false}, {"Nirsham", "smallint", true, "0", false},
    {"MoveToHH", "smallint", true, "0", false}, {"Hasava", "smallint", true, "0", false},
    {"SugHaavara", "integer", false, nullptr, false}, {"RemKeren", "varchar(250)", false, nullptr, false},
    {"RemMam", "varchar(250)", false, nullptr, false}, {"RemYoman", "varchar(250)", false, nullptr, false},
    {"MoedTash", "timestamp(0)", false, nullptr, false}, {"MoedTashMam", "timestamp(0)", false, nullptr, false},
    {"Series", "integer", false, nullptr, false}, {"HeshNum", "varchar(15)", false, nullptr, false},
    {"HHFW_Kbl", "integer", false, nullptr, false},
};
// Breaks a c37 row down by MashHH: the first four key columns are the same and have to keep the
// same types. Tot, Mam and TotWithMam are stored at both levels, so a change to the detail does
// not by itself alter the c37 row.
const TColumnSpec c38[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Tash", "integer", true, nullptr, false},
    {"MashHH", "varchar(10)", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"Tot", "double precision", false, nullptr, false}, {"Mam", "double precision", false, nullptr, false},
    {"TotWithMam", "double precision", false, nullptr, false},
};
// Mdd is an integer here, while c58 keeps a varchar(10) column of that name under the same Pr, Tpr
// and Num. A comparison between the two has to convert one side.
const TColumnSpec c39[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Mdd", "integer", true, nullptr, false},
    {"MddVal", "double precision", false, nullptr, false},
    {"MiztaberForHit", "double precision", false, nullptr, false},
};
// The updated values stand beside Kam and Prc and do not replace them, so both survive in one row.
// UpdatedKam and UpdatedPrc may be null, and a null is not the same as an update to 0.
const TColumnSpec c40[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Sa", "varchar(15)", true, nullptr, false}, {"Mash", "varchar(6)", true, nullptr, false},
    {"Kam", "double precision", false, nullptr, false}, {"Prc", "double precision", false, nullptr, false},
    {"Rem", "varchar(250)", false, nullptr, false}, {"UpdatedKam", "double precision", false, nullptr, false},
    {"Phat", "double precision", false, nullptr, false}, {"UpdatedPrc", "double precision", false, nullptr, false},
};
// Sa is an integer in this table and in c8, c42 and c43, whereas the ct tables that have an Sa
// keep it as varchar(15). Tot is stored next to Kam, Prc and Fac and does not follow a change to
// them on its own.
const TColumnSpec c41[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Sa", "integer", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Ym", "varchar(3)", false, nullptr, false},
    {"Teur", "varchar(150)", false, nullptr, false}, {"Kam", "double precision", false, nullptr, false},
    {"Prc", "double precision", false, nullptr, false}, {"Tot", "double precision", false, nullptr, false},
    {"Sp", "varchar(10)", false, nullptr, false}, {"LeloKisuy", "smallint", true, "0", false},
    {"Fac", "double precision", false, nullptr, false},
};
// Shinuy separates several rows for one Sa, and each carries its own Kam, Prc and Tot. FromSa,
// ToSa, FromShinuy and ToShinuy are optional, so a row need not point to any other; where they are
// filled, Pr is needed as well to find the row they name.
const TColumnSpec c42[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Sa", "integer", true, nullptr, false},
    {"Shinuy", "integer", true, nullptr, false}, {"Tar", "timestamp(0)", false, nullptr, false},
    {"Teur", "varchar(150)", false, nullptr, false}, {"Ym", "varchar(3)", false, nullptr, false},
    {"Kam", "double precision", false, nullptr, false}, {"Prc", "double precision", false, nullptr, false},
    {"Tot", "double precision", false, nullptr, false}, {"LeloKisuy", "smallint", true, "0", false},
    {"Fac", "double precision", false, nullptr, false}, {"Sp", "varchar(10)", false, nullptr, false},
    {"FromSa", "integer", false, nullptr, false}, {"ToSa", "integer", false, nullptr, false},
    {"FromShinuy", "integer", false, nullptr, false}, {"ToShinuy", "integer", false, nullptr, false},
};
// Mon is a full timestamp in the key, not a year and month. Values of 1 May 00:00 and 2 May 00:00
// give two rows, so writers must use one agreed instant for each Mon or the same period is stored
// twice.
const TColumnSpec c43[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Sa", "integer", true, nullptr, false},
    {"Sp", "varchar(10)", true, nullptr, false}, {"Mon", "timestamp(0)", true, nullptr, false},
    {"ThisMon", "double precision", false, nullptr, false},
};
// Tar in the key keeps a history: one Sug can have an Ahuz for each of several dates. A reader
// must pick the row by date, since a lookup by Sug alone can return more than one.
const TColumnSpec c44[] = {
    {"Sug", "integer", true, nullptr, false}, {"Tar", "timestamp(0)", true, nullptr, false},
    {"Ahuz", "double precision", false, nullptr, false},
};
const TColumnSpec c45[] = {
    {"Sug", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// The varchar(4) Prk is the same width as in the other tkz tables, but c29, c51 and c52 allow 10
// characters. A longer value from those does not fit here.
const TColumnSpec c46[] = {
    {"Prk", "varchar(4)", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
// Translates a SknYm of up to 10 characters into a NukYm of at most 3, the width of the YmMasad
// key in c59. NukYm may be null, so a row can exist with no translation, and code that uses it has
// to handle that.
const TColumnSpec c47[] = {
    {"SknYm", "varchar(10)", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"NukYm", "varchar(3)", false, nullptr, false},
};
// Only one row for each Pr and Tpr, so saving again has to update it. Mis is optional and up to 25
// characters long, unlike the Mis in c49, which is a required key part of at most 20.
const TColumnSpec c48[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Mis", "varchar(25)", false, nullptr, false}, {"Tar", "timestamp(0)", false, nullptr, false},
    {"Name", "varchar(50)", false, nullptr, false}, {"Sug", "varchar(50)", false, nullptr, false},
    {"ProjName", "varchar(50)", false, nullptr, false}, {"ProjMis", "varchar(10)", false, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false}, {"StartDate", "timestamp(0)", false, nullptr, false},
    {"FinishDate", "timestamp(0)", false, nullptr, false}, {"HP", "varchar(20)", false, nullptr, false},
};
// Mis separates the rows under one Pr and Tpr. Teur holds up to 3500 characters and Ym up to 20,
// much wider than the 150 to 250 and 3 common elsewhere, so these texts can be too long for the
// narrower tables.
const TColumnSpec c49[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Mis", "varchar(20)", true, nullptr, false}, {"Teur", "varchar(3500)", false, nullptr, false},
    {"Ym", "varchar(20)", false, nullptr, false}, {"Kam", "double precision", false, nullptr, false},
    {"Prc", "double precision", false, nullptr, false},
};
// Top of three nested levels: c51 repeats this key and adds Prk, and c52 adds TatPrk to that. A
// row finds its parent by dropping the last key column, so renaming or retyping a shared column
// has to be done in all three arrays.
const TColumnSpec c50[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Mivne", "varchar(10)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false}, {"Han", "double precision", false, nullptr, false},
};
const TColumnSpec c51[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Mivne", "varchar(10)", true, nullptr, false},
    {"Prk", "varchar(10)", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"Han", "double precision", false, nullptr, false},
};
// Han is stored at each of the three levels, here and in c50 and c51. Adding up all three tables
// would count the same branch more than once if the upper rows hold totals.
const TColumnSpec c52[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Mivne", "varchar(10)", true, nullptr, false},
    {"Prk", "varchar(10)", true, nullptr, false}, {"TatPrk", "varchar(10)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false}, {"Han", "double precision", false, nullptr, false},
};
// Sp belongs to a Pr, Tpr and Num here, but to the whole Pr in c54, which otherwise has the same
// columns. The same Sp can therefore have a different Teur or Area under each Num.
const TColumnSpec c53[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Sp", "varchar(10)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false}, {"Degem", "integer", false, nullptr, false},
    {"Sug", "integer", false, nullptr, false}, {"Area", "double precision", false, nullptr, false},
};
// Sug has the type of the key in c55 and Degem that of c56, where Degem has to be matched together
// with Pr. Both are optional, so an outer join is needed to keep rows without them.
const TColumnSpec c54[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Sp", "varchar(10)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false}, {"Degem", "integer", false, nullptr, false},
    {"Sug", "integer", false, nullptr, false}, {"Area", "double precision", false, nullptr, false},
};
const TColumnSpec c55[] = {
    {"Sug", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
};
const TColumnSpec c56[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Degem", "integer", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false},
};
const TColumnSpec c57[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"MashHH", "varchar(10)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false}, {"Tot", "double precision", false, nullptr, false},
};
// Sug is in the key after Mdd, so one Mdd can have several rows under the same Num. The For
// columns are stored separately from Eikavon, Mik and Haf, and all the amounts may be null.
const TColumnSpec c58[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Mdd", "varchar(10)", true, nullptr, false},
    {"Sug", "integer", true, nullptr, false}, {"BtzBasis", "double precision", false, nullptr, false},
    {"ForEikavon", "double precision", false, nullptr, false}, {"ForMik", "double precision", false, nullptr, false},
    {"ForHaf", "double precision", false, nullptr, false}, {"Eikavon", "double precision", false, nullptr, false},
    {"Mik", "double precision", false, nullptr, false}, {"Haf", "double precision", false, nullptr, false},
    {"ForHit", "double precision", false, nullptr, false},
};
const TColumnSpec c59[] = {
    {"Ym", "varchar(3)", true, nullptr, false}, {"Teur", "varchar(10)", false, nullptr, false},
};
// One Val for each Mdd and Tar. c64 has the same columns for Old_Nuk_MddVal, which keeps the two
// sets of values apart even where Mdd and Tar coincide.
const TColumnSpec c60[] = {
    {"Mdd", "integer", true, nullptr, false}, {"Tar", "timestamp(0)", true, nullptr, false},
    {"Val", "double precision", false, nullptr, false},
};
// Lists the Mdd values that make up a Sal, each with its Ahuz. Mdd may occur in many Sal rows but
// only once in each, so a changed share is an update and not a second row.
const TColumnSpec c61[] = {
    {"Sal", "integer", true, nullptr, false}, {"Mdd", "integer", true, nullptr, false},
    {"Ahuz", "double precision", false, nullptr, false},
};
// FromTar is in the key, so an Mdd may have a series of Fac values, each with its own starting
// date. There is no end date column; where one row stops can only be told from the next FromTar.
const TColumnSpec c62[] = {
    {"Mdd", "integer", true, nullptr, false}, {"FromTar", "timestamp(0)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false}, {"Fac", "double precision", false, nullptr, false},
};
const TColumnSpec c63[] = {
    {"Mdd", "integer", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    {"PrevNum", "varchar(10)", false, nullptr, false},
};
const TColumnSpec c64[] = {
    {"Mdd", "integer", true, nullptr, false}, {"Tar", "timestamp(0)", true, nullptr, false},
    {"Val", "double precision", false, nullptr, false},
};
// Cod has the varchar(10) type of the MashHH columns in c38 and c57, so it can be compared with
// them although the name differs.
const TColumnSpec c65[] = {
    {"Cod", "varchar(10)", true, nullptr, false}, {"Teur", "varchar(50)", false, nullptr, false},
    // The unit of the accounting resource: its dataset shows it, the
    // invoice reports print it.
    {"Ym", "varchar(3)", false, nullptr, false},
};
// TatPrk is identified only together with its Prk, so '01' under two different Prk values is two
// rows. A join on TatPrk alone would mix them.
const TColumnSpec c66[] = {
    {"Prk", "varchar(4)", true, nullptr, false}, {"TatPrk", "varchar(4)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false},
};
// Pakal alone is the key and there is no Pr, so one set of rows serves all projects. Prk and
// TatPrk are optional, and Sa allows only 10 characters against 15 in the ct tables.
const TColumnSpec c67[] = {
    {"Pakal", "integer", true, nullptr, false}, {"Prk", "varchar(4)", false, nullptr, false},
    {"TatPrk", "varchar(4)", false, nullptr, false}, {"Sa", "varchar(10)", false, nullptr, false},
    {"Teur", "varchar(150)", false, nullptr, false}, {"Ym", "varchar(3)", false, nullptr, false},
};
// The counterpart of c67 for a single project: nearly the same descriptive columns, but keyed by
// Pr and Num. It has no Pakal column, while c69 and c70 require both Pakal and Num.
const TColumnSpec c68[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Num", "integer", true, nullptr, false},
    {"Prk", "varchar(4)", false, nullptr, false}, {"TatPrk", "varchar(4)", false, nullptr, false},
    {"Sa", "varchar(10)", false, nullptr, false}, {"Teur", "varchar(150)", false, nullptr, false},
    {"Ym", "varchar(3)", false, nullptr, false},
};
// Pr, Pakal and Num begin the keys of both this array and c70; this one goes on with Sp and that
// one with Mash. Joining the two on the common part pairs every Sp with every Mash, which would
// inflate a sum of Kam.
const TColumnSpec c69[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Pakal", "integer", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Sp", "varchar(10)", true, nullptr, false},
    {"Kam", "double precision", false, nullptr, false},
};
const TColumnSpec c70[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Pakal", "integer", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Mash", "varchar(6)", true, nullptr, false},
    {"Kam", "double precision", false, nullptr, false}, {"Prc", "double precision", false, nullptr, false},
};
const TColumnSpec c71[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Prk", "varchar(4)", true, nullptr, false},
};
// Adish is the only setting kept with the filter itself. The chosen Sp and Prk values are in c73
// and c74 under the same Pr and Filter, one row for each value, so a filter without rows there has
// no explicit choice.
const TColumnSpec c72[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Filter", "integer", true, nullptr, false},
    {"Adish", "smallint", true, "0", false},
};
const TColumnSpec c73[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Filter", "integer", true, nullptr, false},
    {"Sp", "varchar(10)", true, nullptr, false},
};
const TColumnSpec c74[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Filter", "integer", true, nullptr, false},
    {"Prk", "varchar(4)", true, nullptr, false},
};
// The key is the contract side, so each Pr, Tpr and Sa points to at most one Pakal and Num, while
// many of them can point to the same pair. Both targets may be null, which means that a row is no
// proof of a link.
const TColumnSpec c75[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Sa", "varchar(15)", true, nullptr, false}, {"Pakal", "integer", false, nullptr, false},
    {"Num", "integer", false, nullptr, false},
};
// KamSa and Kam are separate amounts, and Mash in the key allows several rows under one Num and
// Pakal. KamSa, Sa and Teur are outside the key, so if they are repeated on each Mash row, summing
// KamSa over those rows counts it several times.
const TColumnSpec c76[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Tpr", "varchar(10)", true, nullptr, false},
    {"Num", "integer", true, nullptr, false}, {"Pakal", "integer", true, nullptr, false},
    {"Mash", "varchar(6)", true, nullptr, false}, {"Sa", "varchar(15)", false, nullptr, false},
    {"Teur", "varchar(150)", false, nullptr, false}, {"Ym", "varchar(3)", false, nullptr, false},
    {"KamSa", "double precision", false, nullptr, false}, {"Kam", "double precision", false, nullptr, false},
    {"Prc", "double precision", false, nullptr, false}, {"Ahuz", "double precision", false, nullptr, false},
};
// Extends the c69 key with Mon, so amounts are held for each Mon separately. As in c43, Mon is a
// timestamp, and only identical instants meet in the same row.
const TColumnSpec c77[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Mon", "timestamp(0)", true, nullptr, false},
    {"Pakal", "integer", true, nullptr, false}, {"Num", "integer", true, nullptr, false},
    {"Sp", "varchar(10)", true, nullptr, false}, {"Kam", "double precision", false, nullptr, false},
};
const TColumnSpec c78[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Grp", "varchar(10)", true, nullptr, false},
    {"Teur", "varchar(50)", false, nullptr, false},
};
// Num alone is the key and Pr is optional, unlike c9, where Pr and Hadarim identify the row. The
// same Pr and Hadarim can therefore occur here under several Num values, and moving such rows to
// c9 would need one to be chosen.
const TColumnSpec c79[] = {
    {"Num", "integer", true, nullptr, false}, {"Pr", "varchar(10)", false, nullptr, false},
    {"Hadarim", "double precision", false, nullptr, false}, {"TosefetPrc", "double precision", false, nullptr, false},
};
// The key is the pair of bounds, so it only stops an identical range from being entered twice.
// Ranges 2 to 3 and 2 to 4 are two valid rows, and a value of 2.5 falls within both.
const TColumnSpec c80[] = {
    {"FromHadarim", "double precision", true, nullptr, false},
    {"ToHadarim", "double precision", true, nullptr, false},
    {"TosefetPrc", "double precision", false, nullptr, false},
};
// Tar is kept to the millisecond because it ends the key. Entries for the same Pr, Spk and Hm at
// 10:15:30.120 and 10:15:30.450 stay apart; with timestamp(0) both would become 10:15:30 and
// collide. IsExported, IsMass and Export2Chash are optional and have no default, so null is
// possible beside 0 and 1, and a test for 0 does not find the null rows.
const TColumnSpec c81[] = {
    {"Pr", "varchar(10)", true, nullptr, false}, {"Spk", "integer", true, nullptr, false},
    {"Hm", "varchar(36)", true, nullptr, false}, {"Tar", "timestamp(3)", true, nullptr, false},
    {"Num", "integer", false, nullptr, false}, {"Level1Code", "varchar(3)", false, nullptr, false},
    {"Level2Code", "varchar(5)", false, nullptr, false}, {"Level3Code", "varchar(10)", false, nullptr, false},
    {"Level4Code", "varchar(5)", false, nullptr, false}, {"Level5Code", "varchar(10)", false, nullptr, false},
    {"VendorTypeCode", "varchar(5)", false, nullptr, false}, {"VendorCode", "varchar(10)", false, nullptr, false},
    {"Description", "varchar(150)", false, nullptr, false},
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

// Adds to the vector without clearing it, so entries from other lists are kept and come first. It
// makes no check for names already present: a second call on the same vector would add all 82
// tables again. Growth can move the storage, so iterators, pointers and references into the vector
// should not be kept across the call.
void AppendContractTables(std::vector<TTableSpec> &tables)
{
    // A row gives no column count and the arrays have no end marker, so the length has to come
    // from the array type; c0 and the rest must stay real arrays, not pointers. They are at
    // namespace scope and live for the whole run, so it does no harm if a spec keeps their
    // address. The first value is an empty string and the last a null pointer in every row. A new
    // table needs both an array above and a row here, with the key names spelt as in the array.
    tables.insert(tables.end(), {
        {"", "ctLoHatumim", c0, "Pr,Mash,Num", nullptr},
        {"", "ctForceYitrot", c1, "Pr,Mash,Num", nullptr},
        {"", "ctB2B", c2, "Pr,Tpr,TprKbl", nullptr},
        {"", "ctB2BHH", c3, "Pr,Tpr,Num,TprKbl,NumKbl", nullptr},
        {"", "ctTprToTpr", c4, "Pr,Tpr,Sa,Sp,TprTkz,SaTkz,SpTkz", nullptr},
        {"", "ctHashvaaSaList", c5, "Pr,Tpr,List", nullptr},
        {"", "ctHashvaaSaListDet", c6, "Pr,Tpr,List,Sa", nullptr},
        {"", "ctSaDflts", c7, "SugSa,SugTpr", nullptr},
        {"", "bdgUpdatedTahshiv", c8, "Pr,Sa,Num,aKey", nullptr},
        {"", "bdgUpdatePrc", c9, "Pr,Hadarim", nullptr},
        {"", "bdgDirot", c10, "Pr,Dira", nullptr},
        {"", "bdgTipusimDirot", c11, "Pr,Tipus", nullptr},
        {"", "bdgSugimDirot", c12, "Sug", nullptr},
        {"", "bdgKivunimDirot", c13, "Kivun", nullptr},
        {"", "bdgStatusimDirot", c14, "Status", nullptr},
        {"", "TprFW_Sp", c15, "Pr,Tpr,Sp", nullptr},
        {"", "Mehozot", c16, "Mahoz", nullptr},
        {"", "PrGrps", c17, "Grp", nullptr},
        {"", "ctBprazLog", c18, "Pr,Tpr,Sa,SaParam", nullptr},
        {"", "ctDispSp", c19, "Pr,Tpr,Sp", nullptr},
        {"", "nukImportPr", c20, "Pr", nullptr},
        {"", "MehironMash", c21, "Country,Mash", nullptr},
        {"", "Countries", c22, "Country", nullptr},
        {"", "ControlRep_SavedInfo", c23, "Pr,Mon,Mash,Sp", nullptr},
        {"", "ControlRep_SavedGlobalInfo", c24, "Pr,Mon", nullptr},
        {"", "ctHitkabel", c25, "Pr,Tpr,Num,TashNum", nullptr},
        {"", "ctMeushar", c26, "Pr,Tpr,Num", nullptr},
        {"", "ctMeusharNew", c27, "Pr,Tpr,Num,Hm", nullptr},
        {"", "ctThumim", c28, "Pr,Tpr,Thum", nullptr},
        {"", "ctThumPrk", c29, "Pr,Tpr,Prk", nullptr},
        {"", "ControlRep_MashInfo", c30, "Pr,Mash", nullptr},
        {"", "ctHashvaaKblList", c31, "Pr,Tpr,Kbl", nullptr},
        {"", "ctHashvaaPrc", c32, "Pr,Tpr,Kbl,Sa", nullptr},
        {"", "MashSugim", c33, "Sug", nullptr},
        {"", "Matbeot", c34, "Matbea", nullptr},
        {"", "ctSugSa", c35, "Sug,LengCode", nullptr},
        {"", "ctStatusHoz", c36, "Status,LengCode", nullptr},
        {"", "ctHH_Tash", c37, "Pr,Tpr,Num,Tash", nullptr},
        {"", "ctHH_TashDet", c38, "Pr,Tpr,Num,Tash,MashHH", nullptr},
        {"", "ctHH_Hit", c39, "Pr,Tpr,Num,Mdd", nullptr},
        {"", "ctBpraz", c40, "Pr,Tpr,Sa,Mash", nullptr},
        {"", "bdgTahshiv", c41, "Pr,Sa,Num", nullptr},
        {"", "bdgShinuyim", c42, "Pr,Sa,Shinuy", nullptr},
        {"", "bdgTazrim", c43, "Pr,Sa,Sp,Mon", nullptr},
        {"", "Mam", c44, "Sug,Tar", nullptr},
        {"", "Mam_Sug", c45, "Sug", nullptr},
        {"", "tkzPakalPrk", c46, "Prk", nullptr},
        {"", "SknYmToNukYm", c47, "SknYm", nullptr},
        {"", "HozPrintInfo", c48, "Pr,Tpr", nullptr},
        {"", "HozPrintKK", c49, "Pr,Tpr,Mis", nullptr},
        {"", "ctMivnim", c50, "Pr,Tpr,Num,Mivne", nullptr},
        {"", "ctPrk", c51, "Pr,Tpr,Num,Mivne,Prk", nullptr},
        {"", "ctTatPrk", c52, "Pr,Tpr,Num,Mivne,Prk,TatPrk", nullptr},
        {"", "ctSp", c53, "Pr,Tpr,Num,Sp", nullptr},
        {"", "tkzSp", c54, "Pr,Sp", nullptr},
        {"", "tkzSpSug", c55, "Sug", nullptr},
        {"", "tkzSpDegem", c56, "Pr,Degem", nullptr},
        {"", "ctHH_MashHH", c57, "Pr,Tpr,Num,MashHH", nullptr},
        {"", "ctHH_Mdd_Rikuz", c58, "Pr,Tpr,Num,Mdd,Sug", nullptr},
        {"", "YmMasad", c59, "Ym", nullptr},
        {"", "MddVal", c60, "Mdd,Tar", nullptr},
        {"", "MddSalDet", c61, "Sal,Mdd", nullptr},
        {"", "MddAverage", c62, "Mdd,FromTar", nullptr},
        {"", "Old_Nuk_Mdd", c63, "Mdd", nullptr},
        {"", "Old_Nuk_MddVal", c64, "Mdd,Tar", nullptr},
        {"", "MashHH", c65, "Cod", nullptr},
        {"", "tkzPakalTatPrk", c66, "Prk,TatPrk", nullptr},
        {"", "tkzPakalSa", c67, "Pakal", nullptr},
        {"", "tkzSa", c68, "Pr,Num", nullptr},
        {"", "tkzKK", c69, "Pr,Pakal,Num,Sp", nullptr},
        {"", "tkzBpraz", c70, "Pr,Pakal,Num,Mash", nullptr},
        {"", "tkzPrk", c71, "Pr,Prk", nullptr},
        {"", "tkzFilters", c72, "Pr,Filter", nullptr},
        {"", "tkzFiltersSp", c73, "Pr,Filter,Sp", nullptr},
        {"", "tkzFiltersPrk", c74, "Pr,Filter,Prk", nullptr},
        {"", "tkzLinkToContracts", c75, "Pr,Tpr,Sa", nullptr},
        {"", "tkzMisgeret", c76, "Pr,Tpr,Num,Pakal,Mash", nullptr},
        {"", "tkzBtz", c77, "Pr,Mon,Pakal,Num,Sp", nullptr},
        {"", "bdgGrp", c78, "Pr,Grp", nullptr},
        {"", "TmpUpdatePrice1", c79, "Num", nullptr},
        {"", "TmpUpdatePrice2", c80, "FromHadarim,ToHadarim", nullptr},
        {"", "ExportHmDataLog", c81, "Pr,Spk,Hm,Tar", nullptr},
    });
}
