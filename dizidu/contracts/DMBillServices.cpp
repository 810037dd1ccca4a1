// TDM: services of the bills part that the rules of the bill of quantities
// use: item defaults by kind, the reported-quantity check, the contract's
// last bill and display formats, item kinds, approval and resource factor, contract and contractor texts, the levels
// of a new item code, the expense order's amount, and the item-code lock of
// reported items.
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "business/ItemPrices.h"
#include "business/SupplierData.h"
#include "platform/db/Field.h"

namespace {

bool hasRows(TDatabase *db, const QString &sql)
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    q->Open();
    return !q->Eof();
}

} // namespace

// Works in two stages: the defaults table or, if it is empty, a project setting gives the starting
// flags, then the user's rights may raise the approval flag.
TDM::TSaDefaults TDM::GetSaDefaults(int itemKind, int contractKind)
{
    TSaDefaults d;
    // The probe covers the whole table, not this pair of kinds: a single row for some other kind
    // is enough to switch the AllowDivIfMeushar fallback off.
    if (hasRows(DB, QStringLiteral("SELECT 1 FROM ctSaDflts LIMIT 1"))) {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT * FROM ctSaDflts WHERE SugTpr=:SugTpr AND SugSa=:SugSa");
        q->ParamByName(QStringLiteral("SugTpr")).SetAsInteger(contractKind);
        q->ParamByName(QStringLiteral("SugSa")).SetAsInteger(itemKind);
        q->Open();
        // Only a stored 1 turns a flag on; any other number leaves it off.
        const auto flag = [&](const char *n) { return q->FieldByName(QLatin1String(n)).AsInteger() == 1; };
        d.DoHit = flag("DoHit");
        d.DoHan = flag("DoHan");
        d.DoEikavon = flag("DoEikavon");
        d.DoHaf = flag("DoHaf");
        d.DoMik = flag("DoMik");
        d.DoSikum = flag("DoSikum");
        d.IsMeushar = flag("IsMeushar");
    } else {
        // The setting is inverted: when it is true, a new item starts unapproved. The other flags
        // keep the values TSaDefaults gives them.
        d.IsMeushar = !GetPrValue(DB, QStringLiteral("AllowDivIfMeushar"), CurrentText(Tb_Tpr, "Pr")).toBool();
    }
    // Runs after both branches, so these rights override a 0 from the table; they can only set
    // approval, never clear it.
    if (UserRight(QStringLiteral("MeasherSa")) || IsUserHarigaUnlimited())
        d.IsMeushar = true;
    return d;
}

// Returns true when the new quantity is smaller than what was already reported; an equal quantity
// passes. wholeHistory selects the contract check, which ignores both num and reported.
bool TDM::IsBelowReportedQuantity(const QString &sa, const QString &sp, int num, bool wholeHistory,
                                  std::optional<double> reported, bool kamMIsNull, double kamM, double kam)
{
    // Zero switches the check off, and so does an empty field, which toInt reads as 0.
    const int divOver100 = CurrentText(Tb_Tpr, "DivOver100Int").toInt();
    if (divOver100 == 0)
        return false;
    // Mode 1 measures against kam; any other non-zero mode prefers kamM and falls back to kam when
    // kamM is null. With 90 reported, kam 100 and kamM 80, mode 1 gives 90 > 100, false, while
    // mode 2 gives 90 > 80, true.
    const double quantity = divOver100 != 1 && !kamMIsNull ? kamM : kam;
    // A report check with a quantity compares it alone; a contract check, or
    // a report emptied to 0, compares the last report (before the bill, for
    // a report check).
    if (!wholeHistory && reported.value_or(0) != 0)
        return *reported > quantity;
    // In a space contract an empty space code falls back to the item's own reports in ctDiv.
    const bool bySpace = IsSpaceContract() && !sp.isEmpty();
    auto q = NewSpeedQuery(DB);
    q->SQL << (bySpace ? QStringLiteral("SELECT Kam FROM ctDivSp WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Sp=:Sp")
                       : QStringLiteral("SELECT Kam FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa"));
    // The Num condition and its parameter below hang on the same test; change them together, or
    // the statement and its bindings no longer match.
    if (!wholeHistory)
        q->SQL << QStringLiteral("AND Num<:Num");
    // Takes the latest report, not the largest. With 50 in bill 1 and 40 in bill 2, a contract
    // check compares 40, while a check for bill 2 sees only bill 1 and compares 50.
    q->SQL << QStringLiteral("ORDER BY Num DESC LIMIT 1");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
    q->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
    if (bySpace)
        q->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
    if (!wholeHistory)
        q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    // With no earlier report there is nothing to fall below.
    if (q->Eof())
        return false;
    return q->FieldByName(QStringLiteral("Kam")).AsFloat() > quantity;
}

// Builds a display mask: 2 gives "#,##0.00", while 0 or a negative number gives "#,###" with no
// decimal point. The contract's rounding fields supply the number through the format methods
// below.
QString TDM::DigitsFormat(int decimals)
{
    return decimals <= 0 ? QStringLiteral("#,###") : QStringLiteral("#,##0.") + QString(decimals, QLatin1Char('0'));
}

QString TDM::PercentFormat() const
{
    return DigitsFormat(CurrentText(Tb_Tpr, "Rnd_AhuzDiv").toInt());
}

QString TDM::ResourceQuantityFormat() const
{
    return DigitsFormat(CurrentText(Tb_Tpr, "Rnd_KamMash").toInt());
}

// Kinds 100, 200 and 300 have fixed captions here; other kinds are looked up in ctSugSa by kind
// and current language.
QString TDM::ItemKindCaption(int kind) const
{
    switch (kind) {
    case 100:
        return LangText("Act Pay", "תש' בפועל");
    case 200:
        return LangText("Suppliers charges", "חיובי ספקים");
    case 300:
        return LangText("Contractors charges", "חיובי קבלנים");
    default:
        return SelectString(DB, QStringLiteral("SELECT Teur AS Result FROM ctSugSa WHERE Sug=") + QString::number(kind)
                                    + QStringLiteral(" AND LengCode=") + QString::number(LangCode()));
    }
}

// Uses the dataset only for its key and reads approval from the stored live row (Num=0), so an
// unsaved change in the dataset is not seen. An item with no live row counts as not approved.
bool TDM::IsItemApproved(TDataSet &dataSet) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT IsMeushar FROM ctKK") << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Num=0");
    for (const char *n : {"Pr", "Tpr", "Sa"})
        q->ParamByName(QLatin1String(n)).SetAsString(dataSet.FieldByName(QLatin1String(n)).AsString());
    q->Open();
    return !q->Eof() && q->FieldByName(QStringLiteral("IsMeushar")).AsInteger() == 1;
}

void TDM::Tb_KKMashChange(TField &sender)
{
    // Clearing the resource leaves the previous factor in place.
    if (sender.IsNull() || sender.AsString().isEmpty())
        return;
    TField *fac = sender.DataSet()->FindField(QStringLiteral("MashFac"));
    if (!fac)
        return;
    // A money resource counts no quantity.
    const QString unit = GetMashUnitTeur(DB, sender.AsString());
    // A unit counts as money if it contains the shekel abbreviation or the sign U+20AA;
    // YazamSysMode treats every resource as money.
    const bool money = YazamSysMode || unit.contains(QStringLiteral("ש\"ח")) || unit.contains(QChar(0x20AA));
    // Overwrites whatever factor the row had, including one typed by hand, each time the handler
    // gets this far.
    fac->SetAsFloat(money ? 0.0 : 1.0);
}

bool TDM::BillWasHufak(int num) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT WasHufak FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return !q->Eof() && q->FieldByName(QStringLiteral("WasHufak")).AsInteger() == 1;
}

// The right is a prohibition: holding it blocks the user. Kind 1 contracts have their own right;
// all other kinds share the second.
bool TDM::UserCannotCreateBills()
{
    return m_ui.HasRight(DB, ContractKind(0) == 1 ? QStringLiteral("CannotDoNewHH_1") : QStringLiteral("CannotDoNewHH_2"));
}

// Gives the highest bill number, not a count: bills 1, 2 and 5 give 5.
// RecalcAllExpensesByResources uses it as the end of its loop.
int TDM::LastBillNum() const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT MAX(Num) AS Result FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(Tb_Tpr, "Tpr"));
    q->Open();
    return int(q->FieldByName(QStringLiteral("Result")).AsInteger());
}

void TDM::QuantityFormat(QString &format) const
{
    format = DigitsFormat(CurrentText(Tb_Tpr, "Rnd_Kam").toInt());
}

QString TDM::AmountFormat() const
{
    return DigitsFormat(CurrentText(Tb_Tpr, "Rnd_Alut").toInt());
}

QString TDM::PriceFormat() const
{
    return DigitsFormat(CurrentText(Tb_Tpr, "Rnd_Prc").toInt());
}

void TDM::BillKblName(const QString &pr, const QString &tpr, QString &text, int num) const
{
    // A framework bill's payment row names the contractor it pays; any
    // other bill's contractor is the contract's at the bill's version.
    auto framework = NewSpeedQuery(DB);
    // MAX returns one row even when the bill has no payment rows, so the null test below is enough
    // without an Eof check. If several rows name contractors, the highest code wins: 12 and 30
    // give 30.
    framework->SQL << QStringLiteral("SELECT MAX(HHFW_Kbl) AS HHFW_Kbl FROM ctHH_Tash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    framework->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    framework->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    framework->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    framework->Open();
    if (!framework->FieldByName(QStringLiteral("HHFW_Kbl")).IsNull()) {
        text = GetSpkName(DB, int(framework->FieldByName(QStringLiteral("HHFW_Kbl")).AsInteger()));
        return;
    }
    auto q = NewSpeedQuery(DB);
    // Reads the row with the bill's own Num, not row 0, so editing the live contract's name alone
    // does not change this text.
    q->SQL << QStringLiteral("SELECT Hoz_KblName FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    text = q->FieldByName(QStringLiteral("Hoz_KblName")).AsString();
}

// Splits the item code into its parts and, for each level the contract uses, inserts the missing
// row into the live version (Num=0), then refreshes that level's open query.
void TDM::CreatePakalForItem(const QString &sa)
{
    const QString pr = CurrentText(Tb_Tpr, "Pr"), tpr = CurrentText(Tb_Tpr, "Tpr");
    const QString mivne = CodeMivnePart(sa), prk = CodePrkPart(sa), tatPrk = CodeTatPrkPart(sa);
    const auto run = [&](const QString &sql) {
        auto q = NewSpeedQuery(DB);
        q->SQL << sql;
        for (const auto &[name, value] : {std::pair{"Pr", pr}, {"Tpr", tpr}, {"Mivne", mivne}, {"Prk", prk},
                                          {"TatPrk", tatPrk}}) {
            // The statements use different subsets of the parameters, so only those found in the
            // text are bound. This is a plain text search: ":Pr" is also found inside ":Prk",
            // which works because each statement passed here uses :Pr itself.
            if (sql.contains(QLatin1Char(':') + QLatin1String(name)))
                q->ParamByName(QLatin1String(name)).SetAsString(value);
        }
        // The colon matters: the other two statements mention a Teur column but take its text from
        // a catalogue table, so they have no such parameter.
        if (sql.contains(QLatin1String(":Teur")))
            q->ParamByName(QStringLiteral("Teur")).SetAsString(LangText(QStringLiteral("Building "), QStringLiteral("מבנה ")) + mivne);
        q->ExecSQL();
        // Zero means that nothing was inserted, and the callers then skip the refresh.
        return q->RowsAffected;
    };
    // A query that is not open is left closed.
    const auto reopen = [](TQuery *q) {
        if (q->Active())
            q->ReopenKeepPosition();
    };
    // The level test comes first in the condition, so the insert does not run for a level that is
    // switched off. NOT EXISTS lets the method be called again for the same code without adding a
    // second row.
    if (GetWithMivne()
        && run(QStringLiteral("INSERT INTO ctMivnim (Pr,Tpr,Num,Mivne,Teur) SELECT :Pr,:Tpr,0,:Mivne,:Teur "
                              "WHERE NOT EXISTS (SELECT 1 FROM ctMivnim WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Mivne=:Mivne)"))
               > 0)
        reopen(Tb_Mivnim);
    // The text comes from tkzPakalPrk, so a code missing from that catalogue selects no rows and
    // adds nothing, without an error.
    if (GetWithPrk()
        && run(QStringLiteral("INSERT INTO ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT :Pr,:Tpr,0,:Mivne,:Prk,Teur "
                              "FROM tkzPakalPrk WHERE Prk=:Prk AND NOT EXISTS (SELECT 1 FROM ctPrk WHERE Pr=:Pr "
                              "AND Tpr=:Tpr AND Num=0 AND Mivne=:Mivne AND Prk=:Prk)"))
               > 0)
        reopen(Tb_Prk);
    // Here the catalogue must hold the pair of Prk and TatPrk, not just one of them.
    if (GetWithTatPrk()
        && run(QStringLiteral("INSERT INTO ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) SELECT :Pr,:Tpr,0,:Mivne,:Prk,"
                              ":TatPrk,Teur FROM tkzPakalTatPrk WHERE Prk=:Prk AND TatPrk=:TatPrk AND NOT EXISTS "
                              "(SELECT 1 FROM ctTatPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Mivne=:Mivne "
                              "AND Prk=:Prk AND TatPrk=:TatPrk)"))
               > 0)
        reopen(Tb_TatPrk);
}

void TDM::UpdateExpenseOrderAmount(double amount)
{
    // A contract with no linked expense order has nothing to update.
    if (CurrentText(Tb_Tpr, "ExpensePr").isEmpty())
        return;
    auto q = NewSpeedQuery(DB);
    // All four key parts must match; if no order does, the update changes no rows and raises no
    // error here.
    q->SQL << QStringLiteral("UPDATE zoredavov.ExpenseZudevu SET Amount=:Amount")
           << QStringLiteral("WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp AND ExpenseSaif=:ExpenseSaif "
                             "AND OrderNum=:ExpenseOrderNum");
    q->ParamByName(QStringLiteral("Amount")).SetAsFloat(amount);
    q->ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(CurrentText(Tb_Tpr, "ExpensePr").toInt());
    for (const char *n : {"ExpenseGrp", "ExpenseSaif", "ExpenseOrderNum"})
        q->ParamByName(QLatin1String(n)).SetAsString(CurrentText(Tb_Tpr, n));
    q->ExecSQL();
}

void TDM::RedirectInsertToNewSaWizard()
{
    // An empty status reads as 0 and so lets the ordinary insert go on, as status 1 does.
    if (!IsCustomer1000Or1070() || CurrentText(Tb_Tpr, "Status").toInt() <= 1)
        return;
    m_ui.OpenNewItemWizard();
    // The exception stops the insert that led here; returning normally would let it continue
    // beside the wizard.
    throw NukAbort();
}

void TDM::LockReportedItemCode(TDataSet &dataSet)
{
    TField *sa = dataSet.FindField(QStringLiteral("Sa"));
    if (!sa)
        return;
    // Unlock first: the flag belongs to the field, not to the row, and the tests below only ever
    // set it, so a lock left from an earlier row would otherwise stay.
    sa->ReadOnly = false;
    const QString where = QStringLiteral(" WHERE Pr=") + SqlQuoted(CurrentText(Tb_Tpr, "Pr")) + QStringLiteral(" AND Tpr=")
                          + SqlQuoted(CurrentText(Tb_Tpr, "Tpr")) + QStringLiteral(" AND Sa=") + SqlQuoted(sa->AsString());
    const bool bySpace = IsSpaceContract();
    // In a space contract, live space quantities alone lock the code, even before anything is
    // reported. A user with UpdateSaInManySp passes this test but still faces the report test
    // below.
    if (bySpace && hasRows(DB, QStringLiteral("SELECT 1 FROM ctKam") + where + QStringLiteral(" AND Num=0 LIMIT 1"))
        && !UserRight(QStringLiteral("UpdateSaInManySp"))) {
        sa->ReadOnly = true;
        return;
    }
    // The condition has no Num filter, so a report in any bill locks the code.
    const QString reports = bySpace ? QStringLiteral("SELECT 1 FROM ctDivSp") : QStringLiteral("SELECT 1 FROM ctDiv");
    // Kind 2 contracts are released by UpdateSaInDiv, all other kinds by UpdateSaInDiv1.
    const QString right = ContractKind(0) == 2 ? QStringLiteral("UpdateSaInDiv") : QStringLiteral("UpdateSaInDiv1");
    if (hasRows(DB, reports + where + QStringLiteral(" LIMIT 1")) && !UserRight(right))
        sa->ReadOnly = true;
}
