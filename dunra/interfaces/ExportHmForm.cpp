/*
 * Lets the user choose the five coding levels, the vendor and a description for the current
 * invoice, together with its block for approval and its tax invoice mark. FormShow loads the
 * proposed coding and has to run before Save, which compares against what it read. The level boxes
 * form a chain: a choice in one refills those below it, and the first also decides the vendors.
 * While code fills a box, m_filling silences the change handler. Save refuses empty required
 * boxes, then stores the coding and the invoice's marks in one transaction.
 */
#include "ExportHmForm.h"
#include "dunra/documents/GuardedAction.h"

#include "ExportHm.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"
#include "dunra/documents/InvoiceRules.h"
#include "dunra/documents/RowValues.h"

#include "business/CustomerNumber.h"
#include "business/ExportBudgetSource.h"
#include "business/ExportLib.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/data/ConnectionSetup.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dunra {

using namespace RowValues;

namespace {

// Both arrays follow the order of NukListBox; Save also uses them to name an empty box.
const char *const kLevelLabels[5] = {"חברה", "פרויקט", "סעיף", "סעיף משני", "סעיף לבן"};
const char *const kLevelLabelsEn[5] = {"Company", "Project", "Clause", "Secondary clause", "Sub-clause"};

} // namespace

TExportHmForm::TExportHmForm(TDM &dm, TExportHm &coding, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_coding(coding)
{
    setObjectName(QStringLiteral("ExportHm"));
    setWindowTitle(LangText("Control data", "נתוני בקרה"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    for (int i = 0; i < 5; ++i) {
        NukListBox[i] = new QComboBox(this);
        NukListBox[i]->setObjectName(QStringLiteral("NukListBox%1").arg(i + 1));
        NukListBox[i]->setMinimumWidth(320);
        form->addRow(LangText(kLevelLabelsEn[i], kLevelLabels[i]), NukListBox[i]);
        // Filling a box by code also emits this signal, and without the m_filling check one fill
        // would start further fills and queries. Box i holds level i + 1, so the level below is i
        // + 2: a change of project (i = 1) refills the clauses, level 3, and that call carries on
        // to 4 and 5.
        connect(NukListBox[i], &QComboBox::currentIndexChanged, this, [this, i] {
            if (m_filling)
                return;
            guarded(m_dm, [&] {
                // A change reopens the level below (and, at level 1, the
                // vendors).
                if (i < 4)
                    fillLevel(i + 2);
                if (i == 0)
                    fillVendors();
            });
        });
    }
    NukListBox6 = new QComboBox(this);
    NukListBox6->setObjectName(QStringLiteral("NukListBox6"));
    form->addRow(LangText("Vendor", "ספק"), NukListBox6);
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setMaximumHeight(60);
    form->addRow(LangText("Invoice description", "תאור החשבונית"), DBMemo1);
    CheckBox1 = new QCheckBox(LangText("Invoice blocked for approval", "חשבונית חסומה לאישור"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    form->addRow(CheckBox1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setMaximumHeight(50);
    form->addRow(LangText("Reason for the block", "הסבר לחסימה"), Memo1);
    CheckBox2 = new QCheckBox(LangText("Tax invoice", "חשבונית מס"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    form->addRow(CheckBox2);
    root->addLayout(form);
    auto *buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    root->addLayout(buttons);
    // ok becomes true only when Save returns true, so a refused or aborted save leaves the window
    // open with its contents.
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        bool ok = false;
        guarded(m_dm, [&] { ok = Save(); });
        if (ok)
            accept();
    });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

QString TExportHmForm::code(QComboBox *box) const
{
    return box->currentData().toString();
}

// Needs the blank entry at index 0, where an empty code lands. With the blank and three codes
// listed, an unlisted "77" is appended and chosen at index 4.
void TExportHmForm::select(QComboBox *box, const QString &code)
{
    int at = box->findData(code);
    if (at < 0 && !code.isEmpty()) {
        // A stored code the outside list no longer holds stays shown.
        box->addItem(code, code);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at < 0 ? 0 : at);
}

// Refills the box of one level (1 to 5) from the codes chosen above it, then recurses, because the
// lower lists depend on this one. A choice survives if the new list still has its code; otherwise
// the box goes blank.
void TExportHmForm::fillLevel(int level)
{
    QComboBox *box = NukListBox[level - 1];
    const QString kept = code(box);
    QStringList parents;
    for (int i = 0; i < level - 1; ++i)
        parents << code(NukListBox[i]);
    // The former value is put back instead of false, so a call made during a wider fill does not
    // end the silence early.
    const bool wasFilling = m_filling;
    m_filling = true;
    box->clear();
    box->addItem(QString(), QString());
    // An empty code above means there is no parent to list under, so the box gets only its blank
    // entry. Level 1 has no parents and passes this test.
    if (!parents.contains(QString()))
        for (const TExportBudgetSource::TEntry &e : m_coding.BudgetSource().Levels(level, parents))
            box->addItem(e.Code + QStringLiteral(" - ") + e.Description, e.Code);
    int at = box->findData(kept);
    box->setCurrentIndex(at < 0 ? 0 : at);
    m_filling = wasFilling;
    if (level < 5)
        fillLevel(level + 1);
}

// Except at customer 1310 the list depends on the company box, which must be filled first; a
// company without a vendor type leaves just the blank entry.
void TExportHmForm::fillVendors()
{
    const QString kept = code(NukListBox6);
    const bool wasFilling = m_filling;
    m_filling = true;
    NukListBox6->clear();
    NukListBox6->addItem(QString(), QString());
    QList<TExportBudgetSource::TVendor> vendors;
    if (IsCustomer1310(m_dm.DB)) {
        vendors = m_coding.BudgetSource().Vendors(QString(), true);
    } else {
        const QString type = GetVendorTypeCode(m_dm.DB, code(NukListBox[0])).trimmed();
        if (!type.isEmpty())
            vendors = m_coding.BudgetSource().Vendors(type, false);
    }
    // Type and code travel together in the item data, so Save can store both without a second
    // lookup.
    for (const TExportBudgetSource::TVendor &v : vendors)
        NukListBox6->addItem(v.Code + QStringLiteral(" - ") + v.Name, QStringList{v.TypeCode, v.Code});
    for (int i = 0; i < NukListBox6->count(); ++i)
        if (NukListBox6->itemData(i).toStringList().value(1) == kept) {
            NukListBox6->setCurrentIndex(i);
            break;
        }
    m_filling = wasFilling;
}

void TExportHmForm::FormShow()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT HasumLeEishur,HasumLeEishurRem,HeshEiska FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    q->Open();
    CheckBox1->setChecked(!q->Eof() && q->FieldByName(QStringLiteral("HasumLeEishur")).AsInteger() != 0);
    Memo1->setPlainText(q->Eof() ? QString() : q->FieldByName(QStringLiteral("HasumLeEishurRem")).AsString());
    // Remembered so that Save can tell whether the user changed the mark; the check box shows its
    // reverse.
    m_origHeshEiska = !q->Eof() && q->FieldByName(QStringLiteral("HeshEiska")).AsInteger() != 0;
    CheckBox2->setChecked(!m_origHeshEiska);

    const TExportCoding c = m_coding.ProposeCoding();
    // The levels are filled from the proposed coding, not from the boxes, so the change handler is
    // held off until all five are set.
    m_filling = true;
    for (int level = 1; level <= 5; ++level) {
        QComboBox *box = NukListBox[level - 1];
        box->clear();
        box->addItem(QString(), QString());
        QStringList parents;
        for (int i = 0; i < level - 1; ++i)
            parents << c.Level[i];
        if (!parents.contains(QString()))
            for (const TExportBudgetSource::TEntry &e : m_coding.BudgetSource().Levels(level, parents))
                box->addItem(e.Code + QStringLiteral(" - ") + e.Description, e.Code);
        // Keeps a stored code even when the list lacks it, which fillLevel would not do.
        select(box, c.Level[level - 1]);
        box->setEnabled(!c.Locked[level - 1]);
    }
    m_filling = false;
    // Runs after the level loop because it reads the company box. The coding's vendor is then
    // chosen below, and added to the list if it is not there.
    fillVendors();
    bool found = false;
    for (int i = 0; i < NukListBox6->count(); ++i)
        if (NukListBox6->itemData(i).toStringList().value(1) == c.VendorCode) {
            NukListBox6->setCurrentIndex(i);
            found = true;
            break;
        }
    if (!found && !c.VendorCode.isEmpty()) {
        NukListBox6->addItem(c.VendorCode, QStringList{c.VendorTypeCode, c.VendorCode});
        NukListBox6->setCurrentIndex(NukListBox6->count() - 1);
    }
    // At customers 1140 and 1750 the vendor comes only from the defaults.
    NukListBox6->setEnabled(!c.VendorLocked && !IsCustomer1140Or1750(m_dm.DB));
    DBMemo1->setPlainText(c.Description);
}

bool TExportHmForm::Save()
{
    TExportCoding c;
    for (int i = 0; i < 5; ++i)
        c.Level[i] = code(NukListBox[i]);
    // The blank entry has no second element; value(1) then gives an empty code, which the checks
    // below refuse.
    const QStringList vendor = NukListBox6->currentData().toStringList();
    c.VendorTypeCode = vendor.value(0);
    c.VendorCode = vendor.value(1);
    c.Description = DBMemo1->toPlainText();
    // Every box is required: the first empty one is named.
    QString missing;
    for (int i = 0; i < 5 && missing.isEmpty(); ++i)
        if (c.Level[i].trimmed().isEmpty())
            missing = LangText(kLevelLabelsEn[i], kLevelLabels[i]);
    if (missing.isEmpty() && c.VendorCode.trimmed().isEmpty())
        missing = LangText("Vendor", "ספק");
    if (missing.isEmpty() && c.Description.trimmed().isEmpty())
        missing = LangText("Invoice description", "תאור חשבונית");
    if (!missing.isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("A value is required: ", "חובה להזין ערך: ") + missing);
        return false;
    }
    TNukTable &hm = *m_dm.Tb_Hm2;
    // SaveExportData reads the header from the Hm table, so pending edits are posted before it
    // runs.
    if (hm.IsEditing())
        hm.Post();
    DbTransaction tx(RequireConnection(m_dm.DB));
    m_coding.SaveCoding(c);
    // The invoice's own marks with its rules detached.
    auto mark = [&](const char *field, bool value) {
        TInvoiceRules::TRulesOff off(*m_dm.Invoices);
        hm.Edit();
        F(hm, field).SetAsBoolean(value);
        hm.Post();
    };
    // The box shows the reverse of HeshEiska, so equal values mean a change: loaded as true, the
    // box starts unticked, and ticking it gives true == true, which stores false.
    if (CheckBox2->isChecked() == m_origHeshEiska)
        mark("HeshEiska", !CheckBox2->isChecked());
    // SaveCoding has already written the export row, but before HeshEiska could change; this
    // second pass brings IsMass in line with it.
    m_coding.SaveExportData();
    if (IsCustomer1310(m_dm.DB))
        mark("WasMovedToHH", true);
    // The block goes straight to the Hm row, where CheckNotBlocked reads it. A reason longer than
    // 250 characters is cut.
    auto block = NewSpeedQuery(m_dm.DB);
    block->SQL << QStringLiteral(
        "UPDATE Hm SET HasumLeEishur=:HasumLeEishur,HasumLeEishurRem=:HasumLeEishurRem WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    block->ParamByName(QStringLiteral("HasumLeEishur")).SetAsInteger(CheckBox1->isChecked() ? 1 : 0);
    block->ParamByName(QStringLiteral("HasumLeEishurRem")).SetAsString(Memo1->toPlainText().left(250));
    block->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    block->ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    block->ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
    block->ExecSQL();
    tx.commit();
    return true;
}

} // namespace Dunra
