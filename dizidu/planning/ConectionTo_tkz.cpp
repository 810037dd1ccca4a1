/*
 * Lets the user pick a budget clause and links one or more contract items to it. The grids show
 * the facet's own datasets, so the clause to link to is simply the current row of Tb_tkzSa when OK
 * is pressed. Each run first stores the item keys, then shows the dialog modally; the facet does
 * the writing. One dialog instance serves successive runs, so nothing from an earlier run may be
 * relied on.
 */
#include "ConectionTo_tkz.h"

#include "DM_tkz.h"

#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TConectionTo_tkz::TConectionTo_tkz(TDM_tkz &facet, QWidget *parent) : QDialog(parent), m_facet(facet)
{
    setObjectName(QStringLiteral("ConectionTo_tkz"));
    setWindowTitle(QStringLiteral("קשור סעיפים לסעיף תקציב"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *root = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    // A widget created with the splitter as parent becomes its next pane, so the order of creation
    // puts the clauses above the linked items.
    NukGrid1 = new TNukGrid(splitter);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->ReadOnly = true;
    NukGrid1->SetDataSource(facet.Ds_tkzSa);
    auto *panel3 = new QWidget(splitter);
    panel3->setObjectName(QStringLiteral("Panel3"));
    auto *linked = new QVBoxLayout(panel3);
    linked->setContentsMargins(0, 0, 0, 0);
    linked->addWidget(new QLabel(QStringLiteral("סעיפי חוזה מקושרים"), panel3));
    NukGrid2 = new TNukGrid(panel3);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->ReadOnly = true;
    NukGrid2->SetDataSource(facet.Ds_Linked);
    linked->addWidget(NukGrid2, 1);
    root->addWidget(splitter, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    root->addLayout(buttons);
    // The dialog closes only when the click handler reaches accept(); an exception from the
    // linking skips it, and the dialog stays open with the same items prepared.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { GuardedCall([this] { BitBtn1Click(); }, objectName()); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(900, 560);
    SetFormGridColors(this);
}

// The keys are copied out of the row before the dialog shows, so later movement in the caller's
// dataset cannot change what gets linked. No dataset is opened here: the grids show whatever the
// facet's tables hold at that moment.
int TConectionTo_tkz::Run(const TDataSet &row, const QList<QString> &items)
{
    m_pr = row.FieldByName(QStringLiteral("Pr")).AsString();
    m_tpr = row.FieldByName(QStringLiteral("Tpr")).AsString();
    // Chosen items take precedence over the row's own: with an empty list and Sa "A1" the result
    // is {"A1"}, while {"B1","B2"} is used as given and the row's Sa is not read.
    m_items = items.isEmpty() ? QList<QString>{row.FieldByName(QStringLiteral("Sa")).AsString()} : items;
    return exec() == QDialog::Accepted ? 1 : 2;
}

void TConectionTo_tkz::BitBtn1Click()
{
    TNukTable &clauses = *m_facet.Tb_tkzSa;
    // No clause highlighted (none of the resource): nothing to link to. The
    // dialog stays, saying what is missing.
    if (!clauses.Active() || clauses.IsEmpty() || clauses.FieldByName(QStringLiteral("Num")).IsNull()) {
        ShowMsg(LangText("Choose the budget item to link to: there is no budget item of this resource.",
                         "יש לבחור סעיף תקציב לקישור: אין סעיף תקציב של משאב זה."));
        NukGrid1->setFocus();
        return;
    }
    // Pakal and Num together identify the clause. accept() follows the write, so a result of 1
    // means that the linking call returned without an exception.
    m_facet.LinkItemsToClause(m_pr, m_tpr, m_items, int(clauses.FieldByName(QStringLiteral("Pakal")).AsInteger()),
                              int(clauses.FieldByName(QStringLiteral("Num")).AsInteger()));
    accept();
}

int ShowConectionToTkz(TDM_tkz &facet, const TDataSet &row, const QList<QString> &items)
{
    // QPointer turns null when the dialog is destroyed, including by its parent window, and the
    // next call then builds a new one. The dialog keeps a reference to its facet, so it must not
    // be reused once that facet is gone.
    static QPointer<TConectionTo_tkz> dialog;
    if (!dialog) {
        dialog = new TConectionTo_tkz(facet, QApplication::activeWindow());
        // Made again for the next data module.
        QObject::connect(&facet, &QObject::destroyed, dialog, &QObject::deleteLater);
    }
    return dialog->Run(row, items);
}
