/*
 * Asks for a project number and the name of the database to take it from. The dialog restores
 * nothing itself: it closes as accepted once both fields hold text, and the caller then reads
 * Edit1 and Edit2.
 */
#include "RestorePr.h"

#include "core/lib/MessageBoxes.h"
#include "platform/forms/ExceptionGuard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRestorePr::TRestorePr(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RestorePr"));
    setWindowTitle(QStringLiteral("שיחזור פרויקט מבסיס נתונים אחר"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    Label1 = new QLabel(QStringLiteral("מספר פרויקט"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label2 = new QLabel(QStringLiteral("מבסיס נתונים"), this);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // Codes and database names are written left to right.
    for (QLineEdit *e : {Edit1, Edit2}) {
        e->setLayoutDirection(Qt::LeftToRight);
        e->setAlignment(Qt::AlignLeft);
        e->clear();
    }
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Enter in either field acts as OK, so it passes through the same check in BitBtn1Click.
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Tests only that something was typed. Whether the project or the database exists is left for the
// caller to find out.
void TRestorePr::BitBtn1Click()
{
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty()) {
        ShowMsg(QStringLiteral("לא הוזנו כל הנתונים"));
        // Returns without accept(), so the dialog stays open and what was already typed is kept.
        return;
    }
    accept();
}
