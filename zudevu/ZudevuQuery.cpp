#include "ZudevuQuery.h"

namespace Zudevu {

namespace {

const char *const kSelect =
    "SELECT a.Ord as Ord,a.Pr as Pr,a.ItemNuk as ItemNuk,a.ItemKbl as ItemKbl,a.ItemKblTeur as ItemKblTeur,"
    "a.ItemKblYm as ItemKblYm,a.ItemKblSug as ItemKblSug,a.KamAtar as KamAtar,a.Kam as Kam,a.RemAtar as RemAtar,"
    "a.TarNidrash as TarNidrash,a.TarOrderAtar as TarOrderAtar,a.TarEishur as TarEishur,a.OrderedBy as OrderedBy,"
    "a.MeusharBy as MeusharBy,a.HufakBy as HufakBy,a.Spk as Spk,a.ItemSpk as ItemSpk,a.ItemSpkTeur as ItemSpkTeur,"
    "a.ItemSpkYm as ItemSpkYm,a.Mash as Mash,a.Fac as Fac,a.Prc as Prc,a.TarHaspaka as TarHaspaka,a.Rem as Rem,"
    "a.TarOrder as TarOrder,a.SpkOrder as SpkOrder,a.Meushar as Meushar,a.MeusharZiud as MeusharZiud,"
    "a.LastPrc as LastPrc,a.FacSpkToNuk,a.Dahuf,";
const char *const kSelect2 =
    "  c.KamIn as KamIn,a.MiztaberHuzman as MiztaberHuzman,a.LastTarOrderAtar as LastTarOrderAtar,a.TarKishur,"
    "a.NidrashBy as NidrashBy,";
const char *const kSelect4 =
    "  t.Teur as TeurTprLeHiyuv,t.Hoz_KblNAme as KblNameTprLeHiyuv,a.ItemTarUpdated as ItemTarUpdated,a.ExpHoz,"
    "a.ExpSaif,a.ExpPr,a.ExpGrp,a.ExpUpdatedBy,a.ExpUpdatedTar,a.FacItemKblToNuk,a.SpkPrc,a.LeHafaka,a.ItemSpkBy";
const char *const kJoins =
    "ON (a.Pr=t.Pr AND a.TprLeHiyuv=t.Tpr AND t.Num=0) LEFT OUTER JOIN SpkZudevu s ON (a.Pr=s.Pr AND a.Spk=s.Spk "
    "AND a.SpkOrder=s.Num) LEFT OUTER JOIN tkzSp sp ON (a.Pr=sp.Pr AND a.Sp=sp.Sp) LEFT OUTER JOIN SpkToSpkHH hh "
    "ON (a.Spk=hh.Spk)";

} // namespace

TZudevuQuery::TZudevuQuery(QObject *owner)
    : TNukTable(owner)
{
    setObjectName(QStringLiteral("Tb_Zudevu"));
    ConstSQL = true;
    TNukTable::SetTableName(QStringLiteral("Zudevu"));
    UnUpdatebleFields = QStringLiteral("KamIn;Status;KamMash;TeurTprLeHiyuv;TeurSp;IsPortal;KblNameTprLeHiyuv");
    UpdateKeyFields = QStringLiteral("Ord;Spk;ItemSpk;SpkOrder");
    SetTableNameForOrderBy(QStringLiteral("-1"));
    Descending = true;
    rebuild();
    SetIndexFieldNames(QStringLiteral("Pr;Ord"));
}

QString TZudevuQuery::StatusSql()
{
    return QStringLiteral("CASE WHEN COALESCE(c.KamIn,0)<>0 THEN 3 WHEN s.Num IS NOT NULL THEN 2 ELSE 1 END");
}

QString TZudevuQuery::StatusIs(int status)
{
    return QStringLiteral("(%1)=%2").arg(StatusSql()).arg(status);
}

QString TZudevuQuery::ReceiptsSql(TReceipts receipts)
{
    if (receipts == TReceipts::Full)
        return QStringLiteral("\t(SELECT Pr,Spk,Ord,SUM(Kam) as KamIn FROM TmDet GROUP BY Pr,Spk,Ord) c");
    // No delivery-note line is read: one typed row that joins nothing.
    return QStringLiteral("\t(SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(NULL AS integer) AS Spk,"
                          "CAST(NULL AS integer) AS Ord,CAST(NULL AS double precision) AS KamIn WHERE 1=0) c");
}

void TZudevuQuery::SetReceipts(TReceipts receipts)
{
    if (m_receipts == receipts)
        return;
    m_receipts = receipts;
    rebuild();
}

void TZudevuQuery::SetCondition(const QString &condition)
{
    if (m_condition == condition)
        return;
    m_condition = condition;
    rebuild();
}

void TZudevuQuery::rebuild()
{
    // The ORDER BY line is the last; TQuery writes it from IndexFieldNames.
    const QString orderBy = SQL.Count() > 13 ? SQL[13] : QStringLiteral("ORDER BY Pr,Ord");
    const QStringList lines{
        QLatin1String(kSelect),
        QLatin1String(kSelect2),
        QStringLiteral("  %1 as Status,(a.Kam*a.Fac) as KamMash,a.TprLeHiyuv as TprLeHiyuv,a.Sp,"
                       "sp.Teur as TeurSp,hh.IsPortal as IsPortal,")
            .arg(StatusSql()),
        QLatin1String(kSelect4),
        QStringLiteral("  FROM"),
        QStringLiteral("\tZudevu a"),
        QStringLiteral("LEFT OUTER JOIN"),
        ReceiptsSql(m_receipts),
        QStringLiteral("ON (a.Pr=c.Pr AND a.Spk=c.Spk AND a.Ord=c.Ord)"),
        QStringLiteral("LEFT OUTER JOIN"),
        QStringLiteral("  Tpr t"),
        QLatin1String(kJoins),
        m_condition.isEmpty() ? QString() : QStringLiteral("WHERE ") + m_condition,
        orderBy,
    };
    OrederByLineNum = 13;
    SetSQL(lines);
}

} // namespace Zudevu
