#pragma once

#include "SupplierItemSearch.h"
#include "business/SupplierOffers.h"

#include <QDialog>
#include <QVariant>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TDataSource;
class TDatabase;
class TNukGrid;
class TQuery;

namespace OrdersProgram {

class TFindItemNuk;
class TPrcHistory;

// "חיפוש פריט ספק": the user picks a supplier's item with the price that
// applies today, from the maker's catalogue, the customer's price lists,
// contracts, favourites and past orders (TSupplierOffers merges them), sees
// the last price paid for the current row and keeps favourites, aliases,
// remarks and catalogue links. One window per program run, bound to the
// program's database and reused by every call.
class TFindItemSpk : public QDialog, public TSupplierItemSearch
{
    Q_OBJECT
public:
    explicit TFindItemSpk(QWidget *parent = nullptr);
    ~TFindItemSpk() override;

    // TSupplierItemSearch
    void BindDatabase(TDatabase *database) override;
    bool Execute(const TSupplierItemQuery &query, TSupplierItemRow &chosen) override;
    // The modal result: 1 chosen, 2 cancelled (also when the database is
    // read-only).
    int ExecuteQuery(const TSupplierItemQuery &query);

    // Caller settings of one call; reset when the window closes.
    bool ShowZeroPrices = false;
    bool Offline = false;
    bool FixedSpk = false;
    bool ContractsOnly = false;
    QDate PriceDate;

    bool ReadOnlyDatabase = false;
    bool DirectCatalogue = false;

    // The user's row of the central users table (the login's unless a
    // test gives its own) and the user's supplier-list kind and rights.
    std::function<QVariant(const QString &column)> ReadUserValue;
    std::function<void(const QString &column, const QVariant &value)> WriteUserValue;
    std::function<int()> SpkListKind;
    std::function<bool()> CanEditBackOffice;
    std::function<void(const QString &path)> OpenFile;

    TQuery *Tb_Spk = nullptr;
    TQuery *Tb_Items = nullptr;
    TDataSource *Ds_Items = nullptr;
    TSupplierOffers *Offers() const { return m_offers.get(); }
    TSupplierOfferOptions Options() const;
    TLastSupplierPrice LastPrice;

    QWidget *Panel15 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit6 = nullptr;
    QPushButton *SpeedButton4 = nullptr;
    QLineEdit *FilterText = nullptr;
    QToolButton *FilterBtn = nullptr;
    QRadioButton *Items[3] = {};
    QRadioButton *Spk[3] = {};
    QComboBox *SpkListBox = nullptr;
    QRadioButton *ItemNuk[2] = {};
    QLineEdit *ItemNukText = nullptr;
    QPushButton *NukListBtn1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox1B = nullptr;
    QLineEdit *Edit5 = nullptr, *Edit5B = nullptr;
    TNukGrid *Grid = nullptr;
    QLabel *Label6 = nullptr, *Label7 = nullptr, *Label9 = nullptr;
    QPushButton *SpeedButton2 = nullptr;
    QLineEdit *DBEdit4 = nullptr, *ItemNukConnected = nullptr;
    QPushButton *NukListBtn5 = nullptr, *NukListBtn3 = nullptr, *SpeedButton3 = nullptr, *SpeedButton1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    // Runs the search with the controls' state (as the choices do).
    void Refresh();
    void SearchClick();
    void ShowLastPriceDetails();
    void ShowPriceHistory();
    void OpenDataSheet();
    void LinkSiteItem();
    void CreateAlias();
    void CancelAlias();
    void UpdateRemark();
    void AddFavourite();
    void RemoveFavourite();
    void LinkToCatalogueItem();
    void DownloadMore();
    // The catalogue item search (made on first use).
    TFindItemNuk &FindItemNuk();
    TPrcHistory &PrcHistory();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void prepareSearch();
    void applyCatalogueChoice();
    void applySupplierChoice();
    void fillSupplierList();
    void currentRowChanged();
    QString catalogueItemText(const QString &item, QString *unit = nullptr);
    void setRowValues(const QList<QPair<QString, QVariant>> &values);
    bool hasRow() const;
    QString rowText(const char *field) const;
    int rowSpk() const;
    int finishCall(int result);

    TDatabase *m_db = nullptr;
    std::unique_ptr<TSupplierOffers> m_offers;
    TFindItemNuk *m_findItemNuk = nullptr;
    TPrcHistory *m_prcHistory = nullptr;
    TSupplierItemQuery m_query;
    QString m_nukItem;
    QString m_sortField = QStringLiteral("PrcAfterHan");
    bool m_sortDesc = false;
    int m_hold = 0;           // refreshes held back
    bool m_locateOnOpen = false;
    int m_lastSpk = 0;        // the supplier list's row when it last closed
};

} // namespace OrdersProgram
