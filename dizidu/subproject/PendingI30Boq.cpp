// TEMPORARY (branch i30-boq): minimal definitions of the settings page's
// services (branch i30-settings) so that the BoQ page builds and its tests
// run; removed by the lead at the merge. See PendingI30Boq.h.
#include "PendingI30Boq.h"

#include "Main.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "platform/base/NukError.h"

// Fills in the structure rows that the current contract's item codes imply but its tables lack.
// Rows already there are left alone, so a second run with the same codes adds nothing.
void CreatePakalForContract()
{
    // SQL expressions for the building, chapter and sub-chapter parts of a.Sa, pasted into the
    // statements as text.
    const QString m = DM->SqlMivnePart(QStringLiteral("a.Sa")), p = DM->SqlPrkPart(QStringLiteral("a.Sa")),
                  t = DM->SqlTatPrkPart(QStringLiteral("a.Sa"));
    // With the LEFT OUTER JOIN, b.Pr IS NULL keeps just the codes that found no matching row.
    const QString where = QStringLiteral(" WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0 AND b.Pr IS NULL");
    // Chapters and sub-chapters take their names from the tkzPakal tables through an inner join,
    // so a code without an entry there gets no row.
    const QStringList sql{
        QStringLiteral("INSERT INTO ctMivnim (Pr,Tpr,Num,Mivne,Teur) SELECT DISTINCT a.Pr,a.Tpr,0,%1 as Mivne,(:Teur || %1)"
                       " as TeurMivne FROM ctKK a LEFT OUTER JOIN ctMivnim b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num"
                       " AND %1=b.Mivne)")
                .arg(m)
            + where,
        QStringLiteral("INSERT INTO ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT DISTINCT a.Pr,a.Tpr,0,%1 as Mivne,%2 as Prk,"
                       "c.Teur FROM ctKK a LEFT OUTER JOIN ctPrk b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND"
                       " %1=b.Mivne AND %2=b.Prk) INNER JOIN tkzPakalPrk c ON (c.Prk=%2)")
                .arg(m, p)
            + where,
        QStringLiteral("INSERT INTO ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) SELECT DISTINCT a.Pr,a.Tpr,0,%1 as Mivne,"
                       "%2 as Prk,%3 as TatPrk,c.Teur FROM ctKK a LEFT OUTER JOIN ctTatPrk b ON (a.Pr=b.Pr AND"
                       " a.Tpr=b.Tpr AND a.Num=b.Num AND %1=b.Mivne AND %2=b.Prk AND %3=b.TatPrk) INNER JOIN"
                       " tkzPakalTatPrk c ON (c.Prk=%2 AND c.TatPrk=%3)")
                .arg(m, p, t)
            + where};
    // Teur is used by the building statement alone: building part 01 is named "Building 01" in
    // English.
    ExecBoundEach(DM->DB, sql,
                  {{QStringLiteral("Pr"), CurrentText(DM->Tb_Tpr, "Pr")},
                   {QStringLiteral("Tpr"), CurrentText(DM->Tb_Tpr, "Tpr")},
                   {QStringLiteral("Teur"), LangText("Building ", "מבנה ")}});
}

bool PendingSelectExpenseContract(const QString &, QPoint, QString &)
{
    // False means nothing was chosen; the output argument is left untouched.
    return false;
}

bool PendingPickProjectItem(const QString &, QPoint, QString &)
{
    return false;
}

void PendingShowSelectSpToDisp() {}

void TMain::PickResource(TDataSet *, int, int, QLineEdit *)
{
    // Leaves by exception, so the caller's statements after the call do not run.
    throw NukAbort();
}
