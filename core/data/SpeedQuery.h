#pragma once

#include "NukParam.h"
#include "NukVariant.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <optional>

class DbConnection;
class TDatabase;

// The light command object for ad-hoc SQL: lines of text (one or more
// statements), parameters by name written into the text as PostgreSQL
// literals, one reconnect on a lost connection (never inside a transaction),
// timing for the slow-statement log, and a null-tolerant reader of the first
// row's columns. The caller owns it; the connection is not owned.
class TSpeedQuery
{
public:
    explicit TSpeedQuery(DbConnection *connection = nullptr);
    ~TSpeedQuery();
    TSpeedQuery(const TSpeedQuery &) = delete;
    TSpeedQuery &operator=(const TSpeedQuery &) = delete;

    QStringList SQL;
    TNukParams Parameters;
    int RowsAffected = 0;

    void SetConnection(DbConnection *connection) { m_connection = connection; }
    DbConnection *Connection() const { return m_connection; }

    // The parameter of that name, added (unknown type, no value) when missing.
    TNukParam &ParamByName(const QString &name) { return Parameters.ParamByName(name); }

    // Runs the text and keeps its result; FieldByName reads its first row.
    void Open();
    // Runs the text; a failure's message gets the elapsed seconds and the
    // statement appended.
    void ExecSQL();
    // Does nothing: the next Open replaces the result.
    void Close() {}

    // The column of the current row, compared without case; Null when there
    // is no row or no such column. The same holder on every call.
    TNukVariant &FieldByName(const QString &name);
    // True when the last Open returned no row.
    bool Eof() const { return !m_onRow; }
    // Moves to the next row of the last Open's result (for callers that read
    // a short list of rows); false at the end.
    bool Next();

    // The text after the parameters were written into it (for error texts).
    QString InlinedText() const;

private:
    void Execute(bool records);

    DbConnection *m_connection;
    TNukVariant m_holder;
    std::optional<QSqlQuery> m_result;
    QSqlRecord m_record; // the result's columns
    bool m_onRow = false;
};

// Writes the parameters into the text as literals: whole names only (":Pr"
// inside ":Prc" stays), never inside quoted text, quoted identifiers,
// dollar-quoted bodies, comments or "::" casts; longer names first.
QString InlineParameters(const QString &text, const TNukParams &params);
// The literal of one parameter.
QString ParamLiteral(const TNukParam &param);

// A command on a connection (or none).
std::unique_ptr<TSpeedQuery> NewCommandOnConnection(DbConnection *connection);
// A command on the connection that serves the descriptor.
std::unique_ptr<TSpeedQuery> CreateSpeedQuery(TDatabase *descriptor);
