/*
 * Shows the delivery notes in a filtered grid, with the current note's lines and approval log in
 * tabs below, and lets the user approve or reject that note. The two radio groups here and the
 * project, supplier and months held by the main window are turned into one WHERE clause, which a
 * refresh puts into the list's SQL between closing and reopening the datasets. The datasets belong
 * to the data module, so the grids, the invoices window and the decision code all work on the same
 * current row. A decision takes the note's key from that row, checks its state in the database,
 * writes the log and the note in one transaction, then reloads the list and returns to the same
 * note.
 */
#include "TmFrame.h"
#include "HmForTm.h"

#include "DM.h"
#include "DialogParts.h"
#include "DunraDatasets.h"
#include "DunraUi.h"
#include "Main.h"
#include "NoteRules.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Dunra {

using namespace DialogParts;

namespace {

// The line of the notes list's SQL that carries the filters.
constexpr int kFilterLine = 16;

// A portal note with no signed file and no portal source document.
const char *const kNoDocuments =
    "COALESCE(a.FileName2,'')='' AND COALESCE(a.TK_Makor_Portal,'')='' AND COALESCE(a.TM_Makor_Portal,'')=''";

} // namespace

// Empty until some other code installs the import. The constructor reads it once to enable the
// import button, so it has to be set before a frame is created.
std::function<void(TDM &, QWidget *)> TTmFrame::ShowNoteImport;

// Builds the controls and their wiring but does not open the list: nothing is filtered or read
// until RefreshList runs. The AfterOpen handler set at the end works from the next opening of
// Tb_Tm, so a list that is already open shows the status text only after a refresh.
TTmFrame::TTmFrame(TDM &dm, TMain &main, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_main(main)
{
    setObjectName(QStringLiteral("TmFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QHBoxLayout;
    RadioGroup1 = radioGroup(LangText("Invoice link", "קישור לחשבונית"),
                             {LangText("All", "כולם"), LangText("Full", "מלא"), LangText("Partial", "חלקי"),
                              LangText("None", "ללא")},
                             m_coverage, this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup2 = radioGroup(LangText("Note status", "סטטוס תעודה"),
                             {LangText("All", "כולם"), LangText("Not handled", "טרם טופלה"),
                              LangText("Approved", "אושרה"), LangText("Rejected", "נדחתה")},
                             m_status, this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    bar->addWidget(RadioGroup1);
    bar->addWidget(RadioGroup2);
    // idClicked comes from a user's click, not from setChecked, so SetCoverage and SetStatus
    // change the choice without reloading the list. Code that calls them has to call RefreshList
    // itself.
    connect(m_coverage, &QButtonGroup::idClicked, this, [this](int) { RefreshList(); });
    connect(m_status, &QButtonGroup::idClicked, this, [this](int) { RefreshList(); });

    SpeedButton9 = new TSpeedButton(LangText("Show invoices", "הצג חשבוניות"), this);
    SpeedButton9->setObjectName(QStringLiteral("SpeedButton9"));
    // The invoices of a note are listed by the invoices' own window.
    // The invoices the current note is billed in.
    connect(SpeedButton9, &QAbstractButton::clicked, this, [this] {
        // The window is created at the first click and kept for later ones; as a child of this
        // frame it is deleted with it. While it is already showing, another click does nothing.
        if (!m_hmForTm)
            m_hmForTm = new THmForTm(m_dm, this);
        if (!m_hmForTm->isVisible())
            m_hmForTm->ShowFor(m_dm.DataSource(QStringLiteral("Ds_Tm")));
    });
    SpeedButton26 = new TSpeedButton(LangText("Import notes file", "קליטת קובץ תעודות משלוח"), this);
    SpeedButton26->setObjectName(QStringLiteral("SpeedButton26"));
    // Enabled or disabled once, here. The click handler tests the function again because calling
    // an empty std::function throws.
    SpeedButton26->setEnabled(bool(ShowNoteImport));
    connect(SpeedButton26, &QAbstractButton::clicked, this, [this] {
        if (ShowNoteImport)
            ShowNoteImport(m_dm, this);
    });
    SpeedButton1 = new TSpeedButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    SpeedButton1->setToolTip(LangText("Approve note", "אישור תעודה"));
    SpeedButton3 = new TSpeedButton(this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    SpeedButton3->setToolTip(LangText("Reject note", "דחיית תעודה"));
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { ApproveOrRejectNote(false); });
    connect(SpeedButton3, &QAbstractButton::clicked, this, [this] { ApproveOrRejectNote(true); });
    for (QWidget *w : {static_cast<QWidget *>(SpeedButton9), static_cast<QWidget *>(SpeedButton26),
                       static_cast<QWidget *>(SpeedButton1), static_cast<QWidget *>(SpeedButton3)})
        bar->addWidget(w, 0, Qt::AlignBottom);
    bar->addStretch(1);
    layout->addLayout(bar);

    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_Tm")));
    NukGrid1->ReadOnly = true;
    NukGrid1->AddColumn(QStringLiteral("TeurPr"), LangText("Project", "פרויקט"), 120);
    NukGrid1->AddColumn(QStringLiteral("SpkName"), LangText("Supplier", "ספק"), 120);
    NukGrid1->AddColumn(QStringLiteral("Tm"), LangText("Note/entry no.", "ת.משלוח/כניסה"), 90);
    NukGrid1->AddColumn(QStringLiteral("TarInsert"), LangText("Entered on", "תאריך הזנה"), 80);
    NukGrid1->AddColumn(QStringLiteral("UserMazinTeur"), LangText("Entered by", "הוזן ע\"י"), 90);
    NukGrid1->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 80);
    NukGrid1->AddColumn(QStringLiteral("Kisuy"), LangText("Coverage", "כיסוי"), 50);
    NukGrid1->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 160);
    NukGrid1->AddColumn(QStringLiteral("tk_NiklatBaPortal"), LangText("Received in portal", "נקלטה בפורטל"), 60)
        .BooleanDisp = true;
    NukGrid1->AddColumn(QStringLiteral("tk_Eishur_UserTeur"), LangText("Decided by", "מאשר"), 90);
    NukGrid1->AddColumn(QStringLiteral("tk_Eishur_Tar"), LangText("Decided on", "תאריך אישור"), 140);
    NukGrid1->AddColumn(QStringLiteral("tk_Eishur_Status"), LangText("Status", "סטטוס"), 80);
    NukGrid1->AddColumn(QStringLiteral("tk_StatusPortalTeur"), LangText("Portal status", "סטטוס בפורטל"), 90);
    NukGrid1->AddColumn(QStringLiteral("tk_RemSpk"), LangText("Remark to supplier", "הערה לספק"), 140);
    NukGrid1->ApplyColumns();
    // Double-click leaves the opening to the main window, which decides what the current document
    // is; the grid itself is read-only.
    NukGrid1->OnDblClick = [this](TNukGrid &) { m_main.OpenCurrentDocument(); };
    layout->addWidget(NukGrid1, 1);

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    NukGrid2 = new TNukGrid(Pages);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_TmDet")));
    NukGrid2->ReadOnly = true;
    NukGrid2->AddColumn(QStringLiteral("Ln"), LangText("Line", "שורה"), 40);
    NukGrid2->AddColumn(QStringLiteral("SpkOrder"), LangText("Supplier order", "הזמנת ספק"), 70);
    NukGrid2->AddColumn(QStringLiteral("Ord"), LangText("Order", "הזמנה"), 60);
    NukGrid2->AddColumn(QStringLiteral("Item"), LangText("Item", "פריט"), 80);
    NukGrid2->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 200);
    NukGrid2->AddColumn(QStringLiteral("TeurYm"), LangText("Unit", "יח'"), 50);
    NukGrid2->AddColumn(QStringLiteral("Kam"), LangText("Quantity", "כמות"), 70);
    NukGrid2->AddColumn(QStringLiteral("Kisuy"), LangText("Coverage", "כיסוי"), 60);
    NukGrid2->AddColumn(QStringLiteral("Dira"), LangText("Apartment", "דירה"), 50);
    NukGrid2->AddColumn(QStringLiteral("tk_KamPortal"), LangText("Portal quantity", "כמות בפורטל"), 70);
    NukGrid2->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 160);
    NukGrid2->ApplyColumns();
    Pages->addTab(NukGrid2, LangText("Details", "פירוט"));
    NukGrid3 = new TNukGrid(Pages);
    NukGrid3->setObjectName(QStringLiteral("NukGrid3"));
    NukGrid3->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_Tm_LogEishur")));
    NukGrid3->ReadOnly = true;
    NukGrid3->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 140);
    NukGrid3->AddColumn(QStringLiteral("Seruv"), LangText("Rejected", "סירוב"), 50).BooleanDisp = true;
    NukGrid3->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 250);
    NukGrid3->AddColumn(QStringLiteral("EusharBy"), LangText("By", "בוצע ע\"י"), 120);
    NukGrid3->ApplyColumns();
    Pages->addTab(NukGrid3, LangText("Approval log", "לוג אישורים"));
    layout->addWidget(Pages);
    ShowDetails(true);

    // The decision column shows the note's status text.
    // From the row's own columns, no query per row painted (and nothing of
    // this frame: the list outlives it).
    m_dm.Tb_Tm->AfterOpen = [](TDataSet &ds) {
        // Runs at each opening, so the text handler is set again on whatever field object the list
        // then has. An SQL without this column is tolerated, and the handler is simply not
        // installed.
        if (TField *f = ds.FindField(QStringLiteral("tk_Eishur_Status")))
            f->OnGetText = [&ds](TField &status, QString &text, bool) {
                // With no row there is nothing to read the other columns from, so the text is
                // cleared before any of them is touched.
                if (ds.IsEmpty()) {
                    text.clear();
                    return;
                }
                const auto has = [&](const char *name) { return !ds.FieldByName(QLatin1String(name)).AsString().isEmpty(); };
                const bool portal = ds.FieldByName(QStringLiteral("tk_HuzanBaPortal")).AsInteger() != 0;
                // A note that was not entered in the portal is passed as -1 rather than its stored
                // status, so it can't be mistaken for status 0, an undecided portal note. The
                // third argument is true as soon as one of the three document columns has text.
                text = TNoteRules::NoteStatusText(portal ? int(status.AsInteger()) : -1, portal,
                                                  has("FileName2") || has("TM_Makor_Portal") || has("TK_Makor_Portal"),
                                                  false);
            };
    };
}

// Adds the fifth status choice on request. Calling it again is harmless, since a button with this
// id ends the method at once. The button joins m_status, so it shares the exclusive choice and the
// refresh on click. It must be added before SetStatus(WaitingInApp), which otherwise finds no
// button and changes nothing.
void TTmFrame::AddWaitingInAppStatus()
{
    if (m_status->button(WaitingInApp))
        return;
    auto *item = new QRadioButton(LangText("Waiting for approval in the app", "ממתין לאישור באפליקציה"), RadioGroup2);
    m_status->addButton(item, WaitingInApp);
    RadioGroup2->layout()->addWidget(item);
}

int TTmFrame::Coverage() const { return m_coverage->checkedId(); }
int TTmFrame::Status() const { return m_status->checkedId(); }

// An id without a button is ignored and the earlier choice stays.
void TTmFrame::SetCoverage(int item)
{
    if (auto *b = m_coverage->button(item))
        b->setChecked(true);
}

void TTmFrame::SetStatus(int item)
{
    if (auto *b = m_status->button(item))
        b->setChecked(true);
}

// Builds the complete WHERE clause for the notes list from the current choices. The project
// condition is added in both branches, so the joined list is never empty and the clause stays
// valid when every other filter is off.
QString TTmFrame::FilterCondition() const
{
    // A condition that no row meets: the list still opens with its fields but shows nothing.
    if (m_main.Blocked)
        return QStringLiteral("WHERE 1=2");
    QStringList parts;
    const QString pr = m_main.CurrentProject();
    if (!pr.isEmpty())
        parts << QStringLiteral("a.Pr=") + SqlQuoted(pr);
    else {
        // Every project the user may see.
        QString projects = QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE ") + m_dm.ActiveProjectsWhere() +
                           QStringLiteral(" AND IsMihraz=0)");
        // A user without the right to all projects is further limited to those assigned in
        // UsersPr. This applies only when no single project is chosen; with one chosen, the
        // condition is just that project.
        if (!m_dm.Ui().SeesAllProjects())
            projects += QStringLiteral(" AND a.Pr IN (SELECT Pr FROM dbkbl.UsersPr WHERE UserName=") +
                        SqlQuoted(m_dm.Ui().UserName().remove(QLatin1Char('\t'))) + QLatin1Char(')');
        parts << projects;
    }
    // Every choice but "all" asks for tk_HuzanBaPortal=1, so notes not entered in the portal
    // appear only under "all". COALESCE counts a note with no status as 0, undecided. Pending and
    // WaitingInApp divide the undecided notes between them by the same document test, one negated
    // and one not, so a note is never in both.
    switch (Status()) {
    case Pending:
        parts << QStringLiteral("(a.tk_HuzanBaPortal=1 AND COALESCE(a.tk_Eishur_Status,0)=0 AND NOT (%1))")
                     .arg(QLatin1String(kNoDocuments));
        break;
    case Approved:
    case Rejected:
        // The stored codes are those ApproveOrRejectNote writes, 1 for approved and 2 for
        // rejected, each one less than the id of its button. Changing the ids' order would make
        // this filter pick the wrong notes.
        parts << QStringLiteral("(a.tk_HuzanBaPortal=1 AND COALESCE(a.tk_Eishur_Status,0)=%1)").arg(Status() - 1);
        break;
    case WaitingInApp:
        parts << QStringLiteral("(a.tk_HuzanBaPortal=1 AND COALESCE(a.tk_Eishur_Status,0)=0 AND %1)")
                     .arg(QLatin1String(kNoDocuments));
        break;
    default:
        break;
    }
    if (!m_main.AllSuppliers())
        parts << QStringLiteral("a.Spk=") + QString::number(m_main.CurrentSupplier());
    const QDate from = m_main.FromMonth, to = m_main.ToMonth;
    // Both ends must be real dates, otherwise no date condition is added at all. The days are
    // ignored and whole months taken, with an open upper end: from 15 March 2024 to 2 May 2024
    // gives Tar>= 1 March and Tar< 1 June, so a note with a time late on 31 May is still listed.
    if (from.isValid() && from != MaxDate() && to.isValid() && to != MaxDate()) {
        parts << QStringLiteral("a.Tar>=") + SqlDateTime(QDateTime(QDate(from.year(), from.month(), 1), QTime(0, 0)));
        parts << QStringLiteral("a.Tar<") +
                     SqlDateTime(QDateTime(QDate(to.year(), to.month(), 1).addMonths(1), QTime(0, 0)));
    }
    // A coverage choice lists only notes that have lines.
    const int coverage = Coverage();
    if (coverage != AllCoverage) {
        // The stored coverage is compared as text, so these constants must match what the SQL
        // expression yields. An id that is neither full nor partial is taken as none.
        const char *text = coverage == Full ? CoverageFull : coverage == Partial ? CoveragePartial : CoverageNone;
        parts << QStringLiteral("b.Cnt IS NOT NULL AND (" DUNRA_NOTE_COVERAGE_SQL ")=") +
                     SqlQuoted(QString::fromUtf8(text));
    }
    return QStringLiteral("WHERE ") + parts.join(QStringLiteral(" AND "));
}

// Reopens the list with the current filters. The lines and the log are closed before the list and
// opened after it, so neither is open while the list is being replaced. The current row is not
// kept; ReloadAndLocate does that.
void TTmFrame::RefreshList()
{
    TNukTable &list = *m_dm.Tb_Tm;
    m_dm.Tb_TmDet->Close();
    if (m_dm.Tb_Tm_LogEishur->Active())
        m_dm.Tb_Tm_LogEishur->Close();
    list.Close();
    // The SQL is changed while the list is closed, and the line is replaced as a whole, so
    // FilterCondition has to return a full clause including the word WHERE.
    list.SQL.Put(kFilterLine, FilterCondition());
    list.Open();
    m_dm.Tb_TmDet->Open();
    m_dm.Tb_Tm_LogEishur->Open();
    // Every title reads whole beside its filter mark once the fields are
    // known.
    for (TNukGrid *grid : {NukGrid1, NukGrid2, NukGrid3})
        WidenGridColumnsToFit(*grid);
}

// Refreshes and returns to the note that was current. The key has to be copied before RefreshList
// closes the list.
void TTmFrame::ReloadAndLocate()
{
    TNukTable &list = *m_dm.Tb_Tm;
    QVariantList key;
    if (list.Active() && !list.IsEmpty())
        key = {list.FieldByName(QStringLiteral("Pr")).AsString(), list.FieldByName(QStringLiteral("Spk")).AsInteger(),
               list.FieldByName(QStringLiteral("Tm")).AsString()};
    RefreshList();
    // The result is not checked, because the note may rightly be gone: a note approved while the
    // list shows only undecided ones no longer meets the filter.
    if (!key.isEmpty())
        list.Locate(QStringLiteral("Pr;Spk;Tm"), key);
}

// The height is fixed as well as the visibility, so the notes grid, which has the stretch, takes
// all the room when the details are hidden.
void TTmFrame::ShowDetails(bool on)
{
    Pages->setFixedHeight(on ? 149 : 0);
    Pages->setVisible(on);
}

// Decides the current note, or takes back an earlier decision. The checks run first, then the user
// is asked for a remark, then the log row and the note are written together. Returns true only
// after the commit; a refused check or a cancelled remark returns false with nothing written.
bool TTmFrame::ApproveOrRejectNote(bool reject)
{
    TNukTable &list = *m_dm.Tb_Tm;
    // The level that hides the buttons is checked again when they act.
    if (!list.Active() || list.IsEmpty() || m_dm.Ui().AccessLevel(QStringLiteral("DunraSugTm")) > 1)
        return false;
    TNoteRules &rules = *m_dm.Notes;
    TDunraUi &ui = m_dm.Ui();
    const QString pr = list.FieldByName(QStringLiteral("Pr")).AsString();
    const int spk = list.FieldByName(QStringLiteral("Spk")).AsInteger();
    const QString tm = list.FieldByName(QStringLiteral("Tm")).AsString();
    const auto empty = [&](const char *name) { return list.FieldByName(QLatin1String(name)).AsString().trimmed().isEmpty(); };
    if (empty("FileName2") && empty("TM_Makor_Portal") && empty("TK_Makor_Portal")) {
        ui.ShowMessage(QStringLiteral("לא ניתן לאשר/ לדחות תעודה ללא קובץ תעודה חתום , אנא צרף/י קובץ"));
        return false;
    }
    // Tested before the flag can be cleared below, so a note linked to an invoice can't have its
    // approval cancelled through the reject button either.
    if (reject) {
        const QString invoice = rules.FirstInvoiceOfNote(list);
        if (!invoice.isEmpty()) {
            ui.ShowMessage(QStringLiteral("תעודת המשלוח מקושרת לחשבונית ") + invoice);
            return false;
        }
    }
    // The state is read from the database just before writing, not from
    // the list row.
    const int status = rules.NotePortalStatus(pr, spk, tm);
    // For a note received in the portal a rejection is final, and an approval can only be
    // cancelled. Approving a note not yet received needs all its quantities; a received note skips
    // that test.
    if (rules.IsNoteReceivedInPortal(pr, spk, tm)) {
        if (status == 2) {
            ui.ShowMessage(QStringLiteral("התעודה נדחתה. על הספק למחוק את התעודה בפורטל ולהפיק חדשה."));
            return false;
        }
        if (status == 1 && !reject) {
            ui.ShowMessage(QStringLiteral("תעודה כבר מאושרת."));
            return false;
        }
        // Clearing the flag makes the log row carry Seruv=0 and leaves the note's lines untouched.
        // The status read above is still 1, and that is what later makes the remark compulsory and
        // the new status 0.
        if (status == 1 && reject)
            reject = false; // a cancellation of the approval, not a rejection
    } else if (!reject && !rules.NoteHasAllQuantities(pr, spk, tm)) {
        ui.ShowMessage(QStringLiteral("לא ניתן לאשר תעודה ללא כמות מאושרת, יש להזין כמות מאושרת."));
        return false;
    }
    const QString prompt = QStringLiteral("הערות ") +
                           (status > 0 ? QStringLiteral("לביטול דחייה/אישור")
                                       : reject ? QStringLiteral("לדחיית") : QStringLiteral("לאישור")) +
                           QStringLiteral(" תעודת כניסה:");
    const bool required = reject || status > 0;
    QString remark;
    if (!ui.AskRemark(QStringLiteral("תעודת כניסה"), prompt, 250, required, remark))
        return false;
    remark = remark.trimmed();
    // The dialog was told the remark is required, but one made only of spaces is empty after
    // trimming and stops here.
    if (required && remark.isEmpty())
        return false;

    // One reading of the server's clock serves both the log row and the note, so the two carry the
    // same time whatever the workstation's clock says.
    const QDateTime now = ServerNow(m_dm.DB);
    // A note that already has a decision goes back to 0, undecided, whichever button was pressed.
    // From 0, approving gives 1 and rejecting gives 2.
    const QString newStatus = status > 0 ? QStringLiteral("0") : reject ? QStringLiteral("2") : QStringLiteral("1");
    {
        // The block ends the transaction before the list is reloaded. All the statements go in one
        // batch and share the named parameters, so the remark kept on the note is the same as the
        // one in the log.
        DbTransaction transaction(RequireConnection(m_dm.DB));
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("INSERT INTO Tm_LogEishur (Pr,Spk,Tm,Tar,UserName,Seruv,Rem)")
               << QStringLiteral("VALUES (:Pr,:Spk,:Tm,:Tar,:UserName,:Seruv,:Rem);")
               << QStringLiteral("UPDATE Tm SET tk_Eishur_Status=:Eishur_Status, tk_Eishur_User=:UserName, "
                                 "tk_Eishur_Tar=:Tar, tk_RemSpk=:Rem WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
        // A rejection also zeroes the lines' quantities and detaches them from their orders. The
        // leading semicolon closes the UPDATE before it, which has none of its own.
        if (reject)
            q->SQL << QStringLiteral(";UPDATE TmDet SET Kam=0, Ord=NULL WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->ParamByName(QStringLiteral("Tm")).SetAsString(tm);
        // The log is keyed by the time: kept to the millisecond, so a second
        // action in the same second is still a row of its own.
        q->ParamByName(QStringLiteral("Tar")).SetAsString(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        q->ParamByName(QStringLiteral("UserName")).SetAsString(ui.UserName());
        q->ParamByName(QStringLiteral("Seruv")).SetAsInteger(reject ? 1 : 0);
        q->ParamByName(QStringLiteral("Rem")).SetAsString(remark);
        q->ParamByName(QStringLiteral("Eishur_Status")).SetAsInteger(newStatus.toInt());
        q->ExecSQL();
        transaction.commit();
    }
    ReloadAndLocate();
    return true;
}

} // namespace Dunra
