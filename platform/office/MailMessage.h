#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// One outgoing mail: addresses (plain "user@host" texts), subject, an HTML
// or a plain-text body (HTML wins when both are set), files to attach and an
// optional time before which it must not go out.
struct TMailMessage
{
    QStringList To;
    QStringList Cc;
    QString Subject;
    QString HtmlBody;
    QString TextBody;
    QStringList Attachments;
    // Invalid: send at once.
    QDateTime DeferredUntil;
};
