/*
 * Lists contract items across projects with their approval state, and lets an approver approve or
 * refuse the current one, or approve pending ones in bulk by the defaults table. On show, Prepare
 * fills the pick lists and opens the items; later changes of a filter control rebuild the query. A
 * decision is written in one transaction, then patched into the shown row, and then mailed, all
 * from the query's current row. The m_filling flag keeps the controls quiet while they are being
 * filled. Mail, the question for a reason and the jumps to other windows go through function
 * members.
 */
#include "RikuzHarigim.h"

#include "AnalysisGrid.h"

#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/schema/SchemaTriggers.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/NukMonth.h"
#include "ui/controls/RejectForm.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The item properties that have a default. The query returns each of them together with a twin
// named Dflt plus the same name, and DiffersFromDefault builds the twin's name from this list, so
// the two must agree.
const char *const kFlags[] = {"DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik", "DoSikum"};

// Reads from the current row, so callers that need several values take them before the cursor can
// move.
QString text(const TDataSet &ds, const char *name)
{
    return ds.FieldByName(QLatin1String(name)).AsString();
}

} // namespace

TRikuzHarigim::TRikuzHarigim(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("RikuzHarigim"));
    setWindowTitle(LangText("New Items Summary", "רכוז סעיפים חדשים"));
    // Kept as a function member, so the way of sending can be replaced without touching Approve
    // and Refuse.
    MailQueue = [](const TMail &mail) {
        TNukHttp http;
        QueueServerEmail(http, mail.to, mail.subject, mail.body, mail.replyTo, false, false);
    };
    // Returns false when the user cancels and leaves the reason untouched. The form is obtained
    // from RejectForm() and not built here, so its title, label and text are set again for each
    // question.
    AskReason = [](QString &reason) {
        TRejectForm *form = RejectForm();
        form->setWindowTitle(LangText("New Item Refusal", "סרוב הוספת סעיף"));
        form->Label1->setText(LangText("Enter the reason for refusal:", "הזן סיבת סרוב:"));
        form->Memo1->clear();
        if (form->exec() != QDialog::Accepted)
            return false;
        reason = form->Memo1->toPlainText();
        return true;
    };
    buildWindow();
    TAnalysisGrid::PrepareWindow(this);
}

TRikuzHarigim::~TRikuzHarigim() = default;

void TRikuzHarigim::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    // Builds one filter line: label, box, button and lookup table. Box and table are references to
    // members, which it fills. The table is only set up here; the open methods give it its SQL.
    const auto picker = [this](TNukListBoxNoDb *&box, TNukTable *&table, const char *name, const char *tableName,
                               const QString &label, const char *cod, const char *fields, QGridLayout *grid, int row) {
        grid->addWidget(new QLabel(label, this), row, 0);
        box = new TNukListBoxNoDb(this);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(170);
        grid->addWidget(box, row, 1);
        auto *btn = new TNukListBtn(this);
        btn->SetNukboxNoDb(box);
        btn->setFixedWidth(24);
        grid->addWidget(btn, row, 2);
        table = NewNukTable(m_dm.DB);
        // The window becomes the table's owner and deletes it with its other children.
        table->setParent(this);
        table->SetName(QLatin1String(tableName));
        box->LookupCod = QLatin1String(cod);
        box->LookupTeur = QStringLiteral("Teur");
        box->DisplayFields = QLatin1String(fields);
        box->SetLookupField(QStringLiteral("Teur"));
        box->SetLookupDataset(table);
        box->ReadOnlyHelpList = true;
    };
    auto *lists = new QGridLayout;
    picker(NukListBoxNoDb1, Tb_Pr, "NukListBoxNoDb1", "Tb_Pr", LangText("Project", "פרויקט"), "Pr", "Pr;Teur", lists, 0);
    picker(NukListBoxNoDb2, Tb_Tpr, "NukListBoxNoDb2", "Tb_Tpr", LangText("Sub project", "תת פרויקט"), "Tpr",
           "Tpr;Teur;Hoz_KblName", lists, 1);
    picker(NukListBoxNoDb3, Tb_Mash, "NukListBoxNoDb3", "Tb_Mash", LangText("Resource", "משאב"), "Mash", "Mash;Teur",
           lists, 2);
    picker(NukListBoxNoDb4, Tb_SugSa, "NukListBoxNoDb4", "Tb_SugSa", LangText("Item type", "סוג סעיף"), "Sug",
           "Sug;Teur", lists, 3);
    top->addLayout(lists);
    auto *dates = new QGroupBox(LangText("Created/updated", "תאריך הקמה/עדכון"), this);
    auto *dl = new QGridLayout(dates);
    dl->addWidget(new QLabel(LangText("From month", "מחודש"), dates), 0, 0);
    NukMonth1 = new TNukMonth(dates);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    dl->addWidget(NukMonth1, 0, 1);
    dl->addWidget(new QLabel(LangText("To month", "עד חודש"), dates), 1, 0);
    NukMonth2 = new TNukMonth(dates);
    NukMonth2->setObjectName(QStringLiteral("NukMonth2"));
    dl->addWidget(NukMonth2, 1, 1);
    top->addWidget(dates);
    CheckBox1 = new QCheckBox(LangText("Unlike the defaults", "שונים מברירת מחדל"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    top->addWidget(CheckBox1);
    auto *show = new QGroupBox(LangText("Show", "הצג"), this);
    show->setObjectName(QStringLiteral("RadioGroup1"));
    auto *sl = new QVBoxLayout(show);
    auto *group = new QButtonGroup(show);
    const QStringList states{LangText("Approved", "מאושר"), LangText("Refused", "מסורב"),
                             LangText("Not handled", "טרם טופל"), LangText("All", "הכל")};
    // The button ids are the state numbers used by Filter() and by the conditions in OpenItems: 0
    // approved, 1 refused, 2 not handled, 3 all. A new order here needs the same order there.
    for (int i = 0; i < 4; ++i) {
        RadioGroup1[i] = new QRadioButton(states[i], show);
        group->addButton(RadioGroup1[i], i);
        sl->addWidget(RadioGroup1[i]);
    }
    // Checked before the signals are connected, so it starts no query.
    RadioGroup1[2]->setChecked(true);
    top->addWidget(show);
    top->addStretch(1);
    const auto tool = [this, top](QToolButton *&b, const char *name, const QString &caption) {
        b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        top->addWidget(b);
    };
    tool(SpeedButton1, "SpeedButton1", LangText("Approve", "אשר"));
    tool(SpeedButton3, "SpeedButton3", LangText("Refuse", "סרב"));
    tool(SpeedButton4, "SpeedButton4", LangText("Tools", "כלים"));
    SpeedButton6 = new QPushButton(LangText("Close", "סגור"), this);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    // Push buttons in a dialog are auto-default, so without this Enter in a filter control could
    // press Close.
    SpeedButton6->setAutoDefault(false);
    top->addWidget(SpeedButton6);
    root->addLayout(top);

    const TAnalysisGrid::TParts parts = TAnalysisGrid::AddGrid(this, root, m_dm.DB, false, false);
    NukGrid1 = parts.grid;
    Query = parts.query;
    Query->SetReadOnlySet(true);
    // Every pending item of every project may be hundreds of thousands of
    // rows: the list reads a few screens of them in its own order, and more
    // as the user moves or scrolls on.
    Query->PageRows = 100;
    // These fields identify a row and must follow the same order as the ORDER BY in OpenItems,
    // since further pages are read on from the last key.
    Query->PageKeyFields = QStringLiteral("Pr;Tpr;Sa");

    // Does nothing while the controls are being filled by code; otherwise Prepare would run the
    // items query once for each control it sets.
    const auto run = [this] {
        if (!m_filling)
            GuardedCall([this] { OpenItems(); }, objectName());
    };
    // The sub-project list belongs to the chosen project, so it is rebuilt first, and the items
    // query then reads a sub-project box that fits the project.
    NukListBoxNoDb1->OnChange = [this, run](TNukListBoxNoDb &) {
        if (m_filling)
            return;
        GuardedCall([this] { openSubProjects(); }, objectName());
        run();
    };
    for (TNukListBoxNoDb *box : {NukListBoxNoDb2, NukListBoxNoDb3, NukListBoxNoDb4})
        box->OnChange = [run](TNukListBoxNoDb &) { run(); };
    NukMonth1->OnChange = [run](TNukMonth &) { run(); };
    NukMonth2->OnChange = [run](TNukMonth &) { run(); };
    connect(CheckBox1, &QCheckBox::toggled, this, run);
    // Choosing another button signals twice, once for the button going off and once for the one
    // going on. Reacting to the second alone runs the query once.
    connect(group, &QButtonGroup::idToggled, this, [run](int, bool on) {
        if (on)
            run();
    });
    connect(SpeedButton1, &QToolButton::clicked, this, Guarded([this] { Approve(); }, objectName()));
    connect(SpeedButton3, &QToolButton::clicked, this, Guarded([this] { Refuse(); }, objectName()));
    connect(SpeedButton6, &QPushButton::clicked, this, &QDialog::reject);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *n2 = menu->addAction(LangText("Reset items by the defaults", "איפוס סעיפים לפי הגדרות ברירת מחדל"));
    n2->setObjectName(QStringLiteral("N2"));
    QAction *n1 = menu->addAction(LangText("Items Defaults", "מאפייני ברירת מחדל לסעיף"));
    n1->setObjectName(QStringLiteral("N1"));
    connect(n2, &QAction::triggered, this, Guarded([this] {
                if (!m_dm.Ui().AskOkCancel(LangText("Update the items by the items' defaults?",
                                                    "האם לעדכן סעיפים לפי הגדרות ברירת מחדל של סעיף?")))
                    return;
                const int n = ApproveByDefaults();
                // The list read again: it shows the items as they are now
                // stored, on the same item where it is still listed.
                if (Query->Active())
                    OpenItems(m_filter);
                m_dm.Ui().ShowMessage(QString::number(n) + LangText(" records updated", " רשומות עודכנו"));
            }, objectName()));
    // Does nothing when no opener has been set.
    connect(n1, &QAction::triggered, this, Guarded([this] {
                if (OpenDefaults)
                    OpenDefaults();
            }, objectName()));
    connect(SpeedButton4, &QToolButton::clicked, this, [this, menu] {
        // The point is the button's lower left corner, so the menu drops down beneath it.
        menu->popup(SpeedButton4->mapToGlobal(QPoint(0, SpeedButton4->height())));
    });

    // Red where an item's property is unlike its default, in the grid and
    // in the workbook.
    NukGrid1->OnDrawColumnCell = [this](TNukGrid &g, const QRect &rect, int dataCol, TnukColumn &column,
                                        TGridDrawState state) {
        // The row test comes first because DiffersFromDefault reads the current row, and an empty
        // list has none.
        if (Query->Active() && !Query->IsEmpty() && DiffersFromDefault(column.FieldName))
            g.Canvas().Brush = QColor(255, 0, 0);
        g.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    NukGrid1->CustomDrawing = true;
    NukGrid1->OnGridToExcelDrawCell = [this](TNukGrid &, int &color, TnukColumn &column) {
        // Here the colour is a number with red in its low byte, so 0x0000FF is the same red as in
        // the grid, and 0xFFFFFF is white.
        color = DiffersFromDefault(column.FieldName) ? 0x0000FF : 0xFFFFFF;
    };
    NukGrid1->OnDblClick = [this](TNukGrid &) { GuardedCall([this] { doubleClick(); }, objectName()); };
}

// Judges the query's current row and is false for columns outside kFlags. An item with DoHit on
// and DfltDoHit off differs. If no defaults row fits the item's kind and the sub-project's kind,
// the default is null and nothing counts as different.
bool TRikuzHarigim::DiffersFromDefault(const QString &field) const
{
    for (const char *flag : kFlags)
        if (field.compare(QLatin1String(flag), Qt::CaseInsensitive) == 0) {
            const TField &dflt = Query->FieldByName(QStringLiteral("Dflt") + QLatin1String(flag));
            return !dflt.IsNull()
                   && Query->FieldByName(QLatin1String(flag)).AsBoolean() != dflt.AsBoolean();
        }
    return false;
}

// OpenItems widens both ends to whole months, so the default range covers thirteen of them: in mid
// May it runs from 1 May of last year to the end of this May.
void TRikuzHarigim::setDefaultMonths()
{
    const QDate today = QDate::currentDate();
    NukMonth1->SetAsDateTime(today.addMonths(-12));
    NukMonth2->SetAsDateTime(today);
}

// The first row has a null code and means all projects; NULLS FIRST keeps it on top, where the
// cursor stands after the open unless StartPr names a project.
void TRikuzHarigim::openProjects()
{
    Tb_Pr->Close();
    Tb_Pr->SetSQL({QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(:All AS varchar(50)) AS Teur UNION ALL "
                                  "SELECT Pr,Teur FROM Pr WHERE ")
                       + m_dm.Projects->ProjectFilter(),
                   QStringLiteral("ORDER BY 1 NULLS FIRST")});
    // Index of the ORDER BY line among the two SQL lines above, counted from 0.
    Tb_Pr->OrederByLineNum = 1;
    Tb_Pr->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    // Fills the parameters that ProjectFilter put into the SQL text, so the two calls belong
    // together, and this one has to follow SetSQL.
    m_dm.Projects->BindProjectFilter(Tb_Pr->Params());
    Tb_Pr->Open();
    if (!StartPr.isEmpty())
        Tb_Pr->Locate(QStringLiteral("Pr"), StartPr);
    // Used for one opening only: the next one starts at the row for all projects again.
    StartPr.clear();
    NukListBoxNoDb1->RefreshText();
}

// Reads the project box, so the projects must be open first. With no project chosen the list holds
// just the row for all, since a sub-project code has meaning only within its project.
void TRikuzHarigim::openSubProjects()
{
    Tb_Tpr->Close();
    const QString pr = NukListBoxNoDb1->CodeIsNull ? QString() : NukListBoxNoDb1->CodeText;
    QStringList sql{QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Tpr,CAST(:All AS varchar(50)) AS Teur,"
                                   "CAST(NULL AS varchar(50)) AS Hoz_KblName")};
    if (!pr.isEmpty())
        sql << QStringLiteral("UNION ALL SELECT Tpr,Teur,Hoz_KblName FROM Tpr WHERE Pr=:Pr AND Num=0");
    sql << QStringLiteral("ORDER BY 1 NULLS FIRST");
    Tb_Tpr->SetSQL(sql);
    // The ORDER BY is the last line, but its index varies: 2 when a project adds its UNION line, 1
    // when it doesn't.
    Tb_Tpr->OrederByLineNum = int(sql.size()) - 1;
    Tb_Tpr->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    if (!pr.isEmpty())
        Tb_Tpr->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    Tb_Tpr->Open();
    Tb_Tpr->First();
    if (!StartTpr.isEmpty())
        Tb_Tpr->Locate(QStringLiteral("Tpr"), StartTpr);
    StartTpr.clear();
    NukListBoxNoDb2->RefreshText();
}

// The resource source is SQL text from the data module, and the alias m lets that text be a
// subselect. The null row on top stands for all resources.
void TRikuzHarigim::openResources()
{
    Tb_Mash->Close();
    Tb_Mash->SetSQL({QStringLiteral("SELECT CAST(NULL AS varchar(6)) AS Mash,CAST(:All AS varchar(50)) AS Teur UNION ALL "
                                    "SELECT Mash,Teur FROM ")
                         + m_dm.ResourceSourceSql() + QStringLiteral(" m"),
                     QStringLiteral("ORDER BY 1 NULLS FIRST")});
    Tb_Mash->OrederByLineNum = 1;
    Tb_Mash->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    Tb_Mash->Open();
    NukListBoxNoDb3->RefreshText();
}

// Adds two rows to the stored kinds: null for all, and -1 for all but the regular kind. They sort
// as null, -1, then the kinds, so the cursor must be moved to reach -1. OpenItems turns -1 into
// the condition Sug<>1.
void TRikuzHarigim::openItemKinds()
{
    Tb_SugSa->Close();
    Tb_SugSa->SetSQL({QStringLiteral("SELECT CAST(NULL AS integer) AS Sug,CAST(:All AS varchar(50)) AS Teur UNION ALL "
                                     "SELECT -1,CAST(:WORegilim AS varchar(50)) UNION ALL "
                                     "SELECT Sug,Teur FROM ctSugSa WHERE LengCode=")
                          + QString::number(LangCode()),
                      QStringLiteral("ORDER BY 1 NULLS FIRST")});
    Tb_SugSa->OrederByLineNum = 1;
    Tb_SugSa->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    Tb_SugSa->ParamByName(QStringLiteral("WORegilim")).SetAsString(LangText("<Without regular>", "<ללא רגילים>"));
    Tb_SugSa->Open();
    // Regular items are left out by default.
    Tb_SugSa->Locate(QStringLiteral("Sug"), -1);
    NukListBoxNoDb4->RefreshText();
}

void TRikuzHarigim::Prepare()
{
    {
        // Silences the filter controls until the end of this block. The old value is back before
        // OpenItems below, even if one of the lists fails to open.
        const QScopedValueRollback guard(m_filling, true);
        setDefaultMonths();
        openProjects();
        openSubProjects();
        openResources();
        openItemKinds();
    }
    OpenItems();
    // Without the right the list can still be read and filtered, but the two decision buttons are
    // hidden. ApproveByDefaults, reached from the menu, checks the same right itself.
    const bool may = m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("MeasherSa"));
    SpeedButton1->setVisible(may);
    SpeedButton3->setVisible(may);
}

// Prepare runs at each show, so the months and the four lists return to their starting choices,
// while the state buttons and the check box keep theirs.
void TRikuzHarigim::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    TAnalysisGrid::Maximize(this);
    GuardedCall([this] { Prepare(); }, objectName());
}

// Takes the controls' present values. An empty code means no limit on that field.
TRikuzHarigimFilter TRikuzHarigim::Filter() const
{
    TRikuzHarigimFilter f;
    const auto code = [](TNukListBoxNoDb *box) { return box->CodeIsNull ? QString() : box->CodeText; };
    f.pr = code(NukListBoxNoDb1);
    f.tpr = code(NukListBoxNoDb2);
    f.mash = code(NukListBoxNoDb3);
    const QString kind = code(NukListBoxNoDb4);
    // Kept apart from a number, so that no choice differs from -1, the choice without regular
    // items.
    f.sugSa = kind.isEmpty() ? std::nullopt : std::optional<int>(kind.toInt());
    f.fromMonth = NukMonth1->asDateTime();
    f.toMonth = NukMonth2->asDateTime();
    f.differing = CheckBox1->isChecked();
    for (int i = 0; i < 4; ++i)
        if (RadioGroup1[i]->isChecked())
            f.state = i;
    return f;
}

// Rebuilds the whole statement for the filter, because its conditions and their parameters vary.
// Project, sub-project and item are joined strictly; unit, resource, kind, defaults and users are
// outer joins, so an item lacking one of them is still listed, with that column empty. Afterwards
// it captions the columns and returns to the item that was current.
void TRikuzHarigim::OpenItems(const TRikuzHarigimFilter &f)
{
    m_filter = f;
    QString pr, tpr, sa;
    // The current item's key is taken before the query closes, so the list can be put back on it
    // at the end.
    if (Query->Active() && !Query->IsEmpty()) {
        pr = text(*Query, "Pr");
        tpr = text(*Query, "Tpr");
        sa = text(*Query, "Sa");
    }
    // A sub-project by spaces takes its quantity from the stored totals, and others from the item
    // itself. The same expression feeds the cost, so quantity and cost agree. The cost is
    // multiplied by DoSikum, which makes it 0 for an item that is not summed.
    const QString kam = QStringLiteral("CASE WHEN t.IsSp=1 THEN k.Kam ELSE a.Kam END");
    // The shown columns first, in the summary's order.
    QStringList sql{
        QStringLiteral("SELECT (a.IsMeushar=1) as IsMeushar,(a.IsRejected=1) as IsRejected,"
                       "p.Teur as TeurPr,t.Teur as TeurTpr,t.Hoz_KblName,m.Teur as LookMash,a.MashFac,a.TimeInserted,"
                       "s.Teur as LookSug,a.Sa,a.Teur,y.Teur as LookYm,"),
        m_dm.SqlPriceAfterDiscount(QStringLiteral("a.Prc")) + QStringLiteral(" as PrcAfterHan,") + kam
            + QStringLiteral(" as Kam,") + m_dm.SqlAmount(kam, QStringLiteral("a.Prc"))
            + QStringLiteral("*CAST(a.DoSikum as int) as Shk,"),
        QStringLiteral("(a.DoHit=1) as DoHit,(a.DoHan=1) as DoHan,"
                       "(a.DoEikavon=1) as DoEikavon,(a.DoHaf=1) as DoHaf,"
                       "(a.DoMik=1) as DoMik,(a.DoSikum=1) as DoSikum,"),
        // The people by their full names where the users table has them.
        QStringLiteral("CAST(COALESCE(NULLIF(u.FullName,''),a.UserInserted) as varchar(50)) as UserNameInserted,"),
        QStringLiteral("CAST(COALESCE(NULLIF(u2.FullName,''),a.EishurSaUser,a.UserUpdated) as varchar(50)) as "
                       "UserNameUpdated,a.TimeUpdated,"),
        QStringLiteral("h5.Teur as TeurTprLeHiyuv,h5.Hoz_KblName as KblTprLeHiyuv,"),
        QStringLiteral("COALESCE(a.Mash,t.Mash) as Mash,a.Pr,a.Tpr,a.Num,a.Sug,a.Ym,a.Prc,a.KamM,")
            + m_dm.SqlDiscountPct(QStringLiteral("a")) + QStringLiteral(" as AhuzHan,"),
        QStringLiteral("(x.DoHit=1) as DfltDoHit,(x.DoEikavon=1) as DfltDoEikavon,"
                       "(x.DoMik=1) as DfltDoMik,(x.DoHaf=1) as DfltDoHaf,"
                       "(x.DoHan=1) as DfltDoHan,(x.DoSikum=1) as DfltDoSikum,"
                       "(x.IsMeushar=1) as DfltIsMeushar,"),
        QStringLiteral("CAST(u2.Email as varchar(200)) as UserNameUpdatedEmail"),
        QStringLiteral("FROM Pr p INNER JOIN Tpr t ON (p.Pr=t.Pr)"),
        QStringLiteral("INNER JOIN ctKK a ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND a.Num=t.Num)"),
        // The spaces' total quantity as the database keeps it per item,
        // rather than every contract's space rows summed at each open.
        QStringLiteral("LEFT OUTER JOIN ctKKTot k ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)"),
        QStringLiteral("LEFT OUTER JOIN YmMasad y ON (a.Ym=y.Ym)"),
        QStringLiteral("LEFT OUTER JOIN MashMasad m ON (CASE WHEN a.Mash Is Null OR a.Mash='' THEN t.Mash ELSE a.Mash "
                       "END=m.Mash)"),
        QStringLiteral("LEFT OUTER JOIN ctSugSa s ON (a.Sug=s.Sug AND s.LengCode=") + QString::number(LangCode())
            + QLatin1Char(')'),
        QStringLiteral("LEFT OUTER JOIN ctSaDflts x ON (a.Sug=x.SugSa AND t.Sug=x.SugTpr)"),
        QStringLiteral("LEFT OUTER JOIN dbkbl.Users u ON (a.UserInserted=u.UserName)"),
        QStringLiteral("LEFT OUTER JOIN dbkbl.Users u2 ON (COALESCE(a.EishurSaUser,a.UserUpdated)=u2.UserName)")};
    // The level discounts found by the codes the item keeps of itself.
    AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
    // The item is joined on the same Num as its sub-project, so this one condition limits both to
    // version 0.
    sql << QStringLiteral("WHERE t.Num=0");
    const bool allProjects = m_dm.Ui().SeesAllProjects();
    if (!allProjects)
        sql << QStringLiteral("AND p.Pr IN (SELECT up.Pr FROM dbkbl.UsersPr up WHERE up.UserName=:UserPr)");
    // An item qualifies by its creation or by its last update. The start is included and the end
    // is not.
    sql << QStringLiteral("AND ((a.TimeUpdated>= :Tar1 AND a.TimeUpdated< :Tar2) OR (a.TimeInserted>= :Tar1 AND "
                          "a.TimeInserted< :Tar2))");
    if (!f.pr.isEmpty())
        sql << QStringLiteral("AND a.Pr=:Pr");
    if (!f.tpr.isEmpty())
        sql << QStringLiteral("AND a.Tpr=:Tpr");
    if (!f.mash.isEmpty())
        sql << QStringLiteral("AND COALESCE(a.Mash,t.Mash)=:Mash");
    // An item without a defaults row compares with nulls, which is never true in SQL, so it is
    // left out here just as DiffersFromDefault leaves it unmarked.
    if (f.differing)
        sql << QStringLiteral("AND  (x.DoHit<>a.DoHit OR x.DoEikavon<>a.DoEikavon OR x.DoMik<>a.DoMik")
            << QStringLiteral("OR x.DoHaf<>a.DoHaf OR x.DoHan<>a.DoHan OR x.DoSikum<>a.DoSikum)");
    // With no kind chosen the optional is empty, both tests fail and no condition is added.
    if (f.sugSa == -1)
        sql << QStringLiteral("AND  (a.Sug<>1)");
    else if (f.sugSa && *f.sugSa > 0)
        sql << QStringLiteral("AND  (a.Sug=%1)").arg(*f.sugSa);
    static const char *const states[] = {"AND  (a.IsMeushar=1)", "AND  (a.IsRejected=1)",
                                         "AND  (a.IsMeushar=0 AND a.IsRejected=0)", ""};
    if (f.state >= 0 && f.state < 3)
        sql << QLatin1String(states[f.state]);
    // Has to stay in step with PageKeyFields, or the pages would not follow on from one another.
    sql << QStringLiteral("ORDER BY a.Pr,a.Tpr,a.Sa");
    Query->Close();
    Query->ConstSQL = true;
    Query->SetSQL(sql);
    // Parameters are set under the same tests that added their conditions above, because a
    // parameter exists only if its line is in the SQL.
    if (!allProjects)
        Query->ParamByName(QStringLiteral("UserPr")).SetAsString(m_dm.Ui().LoginUserName());
    // The to month counts to its last moment.
    const QDate from(f.fromMonth.year(), f.fromMonth.month(), 1);
    // The first day of the following month: a to month of May gives 1 June at 00:00, so an item
    // updated on 31 May at 23:59 is still in. December goes over to 1 January.
    const QDate to = QDate(f.toMonth.year(), f.toMonth.month(), 1).addMonths(1);
    Query->ParamByName(QStringLiteral("Tar1")).SetAsDateTime(QDateTime(from, QTime(0, 0)));
    Query->ParamByName(QStringLiteral("Tar2")).SetAsDateTime(QDateTime(to, QTime(0, 0)));
    if (!f.pr.isEmpty())
        Query->ParamByName(QStringLiteral("Pr")).SetAsString(f.pr);
    if (!f.tpr.isEmpty())
        Query->ParamByName(QStringLiteral("Tpr")).SetAsString(f.tpr);
    if (!f.mash.isEmpty())
        Query->ParamByName(QStringLiteral("Mash")).SetAsString(f.mash);
    Query->Open();
    // Serves two ends: it captions the fields and decides which are visible. A query column not
    // named here stays hidden but can still be read, such as the keys, the defaults and the mail
    // address.
    static const struct
    {
        const char *field, *en, *he;
    } labels[] = {{"IsMeushar", "Approved", "מאושר"},      {"IsRejected", "Refused", "מסורב"},
                  {"TeurPr", "Project", "פרויקט"},         {"TeurTpr", "Sub project", "תת פרויקט"},
                  {"Hoz_KblName", "Contractor", "שם קבלן"}, {"LookMash", "Resource", "משאב"},
                  {"MashFac", "Quantity factor", "מקדם כמות"}, {"TimeInserted", "Created", "ת. הקמה"},
                  {"LookSug", "Type", "סוג"},              {"Sa", "Item", "סעיף"},
                  {"Teur", "Description", "תאור"},         {"LookYm", "Unit", "י\"מ"},
                  {"PrcAfterHan", "Price", "מחיר"},        {"Kam", "Quantity", "כמות"},
                  {"Shk", "Cost", "עלות"},                 {"DoHit", "Indexation", "התיקרות"},
                  {"DoHan", "Discounts", "הנחות"},         {"DoEikavon", "Retention", "עכבון"},
                  {"DoHaf", "Reductions", "הפחתות"},       {"DoMik", "Advances", "מקדמות"},
                  {"DoSikum", "Summed", "לסיכום"},         {"UserNameInserted", "Entered by", "הוזן ע\"י"},
                  {"UserNameUpdated", "Updated by", "עודכן ע\"י"}, {"TimeUpdated", "Updated", "תאריך עדכון"},
                  {"TeurTprLeHiyuv", "Charged sub project", "תת פרויקט לחיוב"},
                  {"KblTprLeHiyuv", "Charged contractor", "קבלן לחיוב"}};
    QSet<QString> shown;
    for (const auto &l : labels) {
        TField &fld = Query->FieldByName(QLatin1String(l.field));
        fld.DisplayLabel = LangText(QLatin1String(l.en), QString::fromUtf8(l.he));
        shown << fld.FieldName().toLower();
    }
    for (int i = 0; i < Query->FieldCount(); ++i)
        Query->Fields(i).Visible = shown.contains(Query->Fields(i).FieldName().toLower());
    Query->FieldByName(QStringLiteral("PrcAfterHan")).DisplayFormat = QStringLiteral("#,##0.00");
    Query->FieldByName(QStringLiteral("Kam")).DisplayFormat = QStringLiteral("#,##0.00");
    Query->FieldByName(QStringLiteral("Shk")).DisplayFormat = QStringLiteral("#,##0");
    for (const char *d : {"TimeInserted", "TimeUpdated"})
        Query->FieldByName(QLatin1String(d)).DisplayFormat = QStringLiteral("dd/mm/yyyy");
    // Each contract's code layout read once for the list: the grid asks
    // for the code of every row it measures and paints.
    m_codeLayouts.clear();
    // Changes just the text shown. AsString still gives the stored code, which the update, the
    // mail and Locate rely on.
    Query->FieldByName(QStringLiteral("Sa")).OnGetText = [this](TField &sender, QString &out, bool) {
        const QString pr = text(*Query, "Pr"), tpr = text(*Query, "Tpr");
        // The null character keeps the pairs apart: project 1 with sub-project 23 and project 12
        // with sub-project 3 would otherwise share the key 123.
        const QString key = pr + QChar(0) + tpr;
        auto at = m_codeLayouts.constFind(key);
        if (at == m_codeLayouts.constEnd())
            at = m_codeLayouts.insert(key, m_dm.CodeLayoutOf(pr, tpr));
        out = FormatItemCode(*at, sender.AsString());
    };
    // The columns are laid out first, and the check box look is then given to them by field name.
    TAnalysisGrid::ShowColumns(*NukGrid1, *Query, QString());
    for (const char *flag : {"IsMeushar", "IsRejected", "DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik", "DoSikum"})
        TAnalysisGrid::ShowAsCheckBox(*NukGrid1, QLatin1String(flag));
    NukGrid1->ReadOnly = true;
    // Skipped when the list was empty before. An item that no longer passes the filter is simply
    // not found.
    if (!pr.isEmpty())
        Query->Locate(QStringLiteral("Pr;Tpr;Sa"), QVariantList{pr, tpr, sa});
}

// Stores the decision for the current row. Approval also fixes the approved cost and, in a
// contract by spaces, first brings the item's quantities up to date; a refusal leaves quantities
// and cost alone.
void TRikuzHarigim::writeDecision(bool approve)
{
    const QString pr = text(*Query, "Pr"), tpr = text(*Query, "Tpr"), sa = text(*Query, "Sa");
    // Adds the same key condition to whatever statement it gets, so the sums and both updates
    // concern the same item in version 0.
    const auto item = [&](const QString &sql) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << sql << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Num=0");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
        return q;
    };
    const bool bySpaces = approve && m_dm.IsSpaceContractOf(pr, tpr, 0);
    // Must be open before the setting below, which lasts only for the current transaction.
    // Quantities and decision are also stored together or not at all.
    DbTransaction transaction(RequireConnection(m_dm.DB));
    // The decision is not the item's change: its stamps stay its last
    // editor's. Held off for this transaction only.
    ExecSql(m_dm.DB, QStringLiteral("SELECT set_config('nuk.do_trigger','0',true)"));
    if (bySpaces) {
        // A space without its own KamM counts with its Kam. Spaces with Kam 10, 20 and 5, of which
        // only the second has a KamM, 18, give Kam 35 and KamM 10+18+5=33.
        auto sums = item(QStringLiteral("SELECT SUM(Kam) as Kam,SUM(COALESCE(KamM,Kam)) as KamM FROM ctKam"));
        sums->Open();
        auto set = item(QStringLiteral("UPDATE ctKK SET Kam=:Kam,KamM=:KamM"));
        for (const char *n : {"Kam", "KamM"}) {
            const auto v = sums->FieldByName(QLatin1String(n));
            // The sum over no space rows is null, and it is stored as null, not as zero.
            if (v.IsNull())
                set->ParamByName(QLatin1String(n)).Clear();
            else
                set->ParamByName(QLatin1String(n)).SetAsFloat(v.AsFloat());
        }
        set->ExecSQL();
    }
    // Runs after the quantities are set, because the approved cost is worked out from the stored
    // row: with KamM 33 and a price of 100 it becomes 3300. The two flags are written as
    // opposites, so an earlier refusal ends with the approval and the other way round. IsMeusharBy
    // takes the deciding user in both cases.
    auto decide = item(QStringLiteral("UPDATE ctKK SET IsMeushar=:IsMeushar,IsRejected=:IsRejected, "
                                      "IsMeusharBy=:IsMeusharBy,EmailEishurWasSent=0")
                       + (approve ? QStringLiteral(",AlutMeusheret=COALESCE(KamM,Kam)*Prc") : QString()));
    decide->ParamByName(QStringLiteral("IsMeushar")).SetAsInteger(approve ? 1 : 0);
    decide->ParamByName(QStringLiteral("IsRejected")).SetAsInteger(approve ? 0 : 1);
    decide->ParamByName(QStringLiteral("IsMeusharBy")).SetAsString(m_dm.Ui().LoginUserName());
    decide->ExecSQL();
    transaction.commit();
}

// Patches the shown row instead of reading the list again. The item therefore stays in view with
// its new state, even under the filter for items not handled, until the next open.
void TRikuzHarigim::rowDecided(bool approve)
{
    Query->StoreCurrentValue(Query->FieldByName(QStringLiteral("IsMeushar")).Index(), approve);
    Query->StoreCurrentValue(Query->FieldByName(QStringLiteral("IsRejected")).Index(), !approve);
    NukGrid1->viewport()->update();
}

// The order matters: if the write throws, neither the row nor the mail follows, so the screen and
// the recipient learn only of a stored decision.
void TRikuzHarigim::Approve()
{
    if (!Query->Active() || Query->IsEmpty())
        return;
    writeDecision(true);
    rowDecided(true);
    queueMail(ApprovalMail());
}

void TRikuzHarigim::Refuse()
{
    if (!Query->Active() || Query->IsEmpty())
        return;
    QString reason;
    // Asked before anything is written, so cancelling leaves the item as it was.
    if (!AskReason(reason))
        return;
    writeDecision(false);
    rowDecided(false);
    queueMail(RefusalMail(reason));
}

void TRikuzHarigim::queueMail(const TMail &mail)
{
    // The decision is stored whatever becomes of its mail: the user is told
    // that only the mail failed.
    try {
        MailQueue(mail);
    } catch (const std::exception &) {
        m_dm.Ui().ShowMessage(LangText("The decision was saved, but its e-mail could not be sent.",
                                       "ההחלטה נשמרה, אך לא ניתן היה לשלוח עליה דואר."));
    }
}

// Puts together the parts shared by both mails from the current row; the callers give the start of
// the subject and the closing text. Two carriage returns leave a blank line between the parts.
TRikuzHarigim::TMail TRikuzHarigim::mailBody(const QString &subjectHead, const QString &tail) const
{
    const QString cr(QChar(13)), sep = cr + cr;
    const QString prTeur = text(*Query, "TeurPr"), tprTeur = text(*Query, "TeurTpr"),
                  kbl = text(*Query, "Hoz_KblName");
    TMail mail;
    // The query takes this address from the user in EishurSaUser or, if that is null, from the one
    // who last updated the item.
    mail.to = text(*Query, "UserNameUpdatedEmail");
    // An answer to the mail goes to the person who decided.
    mail.replyTo = m_dm.GetUserEmail(m_dm.Ui().LoginUserName());
    mail.subject = subjectHead + prTeur + QStringLiteral(", ") + kbl;
    mail.body = QStringLiteral("שלום,") + sep + QStringLiteral("פרויקט: ") + prTeur + sep + QStringLiteral("תת פרויקט: ")
                + tprTeur + sep + QStringLiteral("קבלן: ") + kbl + sep + QStringLiteral("הסעיף החדש: ")
                + text(*Query, "Sa") + cr + text(*Query, "Teur") + sep + tail;
    return mail;
}

TRikuzHarigim::TMail TRikuzHarigim::ApprovalMail() const
{
    const QString user = m_dm.Ui().LoginUserName();
    return mailBody(QStringLiteral("הודעה על אישור סעיף "),
                    QStringLiteral("אושר ע\"י ") + m_dm.Ui().UserFullName(m_dm.DB, user));
}

TRikuzHarigim::TMail TRikuzHarigim::RefusalMail(const QString &reason) const
{
    const QString cr(QChar(13));
    QString why = QStringLiteral("לא אושר מהסיבות הבאות: ");
    // Each line of the reason starts on a new line below the heading: a reason of two lines gives
    // two carriage returns, each followed by its line.
    for (const QString &line : reason.split(QLatin1Char('\n')))
        why += cr + line;
    const QString user = m_dm.Ui().LoginUserName();
    return mailBody(QStringLiteral("** הודעת סרוב הוספת סעיף ** "),
                    why + cr + cr + QStringLiteral("סורב ע\"י ") + m_dm.Ui().UserFullName(m_dm.DB, user));
}

// Returns the number of items approved. It covers pending items of all the projects the user may
// see: the window's months, lists and check boxes play no part.
int TRikuzHarigim::ApproveByDefaults()
{
    // An approval round in bulk: only an approver, only in the projects the
    // approver works in.
    if (!m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("MeasherSa"))) {
        m_dm.Ui().ShowMessage(LangText("Access Forbidden. Please Contact Your System Administrator.",
                                       "הגישה אסורה. פנה למנהל המערכת לקבלת אישור כניסה."));
        throw NukAbort();
    }
    const bool allProjects = m_dm.Ui().SeesAllProjects();
    // An item is approved when the defaults for its sub-project's kind and its own kind say so.
    // With a defaults row for SugTpr 3 and SugSa 2 that has IsMeushar 1, pending items of kind 2
    // in sub-projects of kind 3 are approved; kind 4 there stays pending unless it has such a row
    // too.
    auto q = NewSpeedQuery(m_dm.DB);
    // The rows carry their stamps from the statement itself: the stamp's
    // trigger is not called for each of them.
    q->SQL << QStringLiteral("UPDATE ctKK SET IsMeushar=1,") + ItemUpdateStamps() << QStringLiteral("FROM")
           << QStringLiteral("(SELECT Pr,Tpr,b.SugSa FROM") << QStringLiteral("Tpr a") << QStringLiteral("INNER JOIN")
           << QStringLiteral("ctSaDflts b")
           << QStringLiteral("ON (a.Sug=b.SugTpr AND b.IsMeushar=1 AND a.Num=0)) x")
           << QStringLiteral("WHERE ctKK.IsMeushar=0 AND ctKK.Num=0 AND ctKK.Pr=x.Pr AND ctKK.Tpr=x.Tpr AND  "
                             "ctKK.Sug=x.SugSa")
           // Pending items only: a refused item keeps its refusal.
           << QStringLiteral("AND ctKK.IsRejected=0");
    // The same limit as in OpenItems, so a user can't approve in bulk what the list would not show
    // because of its project.
    if (!allProjects)
        q->SQL << QStringLiteral("AND ctKK.Pr IN (SELECT up.Pr FROM dbkbl.UsersPr up WHERE up.UserName=:UserPr)");
    if (!allProjects)
        q->ParamByName(QStringLiteral("UserPr")).SetAsString(m_dm.Ui().LoginUserName());
    q->ExecSQL();
    return q->RowsAffected;
}

// Needs a current row and an opener for the contract; without either it does nothing.
void TRikuzHarigim::doubleClick()
{
    if (!Query->Active() || Query->IsEmpty() || !GoToContract)
        return;
    GoToContract(text(*Query, "Pr"), text(*Query, "Tpr"));
    // The contract may have been changed meanwhile, so the list is read again, and OpenItems
    // returns to the same item if it is still listed.
    OpenItems();
}
