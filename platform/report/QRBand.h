#pragma once

#include "ReportItems.h"

#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TQuickRep;
class TReportDataSource;

enum class TQRBandType {
    rbTitle,
    rbPageHeader,
    rbColumnHeader,
    rbDetail,
    rbSubDetail,
    rbGroupHeader,
    rbGroupFooter,
    rbSummary,
    rbPageFooter,
};

// A horizontal strip of a report printed at its moment (each page's header,
// once per record, at a group change, ...). It owns its items. Height is the
// designed height; a band grows when a stretching item needs more.
class TQRBand
{
public:
    TQRBand(TQuickRep *report, TQRBandType type) : m_report(report), m_type(type) {}
    TQRBand(const TQRBand &) = delete;
    TQRBand &operator=(const TQRBand &) = delete;

    TQuickRep *Report() const { return m_report; }
    void SetReport(TQuickRep *report) { m_report = report; }
    TQRBandType BandType() const { return m_type; }
    // Makes the band print at another moment (a built report's page
    // header turned into its title, to print where a printout continues).
    void SetBandType(TQRBandType type) { m_type = type; }

    QString Name;
    double Height = 20;
    bool Enabled = true;
    QColor Color; // invalid: transparent
    TQRFrame Frame;
    // Starts a new page before the band (not on a fresh page).
    bool ForceNewPage = false;

    // Group header: the expression whose value change starts a group, and
    // the footer printed when the group ends.
    QString Expression;
    TQRBand *FooterBand = nullptr;
    // Sub-detail: the records it prints for each master record, and its
    // own optional header and footer bands.
    TReportDataSource *DataSource = nullptr;
    TQRBand *HeaderBand = nullptr;

    // The band's handlers change none of its items, and its items' print
    // hooks make their text from the record being printed alone (and from
    // options that stay as they are once the report runs). A detail band
    // with no handlers and no hooks is taken as such without saying so.
    // Such a band's cells are made when their page is first read (see
    // TQuickRep::DeferCells).
    bool HooksReadRecordOnly = false;

    // Before the band prints: set print to false to skip it this time.
    std::function<void(TQRBand &band, bool &print)> BeforePrint;
    // After it printed (printed false when BeforePrint skipped it). The
    // report's CurrentY is then the band's bottom.
    std::function<void(TQRBand &band, bool printed)> AfterPrint;

    template <class Item>
    Item &Add(const QString &name = {})
    {
        auto item = std::make_unique<Item>(this);
        item->Name = name;
        Item &ref = *item;
        m_items.push_back(std::move(item));
        return ref;
    }
    int ItemCount() const { return int(m_items.size()); }
    TQRPrintable &Items(int i) const { return *m_items[size_t(i)]; }
    TQRPrintable *FindItem(const QString &name) const;

    // Where and on which page the band printed last (report units from the
    // page top; page 1-based, 0 before its first print).
    double PrintTop = 0;
    double PrintHeight = 0;
    int PrintPage = 0;

private:
    TQuickRep *m_report;
    TQRBandType m_type;
    std::vector<std::unique_ptr<TQRPrintable>> m_items;
};
