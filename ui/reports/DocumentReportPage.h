#pragma once

#include "platform/report/QuickRep.h"

#include <functional>

class TDatabase;
class TQRLabel;
class TQRSysData;

// What every page of a printed bill or supplier invoice shares: A4
// landscape with a page header carrying the four title labels (print date,
// produced line, title, details) and the page number counted through the
// whole printout; the language and font applied once per page; the title
// band that opens the page (it may start a new sheet) and the headings
// repeated at the top of the page's following sheets; the page counts
// recorded when the title and the summary printed (the printout's page
// saving compares them). It knows only the database; a program's page
// names the project whose logo it draws.
class TDocumentReportPage : public TQuickRep
{
    Q_OBJECT
public:
    // How the title band begins the page: on a new sheet, on a new sheet
    // only when the title, one row and the summary no longer fit, or where
    // the page before ended.
    enum class TTitleBreak { NewSheet, NewSheetIfNoRoom, Continue };

    TDocumentReportPage(TDatabase *database, const QString &name, QObject *owner = nullptr);
    TDatabase *Database() const { return m_database; }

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

    // Fills the four labels for the current document (none: they stay as
    // they are).
    std::function<void(TQRLabel *, TQRLabel *, TQRLabel *, TQRLabel *)> FillTitles;
    // Extra work before the page prints.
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
    // Set by the page's preparation when the document has nothing for it:
    // the page is left out of this printout.
    bool SkipPage = false;
    bool LogoOn() const;
    void DrawLogoIfOn();
    // The project's logo and its top margin whatever the flag.
    void DrawLogo();
    void KeepLogoMargin();

protected:
    virtual void SetEnglishCaptions() {}
    virtual void PreparePage() {}
    // The project whose logo the page carries.
    virtual QString LogoProject() const { return {}; }

private:
    TDatabase *m_database;
    bool m_languageApplied = false;
};
