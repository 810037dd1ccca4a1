// The reconciliation report of supplier and contractor expenses.
#include "HatamotForm.h"

#include "AnalysisGrid.h"

#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/HlpWithFind.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/TotalsStrip.h"
#include "ui/reports/NukQuickRep.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimeZone>
#include <QToolButton>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Midnight in a fixed zone. Stage compares work months with "=", so a stray time of day would
// leave the sums of the last month at 0.
QDateTime at(const QDate &d) { return QDateTime(d, QTime(0, 0), Qt::UTC); }

// The filter conditions shared by every source: the chosen project, space
// and resource (each an expression of its source) and the status column.
void addFilters(TSpeedQuery &q, const THatamotFilter &f, const QString &pr, const QString &sp, const QString &mash,
                const QString &moved)
{
    if (!f.pr.isEmpty())
        q.SQL << QStringLiteral("AND ") + pr + QStringLiteral("=:Pr");
    if (!f.sp.isEmpty())
        q.SQL << QStringLiteral("AND ") + sp + QStringLiteral("=:Sp");
    if (!f.mash.isEmpty())
        q.SQL << QStringLiteral("AND ") + mash + QStringLiteral("=:Mash");
    // Status 2 means all and adds no condition; 0 and 1 are compared directly with the source's
    // moved flag.
    if (f.status == 0 || f.status == 1)
        q.SQL << QStringLiteral("AND ") + moved + QLatin1Char('=') + QString::number(f.status);
}

// Sets the optional parameters under the same tests by which addFilters wrote them into the text,
// so the two must change together. A statement bound here also has to contain both FromMon and
// WorkMon.
void bind(TSpeedQuery &q, const THatamotFilter &f)
{
    q.ParamByName(QStringLiteral("FromMon")).SetAsDateTime(at(f.fromMonth));
    q.ParamByName(QStringLiteral("WorkMon")).SetAsDateTime(at(f.toMonth));
    if (!f.pr.isEmpty())
        q.ParamByName(QStringLiteral("Pr")).SetAsString(f.pr);
    if (!f.sp.isEmpty())
        q.ParamByName(QStringLiteral("Sp")).SetAsString(f.sp);
    if (!f.mash.isEmpty())
        q.ParamByName(QStringLiteral("Mash")).SetAsString(f.mash);
}

// For statements without parameters. The list holds the lines of one statement, which is why Stage
// calls it twice to run two deletions.
void run(TDatabase *db, const QStringList &sql)
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    q->ExecSQL();
}

// A bill's amount per resource and space: its accumulated payment value
// less that of the previous bill.
const char *const kBillAmount = "(COALESCE(a1.TotTashVal,0)-COALESCE(a2.TotTashVal,0))";

// 15 March 2024 gives D_20240315. ResultSql names the column so, present finds it again to label
// it, and spreadChanged relies on the D_ prefix.
QString dateColumn(const QDate &d) { return QStringLiteral("D_") + d.toString(QStringLiteral("yyyyMMdd")); }

} // namespace

// Fills two temporary tables that PaymentDates and ResultSql then read, so it has to run first and
// on the same connection. Tmp1_A receives the invoices, Tmp2_A the contractors' bills and
// advances. Mon is the amount of the last month in the range, Miztaber that of the whole range.
// The grouping and byMonth choices play no part here. Returns the contracts, as Pr/Tpr, whose
// advances could not be split.
QStringList THatamotForm::Stage(TDatabase *db, const THatamotFilter &f)
{
    CreateTempTable(db, QStringLiteral("#Tmp1_A"),
                    QStringLiteral("Pr varchar(10),Sp varchar(10),Spk int,Hm varchar(36),Mon float,Miztaber float,"
                                   "MoedTash timestamp(3)"),
                    QStringLiteral("Pr,Sp,Spk,Hm"));
    CreateTempTable(db, QStringLiteral("#Tmp2_A"),
                    QStringLiteral("Pr varchar(10),Sp varchar(10),Tpr varchar(10),Num int,TTS int,Mon float,"
                                   "Miztaber float,MoedTash timestamp(3),Spk int"),
                    QStringLiteral("Pr,Sp,Tpr,Num,TTS"));

    // Invoices: the smaller of ordered and supplied quantity and price,
    // unless forced.
    {
        // With 10 ordered at 5 and 8 supplied at 6, the amount is 8*5=40; a forced quantity of 9
        // makes it 9*5=45. Quantity and price are chosen separately, and a missing value counts as
        // 0 unless a forced one replaces it.
        const QString amount = QStringLiteral(
            "COALESCE(a.ForcedKam,LEAST(COALESCE(a.Kam,0),COALESCE(a.KamMugash,0)))*"
            "COALESCE(a.ForcedPrc,LEAST(COALESCE(a.Prc,0),COALESCE(a.PrcMugash,0)))");
        // The type "all" shows invoices negative: negated as they are
        // summed rather than by a pass over the table.
        const QString sign = f.kind == 2 ? QStringLiteral("-") : QString();
        auto q = NewSpeedQuery(db);
        // One row per invoice and space, with '*' for lines that have no space. The WHERE limits
        // both sums to the range, and the CASE narrows the first to the last month.
        q->SQL << QStringLiteral("INSERT INTO Tmp1_A (Pr,Sp,Spk,Hm,Mon,Miztaber,MoedTash)")
               << QStringLiteral("SELECT b.Pr,COALESCE(a.Sp,'*'),b.Spk,b.Hm,") + sign
                      + QStringLiteral("SUM(CASE WHEN b.WorkMom=:WorkMon THEN ") + amount + QStringLiteral(" ELSE 0 END),")
                      + sign + QStringLiteral("SUM(") + amount + QStringLiteral("),MAX(b.MoedTash)")
               << QStringLiteral("FROM Hm b INNER JOIN HmDet a ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)")
               << QStringLiteral("WHERE b.WorkMom<= :WorkMon AND b.WorkMom>= :FromMon");
        addFilters(*q, f, QStringLiteral("b.Pr"), QStringLiteral("a.Sp"), QStringLiteral("a.Mash"),
                   QStringLiteral("b.WasMovedToHH"));
        q->SQL << QStringLiteral("GROUP BY b.Pr,COALESCE(a.Sp,'*'),b.Spk,b.Hm");
        bind(*q, f);
        q->ExecSQL();
    }

    // Bills, once per payment term: the increments of each resource and
    // space over the previous bill, the term's share of them.
    for (int term = 1; term <= 3; ++term) {
        // The first term's columns carry no number: TTS_Ahuz and MoedTash, then TTS2_Ahuz and
        // MoedTash2, and so on.
        const QString n = term == 1 ? QString() : QString::number(term);
        // A missing percentage counts as 100. The text is placed straight after "SUM(...)*", so
        // SQL multiplies before it divides: 2000*30/100=600. Brackets round the share would change
        // that order, and with an integer percentage 30/100 would become 0.
        const QString share = QStringLiteral("COALESCE(MAX(x.TTS") + n + QStringLiteral("_Ahuz),100)/100");
        auto q = NewSpeedQuery(db);
        // a1 is the bill itself and a2 the one before it. If a resource stands at 500 in bill 2
        // and 800 in bill 3, bill 3 adds 300; if it is missing from bill 3, the FULL JOIN still
        // yields -500. A first bill has no a2 and counts in full. After the last bill, rows found
        // only in a2 point to a bill number that does not exist, and the inner join to ctHH drops
        // them.
        q->SQL << QStringLiteral("INSERT INTO Tmp2_A (Pr,Sp,Tpr,Num,TTS,Mon,Miztaber,MoedTash,Spk)")
               << QStringLiteral("SELECT x.Pr,COALESCE(a1.Sp,a2.Sp),x.Tpr,x.Num,") + QString::number(term)
                      + QStringLiteral(",SUM(CASE WHEN x.WorkMon=:WorkMon THEN ") + QLatin1String(kBillAmount)
                      + QStringLiteral(" ELSE 0 END)*") + share + QStringLiteral(",SUM(") + QLatin1String(kBillAmount)
                      + QStringLiteral(")*") + share + QStringLiteral(",MAX(x.MoedTash") + n
                      + QStringLiteral("),MAX(t.Hoz_KblCode)")
               << QStringLiteral("FROM ctHH_Mash_Sp a1 FULL JOIN ctHH_Mash_Sp a2 ON (a1.Pr=a2.Pr AND a1.Tpr=a2.Tpr AND "
                                 "a1.Mash=a2.Mash AND a1.Sp=a2.Sp AND a1.Num=a2.Num+1)")
               << QStringLiteral("INNER JOIN ctHH x ON (x.Pr=COALESCE(a1.Pr,a2.Pr) AND x.Tpr=COALESCE(a1.Tpr,a2.Tpr) AND "
                                 "x.Num=COALESCE(a1.Num,a2.Num+1))")
               << QStringLiteral("INNER JOIN Tpr t ON (t.Pr=x.Pr AND t.Tpr=x.Tpr)")
               << QStringLiteral("WHERE t.Hoz_KblCode IS NOT NULL AND t.Num=0 AND x.WorkMon<= :WorkMon AND "
                                 "x.WorkMon>= :FromMon");
        // Terms 2 and 3 exist only where they have a payment date. The first is taken even without
        // one: it then counts in the sums but falls in no date column.
        if (term > 1)
            q->SQL << QStringLiteral("AND x.MoedTash") + n + QStringLiteral(" IS NOT NULL");
        // Space and resource are tested on whichever side of the FULL JOIN is present, so a
        // resource that appears only in the previous bill is filtered like the others.
        addFilters(*q, f, QStringLiteral("x.Pr"), QStringLiteral("COALESCE(a1.Sp,a2.Sp)"),
                   QStringLiteral("COALESCE(a1.Mash,a2.Mash)"), QStringLiteral("x.MovedToHH"));
        q->SQL << QStringLiteral("GROUP BY x.Pr,COALESCE(a1.Sp,a2.Sp),x.Tpr,x.Num");
        bind(*q, f);
        q->ExecSQL();
    }

    // Advances, split by each resource and space's share of the contract's
    // total. A contract whose total is 0 cannot be split: its advances are
    // left out and the contract named, instead of the whole run failing on
    // the division.
    const QString advanceDate = SqlMidMonth(QStringLiteral("b.MoedTash"));
    QStringList leftOut;
    {
        auto q = NewSpeedQuery(db);
        // Finds the contracts that the INSERT below skips. Apart from the test on the total, the
        // joins and conditions of both statements must stay alike, or the list would not match
        // what was left out. A null total counts as 0. DISTINCT is needed because a contract comes
        // up once for each pairing of an advance with a resource row.
        q->SQL << QStringLiteral("SELECT DISTINCT c.Pr,c.Tpr")
               << QStringLiteral("FROM Tpr c INNER JOIN ctMikdamot b ON (c.Pr=b.Pr AND c.Tpr=b.Tpr AND c.Num=b.Num)")
               << QStringLiteral("INNER JOIN Tpr_Mash_Sp a ON (c.Pr=a.Pr AND c.Tpr=a.Tpr)")
               << QStringLiteral("WHERE c.Num=0 AND c.Hoz_KblCode IS NOT NULL AND COALESCE(c.Tkz,0)=0 AND ")
                      + advanceDate + QStringLiteral(">= :FromMon AND ") + advanceDate + QStringLiteral("<= :WorkMon");
        addFilters(*q, f, QStringLiteral("c.Pr"), QStringLiteral("a.Sp"), QStringLiteral("a.Mash"),
                   QStringLiteral("b.MovedToHH"));
        q->SQL << QStringLiteral("ORDER BY c.Pr,c.Tpr");
        bind(*q, f);
        for (q->Open(); !q->Eof(); q->Next())
            leftOut << q->FieldByName(QStringLiteral("Pr")).AsString() + QLatin1Char('/')
                           + q->FieldByName(QStringLiteral("Tpr")).AsString();
    }
    {
        // A resource and space worth 200 in a contract of 1000 takes a fifth of each advance:
        // 200/1000*500=100.
        const QString amount = QStringLiteral("a.Tkz/c.Tkz*b.Tot");
        auto q = NewSpeedQuery(db);
        // Num holds the advance's number negated, so that advance 3 (-3) is kept apart from bill 3
        // of the same contract. An advance belongs to the month of its payment date, moved to
        // mid-month so that it can equal WorkMon: one paid on 28 March counts for March.
        q->SQL << QStringLiteral("INSERT INTO Tmp2_A (Pr,Sp,Tpr,Num,TTS,Mon,Miztaber,MoedTash,Spk)")
               << QStringLiteral("SELECT c.Pr,COALESCE(a.Sp,'*'),c.Tpr,-b.Mik,1,SUM(CASE WHEN ") + advanceDate
                      + QStringLiteral("=:WorkMon THEN ") + amount + QStringLiteral(" ELSE 0 END),SUM(") + amount
                      + QStringLiteral("),MAX(b.MoedTash),MAX(c.Hoz_KblCode)")
               << QStringLiteral("FROM Tpr c INNER JOIN ctMikdamot b ON (c.Pr=b.Pr AND c.Tpr=b.Tpr AND c.Num=b.Num)")
               << QStringLiteral("INNER JOIN Tpr_Mash_Sp a ON (c.Pr=a.Pr AND c.Tpr=a.Tpr)")
               << QStringLiteral("WHERE c.Num=0 AND c.Hoz_KblCode IS NOT NULL AND COALESCE(c.Tkz,0)<>0 AND ")
                      + advanceDate + QStringLiteral(">= :FromMon AND ") + advanceDate + QStringLiteral("<= :WorkMon");
        addFilters(*q, f, QStringLiteral("c.Pr"), QStringLiteral("a.Sp"), QStringLiteral("a.Mash"),
                   QStringLiteral("b.MovedToHH"));
        q->SQL << QStringLiteral("GROUP BY c.Pr,COALESCE(a.Sp,'*'),c.Tpr,b.Mik");
        bind(*q, f);
        q->ExecSQL();
    }

    // The type of report.
    const QString ofKind = QStringLiteral("FROM Tpr t WHERE t.Pr=Tmp2_A.Pr AND t.Tpr=Tmp2_A.Tpr AND t.Num=0 AND ");
    // Expenses: contracts of Sug 2 stay, and the invoices in Tmp1_A stay with them.
    if (f.kind == 0)
        run(db, {QStringLiteral("DELETE FROM Tmp2_A USING Tpr t WHERE t.Pr=Tmp2_A.Pr AND t.Tpr=Tmp2_A.Tpr AND "
                                 "t.Num=0 AND t.Sug<>2")});
    else if (f.kind == 1) {
        // Income: contracts of Sug 1 stay. Invoices are expenses, so Tmp1_A is emptied as well.
        run(db, {QStringLiteral("DELETE FROM Tmp2_A USING Tpr t WHERE t.Pr=Tmp2_A.Pr AND t.Tpr=Tmp2_A.Tpr AND "
                                 "t.Num=0 AND t.Sug<>1")});
        run(db, {QStringLiteral("DELETE FROM Tmp1_A")});
    } else {
        // With both types together, expense contracts turn negative here, while the invoices were
        // already negated when inserted. Income keeps its sign, so the totals come out as income
        // less expenses.
        run(db, {QStringLiteral("UPDATE Tmp2_A SET Mon=-Mon,Miztaber=-Miztaber ") + ofKind + QStringLiteral("t.Sug=2")});
    }
    // Applies to all three types of report: contracts marked Adish=1 are taken out with their
    // bills and advances.
    run(db, {QStringLiteral("DELETE FROM Tmp2_A USING Tpr t WHERE t.Pr=Tmp2_A.Pr AND t.Tpr=Tmp2_A.Tpr AND t.Num=0 "
                             "AND t.Adish=1")});
    // PostgreSQL's autovacuum does not gather statistics on temporary tables, so this is done by
    // hand, after the last change to the rows, for the benefit of the queries that follow.
    AnalyzeTempTable(db, QStringLiteral("#Tmp1_A"));
    AnalyzeTempTable(db, QStringLiteral("#Tmp2_A"));
    return leftOut;
}

// Each date returned becomes one column in ResultSql. By months, payments of 3 and 28 March both
// give 15 March and share a column. The date expression must be the same as the one in ResultSql,
// or amounts would match no column. Rows without a payment date give none.
QList<QDate> THatamotForm::PaymentDates(TDatabase *db, bool byMonth)
{
    const QString d = byMonth ? SqlMidMonth(QStringLiteral("MoedTash")) : QStringLiteral("MoedTash");
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT DISTINCT CAST(") + d + QStringLiteral(" AS date) AS D FROM (SELECT MoedTash FROM "
                                                                        "Tmp1_A UNION ALL SELECT MoedTash FROM Tmp2_A) x")
           << QStringLiteral("WHERE MoedTash IS NOT NULL ORDER BY 1");
    QList<QDate> dates;
    for (q->Open(); !q->Eof(); q->Next())
        dates << q->FieldByName(QStringLiteral("D")).AsDateTime().date();
    return dates;
}

QStringList THatamotForm::ResultSql(const THatamotFilter &f, const QList<QDate> &dates, bool totals)
{
    // Every row holds either an invoice or a bill: the two tables one under
    // the other.
    QString sums = QStringLiteral("SUM(a.MonHm) AS MonHm,SUM(a.MiztaberHm) AS MiztaberHm,SUM(a.MonHH) AS MonHH,"
                                  "SUM(a.MiztaberHH) AS MiztaberHH,SUM(COALESCE(a.MonHm,0)+COALESCE(a.MonHH,0)) AS MonShk,"
                                  "SUM(COALESCE(a.MiztaberHm,0)+COALESCE(a.MiztaberHH,0)) AS Shk");
    // A payment outside the column's date gives NULL, not 0, so a group with nothing due then gets
    // an empty cell. The dates come from QDate values in a fixed format, so they can stand in the
    // text as literals.
    for (const QDate &d : dates)
        sums += QStringLiteral(",SUM(CASE WHEN a.D=DATE '") + d.toString(QStringLiteral("yyyy-MM-dd"))
                + QStringLiteral("' THEN a.Miztaber ELSE NULL END) AS ") + dateColumn(d);
    // Each row's payment date (moved to the 15th when grouping by months)
    // is computed once, not once per date column.
    const QString date = QStringLiteral("CAST(")
                         + (f.byMonth ? SqlMidMonth(QStringLiteral("MoedTash")) : QStringLiteral("MoedTash"))
                         + QStringLiteral(" AS date) AS D");
    // The first SELECT sets the column names and types for both, and its cast NULLs make the bill
    // columns floats. The second must list its values in the same order. Miztaber comes twice:
    // once in its own invoice or bill column, and once under a common name for the date columns.
    const QStringList from{
        QStringLiteral("FROM (SELECT Pr,Sp,Spk,Mon AS MonHm,Miztaber AS MiztaberHm,CAST(NULL AS float) AS MonHH,"
                       "CAST(NULL AS float) AS MiztaberHH,Miztaber,") + date + QStringLiteral(" FROM Tmp1_A"),
        QStringLiteral("UNION ALL SELECT Pr,Sp,Spk,NULL,NULL,Mon,Miztaber,Miztaber,") + date
            + QStringLiteral(" FROM Tmp2_A) a")};
    // Without GROUP BY this gives exactly one row, even over empty tables. It uses the same sums
    // under the same names, which is how RunReport matches totals to columns.
    if (totals)
        return QStringList{QStringLiteral("SELECT ") + sums} + from;
    QStringList sql;
    // Groupings 0 and 1 both return their key as Spk and its text as SpkName, so present can treat
    // them alike. A key with no match in the joined table shows its code as its name. Rows are
    // sorted by name, then by code where names are equal.
    if (f.grouping == 0)
        sql << QStringLiteral("SELECT a.Spk AS Spk,MAX(COALESCE(c.Name,CAST(a.Spk AS varchar(50)))) AS SpkName,") + sums
            << from << QStringLiteral("LEFT OUTER JOIN Spk c ON (c.Spk=a.Spk)") << QStringLiteral("GROUP BY a.Spk")
            << QStringLiteral("ORDER BY 2,1");
    else if (f.grouping == 1)
        sql << QStringLiteral("SELECT a.Pr AS Spk,MAX(COALESCE(c.Teur,a.Pr)) AS SpkName,") + sums << from
            << QStringLiteral("LEFT OUTER JOIN Pr c ON (c.Pr=a.Pr)") << QStringLiteral("GROUP BY a.Pr")
            << QStringLiteral("ORDER BY 2,1");
    else
        sql << QStringLiteral("SELECT a.Pr AS Pr,a.Sp AS Sp,MAX(COALESCE(c.Teur,a.Pr)) AS TeurPr,"
                              "MAX(COALESCE(d.Teur,a.Sp)) AS TeurSp,")
                   + sums
            << from << QStringLiteral("LEFT OUTER JOIN Pr c ON (c.Pr=a.Pr)")
            << QStringLiteral("LEFT OUTER JOIN tkzSp d ON (d.Pr=a.Pr AND d.Sp=a.Sp)")
            << QStringLiteral("GROUP BY a.Pr,a.Sp") << QStringLiteral("ORDER BY 3,4,1,2");
    // ORDER BY is the last line and stands alone on it, because RunReport passes the index of the
    // last line on as the sort line.
    return sql;
}

QString THatamotForm::DateLabel(const QDate &date, bool byMonth)
{
    return byMonth ? MonthYearStr(at(date)) : date.toString(QStringLiteral("dd/MM/yyyy"));
}

// --- the window -------------------------------------------------------------

THatamotForm::THatamotForm(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("HatamotForm"));
    setWindowTitle(LangText("Reconciliation Report", "דו\"ח התאמות"));
    // Only builds the controls. The lists and the report are filled by FormShow.
    buildWindow();
    TAnalysisGrid::PrepareWindow(this);
}

THatamotForm::~THatamotForm() = default;

void THatamotForm::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    const auto picker = [this](TNukListBoxNoDb *&box, const char *name, const QString &label, QHBoxLayout *row) {
        row->addWidget(new QLabel(label, this));
        box = new TNukListBoxNoDb(this);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(150);
        row->addWidget(box);
        auto *btn = new TNukListBtn(this);
        btn->SetNukboxNoDb(box);
        btn->setFixedWidth(24);
        row->addWidget(btn);
    };
    auto *lists = new QVBoxLayout;
    auto *r1 = new QHBoxLayout, *r2 = new QHBoxLayout, *r3 = new QHBoxLayout;
    picker(NukListBoxNoDb1, "NukListBoxNoDb1", LangText("Project", "פרויקט"), r1);
    picker(NukListBoxNoDb2, "NukListBoxNoDb2", LangText("Space", "חלל"), r2);
    picker(NukListBoxNoDb3, "NukListBoxNoDb3", LangText("Resource", "משאב"), r3);
    lists->addLayout(r1);
    lists->addLayout(r2);
    lists->addLayout(r3);
    top->addLayout(lists);
    auto *months = new QGridLayout;
    months->addWidget(new QLabel(LangText("From work month", "מחודש עבודה"), this), 0, 0);
    NukMonth0 = new TNukMonth(this);
    NukMonth0->setObjectName(QStringLiteral("NukMonth0"));
    months->addWidget(NukMonth0, 0, 1);
    months->addWidget(new QLabel(LangText("To work month", " עד חודש עבודה"), this), 1, 0);
    NukMonth1 = new TNukMonth(this);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    months->addWidget(NukMonth1, 1, 1);
    top->addLayout(months);
    // A button's position in its group is the number that Filter() stores, so the order of the
    // texts fixes the meaning of status, kind and grouping. The caller's array needs as many
    // places as there are texts.
    const auto radios = [this, top](QRadioButton **buttons, const char *name, const QString &caption,
                                    const QStringList &texts, int checked) {
        auto *box = new QGroupBox(caption, this);
        box->setObjectName(QLatin1String(name));
        auto *l = new QVBoxLayout(box);
        auto *group = new QButtonGroup(box);
        for (int i = 0; i < texts.size(); ++i) {
            buttons[i] = new QRadioButton(texts[i], box);
            group->addButton(buttons[i], i);
            l->addWidget(buttons[i]);
        }
        // Checked before the signal is connected, so building the window does not start a report.
        buttons[checked]->setChecked(true);
        // A change of choice toggles two buttons, one off and one on. Testing "on" makes it a
        // single report run.
        connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
            if (on && !m_filling)
                GuardedCall([this] { RunReport(); }, objectName());
        });
        top->addWidget(box);
    };
    radios(Status, "RadioGroup1", LangText("Status", "סטטוס"),
           {LangText("New", "חדש"), LangText("Moved to bookkeeping", "הועבר להנהח\"ש"), LangText("All", "הכל")}, 2);
    radios(Kind, "RadioGroup2", LangText("Type", "סוג"),
           {LangText("Expenses", "הוצאות"), LangText("Income", "הכנסות"),
            LangText("All (expenses negative)", "הכל (הוצאות במינוס)")},
           0);
    radios(Grouping, "RadioGroup3", LangText("Group by", "הקבצה לפי"),
           {LangText("Supplier/contractor", "ספק/קבלן"), LangText("Project", "פרויקט"), LangText("Space", "חלל")}, 0);
    auto *checks = new QVBoxLayout;
    CheckBox2 = new QCheckBox(LangText("Group by months", "קבץ לחודשים"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox1 = new QCheckBox(LangText("Show spread", "הצג פריסה"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    checks->addWidget(CheckBox2);
    checks->addWidget(CheckBox1);
    top->addLayout(checks);
    top->addStretch(1);
    auto *buttons = new QVBoxLayout;
    PrintBtn = new QPushButton(LangText("Print", "הדפס"), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    CloseBtn = new QPushButton(LangText("Close", "סגור"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // Push buttons in a QDialog are auto-default, so without this the Enter key could print or
    // close the window while the user is still filling in the filters.
    for (QPushButton *b : {PrintBtn, CloseBtn}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    root->addLayout(top);

    const TAnalysisGrid::TParts parts = TAnalysisGrid::AddGrid(this, root, m_dm.DB, true, true);
    Panel3 = parts.captions;
    NukGrid1 = parts.grid;
    TotalsPanel = parts.totals;
    Query = parts.query;
    LeftOutLabel = TAnalysisGrid::AddNote(this, root, QStringLiteral("LeftOutLabel"));
    const auto list = [this](TNukTable *&t, const char *name) {
        t = NewNukTable(m_dm.DB);
        t->setParent(this);
        t->SetName(QLatin1String(name));
    };
    list(m_prList, "Tb_Pr");
    list(m_spList, "Tb_Sp");
    list(m_mashList, "Tb_Mash");
    // For each picker: its list, the code field, the text field and the columns shown in the help
    // list.
    for (auto [box, table, cod, teur, fields] :
         {std::tuple{NukListBoxNoDb1, m_prList, "Pr", "Teur", "Pr;Teur"},
          std::tuple{NukListBoxNoDb2, m_spList, "Sp", "Teur", "Sp;Teur"},
          std::tuple{NukListBoxNoDb3, m_mashList, "Mash", "Teur", "Mash;Teur;Ym"}}) {
        box->LookupCod = QLatin1String(cod);
        box->LookupTeur = QLatin1String(teur);
        box->DisplayFields = QLatin1String(fields);
        box->SetLookupField(QLatin1String(teur));
        box->SetLookupDataset(table);
        box->ReadOnlyHelpList = true;
    }
    m_prHelp = new THlpWithFind(this);
    NukListBoxNoDb1->HelpForm = m_prHelp;
    m_prHelp->OnFilter = [this] { GuardedCall([this] { fillProjects(); }, objectName()); };
    // Shared by the pickers, the months and the month grouping, each of which reruns the whole
    // report. Inside this method it hides the file's SQL helper of the same name. m_filling keeps
    // it quiet while FormShow sets up the controls.
    const auto run = [this] {
        if (!m_filling)
            GuardedCall([this] { RunReport(); }, objectName());
    };
    // The spaces depend on the project, so their list is refilled before the report runs.
    NukListBoxNoDb1->OnChange = [this, run](TNukListBoxNoDb &) {
        if (m_filling)
            return;
        GuardedCall([this] { fillSpaces(); }, objectName());
        run();
    };
    NukListBoxNoDb2->OnChange = [run](TNukListBoxNoDb &) { run(); };
    NukListBoxNoDb3->OnChange = [run](TNukListBoxNoDb &) { run(); };
    NukMonth0->OnChange = [run](TNukMonth &) { run(); };
    NukMonth1->OnChange = [run](TNukMonth &) { run(); };
    connect(CheckBox2, &QCheckBox::toggled, this, run);
    // Showing or hiding the spread changes only the view, so nothing is queried again.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { spreadChanged(); });
    connect(PrintBtn, &QPushButton::clicked, this, Guarded([this] { PrintReport(); }));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The list opens with an <All> row whose code is NULL; Filter() turns that into no condition.
// NULLS FIRST keeps it on top, since PostgreSQL would otherwise sort nulls last. The other rows
// are those that the data module's project filter lets through.
void THatamotForm::fillProjects()
{
    m_prList->Close();
    QString extra;
    // The search text counts only while the help window's filter button is pressed. Toggling the
    // filter refills the list through OnFilter.
    if (m_prHelp && m_prHelp->FilterBtn && m_prHelp->FilterBtn->isChecked())
        extra = QStringLiteral(" AND ") + BuildSearchCondition(QStringLiteral("Teur"), m_prHelp->FilterText->text());
    m_prList->SetSQL({QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(:All AS varchar(50)) AS Teur UNION ALL "
                                     "SELECT Pr,Teur FROM Pr WHERE ")
                          + m_dm.Projects->ProjectFilter() + extra,
                      QStringLiteral("ORDER BY 1 NULLS FIRST")});
    // Zero-based index of the ORDER BY line in the SQL list: the second of two lines here.
    m_prList->OrederByLineNum = 1;
    m_prList->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    // The project filter brings parameters of its own into the text, and they have to be set
    // before the list is opened.
    m_dm.Projects->BindProjectFilter(m_prList->Params());
    m_prList->Open();
    NukListBoxNoDb1->RefreshText();
}

void THatamotForm::fillSpaces()
{
    m_spList->Close();
    // Space codes belong to a project, so with no project chosen the list holds just the <All>
    // row.
    const QString pr = NukListBoxNoDb1->CodeIsNull ? QString() : NukListBoxNoDb1->CodeText;
    QStringList sql{QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Sp,CAST(:All AS varchar(50)) AS Teur")};
    if (!pr.isEmpty())
        sql << QStringLiteral("UNION ALL SELECT Sp,Teur FROM tkzSp WHERE Pr=:Pr");
    sql << QStringLiteral("ORDER BY 1 NULLS FIRST");
    m_spList->SetSQL(sql);
    // The ORDER BY line is at index 1 without a project and at 2 with one, so its place is worked
    // out from the length of the list.
    m_spList->OrederByLineNum = int(sql.size()) - 1;
    m_spList->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    if (!pr.isEmpty())
        m_spList->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    m_spList->Open();
    m_spList->First();
    NukListBoxNoDb2->RefreshText();
}

void THatamotForm::fillResources()
{
    m_mashList->Close();
    // The third column gives each resource its group's name. The outer join keeps resources whose
    // group is not found, with that column empty.
    m_mashList->SetSQL({QStringLiteral("SELECT CAST(NULL AS varchar(6)) AS Mash,CAST(:All AS varchar(50)) AS Teur,"
                                       "CAST(NULL AS varchar(50)) AS Ym UNION ALL "
                                       "SELECT a.Mash,a.Teur,b.Teur as Ym FROM MashMasad a LEFT OUTER JOIN YmMasad b "
                                       "ON (a.Ym=b.Ym)"),
                        QStringLiteral("ORDER BY 1 NULLS FIRST")});
    m_mashList->OrederByLineNum = 1;
    m_mashList->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    m_mashList->Open();
    NukListBoxNoDb3->RefreshText();
}

// Gathers the current state of the controls. A NULL code, the <All> row, becomes an empty string,
// and addFilters writes no condition for that.
THatamotFilter THatamotForm::Filter() const
{
    THatamotFilter f;
    const auto code = [](TNukListBoxNoDb *box) { return box->CodeIsNull ? QString() : box->CodeText; };
    f.pr = code(NukListBoxNoDb1);
    f.sp = code(NukListBoxNoDb2);
    f.mash = code(NukListBoxNoDb3);
    f.fromMonth = NukMonth0->asDateTime();
    f.toMonth = NukMonth1->asDateTime();
    // One loop serves the three groups, since each has three buttons; the index is the stored
    // value.
    for (int i = 0; i < 3; ++i) {
        if (Status[i]->isChecked())
            f.status = i;
        if (Kind[i]->isChecked())
            f.kind = i;
        if (Grouping[i]->isChecked())
            f.grouping = i;
    }
    f.byMonth = CheckBox2->isChecked();
    return f;
}

// The order is fixed: Stage fills the temporary tables, PaymentDates reads the columns needed from
// them, and ResultSql is built on those dates. All of it uses the same connection, because
// PostgreSQL's temporary tables are visible only to the session that made them.
void THatamotForm::RunReport()
{
    const THatamotFilter f = Filter();
    const QStringList leftOut = Stage(m_dm.DB, f);
    const QList<QDate> dates = PaymentDates(m_dm.DB, f.byMonth);
    Query->Close();
    const QStringList sql = ResultSql(f, dates, false);
    Query->SetSQL(sql);
    Query->OrederByLineNum = int(sql.size()) - 1;
    Query->Open();
    present(f, dates);
    // The totals: one row of the same sums over everything.
    auto t = NewSpeedQuery(m_dm.DB);
    t->SQL = ResultSql(f, dates, true);
    t->Open();
    QList<QPair<QString, QString>> totals;
    for (int i = 0; i < Query->FieldCount(); ++i) {
        TField &field = Query->Fields(i);
        // The amounts are the float columns; codes and names have other types and get no total.
        // Each float column has its namesake in the totals row, because both queries share the
        // same list of sums.
        if (field.DataType() != TFieldType::ftFloat)
            continue;
        const TNukVariant &v = t->FieldByName(field.FieldName());
        // A sum is null when no row has a value for it, for example the invoice columns of an
        // income report, and then the total stays blank.
        totals << qMakePair(field.FieldName(), v.IsNull() ? QString() : FormatFloatPattern(QStringLiteral("#,###"), v.AsFloat()));
    }
    TotalsPanel->SetTotals(totals);
    // present has just set up the columns of the new result, so an unticked spread box has to be
    // applied to them again.
    if (!CheckBox1->isChecked())
        spreadChanged();
    LeftOutLabel->setVisible(!leftOut.isEmpty());
    LeftOutLabel->setText(LangText("Advances left out: the contract's total is 0: ", "מקדמות לא נכללו, סכום החוזה 0: ")
                          + leftOut.join(QStringLiteral(", ")));
}

// Sets labels and visibility on the fields first, since ShowColumns then sets up the grid from
// them. The code columns are hidden and the names shown in their place.
void THatamotForm::present(const THatamotFilter &f, const QList<QDate> &dates)
{
    const auto label = [this](const char *field, const QString &text) {
        if (TField *fl = Query->FindField(QLatin1String(field)))
            fl->DisplayLabel = text;
    };
    if (f.grouping == 2) {
        Query->FieldByName(QStringLiteral("Pr")).Visible = false;
        Query->FieldByName(QStringLiteral("Sp")).Visible = false;
        label("TeurPr", LangText("Project", "פרויקט"));
        label("TeurSp", LangText("Space", "חלל"));
    } else {
        Query->FieldByName(QStringLiteral("Spk")).Visible = false;
        // When grouping by project these same two fields hold the project's code and name, so only
        // the caption differs.
        label("SpkName", f.grouping == 0 ? LangText("Name", "ספק/קבלן") : LangText("Name", "פרויקט"));
    }
    for (const char *m : {"MonHm", "MonHH", "MonShk"})
        label(m, LangText("Curr Mon", "החודש"));
    for (const char *m : {"MiztaberHm", "MiztaberHH", "Shk"})
        label(m, LangText("Accumulated", "מצטבר"));
    for (const QDate &d : dates)
        label(qPrintable(dateColumn(d)), DateLabel(d, f.byMonth));
    // Kept for PrintReport, which passes it to the preview.
    TotalColumns = TAnalysisGrid::ShowColumns(*NukGrid1, *Query, QStringLiteral("#,###"));
    m_dateCount = int(dates.size());
    const QString total = LangText("Total", "סה\"כ");
    // The numbers are the first column of each heading, counted over visible columns only. By
    // supplier, the name is 0, invoices start at 1, bills at 3, totals at 5 and payment dates at
    // 7. Grouping by space shows two name columns, so everything after them moves by one. Captions
    // are joined with semicolons and so cannot contain one.
    NukGrid1->BuildSummaryPanels(
        Panel3,
        QStringList{LangText("Contractor/supplier", "שם"), LangText("Suppliers", "ספקים"),
                    LangText("Contractors", "קבלנים"), total, LangText("payments", "תשלומים")}
            .join(QLatin1Char(';')),
        f.grouping == 2 ? QStringLiteral("0;2;4;6;8") : QStringLiteral("0;1;3;5;7"));
}

void THatamotForm::spreadChanged()
{
    const bool show = CheckBox1->isChecked();
    // No other column of the result starts with D_, so the prefix is enough to pick out the
    // payment dates.
    for (int i = 0; i < NukGrid1->ColumnCount(); ++i)
        if (NukGrid1->Columns(i).FieldName.startsWith(QLatin1String("D_"), Qt::CaseInsensitive))
            NukGrid1->SetColumnVisible(i, show);
    NukGrid1->ApplyColumns();
    TotalsPanel->HideBoxes();
    NukGrid1->viewport()->update();
}

void THatamotForm::PrintReport()
{
    // The title and subtitle are read from the controls, not from a stored filter. They describe
    // the grid because a change of month, project, space or status reruns the report.
    const QString title = windowTitle() + LangText(" from work month ", " מחודש עבודה ")
                          + MonthYearStr(at(NukMonth0->asDateTime())) + LangText(" to ", " עד ")
                          + MonthYearStr(at(NukMonth1->asDateTime()));
    QString status;
    for (QRadioButton *r : Status)
        if (r->isChecked())
            status = r->text();
    // The carriage return splits the subtitle into two lines.
    const QString subtitle = LangText("Project: ", "פרויקט: ") + NukListBoxNoDb1->text() + LangText(", Space:", ", חלל:")
                             + NukListBoxNoDb2->text() + QLatin1Char('\r') + LangText("Status: ", "סטטוס: ") + status;
    PreviewGridReport(NukGrid1, title, subtitle, TotalColumns, QString(), true, true);
}

void THatamotForm::FormShow()
{
    // Holds back the change handlers while the lists and months are set, so the report runs once
    // at the end and not after every step. It has to be cleared again, or later choices would do
    // nothing.
    m_filling = true;
    GuardedCall([this] {
        fillProjects();
        fillSpaces();
        fillResources();
    }, objectName());
    // The default range is January to the current month: opened in May 2024, it runs from 15
    // January to 15 May 2024. Both ends are mid-month, like the dates Stage compares them with.
    NukMonth0->SetAsDateTime(QDate(QDate::currentDate().year(), 1, 15));
    NukMonth1->SetAsDateTime(MidMonth(QDate::currentDate()));
    NukListBoxNoDb1->RefreshText();
    NukListBoxNoDb2->RefreshText();
    NukListBoxNoDb3->RefreshText();
    m_filling = false;
    GuardedCall([this] { RunReport(); }, objectName());
}

// Fills the lists and runs the first report before the window appears. show() alone would not do
// this.
int THatamotForm::exec()
{
    FormShow();
    TAnalysisGrid::Maximize(this);
    return QDialog::exec();
}
