#pragma once

#include "dizidu/contracts/ContractsUi.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QAction;
class QMenu;
class TNukQuickRep;
class QPushButton;
class QWidget;
class TMain;
class TNukGrid;
class TNukListBoxNoDb;
class TPageControl;
class TSelectSaForm;
class TSeleckPrkForHashvaa;
class TSubprojectPage;
class TnukColumn;

// The bid-comparison page of the sub-project window: the bidders, the entry
// of one bidder's prices, the named item lists and the comparison grid with
// its options, the bidders' total boxes under their columns and the export
// to Excel. The data are the data module's (its comparison datasets); the
// page keeps the options and the boxes. Controls keep the design's names as
// objectName.
class TComparisonPage : public QObject
{
    Q_OBJECT
public:
    TComparisonPage(TMain &main, TSubprojectPage &page);
    ~TComparisonPage() override;

    TPageControl *PageControl4 = nullptr;
    QWidget *TabHashvaaKblList = nullptr, *TabHashvaaPrc = nullptr, *ReshimotSaTab = nullptr,
            *TabHashvaaComparison = nullptr;
    TNukGrid *NukGrid21 = nullptr, *NukGrid22 = nullptr, *NukGrid23 = nullptr, *NukGrid29 = nullptr,
             *NukGrid30 = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb8 = nullptr;  // the bidder of the prices page
    TNukListBoxNoDb *NukListBoxNoDb9 = nullptr;  // "במקום מחיר חסר"
    TNukListBoxNoDb *NukListBoxNoDb11 = nullptr; // the 100 % reference
    QButtonGroup *RadioGroup3 = nullptr, *RadioGroup10 = nullptr, *RadioGroup6 = nullptr, *RadioGroup7 = nullptr,
                 *RadioGroup11 = nullptr, *RadioGroup9 = nullptr;
    QGroupBox *RadioGroup7Box = nullptr, *RadioGroup6Box = nullptr;
    QCheckBox *CheckBox2 = nullptr, *CheckBox9 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    QPushButton *SpeedButton26 = nullptr, *SpeedButton27 = nullptr, *SpeedButton28 = nullptr,
                *SpeedButton48 = nullptr;
    QFrame *Panel39 = nullptr; // the totals boxes under the grid
    QFrame *Panel69 = nullptr; // the caption band over the grid
    QLabel *Label101 = nullptr, *Label102 = nullptr, *Label104 = nullptr;
    // The print menu (Print_Hashvaa) under its button.
    QPushButton *SpeedButtonPrint = nullptr;
    QMenu *Print_Hashvaa = nullptr;
    QAction *N108 = nullptr, *N109 = nullptr, *N110 = nullptr, *N141 = nullptr;
    // Shows a built printout (the preview when empty; tests read it).
    static std::function<void(TNukQuickRep &)> ShowReport;
    // The printout in the grid's order, with subtotals or not.
    void PrintBidComparison(bool subtotals);
    // Prints in another order (Sa ascending, or MinCost descending) and
    // puts the grid's order back.
    void PrintInOrder(const QString &order, bool descending, bool subtotals);

    // The options as the data module reads them.
    int ChaptersChoice() const;
    QStringList Chapters() const;
    int ItemsChoice() const;
    std::optional<int> SummaryLevel() const;
    int View() const;
    int ColumnOrder() const;
    int QuantitiesChoice() const;

    // The inner page's activation (also the window's page activation).
    void PageControl4Change();
    void ShowTotals(const TContractsUi::TComparisonTotals &totals);
    void SetUpGrid(const TContractsUi::TComparisonGridLayout &layout);
    void NukGrid30EditButtonClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void NukGrid23TitleClick(TnukColumn &column);
    void SpeedButton48Click();
    void SpeedButton28Click();
    // The boxes and labels follow their columns.
    void PlaceBoxes();
    // The boxes of the last build, by name ("TotHashva_1", "TotHashva_MIN").
    QLineEdit *Box(const QString &name) const;

private:
    void buildContractors();
    void buildPrices();
    void buildLists();
    void buildComparison();
    // Closes the pivot (when asked) and builds it again with the options.
    void rebuild(bool close);
    void drawCell(TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column, int state);
    void openBidders();
    // The columns back in the order the comparison gave them.
    void restoreColumnOrder();

    TMain &m_main;
    TSubprojectPage &m_page;
    QList<QPointer<QLineEdit>> m_boxes;
    // Made at first use; the window owns them.
    QPointer<TSelectSaForm> m_itemPicker;
    QPointer<TSeleckPrkForHashvaa> m_chapterPicker;
    bool m_restoringColumns = false;
    QStringList m_columnOrder; // the fields in the order the comparison gave
};
