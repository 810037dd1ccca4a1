/*
 * Moves spaces between two lists, shown and hidden, for the current contract. Both lists come from
 * one join over the project's spaces, split by whether a matching ctDispSp row exists, so a move
 * is an insert or a delete in that table followed by reopening both lists. The lists open each
 * time the dialog is shown, with project and contract read from the data module's Tb_Tpr. After a
 * move the cursors are put back by space code.
 */
#include "SelectSpToDisp.h"

#include "core/data/NukDatabase.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// QPointer turns null when the dialog is destroyed, so Instance then makes a new one instead of
// returning a dangling pointer.
QPointer<TSelectSpToDisp> g_instance;

TNukTable *makeList(QObject *owner, const char *name)
{
    auto *t = new TNukTable(owner);
    t->setObjectName(QLatin1String(name));
    t->ConstSQL = true;
    t->SetReadOnlySet(true);
    return t;
}

TNukGrid *makeGrid(QWidget *parent, const char *name, TDataSource *source)
{
    auto *g = new TNukGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->Options = dgTitles | dgRowSelect | dgMultiSelect;
    g->SetDataSource(source);
    g->AddColumn(QStringLiteral("Sp"), QStringLiteral("חלל"), 70);
    g->AddColumn(QStringLiteral("Teur"), QStringLiteral("תאור"), 180);
    g->ApplyColumns();
    return g;
}
} // namespace

TSelectSpToDisp::TSelectSpToDisp(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectSpToDisp"));
    setWindowTitle(QStringLiteral("בחירת חללים להצגה במבט מטריצה"));
    setLayoutDirection(Qt::RightToLeft);
    Tb_OutSp = makeList(this, "Tb_OutSp");
    Tb_AllSp = makeList(this, "Tb_AllSp");
    Ds_OutSp = new TDataSource(this, Tb_OutSp);
    Ds_AllSp = new TDataSource(this, Tb_AllSp);
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("חללים להצגה במבט מטריצה"), this), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("חללים מוסתרים במבט מטריצה"), this), 0, 2);
    NukGrid2 = makeGrid(this, "NukGrid2", Ds_AllSp);
    NukGrid1 = makeGrid(this, "NukGrid1", Ds_OutSp);
    layout->addWidget(NukGrid2, 1, 0);
    layout->addWidget(NukGrid1, 1, 2);
    auto *side = new QVBoxLayout;
    // The arrows point the way the spaces move in a right-to-left window.
    SpeedButton2 = new QPushButton(QStringLiteral("←"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton1 = new QPushButton(QStringLiteral("→"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton3 = new QPushButton(QStringLiteral("טבלת\nחללים\nבפרויקט"), this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    side->addStretch();
    side->addWidget(SpeedButton2);
    side->addWidget(SpeedButton1);
    side->addStretch();
    side->addWidget(SpeedButton3);
    layout->addLayout(side, 1, 1);
    connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton3, &QPushButton::clicked, this, Guarded([this] { SpeedButton3Click(); }));
    resize(560, 420);
}

TSelectSpToDisp *TSelectSpToDisp::Instance()
{
    if (!g_instance)
        g_instance = new TSelectSpToDisp;
    return g_instance;
}

void TSelectSpToDisp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Read at each showing, so ShowSpaceTable may be set after the dialog is built.
    SpeedButton3->setEnabled(bool(ShowSpaceTable));
    GuardedCall([this] { OpenLists(); }, objectName());
}

// Both lists use the same join, and hidden picks the half with a ctDispSp row or the half without
// one. With spaces 1, 2 and 3 and a row for 2, the hidden list gives 2 and the other gives 1 and
// 3.
void TSelectSpToDisp::openList(TNukTable *list, bool hidden, const QString &locateSp)
{
    list->Close();
    list->DatabaseName = DM->DB->DatabaseName;
    // The contract test belongs in the ON part: in the WHERE part it would drop the spaces that
    // have no ctDispSp row, and the list of shown spaces would be empty.
    const QStringList lines{QStringLiteral("SELECT a.Sp as Sp,a.Teur as Teur FROM"), QStringLiteral("  tkzSp a"),
                            QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  ctDispSp b"),
                            QStringLiteral("ON (a.Pr=b.Pr AND a.Sp=b.Sp AND b.Tpr=:Tpr)"),
                            hidden ? QStringLiteral("WHERE a.Pr=:Pr AND b.Pr IS NOT NULL")
                                   : QStringLiteral("WHERE a.Pr=:Pr AND b.Pr IS NULL"),
                            QString()};
    list->SetSQL(lines);
    // The seventh line, index 6, is empty and reserved for the ORDER BY clause.
    list->OrederByLineNum = int(lines.size()) - 1;
    // Sp exists in both tables, so ordering needs the alias a.
    list->SetTableNameForOrderBy(QStringLiteral("a"));
    list->SetIndexFieldNames(QStringLiteral("Sp"));
    list->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(DM->Tb_Tpr, "Pr"));
    list->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(DM->Tb_Tpr, "Tpr"));
    list->Open();
    if (!locateSp.isEmpty())
        list->Locate(QStringLiteral("Sp"), locateSp);
}

// Each code is read before openList closes its list, as the argument is evaluated first; the
// cursor can thus return to the same space.
void TSelectSpToDisp::OpenLists()
{
    openList(Tb_AllSp, false, CurrentText(Tb_AllSp, "Sp"));
    openList(Tb_OutSp, true, CurrentText(Tb_OutSp, "Sp"));
}

// Reading the selection moves the list's cursor, so the position is saved first and restored
// before the fallback to the current row. An empty result means the list is closed or has no rows,
// and the callers then do nothing.
QStringList TSelectSpToDisp::chosenSpaces(TNukGrid *grid, TNukTable *list) const
{
    QStringList spaces;
    if (!list->Active() || list->IsEmpty())
        return spaces;
    const TBookmark current = list->GetBookmark();
    for (const TBookmark &b : grid->SelectedRows()) {
        if (list->BookmarkValid(b)) {
            list->GotoBookmark(b);
            spaces << list->FieldByName(QStringLiteral("Sp")).AsString();
        }
    }
    if (list->BookmarkValid(current))
        list->GotoBookmark(current);
    if (spaces.isEmpty())
        spaces << list->FieldByName(QStringLiteral("Sp")).AsString();
    return spaces;
}

// Moves the cursor, so it must run before the list is reopened. With 1, 2 and 3 and the cursor on
// 2, it returns 3, where the cursor lands once 2 has left the list.
QString TSelectSpToDisp::nextSpace(TNukTable *list)
{
    if (!list->Active() || list->IsEmpty())
        return {};
    list->Next();
    return list->FieldByName(QStringLiteral("Sp")).AsString();
}

void TSelectSpToDisp::SpeedButton2Click()
{
    const QStringList spaces = chosenSpaces(NukGrid2, Tb_AllSp);
    if (spaces.isEmpty())
        return;
    {
        // The inner block ends the transaction before the lists are read again. A failing
        // statement leaves by exception, skipping the commit, the clearing and the reopening.
        DbTransaction transaction(RequireConnection(DM->DB));
        for (const QString &sp : spaces) {
            auto q = NewSpeedQuery(DM->DB);
            q->SQL << QStringLiteral("INSERT INTO ctDispSp (Pr,Tpr,Sp) VALUES (:Pr,:Tpr,:Sp)");
            q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(DM->Tb_Tpr, "Pr"));
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(DM->Tb_Tpr, "Tpr"));
            q->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
            q->ExecSQL();
        }
        transaction.commit();
    }
    // The selection holds bookmarks of the list about to be reopened, so it is dropped first.
    NukGrid2->ClearSelectedRows();
    openList(Tb_OutSp, true, CurrentText(Tb_OutSp, "Sp"));
    // The list that loses rows goes to the neighbour of its current row, while the other keeps its
    // place.
    openList(Tb_AllSp, false, nextSpace(Tb_AllSp));
}

void TSelectSpToDisp::SpeedButton1Click()
{
    const QStringList spaces = chosenSpaces(NukGrid1, Tb_OutSp);
    if (spaces.isEmpty())
        return;
    {
        DbTransaction transaction(RequireConnection(DM->DB));
        for (const QString &sp : spaces) {
            auto q = NewSpeedQuery(DM->DB);
            q->SQL << QStringLiteral("DELETE FROM ctDispSp WHERE Pr=:Pr AND Tpr=:Tpr AND Sp=:Sp");
            q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(DM->Tb_Tpr, "Pr"));
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(DM->Tb_Tpr, "Tpr"));
            q->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
            q->ExecSQL();
        }
        transaction.commit();
    }
    NukGrid1->ClearSelectedRows();
    openList(Tb_OutSp, true, nextSpace(Tb_OutSp));
    openList(Tb_AllSp, false, CurrentText(Tb_AllSp, "Sp"));
}

void TSelectSpToDisp::SpeedButton3Click()
{
    if (!ShowSpaceTable)
        return;
    // Both positions are noted before the table is shown, and both lists are reopened because the
    // project's spaces may have been edited meanwhile.
    const QString shown = CurrentText(Tb_AllSp, "Sp"), hidden = CurrentText(Tb_OutSp, "Sp");
    ShowSpaceTable();
    openList(Tb_AllSp, false, shown);
    openList(Tb_OutSp, true, hidden);
}
