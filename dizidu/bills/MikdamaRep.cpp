/*
 * Prints the payment order for a contract's advance as a one-band A4 report and shows it in a
 * modal preview. TBills::PrintAdvancePaymentOrder checks the current advance and starts the
 * report; the constructor builds empty labels from two tables, and beforePrint fills them just
 * before output. The contract and advance numbers come from the data module's current rows, so
 * those cursors must stay on the wanted records until the preview ends. The advance itself is read
 * again through the report's own query. Preparing the order can also write to the database,
 * because a missing VAT rate is stored then.
 */
#include "MikdamaRep.h"

#include "Bills.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "business/CustomerNumber.h"
#include "business/ItemPrices.h"
#include "business/MainProgramLookups.h"
#include "business/SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MddLib.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/ReportLogo.h"
#include "ui/reports/NukPrev.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

namespace {

// Caption and value rows, right to left as designed (a Hebrew page keeps
// them so; an English one is mirrored).
struct TLine
{
    // The name is the key by which labels are found again, so it is never printed. The Hebrew text
    // is read as UTF-8 and the English as Latin-1, so the English must stay within Latin-1.
    const char *name, *hebrew, *english;
};

// The order here is the printed order from top to bottom. Each entry yields a caption label and a
// value label, and a new entry also needs a setValue call in beforePrint or its value stays blank.
// Repeated English texts such as "Total" do no harm, since lookup goes by name.
const TLine kLines[] = {
    {"Pr", "פרויקט:", "Project"},
    {"Tpr", "תת פרויקט:", "Contract"},
    {"Tkz", "סה\"כ חוזה:", "Total"},
    {"Kbl", "קבלן:", "Contractor"},
    {"Mdd", "מדד חוזה:", "index"},
    {"Basis", "חודש בסיס:", "Base"},
    {"Mik", "מקדמה מס':", "Payment No."},
    {"Tot", "סכום:", "Total"},
    {"TarBasis", "בסיס:", "Base"},
    {"Refund", "החזר חודשי:", "Refund %"},
    {"MoedTash", "מועד תשלום:", "Payment Date"},
    {"Rem", "הערות:", "Remarks"},
    {"Debit", "לחובת חשבון:", "To Debit"},
    {"Credit", "לזכות חשבון:", "To Credit"},
    {"Pay", "סה\"כ לתשלום", "Total"},
    {"Vat", "מע\"מ", "VAT"},
    {"PayWithVat", "סה\"כ לתשלום כולל מע\"מ", "Total With VAT"},
};

// These entries get a caption only, with no value label, so setValue must not be called with their
// names. They share the "Caption_" prefix with kLines, so a name may not occur in both tables.
const TLine kApprovals[] = {
    {"Approvals", "אישורים", "Approvals"}, {"Checked", "בדיקה:", "Checked By"}, {"Approved", "אישור:", "Approved By "},
    {"Date", "תאריך", "Date"},             {"Name", "שם", "Name"},               {"Role", "תפקיד", "Role"},
    {"Signature", "חתימה", "Signature"},
};

} // namespace

// Lays out the labels without any text, since captions and values are set in beforePrint.
// Positions follow from the running top: 4 + 40 for the title, 17 rows of 24, a gap of 20, 7 rows
// of 22 and a margin of 10 give a band height of 636.
TMikdamaRep::TMikdamaRep(TDM &dm, QObject *owner)
    : TQuickRep(owner), m_dm(dm), m_query(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    setObjectName(QStringLiteral("MikdamaRep"));
    PaperSize = QPageSize(QPageSize::A4);
    Orientation = QPageLayout::Portrait;
    PrintIfEmpty = false;
    Font = QFont(QStringLiteral("Tahoma"), 10);
    m_query->SetName(QStringLiteral("Query"));
    // The four key values select the advance's record, and the detail band is printed once per
    // record of this query.
    m_query->SQL.Assign({QStringLiteral("SELECT * FROM ctMikdamot WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND Mik=:Mik")});
    SetDataSet(m_query.get());

    TQRBand &detail = AddBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
    double top = 4;
    auto &title = detail.Add<TQRLabel>(QStringLiteral("Title"));
    title.Left = 0;
    title.Width = 718;
    title.Top = top;
    title.Alignment = Qt::AlignHCenter;
    title.SetFont(QFont(QStringLiteral("Tahoma"), 14, QFont::Bold));
    top += 40;
    for (const TLine &l : kLines) {
        auto &caption = detail.Add<TQRLabel>(QStringLiteral("Caption_") + QLatin1String(l.name));
        // Captions take 520 to 710 and values 0 to 510, which leaves a gap of 10 between the
        // columns and stays inside the title's width of 718.
        caption.Left = 520;
        caption.Width = 190;
        caption.Top = top;
        auto &value = detail.Add<TQRLabel>(QLatin1String(l.name));
        value.Left = 0;
        value.Width = 510;
        value.Top = top;
        top += 24;
    }
    top += 20;
    for (const TLine &l : kApprovals) {
        auto &caption = detail.Add<TQRLabel>(QStringLiteral("Caption_") + QLatin1String(l.name));
        caption.Left = 520;
        caption.Width = 190;
        caption.Top = top;
        top += 22;
    }
    detail.Height = top + 10;
    BeforePrint = [this](TQuickRep &, bool &print) { beforePrint(print); };
    OnStartPage = [this](TQuickRep &) { DrawReportLogo(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB); };
}

TMikdamaRep::~TMikdamaRep() = default;

// Finds each label by the name the constructor gave it and uses the result unchecked, so both
// places must build the names from the same tables in the same way.
void TMikdamaRep::setCaptions()
{
    RightToLeft = HebrewInterface;
    TQRBand &detail = *BandOf(TQRBandType::rbDetail);
    for (const TLine &l : kLines)
        static_cast<TQRLabel *>(detail.FindItem(QStringLiteral("Caption_") + QLatin1String(l.name)))->Caption =
            LangText(QLatin1String(l.english), QString::fromUtf8(l.hebrew));
    for (const TLine &l : kApprovals)
        static_cast<TQRLabel *>(detail.FindItem(QStringLiteral("Caption_") + QLatin1String(l.name)))->Caption =
            LangText(QLatin1String(l.english), QString::fromUtf8(l.hebrew));
}

// The name must be "Title" or one from kLines, because the label found is used without a null
// check.
void TMikdamaRep::setValue(const char *name, const QString &text)
{
    static_cast<TQRLabel *>(BandOf(TQRBandType::rbDetail)->FindItem(QLatin1String(name)))->Caption = text;
}

// Fills the whole form from the current contract, the current advance and the reread record.
// Setting print to false cancels the output when that record is not found.
void TMikdamaRep::beforePrint(bool &print)
{
    if (!m_captionsSet) {
        setCaptions();
        m_captionsSet = true;
    }
    TDataSet *tpr = m_dm.Tb_Tpr;
    TDataSet *adv = m_dm.Tb_Mikdamot;
    const QString pr = CurrentText(tpr, "Pr"), contract = CurrentText(tpr, "Tpr");
    const int mik = CurrentText(adv, "Mik").toInt();
    SetLogoTopMargin(this, pr, QString(), m_dm.DB);
    // Closes the query first so that it can run a second time and pick up the rate stored below.
    // Advances are looked up under Num 0.
    const auto open = [&] {
        m_query->Close();
        m_query->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        m_query->ParamByName(QStringLiteral("Tpr")).SetAsString(contract);
        m_query->ParamByName(QStringLiteral("Num")).SetAsInteger(0);
        m_query->ParamByName(QStringLiteral("Mik")).SetAsInteger(mik);
        m_query->Open();
    };
    open();
    if (m_query->IsEmpty()) {
        print = false;
        return;
    }
    // Only an empty rate is filled in, using the contract's rate as of today; a stored one, even
    // zero, is kept, so later orders repeat the same percentage. The reopening after the commit is
    // needed because the rate is read from m_query further down.
    if (m_query->FieldByName(QStringLiteral("Mam")).IsNull()) {
        // The advance's VAT rate is fixed by its first order.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("UPDATE ctMikdamot SET Mam=:Mam WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND Mik=:Mik");
        q->ParamByName(QStringLiteral("Mam")).SetAsFloat(
            m_dm.GetContractVatPct(pr, contract, 0, WallClock(QDate::currentDate())));
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(contract);
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(0);
        q->ParamByName(QStringLiteral("Mik")).SetAsInteger(mik);
        DbTransaction t(RequireConnection(m_dm.DB));
        q->ExecSQL();
        t.commit();
        open();
    }
    const TDataSet &row = *m_query;
    const double tot = row.FieldByName(QStringLiteral("Tot")).AsFloat();
    const double vat = row.FieldByName(QStringLiteral("Mam")).AsFloat();
    const QString format = m_dm.AmountFormat();

    // All four conditions must hold for the warning title to replace the order number. The amounts
    // below are printed in either case.
    const bool notForPayment = GetSetupValue(m_dm.DB, QStringLiteral("ctForceEishurHH")).toInt() != 0
                               && row.FieldByName(QStringLiteral("Meushar")).AsInteger() == 0
                               && m_dm.ContractKind(m_dm.Ui().SelectedBillNumber()) == 2 && !m_dm.IsCustomer1270();
    // For project 12, contract 3 and advance 2 the normal title ends in "12/3-2".
    setValue("Title", notForPayment
                          ? LangText(QStringLiteral("*** Advance payment Was Not Approved - Not For Payment ***"),
                                     QStringLiteral("*** מקדמה לא מאושרת - לא לתשלום ***"))
                          : LangText(QStringLiteral("Advance Payment Order Number "), QStringLiteral("הוראת תשלום למקדמה מס' "))
                                + pr + QLatin1Char('/') + contract + QLatin1Char('-') + QString::number(mik));
    setValue("Pr", pr + QStringLiteral(" - ") + m_dm.GetPrColumn(pr, QStringLiteral("Teur")));
    setValue("Tpr", contract + QStringLiteral(" - ") + CurrentText(tpr, "Teur"));
    setValue("Tkz", FormatFloatPattern(format, m_dm.Bills->ContractTkz()));
    setValue("Kbl", CurrentText(tpr, "Hoz_KblName"));
    // Text that is empty or not a number converts to 0, which leaves the value blank instead of
    // looking up a description.
    const int mdd = CurrentText(tpr, "Hoz_Mdd").toInt();
    setValue("Mdd", mdd == 0 ? QString() : QString::number(mdd) + QStringLiteral(" - ") + IndexDescription(m_dm.DB, mdd));
    setValue("Basis", MonthYearShortStr(tpr->FieldByName(QStringLiteral("Hoz_MddTarBasis")).Value())
                          + QStringLiteral("   ") + LangText(QStringLiteral("Value"), QStringLiteral("ערך:")) + QLatin1Char(' ')
                          + CurrentText(tpr, "Hoz_MddValBasis"));
    setValue("Mik", QString::number(mik));
    setValue("Tot", FormatFloatPattern(format, tot));
    setValue("TarBasis", MonthYearShortStr(row.FieldByName(QStringLiteral("TarBasis")).Value()) + QStringLiteral("   ")
                             + LangText(QStringLiteral("Value"), QStringLiteral("ערך:")) + QLatin1Char(' ')
                             + row.FieldByName(QStringLiteral("MddVal")).AsString());
    setValue("Refund", CurrentText(tpr, "Hoz_Mik"));
    const TField &moed = row.FieldByName(QStringLiteral("MoedTash"));
    setValue("MoedTash", moed.IsNull() ? QString() : ToWallClock(moed.AsDateTime()).date().toString(QStringLiteral("dd/MM/yyyy")));
    setValue("Rem", row.FieldByName(QStringLiteral("Rem")).AsString());
    // The accounting code of the contract's resource, as the bookkeeping
    // system knows it (no contractor on the advance's own line).
    QString debit = FormatMashHHCode(m_dm.DB, 0, GetCustomerNumber(m_dm.DB), GetMashHH(m_dm.DB, CurrentText(tpr, "Mash")),
                                     pr);
    // For these customers a filled ExpensePr replaces the accounting code with two lines, group
    // and item, each with its description.
    const QString expensePr = CurrentText(tpr, "ExpensePr");
    if (m_dm.IsCustomer1000Or1070() && !expensePr.isEmpty()) {
        // The expense system's group and clause of the contract's line.
        const QString grp = CurrentText(tpr, "ExpenseGrp"), saif = CurrentText(tpr, "ExpenseSaif");
        // Serves both the group and the item query. The item parameter is set only when the SQL
        // mentions it, as the group query has no such parameter. With no matching record the
        // description is empty and the code stands alone.
        const auto teur = [&](const QString &sql) {
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << sql;
            q->ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(expensePr.toInt());
            q->ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(grp);
            if (sql.contains(QLatin1String(":ExpenseSaif")))
                q->ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(saif);
            q->Open();
            return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Teur")).AsString();
        };
        debit = LangText(QStringLiteral("Group: "), QStringLiteral("קבוצה: ")) + grp + QStringLiteral(" - ")
                + teur(QStringLiteral("SELECT Teur FROM zoredavov.ExpenseGrpInPr WHERE Pr=:ExpensePr AND "
                                      "ExpenseGrp=:ExpenseGrp"))
                + QLatin1Char('\n') + LangText(QStringLiteral("Item: "), QStringLiteral("סעיף: ")) + saif
                + QStringLiteral(" - ")
                + teur(QStringLiteral("SELECT Teur FROM zoredavov.ExpenseSaifInPr WHERE Pr=:ExpensePr AND "
                                      "ExpenseGrp=:ExpenseGrp AND ExpenseSaif=:ExpenseSaif"));
    }
    setValue("Debit", debit);
    setValue("Credit", GetSpkHHCode(m_dm.DB, CurrentText(tpr, "Hoz_KblCode").toInt(), pr));
    setValue("Pay", FormatFloatPattern(format, tot));
    // The rate can differ between advances, so this caption is rewritten on each run. It must come
    // after setCaptions, which would otherwise overwrite it with the plain text.
    static_cast<TQRLabel *>(BandOf(TQRBandType::rbDetail)->FindItem(QStringLiteral("Caption_Vat")))->Caption =
        LangText(QStringLiteral("VAT"), QStringLiteral("מע\"מ")) + QLatin1Char(' ') + QString::number(vat) + QLatin1Char('%');
    // The rate is a percentage added on top of the amount: 1000 at 17 gives 170 here and 1170 as
    // the total on the next line.
    setValue("Vat", FormatFloatPattern(format, tot * vat / 100));
    setValue("PayWithVat", m_dm.Bills->AdvancePaymentAmountText(mik, tot * (vat + 100) / 100));
}

// Returns silently when there is no open advance list or it is empty. An advance already moved to
// accounting is refused with a message and then NukAbort, so the caller's remaining steps are
// skipped too.
void TBills::PrintAdvancePaymentOrder()
{
    TDataSet *adv = m_dm.Tb_Mikdamot;
    if (!adv || !adv->Active() || adv->IsEmpty())
        return;
    if (adv->FieldByName(QStringLiteral("MovedToHH")).AsBoolean()) {
        m_dm.Ui().ShowMessage(LangText(QStringLiteral("Transferred To Accounting."),
                                       QStringLiteral("הועבר להנהח\"ש לא ניתן להפיק הוראת תשלום.")));
        throw NukAbort();
    }
    // The report lives on the stack, which works because PreviewModal returns only once the
    // preview is closed.
    TMikdamaRep report(m_dm);
    InstallNukPreview();
    report.PreviewModal();
}
