/*
 * Builds and prints a hand-signing sheet in code: the constructor creates the query, the title and
 * detail bands with their labels, and the print callbacks. When printing starts the query is
 * reopened, the title takes its approver line from the current row of the shared invoice table,
 * and the detail band copies name and role from the current query row. The caller therefore has to
 * stand on the right invoice before printing.
 */
#include "MeashrimRep.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/RowValues.h"

#include "business/ProjectLookups.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

using namespace RowValues;

TMeashrimRep::TMeashrimRep(TDM &dm, QObject *owner) : TQuickRep(owner), m_dm(dm)
{
    RightToLeft = true;
    Font = QFont(QStringLiteral("Arial"), 9);
    Query = new TQuery(this);
    Query->DatabaseName = dm.DB->DatabaseName;
    Query->SessionName = dm.DB->SessionName;
    Query->SetSQL(QStringList{QStringLiteral("SELECT * FROM HmMeashrim ORDER BY Miun")});
    SetDataSet(Query);
    const double bw = BandWidth();
    // Both bands place their cells at multiples of this quarter width, so headings and row values
    // stay aligned: with a width of 720 the columns start at 0, 180, 360 and 540.
    const double colW = bw / 4;
    auto add = [](TQRBand &band, const QString &name, const QString &caption, double left, double top, double width) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name);
        l.Caption = caption;
        l.Left = left;
        l.Top = top;
        l.Width = width;
        l.Height = 16;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignRight;
        return l;
    };
    auto &title = AddBand(TQRBandType::rbTitle, QStringLiteral("TitleBand1"));
    Approver = &add(title, QStringLiteral("Approver"), {}, 0, 10, bw);
    Approver->AutoStretch = true;
    add(title, QStringLiteral("Heading"), QStringLiteral("אישורים:"), 0, 34, bw);
    const char *columns[] = {"שם", "תפקיד", "תאריך", "חתימה"};
    for (int c = 0; c < 4; ++c)
        add(title, QStringLiteral("Col%1").arg(c + 1), QString::fromUtf8(columns[c]), colW * c, 56, colW);
    title.Height = 76;
    title.BeforePrint = [this](TQRBand &, bool &) { Approver->Caption = ApproverText(); };
    auto &detail = AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    detail.Height = 24;
    auto &name = add(detail, QStringLiteral("MeasherName"), {}, 0, 4, colW);
    auto &role = add(detail, QStringLiteral("Tafkid"), {}, colW, 4, colW);
    add(detail, QStringLiteral("Date"), QStringLiteral("__________"), 2 * colW, 4, colW);
    add(detail, QStringLiteral("Sign"), QStringLiteral("__________"), 3 * colW, 4, colW);
    detail.BeforePrint = [this, &name, &role](TQRBand &, bool &) {
        name.Caption = S(*Query, "MeasherName");
        role.Caption = S(*Query, "Tafkid");
    };
    // Close before Open makes a second printing of the same report object read the table again
    // instead of reusing the earlier rows.
    BeforePrint = [this](TQuickRep &, bool &) {
        Query->Close();
        Query->Open();
    };
}

QString TMeashrimRep::ApproverText() const
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    // TarEishur alone decides: while it is null no user is looked up, even if UserMeasher is
    // filled.
    if (IsNull(hm, "TarEishur"))
        return {};
    return QStringLiteral("אושר ע\"י: ") + UserFullNameOrName(m_dm.DB, S(hm, "UserMeasher"))
           + QStringLiteral(", הועבר להנהח\"ש ע\"י: ") + UserFullNameOrName(m_dm.DB, S(hm, "UserMaavirToHH"));
}

} // namespace Dunra
