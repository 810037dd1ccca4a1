/*
 * Sends a mail at once or keeps it on disk until its time has come. SendMail decides by the
 * deferral time: a message for later becomes a folder of its own in the outbox, holding a JSON
 * file and copies of the attachments, and the timer is started. The timer calls SendDueMail, which
 * rebuilds each due message from its folder and passes it to the same sendNow that immediate mail
 * uses. The outbox on disk is the only record of waiting mail, so it outlasts the program.
 */
#include "MailService.h"

#include "MailSettings.h"
#include "SmtpMailer.h"
#include "platform/base/NukError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

namespace {

TMailTransport &transport()
{
    static TMailTransport fn;
    return fn;
}

void sendNow(const TMailMessage &message)
{
    if (transport()) {
        transport()(message);
        return;
    }
    // Settings and password are read for each send, so a kept message goes out with those in force
    // at that moment, not those of the day it was written.
    SmtpSend(TMailSettings::Load(), TMailSettings::Password(), message);
}

const QString kMessageFile = QStringLiteral("message.json");

void keep(const TMailMessage &message)
{
    const QString folder = QDir(MailOutboxFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        throw NukError(QStringLiteral("Mail: cannot keep the message for later in ") + folder);
    QJsonArray files;
    for (int i = 0; i < message.Attachments.size(); ++i) {
        // A numbered subfolder per file keeps each file's own name.
        const QString sub = QDir(folder).filePath(QString::number(i));
        const QString copy = QDir(sub).filePath(QFileInfo(message.Attachments[i]).fileName());
        if (!QDir().mkpath(sub) || !QFile::copy(message.Attachments[i], copy)) {
            QDir(folder).removeRecursively();
            throw NukError(QStringLiteral("Mail: cannot keep the attachment ") + message.Attachments[i]);
        }
        // Stored relative to the message's folder, which SendDueMail puts in front again. Two
        // files both named a.pdf become 0/a.pdf and 1/a.pdf.
        files.append(QString(QString::number(i) + QLatin1Char('/') + QFileInfo(copy).fileName()));
    }
    QJsonObject o;
    o.insert(QStringLiteral("to"), QJsonArray::fromStringList(message.To));
    o.insert(QStringLiteral("cc"), QJsonArray::fromStringList(message.Cc));
    o.insert(QStringLiteral("subject"), message.Subject);
    o.insert(QStringLiteral("html"), message.HtmlBody);
    o.insert(QStringLiteral("text"), message.TextBody);
    o.insert(QStringLiteral("attachments"), files);
    o.insert(QStringLiteral("due"), message.DeferredUntil.toString(Qt::ISODate));
    // Written after the copies are in place: SendDueMail passes over a folder without this file,
    // so a message whose attachments are still being copied is not picked up.
    QFile f(QDir(folder).filePath(kMessageFile));
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0 || !f.flush()) {
        QDir(folder).removeRecursively();
        throw NukError(QStringLiteral("Mail: cannot keep the message for later in ") + folder);
    }
}

} // namespace

QString MailOutboxFolder()
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                               .filePath(QStringLiteral("Nuk Systems/Outbox"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

void SendMail(const TMailMessage &message)
{
    if (message.DeferredUntil.isValid() && message.DeferredUntil > QDateTime::currentDateTime()) {
        keep(message);
        // Lets this process check the outbox even if the program did not start the timer itself.
        StartMailOutbox();
        return;
    }
    sendNow(message);
}

int SendDueMail()
{
    int sent = 0;
    const QDir outbox(MailOutboxFolder());
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString &name : outbox.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir folder(outbox.filePath(name));
        QFile f(folder.filePath(kMessageFile));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        const QDateTime due = QDateTime::fromString(o.value(QStringLiteral("due")).toString(), Qt::ISODate);
        // A due time that is missing or cannot be parsed does not hold the message back; it is
        // sent in this run.
        if (due.isValid() && due > now)
            continue;
        TMailMessage m;
        for (const auto v : o.value(QStringLiteral("to")).toArray())
            m.To << v.toString();
        for (const auto v : o.value(QStringLiteral("cc")).toArray())
            m.Cc << v.toString();
        m.Subject = o.value(QStringLiteral("subject")).toString();
        m.HtmlBody = o.value(QStringLiteral("html")).toString();
        m.TextBody = o.value(QStringLiteral("text")).toString();
        for (const auto v : o.value(QStringLiteral("attachments")).toArray())
            m.Attachments << folder.filePath(v.toString());
        try {
            sendNow(m);
        } catch (const NukError &) {
            continue; // tried again at the next check
        }
        // Reached only once sendNow has returned, because the attachments are read from this
        // folder while sending. After a NukError the folder stays as it is.
        QDir(folder.path()).removeRecursively();
        ++sent;
    }
    return sent;
}

void StartMailOutbox()
{
    static QTimer *timer = nullptr;
    // Without an application object the pointer stays null, so a later call can still start the
    // timer.
    if (timer || !QCoreApplication::instance())
        return;
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(60 * 1000);
    // The first check comes a full minute after the start, not immediately.
    QObject::connect(timer, &QTimer::timeout, [] { SendDueMail(); });
    timer->start();
}

void SetMailTransport(TMailTransport fn)
{
    transport() = std::move(fn);
}
