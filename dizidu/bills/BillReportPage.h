#pragma once

#include "platform/report/QuickRep.h"

#include <functional>

class TDM;
class TQRLabel;
class TQRSysData;

// What every page of a printed bill shares: A4 landscape with a page header
// carrying the four title labels (print date, produced line, title,
// details) and the page number counted through the whole printout; the
// language and font applied once per page; the title band that opens the
// page (it may start a new sheet) and the headings repeated at the top of
// the page's following sheets; the page counts recorded when the title and
// the summary printed (the printout's page saving compares them).
class TBillReportPage : public TQuickRep
{
    Q_OBJECT
public:
    // How the title band begins the page: on a new sheet, on a new sheet
    // only when the title, one row and the summary no longer fit, or where
    // the page before ended.
    enum class TTitleBreak { NewSheet, NewSheetIfNoRoom, Continue };

    TBillReportPage(TDM &dm, const QString &name, QObject *owner = nullptr);
    TDM &DM() const { return m_dm; }

    TQRBand *PageHeader = nullptr;
    TQRBand *TitleBand1 = nullptr;
    // The headings repeated under the page header from the page's second
    // sheet on (the engine's column header).
    TQRBand *ChildBand1 = nullptr;
    TQRBand *SummaryBand = nullptr;
    TQRLabel *aTarHadpasa = nullptr;
    TQRLabel *aTarHafaka = nullptr;
    TQRLabel *aKoteret1 = nullptr;
    TQRLabel *aKoteret2 = nullptr;
    TQRSysData *aPageNumber = nullptr;

    TTitleBreak TitleBreak = TTitleBreak::Continue;
    // The heights the no-room rule asks for beyond the title band.
    double RoomForFirstRows = 40;
    int TitlePageCount = 0;
    int SummaryPageCount = 0;

    // Fills the four labels for the current bill (the printout installs
    // the detail page's title routine).
    std::function<void(TQRLabel *, TQRLabel *, TQRLabel *, TQRLabel *)> FillTitles;
    // Extra work before the page prints (the page's own Part).
    std::function<void()> BeforePrintHook;

    // Once per page instance: the font and, in English, the English
    // captions and the left-to-right layout.
    void ApplyLanguage();
    // The band whose print records SummaryPageCount.
    void SetSummaryBand(TQRBand *band);
    bool LanguageApplied() const { return m_languageApplied; }

    // The setup flag that puts the project's logo on this page ("" none):
    // the top margin is kept for it before the page prints, and the logo
    // is drawn at every page start (DrawLogoIfOn from the page-start hook).
    QString LogoFlag;
    // Set by the page's preparation when the bill has nothing for it: the
    // page is left out of this printout.
    bool SkipPage = false;
    bool LogoOn() const;
    void DrawLogoIfOn();
    // The project's logo and its top margin whatever the flag.
    void DrawLogo();
    void KeepLogoMargin();

protected:
    virtual void SetEnglishCaptions() {}
    virtual void PreparePage() {}

private:
    TDM &m_dm;
    bool m_languageApplied = false;
};
