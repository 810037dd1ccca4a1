// TDM_tkz, the contracts of a budget clause: attaching, creating and
// detaching contracts from the clause card's contract list, the resources
// of a linked contract, the contract-code check and the round type that
// follows the main clause.
#include "DM_tkz.h"

#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/RoundTypes.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <utility>

namespace {

// The dataset's handlers that a direct assignment must not run, detached
// for the scope.
class TTprEventsOff
{
public:
    // Each std::exchange takes the handler out and leaves the event empty in one step. The
    // destructor puts the three back even when Edit or Post throws. Only these dataset events are
    // silenced; field events such as OnChange still run.
    explicit TTprEventsOff(TDataSet &ds)
        : m_ds(ds), m_beforeEdit(std::exchange(ds.BeforeEdit, nullptr)),
          m_beforePost(std::exchange(ds.BeforePost, nullptr)), m_afterPost(std::exchange(ds.AfterPost, nullptr))
    {
    }
    ~TTprEventsOff()
    {
        m_ds.BeforeEdit = std::move(m_beforeEdit);
        m_ds.BeforePost = std::move(m_beforePost);
        m_ds.AfterPost = std::move(m_afterPost);
    }
    // Copying is barred because each copy would restore the handlers when destroyed, the first of
    // them while the other still expected the events to be off.
    TTprEventsOff(const TTprEventsOff &) = delete;
    TTprEventsOff &operator=(const TTprEventsOff &) = delete;

private:
    TDataSet &m_ds;
    TDataSet::Event m_beforeEdit, m_beforePost, m_afterPost;
};

} // namespace

// Fills the link row from the contract whose code was just entered, looked up in the clause's own
// project with Num=0. An unknown code is not an error: the copied fields are emptied, and
// Tb_bdgHozimAfterPost creates the contract from what the row holds when it is posted.
void TDM_tkz::Tb_bdgHozimTprChange(TField &sender)
{
    TDataSet &link = *sender.DataSet();
    auto q = CreateSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT * FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_bdgSa, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(sender.AsString());
    q->Open();
    const bool found = !q->Eof();
    auto copy = [&](const char *to, const char *from) {
        TField &f = link.FieldByName(QLatin1String(to));
        const QVariant v = found ? q->FieldByName(QLatin1String(from)).Value() : QVariant();
        // The value is set according to the target field's type. With no contract found, or a NULL
        // in it, a boolean becomes false and a number 0, while other types receive the empty value
        // itself.
        if (f.DataType() == TFieldType::ftBoolean)
            f.SetAsBoolean(v.isValid() && !v.isNull() && v.toInt() != 0);
        else if (f.IsNumeric())
            f.SetAsFloat(v.toDouble());
        else
            f.SetValue(v);
    };
    link.FieldByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_bdgSa, "Pr"));
    copy("Teur", "Teur");
    copy("Hoz_KblName", "Hoz_KblName");
    copy("Adish", "Adish");
    copy("Tkz", "Tkz");
    copy("Notar", "TkzNotar");
}

// Called from catch blocks that rethrow afterwards. Closing and opening the list reads it again,
// so the screen shows what the database holds and not the half-done change.
void TDM_tkz::linkFailed()
{
    m_dm.Ui().ShowMessage(LangText("Failed", "הפעולה נכשלה"));
    m_dm.Tb_bdgHozim->Close();
    m_dm.Tb_bdgHozim->Open();
}

// Carries a posted link over to the contract list: a new link finds or creates its contract and
// may assign it to the current clause, an edited one only moves the list to its contract.
// ContractLinkIsNew, set by the insert and edit hooks, tells the two apart.
void TDM_tkz::Tb_bdgHozimAfterPost(TDataSet &dataSet)
{
    try {
        const QString tprCode = dataSet.FieldByName(QStringLiteral("Tpr")).AsString();
        const QString clause = CurrentText(m_dm.Tb_bdgSa, "Sa");
        TNukTable &tpr = *m_dm.Tb_Tpr;
        if (ContractLinkIsNew) {
            // Cleared before the work starts, so that an error further down cannot leave the flag
            // set and make the next post look like a new link.
            ContractLinkIsNew = false;
            if (!tpr.Locate(QStringLiteral("Tpr"), tprCode)) {
                tpr.Append();
                tpr.FieldByName(QStringLiteral("Tpr")).SetAsString(tprCode);
                tpr.FieldByName(QStringLiteral("Teur")).SetValue(dataSet.FieldByName(QStringLiteral("Teur")).Value());
                tpr.FieldByName(QStringLiteral("Hoz_KblName"))
                    .SetValue(dataSet.FieldByName(QStringLiteral("Hoz_KblName")).Value());
                tpr.Post();
            }
            const QString mash = tpr.FieldByName(QStringLiteral("Mash")).AsString();
            // A contract without a main clause is assigned without asking. One that belongs to
            // another clause needs a yes, with No as the default: Mash "12" under clause "15"
            // asks, while Mash "15" neither asks nor writes.
            bool assign = mash.isEmpty();
            if (!assign && mash != clause)
                assign = m_dm.Ui().AskYesNoDefNo(
                    QStringLiteral("שים לב, החוזה שבחרת משויך לסעיף תקציב ראשי אחר. האם ברצונך לשייכו לסעיף הנוכחי?"));
            if (assign && mash != clause) {
                // The assignment is written without the contract list's edit and post handlers.
                // The Mash field's OnChange still runs and may fill an empty SugSevev with a
                // default, which is why the clause's own round type is set after Mash.
                TTprEventsOff off(tpr);
                tpr.Edit();
                tpr.FieldByName(QStringLiteral("Mash")).SetAsString(clause);
                const TField &round = m_dm.Tb_bdgSa->FieldByName(QStringLiteral("SugSevev"));
                if (!round.IsNull())
                    tpr.FieldByName(QStringLiteral("SugSevev")).SetValue(round.Value());
                tpr.Post();
            }
        } else if (tpr.Active()) {
            tpr.Locate(QStringLiteral("Tpr"), tprCode);
        }
        MarkDiziduChanged();
        // The contract total is updated only when the contract list really stands on this
        // contract. Locate may not have found it, or the list may be closed, and another contract
        // would then be updated.
        if (CurrentText(&tpr, "Tpr") == tprCode)
            m_dm.UpdateTotHozMeudkan();
        OpenShiyuhHelki();
    } catch (const NukAbort &) {
        linkFailed();
        throw;
    } catch (const std::exception &) {
        linkFailed();
        throw;
    }
}

// Releases the contract from its clause before the link row goes. There is no condition on Num, so
// all the contract's rows in the project lose their Mash. An error here is thrown on, which stops
// the deletion with the link still in place.
void TDM_tkz::Tb_bdgHozimBeforeDelete(TDataSet &dataSet)
{
    try {
        const QString pr = CurrentText(m_dm.Tb_bdgSa, "Pr");
        const QString tprCode = dataSet.FieldByName(QStringLiteral("Tpr")).AsString();
        auto q = CreateSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("UPDATE Tpr SET Mash=NULL WHERE Pr=:Pr AND Tpr=:Tpr");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tprCode);
        q->ExecSQL();
        // The contract's header shows the link gone.
        TNukTable &contract = *m_dm.Tb_Tpr;
        // The row is reread only if the contract list stands on the same project and contract;
        // another current row is unaffected by the update.
        if (contract.Active() && !contract.IsEmpty() && CurrentText(&contract, "Pr") == pr
            && CurrentText(&contract, "Tpr") == tprCode)
            contract.RereadCurrentRow();
    } catch (const std::exception &) {
        linkFailed();
        throw;
    }
}

// Reopens the resources of the linked contract that is current. It runs after the list is opened
// or scrolled and after a link is posted, since the parameters are copied values that do not
// follow the list by themselves.
void TDM_tkz::OpenShiyuhHelki()
{
    TNukTable &res = *m_dm.Tb_ShiyuhHelki;
    res.Close();
    res.SQL.BeginUpdate();
    res.SQL.Clear();
    // Nihlal is 1 on the resource whose Mash is the clause being shown and 0 on the others,
    // including those with no Mash, because a comparison with NULL falls to the ELSE.
    res.SQL.Add(QStringLiteral("SELECT a.*,m.Teur AS LookMash,CAST(CASE WHEN a.Mash=:SaTkz THEN 1 ELSE 0 END AS smallint) "
                               "AS Nihlal FROM"));
    res.SQL.Add(QStringLiteral("Tpr_Mash a"));
    res.SQL.Add(QStringLiteral("LEFT OUTER JOIN"));
    res.SQL.Add(QStringLiteral("bdgSa m"));
    // Mash is text, so Sa is cast to match it. The outer join keeps a resource with no matching
    // clause, leaving LookMash empty.
    res.SQL.Add(QStringLiteral("ON (a.Mash=CAST(m.Sa AS varchar(6)) AND a.Pr=m.Pr)"));
    res.SQL.Add(QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr"));
    res.SQL.Add(QString());
    res.SQL.EndUpdate();
    // The statement has seven lines here, so the empty last one has index 6.
    res.OrederByLineNum = res.SQL.Count() - 1;
    TNukTable &link = *m_dm.Tb_bdgHozim;
    res.ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(&link, "Pr"));
    res.ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(&link, "Tpr"));
    res.ParamByName(QStringLiteral("SaTkz")).SetAsString(CurrentText(m_dm.Tb_bdgSa, "Sa"));
    res.Open();
}

// Refuses a code by showing a message and throwing NukAbort. With the clause code "12" shown,
// "1203" passes and "2103" is refused; with no clause shown the prefix is not checked. For one
// customer's project managers the code must also be four characters long.
void TDM_tkz::Tb_TprTprValidate(TField &sender)
{
    const QString code = sender.AsString();
    // A new contract's empty code is the required-field check's business.
    if (code.isEmpty())
        return;
    if (m_dm.IsCustomer1270() && m_dm.UserRight(QStringLiteral("IsMenahelProj")) && code.length() != 4) {
        m_dm.Ui().ShowMessage(QStringLiteral("חובה להזין 4 ספרות"));
        throw NukAbort();
    }
    const QString clauseCode = m_dm.Ui().ShownBudgetClauseCode();
    if (!clauseCode.isEmpty() && !code.startsWith(clauseCode)) {
        m_dm.Ui().ShowMessage(LangText("The contract code must start in the budget section code",
                                       "קוד תת הפרויקט חייב להתחיל בקוד סעיף התקציב"));
        throw NukAbort();
    }
}

// Supplies a default round type when a contract gets a main clause. A round type that is already
// set is kept, and clearing the clause changes nothing. The contractor code is passed as 0 when
// the list has no such column.
void TDM_tkz::Tb_TprMashChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    TField &round = ds.FieldByName(QStringLiteral("SugSevev"));
    if (round.IsNull() && !sender.IsNull() && !sender.AsString().isEmpty()) {
        const TField *kbl = ds.FindField(QStringLiteral("Hoz_KblCode"));
        SetDefaultSugSevev(m_dm.DB, round, sender.AsString(), kbl ? int(kbl->AsInteger()) : 0);
    }
}

// Meant to be called once, after the fields exist: a missing field is skipped, and a second call
// would wrap the already wrapped handlers, so that the checks would run twice.
void TDM_tkz::hookClauseContracts()
{
    TDM &dm = m_dm;
    TNukTable &links = *dm.Tb_bdgHozim;
    links.AfterInsert = [this](TDataSet &) { ContractLinkIsNew = true; };
    links.AfterEdit = [this](TDataSet &) { ContractLinkIsNew = false; };
    links.AfterPost = [this](TDataSet &ds) { Tb_bdgHozimAfterPost(ds); };
    links.BeforeDelete = [this](TDataSet &ds) { Tb_bdgHozimBeforeDelete(ds); };
    links.AfterDelete = [this](TDataSet &) { MarkDiziduChanged(); };
    links.AfterOpen = [this](TDataSet &) { OpenShiyuhHelki(); };
    // Moving to another link changes both lists that depend on it, the resources and the bills.
    links.AfterScroll = [this](TDataSet &) {
        OpenShiyuhHelki();
        m_bills.OpenBillsDataset(m_dm.Ds_bdgHozim);
    };
    if (TField *f = links.FindField(QStringLiteral("Tpr")))
        f->OnChange = [this](TField &s) { Tb_bdgHozimTprChange(s); };
    // The code check runs before any check the contract list has of its own.
    for (TNukTable *contracts : {dm.Tb_Tpr, dm.Tb_B2B}) {
        if (TField *f = contracts->FindField(QStringLiteral("Tpr"))) {
            // The earlier handler is moved into the new lambda before the field gets its
            // replacement. If the code check throws, the earlier one is not reached.
            auto own = std::move(f->OnValidate);
            f->OnValidate = [this, own](TField &s) {
                Tb_TprTprValidate(s);
                if (own)
                    own(s);
            };
        }
    }
    if (TField *f = dm.Tb_Tpr->FindField(QStringLiteral("Mash"))) {
        // Here the earlier handler goes first, so the default round type is filled in only if that
        // handler left the field empty.
        auto own = std::move(f->OnChange);
        f->OnChange = [this, own](TField &s) {
            if (own)
                own(s);
            Tb_TprMashChange(s);
        };
    }
}
