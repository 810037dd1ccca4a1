/*
 * Keeps one process-wide pointer to the mail service, which it does not own; asking for it while
 * unset throws.
 */
#include "MailOut.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

namespace {

TMailOut *g_mailOut = nullptr;

} // namespace

void InstallMailOut(TMailOut *mailOut)
{
    g_mailOut = mailOut;
}

TMailOut &MailOut()
{
    if (!g_mailOut)
        throw NukError(LangText("No mail service is installed in this program.", "לא הותקן שירות דואר בתוכנית זו."));
    return *g_mailOut;
}
