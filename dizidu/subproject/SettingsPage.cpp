/*
 * Builds the controls for editing one contract record and keeps their enabled and visible state in
 * step with its values. The constructor lays out three columns, and its helpers bind what they
 * make to DM->Ds_Tpr, so DM must exist before a page is made. Click handlers recompute what
 * depends on a value: the code levels, the resource boxes, the framework groups. Some reach
 * through TMain to controls on other pages, or ask DM->Contracts for rules that depend on the
 * contract. An event filter ties the record toolbar to the focus and gives the contractor box its
 * keys.
 */
#include "SettingsPage.h"

#include "ui/controls/HlpKablanim.h"
#include "Main.h"
#include "SubprojectPage.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/RecordToolbarBinding.h"
#include "dizidu/tools/TprFW_Sp.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBRadioGroup.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QLabel *label(QWidget *parent, const char *name, const char *english, const char *hebrew)
{
    auto *l = new QLabel(LangText(english, hebrew), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QGroupBox *group(QWidget *parent, const char *name, const char *english, const char *hebrew)
{
    auto *g = new QGroupBox(LangText(english, hebrew), parent);
    g->setObjectName(QLatin1String(name));
    return g;
}

} // namespace

// The object is a QObject child of the page and the controls are children of page.Content, so both
// are deleted with the page. Handlers shared by several controls and the event filters are
// attached at the end, once the controls exist.
TSettingsPage::TSettingsPage(TMain &window, TSubprojectPage &page)
    : QObject(&page), m_window(window), m_page(page)
{
    setObjectName(QStringLiteral("SettingsPage"));
    QWidget *content = page.Content;
    auto *columns = new QHBoxLayout;
    page.ContentLayout->addLayout(columns);
    auto *first = new QVBoxLayout, *second = new QVBoxLayout, *third = new QVBoxLayout;
    columns->addLayout(first);
    columns->addLayout(second);
    columns->addLayout(third);
    // The stretch takes the spare width, so the three columns keep their natural size instead of
    // spreading.
    columns->addStretch(1);

    // Code format and display.
    GroupBoxCodeFormat = group(content, "GroupBox1", "Item Display Format", "פורמט ותצוגת סעיף ");
    auto *codeGrid = new QGridLayout(GroupBoxCodeFormat);
    codeGrid->addWidget(label(GroupBoxCodeFormat, "Label7", "Item Code", "מיספור ברירת מחדל"), 0, 0);
    DBEdit5 = edit(GroupBoxCodeFormat, "DBEdit5", "DfltSa");
    codeGrid->addWidget(DBEdit5, 0, 1);
    codeGrid->addWidget(label(GroupBoxCodeFormat, "Label8", "Default Increment", "בקפיצות של"), 0, 2);
    DBCheckBox21 = check(GroupBoxCodeFormat, "DBCheckBox21", LangText("Digits Only", "ספרות בלבד"), "DigitsOnlyInSa");
    codeGrid->addWidget(DBCheckBox21, 1, 0, 1, 3);
    Panel57 = new QFrame(GroupBoxCodeFormat);
    Panel57->setObjectName(QStringLiteral("Panel57"));
    auto *levels = new QGridLayout(Panel57);
    levels->setContentsMargins(0, 0, 0, 0);
    // Each row holds pointers to the two members it fills, so one loop can create and store the
    // controls. The first row creates DBCheckBox1 on WithMivne and DBEdit1 on MivneLen, and puts
    // them with Label3 in grid row 0.
    const struct { TDBCheckBox *TSettingsPage::*box; TNukListBox *TSettingsPage::*len; const char *boxName, *lenName,
                   *english, *hebrew, *flag, *width, *labelName; } levelDefs[] = {
        {&TSettingsPage::DBCheckBox1, &TSettingsPage::DBEdit1, "DBCheckBox1", "DBEdit1", "Building", "כולל מבנה",
         "WithMivne", "MivneLen", "Label3"},
        {&TSettingsPage::DBCheckBox2, &TSettingsPage::DBEdit2, "DBCheckBox2", "DBEdit2", "Chapter", "כולל פרק",
         "WithPrk", "PrkLen", "Label4"},
        {&TSettingsPage::DBCheckBox3, &TSettingsPage::DBEdit3, "DBCheckBox3", "DBEdit3", "Sub Chapter",
         "כולל תת פרק", "WithTatPrk", "TatPrkLen", "Label5"},
        {&TSettingsPage::DBCheckBox4, &TSettingsPage::DBEdit4, "DBCheckBox4", "DBEdit4", "Item", "כולל סעיף",
         "WithSa", "SaLen", "Label6"},
    };
    int row = 0;
    for (const auto &d : levelDefs) {
        this->*d.box = check(Panel57, d.boxName, LangText(d.english, d.hebrew), d.flag);
        this->*d.len = edit(Panel57, d.lenName, d.width);
        (this->*d.len)->setMaximumWidth(50);
        levels->addWidget(this->*d.box, row, 0);
        levels->addWidget(this->*d.len, row, 1);
        levels->addWidget(label(Panel57, d.labelName, "Digits", "תוים"), row, 2);
        ++row;
    }
    codeGrid->addWidget(Panel57, 2, 0, 1, 3);
    first->addWidget(GroupBoxCodeFormat);

    auto *display = group(content, "GroupBox5", "Display Format (Number Of Decimal Places)",
                          "תצוגת שדות (מס' ספרות אחרי הנק')");
    auto *displayGrid = new QGridLayout(display);
    const struct { TNukListBox *TSettingsPage::*member; const char *name, *field, *labelName, *english, *hebrew; }
        displayDefs[] = {
            {&TSettingsPage::DBEdit9, "DBEdit9", "Rnd_Kam", "Label15", "Quantity", "כמות"},
            {&TSettingsPage::DBEdit10, "DBEdit10", "Rnd_Prc", "Label16", "Unit Price", "מחיר יחידה"},
            {&TSettingsPage::DBEdit13, "DBEdit13", "Rnd_Alut", "Label17", "Cost", "עלות"},
            {&TSettingsPage::DBEdit47, "DBEdit47", "Rnd_AhuzDiv", "Label68", "% Completion", "אחוז דיווח"},
            {&TSettingsPage::DBEdit58, "DBEdit58", "Rnd_KamMash", "Label100", "Resource Quantity",
             "כמות משאב בתחשיב"},
        };
    // The counter is 4 after the code levels; without the reset the first display row would land
    // in grid row 4.
    row = 0;
    for (const auto &d : displayDefs) {
        displayGrid->addWidget(label(display, d.labelName, d.english, d.hebrew), row, 0);
        this->*d.member = edit(display, d.name, d.field);
        (this->*d.member)->setMaximumWidth(50);
        // The increment belongs to this second call: the label above must be added first, with the
        // same row number.
        displayGrid->addWidget(this->*d.member, row++, 1);
    }
    first->addWidget(display);
    auto *rounding = group(content, "GroupBox11", "Rounding (Number Of Decimal Places)", "עגול שדות (מס' ספרות אחרי הנק')");
    auto *roundingGrid = new QGridLayout(rounding);
    roundingGrid->addWidget(label(rounding, "Label59", "Prc After Discount", "מחיר לאחר הנחה"), 0, 0);
    DBEdit40 = edit(rounding, "DBEdit40", "Hoz_HanEigul");
    DBEdit40->setMaximumWidth(50);
    roundingGrid->addWidget(DBEdit40, 0, 1);
    roundingGrid->addWidget(label(rounding, "Label67", "Item Cost", "עלות סעיף"), 1, 0);
    DBEdit46 = edit(rounding, "DBEdit46", "Hoz_AlutEigul");
    DBEdit46->setMaximumWidth(50);
    roundingGrid->addWidget(DBEdit46, 1, 1);
    first->addWidget(rounding);
    first->addStretch(1);

    // Advanced.
    auto *advanced = group(content, "GroupBox2", "Advanced", "מתקדם");
    auto *advancedLayout = new QVBoxLayout(advanced);
    Panel59 = new QFrame(advanced);
    Panel59->setObjectName(QStringLiteral("Panel59"));
    auto *advGrid = new QGridLayout(Panel59);
    advGrid->setContentsMargins(0, 0, 0, 0);
    advGrid->addWidget(label(Panel59, "Label26", "Resource", "משאב"), 0, 0);
    NukListBox3 = edit(Panel59, "NukListBox3", "LookMash");
    // The handler uses NukListBtn8, which is created just below; that works because the lambda
    // reads the member only when the list is opened.
    NukListBox3->BeforeDropDown = [this](TNukListBox &) { NukListBox3BeforeDropDown(); };
    advGrid->addWidget(NukListBox3, 0, 1);
    NukListBtn8 = listButton(Panel59, "NukListBtn8", NukListBox3);
    advGrid->addWidget(NukListBtn8, 0, 2);
    DBCheckBox5 = check(Panel59, "DBCheckBox5", LangText("By Spaces", "לפי חללים"), "IsSp");
    DBCheckBox6 = check(Panel59, "DBCheckBox6", LangText("Frozen", "אדיש"), "Adish");
    DBCheckBox12 = check(Panel59, "DBCheckBox12", LangText("Quotation", "הצעת מחיר"), "IsHazaa");
    advGrid->addWidget(DBCheckBox5, 1, 0, 1, 3);
    advGrid->addWidget(DBCheckBox6, 2, 0, 1, 3);
    DBRadioGroup1 = new TDBRadioGroup(LangText("Type", "סוג"),
                                      {LangText("Income", "הכנסות"), LangText("Outcome", "הוצאות"),
                                       LangText("General", "כללי")},
                                      Panel59);
    DBRadioGroup1->setObjectName(QStringLiteral("DBRadioGroup1"));
    // Values run parallel to the captions: index 0 stands for "1", index 1 for "2" and index 2 for
    // "3". DBRadioGroup1Click tests the index, so reordering the captions means changing that
    // method too.
    DBRadioGroup1->Values = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    DBRadioGroup1->SetDataSource(DM->Ds_Tpr);
    DBRadioGroup1->SetDataField(QStringLiteral("Sug"));
    DBRadioGroup1->OnClick = [this](TDBRadioGroup &, bool byUser) { DBRadioGroup1Click(byUser); };
    advGrid->addWidget(DBRadioGroup1, 3, 0, 1, 3);
    advGrid->addWidget(DBCheckBox12, 4, 0, 1, 3);
    DBRadioGroup3 = new TDBRadioGroup(QStringLiteral("סיווג"), {QStringLiteral("יזם"), QStringLiteral("שינויים")}, Panel59);
    DBRadioGroup3->setObjectName(QStringLiteral("DBRadioGroup3"));
    DBRadioGroup3->Values = {QStringLiteral("1"), QStringLiteral("2")};
    DBRadioGroup3->SetDataSource(DM->Ds_Tpr);
    DBRadioGroup3->SetDataField(QStringLiteral("Sivug"));
    advGrid->addWidget(DBRadioGroup3, 5, 0, 1, 3);
    GroupBox23 = group(Panel59, "GroupBox23", "", "");
    auto *b2b = new QHBoxLayout(GroupBox23);
    DBCheckBox23 = check(GroupBox23, "DBCheckBox23", QStringLiteral("B2B"), "B2B");
    // Only a user's click may fill in the percentage. Reacting to other changes of the box could
    // replace a percentage already stored in the record with 100.
    DBCheckBox23->OnClick = [this](TDBCheckBox &, bool byUser) {
        if (byUser)
            DBCheckBox23Click();
    };
    DBEdit60 = edit(GroupBox23, "DBEdit60", "B2B_Ahuz");
    DBEdit60->setMaximumWidth(60);
    b2b->addWidget(DBCheckBox23);
    b2b->addWidget(DBEdit60);
    b2b->addWidget(new QLabel(QStringLiteral("%"), GroupBox23));
    advGrid->addWidget(GroupBox23, 6, 0, 1, 3);
    advancedLayout->addWidget(Panel59);
    Panel62 = new QFrame(advanced);
    Panel62->setObjectName(QStringLiteral("Panel62"));
    auto *approval = new QHBoxLayout(Panel62);
    approval->setContentsMargins(0, 0, 0, 0);
    approval->addWidget(label(Panel62, "Label109", "Approval route type", "סוג סבב חתימות"));
    NukListBox15 = edit(Panel62, "NukListBox15", "LookSevev");
    approval->addWidget(NukListBox15);
    NukListBtn32 = listButton(Panel62, "NukListBtn32", NukListBox15);
    approval->addWidget(NukListBtn32);
    advancedLayout->addWidget(Panel62);
    second->addWidget(advanced);
    second->addStretch(1);

    // Framework contract.
    DBCheckBox9 = check(content, "DBCheckBox9", LangText("Framework Contract", "תת פרויקט מסגרת"), "Misgeret");
    // The user flag is ignored here, unlike for DBCheckBox23: the enabled groups have to follow
    // the box however its state changed.
    DBCheckBox9->OnClick = [this](TDBCheckBox &, bool) { DBCheckBox9Click(); };
    third->addWidget(DBCheckBox9);
    GroupBox13 = group(content, "GroupBox13", "", "");
    auto *frameworkGrid = new QGridLayout(GroupBox13);
    frameworkGrid->addWidget(label(GroupBox13, "Label74", "Total Framework", "סה\"כ מסגרת עבודה"), 0, 0);
    DBEdit48 = edit(GroupBox13, "DBEdit48", "TotalMisgeret");
    frameworkGrid->addWidget(DBEdit48, 0, 1);
    // No box is attached, so DBRadioGroup1Click, which goes through the buttons by their box,
    // leaves this one alone.
    NukListBtn30 = listButton(GroupBox13, "NukListBtn30", nullptr);
    // The framework's total divided among the project's spaces.
    NukListBtn30->setToolTip(LangText("Spaces distribution", "חלוקה לחללים"));
    NukListBtn30->OnClick = [this](TNukListBtn &) { NukListBtn30Click(); };
    frameworkGrid->addWidget(NukListBtn30, 0, 2);
    frameworkGrid->addWidget(label(GroupBox13, "Label103", "Default Contractor", "קבלן ברירת מחדל"), 1, 0);
    DBEdit59 = edit(GroupBox13, "DBEdit59", "Hoz_KblName");
    // The loop at the end of the constructor installs the same filter again. Qt keeps one entry
    // per filter object, so a key press is still handled once.
    DBEdit59->installEventFilter(this);
    frameworkGrid->addWidget(DBEdit59, 1, 1);
    NukListBtn29 = listButton(GroupBox13, "NukListBtn29", nullptr);
    NukListBtn29->OnClick = [this](TNukListBtn &) { NukListBtn29Click(); };
    frameworkGrid->addWidget(NukListBtn29, 1, 2);
    third->addWidget(GroupBox13);
    GroupBox14 = group(content, "GroupBox14", "Currency", "מטבע");
    auto *currency = new QGridLayout(GroupBox14);
    currency->addWidget(label(GroupBox14, "Label77", "Contract", "מסגרת"), 0, 0);
    NukListBox11 = edit(GroupBox14, "NukListBox11", "LookHoz_Matbea");
    currency->addWidget(NukListBox11, 0, 1);
    NukListBtn20 = listButton(GroupBox14, "NukListBtn20", NukListBox11);
    currency->addWidget(NukListBtn20, 0, 2);
    currency->addWidget(label(GroupBox14, "Label78", "Payment", "תשלום"), 1, 0);
    NukListBox12 = edit(GroupBox14, "NukListBox12", "LookHoz_Matbea_Tashlum");
    currency->addWidget(NukListBox12, 1, 1);
    NukListBtn21 = listButton(GroupBox14, "NukListBtn21", NukListBox12);
    currency->addWidget(NukListBtn21, 1, 2);
    third->addWidget(GroupBox14);
    third->addStretch(1);
    LogoPanel = new QFrame(content);
    LogoPanel->setObjectName(QStringLiteral("LogoPanel"));
    auto *logo = new QHBoxLayout(LogoPanel);
    auto *logoText = new QLabel(QStringLiteral("Nuk Systems"), LogoPanel);
    logoText->setObjectName(QStringLiteral("LogoText"));
    logo->addWidget(logoText);
    third->addWidget(LogoPanel);

    for (TDBCheckBox *box : {DBCheckBox21, DBCheckBox1, DBCheckBox2, DBCheckBox3, DBCheckBox4})
        box->OnClick = [this](TDBCheckBox &, bool) { DBCheckBox1Click(); };
    // Entering a control binds the record toolbar to the contract.
    for (QWidget *w : content->findChildren<QWidget *>()) {
        // The search sees only the widgets that exist now; a control added to the content later
        // needs its own installEventFilter. Radio buttons are tested themselves because the focus
        // goes to a button, not to its group.
        if (qobject_cast<TNukListBox *>(w) || qobject_cast<TDBCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
            w->installEventFilter(this);
    }
    if (!HebrewInterface) {
        // This group's captions are Hebrew in both interface languages, so it needs right-to-left
        // layout even when the interface is not Hebrew.
        DBRadioGroup3->setLayoutDirection(Qt::RightToLeft);
    }
}

// Creates a box owned by its parent and bound to the contract record. The object name is more than
// a label: DBRadioGroup1Click finds NukListBox3 by it through the main window, so a renamed box
// would silently drop out of that search.
TNukListBox *TSettingsPage::edit(QWidget *parent, const char *name, const char *field)
{
    auto *box = new TNukListBox(parent);
    box->setObjectName(QLatin1String(name));
    box->SetDataSource(DM->Ds_Tpr);
    box->SetDataField(QLatin1String(field));
    return box;
}

TDBCheckBox *TSettingsPage::check(QWidget *parent, const char *name, const QString &caption, const char *field)
{
    auto *box = new TDBCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->SetDataSource(DM->Ds_Tpr);
    box->SetDataField(QLatin1String(field));
    return box;
}

// The box may be null; such a button gets its own OnClick from the constructor, as NukListBtn29
// and NukListBtn30 do.
TNukListBtn *TSettingsPage::listButton(QWidget *parent, const char *name, TNukListBox *box)
{
    auto *button = new TNukListBtn(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QStringLiteral("..."));
    button->setMaximumWidth(24);
    button->SetNukbox(box);
    return button;
}

void TSettingsPage::setEnabledWithColour(QWidget *control, bool enabled)
{
    if (!control)
        return;
    control->setEnabled(enabled);
    // An enabled box is white; a disabled one takes the button face.
    QPalette palette = control->palette();
    // Without a colour group, setColor changes the active, inactive and disabled colours together,
    // so the chosen colour shows in each state. The grey comes from the application's palette, not
    // from the control's copy, which an earlier call may have changed.
    palette.setColor(QPalette::Base, enabled ? QColor(Qt::white) : QApplication::palette().color(QPalette::Button));
    control->setPalette(palette);
}

// The refresh comes after the blanket enabling, so that what it decides for a single length box is
// not overwritten. When disabling it is left out, and the whole panel stays off. Only direct
// children are touched; widgets inside a box follow their parent.
void TSettingsPage::SetCodeLevelsEnabled(bool enabled)
{
    for (QWidget *w : Panel57->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->setEnabled(enabled);
    if (enabled)
        m_window.RefreshLevelLengthEdits();
}

// Shared by the digits-only box and the four level boxes. While the window is hidden only the
// length boxes are refreshed; the contract's own check of the panel waits until the window is
// visible.
void TSettingsPage::DBCheckBox1Click()
{
    m_window.RefreshLevelLengthEdits();
    if (m_window.isVisible())
        DM->Contracts->EnableCodeFormatPanel();
}

// Applies the contract's kind to controls on several pages. Index 1 (outcome) enables the resource
// boxes and their buttons; index 0 (income) shows the classification and B2B groups. With index 2
// (general) the resource boxes are disabled and both groups hidden.
void TSettingsPage::DBRadioGroup1Click(bool byUser)
{
    const bool expenses = DBRadioGroup1->ItemIndex() == 1;
    // The resource boxes of this page, the contract page and the item page,
    // their "..." buttons and the item's resource factor.
    QList<TNukListBox *> boxes;
    for (const char *name : {"NukListBox3", "NukListBox13", "NukListBox7"}) {
        if (auto *box = m_window.findChild<TNukListBox *>(QLatin1String(name)))
            boxes << box;
    }
    // The resource factor is found by its field, not by name. A box that matches both searches is
    // listed twice, which does no harm, since each pass sets the same state.
    for (TNukListBox *box : m_window.findChildren<TNukListBox *>()) {
        if (box->DataField().compare(QLatin1String("MashFac"), Qt::CaseInsensitive) == 0)
            boxes << box;
    }
    for (TNukListBox *box : boxes)
        setEnabledWithColour(box, expenses);
    // A button follows the box it is attached to. The null test leaves out buttons without a box,
    // such as NukListBtn29, whose state does not depend on the kind.
    for (TNukListBtn *button : m_window.findChildren<TNukListBtn *>()) {
        if (button->Nukbox() && boxes.contains(button->Nukbox()))
            button->setEnabled(expenses);
    }
    const bool income = DBRadioGroup1->ItemIndex() == 0;
    DBRadioGroup3->setVisible(income);
    GroupBox23->setVisible(income);
    // The group is not a check box, so only the toolbar step of enterControl runs. Changes not
    // made by the user leave the toolbar as it is.
    if (byUser)
        enterControl(DBRadioGroup1);
    // This has to come last: NukListBox3 and its button lie in Panel59 and may just have been
    // enabled above. For a project manager the whole panel ends up disabled, whatever the kind;
    // resource boxes on other pages keep the state set above.
    if (m_window.IsProjectManager()) {
        for (QWidget *w : Panel59->findChildren<QWidget *>())
            w->setEnabled(false);
    }
}

// A framework contract works with a total, a default contractor and currencies instead of item
// codes, so the two sides are switched in opposite directions. Ticked, GroupBox13 and GroupBox14
// are enabled and the code format is disabled; unticked, the reverse.
void TSettingsPage::DBCheckBox9Click()
{
    const bool framework = DBCheckBox9->isChecked();
    for (QWidget *w : GroupBox13->findChildren<QWidget *>())
        w->setEnabled(framework);
    for (QWidget *w : GroupBox14->findChildren<QWidget *>())
        w->setEnabled(framework);
    // Only direct children are switched. Disabling Panel57 disables the level controls inside it
    // through Qt's parent rule, while their own enabled flags survive until the panel is enabled
    // again.
    for (QWidget *w : GroupBoxCodeFormat->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->setEnabled(!framework);
    // DBCheckBox5 lies in Panel59, which DBRadioGroup1Click locks for a project manager. Without
    // the second test, unticking the framework box would unlock it again.
    DBCheckBox5->setEnabled(!framework && !m_window.IsProjectManager());
    if (!framework)
        m_window.RefreshLevelLengthEdits();
    // The box can change while no contract table is open; the contract's rules are asked only when
    // there is an open table.
    if (DM->Tb_Tpr->Active())
        DM->Contracts->EnableCodeFormatPanel();
}

// Ticking the box proposes 100 percent, which the user may then change. Unticking leaves the
// number as it stands, and nothing is written unless the record is already in edit or insert
// state.
void TSettingsPage::DBCheckBox23Click()
{
    if (DBCheckBox23->isChecked() && DM->Tb_Tpr->IsEditing())
        DM->Tb_Tpr->FieldByName(QStringLiteral("B2B_Ahuz")).SetAsFloat(100);
}

void TSettingsPage::NukListBtn30Click()
{
    GuardedCall([this] {
        // The form is local to the guarded call, so its construction is guarded too, and it is
        // destroyed when the dialog closes.
        TTprFW_Sp form(*DM, &m_window);
        form.ShowModal();
    }, objectName());
}

void TSettingsPage::NukListBtn29Click()
{
    DBEdit59->setFocus();
    DBEdit59->selectAll();
    // The record enters edit state before a contractor is picked, so that the choice can be
    // written to it. Only browse state is changed; an edit or insert already under way continues.
    if (DM->Tb_Tpr->State() == TDataSetState::dsBrowse)
        DM->Tb_Tpr->Edit();
    if (DM->IsCustomer1270()) {
        // Beside the contract page's contractor button, as that page does.
        QWidget *anchor = m_window.findChild<QWidget *>(QStringLiteral("NukListBtn11"));
        // The contract page's button can be missing, or hidden while another page is in front. The
        // button on this page then serves as the anchor.
        if (!anchor || !anchor->isVisible())
            anchor = NukListBtn29;
        m_window.SelectContractorByCompanyNumber(anchor);
    } else {
        // The picker opens at the box's lower left corner in screen coordinates: a box 22 pixels
        // high at (300, 200) gives (300, 222).
        const QPoint below = DBEdit59->mapToGlobal(QPoint(0, DBEdit59->height()));
        m_window.PickContractor(below.x(), below.y());
    }
    // The box shows the field's value again, so text typed before the pick does not stay in it.
    DBEdit59->ResetToField();
    DBEdit59->selectAll();
}

// Modifiers must match exactly: Ctrl+Delete or Alt+Shift+Down returns false and goes on to the box
// as usual. The numeric keypad's Delete carries Qt's keypad modifier, so it does not match either.
// Delete clears the whole name, not one character. A true result makes eventFilter swallow the
// key.
bool TSettingsPage::DBEdit59KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Down && modifiers == Qt::AltModifier) {
        NukListBtn29Click();
        return true;
    }
    if (key == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        // The field is cleared only after the record is in an editing state; the box is then
        // reset, because the change was made in the field and not through the box.
        if (!DM->Tb_Tpr->IsEditing())
            DM->Tb_Tpr->Edit();
        DM->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblName")).Clear();
        DBEdit59->ResetToField();
        return true;
    }
    return false;
}

void TSettingsPage::NukListBox3BeforeDropDown()
{
    const QPoint at = NukListBtn8->mapToGlobal(QPoint(0, NukListBtn8->height()));
    // The picker opens under the "..." button but is given NukListBox3 as its box, and works on
    // the contract table.
    m_window.PickResource(DM->Tb_Tpr, at.x(), at.y(), NukListBox3);
}

// Entering a check box also brings DBCheckBox9 up to date: it can be changed only while the
// contract has no items. After the first item is added ContractHasNoItems turns false, and the
// next check box to get the focus disables it. With no open table or no record its state is left
// alone.
void TSettingsPage::enterControl(QWidget *control)
{
    DM->Toolbar->BindToolbar(DM->Ds_Tpr, true, false, true);
    if (qobject_cast<TDBCheckBox *>(control) && DBCheckBox9->isEnabled() != DM->Contracts->ContractHasNoItems()
        && DM->Tb_Tpr->Active() && !DM->Tb_Tpr->IsEmpty())
        DBCheckBox9->setEnabled(DM->Contracts->ContractHasNoItems());
}

// Only keys that DBEdit59KeyDown used are stopped here; focus events are observed and passed on.
// When the focus moves between two filtered controls, Qt sends FocusOut first, so the toolbar is
// released and then bound again. With no data module the toolbar steps are skipped.
bool TSettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == DBEdit59) {
        auto *key = static_cast<QKeyEvent *>(event);
        bool used = false;
        // The result comes back through a captured variable; if the handler throws before
        // returning, it stays false and the key is not swallowed.
        GuardedCall([&] { used = DBEdit59KeyDown(key->key(), key->modifiers()); }, QStringLiteral("DBEdit59"));
        if (used)
            return true;
    }
    if (event->type() == QEvent::FocusIn && DM) {
        auto *control = qobject_cast<QWidget *>(watched);
        GuardedCall([&] { enterControl(control); }, objectName());
    } else if (event->type() == QEvent::FocusOut && DM) {
        GuardedCall([] { DM->Toolbar->BindToolbar(nullptr, true, true, true); }, objectName());
    }
    return QObject::eventFilter(watched, event);
}
