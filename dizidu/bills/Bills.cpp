// TBills: the facet's making and its hooks on the data module's datasets.
#include "Bills.h"


#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "business/ApprovalEngine.h"
#include "core/data/ErrorTranslation.h"
#include "core/lib/MultiLanguage.h"
#include "core/data/NukTable.h"
#include "platform/db/Field.h"

// Ties the facet to its data module and to the events of that module's datasets. The maker
// registered at the end of the file runs the constructor, which makes the facet a Qt child of the
// module, hooks the dataset and field events, then names itself as the module's provider of four
// services. From then on control arrives either through those service pointers or through the
// hooked lambdas, which forward to the facet's handlers. Parts supplied from outside are fetched
// through accessors that refuse when the pointer is unset.
TBills::TBills(TDM &dm)
    : QObject(&dm), Dialogs(&m_programDialogs), m_dm(dm), m_programDialogs(dm, *this)
{
    setObjectName(QStringLiteral("Bills"));
    dm.Bills = this;
    hook();
    hookFramework();
    hookFrameworkFields();
    dm.BillTabActions = this;
    dm.BillPrints = this;
    dm.FrameworkBillServices = this;
    dm.ContractBillRules = this;
}

TBillBudgetAnswers &TBills::BudgetService() const
{
    // Tested at each use, not at construction, because the pointer is set after the facet is made.
    // The dereference below relies on the refusal throwing.
    if (!Budget)
        ThrowShownRefusal(LangText(QStringLiteral("This order cannot run: the program was started without the budget "
                                                  "part's bill checks."),
                                   QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא בדיקות החשבון של חלק "
                                                  "התקציב.")));
    return *Budget;
}

TApprovalEngine &TBills::ApprovalService() const
{
    // The program always installs its approval engine (InstallBillProgramServices):
    // no approval, and no contract whose round is due, goes through without it.
    if (!Approvals)
        ThrowShownRefusal(LangText(QStringLiteral("This order cannot run: the program was started without its "
                                                  "approval rounds."),
                                   QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא סבבי האישורים.")));
    return *Approvals;
}

THHctrl &TBills::PrintService() const
{
    if (!Printer)
        ThrowShownRefusal(LangText(QStringLiteral("This order cannot run: the program was started without the bills' "
                                                  "printouts."),
                                   QStringLiteral("לא ניתן לבצע את הפעולה: התוכנה הופעלה ללא הדפסות החשבונות.")));
    return *Printer;
}

void TBills::SignContractRound(const QString &pr, const QString &tpr)
{
    TApprovalEngine &engine = ApprovalService();
    // The engine is shared, so its object kind is remembered before being switched: a window that
    // had it on another kind finds that kind again after the signature.
    const int kind = engine.CurrentObjectKind();
    engine.SetCurrentObjectKind(TApprovalEngine::kContract);
    try {
        engine.SignContract(pr, tpr);
    } catch (...) {
        // The kind goes back before the rethrow, so a refused or failed signature does not leave
        // the engine on contracts.
        engine.SetCurrentObjectKind(kind);
        throw;
    }
    engine.SetCurrentObjectKind(kind);
}

void InstallBillsFacet()
{
    // The bare new does not leak: the constructor passes the module as QObject parent, which
    // deletes the facet with itself.
    TDM::AddFacetMaker("Bills", [](TDM &dm) {
        new TBills(dm);
    });
}

QString TBills::pr() const
{
    // Read afresh from the current row of Tb_Tpr, so the key follows that list as it moves.
    return CurrentText(m_dm.Tb_Tpr, "Pr");
}

QString TBills::tpr() const
{
    return CurrentText(m_dm.Tb_Tpr, "Tpr");
}

void TBills::hook()
{
    TNukTable &hh = *m_dm.Tb_HH;
    hh.OnNewRecord = [this](TDataSet &ds) { Tb_HHNewRecord(ds); };
    hh.BeforePost = [this](TDataSet &ds) { Tb_HHBeforePost(ds); };
    hh.BeforeApplyUpdate = [this](TQuery &row) {
        // Only rows being inserted go on to the new-bill lock and number check; a changed existing
        // bill is written without them.
        if (row.IsNewRecord)
            Tb_HHBeforeInsertWrite(row);
    };
    hh.BeforeEdit = [this](TDataSet &ds) { Tb_HHBeforeEdit(ds); };
    hh.AfterEdit = [this](TDataSet &ds) { Tb_HHAfterEdit(ds); };
    hh.AfterScroll = [this](TDataSet &) { Tb_HHAfterScroll(); };
    // The month texts of the contract terms run first; the list's own
    // set-up follows them.
    hh.AfterOpen = [this, previous = hh.AfterOpen](TDataSet &ds) {
        if (previous)
            previous(ds);
        Tb_HHAfterOpen(ds);
    };
    hookFields(hh);
    hookItemDisplay();

    TNukTable &files = *m_dm.Tb_Files;
    files.OnNewRecord = [this](TDataSet &ds) { Tb_FilesNewRecord(ds); };
    files.BeforeInsert = [this](TDataSet &ds) { Tb_FilesBeforeInsert(ds); };
    files.AfterInsert = [this](TDataSet &ds) { Tb_FilesAfterInsert(ds); };
    files.BeforeDelete = [this](TDataSet &ds) { Tb_FilesBeforeDelete(ds); };
}

void TBills::hookFields(TDataSet &dataSet)
{
    // A field absent from the dataset is skipped and the remaining ones are still hooked.
    if (TField *f = dataSet.FindField(QStringLiteral("Sofi")))
        f->OnChange = [this](TField &s) { Tb_HHSofiChange(s); };
    if (TField *f = dataSet.FindField(QStringLiteral("WorkMon")))
        f->OnChange = [this](TField &s) { Tb_HHWorkMonChange(s); };
    if (TField *f = dataSet.FindField(QStringLiteral("MonHazmada"))) {
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_HHMonHazmadaGetText(s, t, d); };
        f->OnSetText = [this](TField &s, const QString &t) { Tb_HHMonHazmadaSetText(s, t); };
    }
    if (TField *f = dataSet.FindField(QStringLiteral("Num")))
        f->OnGetText = [this](TField &s, QString &t, bool d) { Tb_HHNumGetText(s, t, d); };
}
