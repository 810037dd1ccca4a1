/*
 * Keeps contacts as one vCard file each, at a path built from root, folder and entry id. Reading,
 * saving and deleting all ask fileOf for that path first; an empty one means the pair was refused,
 * which saving reports as an error and the others treat as nothing there. Saving and loading
 * translate through one shared table, so the two directions stay in step. The root path is the
 * only state held in memory.
 */
#include "ContactsStore.h"

#include "platform/base/NukError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace {

// vCard property of each contact property: name, parameters.
struct TMapping {
    const char *property;
    const char *vcard;
};
// Lines are written in this order and matched by the whole vCard text on reading. Changing such a
// text leaves lines in files already saved unmatched, so their values vanish on load.
const TMapping mappings[] = {
    {"FirstName", "FN"},
    {"CompanyName", "ORG"},
    {"Email1Address", "EMAIL;PREF=1"},
    {"Email2Address", "EMAIL;PREF=2"},
    {"BusinessAddressStreet", "X-NUK-STREET"},
    {"BusinessAddressCity", "X-NUK-CITY"},
    {"BusinessAddressPostalCode", "X-NUK-POSTALCODE"},
    {"BusinessTelephoneNumber", "TEL;TYPE=work,voice;PREF=1"},
    {"Business2TelephoneNumber", "TEL;TYPE=work,voice;PREF=2"},
    {"HomeTelephoneNumber", "TEL;TYPE=home,voice"},
    {"MobileTelephoneNumber", "TEL;TYPE=cell"},
    {"BusinessFaxNumber", "TEL;TYPE=work,fax"},
    {"JobTitle", "TITLE"},
    {"ManagerName", "X-MANAGER"},
    {"WebPage", "URL"},
};

// Keeps a value on one line: a line feed becomes a backslash and an n, and a carriage return is
// dropped. The text a;b, CR, LF, c is written as a\;b\nc.
QString escaped(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c != QLatin1Char('\r'))
            out += c;
    }
    return out;
}

// Goes left to right once, so an escaped backslash is used up before the next character is looked
// at: \\n gives a backslash and an n, not a line feed. A lone backslash at the end is kept.
QString unescaped(const QString &value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            out += (n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : n;
        } else {
            out += value[i];
        }
    }
    return out;
}

bool validFolder(const QString &folder)
{
    // With neither slash nor dot allowed, a name stays one level below the root and cannot climb
    // out of it.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return name.match(folder).hasMatch();
}

} // namespace

TContactsStore::TContactsStore(const QString &root)
    : m_root(root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                  + QStringLiteral("/Nuk Systems/contacts")
                            : root)
{
}

QString TContactsStore::NewEntryId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool TContactsStore::IsEntryId(const QString &id)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(id).hasMatch();
}

QString TContactsStore::fileOf(const QString &folder, const QString &entryId) const
{
    if (!validFolder(folder) || !IsEntryId(entryId))
        return {};
    return m_root + QLatin1Char('/') + folder + QLatin1Char('/') + entryId + QStringLiteral(".vcf");
}

QString TContactsStore::NewContactEntryID(const QString &folder)
{
    const QString id = NewEntryId();
    // Written at once, so GetContact finds an empty map under the id instead of none. If this
    // throws, the caller gets no id.
    SaveContact(folder, id, {});
    return id;
}

std::optional<TContactsStore::TContact> TContactsStore::GetContact(const QString &folder, const QString &entryId) const
{
    const QString path = fileOf(folder, entryId);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return FromVCard(file.readAll());
}

void TContactsStore::SaveContact(const QString &folder, const QString &entryId, const TContact &contact)
{
    const QString path = fileOf(folder, entryId);
    if (path.isEmpty())
        throw NukError(QStringLiteral("Not a contact entry id: ") + entryId);
    // The store holds people's addresses and phones: the user's alone.
    QDir().mkpath(m_root);
    // Repeated on every save and done before the subfolder is made, so a root with wider
    // permissions is narrowed first.
    QFile::setPermissions(m_root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString dir = m_root + QLatin1Char('/') + folder;
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QSaveFile writes a temporary file and renames it in commit(), so a failure leaves the former
    // contact whole. An error in write() shows up as a failed commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw NukError(QStringLiteral("Cannot write the contact ") + path + QStringLiteral(": ") + file.errorString());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(ToVCard(entryId, contact));
    if (!file.commit())
        throw NukError(QStringLiteral("Cannot write the contact ") + path + QStringLiteral(": ") + file.errorString());
}

void TContactsStore::DeleteContact(const QString &folder, const QString &entryId)
{
    const QString path = fileOf(folder, entryId);
    if (!path.isEmpty())
        QFile::remove(path);
}

QByteArray TContactsStore::ToVCard(const QString &entryId, const TContact &contact)
{
    QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:") + entryId + QStringLiteral("\r\n");
    // FN is required by vCard; an empty contact still carries it.
    text += QStringLiteral("FN:") + escaped(contact.value(QStringLiteral("FirstName"))) + QStringLiteral("\r\n");
    for (const TMapping &m : mappings) {
        const QString property = QString::fromLatin1(m.property);
        if (property == QLatin1String("FirstName"))
            continue;
        const QString value = contact.value(property);
        if (!value.isEmpty())
            text += QString::fromLatin1(m.vcard) + QLatin1Char(':') + escaped(value) + QStringLiteral("\r\n");
    }
    text += QStringLiteral("END:VCARD\r\n");
    return text.toUtf8();
}

TContactsStore::TContact TContactsStore::FromVCard(const QByteArray &data)
{
    TContact contact;
    // Folded lines (a leading blank) continue the line before.
    QString text = QString::fromUtf8(data);
    // CRLF has to go first: removing the bare line feed and blank before it would leave the
    // carriage return inside the value.
    text.replace(QStringLiteral("\r\n "), QString()).replace(QStringLiteral("\n "), QString());
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts)) {
        // The first colon ends the head, so a web address keeps the colon in its value.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString head = line.left(colon);
        // The head must equal the table's text, parameters and their order included, case aside:
        // TEL;TYPE=cell is read, a plain TEL is skipped. A later non-empty line with the same head
        // replaces the earlier value.
        for (const TMapping &m : mappings)
            if (head.compare(QString::fromLatin1(m.vcard), Qt::CaseInsensitive) == 0) {
                const QString value = unescaped(line.mid(colon + 1));
                if (!value.isEmpty())
                    contact.insert(QString::fromLatin1(m.property), value);
            }
    }
    return contact;
}
