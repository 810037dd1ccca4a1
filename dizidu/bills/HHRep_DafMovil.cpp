/*
 * Prints a one-page letter about the current Tb_HH bill, with its amounts in two parallel columns.
 * The constructor creates the labels at provisional positions; PreparePage fills them from the
 * data module and Bills, then stacks them by measured height. It also stores the project in m_pr,
 * which the page-start handler reads for the logo, so it has to run before the page starts. Attach
 * links the page to the print controller.
 */
#include "HHRep_DafMovil.h"

#include "Bills.h"
#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace {

TQRLabel &coverLabel(TQRBand &band, const QString &name, double top, double left, double width, int points, bool bold)
{
    auto &l = band.Add<TQRLabel>(name);
    l.Top = top;
    l.Left = left;
    l.Width = width;
    l.Height = 20;
    l.AutoStretch = true;
    l.WordWrap = true;
    l.RightToLeft = true;
    l.SetFont(QFont(QStringLiteral("Tahoma"), points, bold ? QFont::Bold : QFont::Normal));
    return l;
}

// The height set on the label is the floor, so a block with a short or empty caption still keeps
// its 20 units and the blocks below it do not move up over it.
double textHeight(TQRLabel &l)
{
    return qMax(l.Height, TQuickRep::MeasureTextHeight(l.EffectiveFont(), l.Caption, l.Width, true));
}

} // namespace

THHRep_DafMovil::THHRep_DafMovil(TDM &dm, QObject *owner) : TBillReportPage(dm, QStringLiteral("HHRep_DafMovil"), owner)
{
    TitleBreak = TTitleBreak::NewSheet;
    aKoteret2->Enabled = false;
    const double w = BandWidth();
    Lihvod = &coverLabel(*TitleBand1, QStringLiteral("Lihvod"), 10, 0, 400, 12, false);
    Liydey = &coverLabel(*TitleBand1, QStringLiteral("Liydey"), 100, 0, 400, 12, false);
    Koteret = &coverLabel(*TitleBand1, QStringLiteral("Koteret"), 140, 0, w, 13, true);
    Perut1 = &coverLabel(*TitleBand1, QStringLiteral("Perut1"), 220, 0, 300, 12, false);
    Perut2 = &coverLabel(*TitleBand1, QStringLiteral("Perut2"), 220, 310, 220, 12, true);
    // Right alignment makes the amounts of the five rows end on one edge; the next flag asks for
    // the same side on a mirrored page.
    Perut2->Alignment = Qt::AlignRight;
    Perut2->KeepAlignmentWhenMirrored = true;
    auto &child = AddBand(TQRBandType::rbSummary, QStringLiteral("ChildBand1"));
    child.Height = 110;
    auto &please = coverLabel(child, QStringLiteral("QRLabelPlease"), 10, 0, 400, 12, false);
    please.Caption = QStringLiteral("נא אישורכם.");
    auto &regards = coverLabel(child, QStringLiteral("QRLabelRegards"), 40, 0, 400, 12, false);
    regards.Caption = QStringLiteral("בכבוד רב,");
    HufakBy = &coverLabel(child, QStringLiteral("HufakBy"), 70, 0, 500, 12, false);
    SetSummaryBand(&child);
    // Reads m_pr when a page starts, not now: it is still empty in the constructor and is filled
    // by PreparePage.
    OnStartPage = [this](TQuickRep &) { DrawReportLogo(this, m_pr, QString(), DM().DB); };
}

// The title callback holds ctrl by reference, so the controller must live as long as titles may be
// filled. HHRep_Perut is looked up at each call and need not be set yet when this runs.
void THHRep_DafMovil::Attach(THHctrl &ctrl)
{
    ctrl.RegisterPage(QStringLiteral("HHRep_DafMovil"), this);
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
}

// Texts first, positions last: the layout at the end measures the captions, so a caption changed
// after it could overlap the next block.
void THHRep_DafMovil::PreparePage()
{
    m_pr = CurrentText(DM().Tb_HH, "Pr");
    const int num = CurrentText(DM().Tb_HH, "Num").toInt();
    SetLogoTopMargin(this, m_pr, QString(), DM().DB);
    aKoteret2->Enabled = false;
    TBills &bills = *DM().Bills;
    QString name, addr, city, contact;
    DM().GetMazminName(num, name);
    DM().GetMazminAddr(num, addr);
    DM().GetMazminCity(num, city);
    DM().GetMazminContact(num, contact);
    Lihvod->Caption = QStringLiteral("לכבוד\n") + name + QLatin1Char('\n') + addr + QLatin1Char('\n') + city;
    Liydey->Caption = QStringLiteral("לידי: ") + contact;
    Koteret->Caption = LangText("Project Number: ", "פרויקט: ") + CurrentText(DM().Tb_Pr, "Teur") + QStringLiteral("\n\n")
                       + LangText("Contractor Name: ", "שם קבלן: ") + bills.CurrentBillKblName(num);
    const double cumulative = bills.BillTotMiztaber(num);
    const double thisBill = bills.BillAmountThisMonth(num);
    const double mam = bills.BillMam(num);
    // Up to 15 significant digits without padding zeros: 17 prints as "17" and 17.5 as "17.5".
    const QString mamText = QString::number(mam, 'g', 15);
    auto amount = [this](double v) -> QString { return FormatFloatPattern(DM().AmountFormat(), v) + QStringLiteral(" ₪"); };
    const QString gap = QStringLiteral("\n\n");
    // Captions and amounts are two separate texts that match row by row only because both use the
    // same gap and order. A row added to one needs its partner in the other, and a caption that
    // wrapped would push the later ones off their amounts.
    Perut1->Caption = QStringLiteral("סה\"כ מצטבר לתשלום") + gap + QStringLiteral("סה\"כ שולם עד כה") + gap
                      + QStringLiteral("סה\"כ לתשלום בחשבון זה") + gap + QStringLiteral("תוספת ") + mamText
                      + QStringLiteral("% מע\"מ") + gap + QStringLiteral("סה\"כ לתשלום כולל מע\"מ");
    // Paid so far is the cumulative sum less this bill. With 1000 cumulative, 400 in this bill and
    // 17% VAT, the rows read 1000, 600, 400, 68 and 468.
    Perut2->Caption = amount(cumulative) + gap + amount(cumulative - thisBill) + gap + amount(thisBill) + gap
                      + amount(mam * thisBill / 100) + gap + amount((mam + 100) * thisBill / 100);
    HufakBy->Caption = bills.BillProducerFullName(num) + QStringLiteral(" - ") + bills.BillProducerTitle(num);
    // The blocks follow one another as their texts need.
    Liydey->Top = Lihvod->Top + textHeight(*Lihvod) + 12;
    // Each top builds on the one just set, so these lines must keep their order. With Liydey at
    // 102 and 20 high, the heading starts at 102 + 20 + 24 = 146.
    Koteret->Top = Liydey->Top + textHeight(*Liydey) + 24;
    Perut1->Top = Perut2->Top = Koteret->Top + textHeight(*Koteret) + 24;
    // The band ends 20 below the taller of the two columns, so neither is cut off.
    TitleBand1->Height = Perut1->Top + qMax(textHeight(*Perut1), textHeight(*Perut2)) + 20;
}
