// The datasets of the partial bills and the budget held by the data module,
// as data, in the order of the module's form resource. Their rules belong to
// the bill and budget screens; the SQL of the run-time datasets comes with
// them.
#include "DatasetDecl.h"

// Datasets are tied together by name: a detail's master is the dataSource of another entry, and
// masterFields lists the linking columns. Tb_Hitkabel and Tb_Files follow Ds_HH, the source of
// Tb_HH, on Pr;Tpr;Num. Links can chain: Tb_bdgSa feeds Tb_bdgTahshiv through Ds_bdgSa, which
// feeds Tb_bdgUpdatedTahshiv through Ds_bdgTahshiv. Renaming a data source therefore means
// changing each master that names it, as these are strings the compiler does not check.
// Tb_bdgHozim names a master but no masterFields; its SQL carries the parameters :Pr and :Sa
// itself.
const std::vector<TDatasetDecl> &BillsDatasetDecls()
{
    // Positions in lines matter where orderByLine is set, counting from zero: Tb_bdgGrpWA says 6,
    // and its ORDER BY Grp is the seventh string. Putting a string in above it means raising the
    // number too. Computed columns have to be kept out of updates: Haavara of Tb_bdgShinuyim comes
    // from a CASE (0 when FromSa and ToSa are both NULL, otherwise 1), so it stands in
    // unUpdatebleFields and also in excFieldsForOrderBy. The CASTs in Tb_bdgGrpWA and Tb_Haavara
    // give a type to parameters and NULLs that have none of their own.
    static const std::vector<TDatasetDecl> decls{
        {.name = "Tb_HH", .sql = TSqlKind::RunTime, .table = "ctHH", .orderByLine = 44,
         .updateKeyFields = "Pr;Tpr;Num", .updateWhereReadValues = true, .readRowAgain = true,
         .unUpdatebleFields = "MddVal;TotMiztaber_Mon;Hit_Mon;BtzBasis_Mon;BtzBasisHarigWithHit_Mon;"
                              "BtzBasisHarigSofi_Mon;Mik_Mon;Eikavon_Mon;Haf_Mon;ForHit_Mon;AhuzHit_Mon;NotHarig;"
                              "NotHarig_Mon;HitkabelTotal;Hefresh;HatimaDays;LastHatima;ThisMonTash;TeurPr;TeurTpr;"
                              "Hoz_KblName;BtzBasisHiyuvim_Mon",
         .tableNameForOrderBy = "-1", .dataSource = "Ds_HH"},
        // Declared for its fields only: the budget screen builds its SQL.
        {.name = "Tb_bdgSa", .sql = TSqlKind::Placeholder, .table = "bdgSa", .orderByLine = 7,
         .indexFieldNames = "Pr;SaDisp", .unUpdatebleFields = "Shinuyim;Meudkan;Lelokisuy",
         .tableNameForOrderBy = "-1", .dataSource = "Ds_bdgSa"},
        {.name = "Tb_bdgGrp", .table = "bdgGrp"},
        {.name = "Tb_bdgShinuyim", .table = "bdgShinuyim", .indexFieldNames = "Pr;Sa;Shinuy", .master = "Ds_bdgSa",
         .masterFields = "Pr;Sa", .unUpdatebleFields = "Haavara", .excFieldsForOrderBy = "Haavara",
         .selectFieldsLine = "*, CAST(CASE WHEN FromSa IS NULL AND ToSa IS NULL THEN 0 ELSE 1 END AS smallint) AS Haavara",
         .dataSource = "Ds_bdgShinuyim"},
        {.name = "Tb_bdgTahshiv", .table = "bdgTahshiv", .indexFieldNames = "Pr;Sa;Num", .master = "Ds_bdgSa",
         .masterFields = "Pr;Sa", .dataSource = "Ds_bdgTahshiv"},
        {.name = "Tb_bdgHozim", .sql = TSqlKind::Const,
         .lines = {"SELECT * FROM Tpr", "WHERE Tpr.Pr=:Pr AND Tpr.SaTkz=:Sa AND Num=0", "ORDER BY Pr,SaTkz,Tpr", "",
                   ""},
         .indexFieldNames = "Pr;SaTkz;Tpr", .master = "Ds_bdgSa", .tableNameForOrderBy = "-1",
         .manualUpdateObj = true, .dataSource = "Ds_bdgHozim"},
        {.name = "Tb_SaTkzForPr", .table = "bdgSa", .indexFieldNames = "Pr;Sa", .master = "Ds_Pr", .masterFields = "Pr"},
        {.name = "Tb_bdgShk", .sql = TSqlKind::Placeholder, .dataSource = "Ds_bdgShk"},
        {.name = "Tb_bdgTaz", .sql = TSqlKind::RunTime, .lines = {"", "", "ORDER BY Pr,SaDisp"},
         .indexFieldNames = "Pr;SaDisp", .manualUpdateObj = true, .dataSource = "Ds_bdgTaz"},
        {.name = "Tb_bdgGrpWA", .sql = TSqlKind::Const, .table = "bdgGrp",
         .lines = {"SELECT CAST(NULL AS varchar(10)) AS Grp, CAST(:All AS varchar(50)) AS Teur", "UNION ALL",
                   "SELECT CAST('' AS varchar(10)) AS Grp, CAST(:LoMeshuyah AS varchar(50)) AS Teur", "UNION ALL",
                   "SELECT Grp, Teur FROM bdgGrp WHERE Pr=:Pr", "", "ORDER BY Grp", "", "", "", "", "", "", "", ""},
         .orderByLine = 6, .indexFieldNames = "Grp", .tableNameForOrderBy = "-1", .readOnlySet = true},
        {.name = "Tb_bdgTkzGrp", .sql = TSqlKind::RunTime, .lines = {"", "", "ORDER BY Grp"}, .indexFieldNames = "Grp",
         .dataSource = "Ds_bdgTkzGrp"},
        {.name = "Tb_Matbeot", .table = "Matbeot"},
        {.name = "Tb_bdgSikumTaz", .sql = TSqlKind::RunTime, .readOnlySet = true, .manualUpdateObj = true,
         .dataSource = "Ds_bdgSikumTaz"},
        {.name = "Tb_HHFW", .sql = TSqlKind::Const, .table = "ctHHFW",
         .lines = {"SELECT * FROM ctHHFW", "", "", "", ""}, .descending = true, .dataSource = "Ds_HHFW"},
        {.name = "Tb_HHFWDet", .table = "ctHHFWDet", .indexFieldNames = "Pr;Tpr;Num;Ln", .master = "Ds_HHFW",
         .masterFields = "Pr;Tpr;Num", .dataSource = "Ds_HHFWDet"},
        {.name = "Tb_HHFWHelp", .sql = TSqlKind::Const,
         .lines = {"SELECT DISTINCT Teur,Ym FROM ctHHFWDet", "WHERE Pr=:Pr AND Tpr=:Tpr", "ORDER BY Teur"},
         .indexFieldNames = "Teur"},
        {.name = "Tb_TkzMash", .sql = TSqlKind::RunTime},
        {.name = "Tb_bdgSaList", .sql = TSqlKind::RunTime, .readOnlySet = true},
        // Parameters only: one row that the budget transfer dialog edits.
        {.name = "Tb_Haavara", .sql = TSqlKind::Const,
         .lines = {"SELECT CAST(:FromSa AS integer) AS FromSa,CAST(:ToSa AS integer) AS ToSa,CAST(:Tar AS "
                   "timestamp(0)) AS Tar,CAST(:Teur AS varchar(150)) AS Teur,CAST(:Ym AS varchar(3)) AS Ym,"
                   "CAST(:Kam AS double precision) AS Kam,CAST(:Prc AS double precision) AS Prc,CAST(:Tot AS double "
                   "precision) AS Tot,CAST(:Sp AS varchar(10)) AS Sp,CAST(:Fac AS double precision) AS Fac,"
                   "CAST(:LeloKisuy AS smallint) AS LeloKisuy",
                   "", "", "", "", ""},
         .manualUpdateObj = true, .dataSource = "Ds_Haavara"},
        {.name = "Tb_Mabatim", .sql = TSqlKind::RunTime},
        {.name = "Tb_Hitkabel", .table = "ctHitkabel", .indexFieldNames = "Pr;Tpr;Num;TarKabala", .master = "Ds_HH",
         .masterFields = "Pr;Tpr;Num", .tableNameForOrderBy = "-1", .dataSource = "Ds_Hitkabel"},
        {.name = "Tb_bdgEirgun", .sql = TSqlKind::RunTime, .lines = {"", "", "ORDER BY Pr"}, .indexFieldNames = "Pr",
         .readOnlySet = true, .dataSource = "Ds_bdgEirgun"},
        {.name = "Tb_bdgEirgunTot", .sql = TSqlKind::RunTime, .lines = {"", "", "ORDER BY Pr"},
         .indexFieldNames = "Pr", .readOnlySet = true, .dataSource = "Ds_bdgEirgunTot"},
        {.name = "Tb_TazEirgun", .sql = TSqlKind::RunTime, .dataSource = "Ds_TazEirgun"},
        {.name = "Tb_TazTotEirgun", .sql = TSqlKind::RunTime, .dataSource = "Ds_TazTotEirgun"},
        {.name = "Tb_ShiyuhHelki", .sql = TSqlKind::RunTime, .readOnlySet = true, .dataSource = "Ds_ShiyuhHelki"},
        {.name = "Tb_MashHH", .table = "MashHH"},
        {.name = "Tb_Files", .table = "ctHHFiles", .indexFieldNames = "Pr;Tpr;Num;Mis", .master = "Ds_HH",
         .masterFields = "Pr;Tpr;Num", .dataSource = "Ds_Files"},
        {.name = "Tb_SugSevev", .table = "htmSugSevev", .readOnlySet = true},
        {.name = "Tb_bdgUpdatedTahshiv", .table = "bdgUpdatedTahshiv", .indexFieldNames = "Pr;Sa;Num;aKey",
         .master = "Ds_bdgTahshiv", .masterFields = "Pr;Sa;Num", .dataSource = "Ds_bdgUpdatedTahshiv"},
        {.name = "Tb_bdgSaFiles", .table = "bdgSaFiles", .indexFieldNames = "Pr;Sa;Mis", .master = "Ds_bdgSa",
         .masterFields = "Pr;Sa", .dataSource = "Ds_bdgSaFiles"},
        {.name = "Tb_HHFiles", .sql = TSqlKind::RunTime, .table = "ctHH", .orderByLine = 44, .indexFieldNames = "Num",
         .updateKeyFields = "Pr;Tpr;Num", .updateWhereReadValues = true, .readRowAgain = true,
         .tableNameForOrderBy = "-1", .dataSource = "Ds_HHFiles"},
        {.name = "Tb_Log", .sql = TSqlKind::Placeholder, .indexFieldNames = "Pr;Tpr;Num;Tar", .manualUpdateObj = true,
         .descending = true, .dataSource = "DS_Log"},
    };
    // The list is static, so the reference stays valid after the call, and every caller sees the
    // same const entries. Tb_HH and Tb_HHFiles both read ctHH with the same update keys,
    // Pr;Tpr;Num, and the same orderByLine, 44; a change to the key of that table concerns both
    // entries, and the details linked to Ds_HH as well.
    return decls;
}
