#pragma once

#include "ZudevuUi.h"

#include <QPointer>
#include <memory>

namespace OrdersProgram {
class TFindItemSpk;
}

namespace Zudevu {

class TMain;

// The orders program's windows as the program shows them: the login form
// (the global SecurityForm, made when missing) and the user it holds, the
// system's message boxes, the error window and the silent mail, and the
// site-orders window with the steps of it that the rules ask for.
class TZudevuDialogs : public TZudevuUi
{
public:
    TZudevuDialogs();
    ~TZudevuDialogs() override;
    bool Login(TDatabase *database) override;
    bool HasRight(TDatabase *database, const QString &column) override;
    void WriteConnectionInfo(TDatabase *database) override;
    void ShowMessage(const QString &text) override;
    bool AskYesNoDefNo(const QString &text) override;
    void ShowError(const std::exception &error) override;
    QString UserName() override;
    QString EmployeeCode() override;
    bool IsSuperUser() override;
    bool SeesAllProjects() override;
    QString ProjectListSubquery() override;
    void SendSilentMail(const QString &to, const QString &subject, const QString &body) override;
    void QueueServerMail(const QString &to, const QString &subject, const QString &body) override;
    int ZudevuSug() override;
    bool AskOkCancel(const QString &text, bool cancelFocused) override;

    // --- the site-orders window (made by RunMainWindow)
    int RunMainWindow() override;
    void FetchSupplier(TDatabase *database, int spk) override;
    // The search window, made on first use and kept for the session.
    OrdersProgram::TSupplierItemSearch &SupplierItemSearch() override;
    QPointer<TMain> Main;
    bool IsOffline() override;
    QString ChosenProject() override;
    bool ShowInactiveProjects() override;
    TItemKbl LookupItem(const QString &item, const QString &project) override;
    void ApplyCatalogueItem(const TItemKbl &item) override;
    void MarkFreeTextItem() override;
    void FocusColumn(const QString &field) override;
    QString ChargedContractText(TDataSet &line) override;
    void WarnFinalBill(TDataSet &line) override;
    bool UserFlag(const QString &name) override;
    int SpkListKind() override;
    bool ManyActiveProjects() override;
    int AskKamRounding(double kam) override;
    bool AskContractDate(QDate &date, bool &inKblList) override;

private:
    std::unique_ptr<OrdersProgram::TFindItemSpk> m_search;
};

} // namespace Zudevu
