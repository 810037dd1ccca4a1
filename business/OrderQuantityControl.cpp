/*
 * Tests a new order quantity against what the project was allotted for the item and for the item's
 * group. CheckOrderQuantityLimits reads the quantity the line has now and fixes the current month;
 * for each of the two keys readAllotment then loads the limits and checkAllotment compares them
 * with the use. The use is summed from the derived table that BakaraActualSql builds, with the
 * line's old quantity taken out and the new one put in. An excess either shows a message and goes
 * on, or ends the whole check with NukAbort, so a caller must let that exception pass to stop its
 * save.
 */
#include "OrderQuantityControl.h"

#include "BoundSelect.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

// Days an undelivered order still counts; the setting may be missing from
// a database.
int orderDaysCounted(TDatabase *database)
{
    // Only Null or a failed read becomes 1; a stored 0 stays 0. Errors other than NukError are
    // passed on.
    try {
        const QVariant days = GetSetupValue(database, QStringLiteral("BakaraTakeZudevu"));
        return days.isNull() ? 1 : days.toInt();
    } catch (const NukError &) {
        return 1;
    }
}

QString quantity(double value)
{
    return FormatFloatPattern(QStringLiteral("#,###0.###"), value);
}

// One Bakara row. The three flags are independent and choose which comparisons run; without any of
// them nothing is checked, whatever the mode.
struct TAllotment {
    // The overall limit, used by the klali check alone; the other two take theirs from BakaraMon.
    double kam = 0;
    // Compare the use of all dates with kam.
    bool klali = false;
    // Compare the use of the current month with that month's BakaraMon row.
    bool hodshi = false;
    // Compare the use of all dates with the sum of the BakaraMon rows up to the current month.
    bool miztaber = false;
    // Read from a different column for supplier orders and site orders, so one allotment can block
    // one kind and only warn on the other.
    int mode = 0;
};

// Runs the total, cumulative and monthly comparisons in that order. Reaching a limit exactly is
// allowed: with 100 allotted, 95 used and an old quantity of 10, a new 15 gives 100 and passes,
// while 16 gives 101 and is reported.
void checkAllotment(TDatabase *database, const QString &project, const QString &key, bool isGroup,
                    const TAllotment &a, double oldQuantity, double newQuantity, const QDateTime &month)
{
    if (a.mode >= 3)
        return;
    // The message comes before the exception because NukAbort itself is silent. In the warning
    // modes the lambda returns, so one allotment can show up to three messages.
    const auto report = [&](const QString &text) {
        ShowMsg(text);
        if (a.mode == 1)
            throw NukAbort();
    };
    const QString actual = BakaraActualSql(database, project, key, isGroup);
    // IsGrp belongs to the key, since items and groups share the table and may have the same code.
    // The derived table needs none of these binds, as its values are already literals.
    const TBinds keys{{QStringLiteral("Pr"), project},
                      {QStringLiteral("ItemGrp"), key},
                      {QStringLiteral("IsGrp"), isGroup ? 1 : 0},
                      {QStringLiteral("Mon"), month}};
    if (a.klali || a.miztaber) {
        const double total =
            SelectBound(database, QStringLiteral("SELECT SUM(COALESCE(Kam,0)) as Kam FROM ") + actual,
                        QStringLiteral("Kam"))
                .toDouble()
            - oldQuantity + newQuantity;
        if (a.klali && a.kam < total)
            report(QStringLiteral("כמות הזמנה כללית - ") + quantity(total) + QStringLiteral(" חורגת מכמות הקצבה - ")
                   + quantity(a.kam));
        // No monthly rows give a Null sum, read as 0, so any positive use then exceeds the
        // allotment.
        const double cumulative =
            SelectBound(database,
                        QStringLiteral("SELECT SUM(Kam) as Kam FROM BakaraMon WHERE Pr=:Pr AND ItemGrp=:ItemGrp AND "
                                       "IsGrp=:IsGrp AND Mon<=:Mon"),
                        QStringLiteral("Kam"), keys)
                .toDouble();
        if (a.miztaber && cumulative < total)
            report(QStringLiteral("כמות הזמנה מצטברת - ") + quantity(total) + QStringLiteral(" חורגת מכמות הקצבה - ")
                   + quantity(cumulative));
    }
    if (a.hodshi) {
        // The month of a use is compared by date: an order's time of day
        // does not take it out of its month.
        const double used =
            SelectBound(database,
                        QStringLiteral("SELECT SUM(Kam) as Kam FROM ") + actual + QStringLiteral(" WHERE CAST(")
                            + SqlMidMonth(QStringLiteral("Tar")) + QStringLiteral(" AS date)=CAST(:Mon AS date)"),
                        QStringLiteral("Kam"), {{QStringLiteral("Mon"), month}})
                .toDouble()
            - oldQuantity + newQuantity;
        // Matches by equality, so a month's row has to carry the 15th at midnight, as built in
        // CheckOrderQuantityLimits. Without a row the allotment is 0.
        const double allotted =
            SelectBound(database,
                        QStringLiteral("SELECT Kam FROM BakaraMon WHERE Pr=:Pr AND ItemGrp=:ItemGrp AND IsGrp=:IsGrp AND "
                                       "Mon=:Mon"),
                        QStringLiteral("Kam"), keys)
                .toDouble();
        if (allotted < used)
            report(QStringLiteral("כמות הזמנה חודשית - ") + quantity(used) + QStringLiteral(" חורגת מכמות הקצבה - ")
                   + quantity(allotted));
    }
}

// The allotment row of a key, when there is one.
bool readAllotment(TDatabase *database, const QString &project, const QString &key, bool isGroup,
                   bool supplierOrder, TAllotment &a)
{
    // Leaves the struct untouched when there is no row and sets all five fields when there is one,
    // so the caller can use the same struct for the item and then the group.
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT * FROM Bakara WHERE ItemGrp=:Item AND Pr=:Pr AND IsGrp=%1").arg(isGroup ? 1 : 0);
    q->ParamByName(QStringLiteral("Item")).SetAsString(key);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(project);
    q->Open();
    if (q->Eof())
        return false;
    a.kam = q->FieldByName(QStringLiteral("Kam")).AsFloat();
    a.klali = q->FieldByName(QStringLiteral("Klali")).AsInteger() != 0;
    a.hodshi = q->FieldByName(QStringLiteral("Hodshi")).AsInteger() != 0;
    a.miztaber = q->FieldByName(QStringLiteral("Miztaber")).AsInteger() != 0;
    a.mode = int(q->FieldByName(supplierOrder ? QStringLiteral("StopZudevUpk") : QStringLiteral("StopOrderAtar"))
                     .AsInteger());
    return true;
}

} // namespace

QString BakaraActualSql(TDatabase *database, const QString &project, const QString &key, bool isGroup)
{
    const QString p = SqlQuoted(project);
    const QString k = SqlQuoted(key);
    // The alias is b for deliveries, where the item is on the detail row, and a for orders. A
    // group stands for all the items listed under it in ItemsNukGrpsDet.
    const auto itemCondition = [&](const QString &alias) -> QString {
        if (isGroup)
            return QStringLiteral(" AND ") + alias
                   + QStringLiteral(".ItemNuk IN (SELECT Item FROM ItemsNukGrpsDet WHERE Grp=") + k + QLatin1Char(')');
        return QStringLiteral(" AND ") + alias + QStringLiteral(".ItemNuk=") + k;
    };
    // Converts to main-item units: 24 with a factor of 12 counts as 2. A Null or zero factor
    // counts as 1, which avoids a division by zero; without a supplier item KamAtar is taken as it
    // is.
    const QString perOrderFactor = QStringLiteral(
        "(CASE WHEN a.ItemSpk IS NULL THEN a.KamAtar ELSE a.Kam/(CASE WHEN COALESCE(a.FacSpkToNuk,0)=0 THEN 1 ELSE "
        "a.FacSpkToNuk END) END)");
    // Deliveries come first, then orders that no TmDet row refers to, so a delivered order is not
    // counted twice. UNION ALL is needed because UNION would merge two deliveries of equal date,
    // item and quantity. With 1 day, an order of 10:00 yesterday counts until 10:00 today. The
    // closing alias lets callers append a WHERE.
    return QStringList{
        QString(QStringLiteral("(SELECT a.Tar,b.ItemNuk,b.Kam/(CASE WHEN COALESCE(b.ItemNukFac,0)=0 THEN 1 ELSE b.ItemNukFac END) "
                       "as Kam FROM")),
        QStringLiteral("Tm a LEFT OUTER JOIN TmDet b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm)"),
        QString(QStringLiteral("WHERE a.Pr=") + p + itemCondition(QStringLiteral("b"))),
        QStringLiteral("UNION ALL"),
        QString(QStringLiteral("SELECT COALESCE(TarOrder,TarOrderAtar) as Tar,a.ItemNuk,") + perOrderFactor
                + QStringLiteral(" as Kam FROM")),
        QStringLiteral("Zudevu a LEFT OUTER JOIN TmDet b ON (a.Ord=b.Ord)"),
        QString(QStringLiteral("WHERE b.Ord IS NULL AND a.Pr=") + p + QStringLiteral(" AND a.TarOrderAtar+")
                + QString::number(orderDaysCounted(database)) + QStringLiteral("*INTERVAL '1 day'>=LOCALTIMESTAMP")
                + itemCondition(QStringLiteral("a"))),
        QStringLiteral(") BakaraBafoal")}
        .join(QLatin1Char('\t'));
}

void CheckOrderQuantityLimits(TDatabase *database, const QString &project, const QString &itemNuk,
                              const QDateTime &orderDate, bool supplierOrder, double newQuantity, int orderLine)
{
    Q_UNUSED(orderDate);
    // The expression has to stay the same as perOrderFactor in BakaraActualSql, or the subtraction
    // would not remove what the sum included. A line not stored yet gives 0.
    const double old =
        SelectBound(database,
                    QStringLiteral("SELECT (CASE WHEN a.ItemSpk IS NULL THEN a.KamAtar ELSE a.Kam/(CASE WHEN "
                                   "COALESCE(a.FacSpkToNuk,0)=0 THEN 1 ELSE a.FacSpkToNuk END) END) as Kam FROM Zudevu a "
                                   "WHERE Ord=:Ord"),
                    QStringLiteral("Kam"), {{QStringLiteral("Ord"), orderLine}})
            .toDouble();
    const QDate today = ServerNow(database).date();
    // Any day maps to the middle of its month: 3 March and 28 March both become 15 March 00:00.
    // The date is the server's, so workstations with different clocks agree.
    const QDateTime month(QDate(today.year(), today.month(), 15), QTime(0, 0));

    TAllotment allotment;
    if (readAllotment(database, project, itemNuk, false, supplierOrder, allotment))
        checkAllotment(database, project, itemNuk, false, allotment, old, newQuantity, month);
    const QVariant group = SelectBound(database, QStringLiteral("SELECT Grp FROM ItemsNukGrpsDet WHERE Item=:Item"),
                                       QStringLiteral("Grp"), {{QStringLiteral("Item"), itemNuk}});
    // Reached only when the item's own check did not abort. An item without a group has no second
    // check.
    if (group.isValid() && readAllotment(database, project, group.toString(), true, supplierOrder, allotment))
        checkAllotment(database, project, group.toString(), true, allotment, old, newQuantity, month);
}
