/*
 * Mirrors firms and their workers into two folders of a contacts store, one contact per folder for
 * each of them: fax addresses in one, mail and address data in the other. PlanFirmContacts settles
 * the ids first, StorePersonContactIds records the workers' changed ids in the database, and
 * WriteFirmContacts saves the contacts under the planned ids. UpdateWorkerContacts does the same
 * for a single worker without a plan. The ids kept in the rows are what lets a later run update a
 * contact instead of adding another.
 */
#include "FirmContacts.h"

#include "KblRules.h"
#include "business/BoundSelect.h"
#include "platform/base/Settings.h"

namespace {

// Ids are looked up per folder, so under a changed folder name the stored ids would not be found
// and new contacts would be made.
const QString faxes = QStringLiteral("Faxes");
const QString mails = QStringLiteral("Mails");

// A missing column, NULL and blanks all come out empty. Map keys are case-sensitive, and the
// callers here pass column names in lower case.
QString field(const QVariantMap &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString().trimmed();
}

// The id when the store still has its contact, else a new one.
QString keptOrNew(const QString &folder, const QString &id)
{
    // An empty id is never looked up. A contact that has since been deleted from the store gets a
    // fresh id, which the caller must then record.
    return !id.isEmpty() && FirmContactsStore().GetContact(folder, id) ? id : TContactsStore::NewEntryId();
}

} // namespace

TContactsStore &FirmContactsStore()
{
    // Created on the first call and shared by all functions here, so a lookup sees what an earlier
    // save wrote.
    static TContactsStore store;
    return store;
}

QString FaxAddress(const QString &fax)
{
    // Keeps only the digits 0 to 9: "03-555 1234" becomes 035551234, followed by @ and the gateway
    // domain from the settings.
    QString digits;
    for (const QChar c : fax)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    // Without a digit the result is empty, so no address consisting of the domain alone arises.
    if (digits.isEmpty())
        return {};
    return digits + QLatin1Char('@')
           + NukSettings::value(QStringLiteral("Contacts"), QStringLiteral("FaxGatewayDomain")).toString();
}

TContactsStore::TContact FirmContact(const QVariantMap &firm, bool faxMode)
{
    TContactsStore::TContact c;
    c.insert(QStringLiteral("FirstName"), field(firm, "name"));
    c.insert(QStringLiteral("CompanyName"), field(firm, "name"));
    if (faxMode) {
        // In fax mode the fax address takes the place of the mail address, so a message to this
        // contact goes to the fax gateway.
        c.insert(QStringLiteral("Email1Address"), FaxAddress(field(firm, "fax")));
        return c;
    }
    c.insert(QStringLiteral("Email1Address"), field(firm, "email"));
    c.insert(QStringLiteral("BusinessAddressStreet"), field(firm, "add"));
    c.insert(QStringLiteral("BusinessAddressCity"), field(firm, "city"));
    c.insert(QStringLiteral("BusinessAddressPostalCode"), field(firm, "mikud"));
    c.insert(QStringLiteral("BusinessTelephoneNumber"), field(firm, "tel"));
    c.insert(QStringLiteral("Business2TelephoneNumber"), field(firm, "telnosaf"));
    c.insert(QStringLiteral("MobileTelephoneNumber"), field(firm, "pele"));
    c.insert(QStringLiteral("BusinessFaxNumber"), QStringLiteral("פקס: ") + field(firm, "fax"));
    c.insert(QStringLiteral("ManagerName"), field(firm, "owner"));
    c.insert(QStringLiteral("WebPage"), field(firm, "www"));
    return c;
}

TContactsStore::TContact WorkerContact(const QVariantMap &firm, const QVariantMap &person, bool faxMode)
{
    TContactsStore::TContact c;
    c.insert(QStringLiteral("FirstName"), field(person, "name"));
    c.insert(QStringLiteral("CompanyName"), field(firm, "name"));
    const QString personFax = field(person, "fax");
    const QString firmFax = field(firm, "fax");
    if (faxMode) {
        // The worker's own fax comes first and the firm's is the fallback. With 111 for the worker
        // and 222 for the firm both are entered; with only 222 it becomes the first address and
        // there is no second.
        c.insert(QStringLiteral("Email1Address"), FaxAddress(!personFax.isEmpty() ? personFax : firmFax));
        if (!personFax.isEmpty() && !firmFax.isEmpty())
            c.insert(QStringLiteral("Email2Address"), FaxAddress(firmFax));
        return c;
    }
    c.insert(QStringLiteral("Email1Address"), field(person, "email"));
    c.insert(QStringLiteral("Email2Address"), field(firm, "email"));
    c.insert(QStringLiteral("BusinessAddressStreet"), field(firm, "add"));
    c.insert(QStringLiteral("BusinessAddressCity"), field(firm, "city"));
    c.insert(QStringLiteral("BusinessAddressPostalCode"), field(firm, "mikud"));
    c.insert(QStringLiteral("BusinessTelephoneNumber"), field(person, "tel"));
    // The second number is the firm's main line here, while FirmContact puts the firm's additional
    // number there.
    c.insert(QStringLiteral("Business2TelephoneNumber"), field(firm, "tel"));
    c.insert(QStringLiteral("HomeTelephoneNumber"), field(person, "telhome"));
    c.insert(QStringLiteral("MobileTelephoneNumber"), field(person, "pele"));
    c.insert(QStringLiteral("BusinessFaxNumber"), QStringLiteral("פקס: ") + (!personFax.isEmpty() ? personFax : firmFax));
    c.insert(QStringLiteral("JobTitle"), field(person, "role"));
    c.insert(QStringLiteral("ManagerName"), field(firm, "owner"));
    c.insert(QStringLiteral("WebPage"), field(firm, "www"));
    return c;
}

// Only decides on ids and reads the workers; the contacts and the database rows are written by the
// functions that take the plan.
TFirmContactsPlan PlanFirmContacts(TDatabase *database, const QVariantMap &firm, bool isNewFirm, bool isExistingFirm)
{
    TFirmContactsPlan plan;
    plan.Firm = firm;
    const QString faxId = field(firm, "outlookentryidfaxes");
    // An empty faxes id is taken as a firm without contacts so far: both ids are new and the mails
    // id is not looked at.
    if (isNewFirm || faxId.isEmpty()) {
        plan.FirmFaxesId = TContactsStore::NewEntryId();
        plan.FirmMailsId = TContactsStore::NewEntryId();
    } else {
        plan.FirmFaxesId = keptOrNew(faxes, faxId);
        plan.FirmMailsId = keptOrNew(mails, field(firm, "outlookentryidmails"));
    }
    if (isExistingFirm) {
        for (const QVariantMap &row : ReadRows(database, QStringLiteral("SELECT * FROM companydb.KblWorkers WHERE kbl=? ORDER BY worker"),
                                               {field(firm, "kbl")})) {
            TFirmContactsPlan::TPerson person;
            person.Row = row;
            person.FaxesId = keptOrNew(faxes, field(row, "outlookentryidfaxes"));
            person.MailsId = keptOrNew(mails, field(row, "outlookentryidmails"));
            // True when either id was replaced. A row with a valid faxes id but no mails id gets a
            // new mails id and is therefore marked.
            person.Changed = person.FaxesId != field(row, "outlookentryidfaxes")
                             || person.MailsId != field(row, "outlookentryidmails");
            plan.Persons << person;
        }
    }
    return plan;
}

void StorePersonContactIds(TDatabase *database, const TFirmContactsPlan &plan)
{
    // Unchanged workers cause no update. The firm's own two ids are not written here; the caller
    // finds them in the plan.
    for (const TFirmContactsPlan::TPerson &p : plan.Persons)
        if (p.Changed)
            ExecBound(database,
                      QStringLiteral("UPDATE companydb.KblWorkers SET OutlookEntryIDFaxes=:F, OutlookEntryIDMails=:M "
                                     "WHERE Kbl=:Kbl AND Worker=:Worker"),
                      {{QStringLiteral("F"), p.FaxesId},
                       {QStringLiteral("M"), p.MailsId},
                       {QStringLiteral("Kbl"), field(p.Row, "kbl")},
                       {QStringLiteral("Worker"), field(p.Row, "worker")}});
}

void WriteFirmContacts(TDatabase *, const TFirmContactsPlan &plan)
{
    TContactsStore &store = FirmContactsStore();
    // Contacts are saved even when their ids did not change, so that edited names, numbers and
    // addresses reach the store.
    store.SaveContact(faxes, plan.FirmFaxesId, FirmContact(plan.Firm, true));
    store.SaveContact(mails, plan.FirmMailsId, FirmContact(plan.Firm, false));
    for (const TFirmContactsPlan::TPerson &p : plan.Persons) {
        store.SaveContact(faxes, p.FaxesId, WorkerContact(plan.Firm, p.Row, true));
        store.SaveContact(mails, p.MailsId, WorkerContact(plan.Firm, p.Row, false));
    }
}

void DeleteFirmContacts(const QString &faxesId, const QString &mailsId)
{
    // Each id is valid only in its own folder, so the two must not be swapped. The workers'
    // contacts are not touched.
    FirmContactsStore().DeleteContact(faxes, faxesId);
    FirmContactsStore().DeleteContact(mails, mailsId);
}

void UpdateWorkerContacts(const QVariantMap &firm, QVariantMap &person)
{
    const QString faxId = keptOrNew(faxes, field(person, "outlookentryidfaxes"));
    const QString mailId = keptOrNew(mails, field(person, "outlookentryidmails"));
    // The ids are put only into the caller's row. The caller has to store that row, otherwise the
    // next call finds no ids and adds new contacts.
    person.insert(QStringLiteral("outlookentryidfaxes"), faxId);
    person.insert(QStringLiteral("outlookentryidmails"), mailId);
    FirmContactsStore().SaveContact(faxes, faxId, WorkerContact(firm, person, true));
    FirmContactsStore().SaveContact(mails, mailId, WorkerContact(firm, person, false));
}
