// The estimate summary workbook of the current contract.
#include "EstimateSummary.h"

#include "business/BoundSelect.h"
#include "core/data/SpeedQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/office/XlsxBook.h"

#include <QSettings>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

// Builds a workbook that sums a contract's costs by discipline, chapter and sub chapter, and keeps
// the two area captions in the settings. The costs are first gathered in temporary tables, one row
// per sub chapter, with each group's total and row count beside it. Those rows then fill an
// in-memory sheet, where the row counts become merged blocks, and the sheet goes to the file only
// when it is complete. The temporary tables must be filled in order, since later steps read
// columns set by earlier ones.
const char *const kSettingsGroup = "EstimateSummary";

// One cell as it will be written: a number, a text or nothing, and its look.
struct TCell
{
    QVariant value;
    TXlsxStyle style;
};

// Both corners are inclusive and 1-based like the sheet's rows and columns: 4,1,5,1 joins two
// cells of the first column.
struct TMerge
{
    int r1, c1, r2, c2;
};

class TSheet
{
public:
    // Asking for a cell creates it, so a cell that was only styled exists too and is written as a
    // blank. The reference stays valid while other cells are added, because map nodes do not move.
    TCell &at(int r, int c) { return m_cells[{r, c}]; }
    void set(int r, int c, const QVariant &v) { at(r, c).value = v; }
    void merge(int r1, int c1, int r2, int c2)
    {
        // A range of one cell is no merge.
        if (r1 != r2 || c1 != c2)
            m_merges.push_back({r1, c1, r2, c2});
    }
    // Both ends are inclusive. The function gets the existing style and may replace it whole or
    // change one property; values are left alone.
    void styleRange(int r1, int c1, int r2, int c2, const std::function<void(TXlsxStyle &)> &fn)
    {
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                fn(at(r, c).style);
    }
    // Merges go first and single cells second, since a merged number is put into its range only by
    // the second pass. Text already written by its merge is skipped there, while the other cells
    // of the range are written as blanks with their own style.
    void write(TXlsxBook &book)
    {
        // A merged text is written by its merge (it widens no column, as
        // Excel's auto-fit passes merged cells over); a merged number goes
        // into the merge's first cell after it.
        std::set<std::pair<int, int>> done;
        for (const TMerge &m : m_merges) {
            const TCell &first = at(m.r1, m.c1);
            const bool text = first.value.typeId() == QMetaType::QString;
            book.MergeRange(m.r1, m.c1, m.r2, m.c2, text ? first.value.toString() : QString(), first.style);
            if (text)
                done.insert({m.r1, m.c1});
        }
        for (const auto &[key, cell] : m_cells) {
            const auto [r, c] = key;
            if (done.count(key))
                continue;
            if (!cell.value.isValid() || cell.value.isNull())
                book.WriteBlank(r, c, cell.style);
            else if (cell.value.typeId() == QMetaType::QString)
                book.WriteString(r, c, cell.value.toString(), cell.style);
            else
                book.WriteNumber(r, c, cell.value.toDouble(), cell.style);
        }
    }

private:
    // Keyed by row, then column, so write goes through the sheet row by row from the left.
    std::map<std::pair<int, int>, TCell> m_cells;
    std::vector<TMerge> m_merges;
};

// A value divided, or nothing: a Null value, or a percentage of a total of 0
// (which has no meaning), stays empty.
QVariant divided(const QVariant &value, double by)
{
    if (!value.isValid() || value.isNull() || by == 0)
        return {};
    return value.toDouble() / by;
}

// A value of 50 in a total of 200 gives 25, so the result is already in percent and needs a plain
// number format, not Excel's percent format.
QVariant percent(const QVariant &value, double total)
{
    if (!value.isValid() || value.isNull() || total == 0)
        return {};
    return value.toDouble() / total * 100;
}

// Null becomes an invalid QVariant rather than 0, which divided, percent and write all carry
// through to an empty cell.
QVariant fieldValue(TSpeedQuery &q, const char *name)
{
    const TNukVariant &f = q.FieldByName(QLatin1String(name));
    return f.IsNull() ? QVariant() : QVariant(f.AsFloat());
}

} // namespace

// The default caption follows the interface language and is used only while no text is stored
// under the key.
QString TEstimateSummary::AreaFText()
{
    QSettings s;
    return s.value(QLatin1String(kSettingsGroup) + QStringLiteral("/AreaF"), LangText("Area 1", "שטח 1")).toString();
}

QString TEstimateSummary::AreaMText()
{
    QSettings s;
    return s.value(QLatin1String(kSettingsGroup) + QStringLiteral("/AreaM"), LangText("Area 2", "שטח 2")).toString();
}

// The keys must stay the same as those read by AreaFText and AreaMText, or the kept captions would
// not come back.
void TEstimateSummary::KeepAreaTexts(const QString &areaF, const QString &areaM)
{
    QSettings s;
    s.setValue(QLatin1String(kSettingsGroup) + QStringLiteral("/AreaF"), areaF);
    s.setValue(QLatin1String(kSettingsGroup) + QStringLiteral("/AreaM"), areaM);
}

// Without items the whole contract is summed; with a list, rows whose Sa is not in it, or is Null,
// are removed before any sum, so totals and percentages refer to the shown items only.
void TEstimateSummary::Write(TDM &dm, const std::optional<QStringList> &items, const QString &areaFText,
                             const QString &areaMText, const QString &path)
{
    const QString pr = CurrentText(dm.Tb_Tpr, "Pr"), tpr = CurrentText(dm.Tb_Tpr, "Tpr");
    const TBinds key{{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}};

    // Contract quantities of the contract's items (by space where it goes
    // by spaces), without resources or discounts, all months, all kinds.
    dm.FillItemQuantitiesTemp(QStringLiteral("TmpTkz0"), true, QString(), false, false, false, false, true, QDateTime(),
                              false);
    // The shown items of the filtered view, as one bound list.
    if (items)
        ExecBound(dm.DB, QStringLiteral("DELETE FROM TmpTkz0 WHERE Sa IS NULL OR NOT (Sa = ANY (CAST(:Items AS text[])))"),
                  {{QStringLiteral("Items"), SqlTextArray(*items)}});

    // One row here becomes one sheet row. The Tot columns hold group sums and the Cnt columns the
    // number of rows a group's merged cells must span.
    CreateTempTable(dm.DB, QStringLiteral("TmpTkzReport"),
                    QStringLiteral("Prk varchar(10),TatPrk varchar(10),Thum int,Alut float,TeurThum varchar(50),"
                                   "TeurPrk varchar(50),TeurTatPrk varchar(50),TotThum float,CntThum int,TotPrk float,"
                                   "CntPrk int,TotTatPrk float,CntTatPrk int"),
                    QString());
    const QString prk = dm.SqlPrkPart(QStringLiteral("a.Sa")), tatPrk = dm.SqlTatPrkPart(QStringLiteral("a.Sa"));
    // Each item adds KamHoz*Kam*Prc for every matching ctBpraz row: 10, 2 and 5 add 100. The inner
    // join leaves out items with no such row. The two code expressions must be the same in SELECT
    // and GROUP BY.
    ExecBound(dm.DB, QStringLiteral("INSERT INTO TmpTkzReport (Prk,TatPrk,Alut) SELECT ") + prk + QLatin1Char(',') + tatPrk
                         + QStringLiteral(",SUM(a.KamHoz*z.Kam*z.Prc) AS Alut FROM TmpTkz0 a INNER JOIN ctBpraz z "
                                          "ON (a.Pr=z.Pr AND a.Tpr=z.Tpr AND a.Sa=z.Sa) GROUP BY ")
                         + prk + QLatin1Char(',') + tatPrk);
    AnalyzeTempTable(dm.DB, QStringLiteral("TmpTkzReport"));
    // The order matters: Thum is set first because its description, totals and counts depend on
    // it. MAX(Teur) with GROUP BY leaves one description per code, so an update never has several
    // to choose from. IS NOT DISTINCT FROM lets rows without a Thum form a group of their own; a
    // plain = would leave them without total and count.
    ExecBoundEach(
        dm.DB,
        {QStringLiteral("UPDATE TmpTkzReport SET Thum=x.Thum FROM ctThumPrk x WHERE x.Pr=:Pr AND x.Tpr=:Tpr "
                        "AND x.Prk=TmpTkzReport.Prk"),
         QStringLiteral("UPDATE TmpTkzReport SET TeurThum=x.Teur FROM ctThumim x WHERE x.Pr=:Pr AND x.Tpr=:Tpr "
                        "AND x.Thum=TmpTkzReport.Thum"),
         QStringLiteral("UPDATE TmpTkzReport SET TeurPrk=x.Teur FROM (SELECT Pr,Tpr,Prk,MAX(Teur) AS Teur FROM ctPrk "
                        "WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 GROUP BY Pr,Tpr,Prk) x WHERE x.Prk=TmpTkzReport.Prk"),
         QStringLiteral("UPDATE TmpTkzReport SET TeurTatPrk=x.Teur FROM (SELECT Pr,Tpr,Prk,TatPrk,MAX(Teur) AS Teur "
                        "FROM ctTatPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 GROUP BY Pr,Tpr,Prk,TatPrk) x "
                        "WHERE x.Prk=TmpTkzReport.Prk AND x.TatPrk=TmpTkzReport.TatPrk"),
         QStringLiteral("UPDATE TmpTkzReport SET TotThum=x.Tot,CntThum=x.Cnt FROM (SELECT Thum,SUM(Alut) AS Tot,"
                        "COUNT(*) AS Cnt FROM TmpTkzReport GROUP BY Thum) x WHERE x.Thum IS NOT DISTINCT FROM "
                        "TmpTkzReport.Thum"),
         QStringLiteral("UPDATE TmpTkzReport SET TotPrk=x.Tot,CntPrk=x.Cnt FROM (SELECT Thum,Prk,SUM(Alut) AS Tot,"
                        "COUNT(*) AS Cnt FROM TmpTkzReport GROUP BY Thum,Prk) x WHERE x.Thum IS NOT DISTINCT FROM "
                        "TmpTkzReport.Thum AND x.Prk=TmpTkzReport.Prk")},
        key);

    // The base of every percentage. When it is 0, percent leaves the proportion cells empty.
    const double total =
        SelectBound(dm.DB, QStringLiteral("SELECT SUM(Alut) AS Tot FROM TmpTkzReport"), QStringLiteral("Tot")).toDouble();
    // An area that is not given counts as 1,000.
    auto area = [&](const char *column) {
        // The column name is put into the SQL text because a bind cannot stand for a name; it
        // comes only from the two literals below. Of several rows, the one with the lowest Num
        // counts.
        const double a = SelectBound(dm.DB,
                                     QStringLiteral("SELECT %1 AS A FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr ORDER BY Num LIMIT 1")
                                         .arg(QLatin1String(column)),
                                     QStringLiteral("A"), key)
                             .toDouble();
        return a == 0 ? 1000.0 : a;
    };
    const double sqM = area("SqM"), sqF = area("SqF");

    TSheet sheet;
    TXlsxStyle title;
    title.FontSize = 32;
    title.Center = true;
    sheet.at(2, 1).style = title;
    sheet.set(2, 1, LangText("Estimation Summary", "רכוז תחשיב"));
    sheet.merge(2, 1, 2, 15);

    TXlsxStyle head;
    head.Fill = QColor(255, 128, 128);
    head.Border = true;
    head.Center = true;
    head.Bold = true;
    sheet.styleRange(4, 1, 5, 15, [&](TXlsxStyle &s) { s = head; });
    // Top left cell, bottom right cell and caption of each head. The three-column heads cover one
    // column per level: sub chapter, chapter, discipline.
    const struct
    {
        int r, c, r2, c2;
        QString text;
    } heads[] = {{4, 1, 5, 1, LangText("Discipline", "תחום")},
                 {4, 2, 5, 2, LangText("Chapter", "פרק")},
                 {4, 3, 5, 3, LangText("Sub Chapter", "תת פרק")},
                 {4, 4, 5, 6, LangText("Cost", "עלות")},
                 {4, 7, 4, 12, LangText("Cost/Area", "עלות/שטח")},
                 {5, 7, 5, 9, areaFText},
                 {5, 10, 5, 12, areaMText},
                 {4, 13, 5, 15, LangText("Proportion [%]", "משקל [%]")}};
    for (const auto &h : heads) {
        sheet.set(h.r, h.c, h.text);
        sheet.merge(h.r, h.c, h.r2, h.c2);
    }

    auto rows = NewSpeedQuery(dm.DB);
    // Rows of one discipline, and of one chapter within it, must be adjacent, because each group
    // is merged downwards from its first row by its count.
    rows->SQL << QStringLiteral("SELECT * FROM TmpTkzReport ORDER BY Thum NULLS FIRST,Prk COLLATE \"C\",TatPrk COLLATE \"C\"");
    rows->Open();
    int r = 6;
    // Needed when the first group has no Thum: its invalid value would equal the initial one and
    // the group would not be started.
    bool first = true;
    QVariant thum, prkCode;
    TXlsxStyle body;
    body.VCenter = true;
    body.Border = true;
    // Shows whole numbers with separators, 1234.6 as 1,235, and shows nothing for 0.
    body.NumberFormat = QStringLiteral("#,###");
    // The start column picks the level: 4 for the sub chapter fills 4, 7, 10 and 13, 5 for the
    // chapter fills 5, 8, 11 and 14, and 6 for the discipline fills 6, 9, 12 and 15.
    auto writeFour = [&](int row, int column, const QVariant &amount) {
        // cost, per SqF, per SqM, percent: columns column, +3, +6, +9
        sheet.set(row, column, amount);
        sheet.set(row, column + 3, divided(amount, sqF));
        sheet.set(row, column + 6, divided(amount, sqM));
        sheet.set(row, column + 9, percent(amount, total));
    };
    for (; !rows->Eof(); rows->Next(), ++r) {
        const TNukVariant &thumField = rows->FieldByName(QStringLiteral("Thum"));
        const QVariant rowThum = thumField.IsNull() ? QVariant() : QVariant(thumField.AsInteger());
        const QString rowPrk = rows->FieldByName(QStringLiteral("Prk")).AsString();
        const bool newThum = first || rowThum != thum;
        if (newThum) {
            thum = rowThum;
            // At least 1, so that the merge below never ends above its own first row. A count of 3
            // at row 6 merges rows 6 to 8.
            const int count = qMax(1, rows->FieldByName(QStringLiteral("CntThum")).AsInteger());
            // The group's look reaches one row past it, as the workbook
            // always had it (the last group's reaches the total row).
            sheet.styleRange(r, 1, r + count, 15, [&](TXlsxStyle &s) { s = body; });
            sheet.set(r, 1, rows->FieldByName(QStringLiteral("TeurThum")).AsString());
            writeFour(r, 6, fieldValue(*rows, "TotThum"));
            for (int c : {1, 6, 9, 12, 15})
                sheet.merge(r, c, r + count - 1, c);
        }
        // A new discipline starts a new chapter block even if the code is unchanged, which also
        // covers a first row with an empty code.
        if (newThum || rowPrk != prkCode.toString()) {
            prkCode = rowPrk;
            const int count = qMax(1, rows->FieldByName(QStringLiteral("CntPrk")).AsInteger());
            sheet.set(r, 2, QString(rowPrk + QLatin1Char('-') + rows->FieldByName(QStringLiteral("TeurPrk")).AsString()));
            writeFour(r, 5, fieldValue(*rows, "TotPrk"));
            for (int c : {2, 5, 8, 11, 14})
                sheet.merge(r, c, r + count - 1, c);
        }
        first = false;
        sheet.set(r, 3, QString(rows->FieldByName(QStringLiteral("TatPrk")).AsString() + QLatin1Char('-')
                                + rows->FieldByName(QStringLiteral("TeurTatPrk")).AsString()));
        writeFour(r, 4, fieldValue(*rows, "Alut"));
    }
    // After the loop r is the row below the last one, or 6 when there were no rows.
    sheet.set(r, 1, LangText("Total", "סה\"כ"));
    // All three levels add up to the same total, so it is repeated in each cost column, with 100
    // in each proportion column unless the total is 0.
    for (int c : {4, 5, 6})
        writeFour(r, c, total);
    // Percentages with two decimals.
    for (int row = 6; row <= r; ++row)
        for (int c : {13, 14, 15})
            sheet.at(row, c).style.NumberFormat = QStringLiteral("0.00");

    TXlsxBook book(path);
    if (HebrewInterface)
        book.SetRightToLeft();
    // The widths are fitted after this, once the cells have their contents.
    sheet.write(book);
    book.AutoFitColumns();
    book.Close();
}
