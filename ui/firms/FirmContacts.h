#pragma once

#include "platform/office/ContactsStore.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class TDatabase;

// The two contacts ("Faxes" and "Mails") that the contacts store keeps for
// each firm and each of its contact persons, with their entry ids in the
// rows' OutlookEntryIDFaxes and OutlookEntryIDMails.

// The process's store (the user's data folder).
TContactsStore &FirmContactsStore();

// Fax addresses: the digits of the number, '@' and the fax gateway's mail
// domain (setting Contacts/FaxGatewayDomain); '' for a number without digits.
QString FaxAddress(const QString &fax);
// The contact of a firm (a Kbl row, lower-case keys) in fax or mail mode.
TContactsStore::TContact FirmContact(const QVariantMap &firm, bool faxMode);
// The contact of a person (a KblWorkers row) of the firm.
TContactsStore::TContact WorkerContact(const QVariantMap &firm, const QVariantMap &person, bool faxMode);

// What a save of the card writes: the firm's entry ids (new ones where the
// firm has none or its contact is gone) and, for an existing firm, each
// person's. Nothing is written while planning.
struct TFirmContactsPlan {
    QString FirmFaxesId;
    QString FirmMailsId;
    QVariantMap Firm;
    struct TPerson {
        QVariantMap Row;
        QString FaxesId, MailsId;
        bool Changed = false;
    };
    QList<TPerson> Persons;
};
TFirmContactsPlan PlanFirmContacts(TDatabase *database, const QVariantMap &firm, bool isNewFirm, bool isExistingFirm);
// Stores the persons' new entry ids (run inside the save's transaction).
void StorePersonContactIds(TDatabase *database, const TFirmContactsPlan &plan);
// Writes the planned contacts into the store (after the commit).
void WriteFirmContacts(TDatabase *database, const TFirmContactsPlan &plan);
// Removes a firm's or person's two contacts.
void DeleteFirmContacts(const QString &faxesId, const QString &mailsId);
// Gives a person its two contacts (new ids where missing or gone, written
// into the row) and fills them from the firm and the person.
void UpdateWorkerContacts(const QVariantMap &firm, QVariantMap &person);
