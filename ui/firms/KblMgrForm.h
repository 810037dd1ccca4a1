#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TDatabase;
class TDataSource;
class TNukGrid;
class TNukListBoxNoDb;
class TNukListBtn;
class TNukNavigator;
class TQuery;

// The card of an outside firm (contractor, supplier or both), edited
// everywhere the firm lives: the company schema (Kbl, its signatories and
// contact persons), the central purchasing supplier (Spk, SpkToSpkHH,
// SpkMoadaf), the vehicle-fleet system's supplier table (schema from the
// settings), the older system's KBLxxSPK over ODBC and the per-user
// contacts store. The card holds its firm and supplier as edit buffers;
// nothing is written until OK, which writes the company, central and
// vehicle-fleet rows as one batch in one transaction.
//
// Every opening takes the caller's descriptor (one connection reaches all
// schemas). Refusals show their message and abort silently (NukAbort); a
// failed batch is rolled back, the error raised and the card stays open.
class TKblMgrForm : public QDialog
{
    Q_OBJECT
public:
    explicit TKblMgrForm(QWidget *parent = nullptr);
    ~TKblMgrForm() override;

    // --- state
    QString KblCode;
    bool IsNewKbl = false;
    bool IsNewSpk = false;
    bool IsExistingKbl = false;
    QString CardUser;
    // The edit buffers; keys are lower-case column names. The supplier's
    // buffer also holds isspksorvek, moadaf and the _www twins.
    QVariantMap Kbl;
    QVariantMap Spk;
    struct THotem {
        QString Name;
        QDateTime Tar;
        QString EishurFile;
    };
    // Signatories in the card's order: newest date first.
    QList<THotem> Hotmim;

    // --- openings (modal; the result is 1 after OK, 2 after Cancel). The
    // lists are the caller's contractor and supplier lists, refreshed and
    // located on the firm after a save; either may be null.
    int EditKbl(TDatabase *database, const QString &code, TQuery *spkList, TQuery *kblList);
    int NewKbl(TDatabase *database, TQuery *kblList, TQuery *spkList);
    // Loads the firm (or a new one) into the card without showing it; false
    // for an unknown firm code. The openings call these first.
    bool PrepareEdit(TDatabase *database, const QString &code, TQuery *spkList, TQuery *kblList);
    void PrepareNew(TDatabase *database, TQuery *kblList, TQuery *spkList);

    // --- steps of OK, public for the programs' tests
    void ValidateCard();
    // OK: validates, writes everything, refreshes the lists, updates the
    // older system and closes with 1.
    void BitBtn2Click();
    void ApplyUserRights();
    bool HasOwnSupplierSettings() const;
    // Refuses (message, NukAbort) when the supplier has delivery notes,
    // invoices, orders or is a sub-contractor in the contracts system.
    static void CheckCanDropSupplier(TDatabase *database, int spk);

    // The firm code of the supplier's firm ('' when none).
    static QString GetKblBySpk(TDatabase *database, int spk);
    // Deletes the firm everywhere after asking; refusals as the card's.
    static void DeleteKbl(TDatabase *database, const QString &code, TQuery *spkList, TQuery *kblList);
    // The usage checks of a deletion (message, NukAbort on the first hit).
    static void CheckKblCanDelete(TDatabase *database, const QString &kbl, int spk, bool hasSupplier);

    // --- widgets (public for tests and the programs' screenshots)
    QTabWidget *PageControl1 = nullptr;
    QLineEdit *EditKblCode = nullptr, *EditName = nullptr, *EditOwner = nullptr, *EditAdd = nullptr,
              *EditCity = nullptr, *EditMikud = nullptr, *EditTD = nullptr, *EditTel = nullptr,
              *EditTelNosaf = nullptr, *EditFax = nullptr, *EditFaxNosaf = nullptr, *EditPele = nullptr,
              *EditEmail = nullptr, *EditWww = nullptr, *EditHp = nullptr, *EditRem = nullptr,
              *EditTarBdika = nullptr;
    QComboBox *ComboSug = nullptr, *ComboEzor = nullptr, *ComboSivug = nullptr;
    QCheckBox *CheckMumlaz = nullptr, *CheckBox2 = nullptr /* checked */, *CheckBox1 = nullptr /* vehicle */,
              *CheckIsSpkSorvek = nullptr;
    QLineEdit *Edit1 = nullptr; // the vehicle-fleet system's supplier code
    // Purchasing
    QLineEdit *EditSpk = nullptr, *EditSpkNuk = nullptr, *EditSpkHH = nullptr, *EditTTS = nullptr,
              *EditMasBamakor = nullptr, *EditAhuzMam = nullptr, *EditContact = nullptr,
              *EditContactTel = nullptr, *EditContactFax = nullptr, *EditContactPele = nullptr,
              *EditSpkEmail = nullptr;
    QLabel *LabelSpkHH = nullptr;
    QComboBox *ComboSugTash = nullptr;
    QCheckBox *CheckPnimi = nullptr, *CheckSugIsSpk = nullptr, *CheckSugIsKbl = nullptr, *CheckMoadaf = nullptr,
              *CheckMukpe = nullptr, *CheckBaayati = nullptr, *CheckLogisti = nullptr, *CheckMisradi = nullptr,
              *CheckIsPortal = nullptr, *CheckPortalOnlyHm = nullptr, *CheckAllowTmWithoutOrder = nullptr,
              *CheckAllowHmWithoutTm = nullptr;
    QPlainTextEdit *MemoRemSorvek = nullptr;
    QToolButton *NukListBtn3 = nullptr; // purchasing contact
    QWidget *TabSorvek = nullptr;
    QGroupBox *GroupContact = nullptr, *GroupCodes = nullptr, *GroupPayment = nullptr, *GroupType = nullptr;
    // Contracts
    QWidget *TabHitkashrut = nullptr;
    QLineEdit *EditMisKbl = nullptr, *EditSivugRashamTokef = nullptr,
              *EditSivugRashamEishurFile = nullptr, *EditMaxCount = nullptr, *EditMaxMoney = nullptr,
              *EditBituahMikzoeiFrom = nullptr, *EditBituahMikzoeiTo = nullptr, *EditBituahMuzarFrom = nullptr,
              *EditBituahMuzarTo = nullptr, *EditHitkashrutContact = nullptr;
    QLabel *LabelHitkashrutContactName = nullptr;
    QToolButton *NukListBtn7 = nullptr; // engagement contact
    QToolButton *NukListBtn4 = nullptr; // the class approval's file
    QToolButton *BtnHotemFile = nullptr; // the current signatory's approval file
    QTableWidget *GridHotmim = nullptr;
    // The firm's registrar class: typed codes complete from the registrar's
    // classes (Tb_SivugRasham, read-only, the caps shown "#,###"), Alt+Down
    // or the button beside it opens their pick list.
    TQuery *Tb_SivugRasham = nullptr;
    TNukListBoxNoDb *EditSivugRasham = nullptr;
    TNukListBtn *NukListBtnSivugRasham = nullptr;
    QWidget *Panel2 = nullptr; // OK and Cancel
    QPushButton *BitBtn2 = nullptr; // OK
    QPushButton *BitBtn1 = nullptr; // Cancel

    // --- assignments (tab "שיוך"): the firm's engagement subjects and
    // clauses. tb_KblSa is an edit buffer like the others: its rows are
    // written by OK's batch and nowhere else.
    QWidget *TabShiyuh = nullptr;
    TQuery *tb_NoseHitkashrut = nullptr; // subjects (Melahot)
    TQuery *tb_SaHitkashrut = nullptr;   // clauses of the subjects
    TQuery *tb_KblSa = nullptr;          // the firm's assignments
    TDataSource *DS_KblSa = nullptr;
    TNukGrid *GridKblSa = nullptr;
    TNukNavigator *NavKblSa = nullptr;
    // The grid's check before a pick list opens: a clause column needs the
    // row's subject (message, NukAbort) and its list is then restricted to
    // that subject until the assignments return to browse state.
    void KblSaBeforeHelpList(const QString &columnFieldName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildWidgets();
    void bindToDatabase(TDatabase *database);
    void loadLookups();
    void readFirm(const QString &code);
    void readSupplier(const QVariant &spk);
    void readHotmim();
    void proposeVehicleCode();
    void showBuffers();
    void takeBuffers();
    void centrePanel();
    void onSivugChanged();
    void onMukpeToggled(bool on);
    void onCheckedToggled(bool on);
    void pickPurchasingContact();
    void pickEngagementContact();
    void updateEngagementContactName();
    // Asks for a file starting in the folder of the setting (or of the
    // current file); stores it in the web file store when that is on.
    QString chooseFile(const QString &folderSetting, const QString &current);
    void openFile(const QString &path);
    bool supplierFlagMakesSpkSorvek(bool on);
    void refreshLists();
    void writeBatch(bool hasVehicleRow);

    // The class box with its button (in a row of their own) and its list.
    QWidget *buildClassBox(QWidget *parent);
    void openClassList();

    void buildAssignmentsTab();
    void openAssignments();
    void applyAssignmentRights(bool canEdit);
    // The batch's statements that rewrite the firm's assignments.
    QStringList assignmentStatements();
    void setHotemHasFile(int row, bool on);

    TDatabase *m_database = nullptr;
    QPointer<TQuery> m_kblList;
    QPointer<TQuery> m_spkList;
    bool m_loading = false;
};

// The card of the process: made on first use, reused by every opening.
// CreateKblMgrForms sets the card's user.
TKblMgrForm *KblMgrForm();
void CreateKblMgrForms(const QString &userName);
