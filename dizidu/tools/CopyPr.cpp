/*
 * Lays out a small right-to-left modal box around one text field. The caller reads that text from
 * Edit1 once exec() or ExecTitled() returns accepted; OK accepts an empty text too.
 */
#include "CopyPr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char kTitle[] = "העתקת פרויקט";
}

TCopyPr::TCopyPr(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CopyPr"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("לפרויקט"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The code is typed left to right although the dialog around it runs right to left.
    Edit1->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(Label1);
    row->addWidget(Edit1, 1);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TCopyPr::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Clearing at showing rather than at closing leaves the text readable to the caller after OK.
    Edit1->clear();
    Edit1->setFocus();
}

int TCopyPr::ExecTitled(const QString &title)
{
    setWindowTitle(title);
    const int result = exec();
    // Put back after exec() returns, so a later plain exec() shows the usual title.
    setWindowTitle(QString::fromUtf8(kTitle));
    return result;
}
