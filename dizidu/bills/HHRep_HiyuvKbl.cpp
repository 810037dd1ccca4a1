/*
 * Prints charge lines of the current bill in a ten-column table with a closing total. Table name,
 * sort order, columns and group headings come in as constructor arguments, so a derived page can
 * reuse the whole design with other data. PreparePage opens the query for the bill and resets the
 * total; each printed detail row adds to it, and the summary band shows the result.
 */
#include "HHRep_HiyuvKbl.h"

#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

#include <algorithm>

namespace {

// Column positions carry meaning in the layout code: the first six pair under the group headings,
// index 5 takes the spare width, and those from index 7 are right-aligned. A width of 0 marks the
// one worked out in the constructor.
const THHRep_HiyuvKbl::TColumn kColumns[10] = {{"Tar", "תאריך", "Date", 76},    {"Hm", "מספר", "Number", 80},
                                              {"Spk", "קוד", "Code", 60},       {"SpkName", "שם", "Name", 140},
                                              {"Item", "קוד", "Code", 90},      {"Teur", "תאור", "Description", 0},
                                              {"TeurYm", "י\"מ", "Unit", 50},    {"Kam", "כמות", "Quantity", 80},
                                              {"Prc", "מחיר", "Price", 90},      {"Tot", "סה\"כ", "Total", 110}};
const char *const kGroups[3][2] = {{"חשבונית/ת.מ", "Invoice"}, {"ספק", "Supplier"}, {"פריט", "Item"}};
const double kHead = 18;
const int cTeur = 5;

} // namespace

THHRep_HiyuvKbl::THHRep_HiyuvKbl(TDM &dm, QObject *owner)
    : THHRep_HiyuvKbl(dm, QStringLiteral("HHRep_HiyuvKbl"), QStringLiteral("חיובי ספקים"), QStringLiteral("ctHH_HiyuvKbl"),
                      QStringLiteral("Tar,Hm,Item"), kColumns, kGroups, owner)
{
}

// The shared constructor behind the public one and the derived page. It copies the column and
// group arrays, but the texts inside are kept as plain pointers, so they must outlive the page, as
// string literals do.
THHRep_HiyuvKbl::THHRep_HiyuvKbl(TDM &dm, const QString &name, const QString &title, const QString &table,
                                 const QString &order, const TColumn (&columns)[10], const char *const (&groups)[3][2],
                                 QObject *owner)
    : TBillReportPage(dm, name, owner), m_query(NewQueryOnConnection(&RequireConnection(dm.DB))), m_table(table),
      m_order(order)
{
    std::copy(std::begin(columns), std::end(columns), m_columns);
    for (int g = 0; g < 3; ++g)
        m_groups[g][0] = groups[g][0], m_groups[g][1] = groups[g][1];
    // The rest of the width goes to the description.
    double used = 0;
    for (const TColumn &c : m_columns)
        used += c.width;
    // The fixed widths of the supplier columns add up to 776, so a band 1000 wide leaves 224 for
    // the description. The 0 in the table keeps this column out of the sum. It must be set before
    // the cells and headings are placed.
    m_columns[cTeur].width = BandWidth() - used;
    m_query->SetName(QStringLiteral("Query"));
    SetDataSet(m_query.get());
    // Without rows for the bill the page is left out.
    PrintIfEmpty = false;
    LogoFlag = QStringLiteral("ctHH_Logo_Prakim");
    OnStartPage = [this](TQuickRep &) { DrawLogoIfOn(); };
    const double w = BandWidth();
    TitleBand1->Height = 24 + 2 * kHead;
    TitleLabel = &TitleBand1->Add<TQRLabel>(QStringLiteral("TitleLabel"));
    TitleLabel->Caption = title;
    TitleLabel->Left = 0;
    TitleLabel->Width = w;
    TitleLabel->Height = 22;
    TitleLabel->RightToLeft = true;
    TitleLabel->Alignment = Qt::AlignRight;
    TitleLabel->KeepAlignmentWhenMirrored = true;
    TitleLabel->SetFont(QFont(QStringLiteral("Tahoma"), 12, QFont::Bold));
    buildHeadings(*TitleBand1);
    ChildBand1->Height = 2 * kHead;
    buildHeadings(*ChildBand1);

    DetailBand = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand"));
    DetailBand->Height = 17;
    double x = 0;
    for (int c = 0; c < 10; ++c) {
        // The prefix keeps the cell names apart from the heading names, and the rest is the field
        // name, by which the cell is found again below.
        auto &t = DetailBand->Add<TQRDBText>(QStringLiteral("Chg") + QLatin1String(m_columns[c].field));
        t.DataField = QLatin1String(m_columns[c].field);
        t.Left = x;
        t.Width = m_columns[c].width;
        t.Height = DetailBand->Height;
        t.Frame.All(true);
        // Only the description may grow in height, since its text can be longer than one line.
        t.AutoStretch = c == cTeur;
        t.RightToLeft = c == 3 || c == cTeur || c == 6;
        if (c >= 7)
            t.Alignment = Qt::AlignRight, t.KeepAlignmentWhenMirrored = true;
        x += m_columns[c].width;
    }
    // WorkMon is a column only in some designs. Where it is absent the lookup gives null and no
    // formatter is set.
    if (auto *mon = static_cast<TQRDBText *>(DetailBand->FindItem(QStringLiteral("ChgWorkMon"))))
        mon->OnPrint = [this](TQRCustomLabel &, QString &v) {
            v = MonthYearShortStr(m_query->FieldByName(QStringLiteral("WorkMon")).Value());
        };
    // The total is gathered as rows are printed, not by a separate query. A suppressed row or an
    // empty Tot adds nothing.
    DetailBand->AfterPrint = [this](TQRBand &, bool printed) {
        TField &f = m_query->FieldByName(QStringLiteral("Tot"));
        if (printed && !f.IsNull())
            m_total += f.AsFloat();
    };
    TQRBand &summary = AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    summary.Height = 18;
    auto &caption = summary.Add<TQRLabel>(QStringLiteral("ChgSumCaption"));
    // The caption spans everything before the last column, and the sum stands exactly under Tot,
    // which is why both use the width of column 9.
    caption.Caption = QStringLiteral("סה\"כ");
    caption.Left = 0;
    caption.Width = w - m_columns[9].width;
    caption.Height = 18;
    caption.RightToLeft = true;
    caption.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    auto &total = summary.Add<TQRLabel>(QStringLiteral("ChgSumTot"));
    total.Left = w - m_columns[9].width;
    total.Width = m_columns[9].width;
    total.Height = 18;
    total.Frame.All(true);
    total.Alignment = Qt::AlignRight;
    total.KeepAlignmentWhenMirrored = true;
    total.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    // Read at print time, because m_total is complete only after the last detail row.
    total.OnPrint = [this](TQRCustomLabel &, QString &v) { v = FormatFloatPattern(DM().AmountFormat(), m_total); };
    SetSummaryBand(&summary);
}

THHRep_HiyuvKbl::~THHRep_HiyuvKbl() = default;

// Draws two heading levels. With the supplier columns the first group is 76 + 80 = 156 wide and 18
// high, with its two column headings in the 18 below. Columns from index 6 have no group, so their
// headings take the full 36.
void THHRep_HiyuvKbl::buildHeadings(TQRBand &band)
{
    const double top = band.BandType() == TQRBandType::rbTitle ? 24 : 0;
    auto head = [&](const QString &n, const QString &caption, double left, double width, double t, double h) {
        auto &l = band.Add<TQRLabel>(n);
        l.Caption = caption;
        l.Left = left;
        l.Width = width;
        l.Top = top + t;
        l.Height = h;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignHCenter;
        l.Color = Qt::lightGray;
        l.Frame.All(true);
    };
    double x = 0;
    for (int c = 0; c < 10; ++c) {
        // The first six columns pair under three group headings.
        if (c < 6 && c % 2 == 0)
            head(QStringLiteral("HeadGroup") + QString::number(c / 2), QString::fromUtf8(m_groups[c / 2][0]), x,
                 m_columns[c].width + m_columns[c + 1].width, 0, kHead);
        head(QStringLiteral("Head") + QLatin1String(m_columns[c].field), QString::fromUtf8(m_columns[c].hebrew), x,
             m_columns[c].width, c < 6 ? kHead : 0, c < 6 ? kHead : 2 * kHead);
        x += m_columns[c].width;
    }
}

// Relies on the names made in buildHeadings, HeadGroup0 to HeadGroup2 and Head plus the field,
// being present in both bands.
void THHRep_HiyuvKbl::SetEnglishCaptions()
{
    TitleLabel->Caption = QStringLiteral("Charges");
    for (TQRBand *b : {TitleBand1, ChildBand1}) {
        for (int g = 0; g < 3; ++g)
            static_cast<TQRLabel *>(b->FindItem(QStringLiteral("HeadGroup") + QString::number(g)))->Caption =
                QLatin1String(m_groups[g][1]);
        for (const TColumn &c : m_columns)
            static_cast<TQRLabel *>(b->FindItem(QStringLiteral("Head") + QLatin1String(c.field)))->Caption =
                QLatin1String(c.english);
    }
    static_cast<TQRLabel *>(SummaryBand->FindItem(QStringLiteral("ChgSumCaption")))->Caption = QStringLiteral("Total For Project");
}

void THHRep_HiyuvKbl::PreparePage()
{
    TDM &dm = DM();
    // The same page object can be prepared again, and the sum of an earlier printout must not
    // carry over.
    m_total = 0;
    m_query->Close();
    // Table and order are identifiers, which SQL parameters cannot stand for, so they are joined
    // into the text and must come from code. The bill key is bound as parameters.
    m_query->SQL.Assign({QStringLiteral("SELECT * FROM ") + m_table, QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                         QStringLiteral("ORDER BY ") + m_order});
    m_query->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(dm.Tb_HH, "Pr"));
    m_query->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(dm.Tb_HH, "Tpr"));
    m_query->ParamByName(QStringLiteral("Num")).SetAsInteger(CurrentText(dm.Tb_HH, "Num").toInt());
    m_query->Open();
    QString quantity;
    dm.QuantityFormat(quantity);
    m_query->FieldByName(QStringLiteral("Tot")).DisplayFormat = dm.AmountFormat();
    m_query->FieldByName(QStringLiteral("Prc")).DisplayFormat = dm.PriceFormat();
    m_query->FieldByName(QStringLiteral("Kam")).DisplayFormat = quantity;
    // Not every table behind this design has to have Tar, so it is looked up with FindField and
    // tested, unlike the three fields above, which must exist.
    if (TField *tar = m_query->FindField(QStringLiteral("Tar")))
        tar->DisplayFormat = QStringLiteral("dd/mm/yyyy");
}

// ctrl is captured by reference and has to outlive this page's use of FillTitles.
void THHRep_HiyuvKbl::Attach(THHctrl &ctrl)
{
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
    ctrl.RegisterPage(objectName(), this);
}
