/*
 * Builds the frame that printed document pages share and ties its behaviour to callbacks. The
 * constructor lays out the bands and stores the callbacks; labels are filled when the report's
 * BeforePrint fires, which runs language, titles, logo margin and the derived page's preparation
 * in that order. During printing the title band records the sheet it landed on, and the heading
 * band compares later sheets with that number.
 */
#include "DocumentReportPage.h"

#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "core/lib/ReportLogo.h"
#include "core/data/NukDatabase.h"
#include "platform/report/ReportItems.h"

namespace {

TQRLabel &headerLabel(TQRBand &band, const QString &name, double top, double left, double width, bool bold)
{
    auto &l = band.Add<TQRLabel>(name);
    l.Top = top;
    l.Left = left;
    l.Width = width;
    l.Height = bold ? 20 : 16;
    l.WordWrap = true;
    l.AutoStretch = true;
    l.RightToLeft = true;
    if (bold) {
        QFont f(QStringLiteral("Tahoma"), 13, QFont::Bold);
        l.SetFont(f);
    }
    return l;
}

} // namespace

TDocumentReportPage::TDocumentReportPage(TDatabase *database, const QString &name, QObject *owner)
    : TQuickRep(owner), m_database(database)
{
    setObjectName(name);
    ReportTitle = name;
    PaperSize = QPageSize(QPageSize::A4);
    Orientation = QPageLayout::Landscape;
    PrintIfEmpty = true;
    Font = QFont(QStringLiteral("Tahoma"), 10);
    RightToLeft = true;

    PageHeader = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeader"));
    PageHeader->Height = 92;
    const double w = BandWidth();
    // Reading order from the start edge (the right in Hebrew).
    aPageNumber = &PageHeader->Add<TQRSysData>(QStringLiteral("aPageNumber"));
    aPageNumber->Top = 2;
    aPageNumber->Left = 0;
    aPageNumber->Width = 160;
    aPageNumber->RightToLeft = true;
    aPageNumber->OnPrint = [this](TQRCustomLabel &, QString &text) {
        text = LangText("Page Num: ", "דף מס': ") + QString::number(PageNumber());
    };
    // Heights decide the tops: the date line at 2 is 16 high, so the next starts at 18; the title
    // at 36 is 20 high and the details follow at 58, ending at 74 of the band's 92.
    aTarHadpasa = &headerLabel(*PageHeader, QStringLiteral("aTarHadpasa"), 2, w - 260, 260, false);
    aTarHafaka = &headerLabel(*PageHeader, QStringLiteral("aTarHafaka"), 18, w - 360, 360, false);
    aKoteret1 = &headerLabel(*PageHeader, QStringLiteral("aKoteret1"), 36, 0, w, true);
    aKoteret1->Alignment = Qt::AlignHCenter;
    aKoteret2 = &headerLabel(*PageHeader, QStringLiteral("aKoteret2"), 58, 0, w, false);

    TitleBand1 = &AddBand(TQRBandType::rbTitle, QStringLiteral("TitleBand1"));
    TitleBand1->Height = 0;
    ChildBand1 = &AddBand(TQRBandType::rbColumnHeader, QStringLiteral("ChildBand1"));
    ChildBand1->Height = 0;

    // TitleBreak and the heights are read when the band prints, so they may be set after
    // construction. With a title of 60, the default 40 for rows and a summary of 50, a room of 150
    // is asked for.
    TitleBand1->BeforePrint = [this](TQRBand &band, bool &) {
        // The engine starts no new sheet on a sheet that is still empty.
        band.ForceNewPage = TitleBreak == TTitleBreak::NewSheet;
        if (TitleBreak == TTitleBreak::NewSheetIfNoRoom)
            NewPageIfNoRoom(this, band.Height + RoomForFirstRows + (SummaryBand ? SummaryBand->Height : 0));
    };
    TitleBand1->AfterPrint = [this](TQRBand &, bool) { TitlePageCount = PageNumber(); };
    // From the page's second sheet on the headings repeat.
    ChildBand1->BeforePrint = [this](TQRBand &, bool &print) {
        // With the title on sheet 5 the headings stay off sheet 5 and print on sheet 6; a count of
        // 0 means the title has not printed yet.
        print = TitlePageCount > 0 && PageNumber() > TitlePageCount;
    };

    BeforePrint = [this](TQuickRep &, bool &print) {
        // Reset first, so that a skip set by the preparation or the hook below counts for this run
        // alone.
        SkipPage = false;
        ApplyLanguage();
        TitlePageCount = SummaryPageCount = 0;
        if (FillTitles)
            FillTitles(aTarHadpasa, aTarHafaka, aKoteret1, aKoteret2);
        if (LogoOn())
            KeepLogoMargin();
        PreparePage();
        if (BeforePrintHook)
            BeforePrintHook();
        if (SkipPage)
            print = false;
    };
}

void TDocumentReportPage::SetSummaryBand(TQRBand *band)
{
    // The band must not be null, and any AfterPrint it already had is replaced. Its height also
    // enters the title's room check.
    SummaryBand = band;
    band->AfterPrint = [this](TQRBand &, bool) { SummaryPageCount = PageNumber(); };
}

void TDocumentReportPage::ApplyLanguage()
{
    if (m_languageApplied)
        return;
    // Done at print time because the derived class's captions and bands do not exist yet in this
    // constructor. Items added after this call keep their own direction.
    m_languageApplied = true;
    if (!HebrewInterface) {
        SetEnglishCaptions();
        RightToLeft = false;
        for (int b = 0; b < BandCount(); ++b)
            for (int i = 0; i < Bands(b).ItemCount(); ++i)
                Bands(b).Items(i).RightToLeft = false;
    }
}

bool TDocumentReportPage::LogoOn() const
{
    return !LogoFlag.isEmpty() && GetSetupValue(m_database, LogoFlag).toInt() != 0;
}

void TDocumentReportPage::DrawLogoIfOn()
{
    if (LogoOn())
        DrawLogo();
}

void TDocumentReportPage::DrawLogo()
{
    DrawReportLogo(this, LogoProject(), QString(), m_database);
}

void TDocumentReportPage::KeepLogoMargin()
{
    SetLogoTopMargin(this, LogoProject(), QString(), m_database);
}
