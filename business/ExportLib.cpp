/*
 * Looks up the codes and names that link a project or contractor to the budget system, each with a
 * select whose keys are bound. The vendor code takes several steps: the contractor's company
 * number and the level-1 code's vendor type are read first, and together they pick the row of the
 * vendors table. That table's schema comes from a setting and is confirmed in the catalogue before
 * its name is used.
 */
#include "ExportLib.h"

#include "BoundSelect.h"
#include "SupplierData.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

namespace {

// The column is put into the statement text, since a column name cannot be bound; callers must
// pass a fixed name, as those below do. Only the project is a bound value.
QString prValue(TDatabase *database, const QString &column, const QString &pr)
{
    return SelectBound(database, QStringLiteral("SELECT %1 FROM Pr WHERE Pr=:Pr").arg(column), column,
                       {{QStringLiteral("Pr"), pr}})
        .toString();
}

} // namespace

QString GetRamdorLevel1Code(TDatabase *database, const QString &pr)
{
    return prValue(database, QStringLiteral("RamdorLevel1Code"), pr);
}

QString GetRamdorLevel2Code(TDatabase *database, const QString &pr)
{
    return prValue(database, QStringLiteral("RamdorLevel2Code"), pr);
}

QString StripExportDbName(const QString &name)
{
    QString s = name;
    // Only the first dot counts: "srv.db.x" becomes "db.x".
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        s = s.mid(dot + 1);
    return s.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
}

QString GetExportDbName(bool strip, TDatabase *database, const QString &pr)
{
    // Trimming first makes a column of blanks count as empty, so it gets the default too.
    const QString name = prValue(database, QStringLiteral("ExportDbName"), pr).trimmed();
    if (name.isEmpty())
        return QStringLiteral("tavin0");
    return strip ? StripExportDbName(name) : name;
}

QString GetVendorTypeCode(TDatabase *database, const QString &level1Code)
{
    return SelectBound(database, QStringLiteral("SELECT VendorTypeCode FROM ExportLevel1ToVendor WHERE Level1Code=:C"),
                       QStringLiteral("VendorTypeCode"), {{QStringLiteral("C"), level1Code}})
        .toString();
}

QString ExportVendorTable(TDatabase *database)
{
    // The catalogue comparison is exact and PostgreSQL stores unquoted names in lower case, so the
    // setting is lowered to match. A setting that is blank is refused without a query.
    const QString schema =
        NukSettings::value(QStringLiteral("Contracts"), QStringLiteral("BudgetVendorSchema"), QStringLiteral("megabudgetsharedtables"))
            .toString()
            .trimmed()
            .toLower();
    // The name reaches SQL text only as one the catalogue knows.
    if (schema.isEmpty()
        || !SelectFindsRow(database,
                           QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema=:S AND "
                                          "table_name='tblvendor'"),
                           {{QStringLiteral("S"), schema}}))
        throw NukError(LangText(QStringLiteral("The budget system's vendors table was not found (schema ") + schema
                                    + QStringLiteral(")."),
                                QStringLiteral("טבלת הספקים של מערכת התקציב לא נמצאה (") + schema + QStringLiteral(")")));
    return schema + QStringLiteral(".tblvendor");
}

QString GetExportVendorCode(TDatabase *database, int contractor, const QString &pr, const QString &level1Code)
{
    Q_UNUSED(pr);
    const QString hp = GetSpkCompanyNumber(database, contractor).trimmed();
    const QString type = GetVendorTypeCode(database, level1Code).trimmed();
    // Returning here also keeps ExportVendorTable from being called, so a contractor without a
    // company number gets empty text, not an error, even where the vendors table does not exist.
    if (hp.isEmpty() || type.isEmpty())
        return {};
    return SelectBound(database,
                       QStringLiteral("SELECT VendorCode FROM ") + ExportVendorTable(database)
                           + QStringLiteral(" WHERE VendorTypeCode=:TC AND VendorNumber=:HP"),
                       QStringLiteral("VendorCode"), {{QStringLiteral("TC"), type}, {QStringLiteral("HP"), hp}})
        .toString();
}
