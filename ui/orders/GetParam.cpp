/*
 * Asks the user for one value in a modal dialog and returns it as text or as a number. The Ask
 * methods set the shared controls and validation members, then go through run(), which blocks in
 * exec() and throws NukAbort unless the dialog is accepted. m_validating decides whether OK
 * accepts at once or passes through BitBtn1Click first. As the same controls serve later calls,
 * temporary modes are undone by local guard objects, also when NukAbort unwinds the call.
 */
#include "GetParam.h"

#include "core/data/Database.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/Formula.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace OrdersProgram {

TGetParam::TGetParam(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GetParam"));
    setWindowTitle(LangText("Get Parameters Values", "הזנת ערכי פרמטרים"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    setFixedWidth(400);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFrameShape(QFrame::Panel);
    layout->addWidget(Label1);
    // The box keeps its own place so that AskText can spread it across.
    auto *holder = new QWidget(this);
    holder->setFixedHeight(30);
    Edit1 = new QLineEdit(holder);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(139, 2, 121, 24);
    layout->addWidget(holder);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    // The mode is read at click time, so this one connection serves both checked and unchecked
    // calls.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (m_validating)
            BitBtn1Click();
        else
            accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TGetParam::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

// Reads with the C locale, so " 12.5 " gives 12.5 whatever the system's decimal sign. Empty text,
// "abc", "inf" and "nan" give nullopt.
std::optional<double> TGetParam::ReadNumber(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString TGetParam::run(const QString &label, const QString &text)
{
    Label1->setText(label);
    Edit1->setText(text);
    // Cancelling throws, so an empty result means the user accepted an empty box.
    if (exec() != QDialog::Accepted)
        throw NukAbort();
    return Edit1->text();
}

QString TGetParam::AskValue(const QString &label, const QString &defaultText)
{
    m_validating = false;
    return run(label, defaultText);
}

QString TGetParam::AskText(const QString &label, const QString &defaultText, int maxLength, const QString &caption)
{
    const QString oldCaption = windowTitle();
    const QRect oldGeometry = Edit1->geometry();
    // Set before run() fills the box, so a long default is cut too: with 5, "ABCDEFG" opens as
    // "ABCDE".
    Edit1->setMaxLength(maxLength > 0 ? maxLength : 32767);
    Edit1->setLayoutDirection(Qt::RightToLeft);
    // In the 400 wide dialog this gives a box of 380 with 10 free on both sides.
    Edit1->setGeometry(10, oldGeometry.y(), width() - 20, oldGeometry.height());
    setWindowTitle(caption);
    // Runs after AskValue returns or throws; without it the next question would inherit this
    // caption, width and direction.
    struct Restore
    {
        TGetParam *form;
        QString caption;
        QRect geometry;
        ~Restore()
        {
            form->setWindowTitle(caption);
            form->Edit1->setMaxLength(32767);
            form->Edit1->setLayoutDirection(Qt::LeftToRight);
            form->Edit1->setGeometry(geometry);
        }
    } restore{this, oldCaption, oldGeometry};
    return AskValue(label, defaultText);
}

double TGetParam::AskNumber(const QString &label, TDatabase *database, const QString &condition,
                            const QString &message)
{
    ValidationDatabase = database;
    ValidationCondition = condition;
    ValidationMessage = message;
    m_validating = true;
    struct Mode
    {
        bool &flag;
        ~Mode() { flag = false; }
    } mode{m_validating};
    const QString text = run(label, QString());
    // In this mode OK accepts only text that ReadNumber could read, so 0 is just a fallback.
    return ReadNumber(text).value_or(0);
}

double TGetParam::AskNumberChecked(const QString &label, const QString &condition, const QString &message)
{
    // Must be set before AskNumber, which blocks until the dialog closes. The null database is
    // never used in this mode.
    m_checkInProgram = true;
    struct Mode
    {
        bool &flag;
        ~Mode() { flag = false; }
    } mode{m_checkInProgram};
    return AskNumber(label, nullptr, condition, message);
}

void TGetParam::BitBtn1Click()
{
    const std::optional<double> number = ReadNumber(Edit1->text());
    if (ValidationCondition.trimmed().isEmpty()) {
        if (!number) {
            ShowMsg(LangText("'%1' is not a valid number", "'%1' אינו מספר תקין").arg(Edit1->text()));
            return;
        }
        accept();
        return;
    }
    // Stays false for unreadable text or a missing database, which ends in ValidationMessage with
    // the dialog still open.
    bool valid = false;
    if (m_checkInProgram) {
        valid = number && TFormula::Check(*number, ValidationCondition).value_or(false);
    } else if (number && ValidationDatabase) {
        try {
            auto q = CreateSpeedQuery(ValidationDatabase);
            // The condition continues the comparison after the value: "> 0" gives CASE WHEN :Val >
            // 0 THEN 1 ELSE 0 END. A NULL outcome falls to ELSE and is refused.
            q->SQL << QStringLiteral("SELECT CAST(CASE WHEN :Val ") + ValidationCondition
                          + QStringLiteral(" THEN 1 ELSE 0 END AS smallint) AS Result");
            q->ParamByName(QStringLiteral("Val")).SetAsFloat(*number);
            q->Open();
            valid = q->FieldByName(QStringLiteral("Result")).AsInteger() == 1;
        } catch (const std::exception &) {
            // A condition the database cannot evaluate refuses the value.
            valid = false;
        }
    }
    if (!valid) {
        ShowMsg(ValidationMessage);
        return;
    }
    accept();
}

} // namespace OrdersProgram
