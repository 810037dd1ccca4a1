#include "SelectSaForm.h"

#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ItemCodes.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"

TSelectSaForm::TSelectSaForm(TDM &dm, QWidget *parent)
    : TSelectForm(dm.DB, parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SelectSaForm"));
    setWindowTitle(LangText("Select Items", "בחירת סעיפים"));
    Tb->SetResultColumnLabel(QStringLiteral("Sa"), LangText("Item", "סעיף"));
    Tb->SetResultColumnLabel(QStringLiteral("Teur"), LangText("Description", "תאור"));
    Tb->SetResultColumnLabel(QStringLiteral("TeurYm"), LangText("Unit", "י\"מ"));
    DescField = QStringLiteral("Teur");
    Tb->AfterOpen = [this](TDataSet &ds) {
        if (TField *sa = ds.FindField(QStringLiteral("Sa")))
            sa->OnGetText = [this](TField &s, QString &text, bool) {
                text = s.AsString().isEmpty() ? QString() : m_dm.FormatItemCode(s.AsString());
            };
    };
}

void TSelectSaForm::BuildSql()
{
    Tb->Close();
    QStringList sql{QStringLiteral("SELECT a.Sa as Sa,a.Teur as Teur,b.Teur as TeurYm FROM"), QStringLiteral("  ctKK a"),
                    QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  YmMasad b"), QStringLiteral("ON (a.Ym=b.Ym)"),
                    QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num")};
    const TLevelSelection levels = m_dm.SelectedLevels();
    if (levels.mivne)
        sql << QStringLiteral("AND ") + m_dm.SqlMivnePart(QStringLiteral("a.Sa")) + QLatin1Char('=') + SqlQuoted(*levels.mivne);
    if (levels.prk)
        sql << QStringLiteral("AND ") + m_dm.SqlPrkPart(QStringLiteral("a.Sa")) + QLatin1Char('=') + SqlQuoted(*levels.prk);
    if (levels.tatPrk)
        sql << QStringLiteral("AND ") + m_dm.SqlTatPrkPart(QStringLiteral("a.Sa")) + QLatin1Char('=')
                   + SqlQuoted(*levels.tatPrk);
    const QString kind = CurrentText(m_dm.Tb_SugSaWA, "Sug");
    if (!kind.isEmpty())
        sql << QStringLiteral("AND a.Sug=") + QString::number(kind.toInt());
    // The search words reach the statement only as character codes.
    if (const std::optional<QString> text = m_dm.Ui().ItemSearchText())
        sql << QStringLiteral(" AND (") + BuildSearchCondition(QStringLiteral("a.Teur"), *text) + QLatin1Char(')');
    sql << QString();
    Tb->SQL.Assign(sql);
    Tb->OrederByLineNum = int(sql.size()) - 1;
    Tb->SetTableNameForOrderBy(QStringLiteral("-1"));
    Tb->SetIndexFieldNames(Tb->IndexFieldNames().isEmpty() ? QStringLiteral("Sa") : Tb->IndexFieldNames());
    Tb->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    Tb->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    Tb->ParamByName(QStringLiteral("Num")).SetAsInteger(0);
    Tb->Open();
}

void TSelectSaForm::FormShow()
{
    NukGrid1->ClearSelectedRows();
    BuildSql();
}
