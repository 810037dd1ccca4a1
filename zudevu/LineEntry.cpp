/*
 * Fills the current line of the data module's Tb_Zudevu from a catalogue item, a supplier item, a
 * picked supplier, an existing line or start-up values, and can add the line's item to a supplier
 * contract. A search result goes through ApplySupplierItem, and a copied line is gathered into an
 * item record and goes through ApplyCatalogueItem, so each set of field rules stands in one place.
 * These methods write fields and leave the record in edit or insert state without posting it.
 * FocusTarget tells the caller which field should come next. Refusals are shown to the user and
 * end in NukAbort or in a false result, depending on the method.
 */
#include "LineEntry.h"

#include "DM.h"
#include "ZudevuQuery.h"
#include "ZudevuRules.h"
#include "ZudevuUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "business/OrderLines.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/ChangeHandlersOff.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/orders/SupplierItemSearch.h"
#include "ui/orders/UpdateKamForm.h"

#include <cmath>

namespace Zudevu {

namespace {

TField &lineField(TDM &dm, const char *name)
{
    return dm.Tb_Zudevu->FieldByName(QLatin1String(name));
}

// A setting that cannot be read counts as off, as does a value that does not convert to a number,
// so a bad setting never stops the entry of a line.
bool setupFlag(TDM &dm, const char *column)
{
    try {
        return GetSetupValue(dm.DB, QLatin1String(column)).toInt() != 0;
    } catch (const std::exception &) {
        return false;
    }
}

// Edit is called only from browse state. A line that is already being edited or inserted keeps its
// state and the values entered so far.
void editLine(TDM &dm)
{
    if (dm.Tb_Zudevu->State() == TDataSetState::dsBrowse)
        dm.Tb_Zudevu->Edit();
}

// The price set without its validation (which asks about contracts and the
// price list: a chosen item's price is not a typed one).
struct TPriceValidationOff
{
    TField &prc;
    // The handler is moved out of the field and moved back by the destructor, so validation
    // returns on every way out of the block, an exception included. The field must outlive this
    // object.
    std::function<void(TField &)> kept;
    explicit TPriceValidationOff(TField &f) : prc(f), kept(std::move(f.OnValidate)) { f.OnValidate = nullptr; }
    ~TPriceValidationOff() { prc.OnValidate = std::move(kept); }
};

// Compares calendar dates by the server's clock. A price updated on 10 March 2023 is not yet old
// on 10 March 2024 but is on 11 March 2024. A missing update date never counts as old.
bool olderThanAYear(TDM &dm, const QDateTime &updated)
{
    return updated.isValid() && ServerNow(dm.DB).date() > updated.date().addMonths(12);
}

const char *const kPriceNotUpdated = "מחיר הפריט לא עודכן בשנה האחרונה. נא לעדכן מחיר.";

} // namespace

TLineEntry::TLineEntry(TDM &dm) : m_dm(dm)
{
}

// Kind 5 marks a line whose item is free text: it has no catalogue code, only a description. The
// handlers of both item fields are held off so that clearing the code does not set off their own
// reaction.
void TLineEntry::MarkFreeTextItem()
{
    TChangeHandlersOff off{&lineField(m_dm, "ItemKbl"), &lineField(m_dm, "ItemKblTeur")};
    lineField(m_dm, "ItemKblSug").SetAsInteger(5);
    lineField(m_dm, "ItemKbl").Clear();
}

// An empty item means the search text matched nothing, and the line may become a free-text one.
// Otherwise the item's fields are copied, and its kind (Sug) decides what happens to the supplier
// fields and the price.
void TLineEntry::ApplyCatalogueItem(const TItemKbl &item, const QString &searchText)
{
    TDM &dm = m_dm;
    editLine(dm);
    TChangeHandlersOff off{&lineField(dm, "ItemKbl"), &lineField(dm, "ItemKblTeur")};
    FocusTarget.clear();
    if (item.IsEmpty) {
        // With this setting on, free-text items are not accepted: the method leaves before any
        // field is written and with FocusTarget empty.
        if (setupFlag(dm, "ForceDrishaWithItemNuk"))
            return;
        MarkFreeTextItem();
        lineField(dm, "ItemKblTeur").Clear();
        // The line is already marked as free text and its description emptied when the question is
        // asked, so Cancel leaves an empty description. Either answer sends the focus there. Plus
        // signs in the search text become spaces: "pipe+2" is stored as "pipe 2".
        const QString question = QStringLiteral("האם ברצונך להזין פריט \"") + searchText + QStringLiteral("\" כפריט מלל חופשי? ");
        if (dm.Ui().AskOkCancel(question, false))
            lineField(dm, "ItemKblTeur").SetAsString(QString(searchText).replace(QLatin1Char('+'), QLatin1Char(' ')));
        FocusTarget = QStringLiteral("ItemKblTeur");
        return;
    }
    lineField(dm, "ItemNuk").SetAsString(item.ItemNuk);
    lineField(dm, "ItemKbl").SetAsString(item.Item);
    lineField(dm, "ItemKblTeur").SetAsString(item.Teur);
    lineField(dm, "ItemKblYm").SetAsString(item.TeurYm);
    lineField(dm, "ItemKblSug").SetAsInteger(item.Sug);
    if (item.TarUpdated.isValid())
        lineField(dm, "ItemTarUpdated").SetAsDateTime(item.TarUpdated);
    const bool dfltMash = setupFlag(dm, "DfltMashInOrder");
    if (dfltMash) {
        // First choice of unit, taken from ItemNuk alone. For kinds 1 and 2 the supplier item's
        // own unit, when there is one, replaces it further down.
        const QString mash = GetItemNukMash(dm.DB, item.ItemNuk);
        if (!mash.isEmpty()) {
            lineField(dm, "Mash").SetAsString(mash);
            lineField(dm, "Fac").SetAsFloat(GetItemNukMashFac(dm.DB, item.ItemNuk));
        }
    }
    if (item.Sug == 1 && dm.IsCustomer1000Or1070() && olderThanAYear(dm, item.TarUpdated))
        dm.Ui().ShowMessage(QString::fromUtf8(kPriceNotUpdated));
    // Kinds 1 and 2 carry a supplier, so the item is written as the line's supplier item too.
    if (item.Sug == 1 || item.Sug == 2) {
        lineField(dm, "Spk").SetAsInteger(item.Spk);
        lineField(dm, "ItemSpk").SetAsString(item.Item);
        lineField(dm, "ItemSpkTeur").SetAsString(item.Teur);
        lineField(dm, "ItemSpkYm").SetAsString(item.TeurYm);
        lineField(dm, "FacSpkToNuk").SetAsFloat(item.Fac);
        TMashData mash;
        GetItemMashData(dm.DB, item.ItemNuk, item.Item, item.Fac, item.Spk, mash);
        if (!mash.Mash.isEmpty() && dfltMash) {
            lineField(dm, "Mash").SetAsString(mash.Mash);
            lineField(dm, "Fac").SetAsFloat(mash.Fac);
        }
    } else {
        // The other kinds have no supplier item; clearing these fields removes what an earlier
        // choice on the same line left behind.
        for (const char *f : {"Spk", "ItemSpk", "ItemSpkTeur", "ItemSpkYm"})
            lineField(dm, f).Clear();
        if (item.Sug == 6)
            lineField(dm, "FacSpkToNuk").SetAsFloat(item.Fac);
    }
    {
        // The inner block limits how long validation is off: it is back before the method returns.
        // Only a kind 1 item that has a price fills Prc; in every other case Prc ends up empty.
        TPriceValidationOff prc(lineField(dm, "Prc"));
        if (item.Sug == 1 && item.HasPrc) {
            lineField(dm, "Prc").SetAsFloat(item.Prc);
            lineField(dm, "SpkPrc").SetAsFloat(item.Prc);
        } else {
            lineField(dm, "Prc").Clear();
        }
    }
    FocusTarget = QStringLiteral("KamAtar");
}

// Nothing is written to the line before the search returns. A cancelled search, a row without an
// item code or one with supplier 0 gives false and leaves the line as it was.
bool TLineEntry::RunSupplierItemSearch()
{
    TDM &dm = m_dm;
    OrdersProgram::TSupplierItemSearch &search = dm.Ui().SupplierItemSearch();
    OrdersProgram::TSupplierItemQuery query;
    query.ItemNuk = lineField(dm, "ItemNuk").AsString();
    query.Spk = int(lineField(dm, "Spk").AsInteger());
    query.KamText = lineField(dm, "KamAtar").AsString();
    query.Rem = lineField(dm, "RemAtar").AsString();
    query.Ym = lineField(dm, "ItemKblYm").AsString();
    query.ItemKbl = lineField(dm, "ItemKbl").AsString();
    query.Pr = lineField(dm, "Pr").AsString();
    query.Teur = lineField(dm, "ItemKblTeur").AsString();
    query.ItemSpk = lineField(dm, "ItemSpk").AsString();
    query.Offline = dm.Ui().IsOffline();
    query.ContractOnly = dm.Ui().UserFlag(QStringLiteral("ZudevuSugHozOnly"));
    search.BindDatabase(dm.DB);
    OrdersProgram::TSupplierItemRow row;
    if (!search.Execute(query, row) || row.Item.isEmpty() || row.Spk == 0)
        return false;
    return ApplySupplierItem(row);
}

bool TLineEntry::ApplySupplierItem(const OrdersProgram::TSupplierItemRow &row)
{
    TDM &dm = m_dm;
    FocusTarget.clear();
    // Tested before editLine, so a refused pick does not put the record into edit state.
    if (dm.Ui().ZudevuSug() == 2 && dm.Ui().UserFlag(QStringLiteral("ZudevuShowPrcList")))
        return false;
    editLine(dm);
    lineField(dm, "ItemSpk").SetAsString(row.Item);
    lineField(dm, "ItemSpkTeur").SetAsString(row.Teur);
    lineField(dm, "ItemSpkYm").SetAsString(row.TeurYm);
    lineField(dm, "Spk").SetAsInteger(row.Spk);
    dm.CheckSpk(row.Spk);
    {
        TPriceValidationOff prc(lineField(dm, "Prc"));
        lineField(dm, "Prc").SetAsFloat(row.PrcAfterHan);
        lineField(dm, "SpkPrc").SetAsFloat(row.PrcAfterHan);
    }
    lineField(dm, "LastPrc").SetAsFloat(row.LastPrc);
    if (row.TarUpdated.isValid()) {
        lineField(dm, "ItemTarUpdated").SetAsDateTime(row.TarUpdated);
        if (dm.IsCustomer1000Or1070() && olderThanAYear(dm, row.TarUpdated))
            dm.Ui().ShowMessage(QString::fromUtf8(kPriceNotUpdated));
    }
    lineField(dm, "ItemNuk").SetAsString(row.ItemNuk);
    // A factor of 0 counts as 1. The undivided value is stored in FacSpkToNuk; the local one is
    // then divided by FacItemKblToNuk to serve the requested quantity. With 12 and 4, FacSpkToNuk
    // gets 12 and the working factor is 3, so a KamAtar of 5 gives a Kam of 15.
    double factor = row.Fac == 0 ? 1 : row.Fac;
    lineField(dm, "FacSpkToNuk").SetAsFloat(factor);
    TField &kblToNuk = lineField(dm, "FacItemKblToNuk");
    if (!kblToNuk.IsNull() && kblToNuk.AsFloat() != 0)
        factor /= kblToNuk.AsFloat();
    // A unit already on the line is kept; only an empty one is filled, and only when the setting
    // asks for it.
    if (lineField(dm, "Mash").AsString().isEmpty()) {
        TMashData mash;
        GetItemMashData(dm.DB, row.ItemNuk, row.Item, factor, row.Spk, mash);
        if (!mash.Mash.isEmpty() && setupFlag(dm, "DfltMashInOrder")) {
            lineField(dm, "Mash").SetAsString(mash.Mash);
            lineField(dm, "Fac").SetAsFloat(mash.Fac);
        }
    }
    if (factor != 0) {
        const double kamAtar = lineField(dm, "KamAtar").AsFloat();
        double kam = kamAtar * factor;
        lineField(dm, "Kam").SetAsFloat(kam);
        // The tolerance keeps floating-point noise from counting as a fraction. The user is asked
        // only when a whole request turns into a fractional quantity: 5 with a factor of 0.5 gives
        // 2.5 and asks, while a request of 2.5 with factor 1 does not.
        const auto whole = [](double v) { return std::fabs(v - std::round(v)) <= 1e-6; };
        if (!whole(kam) && whole(kamAtar)) {
            const int choice = dm.Ui().AskKamRounding(kam);
            // Kam already holds the unrounded quantity, so any answer other than 0 or 1 keeps it.
            if (choice == 0 || choice == 1)
                lineField(dm, "Kam").SetAsFloat(OrdersProgram::TUpdateKamForm::Rounded(kam, choice));
        }
    }
    // A line that began from the supplier item has no requested item yet, so it takes the
    // supplier's. A description that is already there is never overwritten.
    if (lineField(dm, "ItemKblTeur").AsString().isEmpty()) {
        TChangeHandlersOff off{&lineField(dm, "ItemKbl"), &lineField(dm, "ItemKblTeur")};
        lineField(dm, "ItemKbl").SetAsString(row.Item);
        lineField(dm, "ItemKblTeur").SetAsString(row.Teur);
        lineField(dm, "ItemKblYm").SetAsString(row.TeurYm);
    }
    if (lineField(dm, "Pr").AsString().isEmpty())
        FocusTarget = QStringLiteral("Pr");
    else if (lineField(dm, "KamAtar").IsNull())
        FocusTarget = QStringLiteral("KamAtar");
    else
        FocusTarget = QStringLiteral("details");
    return true;
}

// The test is on the supplier item's description, not its code, so a supplier item without a code
// blocks the change too. The exception stops the caller from going on with the pick.
void TLineEntry::CheckSupplierPick() const
{
    if (!lineField(m_dm, "ItemSpkTeur").AsString().isEmpty()) {
        m_dm.Ui().ShowMessage(QStringLiteral("קיים פריט ספק. לא ניתן לשנות ספק. אם בכל זאת ברצונך לבחור ספק ולהזין פריט "
                                             "ספק במלל חופשי, מחק את פריט הספק ע\"י לחיצה על הכפתור בסוף השורה."));
        throw NukAbort();
    }
}

// Returns an SQL condition on Spk. Excluding the suppliers with Sug_IsSpk=0 applies in both cases;
// the SpkMoadaf restriction is added only while picking and only for list kind 2.
QString TLineEntry::SupplierPickFilter(bool duringPick) const
{
    const QString notContractor = QStringLiteral("Spk Not In (SELECT Spk FROM SpkToSpkHH WHERE Sug_IsSpk=0)");
    if (duringPick && m_dm.Ui().SpkListKind() == 2)
        return QStringLiteral("Spk IN (SELECT Spk FROM SpkMoadaf) AND ") + notContractor;
    return notContractor;
}

// Turns the requested item into a free-text supplier item of the picked supplier. It does nothing
// without a supplier or when a supplier item is already described, so a chosen item is not
// overwritten.
void TLineEntry::AfterSupplierPicked()
{
    TDM &dm = m_dm;
    if (lineField(dm, "Spk").IsNull() || !lineField(dm, "ItemSpkTeur").AsString().isEmpty())
        return;
    editLine(dm);
    lineField(dm, "ItemSpkTeur").SetAsString(lineField(dm, "ItemKblTeur").AsString());
    lineField(dm, "ItemSpkYm").SetAsString(lineField(dm, "ItemKblYm").AsString());
    lineField(dm, "ItemSpk").SetAsString(lineField(dm, "ItemKbl").AsString());
    // Copied as a value and not as a number, so an empty request stays empty. No factor is
    // applied: both quantities are in the same terms here.
    lineField(dm, "Kam").SetValue(lineField(dm, "KamAtar").Value());
    dm.Rules->SetTypedSupplierItem(true);
}

void TLineEntry::CopyLine()
{
    TDM &dm = m_dm;
    if (lineField(dm, "ItemKbl").AsString().isEmpty())
        return;
    // Everything is read from the old line before Insert, because afterwards the same fields
    // belong to the new, empty record.
    const QString pr = lineField(dm, "Pr").AsString();
    TItemKbl item;
    item.IsEmpty = false;
    item.Item = lineField(dm, "ItemKbl").AsString();
    item.Teur = lineField(dm, "ItemKblTeur").AsString();
    item.TeurYm = lineField(dm, "ItemKblYm").AsString();
    item.Sug = int(lineField(dm, "ItemKblSug").AsInteger());
    item.ItemNuk = lineField(dm, "ItemNuk").AsString();
    item.TarUpdated = lineField(dm, "ItemTarUpdated").AsDateTime();
    item.HasSpk = !lineField(dm, "Spk").IsNull();
    item.Spk = int(lineField(dm, "Spk").AsInteger());
    item.HasPrc = !lineField(dm, "Prc").IsNull();
    item.Prc = lineField(dm, "Prc").AsFloat();
    item.Fac = lineField(dm, "FacSpkToNuk").AsFloat();
    const bool withExp = !lineField(dm, "ExpPr").IsNull();
    const QVariant expPr = lineField(dm, "ExpPr").Value(), expGrp = lineField(dm, "ExpGrp").Value(),
                   expSaif = lineField(dm, "ExpSaif").Value(), expHoz = lineField(dm, "ExpHoz").Value();
    const QString itemSpk = lineField(dm, "ItemSpk").AsString();
    // The price is read again as of the server's present time and replaces the old line's. Other
    // lines, and all lines of customer 1170, keep the price they had.
    if (!IsCustomer1170(dm.DB) && !itemSpk.isEmpty() && item.HasSpk) {
        TItemSpkData data;
        GetItemSpkData(dm.DB, RemoteQuery, itemSpk, item.Spk, GetCustomerNumber(dm.DB), pr, ServerNow(dm.DB), data);
        item.Prc = data.Prc;
        item.HasPrc = true;
        // An empty description means that the item was not found for this supplier. This refusal
        // and the frozen-supplier one come before Insert, so neither leaves a new line begun.
        if (data.Teur.isEmpty()) {
            dm.Ui().ShowMessage(QStringLiteral("פריט לא קיים"));
            throw NukAbort();
        }
        auto frozen = CreateSpeedQuery(dm.DB);
        frozen->SQL << QStringLiteral("SELECT Mukpe FROM SpkToSpkHH WHERE Spk=:Spk");
        frozen->ParamByName(QStringLiteral("Spk")).SetAsInteger(item.Spk);
        frozen->Open();
        // A supplier without a row in SpkToSpkHH passes as not frozen.
        if (!frozen->Eof() && frozen->FieldByName(QStringLiteral("Mukpe")).AsInteger() != 0) {
            dm.Ui().ShowMessage(QStringLiteral("ספק מוקפא."));
            throw NukAbort();
        }
    }
    dm.Tb_Zudevu->Insert();
    lineField(dm, "Pr").SetAsString(pr);
    ApplyCatalogueItem(item);
    // ExpPr decides for all four budget fields: without it the other three are not copied either.
    // They are written as values, so an empty one stays empty.
    if (withExp) {
        lineField(dm, "ExpPr").SetValue(expPr);
        lineField(dm, "ExpGrp").SetValue(expGrp);
        lineField(dm, "ExpSaif").SetValue(expSaif);
        lineField(dm, "ExpHoz").SetValue(expHoz);
    }
    FocusTarget = QStringLiteral("ItemKblYm");
}

// Both refusals come before the date question, and Cancel there writes nothing. The date offered
// is the server's, not the workstation's.
void TLineEntry::AddToContract()
{
    TDM &dm = m_dm;
    if (dm.IsLocalSpkItem() && !dm.ItemInSpkPriceList()) {
        dm.Ui().ShowMessage(QStringLiteral("לא מוגדר במחירון"));
        throw NukAbort();
    }
    if (dm.ItemInContract()) {
        dm.Ui().ShowMessage(QStringLiteral("קיים כבר חוזה"));
        throw NukAbort();
    }
    QDate date = ServerNow(dm.DB).date();
    bool inKblList = false;
    if (!dm.Ui().AskContractDate(date, inKblList))
        return;
    const QString pr = lineField(dm, "Pr").AsString(), item = lineField(dm, "ItemSpk").AsString();
    const int spk = int(lineField(dm, "Spk").AsInteger());
    TItemSpkData data;
    GetItemSpkData(dm.DB, RemoteQuery, item, spk, GetCustomerNumber(dm.DB), pr, ServerNow(dm.DB), data);
    // The contract item, the removal of a price of the same date and the new price stand or fall
    // together: commit is reached only after all of them have run.
    DbTransaction transaction(RequireConnection(dm.DB));
    auto q = CreateSpeedQuery(dm.DB);
    q->SQL << QStringLiteral("INSERT INTO HozPr (Pr,Spk,Item,Teur,TeurYm,ItemNuk,Fac,InKblList) "
                             "VALUES (:Pr,:Spk,:Item,:Teur,:TeurYm,:ItemNuk,:Fac,:InKblList);")
           << QStringLiteral("DELETE FROM HozPrPrc WHERE Pr=:Pr AND Spk=:Spk AND Item=:Item AND Tar=:Tar;")
           // The whole user name, bound (the column holds 50).
           << QStringLiteral("INSERT INTO HozPrPrc (Pr,Spk,Item,Tar,Prc,UserName) VALUES (:Pr,:Spk,:Item,:Tar,:Prc,:UserName)");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("Item")).SetAsString(item);
    q->ParamByName(QStringLiteral("Teur")).SetAsString(data.Teur);
    q->ParamByName(QStringLiteral("TeurYm")).SetAsString(data.TeurYm);
    q->ParamByName(QStringLiteral("ItemNuk")).SetAsString(data.ItemNuk);
    q->ParamByName(QStringLiteral("Fac")).SetAsFloat(data.Fac);
    q->ParamByName(QStringLiteral("InKblList")).SetAsInteger(inKblList ? 1 : 0);
    // The time is fixed at midnight so that the DELETE finds a price entered for the same day, and
    // the new price takes its place.
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(date, QTime(0, 0)));
    // The price comes from the line, as the user sees it, while the descriptions and the factor
    // come from the supplier item's data.
    q->ParamByName(QStringLiteral("Prc")).SetValue(lineField(dm, "Prc").Value());
    q->ParamByName(QStringLiteral("UserName")).SetAsString(dm.Ui().UserName());
    q->ExecSQL();
    transaction.commit();
    // The buyer is told what now stands in the contract.
    const QString price = FormatFloatPattern(QStringLiteral("#,##0.###"), lineField(dm, "Prc").AsFloat());
    const QString from = date.toString(QStringLiteral("dd/MM/yyyy"));
    dm.Ui().ShowMessage(LangText(QStringLiteral("Item %1 added to the supplier's contract of project %2 at %3 from %4.")
                                     .arg(item, pr, price, from),
                                 QStringLiteral("הפריט %1 נוסף לחוזה הספק בפרויקט %2, במחיר %3 מתאריך %4.")
                                     .arg(item, pr, price, from)));
}

// The first value is the project and the next five go to the slots in the order of the columns
// table; further ones are ignored. True means that a new line was begun and filled, not that it
// was posted.
bool TLineEntry::NewLineFromCommandLine(const QStringList &values)
{
    TDM &dm = m_dm;
    if (values.isEmpty() || values[0].trimmed().isEmpty())
        return false;
    auto refuse = [&dm](const QString &text) {
        dm.Ui().ShowMessage(text);
        return false;
    };
    const QString pr = values[0].trimmed();
    auto known = CreateSpeedQuery(dm.DB);
    // COUNT(*) gives one row in any case, so the result is read without an Eof test. Zero covers
    // both an unknown project and one outside the user's own.
    known->SQL << QStringLiteral("SELECT COUNT(*) as Result FROM Pr WHERE Pr=:Pr AND ") + dm.ProjectCondition();
    known->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    known->Open();
    if (known->FieldByName(QStringLiteral("Result")).AsInteger() == 0)
        return refuse(QStringLiteral("הפרויקט ") + pr + QStringLiteral(" אינו מהפרויקטים שלך. לא נוספה דרישה."));
    // Parameter n+4 goes to the field; texts must fit their columns.
    struct TSlot
    {
        const char *field;
        int width; // 0: a whole number
    };
    const TSlot columns[] = {{"ExpHoz", 10}, {"ExpSaif", 10}, {"ExpPr", 0}, {"ExpGrp", 10}, {"Mash", 6}};
    // All values are checked before Insert, so a bad one leaves no half-filled line. With three
    // values given, the loop looks at values 1 and 2 and stops. An empty value is skipped but
    // keeps its place, so later ones do not shift.
    for (int i = 0; i < 5 && i + 1 < values.size(); ++i) {
        const QString v = values[i + 1].trimmed();
        if (v.isEmpty())
            continue;
        bool ok = true;
        // The number itself is dropped here; only ok matters. "12a" is refused, as is a number too
        // large for an int.
        if (columns[i].width == 0)
            v.toInt(&ok);
        else
            ok = v.length() <= columns[i].width;
        if (!ok)
            return refuse(QStringLiteral("ערך לא חוקי בשדה ") + QLatin1String(columns[i].field) + QStringLiteral(": ") + v
                          + QStringLiteral(". לא נוספה דרישה."));
    }
    dm.Tb_Zudevu->Insert();
    lineField(dm, "Pr").SetAsString(pr);
    // The second pass writes what the first one accepted, which is why toInt needs no check here.
    for (int i = 0; i < 5 && i + 1 < values.size(); ++i) {
        const QString v = values[i + 1].trimmed();
        if (v.isEmpty())
            continue;
        if (columns[i].width == 0)
            lineField(dm, columns[i].field).SetAsInteger(v.toInt());
        else
            lineField(dm, columns[i].field).SetAsString(v);
    }
    return true;
}

} // namespace Zudevu
