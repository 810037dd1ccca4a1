// The bills grids' titles, group band and approval-station columns, set up
// once at the window's first show.
#include "Main.h"

#include "SubprojectPage.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "core/lib/QueryFactory.h"
#include "core/data/NukDatabase.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include "core/data/SpeedQuery.h"
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// One grid column: the data field it is bound to and its title in two languages, between which
// LangText chooses. A title may be the same text in both languages, as with MaslulPortal.
struct TBillColumn
{
    const char *field, *english, *hebrew;
};
// A titled group over neighbouring columns. A group with an empty list gets its columns later,
// from the approval stations.
struct TBillBand
{
    const char *english, *hebrew;
    std::vector<TBillColumn> columns;
};

// The order here is the order of the columns in NukGrid5, and the start positions in
// SetupBillGrids are counted from it, so the two must change together. The list is built at the
// first call and handed out by reference afterwards.
const std::vector<TBillBand> &billBands()
{
    static const std::vector<TBillBand> bands{
        {"Bill", "חשבון",
         {{"Num", "No.", "מספר"}, {"WorkMon", "Month", "חודש"}, {"Sofi", "Final", "סופי"},
          {"Eikuv", "Delayed", "מעוכב"}, {"KamMeusharot", "Status", "סטטוס"}}},
        {"Confirmation", "אישור", {{"Meushar0", "P. Mgr", "מ\"פ"}, {"Meushar", "CEO", "מנכ\"ל"}}},
        {"Price Increase", "הצמדה", {{"MonHazmada", "Month", "חודש"}, {"MddVal", "Index", "מדד"}}},
        {"Completion Without exceptions", "ביצוע ללא חריגים",
         {{"NotHarig", "Aggregate", "מצטבר"}, {"NotHarig_Mon", "This Bill", "בחש' זה"}}},
        {"Exceptional", "חריג עם", {{"BtzBasisHarigWithHit_Mon", "W Increase", "התיקרות"}}},
        {"Total For", "סה\"כ לחישוב", {{"ForHit_Mon", "Increase", "התיקרות"}}},
        {"Increase", "אחוז", {{"AhuzHit_Mon", "Percent", "התיקרות"}}},
        {" ", " ", {{"Hit_Mon", "Increase", "התיקרות"}}},
        {"Final", "חריג", {{"BtzBasisHarigSofi_Mon", "Exceptional", "סופי"}}},
        {"Advance", " ", {{"Mik_Mon", "Payment", "מקדמה"}}},
        {"Delay", " ", {{"Eikavon_Mon", "Payment", "עכבון"}}},
        {"Other", "הפחתות", {{"Haf_Mon", "Reductions", "נוספות"}}},
        {"Cont/Supp", "חיובי", {{"BtzBasisHiyuvim_Mon", "Charges", "קבלן/ספק"}}},
        {"Total", "סה\"כ", {{"TotMiztaber_Mon", "Payment", "תשלום"}}},
        {"Accounting", "הנהח\"ש",
         {{"HitkabelTotal", "Received", "התקבל"},
          {"AmountToReduce", "Amount To Reduce", "צפי הפחתה לגבייה"},
          {"MaslulPortal", "מסלול פורטל", "מסלול פורטל"},
          {"NiklatBaPortal", "נקלט בפורטל", "נקלט בפורטל"},
          {"Hefresh", "Difference", "הפרש"},
          {"MovedToHH", "Transferred", "הועבר"},
          {"Heshbonit", "Invoice", "חשבונית"},
          {"TashlumRate", "Rate", "שער תש'"}}},
        {"Linked", "קובץ", {{"Link_HH", "File", "מקושר"}}},
        {"Remarks", "הערות", {{"Rem", "Internal", "פנימי"}, {"RemForPrint", "Printed", "להדפסה"}}},
        {"Signing", "חתימות", {}},
    };
    return bands;
}

// An approval station as read from htmTahanotHH. The number also forms the name of the field its
// column shows, so it is more than a sort key.
struct TStation
{
    int number;
    QString title;
};

// Reads the stations in ascending number, which is also the order their columns get in both grids.
std::vector<TStation> approvalStations(TDatabase *db)
{
    std::vector<TStation> stations;
    const auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT * FROM htmTahanotHH ORDER BY Tahana");
    q->Open();
    // Eof covers an empty table, and after that the result of Next decides whether another row
    // follows.
    for (bool row = !q->Eof(); row; row = q->Next())
        stations.push_back({int(q->FieldByName(QStringLiteral("Tahana")).AsInteger()),
                            q->FieldByName(QStringLiteral("Teur")).AsString()});
    return stations;
}

// Station 3, for instance, gets a column bound to the field "htm3", 70 wide and centred, with the
// station's own text as title. The bills grid takes these columns editable, NukGrid20 read-only.
void addStationColumns(TNukGrid &grid, const std::vector<TStation> &stations, bool readOnly)
{
    for (const TStation &s : stations) {
        TnukColumn &c = grid.AddColumn(QStringLiteral("htm") + QString::number(s.number), s.title, 70);
        c.Alignment = Qt::AlignCenter;
        c.ReadOnly = readOnly;
    }
}

// Columns are hidden and not removed, so the positions of the columns after them stay as the group
// boundaries count them. Names are compared exactly, and a name the grid doesn't have is passed
// over.
void hideColumns(TNukGrid &grid, std::initializer_list<const char *> fields)
{
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        for (const char *f : fields) {
            if (grid.Columns(i).FieldName == QLatin1String(f))
                grid.SetColumnVisible(i, false);
        }
    }
}

// Widens the columns so that every title and every group title over them
// reads whole: a column to its widest title line, and the last shown column
// of a group by what the group's title still lacks.
void widenToTitles(TNukGrid &grid, const QStringList &groupTitles, const QList<int> &groupStarts)
{
    QHeaderView *header = grid.horizontalHeader();
    // Measured in the header's own font, since that is the one the titles are drawn in.
    const QFontMetrics metrics(header->font());
    // The filter mark shares a column's title (a sort arrow beside it, while
    // the column is sorted, may shorten the title).
    const int marks = grid.ShowTitleFilter ? 12 : 0;
    // The style's margin on both sides of a title, plus 8 pixels to spare.
    const int room = 2 * grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        TnukColumn &column = grid.Columns(i);
        // Titles may have several lines, and the longest one decides. qMax lets a column grow but
        // never shrink below the width it already had.
        for (const QString &line : column.Caption().split(QLatin1Char('\n')))
            column.Width = qMax(column.Width, metrics.horizontalAdvance(line) + room + marks);
    }
    for (int n = 0; n < groupStarts.size() && n < groupTitles.size(); ++n) {
        // A group ends where the next one starts, and the last start without a follower runs to
        // the end of the grid. The loop below also stops at the real column count, so a boundary
        // beyond it does no harm.
        const int to = n + 1 < groupStarts.size() ? groupStarts[n + 1] : grid.ColumnCount();
        int width = 0, last = -1;
        for (int i = groupStarts[n]; i < qMin(to, grid.ColumnCount()); ++i) {
            if (grid.Columns(i).Visible) {
                width += grid.Columns(i).Width;
                last = i;
            }
        }
        // Two shown columns of 50 and 60 under a title that needs 130 leave 20 missing, so the
        // second becomes 80. A group with no shown column keeps last at -1 and is passed over.
        const int need = metrics.horizontalAdvance(groupTitles[n].trimmed()) + room;
        if (last >= 0 && width < need)
            grid.Columns(last).Width += need - width;
    }
}

} // namespace

// Renames the two approvals for the customers listed here, in both grids and in the data fields'
// labels. Any other customer leaves at the return and keeps the titles already set.
void TMain::ApplyApprovalCaptions(int customer)
{
    // The first pair names Meushar and the second Meushar0, so the later approval is written
    // before the earlier one in the lists below.
    struct Captions { const char *english, *hebrew, *english0, *hebrew0; };
    Captions c{};
    if (customer == 1000 || customer == 1070)
        c = {"Approval 2", "אישור 2", "Approval 1", "אישור 1"};
    else if (customer == 1240)
        c = {"VP", "סמנכ\"ל", "P. Mgr", "מ\"פ"};
    else if (customer == 1140 || customer == 1750)
        c = {"Insp", "בקר", "P. Mgr", "מ\"פ"};
    else
        return;
    const QString meushar = LangText(c.english, c.hebrew), meushar0 = LangText(c.english0, c.hebrew0);
    for (const char *name : {"NukGrid5", "NukGrid7"}) {
        auto *grid = findChild<TNukGrid *>(QLatin1String(name));
        // The loop condition also covers a grid that isn't found, in which case nothing is done
        // for that name.
        for (int i = 0; grid && i < grid->ColumnCount(); ++i) {
            TnukColumn &col = grid->Columns(i);
            if (col.FieldName == QLatin1String("Meushar"))
                col.TitleCaption = meushar;
            else if (col.FieldName == QLatin1String("Meushar0"))
                col.TitleCaption = meushar0;
        }
    }
    for (const char *field : {"Meushar", "Meushar0"}) {
        if (TField *f = DM->Tb_HHFW->FindField(QLatin1String(field)))
            f->DisplayLabel = QLatin1String(field) == QLatin1String("Meushar") ? meushar : meushar0;
    }
}

// Builds the columns first, then the captions, then the widths, and the group band last, because
// each step measures or counts what the earlier ones left. NukGrid5 is emptied and built anew,
// while NukGrid20 keeps its columns and has the stations appended.
void TMain::SetupBillGrids()
{
    NukGrid5->ClearColumns();
    QStringList captions;
    for (const TBillBand &band : billBands()) {
        captions << LangText(band.english, band.hebrew);
        for (const TBillColumn &c : band.columns)
            NukGrid5->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew));
    }
    BillApprovalStationCount = int(SelectInteger(DM->DB, QStringLiteral("SELECT MAX(Tahana) AS Result FROM htmTahanotHH")));
    if (BillApprovalStationCount < 1) {
        // No rounds: the approval panels of the contract and settings pages
        // and of the bill form go when those exist.
        for (const char *name : {"Panel61", "Panel62"}) {
            if (auto *w = findChild<QWidget *>(QLatin1String(name)))
                w->hide();
        }
    } else {
        ApprovalRoundsInUse = true;
        const std::vector<TStation> stations = approvalStations(DM->DB);
        // The hold column goes in ahead of the stations, so it opens the signing columns.
        TnukColumn &hold = NukGrid5->AddColumn(QStringLiteral("EikuvHatima"), QStringLiteral("עכוב"), 60);
        hold.Alignment = Qt::AlignCenter;
        addStationColumns(*NukGrid5, stations, false);
        // With approval rounds the station columns take the place of the two fixed approvals.
        hideColumns(*NukGrid5, {"Meushar0", "Meushar"});
        addStationColumns(*NukGrid20, stations, true);
        hideColumns(*NukGrid20, {"Meushar0", "Meushar"});
    }
    // Forced approvals without rounds name the two approvals by customer.
    if (BillApprovalStationCount == 0
        && SelectBoolean(DM->DB, QStringLiteral("SELECT ctForceEishurHH AS Result FROM Setup")))
        ApplyApprovalCaptions(GetCustomerNumber(DM->DB));
    // One start position for each group, in the order of billBands, and a closing position at the
    // end. Bill has five columns, so Confirmation starts at 5, and its two columns put Price
    // Increase at 7. Adding a column to a band moves the later numbers.
    const QString boundaries = QStringLiteral("0;5;7;9;11;12;13;14;15;16;17;18;19;20;21;29;30;33;")
                               + QString::number(BillApprovalStationCount + 34);
    QList<int> starts;
    for (const QString &b : boundaries.split(QLatin1Char(';')))
        starts << b.toInt();
    // The widths have to be settled before ApplyColumns, and the station columns and customer
    // captions are already in place to be measured.
    widenToTitles(*NukGrid5, captions, starts);
    NukGrid5->ApplyColumns();
    NukGrid20->ApplyColumns();
    // A panel that already carries this name is used; otherwise one is made and put into the tab's
    // layout.
    auto *band = findChild<QWidget *>(QStringLiteral("Panel5"));
    if (!band) {
        band = new QWidget(TabHH->Content);
        band->setObjectName(QStringLiteral("Panel5"));
        // Just above the grid whose column groups it titles.
        TabHH->ContentLayout->insertWidget(std::max(0, TabHH->ContentLayout->indexOf(NukGrid5)), band);
    }
    NukGrid5->BuildSummaryPanels(band, captions.join(QLatin1Char(';')), boundaries);
}
