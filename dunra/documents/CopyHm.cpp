/*
 * Lists the invoices of one project and supplier that are on no bill yet and hands back the marked
 * ones. The caller sets Pr and Spk and runs Execute, which reopens the table Hm before the modal
 * loop starts. Picked then reads the marks through the same table, so it needs Hm to be open
 * still. SelectAll and Picked both walk the table's cursor and put it back where it was.
 */
#include "CopyHm.h"

#include "DM.h"
#include "DialogParts.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dunra {

using namespace DialogParts;

TCopyHm::TCopyHm(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("CopyHm"));
    setWindowTitle(LangText("Pull invoices", "משיכת חשבוניות"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    Hm = table(m_dm.DB, this, "Hm",
               // A line with open failure bits (an exception not yet approved)
               // makes the invoice not for payment; 0 is a line without one.
               {QStringLiteral("SELECT Hm.*,(SELECT COUNT(*) FROM HmDet WHERE COALESCE(HmDet.Failed,0)<>0 AND Hm.Pr=HmDet.Pr "
                               "AND Hm.Spk=HmDet.Spk AND Hm.Hm=HmDet.Hm) AS FailedCount FROM Hm"),
                QStringLiteral("WHERE Hm.Pr=:Pr AND Hm.Spk=:Spk AND Bill IS NULL"),
                QStringLiteral("ORDER BY Hm.Pr,Hm.Spk,Hm.Hm")},
               2);
    Hm->AfterOpen = [](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("WorkMom")).OnGetText = [](TField &f, QString &text, bool) {
            text = MonthYearShortStr(f.Value());
        };
        // For payment unless a line is exceptional.
        ds.FieldByName(QStringLiteral("FailedCount")).OnGetText = [](TField &f, QString &text, bool) {
            // Changes only the shown text: a count of 0 reads Yes and a count of 2 reads No, while
            // the field keeps the number that Picked passes on.
            text = f.AsInteger() <= 0 ? LangText("Yes", "כן") : LangText("No", "לא");
        };
    };
    m_ds = new TDataSource(this, Hm);

    auto *root = new QVBoxLayout(this);
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(m_ds);
    NukGrid1->ReadOnly = true;
    NukGrid1->Options |= dgMultiSelect | dgRowSelect;
    NukGrid1->AddColumn(QStringLiteral("Hm"), LangText("Invoice", "חשבונית"), 110);
    NukGrid1->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 90);
    NukGrid1->AddColumn(QStringLiteral("WorkMom"), LangText("Month", "חודש"), 60);
    NukGrid1->AddColumn(QStringLiteral("Tpr"), LangText("Contract", "חוזה"), 80);
    NukGrid1->AddColumn(QStringLiteral("FailedCount"), LangText("For payment", "לתשלום"), 70);
    NukGrid1->ApplyColumns();
    root->addWidget(NukGrid1, 1);
    auto *bottom = new QHBoxLayout;
    SpeedButton1 = new TSpeedButton(LangText("Select all", "בחר הכל"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    bottom->addWidget(SpeedButton1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    root->addLayout(bottom);
    resize(520, 420);

    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SelectAll(); });
    connect(BitBtn1, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QAbstractButton::clicked, this, &QDialog::reject);
}

void TCopyHm::FormShow()
{
    // The parameters are set between Close and Open, so that a second showing for another project
    // or supplier reads fresh rows.
    Hm->Close();
    Hm->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    Hm->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    Hm->Open();
    // Marks made in an earlier showing point at rows of the old result and must not reach Picked.
    NukGrid1->ClearSelectedRows();
}

void TCopyHm::SelectAll()
{
    if (!Hm->Active())
        return;
    // Starting without marks makes the marking order the list order, which is the order Picked
    // returns.
    NukGrid1->ClearSelectedRows();
    const TBookmark at = Hm->GetBookmark();
    for (Hm->First(); !Hm->Eof(); Hm->Next())
        NukGrid1->SelectCurrentRow();
    Hm->GotoBookmark(at);
}

QList<TBillRules::TPick> TCopyHm::Picked() const
{
    QList<TBillRules::TPick> picks;
    if (!Hm->Active() || Hm->IsEmpty())
        return picks;
    // Reads whatever row the cursor stands on, so the loop below has to move to a bookmark before
    // each call.
    auto current = [this] {
        return TBillRules::TPick{Hm->FieldByName(QStringLiteral("Hm")).AsString(),
                                 int(Hm->FieldByName(QStringLiteral("FailedCount")).AsInteger())};
    };
    const QList<TBookmark> rows = NukGrid1->SelectedRows();
    // No mark means the current row is the pick, so OK on an untouched, non-empty list still
    // yields one invoice.
    if (rows.isEmpty())
        return {current()};
    const TBookmark at = Hm->GetBookmark();
    for (const TBookmark &b : rows) {
        Hm->GotoBookmark(b);
        picks << current();
    }
    Hm->GotoBookmark(at);
    return picks;
}

bool TCopyHm::Execute()
{
    // Runs before exec because the list must be filled when the dialog appears; Cancel and Escape
    // both end in false.
    FormShow();
    const bool ok = exec() == QDialog::Accepted;
    return ok;
}

void TCopyHm::keyPressEvent(QKeyEvent *event)
{
    // Asks for Ctrl alone: Ctrl+Shift+A goes on to QDialog.
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
        SelectAll();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Dunra
