/*
 * Prints supplier orders, each starting a new page, and gives the preview one mailable part per
 * order. The constructor builds the bands once; beforePrint then applies language and direction
 * for a run, drops the cached lookups and reopens Query. As the bands print, the outer group
 * header starts m_current, detail lines collect m_files, the total footer fills in the mail
 * fields, and the signature footer closes the part into m_parts. hookPreview copies those parts to
 * the preview, whose output event leads back to MarkPrinted. Query must stay sorted by Pr, Spk and
 * SpkOrder, because both the grouping and the look-ahead for an order's last line compare
 * neighbouring rows.
 */
#include "OrderRep.h"

#include "NukPrev.h"
#include "QuickRepAdv.h"

#include "business/CustomerNumber.h"
#include "business/OrderLines.h"
#include "business/ProjectLookups.h"
#include "business/ServerServices.h"
#include "business/SupplierData.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportHelpers.h"
#include "platform/db/Field.h"
#include "core/data/Database.h"
#include "platform/report/QRBand.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// The fixed part of the statement, one array entry per SQL line; SetCondition adds the WHERE and
// ORDER BY. PrSpkNum joins Pr, Spk and SpkOrder with slashes, as in 12/345/7, and is the key all
// three groups break on. Shk is computed here as Prc times Kam, so the printed amounts and the
// order's total come from the same value. The outer joins keep an order line whose supplier,
// project or user record is missing.
const char *const kOrderRepSelect[] = {
    "SELECT a.*,b.Tar as SpkOrderTar,b.Rem as SpkOrderRem,c.Name as SpkName,c.Email as SpkEmail,"
    "c.Addr as SpkAddr,c.City as SpkCity,c.Tel1 as SpkTel1,c.Tel2 as SpkTel2,c.Tel3 as SpkTel3,",
    "  c.Fax1 as SpkFax1,c.Fax2 as SpkFax2,c.Pele as SpkPele,c.Contact as SpkContact,c.ContactTel as SpkContactTel,"
    "c.ContactFax as SpkContactFax,c.ContactPele as SpkContactPele,",
    "  d.Teur as PrTeur,d.Addr as PrAddr,d.City as PrCity,d.Tel1 as PrTel1,d.Tel2 as PrTel2,d.Tel3 as PrTel3,"
    "d.Fax1 as PrFax1,d.Fax2 as PrFax2,d.Pele as PrPele,d.Contact as PrContact,d.ContactTel as PrContactTel,"
    "d.ContactFax as PrContactFax,d.ContactPele as PrContactPele,",
    "  CAST(a.Pr AS varchar(10))||'/'||CAST(a.Spk AS varchar(10))||'/'||CAST(a.SpkOrder AS varchar(10)) as PrSpkNum,"
    "sp.Teur as TeurSp,(a.Prc*a.Kam) as Shk,e.Teur as TeurMash,b.Mevutal,b.KtovetHaspaka,b.HufakBy as OrderHufakBy,"
    "COALESCE(o.FullName,a.NidrashBy) as NidrashByName",
    "FROM Zudevu a LEFT OUTER JOIN SpkZudevu b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.SpkOrder=b.Num)",
    "  LEFT OUTER JOIN Spk c ON (a.Spk=c.Spk) LEFT OUTER JOIN Pr d ON (a.Pr=d.Pr)",
    "  LEFT OUTER JOIN tkzSp sp ON (a.Pr=sp.Pr AND a.Sp=sp.Sp) LEFT OUTER JOIN MashMasad e ON (a.Mash=e.Mash)",
    "  LEFT OUTER JOIN Users o ON (a.NidrashBy=o.UserName)",
};

// Height of one text line; the header, detail and footer positions are multiples of it or compared
// with it, so a larger font needs a larger value here.
constexpr double kOrderRepTextH = 15;

// The detail's columns in reading order: caption (English, Hebrew), field,
// width.
struct TOrderRepColumn
{
    // The name is both the label's name and, for most columns, the field it shows.
    // detailBeforePrint treats RemLine, Ord and ItemSpk specially and looks up the others in
    // Query, so a new column needs a field of that name in the SELECT or a branch there.
    const char *en, *he, *name;
    // Zero means the column takes what the others leave of the band's width. Only one column may
    // have it, since each zero column would be given the whole remainder.
    double width;
    // Number cells are right aligned in both languages, keep to one line and shrink instead of
    // growing.
    bool number;
};
const TOrderRepColumn kOrderRepColumns[] = {
    // The code column holds a 13-character code such as 01.01.01.0020 on
    // one line; the description gives it the room.
    {"Item", "פריט\nקוד", "ItemSpk", 82, false},
    {"Description", "תאור", "ItemSpkTeur", 206, false},
    {"Unit", "י\"מ", "ItemSpkYm", 42, false},
    {"Quantity", "כמות", "Kam", 58, true},
    {"Price", "מחיר", "Prc", 64, true},
    {"Cost", "עלות", "Shk", 76, true},
    {"Required\nBy", "נדרש\n לתאריך", "Ord", 70, false},
    {"Remarks", "הערות", "RemLine", 0, false},
};

} // namespace

// Paper size and margins are set before build, which lays the items out by BandWidth. Query
// belongs to the report through its QObject parent. With no database it gets its SQL but no
// database or session name.
TOrderRep::TOrderRep(TDatabase *database, QObject *owner) : TQuickRep(owner), m_db(database)
{
    setObjectName(QStringLiteral("OrderRep"));
    Query = new TQuery(this);
    Query->setObjectName(QStringLiteral("Query"));
    if (database) {
        Query->DatabaseName = database->DatabaseName;
        Query->SessionName = database->SessionName;
    }
    SetCondition(QString());
    SetDataSet(Query);
    PaperSize = QPageSize(QPageSize::A4);
    LeftMargin = RightMargin = 10;
    TopMargin = BottomMargin = 10;
    Font = QFont(QStringLiteral("Arial"), 9);
    ReportTitle = QStringLiteral("OrderRep");
    // A run that finds no orders still prints, so the code behind the bands has to cope with an
    // empty Query; OrderTitle and orderDone both check for it.
    PrintIfEmpty = true;
    build();
}

TOrderRep::~TOrderRep() = default;

// Replaces the whole statement, so a second call drops the first condition. The condition is SQL
// text without the word WHERE and goes in as it is, so it has to use the aliases of the SELECT,
// such as a for Zudevu and b for SpkZudevu. An empty one selects every order. It takes effect when
// beforePrint reopens Query.
void TOrderRep::SetCondition(const QString &condition)
{
    m_condition = condition;
    QStringList lines;
    for (const char *l : kOrderRepSelect)
        lines << QString::fromUtf8(l);
    lines << (condition.isEmpty() ? QString() : QStringLiteral("WHERE ") + condition);
    lines << QStringLiteral("ORDER BY a.Pr,a.Spk,a.SpkOrder,a.ItemSpk");
    Query->SetSQL(lines);
}

// PrintEnglish forces the English text; otherwise LangText picks between the two. Captions must be
// asked for while printing, not in build, because PrintEnglish may still change after
// construction.
QString TOrderRep::Text(const QString &english, const QString &hebrew) const
{
    return PrintEnglish ? english : LangText(english, hebrew);
}

QString TOrderRep::Text(const char *english, const char *hebrew) const
{
    return Text(QString::fromUtf8(english), QString::fromUtf8(hebrew));
}

// Builds lists such as "Main 5, Haifa" one value at a time. A blank value leaves the text as it
// was, so missing fields leave no stray commas.
QString TOrderRep::AppendWithComma(const QString &text, const QString &value)
{
    if (value.trimmed().isEmpty())
        return text;
    return text.isEmpty() ? value.trimmed() : text + QStringLiteral(", ") + value.trimmed();
}

// Keeps a caption from printing alone: "Tel: " with an empty number gives an empty string, which
// childBand2BeforePrint then drops as a line.
QString TOrderRep::PrefixIfNotEmpty(const QString &caption, const QString &text)
{
    return text.trimmed().isEmpty() ? QString() : caption + text;
}

// Runs read once per key and remembers the answer until beforePrint clears the cache. Empty
// answers are remembered too, so a missing value is not queried again for every page. Keys share
// one map, so each kind of lookup needs its own prefix, such as "terms|" or "user|", or two kinds
// would return each other's values.
QString TOrderRep::cached(const QString &key, const std::function<QString()> &read) const
{
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    const QString value = read();
    m_cache.insert(key, value);
    return value;
}

// Reads one setup value; the statement must name its column Result, and its text is the cache key.
// A missing row or a failing query both give an empty string, which callers take as not set, so a
// setup table without the column does not stop the report.
QString TOrderRep::setupText(const char *sql) const
{
    return cached(QString::fromUtf8(sql), [this, sql]() -> QString {
    try {
        auto q = CreateSpeedQuery(m_db);
        q->SQL << QString::fromUtf8(sql);
        q->Open();
        return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Result")).AsString();
    } catch (const std::exception &) {
        return {};
    }
    });
}

// Prices are hidden only for OrdersKind 1, and then unless HasRight is set and grants
// PrintOrderWithPrc. An unset HasRight counts as no right.
bool TOrderRep::lastColumnsHidden() const
{
    return OrdersKind == 1 && !(HasRight && HasRight(QStringLiteral("PrintOrderWithPrc")));
}

// Creates all bands and items once and connects their handlers. Nothing here may depend on the
// language or on data, because both are settled later: positions are stored unmirrored, column
// captions in both languages, and the rest is filled in by the BeforePrint handlers. The handlers
// hold references to the items, so an item must not be removed while the report lives.
void TOrderRep::build()
{
    const double bw = BandWidth();
    // Items are placed physically: the Hebrew printout reads from the right.
    // Items are laid out in reading order from the start edge; the
    // direction is applied when the report prints (PrintEnglish may be set
    // after construction).
    auto place = [this](TQRPrintable &item, double left, double top, double width, double height) {
        item.Left = left;
        item.Top = top;
        item.Width = width;
        item.Height = height;
        item.Alignment = Qt::AlignLeading;
        // Keeps the unmirrored left edge apart from item.Left, so applyDirection can compute
        // positions afresh on each run instead of mirroring an already mirrored value.
        m_logical << qMakePair(&item, left);
    };
    auto label = [&](TQRBand &band, const QString &name, double left, double top, double width, double height) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name);
        place(l, left, top, width, height);
        return l;
    };

    // Starts with no height; pageHeaderBeforePrint sets it from the logo that loads, so a report
    // without a logo loses no room.
    PageHeaderBand1 = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    PageHeaderBand1->Height = 0;
    auto &logo = PageHeaderBand1->Add<TQRImage>(QStringLiteral("QRImage1"));
    logo.Left = 0;
    logo.Width = bw;
    logo.Height = 0;
    PageHeaderBand1->BeforePrint = [this](TQRBand &b, bool &p) { pageHeaderBeforePrint(b, p); };

    ChildBand1 = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("ChildBand1"));
    ChildBand1->Height = 44;
    auto &pageNo = ChildBand1->Add<TQRSysData>(QStringLiteral("QRSysData1"));
    place(pageNo, 0, 2, 90, kOrderRepTextH);
    // The title takes the middle: 90 for the page number on one side and 150 for the date on the
    // other leave bw - 240.
    Kot = &label(*ChildBand1, QStringLiteral("Kot"), 90, 2, bw - 240, 20);
    Kot->Alignment = Qt::AlignHCenter;
    Kot->AutoStretch = true;
    Kot->SetFont(QFont(QStringLiteral("Arial"), 13, QFont::Bold));
    auto &date = label(*ChildBand1, QStringLiteral("SpkOrderTar"), bw - 150, 2, 150, kOrderRepTextH);
    date.WordWrap = false;
    ChildBand1->BeforePrint = [this, &pageNo, &date](TQRBand &, bool &) {
        pageNo.Text = Text("Page ", "עמוד ");
        const QDateTime tar = Query->FieldByName(QStringLiteral("SpkOrderTar")).AsDateTime();
        date.Caption = PrefixIfNotEmpty(Text("Date: ", "תאריך: "), tar.isValid() ? tar.toString(QStringLiteral("dd/MM/yyyy")) : QString());
        Kot->Caption = OrderTitle();
        Kot->FontColor = Query->FieldByName(QStringLiteral("Mevutal")).AsBoolean() ? QColor(Qt::red) : QColor(Qt::black);
    };

    ChildBand2 = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("ChildBand2"));
    ChildBand2->Height = 40;
    const double half = bw / 2 - 6;
    auto &spk = label(*ChildBand2, QStringLiteral("SpkDetails"), 0, 2, half, kOrderRepTextH);
    spk.AutoStretch = true;
    auto &site = label(*ChildBand2, QStringLiteral("SiteDetails"), bw / 2 + 6, 2, half, kOrderRepTextH);
    site.AutoStretch = true;
    auto &address = label(*ChildBand2, QStringLiteral("KtovetHaspaka"), bw / 2 + 6, 2, half, kOrderRepTextH);
    address.AutoStretch = true;
    ChildBand2->BeforePrint = [this](TQRBand &, bool &) { childBand2BeforePrint(); };

    ChildBand3 = &AddBand(TQRBandType::rbPageHeader, QStringLiteral("ChildBand3"));
    ChildBand3->Height = 34;
    DetailBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    DetailBand1->Height = kOrderRepTextH + 3;
    double left = 0;
    // The set widths add up to 598, so a band 700 wide leaves 102 for the remarks. Widening
    // another column narrows the remarks by as much.
    const double fixed = [] {
        double w = 0;
        for (const TOrderRepColumn &c : kOrderRepColumns)
            w += c.width;
        return w;
    }();
    for (const TOrderRepColumn &c : kOrderRepColumns) {
        const double w = c.width > 0 ? c.width : bw - fixed;
        auto &cap = label(*ChildBand3, QStringLiteral("Cap") + QLatin1String(c.name), left, 2, w, 30);
        // Both languages are kept because the choice is only known when applyDirection runs.
        m_captions << qMakePair(&cap, qMakePair(QString::fromUtf8(c.en), QString::fromUtf8(c.he)));
        cap.Alignment = Qt::AlignHCenter;
        cap.Color = QColor(0xC0, 0xC0, 0xC0);
        cap.SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
        auto &cell = label(*DetailBand1, QLatin1String(c.name), left + 2, 2, w - 4, kOrderRepTextH);
        // Only the texts that may take more than one line grow.
        cell.AutoStretch = !c.number;
        if (c.number) {
            cell.Alignment = Qt::AlignRight;
            // Tells applyDirection to leave this cell's alignment alone and never set it right to
            // left, so amounts line up on the right in Hebrew too.
            cell.KeepAlignmentWhenMirrored = true;
            cell.RightToLeft = false;
            // Whole in a smaller font when wider than the cell: a cut
            // amount reads as another one.
            cell.ShrinkToFit = true;
        }
        m_detailTexts << &cell;
        // Caption and cell are collected together so that beforePrint can switch off both when
        // prices are hidden; the columns keep their place and the others do not move.
        if (QLatin1String(c.name) == QLatin1String("Prc") || QLatin1String(c.name) == QLatin1String("Shk"))
            m_priceItems << &cap << &cell;
        left += w;
    }
    ChildBand3->AfterPrint = [this](TQRBand &band, bool printed) {
        if (printed)
            QRDrawControlFrames(this, &band, 2);
    };
    DetailBand1->BeforePrint = [this](TQRBand &band, bool &) { detailBeforePrint(band); };
    DetailBand1->AfterPrint = [this](TQRBand &band, bool printed) {
        if (printed)
            QRDrawBandGrid(this, &band);
    };

    // The order's end is three footers of nested groups on the same key:
    // total, remarks, signatures, printed in that order.
    QRGroup1 = &AddBand(TQRBandType::rbGroupHeader, QStringLiteral("QRGroup1"));
    // The three groups break together, and the innermost footer prints first: QRBand1 belongs to
    // QRGroup3, ChildBand4 to QRGroup2 and ChildBand5 to QRGroup1. Swapping the FooterBand
    // assignments would change the printed order and also the order in which the mail part is
    // filled in and closed.
    QRGroup1->Expression = QStringLiteral("Query.PrSpkNum");
    QRGroup1->ForceNewPage = true;
    QRGroup1->Height = 0;
    // Starts the mail part of the new order. The files are cleared here as well, so that those of
    // one order cannot travel with the next order's mail.
    QRGroup1->AfterPrint = [this](TQRBand &band, bool) {
        m_current = TOrderRepPart();
        m_current.FirstPage = band.PrintPage > 0 ? band.PrintPage : PageNumber();
        m_current.Pr = Query->FieldByName(QStringLiteral("Pr")).AsString();
        m_current.Spk = int(Query->FieldByName(QStringLiteral("Spk")).AsInteger());
        m_current.Num = int(Query->FieldByName(QStringLiteral("SpkOrder")).AsInteger());
        m_current.Title = OrderTitle();
        // Uses a hyphen, as in "Order 12-7", where the title has a slash, because a slash cannot
        // be part of a file name.
        m_current.FileName = Text("Order ", "הזמנה ") + m_current.Pr + QLatin1Char('-') + QString::number(m_current.Num);
        m_files.clear();
    };
    auto &g2 = AddBand(TQRBandType::rbGroupHeader, QStringLiteral("QRGroup2"));
    g2.Expression = QRGroup1->Expression;
    g2.Height = 0;
    auto &g3 = AddBand(TQRBandType::rbGroupHeader, QStringLiteral("QRGroup3"));
    g3.Expression = QRGroup1->Expression;
    g3.Height = 0;

    QRBand1 = &AddBand(TQRBandType::rbGroupFooter, QStringLiteral("QRBand1"));
    QRBand1->Height = 4 * kOrderRepTextH + 10;
    g3.FooterBand = QRBand1;
    // The order's total is the sum of its lines' amounts as the report
    // printed them, in one cell with its caption.
    auto &total = QRBand1->Add<TQRExpr>(QStringLiteral("TotalCaption"));
    place(total, 0, 4, bw / 2, kOrderRepTextH);
    // Starts the sum again after each order; without it, the second order's total would include
    // the first.
    total.ResetAfterPrint = true;
    total.WordWrap = false;
    total.SetFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    auto &rem = label(*QRBand1, QStringLiteral("RemOrder"), 0, 4 + kOrderRepTextH, bw, kOrderRepTextH);
    rem.AutoStretch = true;
    auto &terms = label(*QRBand1, QStringLiteral("Terms"), 0, 4 + 2 * kOrderRepTextH, bw, kOrderRepTextH);
    auto &company = label(*QRBand1, QStringLiteral("Company"), 0, 4 + 3 * kOrderRepTextH, bw, kOrderRepTextH);
    company.SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    // Stacks the footer's texts without gaps and sizes the band to fit. The remarks start at 19.
    // With no remarks, terms go to 19, the company line to 34, and the band becomes 34 + 15 + 4 =
    // 53 high. Remarks measuring 30 push these to 49, 64 and 83. Terms and company must have their
    // captions before this, since an empty one is disabled and takes no height.
    QRBand1->BeforePrint = [this, &rem, &terms, &company, bw](TQRBand &band, bool &) {
        rem.Caption = PrintEnglish ? setupText("SELECT RemOrderEng as Result FROM Setup_Ext1")
                                   : setupText("SELECT RemOrder as Result FROM Setup_Ext1");
        const int spkCode = int(Query->FieldByName(QStringLiteral("Spk")).AsInteger());
        // Customer 1430 gets no payment terms line. For the others the terms are read once per
        // supplier, and the caption is dropped when there are none.
        terms.Caption = m_customer == 1430 ? QString()
                                           : PrefixIfNotEmpty(Text("Terms Of Payment: Current+", "תנאי תשלום: שוטף+"),
                                                              cached(QStringLiteral("terms|%1").arg(spkCode), [this, spkCode] {
                                                                  return GetSpkPaymentTermsText(m_db, spkCode);
                                                              }));
        company.Caption = PrefixIfNotEmpty(QStringLiteral("*** ") + Text("Invoice to be made out to: ", "חשבונית יש להפיק עבור: "),
                                           cached(QStringLiteral("company|") + Query->FieldByName(QStringLiteral("Pr")).AsString(),
                                                  [this] {
                                                      return GetProjectCompanyName(
                                                          m_db, Query->FieldByName(QStringLiteral("Pr")).AsString());
                                                  }));
        company.Enabled = !company.Caption.isEmpty();
        const double remH = TQuickRep::MeasureTextHeight(rem.EffectiveFont(), rem.Caption, bw, true);
        terms.Top = rem.Top + (rem.Caption.isEmpty() ? 0 : remH);
        terms.Enabled = !terms.Caption.isEmpty();
        company.Top = terms.Top + (terms.Enabled ? kOrderRepTextH : 0);
        band.Height = company.Top + (company.Enabled ? kOrderRepTextH : 0) + 4;
    };
    QRBand1->AfterPrint = [this](TQRBand &, bool printed) {
        if (printed)
            footerAfterPrint();
    };

    ChildBand4 = &AddBand(TQRBandType::rbGroupFooter, QStringLiteral("ChildBand4"));
    ChildBand4->Height = kOrderRepTextH + 6;
    g2.FooterBand = ChildBand4;
    auto &orderRem = label(*ChildBand4, QStringLiteral("SpkOrderRem"), 0, 3, bw, kOrderRepTextH);
    orderRem.AutoStretch = true;
    // Skips the whole band when the order has no remarks; detailBeforePrint makes the same test
    // when it reserves room for the order's end.
    ChildBand4->BeforePrint = [this, &orderRem](TQRBand &, bool &print) {
        const QString rem = Query->FieldByName(QStringLiteral("SpkOrderRem")).AsString().trimmed();
        print = !rem.isEmpty();
        orderRem.Caption = Text("Order Remarks: ", "הערות להזמנה: ") + rem;
    };

    ChildBand5 = &AddBand(TQRBandType::rbGroupFooter, QStringLiteral("ChildBand5"));
    ChildBand5->Height = 3 * kOrderRepTextH;
    QRGroup1->FooterBand = ChildBand5;
    auto &conf = label(*ChildBand5, QStringLiteral("QRLabel30"), 0, 14, bw / 2, kOrderRepTextH);
    auto &name = label(*ChildBand5, QStringLiteral("QRLabel31"), bw / 2, 14, bw / 4, kOrderRepTextH);
    auto &sign = label(*ChildBand5, QStringLiteral("QRLabel32"), 3 * bw / 4, 14, bw / 4, kOrderRepTextH);
    ChildBand5->BeforePrint = [this, &conf, &name, &sign](TQRBand &, bool &) {
        // With user confirmation on, one line names who produced the order: the full name of the
        // user stored in the order, else that of the current user, else the current user's login
        // name. Otherwise blanks for name and signature are printed. Enabled is set in both
        // branches because the same labels serve every order.
        if (m_userConf) {
            QString full = fullName(Query->FieldByName(QStringLiteral("OrderHufakBy")).AsString());
            if (full.trimmed().isEmpty())
                full = fullName(UserName);
            if (full.trimmed().isEmpty())
                full = UserName;
            conf.Caption = Text("This order was produced by: ", "הזמנה זו הופקה ע\"י: ") + full;
            name.Caption.clear();
            sign.Caption.clear();
            name.Enabled = sign.Enabled = false;
        } else {
            conf.Caption = Text("approval:", "אישור:");
            name.Caption = Text("Name", "שם") + QStringLiteral(": ____________");
            sign.Caption = Text("Signature", "חתימה") + QStringLiteral(": ____________");
            name.Enabled = sign.Enabled = true;
        }
    };
    // Runs whether or not the band printed, since this is the last step of an order and the part
    // has to be closed either way.
    ChildBand5->AfterPrint = [this](TQRBand &, bool) { orderDone(); };

    PageFooterBand1 = &AddBand(TQRBandType::rbPageFooter, QStringLiteral("PageFooterBand1"));
    PageFooterBand1->Height = 0;
    auto &footPic = PageFooterBand1->Add<TQRImage>(QStringLiteral("QRImage2"));
    footPic.Left = 0;
    footPic.Width = bw;
    footPic.Height = 0;
    auto &chargeLine = label(*PageFooterBand1, QStringLiteral("QRLabel34"), 0, 0, bw, kOrderRepTextH);
    chargeLine.Enabled = false;

    BeforePrint = [this](TQuickRep &, bool &print) { beforePrint(print); };
    OnEndPage = [this](TQuickRep &) { QRDrawPendingFrames(this); };
}

QString TOrderRep::fullName(const QString &user) const
{
    if (user.trimmed().isEmpty())
        return {};
    return cached(QStringLiteral("user|") + user, [this, user] { return GetUserFullName(m_db, user); });
}

// Mirrors the layout for Hebrew: in a band 700 wide, an item at 0 with width 90 moves to 700 - 0 -
// 90 = 610. Number cells and centred items keep their alignment; the rest are aligned to the side
// reading starts from. The logo and footer pictures are not in m_logical and stay at 0.
void TOrderRep::applyDirection()
{
    const double bw = BandWidth();
    for (const auto &[item, left] : std::as_const(m_logical)) {
        item->Left = PrintEnglish ? left : bw - left - item->Width;
        const bool number = item->KeepAlignmentWhenMirrored;
        item->RightToLeft = !PrintEnglish && !number;
        if (!number && !(item->Alignment & Qt::AlignHCenter))
            item->Alignment = PrintEnglish ? Qt::AlignLeft : Qt::AlignRight;
    }
    for (const auto &[label, text] : std::as_const(m_captions))
        label->Caption = Text(text.first, text.second);
}

// Prepares a run and may be called again for the same report, so everything a run gathers is reset
// here. The cache is emptied before the setup values are read, which also makes OrderTitle look up
// WasPrinted again, so an order marked as printed since the last run now says it is a copy.
void TOrderRep::beforePrint(bool &)
{
    applyDirection();
    // Set before the run: setting it empties the sums. The order's total
    // still prints where the price columns do not (with or without them).
    auto quoted = [](QString text) -> QString { return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
    static_cast<TQRExpr &>(*QRBand1->FindItem(QStringLiteral("TotalCaption")))
        .SetExpression(quoted(Text("Total Order: ", "סה\"כ הזמנה: "))
                       + QStringLiteral("+FORMATNUMERIC('#,##0.00',SUM(Query.Shk))+")
                       + quoted(QStringLiteral("  ") + Text("Not including VAT", "לא כולל מע\"מ")));
    if (!m_shrunk) {
        // Once per report, not once per generation.
        QRShrinkControlsOnce(DetailBand1);
        m_shrunk = true;
    }
    m_parts.clear();
    m_cache.clear();
    m_current = TOrderRepPart();
    m_files.clear();
    m_customer = GetCustomerNumber(m_db);
    m_showMash = SelectBoolean(m_db, QStringLiteral("SELECT DisplayMashInOrder as Result FROM Setup"));
    m_showHiyuvTpr = SelectBoolean(m_db, QStringLiteral("SELECT DisplayHiyuvTprInOrder as Result FROM Setup"));
    m_showSp = SelectBoolean(m_db, QStringLiteral("SELECT DisplaySpInOrder as Result FROM Setup"));
    m_userConf = SelectBoolean(m_db, QStringLiteral("SELECT OrderRepWithUserConf as Result FROM Setup"));
    // Closed first so that Open runs the statement again and picks up a changed condition or
    // changed rows.
    Query->Close();
    Query->Open();
    // The detail cells print DisplayText, so these formats decide how they look: 1234.5 shows as
    // 1,234.5 for a quantity, 1,234.500 for a price and 1,234.50 for an amount.
    for (const char *f : {"Kam"})
        if (TField *fd = Query->FindField(QLatin1String(f)))
            fd->DisplayFormat = QStringLiteral("#,##0.###");
    if (TField *fd = Query->FindField(QStringLiteral("Prc")))
        fd->DisplayFormat = QStringLiteral("#,##0.000");
    if (TField *fd = Query->FindField(QStringLiteral("Shk")))
        fd->DisplayFormat = QStringLiteral("#,##0.00");
    const bool hide = lastColumnsHidden();
    for (TQRPrintable *item : m_priceItems)
        item->Enabled = !hide;
    // The footer picture, when the setup names one that loads.
    auto &footPic = static_cast<TQRImage &>(*PageFooterBand1->FindItem(QStringLiteral("QRImage2")));
    // The last run's picture and height are dropped first, so a setup value emptied since then
    // leaves no footer behind.
    footPic.Picture = QImage();
    footPic.Height = 0;
    PageFooterBand1->Height = 0;
    PageFooterBand1->Enabled = false;
    const QString bmp = setupText("SELECT BottomOrderRepBmp as Result FROM Setup");
    if (!bmp.trimmed().isEmpty()) {
        QImage pic(bmp);
        PageFooterBand1->Enabled = true;
        if (!pic.isNull()) {
            footPic.Picture = pic;
            // Scales the height to the band's width: a picture of 1400 by 200 in a width of 700
            // becomes 100 high. The band takes the same height, which detailBeforePrint then keeps
            // free on each page.
            footPic.Height = pic.height() * footPic.Width / qMax(1, pic.width());
            PageFooterBand1->Height = footPic.Height;
        }
    }
    // These customers need the band even without a picture, because childBand2BeforePrint may
    // write the charge code in it.
    if (IsCode1000Or1070(m_customer))
        PageFooterBand1->Enabled = true;
    // applyDirection has already mirrored the items one by one, so the report itself stays left to
    // right.
    RightToLeft = false;
    hookPreview();
}

// An empty setup value turns the logo off. In English that value is the file itself; in Hebrew it
// only acts as the switch, and the file comes from the project. A lookup that throws or a file
// that does not load leaves a null picture, and the band shrinks to nothing instead of stopping
// the report.
void TOrderRep::pageHeaderBeforePrint(TQRBand &band, bool &print)
{
    auto &logo = static_cast<TQRImage &>(*band.FindItem(QStringLiteral("QRImage1")));
    const QString setupLogo = setupText(PrintEnglish ? "SELECT PageLogoEng as Result FROM Setup"
                                                     : "SELECT PageLogo as Result FROM Setup");
    if (setupLogo.trimmed().isEmpty()) {
        print = false;
        return;
    }
    QImage pic;
    try {
        const QString pr = Query->FieldByName(QStringLiteral("Pr")).AsString();
        const QString file = PrintEnglish ? setupLogo : cached(QStringLiteral("logo|") + pr, [this, pr] {
            return OrdersProgram::GetProjectPageLogo(m_db, pr);
        });
        // Keyed by file name, so orders that share a logo load it once. A failed load is kept too,
        // as a null image, and is not tried again. beforePrint does not clear this map.
        auto it = m_images.constFind(file);
        if (it == m_images.constEnd())
            it = m_images.insert(file, QImage(file));
        pic = *it;
    } catch (const std::exception &) {
    }
    logo.Picture = pic;
    if (pic.isNull()) {
        band.Height = 0;
        logo.Height = 0;
        return;
    }
    if (PrintEnglish) {
        logo.Height = pic.height();
        logo.Stretch = false;
    } else {
        // Stretched to the band's width, its proportions kept.
        logo.Height = std::round(BandWidth() / (double(pic.width()) / qMax(1, pic.height())));
        logo.Stretch = true;
    }
    band.Height = logo.Height;
}

// Gives, for example, "Project North Order # 12/7 - Original", or "- Copy" once WasPrinted is set.
// A cancelled order gets its own heading and no copy mark. The same text becomes the part's title
// and from there the start of the mail subject, so a change here shows in the mails.
QString TOrderRep::OrderTitle() const
{
    const QString pr = Query->FieldByName(QStringLiteral("Pr")).AsString();
    const QString num = Query->FieldByName(QStringLiteral("SpkOrder")).AsString();
    const QString prTeur = Query->FieldByName(QStringLiteral("PrTeur")).AsString();
    if (Query->FieldByName(QStringLiteral("Mevutal")).AsBoolean())
        return Text("*** Order cancellation *** ", "*** הזמנה מבוטלת ***") + QStringLiteral("\n\n")
               + Text("Project ", "פרויקט ") + prTeur + Text(" Order Canceled # ", " - ביטול הזמנה מס ' ") + pr
               + QLatin1Char('/') + num;
    bool printed = false;
    // Without a row there is no key to look up, and the title falls to the original form.
    if (Query->Active() && !Query->IsEmpty()) {
        const QString key = QStringLiteral("printed|%1|%2|%3").arg(pr, Query->FieldByName(QStringLiteral("Spk")).AsString(), num);
        // The cache holds strings, so yes is stored as "1" and no as an empty string. The title is
        // asked for on each page and again for the mail part, and the cache keeps them alike
        // within a run.
        printed = cached(key, [&]() -> QString {
        auto q = CreateSpeedQuery(m_db);
        q->SQL << QStringLiteral("SELECT WasPrinted FROM SpkZudevu WHERE Pr=:Pr AND Spk=:Spk AND Num=:Num");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(Query->FieldByName(QStringLiteral("Spk")).AsInteger());
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(Query->FieldByName(QStringLiteral("SpkOrder")).AsInteger());
        q->Open();
        return !q->Eof() && q->FieldByName(QStringLiteral("WasPrinted")).AsInteger() != 0 ? QStringLiteral("1") : QString();
        }) == QLatin1String("1");
    }
    return Text("Project ", "פרויקט ") + prTeur + Text(" Order # ", " - הזמנה מס' ") + pr + QLatin1Char('/') + num
           + (printed ? Text(" - Copy", " - העתק") : Text(" - Original", " - מקור"));
}

// Fills the supplier's address on one side and the site's on the other, then sizes the band to the
// taller of the two. Lines are collected in a list and the empty ones removed before joining, so
// missing details leave no gaps.
void TOrderRep::childBand2BeforePrint()
{
    auto f = [this](const char *name) { return Query->FieldByName(QLatin1String(name)).AsString(); };
    const int spk = int(Query->FieldByName(QStringLiteral("Spk")).AsInteger());
    const bool fax1140 = m_customer == 1140 || m_customer == 1750;
    auto joined = [](std::initializer_list<QString> values) {
        QString t;
        for (const QString &v : values)
            t = AppendWithComma(t, v);
        return t;
    };
    QStringList s;
    s << Text("To:", "לכבוד") << f("SpkName");
    s << joined({f("SpkAddr"), f("SpkCity")});
    s << PrefixIfNotEmpty(Text("Tel: ", "טל: "), joined({f("SpkTel1"), f("SpkTel2"), f("SpkTel3")}));
    // Customers 1140 and 1750 print both fax numbers of the supplier's record; the others print
    // the contact's fax in place of the first.
    s << PrefixIfNotEmpty(Text("Fax: ", "פקס: "), fax1140 ? joined({f("SpkFax1"), f("SpkFax2")})
                                                        : joined({spkValue("fax", spk, GetSpkContactFax), f("SpkFax2")}));
    s << PrefixIfNotEmpty(Text("Contact:", "איש קשר: "), spkValue("contact", spk, GetSpkContact));
    s << PrefixIfNotEmpty(QStringLiteral("טל: "), spkValue("tel", spk, GetSpkContactTel));
    s << PrefixIfNotEmpty(Text("Mobile: ", "נייד: "), spkValue("mobile", spk, GetSpkContactMobile));
    s.removeAll(QString());
    // Items are found by the name build gave them and cast without a check, so a name or type
    // changed there must be changed here as well.
    auto &spkLabel = static_cast<TQRLabel &>(*ChildBand2->FindItem(QStringLiteral("SpkDetails")));
    spkLabel.Caption = s.join(QLatin1Char('\n'));

    auto &site = static_cast<TQRLabel &>(*ChildBand2->FindItem(QStringLiteral("SiteDetails")));
    auto &address = static_cast<TQRLabel &>(*ChildBand2->FindItem(QStringLiteral("KtovetHaspaka")));
    const QString delivery = f("KtovetHaspaka").trimmed();
    QStringList p;
    p << Text("Site Details", "פרטי אתר");
    // A delivery address on the order replaces all the project's address, phone, fax and contact
    // lines.
    if (delivery.isEmpty()) {
        p << f("PrTeur") << joined({f("PrAddr"), f("PrCity")});
        p << PrefixIfNotEmpty(Text("Tel: ", "טל: "), joined({f("PrTel1"), f("PrTel2"), f("PrTel3")}));
        p << PrefixIfNotEmpty(Text("Fax: ", "פקס: "), joined({f("PrFax1"), f("PrFax2")}));
        QString contact = PrefixIfNotEmpty(Text("Contact: ", "איש קשר: "), f("PrContact"));
        if (!f("PrContactPele").trimmed().isEmpty())
            contact += QLatin1Char(' ') + Text(", Mobile: ", ", נייד: ") + f("PrContactPele");
        p << contact;
    } else {
        p << delivery;
    }
    p.removeAll(QString());
    site.Caption = p.join(QLatin1Char('\n'));
    // Both labels occupy the same place and the delivery address is already in the site label, so
    // this one stays off.
    address.Enabled = false;
    const double h = qMax(TQuickRep::MeasureTextHeight(spkLabel.EffectiveFont(), spkLabel.Caption, spkLabel.Width, true),
                          TQuickRep::MeasureTextHeight(site.EffectiveFont(), site.Caption, site.Width, true));
    ChildBand2->Height = h + 8;

    // The expense system's charge code of the line, at customers 1000, 1070.
    auto &charge = static_cast<TQRLabel &>(*PageFooterBand1->FindItem(QStringLiteral("QRLabel34")));
    // Switched off first, so that a page whose line has no ExpHoz does not repeat the code of the
    // page before.
    charge.Enabled = false;
    if (IsCode1000Or1070(m_customer)) {
        auto q = CreateSpeedQuery(m_db);
        q->SQL << QStringLiteral("SELECT ExpPr,ExpGrp,ExpSaif,ExpHoz FROM Zudevu WHERE Ord=:Ord AND Pr=:Pr");
        q->ParamByName(QStringLiteral("Ord")).SetAsInteger(Query->FieldByName(QStringLiteral("Ord")).AsInteger());
        q->ParamByName(QStringLiteral("Pr")).SetAsString(f("Pr"));
        q->Open();
        const QString hoz = q->Eof() ? QString() : q->FieldByName(QStringLiteral("ExpHoz")).AsString();
        if (!hoz.trimmed().isEmpty()) {
            charge.Enabled = true;
            charge.Caption = q->FieldByName(QStringLiteral("ExpPr")).AsString() + QLatin1Char('/')
                             + q->FieldByName(QStringLiteral("ExpGrp")).AsString() + QLatin1Char('/')
                             + q->FieldByName(QStringLiteral("ExpSaif")).AsString() + QLatin1Char('/') + hoz;
            // Makes room for the text line where the footer has no picture or a lower one, without
            // cutting a taller picture.
            PageFooterBand1->Height = qMax(PageFooterBand1->Height, kOrderRepTextH);
        }
    }
}

// Caches one supplier value under a key such as "fax|345". Header and mail part use the same word
// for the same reader, so each value is read once per supplier in a run; a different reader needs
// a different word.
QString TOrderRep::spkValue(const char *what, int spk, QString (*read)(TDatabase *, int)) const
{
    return cached(QLatin1String(what) + QLatin1Char('|') + QString::number(spk), [this, spk, read] { return read(m_db, spk); });
}

// Builds the remarks cell, one line per part, each present only when its setup switch or customer
// allows it and its field is filled. With the Mash switch on, its code and text come first and the
// remark follows on a new line.
QString TOrderRep::RemLine() const
{
    auto f = [this](const char *name) { return Query->FieldByName(QLatin1String(name)).AsString(); };
    QString text;
    const QString rem = f("Rem");
    if (m_showMash) {
        text = f("Mash") + QLatin1Char('-') + f("TeurMash");
        if (!rem.trimmed().isEmpty())
            text += QLatin1Char('\n') + rem;
    } else {
        text = rem;
    }
    // Puts the line break before a line only when there is text already, so the cell never starts
    // with an empty line.
    auto add = [&text](const QString &line) { text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + line; };
    if (IsCode1000Or1070(m_customer) && !f("NidrashByName").trimmed().isEmpty())
        add(QStringLiteral("נדרש ע\"י: ") + f("NidrashByName"));
    // Without a ChargedContractTeur hook, the caption prints with no description after it.
    if (!f("TprLeHiyuv").trimmed().isEmpty() && m_showHiyuvTpr)
        add(QStringLiteral("*חיוב קבלן- ") + (ChargedContractTeur ? ChargedContractTeur(f("Pr"), f("TprLeHiyuv")) : QString()));
    if (!f("TeurSp").trimmed().isEmpty() && m_showSp)
        add(QStringLiteral("בחלל: ") + f("TeurSp"));
    return text;
}

// Looks one row ahead and compares the three key fields, then steps back. The step back matters:
// the caller goes on to read this line's fields, and the print loop would otherwise miss a line.
// The end of the data counts as the end of the order.
bool TOrderRep::IsLastLineOfOrder()
{
    const QString pr = Query->FieldByName(QStringLiteral("Pr")).AsString();
    const qint64 spk = Query->FieldByName(QStringLiteral("Spk")).AsInteger();
    const qint64 num = Query->FieldByName(QStringLiteral("SpkOrder")).AsInteger();
    Query->Next();
    if (Query->Eof())
        return true;
    const bool other = Query->FieldByName(QStringLiteral("Pr")).AsString() != pr
                       || Query->FieldByName(QStringLiteral("Spk")).AsInteger() != spk
                       || Query->FieldByName(QStringLiteral("SpkOrder")).AsInteger() != num;
    Query->Prior();
    return other;
}

// Measures the captions as they stand, so they must be set for the current line first. Number
// cells are passed over because they shrink and never grow, and disabled cells because they do not
// print.
double TOrderRep::TallestDetailText() const
{
    double tallest = 0;
    for (TQRPrintable *item : m_detailTexts) {
        if (!item->Enabled)
            continue;
        const QString text = static_cast<TQRLabel *>(item)->Caption;
        if (!item->AutoStretch)
            continue;
        // A short one-line text is one line high, without laying it out.
        const bool oneLine = !text.contains(QLatin1Char('\n'))
                             && TQuickRep::MeasureTextWidth(item->EffectiveFont(), text) < item->Width - 2;
        tallest = qMax(tallest, oneLine ? kOrderRepTextH : TQuickRep::MeasureTextHeight(item->EffectiveFont(), text, item->Width, true));
    }
    return tallest;
}

// Fills the cells, starts a new page if the line does not fit, then opens the frame and collects
// the line's files. The steps depend on their order: the room needed follows from the captions,
// and IsLastLineOfOrder moves the cursor and brings it back before Ord is read for the files.
void TOrderRep::detailBeforePrint(TQRBand &band)
{
    auto f = [this](const char *name) -> TField & { return Query->FieldByName(QLatin1String(name)); };
    // The texts first, so the tallest is known before the room is checked.
    for (TQRPrintable *item : m_detailTexts) {
        auto *l = static_cast<TQRLabel *>(item);
        const QString name = l->Name;
        if (name == QLatin1String("RemLine")) {
            l->Caption = RemLine();
        } else if (name == QLatin1String("Ord")) {
            // The cell named Ord shows the required date, not the Ord field. An urgent line adds a
            // second row below the date, or shows only the word when there is no date.
            const QDateTime tar = f("TarNidrash").AsDateTime();
            QString t = f("TarNidrash").IsNull() ? QStringLiteral(" ") : tar.toString(QStringLiteral("dd/MM/yy"));
            if (f("Dahuf").AsBoolean())
                t = (t.trimmed().isEmpty() ? QString() : t + QLatin1Char('\n')) + Text("urgent", "דחוף");
            l->Caption = t;
        } else if (name == QLatin1String("ItemSpk")) {
            // A code prints on one line, in a smaller font when wider than
            // the cell: a broken code reads as two others. Only one that
            // would need too small a font breaks after 8.
            const QString code = f("ItemSpk").AsString();
            // Up to 10 characters count as fitting without measuring. A longer code that does not
            // fit even when shrunk is split after 8, so one of 12 characters prints as 8 and 4.
            const bool whole = code.length() <= 10 || FitsWidthShrunk(l->EffectiveFont(), code, l->Width - TextCellPadding(l->Alignment));
            // Set for each line, since the same label prints them all and a split code must not
            // leave the next one without shrinking.
            l->ShrinkToFit = whole;
            l->Caption = whole ? code : code.left(8) + QLatin1Char('\n') + code.mid(8, 10);
        } else {
            l->Caption = Query->FieldByName(name).DisplayText();
        }
    }
    // Room kept free below the line: 5, plus the footer's height when that band is on. For an
    // order's last line the three closing bands are added; at the heights set in build that is 5 +
    // 70 + 21 + 45 = 141 with order remarks and 120 without.
    double reserve = PageFooterBand1->Enabled ? PageFooterBand1->Height + 5 : 5;
    if (IsLastLineOfOrder()) {
        // The order's end stays with its last line.
        double remarks = 0;
        if (!f("SpkOrderRem").AsString().trimmed().isEmpty())
            remarks = ChildBand4->Height;
        reserve += QRBand1->Height + remarks + ChildBand5->Height;
    }
    NewPageIfNoRoom(this, band.Height + TallestDetailText() + reserve);
    QRBeginFramedBand(this, &band);
    QRResetFramedBand();
    const int ord = int(f("Ord").AsInteger());
    addOrderFiles(ord);
}

// Adds the files of one order line to the order's list. It runs for each detail line, so a file
// that several lines share is kept once, in the order first met. Without the folder hook, or with
// no folder for the line, nothing is attached.
void TOrderRep::addOrderFiles(int ord)
{
    if (!OrderFilesFolder)
        return;
    const QString folder = OrderFilesFolder(ord);
    if (folder.isEmpty())
        return;
    auto q = CreateSpeedQuery(m_db);
    q->SQL << QStringLiteral("SELECT FileName FROM OrderFiles WHERE Ord=:Ord AND Pnimi=0 ORDER BY Num");
    q->ParamByName(QStringLiteral("Ord")).SetAsInteger(ord);
    q->Open();
    for (bool row = !q->Eof(); row; row = q->Next()) {
        const QString name = q->FieldByName(QStringLiteral("FileName")).AsString().trimmed();
        if (name.isEmpty())
            continue;
        // Only a name inside the order's folder is taken from the row.
        const QString path = QDir(folder).filePath(QFileInfo(name).fileName());
        if (!m_files.contains(path))
            m_files << path;
    }
}

// Returns addresses joined by ";", which footerAfterPrint splits again. Customer 1110 leaves out
// the recipients set for the order, and a supplier that works through the portal is not mailed at
// its own address, so the result can be empty.
QString TOrderRep::OrderMailRecipients(int ord, const QString &pr, int spk) const
{
    QString to = m_customer == 1110 ? QString() : GetOrderEmailRecipients(m_db, ord, pr);
    const bool portal = cached(QStringLiteral("portal|%1").arg(spk), [this, spk] {
                            return IsPortalSupplier(m_db, spk) ? QStringLiteral("1") : QString();
                        }) == QLatin1String("1");
    if (!portal) {
        const QString mail = spkValue("email", spk, GetSpkEmail).trimmed();
        if (!mail.isEmpty())
            to += (to.isEmpty() ? QString() : QStringLiteral(";")) + mail;
    }
    return to;
}

// Completes the mail fields once the total has printed, while m_current still belongs to this
// order; orderDone comes later, with the last footer.
void TOrderRep::footerAfterPrint()
{
    const int ord = int(Query->FieldByName(QStringLiteral("Ord")).AsInteger());
    const int spk = int(Query->FieldByName(QStringLiteral("Spk")).AsInteger());
    const QString pr = Query->FieldByName(QStringLiteral("Pr")).AsString();
    m_current.Subject = m_current.Title + QLatin1Char('-') + Query->FieldByName(QStringLiteral("SpkName")).AsString();
    // Empty pieces are skipped, so an empty recipient string gives an empty list and not one blank
    // recipient.
    m_current.Recipients = OrderMailRecipients(ord, pr, spk).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &r : m_current.Recipients)
        r = r.trimmed();
    m_current.Fax = spkValue("fax", spk, GetSpkContactFax);
}

// Closes the order's part, now that its last page is known, and starts an empty one. The preview
// is refreshed after every order, so its parts match the orders finished so far.
void TOrderRep::orderDone()
{
    m_current.LastPage = PageNumber();
    m_current.Attachments = m_files;
    if (m_current.FirstPage == 0)
        m_current.FirstPage = m_current.LastPage;
    // A run over no orders has neither number nor project and adds no part, so no empty mail is
    // offered.
    if (m_current.Num != 0 || !m_current.Pr.isEmpty())
        m_parts << m_current;
    m_current = TOrderRepPart();
    m_files.clear();
    hookPreview();
}

// Marks the orders that have at least one page in the range; zero on both sides means all. With
// orders on pages 1-2, 3 and 4-6, the range 2 to 3 marks the first two. A zero toPage leaves the
// range open at the end. OrderTitle prints these orders as copies in later runs.
void TOrderRep::MarkPrinted(int fromPage, int toPage)
{
    QJsonArray keys;
    for (const TOrderRepPart &p : m_parts) {
        if ((fromPage > 0 || toPage > 0) && (p.LastPage < fromPage || (toPage > 0 && p.FirstPage > toPage)))
            continue;
        keys.append(QJsonObject{{QStringLiteral("pr"), p.Pr}, {QStringLiteral("spk"), p.Spk}, {QStringLiteral("num"), p.Num}});
    }
    // Nothing in the range means no statement is sent.
    if (keys.isEmpty())
        return;
    // One statement over the printed orders' keys, passed as one bound value.
    auto q = CreateSpeedQuery(m_db);
    q->SQL << QStringLiteral("UPDATE SpkZudevu SET WasPrinted=1 FROM json_to_recordset(CAST(:Keys AS json)) "
                             "AS k(pr varchar(10), spk integer, num integer) "
                             "WHERE SpkZudevu.Pr=k.pr AND SpkZudevu.Spk=k.spk AND SpkZudevu.Num=k.num");
    q->ParamByName(QStringLiteral("Keys")).SetAsString(QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact)));
    q->ExecSQL();
}

// Passes the finished parts to the open preview. It does nothing unless the preview shows the
// current printer, so a report printed without it leaves the preview's settings alone. The list is
// rebuilt from m_parts each time, so repeated calls add no duplicates.
void TOrderRep::hookPreview()
{
    Tnukrep *preview = nukrep.data();
    if (!preview || preview->Printer() != QRPrinter())
        return;
    // Each order goes in a mail of its own with its own files, so the old
    // notice that attached files never reach the supplier would be untrue.
    preview->SendNotice.clear();
    preview->MailSubject = QStringLiteral("*** נקבע לפי כותרת הזמנה - לא ניתן לשנות ***");
    // A PDF the user keeps is proposed under the order's own name.
    if (!m_parts.isEmpty())
        ReportTitle = m_parts.size() == 1 ? m_parts.first().FileName : Text("Supplier orders", "הזמנות ספק");
    preview->ReportParts.clear();
    for (const TOrderRepPart &p : m_parts) {
        TReportPart part;
        part.Subject = p.Subject;
        part.Recipients = p.Recipients;
        part.Attachments = p.Attachments;
        part.FirstPage = p.FirstPage;
        part.LastPage = p.LastPage;
        part.FileName = p.FileName;
        preview->ReportParts << part;
    }
    // The preview keeps the callback and may outlive the report; the guarded pointer turns null
    // then, and the call does nothing.
    QPointer<TOrderRep> self(this);
    // A PDF the user saves is no copy sent: the supplier's first mail after
    // it must still say " - מקור".
    preview->OnOutputProduced = [self](Tnukrep &, TReportOutput output, int fromPage, int toPage) {
        if (self && output != TReportOutput::Saved)
            self->MarkPrinted(fromPage, toPage);
    };
}

void TOrderRep::PreviewOrders()
{
    PreviewModal();
}
