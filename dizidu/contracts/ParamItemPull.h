#pragma once

#include <QString>
#include <functional>

class TDM;

// "משוך סעיף קבלן": adds the recipe of a parametric item to the current item
// of the cost analysis (Tb_Bpraz). Each parameter is asked once; each
// resource's quantity formula is computed in the program (never sent to the
// database) and added to the item's line of that resource, or to a new line
// at the resource's default price; a line whose quantity comes to zero goes.
// The pull is recorded once per item in ctBprazLog. A formula naming an
// unknown parameter, or one that cannot be read or computed, refuses the
// pull with a message before anything is written; the writes are one
// transaction.
class TParamItemPull
{
public:
    // One parameter as its value is asked: the question, and the check the
    // value must meet with its message.
    struct TQuestion
    {
        QString par, question, check, checkMessage;
    };
    // Returns the value; its Cancel raises NukAbort.
    using TAsker = std::function<double(const TQuestion &)>;

    static void Pull(TDM &dm, const QString &saParam, const TAsker &ask);
};
