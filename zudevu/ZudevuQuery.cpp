/*
 * Assembles the SELECT of the site-order list from fixed pieces and two changeable slots, the
 * receipts subquery and the WHERE condition, and declares the fields that lie over it. The
 * constructor builds the text first, then sets the sort order and declares the fields. Later
 * SetReceipts and SetCondition each store their slot and have rebuild write the whole text again,
 * carrying over the ORDER BY line in force. The status column and the status filters take their
 * expression from the same function, and both depend on the aliases c and s that the joins supply.
 */
#include "ZudevuQuery.h"

#include "business/OrderLines.h"
#include "platform/db/Field.h"

namespace Zudevu {

namespace {

// The column pieces are put one after another in rebuild, so each ends with a comma except
// kSelect4, which stands right before FROM. A new column also needs a row at the same place in
// kFields.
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
// Starts with the ON of the Tpr join, whose table name is the line before it in rebuild. The test
// t.Num=0 sits in the ON and not in the WHERE, so an order line without a matching contract stays
// in the list with Null contract columns. The joins do not group: a key that matched two rows
// would show its order line twice.
const char *const kJoins =
    "ON (a.Pr=t.Pr AND a.TprLeHiyuv=t.Tpr AND t.Num=0) LEFT OUTER JOIN SpkZudevu s ON (a.Pr=s.Pr AND a.Spk=s.Spk "
    "AND a.SpkOrder=s.Num) LEFT OUTER JOIN tkzSp sp ON (a.Pr=sp.Pr AND a.Sp=sp.Sp) LEFT OUTER JOIN SpkToSpkHH hh "
    "ON (a.Spk=hh.Spk)";

// One declared column. A null label or format becomes an empty string through QString::fromUtf8,
// and size is 0 for types other than strings.
struct TFieldRow
{
    const char *name;
    TFieldType type;
    int size;
    const char *label;
    const char *format;
    bool readOnly;
};

using enum TFieldType;

// The list's columns in the order of its SELECT, with the grid's labels.
const TFieldRow kFields[] = {
    {"Ord", ftInteger, 0, "הזמנה", nullptr, false},
    {"Pr", ftString, 10, "פרויקט", nullptr, false},
    {"ItemNuk", ftString, 15, "פריט - נוק", nullptr, false},
    {"ItemKbl", ftString, 15, "פריט", nullptr, false},
    {"ItemKblTeur", ftString, 60, "תאור", nullptr, false},
    {"ItemKblYm", ftString, 10, "יחידה", nullptr, false},
    {"ItemKblSug", ftInteger, 0, nullptr, nullptr, false},
    {"KamAtar", ftFloat, 0, "כמות נדרשת", nullptr, false},
    {"Kam", ftFloat, 0, "כמות להזמנה", "#,##0.#####", false},
    {"RemAtar", ftString, 50, "הערות אתר", nullptr, false},
    {"TarNidrash", ftDateTime, 0, "נדרש ליום", nullptr, false},
    {"TarOrderAtar", ftDateTime, 0, "תאריך דרישה", nullptr, false},
    {"TarEishur", ftDateTime, 0, "תאריך אישור", nullptr, false},
    {"OrderedBy", ftString, 25, "מזמין", nullptr, true},
    {"MeusharBy", ftString, 25, "מאשר", nullptr, true},
    {"HufakBy", ftString, 25, "מפיק", nullptr, true},
    {"Spk", ftInteger, 0, "ספק", nullptr, false},
    {"ItemSpk", ftString, 15, "פריט - ספק", nullptr, false},
    {"ItemSpkTeur", ftString, 60, "פריט - ספק", nullptr, false},
    {"ItemSpkYm", ftString, 10, "יחידה", nullptr, false},
    {"Mash", ftString, 6, "משאב", nullptr, false},
    {"Fac", ftFloat, 0, "מקדם כמות", nullptr, false},
    {"Prc", ftFloat, 0, "מחיר", "#,##0.###", false},
    {"TarHaspaka", ftDateTime, 0, "תאריך אספקה", nullptr, false},
    {"Rem", ftString, 50, "הערות", nullptr, false},
    {"TarOrder", ftDateTime, 0, "תאריך הזמנה", nullptr, false},
    {"SpkOrder", ftInteger, 0, "הזמנת ספק", nullptr, false},
    {"Meushar", ftBoolean, 0, "מאושר", nullptr, false},
    {"MeusharZiud", ftBoolean, 0, "ציוד מאושר", nullptr, false},
    {"LastPrc", ftFloat, 0, "מחיר אחרון", nullptr, false},
    {"FacSpkToNuk", ftFloat, 0, nullptr, nullptr, false},
    {"Dahuf", ftBoolean, 0, "דחוף", nullptr, false},
    {"KamIn", ftFloat, 0, "כמות שהתקבלה", nullptr, false},
    {"MiztaberHuzman", ftFloat, 0, "כמות מצטברת", nullptr, false},
    {"LastTarOrderAtar", ftDateTime, 0, "הזמנה קודמת", nullptr, false},
    {"TarKishur", ftDateTime, 0, "תאריך קישור", nullptr, false},
    {"NidrashBy", ftString, 50, "דורש", nullptr, false},
    {"Status", ftInteger, 0, "סטטוס", nullptr, false},
    {"KamMash", ftFloat, 0, nullptr, "#,##0.#####", false},
    {"TprLeHiyuv", ftString, 10, nullptr, nullptr, false},
    {"Sp", ftString, 10, "חלל", nullptr, false},
    {"TeurSp", ftString, 50, "חלל", nullptr, false},
    {"IsPortal", ftBoolean, 0, "פורטל", nullptr, false},
    {"TeurTprLeHiyuv", ftString, 50, "תת פרויקט לחיוב", nullptr, false},
    {"KblNameTprLeHiyuv", ftString, 50, "קבלן לחיוב", nullptr, false},
    {"ItemTarUpdated", ftDateTime, 0, nullptr, nullptr, false},
    {"ExpHoz", ftString, 10, "חוזה", nullptr, false},
    {"ExpSaif", ftString, 10, "סעיף", nullptr, false},
    {"ExpPr", ftInteger, 0, "פרויקט ביזמות", nullptr, false},
    {"ExpGrp", ftString, 10, "קבוצה", nullptr, false},
    {"ExpUpdatedBy", ftString, 50, "עודכן על ידי", nullptr, false},
    {"ExpUpdatedTar", ftDateTime, 0, "עודכן בתאריך", nullptr, false},
    {"FacItemKblToNuk", ftFloat, 0, nullptr, nullptr, false},
    {"SpkPrc", ftFloat, 0, nullptr, nullptr, false},
    {"LeHafaka", ftBoolean, 0, "להפקה", nullptr, false},
    {"ItemSpkBy", ftString, 50, "בוחר פריט", nullptr, true},
};

} // namespace

TZudevuQuery::TZudevuQuery(QObject *owner)
    : TNukTable(owner)
{
    setObjectName(QStringLiteral("Tb_Zudevu"));
    ConstSQL = true;
    TNukTable::SetTableName(QStringLiteral("Zudevu"));
    // These columns come from the joined tables or are computed in the SELECT, so table Zudevu has
    // no column to write them to. A new joined or computed column belongs in this list as well.
    // TprLeHiyuv is absent because it is the line's own column, while its description and
    // contractor are joined.
    UnUpdatebleFields = QStringLiteral("KamIn;Status;KamMash;TeurTprLeHiyuv;TeurSp;IsPortal;KblNameTprLeHiyuv");
    UpdateKeyFields = QStringLiteral("Ord;Spk;ItemSpk;SpkOrder");
    // Requester, approvers and buyers change the same line: a change made
    // by another user since this one read it is never overwritten.
    UpdateWhereReadValues = true;
    SetTableNameForOrderBy(QStringLiteral("-1"));
    Descending = true;
    // The text has to exist before the sort order is set, because the ORDER BY line that the index
    // names rewrite is part of it.
    rebuild();
    SetIndexFieldNames(QStringLiteral("Pr;Ord"));
    declareFields();
}

void TZudevuQuery::declareFields()
{
    // Must run before the handlers below are attached, as they are hung on fields looked up by
    // name.
    for (const TFieldRow &r : kFields) {
        TField &f = AddField(QLatin1String(r.name), r.type, r.size);
        f.DisplayLabel = QString::fromUtf8(r.label);
        f.DisplayFormat = QString::fromUtf8(r.format);
        f.ReadOnly = r.readOnly;
    }
    FieldByName(QStringLiteral("NidrashBy")).Required = true;
    // The status reads as the users know it: new or approved, ordered,
    // received.
    FieldByName(QStringLiteral("Status")).OnGetText = [](TField &status, QString &text, bool) {
        TDataSet &ds = *status.DataSet();
        // The status number 1 covers both new and approved lines, so the two approval flags of the
        // same record are needed to choose the text.
        text = ZudevUtatusText(int(status.AsInteger()), ds.FieldByName(QStringLiteral("Meushar")).AsBoolean(),
                               ds.FieldByName(QStringLiteral("MeusharZiud")).AsBoolean());
    };
    FieldByName(QStringLiteral("LastPrc")).OnGetText = [](TField &f, QString &text, bool) {
        // A last price of zero shows as an empty cell.
        text = f.AsFloat() != 0 ? FormatFloatPattern(QStringLiteral("#,###.###"), f.AsFloat()) : QString();
    };
    FieldByName(QStringLiteral("TarEishur")).OnGetText = [](TField &f, QString &text, bool) {
        text = f.IsNull() ? QString() : f.AsDateTime().toString(QStringLiteral("hh:mm dd/MM/yyyy"));
    };
    FieldByName(QStringLiteral("ItemTarUpdated")).OnGetText = [](TField &f, QString &text, bool) {
        text = f.IsNull() ? QString() : f.AsDateTime().toString(QStringLiteral("dd/MM/yyyy"));
    };
    FieldByName(QStringLiteral("TeurTprLeHiyuv")).OnGetText = [](TField &f, QString &text, bool) {
        const QString contractor = f.DataSet()->FieldByName(QStringLiteral("KblNameTprLeHiyuv")).AsString();
        // Shows the contractor in the description's column, after "- "; without a contractor the
        // description stands alone.
        text = f.AsString() + (contractor.isEmpty() ? QString() : QString(QStringLiteral("- ") + contractor));
    };
    // The cost is not in the SELECT. It is worked out on the client from the line's current
    // values, so nothing has to be stored for it.
    TField &cost = AddField(QStringLiteral("Cal_alut"), TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
    cost.DisplayLabel = QStringLiteral("עלות הזמנה");
    cost.DisplayFormat = QStringLiteral("#,##0.00");
    // Declared fields stay over closing and opening: the handler, run for
    // every line of the list, holds them rather than finding them by name.
    OnCalcFields = [&cost, &kam = FieldByName(QStringLiteral("Kam")),
                    &prc = FieldByName(QStringLiteral("Prc"))](TDataSet &) {
        // A quantity of 12.5 at a price of 4 gives 50. The captures refer to the field objects
        // themselves, not to the local names in declareFields, so they stay valid after it returns
        // for as long as those fields exist.
        cost.SetAsFloat(kam.AsFloat() * prc.AsFloat());
    };
}

// Adds the columns whose text is looked up in other datasets by a key of the line. It is separate
// from the constructor because the datasets are supplied by the caller, and they must stay alive
// while the list uses them.
void TZudevuQuery::AddLookupFields(TDataSet *mash, TDataSet *spk, TDataSet *projects, TDataSet *users)
{
    struct Lookup
    {
        const char *name;
        int size;
        const char *label;
        TDataSet *from;
        const char *key, *lookupKey, *result;
    };
    // Each row reads: own column name, size and label, the dataset to search, the line's key
    // field, the key field there, and the field to show. The requester is the one whose key has
    // different names on the two sides, NidrashBy here and user there.
    const Lookup lookups[] = {
        {"LookMash", 30, "תאור", mash, "Mash", "Mash", "Teur"},
        {"LookMashYm", 10, "יחידה", mash, "Mash", "Mash", "TeurYm"},
        {"LookSpk", 50, "ספק", spk, "Spk", "Spk", "Name"},
        {"LookPr", 50, "פרויקט", projects, "Pr", "Pr", "Teur"},
        {"LookNidrashBy", 50, "דורש", users, "NidrashBy", "user", "Name"},
    };
    for (const Lookup &l : lookups) {
        TField &f = AddField(QLatin1String(l.name), TFieldType::ftString, l.size, TFieldKind::fkLookup);
        f.DisplayLabel = QString::fromUtf8(l.label);
        f.LookupDataSet = l.from;
        f.KeyFields = QLatin1String(l.key);
        f.LookupKeyFields = QLatin1String(l.lookupKey);
        f.LookupResultField = QLatin1String(l.result);
    }
}

QString TZudevuQuery::StatusSql()
{
    // The order of the tests matters: a line with a received quantity of 5 and an existing
    // supplier order is 3, not 2. COALESCE makes a line without receipts count as 0. Receipts that
    // add up to 0, such as 5 and -5, do not count as received either, and the line falls to 2 or
    // 1. With TReceipts::Empty KamIn is Null throughout, so no line gets 3 and StatusIs(3) selects
    // nothing.
    return QStringLiteral("CASE WHEN COALESCE(c.KamIn,0)<>0 THEN 3 WHEN s.Num IS NOT NULL THEN 2 ELSE 1 END");
}

QString TZudevuQuery::StatusIs(int status)
{
    // StatusIs(2) gives "(CASE ... END)=2"; the parentheses let it be joined with other
    // conditions. The chained arg calls rely on StatusSql containing no % marker of its own, which
    // the second call could replace.
    return QStringLiteral("(%1)=%2").arg(StatusSql()).arg(status);
}

// Both forms give a table c with the same four columns, so the join and the SELECT need not know
// which one is in place. The full form groups by project, supplier and order, so each order line
// meets at most one row: note lines of 3 and 4 for one order arrive as KamIn 7 and do not double
// the line. The casts in the empty form give its columns types although it returns no rows.
QString TZudevuQuery::ReceiptsSql(TReceipts receipts)
{
    if (receipts == TReceipts::Full)
        // Note lines drawn from no site order (most of a site's deliveries)
        // could never join a line: they are not summed.
        return QStringLiteral("\t(SELECT Pr,Spk,Ord,SUM(Kam) as KamIn FROM TmDet WHERE Ord IS NOT NULL GROUP BY Pr,Spk,Ord) c");
    // No delivery-note line is read: one typed row that joins nothing.
    return QStringLiteral("\t(SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(NULL AS integer) AS Spk,"
                          "CAST(NULL AS integer) AS Ord,CAST(NULL AS double precision) AS KamIn WHERE 1=0) c");
}

// Changes the text without calling Open. An unchanged value returns early and leaves the current
// text alone.
void TZudevuQuery::SetReceipts(TReceipts receipts)
{
    if (m_receipts == receipts)
        return;
    m_receipts = receipts;
    rebuild();
}

// The condition goes into the text as given, without the word WHERE. A null and an empty string
// compare equal, so switching between them does not rebuild.
void TZudevuQuery::SetCondition(const QString &condition)
{
    if (m_condition == condition)
        return;
    m_condition = condition;
    rebuild();
}

// Writes all 14 lines again from the current slots. The ORDER BY line is read from the old text
// first, so a sort order set since then survives a change of condition or receipts; on the first
// call there is no text yet and the default is used.
void TZudevuQuery::rebuild()
{
    // The ORDER BY line is the last; TQuery writes it from IndexFieldNames.
    const QString orderBy = SQL.Count() > 13 ? SQL[13] : QStringLiteral("ORDER BY Pr,Ord");
    // The number of lines has to stay fixed. Without a condition an empty line holds the place of
    // the WHERE, which keeps ORDER BY at index 13.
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
    // Tells the base class which line to rewrite when the sort order changes, counted from 0. A
    // line added to or removed from the list above means changing this number and both uses of 13
    // at the top of this method.
    OrederByLineNum = 13;
    SetSQL(lines);
}

} // namespace Zudevu
