// The budget main window's system pages: settings and users.
#include "DiziduMain.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/login/PasswordHash.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Fills the settings and users pages, whose widgets must already stand in WorkArea, and ties their
// navigators, check boxes and grids to the sources held by DM. Controls that share a source work
// on the same row, so the rights check boxes edit the user selected in the users grid. Opening the
// tables is a separate step, done by openUsersPage. A new password takes another path: the
// button's handler asks for it, and SetUserPassword writes its hash with its own UPDATE, past the
// users table.
TNukNavigator *newNavigator(QWidget *parent, const QString &name, TDataSource *source,
                            const QList<TNukNavigator::TNavigateBtn> &buttons)
{
    auto *nav = new TNukNavigator(parent);
    nav->setObjectName(name);
    nav->SetVisibleButtons(buttons);
    if (source)
        nav->SetDataSource(source);
    // A new row is typed at once: the focus goes to its first cell in the
    // page's grid of the same rows, not left on the navigator.
    nav->OnClick = [nav, parent](TNukNavigator &, TNukNavigator::TNavigateBtn button) {
        // The source test matters as well as the button test: an unbound navigator would otherwise
        // match an unbound grid, null being equal to null.
        if (button != TNukNavigator::nbInsert || !nav->DataSource())
            return;
        // The grid is looked up at the click, not when the navigator is made, because the pages
        // create their navigators before their grids. Comparing sources picks the right one of the
        // two grids on the users page.
        for (TNukGrid *grid : parent->findChildren<TNukGrid *>())
            if (grid->DataSource() == nav->DataSource() && grid->isVisible()) {
                grid->FocusFirstWritableColumn();
                return;
            }
    };
    return nav;
}

// The object name is built from the field, so "AllPr" gives "DBCheckBox_AllPr". With a null source
// the box is still made, but bound to nothing.
TDBCheckBox *newCheck(QWidget *parent, const QString &field, const QString &text, TDataSource *source)
{
    auto *box = new TDBCheckBox(text, parent);
    box->setObjectName(QStringLiteral("DBCheckBox_") + field);
    if (source) {
        box->SetDataSource(source);
        box->SetDataField(field);
    }
    return box;
}

} // namespace

// An unset or blank setting matches nobody; without that test an empty user name would equal an
// empty setting. Outer spaces and case are ignored, so with "Root" in the settings " root " also
// matches.
bool TDiziduMain::IsSuperUserName(const QString &name)
{
    // The built-in superuser's name comes only from the protected settings.
    const QString superName = NukSettings::systemValue(QStringLiteral("Security"), QStringLiteral("SuperUserName")).toString();
    return !superName.trimmed().isEmpty() && name.trimmed().compare(superName.trimmed(), Qt::CaseInsensitive) == 0;
}

// To be run once per window: a widget takes a single layout, and each run would wrap the handlers
// of Tb_Users once more. Both page widgets must be found by name, since the layouts are installed
// on them.
void TDiziduMain::buildSystemPages()
{
    TDM *dm = DM;
    using N = TNukNavigator;

    // settings
    QWidget *setup = WorkArea->findChild<QWidget *>(QStringLiteral("P_System_Setup"));
    auto *setupLayout = new QVBoxLayout(setup);
    // The setup row is only edited here, so the navigator offers neither insert nor delete.
    // AlignLeading keeps it at its natural width on the starting side, which is the right side in
    // a right-to-left layout.
    setupLayout->addWidget(newNavigator(setup, QStringLiteral("NavigatorSetup"), dm ? dm->Ds_Setup : nullptr,
                                        {N::nbPost, N::nbCancel}),
                           0, Qt::AlignLeading);
    auto *helpRow = new QHBoxLayout;
    helpRow->addWidget(new QLabel(LangText("Help File", "קובץ עזרה"), setup));
    auto *help = new TNukListBox(setup);
    help->setObjectName(QStringLiteral("DBEditHelpFile"));
    if (dm) {
        help->SetDataSource(dm->Ds_Setup);
        help->SetDataField(QStringLiteral("Contracts_HelpFile"));
    }
    help->setMinimumWidth(300);
    helpRow->addWidget(help);
    helpRow->addStretch(1);
    setupLayout->addLayout(helpRow);
    auto *logo = new QGroupBox(LangText("Add Logo To The Following Bill Pages", "הדפס לוגו חברה בדפי החשבון הבאים:"),
                               setup);
    logo->setObjectName(QStringLiteral("GroupBoxLogo"));
    auto *logoLayout = new QVBoxLayout(logo);
    // One row of a check box table, used for the logo boxes and again for the user rights below.
    // Both captions are kept, and LangText picks one while the page is built.
    struct TCheck
    {
        const char *field, *english, *hebrew;
    };
    static const TCheck logoChecks[] = {{"ctHH_Logo_Perut", "Detailing", "פרוט"},
                                        {"ctHH_Logo_Prakim", "Chapters", "פרקים"},
                                        {"ctHH_Logo_Rikuz", "Total", "ריכוז"},
                                        {"ctHH_Logo_Rikuz_Hit", "Increase", "התיקרות"},
                                        {"ctHH_Logo_Sikum", "summary", "סיכום"},
                                        {"ctHH_Logo_RikuzHesh", "Bills List", "רשימת חשבונות"}};
    for (const TCheck &c : logoChecks)
        logoLayout->addWidget(newCheck(logo, QLatin1String(c.field), LangText(c.english, c.hebrew),
                                       dm ? dm->Ds_Setup : nullptr));
    setupLayout->addWidget(logo, 0, Qt::AlignLeading);
    auto *language = new QGroupBox(LangText("Interface Language", "שפת ממשק"), setup);
    language->setObjectName(QStringLiteral("RadioGroupLanguage"));
    auto *languageLayout = new QVBoxLayout(language);
    // The two buttons exclude each other because they share the group box as parent.
    LanguageHebrew = new QRadioButton(QStringLiteral("עברית"), language);
    LanguageHebrew->setObjectName(QStringLiteral("LanguageHebrew"));
    LanguageEnglish = new QRadioButton(QStringLiteral("English"), language);
    LanguageEnglish->setObjectName(QStringLiteral("LanguageEnglish"));
    languageLayout->addWidget(LanguageHebrew);
    languageLayout->addWidget(LanguageEnglish);
    // The language in use is shown; a click on the other stores it for the
    // next start.
    (HebrewInterface ? LanguageHebrew : LanguageEnglish)->setChecked(true);
    // The clicked signal comes from the user alone, not from setChecked, so setting the buttons
    // again inside the handler does not call it a second time.
    for (QRadioButton *b : {LanguageHebrew, LanguageEnglish})
        connect(b, &QRadioButton::clicked, this, [this, b] {
            // True when the clicked button is not the language in use. With Hebrew in use, English
            // gives true == true, a switch, and Hebrew gives false == true, nothing. With English
            // in use, Hebrew gives false == false, a switch.
            const bool other = (b == LanguageEnglish) == HebrewInterface;
            if (!other)
                return;
            // After the call the buttons are set again from HebrewInterface, so they follow that
            // flag and not the click.
            GuardedCall([this] { SwitchInterfaceLanguage(); }, QStringLiteral("RadioGroupLanguage"));
            (HebrewInterface ? LanguageHebrew : LanguageEnglish)->setChecked(true);
        });
    setupLayout->addWidget(language, 0, Qt::AlignLeading);
    setupLayout->addStretch(1);

    // users
    QWidget *users = WorkArea->findChild<QWidget *>(QStringLiteral("P_System_Users"));
    auto *usersLayout = new QHBoxLayout(users);
    auto *userColumn = new QVBoxLayout;
    auto *userButtons = new QHBoxLayout;
    userButtons->addWidget(newNavigator(users, QStringLiteral("NavigatorUsers"), dm ? dm->Ds_Users : nullptr,
                                        {N::nbInsert, N::nbDelete, N::nbEdit, N::nbPost, N::nbCancel}));
    SetPasswordBtn = new QPushButton(LangText("Set Password", "קבע סיסמה"), users);
    SetPasswordBtn->setObjectName(QStringLiteral("SetPasswordBtn"));
    userButtons->addWidget(SetPasswordBtn);
    userButtons->addStretch(1);
    userColumn->addLayout(userButtons);
    NukGridUsers = new TNukGrid(users);
    NukGridUsers->setObjectName(QStringLiteral("NukGridUsers"));
    if (dm)
        NukGridUsers->SetDataSource(dm->Ds_Users);
    {
        // The password is never shown: it is set through its own dialog.
        TNukGrid::ColumnBatch batch(*NukGridUsers);
        NukGridUsers->AddColumn(QStringLiteral("UserName"), LangText("User Name", "שם משתמש"), 140);
        NukGridUsers->AddColumn(QStringLiteral("FullName"), LangText("Full Name", "שם פרטי ושם משפחה"), 200);
    }
    userColumn->addWidget(NukGridUsers, 1);
    usersLayout->addLayout(userColumn, 2);

    auto *projectColumn = new QVBoxLayout;
    projectColumn->addWidget(newNavigator(users, QStringLiteral("NavigatorPrUsers"), dm ? dm->Ds_PrUsers : nullptr,
                                          {N::nbInsert, N::nbDelete, N::nbEdit, N::nbPost, N::nbCancel}),
                             0, Qt::AlignLeading);
    NukGridPrUsers = new TNukGrid(users);
    NukGridPrUsers->setObjectName(QStringLiteral("NukGridPrUsers"));
    if (dm)
        NukGridPrUsers->SetDataSource(dm->Ds_PrUsers);
    NukGridPrUsers->AddColumn(QStringLiteral("LookPr"), LangText("Permitted Projects", "פרויקטים מורשים"), 200);
    projectColumn->addWidget(NukGridPrUsers, 1);
    usersLayout->addLayout(projectColumn, 1);

    auto *rightsColumn = new QVBoxLayout;
    // A second navigator on the same source as NavigatorUsers: posting or cancelling in either one
    // ends the same edit of the user's row. Rows are added and deleted from the other one.
    rightsColumn->addWidget(newNavigator(users, QStringLiteral("NavigatorRights"), dm ? dm->Ds_Users : nullptr,
                                         {N::nbPost, N::nbCancel}),
                            0, Qt::AlignLeading);
    // Each right is a field of the user's own row, so a new entry here needs a field of that name
    // in Tb_Users.
    static const TCheck rights[] = {
        {"Contracts_ReadOnlySystem", "Read Only Access", "מערכת לקריאה בלבד"},
        {"Contracts_Enabled", "System Access", "כניסה למערכת"},
        {"AllPr", "Access To All Projects", "כל הפרויקטים"},
    };
    for (const TCheck &c : rights)
        rightsColumn->addWidget(newCheck(users, QLatin1String(c.field), LangText(c.english, c.hebrew),
                                         dm ? dm->Ds_Users : nullptr));
    auto *contract = new QGroupBox(LangText("Contract", "חוזה"), users);
    auto *contractLayout = new QVBoxLayout(contract);
    static const TCheck contractRights[] = {
        {"Contracts_HH_MoveToHH_Enabled", "Bills Transferring To Accounting", "סימון העברת חשבון להנהח\"ש"},
        {"Contracts_EditHoz", "Signed And Approved Contracts Editing", "עריכת חוזה מאושר וחתום"},
        {"Contracts_UpdateDivOver100", "\"Report Above Contract Qty\" Option Editing", "עדכון הגבלת דיווח"},
        {"Contracts_UpdateStatus", "Contract Status Editing", "עדכון סטטוס חוזה"},
        {"bdgUpdateHarshaot", "Manage Users Permissions", "ניהול הרשאות"},
    };
    for (const TCheck &c : contractRights)
        contractLayout->addWidget(newCheck(contract, QLatin1String(c.field), LangText(c.english, c.hebrew),
                                           dm ? dm->Ds_Users : nullptr));
    rightsColumn->addWidget(contract);
    rightsColumn->addStretch(1);
    usersLayout->addLayout(rightsColumn, 1);

    connect(SetPasswordBtn, &QPushButton::clicked, this, [this] {
        GuardedCall(
            [this] {
                // Without a current user row there is nobody to set a password for, so the click
                // does nothing.
                if (!DM || !DM->Tb_Users->Active() || DM->Tb_Users->IsEmpty())
                    return;
                // The name is read before the dialog opens, so the password goes to the user named
                // in its title.
                const QString user = CurrentText(DM->Tb_Users, "UserName");
                // AskNewPassword, when set, stands in for the dialog of askNewPassword; the two
                // names differ only in their first letter. Either returns no value for a cancelled
                // entry, and then nothing is written.
                const std::optional<QString> password = AskNewPassword ? AskNewPassword(user) : askNewPassword(user);
                if (password)
                    SetUserPassword(user, *password);
            },
            QStringLiteral("SetPasswordBtn"));
    });

    if (dm) {
        // A new user manages no rights until given the right; a user named
        // as the built-in superuser is refused.
        TDataSet &u = *dm->Tb_Users;
        // The handler already on the table is kept and run first, so the false set below wins over
        // any default it gave. Neither new handler captures the window, so they do not depend on
        // its lifetime.
        auto newRecord = u.OnNewRecord;
        u.OnNewRecord = [newRecord](TDataSet &ds) {
            if (newRecord)
                newRecord(ds);
            // FindField lets a table without this field pass, while the user name below is
            // required and read with FieldByName.
            if (TField *f = ds.FindField(QStringLiteral("bdgUpdateHarshaot")))
                f->SetAsBoolean(false);
        };
        auto beforePost = u.BeforePost;
        u.BeforePost = [beforePost](TDataSet &ds) {
            if (beforePost)
                beforePost(ds);
            // The check runs at each post, so renaming an existing user to the reserved name is
            // refused as well as adding one. The message comes before the throw, which leaves the
            // handler and stops the post.
            if (IsSuperUserName(ds.FieldByName(QStringLiteral("UserName")).AsString())) {
                ShowMsg(LangText("This user name is reserved", "שם משתמש זה שמור למערכת"));
                throw NukAbort();
            }
        };
    }
}

// A table that is already open is left alone, so calling this again neither reloads it nor moves
// its current row.
void TDiziduMain::openUsersPage()
{
    if (!DM)
        return;
    if (!DM->Tb_Users->Active())
        DM->Tb_Users->Open();
    if (!DM->Tb_PrUsers->Active())
        DM->Tb_PrUsers->Open();
}

// DM must not be null here; the button's handler has tested it. The name is compared as given,
// without the trimming of IsSuperUserName, and a name that matches no row changes nothing and is
// not reported here.
void TDiziduMain::SetUserPassword(const QString &user, const QString &password)
{
    // Only the salted hash is stored; the statement binds both values.
    std::unique_ptr<TSpeedQuery> q = NewSpeedQuery(DM->DB);
    q->SQL = QStringList{QStringLiteral("UPDATE dbkbl.users SET Pass=:Pass WHERE UserName=:UserName")};
    q->ParamByName(QStringLiteral("Pass")).SetAsString(PasswordHash::Hash(password));
    q->ParamByName(QStringLiteral("UserName")).SetAsString(user);
    q->ExecSQL();
}

// Returns no value on cancel; otherwise the password is not empty and was typed the same twice.
std::optional<QString> TDiziduMain::askNewPassword(const QString &user)
{
    // The dialog lives on the stack and owns the fields created below, so they go with it on
    // return.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("PasswordDialog"));
    dialog.setWindowTitle(LangText("Set Password", "קבע סיסמה") + QStringLiteral(" - ") + user);
    auto *form = new QFormLayout(&dialog);
    auto *first = new QLineEdit(&dialog);
    first->setObjectName(QStringLiteral("EditPassword"));
    first->setEchoMode(QLineEdit::Password);
    auto *second = new QLineEdit(&dialog);
    second->setObjectName(QStringLiteral("EditPassword2"));
    second->setEchoMode(QLineEdit::Password);
    form->addRow(LangText("Password", "סיסמה"), first);
    form->addRow(LangText("Again", "שוב"), second);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK goes through this check instead of straight to accept, so a bad entry leaves the dialog
    // open for another try. Capturing by reference works because exec below returns before the
    // locals go. Spaces count: "abc" and "abc " differ.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (first->text().isEmpty() || first->text() != second->text()) {
            ShowMsg(LangText("The passwords differ or are empty", "הסיסמאות שונות או ריקות"));
            return;
        }
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The text is copied into the result before the dialog and its fields are destroyed.
    return first->text();
}
