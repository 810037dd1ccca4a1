/*
 * Runs a modal grid over one dataset and turns the user's choice into key values. Execute sets the
 * mode and key field, then showing the dialog calls FormShow, which reopens Tb. The ways of
 * confirming all call accept, which reaches the overridden done, and there computeResult reads the
 * keys before the dialog closes. Tb's SQL and DescField therefore have to be set before the dialog
 * runs, except where a derived FormShow sets them.
 */
#include "SelectForm.h"

#include "core/data/Database.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TSelectForm::TSelectForm(TDatabase *database, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectForm"));
    setLayoutDirection(Qt::RightToLeft);
    resize(520, 420);
    Tb = database ? NewNukTable(database) : new TNukTable(this);
    // Makes the dialog the owner whichever way the table was created, so it is deleted with the
    // form.
    Tb->setParent(this);
    Tb->setObjectName(QStringLiteral("Tb"));
    Tb->ConstSQL = true;
    Tb->SetReadOnlySet(true);
    Ds = new TDataSource(this, Tb);
    Ds->setObjectName(QStringLiteral("Ds"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->ReadOnly = true;
    NukGrid1->Options = dgTitles | dgRowSelect | dgMultiSelect;
    NukGrid1->SetDataSource(Ds);
    layout->addWidget(NukGrid1, 1);
    Panel1 = new QFrame(this);
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    SelectAllBtn = new QPushButton(LangText("Sel All", "בחר הכל"), Panel1);
    SelectAllBtn->setObjectName(QStringLiteral("SelectAllBtn"));
    OkBtn = new QPushButton(LangText("OK", "אישור"), Panel1);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    BitBtn1 = new QPushButton(LangText("Close", "סגור"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Enter belongs to the grid's row, never to a default button.
    for (QPushButton *b : {SelectAllBtn, OkBtn, BitBtn1})
        b->setAutoDefault(false);
    buttons->addWidget(SelectAllBtn);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(BitBtn1);
    layout->addWidget(Panel1);
    connect(OkBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { reject(); });
    // Enter and a double click on a row choose it; Esc, which the grid
    // would keep, closes choosing nothing.
    NukGrid1->OnDblClick = [this](TNukGrid &) { accept(); };
    NukGrid1->OnKeyDown = [this](TNukGrid &, int &key, Qt::KeyboardModifiers modifiers) {
        // Enter with Ctrl or Alt held is not taken as a choice and is left unchanged for the grid.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
            key = 0;
            accept();
        } else if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            key = 0;
            reject();
        }
    };
    connect(SelectAllBtn, &QPushButton::clicked, this, [this] { SelectAllBtnClick(); });
    if (!HebrewInterface)
        ApplyLeftToRightLayout(this);
}

TSelectForm::~TSelectForm() = default;

bool TSelectForm::Execute(const QString &keyField, bool multiSelect)
{
    MultiSelect = multiSelect;
    // Only the multi-select bit changes, so other grid options a caller has set survive from one
    // run to the next.
    NukGrid1->Options = multiSelect ? (NukGrid1->Options | dgMultiSelect) : (NukGrid1->Options & ~dgMultiSelect);
    SelectAllBtn->setVisible(multiSelect);
    KeyField = keyField;
    return exec() == QDialog::Accepted;
}

void TSelectForm::SelectAllBtnClick()
{
    if (!Tb->Active())
        return;
    // The grid's marks live through scrolling, not through a refresh of
    // the whole dataset: the rows are walked with the grid following.
    for (Tb->First(); !Tb->Eof(); Tb->Next())
        NukGrid1->SelectCurrentRow();
    // Walking the rows leaves Tb at its end; this brings the current row back to the top.
    Tb->First();
}

// Closing first makes Open run the query again, so each show reads current data. An override must
// leave Tb open, because computeResult and SelectAllBtnClick do nothing on a closed dataset.
void TSelectForm::FormShow()
{
    Tb->Close();
    Tb->Open();
}

void TSelectForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TSelectForm::done(int result)
{
    // Rows marked and then left with "סגור" or Escape were not chosen.
    if (result == QDialog::Accepted)
        computeResult();
    QDialog::done(result);
}

// Rebuilds the result fields from scratch on a confirmed choice. A key field that Tb lacks gives
// an empty Result rather than an error.
void TSelectForm::computeResult()
{
    if (!Tb->Active())
        return;
    Result.clear();
    DescResult.clear();
    SingleSelected = false;
    const TField *key = Tb->FindField(KeyField);
    const TField *desc = DescField.isEmpty() ? nullptr : Tb->FindField(DescField);
    // Single selection takes the current row, and ResultList is its bare key without quotes or
    // brackets, or an empty text when there is no row. SingleSelected stays false in this mode; it
    // is set only for multi-selection.
    if (!MultiSelect) {
        if (!Tb->IsEmpty() && key) {
            Result << key->AsString();
            if (desc)
                DescResult = desc->AsString();
        }
        ResultList = Result.value(0);
        return;
    }
    // Rows that vanished since they were marked are passed over.
    const TBookmark current = Tb->GetBookmark();
    QList<TBookmark> rows;
    for (TBookmark b : NukGrid1->SelectedRows())
        if (Tb->BookmarkValid(b))
            rows << b;
    SingleSelected = rows.size() == 1;
    if (SingleSelected && desc)
        DescResult = desc->AsString();
    QStringList quoted;
    for (TBookmark b : rows) {
        Tb->GotoBookmark(b);
        if (key) {
            Result << key->AsString();
            quoted << SqlQuoted(key->AsString());
        }
    }
    if (current >= 0 && Tb->BookmarkValid(current))
        Tb->GotoBookmark(current);
    // Marked rows with keys a and b give "('a','b')". With no marked rows the list is "('')",
    // which keeps the brackets from being empty.
    ResultList = quoted.isEmpty() ? QStringLiteral("('')") : QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}
