// Incremental search, title sorting, the title value filter and the grid's
// temporary filters of TNukGrid.

#include "NukGrid.h"
#include "core/data/GetQuery.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"

#include <QCursor>
#include <QHeaderView>
#include <memory>

namespace {

// The query's SQL lines without its ORDER BY lines.
QStringList linesWithoutOrderBy(const TQuery &q, bool blankThem)
{
    // Works line by line and ignores case: a line that contains ORDER BY goes whole, with whatever
    // else stands on it. With blankThem an empty line takes its place, so the line count stays the
    // same; without it the list gets shorter.
    QStringList out;
    for (const QString &line : q.SQL.Lines()) {
        if (line.toUpper().contains(QLatin1String("ORDER BY"))) {
            if (blankThem)
                out << QString();
        } else {
            out << line;
        }
    }
    return out;
}

// The helper query runs on the source's database and session with the source's parameters, because
// callers wrap the source's own SQL in a subquery and its placeholders need their values there
// too. The caller sets the SQL and owns the query, which goes away at the end of the caller's
// scope, also on an exception.
std::unique_ptr<TGetQuery> auxQueryFor(const TQuery &source)
{
    auto aux = std::make_unique<TGetQuery>();
    aux->DatabaseName = source.DatabaseName;
    aux->SessionName = source.SessionName;
    aux->SetParams(source.Params());
    return aux;
}

// A LIKE pattern that matches texts beginning with the typed text and
// nothing else: the wildcards the user typed stand for themselves.
QString likePrefix(const QString &typed)
{
    QString t = typed;
    // The backslash has to be doubled first. Done later, it would also double the backslashes put
    // before % and _. Typed 5%_ becomes 5\%\_ and then gets the one real wildcard at its end.
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return SqlQuoted(QVariant(t + QStringLiteral("%")));
}

// Tells whether a field name, or a run of names, stands in a semicolon-separated list, ignoring
// case. Two empty strings do not count as a match.
bool tokenIn(const QString &token, const QString &list)
{
    if (token.isEmpty() || list.isEmpty())
        return false;
    if (token.compare(list, Qt::CaseInsensitive) == 0)
        return true;
    // Semicolons around both sides make only whole names match: ID is not found in CustID;Name,
    // because ;custid;name; does not contain ;id;. A token of several names matches when they
    // stand next to each other in the same order, as A;B does in A;B;C.
    const QString l = QLatin1Char(';') + list.toLower() + QLatin1Char(';');
    return l.contains(QLatin1Char(';') + token.toLower() + QLatin1Char(';'));
}

// Reads the current row of the dataset, one value per field in the order of the names, so the
// result lines up with another key list of the same order.
QVariantList valuesOf(TDataSet &ds, const QString &fields)
{
    QVariantList values;
    for (const QString &name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        values << ds.FieldByName(name.trimmed()).Value();
    return values;
}

// Shapes key values for Locate: a single key goes as the plain value, several go as one list,
// matching a field list such as A;B.
QVariant keyArg(const QVariantList &values)
{
    return values.size() == 1 ? values.first() : QVariant(values);
}

} // namespace

// ---------------------------------------------------------- incremental search

void TNukGrid::IncrementalSearch(const QString &value)
{
    TDataSet *ds = DataSet();
    TnukColumn *column = SelectedColumn();
    TField *field = SelectedField();
    if (!ds || !ds->Active() || !column || !field)
        return;
    // Remembers whether DisableControls is still open, so the catch block closes it exactly when
    // the normal path has not done so yet.
    bool disabled = false;
    try {
        if (field->FieldKind() != TFieldKind::fkLookup) {
            ds->DisableControls();
            disabled = true;
            // A column can name another field to be searched in its place. The callbacks and
            // Locate below use that name.
            const QString name = column->AlternativeToMemo.isEmpty() ? field->FieldName() : column->AlternativeToMemo;
            QVariant v = value;
            if (BeforeLocateSrch)
                BeforeLocateSrch(name, v);
            TField &target = ds->FieldByName(name);
            auto *q = qobject_cast<TQuery *>(ds);
            // Text fields can be searched by the dataset itself. Other types have no text
            // beginning to compare, so they go through the server when the dataset is a query, and
            // through a row-by-row scan when it is not.
            if (target.DataType() == TFieldType::ftString) {
                // The search text changes only when a row was found, so after a miss the grid
                // keeps the last text that led somewhere.
                if (ds->Locate(name, v, loCaseInsensitive | loPartialKey))
                    m_searchText = value;
            } else if (q) {
                // The server casts and orders the column and finds the first
                // text that starts with the typed one.
                auto aux = auxQueryFor(*q);
                QStringList sql;
                // The cast gets the alias FL in an inner select because a WHERE clause cannot use
                // an alias made in its own select.
                sql << QStringLiteral("SELECT FL FROM (SELECT CAST(") + field->FieldName()
                           + QStringLiteral(" AS VarChar(50)) as FL FROM (");
                sql << linesWithoutOrderBy(*q, true);
                // Position 1 means the text begins with the typed one: for 12 the value 120 gives
                // 1 and is accepted, while 312 gives 2 and is not. Unlike LIKE, strpos has no
                // wildcards that would need escaping.
                sql << QStringLiteral(") A) B WHERE strpos(lower(FL), lower(") + SqlQuoted(v.toString())
                           + QStringLiteral(")) = 1");
                sql << QStringLiteral("ORDER BY FL LIMIT 1");
                aux->SetSQL(sql);
                aux->Open();
                if (!aux->IsEmpty()
                    && ds->Locate(name, aux->FieldByName(QStringLiteral("FL")).AsString(),
                                  loCaseInsensitive | loPartialKey))
                    m_searchText = value;
            } else if (ScanSearch(*field, value)) {
                m_searchText = value;
            }
            ClearSelectedRows();
            if (AfterLocateSrch)
                AfterLocateSrch(name, v);
            ds->EnableControls();
            disabled = false;
        } else if (SearchLookupField(*field, value)) {
            m_searchText = value;
        }
    } catch (...) {
        // A failed search leaves the rows where they are.
        if (disabled)
            ds->EnableControls();
    }
    UpdateModeText();
    viewport()->update();
}

// Searches a lookup column by the text it shows: finds a row in the lookup list, then locates the
// grid row that has its key. When both datasets are TNukTable one joined query does it; otherwise
// the list is walked row by row. Errors go up to IncrementalSearch, which swallows them.
bool TNukGrid::SearchLookupField(TField &field, const QString &value)
{
    TDataSet *ds = DataSet();
    TDataSet *list = field.LookupDataSet;
    if (!list || field.LookupResultField.isEmpty() || field.KeyFields.isEmpty() || field.LookupKeyFields.isEmpty())
        return false;
    const QStringList listKeys = field.LookupKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList keys = field.KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    auto *l = qobject_cast<TNukTable *>(list);
    auto *d = qobject_cast<TNukTable *>(ds);
    // The join takes only list rows whose key occurs in the grid's data, so a text that begins
    // rightly but is used by no grid row cannot be the one returned.
    if (l && d) {
        auto aux = auxQueryFor(*l);
        QStringList sql;
        sql << QStringLiteral("select a.* from (      ");
        sql << linesWithoutOrderBy(*l, true);
        sql << QStringLiteral(") a, (                 ");
        sql << linesWithoutOrderBy(*d, true);
        sql << QStringLiteral(") b                    ");
        // Keys are paired by position: list keys ID;Sub and grid keys CustID;CustSub give
        // a.ID=b.CustID and then a.Sub=b.CustSub. Both lists must therefore name their fields in
        // the same order.
        sql << QStringLiteral("where a.") + listKeys.value(0) + QStringLiteral("=b.") + keys.value(0);
        for (int i = 1; i < listKeys.size() && i < keys.size(); ++i)
            sql << QStringLiteral("AND a.") + listKeys[i] + QStringLiteral("=b.") + keys[i];
        sql << QStringLiteral(" AND a.") + field.LookupResultField + QStringLiteral(" ilike ") + likePrefix(value);
        sql << QStringLiteral("limit 1");
        aux->SetSQL(sql);
        TNukParams params = l->Params();
        // One statement now holds the SQL of both datasets, so it needs the parameters of both.
        // Starting from the list's, each of the grid dataset's is laid over the one of the same
        // name: null clears it, an assigned value replaces it, and an unassigned one leaves the
        // value as it is.
        for (int i = 0; i < d->Params().Count(); ++i) {
            const TNukParam &from = d->Params().Items(i);
            TNukParam &to = params.ParamByName(from.Name());
            to.SetDataType(from.DataType());
            if (from.IsNull())
                to.Clear();
            else if (from.IsAssigned())
                to.SetValue(from.Value());
        }
        aux->SetParams(params);
        aux->Open();
        if (aux->IsEmpty())
            return false;
        const QVariantList found = valuesOf(*aux, field.LookupKeyFields);
        // A key with a null part identifies no row, so the search ends as not found before Locate
        // is asked.
        for (const QVariant &v : found) {
            if (v.isNull() || !v.isValid())
                return false;
        }
        return ds->Locate(field.KeyFields, keyArg(found), loCaseInsensitive);
    }
    QString keptOrder;
    auto *listQuery = qobject_cast<TNukTable *>(list);
    if (listQuery) {
        // The list is sorted by the shown text so that rows with the same beginning follow one
        // another and the walk can stop at the first one that differs. This changes the order of a
        // dataset others may be using, so the old order is put back after the walk and also before
        // an exception is passed on.
        keptOrder = listQuery->IndexFieldNames();
        listQuery->SetIndexFieldNames(field.LookupResultField);
    }
    bool found = false;
    try {
        if (list->Locate(field.LookupResultField, value, loCaseInsensitive | loPartialKey)) {
            while (!list->Eof()
                   && list->FieldByName(field.LookupResultField).AsString().left(value.length()) == value) {
                // A matching list row may have no grid row with its key, so the walk goes on to
                // the next match until one can be located.
                if (ds->Locate(field.KeyFields, keyArg(valuesOf(*list, field.LookupKeyFields)), loCaseInsensitive)) {
                    found = true;
                    break;
                }
                list->Next();
            }
        }
    } catch (...) {
        if (listQuery)
            listQuery->SetIndexFieldNames(keptOrder);
        throw;
    }
    if (listQuery)
        listQuery->SetIndexFieldNames(keptOrder);
    return found;
}

// Moves the dataset from its first row until the field's display text begins with the value. A hit
// leaves the dataset on that row, which is the search result; a miss goes back to the starting
// row. IncrementalSearch calls it with controls disabled, so the walk is not drawn.
bool TNukGrid::ScanSearch(TField &field, const QString &value)
{
    TDataSet *ds = DataSet();
    const TBookmark keep = ds->GetBookmark();
    ds->First();
    while (!ds->Eof()) {
        if (field.DisplayText().left(value.length()) == value)
            return true;
        ds->Next();
    }
    if (ds->BookmarkValid(keep))
        ds->GotoBookmark(keep);
    return false;
}

// ------------------------------------------------------------------- sorting

void TNukGrid::TitleClick(int dataCol, Qt::KeyboardModifiers modifiers)
{
    if (m_columnMoved || !m_mousePressed || dataCol < 0 || dataCol >= ColumnCount())
        return;
    TnukColumn &column = Columns(dataCol);
    // A form's handler that aborts silently ends the click: no filter list,
    // no sort of the grid's own.
    if (OnTitleClick) {
        try {
            OnTitleClick(column);
        } catch (const NukAbort &) {
            return;
        }
    }
    // With the title filter on, the click opens the value list and never sorts. This comes after
    // the form's handler, so the handler can stop it too.
    if (ShowTitleFilter && m_titleFilterClick) {
        TitleFilterList(dataCol, QCursor::pos());
        return;
    }
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    auto *q = qobject_cast<TQuery *>(ds);
    ds->DisableControls();
    // The flag tells the query that the reordering comes from the grid. It and the disabled
    // controls span the whole sort, and the catch below lets nothing past the two lines that undo
    // them.
    if (q)
        q->SortingByGrid = true;
    try {
        // Shift alone adds the column to the present order. No modifier, or Shift together with
        // Ctrl or Alt, starts a new order.
        SortByColumn(column, (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
                                 != Qt::ShiftModifier);
    } catch (...) {
    }
    if (q)
        q->SortingByGrid = false;
    ds->EnableControls();
}

// Builds the new index field list and hands it to the query. Columns that are neither data nor
// lookup fields are ignored, and a lookup column sorts by its key fields rather than by the text
// it shows.
void TNukGrid::SortByColumn(TnukColumn &column, bool replace)
{
    try {
        TField *field = column.Field();
        if (!field || (field->FieldKind() != TFieldKind::fkData && field->FieldKind() != TFieldKind::fkLookup))
            return;
        const QString key = field->FieldKind() == TFieldKind::fkData ? field->FieldName() : field->KeyFields;
        auto *q = qobject_cast<TQuery *>(DataSet());
        if (!q)
            return;
        const QStringList keptSql = q->SQL.Lines();
        const QString current = q->IndexFieldNames();
        // Clicking a column that is already in the order turns the direction round; another column
        // starts ascending. The test runs both ways so that a current order of A is also
        // recognised inside a lookup key A;B. The direction is one flag for the whole query, not
        // one per column.
        if (tokenIn(key, current) || tokenIn(current, key))
            q->Descending = !q->Descending;
        else
            q->Descending = false;
        QString list;
        // A new order on a detail query begins with the index fields derived from its master link,
        // and the clicked column comes after them. When adding, the present order is kept: Name
        // with City added becomes Name;City.
        if (replace || current.isEmpty()) {
            if (q->MasterSource() && !q->MasterFields().isEmpty())
                list = GetMasterIndexFields(*q);
        } else {
            list = current;
        }
        // A key that is already listed is not added twice; in that case only the direction set
        // above changes.
        if (!tokenIn(key, list)) {
            if (!list.isEmpty())
                list += QLatin1Char(';');
            list += key;
            try {
                q->SetIndexFieldNames(list);
            } catch (...) {
                // If the query refuses the order, the SQL lines saved before the change go back
                // and the query is opened again, so the grid still has rows to show.
                q->SQL.Assign(keptSql);
                q->Open();
            }
        }
        // The titles mark the order the user asked for, as long as the
        // dataset keeps it.
        m_sortedBy = q->IndexFieldNames();
        m_searchText.clear();
    } catch (...) {
        // A sort that cannot be made leaves the rows as they were.
    }
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

// Returns 1 for ascending, -1 for descending and 0 for no mark. The order is compared with the one
// SortByColumn stored, so the mark disappears by itself when other code sets another order.
int TNukGrid::TitleSortMark(const TnukColumn &column) const
{
    auto *q = qobject_cast<TQuery *>(DataSet());
    const TField *field = column.Field();
    if (!q || !field || m_sortedBy.isEmpty() || q->IndexFieldNames() != m_sortedBy)
        return 0;
    const QString key = field->FieldKind() == TFieldKind::fkLookup ? field->KeyFields : field->FieldName();
    if (!tokenIn(key, m_sortedBy))
        return 0;
    return q->Descending ? -1 : 1;
}

// -------------------------------------------------------------- title filters

void TNukGrid::TitleFilterList(int dataCol, QPoint at)
{
    // Offers the distinct values of a column, moves to a row that has the chosen one and filters
    // by that row. For a lookup column the values come from the lookup dataset, otherwise from the
    // grid's own query.
    TDataSet *ds = DataSet();
    auto *q = qobject_cast<TQuery *>(ds);
    TnukColumn &column = Columns(dataCol);
    TField *field = column.Field();
    if (!q || !field || !ShowHelpList)
        return;
    const bool lookup = field->FieldKind() == TFieldKind::fkLookup;
    auto *listSource = lookup ? qobject_cast<TQuery *>(field->LookupDataSet) : q;
    if (!listSource || (!lookup && !field->IsDataField()))
        return;
    const QString kulam = LangText("<All>", "<כולם>");
    try {
        auto aux = auxQueryFor(*listSource);
        QStringList sql;
        if (lookup) {
            // Turns the key list into SQL columns: ID;Sub becomes ID,Sub here and "Null as ID,
            // Null as Sub" in the second select below. Both halves of the union must have the same
            // number of columns.
            QString keys = field->LookupKeyFields;
            keys.replace(QLatin1Char(';'), QLatin1Char(','));
            sql << QStringLiteral("SELECT DISTINCT ") + keys + QStringLiteral(", CAST(") + field->LookupResultField
                       + QStringLiteral(" as varchar(200)) as DisplayField FROM (");
            sql << linesWithoutOrderBy(*listSource, false);
            sql << QStringLiteral(") xx");
            sql << QStringLiteral("UNION ALL");
            QString nulls = field->LookupKeyFields;
            nulls.replace(QLatin1Char(';'), QLatin1String(", Null as "));
            sql << QStringLiteral("SELECT Null as ") + nulls + QStringLiteral(", :Kulam as DisplayField");
        } else {
            const QString name = field->FieldName();
            // Dates are written year first, so that sorting them as text also sorts them by time.
            const bool dateTime = field->DataType() == TFieldType::ftDateTime || field->DataType() == TFieldType::ftDate;
            sql << QStringLiteral("SELECT DISTINCT ") + name
                       + (dateTime ? QStringLiteral(",to_char(") + name + QStringLiteral(", 'YYYY/MM/DD')")
                                   : QStringLiteral(",CAST(") + name + QStringLiteral(" as varchar(200))"))
                       + QStringLiteral(" as DisplayField FROM (");
            sql << linesWithoutOrderBy(*q, false);
            sql << QStringLiteral(") xx");
            // The union adds one row with null keys and the text for all values. That text travels
            // as a parameter, so it needs no quoting in the SQL.
            sql << QStringLiteral("UNION ALL");
            sql << QStringLiteral("SELECT Null as ") + name + QStringLiteral(", :Kulam as DisplayField");
            sql << QStringLiteral("ORDER BY DisplayField");
        }
        aux->SetSQL(sql);
        aux->ParamByName(QStringLiteral("Kulam")).SetAsString(kulam);
        aux->Open();
        aux->SetReadOnlySet(true);
        aux->FieldByName(QStringLiteral("DisplayField")).DisplayLabel = QStringLiteral("ערכים לסינון");
        if (!ShowHelpList(*this, *aux, QStringLiteral("DisplayField"), QStringLiteral("200"), at, true))
            return;
        // The row for all values is recognised by its text and takes the grid's filter off.
        if (aux->FieldByName(QStringLiteral("DisplayField")).AsString() == kulam) {
            RestoreFilterState();
            return;
        }
        // A new choice in the column that is already selected first undoes the filter, so the new
        // value replaces the old one. Otherwise the two would be joined with "and" and, being
        // different values of one field, match nothing. A choice in another column narrows what is
        // there.
        if (m_gridFilter && m_selectedIndex == dataCol)
            RestoreFilterState();
        // FilterBySelection reads the selected column and the current row, so both must be set
        // before it runs.
        SetSelectedIndex(dataCol);
        m_filteredColumn = dataCol;
        const bool found = lookup
                               ? ds->Locate(field->KeyFields, keyArg(valuesOf(*aux, field->LookupKeyFields)))
                               : ds->Locate(field->FieldName(), aux->FieldByName(field->FieldName()).Value());
        if (found)
            FilterBySelection(1, false);
    } catch (...) {
        // The value list is a convenience: a failure leaves the grid as it was.
    }
    viewport()->update();
}

// Returns a null string for a null value, which FilterBySelection turns into "is null". An empty
// text gives two quotes and so stays distinct from null.
static QString filterLiteral(const TField &field, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return QString::number(value.toLongLong());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        // Seventeen significant digits are enough for a double to come back from text unchanged,
        // so an equality test can still hit it.
        return QString::number(value.toDouble(), 'g', 17);
    case TFieldType::ftBoolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        // Quotes inside the text are doubled so that they do not end the literal: O'Neil becomes
        // 'O''Neil'.
        return QLatin1Char('\'') + value.toString().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    }
}

// Makes a condition from the selected field in the current row and passes it to AddGridFilter with
// the mode. A lookup column is compared by its key fields, with one part for each.
void TNukGrid::FilterBySelection(int mode, bool except)
{
    TDataSet *ds = DataSet();
    TField *field = SelectedField();
    if (!ds || !ds->Active() || !field || ds->IsEmpty())
        return;
    const QString names = field->FieldKind() == TFieldKind::fkLookup ? field->KeyFields : field->FieldName();
    QStringList parts;
    for (const QString &name : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        TField &f = ds->FieldByName(name.trimmed());
        const QString literal = filterLiteral(f, f.Value());
        if (literal.isEmpty())
            parts << f.FieldName() + (except ? QStringLiteral(" is not null") : QStringLiteral(" is null"));
        else
            parts << f.FieldName() + (except ? QStringLiteral("<>") : QStringLiteral("=")) + literal;
    }
    if (parts.isEmpty())
        return;
    // Excluding a key of several fields means that at least one of them differs, so the parts are
    // joined with "or": the opposite of A=1 and B=2 is A<>1 or B<>2.
    AddGridFilter(parts.join(except ? QStringLiteral(" or ") : QStringLiteral(" and ")), mode);
}

// Mode 1 narrows the present filter, mode 2 widens it, and any other mode replaces it. The grid's
// base colour changes to show that a filter is on.
void TNukGrid::AddGridFilter(const QString &condition, int mode)
{
    TDataSet *ds = DataSet();
    if (!ds)
        return;
    try {
        // Saved once per dataset: a second filter must not store the first one, or its colour, as
        // the state to return to.
        if (!m_orgState.Saved || m_orgState.DataSet != ds) {
            // The state to go back to is the one before the grid's first filter.
            m_orgState.Saved = true;
            m_orgState.DataSet = ds;
            m_orgState.Color = palette().color(QPalette::Base);
            m_orgState.OnFilterRecord = ds->OnFilterRecord;
            m_orgState.Filtered = ds->Filtered();
            m_orgState.Filter = ds->Filter();
            if (auto *q = qobject_cast<TQuery *>(ds))
                m_orgState.IndexFieldNames = q->IndexFieldNames();
        }
        const QString old = ds->Filter();
        QString text = condition;
        // Both sides need parentheses because either may contain "or": A=1 or A=2 narrowed by B=3
        // has to become (A=1 or A=2) and (B=3).
        if (mode == 1 && !old.isEmpty())
            text = QStringLiteral("(") + old + QStringLiteral(") and (") + condition + QStringLiteral(")");
        else if (mode == 2 && !old.isEmpty())
            text = QStringLiteral("(") + old + QStringLiteral(") or (") + condition + QStringLiteral(")");
        ds->SetFilter(text);
        ds->SetFiltered(true);
        QPalette p = palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        setPalette(p);
        m_gridFilter = true;
    } catch (...) {
        // A condition the dataset refuses leaves its filter as it was.
    }
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

// Undoes what AddGridFilter changed. The colour comes back in any case, the filter only if the
// grid still shows the dataset whose state was saved.
void TNukGrid::RestoreFilterState()
{
    if (m_orgState.Color.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Base, m_orgState.Color);
        setPalette(p);
    }
    m_gridFilter = false;
    TDataSet *ds = DataSet();
    if (ds && m_orgState.Saved && m_orgState.DataSet == ds) {
        // The row is remembered because refiltering can move the dataset; -1 stands for no row
        // when it is closed.
        const TBookmark keep = ds->Active() ? ds->GetBookmark() : -1;
        if (m_orgState.OnFilterRecord || ds->OnFilterRecord)
            ds->OnFilterRecord = m_orgState.OnFilterRecord;
        // The filter is set only if it differs, which spares a refiltering. The handler above is
        // already back by then, so the rows are tested with the original one.
        if (ds->Filter() != m_orgState.Filter || ds->Filtered() != m_orgState.Filtered) {
            ds->SetFilter(m_orgState.Filter);
            ds->SetFiltered(m_orgState.Filtered);
            try {
                if (ds->BookmarkValid(keep))
                    ds->GotoBookmark(keep);
            } catch (...) {
            }
        }
    }
    viewport()->update();
    horizontalHeader()->viewport()->update();
}
