/*
 * Builds and runs the modal form on the current Tb_HH row. The boxes and memos are bound to the
 * row through Ds_HH, so no code here copies values between screen and data: the constructor lays
 * out the controls, showEvent fits them to the row, and accept reads the row's own fields for its
 * check. The row must therefore be current before ShowBillDetailsForm is called, and posting or
 * undoing the edit stays with the caller. Modal result 1 is the one value that counts as OK.
 */
#include "PaymenyInfo.h"

#include "Bills.h"

#include "business/ServerServices.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "dizidu/contracts/DM.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/NukListBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The object name is set as well as the binding because parts of the dialog are found by name
// later. The parent widget owns the box.
TNukListBox *fieldBox(QWidget *parent, TDM &dm, const char *name, const char *field)
{
    auto *box = new TNukListBox(parent);
    box->setObjectName(QLatin1String(name));
    box->SetDataSource(dm.Ds_HH);
    box->SetDataField(QLatin1String(field));
    return box;
}

QLabel *label(QWidget *parent, const char *name, const char *english, const char *hebrew)
{
    auto *l = new QLabel(LangText(english, hebrew), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

TDBMemo *memo(QWidget *parent, TDM &dm, const char *name, const char *field)
{
    auto *m = new TDBMemo(parent);
    m->setObjectName(QLatin1String(name));
    m->SetDataSource(dm.Ds_HH);
    m->SetDataField(QLatin1String(field));
    // Enter puts a line break into a memo, so Tab has to be the key that leaves it.
    m->setTabChangesFocus(true);
    m->setMaximumHeight(60);
    return m;
}

} // namespace

TPaymenyInfo::TPaymenyInfo(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("PaymenyInfo"));
    setWindowTitle(QStringLiteral("פרטי חשבון"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(0, 0, 0, 0);
    DBEdit1 = fieldBox(Panel1, dm, "DBEdit1", "Heshbonit");
    DBEdit2 = fieldBox(Panel1, dm, "DBEdit2", "HeshbonitTar");
    DBEdit3 = fieldBox(Panel1, dm, "DBEdit3", "Mam");
    DBEdit4 = fieldBox(Panel1, dm, "DBEdit4", "MoedTash");
    DBEdit5 = fieldBox(Panel1, dm, "DBEdit5", "MoedTash2");
    DBEdit6 = fieldBox(Panel1, dm, "DBEdit6", "MoedTash3");
    DBEdit7 = fieldBox(Panel1, dm, "DBEdit7", "Hakzaa");
    NukListBox1 = fieldBox(Panel1, dm, "NukListBox1", "LookSevev");
    DBEdit8 = fieldBox(Panel1, dm, "DBEdit8", "Mihtav1");
    DBEdit9 = fieldBox(Panel1, dm, "DBEdit9", "Mihtav2");
    Label1 = label(Panel1, "Label1", "Invoice No'", "מס' חשבונית");
    const QList<QPair<QLabel *, QWidget *>> rows{
        {Label1, DBEdit1},
        {label(Panel1, "Label4", "Invoice Date", "תאריך חשבונית"), DBEdit2},
        {label(Panel1, "Label5", "VAT %", "אחוז מע\"מ"), DBEdit3},
        {label(Panel1, "Label6", "Payment Date", "מועד תשלום"), DBEdit4},
        {label(Panel1, "Label7", "Second Payment Date", "מועד תשלום 2"), DBEdit5},
        {label(Panel1, "Label8", "Third Payment Date", "מועד תשלום 3"), DBEdit6},
        {label(Panel1, "Label9", "Allocation No'", "מס' הקצאה"), DBEdit7},
        {label(Panel1, "Label10", "Approval Round", "סוג סבב חתימות"), NukListBox1},
        {label(Panel1, "Label11", "Letter 1", "מכתב 1"), DBEdit8},
        {label(Panel1, "Label12", "Letter 2", "מכתב 2"), DBEdit9},
    };
    // Two label and box pairs share a grid row: columns 0 and 1 for even i, 2 and 3 for odd. For i
    // = 5, the third payment date, the label goes to row 2, column 2 and its box to column 3. The
    // order of the list above is thus the order on screen.
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(rows[i].first, i / 2, (i % 2) * 2);
        grid->addWidget(rows[i].second, i / 2, (i % 2) * 2 + 1);
    }
    layout->addWidget(Panel1);

    GroupBox1 = new QGroupBox(QStringLiteral("הערות"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *remarks = new QGridLayout(GroupBox1);
    Label2 = label(GroupBox1, "Label2", "Printed", "להדפסה");
    Label3 = label(GroupBox1, "Label3", "Internal", "פנימי");
    DBMemo1 = memo(GroupBox1, dm, "DBMemo1", "RemForPrint");
    DBMemo2 = memo(GroupBox1, dm, "DBMemo2", "Rem");
    remarks->addWidget(Label2, 0, 0);
    remarks->addWidget(DBMemo1, 0, 1);
    remarks->addWidget(Label3, 1, 0);
    remarks->addWidget(DBMemo2, 1, 1);
    layout->addWidget(GroupBox1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(0, 0, 0, 0);
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), Panel2);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Without auto-default the dialog does not turn Enter into a click on one of these buttons,
    // which fits keyPressEvent, where Enter moves the focus.
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addWidget(Panel2);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // A value typed into the box that has the focus is written first.
        if (QWidget *w = focusWidget())
            w->clearFocus();
        // accept() reads the row's fields and not the boxes, so it has to come after the focus is
        // cleared; otherwise the check would see the value from before the last typing.
        accept();
    });
    // Result 2 skips accept() and its check. Escape ends in QDialog's reject with result 0;
    // ShowBillDetailsForm returns false for both.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    // Must follow the creation of the group box and buttons, whose captions it replaces. The row
    // labels need no second pass, as label() picked their language when they were made.
    if (!HebrewInterface)
        ApplyEnglish();
    resize(520, 360);
}

void TPaymenyInfo::ApplyEnglish()
{
    setWindowTitle(QStringLiteral("Remarks"));
    GroupBox1->setTitle(QStringLiteral("Remarks"));
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Cancel"));
    setLayoutDirection(Qt::LeftToRight);
}

void TPaymenyInfo::showEvent(QShowEvent *event)
{
    // What follows runs at show time and not in the constructor, because it depends on the values
    // of the row that is current then.
    QDialog::showEvent(event);
    const TDataSet &hh = *m_dm.Tb_HH;
    // False both when the data set lacks the column and when its value is null, so it can stand
    // before a FieldByName call that needs the column.
    const auto has = [&hh](const char *name) {
        const TField *f = hh.FindField(QLatin1String(name));
        return f && !f->IsNull();
    };
    // A further payment date is not added here.
    for (auto [date, box, caption] : {std::tuple{"MoedTash2", DBEdit5, "Label7"}, std::tuple{"MoedTash3", DBEdit6, "Label8"}}) {
        // The caption is hidden with its box. These labels have no member pointer, so they are
        // found by the object names given in the constructor; renaming one there would leave its
        // caption visible beside a hidden box.
        box->setVisible(has(date));
        if (QWidget *l = findChild<QWidget *>(QLatin1String(caption)))
            l->setVisible(has(date));
    }
    const int num = int(hh.FieldByName(QStringLiteral("Num")).AsInteger());
    // The bills object decides when there is one. Otherwise the row's own flag does, and a missing
    // or null MovedToHH counts as not moved. The && binds tighter than the ?:, so has() guards the
    // second branch alone.
    const bool moved = m_dm.Bills ? m_dm.Bills->BillMovedToHH(num)
                                  : has("MovedToHH") && hh.FieldByName(QStringLiteral("MovedToHH")).AsBoolean();
    // Set in both directions, so a row that has not moved gets editable boxes. The invoice number,
    // its date, the allocation number and the letters are left as they are.
    for (TNukListBox *box : {DBEdit3, DBEdit4, DBEdit5, DBEdit6})
        box->setReadOnly(moved);
    const bool rounds = m_dm.ContractApprovalStationCount() > 0;
    // A missing, null or zero Htm1 means not signed, which leaves the approval-round box enabled.
    const bool signedFirst = has("Htm1") && hh.FieldByName(QStringLiteral("Htm1")).AsInteger() != 0;
    NukListBox1->setVisible(rounds);
    if (QWidget *l = findChild<QWidget *>(QStringLiteral("Label10")))
        l->setVisible(rounds);
    NukListBox1->setEnabled(!signedFirst);
}

void TPaymenyInfo::accept()
{
    const TDataSet &hh = *m_dm.Tb_HH;
    // Trimmed, so an invoice number made of spaces counts as none and the allocation check below
    // is skipped.
    const auto text = [&hh](const char *name) { return hh.FieldByName(QLatin1String(name)).AsString().trimmed(); };
    if (!text("Heshbonit").isEmpty()) {
        try {
            // The total is passed as 0.0 when the data set has no TotMiztaber_Mon column; the
            // other columns read here must exist. A refusal arrives as NukAbort, and other
            // exceptions pass through to the caller.
            CheckHakzaaNumber(m_dm.DB, text("Hakzaa"), hh.FieldByName(QStringLiteral("HeshbonitTar")).AsDateTime(),
                              hh.FindField(QStringLiteral("TotMiztaber_Mon"))
                                  ? hh.FieldByName(QStringLiteral("TotMiztaber_Mon")).AsFloat()
                                  : 0.0,
                              hh.FieldByName(QStringLiteral("Mam")).AsFloat());
        } catch (const NukAbort &) {
            // Told; the dialog stays on the record.
            DBEdit7->setFocus();
            // Returning before done() is what keeps the dialog open. The focus goes to the
            // allocation number, the value to correct.
            return;
        }
    }
    // Calls done() directly, so the dialog closes with 1, the value ShowBillDetailsForm tests for.
    done(1);
}

void TPaymenyInfo::keyPressEvent(QKeyEvent *event)
{
    // Enter moves on as in every entry form; the memos keep their breaks.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !qobject_cast<TDBMemo *>(focusWidget())) {
        // Returning here keeps the key from QDialog, whose own handling of Enter looks for a
        // default button. Moving the focus also takes it off the box just filled.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ShowBillDetailsForm(TDM &dm)
{
    // The form lives on the stack for the length of exec(), and its controls go with it. The
    // result alone tells the caller whether to keep the edit.
    TPaymenyInfo form(dm, QApplication::activeWindow());
    return form.exec() == 1;
}
