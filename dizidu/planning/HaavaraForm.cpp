/*
 * Builds and runs a modal dialog whose inputs are bound, through Ds_Haavara, to the current record
 * of Tb_Haavara in the data module. Run fills the inputs from that record, shows the dialog and
 * posts the record once the dialog is accepted. The OK button reaches accept only through okClick,
 * so a failed check leaves Run waiting in exec. The constructor creates the widgets with Hebrew
 * texts and ends with FormCreate, which puts in the English ones when the interface is not Hebrew.
 */
#include "HaavaraForm.h"

#include "DM_tkz.h"

#include "dizidu/contracts/DM.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/NukListBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

THaavaraForm::THaavaraForm(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("HaavaraForm"));
    setWindowTitle(QStringLiteral("העברה מסעיף לסעיף"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    auto box = [&](const char *name, const char *field) {
        auto *b = new TNukListBox(this);
        b->setObjectName(QLatin1String(name));
        b->SetDataSource(dm.Ds_Haavara);
        b->SetDataField(QLatin1String(field));
        return b;
    };
    // The two lists run in parallel: five fields, five widths, so Teur, the second field, gets
    // 200. A field added to one needs a width at the same position in the other.
    auto clauseList = [&](TNukListBox *b) {
        b->DisplayFields = QStringLiteral("SaDisp;Teur;Basis;Meudkan;Hoz");
        b->DisplayFieldsWidth = QStringLiteral("50;200;50;50;50");
    };
    NukListBox1 = box("NukListBox1", "LookFromSa");
    clauseList(NukListBox1);
    NukListBox2 = box("NukListBox2", "LookToSa");
    clauseList(NukListBox2);
    DBEdit1 = box("DBEdit1", "Tar");
    DBMemo1 = new TDBMemo(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->SetDataSource(dm.Ds_Haavara);
    DBMemo1->SetDataField(QStringLiteral("Teur"));
    DBMemo1->setTabChangesFocus(true);
    DBMemo1->setFixedHeight(60);
    NukListBox3 = box("NukListBox3", "LookYm");
    NukListBox4 = box("NukListBox4", "LookSp");
    DBEdit3 = box("DBEdit3", "Kam");
    DBEdit4 = box("DBEdit4", "Prc");
    DBEdit2 = box("DBEdit2", "Fac");
    DBEdit5 = box("DBEdit5", "Tot");
    // The order here fixes both the grid row and the index in m_labels, and FormCreate finds its
    // English captions by that same index.
    const QList<QPair<const char *, QWidget *>> rows{
        {"מסעיף", NukListBox1}, {"לסעיף", NukListBox2}, {"תאריך", DBEdit1}, {"תאור", DBMemo1},
        {"י\"מ", NukListBox3},  {"חלל", NukListBox4},   {"כמות", DBEdit3},  {"מחיר", DBEdit4},
        {"מקדם (%)", DBEdit2},  {"סה\"כ", DBEdit5}};
    int r = 0;
    for (const auto &[caption, widget] : rows) {
        auto *label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(widget);
        m_labels << label;
        grid->addWidget(label, r, 0);
        grid->addWidget(widget, r, 1);
        ++r;
    }
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Qt makes push buttons in a dialog auto-default, so Enter in an input could press one of
    // them. With this off, Enter alone does not accept or cancel the transfer.
    BitBtn1->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { okClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 420);
    // Comes last because it rewrites the labels and button texts created above.
    FormCreate();
}

void THaavaraForm::FormCreate()
{
    if (HebrewInterface)
        return;
    setWindowTitle(QStringLiteral("Transference Between Items"));
    // The space and factor labels have no English caption of their own.
    const char *const english[] = {"From Item", "To Item", "Date", "Description", "Unit",
                                   nullptr,     "Quantity", "Price", nullptr,     "Total"};
    // Index 5 is the space label and index 8 the factor label; their null entries leave the
    // constructor's text in place. The array must have an entry for each row built there, since
    // the loop runs over the labels.
    for (int i = 0; i < m_labels.size(); ++i)
        if (english[i])
            SetLabelCaptionKeepRight(m_labels[i], QLatin1String(english[i]));
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Cancel"));
    ApplyLeftToRightLayout(this);
}

// The colour comes from the dialog's own palette, not from the box, so switching back and forth
// returns to the normal background. A disabled box takes the button colour and looks read-only.
void THaavaraForm::EnableClauseChoice(bool enabled)
{
    for (TNukListBox *b : {NukListBox1, NukListBox2}) {
        b->setEnabled(enabled);
        QPalette p = b->palette();
        p.setColor(QPalette::Base, palette().color(enabled ? QPalette::Base : QPalette::Button));
        b->setPalette(p);
    }
}

void THaavaraForm::okClick()
{
    // The checks run while the form is open: a refused transfer keeps what
    // was typed, for the user to mend or cancel.
    bool passed = false;
    // The flag starts as false and is set only by the check, so an exception caught on the way
    // also leaves the dialog open.
    GuardedCall(
        [this, &passed] {
            TNukTable &h = *m_dm.Tb_Haavara;
            // The box being typed in writes its text first.
            if (h.IsEditing())
                h.UpdateRecord();
            passed = !DM_tkz || DM_tkz->CheckTransfer();
            // In an edit the clause boxes are disabled and cannot take the focus, so it stays
            // where it was. It also stays there when the refusal has another cause than an empty
            // FromSa.
            if (!passed && NukListBox1->isEnabled() && h.FieldByName(QStringLiteral("FromSa")).IsNull())
                NukListBox1->setFocus();
        },
        objectName());
    if (passed)
        accept();
}

bool THaavaraForm::Run(bool newTransfer)
{
    EnableClauseChoice(newTransfer);
    for (TNukListBox *b : {NukListBox1, NukListBox2, DBEdit1, NukListBox3, NukListBox4, DBEdit3, DBEdit4, DBEdit2, DBEdit5})
        b->ResetToField();
    DBMemo1->ResetToField();
    (newTransfer ? NukListBox1 : DBEdit1)->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    // After Cancel nothing is posted or cancelled here, so a record still being edited is left in
    // that state for the caller to settle.
    if (ok && m_dm.Tb_Haavara->IsEditing()) {
        // The box being typed in writes its text first.
        m_dm.Tb_Haavara->UpdateRecord();
        m_dm.Tb_Haavara->Post();
    }
    return ok;
}
