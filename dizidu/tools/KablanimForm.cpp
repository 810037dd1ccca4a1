/*
 * Shows the contractors in an upper grid and, in a lower one, the projects and contracts tied to
 * the marked contractor. Refilter() is the centre: showing the window, the search button and the
 * Enter or Escape key all lead to it, and it reopens both queries. The contractors' query belongs
 * to the data module, whereas the contracts' query is the form's own and follows the marked row
 * through its master source. The jump button closes the window and hands the marked contract to
 * GoToContract.
 */
#include "KablanimForm.h"

#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TKablanimForm::TKablanimForm(TDM &dm, QWidget *parent) : TGeneralTableForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("KablanimForm"));
    setWindowTitle(LangText("Contractors List", "רשימת קבלנים"));
    // The base form must have given Panel1 a horizontal layout, since the cast is not checked.
    auto *bar = static_cast<QHBoxLayout *>(Panel1->layout());
    SpeedButton7 = new QPushButton(HebrewInterface ? QStringLiteral("סגור ועבור\nלחוזה\nהמסומן") : QStringLiteral("Close"),
                                   Panel1);
    SpeedButton7->setObjectName(QStringLiteral("SpeedButton7"));
    SpeedButton7->setFocusPolicy(Qt::NoFocus);
    // Room for its three lines.
    SpeedButton7->setMinimumSize(SpeedButton7->fontMetrics().horizontalAdvance(QStringLiteral("סגור ועבור")) + 24,
                                 3 * SpeedButton7->fontMetrics().height() + 10);
    Label1 = new QLabel(LangText("Search", "חיפוש"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    FilterText = new QLineEdit(Panel1);
    FilterText->setObjectName(QStringLiteral("FilterText"));
    FilterText->setMinimumWidth(160);
    Label1->setBuddy(FilterText);
    FilterBtn = new QPushButton(LangText("Search", "חפש"), Panel1);
    FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    FilterBtn->setCheckable(true);
    FilterBtn->setFocusPolicy(Qt::NoFocus);
    // After the edit buttons: the search, then (before Close) the jump.
    bar->insertWidget(1, Label1);
    bar->insertWidget(2, FilterText);
    bar->insertWidget(3, FilterBtn);
    bar->insertWidget(bar->count() - 1, SpeedButton7);
    Panel1->setFixedHeight(SpeedButton7->minimumHeight() + 12);

    Tb_Tpr = new TQuery(this);
    Tb_Tpr->setObjectName(QStringLiteral("Tb_Tpr"));
    Tb_Tpr->DatabaseName = m_dm.DB->DatabaseName;
    Tb_Tpr->SetReadOnlySet(true);
    // Runs at every opening, because Refilter() sets the statement anew each time. A column that
    // is absent is passed over.
    Tb_Tpr->AfterOpen = [](TDataSet &ds) {
        const struct
        {
            const char *field, *english, *hebrew;
        } labels[] = {{"Pr", "Project", "פרויקט"},
                      {"TeurPr", "Description", "תאור"},
                      {"Tpr", "Contract", "תת פרויקט"},
                      {"TeurTpr", "Description", "תאור"}};
        for (const auto &l : labels)
            if (TField *f = ds.FindField(QLatin1String(l.field)))
                f->DisplayLabel = LangText(l.english, l.hebrew);
    };
    DS2 = new TDataSource(this);
    DS2->setObjectName(QStringLiteral("DS2"));
    DS2->SetDataSet(Tb_Tpr);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // The base form's grid is taken out of its layout and handed to the splitter, which then takes
    // its place in that layout.
    layout()->removeWidget(Grid);
    Splitter->addWidget(Grid);
    Grid2 = new TNukGrid(Splitter);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->SetDataSource(DS2);
    Splitter->addWidget(Grid2);
    Splitter->setSizes({400, 200});
    static_cast<QVBoxLayout *>(layout())->addWidget(Splitter, 1);
    DS->SetDataSet(m_dm.Tb_Kablanim);
    Grid->SetDataSource(DS);
    // Links the lower list to the upper one: the :Spk parameter of its statement bears the name of
    // the contractor's field.
    Tb_Tpr->SetMasterSource(DS);

    FilterText->installEventFilter(this);
    connect(FilterBtn, &QPushButton::clicked, this, [this] { GuardedCall([this] { Refilter(); }, objectName()); });
    connect(SpeedButton7, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { SpeedButton7Click(); }, objectName()); });
}

// Tb_Kablanim belongs to the data module and stays after the form is gone, so the form's source
// lets go of it. The contracts' query is unlinked first and so does not react to that.
TKablanimForm::~TKablanimForm()
{
    Tb_Tpr->SetMasterSource(nullptr);
    DS->SetDataSet(nullptr);
}

// The prefix a is the alias that Refilter() gives the project table, so the two must change
// together. Parameters inside the inner filter are filled by BindProjectFilter().
QString TKablanimForm::ProjectFilter() const
{
    return QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE ") + m_dm.Projects->ProjectFilter() + QLatin1Char(')');
}

// Opens the contractors first and the contracts after them, because the second query needs the Spk
// of the row the first one lands on. With a source that is no TQuery it does nothing.
void TKablanimForm::Refilter()
{
    TDataSet *source = DS->DataSet();
    auto *kablanim = qobject_cast<TQuery *>(source);
    if (!kablanim)
        return;
    kablanim->Close();
    QStringList lines = kablanim->SQL.Lines();
    // The WHERE line is replaced whole, so searches do not pile up and clearing the button brings
    // back the full list. The statement must keep its condition on that single line.
    const int where = FindWhereLine(lines);
    QString line = QStringLiteral("WHERE b.Sug_IsKbl=1");
    QList<QPair<QString, QString>> params;
    if (FilterBtn->isChecked()) {
        // The words are parameters, never statement text; the code is a
        // number searched as the text it shows.
        const QString text = FilterText->text();
        QStringList conditions;
        const std::pair<const char *, const char *> fields[] = {
            {"a.Name", "KblName"}, {"CAST(a.Spk AS varchar(20))", "KblSpk"}, {"b.SpkHH", "KblSpkHH"}, {"b.Hp", "KblHp"}};
        for (const auto &[field, prefix] : fields)
            conditions << BuildSearchConditionBound(QLatin1String(field), text, QLatin1String(prefix), params);
        // The brackets are needed because AND binds tighter than OR; without them Sug_IsKbl=1
        // would limit only the name's condition, and the other three could bring in any row.
        line += QStringLiteral(" AND (") + conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    if (where >= 0)
        lines[where] = line;
    kablanim->SetSQL(lines);
    // Values are given after SetSQL(), as the parameters belong to the new statement. The
    // differing prefixes keep the names of the four fields apart.
    for (const auto &[name, pattern] : params)
        kablanim->ParamByName(name).SetAsString(pattern);
    kablanim->Open();

    Tb_Tpr->Close();
    // A contract matches by its own contractor code or by a ctHHFW row. The outer join keeps
    // contracts without such rows, and DISTINCT folds those with several into one line.
    Tb_Tpr->SetSQL({QStringLiteral("SELECT DISTINCT a.Pr,a.Teur as TeurPr,b.Tpr,b.Teur as TeurTpr FROM"),
                    QStringLiteral("  Pr a"), QStringLiteral("INNER JOIN"), QStringLiteral("  Tpr b"),
                    QStringLiteral("ON (a.Pr=b.Pr AND b.Num=0)"), QStringLiteral("LEFT OUTER JOIN"),
                    QStringLiteral(" ctHHFW c"), QStringLiteral("ON (b.Pr=c.Pr AND b.Tpr=c.Tpr)"),
                    QStringLiteral("WHERE (b.Hoz_KblCode=:Spk OR c.Kbl=:Spk)"),
                    QStringLiteral("AND ") + ProjectFilter(), QStringLiteral("ORDER BY a.Pr,b.Tpr")});
    m_dm.Projects->BindProjectFilter(Tb_Tpr->Params());
    if (TField *spk = kablanim->FindField(QStringLiteral("Spk")); spk && !kablanim->IsEmpty())
        Tb_Tpr->ParamByName(QStringLiteral("Spk")).SetValue(spk->Value());
    Tb_Tpr->Open();
}

void TKablanimForm::SpeedButton7Click()
{
    if (!Tb_Tpr->Active() || Tb_Tpr->IsEmpty())
        return;
    // Both codes are read before the window closes and the jump is made, since either may move or
    // close the query. Without a marked contract the window stays open.
    const QString pr = CurrentText(Tb_Tpr, "Pr"), tpr = CurrentText(Tb_Tpr, "Tpr");
    close();
    if (GoToContract)
        GoToContract(pr, tpr);
}

// Reads both lists again at each showing, with the search still applied if its button was left
// down.
void TKablanimForm::showEvent(QShowEvent *event)
{
    TGeneralTableForm::showEvent(event);
    GuardedCall([this] { Refilter(); }, objectName());
}

bool TKablanimForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FilterText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Enter applies the search and Escape lifts it, leaving the typed text in place.
            // setChecked() does not emit clicked, so Refilter() is called here directly, and
            // returning true keeps the key from going further.
            FilterBtn->setChecked(key != Qt::Key_Escape);
            GuardedCall([this] { Refilter(); }, objectName());
            return true;
        }
    }
    return TGeneralTableForm::eventFilter(watched, event);
}
