/*
 * Shows the item codes that the current project's contracts use, one row per code, and writes an
 * edited description or unit back to the contracts' own rows. The upper list is a grouped query,
 * so a posted row goes to its cache first and applyPost then does the real UPDATE. A post passes
 * checkContractsEditable twice, before it starts and again inside the transaction. The lower list
 * is tied to the upper one through DS and shows the contracts behind the current code. Items have
 * to be loaded before contracts, because the contracts query takes its code from the current item.
 */
#include "PrSaListForm.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"

#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractsUi.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "core/data/ConnectionSetup.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QCloseEvent>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A QPointer turns null when the window is destroyed, so Instance() then makes a new window
// instead of returning a dead pointer.
QPointer<TPrSaListForm> g_instance;
}

TPrSaListForm::TPrSaListForm(QWidget *parent)
    : TGeneralTableForm(parent)
{
    setObjectName(QStringLiteral("PrSaListForm"));
    setWindowTitle(QStringLiteral("ספריית סעיפים לפרויקט"));
    Tb_Sa = new TNukTable(this);
    Tb_Sa->setObjectName(QStringLiteral("Tb_Sa"));
    // The rows come from MAX and GROUP BY, so one row stands for several stored rows. Posts are
    // therefore held in the cache, and applyPost writes the database itself.
    Tb_Sa->SetCachedUpdates(true);
    Tb_Sa->AddField(QStringLiteral("Sa"), TFieldType::ftString, 15).DisplayLabel = QStringLiteral("סעיף");
    Tb_Sa->AddField(QStringLiteral("Teur"), TFieldType::ftMemo).DisplayLabel = QStringLiteral("תאור");
    Tb_Sa->AddField(QStringLiteral("Ym"), TFieldType::ftString, 3);
    // Shows the unit's description for the code in Ym. The dataset it looks in is not set here:
    // LoadItems sets it before Tb_Sa is opened.
    TField &ym = Tb_Sa->AddField(QStringLiteral("LookYm"), TFieldType::ftString, 20, TFieldKind::fkLookup);
    ym.DisplayLabel = QStringLiteral("י\"מ");
    ym.KeyFields = QStringLiteral("Ym");
    ym.LookupKeyFields = QStringLiteral("Ym");
    ym.LookupResultField = QStringLiteral("Teur");
    Tb_Sa->AddField(QStringLiteral("IsHahnasot"), TFieldType::ftBoolean).DisplayLabel = QStringLiteral("הכנסות");
    // Worked out over all the contracts that use the code, so there is no single stored value that
    // an edit could change.
    Tb_Sa->FieldByName(QStringLiteral("IsHahnasot")).ReadOnly = true;
    Tb_Sa->FieldByName(QStringLiteral("Teur")).Required = true;
    Tb_Sa->FieldByName(QStringLiteral("Ym")).Required = true;
    // The library lists codes the contracts hold: none is added or deleted
    // here (silently).
    Tb_Sa->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    Tb_Sa->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    // A refusal throws here, before the row is posted, so applyPost is not reached.
    Tb_Sa->BeforePost = [this](TDataSet &) { checkContractsEditable(); };
    Tb_Sa->AfterPost = [this](TDataSet &) { applyPost(); };

    Tb_Tpr = new TQuery(this);
    Tb_Tpr->setObjectName(QStringLiteral("Tb_Tpr"));
    Tb_Tpr->SetReadOnlySet(true);
    // The fields come from the SQL, so their captions are given after each open; a field the query
    // lacks is passed over.
    Tb_Tpr->AfterOpen = [](TDataSet &ds) {
        if (TField *f = ds.FindField(QStringLiteral("Tpr")))
            f->DisplayLabel = QStringLiteral("תת פרויקט");
        if (TField *f = ds.FindField(QStringLiteral("Teur")))
            f->DisplayLabel = QStringLiteral("תאור");
    };
    DS->SetDataSet(Tb_Sa);
    Grid->SetDataSource(DS);
    DS2 = new TDataSource(this);
    DS2->setObjectName(QStringLiteral("DS2"));
    DS2->SetDataSet(Tb_Tpr);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    layout()->removeWidget(Grid);
    Splitter->addWidget(Grid);
    NukGrid1 = new TNukGrid(Splitter);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(DS2);
    Splitter->addWidget(NukGrid1);
    // The two heights work as a ratio: 450 to 150 gives the items three quarters of the space and
    // the contracts one quarter.
    Splitter->setSizes({450, 150});
    // The splitter takes the place the grid had in the base form's layout. The cast is unchecked
    // and relies on that layout being a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->addWidget(Splitter, 1);
    // Its buttons insert and delete nothing: only Update, Save, Cancel.
    SpeedButton1->hide();
    SpeedButton4->hide();
    // Hidden again at each state change, so that the buttons stay away even if the base form's own
    // handling of the state shows them.
    connect(DS, &TDataSource::stateChanged, this, [this] {
        SpeedButton1->hide();
        SpeedButton4->hide();
    });
}

TPrSaListForm::~TPrSaListForm()
{
    // The datasets and sources are children and are deleted after this body, so the links between
    // them are cut first.
    Tb_Tpr->SetMasterSource(nullptr);
    DS->SetDataSet(nullptr);
}

// Returns quietly when the change may go on. Otherwise it names one blocking contract and throws,
// which ends the post or, when called from applyPost, leaves the transaction before its UPDATE.
void TPrSaListForm::checkContractsEditable()
{
    // An approved or signed contract keeps its items as signed: the library
    // changes a code only when every contract using it may be edited.
    if (DM->Ui().HasRight(DM->DB, QStringLiteral("Contracts_EditHoz")))
        return;
    // One contract is enough to refuse, and the lowest Tpr is the one named. With the code in
    // contracts 12 (Status 1), 15 (Status 2) and 20 (Status 3), the message names 15.
    auto q = NewSpeedQuery(DM->DB);
    q->SQL << QStringLiteral("SELECT b.Tpr,b.Teur FROM ctKK a INNER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND "
                             "a.Num=b.Num) WHERE a.Pr=:Pr AND a.Num=0 AND a.Sa=:Sa AND b.Status>1 ORDER BY b.Tpr "
                             "LIMIT 1 FOR SHARE OF b");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(DM->Tb_Pr, "Pr"));
    q->ParamByName(QStringLiteral("Sa")).SetAsString(Tb_Sa->FieldByName(QStringLiteral("Sa")).AsString());
    q->Open();
    if (q->Eof())
        return;
    const QString contract = q->FieldByName(QStringLiteral("Tpr")).AsString() + QStringLiteral(" ")
                             + q->FieldByName(QStringLiteral("Teur")).AsString();
    DM->Ui().ShowMessage(LangText(QStringLiteral("Contract %1 is approved or signed: the item can not be changed.")
                                      .arg(contract),
                                  QStringLiteral("חוזה %1 בסטטוס מאושר או חתום: לא ניתן לעדכן את הסעיף.").arg(contract)));
    throw NukAbort();
}

void TPrSaListForm::applyPost()
{
    // The cached row is the window's only copy: the contracts' rows are
    // written (after the check once more, under the same transaction), then
    // the cache accepts the change; a refusal or failure reads the stored
    // row back.
    const QString pr = CurrentText(DM->Tb_Pr, "Pr");
    // Both keys are read before the try block because the catch block needs them too, to read the
    // stored row back.
    const QString sa = Tb_Sa->FieldByName(QStringLiteral("Sa")).AsString();
    try {
        // When a step throws, this object is destroyed before the catch block starts, so the
        // read-back there runs outside the transaction.
        DbTransaction transaction(RequireConnection(DM->DB));
        checkContractsEditable();
        auto q = NewSpeedQuery(DM->DB);
        // All the contracts' rows of the code get the same text. If three contracts described it
        // differently, the typed description replaces all three; rows with another Num keep
        // theirs.
        q->SQL << QStringLiteral("UPDATE ctKK SET Teur=:Teur,Ym=:Ym WHERE Pr=:Pr AND Sa=:Sa AND Num=0");
        q->ParamByName(QStringLiteral("Teur")).SetAsString(Tb_Sa->FieldByName(QStringLiteral("Teur")).AsString());
        q->ParamByName(QStringLiteral("Ym")).SetAsString(Tb_Sa->FieldByName(QStringLiteral("Ym")).AsString());
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
        q->ExecSQL();
        transaction.commit();
    } catch (...) {
        auto back = NewSpeedQuery(DM->DB);
        // The same MAX as in LoadItems, so the restored row looks as it would in a freshly loaded
        // list.
        back->SQL << QStringLiteral("SELECT MAX(Teur) as Teur,MAX(Ym) as Ym FROM ctKK WHERE Pr=:Pr AND Sa=:Sa AND Num=0");
        back->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        back->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
        back->Open();
        for (const char *name : {"Teur", "Ym"})
            Tb_Sa->StoreCurrentValue(Tb_Sa->FieldByName(QLatin1String(name)).Index(),
                                     back->FieldByName(QLatin1String(name)).Value());
        // Accepts the restored values as the unchanged state; without this the row would still
        // count as a pending change.
        Tb_Sa->CommitUpdates();
        // Thrown on, so that whoever posted learns that the change was not stored.
        throw;
    }
    Tb_Sa->CommitUpdates();
}

void TPrSaListForm::LoadContracts()
{
    Tb_Tpr->Close();
    Tb_Tpr->DatabaseName = DM->DB->DatabaseName;
    // The link is cut while the SQL and its parameters are replaced and tied again just before the
    // open, so a move in the upper list can't act on a half-prepared query.
    Tb_Tpr->SetMasterSource(nullptr);
    Tb_Tpr->SetSQL({QStringLiteral("SELECT b.Tpr as Tpr,b.Teur as Teur FROM"), QStringLiteral("  ctKK a"),
                    QStringLiteral("INNER JOIN"), QStringLiteral("  Tpr b"),
                    QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
                    QStringLiteral("WHERE a.Pr=:Pr AND a.Num=0 AND a.Sa=:Sa"), QStringLiteral("ORDER BY b.Tpr")});
    Tb_Tpr->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(DM->Tb_Pr, "Pr"));
    if (Tb_Sa->Active() && !Tb_Sa->IsEmpty())
        Tb_Tpr->ParamByName(QStringLiteral("Sa")).SetAsString(Tb_Sa->FieldByName(QStringLiteral("Sa")).AsString());
    Tb_Tpr->SetMasterSource(DS);
    Tb_Tpr->Open();
}

void TPrSaListForm::showEvent(QShowEvent *event)
{
    // LoadContracts reads the current code of Tb_Sa, so it comes second; if LoadItems throws, it
    // is not run at all.
    GuardedCall([this] {
        LoadItems();
        LoadContracts();
    }, objectName());
    TGeneralTableForm::showEvent(event);
    // The code is the library's key: shown, never typed over.
    for (int i = 0; i < Grid->ColumnCount(); ++i)
        if (Grid->Columns(i).FieldName.compare(QLatin1String("Sa"), Qt::CaseInsensitive) == 0)
            Grid->Columns(i).ReadOnly = true;
}

void TPrSaListForm::closeEvent(QCloseEvent *event)
{
    TGeneralTableForm::closeEvent(event);
    Tb_Tpr->Close();
}

TPrSaListForm *TPrSaListForm::Instance()
{
    if (!g_instance)
        g_instance = new TPrSaListForm;
    return g_instance;
}

void TPrSaListForm::LoadItems()
{
    Tb_Sa->Close();
    Tb_Sa->DatabaseName = DM->DB->DatabaseName;
    Tb_Sa->FieldByName(QStringLiteral("LookYm")).LookupDataSet = DM->Tb_Ym;
    Tb_Sa->ConstSQL = true;
    // IsHahnasot is 1 as soon as one contract has Sug 1: contracts with Sug 2, 1 and 3 give 0, 1
    // and 0, and MAX makes that 1.
    QStringList lines{QStringLiteral("SELECT a.Sa as Sa,MAX(a.Teur) as Teur,MAX(a.Ym) as Ym,"
                                     "CAST(MAX(CASE WHEN b.Sug=1 THEN 1 ELSE 0 END) as smallint) as IsHahnasot FROM"),
                      QStringLiteral("  ctKK a"), QStringLiteral("INNER JOIN"), QStringLiteral("  Tpr b"),
                      QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
                      QStringLiteral("WHERE a.Pr=:Pr AND a.Num=0")};
    // The building part is compared with a run of zeros as long as the current sub-project's
    // MivneLen: a length of 4 gives '0000'.
    if (!DM->GetWithSa()) {
        const int mivneLen = int(DM->Tb_Tpr->FieldByName(QStringLiteral("MivneLen")).AsInteger());
        lines << QStringLiteral("  AND ") + DM->SqlMivnePart(QStringLiteral("a.Sa")) + QLatin1Char('=')
                     + SqlQuoted(QString(mivneLen, QLatin1Char('0')));
    }
    // The empty last line is kept free for the ORDER BY, and OrederByLineNum is its index: 7 with
    // the eight basic lines, 8 when the building condition is added.
    lines << QStringLiteral("GROUP BY a.Sa") << QString();
    Tb_Sa->SetSQL(lines);
    Tb_Sa->OrederByLineNum = int(lines.size()) - 1;
    Tb_Sa->SetTableNameForOrderBy(QStringLiteral("a"));
    Tb_Sa->SetIndexFieldNames(QStringLiteral("Sa"));
    Tb_Sa->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(DM->Tb_Pr, "Pr"));
    Tb_Sa->Open();
}

void TPrSaListForm::LocateNearest(const QString &code)
{
    const QString pr = CurrentText(DM->Tb_Pr, "Pr");
    // MIN and MAX return one row even when nothing matches, with a null in it, so the caller tests
    // the text for being empty. With codes 0100, 0200 and 0300, asking for 0150 finds 0200; asking
    // for 0400 finds nothing above, and the second search gives 0300.
    const auto nearest = [&](const QString &sql) {
        auto q = NewSpeedQuery(DM->DB);
        q->SQL << sql;
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Sa")).SetAsString(code);
        q->Open();
        return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Sa")).AsString();
    };
    // Codes compare byte by byte, as they sort in the library.
    QString found = nearest(QStringLiteral("SELECT MIN(Sa COLLATE \"C\") as Sa FROM\n  ctKK\nWHERE Pr=:Pr AND Num=0 AND "
                                           "Sa COLLATE \"C\">=:Sa"));
    if (found.isEmpty())
        found = nearest(QStringLiteral("SELECT MAX(Sa COLLATE \"C\") as Sa FROM\n  ctKK\nWHERE Pr=:Pr AND Num=0 AND "
                                       "Sa COLLATE \"C\"<=:Sa"));
    if (!found.isEmpty())
        Tb_Sa->Locate(QStringLiteral("Sa"), found);
}
