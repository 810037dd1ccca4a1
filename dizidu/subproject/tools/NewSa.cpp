/*
 * Builds the frame the wizard steps share and turns its three buttons into dialog results. Next
 * calls the derived step's NextClick and ends the step only if that returns; Cancel and Back end
 * it without any check.
 */
#include "NewSa.h"

#include "platform/forms/ExceptionGuard.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

TNewSa::TNewSa(TDM &dm, const QString &title, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("אשף הוספת סעיף"));
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(460, 340);
    TitlePanel = new QLabel(title, this);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    QFont bold = TitlePanel->font();
    bold.setBold(true);
    TitlePanel->setFont(bold);
    // The title ends at 8 + 32 = 40, so controls placed from Top, 48, start 8 pixels below it.
    TitlePanel->setGeometry(8, 8, 444, 32);
    SpeedButton3 = new QPushButton(QStringLiteral("< הקודם"), this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton1 = new QPushButton(QStringLiteral("הבא >"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setDefault(true);
    SpeedButton2 = new QPushButton(QStringLiteral("ביטול"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    // Right to left: Back on the right, Next beside it, Cancel apart.
    SpeedButton3->setGeometry(352, 300, 90, 28);
    SpeedButton1->setGeometry(256, 300, 90, 28);
    SpeedButton2->setGeometry(18, 300, 90, 28);
    // NextClick refuses by throwing, which skips done() and leaves the step open with its input.
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] {
                NextClick();
                done(Accepted);
            }));
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { done(Rejected); });
    // Back is 3 so that it differs from Rejected (0) and Accepted (1), and TNewSa1::Run can tell
    // it from a cancel.
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { done(Back); });
}
