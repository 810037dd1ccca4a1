/*
 * Replaces the resource of one invoice line, or of all lines of the invoice, and logs each change.
 * The dialog takes the new code from the row Tb_Mash stands on and hands it to Replace, which does
 * the database work in one transaction: log rows first, then the update, then a correcting journal
 * entry for customers 1000 and 1070. The invoice comes from Tb_Hm2 and the line from Tb_HmDet2.
 * Those line rows stay unrefreshed until the commit, because the journal needs their old
 * resources.
 */
#include "ChangeMash.h"

#include "ErpJournal.h"

#include "dunra/documents/BilledQuantity.h"
#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"
#include "dunra/documents/RowValues.h"

#include "business/CustomerNumber.h"
#include "business/ItemPrices.h"
#include "business/SupplierData.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "platform/db/DbConnection.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace Dunra {

using namespace RowValues;

TChangeMash::TChangeMash(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("ChangeMash"));
    setWindowTitle(QStringLiteral("החלפת משאב"));
    setLayoutDirection(Qt::RightToLeft);
    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("החלף משאב"), this), 0, 0);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setMinimumWidth(220);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("במשאב"), this), 1, 0);
    NukListBoxNoDb1 = new TNukListBoxNoDb(this);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    NukListBoxNoDb1->SetLookupDataset(dm.Tb_Mash);
    // Shows the chosen resource's name; the code stands in the pick list.
    NukListBoxNoDb1->SetLookupField(QStringLiteral("Teur"));
    NukListBoxNoDb1->LookupCod = QStringLiteral("Mash");
    NukListBoxNoDb1->LookupTeur = QStringLiteral("Teur");
    NukListBoxNoDb1->DisplayFields = QStringLiteral("Mash;Teur");
    NukListBoxNoDb1->ShowDisplayText = true;
    grid->addWidget(NukListBoxNoDb1, 1, 1);
    root->addLayout(grid);
    CheckBox1 = new QCheckBox(QStringLiteral("החלף בכל החשבונית"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    root->addWidget(CheckBox1);
    auto *buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    root->addLayout(buttons);
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    // The journal gets the data module's own connection, the one Replace opens its transaction on.
    Journal = NewSchemaErpJournal(RequireConnection(dm.DB));
}

TChangeMash::~TChangeMash() = default;

void TChangeMash::showEvent(QShowEvent *event)
{
    // The fields are filled before the base class handles the event, so the dialog does not appear
    // with the previous line's values.
    FormShow();
    QDialog::showEvent(event);
}

void TChangeMash::FormShow()
{
    CheckBox1->setChecked(false);
    // Called by hand because setChecked does not emit clicked, and the text colour would otherwise
    // stay as the last use left it.
    CheckBox1Click();
    Edit1->setText(S(*m_dm.Tb_HmDet2, "LookMash"));
    if (!m_dm.Tb_Mash->Active())
        m_dm.Tb_Mash->Open();
    NukListBoxNoDb1->RefreshText();
}

void TChangeMash::CheckBox1Click()
{
    // With the whole invoice the one line's resource no longer applies.
    QPalette p = Edit1->palette();
    // The text is hidden by painting it in the field's background colour; the content stays, so
    // clearing the box brings it back in black.
    p.setColor(QPalette::Text, CheckBox1->isChecked() ? p.color(QPalette::Base) : QColor(Qt::black));
    Edit1->setPalette(p);
}

// Closes as accepted only when Replace returns. On an exception the dialog ends as rejected and
// the error goes on to the caller's handling.
void TChangeMash::BitBtn2Click()
{
    try {
        Replace(S(*m_dm.Tb_Mash, "Mash"), CheckBox1->isChecked());
    } catch (...) {
        reject();
        throw;
    }
    accept();
}

QString TChangeMash::EntryText(const QDate &workMonth, const QString &supplierName)
{
    const QString text = QStringLiteral("ח/ז תיקון משאב ") + MonthYearShortStr(QVariant(workMonth)) + QLatin1Char(' ') +
                         supplierName;
    // The memo is limited to 50 characters, and the cut falls on the end: the fixed text and the
    // month stay, and a long supplier name is shortened.
    return text.left(50);
}

// Finds the journal's target database through the project's company. An unknown project, a project
// without a company and a blank name all lead to "Sap".
QString TChangeMash::GetSapDb(const QString &pr) const
{
    QSqlQuery q = RequireConnection(m_dm.DB).execPrepared(
        QStringLiteral("SELECT e.SAP_DB FROM companydb.Pr d LEFT OUTER JOIN companydb.Comp e ON (e.Comp=d.Comp) "
                       "WHERE d.Pr=?"),
        {pr});
    const QString db = q.next() ? q.value(0).toString().trimmed() : QString();
    return db.isEmpty() ? QStringLiteral("Sap") : db;
}

void TChangeMash::replaceInHmDet(const QString &newMash, bool wholeInvoice, int ln)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    DbConnection &c = RequireConnection(m_dm.DB);
    // One optional condition, added to both statements below, so the log and the update cover the
    // same lines. Its value joins the key last, matching the last placeholder.
    const QString line = wholeInvoice ? QString() : QStringLiteral(" AND Ln=?");
    QVariantList key{S(hm, "Pr"), I(hm, "Spk"), S(hm, "Hm")};
    if (!wholeInvoice)
        key << ln;
    // An empty code is stored as NULL, here and in the update. The values follow the order of the
    // placeholders: new resource, user, then the key of the WHERE clause.
    QVariantList logValues{newMash.isEmpty() ? QVariant() : QVariant(newMash), m_dm.Ui().UserName()};
    logValues << key;
    // Must run before the update: MashFrom is copied from HmDet.Mash, which still holds the old
    // code at this point. The logged amount is billed quantity times billed price.
    c.execParams(QStringLiteral("INSERT INTO HmDetLog (Pr,Spk,Hm,Ln,Tar,MashFrom,MashTo,Alut,UserName) "
                                "SELECT Pr,Spk,Hm,Ln,LOCALTIMESTAMP,Mash,?,%1*%2,? FROM HmDet WHERE Pr=? AND Spk=? AND Hm=?")
                         .arg(BilledQuantitySql(), BilledPriceSql()) +
                     line,
                 logValues);
    QVariantList updateValues{newMash.isEmpty() ? QVariant() : QVariant(newMash)};
    updateValues << key;
    c.execParams(QStringLiteral("UPDATE HmDet SET Mash=? WHERE Pr=? AND Spk=? AND Hm=?") + line, updateValues);
}

// Moves the approved amounts from the old resources' accounts to the new one's. It needs Tb_HmDet2
// as it was before the change, and Replace's open transaction for the savepoint.
void TChangeMash::writeJournalEntry(const QString &newMash, bool wholeInvoice, int ln)
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    TNukTable &lines = *m_dm.Tb_HmDet2;
    const QString pr = S(hm, "Pr");
    const int spk = I(hm, "Spk");
    DbConnection &c = RequireConnection(m_dm.DB);
    QSqlQuery name = c.execPrepared(QStringLiteral("SELECT Name FROM Spk WHERE Spk=?"), {spk});
    const QString supplier = name.next() ? name.value(0).toString() : QString();

    TErpJournalEntry e;
    e.Memo = EntryText(F(hm, "WorkMom").AsDateTime().date(), supplier);
    e.ProjectCode = pr;
    e.Reference2 = S(hm, "Hm");
    e.DueDate = e.TaxDate = F(hm, "Tar").AsDateTime();
    // The work month as text: March 2024 gives "202403".
    e.PMonth = F(hm, "WorkMom").AsDateTime().toString(QStringLiteral("yyyyMM"));
    {
        // The period date may be missing from older central databases; then
        // it goes as NULL, never as a zero date.
        c.exec(QStringLiteral("SAVEPOINT refdate"));
        try {
            QSqlQuery q = c.exec(QStringLiteral("SELECT sapTkufatDivuah FROM dbkbl.Setup"));
            if (q.next() && !q.value(0).isNull())
                e.RefDate = q.value(0).toDateTime();
            c.exec(QStringLiteral("RELEASE SAVEPOINT refdate"));
        } catch (const std::exception &) {
            c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT refdate"));
        }
    }
    const int customer = GetCustomerNumber(m_dm.DB);
    const QString newAccount = BuildSpkAccountCode(m_dm.DB, spk, customer, GetMashHH(m_dm.DB, newMash), pr);
    auto pair = [&](TDataSet &row) {
        // Each line gives two entries that cancel out: an amount of 500 puts -500 on the old
        // resource's account and +500 on the new one's, so the journal entry as a whole sums to
        // zero.
        const double total = D(row, "ShkMeushar");
        e.Lines.append({BuildSpkAccountCode(m_dm.DB, spk, customer, GetMashHH(m_dm.DB, S(row, "Mash")), pr), -total});
        e.Lines.append({newAccount, total});
    };
    if (wholeInvoice) {
        // The loop moves the lines table's cursor, so its place is kept and restored afterwards;
        // -1 stands for an empty table.
        const qint64 keep = lines.IsEmpty() ? -1 : lines.GetBookmark();
        for (lines.First(); !lines.Eof(); lines.Next())
            pair(lines);
        if (lines.BookmarkValid(keep))
            lines.GotoBookmark(keep);
    } else {
        Q_UNUSED(ln);
        pair(lines);
    }
    Journal->WriteEntry(GetSapDb(pr), e);
}

void TChangeMash::Replace(const QString &newMash, bool wholeInvoice)
{
    TNukTable &lines = *m_dm.Tb_HmDet2;
    // Read before anything else, as the reopening below loses the current row and this number is
    // needed to find it again.
    const int ln = I(lines, "Ln");
    {
        DbTransaction tx(RequireConnection(m_dm.DB));
        // The journal reads the lines' old resources from the lines table,
        // which is reopened only after the commit.
        replaceInHmDet(newMash, wholeInvoice, ln);
        if (IsCustomer1000Or1070(m_dm.DB))
            writeJournalEntry(newMash, wholeInvoice, ln);
        // An exception in the log, the update or the journal skips this line, so none of the three
        // is committed alone.
        tx.commit();
    }
    // Reopened to show the new resource, then placed back on the line the user was on.
    lines.Close();
    lines.Open();
    lines.Locate(QStringLiteral("Ln"), ln);
}

bool ChangeInvoiceLineMash(TDM &dm, QWidget *parent)
{
    // The dialog reads the current line as it is shown, so without one it is not opened and the
    // result is the same as a cancel.
    if (!dm.Tb_HmDet2->Active() || dm.Tb_HmDet2->IsEmpty())
        return false;
    TChangeMash form(dm, parent);
    return form.exec() == QDialog::Accepted;
}

} // namespace Dunra
