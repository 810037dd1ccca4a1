/*
 * Turns the approval rounds' requests into modal windows and their results into plain answers,
 * where a result of 1 means agreed.
 */
#include "ApprovalDialogs.h"

#include "core/lib/MessageBoxes.h"
#include "RejectForm.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>

void TApprovalDialogs::ShowMessage(const QString &text)
{
    ShowMsg(text);
}

bool TApprovalDialogs::AskOkCancel(const QString &text)
{
    return ::AskOkCancel(text) == 1;
}

bool TApprovalDialogs::AskRemark(const TRemarkRequest &request, TRemarkAnswer &answer)
{
    TRejectForm *form = RejectForm();
    form->setWindowTitle(request.caption);
    form->Label1->setText(request.prompt);
    form->ReasonRequired = request.reasonRequired;
    // The form is shared, so stations from an earlier request are removed. New ones are added
    // before the preselected index is set, as it points into them.
    form->ComboBox1->clear();
    if (request.action == TRemarkRequest::TAction::Refuse) {
        form->ComboBox1->addItems(request.stations);
        form->ComboBox1->setCurrentIndex(request.preselected);
        form->Panel2->show();
    }
    // On cancel the caller's answer stays untouched.
    if (form->exec() != 1)
        return false;
    answer.remark = form->Memo1->toPlainText();
    answer.station = request.action == TRemarkRequest::TAction::Refuse ? form->ComboBox1->currentText() : QString();
    return true;
}
