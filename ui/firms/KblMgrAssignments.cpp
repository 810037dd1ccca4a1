// The card's assignments tab: the firm's engagement subjects and clauses
// (KblSa) in a grid with the subject and clause pick lists.

#include "KblMgrForm.h"

#include "core/data/Database.h"
#include "core/data/Query.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/NukGrid.h"

#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The sql list holds the select, the condition and the order as separate lines. The two pick lists
// leave the condition line empty and tb_KblSa puts its firm condition there. The query belongs to
// the owner passed in, so it is deleted with the card.
TQuery *listQuery(QObject *owner, const char *name, const QStringList &sql)
{
    auto *q = new TQuery(owner);
    q->setObjectName(QString::fromLatin1(name));
    q->SetSQL(sql);
    q->SetManualUpdateObj(true);
    return q;
}

} // namespace

// Runs from buildWidgets, before the card has a database, so it only defines the queries and their
// fields; openAssignments opens them later. The two pick lists are made before tb_KblSa because
// its lookup fields point at them.
void TKblMgrForm::buildAssignmentsTab()
{
    tb_NoseHitkashrut = listQuery(this, "tb_NoseHitkashrut",
                                  {QStringLiteral("SELECT Melaha, Miyun, Teur FROM companydb.Melahot"),
                                   QStringLiteral(""), QStringLiteral("ORDER BY Miyun, Melaha")});
    tb_NoseHitkashrut->AddField(QStringLiteral("Melaha"), TFieldType::ftInteger).DisplayLabel = LangText("Subject", "נושא");
    tb_NoseHitkashrut->AddField(QStringLiteral("Miyun"), TFieldType::ftInteger);
    tb_NoseHitkashrut->AddField(QStringLiteral("Teur"), TFieldType::ftString, 50).DisplayLabel =
        LangText("Description", "תאור");
    tb_NoseHitkashrut->SetReadOnlySet(true);

    tb_SaHitkashrut = listQuery(this, "tb_SaHitkashrut",
                                {QStringLiteral("SELECT Nose, Sa, Teur, Basis FROM companydb.SaHitkashrut"),
                                 QStringLiteral(""), QStringLiteral("ORDER BY Nose, Sa")});
    tb_SaHitkashrut->AddField(QStringLiteral("Nose"), TFieldType::ftInteger).DisplayLabel = LangText("Subject", "נושא");
    tb_SaHitkashrut->AddField(QStringLiteral("Sa"), TFieldType::ftString, 15).DisplayLabel = LangText("Clause", "סעיף");
    tb_SaHitkashrut->AddField(QStringLiteral("Teur"), TFieldType::ftString, 150).DisplayLabel =
        LangText("Description", "תאור");
    tb_SaHitkashrut->AddField(QStringLiteral("Basis"), TFieldType::ftFloat);
    tb_SaHitkashrut->SetReadOnlySet(true);

    tb_KblSa = listQuery(this, "tb_KblSa",
                         {QStringLiteral("SELECT Kbl, Nose, Sa FROM companydb.KblSa"), QStringLiteral("WHERE Kbl=:Kbl"),
                          QStringLiteral("ORDER BY Nose, Sa")});
    // The three stored columns stay hidden. The user sees the two lookup fields below, which show
    // descriptions in place of the codes.
    tb_KblSa->AddField(QStringLiteral("Kbl"), TFieldType::ftString, 8).Visible = false;
    tb_KblSa->AddField(QStringLiteral("Nose"), TFieldType::ftInteger).Visible = false;
    tb_KblSa->AddField(QStringLiteral("Sa"), TFieldType::ftString, 15).Visible = false;
    // A lookup field stores nothing itself: it finds the pick list row whose Melaha equals this
    // row's Nose and shows its Teur. A row with Nose 7 thus shows the description of subject 7.
    TField &nose = tb_KblSa->AddField(QStringLiteral("looknose"), TFieldType::ftString, 50, TFieldKind::fkLookup);
    nose.DisplayLabel = LangText("Subject", "נושא");
    nose.LookupDataSet = tb_NoseHitkashrut;
    nose.KeyFields = QStringLiteral("Nose");
    nose.LookupKeyFields = QStringLiteral("Melaha");
    nose.LookupResultField = QStringLiteral("Teur");
    TField &sa = tb_KblSa->AddField(QStringLiteral("looksa"), TFieldType::ftString, 150, TFieldKind::fkLookup);
    sa.DisplayLabel = LangText("Clause", "סעיף");
    sa.LookupDataSet = tb_SaHitkashrut;
    // A clause is matched on subject and clause together, so one clause code used under two
    // subjects still finds the right description for each.
    sa.KeyFields = QStringLiteral("Nose;Sa");
    sa.LookupKeyFields = QStringLiteral("Nose;Sa");
    sa.LookupResultField = QStringLiteral("Teur");
    // Kbl is hidden, so a new row gets it here. KblCode is read when the row is added, which keeps
    // it right after the card has moved on to another firm.
    tb_KblSa->OnNewRecord = [this](TDataSet &ds) { ds.FieldByName(QStringLiteral("Kbl")).SetAsString(KblCode); };
    // The subject is checked before the clause, since the clause pick list cannot open without a
    // subject.
    tb_KblSa->BeforePost = [](TDataSet &ds) {
        AbortWithMsg(ds.FieldByName(QStringLiteral("Nose")).IsNull(), LangText("Choose a subject first", "בחר תחילה נושא"));
        AbortWithMsg(ds.FieldByName(QStringLiteral("Sa")).IsNull(), LangText("Choose a clause", "בחר סעיף"));
    };
    DS_KblSa = new TDataSource(this, tb_KblSa);
    // Back in browse state the clause list shows every subject's clauses.
    connect(DS_KblSa, &TDataSource::stateChanged, this, [this] {
        // Undoes the filter that KblSaBeforeHelpList sets for the subject of the row being edited.
        if (tb_KblSa->State() == TDataSetState::dsBrowse && tb_SaHitkashrut->Filtered())
            tb_SaHitkashrut->SetFiltered(false);
    });

    TabShiyuh = new QWidget;
    auto *layout = new QVBoxLayout(TabShiyuh);
    NavKblSa = new TNukNavigator(TabShiyuh);
    NavKblSa->SetDataSource(DS_KblSa);
    GridKblSa = new TNukGrid(TabShiyuh);
    GridKblSa->setObjectName(QStringLiteral("GridKblSa"));
    GridKblSa->SaveUserLayout = false;
    GridKblSa->SetDataSource(DS_KblSa);
    TnukColumn &subject = GridKblSa->AddColumn(QStringLiteral("looknose"), LangText("Subject", "נושא"), 220);
    subject.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    TnukColumn &clause = GridKblSa->AddColumn(QStringLiteral("looksa"), LangText("Clause", "סעיף"), 320);
    clause.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    // The clause list shows the code beside its description; the widths below pair with these
    // fields by position, 50 for Sa and 200 for Teur.
    clause.DisplayFields = QStringLiteral("Sa;Teur");
    clause.DisplayFieldsWidth = QStringLiteral("50;200");
    GridKblSa->BeforeHelpList = [this](TDataSet *) {
        if (TnukColumn *column = GridKblSa->SelectedColumn())
            KblSaBeforeHelpList(column->FieldName);
    };
    layout->addWidget(NavKblSa);
    layout->addWidget(GridKblSa, 1);
    PageControl1->addTab(TabShiyuh, LangText("Assignments", "שיוך"));
}

void TKblMgrForm::KblSaBeforeHelpList(const QString &columnFieldName)
{
    // Only the clause column needs preparing: "looksa" contains "sa" while "looknose" does not, so
    // the subject list opens unfiltered.
    if (!columnFieldName.contains(QStringLiteral("sa"), Qt::CaseInsensitive))
        return;
    const QVariant nose = tb_KblSa->FieldByName(QStringLiteral("Nose")).Value();
    // The lookup asks for the same column it searches by, so a valid result simply means that the
    // subject exists. A number that is missing from the subject list is treated like an empty one.
    const bool known = !nose.isNull() && nose.isValid()
        && tb_NoseHitkashrut->Lookup(QStringLiteral("Melaha"), nose, QStringLiteral("Melaha")).isValid();
    if (!known) {
        ShowMsg(QStringLiteral("בחר תחילה נושא"));
        // The user has already seen the message, so the exception only has to stop the list from
        // opening.
        throw NukAbort();
    }
    // Narrows the clauses to the row's subject, for example Nose=7. The stateChanged handler in
    // buildAssignmentsTab lifts the filter again.
    tb_SaHitkashrut->SetFilter(QStringLiteral("Nose=") + QString::number(nose.toLongLong()));
    tb_SaHitkashrut->SetFiltered(true);
}

// Needs KblCode and m_database set, so both Prepare methods call it after bindToDatabase. The
// queries are closed first because one card serves many firms and may still have the previous
// firm's rows open.
void TKblMgrForm::openAssignments()
{
    for (TQuery *q : {tb_KblSa, tb_SaHitkashrut, tb_NoseHitkashrut}) {
        q->Close();
        q->SessionName = m_database->SessionName;
        q->DatabaseName = m_database->DatabaseName;
    }
    // A filter left from an earlier clause pick would hide the clauses of the other subjects.
    tb_SaHitkashrut->SetFiltered(false);
    // The pick lists open before tb_KblSa, whose lookup fields read their descriptions from them.
    tb_NoseHitkashrut->Open();
    tb_SaHitkashrut->Open();
    tb_KblSa->ParamByName(QStringLiteral("Kbl")).SetAsString(KblCode);
    tb_KblSa->Open();
}

void TKblMgrForm::applyAssignmentRights(bool canEdit)
{
    GridKblSa->ReadOnly = !canEdit;
    NavKblSa->setEnabled(canEdit);
}

// Builds the save as a full rewrite: one DELETE for the firm, then an INSERT for each distinct
// subject and clause. The :Kbl parameter is left for the caller to bind. If the query was never
// opened the list is empty and stored rows stay untouched, whereas an open but empty grid yields
// the DELETE alone and so clears the firm's assignments.
QStringList TKblMgrForm::assignmentStatements()
{
    QStringList sql;
    if (!tb_KblSa || !tb_KblSa->Active())
        return sql;
    // Ends an edit still open in the grid, so the row being typed is counted. Posting it runs the
    // BeforePost checks, which can stop the save here.
    tb_KblSa->CheckBrowseMode();
    sql << QStringLiteral("DELETE FROM companydb.KblSa WHERE Kbl=:Kbl;");
    QSet<QString> seen;
    // The loop below moves the query's cursor. The bookmark brings the user back to the same row,
    // and the disabled controls keep the grid from following the walk.
    const TBookmark at = tb_KblSa->GetBookmark();
    tb_KblSa->DisableControls();
    for (tb_KblSa->First(); !tb_KblSa->Eof(); tb_KblSa->Next()) {
        const TField &nose = tb_KblSa->FieldByName(QStringLiteral("Nose"));
        const QString sa = tb_KblSa->FieldByName(QStringLiteral("Sa")).AsString();
        if (nose.IsNull() || sa.isEmpty())
            continue;
        // The same assignment twice is one row of the table.
        const QString key = QString::number(nose.AsInteger()) + QLatin1Char('\t') + sa;
        // The tab in the key keeps the two parts apart: subject 1 with clause "2A" and subject 12
        // with clause "A" would otherwise both read "12A".
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // The clause is free text inside the statement, so it goes through SqlQuoted; the subject
        // is written from an integer and needs no quotes.
        sql << QStringLiteral("INSERT INTO companydb.KblSa (Kbl,Nose,Sa) VALUES (:Kbl,") + QString::number(nose.AsInteger())
                   + QLatin1Char(',') + SqlQuoted(sa) + QStringLiteral(");");
    }
    if (tb_KblSa->BookmarkValid(at))
        tb_KblSa->GotoBookmark(at);
    tb_KblSa->EnableControls();
    return sql;
}
