// TTahshivRep: the estimation report over the clause view's clauses.
#include "TahshivRep.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportItems.h"

#include <QDate>

namespace {

// Stands in NumTahshiv on the change lines, so they sort behind estimate lines with a smaller Num,
// and the print handlers test it to choose the amount column. The report's order holds only while
// estimate numbers stay below it.
const int kChangeLine = 99999999;

// The lines of the clause the master stands on, queried for each clause.
class TLineRows : public TDataSetReportSource
{
public:
    // Neither pointer is owned here: the query belongs to the report and the master is the clause
    // view's dataset, so both must outlive this source.
    TLineRows(TQuery *lines, TDataSet *master) : TDataSetReportSource(lines), m_lines(lines), m_master(master) {}
    QString Name() const override { return QStringLiteral("SubQuery"); }
    // Closing first makes the next Open run the query with the new parameters instead of keeping
    // the previous clause's rows. Pr and Sa come from the master's current row, so the master must
    // already stand on the clause being printed. The base First comes last because it needs the
    // open rows.
    void First() override
    {
        m_lines->Close();
        m_lines->ParamByName(QStringLiteral("Pr")).SetAsString(m_master->FieldByName(QStringLiteral("Pr")).AsString());
        m_lines->ParamByName(QStringLiteral("Sa")).SetAsInteger(m_master->FieldByName(QStringLiteral("Sa")).AsInteger());
        m_lines->Open();
        TDataSetReportSource::First();
    }

private:
    TQuery *m_lines;
    TDataSet *m_master;
};

// Columns from the reading side: code, description, space, quantity,
// price, base, changes, updated.
enum Col { cCode, cTeur, cSp, cKam, cPrc, cBasis, cShinuyim, cMeudkan, cCount };
// In the order of Col. The 0 marks the column that takes what is left: the fixed widths sum to
// 670, so a band 1000 wide would give the description 330.
const double kWidths[cCount] = {90, 0, 110, 80, 90, 100, 100, 100};

} // namespace

QStringList TTahshivRep::DetailSql()
{
    // %1 is the alias of the outer row, filled with a for estimate lines and b for change lines.
    // As a subquery it gives null when no space matches and leaves the line in the result, where
    // an inner join would drop it.
    const QString spTeur = QStringLiteral("(SELECT s.Teur FROM tkzSp s WHERE s.Pr=%1.Pr AND s.Sp=%1.Sp) AS SpTeur");
    return {
        // The estimate lines.
        QStringLiteral("SELECT a.Num AS NumTahshiv,CAST(NULL AS timestamp(0)) AS Tar,y.Teur AS LookYm,") + spTeur.arg(QLatin1Char('a'))
            + QStringLiteral(",a.Pr,a.Sp,a.Sa,CAST(a.Teur AS varchar(250)) AS Teur,a.Kam,a.Prc,a.Tot"),
        QStringLiteral("FROM bdgTahshiv a LEFT OUTER JOIN YmMasad y ON (a.Ym=y.Ym) WHERE a.Pr=:Pr AND a.Sa=:Sa"),
        QStringLiteral("UNION ALL"),
        // One "*" row: each updated line's latest update (latest date, then
        // the later entered) less the line.
        QStringLiteral("SELECT MAX(a.Num),MAX(c.Tar),NULL,NULL,MAX(a.Pr),MAX(a.Sp),MAX(a.Sa),CAST('*' AS varchar(250)),"
                       "MAX(c.Kam),MAX(c.Prc),SUM(COALESCE(c.Tot,0)-COALESCE(a.Tot,0))"),
        QStringLiteral("FROM bdgTahshiv a INNER JOIN LATERAL (SELECT u.Tar,u.Kam,u.Prc,u.Tot FROM bdgUpdatedTahshiv u "
                       "WHERE u.Pr=a.Pr AND u.Sa=a.Sa AND u.Num=a.Num ORDER BY u.Tar DESC,u.aKey DESC LIMIT 1) c ON (true)"),
        QStringLiteral("WHERE a.Pr=:Pr AND a.Sa=:Sa HAVING COUNT(*)>0"),
        QStringLiteral("UNION ALL"),
        // The change lines, last, by date.
        QStringLiteral("SELECT ") + QString::number(kChangeLine) + QStringLiteral(",b.Tar,y.Teur,") + spTeur.arg(QLatin1Char('b'))
            + QStringLiteral(",b.Pr,b.Sp,b.Sa,CAST(b.Teur AS varchar(250)),b.Kam,b.Prc,b.Tot"),
        QStringLiteral("FROM bdgShinuyim b LEFT OUTER JOIN YmMasad y ON (b.Ym=y.Ym) WHERE b.Pr=:Pr AND b.Sa=:Sa"),
        QStringLiteral("ORDER BY 1,2 NULLS FIRST"),
    };
}

// The order matters: build() reads RightToLeft for the description's alignment and hands the line
// query to the row source, so both must be set before it runs.
TTahshivRep::TTahshivRep(TDM &dm, QObject *owner) : TQuickRep(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("TahshivRep"));
    Orientation = QPageLayout::Landscape;
    PrintIfEmpty = true;
    RightToLeft = HebrewInterface;
    m_lines = NewQueryOnConnection(&RequireConnection(dm.DB));
    m_lines->SQL.Assign(DetailSql());
    build();
    SetReportFont(this, QStringLiteral("Tahoma"));
    BeforePrint = [this](TQuickRep &, bool &) { beforeReport(); };
}

TTahshivRep::~TTahshivRep() = default;

// Lays out the bands once. Row values are not read here: handlers stored on the items fetch them
// while each band prints.
void TTahshivRep::build()
{
    SetDataSet(m_dm.Tb_bdgSa);
    // Column lefts from the reading side; the description takes the rest.
    double fixed = 0;
    for (double w : kWidths)
        fixed += w;
    double widths[cCount];
    double lefts[cCount];
    double x = 0;
    // Each left is the sum of the widths before it: code at 0, description at 90, space at 90 plus
    // the description's width. All bands use these arrays, which keeps the columns aligned.
    for (int c = 0; c < cCount; ++c) {
        widths[c] = kWidths[c] > 0 ? kWidths[c] : BandWidth() - fixed;
        lefts[c] = x;
        x += widths[c];
    }
    const double rowH = 18;
    // Gives an item its column's place and frame. Only the description may grow in height, for
    // long text. The settings are overwritten on each call, so a caller wanting something else
    // must change the item afterwards, as the headings do.
    auto cell = [&](TQRBand *band, auto &item, int c, double top) {
        item.Left = lefts[c];
        item.Top = top;
        item.Width = widths[c];
        item.Height = rowH;
        item.Frame.All(true);
        item.AutoStretch = c == cTeur;
        item.Alignment = c == cTeur ? (RightToLeft ? Qt::AlignRight : Qt::AlignLeft) : Qt::AlignCenter;
        (void)band;
    };

    PageHeader = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeader"));
    // Equals the bottom of the headings: they start at 48 and take two rows of 18, which ends at
    // 84, the same as 3 * 18 + 30. Change headTop and this together.
    PageHeader->Height = 3 * rowH + 30;
    Title = &PageHeader->Add<TQRLabel>(QStringLiteral("Title"));
    Title->Width = BandWidth();
    Title->Alignment = Qt::AlignCenter;
    Title->Height = 24;
    PrintDate = &PageHeader->Add<TQRLabel>(QStringLiteral("PrintDate"));
    PrintDate->Top = 26;
    PrintDate->Width = 250;
    auto &page = PageHeader->Add<TQRSysData>(QStringLiteral("PageNumber"));
    page.Data = TQRSysDataType::qrsPageNumber;
    page.Left = BandWidth() - 100;
    page.Top = 26;
    page.Width = 100;
    const double headTop = 48;
    // "סעיף" over the code and description, then the rest one row high.
    auto &item = PageHeader->Add<TQRLabel>(QStringLiteral("HeadItem"));
    item.Caption = LangText("Item", "סעיף");
    item.Left = lefts[cCode];
    item.Top = headTop;
    item.Width = widths[cCode] + widths[cTeur];
    item.Height = rowH;
    item.Frame.All(true);
    item.Alignment = Qt::AlignCenter;
    const char *const heads[cCount][2] = {{"Code", "קוד"},          {"Description", "תאור"}, {"Space", "חלל"},
                                          {"Quantity", "כמות"},     {"Price", "מחיר"},       {"Basic", "בסיס"},
                                          {"Changes", "שינויים"}, {"Updated", "מעודכן"}};
    for (int c = 0; c < cCount; ++c) {
        auto &h = PageHeader->Add<TQRLabel>(QStringLiteral("Head%1").arg(c));
        h.Caption = LangText(heads[c][0], heads[c][1]);
        // Code and description sit in the second heading row, at 66, under the shared caption. The
        // other columns have no caption above them, so they start at 48 and span both rows.
        const bool tall = c >= cSp;
        cell(PageHeader, h, c, tall ? headTop : headTop + rowH);
        h.Height = tall ? 2 * rowH : rowH;
        h.Alignment = Qt::AlignCenter;
        h.AutoStretch = false;
    }

    ClauseBand = &AddBand(TQRBandType::rbDetail, QStringLiteral("ClauseBand"));
    ClauseBand->Height = rowH;
    // A null entry has no clause value. It still gets an empty framed label, so the row's grid is
    // unbroken.
    const char *const clauseFields[cCount] = {"SaDisp", "Teur", nullptr, nullptr, nullptr, "Basis", "Shinuyim", "Meudkan"};
    for (int c = 0; c < cCount; ++c) {
        if (clauseFields[c]) {
            auto &t = ClauseBand->Add<TQRDBText>(QStringLiteral("Clause_") + QLatin1String(clauseFields[c]));
            t.DataField = QLatin1String(clauseFields[c]);
            cell(ClauseBand, t, c, 0);
            if (c >= cBasis) {
                // The clause view's own display of an amount, else "#,###".
                const QString name = t.DataField;
                // Returning early leaves the text already prepared for the field. Otherwise the
                // handler replaces it, and a zero amount prints blank.
                t.OnPrint = [this, name](TQRCustomLabel &, QString &value) {
                    const TField &f = m_dm.Tb_bdgSa->FieldByName(name);
                    if (f.IsNull() || !f.DisplayFormat.isEmpty() || f.OnGetText)
                        return;
                    value = f.AsFloat() == 0 ? QString() : FormatFloatPattern(QStringLiteral("#,###"), f.AsFloat());
                };
            }
        } else {
            auto &empty = ClauseBand->Add<TQRLabel>(QStringLiteral("ClauseEmpty%1").arg(c));
            cell(ClauseBand, empty, c, 0);
        }
    }
    // Sums the updated amounts for the summary as clauses are printed. A suppressed band or a null
    // amount adds nothing.
    ClauseBand->AfterPrint = [this](TQRBand &, bool printed) {
        const TField &m = m_dm.Tb_bdgSa->FieldByName(QStringLiteral("Meudkan"));
        if (printed && !m.IsNull())
            ClauseTotal += m.AsFloat();
    };

    // The band receives only a raw pointer, so the report keeps the source in a member for as long
    // as the band may use it.
    m_lineSource = std::make_unique<TLineRows>(m_lines.get(), m_dm.Tb_bdgSa);
    LineBand = &AddBand(TQRBandType::rbSubDetail, QStringLiteral("LineBand"));
    LineBand->DataSource = m_lineSource.get();
    LineBand->Height = rowH;
    // Takes build's locals by reference, which works because it is called only inside build(). The
    // text function is moved into the item, as it runs later, during printing.
    auto line = [&](int c, const QString &name, std::function<void(QString &)> text) {
        auto &t = LineBand->Add<TQRLabel>(name);
        cell(LineBand, t, c, 0);
        t.OnPrint = [text = std::move(text)](TQRCustomLabel &, QString &value) { text(value); };
    };
    // Handlers copy this lambda and amount by value, since these locals are gone when printing
    // starts.
    auto field = [this](const char *name) -> const TField & { return m_lines->FieldByName(QLatin1String(name)); };
    // Zero gives an empty cell. The sign is added by hand before the formatted absolute value, so
    // -1234 becomes "-1,234".
    auto amount = [](double v) {
        return v == 0 ? QString() : (v < 0 ? QStringLiteral("-") : QString()) + FormatFloatPattern(QStringLiteral("#,###"), qAbs(v));
    };
    line(cCode, QStringLiteral("LineTar"), [field](QString &v) {
        const TField &f = field("Tar");
        v = f.IsNull() ? QString() : f.AsDateTime().date().toString(QStringLiteral("dd/MM/yy"));
    });
    line(cTeur, QStringLiteral("LineTeur"), [field](QString &v) {
        const QString unit = field("LookYm").AsString();
        v = field("Teur").AsString();
        if (!unit.isEmpty())
            v += QStringLiteral(" (") + unit + QLatin1Char(')');
    });
    line(cSp, QStringLiteral("LineSp"), [field](QString &v) { v = field("SpTeur").AsString(); });
    // Unlike the amounts, a zero quantity or price is printed, as 0.00; only null leaves the cell
    // blank.
    line(cKam, QStringLiteral("LineKam"), [field](QString &v) {
        v = field("Kam").IsNull() ? QString() : FormatFloatPattern(QStringLiteral("#,##0.00"), field("Kam").AsFloat());
    });
    line(cPrc, QStringLiteral("LinePrc"), [field](QString &v) {
        v = field("Prc").IsNull() ? QString() : FormatFloatPattern(QStringLiteral("#,##0.00"), field("Prc").AsFloat());
    });
    // This cell and the next split one field, Tot, by row kind: a change line of 500 is blank here
    // and shows 500 under changes, while an estimate line does the reverse.
    line(cBasis, QStringLiteral("LineBasis"), [field, amount](QString &v) {
        v = field("NumTahshiv").AsInteger() == kChangeLine ? QString() : amount(field("Tot").AsFloat());
    });
    line(cShinuyim, QStringLiteral("LineShinuyim"), [field, amount](QString &v) {
        v = field("NumTahshiv").AsInteger() == kChangeLine ? amount(field("Tot").AsFloat()) : QString();
    });
    // Lines carry no updated amount; the label is there for its frame.
    line(cMeudkan, QStringLiteral("LineEmpty"), [](QString &v) { v.clear(); });

    Summary = &AddBand(TQRBandType::rbSummary, QStringLiteral("Summary"));
    Summary->Height = rowH + 4;
    auto &total = Summary->Add<TQRLabel>(QStringLiteral("TotalCaption"));
    total.Caption = LangText("Total", "סה\"כ");
    cell(Summary, total, cShinuyim, 2);
    auto &sum = Summary->Add<TQRLabel>(QStringLiteral("ClauseTotal"));
    cell(Summary, sum, cMeudkan, 2);
    // Reads the total when the summary prints, after the clause bands have added to it; a value
    // taken in build() would be too early.
    sum.OnPrint = [this, amount](TQRCustomLabel &, QString &v) { v = amount(ClauseTotal); };

    // A line leaves room for the summary or goes to a new page.
    LineBand->BeforePrint = [this](TQRBand &band, bool &) { NewPageIfNoRoom(this, band.Height + Summary->Height); };
}

// Runs at the start of each printing. Without the reset, printing the same report object again
// would add to the previous total.
void TTahshivRep::beforeReport()
{
    ClauseTotal = 0;
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    PrintDate->Caption = LangText("Print Date: ", "תאריך הדפסה: ") + today;
    Title->Caption = LangText("Project: ", "פרויקט: ") + CurrentText(m_dm.Tb_Pr, "Pr") + QLatin1Char(' ')
                     + CurrentText(m_dm.Tb_Pr, "Teur") + QStringLiteral(" - ") + LangText("Estimation", "תחשיב");
}

// Printing moves through the clause view's own dataset, so the current clause is remembered first
// and found again afterwards. With a closed or empty dataset the value stays invalid and no search
// is made.
void PreviewTahshivRep(TDM &dm)
{
    TNukTable &clauses = *dm.Tb_bdgSa;
    const QVariant sa = clauses.Active() && !clauses.IsEmpty() ? clauses.FieldByName(QStringLiteral("Sa")).Value() : QVariant();
    {
        clauses.DisableControls();
        // Re-enables the controls when the block ends, even if the preview throws. Declared before
        // the report, it is destroyed after it, so the controls stay disabled until the report is
        // gone.
        struct TOn
        {
            TNukTable &ds;
            ~TOn() { ds.EnableControls(); }
        } on{clauses};
        TTahshivRep report(dm);
        report.PreviewModal();
    }
    // Placed after the block, so the controls are enabled again when the dataset returns to the
    // remembered clause.
    if (sa.isValid())
        clauses.Locate(QStringLiteral("Sa"), sa);
}
