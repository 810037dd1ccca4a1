/*
 * A small OK/Cancel dialog around a TSelectSaFrame, to which callers can add controls of their
 * own. As nothing at the top level is in a layout, LayoutButtons measures the children and puts
 * the buttons under the lowest one.
 */
#include "GeneralSelectSaForm.h"

#include "SelectSaFrame.h"

#include "core/lib/MultiLanguage.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

TGeneralSelectSaForm::TGeneralSelectSaForm(TDM &dm, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GeneralSelectSaForm"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    // Placed by hand: callers add their controls at positions of their own.
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 360, 100);
    auto *inner = new QVBoxLayout(GroupBox1);
    SaFrame = new TSelectSaFrame(dm, GroupBox1);
    inner->addWidget(SaFrame);
    BitBtn1 = new QPushButton(HebrewInterface ? QStringLiteral("אישור") : QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(HebrewInterface ? QStringLiteral("ביטול") : QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    if (!HebrewInterface)
        SaFrame->SetEnglishCaptions();
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    setFixedWidth(376);
    LayoutButtons();
}

// With only GroupBox1 shown (top 8, height 100), bottom is 108, the buttons start at 118 and the
// dialog is 154 high.
void TGeneralSelectSaForm::LayoutButtons()
{
    int bottom = 0;
    for (QObject *o : children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // Hidden children and separate windows take no room, so they must not push the buttons
        // down.
        if (!w || w == BitBtn1 || w == BitBtn2 || w->isWindow() || w->isHidden())
            continue;
        bottom = qMax(bottom, w->geometry().bottom() + 1);
    }
    const int top = bottom + 10;
    BitBtn1->setGeometry(width() / 2 - 85, top, 80, 26);
    BitBtn2->setGeometry(width() / 2 + 5, top, 80, 26);
    setFixedHeight(top + 26 + 10);
}

void TGeneralSelectSaForm::showEvent(QShowEvent *event)
{
    // Each showing starts from a reset frame. The buttons are placed again because controls may
    // have been added since the constructor ran.
    SaFrame->Reset();
    LayoutButtons();
    QDialog::showEvent(event);
}
