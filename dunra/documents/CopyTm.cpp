/*
 * Lets the user pick delivery-note lines by how much of them has been billed. FillBilledQuantities
 * sums the invoice lines per note line into HmTmpTable, which the statements for notes and lines
 * both join. RefreshNotes writes the status, the mode and the portal rule into one string of each
 * statement, reopens the notes and ends in openLines. SpeedButton4 and SpeedButton5 lead through
 * openNoteForm to the note form, after which the sums and both lists are built again. Pr and Spk
 * must be set before FormShow.
 */
#include "CopyTm.h"

#include "BilledQuantity.h"
#include "DM.h"
#include "DialogParts.h"
#include "DunraUi.h"
#include "NoteRules.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace Dunra {

using namespace DialogParts;

namespace {

// The lines of the statements that the choices rewrite.
constexpr int kNotesStatusLine = 4;
// Zero-based positions of strings left empty in the constructor: 4 follows HAVING 1=1 in the notes
// statement, 5 is the second empty string before ORDER BY in the lines statement. They have to
// move along when strings are added or removed above them.
constexpr int kLinesModeLine = 5;

// A portal note is offered only once approved.
const char *const kPortalApproved = "(COALESCE(b.tk_HuzanBaPortal,0)=0 OR b.tk_Eishur_Status=1)";

} // namespace

TCopyTm::TCopyTm(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("CopyTm"));
    setWindowTitle(LangText("Pull items from a delivery note", "משיכת פריטים מתעודת משלוח"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    // One row per note, so that the billing state of its lines can be tested with counts. HAVING
    // 1=1 lets each condition put after it start with AND, and the inner join drops notes without
    // lines.
    Tm = table(m_dm.DB, this, "Tm",
               {QStringLiteral("SELECT b.Pr,b.Spk,b.Tm,b.Tar,b.Rem,b.tk_Eishur_Status FROM TmDet a INNER JOIN Tm b ON "
                               "(a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm)"),
                QStringLiteral("LEFT OUTER JOIN HmTmpTable c ON (a.Pr=c.Pr AND a.Spk=c.Spk AND a.Tm=c.Tm AND a.Ln=c.TmLn)"),
                QStringLiteral("WHERE b.Pr=:Pr AND b.Spk=:Spk"),
                QStringLiteral("GROUP BY b.Pr,b.Spk,b.Tm,b.Tar,b.Rem,b.tk_Eishur_Status HAVING 1=1"), QString(),
                QStringLiteral("ORDER BY b.Tar,b.Tm")},
               5);
    // KamNotar is delivered less billed: 12 delivered and 5 billed leave 7, and a line without a
    // row in HmTmpTable keeps all 12. The room is reached through the order line, so a note line
    // without an order shows none.
    TmDet = table(m_dm.DB, this, "TmDet",
                  {QStringLiteral("SELECT a.*,b.Tar AS TmTar,c.KamIn,COALESCE(a.Kam,0)-COALESCE(c.KamIn,0) AS KamNotar,"
                                  "CAST(t.Teur AS varchar(50)) AS TeurTprLeHiyuv,CAST(s.Teur AS varchar(50)) AS TeurSp,"
                                  "CAST(h.Teur AS varchar(50)) AS TeurHeder"),
                   QStringLiteral("FROM TmDet a LEFT OUTER JOIN Zudevu o ON (a.Ord=o.Ord) LEFT OUTER JOIN mxHadarimInDegem h "
                                  "ON (o.Pr=h.Pr AND o.Degem=h.Degem AND o.Heder=h.Heder)"),
                   QStringLiteral("INNER JOIN Tm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm) LEFT OUTER JOIN HmTmpTable c "
                                  "ON (a.Pr=c.Pr AND a.Spk=c.Spk AND a.Tm=c.Tm AND a.Ln=c.TmLn)"),
                   QStringLiteral("LEFT OUTER JOIN Tpr t ON (a.Pr=t.Pr AND a.TprLeHiyuv=t.Tpr AND t.Num=0) LEFT OUTER JOIN "
                                  "tkzSp s ON (a.Pr=s.Pr AND a.Sp=s.Sp) WHERE a.Pr=:Pr AND a.Spk=:Spk"),
                   QString(), QString(), QStringLiteral("ORDER BY b.Tar,a.Tm,a.Ln")},
                  6);
    m_dsNotes = new TDataSource(this, Tm);
    m_dsLines = new TDataSource(this, TmDet);

    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(m_dsNotes);
    NukGrid1->ReadOnly = true;
    NukGrid1->Options |= dgMultiSelect | dgRowSelect;
    NukGrid1->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 90);
    NukGrid1->AddColumn(QStringLiteral("Tm"), LangText("Note", "ת.מ."), 90);
    NukGrid1->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 300);
    NukGrid1->ApplyColumns();
    top->addWidget(NukGrid1, 1);
    auto *choices = new QVBoxLayout;
    // The position of a text is the id that Status returns. The third, All, falls into the default
    // branch of RefreshNotes and gets no billing condition.
    RadioGroup1 = radioGroup(LangText("Status", "סטטוס"),
                             {LangText("Open", "פתוחות"), LangText("Open + partly covered", "פתוחות + מכוסות חלקית"),
                              LangText("All", "הכל")},
                             m_status, this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup2 = radioGroup(LangText("Delivery notes", "תעודות משלוח"), {LangText("Chosen", "בחירה"), LangText("All", "כולם")},
                             m_mode, this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    auto *noteButtons = new QHBoxLayout;
    SpeedButton4 = new TSpeedButton(LangText("Update", "עדכן"), this);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton5 = new TSpeedButton(LangText("New", "חדש"), this);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    noteButtons->addWidget(SpeedButton4);
    noteButtons->addWidget(SpeedButton5);
    choices->addWidget(RadioGroup1);
    choices->addWidget(RadioGroup2);
    choices->addLayout(noteButtons);
    choices->addStretch(1);
    top->addLayout(choices);
    root->addLayout(top, 1);

    NukGrid2 = new TNukGrid(this);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->SetDataSource(m_dsLines);
    NukGrid2->ReadOnly = true;
    NukGrid2->Options |= dgMultiSelect | dgRowSelect;
    NukGrid2->AddColumn(QStringLiteral("TmTar"), LangText("Date", "תאריך"), 80);
    NukGrid2->AddColumn(QStringLiteral("Tm"), LangText("Note", "ת.מ."), 70);
    NukGrid2->AddColumn(QStringLiteral("Item"), LangText("Item", "פריט"), 80);
    NukGrid2->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 220);
    NukGrid2->AddColumn(QStringLiteral("TeurYm"), LangText("Unit", "יח'"), 50);
    NukGrid2->AddColumn(QStringLiteral("Kam"), LangText("Quantity", "כמות"), 70);
    NukGrid2->AddColumn(QStringLiteral("KamIn"), LangText("Billed", "כמות משויכת"), 80);
    NukGrid2->AddColumn(QStringLiteral("KamNotar"), LangText("Remaining", "כמות נותרת"), 80);
    NukGrid2->AddColumn(QStringLiteral("Prc"), LangText("Price", "מחיר"), 70);
    NukGrid2->AddColumn(QStringLiteral("TeurSp"), LangText("Space", "חלל"), 80);
    NukGrid2->AddColumn(QStringLiteral("TeurHeder"), LangText("Room", "חדר"), 70);
    NukGrid2->ApplyColumns();
    root->addWidget(NukGrid2, 2);

    auto *bottom = new QHBoxLayout;
    SpeedButton1 = new TSpeedButton(LangText("Select all", "בחר הכל"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    bottom->addWidget(SpeedButton1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    bottom->addStretch(1);
    root->addLayout(bottom);

    connect(m_status, &QButtonGroup::idClicked, this, [this](int) { RefreshNotes(); });
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int) { RefreshNotes(); });
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SelectAll(); });
    connect(BitBtn1, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QAbstractButton::clicked, this, &QDialog::reject);
    // Keeps exceptions from leaving a slot, which Qt does not support. NukAbort ends the action
    // silently; other errors, such as the refusal to edit a billed note, are shown to the user.
    auto guarded = [this](auto f) {
        try {
            f();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    };
    connect(SpeedButton5, &QAbstractButton::clicked, this, [this, guarded] { guarded([this] { NewNote(); }); });
    connect(SpeedButton4, &QAbstractButton::clicked, this, [this, guarded] { guarded([this] { UpdateNote(); }); });
    // In the chosen mode the lines follow the current note.
    Tm->AfterScroll = [this](TDataSet &) {
        if (!m_refreshing && Mode() == ByNote)
            openLines();
    };
    // openNoteForm calls this without a check, so it needs a target from the start; this one shows
    // no form and returns false.
    ShowNoteForm = [] { return false; };
}

int TCopyTm::Status() const { return m_status->checkedId(); }
int TCopyTm::Mode() const { return m_mode->checkedId(); }

void TCopyTm::SetStatus(int item)
{
    if (auto *b = m_status->button(item))
        b->setChecked(true);
}

void TCopyTm::SetMode(int item)
{
    if (auto *b = m_mode->button(item))
        b->setChecked(true);
}

// Leaves one row per billed note line: invoice lines of 5 and 3 for the same note line give KamIn
// 8. Invoice lines without a note or a note line are skipped. A note line without a row is
// unbilled, which RefreshNotes tests as c.Pr IS NULL. The sums do not follow later changes, hence
// the second call in openNoteForm.
void TCopyTm::FillBilledQuantities()
{
    // A note number is as long as the notes table keeps it.
    CreateTempTable(m_dm.DB, QStringLiteral("HmTmpTable"),
                    QStringLiteral("Pr varchar(10),Spk integer,Tm varchar(20),TmLn integer,KamIn double precision"),
                    QStringLiteral("Pr,Spk,Tm,TmLn"));
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("INSERT INTO HmTmpTable (Pr,Spk,Tm,TmLn,KamIn)")
           << QStringLiteral("SELECT Pr,Spk,Tm,TmLn,SUM(%1) AS KamIn FROM HmDet").arg(BilledQuantitySql())
           << QStringLiteral("WHERE Pr=:Pr AND Spk=:Spk AND Tm IS NOT NULL AND TmLn IS NOT NULL GROUP BY Pr,Spk,Tm,TmLn");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    q->ExecSQL();
    AnalyzeTempTable(m_dm.DB, QStringLiteral("HmTmpTable"));
}

void TCopyTm::FormShow()
{
    // Must come first, since both statements join the table it makes.
    FillBilledQuantities();
    {
        // The group stays silent while the status is set, so the lists are read once, by the call
        // below.
        const QSignalBlocker block(m_status);
        SetStatus(Open);
    }
    RefreshNotes();
}

int TCopyTm::Execute()
{
    FormShow();
    if (QScreen *s = parentWidget() ? parentWidget()->screen() : screen())
        setGeometry(s->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TCopyTm::RefreshNotes()
{
    // The note number survives the reopening and is used to return to the same note, also after
    // the note form was shown.
    const QVariant tm = Tm->Active() && !Tm->IsEmpty() ? Tm->FieldByName(QStringLiteral("Tm")).Value() : QVariant();
    // Keeps the AfterScroll handler from opening the lines while the statements are being changed
    // and the notes positioned.
    m_refreshing = true;
    TmDet->Close();
    Tm->Close();
    const bool portal = m_dm.Notes->TmFromPortal();
    QString notes;
    QString lines;
    switch (Status()) {
    case Open:
        notes = QStringLiteral("AND COUNT(c.Pr)=0");
        lines = QStringLiteral("AND c.Pr IS NULL");
        break;
    // A note is listed while its line count differs from its count of fully billed lines. With two
    // lines, 10 of 10 billed and 2 of 6 billed, the counts are 2 and 1, so it shows; once the
    // second reaches 6 they are equal and it goes. A line with no billing has a null KamIn and is
    // not counted as billed.
    case OpenOrPartly:
        notes = QStringLiteral("AND COUNT(a.Pr)<>COUNT(CASE WHEN a.Kam<=c.KamIn THEN c.Pr ELSE NULL END)");
        lines = QStringLiteral("AND (c.Pr IS NULL OR a.Kam>c.KamIn)");
        break;
    default:
        break;
    }
    // The portal flag is not among the grouped columns, so it needs MAX here; the approval status
    // is grouped and can be used as it is.
    if (portal)
        notes += QStringLiteral(" AND (MAX(COALESCE(b.tk_HuzanBaPortal,0))=0 OR b.tk_Eishur_Status=1)");
    Tm->SQL.Put(kNotesStatusLine, notes);
    if (Mode() == AllLines) {
        // Every line of the supplier's notes, but never of a portal note
        // that is not approved yet: it may not be billed.
        if (portal)
            lines += QStringLiteral(" AND ") + QLatin1String(kPortalApproved);
    } else {
        // Replaces the status condition chosen above: a chosen note shows all its lines, fully
        // billed ones included. The portal rule is not needed again, as the list of notes has
        // already applied it.
        lines = QStringLiteral("AND b.Tm=:Tm");
    }
    TmDet->SQL.Put(kLinesModeLine, lines);
    // Date and number are the same for all lines of one chosen note, so they are shown only when
    // lines of several notes are mixed.
    for (const char *field : {"TmTar", "Tm"})
        if (auto *c = NukGrid2->ColumnByField(QLatin1String(field)))
            NukGrid2->SetColumnVisible(c->Index(), Mode() == AllLines);
    Tm->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    Tm->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    Tm->Open();
    if (tm.isValid())
        Tm->Locate(QStringLiteral("Tm"), tm);
    m_refreshing = false;
    // The marks belong to the rows of the previous result.
    NukGrid1->ClearSelectedRows();
    openLines();
}

void TCopyTm::openLines()
{
    TmDet->Close();
    TmDet->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    TmDet->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    // Only the statement built for this mode contains :Tm. When there is no current note, a single
    // control character is passed in place of a note number.
    if (Mode() == ByNote)
        TmDet->ParamByName(QStringLiteral("Tm"))
            .SetAsString(Tm->Active() && !Tm->IsEmpty() ? Tm->FieldByName(QStringLiteral("Tm")).AsString()
                                                        : QStringLiteral("\x01"));
    TmDet->Open();
    NukGrid2->ClearSelectedRows();
}

void TCopyTm::SelectAll()
{
    if (!TmDet->Active())
        return;
    // Marks lines only, not notes. No flag is raised for the walk, because the lines have no
    // scroll handler here.
    const TBookmark at = TmDet->GetBookmark();
    for (TmDet->First(); !TmDet->Eof(); TmDet->Next())
        NukGrid2->SelectCurrentRow();
    TmDet->GotoBookmark(at);
}

QList<TBookmark> TCopyTm::PickedNotes() const
{
    // Unlike PickedLines there is no fall back to the current row: an empty list tells the caller
    // that no note was marked.
    return NukGrid1->SelectedRows();
}

QList<TBookmark> TCopyTm::PickedLines() const
{
    // Without marks the current line is the pick. The bookmarks belong to the present opening of
    // TmDet, so they have to be used before the lines are reopened.
    if (NukGrid2->SelectedRows().isEmpty() && TmDet->Active() && !TmDet->IsEmpty())
        return {TmDet->GetBookmark()};
    return NukGrid2->SelectedRows();
}

void TCopyTm::openNoteForm(bool insert)
{
    // At this access level both buttons do nothing, and no message is given.
    if (m_dm.Ui().AccessLevel(QStringLiteral("DunraSugTm")) == 3)
        return;
    TNukTable &note = *m_dm.Tb_Tm2;
    if (insert) {
        // The new note starts from a note number of one control character rather than that of a
        // listed note; project and supplier are then filled in from the dialog.
        m_dm.Notes->OpenNote(Pr, Spk, QStringLiteral("\x01"));
        m_dm.Tb_TmDet2->Close();
        m_dm.Tb_TmDet2->Open();
        note.Insert();
        note.FieldByName(QStringLiteral("Pr")).SetAsString(Pr);
        note.FieldByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    } else {
        // An update needs a current note; with an empty list the form is not opened and nothing is
        // refreshed.
        if (!Tm->Active() || Tm->IsEmpty())
            return;
        m_dm.Notes->OpenNote(Pr, Spk, Tm->FieldByName(QStringLiteral("Tm")).AsString());
        m_dm.Tb_TmDet2->Close();
        m_dm.Tb_TmDet2->Open();
        // A billed note refuses here with the note rule's own message.
        note.Edit();
    }
    // The result is ignored and the lists are rebuilt either way. The sums come first, because
    // RefreshNotes reads them.
    ShowNoteForm();
    FillBilledQuantities();
    RefreshNotes();
}

void TCopyTm::NewNote()
{
    openNoteForm(true);
}

void TCopyTm::UpdateNote()
{
    openNoteForm(false);
}

void TCopyTm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        SelectAll();
        return;
    }
    // Enter in either grid works as OK; elsewhere it goes on to QDialog. Key_Enter is the key on
    // the numeric keypad.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (NukGrid1->hasFocus() || NukGrid2->hasFocus())) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Dunra
