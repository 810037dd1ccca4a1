// The bills summary of a project, one line per contract.
#include "RikuzHozim.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "platform/report/QRBand.h"
#include "platform/report/ReportItems.h"
#include "ui/reports/NukQuickRep.h"

#include <QList>
#include <QPair>

namespace {

// An invalid date or one at or before MinDate() means there is no lower limit. Sql and Open both
// rely on this test, so a start that counts as open adds neither a condition nor a parameter.
bool isFirst(const QDate &d) { return !d.isValid() || d <= MinDate(); }
// The mirror test for the end of a range: an invalid date or one from MaxSmallDate() onwards means
// there is no upper limit.
bool isLast(const QDate &d) { return !d.isValid() || d >= MaxSmallDate(); }
// The time of day is dropped, so any time on the MinDate() day still counts as an open start.
bool isFirst(const QDateTime &d) { return !d.isValid() || isFirst(d.date()); }
bool isLast(const QDateTime &d) { return !d.isValid() || isLast(d.date()); }

// The last produced bill of each contract of the project within the
// limits, with its retention.
QStringList billBlock(const QString &limits, const QString &alias)
{
    // The limits go inside the MAX(Num) subquery, so the highest bill number is picked among the
    // bills that meet them; tested afterwards, they would drop a contract whose newest bill is too
    // late instead of falling back to an earlier one. The retention is summed per bill before it
    // is joined, so the bill's row is not repeated. The outer join keeps contracts without a bill,
    // with nulls. Limits must begin with " AND", because the text is appended to a WHERE clause.
    return {QStringLiteral("LEFT OUTER JOIN"),
            QStringLiteral("  (SELECT a.*,c.Eikavon as TotEikavon FROM"),
            QStringLiteral("     ctHH a"),
            QStringLiteral("   INNER JOIN"),
            QStringLiteral("     (SELECT Pr,Tpr,MAX(Num) as Num FROM ctHH WHERE Pr=:Pr AND WasHufak=1") + limits
                + QStringLiteral(" GROUP BY Pr,Tpr) b"),
            QStringLiteral("   ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
            QStringLiteral("   LEFT OUTER JOIN"),
            QStringLiteral("     (SELECT Pr,Tpr,Num,SUM(Eikavon) as Eikavon FROM ctHH_Mdd_Rikuz GROUP BY Pr,Tpr,Num) c"),
            QStringLiteral("   ON (c.Pr=b.Pr AND c.Tpr=b.Tpr AND c.Num=b.Num)"),
            QStringLiteral("   WHERE a.Pr=:Pr) ") + alias,
            QStringLiteral("ON (a.Pr=") + alias + QStringLiteral(".Pr AND a.Tpr=") + alias + QStringLiteral(".Tpr)")};
}

// Both column sets built by Sql supply these names. Prepare uses the list twice: to give the
// fields their amount format and to find which grid columns are totalled. AhuzNizul is left out
// because adding percentages gives no meaningful total.
const char *const kAmountFields[] = {"TotRagil", "TotHarig", "TotKizuz", "TotTosefet", "TotDayar", "TotEikavon",
                                     "TotMikdamot", "Nuk_BtzBasis", "Nuk_Hit", "Shk", "TotMiztaber"};

} // namespace

bool TRikuzHozim::IsCumulative(const TFilter &filter)
{
    // Only the two starts decide; an end limit alone still gives cumulative figures, as of that
    // end.
    return isFirst(filter.fromMonth) && isFirst(filter.fromTar);
}

// The statement has one row per contract of the project: x holds the contract's own values by item
// kind, y the last bill up to the end limits, y2 the last bill before the start, and m the
// advances. The parameters vary with the filter, so Open must bind them under the same conditions
// as used here.
QStringList TRikuzHozim::Sql(const TDM &dm, const TFilter &filter)
{
    const bool cumulative = IsCumulative(filter);
    QStringList sql{QStringLiteral("SELECT a.Tpr,a.Teur,a.Hoz_KblName,a.Adish,a.Hoz_TTS,x.TotRagil,x.TotHarig,x.TotKizuz,"
                                   "x.TotTosefet,x.TotDayar")};
    // Cumulative figures are read straight from bill y. For a period, y2 is subtracted: a base of
    // 1000 in y and 600 in y2 shows 400, and when both are the same bill the result is 0. COALESCE
    // lets a missing y2 count as 0. Advances enter only the cumulative view; the period view
    // returns a typed null, so both statements have the same columns. A contract total of 0 gives
    // a null percentage instead of a division by zero.
    if (cumulative)
        sql << QStringLiteral("      ,y.Num,y.WorkMon,CAST(y.Sofi as varchar(10)) as Sofi,y.Nuk_BtzBasis as Nuk_BtzBasis,"
                              "y.Nuk_Hit as Nuk_Hit,(COALESCE(y.Nuk_BtzBasis,0)+COALESCE(y.Nuk_Hit,0)) as Shk")
            << QStringLiteral("      ,(COALESCE(y.TotMiztaber,0)+COALESCE(m.Tot,0)) as TotMiztaber")
            << QStringLiteral("      ,y.TotEikavon as TotEikavon")
            << QStringLiteral("      ,(CASE WHEN COALESCE(x.TotAll,0)=0 THEN Null ELSE y.Nuk_BtzBasis/x.TotAll*100 END) as "
                              "AhuzNizul,m.Tot as TotMikdamot");
    else
        sql << QStringLiteral("      ,y.Num,y.WorkMon,CAST(y.Sofi as varchar(10)) as Sofi,"
                              "(COALESCE(y.Nuk_BtzBasis,0)-COALESCE(y2.Nuk_BtzBasis,0)) as Nuk_BtzBasis,"
                              "(COALESCE(y.Nuk_Hit,0)-COALESCE(y2.Nuk_Hit,0)) as Nuk_Hit,"
                              "(COALESCE(y.Nuk_BtzBasis,0)+COALESCE(y.Nuk_Hit,0))-(COALESCE(y2.Nuk_BtzBasis,0)+"
                              "COALESCE(y2.Nuk_Hit,0)) as Shk")
            << QStringLiteral("      ,(COALESCE(y.TotMiztaber,0)-COALESCE(y2.TotMiztaber,0)) as TotMiztaber")
            << QStringLiteral("      ,(COALESCE(y.TotEikavon,0)-COALESCE(y2.TotEikavon,0)) as TotEikavon")
            << QStringLiteral("      ,(CASE WHEN COALESCE(x.TotAll,0)=0 THEN Null ELSE (COALESCE(y.Nuk_BtzBasis,0)-"
                              "COALESCE(y2.Nuk_BtzBasis,0))/x.TotAll*100 END) as AhuzNizul,"
                              "CAST(Null as float) as TotMikdamot");
    // With IsSp=1 the quantity is the item's sum from ctKam, otherwise the one on the ctKK row
    // itself.
    const QString quantity = QStringLiteral("(CASE WHEN a.IsSp=1 THEN c.Kam ELSE b.Kam END)");
    // Builds one total: the quantity is multiplied by 1 or 0 according to the item kind, so a
    // single grouped pass yields every kind's column side by side. Empty kinds means no such
    // factor, which gives TotAll, the divisor of the percentage. DoSikum is a factor too, so an
    // item with 0 there adds nothing.
    const auto sum = [&](const QString &kinds, const char *name) -> QString {
        QString q = quantity;
        if (!kinds.isEmpty())
            q += QStringLiteral("*(CASE WHEN b.Sug ") + kinds + QStringLiteral(" THEN 1 ELSE 0 END)");
        return QStringLiteral("SUM(") + dm.SqlAmount(q, QStringLiteral("b.prc")) + QStringLiteral("*CAST(b.DoSikum as int)) as ")
               + QLatin1String(name);
    };
    // Kinds 1 and 6 are added together as TotRagil. The ctKam rows are summed per item before the
    // join; joined singly, they would repeat the item's row and inflate the totals of contracts
    // that take their quantity from ctKK.
    sql << QStringLiteral("FROM") << QStringLiteral("  Tpr a") << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("  (SELECT a.Pr,a.Tpr,") + sum(QStringLiteral("IN (1,6)"), "TotRagil") + QLatin1Char(',')
               + sum(QStringLiteral("IN (2)"), "TotHarig") + QLatin1Char(',') + sum(QStringLiteral("IN (5)"), "TotKizuz")
               + QLatin1Char(',') + sum(QStringLiteral("=3"), "TotTosefet") + QLatin1Char(',')
               + sum(QStringLiteral("=4"), "TotDayar") + QLatin1Char(',') + sum(QString(), "TotAll")
        << QStringLiteral("   FROM") << QStringLiteral("     Tpr a") << QStringLiteral("   LEFT OUTER JOIN")
        << QStringLiteral("     ctKK b") << QStringLiteral("   ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)")
        << QStringLiteral("   LEFT OUTER JOIN")
        << QStringLiteral("     (SELECT Pr,Tpr,Num,Sa,SUM(Kam) as Kam FROM ctKam WHERE Pr=:Pr AND Num=0 GROUP BY Pr,Tpr,Num,Sa) c")
        << QStringLiteral("   ON (b.Pr=c.Pr AND b.Tpr=c.Tpr AND b.Num=c.Num AND b.Sa=c.Sa)");
    // This has to stay between the last join and the WHERE, since it extends the FROM clause for
    // the items' alias b.
    dm.AddLevelJoins(sql, QStringLiteral("b"));
    sql << QStringLiteral("   WHERE a.Pr=:Pr AND a.Num=0") << QStringLiteral("   GROUP BY a.Pr,a.Tpr) x")
        << QStringLiteral("ON (a.Pr=x.Pr AND a.Tpr=x.Tpr)");
    // Both end limits are written even when the filter leaves them open; Open then binds the
    // largest date. They are inclusive.
    sql << billBlock(QStringLiteral(" AND WorkMon<= :WorkMon2 AND Tar<= :Tar2"), QStringLiteral("y"));
    QString from;
    // Strictly before the start: with a start month of March, y2 is the last bill up to February,
    // so March's own bill falls inside the difference. With both starts set, a bill must precede
    // both.
    if (!isFirst(filter.fromMonth))
        from += QStringLiteral(" AND WorkMon< :WorkMon1");
    if (!isFirst(filter.fromTar))
        from += QStringLiteral(" AND Tar< :Tar1");
    sql << billBlock(from, QStringLiteral("y2"));
    sql << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("  (SELECT Pr,Tpr,SUM(Tot) as Tot FROM ctMikdamot WHERE Pr=:Pr AND Num=0 GROUP BY Pr,Tpr) m")
        << QStringLiteral("ON (a.Pr=m.Pr AND a.Tpr=m.Tpr)") << QStringLiteral("WHERE a.Pr=:Pr AND a.Num=0");
    // Without showIdle only contracts with Adish=0 are listed; with it, Prepare marks the others
    // by an asterisk before the code.
    if (!filter.showIdle)
        sql << QStringLiteral("AND a.Adish=0");
    // A kind outside 1 to 3 means all kinds. Open repeats this same test before binding Sug.
    if (filter.kind >= 1 && filter.kind <= 3)
        sql << QStringLiteral("AND a.Sug=:Sug");
    sql << QStringLiteral("ORDER BY a.Tpr");
    return sql;
}

// Loads the rows into the data module's GeneralQuery, for the project on Tb_Pr's current row. It
// must run before Prepare, which looks up this statement's fields there; giving GeneralQuery other
// SQL replaces the list.
void TRikuzHozim::Open(TDM &dm, const TFilter &filter)
{
    TQuery &q = *dm.GeneralQuery;
    q.Close();
    q.SetSQL(Sql(dm, filter));
    q.ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(dm.Tb_Pr, "Pr"));
    const QDate toMonth = isLast(filter.toMonth) ? MaxSmallDate() : filter.toMonth;
    // Qt turns the invalid QTime into midnight when the date is valid. A limit chosen by the user
    // is passed on with its own time of day.
    const QDateTime toTar = isLast(filter.toTar) ? QDateTime(MaxSmallDate(), QTime()) : filter.toTar;
    q.ParamByName(QStringLiteral("WorkMon2")).SetAsDateTime(QDateTime(toMonth, QTime()));
    q.ParamByName(QStringLiteral("Tar2")).SetAsDateTime(toTar);
    // WorkMon1 and Tar1 appear in the SQL only when their start is set, so these tests must stay
    // the same as those in Sql.
    if (!isFirst(filter.fromMonth))
        q.ParamByName(QStringLiteral("WorkMon1")).SetAsDateTime(QDateTime(filter.fromMonth, QTime()));
    if (!isFirst(filter.fromTar))
        q.ParamByName(QStringLiteral("Tar1")).SetAsDateTime(filter.fromTar);
    if (filter.kind >= 1 && filter.kind <= 3)
        q.ParamByName(QStringLiteral("Sug")).SetAsInteger(filter.kind);
    q.Open();
}

// With the first final bill numbered 5, bill 5 gives "+" and bill 7 gives "+2". A firstFinal of 0
// or less means there is none, and the mark is empty.
QString TRikuzHozim::FinalBillMark(int firstFinal, int num)
{
    if (firstFinal <= 0)
        return {};
    if (num <= firstFinal)
        return QStringLiteral("+");
    return QStringLiteral("+") + QString::number(num - firstFinal);
}

QString TRikuzHozim::AmountText(const QString &formatted)
{
    // The length counts separators and the sign: "1,234,567" has 9 characters and stays, while
    // "12,345,678" has 10 and becomes "12345678".
    if (formatted.size() <= 9)
        return formatted;
    QString text = formatted;
    return text.remove(QLatin1Char(','));
}

// Sets up the fields and grid columns for the rows Open has loaded, and returns the positions of
// the columns to total, joined by semicolons, as BuildReport needs them.
QString TRikuzHozim::Prepare(TDM &dm, TNukGrid &grid)
{
    TQuery &q = *dm.GeneralQuery;
    struct TColumnDef
    {
        const char *field;
        // In characters; 0 marks an amount column, which gets 11.
        int width;
        const char *english;
        const char *hebrew;
    };
    // The Part's order, from the reading side.
    static const TColumnDef columns[] = {
        {"Tpr", 8, "Code", "קוד"},           {"Teur", 24, "Description", "תאור"},   {"Hoz_KblName", 18, "Contractor", "שם קבלן"},
        {"Num", 4, "No.", "מס'"},            {"WorkMon", 7, "Month", "חודש"},       {"Sofi", 5, "Final", "סופי"},
        {"Hoz_TTS", 5, "שוטף", "שוטף"},      {"TotRagil", 0, "Regular", "רגיל"},    {"TotHarig", 0, "Exceptional", "חריג"},
        {"TotKizuz", 0, "קיזוז", "קיזוז"},   {"TotTosefet", 0, "Addition", "תוספת"}, {"TotDayar", 0, "Tenant", "דייר"},
        {"TotEikavon", 0, "Delay", "עכבון"}, {"TotMikdamot", 0, "Adv Pay", "מקדמה"}, {"Nuk_BtzBasis", 0, "Base", "בסיס"},
        {"Nuk_Hit", 0, "Increase", "התיקרויות"}, {"Shk", 0, "Total", "סה\"כ"},     {"TotMiztaber", 0, "Actual", "בפועל"},
        {"AhuzNizul", 9, "Completion %", "אחוז ניצול"},
    };
    // Everything is hidden first, so fields not in the table, such as Adish, stay out of view but
    // can still be read by the text handlers below.
    for (int i = 0; i < q.FieldCount(); ++i)
        q.Fields(i).Visible = false;
    QList<QPair<QString, int>> order;
    for (const TColumnDef &c : columns) {
        TField &f = q.FieldByName(QLatin1String(c.field));
        f.Visible = true;
        f.DisplayLabel = LangText(c.english, c.hebrew);
        if (c.width)
            f.DisplayWidth = c.width;
        // Seven grid units per character: the code's 8 characters give 56, an amount's 11 give 77.
        order << qMakePair(QString::fromLatin1(c.field), (c.width ? c.width : 11) * 7);
    }
    const QString amount = TDM::DigitsFormat(0);
    for (const char *name : kAmountFields) {
        TField &f = q.FieldByName(QLatin1String(name));
        f.DisplayFormat = amount;
        f.DisplayWidth = 11;
        // The handler does the formatting itself, so that AmountText can shorten the finished
        // text. A null stays blank instead of showing as zero.
        f.OnGetText = [](TField &field, QString &text, bool) {
            text = field.IsNull() ? QString() : TRikuzHozim::AmountText(FormatFloatPattern(field.DisplayFormat, field.AsFloat()));
        };
    }
    q.FieldByName(QStringLiteral("AhuzNizul")).DisplayFormat = QStringLiteral("#,##0.0");
    const QString pr = CurrentText(dm.Tb_Pr, "Pr");
    q.FieldByName(QStringLiteral("Tpr")).OnGetText = [&q](TField &f, QString &text, bool) {
        text = (q.FieldByName(QStringLiteral("Adish")).AsInteger() != 0 ? QStringLiteral("*") : QString()) + f.AsString();
    };
    q.FieldByName(QStringLiteral("WorkMon")).OnGetText = [](TField &f, QString &text, bool) {
        text = f.IsNull() ? QString() : MonthYearShortStr(f.Value());
    };
    TDM *module = &dm;
    // The project code is captured by value, so the names still belong to the listed project if
    // Tb_Pr moves to another row. The data module and the query are captured by address and must
    // outlive the handler.
    q.FieldByName(QStringLiteral("Hoz_KblName")).OnGetText = [module, pr, &q](TField &f, QString &text, bool) {
        text = f.AsString();
        // The bill's contractor; the contract's own when the bill's version
        // names none.
        const TField &num = q.FieldByName(QStringLiteral("Num"));
        if (!num.IsNull()) {
            QString name;
            module->BillKblName(pr, q.FieldByName(QStringLiteral("Tpr")).AsString(), name, int(num.AsInteger()));
            if (!name.isEmpty())
                text = name;
        }
    };
    // The field's own value is ignored: the mark is worked out from the row's bill number and the
    // contract's first final bill. A contract without a bill shows nothing.
    q.FieldByName(QStringLiteral("Sofi")).OnGetText = [module, pr, &q](TField &, QString &text, bool) {
        const TField &num = q.FieldByName(QStringLiteral("Num"));
        text = num.IsNull() ? QString()
                            : FinalBillMark(module->FirstFinalBillNumOf(pr, q.FieldByName(QStringLiteral("Tpr")).AsString()),
                                            int(num.AsInteger()));
    };
    // BuildReport runs Prepare again on the grid it is given, so an existing data source is reused
    // and the old columns are cleared before new ones are added.
    if (!grid.DataSource())
        grid.SetDataSource(new TDataSource(&grid));
    grid.DataSource()->SetDataSet(&q);
    grid.ClearColumns();
    for (const auto &[name, width] : order)
        grid.AddColumn(name, q.FieldByName(name).DisplayLabel, width);
    QStringList totals;
    // Positions are looked up by field name, so the totals follow if the column table is
    // reordered.
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        const QString field = grid.Columns(c).FieldName;
        for (const char *name : kAmountFields)
            if (field == QLatin1String(name))
                totals << QString::number(c);
    }
    grid.ApplyColumns();
    // The numbers are the first column of each heading, plus the end: 0-2 contract, 3-6 bill, 7-11
    // contract values, 12-17 completion values, 18 percentage. They are fixed, so adding or moving
    // a column in the table above means changing them too.
    grid.BuildSummaryPanels(nullptr,
                            LangText("Contract", "תת פרויקט") + QLatin1Char(';') + LangText("Bill", "חשבון")
                                + QLatin1Char(';') + LangText("Contract Values", "חוזה") + QLatin1Char(';')
                                + LangText("Completion Values", "שולם") + QLatin1Char(';')
                                + LangText("Completion %", "אחוז ניצול"),
                            QStringLiteral("0;3;7;12;18;19"));
    return totals.join(QLatin1Char(';'));
}

QString TRikuzHozim::Title(TDM &dm)
{
    return LangText("Bills Summary For Project - ", "רכוז חשבונות לפרויקט - ") + CurrentText(dm.Tb_Pr, "Teur");
}

std::unique_ptr<TNukQuickRep> TRikuzHozim::BuildReport(TDM &dm, TNukGrid &grid)
{
    // Prepare comes first because the report is built from the grid's columns and needs the total
    // positions it returns. The query must already be open.
    const QString totals = Prepare(dm, grid);
    // A4 landscape, the project's logo at the page start.
    auto report = BuildGridReport(&grid, Title(dm), QString(), totals, QString(), true, {}, {}, {}, true, true, false);
    // The totals follow the cells' rule: longer than 9 characters, no
    // thousands separators.
    if (TQRBand *summary = report->BandOf(TQRBandType::rbSummary))
        for (int i = 0; i < summary->ItemCount(); ++i)
            if (summary->Items(i).ItemKind() == TQRPrintable::Expr)
                static_cast<TQRCustomLabel &>(summary->Items(i)).OnPrint = [](TQRCustomLabel &, QString &text) {
                    text = AmountText(text);
                };
    return report;
}
