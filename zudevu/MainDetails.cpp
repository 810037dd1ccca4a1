// The site-orders window's details panel: its boxes bound to the line's
// fields, and the steps of its small buttons (supplier pick and card,
// calculator, supplier item removed, site date and remarks copied, received
// quantities).
#include "Main.h"
#include "DM.h"
#include "LineEntry.h"
#include "ZudevuQuery.h"
#include "ZudevuRules.h"
#include "ZudevuUi.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/CalculateForm.h"
#include "ui/controls/FieldDataLink.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/SpkForm.h"
#include "ui/orders/TmForOrderForm.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace Zudevu {

// Ties one box to one field of the order line through a TFieldDataLink. Typed text reaches the
// field by two paths, when the user leaves the box and when the line is posted, and both go
// through the same write helper.
void TMain::bindEdit(QLineEdit *edit, const char *field)
{
    // The name is the field's name plus "Edit", so the box of Kam is found as KamEdit.
    edit->setObjectName(QLatin1String(field) + QStringLiteral("Edit"));
    // The link shows the line's value again whenever it may have changed.
    auto cell = std::make_shared<TFieldDataLink *>(nullptr);
    // The refresh callback needs the link that is still being built, so it reaches it through the
    // shared cell. Until the cell is filled the callback finds no field and shows an empty box.
    auto *link = new TFieldDataLink(
        edit,
        [edit, cell] {
            TField *f = *cell ? (*cell)->Field() : nullptr;
            edit->setText(f ? f->DisplayText() : QString());
        },
        true);
    *cell = link;
    link->SetDataSource(m_dm.Ds_Zudevu);
    link->SetDataField(QLatin1String(field));
    // The link lives as long as its box: destroyed is emitted from the box's destructor, and the
    // link is deleted there.
    connect(edit, &QObject::destroyed, edit, [link] { delete link; });
    // For the supplier item's description the flag in Rules is raised before the text is written,
    // so whatever reacts to the change already finds it set.
    const auto write = [this, edit](TField &f, const QString &typed) {
        if (f.FieldName().compare(QLatin1String("ItemSpkTeur"), Qt::CaseInsensitive) == 0)
            m_dm.Rules->SetTypedSupplierItem(true);
        return TFieldDataLink::WriteTypedText(f, typed, edit);
    };
    // editingFinished also comes when the user merely passes through a box. Comparing the text
    // with DisplayText keeps an untouched box from putting the line into edit.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, link, write] {
        TField *f = link->Field();
        if (!f || edit->isReadOnly() || edit->text() == f->DisplayText())
            return;
        // Taken before the edit starts: starting it shows the stored value
        // in the box again.
        const QString typed = edit->text();
        guarded([this, f, typed, write] {
            // Edit is called only from dsBrowse; a line already being edited or added takes the
            // text as it is.
            if (m_dm.Tb_Zudevu->State() == TDataSetState::dsBrowse)
                m_dm.Tb_Zudevu->Edit();
            write(*f, typed);
        });
    });
    // The buttons take no focus, so "שמור" leaves the box focused: the post
    // takes what is still typed there first.
    link->SetUpdateData([edit, link, write] {
        // True means there was nothing to write: no field, a read-only box or unchanged text.
        // Otherwise the caller gets WriteTypedText's own result.
        TField *f = link->Field();
        if (!f || edit->isReadOnly() || edit->text() == f->DisplayText())
            return true;
        return write(*f, edit->text());
    });
    edit->installEventFilter(this);
}

// Lays out the boxes and connects the small buttons. Each click handler runs inside guarded.
void TMain::buildDetails(QVBoxLayout *layout)
{
    DetailsPanel = new QWidget(this);
    DetailsPanel->setObjectName(QStringLiteral("DetailsPanel"));
    auto *g = new QGridLayout(DetailsPanel);
    g->setContentsMargins(0, 0, 0, 0);
    // The handlers from bindEdit test isReadOnly when they run, so a box created read-only here
    // takes typing as soon as it is switched to writable, with nothing to connect again.
    auto edit = [this](QLineEdit *&e, const char *field, bool readOnly) {
        e = new QLineEdit(DetailsPanel);
        bindEdit(e, field);
        e->setReadOnly(readOnly);
        return e;
    };
    auto tool = [this](QToolButton *&b, const char *name, const char *text, const char *hint) {
        b = new QToolButton(DetailsPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    int col = 0;
    // A caption and its box take two neighbouring cells of an eight-column grid, which gives four
    // pairs a row. The price is the sixth pair: its caption has col 10, so row 1, column 2, and
    // its box has col 11, so row 1, column 3.
    auto put = [&](const char *caption, QWidget *w, QWidget *extra = nullptr) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), DetailsPanel), col / 8, col % 8);
        ++col;
        auto *box = new QHBoxLayout;
        box->setSpacing(1);
        box->addWidget(w, 1);
        if (extra)
            box->addWidget(extra);
        g->addLayout(box, col / 8, col % 8);
        ++col;
        return w;
    };
    auto *spkTools = new QWidget(DetailsPanel);
    auto *spkToolsLayout = new QHBoxLayout(spkTools);
    spkToolsLayout->setContentsMargins(0, 0, 0, 0);
    spkToolsLayout->setSpacing(1);
    spkToolsLayout->addWidget(tool(SpkPickBtn, "SpkPickBtn", "...", "בחירת ספק"));
    spkToolsLayout->addWidget(tool(SpkInfoBtn, "SpkInfoBtn", "i", "כרטיס ספק"));
    put("ספק", edit(SpkNameEdit, "LookSpk", true), spkTools);
    put("קוד פריט ספק", edit(ItemSpkEdit, "ItemSpk", true), tool(DelSpkItemBtn, "DelSpkItemBtn", "X", "מחק פריט ספק"));
    put("פריט ספק", edit(ItemSpkTeurEdit, "ItemSpkTeur", true));
    put("יחידה", edit(ItemSpkYmEdit, "ItemSpkYm", true));
    put("כמות להזמנה", edit(KamEdit, "Kam", true), tool(CalcBtn, "CalcBtn", "...", "מחשבון"));
    put("מחיר", edit(PrcEdit, "Prc", true));
    put("מחיר אחרון", edit(LastPrcEdit, "LastPrc", true));
    put("תאריך אספקה", edit(TarHaspakaEdit, "TarHaspaka", true),
        tool(CopyDateBtn, "CopyDateBtn", "<<", "העתק תאריך אספקה והערות אתר"));
    put("הערות", edit(RemEdit, "Rem", true));
    put("הזמנת ספק", edit(SpkOrderEdit, "SpkOrder", true), tool(PrintOrderBtn, "PrintOrderBtn", "i", "הדפסת הזמנת ספק"));
    put("תאריך הזמנה", edit(TarOrderEdit, "TarOrder", true));
    put("כמות שהתקבלה", edit(KamInEdit, "KamIn", true), tool(KamInInfoBtn, "KamInInfoBtn", "i", "כמויות שהתקבלו"));
    put("משאב", edit(MashEdit, "Mash", true), tool(MashBtn, "MashBtn", "...", "בחירת משאב"));
    // The price box's pop-up.
    PrcEdit->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Under ActionsContextMenu Qt shows the widget's own actions in place of the usual edit menu,
    // so the action has to be added to the price box itself.
    auto *addToContract = new QAction(QStringLiteral("הוסף לחוזה"), PrcEdit);
    PrcEdit->addAction(addToContract);
    connect(addToContract, &QAction::triggered, this, [this] { guarded([this] { AddToContractClick(); }); });
    connect(SpkPickBtn, &QToolButton::clicked, this, [this] { guarded([this] { SupplierPickClick(); }); });
    connect(SpkInfoBtn, &QToolButton::clicked, this, [this] { guarded([this] { SupplierCardClick(); }); });
    connect(KamInInfoBtn, &QToolButton::clicked, this, [this] { guarded([this] { ReceivedQuantitiesClick(); }); });
    connect(CalcBtn, &QToolButton::clicked, this, [this] { guarded([this] { CalculatorClick(); }); });
    connect(PrintOrderBtn, &QToolButton::clicked, this, [this] { guarded([this] { PrintSpkOrderClick(); }); });
    connect(DelSpkItemBtn, &QToolButton::clicked, this, [this] { guarded([this] { DeleteSupplierItemClick(); }); });
    connect(CopyDateBtn, &QToolButton::clicked, this, [this] { guarded([this] { CopyDateAndRemarksClick(); }); });
    connect(MashBtn, &QToolButton::clicked, this, [this] {
        guarded([this] {
            // GridEllipsis chooses its list by the grid's selected column. Selecting LookMash
            // first makes this button open the same list as the grid's own, and it relies on the
            // grid having that column.
            NukGrid1->SetSelectedIndex(NukGrid1->ColumnByField(QStringLiteral("LookMash"))->Index());
            GridEllipsis();
        });
    });
    DetailsPanel->setVisible(false);
    layout->addWidget(DetailsPanel);
}

// Lets the user choose a supplier from Tb_Spk and writes the choice to the line. When the user's
// list kind is 2, Tb_Spk is narrowed for the pick and put back on the way out.
void TMain::SupplierPickClick()
{
    // Runs first, so if it throws, neither the line nor the supplier list has been touched.
    m_entry->CheckSupplierPick();
    // Moving the focus makes another box that was being typed in finish its editing, so its text
    // is written before the pick.
    SpkNameEdit->setFocus();
    TDataSet &line = *m_dm.Tb_Zudevu;
    if (line.State() == TDataSetState::dsBrowse)
        line.Edit();
    TNukTable &spk = *m_dm.Tb_Spk;
    const bool favourites = m_dm.Ui().SpkListKind() == 2;
    struct Back
    {
        // Reopens Tb_Spk with the ordinary filter when the function is left, by a pick, a cancel
        // or an exception. The filter is worked out when the guard is created, before the list is
        // narrowed.
        TNukTable &t;
        QString filter;
        bool reopen;
        ~Back()
        {
            if (!reopen)
                return;
            // A destructor must not let an exception out, because that would end the program, so a
            // failed reopen is swallowed.
            try {
                t.Close();
                t.SetWhereFilter(filter);
                t.Open();
            } catch (...) {
            }
        }
    } back{spk, m_entry->SupplierPickFilter(false), favourites};
    if (favourites) {
        // The filter is changed while the table is closed and takes effect with the next Open; the
        // guard follows the same order.
        spk.Close();
        spk.SetWhereFilter(m_entry->SupplierPickFilter(true));
        spk.Open();
    }
    // The list is read-only for a user without the UpdateSpk right, and also whenever
    // IsCustomer1000Or1070 holds.
    const bool readOnly = !m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdateSpk")) || m_dm.IsCustomer1000Or1070();
    const QPoint at = SpkPickBtn->mapToGlobal(SpkPickBtn->rect().bottomLeft());
    if (TNukGrid::ShowHelpList && TNukGrid::ShowHelpList(*NukGrid1, spk, QStringLiteral("Spk;Name"),
                                                         QStringLiteral("50;200"), at, readOnly)) {
        // The supplier is read from Tb_Spk's current row, so this must happen before the guard
        // reopens the table.
        lineField("Spk").SetValue(spk.FieldByName(QStringLiteral("Spk")).Value());
        m_entry->AfterSupplierPicked();
    }
}

void TMain::CalculatorClick()
{
    TCalculateForm calc(this);
    if (calc.exec() != QDialog::Accepted)
        return;
    // The line goes into edit only after the calculator is accepted, so cancelling leaves its
    // state alone.
    if (m_dm.Tb_Zudevu->State() == TDataSetState::dsBrowse)
        m_dm.Tb_Zudevu->Edit();
    lineField("Kam").SetAsFloat(calc.Result);
}

void TMain::DeleteSupplierItemClick()
{
    // Lines whose Status is anything but 1 are left as they are, without a message.
    if (lineField("Status").AsInteger() != 1)
        return;
    if (m_dm.Tb_Zudevu->State() == TDataSetState::dsBrowse)
        m_dm.Tb_Zudevu->Edit();
    for (const char *f : {"ItemSpk", "ItemSpkTeur", "ItemSpkYm", "Spk", "Prc", "LastPrc"}) {
        TField &field = lineField(f);
        // The field's validation handler is set aside while the field is emptied and put back
        // afterwards, so the check meant for entered values does not run on the clearing.
        auto validate = std::move(field.OnValidate);
        field.Clear();
        field.OnValidate = std::move(validate);
    }
}

void TMain::CopyDateAndRemarksClick()
{
    // A line that has no Ord yet is left alone.
    if (lineField("Ord").IsNull())
        return;
    if (m_dm.Tb_Zudevu->State() == TDataSetState::dsBrowse)
        m_dm.Tb_Zudevu->Edit();
    // Both targets are overwritten without looking at what they hold: RemAtar replaces Rem, and
    // TarNidrash replaces TarHaspaka.
    lineField("Rem").SetValue(lineField("RemAtar").Value());
    lineField("TarHaspaka").SetValue(lineField("TarNidrash").Value());
}

void TMain::SupplierCardClick()
{
    // currentOrd is tested first, so Spk is not read when the line table is closed or empty.
    if (currentOrd() <= 0 || lineField("Spk").IsNull())
        return;
    OrdersProgram::TSpkForm card(m_dm.DB->DatabaseName, this);
    card.OpenSupplier(int(lineField("Spk").AsInteger()));
    card.exec();
}

void TMain::ReceivedQuantitiesClick()
{
    // currentOrd gives 0 for a closed or empty table, so the form does not open without a line.
    if (currentOrd() <= 0)
        return;
    OrdersProgram::TTmForOrderForm form(m_dm.DB->DatabaseName, this);
    form.LineOrd = currentOrd();
    form.LinePr = lineField("Pr").AsString();
    form.exec();
}

} // namespace Zudevu
