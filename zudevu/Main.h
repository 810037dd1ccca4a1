#pragma once

#include "RoleSetup.h"
#include "business/ItemKbl.h"
#include "SiteOrderFilter.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class TField;
class TNukGrid;

namespace Zudevu {

class TDM;
class TLineEntry;
class TSpkZudevu;
class TZudevuPreRep;
class TZudevuRep;

// "הזמנות אתר", the orders program's main window: a filter bar over the grid
// of site-order lines (the data module's Tb_Zudevu), the buttons of the
// line's work, a details panel, and the menus. It sets itself up for the
// user's order role, turns its filters into the list's condition (values
// bound, TSiteOrderFilter), and refreshes the list every 30 seconds while it
// is active, browsing and the user is not a site requester. The steps that
// fill a line are TLineEntry's; the window only asks and moves the cursor.
class TMain : public QMainWindow
{
    Q_OBJECT
public:
    // The refresh timer is the window's own unless one is given (tests).
    explicit TMain(TDM &dm, QTimer *refreshTimer = nullptr, QWidget *parent = nullptr);
    ~TMain() override;

    TDM &Dm() const { return m_dm; }
    TLineEntry &Entry() const { return *m_entry; }
    const TRoleSetup &Role() const { return m_role; }

    // --- what the window shows
    // Sets the window up for the user and opens its lists (the show step).
    // False when the user has no project and may not see all: the message
    // was shown and the program is to end.
    bool ShowWindow();
    // The command line after the login's two parameters (values 3 on):
    // customers 1000 and 1070 start a new line, others "1 <item>" print the
    // item's company-wide summary.
    void RunCommandLine(const QStringList &values);

    // --- the list
    TSiteOrderFilter Filter() const;
    void RefreshZudevu();
    // The timer's work: only for roles other than 1, an open browsing list
    // and an active window; keeps the current line.
    void RefreshTick();
    int RefreshCount = 0;
    // Whether the window counts as active for the timer (its own activation
    // unless a test replaces it).
    std::function<bool()> IsActive;

    // --- offline work, kept per user
    bool Offline() const { return m_offline; }
    void SetOffline(bool on);
    static bool LoadOfflineFlag();
    static void SaveOfflineFlag(bool on);

    // --- the line's steps
    void NewLine();
    void EditLine();
    void DeleteLine();
    void PostLine();
    void CancelLine();
    void GridEllipsis();
    void SupplierItemSearchClick();
    void SupplierPickClick();
    void CopyLineClick();
    void AddToContractClick();
    void CalculatorClick();
    void ProduceOrdersClick();
    void PrintSpkOrderClick();
    void DeleteSupplierItemClick();
    void CopyDateAndRemarksClick();
    // The "i" buttons: the line's supplier card, its received quantities.
    void SupplierCardClick();
    void ReceivedQuantitiesClick();
    void FocusField(const QString &field);
    // A chosen catalogue item applied (the rules' item-code change uses it).
    void ApplyCatalogueItem(const TItemKbl &item);
    QString LastSearchText;

    // --- controls
    QComboBox *PrBox = nullptr;
    QButtonGroup *StatusGroup = nullptr;
    QList<QRadioButton *> StatusButtons;
    QGroupBox *LinkedBox = nullptr, *ReceivedBox = nullptr;
    QButtonGroup *LinkedGroup = nullptr, *ReceivedGroup = nullptr;
    QComboBox *MonthBox = nullptr;
    QCheckBox *MineBox = nullptr;
    QButtonGroup *OrderChoiceGroup = nullptr;
    QRadioButton *OrderAll = nullptr, *OrderChosen = nullptr, *OrderFromDate = nullptr;
    QLineEdit *OrderDateEdit = nullptr;
    QPushButton *NewBtn = nullptr, *EditBtn = nullptr, *DeleteBtn = nullptr, *SaveBtn = nullptr,
                *CancelBtn = nullptr, *DetailsBtn = nullptr, *SpkOrdersBtn = nullptr, *SearchSpkItemBtn = nullptr,
                *ProduceBtn = nullptr, *CopyBtn = nullptr, *PrintBtn = nullptr, *MailBtn = nullptr,
                *ExitBtn = nullptr;
    TNukGrid *NukGrid1 = nullptr;
    QWidget *DetailsPanel = nullptr;
    QLineEdit *SpkNameEdit = nullptr, *ItemSpkEdit = nullptr, *ItemSpkTeurEdit = nullptr, *ItemSpkYmEdit = nullptr,
              *KamEdit = nullptr, *PrcEdit = nullptr, *LastPrcEdit = nullptr, *RemEdit = nullptr,
              *TarHaspakaEdit = nullptr, *SpkOrderEdit = nullptr, *TarOrderEdit = nullptr, *KamInEdit = nullptr,
              *MashEdit = nullptr;
    QToolButton *SpkPickBtn = nullptr, *CalcBtn = nullptr, *PrintOrderBtn = nullptr, *MashBtn = nullptr,
                *DelSpkItemBtn = nullptr, *CopyDateBtn = nullptr, *SpkInfoBtn = nullptr, *KamInInfoBtn = nullptr;
    QAction *OfflineAction = nullptr, *SyncAction = nullptr, *ShowInactiveAction = nullptr, *AboutAction = nullptr,
            *ExitAction = nullptr;
    QTimer *RefreshTimer = nullptr;

    // --- the supplier-orders browser (made on first use, kept with its
    // filter between shows)
    TSpkZudevu *SpkBrowser();
    void SpkOrdersClick();
    // "..." of the supplier-order choice: "בחירה" checked, the browser shown,
    // the list narrowed to the browser's current order.
    void ChooseSpkOrderClick();
    QToolButton *ChooseOrderBtn = nullptr;

    // --- the site-orders report ("הדפס"): the choices asked, the list
    // narrowed to them and printed, then the window's own list again.
    void PrintReportClick();
    // The steps that open windows (the program's own set at construction;
    // tests replace them): the choices dialog (true on OK) and the report's
    // preview.
    std::function<bool(TZudevuPreRep &)> ExecPreRep;
    std::function<void(TZudevuRep &)> PreviewZudevuRep;

    // --- the files and contacts panels, the requester mail, item summaries
    QWidget *FilesPanel = nullptr, *ContactsPanel = nullptr;
    TNukGrid *FilesGrid = nullptr, *ContactsGrid = nullptr;
    QPushButton *AttachBtn = nullptr, *OpenFileBtn = nullptr, *DeleteFileBtn = nullptr, *ContactMailBtn = nullptr,
                *SwapPanelsBtn = nullptr;
    QAction *AttachLocalAction = nullptr, *AttachScanAction = nullptr, *ItemSummaryPrAction = nullptr,
            *ItemSummaryAllAction = nullptr, *RequesterMailAction = nullptr;
    // Asks the file's description and stores the file as the current
    // line's next file.
    void AttachOrderFile(const QString &source);
    void AttachLocalClick();
    void AttachScanClick();
    void OpenOrderFileClick();
    void DeleteOrderFileClick();
    void ContactMailClick();
    void RequesterMailClick();
    // The report of one catalogue item: the company's last year (grouped by
    // project) or the current line's project.
    void PrintItemSummaryFor(bool companyWide, const QString &item);
    // Steps that open windows (the program's own set at construction; tests
    // replace them): the description prompt, the file dialog, the opening of
    // a file, a compose window.
    std::function<QString()> AskFileTeur;
    std::function<QString()> ChooseLocalFile;
    std::function<void(const QString &path)> OpenFile;
    std::function<void(const QString &subject, const QString &to)> ComposeMail;

    // The status index last accepted (a refused choice returns to it).
    int LastStatusIndex = 1;
    bool Busy = false;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(class QDragEnterEvent *event) override;
    void dropEvent(class QDropEvent *event) override;

private:
    // The current order and its files' folder, checked before the user
    // picks or describes a file (each refusal told).
    bool orderFilesReady();
    void buildMenus();
    void buildFilterBar(class QVBoxLayout *layout);
    void buildButtons(class QVBoxLayout *layout);
    void buildGrid(class QVBoxLayout *layout);
    void buildDetails(class QVBoxLayout *layout);
    void buildLowerPanels(class QVBoxLayout *layout);
    int currentOrd() const;
    // The current site-order line's field; the line is being edited.
    TField &lineField(const char *name) const;
    bool lineEditing() const;
    void setupForRole();
    void fillProjects();
    void fillMonths();
    void statusClicked(int index);
    void filterChanged();
    void updateButtons();
    void showOfflineState();
    void bindEdit(QLineEdit *edit, const char *field);
    void guarded(const std::function<void()> &fn);
    void applyFocus();

    TDM &m_dm;
    std::unique_ptr<TLineEntry> m_entry;
    TSpkZudevu *m_spkBrowser = nullptr; // child
    TRoleSetup m_role;
    bool m_offline = false;
};

} // namespace Zudevu
