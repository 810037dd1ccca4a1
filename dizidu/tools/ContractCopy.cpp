/*
 * Copies items, structure or single values from one contract into another by SQL statements, one
 * transaction for each public call. A call first refuses bad options, then opens the transaction,
 * locks the target and works through temporary tables or direct updates. CopyItems stages its rows
 * in TmpKK, gives them the target's keys and codes, writes them to ctKK and then runs the helpers
 * for spaces, analyses, bids and structure, which all depend on TmpKK as it then stands.
 * CopyStructure shares writeLevel with it; CopyValues updates existing rows in place.
 */
#include "ContractCopy.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukParam.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ItemCodes.h"
#include "dizidu/tools/exchange/BoqImport.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"

#include <QLocale>

#include <cmath>

// ------------------------------------------------------------ space choice

QString TSpaceChoice::Condition(const QString &column) const
{
    // Gives an SQL condition on the given column, naming parameters that Bind fills. ByModel,
    // ByKind and All look the spaces up in tkzSp under the project pr, while Picked compares with
    // the bound list and does not ask tkzSp.
    switch (way) {
    case ByModel:
        return column + QStringLiteral(" IN (SELECT Sp FROM tkzSp WHERE Pr=:SpChoicePr AND Degem=:SpChoiceCode)");
    case ByKind:
        return column + QStringLiteral(" IN (SELECT Sp FROM tkzSp WHERE Pr=:SpChoicePr AND Sug=:SpChoiceCode)");
    case Picked:
        return column + QStringLiteral(" = ANY (CAST(:SpChoiceList AS text[]))");
    case All:
        break;
    }
    return column + QStringLiteral(" IN (SELECT Sp FROM tkzSp WHERE Pr=:SpChoicePr)");
}

void TSpaceChoice::Bind(TNukParams &params) const
{
    // Sets all three parameters whatever the way is, though one condition names at most two of
    // them. A code that is not a number becomes 0 through toInt.
    params.ParamByName(QStringLiteral("SpChoicePr")).SetAsString(pr);
    params.ParamByName(QStringLiteral("SpChoiceCode")).SetAsInteger(code.toInt());
    params.ParamByName(QStringLiteral("SpChoiceList")).SetAsString(SqlTextArray(picked));
}

// ------------------------------------------------------- factor and digits

namespace {

// Copies (and imports) into one contract run one after the other: the
// second waits here, inside its transaction, and then reads what the first
// wrote, so no item is lost or refused as a duplicate of the other's.
void lockTarget(TDM &dm, const QString &pr, const QString &tpr)
{
    ExecSql(dm.DB, TBoqImport::ContractLockSql(pr, tpr));
}

[[noreturn]] void refuse(TDM &dm, const QString &english, const QString &hebrew)
{
    // Shows the message in the interface's language and leaves by exception, so callers need no
    // return after it. Thrown inside a transaction, it skips the commit.
    dm.Ui().ShowMessage(LangText(english, hebrew));
    throw NukAbort();
}

} // namespace

TFactorRounding TFactorRounding::Parse(TDM &dm, const QString &factorText, const QString &roundingText,
                                       const QString &englishName, const QString &hebrewName)
{
    // Turns the two texts typed by the user into numbers, or refuses with a message that names the
    // value concerned. An empty factor is refused, since it is no number; an empty precision means
    // no rounding, which differs from "0", rounding to whole numbers.
    TFactorRounding r;
    const QString factor = factorText.trimmed(), digits = roundingText.trimmed();
    bool ok = false;
    r.factor = QLocale::c().toDouble(factor, &ok);
    if (!ok || !std::isfinite(r.factor))
        refuse(dm, englishName + QStringLiteral(": the factor \"") + factorText + QStringLiteral("\" is not a number."),
               hebrewName + QStringLiteral(": המקדם \"") + factorText + QStringLiteral("\" אינו מספר."));
    if (!digits.isEmpty()) {
        // Negative digits round to the left of the point: 1234 with -2 becomes 1200.
        const int d = QLocale::c().toInt(digits, &ok);
        if (!ok || d < -10 || d > 10)
            refuse(dm,
                   englishName + QStringLiteral(": the precision \"") + roundingText
                       + QStringLiteral("\" must be a whole number of digits from -10 to 10."),
                   hebrewName + QStringLiteral(": העיגול \"") + roundingText
                       + QStringLiteral("\" חייב להיות מספר ספרות שלם בין 10- ל-10."));
        r.digits = d;
    }
    // Compares the text, not the number: "1" without a precision lets callers leave the UPDATE
    // out, while "1.0" still counts as applying and multiplies by one.
    r.applies = factor != QLatin1String("1") || r.digits.has_value();
    return r;
}

QString TFactorRounding::Expression(const QString &value, const QString &prefix) const
{
    // The value is put into the SQL as it stands, so it must be a column or an expression, never
    // user text. For Prc with the prefix Prc the product is Prc*CAST(:PrcF AS double precision). A
    // NULL value stays NULL.
    const QString product = value + QStringLiteral("*CAST(:") + prefix + QStringLiteral("F AS double precision)");
    if (!digits)
        return product;
    // PostgreSQL has round with a digit count for numeric only, hence the cast of the double
    // product. With factor 1.1 and 1 digit, 123.456 gives 135.8016 and is stored as 135.8.
    return QStringLiteral("round(CAST(") + product + QStringLiteral(" AS numeric),CAST(:") + prefix
           + QStringLiteral("D AS integer))");
}

void TFactorRounding::Bind(TNukParams &params, const QString &prefix) const
{
    // The prefix must be the one given to Expression. D is set to 0 when there is no precision;
    // Expression does not name it then, so the 0 causes no rounding.
    params.ParamByName(prefix + QStringLiteral("F")).SetAsFloat(factor);
    params.ParamByName(prefix + QStringLiteral("D")).SetAsInteger(digits.value_or(0));
}

// ------------------------------------------------------------------ helpers

namespace {

QString formatText(const TItemCodeLayout &l)
{
    // The widths of building, chapter, sub-chapter and item, such as 2/2/1/4, for the refusal
    // messages.
    return QStringLiteral("%1/%2/%3/%4").arg(l.MivneWidth()).arg(l.PrkWidth()).arg(l.TatPrkWidth()).arg(l.SaWidth());
}

// The column list of a table and the same list selecting into another
// contract: Pr and Tpr become the target's parameters, every other column
// is taken by name (no reliance on the columns' order).
struct TColumns
{
    QString list;
    QString intoTarget(const QString &prefix = QString()) const
    {
        // With the prefix "a." the list Pr,Tpr,Num,Sa becomes :ToPr,:ToTpr,a.Num,a.Sa. The order
        // stays that of list, so the result fits an INSERT that names list as its columns. The
        // names must come without spaces around the commas, or Pr and Tpr would not be recognised
        // and the source's keys would be copied.
        QStringList out;
        for (const QString &c : list.split(QLatin1Char(','))) {
            if (c.compare(QLatin1String("Pr"), Qt::CaseInsensitive) == 0)
                out << QStringLiteral(":ToPr");
            else if (c.compare(QLatin1String("Tpr"), Qt::CaseInsensitive) == 0)
                out << QStringLiteral(":ToTpr");
            else
                out << prefix + c;
        }
        return out.join(QLatin1Char(','));
    }
    QString prefixed(const QString &prefix) const
    {
        // Unlike intoTarget, this leaves Pr and Tpr as columns: it is for staging rows that
        // already carry the target's keys.
        QStringList out;
        for (const QString &c : list.split(QLatin1Char(',')))
            out << prefix + c;
        return out.join(QLatin1Char(','));
    }
};

// Rows of the target (alias c) whose item the target no longer has. The
// target's codes are read once into a hashed set: the items were just
// written, so the planner's figures for them are stale, and a correlated
// look-up planned as a loop over every target item ran for minutes at
// 10,000 items. A row without a code goes, as it would with NOT EXISTS.
QString notInTargetItems()
{
    // IN gives NULL for a NULL c.Sa; COALESCE makes that false and NOT then selects the row. The
    // condition does not narrow c itself, so the caller must also ask for the target's Pr and Tpr,
    // or rows of other contracts would be deleted.
    return QStringLiteral("NOT COALESCE(c.Sa IN (SELECT b.Sa FROM ctKK b WHERE b.Pr=:ToPr AND b.Tpr=:ToTpr AND b.Num=0),"
                          "false)");
}

QString stagingTable(const QString &name, const QString &like, const QString &extra = QString())
{
    // A temporary table lives as long as the session, so one left by an earlier copy on this
    // connection has to be dropped before CREATE. The pg_temp prefix keeps the DROP away from a
    // permanent table of the same name. LIKE takes over the columns of the real table, and extra
    // adds one more after them.
    return QStringLiteral("DROP TABLE IF EXISTS pg_temp.") + name.toLower() + QStringLiteral("; CREATE TEMP TABLE ")
           + name + QStringLiteral(" (LIKE ") + like + QStringLiteral(")") + QStringLiteral(";")
           + (extra.isEmpty() ? QString() : QStringLiteral(" ALTER TABLE ") + name + QStringLiteral(" ADD ") + extra + QLatin1Char(';'));
}

} // namespace

TContractCopy::TContractCopy(TDM &dm) : m_dm(dm) {}

void TContractCopy::exec(const QStringList &sql, const std::function<void(TNukParams &)> &bind)
{
    // Runs one statement, given as lines of SQL. Pass nullptr as bind for SQL without parameters.
    // StatementCount rises only after ExecSQL has returned; queries that read rows do not come
    // through here and are counted, where they are, by their own code.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL = sql;
    if (bind)
        bind(q->Parameters);
    q->ExecSQL();
    ++StatementCount;
}

void TContractCopy::step(const QString &name)
{
    // AfterStep runs inside the transaction, before the commit even at the last step. What it is
    // told about is not yet final, and an exception from it keeps the copy from being committed.
    if (AfterStep)
        AfterStep(name);
}

// ------------------------------------------------------------ items (copy)

void TContractCopy::CopyItems(const TCopyItemsOptions &o)
{
    // The order is strict: refusals that need no staged rows, then the transaction and lock, then
    // TmpKK with the source's rows under the target's Pr and Tpr. Prices, codes and factors are
    // worked out in TmpKK before ctKK is written, and the helpers come last because they compare
    // with the items ctKK then holds.
    StatementCount = 0;
    TDM &dm = m_dm;
    // An empty list without allItems would stage nothing, and deleteMissing would then remove all
    // the target's items of Num 0.
    if (!o.allItems && o.items.isEmpty())
        refuse(dm, QStringLiteral("No Items Were Selected."), QStringLiteral("סעיפים לא נבחרו."));
    const TItemCodeLayout from = dm.CodeLayoutOf(o.fromPr, o.fromTpr), to = dm.CodeLayoutOf(o.toPr, o.toTpr);
    // A forced part must be exactly as wide as its level in the source and
    // in the target.
    const auto checkForced = [&](const std::optional<QString> &value, int fromWidth, int toWidth, const char *hebrew,
                                 const char *english, const char *hebrewTarget) {
        // No value means that the level is not forced. An empty string is a value and passes only
        // where the level's width is 0.
        if (!value)
            return;
        if (value->size() != fromWidth)
            refuse(dm, QString::fromUtf8(hebrew) + QString::number(fromWidth),
                   QString::fromUtf8(hebrew) + QString::number(fromWidth));
        if (value->size() != toWidth)
            refuse(dm, QString::fromUtf8(english).arg(toWidth), QString::fromUtf8(hebrewTarget).arg(toWidth));
    };
    const TFactorRounding prc = TFactorRounding::Parse(dm, o.prcFactor, o.prcRounding, QStringLiteral("Prices"),
                                                       QStringLiteral("מחירים"));
    // Quantity texts are read only when quantities are copied, so what is left in those fields
    // cannot stop another kind of copy.
    const TFactorRounding qty = o.quantities ? TFactorRounding::Parse(dm, o.qtyFactor, o.qtyRounding,
                                                                      QStringLiteral("Quantities"), QStringLiteral("כמויות"))
                                             : TFactorRounding();
    // Analyses need a right of their own, asked before anything is written, so a user without it
    // does not get a copy done by half.
    if (o.analyses && !dm.Ui().HasRight(dm.DB, QStringLiteral("UpdateBpraz")))
        refuse(dm, QStringLiteral("You don't have permission to update estimations."),
               QStringLiteral("אין לך הרשאה לעדכון תחשיב."));
    checkForced(o.forceMivne, from.MivneWidth(), to.MivneWidth(), "מספר התוים באילוץ מבנה חייב להיות - ",
                "Building Code Format - %1 Digits", "קוד המבנה חייב להכיל %1 תוים.");
    checkForced(o.forcePrk, from.PrkWidth(), to.PrkWidth(), "מספר התוים באילוץ פרק חייב להיות - ",
                "Chapter Code Format - %1 Digits", "קוד הפרק חייב להכיל %1 תוים.");
    checkForced(o.forceTatPrk, from.TatPrkWidth(), to.TatPrkWidth(), "מספר התוים באילוץ תת פרק חייב להיות - ",
                "Sub Chapter Code Format - %1 Digits", "קוד תת הפרק חייב להכיל %1 תוים.");
    // Asked of the target alone, because the statements that change permanent tables are all
    // limited to ToPr and ToTpr.
    dm.Contracts->CheckContractEditableOf(o.toPr, o.toTpr);
    // Both formats measured alike: the width of the stored codes.
    const int oldLen = from.CodeLen(), newLen = to.CodeLen();
    // A shorter target code would have to lose digits, and two items could then fall on one code.
    // Equal or longer targets go on to the widening rules.
    if (newLen < oldLen)
        refuse(dm, QStringLiteral("Source item format differ from destination format."),
               QStringLiteral("מספר הספרות של קוד הסעיף ביעד קטן מבמקור. לא ניתן להעתיק."));
    if (from.withMivne && !to.withMivne)
        refuse(dm, QStringLiteral("תת פרויקט המקור כולל מבנה בקידוד הסעיפים. נא עדכן את קידוד הסעיף בתת פרויקט היעד בהתאם."),
               QStringLiteral("תת פרויקט המקור כולל מבנה בקידוד הסעיפים. נא עדכן את קידוד הסעיף בתת פרויקט היעד בהתאם."));
    // The widening puts its zeros after the fourth and the fifth character:
    // the layout building 2, chapter 2, sub-chapter 1. Another layout would
    // get its zeros inside a level.
    const int widen = newLen - oldLen;
    // Without widening, the level widths are not compared here: two formats of the same total
    // length pass, and the codes are taken over as they are.
    if (widen > 0 && (from.MivneWidth() != 2 || from.PrkWidth() != 2 || from.TatPrkWidth() != 1))
        refuse(dm,
               QStringLiteral("The source item format (") + formatText(from)
                   + QStringLiteral(") cannot be widened to the destination format (") + formatText(to) + QStringLiteral(")."),
               QStringLiteral("לא ניתן להרחיב את קוד הסעיף ממבנה המקור (") + formatText(from)
                   + QStringLiteral(") למבנה היעד (") + formatText(to) + QStringLiteral(")."));
    // Whether each side keeps its quantities by spaces decides the path of Kam: from the items,
    // from one chosen space, or through copySpaceQuantities.
    const bool sourceBySpaces = dm.IsSpaceContractOf(o.fromPr, o.fromTpr, 0);
    const bool targetBySpaces = dm.IsSpaceContractOf(o.toPr, o.toTpr, 0);
    std::optional<double> bidderDiscount;
    if (o.bidder) {
        auto q = NewSpeedQuery(dm.DB);
        // A bidder without a discount counts as 0 percent. A missing row is another matter: that
        // bidder is not in the source's comparison, and the copy is refused.
        q->SQL << QStringLiteral("SELECT COALESCE(HanKbl,0) AS Han FROM ctHashvaaKblList WHERE Pr=:Pr AND Tpr=:Tpr AND Kbl=:Kbl");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(o.fromPr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(o.fromTpr);
        q->ParamByName(QStringLiteral("Kbl")).SetAsInteger(*o.bidder);
        q->Open();
        if (q->Eof())
            refuse(dm, QStringLiteral("Please select a contractor of the proposals comparison."),
                   QStringLiteral("נא לבחור קבלן מהשוואת ההצעות."));
        bidderDiscount = q->FieldByName(QStringLiteral("Han")).AsFloat();
    }

    // One binder serves all the statements of this method, so it sets more than a single one
    // names. Unset options are bound as an empty text or 0, which has no effect, because the SQL
    // that names them is built only when the option is set.
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromPr")).SetAsString(o.fromPr);
        p.ParamByName(QStringLiteral("FromTpr")).SetAsString(o.fromTpr);
        p.ParamByName(QStringLiteral("ToPr")).SetAsString(o.toPr);
        p.ParamByName(QStringLiteral("ToTpr")).SetAsString(o.toTpr);
        p.ParamByName(QStringLiteral("ToSp")).SetAsString(o.toSp);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(o.items));
        if (o.spaces)
            o.spaces->Bind(p);
        prc.Bind(p, QStringLiteral("Prc"));
        qty.Bind(p, QStringLiteral("Qty"));
        p.ParamByName(QStringLiteral("ForceMivne")).SetAsString(o.forceMivne.value_or(QString()));
        p.ParamByName(QStringLiteral("ForcePrk")).SetAsString(o.forcePrk.value_or(QString()));
        p.ParamByName(QStringLiteral("ForceTatPrk")).SetAsString(o.forceTatPrk.value_or(QString()));
        p.ParamByName(QStringLiteral("Kbl")).SetAsInteger(o.bidder.value_or(0));
        p.ParamByName(QStringLiteral("Han")).SetAsFloat(bidderDiscount.value_or(0));
    };
    // The list holds source codes, so this filter belongs on the source's rows, before any
    // recoding.
    const QString items = o.allItems ? QString() : QStringLiteral(" AND Sa = ANY (CAST(:Items AS text[]))");

    // The refusals above leave the data untouched. From here on an exception leaves the method
    // before t.commit(), and the lock must be taken inside the transaction to cover the reads and
    // writes that follow.
    DbTransaction t(RequireConnection(dm.DB));
    lockTarget(dm, o.toPr, o.toTpr);
    // Read from ctKK, so the list does not contain SaOrg. The same list serves the staging and the
    // final INSERT, which keeps the extra column out of ctKK.
    const TColumns kk{TableColumnList(dm.DB, QStringLiteral("ctKK"))};
    exec({stagingTable(QStringLiteral("TmpKK"), QStringLiteral("ctKK"), QStringLiteral("SaOrg varchar(20)"))}, bind);
    // The rows get the target's Pr and Tpr at once but still have the source's codes. Since they
    // are copies, source and target may be the same contract.
    exec({QStringLiteral("INSERT INTO TmpKK (") + kk.list + QLatin1Char(')'),
          QStringLiteral("SELECT ") + kk.intoTarget() + QStringLiteral(" FROM ctKK"),
          QStringLiteral("WHERE Pr=:FromPr AND Tpr=:FromTpr AND Num=0") + items},
         bind);
    // Autovacuum does not analyze temporary tables, so without this the planner would have to
    // guess the size of TmpKK in the joins below.
    exec({QStringLiteral("ANALYZE TmpKK")}, nullptr);
    step(QStringLiteral("staged"));
    // One source space into a target without spaces: that space's quantity.
    if (o.quantities && sourceBySpaces && !targetBySpaces && o.spaces && o.spaces->SingleSpaceChosen())
        exec({QStringLiteral("UPDATE TmpKK SET Kam=k.Kam FROM ctKam k"),
              QStringLiteral("WHERE k.Sa=TmpKK.Sa AND k.Pr=:FromPr AND k.Tpr=:FromTpr AND k.Num=0 AND ")
                  + o.spaces->Condition(QStringLiteral("k.Sp"))},
             bind);
    // The prices, the control quantities (never copied), the bidder's
    // prices and the source codes, in one statement.
    QString set = QStringLiteral("UPDATE TmpKK SET SaOrg=Sa,tkz_LoLekishur=0,KamM=Null,KamM_IsSofi=0");
    // The contract's prices are cleared for a bidder too: an item the bidder did not price then
    // arrives without a price instead of with the contract's.
    if (!o.prices || o.bidder)
        set += QStringLiteral(",Prc=Null");
    // SaOrg must be filled before the codes change. It is what later ties a recoded item to its
    // source rows in the spaces, analyses, bids and structure.
    exec({set}, bind);
    // Takes the bidder's price less the discount: 200 with a discount of 5 gives 200*(100-5)/100 =
    // 190. It has to run before the recoding, since ctHashvaaPrc is matched by the source's code.
    if (o.bidder)
        exec({QStringLiteral("UPDATE TmpKK SET Prc=x.Prc FROM"),
              QStringLiteral("(SELECT Sa,PrcKbl*(100-CAST(:Han AS double precision))/100 as Prc FROM ctHashvaaPrc "
                             "WHERE Pr=:FromPr AND Tpr=:FromTpr AND Kbl=:Kbl) x"),
              QStringLiteral("WHERE TmpKK.Sa=x.Sa")},
             bind);
    // New codes: forced parts, then the widening zeros.
    const bool recoded = o.forceMivne || o.forcePrk || o.forceTatPrk || widen != 0;
    // Passed on to copySpaceQuantities, which must translate its codes by SaOrg in the same cases.
    if (recoded) {
        // A level that is not forced is cut out of the old code by the source's layout, so that
        // joining the four parts gives the old code again except for the forced ones. In the
        // layout 2/2/1/4, forcing chapter 07 turns 010230040 into 010730040.
        const QString mivne = o.forceMivne ? QStringLiteral("CAST(:ForceMivne AS text)") : SqlMivnePart(from, QStringLiteral("Sa"));
        const QString prk = o.forcePrk ? QStringLiteral("CAST(:ForcePrk AS text)") : SqlPrkPart(from, QStringLiteral("Sa"));
        const QString tatPrk = o.forceTatPrk ? QStringLiteral("CAST(:ForceTatPrk AS text)") : SqlTatPrkPart(from, QStringLiteral("Sa"));
        QString code = mivne + QStringLiteral("||") + prk + QStringLiteral("||") + tatPrk + QStringLiteral("||")
                       + SqlSaPart(from, QStringLiteral("Sa"));
        exec({QStringLiteral("UPDATE TmpKK SET Sa=") + code}, bind);
        // Two or more extra digits: one zero goes before the sub-chapter, one before the item
        // number, and the rest to the end. With widen 2, 010230040 is split into 0102, 3 and 0040
        // and becomes 01020300040; with widen 3 it gets one more 0 at the end. A single extra
        // digit widens the sub-chapter alone, giving 0102030040.
        if (widen >= 2)
            exec({QStringLiteral("UPDATE TmpKK SET Sa=LEFT(Sa,4)||'0'||SUBSTRING(Sa,5,1)||'0'||SUBSTRING(Sa,6,99)||REPEAT('0',")
                  + QString::number(widen - 2) + QLatin1Char(')')},
                 bind);
        else if (widen == 1)
            exec({QStringLiteral("UPDATE TmpKK SET Sa=LEFT(Sa,4)||'0'||SUBSTRING(Sa,5,99)")}, bind);
        // Forcing two items onto one code would lose one of them.
        auto q = NewSpeedQuery(dm.DB);
        // Forcing building 05 makes both 010230040 and 020230040 into 050230040. The check looks
        // at the staged rows, before the target is touched. The C collation makes the reported
        // code the same under any database locale.
        q->SQL << QStringLiteral("SELECT Sa FROM TmpKK GROUP BY Sa HAVING COUNT(*)>1 ORDER BY Sa COLLATE \"C\" LIMIT 1");
        q->Open();
        ++StatementCount;
        if (!q->Eof()) {
            // The codes are already in the target's format here, hence the layout to and not from.
            const QString shown = FormatItemCode(to, q->FieldByName(QStringLiteral("Sa")).AsString());
            refuse(dm, QStringLiteral("The forced code parts give two items the code ") + shown + QLatin1Char('.'),
                   QStringLiteral("האילוץ נותן לשני סעיפים את אותו הקוד ") + shown + QLatin1Char('.'));
        }
    }
    step(QStringLiteral("recoded"));
    // The factor works on whatever price is staged by now, the contract's or the bidder's after
    // discount. Items without a price keep none.
    if (prc.applies)
        exec({QStringLiteral("UPDATE TmpKK SET Prc=") + prc.Expression(QStringLiteral("Prc"), QStringLiteral("Prc"))}, bind);
    // Without quantities Kam is emptied, so items new to the target arrive with no quantity; those
    // it already has get their own back just below.
    if (!o.quantities)
        exec({QStringLiteral("UPDATE TmpKK SET Kam=Null")}, bind);
    else if (qty.applies)
        exec({QStringLiteral("UPDATE TmpKK SET Kam=") + qty.Expression(QStringLiteral("Kam"), QStringLiteral("Qty"))}, bind);
    // What is not copied stays as the target's existing item has it.
    if (!o.quantities || !o.prices) {
        // Needed because overwriting deletes the target's row and inserts the staged one: values
        // that are not copied must first be fetched into TmpKK. It runs after the recoding, to
        // meet the target's codes, and after the factors, so the target's own price or quantity is
        // not multiplied.
        QStringList keep;
        if (!o.quantities)
            keep << QStringLiteral("Kam=x.Kam,KamM=x.KamM,KamM_IsSofi=x.KamM_IsSofi");
        if (!o.prices)
            keep << QStringLiteral("Prc=x.Prc");
        exec({QStringLiteral("UPDATE TmpKK SET ") + keep.join(QLatin1Char(',')) + QStringLiteral(" FROM ctKK x"),
              QStringLiteral("WHERE x.Num=0 AND TmpKK.Pr=x.Pr AND TmpKK.Tpr=x.Tpr AND TmpKK.Sa=x.Sa")},
             bind);
    }
    // Stands for "the target has this item"; the query around it must give TmpKK the alias b.
    const QString inTarget = QStringLiteral("(SELECT 1 FROM ctKK a WHERE a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Num=b.Num)");
    // Has to come before TmpKK is thinned out below. With overwrite off, staged items that the
    // target already has are dropped from TmpKK, and a later delete would take exactly those for
    // missing ones and remove them.
    if (o.deleteMissing && o.writeItems)
        exec({QStringLiteral("DELETE FROM ctKK a WHERE a.Pr=:ToPr AND a.Tpr=:ToTpr AND a.Num=0"),
              QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TmpKK b WHERE a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Num=b.Num)")},
             bind);
    // add and overwrite together choose what stays in TmpKK. With add off, only items the target
    // has remain; with overwrite off and items written, only those it lacks. With both off nothing
    // remains, and the helpers find nothing to copy either.
    if (!o.add)
        exec({QStringLiteral("DELETE FROM TmpKK b WHERE NOT EXISTS ") + inTarget}, bind);
    // The old rows go so that the INSERT below replaces them without a clash. When writeItems is
    // off, neither branch runs, and TmpKK serves just to tell the helpers which items and codes to
    // work on.
    if (o.overwrite && o.writeItems)
        exec({QStringLiteral("DELETE FROM ctKK a USING TmpKK b"),
              QStringLiteral("WHERE a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa AND a.Num=b.Num")},
             bind);
    else if (o.writeItems)
        exec({QStringLiteral("DELETE FROM TmpKK b WHERE EXISTS ") + inTarget}, bind);
    if (o.writeItems)
        exec({QStringLiteral("INSERT INTO ctKK (") + kk.list + QLatin1Char(')'),
              QStringLiteral("SELECT ") + kk.list + QStringLiteral(" FROM TmpKK")},
             bind);
    step(QStringLiteral("items"));
    // For a target without spaces this is not needed: the quantity went in with the item as Kam.
    if (o.quantities && targetBySpaces)
        copySpaceQuantities(o, sourceBySpaces, recoded, qty);
    step(QStringLiteral("spaces"));
    if (o.analyses)
        copyAnalyses(o);
    step(QStringLiteral("analyses"));
    if (o.bids)
        copyBids(o);
    step(QStringLiteral("bids"));
    if (o.structure)
        copyItemStructure(o);
    step(QStringLiteral("structure"));
    // Both calls come before the commit, so an exception from either leaves the whole copy
    // uncommitted.
    dm.CheckDuplicateItems(o.toPr);
    dm.BuildOver100List();
    step(QStringLiteral("checks"));
    t.commit();
}

// Builds the target's space rows in TmpKam, first with the source's item codes, then moves them to
// the target's space, factor and codes, drops what does not belong, and replaces the matching rows
// of ctKam. The items' own Kam is summed at the very end, after all changes to ctKam. TmpKK must
// already hold its final rows, because it decides which items take part.
void TContractCopy::copySpaceQuantities(const TCopyItemsOptions &o, bool sourceBySpaces, bool recoded,
                                        const TFactorRounding &qty)
{
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromPr")).SetAsString(o.fromPr);
        p.ParamByName(QStringLiteral("FromTpr")).SetAsString(o.fromTpr);
        p.ParamByName(QStringLiteral("ToPr")).SetAsString(o.toPr);
        p.ParamByName(QStringLiteral("ToTpr")).SetAsString(o.toTpr);
        p.ParamByName(QStringLiteral("ToSp")).SetAsString(o.toSp);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(o.items));
        if (o.spaces)
            o.spaces->Bind(p);
        qty.Bind(p, QStringLiteral("Qty"));
    };
    // Carries just the six columns written to ctKam at the end. Pr and Tpr are the target's from
    // the start.
    exec({QStringLiteral("DROP TABLE IF EXISTS pg_temp.tmpkam; CREATE TEMP TABLE TmpKam (Pr varchar(10),Tpr varchar(10),"
                         "Num int,Sp varchar(10),Sa varchar(15),Kam float)")},
         nullptr);
    // The join with ctKK leaves out space rows whose item the source does not have. The space
    // choice narrows the rows; without one, all the spaces are taken.
    if (sourceBySpaces) {
        QString where = QStringLiteral("WHERE a.Pr=:FromPr AND a.Tpr=:FromTpr AND a.Num=0");
        if (!o.allItems)
            where += QStringLiteral(" AND a.Sa = ANY (CAST(:Items AS text[]))");
        if (o.spaces)
            where += QStringLiteral(" AND ") + o.spaces->Condition(QStringLiteral("a.Sp"));
        exec({QStringLiteral("INSERT INTO TmpKam (Pr,Tpr,Num,Sp,Sa,Kam)"),
              QStringLiteral("SELECT :ToPr,:ToTpr,b.Num,a.Sp,b.Sa,a.Kam FROM ctKam a INNER JOIN ctKK b"),
              QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)"), where},
             bind);
    } else {
        // A source without spaces has one quantity for the item, and all of it goes to the space
        // ToSp.
        exec({QStringLiteral("INSERT INTO TmpKam (Pr,Tpr,Num,Sp,Sa,Kam)"),
              QStringLiteral("SELECT :ToPr,:ToTpr,b.Num,:ToSp,b.Sa,b.Kam FROM ctKK b"),
              QStringLiteral("WHERE b.Pr=:FromPr AND b.Tpr=:FromTpr AND b.Num=0")
                  + (o.allItems ? QString() : QStringLiteral(" AND b.Sa = ANY (CAST(:Items AS text[]))"))},
             bind);
    }
    QStringList set;
    // One chosen source space is renamed to ToSp. With several spaces the codes stay, since
    // renaming them all would put several rows of an item into one space.
    if (o.spaces && o.spaces->SingleSpaceChosen())
        set << QStringLiteral("Sp=:ToSp");
    // Kam was staged from ctKam or ctKK and not from TmpKK, so the factor already applied there
    // has to be applied here as well.
    if (qty.applies)
        set << QStringLiteral("Kam=") + qty.Expression(QStringLiteral("Kam"), QStringLiteral("Qty"));
    if (!set.isEmpty())
        exec({QStringLiteral("UPDATE TmpKam SET ") + set.join(QLatin1Char(','))}, bind);
    // Each space row to its item's new code; items copied under their own
    // codes keep them (a pass over every staged space row for nothing).
    if (recoded)
        exec({QStringLiteral("UPDATE TmpKam SET Sa=x.Sa FROM TmpKK x"),
              QStringLiteral("WHERE TmpKam.Pr=x.Pr AND TmpKam.Tpr=x.Tpr AND TmpKam.Sa=x.SaOrg")},
             bind);
    // Only the items copied, and only into spaces the target project has.
    exec({QStringLiteral("DELETE FROM TmpKam a WHERE NOT EXISTS (SELECT 1 FROM TmpKK b WHERE a.Pr=b.Pr AND a.Tpr=b.Tpr "
                         "AND a.Sa=b.Sa AND a.Num=b.Num) OR a.Sp NOT IN (SELECT Sp FROM tkzSp WHERE Pr=:ToPr)")},
         bind);
    // Removes just the item and space pairs about to be inserted. Quantities the target holds for
    // the same item in other spaces stay, and count in the item's sum below.
    exec({QStringLiteral("DELETE FROM ctKam c USING TmpKam x"),
          QStringLiteral("WHERE c.Pr=:ToPr AND c.Tpr=:ToTpr AND c.Num=0 AND c.Pr=x.Pr AND c.Tpr=x.Tpr AND c.Sa=x.Sa AND "
                         "c.Sp=x.Sp")},
         bind);
    exec({QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sp,Sa,Kam) SELECT Pr,Tpr,Num,Sp,Sa,Kam FROM TmpKam")}, bind);
    // Clears space rows whose item is gone, such as those removed by deleteMissing, and rows just
    // inserted for an item that was not written because writeItems is off.
    exec({QStringLiteral("DELETE FROM ctKam c WHERE c.Pr=:ToPr AND c.Tpr=:ToTpr AND c.Num=0"),
          QStringLiteral("AND ") + notInTargetItems()},
         bind);
    // An item of a contract by spaces holds the sum of its spaces.
    exec({QStringLiteral("UPDATE ctKK SET Kam=(SELECT SUM(k.Kam) FROM ctKam k WHERE k.Pr=ctKK.Pr AND k.Tpr=ctKK.Tpr AND "
                         "k.Num=0 AND k.Sa=ctKK.Sa)"),
          QStringLiteral("WHERE ctKK.Pr=:ToPr AND ctKK.Tpr=:ToTpr AND ctKK.Num=0 AND ctKK.Sa IN (SELECT Sa FROM TmpKam)")},
         bind);
}

// Replaces the analyses of the copied items. TmpBpraz keeps the source's keys, and the pairing of
// its Sa with TmpKK.SaOrg leads to the target's contract and new code.
void TContractCopy::copyAnalyses(const TCopyItemsOptions &o)
{
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromPr")).SetAsString(o.fromPr);
        p.ParamByName(QStringLiteral("FromTpr")).SetAsString(o.fromTpr);
        p.ParamByName(QStringLiteral("ToPr")).SetAsString(o.toPr);
        p.ParamByName(QStringLiteral("ToTpr")).SetAsString(o.toTpr);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(o.items));
    };
    const TColumns columns{TableColumnList(m_dm.DB, QStringLiteral("ctBpraz"))};
    exec({stagingTable(QStringLiteral("TmpBpraz"), QStringLiteral("ctBpraz"))}, nullptr);
    // The rows are staged before anything is deleted, so a copy within one contract still finds
    // the analyses that the next statement removes.
    exec({QStringLiteral("INSERT INTO TmpBpraz (") + columns.list + QStringLiteral(") SELECT ") + columns.list
              + QStringLiteral(" FROM ctBpraz"),
          QStringLiteral("WHERE Pr=:FromPr AND Tpr=:FromTpr")
              + (o.allItems ? QString() : QStringLiteral(" AND Sa = ANY (CAST(:Items AS text[]))"))},
         bind);
    // Deletes only where the source has lines to put instead: an item whose source has no analysis
    // keeps the one it has in the target. DISTINCT reduces the many lines of one analysis to a
    // single item.
    exec({QStringLiteral("DELETE FROM ctBpraz c USING (SELECT DISTINCT b.Pr,b.Tpr,b.Sa FROM TmpBpraz a INNER JOIN TmpKK b "
                         "ON (a.Sa=b.SaOrg)) x"),
          QStringLiteral("WHERE c.Pr=:ToPr AND c.Tpr=:ToTpr AND c.Pr=x.Pr AND c.Tpr=x.Tpr AND c.Sa=x.Sa")},
         bind);
    // Keys come from b and contents from a, so all the lines of an item land under its new code.
    exec({QStringLiteral("INSERT INTO ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Rem,Phat)"),
          QStringLiteral("SELECT b.Pr,b.Tpr,b.Sa,a.Mash,a.Kam,a.Prc,a.Rem,a.Phat FROM TmpBpraz a INNER JOIN TmpKK b ON "
                         "(a.Sa=b.SaOrg)")},
         bind);
    // Also takes away lines inserted above for an item the target does not have, which happens
    // when writeItems is off.
    exec({QStringLiteral("DELETE FROM ctBpraz c WHERE c.Pr=:ToPr AND c.Tpr=:ToTpr"),
          QStringLiteral("AND ") + notInTargetItems()},
         bind);
}

// Copies the bidders' list and then their prices for the copied items, with the same staging and
// code translation as copyAnalyses.
void TContractCopy::copyBids(const TCopyItemsOptions &o)
{
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromPr")).SetAsString(o.fromPr);
        p.ParamByName(QStringLiteral("FromTpr")).SetAsString(o.fromTpr);
        p.ParamByName(QStringLiteral("ToPr")).SetAsString(o.toPr);
        p.ParamByName(QStringLiteral("ToTpr")).SetAsString(o.toTpr);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(o.items));
    };
    // Within one contract its bidders stay as they are.
    if (o.fromPr != o.toPr || o.fromTpr != o.toTpr) {
        // Bidders are matched by Kbl: those of the same Kbl are replaced, and others in the target
        // stay. The whole list of the source comes over, not just bidders with a price for a
        // copied item. The INSERT names Kbl and Name, so the discount HanKbl is not carried.
        exec({QStringLiteral("DELETE FROM ctHashvaaKblList WHERE Pr=:ToPr AND Tpr=:ToTpr"),
              QStringLiteral("AND Kbl IN (SELECT Kbl FROM ctHashvaaKblList WHERE Pr=:FromPr AND Tpr=:FromTpr)")},
             bind);
        exec({QStringLiteral("INSERT INTO ctHashvaaKblList (Pr,Tpr,Kbl,Name)"),
              QStringLiteral("SELECT :ToPr,:ToTpr,Kbl,Name FROM ctHashvaaKblList WHERE Pr=:FromPr AND Tpr=:FromTpr")},
             bind);
    }
    // Staged first for the same reason as the analyses: source and target can be the same
    // contract.
    exec({stagingTable(QStringLiteral("TmpHashvaaPrc"), QStringLiteral("ctHashvaaPrc"))}, nullptr);
    exec({QStringLiteral("INSERT INTO TmpHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl) SELECT Pr,Tpr,Kbl,Sa,PrcKbl FROM ctHashvaaPrc"),
          QStringLiteral("WHERE Pr=:FromPr AND Tpr=:FromTpr")
              + (o.allItems ? QString() : QStringLiteral(" AND Sa = ANY (CAST(:Items AS text[]))"))},
         bind);
    // The match leaves out Kbl. If the source has a price from any bidder for an item, all
    // bidders' prices of that item in the target are removed before the new ones go in.
    exec({QStringLiteral("DELETE FROM ctHashvaaPrc c USING (SELECT DISTINCT b.Pr,b.Tpr,b.Sa FROM TmpHashvaaPrc a "
                         "INNER JOIN TmpKK b ON (a.Sa=b.SaOrg)) x"),
          QStringLiteral("WHERE c.Pr=:ToPr AND c.Tpr=:ToTpr AND c.Pr=x.Pr AND c.Tpr=x.Tpr AND c.Sa=x.Sa")},
         bind);
    exec({QStringLiteral("INSERT INTO ctHashvaaPrc (Pr,Tpr,Kbl,Sa,PrcKbl)"),
          QStringLiteral("SELECT b.Pr,b.Tpr,a.Kbl,b.Sa,a.PrcKbl FROM TmpHashvaaPrc a INNER JOIN TmpKK b ON (a.Sa=b.SaOrg)")},
         bind);
    // Keeps the comparison free of prices for items the target does not have, including ones left
    // by deleteMissing.
    exec({QStringLiteral("DELETE FROM ctHashvaaPrc c WHERE c.Pr=:ToPr AND c.Tpr=:ToTpr"),
          QStringLiteral("AND ") + notInTargetItems()},
         bind);
}

// ---------------------------------------------------------------- structure

void TContractCopy::refuseDoubleKeys(const Level &level)
{
    // Looks in the staging table for rows that forcing has made equal. Forcing building 05 turns
    // chapters 01.02 and 03.02 both into 05.02. It must run before writeLevel, which expects one
    // staged row for a key.
    auto q = NewSpeedQuery(m_dm.DB);
    const QString keys = level.keys.join(QLatin1Char(','));
    QStringList shown;
    for (const QString &k : level.keys)
        shown << k;
    // Joins the key columns with dots for the message: Mivne and Prk give Mivne||'.'||Prk, shown
    // as 05.02.
    const QString code = shown.join(QStringLiteral("||'.'||"));
    // Groups by the separate columns and not by the joined text, and reports only the first double
    // key.
    q->SQL << QStringLiteral("SELECT ") + code + QStringLiteral(" AS Code FROM ") + level.staging
                  + QStringLiteral(" GROUP BY Pr,Tpr,Num,") + keys + QStringLiteral(" HAVING COUNT(*)>1 ORDER BY ") + code
                  + QStringLiteral(" COLLATE \"C\" LIMIT 1");
    q->Open();
    ++StatementCount;
    if (q->Eof())
        return;
    const QString found = q->FieldByName(QStringLiteral("Code")).AsString();
    refuse(m_dm,
           QStringLiteral("The forced code parts make two ") + level.englishName + QStringLiteral(" rows one (") + found
               + QStringLiteral(")."),
           QStringLiteral("האילוץ הופך שתי שורות ") + level.hebrewName + QStringLiteral(" לשורה אחת (") + found
               + QStringLiteral(")."));
}

// Moves a staged level into its real table. The staging rows must already have the target's Pr,
// Tpr and forced codes, since they are compared with the target as they stand. Rows of the target
// that have no staged counterpart are left alone in both modes.
void TContractCopy::writeLevel(const Level &level, bool overwrite, const std::function<void(TNukParams &)> &bind)
{
    const TColumns columns{TableColumnList(m_dm.DB, level.table)};
    // For chapters the condition ends in c.Mivne=t.Mivne AND c.Prk=t.Prk, with c as the real table
    // and t as the staging one.
    QString match = QStringLiteral("c.Pr=t.Pr AND c.Tpr=t.Tpr AND c.Num=t.Num");
    for (const QString &k : level.keys)
        match += QStringLiteral(" AND c.") + k + QStringLiteral("=t.") + k;
    // Overwriting deletes the matching rows and inserts the whole staging table. Otherwise the
    // target's rows win, and only keys it lacks are inserted.
    if (overwrite) {
        exec({QStringLiteral("DELETE FROM ") + level.table + QStringLiteral(" c USING ") + level.staging
                  + QStringLiteral(" t WHERE ") + match},
             bind);
        exec({QStringLiteral("INSERT INTO ") + level.table + QStringLiteral(" (") + columns.list + QStringLiteral(") SELECT ")
              + columns.list + QStringLiteral(" FROM ") + level.staging},
             bind);
    } else {
        exec({QStringLiteral("INSERT INTO ") + level.table + QStringLiteral(" (") + columns.list + QStringLiteral(") SELECT ")
                  + columns.prefixed(QStringLiteral("t.")) + QStringLiteral(" FROM ") + level.staging + QStringLiteral(" t"),
              QStringLiteral("WHERE NOT EXISTS (SELECT 1 FROM ") + level.table + QStringLiteral(" c WHERE ") + match
                  + QLatin1Char(')')},
             bind);
    }
}

namespace {

// The keys are the level's own code and the codes of the levels above it, as a chapter number is
// unique only within its building. The object is static, so the references and pointers held by
// the two structure copies stay valid.
const TContractCopy::Level &buildingsLevel()
{
    static const TContractCopy::Level l{QStringLiteral("ctMivnim"), QStringLiteral("TmpMivnim"), {QStringLiteral("Mivne")},
                                        QStringLiteral("building"), QStringLiteral("מבנה")};
    return l;
}

const TContractCopy::Level &chaptersLevel()
{
    static const TContractCopy::Level l{QStringLiteral("ctPrk"), QStringLiteral("TmpPrk"),
                                        {QStringLiteral("Mivne"), QStringLiteral("Prk")}, QStringLiteral("chapter"),
                                        QStringLiteral("פרק")};
    return l;
}

const TContractCopy::Level &subChaptersLevel()
{
    static const TContractCopy::Level l{QStringLiteral("ctTatPrk"), QStringLiteral("TmpTatPrk"),
                                        {QStringLiteral("Mivne"), QStringLiteral("Prk"), QStringLiteral("TatPrk")},
                                        QStringLiteral("sub-chapter"), QStringLiteral("תת פרק")};
    return l;
}

} // namespace

// Brings the buildings, chapters and sub-chapters that the copied items belong to. Only items
// still in TmpKK count, so those dropped by the add and overwrite options bring no structure with
// them.
void TContractCopy::copyItemStructure(const TCopyItemsOptions &o)
{
    const TItemCodeLayout from = m_dm.CodeLayoutOf(o.fromPr, o.fromTpr);
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromPr")).SetAsString(o.fromPr);
        p.ParamByName(QStringLiteral("FromTpr")).SetAsString(o.fromTpr);
        p.ParamByName(QStringLiteral("ToPr")).SetAsString(o.toPr);
        p.ParamByName(QStringLiteral("ToTpr")).SetAsString(o.toTpr);
        p.ParamByName(QStringLiteral("ForceMivne")).SetAsString(o.forceMivne.value_or(QString()));
        p.ParamByName(QStringLiteral("ForcePrk")).SetAsString(o.forcePrk.value_or(QString()));
        p.ParamByName(QStringLiteral("ForceTatPrk")).SetAsString(o.forceTatPrk.value_or(QString()));
    };
    // The parts are cut from SaOrg by the source's layout, because the source's structure tables
    // know the old codes and not the forced ones.
    const QString mivne = SqlMivnePart(from, QStringLiteral("b.SaOrg")), prk = SqlPrkPart(from, QStringLiteral("b.SaOrg")),
                  tatPrk = SqlTatPrkPart(from, QStringLiteral("b.SaOrg"));
    struct Staged
    {
        const Level &level;
        QString join;
        QStringList forced;
    };
    // One assignment for a forced part, or an empty list. The lists are added together below, so a
    // level gets its own forced code and those of the levels above: a forced building must change
    // chapters and sub-chapters too, or they would lose their parent.
    QStringList forceMivne, forcePrk, forceTatPrk;
    if (o.forceMivne)
        forceMivne << QStringLiteral("Mivne=:ForceMivne");
    if (o.forcePrk)
        forcePrk << QStringLiteral("Prk=:ForcePrk");
    if (o.forceTatPrk)
        forceTatPrk << QStringLiteral("TatPrk=:ForceTatPrk");
    // The join grows with the depth in the same way, so a sub-chapter is found by building,
    // chapter and its own code together.
    const Staged levels[] = {
        {buildingsLevel(), QStringLiteral("a.Mivne=") + mivne, forceMivne},
        {chaptersLevel(), QStringLiteral("a.Mivne=") + mivne + QStringLiteral(" AND a.Prk=") + prk, forceMivne + forcePrk},
        {subChaptersLevel(),
         QStringLiteral("a.Mivne=") + mivne + QStringLiteral(" AND a.Prk=") + prk + QStringLiteral(" AND a.TatPrk=") + tatPrk,
         forceMivne + forcePrk + forceTatPrk},
    };
    for (const Staged &s : levels) {
        const TColumns columns{TableColumnList(m_dm.DB, s.level.table)};
        exec({stagingTable(s.level.staging, s.level.table)}, nullptr);
        // The join gives a structure row once for each item under it, so a chapter with 30 copied
        // items would come 30 times. DISTINCT brings that down to one.
        exec({QStringLiteral("INSERT INTO ") + s.level.staging + QStringLiteral(" (") + columns.list + QLatin1Char(')'),
              QStringLiteral("SELECT DISTINCT ") + columns.intoTarget(QStringLiteral("a.")) + QStringLiteral(" FROM ")
                  + s.level.table + QStringLiteral(" a INNER JOIN TmpKK b ON (") + s.join + QLatin1Char(')'),
              QStringLiteral("WHERE a.Pr=:FromPr AND a.Tpr=:FromTpr AND a.Num=0")},
             bind);
        // Rows can only become equal by forcing, so the check for double keys is left out when no
        // part of this level is forced.
        if (!s.forced.isEmpty()) {
            exec({QStringLiteral("UPDATE ") + s.level.staging + QStringLiteral(" SET ") + s.forced.join(QLatin1Char(','))}, bind);
            refuseDoubleKeys(s.level);
        }
        writeLevel(s.level, o.overwriteStructure, bind);
    }
}

void TContractCopy::CopyStructure(const TCopyStructureOptions &o)
{
    // Copies whole levels of the source, whether or not items use them. No code is changed on the
    // way, which is why the widths must agree first.
    StatementCount = 0;
    TDM &dm = m_dm;
    dm.Contracts->CheckContractEditableOf(o.toPr, o.toTpr);
    // Codes are copied as they are: the levels copied, and those above them,
    // must be as wide in the target as in the source.
    const TItemCodeLayout from = dm.CodeLayoutOf(o.fromPr, o.fromTpr), to = dm.CodeLayoutOf(o.toPr, o.toTpr);
    // Buildings are always compared, as their code is part of the key at all three levels. With
    // only chapters ticked, a different sub-chapter width does no harm and is not looked at.
    const bool same = from.MivneWidth() == to.MivneWidth()
                      && (!(o.chapters || o.subChapters) || from.PrkWidth() == to.PrkWidth())
                      && (!o.subChapters || from.TatPrkWidth() == to.TatPrkWidth());
    if (!same)
        refuse(dm,
               QStringLiteral("The destination's code format (") + formatText(to)
                   + QStringLiteral(") differs from the source's (") + formatText(from) + QStringLiteral(")."),
               QStringLiteral("מבנה קוד הסעיף ביעד (") + formatText(to) + QStringLiteral(") שונה ממבנה המקור (")
                   + formatText(from) + QStringLiteral(")."));
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromPr")).SetAsString(o.fromPr);
        p.ParamByName(QStringLiteral("FromTpr")).SetAsString(o.fromTpr);
        p.ParamByName(QStringLiteral("ToPr")).SetAsString(o.toPr);
        p.ParamByName(QStringLiteral("ToTpr")).SetAsString(o.toTpr);
    };
    DbTransaction t(RequireConnection(dm.DB));
    lockTarget(dm, o.toPr, o.toTpr);
    const std::pair<bool, const Level *> levels[] = {
        {o.buildings, &buildingsLevel()}, {o.chapters, &chaptersLevel()}, {o.subChapters, &subChaptersLevel()}};
    // The ticks are independent: chapters can be copied without their buildings, and a level that
    // is not ticked stays as the target has it.
    for (const auto &[ticked, level] : levels) {
        if (!ticked)
            continue;
        const TColumns columns{TableColumnList(dm.DB, level->table)};
        exec({stagingTable(level->staging, level->table)}, nullptr);
        // No DISTINCT is needed here, since the rows come straight from one table without a join
        // to items.
        exec({QStringLiteral("INSERT INTO ") + level->staging + QStringLiteral(" (") + columns.list + QLatin1Char(')'),
              QStringLiteral("SELECT ") + columns.intoTarget() + QStringLiteral(" FROM ") + level->table,
              QStringLiteral("WHERE Pr=:FromPr AND Tpr=:FromTpr AND Num=0")},
             bind);
        // Always overwrites: a row with the same key takes the source's contents, while rows found
        // only in the target remain.
        writeLevel(*level, true, bind);
        step(level->table);
    }
    t.commit();
}

// ------------------------------------------------------- values onto items

void TContractCopy::CopyValues(const TCopyValuesOptions &o)
{
    // Changes values on rows that exist on both sides under the same code; it neither adds nor
    // deletes items. Quantities of a contract by spaces are written to ctKam and then summed into
    // the items, while prices are always written to ctKK.
    StatementCount = 0;
    TDM &dm = m_dm;
    if (!o.allItems && o.items.isEmpty())
        refuse(dm, QStringLiteral("No Items Were Selected."), QStringLiteral("סעיפים לא נבחרו."));
    const bool sourceBySpaces = dm.IsSpaceContractOf(o.fromPr, o.fromTpr, 0);
    // Prices with quantities by spaces need both statements; prices alone, or quantities of a
    // contract without spaces, need just the one on the items. If neither is needed nothing was
    // ticked, and the call is refused before an empty SET list could be built.
    const bool quantities = o.quantities || o.controlQuantities;
    const bool itemsStatement = (quantities && !sourceBySpaces) || o.prices;
    const bool spacesStatement = sourceBySpaces && quantities;
    if (!itemsStatement && !spacesStatement)
        refuse(dm, QStringLiteral("Nothing to copy: tick quantities, control quantities or prices."),
               QStringLiteral("לא נבחר מה להעתיק: יש לסמן כמויות, כמויות לבקרה או מחירים."));
    // For a value that is not ticked, "1" and an empty precision stand in for the typed texts, so
    // a wrong text in an unused field does not stop the copy.
    const TFactorRounding qty = TFactorRounding::Parse(dm, o.quantities ? o.qtyFactor : QStringLiteral("1"),
                                                       o.quantities ? o.qtyRounding : QString(),
                                                       QStringLiteral("Quantities"), QStringLiteral("כמויות"));
    const TFactorRounding kamM = TFactorRounding::Parse(dm, o.controlQuantities ? o.kamMFactor : QStringLiteral("1"),
                                                        o.controlQuantities ? o.kamMRounding : QString(),
                                                        QStringLiteral("Control quantities"), QStringLiteral("כמויות לבקרה"));
    const TFactorRounding prc = TFactorRounding::Parse(dm, o.prices ? o.prcFactor : QStringLiteral("1"),
                                                       o.prices ? o.prcRounding : QString(), QStringLiteral("Prices"),
                                                       QStringLiteral("מחירים"));
    dm.Contracts->CheckContractEditableOf(o.toPr, o.toTpr);
    if (dm.CodeLayoutOf(o.toPr, o.toTpr).CodeLen() < dm.CodeLayoutOf(o.fromPr, o.fromTpr).CodeLen())
        refuse(dm, QStringLiteral("Source item format differ from destination format."),
               QStringLiteral("מספר הספרות של קוד הסעיף ביעד קטן מבמקור. לא ניתן להעתיק."));
    // With prices alone the two contracts may differ in this, because a price belongs to the item
    // and not to its spaces.
    if (quantities && dm.IsSpaceContractOf(o.toPr, o.toTpr, 0) != sourceBySpaces)
        refuse(dm, QStringLiteral("לא ניתן להעתיק בין תת פרויקט חללי לתת פרויקט לא חללי"),
               QStringLiteral("לא ניתן להעתיק בין תת פרויקט חללי לתת פרויקט לא חללי"));
    // Gives the right side of an assignment from the source's row x: x.Kam as it is, or
    // x.Kam*CAST(:QtyF AS double precision) when a factor applies, rounded if a precision was
    // given.
    const auto value = [](const TFactorRounding &f, const QString &column, const QString &prefix) {
        return f.applies ? f.Expression(QStringLiteral("x.") + column, prefix) : QStringLiteral("x.") + column;
    };
    const auto bind = [&](TNukParams &p) {
        p.ParamByName(QStringLiteral("FromPr")).SetAsString(o.fromPr);
        p.ParamByName(QStringLiteral("FromTpr")).SetAsString(o.fromTpr);
        p.ParamByName(QStringLiteral("ToPr")).SetAsString(o.toPr);
        p.ParamByName(QStringLiteral("ToTpr")).SetAsString(o.toTpr);
        p.ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(o.items));
        qty.Bind(p, QStringLiteral("Qty"));
        kamM.Bind(p, QStringLiteral("KamM"));
        prc.Bind(p, QStringLiteral("Prc"));
    };
    DbTransaction t(RequireConnection(dm.DB));
    lockTarget(dm, o.toPr, o.toTpr);
    if (itemsStatement) {
        QStringList set;
        // With spaces, Kam is left out here: it is the sum of the spaces and is worked out after
        // they are updated.
        if (!sourceBySpaces && o.quantities)
            set << QStringLiteral("Kam=") + value(qty, QStringLiteral("Kam"), QStringLiteral("Qty"));
        if (!sourceBySpaces && o.controlQuantities)
            set << QStringLiteral("KamM=") + value(kamM, QStringLiteral("KamM"), QStringLiteral("KamM"));
        if (o.prices)
            set << QStringLiteral("Prc=") + value(prc, QStringLiteral("Prc"), QStringLiteral("Prc"));
        // Items found only in one of the contracts are passed over. An empty value in the source
        // does overwrite the target's, since the assignment does not test for NULL.
        exec({QStringLiteral("UPDATE ctKK SET ") + set.join(QLatin1Char(',')),
              QStringLiteral("FROM (SELECT * FROM ctKK WHERE Pr=:FromPr AND Tpr=:FromTpr AND Num=0) x"),
              QStringLiteral("WHERE ctKK.Pr=:ToPr AND ctKK.Tpr=:ToTpr AND ctKK.Num=0 AND ctKK.Sa=x.Sa")
                  + (o.allItems ? QString() : QStringLiteral(" AND ctKK.Sa = ANY (CAST(:Items AS text[]))"))},
             bind);
        step(QStringLiteral("items"));
    }
    if (spacesStatement) {
        QStringList set;
        if (o.quantities)
            set << QStringLiteral("Kam=") + value(qty, QStringLiteral("Kam"), QStringLiteral("Qty"));
        if (o.controlQuantities)
            set << QStringLiteral("KamM=") + value(kamM, QStringLiteral("KamM"), QStringLiteral("KamM"));
        const QString items = o.allItems ? QString() : QStringLiteral(" AND ctKam.Sa = ANY (CAST(:Items AS text[]))");
        // A row must agree in both item and space. A space quantity that the target has no row for
        // is not added.
        exec({QStringLiteral("UPDATE ctKam SET ") + set.join(QLatin1Char(',')),
              QStringLiteral("FROM (SELECT * FROM ctKam WHERE Pr=:FromPr AND Tpr=:FromTpr AND Num=0) x"),
              QStringLiteral("WHERE ctKam.Pr=:ToPr AND ctKam.Tpr=:ToTpr AND ctKam.Num=0 AND ctKam.Sa=x.Sa AND ctKam.Sp=x.Sp")
                  + items},
             bind);
        step(QStringLiteral("spaces"));
        // An item of a contract by spaces holds the sum of its spaces.
        if (o.quantities)
            exec({QStringLiteral("UPDATE ctKK SET Kam=(SELECT SUM(k.Kam) FROM ctKam k WHERE k.Pr=ctKK.Pr AND "
                                 "k.Tpr=ctKK.Tpr AND k.Num=0 AND k.Sa=ctKK.Sa)"),
                  QStringLiteral("WHERE ctKK.Pr=:ToPr AND ctKK.Tpr=:ToTpr AND ctKK.Num=0 AND EXISTS (SELECT 1 FROM ctKam s "
                                 "WHERE s.Pr=:FromPr AND s.Tpr=:FromTpr AND s.Num=0 AND s.Sa=ctKK.Sa)")
                      + (o.allItems ? QString() : QStringLiteral(" AND ctKK.Sa = ANY (CAST(:Items AS text[]))"))},
                 bind);
    }
    // Rebuilt after the new values are in and before the commit, so it belongs to the same
    // transaction as they do.
    dm.BuildOver100List();
    step(QStringLiteral("checks"));
    t.commit();
}
