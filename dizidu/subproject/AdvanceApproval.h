#pragma once

#include <QString>
#include <functional>

class TDM;

// The approval of the current advance of the contract tab (TDM::Tb_Mikdamot)
// by a project manager (level 1, the first approval Meushar0) or a general
// manager (level 2, the final approval Meushar), and its cancellation.
//
// The write sets the chosen flag to its new value only while the live row
// still holds the value the user saw: a second user who acted meanwhile is
// told that the row changed, and nothing is written. A level-1 approval of
// an advance below the setting ctHH_ProjMgrTotalEishur is also the final
// one (Meushar follows Meushar0); a level-1 approval that leaves the final
// one open mails the general manager (ctHH_GenMgrEmail) after the commit.
// Customer 1270's moved-to-accounting mark follows the final approval in
// the same transaction. Messages and questions go through the data
// module's window services.
class TAdvanceApproval
{
public:
    explicit TAdvanceApproval(TDM &dm);

    // The logged-in user's approver level for bills of the contract kind;
    // the login's by default.
    std::function<int(int kind)> ApproverLevel;
    // Queues a plain mail on the server's mail queue; the program's HTTP
    // client by default. May throw: the approval stays, the error is shown.
    std::function<void(const QString &to, const QString &subject, const QString &body)> QueueMail;

    enum class Outcome {
        Nothing,   // no current advance
        Refused,   // a message said why
        Declined,  // the user answered No
        Written,   // the flag changed
        Meanwhile, // another user changed the advance first
    };
    // Approve (cancel false) or cancel the approval of the current advance.
    Outcome Run(bool cancel);

private:
    TDM &m_dm;
};
