/*
 * Runs the modal entry of one bill header on the pending row of Tb_HH. The bound controls work on
 * that row through Ds_HH, so OK has only to post it, while leaving in another way cancels it.
 * ShowBillProductionForm sets the public flags before exec, and showEvent then lets FormShow turn
 * them, with the user's rights and the contract's kind, into enabled and visible controls. The two
 * quantity boxes are not fields of the row: their state goes to Bills as pending steps once the
 * post has succeeded.
 */
#include "HHForm.h"

#include "Bills.h"
#include "DafMovilForm.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/BillProgress.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ReportQuantityUpdates.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/DBRadioGroup.h"
#include "ui/controls/NukListBox.h"
#include "ui/login/SecurityForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Ties the box to the current Tb_HH row through Ds_HH, so no code here copies values in or out.
// The parent owns the box, and for a box inside GroupBox1 or Panel1 it must be that container, so
// that disabling or hiding it takes the box along.
TNukListBox *fieldBox(QWidget *parent, TDM &dm, const char *name, const char *field)
{
    auto *box = new TNukListBox(parent);
    box->setObjectName(QLatin1String(name));
    box->SetDataSource(dm.Ds_HH);
    box->SetDataField(QLatin1String(field));
    return box;
}

// The object name matters beyond identification: applyEnglishCaptions finds the labels by it, so a
// renamed label would keep its Hebrew text in the English interface.
QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

// Builds the controls with Hebrew captions and binds them. Nothing that depends on rights or on
// the public flags is decided here, because the caller sets those flags only after construction;
// FormShow applies them.
THHForm::THHForm(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("HHForm"));
    setWindowTitle(QStringLiteral("הפקת חשבון"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);

    auto *head = new QGridLayout;
    DBEdit1 = fieldBox(this, dm, "DBEdit1", "Num");
    DBEdit1->setReadOnly(true);
    DBEdit4 = fieldBox(this, dm, "DBEdit4", "Tar");
    DBEdit2 = fieldBox(this, dm, "DBEdit2", "WorkMon");
    DBEdit3 = fieldBox(this, dm, "DBEdit3", "MonHazmada");
    DBEdit6 = fieldBox(this, dm, "DBEdit6", "Tar");
    DBEdit6->setReadOnly(true);
    DBEdit8 = fieldBox(this, dm, "DBEdit8", "TashBafoal");
    DBEdit9 = fieldBox(this, dm, "DBEdit9", "Mam");
    DBEdit5 = fieldBox(this, dm, "DBEdit5", "TashlumRate");
    DBEdit15 = fieldBox(this, dm, "DBEdit15", "AmountToReduce");
    Label3 = label(this, "Label3", QStringLiteral("חודש הצמדה"));
    Label15 = label(this, "Label15", QStringLiteral("צפי הפחתה לגבייה"));
    const QList<QPair<QLabel *, QWidget *>> rows{
        {label(this, "Label1", QStringLiteral("מספר")), DBEdit1},
        {label(this, "Label4", QStringLiteral("תאריך")), DBEdit4},
        {label(this, "Label2", QStringLiteral("חודש עבודה")), DBEdit2},
        {Label3, DBEdit3},
        {label(this, "Label6", QStringLiteral("תאריך הפקה")), DBEdit6},
        {label(this, "Label8", QStringLiteral("תשלום בפועל")), DBEdit8},
        {label(this, "Label9", QStringLiteral("אחוז מע\"מ")), DBEdit9},
        {label(this, "Label5", QStringLiteral("שער לתשלום")), DBEdit5},
        {Label15, DBEdit15},
    };
    // Five pairs go down the first two grid columns and the rest down the next two. Index 7, the
    // currency rate, gives row 7 % 5 = 2 and columns 2 and 3.
    for (int i = 0; i < rows.size(); ++i) {
        head->addWidget(rows[i].first, i % 5, (i / 5) * 2);
        head->addWidget(rows[i].second, i % 5, (i / 5) * 2 + 1);
    }
    layout->addLayout(head);

    auto *flags = new QHBoxLayout;
    DBCheckBox1 = new TDBCheckBox(QStringLiteral("סופי"), this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->SetDataSource(dm.Ds_HH);
    DBCheckBox1->SetDataField(QStringLiteral("Sofi"));
    flags->addWidget(DBCheckBox1);
    DBRadioGroup1 = new TDBRadioGroup(QString(), {LangText("unapproved", "מוגש"), LangText("approved", "מאושר")}, this);
    DBRadioGroup1->setObjectName(QStringLiteral("DBRadioGroup1"));
    // Paired by position with the two captions above: the first choice stands for "0" in
    // KamMeusharot and the second for "1". Reordering one list without the other would swap the
    // stored meaning.
    DBRadioGroup1->Values = {QStringLiteral("0"), QStringLiteral("1")};
    DBRadioGroup1->SetColumns(2);
    DBRadioGroup1->SetDataSource(dm.Ds_HH);
    DBRadioGroup1->SetDataField(QStringLiteral("KamMeusharot"));
    flags->addWidget(DBRadioGroup1);
    flags->addStretch();
    layout->addLayout(flags);
    // These two are plain check boxes with no data field. DBCheckBox1Click sets them and
    // BitBtn1Click reads them; cancelling the row does not touch them.
    CheckBox1 = new QCheckBox(QStringLiteral("עדכון כמויות חוזה עפ\"י דיווח"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("עדכון כמויות בקרה עפ\"י דיווח"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);

    GroupBox1 = new QGroupBox(QStringLiteral("תנאי תשלום"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *terms = new QGridLayout(GroupBox1);
    terms->addWidget(label(GroupBox1, "LabelTTS", QStringLiteral("שוטף +")), 0, 1);
    terms->addWidget(label(GroupBox1, "LabelAhuz", QStringLiteral("אחוז")), 0, 2);
    // Each row holds the label's object name, its caption, the field of the days and the field of
    // the percent. The field names also serve as the object names of their boxes.
    const char *termNames[][4] = {{"Label10", "תשלום 1", "TTS", "TTS_Ahuz"},
                                  {"Label11", "תשלום 2", "TTS2", "TTS2_Ahuz"},
                                  {"Label12", "תשלום 3", "TTS3", "TTS3_Ahuz"}};
    for (int i = 0; i < 3; ++i) {
        terms->addWidget(label(GroupBox1, termNames[i][0], QString::fromUtf8(termNames[i][1])), i + 1, 0);
        terms->addWidget(fieldBox(GroupBox1, dm, termNames[i][2], termNames[i][2]), i + 1, 1);
        terms->addWidget(fieldBox(GroupBox1, dm, termNames[i][3], termNames[i][3]), i + 1, 2);
    }
    layout->addWidget(GroupBox1);

    // The caption and the list share one container so that FormShow can hide both with a single
    // call when no approval round applies.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *rounds = new QHBoxLayout(Panel1);
    rounds->setContentsMargins(0, 0, 0, 0);
    rounds->addWidget(label(Panel1, "Label14", QStringLiteral("סוג סבב חתימות")));
    NukListBox14 = fieldBox(Panel1, dm, "NukListBox14", "LookSevev");
    rounds->addWidget(NukListBox14, 1);
    layout->addWidget(Panel1);

    layout->addWidget(label(this, "Label7", QStringLiteral("הערות לחשבון (פנימי)")));
    DBMemo1 = new TDBMemo(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->SetDataSource(dm.Ds_HH);
    DBMemo1->SetDataField(QStringLiteral("Rem"));
    // Tab has to leave the memo, since Enter, which moves on elsewhere in the form, makes a line
    // break here.
    DBMemo1->setTabChangesFocus(true);
    DBMemo1->setMaximumHeight(60);
    layout->addWidget(DBMemo1);
    layout->addWidget(label(this, "Label13", QStringLiteral("הערות להדפסה בחשבון")));
    DBMemo2 = new TDBMemo(this);
    DBMemo2->setObjectName(QStringLiteral("DBMemo2"));
    DBMemo2->SetDataSource(dm.Ds_HH);
    DBMemo2->SetDataField(QStringLiteral("RemForPrint"));
    DBMemo2->setTabChangesFocus(true);
    DBMemo2->setMaximumHeight(60);
    layout->addWidget(DBMemo2);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would
        // then be clicked by Enter, against the rule in keyPressEvent that Enter moves on.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    // Must come after all the labels are created, because the captions are replaced by searching
    // the finished widget tree.
    if (!HebrewInterface)
        applyEnglishCaptions();

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // The clicked signal comes from the user and not from the data source setting the box, so
    // FormShow calls the same handler itself for the state the row starts with.
    connect(DBCheckBox1, &QCheckBox::clicked, this, [this] { DBCheckBox1Click(); });
    // The amount to reduce is never negative: a minus sign is dropped as
    // it is typed.
    connect(DBEdit15, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.contains(QLatin1Char('-'))) {
            // Read before setText, which moves the cursor to the end. Typing a minus after the 1
            // of "15" gives "1-5" with the cursor at 2; the text becomes "15" and the cursor
            // returns to 1. As setText does not emit textEdited, the handler does not call itself.
            const int at = DBEdit15->cursorPosition();
            QString clean = text;
            clean.remove(QLatin1Char('-'));
            DBEdit15->setText(clean);
            DBEdit15->setCursorPosition(std::max(0, at - 1));
        }
    });
    // A default that can be replaced after construction. The result of the dialog is not looked
    // at, so closing the cover settings in any way lets BitBtn1Click go on to the post.
    ShowCoverSettings = [this] {
        TDafMovilForm cover(m_dm, this);
        cover.exec();
    };
    resize(560, 620);
}

void THHForm::applyEnglishCaptions()
{
    setWindowTitle(QStringLiteral("Bill"));
    const char *captions[][2] = {{"Label1", "Number"},        {"Label4", "Date"},           {"Label2", "Work Month"},
                                 {"Label3", "Linkage Month"}, {"Label6", "Produced"},       {"Label8", "Actual Payment"},
                                 {"Label9", "VAT %"},         {"Label5", "Currency Rate"}, {"Label15", "Amount To Reduce"},
                                 {"Label7", "Internal Remarks"}, {"Label13", "Printed Remarks"},
                                 {"Label14", "Approval Round"}, {"LabelTTS", "Current+"},  {"LabelAhuz", "Percent"},
                                 {"Label10", "First Payment"}, {"Label11", "Second Payment"},
                                 {"Label12", "Third Payment"}};
    for (const auto &c : captions) {
        // The search covers nested children too, which is how the labels inside GroupBox1 and
        // Panel1 are reached. A name that is not found is skipped silently.
        if (auto *l = findChild<QLabel *>(QLatin1String(c[0])))
            l->setText(QLatin1String(c[1]));
    }
    DBCheckBox1->setText(QStringLiteral("Final"));
    CheckBox1->setText(QStringLiteral("Set Contracts Quantities By Completion"));
    CheckBox2->setText(QStringLiteral("Set Dizidu Quantities By Completion"));
    GroupBox1->setTitle(QStringLiteral("Payment Terms"));
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Cancel"));
}

// Applies the settings at show time, when the caller has already set the flags; doing it in the
// constructor would see only their defaults.
void THHForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void THHForm::FormShow()
{
    GroupBox1->setEnabled(PaymentTermsEnabled);
    DBEdit8->setEnabled(ActualPaymentEnabled);
    Panel1->setVisible(RoundsShown);
    // The amount to reduce belongs to contracts of kind 1; for other kinds the box and its label
    // are hidden together.
    const bool income = m_dm.ContractKind(0) == 1;
    DBEdit15->setVisible(income);
    Label15->setVisible(income);
    DBEdit9->setEnabled(m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("EidkunMam")));
    // The linkage month is open only when Hoz_Hit is present and true. A closed or empty Tb_Tpr, a
    // missing field and a null value all count as not linked, and the box stays disabled.
    const TField *hit = m_dm.Tb_Tpr->Active() && !m_dm.Tb_Tpr->IsEmpty() ? m_dm.Tb_Tpr->FindField(QStringLiteral("Hoz_Hit"))
                                                                         : nullptr;
    const bool linked = hit && !hit->IsNull() && hit->AsBoolean();
    DBEdit3->setEnabled(linked);
    Label3->setEnabled(linked);
    // Brings the two quantity boxes in line with a row that is already marked final when the form
    // opens.
    DBCheckBox1Click();
    DBEdit2->setFocus();
}

void THHForm::DBCheckBox1Click()
{
    // Both boxes are reset before anything else, so ticks made while the bill was final do not
    // survive unticking it. Ticking it again starts from the defaults, not from the user's earlier
    // choice.
    for (QCheckBox *b : {CheckBox1, CheckBox2}) {
        b->setChecked(false);
        b->setEnabled(false);
    }
    if (!DBCheckBox1->isChecked())
        return;
    TContractsUi &ui = m_dm.Ui();
    // The right only opens this box; it is never ticked on the user's behalf, unlike the control
    // quantities below.
    CheckBox1->setEnabled(ui.HasRight(m_dm.DB, QStringLiteral("ctHH_UpdateKamHozByBtz")));
    if (ui.HasRight(m_dm.DB, QStringLiteral("UpdateKamM"))) {
        CheckBox2->setEnabled(true);
        const int customer = GetCustomerNumber(m_dm.DB);
        // With the right, customer 1070 gets the box enabled but unticked, while a customer number
        // outside these three gets it ticked; the user can change it in both cases.
        CheckBox2->setChecked(customer != 1000 && customer != 1070 && customer != 1830);
    }
}

// The order counts: cover settings, post, warning, pending steps, close. What follows the post
// runs only when it did not throw, so a refused row neither closes the form nor leaves steps for
// the production. A retry after a refusal goes through the cover settings again.
void THHForm::BitBtn1Click()
{
    TNukTable &hh = *m_dm.Tb_HH;
    TContractsUi &ui = m_dm.Ui();
    try {
        if (m_dm.IsCustomer1270() && m_dm.ContractKind(0) == 2 && ShowCoverSettings)
            ShowCoverSettings();
        // A row that is no longer in insert or edit has nothing to write, and the method goes
        // straight to the checks below.
        if (hh.IsEditing()) {
            // Writing the bill's row moves the contract's kept figures to
            // the next bill: on a large contract that takes seconds, which
            // the user watches as the production's first step rather than
            // this form frozen on screen.
            const TBillProgress progress(ui);
            TBillProgress::Step(0, QStringLiteral("Preparing the bill"), QStringLiteral("מכין את החשבון"));
            hh.Post();
        }
    } catch (const NukAbort &) {
        // The rule showed its message; the form stays open on the row.
        return;
    } catch (const std::exception &e) {
        // Unlike the abort above, this failure has not been shown yet. The form stays open here
        // too, so the user can correct the row and press OK again.
        ui.ShowError(e);
        return;
    }
    // An empty code converts to 0, so the condition below tests the text itself for emptiness
    // before asking for invoices. The message only informs; the bill goes on whatever it says.
    const int kbl = CurrentText(m_dm.Tb_Tpr, "Hoz_KblCode").toInt();
    if (m_dm.LastBillNum() == 1 && !CurrentText(m_dm.Tb_Tpr, "Hoz_KblCode").isEmpty()
        && m_dm.Bills->HasSupplierInvoices(kbl, CurrentText(m_dm.Tb_Tpr, "Pr")))
        ui.ShowMessage(LangText(QStringLiteral("Please note, this contractor has invoices in the project."),
                                QStringLiteral("שים לב, קיימות חשבוניות לקבלן זה בפרויקט.")));
    // Whether the bill is final is taken from the row after the post, not from the check box. A
    // missing or null field counts as not final, and then no steps are handed over. The contract
    // quantities come first in the pair, the control quantities second.
    const TField *sofi = hh.FindField(QStringLiteral("Sofi"));
    if (sofi && !sofi->IsNull() && sofi->AsBoolean()) {
        const bool contract = CheckBox1->isChecked(), control = CheckBox2->isChecked();
        // Run by the production inside its transaction: a failed production
        // leaves the quantities as they were.
        m_dm.Bills->PendingFinalBillSteps = {contract, control};
    }
    QDialog::done(QDialog::Accepted);
}

void THHForm::BitBtn2Click()
{
    done(QDialog::Rejected);
}

// QDialog routes Esc and the window's close button through reject to here, as BitBtn2Click does
// directly, so each of them releases the pending row. The IsEditing test leaves alone a row that
// is no longer pending.
void THHForm::done(int result)
{
    if (result != QDialog::Accepted && m_dm.Tb_HH->IsEditing())
        m_dm.Tb_HH->Cancel();
    QDialog::done(result);
}

void THHForm::keyPressEvent(QKeyEvent *event)
{
    // Enter moves on, as in every entry form of the system; the memos
    // keep their own line breaks.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !qobject_cast<TDBMemo *>(focusWidget())) {
        // Returning without the base class keeps QDialog from pressing a default button. Other
        // keys, Esc among them, go on to the base.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Needs Tb_HH already in insert or edit on the bill's row. After false, a row that was still
// pending has been cancelled, so the caller has nothing left to undo on it.
bool ShowBillProductionForm(TDM &dm)
{
    THHForm form(dm, QApplication::activeWindow());
    form.PaymentTermsEnabled = dm.Ui().HasRight(dm.DB, QStringLiteral("EidkunMoedTashHH"));
    // Without a SecurityForm object the actual payment is locked rather than open.
    form.ActualPaymentEnabled = SecurityForm && SecurityForm->CanUpdateTashBafoal(dm.DB);
    form.RoundsShown = dm.Bills->ApprovalService().BillStationCount() > 0;
    return form.exec() == QDialog::Accepted;
}
