/*
 * Answers the module's questions to the user and about the user through the real windows: message
 * boxes, the login form, the main window and the order dialogs. Login creates the global
 * SecurityForm, and the methods about rights and names read it afterwards; before a login most of
 * them give an empty or negative answer. RunMainWindow sets the global Main, on which the project,
 * item and column methods depend. Without that window they return an empty value or do nothing.
 */
#include "ZudevuDialogs.h"
#include "SyncForm.h"

#include "DM.h"
#include "LineEntry.h"
#include "Main.h"

#include "business/ServerServices.h"
#include "core/data/ErrorTranslation.h"
#include "core/dms/NukHttp.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "ui/controls/HlpTpr.h"
#include "ui/orders/FindItemNuk.h"
#include "ui/orders/FindItemSpk.h"
#include "ui/orders/GetTarTokef.h"
#include "ui/orders/UpdateKamForm.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/MessageBoxes.h"
#include "ui/login/SecurityForm.h"
#include "ui/office/OutlookMail.h"
#include "core/data/NukDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>

namespace Zudevu {

// The form is made once and kept, since the other methods read the user's rights from it after the
// login.
bool TZudevuDialogs::Login(TDatabase *database)
{
    if (!SecurityForm)
        CreateSecurityForm();
    return SecurityForm->Login(database);
}

bool TZudevuDialogs::HasRight(TDatabase *database, const QString &column)
{
    return SecurityForm && SecurityForm->LoggedIn && SecurityForm->HasRight(database, column);
}

void TZudevuDialogs::WriteConnectionInfo(TDatabase *database)
{
    if (SecurityForm)
        SecurityForm->WriteConnectionInfo(database);
}

void TZudevuDialogs::ShowMessage(const QString &text)
{
    ShowMsg(text);
}

bool TZudevuDialogs::AskYesNoDefNo(const QString &text)
{
    // The leading :: picks the library function; without it the method would call itself. Only the
    // answer 1 counts as yes.
    return ::AskYesNoDefNo(text) == 1;
}

void TZudevuDialogs::ShowError(const std::exception &error)
{
    AppException(QStringLiteral("DM"), error);
}

QString TZudevuDialogs::UserName()
{
    return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->UserName : QString();
}

QString TZudevuDialogs::EmployeeCode()
{
    return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->GetEmployeeNumber() : QString();
}

bool TZudevuDialogs::IsSuperUser()
{
    return SecurityForm && SecurityForm->IsSuperUser();
}

bool TZudevuDialogs::SeesAllProjects()
{
    // Here a missing login answers true, the opposite of HasRight and UserFlag.
    return !SecurityForm || !SecurityForm->LoggedIn || SecurityForm->SuperUserMode || SecurityForm->AllPr;
}

QString TZudevuDialogs::ProjectListSubquery()
{
    // Without the form the text is still a bracketed list, so it can stand after IN.
    return SecurityForm ? SecurityForm->ProjectFilter : QStringLiteral("('')");
}

void TZudevuDialogs::SendSilentMail(const QString &to, const QString &subject, const QString &body)
{
    OutlookSendMailPlain(subject, body, QString(), false, QString(), to);
}

int TZudevuDialogs::ZudevuSug()
{
    return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->ZudevuSug : 0;
}

bool TZudevuDialogs::AskOkCancel(const QString &text, bool cancelFocused)
{
    return (cancelFocused ? ::AskOkCancelDefCancel(text) : ::AskOkCancel(text)) == 1;
}

TZudevuDialogs::TZudevuDialogs() = default;

void TZudevuDialogs::QueueServerMail(const QString &to, const QString &subject, const QString &body)
{
    TNukHttp http;
    QueueServerEmail(http, to, subject, body, QString(), false, false);
}

TZudevuDialogs::~TZudevuDialogs() = default;

OrdersProgram::TSupplierItemSearch &TZudevuDialogs::SupplierItemSearch()
{
    // Made on the first request and kept, so later calls get the same search object.
    if (!m_search)
        m_search = std::make_unique<OrdersProgram::TFindItemSpk>();
    return *m_search;
}

void TZudevuDialogs::FetchSupplier(TDatabase *, int spk)
{
    // The form is never shown; it only lends its download and load steps. The database argument is
    // not used because the form works on DM's own.
    TSyncForm form(*DM, Main);
    form.FetchSupplier(spk);
}

int TZudevuDialogs::RunMainWindow()
{
    auto *main = new TMain(*DM);
    main->setAttribute(Qt::WA_DeleteOnClose);
    // Set before ShowWindow, so the methods here that look at Main already find the window while
    // it is being shown.
    Main = main;
    if (!main->ShowWindow()) {
        // The window has not been closed at this point, so WA_DeleteOnClose would not free it. The
        // result 1 is returned without entering the event loop.
        delete main;
        return 1;
    }
    FillAvailableScreen(main);
    main->showMaximized();
    // After the login's two parameters.
    const QStringList args = QCoreApplication::arguments();
    // Argument 0 is the program and 1 and 2 belong to the login. With four arguments the last one
    // is passed on; with three there is nothing to run.
    if (args.size() > 3)
        main->RunCommandLine(args.mid(3));
    return QApplication::exec();
}

bool TZudevuDialogs::IsOffline()
{
    return Main && Main->Offline();
}

QString TZudevuDialogs::ChosenProject()
{
    return Main ? Main->Filter().Project : QString();
}

bool TZudevuDialogs::ShowInactiveProjects()
{
    return Main && Main->ShowInactiveAction->isChecked();
}

TItemKbl TZudevuDialogs::LookupItem(const QString &item, const QString &project)
{
    OrdersProgram::TFindItemNuk find(DM->DB->DatabaseName);
    return find.LookupItem(item, project);
}

void TZudevuDialogs::ApplyCatalogueItem(const TItemKbl &item)
{
    if (Main)
        Main->ApplyCatalogueItem(item);
}

void TZudevuDialogs::MarkFreeTextItem()
{
    if (Main)
        Main->Entry().MarkFreeTextItem();
}

void TZudevuDialogs::FocusColumn(const QString &field)
{
    if (Main)
        Main->FocusField(field);
}

QString TZudevuDialogs::ChargedContractText(TDataSet &line)
{
    QString text;
    // The text comes back through the second argument and stays empty if the call does not fill
    // it.
    THlpTpr::Instance()->GetChargedContractTeur(line, text);
    return text;
}

void TZudevuDialogs::WarnFinalBill(TDataSet &line)
{
    THlpTpr::Instance()->WarnFinalBill(line);
}

bool TZudevuDialogs::UserFlag(const QString &name)
{
    if (!SecurityForm || !SecurityForm->LoggedIn)
        return false;
    const TSecurityForm &s = *SecurityForm;
    // Built anew on each call, so it shows the form's present values. AllPr is also on in
    // super-user mode, and a name that is not in the table gives false.
    const std::pair<const char *, bool> flags[] = {
        {"SlowNet", s.SlowNet},
        {"Mash", s.Mash},
        {"AllPr", s.AllPr || s.SuperUserMode},
        {"ZudevuNoPrcUpdate", s.ZudevuNoPrcUpdate},
        {"ZudevuShowPrcList", s.ZudevuShowPrcList},
        {"ZudevuSugHozOnly", s.ZudevuSugHozOnly},
    };
    for (const auto &[flag, on] : flags)
        if (name.compare(QLatin1String(flag), Qt::CaseInsensitive) == 0)
            return on;
    return false;
}

int TZudevuDialogs::SpkListKind()
{
    return SecurityForm && SecurityForm->LoggedIn ? SecurityForm->SpkListKind : 0;
}

bool TZudevuDialogs::ManyActiveProjects()
{
    // Without the form the answer is true; with it, a count of 1 gives false and 2 gives true.
    return !SecurityForm || SecurityForm->ActiveProjectCount > 1;
}

int TZudevuDialogs::AskKamRounding(double kam)
{
    OrdersProgram::TUpdateKamForm form(Main);
    form.Quantity = kam;
    // Leaving the dialog without accepting gives 2, whatever was chosen in it.
    return form.exec() == QDialog::Accepted ? form.Choice() : 2;
}

bool TZudevuDialogs::AskContractDate(QDate &date, bool &inKblList)
{
    OrdersProgram::TGetTarTokef form(Main);
    // The caller's date is the starting value. On a cancel both arguments keep what they held, so
    // the caller must look at the result before using them.
    form.DateTimePicker1->setDate(date);
    if (form.exec() != QDialog::Accepted)
        return false;
    date = form.DateTimePicker1->date();
    inKblList = form.CheckBox1->isChecked();
    return true;
}

} // namespace Zudevu
