/*
 * Lets the user choose a target project, a contract in it and, for a contract handled by spaces, a
 * space. The contract and space tables are detail tables of the project table, so moving the
 * project moves both. Prepare applies the filters and starts on the data module's current project
 * and contract; later changes run from the project box to the contract box to the space input and
 * end in OnUserAction. The Target methods read the current rows of the tables, so boxes and tables
 * must stay in step.
 */
#include "SelectToTprFrame.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QGridLayout>
#include <QLabel>

namespace {

TNukTable *newTable(TDM &dm, QObject *owner, const char *name, const char *table, const char *index)
{
    auto *t = new TNukTable(owner);
    t->setObjectName(QLatin1String(name));
    t->DatabaseName = dm.DB->DatabaseName;
    t->SetTableName(QLatin1String(table));
    t->SetIndexFieldNames(QLatin1String(index));
    // A project or contract added in the pick lists is written at once.
    t->SetManualUpdateObj(false);
    return t;
}

TNukListBoxNoDb *newBox(QWidget *parent, const char *name, TNukTable *list, const QString &code, const QString &fields)
{
    auto *box = new TNukListBoxNoDb(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumWidth(180);
    box->LookupCod = code;
    box->LookupTeur = QStringLiteral("Teur");
    box->DisplayFields = fields;
    box->ReadOnlyHelpList = true;
    box->SetLookupField(QStringLiteral("Teur"));
    box->SetLookupDataset(list);
    return box;
}

// Used where the code itself moves a table, so the box catches up without running its change
// handler. The handler is set to null explicitly because a moved-from std::function has an
// unspecified value.
void refreshSilently(TNukListBoxNoDb *box)
{
    auto handler = std::move(box->OnChange);
    box->OnChange = nullptr;
    box->RefreshText();
    box->OnChange = std::move(handler);
}

} // namespace

TSelectToTprFrame::TSelectToTprFrame(TDM &dm, QWidget *parent) : QFrame(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SelectToTprFrame"));
    setLayoutDirection(Qt::RightToLeft);
    Tb_Pr = newTable(dm, this, "Tb_Pr", "Pr", "Pr");
    Ds_Pr = new TDataSource(this, Tb_Pr);
    Tb_Tpr = newTable(dm, this, "Tb_Tpr", "Tpr", "Pr;Tpr");
    // Num is part of the key for updates, although the filter below limits the list to Num=0.
    Tb_Tpr->UpdateKeyFields = QStringLiteral("Pr;Tpr;Num");
    Tb_Tpr->SetMasterSource(Ds_Pr);
    Tb_Tpr->SetMasterFields(QStringLiteral("Pr"));
    Tb_Tpr->SetWhereFilter(QStringLiteral("Num=0"));
    Tb_Sp = newTable(dm, this, "Tb_Sp", "tkzSp", "Pr;Sp");
    Tb_Sp->SetMasterSource(Ds_Pr);
    Tb_Sp->SetMasterFields(QStringLiteral("Pr"));
    Tb_Sp->SetReadOnlySet(true);
    // The pick lists title their columns in the program's language, never
    // by the database's column names.
    const struct
    {
        TNukTable *list;
        const char *field, *english, *hebrew;
    } labels[] = {{Tb_Pr, "Pr", "Project", "פרויקט"},
                  {Tb_Pr, "Teur", "Name", "תאור"},
                  {Tb_Pr, "Active", "Active", "פעיל"},
                  {Tb_Tpr, "Tpr", "Contract", "תת פרויקט"},
                  {Tb_Tpr, "Teur", "Description", "תאור"},
                  {Tb_Tpr, "Hoz_KblName", "Contractor", "שם קבלן"},
                  {Tb_Tpr, "Sug", "Kind", "סוג"},
                  {Tb_Sp, "Pr", "Project", "פרויקט"},
                  {Tb_Sp, "Sp", "Space", "חלל"},
                  {Tb_Sp, "Teur", "Description", "תאור"},
                  {Tb_Sp, "Degem", "Model", "דגם"},
                  {Tb_Sp, "Sug", "Type", "סוג"},
                  {Tb_Sp, "Area", "Area", "שטח"}};
    for (const auto &l : labels)
        l.list->SetResultColumnLabel(QLatin1String(l.field), LangText(l.english, l.hebrew));

    // The contract rows keep the data module's rules; none is deleted here.
    Tb_Tpr->AfterOpen = [](TDataSet &ds) {
        if (TField *sug = ds.FindField(QStringLiteral("Sug")))
            sug->OnGetText = [](TField &f, QString &text, bool) {
                switch (f.AsInteger()) {
                case 1: text = LangText("Income", "הכנסות"); break;
                case 2: text = LangText("Outcome", "הוצאות"); break;
                case 3: text = LangText("General", "כללי"); break;
                default: text.clear();
                }
            };
    };
    // The silent abort stops a delete before it reaches the table.
    Tb_Tpr->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    const auto afterChange = [this](TDataSet &ds) { m_dm.Contracts->Tb_TprAfterInsert(ds); };
    Tb_Tpr->AfterInsert = afterChange;
    Tb_Tpr->AfterEdit = afterChange;
    Tb_Tpr->AfterPost = afterChange;
    Tb_Tpr->OnNewRecord = [this](TDataSet &ds) {
        // The data module's defaults come first, so that the lines after it have the last word:
        // project, space flag and code must follow the project chosen in this frame, not the data
        // module's current one.
        m_dm.Contracts->Tb_TprNewRecord(ds);
        const QString pr = CurrentText(Tb_Pr, "Pr");
        ds.FieldByName(QStringLiteral("Pr")).SetAsString(pr);
        ds.FieldByName(QStringLiteral("IsSp")).SetAsBoolean(m_dm.Spaces->ProjectForcesSpaces(pr));
        ds.FieldByName(QStringLiteral("Tpr")).SetAsString(m_dm.Contracts->NextFreeTprCode(pr));
        m_dm.Contracts->CopyCodeFormatFromProject(ds, pr);
    };

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    Label1 = new QLabel(QStringLiteral("פרויקט"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("תת פרויקט"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(QStringLiteral("חלל"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    NukListBoxNoDb1 = newBox(this, "NukListBoxNoDb1", Tb_Pr, QStringLiteral("Pr"), QStringLiteral("Pr;Teur"));
    NukListBoxNoDb2 = newBox(this, "NukListBoxNoDb2", Tb_Tpr, QStringLiteral("Tpr"),
                             QStringLiteral("Tpr;Teur;Hoz_KblName;Sug"));
    NukListBoxNoDb3 = newBox(this, "NukListBoxNoDb3", Tb_Sp, QStringLiteral("Sp"), QStringLiteral("Sp;Teur"));
    NukListBtn1 = new TNukListBtn(this);
    NukListBtn2 = new TNukListBtn(this);
    NukListBtn3 = new TNukListBtn(this);
    int row = 0;
    for (auto [label, box, button, name] :
         {std::tuple{Label1, NukListBoxNoDb1, NukListBtn1, "NukListBtn1"}, std::tuple{Label2, NukListBoxNoDb2, NukListBtn2, "NukListBtn2"},
          std::tuple{Label3, NukListBoxNoDb3, NukListBtn3, "NukListBtn3"}}) {
        button->setObjectName(QLatin1String(name));
        button->SetNukboxNoDb(box);
        button->setFixedWidth(25);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(button, row, 2);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    NukListBoxNoDb1->OnChange = [this](TNukListBoxNoDb &) {
        GuardedCall([this] { NukListBoxNoDb1Change(); }, objectName());
    };
    NukListBoxNoDb2->OnChange = [this](TNukListBoxNoDb &) {
        GuardedCall([this] { NukListBoxNoDb2Change(); }, objectName());
    };
    NukListBoxNoDb3->OnChange = [this](TNukListBoxNoDb &) {
        if (OnUserAction)
            GuardedCall(OnUserAction, objectName());
    };
}

// Run it before the frame is used and again when the starting point changes. The order matters:
// the project must be placed before contracts and spaces open, as both follow it through Ds_Pr,
// and the space input is decided last, from the contract found.
void TSelectToTprFrame::Prepare()
{
    // Projects are edited through their list only with the right.
    if (!m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdateTablePr")))
        Tb_Pr->MakeReadOnly();
    Tb_Pr->Close();
    Tb_Pr->SetWhereFilter(m_dm.Projects->ProjectFilter());
    // The filter's parameters are bound after its text is set and before the table opens.
    m_dm.Projects->BindProjectFilter(Tb_Pr->Params());
    Tb_Pr->Open();
    Tb_Pr->Locate(QStringLiteral("Pr"), CurrentText(m_dm.Tb_Pr, "Pr"));
    // Silent, since OnChange would run the change chain while the contract table still awaits its
    // new filter.
    refreshSilently(NukListBoxNoDb1);
    Tb_Tpr->Close();
    // Num=0 from the constructor is repeated because this call replaces the earlier filter.
    Tb_Tpr->SetWhereFilter(QStringLiteral("Num=0 AND ") + m_dm.SqlContractKindsOfUser(QStringLiteral("Tpr")));
    Tb_Tpr->Open();
    Tb_Tpr->Locate(QStringLiteral("Tpr"), CurrentText(m_dm.Tb_Tpr, "Tpr"));
    refreshSilently(NukListBoxNoDb2);
    Tb_Sp->Close();
    Tb_Sp->Open();
    SetSpaceEnabled(TargetIsSp());
}

// The project table has already moved and taken the contract table with it. The contract box is
// refreshed silently and its handler then called once, so OnUserAction runs a single time.
void TSelectToTprFrame::NukListBoxNoDb1Change()
{
    // The contract box shows the new project's first contract.
    refreshSilently(NukListBoxNoDb2);
    NukListBoxNoDb2Change();
}

// Also reached when the project changed, since its first contract can turn the space input on or
// off.
void TSelectToTprFrame::NukListBoxNoDb2Change()
{
    SetSpaceEnabled(TargetIsSp());
    if (OnUserAction)
        OnUserAction();
}

// m_spaceEnabled is kept apart from the widgets because TargetSp depends on it. Switching on fills
// the box from the current space row; switching off empties it, in both cases without
// OnUserAction.
void TSelectToTprFrame::SetSpaceEnabled(bool enabled)
{
    m_spaceEnabled = enabled;
    NukListBtn3->setEnabled(enabled);
    Label3->setEnabled(enabled);
    SetControlEnabled(NukListBoxNoDb3, enabled);
    if (enabled)
        refreshSilently(NukListBoxNoDb3);
    else
        NukListBoxNoDb3->ClearSilently();
}

// Hides the widgets and leaves m_spaceEnabled alone, so TargetSp still answers by the contract.
void TSelectToTprFrame::HideSpace()
{
    for (QWidget *w : {static_cast<QWidget *>(NukListBtn3), static_cast<QWidget *>(NukListBoxNoDb3),
                       static_cast<QWidget *>(Label3)})
        w->hide();
}

void TSelectToTprFrame::SetEnglishCaptions()
{
    Label1->setText(QStringLiteral("Project"));
    Label2->setText(QStringLiteral("Contracts"));
    Label3->setText(QStringLiteral("Space"));
    setLayoutDirection(Qt::LeftToRight);
}

QString TSelectToTprFrame::TargetPr() const
{
    return CurrentText(Tb_Pr, "Pr");
}

QString TSelectToTprFrame::TargetTpr() const
{
    return CurrentText(Tb_Tpr, "Tpr");
}

// The empty test keeps IsSpaceContractOf from being asked without a contract, for instance in a
// project with none; the answer is then false.
bool TSelectToTprFrame::TargetIsSp() const
{
    return !TargetTpr().isEmpty() && m_dm.IsSpaceContractOf(TargetPr(), TargetTpr(), 0);
}

// Empty while the space input is off, even though Tb_Sp itself may stand on a row.
QString TSelectToTprFrame::TargetSp() const
{
    return m_spaceEnabled ? CurrentText(Tb_Sp, "Sp") : QString();
}
