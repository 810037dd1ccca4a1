#pragma once

#include "Field.h"
#include "RowStore.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDataSource;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };
// Per-row status of a change that is neither applied nor accepted.
enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;
// Which rows navigation sees: all, or only those with a pending change
// (deleted ones included), in the order the rows were first changed.
enum class TFilterGroup { fgNone, fgPendingRecords };
using TBookmark = qint64; // -1: none

// A detached client-side dataset: rows read once at open (or a page at a
// time, by a subclass that reads so) into a compact column store, navigated and edited locally with the states browse, edit and
// insert, an edit buffer, the dataset events, bookmarks, a filter, Locate,
// and per-row pending-change status. Subclasses fill the cache in
// InternalOpen (by default an empty cache of the declared fields).
//
// Fields are declared with AddField (kept over close and open) or, when none
// are declared, made from the result columns at each open. Field names are
// found without regard to case and keep their declared spelling.
//
// Errors throw NukError (platform/base). A failed Post leaves the state and
// the edit buffer as they were.
class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject *owner = nullptr);
    ~TDataSet() override;

    QString Name() const { return objectName(); }
    void SetName(const QString &name) { setObjectName(name); }

    // --- fields
    TField &AddField(const QString &name, TFieldType type, int size = 0,
                     TFieldKind kind = TFieldKind::fkData);
    int FieldCount() const { return int(m_fields.size()); }
    TField &Fields(int i) const { return *m_fields[size_t(i)]; }
    TField *FindField(const QString &name) const;
    virtual TField &FieldByName(const QString &name) const;
    bool HasDeclaredFields() const { return m_declaredFields; }
    // Display labels (by field name, case ignored) given to the fields made
    // from the result columns at each open, for datasets that declare none.
    void SetResultColumnLabel(const QString &name, const QString &label);
    // Result columns made into fields not shown (a grid over the dataset
    // makes no column of them), likewise at each open.
    void SetResultColumnHidden(const QString &name);

    // --- state
    TDataSetState State() const { return m_state; }
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    bool IsEditing() const { return m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert; }
    virtual void Open();
    virtual void Close();
    void SetActive(bool active) { active ? Open() : Close(); }

    // --- navigation (in the order of the rows the filter lets through)
    virtual void First();
    virtual void Next();
    void Last();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return m_view.empty(); }
    int RecordCount() const { return int(m_view.size()); }
    // 1-based number of the current record, 0 when there is none.
    int RecNo() const { return m_current < 0 ? 0 : m_current + 1; }
    void SetRecNo(int recNo);

    // --- rows read a page at a time (by a dataset that reads them so, see
    // TQuery::PageRows): the rows counted and seen are those read so far;
    // moving past the last of them (Next, MoveBy, SetRecNo, Last) and a
    // Locate or Lookup that finds nothing among them read on.
    bool CanFetchMore() const;
    // Reads the next page; returns the number of rows it added to those seen.
    int FetchMore();
    // Reads every row not read yet.
    void FetchAll();

    // --- edit cycle
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    void Cancel();
    void Delete();
    // Posts a modified edit, cancels an unmodified one.
    void CheckBrowseMode();
    // A form's Save: posts the row in edit, but a new row that nobody gave a
    // value (a blank row a grid appended) is dropped rather than posted.
    void SaveRecord();
    // Asks the bound controls to write their pending edits into the fields.
    void UpdateRecord();
    bool Modified() const { return m_modified; }

    // --- bookmarks
    TBookmark GetBookmark() const;
    bool BookmarkValid(TBookmark bookmark) const;
    void GotoBookmark(TBookmark bookmark);

    // --- filter: Filter is an expression over fields ("Pr=5 and Name='a*'",
    // and/or/not, = <> < > <= >=, "is null"); OnFilterRecord is asked too.
    const QString &Filter() const { return m_filter; }
    void SetFilter(const QString &text);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);
    std::function<bool(TDataSet &)> OnFilterRecord;
    TFilterGroup FilterGroup() const { return m_filterGroup; }
    void SetFilterGroup(TFilterGroup group);
    // Re-evaluates the filter over all rows.
    void Refilter();

    // Moves to the first row whose key fields (';'-separated) hold the
    // values (one value, or a QVariantList for several fields). Texts are
    // compared as texts; loCaseInsensitive and loPartialKey (the row's text
    // starts with the value) loosen the match. False leaves the position.
    virtual bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = 0);
    // The result field of the first matching row, without moving; invalid
    // when none matches.
    QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultField);

    // --- controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // --- master-detail: the detail follows the master through this source.
    TDataSource *MasterSource() const;
    virtual void SetMasterSource(TDataSource *source);

    // --- cache of pending changes
    TUpdateStatus UpdateStatus() const;
    bool HasPendingChanges() const;
    // Marks every pending change as accepted (nothing is written).
    void AcceptChanges();
    // Undoes every pending change in the cache.
    void CancelChanges();
    // Marks an accepted row (by bookmark) as not saved again: pending as
    // inserted, or as modified from the values `original` (one per field).
    // Used when the transaction that wrote the row did not commit. Nothing
    // happens to a row that is gone or already pending.
    void MarkUnsaved(TBookmark bookmark, TUpdateStatus status, const std::vector<QVariant> &original);

    // --- row access for views, without moving the current record
    QVariant RowValue(int row, int field) const;
    // Runs fn with the fields reading row (display handlers see that row).
    void WithRow(int row, const std::function<void()> &fn) const;
    int CurrentRow() const { return m_current; }

    // Every value of the current record (the edit buffer while editing).
    std::vector<QVariant> CurrentValues() const;
    // Puts back edit-buffer values taken with CurrentValues (after a failed
    // write); nothing outside edit or insert state.
    void RestoreEditValues(const std::vector<QVariant> &values);
    // Writes a value straight into the cached current record (a key the
    // database generated), without events or pending status.
    void StoreCurrentValue(int field, const QVariant &value);
    // Values the database now holds in the current record's row, written
    // there by this program's own statement (or read again from it): each
    // is taken as the value read (the old value an update matches) and as
    // the value shown, in the edit buffer while editing. Calculated fields
    // follow; no field events. Nothing happens while inserting.
    void StoreReadValues(const std::vector<std::pair<int, QVariant>> &values);

    // --- events
    using Event = std::function<void(TDataSet &)>;
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost, BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    Event OnNewRecord, OnCalcFields;

Q_SIGNALS:
    // Everything may have changed (open, close, filter, enabled controls).
    void dataSetChanged();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // Rows read after the open join the rows seen at their end, first to
    // last (rows seen), between these two.
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    // The values of a row changed (edit, post, cancel).
    void rowChanged(int row);
    // The current record moved.
    void scrolled();
    void stateChanged();
    // A field of the current record changed.
    void fieldChanged(TField *field);
    void updateRecordRequested();
    // The rows, their values or the rows navigation sees are about to
    // change (open, close, edit, insert, delete, a filter, changes undone).
    // Sent even while controls are disabled, to readers that keep row
    // numbers to read later.
    void aboutToChange();

protected:
    // Fills the cache: BeginLoad, then AppendLoadedRow/LoadFromQuery.
    virtual void InternalOpen();
    // Fields of the result when none are declared; binds declared ones.
    void BeginLoad(const QSqlRecord &record);
    void BeginLoad();
    // Reads the forward-only query to its end into the cache (on the
    // PostgreSQL driver straight from libpq's values, see PgRowReader).
    // Throws DbError when the result fails after its first rows. Returns the
    // number of rows read.
    int LoadFromQuery(QSqlQuery &query);
    // Reads the rows of a further page of the open dataset after those read
    // (in browse state), tells the views and returns the number of rows read.
    int AppendFromQuery(QSqlQuery &query);
    // A field's value in the last row read from the server (Null when none).
    QVariant LastLoadedValue(int field) const;
    // Rows still to read, and reading them: the next page, or every row
    // left (all). The default reads everything at open.
    virtual bool HasUnreadRows() const { return false; }
    virtual void InternalFetch(bool /*all*/) {}
    // Reads on at least to the row of these key values, where the order of
    // the pages allows it; every row left otherwise.
    virtual void InternalFetchThrough(const QString & /*keyFields*/, const QVariant & /*keyValues*/)
    {
        InternalFetch(true);
    }

    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeInsert();
    virtual void DoAfterInsert();
    virtual void DoBeforeEdit();
    virtual void DoAfterEdit();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeCancel();
    virtual void DoAfterCancel();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoOnNewRecord();
    virtual void DoOnCalcFields();
    // The master's record changed (or its dataset opened or closed).
    virtual void MasterChanged() {}
    // The value OldValue reports for a field of the current record.
    virtual QVariant GetOldValue(int field) const;

    // Parts of Post for subclasses that run their own sequence.
    void CheckRequiredFields();
    void InternalPost();
    void FinishPostState();
    void CheckActive() const;

private:
    friend class TField;
    friend class TDataSource;
    QVariant fieldValue(int field) const;
    void setFieldValue(int field, const QVariant &value);
    bool canScroll();
    void moveTo(int row);
    int slotOf(int row) const { return m_view[size_t(row)]; }
    int currentSlot() const { return m_current < 0 ? -1 : slotOf(m_current); }
    void setState(TDataSetState state);
    void calculate(std::vector<QVariant> &values);
    void calculateSlot(int slot);
    // The lookup fields of loading rows (see TLookupFill); none when no
    // lookup field has an open list.
    struct TLookupFill;
    std::unique_ptr<TLookupFill> lookupFill();
    bool hasCalcFields() const;
    bool accepts(int slot);
    void rebuildView();
    void startInsert(int row);
    void dropFields();
    bool signalsOn() const { return m_disableCount == 0; }
    void notifyDataSet();
    void notifyScroll();
    void notifyRow(int row);
    void notifyField(TField *field);
    void notifyDetails();
    // Tells the readers the rows are about to change, and drops the key
    // indexes that the change would leave wrong.
    void changing();
    int findRow(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) const;
    // findRow, reading on when the rows read so far hold no match.
    int findOrFetchRow(const QString &keyFields, const QVariant &keyValues, TLocateOptions options);
    // Reads pages until `rows` rows are seen or none are left.
    void fetchUntil(int rows);
    int indexedRow(const QString &keyFields, const QVariant &keyValues) const;
    // The first row whose stored cell of the field is the key, read cell by
    // cell; -2 when the field's cells are not stored as whole numbers or text.
    int scannedRow(const TField &f, const QVariant &key) const;
    // The first row whose one key field holds the value of another row
    // store's cell, as indexedRow finds it; -2 when indexedRow is needed
    // (several key fields, a cell of another kind, rows not browsed).
    int indexedRowOfCell(const QString &keyFields, const RowStore &store, int slot, int column) const;

    std::vector<std::unique_ptr<TField>> m_fields;
    mutable QHash<QString, TField *> m_foundFields; // FindField's finds, by the name asked
    bool m_declaredFields = false;
    QHash<QString, QString> m_resultColumnLabels; // key: lower-case name
    QSet<QString> m_hiddenResultColumns;          // lower-case names
    TDataSetState m_state = TDataSetState::dsInactive;
    RowStore m_store;
    std::vector<int> m_all;  // live slots in order
    std::vector<int> m_view; // slots navigation sees
    std::vector<TUpdateStatus> m_status; // per slot
    std::vector<std::pair<int, std::vector<QVariant>>> m_original; // slot -> values before its first change
    std::vector<int> m_deleted; // slots deleted but pending
    std::vector<int> m_changed; // slots modified or inserted since the last acceptance
    std::vector<int> m_pendingOrder; // slots in the order they became pending
    std::vector<int> m_loadMap; // field -> result column, -1 for none
    int m_lastLoadedSlot = -1;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    std::vector<QVariant> m_buffer;
    std::vector<QVariant> *m_calcBuffer = nullptr;
    mutable int m_peekSlot = -1;
    bool m_modified = false;
    int m_insertedRow = -1;
    QString m_filter;
    bool m_filtered = false;
    TFilterGroup m_filterGroup = TFilterGroup::fgNone;
    std::unique_ptr<class FilterExpression> m_filterExpr;
    int m_disableCount = 0;
    bool m_changedWhileDisabled = false;
    QPointer<TDataSource> m_masterSource;
    // Sources that show this dataset: their detail datasets follow it. Called
    // directly (not through Qt signals), so a detail's failing reopen reaches
    // the caller that moved the master.
    std::vector<QPointer<TDataSource>> m_sources;
    TDataSetState m_stateBeforeCalc = TDataSetState::dsInactive;
    // Exact-key finds (Lookup, and Locate without options) in browse state:
    // by key-field list, the first row of each key. Built at the first find,
    // dropped whenever the rows, their values or the rows seen change.
    struct TKeyIndex;
    mutable QHash<QString, std::shared_ptr<TKeyIndex>> m_keyIndexes;
    // The index of that key-field list, built now when there is none.
    TKeyIndex &keyIndex(const QString &keyFields) const;
};
