// The tenant-change bills by chapter.
#include "DayarimHH.h"

#include "AnalysisGrid.h"
#include "SelectPrkPakalim.h"
#include "SelectTatPrkPakalim.h"
#include "SelectTpr.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"
#include "ui/reports/GridToExcel.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A column name as a quoted identifier: a code with a quote, a space or
// capitals names its column exactly.
QString quotedIdentifier(const QString &name)
{
    QString n = name;
    // An inner quote is doubled, as SQL requires: Prk_a"b becomes "Prk_a""b" with its outer
    // quotes. Left single, it would end the identifier early.
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace

// The chapter code is part of the name because the same sub-chapter code can occur under two
// chapters: 01 and 02 give TatPrk_01_02. PivotSql names the columns with this and CalculateAndShow
// finds the fields with it, so both have to keep using it.
QString TDayarimHH::TatPrkField(const QString &prk, const QString &tatPrk)
{
    return QStringLiteral("TatPrk_") + prk + QLatin1Char('_') + tatPrk;
}

QString TDayarimHH::PrkField(const QString &prk) { return QStringLiteral("Prk_") + prk; }

// Works in two stages. TprDayarimHH_0 receives the detailed quantities; TprDayarimHH then holds
// one row per sub-project, chapter and sub-chapter, limited to the chosen codes, and the updates
// at the end add the wider totals to those rows. Chapters and PivotSql's statement read the second
// table, so they come after this on the same connection.
void TDayarimHH::Calculate(TDatabase *db, const QString &pr, const QDate &workMonth,
                           const std::optional<QStringList> &tpr, const std::optional<QStringList> &prk,
                           const std::optional<QStringList> &tatPrk)
{
    // The income sub-projects of modifications, each at the version of its
    // last bill up to the month (0 when none), executed up to the month.
    TSpQuantityOptions o;
    o.onePr = true;
    o.pr = pr;
    o.sugList = {1};
    o.sivugList = {2};
    o.version = -9;
    // Midnight in UTC keeps the local time zone and its clock changes out of the month boundary.
    o.workMonth = QDateTime(workMonth, QTime(0, 0), Qt::UTC);
    o.withBuildingSplit = true;
    o.fillExecutedPrice = true;
    o.withAdditions = true;
    BuildSpQuantityTable(db, QStringLiteral("TprDayarimHH_0"), o);
    CreateTempTable(db, QStringLiteral("#TprDayarimHH"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Prk varchar(10),TatPrk varchar(10),TotTatPrk float,"
                                   "TotPrk float,TotTpr float,Hit float,Tot float,LastNum int"),
                    QStringLiteral("Pr,Tpr,Prk,TatPrk"));
    // Quantity times price, scaled by a percentage: 10 * 50 * 40 / 100 = 200. The insert and both
    // total updates share this text, so a sub-chapter amount and the totals beside it are measured
    // alike. A detail row with a null factor adds nothing to the sum.
    const QString amount = QStringLiteral("SUM(KamBtz*BtzPrc*BtzHelki/100)");
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("INSERT INTO TprDayarimHH (Pr,Tpr,Prk,TatPrk,TotTatPrk,LastNum)")
           << QStringLiteral("SELECT a.Pr,a.Tpr,a.Prk,a.TatPrk,") + amount + QStringLiteral(",MAX(LastNum)")
           << QStringLiteral("FROM TprDayarimHH_0 a WHERE 1=1");
    // The chosen codes are bound as one list.
    const auto chosen = [&](const std::optional<QStringList> &list, const char *column, const char *param) {
        // An absent list adds no condition at all. An empty list still adds one, and a comparison
        // with ANY of an empty array matches no row.
        if (!list)
            return;
        q->SQL << QStringLiteral("AND a.") + QLatin1String(column) + QStringLiteral(" = ANY (CAST(:")
                      + QLatin1String(param) + QStringLiteral(" AS text[]))");
        q->ParamByName(QLatin1String(param)).SetAsString(SqlTextArray(*list));
    };
    chosen(tpr, "Tpr", "TprList");
    chosen(prk, "Prk", "PrkList");
    chosen(tatPrk, "TatPrk", "TatPrkList");
    q->SQL << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Prk,a.TatPrk");
    q->ExecSQL();
    // Done once the rows are in, so the planner has statistics for the joins below; PostgreSQL
    // does not analyze temporary tables by itself.
    AnalyzeTempTable(db, QStringLiteral("#TprDayarimHH"));
    // The chapter's and the sub-project's totals count everything, chosen
    // or not.
    const auto exec = [db](const QString &sql) {
        auto u = NewSpeedQuery(db);
        u->SQL << sql;
        u->ExecSQL();
    };
    // The chapter total is written on each of the chapter's rows, so readers must not add it up.
    // With sub-chapters of 100 and 50 of which only the first was chosen, one row remains, with
    // TotTatPrk 100 and TotPrk 150.
    exec(QStringLiteral("UPDATE TprDayarimHH SET TotPrk=x.Tot FROM (SELECT a.Pr,a.Tpr,a.Prk,") + amount
         + QStringLiteral(" as Tot FROM TprDayarimHH_0 a GROUP BY a.Pr,a.Tpr,a.Prk) x WHERE TprDayarimHH.Pr=x.Pr AND "
                          "TprDayarimHH.Tpr=x.Tpr AND TprDayarimHH.Prk=x.Prk"));
    exec(QStringLiteral("UPDATE TprDayarimHH SET TotTpr=x.Tot FROM (SELECT a.Pr,a.Tpr,") + amount
         + QStringLiteral(" as Tot FROM TprDayarimHH_0 a GROUP BY a.Pr,a.Tpr) x WHERE TprDayarimHH.Pr=x.Pr AND "
                          "TprDayarimHH.Tpr=x.Tpr"));
    // Runs after the TotTpr update because Tot is built from it. A row whose LastNum matches no
    // bill in ctHH is not touched and keeps Hit null, which PivotSql counts as 0 in the total with
    // escalation.
    exec(QStringLiteral("UPDATE TprDayarimHH SET Hit=x.Nuk_Hit,Tot=TotTpr+x.Nuk_Hit FROM ctHH x WHERE "
                        "TprDayarimHH.Pr=x.Pr AND TprDayarimHH.Tpr=x.Tpr AND TprDayarimHH.LastNum=x.Num"));
}

// Reads the staged rows, so the codes chosen in Calculate also decide which columns the pivot
// gets. The left join keeps a chapter that has no row in tkzPakalPrk, and MAX with the grouping
// keeps several description rows from repeating a sub-chapter.
QList<TDayarimChapter> TDayarimHH::Chapters(TDatabase *db)
{
    QList<TDayarimChapter> out;
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT x.Prk,x.TatPrk,MAX(b.Teur) AS Teur FROM (SELECT DISTINCT Prk,TatPrk FROM "
                             "TprDayarimHH) x LEFT OUTER JOIN tkzPakalPrk b ON (x.Prk=b.Prk)")
           << QStringLiteral("GROUP BY x.Prk,x.TatPrk ORDER BY x.Prk COLLATE \"C\",x.TatPrk COLLATE \"C\"");
    for (q->Open(); !q->Eof(); q->Next()) {
        const QString prk = q->FieldByName(QStringLiteral("Prk")).AsString();
        // Relies on the ORDER BY, which puts a chapter's rows next to each other: (01,a), (01,b),
        // (02,a) gives 01 with a and b, then 02 with a. In another order a chapter would be split
        // into several entries.
        if (out.isEmpty() || out.last().prk != prk)
            out << TDayarimChapter{prk, q->FieldByName(QStringLiteral("Teur")).AsString(), {}};
        out.last().tatPrk << q->FieldByName(QStringLiteral("TatPrk")).AsString();
    }
    return out;
}

// Returns the statement line by line. ORDER BY has to stay the last line, since CalculateAndShow
// passes on its index, and each chapter's sub-chapter columns have to be followed by its total,
// since the caption bounds are counted in that order.
QStringList TDayarimHH::PivotSql(const QList<TDayarimChapter> &chapters)
{
    QStringList sql{QStringLiteral("SELECT b.Pr as Pr,b.Tpr as Tpr,MAX(b.Teur) as TeurTpr,MAX(b.Hoz_KblName) as KblName,"
                                   "MAX(a.LastNum) as Num,MAX(c.WorkMon) as WorkMon,c.Sofi as Sofi")};
    for (const TDayarimChapter &ch : chapters) {
        for (const QString &t : ch.tatPrk)
            sql << QStringLiteral(",SUM(CASE WHEN a.Prk=") + SqlQuoted(ch.prk) + QStringLiteral(" AND a.TatPrk=")
                       + SqlQuoted(t) + QStringLiteral(" THEN a.TotTatPrk ELSE Null END) as ")
                       + quotedIdentifier(TatPrkField(ch.prk, t));
        // MAX, not SUM, because the stored total repeats on the chapter's rows: 150 on two rows
        // would come out as 300. A sub-project without the chapter gets null, hence an empty cell.
        sql << QStringLiteral(",MAX(CASE WHEN a.Prk=") + SqlQuoted(ch.prk) + QStringLiteral(" THEN a.TotPrk ELSE Null END) as ")
                   + quotedIdentifier(PrkField(ch.prk));
    }
    // Null counts as 0 in the last column, so a sub-project with 1000 and no bill shows 1000 there
    // while Hit stays empty.
    sql << QStringLiteral(",MAX(a.TotTpr) as \"Tot\",MAX(a.Hit) as \"Hit\",MAX(COALESCE(a.TotTpr,0)+COALESCE(a.Hit,0)) as \"TotWithHit\"")
        << QStringLiteral("FROM TprDayarimHH a INNER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND b.Num=0)")
        << QStringLiteral("LEFT OUTER JOIN ctHH c ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND a.LastNum=c.Num)")
        << QStringLiteral("GROUP BY b.Pr,b.Tpr,c.Sofi") << QStringLiteral("ORDER BY b.Tpr");
    return sql;
}

// --- the window -------------------------------------------------------------

TDayarimHH::TDayarimHH(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("DayarimHH"));
    setWindowTitle(LangText("Tenant Changes Bills By Chapters", "ריכוז חשבונות שינויי דיירים לפי פרקים"));
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(LangText("Work month", "חודש עבודה"), this));
    NukMonth1 = new TNukMonth(this);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    NukMonth1->SetToday();
    top->addWidget(NukMonth1);
    // Builds one group of All, Selection and a picker button, and hands the three widgets back
    // through the reference parameters.
    const auto choice = [this, top](const QString &caption, QRadioButton *&all, QRadioButton *&chosen,
                                    QPushButton *&button, const char *names[3]) {
        auto *box = new QGroupBox(caption, this);
        auto *l = new QHBoxLayout(box);
        auto *group = new QButtonGroup(box);
        all = new QRadioButton(LangText("All", "כולם"), box);
        all->setObjectName(QLatin1String(names[0]));
        chosen = new QRadioButton(LangText("Selection", "בחירה"), box);
        chosen->setObjectName(QLatin1String(names[1]));
        group->addButton(all);
        group->addButton(chosen);
        // Checked before the signal is connected below, so building the window starts no
        // calculation while Query is still null.
        all->setChecked(true);
        button = new QPushButton(QStringLiteral("..."), box);
        button->setObjectName(QLatin1String(names[2]));
        button->setFixedWidth(28);
        // In a QDialog a push button is auto-default unless told otherwise, and Enter could then
        // open the picker.
        button->setAutoDefault(false);
        l->addWidget(all);
        l->addWidget(chosen);
        l->addWidget(button);
        top->addWidget(box);
        connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
            // A switch reports both buttons, one going off and one coming on; acting on the second
            // alone avoids calculating for each.
            if (on)
                GuardedCall([this] { CalculateAndShow(); }, objectName());
        });
    };
    const char *n1[3] = {"RadioButton1", "RadioButton2", "NukListBtn1"};
    const char *n2[3] = {"RadioButton3", "RadioButton4", "NukListBtn2"};
    const char *n3[3] = {"RadioButton5", "RadioButton6", "NukListBtn3"};
    choice(LangText("Contract", "תת פרויקט"), RadioButton1, RadioButton2, NukListBtn1, n1);
    choice(LangText("Chapter", "פרק"), RadioButton3, RadioButton4, NukListBtn2, n2);
    choice(LangText("Sub-chapter", "תת פרק"), RadioButton5, RadioButton6, NukListBtn3, n3);
    top->addStretch(1);
    SpeedButton34 = new QPushButton(LangText("Excel", "אקסל"), this);
    SpeedButton34->setObjectName(QStringLiteral("SpeedButton34"));
    SpeedButton34->setToolTip(LangText("Export to Excel", "ייצוא לאקסל"));
    SpeedButton1 = new QPushButton(LangText("Close and go\nto marked contract", "סגור ועבור\nלחוזה המסומן"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton6 = new QPushButton(LangText("Close", "סגור"), this);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    for (QPushButton *b : {SpeedButton34, SpeedButton1, SpeedButton6}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    root->addLayout(top);
    const TAnalysisGrid::TParts parts = TAnalysisGrid::AddGrid(this, root, m_dm.DB, true, true);
    Panel3 = parts.captions;
    NukGrid1 = parts.grid;
    TotalsPanel = parts.totals;
    Query = parts.query;

    connect(NukListBtn1, &QPushButton::clicked, this, Guarded([this] { pick(1); }));
    connect(NukListBtn2, &QPushButton::clicked, this, Guarded([this] { pick(2); }));
    connect(NukListBtn3, &QPushButton::clicked, this, Guarded([this] { pick(3); }));
    connect(SpeedButton34, &QPushButton::clicked, this, Guarded([this] { GridToExcel(NukGrid1); }));
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { goToMarked(); }));
    connect(SpeedButton6, &QPushButton::clicked, this, &QDialog::reject);
    TAnalysisGrid::PrepareWindow(this);
}

TDayarimHH::~TDayarimHH() = default;

// Opens the picker for sub-projects (1), chapters (2) or sub-chapters (anything else). Cancelling
// returns before the radio button or the grid is touched. The pickers are created at first use and
// kept, because CalculateAndShow reads their Result at later calculations too.
void TDayarimHH::pick(int which)
{
    QRadioButton *chosen = which == 1 ? RadioButton2 : which == 2 ? RadioButton4 : RadioButton6;
    if (which == 1) {
        if (!SelectTpr) {
            SelectTpr = new TSelectTpr(m_dm.DB, this);
            SelectTpr->Tb->SetWhereFilter(QStringLiteral("Num=0 AND Sug=1 AND Sivug=2 AND Pr=:Pr"));
        }
        // Set at each opening, unlike the filter, because the current row of Tb_Tpr may have moved
        // to another project.
        SelectTpr->ProjectCode = CurrentText(m_dm.Tb_Tpr, "Pr");
        if (!SelectTpr->Execute(QStringLiteral("Tpr"), true))
            return;
    } else if (which == 2) {
        if (!SelectPrk)
            SelectPrk = new TSelectPrkPakalim(m_dm.DB, this);
        if (!SelectPrk->Execute(QStringLiteral("Prk"), true))
            return;
    } else {
        // The chapter picker may not have been opened yet, but its ResultList is needed for the
        // sub-chapter filter.
        if (!SelectPrk)
            SelectPrk = new TSelectPrkPakalim(m_dm.DB, this);
        if (!SelectTatPrk)
            SelectTatPrk = new TSelectTatPrkPakalim(m_dm.DB, this);
        // The filter depends on the chapters picked last, so the table is closed and filtered anew
        // at each opening.
        SelectTatPrk->Tb->Close();
        // The picker's list is made of quoted codes.
        SelectTatPrk->Tb->SetWhereFilter(QStringLiteral("Prk IN ") + SelectPrk->ResultList);
        if (!SelectTatPrk->Execute(QStringLiteral("TatPrk"), true))
            return;
    }
    {
        const QSignalBlocker block(chosen);
        chosen->setChecked(true);
    }
    // When Selection was already on, checking it again toggles nothing, and a changed list reaches
    // the grid through this call alone.
    CalculateAndShow();
}

// Rebuilds everything from the controls: the staged tables, the chapters, the pivot statement,
// then labels, captions and totals. The set of columns can differ at each run, so field settings
// are applied after Open and nothing is kept from the former layout.
void TDayarimHH::CalculateAndShow()
{
    const auto list = [](QRadioButton *chosen, TSelectForm *picker) -> std::optional<QStringList> {
        if (!chosen->isChecked())
            return std::nullopt;
        // Selection switched on before anything was picked gives an empty list, not an absent one,
        // so the grid is empty until codes are picked.
        return picker ? picker->Result : QStringList();
    };
    Query->Close();
    Calculate(m_dm.DB, CurrentText(m_dm.Tb_Tpr, "Pr"), NukMonth1->asDateTime(), list(RadioButton2, SelectTpr),
              list(RadioButton4, SelectPrk), list(RadioButton6, SelectTatPrk));
    m_chapters = Chapters(m_dm.DB);
    const QStringList sql = PivotSql(m_chapters);
    Query->SetSQL(sql);
    // Zero-based index of the ORDER BY line. Without chapters the statement has 6 lines and this
    // is 5; a chapter with two sub-chapters adds three lines and makes it 8.
    Query->OrederByLineNum = int(sql.size()) - 1;
    Query->Open();
    // Labels, widths and formats.
    const auto set = [this](const QString &field, const QString &label, int width) {
        if (TField *f = Query->FindField(field)) {
            f->DisplayLabel = label;
            f->DisplayWidth = width;
        }
    };
    // Hidden from the grid but kept in the query, because goToMarked reads it. The bounds below
    // count columns without it.
    Query->FieldByName(QStringLiteral("Pr")).Visible = false;
    set(QStringLiteral("Tpr"), LangText("Code", "קוד"), 8);
    set(QStringLiteral("TeurTpr"), LangText("Description", "תאור"), 20);
    set(QStringLiteral("KblName"), LangText("Contractor", "קבלן"), 20);
    set(QStringLiteral("Num"), LangText("Num", "מספר"), 8);
    set(QStringLiteral("WorkMon"), LangText("Month", "חודש"), 8);
    set(QStringLiteral("Sofi"), LangText("final", "סופי"), 8);
    Query->FieldByName(QStringLiteral("WorkMon")).OnGetText = [](TField &f, QString &text, bool) {
        text = f.IsNull() ? QString() : MonthYearShortStr(f.Value());
    };
    QStringList captions{LangText("Contract", "תת פרויקט"), LangText("Bill", "חשבון")};
    // Bounds are column positions where one caption ends and the next begins: code, description
    // and contractor fill 0 to 3, and number, month and final fill 3 to 6. There is always one
    // bound more than there are captions.
    QStringList bounds{QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("6")};
    int column = 6;
    for (const TDayarimChapter &ch : m_chapters) {
        for (const QString &t : ch.tatPrk)
            set(TatPrkField(ch.prk, t), t, 10);
        set(PrkField(ch.prk), LangText("Total", "סה\"כ"), 10);
        // The extra one is the chapter's total column. Chapters with 2 and 1 sub-chapters move the
        // bound from 6 to 9 and then to 11, and the closing bound becomes 14.
        column += int(ch.tatPrk.size()) + 1;
        bounds << QString::number(column);
        captions << LangText("Chapter", "פרק " + ch.prk + "- " + ch.name);
    }
    set(QStringLiteral("Tot"), LangText("Basis", "בסיס"), 10);
    set(QStringLiteral("Hit"), LangText("Increase", "התיקרות"), 10);
    set(QStringLiteral("TotWithHit"), LangText("Cost", "עלות"), 10);
    // Three columns close the row: Tot, Hit and TotWithHit.
    bounds << QString::number(column + 3);
    captions << LangText("Total", "סה\"כ לתת פרויקט");
    TAnalysisGrid::ShowColumns(*NukGrid1, *Query, QStringLiteral("#,###"));
    TAnalysisGrid::ShowAsCheckBox(*NukGrid1, QStringLiteral("Sofi"));
    NukGrid1->BuildSummaryPanels(Panel3, captions.join(QLatin1Char(';')), bounds.join(QLatin1Char(';')));
    ShowTotals();
}

void TDayarimHH::ShowTotals()
{
    // The sums of the rows shown.
    QList<QPair<QString, QString>> totals;
    // The sums and flags run parallel to the fields by index. The flag tells a column with values
    // from one that is null throughout, whose total is left blank instead of showing a sum of 0.
    QList<double> sums;
    QList<bool> any;
    QList<TField *> fields;
    // Choosing by type takes in the pivot's changing amount columns without naming them, and
    // leaves out the integer bill number, which must not be added up.
    for (int i = 0; i < Query->FieldCount(); ++i)
        if (Query->Fields(i).DataType() == TFieldType::ftFloat)
            fields << &Query->Fields(i);
    sums.fill(0, fields.size());
    any.fill(false, fields.size());
    // Nothing matching leaves an empty grid with empty totals.
    if (Query->Active() && !Query->IsEmpty()) {
        // The loop moves the query's current row, which is also the row goToMarked uses, so the
        // position is saved and restored. The controls are off meanwhile to keep the grid from
        // following each step, and come back on after the row is restored.
        const TBookmark mark = Query->GetBookmark();
        Query->DisableControls();
        for (Query->First(); !Query->Eof(); Query->Next())
            for (int i = 0; i < fields.size(); ++i)
                if (!fields[i]->IsNull()) {
                    sums[i] += fields[i]->AsFloat();
                    any[i] = true;
                }
        Query->GotoBookmark(mark);
        Query->EnableControls();
    }
    for (int i = 0; i < fields.size(); ++i)
        totals << qMakePair(fields[i]->FieldName(),
                            any[i] ? FormatFloatPattern(QStringLiteral("#,###"), sums[i]) : QString());
    TotalsPanel->SetTotals(totals);
}

void TDayarimHH::goToMarked()
{
    if (!Query->Active() || Query->IsEmpty())
        return;
    // Both codes are copied out of the current row before the dialog closes and the receiver is
    // called.
    const QString pr = Query->FieldByName(QStringLiteral("Pr")).AsString();
    const QString tpr = Query->FieldByName(QStringLiteral("Tpr")).AsString();
    if (tpr.isEmpty())
        return;
    accept();
    // Calling an empty std::function throws, so without a receiver the window just closes.
    if (GoToContract)
        GoToContract(pr, tpr);
}

// Calculates before the window appears, for the project current in Tb_Tpr at that moment, so each
// call of exec() opens on fresh figures.
int TDayarimHH::exec()
{
    GuardedCall([this] { CalculateAndShow(); }, objectName());
    TAnalysisGrid::Maximize(this);
    return QDialog::exec();
}
