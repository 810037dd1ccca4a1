#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TCatalogueServer;

namespace Zudevu {

class TDM;

// "סינכרון נתונים": brings the customer's catalogue (units, items,
// suppliers, chapters, subjects, groups and their links) up to the maker's
// server, reports the customer's details back and counts the run. The
// eight exports are downloaded first and reloaded in one transaction; the
// counters change only after a whole run. Also the single fetches other
// windows use: one supplier, and a page of the server's offers.
class TSyncForm : public QDialog
{
    Q_OBJECT
public:
    // The server is made on first use (the document-server client of the
    // synchronisation unless a test gives its own).
    explicit TSyncForm(TDM &dm, QWidget *parent = nullptr);
    ~TSyncForm() override;

    // The server to talk to, and a fresh one after a failure (tests give
    // an in-memory server).
    std::function<TCatalogueServer &()> Server;
    std::function<void()> ResetServer;
    // Whether the maker's server is set up on this workstation (the
    // document-server settings); without it OK asks nothing and says so.
    std::function<bool()> ServerSetUp;
    // Where the exports are downloaded.
    QString TempFolder;

    void DoSync();
    QString DownloadTable(const QString &table);
    QString DownloadQuery(const QString &title, const QString &sql);
    // The server's row of that supplier in place of the local one, in one
    // transaction (a failed load keeps the old row).
    void FetchSupplier(int spk);
    // The statement's rows in the record range loaded into the table after
    // the first statement, all or nothing; one retry with a fresh server.
    // Returns the server's third token.
    QString FetchServerOffers(const QString &table, const QString &sql, int fromRec, int toRec,
                              const QString &firstStatement);

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn2 = nullptr, *BitBtn3 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void log(const QString &line);
    void okClicked();
    TDM &m_dm;
    std::unique_ptr<TCatalogueServer> m_own;
};

} // namespace Zudevu
