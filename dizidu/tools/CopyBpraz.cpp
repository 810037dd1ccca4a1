/*
 * Lets the user find an item that has estimate lines in ctBpraz, in one project or across them,
 * and see its lines below. Showing the dialog opens the project, contract and chapter lists, and
 * RefreshItems turns their current rows, the search and the cost check box into the item query.
 * The lines table hangs on that query as its detail. The flag m_building mutes the boxes' change
 * handlers while lists are being opened. Nothing is written to the database here: OK only closes
 * the dialog as accepted, and closing keeps the three choices for the next showing.
 */
#include "CopyBpraz.h"

#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Matches the field name without regard to case; a name the grid has no column for changes
// nothing.
void showColumn(TNukGrid *grid, const char *field, bool visible)
{
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->Columns(i).FieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            grid->SetColumnVisible(i, visible);
}

// The table starts without a database name; that and, except for the lines table, the statement
// are set just before it is opened.
TNukTable *newList(QObject *owner, const char *name)
{
    auto *t = new TNukTable(owner);
    t->setObjectName(QLatin1String(name));
    t->ConstSQL = true;
    t->SetReadOnlySet(true);
    return t;
}

TNukListBoxNoDb *newBox(QWidget *parent, const char *name, TNukTable *list, const QString &code)
{
    auto *box = new TNukListBoxNoDb(parent);
    box->setObjectName(QLatin1String(name));
    box->setFixedWidth(200);
    box->LookupCod = code;
    box->LookupTeur = QStringLiteral("Teur");
    box->DisplayFields = QStringLiteral("Teur");
    box->DisplayFieldsWidth = QStringLiteral("250");
    box->ReadOnlyHelpList = true;
    box->SetLookupField(QStringLiteral("Teur"));
    box->SetLookupDataset(list);
    return box;
}

} // namespace

TCopyBpraz::TCopyBpraz(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("CopyBpraz"));
    setWindowTitle(LangText("Copy Item Estimate", "העתקת תחשיב מסעיף"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    resize(1000, 600);
    Tb_Pr = newList(this, "Tb_Pr");
    Tb_Tpr = newList(this, "Tb_Tpr");
    Tb_Prk = newList(this, "Tb_Prk");
    Query = newList(this, "Query");
    Tb_BprazDet = newList(this, "Tb_BprazDet");
    m_dsQuery = new TDataSource(this, Query);
    auto *dsLines = new TDataSource(this, Tb_BprazDet);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QFrame(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(LangText("Project", "פרויקט"), top));
    NukListBoxNoDb1 = newBox(top, "NukListBoxNoDb1", Tb_Pr, QStringLiteral("Pr"));
    row->addWidget(NukListBoxNoDb1);
    row->addWidget(new QLabel(LangText("Sub Project", "תת פרויקט"), top));
    NukListBoxNoDb2 = newBox(top, "NukListBoxNoDb2", Tb_Tpr, QStringLiteral("Tpr"));
    row->addWidget(NukListBoxNoDb2);
    row->addWidget(new QLabel(LangText("Chapter", "פרק"), top));
    NukListBoxNoDb3 = newBox(top, "NukListBoxNoDb3", Tb_Prk, QStringLiteral("Prk"));
    row->addWidget(NukListBoxNoDb3);
    row->addStretch(1);
    layout->addWidget(top);
    auto *second = new QHBoxLayout;
    second->addWidget(new QLabel(LangText("Search", "חיפוש"), this));
    FilterText = new QLineEdit(this);
    FilterText->setObjectName(QStringLiteral("FilterText"));
    FilterText->setFixedWidth(220);
    // The dialog sees the keys of the search text before the edit does, which eventFilter relies
    // on.
    FilterText->installEventFilter(this);
    second->addWidget(FilterText);
    FilterBtn = new QPushButton(LangText("Search", "חפש"), this);
    FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    // The pressed state is the switch of the search: RefreshItems reads the text only while the
    // button is down.
    FilterBtn->setCheckable(true);
    second->addWidget(FilterBtn);
    CheckBox1 = new QCheckBox(LangText("Show Updated Estimate", "הצג תחשיב מעודכן"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(LangText("Copy Updated Estimate", "העתק תחשיב מעודכן"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox3 = new QCheckBox(LangText("Show Quantity And Cost", "הצג כמות ועלות"), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    for (QCheckBox *c : {CheckBox1, CheckBox2, CheckBox3})
        second->addWidget(c);
    second->addStretch(1);
    layout->addLayout(second);

    auto *split = new QSplitter(Qt::Vertical, this);
    NukGrid1 = new TNukGrid(split);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    const struct
    {
        const char *field, *english, *hebrew;
        int width;
    } items[] = {{"Sa", "Item", "סעיף", 100},
                 {"Teur", "Description", "תאור", 260},
                 {"LookYm", "Unit", "י\"מ", 50},
                 {"TeurPr", "Project", "פרויקט", 140},
                 {"TeurTpr", "Sub Project", "תת פרויקט", 140},
                 {"Prc", "Estimate Price", "מחיר תחשיב", 90},
                 {"UpdatedPrc", "Updated Price", "מחיר מעודכן", 90},
                 {"Kam", "Quantity", "כמות", 80},
                 {"Alut", "Cost", "עלות", 100},
                 {"UpdatedAlut", "Updated Cost", "עלות מעודכנת", 100}};
    // Each field name must match a column that RefreshItems selects, the ones hidden by the check
    // boxes included.
    for (const auto &c : items)
        NukGrid1->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width).ReadOnly = true;
    NukGrid1->SetDataSource(m_dsQuery);
    NukGrid10 = new TNukGrid(split);
    NukGrid10->setObjectName(QStringLiteral("NukGrid10"));
    // Three of these fields are computed by the lines' statement below. With Kam 110 and Phat 10,
    // KamBeforePhat is 110*100/110 = 100; a null Phat counts as 0. The updated total falls back
    // factor by factor: Kam 10, Prc 5, UpdatedPrc 6 and a null UpdatedKam give 10*6 = 60.
    const struct
    {
        const char *field, *english, *hebrew;
        int width;
    } lines[] = {{"Mash", "Resource", "משאב", 60},
                 {"LookMash", "Description", "תאור משאב", 240},
                 {"KamBeforePhat", "Quantity Without Waste", "כמות ללא פחת", 85},
                 {"Phat", "Waste %", "% פחת", 55},
                 {"Kam", "Quantity", "כמות", 80},
                 {"Prc", "Price", "מחיר", 80},
                 {"Cal_ShkMash", "Total", "סה\"כ", 90},
                 {"UpdatedKam", "Updated Quantity", "כמות מעודכנת", 85},
                 {"UpdatedPrc", "Updated Price", "מחיר מעודכן", 85},
                 {"Cal_UpdatedShkMash", "Updated Total", "סה\"כ מעודכן", 90}};
    for (const auto &c : lines)
        NukGrid10->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width).ReadOnly = true;
    NukGrid10->SetDataSource(dsLines);
    split->addWidget(NukGrid1);
    split->addWidget(NukGrid10);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    Panel4 = new QFrame(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *buttons = new QHBoxLayout(Panel4);
    buttons->addStretch(1);
    BitBtn4 = new QPushButton(LangText("OK", "אישור"), Panel4);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn3 = new QPushButton(LangText("Cancel", "ביטול"), Panel4);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    layout->addWidget(Panel4);
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);

    // The lines follow the item under the cursor.
    Tb_BprazDet->SQL.Assign(
        {QStringLiteral("SELECT a.*,b.Teur||' ('||COALESCE(c.Teur,'')||')' as LookMash,"
                        "a.Kam*100/(100+COALESCE(a.Phat,0)) as KamBeforePhat,a.Kam*a.Prc as Cal_ShkMash,"
                        "COALESCE(a.UpdatedKam,a.Kam)*COALESCE(a.UpdatedPrc,a.Prc) as Cal_UpdatedShkMash FROM"),
         QStringLiteral("  ctBpraz a"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  MashMasad b"),
         QStringLiteral("ON (a.Mash=b.Mash)"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  YmMasad c"),
         QStringLiteral("ON (b.Ym=c.Ym)"), QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Sa=:Sa"),
         QStringLiteral("ORDER BY a.Mash")});
    // The statement's :Pr, :Tpr and :Sa take their values from the current row of Query, so Query
    // must go on selecting columns under these names.
    Tb_BprazDet->SetMasterFields(QStringLiteral("Pr;Tpr;Sa"));
    Tb_BprazDet->SetMasterSource(m_dsQuery);

    // The flag is tested when the change arrives, not when the handler is wrapped, so the same
    // handlers are mute during an opening and live afterwards.
    const auto guardedRefresh = [this](const std::function<void()> &fn) {
        return [this, fn](TNukListBoxNoDb &) {
            if (!m_building)
                fn();
        };
    };
    // The contract list depends on the project and is reopened first, because RefreshItems reads
    // the current row of that list.
    NukListBoxNoDb1->OnChange = guardedRefresh([this] {
        OpenContracts();
        RefreshItems();
    });
    NukListBoxNoDb2->OnChange = guardedRefresh([this] { RefreshItems(); });
    NukListBoxNoDb3->OnChange = guardedRefresh([this] { RefreshItems(); });
    // The toggled signal also fires when code changes the state, which eventFilter uses to start
    // or stop a search from the keyboard.
    connect(FilterBtn, &QPushButton::toggled, this, [this] { FilterBtnClick(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
}

// Reopens a list with a new statement and moves to the row whose key is the given value. An empty
// value skips the search, which leaves the list at its start, the <All> row. The statement must
// contain :Pr exactly when pr is not empty, since that parameter is bound on this test alone.
void TCopyBpraz::openList(TNukTable *list, const QStringList &sql, const QString &key, const QString &value,
                          const QString &pr)
{
    list->Close();
    list->DatabaseName = m_dm.DB->DatabaseName;
    list->SQL.Assign(sql);
    // Looks for the parameter in the text first, so a statement without an <All> row can be opened
    // here too.
    if (list->SQL.Text().contains(QStringLiteral(":All")))
        list->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    if (!pr.isEmpty())
        list->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    m_dm.Projects->BindProjectFilter(list->Params());
    list->Open();
    if (!value.isEmpty())
        list->Locate(key, value);
}

void TCopyBpraz::OpenProjects()
{
    // The <All> row carries a null code, and NULLS FIRST keeps it on top of the sorted list. Only
    // projects that have estimate lines and pass the project filter are offered.
    openList(Tb_Pr,
             {QStringLiteral("SELECT CAST(NULL as varchar(10)) as Pr,CAST(:All as varchar(100)) as Teur"),
              QStringLiteral("UNION ALL"),
              QStringLiteral("SELECT Pr,Teur FROM Pr WHERE Pr IN (SELECT Pr FROM ctBpraz) AND ") + m_dm.Projects->ProjectFilter(),
              QStringLiteral("ORDER BY 1 NULLS FIRST")},
             QStringLiteral("Pr"), LastPr);
}

void TCopyBpraz::OpenContracts()
{
    // A contract is identified by project and code together, so without a project the list holds
    // only the <All> row. The :Pr part is added under the same test that makes openList bind it.
    QStringList sql{QStringLiteral("SELECT CAST(NULL as varchar(10)) as Tpr,CAST(:All as varchar(100)) as Teur")};
    if (!CurrentText(Tb_Pr, "Pr").isEmpty())
        sql << QStringLiteral("UNION ALL")
            << QStringLiteral("SELECT Tpr,Teur FROM Tpr WHERE Tpr IN (SELECT Tpr FROM ctBpraz WHERE Pr=:Pr) "
                              "AND Pr=:Pr AND Num=0");
    sql << QStringLiteral("ORDER BY 1 NULLS FIRST");
    // The blocker stops Qt signals only; OnChange is a plain callback, so m_building has to be set
    // as well.
    const QSignalBlocker block(NukListBoxNoDb2);
    // The former value is put back at the end rather than false, because showEvent calls this with
    // the flag already set.
    const bool building = std::exchange(m_building, true);
    openList(Tb_Tpr, sql, QStringLiteral("Tpr"), LastTpr, CurrentText(Tb_Pr, "Pr"));
    NukListBoxNoDb2->RefreshText();
    m_building = building;
}

void TCopyBpraz::OpenChapters()
{
    openList(Tb_Prk,
             {QStringLiteral("SELECT CAST(NULL as varchar(10)) as Prk,CAST(:All as varchar(100)) as Teur"),
              QStringLiteral("UNION ALL"), QStringLiteral("SELECT Prk,Teur FROM tkzPakalPrk"),
              QStringLiteral("ORDER BY 1 NULLS FIRST")},
             QStringLiteral("Prk"), LastPrk);
}

// Rebuilds the item list from the current choices and reopens the lines. Each optional condition
// is added under the same test that later binds its parameter; the two places must change
// together, or a parameter is left unbound or sought in vain.
void TCopyBpraz::RefreshItems()
{
    const QString pr = CurrentText(Tb_Pr, "Pr"), tpr = CurrentText(Tb_Tpr, "Tpr"), prk = CurrentText(Tb_Prk, "Prk");
    const bool costs = CheckBox3->isChecked();
    QStringList sql{QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,a.Sa as Sa,a.Teur as Teur,y.Teur as LookYm,"
                                   "p.Teur as TeurPr,t.Teur as TeurTpr,b.Tot as Prc,b.UpdatedTot as UpdatedPrc")};
    // A contract with IsSp=1 takes its quantity from the sum over ctKam, others from the item
    // itself. Space quantities 3 and 4 at an estimate price of 50 give Kam 7 and Alut 350. Without
    // costs, typed nulls keep the same columns in the result, so the field lookups after opening
    // still succeed.
    if (costs)
        sql << QStringLiteral("  ,(CASE WHEN t.IsSp=1 THEN a2.Kam ELSE a.Kam END) as Kam,"
                              "(CASE WHEN t.IsSp=1 THEN a2.Kam ELSE a.Kam END)*b.Tot as Alut,"
                              "(CASE WHEN t.IsSp=1 THEN a2.Kam ELSE a.Kam END)*b.UpdatedTot as UpdatedAlut");
    else
        sql << QStringLiteral("  ,CAST(NULL as float) as Kam,CAST(NULL as float) as Alut,CAST(NULL as float) as UpdatedAlut");
    sql << QStringLiteral("FROM") << QStringLiteral("   ctKK a");
    // The quantities are summed per item before the join, so an item with many spaces still yields
    // one row. Without costs this grouping is left out altogether.
    if (costs)
        sql << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   (SELECT Pr,Tpr,Sa,SUM(Kam) as Kam FROM ctKam WHERE Num=0 GROUP BY Pr,Tpr,Sa) a2")
            << QStringLiteral("ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Sa=a2.Sa)");
    // The inner join drops items that have no estimate lines. The updated total falls back to the
    // plain value line by line: lines of 2*10 and 3*10, where only the first has an UpdatedPrc of
    // 12, give Tot 50 and UpdatedTot 24+30 = 54.
    sql << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   YmMasad y") << QStringLiteral("ON (a.Ym=y.Ym)")
        << QStringLiteral("INNER JOIN")
        << QStringLiteral("   (SELECT Pr,Tpr,Sa,SUM(Prc*Kam) as Tot,SUM(COALESCE(UpdatedPrc,Prc)*COALESCE(UpdatedKam,Kam)) "
                          "as UpdatedTot FROM ctBpraz GROUP BY Pr,Tpr,Sa) b")
        << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)") << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("     Pr p") << QStringLiteral("ON (a.Pr=p.Pr)") << QStringLiteral("LEFT OUTER JOIN")
        << QStringLiteral("     Tpr t") << QStringLiteral("ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND t.Num=0)")
        // Only the projects the user may see.
        << QStringLiteral("WHERE a.Num=0 AND a.Pr IN (SELECT Pr FROM Pr WHERE ") + m_dm.Projects->ProjectFilter()
               + QLatin1Char(')');
    if (!pr.isEmpty())
        sql << QStringLiteral("  AND a.Pr=:Pr");
    if (!tpr.isEmpty())
        sql << QStringLiteral("  AND a.Tpr=:Tpr");
    // The search words reach the statement as parameters.
    QList<QPair<QString, QString>> words;
    // The call returns the condition and fills words with the parameter names and values it used,
    // which are bound once the statement is assigned.
    if (FilterBtn->isChecked())
        sql << QStringLiteral("  AND ") + BuildSearchConditionBound(QStringLiteral("a.Teur"), FilterText->text(),
                                                                    QStringLiteral("W"), words);
    // Items carry no chapter column in this query; the chapter is the part of the item code that
    // SqlPrkPart cuts out.
    if (!prk.isEmpty())
        sql << QStringLiteral("  AND ") + m_dm.SqlPrkPart(QStringLiteral("a.Sa")) + QStringLiteral(" = :Prk");
    // The limit applies after the sorting, so a wide choice shows the first 500 items by project,
    // contract and code. Later ones appear only when the choice is narrowed.
    sql << QStringLiteral("ORDER BY a.Pr,a.Tpr,a.Sa LIMIT 500");
    Query->Close();
    Query->DatabaseName = m_dm.DB->DatabaseName;
    Query->SQL.Assign(sql);
    if (!pr.isEmpty())
        Query->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    if (!tpr.isEmpty())
        Query->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    if (!prk.isEmpty())
        Query->ParamByName(QStringLiteral("Prk")).SetAsString(prk);
    for (const auto &[name, value] : words)
        Query->ParamByName(name).SetAsString(value);
    m_dm.Projects->BindProjectFilter(Query->Params());
    Query->Open();
    // The item codes as their contracts write them.
    if (TField *sa = Query->FindField(QStringLiteral("Sa")))
        sa->OnGetText = [this](TField &f, QString &text, bool) {
            // The row's own contract: items of several contracts are listed.
            TDataSet &row = *f.DataSet();
            // Only the displayed text changes; the field's value stays the raw code, which the
            // lines table needs for its :Sa.
            text = m_dm.FormatItemCodeOf(row.FieldByName(QStringLiteral("Pr")).AsString(),
                                         row.FieldByName(QStringLiteral("Tpr")).AsString(), f.AsString());
        };
    const QString price = m_dm.PriceFormat(), amount = m_dm.AmountFormat();
    QString quantity;
    m_dm.QuantityFormat(quantity);
    for (const char *f : {"Prc", "UpdatedPrc"})
        Query->FieldByName(QLatin1String(f)).DisplayFormat = price;
    for (const char *f : {"Alut", "UpdatedAlut"})
        Query->FieldByName(QLatin1String(f)).DisplayFormat = amount;
    Query->FieldByName(QStringLiteral("Kam")).DisplayFormat = quantity;
    // The project and contract names are shown only while several may be listed; once one is
    // chosen, every row would repeat the same name.
    showColumn(NukGrid1, "TeurPr", pr.isEmpty());
    showColumn(NukGrid1, "TeurTpr", tpr.isEmpty());
    // The lines are reopened after Query, so that they start from the new current item. The
    // database name is set here because the constructor leaves it out.
    Tb_BprazDet->Close();
    Tb_BprazDet->DatabaseName = m_dm.DB->DatabaseName;
    Tb_BprazDet->Open();
    const QString resourceQuantity = m_dm.ResourceQuantityFormat();
    for (const char *f : {"Kam", "UpdatedKam", "KamBeforePhat"})
        if (TField *field = Tb_BprazDet->FindField(QLatin1String(f)))
            field->DisplayFormat = resourceQuantity;
    for (const char *f : {"Prc", "UpdatedPrc", "Cal_ShkMash", "Cal_UpdatedShkMash"})
        if (TField *field = Tb_BprazDet->FindField(QLatin1String(f)))
            field->DisplayFormat = price;
}

// Brings the visible columns into line with the check boxes without running a query. The updated
// cost needs both boxes checked: it is an updated figure and a cost at once.
void TCopyBpraz::CheckBox1Click()
{
    const bool updated = CheckBox1->isChecked(), costs = CheckBox3->isChecked();
    showColumn(NukGrid1, "UpdatedPrc", updated);
    for (const char *f : {"UpdatedPrc", "UpdatedKam", "Cal_UpdatedShkMash"})
        showColumn(NukGrid10, f, updated);
    CheckBox2->setVisible(updated);
    // A hidden box must not keep a choice the user can no longer see. Unchecking it fires toggled
    // and enters this method once more; there the box is already off, so it goes no deeper.
    if (!updated)
        CheckBox2->setChecked(false);
    showColumn(NukGrid1, "Kam", costs);
    showColumn(NukGrid1, "Alut", costs);
    showColumn(NukGrid1, "UpdatedAlut", costs && updated);
}

void TCopyBpraz::CheckBox3Click()
{
    // The costs are part of the statement, so the box needs a new query and not just other
    // columns; the columns are then shown or hidden over the fresh data.
    RefreshItems();
    CheckBox1Click();
}

void TCopyBpraz::FilterBtnClick()
{
    RefreshItems();
}

bool TCopyBpraz::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the search text searches, Esc stops searching; the key is
    // taken either way.
    if (watched == FilterText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            const bool down = key != Qt::Key_Escape;
            // Changing the button's state runs RefreshItems through toggled. When the state stays
            // the same, as with Enter pressed again after editing the words, no signal comes and
            // the list has to be refreshed directly.
            if (FilterBtn->isChecked() != down)
                FilterBtn->setChecked(down); // rebuilds the list
            else
                RefreshItems();
            // Passed on, Esc would close the dialog and Enter could press its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs at each showing, so the lists are read anew and return to the choices kept by the last
// closing.
void TCopyBpraz::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_building = true;
    // The destructor clears the flag on every way out, so an exception from opening a list cannot
    // leave the boxes mute.
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_building};
    // The project list comes first, since OpenContracts builds its statement from the project row
    // found here.
    OpenProjects();
    OpenContracts();
    OpenChapters();
    m_building = true;
    // The lists were moved by code, so the boxes are told to show the rows they now stand on.
    for (TNukListBoxNoDb *box : {NukListBoxNoDb1, NukListBoxNoDb2, NukListBoxNoDb3}) {
        const QSignalBlocker block(box);
        box->RefreshText();
    }
    // The change handlers are still muted at this point, so the first filling has to be called
    // explicitly.
    RefreshItems();
    CheckBox1Click();
    NukGrid1->setFocus();
}

// Both accept and reject end here, so the choices are kept after Cancel as well as after OK. On
// <All> an empty code is stored, and the next opening then stays on the first row.
void TCopyBpraz::done(int result)
{
    LastPr = CurrentText(Tb_Pr, "Pr");
    LastTpr = CurrentText(Tb_Tpr, "Tpr");
    LastPrk = CurrentText(Tb_Prk, "Prk");
    QDialog::done(result);
}
