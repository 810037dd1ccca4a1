/*
 * Asks for a source and a target project and hands their codes and descriptions to the caller; it
 * copies nothing itself. Each side has its own query, and the choice is that query's current row,
 * which the getters read on demand. Showing the dialog reopens both queries with the user's
 * project filter, so they must stay open until the caller has read the results.
 */
#include "CopyBetweenPr.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractsUi.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives an empty string for a closed or empty list, so the getters can be called before the dialog
// has been shown.
QString currentText(const TQuery *q, const char *field)
{
    if (!q->Active() || q->IsEmpty())
        return {};
    return q->FieldByName(QLatin1String(field)).AsString();
}

} // namespace

TCopyBetweenPr::TCopyBetweenPr(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("CopyBetweenPr"));
    setLayoutDirection(Qt::RightToLeft);
    DbConnection *c = &RequireConnection(dm.DB);
    auto *grid = new QGridLayout;
    // Builds one side: a query owned by the dialog and a list box that looks up in it. The two
    // sides need separate queries because the choice is a cursor position; with a shared one,
    // picking the target would move the source too.
    const auto picker = [&](const char *name, TQuery *&list, const char *listName) {
        list = new TQuery(this);
        list->setObjectName(QLatin1String(listName));
        list->CachedConnection = c;
        auto *box = new TNukListBoxNoDb(this);
        box->setObjectName(QLatin1String(name));
        box->SetLookupDataset(list);
        box->SetLookupField(QStringLiteral("Pr"));
        box->LookupCod = QStringLiteral("Pr");
        box->LookupTeur = QStringLiteral("Teur");
        box->DisplayFields = QStringLiteral("Pr;Teur");
        // The widths pair with DisplayFields by position: 50 for Pr and 200 for Teur.
        box->DisplayFieldsWidth = QStringLiteral("50;200");
        box->ShowDisplayText = true;
        box->setMinimumWidth(260);
        return box;
    };
    NukListBoxNoDb1 = picker("NukListBoxNoDb1", Tb_FromPr, "Tb_FromPr");
    NukListBoxNoDb2 = picker("NukListBoxNoDb2", Tb_ToPr, "Tb_ToPr");
    Label1 = new QLabel(QStringLiteral("מפרויקט"), this);
    Label2 = new QLabel(QStringLiteral("לפרויקט"), this);
    Label1->setBuddy(NukListBoxNoDb1);
    Label2->setBuddy(NukListBoxNoDb2);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(NukListBoxNoDb1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(NukListBoxNoDb2, 1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch();
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in a
        // picker could then trigger OK before both sides are chosen.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    // The same project on both sides is refused while the choice is still
    // open, before any question about the copy.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // Spaces at the ends and letter case are ignored, so "p1 " and "P1" count as the same
        // project. An empty source skips this test and an empty target differs from any source
        // code, so OK can close the dialog with a side missing; the caller has to check for empty
        // codes.
        if (!FromPr().isEmpty() && FromPr().trimmed().compare(ToPr().trimmed(), Qt::CaseInsensitive) == 0) {
            m_dm.Ui().ShowMessage(
                LangText("The source and target projects are the same", "פרויקט המקור ופרויקט היעד זהים"));
            NukListBoxNoDb2->setFocus();
            return;
        }
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    if (!HebrewInterface)
        applyEnglishCaptions();
}

TCopyBetweenPr::~TCopyBetweenPr() = default;

// Runs at the end of the constructor, once the labels and buttons exist, and replaces their Hebrew
// texts and the right-to-left layout set there.
void TCopyBetweenPr::applyEnglishCaptions()
{
    Label1->setText(QStringLiteral("From Project"));
    Label2->setText(QStringLiteral("To Project"));
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Cancel"));
    ApplyLeftToRightLayout(this);
}

// The lists are read on show rather than in the constructor, so a dialog that is kept and shown
// again offers the current projects. A choice made before that show is not carried over by this
// code.
void TCopyBetweenPr::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    OpenProjects();
}

void TCopyBetweenPr::OpenProjects()
{
    // The order matters: the SQL must be in place before the filter's parameters can be bound, and
    // they must be bound before Open. The filter text goes straight after WHERE, so it has to be a
    // complete condition. Display labels are set again after each opening.
    for (TQuery *list : {Tb_FromPr, Tb_ToPr}) {
        list->Close();
        list->SetSQL({QStringLiteral("SELECT Pr,Teur FROM Pr WHERE ") + m_dm.Projects->ProjectFilter(), QStringLiteral("ORDER BY Pr")});
        m_dm.Projects->BindProjectFilter(list->Params());
        list->Open();
        list->FieldByName(QStringLiteral("Pr")).DisplayLabel = LangText("Project", "פרויקט");
        list->FieldByName(QStringLiteral("Teur")).DisplayLabel = LangText("Description", "תאור");
    }
    // The boxes are refreshed only after both lists are open again, so that their text matches the
    // rows the lists now stand on.
    NukListBoxNoDb1->RefreshText();
    NukListBoxNoDb2->RefreshText();
}

// An open list with rows supplies the code of its current row, whether or not the user picked it;
// empty means there was no row to read.
QString TCopyBetweenPr::FromPr() const { return currentText(Tb_FromPr, "Pr"); }
QString TCopyBetweenPr::ToPr() const { return currentText(Tb_ToPr, "Pr"); }
QString TCopyBetweenPr::FromTeur() const { return currentText(Tb_FromPr, "Teur"); }
QString TCopyBetweenPr::ToTeur() const { return currentText(Tb_ToPr, "Teur"); }
