/*
 * Lays out and fills the bill's summary page and acts once it has been printed. The constructor
 * builds fixed bands and binds them to a record source that reads the computed lines in place.
 * PreparePage then loads the bill's keys, computes the lines, collects export values and sets the
 * remarks and visible columns, and the print callbacks use that state row by row. Attach hooks the
 * page into the controller, which later triggers the export writing and the printed mark.
 */
#include "HHRep_Sikum.h"

#include "Bills.h"
#include "HHRep_Perut.h"
#include "HHctrl.h"

#include "business/ApprovalEngine.h"
#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/QueryFactory.h"
#include "business/CustomerNumber.h"
#include "business/ExpHH.h"
#include "business/SupplierData.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportItems.h"

namespace {

// One column index serves the widths, both caption arrays, m_heads and m_cells, so all of them
// must change together. The amount columns start at cVal, because buildColumns tests c >= cVal,
// and cCount must stay last.
enum { cTeur, cSug, cVal, cVal2, cVal3, cVal4, cBase, cCount };
const double kWidths[cCount] = {300, 110, 120, 120, 120, 120, 120};
const char *const kHebrew[cCount] = {"תאור", "סוג סעיף", "מצטבר", "חשבון זה", "חוזה", "יתרה לתשלום", "סה\"כ חוזה בסיס"};
const char *const kEnglish[cCount] = {"Description", "Item Type", "Aggregate", "This Month", "Contract", "Remain",
                                      "Base Contract"};
const double kHeadTop = 30;
const double kHeadHeight = 22;

// Adds up the widths of the columns before c: leftOf(cVal) is 300 + 110 = 410. Passing c + 1 gives
// the right edge of column c.
double leftOf(int c)
{
    double x = 0;
    for (int i = 0; i < c; ++i)
        x += kWidths[i];
    return x;
}

// The summary lines as the page's records.
class TLineSource : public TReportDataSource
{
public:
    // Keeps a reference, not a copy, so the vector must outlive the source. In the page m_lines is
    // declared before m_source and is therefore destroyed after it, and the lines of a new
    // calculation are seen without binding again.
    explicit TLineSource(const std::vector<TSummaryLine> &lines) : m_lines(lines) {}
    QString Name() const override { return QStringLiteral("Query"); }
    void First() override { m_pos = 0; }
    // The position may run past the last line, which is how Eof becomes true. Prior stops at the
    // first line.
    void Next() override { ++m_pos; }
    void Prior() override
    {
        if (m_pos > 0)
            --m_pos;
    }
    bool Eof() const override { return m_pos >= int(m_lines.size()); }
    bool IsEmpty() const override { return m_lines.empty(); }
    // Ignores case, as Value does. A field added there must be added here too.
    bool HasField(const QString &field) const override
    {
        static const QStringList names{QStringLiteral("AddSign"), QStringLiteral("DoColor"), QStringLiteral("Teur"),
                                       QStringLiteral("Sug"),     QStringLiteral("Val"),     QStringLiteral("Val2"),
                                       QStringLiteral("Val3"),    QStringLiteral("Val4")};
        return names.contains(field, Qt::CaseInsensitive);
    }
    const TSummaryLine &Current() const
    {
        static const TSummaryLine none;
        if (m_lines.empty())
            return none;
        return m_lines[size_t(qBound(0, m_pos, int(m_lines.size()) - 1))];
    }
    QVariant Value(const QString &field) const override
    {
        const TSummaryLine &l = Current();
        const QString f = field.toLower();
        if (f == QLatin1String("addsign"))
            return l.AddSign;
        if (f == QLatin1String("docolor"))
            return l.DoColor;
        if (f == QLatin1String("teur"))
            return l.Teur;
        if (f == QLatin1String("sug"))
            return l.Sug;
        if (f == QLatin1String("val"))
            return l.Val;
        if (f == QLatin1String("val2"))
            return l.Val2;
        if (f == QLatin1String("val3"))
            return l.Val3;
        if (f == QLatin1String("val4"))
            return l.Val4;
        // An unknown field name raises an error, so a wrong binding does not print as an empty
        // cell.
        throw NukError(QStringLiteral("Field not found: ") + field);
    }
    QString DisplayText(const QString &field) const override { return Value(field).toString(); }

private:
    const std::vector<TSummaryLine> &m_lines;
    int m_pos = 0;
};

} // namespace

THHRep_Sikum::THHRep_Sikum(TDM &dm, QObject *owner)
    : TBillReportPage(dm, QStringLiteral("HHRep_Sikum"), owner), m_lines(dm)
{
    TitleBreak = TTitleBreak::NewSheet;
    m_source = std::make_unique<TLineSource>(m_lines.Lines);
    SetDataSource(m_source.get());

    // The band is 30 + 22 = 52 high: the heading takes the first 24 and the column heads start at
    // 30.
    TitleBand1->Height = kHeadTop + kHeadHeight;
    auto &heading = TitleBand1->Add<TQRLabel>(QStringLiteral("QRLabelSikum"));
    heading.Caption = QStringLiteral("סיכום");
    heading.Top = 0;
    heading.Left = 0;
    heading.Width = BandWidth();
    heading.Height = 24;
    heading.Alignment = Qt::AlignRight;
    heading.KeepAlignmentWhenMirrored = true;
    heading.RightToLeft = true;
    heading.SetFont(QFont(QStringLiteral("Tahoma"), 14, QFont::Bold));
    buildColumns();

    auto &summary = AddBand(TQRBandType::rbSummary, QStringLiteral("SummaryBand1"));
    summary.Height = 60;
    Remarks = &summary.Add<TQRLabel>(QStringLiteral("QRRem"));
    Remarks->Top = 8;
    // The right edge of the balance column, 300 + 110 + 4 * 120 = 890, so the text does not reach
    // under the base contract column.
    Remarks->Width = leftOf(cVal4 + 1);
    Remarks->Height = 17;
    Remarks->AutoStretch = true;
    Remarks->WordWrap = true;
    Remarks->RightToLeft = true;
    DiziduItem = &summary.Add<TQRLabel>(QStringLiteral("QRDiziduItem"));
    DiziduItem->Top = 34;
    DiziduItem->Width = leftOf(cVal4 + 1);
    DiziduItem->Height = 17;
    DiziduItem->AutoStretch = true;
    DiziduItem->WordWrap = true;
    DiziduItem->RightToLeft = true;
    summary.BeforePrint = [this](TQRBand &band, bool &print) {
        // The item line sits under the remarks as their text needs.
        const double remH = Remarks->Enabled && !Remarks->Caption.isEmpty()
                                ? MeasureTextHeight(Remarks->EffectiveFont(), Remarks->Caption, Remarks->Width, true)
                                : 0;
        // Heights are set again for each print, because the labels keep the values of the previous
        // bill. If the remarks need 40, the item starts at 8 + 40 + 8 = 56, and with a one-line
        // item of 17 the band becomes 56 + 17 + 8 = 81. Without remarks the item moves up to 8 and
        // the band is 33.
        Remarks->Height = qMax(17.0, remH);
        DiziduItem->Top = Remarks->Enabled ? Remarks->Top + Remarks->Height + 8 : 8;
        const double itemH = DiziduItem->Enabled
                                 ? qMax(17.0, MeasureTextHeight(DiziduItem->EffectiveFont(), DiziduItem->Caption,
                                                                DiziduItem->Width, true))
                                 : 0;
        DiziduItem->Height = qMax(17.0, itemH);
        band.Height = (DiziduItem->Enabled ? DiziduItem->Top + DiziduItem->Height : Remarks->Top + Remarks->Height) + 8;
        // With both labels disabled the band is not printed, whatever height was computed above.
        print = Remarks->Enabled || DiziduItem->Enabled;
    };
    SetSummaryBand(&summary);

    // Runs while the pages are produced and reads m_pr, m_sofiRem and m_sofiRemText, so
    // PreparePage must have set them for this bill. The logo comes before the early return because
    // it does not depend on the remark.
    OnStartPage = [this](TQuickRep &) {
        if (CurrentText(DM().Tb_Setup, "ctHH_Logo_Sikum").toInt() != 0)
            DrawReportLogo(this, m_pr, QString(), DM().DB);
        if (!m_sofiRem)
            return;
        // The final-bill remark at the top of the sheet, in the right half.
        TReportPrimitive p;
        p.kind = TReportPrimitive::Text;
        p.name = QStringLiteral("SofiRem");
        p.text = m_sofiRemText;
        p.font = QFont(QStringLiteral("Tahoma"), 10, QFont::Bold);
        p.rightToLeft = true;
        p.alignment = Qt::AlignRight | Qt::AlignTop;
        // The primitive is placed on the sheet and not in a band, so the left margin is added by
        // hand. With a band width of 1000 the text box starts 500 after the margin and is 500
        // wide.
        const double left = ReportUnitsFromMm(LeftMargin);
        const double half = BandWidth() / 2;
        p.rect = QRectF(left + half, 20, half, 40);
        AddPrimitive(p);
    };
}

THHRep_Sikum::~THHRep_Sikum() = default;

// Creates a head and a detail cell for every column at the same left edge and width, so that the
// frames line up. The pointers are appended in column order and later indexed by column, so this
// must run just once, from the constructor.
void THHRep_Sikum::buildColumns()
{
    for (int c = 0; c < cCount; ++c) {
        auto &h = TitleBand1->Add<TQRLabel>(QStringLiteral("SikumHead%1").arg(c));
        h.Caption = QString::fromUtf8(kHebrew[c]);
        h.Top = kHeadTop;
        h.Left = leftOf(c);
        h.Width = kWidths[c];
        h.Height = kHeadHeight;
        h.Alignment = Qt::AlignHCenter;
        h.RightToLeft = true;
        h.Frame.All(true);
        h.Color = Qt::lightGray;
        h.WordWrap = false;
        m_heads.push_back(&h);
    }
    DetailBand1 = &AddBand(TQRBandType::rbDetail, QStringLiteral("DetailBand1"));
    DetailBand1->Height = 17;
    for (int c = 0; c < cCount; ++c) {
        auto &l = DetailBand1->Add<TQRLabel>(QStringLiteral("SikumCell%1").arg(c));
        l.Top = 0;
        l.Left = leftOf(c);
        l.Width = kWidths[c];
        l.Height = 17;
        l.WordWrap = false;
        l.Frame.All(true);
        l.RightToLeft = c == cTeur || c == cSug;
        if (c >= cVal) {
            l.Alignment = Qt::AlignRight;
            l.KeepAlignmentWhenMirrored = true;
        }
        // The column is captured by value, so each cell keeps its own index after the loop ends.
        // The text is fetched at print time from the current line.
        l.OnPrint = [this, c](TQRCustomLabel &, QString &text) { text = cellText(c); };
        m_cells.push_back(&l);
    }
    // Runs before the row's cells print. It advances m_row first, so the first line is row 1, and
    // cellText relies on that for the base contract amount.
    DetailBand1->BeforePrint = [this](TQRBand &band, bool &) {
        const TSummaryLine &line = static_cast<TLineSource *>(m_source.get())->Current();
        ++m_row;
        // Once set, the flag stays on for all following rows until PreparePage clears it.
        if (line.Teur == TSummaryLines::PreviousBillTeur())
            m_previousBillReached = true;
        const bool toPay = line.Teur == TSummaryLines::ToPayTeur();
        band.Height = toPay ? 24 : 17;
        for (int c = 0; c < cCount; ++c) {
            TQRLabel *cell = m_cells[size_t(c)];
            cell->Height = band.Height;
            // From the previous-bill line onwards the contract and balance cells stay white even
            // on a coloured line. The colour is assigned on every row, since the same labels print
            // all rows.
            const bool keepWhite = m_previousBillReached && (c == cVal3 || c == cVal4);
            cell->Color = line.DoColor && !keepWhite ? QColor(Qt::lightGray) : QColor(Qt::white);
        }
        // On the to-pay row this cell holds a bold right-to-left caption instead of an amount.
        // Both properties are set on every row, so the next row returns to normal.
        TQRLabel *contract = m_cells[cVal3];
        contract->RightToLeft = toPay;
        QFont f = Font;
        f.setBold(toPay);
        contract->SetFont(f);
        // The base contract: its amount in a box on the first row, the
        // box's top and bottom lines on the second, nothing after.
        TQRLabel *base = m_cells[cBase];
        if (base->Enabled) {
            // All(false) clears the frame from the second row on, and only row 2 then gets its top
            // and bottom lines back.
            base->Frame.All(m_row == 1);
            if (m_row == 2)
                base->Frame.DrawTop = base->Frame.DrawBottom = true;
        }
    };
}

// Gives the text of one cell of the current line. An item kind of -1 and a zero amount are left
// blank, and the line's AddSign is applied to amounts only.
QString THHRep_Sikum::cellText(int column) const
{
    const TSummaryLine &line = static_cast<TLineSource *>(m_source.get())->Current();
    switch (column) {
    case cTeur:
        return line.Teur;
    case cSug:
        return line.Sug == -1 ? QString() : DM().ItemKindCaption(line.Sug);
    // The total is asked for on the first row only, so it is neither repeated nor calculated again
    // for each line.
    case cBase:
        return m_row == 1 ? FormatFloatPattern(DM().AmountFormat(), DM().ContractItemsTotal(-1, true, true, true))
                          : QString();
    default:
        break;
    }
    // This must come before the amount is chosen, because on the to-pay line the contract column
    // shows a caption in place of Val3.
    if (column == cVal3 && line.Teur == TSummaryLines::ToPayTeur())
        return LangText("Updated Contratc-", "חוזה מעודכן -");
    const double v = column == cVal ? line.Val : column == cVal2 ? line.Val2 : column == cVal3 ? line.Val3 : line.Val4;
    const QString text = v == 0 ? QString() : FormatFloatPattern(DM().AmountFormat(), v);
    return TSummaryLines::SignedText(line.AddSign, text);
}

void THHRep_Sikum::SetEnglishCaptions()
{
    // The label is found by the name given in the constructor and the cast is unchecked, so the
    // two names must stay the same.
    static_cast<TQRLabel *>(TitleBand1->FindItem(QStringLiteral("QRLabelSikum")))->Caption = QStringLiteral("Summary");
    for (int c = 0; c < cCount; ++c)
        m_heads[size_t(c)]->Caption = QLatin1String(kEnglish[c]);
}

// Hidden only when the setting is non-zero and the contract kind is 2; with the setting at 1 and
// kind 1 the column stays. It reads m_num, so the answer belongs to the bill last prepared.
bool THHRep_Sikum::ShowContractColumn()
{
    return !(GetSetupValue(DM().DB, QStringLiteral("HHSikum_HideTotHoz")).toInt() != 0 && DM().ContractKind(m_num) == 2);
}

bool THHRep_Sikum::ShowBalanceColumn()
{
    return !(GetSetupValue(DM().DB, QStringLiteral("HHSikum_HideTotYitra")).toInt() != 0 && DM().ContractKind(m_num) == 2);
}

// Appends the bill's identifying values to m_export without clearing it, so the caller empties the
// list first. It also needs m_pr to be set already.
void THHRep_Sikum::exportHeader(int num)
{
    TBills &bills = *DM().Bills;
    TDatabase *db = DM().DB;
    const int kbl = bills.BillKblCode(num);
    // The names are the column names later handed to ExportHHSetValue, so renaming one changes
    // where its value is written.
    auto set = [this](const char *column, const QVariant &value) { m_export.emplace_back(QLatin1String(column), value); };
    set("WorkMon", bills.BillWorkMon(num));
    set("PrName", CurrentText(DM().Tb_Pr, "Teur"));
    set("TprName", bills.ContractTeur(num));
    set("Company", CurrentText(DM().Tb_Pr, "Hevra"));
    set("CompanyName", CurrentText(DM().Tb_Pr, "LookHevra"));
    set("Sug", DM().ContractKind(num));
    set("UserName", bills.BillProducerFullName(num));
    set("DateHafaka", bills.BillTimeHafaka(num));
    set("KblCode", QString::number(kbl));
    set("KblName", GetSpkName(db, kbl));
    set("HP", GetSpkCompanyNumber(db, kbl));
    set("KblCodeAcc", GetSpkHHCode(db, kbl, m_pr));
    // The checks run left to right and guard the pointers. Without a controller, an engine or a
    // bills table, the bill is exported as not signed, with 0.
    const bool signedFully = m_ctrl && m_ctrl->Engine && DM().Tb_HH && m_ctrl->Engine->IsFullySigned(*DM().Tb_HH);
    set("Meushar", signedFully ? 1 : 0);
    set("InvoicePath", bills.BillInvoiceFileName(num));
}

void THHRep_Sikum::fillRemarks(int num)
{
    TDatabase *db = DM().DB;
    const TBinds key{{QStringLiteral("Pr"), m_pr}, {QStringLiteral("Tpr"), m_tpr}, {QStringLiteral("Num"), num}};
    // The kind is asked for number 0, the same Num=0 row that tpr0 reads below, and not for the
    // bill's own number. Kinds other than 1 and 2 get no general remark.
    const int kind0 = DM().ContractKind(0);
    QString rem;
    if (kind0 == 2)
        rem = SelectBound(db, QStringLiteral("SELECT RemHozaot AS Rem FROM Setup_Ext1 LIMIT 1"), QStringLiteral("Rem")).toString();
    else if (kind0 == 1)
        rem = SelectBound(db, QStringLiteral("SELECT RemHachnasot AS Rem FROM Setup_Ext1 LIMIT 1"), QStringLiteral("Rem"))
                  .toString();
    const QString forPrint = SelectBound(db, QStringLiteral("SELECT RemForPrint FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                                         QStringLiteral("RemForPrint"), key)
                                 .toString();
    // The bill's own remark goes on a new line below the general one, or stands alone if there is
    // none. A remark of spaces only is ignored.
    if (!forPrint.trimmed().isEmpty())
        rem += (rem.isEmpty() ? QString() : QStringLiteral("\n")) + forPrint;
    const TBinds live{{QStringLiteral("Pr"), m_pr}, {QStringLiteral("Tpr"), m_tpr}};
    // A column name cannot be a bound parameter, so it is placed into the SQL text. Pass only
    // fixed names from the code, never input.
    auto tpr0 = [&](const char *column) {
        return SelectBound(db, QStringLiteral("SELECT %1 FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0").arg(QLatin1String(column)),
                           QLatin1String(column), live);
    };
    const QVariant expensePr = tpr0("ExpensePr");
    Remarks->Caption = rem;
    // A valid ExpensePr keeps the label enabled even with no text. The summary band then reserves
    // its minimum of 17, and the item line starts at 8 + 17 + 8 = 33.
    Remarks->Enabled = !rem.isEmpty() || expensePr.isValid();

    const QVariant saTkz = tpr0("SaTkz");
    // SaTkz takes precedence: ExpensePr is used for the item line only when SaTkz has no value.
    if (saTkz.isValid()) {
        DiziduItem->Enabled = true;
        const TBinds sa{{QStringLiteral("Pr"), m_pr}, {QStringLiteral("Sa"), saTkz}};
        const QString teur = SelectBound(db, QStringLiteral("SELECT Teur FROM bdgSa WHERE Pr=:Pr AND Sa=:Sa"),
                                         QStringLiteral("Teur"), sa)
                                 .toString();
        const QString grp = SelectBound(db, QStringLiteral("SELECT Grp FROM bdgSa WHERE Pr=:Pr AND Sa=:Sa"), QStringLiteral("Grp"), sa)
                                .toString();
        const QString disp = SelectBound(db, QStringLiteral("SELECT SaDisp FROM bdgSa WHERE Pr=:Pr AND Sa=:Sa"),
                                         QStringLiteral("SaDisp"), sa)
                                 .toString();
        QString caption = LangText("Item: ", "סעיף: ") + disp + QStringLiteral(" - ") + teur;
        // The group line needs both a group code and a title found for it; otherwise the caption
        // stays on one line.
        if (!grp.isEmpty()) {
            const QString grpTeur = SelectBound(db, QStringLiteral("SELECT Teur FROM bdgGrp WHERE Pr=:Pr AND Grp=:Grp"),
                                                QStringLiteral("Teur"), {{QStringLiteral("Pr"), m_pr}, {QStringLiteral("Grp"), grp}})
                                        .toString();
            if (!grpTeur.isEmpty())
                caption += QStringLiteral("\n") + LangText("Group: ", "קבוצה: ") + grp + QStringLiteral(" - ") + grpTeur;
        }
        DiziduItem->Caption = caption;
    } else if (expensePr.isValid()) {
        DiziduItem->Enabled = true;
        const QVariant grp = tpr0("ExpenseGrp"), saif = tpr0("ExpenseSaif"), order = tpr0("ExpenseOrderNum");
        const QString grpTeur = SelectBound(db, QStringLiteral("SELECT Teur FROM zoredavov.ExpenseGrpInPr WHERE Pr=:P AND "
                                                               "ExpenseGrp=:G"),
                                            QStringLiteral("Teur"), {{QStringLiteral("P"), expensePr}, {QStringLiteral("G"), grp}})
                                    .toString();
        const QString saifTeur = SelectBound(db, QStringLiteral("SELECT Teur FROM zoredavov.ExpenseSaifInPr WHERE Pr=:P AND "
                                                                "ExpenseGrp=:G AND ExpenseSaif=:S"),
                                             QStringLiteral("Teur"),
                                             {{QStringLiteral("P"), expensePr}, {QStringLiteral("G"), grp}, {QStringLiteral("S"), saif}})
                                     .toString();
        DiziduItem->Caption = QStringLiteral("פרויקט: ") + expensePr.toString() + QStringLiteral(", ")
                              + LangText("Group: ", "קבוצה: ") + grp.toString() + QStringLiteral(" - ") + grpTeur
                              + QStringLiteral(", ") + LangText("Item: ", "סעיף: ") + saif.toString() + QStringLiteral(" - ")
                              + saifTeur + QStringLiteral(", חוזה: ") + order.toString();
    } else {
        // The label survives from bill to bill, so it is switched off and emptied here. Otherwise
        // the previous bill's item would print.
        DiziduItem->Enabled = false;
        DiziduItem->Caption.clear();
    }
}

// Head and cell are switched together so that no head stands over a missing column. Positions stay
// fixed, so a hidden column leaves its space empty. The base contract column depends only on the
// customer and not on the two settings.
void THHRep_Sikum::applyColumns()
{
    const bool c1270 = IsCustomer1270(DM().DB);
    const bool contract = !c1270 && ShowContractColumn();
    const bool balance = !c1270 && ShowBalanceColumn();
    const bool base = IsCustomer1000Or1070(DM().DB);
    m_heads[cVal3]->Enabled = m_cells[cVal3]->Enabled = contract;
    m_heads[cVal4]->Enabled = m_cells[cVal4]->Enabled = balance;
    m_heads[cBase]->Enabled = m_cells[cBase]->Enabled = base;
}

// The keys are loaded first because the export header, the remarks and the column rules all read
// them. The page can be prepared several times for one printout, dry runs included, so state from
// the previous run is reset before the lines are computed.
void THHRep_Sikum::PreparePage()
{
    m_pr = CurrentText(DM().Tb_HH, "Pr");
    m_tpr = CurrentText(DM().Tb_HH, "Tpr");
    m_num = CurrentText(DM().Tb_HH, "Num").toInt();
    TBills &bills = *DM().Bills;
    // Without this a second preparation would append every export value again.
    m_export.clear();
    exportHeader(m_num);
    // The margin of an earlier bill's remark does not stay.
    TopMargin = 10;
    if (CurrentText(DM().Tb_Setup, "ctHH_Logo_Sikum").toInt() != 0)
        SetLogoTopMargin(this, m_pr, QString(), DM().DB);
    m_sofiRemText = SelectBound(DM().DB, QStringLiteral("SELECT SofiRem FROM Setup_Ext1 LIMIT 1"), QStringLiteral("SofiRem"))
                        .toString();
    // All three must hold: the bill is final, the remark is not blank and the contract kind is 2.
    // OnStartPage draws the remark from this flag.
    m_sofiRem = bills.BillIsFinal(m_num) && !m_sofiRemText.trimmed().isEmpty() && DM().ContractKind(m_num) == 2;
    if (m_sofiRem)
        SetReportTopMargin(this, 30);
    m_row = 0;
    m_previousBillReached = false;
    // A warning is shown once per printout (its dry runs included).
    if (!m_ctrl || m_ctrl->Preparations() <= 1)
        m_warned.clear();

    // Must run before Export, CheckMessage and the lines are read, as all three are taken from its
    // result.
    m_lines.Compute(m_num);
    for (const auto &value : m_lines.Export)
        m_export.push_back(value);
    if (!m_lines.CheckMessage.isEmpty()) {
        // For ordinary users the exception ends the preparation here, before the remarks and
        // columns are set. The superuser goes on, with the warning in both titles.
        if (!DM().Ui().IsSuperUser())
            throw NukError(QStringLiteral("NukExc_") + m_lines.CheckMessage);
        const QString warning = QStringLiteral("שים לב !!! ") + m_lines.CheckMessage;
        if (m_warned != warning) {
            m_warned = warning;
            DM().Ui().ShowMessage(warning);
        }
        aKoteret1->Caption = warning;
        aKoteret2->Caption = warning;
    }
    fillRemarks(m_num);
    applyColumns();
}

// Writes under the keys of the last preparation, not those of the current table row. The list is
// emptied afterwards, so a second call writes nothing until the page is prepared again. Clearing
// m_warned lets the next printout show its warning anew.
void THHRep_Sikum::WriteExportValues()
{
    m_warned.clear();
    if (m_export.empty())
        return;
    for (const auto &[column, value] : m_export)
        ExportHHSetValue(DM().DB, m_pr, m_tpr, m_num, column, value);
    m_export.clear();
}

void THHRep_Sikum::MarkPrinted()
{
    // Stations hold back the mark only when the controller, its engine and the bills table all
    // exist; if one is missing, the bill counts as free of approval and is marked.
    if (m_ctrl && m_ctrl->Engine && m_ctrl->Engine->BillStationCount() != 0 && DM().Tb_HH
        && !m_ctrl->Engine->IsFullySigned(*DM().Tb_HH))
        return;
    // Taken from the current row and not from m_pr and m_num, so the table must still stand on the
    // printed bill.
    const QString pr = CurrentText(DM().Tb_HH, "Pr"), tpr = CurrentText(DM().Tb_HH, "Tpr");
    const QString num = CurrentText(DM().Tb_HH, "Num");
    if (pr.isEmpty() || num.isEmpty())
        return;
    // The bill's edit rules (a bill moved to accounting refuses edits) do
    // not apply to the printed mark.
    ExecBound(DM().DB, QStringLiteral("UPDATE ctHH SET WasPrinted=1 WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
              {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), num.toInt()}});
    // The update goes straight to the database, so the loaded bills are refreshed to show the
    // mark, and the user's row is kept.
    DM().RefreshBillsKeepRow();
}

// The callbacks hold plain references to the controller and the page, so both must live as long as
// these can be called. Call it once per controller, since a second call would add another export
// writer and another print handler.
void THHRep_Sikum::Attach(THHctrl &ctrl)
{
    m_ctrl = &ctrl;
    ctrl.RegisterPage(QStringLiteral("HHRep_Sikum"), this);
    FillTitles = [&ctrl](TQRLabel *a, TQRLabel *b, TQRLabel *c, TQRLabel *d) { ctrl.HHRep_Perut->FillPageTitles(a, b, c, d); };
    ctrl.ExportWriters.push_back([this] { WriteExportValues(); });
    // The page list is checked when printing ends, not now, so a printout without the summary page
    // leaves the bill unmarked.
    auto printed = [this, &ctrl] {
        if (ctrl.PageNames().contains(QStringLiteral("HHRep_Sikum")))
            MarkPrinted();
    };
    // The existing handler is copied and called first, so handlers set by others keep working.
    // Assigning without it would silently drop them.
    auto previous = ctrl.HHRep->AfterPrintToPrinter;
    ctrl.HHRep->AfterPrintToPrinter = [previous, printed](TQRCompositeReport &c) {
        if (previous)
            previous(c);
        printed();
    };
    // A print from the preview window.
    connect(ctrl.HHRep->QRPrinter(), &TQRPrinter::afterPrint, this, printed);
}
