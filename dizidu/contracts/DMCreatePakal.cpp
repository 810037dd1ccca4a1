// A contract's buildings, chapters and sub-chapters made from its item codes.
#include "Resources.h"
#include "DM.h"

#include "ContractsUi.h"
#include "CurrentRow.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"

// Fills the building, chapter and sub-chapter tables of the current contract from the item codes
// in ctKK. Three INSERT statements are assembled from shared SQL fragments and run in one
// transaction. Each adds just the rows its table lacks, so a repeated run leaves existing rows and
// their titles untouched.
void TResources::CreatePakalForContract()
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const QString a = QStringLiteral("a.Sa");
    // These are SQL expressions, not values: the database evaluates them for each item code, and
    // the same text serves in the select lists and the joins.
    const QString m = m_dm.SqlMivnePart(a), p = m_dm.SqlPrkPart(a), t = m_dm.SqlTatPrkPart(a);
    // After the outer join, b.Pr is NULL exactly where the target table has no matching row. Alias
    // b stands for a different table in each statement, which lets all three share this filter.
    const QString where = QStringLiteral(" WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0 AND b.Pr IS NULL");
    // DISTINCT folds items that share a code part: three items in one building under two chapters
    // give one building row and two chapter rows. Building titles are the bound word plus the
    // code, while the other titles come from the tkz tables through an inner join, so a chapter or
    // sub-chapter not listed there is skipped.
    const QStringList statements{
        QStringLiteral("INSERT INTO ctMivnim (Pr,Tpr,Num,Mivne,Teur)\n SELECT DISTINCT a.Pr,a.Tpr,0,") + m
            + QStringLiteral(" as Mivne,( :Teur ||") + m
            + QStringLiteral(") as TeurMivne FROM\n    ctKK a\n LEFT OUTER JOIN\n    ctMivnim b\n"
                             " ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND ")
            + m + QStringLiteral("=b.Mivne)\n") + where,
        QStringLiteral("INSERT INTO ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur)\n SELECT DISTINCT a.Pr,a.Tpr,0,") + m
            + QStringLiteral(" as Mivne,") + p
            + QStringLiteral(" as Prk,c.Teur FROM\n    ctKK a\n LEFT OUTER JOIN\n    ctPrk b\n"
                             " ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND ")
            + m + QStringLiteral("=b.Mivne AND ") + p + QStringLiteral("=b.Prk)\n INNER JOIN\n    tkzPakalPrk c\n ON (c.Prk=")
            + p + QStringLiteral(")\n") + where,
        QStringLiteral("INSERT INTO ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur)\n SELECT DISTINCT a.Pr,a.Tpr,0,") + m
            + QStringLiteral(" as Mivne,") + p + QStringLiteral(" as Prk,") + t
            + QStringLiteral(" as TatPrk,c.Teur FROM\n    ctKK a\n LEFT OUTER JOIN\n    ctTatPrk b\n"
                             " ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND ")
            + m + QStringLiteral("=b.Mivne AND ") + p + QStringLiteral("=b.Prk AND ") + t
            + QStringLiteral("=b.TatPrk)\n INNER JOIN\n    tkzPakalTatPrk c\n ON (c.Prk=") + p
            + QStringLiteral(" AND c.TatPrk=") + t + QStringLiteral(")\n") + where,
    };
    // The three levels are written together: a failure at the chapters or
    // sub-chapters would otherwise leave buildings without the rest, which
    // the next run could not tell from a finished one.
    DbTransaction transaction(RequireConnection(m_dm.DB));
    for (const QString &sql : statements) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << sql;
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        // The building statement alone contains this parameter, so it is bound only where the text
        // has it.
        if (sql.contains(QLatin1String(":Teur")))
            q->ParamByName(QStringLiteral("Teur")).SetAsString(LangText(QStringLiteral("Building "), QStringLiteral("מבנה ")));
        q->ExecSQL();
    }
    transaction.commit();
}
