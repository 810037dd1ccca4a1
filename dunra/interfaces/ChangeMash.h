#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TNukListBoxNoDb;

namespace Dunra {

class TDM;
class TErpJournal;

// Resource replacement of invoice lines ("החלפת משאב"): the resource of the
// current line of the data module's invoice lines (Tb_HmDet2), or of every
// line of the invoice (Tb_Hm2), becomes the chosen one; each changed line is
// logged in HmDetLog with its own old resource and billed amount, and for
// customers 1000 and 1070 a correcting journal entry goes to the ERP: per
// line its approved total off the old resource's account and onto the new
// one's. Lines, log and journal are written in one transaction: any error
// leaves all of them as they were, and propagates.
class TChangeMash : public QDialog
{
    Q_OBJECT
public:
    explicit TChangeMash(TDM &dm, QWidget *parent = nullptr);
    ~TChangeMash() override;

    QLineEdit *Edit1;                 // the current line's resource
    TNukListBoxNoDb *NukListBoxNoDb1; // the new resource (DM.Tb_Mash)
    QCheckBox *CheckBox1;             // "החלף בכל החשבונית"
    QPushButton *BitBtn2, *BitBtn3;

    // The ERP journal (default: the project database's ERP schema). Tests
    // may replace it.
    std::unique_ptr<TErpJournal> Journal;

    void FormShow();
    void CheckBox1Click();
    // Replaces with the chosen resource; the form then closes.
    void BitBtn2Click();

    // The replacement itself (the form's OK without the form).
    void Replace(const QString &newMash, bool wholeInvoice);
    // The ERP database of a project's company ("Sap" when none).
    QString GetSapDb(const QString &pr) const;
    // "ח/ז תיקון משאב m/yy <supplier>", cut to 50 characters.
    static QString EntryText(const QDate &workMonth, const QString &supplierName);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void replaceInHmDet(const QString &newMash, bool wholeInvoice, int ln);
    void writeJournalEntry(const QString &newMash, bool wholeInvoice, int ln);
    TDM &m_dm;
};

// Opens the replacement for the current invoice line, modally; true when a
// replacement was made.
bool ChangeInvoiceLineMash(TDM &dm, QWidget *parent);

} // namespace Dunra
