#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

class QAction;
class QEventLoop;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TDataSet;
class TDataSource;
class TField;
class TNukGrid;

// The pick-list window: a small borderless window with a grid over a list
// dataset that drops down under the control or grid cell asking for it, lets
// the user find a row by typing or through its search box, add, change and
// delete rows in place (unless read-only), and hands the chosen row back.
// Specialised pick lists derive from it.
//
// An opener shows the window and waits in a local event loop until the user
// chooses (LastResult 1) or cancels (2): Esc, the Close item, a click on
// another window of the program, or the caller window hiding. A cancel
// returns the list dataset to the record that was current at the opening.
// Lists opened from inside a list take another instance of the pool, so they
// nest; each instance keeps its own opening record.
class THlp : public QWidget
{
    Q_OBJECT
public:
    explicit THlp(QWidget *parent = nullptr);
    ~THlp() override;

    // The base of every height: the window's design height.
    static constexpr int BaseHeight = 288;

    // --- run-time state set by the openers
    int PosX = -1; // -1: centred
    int PosY = -1;
    bool ListReadOnly = false;
    bool QuickOpen = false;
    int SelectResult = 2;
    int LastResult = 0;
    QPointer<QWidget> CallerForm;
    // Pixels a subclass's own panel above the grid adds (set TopPanel too).
    int ExtraHeight = 0;
    int MinClientWidth = 0;

    // --- components
    TNukGrid *grd = nullptr;
    TDataSource *ds = nullptr;
    QFrame *BottomPanel = nullptr;
    QFrame *Shape1 = nullptr;
    QPushButton *SpeedButtonNew = nullptr;
    QPushButton *SpeedButtonEdit = nullptr;
    QPushButton *SpeedButtonDelete = nullptr;
    QPushButton *SpeedButtonCancel = nullptr;
    QPushButton *SpeedButtonOK = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N11 = nullptr; // refresh
    QAction *N1 = nullptr;  // close
    QAction *N2 = nullptr;  // select
    QAction *N4 = nullptr;  // edit
    QAction *N5 = nullptr;  // new
    QAction *N6 = nullptr;  // delete
    QAction *N8 = nullptr;  // confirm edit
    QAction *N9 = nullptr;  // cancel edit
    // The built-in search box: made at each showing when allowed, freed at
    // each closing.
    QFrame *SearchPanel = nullptr;
    QToolButton *SearchButton = nullptr;
    QLabel *SearchLabel = nullptr;
    QLineEdit *SearchEdit = nullptr;
    // A subclass's own panel above the grid (then no built-in search box).
    void SetTopPanel(QWidget *panel);
    QWidget *TopPanel() const { return m_topPanel; }

    // --- openers (x, y: screen position, see locateposition)
    // One column per entry of displayFields with the width of the same
    // entry of widths (missing entries get default widths). With a target,
    // the list is positioned on the target's values in targetFields and a
    // choice copies listKeyFields into them (editing the target first).
    void ShowHelpList(TDataSet *target, TDataSet &list, const QString &targetFields, const QString &listKeyFields,
                      const QString &displayFields, const QString &widths, int x, int y, bool readOnly);
    // The list is the field's dataset; a choice puts the field's text into
    // the edit.
    void getval(TField &field, QLineEdit *edit, int x, int y, bool readOnly);
    // The list is the list field's dataset, positioned on the target's value;
    // a choice writes the list field's value into the target field (unless
    // both are the same field).
    void getfromlist(TField &listField, TField &targetField, int x, int y, bool readOnly);
    // A lookup field: its lookup dataset with its first key and result field;
    // a choice writes the lookup keys into the field's key fields.
    void Lookup(TField &lookupField, int x, int y, bool readOnly);
    // The first list key and the result field; a choice copies the list keys
    // into the target fields.
    void DropDown(TDataSet &target, TDataSet &list, const QString &targetFields, const QString &listKeyFields,
                  const QString &resultField, int x, int y, bool readOnly);

    // --- other operations
    // The first pool instance that is not showing, else a new one.
    static THlp *GetFreeHelpForm();
    // The caption of a pick list opened on a field or a cell, in the
    // program's language.
    static QString ListTitle();
    void init(TField &field, int x, int y);
    void locateposition(int x, int y);
    // Where a window of that size lands for the requested point: right edge
    // at x (left edge in a left-to-right window), at least 10 pixels in,
    // moved up to stay 10 pixels above the screen's bottom; -1 centres.
    static QPoint PlacedPosition(int x, int y, QSize size, QSize screen, bool rightToLeft);
    void ResetGrid();
    // Two columns, code and description, over those fields of the list.
    void SetTwoColumns(const QString &codeField, const QString &descriptionField);
    int ShowAndWait();
    void SetListReadOnly(TDataSet *list, bool flag);
    void SelectSortColumn();
    void LayoutButtons();
    // Chooses the current row (1) or cancels (2) and ends the wait.
    void Finish(int result);
    bool IsWaiting() const { return m_loop != nullptr; }
    TDataSet *ListDataSet() const;
    // The record values saved at the showing (for the cancel).
    const QVariant &OpenRecordValues() const { return m_openRecordValues; }

    // Makes the pick list the data grid's pick-list and value-list window.
    static void InstallGridHook();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Keys of the grid and the form: true when used up.
    virtual bool grdKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void FormClose();

private:
    void FormShow();
    void dsStateChange();
    void ApplyDefaultColumns();
    void CreateSearchPanel();
    void FreeSearchPanel();
    void AutoFilterBtnClick();
    bool AutoFilterHaving(TDataSet &list);
    bool AutoFilterTextKeyPress(int key);
    void setDataSource(TDataSet *list);
    bool lastEditableColumn() const;
    void checkDeactivation();
    void prepareRun(TDataSet &list, int x, int y, bool readOnly);

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_topPanel;
    QEventLoop *m_loop = nullptr;
    QVariant m_openRecordValues;
    bool m_closing = false;
};

// The default instance, made on first use (several forms open their lists on
// it directly; the bound code box also leaves its last list here).
THlp *HlpDefault();
void SetHlpDefault(THlp *form);
