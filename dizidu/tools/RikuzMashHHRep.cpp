/*
 * Prints a project's bill amounts grouped by resource, with totals for each resource, each project
 * and the whole report. PreviewBookkeepingByResources asks for the months, sets the public choices
 * on one reused report and opens the preview. When a run starts, the report's BeforePrint handler
 * clears the totals and calls OpenQuery, which takes its statement from Sql and binds the
 * parameters. The bands made in build then read the query's current row: the detail band adds to
 * three running totals, the group headers reset two of them, and the footers and the summary print
 * them.
 */
#include "RikuzMashHHRep.h"

#include "GetFromMonToMon.h"

#include "business/SupplierData.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportItems.h"

#include <QDate>
#include <QPointer>

namespace {

// The values index kFields, kTitles and kWidths, and their order is the order of the columns
// across the page. A new column needs an entry in all three arrays, and cCount must stay last.
enum Col { cTar, cMoedTash, cHm, cTpr, cSpk, cSpkName, cAlut, cCount };
const char *const kFields[cCount] = {"Tar", "MoedTash", "Hm", "Tpr", "Spk", "SpkName", "Alut"};
const char *const kTitles[cCount] = {"תאריך", "מועד תשלום", "מספר חשבון", "קוד תת פרויקט", "קוד קבלן", "שם קבלן",
                                     "סה\"כ"};
// A width of 0 marks the contractor name, which takes whatever the fixed columns leave; build
// works it out.
const double kWidths[cCount] = {70, 70, 60, 70, 60, 0, 90};
const double kIndent = 50, kLine = 16;

// A column the query does not have reads as an empty string, so a caption can be put together
// without checks.
QString text(const TDataSet &ds, const char *name)
{
    const TField *f = ds.FindField(QLatin1String(name));
    return f ? f->AsString() : QString();
}

QString resourceText(const TDataSet &ds)
{
    return text(ds, "Mash") + QLatin1Char(' ') + text(ds, "TeurMash") + QLatin1Char(' ') + text(ds, "TeurYmMash");
}

// A line stored without a resource code (the column is required, so the
// code is blank) has no resource.
bool resourceNull(const TDataSet &ds)
{
    const TField *f = ds.FindField(QStringLiteral("Mash"));
    return !f || f->IsNull() || f->AsString().trimmed().isEmpty();
}

} // namespace

// The query is attached while still closed. OpenQuery refills this same object on every run, so
// the dataset never has to be attached again.
TRikuzMashHHRep::TRikuzMashHHRep(TDM &dm, QObject *owner) : TQuickRep(owner), m_dm(dm), m_query(NewDbQuery(dm.DB))
{
    setObjectName(QStringLiteral("RikuzMashHHRep"));
    ReportTitle = QStringLiteral("דו\"ח הנהח\"ש לפי משאבים");
    PaperSize = QPageSize(QPageSize::A4);
    Orientation = QPageLayout::Portrait;
    LeftMargin = RightMargin = TopMargin = BottomMargin = 10;
    RightToLeft = true;
    Font = QFont(QStringLiteral("Tahoma"), 8);
    SetDataSet(m_query.get());
    build();
}

TRikuzMashHHRep::~TRikuzMashHHRep() = default;

// The code is put before the name when it differs from the contractor's own number. The comparison
// is between texts: code "123" with spk 123 gives the name alone, while "0123" or "A7" gives "A7-"
// and the like before it.
QString TRikuzMashHHRep::ContractorText(const QString &code, int spk, const QString &name)
{
    if (code != QString::number(spk))
        return code + QLatin1Char('-') + name;
    return name;
}

// Builds the statement from the report's choices and the data module's current rows, and binds
// nothing. The optional filterDesc receives the text that the page header shows for the same
// choices, so the two stay in step.
QStringList TRikuzMashHHRep::Sql(QString *filterDesc) const
{
    QStringList parts{QStringLiteral("b.Sug=2 AND b.Adish=0")};
    QString desc;
    const QString pr = CurrentText(m_dm.Tb_Pr, "Pr");
    // Without a single project there are two scopes. A current Hevra limits the projects by that
    // alone; otherwise IsMihraz must be 0 and Active must be 1, unless finished projects are
    // shown, where 1=1 keeps the AND that follows valid.
    if (AllProjects || pr.isEmpty()) {
        if (CurrentText(m_dm.Tb_Havarot, "Hevra").isEmpty())
            parts << QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE ")
                         + (m_dm.Ui().ShowFinishedProjects() ? QStringLiteral("1=1") : QStringLiteral("Active=1"))
                         + QStringLiteral(" AND IsMihraz=0)");
        else
            parts << QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE Hevra=:Hevra)");
    } else {
        parts << QStringLiteral("a.Pr=:Pr");
        desc = QStringLiteral("פרויקט: ") + pr + QLatin1Char(' ') + CurrentText(m_dm.Tb_Pr, "Teur");
    }
    // Both ends of the range are included. The month comes from ctHHFW when it has one and from
    // ctHH otherwise.
    if (!AllMonths) {
        parts << QStringLiteral("COALESCE(b2.WorkMon,b3.WorkMon)>=:FromMon")
              << QStringLiteral("COALESCE(b2.WorkMon,b3.WorkMon)<=:ToMon");
        desc += QStringLiteral("\r\n") + QStringLiteral("מחודש: ") + FromMonth.toString(QStringLiteral("MM/yy"))
                + QStringLiteral(" עד חודש: ") + ToMonth.toString(QStringLiteral("MM/yy"));
    }
    if (filterDesc)
        *filterDesc = desc;
    // Alut is what a bill adds over the one before it: a2 is the same resource in bill Num-1. With
    // TotTashVal 5000 in bill 3 and 3200 in bill 2 the line shows 1800; with no row in bill 2 it
    // shows the full 5000. Resources that share a MashHH code are merged under that code by the
    // grouping. The sort must begin with project and resource, as the group bands rely on equal
    // values being adjacent; rows without a resource code come first.
    return {QStringLiteral("SELECT g.Teur as TeurPr,a.Pr,c.Spk,c.Name as SpkName,a.Tpr,CAST(a.Num as varchar(10)) as Hm,"
                           "b3.Tar,b3.MoedTash,COALESCE(d2.Cod,a.Mash) as Mash,COALESCE(d2.Teur,d.Teur) as TeurMash,"
                           "e.Teur as TeurYmMash"),
            QStringLiteral("       ,SUM(a.TotTashVal-COALESCE(a2.TotTashVal,0)) as Alut"),
            QStringLiteral("             FROM"),
            QStringLiteral("ctHH_Mash a LEFT OUTER JOIN ctHH_Mash a2 ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Num=a2.Num+1 "
                           "AND a.Mash=a2.Mash)"),
            QStringLiteral("INNER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
            QStringLiteral("LEFT OUTER JOIN ctHHFW b2 ON (a.Pr=b2.Pr AND a.Tpr=b2.Tpr AND a.Num=b2.Num)"),
            QStringLiteral("INNER JOIN ctHH b3 ON (a.Pr=b3.Pr AND a.Tpr=b3.Tpr AND a.Num=b3.Num)"),
            QStringLiteral("LEFT OUTER JOIN Spk c ON (COALESCE(b2.Kbl,b.Hoz_KblCode)=c.Spk)"),
            QStringLiteral("LEFT OUTER JOIN MashMasad d ON (a.Mash=d.Mash)"),
            QStringLiteral("LEFT OUTER JOIN MashHH d2 ON (d.MashHH=d2.Cod)"),
            QStringLiteral("LEFT OUTER JOIN YmMasad e ON (COALESCE(d2.Ym,d.Ym)=e.Ym)"),
            QStringLiteral("INNER JOIN Pr g ON (a.Pr=g.Pr)"),
            QStringLiteral("WHERE ") + parts.join(QStringLiteral(" AND ")),
            QStringLiteral("GROUP BY g.Teur,a.Pr,c.Spk,c.Name,a.Tpr,a.Num,b3.Tar,b3.MoedTash,COALESCE(d2.Cod,a.Mash),"
                           "COALESCE(d2.Teur,d.Teur),e.Teur"),
            QStringLiteral("ORDER BY a.Pr,COALESCE(d2.Cod,a.Mash) NULLS FIRST,c.Spk,b3.Tar,a.Tpr,a.Num")};
}

// Runs at the start of each print run. It replaces the statement, binds the parameters and sets
// the field formats again after opening.
void TRikuzMashHHRep::OpenQuery()
{
    TQuery &q = *m_query;
    q.Close();
    const QStringList sql = Sql(&m_filterDesc);
    q.SetSQL(sql);
    const QString text = sql.join(QLatin1Char('\n'));
    // Sql names :Pr, :Hevra or neither, depending on the scope it chose, so each is bound just
    // when the text holds it.
    if (text.contains(QLatin1String(":Pr")))
        q.ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
    if (text.contains(QLatin1String(":Hevra")))
        q.ParamByName(QStringLiteral("Hevra")).SetAsInteger(CurrentText(m_dm.Tb_Havarot, "Hevra").toInt());
    // Must follow the same condition as Sql, which names these two parameters only for a limited
    // range.
    if (!AllMonths) {
        q.ParamByName(QStringLiteral("FromMon")).SetAsDateTime(QDateTime(FromMonth, QTime()));
        q.ParamByName(QStringLiteral("ToMon")).SetAsDateTime(QDateTime(ToMonth, QTime()));
    }
    q.Open();
    if (TField *f = q.FindField(QStringLiteral("Alut")))
        f->DisplayFormat = QStringLiteral("#,##0.00");
    // A null date shows as an empty cell.
    for (const char *name : {"Tar", "MoedTash"})
        if (TField *f = q.FindField(QLatin1String(name)))
            f->OnGetText = [](TField &field, QString &t, bool) {
                t = field.IsNull() ? QString() : field.AsDateTime().toString(QStringLiteral("dd/MM/yyyy"));
            };
    // The handler runs long after this method has returned. It therefore holds the data module by
    // pointer, and q refers to the query object held by the report, not to a local. A row without
    // a contractor keeps its plain name.
    TDM *dm = &m_dm;
    if (TField *f = q.FindField(QStringLiteral("SpkName")))
        f->OnGetText = [dm, &q](TField &field, QString &t, bool) {
            const TField &spk = q.FieldByName(QStringLiteral("Spk"));
            t = field.AsString();
            if (spk.IsNull())
                return;
            const int code = int(spk.AsInteger());
            t = ContractorText(GetSpkHHCode(dm->DB, code, q.FieldByName(QStringLiteral("Pr")).AsString()), code, t);
        };
}

// Lays out the bands once, in the constructor. Captions that depend on data are left to the
// BeforePrint handlers, which keep references to the labels made here, so those labels must live
// as long as the report can print.
void TRikuzMashHHRep::build()
{
    const double w = BandWidth();
    // Two indents for the project and resource headings come before the columns. The fixed part is
    // 100 + 420 = 520, so with a band 720 wide the name gets 200, Alut starts at 630 and ends at
    // 720, the edge of the band.
    double fixed = 2 * kIndent;
    for (double width : kWidths)
        fixed += width;
    const double nameWidth = w - fixed;
    const auto leftOf = [&](int c) {
        double left = 2 * kIndent;
        for (int i = 0; i < c; ++i)
            left += kWidths[i] ? kWidths[i] : nameWidth;
        return left;
    };
    const auto widthOf = [&](int c) { return kWidths[c] ? kWidths[c] : nameWidth; };
    auto label = [](TQRBand &band, const QString &name, double left, double top, double width) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name);
        l.Left = left;
        l.Top = top;
        l.Width = width;
        l.Height = kLine;
        l.RightToLeft = true;
        return l;
    };
    // Figures read left to right and stay on the right of their column even when the page is
    // mirrored for Hebrew.
    auto amount = [](TQRLabel &l) {
        l.RightToLeft = false;
        l.Alignment = Qt::AlignRight;
        l.KeepAlignmentWhenMirrored = true;
        l.SetFont(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold));
        // A 9-digit total prints whole, in a smaller font when wider.
        l.ShrinkToFit = true;
    };

    TQRBand &header = AddBand(TQRBandType::rbPageHeader, QStringLiteral("PageHeaderBand1"));
    header.Height = 64;
    auto &title = label(header, QStringLiteral("Title"), 0, 14, w);
    title.Caption = QStringLiteral("דו\"ח הנהח\"ש לפי משאבים");
    title.Alignment = Qt::AlignHCenter;
    title.SetFont(QFont(QStringLiteral("Tahoma"), 16, QFont::Bold));
    title.Height = 26;
    auto &date = label(header, QStringLiteral("aTarHadpasa"), 0, 0, 220);
    auto &page = header.Add<TQRSysData>(QStringLiteral("aPageNumber"));
    page.Left = w - 100;
    page.Width = 100;
    page.Alignment = Qt::AlignRight;
    FilterDesc = &label(header, QStringLiteral("FilterDesc"), 0, 40, w);
    FilterDesc->Alignment = Qt::AlignHCenter;
    // The description may hold a project line and a months line. One line ends at 40 + 16 = 56,
    // inside the band's 64, but two would reach 72, so the label has to be able to grow.
    FilterDesc->AutoStretch = true;

    TQRBand &titles = AddBand(TQRBandType::rbColumnHeader, QStringLiteral("ChildBand1"));
    // Two lines: the longer titles wrap rather than lose their ends.
    titles.Height = 2 * kLine + 2;
    auto head = [&](const QString &name, const QString &caption, double left, double width) {
        auto &l = label(titles, name, left, 0, width);
        l.Height = 2 * kLine;
        l.WordWrap = true;
        l.Caption = caption;
        l.Alignment = Qt::AlignHCenter;
        l.Frame.All(true);
        l.Color = Qt::lightGray;
    };
    // These two headings stand over the indents; no detail column lies beneath them.
    head(QStringLiteral("HeadPr"), QStringLiteral("פרויקט"), 0, kIndent);
    head(QStringLiteral("HeadMash"), QStringLiteral("משאב"), kIndent, kIndent);
    for (int c = 0; c < cCount; ++c)
        head(QStringLiteral("Head") + QLatin1String(kFields[c]), QString::fromUtf8(kTitles[c]), leftOf(c), widthOf(c));

    // Project and resource groups with their totals.
    QRGroup1 = &AddBand(TQRBandType::rbGroupHeader, QStringLiteral("QRGroup1"));
    // The project is the outer group and is added first; the resource group is nested in it,
    // matching the sort order of the statement.
    QRGroup1->Expression = QStringLiteral("Query.Pr");
    QRGroup1->Height = kLine + 4;
    auto &prHead = label(*QRGroup1, QStringLiteral("PrHeader"), 0, 2, w);
    prHead.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
    QRGroup2 = &AddBand(TQRBandType::rbGroupHeader, QStringLiteral("QRGroup2"));
    // Mash is the alias from the statement, so the group follows the merged code and not the code
    // stored on the line.
    QRGroup2->Expression = QStringLiteral("Query.Mash");
    QRGroup2->Height = kLine + 2;
    auto &mashHead = label(*QRGroup2, QStringLiteral("MashHeader"), kIndent, 1, w - kIndent);
    mashHead.SetFont(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold));
    QRBand2 = &AddBand(TQRBandType::rbGroupFooter, QStringLiteral("QRBand2"));
    QRBand2->Height = kLine + 2;
    // Ties the resource footer to its group, as QRBand3 is tied to the project group below.
    QRGroup2->FooterBand = QRBand2;
    auto &mashFoot = label(*QRBand2, QStringLiteral("MashFooter"), kIndent, 1, leftOf(cAlut) - kIndent);
    auto &mashTotal = label(*QRBand2, QStringLiteral("MashTotal"), leftOf(cAlut), 1, widthOf(cAlut));
    amount(mashTotal);
    QRBand3 = &AddBand(TQRBandType::rbGroupFooter, QStringLiteral("QRBand3"));
    QRBand3->Height = kLine + 4;
    QRGroup1->FooterBand = QRBand3;
    auto &prFoot = label(*QRBand3, QStringLiteral("PrFooter"), 0, 2, leftOf(cAlut));
    prFoot.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
    auto &prTotal = label(*QRBand3, QStringLiteral("PrTotal"), leftOf(cAlut), 2, widthOf(cAlut));
    amount(prTotal);

    // Totals are printed without decimals, while the detail amounts have two.
    const auto format = [](double v) { return FormatFloatPattern(QStringLiteral("#,##0"), v); };
    QRGroup1->BeforePrint = [this, &prHead](TQRBand &, bool &) {
        prHead.Caption = QStringLiteral("פרויקט: ") + text(*m_query, "Pr") + QLatin1Char('-') + text(*m_query, "TeurPr");
    };
    // The total is cleared once the header is out and before the first line of the group is added,
    // so the previous group's footer has already used it. A header printed again inside a group
    // would lose the sum so far.
    QRGroup1->AfterPrint = [this](TQRBand &, bool) { m_totalPr = 0; };
    QRGroup2->BeforePrint = [this, &mashHead](TQRBand &, bool &) {
        mashHead.Caption = resourceNull(*m_query) ? QStringLiteral("פריטים ללא שיוך למשאב!") : resourceText(*m_query);
    };
    QRGroup2->AfterPrint = [this](TQRBand &, bool) { m_totalMash = 0; };
    // The caption reads the query's current row, so this footer must print while the query still
    // stands on a row of the group that is ending. The project footer depends on the same thing.
    QRBand2->BeforePrint = [this, &mashFoot, &mashTotal, format](TQRBand &, bool &) {
        mashFoot.Caption = resourceNull(*m_query) ? QStringLiteral("סה\"כ פריטים ללא שיוך למשאב!")
                                                  : QStringLiteral("סה\"כ למשאב ") + resourceText(*m_query);
        mashTotal.Caption = format(m_totalMash);
    };
    QRBand3->BeforePrint = [this, &prFoot, &prTotal, format](TQRBand &, bool &) {
        prFoot.Caption =
            QStringLiteral("סה\"כ לפרויקט : ") + text(*m_query, "Pr") + QLatin1Char('-') + text(*m_query, "TeurPr");
        prTotal.Caption = format(m_totalPr);
    };

    DetailBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    DetailBand1->Height = kLine;
    // The cells use the same leftOf and widthOf as the titles, which keeps each column under its
    // heading.
    for (int c = 0; c < cCount; ++c) {
        auto &t = DetailBand1->Add<TQRDBText>(QLatin1String(kFields[c]));
        t.DataField = QLatin1String(kFields[c]);
        t.Left = leftOf(c);
        t.Width = widthOf(c);
        t.Height = kLine;
        // The contractor name is the one cell set right to left; the others hold dates, codes and
        // amounts.
        t.RightToLeft = c == cSpkName;
        if (c == cAlut) {
            t.Alignment = Qt::AlignRight;
            t.KeepAlignmentWhenMirrored = true;
            // A 9-digit amount with its agorot prints whole, in a smaller
            // font when wider than the column.
            t.ShrinkToFit = true;
        }
    }
    // A line counts only if it was really printed, and a null amount counts as 0. Lines of 1800
    // and 200 under one resource and 500 under the next give resource totals of 2000 and 500 and a
    // project total of 2500.
    DetailBand1->AfterPrint = [this](TQRBand &, bool printed) {
        if (!printed)
            return;
        const TField &alut = m_query->FieldByName(QStringLiteral("Alut"));
        const double v = alut.IsNull() ? 0 : alut.AsFloat();
        m_totalPr += v;
        m_totalMash += v;
        m_totalAll += v;
    };

    SummaryBand1 = &AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    SummaryBand1->Height = kLine + 6;
    auto &sumLabel = label(*SummaryBand1, QStringLiteral("SumLabel"), 0, 4, leftOf(cAlut));
    sumLabel.Caption = QStringLiteral("סה\"כ:");
    sumLabel.SetFont(QFont(QStringLiteral("Tahoma"), 9, QFont::Bold));
    auto &sumTotal = label(*SummaryBand1, QStringLiteral("SumTotal"), leftOf(cAlut), 4, widthOf(cAlut));
    amount(sumTotal);
    // Nothing resets m_totalAll between groups, so it covers all projects in the run.
    SummaryBand1->BeforePrint = [this, &sumTotal, format](TQRBand &, bool &) { sumTotal.Caption = format(m_totalAll); };

    // The logo is chosen by the data module's current project, even when the rows span several
    // projects.
    OnStartPage = [this](TQuickRep &) { DrawReportLogo(this, CurrentText(m_dm.Tb_Pr, "Pr"), QString(), m_dm.DB); };
    // The order matters: the totals must be zero before any band prints, because the same report
    // object is run again and again, and OpenQuery must come before the caption, since it is what
    // fills m_filterDesc.
    BeforePrint = [this, &date](TQuickRep &, bool &) {
        m_totalPr = m_totalMash = m_totalAll = 0;
        OpenQuery();
        date.Caption = QStringLiteral("תאריך הדפסה: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        FilterDesc->Caption = QString(m_filterDesc).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
}

// Asks for the month range and previews the report modally. On cancel it returns before the report
// is created or changed.
void PreviewBookkeepingByResources(TDM &dm, bool allProjects, QWidget *parent)
{
    const TGetFromMonToMon &months = ExecuteGetFromMonToMon(parent);
    if (months.Cancelled)
        return;
    // One report is kept between calls. The QPointer turns null if the report is destroyed, and
    // the next call then builds a new one.
    static QPointer<TRikuzMashHHRep> report;
    if (!report)
        report = new TRikuzMashHHRep(dm, &dm);
    // All four choices are set on every call, because the reused report still holds the previous
    // ones, and before the preview, because its run builds the statement from them.
    report->AllProjects = allProjects;
    report->AllMonths = months.AllMonths;
    report->FromMonth = months.FromMonthDate;
    report->ToMonth = months.ToMonthDate;
    report->PreviewModal();
}
