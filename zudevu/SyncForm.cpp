/*
 * Runs the catalogue synchronisation: it fetches exports from the maker's server as files, loads
 * them into the local database, sends the customer's details back and counts the run. OK leads
 * through okClicked to DoSync, which gets each file by way of DownloadQuery. The server is reached
 * through the replaceable functions Server and ResetServer, whose defaults share m_own and the
 * global SyncHttp. FetchSupplier and FetchServerOffers use the same server without the dialog's OK
 * being pressed.
 */
#include "SyncForm.h"

#include "DM.h"
#include "ZudevuUi.h"

#include "business/CatalogueServer.h"
#include "business/HttpCatalogueServer.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SyncLib.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Zudevu {

TSyncForm::TSyncForm(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SyncForm"));
    setWindowTitle(QStringLiteral("סינכרון נתונים"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLayoutDirection(Qt::LeftToRight);
    layout->addWidget(Memo1, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("איפוס מערכת "), this);
    CheckBox1->setVisible(false);
    layout->addWidget(CheckBox1);
    auto *buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    layout->addLayout(buttons);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked signal comes from the user, not from setChecked, so taking the tick back here or
    // clearing it in showEvent does not ask the question again.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        if (on && !m_dm.Ui().AskOkCancel(QStringLiteral("איפוס מערכת עשוי להמשך זמן רב. האם אתה בטוח שברצונך לבצע איפוס "
                                                         "מערכת?"),
                                          false))
            CheckBox1->setChecked(false);
    });
    resize(520, 420);
    TempFolder = GetTempDir();
    // Makes the client on the first call and hands out the same one afterwards. The reference is
    // good only until ResetServer, so callers should fetch it anew rather than keep it.
    Server = [this]() -> TCatalogueServer & {
        if (!m_own) {
            if (!SyncHttp)
                CreateSyncHttp();
            m_own = std::make_unique<THttpCatalogueServer>(*SyncHttp);
        }
        return *m_own;
    };
    // The client was built on SyncHttp, so it goes first and the connection under it is reset
    // afterwards. The next Server call makes a new client.
    ResetServer = [this] {
        m_own.reset();
        ResetSyncHttp();
    };
    // Any one of the three settings is enough. A forced server made of blanks counts as not set.
    ServerSetUp = [] {
        return !FirstDmsServer().isEmpty() || !SecondDmsServer().isEmpty() || !DmsServer().ForcedServer.trimmed().isEmpty();
    };
}

// Defined here because the header only declares TCatalogueServer, and the unique_ptr needs the
// full type to delete it.
TSyncForm::~TSyncForm() = default;

// Each showing starts afresh, with an empty log and the box unticked. The window is enabled before
// the focus is set, as a disabled button cannot take it.
void TSyncForm::showEvent(QShowEvent *event)
{
    setEnabled(true);
    CheckBox1->setChecked(false);
    Memo1->clear();
    BitBtn2->setFocus();
    QDialog::showEvent(event);
}

void TSyncForm::log(const QString &line)
{
    Memo1->appendPlainText(line);
}

void TSyncForm::okClicked()
{
    // Without the maker's server there is nobody to ask: no request waits
    // out its time, and the window tells why.
    if (!ServerSetUp()) {
        Memo1->clear();
        log(LangText("No maker's server is set up on this workstation: nothing was synchronised. The system "
                     "administrator sets the server up.",
                     "לא הוגדר שרת היצרן בתחנה זו: לא בוצע סינכרון. הגדרת השרת נעשית על ידי מנהל המערכת."));
        return;
    }
    // The window is disabled during the run so that OK cannot start a second one. A NukAbort ends
    // the run quietly and other errors are shown; in both cases done stays false and the window
    // remains open with its log.
    setEnabled(false);
    bool done = false;
    try {
        DoSync();
        done = true;
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        // Enabled again before the error is shown; the call after the try serves the successful
        // and the aborted run.
        setEnabled(true);
        m_dm.Ui().ShowError(e);
    }
    setEnabled(true);
    if (done) {
        m_dm.Ui().ShowMessage(QStringLiteral("בוצע!"));
        accept();
    }
}

// Works in two steps: the server makes an export of the statement and gives its number, then the
// file of that number is downloaded and its path returned. Each OK is logged only after its call
// has returned, so the last log line tells which step failed.
QString TSyncForm::DownloadQuery(const QString &title, const QString &sql)
{
    log(QStringLiteral("**  ") + title + QStringLiteral("  **"));
    TCatalogueServer &server = Server();
    const TCatalogueServer::TExport exp = server.RequestExport(sql);
    log(QStringLiteral("Create File  =OK"));
    const QString path = server.Download(exp.Number, TempFolder);
    log(QStringLiteral("Download File  = OK"));
    return path;
}

QString TSyncForm::DownloadTable(const QString &table)
{
    return DownloadQuery(table, QStringLiteral("SELECT * FROM ") + table);
}

void TSyncForm::DoSync()
{
    Memo1->clear();
    log(QStringLiteral("המתן..."));
    log(QString());
    log(QStringLiteral("Downloading Files..."));
    QStringList files;
    // Spk is asked for by the local table's own column names, and only for suppliers that have a
    // name and appear in ItemsSpk. The other tables are taken whole.
    files << DownloadTable(QStringLiteral("YmNuk")) << DownloadTable(QStringLiteral("ItemsNuk"))
          << DownloadQuery(QStringLiteral("Spk"), QStringLiteral("SELECT ") + TableColumnList(m_dm.DB, QStringLiteral("Spk"))
                                                      + QStringLiteral(" FROM Spk WHERE Name Is Not Null AND Spk IN "
                                                                       "(SELECT Spk FROM ItemsSpk)"));
    for (const char *table : {"Perek", "Nose", "Kvuza", "PerekNoseKvuza", "KvuzaItems"})
        files << DownloadTable(QLatin1String(table));
    log(QStringLiteral("Updating Local DB..."));
    // Reached only when every file has been downloaded, so a failed download leaves the local
    // tables as they were.
    SyncCatalogTables(m_dm.DB, files, m_dm.IsCustomer1000Or1070());
    log(QStringLiteral("Update Local DB  = OK"));

    auto setup = CreateSpeedQuery(m_dm.DB);
    setup->SQL << QStringLiteral("SELECT * FROM Setup LIMIT 1");
    setup->Open();
    QList<QPair<QString, QString>> details;
    for (const char *name : {"Kbl", "Name", "Addr", "City", "TD", "Mikud", "Tel1", "Tel2", "Tel3", "Fax1", "Fax2", "Pele",
                             "Contact", "ContactTel", "ContactFax", "ContactPele", "Email", "WWW"}) {
        // Empty fields are left out, so the server gets only the details that are filled in.
        const QString value = setup->FieldByName(QLatin1String(name)).AsString();
        if (!value.isEmpty())
            details.append({QLatin1String(name), value});
    }
    log(QStringLiteral("Update Kbl Data..."));
    Server().SendCustomerDetails(details);
    log(QStringLiteral("Update Kbl Data  =OK"));

    // Comes after the details are sent: if that fails, the run is not counted although the local
    // tables are already updated. SyncNum goes from null to 1 and from 4 to 5; TarSync is today's
    // midnight.
    auto count = CreateSpeedQuery(m_dm.DB);
    count->SQL << QStringLiteral("UPDATE Setup SET TarSync=:Tar,SyncNum=COALESCE(SyncNum,0)+1");
    count->ParamByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    count->ExecSQL();
    // Tables that are open would go on showing the rows read before the run; closed ones are left
    // closed.
    if (m_dm.Tb_Setup->Active())
        m_dm.Tb_Setup->ReopenKeepPosition();
    if (m_dm.Tb_Spk->Active())
        m_dm.Tb_Spk->ReopenKeepPosition();
    log(QString());
    log(QStringLiteral("Done !!!"));
}

// The file is downloaded before the transaction opens, so no transaction is held while waiting for
// the server.
void TSyncForm::FetchSupplier(int spk)
{
    const QString path = DownloadQuery(QStringLiteral("Spk"), QStringLiteral("SELECT ") + TableColumnList(m_dm.DB, QStringLiteral("Spk"))
                                                                  + QStringLiteral(" FROM Spk WHERE Spk=")
                                                                  + QString::number(spk));
    // The old row goes only when the new one is in.
    DbTransaction transaction(RequireConnection(m_dm.DB));
    LoadTableFromTextFile(m_dm.DB, QStringLiteral("Spk"), path, QStringLiteral("DELETE FROM Spk WHERE Spk=") + QString::number(spk));
    transaction.commit();
}

QString TSyncForm::FetchServerOffers(const QString &table, const QString &sql, int fromRec, int toRec,
                                     const QString &firstStatement)
{
    // Server and ResetServer are passed as functions, not as a client, so that a client made after
    // a reset can be picked up.
    return FetchExportInto(m_dm.DB, Server, ResetServer, TempFolder, table, sql, fromRec, toRec, firstStatement);
}

} // namespace Zudevu
