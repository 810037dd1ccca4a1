// TDM: contract quantities against reported quantities: a per-space
// quantity refused below its last report, and after the tools that rewrite
// contract quantities in bulk, the live quantities lifted to their reports
// with a list of them to show.
#include "DM.h"

#include "ContractsUi.h"
#include "CurrentRow.h"
#include "DivOver100Rep.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

namespace {

// Keeps contract quantities from falling below what was already reported. A space row is checked
// before it is posted, while BuildOver100List works in bulk: it lists the live rows whose last
// report exceeds the contract quantity, then writes the reported quantity into them.
// AskShowOver100List later offers that list from the session's temporary table, so it has to run
// on the same connection after the build. The number read here from the current contract steers
// both list methods: 0, which empty or non-numeric text also gives, turns them off.
int divOver100(const TDM &dm)
{
    return CurrentText(dm.Tb_Tpr, "DivOver100Int").toInt();
}

} // namespace

void TDM::Tb_SpKKBeforePost(TDataSet &dataSet)
{
    // Whether KamM is empty is passed separately from its value, since the number alone could not
    // tell an empty field from an entered zero.
    const TField &kamM = dataSet.FieldByName(QStringLiteral("KamM"));
    if (IsBelowReportedQuantity(dataSet.FieldByName(QStringLiteral("Sa")).AsString(),
                                dataSet.FieldByName(QStringLiteral("Sp")).AsString(), 0, true, 0.0, kamM.IsNull(),
                                kamM.AsFloat(), dataSet.FieldByName(QStringLiteral("Kam")).AsFloat())) {
        const QString basis = DivOver100BasisText();
        refuse(QStringLiteral("Reported Qty Is Bigger Than ") + basis + QStringLiteral(" Qty"),
               QStringLiteral("כמות דיווח גדולה מכמות ") + basis);
    }
}

// Changes contract quantities as well as listing them. The temporary table is created even if no
// row turns out to be over, so its existence alone does not mean there is something to show.
void TDM::BuildOver100List()
{
    const int setting = divOver100(*this);
    if (setting == 0)
        return;
    // Setting 1 compares reports with Kam, and any other nonzero setting with KamM, or with Kam
    // where KamM is NULL. With Kam 100, KamM 120 and a last report of 110, the row is listed under
    // setting 1 only.
    const QString basis = setting == 1 ? QStringLiteral("a.Kam") : QStringLiteral("COALESCE(a.KamM,a.Kam)");
    CreateTempTable(DB, QStringLiteral("TmpOver100"), QStringLiteral("Sa varchar(15),Sp varchar(10),KamKK float,KamDiv float"),
                    QString());
    QStringList sql;
    // Space contracts are compared per item and space, others per item. In both, the report with
    // the highest Num counts alone and is not added to earlier ones: reports of 40 and then 70
    // against a contract quantity of 60 list 60 and 70, and Kam becomes 70. The list must be
    // filled before the updates, or the old quantity would be lost and the comparison would find
    // nothing. A report equal to the contract quantity is not listed.
    if (IsSpaceContract(0)) {
        sql << QStringLiteral("INSERT INTO TmpOver100 (Sa,Sp,KamKK,KamDiv)")
            << QStringLiteral("SELECT a.Sa,a.Sp,") + basis + QStringLiteral(",b3.Kam FROM") << QStringLiteral("  ctKam a")
            << QStringLiteral("INNER JOIN")
            << QStringLiteral("   (SELECT Pr,Tpr,Sa,Sp,MAX(Num) as Num FROM ctDivSp WHERE Pr=:Pr AND Tpr=:Tpr GROUP BY "
                              "Pr,Tpr,Sa,Sp) bb")
            << QStringLiteral("ON (a.Pr=bb.Pr AND a.Tpr=bb.Tpr AND a.Sa=bb.Sa AND a.Sp=bb.Sp)") << QStringLiteral("INNER JOIN")
            << QStringLiteral("   ctDivSp b3")
            << QStringLiteral("ON (a.Pr=b3.Pr AND a.Tpr=b3.Tpr AND a.Sa=b3.Sa AND a.Sp=b3.Sp AND bb.Num=b3.Num)")
            << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0 AND b3.Kam>") + basis + QLatin1Char(';')
            // The live contract only: the versions frozen with bills stay as
            // the bills were produced and printed.
            << QStringLiteral("UPDATE ctKam SET Kam=TmpOver100.KamDiv FROM TmpOver100")
            << QStringLiteral("WHERE ctKam.Pr=:Pr AND ctKam.Tpr=:Tpr AND ctKam.Num=0 AND ctKam.Sa=TmpOver100.Sa AND "
                              "ctKam.Sp=TmpOver100.Sp;")
            // An item's quantity is the sum of its spaces'.
            << QStringLiteral("UPDATE ctKK SET Kam=(SELECT SUM(k.Kam) FROM ctKam k WHERE k.Pr=ctKK.Pr AND k.Tpr=ctKK.Tpr "
                              "AND k.Num=0 AND k.Sa=ctKK.Sa)")
            << QStringLiteral("WHERE ctKK.Pr=:Pr AND ctKK.Tpr=:Tpr AND ctKK.Num=0 AND ctKK.Sa IN (SELECT Sa FROM "
                              "TmpOver100)");
    } else {
        // With no spaces involved, Sp stays NULL in the list and the item row is updated directly,
        // so no summing step follows.
        sql << QStringLiteral("INSERT INTO TmpOver100 (Sa,Sp,KamKK,KamDiv)")
            << QStringLiteral("SELECT a.Sa,Null,") + basis + QStringLiteral(",b2.Kam FROM") << QStringLiteral("   ctKK a")
            << QStringLiteral("INNER JOIN")
            << QStringLiteral("   (SELECT Pr,Tpr,Sa,MAX(Num) as Num FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr GROUP BY "
                              "Pr,Tpr,Sa) b")
            << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)") << QStringLiteral("INNER JOIN")
            << QStringLiteral("   ctDiv b2") << QStringLiteral("ON (a.Pr=b2.Pr AND a.Tpr=b2.Tpr AND a.Sa=b2.Sa AND b.Num=b2.Num)")
            << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0 AND b2.Kam>") + basis + QLatin1Char(';')
            << QStringLiteral("UPDATE ctKK SET Kam=TmpOver100.KamDiv FROM TmpOver100")
            << QStringLiteral("WHERE ctKK.Pr=:Pr AND ctKK.Tpr=:Tpr AND ctKK.Num=0 AND ctKK.Sa=TmpOver100.Sa");
    }
    // The list and the quantities it explains are committed together, so a failing update does not
    // leave a list of changes that never happened.
    DbTransaction t(RequireConnection(DB));
    auto q = NewSpeedQuery(DB);
    // All statements travel as one text separated by semicolons, so Pr and Tpr are bound once for
    // the whole batch.
    q->SQL = sql;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(currentPr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(currentTpr());
    q->ExecSQL();
    t.commit();
}

// The table's existence is tested before its rows are counted, because to_regclass gives NULL for
// an unknown table where a query on it would fail. The name is in lower case there because
// PostgreSQL folds unquoted names such as TmpOver100.
void TDM::AskShowOver100List()
{
    if (divOver100(*this) == 0)
        return;
    // The list of this session's last lifting; none made: nothing to show.
    if (SelectString(DB, QStringLiteral("SELECT CAST(to_regclass('pg_temp.tmpover100') AS text) AS Result")).isEmpty())
        return;
    // An empty list means the last build found no row over its limit, so the user is not asked.
    if (SelectInteger(DB, QStringLiteral("SELECT Count(*) AS Result FROM TmpOver100")) == 0)
        return;
    if (!m_ui.AskYesNo(LangText("There Where Contract Quantities That Are Smaller Then Reported Quantities. Do You want "
                                "To Display Those Quantities?",
                                "שים לב, היו כמויות הקטנות מכמות מדווחת. האם להציג פרוט של כמויות אלה?")))
        return;
    TDivOver100Rep report(*this);
    report.PreviewModal();
}
