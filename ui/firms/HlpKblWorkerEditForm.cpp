/*
 * Moves one contact person between a dataset record and a modal dialog. Execute fills the widgets
 * from the current record and runs the dialog; Accept writes them back and posts, which sets off
 * the dataset's own checks. The dialog ends with 1 after a post and 2 after the Cancel button. The
 * caller must have put the dataset into insert or edit state and keep it alive while the dialog
 * runs, because the buttons reach it through m_persons.
 */
#include "HlpKblWorkerEditForm.h"

#include "KblRules.h"
#include "core/data/Query.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

THlpKblWorkerEditForm::THlpKblWorkerEditForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HlpKblWorkerEditForm"));
    setWindowTitle(LangText("Contact person details", "פרטי איש קשר"));
    auto *main = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // setMaxLength limits text set by the program as well as typed text, so these lengths apply to
    // loaded values too.
    const auto edit = [this](int length) {
        auto *e = new QLineEdit(this);
        e->setMaxLength(length);
        return e;
    };
    EditShemPrati = edit(50);
    EditShemMishpaha = edit(50);
    EditTel = edit(15);
    EditShluha = edit(10);
    EditTelHome = edit(15);
    EditPele = edit(15);
    EditFax = edit(15);
    EditEmail = edit(50);
    EditRem = edit(100);
    EditRole = edit(50);
    form->addRow(LangText("First name", "שם פרטי"), EditShemPrati);
    form->addRow(LangText("Family name", "שם משפחה"), EditShemMishpaha);
    form->addRow(LangText("Job title", "תפקיד"), EditRole);
    form->addRow(LangText("Direct phone", "טל. ישיר"), EditTel);
    form->addRow(LangText("Extension", "שלוחה"), EditShluha);
    form->addRow(LangText("Home phone", "טל. בית"), EditTelHome);
    form->addRow(LangText("Cell", "פלאפון"), EditPele);
    form->addRow(LangText("Fax", "פקס"), EditFax);
    form->addRow(QStringLiteral("Email"), EditEmail);
    form->addRow(LangText("Notes", "הערות"), EditRem);
    CheckGift = new QCheckBox(LangText("Gift", "מתנה"), this);
    CheckMekorav = new QCheckBox(LangText("Conference", "כנס"), this);
    CheckKohavit08 = new QCheckBox(QStringLiteral("*08"), this);
    auto *flags = new QHBoxLayout;
    flags->addWidget(CheckGift);
    flags->addWidget(CheckMekorav);
    flags->addWidget(CheckKohavit08);
    form->addRow(flags);
    ComboKenesStatus = new QComboBox(this);
    // The box is editable, so it can also show a text outside the three listed answers, such as
    // that of a record with no answer yet.
    ComboKenesStatus->setEditable(true);
    ComboKenesStatus->addItems({KenesStatusText(1), KenesStatusText(2), KenesStatusText(3)});
    form->addRow(LangText("Conference answer", "כנס-אישור"), ComboKenesStatus);
    main->addLayout(form);
    auto *buttons = new QHBoxLayout;
    BtnOk = new QPushButton(LangText("O.K.", "אישור"), this);
    BtnCancel = new QPushButton(LangText("Cancel", "ביטול"), this);
    BtnOk->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    buttons->addStretch();
    main->addLayout(buttons);
    // The dialog closes with 1 just when Accept has posted, and callers read 1 as saved. After
    // false it stays open with the entries in place.
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        if (Accept())
            done(1);
    });
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        // The record is cancelled before the dialog ends, so the caller finds the dataset out of
        // edit state and does not cancel it again.
        if (m_persons)
            m_persons->Cancel();
        done(2);
    });
}

int THlpKblWorkerEditForm::Execute(TQuery &persons)
{
    // Set before exec, because the OK and Cancel handlers work on this dataset.
    m_persons = &persons;
    const auto f = [&](const char *c) { return persons.FieldByName(QString::fromLatin1(c)).AsString(); };
    EditShemPrati->setText(f("ShemPrati"));
    EditShemMishpaha->setText(f("ShemMishpaha"));
    // A proposed or older person has only a full name.
    if (EditShemPrati->text().isEmpty() && EditShemMishpaha->text().isEmpty())
        EditShemPrati->setText(f("name"));
    EditTel->setText(f("tel"));
    EditShluha->setText(f("shluha"));
    EditTelHome->setText(f("TelHome"));
    EditPele->setText(f("pele"));
    EditFax->setText(f("fax"));
    EditEmail->setText(f("email"));
    EditRem->setText(f("rem"));
    EditRole->setText(f("role"));
    // A null flag converts to 0 and shows as unchecked; any other number than 0 shows as checked.
    CheckGift->setChecked(persons.FieldByName(QStringLiteral("gift")).Value().toInt() != 0);
    CheckMekorav->setChecked(persons.FieldByName(QStringLiteral("Mekorav")).Value().toInt() != 0);
    CheckKohavit08->setChecked(persons.FieldByName(QStringLiteral("Kohavit08")).Value().toInt() != 0);
    ComboKenesStatus->setCurrentText(KenesStatusText(persons.FieldByName(QStringLiteral("KenesStatus")).Value().toInt()));
    // Closing the window or pressing Escape returns 0 and leaves the record in insert or edit
    // state. The caller has to cancel it then.
    return exec();
}

bool THlpKblWorkerEditForm::Accept()
{
    TQuery &p = *m_persons;
    // Values are trimmed on the way into the record. For the name, first name Dana with a blank
    // family name gives "Dana " and is stored as "Dana"; two blank parts give an empty name, which
    // the person list's check refuses.
    const auto set = [&](const char *c, const QString &v) { p.FieldByName(QString::fromLatin1(c)).SetAsString(v.trimmed()); };
    // The address is checked before any field is written, so a wrong one leaves the record
    // untouched. A blank address is allowed.
    AbortWithMsg(!EditEmail->text().trimmed().isEmpty() && !IsValidEmail(EditEmail->text().trimmed()),
                 LangText("Wrong Email", "Emial שגוי"));
    set("ShemPrati", EditShemPrati->text());
    set("ShemMishpaha", EditShemMishpaha->text());
    // The full name follows its two parts; blanks alone are no name.
    set("name", QString(EditShemPrati->text().trimmed() + QLatin1Char(' ') + EditShemMishpaha->text().trimmed()).trimmed());
    set("tel", EditTel->text());
    set("shluha", EditShluha->text());
    set("TelHome", EditTelHome->text());
    set("pele", EditPele->text());
    set("fax", EditFax->text());
    set("email", EditEmail->text());
    set("rem", EditRem->text());
    set("role", EditRole->text());
    p.FieldByName(QStringLiteral("gift")).SetValue(CheckGift->isChecked() ? 1 : 0);
    p.FieldByName(QStringLiteral("Mekorav")).SetValue(CheckMekorav->isChecked() ? 1 : 0);
    p.FieldByName(QStringLiteral("Kohavit08")).SetValue(CheckKohavit08->isChecked() ? 1 : 0);
    const int status = KenesStatusFromText(ComboKenesStatus->currentText());
    // Status 0 means no answer and is stored as NULL, which Execute reads back as 0.
    p.FieldByName(QStringLiteral("KenesStatus")).SetValue(status ? QVariant(status) : QVariant());
    try {
        // Post runs the dataset's BeforePost hook, where a refusal arrives as NukAbort. The record
        // then already holds the edits and stays open, so OK can be pressed again after a
        // correction. Other exceptions pass on to the caller.
        p.Post();
    } catch (const NukAbort &) {
        return false;
    }
    return true;
}

void THlpKblWorkerEditForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Done at each showing, so entry starts in the first name whichever field had the focus
    // before.
    EditShemPrati->setAlignment(Qt::AlignRight);
    EditShemPrati->setFocus();
}
