#pragma once

#include "NukColumn.h"
#include "core/data/Query.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

#include <QMenu>

#include <QColor>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class TDataSetModel;
class TDataSource;
class TNukGridColumnsProxy;
class TNukInplaceEdit;
class TInplaceMemo;

// Options of the data grid, as forms set them.
enum TGridOption {
    dgEditing = 0x1,
    dgAlwaysShowEditor = 0x2,
    dgTitles = 0x4,
    dgRowSelect = 0x8,
    dgConfirmDelete = 0x10, // kept as forms set it; Ctrl+Delete asks whatever it says
    dgCancelOnExit = 0x20,
    dgMultiSelect = 0x40,
    dgTabs = 0x80,
};
using TGridOptions = int;

enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using TGridDrawState = int;

// The grid's filter state before the user's temporary grid filters: taken
// when the grid receives focus, put back when the user leaves it.
struct TOrgState {
    bool Saved = false;
    // The dataset the state was taken from: a grid that shows another one
    // since (a pooled pick list's grid) never puts it back on that one.
    QPointer<TDataSet> DataSet;
    QColor Color;
    bool Filtered = false;
    QString Filter;
    std::function<bool(TDataSet &)> OnFilterRecord;
    QString IndexFieldNames;
    QString IndexName;
};

// The colours and font a cell is painted with; forms that draw cells
// themselves (CustomDrawing) read and change them in OnDrawColumnCell.
struct TGridCanvas {
    QPainter *Painter = nullptr;
    QColor Brush;
    QColor FontColor;
    QFont Font;
};

// The data grid of every form: a table view over a dataset (through a data
// source) with the system's own cell painting (colours by dataset state,
// current row and focused cell; right-to-left numbers with the minus at the
// end; negatives in red; check boxes; one-line memos; the title filter
// marker), a totals row of panels per column group, keyboard editing tuned
// for row-after-row entry, incremental search, title sorting and filters,
// per-user column layouts and a context menu. Columns are owned by the grid;
// with none defined the grid shows every visible field of its dataset.
class TNukGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TNukGrid(QWidget *parent = nullptr);
    ~TNukGrid() override;

    // --- data
    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const;
    bool DataActive() const;
    bool IsRightToLeft() const { return layoutDirection() == Qt::RightToLeft; }

    // --- columns
    int ColumnCount() const { return int(m_columns.size()); }
    TnukColumn &Columns(int index) const { return *m_columns[size_t(index)]; }
    TnukColumn &AddColumn(const QString &fieldName, const QString &title = {}, int width = 64);
    void ClearColumns();
    void MoveColumn(int from, int to);
    void SetColumnVisible(int index, bool visible);
    void SetColumnWidth(int index, int width);
    // Pushes the columns' widths and visibility to the view.
    void ApplyColumns();
    // Widens each shown number, date and code column to its widest shown
    // value and its title, and a check box column to its title, so none is
    // clipped: a cut amount or item code reads as another one. Runs when the data or the columns change; a
    // width the user drags afterwards stays until the next change.
    void FitWholeValueColumns();
    // The width a number, date or code column needs to show every value
    // and its title whole, a check box column its title; 0 for other
    // columns (descriptions may be cut).
    int WholeValueWidth(int dataCol) const;
    // Holds the view's column refresh while a caller clears and adds many
    // columns: each change would otherwise reset the view and lay out every
    // column again (a matrix of hundreds of space columns grew
    // quadratically). The refresh runs once when the last batch ends.
    class ColumnBatch
    {
    public:
        explicit ColumnBatch(TNukGrid &grid);
        ~ColumnBatch();
        ColumnBatch(const ColumnBatch &) = delete;
        ColumnBatch &operator=(const ColumnBatch &) = delete;

    private:
        TNukGrid &m_grid;
    };
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int index);
    TnukColumn *SelectedColumn() const;
    TField *SelectedField() const;
    // The last visible column bound to the field, else any column bound to it.
    TnukColumn *ColumnByField(const QString &fieldName) const;
    TnukColumn *ColumnByOrgIndex(int index) const;
    QString GetGridColumnFieldName(int index) const;
    int GetColumnsTotalWidth() const;
    int NextVisibleColumn(int start, bool stay) const;
    int PriorVisibleColumn(int start, bool stay) const;
    // A new row is typed at once: the grid takes the focus on the first
    // shown column the user can type in.
    void FocusFirstWritableColumn();

    // --- flags and colours (published settings of the forms)
    bool ReadOnly = false;
    TGridOptions Options = dgEditing | dgTitles | dgTabs | dgConfirmDelete;
    bool BuildPopupMenu = true;
    bool EnterForSelect = false;
    bool ShowEditorOnEdit = false;
    QColor ColorActiveRecEdit = QColor(0x80, 0x80, 0x80);
    QColor ColorActiveRec = QColor(0, 0, 0x80);
    QColor ColorFontEdit = QColor(0xff, 0xff, 0xff);
    QColor ColorFont = QColor(0xff, 0xff, 0xff);
    QColor ColorFocusEdit = QColor(0, 0, 0x80);
    QColor ColorFocus = QColor(0, 0xff, 0);
    QColor ColorFocusFontEdit = QColor(0xff, 0xff, 0xff);
    QColor ColorFocusFont = QColor(0, 0, 0);
    QColor ColorIncSrch = QColor(0, 0, 0xff);
    QPointer<QStatusBar> StatusBar;
    int StatusBarPanel1 = 0;
    int StatusBarPanel2 = 0;
    bool CurrentRec = false;
    bool RedForNegative = true;
    bool ShowColHint = false;
    bool CustomDrawing = false;
    bool DontRestoreOrgStateOnExit = false;
    bool NoSearchMode = false;
    // A number or date typed on a writable cell in browse state starts the
    // edit with that key, as after F2; off, it searches as a text cell does.
    // Pick lists turn it off: typing there finds a row.
    bool TypeIntoValueCells = true;
    QString GridPrintTitle;
    bool UpdateUserColWidth() const { return true; }
    void SetUpdateUserColWidth(bool) {}
    bool SkipNextKeyPress = false;
    int HelpListLeft = 0;
    int HelpListTop = 0;
    bool ShowTitleFilter = true;
    // The dataset's own delete check asks the user, naming the row: Ctrl+
    // Delete then asks nothing more (one question, not two).
    bool DataSetConfirmsDelete = false;
    bool SkipReadOnlyOnEnter = true;
    bool SaveUserLayout = true;
    QPointer<TNukGrid> DetailGrid;
    Qt::KeyboardModifiers MouseDownShift;

    // --- events of the forms
    using GridEvent = std::function<void(TNukGrid &)>;
    GridEvent OnRowselect; // declared for forms; never fired
    GridEvent BeforeExitLastColumn;
    GridEvent AfterExitLastColumn;
    GridEvent OnLeftNukColumnChanged;
    GridEvent OnDblClick;
    GridEvent OnColEnter;
    GridEvent OnEditButtonClick;
    // The grid was entered or left as a whole (its editors, memo and pick
    // lists are part of it): the form's OnEnter and OnExit.
    GridEvent OnEnter;
    GridEvent OnExit;
    // Around what reaches every row (the export, the copy of the grid's
    // data, the printed grid): a grid that shows one page of its rows
    // builds them all for the call. Unset, the call runs as it is; a
    // dataset that reads its rows a page at a time reads the rest first
    // either way.
    std::function<void(const std::function<void()> &run)> OverAllRows;
    void RunOverAllRows(const std::function<void()> &run);
    std::function<void(TnukColumn &)> OnTitleClick;
    std::function<void(TnukColumn &)> OnCellClick;
    std::function<void(TNukGrid &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;
    std::function<void(TNukGrid &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
    // The position is in the viewport (GridDescriptionHint takes it as is).
    std::function<void(TNukGrid &, Qt::KeyboardModifiers, QPoint)> OnMouseMove;
    // Sender is the column's LookupDataset (may be nullptr).
    std::function<void(TDataSet *)> BeforeHelpList;
    std::function<void(const QString &fieldName, QVariant &text)> BeforeLocateSrch;
    std::function<void(const QString &fieldName, QVariant &text)> AfterLocateSrch;
    std::function<void(const QString &fieldName, QString &text)> BeforeCompSrch;
    std::function<void(QWidget *memo)> OnEnterInPlaceMemo;
    std::function<void(TNukGrid &, int &key, Qt::KeyboardModifiers)> OnInPlaceMemoKeyDown;
    // The form's key events: key 0 (or a null character) drops the key.
    std::function<void(TNukGrid &, int &key, Qt::KeyboardModifiers)> OnKeyDown;
    std::function<void(TNukGrid &, QChar &key)> OnKeyPress;
    std::function<void(TNukGrid &, int &key, Qt::KeyboardModifiers)> OnKeyUp;
    // The form's cell drawing, after the grid's colours are set.
    std::function<void(TNukGrid &, const QRect &, int dataCol, TnukColumn &, TGridDrawState)> OnDrawColumnCell;
    std::function<void(TNukGrid &, int &color, TnukColumn &)> OnGridToExcelDrawCell;
    std::function<void(TNukGrid &, int &color, bool &draw, QString &text, TnukColumn &)> OnGridToExcelLastRow;

    // Opens a pick list or value list: the later pick-list window installs
    // it. Arguments: the grid, the list dataset, the fields shown (';'),
    // their widths, the screen position and read-only; the result tells
    // whether a row was chosen (the list dataset stands on it).
    using HelpListFn = std::function<bool(TNukGrid &, TDataSet &list, const QString &displayFields,
                                          const QString &widths, QPoint at, bool readOnly)>;
    static HelpListFn ShowHelpList;
    // Opens the grid options dialog (F12, the Options item).
    static std::function<void(TNukGrid &)> ShowGridOptions;

    // The canvas of the cell being painted.
    TGridCanvas &Canvas() { return m_canvas; }

    // --- operations
    void BeginUpdate();
    void EndUpdate();
    bool DrawingEnabled() const { return m_drawing; }
    void ClearSearchText();
    const QString &SearchText() const { return m_searchText; }
    void SelectCurrentRow();
    const QList<TBookmark> &SelectedRows() const { return m_selectedRows; }
    void ClearSelectedRows();
    // The grid's own painting of one data cell (forms with CustomDrawing
    // call it for the cells they leave to the grid).
    void DefaultDrawColumnCellEx(const QRect &rect, int dataCol, TnukColumn &column, TGridDrawState state);
    void SortByColumn(TnukColumn &column, bool replace);
    // mode 0: new filter, 1: and, 2: or.
    void AddGridFilter(const QString &condition, int mode);
    // Filters by the selected cell (keep equal rows, or all but them) with
    // the mode of AddGridFilter.
    void FilterBySelection(int mode, bool except);
    void RestoreFilterState();
    const TOrgState &OrgState() const { return m_orgState; }
    bool GridFiltered() const { return m_gridFilter; }
    void CheckAndPost(TDataSet *dataSet);
    void IncrementalSearch(const QString &value);

    // --- totals row
    void StartSummaryFields(const QString &firstCaption);
    void SetSummaryColumnTitle(const QString &fieldName, const QString &caption);
    void AddSummaryField(const QString &caption);
    void ShowSummaryPanels(QWidget *panel);
    void BuildSummaryPanels(QWidget *panel, const QString &captions, const QString &boundaries);
    QString ColumnGroupCaptions() const { return m_groupCaptions; }
    QString ColumnGroupStarts() const { return m_groupStarts; }
    // A column as a message names it: its title under the caption of the
    // group band over it ("מחיר" over "יחידה"), or its title alone.
    QString ColumnTitleForMessages(int column) const;
    // Moves the totals panels under their column groups.
    void PlaceSummaryPanels();

    // --- layouts, menu, clipboard
    void SaveOrgState();
    void LoadUserLayout();
    // Write every column's width, position or visibility (the user's
    // dragging and the menu call them).
    void SaveColumnWidths();
    void SaveColumnPositions();
    void SaveColumnVisibility();
    void RestoreColumns();
    // The settings key of the grid's layout ('' when the grid or its form
    // has no name).
    QString LayoutKey() const;
    void SendCtrlC();
    void SendCtrlV();
    void CopyAllRowsToClipboard();
    void CopyAllRecordsShown();
    void PasteGridData();
    void CopyToAllRecords();
    QMenu *ContextMenu() const { return m_menu; }
    // The form's own menu, copied in front of the grid's items.
    QPointer<QMenu> FormPopupMenu;
    void BuildContextMenu();
    bool ColumnUpdateMode() const { return m_columnUpdateMode; }
    void SetColumnUpdateMode(bool on);

    // --- editor
    bool EditorMode() const;
    void ShowEditor();
    void HideEditor();
    // Writes a modified editor's text into the field.
    void UpdateEditorData();
    TNukInplaceEdit *InplaceEditor() const;
    TInplaceMemo *InplaceMemo() const;
    bool IsBooleanColumn(const TnukColumn &column) const;
    bool IsMemoColumn(const TnukColumn &column) const;

    // The text the grid paints in a data cell (empty for check boxes).
    QString PaintedText(int row, int dataCol) const;
    QString CellText(const TnukColumn &column, TField &field) const;

    // Model row of the dataset's current record (-1 when none).
    int CurrentModelRow() const;

    // Key handling entry points, also used by the editors.
    // A key as the grid handles it: its key-down table, then its typing.
    void GridKey(int key, Qt::KeyboardModifiers modifiers, const QString &text);
    // The typing step alone; false when the key was used up.
    bool GridKeyPress(QChar key);
    void AdvancePastColumn();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void MoveColumnsToPlaces(const std::function<int(const TnukColumn &)> &place);
    friend class TNukGridDelegate;
    friend class TNukGridHeader;
    friend class TInplaceMemo;
    friend class TNukInplaceEdit;

    // painting
    void DrawColumnCell(QPainter &painter, const QRect &rect, int row, int dataCol);
    void DrawSearchHighlight(const QRect &rect, TnukColumn &column, TField &field);
    void WriteCellText(const QRect &rect, TnukColumn &column, TField *field, const QString &text);
    void DrawCheckBox(const QRect &rect, bool checked);
    bool TitleMarkerRed(const TnukColumn &column) const;
    // The column's place in the order the user sorted by from the titles:
    // 1 ascending, -1 descending, 0 not sorted by it.
    int TitleSortMark(const TnukColumn &column) const;
    void UpdateModeText();
    void SetPanelText(int panel, const QString &text);

    // linking and syncing
    void LinkActive();
    // Follows the source's dataset: a source given its dataset after the
    // grid was bound still tells the grid of scrolls, states and the
    // request to write an open cell.
    void LinkDataSetSignals();
    void SyncCurrentFromDataSet();
    void DataSetStateChanged();
    void ColEnter();
    void DoEnter();
    void DoExit();
    void FocusChanged(QWidget *old, QWidget *now);
    bool OwnsWidget(QWidget *w) const;
    void SetEditing(bool on);
    void PlaceEditor();
    void checkAndPost(TDataSet *dataSet);
    void PlaceMemo(const QRect &cellRect);
    void MemoFollowsCell(int row, int dataCol, const QRect &rect);
    void ColumnsChanged();

    // editing
    bool HandleKeyDown(int &key, Qt::KeyboardModifiers modifiers);
    void DeleteRows();
    void SelectRowsBetweenLastTwo();
    void TypeIntoLookup(QChar key);
    void SetBooleanFromKey(TnukColumn &column, TField &field);
    void ToggleBoolean(TnukColumn &column, TField &field);
    void CellClick(int dataCol, Qt::KeyboardModifiers modifiers);
    void EditButtonClick();
    void OpenPickList();
    void InsertRow();
    void AppendAtEnd();
    // The dataset is inserting a row that neither the dataset nor an open
    // editor has been given a value.
    bool UntouchedInsert() const;
    // A printable key in browse state starts an edit of the current cell:
    // a writable number or date cell of a writable grid and dataset.
    bool KeyStartsEdit() const;
    // The visible column bound to the field, else the visible pick-list
    // column whose choice writes it; -1 when none.
    int ColumnFillingField(const QString &fieldName) const;
    void MoveToPriorNonBlank();
    void MoveToNextNonBlank();
    void ClearSelectedField(TnukColumn &column);
    void ShowErrorOf(const std::function<void()> &fn);

    // search, sort, filters
    void TitleClick(int dataCol, Qt::KeyboardModifiers modifiers);
    void TitleFilterList(int dataCol, QPoint at);
    bool SearchQueryField(TField &field, const QString &fieldName, const QVariant &value);
    bool SearchLookupField(TField &field, const QString &value);
    bool ScanSearch(TField &field, const QString &value);

    // layouts and menu
    void HideSelectedColumn();
    void FillDisplayedColumnsMenu(QMenu *menu);
    void CopyRows(bool asData, bool allRows);
    void PasteRows(bool asData, const QString &text);
    QString ClipboardRowsText() const;
    void ZoomFont(int delta);
    void CellRectsChanged();

    QPointer<TDataSource> m_dataSource;
    QPointer<TDataSet> m_signalledDataSet;
    // The view's model: the grid's columns over the dataset's table model.
    TNukGridColumnsProxy *m_model;
    TDataSetModel *m_adapter = nullptr;
    std::vector<std::unique_ptr<TnukColumn>> m_columns;
    bool m_autoColumns = false;
    int m_columnBatch = 0;
    bool m_columnsChangedInBatch = false;
    int m_selectedIndex = 0;
    QList<TBookmark> m_selectedRows;
    QList<int> m_selectedModelRows; // the same rows as model rows, for painting
    TGridCanvas m_canvas;

    bool m_drawing = true;
    QString m_searchText;
    bool m_keyTyped = false;
    bool m_selectAll = false;
    // The current cell was reached by a click or F2 (its editor opens with
    // the caret after the text), not by the keyboard's walk (text selected).
    bool m_editInPlace = false;
    bool m_gridFilter = false;
    int m_filteredColumn = -1;
    QString m_sortedBy; // the sort fields a title click set
    int m_lastLeftCol = 0;
    bool m_columnMoved = false;
    bool m_mousePressed = false;
    bool m_titleFilterClick = false;
    Qt::KeyboardModifiers m_lastMouseUpShift;
    bool m_columnUpdateMode = false;
    TOrgState m_orgState;
    bool m_designTaken = false;
    // A fit of the number, date and code columns waits for the rows being
    // added to the dataset (a requery adds them one by one), and for the
    // dataset's own steps after it opened (the display formats of its
    // amounts are set there, after the grid was told of the new rows).
    bool m_fitQueued = false;
    void QueueFit();
    bool m_layoutSaving = true;
    bool m_syncing = false;
    bool m_inExit = false;
    bool m_suppressExit = false;
    bool m_hasFocus = false;
    // The row's post was refused (a missing field, a value the field would
    // not take): the user is kept in the row, and Esc leaves it at once.
    bool m_postRefused = false;
    TDataSetState m_lastState = TDataSetState::dsInactive;

    QPointer<QWidget> m_summaryPanel;
    QString m_summaryCaptions;
    QString m_summaryBoundaries;
    int m_summaryCount = 0;
    QString m_groupCaptions;
    QString m_groupStarts;

    QPointer<TNukInplaceEdit> m_editor;
    QPointer<TInplaceMemo> m_memo;
    QRect m_memoCell;
    QPointer<QMenu> m_menu;
    bool m_menuBuilt = false;
    QPointer<QAction> m_copyToAllAction;
    QPointer<QAction> m_updateModeAction;
    QVariant m_savedKeyValues;
    // A code typed into a lookup column that matched by its key, not by the
    // text the cell shows, and that shown text: the next key extends the
    // code while the cell still shows it.
    QString m_lookupKeyTyped;
    QString m_lookupKeyShown;
    int m_hintColumn = -1;
    QString m_modeText;
};
