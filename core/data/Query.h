#pragma once

#include "NukParam.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"

#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DbConnection;
class TDatabase;
class TNukUpdateSql;
class TQuery;

// The SQL text of a query as lines. Every change tells the query (which
// closes and takes the new text); assigning the text it already holds
// changes nothing.
class TSqlLines
{
public:
    explicit TSqlLines(TQuery *owner) : m_owner(owner) {}

    int Count() const { return int(m_lines.size()); }
    QString operator[](int i) const { return m_lines.value(i); }
    QString Strings(int i) const { return m_lines.value(i); }
    const QStringList &Lines() const { return m_lines; }
    QString Text() const { return m_lines.join(QLatin1Char('\n')); }

    void Add(const QString &line);
    void Put(int i, const QString &line);
    void Insert(int i, const QString &line);
    void Delete(int i);
    void Clear();
    // Replaces all lines (split at line breaks); an equal text changes nothing.
    void SetText(const QString &text);
    void Assign(const QStringList &lines);
    // Changes between BeginUpdate and EndUpdate tell the query once.
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();

private:
    friend class TQuery;
    void changed();
    TQuery *m_owner;
    QStringList m_lines;
    int m_updating = 0;
    bool m_pending = false;
};

// The system's query dataset: a detached client-side cache (TDataSet) read
// through the connection of its database name, with SQL assembled on fixed
// lines from properties, its own parameters, one retry on open, a read-only
// mode, master-detail through parameters, and an update object that writes
// every posted or deleted record at once in a transaction on that
// connection (optimistic: the row condition is made of the old values).
//
// Errors of open, execute and the writes carry the dataset's name and its
// SQL text. A validation that fails (read-only, required text) shows its
// message through the message hook and aborts silently (NukAbort).
class TQuery : public TDataSet
{
    Q_OBJECT
public:
    explicit TQuery(QObject *owner = nullptr);
    ~TQuery() override;

    // --- properties
    TNukUpdateSql *UpdateObject = nullptr; // not owned unless the query made it
    bool UpdatesPending() const { return Active() && HasPendingChanges(); }
    bool CachedUpdates() const { return m_cachedUpdates; }
    void SetCachedUpdates(bool on);
    // The descriptor registered under DatabaseName, or nullptr.
    TDatabase *Database() const;
    QString SessionName;
    QString DatabaseName; // the connection is resolved at the next open
    TNukParams &Params() { return m_params; }
    const TNukParams &Params() const { return m_params; }
    void SetParams(const TNukParams &params);
    int ParamCount() const { return m_params.Count(); }
    bool IsCache = false;
    bool ConstSQL = false;
    int OrederByLineNum = 2;
    const QString &IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString &value);
    bool SaveUpdates = false;
    bool ReadOnlySet() const { return m_readOnly; }
    void SetReadOnlySet(bool on);
    bool ManualMasterFieldsUpdate = false;
    bool ManualUpdateObj() const { return m_manualUpdateObj; }
    void SetManualUpdateObj(bool on);
    QString UnUpdatebleFields;
    QString UpdateKeyFields;
    // With UpdateKeyFields: the generated UPDATE also matches the columns it
    // writes as they were read (but FieldsNotInWhere), as it does without
    // key fields, so a row that another user changed since it was read is
    // refused ("updated by another user") instead of overwritten. DELETE
    // still finds its row by the key fields.
    bool UpdateWhereReadValues = false;
    // With UpdateKeyFields: the current row is read again from its table
    // when an edit starts and after a post's own follow-up steps
    // (AfterPost), so that this program's statements that rewrite the row
    // outside the dataset never make the user's next save look like another
    // user's change.
    bool ReadRowAgain = false;
    // ';'-separated fields left out of the row condition of the generated
    // UPDATE and DELETE (names matched whole, case ignored): columns that a
    // write's own handlers or triggers change, so the cached old value may
    // no longer be the stored one. They are still written by an UPDATE.
    QString FieldsNotInWhere;
    QString ReadOnlyHelpListFields;
    const QString &TableNameForOrderBy() const { return m_tableNameForOrderBy; }
    void SetTableNameForOrderBy(const QString &value);
    const QString &ExcFieldsForOrderBy() const { return m_excFieldsForOrderBy; }
    void SetExcFieldsForOrderBy(const QString &value);
    const QString &ExcFieldsTableNameForOrderBy() const { return m_excFieldsTableNameForOrderBy; }
    void SetExcFieldsTableNameForOrderBy(const QString &value);
    const QString &SelectFieldsLine() const { return m_selectFieldsLine; }
    void SetSelectFieldsLine(const QString &value);
    bool Descending = false;
    bool Requestlive = false;  // stored only
    int FilterOptions = 0;     // stored only
    // The table written by the update object (for a plain query set by the
    // caller; TNukTable also builds its SQL from it).
    const QString &TableName() const { return m_tableName; }
    virtual void SetTableName(const QString &value) { m_tableName = value; }
    // ';'-separated master field names (TNukTable also builds its WHERE line).
    const QString &MasterFields() const { return m_masterFields; }
    virtual void SetMasterFields(const QString &value) { m_masterFields = value; }

    TSqlLines SQL{this};
    void SetSQL(const QStringList &lines) { SQL.Assign(lines); }

    // Rows read a page at a time: PageRows rows at the open, the next ones
    // as the user moves or scrolls past them (see TDataSet::FetchMore); 0
    // reads every row at the open. PageKeyFields names the result columns
    // (';'-separated, as the statement names them) that tell every row
    // apart and are never Null; the statement's last line orders by them,
    // ascending. Each page is the rows after the last one read in that
    // order, so a row that another user adds or removes meanwhile never
    // makes another be read twice or missed.
    int PageRows = 0;
    QString PageKeyFields;

    // --- run-time state
    DbConnection *CachedConnection = nullptr;
    bool IsNewRecord = false;
    bool NeedsReopen = false;
    // True while ReopenKeepPosition or a grid sort reopens the query.
    bool SortingByGrid = false;

    // --- update events (all inside the write's transaction but
    // AfterCommitUpdate and OnApplyError)
    using QueryEvent = std::function<void(TQuery &)>;
    QueryEvent BeforeApplyUpdate, AfterApplyUpdate, AfterCommitUpdate;
    QueryEvent BeforeApplyDelete, AfterApplyDelete;
    std::function<void(TQuery &, const std::exception &)> OnApplyError;
    // Kept for forms that assign it; the query never calls it.
    QueryEvent OnUpdateRecord;
    // Answers an error of the post into the local cache: retry it, abort
    // silently, or fail (the error goes on).
    enum class TDataAction { daFail, daAbort, daRetry };
    std::function<TDataAction(TQuery &, const std::exception &)> OnPostError;
    // The data source of the master dataset (read-only).
    TDataSource *MasterDataLink() const { return MasterSource(); }

    // --- operations
    // Opens, once more after any failure; a second failure's message gets
    // the dataset's name and SQL text appended.
    void Open() override;
    void First() override;
    void Next() override;
    void Reopen();
    void Requery();
    // Closes, opens and returns to the same record (by number, else by the
    // values of its key-like fields).
    void ReopenKeepPosition();
    TField &FieldByName(const QString &name) const override;
    // The parameter of that name, created (unknown type) when missing.
    TNukParam &ParamByName(const QString &name);
    void MakeReadOnly();
    // Remembers each field's ReadOnly; restored after the next post or cancel.
    void SaveFieldsReadOnly();
    void SetAllFieldsReadOnly();
    void ExcludeReadOnlyFields();
    // Writes every pending record through the update object (no transaction
    // of its own: callers wrap it), then CommitUpdates accepts them.
    void ApplyUpdates();
    void CommitUpdates();
    // Makes Params hold every parameter of the SQL text (with values: the
    // values last bound).
    void SyncParams(bool copyValues);
    // Reopens the detail when a master key changed.
    void RefreshParams();
    // Runs the SQL text as a command; returns the affected rows.
    int ExecSQL();
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = 0) override;
    void Post() override;
    // Takes the current record's row as its table holds it now. Each column
    // the user has not changed in the edit in progress takes the stored
    // value, as read and as shown; a column the user changed keeps the value
    // it was read with, so the save still finds another user's change of it.
    // False (nothing changed) when the row is not found or is being inserted.
    bool RereadCurrentRow();

    // Called by the SQL lines on every change.
    virtual void QueryChanged();
    // The connection the query uses, resolved as at open.
    DbConnection *ResolveConnection();
    // The field values right after a post, while AfterPost runs.
    bool HasPostedValues() const { return m_postedValues.has_value(); }

protected:
    void InternalOpen() override;
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoAfterCancel() override;
    void DoAfterInsert() override;
    void DoAfterPost() override;
    // The caption of the field whose column the database refused empty, or
    // empty when the error is another or the field has no caption.
    QString RefusedEmptyCaption(const NukError &error) const;
    void DoAfterScroll() override;
    void DoBeforeDelete() override;
    void DoAfterDelete() override;
    void DoBeforeEdit() override;
    void DoBeforeInsert() override;
    void DoOnNewRecord() override;
    void MasterChanged() override;
    QVariant GetOldValue(int field) const override;
    bool HasUnreadRows() const override;
    void InternalFetch(bool all) override;
    void InternalFetchThrough(const QString &keyFields, const QVariant &keyValues) override;

    void RebuildOrderBy(const QString &value);
    // False when the catalogue says the ORDER BY column (its prefix as
    // written, "" or "t.") is NOT NULL in a result where nothing else can
    // bring Nulls into it.
    bool mayHoldNull(const QString &prefix, const QString &name) const;
    void RebuildSelectLine();
    QString QuoteField(const QString &name) const;
    void CheckReadOnly();
    void CopyMasterValues();
    void PushParams();
    QString BoundText() const;
    void OpenOnce(bool log);

    QString m_tableName;
    QString m_masterFields;

private:
    friend class TSqlLines;
    void restoreSavedReadOnly();
    bool writesThroughUpdateObject() const;
    void savePositionKey();
    bool positionMatches();
    // Whether this open reads a page at a time: PageRows set and the rows
    // in the key's own order (no other order the user sorted by).
    bool readsByPages() const;
    // The statement of a page: the rows after the last one read (after),
    // up to the key `through` (when given), at most PageRows of them
    // (limited), in the key's order.
    QString pageText(bool after, const QVariantList *through, bool limited) const;
    // The key columns' values as SQL literals, in the key's order.
    QString keyLiterals(const QVariantList &values) const;
    void readPage(const QVariantList *through, bool all);
    QString boundText(const QString &text) const;
    bool m_unreadRows = false;

    TNukParams m_params;
    TNukParams m_bound; // the parameters as last sent to the server
    bool m_cachedUpdates = true;
    QString m_indexFieldNames;
    QString m_orderByClause; // the ORDER BY line as last written
    bool m_readOnly = false;
    bool m_manualUpdateObj = false;
    std::unique_ptr<TNukUpdateSql> m_ownUpdateObject;
    QString m_tableNameForOrderBy;
    QString m_excFieldsForOrderBy;
    QString m_excFieldsTableNameForOrderBy;
    QString m_selectFieldsLine;
    std::vector<bool> m_savedReadOnly;
    bool m_readOnlySaved = false;
    QString m_positionKeyFields;
    QVariantList m_positionKeyValues;
    std::optional<std::vector<QVariant>> m_postedValues;
};

// A query owned by the caller on the given connection (none: it finds no
// connection until one is set), without a database name; used by tools that
// read through a connection of their own. Its rows are a client-side cache
// like every dataset's.
std::unique_ptr<TQuery> NewQueryOnConnection(DbConnection *connection);

// The first n names of IndexFieldNames, n the number of master fields.
QString GetMasterIndexFields(const TQuery &query);
// A field's value as text for comparing two values of it: flags as 1 or 0,
// Null as '', date-times to the millisecond.
QString FieldCompareText(const TField &field, const QVariant &value);
// Date-time parameter from a field: Null stays Null.
void AssignDateTimeParam(TNukParam &param, const TField &field);

// The message box of a failed validation; the forms layer installs the real
// one (without it the text goes to the log).
void SetQueryMessageShower(std::function<void(const QString &)> shower);
void ShowQueryMessage(const QString &text);
