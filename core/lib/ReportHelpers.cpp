/*
 * Adjusts a report in place before or during printing: page breaks, reading direction, fonts and
 * captions, with direction and font reached by walking the items of its bands.
 */
#include "ReportHelpers.h"

#include "platform/report/QuickRep.h"

bool ReportHasRoom(TQuickRep *report, double height)
{
    return report->CurrentY() + height <= report->PageBottom();
}

void NewPageIfNoRoom(TQuickRep *report, double height)
{
    if (!ReportHasRoom(report, height))
        report->NewPage();
}

void ApplyReportLeftToRight(TQuickRep *report)
{
    report->RightToLeft = false;
    for (int b = 0; b < report->BandCount(); ++b)
        for (int i = 0; i < report->Bands(b).ItemCount(); ++i)
            report->Bands(b).Items(i).RightToLeft = false;
}

void SetReportFont(TQuickRep *report, const QString &fontName)
{
    report->PaperSize = QPageSize(QPageSize::A4);
    report->Font.setFamily(fontName);
    for (int b = 0; b < report->BandCount(); ++b) {
        TQRBand &band = report->Bands(b);
        for (int i = 0; i < band.ItemCount(); ++i) {
            TQRPrintable &item = band.Items(i);
            const auto kind = item.ItemKind();
            if (kind != TQRPrintable::Label && kind != TQRPrintable::DBText && kind != TQRPrintable::Expr)
                continue;
            QFont font = item.EffectiveFont();
            font.setFamily(fontName);
            // The reduction starts from the effective font, so an item shown at 10 points gets a
            // font of its own at 8.
            font.setPointSizeF(font.pointSizeF() - 2);
            item.SetFont(font);
        }
    }
}

void SetQRLabelCaptionKeepRight(TQRLabel *label, const QString &text)
{
    // The edge must be taken before the width changes: a label at Left 100 and Width 50 that grows
    // to 70 ends at Left 80. Without AutoSize the width stays, and so does Left.
    const double right = label->Left + label->Width;
    label->Caption = text;
    if (label->AutoSize)
        label->Width = TQuickRep::MeasureTextWidth(label->EffectiveFont(), text);
    label->Left = right - label->Width;
}
