// TDM: the rules of the projects dataset, its "all" lists and the project
// lookups.
#include "Projects.h"
#include "DM.h"

#include "ContractsUi.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukParam.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

// The parameter that carries the user into the project filter's subquery.
const QString kFilterUser = QStringLiteral("PrFilterUser");

} // namespace

// As a child of the data module, this object is destroyed along with it.
TProjects::TProjects(TDM &dm)
    : QObject(&dm), m_dm(dm)
{
    setObjectName(QStringLiteral("Projects"));
}

// Starts with a condition that is always present, so the later parts can each begin with AND. A
// query using this text must also go through BindProjectFilter, or the user parameter stays unset.
QString TProjects::ProjectFilter() const
{
    QString filter = QStringLiteral("IsMihraz=0");
    if (!m_dm.m_ui.ShowFinishedProjects())
        filter += QStringLiteral(" AND Active=1");
    // The user's name goes as a parameter, never as text: see
    // BindProjectFilter.
    if (!m_dm.m_ui.SeesAllProjects())
        filter += QStringLiteral(" AND Pr IN (SELECT b.Pr FROM Pr b INNER JOIN dbkbl.UsersPr a ON (a.Pr=b.Pr) "
                                 "WHERE a.UserName=:")
                  + kFilterUser + QLatin1Char(')');
    return filter;
}

// Repeats the test made in ProjectFilter, because the parameter exists only when that branch was
// added. The two must change together.
void TProjects::BindProjectFilter(TNukParams &params) const
{
    if (!m_dm.m_ui.SeesAllProjects())
        params.ParamByName(kFilterUser).SetAsString(m_dm.m_ui.LoginUserName());
}

void TProjects::OpenProjects(const QString &extraCondition)
{
    m_dm.Tb_Pr->Close();
    QString where = ProjectFilter();
    // The condition is added without parentheses. AND binds tighter than OR, so a caller passing
    // an OR must bracket it, or it would bypass the project filter.
    if (!extraCondition.isEmpty())
        where += QStringLiteral(" AND ") + extraCondition;
    m_dm.Tb_Pr->SetWhereFilter(where);
    // The parameter is named in the filter just set, so binding comes after SetWhereFilter and
    // before Open.
    BindProjectFilter(m_dm.Tb_Pr->Params());
    m_dm.Tb_Pr->Open();
}

void TProjects::Tb_PrBeforeEdit(TDataSet &dataSet)
{
    TField &pr = dataSet.FieldByName(QStringLiteral("Pr"));
    // A stored project keeps its code: contracts and budgets point at it.
    pr.ReadOnly = SelectBoolean(m_dm.DB, QStringLiteral("SELECT CAST(CASE WHEN Pr IS NULL THEN 0 ELSE 1 END AS smallint) "
                                                   "AS Result FROM Pr WHERE Pr=")
                                        + SqlQuoted(pr.AsString()));
}

void TProjects::Tb_PrBeforeInsert(TDataSet &dataSet)
{
    // ReadOnly sits on the field, not the row, so the lock left by editing a stored project would
    // otherwise keep a new one from getting its code.
    dataSet.FieldByName(QStringLiteral("Pr")).ReadOnly = false;
}

void TProjects::Tb_PrBeforeDelete(TDataSet &)
{
    // The handler returns nothing, so the exception is what stops the delete.
    if (!m_dm.m_ui.AskYesNoDefNo(LangText("Delete project?", "האם ברצונך למחוק את הפרויקט?")))
        throw NukAbort();
}

void TProjects::Tb_HavarotAllBeforeOpen(TDataSet &dataSet)
{
    // The cast is unchecked: this handler may be attached only to a TQuery whose SQL has the
    // parameter All.
    static_cast<TQuery &>(dataSet).ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
}

QString TDM::GetPrTeur(const QString &pr) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Teur FROM Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->Open();
    return q->FieldByName(QStringLiteral("Teur")).AsString();
}

// Works in two steps: find the column's real name in the catalogue, then read it for the project.
// The value comes back as text whatever the column's type.
QString TDM::GetPrColumn(const QString &pr, const QString &column) const
{
    // Only a column of Pr reaches the statement, in the catalogue's spelling:
    // the name comes from callers and must not change what the SQL does.
    auto c = NewSpeedQuery(DB);
    // System columns have attnum below 1 and dropped ones remain in pg_attribute, so both are
    // filtered out. The match ignores case; should two names differ only in case, the lower attnum
    // wins.
    c->SQL << QStringLiteral("SELECT attname AS Result FROM pg_attribute WHERE attrelid=to_regclass('pr') "
                             "AND attnum>0 AND NOT attisdropped AND lower(attname)=lower(:Col) ORDER BY attnum LIMIT 1");
    c->ParamByName(QStringLiteral("Col")).SetAsString(column);
    c->Open();
    if (c->Eof())
        throw NukError(QStringLiteral("Invalid column name '%1'.").arg(column));
    const QString name = c->FieldByName(QStringLiteral("Result")).AsString();
    auto q = NewSpeedQuery(DB);
    // A quoted identifier is case-sensitive in PostgreSQL, which is why the catalogue's spelling
    // is used and not the caller's.
    q->SQL << QStringLiteral("SELECT \"") + DoubleQuoteChars(name) + QStringLiteral("\" AS result FROM Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->Open();
    return q->FieldByName(QStringLiteral("result")).AsString();
}

bool TProjects::ProjectHasUniformItems(const QString &pr) const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT UniformItems FROM Pr WHERE Pr=:Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->Open();
    return q->FieldByName(QStringLiteral("UniformItems")).AsBoolean();
}
