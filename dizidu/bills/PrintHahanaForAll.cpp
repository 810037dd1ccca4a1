/*
 * Shows the current project's contracts in a grid with print ticks and prints a form for the
 * ticked ones. The form works on two tables called Tb_Tpr: its own, which feeds the grid and
 * stores the ticks, and the data module's, which printContract moves to the contract being
 * printed. SpeedButton9Click posts a pending tick, asks for the printer set-up once, collects the
 * ticked contracts and hands them to printContract one at a time. The report classes read the data
 * module, so the contract must be made current there before a report is built.
 */
#include "PrintHahanaForAll.h"

#include "TofesHahanaRagilRep.h"
#include "TofesHahanaRep.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/WholeExecutionMatrix.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukPrintSetup.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

// Both hooks are static and so shared by all instances. While empty, the real set-up dialog and
// the report's own Print are used.
std::function<bool(TNukPrintSetup &)> TPrintHahanaForAll::AskPrintSetup;
std::function<void(TQuickRep &)> TPrintHahanaForAll::PrintReport;

TPrintHahanaForAll::TPrintHahanaForAll(TDM &dm, std::function<void()> refreshWindowLists, QWidget *parent)
    : TGeneralTableForm(parent), m_dm(dm), m_refreshWindowLists(std::move(refreshWindowLists))
{
    setObjectName(QStringLiteral("PrintHahanaForAll"));
    setWindowTitle(LangText("Preperation Forms List Printing", "הדפסה מרוכזת של טפסי הכנה לחשבון"));
    // Separate from m_dm.Tb_Tpr, so scrolling the grid does not change the data module's current
    // contract. The form is its parent and deletes it.
    Tb_Tpr = new TNukTable(this);
    Tb_Tpr->setObjectName(QStringLiteral("Tb_Tpr"));
    Tb_Tpr->CachedConnection = &RequireConnection(dm.DB);
    Tb_Tpr->SetTableName(QStringLiteral("Tpr"));
    // The three columns that identify the row a tick is written to. All three are among the fields
    // defined below; Pr and Num have no grid column but are still needed here.
    Tb_Tpr->UpdateKeyFields = QStringLiteral("Pr;Tpr;Num");
    // The row's other columns go back as read: a tick starts from the row as
    // stored, and a row another user changes meanwhile is refused, never
    // put back.
    Tb_Tpr->UpdateWhereReadValues = true;
    Tb_Tpr->ReadRowAgain = true;
    // A tick is written to its contract row when it is posted.
    Tb_Tpr->SetManualUpdateObj(false);
    using F = TFieldType;
    // Size counts for the string fields and is 0 for the others. The flag readOnly is false for
    // the two ticks and the payment terms, the values a user may change.
    const struct
    {
        const char *name;
        F type;
        int size;
        const char *english, *hebrew;
        bool readOnly;
    } fields[] = {{"Pr", F::ftString, 10, "Project", "פרויקט", true},
                  {"Tpr", F::ftString, 10, "Contract", "חוזה", true},
                  {"Num", F::ftInteger, 0, "Version", "גרסה", true},
                  {"Teur", F::ftString, 250, "Description", "תאור", true},
                  {"PrintTofesHahana", F::ftBoolean, 0, "Print", "הדפס", false},
                  {"Hoz_TTS", F::ftInteger, 0, "Payment Terms", "תנאי תשלום", false},
                  {"PrintTofesHahana_Matriza", F::ftBoolean, 0, "Matrix", "מטריצה", false}};
    for (const auto &f : fields) {
        TField &field = Tb_Tpr->AddField(QLatin1String(f.name), f.type, f.size);
        field.DisplayLabel = LangText(f.english, f.hebrew);
        field.ReadOnly = f.readOnly;
    }
    // This order is also the print order, since SpeedButton9Click walks the table from first to
    // last.
    Tb_Tpr->SetIndexFieldNames(QStringLiteral("Tpr"));
    // Contracts are neither added nor removed here.
    Tb_Tpr->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    Tb_Tpr->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    DS->SetDataSet(Tb_Tpr);
    {
        TNukGrid::ColumnBatch batch(*Grid);
        Grid->AddColumn(QStringLiteral("Tpr"), LangText("Contract", "חוזה"), 70).ReadOnly = true;
        Grid->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 300).ReadOnly = true;
        Grid->AddColumn(QStringLiteral("PrintTofesHahana"), LangText("Print", "הדפס"), 60).SetAutoEditBoolean(true);
        Grid->AddColumn(QStringLiteral("Hoz_TTS"), LangText("Payment Terms", "תנאי תשלום"), 90);
        Grid->AddColumn(QStringLiteral("PrintTofesHahana_Matriza"), LangText("Matrix", "מטריצה"), 60)
            .SetAutoEditBoolean(true);
    }
    // A click on a tick changes it and keeps it in the contract row.
    Grid->SetColumnUpdateMode(true);
    SpeedButton9 = new QToolButton(Panel1);
    SpeedButton9->setObjectName(QStringLiteral("SpeedButton9"));
    SpeedButton9->setText(LangText("Print", "הדפס"));
    SpeedButton9->setToolTip(SpeedButton9->text());
    SpeedButton9->setMinimumSize(60, 36);
    // Clicking the button leaves the focus in the grid, so an edit can still be open when the
    // print starts; SpeedButton9Click posts it for that reason.
    SpeedButton9->setFocusPolicy(Qt::NoFocus);
    // Index 1 makes it the second item of the panel. The cast is unchecked and relies on Panel1
    // having a horizontal box layout.
    static_cast<QHBoxLayout *>(Panel1->layout())->insertWidget(1, SpeedButton9);
    connect(SpeedButton9, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { SpeedButton9Click(); }, objectName()); });
    connect(DS, &TDataSource::stateChanged, this, [this] { DSStateChange(); });
    // Called once by hand, since the connection above acts on later state changes and the buttons
    // must be hidden from the start.
    DSStateChange();
}

// The table is a child object, deleted by the QObject base after this body. Detaching it first
// keeps the data source from pointing to a deleted table.
TPrintHahanaForAll::~TPrintHahanaForAll() { DS->SetDataSet(nullptr); }

void TPrintHahanaForAll::DSStateChange()
{
    // The base goes first, so whatever it does to the buttons, they end up hidden.
    TGeneralTableForm::DSStateChange();
    // Only the ticks change, and they are kept as they are clicked.
    for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4})
        b->hide();
}

void TPrintHahanaForAll::showEvent(QShowEvent *event)
{
    // The project's contracts without a final bill, the project bound.
    GuardedCall(
        [this] {
            // The table is closed before its filter changes and opened after the parameter is set,
            // so each show reads the list again for the project current at that moment. The
            // parameter :Pr exists once the filter naming it is in place, and one assignment
            // serves both of its uses. A contract with a bill marked Sofi=1 drops out of the list.
            Tb_Tpr->Close();
            Tb_Tpr->SetWhereFilter(QStringLiteral(
                "Num=0 AND Pr=:Pr AND Tpr Not In (SELECT Tpr FROM ctHH WHERE Pr=:Pr AND Sofi=1)"));
            Tb_Tpr->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
            Tb_Tpr->Open();
        },
        objectName());
    TGeneralTableForm::showEvent(event);
}

void TPrintHahanaForAll::SpeedButton9Click()
{
    // The loop below reads the ticks from the table, so a change still in edit is stored before
    // it.
    if (Tb_Tpr->IsEditing())
        Tb_Tpr->Post();
    TNukPrintSetup setup(this);
    // The comma runs the dialog first and then reads its outcome; SetupResult 2 means cancelled.
    const bool chosen = AskPrintSetup ? AskPrintSetup(setup) : (setup.Execute(nullptr), setup.SetupResult != 2);
    if (!chosen)
        return;
    // The ticked contracts in order; an error stops the run at its contract.
    QList<std::pair<QString, bool>> ticked;
    // The list is complete before the first form prints, so the run does not depend on this
    // table's cursor. With contracts A, B and C, where A and C are ticked and C also has the
    // matrix tick, it holds (A, false) and (C, true).
    for (Tb_Tpr->First(); !Tb_Tpr->Eof(); Tb_Tpr->Next())
        if (Tb_Tpr->FieldByName(QStringLiteral("PrintTofesHahana")).AsBoolean())
            ticked.append({Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString(),
                           Tb_Tpr->FieldByName(QStringLiteral("PrintTofesHahana_Matriza")).AsBoolean()});
    for (const auto &[tpr, matrix] : ticked)
        printContract(tpr, matrix, setup);
}

void TPrintHahanaForAll::printContract(const QString &tpr, bool matrix, TNukPrintSetup &setup)
{
    // Makes the contract current in the data module, where the code below and the reports look for
    // it. A contract not found there is skipped and the run goes on. The data module is not moved
    // back afterwards.
    if (!m_dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr))
        return;
    if (m_refreshWindowLists)
        m_refreshWindowLists();
    // Has to follow Locate and precede the bill number, which is asked for the contract now
    // current.
    m_dm.Projects->AfterContractChange();
    const QString bill = QString::number(m_dm.Ui().ReportBillNumber());
    // A matrix form is always printed from this contract's own matrix (a
    // contract not handled by spaces included), never from the one the
    // previous contract left.
    if (matrix) {
        // Every item of the contract, not a page of them.
        const TWholeExecutionMatrix whole(m_dm);
        // Closed and refreshed while the object above is alive. That object needs its name: an
        // unnamed temporary would be gone before this line, and it has to last through the
        // printing too.
        m_dm.Tb_DivSp->Close();
        m_dm.RefreshDivSp();
        TDataSet *pivot = m_dm.Tb_DivSp;
        TTofesHahanaRep report(m_dm, pivot);
        // Counts the fields kt_1, kt_2 and so on up to the first one missing: with kt_1 to kt_3
        // present and no kt_4 the result is 3. The numbering must have no gap, as the count stops
        // there.
        int columns = 0;
        while (pivot->FindField(QStringLiteral("kt_%1").arg(columns + 1)))
            ++columns;
        report.SpaceColumns = columns;
        report.BillNumber = bill;
        setup.ApplyToQuickRep(&report);
        PrintReport ? PrintReport(report) : report.Print();
    } else {
        // The regular form prints from the spaces and items of the current contract, so both are
        // brought up before the report is built.
        m_dm.Spaces->FilterSpaces(true);
        m_dm.OpenDiv();
        TTofesHahanaRagilRep report(m_dm);
        report.BillNumber = bill;
        setup.ApplyToQuickRep(&report);
        PrintReport ? PrintReport(report) : report.Print();
    }
}

void ShowPreparationFormsBatch(TDM &dm, std::function<void()> refreshWindowLists, QWidget *parent)
{
    // The form exists for the length of ShowModal; the callback is moved into it, as it is not
    // used here again.
    TPrintHahanaForAll form(dm, std::move(refreshWindowLists), parent);
    form.ShowModal();
}
