/*
 * Lists the transfer's lines that have no resource and stores each change in the invoice or
 * delivery-note line it came from. LoadItems builds the list from the choices in the transfer
 * window, which is held by reference and must outlive this one. Typing in the grid, AssignMash and
 * LinkSameItems meet on one path: a change of Mash fills the dependent fields through its
 * OnChange, and Post runs AfterPost, which calls writeRow. Edits therefore have to go through
 * Query and be posted to reach the database.
 */
#include "MaavarBakaraHashlamot.h"

#include "MaavarBakara.h"
#include "MaavarSql.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"

#include "business/ItemPrices.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Dunra {

TMaavarBakaraHashlamot::TMaavarBakaraHashlamot(TDM &dm, TMaavarBakara &transfer, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_transfer(transfer)
{
    setObjectName(QStringLiteral("MaavarBakaraHashlamot"));
    setWindowTitle(QStringLiteral("שיוך פריטים למשאבים"));
    setLayoutDirection(Qt::RightToLeft);
    Query = NewNukTable(m_dm.DB);
    Query->setParent(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->ConstSQL = true;
    // The rows are written line by line by their own statements below.
    Query->SetManualUpdateObj(true);
    // Attached at every opening, so the list that writeRow reopens after a refused update gets the
    // handler too.
    Query->AfterOpen = [this](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("Mash")).OnChange = [this](TField &f) {
            TDataSet &row = *f.DataSet();
            // Removing the resource empties its description, unit and factor with it; writeRow
            // then stores the empty factor as 0.
            if (f.IsNull() || f.AsString().isEmpty()) {
                for (const char *name : {"TeurMash", "YmMash", "Fac"})
                    row.FieldByName(QLatin1String(name)).Clear();
                return;
            }
            row.FieldByName(QStringLiteral("TeurMash")).SetAsString(GetMashTeur(m_dm.DB, f.AsString()));
            row.FieldByName(QStringLiteral("YmMash")).SetAsString(GetMashUnitTeur(m_dm.DB, f.AsString()));
            // A newly set resource starts with factor 1, so code that wants another factor must
            // set Fac after Mash, as LinkSameItems does.
            row.FieldByName(QStringLiteral("Fac")).SetAsFloat(1);
        };
    };
    // The window lists the transferred lines; it makes none (Down on the
    // last row stays there).
    Query->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    m_ds = new TDataSource(this, Query);

    auto *root = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    SpeedButton1 = new TSpeedButton(QStringLiteral("שיוך\nלמשאב"), this);
    SpeedButton2 = new TSpeedButton(QStringLiteral("קשר\nלפריטים זהים"), this);
    SpeedButton4 = new TSpeedButton(QStringLiteral("מחק\nשיוך למשאב"), this);
    SpeedButton3 = new TSpeedButton(QStringLiteral("סגור"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("התעלם מספק"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    for (QWidget *w : {static_cast<QWidget *>(SpeedButton1), static_cast<QWidget *>(SpeedButton2),
                       static_cast<QWidget *>(SpeedButton4), static_cast<QWidget *>(CheckBox1)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton3);
    root->addLayout(buttons);
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(m_ds);
    // Only Mash and Fac can be edited, the two values writeRow stores; the other columns are there
    // to recognise the line. The field names must match columns of the query LoadItems builds or
    // the fields OnChange fills.
    const struct {
        const char *field, *caption;
        int width;
        bool readOnly;
    } columns[] = {{"TeurPr", "פרויקט", 120, true}, {"Tm", "ת.מ.", 70, true},      {"Hm", "חשבונית", 80, true},
                   {"Tar", "תאריך", 80, true},      {"SpkName", "ספק", 120, true}, {"Item", "פריט", 80, true},
                   {"Teur", "תאור", 180, true},     {"TeurYm", "י\"מ", 40, true},  {"Mash", "משאב", 60, false},
                   {"TeurMash", "תאור", 140, true}, {"YmMash", "י\"מ", 40, true},  {"Fac", "מקדם כמות", 70, false}};
    for (const auto &c : columns)
        NukGrid1->AddColumn(QLatin1String(c.field), QString::fromUtf8(c.caption), c.width).ReadOnly = c.readOnly;
    NukGrid1->ApplyColumns();
    root->addWidget(NukGrid1, 1);
    resize(1100, 600);

    // Keeps exceptions from leaving a Qt slot. NukAbort ends the action silently, other errors are
    // shown. The connections below copy this lambda, because it is a local that is gone when the
    // constructor returns.
    auto guarded = [this](auto f) {
        try {
            f();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    };
    connect(SpeedButton3, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(SpeedButton4, &QAbstractButton::clicked, this, [this, guarded] { guarded([this] { ClearMash(); }); });
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this, guarded] { guarded([this] { LinkSameItems(); }); });
    // Assigns nothing itself: it puts the focus on the grid and selects the Mash column, found by
    // field name so that the column order may change.
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] {
        NukGrid1->setFocus();
        for (int i = 0; i < NukGrid1->ColumnCount(); ++i)
            if (NukGrid1->Columns(i).FieldName == QLatin1String("Mash"))
                NukGrid1->SetSelectedIndex(i);
    });
    // A resource or factor typed in the grid is written when the row posts.
    Query->AfterPost = [this](TDataSet &) {
        // Handles its own errors because a post can also come from the grid, outside the guarded
        // buttons. The abort writeRow throws after a refusal stops here, its message having been
        // shown already.
        try {
            writeRow();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    };
}

// Builds one SELECT for each checked source and joins them with UNION ALL; with a single source
// there is no union. Any earlier list is closed first, and when neither source is checked the
// query stays closed.
bool TMaavarBakaraHashlamot::LoadItems()
{
    Query->Close();
    const TMaavarFilter filter = m_transfer.Filter();
    QStringList parts;
    QList<TMaavarSource> sources;
    if (m_transfer.CheckBox1->isChecked())
        sources << TMaavarSource::Invoices;
    if (m_transfer.CheckBox2->isChecked())
        sources << NoteSource(m_transfer.Kind->checkedId());
    for (TMaavarSource s : sources)
        parts << MaavarSelect(s, TMaavarShape::Missing, filter);
    if (parts.isEmpty())
        return false;
    // The union is wrapped in a subquery so that the ORDER BY sorts invoice and delivery-note
    // lines together.
    Query->SetSQL({QStringLiteral("SELECT * FROM (") + parts.join(QStringLiteral("\nUNION ALL\n")) +
                       QStringLiteral(") q"),
                   QStringLiteral("ORDER BY Pr,Spk,Tm,Hm,Item,Ln")});
    // Position of the ORDER BY text in the list given to SetSQL, counted from 0; it has to follow
    // if text is put before it.
    Query->OrederByLineNum = 1;
    // Pr is bound only when the filter names a project, and TmMonLimit below only when delivery
    // notes take part, each under the condition that brings it into the statement.
    if (!filter.Pr.isEmpty())
        Query->ParamByName(QStringLiteral("Pr")).SetAsString(filter.Pr);
    Query->ParamByName(QStringLiteral("Mon")).SetAsDateTime(m_transfer.MonLimit());
    if (m_transfer.CheckBox2->isChecked())
        Query->ParamByName(QStringLiteral("TmMonLimit")).SetAsDateTime(m_transfer.TmMonLimit());
    Query->Open();
    // An empty list is closed again, so AssignMash and LinkSameItems find an inactive query and do
    // nothing.
    if (Query->IsEmpty()) {
        Query->Close();
        return false;
    }
    return true;
}

// Changes the row but leaves it in edit state: the caller must post, and may set Fac before that.
// An empty code becomes null, which takes the clearing branch of OnChange.
void TMaavarBakaraHashlamot::setMash(const QString &mash)
{
    if (!Query->IsEditing())
        Query->Edit();
    if (mash.isEmpty())
        Query->FieldByName(QStringLiteral("Mash")).Clear();
    else
        Query->FieldByName(QStringLiteral("Mash")).SetAsString(mash);
}

// The Post is what stores the change, through AfterPost and writeRow. Without a current row
// nothing happens.
void TMaavarBakaraHashlamot::AssignMash(const QString &mash)
{
    if (!Query->Active() || Query->IsEmpty())
        return;
    setMash(mash);
    Query->Post();
}

void TMaavarBakaraHashlamot::ClearMash()
{
    AssignMash(QString());
}

// Stores the current row with one UPDATE. The invoice number decides the table: a row with Hm goes
// to HmDet, even if it also has a Tm, and a row without one goes to TmDet. Project, supplier,
// document number and line number together pick the stored line.
bool TMaavarBakaraHashlamot::writeRow()
{
    TNukTable &q = *Query;
    const bool invoice = !q.FieldByName(QStringLiteral("Hm")).AsString().isEmpty();
    auto u = NewSpeedQuery(m_dm.DB);
    u->SQL << (invoice ? QStringLiteral("UPDATE HmDet SET Mash=:Mash,Fac=:Fac WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND Ln=:Ln")
                       : QStringLiteral("UPDATE TmDet SET Mash=:Mash,Fac=:Fac WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=:Ln"));
    const QString mash = q.FieldByName(QStringLiteral("Mash")).AsString();
    // Cleared: no resource (empty as the lines keep it) and factor 0.
    u->ParamByName(QStringLiteral("Mash")).SetAsString(mash);
    u->ParamByName(QStringLiteral("Fac")).SetAsFloat(q.FieldByName(QStringLiteral("Fac")).AsFloat());
    u->ParamByName(QStringLiteral("Pr")).SetAsString(q.FieldByName(QStringLiteral("Pr")).AsString());
    u->ParamByName(QStringLiteral("Spk")).SetAsInteger(q.FieldByName(QStringLiteral("Spk")).AsInteger());
    u->ParamByName(QStringLiteral("Ln")).SetAsInteger(q.FieldByName(QStringLiteral("Ln")).AsInteger());
    if (invoice)
        u->ParamByName(QStringLiteral("Hm")).SetAsString(q.FieldByName(QStringLiteral("Hm")).AsString());
    else
        u->ParamByName(QStringLiteral("Tm")).SetAsString(q.FieldByName(QStringLiteral("Tm")).AsString());
    try {
        u->ExecSQL();
    } catch (const std::exception &e) {
        // The grid shows again what the database holds, not the refused
        // values.
        m_dm.Ui().ShowError(e);
        // Read before Close, while the row is still there. Both document numbers are in the key
        // because an invoice line and a delivery-note line may share project, supplier and line
        // number.
        const QVariantList key{q.FieldByName(QStringLiteral("Pr")).Value(), q.FieldByName(QStringLiteral("Spk")).Value(),
                               q.FieldByName(QStringLiteral("Hm")).Value(), q.FieldByName(QStringLiteral("Tm")).Value(),
                               q.FieldByName(QStringLiteral("Ln")).Value()};
        q.Close();
        // Runs the selection again, so the refused values vanish and lines given a resource since
        // the last opening no longer belong to the list.
        q.Open();
        q.Locate(QStringLiteral("Pr;Spk;Hm;Tm;Ln"), key);
        throw NukAbort();
    }
    return true;
}

// Walks the whole list and posts each matching row, the current one included. For example, with
// item A7, supplier 12, resource 55 and factor 2.5 on the current row, all A7 rows of supplier 12
// get 55 and 2.5; an A7 row of supplier 30 gets them only when CheckBox1 is checked.
int TMaavarBakaraHashlamot::LinkSameItems()
{
    TNukTable &q = *Query;
    if (!q.Active() || q.IsEmpty())
        return 0;
    // A value still being typed is posted first, so that it is stored and is the one copied.
    if (q.IsEditing())
        q.Post();
    const QString mash = q.FieldByName(QStringLiteral("Mash")).AsString();
    if (mash.isEmpty())
        return 0;
    // Copied out before the loop, which moves the current row; the key brings the user back to the
    // starting line afterwards.
    const QVariant fac = q.FieldByName(QStringLiteral("Fac")).Value();
    const QString item = q.FieldByName(QStringLiteral("Item")).AsString();
    const qint64 spk = q.FieldByName(QStringLiteral("Spk")).AsInteger();
    const QVariantList key{q.FieldByName(QStringLiteral("Pr")).Value(), q.FieldByName(QStringLiteral("Spk")).Value(),
                           q.FieldByName(QStringLiteral("Hm")).Value(), q.FieldByName(QStringLiteral("Tm")).Value(),
                           q.FieldByName(QStringLiteral("Ln")).Value()};
    int written = 0;
    NukGrid1->setEnabled(false);
    for (q.First(); !q.Eof(); q.Next()) {
        if (q.FieldByName(QStringLiteral("Item")).AsString() != item)
            continue;
        if (!CheckBox1->isChecked() && q.FieldByName(QStringLiteral("Spk")).AsInteger() != spk)
            continue;
        // The order matters: setMash triggers OnChange, which puts 1 in the factor, and only then
        // does the copied factor replace it. The other way round, a factor of 2.5 would be stored
        // as 1.
        setMash(mash);
        q.FieldByName(QStringLiteral("Fac")).SetValue(fac);
        q.Post();
        ++written;
    }
    NukGrid1->setEnabled(true);
    q.Locate(QStringLiteral("Pr;Spk;Hm;Tm;Ln"), key);
    return written;
}

// Unchecking the box makes LinkSameItems respect the supplier again at each showing, whatever was
// chosen before.
void TMaavarBakaraHashlamot::showEvent(QShowEvent *event)
{
    CheckBox1->setChecked(false);
    m_dm.FilterMash(QString());
    QDialog::showEvent(event);
}

// Accepting and rejecting the dialog both pass through here, so the list is closed either way and
// LoadItems must run again before the next use.
void TMaavarBakaraHashlamot::done(int result)
{
    Query->Close();
    QDialog::done(result);
}

} // namespace Dunra
