#include "ZudevuRep.h"

#include "ZudevuQuery.h"

#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportItems.h"

#include <QDateTime>
#include <iterator>

namespace Zudevu {

namespace {

struct TColumn
{
    const char *field;
    const char *title;
    double width;
    bool number;
};

// In reading order from the start edge (the report mirrors them).
// The price and the cost hold 7-digit prices and 9-digit costs with their
// decimals; the descriptions give them the room.
const TColumn kColumns[] = {
    {"Ord", "הזמנה", 38, false},          {"Status", "סטטוס", 44, false},
    {"ItemKbl", "פריט", 60, false},       {"ItemKblTeur", "תאור", 120, false},
    {"ItemKblYm", "יח'", 30, false},      {"KamAtar", "כמות", 44, true},
    {"TarOrderAtar", "תאריך הזמנה", 52, false}, {"RemAtar", "הערות", 90, false},
    {"LookSpk", "ספק", 80, false},        {"SpkOrder", "הזמנת ספק", 44, false},
    {"TarOrder", "תאריך", 52, false},     {"ItemSpkTeur", "תאור ספק", 108, false},
    {"ItemSpkYm", "יח' ספק", 34, false},  {"Kam", "כמות", 44, true},
    {"Prc", "מחיר", 60, true},            {"Cal_alut", "עלות", 72, true},
    {"KamIn", "ת.מ.", 44, true},
};

} // namespace

TZudevuRep::TZudevuRep(TZudevuQuery &list, QObject *owner) : TQuickRep(owner), m_list(list)
{
    setObjectName(QStringLiteral("ZudevuRep"));
    Orientation = QPageLayout::Landscape;
    LeftMargin = RightMargin = 8;
    RightToLeft = HebrewInterface;
    Font = QFont(QStringLiteral("Arial"), 8);
    SetDataSet(&list);
    const double bw = BandWidth();
    double total = 0;
    for (const TColumn &c : kColumns)
        total += c.width;
    const double scale = bw / total;

    auto &title = AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    title.Height = 58;
    Kot = &title.Add<TQRLabel>(QStringLiteral("Kot"));
    Kot->Left = 0;
    Kot->Top = 2;
    Kot->Width = bw;
    Kot->Height = 22;
    Kot->Alignment = Qt::AlignHCenter;
    Kot->SetFont(QFont(QStringLiteral("Arial"), 13, QFont::Bold));
    auto &page = title.Add<TQRSysData>(QStringLiteral("QRSysData1"));
    page.Left = 0;
    page.Top = 2;
    page.Width = 80;
    page.Height = 14;
    page.Text = QStringLiteral("עמוד ");
    double left = 0;
    for (const TColumn &c : kColumns) {
        auto &l = title.Add<TQRLabel>(QStringLiteral("T_") + QLatin1String(c.field));
        l.Caption = QString::fromUtf8(c.title);
        l.Left = left;
        l.Top = 28;
        l.Width = c.width * scale;
        l.Height = 28;
        // Two lines where a title is wider than its column.
        l.WordWrap = true;
        l.SetFont(QFont(QStringLiteral("Arial"), 8, QFont::Bold));
        l.Frame.DrawBottom = true;
        left += c.width * scale;
    }

    QRGroup1 = &AddBand(TQRBandType::rbGroupHeader, QStringLiteral("QRGroup1"));
    QRGroup1->Expression = QStringLiteral("Tb_Zudevu.Pr");
    QRGroup1->Height = 18;
    auto &project = QRGroup1->Add<TQRDBText>(QStringLiteral("GroupPr"));
    project.DataField = QStringLiteral("LookPr");
    project.Left = 0;
    project.Width = 300;
    project.Height = 16;
    project.SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));

    DetailBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    DetailBand1->Height = 16;
    // The hooks below read the line and the report's options only, so a
    // page's lines are made when the page is shown.
    DetailBand1->HooksReadRecordOnly = true;
    left = 0;
    for (const TColumn &c : kColumns) {
        auto &t = DetailBand1->Add<TQRDBText>(QLatin1String(c.field));
        t.DataField = QLatin1String(c.field);
        t.Left = left;
        t.Top = 1;
        t.Width = c.width * scale;
        t.Height = 14;
        t.WordWrap = false;
        if (c.number) {
            t.Alignment = Qt::AlignRight;
            t.KeepAlignmentWhenMirrored = true;
            // Whole in a smaller font when wider than the cell: a cut
            // amount reads as another one.
            t.ShrinkToFit = true;
        }
        const QString field = QLatin1String(c.field);
        if (field == QLatin1String("TarOrderAtar") || field == QLatin1String("TarOrder")) {
            t.OnPrint = [this, field](TQRCustomLabel &, QString &value) {
                const QDateTime d = m_list.FieldByName(field).AsDateTime();
                value = d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QString();
            };
        } else if (field == QLatin1String("Prc")) {
            t.AutoStretch = true;
            t.OnPrint = [this](TQRCustomLabel &, QString &value) {
                if (!ShowSpkPrc)
                    return;
                const TField &spkPrc = m_list.FieldByName(QStringLiteral("SpkPrc"));
                value += QLatin1Char('\n') + (spkPrc.IsNull() ? QString() : QLocale(QLocale::C).toString(spkPrc.AsFloat(), 'f', 2));
            };
        } else if (field == QLatin1String("Status")) {
            t.OnPrint = [this](TQRCustomLabel &, QString &value) {
                value = m_list.FieldByName(QStringLiteral("Status")).DisplayText();
            };
        }
        left += c.width * scale;
    }

    auto totals = [&](TQRBand &band, const QString &prefix, const QString &caption, bool reset) {
        band.Height = 18;
        auto &l = band.Add<TQRLabel>(prefix + QStringLiteral("Label"));
        l.Caption = caption;
        l.Left = 0;
        l.Width = 200;
        l.Height = 16;
        l.SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
        double x = 0;
        const int count = int(std::size(kColumns));
        for (int i = 0; i < count; ++i) {
            const TColumn &c = kColumns[i];
            const QString field = QLatin1String(c.field);
            if (field == QLatin1String("KamAtar") || field == QLatin1String("Kam") || field == QLatin1String("Cal_alut")) {
                auto &e = band.Add<TQRExpr>(prefix + field);
                e.SetExpression(QStringLiteral("FORMATNUMERIC('#,##0.##',SUM(Tb_Zudevu.") + field + QStringLiteral("))"));
                e.ResetAfterPrint = reset;
                e.Left = x;
                // A sum is wider than the lines it adds up: it may run on
                // over the next column, which holds no sum, rather than lose
                // its leading digits.
                e.Width = (c.width + (i + 1 < count ? kColumns[i + 1].width : 0)) * scale;
                e.Height = 16;
                e.WordWrap = false;
                e.SetFont(QFont(QStringLiteral("Arial"), 8, QFont::Bold));
                e.Frame.DrawTop = true;
            }
            x += c.width * scale;
        }
        band.BeforePrint = [this](TQRBand &, bool &print) { print = ShowTotals; };
    };
    QRBand1 = &AddBand(TQRBandType::rbGroupFooter, QStringLiteral("QRBand1"));
    totals(*QRBand1, QStringLiteral("G_"), QStringLiteral("סה\"כ לפרויקט"), true);
    QRGroup1->FooterBand = QRBand1;
    SummaryBand1 = &AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    totals(*SummaryBand1, QStringLiteral("S_"), QStringLiteral("סה\"כ כללי"), false);

    BeforePrint = [this](TQuickRep &, bool &) { ApplyOptions(); };
}

void TZudevuRep::ApplyOptions()
{
    // "Totals only": the lines still count in the sums but take no room.
    DetailBand1->Height = SummaryOnly ? 0 : 16;
    for (int i = 0; i < DetailBand1->ItemCount(); ++i)
        DetailBand1->Items(i).Enabled = !SummaryOnly;
    // The price grows to two lines only with the supplier's price under it;
    // one line always fits, so the lines need no measuring otherwise.
    DetailBand1->FindItem(QStringLiteral("Prc"))->AutoStretch = ShowSpkPrc;
    QRGroup1->Enabled = GroupByProject;
    QRBand1->Enabled = GroupByProject;
}

} // namespace Zudevu
