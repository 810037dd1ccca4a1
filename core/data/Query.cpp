/*
 * Runs a SQL text as an editable record set: it binds the parameters, loads the rows whole or a
 * page at a time, and writes edited rows back through an update object. Opening passes through
 * DoBeforeOpen, which settles the connection, the ORDER BY line and the bound values, then
 * InternalOpen, then DoAfterOpen. Two parameter sets are kept: m_params holds what callers set,
 * m_bound what was last prepared for sending. Post applies a row to the database before storing it
 * locally, and the reopening methods find the current row again by number and then by key.
 */
#include "Query.h"

#include "AppNuk.h"
#include "ConnectionSetup.h"
#include "Database.h"
#include "NukDatabase.h"
#include "NukUpdateSql.h"
#include "SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/WallClock.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

// Shared by every query of the process. While it is empty, ShowQueryMessage writes to the log
// instead.
std::function<void(const QString &)> g_messageShower;

// Blank entries are dropped and names trimmed, so " Id; ;Name" gives Id and Name. Where two lists
// are paired by position and blanks must count, as in RebuildOrderBy, a plain split is used
// instead.
QStringList splitNames(const QString &list)
{
    QStringList out;
    for (const QString &n : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!n.trimmed().isEmpty())
            out << n.trimmed();
    }
    return out;
}

bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

// The names of the ":Name" parameters of a text, in order of first use;
// quoted texts and identifiers, comments, dollar-quoted bodies and "::"
// casts are skipped.
QStringList parseParamNames(const QString &text)
{
    QStringList names;
    const int n = int(text.size());
    int i = 0;
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    // A doubled quote is an escaped one and does not end the text: in 'it''s :x'
                    // the scan runs on to the last quote, and :x is not taken for a parameter. An
                    // unclosed quote runs to the end of the text and ends the scan.
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            const int j = text.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? n : j + 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const int j = text.indexOf(QLatin1String("*/"), i + 2);
            i = j < 0 ? n : j + 2;
        } else if (c == QLatin1Char('$')) {
            int j = i + 1;
            while (j < n && isNameChar(text[j]))
                ++j;
            if (j < n && text[j] == QLatin1Char('$')) {
                // The tag includes both dollar signs, so a body opened by $body$ ends only at the
                // next $body$, and a $$ inside it is passed over. Without a closing tag the rest
                // of the text counts as body.
                const QString tag = text.mid(i, j - i + 1);
                const int end = text.indexOf(tag, j + 1);
                i = end < 0 ? n : end + int(tag.size());
            } else {
                i = j;
            }
        } else if (c == QLatin1Char(':')) {
            // The type name after a cast is skipped together with the colons; otherwise the second
            // colon of "x::date" would yield a parameter named date.
            if (i + 1 < n && text[i + 1] == QLatin1Char(':')) {
                i += 2;
                while (i < n && isNameChar(text[i]))
                    ++i;
                continue;
            }
            int j = i + 1;
            while (j < n && isNameChar(text[j]))
                ++j;
            if (j > i + 1) {
                const QString name = text.mid(i + 1, j - i - 1);
                // Names differing only in case are one parameter, and the first spelling is kept:
                // ":Id ... :ID" gives just Id. A colon with no name after it is passed over.
                if (!names.contains(name, Qt::CaseInsensitive))
                    names << name;
            }
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

// Keeps the controls of a dataset disabled for the length of a scope and enables them again on the
// way out, by exception too. Copying is forbidden because each copy would enable them once more
// for a single disable.
class ControlsOff
{
public:
    explicit ControlsOff(TDataSet &ds) : m_ds(ds) { m_ds.DisableControls(); }
    ~ControlsOff() { m_ds.EnableControls(); }
    ControlsOff(const ControlsOff &) = delete;
    ControlsOff &operator=(const ControlsOff &) = delete;

private:
    TDataSet &m_ds;
};

} // namespace

// A field's value as the position key and the post check compare it.
QString FieldCompareText(const TField &f, const QVariant &v)
{
    // For a boolean field Null and false compare as equal. DoOnNewRecord relies on the same
    // reading when it starts writable booleans at false.
    if (f.DataType() == TFieldType::ftBoolean)
        return (!isNullValue(v) && v.toBool()) ? QStringLiteral("1") : QStringLiteral("0");
    // Null and an empty text give the same result, so they never count as a difference.
    if (isNullValue(v))
        return QString();
    // Dates and date-times are brought to one fixed wall-clock form down to the millisecond, so a
    // date and a date-time at midnight of that day compare as equal.
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return ToWallClock(v.toDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v.toString();
}

// ---------------------------------------------------------------- SQL lines

void TSqlLines::changed()
{
    // Inside BeginUpdate and EndUpdate a change is only noted. The owner's QueryChanged closes an
    // open query and reads the parameter names again, so several line changes in one batch cost
    // that work once.
    if (m_updating > 0) {
        m_pending = true;
        return;
    }
    m_pending = false;
    if (m_owner)
        m_owner->QueryChanged();
}

void TSqlLines::EndUpdate()
{
    // Calls may be nested: only the EndUpdate that brings the count back to 0 reports, and only
    // when something changed meanwhile. An EndUpdate without a matching begin does nothing.
    if (m_updating > 0 && --m_updating == 0 && m_pending)
        changed();
}

void TSqlLines::Add(const QString &line)
{
    m_lines << line;
    changed();
}

void TSqlLines::Put(int i, const QString &line)
{
    while (m_lines.size() <= i)
        m_lines << QString();
    // Putting back the line that is already there is no change, so an open query stays open.
    // DoBeforeOpen gains from this when the rebuilt ORDER BY line comes out the same.
    if (m_lines[i] == line)
        return;
    m_lines[i] = line;
    changed();
}

void TSqlLines::Insert(int i, const QString &line)
{
    // An index outside the list is moved to the nearest end: with 3 lines, -2 inserts at the start
    // and 9 appends.
    m_lines.insert(std::clamp(i, 0, int(m_lines.size())), line);
    changed();
}

void TSqlLines::Delete(int i)
{
    if (i < 0 || i >= m_lines.size())
        return;
    m_lines.removeAt(i);
    changed();
}

void TSqlLines::Clear()
{
    if (m_lines.isEmpty())
        return;
    m_lines.clear();
    changed();
}

void TSqlLines::SetText(const QString &text)
{
    Assign(text.split(QLatin1Char('\n')));
}

void TSqlLines::Assign(const QStringList &lines)
{
    // The comparison is on the joined text, so assigning the same statement again neither closes
    // the query nor touches its parameters.
    if (lines.join(QLatin1Char('\n')) == Text())
        return;
    m_lines = lines;
    changed();
}

// ---------------------------------------------------------------- message hook

void SetQueryMessageShower(std::function<void(const QString &)> shower)
{
    g_messageShower = std::move(shower);
}

namespace {

// A list read from a table with neither an update object nor handlers that
// write would take a change for this session only and lose it: it is
// refused before anything is typed (and at the post, should the update
// object have been taken away during the edit).
void checkCanWrite(const TQuery &q)
{
    // Any one of three things lets a write through: no table name, an update object, or manual
    // updating, where handlers do the writing.
    if (q.TableName().isEmpty() || q.UpdateObject || q.ManualUpdateObj())
        return;
    ShowQueryMessage(LangText(QStringLiteral("The list %1 cannot be changed here: the change would not be saved.")
                                  .arg(q.TableName()),
                              QStringLiteral("לא ניתן לשנות כאן את הרשימה %1: השינוי לא יישמר.").arg(q.TableName())));
    throw NukAbort();
}

} // namespace

void ShowQueryMessage(const QString &text)
{
    if (g_messageShower)
        g_messageShower(text);
    else
        qWarning().noquote() << text;
}

// ---------------------------------------------------------------- TQuery

TQuery::TQuery(QObject *owner)
    : TDataSet(owner)
{
}

TQuery::~TQuery()
{
    // Closing happens here, while the object is still a TQuery, so that its own closing steps run;
    // in the base destructor the overrides would no longer be reached. An exception must not leave
    // a destructor, hence the empty catch.
    if (Active()) {
        DisableControls();
        try {
            Close();
        } catch (...) {
        }
    }
}

void TQuery::SetCachedUpdates(bool on)
{
    // SaveUpdates is the switch that counts after a write: while it is on, DoAfterPost and
    // DoAfterDelete leave the changes pending until CommitUpdates accepts them. DoBeforeOpen sets
    // m_cachedUpdates for every query but leaves SaveUpdates alone.
    m_cachedUpdates = on;
    SaveUpdates = on;
}

TDatabase *TQuery::Database() const
{
    if (!AppObjectExists() || DatabaseName.isEmpty())
        return nullptr;
    return AppObject()->FindDatabase(DatabaseName);
}

void TQuery::SetParams(const TNukParams &params)
{
    // Parameters are matched by name, not position. One that is neither Null nor assigned in the
    // source passes on its type only, and the value held here stays.
    for (int i = 0; i < params.Count(); ++i) {
        const TNukParam &src = params.Items(i);
        TNukParam &dst = m_params.ParamByName(src.Name());
        dst.SetDataType(src.DataType());
        if (src.IsNull())
            dst.Clear();
        else if (src.IsAssigned())
            dst.SetValue(src.Value());
    }
}

TNukParam &TQuery::ParamByName(const QString &name)
{
    return m_params.ParamByName(name);
}

QString TQuery::QuoteField(const QString &name) const
{
    // Unquoted identifiers: the server folds them to lower case, as the
    // tables were created.
    return name;
}

void TQuery::QueryChanged()
{
    // The rows no longer belong to the text, so the query is closed first. Names new to the text
    // are then added to m_params, while values set earlier under names already known survive; only
    // a blank text clears them all.
    if (Active())
        Close();
    m_bound.Clear();
    if (!SQL.Text().trimmed().isEmpty())
        SyncParams(false);
    else
        m_params.Clear();
}

void TQuery::SyncParams(bool copyValues)
{
    // With copyValues false the set is only completed: names found in the text are added to
    // m_params and existing entries are left alone. With copyValues true, after an opening, types
    // and values that were sent overwrite those in m_params.
    if (!copyValues && m_bound.Count() == 0) {
        for (const QString &name : parseParamNames(SQL.Text()))
            m_bound.ParamByName(name);
    }
    for (int i = 0; i < m_bound.Count(); ++i) {
        const TNukParam &b = m_bound.Items(i);
        TNukParam *p = m_params.FindParam(b.Name());
        if (!p) {
            p = &m_params.ParamByName(b.Name());
            p->SetDataType(b.DataType());
            if (!copyValues)
                continue;
        } else if (!copyValues) {
            continue;
        }
        p->SetDataType(b.DataType());
        if (b.IsNull())
            p->Clear();
        else if (b.IsAssigned())
            p->SetValue(b.Value());
    }
}

// ---------------------------------------------------------------- SQL assembly

void TQuery::SetIndexFieldNames(const QString &value)
{
    // An open query is reopened in the new order. If that fails, for instance because the server
    // cannot sort by the column, the old order is put back and the query opened with it. An error
    // of that second opening goes to the caller.
    const QString old = m_indexFieldNames;
    const bool wasActive = Active();
    Close();
    RebuildOrderBy(value);
    if (!wasActive)
        return;
    try {
        Open();
    } catch (...) {
        RebuildOrderBy(old);
        Open();
    }
}

void TQuery::RebuildOrderBy(const QString &value)
{
    Close();
    m_indexFieldNames = value;
    m_excFieldsForOrderBy.replace(QLatin1Char(','), QLatin1Char(';'));
    // Blank entries are kept here because the two lists are paired by position: with fields
    // "Name;City" and tables ";t", City is written as t.City and Name gets no prefix.
    const QStringList exc = m_excFieldsForOrderBy.split(QLatin1Char(';'));
    const QStringList excTables = m_excFieldsTableNameForOrderBy.split(QLatin1Char(';'));
    QString clause;
    const QStringList names = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i].trimmed();
        if (i > 0)
            clause += QLatin1Char(',');
        QString prefix;
        int k = -1;
        for (int e = 0; e < exc.size(); ++e) {
            if (!exc[e].trimmed().isEmpty() && exc[e].trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                k = e;
                break;
            }
        }
        if (k >= 0) {
            const QString t = excTables.value(k).trimmed();
            if (!t.isEmpty())
                prefix = t + QLatin1Char('.');
        } else if (!m_tableNameForOrderBy.isEmpty()) {
            // The value "-1" asks for bare column names even though m_tableName is set. Otherwise
            // this name goes before m_tableName, and a table given for an excluded field goes
            // before both.
            if (m_tableNameForOrderBy != QLatin1String("-1"))
                prefix = m_tableNameForOrderBy + QLatin1Char('.');
        } else if (!m_tableName.isEmpty()) {
            prefix = m_tableName + QLatin1Char('.');
        }
        // The older server sorted Null keys (the "<All>" rows) first going
        // up and last going down; this one needs to be told. Only where the
        // column can hold Null, though: the clause then no longer matches
        // the key's index, and a large table is sorted instead of read in
        // index order.
        const bool nullable = mayHoldNull(prefix, name);
        clause += prefix + QuoteField(name);
        if (Descending)
            clause += nullable ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" DESC");
        else if (nullable)
            clause += QStringLiteral(" NULLS FIRST");
    }
    if (!clause.isEmpty())
        clause = QStringLiteral("ORDER BY ") + clause;
    // The clause has a fixed place, line OrederByLineNum, and blank lines fill up a shorter text.
    // The batch makes the padding and the clause a single change. For "Id;Name" on table Orders,
    // both NOT NULL and ascending, the line is "ORDER BY Orders.Id,Orders.Name".
    SQL.BeginUpdate();
    while (SQL.Count() < OrederByLineNum + 1)
        SQL.Add(QString());
    SQL.Put(OrederByLineNum, clause);
    SQL.EndUpdate();
    // DoBeforeOpen compares the line with this copy, so that it rewrites only a clause built here
    // and not one that came with a replaced text.
    m_orderByClause = clause;
}

bool TQuery::mayHoldNull(const QString &prefix, const QString &name) const
{
    // Without a connection the catalogue cannot be asked: Null may come.
    if (!CachedConnection)
        return true;
    const QString text = SQL.Text();
    // Outer joins and unions bring Nulls into any column.
    static const QRegularExpression nullsFromElsewhere(
        QStringLiteral("\\b(LEFT|RIGHT|FULL|OUTER|UNION)\\b"), QRegularExpression::CaseInsensitiveOption);
    if (text.contains(nullsFromElsewhere))
        return true;
    QString qualifier = prefix;
    if (qualifier.endsWith(QLatin1Char('.')))
        qualifier.chop(1);
    // The table name may carry an alias: "Orders o" gives Orders.
    const QString mainTable = m_tableName.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    QString table;
    if (qualifier.isEmpty() || qualifier.compare(mainTable, Qt::CaseInsensitive) == 0) {
        // A bare column is the main table's when that table has it (else
        // the reference would be ambiguous).
        table = mainTable;
    } else {
        // An alias of a table in the FROM list, or a table named directly.
        const QRegularExpression alias(QStringLiteral("\\b(?:FROM|JOIN)\\s+([A-Za-z_][\\w.]*)\\s+(?:AS\\s+)?")
                                           + QRegularExpression::escape(qualifier) + QStringLiteral("\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
        // With "JOIN Customers AS c" in the text and the prefix "c.", the match yields Customers,
        // whose columns are then looked up. Without a match the prefix itself is taken as the
        // table name.
        const QRegularExpressionMatch m = alias.match(text);
        table = m.hasMatch() ? m.captured(1) : qualifier;
    }
    if (table.isEmpty())
        return true;
    return !CachedConnection->notNullColumns(table).contains(name.toLower());
}

void TQuery::SetTableNameForOrderBy(const QString &value)
{
    // This and the two setters after it rebuild the clause by setting the current index fields
    // again, so an open query is closed and read anew each time.
    m_tableNameForOrderBy = value;
    SetIndexFieldNames(m_indexFieldNames);
}

void TQuery::SetExcFieldsForOrderBy(const QString &value)
{
    m_excFieldsForOrderBy = value;
    SetIndexFieldNames(m_indexFieldNames);
}

void TQuery::SetExcFieldsTableNameForOrderBy(const QString &value)
{
    m_excFieldsTableNameForOrderBy = value;
    SetIndexFieldNames(m_indexFieldNames);
}

void TQuery::RebuildSelectLine()
{
    const QString line = m_selectFieldsLine.isEmpty()
                             ? QString(QStringLiteral("SELECT * FROM ") + m_tableName)
                             : QString(QStringLiteral("SELECT ") + m_selectFieldsLine + QStringLiteral(" FROM ") + m_tableName);
    SQL.Put(0, line);
}

void TQuery::SetSelectFieldsLine(const QString &value)
{
    m_selectFieldsLine = value;
    // Before a table name is set the line cannot be built, and with ConstSQL the text is left as
    // it is; the value is stored in both cases.
    if (!m_tableName.isEmpty() && !ConstSQL)
        RebuildSelectLine();
}

// ---------------------------------------------------------------- opening

DbConnection *TQuery::ResolveConnection()
{
    // A connection once found is kept, so changing DatabaseName later has no effect while
    // CachedConnection is set. A failed search leaves it null, and the next call searches again.
    if (CachedConnection)
        return CachedConnection;
    DbConnection *c = nullptr;
    if (TDatabase *db = Database())
        c = DatabaseConnection(db);
    if (!c && AppObjectExists() && !DatabaseName.isEmpty())
        c = AppObject()->GetConnection(DatabaseName, parent());
    CachedConnection = c;
    return c;
}

void TQuery::PushParams()
{
    // The set is built anew from the names in the text. An active master dataset with a field of
    // the same name wins over a value set by the caller; a closed master is ignored and m_params
    // is used.
    m_bound.Clear();
    TDataSet *master = MasterSource() ? MasterSource()->DataSet() : nullptr;
    if (master && !master->Active())
        master = nullptr;
    for (const QString &name : parseParamNames(SQL.Text())) {
        TNukParam &b = m_bound.ParamByName(name);
        TField *mf = master ? master->FindField(name) : nullptr;
        if (mf) {
            b.SetDataType(mf->DataType() == TFieldType::ftSmallint ? TFieldType::ftInteger : mf->DataType());
            if (mf->IsNull())
                b.Clear();
            else
                b.SetValue(mf->Value());
        } else if (const TNukParam *p = m_params.FindParam(name)) {
            b.SetDataType(p->DataType());
            if (p->IsNull())
                b.Clear();
            else if (p->IsAssigned())
                b.SetValue(p->Value());
        }
        // A parameter given no value is sent as NULL, as a dataset's
        // parameters always were; only the command object writes it as ''.
        if (!b.IsAssigned())
            b.Clear();
        // A zero date-time (the day count 0 of the older platform) is sent
        // as NULL.
        if ((b.DataType() == TFieldType::ftDateTime || b.DataType() == TFieldType::ftDate) && !b.IsNull()
            && b.IsAssigned() && b.AsDateTime() == WallClock(QDate(1899, 12, 30)))
            b.Clear();
    }
}

QString TQuery::BoundText() const
{
    return boundText(SQL.Text());
}

QString TQuery::boundText(const QString &sql) const
{
    // Values go into the text as literals, taken from m_bound, so PushParams must have run for the
    // current text before this is called.
    QString text = InlineParameters(sql, m_bound);
    if (AppObjectExists() && AppObject()->ConnectionStringReady)
        text = RemoveCentralPrefixes(text);
    return text;
}

// ---------------------------------------------------------------- pages

QString TQuery::keyLiterals(const QVariantList &values) const
{
    const QStringList keys = splitNames(PageKeyFields);
    QStringList literals;
    for (int i = 0; i < keys.size(); ++i) {
        // When fewer values than keys are given, value(i) yields an invalid variant, which is
        // refused like Null. The literal takes the type of the key's field, not that of the value
        // passed in.
        const QVariant &v = values.value(i);
        // A Null key would end the reading early: the pages need keys.
        if (isNullValue(v))
            throw NukError(QStringLiteral("%1: the page key %2 is Null").arg(Name(), keys[i]));
        TNukParam p(keys[i]);
        p.SetDataType(FieldByName(keys[i]).DataType());
        p.SetValue(v);
        literals << ParamLiteral(p);
    }
    return literals.join(QLatin1Char(','));
}

// Wraps the statement as a subquery and asks for the rows after the last one loaded, up to a given
// key, or both. With keys Year;No, last row 2020 and 15, and PageRows 100, the text ends in WHERE
// (paged.Year,paged.No) > (2020,15) ORDER BY paged.Year,paged.No LIMIT 100. Rows compare key by
// key, so 2021 and 1 come after 2020 and 15. The key must be unique: the strict comparison would
// skip further rows sharing the key of the last one read.
QString TQuery::pageText(bool after, const QVariantList *through, bool limited) const
{
    const QStringList keys = splitNames(PageKeyFields);
    QStringList lines = SQL.Lines();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (keys.isEmpty() || lines.isEmpty()
        || !lines.last().trimmed().startsWith(QLatin1String("ORDER BY"), Qt::CaseInsensitive))
        throw NukError(QStringLiteral("%1: a statement read a page at a time names its key and ends with its "
                                      "ORDER BY line")
                           .arg(Name()));
    // The statement's own order is the key's: without it the statement is a
    // plain subquery that the server merges into the page's, so the key's
    // condition and order reach the tables' indexes.
    lines.removeLast();
    QStringList columns;
    for (const QString &k : keys)
        columns << QStringLiteral("paged.") + k;
    const QString key = columns.join(QLatin1Char(','));
    QStringList conditions;
    if (after) {
        QVariantList last;
        // The values come from the last row loaded, not from the current record, so the cursor may
        // stand anywhere when the next page is read.
        for (const QString &k : keys)
            last << LastLoadedValue(FieldByName(k).Index());
        conditions << QStringLiteral("(%1) > (%2)").arg(key, keyLiterals(last));
    }
    if (through)
        conditions << QStringLiteral("(%1) <= (%2)").arg(key, keyLiterals(*through));
    QString text = QStringLiteral("SELECT * FROM (\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n) paged");
    if (!conditions.isEmpty())
        text += QStringLiteral("\nWHERE ") + conditions.join(QStringLiteral(" AND "));
    text += QStringLiteral("\nORDER BY ") + key;
    if (limited)
        text += QStringLiteral("\nLIMIT ") + QString::number(PageRows);
    // The parameters are not gathered again for later pages: they use m_bound as it stands, so
    // that all pages belong to the same selection.
    return boundText(text);
}

bool TQuery::HasUnreadRows() const
{
    return m_unreadRows && Active();
}

void TQuery::readPage(const QVariantList *through, bool all)
{
    DbConnection *c = CachedConnection;
    if (!c)
        throw NukError(QStringLiteral("%1: no connection for the database name '%2'").arg(Name(), DatabaseName));
    // There are three ways to read on: all remaining rows, the rows through a key, or one page.
    // Only the last has a LIMIT, since the other two must not stop early.
    const bool limited = !all && !through;
    int read = 0;
    try {
        QSqlQuery q = c->exec(pageText(true, through, limited), true);
        read = AppendFromQuery(q);
    } catch (NukError &e) {
        e.appendMessage(QStringLiteral("\r") + Name() + QStringLiteral("\r") + SQL.Text());
        throw;
    }
    // Reading up to a key leaves the rows after it to read.
    if (all)
        m_unreadRows = false;
    else if (limited)
        m_unreadRows = read >= PageRows;
}

void TQuery::InternalFetch(bool all)
{
    readPage(nullptr, all);
}

void TQuery::InternalFetchThrough(const QString &keyFields, const QVariant &keyValues)
{
    const QStringList asked = splitNames(keyFields), keys = splitNames(PageKeyFields);
    // The key condition can serve the search only if the fields asked for are the page key in the
    // same order. For other fields the matching row may be anywhere, so everything left is read.
    bool sameKey = asked.size() == keys.size();
    for (int i = 0; sameKey && i < keys.size(); ++i)
        sameKey = asked[i].compare(keys[i], Qt::CaseInsensitive) == 0;
    if (!sameKey) {
        readPage(nullptr, true);
        return;
    }
    // A single key may come as a plain value and is made a list of one.
    const QVariantList values =
        keyValues.typeId() == QMetaType::QVariantList ? keyValues.toList() : QVariantList{keyValues};
    readPage(&values, false);
}

void TQuery::DoBeforeOpen()
{
    // A read-only database overrides the query's own setting at every opening. The owned update
    // object and the pointer to it go together, so that UpdateObject is not left pointing at a
    // deleted object.
    if (TDatabase *db = Database(); db && db->ReadOnly) {
        m_readOnly = true;
        m_ownUpdateObject.reset();
        UpdateObject = nullptr;
    }
    if (!HebrewInterface) {
        const QString all = QStringLiteral("<כולם>");
        // The lines are changed directly, past TSqlLines, so QueryChanged does not run in the
        // middle of an opening.
        for (QString &line : SQL.m_lines)
            line.replace(all, QStringLiteral("<All>"));
    }
    m_cachedUpdates = true;
    TDataSet::DoBeforeOpen();
    ResolveConnection();
    // The ORDER BY line built before the connection was known: write it
    // again now that the catalogue can say which keys are NOT NULL (unless
    // the SQL text was replaced since).
    if (!m_indexFieldNames.isEmpty() && SQL.Strings(OrederByLineNum) == m_orderByClause)
        RebuildOrderBy(m_indexFieldNames);
    // This has to come after the ORDER BY line is rebuilt: a changed line runs QueryChanged, which
    // empties m_bound.
    PushParams();
}

void TQuery::InternalOpen()
{
    DbConnection *c = CachedConnection;
    if (!c)
        throw NukError(QStringLiteral("%1: no connection for the database name '%2'").arg(Name(), DatabaseName));
    // A dataset whose SQL is set by the operation that opens it says so,
    // rather than sending the server an empty command.
    bool hasStatement = false;
    // An ORDER BY line alone is no statement: SetIndexFieldNames can write one before any SQL text
    // is set.
    for (int i = 0; i < SQL.Count() && !hasStatement; ++i)
        hasStatement = i != OrederByLineNum && !SQL[i].trimmed().isEmpty();
    if (!hasStatement)
        throw NukError(QStringLiteral("%1: no SQL text to open").arg(Name()));
    m_unreadRows = false;
    const bool paged = readsByPages();
    QSqlQuery q = c->exec(paged ? pageText(false, nullptr, true) : BoundText(), true);
    if (!q.isSelect())
        throw NukError(QStringLiteral("%1: the command text does not return a result set").arg(Name()));
    BeginLoad(q.record());
    const int read = LoadFromQuery(q);
    // Set only after the rows are loaded, so a failed opening leaves no unread rows marked.
    // Exactly PageRows rows count as a full page, and the next read settles whether more follow.
    m_unreadRows = paged && read >= PageRows;
}

bool TQuery::readsByPages() const
{
    if (PageRows <= 0)
        return false;
    // Pages follow the key's order only: a list the user sorted by another
    // column (a click on its title) is read whole in that order, or the
    // rows would stay in the key's order under the sort mark.
    if (m_indexFieldNames.isEmpty())
        return true;
    // With the key Year;No, sorting by "year;no" still allows pages, as case is ignored, but
    // "No;Year" or "Year" alone does not.
    const QStringList asked = splitNames(m_indexFieldNames), keys = splitNames(PageKeyFields);
    if (Descending || asked.size() != keys.size())
        return false;
    for (int i = 0; i < keys.size(); ++i)
        if (asked[i].compare(keys[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

void TQuery::OpenOnce(bool log)
{
    // A slow statement is logged only when the opening succeeds, since an exception passes the log
    // call by.
    QElapsedTimer t;
    t.start();
    TDataSet::Open();
    if (log)
        LogSlowStatement(SQL.Lines(), t);
}

void TQuery::Open()
{
    if (Active())
        return;
    // A failed opening is tried once more after a Close, without logging. NukAbort is passed on at
    // once, as it marks a deliberate stop and not a failure. Only the error of the second attempt
    // reaches the caller, extended by the dataset's name and SQL text, separated by "\r".
    try {
        OpenOnce(true);
    } catch (const NukAbort &) {
        throw;
    } catch (const std::exception &) {
        Close();
        try {
            OpenOnce(false);
        } catch (const NukAbort &) {
            throw;
        } catch (NukError &e) {
            e.appendMessage(QStringLiteral("\r") + Name() + QStringLiteral("\r") + SQL.Text());
            throw;
        } catch (const std::exception &e) {
            throw NukError(QString::fromUtf8(e.what()) + QStringLiteral("\r") + Name() + QStringLiteral("\r")
                           + SQL.Text());
        }
    }
}

void TQuery::DoAfterOpen()
{
    // From here on m_params shows what was really sent, values taken from the master included. It
    // comes before the base step, so that whatever runs there reads the sent values.
    SyncParams(true);
    TDataSet::DoAfterOpen();
}

void TQuery::First()
{
    // First, Next and Locate open a closed query themselves, while Reopen leaves a closed one
    // closed.
    if (!Active())
        Open();
    TDataSet::First();
}

void TQuery::Next()
{
    if (!Active())
        Open();
    TDataSet::Next();
}

void TQuery::Reopen()
{
    if (!Active())
        return;
    Close();
    Open();
}

void TQuery::Requery()
{
    Reopen();
}

bool TQuery::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    if (!Active())
        Open();
    return TDataSet::Locate(keyFields, keyValues, options);
}

TField &TQuery::FieldByName(const QString &name) const
{
    try {
        return TDataSet::FieldByName(name);
    } catch (NukError &e) {
        e.appendMessage(QStringLiteral("\r") + Name() + QStringLiteral("\r\r") + SQL.Text());
        throw;
    }
}

int TQuery::ExecSQL()
{
    DbConnection *c = ResolveConnection();
    if (!c)
        throw NukError(QStringLiteral("%1: no connection for the database name '%2'").arg(Name(), DatabaseName));
    // A command does not pass through DoBeforeOpen, so its parameters are gathered here, and
    // neither the ORDER BY line nor the "<כולם>" text is adapted. Unlike Open, it is not tried a
    // second time, which could repeat a write.
    PushParams();
    try {
        QSqlQuery q = c->exec(BoundText(), true);
        // Qt gives -1 when the number of rows cannot be determined.
        return q.numRowsAffected();
    } catch (NukError &e) {
        // Named like every other error of the dataset.
        e.appendMessage(QStringLiteral("\r") + Name() + QStringLiteral("\r") + SQL.Text());
        throw;
    }
}

// ---------------------------------------------------------------- position

void TQuery::savePositionKey()
{
    // Collects the values by which the current row is known again after a reload. Null, blob,
    // floating-point and date fields take no part, nor do those in UnUpdatebleFields. A row with
    // Id 7, Name Ann and a float Price of 2.5 gives the fields "Id;Name" with the values 7 and
    // Ann.
    QStringList names;
    m_positionKeyValues.clear();
    const QStringList excluded = splitNames(UnUpdatebleFields);
    for (int i = 0; i < FieldCount(); ++i) {
        const TField &f = Fields(i);
        if (!f.IsDataField() || f.IsNull() || f.IsBlob() || excluded.contains(f.FieldName(), Qt::CaseInsensitive))
            continue;
        switch (f.DataType()) {
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftDateTime:
        case TFieldType::ftDate:
            continue;
        default:
            break;
        }
        names << f.FieldName();
        m_positionKeyValues << f.Value();
    }
    m_positionKeyFields = names.join(QLatin1Char(';'));
}

bool TQuery::positionMatches()
{
    // An empty result matches only if no key was saved. A saved field that the reopened query no
    // longer has counts as a mismatch.
    if (IsEmpty())
        return m_positionKeyFields.isEmpty();
    const QStringList names = splitNames(m_positionKeyFields);
    for (int i = 0; i < names.size(); ++i) {
        TField *f = FindField(names[i]);
        if (!f || FieldCompareText(*f, f->Value()) != FieldCompareText(*f, m_positionKeyValues.value(i)))
            return false;
    }
    return true;
}

void TQuery::ReopenKeepPosition()
{
    if (!Active())
        return;
    // The row number and the key must be taken before Close, when the current row is still there.
    // After the reload the old row number is tried first, being cheap, and the key is searched
    // only if another row now stands there.
    const int recNo = RecNo();
    savePositionKey();
    // The guard clears the saved key and enables the controls on every way out, also when Open
    // throws.
    struct Guard {
        TQuery &q;
        ~Guard()
        {
            q.SortingByGrid = false;
            q.m_positionKeyFields.clear();
            q.m_positionKeyValues.clear();
            q.EnableControls();
        }
    } guard{*this};
    DisableControls();
    SortingByGrid = true;
    Close();
    Open();
    // The reloaded list may be shorter than the old row number; the key search below then decides
    // the position.
    try {
        SetRecNo(recNo);
    } catch (...) {
    }
    if (!m_positionKeyFields.isEmpty() && !positionMatches()) {
        const QStringList names = splitNames(m_positionKeyFields);
        // One key field is searched with a plain value, several with a list of values.
        Locate(m_positionKeyFields,
               names.size() == 1 ? m_positionKeyValues.first() : QVariant(m_positionKeyValues),
               loCaseInsensitive | loPartialKey);
    }
}

// ---------------------------------------------------------------- read-only

void TQuery::CheckReadOnly()
{
    // Editing, inserting and deleting all begin with this check. NukAbort ends the operation after
    // the message has been shown.
    if (m_readOnly) {
        ShowQueryMessage(LangText("ReadOnly", "לקריאה בלבד"));
        throw NukAbort();
    }
    checkCanWrite(*this);
}

void TQuery::SetReadOnlySet(bool on)
{
    m_readOnly = on;
    if (!Active())
        return;
    // The reload runs DoBeforeOpen again, so switching read-only off on a read-only database has
    // no lasting effect: the flag is set again there.
    ControlsOff off(*this);
    const int recNo = RecNo();
    savePositionKey();
    Close();
    Open();
    try {
        SetRecNo(recNo);
    } catch (...) {
    }
    if (!m_positionKeyFields.isEmpty() && !positionMatches()) {
        const QStringList names = splitNames(m_positionKeyFields);
        Locate(m_positionKeyFields, names.size() == 1 ? m_positionKeyValues.first() : QVariant(m_positionKeyValues),
               loCaseInsensitive | loPartialKey);
    }
    m_positionKeyFields.clear();
    m_positionKeyValues.clear();
}

void TQuery::SetManualUpdateObj(bool on)
{
    m_manualUpdateObj = on;
    // Leaving manual mode gives the query a new update object of its own, which replaces any
    // UpdateObject set before. Entering it keeps the object, but writesThroughUpdateObject then
    // answers false and Post leaves the writing to the handlers.
    if (!on && !m_readOnly) {
        m_ownUpdateObject = std::make_unique<TNukUpdateSql>(this);
        UpdateObject = m_ownUpdateObject.get();
    }
}

void TQuery::MakeReadOnly()
{
    // The update object is taken away after the reload. Even if the read-only flag were lifted
    // later, a query with a table name stays refused by checkCanWrite until it gets an update
    // object or manual mode.
    SetReadOnlySet(true);
    m_ownUpdateObject.reset();
    UpdateObject = nullptr;
}

void TQuery::SaveFieldsReadOnly()
{
    // Remembers the read-only flags by field position for one edit: DoAfterPost and DoAfterCancel
    // put them back and forget them. A second save before that replaces the first.
    m_savedReadOnly.clear();
    for (int i = 0; i < FieldCount(); ++i)
        m_savedReadOnly.push_back(Fields(i).ReadOnly);
    m_readOnlySaved = true;
}

void TQuery::restoreSavedReadOnly()
{
    // Without this flag, a post or cancel with nothing saved would have no way to tell an empty
    // list from a missing one. The loop stops at the shorter count, in case the fields changed
    // meanwhile.
    if (!m_readOnlySaved)
        return;
    for (int i = 0; i < FieldCount() && size_t(i) < m_savedReadOnly.size(); ++i)
        Fields(i).ReadOnly = m_savedReadOnly[size_t(i)];
    m_readOnlySaved = false;
    m_savedReadOnly.clear();
}

void TQuery::SetAllFieldsReadOnly()
{
    for (int i = 0; i < FieldCount(); ++i)
        Fields(i).ReadOnly = true;
}

void TQuery::ExcludeReadOnlyFields()
{
    // Names are added to the list, so what it already holds stays. The leading ";" on an empty
    // list does no harm, as splitNames drops blank entries. The position key leaves these fields
    // out too.
    for (int i = 0; i < FieldCount(); ++i) {
        if (Fields(i).ReadOnly)
            UnUpdatebleFields += QLatin1Char(';') + Fields(i).FieldName();
    }
}

// ---------------------------------------------------------------- dataset events

void TQuery::DoBeforeClose()
{
    // An edit in progress is dropped, not posted, and a failing Cancel does not keep the query
    // from closing. Every reopening passes here as well, so typed values must be posted before it.
    if (IsEditing()) {
        try {
            Cancel();
        } catch (...) {
        }
    }
    TDataSet::DoBeforeClose();
}

void TQuery::DoAfterCancel()
{
    TDataSet::DoAfterCancel();
    restoreSavedReadOnly();
}

void TQuery::DoAfterInsert()
{
    // Set before the base step, so that code run from there already sees a new record.
    IsNewRecord = true;
    TDataSet::DoAfterInsert();
}

void TQuery::DoAfterScroll()
{
    TDataSet::DoAfterScroll();
    // Moving to another row ends the mark, unless the query is still inserting.
    IsNewRecord = State() == TDataSetState::dsInsert;
}

void TQuery::DoBeforeDelete()
{
    CheckReadOnly();
    TDataSet::DoBeforeDelete();
    // The database row goes first: if this throws, the local row has not been removed yet, and the
    // list still shows what the table holds.
    ApplyDelete(*this);
}

void TQuery::DoAfterDelete()
{
    // The row is gone from the database already: a pending local delete
    // would come back if a later failure cancelled the pending changes.
    if (!SaveUpdates && UpdateObject)
        AcceptChanges();
    TDataSet::DoAfterDelete();
}

void TQuery::DoBeforeEdit()
{
    // The re-read below is limited to unmodified rows, so pending changes of a row are not mixed
    // with newly read values.
    CheckReadOnly();
    // The edit starts from the row as stored: this session's own statements
    // may have rewritten it since it was read.
    if (ReadRowAgain && writesThroughUpdateObject() && UpdateStatus() == TUpdateStatus::usUnmodified)
        RereadCurrentRow();
    TDataSet::DoBeforeEdit();
}

bool TQuery::writesThroughUpdateObject() const
{
    return UpdateObject && !m_manualUpdateObj && !m_tableName.isEmpty();
}

bool TQuery::RereadCurrentRow()
{
    // False means that there was no stored row to compare with; true says only that the row was
    // read, even if nothing differed.
    if (!Active() || IsEmpty() || State() == TDataSetState::dsInsert)
        return false;
    const std::vector<std::pair<int, QVariant>> stored = ReadStoredRow(*this);
    if (stored.empty())
        return false;
    std::vector<std::pair<int, QVariant>> taken;
    for (const auto &[index, value] : stored) {
        const TField &f = Fields(index);
        const QString shown = FieldCompareText(f, f.Value());
        // A field takes the stored value only if it holds no change of its own. With Qty read as 5
        // and now 8 in the table, an untouched 5 becomes 8, but a 6 typed over the 5 stays.
        if (FieldCompareText(f, f.OldValue()) == shown && FieldCompareText(f, value) != shown)
            taken.emplace_back(index, value);
    }
    StoreReadValues(taken);
    return true;
}

void TQuery::DoBeforeInsert()
{
    CheckReadOnly();
    TDataSet::DoBeforeInsert();
}

void TQuery::CopyMasterValues()
{
    TDataSet *master = MasterSource() ? MasterSource()->DataSet() : nullptr;
    if (!master || !master->Active())
        return;
    // The fields are paired by position: masters "Id;Year" and index fields
    // "OrderId;OrderYear;Line" fill OrderId and OrderYear, and Line is left alone.
    const QStringList masters = splitNames(m_masterFields);
    const QStringList details = splitNames(m_indexFieldNames);
    for (int i = 0; i < masters.size() && i < details.size(); ++i)
        FieldByName(details[i]).SetValue(master->FieldByName(masters[i]).Value());
}

void TQuery::DoOnNewRecord()
{
    // The steps build on each other: master values first, then false for writable booleans, then
    // the defaults, so a boolean's DefaultExpression wins over false. The expression is stored as
    // plain text and not evaluated.
    if (MasterSource() && !splitNames(m_masterFields).isEmpty())
        CopyMasterValues();
    for (int i = 0; i < FieldCount(); ++i) {
        TField &f = Fields(i);
        if (!f.IsDataField())
            continue;
        if (f.DataType() == TFieldType::ftBoolean && !f.ReadOnly)
            f.SetAsBoolean(false);
        if (!f.DefaultExpression.isEmpty())
            f.SetAsString(f.DefaultExpression);
    }
    TDataSet::DoOnNewRecord();
}

QVariant TQuery::GetOldValue(int field) const
{
    // While AfterPost runs, a field's old value is the value just posted, so a handler that
    // compares old and new sees no difference.
    if (m_postedValues)
        return (*m_postedValues)[size_t(field)];
    return TDataSet::GetOldValue(field);
}

// ---------------------------------------------------------------- posting

void TQuery::Post()
{
    // Brings pending control input into the record before its state is tested; a query that is not
    // editing then has nothing to post. Checks and cleaning come next, then the database write,
    // then the local post, and last the follow-up steps.
    UpdateRecord();
    if (!IsEditing())
        return;
    CheckRequiredFields();
    DoBeforePost();

    // Done again at the post because the master's key may have changed since DoOnNewRecord copied
    // it. ManualMasterFieldsUpdate leaves the link fields to the caller.
    if (State() == TDataSetState::dsInsert && !ManualMasterFieldsUpdate)
        CopyMasterValues();
    for (int i = 0; i < FieldCount(); ++i) {
        TField &f = Fields(i);
        if (f.DataType() != TFieldType::ftString || f.ReadOnly || !f.IsDataField() || f.IsNull())
            continue;
        // Wide text fields keep their line breaks: only fields narrower than
        // 250 characters lose control characters.
        const QString text = f.AsString();
        if (f.Size() < 250) {
            QString clean;
            for (QChar c : text) {
                // Control characters are those below code 32, so "AB", a tab and "C" become "ABC".
                if (c.unicode() >= 32)
                    clean += c;
            }
            if (clean != text)
                f.SetAsString(clean);
        }
        // Empty texts are stored as Null. The required test is repeated here because cleaning can
        // empty a field that passed the earlier check, for example one holding only a tab.
        if (f.AsString().isEmpty()) {
            f.Clear();
            if (f.Required) {
                ShowQueryMessage(QStringLiteral("חלה חובת הזנה על שדה - ") + f.DisplayName());
                throw NukAbort();
            }
        }
    }
    // The update object may have been taken away during the edit.
    checkCanWrite(*this);
    // Reset before the write, so that a request made while writing or in AfterPost counts, and one
    // left from an earlier post does not.
    NeedsReopen = false;
    const bool skipApply = !writesThroughUpdateObject();
    try {
        if (!skipApply)
            ApplyCurrentRecord(*this);

        // daRetry repeats only the local post. The database write stands before the loop, so a
        // retry does not send a second INSERT.
        for (;;) {
            try {
                InternalPost();
                break;
            } catch (const NukAbort &) {
                throw;
            } catch (const std::exception &e) {
                const TDataAction action = OnPostError ? OnPostError(*this, e) : TDataAction::daFail;
                if (action == TDataAction::daRetry)
                    continue;
                if (action == TDataAction::daAbort)
                    throw NukAbort();
                throw;
            }
        }
    } catch (const NukError &e) {
        // A column the database refuses empty is named by its field's
        // caption, as the required-field check above names it; the error
        // goes on to the error window with that text, and the record stays
        // in edit.
        const QString caption = RefusedEmptyCaption(e);
        if (caption.isEmpty())
            throw;
        throw NukError(QStringLiteral("NUK_SHOW_MSG") + QStringLiteral("חלה חובת הזנה על שדה - ") + caption,
                       e.sqlState());
    }
    FinishPostState();
    // Remembers which row was posted, since AfterPost may move to another one.
    const TBookmark posted = GetBookmark();
    {
        // The write is done: whatever AfterPost does, the cache must accept
        // the posted record.
        struct Finish {
            TQuery &q;
            ~Finish()
            {
                q.m_postedValues.reset();
                // Only an exception leads here. On the normal way DoAfterPost runs further down,
                // after a reopening that may have been asked for.
                if (std::uncaught_exceptions() > 0) {
                    try {
                        q.DoAfterPost();
                    } catch (...) {
                    }
                }
            }
        } finish{*this};
        // Taken just before AfterPost and dropped by the guard after it; GetOldValue answers from
        // this copy in between.
        m_postedValues = CurrentValues();
        if (AfterPost)
            AfterPost(*this);
    }
    // Kept apart for the re-read below, which a reload makes needless.
    const bool reopened = NeedsReopen;
    if (NeedsReopen) {
        ReopenKeepPosition();
        if (AfterOpen)
            AfterOpen(*this);
    }
    DoAfterPost();
    // The post's own follow-up steps may have rewritten the row: it shows
    // what they stored. The row is saved whatever this read meets; the next
    // edit reads it again.
    if (ReadRowAgain && !skipApply && !reopened && State() == TDataSetState::dsBrowse
        && GetBookmark() == posted) {
        try {
            RereadCurrentRow();
        } catch (const std::exception &) {
        }
    }
}

QString TQuery::RefusedEmptyCaption(const NukError &error) const
{
    // PostgreSQL: null value in column "name" of relation "table" violates
    // not-null constraint.
    if (error.sqlState() != QLatin1String("23502"))
        return {};
    const QString &text = error.message();
    const int at = text.indexOf(QLatin1String("column \""));
    if (at < 0)
        return {};
    // The searched piece is 8 characters long, so this is the first character of the name: column
    // "cust_id" gives cust_id.
    const int from = at + 8;
    const int to = text.indexOf(QLatin1Char('"'), from);
    if (to <= from)
        return {};
    const TField *field = FindField(text.mid(from, to - from));
    return field && !field->DisplayLabel.isEmpty() ? field->DisplayLabel : QString();
}

void TQuery::DoAfterPost()
{
    restoreSavedReadOnly();
    IsNewRecord = false;
    // With SaveUpdates on, the row stays pending for ApplyUpdates and CommitUpdates. A failure to
    // accept is swallowed because the database write is already done.
    if (!SaveUpdates) {
        try {
            AcceptChanges();
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------- cached updates

void TQuery::ApplyUpdates()
{
    if (!UpdateObject)
        throw NukError(QStringLiteral("%1: there is no update object to apply the updates").arg(Name()));
    // Needs an update object and no edit in progress. Every pending row is sent by its own status,
    // but none is accepted here: CommitUpdates does that, and until then the rows stay pending. No
    // transaction is begun in this method, so a caller who wants all rows or none must hold one.
    CheckBrowseMode();
    ControlsOff off(*this);
    // Declared after the controls guard and so destroyed before it: the filter is lifted while the
    // controls are still disabled, whether the loop ends or throws.
    struct Reset {
        TQuery &q;
        ~Reset()
        {
            try {
                q.SetFilterGroup(TFilterGroup::fgNone);
            } catch (...) {
            }
        }
    } reset{*this};
    // Narrows the rows to the pending ones, which lets the loop reach deleted rows too;
    // RecordCount and the row numbers refer to this view.
    SetFilterGroup(TFilterGroup::fgPendingRecords);
    for (int row = 1; row <= RecordCount(); ++row) {
        SetRecNo(row);
        switch (UpdateStatus()) {
        case TUpdateStatus::usDeleted: UpdateObject->Apply(TUpdateKind::ukDelete); break;
        case TUpdateStatus::usInserted: UpdateObject->Apply(TUpdateKind::ukInsert); break;
        case TUpdateStatus::usModified: UpdateObject->Apply(TUpdateKind::ukModify); break;
        default: break;
        }
    }
}

void TQuery::CommitUpdates()
{
    AcceptChanges();
}

// ---------------------------------------------------------------- master-detail

void TQuery::MasterChanged()
{
    RefreshParams();
}

void TQuery::RefreshParams()
{
    TDataSet *master = MasterSource() ? MasterSource()->DataSet() : nullptr;
    // A closed detail is not opened by a move of its master.
    if (!master || !master->Active() || !Active())
        return;
    bool differs = false;
    // Compares the values last sent with the master's present ones, so that the detail is read
    // again only when its selection changes: a move from customer 5 to another row of customer 5
    // costs no statement, a move to 6 does. Parameters without a master field are passed over.
    for (int i = 0; i < m_bound.Count() && !differs; ++i) {
        const TNukParam &p = m_bound.Items(i);
        TField *mf = master->FindField(p.Name());
        if (!mf)
            continue;
        const QVariant now = mf->Value();
        // Null on one side only is a difference of its own, because FieldCompareText would treat
        // Null and an empty text alike.
        if (isNullValue(now) != p.IsNull())
            differs = true;
        else if (!isNullValue(now) && FieldCompareText(*mf, now) != FieldCompareText(*mf, p.Value()))
            differs = true;
    }
    if (!differs)
        return;
    ControlsOff off(*this);
    Close();
    Open();
}

// ---------------------------------------------------------------- helpers

QString GetMasterIndexFields(const TQuery &query)
{
    // Gives the index fields that take part in the master link: with one master field "Id" and the
    // index "OrderId;Line" the result is OrderId.
    const int n = int(splitNames(query.MasterFields()).size());
    return splitNames(query.IndexFieldNames()).mid(0, n).join(QLatin1Char(';'));
}

void AssignDateTimeParam(TNukParam &param, const TField &field)
{
    // The type is set before the value, so that a Null is typed as a date-time too.
    param.SetDataType(TFieldType::ftDateTime);
    if (field.IsNull())
        param.Clear();
    else
        param.SetAsDateTime(field.AsDateTime());
}

std::unique_ptr<TQuery> NewQueryOnConnection(DbConnection *connection)
{
    auto q = std::make_unique<TQuery>();
    // ResolveConnection returns this connection at once, so the query needs no DatabaseName. The
    // query's destructor does not close it.
    q->CachedConnection = connection;
    return q;
}
