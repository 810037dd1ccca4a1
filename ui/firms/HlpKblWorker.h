#pragma once

#include "ui/controls/Hlp.h"

#include <QPointer>
#include <QVariantMap>
#include <functional>

class QPushButton;
class TDataSet;
class TDatabase;
class TQuery;

// The contact persons of one firm as a pick list: new, change and delete
// through the person's edit form, each person's two contacts in the
// contacts store, the firm's purchasing contact kept in step in the central
// supplier tables, and the lead-registration code of persons with an
// e-mail. A save writes the person, the central rows and the code in one
// transaction; the contacts are written after its commit.
class THlpKblWorker : public THlp
{
    Q_OBJECT
public:
    explicit THlpKblWorker(QWidget *parent = nullptr);
    ~THlpKblWorker() override;

    QString KblCode;
    // Proposals for a new person (the card's current purchasing contact);
    // cleared after every opening.
    QString ProposedName, ProposedTel, ProposedFax, ProposedPele;
    // Reopened after every change (may be null).
    QPointer<TDataSet> RefreshDataSet;

    TQuery *tb_KblWorkers = nullptr;
    QPushButton *SpeedButton1 = nullptr; // new
    QPushButton *SpeedButton2 = nullptr; // change
    QPushButton *SpeedButton3 = nullptr; // delete

    // Shows the person's edit form on the current record (insert or edit
    // state); returns 1 when it posted. Tests replace it.
    std::function<int(TQuery &)> Editor;

    // Binds the list to the firm on that database and opens its persons.
    void Bind(TDatabase *database, const QString &kbl, TDataSet *refresh);
    // Opens the list under the caller and waits; target fields receive
    // "Kbl;Worker" of the chosen person. Returns LastResult.
    int ShowContactList(TDatabase *database, const QString &kbl, TDataSet *refresh, int x, int y,
                        const QString &targetFields, TDataSet *target);

    void NewPerson();
    void EditPerson();
    void DeletePerson();

    // The firm's row (lower-case keys) as last read.
    const QVariantMap &Firm() const { return m_firm; }

private:
    void beforePost();
    void afterApply();
    void afterCommit();
    void beforeDelete();
    void afterDelete();
    void readFirm();

    TDatabase *m_database = nullptr;
    QVariantMap m_firm;
    QVariantMap m_pendingContacts; // the person as posted, for the contacts
    QVariantMap m_deleted;
};

// The contact-person list of the process (made on first use).
THlpKblWorker *HlpKblWorker();
