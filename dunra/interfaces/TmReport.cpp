/*
 * Lays out and previews the printout of one delivery note. The constructor places the labels once,
 * while the header's BeforePrint fills in number, date, supplier and remarks from the current row
 * of Tb_Tm2, and the detail band follows Tb_TmDet2. PreviewNote builds the report and shows it, so
 * both tables must already stand on the wanted note.
 */
#include "TmReport.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/RowValues.h"

#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

using namespace RowValues;

TTmReport::TTmReport(TDM &dm, QObject *owner) : TQuickRep(owner), m_dm(dm)
{
    // Laid out as the page reads (from its right edge); each Hebrew text
    // runs right to left itself.
    RightToLeft = false;
    Font = QFont(QStringLiteral("Arial"), 10);
    ReportTitle = QStringLiteral("תעודת משלוח");
    SetDataSet(dm.Tb_TmDet2);
    const double bw = BandWidth();
    auto add = [](TQRBand &band, const QString &name, const QString &caption, double left, double top,
                  double width) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name);
        l.Caption = caption;
        l.Left = left;
        l.Top = top;
        l.Width = width;
        l.Height = 18;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignRight;
        return l;
    };
    // Shares of the band width for code, description, unit and quantity, adding up to 1. The
    // column titles and the detail fields both use them in this order, which keeps them aligned.
    const double w[] = {bw * 0.2, bw * 0.5, bw * 0.1, bw * 0.2};
    auto &header = AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    Title = &add(header, QStringLiteral("Title"), {}, 0, 0, bw);
    Title->SetFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    Supplier = &add(header, QStringLiteral("Supplier"), {}, 0, 26, bw);
    add(header, QStringLiteral("RemCaption"), QStringLiteral("הערות:"), bw - 60, 46, 60);
    Remarks = &add(header, QStringLiteral("Remarks"), {}, 0, 46, bw - 64);
    Remarks->AutoStretch = true;
    auto &date = header.Add<TQRSysData>(QStringLiteral("PrintDate"));
    date.Data = TQRSysDataType::qrsDate;
    date.Width = 100;
    auto &page = header.Add<TQRSysData>(QStringLiteral("PageNumber"));
    page.Data = TQRSysDataType::qrsPageNumber;
    page.Text = QStringLiteral("עמוד ");
    page.Top = 18;
    page.Width = 100;
    // Spans the first three columns: from 0.2 of the width to the right edge.
    add(header, QStringLiteral("ColItem"), QStringLiteral("פריט"), bw - w[0] - w[1] - w[2], 70, w[0] + w[1] + w[2]);
    const char *titles[] = {"קוד", "תאור", "י\"מ", "כמות"};
    // Columns are placed from the right edge inwards: the code takes 0.8 to 1.0 of the width, the
    // description 0.3 to 0.8, the unit 0.2 to 0.3 and the quantity 0 to 0.2.
    double right = bw;
    for (int i = 0; i < 4; ++i) {
        add(header, QStringLiteral("Col%1").arg(i + 1), QString::fromUtf8(titles[i]), right - w[i], 90, w[i]);
        right -= w[i];
    }
    header.Height = 112;
    // Runs for each printed header, so the texts come from the row that is current at printing,
    // not at construction.
    header.BeforePrint = [this](TQRBand &, bool &) {
        TDataSet &tm = *m_dm.Tb_Tm2;
        Title->Caption = QStringLiteral("תעודת משלוח מס' ") + S(tm, "Tm") + QStringLiteral(" מתאריך ") +
                         tm.FieldByName(QStringLiteral("Tar")).AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
        Supplier->Caption = QStringLiteral("ספק - ") + GetSpkName(m_dm.DB, I(tm, "Spk"));
        Remarks->Caption = S(tm, "Rem");
    };
    auto &detail = AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    detail.Height = 18;
    const char *fields[] = {"Item", "Teur", "TeurYm", "Kam"};
    right = bw;
    for (int i = 0; i < 4; ++i) {
        auto &t = detail.Add<TQRDBText>(QString::fromLatin1(fields[i]));
        t.DataField = QString::fromLatin1(fields[i]);
        t.Left = right - w[i];
        t.Top = 1;
        t.Width = w[i];
        t.Height = 16;
        t.RightToLeft = true;
        t.Alignment = Qt::AlignRight;
        right -= w[i];
    }
}

void PreviewNote(TDM &dm)
{
    TTmReport report(dm);
    // A PDF kept from the preview is named after the note.
    report.ReportTitle = QStringLiteral("תעודת משלוח ") + S(*dm.Tb_Tm2, "Tm");
    // Modal, so the local report lives until the preview is closed.
    report.PreviewModal();
}

} // namespace Dunra
