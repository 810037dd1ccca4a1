/*
 * Turns one invoice and its lines into the JSON of the outside platform and posts it together with
 * a scanned file. Both public functions go through buildParts, which queries the header and the
 * lines, writes the rows through members, and cuts the text where the file's Base64 belongs.
 * BuildHmJson fills the cut with the placeholder again, while PostHmJsonWithFile fills it with the
 * encoded file. The cut is found by counting characters, so the placeholder literal in the header
 * query, the constant below and the fixed opening of the JSON must change together.
 */
#include "InvoiceJson.h"

#include "FormHelpers.h"
#include "core/data/GetQuery.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/schema/SchemaCatalogue.h"
#include "platform/base/NukError.h"

#include <QFile>
#include <cmath>

namespace {

// Must match the literal in the header query of buildParts: its 13 characters are the stretch
// skipped between the two parts.
const QString kPlaceholder = QStringLiteral("Base64FileVal");

// The invoice's JSON split where the file's Base64 text goes, so that a
// value of the invoice that happens to hold the placeholder text cannot
// move it.
struct TJsonParts {
    // Ends right after the opening quote of the Base64File value; the other part starts with its
    // closing quote.
    QString before;
    QString after;
    // Stays false when the invoice is missing or has no lines; both texts are then empty.
    bool found = false;
};

// Works on one UTF-16 unit at a time; the halves of a surrogate pair go through the default branch
// unchanged and stay together.
QString jsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '/': out += QLatin1String("\\/"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Expects a non-Null field, which members sees to. The flag test comes before the type switch,
// because a flag is a smallint and would otherwise go out as a number.
QString jsonValue(const TField &field, const QString &name, bool isFlag)
{
    const QVariant value = field.Value();
    if (isFlag) {
        // Flags are smallint 0/1 here; the platform reads them as true/false.
        const int n = value.toInt();
        // Another value in a flag column, say 2, falls through to the switch and goes out as the
        // number 2.
        if (n == 0 || n == 1)
            return n ? QStringLiteral("true") : QStringLiteral("false");
    }
    switch (field.DataType()) {
    case TFieldType::ftBoolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return QString::number(value.toLongLong());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
        // The database keeps NaN and the infinities, which JSON cannot
        // carry: the platform would refuse the whole invoice, or read a
        // wrong amount.
        const double number = value.toDouble();
        // The throw happens while the text is still being built, so no request has gone out yet.
        if (!std::isfinite(number))
            throw NukError(LangText("The invoice cannot be sent: column %1 holds no finite number",
                                    "לא ניתן לשלוח את החשבונית: בעמודה %1 אין מספר סופי")
                               .arg(name));
        return FloatToSqlText(number);
    }
    case TFieldType::ftDateTime:
    case TFieldType::ftDate: {
        // A date column takes this path too and also gets a time part. With 250 milliseconds the
        // text ends in ".250", with none it ends at the seconds.
        const QDateTime t = field.AsDateTime();
        return jsonString(t.toString(t.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                      : QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    }
    default:
        return jsonString(field.AsString());
    }
}

// The column's name as the catalogue spells it (the database folds names
// to lower case) and whether it is a flag; the computed columns are named by
// the caller.
QString columnName(const TField &field, const TTableSpec *table, const QStringList &computed, bool &isFlag)
{
    // Computed names are tried first, so they are never treated as flags, even if the catalogue
    // has a column of the same name. A name found in neither place keeps the database's spelling.
    isFlag = false;
    for (const QString &name : computed)
        if (name.compare(field.FieldName(), Qt::CaseInsensitive) == 0)
            return name;
    if (table)
        if (const TColumnSpec *column = FindCatalogueColumn(*table, field.FieldName())) {
            isFlag = qstrcmp(column->type, "smallint") == 0;
            return QLatin1String(column->name);
        }
    return field.FieldName();
}

// The current row's non-Null columns as "name":value pairs.
QStringList members(const TQuery &query, const TTableSpec *table, const QStringList &computed)
{
    QStringList out;
    for (int i = 0; i < query.FieldCount(); ++i) {
        const TField &field = query.Fields(i);
        if (field.IsNull())
            continue;
        bool isFlag = false;
        const QString name = columnName(field, table, computed, isFlag);
        out << jsonString(name) + QLatin1Char(':') + jsonValue(field, name, isFlag);
    }
    return out;
}

// The statement must name the parameters Pr, Spk and Hm. The query comes back open on its first
// row, and the caller owns it.
std::unique_ptr<TGetQuery> openInvoiceQuery(TDatabase *database, const QString &sql, const QString &project,
                                            qint64 spk, const QString &invoice)
{
    auto q = NewDbQuery(database);
    q->SQL.SetText(sql);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(project);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("Hm")).SetAsString(invoice);
    q->Open();
    return q;
}

TJsonParts buildParts(TDatabase *database, const QString &project, const QString &spkText, const QString &invoice)
{
    // Checked before any query runs: " 17 " passes as 17, while "17a" or an empty text raises.
    bool isNumber = false;
    const qint64 spk = spkText.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        throw NukError(LangText("Supplier code is not a number: ", "קוד ספק אינו מספר: ") + spkText);

    // Must list each alias of the select below; one left out would lose its spelling, since the
    // database folds it to lower case.
    const QStringList headerComputed{QStringLiteral("CodHH"), QStringLiteral("Cm"), QStringLiteral("CodeSpk"),
                                     QStringLiteral("Base64File")};
    // The outer joins keep the invoice when a joined row is missing. CodeSpk then falls back to
    // the supplier's own code as text, so 17 gives "17".
    auto header = openInvoiceQuery(
        database,
        QStringLiteral("SELECT b.CodHH, c.HP as Cm,COALESCE(d.HP,CAST(a.Spk AS varchar(50))) as CodeSpk, "
                       "'Base64FileVal' as Base64File, a.* FROM\n  Hm a\nLEFT OUTER JOIN\n  Pr b\nON (a.Pr=b.Pr)\n"
                       "LEFT OUTER JOIN\n  Havarot c\nON (b.Hevra=c.Hevra)\nLEFT OUTER JOIN\n  SpkToSpkHH d\n"
                       "ON (a.Spk=d.Spk)\nWHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm"),
        project, spk, invoice);
    // Requested 10 and delivered 8 give 8; a forced 9 gives 9, and a forced 0 gives 0, since only
    // Null is passed over. A Null delivered quantity counts as 0 and wins over 10.
    const QString approvedKam = QStringLiteral(
        "COALESCE(ForcedKam,CASE WHEN COALESCE(Kam,0)<COALESCE(KamMugash,0) THEN COALESCE(Kam,0) ELSE "
        "COALESCE(KamMugash,0) END)");
    const QString approvedPrc = QStringLiteral(
        "COALESCE(ForcedPrc,CASE WHEN COALESCE(Prc,0)<COALESCE(PrcMugash,0) THEN COALESCE(Prc,0) ELSE "
        "COALESCE(PrcMugash,0) END)");
    auto lines = openInvoiceQuery(
        database,
        QStringLiteral("SELECT HmDet.*,") + approvedKam + QStringLiteral(" as KamMeushar, ") + approvedPrc
            + QStringLiteral(" as PrcMeushar, MashMasad.MashHH as MashHH FROM\n"
                             "  HmDet LEFT OUTER JOIN MashMasad ON (HmDet.Mash=MashMasad.Mash)\n"
                             "WHERE HmDet.Pr=:Pr AND HmDet.Spk=:Spk AND HmDet.Hm=:Hm\nORDER BY HmDet.Ln"),
        project, spk, invoice);

    TJsonParts parts;
    // The invoice joined with its lines: nothing at all without a line.
    if (header->Eof() || lines->Eof())
        return parts;

    QStringList headerMembers = members(*header, FindCatalogueTable(QStringLiteral("Hm")), headerComputed);
    QStringList lineObjects;
    const QStringList lineComputed{QStringLiteral("KamMeushar"), QStringLiteral("PrcMeushar"),
                                   QStringLiteral("MashHH")};
    for (; !lines->Eof(); lines->Next())
        lineObjects << QLatin1Char('{')
                           + members(*lines, FindCatalogueTable(QStringLiteral("HmDet")), lineComputed)
                                 .join(QLatin1Char(','))
                           + QLatin1Char('}');
    // Added last, behind Base64File, so the length of the lines has no part in finding the cut.
    headerMembers << QStringLiteral("\"hmDetAdv\":[") + lineObjects.join(QLatin1Char(',')) + QLatin1Char(']');

    // Base64File is the fourth column and never Null: the members before it
    // and the opening of its value make the first part.
    const QString json = QStringLiteral("{\"hm\":[{") + headerMembers.join(QLatin1Char(',')) + QStringLiteral("}]}");
    // Length of the members ahead of Base64File, each with its comma. Null members are absent from
    // the list, so the place differs between invoices and has to be counted.
    int before = 0;
    for (const QString &member : std::as_const(headerMembers)) {
        if (member.startsWith(QLatin1String("\"Base64File\":")))
            break;
        before += member.size() + 1;
    }
    // 8 is the length of {"hm":[{ at the start. With only "CodeSpk":"17" ahead, before is 14 + 1 =
    // 15 and the cut is at 8 + 15 + 14 = 37.
    const int at = 8 + before + int(QStringLiteral("\"Base64File\":\"").size());
    parts.before = json.left(at);
    parts.after = json.mid(at + kPlaceholder.size());
    parts.found = true;
    return parts;
}

} // namespace

QString BuildHmJson(TDatabase *database, const QString &project, const QString &spk, const QString &invoice)
{
    const TJsonParts parts = buildParts(database, project, spk, invoice);
    return parts.found ? parts.before + kPlaceholder + parts.after : QString();
}

QString PostHmJsonWithFile(TDatabase *database, const QString &project, const QString &spk, const QString &invoice,
                           const QString &filePath, const QString &url, QStringList *shownLines)
{
    // Unlike BuildHmJson, which returns an empty text, a missing invoice is an error here, so no
    // empty body is posted.
    const TJsonParts parts = buildParts(database, project, spk, invoice);
    if (!parts.found)
        throw NukError(LangText("Invoice %1 of supplier %2 in project %3 was not found or has no lines",
                                "חשבונית %1 של ספק %2 בפרויקט %3 לא נמצאה או שאין בה שורות")
                           .arg(invoice, spk, project));
    TNukHttp http;
    http.timeout = 30000;
    QStringList lines{parts.before};
    QFile file(filePath);
    // If there is no path or the file does not open, nothing comes between the two parts and the
    // value is "".
    if (!filePath.isEmpty() && file.open(QIODevice::ReadOnly))
        EncodeStreamBase64(file, lines);
    lines << parts.after;
    // Filled before the post, so the caller has the lines even when the post raises.
    if (shownLines)
        *shownLines << lines;
    return http.PostJson(url, lines);
}
