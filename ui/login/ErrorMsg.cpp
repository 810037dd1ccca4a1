#include "ErrorMsg.h"

#include "SecurityForm.h"

#include "core/data/ErrorTranslation.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/forms/ExceptionGuard.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QGuiApplication>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

TErrorMsg::MailSender g_mail;
TErrorMsg::Restarter g_restarter;

QString asLines(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// The message box's width: a line of some ten words.
constexpr int kTextWidth = 480;

QPlainTextEdit *newMemo(QWidget *parent, const char *name)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    memo->setReadOnly(true);
    QPalette p = memo->palette();
    p.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    memo->setPalette(p);
    return memo;
}

// The support mailbox of the maker, a setting of the installation.
QString supportMailbox()
{
    return NukSettings::value(QStringLiteral("Support"), QStringLiteral("Mailbox")).toString();
}

} // namespace

TErrorMsg::TErrorMsg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ErrorMsg"));
    setWindowTitle(QStringLiteral("הודעה"));
    setLayoutDirection(Qt::RightToLeft);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    Image1->setAlignment(Qt::AlignTop);
    Memo1 = newMemo(this, "Memo1");
    Memo1->setFixedWidth(kTextWidth);
    // The message reads from the right, as the window does.
    QTextOption rightToLeft = Memo1->document()->defaultTextOption();
    rightToLeft.setTextDirection(Qt::RightToLeft);
    rightToLeft.setAlignment(Qt::AlignRight);
    Memo1->document()->setDefaultTextOption(rightToLeft);
    SpeedButton1 = new QPushButton(QStringLiteral("פרטים >>"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setCheckable(true);
    SpeedButton3 = new QPushButton(QStringLiteral("איתחול"), this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setCheckable(true);
    BitBtn2 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setDefault(true);
    Memo2 = newMemo(this, "Memo2");
    Memo2->setLayoutDirection(Qt::LeftToRight);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SpeedButton2 = new QPushButton(QStringLiteral("שלח הודעה לנוק מערכות"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    if (!MailIsSetUp())
        SpeedButton2->setToolTip(LangText("Mail is not set up", "הדואר אינו מוגדר"));

    auto *message = new QHBoxLayout;
    message->addWidget(Image1);
    message->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton3);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    auto *send = new QHBoxLayout;
    send->addWidget(SpeedButton2);
    send->addStretch();
    auto *top = new QVBoxLayout(this);
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->addLayout(message);
    top->addLayout(buttons);
    top->addWidget(Memo2);
    top->addLayout(send);
    setMinimumWidth(420);
    resize(420, 145);

    connect(SpeedButton1, &QPushButton::toggled, this, &TErrorMsg::ApplyDetailsToggle);
    connect(SpeedButton2, &QPushButton::clicked, this, &TErrorMsg::sendClicked);
    connect(SpeedButton3, &QPushButton::clicked, this, &TErrorMsg::restartClicked);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    ApplyDetailsToggle();
}

void TErrorMsg::ApplyDetailsToggle()
{
    const bool down = SpeedButton1->isChecked();
    Memo2->setVisible(down);
    SpeedButton2->setVisible(down);
    adjustSize();
}

void TErrorMsg::fitTexts()
{
    // Each text box as tall as its text at the window's width, so that a
    // message of a few lines reads whole; a longer one scrolls beyond a
    // share of the screen, keeping the buttons on it.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 768;
    const auto fit = [](QPlainTextEdit *memo, int width, int least, int most) {
        const int chrome = 2 * memo->frameWidth() + 2 * int(memo->document()->documentMargin());
        // The box's own scroll bar (always shown in the details) narrows the text.
        const int bar = memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
                            ? memo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, memo)
                            : 0;
        const qreal lineWidth = qMax(width - chrome - bar - 4, 40);
        int lines = 0;
        for (const QString &paragraph : memo->toPlainText().split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, memo->font());
            layout.setTextOption(memo->document()->defaultTextOption());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(lineWidth);
                ++lines;
            }
            layout.endLayout();
        }
        const int height = qMax(lines, 1) * QFontMetrics(memo->font()).lineSpacing() + chrome + 4;
        memo->setFixedHeight(qBound(least, height, qMax(least, most)));
    };
    fit(Memo1, kTextWidth, 60, screenHeight * 2 / 5);
    fit(Memo2, Memo1->width() + Image1->sizeHint().width() + layout()->spacing(), 120, screenHeight / 3);
}

void TErrorMsg::showEvent(QShowEvent *event)
{
    fitTexts();
    ApplyDetailsToggle();
    QDialog::showEvent(event);
}

void TErrorMsg::SetMailSender(MailSender sender)
{
    g_mail = std::move(sender);
}

bool TErrorMsg::MailIsSetUp()
{
    return bool(g_mail) && !supportMailbox().isEmpty();
}

void TErrorMsg::SendByOutlook(const QString &subject, const QString &body, const QString &recipient,
                              const QString &attachment)
{
    if (!g_mail || recipient.isEmpty())
        throw NukError(LangText("Mail is not set up.", "הדואר אינו מוגדר."));
    g_mail(subject, body, recipient, attachment);
}

void TErrorMsg::sendClicked()
{
    if (!MailIsSetUp()) {
        ShowMsg(LangText("Mail is not set up.", "הדואר אינו מוגדר."));
        return;
    }
    try {
        SendByOutlook(QStringLiteral("הודעת שגיאה ") + QApplication::applicationDisplayName(), Memo2->toPlainText(),
                      supportMailbox());
    } catch (const std::exception &e) {
        // The failure is shown and the window stays open.
        AppException(SpeedButton2->objectName(), e);
        return;
    }
    QMessageBox::information(this, QString(), QStringLiteral("הודעה נשלחה לנוק מערכות."));
    accept();
}

void TErrorMsg::SetRestarter(Restarter restarter)
{
    g_restarter = std::move(restarter);
}

void TErrorMsg::restartClicked()
{
    // The new instance logs in as the same user without the dialog: the user
    // name goes on the command line, the password only into the keyring for
    // that one start. The name is one argument even when it holds a blank.
    QStringList arguments;
    if (SecurityForm && !SecurityForm->UserName.isEmpty()) {
        SecurityForm->KeepLoginForRestart();
        arguments << SecurityForm->UserName << QStringLiteral("RESTART");
    }
    const QString program = QCoreApplication::applicationFilePath();
    const QString folder = QFileInfo(program).absolutePath();
    if (g_restarter) {
        g_restarter(program, arguments, folder);
        return;
    }
    QProcess::startDetached(program, arguments, folder);
    QCoreApplication::quit();
}

void ShowErrorMsg(const QString &message, const QString &details)
{
    TErrorMsg window;
    window.Memo1->setPlainText(asLines(message));
    window.Memo2->setPlainText(asLines(details));
    window.exec();
}

void InstallErrorMsg()
{
    SetErrorShower(&ShowErrorMsg);
    // What the user typed or asked, refused: a plain message to read and
    // correct. The error window, with its details, restart and report to
    // the maker, is for faults.
    SetInputErrorShower([](const QString &message, const QString &) { ShowMsg(message); });
    // An error that leaves an event handler is the application's handler's
    // too: translated and shown here, never only written to the log.
    SetExceptionHook([](const QString &senderName, const std::exception &error) { AppException(senderName, error); });
}
