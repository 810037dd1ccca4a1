#pragma once

#include <QMap>
#include <QString>
#include <optional>

// The per-user contacts store that stands for the two shared contact
// folders of the old mail client ("Faxes" and "Mails"): one vCard file per
// contact under the user's private data folder, named by its entry id. An
// entry id is a stable, opaque text (a UUID) that the firms' and contact
// persons' rows keep; ids that are not of this form are never looked up, so
// a stored id cannot lead outside the store.
//
// A contact is a set of named properties (FirstName, CompanyName,
// Email1Address, Email2Address, BusinessAddressStreet, BusinessAddressCity,
// BusinessAddressPostalCode, BusinessTelephoneNumber,
// Business2TelephoneNumber, HomeTelephoneNumber, MobileTelephoneNumber,
// BusinessFaxNumber, JobTitle, ManagerName, WebPage); an empty value is not
// written.
class TContactsStore
{
public:
    using TContact = QMap<QString, QString>;

    // The store under root; empty: the user's data folder
    // (XDG data home/Nuk Systems/contacts). Folders are made on first write
    // and readable by the user alone.
    explicit TContactsStore(const QString &root = {});

    const QString &Root() const { return m_root; }

    // A new entry id, not yet stored.
    static QString NewEntryId();
    static bool IsEntryId(const QString &id);

    // Adds an empty contact to the folder and returns its entry id.
    QString NewContactEntryID(const QString &folder);
    // The contact, or none when the id is not of the store's form or no
    // such contact exists.
    std::optional<TContact> GetContact(const QString &folder, const QString &entryId) const;
    // Writes the contact under the id (created or replaced). Throws NukError
    // when the id is not of the store's form or the file cannot be written.
    void SaveContact(const QString &folder, const QString &entryId, const TContact &contact);
    // Removes the contact; a missing one or a foreign id does nothing.
    void DeleteContact(const QString &folder, const QString &entryId);

    // The vCard 4.0 text of a contact and back (exposed for tests).
    static QByteArray ToVCard(const QString &entryId, const TContact &contact);
    static TContact FromVCard(const QByteArray &text);

private:
    QString fileOf(const QString &folder, const QString &entryId) const;
    QString m_root;
};
