#include "BugsLog.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

TBugsLog::TBugsLog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BugsLog"));
    setWindowTitle(QStringLiteral("מעקב שגיאות"));
    setLayoutDirection(Qt::RightToLeft);
    resize(600, 400);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_memo1 = new QPlainTextEdit(m_splitter);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_memo2 = new QPlainTextEdit(m_splitter);
    m_memo2->setObjectName(QStringLiteral("Memo2"));
    for (QPlainTextEdit *memo : {m_memo1, m_memo2}) {
        memo->setReadOnly(true);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Lines stand at the right edge, as the rest of the window; each
        // keeps the direction of its own text (a statement reads left to
        // right).
        QTextOption option = memo->document()->defaultTextOption();
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        memo->document()->setDefaultTextOption(option);
    }
    m_memo1->clear();
    m_splitter->addWidget(m_memo1);
    m_splitter->addWidget(m_memo2);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setSizes({300, 100});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
}

namespace {

QPointer<TBugsLog> &logSlot()
{
    static QPointer<TBugsLog> log;
    return log;
}

// The window goes with the application object, before the window system.
void deleteLog()
{
    delete logSlot().data();
}

} // namespace

TBugsLog *BugsLog()
{
    if (!logSlot()) {
        logSlot() = new TBugsLog();
        qAddPostRoutine(deleteLog);
    }
    return logSlot().data();
}
