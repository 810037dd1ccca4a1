/*
 * Lets the user pick priced items from the project's subcontractor contracts and hands the picks
 * to TInContractTools to be summed or averaged. FormShow and the shown-items choice both lead to
 * FillGrid, which queries afresh and rebuilds the rows. Run then reads the contract and item codes
 * back out of the selected rows, so the grid itself is the store of what was found. Sa has to be
 * set before the form is shown, because the query filters on it; Mash is first needed in Run.
 */
#include "UpdateKblPrcForm.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/InContractTools.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// The buttons come back through the reference parameters, and their common box is what makes the
// two exclude each other.
QGroupBox *choiceGroup(QWidget *parent, const QString &title, const char *name, QRadioButton *&first,
                       const QString &firstText, QRadioButton *&second, const QString &secondText)
{
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    auto *row = new QHBoxLayout(group);
    first = new QRadioButton(firstText, group);
    second = new QRadioButton(secondText, group);
    row->addWidget(first);
    row->addWidget(second);
    row->addStretch(1);
    return group;
}

} // namespace

TUpdateKblPrcForm::TUpdateKblPrcForm(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("UpdateKblPrcForm"),
                        LangText("Update Subcontractor Prices", "עדכון מחירי קבלן משנה"), parent)
{
    RadioGroup1 = choiceGroup(this, LangText("Show Items", "הצג סעיפים"), "RadioGroup1", Matching,
                              LangText("Matching The Item", "תואמים  לסעיף"), NotMatching,
                              LangText("Not Matching The Item", "לא תואמים לסעיף"));
    // Checked before the signal is connected below, so building the form runs no query.
    Matching->setChecked(true);
    RadioGroup2 = choiceGroup(this, LangText("Operation", "פעולה"), "RadioGroup2", Average, LangText("Average", "ממוצע"),
                              Sum, LangText("Sum", "חיבור"));
    Body->addWidget(RadioGroup1);
    Body->addWidget(RadioGroup2);
    Grid = new QTableWidget(0, 5, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({LangText("Sub Project", "תת פרויקט"), LangText("Contractor", "קבלן"),
                                     LangText("Item", "סעיף"), LangText("Description", "תאור"),
                                     LangText("Price", "מחיר")});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::MultiSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->setMinimumSize(640, 260);
    Body->addWidget(Grid, 1);
    // One connection covers both buttons, because choosing either one toggles Matching. Connecting
    // NotMatching too would run the query twice per change.
    connect(Matching, &QRadioButton::toggled, this, [this] { FillGrid(); });
}

void TUpdateKblPrcForm::FormShow()
{
    // Only the operation is reset here; the shown-items choice stays as it was last left.
    Sum->setChecked(true);
    FillGrid();
}

void TUpdateKblPrcForm::FillGrid()
{
    Grid->clearSelection();
    Grid->setRowCount(0);
    // With no current contract the grid stays empty, the old rows having been removed already.
    if (!m_dm.Tb_Tpr->Active() || m_dm.Tb_Tpr->IsEmpty())
        return;
    // The items of the project's subcontractor contracts (expense contracts
    // but this one), those with the line's item code or the others.
    auto q = NewSpeedQuery(m_dm.DB);
    // Both forms of the item condition name :Sa, so the parameter can be set below without a test.
    q->SQL << QStringLiteral("SELECT k.Tpr, t.Hoz_KblName, k.Sa, k.Teur, k.Prc FROM ctKK k")
           << QStringLiteral("INNER JOIN Tpr t ON (t.Pr=k.Pr AND t.Tpr=k.Tpr AND t.Num=0)")
           << QStringLiteral("WHERE k.Pr=:Pr AND k.Num=0 AND t.Sug=2 AND t.Adish=0 AND k.Tpr<>:Tpr")
           << (Matching->isChecked() ? QStringLiteral("AND k.Sa=:Sa") : QStringLiteral("AND k.Sa<>:Sa"))
           << QStringLiteral("ORDER BY k.Tpr, k.Sa");
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    q->ParamByName(QStringLiteral("Sa")).SetAsString(Sa);
    q->Open();
    const QLocale locale;
    for (; !q->Eof(); q->Next()) {
        const int row = Grid->rowCount();
        Grid->insertRow(row);
        const QString tpr = q->FieldByName(QStringLiteral("Tpr")).AsString();
        const QString sa = q->FieldByName(QStringLiteral("Sa")).AsString();
        auto *code = new QTableWidgetItem(tpr);
        // Column 0 shows the contract but also carries the raw item code for Run, since column 2
        // holds the code formatted for display.
        code->setData(Qt::UserRole, sa);
        Grid->setItem(row, 0, code);
        Grid->setItem(row, 1, new QTableWidgetItem(q->FieldByName(QStringLiteral("Hoz_KblName")).AsString()));
        Grid->setItem(row, 2, new QTableWidgetItem(m_dm.FormatItemCodeOf(pr, tpr, sa)));
        Grid->setItem(row, 3, new QTableWidgetItem(q->FieldByName(QStringLiteral("Teur")).AsString()));
        const auto &prc = q->FieldByName(QStringLiteral("Prc"));
        // A null price shows as a blank cell and a zero price as a number with two decimals, so
        // the two can be told apart.
        auto *price = new QTableWidgetItem(prc.IsNull() ? QString() : locale.toString(prc.AsFloat(), 'f', 2));
        price->setTextAlignment(Qt::AlignVCenter | Qt::AlignRight);
        Grid->setItem(row, 4, price);
    }
    Grid->resizeColumnsToContents();
    // Room for the description.
    Grid->setColumnWidth(3, qMax(Grid->columnWidth(3), 260));
}

void TUpdateKblPrcForm::Run()
{
    QList<std::pair<QString, QString>> chosen;
    // Whole rows are selected, so selectedRows gives one index per row and not one per cell. With
    // no selection the list goes on empty.
    for (const QModelIndex &index : Grid->selectionModel()->selectedRows()) {
        const QTableWidgetItem *code = Grid->item(index.row(), 0);
        chosen.append({code->text(), code->data(Qt::UserRole).toString()});
    }
    TInContractTools(m_dm).PullSubcontractorPrices(Sa, Mash, chosen, Average->isChecked());
}
