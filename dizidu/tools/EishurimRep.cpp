/*
 * Builds an approvals page in code, with a title and two rows of four writing fields, and needs no
 * dataset. The constructor places everything right to left with Hebrew captions. Before printing,
 * ApplyLanguage may turn the page to English, finding the labels again by the names the
 * constructor gave them, so the name patterns in both methods must stay the same.
 */
#include "EishurimRep.h"

#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportHelpers.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportItems.h"

namespace {

// Index 0 is the English caption and index 1 the Hebrew one. The English text is read as Latin-1
// and the Hebrew as UTF-8, so the two columns cannot be swapped.
const char *const kFields[4][2] = {{"Date", "תאריך"}, {"Name", "שם"}, {"Role", "תפקיד"}, {"Signature", "חתימה"}};
const char *const kRows[2][2] = {{"Checked By", "בדיקה:"}, {"Approved By ", "אישור:"}};

} // namespace

TEishurimRep::TEishurimRep(QObject *owner) : TQuickRep(owner)
{
    setObjectName(QStringLiteral("EishurimRep"));
    PaperSize = QPageSize(QPageSize::A4);
    Orientation = QPageLayout::Portrait;
    LeftMargin = RightMargin = TopMargin = BottomMargin = 10;
    RightToLeft = true;
    Font = QFont(QStringLiteral("Tahoma"), 10);
    const double w = BandWidth();
    TitleBand1 = &AddBand(TQRBandType::rbTitle, QStringLiteral("TitleBand1"));
    TitleBand1->ForceNewPage = true;
    auto label = [this](const QString &name, const QString &caption, double left, double top, double width) {
        auto &l = TitleBand1->Add<TQRLabel>(name);
        l.Caption = caption;
        l.Left = left;
        l.Top = top;
        l.Width = width;
        l.Height = 20;
        l.RightToLeft = true;
        return &l;
    };
    auto *title = label(QStringLiteral("Title"), QStringLiteral("אישורים"), 0, 0, 200);
    title->SetFont(QFont(QStringLiteral("Tahoma"), 16, QFont::Bold));
    title->Height = 30;
    // Each writing field: two lines 34 mm wide, its caption under them.
    const double field = ReportUnitsFromMm(34), gap = 16, first = 110;
    for (int r = 0; r < 2; ++r) {
        // The rows start at 70 and 160. The second row's captions begin at 192 and are 20 high, so
        // they end at 212, inside the band's height of 260.
        const double top = 70 + r * 90;
        label(QStringLiteral("Row%1").arg(r), QString::fromUtf8(kRows[r][1]), 0, top + 6, 100);
        for (int f = 0; f < 4; ++f) {
            const double left = first + f * (field + gap);
            for (int k = 0; k < 2; ++k) {
                auto &line = TitleBand1->Add<TQRShape>(QStringLiteral("Line%1_%2_%3").arg(r).arg(f).arg(k));
                line.Shape = TQRShapeType::qrsHorLine;
                line.Left = left;
                line.Width = field;
                line.Top = top + k * 28;
                line.Height = 2;
            }
            label(QStringLiteral("Field%1_%2").arg(r).arg(f), QString::fromUtf8(kFields[f][1]), left, top + 32, field)
                ->Alignment = Qt::AlignHCenter;
        }
    }
    TitleBand1->Height = 260;
    // The language is settled when printing starts, not when the report is built.
    BeforePrint = [this](TQuickRep &, bool &) { ApplyLanguage(); };
    (void)w;
}

void TEishurimRep::ApplyLanguage()
{
    if (m_languageApplied)
        return;
    // Set before the Hebrew return too, so the first call decides the language for this object,
    // and a later change of HebrewInterface has no effect on it.
    m_languageApplied = true;
    Font.setFamily(QStringLiteral("Tahoma"));
    if (HebrewInterface)
        return;
    ApplyReportLeftToRight(this);
    auto set = [this](const QString &name, const char *text) {
        static_cast<TQRLabel *>(TitleBand1->FindItem(name))->Caption = QLatin1String(text);
    };
    set(QStringLiteral("Title"), "Approvals");
    for (int r = 0; r < 2; ++r) {
        set(QStringLiteral("Row%1").arg(r), kRows[r][0]);
        for (int f = 0; f < 4; ++f)
            set(QStringLiteral("Field%1_%2").arg(r).arg(f), kFields[f][0]);
    }
}
