#pragma once

#include <QDate>
#include <QDialog>
#include <QVariant>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class TDataSource;
class TDM;
class TNukGrid;
class TNukMonth;
class TNukListBoxNoDb;
class TNukTable;
class THlpWithFind;
class TQuery;

// "ריכוז חיובים": what contractors are charged for, or are to be charged
// for — supplier invoice lines and delivery-note lines booked for charging
// to a contract, and items of other contracts charged to one — each with
// whether the charged contract's latest bill holds it, and a grand total.
// In the contract mode the list is fixed to the data module's project and
// contract (the charged-party filters hidden); otherwise every project the
// filters allow. The list is the session table TmpRikuzHiyuvim, built again
// at every refresh with every value bound.
class TRikuzHiyuvim : public QDialog
{
    Q_OBJECT
public:
    TRikuzHiyuvim(TDM &dm, bool contractMode, QWidget *parent = nullptr);
    ~TRikuzHiyuvim() override;

    // --- the filters (null: "<All>")
    bool ContractMode = false;
    QVariant Pr, Tpr;     // charged project and contract (all-projects mode)
    QVariant Spk;         // the charging supplier or contractor
    QVariant KblCode;     // the charged contractor
    bool MonthRange = true;
    QDate Mon1, Mon2;     // the 15th of each month
    enum Charged { All, Yes, No };
    Charged Huyav = All;

    // Builds TmpRikuzHiyuvim (the charged items of other contracts first,
    // on the first refresh) and opens the list and its total.
    void RefreshCharges();
    TQuery *List() const { return m_list.get(); }
    double Total() const { return m_total; }

    TNukGrid *NukGrid1 = nullptr;
    QLineEdit *EditTotal = nullptr;
    QGroupBox *GroupBoxMehuyav = nullptr;
    // The pick lists (each with its find box) and the charged choice.
    TNukListBoxNoDb *NukListBoxPr = nullptr, *NukListBoxTpr = nullptr, *NukListBoxKbl = nullptr,
                    *NukListBoxKablanim = nullptr;
    QComboBox *ComboHuyav = nullptr;
    QRadioButton *RadioAllMonths = nullptr, *RadioRange = nullptr;
    TNukMonth *NukMonth1 = nullptr, *NukMonth2 = nullptr;
    QPushButton *BtnPrint = nullptr, *BtnClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

public:
    // The printed listing's totals: the grid's index of the total column.
    QString TotalsColumns() const;

private:
    TDM &m_dm;
    std::unique_ptr<TQuery> m_list;
    TDataSource *m_source = nullptr;
    double m_total = 0;
    bool m_tempsBuilt = false;
    bool m_filling = false;
    void buildWindow();
    void fillPickLists();
    void fillProjects();
    void fillContracts();
    void fillContractors(TNukTable &list, THlpWithFind *help, bool contractorsOnly);
    TNukTable *m_prList = nullptr, *m_tprList = nullptr, *m_kblList = nullptr, *m_spkList = nullptr;
    THlpWithFind *m_prHelp = nullptr, *m_tprHelp = nullptr, *m_kblHelp = nullptr, *m_spkHelp = nullptr;
    void readFilters();
};

// The window, maximised and modal: the contract mode (the current contract
// only) or all projects.
void ShowChargesSummary(TDM &dm, bool contractMode);
