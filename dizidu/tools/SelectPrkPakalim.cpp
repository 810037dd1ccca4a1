/*
 * Sets up the picker base class to list the rows of tkzPakalPrk ordered by chapter code, adds a
 * Cancel button to its button row, and closes the dataset whenever the dialog ends.
 */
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
    // The empty second line, index 1, is kept free for the ORDER BY clause that OrederByLineNum
    // points at.
    Tb->SQL.Assign({QStringLiteral("SELECT * FROM tkzPakalPrk"), QString()});
    Tb->OrederByLineNum = 1;
    Tb->SetTableNameForOrderBy(QStringLiteral("tkzPakalPrk"));
    Tb->SetIndexFieldNames(QStringLiteral("Prk"));
    Tb->SetResultColumnLabel(QStringLiteral("Prk"), LangText("Chapter", "פרק"));
    Tb->SetResultColumnLabel(QStringLiteral("Teur"), LangText("Description", "תאור"));
    DescField = QStringLiteral("Teur");
    CancelBtn = new QPushButton(LangText("Cancel", "ביטול"), Panel1);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    // OK and Cancel together, centred between the picker's other buttons.
    auto *row = static_cast<QHBoxLayout *>(Panel1->layout());
    row->insertWidget(row->indexOf(OkBtn) + 1, CancelBtn);
    row->insertStretch(row->indexOf(CancelBtn) + 1, 1);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(Rejected); });
}

void TSelectPrkPakalim::done(int result)
{
    // The base class finishes first, while Tb has not yet been closed here.
    TSelectForm::done(result);
    Tb->Close();
}
