#pragma once

#include "business/ItemKbl.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QVariant>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDatabase;
class TDataSource;
class TNukGrid;
class TQuery;

namespace OrdersProgram {

// "חיפוש פריט קבלן": the item picker of a site-order line. One list holds
// the maker's catalogue (type 4), its aliases (3), the customer's contract
// items (1: company contracts, with the project's contract winning column by
// column when a project is given), favourites (2) and the supplier
// price-list items published for site ordering (6), grouped by type in that
// order. Chapter, subject, group, a "+"/"-" word search, the supplier and the
// age of contract prices narrow it. Every value the user gives reaches the
// statement as a bound parameter; the statement is run again only when its
// text or a value changed.
//
// LookupItem resolves a typed code without the window (hidden catalogue
// items included); GetResult hands the current row over. Both the orders
// program and the delivery-notes program (UseDatabase) use it.
class TFindItemNuk : public QDialog
{
    Q_OBJECT
public:
    // The lists read the connection registered under databaseName.
    explicit TFindItemNuk(const QString &databaseName, QWidget *parent = nullptr);

    // Stores the values, shows the window modally and returns its result.
    int Execute(const QString &project, const QString &item, bool catalogueOnly, const QString &text);
    // The current row of the list (IsEmpty when none).
    TItemKbl GetResult() const;
    // The row of that code, without the window: contract rows first, then
    // favourites, aliases, catalogue items, supplier items (hidden catalogue
    // items too); IsEmpty when the code is unknown.
    TItemKbl LookupItem(const QString &item, const QString &project);
    // Points the lists at another program's database; the type column is
    // hidden and the caption becomes "חיפוש פריט נוק".
    void UseDatabase(TDatabase *database);

    // --- the search state (the window's controls set it)
    QString Project;
    QString StartItem, StartText;
    bool CatalogueOnly = false;
    int Perek = -1, Nose = -1, Kvuza = -1; // -1: "<כולם>"
    QString SearchText;
    bool SearchOn = false;     // the search button is down
    bool SortByCode = false;   // "קוד"; else "תאור"
    bool AllAliases = false;   // "הצג את כל כינויי הפריט"
    bool OnlyUpdated = false;  // "הצג פריטי חוזה שעודכנו ב-"
    QString MonthsText;        // the months box
    int ChosenSpk = 0;         // 0: "<כולם>"
    bool SlowNet = false;      // the list waits for a text search
    // The login whose row keeps the months settings (OnlyUpdatedLocal,
    // OnlyUpdatedTkufaLocal): read at each showing, written at closing.
    // Empty: no settings are read or written.
    QString UserName;
    // The row type's background (contract 1, favourite 2, supplier item
    // 6); invalid for the others, which keep the grid's look.
    static QColor RowColor(int sug);
    // Opens the current row's item sheet ("מפרט", fetched from the file
    // store first when that is on).
    void OpenItemSheet();
    // The desktop's open of a local file (tests replace it).
    std::function<void(const QString &path)> OpenFile;
    // Whether the user may add and edit catalogue items (asked at each
    // showing; the login's back-office right unless replaced).
    std::function<bool()> CanEditCatalogue;

    struct TStatement
    {
        QString Text;
        QList<QPair<QString, QVariant>> Params;
        bool operator==(const TStatement &o) const { return Text == o.Text && Params == o.Params; }
    };
    // The search statement of the current state.
    TStatement SearchStatement() const;
    static TStatement LookupStatement(const QString &item, const QString &project);
    // Builds the statement and opens the list when it changed (or is closed).
    void RunSearch();
    // How many times the list was opened (a changed statement opens it).
    int OpenCount() const { return m_openCount; }

    TQuery *Tb_ItemsNuk = nullptr; // owned (child)
    TQuery *Tb_Perek = nullptr, *Tb_Nose = nullptr, *Tb_Kvuza = nullptr, *Tb_Spk = nullptr;
    TQuery *Tb_Ym = nullptr; // the catalogue's units, for an edited row
    TDataSource *Ds_ItemsNuk = nullptr;
    TNukGrid *NukGrid1 = nullptr;
    QComboBox *PerekBox = nullptr, *NoseBox = nullptr, *KvuzaBox = nullptr, *SpkBox = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit5B = nullptr;
    QToolButton *FilterBtn = nullptr;
    QRadioButton *SortCode = nullptr, *SortTeur = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox1B = nullptr;
    QLabel *Edit2 = nullptr;
    QPushButton *OkBtn = nullptr, *CancelBtn = nullptr;
    QPushButton *SpeedButton1 = nullptr; // "מפרט"

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openStatement(const TStatement &statement);
    void fillCodeBox(QComboBox *box, TQuery *list, int current);
    void refreshNose();
    void refreshKvuza();
    void readControls();
    void showCurrentRow();
    void readUserSettings();
    void writeUserSettings();
    void beginRowEdit();
    void endRowEdit();
    TStatement m_applied;
    bool m_canEdit = false;
    int m_openCount = 0;
    bool m_loading = false;
};

} // namespace OrdersProgram
