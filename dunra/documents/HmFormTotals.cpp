// The invoice window's totals: those shown, the typed totals checked
// against the lines, and the log of their changes.
#include "HmForm.h"
#include "GuardedAction.h"

#include "CopyOrder.h"
#include "CopyTm.h"
#include "DM.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceLineRules.h"
#include "InvoiceFormServices.h"
#include "InvoicePrintRequest.h"
#include "NoteRules.h"
#include "RowValues.h"
#include "UpdateMainInfo.h"
#include "HmFrame.h"
#include "PizulHm.h"

#include "business/ApprovalEngine.h"
#include "business/ItemPrices.h"
#include "business/FormHelpers.h"
#include "ui/grid/GridStyle.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/DateForm.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/ScanForm.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/SupplierItemSearch.h"
#include "ui/reports/NukQuickRep.h"

#include <QDateTime>
#include <QCheckBox>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <cmath>

namespace Dunra {

using namespace RowValues;

namespace {

QString money(double v)
{
    return FormatNumberRtl(2, v);
}

} // namespace

// ---------------------------------------------------------------- totals

void THmForm::ShowTotals()
{
    // The sums are kept in the Totals member as well as shown; CheckEnteredTotals compares the
    // typed values against them.
    Totals = m_dm.InvoiceViews->InvoiceTotals();
    Edit1->setText(money(Totals.Submitted));
    Edit2->setText(money(Totals.Approved));
    Edit3->setText(money(Totals.VatApproved));
    Edit4->setText(money(Totals.ApprovedWithVat));
    Edit5->setText(money(Totals.VatSubmitted));
    Edit6->setText(money(Totals.SubmittedWithVat));
    // Run on every move of the invoice: the file box and the coding follow.
    ShowFileIndicator();
    ShowCodingStatus();
}

// Compares the totals typed in the header with those computed from the lines. Returns true when
// the caller may go on, either because nothing differs beyond its tolerance or because the user
// agreed to each difference. formShowing only chooses the wording of the question: closing the
// form or approving the invoice.
bool THmForm::CheckEnteredTotals(bool formShowing)
{
    // Refreshes Totals first; the table of checks below copies its values, so it must be built
    // after this call.
    ShowTotals();
    TDataSet &hm = *m_dm.Tb_Hm2;
    // When this is on, a difference ends the check with a message and no choice. When it is off,
    // the user is asked whether to continue.
    const bool refuse = GetSetupValue(m_dm.DB, QStringLiteral("EnterMugashAllowClose")).toBool();
    const QString ending = formShowing ? QStringLiteral(" - האם בכל זאת לסגור את טופס החשבונית?")
                                       : QStringLiteral(" - האם בכל זאת לאשר את החשבונית?");
    struct Check {
        const char *setting, *delta, *field;
        double computed;
        const char *text;
    };
    // One row for each typed total: the setting that turns the check on, the setting with its
    // tolerance, the header field, the computed value and the message. A further check needs only
    // another row.
    const Check checks[] = {
        {"EnterTotMugashWithMam", "TotMugashWithMamDelta", "TotMugashWithMam", Totals.SubmittedWithVat,
         "סה\"כ ערך חשבונית כולל מע\"מ שונה מערך מחושב"},
        {"EnterMamMugash", "MamMugashDelta", "MamMugash", Totals.VatSubmitted, "סה\"כ מע\"מ שונה מערך מחושב"},
    };
    for (const Check &c : checks) {
        if (!GetSetupValue(m_dm.DB, QLatin1String(c.setting)).toBool())
            continue;
        // An unset tolerance skips the check, while a tolerance of 0 demands equality to the
        // agora. With 0.05 allowed and 117.00 computed, a typed 117.05 passes, and 117.06 is
        // reported because 0.06 is more than 0.05.
        const QVariant delta = GetSetupValue(m_dm.DB, QLatin1String(c.delta));
        if (!delta.isValid() || delta.isNull() || delta.toString().isEmpty())
            continue;
        // Compared in agorot: a difference equal to the tolerance passes.
        if (RoundTo(2, std::fabs(D(hm, c.field) - c.computed)) <= RoundTo(2, delta.toDouble()))
            continue;
        const QString text = QString::fromUtf8(c.text);
        if (refuse) {
            m_dm.Ui().ShowMessage(text + QLatin1Char('.'));
            return false;
        }
        // The default answer is No, so a hasty Enter does not accept the difference. After a Yes
        // the loop goes on, and a second difference is asked about separately.
        if (!m_dm.Ui().AskYesNoDefNo(text + ending))
            return false;
    }
    return true;
}

// Adds a row to HmLog when the invoice's sums differ from those in its last row, so repeated
// closing without a change of money adds nothing.
void THmForm::LogTotalsChange()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    // A row still being inserted is not stored yet, so there is no saved invoice for a log row to
    // belong to.
    if (!hm.Active() || hm.IsEmpty() || hm.State() == TDataSetState::dsInsert)
        return;
    const QString pr = S(hm, "Pr"), hmNum = S(hm, "Hm");
    const int spk = I(hm, "Spk");
    // Shared by the query and the insert, so both use the same key. The query names each parameter
    // twice, but they are bound by name and set once.
    auto bind = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q.ParamByName(QStringLiteral("Hm")).SetAsString(hmNum);
    };
    auto last = NewSpeedQuery(m_dm.DB);
    last->SQL << QStringLiteral("SELECT Num,TotMugash,TotMeushar FROM HmLog WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm "
                                "AND Num=(SELECT MAX(Num) FROM HmLog WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm)");
    bind(*last);
    last->Open();
    auto value = [&](const char *name) { return last->FieldByName(QLatin1String(name)).AsFloat(); };
    // With no earlier row the number and both last sums are 0. A new invoice whose sums are still
    // zero is therefore not logged; its first row, number 1, appears once there is money on it.
    const int num = last->Eof() ? 0 : int(value("Num"));
    const double lastSubmitted = num > 0 ? value("TotMugash") : 0, lastApproved = num > 0 ? value("TotMeushar") : 0;
    double billed = 0, submitted = 0;
    // The approved side comes back first and the submitted side second. Below, billed is matched
    // with TotMeushar and submitted with TotMugash, and swapping them would log a change that
    // never happened.
    m_dm.InvoiceLines->GetInvoiceSums(billed, submitted, true);
    // Sums summed again in another order differ in their last bits: the log
    // records a change of money, to the agora.
    if (RoundTo(2, submitted) == RoundTo(2, lastSubmitted) && RoundTo(2, billed) == RoundTo(2, lastApproved))
        return;
    auto ins = NewSpeedQuery(m_dm.DB);
    ins->SQL << QStringLiteral("INSERT INTO HmLog (Pr,Spk,Hm,Num,TotMugash,TotMeushar,UserName,Tar)")
             << QStringLiteral("VALUES (:Pr,:Spk,:Hm,:Num,:TotMugash,:TotMeushar,:UserName,LOCALTIMESTAMP)");
    bind(*ins);
    // Rows are numbered within the invoice. If row 3 holds 500.00 submitted and the lines now give
    // 520.00, row 4 is added with 520.00. Its time is taken from the database, not from this
    // computer.
    ins->ParamByName(QStringLiteral("Num")).SetAsInteger(num + 1);
    ins->ParamByName(QStringLiteral("TotMugash")).SetAsFloat(submitted);
    ins->ParamByName(QStringLiteral("TotMeushar")).SetAsFloat(billed);
    ins->ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().UserName());
    ins->ExecSQL();
}

// Shows the log rows of the current invoice, newest first, in a pick list.
void THmForm::ShowChangeLog()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return;
    // The pick list waits for the user's choice: the query outlives it.
    auto q = NewDbQuery(m_dm.DB);
    // Outer joins keep a log row whose user, project or supplier is not found, and COALESCE then
    // shows the stored code in place of the name.
    q->SetSQL({QStringLiteral("SELECT a.*,CAST(COALESCE(b.FullName,a.UserName) AS varchar(50)) AS FullName,"
                              "CAST(COALESCE(c.Teur,a.PrevPr) AS varchar(50)) AS PrevPrTeur,"
                              "CAST(COALESCE(d.Name,CAST(a.PrevSpk AS varchar(50))) AS varchar(50)) AS PrevSpkTeur"),
               QStringLiteral("FROM HmLog a LEFT OUTER JOIN dbkbl.Users b ON (a.UserName=b.UserName) "
                              "LEFT OUTER JOIN Pr c ON (a.PrevPr=c.Pr) LEFT OUTER JOIN Spk d ON (a.PrevSpk=d.Spk)"),
               QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm"), QStringLiteral("ORDER BY a.Tar DESC")});
    // The position of the ORDER BY line in the list above, counted from 0. Adding or removing a
    // line before it means changing this number too.
    q->OrederByLineNum = 3;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->Open();
    // The captions are set on the fields of the opened query, in English and Hebrew, with LangText
    // choosing between them.
    const std::tuple<const char *, const char *, const char *> labels[] = {
        {"FullName", "User name", "שם משתמש"},          {"TotMugash", "Total submitted", "סה\"כ מוגש"},
        {"TotMeushar", "Total approved", "סה\"כ מאושר"}, {"PrevSpkTeur", "Previous supplier", "ספק קודם"},
        {"PrevPrTeur", "Previous project", "פרויקט קודם"}, {"Tar", "Date", "תאריך"}};
    for (const auto &[name, english, hebrew] : labels)
        F(*q, name).DisplayLabel = LangText(english, hebrew);
    // The lower left corner of the button in screen coordinates, so the list opens right under it.
    const QPoint at = NukListBtn9->mapToGlobal(QPoint(0, NukListBtn9->height()));
    THlp *hlp = THlp::GetFreeHelpForm();
    // Column names and widths are two parallel lists, six entries each: Tar gets 120, FullName
    // 100, and so on. A column added to one needs a width in the other.
    hlp->ShowHelpList(nullptr, *q, {}, {}, QStringLiteral("Tar;FullName;TotMugash;TotMeushar;PrevSpkTeur;PrevPrTeur"),
                      QStringLiteral("120;100;80;80;100;100"), at.x(), at.y(), true);
}

} // namespace Dunra
