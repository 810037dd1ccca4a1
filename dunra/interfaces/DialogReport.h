#pragma once

#include "platform/report/QuickRep.h"

#include <QList>
#include <QString>
#include <functional>

class TQRExpr;
class TQRLabel;
class TQuery;

namespace Dunra {

class TDM;
class TPreRep;

// What the summary reports of the reports dialog share: their query on the
// program's connection, a page header with the title, the print date, the
// page number and the filter description, a row of column titles, a detail
// row of fields, groups whose headers and footers print a caption made from
// the current row, footers and a summary "סה\"כ:" with sums of the report's
// amount columns that start again after each footer.
//
// Groups change on a column of the row (nested in the order they are
// added), never on a text key glued from several columns. Each run rebuilds
// the query from the dialog in Build(); database errors propagate.
class TDialogReport : public TQuickRep
{
    Q_OBJECT
public:
    TDialogReport(TDM &dm, TPreRep &dialog, const QString &title, QObject *owner = nullptr);
    // A report of another window's choices: description() gives the page
    // header's filter text.
    TDialogReport(TDM &dm, std::function<QString()> description, const QString &title, QObject *owner = nullptr,
                  QPageLayout::Orientation orientation = QPageLayout::Landscape);
    ~TDialogReport() override;

    struct TColumn {
        QString field;
        QString title;
        double width = 60; // 0: the rest of the band
        QString format;    // a number's display format; '' for text
    };
    // A footer's sums: the field of each, its format, the column it prints
    // under.
    struct TSum {
        QString field;
        QString format;
    };

    TQuery *Query = nullptr; // owned (child)
    TQRBand *PageHeaderBand = nullptr, *ColumnHeaderBand = nullptr, *DetailBand = nullptr, *SummaryBand = nullptr;
    TQRLabel *FilterDesc = nullptr;

    // Columns of the detail in reading order (the titles go on the column
    // header band).
    void SetColumns(const QList<TColumn> &columns);
    // A group on a field: its header prints caption(), its footer
    // footerCaption() and the sums. Returns the header band (its footer is
    // its FooterBand).
    TQRBand &AddGroup(const QString &name, const QString &field, std::function<QString()> caption,
                      std::function<QString()> footerCaption, const QList<TSum> &sums);
    // Turns a group on or off (an off group neither breaks nor prints).
    void SetGroupEnabled(TQRBand &header, bool on);
    // The summary's sums (made once, after the groups).
    void SetSummary(const QList<TSum> &sums);
    // The left edge and width of a column by field (for sums).
    bool ColumnPlace(const QString &field, double &left, double &width) const;

    // The texts of the current row.
    QString Text(const char *field) const;
    double Number(const char *field) const;
    bool IsNullField(const char *field) const;

protected:
    // Builds and opens Query for the dialog's filters.
    virtual void Build() = 0;
    // The reports dialog of a report made for it.
    TPreRep &dialog() const { return *m_dialog; }
    TDM &m_dm;

private:
    TPreRep *m_dialog = nullptr;
    std::function<QString()> m_description;
    QList<TColumn> m_columns;
    QList<double> m_left, m_width;
    QList<TQRBand *> m_groups;
    QList<QString> m_groupExpressions;
    void addSums(TQRBand &band, const QList<TSum> &sums, bool reset);
};

} // namespace Dunra
