#pragma once

#include "dizidu/contracts/ContractsUi.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QWidget;
class TMain;
class TNukGrid;
class TNukMonth;
class TPageControl;
class TSubprojectPage;
class TnukColumn;
namespace OrdersProgram {
class TSupplierItemSearch;
}

// The cost-analysis page of the sub-project window: the items with their
// analysed prices and the resource lines of the current item ("ניתוח
// עלויות"), the resources summed over the shown items and the items of the
// current resource ("תקציב משאבים"), the options and totals both pages
// share, the factor for typed updated quantities and the overheads
// sub-project. The data are the data module's (its cost-analysis datasets);
// the page keeps the options and the boxes. Controls keep the design's names
// as objectName.
class TCopyBpraz;

class TCostAnalysisPage : public QObject
{
    Q_OBJECT
public:
    TCostAnalysisPage(TMain &main, TSubprojectPage &page, OrdersProgram::TSupplierItemSearch &supplierSearch);
    ~TCostAnalysisPage() override;

    TPageControl *PageTahshiv = nullptr;
    QWidget *TabNituah = nullptr, *TabTkzMash = nullptr;
    TNukGrid *NukGrid11 = nullptr, *NukGrid10 = nullptr, *NukGrid24 = nullptr, *NukGrid25 = nullptr;
    // Options (Panel30 on the items page, the hidden Panel43 on the
    // resources page) and totals (Panel29, Panel42).
    QFrame *Panel30 = nullptr, *Panel43 = nullptr, *Options = nullptr;
    QFrame *Panel60 = nullptr, *Panel29 = nullptr, *Panel42 = nullptr;
    QFrame *Panel77 = nullptr, *Panel49 = nullptr, *Panel50 = nullptr;
    QButtonGroup *RadioGroup2 = nullptr, *RadioGroup4 = nullptr;
    TNukMonth *NukMonth1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox8 = nullptr;
    QLineEdit *NukListBox17 = nullptr; // the overheads sub-project
    QPushButton *NukListBtn37 = nullptr;
    QLabel *Label88 = nullptr;
    QLineEdit *Edit13 = nullptr; // the factor for typed updated quantities
    QLineEdit *Edit15 = nullptr, *Edit16 = nullptr, *Edit17 = nullptr, *Edit22 = nullptr, *Edit23 = nullptr,
              *Edit24 = nullptr, *Edit25 = nullptr;
    QLabel *Label15 = nullptr, *Label16 = nullptr, *Label17 = nullptr, *Label22 = nullptr, *Label23 = nullptr,
           *Label24 = nullptr, *Label25 = nullptr;
    QPushButton *SpeedButton16 = nullptr, *SpeedButton30 = nullptr, *SpeedButton41 = nullptr,
                *SpeedButton32 = nullptr;
    QPushButton *SpeedButton25 = nullptr; // "סעיפים >>", sticky
    QMenu *Update_Bpraz_Popup = nullptr, *PopupMenu3 = nullptr, *PopupMenu2 = nullptr, *Print_Bpraz = nullptr;
    QAction *N124 = nullptr, *N122 = nullptr, *N135 = nullptr, *N67 = nullptr, *N114 = nullptr, *N126 = nullptr,
            *N127 = nullptr, *N181 = nullptr, *N182 = nullptr, *N183 = nullptr, *N179 = nullptr;

    // The options as the data module reads them: "הצג סעיפים" (0 with
    // analysis ... 4 with forced price, 5 all), "עפ"י כמויות" (0 contract,
    // 1 executed, 2 budget), the factor text.
    int ItemsChoice() const;
    int QuantityBasis() const;
    QString FactorText() const;

    // The inner page's activation (also the window's page activation).
    void PageTahshivChange();
    void CheckBox1Click();
    void Edit13Change();
    void RadioGroup2Click();
    void RadioGroup4Click();
    void NukMonth1Change();
    void NukListBtn37Click();
    void NukGrid10EditButtonClick();
    // "משוך סעיף קבלן": a parametric item from its pick list, its
    // parameters asked, its recipe added to the current item.
    void SpeedButton30Click();
    // The price columns' "...": a supplier item's price after discount,
    // found from the first three words of the resource's description.
    void NukGrid24EditButtonClick();
    void SpeedButton25Click();
    // "העתק ניתוח מסעיף אחר": the source item from the copy dialog.
    void N67Click();
    void N122Click();
    void N124Click();
    void N114Click();
    void SpeedButton16Click();
    // Made at first use, kept while the window lives.
    QPointer<TCopyBpraz> CopyDialog;
    void PickSupplierPrice(TNukGrid &grid);
    static QString SupplierPriceSearchText(const QString &description);
    void ShowTotals(const TContractsUi::TCostAnalysisTotals &totals);
    void ShowMonth(const QDateTime &month);
    // The overheads sub-project's description in its box.
    void RefreshOverheadsText();

private:
    void buildOptions();
    void buildTotals();
    void buildItemsPage();
    void buildResourcesPage();
    void buildMenus();
    void drawItemCell(TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column, int state);
    void moveInto(QWidget *child, QFrame *host);

    TMain &m_main;
    TSubprojectPage &m_page;
    OrdersProgram::TSupplierItemSearch &m_supplierSearch;
    bool m_showingMonth = false;
    bool m_supplierSearchBound = false;
};
