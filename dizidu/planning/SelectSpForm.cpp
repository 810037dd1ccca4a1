/*
 * Fills the inherited pick list with the current project's rows of tkzSp and narrows it by kind
 * and model. Showing the form opens the two lists behind the filter boxes and then runs
 * ApplyFilter; a change in either box runs it again. The choice is shared through the current row
 * of each box's dataset, which ApplyFilter reads instead of asking the widget. The list's SQL is
 * held as separate lines, so that the WHERE line can be swapped alone.
 */
#include "SelectSpForm.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

namespace {

// The line of the list's SQL that holds its filter.
constexpr int kFilterLine = 8;

} // namespace

TSelectSpForm::TSelectSpForm(TDM &dm, QWidget *parent) : TSelectForm(dm.DB, parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SelectSpForm"));
    setWindowTitle(LangText("Select Spaces", "בחירת חללים"));
    DescField = QStringLiteral("Teur");
    Tb->SQL.Assign({QStringLiteral("SELECT a.Pr as Pr,a.Sp as Sp,a.Teur as Teur,a.Sug as Sug,a.Degem as Degem,"
                                   "b.Teur as TeurSug,c.Teur as TeurDegem FROM"),
                    QStringLiteral("  tkzSp a"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  tkzSpSug b"),
                    QStringLiteral("on (a.Sug=b.Sug)"), QStringLiteral("LEFT OUTER JOIN"),
                    QStringLiteral("  tkzSpDegem c"), QStringLiteral("on (a.Pr=c.Pr AND a.Degem=c.Degem)"),
                    QStringLiteral("WHERE a.Pr=:Pr"), QStringLiteral("ORDER BY a.Sp")});
    Tb->SetResultColumnLabel(QStringLiteral("Sp"), LangText("Space", "חלל"));
    Tb->SetResultColumnLabel(QStringLiteral("Teur"), LangText("Description", "תאור"));
    Tb->SetResultColumnLabel(QStringLiteral("TeurSug"), LangText("Type", "סוג"));
    Tb->SetResultColumnLabel(QStringLiteral("TeurDegem"), LangText("Model", "דגם"));
    // The codes behind the type and model filters are not shown.
    for (const char *hidden : {"Pr", "Sug", "Degem"})
        Tb->SetResultColumnHidden(QLatin1String(hidden));

    Tb_SugSpWA = NewNukTable(dm.DB);
    Tb_SugSpWA->setParent(this);
    Tb_SugSpWA->setObjectName(QStringLiteral("Tb_SugSpWA"));
    Tb_SugSpWA->SetReadOnlySet(true);
    // The added row with a null code is the choice that narrows nothing. NULLS FIRST puts it at
    // the top, where a newly opened list stands.
    Tb_SugSpWA->SQL.Assign({QStringLiteral("SELECT Sug as Sug,Teur as Teur FROM tkzSpSug"), QStringLiteral("UNION ALL"),
                            QStringLiteral("SELECT Null as Sug,'<כולם>' as Teur"),
                            QStringLiteral("ORDER BY Sug NULLS FIRST")});
    Tb_DegemSpWA = NewNukTable(dm.DB);
    Tb_DegemSpWA->setParent(this);
    Tb_DegemSpWA->setObjectName(QStringLiteral("Tb_DegemSpWA"));
    Tb_DegemSpWA->SetReadOnlySet(true);
    // Models belong to a project, so this list takes one as a parameter, while the list of kinds
    // serves all projects.
    Tb_DegemSpWA->SQL.Assign({QStringLiteral("SELECT Degem as Degem,Teur as Teur FROM tkzSpDegem WHERE Pr=:Pr"),
                              QStringLiteral("UNION ALL"), QStringLiteral("SELECT Null as Degem,'<כולם>' as Teur"),
                              QStringLiteral("ORDER BY Degem NULLS FIRST")});

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *filters = new QHBoxLayout(Panel2);
    filters->setContentsMargins(2, 2, 2, 2);
    auto box = [this, filters](const QString &name, const QString &label, TNukTable *list, const QString &code) {
        filters->addWidget(new QLabel(label, Panel2));
        auto *b = new TNukListBoxNoDb(Panel2);
        b->setObjectName(name);
        b->LookupCod = code;
        b->LookupTeur = QStringLiteral("Teur");
        b->DisplayFields = code + QStringLiteral(";Teur");
        b->DisplayFieldsWidth = QStringLiteral("50;200");
        b->SetLookupField(QStringLiteral("Teur"));
        b->SetLookupDataset(list);
        // The change comes from a widget event and reopening the list can throw, hence the guard.
        b->OnChange = [this](TNukListBoxNoDb &) { GuardedCall([this] { ApplyFilter(); }, objectName()); };
        filters->addWidget(b);
        return b;
    };
    NukListBoxNoDb7 = box(QStringLiteral("NukListBoxNoDb7"), LangText("Type", "סוג"), Tb_SugSpWA, QStringLiteral("Sug"));
    NukListBoxNoDb1 = box(QStringLiteral("NukListBoxNoDb1"), LangText("Model", "דגם"), Tb_DegemSpWA, QStringLiteral("Degem"));
    filters->addStretch(1);
    // The panel goes above what the base form has already laid out.
    if (auto *layout = qobject_cast<QBoxLayout *>(this->layout()))
        layout->insertWidget(0, Panel2);
}

QString TSelectSpForm::project() const
{
    // Read afresh on each call, because the current project can change between two showings.
    return CurrentText(m_dm.Tb_Pr, "Pr");
}

QString TSelectSpForm::WithSpaceless(const QString &resultList)
{
    QString list = resultList;
    const int open = list.indexOf(QLatin1Char('('));
    // Only the first bracket is replaced, and text without one comes back unchanged. The list must
    // hold at least one code, since the inserted text ends in a comma.
    if (open >= 0)
        list.replace(open, 1, QStringLiteral("('*',"));
    return list;
}

void TSelectSpForm::FormShow()
{
    const QString pr = project();
    if (!Tb_SugSpWA->Active())
        Tb_SugSpWA->Open();
    // The models are loaded again only when the project differs from the one they were opened for.
    if (!Tb_DegemSpWA->Active() || m_degemProject != pr) {
        Tb_DegemSpWA->Close();
        Tb_DegemSpWA->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        Tb_DegemSpWA->Open();
        m_degemProject = pr;
    }
    NukListBoxNoDb7->OpenAndRefresh();
    NukListBoxNoDb1->OpenAndRefresh();
    // Comes last because it reads the current rows of the two lists opened above.
    ApplyFilter();
}

void TSelectSpForm::ApplyFilter()
{
    // The kind and model are bound, never written into the text.
    QString line = QStringLiteral("WHERE a.Pr=:Pr");
    // A closed list, an empty list and a null code all mean no narrowing; the same goes for the
    // model.
    const bool kind = Tb_SugSpWA->Active() && !Tb_SugSpWA->IsEmpty()
                      && !Tb_SugSpWA->FieldByName(QStringLiteral("Sug")).IsNull();
    const bool model = Tb_DegemSpWA->Active() && !Tb_DegemSpWA->IsEmpty()
                       && !Tb_DegemSpWA->FieldByName(QStringLiteral("Degem")).IsNull();
    if (kind)
        line += QStringLiteral(" AND a.Sug=:Sug");
    if (model)
        line += QStringLiteral(" AND a.Degem=:Degem");
    const QString pr = project();
    // The line's text can prove the list up to date only when nothing is narrowed. With a kind
    // chosen, codes 1 and 2 both give "AND a.Sug=:Sug", so the list is then always reopened.
    if (Tb->Active() && m_filterProject == pr && Tb->SQL.Strings(kFilterLine) == line && !kind && !model)
        return;
    Tb->Close();
    // The text goes in before the values, because it decides which parameters exist: with a kind
    // alone there is no :Degem to fill.
    Tb->SQL.Put(kFilterLine, line);
    Tb->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    if (kind)
        Tb->ParamByName(QStringLiteral("Sug")).SetValue(Tb_SugSpWA->FieldByName(QStringLiteral("Sug")).Value());
    if (model)
        Tb->ParamByName(QStringLiteral("Degem")).SetValue(Tb_DegemSpWA->FieldByName(QStringLiteral("Degem")).Value());
    Tb->Open();
    // Noted after the opening, so a failed one does not count as done.
    m_filterProject = pr;
}
