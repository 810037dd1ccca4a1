/*
 * Builds the SQL of a contract list on demand and lends the same dataset to grids and boxes as
 * their lookup. The two openers only choose conditions; BuildList remembers them, so that the
 * search button can rebuild the list with the same arguments. Binding closes the dataset, so a
 * list has to be built after it. The lookups of a charged contract and the final bill notice run
 * their own short queries on the list's connection and leave the list alone.
 */
#include "HlpTpr.h"

#include "NukListBox.h"
#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/Database.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"
#include "platform/db/FieldText.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace {
QPointer<THlpTpr> g_instance;

// A closed or empty dataset, or a missing field, gives an empty string, so the queries below then
// run with an empty code.
QString rowText(TDataSet &ds, const char *name)
{
    const TField *f = ds.Active() && !ds.IsEmpty() ? ds.FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}
} // namespace

THlpTpr::THlpTpr(QWidget *parent)
    : THlpWithFind(parent)
{
    setObjectName(QStringLiteral("HlpTpr"));
    Tb_Tpr = new TNukTable(this);
    Tb_Tpr->setObjectName(QStringLiteral("Tb_Tpr"));
    Tb_Tpr->SetReadOnlySet(true);
    Tb_Tpr->SetIndexFieldNames(QStringLiteral("Pr;Tpr"));
    // The base class connects the button to its own FilterBtnClick, which is not virtual. OnFilter
    // is the way from there to this class's method, and so to BuildList.
    OnFilter = [this] { FilterBtnClick(); };
    ReportMode = false;
}

THlpTpr *THlpTpr::Instance()
{
    if (!g_instance)
        g_instance = new THlpTpr;
    return g_instance;
}

void THlpTpr::SelectExpenseContract(const QString &project)
{
    BuildList(project, false, QStringLiteral("AND Misgeret=0 AND Sug=2"), QString());
}

void THlpTpr::OpenProjectContracts(const QString &project, const QString &currentContract)
{
    BuildList(project, true, QStringLiteral("AND Misgeret=0 AND Sug<>2"), currentContract);
}

void THlpTpr::BuildList(const QString &project, bool exclude, const QString &extra, const QString &excludedContract)
{
    // FilterBtnClick passes these very members back in as references, so they must not be cleared
    // before they are assigned; assigning each to itself changes nothing.
    ListProject = project;
    m_exclude = exclude;
    m_extra = extra;
    m_excluded = excludedContract;
    Tb_Tpr->Close();
    Tb_Tpr->ConstSQL = true;
    // Titled in the language the program runs in now (the list outlives
    // the windows that open it).
    SetColumnLabel(*Tb_Tpr, QStringLiteral("Tpr"), LangText("Sub Project", "תת פרויקט"));
    SetColumnLabel(*Tb_Tpr, QStringLiteral("Teur"), LangText("Description", "תאור"));
    SetColumnLabel(*Tb_Tpr, QStringLiteral("Hoz_KblName"), LangText("Contractor Name", "שם קבלן"));
    QStringList lines{QStringLiteral("SELECT Pr,Tpr,Teur,Hoz_KblName FROM Tpr"), QStringLiteral("WHERE Pr=:Pr AND Num=0")};
    if (!extra.isEmpty())
        lines << extra;
    if (exclude)
        lines << QStringLiteral(" AND Tpr<>:Tpr");
    // The two conditions share one pair of parentheses, so that the OR between them cannot loosen
    // the project condition before it.
    if (FilterBtn->isChecked())
        lines << QStringLiteral(" AND (") + BuildSearchCondition(QStringLiteral("Teur"), FilterText->text())
                     + QStringLiteral(" OR ") + BuildSearchCondition(QStringLiteral("Hoz_KblName"), FilterText->text())
                     + QLatin1Char(')');
    // The search condition belongs to the first SELECT only, so the "all" row stays in the list
    // whatever is searched. The casts give its null columns a type that matches the contract
    // columns.
    if (ReportMode)
        lines << QStringLiteral("UNION ALL")
              << QStringLiteral("SELECT CAST(Null as varchar(10)) as Pr,CAST(Null as varchar(10)) as Tpr, CAST(:All AS "
                                "varchar(50)) as Teur, CAST(Null as varchar(50)) as Hoz_KblName");
    // The empty last line is the place kept for the ordering, and OrederByLineNum is its
    // zero-based index. With an extra condition and nothing else there are three lines before it,
    // four with it, and the index is 3.
    lines << QString();
    Tb_Tpr->SetSQL(lines);
    Tb_Tpr->OrederByLineNum = int(lines.size()) - 1;
    Tb_Tpr->SetTableNameForOrderBy(QStringLiteral("-1"));
    Tb_Tpr->SetIndexFieldNames(QStringLiteral("Pr;Tpr"));
    Tb_Tpr->ParamByName(QStringLiteral("Pr")).SetAsString(project);
    // The parameters Tpr and All exist only when their lines were added above, so each is set
    // under the same condition as its line.
    if (exclude)
        Tb_Tpr->ParamByName(QStringLiteral("Tpr")).SetAsString(excludedContract);
    if (ReportMode)
        Tb_Tpr->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    Tb_Tpr->Open();
}

void THlpTpr::FilterBtnClick() { BuildList(ListProject, m_exclude, m_extra, m_excluded); }

void THlpTpr::UseDatabase(TDatabase *database)
{
    // The list outlives a data module (a test makes one after another):
    // the connection is looked up again for the one in use now.
    Tb_Tpr->Close();
    Tb_Tpr->DatabaseName = database->DatabaseName;
    Tb_Tpr->CachedConnection = nullptr;
}

void THlpTpr::BindToGridColumn(TDatabase *database, TNukGrid &grid)
{
    UseDatabase(database);
    // Each column with this field name is bound, in any letter case; the loop does not stop at the
    // first.
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        TnukColumn &column = grid.Columns(i);
        if (column.FieldName.compare(QLatin1String("TeurTprLeHiyuv"), Qt::CaseInsensitive) != 0)
            continue;
        column.HelpForm = this;
        column.LookupDataset = Tb_Tpr;
        column.LookupKeyFields = QStringLiteral("Tpr");
        column.KeyFields = QStringLiteral("TprLehiyuv");
        column.LookupResultField = QStringLiteral("Teur");
        column.DisplayFields = QStringLiteral("Tpr;Teur;Hoz_KblName");
        column.DisplayFieldsWidth = QStringLiteral("75;200;150");
        column.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    }
}

void THlpTpr::BindToListBox(TDatabase *database, TNukListBox &box)
{
    UseDatabase(database);
    box.HelpForm = this;
    box.LookupDataset = Tb_Tpr;
    // The two key lists pair up by position: choosing contract 12 writes the list's Tpr, 12, into
    // the record's TprLehiyuv, while Teur is the text that typing is matched against.
    box.LookupKeyFields = QStringLiteral("Tpr");
    box.KeyFields = QStringLiteral("TprLehiyuv");
    box.LookupResultField = QStringLiteral("Teur");
    box.DisplayFields = QStringLiteral("Tpr;Teur;Hoz_KblName");
    box.DisplayFieldsWidth = QStringLiteral("75;200;150");
}

QString THlpTpr::contractText(const QString &column, const QString &pr, const QString &tpr)
{
    auto q = NewSpeedQuery(Tb_Tpr->Database());
    // A column name cannot be a query parameter, so it is joined into the text; the callers in
    // this class pass fixed names. The codes go in as parameters.
    q->SQL << QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    // A code without a contract gives an empty text, which also covers a row that charges nothing.
    return q->Eof() ? QString() : q->FieldByName(column).AsString();
}

void THlpTpr::GetChargedContractTeur(TDataSet &dataSet, QString &text)
{
    text = contractText(QStringLiteral("Teur"), rowText(dataSet, "Pr"), rowText(dataSet, "TprLeHiyuv"));
}

void THlpTpr::GetChargedContractKblName(TDataSet &dataSet, QString &text)
{
    text = contractText(QStringLiteral("Hoz_KblName"), rowText(dataSet, "Pr"), rowText(dataSet, "TprLeHiyuv"));
}

void THlpTpr::GetContractKblName(TDataSet &query, QString &text)
{
    text = contractText(QStringLiteral("Hoz_KblName"), rowText(query, "Pr"), rowText(query, "Tpr"));
}

void THlpTpr::WarnFinalBill(TDataSet &dataSet)
{
    auto q = NewSpeedQuery(Tb_Tpr->Database());
    // Only the existence of a final bill matters, so one row is enough.
    q->SQL << QStringLiteral("SELECT Pr FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Sofi=1 LIMIT 1");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(rowText(dataSet, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(rowText(dataSet, "TprLeHiyuv"));
    q->Open();
    if (!q->Eof())
        ShowMsg(QStringLiteral("שים לב, יצא לקבלן חשבון סופי."));
}
