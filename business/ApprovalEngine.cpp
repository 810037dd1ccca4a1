/*
 * Moves invoices, bills and contracts through a round of numbered signing stations whose state
 * sits on the object's row, one code per station. PerformSignatureAction checks the row and the
 * user, decides on a TPlan, asks for a remark, then locks, logs and writes in one transaction and
 * sends mails only after the commit. The current station is not stored: it is the first one
 * without a code, so the codes must stay free of gaps. Table names follow m_kind while many
 * methods take a kind argument, so the two must agree, and m_stationCount must be loaded before
 * codes are read.
 */
#include "ApprovalEngine.h"

#include "ApprovalMails.h"
#include "BoundSelect.h"
#include "ContractorWarnings.h"
#include "CustomerNumber.h"
#include "ExpenseWriteBack.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/Database.h"
#include "core/data/Query.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "UserSession.h"

#include <QSqlRecord>
#include <algorithm>

namespace {

// The engine works with the columns htm1 to htm9. Loops over stations are clamped to this bound,
// so a higher number in the station table does not lead to a column beyond htm9.
constexpr int kMaxStations = 9;

QString userName()
{
    // Without a session the name is empty, and the signer conditions then compare against an empty
    // string.
    return UserSession ? UserSession->UserName : QString();
}

QString htm(int n)
{
    return QStringLiteral("htm") + QString::number(n);
}

// The ten user columns of a signer row compared with :UserName, case
// ignored: the login keeps the name as the user typed it.
QString userCondition(const QString &alias = {})
{
    QStringList parts;
    for (int i = 1; i <= 10; ++i)
        parts << QStringLiteral("lower(%1UserName%2)=lower(:UserName)")
                     .arg(alias, i == 1 ? QString() : QString::number(i));
    return QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

// Gives null when the row has no such column. The helpers below build on that, because the
// datasets passed in come from different windows and need not carry the same columns.
TField *field(const TDataSet &row, const QString &name)
{
    return row.FindField(name);
}

// A missing column and a NULL both come back as an invalid QVariant, so callers can test isNull()
// without caring which of the two it was.
QVariant value(const TDataSet &row, const QString &name)
{
    TField *f = field(row, name);
    return f && !f->IsNull() ? f->Value() : QVariant();
}

// Missing and NULL read as 0. For a station column this means that a code never written counts as
// unsigned.
int intValue(const TDataSet &row, const QString &name)
{
    TField *f = field(row, name);
    return f && !f->IsNull() ? int(f->AsInteger()) : 0;
}

bool flagValue(const TDataSet &row, const QString &name)
{
    TField *f = field(row, name);
    return f && !f->IsNull() && f->AsInteger() != 0;
}

QString text(const TDataSet &row, const QString &name)
{
    TField *f = field(row, name);
    return f ? f->AsString() : QString();
}

// For columns that only some of the callers' queries select, such as HatimaDays; FieldByName is
// kept for columns the action cannot do without.
void setIfPresent(TDataSet &row, const QString &name, const QVariant &v)
{
    if (TField *f = field(row, name))
        f->SetValue(v);
}

QDateTime dayOf(const QDateTime &t)
{
    return QDateTime(t.date(), QTime(0, 0));
}

// Invalid, NULL and 0 are all false, so a flag looked up in an empty signer or station map simply
// reads as not set.
bool truthy(const QVariant &v)
{
    return v.isValid() && !v.isNull() && v.toInt() != 0;
}

// Lends the row's AfterPost handler out while the engine posts, and gives
// it back however the post ends.
class TAfterPostDetached
{
public:
    // A moved-from handler is not guaranteed to be empty, so it is cleared explicitly; otherwise
    // the post might still call it.
    explicit TAfterPostDetached(TDataSet &row) : m_row(row), m_saved(std::move(row.AfterPost)) { row.AfterPost = {}; }
    ~TAfterPostDetached() { m_row.AfterPost = std::move(m_saved); }

private:
    // Held by reference: the dataset must outlive this object, which is why it is only used as a
    // local around a single Post.
    TDataSet &m_row;
    TDataSet::Event m_saved;
};

// The display names of the users a signer row lists ("" for a station
// nobody signs), joined with ", ".
QString signerNames(TDatabase *database, const QVariantMap &signerRow)
{
    QStringList names;
    for (int i = 1; i <= 10; ++i) {
        // The keys are lower case because signerRow stores them so, and the first column carries
        // no number: username, username2 up to username10.
        const QString user =
            signerRow.value(QStringLiteral("username") + (i == 1 ? QString() : QString::number(i))).toString().trimmed();
        if (user.isEmpty())
            continue;
        const QVariant full =
            SelectBound(database, QStringLiteral("SELECT FullName FROM dbkbl.Users WHERE lower(UserName)=lower(:UserName)"),
                        QStringLiteral("FullName"), {{QStringLiteral("UserName"), user}});
        const QString shown = full.isValid() ? full.toString().trimmed() : QString();
        // A user without a display name is shown by login name, so a signer is not dropped from
        // the list.
        names << (shown.isEmpty() ? user : shown);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// The decision of PerformSignatureAction, carried to the remark window, the log, the write and the
// mails. Cancelling a round is not a type of its own: it is a Return to station 1 with cancel set,
// which changes the wording and the log but not how the codes are cleared.
struct TApprovalEngine::TPlan
{
    enum class TType { Hold, Approve, Return };
    TType type = TType::Approve;
    bool cancel = false;
    int station = 0; // approve: the station signed
    // 1 when the station signs for itself, or 10 plus the station number when a later one signs in
    // its place; station 4 acting for station 2 stores 14 in htm2.
    int code = 1;    // approve: its code
    // May be 0 when there is no manual signature to go back to; returnToStation raises it to 1.
    int target = 0;  // return: the station the object goes back to
    QString remark;
};

// The mail helper receives the engine while the engine is still being constructed, and keeps to
// the same lifetime through m_mails.
TApprovalEngine::TApprovalEngine(TDatabase *database, TApprovalUi &ui)
    : m_database(database), m_ui(ui), m_mails(std::make_unique<TApprovalMails>(*this))
{
}

// Defined here, where ApprovalMails.h is included, because deleting the mail helper through its
// unique_ptr needs the complete type.
TApprovalEngine::~TApprovalEngine() = default;

// --- tables and words -------------------------------------------------------------------

QString TApprovalEngine::ObjectTableName() const
{
    return m_kind == kInvoice ? QStringLiteral("Hm") : m_kind == kBill ? QStringLiteral("ctHH") : QStringLiteral("Tpr");
}

QString TApprovalEngine::StationTableName() const
{
    return m_kind == kInvoice ? QStringLiteral("htmTahanot") : QStringLiteral("htmTahanotHH");
}

QString TApprovalEngine::SignerTableName() const
{
    return m_kind == kInvoice ? QStringLiteral("htmAhrai") : QStringLiteral("htmAhraiHH");
}

QString TApprovalEngine::LogTableName() const
{
    return m_kind == kInvoice ? QStringLiteral("htmLog") : QStringLiteral("htmLogHH");
}

QString TApprovalEngine::ObjectWord() const
{
    return m_kind == kInvoice ? QStringLiteral("חשבונית") : m_kind == kBill ? QStringLiteral("חשבון") : QStringLiteral("חוזה");
}

QString TApprovalEngine::HeldObjectWord() const
{
    return m_kind == kInvoice ? QStringLiteral("חשבונית מעוכבת")
           : m_kind == kBill  ? QStringLiteral("חשבון מעוכב")
                              : QStringLiteral("חוזה מעוכב");
}

// For invoices the column depends on the customer, so callers must ask here instead of naming it
// themselves.
QString TApprovalEngine::MovedToAccountingFieldName() const
{
    if (m_kind != kInvoice)
        return QStringLiteral("MovedToHH");
    return IsCustomer1140Or1750(m_database) ? QStringLiteral("WasMovedToHHKizuz") : QStringLiteral("WasMovedToHH");
}

// Reads the highest station number, not the number of rows, and asks the database on each call.
// MAX over an empty table is NULL, which becomes 0 and means that no round is defined.
int TApprovalEngine::MaxStationNumber() const
{
    return SelectBound(m_database, QStringLiteral("SELECT MAX(Tahana) as Tahana FROM ") + StationTableName(),
                       QStringLiteral("Tahana"))
        .toInt();
}

QString TApprovalEngine::NoStationsText() const
{
    if (m_kind == kInvoice)
        return LangText(QStringLiteral("No approval stations are defined for invoices (table htmTahanot): invoices "
                                       "are not signed."),
                        QStringLiteral("לא הוגדרו תחנות אישור לחשבוניות (טבלת htmTahanot): אין סבב חתימות."));
    return LangText(QStringLiteral("No approval stations are defined for bills and contracts (table htmTahanotHH): "
                                   "they are not signed."),
                    QStringLiteral("לא הוגדרו תחנות אישור לחשבונות ולחוזים (טבלת htmTahanotHH): אין סבב חתימות."));
}

// Fills the cached count that CurrentStation, codes and lastManual work with. Until it has run on
// a database with stations, the count gives them nothing to look at; PerformSignatureAction calls
// it itself when the cache is still 0.
int TApprovalEngine::ReadStationCount()
{
    m_stationCount = MaxStationNumber();
    return m_stationCount;
}

// --- the round's state ------------------------------------------------------------------------

std::vector<int> TApprovalEngine::codes(const TDataSet &row) const
{
    std::vector<int> result(kMaxStations + 1, 0);
    for (int n = 1; n <= std::min(m_stationCount, kMaxStations); ++n)
        result[n] = intValue(row, htm(n));
    return result;
}

// The first station with code 0. With codes 1, 2, 0, 0 this is station 3. When all are signed it
// gives the last station, not one past it, so a caller that must tell a finished round from one
// waiting at its last station has to look at the code too. Gives 0 when no stations are loaded.
int TApprovalEngine::CurrentStation(const TDataSet &row) const
{
    const int n = std::min(m_stationCount, kMaxStations);
    for (int s = 1; s <= n; ++s)
        if (intValue(row, htm(s)) == 0)
            return s;
    return n;
}

// Any code other than 0 counts as signed, including an automatic skip. Numbers outside 1 to 9 are
// answered with false instead of looking for a column.
bool TApprovalEngine::StationSigned(const TDataSet &row, int n) const
{
    if (m_stationCount == 0 || n < 1 || n > kMaxStations)
        return false;
    return intValue(row, htm(n)) != 0;
}

// Searches from the end for a signature a person gave. Code 2 marks a station passed automatically
// and is ignored: for 1, 14, 2, 0 the answer is station 2. Gives 0 when nobody has signed by hand.
int TApprovalEngine::lastManual(const std::vector<int> &codes) const
{
    for (int s = std::min(m_stationCount, kMaxStations); s >= 1; --s)
        if (codes[s] != 0 && codes[s] != 2)
            return s;
    return 0;
}

namespace {

// Reads one code straight from the table, for callers that hold only the key. It sees what is
// stored, not edits pending in a dataset. The column name is put into the statement as text, so
// the station number is checked first.
bool signedByKey(TDatabase *database, const QString &table, const QString &pr, const QString &tpr, int num, int n)
{
    if (n < 1 || n > kMaxStations)
        return false;
    const QVariant v = SelectBound(database,
                                   QStringLiteral("SELECT %1 FROM %2  WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num").arg(htm(n), table),
                                   htm(n), {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), num}});
    return v.isValid() && v.toInt() != 0;
}

} // namespace

bool TApprovalEngine::FirstStationSignedByKey(const QString &pr, const QString &tpr, int num) const
{
    return m_stationCount > 0 && signedByKey(m_database, ObjectTableName(), pr, tpr, num, 1);
}

// The last station decides alone: since stations are filled in order, a code there means that the
// earlier ones have theirs.
bool TApprovalEngine::IsFullySignedByKey(const QString &pr, const QString &tpr, int num) const
{
    return m_stationCount > 0 && signedByKey(m_database, ObjectTableName(), pr, tpr, num, m_stationCount);
}

// Names the contract table directly and does not look at the station count, so it can be asked
// while the engine works on another kind.
bool TApprovalEngine::ContractFirstStationSigned(const QString &pr, const QString &tpr, int num) const
{
    return signedByKey(m_database, QStringLiteral("Tpr"), pr, tpr, num, 1);
}

QString TApprovalEngine::StationDescription(int n) const
{
    return SelectBound(m_database, QStringLiteral("SELECT Teur FROM ") + StationTableName() + QStringLiteral(" WHERE Tahana=:Tahana"),
                       QStringLiteral("Teur"), {{QStringLiteral("Tahana"), n}})
        .toString();
}

// The setting belongs to the signer row of the project, station and round type, so it can differ
// from project to project. Without such a row the answer is false.
bool TApprovalEngine::StationDontPrint(const TDataSet &row, int n) const
{
    return truthy(signerRow(text(row, QStringLiteral("Pr")), n, value(row, QStringLiteral("SugSevev")))
                      .value(QStringLiteral("dontprint")));
}

// Changes only the displayed text; the fields keep their numeric codes. Codes 0, NULL and 3 to 10
// show as blank. The handler captures nothing, so it does not depend on the engine staying alive.
void TApprovalEngine::HookSignatureColumnsText(TDataSet &row)
{
    for (int n = 1; n <= kMaxStations; ++n) {
        TField *f = row.FindField(htm(n));
        if (!f)
            continue;
        f->OnGetText = [](TField &sender, QString &out, bool) {
            const int code = sender.IsNull() ? 0 : int(sender.AsInteger());
            out = code == 1    ? QStringLiteral("כן")
                  : code == 2  ? QStringLiteral("אוט'")
                  : code >= 11 ? QStringLiteral("מורשה")
                               : QString();
        };
    }
}

void TApprovalEngine::UnhookSignatureColumnsText(TDataSet &row)
{
    for (int n = 1; n <= kMaxStations; ++n)
        if (TField *f = row.FindField(htm(n)))
            f->OnGetText = {};
}

// --- signers and stations ------------------------------------------------------------------

int TApprovalEngine::UserStation(const QString &pr, const QVariant &sug, const QString &user) const
{
    // A user named at several stations acts as the lowest of them.
    return SelectBound(m_database,
                       QStringLiteral("SELECT Tahana FROM ") + SignerTableName()
                           + QStringLiteral(" WHERE Pr=:Pr AND Sug=:Sug AND ") + userCondition()
                           + QStringLiteral(" ORDER BY Tahana LIMIT 1"),
                       QStringLiteral("Tahana"),
                       {{QStringLiteral("Pr"), pr}, {QStringLiteral("Sug"), sug}, {QStringLiteral("UserName"), user}})
        .toInt();
}

// Uses the same condition and order as UserStation, so the flag comes from the row of the station
// the user acts as, even when he is named at several. The column goes into the statement as text
// and must be a fixed name.
bool TApprovalEngine::signerFlag(const QString &column, const QString &pr, const QVariant &sug, const QString &user) const
{
    return truthy(SelectBound(m_database,
                              QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + SignerTableName()
                                  + QStringLiteral(" WHERE Pr=:Pr AND Sug=:Sug AND ") + userCondition()
                                  + QStringLiteral(" ORDER BY Tahana LIMIT 1"),
                              column,
                              {{QStringLiteral("Pr"), pr}, {QStringLiteral("Sug"), sug}, {QStringLiteral("UserName"), user}}));
}


// Keys are stored in lower case because the case of the names the driver returns need not match
// the code, so lookups in this map must use lower case. No matching row gives an empty map, in
// which every flag is unset.
QVariantMap TApprovalEngine::signerRow(const QString &pr, int station, const QVariant &sug) const
{
    QVariantMap row;
    DbConnection &c = RequireConnection(m_database);
    // A missing round type is bound as a typed NULL. In SQL nothing equals NULL, so the query then
    // finds no row and the map stays empty.
    QSqlQuery q = c.execPrepared(QStringLiteral("SELECT * FROM ") + SignerTableName()
                                     + QStringLiteral(" WHERE Pr=? AND Tahana=? AND Sug=?"),
                                 {pr, station, sug.isValid() ? sug : QVariant(QMetaType(QMetaType::Int))});
    if (q.next()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i).toLower(), r.value(i));
    }
    return row;
}

// Settings of the station itself, valid across projects, in contrast to signerRow. The keys are
// lower case here too.
QVariantMap TApprovalEngine::stationRow(int station) const
{
    QVariantMap row;
    DbConnection &c = RequireConnection(m_database);
    QSqlQuery q = c.execPrepared(QStringLiteral("SELECT * FROM ") + StationTableName() + QStringLiteral(" WHERE Tahana=?"),
                                 {station});
    if (q.next()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i).toLower(), r.value(i));
    }
    return row;
}

// NULLIF turns an empty name into NULL, so COALESCE over the ten columns is NULL only when none of
// them holds a name. One such station is enough to refuse the round.
void TApprovalEngine::CheckRoundSigners(const QString &pr, int sug) const
{
    QStringList users;
    for (int i = 1; i <= 10; ++i)
        users << QStringLiteral("NULLIF(UserName%1,'')").arg(i == 1 ? QString() : QString::number(i));
    const bool empty = SelectFindsRow(m_database,
                                      QStringLiteral("SELECT Tahana FROM ") + SignerTableName()
                                          + QStringLiteral(" WHERE Pr=:Pr AND Sug=:Sug AND COALESCE(")
                                          + users.join(QLatin1Char(',')) + QStringLiteral(") IS NULL"),
                                      {{QStringLiteral("Pr"), pr}, {QStringLiteral("Sug"), sug}});
    if (empty)
        refuseWith(QStringLiteral("לא מוגדר חותם בסבב אישורים זה"));
}

// A supplier code other than 0 takes precedence over the material. If that gives no valid value,
// the type marked as default is used, then the lowest type in the table. The result is 0 when no
// type is defined.
int TApprovalEngine::DefaultSugSevev(const QString &mash, int spk) const
{
    QVariant sug = spk != 0 ? SelectBound(m_database, QStringLiteral("SELECT SugSevev FROM SpkToSpkHH WHERE Spk=:Spk"),
                                          QStringLiteral("SugSevev"), {{QStringLiteral("Spk"), spk}})
                            : SelectBound(m_database, QStringLiteral("SELECT SugSevev FROM MashMasad WHERE Mash=:Mash"),
                                          QStringLiteral("SugSevev"), {{QStringLiteral("Mash"), mash}});
    if (!sug.isValid())
        sug = SelectBound(m_database, QStringLiteral("SELECT Sug FROM htmSugSevev WHERE Dflt=1 ORDER BY Sug LIMIT 1"),
                          QStringLiteral("Sug"));
    if (!sug.isValid())
        sug = SelectBound(m_database, QStringLiteral("SELECT Sug FROM htmSugSevev ORDER BY Sug LIMIT 1"),
                          QStringLiteral("Sug"));
    return sug.toInt();
}

bool TApprovalEngine::IsSugSevevBySupplier() const
{
    return GetSetupValue(m_database, QStringLiteral("SugSevevAlpiSpk")).toBool();
}

// The setting picks one source, and the other is then not consulted. When the chosen source is
// blank, the field keeps what it holds, so a type the user picked is not overwritten.
void TApprovalEngine::SetDefaultSugSevev(TField &f, const QString &mash, int spk) const
{
    if (IsSugSevevBySupplier()) {
        if (spk != 0)
            f.SetAsInteger(DefaultSugSevev(mash, spk));
    } else if (!mash.isEmpty()) {
        // Passing supplier 0 forces the look-up by material.
        f.SetAsInteger(DefaultSugSevev(mash, 0));
    }
}

// --- skipping ------------------------------------------------------------------------------------

int TApprovalEngine::ObjectSupplierCode(const TDataSet &row, int kind) const
{
    if (kind == kInvoice)
        return intValue(row, QStringLiteral("Spk"));
    if (kind == kContract)
        return intValue(row, QStringLiteral("Hoz_KblCode"));
    const TBinds key{{QStringLiteral("Pr"), text(row, QStringLiteral("Pr"))},
                     {QStringLiteral("Tpr"), text(row, QStringLiteral("Tpr"))},
                     {QStringLiteral("Num"), intValue(row, QStringLiteral("Num"))}};
    QVariant kbl = SelectBound(m_database, QStringLiteral("SELECT HHFW_Kbl FROM ctHH_Tash WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                               QStringLiteral("HHFW_Kbl"), key);
    if (!kbl.isValid())
        kbl = SelectBound(m_database, QStringLiteral("SELECT Hoz_KblCode FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                          QStringLiteral("Hoz_KblCode"), key);
    return kbl.toInt();
}

// Looks at this bill and the earlier ones, so bills after a final one count as final too: if bill
// 5 is marked, 5 and 6 are final and 4 is not.
bool TApprovalEngine::billIsFinal(const QString &pr, const QString &tpr, int num) const
{
    return SelectFindsRow(m_database, QStringLiteral("SELECT Sofi FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num<=:Num AND Sofi=1"),
                          {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), num}});
}

// The change against the previous bill: with a sum of 120,000 on bill 4 and 100,000 on bill 3 the
// deviation is 20,000. A bill without matching rows counts as 0.
double TApprovalEngine::billDeviation(const QString &pr, const QString &tpr, int num) const
{
    const auto sum = [&](int n) {
        return SelectBound(m_database,
                           QStringLiteral("SELECT SUM(BtzBasis) as Result FROM ctHH_Mdd_Rikuz WHERE Sug IN (2,3)\n"
                                          "AND Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                           QStringLiteral("Result"),
                           {{QStringLiteral("Pr"), pr}, {QStringLiteral("Tpr"), tpr}, {QStringLiteral("Num"), n}})
            .toDouble();
    };
    return sum(num) - sum(num - 1);
}

// Tells whether station k may be passed without a person. It first looks for one reason to excuse
// the station, stopping at the first found to spare the later queries, and then lets a bill's
// deviation overrule the excuse. Without a signer row only the station's own settings can excuse
// it.
bool TApprovalEngine::StationCanBeSkipped(const TDataSet &row, int kind, int k, double amount, double submitted) const
{
    const QString pr = text(row, QStringLiteral("Pr"));
    const QVariantMap signer = signerRow(pr, k, value(row, QStringLiteral("SugSevev")));
    const auto has = [&](const char *column) { return truthy(signer.value(QLatin1String(column))); };
    const auto number = [&](const char *column) { return signer.value(QLatin1String(column)); };
    // Contracts have columns of their own and are settled here; none of the bill and invoice rules
    // below applies to them.
    if (kind == kContract) {
        const QVariant from = number("nidrashfrom_hoz");
        // The station is required from this amount upwards: with 5,000 set, a contract of 3,000
        // skips it and one of exactly 5,000 does not.
        return has("daleg_hoz") || (from.isValid() && !from.isNull() && from.toDouble() > amount);
    }
    const bool bill = kind == kBill;
    const QString tpr = text(row, QStringLiteral("Tpr"));
    const int num = intValue(row, QStringLiteral("Num"));
    const bool held = bill && flagValue(row, QStringLiteral("Eikuv"));
    const bool first = bill && num == 1;
    const bool final = bill && billIsFinal(pr, tpr, num);
    const QVariantMap station = stationRow(k);
    const auto stationHas = [&](const char *column) { return truthy(station.value(QLatin1String(column))); };

    // Each flag says that the station is needed only in that situation, so it is excused when the
    // situation is absent. An invoice has held, first and final all false, so any of these flags
    // excuses the station for it.
    bool excused = (has("nidrashbemeukav") && !held) || (has("nidrashberishon") && !first)
                   || (has("nidrashbesofi") && !final) || (has("nidrashberishonandsofi") && !first && !final);
    // Same lower limit as for contracts, except that one flag makes the station ignore it on a
    // first or final bill, which then needs the signature however small the amount.
    const QVariant from = number("nidrashfrom");
    if (!excused && from.isValid() && !from.isNull() && !(has("hitalemmenidrashinfirstandlast") && (first || final))
        && from.toDouble() > amount)
        excused = true;
    // Applies when the amount approved equals the amount submitted and is below the general limit
    // in Setup. objectAmount reports a submitted amount only for invoices and 0 otherwise, so a
    // bill gets here only with an amount of 0.
    if (!excused && submitted == amount && stationHas("dalegbehataama")) {
        const QVariant limit = SelectBound(m_database, QStringLiteral("SELECT HatamaVal FROM Setup ORDER BY Num LIMIT 1"),
                                           QStringLiteral("HatamaVal"));
        excused = limit.isValid() && limit.toDouble() > amount;
    }
    // The supplier is looked up only when the station has one of these two settings, since for a
    // bill that alone can take two queries.
    if (!excused && (stationHas("dalegbelogis") || stationHas("dalegbemisradi"))) {
        const int spk = ObjectSupplierCode(row, kind);
        auto q = NewSpeedQuery(m_database);
        q->SQL << QStringLiteral("SELECT Logisti,Misradi FROM SpkToSpkHH WHERE Spk=:Spk");
        q->ParamByName(QStringLiteral("Spk")).SetValue(spk);
        q->Open();
        // The station's setting and the supplier's matching mark must both be present; a supplier
        // without a row excuses nothing.
        excused = !q->Eof()
                  && ((stationHas("dalegbelogis") && q->FieldByName(QStringLiteral("Logisti")).AsInteger() != 0)
                      || (stationHas("dalegbemisradi") && q->FieldByName(QStringLiteral("Misradi")).AsInteger() != 0));
    }
    if (!excused && has("daleg"))
        excused = true;
    if (!excused)
        return false;
    // A bill whose deviation reaches the station's threshold needs it all
    // the same.
    const QVariant force = number("forceinstia");
    // Equality is enough: with a threshold of 20,000 a deviation of 20,000 keeps the station in
    // the round, whichever excuse was found above.
    if (bill && force.isValid() && !force.isNull() && billDeviation(pr, tpr, num) >= force.toDouble())
        return false;
    return true;
}

// An invoice is held as soon as its supplier is. Other kinds need one more condition: a final bill
// where EikuvFinal is set, or a number from EikuvFromHH upwards. With 4 stored there, bill 3
// passes and bill 4 is held.
bool TApprovalEngine::IsSupplierHeld(const TDataSet &row, int kind) const
{
    auto q = NewSpeedQuery(m_database);
    q->SQL << QStringLiteral("SELECT EikuvFinal,Eikuv,EikuvFromHH FROM SpkToSpkHH WHERE Spk=:Spk");
    q->ParamByName(QStringLiteral("Spk")).SetValue(ObjectSupplierCode(row, kind));
    q->Open();
    if (q->Eof() || q->FieldByName(QStringLiteral("Eikuv")).AsInteger() == 0)
        return false;
    if (kind == kInvoice)
        return true;
    const QString pr = text(row, QStringLiteral("Pr")), tpr = text(row, QStringLiteral("Tpr"));
    const int num = intValue(row, QStringLiteral("Num"));
    if (q->FieldByName(QStringLiteral("EikuvFinal")).AsInteger() != 0 && billIsFinal(pr, tpr, num))
        return true;
    // A hold without a starting number reaches only the final bills handled above.
    if (q->FieldByName(QStringLiteral("EikuvFromHH")).IsNull())
        return false;
    return num >= q->FieldByName(QStringLiteral("EikuvFromHH")).AsInteger();
}

// The outer join keeps the files demanded for the project and round type that the contract has no
// path for. Each is reported in a message of its own before the answer is returned, so the caller
// needs no further text and simply aborts.
bool TApprovalEngine::contractFilesMissing(const TDataSet &row) const
{
    const QVariant sug = value(row, QStringLiteral("SugSevev"));
    // Which files are demanded depends on the round type; without one there is nothing to compare,
    // and PerformSignatureAction stops the action later for the missing type.
    if (!sug.isValid())
        return false;
    auto q = NewSpeedQuery(m_database);
    q->SQL << QStringLiteral("SELECT a.Teur FROM pklHozFiles a LEFT OUTER JOIN ctHozFiles b")
           << QStringLiteral("ON (b.Pr=:Pr AND b.Tpr=:Tpr AND a.Teur=b.Teur)")
           << QStringLiteral("WHERE b.Path IS NULL AND a.Pr=:Pr AND a.Sug=:Sug");
    q->ParamByName(QStringLiteral("Pr")).SetValue(text(row, QStringLiteral("Pr")));
    q->ParamByName(QStringLiteral("Tpr")).SetValue(text(row, QStringLiteral("Tpr")));
    q->ParamByName(QStringLiteral("Sug")).SetValue(sug);
    q->Open();
    bool missing = false;
    for (bool more = !q->Eof(); more; more = q->Next()) {
        m_ui.ShowMessage(QStringLiteral("הקובץ ") + q->FieldByName(QStringLiteral("Teur")).AsString() + QStringLiteral(" חסר."));
        missing = true;
    }
    return missing;
}

// Supplies the figures StationCanBeSkipped compares with its limits. Bills and contracts have the
// amount on the row, while an invoice is summed from its stored detail lines.
void TApprovalEngine::objectAmount(const TDataSet &row, int kind, double &amount, double &submitted) const
{
    submitted = 0;
    if (kind == kBill) {
        amount = value(row, QStringLiteral("ThisMonTash")).toDouble();
        return;
    }
    if (kind == kContract) {
        amount = value(row, QStringLiteral("Tkz")).toDouble();
        return;
    }
    auto q = NewSpeedQuery(m_database);
    // A forced quantity or price wins; otherwise the lower of the own and the submitted value
    // counts. A line with quantity 10 against 8 submitted and price 5 against 6 submitted gives 8
    // × 5 = 40 approved and 8 × 6 = 48 submitted. A forced quantity of 12 would make it 60
    // approved.
    q->SQL << QStringLiteral("SELECT SUM(COALESCE(b.ForcedKam,CASE WHEN COALESCE(b.Kam,0)<COALESCE(b.KamMugash,0) "
                             "THEN COALESCE(b.Kam,0) ELSE COALESCE(b.KamMugash,0) END)*")
           << QStringLiteral("COALESCE(b.ForcedPrc,CASE WHEN COALESCE(b.Prc,0)<COALESCE(b.PrcMugash,0) THEN COALESCE(b.Prc,0) "
                             "ELSE COALESCE(b.PrcMugash,0) END)) as TotMeushar")
           << QStringLiteral(",SUM(b.KamMugash*b.PrcMugash) as TotMugash")
           << QStringLiteral("FROM Hm a INNER JOIN HmDet b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm) "
                             "WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm");
    q->ParamByName(QStringLiteral("Pr")).SetValue(text(row, QStringLiteral("Pr")));
    q->ParamByName(QStringLiteral("Spk")).SetValue(intValue(row, QStringLiteral("Spk")));
    q->ParamByName(QStringLiteral("Hm")).SetValue(text(row, QStringLiteral("Hm")));
    q->Open();
    amount = q->FieldByName(QStringLiteral("TotMeushar")).AsFloat();
    submitted = q->FieldByName(QStringLiteral("TotMugash")).AsFloat();
}

// --- the action ---------------------------------------------------------------------------------

void TApprovalEngine::refuseWith(const QString &message) const
{
    m_ui.ShowMessage(message);
    throw NukAbort();
}

// First come checks that need no station, then the stations are worked out from the row as the
// user saw it, then the user's standing decides the plan. Nothing of the action is written before
// the transaction, apart from the status refresh when the round type is missing. forcedStation
// above 0 names the station to return to, and 1 cancels the round; hold takes precedence over
// refuse. A row whose project is empty aborts without a message.
void TApprovalEngine::PerformSignatureAction(TQuery &row, int kind, bool refuse, int forcedStation, bool hold, bool silent)
{
    if (value(row, QStringLiteral("Pr")).isNull() || !value(row, QStringLiteral("Pr")).isValid())
        throw NukAbort();
    const QString user = userName();
    const bool superUser = CurrentUserIsSuperUser();
    // With RishumHmBeforeHatimot set, the transfer to accounting does not block signing. Otherwise
    // the user is told of it, and only one with the UpdateHmMovedToHH mark goes on after the
    // message.
    if ((kind == kInvoice || kind == kBill) && flagValue(row, MovedToAccountingFieldName())
        && !GetSetupValue(m_database, QStringLiteral("RishumHmBeforeHatimot")).toBool()) {
        m_ui.ShowMessage(QStringLiteral("הועבר להנהח\"ש"));
        if (!truthy(SelectBound(m_database, QStringLiteral("SELECT UpdateHmMovedToHH FROM dbkbl.Users WHERE UserName=:UserName"),
                                QStringLiteral("UpdateHmMovedToHH"), {{QStringLiteral("UserName"), user}})))
            throw NukAbort();
    }
    if (kind == kContract && contractFilesMissing(row))
        throw NukAbort();
    if (kind == kBill && intValue(row, QStringLiteral("Num")) < 1)
        refuseWith(QStringLiteral("חשבון לא מאושר"));
    if (kind == kInvoice && flagValue(row, QStringLiteral("tk_NiklatBaPortal")))
        refuseWith(QStringLiteral("נתקבל בפורטל"));
    // Without stations there is no round to act in: say so, and who sets
    // one up, instead of refusing the user as if others could sign.
    if (MaxStationNumber() == 0) {
        const QString english = m_kind == kInvoice ? QStringLiteral("invoices")
                                : m_kind == kBill  ? QStringLiteral("bills")
                                                   : QStringLiteral("contracts");
        const QString hebrew = m_kind == kInvoice ? QStringLiteral("חשבוניות")
                               : m_kind == kBill  ? QStringLiteral("חשבונות")
                                                  : QStringLiteral("חוזים");
        refuseWith(LangText(QStringLiteral("No approval round is defined for %1. The system administrator defines its "
                                           "stations and their signers for each project.")
                                .arg(english),
                            QStringLiteral("לא הוגדר סבב אישורים ל%1. את תחנות הסבב ואת החותמים בכל פרויקט מגדיר מנהל "
                                           "המערכת.")
                                .arg(hebrew)));
    }
    // Stations defined since the program started take part at once.
    if (m_stationCount == 0)
        ReadStationCount();
    // A cancellation still has to come with refuse set: with a forced station, the decision below
    // accepts only a return.
    const bool cancel = forcedStation == 1 && !hold;
    // A cancellation may go on without a round type, because clearing the codes needs no signer.
    // For other actions the status fields are brought in line with the codes before the action
    // ends.
    if (!cancel && value(row, QStringLiteral("SugSevev")).isNull()) {
        m_ui.ShowMessage(QStringLiteral("לא מוגדר סוג סבב"));
        updateApprovalStatusAndPost(row, kind);
        throw NukAbort();
    }
    // Whoever the window lets see the command, a round is cancelled only
    // with the right to cancel rounds.
    if (cancel && !superUser && UserSession
        && !UserSession->HasRight(m_database, kind == kInvoice ? QStringLiteral("CancelAllHatimot_Hm")
                                                                : QStringLiteral("CancelAllHatimot")))
        refuseWith(LangText("You are not allowed to cancel an approval round.", "אינך מורשה לבטל סבב חתימות."));

    // The stations, from the row as the user saw it.
    const QString pr = text(row, QStringLiteral("Pr"));
    const QVariant sug = value(row, QStringLiteral("SugSevev"));
    const std::vector<int> before = codes(row);
    const int cur = CurrentStation(row);
    const int manual = lastManual(before);
    // A super user stands in for whichever station is waiting, so his approval is stored as that
    // station's own and needs no right to act for others. Anyone else is found through the signer
    // table.
    const int userStation = superUser ? cur : UserStation(pr, sug, user);
    int returnStation = 0;
    const QVariant returnTo = signerRow(pr, cur, sug).value(QStringLiteral("returntotahana"));
    if (returnTo.isValid() && !returnTo.isNull())
        for (int s = std::min(returnTo.toInt(), std::min(m_stationCount, kMaxStations)); s >= 1; --s)
            if (before[s] != 0 && before[s] != 2) {
                returnStation = s;
                break;
            }
    if (returnStation == 0)
        returnStation = manual;
    // A station given by the caller overrides both the configured and the derived one.
    if (forcedStation > 0)
        returnStation = forcedStation;

    const bool approving = !refuse && !hold;
    const bool refusing = refuse && !hold;
    // A refusal names the station the object waits at and who signs it
    // there, so the user knows whom to turn to.
    const auto waitingAt = [&] {
        // Kept in a lambda so that its look-ups run only when a refusal message is really shown.
        const QString description = StationDescription(cur).trimmed();
        const QString signers = signerNames(m_database, signerRow(pr, cur, sug));
        const QString station = description.isEmpty() ? QString::number(cur)
                                                      : QStringLiteral("%1 \"%2\"").arg(cur).arg(description);
        return signers.isEmpty()
                   ? LangText(QStringLiteral(" The %1 waits at station %2, which has no signer in project %3.")
                                  .arg(m_kind == kInvoice ? QStringLiteral("invoice")
                                       : m_kind == kBill  ? QStringLiteral("bill")
                                                          : QStringLiteral("contract"),
                                       station, pr),
                              QStringLiteral(" התחנה הממתינה לחתימה: %1, ואין לה חותם בפרויקט %2.").arg(station, pr))
                   : LangText(QStringLiteral(" The %1 waits at station %2; its signers: %3.")
                                  .arg(m_kind == kInvoice ? QStringLiteral("invoice")
                                       : m_kind == kBill  ? QStringLiteral("bill")
                                                          : QStringLiteral("contract"),
                                       station, signers),
                              QStringLiteral(" התחנה הממתינה לחתימה: %1; חותמים: %2.").arg(station, signers));
    };
    // These checks, the supplier hold among them, do not apply to a super user.
    if (!superUser) {
        // Without a forced station the two are equal only when the whole round is signed, because
        // the current station otherwise has no manual code to return to.
        if (refusing && returnStation == cur && cur > 1)
            refuseWith(QStringLiteral("אינך מורשה לסרב."));
        if (userStation == 0 && !cancel)
            refuseWith(LangText(QStringLiteral("You are not a signer in this project and approval round."),
                                QStringLiteral("אינך מורשה חתימה בפרויקט ובסבב חתימות זה."))
                       + waitingAt());
        // Only approving is stopped here; a user whose station has already signed may still go on
        // to refuse.
        if (userStation < cur && approving && !cancel)
            refuseWith(LangText(QStringLiteral("You may not approve this station: yours (%1) has signed already.")
                                    .arg(userStation),
                                QStringLiteral("אינך מורשה לאשר תחנה זו: תחנתך (%1) כבר חתמה.").arg(userStation))
                       + waitingAt());
        if (approving && !cancel && IsSupplierHeld(row, kind))
            refuseWith(QStringLiteral("ספק מעוכב. לא ניתן לאשר."));
        // A held bill does not block the approval as a held supplier does; the user decides.
        if (approving && !cancel && kind == kBill && flagValue(row, QStringLiteral("Eikuv"))
            && !m_ui.AskOkCancel(QStringLiteral("שים לב, ") + HeldObjectWord() + QStringLiteral(". האם להמשיך ?")))
            throw NukAbort();
    }
    const bool asher = signerFlag(QStringLiteral("AsherKodmim"), pr, sug, user);
    const bool batel = signerFlag(QStringLiteral("BatelKodmim"), pr, sug, user);

    TPlan plan;
    plan.cancel = cancel;
    // The signature goes to the waiting station even when a later one acts; only the code tells
    // who really signed.
    const auto approveAs = [&](int code) {
        plan.type = TPlan::TType::Approve;
        plan.station = cur;
        plan.code = code;
    };
    const auto returnTo_ = [&] {
        plan.type = TPlan::TType::Return;
        plan.target = returnStation;
    };
    if (hold) {
        if (userStation != cur)
            refuseWith(LangText(QStringLiteral("You may hold only at the station you sign."),
                                QStringLiteral("ניתן לעכב רק בתחנה שהינך אחראי."))
                       + waitingAt());
        plan.type = TPlan::TType::Hold;
    } else if (manual == userStation || forcedStation > 0) {
        if (!refuse)
            refuseWith(QStringLiteral("תחנה אחרונה בסבב."));
        returnTo_();
    } else if (cur == userStation) {
        // Nothing lies before station 1, so there is nowhere to send the object back to.
        if (cur == 1 && refuse)
            refuseWith(QStringLiteral("תחנה ראשונה בסבב."));
        refuse ? returnTo_() : approveAs(1);
    } else if (userStation > manual) {
        // A later station acts for the current one.
        if (cur == 1 && refuse)
            refuseWith(QStringLiteral("תחנה ראשונה בסבב."));
        if (refuse && !batel)
            refuseWith(QStringLiteral("אין לך הרשאה לבטל קודמים."));
        if (!refuse && !asher)
            refuseWith(LangText(QStringLiteral("You may not approve on behalf of earlier stations."),
                                QStringLiteral("אין לך הרשאה לאשר קודמים."))
                       + waitingAt());
        // Adding 10 keeps these codes apart from 1 and 2, and StationSignerText subtracts it again
        // to find the signer.
        refuse ? returnTo_() : approveAs(userStation + 10);
    } else {
        // Name the station that signed after the user's own.
        const QString description = StationDescription(manual).trimmed();
        const QString station = description.isEmpty() ? QString::number(manual)
                                                       : QStringLiteral("%1 \"%2\"").arg(manual).arg(description);
        refuseWith(LangText(QStringLiteral("A later station of the round has signed: station %1 signed after yours (%2).")
                                .arg(station)
                                .arg(userStation),
                            QStringLiteral("קיימת חתימה של התחנה הבאה בסבב: תחנה %1 חתמה אחרי תחנתך (%2).")
                                .arg(station)
                                .arg(userStation)));
    }
    // Asked before the transaction begins, so the row is not locked while the user is typing. What
    // changes meanwhile is caught by rowUnchanged.
    if (!askRemark(plan, kind, cur, returnStation, silent))
        throw NukAbort();

    // The second half: one transaction on the row's own connection, so the
    // dataset's write joins it.
    DbConnection *connection = row.ResolveConnection();
    if (!connection)
        connection = &RequireConnection(m_database);
    // Carried out of the block so that the message appears after the transaction has ended and
    // does not keep the row locked while it is open.
    bool changed = false;
    try {
        DbTransaction transaction(*connection);
        changed = !rowUnchanged(row, kind);
        if (!changed) {
            writeLog(row, kind, plan);
            if (plan.type == TPlan::TType::Hold)
                toggleHold(row);
            else if (plan.type == TPlan::TType::Approve)
                approveStation(row, kind, plan.station, plan.code);
            else
                returnToStation(row, kind, cur, plan.target);
            // Must follow the write: the flag is worked out from the stored codes, not from the
            // dataset. A hold changes no signature and needs no export.
            if (kind == kBill && plan.type != TPlan::TType::Hold)
                ExportBillApprovalFlag(pr, text(row, QStringLiteral("Tpr")), intValue(row, QStringLiteral("Num")));
            transaction.commit();
        }
    } catch (...) {
        // Rolled back: the row shows again what is stored, so nothing of
        // the action is left to be written later.
        if (row.IsEditing())
            row.Cancel();
        if (row.HasPendingChanges())
            row.CancelChanges();
        throw;
    }
    if (changed)
        refuseWith(LangText("The record was changed by another user. Refresh and try again.",
                            "הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
    // Mails go out after the commit, so a failure there cannot undo a signature. Holding or
    // releasing sends none.
    if (plan.type != TPlan::TType::Hold)
        sendMails(row, kind, plan, cur, before);
}

// Completes the plan with the remark and, for a refusal, with the station the user picked. False
// means that the user closed the window, and the caller then aborts with nothing written. In
// silent mode the derived target stands and the remark is empty.
bool TApprovalEngine::askRemark(TPlan &plan, int kind, int cur, int returnStation, bool silent)
{
    Q_UNUSED(kind);
    if (plan.type == TPlan::TType::Return)
        plan.target = returnStation;
    if (silent) {
        plan.remark.clear();
        return true;
    }
    using TAction = TApprovalUi::TRemarkRequest::TAction;
    TApprovalUi::TRemarkRequest request;
    const QString word = ObjectWord();
    if (plan.type == TPlan::TType::Hold) {
        request.action = TAction::Hold;
        request.caption = LangText(QStringLiteral("Bill/Invoice Refusal"), QStringLiteral("עכוב סבב ") + word);
        request.prompt = LangText(QStringLiteral("Rem"), QStringLiteral("הזן סיבת עכוב סבב:"));
    } else if (plan.cancel) {
        request.action = TAction::CancelRound;
        request.caption = LangText(QStringLiteral("Bill/Invoice Refusal"), QStringLiteral("ביטול סבב ") + word);
        request.prompt = LangText(QStringLiteral("Rem"), QStringLiteral("הזן סיבת ביטול סבב:"));
    } else if (plan.type == TPlan::TType::Return) {
        request.action = TAction::Refuse;
        request.caption = LangText(QStringLiteral("Bill/Invoice Refusal"), QStringLiteral("סרוב ") + word);
        request.prompt = LangText(QStringLiteral("Rem"), QStringLiteral("הזן סיבת סרוב:"));
        auto q = NewSpeedQuery(m_database);
        q->SQL << QStringLiteral("SELECT Tahana,Teur FROM ") + StationTableName() + QStringLiteral(" ORDER BY Tahana");
        q->Open();
        for (bool more = !q->Eof(); more; more = q->Next()) {
            const int station = int(q->FieldByName(QStringLiteral("Tahana")).AsInteger());
            // Stations after the waiting one are left out, as an object can only go back. The rows
            // come in station order, so the loop can stop here.
            if (station > cur)
                break;
            if (station == returnStation)
                request.preselected = int(request.stations.size());
            request.stations << q->FieldByName(QStringLiteral("Teur")).AsString();
        }
    } else {
        request.action = TAction::Approve;
        request.caption = LangText(QStringLiteral("Bill/Invoice Refusal"), QStringLiteral("אישור ") + word);
        request.prompt = LangText(QStringLiteral("Rem"), QStringLiteral("הערות לאישור ") + word + QStringLiteral(":"));
    }
    request.reasonRequired = request.action != TAction::Approve;
    TApprovalUi::TRemarkAnswer answer;
    if (!m_ui.AskRemark(request, answer))
        return false;
    plan.remark = answer.remark;
    // The window answers with the description, which is turned back into a number; where several
    // stations share one, the lowest is used. An unknown description gives 0, which later becomes
    // station 1.
    if (request.action == TAction::Refuse && !answer.station.isEmpty())
        plan.target = SelectBound(m_database,
                                  QStringLiteral("SELECT Tahana FROM ") + StationTableName()
                                      + QStringLiteral(" WHERE Teur=:Teur ORDER BY Tahana LIMIT 1"),
                                  QStringLiteral("Tahana"), {{QStringLiteral("Teur"), answer.station}})
                          .toInt();
    return true;
}

// The order of the placeholders must match keyValues, since the values are bound by position.
QString TApprovalEngine::keyCondition(int kind) const
{
    return kind == kInvoice ? QStringLiteral("Pr=? AND Spk=? AND Hm=?") : QStringLiteral("Pr=? AND Tpr=? AND Num=?");
}

QVariantList TApprovalEngine::keyValues(const TDataSet &row, int kind) const
{
    if (kind == kInvoice)
        return {text(row, QStringLiteral("Pr")), intValue(row, QStringLiteral("Spk")), text(row, QStringLiteral("Hm"))};
    return {text(row, QStringLiteral("Pr")), text(row, QStringLiteral("Tpr")), intValue(row, QStringLiteral("Num"))};
}

// timeKnown tells the caller whether the hour is real or the result is only a day. Midnight is
// read as no time stored, and the log is then searched. An unsigned station gives an invalid date.
QDateTime TApprovalEngine::SignatureTime(const TDataSet &row, int station, bool &timeKnown) const
{
    timeKnown = false;
    const TField *dayField = field(row, QStringLiteral("Tar_htm") + QString::number(station));
    if (!dayField || dayField->IsNull())
        return {};
    const QDateTime stored = dayField->AsDateTime();
    // A row written with its time of day keeps it.
    timeKnown = stored.time() != QTime(0, 0);
    if (timeKnown)
        return stored;
    const QDate day = stored.date();
    const QString user = text(row, QStringLiteral("User_htm") + QString::number(station));
    // Stations passed automatically get a date but no user, so there is no log entry to look for.
    if (user.isEmpty())
        return stored;
    // The row keeps the day only; the log keeps each action's full time.
    QVariantList values = keyValues(row, m_kind);
    // A half-open range from midnight to the next midnight covers the whole day without catching
    // an entry at the start of the following one.
    values << user << QDateTime(day, QTime(0, 0)) << QDateTime(day.addDays(1), QTime(0, 0));
    QSqlQuery q = RequireConnection(m_database)
                      .execPrepared(QStringLiteral("SELECT MAX(Tar) FROM ") + LogTableName() + QStringLiteral(" WHERE ")
                                        + keyCondition(m_kind)
                                        + QStringLiteral(" AND UserName=? AND IsReject=0 AND IsBitulSevev=0 AND "
                                                         "EikuvHatima=0 AND Tar>=? AND Tar<?"),
                                    values);
    if (q.next() && !q.value(0).isNull()) {
        timeKnown = true;
        return q.value(0).toDateTime();
    }
    return stored;
}

namespace {

QString objectTable(int kind)
{
    return kind == TApprovalEngine::kInvoice ? QStringLiteral("Hm")
           : kind == TApprovalEngine::kBill  ? QStringLiteral("ctHH")
                                             : QStringLiteral("Tpr");
}

} // namespace

// Compares the stored hold, round type and codes with what the user saw. It must run inside the
// transaction, as the lock lasts only until that ends. A row that no longer exists counts as
// changed. Columns the dataset does not have are passed over.
bool TApprovalEngine::rowUnchanged(TQuery &row, int kind)
{
    // The row is locked until the commit: a second approver waits here, then
    // finds the codes moved and is refused instead of undoing the first.
    QStringList columns{QStringLiteral("EikuvHatima"), QStringLiteral("SugSevev")};
    for (int n = 1; n <= kMaxStations; ++n)
        columns << htm(n);
    DbConnection *connection = row.ResolveConnection();
    QSqlQuery q = connection->execPrepared(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                                               + objectTable(kind) + QStringLiteral(" WHERE ") + keyCondition(kind)
                                               + QStringLiteral(" FOR UPDATE"),
                                           keyValues(row, kind));
    if (!q.next())
        return false;
    for (int i = 0; i < columns.size(); ++i) {
        TField *f = row.FindField(columns[i]);
        if (!f)
            continue;
        const QVariant stored = q.value(i), seen = f->IsNull() ? QVariant() : f->Value();
        const bool storedNull = !stored.isValid() || stored.isNull(), seenNull = !seen.isValid();
        // An unset hold reads as no hold, whichever way it is stored.
        if (i == 0 ? (!storedNull && stored.toInt() != 0) != (!seenNull && seen.toInt() != 0)
                   : storedNull != seenNull || (!storedNull && stored.toLongLong() != seen.toLongLong()))
            return false;
    }
    return true;
}

// A cancellation is logged both as a rejection and as a cancellation. The time comes from the
// database server, so entries from different workstations share one clock.
void TApprovalEngine::writeLog(const TDataSet &row, int kind, const TPlan &plan)
{
    const bool hold = plan.type == TPlan::TType::Hold;
    const bool reject = plan.type == TPlan::TType::Return;
    const QVariantList key = keyValues(row, kind);
    const QString keyColumns = kind == kInvoice ? QStringLiteral("Pr,Spk,Hm") : QStringLiteral("Pr,Tpr,Num");
    // The column holds 650 characters; a longer remark is kept to its start
    // rather than refusing the action.
    RequireConnection(m_database).execPrepared(
        QStringLiteral("INSERT INTO ") + LogTableName() + QStringLiteral(" (") + keyColumns
            + QStringLiteral(",Tar,IsReject,EikuvHatima,Rem,UserName,IsBitulSevev) VALUES (?,?,?,LOCALTIMESTAMP(3),?,?,?,?,?)"),
        {key[0], key[1], key[2], reject ? 1 : 0, hold ? 1 : 0, plan.remark.left(650), userName(), plan.cancel ? 1 : 0});
}

// The window's AfterPost handler must not run in the middle of the action, while the transaction
// is still open.
void TApprovalEngine::postDetached(TQuery &row)
{
    TAfterPostDetached detached(row);
    row.Post();
}

// Signs the station, passes the following ones that need nobody, sets the status and posts once,
// so the row goes from one complete state to the next. On an error the edit is cancelled and the
// exception passed on, which rolls the transaction back.
void TApprovalEngine::approveStation(TQuery &row, int kind, int station, int code)
{
    row.Edit();
    try {
        // The day is taken from the server, not from the workstation, and without its hour;
        // SignatureTime recovers the hour from the log.
        const QDateTime today = dayOf(ServerNow(m_database));
        if (station > 0) {
            row.FieldByName(htm(station)).SetAsInteger(code);
            row.FieldByName(QStringLiteral("Tar_htm") + QString::number(station)).SetAsDateTime(today);
            row.FieldByName(QStringLiteral("User_htm") + QString::number(station)).SetAsString(userName());
            row.FieldByName(QStringLiteral("LastSeruv")).SetAsDateTime(today);
            setIfPresent(row, QStringLiteral("HatimaDays"), QVariant());
        }
        double amount = 0, submitted = 0;
        objectAmount(row, kind, amount, submitted);
        // Stops at the first station that needs a person, so no gap appears. With five stations,
        // signing 2 while 3 and 4 can be skipped and 5 cannot leaves 1, 1, 2, 2, 0.
        for (int k = station + 1; k <= std::min(m_stationCount, kMaxStations); ++k) {
            if (!StationCanBeSkipped(row, kind, k, amount, submitted))
                break;
            row.FieldByName(htm(k)).SetAsInteger(2);
            row.FieldByName(QStringLiteral("Tar_htm") + QString::number(k)).SetAsDateTime(today);
        }
        updateApprovalStatus(row, kind);
        // Called while the row is still being edited, so values the callback sets are saved by the
        // same post. The callback may also have posted the row itself, which is why the editing
        // state is checked next.
        fireFullApprovalCallback(row, kind);
        if (row.IsEditing())
            postDetached(row);
    } catch (...) {
        if (row.IsEditing())
            row.Cancel();
        throw;
    }
}

// Clears the target's own signature along with those after it, so the target becomes the first
// unsigned station. From codes 1, 1, 2, 0 with station 4 waiting, a return to 2 leaves 1, 0, 0, 0.
void TApprovalEngine::returnToStation(TQuery &row, int kind, int cur, int target)
{
    // Target 0 means that no manual signature or no matching station was found; the loop must not
    // reach down to a station 0.
    target = std::max(target, 1);
    row.Edit();
    try {
        for (int n = cur; n >= target; --n) {
            row.FieldByName(htm(n)).SetAsInteger(0);
            row.FieldByName(QStringLiteral("Tar_htm") + QString::number(n)).Clear();
            row.FieldByName(QStringLiteral("User_htm") + QString::number(n)).Clear();
        }
        // Withdrawing only the current station's signature moves the object to no earlier station,
        // so LastSeruv is left as it is.
        if (target < cur) {
            row.FieldByName(QStringLiteral("LastSeruv")).SetAsDateTime(dayOf(ServerNow(m_database)));
            setIfPresent(row, QStringLiteral("HatimaDays"), QVariant());
        }
        updateApprovalStatus(row, kind);
        postDetached(row);
    } catch (...) {
        if (row.IsEditing())
            row.Cancel();
        throw;
    }
}

// The same command holds and releases: a set hold becomes 0, while 0 or NULL becomes 1.
void TApprovalEngine::toggleHold(TQuery &row)
{
    row.Edit();
    try {
        TField &f = row.FieldByName(QStringLiteral("EikuvHatima"));
        f.SetAsInteger(!f.IsNull() && f.AsInteger() != 0 ? 0 : 1);
        postDetached(row);
    } catch (...) {
        if (row.IsEditing())
            row.Cancel();
        throw;
    }
}

// Derives the status fields from the codes already set on the row, so it must run after them, with
// the row in edit mode. It also drops any hold, so an approval or a return releases a held round.
// The number of stations is read afresh.
void TApprovalEngine::updateApprovalStatus(TQuery &row, int kind)
{
    row.FieldByName(QStringLiteral("EikuvHatima")).SetAsInteger(0);
    const int max = std::min(MaxStationNumber(), kMaxStations);
    const int last = max > 0 ? intValue(row, htm(max)) : 0;
    if (kind == kBill) {
        // An automatic code at the last station also counts, so a bill can become approved without
        // its last signer acting.
        const bool approved = last > 0;
        row.FieldByName(QStringLiteral("Meushar0")).SetAsInteger(intValue(row, htm(1)) > 0 ? 1 : 0);
        row.FieldByName(QStringLiteral("Meushar")).SetAsInteger(approved ? 1 : 0);
        if (IsCustomer1000Or1070(m_database))
            SetExpenseActualIsMeushar(m_database, text(row, QStringLiteral("Pr")), text(row, QStringLiteral("Tpr")), approved,
                                      intValue(row, QStringLiteral("Num")));
    } else if (kind == kContract) {
        row.FieldByName(QStringLiteral("Status")).SetAsInteger(last >= 1 ? 3 : 1);
    } else if (intValue(row, htm(1)) > 0) {
        row.FieldByName(QStringLiteral("TarEishur")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        row.FieldByName(QStringLiteral("UserMeasher")).SetAsString(userName());
    } else {
        row.FieldByName(QStringLiteral("TarEishur")).Clear();
        row.FieldByName(QStringLiteral("UserMeasher")).Clear();
    }
}

// Used when the action is being refused anyway, so an ordinary failure to save the status is
// dropped after cancelling the edit, and the caller's abort follows as usual.
void TApprovalEngine::updateApprovalStatusAndPost(TQuery &row, int kind)
{
    row.Edit();
    try {
        updateApprovalStatus(row, kind);
        postDetached(row);
    } catch (const NukAbort &) {
        throw;
    } catch (const std::exception &) {
        if (row.IsEditing())
            row.Cancel();
    }
}

// Fires only when the last station has a code, whether signed or skipped. Contracts have no
// callback, and an unset one is passed over.
void TApprovalEngine::fireFullApprovalCallback(TQuery &row, int kind)
{
    const int max = std::min(MaxStationNumber(), kMaxStations);
    if (max < 1 || intValue(row, htm(max)) == 0)
        return;
    if (kind == kInvoice && m_invoiceApproved)
        m_invoiceApproved(row);
    else if (kind == kBill && m_billApproved)
        m_billApproved(row);
}

void TApprovalEngine::ExportBillApprovalFlag(const QString &pr, const QString &tpr, int num) const
{
    ExecBound(m_database, QStringLiteral("UPDATE ExportHH_Main SET Meushar=:Meushar WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
              {{QStringLiteral("Meushar"), IsFullySignedByKey(pr, tpr, num) ? 1 : 0},
               {QStringLiteral("Pr"), pr},
               {QStringLiteral("Tpr"), tpr},
               {QStringLiteral("Num"), num}});
}

// Compares the station waiting now with the one before the action. The new one is told that the
// object has arrived. After a refusal the manual signers in between are told that their signature
// is gone, found in the codes saved earlier: going from 4 back to 1 writes to 3 and 2.
void TApprovalEngine::sendMails(TQuery &row, int kind, const TPlan &plan, int cur, const std::vector<int> &before)
{
    Q_UNUSED(kind);
    const bool refuse = plan.type == TPlan::TType::Return;
    const int next = CurrentStation(row);
    try {
        if (next != cur) {
            m_mails->SendRoundMail(row, next, refuse, false, plan.remark);
            if (refuse)
                for (int s = cur - 1; s > next; --s)
                    if (before[s] != 0 && before[s] != 2)
                        m_mails->SendRoundMail(row, s, true, true, plan.remark);
        }
        // After an approval this covers the signed station and those skipped behind it. The next
        // waiting station has code 0 and is passed over, as it has its mail already.
        if (!refuse)
            for (int s = cur; s <= next; ++s)
                if (intValue(row, htm(s)) > 0)
                    m_mails->SendRoundMail(row, s, false, true, plan.remark);
    } catch (const NukAbort &) {
        throw;
    } catch (const NukError &e) {
        // The action is saved; only its mails are missing.
        m_ui.ShowMessage(LangText(QStringLiteral("The action was saved, but its mail was not queued: "),
                                  QStringLiteral("הפעולה נשמרה, אך הדואר לא נשלח: "))
                         + e.message());
    }
}

// Signs a contract known only by its key, without a window's dataset. It opens its own updatable
// query on the row with Num 0 and hands it to the normal action with no forced station. If no such
// row exists, the empty project ends the action there.
void TApprovalEngine::SignContract(const QString &pr, const QString &tpr)
{
    {
        TNukHttp http;
        CheckContractorExpiryWarnings(&http, m_database, pr, tpr, true, true);
    }
    // The date of the highest station that has one, or TarHakama while nobody has signed.
    const QString hatima = QStringLiteral("COALESCE(c.Tar_htm9,c.Tar_htm8,c.Tar_htm7,c.Tar_htm6,c.Tar_htm5,c.Tar_htm4,"
                                          "c.Tar_htm3,c.Tar_htm2,c.Tar_htm1,c.TarHakama)");
    TQuery q;
    q.DatabaseName = m_database->DatabaseName;
    q.ConstSQL = true;
    q.SQL.Add(QStringLiteral("SELECT c.*,c.Teur as TeurTpr,a.Teur as TeurPr "));
    // Days since the later of the last signature and LastSeruv: signed on the 1st, LastSeruv on
    // the 5th and today the 8th gives 3. A NULL LastSeruv makes the comparison fail, so the
    // signature date is used.
    q.SQL.Add(QStringLiteral(",%1 AS LastHatima,CAST(LOCALTIMESTAMP AS date)-CAST(CASE WHEN %1<c.LastSeruv THEN c.LastSeruv "
                             "ELSE %1 END AS date) AS HatimaDays")
                  .arg(hatima));
    q.SQL.Add(QStringLiteral("FROM"));
    q.SQL.Add(QStringLiteral(" Tpr c"));
    q.SQL.Add(QStringLiteral("LEFT OUTER JOIN"));
    q.SQL.Add(QStringLiteral("  Pr a"));
    q.SQL.Add(QStringLiteral("ON (a.Pr=c.Pr)"));
    q.SQL.Add(QStringLiteral("WHERE c.Pr=:Pr AND c.Tpr=:Tpr AND c.Num=0"));
    q.SetTableName(QStringLiteral("Tpr"));
    q.UpdateKeyFields = QStringLiteral("Pr;Tpr;Num");
    // These columns are calculated or come from the joined table, so they must be kept out of the
    // UPDATE of Tpr.
    q.UnUpdatebleFields = QStringLiteral("LastHatima;HatimaDays;TeurTpr;TeurPr");
    q.SetManualUpdateObj(false);
    q.ParamByName(QStringLiteral("Pr")).SetValue(pr);
    q.ParamByName(QStringLiteral("Tpr")).SetValue(tpr);
    q.Open();
    for (const char *name : {"LastHatima", "HatimaDays"})
        if (TField *f = q.FindField(QLatin1String(name)))
            f->ReadOnly = false;
    PerformSignatureAction(q, kContract, false, -1, false, false);
}

// Shows who signed station n. The name stored with the signature comes first. For rows without
// one, the first signer named for the station is used, and a code such as 14 is traced to station
// 4, whose signer acted.
QString TApprovalEngine::StationSignerText(const TDataSet &row, int n) const
{
    const int code = intValue(row, htm(n));
    if (code == 2)
        return QStringLiteral("אוטומטי");
    if (code < 1)
        return QStringLiteral("לא חתום");
    QString user = value(row, QStringLiteral("User_htm") + QString::number(n)).toString().trimmed();
    if (user.isEmpty())
        user = signerRow(value(row, QStringLiteral("Pr")).toString(), code > 1 ? code - 10 : n,
                         value(row, QStringLiteral("SugSevev")))
                   .value(QStringLiteral("username"))
                   .toString()
                   .trimmed();
    if (user.isEmpty())
        return {};
    const QVariant full = SelectBound(m_database, QStringLiteral("SELECT FullName FROM dbkbl.Users WHERE UserName=:UserName"),
                                      QStringLiteral("FullName"), {{QStringLiteral("UserName"), user}});
    // The login name is shown when the user has no display name or is no longer listed.
    return full.isValid() && !full.toString().trimmed().isEmpty() ? full.toString().trimmed() : user;
}

// Builds folder/project/supplier/invoice.pdf under the configured folder and creates the two
// subfolders on the way, so asking for the path already touches the disk. An empty result means
// that no folder is configured.
QString TApprovalEngine::InvoicePdfPath(const QString &pr, int spk, const QString &hm) const
{
    QString folder = GetSetupValue(m_database, QStringLiteral("Hm_PDF_FilesDir")).toString().trimmed();
    if (folder.isEmpty())
        return {};
    // Trailing separators of either kind are removed, because one is added before each part; a
    // path that is only a separator is left alone.
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    // The project folder comes before the supplier folder, because the second lies inside the
    // first.
    for (const QString &part : {pr.trimmed(), QString::number(spk)}) {
        folder += QLatin1Char('/') + SafeFileName(part);
        m_mails->EnsureFolder(folder);
    }
    return folder + QLatin1Char('/') + SafeFileName(hm.trimmed()) + QStringLiteral(".pdf");
}
