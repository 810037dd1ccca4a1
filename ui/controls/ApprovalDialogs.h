#pragma once

#include "business/ApprovalEngine.h"

// The approval rounds' questions in the program's windows: the message
// form for messages and questions, the shared reject form for the remark
// and the station to return to.
class TApprovalDialogs : public TApprovalUi
{
public:
    void ShowMessage(const QString &text) override;
    bool AskOkCancel(const QString &text) override;
    bool AskRemark(const TRemarkRequest &request, TRemarkAnswer &answer) override;
};
