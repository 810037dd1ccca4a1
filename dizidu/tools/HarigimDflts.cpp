/*
 * Shows the stored item defaults as a grid of check boxes and writes changes back one row at a
 * time. Each showing calls OpenDefaults, which reads the item kinds into m_kinds and builds a
 * query with one column per kind; afterOpen then labels the fields. Posting a row leads through
 * afterPost to WriteProperty, which does the real database update. m_kinds ties these steps
 * together, so it must match the open query.
 */
#include "HarigimDflts.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QToolButton>

namespace {

// Item kind 4 becomes column SugSa4. The query, the labels and the saving use this name, and
// showEvent recognises the check box columns by its prefix.
QString kindColumn(int kind)
{
    return QStringLiteral("SugSa") + QString::number(kind);
}

// Same order and length as Properties(): OpenDefaults pairs the two lists by index.
QStringList propertyCaptions()
{
    return {QStringLiteral("התיקרות"), QStringLiteral("עכבון"), QStringLiteral("מקדמות"), QStringLiteral("הפחתות"),
            QStringLiteral("הנחות"),   QStringLiteral("לסיכום"), LangText("Approved", "מאושר לדיווח")};
}

// Entry n-1 names sub-project kind n, so the order fixes 1 as income, 2 as outcome and 3 as
// general.
QStringList contractKindNames()
{
    return {LangText("Income", "הכנסות"), LangText("Outcome", "הוצאות"), LangText("General", "כללי")};
}

} // namespace

const QStringList &THarigimDflts::Properties()
{
    // These names become column names in the SQL text. DoHit has to stay first, because afterOpen
    // shows the sub-project kind's name on that row.
    static const QStringList props{QStringLiteral("DoHit"), QStringLiteral("DoEikavon"), QStringLiteral("DoMik"),
                                   QStringLiteral("DoHaf"), QStringLiteral("DoHan"),     QStringLiteral("DoSikum"),
                                   QStringLiteral("IsMeushar")};
    return props;
}

THarigimDflts::THarigimDflts(TDM &dm, QWidget *parent) : TGeneralTableForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("HarigimDflts"));
    setWindowTitle(LangText("Items Defaults", "מאפייני ברירת מחדל לסעיף"));
    Query = new TNukTable(this);
    Query->setObjectName(QStringLiteral("Query"));
    // The rows are aggregates from a union and match no single stored row, so edits are held in
    // the cache and afterPost saves them with its own statements.
    Query->SetCachedUpdates(true);
    Query->ConstSQL = true;
    // Seven fixed rows per kind: none is added or deleted (silently).
    Query->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    Query->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    Query->AfterOpen = [this](TDataSet &) { afterOpen(); };
    Query->AfterPost = [this](TDataSet &) { afterPost(); };
    DS->SetDataSet(Query);
    Grid->SetDataSource(DS);
    SpeedButton1->hide();
    SpeedButton4->hide();
    connect(DS, &TDataSource::stateChanged, this, [this] {
        SpeedButton1->hide();
        SpeedButton4->hide();
    });
}

THarigimDflts::~THarigimDflts()
{
    // Query is a child object, deleted after this destructor has finished, so the data source lets
    // go of it while both still exist.
    DS->SetDataSet(nullptr);
}

void THarigimDflts::OpenDefaults()
{
    Query->Close();
    Query->DatabaseName = m_dm.DB->DatabaseName;
    // Item kinds added since the last show become new columns.
    m_kinds.clear();
    TDataSet *kinds = m_dm.Tb_SugSa;
    if (!kinds->Active())
        kinds->Open();
    for (kinds->First(); !kinds->Eof(); kinds->Next())
        m_kinds << int(kinds->FieldByName(QStringLiteral("Sug")).AsInteger());
    const QStringList &props = Properties();
    QStringList sql;
    for (int n = 1; n <= 3; ++n)
        for (int p = 1; p <= props.size(); ++p) {
            if (!sql.isEmpty())
                sql << QStringLiteral("UNION ALL");
            // One SELECT per grid row, 21 in all. Ord keeps the rows in order: kind 2 with
            // property 3 gives 23, after 17, the last row of kind 1, and before 31, the first of
            // kind 3.
            QString line = QStringLiteral("SELECT CAST(:SugTpr%1 as integer) as SugTpr, CAST(:Par%2 as varchar(20)) as "
                                          "Par, CAST(:TeurSugTpr%1 as varchar(20)) as TeurSugTpr, CAST(:TeurPar%2 as "
                                          "varchar(30)) as TeurPar, %3 as Ord")
                               .arg(n)
                               .arg(p)
                               .arg(n * 10 + p);
            // The property name comes from the fixed list only.
            for (int k : m_kinds)
                line += QStringLiteral(",COALESCE(bool_or(SugSa=%1 AND %2=1),false) as %3")
                            .arg(k)
                            .arg(props[p - 1], kindColumn(k));
            // With no GROUP BY, the aggregate returns one row even when the table holds nothing
            // for this kind; COALESCE then turns the null into false.
            sql << line << QStringLiteral("FROM ctSaDflts WHERE SugTpr=:SugTpr%1").arg(n);
        }
    sql << QStringLiteral("ORDER BY Ord");
    Query->SetSQL(sql);
    const QStringList names = contractKindNames();
    const QStringList captions = propertyCaptions();
    for (int n = 1; n <= 3; ++n) {
        Query->ParamByName(QStringLiteral("SugTpr%1").arg(n)).SetAsInteger(n);
        Query->ParamByName(QStringLiteral("TeurSugTpr%1").arg(n)).SetAsString(names[n - 1]);
    }
    for (int p = 1; p <= props.size(); ++p) {
        Query->ParamByName(QStringLiteral("Par%1").arg(p)).SetAsString(props[p - 1]);
        Query->ParamByName(QStringLiteral("TeurPar%1").arg(p)).SetAsString(captions[p - 1]);
    }
    Query->Open();
}

// Runs inside Query->Open(), so the field settings are made afresh for the new set of columns.
void THarigimDflts::afterOpen()
{
    for (const char *hidden : {"SugTpr", "Par", "Ord"})
        Query->FieldByName(QLatin1String(hidden)).Visible = false;
    TField &kind = Query->FieldByName(QStringLiteral("TeurSugTpr"));
    kind.DisplayLabel = LangText("Contract Type", "סוג תת פרויקט");
    kind.DisplayWidth = 15;
    kind.ReadOnly = true;
    // The kind's name once, on the first of its seven rows.
    kind.OnGetText = [this](TField &sender, QString &text, bool) {
        text = Query->FieldByName(QStringLiteral("Par")).AsString() == QLatin1String("DoHit") ? sender.AsString()
                                                                                               : QString();
    };
    TField &par = Query->FieldByName(QStringLiteral("TeurPar"));
    par.DisplayLabel = LangText("Characteristic", "מאפיין");
    par.DisplayWidth = 15;
    par.ReadOnly = true;
    TDataSet *kinds = m_dm.Tb_SugSa;
    for (int k : m_kinds) {
        TField &f = Query->FieldByName(kindColumn(k));
        // This moves the cursor of the data module's shared table. A kind not found there keeps
        // its field's default label.
        if (kinds->Locate(QStringLiteral("Sug"), k))
            f.DisplayLabel = kinds->FieldByName(QStringLiteral("Teur")).AsString();
        f.DisplayWidth = 10;
    }
}

void THarigimDflts::showEvent(QShowEvent *event)
{
    // The pivot is opened before the loop below, which works on the columns of the open query.
    GuardedCall([this] { OpenDefaults(); }, objectName());
    TGeneralTableForm::showEvent(event);
    for (int i = 0; i < Grid->ColumnCount(); ++i) {
        TnukColumn &c = Grid->Columns(i);
        for (const char *hidden : {"SugTpr", "Par", "Ord"})
            if (c.FieldName.compare(QLatin1String(hidden), Qt::CaseInsensitive) == 0)
                Grid->SetColumnVisible(i, false);
        if (c.FieldName.startsWith(QLatin1String("SugSa"), Qt::CaseInsensitive)) {
            c.SetAutoEditBoolean(true);
            c.Alignment = Qt::AlignCenter;
        }
    }
}

// Takes the whole row, changed or not: one value for each item kind in m_kinds.
void THarigimDflts::afterPost()
{
    QList<std::pair<int, bool>> values;
    for (int k : m_kinds)
        values << std::pair{k, Query->FieldByName(kindColumn(k)).AsBoolean()};
    try {
        WriteProperty(m_dm.DB, int(Query->FieldByName(QStringLiteral("SugTpr")).AsInteger()),
                      Query->FieldByName(QStringLiteral("Par")).AsString(), values);
    } catch (...) {
        // Nothing was written: the row shows the stored values again.
        Query->CommitUpdates();
        Query->ReopenKeepPosition();
        // Passed on after the reload, so the failure still reaches the code that posted the row.
        throw;
    }
    // WriteProperty has already stored the values, so the cached change is just cleared.
    Query->CommitUpdates();
}

void THarigimDflts::WriteProperty(TDatabase *db, int sugTpr, const QString &par,
                                  const QList<std::pair<int, bool>> &kinds)
{
    // par is joined into the UPDATE text as a column name and cannot be a parameter, so a name
    // outside the list is refused before any SQL runs.
    if (!Properties().contains(par))
        throw NukError(QStringLiteral("Unknown item default: ") + par);
    DbTransaction transaction(RequireConnection(db));
    for (const auto &[kind, on] : kinds) {
        auto add = NewSpeedQuery(db);
        // Makes sure the row exists, so that the UPDATE below finds it. An existing row keeps its
        // other properties, because a conflict changes nothing.
        add->SQL << QStringLiteral("INSERT INTO ctSaDflts (SugSa,SugTpr) VALUES (:SugSa,:SugTpr) ON CONFLICT DO NOTHING");
        add->ParamByName(QStringLiteral("SugSa")).SetAsInteger(kind);
        add->ParamByName(QStringLiteral("SugTpr")).SetAsInteger(sugTpr);
        add->ExecSQL();
        auto set = NewSpeedQuery(db);
        set->SQL << QStringLiteral("UPDATE  ctSaDflts SET ") + par + (on ? QStringLiteral("=1") : QStringLiteral("=0"))
                        + QStringLiteral(" WHERE SugSa=:SugSa AND SugTpr=:SugTpr");
        set->ParamByName(QStringLiteral("SugSa")).SetAsInteger(kind);
        set->ParamByName(QStringLiteral("SugTpr")).SetAsInteger(sugTpr);
        set->ExecSQL();
    }
    transaction.commit();
}
