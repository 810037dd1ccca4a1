// The program's contractor card behind the data module's requests.

#include "ContractsDialogs.h"

#include "core/data/Query.h"
#include "ui/firms/KblMgrForm.h"
#include "ui/login/SecurityForm.h"

namespace {

// Falls back to an empty name when there is no SecurityForm.
QString loginUserName() { return SecurityForm ? SecurityForm->UserName : QString(); }

} // namespace

void TContractsDialogs::CreateKblCard()
{
    CreateKblMgrForms(loginUserName());
}

void TContractsDialogs::KblCard(TKblCardAction action, TDatabase *database, const QString &code, TDataSet *kblList)
{
    // Has to run before the switch, since Edit and New work on the object that KblMgrForm()
    // returns.
    CreateKblCard();
    // The cast gives null when kblList is null or is not a TQuery, and that null is passed on as
    // the list.
    auto *list = qobject_cast<TQuery *>(kblList);
    switch (action) {
    case TKblCardAction::Edit: KblMgrForm()->EditKbl(database, code, nullptr, list); break;
    case TKblCardAction::New: KblMgrForm()->NewKbl(database, list, nullptr); break;
    case TKblCardAction::Delete: TKblMgrForm::DeleteKbl(database, code, nullptr, list); break;
    }
}
