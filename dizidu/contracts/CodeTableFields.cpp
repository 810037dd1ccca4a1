// The persistent fields of the units, item kinds, resources, price-index,
// VAT and currency tables of the data module.
#include "DatasetFields.h"

using enum TFieldType;

// The list is built at the first call, and later calls get the same one. Each entry pairs a
// dataset's name with its fields. Entries refer to one another by text, so the compiler does not
// catch a name that no longer matches: Tb_Ym with its Ym and Teur, and Tb_Mdd with its Mdd and
// Teur, are named again in the lookup fields of other entries and must be renamed there too. The
// initializers have to follow the order in which the struct declares its members; a member left
// out keeps the struct's default.
const std::vector<TDatasetFields> &CodeTableDatasetFields()
{
    // A lookup field takes its text from another dataset: the row's keyFields value is searched in
    // lookupKeyFields of lookupDataset, and lookupResultField gives the text. In Tb_SknYm the code
    // in NukYm is found in Tb_Ym.Ym, and LookYmNuk shows that row's Teur. The sizes go together:
    // LookYmNuk and LookYm have 10 like Tb_Ym.Teur, lookMdd has 50 like Tb_Mdd.Teur, and the code
    // fields have 3 like Tb_Ym.Ym, so widening one side means widening the other. The 60 of
    // TeurAndYm equals Teur's 50 plus LookYm's 10. LookMdd of Tb_MddSalDet sets no lookup members,
    // unlike lookMdd of Tb_Matbeot.
    static const std::vector<TDatasetFields> fields{
        {"Tb_Ym",
         {
             // The unit's code, titled in the pick lists the user opens.
             {.name = "Ym", .type = ftString, .size = 3, .label = "קוד"},
             {.name = "Teur", .type = ftString, .size = 10, .label = "תאור"},
         }},
        {"Tb_SugSa",
         {
             {.name = "Sug", .type = ftInteger, .label = "סוג"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
         }},
        {"Tb_SknYm",
         {
             {.name = "SknYm", .type = ftString, .size = 3, .label = "י\"מ משהב\"ש"},
             {.name = "Teur", .type = ftString, .size = 10, .label = "תאור"},
             {.name = "NukYm", .type = ftString, .size = 3, .label = "י\"מ נוק"},
             {.name = "LookYmNuk", .type = ftString, .size = 10, .label = "י\"מ נוק", .kind = TFieldKind::fkLookup, .lookupDataset = "Tb_Ym", .keyFields = "NukYm", .lookupKeyFields = "Ym", .lookupResultField = "Teur"},
         }},
        {"Tb_Mdd",
         {
             {.name = "Mdd", .type = ftInteger, .label = "מדד"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
             {.name = "IsHodshi", .type = ftBoolean, .label = "חודשי"},
             {.name = "IsSal", .type = ftBoolean, .label = "סל"},
         }},
        {"Tb_MddVal",
         {
             {.name = "Mdd", .type = ftInteger, .visible = false},
             {.name = "Tar", .type = ftDateTime, .label = "תאריך"},
             {.name = "Val", .type = ftFloat, .label = "ערך"},
         }},
        {"Tb_StatusHoz",
         {
             {.name = "Status", .type = ftInteger, .label = "סטטוס"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
         }},
        {"Tb_Mash",
         {
             {.name = "Mash", .type = ftString, .size = 6, .label = "משאב"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
             {.name = "Ym", .type = ftString, .size = 3},
             {.name = "LookYm", .type = ftString, .size = 10, .kind = TFieldKind::fkLookup, .lookupDataset = "Tb_Ym", .keyFields = "Ym", .lookupKeyFields = "Ym", .lookupResultField = "Teur"},
             {.name = "TeurAndYm", .type = ftString, .size = 60, .kind = TFieldKind::fkCalculated},
             {.name = "DispCode", .type = ftString, .size = 10},
         }},
        {"Tb_SugSaWA",
         {
             {.name = "Sug", .type = ftInteger, .label = "סוג"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
         }},
        {"Tb_MddSalDet",
         {
             {.name = "Sal", .type = ftInteger, .visible = false},
             {.name = "Mdd", .type = ftInteger, .visible = false},
             {.name = "LookMdd", .type = ftString, .size = 50, .label = "מדד"},
             {.name = "Ahuz", .type = ftFloat, .label = "משקל [%]"},
         }},
        {"Tb_MddNotSal",
         {
             {.name = "Mdd", .type = ftInteger, .label = "מדד"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
             {.name = "IsHodshi", .type = ftBoolean, .label = "חודשי"},
         }},
        {"Tb_MddAverage",
         {
             {.name = "Mdd", .type = ftInteger},
             {.name = "FromTar", .type = ftDateTime, .label = "מתאריך"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
             {.name = "Fac", .type = ftFloat, .label = "מקדם"},
         }},
        {"Tb_SugMam",
         {
             {.name = "Sug", .type = ftInteger, .label = "סוג"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
             {.name = "Ahuz", .type = ftFloat, .label = "אחוז מע\"מ"},
         }},
        {"Tb_Mam",
         {
             {.name = "Sug", .type = ftInteger},
             {.name = "Tar", .type = ftDateTime, .label = "מתאריך"},
             {.name = "Ahuz", .type = ftFloat, .label = "אחוז"},
         }},
        {"Tb_SelectSugSa",
         {
             {.name = "Sug", .type = ftInteger, .label = "סוג"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
         }},
        {"Tb_Param",
         {
             {.name = "Sa", .type = ftString, .size = 15, .label = "סעיף"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
             {.name = "TeurYm", .type = ftString, .size = 10, .label = "י\"מ"},
         }},
        {"Tb_Matbeot",
         {
             {.name = "Matbea", .type = ftInteger, .label = "מטבע"},
             {.name = "Teur", .type = ftString, .size = 50, .label = "תאור"},
             {.name = "Mdd", .type = ftInteger},
             {.name = "lookMdd", .type = ftString, .size = 50, .label = "מדד", .kind = TFieldKind::fkLookup, .lookupDataset = "Tb_Mdd", .keyFields = "Mdd", .lookupKeyFields = "Mdd", .lookupResultField = "Teur"},
         }},
    };
    // The caller gets a reference, not a copy. The list is static, so the reference stays good
    // after the return, and it is const, so a field can be changed for its callers only in the
    // list above.
    return fields;
}
