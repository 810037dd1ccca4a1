// TDM: the link to the older cost-control system: its connection, the
// export of a project's contracts and the deletions told to it.
#include "OldSystemLink.h"
#include "DM.h"

#include "ContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/NukLib.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/base/SecretStore.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>

// Talks to the older system by building text calls such as $$DELTPR^CACHE18(...) and handing them
// to an evaluator together with an open connection. The two deletions open a connection, send one
// call and drop the connection on return. The export works in two stages: the calling thread walks
// Tb_Tpr and copies what it needs into plain structs, then a worker thread runs TOldSystemExport
// on connections of its own while the caller spins an event loop for progress. Failures in the
// worker are carried back and raised on the calling thread.
TOldSystemEvaluator TOldSystemLink::OldSystemEvaluator;

namespace {

// Gives an empty string when the table has no such field, so an absent optional column reads like
// a blank one.
QString rowText(TNukTable *t, const char *name)
{
    const TField *f = t->FindField(QLatin1String(name));
    return f ? f->AsString() : QString();
}

// A function set in OldSystemEvaluator replaces the default EvalSqlExpr for deletions and export
// alike. It is looked up at each use, so it must be set before the operation starts.
TOldSystemEvaluator evaluator()
{
    if (TOldSystemLink::OldSystemEvaluator)
        return TOldSystemLink::OldSystemEvaluator;
    return [](QSqlDatabase &db, const QString &call) { return EvalSqlExpr(db, call); };
}

// A date the contract leaves empty: null or the old zero date.
bool noDate(const QDateTime &d)
{
    // The year test catches a valid but meaningless date: 1899-12-30 counts as empty, 1900-01-01
    // as a real date.
    return !d.isValid() || d.date().year() < 1900;
}

void showOpenFailure(TContractsUi &ui, const TOldSystemLogin &login, const QString &error)
{
    QStringList lines{LangText("Failed", "לא ניתן לבצע את הפעולה.")};
    lines << login.shownLines();
    ui.ShowError(NukError(lines.join(QLatin1Char('\r')) + QLatin1Char('\n') + error));
}

} // namespace

TOldSystemLink::TOldSystemLink(TDM &dm)
    : QObject(&dm), m_dm(dm)
{
    setObjectName(QStringLiteral("OldSystemLink"));
}

bool TOldSystemLink::SetOldSystemPassword(const QString &password)
{
    return ::SetOldSystemPassword(password);
}

TOldSystemLogin TOldSystemLink::OldSystemLogin() const
{
    // Reads one value from the Setup row with the lowest Num, trimmed, or an empty string when
    // there are no rows. The expression is pasted into the SQL as it stands, so pass only fixed
    // column text.
    const auto value = [this](const QString &expression) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT ") + expression + QStringLiteral(" AS Result FROM dbkbl.Setup ORDER BY Num LIMIT 1");
        q->Open();
        return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Result")).AsString().trimmed();
    };
    // COALESCE falls back only on NULL: a NukPreTableName holding an empty string is kept and does
    // not give way to NukDataBaseName.
    return OldSystemLoginOf(value(QStringLiteral("NukOdbcDsn")), value(QStringLiteral("NukDataBaseName")),
                            value(QStringLiteral("COALESCE(NukPreTableName,NukDataBaseName)")),
                            value(QStringLiteral("NukUserName")));
}

std::unique_ptr<TOldSystemConnection> TOldSystemLink::OpenOldSystemDatabase()
{
    const TOldSystemLogin login = OldSystemLogin();
    auto connection = std::make_unique<TOldSystemConnection>();
    QString error;
    if (!connection->open(login, error))
        showOpenFailure(m_dm.m_ui, login, error);
    return connection;
}

void TOldSystemLink::DeleteBillInOldSystem(int num)
{
    auto connection = OpenOldSystemDatabase();
    QSqlDatabase db = connection->database();
    // The key comes from the current project and contract, so the module must stand on the bill's
    // contract when this is called.
    const QString key = OldSystemKey(m_dm.currentPr(), m_dm.currentTpr(), rowText(m_dm.Tb_Tpr, "TprNuk"));
    // For bill 12 the text sent is $$DELHH^CACHE15("%key",12): the key is quoted and prefixed with
    // %, the number is bare.
    evaluator()(db, QStringLiteral("$$DELHH^CACHE15(\"%") + OldSystemCallCode(key)
                        + QStringLiteral("\",") + QString::number(num) + QLatin1Char(')'));
}

void TOldSystemLink::DeleteContractInOldSystem(const QString &pr, const QString &tpr)
{
    auto connection = OpenOldSystemDatabase();
    QSqlDatabase db = connection->database();
    evaluator()(db, QStringLiteral("$$DELTPR^CACHE18(\"%") + OldSystemCallCode(pr + QLatin1Char('/') + tpr)
                        + QStringLiteral("\")"));
}

// The parameter pr goes into the keys and queries, but the contracts are whatever rows Tb_Tpr
// holds, so the table must already be open on that same project.
void TOldSystemLink::ExportContractsToOldSystem(const QString &pr)
{
    const TOldSystemLogin login = OldSystemLogin();
    const bool costAnalysis = m_dm.customer() != 1000;
    // Both SQL pieces are built for the table alias "a" and reach the run through setItemSql, so
    // its item query has to use that alias too.
    QString itemPrice = m_dm.SqlPriceAfterDiscount(QStringLiteral("a.Prc"));
    QStringList levelJoins;
    m_dm.AddLevelJoins(levelJoins, QStringLiteral("a"));

    // What the contract getters give is read here, on the module's own
    // connection; the rows themselves are read by the run.
    std::vector<TOldSystemContract> contracts;
    const QString current = m_dm.currentTpr();
    m_dm.Tb_Tpr->DisableControls();
    // Its destructor puts the screen back on every way out, exceptions included. Being declared at
    // function level, it keeps the controls disabled until the worker has ended, not just during
    // the loop. The row is sought again only if a contract was current at the start.
    struct TRestore
    {
        TDM &dm;
        QString tpr;
        ~TRestore()
        {
            dm.Ui().CloseSplash();
            dm.Tb_Tpr->EnableControls();
            if (!tpr.isEmpty() && dm.Tb_Tpr->Active())
                dm.Tb_Tpr->Locate(QStringLiteral("Tpr"), tpr);
        }
    } restore{m_dm, current};
    for (m_dm.Tb_Tpr->First(); !m_dm.Tb_Tpr->Eof(); m_dm.Tb_Tpr->Next()) {
        TOldSystemContract c;
        c.tpr = m_dm.currentTpr();
        const QString key = OldSystemCallCode(OldSystemKey(pr, c.tpr, rowText(m_dm.Tb_Tpr, "TprNuk")));
        c.key = QLatin1Char('%') + key;
        const TField *fac = m_dm.Tb_Tpr->FindField(QStringLiteral("ExportToNukAlutFac"));
        // A missing field or NULL means factor 1, while a stored 0 stays 0.
        c.factor = fac && !fac->IsNull() ? fac->AsFloat() : 1.0;
        const TField *move = m_dm.Tb_Tpr->FindField(QStringLiteral("MoveTeurSaToNuk"));
        c.moveTeur = move && move->AsBoolean();
        c.spaces = m_dm.IsSpaceContract(0);
        const bool linked = m_dm.IsIndexLinked(0);
        QDateTime base = linked ? m_dm.GetIndexBaseDate(0) : m_dm.GetSigningDate(0);
        // Without index linkage an empty signing date becomes today. A linked contract without a
        // base date is not given one, and its baseMonth stays empty.
        if (!linked && noDate(base))
            base = QDateTime::currentDateTime();
        const QString baseMonth = noDate(base) ? QString() : DateToMonthText(base.date());

        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Mik,Tot FROM ctMikdamot WHERE Pr=:Pr AND Num=0 AND Tpr=:Tpr ORDER BY Mik");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(c.tpr);
        q->Open();
        for (; !q->Eof(); q->Next()) {
            TOldSystemContract::TAdvance a;
            a.mik = int(q->FieldByName(QStringLiteral("Mik")).AsInteger());
            a.tot = q->FieldByName(QStringLiteral("Tot")).AsFloat();
            // The month is taken from the pay date, then the advance's base date, then the
            // contract's baseMonth. An advance with neither date in a contract based in March gets
            // March.
            QDateTime d = m_dm.GetAdvancePayDate(0, a.mik);
            if (noDate(d))
                d = m_dm.GetAdvanceBaseDate(0, a.mik);
            a.month = noDate(d) ? baseMonth : DateToMonthText(d.date());
            c.advances.push_back(a);
        }

        QString indexCode;
        if (linked) {
            const int own = m_dm.GetIndexCode(0);
            // A code that cannot be translated does not stop the export: the contract's own index
            // code is sent instead.
            try {
                indexCode = QString::number(KblMddToNukMdd(own, m_dm.DB));
            } catch (const std::exception &) {
                indexCode = QString::number(own);
            }
        }
        const QString teur = rowText(m_dm.Tb_Tpr, "Teur");
        // The arguments are told apart by position alone, so order and count must match what the
        // receiving routine expects. Values that do not apply, such as the index code of an
        // unlinked contract, are sent as empty strings to hold their place. The last advance is
        // the one with the highest Mik, thanks to the ORDER BY above: totals 500 for Mik 1 and 800
        // for Mik 2 give 800.
        c.initArgs = QStringList{
            c.key,
            OldSystemCallArgument(teur, true),
            OldSystemCallCode(rowText(m_dm.Tb_Tpr, "Mash")),
            c.spaces ? QStringLiteral("1") : QStringLiteral("0"),
            linked ? QStringLiteral("1") : QStringLiteral("0"),
            OldSystemCallArgument(rowText(m_dm.Tb_Tpr, "Hoz_KblName"), false),
            OldSystemNumber(m_dm.GetDeductionsPct(0)),
            indexCode,
            baseMonth,
            linked ? OldSystemNumber(m_dm.GetIndexBaseValue(0)) : QString(),
            OldSystemNumber(m_dm.GetRetentionPct(0)),
            OldSystemNumber(m_dm.GetAdvanceReturnPct(0)),
            // The contract's own last advance (0 without advances).
            c.advances.empty() ? QStringLiteral("0") : OldSystemNumber(c.advances.back().tot),
            QString::number(m_dm.ContractKind(0)),
            m_dm.IsAdish(0) ? QStringLiteral("k") : QStringLiteral("l"),
            linked && m_dm.IsNegativeIndexation(0) ? QStringLiteral("1") : QStringLiteral("0"),
            OldSystemNumber(m_dm.ContractItemsTotal(0, true, true, false, -1, false, true))};
        contracts.push_back(std::move(c));
    }

    // The run, on its own connections in a thread of its own; this thread
    // shows its progress meanwhile.
    const DbConnection::TSettings project = RequireConnection(m_dm.DB).settings();
    const TOldSystemEvaluator eval = evaluator();
    std::exception_ptr failure;
    QString openError;
    qint64 projectMs = 0, peerMs = 0;
    // Called on the worker, but the queued call runs in this object's thread, where the window may
    // be touched. The text is captured by value since the call runs later.
    const auto progress = [this](const QString &text) {
        QMetaObject::invokeMethod(this, [this, text] { m_dm.m_ui.ShowExportProgress(text); }, Qt::QueuedConnection);
    };
    // The lambda captures local variables by reference, which holds only because wait() below
    // returns before they go out of scope.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            DbConnection connection(QStringLiteral("OldSystemExport"));
            connection.applySettings(project);
            connection.open();
            TOldSystemConnection peer;
            peer.open(login, openError);
            TOldSystemExport run(connection, peer.database(), eval, progress);
            run.setItemSql(itemPrice, levelJoins);
            try {
                run.run(pr, contracts, costAnalysis);
            } catch (...) {
                // The timings are saved before rethrowing, as the run object is destroyed on the
                // way to the outer handler.
                projectMs = run.projectMs();
                peerMs = run.peerMs();
                throw;
            }
            projectMs = run.projectMs();
            peerMs = run.peerMs();
        } catch (...) {
            // An exception must not leave the thread function, which would end the program, so it
            // is kept for the calling thread.
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Connected before the start so that even a very short run ends the loop.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    // The last progress steps still queued.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Set for failed runs too, with the time spent up to the failure.
    LastExportProjectMs = projectMs;
    LastExportPeerMs = peerMs;

    if (!openError.isEmpty())
        showOpenFailure(m_dm.m_ui, login, openError);
    if (!failure)
        return;
    // Only a failed call is turned into a message with its log and then NukAbort; other exceptions
    // go on to the caller unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const TOldSystemCallError &e) {
        m_dm.m_ui.ShowMessage(QStringLiteral("Failed Running ") + e.callLog);
        throw NukAbort();
    }
}
