#include "ContractChanges.h"

#include "KeptSource.h"

#include "core/schema/SchemaTriggers.h"

namespace {

// The contracts a statement touched, noted per transaction and version (a
// version's own rows by its number, the reports of every bill as -1), each
// note stamped anew by every statement from a sequence: a later stamp is
// never one seen before, even after a rolled back savepoint. An update
// counts the rows before and after (a row moved to another contract or
// version changes both). An update of items that sets none of their watched
// columns (an approval round) keeps every row's contract and version, so its
// rows after name the contracts its rows before did: only they are read.
QString noteFunction(const QString &s)
{
    const QString note = QStringLiteral(
        "    INSERT INTO ctChangesPending AS p (Xid,Pr,Tpr,Num,Stamp) SELECT txid_current(),r.Pr,r.Tpr,r.Num,"
        "nextval('ctChanges_Stamp') FROM (SELECT DISTINCT Pr,Tpr,CASE WHEN reports THEN -1 ELSE Num END AS Num"
        " FROM (%1) x) r ON CONFLICT (Xid,Pr,Tpr,Num) DO UPDATE SET Stamp=EXCLUDED.Stamp;\n");
    return KeptFunctionHeader(s, QStringLiteral("ctchanges_note"), QString(), QStringLiteral("trigger"))
           + QStringLiteral("DECLARE reports boolean := TG_TABLE_NAME IN ('ctdiv','ctdivsp');\n"
                            "BEGIN\n  IF TG_OP = 'INSERT' OR (TG_TABLE_NAME = 'ctkk' AND ")
           + ItemUpdateUnwatched() + QStringLiteral(") THEN\n")
           + note.arg(QStringLiteral("SELECT Pr,Tpr,Num FROM inserted"))
           + QStringLiteral("  ELSIF TG_OP = 'DELETE' THEN\n") + note.arg(QStringLiteral("SELECT Pr,Tpr,Num FROM deleted"))
           + QStringLiteral("  ELSE\n")
           + note.arg(QStringLiteral("SELECT Pr,Tpr,Num FROM inserted UNION ALL SELECT Pr,Tpr,Num FROM deleted"))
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
                            "  INSERT INTO ctChanges AS c (Pr,Tpr,Changes) SELECT DISTINCT Pr,Tpr,1 FROM p ORDER BY Pr,Tpr\n"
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
                                   " Pr varchar(10) NOT NULL, Tpr varchar(10) NOT NULL, Num integer NOT NULL,"
                                   " Stamp bigint NOT NULL, PRIMARY KEY (Xid,Pr,Tpr,Num))")
                        .arg(schema),
                    QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1.ctChanges_Stamp").arg(schema)};
    return sql + ContractChangesUpkeep(schema);
}

QString ContractOwnWritesSql(int num)
{
    QString sql = QStringLiteral("concat_ws('/',(SELECT string_agg(Num||':'||Stamp,',' ORDER BY Num) FROM ctChangesPending"
                                 " WHERE Xid=txid_current_if_assigned() AND Pr=:Pr AND Tpr=:Tpr AND Num IN (-1,%1))")
                      .arg(num);
    for (const QString &table : ContractChangesSources())
        sql += QStringLiteral(",pg_relation_filenode('%1')").arg(table);
    return sql + QLatin1Char(')');
}
