// TDM: carrying a contract's quantities between its items and its spaces
// when the by-spaces flag is switched, and widening the codes of its items
// when the sub-chapter or item level grows.
#include "DM.h"
#include "Contracts.h"

#include "CurrentRow.h"

#include "ContractsUi.h"
#include "KeptReportTotals.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

namespace {

// A command with the contract's :Pr and :Tpr bound.
std::unique_ptr<TSpeedQuery> contractCommand(TDatabase *db, const QString &pr, const QString &tpr,
                                             const QStringList &lines)
{
    auto q = NewSpeedQuery(db);
    q->SQL = lines;
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    return q;
}

} // namespace

void TDM::ConvertSpaceQuantities()
{
    const QString pr = CurrentText(Tb_Tpr, "Pr");
    const QString tpr = CurrentText(Tb_Tpr, "Tpr");
    const bool isSp = Tb_Tpr->FieldByName(QStringLiteral("IsSp")).AsBoolean();
    if (isSp == Contracts->IsSpBeforeEdit)
        return;
    const QString contract = QStringLiteral(" AND Tpr=") + SqlQuoted(tpr);
    const int lastBill = LastBillNum();
    DbConnection &c = *DB->Connection;

    // The opening report of the next bill: the weighted executed quantity
    // to date of version N (its IsSp the setting before the switch).
    const auto buildOpeningQuantities = [&] {
        TSpQuantityOptions o;
        o.pr = pr;
        o.tpr = tpr;
        o.filterTpr = true;
        o.version = lastBill;
        o.noMonthLimit = true;
        o.withResource = true;
        o.withDiscountedPrice = false;
        o.fillExecutedPrice = false;
        o.withAdditions = false;
        BuildSaQuantityTableDefault(DB, QStringLiteral("TmpKK"), QStringLiteral("Tmp2"), o);
    };

    if (isSp) {
        const bool offer =
            SelectInteger(DB, QStringLiteral("SELECT COUNT(*) AS Result FROM tkzSp WHERE Pr=") + SqlQuoted(pr)) > 0
            && SelectInteger(DB, QStringLiteral("SELECT COUNT(*) AS Result FROM ctKK WHERE Pr=") + SqlQuoted(pr)
                                     + contract + QStringLiteral(" AND Num=0"))
                   > 0;
        if (offer && m_ui.AskOkCancel(LangText("To copy the quantities in the quantities list to one of the spaces in "
                                               "the project?",
                                               "להעתיק את הכמויות בכתב הכמויות לאחד החללים בפרויקט?"))) {
            const QString sp = m_ui.SelectSpace(pr);
            // No space chosen: nothing to copy into.
            if (sp.isEmpty())
                throw NukAbort();
            if (!m_ui.AskOkCancel(LangText(QStringLiteral("To copy the quantities in the quantities list to space ")
                                               + sp + QStringLiteral("?"),
                                           QStringLiteral("להעתיק את הכמויות בכתב הכמויות לחלל ") + sp
                                               + QStringLiteral("?"))))
                throw NukAbort();
            DbTransaction t(c);
            auto q = contractCommand(DB, pr, tpr,
                                     {QStringLiteral("DELETE FROM ctKam WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0;"),
                                      QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam)"),
                                      QStringLiteral("SELECT Pr,Tpr,Num,Sa,:Sp,Kam FROM ctKK WHERE Pr=:Pr AND "
                                                     "Tpr=:Tpr AND Num=0")});
            q->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
            q->ExecSQL();
            if (lastBill > 0) {
                buildOpeningQuantities();
                auto r = contractCommand(
                    DB, pr, tpr,
                    {QStringLiteral("INSERT INTO ctDivSp (Pr,Tpr,Num,Sa,Sp,Kam)"),
                     QStringLiteral("SELECT Pr,Tpr, :NextHH,Sa,:Sp,KamBtz FROM TmpKK WHERE Pr=:Pr AND Tpr=:Tpr")});
                r->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
                r->ParamByName(QStringLiteral("NextHH")).SetAsInteger(lastBill + 1);
                // The next bill's reports are replaced whole: their items'
                // kept totals are computed once, after both writes.
                DeleteReportsOfBills(c, QStringLiteral("SELECT ?,?,?"), {pr, tpr, lastBill + 1});
                r->ExecSQL();
                KeepReportTotalsOfBillsNow(c);
            }
            t.commit();
            return;
        }
    }

    if (SelectInteger(DB, QStringLiteral("SELECT COUNT(*) AS Result FROM ctKam WHERE Pr=") + SqlQuoted(pr) + contract
                              + QStringLiteral(" AND Num=0"))
        == 0)
        return;
    if (!m_ui.AskOkCancel(LangText("To copy the total quantities in the spaces to the quantity list?",
                                   "להעתיק את סה\"כ הכמויות בחללים לכתב הכמויות?")))
        return;
    DbTransaction t(c);
    contractCommand(DB, pr, tpr,
                    {QStringLiteral("UPDATE ctKK SET Kam= x.Kam"), QStringLiteral("FROM"),
                     QStringLiteral("(SELECT Pr,Tpr,Num,Sa,SUM(Kam) as Kam FROM ctKam WHERE Pr=:Pr AND Tpr=:Tpr AND "
                                    "Num=0 GROUP BY Pr,Tpr,Num,Sa) x"),
                     QStringLiteral("WHERE x.Pr=ctKK.Pr AND x.Tpr=ctKK.Tpr AND x.Num=ctKK.Num AND x.Sa=ctKK.Sa")})
        ->ExecSQL();
    if (lastBill > 0) {
        buildOpeningQuantities();
        auto r = contractCommand(DB, pr, tpr,
                                 {QStringLiteral("DELETE FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr AND Num= :NextHH;"),
                                  QStringLiteral("INSERT INTO ctDiv (Pr,Tpr,Num,Sa,Kam)"),
                                  QStringLiteral("SELECT Pr,Tpr, :NextHH,Sa,KamBtz FROM TmpKK WHERE Pr=:Pr AND "
                                                 "Tpr=:Tpr")});
        r->ParamByName(QStringLiteral("NextHH")).SetAsInteger(lastBill + 1);
        r->ExecSQL();
    }
    t.commit();
}

void TDM::RepadItemCodes()
{
    const QString pr = CurrentText(Tb_Tpr, "Pr");
    const QString tpr = CurrentText(Tb_Tpr, "Tpr");
    const QString z1(qMax(0, GetTatPrkLen() - GetTatPrkLenOf(pr, tpr)), QLatin1Char('0'));
    const QString z2(qMax(0, GetSaLen() - GetSaLenOf(pr, tpr)), QLatin1Char('0'));
    // The building and chapter parts are cut with the widths being saved,
    // the sub-chapter and item parts with those still stored.
    const auto recoded = [&](const QString &column) -> QString {
        return SqlMivnePart(column) + QStringLiteral("||") + SqlPrkPart(column) + QStringLiteral("||")
               + SqlQuoted(z1) + QStringLiteral("||") + SqlTatPrkPartOf(column, pr, tpr) + QStringLiteral("||")
               + SqlQuoted(z2) + QStringLiteral("||") + SqlSaPartOf(column, pr, tpr);
    };
    // Every table that holds the contract's item codes moves with its items,
    // so no quantity, report, discount or comparison is left on an old code.
    // New codes are all longer than the old ones, so no row meets another's
    // key on the way.
    struct Target {
        const char *table, *codeColumn, *contractColumn, *extra;
    };
    static const Target targets[] = {
        {"ctKK", "Sa", "Tpr", " AND Num=0"},
        {"ctKam", "Sa", "Tpr", " AND Num=0"},
        {"ctDiv", "Sa", "Tpr", ""},
        {"ctDivSp", "Sa", "Tpr", ""},
        {"ctBpraz", "Sa", "Tpr", ""},
        {"ctHashvaaPrc", "Sa", "Tpr", ""},
        {"ctHashvaaSaListDet", "Sa", "Tpr", ""},
        {"ctTprToTpr", "Sa", "Tpr", ""},
        {"ctTprToTpr", "SaTkz", "TprTkz", ""},
    };
    DbTransaction t(*DB->Connection);
    for (const Target &target : targets) {
        const QString column = QLatin1String(target.codeColumn);
        ExecSql(DB, QStringLiteral("UPDATE ") + QLatin1String(target.table) + QStringLiteral(" SET ") + column
                        + QLatin1Char('=') + recoded(column) + QStringLiteral(" WHERE Pr=") + SqlQuoted(pr)
                        + QStringLiteral(" AND ") + QLatin1String(target.contractColumn) + QLatin1Char('=')
                        + SqlQuoted(tpr) + QLatin1String(target.extra));
    }
    t.commit();
}
