#pragma once

#include "DunraUi.h"

namespace OrdersProgram {
class TSupplierItemSearch;
}

namespace Dunra {

class TInvoiceFormServices;
class TMainWindowServices;

// The delivery-notes program's windows as the program shows them: the
// splash, the login form (the global SecurityForm, made when missing) and
// the user it holds, the system's message boxes, the error window and the
// main window.
class TDunraDialogs : public TDunraUi
{
public:
    // The main window's and the invoice window's services and the
    // supplier-item search of the note and invoice windows (all must outlive
    // this).
    TDunraDialogs(TMainWindowServices &mainServices, TInvoiceFormServices &formServices,
                  OrdersProgram::TSupplierItemSearch &search)
        : m_mainServices(mainServices), m_formServices(formServices), m_search(search)
    {
    }
    void ShowSplash(const QString &caption) override;
    void CloseSplash() override;
    bool Login(TDatabase *database) override;
    bool HasRight(TDatabase *database, const QString &column) override;
    void WriteConnectionInfo(TDatabase *database) override;
    void ShowMessage(const QString &text) override;
    bool AskYesNoDefNo(const QString &text) override;
    bool AskOkCancel(const QString &text, bool cancelFocused) override;
    void ShowError(const std::exception &error) override;
    bool AskRemark(const QString &caption, const QString &prompt, int maxLength, bool required,
                   QString &remark) override;
    QString UserName() override;
    bool SeesAllProjects() override;
    int AccessLevel(const QString &name) override;
    // The main window with the note form, until it closes; the launch mode
    // of the command line on its first showing.
    int RunMainWindow() override;
    bool IsSuperUser() override;
    bool SlowNet() override;
    // The memo dialog, the remark dialog and the supplier's dealer check.
    void ShowMemo(const QString &caption, const QStringList &lines) override;
    bool DealerCheckFails(TDatabase *database, int spk) override;

private:
    TMainWindowServices &m_mainServices;
    TInvoiceFormServices &m_formServices;
    OrdersProgram::TSupplierItemSearch &m_search;
};

} // namespace Dunra
