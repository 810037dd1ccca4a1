#pragma once

// A site-order line's notices kept instead of queued on the server: each as
// "recipients|subject".
#include "zudevu/OrderNotices.h"

#include <QStringList>

class KeptOrderNotices : public Zudevu::TOrderNotices
{
public:
    QStringList sent;
    void Queue(const QString &to, const QString &subject, const QString &) override
    {
        sent << to + QLatin1Char('|') + subject;
    }
};
