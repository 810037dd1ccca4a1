/*
 * Lists the chapters of the current contract for picking, reading them anew each time the form
 * shows. The constructor sets the labels that do not change; FormShow picks one of two statements
 * by whether a building is selected, then marks the rows found in the inherited Result.
 */
#include "SeleckPrkForHashvaa.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ItemCodes.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"

TSeleckPrkForHashvaa::TSeleckPrkForHashvaa(TDM &dm, QWidget *parent)
    : TSelectForm(dm.DB, parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SeleckPrkForHashvaa"));
    setWindowTitle(LangText("Chapters For Ccomparison", "פרקים להשוואה"));
    Tb->SetResultColumnLabel(QStringLiteral("Prk"), LangText("Chapter", "פרק"));
    Tb->SetResultColumnLabel(QStringLiteral("Teur"), LangText("Description", "תאור"));
    DescField = QStringLiteral("Teur");
}

void TSeleckPrkForHashvaa::FormShow()
{
    Tb->Close();
    const std::optional<QString> mivne = m_dm.SelectedLevels().mivne;
    QStringList sql;
    if (!mivne)
        sql << QStringLiteral("SELECT Prk as Prk,MAX(Teur) as Teur FROM ctPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 "
                              "GROUP BY Pr,Tpr,Num,Prk");
    else
        sql << QStringLiteral("SELECT Prk as Prk,Teur as Teur FROM ctPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Mivne=:Mivne AND "
                              "Num=0");
    sql << QString();
    Tb->SQL.Assign(sql);
    Tb->OrederByLineNum = 1;
    Tb->SetTableNameForOrderBy(QStringLiteral("-1"));
    Tb->SetIndexFieldNames(QStringLiteral("Prk"));
    Tb->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    Tb->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    // Only the statement for one building has a :Mivne parameter.
    if (mivne)
        Tb->ParamByName(QStringLiteral("Mivne")).SetAsString(*mivne);
    Tb->Open();
    // The last choice comes back picked: each chapter by its own code.
    NukGrid1->ClearSelectedRows();
    // Codes picked before that are not in the present list match no row and stay unpicked. The
    // loop ends past the last row, hence the First after it.
    const QStringList previous = Result;
    for (Tb->First(); !Tb->Eof(); Tb->Next())
        if (previous.contains(Tb->FieldByName(QStringLiteral("Prk")).AsString()))
            NukGrid1->SelectCurrentRow();
    Tb->First();
}
