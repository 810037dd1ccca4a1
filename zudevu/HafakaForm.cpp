/*
 * Turns approved site-order lines into supplier orders. The first dialog lists the producible
 * lines, the user marks some, Produce writes the run, its orders and the lines' stamps in one
 * transaction, and the second dialog shows that run for remarks, deletion and printing. Both
 * dialogs work on the data module's one Tb_Zudevu: OpenRun gives it another condition and ties it
 * to the run's orders, CloseRun unties it, and BuildSelection must follow before the selection
 * list is right again. LastHafaka carries the run's number from Produce to the review.
 */
#include "HafakaForm.h"
#include <QHash>

#include "DM.h"
#include "ZudevuQuery.h"
#include "ZudevuUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/NumberRange.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/GetUserStr.h"
#include "ui/grid/NukColumn.h"
#include "core/lib/ControlHelpers.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/OrderRep.h"

#include <QApplication>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace Zudevu {

namespace {

// The numbers as a PostgreSQL array literal; only integers go into it.
QString ordArray(const QList<int> &ords)
{
    // The numbers 12 and 15 give "{12,15}"; an empty list gives "{}", which matches no row.
    QStringList parts;
    for (const int ord : ords)
        parts << QString::number(ord);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// One text parameter carries a list of any length, hence the cast to integer[]. A query that uses
// this must give Zudevu the alias a.
const char *const kOrdsIn = "a.Ord = ANY(CAST(:Ords AS integer[]))";

// The lines that may be produced: new (nothing received, no supplier
// order), approved twice, with a price and a supplier, not a model's.
QString producibleCondition()
{
    // BuildSelection filters the list with this text and Produce tests the locked lines with it
    // again, so a change here alters both alike. Both queries must offer the aliases it names.
    return TZudevuQuery::StatusIs(1)
           + QStringLiteral(" AND a.Meushar=1 AND a.MeusharZiud=1 AND a.Prc IS NOT NULL AND a.Spk IS NOT NULL "
                            "AND a.Degem IS NULL");
}

} // namespace

// Builds the widgets and hooks only; the choices and the lines are loaded in showEvent.
THafakaForm::THafakaForm(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("HafakaForm"));
    setWindowTitle(QStringLiteral("הפקת הזמנות ספק"));
    setLayoutDirection(Qt::RightToLeft);
    // Both tables take the data module's database and session names, so they work on the program's
    // one connection and see what Produce writes there.
    auto table = [this](const char *name, const char *tableName) {
        auto *t = new TNukTable(this);
        t->setObjectName(QLatin1String(name));
        t->DatabaseName = m_dm.DB->DatabaseName;
        t->SessionName = m_dm.DB->SessionName;
        t->SetTableName(QLatin1String(tableName));
        t->SetManualUpdateObj(false);
        return t;
    };
    tb_SpkZudevu = table("tb_SpkZudevu", "SpkZudevu");
    Tb_Hafaka = table("Tb_Hafaka", "SpkZudevuHafakot");
    Ds_SpkZudevu = new TDataSource(this, tb_SpkZudevu);

    auto *layout = new QVBoxLayout(this);
    auto *choices = new QHBoxLayout;
    NukListBoxNoDb1 = new QComboBox(this);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    NukListBoxNoDb2 = new QComboBox(this);
    NukListBoxNoDb2->setObjectName(QStringLiteral("NukListBoxNoDb2"));
    choices->addWidget(new QLabel(QStringLiteral("פרויקט"), this));
    choices->addWidget(NukListBoxNoDb1, 1);
    choices->addWidget(new QLabel(QStringLiteral("ספק"), this));
    choices->addWidget(NukListBoxNoDb2, 1);
    BitBtn1 = new QPushButton(QStringLiteral("בחר הכל"), this);
    BitBtn2 = new QPushButton(QStringLiteral("נקה הכל"), this);
    choices->addWidget(BitBtn1);
    choices->addWidget(BitBtn2);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    choices->addWidget(new QLabel(QStringLiteral("סה\"כ"), this));
    choices->addWidget(Edit1);
    layout->addLayout(choices);

    NukGrid2 = new TNukGrid(this);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    // With multi-select the marked rows, not the current one, are what SelectedOrds collects for
    // production.
    NukGrid2->Options = dgTitles | dgRowSelect | dgMultiSelect;
    NukGrid2->SetDataSource(m_dm.Ds_Zudevu);
    const std::pair<const char *, const char *> columns[] = {
        {"LookSpk", "ספק"},        {"IsPortal", "פורטל"},   {"LookPr", "פרויקט"}, {"ItemSpk", "פריט ספק"},
        {"ItemSpkTeur", "תאור"},   {"ItemSpkYm", "יחידה"}, {"Kam", "כמות"},      {"Prc", "מחיר"},
        {"Rem", "הערה"},           {"Ord", "דרישה"},       {"Cal_alut", "עלות"}, {"LeHafaka", "להפקה"}};
    for (const auto &[field, title] : columns)
        NukGrid2->AddColumn(QLatin1String(field), QString::fromUtf8(title), 90);
    // The titles tell what a column holds; the portal column when its
    // orders leave.
    NukGrid2->ShowColHint = true;
    if (TnukColumn *portal = NukGrid2->ColumnByField(QStringLiteral("IsPortal")))
        portal->Hint = QStringLiteral("הזמנות פורטל נשלחות אוטומטית לאחר 10 דקות");
    NukGrid2->ApplyColumns();
    // Marked lines white on navy, the others black on white: what will be
    // ordered stands out whatever row is current.
    NukGrid2->OnDrawColumnCell = [](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                    TGridDrawState state) {
        // The grid marks the selected rows it paints; the current row is
        // the dataset's own.
        TDataSet *ds = grid.DataSet();
        const bool marked = (state & gdSelected)
                            || (grid.CurrentRec && ds && grid.SelectedRows().contains(ds->GetBookmark()));
        grid.Canvas().Brush = marked ? QColor(0, 0, 0x80) : QColor(Qt::white);
        grid.Canvas().FontColor = marked ? QColor(Qt::white) : QColor(Qt::black);
        // The background is painted before the default drawing, which then puts the cell's content
        // over it.
        grid.Canvas().Painter->fillRect(rect, grid.Canvas().Brush);
        grid.Canvas().Painter->setPen(grid.Canvas().FontColor);
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(QStringLiteral("עדכון הערה"), this, [this] {
        // An exception must not escape from a slot into Qt's event loop. NukAbort ends silently
        // because its message was already shown; other errors are shown here.
        try {
            AskLineRemark();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    });
    NukGrid2->FormPopupMenu = PopupMenu1;
    // Kept as a replaceable function, so AskLineRemark doesn't depend on the dialog. A result
    // other than 1 counts as a cancel and leaves the remark untouched.
    AskRemark = [this](QString &remark) {
        TGetUserStrResult answer;
        GetUserStrForm()->Execute(QStringLiteral("עדכון הערה"), QStringLiteral("הערה"), answer, remark, false,
                                  QString(), false);
        if (answer.ModalResult != 1)
            return false;
        remark = answer.Text;
        return true;
    };
    NukGrid2->OnCellClick = [this](TnukColumn &) { Edit1->setText(SelectionTotalText(SelectedOrds())); };
    layout->addWidget(NukGrid2, 1);

    auto *buttons = new QHBoxLayout;
    BitBtn3 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn5 = new QPushButton(QStringLiteral("ביטול"), this);
    buttons->addStretch();
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn5);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn5, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runClicked(); });
    // SelectCurrentRow marks the row the dataset stands on, so marking the whole list means
    // walking it from first to last. The total is worked out once, after the walk.
    auto selectAll = [this](bool on) {
        TDataSet &ds = *m_dm.Tb_Zudevu;
        NukGrid2->ClearSelectedRows();
        if (on)
            for (ds.First(); !ds.Eof(); ds.Next())
                NukGrid2->SelectCurrentRow();
        Edit1->setText(SelectionTotalText(SelectedOrds()));
    };
    connect(BitBtn1, &QPushButton::clicked, this, [selectAll] { selectAll(true); });
    connect(BitBtn2, &QPushButton::clicked, this, [selectAll] { selectAll(false); });
    auto choiceChanged = [this] {
        // Filling the combo boxes fires this signal too. Without the guard, fillChoices would
        // overwrite the remembered choices with the first entry and reload the lines on the way.
        if (m_loading)
            return;
        ChosenPr = NukListBoxNoDb1->currentData().toString();
        ChosenSpk = NukListBoxNoDb2->currentData().toInt();
        BuildSelection();
    };
    connect(NukListBoxNoDb1, &QComboBox::currentIndexChanged, this, choiceChanged);
    connect(NukListBoxNoDb2, &QComboBox::currentIndexChanged, this, choiceChanged);
    // Made after Ds_SpkZudevu, because the review's constructor binds its grid to that source.
    Review = new THafakaForm2(m_dm, *this);
    FillAvailableScreen(this);
    setWindowState(Qt::WindowMaximized);
}

THafakaForm::~THafakaForm() = default;

// Reloads Tb_Zudevu for the chosen project and supplier. An empty project or supplier 0 means no
// restriction to one. The old marks and the total are dropped, as they belong to the former rows.
void THafakaForm::BuildSelection()
{
    TZudevuQuery &q = *m_dm.Tb_Zudevu;
    q.Close();
    // Produce reads its lines in the same descending order of supplier, project and line, so
    // running order numbers follow the list the user saw.
    q.Descending = true;
    q.SetIndexFieldNames(QStringLiteral("Spk;Pr;Ord"));
    QString condition;
    // With either right the list keeps only lines whose item and supplier stand in HozComp, in
    // HozPr for the line's own project, or in a HozMisgeret with Closed=0. The outer parentheses
    // keep the ORs together when further conditions are joined with AND.
    if (m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("ZudevuSugHozOnly"))
        || m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("AllowHozZudevu")))
        condition = QStringLiteral(
            "(EXISTS (SELECT 1 FROM HozComp hc WHERE hc.Item=a.ItemSpk AND hc.Spk=a.Spk) OR EXISTS (SELECT 1 FROM "
            "HozPr hp WHERE hp.Item=a.ItemSpk AND hp.Spk=a.Spk AND hp.Pr=a.Pr) OR EXISTS (SELECT 1 FROM HozMisgeret "
            "m INNER JOIN HozMisgeretDet d ON (m.Spk=d.Spk AND m.Num=d.Num) WHERE m.Closed=0 AND d.Item=a.ItemSpk "
            "AND d.Spk=a.Spk))");
    // Puts " AND " in front only when there is text already, so whichever condition comes first
    // starts the text correctly.
    auto add = [&condition](const QString &c) { condition += (condition.isEmpty() ? QString() : QStringLiteral(" AND ")) + c; };
    if (m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("DontHafakaForNotLeHafaka")))
        add(QStringLiteral("a.LeHafaka=1"));
    if (ChosenSpk != 0)
        add(QStringLiteral("a.Spk=:SelSpk"));
    // A chosen project comes from a list already cut by ProjectCondition; with none chosen, the
    // same limit has to be put into the query itself, or lines of projects closed to the user
    // would show.
    if (!ChosenPr.isEmpty())
        add(QStringLiteral("a.Pr=:SelPr"));
    else
        add(QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE ") + m_dm.ProjectCondition() + QLatin1Char(')'));
    add(producibleCondition());
    q.SetCondition(condition);
    // Each parameter is set under the same test that put its name into the condition, and after
    // SetCondition, which brings the name into the query.
    if (ChosenSpk != 0)
        q.ParamByName(QStringLiteral("SelSpk")).SetAsInteger(ChosenSpk);
    if (!ChosenPr.isEmpty())
        q.ParamByName(QStringLiteral("SelPr")).SetAsString(ChosenPr);
    q.Open();
    if (NukGrid2) {
        NukGrid2->ClearSelectedRows();
        // A column that would repeat one value in each row is hidden: the supplier when one is
        // chosen, and likewise the project below.
        if (TnukColumn *c = NukGrid2->ColumnByField(QStringLiteral("LookSpk")))
            c->Visible = ChosenSpk == 0;
        if (TnukColumn *c = NukGrid2->ColumnByField(QStringLiteral("LookPr")))
            c->Visible = ChosenPr.isEmpty();
        NukGrid2->ApplyColumns();
    }
    Edit1->clear();
}

// Reads the numbers by moving the shared dataset to each marked row, then returns to the row it
// stood on. Bookmarks that are no longer valid are skipped, and a closed dataset gives an empty
// list.
QList<int> THafakaForm::SelectedOrds() const
{
    QList<int> ords;
    TDataSet &ds = *m_dm.Tb_Zudevu;
    if (!ds.Active())
        return ords;
    const TBookmark here = ds.GetBookmark();
    for (const TBookmark b : NukGrid2->SelectedRows()) {
        if (!ds.BookmarkValid(b))
            continue;
        ds.GotoBookmark(b);
        ords << int(ds.FieldByName(QStringLiteral("Ord")).AsInteger());
    }
    if (ds.BookmarkValid(here))
        ds.GotoBookmark(here);
    return ords;
}

// Fewer than two lines give an empty text. Otherwise the database sums the stored quantity times
// price: 100 at 12.25 and 3 at 3.5 make 1225 + 10.5 = 1235.5, which is rounded to 1236 and shown
// as "1,236".
QString THafakaForm::SelectionTotalText(const QList<int> &ords) const
{
    if (ords.size() < 2)
        return QString();
    auto q = CreateSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT SUM(a.Kam*a.Prc) as Total FROM Zudevu a WHERE ") + QLatin1String(kOrdsIn);
    q->ParamByName(QStringLiteral("Ords")).SetAsString(ordArray(ords));
    q->Open();
    // Halves away from zero, as amounts are rounded everywhere.
    const double total = q->FieldByName(QStringLiteral("Total")).AsFloat();
    return FormatFloatPattern(QStringLiteral("#,###"), std::round(total));
}

// Produce tests only for 1, which means one running series of order numbers; other values mean a
// series for each project and supplier. A Setup without a row counts as 0.
int THafakaForm::GetSpkOrderFormat() const
{
    try {
        auto q = CreateSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT SpkOrderFormat FROM Setup");
        q->Open();
        return q->Eof() ? 0 : int(q->FieldByName(QStringLiteral("SpkOrderFormat")).AsInteger());
    } catch (const std::exception &) {
        return 0;
    }
}

// Produces the given lines as one run, all or nothing, and returns the run's number. 0 means
// nothing was produced: the list was empty, a line was refused or a statement failed.
int THafakaForm::Produce(const QList<int> &ords)
{
    if (ords.isEmpty())
        return 0;
    TDatabase *db = m_dm.DB;
    const QString user = m_dm.Ui().UserName();
    struct Line
    {
        int ord;
        QString pr;
        int spk;
    };
    QList<Line> lines;
    int hafaka = 0;
    try {
        // An exception before commit leaves this scope uncommitted, so the run, its orders and the
        // stamps stand or fall together.
        DbTransaction transaction(RequireConnection(db));
        // Lock the lines, then look at them again: another run may have
        // produced one of them since the list was read.
        auto lock = CreateSpeedQuery(db);
        // Locking in ascending order makes two runs with common lines wait for each other instead
        // of deadlocking. The test is a separate statement so that, at PostgreSQL's default
        // isolation, it sees what the other run committed during the wait.
        lock->SQL << QStringLiteral("SELECT a.Ord FROM Zudevu a WHERE ") + QLatin1String(kOrdsIn)
                         + QStringLiteral(" ORDER BY a.Ord FOR UPDATE");
        lock->ParamByName(QStringLiteral("Ords")).SetAsString(ordArray(ords));
        lock->Open();
        auto check = CreateSpeedQuery(db);
        // The test is a result column and not a filter, so a changed line still comes back and can
        // be named in the message, while a deleted one is told apart by not coming back at all.
        check->SQL << QStringLiteral("SELECT a.Ord,a.Pr,a.Spk,CASE WHEN ") + producibleCondition()
                          + QStringLiteral(" THEN 1 ELSE 0 END as Ok FROM Zudevu a LEFT OUTER JOIN ")
                          + TZudevuQuery::ReceiptsSql(TZudevuQuery::TReceipts::Full)
                          + QStringLiteral(" ON (a.Pr=c.Pr AND a.Spk=c.Spk AND a.Ord=c.Ord) LEFT OUTER JOIN SpkZudevu "
                                           "s ON (a.Pr=s.Pr AND a.Spk=s.Spk AND a.SpkOrder=s.Num) WHERE ")
                          + QLatin1String(kOrdsIn) + QStringLiteral(" ORDER BY a.Spk DESC,a.Pr DESC,a.Ord DESC");
        check->ParamByName(QStringLiteral("Ords")).SetAsString(ordArray(ords));
        check->Open();
        QList<int> found;
        for (; !check->Eof(); check->Next()) {
            const int ord = int(check->FieldByName(QStringLiteral("Ord")).AsInteger());
            found << ord;
            if (check->FieldByName(QStringLiteral("Ok")).AsInteger() != 1)
                throw NukError(QStringLiteral("הדרישה %1 הופקה או שונתה בינתיים. לא הופקו הזמנות.").arg(ord));
            lines.append({ord, check->FieldByName(QStringLiteral("Pr")).AsString(),
                          int(check->FieldByName(QStringLiteral("Spk")).AsInteger())});
        }
        // The rows found are locked and can't vanish any more, so a number absent here was deleted
        // before the lock.
        for (const int ord : ords)
            if (!found.contains(ord))
                throw NukError(QStringLiteral("הדרישה %1 נמחקה בינתיים. לא הופקו הזמנות.").arg(ord));

        const bool running = GetSpkOrderFormat() == 1;
        const QDateTime now = ServerNow(db);
        // Drops the milliseconds: 14:05:09.734 becomes 14:05:09. The orders and their lines get
        // this same value, while the run's own row is given the time in full.
        const QDateTime tar(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
        // The run's number and its orders' numbers are held until the run
        // is written, so a run of another user meanwhile takes the next ones.
        tb_SpkZudevu->Close();
        // The filter is true for no row. The table serves here only as the dataset handed to the
        // numbering helpers; OpenRun sets its real filter later.
        tb_SpkZudevu->SetWhereFilter(QStringLiteral("1=0"));
        tb_SpkZudevu->SetCachedUpdates(true);
        hafaka = int(NextFieldNumberFor(QStringLiteral("SpkZudevuHafakot"), QStringLiteral("Hafaka"), QString(),
                                        *tb_SpkZudevu));
        auto run = CreateSpeedQuery(db);
        run->SQL << QStringLiteral("INSERT INTO SpkZudevuHafakot (Hafaka,DateTime) VALUES (:Hafaka,:DateTime)");
        run->ParamByName(QStringLiteral("Hafaka")).SetAsInteger(hafaka);
        run->ParamByName(QStringLiteral("DateTime")).SetAsDateTime(now);
        run->ExecSQL();

        struct Order
        {
            QString pr;
            int spk, num;
            QList<int> ords;
        };
        QList<Order> orders;
        for (const Line &l : lines) {
            if (!orders.isEmpty() && orders.last().pr == l.pr && orders.last().spk == l.spk)
                orders.last().ords << l.ord;
            else
                orders.append({l.pr, l.spk, 0, {l.ord}});
        }
        // Running numbers go to the orders in the list's order, one after
        // the other; otherwise each (project, supplier) pair has its own.
        if (running) {
            // One block is reserved for the whole run: with 501 as the first number, three orders
            // get 501, 502 and 503.
            const qint64 first = ReserveNumberRange(*tb_SpkZudevu, QStringLiteral("SpkZudevu"), QStringLiteral("Num"),
                                                    QString(), int(orders.size()));
            for (qsizetype i = 0; i < orders.size(); ++i)
                orders[i].num = int(first + i);
        } else {
            // The keys are listed in the order of the orders, so nums[i] belongs to orders[i]. The
            // grouping above lets each pair appear once.
            QList<QStringList> keys;
            for (const Order &o : std::as_const(orders))
                keys << QStringList{o.pr, QString::number(o.spk)};
            const QList<qint64> nums = ReserveNextNumbers(*tb_SpkZudevu, QStringLiteral("SpkZudevu"),
                                                          QStringLiteral("Num"), QStringLiteral("Pr,Spk"), keys);
            for (qsizetype i = 0; i < orders.size(); ++i)
                orders[i].num = int(nums[i]);
        }
        // The orders in one statement, the lines' stamps in another.
        auto ins = CreateSpeedQuery(db);
        QStringList rows;
        for (qsizetype i = 0; i < orders.size(); ++i) {
            // The project is text and gets a parameter of its own for each row; supplier and
            // number are integers and are written in directly. Order 0 for supplier 7 with number
            // 501 becomes "(:Pr0,7,501,:Tar,:Hafaka,:HufakBy)".
            rows << QStringLiteral("(:Pr%1,%2,%3,:Tar,:Hafaka,:HufakBy)").arg(i).arg(orders[i].spk).arg(orders[i].num);
            ins->ParamByName(QStringLiteral("Pr%1").arg(i)).SetAsString(orders[i].pr);
        }
        ins->SQL << QStringLiteral("INSERT INTO SpkZudevu (Pr,Spk,Num,Tar,Hafaka,HufakBy) VALUES ")
                        + rows.join(QLatin1Char(','));
        ins->ParamByName(QStringLiteral("Tar")).SetAsDateTime(tar);
        ins->ParamByName(QStringLiteral("Hafaka")).SetAsInteger(hafaka);
        ins->ParamByName(QStringLiteral("HufakBy")).SetAsString(user);
        ins->ExecSQL();
        QStringList stamps;
        for (const Order &o : orders)
            for (const int ord : o.ords)
                stamps << QStringLiteral("(%1,%2)").arg(ord).arg(o.num);
        auto u = CreateSpeedQuery(db);
        u->SQL << QStringLiteral("UPDATE Zudevu a SET SpkOrder=v.Num,TarOrder=:Tar,HufakBy=:HufakBy FROM (VALUES ")
                      + stamps.join(QLatin1Char(',')) + QStringLiteral(") v(Ord,Num) WHERE a.Ord=v.Ord");
        u->ParamByName(QStringLiteral("Tar")).SetAsDateTime(tar);
        u->ParamByName(QStringLiteral("HufakBy")).SetAsString(user);
        u->ExecSQL();
        transaction.commit();
        tb_SpkZudevu->Close();
    } catch (const NukAbort &) {
        // The abort's message was already shown, so only the tables are closed; the returned 0
        // keeps the user on the selection list.
        Tb_Hafaka->Close();
        tb_SpkZudevu->Close();
        return 0;
    } catch (const std::exception &e) {
        // Nothing was written: the pending rows go with the closed lists.
        Tb_Hafaka->Close();
        tb_SpkZudevu->Close();
        m_dm.Ui().ShowError(e);
        return 0;
    }
    // Set only after the commit, so a failed run leaves the number of the last written one.
    LastHafaka = hafaka;
    return hafaka;
}

// Works on the current row, marked or not. The line's number is taken before the question, so the
// update is tied to that line and not to the row current afterwards.
void THafakaForm::AskLineRemark()
{
    TDataSet &ds = *m_dm.Tb_Zudevu;
    if (!ds.Active() || ds.IsEmpty())
        return;
    const int ord = int(ds.FieldByName(QStringLiteral("Ord")).AsInteger());
    QString remark = ds.FieldByName(QStringLiteral("Rem")).AsString();
    if (!AskRemark(remark))
        return;
    UpdateLineRemark(ord, remark);
}

void THafakaForm::UpdateLineRemark(int ord, const QString &remark)
{
    auto u = CreateSpeedQuery(m_dm.DB);
    u->SQL << QStringLiteral("UPDATE Zudevu SET Rem=:Rem WHERE Ord=:Ord");
    // Only the first 50 characters are stored; a longer remark is cut, not refused.
    u->ParamByName(QStringLiteral("Rem")).SetAsString(remark.left(50));
    u->ParamByName(QStringLiteral("Ord")).SetAsInteger(ord);
    u->ExecSQL();
    TDataSet &ds = *m_dm.Tb_Zudevu;
    // The update went straight to the database, past the dataset, so the list is reopened to show
    // it. The line is found again by its number and marked.
    if (ds.Active()) {
        m_dm.Tb_Zudevu->Close();
        m_dm.Tb_Zudevu->Open();
        if (ds.Locate(QStringLiteral("Ord"), ord))
            NukGrid2->SelectCurrentRow();
    }
}

// Refills both combo boxes and puts back the earlier choices, with the change signal's work held
// off by m_loading.
void THafakaForm::fillChoices()
{
    m_loading = true;
    NukListBoxNoDb1->clear();
    // The first entry carries an empty project, and the supplier list's first entry carries 0;
    // BuildSelection reads both as no restriction.
    NukListBoxNoDb1->addItem(QStringLiteral("<כולם>"), QString());
    auto p = CreateSpeedQuery(m_dm.DB);
    p->SQL << QStringLiteral("SELECT Pr,Teur FROM Pr WHERE ") + m_dm.ProjectCondition() + QStringLiteral(" ORDER BY Pr");
    p->Open();
    for (; !p->Eof(); p->Next())
        NukListBoxNoDb1->addItem(p->FieldByName(QStringLiteral("Teur")).AsString(),
                                 p->FieldByName(QStringLiteral("Pr")).AsString());
    NukListBoxNoDb2->clear();
    NukListBoxNoDb2->addItem(QStringLiteral("<כולם>"), 0);
    auto s = CreateSpeedQuery(m_dm.DB);
    // A supplier without a row in SpkToSpkHH passes through the outer join; one that has a row is
    // listed only where Sug_IsSpk is 1.
    s->SQL << QStringLiteral("SELECT a.Spk,a.Name FROM Spk a LEFT OUTER JOIN SpkToSpkHH b ON (a.Spk=b.Spk) WHERE "
                             "b.Spk IS NULL OR b.Sug_IsSpk=1 ORDER BY a.Spk");
    s->Open();
    for (; !s->Eof(); s->Next())
        NukListBoxNoDb2->addItem(s->FieldByName(QStringLiteral("Name")).AsString(),
                                 int(s->FieldByName(QStringLiteral("Spk")).AsInteger()));
    // findData gives -1 for a value that isn't in the list; qMax turns that into 0, the entry for
    // all.
    NukListBoxNoDb1->setCurrentIndex(qMax(0, NukListBoxNoDb1->findData(ChosenPr)));
    NukListBoxNoDb2->setCurrentIndex(qMax(0, NukListBoxNoDb2->findData(ChosenSpk)));
    m_loading = false;
}

void THafakaForm::showEvent(QShowEvent *event)
{
    // The list names each line's supplier and project.
    for (TNukTable *lookup : {m_dm.Tb_Spk, m_dm.Tb_Pr2})
        if (!lookup->Active())
            lookup->Open();
    // Done at each show, so projects, suppliers and lines are read afresh. The lines must be
    // loaded before the columns are fitted to them.
    fillChoices();
    BuildSelection();
    WidenGridColumnsToFit(*NukGrid2);
    QDialog::showEvent(event);
}

// With nothing marked the dialog closes as cancelled. If Produce returns 0, the list stays as it
// is for another try.
void THafakaForm::runClicked()
{
    const QList<int> ords = SelectedOrds();
    if (ords.isEmpty()) {
        reject();
        return;
    }
    if (Produce(ords) == 0)
        return;
    Review->OpenRun(LastHafaka);
    const int answer = Review->exec();
    // Must come before BuildSelection: the selection list needs Tb_Zudevu free of the master
    // source that OpenRun set.
    Review->CloseRun();
    if (answer == QDialog::Accepted)
        BuildSelection();
    else
        reject();
}

// ---------------------------------------------------------------- review

THafakaForm2::THafakaForm2(TDM &dm, THafakaForm &owner)
    : QDialog(&owner), m_dm(dm), m_owner(owner)
{
    setObjectName(QStringLiteral("HafakaForm2"));
    setWindowTitle(QStringLiteral("הזמנות ספק"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    // The upper grid shows the run's orders; the lower one shows the lines of the current order,
    // through the master source that OpenRun sets.
    NukGrid1->SetDataSource(owner.Ds_SpkZudevu);
    // Supplier, project and number tie the lines to their order, so they can't be edited here;
    // only the remark and the delivery address can.
    NukGrid1->AddColumn(QStringLiteral("Spk"), QStringLiteral("ספק"), 80).ReadOnly = true;
    NukGrid1->AddColumn(QStringLiteral("Pr"), QStringLiteral("פרויקט"), 80).ReadOnly = true;
    NukGrid1->AddColumn(QStringLiteral("Num"), QStringLiteral("הזמנה"), 70).ReadOnly = true;
    NukGrid1->AddColumn(QStringLiteral("Rem"), QStringLiteral("הערה"), 300);
    NukGrid1->AddColumn(QStringLiteral("KtovetHaspaka"),
                        QStringLiteral("כתובת לאספקה (אם לא מסופק לאתר הפרויקט)"), 300);
    NukGrid1->ApplyColumns();
    layout->addWidget(NukGrid1, 1);
    NukGrid2 = new TNukGrid(this);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->Options = dgTitles | dgRowSelect;
    NukGrid2->SetDataSource(dm.Ds_Zudevu);
    const std::pair<const char *, const char *> columns[] = {{"ItemSpk", "פריט ספק"}, {"ItemSpkTeur", "תאור"},
                                                             {"ItemSpkYm", "יחידה"},  {"Kam", "כמות"},
                                                             {"Prc", "מחיר"},         {"Rem", "הערה"}};
    for (const auto &[field, title] : columns)
        NukGrid2->AddColumn(QLatin1String(field), QString::fromUtf8(title), 100);
    NukGrid2->ApplyColumns();
    layout->addWidget(NukGrid2, 1);
    auto *buttons = new QHBoxLayout;
    SpeedButton7 = new QPushButton(QStringLiteral("הדפס"), this);
    SpeedButton7->setObjectName(QStringLiteral("SpeedButton7"));
    SpeedButton1 = new QPushButton(QStringLiteral("חזור"), this);
    SpeedButton6 = new QPushButton(QStringLiteral("סגור"), this);
    buttons->addWidget(SpeedButton7);
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton6);
    layout->addLayout(buttons);
    // The result tells runClicked what follows: accepted goes back to a rebuilt selection list,
    // rejected closes that dialog as well.
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(SpeedButton6, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton7, &QPushButton::clicked, this, [this] {
        try {
            PrintRun();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    });
    FillAvailableScreen(this);
    setWindowState(Qt::WindowMaximized);
}

// The caller owns the report. The run's number is bound after SetCondition, since the condition is
// what names the parameter.
std::unique_ptr<TOrderRep> THafakaForm2::MakeRunReport(int hafaka) const
{
    auto rep = std::make_unique<TOrderRep>(m_dm.DB);
    rep->SetCondition(QStringLiteral("b.Hafaka=:Hafaka"));
    rep->Query->ParamByName(QStringLiteral("Hafaka")).SetAsInteger(hafaka);
    m_dm.SetUpOrderRep(*rep);
    return rep;
}

// Writes the order row being edited. True means nothing is left to write, which includes a closed
// table; false means the write was refused or failed, and the callers then stop.
bool THafakaForm2::postOrder()
{
    TNukTable &orders = *m_owner.tb_SpkZudevu;
    if (!orders.Active())
        return true;
    try {
        NukGrid1->CheckAndPost(&orders);
        return true;
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        m_dm.Ui().ShowError(e);
    }
    return false;
}

// QDialog's accept and reject both end here, as do Escape and the window's close button, so an
// edit that can't be written keeps the dialog open instead of being lost.
void THafakaForm2::done(int result)
{
    if (postOrder())
        QDialog::done(result);
}

void THafakaForm2::PrintRun()
{
    // The printout shows the remarks as typed.
    if (!postOrder())
        return;
    SpeedButton7->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor brings back the cursor and the button on an exception too, before the
    // button's handler shows the error.
    struct Restore
    {
        QPushButton *b;
        ~Restore()
        {
            QApplication::restoreOverrideCursor();
            b->setEnabled(true);
        }
    } restore{SpeedButton7};
    auto rep = MakeRunReport(m_owner.LastHafaka);
    rep->PreviewOrders();
}

// Opens the run's orders with their lines as detail. The hooks are set before the table is opened,
// because AfterOpen fires during Open.
void THafakaForm2::OpenRun(int hafaka)
{
    TNukTable &orders = *m_owner.tb_SpkZudevu;
    orders.Close();
    orders.SetWhereFilter(QStringLiteral("Hafaka=%1").arg(hafaka));
    orders.SaveUpdates = false; // each edit is written at once
    // Orders come into being only through Produce, which numbers them and stamps their lines, so a
    // new row in the grid is silently refused.
    orders.BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    // The orders read by their supplier's and project's names.
    orders.AfterOpen = [this](TDataSet &ds) {
        auto names = [this](const QString &sql) {
            auto q = CreateSpeedQuery(m_dm.DB);
            q->SQL << sql;
            q->Open();
            QHash<QString, QString> out;
            for (bool row = !q->Eof(); row; row = q->Next())
                out.insert(q->FieldByName(QStringLiteral("Code")).AsString(), q->FieldByName(QStringLiteral("Teur")).AsString());
            return out;
        };
        // The suppliers are looked up for LastHafaka and not for the argument, so both must be the
        // same number, as they are when runClicked calls.
        const QHash<QString, QString> spk = names(QStringLiteral(
            "SELECT Spk as Code,Name as Teur FROM Spk WHERE Spk IN (SELECT Spk FROM SpkZudevu WHERE Hafaka=")
            + QString::number(m_owner.LastHafaka) + QLatin1Char(')'));
        const QHash<QString, QString> pr = names(QStringLiteral("SELECT Pr as Code,Teur FROM Pr"));
        // Changes only the text shown; the field's value stays the code, which deletion and the
        // detail lines need. The names are copied into the handler because the local hash is gone
        // by the time the grid paints. A code without a name shows itself.
        auto show = [&ds](const char *field, const QHash<QString, QString> &names) {
            if (TField *f = ds.FindField(QLatin1String(field)))
                f->OnGetText = [names](TField &fld, QString &text, bool) {
                    const QString code = fld.AsString();
                    text = names.value(code, code);
                };
        };
        show("Spk", spk);
        show("Pr", pr);
    };
    // Line number 0 means the whole order. When a line was received or the order is an
    // apartment's, the call aborts, and the order's row is then not deleted either.
    orders.BeforeDelete = [this](TDataSet &ds) {
        m_dm.CancelSpkOrderLines(ds.FieldByName(QStringLiteral("Pr")).AsString(),
                                 int(ds.FieldByName(QStringLiteral("Spk")).AsInteger()), 0,
                                 int(ds.FieldByName(QStringLiteral("Num")).AsInteger()));
    };
    orders.Open();
    TZudevuQuery &lines = *m_dm.Tb_Zudevu;
    lines.Close();
    // The parameters take their values from the current order through the master source. The
    // number alone isn't enough: when each project and supplier has its own series, two orders can
    // both be number 5.
    lines.SetCondition(QStringLiteral("a.SpkOrder=:Num AND a.Spk=:Spk AND a.Pr=:Pr"));
    lines.SetMasterSource(m_owner.Ds_SpkZudevu);
    lines.Open();
    WidenGridColumnsToFit(*NukGrid1);
    WidenGridColumnsToFit(*NukGrid2);
}

// Closes the lines before untying them, so they aren't reloaded without their order. The condition
// set by OpenRun stays until BuildSelection replaces it.
void THafakaForm2::CloseRun()
{
    m_dm.Tb_Zudevu->Close();
    m_dm.Tb_Zudevu->SetMasterSource(nullptr);
    m_owner.tb_SpkZudevu->Close();
}

} // namespace Zudevu
