/*
 * Builds a small modal dialog that collects two remarks and two yes/no answers for a cost update.
 * The constructor makes the widgets once; each Ask then loads the request into them, runs the
 * dialog and copies the answers back into the same request. As the widgets keep their state
 * between calls, Ask has to reset them all before showing.
 */
#include "ConfirmSa.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

TConfirmSa::TConfirmSa(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfirmSa"));
    setWindowTitle(QStringLiteral("אישור עדכון עלות"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    Header = new QLabel(QStringLiteral("בקשת עדכון עלות"), this);
    Header->setAlignment(Qt::AlignCenter);
    // A label does not paint its background by default, so without this the grey set below would
    // not show.
    Header->setAutoFillBackground(true);
    QPalette grey = Header->palette();
    grey.setColor(QPalette::Window, QColor(0xd4, 0xd0, 0xc8));
    Header->setPalette(grey);
    QFont bold = Header->font();
    bold.setBold(true);
    // Enlarges relative to the inherited font: 10 points become 13.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    Header->setFont(bold);
    Header->setMinimumHeight(36);
    layout->addWidget(Header);
    Label1 = new QLabel(QStringLiteral("הערות לסעיף"), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Label1->setBuddy(Memo1);
    Label2 = new QLabel(QStringLiteral("הערות למאשר העדכון"), this);
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Label2->setBuddy(Memo2);
    // The casts give the list one element type, which the loop needs to deduce it; the order here
    // is the order on screen.
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Memo1), static_cast<QWidget *>(Label2),
                       static_cast<QWidget *>(Memo2)})
        layout->addWidget(w);
    // A tab leaves a memo rather than typing into it.
    Memo1->setTabChangesFocus(true);
    Memo2->setTabChangesFocus(true);
    CheckBox1 = new QCheckBox(QStringLiteral("כלול בתקציב"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("מוגש למזמין"), this);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    auto *buttons = new QHBoxLayout;
    CloseButton = new QPushButton(QStringLiteral("סגור"), this);
    // Push buttons in a dialog are auto-default, so Enter on a check box would otherwise close the
    // window.
    CloseButton->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 420);
}

void TConfirmSa::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set at every showing, since the reused dialog would otherwise keep the focus where the last
    // user left it.
    Memo1->setFocus();
}

void TConfirmSa::Ask(TContractsUi::TCostUpdateRequest &request)
{
    Memo1->setPlainText(request.itemRemarks);
    // The user goes on after the remarks already there.
    Memo1->moveCursor(QTextCursor::End);
    Memo2->clear();
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
    // The result is not looked at: Escape or the window's close button also hands back what was
    // entered.
    exec();
    request.itemRemarks = Memo1->toPlainText();
    request.approverRemarks = Memo2->toPlainText();
    request.includedInBudget = CheckBox1->isChecked();
    request.submittedToClient = CheckBox2->isChecked();
}
