/*
 * Runs ad-hoc SQL text on a DbConnection after writing the parameter values into it as literals.
 * Open and ExecSQL both go through Execute, which builds the text with InlinedText, runs it and,
 * for Open, keeps the result. After Open the reader already stands on the first row; FieldByName
 * reads the current row and Next moves on until Eof. A new run drops the former result.
 */
#include "SpeedQuery.h"

#include "AppNuk.h"
#include "ConnectionSetup.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSqlRecord>
#include <algorithm>

TSpeedQuery::TSpeedQuery(DbConnection *connection) : m_connection(connection) {}
TSpeedQuery::~TSpeedQuery() = default;

// Null is tested first, then a missing value, and only then the type; types without a case of
// their own are quoted as text.
QString ParamLiteral(const TNukParam &p)
{
    if (p.IsNull())
        return QStringLiteral("NULL");
    if (!p.IsAssigned())
        return QStringLiteral("''");
    switch (p.DataType()) {
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return QString::number(p.AsInteger());
    case TFieldType::ftFloat:
        return SqlFloat(p.AsFloat());
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
        return SqlDateTime(p.AsDateTime());
    case TFieldType::ftBoolean:
        return p.AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return SqlQuoted(p.AsString());
    }
}

static bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// One pass from left to right that copies the text to out. An inserted literal is not scanned
// again, so a value holding ":x" stays as it is.
QString InlineParameters(const QString &text, const TNukParams &params)
{
    if (params.Count() == 0)
        return text;
    // Longest names first, so that a shorter name never takes a longer one's
    // place (equal lengths keep their order).
    std::vector<const TNukParam *> sorted;
    for (int i = 0; i < params.Count(); ++i)
        sorted.push_back(&params.Items(i));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TNukParam *a, const TNukParam *b) { return a->Name().size() > b->Name().size(); });

    QString out;
    out.reserve(text.size() + 64);
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        // Quoted text and quoted identifiers are copied as they are.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    // A doubled quote belongs to the text: in 'it''s' the pair at 3 and 4 is
                    // skipped and the closing quote is found at 6.
                    if (j + 1 < n && text[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // Without a closing quote j reaches n, and min keeps the copy within the text.
            out += QStringView(text).mid(i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        // Line comments.
        if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            int j = text.indexOf(QLatin1Char('\n'), i);
            if (j < 0) j = n;
            out += QStringView(text).mid(i, j - i);
            i = j;
            continue;
        }
        // Dollar-quoted bodies ($$ … $$ or $tag$ … $tag$).
        if (c == QLatin1Char('$') && (i == 0 || !isNameChar(text[i - 1]))) {
            // Digits end the tag scan, so $1 is not taken for an opening tag.
            int j = i + 1;
            while (j < n && isNameChar(text[j]) && !text[j].isDigit()) ++j;
            if (j < n && text[j] == QLatin1Char('$')) {
                const QString tag = text.mid(i, j - i + 1);
                const int end = text.indexOf(tag, j + 1);
                const int stop = end < 0 ? n : end + int(tag.size());
                out += QStringView(text).mid(i, stop - i);
                i = stop;
                continue;
            }
        }
        if (c == QLatin1Char(':')) {
            // "::" casts and ":=" assignments are not parameters.
            if (i + 1 < n && text[i + 1] == QLatin1Char(':')) {
                out += QStringLiteral("::");
                i += 2;
                continue;
            }
            // Reached by the third colon of ":::", since a pair is copied in one step above.
            if (i > 0 && text[i - 1] == QLatin1Char(':')) {
                out += c;
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < n && isNameChar(text[j])) ++j;
            const QStringView name = QStringView(text).mid(i + 1, j - i - 1);
            const TNukParam *match = nullptr;
            if (!name.isEmpty()) {
                for (const TNukParam *p : sorted) {
                    if (name.compare(p->Name(), Qt::CaseInsensitive) == 0) { match = p; break; }
                }
            }
            // A name that no parameter has, or an empty one as in ":=", falls through, and the
            // colon is copied as plain text.
            if (match) {
                out += ParamLiteral(*match);
                i = j;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

QString TSpeedQuery::InlinedText() const
{
    QString text = InlineParameters(SQL.join(QLatin1Char('\n')), Parameters);
    if (AppObjectExists() && AppObject()->ConnectionStringReady)
        text = RemoveCentralPrefixes(text);
    return text;
}

void TSpeedQuery::Execute(bool records)
{
    if (!m_connection)
        throw NukError(QStringLiteral("TSpeedQuery: no connection"));
    const QString text = InlinedText();
    QElapsedTimer start;
    start.start();
    // Dropped before the call, so that after a failed statement FieldByName and Next do not read
    // rows of an earlier one.
    m_result.reset();
    m_onRow = false;
    // Not forward-only: the driver then runs the whole text at once, which
    // lets one text hold several statements.
    QSqlQuery q = m_connection->exec(text, false);
    RowsAffected = q.numRowsAffected();
    if (records && q.isSelect()) {
        m_onRow = q.next();
        m_result = std::move(q);
        m_record = m_result->record();
    }
    // The log call gets the lines as written, not the text with the values in it; the time covers
    // the statement and the fetch of the first row.
    LogSlowStatement(SQL, start);
}

void TSpeedQuery::Open()
{
    Execute(true);
}

void TSpeedQuery::ExecSQL()
{
    QElapsedTimer start;
    start.start();
    try {
        Execute(false);
    } catch (NukError &e) {
        // Rounded to the nearest second: 1499 ms gives 1, 1500 gives 2, and less than 500 gives 0,
        // which is shown as nothing.
        const qint64 seconds = (start.elapsed() + 500) / 1000;
        const QString secs = seconds == 0 ? QString() : QLocale(QLocale::English).toString(seconds);
        e.appendMessage(QStringLiteral("\rExecTime(sec): ") + secs + QStringLiteral("\r") + InlinedText());
        throw;
    }
}

TNukVariant &TSpeedQuery::FieldByName(const QString &name)
{
    // The caller gets a reference to one shared holder, so a value must be used before the next
    // column is asked for. Of columns with equal names the first wins.
    m_holder.SetNull();
    if (!m_result || !m_onRow)
        return m_holder;
    // The result's columns are read once per Open: a reader of many rows
    // asks for several columns of each.
    for (int i = 0; i < m_record.count(); ++i) {
        if (m_record.fieldName(i).compare(name, Qt::CaseInsensitive) == 0) {
            m_holder.Set(m_result->value(i));
            break;
        }
    }
    return m_holder;
}

bool TSpeedQuery::Next()
{
    // Once the end is reached, further calls stay false without touching the result.
    if (!m_result || !m_onRow)
        return false;
    m_onRow = m_result->next();
    return m_onRow;
}

std::unique_ptr<TSpeedQuery> NewCommandOnConnection(DbConnection *connection)
{
    return std::make_unique<TSpeedQuery>(connection);
}

std::unique_ptr<TSpeedQuery> CreateSpeedQuery(TDatabase *descriptor)
{
    return NewCommandOnConnection(DatabaseConnection(descriptor));
}
