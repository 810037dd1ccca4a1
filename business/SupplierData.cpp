/*
 * Reads supplier and project facts and derives the account code, VAT rate and payment date from
 * them. The lookups follow a ladder: a specific row first, mostly in SpkToSpkHH, then a more
 * general table, then the supplier's or project's own code or a fixed value. Some customers branch
 * off to other tables or formats, chosen by their customer number. Nothing is cached or written
 * here, so each call queries the database again.
 */
#include "SupplierData.h"

#include "BoundSelect.h"
#include "CustomerNumber.h"
#include "core/lib/QueryFactory.h"

namespace {

// The statement must name its parameter :Spk, and column must be the name under which the
// statement returns the value. An invalid result is how callers recognise that nothing was found.
QVariant bySpk(TDatabase *database, const QString &sql, const QString &column, int spk)
{
    return SelectBound(database, sql, column, {{QStringLiteral("Spk"), spk}});
}

// The default company as the integer company columns compare it: an empty
// setting reads as company 0, as the older server converted it, instead of
// an empty text that PostgreSQL refuses against an integer column.
QVariant defaultCompany(TDatabase *database)
{
    const QString company = SelectString(database, QStringLiteral("SELECT DfltHevra as Result FROM Setup")).trimmed();
    return company.isEmpty() ? QVariant(0) : QVariant(company);
}

QString nonEmptyOr(const QString &value, const QString &fallback)
{
    return value.isEmpty() ? fallback : value;
}

// The column of the supplier's SpkToSpkHH row when it has one, else of Spk.
// The column is one of the fixed contact columns, never user text.
QString contactValue(TDatabase *database, int spk, const QString &column)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Spk,") + column + QStringLiteral(" FROM SpkToSpkHH WHERE Spk=:Spk");
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->Open();
    // The existence of the row decides, not its content: an empty value in SpkToSpkHH is returned
    // as it is and the Spk table is not asked. The fax lookup below differs and goes on when the
    // value is empty.
    if (!q->Eof())
        return q->FieldByName(column).AsString();
    return bySpk(database, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Spk WHERE Spk=:Spk"), column, spk)
        .toString();
}

} // namespace

QString GetSpkName(TDatabase *database, int spk)
{
    // This customer's suppliers are read from a central table by supplier and company, so the
    // default company has to be part of the key.
    if (IsCustomer1270(database))
        return SelectBound(database,
                           QStringLiteral("SELECT CAST(Name as varchar(100)) as Name FROM DbKbl.Ar_Index_Sapak "
                                          "WHERE Spk=:Spk AND Hev=:Hev LIMIT 1"),
                           QStringLiteral("Name"),
                           {{QStringLiteral("Spk"), spk}, {QStringLiteral("Hev"), defaultCompany(database)}})
            .toString();
    return bySpk(database, QStringLiteral("SELECT Name FROM Spk WHERE Spk=:Spk"), QStringLiteral("Name"), spk).toString();
}

QString GetSpkCompanyNumber(TDatabase *database, int spk)
{
    if (IsCustomer1270(database))
        return SelectBound(database,
                           QStringLiteral("SELECT HP FROM DbKbl.Ar_Index_Sapak WHERE Spk=:Spk AND Hev=:Hev LIMIT 1"),
                           QStringLiteral("HP"),
                           {{QStringLiteral("Spk"), spk}, {QStringLiteral("Hev"), defaultCompany(database)}})
            .toString();
    // There is no second source here: without a value in SpkToSpkHH the result is empty.
    return bySpk(database, QStringLiteral("SELECT HP FROM SpkToSpkHH WHERE Spk=:Spk"), QStringLiteral("HP"), spk)
        .toString();
}

QString GetSpkHHCode(TDatabase *database, int spk, const QString &project)
{
    // The most specific code comes first: the one kept for the supplier within the company that
    // the project belongs to. After it come the supplier's general code and, last, the supplier
    // number as text, so supplier 57 without codes gives "57".
    const QString company =
        SelectBound(database,
                    QStringLiteral("SELECT a.SpkHH FROM SpkHavarotInfo a INNER JOIN Pr b ON (a.Hevra=b.Hevra) "
                                   "WHERE a.Spk=:Spk AND b.Pr=:Pr"),
                    QStringLiteral("SpkHH"), {{QStringLiteral("Spk"), spk}, {QStringLiteral("Pr"), project}})
            .toString();
    if (!company.isEmpty())
        return company;
    return nonEmptyOr(
        bySpk(database, QStringLiteral("SELECT SpkHH FROM SpkToSpkHH WHERE Spk=:Spk"), QStringLiteral("SpkHH"), spk)
            .toString(),
        QString::number(spk));
}

QString GetSpkNukCode(TDatabase *database, int spk)
{
    return nonEmptyOr(
        bySpk(database, QStringLiteral("SELECT SpkNuk FROM SpkToSpkHH WHERE Spk=:Spk"), QStringLiteral("SpkNuk"), spk)
            .toString(),
        QString::number(spk));
}

int GetSpkPaymentTerms(TDatabase *database, int spk)
{
    // A missing row or a null reads as 0, the same as stored terms of 0. Where the difference
    // matters, use the text form below.
    return bySpk(database, QStringLiteral("SELECT TTS FROM SpkToSpkHH WHERE Spk=:Spk"), QStringLiteral("TTS"), spk)
        .toInt();
}

QString GetSpkPaymentTermsText(TDatabase *database, int spk)
{
    const QVariant terms =
        bySpk(database, QStringLiteral("SELECT TTS FROM SpkToSpkHH WHERE Spk=:Spk"), QStringLiteral("TTS"), spk);
    // Keeps unknown terms apart from immediate ones: no row or a null gives an empty text, a
    // stored 0 gives "0".
    return !terms.isValid() || terms.isNull() ? QString() : QString::number(terms.toInt());
}

bool IsPortalSupplier(TDatabase *database, int spk)
{
    // A supplier without a row, or with a null, counts as not on.
    return bySpk(database, QStringLiteral("SELECT IsPortal FROM SpkToSpkHH WHERE Spk=:Spk"), QStringLiteral("IsPortal"),
                 spk)
               .toInt()
           != 0;
}

bool IsSupplierContractor(TDatabase *database, int spk)
{
    return bySpk(database, QStringLiteral("SELECT Sug_IsKbl FROM SpkToSpkHH WHERE Spk=:Spk"),
                 QStringLiteral("Sug_IsKbl"), spk)
               .toInt()
           != 0;
}

QString GetSpkEmail(TDatabase *database, int spk) { return contactValue(database, spk, QStringLiteral("Email")); }
QString GetSpkContact(TDatabase *database, int spk) { return contactValue(database, spk, QStringLiteral("Contact")); }
QString GetSpkContactTel(TDatabase *database, int spk)
{
    return contactValue(database, spk, QStringLiteral("ContactTel"));
}
QString GetSpkContactMobile(TDatabase *database, int spk)
{
    return contactValue(database, spk, QStringLiteral("ContactPele"));
}

// Tries three places in turn: the supplier's own ContactFax in SpkToSpkHH, ContactFax in Spk, then
// the general Fax1. An empty value moves on to the next.
QString GetSpkContactFax(TDatabase *database, int spk)
{
    const QString own = bySpk(database, QStringLiteral("SELECT ContactFax FROM SpkToSpkHH WHERE Spk=:Spk"),
                              QStringLiteral("ContactFax"), spk)
                            .toString();
    if (!own.isEmpty())
        return own;
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Fax1,ContactFax FROM Spk WHERE Spk=:Spk");
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->Open();
    const QString fax = q->FieldByName(QStringLiteral("ContactFax")).AsString();
    return fax.isEmpty() ? q->FieldByName(QStringLiteral("Fax1")).AsString() : fax;
}

QString GetPreferredSpkList(TDatabase *database)
{
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Spk FROM SpkMoadaf");
    q->Open();
    QStringList codes;
    for (bool row = !q->Eof(); row; row = q->Next())
        codes << q->FieldByName(QStringLiteral("Spk")).AsString();
    // The result is meant to stand after IN. An empty pair of parentheses is a syntax error in
    // PostgreSQL, while IN (Null) is valid and matches no row. With suppliers 3 and 8 the text is
    // "(3,8)".
    if (codes.isEmpty())
        return QStringLiteral("(Null)");
    return QLatin1Char('(') + codes.join(QLatin1Char(',')) + QLatin1Char(')');
}

double GetSpkMamRate(TDatabase *database, int spk, int vatKind, const QDateTime &date, bool *fromFallback)
{
    // Reset first, so the caller's variable has a definite value on the early returns too.
    if (fromFallback)
        *fromFallback = false;
    QVariant rate =
        bySpk(database, QStringLiteral("SELECT AhuzMam FROM SpkToSpkHH WHERE Spk=:Spk"), QStringLiteral("AhuzMam"), spk);
    // Tests for a value, not for a positive one: a supplier rate of 0 is a real rate and ends the
    // search.
    if (rate.isValid())
        return rate.toDouble();
    // The latest rate of this kind that has started by the date; one starting on the date itself
    // already counts, as the comparison includes equality.
    rate = SelectBound(database, QStringLiteral("SELECT Ahuz FROM Mam WHERE Sug=:Sug AND Tar<=:Tar ORDER BY Tar DESC LIMIT 1"),
                       QStringLiteral("Ahuz"), {{QStringLiteral("Sug"), vatKind}, {QStringLiteral("Tar"), date}});
    if (rate.isValid())
        return rate.toDouble();
    // Set once neither the supplier nor the dated table gave a rate, so it covers both the Setup
    // value and the fixed 17 below.
    if (fromFallback)
        *fromFallback = true;
    rate = SelectBound(database, QStringLiteral("SELECT Mam FROM Setup"), QStringLiteral("Mam"));
    if (rate.isValid())
        return rate.toDouble();
    return 17;
}

// A project without a code of its own is known by its project code, so the result is empty only if
// project is.
QString GetPrCodHH(TDatabase *database, const QString &project)
{
    return nonEmptyOr(SelectBound(database, QStringLiteral("SELECT CodHH FROM Pr WHERE Pr=:Pr"), QStringLiteral("CodHH"),
                                  {{QStringLiteral("Pr"), project}})
                          .toString(),
                      project);
}

// Has no substitute for an empty group; callers that need one supply it, as the account code for
// customer 1000 does.
QString GetPrGrpHH(TDatabase *database, const QString &project)
{
    return SelectBound(database, QStringLiteral("SELECT PrGrpHH FROM Pr WHERE Pr=:Pr"), QStringLiteral("PrGrpHH"),
                       {{QStringLiteral("Pr"), project}})
        .toString();
}

// Each customer's bookkeeping has its own layout, so the pieces and separators must stay exactly
// as they are. The expense code is joined unchecked and an empty one still yields a code.
QString BuildSpkAccountCode(TDatabase *database, int spk, int customerNumber, const QString &expenseCode,
                            const QString &project)
{
    switch (customerNumber) {
    case 1000: {
        const bool internal = bySpk(database, QStringLiteral("SELECT Pnimi FROM SpkToSpkHH WHERE Spk=:Spk"),
                                    QStringLiteral("Pnimi"), spk)
                                  .toInt()
                              != 0;
        const QString group = nonEmptyOr(GetPrGrpHH(database, project), QStringLiteral("5"));
        // Keeps the last four characters after padding: "42" gives "0042", "12345" gives "2345".
        // With no group, expense code "731" and a supplier that is not internal, project "42"
        // becomes "50042-07-731-1"; an internal supplier ends in 2.
        const QString padded = QStringLiteral("000") + project;
        return group + padded.right(4) + QStringLiteral("-0") + expenseCode.left(1) + QLatin1Char('-') + expenseCode
               + QLatin1Char('-') + (internal ? QLatin1Char('2') : QLatin1Char('1'));
    }
    case 1010:
        return GetPrCodHH(database, project) + QLatin1Char('/') + expenseCode;
    case 1110:
        return GetPrGrpHH(database, project) + expenseCode;
    default:
        break;
    }
    // This test asks the database, not the customerNumber argument, and is reached only for
    // numbers without a case above.
    if (IsCustomer1310(database))
        return project + expenseCode;
    return GetPrGrpHH(database, project) + expenseCode;
}

QDateTime GetSpkPaymentDueDate(TDatabase *database, int spk, const QDateTime &documentDate)
{
    return CalcPaymentDueDate(database, GetSpkPaymentTerms(database, spk), documentDate);
}

bool IsTTSFirstDay(TDatabase *database)
{
    return SelectBound(database, QStringLiteral("SELECT TTS_FL FROM Setup"), QStringLiteral("TTS_FL")).toInt() != 0;
}

QDateTime CalcPaymentDueDate(TDatabase *database, int terms, const QDateTime &documentDate)
{
    // Terms are split into calendar months of 30 days and a rest: 45 gives one month and 15 days,
    // 60 gives two months and none.
    const int months = terms / 30;
    int days = terms % 30;
    // Applies to whole months only. Because days - 1 is added below, turning 0 into 1 moves the
    // due date one day later.
    if (days == 0 && IsTTSFirstDay(database))
        days = 1;
    const QDateTime base = documentDate.addDays(-14);
    QDateTime due(base.date().addMonths(months + 1).addDays(days - 1), base.time());
    // For these customers a due date already past is replaced by the next payment day at midnight,
    // so the result then depends on the server's clock as well as on the document.
    if (IsCustomer1000Or1070(database)) {
        const QDateTime now = ServerNow(database, true);
        if (now > due)
            due = QDateTime(NextPaymentDay(now.date()), QTime(0, 0));
    }
    return due;
}

// Payments fall on the 2nd and the 17th, with a cut-off some days before each. Up to the 8th the
// answer is the 17th of the same month, from the 9th to the 23rd the 2nd of the next, and from the
// 24th the 17th of the next: 8 May gives 17 May, 23 May gives 2 June, 24 December gives 17
// January.
QDate NextPaymentDay(const QDate &date)
{
    // Counting from the 1st lets addMonths cross the year end and keeps it clear of short months.
    const QDate first(date.year(), date.month(), 1);
    if (date.day() <= 8)
        return first.addDays(16);
    if (date.day() <= 23)
        return first.addMonths(1).addDays(1);
    return first.addMonths(1).addDays(16);
}
