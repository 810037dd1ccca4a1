#include "ContractChanges.h"

#include "KeptSource.h"

namespace {

// The contracts a statement touched, noted once per transaction. An update
// counts the rows before and after (a row moved to another contract changes
// both).
QString noteFunction(const QString &s)
{
    const QString note = QStringLiteral(
        "    INSERT INTO ctChangesPending (Xid,Pr,Tpr) SELECT DISTINCT txid_current(),Pr,Tpr FROM (%1) r"
        " ON CONFLICT DO NOTHING;\n");
    return KeptFunctionHeader(s, QStringLiteral("ctchanges_note"), QString(), QStringLiteral("trigger"))
           + QStringLiteral("BEGIN\n  IF TG_OP = 'INSERT' THEN\n")
           + note.arg(QStringLiteral("SELECT Pr,Tpr FROM inserted"))
           + QStringLiteral("  ELSIF TG_OP = 'DELETE' THEN\n") + note.arg(QStringLiteral("SELECT Pr,Tpr FROM deleted"))
           + QStringLiteral("  ELSE\n")
           + note.arg(QStringLiteral("SELECT Pr,Tpr FROM inserted UNION ALL SELECT Pr,Tpr FROM deleted"))
           + QStringLiteral("  END IF;\n  RETURN NULL;\nEND $body$");
}

// At the commit: every contract the transaction noted counts one more, in
// key order (two committing writers of the same contracts lock their rows
// in the same order), and the notes go. The first of the transaction's
// deferred calls does it all; the others find nothing left.
QString countFunction(const QString &s)
{
    return KeptFunctionHeader(s, QStringLiteral("ctchanges_count"), QString(), QStringLiteral("trigger"))
           + QStringLiteral("BEGIN\n"
                            "  WITH p AS (DELETE FROM ctChangesPending WHERE Xid=txid_current() RETURNING Pr,Tpr)\n"
                            "  INSERT INTO ctChanges AS c (Pr,Tpr,Changes) SELECT Pr,Tpr,1 FROM p ORDER BY Pr,Tpr\n"
                            "    ON CONFLICT (Pr,Tpr) DO UPDATE SET Changes=c.Changes+1;\n"
                            "  RETURN NULL;\n"
                            "END $body$");
}

} // namespace

const QStringList &ContractChangesSources()
{
    static const QStringList tables{QStringLiteral("ctKK"),     QStringLiteral("ctKam"),  QStringLiteral("ctMivnim"),
                                    QStringLiteral("ctPrk"),    QStringLiteral("ctTatPrk"), QStringLiteral("ctDiv"),
                                    QStringLiteral("ctDivSp")};
    return tables;
}

QStringList ContractChangesUpkeep(const QString &schema)
{
    QStringList sql{noteFunction(schema), countFunction(schema)};
    for (const QString &table : ContractChangesSources())
        sql += KeptStatementTriggers(schema, table + QStringLiteral("_CountChanges"), table,
                                     QStringLiteral("ctchanges_note"));
    sql << QStringLiteral("CREATE CONSTRAINT TRIGGER ctChangesPending_Count AFTER INSERT ON %1.ctChangesPending"
                          " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION %1.ctchanges_count()")
               .arg(schema);
    return sql;
}

QStringList ContractChangesSchema(const QString &schema)
{
    QStringList sql{QStringLiteral("CREATE TABLE IF NOT EXISTS %1.ctChanges (Pr varchar(10) NOT NULL,"
                                   " Tpr varchar(10) NOT NULL, Changes bigint NOT NULL, PRIMARY KEY (Pr,Tpr))")
                        .arg(schema),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS %1.ctChangesPending (Xid bigint NOT NULL,"
                                   " Pr varchar(10) NOT NULL, Tpr varchar(10) NOT NULL, PRIMARY KEY (Xid,Pr,Tpr))")
                        .arg(schema)};
    return sql + ContractChangesUpkeep(schema);
}
