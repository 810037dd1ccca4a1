/*
 * Runs a dialog for typing the delivery note lines of one project, supplier and day into a grid.
 * The date box and the two pickers feed OpenDayLines, which reopens a joined query on note lines
 * and their headers. The table's events then guide each row: insert and edit handlers fill
 * defaults and set field locks, and beforePost and beforeDelete check the row and write it with
 * SQL of their own inside a transaction. A refused step shows its message and throws NukAbort,
 * which the button handlers swallow. MoveDayNotes shifts the whole day to another project or
 * supplier, then reloads the grid.
 */
#include "TmBetonim.h"

#include "DM.h"
#include "DunraUi.h"
#include "NoteFiles.h"
#include "NoteRules.h"
#include "UpdateMainInfo.h"

#include "business/CustomerNumber.h"
#include "business/FormHelpers.h"
#include "ui/grid/GridStyle.h"
#include "business/ItemPrices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/DateForm.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/ScanForm.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace Dunra {

namespace {

// Reads a field's text by its name in the query's result, so joined columns go by their alias: the
// header's remark is "TmRem" here, though its column in Tm is Rem.
QString S(const TDataSet &ds, const char *name)
{
    return ds.FieldByName(QLatin1String(name)).AsString();
}

// Text made of spaces counts as blank too, the same as Null or an empty string.
bool blank(const TDataSet &ds, const char *name)
{
    const TField &f = ds.FieldByName(QLatin1String(name));
    return f.IsNull() || f.AsString().trimmed().isEmpty();
}

// Binds a text parameter, Null when empty.
void bindText(TSpeedQuery &q, const char *name, const QString &value)
{
    auto &p = q.ParamByName(QLatin1String(name));
    if (value.isEmpty())
        p.Clear();
    else
        p.SetAsString(value);
}

} // namespace

TTmBetonim::TTmBetonim(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TmBetonim"));
    setWindowTitle(LangText("Bulk entry of delivery notes (concrete)", "הזנה מרוכזת של תעודות משלוח (בטונים)"));

    // The dialog becomes the table's QObject parent, so the table is deleted together with it.
    Tb_Tm = NewNukTable(m_dm.DB);
    Tb_Tm->setParent(this);
    Tb_Tm->setObjectName(QStringLiteral("Tb_Tm"));
    Tb_Tm->ConstSQL = true;
    // Posting a row goes to the cache rather than to the joined query's tables; the real writes
    // are made by beforePost and beforeDelete.
    Tb_Tm->SetCachedUpdates(true);
    // The inner join ties each line to its note's header, which holds the date, remark and file,
    // so lines of one note share them. The two outer joins bring names alone: a line with no space
    // or resource code, or with an unknown one, still shows. OpenDayLines sets the three
    // parameters.
    Tb_Tm->SetSQL({QStringLiteral("SELECT a.*,b.Tar AS Tar,b.Rem AS TmRem,CAST(s.Teur AS varchar(50)) AS TeurSp,"
                                  "b.FileName2,CAST(m.Teur AS varchar(30)) AS LookMash FROM"),
                   QStringLiteral("  TmDet a INNER JOIN Tm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm)"),
                   QStringLiteral("LEFT OUTER JOIN tkzSp s ON (a.Pr=s.Pr AND a.Sp=s.Sp)"),
                   QStringLiteral("LEFT OUTER JOIN MashMasad m ON (a.Mash=m.Mash)"),
                   QStringLiteral("WHERE a.Spk=:Spk AND a.Pr=:Pr AND b.Tar=:Tar"),
                   QStringLiteral("ORDER BY a.Pr,a.Spk,a.Tm,a.Ln")});
    // Matches the position of the ORDER BY string in the list above, counted from 0: SELECT is 0,
    // the three join strings are 1 to 3, WHERE is 4 and ORDER BY is 5. Adding or removing a string
    // before it shifts this number.
    Tb_Tm->OrederByLineNum = 5;
    m_ds = new TDataSource(this, Tb_Tm);

    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(LangText("Date", "תאריך"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(100);
    top->addWidget(Edit1);
    NukListBtn3 = new TNukListBtn(this);
    NukListBtn3->setObjectName(QStringLiteral("NukListBtn3"));
    NukListBtn3->setToolTip(LangText("Pick a date", "בחירת תאריך"));
    connect(NukListBtn3, &QAbstractButton::clicked, this, [this] { GetDateForm()->PickDateForText(Edit1, NukListBtn3); });
    top->addWidget(NukListBtn3);
    top->addWidget(new QLabel(LangText("Project", "פרויקט"), this));
    NukListBoxNoDb1 = new TNukListBoxNoDb(this);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    // The picker works on the shared project table itself. ChosenPr reads the choice back from
    // that table's current row, not from the picker's text; the supplier picker and ChosenSpk work
    // the same way.
    NukListBoxNoDb1->SetLookupDataset(m_dm.Tb_Pr2);
    NukListBoxNoDb1->SetLookupField(QStringLiteral("Pr"));
    NukListBoxNoDb1->LookupCod = QStringLiteral("Pr");
    NukListBoxNoDb1->LookupTeur = QStringLiteral("Teur");
    NukListBoxNoDb1->DisplayFields = QStringLiteral("Pr;Teur");
    NukListBoxNoDb1->DisplayFieldsWidth = QStringLiteral("50;200");
    NukListBoxNoDb1->ShowDisplayText = true;
    NukListBoxNoDb1->setMaximumWidth(120);
    top->addWidget(NukListBoxNoDb1);
    PrName = new QLabel(this);
    PrName->setObjectName(QStringLiteral("PrName"));
    PrName->setMinimumWidth(150);
    top->addWidget(PrName);
    top->addWidget(new QLabel(LangText("Supplier", "ספק"), this));
    NukListBoxNoDb2 = new TNukListBoxNoDb(this);
    NukListBoxNoDb2->setObjectName(QStringLiteral("NukListBoxNoDb2"));
    NukListBoxNoDb2->SetLookupDataset(m_dm.Tb_Spk2);
    NukListBoxNoDb2->SetLookupField(QStringLiteral("Spk"));
    NukListBoxNoDb2->LookupCod = QStringLiteral("Spk");
    NukListBoxNoDb2->LookupTeur = QStringLiteral("Name");
    NukListBoxNoDb2->DisplayFields = QStringLiteral("Spk;Name");
    NukListBoxNoDb2->DisplayFieldsWidth = QStringLiteral("50;200");
    NukListBoxNoDb2->ShowDisplayText = true;
    NukListBoxNoDb2->setMaximumWidth(120);
    top->addWidget(NukListBoxNoDb2);
    SpkName = new QLabel(this);
    SpkName->setObjectName(QStringLiteral("SpkName"));
    SpkName->setMinimumWidth(150);
    top->addWidget(SpkName);
    top->addStretch(1);
    root->addLayout(top);

    auto *bar = new QHBoxLayout;
    // Adds each button to the bar as it is created, so the order of the calls below is the order
    // on screen. The stretch added before the last call pushes Close away from the others.
    const auto button = [&](const char *name, const QString &text) {
        auto *b = new TSpeedButton(text, this);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        return b;
    };
    SpeedButton2 = button("SpeedButton2", LangText("New", "חדש"));
    SpeedButton7 = button("SpeedButton7", LangText("Update", "עדכן"));
    SpeedButton8 = button("SpeedButton8", LangText("Delete", "מחק"));
    SpeedButton12 = button("SpeedButton12", LangText("Base data", "נתוני בסיס"));
    SpeedButton12->setToolTip(LangText("Update the base data of the delivery notes", "עדכן נתוני בסיס של תעודת משלוח"));
    SpeedButton5 = button("SpeedButton5", LangText("Cancel", "בטל"));
    SpeedButton6 = button("SpeedButton6", LangText("Save", "שמור"));
    bar->addStretch(1);
    SpeedButton3 = button("SpeedButton3", LangText("Close", "סגור"));
    root->addLayout(bar);

    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(m_ds);
    // Keep this column first: the New button selects index 0 to start typing at the note number.
    NukGrid1->AddColumn(QStringLiteral("Tm"), LangText("Note", "ת.משלוח"), 90);
    NukGrid1->AddColumn(QStringLiteral("Item"), LangText("Item", "פריט"), 90);
    NukGrid1->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 220);
    NukGrid1->AddColumn(QStringLiteral("TeurYm"), LangText("Unit", "יח'"), 50);
    NukGrid1->AddColumn(QStringLiteral("Kam"), LangText("Quantity", "כמות"), 70);
    NukGrid1->AddColumn(QStringLiteral("TmRem"), LangText("Remarks", "הערות"), 200);
    {
        // The resource by its name from the resource list, the space from
        // the project's spaces: each writes its code.
        TnukColumn &mash = NukGrid1->AddColumn(QStringLiteral("LookMash"), LangText("Resource", "משאב"), 120);
        // The displayed column and the written one differ: the grid shows LookMash, while
        // KeyFields names Mash as the code that a pick writes. The name then follows through
        // Mash's OnChange, set in AfterOpen. The space column pairs TeurSp with Sp in the same
        // way.
        mash.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
        mash.LookupDataset = m_dm.Tb_Mash;
        mash.KeyFields = QStringLiteral("Mash");
        mash.LookupKeyFields = QStringLiteral("Mash");
        mash.LookupResultField = QStringLiteral("Teur");
        mash.DisplayFields = QStringLiteral("Mash;Teur;TeurYm");
        mash.DisplayFieldsWidth = QStringLiteral("50;200;50");
        TnukColumn &sp = NukGrid1->AddColumn(QStringLiteral("TeurSp"), LangText("Space", "חלל"), 100);
        sp.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
        sp.LookupDataset = m_dm.Tb_Sp;
        sp.KeyFields = QStringLiteral("Sp");
        sp.LookupKeyFields = QStringLiteral("Sp");
        sp.LookupResultField = QStringLiteral("Teur");
        sp.DisplayFields = QStringLiteral("Sp;Teur");
        sp.DisplayFieldsWidth = QStringLiteral("50;200");
    }
    // The file is never typed: its menu opens by Alt+Down or a double click.
    NukGrid1->AddColumn(QStringLiteral("FileName2"), LangText("File", "קובץ"), 50).ReadOnly = true;
    NukGrid1->ApplyColumns();
    // Prepares a pick list just before it opens, for the project chosen at that moment. A change
    // of project therefore needs no refresh of the lists elsewhere.
    NukGrid1->BeforeHelpList = [this](TDataSet *list) {
        if (list == m_dm.Tb_Mash) {
            // The list shows each resource's unit from the units list.
            if (!m_dm.Tb_Ym->Active())
                m_dm.Tb_Ym->Open();
            m_dm.ApplyMashHelpFilter(ChosenPr());
        }
        else if (list == m_dm.Tb_Sp)
            m_dm.Notes->OpenProjectSpaces(ChosenPr());
    };
    // Lets the dialog's eventFilter see the grid's key presses first, which is how Alt+Down on the
    // file column opens the menu.
    NukGrid1->installEventFilter(this);
    NukGrid1->OnDblClick = [this](TNukGrid &grid) {
        if (TnukColumn *c = grid.SelectedColumn(); c && c->FieldName == QLatin1String("FileName2"))
            ShowFileMenu(QCursor::pos());
    };
    FileMenu = new QMenu(this);
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileMenu->addAction(LangText("Local file", "קובץ מקומי"), this, [this] { AttachLocalFile(); });
    FileMenu->addAction(LangText("Camera/scanner", "מצלמה/סורק"), this, [this] { AttachScan(); });
    // AttachLocalFile calls the file dialog through this member, so assigning another function
    // replaces the dialog. An empty result means that nothing was picked. Scan and AskTarget can
    // be replaced in the same way.
    PickFile = [this] { return QFileDialog::getOpenFileName(this); };
    Scan = [](QString &path) { return ScanToFile(path); };
    root->addWidget(NukGrid1, 1);

    // A throw from beforePost or beforeDelete has to leave the handler, since it is what stops the
    // table from carrying on with a row whose SQL was refused or failed.
    Tb_Tm->BeforeInsert = [this](TDataSet &ds) { beforeInsert(ds); };
    Tb_Tm->OnNewRecord = [this](TDataSet &ds) { newRecord(ds); };
    Tb_Tm->AfterInsert = [this](TDataSet &ds) { afterInsert(ds); };
    Tb_Tm->BeforeEdit = [this](TDataSet &ds) { beforeEdit(ds); };
    Tb_Tm->AfterEdit = [this](TDataSet &ds) { afterEdit(ds); };
    Tb_Tm->BeforePost = [this](TDataSet &ds) { beforePost(ds); };
    // The rows were written by their own statements: the cache holds
    // nothing left to write.
    Tb_Tm->AfterPost = [this](TDataSet &) { Tb_Tm->CommitUpdates(); };
    Tb_Tm->BeforeDelete = [this](TDataSet &ds) { beforeDelete(ds); };
    Tb_Tm->AfterDelete = [this](TDataSet &) { Tb_Tm->CommitUpdates(); };
    // Runs on each open, and OpenDayLines reopens the table for every new day, project or
    // supplier, so the field handlers are set again each time.
    Tb_Tm->AfterOpen = [this](TDataSet &ds) {
        if (TField *item = ds.FindField(QStringLiteral("Item")))
            item->OnChange = [this](TField &f) { itemChange(f); };
        // The names follow the codes the pick lists write.
        if (TField *mash = ds.FindField(QStringLiteral("Mash")))
            mash->OnChange = [this](TField &f) {
                if (TField *look = f.DataSet()->FindField(QStringLiteral("LookMash")))
                    look->SetValue(f.IsNull() || f.AsString().isEmpty() ? QVariant() : QVariant(GetMashTeur(m_dm.DB, f.AsString())));
            };
        if (TField *sp = ds.FindField(QStringLiteral("Sp")))
            sp->OnChange = [this](TField &f) { m_dm.Notes->Tb_TmDet2SpChange(f); };
        // Changes the displayed text alone: the cell shows "כן" (yes) when a file is attached,
        // while the field keeps the file name that beforePost saves.
        if (TField *file = ds.FindField(QStringLiteral("FileName2")))
            file->OnGetText = [](TField &f, QString &text, bool) {
                text = f.IsNull() || f.AsString().isEmpty() ? QString() : QStringLiteral("כן");
            };
        // The settings have to be loaded before ShowSpaces is read, because they can differ by
        // project; the space column is then shown or hidden to match.
        m_dm.Notes->LoadProjectSpaceSettings(ChosenPr());
        if (auto *c = NukGrid1->ColumnByField(QStringLiteral("TeurSp")))
            NukGrid1->SetColumnVisible(c->Index(), m_dm.Notes->ShowSpaces);
    };

    // Runs a button's action and turns its exceptions into messages. NukAbort is dropped because
    // refuse has already told the user. The handlers below capture this helper by copy, since the
    // local variable is gone once the constructor returns.
    const auto guarded = [this](const std::function<void()> &f) {
        try {
            f();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    };
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this, guarded] {
        guarded([&] { Tb_Tm->Append(); });
        // A new row is typed from its note number on.
        NukGrid1->SetSelectedIndex(0);
        NukGrid1->setFocus();
        // Append may have failed inside guarded, which swallows the exception, so the editor opens
        // only if the table really reached the insert state.
        if (Tb_Tm->State() == TDataSetState::dsInsert)
            NukGrid1->ShowEditor();
    });
    connect(SpeedButton7, &QAbstractButton::clicked, this, [this, guarded] {
        guarded([&] {
            // An empty grid has no current row to edit, so the click just returns the focus to the
            // grid.
            if (!Tb_Tm->IsEmpty())
                Tb_Tm->Edit();
        });
        NukGrid1->setFocus();
    });
    connect(SpeedButton8, &QAbstractButton::clicked, this, [this, guarded] {
        guarded([&] {
            if (!Tb_Tm->IsEmpty())
                Tb_Tm->Delete();
        });
        NukGrid1->setFocus();
    });
    connect(SpeedButton6, &QAbstractButton::clicked, this, [this, guarded] {
        guarded([&] {
            // Post is called only while a row is being edited or inserted, although updateButtons
            // also disables the button at other times.
            if (Tb_Tm->IsEditing())
                Tb_Tm->Post();
        });
    });
    connect(SpeedButton5, &QAbstractButton::clicked, this, [this, guarded] {
        guarded([&] {
            if (Tb_Tm->IsEditing())
                Tb_Tm->Cancel();
        });
    });
    connect(SpeedButton3, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(SpeedButton12, &QAbstractButton::clicked, this, [this, guarded] { guarded([&] { MoveDayNotes(); }); });
    connect(m_ds, &TDataSource::stateChanged, this, [this] { updateButtons(); });
    // Fires on each typed character. OpenDayLines ignores text that is not a full date, so the
    // grid changes once the date is complete. While m_showing is set, changes made by the code
    // itself do not reload.
    connect(Edit1, &QLineEdit::textChanged, this, [this, guarded] {
        if (!m_showing)
            guarded([&] { OpenDayLines(); });
    });
    NukListBoxNoDb1->OnChange = [this, guarded](TNukListBoxNoDb &) {
        if (!m_showing)
            guarded([&] { OpenDayLines(); });
    };
    // Both pickers share one handler, because OpenDayLines reads the project and the supplier
    // together.
    NukListBoxNoDb2->OnChange = NukListBoxNoDb1->OnChange;

    // Opens with the current project and supplier, and writes the dialog's values back even when
    // it is cancelled, so a caller has to test the result before using them. The number box is
    // hidden because a whole day is moved, not one note.
    AskTarget = [this](QString &pr, int &spk) {
        TUpdateMainInfo dialog(m_dm.Tb_Pr2, m_dm.Tb_Spk2, this);
        dialog.Pr = pr;
        dialog.Spk = spk;
        dialog.NumEdit->hide();
        const bool ok = dialog.exec() == QDialog::Accepted;
        pr = dialog.Pr;
        spk = dialog.Spk;
        return ok;
    };
    ApplyGridStyleToForm(this);
    // Sets the first state of Save and Cancel; later changes come through the data source's
    // stateChanged signal.
    updateButtons();
}

void TTmBetonim::ShowFileMenu(const QPoint &at)
{
    FileMenu->popup(at);
}

// Shared end of the local file and scanner paths. It catches its own exceptions because the menu
// actions call it without the guarded helper.
void TTmBetonim::attachFile(const QString &file)
{
    try {
        // A first row still being typed may not count in IsEmpty, so the editing state is tested
        // too: the file can be attached to a new note. Without any row the call is refused.
        if (Tb_Tm->IsEmpty() && !Tb_Tm->IsEditing())
            refuse(QStringLiteral("לא מוגדרת תעודת משלוח"));
        // The attach posts the row and then writes the file's name through
        // the row's own save (its note's header).
        m_dm.NoteFiles->AttachNoteFile(file, *Tb_Tm);
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        m_dm.Ui().ShowError(e);
    }
}

void TTmBetonim::AttachLocalFile()
{
    const QString file = PickFile();
    if (!file.isEmpty())
        attachFile(file);
}

void TTmBetonim::AttachScan()
{
    QString path;
    // A false result means that there is no scan to attach, and path is then not used.
    if (Scan(path))
        attachFile(path);
}

// Opens the file menu under the current cell on Alt+Down. Returning true consumes the key, so the
// grid does not also move to the next row; other events go on to QDialog.
bool TTmBetonim::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NukGrid1 && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        TnukColumn *c = NukGrid1->SelectedColumn();
        if (c && c->FieldName == QLatin1String("FileName2") && k->key() == Qt::Key_Down
            && (k->modifiers() & Qt::AltModifier)) {
            const QRect cell = NukGrid1->visualRect(NukGrid1->currentIndex());
            // When the current cell has no valid rectangle, the menu opens at the top left corner
            // of the grid's viewport.
            ShowFileMenu(NukGrid1->viewport()->mapToGlobal(cell.isValid() ? cell.bottomLeft() : QPoint(0, 0)));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Save and Cancel make sense only with a row being edited or inserted, so both follow the table's
// editing state.
void TTmBetonim::updateButtons()
{
    const bool editing = Tb_Tm->IsEditing();
    SpeedButton5->setEnabled(editing);
    SpeedButton6->setEnabled(editing);
}

// Does not return: it shows the text and throws NukAbort. Callers rely on this and have no return
// or else after the call, so the code that follows runs only when the check passed.
void TTmBetonim::refuse(const QString &text) const
{
    m_dm.Ui().ShowMessage(text);
    throw NukAbort();
}

// Takes the project from the current row of the shared table, so anything that moves that table's
// cursor changes the answer. An empty string stands for no choice.
QString TTmBetonim::ChosenPr() const
{
    TNukTable &pr = *m_dm.Tb_Pr2;
    return pr.Active() && !pr.IsEmpty() ? pr.FieldByName(QStringLiteral("Pr")).AsString() : QString();
}

// Follows the supplier table's current row in the same way; 0 stands for no choice, and
// OpenDayLines tests for it.
int TTmBetonim::ChosenSpk() const
{
    TNukTable &spk = *m_dm.Tb_Spk2;
    return spk.Active() && !spk.IsEmpty() ? spk.FieldByName(QStringLiteral("Spk")).AsInteger() : 0;
}

// Tries the formats in order and takes the first that fits: "05/03/2024" fits the first,
// "5/3/2024" the second and "5.3.2024" the third, each giving 5 March 2024. Other text gives an
// invalid date, which callers have to test.
QDate TTmBetonim::DayDate() const
{
    const QString text = Edit1->text().trimmed();
    for (const char *format : {"dd/MM/yyyy", "d/M/yyyy", "d.M.yyyy"}) {
        const QDate d = QDate::fromString(text, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return {};
}

void TTmBetonim::FormShow()
{
    // Setting the date text and refreshing the pickers can fire their change handlers. The flag
    // holds those back, so the lines are loaded once, by the call at the end, when both tables are
    // open and the date is set.
    m_showing = true;
    if (!m_dm.Tb_Pr2->Active())
        m_dm.Tb_Pr2->Open();
    if (!m_dm.Tb_Spk2->Active())
        m_dm.Tb_Spk2->Open();
    NukListBoxNoDb1->RefreshText();
    NukListBoxNoDb2->RefreshText();
    // A date left from an earlier show is kept; today is filled in only when the box is empty.
    if (Edit1->text().trimmed().isEmpty())
        Edit1->setText(Today().toString(QStringLiteral("dd/MM/yyyy")));
    m_showing = false;
    OpenDayLines();
}

// Reloads the grid for the chosen date, project and supplier. The name labels are updated first,
// so they follow the pickers even when the lines are not reloaded.
void TTmBetonim::OpenDayLines()
{
    // The chosen project's and supplier's names beside their codes.
    PrName->setText(m_dm.Tb_Pr2->Active() && !m_dm.Tb_Pr2->IsEmpty()
                        ? m_dm.Tb_Pr2->FieldByName(QStringLiteral("Teur")).AsString()
                        : QString());
    SpkName->setText(m_dm.Tb_Spk2->Active() && !m_dm.Tb_Spk2->IsEmpty()
                         ? m_dm.Tb_Spk2->FieldByName(QStringLiteral("Name")).AsString()
                         : QString());
    // A date box that is not (yet) a date, or no choice: the grid stays.
    const QDate day = DayDate();
    if (!day.isValid() || ChosenPr().isEmpty() || ChosenSpk() == 0)
        return;
    Tb_Tm->Close();
    Tb_Tm->ParamByName(QStringLiteral("Spk")).SetAsInteger(ChosenSpk());
    Tb_Tm->ParamByName(QStringLiteral("Pr")).SetAsString(ChosenPr());
    // The query compares Tar for equality, so the time has to be midnight here as it is in
    // beforePost, or the day's notes would not be found.
    Tb_Tm->ParamByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(day, QTime(0, 0)));
    Tb_Tm->Open();
}

// Keeps the item and space of the row the cursor is on, because they can no longer be read once
// the new row is current. afterInsert copies them, so a series of similar lines needs less typing.
// The values are cleared first, so an empty grid passes nothing on.
void TTmBetonim::beforeInsert(TDataSet &ds)
{
    m_lastItem.clear();
    m_lastSp.clear();
    m_lastSpNull = true;
    if (ds.Active() && !ds.IsEmpty()) {
        m_lastItem = S(ds, "Item");
        // Kept apart from the text, since a Null space reads as an empty string and afterInsert
        // should leave such a field untouched.
        m_lastSpNull = ds.FieldByName(QStringLiteral("Sp")).IsNull();
        m_lastSp = S(ds, "Sp");
    }
}

// Fills the key fields that the user does not see in the grid. Ln is left Null, and beforePost
// takes that as the sign of a new line.
void TTmBetonim::newRecord(TDataSet &ds)
{
    ds.FieldByName(QStringLiteral("Pr")).SetAsString(ChosenPr());
    ds.FieldByName(QStringLiteral("Spk")).SetAsInteger(ChosenSpk());
    ds.FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(DayDate(), QTime(0, 0)));
}

void TTmBetonim::afterInsert(TDataSet &ds)
{
    // ReadOnly belongs to the field and not to the row, so locks set by afterEdit or itemChange on
    // an earlier row would still hold here. Tm is included because afterEdit locks it.
    for (const char *name : {"Item", "Teur", "TeurYm", "Tm"})
        ds.FieldByName(QLatin1String(name)).ReadOnly = false;
    // Writing the item fires itemChange, which fetches the description, unit and price for the new
    // row. It has to come after the locks are lifted.
    if (!m_lastItem.isEmpty())
        ds.FieldByName(QStringLiteral("Item")).SetAsString(m_lastItem);
    if (!m_lastSpNull)
        ds.FieldByName(QStringLiteral("Sp")).SetAsString(m_lastSp);
}

// Refuses when HmDet holds a row pointing at this exact line, by project, supplier, note and line
// number. Other lines of the same note may be billed without blocking this one.
void TTmBetonim::checkLineNotBilled(TDataSet &ds) const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT COUNT(*) AS cnt FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND TmLn=:TmLn");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(S(ds, "Pr"));
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(ds.FieldByName(QStringLiteral("Spk")).AsInteger());
    q->ParamByName(QStringLiteral("Tm")).SetAsString(S(ds, "Tm"));
    q->ParamByName(QStringLiteral("TmLn")).SetAsInteger(ds.FieldByName(QStringLiteral("Ln")).AsInteger());
    q->Open();
    if (q->FieldByName(QStringLiteral("cnt")).AsInteger() > 0)
        refuse(QStringLiteral("לא ניתן לבצע את הפעולה. השורה מקושרת לחשבונית."));
}

void TTmBetonim::beforeEdit(TDataSet &ds)
{
    // Checked before the row enters edit state, so the user is refused before typing anything.
    checkLineNotBilled(ds);
}

// Sets the locks for an existing row in layers: it opens the three item fields, locks the
// description and unit when an item code supplies them, then locks all three when the line has an
// Ord value and AllowItemInfoChange is off. Later steps override earlier ones, so the order
// matters.
void TTmBetonim::afterEdit(TDataSet &ds)
{
    for (const char *name : {"Item", "Teur", "TeurYm"})
        ds.FieldByName(QLatin1String(name)).ReadOnly = false;
    if (!blank(ds, "Item")) {
        ds.FieldByName(QStringLiteral("Teur")).ReadOnly = true;
        ds.FieldByName(QStringLiteral("TeurYm")).ReadOnly = true;
    }
    if (!ds.FieldByName(QStringLiteral("Ord")).IsNull() &&
        !GetSetupValue(m_dm.DB, QStringLiteral("AllowItemInfoChange")).toBool())
        for (const char *name : {"Item", "Teur", "TeurYm"})
            ds.FieldByName(QLatin1String(name)).ReadOnly = true;
    // A posted line keeps its note: a new number would leave the line
    // under the old one as well.
    ds.FieldByName(QStringLiteral("Tm")).ReadOnly = true;
}

// Refills the row from the item's data for the chosen supplier, project and day. It runs on
// typing, on a pick and on the copy made by afterInsert. A cleared item just unlocks the
// description and unit and keeps their present values.
void TTmBetonim::itemChange(TField &field)
{
    TDataSet &ds = *field.DataSet();
    if (blank(ds, "Item")) {
        ds.FieldByName(QStringLiteral("Teur")).ReadOnly = false;
        ds.FieldByName(QStringLiteral("TeurYm")).ReadOnly = false;
        return;
    }
    TItemSpkData data;
    const TRemoteSqlQuery remote = m_dm.Notes->RemoteQuery();
    GetItemSpkData(m_dm.DB, remote, field.AsString(), ChosenSpk(), GetCustomerNumber(m_dm.DB), ChosenPr(),
                   QDateTime(DayDate(), QTime(0, 0)), data);
    // The fields may still be locked from the previous item, so they are opened before the new
    // values are written; the final locks are set at the end.
    ds.FieldByName(QStringLiteral("Teur")).ReadOnly = false;
    ds.FieldByName(QStringLiteral("TeurYm")).ReadOnly = false;
    ds.FieldByName(QStringLiteral("Teur")).SetAsString(data.Teur);
    ds.FieldByName(QStringLiteral("TeurYm")).SetAsString(data.TeurYm);
    ds.FieldByName(QStringLiteral("Prc")).SetAsFloat(data.Prc);
    ds.FieldByName(QStringLiteral("ItemNuk")).SetAsString(data.ItemNuk);
    ds.FieldByName(QStringLiteral("ItemNukFac")).SetAsFloat(data.Fac);
    // An item without a resource leaves the row's present resource and factor alone. Writing Mash
    // also fires its OnChange, which updates the displayed name.
    if (!data.Mash.isEmpty()) {
        ds.FieldByName(QStringLiteral("Mash")).SetAsString(data.Mash);
        ds.FieldByName(QStringLiteral("Fac")).SetAsFloat(data.MashFac);
    }
    // Locked only when the item brought them: an item unknown to the lists
    // still gets the description the user types.
    ds.FieldByName(QStringLiteral("Teur")).ReadOnly = !data.Teur.isEmpty();
    ds.FieldByName(QStringLiteral("TeurYm")).ReadOnly = !data.TeurYm.isEmpty();
}

// Does the row's real save. The checks come first and throw through refuse, so nothing is written
// unless they pass. Then the header and the line are written in one transaction, and a new line
// gets its number.
void TTmBetonim::beforePost(TDataSet &ds)
{
    for (const char *name : {"Tm", "Item", "Teur", "TeurYm", "Kam"})
        if (ds.FieldByName(QLatin1String(name)).IsNull() || S(ds, name).trimmed().isEmpty()) {
            // Moves the grid to the missing column before the message, so the user returns to the
            // cell that needs a value.
            if (auto *c = NukGrid1->ColumnByField(QLatin1String(name)))
                NukGrid1->SetSelectedIndex(c->Index());
            refuse(QStringLiteral("Field '%1' must have a value").arg(ds.FieldByName(QLatin1String(name)).DisplayName()));
        }
    const QDate day = DayDate();
    if (!day.isValid())
        refuse(QStringLiteral("תאריך לא חוקי"));
    const QString pr = S(ds, "Pr"), tm = S(ds, "Tm").trimmed();
    const int spk = ds.FieldByName(QStringLiteral("Spk")).AsInteger();
    const QDateTime tar(day, QTime(0, 0));
    {
        // A note has one header, and so one date, per project, supplier and number. The upsert
        // below overwrites Tar, so without this check typing note 1001 on 5 March, when it already
        // exists for 4 March, would move the old note to the new day.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Tm,Tar FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Tar<>:Tar");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->ParamByName(QStringLiteral("Tm")).SetAsString(tm);
        q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(tar);
        q->Open();
        if (!q->Eof())
            refuse(QStringLiteral("קיימת תעודת משלוח זהה מתאריך ") +
                   q->FieldByName(QStringLiteral("Tar")).AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy")));
    }
    // The rules of every note write.
    const QString refusal = m_dm.Notes->NoteWriteRefusal(pr, spk, tm, day);
    if (!refusal.isEmpty())
        refuse(refusal);
    // Ln stays Null until the first successful save, so it tells an insert from an update.
    const bool isNew = ds.FieldByName(QStringLiteral("Ln")).IsNull();
    {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Ln FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln<>:Ln LIMIT 1");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->ParamByName(QStringLiteral("Tm")).SetAsString(tm);
        q->ParamByName(QStringLiteral("Ln")).SetAsInteger(isNew ? 0 : ds.FieldByName(QStringLiteral("Ln")).AsInteger());
        q->Open();
        if (!q->Eof())
            m_dm.Ui().ShowMessage(QStringLiteral("שים לב, קיימת תעודה עם מספר זהה"));
    }

    // The note's header and the line in one transaction. A new line's
    // number is taken by its insert: when another workstation took the
    // same number first, the next one is tried; nobody's line is
    // overwritten.
    DbTransaction transaction(RequireConnection(m_dm.DB));
    {
        // Creates the header with the note's first line and updates it with later ones. COALESCE
        // keeps the insert date and user already stored, so they go on naming who entered the note
        // first, while the date, remark and file take this row's values.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("INSERT INTO Tm (Pr,Spk,Tm,Tar,Rem,TarInsert,UserMazin,FileName2) "
                                 "VALUES (:Pr,:Spk,:Tm,:Tar,:Rem,:TarInsert,:UserMazin,:FileName2)")
               << QStringLiteral("ON CONFLICT (Pr,Spk,Tm) DO UPDATE SET Tar=EXCLUDED.Tar,Rem=EXCLUDED.Rem,"
                                 "TarInsert=COALESCE(Tm.TarInsert,EXCLUDED.TarInsert),"
                                 "UserMazin=COALESCE(Tm.UserMazin,EXCLUDED.UserMazin),FileName2=EXCLUDED.FileName2");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q->ParamByName(QStringLiteral("Tm")).SetAsString(tm);
        q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(tar);
        bindText(*q, "Rem", S(ds, "TmRem"));
        q->ParamByName(QStringLiteral("TarInsert")).SetAsDateTime(QDateTime(Today(), QTime(0, 0)));
        q->ParamByName(QStringLiteral("UserMazin")).SetAsString(m_dm.Ui().UserName());
        bindText(*q, "FileName2", S(ds, "FileName2"));
        q->ExecSQL();
    }
    // Serves both the insert and the update, as their parameter names are the same. The number is
    // passed in because a new line's Ln is not in the row yet, and tm is the trimmed text, so
    // header and line get the same key.
    const auto bindLine = [&](TSpeedQuery &q, int ln) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q.ParamByName(QStringLiteral("Tm")).SetAsString(tm);
        q.ParamByName(QStringLiteral("Ln")).SetAsInteger(ln);
        q.ParamByName(QStringLiteral("Item")).SetAsString(S(ds, "Item"));
        q.ParamByName(QStringLiteral("Teur")).SetAsString(S(ds, "Teur"));
        q.ParamByName(QStringLiteral("TeurYm")).SetAsString(S(ds, "TeurYm"));
        q.ParamByName(QStringLiteral("Kam")).SetAsFloat(ds.FieldByName(QStringLiteral("Kam")).AsFloat());
        bindText(q, "Mash", S(ds, "Mash"));
        q.ParamByName(QStringLiteral("Fac")).SetAsFloat(ds.FieldByName(QStringLiteral("Fac")).AsFloat());
        q.ParamByName(QStringLiteral("Prc")).SetAsFloat(ds.FieldByName(QStringLiteral("Prc")).AsFloat());
        bindText(q, "ItemNuk", S(ds, "ItemNuk"));
        bindText(q, "Sp", S(ds, "Sp"));
    };
    const QString columns = QStringLiteral("INSERT INTO TmDet (Pr,Spk,Tm,Ln,Item,Teur,TeurYm,Kam,Mash,Fac,Prc,ItemNuk,Sp) "
                                           "VALUES (:Pr,:Spk,:Tm,:Ln,:Item,:Teur,:TeurYm,:Kam,:Mash,:Fac,:Prc,:ItemNuk,:Sp)");
    if (isNew) {
        int ln = 0;
        // Example: the highest line is 3, so 4 is tried. If another workstation has stored 4
        // meanwhile, the insert does nothing, ln stays 0 and the next pass reads the maximum again
        // and tries 5. The limit of 20 passes keeps the loop from running on without end.
        for (int attempt = 0; attempt < 20 && ln == 0; ++attempt) {
            int next = 1;
            {
                auto n = NewSpeedQuery(m_dm.DB);
                n->SQL << QStringLiteral("SELECT COALESCE(MAX(Ln),0)+1 AS n FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
                n->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
                n->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
                n->ParamByName(QStringLiteral("Tm")).SetAsString(tm);
                n->Open();
                next = int(n->FieldByName(QStringLiteral("n")).AsInteger());
            }
            // Optional hook, called on each pass between reading the number and using it, which is
            // the gap where another workstation can take the same number.
            if (BeforeLineInsert)
                BeforeLineInsert();
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << columns << QStringLiteral("ON CONFLICT (Pr,Spk,Tm,Ln) DO NOTHING");
            bindLine(*q, next);
            q->ExecSQL();
            // With DO NOTHING a taken number raises no error; the count of affected rows is what
            // shows whether the line was stored.
            if (q->RowsAffected > 0)
                ln = next;
        }
        // Thrown before the commit, so the header written above is not committed without its line.
        if (ln == 0)
            throw NukError(QStringLiteral("לא ניתן להוסיף שורה לתעודה ") + tm);
        transaction.commit();
        // Set after the commit, so the row carries a number only once the line is stored under it.
        // From then on the row counts as an existing line.
        ds.FieldByName(QStringLiteral("Ln")).SetAsInteger(ln);
    } else {
        // The line normally exists, so the conflict branch updates it in place. Columns outside
        // the SET list, such as Ord, keep their stored values.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << columns
               << QStringLiteral("ON CONFLICT (Pr,Spk,Tm,Ln) DO UPDATE SET Item=EXCLUDED.Item,Teur=EXCLUDED.Teur,"
                                 "TeurYm=EXCLUDED.TeurYm,Kam=EXCLUDED.Kam,Mash=EXCLUDED.Mash,Fac=EXCLUDED.Fac,"
                                 "Prc=EXCLUDED.Prc,ItemNuk=EXCLUDED.ItemNuk,Sp=EXCLUDED.Sp");
        bindLine(*q, ds.FieldByName(QStringLiteral("Ln")).AsInteger());
        q->ExecSQL();
        transaction.commit();
    }
}

// Deletes the line with its own SQL before the table drops the row from its cache. A billed line
// is refused first, then the general note rules are asked, with an invalid date because no new
// date is being written.
void TTmBetonim::beforeDelete(TDataSet &ds)
{
    checkLineNotBilled(ds);
    const QString pr = S(ds, "Pr"), tm = S(ds, "Tm");
    const int spk = ds.FieldByName(QStringLiteral("Spk")).AsInteger();
    const QString refusal = m_dm.Notes->NoteWriteRefusal(pr, spk, tm, QDate());
    if (!refusal.isEmpty())
        refuse(refusal);
    DbTransaction transaction(RequireConnection(m_dm.DB));
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=:Ln;")
           << QStringLiteral("DELETE FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND NOT EXISTS "
                             "(SELECT 1 FROM TmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm)");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("Tm")).SetAsString(tm);
    q->ParamByName(QStringLiteral("Ln")).SetAsInteger(ds.FieldByName(QStringLiteral("Ln")).AsInteger());
    q->ExecSQL();
    transaction.commit();
}

// Moves every note of the shown day to another project, supplier or both. The order is: refuse if
// billed, save the open row, ask for the target, check the target, then move in one transaction.
void TTmBetonim::MoveDayNotes()
{
    const QDate day = DayDate();
    const QString pr = ChosenPr();
    const int spk = ChosenSpk();
    if (!day.isValid() || pr.isEmpty())
        return;
    const QDateTime tar(day, QTime(0, 0));
    const auto bind = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q.ParamByName(QStringLiteral("Tar")).SetAsDateTime(tar);
    };
    {
        // One billed line on any of the day's notes blocks the whole move, since the notes are
        // moved together.
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT COUNT(*) AS cnt FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Tm IN "
                                 "(SELECT Tm FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tar=:Tar)");
        bind(*q);
        q->Open();
        if (q->FieldByName(QStringLiteral("cnt")).AsInteger() > 0)
            refuse(QStringLiteral("לא ניתן לבצע את הפעולה. תעודת המשלוח מקושרת לחשבונית."));
    }
    // Saves the row being typed so that it moves with the rest. If its checks refuse it, the
    // exception ends the move before the target is asked for.
    if (Tb_Tm->IsEditing())
        Tb_Tm->Post();
    QString toPr = pr;
    int toSpk = spk;
    // Cancelling, or choosing the same project and supplier, changes nothing. The second test
    // matters: the statements below would otherwise copy the headers onto their own keys.
    if (!AskTarget(toPr, toSpk) || (toPr == pr && toSpk == spk))
        return;
    // The target must take notes as any note write does.
    const QString refusal = m_dm.Notes->NoteWriteRefusal(toPr, toSpk, QString(), day);
    if (!refusal.isEmpty())
        refuse(refusal);
    {
        DbTransaction transaction(RequireConnection(m_dm.DB));
        auto q = NewSpeedQuery(m_dm.DB);
        // The order is needed: headers are copied to the target, the lines follow, and the old
        // headers go last because the UPDATE finds its notes through them. The INSERT has no
        // conflict clause, so a number that the target already holds makes it fail, and the commit
        // is not reached, instead of merging two notes.
        q->SQL << QStringLiteral("INSERT INTO Tm (Pr,Spk,Tm,Tar,Tpr,Rem,TarInsert,UserMazin,FileName2)")
               << QStringLiteral("SELECT :ToPr,:ToSpk,Tm,Tar,Tpr,Rem,TarInsert,UserMazin,FileName2 FROM Tm "
                                 "WHERE Pr=:Pr AND Spk=:Spk AND Tar=:Tar;")
               << QStringLiteral("UPDATE TmDet SET Pr=:ToPr,Spk=:ToSpk WHERE Pr=:Pr AND Spk=:Spk AND Tm IN "
                                 "(SELECT Tm FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tar=:Tar);")
               << QStringLiteral("DELETE FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tar=:Tar");
        bind(*q);
        q->ParamByName(QStringLiteral("ToPr")).SetAsString(toPr);
        q->ParamByName(QStringLiteral("ToSpk")).SetAsInteger(toSpk);
        q->ExecSQL();
        transaction.commit();
    }
    // The target dialog works on the same two list tables as the pickers, so their texts are
    // refreshed from the current rows. The flag holds back reloads meanwhile, and the lines are
    // then read once.
    m_showing = true;
    NukListBoxNoDb1->RefreshText();
    NukListBoxNoDb2->RefreshText();
    m_showing = false;
    OpenDayLines();
}

} // namespace Dunra
