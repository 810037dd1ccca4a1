/*
 * Lists rows of the Tpr table for choosing one; the constructor sets table, order and captions,
 * and each showing opens the list afresh.
 */
#include "SelectTpr.h"

#include "core/data/NukTable.h"

TSelectTpr::TSelectTpr(TDatabase *database, QWidget *parent) : TSelectForm(database, parent)
{
    setObjectName(QStringLiteral("SelectTpr"));
    setWindowTitle(QStringLiteral("תתי פרויקט"));
    Tb->ConstSQL = false;
    Tb->SetTableName(QStringLiteral("Tpr"));
    Tb->SetIndexFieldNames(QStringLiteral("Tpr"));
    Tb->SetResultColumnLabel(QStringLiteral("Tpr"), QStringLiteral("תת פרויקט"));
    Tb->SetResultColumnLabel(QStringLiteral("Teur"), QStringLiteral("תאור"));
    DescField = QStringLiteral("Teur");
}

void TSelectTpr::FormShow()
{
    Tb->Close();
    // A filter without :Pr has no such parameter to fill, so it opens as it is.
    if (Tb->WhereFilter().contains(QStringLiteral(":Pr")))
        Tb->ParamByName(QStringLiteral("Pr")).SetAsString(ProjectCode);
    Tb->Open();
}
