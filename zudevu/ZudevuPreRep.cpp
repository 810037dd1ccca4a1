/*
 * Builds the choice window of the site-orders report in code and turns what the user picked into a
 * TZudevuRepFilter. The constructor makes the widgets and wires the signals, showEvent refills the
 * lists from the database through PrepareShow, and Choices reads everything back. A picked
 * supplier item, catalogue item or contract lives twice: its code in a member that goes to the
 * filter, and a readable text in a read-only box. The pick methods set both together, and the text
 * handlers drop the code when its box becomes empty, so code that changes one side has to keep the
 * other in step.
 */
#include "ZudevuPreRep.h"

#include "DM.h"
#include "ZudevuUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/HlpTpr.h"
#include "ui/orders/FindItemNuk.h"
#include "ui/controls/DateEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Zudevu {

namespace {

// Shown for "no restriction". In the combo boxes the entry with this text carries a null QVariant,
// and the code tests that data, not the text.
const char kAll[] = "<כולם>";

} // namespace

TZudevuPreRep::TZudevuPreRep(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("ZudevuPreRep"));
    setWindowTitle(QStringLiteral("הזמנות אתר"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    int row = 0;
    // Captures row by reference, so each call takes the next grid row and the order of the calls
    // below is the order on screen.
    auto add = [&](const char *label, QWidget *w, QToolButton *button = nullptr) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(w, row, 1);
        if (button)
            grid->addWidget(button, row, 2);
        ++row;
    };
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setMinimumWidth(260);
        return c;
    };
    auto edit = [this](const char *name, bool readOnly) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    auto listButton = [this](const char *name) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QStringLiteral("..."));
        return b;
    };
    NukListBoxNoDb1 = combo("NukListBoxNoDb1");
    add("פרויקט", NukListBoxNoDb1);
    NukListBoxNoDb2 = combo("NukListBoxNoDb2");
    add("ספק", NukListBoxNoDb2);
    DateTimePicker1 = new TDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new TDateEdit(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    add("מתאריך", DateTimePicker1);
    add("עד תאריך", DateTimePicker2);
    Edit1 = edit("Edit1", true);
    NukListBtn3 = listButton("NukListBtn3");
    add("פריט ספק", Edit1, NukListBtn3);
    Edit3 = edit("Edit3", false);
    add("פריט ספק מכיל", Edit3);
    Edit2 = edit("Edit2", true);
    NukListBtn4 = listButton("NukListBtn4");
    add("פריט קטלוגי", Edit2, NukListBtn4);
    Edit4 = edit("Edit4", false);
    add("פריט קבלן מכיל", Edit4);
    NukListBoxNoDb3 = combo("NukListBoxNoDb3");
    add("קבוצת פריטים", NukListBoxNoDb3);
    NukListBoxNoDb4 = combo("NukListBoxNoDb4");
    add("משאב", NukListBoxNoDb4);
    // The object name differs from the member name, so a search by object name has to use
    // NukListBoxNoDb5.
    Edit5 = edit("NukListBoxNoDb5", true);
    NukListBtn5 = listButton("NukListBtn5");
    add("תת פרויקט לחיוב", Edit5, NukListBtn5);
    auto *top = new QHBoxLayout;
    top->addLayout(grid, 1);
    auto *statusBox = new QGroupBox(QStringLiteral("סטטוס"), this);
    auto *sl = new QVBoxLayout(statusBox);
    StatusRadioGroup = new QButtonGroup(this);
    // Button ids follow the caption order from 0 and go out as the filter's Status, so inserting
    // or moving a caption changes what a number means. They are not the numbers of
    // TZudevuQuery::StatusSql: "הוזמן" has id 3 here, while an ordered line has status 2 there.
    int id = 0;
    for (const char *caption : {"כולם", "חדש", "מאושר", "הוזמן", "התקבל", "פתוח"}) {
        auto *b = new QRadioButton(QString::fromUtf8(caption), statusBox);
        StatusRadioGroup->addButton(b, id++);
        sl->addWidget(b);
    }
    StatusRadioGroup->button(0)->setChecked(true);
    top->addWidget(statusBox);
    layout->addLayout(top);
    auto *options = new QHBoxLayout;
    CheckBox2 = new QCheckBox(QStringLiteral("עם עדכון מחיר"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("סכם"), this);
    CheckBox3 = new QCheckBox(QStringLiteral("סיכום בלבד"), this);
    options->addWidget(CheckBox2);
    options->addWidget(CheckBox1);
    options->addWidget(CheckBox3);
    options->addStretch();
    layout->addLayout(options);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("אישור"), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    auto *cancel = new QPushButton(QStringLiteral("ביטול"), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Runs the body of a picker slot so that a std::exception ends in the error window instead of
    // travelling into Qt's event loop. NukAbort has its own handler in front, which ends the
    // action without a message.
    auto guarded = [this](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    };
    // guarded is captured by value because it is a local of the constructor and the slots run long
    // after that has returned.
    connect(NukListBtn3, &QToolButton::clicked, this, [this, guarded] { guarded([this] { pickSpkItem(); }); });
    connect(NukListBtn4, &QToolButton::clicked, this, [this, guarded] { guarded([this] { pickNukItem(); }); });
    connect(NukListBtn5, &QToolButton::clicked, this, [this, guarded] { guarded([this] { pickContract(); }); });
    // An emptied item box is "all" again.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &t) {
        // The setText below fires textChanged again from inside this handler. The second call sees
        // a text that is not empty and does nothing, so the recursion stops there.
        if (t.isEmpty()) {
            SpkItemCode.clear();
            Edit1->setText(QString::fromUtf8(kAll));
        }
    });
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t.isEmpty()) {
            NukItemCode.clear();
            Edit2->setText(QString::fromUtf8(kAll));
        }
    });
    Edit1->setClearButtonEnabled(true);
    Edit2->setClearButtonEnabled(true);
    Edit5->setClearButtonEnabled(true);
    // Unlike the two item boxes, an empty contract box stays empty, which itself stands for no
    // chosen contract.
    connect(Edit5, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t.isEmpty())
            ChosenTpr.clear();
    });
    // A contract is picked within one project, so a change of project drops it. Otherwise the
    // filter would pair the new project with a contract chosen for the old one.
    connect(NukListBoxNoDb1, &QComboBox::currentIndexChanged, this, [this] {
        ChosenTpr.clear();
        Edit5->clear();
    });
}

void TZudevuPreRep::showEvent(QShowEvent *event)
{
    // A failed load is reported and the show event still reaches QDialog, so the window opens with
    // whatever was filled up to that point.
    try {
        PrepareShow();
    } catch (const std::exception &e) {
        m_dm.Ui().ShowError(e);
    }
    QDialog::showEvent(event);
}

void TZudevuPreRep::PrepareShow()
{
    // Refills a box from a SELECT that must return the columns Code and Teur, and keeps the user's
    // choice by its code rather than its position. If supplier 12 was chosen, findData(12) finds
    // its new row; if it is gone, findData gives -1 and qMax turns that into 0, the "all" entry.
    // The first show ends on row 0 too, having no earlier choice.
    auto fill = [this](QComboBox *box, const QString &sql) {
        const QVariant was = box->currentData();
        box->clear();
        box->addItem(QString::fromUtf8(kAll), QVariant());
        auto q = CreateSpeedQuery(m_dm.DB);
        q->SQL << sql;
        q->Open();
        for (; !q->Eof(); q->Next())
            box->addItem(q->FieldByName(QStringLiteral("Teur")).AsString(), q->FieldByName(QStringLiteral("Code")).Value());
        box->setCurrentIndex(qMax(0, box->findData(was)));
    };
    // Clearing and refilling the project box moves its current index, and the handler wired in the
    // constructor would then wipe the chosen contract even when the same project is selected
    // again. The other boxes have no such handler and need no blocking.
    const bool blocked = NukListBoxNoDb1->blockSignals(true);
    fill(NukListBoxNoDb1, QStringLiteral("SELECT Pr as Code,Teur FROM Pr WHERE ") + m_dm.ProjectCondition()
                              + QStringLiteral(" ORDER BY Pr"));
    NukListBoxNoDb1->blockSignals(blocked);
    fill(NukListBoxNoDb2, QStringLiteral("SELECT Spk as Code,Name as Teur FROM Spk ORDER BY Name"));
    fill(NukListBoxNoDb3, QStringLiteral("SELECT Grp as Code,Teur FROM ItemsNukGrps ORDER BY Teur"));
    fill(NukListBoxNoDb4, QStringLiteral("SELECT Mash as Code,Teur FROM MashMasad ORDER BY Teur"));
    // The codes are cleared by hand because setting the boxes to the "all" text does not do it:
    // their handlers react to an empty text alone.
    SpkItemCode.clear();
    NukItemCode.clear();
    Edit1->setText(QString::fromUtf8(kAll));
    Edit2->setText(QString::fromUtf8(kAll));
    auto range = CreateSpeedQuery(m_dm.DB);
    range->SQL << QStringLiteral("SELECT Min(TarOrderAtar) as Mn,Max(TarOrderAtar) as Mx FROM Zudevu");
    range->Open();
    const QDateTime mn = range->FieldByName(QStringLiteral("Mn")).AsDateTime();
    const QDateTime mx = range->FieldByName(QStringLiteral("Mx")).AsDateTime();
    // The default period spans the earliest to the latest request date in the whole table,
    // whatever project is chosen. With no rows Min and Max are Null, and an end without a valid
    // date becomes today.
    DateTimePicker1->setDate(mn.isValid() ? mn.date() : QDate::currentDate());
    DateTimePicker2->setDate(mx.isValid() ? mx.date() : QDate::currentDate());
    // The status goes back to "all" on each show. The two "contains" texts, the contract and the
    // three check boxes are not touched here and keep their values from the show before.
    StatusRadioGroup->button(0)->setChecked(true);
}

TZudevuRepFilter TZudevuPreRep::Choices() const
{
    TZudevuRepFilter f;
    f.Project = NukListBoxNoDb1->currentData().toString();
    // The supplier stays a null QVariant for "all", since a plain toInt() would make it 0, which
    // reads as a supplier number. The text codes need no such care, as null data becomes an empty
    // string.
    f.Spk = NukListBoxNoDb2->currentData().isNull() ? QVariant() : QVariant(NukListBoxNoDb2->currentData().toInt());
    // checkedId() is -1 when no button is checked; that counts as 0, "all".
    f.Status = qMax(0, StatusRadioGroup->checkedId());
    f.From = DateTimePicker1->date();
    f.To = DateTimePicker2->date();
    f.SpkItemCode = SpkItemCode;
    f.SpkItemText = Edit3->text().trimmed();
    f.NukItemCode = NukItemCode;
    f.KblItemText = Edit4->text().trimmed();
    f.Grp = NukListBoxNoDb3->currentData().toString();
    f.Mash = NukListBoxNoDb4->currentData().toString();
    // A contract counts only together with a project. PrepareShow can fall back to "all" projects
    // with signals blocked, which leaves ChosenTpr set, and this test keeps it out of the filter.
    f.Tpr = f.Project.isEmpty() ? QString() : ChosenTpr;
    f.ChangedPrice = CheckBox2->isChecked();
    f.SeesAllProjects = m_dm.Ui().SeesAllProjects();
    f.UserProjects = m_dm.Ui().ProjectListSubquery();
    return f;
}

bool TZudevuPreRep::ShowTotals() const
{
    return CheckBox1->isChecked();
}

bool TZudevuPreRep::SummaryOnly() const
{
    return CheckBox3->isChecked();
}

QString TZudevuPreRep::ProjectTeur() const
{
    // Tests the data because currentText() of the first entry would return the "all" text as if it
    // were a project's description.
    return NukListBoxNoDb1->currentData().toString().isEmpty() ? QString() : NukListBoxNoDb1->currentText();
}

// Offers the distinct supplier items found on existing site-order lines, narrowed to the chosen
// supplier if there is one. The list opens just below the box, and the row on which the query
// stands afterwards is the one taken.
void TZudevuPreRep::pickSpkItem()
{
    auto list = NewDbQuery(m_dm.DB);
    const QVariant spk = NukListBoxNoDb2->currentData();
    list->SetSQL({QStringLiteral("SELECT DISTINCT ItemSpk,ItemSpkTeur,ItemSpkYm FROM Zudevu"),
                  spk.isNull() ? QStringLiteral("WHERE ItemSpk IS NOT NULL") : QStringLiteral("WHERE Spk=:Spk AND ItemSpk IS NOT NULL"),
                  QStringLiteral("ORDER BY ItemSpk")});
    // The :Spk parameter exists in just one of the two WHERE texts, so it is bound under the same
    // test that chose the text.
    if (!spk.isNull())
        list->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk.toInt());
    list->Open();
    list->FieldByName(QStringLiteral("ItemSpk")).DisplayLabel = LangText("Supplier item", "פריט ספק");
    list->FieldByName(QStringLiteral("ItemSpkTeur")).DisplayLabel = LangText("Description", "תאור");
    list->FieldByName(QStringLiteral("ItemSpkYm")).DisplayLabel = LangText("Unit", "יחידה");
    THlp *hlp = THlp::GetFreeHelpForm();
    const QPoint at = Edit1->mapToGlobal(QPoint(0, Edit1->height()));
    hlp->ShowHelpList(nullptr, *list, QString(), QString(), QStringLiteral("ItemSpk;ItemSpkTeur;ItemSpkYm"),
                      QStringLiteral("50;100;50"), at.x(), at.y(), true);
    // Leaving here keeps the earlier code and text as they were.
    if (hlp->LastResult != 1 || list->IsEmpty())
        return;
    SpkItemCode = list->FieldByName(QStringLiteral("ItemSpk")).AsString();
    Edit1->setText(SpkItemCode + QLatin1Char(' ') + list->FieldByName(QStringLiteral("ItemSpkTeur")).AsString()
                   + QLatin1Char(' ') + list->FieldByName(QStringLiteral("ItemSpkYm")).AsString());
}

// Takes the item from the catalogue search window. Both a cancelled search and an empty result
// leave the earlier choice in place; otherwise the code goes to the filter and code, description
// and unit go to the box.
void TZudevuPreRep::pickNukItem()
{
    OrdersProgram::TFindItemNuk find(m_dm.DB->DatabaseName, this);
    find.SlowNet = m_dm.Ui().UserFlag(QStringLiteral("SlowNet"));
    if (find.Execute(QString(), QString(), true, QString()) != QDialog::Accepted)
        return;
    const TItemKbl item = find.GetResult();
    if (item.IsEmpty)
        return;
    NukItemCode = item.ItemNuk;
    Edit2->setText(item.ItemNuk + QLatin1Char(' ') + item.Teur + QLatin1Char(' ') + item.TeurYm);
}

// Picks the contract to charge from those of the chosen project, so without a project it asks for
// one and stops.
void TZudevuPreRep::pickContract()
{
    const QString project = NukListBoxNoDb1->currentData().toString();
    if (project.isEmpty()) {
        m_dm.Ui().ShowMessage(QStringLiteral("בחר פרויקט"));
        return;
    }
    THlpTpr *hlp = THlpTpr::Instance();
    hlp->UseDatabase(m_dm.DB);
    hlp->ReportMode = true;
    // The helper comes from Instance() and outlives this call, so its ReportMode has to be
    // switched off again on every way out: a pick, a cancel, or an exception from the selection or
    // the list. The destructor covers them all.
    struct Reset
    {
        THlpTpr *h;
        ~Reset() { h->ReportMode = false; }
    } reset{hlp};
    hlp->SelectExpenseContract(project);
    const QPoint at = Edit5->mapToGlobal(QPoint(0, Edit5->height()));
    hlp->ShowHelpList(nullptr, *hlp->Tb_Tpr, QString(), QString(), QStringLiteral("Tpr;Teur;Hoz_KblName"),
                      QStringLiteral("75;200;150"), at.x(), at.y(), true);
    if (hlp->LastResult != 1 || hlp->Tb_Tpr->IsEmpty())
        return;
    ChosenTpr = hlp->Tb_Tpr->FieldByName(QStringLiteral("Tpr")).AsString();
    // A row without a code empties the box instead of showing a lone description, so the box does
    // not name a contract that the filter lacks.
    Edit5->setText(ChosenTpr.isEmpty() ? QString() : ChosenTpr + QLatin1Char(' ')
                                                         + hlp->Tb_Tpr->FieldByName(QStringLiteral("Teur")).AsString());
}

} // namespace Zudevu
