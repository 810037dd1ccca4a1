/*
 * Sets up the picker base class on the tkzPakalTatPrk table, ordered by chapter and sub-chapter,
 * hides the chapter column, adds a Cancel button and closes the dataset when the dialog ends.
 */
#include "SelectTatPrkPakalim.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

TSelectTatPrkPakalim::TSelectTatPrkPakalim(TDatabase *database, QWidget *parent) : TSelectForm(database, parent)
{
    setObjectName(QStringLiteral("SelectTatPrkPakalim"));
    setWindowTitle(LangText("System Sub Chapters", "תתי פרק מערכת"));
    // The statement comes from the table name set below, not from fixed text, so the caller's
    // filter can take part in it.
    Tb->ConstSQL = false;
    Tb->SetTableName(QStringLiteral("tkzPakalTatPrk"));
    Tb->SetIndexFieldNames(QStringLiteral("Prk;TatPrk"));
    Tb->SetResultColumnLabel(QStringLiteral("TatPrk"), LangText("Sub Chapter", "תת פרק"));
    Tb->SetResultColumnLabel(QStringLiteral("Teur"), LangText("Description", "תאור"));
    // The chapter code is the caller's filter, not a column to read.
    Tb->AfterOpen = [](TDataSet &ds) {
        if (TField *prk = ds.FindField(QStringLiteral("Prk")))
            prk->Visible = false;
    };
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

void TSelectTatPrkPakalim::done(int result)
{
    // Tb stays open until the base class has handled the result.
    TSelectForm::done(result);
    Tb->Close();
}
