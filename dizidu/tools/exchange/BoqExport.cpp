// The exchange file written from the contract.
#include "BoqExport.h"

#include "SknFile.h"

#include "core/data/ErrorTranslation.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"

#include <QHash>
#include <QSaveFile>

TBoqExport::TBoqExport(TDM &dm) : m_dm(dm) {}

int TBoqExport::Write(const QString &path)
{
    const int m = m_dm.GetMivneLen(), p = m_dm.GetPrkLen(), t = m_dm.GetTatPrkLen(), c = m_dm.GetCodeLen();
    const bool bySpaces = m_dm.IsSpaceContract();
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");

    m_dm.FillItemQuantitiesTemp(QStringLiteral("TmpSkn"), true, QString(), false, false, false, true, false,
                                BillNumberAsWorkMonth(BillNum), false);
    if (!ByBill && RegularOnly)
        ExecSql(m_dm.DB, QStringLiteral("DELETE FROM TmpSkn WHERE Sug<>1"));
    AnalyzeTempTable(m_dm.DB, QStringLiteral("TmpSkn"));
    // One description width for both tables: a long description is written
    // whole in either layout.
    const QString columns = QStringLiteral("Sa varchar(20),Ym varchar(5),Teur text,PrcAfterHan double precision,"
                                           "KamHoz double precision,KamBtz double precision");
    CreateTempTable(m_dm.DB, QStringLiteral("TmpSkn2"), columns, QStringLiteral("Sa"));
    const QString join = QStringLiteral("FROM TmpSkn a INNER JOIN ctKK b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND b.Num=0) ");
    if (bySpaces)
        ExecSql(m_dm.DB, QStringLiteral("INSERT INTO TmpSkn2 (Sa,Ym,Teur,PrcAfterHan,KamHoz,KamBtz) SELECT b.Sa,MAX(b.Ym),"
                                        "MAX(b.Teur),MAX(a.PrcAfterHan),SUM(a.KamHoz),SUM(a.KamBtz*a.BtzHelki/100) ")
                             + join + QStringLiteral("GROUP BY b.Sa"));
    else
        ExecSql(m_dm.DB, QStringLiteral("INSERT INTO TmpSkn2 (Sa,Ym,Teur,PrcAfterHan,KamHoz,KamBtz) SELECT b.Sa,b.Ym,b.Teur,"
                                        "a.PrcAfterHan,a.KamHoz,a.KamBtz*a.BtzHelki/100 ")
                             + join);
    if (!WithPrices)
        ExecSql(m_dm.DB, QStringLiteral("UPDATE TmpSkn2 SET PrcAfterHan=0"));
    const QString mivne = QStringLiteral("LEFT(a.Sa,%1)").arg(m), prk = QStringLiteral("SUBSTRING(a.Sa,%1,%2)").arg(m + 1).arg(p),
                  tat = QStringLiteral("SUBSTRING(a.Sa,%1,%2)").arg(m + p + 1).arg(t);
    // A level that is switched off has no headers: its code would be its
    // parent's.
    if (t > 0)
        ExecSql(m_dm.DB, QStringLiteral("INSERT INTO TmpSkn2 (Sa,Teur) SELECT LEFT(a.Sa,%1),MAX(b.Teur) FROM TmpSkn a "
                                        "LEFT OUTER JOIN ctTatPrk b ON (b.Pr=a.Pr AND b.Tpr=a.Tpr AND b.Num=0 AND %2=b.Mivne "
                                        "AND %3=b.Prk AND %4=b.TatPrk) GROUP BY LEFT(a.Sa,%1) ON CONFLICT DO NOTHING")
                             .arg(m + p + t).arg(mivne, prk, tat));
    if (p > 0)
        ExecSql(m_dm.DB, QStringLiteral("INSERT INTO TmpSkn2 (Sa,Teur) SELECT LEFT(a.Sa,%1),MAX(b.Teur) FROM TmpSkn a "
                                        "LEFT OUTER JOIN ctPrk b ON (b.Pr=a.Pr AND b.Tpr=a.Tpr AND b.Num=0 AND %2=b.Mivne "
                                        "AND %3=b.Prk) GROUP BY LEFT(a.Sa,%1) ON CONFLICT DO NOTHING")
                             .arg(m + p).arg(mivne, prk));
    if (m > 0 && m_dm.GetWithMivne())
        ExecSql(m_dm.DB, QStringLiteral("INSERT INTO TmpSkn2 (Sa,Teur) SELECT %1,MAX(b.Teur) FROM TmpSkn a "
                                        "LEFT OUTER JOIN ctMivnim b ON (b.Pr=a.Pr AND b.Tpr=a.Tpr AND b.Num=0 AND %1=b.Mivne) "
                                        "GROUP BY %1 ON CONFLICT DO NOTHING")
                             .arg(mivne));
    if (SpacesAsBuildings) {
        // Every row once per space, the space's code in front; quantities
        // and prices of that space's own row.
        CreateTempTable(m_dm.DB, QStringLiteral("TmpSkn3"), columns, QString());
        ExecSql(m_dm.DB,
                QStringLiteral("INSERT INTO TmpSkn3 (Sa,Ym,Teur,PrcAfterHan,KamHoz,KamBtz) SELECT "
                               "s.Sp||RIGHT(a.Sa,GREATEST(0,length(a.Sa)-length(s.Sp))),a.Ym,a.Teur,%1,c.KamHoz,"
                               "c.KamBtz*c.BtzHelki/100 FROM TmpSkn2 a CROSS JOIN (SELECT DISTINCT Sp FROM TmpSkn WHERE Sp "
                               "IS NOT NULL) s LEFT OUTER JOIN TmpSkn c ON (a.Sa=c.Sa AND s.Sp=c.Sp)")
                    .arg(WithPrices ? QStringLiteral("c.PrcAfterHan") : QStringLiteral("CASE WHEN c.Sa IS NULL THEN NULL ELSE 0 END")));
        ExecSql(m_dm.DB, QStringLiteral("DELETE FROM TmpSkn2"));
        ExecSql(m_dm.DB, QStringLiteral("INSERT INTO TmpSkn2 SELECT * FROM TmpSkn3 ON CONFLICT DO NOTHING"));
    } else {
        QString teur;
        m_dm.ContractTeurOf(pr, tpr, teur, 0);
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("INSERT INTO TmpSkn2 (Sa,Teur) VALUES ('0',:Teur)");
        q->ParamByName(QStringLiteral("Teur")).SetAsString(teur);
        q->ExecSQL();
    }

    // The ministry's code of each unit (the lowest when several map to it).
    QHash<QString, QString> units;
    {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT SknYm,NukYm FROM SknYmToNukYm ORDER BY length(SknYm),SknYm");
        for (q->Open(); !q->Eof(); q->Next()) {
            const QString nuk = q->FieldByName(QStringLiteral("NukYm")).AsString().trimmed();
            if (!units.contains(nuk))
                units.insert(nuk, q->FieldByName(QStringLiteral("SknYm")).AsString().trimmed());
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        ThrowShownRefusal(LangText(QStringLiteral("The file cannot be created! (%1: %2)").arg(path, file.errorString()),
                                   QStringLiteral("אין אפשרות ליצור את הקובץ! (%1: %2)").arg(path, file.errorString())));
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Sa,Ym,Teur,PrcAfterHan,KamHoz,KamBtz FROM TmpSkn2 ORDER BY Sa COLLATE \"C\"");
    int written = 0;
    const auto number = [&q](const char *name) -> std::optional<double> {
        const auto &f = q->FieldByName(QLatin1String(name));
        return f.IsNull() ? std::nullopt : std::optional<double>(f.AsFloat());
    };
    for (q->Open(); !q->Eof(); q->Next()) {
        TSknRow row;
        row.Code = q->FieldByName(QStringLiteral("Sa")).AsString();
        row.Unit = units.value(q->FieldByName(QStringLiteral("Ym")).AsString().trimmed());
        row.Quantity = number(ByBill ? "KamBtz" : "KamHoz");
        row.Price = number("PrcAfterHan");
        row.Description = q->FieldByName(QStringLiteral("Teur")).AsString();
        file.write(TSknFile::WriteRecord(row, c, DosHebrew));
        ++written;
    }
    if (!file.commit())
        ThrowShownRefusal(LangText(QStringLiteral("The file cannot be created! (%1: %2)").arg(path, file.errorString()),
                                   QStringLiteral("אין אפשרות ליצור את הקובץ! (%1: %2)").arg(path, file.errorString())));
    return written;
}
