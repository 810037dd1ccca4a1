/*
 * Builds a dialog with only the item choice and passes the caller's Mash and Rem, unchanged, to
 * the tool for those items.
 */
#include "CopyBprazRem.h"

#include "dizidu/tools/InContractTools.h"

#include "core/lib/MultiLanguage.h"

TCopyBprazRem::TCopyBprazRem(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("CopyBprazRem"),
                        LangText("Copy resource remarks", "העתקת הערות משאב לסעיפים אחרים"), parent)
{
    AddItemsFrame();
}

void TCopyBprazRem::Run()
{
    TInContractTools(m_dm).CopyResourceRemark(Mash, Rem, ItemChoice());
}
