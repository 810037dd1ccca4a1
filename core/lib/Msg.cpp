#include "Msg.h"

#include "MultiLanguage.h"
#include "Splash.h"
#include "TextHelpers.h"


#include <QFrame>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>

namespace {

std::function<void(const QString &)> &mailSender()
{
    static std::function<void(const QString &)> sender;
    return sender;
}

} // namespace

TMsg::TMsg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_bevel(new QFrame(this))
    , m_cancel(new QPushButton(LangText("Cancel", "ביטול"), this))
    , m_confirm(new QPushButton(LangText("OK", "אישור"), this))
    , m_memo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("Msg"));
    // The box reads as the interface does: a user of the English interface
    // gets English buttons, in left-to-right order.
    const Qt::LayoutDirection direction = HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight;
    setWindowTitle(LangText("Message", "הודעה"));
    setLayoutDirection(direction);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(446, 132);

    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setFrameShape(QFrame::Box);
    m_bevel->setFrameShadow(QFrame::Sunken);
    m_bevel->setGeometry(10, 8, 425, 113);

    m_cancel->setObjectName(QStringLiteral("BitBtn1"));
    m_cancel->setGeometry(buttonLeft(140), 88, 75, 25);
    m_cancel->hide();
    m_confirm->setObjectName(QStringLiteral("BitBtn2"));
    m_confirm->setGeometry(buttonLeft(232), 88, 75, 25);
    m_confirm->hide();
    // Enter presses the button that has the focus, never a fixed default:
    // that is what makes "No" the answer of Enter in the default-No kinds.
    m_cancel->setAutoDefault(true);
    m_confirm->setAutoDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { done(1); });

    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setGeometry(31, 24, 385, 49);
    m_memo->setReadOnly(true);
    // A right-to-left box: every line, Hebrew or not, stands against the
    // right edge (the left one in English). The plain-text layout does not
    // mirror its alignment from the widget's direction, so the document is
    // told both.
    m_memo->setLayoutDirection(direction);
    QTextOption option = m_memo->document()->defaultTextOption();
    option.setTextDirection(direction);
    option.setAlignment((HebrewInterface ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    m_memo->document()->setDefaultTextOption(option);
    m_memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette p = m_memo->palette();
    p.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    m_memo->setPalette(p);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_memo, &QWidget::customContextMenuRequested, this, &TMsg::showContextMenu);
    setTabOrder(m_cancel, m_confirm);
    setTabOrder(m_confirm, m_memo);
}

void TMsg::SetText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QStringList lines = t.split(QLatin1Char('\r'));
    // Nothing after a final line break adds an empty line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    m_text = lines.join(QLatin1Char('\n'));
    // A code put into a Hebrew message ("-AB1") would otherwise be laid out
    // by the paragraph's direction and read "AB1-".
    m_memo->setPlainText(HebrewInterface ? IsolateCodes(m_text) : m_text);
}

QString TMsg::Text() const
{
    return m_text;
}

void TMsg::SetKind(int kind)
{
    m_cancel->hide();
    m_confirm->hide();
    m_focusOnShow = nullptr;
    const auto two = [this](const QString &cancel, const QString &confirm, QPushButton *first) {
        m_cancel->setText(cancel);
        m_confirm->setText(confirm);
        m_cancel->move(buttonLeft(142), m_cancel->y());
        m_confirm->move(buttonLeft(230), m_confirm->y());
        m_cancel->show();
        m_confirm->show();
        QPushButton *second = first == m_cancel ? m_confirm : m_cancel;
        setTabOrder(first, second);
        setTabOrder(second, m_memo);
        m_focusOnShow = first;
    };
    switch (kind) {
    case 0:
        m_cancel->setText(LangText("Cancel", "ביטול"));
        m_cancel->move(buttonLeft(186), m_cancel->y());
        m_cancel->show();
        m_focusOnShow = m_cancel;
        break;
    case 1:
    case 11:
    case 111:
        m_confirm->setText(LangText("OK", "אישור"));
        m_confirm->move(buttonLeft(186), m_confirm->y());
        m_confirm->show();
        m_focusOnShow = m_confirm;
        if (kind != 1)
            m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (kind == 111) {
            setFixedSize(width(), height() + 50);
            m_bevel->resize(m_bevel->width(), m_bevel->height() + 50);
            m_memo->resize(m_memo->width(), m_memo->height() + 50);
            m_cancel->move(m_cancel->x(), m_cancel->y() + 50);
            m_confirm->move(m_confirm->x(), m_confirm->y() + 50);
        }
        break;
    case 2:
        two(LangText("Cancel", "ביטול"), LangText("OK", "אישור"), m_cancel);
        break;
    case 3:
        two(LangText("Cancel", "ביטול"), LangText("OK", "אישור"), m_confirm);
        break;
    case 4:
        two(LangText("No", "לא"), LangText("Yes", "כן"), m_confirm);
        break;
    case 5:
        two(QStringLiteral("Cancel"), QStringLiteral("OK"), m_confirm);
        setWindowTitle(QString());
        break;
    case 6:
        two(LangText("No", "לא"), LangText("Yes", "כן"), m_cancel);
        break;
    default:
        break;
    }
}

int TMsg::buttonLeft(int hebrewLeft) const
{
    // The Hebrew places, mirrored for a left-to-right box.
    constexpr int buttonWidth = 75;
    return HebrewInterface ? hebrewLeft : width() - hebrewLeft - buttonWidth;
}

void TMsg::SetMailSender(std::function<void(const QString &)> sender)
{
    mailSender() = std::move(sender);
}

void TMsg::reject()
{
    done(2);
}

void TMsg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_focusOnShow)
        m_focusOnShow->setFocus(Qt::OtherFocusReason);
    else
        m_memo->setFocus(Qt::OtherFocusReason);
    activateWindow();
}

void TMsg::showContextMenu(const QPoint &pos)
{
    QMenu *menu = m_memo->createStandardContextMenu(pos);
    if (mailSender()) {
        QAction *send = menu->addAction(LangText("Send by mail", "שלח במייל"));
        send->setObjectName(QStringLiteral("N1"));
        connect(send, &QAction::triggered, this, [this] {
            // A slot must not let an exception into Qt's event loop; a failed
            // mail hand-over leaves the message on screen.
            try {
                mailSender()(m_text);
            } catch (...) {
            }
        });
    }
    menu->exec(m_memo->mapToGlobal(pos));
    delete menu;
}

int ShowHebMessage(const QString &text, int kind, bool stayOnTop)
{
    TMsg msg;
    if (stayOnTop)
        msg.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    msg.SetText(text);
    msg.SetKind(kind);
    // The start-up splash stays on top of every window: while it shows, a
    // message (a second start's "already open") would open under it, out of
    // reach. It steps aside until the message is answered.
    Tsplash *splash = SplashWindow();
    const bool covering = splash && splash->isVisible();
    if (covering)
        splash->hide();
    const int answer = msg.exec();
    if (covering)
        splash->show();
    return answer;
}

QFont GetMessageFont()
{
    const TMsg msg;
    return msg.Memo1()->font();
}
