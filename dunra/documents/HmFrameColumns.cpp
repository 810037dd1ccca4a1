// The invoices list's column choices (shown, stored, read back) and the
// approval stations' columns.
#include "HmFrame.h"
#include "BillFrame.h"
#include "CopyOrder.h"

#include "DM.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceRules.h"
#include "InvoiceLineRules.h"
#include "InvoiceViews.h"
#include "NoteFiles.h"
#include "NoteRules.h"
#include "Main.h"
#include "MainWindowServices.h"
#include "RowValues.h"
#include "UpdateHatimotForm.h"
#include "GuardedAction.h"
#include "InvoicePrintRequest.h"
#include "InvoiceFormServices.h"
#include "TashForm.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "business/InvoiceJson.h"
#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/Splash.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/Settings.h"
#include "ui/controls/Hlp.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/BakaraForTpr.h"
#include "ui/expenses/ExpenseInfoForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>

namespace Dunra {

using RowValues::I;
using RowValues::IsNull;
using RowValues::S;
using RowValues::Scalar;

// ---------------------------------------------------------------- columns

namespace {

// Ties one check box to the grid fields it shows or hides. The box is held as a pointer to member,
// so the table in ApplyColumnChoices can name boxes without naming a frame; it is resolved there
// with this->*.
struct TChoice
{
    QCheckBox *THmFrame::*box;
    QStringList fields;
};

} // namespace

// Walks the grid's columns and sets each one's visibility from the box whose field list holds its
// name, compared without regard to case. A column that no choice names keeps its visibility, which
// is why the station columns are not affected. A new optional column must be entered in this table
// to follow a box.
void THmFrame::ApplyColumnChoices()
{
    const bool customer1000 = IsCustomer1000Or1070(m_dm.DB);
    const TChoice choices[] = {
        {&THmFrame::CheckBox1, {"TotMeushar", "MeusharWithMam", "AhuzMam", "TotMugash", "Kishur"}},
        {&THmFrame::CheckBox2, customer1000 ? QStringList{"Rem", "Archive"} : QStringList{"Rem"}},
        {&THmFrame::CheckBox3, {"TarInsert", "HitkabelDate"}},
        {&THmFrame::CheckBox4, {"MisEiska"}},
        {&THmFrame::CheckBox5, {"Bill"}},
        {&THmFrame::CheckBox6, {"TarEishur"}},
        {&THmFrame::CheckBox7, {"UserMazin"}},
        {&THmFrame::CheckBox8,
         {"HP", "Tash_Check", "Tash_Tot", "LookTashSug", "LookTashStatus", "WasMovedToHH", "TarRishumHH",
          "WasMovedToHHKizuz", "MoedTash", "SpkSugTash"}},
        {&THmFrame::CheckBox10, {"tk_NiklatBaPortal", "b2b_rem", "tk_Nidha", "tk_NidhaBy", "tk_NidhaTar"}},
    };
    for (int i = 0; i < NukGrid2->ColumnCount(); ++i) {
        const QString field = NukGrid2->Columns(i).FieldName;
        for (const TChoice &c : choices)
            if (c.fields.contains(field, Qt::CaseInsensitive))
                NukGrid2->SetColumnVisible(i, (this->*c.box)->isChecked());
        // Archive is a column of customers 1000/1070 only.
        if (!customer1000 && field == QLatin1String("Archive"))
            NukGrid2->SetColumnVisible(i, false);
    }
    // Called once after the loop, when every column already has its new visibility.
    NukGrid2->ApplyColumns();
    // The columns a choice shows read whole too.
    if (m_dm.Tb_Hm2->Active())
        WidenGridColumnsToFit(*NukGrid2);
}

void THmFrame::SaveColumnChoices()
{
    // While LoadColumnChoices is setting the boxes, a save set off by one of them would write the
    // boxes not yet read over their stored values.
    if (m_loadingChoices)
        return;
    QSettings s(QStringLiteral("Nuk Systems"), QStringLiteral("Sorvek"));
    // Each box is stored under its object name, so renaming a box loses the user's kept choice.
    // The same nine boxes must stand in LoadColumnChoices. CheckBox9 and CheckBox11 narrow the
    // rows, not the columns, and are left out.
    for (QCheckBox *b : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8,
                         CheckBox10})
        s.setValue(b->objectName(), b->isChecked());
}

void THmFrame::LoadColumnChoices()
{
    QSettings s(QStringLiteral("Nuk Systems"), QStringLiteral("Sorvek"));
    // A save writes all nine boxes together, so a missing CheckBox1 key means nothing was ever
    // stored. The boxes and the grid then stay as they were built.
    if (!s.contains(QStringLiteral("CheckBox1")))
        return;
    m_loadingChoices = true;
    for (QCheckBox *b : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8,
                         CheckBox10})
        b->setChecked(s.value(b->objectName(), false).toBool());
    m_loadingChoices = false;
    // Applied once, after the last box has its stored value.
    ApplyColumnChoices();
}

// May be called again: the label, the three buttons and the signature texts are set each time,
// while the columns are added only once.
void THmFrame::AddStationColumns()
{
    // Where the sign buttons would be, the list says why there are none.
    LabelNoStations->setText(m_dm.Approval->NoStationsText());
    LabelNoStations->setVisible(m_dm.Invoices->ApprovalStations <= 0);
    if (m_dm.Invoices->ApprovalStations <= 0)
        return;
    for (TSpeedButton *b : {SpeedButton1, SpeedButton3, SpeedButton8})
        b->setVisible(true);
    // The station columns read "כן", "אוט'" or "מורשה", not the signature codes.
    TApprovalEngine::HookSignatureColumnsText(*m_dm.Tb_Hm2);
    // HatimaDays marks that the station columns are already there. Without this check, or with
    // that column renamed only below, each further call would add the whole set again.
    if (NukGrid2->ColumnByField(QStringLiteral("HatimaDays")))
        return;
    NukGrid2->AddColumn(QStringLiteral("LookSevev"), QStringLiteral("סוג סבב"), 70);
    NukGrid2->AddColumn(QStringLiteral("HatimaDays"), QStringLiteral("עכוב בחתימה"), 90);
    NukGrid2->AddColumn(QStringLiteral("EikuvHatima"), QStringLiteral("עכוב"), 60).BooleanDisp = true;
    // One column per row of htmTahanot, titled by its Teur and bound to the invoice field of that
    // number: station 3 shows htm3.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Tahana,Teur FROM htmTahanot ORDER BY Tahana");
    q->Open();
    for (; !q->Eof(); q->Next())
        NukGrid2->AddColumn(QStringLiteral("htm") + q->FieldByName(QStringLiteral("Tahana")).AsString(),
                            q->FieldByName(QStringLiteral("Teur")).AsString(), 70);
    NukGrid2->ApplyColumns();
}

} // namespace Dunra
