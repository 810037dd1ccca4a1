#pragma once

#include "ContractsUi.h"

// The contracts module's windows as the program shows them: the login form
// (the global SecurityForm, made when missing), the splash with its gauge,
// the system's message boxes and the error window.
class TContractsDialogs : public TContractsUi
{
public:
    bool Login(TDatabase *database) override;
    bool HasRight(TDatabase *database, const QString &column) override;
    bool ReadOnlySystem() override;
    void WriteConnectionInfo(TDatabase *database) override;
    void ShowSplash(const QString &title) override;
    void StepSplash(int step) override;
    void CloseSplash() override;
    void ShowProgress(const QString &text) override;
    void ShowMessage(const QString &text) override;
    bool AskYesNo(const QString &text) override;
    void ShowError(const std::exception &error) override;
    bool AskOkCancel(const QString &text) override;
    // --- the contract list and the contractors
    bool AskOkCancelDefCancel(const QString &text) override;
    // The contractor card (TKblMgrForm) made for the login user when missing.
    void EditOutsideFirm(TDatabase *database, const QString &code, TDataSet *list) override;
    void NewOutsideFirm(TDatabase *database, TDataSet *list) override;
    void DeleteOutsideFirm(TDatabase *database, const QString &code, TDataSet *list) override;
    QString CurrentUserName() override;
    QString UserDisplayName() override;
    QString UserFullName(TDatabase *database, const QString &user) override;
    QString UserTitle(TDatabase *database, const QString &user) override;
    bool AskOkOrCancel(const QString &text, bool cancelFocused) override;
    void ConfirmCostUpdate(TCostUpdateRequest &request) override;
    // The contractor card of ui/firms (KblCardDialogs.cpp).
    void KblCard(TKblCardAction action, TDatabase *database, const QString &code, TDataSet *kblList) override;
    void CreateKblCard() override;
    QString LoginUserName() override;
    bool SeesAllProjects() override;
    bool IsProjectManager() override;
    bool AskYesNoDefNo(const QString &text) override;
    void OpenDocument(const QUrl &url) override;
    // --- the export to the older system: its steps in the splash
    void ShowExportProgress(const QString &text) override;
    // --- the bill production: the error-list window (TErrRep)
    void ShowErrorList(const QString &title, const QStringList &lines) override;
    // The production's steps in the splash's text and gauge.
    void ShowBillProgress(const QString &step, int percent) override;
    void CloseBillProgress() override;
    bool IsSuperUser() override;
};
