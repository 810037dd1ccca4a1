#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TNukListBoxNoDb;
class TNukMonth;
class TQuery;
class TQuickRep;
class TReportConditions;

namespace OrdersProgram {
class TSupplierItemSearch;
}

namespace Dunra {

class TDM;

// The reports dialog ("דוחות"): the nine summary reports of the program,
// the filters they share and the options of each, the access check of the
// two document views and the preview of the chosen report. The project,
// supplier, company and project-type boxes move the data module's own
// lists (Tb_Pr, Tb_Spk, Tb_Havarot, Tb_SugPr), so a choice here is the
// main window's choice too.
//
// Every report turns the dialog's filters into conditions through the
// Add…Condition members below, into one TReportConditions: chosen values
// and lists are bound, never written into SQL.
//
// The control transfer belongs to another window; the dialog reaches it
// through the slot below (a missing slot leaves its button without effect).
// The supplier-item search of the item box is given at construction.
class TPreRep : public QDialog
{
    Q_OBJECT
public:
    // The search must outlive the dialog.
    TPreRep(TDM &dm, OrdersProgram::TSupplierItemSearch &search, QWidget *parent = nullptr);
    ~TPreRep() override;

    enum Report {
        RikuzPritim = 0, TmAll = 1, RikuzHm = 2, RikuzMash = 3, RikuzMash2 = 4, Nizul = 5, TmUncovered = 6,
        HHByMash = 7, HHByDate = 8
    };
    static constexpr int NoItemSupplier = -999999999;

    // --- controls (the form's names)
    QGroupBox *RadioGroup1;
    QButtonGroup *RadioGroup1Items;
    TNukListBoxNoDb *Pr, *Spk;
    QLabel *ItemSpkLabel;
    QCheckBox *AllItemSpk;
    QLineEdit *ItemSpk;
    QPushButton *ItemSpkBtn;
    QCheckBox *AllMash;
    QLineEdit *Mash;
    QPushButton *MashBtn;
    QCheckBox *AllMon;
    TNukMonth *Mon, *Mon2;
    QLineEdit *ItemSpkTextFilter;
    QGroupBox *MoedTashGroup;
    QCheckBox *AllMoedTash;
    QDateEdit *MoedTash, *MoedTash2;
    QGroupBox *MoedHakladaGroup;
    QCheckBox *AllMoedHaklada;
    QDateEdit *MoedHaklada, *MoedHaklada2;
    QCheckBox *CheckBox3;
    TNukMonth *NukMonth1, *NukMonth2;
    QLabel *HevraLabel;
    TNukListBoxNoDb *NukListBoxNoDb3; // company
    QWidget *SugPrPanel;
    TNukListBoxNoDb *NukListBoxNoDb1; // project type
    QLabel *MisgeretLabel;
    TNukListBoxNoDb *NukListBoxNoDb2; // framework-deal number
    TQuery *Tb_Misgeret;              // owned (child)
    QGroupBox *RadioGroup2, *RadioGroup3, *RadioGroup4, *RadioGroup5;
    QButtonGroup *RadioGroup2Items, *RadioGroup3Items, *RadioGroup4Items, *RadioGroup5Items;
    QCheckBox *PerutHm, *CheckBox1, *CheckBox2, *CheckBox4;
    QLabel *Label6;
    QPushButton *SpeedButton7, *BitBtn3, *BitBtn1, *BitBtn2;

    // --- kept values
    QString ItemCode;                       // '' when none
    int ItemSupplier = NoItemSupplier;      // the item's supplier
    QDate LastMon;                          // Mon's month before "הכל" was checked
    QStringList MashCodes;                  // the picker's choice
    bool MashSingle = false;                // exactly one resource chosen
    QString MashDesc;                       // its description

    // --- slots
    // The control transfer, modal; true when a transfer ran.
    std::function<bool(QWidget *parent)> ShowControlTransfer;
    // The main window's lists, refreshed after a transfer.
    std::function<void()> RefreshLists;
    // The resource picker for a project: true when it closed with a choice
    // (possibly empty). Default: the program's resource picker.
    std::function<bool(const QString &project, QStringList &codes, bool &single, QString &desc)> PickMash;
    // The outputs window. Default: TTfukotForm.
    std::function<void(QWidget *parent)> ShowTfukot;
    // Makes the report of an index (nullptr for none). Default: the
    // program's reports.
    std::function<std::unique_ptr<TQuickRep>(TPreRep &, int index)> MakeReport;
    // Shows a made report. Default: the modal preview.
    std::function<void(TQuickRep &)> ShowReport;
    // What the program installs before the dialog is made (apps/dunra's
    // main): the control transfer, copied into the slot above by every new
    // dialog.
    static std::function<bool(TDM &, QWidget *parent)> InstallControlTransfer;

    // --- operations
    int ReportIndex() const;
    void SetReportIndex(int index);
    void FormShow();
    void SyncFilterControls();
    void RadioGroup1Click();
    void MashBtnClick();
    void ItemSpkBtnClick();
    void SpeedButton7Click();
    void BitBtn3Click();
    // The access check, then the chosen report's preview; false when
    // refused.
    bool BitBtn1Click();
    // Whether the access levels refuse the report.
    static bool AccessRefused(int report, int levelTm, int levelHm);
    QString FilterDescription() const;
    // The text of the chosen item of a radio group.
    static QString ChosenText(QButtonGroup *group);
    static int Chosen(QButtonGroup *group);

    // --- the choices as the reports read them
    bool ProjectChosen() const;
    QString ProjectCode() const;
    bool SupplierChosen() const;
    int SupplierNumber() const;
    // The chosen company's Hevra; invalid for "all".
    QVariant Company() const;
    // The project type's Sug; invalid when none.
    QVariant ProjectType() const;
    // The station count of the invoices (approval filter).
    int StationCount() const;

    // --- the shared filters as conditions
    // Project chosen: column=:Pr; else (companyToo and a company chosen)
    // the company's projects; else the active, non-IsMihraz projects.
    void AddProjectCondition(TReportConditions &c, const QString &column, bool companyToo = false) const;
    void AddSupplierCondition(TReportConditions &c, const QString &column) const;
    void AddItemCondition(TReportConditions &c, const QString &column) const;
    // Resource "כולם" unchecked: the chosen list (nothing for none chosen).
    void AddMashCondition(TReportConditions &c, const QString &column) const;
    // Work month on a column that holds the 15th of its month.
    void AddMonthCondition(TReportConditions &c, const QString &expression) const;
    // Work month as whole months: from the first day of Mon's month to
    // before the first day after Mon2's.
    void AddWholeMonthCondition(TReportConditions &c, const QString &expression) const;
    // Input date, whole days.
    void AddInputDateCondition(TReportConditions &c, const QString &expression) const;
    void AddTextCondition(TReportConditions &c, const QString &teurColumn, const QString &itemColumn) const;
    // Payment date, whole days (reports 7 and 8).
    void AddPaymentDateCondition(TReportConditions &c, const QString &expression) const;
    // Invoice month, whole months (reports 7 and 8).
    void AddInvoiceMonthCondition(TReportConditions &c, const QString &expression) const;
    // The approval choice on the invoice alias.
    void AddApprovalCondition(TReportConditions &c, const QString &alias) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QGroupBox *radioGroup(const QString &name, const QString &title, const QStringList &items, int checked,
                          QButtonGroup *&group);
    void refreshMashText();
    // The supplier-item search for a supplier (0: any): true with a chosen
    // item's code, supplier and description.
    bool findItemSpk(int spk, QString &item, int &itemSpk, QString &teur);
    TDM &m_dm;
    OrdersProgram::TSupplierItemSearch &m_search;
};

// The dialog of the program (made on first use; nullptr before).
TPreRep *PreRep();
// Makes the program's dialog under the window (once) with the search and
// shows it modally.
void ShowPreRep(TDM &dm, OrdersProgram::TSupplierItemSearch &search, QWidget *parent);

} // namespace Dunra
