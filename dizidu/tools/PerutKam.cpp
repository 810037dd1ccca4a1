/*
 * Shows the items of the current contract with their contract, control, completion and budget
 * quantities and amounts, and lets the control quantity and its final flag be edited.
 * FillTempPerutKam gathers the quantities into a temporary table, OpenQuery joins that table with
 * the items for the grid, and ShowTotals sums the same rows. The query only caches edits:
 * beforeEdit and beforePost may refuse one, and afterPost writes it to the stored table itself. It
 * then sets RefillMark, which makes the next opening of the query refill the temporary table
 * first.
 */
#include "PerutKam.h"

#include "AnalysisGrid.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"
#include "ui/reports/NukQuickRep.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives the field's text from the current row, or nothing when the dataset is null, closed or
// empty, or the field is missing, null or blank. Callers can therefore treat every such case as
// "no choice made".
std::optional<QString> chosen(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    if (!f || f->IsNull() || f->AsString().isEmpty())
        return std::nullopt;
    return f->AsString();
}

const char *const kQuantities[] = {"KamHoz", "KamM", "KamBtz", "KamTkz"};
const char *const kAmounts[] = {"A_Hoz", "A_M", "A_Btz", "A_Tkz", "Hefresh", "Hefresh2"};

} // namespace

TPerutKam::TPerutKam(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("PerutKam"));
    setWindowTitle(QStringLiteral("פרוט כמויות לתת פרויקט"));
    buildWindow();
    TAnalysisGrid::PrepareWindow(this);
}

TPerutKam::~TPerutKam() = default;

void TPerutKam::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(LangText("Work month", "חודש עבודה"), this));
    NukMonth1 = new TNukMonth(this);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    // The same day of the previous month, without a refill.
    NukMonth1->SetAsDateTime(QDate::currentDate().addMonths(-1));
    top->addWidget(NukMonth1);
    CheckBox1 = new QCheckBox(LangText("Only differing from contract", "הצג רק שונים מחוזה"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    top->addWidget(CheckBox1);
    SpeedButton9 = new QToolButton(this);
    SpeedButton9->setObjectName(QStringLiteral("SpeedButton9"));
    SpeedButton9->setText(LangText("Print", "הדפס"));
    SpeedButton9->setToolTip(LangText("Print", "הדפס"));
    top->addWidget(SpeedButton9);
    Panel4 = new QFrame(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *panel4 = new QHBoxLayout(Panel4);
    panel4->setContentsMargins(0, 0, 0, 0);
    top->addWidget(Panel4, 1);
    root->addLayout(top);

    const TAnalysisGrid::TParts parts = TAnalysisGrid::AddGrid(this, root, m_dm.DB, true, true);
    Panel10 = parts.captions;
    NukGrid1 = parts.grid;
    TotalsPanel = parts.totals;
    Query = parts.query;
    // The control quantity and its flag are typed in the grid.
    NukGrid1->ReadOnly = false;
    // A posted row stays in the query's cache, because the joined and computed result is not what
    // gets updated; afterPost stores the two editable values with its own statement.
    Query->SetCachedUpdates(true);
    // Only the control quantity and its flag change here, never a row.
    Query->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    Query->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    // The mark is tested here and not in OpenQuery, so whichever path opens the query after a post
    // gets fresh quantities.
    Query->BeforeOpen = [this](TDataSet &) {
        if (RefillMark)
            FillTempPerutKam();
    };
    Query->BeforeEdit = [this](TDataSet &) { beforeEdit(); };
    Query->BeforePost = [this](TDataSet &) { beforePost(); };
    Query->AfterPost = [this](TDataSet &) { afterPost(); };

    // A new month changes the gathered quantities, so the table is refilled before the query
    // opens. The check box below only changes the WHERE clause and can reuse the filled table.
    NukMonth1->OnChange = [this](TNukMonth &) {
        GuardedCall([this] {
            FillTempPerutKam();
            OpenQuery();
        }, objectName());
    };
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { GuardedCall([this] { OpenQuery(); }, objectName()); });
    connect(SpeedButton9, &QToolButton::clicked, this, Guarded([this] { print(); }, objectName()));

    // A quantity the budget follows is marked on every row but the current.
    NukGrid1->OnDrawColumnCell = [this](TNukGrid &g, const QRect &rect, int dataCol, TnukColumn &column,
                                        TGridDrawState state) {
        // The selected cell keeps its selection colour, and an empty query has no values to
        // compare.
        if (Query->Active() && !Query->IsEmpty() && !(state & gdSelected)) {
            const QString &f = column.FieldName;
            if (f.compare(QLatin1String("KamHoz"), Qt::CaseInsensitive) == 0
                || f.compare(QLatin1String("KamM"), Qt::CaseInsensitive) == 0
                || f.compare(QLatin1String("KamBtz"), Qt::CaseInsensitive) == 0) {
                const TField &v = Query->FieldByName(f);
                const TField &tkz = Query->FieldByName(QStringLiteral("KamTkz"));
                // The comparison is exact: 12.5 against 12.5 is marked, while a difference in the
                // last decimals is not. A null on either side leaves the cell unmarked.
                if (!v.IsNull() && !tkz.IsNull() && v.AsFloat() == tkz.AsFloat())
                    g.Canvas().Brush = QColor(0xFF, 0xD9, 0xC6);
            }
        }
        g.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    NukGrid1->CustomDrawing = true;
}

// An empty string means that no single space is chosen; the edit check and the visibility of the
// final flag depend on that.
QString TPerutKam::ChosenSpace() const
{
    return chosen(m_dm.Tb_SpWA, "Sp").value_or(QString());
}

// Works in two stages: the shared builder fills TempPerutKam0, which still distinguishes spaces,
// and the INSERT below condenses it to one row per item in TempPerutKam. The space filters have to
// apply in the second stage, since the space is gone after the grouping.
void TPerutKam::FillTempPerutKam()
{
    TSpQuantityOptions o;
    o.pr = CurrentText(m_dm.Tb_Tpr, "Pr");
    o.tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    o.filterTpr = true;
    o.version = 0;
    // Bills of the chosen month count whatever day they carry (they are
    // dated the 15th): the limit is the month's last moment.
    const QDate month = NukMonth1->asDateTime();
    // The first of the month plus one month minus one day: any date in February 2024 gives 29
    // February, whatever the month's length.
    const QDate last = QDate(month.year(), month.month(), 1).addMonths(1).addDays(-1);
    o.workMonth = QDateTime(last, QTime(23, 59, 59));
    o.withDiscountedPrice = true;
    o.withResource = true;
    BuildSpQuantityTableDefault(m_dm.DB, QStringLiteral("TempPerutKam0"), o);
    // Dropped and created anew on each fill, so nothing of the previous month or space remains.
    // The key equals the GROUP BY columns of the INSERT, so the grouped rows cannot collide. As a
    // temporary table it exists only on its own connection, so the fill and the later queries must
    // share m_dm.DB.
    ExecSql(m_dm.DB, QStringLiteral("DROP TABLE IF EXISTS TempPerutKam; CREATE TEMP TABLE TempPerutKam (Pr varchar(10),"
                                    "Tpr varchar(10),Sa varchar(15),KamHoz float,KamBtz float,KamM float,KamTkz float,"
                                    "KamMekori float,PrcAfterHan float,KamM_WasSet smallint,Sug float,DoMik smallint not "
                                    "null,DoEikavon smallint not null,DoHit smallint not null,DoHaf smallint not null,"
                                    "Mash varchar(6),KamM_IsSofi smallint,PRIMARY KEY (Pr,Tpr,Sa))"));
    auto q = NewSpeedQuery(m_dm.DB);
    // A space without a control quantity counts with its contract quantity. With contract
    // quantities 10 and 20 and a control quantity of 12 on the first only, KamM becomes 12 + 20 =
    // 32 and KamM_WasSet is 1. With no control quantity at all, KamM is 30 and KamM_WasSet is 0,
    // which lets the grid show the cell empty while the amount still uses 30. The completion is
    // scaled per row before summing: 40 with BtzHelki 50 adds 20.
    q->SQL << QStringLiteral("INSERT INTO TempPerutKam (Pr,Tpr,Sa,KamHoz,KamM,KamBtz,KamTkz,KamMekori,PrcAfterHan,"
                             "KamM_WasSet,Sug,DoMik,DoEikavon,DoHit,DoHaf,Mash,KamM_IsSofi)")
           << QStringLiteral("SELECT Pr,Tpr,Sa,SUM(KamHoz),SUM(COALESCE(KamM,KamHoz)),SUM(KamBtz*BtzHelki/100),SUM(KamTkz),"
                             "SUM(KamMekori),MAX(PrcAfterHan),CASE WHEN COUNT(KamM)>0 THEN 1 ELSE 0 END as KamM_WasSet,"
                             "MAX(Sug) as Sug,")
                  + SqlMaxBit(QStringLiteral("DoMik")) + QLatin1Char(',') + SqlMaxBit(QStringLiteral("DoEikavon"))
                  + QLatin1Char(',') + SqlMaxBit(QStringLiteral("DoHit")) + QLatin1Char(',')
                  + SqlMaxBit(QStringLiteral("DoHaf")) + QStringLiteral(",MAX(Mash),")
                  + SqlMaxBit(QStringLiteral("KamM_IsSofi"))
           << QStringLiteral("FROM TempPerutKam0") << QStringLiteral("WHERE 1=1");
    // A chosen space decides alone. Without one, the chosen kind and model narrow the spaces, both
    // together when both are set, and with no choice at all every space is summed.
    if (m_dm.IsSpaceContract()) {
        if (const auto sp = chosen(m_dm.Tb_SpWA, "Sp")) {
            q->SQL << QStringLiteral("AND Sp=:Sp");
            q->ParamByName(QStringLiteral("Sp")).SetAsString(*sp);
        } else {
            const auto kind = chosen(m_dm.Tb_SugSpWA, "Sug");
            const auto model = chosen(m_dm.Tb_DegemSpWA, "Degem");
            if (kind || model) {
                // The parenthesis opened here is closed after the optional conditions, so both of
                // them stay inside the subquery and test the space, not the item.
                q->SQL << QStringLiteral("AND Sp IN (SELECT Sp FROM tkzSp WHERE Pr=:Pr");
                q->ParamByName(QStringLiteral("Pr")).SetAsString(o.pr);
                if (kind) {
                    q->SQL << QStringLiteral("AND Sug=:Sug");
                    q->ParamByName(QStringLiteral("Sug")).SetAsInteger(kind->toLongLong());
                }
                if (model) {
                    q->SQL << QStringLiteral("AND Degem=:Degem");
                    q->ParamByName(QStringLiteral("Degem")).SetAsInteger(model->toLongLong());
                }
                q->SQL << QStringLiteral(")");
            }
        }
    }
    q->SQL << QStringLiteral("GROUP BY Pr,Tpr,Sa");
    q->ExecSQL();
    AnalyzeTempTable(m_dm.DB, QStringLiteral("TempPerutKam"));
    // Cleared last: if a step above throws during a refill after a post, the mark stays set and
    // the next opening tries again.
    RefillMark = false;
}

// Builds the common tail of the grid's and the totals' statements, so both cover the same rows. An
// item without a unit or type stays in, through the outer joins, while a gathered row without its
// ctKK item drops out. The aliases k, a, c and s are used by the SELECT lists of the callers and
// must keep their meaning.
QStringList TPerutKam::fromAndWhere() const
{
    QStringList sql{QStringLiteral("FROM TempPerutKam k"),
                    QStringLiteral("INNER JOIN ctKK a ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Sa=k.Sa)"),
                    QStringLiteral("LEFT OUTER JOIN YmMasad c ON (a.Ym=c.Ym)"),
                    QStringLiteral("LEFT OUTER JOIN ctSugSa s ON (a.Sug=s.Sug AND s.LengCode=")
                        + QString::number(LangCode()) + QLatin1Char(')')};
    m_dm.AddLevelJoins(sql, QStringLiteral("a"));
    // The same Num=0 condition stands in afterPost and readBack, so the row shown is the one
    // written and read back. The level filter extends this text, which is why it starts with a
    // complete condition.
    QString where = QStringLiteral("a.Num=0");
    m_dm.LevelsFilter(where);
    sql << QStringLiteral("WHERE ") + where;
    if (CheckBox1->isChecked())
        sql << QStringLiteral("AND k.KamHoz<>k.KamTkz");
    return sql;
}

void TPerutKam::OpenQuery()
{
    // Remembered before the query closes, so that the cursor can return to the item after the
    // reload, when the sort order may have moved it.
    QString sa;
    if (Query->Active() && !Query->IsEmpty())
        sa = Query->FieldByName(QStringLiteral("Sa")).AsString();
    // KamM is null unless some control quantity was set, but A_M always works with the filled-in
    // value. Hefresh is null when either quantity is missing, and those rows sort last. Hefresh2
    // takes a missing quantity as 0: budget 100, no completion and price 5 give 500.
    QStringList sql{
        QStringLiteral("SELECT a.Pr,a.Tpr,s.Teur as LookSug,a.Sa as Sa,a.Teur as Teur,c.Teur as LookYm,"),
        QStringLiteral("k.KamHoz as KamHoz,CASE WHEN k.KamM_WasSet=1 THEN k.KamM ELSE Null END as KamM,"
                       "(k.KamM_IsSofi=1) as KamM_IsSofi,k.KamBtz as KamBtz,k.KamTkz as KamTkz,"),
        QStringLiteral("k.KamHoz*k.PrcAfterHan as A_Hoz,COALESCE(k.KamM,k.KamHoz)*k.PrcAfterHan as A_M,"
                       "k.KamBtz*k.PrcAfterHan as A_Btz,k.KamTkz*k.PrcAfterHan as A_Tkz,"),
        QStringLiteral("(k.KamTkz-k.KamHoz)*k.PrcAfterHan as Hefresh,"),
        QStringLiteral("(COALESCE(k.KamTkz,0)-COALESCE(k.KamBtz,0))*k.PrcAfterHan as Hefresh2,"
                       "k.PrcAfterHan as PrcAfterHan,a.Ym as Ym")};
    sql << fromAndWhere();
    // The largest difference from the contract first; rows without one last.
    sql << QStringLiteral("ORDER BY Hefresh DESC NULLS LAST,a.Sa");
    Query->Close();
    Query->ConstSQL = true;
    Query->SetSQL(sql);
    Query->Open();
    static const struct
    {
        const char *field, *en, *he;
    } captions[] = {{"LookSug", "Type", "סוג"},        {"Sa", "Code", "קוד"},
                    {"Teur", "Description", "תאור"},   {"LookYm", "Unit", "י\"מ"},
                    {"KamHoz", "Contract", "חוזה"},    {"KamM", "Updated", "בקרה"},
                    {"KamM_IsSofi", "Final", "סופי"},  {"KamBtz", "Completion", "ביצוע"},
                    {"KamTkz", "Dizidu", "תקציב"},     {"A_Hoz", "Contract", "חוזה"},
                    {"A_M", "Updated", "בקרה"},        {"A_Btz", "Completion", "ביצוע"},
                    {"A_Tkz", "Dizidu", "תקציב"},      {"Hefresh", "Contract", "פחות חוזה"},
                    {"Hefresh2", "Cost", "נותרת"}};
    // Every field is first hidden and locked, and the caption table then shows its own. The rest,
    // such as Pr and Tpr, stay available to the code, which needs them as keys when writing an
    // edit.
    for (int i = 0; i < Query->FieldCount(); ++i) {
        TField &f = Query->Fields(i);
        f.Visible = false;
        f.ReadOnly = true;
    }
    for (const auto &c : captions) {
        TField &f = Query->FieldByName(QLatin1String(c.field));
        f.DisplayLabel = LangText(QLatin1String(c.en), QString::fromUtf8(c.he));
        f.Visible = true;
    }
    // Only these two are unlocked, and they are exactly the columns that afterPost stores.
    Query->FieldByName(QStringLiteral("KamM")).ReadOnly = false;
    Query->FieldByName(QStringLiteral("KamM_IsSofi")).ReadOnly = false;
    // The final flag belongs to one space: shown without spaces, or with a
    // single space chosen.
    Query->FieldByName(QStringLiteral("KamM_IsSofi")).Visible = !m_dm.IsSpaceContract() || !ChosenSpace().isEmpty();
    QString quantity;
    m_dm.QuantityFormat(quantity);
    for (const char *q : kQuantities)
        Query->FieldByName(QLatin1String(q)).DisplayFormat = quantity;
    for (const char *a : kAmounts)
        Query->FieldByName(QLatin1String(a)).DisplayFormat = m_dm.AmountFormat();
    // Only the displayed text is formatted. The field keeps the raw code, which Locate and the
    // update's key parameters rely on.
    Query->FieldByName(QStringLiteral("Sa")).OnGetText = [this](TField &sender, QString &out, bool) {
        out = m_dm.FormatItemCode(sender.AsString());
    };
    TAnalysisGrid::ShowColumns(*NukGrid1, *Query, QString());
    TAnalysisGrid::ShowAsCheckBox(*NukGrid1, QStringLiteral("KamM_IsSofi"));
    // The positions count the captions above from 0: 0 is the type, 4 the contract quantity, 9 the
    // contract amount, 13 and 14 the two differences. Each heading spans from its position to the
    // next, so inserting or moving a column means adjusting this list.
    NukGrid1->BuildSummaryPanels(Panel10,
                                 LangText("Item;Quantity;Cost;Dizidu Minus;Remain", "סעיף;כמות;עלות;תקציב;עלות"),
                                 QStringLiteral("0;4;9;13;14"));
    // A changed filter can have removed the item, so the search may find nothing.
    if (!sa.isEmpty())
        Query->Locate(QStringLiteral("Sa"), sa);
    ShowTotals();
}

// The database sums the grid's own amount expressions over the same tail, instead of the code
// walking the grid's rows. The column aliases match the grid's field names; keep the expressions
// in both statements in step, or the strip will disagree with the rows.
void TPerutKam::ShowTotals()
{
    QStringList sql{QStringLiteral("SELECT SUM(k.KamHoz*k.PrcAfterHan) as A_Hoz,SUM(COALESCE(k.KamM,k.KamHoz)*k.PrcAfterHan) "
                                   "as A_M,SUM(k.KamBtz*k.PrcAfterHan) as A_Btz,SUM(k.KamTkz*k.PrcAfterHan) as A_Tkz,"
                                   "SUM((k.KamTkz-k.KamHoz)*k.PrcAfterHan) as Hefresh,"),
                    QStringLiteral("SUM((COALESCE(k.KamTkz,0)-COALESCE(k.KamBtz,0))*k.PrcAfterHan) as Hefresh2")};
    sql << fromAndWhere();
    std::unique_ptr<TNukTable> q(NewNukTable(m_dm.DB));
    q->SetSQL(sql);
    q->Open();
    TotalsPanel->SetTotalsRow(*q, m_dm.AmountFormat());
}

void TPerutKam::beforeEdit()
{
    // In a contract with spaces the control quantity is stored per space, so a row summed over
    // several spaces has no single stored row that could take the value.
    if (m_dm.IsSpaceContract() && ChosenSpace().isEmpty()) {
        m_dm.Ui().ShowMessage(QStringLiteral("לא ניתן לעדכן כמות לבקרה בתת פרויקט חללי ללא בחירת חלל."));
        throw NukAbort();
    }
    if (!m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdateKamM"))) {
        m_dm.Ui().ShowMessage(QStringLiteral("אין לך הרשאה לעדכן כמות לבקרה ממסך זה."));
        throw NukAbort();
    }
    // The edit lands on the control quantity unless it began on it or on
    // its flag.
    const TField *at = NukGrid1->SelectedField();
    // Editing can start from a cell that is locked, for instance the description; the selection
    // then moves to the control quantity.
    if (!at || (at->FieldName().compare(QLatin1String("KamM"), Qt::CaseInsensitive) != 0
                && at->FieldName().compare(QLatin1String("KamM_IsSofi"), Qt::CaseInsensitive) != 0))
        for (int i = 0; i < NukGrid1->ColumnCount(); ++i)
            if (NukGrid1->Columns(i).FieldName.compare(QLatin1String("KamM"), Qt::CaseInsensitive) == 0)
                NukGrid1->SetSelectedIndex(i);
}

void TPerutKam::beforePost()
{
    const TField &kamM = Query->FieldByName(QStringLiteral("KamM"));
    // Whether the quantity is null is passed separately, because its float value alone cannot tell
    // an emptied cell from a typed 0. The abort below stops the post, so afterPost does not run
    // and nothing is stored.
    if (m_dm.IsBelowReportedQuantity(Query->FieldByName(QStringLiteral("Sa")).AsString(), ChosenSpace(), 0, true,
                                     std::nullopt, kamM.IsNull(), kamM.AsFloat(),
                                     Query->FieldByName(QStringLiteral("KamHoz")).AsFloat())) {
        const QString basis = m_dm.DivOver100BasisText();
        m_dm.Ui().ShowMessage(LangText(QStringLiteral("Reported Qty Is Bigger Than ") + basis + QStringLiteral(" Qty"),
                                       QStringLiteral("כמות דיווח גדולה מכמות ") + basis));
        throw NukAbort();
    }
}

void TPerutKam::afterPost()
{
    const QString sp = ChosenSpace();
    const bool bySpaces = m_dm.IsSpaceContract();
    try {
        // The update and the check after it form one unit: if CheckItemSignAndApproval throws, the
        // commit is not reached and the new quantity is not kept.
        DbTransaction transaction(RequireConnection(m_dm.DB));
        auto q = NewSpeedQuery(m_dm.DB);
        // With spaces the value belongs to the space's row in ctKam, which needs Sp in its key;
        // otherwise it belongs to the item's row in ctKK.
        q->SQL << (bySpaces ? QStringLiteral("UPDATE ctKam") : QStringLiteral("UPDATE ctKK"))
               << QStringLiteral("SET KamM=:KamM,KamM_IsSofi=:KamM_IsSofi WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Sa=:Sa");
        if (bySpaces)
            q->SQL << QStringLiteral("AND Sp=:Sp");
        const TField &kamM = Query->FieldByName(QStringLiteral("KamM"));
        // Clearing the cell stores null, not 0. The next fill then uses the contract quantity in
        // its place.
        if (kamM.IsNull())
            q->ParamByName(QStringLiteral("KamM")).Clear();
        else
            q->ParamByName(QStringLiteral("KamM")).SetAsFloat(kamM.AsFloat());
        q->ParamByName(QStringLiteral("KamM_IsSofi"))
            .SetAsInteger(Query->FieldByName(QStringLiteral("KamM_IsSofi")).AsBoolean() ? 1 : 0);
        for (const char *key : {"Pr", "Tpr", "Sa"})
            q->ParamByName(QLatin1String(key)).SetAsString(Query->FieldByName(QLatin1String(key)).AsString());
        if (bySpaces)
            q->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
        q->ExecSQL();
        m_dm.CheckItemSignAndApproval(*Query);
        transaction.commit();
    } catch (...) {
        // Nothing was written: the row shows what is stored.
        readBack();
        // Passed on after the row is restored, so the failure still reaches whoever started the
        // post.
        throw;
    }
    // The values are already stored by the statement above, so the cached change is only marked as
    // done.
    Query->CommitUpdates();
    // Comes after the commit, so no request goes out for a change that was rolled back.
    if (m_dm.CostRequestPending)
        m_dm.SendCostUpdateRequest(*Query);
    m_dm.BprazStale = true;
    // Set before the timer is started. If something else opens the query first, that opening
    // refills the table and clears the mark, and the timer then finds nothing to do.
    RefillMark = true;
    // The row's amounts, budget and the totals follow the new quantity once
    // the grid has finished moving.
    QTimer::singleShot(0, this, [this] {
        // If the user is already editing another row, the reload is skipped so the typed value is
        // not lost. The mark stays set, and that row's own post starts a new timer.
        if (RefillMark && Query->Active() && !Query->IsEditing())
            GuardedCall([this] { OpenQuery(); }, objectName());
    });
}

// Puts the stored control quantity and flag back into the current row after a failed write. It
// sets the values directly, because going through Edit and Post would run the checks and the write
// again.
void TPerutKam::readBack()
{
    const bool bySpaces = m_dm.IsSpaceContract();
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << (bySpaces ? QStringLiteral("SELECT KamM,KamM_IsSofi FROM ctKam") : QStringLiteral("SELECT KamM,KamM_IsSofi FROM ctKK"))
           << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Sa=:Sa");
    if (bySpaces) {
        q->SQL << QStringLiteral("AND Sp=:Sp");
        q->ParamByName(QStringLiteral("Sp")).SetAsString(ChosenSpace());
    }
    for (const char *key : {"Pr", "Tpr", "Sa"})
        q->ParamByName(QLatin1String(key)).SetAsString(Query->FieldByName(QLatin1String(key)).AsString());
    q->Open();
    const TField &kamM = Query->FieldByName(QStringLiteral("KamM"));
    // A stored row that no longer exists shows as an empty quantity, and below as a flag that is
    // off.
    Query->StoreCurrentValue(kamM.Index(), q->Eof() ? QVariant() : q->FieldByName(QStringLiteral("KamM")).Value());
    Query->StoreCurrentValue(Query->FieldByName(QStringLiteral("KamM_IsSofi")).Index(),
                             !q->Eof() && q->FieldByName(QStringLiteral("KamM_IsSofi")).AsInteger() == 1);
    // Without this the restored values would remain in the cache as a pending change.
    Query->CommitUpdates();
}

void TPerutKam::print()
{
    const QDate month = NukMonth1->asDateTime();
    // The year is cut to two digits with a leading zero and the month is not padded: March 2005
    // prints as "3/05".
    PreviewGridReport(NukGrid1, windowTitle(),
                      QStringLiteral("לחודש ") + QStringLiteral("%1/%2").arg(month.month()).arg(month.year() % 100, 2, 10,
                                                                                           QLatin1Char('0')),
                      QStringLiteral("8;9;10;11;12"), QString(), true, false);
}

void TPerutKam::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    TAnalysisGrid::Maximize(this);
    if (OnShown)
        OnShown();
    // The fill below runs on every showing regardless of the mark, so a mark left from an earlier
    // showing is dropped.
    RefillMark = false;
    GuardedCall([this] {
        FillTempPerutKam();
        OpenQuery();
    }, objectName());
}

void TPerutKam::done(int result)
{
    // QDialog leads accept, reject and closing the window through done, so the handler runs for
    // each of them, before the dialog is hidden.
    if (OnClosed)
        OnClosed();
    QDialog::done(result);
}
