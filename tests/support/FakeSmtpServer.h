#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <thread>

// A small SMTP server on 127.0.0.1 for the mail tests, on a thread of its
// own (libcurl blocks the test's thread while it sends). It speaks EHLO,
// MAIL, RCPT, DATA, RSET, NOOP and QUIT, refuses STARTTLS and AUTH, and
// keeps every message it accepted.
class FakeSmtpServer
{
public:
    struct Mail
    {
        QString from;
        QStringList recipients;
        QByteArray data; // the message as received, dot-stuffing undone
    };

    FakeSmtpServer();
    ~FakeSmtpServer();
    int port() const { return m_port; }
    QList<Mail> mails() const;
    // The commands received, one per line, in order.
    QStringList commands() const;

private:
    void serve();

    std::atomic_bool m_stop{false};
    std::atomic_int m_port{0};
    std::thread m_thread;
    mutable QMutex m_mutex;
    QList<Mail> m_mails;
    QStringList m_commands;
};

// A received message taken apart: unfolded headers by lower-case name, and
// the parts of a multipart body (each with its headers and its decoded
// content); a single-part message is one part.
struct ParsedMail
{
    struct Part
    {
        QMap<QString, QString> headers;
        QByteArray content;
    };
    QMap<QString, QString> headers;
    QList<Part> parts;
    static ParsedMail parse(const QByteArray &data);
    // An encoded-word header ("=?UTF-8?B?...?=") decoded.
    static QString decodeHeader(const QString &value);
};
