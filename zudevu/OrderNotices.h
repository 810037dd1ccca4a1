#pragma once

#include <QString>

namespace Zudevu {

// Where a site-order line's notices to the approver or to purchasing go once
// the line is committed: the server's mail queue, unless a test puts its own
// in (TZudevuRules::Notices).
class TOrderNotices
{
public:
    virtual ~TOrderNotices() = default;
    // Queues one notice (recipients, subject, body).
    virtual void Queue(const QString &to, const QString &subject, const QString &body) = 0;
};

} // namespace Zudevu
