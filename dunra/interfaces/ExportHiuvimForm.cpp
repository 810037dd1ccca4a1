/*
 * Edits the contractor charges of one invoice through a grid with input boxes under it, leaving
 * the reading and writing of charges to the TExportHiuvim object passed in. FormShow has to run
 * before the window is used, as it loads the invoice's codes, the vendor list and the grid. The
 * selected row links the two halves: selecting one copies its stored values into the boxes, and
 * Update and Delete act on that row's vendor. After a change refresh() reads the list again and
 * reselects the same vendor.
 */
#include "ExportHiuvimForm.h"
#include "dunra/documents/GuardedAction.h"

#include "ExportHiuvim.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"

#include "core/lib/MultiLanguage.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Dunra {

namespace {

} // namespace

TExportHiuvimForm::TExportHiuvimForm(TDM &dm, TExportHiuvim &charges, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_charges(charges)
{
    setObjectName(QStringLiteral("ExportHiuvim"));
    setWindowTitle(LangText("Contractor charges", "חיוב קבלנים"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    resize(720, 420);
    auto *root = new QVBoxLayout(this);
    NukGrid1 = new QTableWidget(0, 5, this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->setHorizontalHeaderLabels({LangText("Vendor charged", "ספק לחיוב"), LangText("Amount", "סכום לחיוב"),
                                         LangText("Percent added", "תוספת באחוזים"),
                                         LangText("Total charge", "סה\"כ חיוב"), LangText("Remarks", "הערות")});
    NukGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NukGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    NukGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    NukGrid1->horizontalHeader()->setStretchLastSection(true);
    NukGrid1->setColumnWidth(0, 200);
    root->addWidget(NukGrid1, 1);
    auto *form = new QFormLayout;
    LookToVendor = new QComboBox(this);
    LookToVendor->setObjectName(QStringLiteral("LookToVendor"));
    HiuvShikly = new QLineEdit(this);
    HiuvShikly->setObjectName(QStringLiteral("HiuvShikly"));
    TosefetAhuzim = new QLineEdit(this);
    TosefetAhuzim->setObjectName(QStringLiteral("TosefetAhuzim"));
    // The C locale fixes the decimal point whatever the system language, matching how readNumbers
    // parses. A validator lets unfinished input such as a lone minus sign stay in the box, so the
    // text still has to be checked when it is read.
    for (QLineEdit *e : {HiuvShikly, TosefetAhuzim}) {
        auto *v = new QDoubleValidator(e);
        v->setLocale(QLocale::c());
        e->setValidator(v);
        e->setLayoutDirection(Qt::LeftToRight);
    }
    Description = new QLineEdit(this);
    Description->setObjectName(QStringLiteral("Description"));
    Description->setMaxLength(150);
    form->addRow(LangText("Vendor charged", "ספק לחיוב"), LookToVendor);
    form->addRow(LangText("Amount", "סכום לחיוב"), HiuvShikly);
    form->addRow(LangText("Percent added", "תוספת באחוזים"), TosefetAhuzim);
    form->addRow(LangText("Remarks", "הערות"), Description);
    root->addLayout(form);
    auto *buttons = new QHBoxLayout;
    AddButton = new QPushButton(LangText("Add", "הוסף"), this);
    UpdateButton = new QPushButton(LangText("Update", "עדכן"), this);
    DeleteButton = new QPushButton(LangText("Delete", "מחק"), this);
    SpeedButton1 = new QPushButton(LangText("Close", "סגור"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    for (QPushButton *b : {AddButton, UpdateButton, DeleteButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton1);
    root->addLayout(buttons);
    connect(AddButton, &QPushButton::clicked, this, [this] { guarded(m_dm, [&] { AddCharge(); }); });
    connect(UpdateButton, &QPushButton::clicked, this, [this] { guarded(m_dm, [&] { UpdateCharge(); }); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { guarded(m_dm, [&] { DeleteCharge(); }); });
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(NukGrid1, &QTableWidget::itemSelectionChanged, this, [this] { rowChosen(); });
}

void TExportHiuvimForm::FormShow()
{
    m_charges.LoadCharges();
    LookToVendor->clear();
    for (const auto &[code, name] : m_charges.Vendors())
        LookToVendor->addItem(code + QStringLiteral(" - ") + name, code);
    refresh();
}

// Selecting the kept vendor again fires rowChosen, so the boxes return to that charge's stored
// values; after an add with another row selected they show the selected charge, not the new one.
// When the kept vendor is gone, nothing is selected and the boxes keep their text.
void TExportHiuvimForm::refresh()
{
    const QString kept = selectedVendor();
    const QList<TExportHiuvim::TCharge> list = m_charges.Charges();
    // Without this the selection would stay on a row number: after deleting the first of three
    // charges, row 0 would remain selected while holding the next vendor's charge.
    NukGrid1->clearSelection();
    NukGrid1->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        const TExportHiuvim::TCharge &c = list[r];
        const QString texts[] = {c.ToVendorCode + QStringLiteral(" - ") + c.ToVendorName, FormatNumberRtl(0, c.Amount),
                                 FormatNumberRtl(2, c.Percent), FormatNumberRtl(0, c.TotalHiuv), c.Description};
        for (int col = 0; col < 5; ++col) {
            auto *item = new QTableWidgetItem(texts[col]);
            // Each cell carries the vendor code, so selectedVendor() may read whichever selected
            // item comes first.
            item->setData(Qt::UserRole, c.ToVendorCode);
            NukGrid1->setItem(r, col, item);
        }
    }
    // The charge worked on stays chosen.
    for (int r = 0; r < list.size(); ++r)
        if (list[r].ToVendorCode == kept)
            NukGrid1->setCurrentCell(r, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Enabled by the presence of charges, not by a selection, which is why UpdateCharge and
    // DeleteCharge test for a selected row themselves.
    UpdateButton->setEnabled(!list.isEmpty());
    DeleteButton->setEnabled(!list.isEmpty());
}

QString TExportHiuvimForm::selectedVendor() const
{
    const QList<QTableWidgetItem *> items = NukGrid1->selectedItems();
    return items.isEmpty() ? QString() : items.first()->data(Qt::UserRole).toString();
}

// Reads the charges again instead of the cell texts, which are formatted for display. An emptied
// selection, as during refresh(), leaves the boxes alone.
void TExportHiuvimForm::rowChosen()
{
    const QString code = selectedVendor();
    if (code.isEmpty())
        return;
    for (const TExportHiuvim::TCharge &c : m_charges.Charges())
        if (c.ToVendorCode == code) {
            // findData gives -1 for a vendor that is not in the list; the combo box then shows no
            // choice, and AddCharge would ask for one.
            LookToVendor->setCurrentIndex(LookToVendor->findData(code));
            // Plain digits with a point and no grouping, the form readNumbers parses: 1250.5 gives
            // "1250.50", while a percentage of 12.5 stays "12.5".
            HiuvShikly->setText(QString::number(c.Amount, 'f', 2));
            TosefetAhuzim->setText(QString::number(c.Percent, 'g', 10));
            Description->setText(c.Description);
        }
}

// Fills both values, or shows a message, moves the focus to the box concerned and returns false;
// callers must then write nothing. Commas are dropped from a copy of the text, so "1,250.50" is
// read as 1250.5.
bool TExportHiuvimForm::readNumbers(double &amount, double &percent)
{
    bool ok = false;
    amount = QLocale::c().toDouble(HiuvShikly->text().remove(QLatin1Char(',')), &ok);
    if (!ok) {
        m_dm.Ui().ShowMessage(LangText("Type the amount to charge.", "יש להזין סכום לחיוב."));
        HiuvShikly->setFocus();
        return false;
    }
    // A blank percentage counts as 0 and leaves ok true from the amount; a blank amount is refused
    // above.
    percent = TosefetAhuzim->text().trimmed().isEmpty()
                  ? 0
                  : QLocale::c().toDouble(TosefetAhuzim->text().remove(QLatin1Char(',')), &ok);
    if (!ok) {
        m_dm.Ui().ShowMessage(LangText("The percentage is not a number.", "תוספת האחוזים אינה מספר."));
        TosefetAhuzim->setFocus();
        return false;
    }
    return true;
}

void TExportHiuvimForm::AddCharge()
{
    const QString to = LookToVendor->currentData().toString();
    if (to.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("Choose the vendor to charge.", "יש לבחור ספק לחיוב."));
        return;
    }
    double amount = 0, percent = 0;
    if (!readNumbers(amount, percent))
        return;
    m_charges.AddCharge(to, amount, percent, Description->text());
    refresh();
}

// The charge is found by the selected row, not by the vendor combo box, so choosing another vendor
// there does not move the charge.
void TExportHiuvimForm::UpdateCharge()
{
    const QString code = selectedVendor();
    if (code.isEmpty())
        return;
    double amount = 0, percent = 0;
    if (!readNumbers(amount, percent))
        return;
    m_charges.UpdateCharge(code, amount, percent, Description->text());
    refresh();
}

void TExportHiuvimForm::DeleteCharge()
{
    const QString code = selectedVendor();
    if (code.isEmpty())
        return;
    if (!m_dm.Ui().AskOkCancel(LangText("Delete the charge?", "למחוק את החיוב?"), true))
        return;
    m_charges.DeleteCharge(code);
    refresh();
}

} // namespace Dunra
