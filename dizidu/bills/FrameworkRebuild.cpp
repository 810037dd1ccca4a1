// TBills: the regular bills of a framework contract derived from its
// framework bills. Everything that hangs on a bill number is thrown away
// and built again in one transaction under the contract's run lock, while
// every bill keeps its approval and payment state; the contract's totals
// are written in the same transaction, so a failure leaves no half.
#include "Bills.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/RunLock.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <functional>

namespace {

const QString kLockName = QStringLiteral("CreateHHFW_HH_Div");

// The columns of a bill's approval and payment state, saved before the
// bills are dropped and put back by bill number after.
const QString kStateColumns = QStringLiteral(
    "htm1,htm2,htm3,htm4,htm5,htm6,htm7,htm8,htm9,"
    "Tar_htm1,Tar_htm2,Tar_htm3,Tar_htm4,Tar_htm5,Tar_htm6,Tar_htm7,Tar_htm8,Tar_htm9,LastSeruv,"
    "User_htm1,User_htm2,User_htm3,User_htm4,User_htm5,User_htm6,User_htm7,User_htm8,User_htm9,"
    "MovedToHH,Meushar,Meushar0,SugSevev,MovedToHHKizuz,MovedToHHTar,EikuvHatima");

void exec(TDatabase *db, const QStringList &sql, const QString &pr, const QString &tpr,
          const std::function<void(TSpeedQuery &)> &bind = {})
{
    auto q = NewSpeedQuery(db);
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    if (bind)
        bind(*q);
    q->ExecSQL();
}

double number(TDatabase *db, const QString &sql, const QString &pr, const QString &tpr, const QString &column)
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    return q->Eof() || q->FieldByName(column).IsNull() ? 0 : q->FieldByName(column).Value().toDouble();
}

// The contract's version row copied once per framework bill: every column
// of Tpr in the catalogue's order, the number and the contractor taken from
// the framework bill.
QString frozenVersionSelect(TDatabase *db)
{
    QStringList select;
    const QStringList columns = TableColumnList(db, QStringLiteral("Tpr")).split(QLatin1Char(','));
    for (const QString &raw : columns) {
        const QString c = raw.trimmed();
        if (c.compare(QLatin1String("Num"), Qt::CaseInsensitive) == 0)
            select << QStringLiteral("d.NewNum");
        else if (c.compare(QLatin1String("Hoz_KblCode"), Qt::CaseInsensitive) == 0)
            select << QStringLiteral("b.Kbl");
        else if (c.compare(QLatin1String("Hoz_KblName"), Qt::CaseInsensitive) == 0)
            select << QStringLiteral("b.KblName");
        else
            select << QStringLiteral("a.") + c;
    }
    return QStringLiteral("INSERT INTO Tpr (") + columns.join(QLatin1Char(',')) + QStringLiteral(") SELECT ")
        + select.join(QLatin1Char(','));
}

} // namespace

void TBills::RebuildFrameworkBills()
{
    const QString pr = this->pr();
    const QString tpr = this->tpr();
    if (tpr.isEmpty())
        return;
    TDatabase *db = m_dm.DB;
    const QVariant sugSevev = ContractSugSevev();
    const auto bindSug = [&sugSevev](TSpeedQuery &q) {
        if (sugSevev.isNull() || !sugSevev.isValid())
            q.ParamByName(QStringLiteral("SugSevev")).Clear();
        else
            q.ParamByName(QStringLiteral("SugSevev")).SetAsInteger(sugSevev.toInt());
    };

    // A bill is a position among the framework bills: the n-th framework bill
    // is regular bill n. Everything keyed by a bill number below is keyed by
    // that position.
    DbTransaction transaction(RequireConnection(db));
    SuspendIfRunning(db, pr, tpr, kLockName);

    // (1, 2) The session tables, made anew, and the saved state.
    exec(db,
         {QStringLiteral("DROP TABLE IF EXISTS Tmp_ctHH;"),
          QStringLiteral("CREATE TEMP TABLE Tmp_ctHH AS SELECT Pr,Tpr,Num,") + kStateColumns
              + QStringLiteral(" FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr;"),
          QStringLiteral("DROP TABLE IF EXISTS Tmp_ctHH_Tash;"),
          QStringLiteral("CREATE TEMP TABLE Tmp_ctHH_Tash AS SELECT Pr,Tpr,Num,Tash,KerenPayed,MamPayed,Nirsham "
                         "FROM ctHH_Tash WHERE Pr=:Pr AND Tpr=:Tpr;"),
          QStringLiteral("DROP TABLE IF EXISTS Tmp_ctDiv;"),
          // (4) Each framework bill's total as one reported line of the
          // framework clause, numbered 1..n in the framework bills' order.
          QStringLiteral("CREATE TEMP TABLE Tmp_ctDiv AS SELECT a.Pr,a.Tpr,a.Num AS CurrNum,"
                         "CAST(row_number() OVER (ORDER BY a.Num) AS integer) AS NewNum,"
                         "CAST(:ToSa AS varchar(15)) AS Sa,"
                         "CAST(COALESCE(SUM(b.Prc*b.Kam),0) AS double precision) AS Kam,"
                         "MAX(a.WorkMon) AS WorkMon,MAX(a.Tar) AS Tar,MAX(a.MoedTash) AS MoedTash,MAX(a.AhuzMam) AS Mam,"
                         "MAX(a.Kbl) AS Kbl,MAX(a.MisHeshbonit) AS MisHeshbonit"),
          QStringLiteral("FROM ctHHFW a LEFT OUTER JOIN ctHHFWDet b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
          QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr GROUP BY a.Pr,a.Tpr,a.Num;"),
          QStringLiteral("ANALYZE Tmp_ctDiv;")},
         pr, tpr, [](TSpeedQuery &q) { q.ParamByName(QStringLiteral("ToSa")).SetAsString(FrameworkClauseCode()); });

    // (3) The derived rows. Payment rows of advances (negative numbers) are
    // no bills' and stay.
    exec(db,
         {QStringLiteral("DELETE FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr;"),
          QStringLiteral("DELETE FROM ctHH_Mdd_Rikuz WHERE Pr=:Pr AND Tpr=:Tpr;"),
          QStringLiteral("DELETE FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr;"),
          QStringLiteral("DELETE FROM ctHH_Mash WHERE Pr=:Pr AND Tpr=:Tpr;"),
          QStringLiteral("DELETE FROM ctHH_MashHH WHERE Pr=:Pr AND Tpr=:Tpr;"),
          QStringLiteral("DELETE FROM ctHH_Mash_Sp WHERE Pr=:Pr AND Tpr=:Tpr;"),
          // (4, 5) The reports, cumulative per bill.
          QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam)"),
          QStringLiteral("SELECT Pr,Tpr,NewNum,Sa,SUM(Kam) OVER (ORDER BY NewNum) FROM Tmp_ctDiv;"),
          // (6) The index summary and the bills: produced, not final, the
          // cumulative framework amount, not approved.
          QStringLiteral("INSERT INTO ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,BtzBasis)"),
          QStringLiteral("SELECT Pr,Tpr,Num,'*',1,Kam FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr;"),
          QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,WorkMon,Tar,Sofi,MoedTash,TotMiztaber,WasHufak,Nuk_BtzBasis,Nuk_Hit,"
                         "TTS_Ahuz,MovedToHH,Meushar,Meushar0,Mam,SugSevev)"),
          QStringLiteral("SELECT a.Pr,a.Tpr,a.NewNum,a.WorkMon,a.Tar,0,a.MoedTash,b.Kam,1,b.Kam,0,100,0,0,0,a.Mam,:SugSevev"),
          QStringLiteral("FROM Tmp_ctDiv a INNER JOIN ctDiv b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.NewNum=b.Num);"),
          // (7) Resource and space totals, cumulative.
          QStringLiteral("INSERT INTO ctHH_Mash_Sp (Pr,Tpr,Num,Sp,Mash,Tot,TotTashVal,Eikavon,Mik,Haf,Hit)"),
          QStringLiteral("SELECT x.Pr,x.Tpr,d.NewNum,x.Sp,x.Mash,SUM(COALESCE(y.Prc*y.Kam,0)),SUM(COALESCE(y.Prc*y.Kam,0)),"
                         "0,0,0,0 FROM"),
          QStringLiteral("   ctHHFW z"),
          QStringLiteral("INNER JOIN Tmp_ctDiv d ON (d.Pr=z.Pr AND d.Tpr=z.Tpr AND d.CurrNum=z.Num)"),
          QStringLiteral("INNER JOIN"),
          QStringLiteral("   (SELECT DISTINCT b.Pr,b.Tpr,COALESCE(b.Sp,'*') AS Sp,COALESCE(a.Mash,'*') AS Mash FROM Tpr a "
                         "INNER JOIN ctHHFWDet b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr) WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0) x"),
          QStringLiteral("ON (x.Pr=z.Pr AND x.Tpr=z.Tpr)"),
          QStringLiteral("INNER JOIN"),
          QStringLiteral("   ctHHFWDet y"),
          QStringLiteral("ON (x.Pr=y.Pr AND x.Tpr=y.Tpr AND x.Sp=COALESCE(y.Sp,'*') AND z.Num>=y.Num)"),
          QStringLiteral("WHERE z.Pr=:Pr AND z.Tpr=:Tpr"),
          QStringLiteral("GROUP BY x.Pr,x.Tpr,d.NewNum,x.Sp,x.Mash;"),
          QStringLiteral("INSERT INTO ctHH_Mash (Pr,Tpr,Num,Mash,Tot,TotTashVal,Eikavon,Mik,Haf,Hit)"),
          QStringLiteral("SELECT Pr,Tpr,Num,Mash,SUM(Tot),SUM(TotTashVal),0,0,0,0 FROM ctHH_Mash_Sp"),
          QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr GROUP BY Pr,Tpr,Num,Mash;")},
         pr, tpr, bindSug);

    // (8) This month's amount per accounting code.
    const QString code = GetSetupValue(db, QStringLiteral("SapFormat_M4U")).toBool()
                             ? QStringLiteral("COALESCE(z3.PrCode,COALESCE(p.PrGrpHH,'')||COALESCE(m.MashHH,''))")
                             : QStringLiteral("COALESCE(COALESCE(z3.PrCode,COALESCE(m.MashHH,m.DispCode)),a.Mash)");
    exec(db,
         {QStringLiteral("INSERT INTO ctHH_MashHH (Pr,Tpr,Num,MashHH,Teur,Tot)"),
          QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,") + code
              + QStringLiteral(" AS MashHH,MAX(COALESCE(d.Teur,m.Teur)) AS Teur,"
                               "SUM(a.TotTashVal-COALESCE(a2.TotTashVal,0)) AS Tot FROM"),
          QStringLiteral("   ctHH_Mash a"),
          QStringLiteral("LEFT OUTER JOIN ctHH_Mash a2 ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Mash=a2.Mash AND a.Num-1=a2.Num)"),
          QStringLiteral("LEFT OUTER JOIN ") + m_dm.ResourceSourceSql()
              + QStringLiteral(" m ON (CAST(m.Mash AS varchar(10))=a.Mash)"),
          QStringLiteral("LEFT OUTER JOIN MashHH d ON (m.MashHH=d.Cod)"),
          QStringLiteral("LEFT OUTER JOIN MashHH_PrCode z3 ON (d.Cod=z3.MashHH AND z3.Pr=:Pr)"),
          QStringLiteral("LEFT OUTER JOIN Pr p ON (p.Pr=:Pr)"),
          QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr"),
          QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Num,") + code + QStringLiteral(";")},
         pr, tpr);

    // (9, 10) The frozen contract versions, one per bill with its contractor,
    // and the budget per space and resource from the framework.
    exec(db,
         {QStringLiteral("DELETE FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num>0;"), frozenVersionSelect(db),
          QStringLiteral("FROM Tpr a INNER JOIN ctHHFW b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr)"),
          QStringLiteral("INNER JOIN Tmp_ctDiv d ON (d.Pr=b.Pr AND d.Tpr=b.Tpr AND d.CurrNum=b.Num)"),
          QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0;"),
          QStringLiteral("DELETE FROM Tpr_Mash WHERE Pr=:Pr AND Tpr=:Tpr;"),
          QStringLiteral("DELETE FROM Tpr_Mash_Sp WHERE Pr=:Pr AND Tpr=:Tpr;"),
          QStringLiteral("INSERT INTO Tpr_Mash_Sp (Pr,Tpr,Sp,Mash,Tkz,Notar,RegilimOnly)"),
          QStringLiteral("SELECT a.Pr,a.Tpr,COALESCE(b.Sp,'*'),COALESCE(a.Mash,'*'),COALESCE(b.Tkz,a.TotalMisgeret),"
                         "COALESCE(b.Tkz,a.TotalMisgeret),COALESCE(b.Tkz,a.TotalMisgeret)"),
          QStringLiteral("FROM Tpr a LEFT OUTER JOIN TprFW_Sp b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND b.Tkz IS NOT NULL)"),
          QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0;")},
         pr, tpr);

    // (11) The framework total and the last bill.
    const double framework =
        number(db, QStringLiteral("SELECT SUM(Tkz) AS Tkz FROM Tpr_Mash_Sp WHERE Pr=:Pr AND Tpr=:Tpr"), pr, tpr,
               QStringLiteral("Tkz"));
    const int lastNum = int(number(db, QStringLiteral("SELECT MAX(Num) AS Num FROM ctHH_Mash_Sp WHERE Pr=:Pr AND Tpr=:Tpr"),
                                   pr, tpr, QStringLiteral("Num")));

    // (12-15) Spaces billed but not planned get a plan of 0; a plan billed
    // beyond is raised to the billed amount; the remaining per space; the
    // plan per resource.
    exec(db,
         {QStringLiteral("INSERT INTO Tpr_Mash_Sp (Pr,Tpr,Sp,Mash,Tkz,Notar,RegilimOnly)"),
          QStringLiteral("SELECT a.Pr,a.Tpr,a.Sp,a.Mash,0,0,0 FROM ctHH_Mash_Sp a"),
          QStringLiteral("LEFT OUTER JOIN Tpr_Mash_Sp b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sp=b.Sp)"),
          QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND b.Pr IS NULL AND a.Num=:LastNum;"),
          QStringLiteral("UPDATE Tpr_Mash_Sp SET Tkz=s.Tot,Notar=s.Tot FROM ctHH_Mash_Sp s"),
          QStringLiteral("WHERE Tpr_Mash_Sp.Pr=s.Pr AND Tpr_Mash_Sp.Tpr=s.Tpr AND Tpr_Mash_Sp.Sp=s.Sp AND s.Num=:LastNum"),
          QStringLiteral("AND Tpr_Mash_Sp.Pr=:Pr AND Tpr_Mash_Sp.Tpr=:Tpr AND s.Tot>Tpr_Mash_Sp.Tkz;"),
          QStringLiteral("UPDATE Tpr_Mash_Sp SET Notar=Tpr_Mash_Sp.Notar-s.Tot FROM ctHH_Mash_Sp s"),
          QStringLiteral("WHERE Tpr_Mash_Sp.Pr=s.Pr AND Tpr_Mash_Sp.Tpr=s.Tpr AND Tpr_Mash_Sp.Sp=s.Sp AND s.Num=:LastNum"),
          QStringLiteral("AND Tpr_Mash_Sp.Pr=:Pr AND Tpr_Mash_Sp.Tpr=:Tpr;"),
          QStringLiteral("INSERT INTO Tpr_Mash (Pr,Tpr,Mash,Tkz,Notar,RegilimOnly)"),
          QStringLiteral("SELECT Pr,Tpr,Mash,SUM(Tkz),SUM(Notar),SUM(RegilimOnly) FROM Tpr_Mash_Sp"),
          QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr GROUP BY Pr,Tpr,Mash;"),
          // (16) The framework clause: the whole framework at price 1.
          QStringLiteral("DELETE FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa;"),
          QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Kam,Prc,Sug,DoSikum,DoHit,DoHan,DoEikavon,DoHaf,DoMik,"
                         "IsMeushar)"),
          QStringLiteral("VALUES (:Pr,:Tpr,0,:Sa,'Total Framework','0',:Kam,1,1,1,1,1,1,1,1,1);")},
         pr, tpr, [&](TSpeedQuery &q) {
             q.ParamByName(QStringLiteral("LastNum")).SetAsInteger(lastNum);
             q.ParamByName(QStringLiteral("Sa")).SetAsString(FrameworkClauseCode());
             q.ParamByName(QStringLiteral("Kam")).SetAsFloat(framework);
         });
    const double planned = number(db, QStringLiteral("SELECT SUM(Tkz) AS Tkz FROM Tpr_Mash WHERE Pr=:Pr AND Tpr=:Tpr"),
                                  pr, tpr, QStringLiteral("Tkz"));
    const double remaining = number(db, QStringLiteral("SELECT SUM(Notar) AS Notar FROM Tpr_Mash WHERE Pr=:Pr AND Tpr=:Tpr"),
                                    pr, tpr, QStringLiteral("Notar"));

    // (17) One payment split per bill with its accounting line. Only the
    // bills' rows are replaced: advances' rows (negative numbers) stay.
    const QString d = QStringLiteral("(COALESCE(a.TotMiztaber,0)-COALESCE(b.TotMiztaber,0))");
    const QString x = QStringLiteral("LEFT(p.Teur,20)||' חודש עבודה '||") + SqlMonthYearText(QStringLiteral("a.WorkMon"))
        + QStringLiteral("||' מספר חשבון '||CAST(a.Num AS varchar(10))");
    exec(db,
         {QStringLiteral("DELETE FROM ctHH_Tash WHERE Pr=:Pr AND Tpr=:Tpr AND Num>0;"),
          QStringLiteral("DELETE FROM ctHH_TashDet WHERE Pr=:Pr AND Tpr=:Tpr AND Num NOT IN "
                         "(SELECT Num FROM ctHH_Tash WHERE Pr=:Pr AND Tpr=:Tpr);"),
          QStringLiteral("INSERT INTO ctHH_Tash (Pr,Tpr,Num,Tash,WorkMon,AhuzMam,Mam,Tot,TotWithMam,Heshbonit,HeshbonitTar,"
                         "KerenPayed,MamPayed,Nirsham,MoveToHH,SugHaavara,Hasava,RemKeren,RemMam,RemYoman,MoedTash,"
                         "MoedTashMam,Series,HeshNum,HHFW_Kbl)"),
          QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,1,a.WorkMon,a.Mam,") + d + QStringLiteral("*COALESCE(a.Mam,0)/100,") + d
              + QStringLiteral(",") + d + QStringLiteral("*(COALESCE(a.Mam,0)+100)/100,b2.MisHeshbonit,NULL,0,0,0,0,"
                                                         "COALESCE(s.SugTash,1),0,")
              + x + QStringLiteral(",") + x + QStringLiteral(",") + x + QStringLiteral(",a.MoedTash,")
              + SqlMidMonth(SqlDateAddMonths(QStringLiteral("a.MoedTash"), QStringLiteral("1")))
              + QStringLiteral(",CAST(extract(year FROM a.MoedTash) AS integer),a.Num,COALESCE(b2.Kbl,t.Hoz_KblCode) FROM"),
          QStringLiteral("  ctHH a"),
          QStringLiteral("LEFT OUTER JOIN ctHH b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num-1=b.Num)"),
          QStringLiteral("LEFT OUTER JOIN Tmp_ctDiv b2 ON (a.Pr=b2.Pr AND a.Tpr=b2.Tpr AND a.Num=b2.NewNum)"),
          QStringLiteral("LEFT OUTER JOIN Pr p ON (a.Pr=p.Pr)"),
          QStringLiteral("LEFT OUTER JOIN Tpr t ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND t.Num=0)"),
          QStringLiteral("LEFT OUTER JOIN SpkToSpkHH s ON (s.Spk=COALESCE(b2.Kbl,t.Hoz_KblCode))"),
          QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num NOT IN (SELECT Num FROM ctHH_Tash WHERE Pr=:Pr AND "
                         "Tpr=:Tpr);"),
          QStringLiteral("INSERT INTO ctHH_TashDet (Pr,Tpr,Num,Tash,MashHH,Teur,Tot,Mam,TotWithMam)"),
          QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,1,COALESCE(COALESCE(c.MashHH,b.Mash),'*'),COALESCE(d.Teur,c.Teur),a.Tot,"
                         "a.Mam,a.TotWithMam FROM ctHH_Tash a"),
          QStringLiteral("LEFT OUTER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND b.Num=0)"),
          QStringLiteral("LEFT OUTER JOIN MashMasad c ON (b.Mash=c.Mash)"),
          QStringLiteral("LEFT OUTER JOIN MashHH d ON (c.MashHH=d.Cod)"),
          QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num NOT IN (SELECT Num FROM ctHH_TashDet WHERE Pr=:Pr AND "
                         "Tpr=:Tpr);"),
          // (18) The saved state back by bill number; a bill its first
          // station never signed takes the contract's current round type.
          QStringLiteral("UPDATE ctHH SET MovedToHH=s.MovedToHH,Meushar=s.Meushar,Meushar0=s.Meushar0,"
                         "MovedToHHKizuz=s.MovedToHHKizuz,MovedToHHTar=s.MovedToHHTar,"
                         "htm1=s.htm1,Tar_htm1=s.Tar_htm1,User_htm1=s.User_htm1,htm2=s.htm2,Tar_htm2=s.Tar_htm2,"
                         "User_htm2=s.User_htm2,htm3=s.htm3,Tar_htm3=s.Tar_htm3,User_htm3=s.User_htm3,htm4=s.htm4,"
                         "Tar_htm4=s.Tar_htm4,User_htm4=s.User_htm4,htm5=s.htm5,Tar_htm5=s.Tar_htm5,User_htm5=s.User_htm5,"
                         "htm6=s.htm6,Tar_htm6=s.Tar_htm6,User_htm6=s.User_htm6,htm7=s.htm7,Tar_htm7=s.Tar_htm7,"
                         "User_htm7=s.User_htm7,htm8=s.htm8,Tar_htm8=s.Tar_htm8,User_htm8=s.User_htm8,htm9=s.htm9,"
                         "Tar_htm9=s.Tar_htm9,User_htm9=s.User_htm9,LastSeruv=s.LastSeruv,"
                         "SugSevev=CASE WHEN COALESCE(s.htm1,0)=0 THEN :SugSevev ELSE s.SugSevev END,"
                         "EikuvHatima=s.EikuvHatima"),
          QStringLiteral("FROM Tmp_ctHH s WHERE ctHH.Pr=s.Pr AND ctHH.Tpr=s.Tpr AND ctHH.Num=s.Num;"),
          QStringLiteral("UPDATE ctHH_Tash SET KerenPayed=s.KerenPayed,MamPayed=s.MamPayed,Nirsham=s.Nirsham"),
          QStringLiteral("FROM Tmp_ctHH_Tash s WHERE ctHH_Tash.Pr=s.Pr AND ctHH_Tash.Tpr=s.Tpr AND ctHH_Tash.Num=s.Num "
                         "AND ctHH_Tash.Tash=s.Tash;")},
         pr, tpr, bindSug);

    // (20) The contract's totals, in the same transaction: a rebuild that
    // fails leaves the totals of the bills it did not write.
    const bool writeTotals = !m_dm.DB->ReadOnly && !m_dm.Tb_Tpr->ReadOnlySet();
    if (writeTotals)
        exec(db,
             {QStringLiteral("UPDATE Tpr SET Tkz=:Tkz,TkzNotar=:TkzNotar,TkzRegilimOnly=:F,TotalMisgeret=:F"),
              QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0")},
             pr, tpr, [&](TSpeedQuery &q) {
                 q.ParamByName(QStringLiteral("Tkz")).SetAsFloat(planned);
                 q.ParamByName(QStringLiteral("TkzNotar")).SetAsFloat(remaining);
                 q.ParamByName(QStringLiteral("F")).SetAsFloat(framework);
             });

    // (19) The lock goes with the commit.
    EndFncRunning(db, pr, tpr, kLockName);
    transaction.commit();
    m_dm.FrameworkBillsChanged = false;

    // The contract's row shows the totals just written, as stored: the
    // header's next save matches them (in its edit buffer too while it is
    // being edited).
    TNukTable &contract = *m_dm.Tb_Tpr;
    if (writeTotals && contract.Active() && !contract.IsEmpty() && CurrentText(&contract, "Pr") == pr
        && CurrentText(&contract, "Tpr") == tpr) {
        const std::pair<const char *, double> values[] = {
            {"Tkz", planned}, {"TkzNotar", remaining}, {"TkzRegilimOnly", framework}, {"TotalMisgeret", framework}};
        std::vector<std::pair<int, QVariant>> stored;
        for (const auto &[name, value] : values) {
            if (const TField *f = contract.FindField(QLatin1String(name)))
                stored.emplace_back(f->Index(), f->Convert(value));
        }
        contract.StoreReadValues(stored);
    }
}
