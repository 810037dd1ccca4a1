#include "HlpPrakim.h"

#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/DM.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<THlpPrakim> g_instance;
}

THlpPrakim::THlpPrakim(QWidget *parent)
    : THlp(parent)
{
    setObjectName(QStringLiteral("HlpPrakim"));
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(2, 2, 2, 2);
    Shape2 = new QFrame(Panel1);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setFrameShape(QFrame::Box);
    auto *inner = new QVBoxLayout(Shape2);
    inner->setContentsMargins(2, 2, 2, 2);
    SpeedButton1 = new QPushButton(QStringLiteral("העתק"), Shape2);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    inner->addWidget(SpeedButton1);
    layout->addWidget(Shape2);
    // Copying standard chapters needs the standard chapter pickers.
    SpeedButton1->setEnabled(false);
    SpeedButton1->setToolTip(LangText("Copying system chapters is not available yet",
                                      "העתקת פרקי מערכת אינה זמינה עדיין"));
    SetTopPanel(Panel1);
    ExtraHeight = Panel1->sizeHint().height();
}

THlpPrakim *THlpPrakim::Instance()
{
    if (!g_instance)
        g_instance = new THlpPrakim;
    return g_instance;
}

void THlpPrakim::showEvent(QShowEvent *event)
{
    THlp::showEvent(event);
    const bool chapters = DM && ListDataSet() == static_cast<TDataSet *>(DM->Tb_Prk);
    SpeedButton1->setText(chapters ? LangText("Click Here To Copy System Chapters...", "לחץ כאן להעתקת פרקי מערכת...")
                                   : LangText("Click Here To Copy System Sub Chapters...",
                                              "לחץ כאן להעתקת תתי פרק מערכת..."));
}
