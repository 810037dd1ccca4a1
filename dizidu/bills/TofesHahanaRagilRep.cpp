/*
 * Lays out and prints a preparation form for a bill: item lines grouped by building, chapter and
 * sub-chapter, the space lines under each item, a blank table for new items and an approval line.
 * The constructor calls build, which creates all bands once and installs callbacks. The callbacks
 * read the data module while printing, so the contract, its datasets and BillNumber must be in
 * place before a run. At the start of a run BeforePrint sets the captions and switches bands on or
 * off. The heading labels are shared: the summary band rewrites them for its table, and the next
 * run restores them.
 */
#include "TofesHahanaRagilRep.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportHelpers.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportItems.h"
#include "ui/reports/QuickRepAdv.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// The columns of an item line, in reading order; the description takes the
// width the others leave.
enum Col { cSa, cTeur, cYm, cKam, cPrc, cAhuz, cMiztaberKodem, cBtzHelkiKodem, cMiztaberNohehi, cBtzHelkiNohehi, cCount };
// This array and the ones below are indexed by Col, so a new or moved column has to change in all
// of them.
const char *const kItemFields[cCount] = {"Sa",     "Teur",          "LookYm",        "Kam",           "Prc",
                                         "Cal_AhuzBtzKodem", "MiztaberKodem", "BtzHelkiKodem", "MiztaberNohehi",
                                         "BtzHelkiNohehi"};
// An empty name gives a framed cell without a field. The percent cell among them is filled by an
// OnPrint handler in build.
const char *const kSpaceFields[cCount] = {"Sp",     "TeurSp",        "",              "Kam",           "",
                                          "", "MiztaberKodem", "BtzHelkiKodem", "MiztaberNohehi",
                                          "BtzHelkiNohehi"};
const char *const kHeads[cCount] = {"Head_Sa",   "Head_Teur",          "Head_Ym",
                                    "Head_Kam",  "Head_Prc",           "Head_Ahuz",
                                    "Head_MiztaberKodem", "Head_BtzHelkiKodem", "Head_MiztaberNohehi",
                                    "Head_BtzHelkiNohehi"};
// The code column holds the longest item code (01.01.01.0020) at the form's
// font.
const double kWidths[cCount] = {80, 0, 34, 62, 62, 52, 62, 50, 62, 50};
// Vertical measures: the first heading row starts at 66 and the second at 84, and a cell of 28
// stands in a band of 30.
const double kHeadTop = 66, kHead = 18, kLine = 30, kCell = 28, kGroup = 20, kNewRow = 18;

// Sums the widths before column c, taking teur for the description. The unit column, for example,
// starts at 80 plus teur.
double leftOf(int c, double teur)
{
    double left = 0;
    for (int i = 0; i < c; ++i)
        left += i == cTeur ? teur : kWidths[i];
    return left;
}

double widthOf(int c, double teur) { return c == cTeur ? teur : kWidths[c]; }

// A missing dataset or field gives an empty text, so a group code the dataset lacks counts as
// blank.
QString fieldText(const TDataSet *ds, const char *name)
{
    const TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->DisplayText() : QString();
}

} // namespace

// The space lines of the item the report stands on: the data module's lines
// follow their item only while its controls are on, and a report run holds
// them off, so they are brought to the item each time.
class TTofesHahanaRagilRep::TSpaceLines : public TDataSetReportSource
{
public:
    explicit TSpaceLines(TDataSet *lines) : TDataSetReportSource(lines) {}
    void First() override
    {
        // The parameters must be renewed before the first row is read, or the lines of an earlier
        // item would print under this one. A dataset that is closed or not a query is left as it
        // is.
        if (auto *q = qobject_cast<TQuery *>(DataSet()); q && q->Active())
            q->RefreshParams();
        TDataSetReportSource::First();
    }
};

// m_spaces has to exist before build runs, because build hands its pointer to the space line band.
TTofesHahanaRagilRep::TTofesHahanaRagilRep(TDM &dm, QObject *owner)
    : TQuickRep(owner), m_dm(dm), m_spaces(std::make_unique<TSpaceLines>(dm.Tb_DivDet))
{
    setObjectName(QStringLiteral("TofesHahanaRagilRep"));
    PaperSize = QPageSize(QPageSize::A4);
    Orientation = QPageLayout::Portrait;
    LeftMargin = RightMargin = TopMargin = BottomMargin = 10;
    // Lets the form come out for a contract without items, where the blank table and the approval
    // line are still of use.
    PrintIfEmpty = true;
    RightToLeft = true;
    Font = QFont(QStringLiteral("Tahoma"), 8);
    SetDataSet(dm.Tb_Div);
    build();
}

// Defined here because TSpaceLines is a complete type at this point, as destroying m_spaces
// requires.
TTofesHahanaRagilRep::~TTofesHahanaRagilRep() = default;

// The result of the lookup is used unchecked and cast to a label, so the name must belong to a
// TQRLabel on the page header. PageNumber is there too but is of another type.
TQRLabel &TTofesHahanaRagilRep::title(const char *name)
{
    return *static_cast<TQRLabel *>(PageHeaderBand1->FindItem(QLatin1String(name)));
}

// With whole-number formatting, 10 and 12 give "10" with "(12)" on the next line, while 10 and 10
// give just "10". A null quantity with a control quantity leaves the first line empty, so the
// bracketed number keeps its place.
QString TTofesHahanaRagilRep::QuantityText(const QVariant &kam, const QVariant &kamM, const QString &format)
{
    const auto number = [&](const QVariant &v) { return FormatFloatPattern(format, v.isNull() ? 0 : v.toDouble()); };
    QString text = kam.isNull() ? QString() : number(kam);
    // qFuzzyCompare is unreliable when one side is 0, so 1 is added to both.
    if (!kamM.isNull() && (kam.isNull() || !qFuzzyCompare(1 + kam.toDouble(), 1 + kamM.toDouble())))
        text += QLatin1Char('\n') + QLatin1Char('(') + number(kamM) + QLatin1Char(')');
    return text;
}

// Runs once, from the constructor. Texts that depend on the language, the contract or the bill are
// set again at print time.
void TTofesHahanaRagilRep::build()
{
    const double w = BandWidth();
    double fixed = 0;
    for (int c = 0; c < cCount; ++c)
        fixed += kWidths[c];
    // The fixed columns take 514 together, as the description counts 0 in kWidths. A band 718 wide
    // therefore leaves 204 for the description.
    const double teur = w - fixed;
    auto label = [](TQRBand &band, const QString &name, double left, double top, double width,
                    double height) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name);
        l.Left = left;
        l.Top = top;
        l.Width = width;
        l.Height = height;
        l.RightToLeft = true;
        return l;
    };

    // Page header: date, page, the two titles and two rows of headings.
    PageHeaderBand1 = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    // Room for both heading rows and a gap of 2: 66 + 36 + 2 = 104.
    PageHeaderBand1->Height = kHeadTop + 2 * kHead + 2;
    aTarHadpasa = &label(*PageHeaderBand1, QStringLiteral("aTarHadpasa"), w - 220, 0, 220, 16);
    auto &page = PageHeaderBand1->Add<TQRSysData>(QStringLiteral("PageNumber"));
    page.Left = 0;
    page.Width = 100;
    page.Data = TQRSysDataType::qrsPageNumber;
    aKoteret1 = &label(*PageHeaderBand1, QStringLiteral("aKoteret1"), 0, 18, w, 22);
    aKoteret1->Alignment = Qt::AlignHCenter;
    aKoteret1->SetFont(QFont(QStringLiteral("Tahoma"), 12, QFont::Bold));
    aKoteret2 = &label(*PageHeaderBand1, QStringLiteral("aKoteret2"), 0, 42, w, 18);
    aKoteret2->Alignment = Qt::AlignHCenter;
    // The top is relative to the heading area: 0 for the row of group titles and kHead for the
    // column titles under it.
    auto head = [&](const QString &name, double left, double width, double top) -> TQRLabel & {
        auto &l = label(*PageHeaderBand1, name, left, kHeadTop + top, width, kHead);
        l.Alignment = Qt::AlignHCenter;
        l.Color = Qt::lightGray;
        l.Frame.All(true);
        return l;
    };
    // Each title spans its columns from the first to the last, both included. The width is the
    // right edge of the last less the left edge of the first, which for the contract group is 62 +
    // 62 + 52 = 176.
    const struct
    {
        const char *name, *hebrew;
        int from, to;
    } groups[] = {{"HeadSeif", "סעיף", cSa, cYm},
                  {"HeadHoze", "נתוני חוזה", cKam, cAhuz},
                  {"HeadKodem", "מצטבר עד כה", cMiztaberKodem, cBtzHelkiKodem},
                  {"HeadNohehi", "מצטבר בחשבון נוכחי", cMiztaberNohehi, cBtzHelkiNohehi}};
    for (const auto &g : groups)
        head(QLatin1String(g.name), leftOf(g.from, teur),
             leftOf(g.to, teur) + widthOf(g.to, teur) - leftOf(g.from, teur), 0)
            .Caption = QString::fromUtf8(g.hebrew);
    const char *const subtitles[cCount] = {"קוד",   "תאור", "י\"מ",   "כמות",  "מחיר",
                                           "% ביצוע", "כמות", "% מאושר", "כמות", "% מאושר"};
    for (int c = 0; c < cCount; ++c)
        head(QLatin1String(kHeads[c]), leftOf(c, teur), widthOf(c, teur), kHead).Caption =
            QString::fromUtf8(subtitles[c]);

    // Groups: building, chapter, sub-chapter (no footers).
    auto group = [&](const char *name, const QString &expression, const char *labelName,
                     void (TDM::*teurOf)(const QString &, int, QString &) const, const char *english,
                     const char *hebrew) {
        TQRBand &g = AddBand(TQRBandType::rbGroupHeader, QLatin1String(name));
        // The building and chapter are part of the inner keys, so an equal chapter code under
        // another building still starts a new group.
        g.Expression = expression;
        g.Height = kGroup;
        auto &l = label(g, QLatin1String(labelName), 0, 2, w, kGroup - 4);
        l.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
        // The heading shows the group's value: its code parts joined.
        QStringList fields;
        // Turns "Tb_Div.CalMivne+Tb_Div.CalPrk" into the names CalMivne and CalPrk. Changing the
        // form of the expression would break this split.
        for (const QString &part : expression.split(QLatin1Char('+')))
            fields << part.section(QLatin1Char('.'), -1);
        // The handler outlives this function, so it copies what it needs. Only the label is held
        // by reference, and that one stays with the band.
        g.BeforePrint = [this, &l, fields, teurOf, english, hebrew](TQRBand &band, bool &print) {
            TDataSet *div = m_dm.Tb_Div;
            QString value;
            for (const QString &f : fields)
                value += fieldText(div, f.toLatin1().constData());
            // The innermost code decides: an item without a sub-chapter prints no sub-chapter
            // heading even though its building and chapter are filled. Returning here also avoids
            // a page break for a heading that will not print.
            if (!band.Enabled || fieldText(div, fields.last().toLatin1().constData()).trimmed().isEmpty()) {
                print = false;
                return;
            }
            QString text;
            // A form is usually made for a bill that does not exist yet. With 7 as the last bill
            // and 8 on the form, 0 is passed; a BillNumber that is no number also becomes 0.
            const int bill = BillNumber.toInt();
            (m_dm.*teurOf)(div->FieldByName(QStringLiteral("Sa")).AsString(), bill > m_dm.LastBillNum() ? 0 : bill,
                           text);
            l.Caption = LangText(QLatin1String(english), QString::fromUtf8(hebrew)) + value + QStringLiteral(" - ")
                        + text;
            // Asks for the heading and one item line together, 20 + 30, so that a heading is not
            // left alone at the foot of a page.
            NewPageIfNoRoom(this, band.Height + kLine);
        };
        return &g;
    };
    QRGroup1 = group("QRGroup1", QStringLiteral("Tb_Div.CalMivne"), "GroupMivne", &TDM::GetMivneTeur, "Building ",
                     "מבנה ");
    QRGroup2 = group("QRGroup2", QStringLiteral("Tb_Div.CalMivne+Tb_Div.CalPrk"), "GroupPrk", &TDM::GetPrkTeur,
                     "Chapter ", "פרק ");
    QRGroup4 = group("QRGroup4", QStringLiteral("Tb_Div.CalMivne+Tb_Div.CalPrk+Tb_Div.CalTatPrk"), "GroupTatPrk",
                     &TDM::GetTatPrkTeur, "Sub Chapter ", "תת פרק ");

    // The item line and the space line: every cell 28 high, the bands 30.
    auto line = [&](TQRBand &band, const char *const fields[], bool spaceLine) {
        band.Height = kLine;
        for (int c = 0; c < cCount; ++c) {
            TQRCustomLabel *cell = nullptr;
            // Dropping "Head_" gives the cell names, such as Kam for an item and Sp_Kam for a
            // space. The handlers below find their cells by these names.
            const QString name = QLatin1String(spaceLine ? "Sp_" : "") + QLatin1String(kHeads[c]).mid(5);
            // The quantity is a plain label although it has a field name, because its text joins
            // two fields and comes from OnPrint.
            if (*fields[c] && c != cKam) {
                auto &t = band.Add<TQRDBText>(name);
                t.DataField = QLatin1String(fields[c]);
                cell = &t;
            } else
                cell = &band.Add<TQRLabel>(name);
            cell->Left = leftOf(c, teur);
            cell->Width = widthOf(c, teur);
            cell->Height = kCell;
            cell->WordWrap = true;
            // Each cell framed by itself: the frames follow the cells when
            // a Hebrew page is mirrored.
            cell->Frame.All(true);
            // Turned on for texts only: the description, the unit and the space name. Item codes
            // and amounts keep reading from left to right.
            cell->RightToLeft = c == cTeur || c == cYm || (spaceLine && c == cSa);
            if (c >= cKam) {
                cell->Alignment = Qt::AlignRight;
                // Amounts stay aligned to the right on a mirrored page, so their digits line up in
                // both languages.
                cell->KeepAlignmentWhenMirrored = true;
            }
            // Codes and amounts print on their lines whole, in a smaller
            // font when wider than the cell (as the bill's).
            if (c >= cKam || (c == cSa && !spaceLine)) {
                cell->WordWrap = false;
                cell->ShrinkToFit = true;
            }
            // A long description is the one cell that may grow; the codes and amounts shrink their
            // font instead.
            if (c == cTeur)
                cell->AutoStretch = true;
        }
        // The quantity, with the control quantity under it when it differs.
        TDataSet *ds = spaceLine ? static_cast<TDataSet *>(m_dm.Tb_DivDet) : static_cast<TDataSet *>(m_dm.Tb_Div);
        static_cast<TQRCustomLabel *>(band.FindItem(QLatin1String(spaceLine ? "Sp_Kam" : "Kam")))->OnPrint =
            [this, ds](TQRCustomLabel &, QString &v) {
                // Read at each cell, so the report can stay built while the contract and its
                // number format change. KamM may be absent, which counts as null and prints no
                // second line.
                QString format;
                m_dm.QuantityFormat(format);
                const TField *kamM = ds->FindField(QStringLiteral("KamM"));
                v = QuantityText(ds->FieldByName(QStringLiteral("Kam")).Value(), kamM ? kamM->Value() : QVariant(),
                                 format);
            };
        // The item code prints as its field shows it (in the contract's code
        // layout).
        band.BeforePrint = [this](TQRBand &b, bool &) { NewPageIfNoRoom(this, b.Height); };
    };
    DetailBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    line(*DetailBand1, kItemFields, false);
    QRSubDetail1 = &AddBand(TQRBandType::rbSubDetail, QStringLiteral("QRSubDetail1"));
    // Reading through m_spaces, not the dataset itself, is what brings the space lines to the
    // current item.
    QRSubDetail1->DataSource = m_spaces.get();
    line(*QRSubDetail1, kSpaceFields, true);
    // A space line's completion so far: its own percent of the contract
    // quantity, weighted by its approved part (as the item line's).
    static_cast<TQRCustomLabel *>(QRSubDetail1->FindItem(QStringLiteral("Sp_Ahuz")))->OnPrint =
        [this](TQRCustomLabel &, QString &v) {
            const TDataSet *ds = m_dm.Tb_DivDet;
            // A percent field of the dataset's own wins. Otherwise 80 percent done with half of it
            // approved gives 80 * 50 / 100 = 40; a missing approved part counts as 100, and a
            // missing percent leaves the cell empty.
            if (const TField *own = ds->FindField(QStringLiteral("Cal_AhuzBtzKodem"))) {
                v = own->DisplayText();
                return;
            }
            const TField *ahuz = ds->FindField(QStringLiteral("AhuzKodem"));
            const TField *part = ds->FindField(QStringLiteral("BtzHelkiKodem"));
            v = !ahuz || ahuz->IsNull()
                    ? QString()
                    : FormatFloatPattern(QStringLiteral("#,##0.##"),
                                         ahuz->AsFloat() * (part && !part->IsNull() ? part->AsFloat() : 100) / 100);
        };

    // The new exceptional items: an empty table of 12 rows by the item
    // line's columns, in blocks of three; then the approval line.
    SummaryBand1 = &AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    auto &newItems = label(*SummaryBand1, QStringLiteral("NewItemsLabel"), 0, 6, w, 18);
    newItems.Caption = QStringLiteral("סעיפים חריגים חדשים");
    newItems.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    const double tableTop = 28;
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < cCount; ++c) {
            // The cell name holds its row and column, and the band's BeforePrint uses it to find
            // the description cells again.
            auto &b = label(*SummaryBand1, QStringLiteral("New%1_%2").arg(r).arg(c), leftOf(c, teur),
                            tableTop + r * kNewRow, widthOf(c, teur), kNewRow);
            b.Frame.All(true);
            // In each block of three rows the first stays blank, the second is captioned for the
            // need and the third for the budget item.
            if (c == cTeur && r % 3 == 1)
                b.Caption = QStringLiteral("תאור הצורך:");
            if (c == cTeur && r % 3 == 2)
                b.Caption = QStringLiteral("סעיף תקציבי:");
        }
    const double approvalTop = tableTop + 12 * kNewRow + 16;
    auto &approval = label(*SummaryBand1, QStringLiteral("ApprovalLabel"), 0, approvalTop, 70, 18);
    approval.Caption = QStringLiteral("אישור:");
    approval.SetFont(QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    const char *const approvals[4] = {"תאריך", "שם", "תפקיד", "חתימה"};
    // The four fields share the width after the first 80, with a gap of 8. A band 720 wide gives
    // steps of 160 and fields of 152.
    for (int a = 0; a < 4; ++a)
        label(*SummaryBand1, QStringLiteral("Approval%1").arg(a), 80 + a * ((w - 80) / 4), approvalTop,
              (w - 80) / 4 - 8, 18)
            .Caption = QString::fromUtf8(approvals[a]) + QStringLiteral(": ____________");
    // The table ends at 28 + 12 * 18 = 244, the approval line starts at 260, and the band is 284
    // high.
    SummaryBand1->Height = approvalTop + 24;
    SummaryBand1->BeforePrint = [this](TQRBand &band, bool &) {
        // Headings of the new-items table, for a page it runs onto.
        SetNewItemsTitles();
        // The two captions are kept for these customers only. For the others the texts set while
        // building are cleared, so the cells print blank.
        const bool captions = m_dm.IsCustomer1000Or1070();
        for (int r = 0; r < 12; ++r)
            if (r % 3 != 0)
                static_cast<TQRLabel *>(band.FindItem(QStringLiteral("New%1_%2").arg(r).arg(int(cTeur))))->Caption =
                    !captions ? QString()
                    : r % 3 == 1 ? LangText("Need Description:", "תאור הצורך:")
                                 : LangText("Dizidu Item:", "סעיף תקציבי:");
    };

    OnStartPage = [this](TQuickRep &) { DrawReportLogo(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB); };
    BeforePrint = [this](TQuickRep &, bool &) {
        // Comes before the headings are set, because on its first run in English it writes them
        // too, and SetItemTitles has the last word.
        ApplyLanguage();
        SetLogoTopMargin(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB);
        aTarHadpasa->Caption =
            LangText("Print Date: ", "תאריך הדפסה: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        aKoteret1->Caption = LangText("Preperation Form To Bill ", "טופס הכנה לחשבון מס' ") + BillNumber
                             + LangText(" Month ", " לחודש ביצוע ") + QStringLiteral("___________");
        // A PDF kept from the preview is named after the form and its bill.
        ReportTitle = LangText("Preparation form ", "טופס הכנה ") + CurrentText(m_dm.Tb_Tpr, "Pr") + QLatin1Char('-')
                      + CurrentText(m_dm.Tb_Tpr, "Tpr") + QLatin1Char(' ') + BillNumber;
        QString caption;
        m_dm.Projects->FilterCaption(caption);
        // The filter text can hold several lines. Runs of line breaks become three blanks and
        // empty lines vanish, since the title has a single row.
        aKoteret2->Caption = caption.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)
                                 .join(QStringLiteral("   "));
        // Without buildings only the building heading is switched off; the inner groups still
        // carry the building code in their keys.
        QRGroup1->Enabled = m_dm.GetWithMivne();
        // Space lines for a contract handled by spaces at the shown bill.
        const int bill = m_dm.Tb_HH->Active() && !m_dm.Tb_HH->IsEmpty()
                             ? m_dm.Tb_HH->FieldByName(QStringLiteral("Num")).AsInteger()
                             : 0;
        // Judged by the bill on the current row of Tb_HH, or 0 when there is none, and not by
        // BillNumber. A closed Tb_DivDet also switches the space lines off.
        QRSubDetail1->Enabled = m_dm.IsSpaceContract(bill) && m_dm.Tb_DivDet->Active();
        SetItemTitles();
    };
    // Printing moves through Tb_Div, so it is put back on its first row for whoever uses the
    // dataset next.
    AfterPrint = [this](TQuickRep &) {
        if (m_dm.Tb_Div->Active())
            m_dm.Tb_Div->First();
    };
}

// Works on the first run only, so a later change of the interface language does not reach what is
// set here. Captions that must follow each run belong in BeforePrint or SetItemTitles.
void TTofesHahanaRagilRep::ApplyLanguage()
{
    if (m_languageApplied)
        return;
    m_languageApplied = true;
    Font.setFamily(QStringLiteral("Tahoma"));
    if (!HebrewInterface) {
        RightToLeft = false;
        // build marks labels right to left one by one, so changing the report's own direction is
        // not enough and each item of each band is reset.
        for (int b = 0; b < BandCount(); ++b)
            for (int i = 0; i < Bands(b).ItemCount(); ++i)
                Bands(b).Items(i).RightToLeft = false;
        // Eight of these headings are written again by SetItemTitles on each run. The other six
        // get their English text here alone, and the Hebrew ones come from build.
        const std::pair<const char *, const char *> english[] = {
            {"HeadSeif", "Item"},           {"Head_Sa", "Code"},         {"Head_Teur", "Description"},
            {"Head_Ym", "Unit"},            {"HeadHoze", "Contract"},    {"Head_Kam", "Quantity"},
            {"Head_Prc", "Price"},          {"HeadKodem", "Last Report"}, {"Head_Ahuz", "Completion%"},
            {"HeadNohehi", "Current Report"}, {"Head_MiztaberKodem", "Quantity"},
            {"Head_BtzHelkiKodem", "Appr%"}, {"Head_MiztaberNohehi", "Quantity"}, {"Head_BtzHelkiNohehi", "Appr%"}};
        for (const auto &[name, text] : english)
            title(name).Caption = QLatin1String(text);
        // Like title, but for the summary band, and just as unchecked: the name must exist there.
        auto set = [this](const char *name, const QString &text) {
            static_cast<TQRLabel *>(SummaryBand1->FindItem(QLatin1String(name)))->Caption = text;
        };
        set("NewItemsLabel", QStringLiteral("New Exceptional Items"));
        set("ApprovalLabel", QStringLiteral("Approval:"));
        const char *const approvals[4] = {"Date", "Name", "Role", "Signature"};
        for (int a = 0; a < 4; ++a)
            static_cast<TQRLabel *>(SummaryBand1->FindItem(QStringLiteral("Approval%1").arg(a)))->Caption =
                QLatin1String(approvals[a]) + QStringLiteral(": ____________");
    }
    QRShrinkControlsOnce(DetailBand1);
    QRShrinkControlsOnce(QRSubDetail1);
    // The two heading rows are adjusted separately, each found by its top. Moving a row without
    // changing these values would leave it out.
    QRAdjustControlHeights(PageHeaderBand1, kHeadTop);
    QRAdjustControlHeights(PageHeaderBand1, kHeadTop + kHead);
}

// Undoes SetNewItemsTitles, which an earlier run may have left in the shared labels. Both must set
// the same eight headings; one missing here would keep its new-item text over the item lines.
void TTofesHahanaRagilRep::SetItemTitles()
{
    title("HeadKodem").Caption = LangText("Last Report", "מצטבר עד כה");
    title("HeadNohehi").Caption = LangText("Current Report", "מצטבר בחשבון נוכחי");
    title("Head_MiztaberNohehi").Caption = LangText("Quantity", "כמות");
    title("Head_BtzHelkiNohehi").Caption = LangText("Appr%", "% מאושר");
    title("Head_Sa").Caption = LangText("Code", "קוד");
    title("Head_Kam").Caption = LangText("Quantity", "כמות");
    title("Head_Prc").Caption = LangText("Price", "מחיר");
    title("Head_Ahuz").Caption = LangText("Completion%", "% ביצוע");
}

// The blank table uses the item columns for other contents: the price column takes a quantity and
// the percent column a price. The headings of the description, the unit and the previous bill's
// two columns are left unchanged.
void TTofesHahanaRagilRep::SetNewItemsTitles()
{
    title("HeadKodem").Caption = LangText("Current Report", "מצטבר בחשבון נוכחי");
    title("HeadNohehi").Caption = LangText("Resource", "משאב");
    title("Head_MiztaberNohehi").Caption = LangText("Description", "תאור");
    title("Head_BtzHelkiNohehi").Caption = LangText("Factor", "מקדם");
    title("Head_Sa").Caption = LangText("Item Type", "סוג סעיף");
    title("Head_Kam").Caption = LangText("Space", "חלל");
    title("Head_Prc").Caption = LangText("Quantity", "כמות");
    title("Head_Ahuz").Caption = LangText("Price", "מחיר");
}
