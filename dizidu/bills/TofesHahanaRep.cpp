/*
 * Lays out and prints the form on landscape A4, splitting the space columns over several sheets
 * when they don't fit one. build() creates the bands once and attaches handlers that fill them
 * during printing. When the report calls First() on its source, Plan() measures the pivot's rows
 * and lists them in print order, repeating a block of rows for each group of columns. Stepping the
 * source then moves the pivot to the planned row, and the header and detail handlers use that
 * row's first column to choose the numbered pivot fields. SpaceColumns and BillNumber must
 * therefore be set before printing starts.
 */
#include "TofesHahanaRep.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportItems.h"

#include <QDate>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Widths of the fixed columns, then the header's vertical layout: the titles end at 60, the
// headings start at 66 and take two rows of 18, so the header band is 66 + 36 + 2 = 104 high.
const double kCode = 80, kYm = 40, kAlut = 80, kHeadTop = 66, kHead = 18;
// The least height of a printed row. Plan() counts with it as well as the band, so both must use
// the same value.
const double kDetail = 30;
// Both the summary band's height and the room Plan() reserves for it. Raise it if the summary's
// contents grow past it, or the plan will reserve too little.
const double kSummary = 150;

// Builds a numbered name, such as "xy_" and 14 giving "xy_14". It serves the pivot's field names
// and the report's item names alike.
QString field(const char *prefix, int n)
{
    return QLatin1String(prefix) + QString::number(n);
}

} // namespace

// The pivot's rows in the planned order: each printed row moves the pivot
// to its clause, so the cells read the clause's fields.
class TTofesHahanaRep::TSheetsSource : public TDataSetReportSource
{
public:
    TSheetsSource(TTofesHahanaRep &rep, TDataSet *pivot) : TDataSetReportSource(pivot), m_rep(rep), m_pivot(pivot) {}
    void First() override
    {
        // Plan() moves the pivot while measuring, so sync() has to come after it. Planning on each
        // First() picks up changes in the clauses or in SpaceColumns since the last pass.
        m_plan = m_rep.Plan();
        m_pos = 0;
        sync();
    }
    void Next() override
    {
        ++m_pos;
        sync();
    }
    void Prior() override
    {
        // Stays on the first planned row when there is nothing before it.
        if (m_pos > 0)
            --m_pos;
        sync();
    }
    // The end is that of the plan, not of the pivot: with two column groups each clause is passed
    // twice.
    bool Eof() const override { return m_pos >= int(m_plan.size()); }
    // Asks the pivot rather than the plan, which stays empty until First() has run.
    bool IsEmpty() const override { return m_pivot->IsEmpty(); }
    // Null past the end and before the first planning. The pointer goes into m_plan, so it must
    // not be kept across a First().
    const TPlannedRow *Current() const { return Eof() ? nullptr : &m_plan[size_t(m_pos)]; }

private:
    void sync()
    {
        // Plan rows count from 0 and record numbers from 1. Past the end the pivot is left where
        // it was.
        if (!Eof())
            m_pivot->SetRecNo(m_plan[size_t(m_pos)].row + 1);
    }
    TTofesHahanaRep &m_rep;
    TDataSet *m_pivot;
    std::vector<TPlannedRow> m_plan;
    int m_pos = 0;
};

// The pivot is held as a plain pointer and not owned, so it must stay alive as long as the report
// prints from it. The source keeps a reference to this report but calls it only from First(),
// after construction.
TTofesHahanaRep::TTofesHahanaRep(TDM &dm, TDataSet *pivot, QObject *owner)
    : TQuickRep(owner), m_dm(dm), m_pivot(pivot), m_source(std::make_unique<TSheetsSource>(*this, pivot))
{
    setObjectName(QStringLiteral("TofesHahanaRep"));
    PaperSize = QPageSize(QPageSize::A4);
    Orientation = QPageLayout::Landscape;
    // With no clauses the plan is empty, yet the form is still wanted for its blank table and
    // approval line.
    PrintIfEmpty = true;
    RightToLeft = true;
    Font = QFont(QStringLiteral("Tahoma"), 8);
    SetDataSource(m_source.get());
    build();
}

// Defined here because the unique_ptr needs the complete TSheetsSource to delete it, and the
// header only declares that class.
TTofesHahanaRep::~TTofesHahanaRep() = default;

// The columns in use on a sheet, held between 1 and 11: SpaceColumns 0 gives 1, 5 gives 5 and 25
// gives 11. The last group's sheet also shows 11, and numbers without a pivot field print blank
// there.
int TTofesHahanaRep::ColumnsPerSheet() const
{
    return std::min(kColumnsPerSheet, std::max(SpaceColumns, 1));
}

// Falls back to column 1 when there is no current row, as with an empty pivot or a header printed
// after the last row.
int TTofesHahanaRep::currentFirstColumn() const
{
    const TPlannedRow *row = m_source->Current();
    return row ? row->firstColumn : 1;
}

void TTofesHahanaRep::build()
{
    const double w = BandWidth();
    // Reserves 260 for the description and shares the rest among 11 columns. With w = 1010 that is
    // (1010 - 200 - 260) / 11 = 50 each, and the next line gets 260 back for teurWidth.
    const double spaceWidth = (w - kCode - kYm - kAlut - 260) / kColumnsPerSheet;
    const double teurWidth = w - kCode - kYm - kAlut - kColumnsPerSheet * spaceWidth;
    PageHeader = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeader"));
    PageHeader->Height = kHeadTop + 2 * kHead + 2;
    auto label = [](TQRBand &band, const QString &name, double left, double top, double width, double height) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name);
        l.Left = left;
        l.Top = top;
        l.Width = width;
        l.Height = height;
        l.RightToLeft = true;
        return l;
    };
    PrintDateLabel = &label(*PageHeader, QStringLiteral("PrintDateLabel"), w - 260, 0, 260, 16);
    TitleLabel = &label(*PageHeader, QStringLiteral("TitleLabel"), 0, 18, w, 22);
    TitleLabel->Alignment = Qt::AlignHCenter;
    TitleLabel->SetFont(QFont(QStringLiteral("Tahoma"), 13, QFont::Bold));
    SecondTitleLabel = &label(*PageHeader, QStringLiteral("SecondTitleLabel"), 0, 42, w, 18);
    SecondTitleLabel->Alignment = Qt::AlignHCenter;
    auto head = [&](const QString &n, const QString &caption, double left, double width, double top, double height) {
        auto &l = label(*PageHeader, n, left, kHeadTop + top, width, height);
        l.Caption = caption;
        l.Alignment = Qt::AlignHCenter;
        l.Color = Qt::lightGray;
        l.Frame.All(true);
        return &l;
    };
    // The two item headings share the code column, one above the other; the other headings span
    // both rows.
    head(QStringLiteral("HeadSeif"), QStringLiteral("סעיף"), 0, kCode, 0, kHead);
    head(QStringLiteral("HeadSa"), QStringLiteral("קוד"), 0, kCode, kHead, kHead);
    head(QStringLiteral("HeadTeur"), QStringLiteral("תאור"), kCode, teurWidth, 0, 2 * kHead);
    head(QStringLiteral("HeadYm"), QStringLiteral("י\"מ"), kCode + teurWidth, kYm, 0, 2 * kHead);
    head(QStringLiteral("HeadAlut"), QStringLiteral("עלות ביצוע"), kCode + teurWidth + kYm, kAlut, 0, 2 * kHead);
    const double spacesLeft = kCode + teurWidth + kYm + kAlut;
    for (int i = 1; i <= 12; ++i) {
        // Twelve labels are made but only 11 fit: the twelfth would start at the right edge of the
        // band, so it stays disabled.
        TQRLabel *k = head(field("K_", i), QString(), spacesLeft + (i - 1) * spaceWidth, spaceWidth, 0, 2 * kHead);
        k->Enabled = i <= kColumnsPerSheet;
        k->WordWrap = true;
        k->SetFont(QFont(QStringLiteral("Tahoma"), 7));
    }
    PageHeader->BeforePrint = [this](TQRBand &, bool &) {
        // The headings of the sheet's space columns.
        const int first = currentFirstColumn();
        for (int i = 1; i <= 12; ++i) {
            auto *k = static_cast<TQRLabel *>(PageHeader->FindItem(field("K_", i)));
            k->Enabled = i <= ColumnsPerSheet();
            // Turns the position on the sheet into a space number: on a sheet starting at column
            // 12, K_3 takes its code from kt_14. A missing field or an empty code leaves the
            // heading blank.
            const int n = first + i - 1;
            const TField *code = m_pivot->FindField(field("kt_", n));
            k->Caption = code && !code->AsString().isEmpty()
                             ? code->AsString() + QLatin1Char('-') + m_dm.Spaces->GetSpaceTeur(0, code->AsString())
                             : QString();
        }
    };

    DetailBand = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand"));
    DetailBand->Height = kDetail;
    auto cell = [&](const QString &name, const QString &dataField, double left, double width) -> TQRCustomLabel & {
        TQRCustomLabel *c = nullptr;
        // Without a data field the cell is a plain label whose text comes from its OnPrint
        // handler.
        if (dataField.isEmpty())
            c = &DetailBand->Add<TQRLabel>(name);
        else {
            auto &t = DetailBand->Add<TQRDBText>(name);
            t.DataField = dataField;
            c = &t;
        }
        c->Left = left;
        c->Width = width;
        c->Height = 28;
        c->Frame.All(true);
        c->WordWrap = true;
        return *c;
    };
    cell(QStringLiteral("Sa"), QStringLiteral("Sa"), 0, kCode).OnPrint = [this](TQRCustomLabel &, QString &v) {
        v = v.isEmpty() ? v : m_dm.FormatItemCode(v);
    };
    auto &teur = cell(QStringLiteral("Teur"), QStringLiteral("Teur"), kCode, teurWidth);
    teur.RightToLeft = true;
    // Long descriptions make the row grow. rowHeight() predicts that growth from this item's font
    // and width, so changes here affect the page plan too.
    teur.AutoStretch = true;
    cell(QStringLiteral("LookYm"), QStringLiteral("LookYm"), kCode + teurWidth, kYm).RightToLeft = true;
    auto &alut = cell(QStringLiteral("AlutBtz"), QStringLiteral("AlutBtz"), kCode + teurWidth + kYm, kAlut);
    alut.Alignment = Qt::AlignRight;
    alut.KeepAlignmentWhenMirrored = true;
    // The cells can't be bound to a field, since the same cell shows space 1 on one sheet and
    // space 12 on the next. Each computes its field number while printing.
    for (int i = 1; i <= 12; ++i) {
        auto &f = cell(field("F_", i), QString(), spacesLeft + (i - 1) * spaceWidth, spaceWidth);
        f.Alignment = Qt::AlignHCenter;
        f.OnPrint = [this, i](TQRCustomLabel &l, QString &v) {
            const int n = currentFirstColumn() + i - 1;
            const TField *in = m_pivot->FindField(field("xy_", n));
            // The same label prints for every row, so the colour is reset first; otherwise the
            // grey of an earlier row would remain.
            l.Color = Qt::white;
            // No such field means the number is past the pivot's last space: the cell stays white
            // and blank, unlike the grey of a clause that is not in an existing space.
            if (!in) {
                v = QStringLiteral(" ");
                return;
            }
            // Grey where the clause is not in the space.
            if (in->IsNull() || in->AsFloat() == 0) {
                l.Color = QColor(201, 201, 201);
                v = QStringLiteral(" \n ");
                return;
            }
            QString format;
            m_dm.QuantityFormat(format);
            const TField *kam = m_pivot->FindField(field("xz_", n));
            const TField *pct = m_pivot->FindField(field("Sp_", n));
            // Two lines, the quantity above its percent, both in the module's quantity format. A
            // null quantity prints as 0, while a null percent leaves the second line blank.
            v = FormatFloatPattern(format, kam && !kam->IsNull() ? kam->AsFloat() : 0) + QLatin1Char('\n')
                + (!pct || pct->IsNull() ? QStringLiteral(" ") : FormatFloatPattern(format, pct->AsFloat()) + QLatin1Char('%'));
        };
    }
    DetailBand->BeforePrint = [this](TQRBand &band, bool &) {
        const TPlannedRow *row = m_source->Current();
        // Assigned for every row, true or false, so that one row's page break does not carry over
        // to the following rows.
        band.ForceNewPage = row && row->newSheet;
        for (int i = 1; i <= 12; ++i)
            band.FindItem(field("F_", i))->Enabled = i <= ColumnsPerSheet();
    };

    TQRBand &summary = AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand"));
    summary.Height = kSummary;
    auto &extra = label(summary, QStringLiteral("NewItemsLabel"), 0, 6, w, 18);
    extra.Caption = QStringLiteral("סעיפים חריגים חדשים");
    extra.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    for (int r = 0; r < 3; ++r)
        for (auto [left, width] : {std::pair{0.0, kCode}, std::pair{kCode, teurWidth}, std::pair{kCode + teurWidth, kYm},
                                   std::pair{kCode + teurWidth + kYm, kAlut}}) {
            // The column's left edge goes into the name to keep it unique: the description cell of
            // the second row is "Blank1_80".
            auto &b = label(summary, QStringLiteral("Blank%1_%2").arg(r).arg(int(left)), left, 26 + r * 18, width, 18);
            b.Frame.All(true);
        }
    // The blank grid goes on under every space heading; a cell prints only
    // where its heading does (the sheet's columns).
    for (int r = 0; r < 3; ++r)
        for (int i = 1; i <= 12; ++i) {
            auto &b = label(summary, QStringLiteral("BlankSp%1_%2").arg(r).arg(i), spacesLeft + (i - 1) * spaceWidth,
                            26 + r * 18, spaceWidth, 18);
            b.Frame.All(true);
        }
    summary.BeforePrint = [this](TQRBand &band, bool &) {
        for (int r = 0; r < 3; ++r)
            for (int i = 1; i <= 12; ++i)
                band.FindItem(QStringLiteral("BlankSp%1_%2").arg(r).arg(i))->Enabled = i <= ColumnsPerSheet();
    };
    auto &approval = label(summary, QStringLiteral("ApprovalLabel"), 0, 90, 60, 18);
    approval.Caption = QStringLiteral("אישור:");
    approval.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    const char *const approvals[4] = {"תאריך", "שם", "תפקיד", "חתימה"};
    for (int a = 0; a < 4; ++a) {
        auto &l = label(summary, QStringLiteral("Approval%1").arg(a), 70 + a * 160, 90, 150, 18);
        l.Caption = QString::fromUtf8(approvals[a]) + QStringLiteral(": ________");
    }

    OnStartPage = [this](TQuickRep &) { DrawReportLogo(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB); };
    BeforePrint = [this](TQuickRep &, bool &) {
        // build() writes the fixed captions in Hebrew and right to left. For an English interface
        // they are replaced and mirrored here, on the first print only; the captions set further
        // down are renewed at each print.
        if (!m_languageApplied) {
            m_languageApplied = true;
            if (!HebrewInterface) {
                RightToLeft = false;
                for (int b = 0; b < BandCount(); ++b)
                    for (int i = 0; i < Bands(b).ItemCount(); ++i)
                        Bands(b).Items(i).RightToLeft = false;
                // The result of FindItem is cast and used unchecked, so the names passed must
                // match labels that build() put in that band.
                auto set = [this](TQRBand &band, const char *n, const char *text) {
                    static_cast<TQRLabel *>(band.FindItem(QLatin1String(n)))->Caption = QLatin1String(text);
                };
                set(*PageHeader, "HeadSeif", "Item");
                set(*PageHeader, "HeadSa", "Code");
                set(*PageHeader, "HeadTeur", "Description");
                set(*PageHeader, "HeadYm", "Unit");
                set(*PageHeader, "HeadAlut", "Completion Value");
                TQRBand &s = *BandOf(TQRBandType::rbSummary);
                set(s, "NewItemsLabel", "New Exceptional Items");
                set(s, "ApprovalLabel", "Approval");
                const char *const english[4] = {"Date", "Name", "Role", "Signature"};
                for (int a = 0; a < 4; ++a)
                    static_cast<TQRLabel *>(s.FindItem(QStringLiteral("Approval%1").arg(a)))->Caption =
                        QLatin1String(english[a]) + QStringLiteral(": ________");
            }
        }
        SetLogoTopMargin(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB);
        PrintDateLabel->Caption = LangText("Print Date: ", "תאריך הדפסה: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        TitleLabel->Caption = LangText("Preperation Form To Bill ", "טופס הכנה לחשבון מס' ") + BillNumber
                              + LangText(" Month ", " לחודש ביצוע ") + QStringLiteral("___________");
        // A PDF kept from the preview is named after the form and its bill.
        ReportTitle = LangText("Preparation form ", "טופס הכנה ") + CurrentText(m_dm.Tb_Tpr, "Pr") + QLatin1Char('-')
                      + CurrentText(m_dm.Tb_Tpr, "Tpr") + QLatin1Char(' ') + BillNumber;
        QString caption;
        m_dm.Projects->FilterCaption(caption);
        // One line under the title: the headings start right below it.
        SecondTitleLabel->Caption = caption.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)
                                        .join(QStringLiteral("   "));
    };
}

// Estimates a row's printed height by wrapping the description to the cell's width less 4, with
// practically unlimited height. A text 40 high gives 44; one 13 high gives 17 and is raised to the
// minimum of 30.
double TTofesHahanaRep::rowHeight(const QString &description) const
{
    const TQRPrintable *teur = DetailBand->FindItem(QStringLiteral("Teur"));
    const QFontMetricsF metrics(teur->EffectiveFont());
    const double text = metrics.boundingRect(QRectF(0, 0, teur->Width - 4, 1e6), Qt::TextWordWrap, description).height();
    return std::max(kDetail, text + 4);
}

// Fills sheets greedily by height, then emits each block of rows once per column group. Three
// short rows with 22 space columns give rows 0, 1, 2 from column 1, then 0, 1, 2 from column 12,
// with newSheet set on the second row 0.
std::vector<TTofesHahanaRep::TPlannedRow> TTofesHahanaRep::Plan()
{
    std::vector<TPlannedRow> plan;
    const int rows = m_pivot->RecordCount();
    if (rows == 0)
        return plan;
    // The room of a sheet under its header; the last sheet also keeps the
    // summary, so a row that would leave no room for it starts a sheet.
    const double room = PageHeight() - ReportUnitsFromMm(TopMargin + BottomMargin) - PageHeader->Height - 4;
    // Rounds up to whole groups: 11 columns make 1, 12 make 2 and 25 make 3. At least one group
    // remains, so the clauses print even without space columns.
    const int groups = std::max(1, (SpaceColumns + kColumnsPerSheet - 1) / kColumnsPerSheet);
    // Measuring walks through the pivot, so its position is kept here and restored after the loop.
    const int keep = m_pivot->RecNo();
    std::vector<double> heights;
    for (int r = 0; r < rows; ++r) {
        m_pivot->SetRecNo(r + 1);
        heights.push_back(rowHeight(m_pivot->FieldByName(QStringLiteral("Teur")).AsString()));
    }
    if (keep > 0)
        m_pivot->SetRecNo(keep);
    // Each pass takes the rows from start up to, but not including, end. A row taller than the
    // room is still taken when it comes first, so the loop always advances. With room 500 and 16
    // rows of 30, all fit at 480, but 480 + 150 exceeds 500, so the last row moves to a sheet of
    // its own with the summary. A block of one row is never reduced, as it would become empty.
    int start = 0;
    while (start < rows) {
        double used = 0;
        int end = start;
        while (end < rows && (end == start || used + heights[size_t(end)] <= room))
            used += heights[size_t(end++)];
        // The last rows leave room for the summary on their last sheet.
        if (end == rows && used + kSummary > room && end - start > 1)
            --end;
        // The group is the outer loop so that a whole block prints with one set of columns before
        // the next set. Only the first row of each block's pass starts a sheet, except for the
        // very first row of the report, which is already on a fresh page.
        for (int g = 0; g < groups; ++g)
            for (int r = start; r < end; ++r)
                plan.push_back({r, g * kColumnsPerSheet + 1, r == start && !plan.empty()});
        start = end;
    }
    return plan;
}
