#include "SelectPrkPakalim.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

TSelectPrkPakalim::TSelectPrkPakalim(TDatabase *database, QWidget *parent) : TSelectForm(database, parent)
{
    setObjectName(QStringLiteral("SelectPrkPakalim"));
    setWindowTitle(LangText("System Chapters", "פרקי מערכת"));
    Tb->SQL.Assign({QStringLiteral("SELECT * FROM tkzPakalPrk"), QString()});
    Tb->OrederByLineNum = 1;
    Tb->SetTableNameForOrderBy(QStringLiteral("tkzPakalPrk"));
    Tb->SetIndexFieldNames(QStringLiteral("Prk"));
    Tb->SetResultColumnLabel(QStringLiteral("Prk"), LangText("Chapter", "פרק"));
    Tb->SetResultColumnLabel(QStringLiteral("Teur"), LangText("Description", "תאור"));
    DescField = QStringLiteral("Teur");
    OkBtn = new QPushButton(LangText("OK", "אישור"), Panel1);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn = new QPushButton(LangText("Cancel", "ביטול"), Panel1);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Centred between the picker's own buttons.
    auto *row = static_cast<QHBoxLayout *>(Panel1->layout());
    row->insertWidget(2, OkBtn);
    row->insertWidget(3, CancelBtn);
    row->insertStretch(4, 1);
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(Accepted); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(Rejected); });
}

void TSelectPrkPakalim::done(int result)
{
    TSelectForm::done(result);
    Tb->Close();
}
