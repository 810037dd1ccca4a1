/*
 * Lets the user pick lines of supplier orders by how much of them has been received.
 * FillReceivedQuantities first sums the received quantity per order line into TmTmpTable, which
 * the order and line statements both join. RefreshZudevu then writes the chosen status and mode
 * into one string of each statement and reopens the orders; openLines and openNotes carry on from
 * the current order to its lines and from the current line to its notes. The AfterScroll handlers
 * run the same chain when the user moves, and m_refreshing holds them back during a rebuild. Pr
 * and Spk must be set before FormShow.
 */
#include "CopyOrder.h"

#include "DM.h"
#include "DialogParts.h"
#include "DunraUi.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/OrderRep.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

namespace Dunra {

using namespace DialogParts;

namespace {

// The lines of the orders' statement that the choices rewrite.
constexpr int kOrdersStatusLine = 10;
// Both constants count the strings of a statement from zero: 10 is the empty string after HAVING
// in SpkZudevu, 14 the second empty one before ORDER BY in Zudevu. Adding or removing a string
// above them means changing them too, or Put overwrites a live clause.
constexpr int kLinesModeLine = 14;

} // namespace

TCopyOrder::TCopyOrder(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("CopyOrder"));
    setWindowTitle(LangText("Pull items from an order", "משיכת פריטים מהזמנה"));

    // Gives one row per order, so that conditions on its lines can be written as counts in HAVING.
    // The project and supplier stand there too, which lets the replaceable string after them begin
    // with AND. The inner join leaves out orders without lines.
    SpkZudevu = table(m_dm.DB, this, "SpkZudevu",
                      {QStringLiteral("SELECT a.Pr,a.Spk,a.Num,a.Tar,a.Rem,a.Hafaka FROM"),
                       QStringLiteral("  SpkZudevu a"), QStringLiteral("INNER JOIN"), QStringLiteral("  Zudevu b"),
                       QStringLiteral("ON (a.Pr=b.Pr AND a.Num=b.SpkOrder AND a.Spk=b.Spk)"),
                       QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  TmTmpTable c"),
                       QStringLiteral("ON (b.Ord=c.Ord) WHERE a.Mevutal=0"),
                       QStringLiteral("GROUP BY a.Pr,a.Spk,a.Num,a.Tar,a.Rem,a.Hafaka"),
                       QStringLiteral("HAVING a.Pr=:Pr AND a.Spk=:Spk"), QString(), QStringLiteral("ORDER BY a.Tar")},
                      11);
    // KamNotar is ordered less received: 10 ordered and 4 received leave 6. A line without a row
    // in TmTmpTable counts as 0 received and keeps its full 10, while its KamIn stays null. The
    // left joins keep lines that have no room, sub-project or space.
    Zudevu = table(m_dm.DB, this, "Zudevu",
                   {QStringLiteral("SELECT b.*,b.Kam-COALESCE(c.KamIn,0) AS KamNotar,a.Tar AS SpkOrderTar,"
                                   "a.Rem AS SpkOrderRem,c.KamIn AS KamIn,"),
                    QStringLiteral("CAST(d.Teur AS varchar(50)) AS TeurHeder,CAST(t.Teur AS varchar(50)) AS "
                                   "TeurTprLeHiyuv,CAST(s.Teur AS varchar(50)) AS TeurSp FROM"),
                    QStringLiteral("  SpkZudevu a"), QStringLiteral("INNER JOIN"), QStringLiteral("  Zudevu b"),
                    QStringLiteral("ON (a.Pr=b.Pr AND a.Num=b.SpkOrder AND a.Spk=b.Spk)"),
                    QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  TmTmpTable c"), QStringLiteral("ON (b.Ord=c.Ord)"),
                    QStringLiteral("LEFT OUTER JOIN mxHadarimInDegem d ON (b.Pr=d.Pr AND b.Degem=d.Degem AND "
                                   "b.Heder=d.Heder)"),
                    QStringLiteral("LEFT OUTER JOIN Tpr t ON (b.Pr=t.Pr AND b.TprLeHiyuv=t.Tpr AND t.Num=0)"),
                    QStringLiteral("LEFT OUTER JOIN tkzSp s ON (b.Pr=s.Pr AND b.Sp=s.Sp)"),
                    QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Mevutal=0"), QString(),
                    QString(), QStringLiteral("ORDER BY b.Ord")},
                   15);
    Tm = table(m_dm.DB, this, "Tm",
               {QStringLiteral("SELECT a.Tm,a.Tar FROM Tm a INNER JOIN TmDet b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND "
                               "a.Tm=b.Tm)"),
                QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND b.Ord=:Ord"), QStringLiteral("ORDER BY a.Tar")},
               2);
    m_dsOrders = new TDataSource(this, SpkZudevu);
    m_dsLines = new TDataSource(this, Zudevu);
    m_dsNotes = new TDataSource(this, Tm);

    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(m_dsOrders);
    NukGrid1->ReadOnly = true;
    NukGrid1->AddColumn(QStringLiteral("Num"), LangText("Supplier order", "הזמנת ספק"), 80);
    NukGrid1->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 90);
    NukGrid1->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 300);
    NukGrid1->ApplyColumns();
    top->addWidget(NukGrid1, 1);
    auto *choices = new QVBoxLayout;
    // The texts must stay in the order of TStatus, since the checked id is compared with its
    // values; RadioGroup2 depends on TMode in the same way.
    RadioGroup1 = radioGroup(LangText("Status", "סטטוס"),
                             {LangText("Open", "פתוחות"), LangText("Open + partly covered", "פתוחות + מכוסות חלקית"),
                              LangText("Closed", "סגורות"), LangText("All", "הכל")},
                             m_status, this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup2 = radioGroup(LangText("Order items", "פירטי הזמנה"),
                             {LangText("By supplier order", "לפי הזמנת ספק"), LangText("All", "כולם")}, m_mode, this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    Button1 = new QPushButton(LangText("Show order", "הצג הזמנה"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    choices->addWidget(RadioGroup1);
    choices->addWidget(RadioGroup2);
    choices->addWidget(Button1, 0, Qt::AlignLeading);
    choices->addStretch(1);
    top->addLayout(choices);
    root->addLayout(top, 1);

    auto *middle = new QHBoxLayout;
    NukGrid2 = new TNukGrid(this);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->SetDataSource(m_dsLines);
    NukGrid2->ReadOnly = true;
    NukGrid2->Options |= dgMultiSelect | dgRowSelect;
    NukGrid2->AddColumn(QStringLiteral("SpkOrder"), LangText("Supplier order", "הזמנת ספק"), 70);
    NukGrid2->AddColumn(QStringLiteral("Ord"), LangText("Order", "הזמנה"), 60);
    NukGrid2->AddColumn(QStringLiteral("ItemSpk"), LangText("Item", "פריט"), 80);
    NukGrid2->AddColumn(QStringLiteral("ItemSpkTeur"), LangText("Description", "תאור"), 200);
    NukGrid2->AddColumn(QStringLiteral("ItemSpkYm"), LangText("Unit", "יח'"), 50);
    NukGrid2->AddColumn(QStringLiteral("Kam"), LangText("Quantity", "כמות"), 60);
    NukGrid2->AddColumn(QStringLiteral("KamNotar"), LangText("Remaining", "כמות נותרת"), 70);
    NukGrid2->AddColumn(QStringLiteral("Prc"), LangText("Price", "מחיר"), 70);
    NukGrid2->AddColumn(QStringLiteral("TeurHeder"), LangText("Room", "חדר"), 70);
    NukGrid2->AddColumn(QStringLiteral("RemAtar"), LangText("Site remarks", "הערות אתר"), 120);
    NukGrid2->AddColumn(QStringLiteral("Rem"), LangText("Supplier item remarks", "הערות לפריט ספק"), 120);
    NukGrid2->AddColumn(QStringLiteral("TeurTprLeHiyuv"), LangText("Charged sub-project", "תת פרויקט לחיוב"), 100);
    NukGrid2->AddColumn(QStringLiteral("TeurSp"), LangText("Space", "חלל"), 80);
    NukGrid2->ApplyColumns();
    middle->addWidget(NukGrid2, 1);
    NukGrid3 = new TNukGrid(this);
    NukGrid3->setObjectName(QStringLiteral("NukGrid3"));
    NukGrid3->SetDataSource(m_dsNotes);
    NukGrid3->ReadOnly = true;
    NukGrid3->AddColumn(QStringLiteral("Tm"), LangText("Note", "תעודה"), 70);
    NukGrid3->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 80);
    NukGrid3->ApplyColumns();
    NukGrid3->setFixedWidth(180);
    middle->addWidget(NukGrid3);
    root->addLayout(middle, 2);

    auto *bottom = new QHBoxLayout;
    SpeedButton1 = new TSpeedButton(LangText("Select all", "בחר הכל"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    BitBtn2 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    bottom->addWidget(SpeedButton1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn1);
    bottom->addStretch(1);
    root->addLayout(bottom);

    // idClicked comes from a user's click and not from setChecked, so code that calls SetStatus or
    // SetMode has to call RefreshZudevu itself.
    connect(m_status, &QButtonGroup::idClicked, this, [this](int) { RefreshZudevu(); });
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int) { RefreshZudevu(); });
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SelectAll(); });
    connect(BitBtn2, &QAbstractButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn1, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(Button1, &QAbstractButton::clicked, this, [this] { Button1Click(); });
    // The lines follow the current order (by order), the notes the current
    // line.
    SpkZudevu->AfterScroll = [this](TDataSet &) {
        // In the AllLines mode the lines do not depend on the current order, so moving among the
        // orders leaves them and their marks alone.
        if (!m_refreshing && Mode() == ByOrder)
            openLines();
    };
    Zudevu->AfterScroll = [this](TDataSet &) {
        if (!m_refreshing)
            openNotes();
    };
}

// checkedId is -1 when no button is checked; the switches in RefreshZudevu then add no status
// condition.
int TCopyOrder::Status() const { return m_status->checkedId(); }
int TCopyOrder::Mode() const { return m_mode->checkedId(); }

void TCopyOrder::SetStatus(int item)
{
    if (auto *b = m_status->button(item))
        b->setChecked(true);
}

void TCopyOrder::SetMode(int item)
{
    if (auto *b = m_mode->button(item))
        b->setChecked(true);
}

// Leaves one row per order line that some note line points at: note lines of 3 and 4 for the same
// Ord give KamIn 7. An order line without a row was never received, which the statements test as
// c.Ord IS NULL. The sums are a snapshot, so later changes to notes show only after another call.
void TCopyOrder::FillReceivedQuantities()
{
    CreateTempTable(m_dm.DB, QStringLiteral("TmTmpTable"), QStringLiteral("Ord integer, KamIn double precision"),
                    QStringLiteral("Ord"));
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("INSERT INTO TmTmpTable (Ord,KamIn)")
           << QStringLiteral("SELECT Ord,SUM(Kam) AS KamIn FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Ord IS NOT NULL "
                             "GROUP BY Ord");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    q->ExecSQL();
    // Joined with the orders' lines next: the planner needs its size.
    AnalyzeTempTable(m_dm.DB, QStringLiteral("TmTmpTable"));
}

void TCopyOrder::FormShow()
{
    FillReceivedQuantities();
    m_prevent = GetSetupValue(m_dm.DB, QStringLiteral("PreventOrdWoKamToTM")).toBool();
    // Under the setting closed orders may not be pulled, so the choice that mixes them with the
    // others is taken away. Closed itself stays for viewing and is refused in BitBtn2Click.
    if (auto *all = m_status->button(All)) {
        all->setVisible(!m_prevent);
        all->setEnabled(!m_prevent);
    }
    // Also leaves All if it was checked before being hidden; the refresh must follow, because
    // setting the status does not start one.
    SetStatus(Open);
    RefreshZudevu();
}

int TCopyOrder::Execute()
{
    FormShow();
    // Maximised, also where no window manager places windows.
    if (QScreen *s = parentWidget() ? parentWidget()->screen() : screen())
        setGeometry(s->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TCopyOrder::openLines()
{
    Zudevu->Close();
    Zudevu->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    Zudevu->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    // The statement holds :Num only after RefreshZudevu has run in this mode, so a mode change
    // must go through there first. Without a current order -1 is passed, as the parameter still
    // needs a value.
    if (Mode() == ByOrder)
        Zudevu->ParamByName(QStringLiteral("Num"))
            .SetAsInteger(SpkZudevu->Active() && !SpkZudevu->IsEmpty()
                              ? SpkZudevu->FieldByName(QStringLiteral("Num")).AsInteger()
                              : -1);
    Zudevu->Open();
    NukGrid2->ClearSelectedRows();
    // Called directly so that the notes are also brought up to date when the new list of lines is
    // empty.
    openNotes();
}

void TCopyOrder::openNotes()
{
    // In the Open status no listed line has been received, so there are no notes to look up.
    // isVisibleTo is used because FormShow runs before exec: isVisible would be false for the grid
    // as long as the dialog itself is not shown.
    if (!NukGrid3->isVisibleTo(this) && Status() == Open) {
        Tm->Close();
        return;
    }
    Tm->Close();
    Tm->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    Tm->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    Tm->ParamByName(QStringLiteral("Ord"))
        .SetAsInteger(Zudevu->Active() && !Zudevu->IsEmpty() ? Zudevu->FieldByName(QStringLiteral("Ord")).AsInteger()
                                                              : -1);
    Tm->Open();
}

void TCopyOrder::RefreshZudevu()
{
    const int status = Status();
    // Has to come before the lines are opened, since openNotes looks at the visibility of this
    // grid.
    NukGrid3->setVisible(status != Open);
    {
        // One row is enough to know that some order line of this supplier has a room; if none has,
        // the room column is hidden. The test ignores the status, so the column does not come and
        // go with the choices.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Pr FROM Zudevu WHERE Pr=:Pr AND Spk=:Spk AND Heder IS NOT NULL LIMIT 1");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
        q->Open();
        if (auto *c = NukGrid2->ColumnByField(QStringLiteral("TeurHeder")))
            NukGrid2->SetColumnVisible(c->Index(), !q->Eof());
    }
    // Remembers the order number rather than a bookmark, because the statement is about to change
    // and the row may move or vanish.
    const QVariant num = SpkZudevu->Active() && !SpkZudevu->IsEmpty()
                             ? SpkZudevu->FieldByName(QStringLiteral("Num")).Value()
                             : QVariant();
    // From here until the orders are open and positioned, the handlers must not open lines or
    // notes from half-changed statements.
    m_refreshing = true;
    Tm->Close();
    SpkZudevu->Close();
    Zudevu->Close();
    // Compares the number of lines with the number of fully received ones. With three lines, one
    // received 10 of 10, one 5 of 8 and one not at all, the counts are 3 and 1, so the order is
    // not closed. For the third line KamIn is null, the comparison is not true, and the line is
    // not counted.
    static const char *const fullyReceived = "COUNT(b.Pr)=COUNT(CASE WHEN b.Kam<=c.KamIn THEN c.Ord ELSE NULL END)";
    QString orders;
    switch (status) {
    case Open: orders = QStringLiteral("AND COUNT(c.Ord)=0"); break;
    case OpenOrPartly: orders = QStringLiteral("AND NOT (%1)").arg(QLatin1String(fullyReceived)); break;
    case Closed: orders = QStringLiteral("AND %1").arg(QLatin1String(fullyReceived)); break;
    // All adds nothing; the empty string still has to be put, to wipe the condition of the
    // previous choice.
    default: break;
    }
    SpkZudevu->SQL.Put(kOrdersStatusLine, orders);
    QString lines;
    // Two filters work together here: the line's own state, and the state of its order through the
    // IN list. Under Closed, a fully received line is still left out when another line of its
    // order is outstanding. HAVING 1=1 is there so that the orders condition can follow with its
    // leading AND, or be empty for All.
    if (Mode() == AllLines) {
        switch (status) {
        case Open: lines = QStringLiteral("AND c.Ord IS NULL"); break;
        case OpenOrPartly: lines = QStringLiteral("AND (c.Ord IS NULL OR b.Kam>c.KamIn)"); break;
        case Closed: lines = QStringLiteral("AND (NOT (c.Ord IS NULL OR b.Kam>c.KamIn))"); break;
        default: break;
        }
        // Only the lines of the orders the status lists.
        lines += QStringLiteral(" AND b.SpkOrder IN (SELECT a.Num FROM SpkZudevu a INNER JOIN Zudevu b ON (a.Pr=b.Pr "
                                "AND a.Num=b.SpkOrder AND a.Spk=b.Spk) LEFT OUTER JOIN TmTmpTable c ON (b.Ord=c.Ord) "
                                "WHERE a.Mevutal=0 AND a.Pr=:Pr AND a.Spk=:Spk GROUP BY a.Num HAVING 1=1 ") +
                 orders + QLatin1Char(')');
    } else
        lines = QStringLiteral("AND a.Num=:Num");
    Zudevu->SQL.Put(kLinesModeLine, lines);
    if (auto *c = NukGrid2->ColumnByField(QStringLiteral("SpkOrder")))
        NukGrid2->SetColumnVisible(c->Index(), Mode() == AllLines);
    SpkZudevu->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    SpkZudevu->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    SpkZudevu->Open();
    // num is invalid on the first opening and after an empty list; there is then nothing to return
    // to.
    if (num.isValid())
        SpkZudevu->Locate(QStringLiteral("Num"), num);
    // Lowered only after Locate, whose move would otherwise open the lines once more than the call
    // below.
    m_refreshing = false;
    openLines();
}

void TCopyOrder::SelectAll()
{
    if (!Zudevu->Active())
        return;
    const TBookmark at = Zudevu->GetBookmark();
    // Keeps the walk from running the notes query for each row. The cursor ends on the line it
    // started from, so the open notes still belong to it.
    m_refreshing = true;
    for (Zudevu->First(); !Zudevu->Eof(); Zudevu->Next())
        NukGrid2->SelectCurrentRow();
    Zudevu->GotoBookmark(at);
    m_refreshing = false;
}

QList<TBookmark> TCopyOrder::Picked() const
{
    // Without a marked row the current row is the pick.
    if (NukGrid2->SelectedRows().isEmpty() && Zudevu->Active() && !Zudevu->IsEmpty())
        return {Zudevu->GetBookmark()};
    return NukGrid2->SelectedRows();
}

void TCopyOrder::BitBtn2Click()
{
    // Ends as Cancel, so the caller of Execute does not go on to read Picked as after an OK.
    if (m_prevent && Status() == Closed) {
        m_dm.Ui().ShowMessage(QStringLiteral("לא ניתן למשוך הזמנות סגורות"));
        reject();
        return;
    }
    accept();
}

void TCopyOrder::Button1Click()
{
    if (!SpkZudevu->Active() || SpkZudevu->IsEmpty())
        return;
    PreviewSupplierOrder(m_dm, Pr, Spk, int(SpkZudevu->FieldByName(QStringLiteral("Num")).AsInteger()), Button1);
}

void TCopyOrder::PreviewSupplierOrder(TDM &dm, const QString &pr, int spk, int num, QAbstractButton *button)
{
    if (PreviewOrderHook) {
        PreviewOrderHook(num);
        return;
    }
    if (button)
        button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor puts the cursor and the button back on every way out, exceptions included. It
    // is declared before the report, so it runs after the report is destroyed. QPointer turns null
    // if the button is deleted while the preview is up.
    struct Back {
        QPointer<QAbstractButton> b;
        ~Back()
        {
            QApplication::restoreOverrideCursor();
            if (b)
                b->setEnabled(true);
        }
    } back{button};
    TOrderRep rep(dm.DB);
    rep.UserName = dm.Ui().UserName();
    rep.HasRight = [&dm](const QString &right) { return dm.Ui().HasRight(dm.DB, right); };
    // The condition brings in the three parameters that the next lines fill, so it has to be set
    // first.
    rep.SetCondition(QStringLiteral("a.SpkOrder=:Num AND a.Pr=:Pr AND a.Spk=:Spk"));
    rep.Query->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    rep.Query->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    rep.Query->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    rep.PreviewOrders();
}

void TCopyOrder::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        SelectAll();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Dunra
