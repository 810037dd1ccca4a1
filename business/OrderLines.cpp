/*
 * Turns an order line's status into its text and colours, keeps the link from a main item to its
 * expense item, and proposes, matches and locks the item codes of a supplier. The status functions
 * only compute; the others work on the database, and SaveItemNukToMash is the one that writes.
 * SupplierItemLockSql only returns a statement: a caller adding a supplier item has to run it
 * first and look with SupplierItemKept afterwards, in the same transaction as the insert.
 */
#include "OrderLines.h"

#include "BoundSelect.h"
#include "ProjectLookups.h"
#include "core/data/ConnectionSetup.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/WebFileStore.h"

namespace {

// Red is in the low byte and blue in the high one, the reverse of the usual RGB notation: 0x80FF
// gives red 0xFF, green 0x80 and blue 0, which is orange.
QColor fromBgr(unsigned bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace

QString ZudevUtatusText(int status, bool approved, bool equipmentApproved)
{
    switch (status == 0 ? 1 : status) {
    case 1:
        return approved && equipmentApproved ? QStringLiteral("מאושר") : QStringLiteral("חדש");
    case 2:
        return QStringLiteral("הוזמן");
    case 3:
        return QStringLiteral("התקבל");
    case 4:
        return QStringLiteral("שולם");
    default:
        return QString();
    }
}

QColor ZudevUtatusColor(int status, bool approved, bool equipmentApproved, bool hasPrice)
{
    switch (status == 0 ? 1 : status) {
    case 1:
        if (hasPrice)
            return fromBgr(0x80FF);
        return fromBgr(approved && equipmentApproved ? 0xFF : 0x80);
    case 2:
        return fromBgr(0xFFFF);
    case 3:
        return fromBgr(0xFF00);
    case 4:
        return fromBgr(0x8000);
    default:
        return fromBgr(0xFFFFFF);
    }
}

QColor ZudevUtatusFontColor(int status, bool)
{
    // Must follow ZudevUtatusColor: white is for the backgrounds of 1 (orange, red, maroon) and 4
    // (green), black for the light yellow, lime and white ones.
    const int s = status == 0 ? 1 : status;
    return fromBgr(s == 1 || s == 4 ? 0xFFFFFF : 0);
}

QString GetItemNukMash(TDatabase *database, const QString &itemNuk)
{
    return SelectBound(database, QStringLiteral("SELECT Mash FROM ItemsNukToMash WHERE Item=:Item"),
                       QStringLiteral("Mash"), {{QStringLiteral("Item"), itemNuk}})
        .toString();
}

double GetItemNukMashFac(TDatabase *database, const QString &itemNuk)
{
    // A missing row gives an invalid variant, which converts to 0, so a caller that divides by the
    // factor has to handle 0 itself.
    return SelectBound(database, QStringLiteral("SELECT Fac FROM ItemsNukToMash WHERE Item=:Item"),
                       QStringLiteral("Fac"), {{QStringLiteral("Item"), itemNuk}})
        .toDouble();
}

void SaveItemNukToMash(TDatabase *database, const QString &itemNuk, const QString &mash, double fac)
{
    if (itemNuk.isEmpty() || mash.isEmpty())
        return;
    const TBinds item{{QStringLiteral("ItemNuk"), itemNuk}};
    if (SelectBound(database, QStringLiteral("SELECT Mash FROM ItemsNukToMash WHERE Item=:ItemNuk"),
                    QStringLiteral("Mash"), item)
            .isValid())
        return;
    // One transaction: a failing insert must not leave the delete done.
    BeginDbTransaction(database);
    try {
        ExecBound(database, QStringLiteral("DELETE FROM ItemsNukToMash WHERE Item=:ItemNuk"), item);
        ExecBound(database, QStringLiteral("INSERT INTO ItemsNukToMash (Item,Mash,Fac) VALUES (:ItemNuk,:Mash,:Fac)"),
                  {{QStringLiteral("ItemNuk"), itemNuk}, {QStringLiteral("Mash"), mash}, {QStringLiteral("Fac"), fac}});
        CommitDbTransaction(database);
    } catch (...) {
        RollbackDbTransaction(database);
        // Passed on after the rollback, so the caller does not take a failed save for a finished
        // one.
        throw;
    }
}

QString NextSupplierItemCode(TDatabase *database, int spk)
{
    // Codes compare as the old server compared them: by their characters.
    QString largest = SelectBound(database,
                                  QStringLiteral("SELECT MAX(Item COLLATE \"C\") as Result FROM ItemsSpk WHERE Spk=:Spk"),
                                  QStringLiteral("Result"), {{QStringLiteral("Spk"), spk}})
                          .toString();
    // "-00000041" loses its sign and zeros, 41 becomes 42, and the new code is "-00000042". With
    // no items, or only zeros, the text ends up empty, counts as 0 and gives "-00000001".
    if (largest.startsWith(QLatin1Char('-')))
        largest.remove(0, 1);
    while (largest.startsWith(QLatin1Char('0')))
        largest.remove(0, 1);
    qint64 number = 0;
    if (!largest.isEmpty()) {
        bool ok = false;
        number = largest.toLongLong(&ok);
        if (!ok || number < 0)
            return QString();
    }
    QString code = QLatin1Char('-') + QString::number(number + 1).rightJustified(8, QLatin1Char('0'));
    // "-" sorts below the digits, so an unsigned code can be the largest while higher signed ones
    // exist: with "00000041" and "-00000042" stored, the proposal "-00000042" is taken and becomes
    // "-90000042".
    if (SelectFindsRow(database, QStringLiteral("SELECT Item FROM ItemsSpk WHERE Spk=:Spk AND Item=:Item"),
                       {{QStringLiteral("Spk"), spk}, {QStringLiteral("Item"), code}}))
        code[1] = QLatin1Char('9');
    return code;
}

QString SupplierItemKept(TDatabase *database, int spk, const QStringList &codes)
{
    // The old server compared codes without regard to letter case: "-ab1"
    // and "-AB1" are one item of the list.
    QString kept;
    for (const QString &code : codes) {
        // True sorts above false, so DESC puts the exact spelling first; among other spellings the
        // byte order makes the choice repeatable.
        const QVariant found = SelectBound(
            database,
            QStringLiteral("SELECT Item as Result FROM ItemsSpk WHERE Spk=:Spk AND lower(Item)=lower(:Item) "
                           "ORDER BY Item=:Item DESC, Item COLLATE \"C\" LIMIT 1"),
            QStringLiteral("Result"), {{QStringLiteral("Spk"), spk}, {QStringLiteral("Item"), code}});
        if (!found.isValid() || found.isNull())
            continue;
        if (found.toString() == code)
            return code;
        // The first match in another letter case is only remembered, since a later code may still
        // be kept exactly as given and then wins.
        if (kept.isEmpty())
            kept = found.toString();
    }
    return kept;
}

QString SupplierItemLockSql(int spk, const QString &code)
{
    // The key joins schema, table, supplier and lower-cased code, so other schemas and suppliers
    // seldom wait for each other. The "|" keeps supplier 1 with code "23" apart from supplier 12
    // with code "3".
    return QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || '|itemsspk|' || ")
           + SqlQuoted(QString(QString::number(spk) + QLatin1Char('|'))) + QStringLiteral(" || lower(")
           + SqlQuoted(code) + QStringLiteral("), 0))");
}

namespace OrdersProgram {

QString GetProjectPageLogo(TDatabase *database, const QString &project)
{
    // The leading "::" selects the shared look-up, which has the same name and parameters as this
    // function.
    const QString logo = ::GetProjectPageLogo(database, project);
    return logo.isEmpty() ? logo : FetchStoreFileEx(logo, true);
}

} // namespace OrdersProgram
