// TBills: the framework bills of a framework contract — free lines typed by
// the user, a bill row per payment order beside the regular bill of the same
// number, which the rebuild derives from them. The approval state lives on
// the regular bill; the framework bill row shows it and writes it back
// inside its own write.
#include "Bills.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "business/MainProgramLookups.h"
#include "business/ServerServices.h"
#include "business/SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/db/WallClock.h"

namespace {

// The signature date of the highest signed station of the regular bill,
// else the regular bill's date.
QString lastHatimaOfBill()
{
    // The expression is wrapped from the inside out, so station 9 is asked first and c.Tar last.
    // With stations 1 and 3 signed, Tar_htm9 to Tar_htm4 are null and Tar_htm3 is the result.
    QString e = QStringLiteral("c.Tar");
    for (int i = 1; i <= 9; ++i)
        e = QStringLiteral("COALESCE(c.Tar_htm%1,%2)").arg(i).arg(e);
    return e;
}

// The caller passes the alias with its dot, so ("htm", "c.") yields "c.htm1,c.htm2,…,c.htm9",
// ready to follow a comma in the select list.
QString signerColumns(const char *prefix, const char *alias)
{
    QStringList c;
    for (int i = 1; i <= 9; ++i)
        c << QStringLiteral("%1%2%3").arg(QLatin1String(alias), QLatin1String(prefix)).arg(i);
    return c.join(QLatin1Char(','));
}

// Throwing NukAbort after the message is what stops the pending edit, post or delete. The function
// never returns, so callers need no return after it.
[[noreturn]] void refuse(TDM &dm, const QString &english, const QString &hebrew)
{
    dm.Ui().ShowMessage(LangText(english, hebrew));
    throw NukAbort();
}

// Runs a one-value query whose result column must be named V. The Num argument is bound only when
// the text mentions :Num; otherwise it is ignored.
QVariant scalar(TDatabase *db, const QString &sql, const QString &pr, const QString &tpr, int num = 0)
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    if (sql.contains(QLatin1String(":Num")))
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    // No row gives an invalid QVariant, which callers use as an existence test with isValid(). An
    // aggregate such as MAX or SUM without GROUP BY returns a row even over nothing, so those
    // callers convert the null to 0 instead.
    return q->Eof() ? QVariant() : q->FieldByName(QStringLiteral("V")).Value();
}

// The fields a user with the right to update a signed bill's details may
// still change.
const char *const kSignedEditable[] = {"WorkMon", "Tar", "MoedTash", "Rem", "MisHeshbonit", "Hakzaa"};

} // namespace

// The empty last line is a placeholder: OpenFrameworkBills hands its index to the table as the
// place for the ORDER BY, so any line added here must go before it.
QStringList TBills::FrameworkBillsSql()
{
    const QString hatima = lastHatimaOfBill();
    // The ctHH columns come through an outer join, so a framework bill without its regular bill
    // still appears, with nulls. HatimaDays counts from the later of the last signature and
    // LastSeruv: signed on the 5th, LastSeruv on the 10th, today the 15th gives 5. A null
    // LastSeruv fails the comparison and leaves the signature date.
    return {QStringLiteral("SELECT a.*, b.Shk AS Shk,c.Meushar AS Meushar,c.Meushar0 AS Meushar0,c.MovedToHH AS MovedToHH"),
            QStringLiteral("       ,") + signerColumns("htm", "c."),
            QStringLiteral("       ,") + signerColumns("Tar_htm", "c.") + QStringLiteral(",c.LastSeruv"),
            QStringLiteral("       ,") + signerColumns("User_htm", "c."),
            QStringLiteral("       ,") + hatima + QStringLiteral(" AS LastHatima,")
                + QStringLiteral("CAST(LOCALTIMESTAMP AS date)-CAST(CASE WHEN %1<c.LastSeruv THEN c.LastSeruv ELSE %1 "
                                 "END AS date) AS HatimaDays")
                      .arg(hatima),
            QStringLiteral("       ,") + EikuvSqlExpr(QStringLiteral("c")) + QStringLiteral(" AS Eikuv"),
            QStringLiteral(" FROM"),
            QStringLiteral("  ctHHFW a"),
            QStringLiteral("LEFT OUTER JOIN"),
            QStringLiteral("  (SELECT Pr,Tpr,Num,SUM(Prc*Kam) AS Shk FROM ctHHFWDet WHERE Pr=:Pr AND Tpr=:Tpr "
                           "GROUP BY Pr,Tpr,Num) b"),
            QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
            QStringLiteral("LEFT OUTER JOIN"),
            QStringLiteral("  ctHH c"),
            QStringLiteral("ON (a.Pr=c.Pr AND a.Tpr=c.Tpr AND a.Num=c.Num)"),
            QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr"),
            QString()};
}

// Reopens bills, lines and files from the database, puts the cursor back where it was, and then
// refreshes the contract-wide figures. Called after line changes, because the sums are computed by
// the server and not by the open datasets.
void TBills::OpenFrameworkBills()
{
    TNukTable &fw = *m_dm.Tb_HHFW;
    TNukTable &det = *m_dm.Tb_HHFWDet;
    // The keys have to be read before the tables close. An inactive or empty table leaves a null
    // variant, and the matching Locate is then skipped.
    const QVariant num = fw.Active() && !fw.IsEmpty() ? fw.FieldByName(QStringLiteral("Num")).Value() : QVariant();
    const QVariant ln = det.Active() && !det.IsEmpty() ? det.FieldByName(QStringLiteral("Ln")).Value() : QVariant();
    m_dm.Tb_Files->Close();
    det.Close();
    fw.Close();
    const QStringList lines = FrameworkBillsSql();
    fw.ConstSQL = true;
    fw.SQL.Assign(lines);
    // The index is zero-based, so size minus one is the blank line that ends FrameworkBillsSql.
    fw.OrederByLineNum = int(lines.size()) - 1;
    fw.SetTableNameForOrderBy(QStringLiteral("-1"));
    fw.Descending = true;
    fw.SetIndexFieldNames(QStringLiteral("Pr;Tpr;Num"));
    // These columns are computed or belong to ctHH, not to ctHHFW, so they must stay out of the
    // row's own update. A column added to the select from anywhere but "a" needs its name here
    // too; the signature fields reach ctHH through WriteFrameworkSignaturesToBill.
    fw.UnUpdatebleFields = QStringLiteral(
        "Shk;Meushar;Meushar0;MovedToHH;htm1;htm2;htm3;htm4;htm5;htm6;htm7;htm8;htm9;Tar_htm1;Tar_htm2;Tar_htm3;"
        "Tar_htm4;Tar_htm5;Tar_htm6;Tar_htm7;Tar_htm8;Tar_htm9;LastSeruv;User_htm1;User_htm2;User_htm3;User_htm4;"
        "User_htm5;User_htm6;User_htm7;User_htm8;User_htm9;LastHatima;HatimaDays;Eikuv");
    fw.ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    fw.ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    fw.Open();
    // The bill is positioned before the lines are opened, since Ln starts again at 1 in every bill
    // and identifies a line only within its bill.
    if (!num.isNull())
        fw.Locate(QStringLiteral("Num"), num);
    det.Open();
    if (!ln.isNull())
        det.Locate(QStringLiteral("Ln"), ln);
    m_dm.Tb_Files->Open();

    // Sums the lines of all the contract's bills, not just the current one. With no lines SUM is
    // null and the total becomes 0.
    const double total = scalar(m_dm.DB,
                                QStringLiteral("SELECT SUM(b.Prc*b.Kam) AS V FROM ctHHFW a INNER JOIN ctHHFWDet b ON "
                                               "(a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num) WHERE a.Pr=:Pr AND a.Tpr=:Tpr"),
                                pr(), tpr())
                             .toDouble();
    FrameworkTotalText = FormatFloatPattern(m_dm.AmountFormat(), total);
    m_dm.FrameworkTotalText = FrameworkTotalText;
    // Only the presence of a row matters here; the value selected is not used.
    FrameworkSpacesShown =
        scalar(m_dm.DB, QStringLiteral("SELECT Pr AS V FROM TprFW_Sp WHERE Pr=:Pr AND Tpr=:Tpr LIMIT 1"), pr(), tpr()).isValid();
    m_dm.FrameworkSpacesShown = FrameworkSpacesShown;
    // Emitted last, so that listeners find the reopened tables and both new figures in place.
    Q_EMIT m_dm.FrameworkBillsShown();
}

// Removes the regular bill, its index summary and its reports for the current framework bill's
// number. The framework row itself is left to the dataset's own delete, and the remaining derived
// tables are handled by the rebuild that follows in Tb_HHFWAfterDelete.
void TBills::DeleteFrameworkBillRows()
{
    const int num = int(m_dm.Tb_HHFW->FieldByName(QStringLiteral("Num")).AsInteger());
    DbTransaction t(RequireConnection(m_dm.DB));
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
           << QStringLiteral("DELETE FROM ctHH_Mdd_Rikuz WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
           << QStringLiteral("DELETE FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->ExecSQL();
    t.commit();
    m_dm.FrameworkBillsChanged = true;
}

// Copies MisHeshbonit and Hakzaa from the current framework bill to the regular bill, where the
// first is stored as Heshbonit. The key comes from the row itself, and a bill with no ctHH row yet
// simply updates nothing.
void TBills::WriteFrameworkBillInvoice()
{
    TNukTable &fw = *m_dm.Tb_HHFW;
    DbTransaction t(RequireConnection(m_dm.DB));
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE ctHH SET Heshbonit=:Heshbonit, Hakzaa=:Hakzaa WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Heshbonit")).SetValue(fw.FieldByName(QStringLiteral("MisHeshbonit")).Value());
    q->ParamByName(QStringLiteral("Hakzaa")).SetValue(fw.FieldByName(QStringLiteral("Hakzaa")).Value());
    q->ParamByName(QStringLiteral("Pr")).SetAsString(fw.FieldByName(QStringLiteral("Pr")).AsString());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(fw.FieldByName(QStringLiteral("Tpr")).AsString());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(int(fw.FieldByName(QStringLiteral("Num")).AsInteger()));
    q->ExecSQL();
    t.commit();
    m_dm.FrameworkBillsChanged = true;
}

void TBills::WriteFrameworkSignaturesToBill(TQuery &row)
{
    // Runs inside the framework bill's write: a failure here fails the post.
    QStringList set;
    // Builds 27 assignments, three prefixes for nine stations, to which the three single columns
    // are added below. Each parameter has the name of its column, which the binding loop relies
    // on.
    for (const char *prefix : {"htm", "Tar_htm", "User_htm"})
        for (int i = 1; i <= 9; ++i)
            set << QStringLiteral("%1%2=:%1%2").arg(QLatin1String(prefix)).arg(i);
    set << QStringLiteral("LastSeruv=:LastSeruv") << QStringLiteral("Meushar=:Meushar")
        << QStringLiteral("Meushar0=:Meushar0");
    // No transaction is opened here, unlike in WriteFrameworkBillInvoice, because the write
    // belongs to the framework bill's own.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE ctHH SET ") + set.join(QLatin1Char(','))
           << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    // The same list drives the SQL and the binding, so a column added to it is bound
    // automatically. The text left of "=" is both field and parameter name: "Tar_htm3=:Tar_htm3"
    // gives "Tar_htm3".
    for (const QString &assignment : set) {
        const QString name = assignment.section(QLatin1Char('='), 0, 0);
        const TField &f = row.FieldByName(name);
        TNukParam &p = q->ParamByName(name);
        // The type is chosen by name: dates for Tar_htm and LastSeruv, text for User_htm, integers
        // for the rest. A null is cleared rather than converted, so a withdrawn signature is
        // stored as null and not as 0 or an empty text. A new column of another type needs its own
        // branch.
        if (name.startsWith(QLatin1String("Tar_htm")) || name == QLatin1String("LastSeruv")) {
            if (f.IsNull())
                p.Clear();
            else
                p.SetAsDateTime(f.AsDateTime());
        } else if (name.startsWith(QLatin1String("User_htm"))) {
            if (f.IsNull())
                p.Clear();
            else
                p.SetAsString(f.AsString());
        } else if (f.IsNull()) {
            p.Clear();
        } else {
            p.SetAsInteger(int(f.AsInteger()));
        }
    }
    q->ParamByName(QStringLiteral("Pr")).SetAsString(row.FieldByName(QStringLiteral("Pr")).AsString());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(row.FieldByName(QStringLiteral("Tpr")).AsString());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(int(row.FieldByName(QStringLiteral("Num")).AsInteger()));
    q->ExecSQL();
    m_dm.FrameworkBillsChanged = true;
}

// ---------------------------------------------------------------- events of a framework bill

void TBills::Tb_HHFWNewRecord(TDataSet &dataSet)
{
    const auto field = [&](const char *name) -> TField & { return dataSet.FieldByName(QLatin1String(name)); };
    field("Pr").SetAsString(pr());
    field("Tpr").SetAsString(tpr());
    // MAX over no bills is null and converts to 0, so the first bill gets number 1.
    const int num = int(scalar(m_dm.DB, QStringLiteral("SELECT MAX(Num) AS V FROM ctHHFW WHERE Pr=:Pr AND Tpr=:Tpr"),
                               pr(), tpr())
                            .toInt())
        + 1;
    field("Num").SetAsInteger(num);
    const QDate today = QDate::currentDate();
    field("Tar").SetAsDateTime(WallClock(today));
    // Defaults to the 15th of the previous month. Going back from a fixed day 15 avoids the
    // shortening of month ends: 31 March becomes 15 March and then 15 February, in January the
    // year steps back as well.
    field("WorkMon").SetAsDateTime(WallClock(QDate(today.year(), today.month(), 15).addMonths(-1)));
    // Bill 1 takes the rate in force today; later bills keep the rate their
    // predecessor was written with.
    if (num == 1) {
        // The flag tells a missing rate from a genuine rate of 0. A missing one only warns; the
        // new bill is still created.
        bool found = false;
        field("AhuzMam").SetAsFloat(GetMamRateAt(m_dm.DB, 1, WallClock(today), &found));
        // No rate in the VAT table for today: the bill would go out at 0 %
        // without a word.
        if (!found)
            m_dm.Ui().ShowMessage(LangText(
                "No VAT rate is defined for %1 in the VAT table; the bill's VAT is 0%. Define the rates in the VAT table.",
                "לא מוגדר שיעור מע\"מ לתאריך %1 בטבלת המע\"מ; מע\"מ החשבון 0%. יש להגדיר את שיעורי המע\"מ בטבלת המע\"מ.")
                                      .arg(today.toString(QStringLiteral("dd/MM/yyyy"))));
    } else
        field("AhuzMam").SetAsFloat(FWBillAhuzMam(num - 1));
    const QString mash = CurrentText(m_dm.Tb_Tpr, "Mash");
    if (!mash.isEmpty())
        field("Mash").SetAsString(mash);
    const QString kbl = CurrentText(m_dm.Tb_Tpr, "Hoz_KblCode");
    const QString kblName = CurrentText(m_dm.Tb_Tpr, "Hoz_KblName");
    // A contractor code other than 0 wins over a bare name. Only the code is set in that case, as
    // the change handler on Kbl looks the name up; the free name is used when the contract has no
    // code.
    if (!kbl.isEmpty() && kbl.toInt() != 0)
        field("Kbl").SetAsInteger(kbl.toInt());
    else if (!kblName.isEmpty())
        field("KblName").SetAsString(kblName);
    field("EikuvHatima").SetAsBoolean(false);
    // Looked up with FindField because the dataset may lack this column; FieldByName is kept for
    // those that must exist.
    if (dataSet.FindField(QStringLiteral("HoraatTash")))
        field("HoraatTash").SetAsBoolean(false);
}

void TBills::Tb_HHFWCalcFields(TDataSet &dataSet)
{
    // What the approval engine and the pages read of a bill: this bill's
    // amount, never final, the contract's round type and descriptions.
    const auto field = [&](const char *name) -> TField & { return dataSet.FieldByName(QLatin1String(name)); };
    // Shk is null for a bill without lines, and the null is passed on to both amount fields as it
    // is.
    const QVariant shk = field("Shk").Value();
    field("TotMiztaber_Mon").SetValue(shk);
    field("ThisMonTash").SetValue(shk);
    field("Sofi").SetAsBoolean(false);
    field("SugSevev").SetValue(ContractSugSevev());
    field("TeurPr").SetAsString(CurrentText(m_dm.Tb_Pr, "Teur"));
    field("TeurTpr").SetAsString(CurrentText(m_dm.Tb_Tpr, "Teur"));
    field("Hoz_KblName").SetAsString(CurrentText(m_dm.Tb_Tpr, "Hoz_KblName"));
}

void TBills::Tb_HHFWDetCalcFields(TDataSet &dataSet)
{
    const TField &prc = dataSet.FieldByName(QStringLiteral("Prc"));
    const TField &kam = dataSet.FieldByName(QStringLiteral("Kam"));
    TField &shk = dataSet.FieldByName(QStringLiteral("Shk"));
    // A line lacking price or quantity shows no amount instead of 0. This agrees with the SQL
    // sums, which skip a null product.
    if (prc.IsNull() || kam.IsNull())
        shk.Clear();
    else
        shk.SetAsFloat(prc.AsFloat() * kam.AsFloat());
}

// Keeps KblName in step with the code. Code 0 counts as no contractor, so clearing the code or
// setting 0 also empties the name.
void TBills::Tb_HHFWKblChange(TField &sender)
{
    TField &name = sender.DataSet()->FieldByName(QStringLiteral("KblName"));
    if (sender.IsNull() || sender.AsInteger() == 0)
        name.Clear();
    else
        name.SetAsString(GetSpkName(m_dm.DB, int(sender.AsInteger())));
}

void TBills::Tb_HHFWKblNameValidate(TField &sender)
{
    const TField &kbl = sender.DataSet()->FieldByName(QStringLiteral("Kbl"));
    // An empty name passes, and so does any name beside a non-zero code. Only a name typed without
    // a code reaches the check below.
    if (sender.IsNull() || !(kbl.IsNull() || kbl.AsInteger() == 0))
        return;
    // A missing, null or zero setting allows free names, except for the customer tested beside it,
    // who must pick from the list whatever the setting says.
    const QVariant force = GetSetupValue(m_dm.DB, QStringLiteral("ctForceSpkFromList"));
    if ((force.isValid() && !force.isNull() && force.toInt() != 0) || m_dm.IsCustomer1270())
        refuse(m_dm, QStringLiteral("Select from list"), QStringLiteral("חובה לבחור קבלן מהרשימה"));
}

// Decides in order: transferred bills first, then the redo right, then the signatures. The order
// matters, because the redo right skips every later check and must not be consulted before the
// transfer test.
void TBills::Tb_HHFWBeforeEdit(TDataSet &dataSet)
{
    if (m_frameworkRulesOff)
        return;
    const bool mayRedo = m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("DoReHafakaToLoMeusharFW"));
    // The redo right normally opens a transferred bill too; for the customer tested here it does
    // not, though it still opens signed bills that were not transferred.
    if ((!mayRedo || IsCustomer1830(m_dm.DB)) && dataSet.FieldByName(QStringLiteral("MovedToHH")).AsBoolean())
        refuse(m_dm, QStringLiteral("Transferred To Accounting."), QStringLiteral("הועבר לתשלום. לא ניתן לעדכן."));
    if (mayRedo)
        return;
    TApprovalEngine &engine = ApprovalService();
    // Without approval stations a bill cannot be signed, so nothing locks it here.
    if (engine.BillStationCount() <= 0)
        return;
    const int num = int(dataSet.FieldByName(QStringLiteral("Num")).AsInteger());
    if (!engine.IsFullySignedByKey(pr(), tpr(), num))
        return;
    if (!m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdatePirteyHeshbonFW")))
        refuse(m_dm, QStringLiteral("Approved."), QStringLiteral("חשבון חתום. לא ניתן לעדכן."));
    // For this one edit only the bill's details stay open; the read-only
    // flags come back after the post or cancel.
    auto &query = static_cast<TQuery &>(dataSet);
    // The flags must be saved before the loop changes them, otherwise there would be nothing true
    // to return to after the post or cancel.
    query.SaveFieldsReadOnly();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField &f = dataSet.Fields(i);
        bool editable = false;
        for (const char *name : kSignedEditable)
            editable = editable || f.FieldName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        // The loop only adds locks. A field named in kSignedEditable that was already read-only
        // stays so.
        if (!editable)
            f.ReadOnly = true;
    }
}

// Checks the production deadline, the allocation number, the required dates and the month order,
// in that sequence. Any refusal aborts the post and leaves the row unsaved.
void TBills::Tb_HHFWBeforePost(TDataSet &dataSet)
{
    if (m_frameworkRulesOff)
        return;
    const auto field = [&](const char *name) -> TField & { return dataSet.FieldByName(QLatin1String(name)); };
    // The deadline applies only when the setting is on, the contract kind matches, the user has
    // the right of the same name and a work month is entered. Here the right brings the
    // restriction rather than lifting it.
    const QVariant deadlineSet = GetSetupValue(m_dm.DB, QStringLiteral("HagblatHafaka"));
    if (deadlineSet.isValid() && !deadlineSet.isNull() && deadlineSet.toInt() != 0 && m_dm.ContractKind(0) == 2
        && m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("HagblatHafaka")) && !field("WorkMon").IsNull()) {
        const QDateTime deadline =
            CalcPaymentDueDate(m_dm.DB, m_dm.ProductionDeadlineDay(0), field("WorkMon").AsDateTime());
        // The server's date is used, so a wrong workstation clock does not move the deadline. Only
        // dates are compared: posting on the deadline day itself is still accepted.
        if (ServerNow(m_dm.DB).date() > deadline.date()) {
            m_dm.Ui().ShowMessage(QStringLiteral("תם מועד הפקת החשבון לחודש עבודה זה ")
                                  + deadline.date().toString(QStringLiteral("dd/MM/yyyy")));
            throw NukAbort();
        }
    }
    // The allocation number is checked only once an invoice number has been entered; until then it
    // may stay empty.
    if (!field("MisHeshbonit").AsString().trimmed().isEmpty())
        CheckHakzaaNumber(m_dm.DB, field("Hakzaa").AsString(), field("Tar").AsDateTime(), field("Shk").AsFloat(),
                          field("AhuzMam").AsFloat());
    // These checks come before the month comparison, which reads WorkMon as a date.
    CheckFieldHasValue(field("WorkMon"));
    CheckFieldHasValue(field("MoedTash"));
    const int num = int(field("Num").AsInteger());
    const QDate month = field("WorkMon").AsDateTime().date();
    // Bill 1 has no predecessor and the last bill no successor. The missing side stays an invalid
    // date, which the comparison skips.
    const QDateTime before = num > 1 ? BillWorkMon(num - 1) : QDateTime();
    const QDateTime after = num < m_dm.LastBillNum() ? BillWorkMon(num + 1) : QDateTime();
    // Equal dates are allowed on both sides. With neighbours at 15/02 and 15/04, a bill at 15/02,
    // 15/03 or 15/04 passes, while 15/01 and 15/05 are refused with the same message.
    if ((before.isValid() && month < before.date()) || (after.isValid() && month > after.date()))
        refuse(m_dm, QStringLiteral("Work Month Can Not Be Earlier Then Previous Bill"),
               QStringLiteral("חודש עבודה אינו יכול להיות קטן מחשבון קודם"));
}

// Unlike the edit and post handlers, this one does not look at m_frameworkRulesOff, and no user
// right bypasses its checks.
void TBills::Tb_HHFWBeforeDelete(TDataSet &dataSet)
{
    const int num = int(dataSet.FieldByName(QStringLiteral("Num")).AsInteger());
    if (scalar(m_dm.DB, QStringLiteral("SELECT Ln AS V FROM ctHHFWDet WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num LIMIT 1"), pr(),
               tpr(), num)
            .isValid())
        refuse(m_dm, QStringLiteral("Bill Has Items. Can Not Delete."), QStringLiteral("חשבון מכיל פריטים. לא ניתן למחוק."));
    // Only the last bill may go. Together with numbering by MAX+1 this keeps the numbers running 1
    // to n without gaps, so that a framework bill's number equals its position, which the rebuild
    // uses as the regular bill's number.
    if (num < LastFrameworkBillNum())
        refuse(m_dm, QStringLiteral("Can Not Delete Previous Bill."), QStringLiteral("לא ניתן למחוק חשבונות קודמים."));
    if (dataSet.FieldByName(QStringLiteral("MovedToHH")).AsBoolean())
        refuse(m_dm, QStringLiteral("Moved to accounting."), QStringLiteral("הועבר להנהח\"ש."));
    if (dataSet.FieldByName(QStringLiteral("Meushar")).AsBoolean()
        || dataSet.FieldByName(QStringLiteral("Meushar0")).AsBoolean())
        refuse(m_dm, QStringLiteral("Approved bill."), QStringLiteral("חשבון מאושר."));
    // Runs after every check has passed, since it commits its deletions.
    DeleteFrameworkBillRows();
}

void TBills::Tb_HHFWAfterDelete(TDataSet &)
{
    // Set before the rebuild, which clears it only after its commit. If the rebuild throws, the
    // flag stays set and the pending change is not forgotten.
    m_dm.FrameworkBillsChanged = true;
    m_dm.RebuildFrameworkBills();
}

// ---------------------------------------------------------------- lines

void TBills::Tb_HHFWDetNewRecord(TDataSet &dataSet)
{
    TNukTable &fw = *m_dm.Tb_HHFW;
    const int num = int(fw.FieldByName(QStringLiteral("Num")).AsInteger());
    dataSet.FieldByName(QStringLiteral("Pr")).SetAsString(pr());
    dataSet.FieldByName(QStringLiteral("Tpr")).SetAsString(tpr());
    dataSet.FieldByName(QStringLiteral("Num")).SetAsInteger(num);
    dataSet.FieldByName(QStringLiteral("Ln"))
        .SetAsInteger(scalar(m_dm.DB,
                             QStringLiteral("SELECT MAX(Ln) AS V FROM ctHHFWDet WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                             pr(), tpr(), num)
                          .toInt()
                      + 1);
}

void TBills::Tb_HHFWDetBeforeInsert(TDataSet &dataSet)
{
    TNukTable &fw = *m_dm.Tb_HHFW;
    // A bill still being edited is posted first, so that its line belongs to a stored bill. This
    // runs the checks of Tb_HHFWBeforePost, and a refusal there stops the insert too.
    if (fw.IsEditing())
        fw.Post();
    // With no bill there is no number for the line to take, so the insert is dropped without a
    // message.
    if (fw.IsEmpty())
        throw NukAbort();
    Tb_HHFWDetBeforeEdit(dataSet);
}

// Guards inserting, editing and deleting of lines alike, judging by the bill's row and not by the
// line. There is no exception for signed bills as in Tb_HHFWBeforeEdit.
void TBills::Tb_HHFWDetBeforeEdit(TDataSet &)
{
    if (m_frameworkRulesOff)
        return;
    TNukTable &fw = *m_dm.Tb_HHFW;
    const bool mayRedo = m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("DoReHafakaToLoMeusharFW"));
    if ((!mayRedo || IsCustomer1830(m_dm.DB)) && fw.FieldByName(QStringLiteral("MovedToHH")).AsBoolean())
        refuse(m_dm, QStringLiteral("Transferred To Accounting."), QStringLiteral("הועבר לתשלום. לא ניתן לעדכן."));
    if (mayRedo)
        return;
    // Either approval flag is enough to close the lines.
    if (fw.FieldByName(QStringLiteral("Meushar")).AsBoolean() || fw.FieldByName(QStringLiteral("Meushar0")).AsBoolean())
        refuse(m_dm, QStringLiteral("Approved."), QStringLiteral("חשבון מאושר. לא ניתן לעדכן."));
}

void TBills::Tb_HHFWDetTeurChange(TField &sender)
{
    TNukTable *help = m_dm.Tb_HHFWHelp;
    TDataSet &line = *sender.DataSet();
    TField &ym = line.FieldByName(QStringLiteral("Ym"));
    // Ym is filled only while it is null, so a value already entered is never overwritten by a
    // later change of the description.
    if (!help || !help->Active() || help->IsEmpty() || !ym.IsNull())
        return;
    // The help row counts as picked only if its text equals the new one exactly; a description
    // typed freely leaves Ym alone.
    if (help->FieldByName(QStringLiteral("Teur")).AsString() == sender.AsString())
        ym.SetValue(help->FieldByName(QStringLiteral("Ym")).Value());
}

void TBills::Tb_HHFWDetAfterChange(TDataSet &)
{
    m_dm.FrameworkBillsChanged = true;
    // The contract's totals are recomputed (with the rebuild) before the
    // user leaves the contract.
    m_dm.TotalsStale = true;
    // Shk of the bill comes from a grouped query, so it changes only by reopening. This closes and
    // reopens the lines table from within its own after-event; the position is kept by Num and Ln.
    OpenFrameworkBills();
}

void TBills::hookFramework()
{
    TNukTable &fw = *m_dm.Tb_HHFW;
    fw.OnNewRecord = [this](TDataSet &ds) { Tb_HHFWNewRecord(ds); };
    fw.BeforeEdit = [this](TDataSet &ds) { Tb_HHFWBeforeEdit(ds); };
    fw.BeforePost = [this](TDataSet &ds) { Tb_HHFWBeforePost(ds); };
    fw.BeforeDelete = [this](TDataSet &ds) { Tb_HHFWBeforeDelete(ds); };
    fw.AfterDelete = [this](TDataSet &ds) { Tb_HHFWAfterDelete(ds); };
    fw.AfterPost = [this](TDataSet &) { m_dm.FrameworkBillsChanged = true; };
    // Hooked to the applying of the row, not to AfterPost, so the signatures are saved or fail
    // together with the bill.
    fw.AfterApplyUpdate = [this](TQuery &row) { WriteFrameworkSignaturesToBill(row); };
    fw.OnCalcFields = [this](TDataSet &ds) { Tb_HHFWCalcFields(ds); };
    TNukTable &det = *m_dm.Tb_HHFWDet;
    det.OnNewRecord = [this](TDataSet &ds) { Tb_HHFWDetNewRecord(ds); };
    det.OnCalcFields = [this](TDataSet &ds) { Tb_HHFWDetCalcFields(ds); };
    det.BeforeInsert = [this](TDataSet &ds) { Tb_HHFWDetBeforeInsert(ds); };
    det.BeforeEdit = [this](TDataSet &ds) { Tb_HHFWDetBeforeEdit(ds); };
    // Deleting a line follows the same rules as changing one, hence the shared handler.
    det.BeforeDelete = [this](TDataSet &ds) { Tb_HHFWDetBeforeEdit(ds); };
    det.AfterPost = [this](TDataSet &ds) { Tb_HHFWDetAfterChange(ds); };
    det.AfterDelete = [this](TDataSet &ds) { Tb_HHFWDetAfterChange(ds); };
}

// Attaches handlers to the field objects, so the fields have to exist when it is called; one that
// is not found is skipped.
void TBills::hookFrameworkFields()
{
    TNukTable &fw = *m_dm.Tb_HHFW;
    if (TField *f = fw.FindField(QStringLiteral("Kbl")))
        f->OnChange = [this](TField &s) { Tb_HHFWKblChange(s); };
    if (TField *f = fw.FindField(QStringLiteral("KblName")))
        f->OnValidate = [this](TField &s) { Tb_HHFWKblNameValidate(s); };
    if (TField *f = fw.FindField(QStringLiteral("WorkMon"))) {
        // WorkMon is shown and typed as month and year while the field holds a full date, so both
        // directions need a handler. A null shows as empty text.
        f->OnGetText = [](TField &s, QString &t, bool) { t = s.IsNull() ? QString() : MonthYearShortStr(s.Value()); };
        f->OnSetText = [](TField &s, const QString &t) { SetFieldFromMonthText(s, t); };
    }
    if (TField *f = fw.FindField(QStringLiteral("Shk")))
        f->DisplayFormat = m_dm.AmountFormat();
    TNukTable &det = *m_dm.Tb_HHFWDet;
    if (TField *f = det.FindField(QStringLiteral("Teur")))
        f->OnChange = [this](TField &s) { Tb_HHFWDetTeurChange(s); };
}

// While this object lives, the edit and post rules for bills and the rules for lines are off, and
// the two approval flags of the row can be written. It keeps references, so both the bills object
// and the row must outlive it.
TFrameworkRulesOff::TFrameworkRulesOff(TBills &bills, TDataSet &row)
    : m_bills(bills), m_row(row), m_was(bills.m_frameworkRulesOff)
{
    m_bills.m_frameworkRulesOff = true;
    for (const char *name : {"Meushar", "Meushar0"}) {
        if (TField *f = row.FindField(QLatin1String(name))) {
            // A flag is recorded only for a field that was found, in the order of the names,
            // because the destructor reads the list back in that order.
            m_readOnly << f->ReadOnly;
            f->ReadOnly = false;
        }
    }
}

TFrameworkRulesOff::~TFrameworkRulesOff()
{
    // Restores the earlier value instead of false, so that the end of an inner object does not
    // switch the rules on again while an outer one is still alive.
    m_bills.m_frameworkRulesOff = m_was;
    int i = 0;
    for (const char *name : {"Meushar", "Meushar0"}) {
        // The index advances only for a field that is found, matching how the constructor filled
        // the list; the bound keeps it from reading past the end.
        if (TField *f = m_row.FindField(QLatin1String(name)); f && i < m_readOnly.size())
            f->ReadOnly = m_readOnly.at(i++);
    }
}
