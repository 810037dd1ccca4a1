/*
 * Shows the invoices that bill one delivery note and opens the chosen one in the invoice form.
 * OpenFor copies the note's keys into the query and opens it, ShowFor wraps that in a modal run,
 * and ShowInvoice loads the selected invoice into the shared tables of the data module before it
 * calls the form. The form is reached through static hooks that are tested before use, so this
 * window does not depend on the form's class.
 */
#include "HmForTm.h"

#include "DM.h"
#include "DialogParts.h"
#include "DunraUi.h"
#include "InvoiceRules.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Dunra {

using namespace DialogParts;

std::function<bool()> THmForTm::ShowInvoiceForm;
std::function<bool()> THmForTm::InvoiceFormShowing;

THmForTm::THmForTm(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("HmForTm"));
    setWindowTitle(QStringLiteral("ת.מ מקושרת לחשבוניות הנ\"ל"));
    setLayoutDirection(Qt::RightToLeft);
    // Each invoice once however many of its lines bill the note; only the
    // note's own project and supplier.
    Tb_Hm = table(m_dm.DB, this, "Tb_Hm",
                  {QStringLiteral("SELECT DISTINCT Hm.Pr,Hm.Spk,Hm.Hm,Hm.Tar,Hm.WorkMom FROM"), QStringLiteral("  Hm"),
                   QStringLiteral("INNER JOIN"), QStringLiteral("  HmDet"),
                   QStringLiteral("ON (Hm.Pr=HmDet.Pr AND Hm.Spk=HmDet.Spk AND Hm.Hm=HmDet.Hm)"),
                   QStringLiteral("WHERE Hm.Pr=:Pr AND Hm.Spk=:Spk AND HmDet.Tm=:Tm"), QStringLiteral("ORDER BY Hm.Tar,Hm.Hm")},
                  6);
    // Runs at each open, since OpenFor reopens the table for every note. The handler changes only
    // the text shown for WorkMom, and the button can be judged only once the rows are there.
    Tb_Hm->AfterOpen = [this](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("WorkMom")).OnGetText = [](TField &f, QString &text, bool) {
            text = MonthYearShortStr(f.Value());
        };
        updateButtons();
    };
    m_ds = new TDataSource(this, Tb_Hm);
    auto *root = new QVBoxLayout(this);
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(m_ds);
    NukGrid1->ReadOnly = true;
    NukGrid1->Options |= dgRowSelect;
    NukGrid1->AddColumn(QStringLiteral("Tar"), QStringLiteral("תאריך"), 90);
    NukGrid1->AddColumn(QStringLiteral("Hm"), QStringLiteral("חשבונית"), 120);
    NukGrid1->AddColumn(QStringLiteral("WorkMom"), QStringLiteral("חודש עבודה"), 80);
    NukGrid1->ApplyColumns();
    root->addWidget(NukGrid1, 1);
    auto *bottom = new QHBoxLayout;
    SpeedButton2 = new TSpeedButton(QStringLiteral("הצג"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton1 = new TSpeedButton(QStringLiteral("סגור"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    bottom->addWidget(SpeedButton2);
    bottom->addStretch(1);
    bottom->addWidget(SpeedButton1);
    root->addLayout(bottom);
    setFixedSize(360, 300);

    // The double-click does not depend on the button being enabled, so ShowInvoice tests for an
    // empty list itself. Errors are caught here because an exception must not leave a Qt slot.
    auto guarded = [this] {
        try {
            ShowInvoice();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    };
    connect(SpeedButton1, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(SpeedButton2, &QAbstractButton::clicked, this, guarded);
    NukGrid1->OnDblClick = [guarded](TNukGrid &) { guarded(); };
}

void THmForTm::updateButtons()
{
    // With no invoice there is nothing to show.
    SpeedButton2->setEnabled(Tb_Hm->Active() && !Tb_Hm->IsEmpty());
}

void THmForTm::OpenFor(TDataSource *note)
{
    Tb_Hm->Close();
    TDataSet *ds = note ? note->DataSet() : nullptr;
    // With no source, a closed dataset or no row, each key is a null value: the query then runs
    // with empty texts for Pr and Tm and 0 for Spk.
    auto value = [ds](const char *name) {
        return ds && ds->Active() && !ds->IsEmpty() ? ds->FieldByName(QLatin1String(name)).Value() : QVariant();
    };
    Tb_Hm->ParamByName(QStringLiteral("Pr")).SetAsString(value("Pr").toString());
    Tb_Hm->ParamByName(QStringLiteral("Spk")).SetAsInteger(value("Spk").toLongLong());
    Tb_Hm->ParamByName(QStringLiteral("Tm")).SetAsString(value("Tm").toString());
    Tb_Hm->Open();
}

void THmForTm::ShowFor(TDataSource *note)
{
    OpenFor(note);
    exec();
    Tb_Hm->Close();
}

void THmForTm::ShowInvoice()
{
    if (!Tb_Hm->Active() || Tb_Hm->IsEmpty())
        return;
    if (m_dm.Ui().AccessLevel(QStringLiteral("DunraSugHm")) == 3)
        return;
    // Tested before the shared tables are touched, because loading another invoice would change
    // the data under the form that is already showing.
    if (InvoiceFormShowing && InvoiceFormShowing())
        return;
    m_dm.Invoices->OpenSingleInvoice(Tb_Hm->FieldByName(QStringLiteral("Pr")).AsString(),
                                     int(Tb_Hm->FieldByName(QStringLiteral("Spk")).AsInteger()),
                                     Tb_Hm->FieldByName(QStringLiteral("Hm")).AsString());
    // Closed and opened again so that the lines are read afresh for the invoice just loaded.
    m_dm.Tb_HmDet2->Close();
    m_dm.Tb_HmDet2->Open();
    if (!m_dm.Tb_SugSevev->Active())
        m_dm.Tb_SugSevev->Open();
    if (ShowInvoiceForm)
        ShowInvoiceForm();
}

} // namespace Dunra
