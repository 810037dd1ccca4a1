// The persistent fields of the bills list, the budget's totals and contract
// lists, the project's budget clauses behind the contract's clause lookup,
// and the accounting resources.
#include "DatasetFields.h"

using enum TFieldType;

namespace {

// The amount columns the budget window's totals row and group totals sum
// over the clause table, with the ratios computed over the sums.
void addBudgetTotals(std::vector<TFieldDecl> &fields)
{
    // Each name is appended behind the columns the caller has already put in, so the caller's
    // identifying columns stay first and the 17 amounts follow in this order. No size or label is
    // given, so those members keep their declared defaults. Both totals tables take their amounts
    // from this one list, so a name added, dropped or renamed here changes the two together.
    for (const char *name : {"Basis", "Shinuyim", "Meudkan", "Hoz", "HozNotar", "HozMekori", "LeloKisuy",
                             "HozWithHityakruyot", "BtzBasis", "BtzHit", "BtzTash", "Allocation", "EikavonAdko",
                             "HafhatotAdko", "AhuzBtz", "StiatHoz", "StiatBtz"})
        fields.push_back({.name = name, .type = ftFloat});
}

// The record of Tb_bdgShk: five identifying columns followed by the 17 shared amounts, 22 fields
// in all. Unlike the group totals it carries Sa and Rem, and its Teur is 150 wide, the width
// Tb_SaTkzForPr also gives its own Teur.
std::vector<TFieldDecl> budgetTotalsRow()
{
    // Designated initializers must follow the order in which TFieldDecl declares its members, so
    // name, type, size and label can't be swapped around at will. Members left out take their
    // defaults, which is why Sa, an integer, names no size.
    std::vector<TFieldDecl> fields{
        {.name = "Pr", .type = ftString, .size = 10},
        {.name = "Sa", .type = ftInteger},
        {.name = "Teur", .type = ftString, .size = 150},
        {.name = "Rem", .type = ftString, .size = 250},
        {.name = "Grp", .type = ftString, .size = 10},
    };
    // Called after the identifying columns are in place, because the helper only appends: here
    // Basis lands at index 5, right behind Grp.
    addBudgetTotals(fields);
    return fields;
}

// The record of Tb_bdgTkzGrp: three identifying columns and the same 17 amounts, 20 fields in all.
// There is no Sa, since a row here stands for a group (Grp) of a project and not for a single
// clause.
std::vector<TFieldDecl> budgetGroupTotals()
{
    // Grp is 10 wide and Teur 50, the same widths to which Tb_bdgGrpWA casts the group's code and
    // text in its SQL. Keep them in step when one of them is widened, or the longer texts will not
    // fit everywhere.
    std::vector<TFieldDecl> fields{
        {.name = "Pr", .type = ftString, .size = 10},
        {.name = "Grp", .type = ftString, .size = 10},
        {.name = "Teur", .type = ftString, .size = 50},
    };
    // Sharing the helper with budgetTotalsRow keeps amount names and types equal in both records;
    // an amount wanted in only one of them belongs in that function's own list, not in the helper.
    addBudgetTotals(fields);
    return fields;
}

// The bill record: the columns of ctHH the bills list selects as they are,
// then the derived columns of the list and the round type's name.
std::vector<TFieldDecl> billFields()
{
    // The record of Tb_HH is put together from three lists, appended in order: these 52 columns,
    // the 27 signature columns, then 41 more. SugSevev, the last one here, must stay in the record
    // because LookSevev in the third list uses it as its key. Fields without a label are declared
    // by name, type and size alone.
    std::vector<TFieldDecl> fields{
        {.name = "Pr", .type = ftString, .size = 10},
        {.name = "Tpr", .type = ftString, .size = 10},
        {.name = "Num", .type = ftInteger, .label = "מספר"},
        {.name = "WorkMon", .type = ftDateTime, .label = "חודש עבודה"},
        {.name = "MonHazmada", .type = ftDateTime, .label = "חודש הצמדה"},
        {.name = "Tar", .type = ftDateTime, .label = "תאריך"},
        {.name = "Rem", .type = ftString, .size = 250, .label = "הערות"},
        {.name = "RemForPrint", .type = ftString, .size = 250, .label = "הערות להדפסה"},
        {.name = "Sofi", .type = ftBoolean, .label = "סופי"},
        {.name = "WasHufak", .type = ftBoolean},
        {.name = "WasPrinted", .type = ftBoolean},
        {.name = "StartHafakaTime", .type = ftDateTime},
        {.name = "TimeHafaka", .type = ftDateTime},
        {.name = "UserName", .type = ftString, .size = 50},
        {.name = "TotMiztaber", .type = ftFloat, .label = "סה\"כ מצטבר"},
        {.name = "Tot", .type = ftFloat},
        {.name = "Eikavon", .type = ftFloat},
        {.name = "Mik", .type = ftFloat},
        {.name = "Haf", .type = ftFloat},
        {.name = "Hit", .type = ftFloat},
        {.name = "TotTashVal", .type = ftFloat},
        {.name = "ForHit", .type = ftFloat},
        {.name = "Nuk_BtzBasis", .type = ftFloat},
        {.name = "Nuk_Hit", .type = ftFloat},
        {.name = "Nuk_AhuzHit", .type = ftFloat},
        {.name = "Nuk_HozBasis", .type = ftFloat},
        {.name = "TashBafoal", .type = ftFloat, .label = "תשלום בפועל"},
        {.name = "TashBafoal_CAL", .type = ftFloat},
        {.name = "Mam", .type = ftFloat, .label = "אחוז מע\"מ"},
        {.name = "TTS", .type = ftInteger, .label = "תנאי תשלום (שוטף+)"},
        {.name = "TTS2", .type = ftInteger, .label = "תנאי תשלום (שוטף+)"},
        {.name = "TTS3", .type = ftInteger, .label = "תנאי תשלום (שוטף+)"},
        {.name = "TTS_Ahuz", .type = ftFloat},
        {.name = "TTS2_Ahuz", .type = ftFloat},
        {.name = "TTS3_Ahuz", .type = ftFloat},
        {.name = "MoedTash", .type = ftDateTime},
        {.name = "MoedTash2", .type = ftDateTime},
        {.name = "MoedTash3", .type = ftDateTime},
        {.name = "MovedToHH", .type = ftBoolean, .label = "הועבר להנהח\"ש"},
        {.name = "Meushar", .type = ftBoolean, .label = "אישור מנכ\"ל"},
        {.name = "Meushar0", .type = ftBoolean, .label = "אישור מ\"פ"},
        {.name = "Heshbonit", .type = ftString, .size = 20, .label = "חשבונית"},
        {.name = "HeshbonitTar", .type = ftDateTime},
        {.name = "TashlumRate", .type = ftFloat, .label = "שער לתשלום"},
        {.name = "MisCheck", .type = ftString, .size = 30, .label = "מס' צ'ק"},
        {.name = "TarPiraonCheck", .type = ftDateTime, .label = "תאריך פירעון"},
        {.name = "MisHoratTash", .type = ftInteger},
        {.name = "OldNuk_Restored", .type = ftBoolean},
        // The stored hold flag; the list selects the hold as the bill shows
        // it (held, or a final bill held as final) under this name.
        {.name = "Eikuv", .type = ftBoolean, .label = "מעוכב"},
        {.name = "EikuvFinal", .type = ftBoolean},
        {.name = "EikuvHatima", .type = ftBoolean, .label = "עכוב"},
        {.name = "SugSevev", .type = ftInteger},
    };
    // The signatures of the approval stations.
    const std::vector<TFieldDecl> signatures{
        {.name = "htm1", .type = ftInteger},
        {.name = "htm2", .type = ftInteger},
        {.name = "htm3", .type = ftInteger},
        {.name = "htm4", .type = ftInteger},
        {.name = "htm5", .type = ftInteger},
        {.name = "htm6", .type = ftInteger},
        {.name = "htm7", .type = ftInteger},
        {.name = "htm8", .type = ftInteger},
        {.name = "htm9", .type = ftInteger},
        {.name = "Tar_htm1", .type = ftDateTime},
        {.name = "Tar_htm2", .type = ftDateTime},
        {.name = "Tar_htm3", .type = ftDateTime},
        {.name = "Tar_htm4", .type = ftDateTime},
        {.name = "Tar_htm5", .type = ftDateTime},
        {.name = "Tar_htm6", .type = ftDateTime},
        {.name = "Tar_htm7", .type = ftDateTime},
        {.name = "Tar_htm8", .type = ftDateTime},
        {.name = "Tar_htm9", .type = ftDateTime},
        {.name = "User_htm1", .type = ftString, .size = 50},
        {.name = "User_htm2", .type = ftString, .size = 50},
        {.name = "User_htm3", .type = ftString, .size = 50},
        {.name = "User_htm4", .type = ftString, .size = 50},
        {.name = "User_htm5", .type = ftString, .size = 50},
        {.name = "User_htm6", .type = ftString, .size = 50},
        {.name = "User_htm7", .type = ftString, .size = 50},
        {.name = "User_htm8", .type = ftString, .size = 50},
        {.name = "User_htm9", .type = ftString, .size = 50},
    };
    // Nine stations with three columns each give 27 fields: the integers htm1 to htm9, the dates
    // Tar_htm1 to Tar_htm9 and the user names User_htm1 to User_htm9. They are grouped by kind and
    // not by station, so a further station needs an entry in each of the three groups.
    fields.insert(fields.end(), signatures.begin(), signatures.end());
    // The first 18 entries, up to DafMovil_Mezuraf4, still belong to the stored bill. The next 22,
    // MddVal to Hoz_KblName, are exactly the names in Tb_HH's unUpdatebleFields in
    // BillsDatasets.cpp; a derived column added here must be added there too, or a save may try to
    // write it to ctHH. LookSevev is not in that list: it is a lookup field, which takes the row's
    // SugSevev, finds the Tb_SugSevev row whose Sug equals it, and shows that row's Teur.
    const std::vector<TFieldDecl> rest{
        {.name = "LastSeruv", .type = ftDateTime},
        {.name = "KamMeusharot", .type = ftBoolean},
        {.name = "MaslulPortal", .type = ftBoolean, .label = "מסלול פורטל"},
        {.name = "NiklatBaPortal", .type = ftBoolean, .label = "נקלט בפורטל"},
        {.name = "AmountToReduce", .type = ftFloat, .label = "צפי הפחתה לגבייה"},
        {.name = "Archive", .type = ftString, .size = 50},
        {.name = "Link_HH", .type = ftString, .size = 200},
        {.name = "Mihtav1", .type = ftDateTime},
        {.name = "Mihtav2", .type = ftDateTime},
        {.name = "Hakzaa", .type = ftString, .size = 50},
        {.name = "DafMovil_Rem1", .type = ftBoolean},
        {.name = "DafMovil_Rem2", .type = ftBoolean},
        {.name = "DafMovil_Rem3", .type = ftBoolean},
        {.name = "DafMovil_Rem", .type = ftString, .size = 300},
        {.name = "DafMovil_Mezuraf1", .type = ftBoolean},
        {.name = "DafMovil_Mezuraf2", .type = ftBoolean},
        {.name = "DafMovil_Mezuraf3", .type = ftBoolean},
        {.name = "DafMovil_Mezuraf4", .type = ftBoolean},
        // Derived columns of the bills list (not written back).
        {.name = "MddVal", .type = ftFloat},
        {.name = "TotMiztaber_Mon", .type = ftFloat},
        {.name = "Hit_Mon", .type = ftFloat},
        {.name = "BtzBasis_Mon", .type = ftFloat},
        {.name = "BtzBasisHarigWithHit_Mon", .type = ftFloat},
        {.name = "BtzBasisHarigSofi_Mon", .type = ftFloat},
        {.name = "BtzBasisHiyuvim_Mon", .type = ftFloat, .label = "חיובים"},
        {.name = "Mik_Mon", .type = ftFloat},
        {.name = "Eikavon_Mon", .type = ftFloat},
        {.name = "Haf_Mon", .type = ftFloat},
        {.name = "ForHit_Mon", .type = ftFloat},
        {.name = "AhuzHit_Mon", .type = ftFloat},
        {.name = "NotHarig", .type = ftFloat},
        {.name = "NotHarig_Mon", .type = ftFloat},
        {.name = "HitkabelTotal", .type = ftFloat, .label = "התקבל"},
        {.name = "Hefresh", .type = ftFloat},
        {.name = "ThisMonTash", .type = ftFloat, .label = "לתשלום"},
        {.name = "LastHatima", .type = ftDateTime, .label = "חתימה "},
        {.name = "HatimaDays", .type = ftInteger, .label = "עכוב בחתימה"},
        {.name = "TeurPr", .type = ftString, .size = 50, .label = "פרויקט"},
        {.name = "TeurTpr", .type = ftString, .size = 50, .label = "תת פרויקט"},
        {.name = "Hoz_KblName", .type = ftString, .size = 50, .label = "קבלן"},
        {.name = "LookSevev", .type = ftString, .size = 50, .kind = TFieldKind::fkLookup, .lookupDataset = "Tb_SugSevev",
         .keyFields = "SugSevev", .lookupKeyFields = "Sug", .lookupResultField = "Teur"},
    };
    // With this the record is complete: 52 + 27 + 41 = 120 fields, each list keeping its own
    // order. The source lists are const, so their entries are copied, not moved; this costs
    // little, as the function runs once, when the static table below is built.
    fields.insert(fields.end(), rest.begin(), rest.end());
    return fields;
}

} // namespace

// Pairs six datasets with their field lists. The first string of each entry is the key to its
// dataset, and all six names are also declared in BillsDatasetDecls, so a dataset renamed in one
// table must be renamed in the other. The compiler sees plain strings and will not notice a
// mismatch.
const std::vector<TDatasetFields> &BillListDatasetFields()
{
    // Built on the first call and kept until the program ends; C++ guarantees that this happens
    // once even if two threads arrive together. The three longer records come from the helpers
    // above, the short ones are written in place. In Tb_MashHH, LookYm is found through Ym in
    // Tb_Ym, while TeurAndYm is a calculated field and so has no lookup keys.
    static const std::vector<TDatasetFields> fields{
        {"Tb_HH", billFields()},
        {"Tb_bdgShk", budgetTotalsRow()},
        {"Tb_bdgTkzGrp", budgetGroupTotals()},
        {"Tb_bdgHozim",
         {
             {.name = "Pr", .type = ftString, .size = 10},
             {.name = "Tpr", .type = ftString, .size = 10, .label = "תת פרויקט"},
             {.name = "Teur", .type = ftString, .size = 50},
             {.name = "Hoz_KblName", .type = ftString, .size = 50, .label = "שם קבלן"},
             {.name = "Adish", .type = ftBoolean, .label = "אדיש"},
             {.name = "TkzSa_ShiyuhHelki", .type = ftBoolean, .label = "שיוך חלקי"},
             {.name = "Tkz", .type = ftFloat, .label = "חוזה מעודכן"},
             {.name = "Notar", .type = ftFloat, .label = "יתרה לביצוע"},
             {.name = "RegilimOnly", .type = ftFloat},
             {.name = "SugSevev", .type = ftInteger},
         }},
        {"Tb_SaTkzForPr",
         {
             {.name = "Pr", .type = ftString, .size = 10},
             {.name = "Sa", .type = ftInteger},
             {.name = "SaDisp", .type = ftString, .size = 10},
             {.name = "Teur", .type = ftString, .size = 150},
         }},
        {"Tb_MashHH",
         {
             {.name = "Cod", .type = ftString, .size = 10},
             {.name = "Teur", .type = ftString, .size = 50},
             {.name = "Ym", .type = ftString, .size = 3},
             {.name = "LookYm", .type = ftString, .size = 10, .kind = TFieldKind::fkLookup, .lookupDataset = "Tb_Ym",
              .keyFields = "Ym", .lookupKeyFields = "Ym", .lookupResultField = "Teur"},
             {.name = "TeurAndYm", .type = ftString, .size = 60, .kind = TFieldKind::fkCalculated},
         }},
    };
    // Handing out a reference is sound because the table is static, not a local of this call. It
    // is const, so a caller that needs different fields has to work on its own copy.
    return fields;
}
