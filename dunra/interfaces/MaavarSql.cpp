/*
 * Composes the SQL of the control transfer as text, without running it. sourceLines() selects the
 * lines of one source under the filter's conditions, and MaavarSelect() wraps that selection as
 * the subquery x and totals it, adds names or sorts it. Both kinds of source deliver the same
 * column names, so a wrapper need not know which one it reads. The caller must bind the parameters
 * that the chosen source and filter leave in the text.
 */
#include "MaavarSql.h"

#include "dunra/documents/BilledQuantity.h"

namespace Dunra {

// Any value other than 0 and 1 selects the remainder, including the -1 that a QButtonGroup returns
// when no button is checked.
TMaavarSource NoteSource(int kind)
{
    switch (kind) {
    case 0:
        return TMaavarSource::NotesUnlinked;
    case 1:
        return TMaavarSource::LinesUnlinked;
    default:
        return TMaavarSource::NotesRemainder;
    }
}

namespace {

// The source lines with Rm2's columns; a missing-resource selection keeps
// the lines without a resource instead of those of resources not "Adish".
QString sourceLines(TMaavarSource source, const TMaavarFilter &filter, bool missing)
{
    // The project condition always goes in first, so the list is not empty and WHERE is always
    // followed by something.
    QStringList where;
    where << (filter.Pr.isEmpty() ? QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE %1 AND IsMihraz=0)")
                                        .arg(filter.ActiveProjectsWhere)
                                  : QStringLiteral("a.Pr=:Pr"));
    QString select, from;
    const QString billedKam = BilledQuantitySql(QStringLiteral("a."));
    // An invoice line has no note number here, so Tm is a typed NULL that keeps the column list
    // equal to that of the notes. Quantity and price come from the billed expressions, and the
    // month is the invoice header's own.
    if (source == TMaavarSource::Invoices) {
        select = QStringLiteral("SELECT a.Pr,a.Spk,a.Hm,CAST(NULL AS varchar(20)) AS Tm,a.Ln,b.WorkMom,a.Item,a.Teur,"
                                "a.TeurYm,a.Sp,a.Mash,%1 AS Kam,%2 AS Prc,a.Fac,b.Tar")
                     .arg(billedKam, BilledPriceSql(QStringLiteral("a.")));
        from = QStringLiteral("FROM HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)");
        where << QStringLiteral("b.WorkMom<=:Mon");
    } else {
        QString kam = QStringLiteral("a.Kam");
        QString billed;
        switch (source) {
        case TMaavarSource::NotesUnlinked:
            // The left join followed by IS NULL keeps notes without a match. The test is per note:
            // if one of five lines is billed with the note's number, the other four are left out
            // too.
            billed = QStringLiteral("LEFT OUTER JOIN (SELECT DISTINCT Pr,Spk,Tm FROM HmDet WHERE Tm IS NOT NULL) b "
                                    "ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm)");
            where << QStringLiteral("b.Tm IS NULL");
            break;
        case TMaavarSource::LinesUnlinked:
            // The same test per line: with one of five lines billed, the other four stay. DISTINCT
            // keeps a line from being matched more than once.
            billed = QStringLiteral("LEFT OUTER JOIN (SELECT DISTINCT Pr,Spk,Tm,TmLn FROM HmDet WHERE Tm IS NOT NULL "
                                    "AND TmLn IS NOT NULL) b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm AND a.Ln=b.TmLn)");
            where << QStringLiteral("b.Tm IS NULL") << QStringLiteral("b.TmLn IS NULL");
            break;
        default:
            // Billed quantities are summed per note line before the join, so a line billed by two
            // invoices still gives one row. Invoice lines with a NULL TmLn match nothing, because
            // NULL equals no line number.
            billed = QStringLiteral("LEFT OUTER JOIN (SELECT Pr,Spk,Tm,TmLn,SUM(%1) AS Kam FROM HmDet WHERE Tm IS NOT NULL "
                                    "GROUP BY Pr,Spk,Tm,TmLn) b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm AND a.Ln=b.TmLn)")
                         .arg(BilledQuantitySql());
            // A line of 10 with 4 billed gives 6, and one never billed gives 10. A fully billed
            // line gives 0 and is dropped by the condition below, while one billed for 12 stays
            // with -2.
            kam = QStringLiteral("(COALESCE(a.Kam,0)-COALESCE(b.Kam,0))");
            where << QStringLiteral("(COALESCE(a.Kam,0)-COALESCE(b.Kam,0))<>0");
            break;
        }
        // The work month is derived from the note's date: 28 March becomes 15 March 00:00. Notes
        // of one month thus share one value, which the totals and the report's month group rely
        // on.
        select = QStringLiteral("SELECT a.Pr,a.Spk,CAST(NULL AS varchar(36)) AS Hm,a.Tm,a.Ln,"
                                "CAST(date_trunc('month',c.Tar)+INTERVAL '14 days' AS timestamp(0)) AS WorkMom,a.Item,"
                                "a.Teur,a.TeurYm,a.Sp,a.Mash,%1 AS Kam,a.Prc,a.Fac,c.Tar")
                     .arg(kam);
        from = QStringLiteral("FROM TmDet a INNER JOIN Tm c ON (a.Pr=c.Pr AND a.Spk=c.Spk AND a.Tm=c.Tm) ") + billed;
        where << QStringLiteral("c.Tar<=:Mon") << QStringLiteral("c.Tar>=:TmMonLimit");
    }
    // A left join, so a line with no resource, or with one not found in MashMasad, survives;
    // COALESCE then treats its missing Adish as 0.
    from += QStringLiteral(" LEFT OUTER JOIN MashMasad m ON (a.Mash=m.Mash)");
    if (missing)
        where << QStringLiteral("(a.Mash IS NULL OR a.Mash='')");
    else
        where << QStringLiteral("COALESCE(m.Adish,0)=0");
    if (filter.SkipCharged)
        where << QStringLiteral("a.TprLeHiyuv IS NULL");
    where << filter.Extra;
    // The conditions are joined with AND, so an entry that contains OR must bring its own
    // parentheses, as the missing-resource one does. This also holds for the filter's Extra.
    return select + QLatin1Char('\n') + from + QStringLiteral("\nWHERE ") + where.join(QStringLiteral(" AND "));
}

} // namespace

QString MaavarSelect(TMaavarSource source, TMaavarShape shape, const TMaavarFilter &filter)
{
    const QString lines = sourceLines(source, filter, shape == TMaavarShape::Missing);
    switch (shape) {
    // The factor applies to the quantity but not to the cost: Kam 10, Fac 2 and Prc 5 give a
    // quantity of 20 and a cost of 50. A NULL factor counts as 1, and NULL and empty resources
    // fall into one group.
    case TMaavarShape::Totals:
        return QStringLiteral("SELECT x.Pr,x.Spk,x.WorkMom AS Mon,COALESCE(x.Mash,'') AS Mash,"
                              "SUM(x.Kam*COALESCE(x.Fac,1)) AS Kam,SUM(x.Kam*x.Prc) AS Alut FROM (\n") +
               lines + QStringLiteral("\n) x GROUP BY x.Pr,x.Spk,x.WorkMom,COALESCE(x.Mash,'')");
    // Here a NULL resource or space becomes "*", in the select and in the grouping alike.
    case TMaavarShape::SpaceTotals:
        return QStringLiteral("SELECT x.Pr,x.Spk,x.WorkMom AS Mon,COALESCE(x.Mash,'*') AS Mash,COALESCE(x.Sp,'*') AS Sp,"
                              "SUM(x.Kam*COALESCE(x.Fac,1)) AS Kam,SUM(x.Kam*x.Prc) AS Alut FROM (\n") +
               lines + QStringLiteral("\n) x GROUP BY x.Pr,x.Spk,x.WorkMom,COALESCE(x.Mash,'*'),COALESCE(x.Sp,'*')");
    // The resource columns are typed NULLs, since these lines have no resource to name.
    case TMaavarShape::Missing:
        return QStringLiteral("SELECT x.Pr,CAST(p.Teur AS varchar(50)) AS TeurPr,x.Tm,x.Hm,x.Tar,x.Spk,"
                              "CAST(s.Name AS varchar(50)) AS SpkName,x.Item,x.Teur,x.TeurYm,x.Kam,x.Prc,"
                              "CAST(NULL AS varchar(6)) AS Mash,CAST(NULL AS varchar(30)) AS TeurMash,"
                              "CAST(NULL AS varchar(10)) AS YmMash,x.Ln,x.Fac FROM (\n") +
               lines + QStringLiteral("\n) x LEFT OUTER JOIN Pr p ON (p.Pr=x.Pr) LEFT OUTER JOIN Spk s ON (s.Spk=x.Spk)");
    // The names come through left joins, so a line without a matching name still prints. Notes
    // sort by date instead of WorkMom; as WorkMom follows from the date, each month's rows stay
    // together within a resource.
    case TMaavarShape::Report:
        return QStringLiteral("SELECT x.Pr,CAST(p.Teur AS varchar(50)) AS TeurPr,NULLIF(x.Mash,'') AS Mash,"
                              "y.Teur AS TeurMash,z.Teur AS TeurYmMash,x.WorkMom,x.Spk,CAST(s.Name AS varchar(50)) AS SpkName,"
                              "x.Hm,x.Tm,x.Tar,x.Item,x.Teur,x.TeurYm,x.Kam,x.Prc,x.Fac FROM (\n") +
               lines +
               QStringLiteral("\n) x LEFT OUTER JOIN Pr p ON (p.Pr=x.Pr) LEFT OUTER JOIN Spk s ON (s.Spk=x.Spk)"
                              " LEFT OUTER JOIN MashMasad y ON (y.Mash=x.Mash) LEFT OUTER JOIN YmMasad z ON (z.Ym=y.Ym)"
                              "\nORDER BY x.Pr,NULLIF(x.Mash,'') NULLS FIRST,") +
               (source == TMaavarSource::Invoices ? QStringLiteral("x.WorkMom,x.Spk,x.Hm,x.Item,x.Ln")
                                                  : QStringLiteral("x.Tar,x.Spk,x.Tm,x.Item,x.Ln"));
    case TMaavarShape::Lines:
        return QStringLiteral("SELECT x.Pr,x.Spk,x.Hm,x.Tm,x.Ln,x.WorkMom,x.Item,x.Teur,x.TeurYm,COALESCE(x.Sp,'*') AS Sp,"
                              "x.Mash,x.Kam,x.Prc,x.Fac FROM (\n") +
               lines + QStringLiteral("\n) x");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace Dunra
