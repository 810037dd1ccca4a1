/*
 * Lets the user follow the payments of project bills in one modal window: filters on top, the
 * bills in the middle, and the current bill's invoice documents, receipts and files below. Refresh
 * turns the filter controls into a query, closes the lower datasets before the bills, reopens them
 * in the opposite order and rebuilds the totals strip. Saving or deleting an invoice or receipt
 * recomputes the bill's sums and puts them into its row in memory. m_filling mutes the control and
 * scroll handlers while lists or datasets are being filled, m_target names the grid the edit
 * buttons act on, and run() guards the user's actions.
 */
#include "MaakavHahnasot.h"

#include "dizidu/contracts/BillRowRewritten.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"

#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukMonth.h"
#include "ui/controls/SelectForm.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/office/MailCompose.h"
#include "ui/office/OutlookMail.h"
#include "ui/reports/NukQuickRep.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shared by openTotals and showTotals, so a box whose text is renewed after a save looks the same
// as a newly built one.
const char kAmount[] = "#,###";

// One grid column as data. An empty english text marks a column without a fixed title:
// setupBillColumns leaves it blank or, for the two approval columns, picks the title at run time.
// The invoice and receipt grids reuse the type for their own lists.
struct TBillColumn
{
    const char *field;
    const char *english, *hebrew;
    int width;
};

// Grid order; the group bands start at the columns of kGroupStarts.
const TBillColumn kBillColumns[] = {
    {"Pr", "Code", "קוד", 50},
    {"TeurPr", "Description", "תאור", 110},
    {"TeurTpr", "", "", 110},
    {"Num", "Num", "מס'", 35},
    {"WorkMon", "Month", "חודש", 50},
    {"Sofi", "final", "סופי", 35},
    {"MoedTash", "Maturity", "מ. תשלום", 70},
    {"Eishur0", "", "", 45},
    {"Eishur", "", "", 45},
    {"Mugash", "Principal", "קרן", 80},
    {"AmountToReduce", "reduction", "הפחתה", 70},
    {"TotExpected", "Total", "סה\"כ", 80},
    {"Meushar", "Principal", "קרן", 80},
    {"MeusharVAT", "VAT", "מע\"מ", 70},
    {"Meushar2", "Total", "כולל מע\"מ", 80},
    {"Hitkabel", "Principal", "קרן", 80},
    {"HitkabelVAT", "VAT", "מע\"מ", 70},
    {"Hefresh", "Principal", "קרן", 80},
    {"HefreshVAT", "VAT", "מע\"מ", 70},
    {"Tkz", "Contract", "מעודכן", 80},
    {"Btz", "Base", "בסיס", 80},
    {"TashZefi", "payment", "לתשלום", 70},
    {"Rem", "", "", 150},
    {"Hoz_Rem", "Remarks", "מחוזה", 120},
    {"KblName", "Name", "שם", 110},
    {"TashContact", "Contact", "איש קשר", 90},
    {"Hithashbenot", "Hithashbenot", "התחשבנות", 70},
};
// Zero-based indexes into kBillColumns, one per group title in setupBillColumns (15 of each). A
// band runs up to the next start: 3 followed by 7 covers Num, WorkMon, Sofi and MoedTash, and the
// last, 24, covers the remaining three columns. Inserting or moving a column means shifting the
// later numbers too.
const char kGroupStarts[] = "0;2;3;7;9;10;12;15;17;19;20;21;22;23;24";

// The position is what the table stores, counted from 1: the first text is 1 and the fourth is 4.
// Reordering the entries would change the meaning of receipts already saved.
const char *const kOfenTash[4] = {"מזומן", "צ'ק", "אשראי", "העברה"};

// Gives an empty string when the dataset is null, closed or empty, or has no such field, so
// handlers can ask for the current bill's keys without checking first.
QString fieldText(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

QVariant fieldValue(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->Value() : QVariant();
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // In a QDialog an auto-default button is pressed by Enter; here Enter has to stay with the
    // grids and filter fields.
    b->setAutoDefault(false);
    // As tool buttons: pressing one leaves the focus (and the edit target)
    // in the grid.
    b->setFocusPolicy(Qt::NoFocus);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// The captions of the invoices' and files' buttons break at their spaces.
QString lines(const QString &caption)
{
    // replace() changes the string in place, so it works on a copy of the const caption. "Add row"
    // becomes "Add" above "row".
    return QString(caption).replace(QLatin1Char(' '), QLatin1Char('\n'));
}

} // namespace

TMaakavHahnasot::TMaakavHahnasot(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("MaakavHahnasot"));
    setWindowTitle(LangText("Income follow-up", "מעקב תשלומים בפרויקטים"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    // The datasets and their sources must exist before buildWindow, which binds the grids to the
    // sources and connects to their signals.
    buildDatasets();
    buildWindow();
    // Held in a function member, so the picker can be replaced without touching the window. It
    // answers nullopt both on cancel and when nothing was picked; pickKinds takes either as a
    // return to all kinds.
    PickProjectKinds = [this](QWidget *owner) -> std::optional<QList<int>> {
        TSelectForm picker(m_dm.DB, owner);
        picker.setWindowTitle(LangText("Project kind", "סוג פרויקט"));
        // Offers the kinds that occur in projects, not the whole kinds table. A kind without a
        // SugPr row is listed under its number, thanks to the outer join and COALESCE.
        picker.Tb->SQL.Assign({QStringLiteral("SELECT DISTINCT a.Sug AS Sug,COALESCE(s.Teur,CAST(a.Sug AS varchar(50))) "
                                              "AS Teur FROM Pr a LEFT OUTER JOIN SugPr s ON (a.Sug=s.Sug) WHERE a.Sug IS "
                                              "NOT NULL"),
                               QStringLiteral("ORDER BY 1")});
        if (!picker.Execute(QStringLiteral("Sug"), true) || picker.Result.isEmpty())
            return std::nullopt;
        QList<int> kinds;
        for (const QString &k : picker.Result)
            kinds << k.toInt();
        return kinds;
    };
}

TMaakavHahnasot::~TMaakavHahnasot()
{
    // The child widgets are destroyed by the base class, after this class's own members are gone.
    // A focus change caused by that would still reach the focusChanged handler, which uses those
    // members.
    disconnect(qApp, nullptr, this, nullptr);
    // The sources let go of their datasets while both still exist; sources and datasets alike are
    // children of the window and are destroyed later by the base class.
    for (TDataSource *s : {Ds_HH, Ds_Meushar, Ds_Hitkabel, DS_HozFiles})
        s->SetDataSet(nullptr);
}

// ---------------------------------------------------------------- datasets

void TMaakavHahnasot::buildDatasets()
{
    // One connection serves the five datasets below.
    DbConnection *c = &RequireConnection(m_dm.DB);
    // A generic lambda, so one helper serves both TQuery and TNukTable and hands back the concrete
    // type for the member.
    const auto query = [&](auto *q, const char *name) {
        q->setObjectName(QLatin1String(name));
        q->CachedConnection = c;
        return q;
    };
    Tb_HH = query(new TQuery(this), "Tb_HH");
    Tb_HozFiles = query(new TQuery(this), "Tb_HozFiles");
    Tb_Sugim = query(new TQuery(this), "Tb_Sugim");
    Tb_Meushar = query(new TNukTable(this), "Tb_Meushar");
    Tb_Hitkabel = query(new TNukTable(this), "Tb_Hitkabel");
    Ds_HH = new TDataSource(this, Tb_HH);
    Ds_Meushar = new TDataSource(this, Tb_Meushar);
    Ds_Hitkabel = new TDataSource(this, Tb_Hitkabel);
    DS_HozFiles = new TDataSource(this, Tb_HozFiles);

    // The bills: one row per bill, computed differences; only three columns
    // reach the database. The save matches the values it read, so another
    // user's change of the same bill meanwhile is refused, not overwritten,
    // and the row is read again as an edit starts.
    TDM_tkz::DeclareMaakavFields(*Tb_HH);
    Tb_HH->SetTableName(QStringLiteral("ctHH"));
    // The list is sorted by its own output columns, never ctHH's.
    Tb_HH->SetTableNameForOrderBy(QStringLiteral("-1"));
    Tb_HH->UpdateKeyFields = QStringLiteral("Pr;Tpr;Num");
    {
        // Lists as not updatable whatever is not a key or one of the three editable columns. It
        // walks the declared fields, so the declaration above must come first, and a field added
        // there stays out of the database until it is named in this exception list.
        QStringList computed;
        for (int i = 0; i < Tb_HH->FieldCount(); ++i) {
            const QString name = Tb_HH->Fields(i).FieldName();
            if (!QStringList{QStringLiteral("Pr"), QStringLiteral("Tpr"), QStringLiteral("Num"),
                             QStringLiteral("TashZefi"), QStringLiteral("AmountToReduce"), QStringLiteral("Rem")}
                     .contains(name))
                computed << name;
        }
        Tb_HH->UnUpdatebleFields = computed.join(QLatin1Char(';'));
    }
    Tb_HH->UpdateWhereReadValues = true;
    Tb_HH->ReadRowAgain = true;
    // False means a user's save really writes. putIntoBill turns it to true for the length of one
    // post and must bring it back to false.
    Tb_HH->SetManualUpdateObj(false);
    // Bills are neither added nor removed here.
    Tb_HH->BeforeInsert = [](TDataSet &) { throw NukAbort(); };
    Tb_HH->BeforeDelete = [](TDataSet &) { throw NukAbort(); };
    Tb_HH->BeforeEdit = [this](TDataSet &ds) { billBeforeEdit(ds); };
    Tb_HH->AfterPost = [this](TDataSet &ds) { billAfterPost(ds); };
    // The files query has no master source, so it is reopened by hand when the current bill
    // changes. During Refresh the handler is muted, and Refresh calls openFiles once itself when
    // the bills are in place.
    Tb_HH->AfterScroll = [this](TDataSet &) {
        if (!m_filling)
            openFiles();
    };

    // Payment kinds.
    Tb_Sugim->SQL.Assign({QStringLiteral("SELECT 1 AS Sug, CAST(:Keren AS varchar(20)) AS Teur"), QStringLiteral("UNION ALL"),
                          QStringLiteral("SELECT 2 AS Sug,CAST(:Mam AS varchar(20)) AS Teur"), QStringLiteral("UNION ALL"),
                          QStringLiteral("SELECT 3 AS Sug, CAST(:Keren2 AS varchar(20)) AS Teur")});
    // The kind names are parameters, filled just before opening, so they follow the interface
    // language. Refresh opens this list once and leaves it open.
    Tb_Sugim->BeforeOpen = [](TDataSet &ds) {
        auto &q = static_cast<TQuery &>(ds);
        q.ParamByName(QStringLiteral("Keren")).SetAsString(LangText("Principal", "קרן"));
        q.ParamByName(QStringLiteral("Mam")).SetAsString(LangText("VAT", "מע\"מ"));
        q.ParamByName(QStringLiteral("Keren2")).SetAsString(LangText("Principal+VAT", "קרן+מע\"מ"));
    };

    // Invoice documents of the bill.
    Tb_Meushar->ConstSQL = true;
    // TotalBeforeMam is worked out by the query from the stored Total: with a rate of 17, a Total
    // of 1170 gives 1170*100/117 = 1000. The parameters carry the names of fields in the bill row,
    // which is the master source.
    Tb_Meushar->SQL.Assign({QStringLiteral("SELECT a.*, a.Total*100/(100+ :Mam) AS TotalBeforeMam FROM"),
                            QStringLiteral("   ctMeusharNew a"), QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                            QStringLiteral("ORDER BY a.Tar,a.Hm")});
    // Zero-based position of the ORDER BY line in the list above: SELECT is 0, the table 1, WHERE
    // 2, ORDER BY 3. Adding a line to the SQL before it means changing this number.
    Tb_Meushar->OrederByLineNum = 3;
    Tb_Meushar->SetTableNameForOrderBy(QStringLiteral("a"));
    Tb_Meushar->SetTableName(QStringLiteral("ctMeusharNew"));
    Tb_Meushar->UpdateKeyFields = QStringLiteral("Pr;Tpr;Num;Hm");
    // The table has no such column. The user can still type into it, because its change handler
    // carries the value over to Total, which is stored.
    Tb_Meushar->UnUpdatebleFields = QStringLiteral("TotalBeforeMam");
    // As the bill: another user's change of the document meanwhile is
    // refused, not overwritten.
    Tb_Meushar->UpdateWhereReadValues = true;
    Tb_Meushar->ReadRowAgain = true;
    Tb_Meushar->SetManualUpdateObj(false);
    Tb_Meushar->ManualMasterFieldsUpdate = true;
    Tb_Meushar->SetMasterSource(Ds_HH);
    // A new document starts from the current bill: its keys and number, work month and the
    // contract and project names are handed over, and InvoiceNewRecord fills the row from them.
    Tb_Meushar->OnNewRecord = [this](TDataSet &ds) {
        DM_tkz->InvoiceNewRecord(ds, fieldText(Tb_HH, "Pr"), fieldText(Tb_HH, "Tpr"),
                                 int(fieldValue(Tb_HH, "Num").toInt()), fieldValue(Tb_HH, "WorkMon").toDateTime(),
                                 fieldText(Tb_HH, "TeurTpr"), fieldText(Tb_HH, "TeurPr"));
    };
    // Without a current bill the document would have no keys, so the insert is aborted before a
    // row appears.
    Tb_Meushar->BeforeInsert = [this](TDataSet &) {
        if (!Tb_HH->Active() || Tb_HH->IsEmpty())
            throw NukAbort();
    };
    Tb_Meushar->BeforeEdit = [](TDataSet &ds) { TDM_tkz::CheckInvoiceNotMoved(ds); };
    Tb_Meushar->BeforeDelete = [](TDataSet &ds) { TDM_tkz::CheckInvoiceNotMoved(ds); };
    // Saving and deleting have the same consequence: the bill's invoiced sums are read again and
    // its row follows.
    Tb_Meushar->AfterPost = [this](TDataSet &) { invoiceAfterChange(); };
    Tb_Meushar->AfterDelete = [this](TDataSet &) { invoiceAfterChange(); };
    // Labels, formats and change handlers are set after opening because the fields come from the
    // query result. Refresh and TransferToAccounting close and reopen the table, and this puts the
    // settings back. A missing field is skipped, not an error.
    Tb_Meushar->AfterOpen = [this](TDataSet &ds) {
        const auto label = [&](const char *name, const QString &text, const QString &format = {}) {
            if (TField *f = ds.FindField(QLatin1String(name))) {
                f->DisplayLabel = text;
                if (!format.isEmpty())
                    f->DisplayFormat = format;
            }
        };
        label("Hm", LangText("Document", "מסמך"));
        label("CustomerName", LangText("Customer", "לקוח"));
        label("Tar", LangText("Date", "תאריך"), QStringLiteral("dd/mm/yy"));
        label("TarMas", LangText("Tax date", "ת. מס"), QStringLiteral("dd/mm/yy"));
        label("TarEreh", LangText("Value date", "ת. ערך"), QStringLiteral("dd/mm/yy"));
        label("Rem", LangText("Remarks", "הערות"));
        label("Total", LangText("Total", "סה\"כ"), QStringLiteral("#,##0.00"));
        label("TotalBeforeMam", LangText("Before VAT", "סה\"כ לפני מע\"מ"), QStringLiteral("#,##0.00"));
        label("MoveToHH", LangText("Move", "העבר"));
        label("MovedToHH", LangText("Moved", "הועבר"));
        // The flag is shown in the grid as a check box, but it is not for the user to tick;
        // MoveToHH is the one that stays editable.
        if (TField *f = ds.FindField(QStringLiteral("MovedToHH")))
            f->ReadOnly = true;
        // The document date is copied into the tax and value dates while they are empty; a date
        // already there stays. Entering 5 March with an empty TarMas and a TarEreh of 10 March
        // sets TarMas to 5 March and leaves TarEreh alone.
        if (TField *f = ds.FindField(QStringLiteral("Tar")))
            f->OnChange = [](TField &sender) {
                for (const char *name : {"TarMas", "TarEreh"})
                    if (TField *d = sender.DataSet()->FindField(QLatin1String(name)); d && d->IsNull())
                        d->SetValue(sender.Value());
            };
        // Either amount gives the other at the bill's VAT rate.
        if (TField *f = ds.FindField(QStringLiteral("Total")))
            f->OnChange = [this](TField &sender) {
                // Setting the other amount fires that field's own handler, which would compute
                // back into this one. The shared flag lets the first change through and ignores
                // the echo.
                if (m_inTotal)
                    return;
                m_inTotal = true;
                // The rate comes from the current bill row as a percentage. With 18, a Total of
                // 1180 gives 1180*100/118 = 1000 before VAT. Clearing the Total clears the other
                // amount as well.
                const double mam = fieldValue(Tb_HH, "Mam").toDouble();
                if (TField *b = sender.DataSet()->FindField(QStringLiteral("TotalBeforeMam")))
                    sender.IsNull() ? b->Clear() : b->SetAsFloat(sender.AsFloat() * 100 / (mam + 100));
                m_inTotal = false;
            };
        if (TField *f = ds.FindField(QStringLiteral("TotalBeforeMam"))) {
            // The query computes this column, so it is opened for typing explicitly.
            f->ReadOnly = false;
            f->OnChange = [this](TField &sender) {
                if (m_inTotal)
                    return;
                m_inTotal = true;
                // The reverse of the Total handler: 500 before VAT at a rate of 18 gives
                // 118*500/100 = 590.
                const double mam = fieldValue(Tb_HH, "Mam").toDouble();
                if (TField *t = sender.DataSet()->FindField(QStringLiteral("Total")))
                    sender.IsNull() ? t->Clear() : t->SetAsFloat((mam + 100) * sender.AsFloat() / 100);
                m_inTotal = false;
            };
        }
        // Keys repeated from the bill and internal columns are of no use in the documents grid.
        for (const char *name : {"Pr", "Tpr", "Num", "ResultNum", "EntryID"})
            if (TField *f = ds.FindField(QLatin1String(name)))
                f->Visible = false;
    };

    // Receipts of the bill.
    Tb_Hitkabel->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Num;TarKabala"));
    Tb_Hitkabel->SetTableName(QStringLiteral("ctHitkabel"));
    // Within one bill a receipt is identified by its TashNum, which is also what
    // receiptAfterChange uses to find its row again.
    Tb_Hitkabel->UpdateKeyFields = QStringLiteral("Pr;Tpr;Num;TashNum");
    Tb_Hitkabel->UpdateWhereReadValues = true;
    Tb_Hitkabel->ReadRowAgain = true;
    // These three fields tie the receipts to the current bill. They are also the first three of
    // the index fields above, which leaves TarKabala to sort the receipts by the date received.
    Tb_Hitkabel->SetMasterFields(QStringLiteral("Pr;Tpr;Num"));
    Tb_Hitkabel->SetManualUpdateObj(false);
    Tb_Hitkabel->SetMasterSource(Ds_HH);
    // The keys are copied from the bill row by hand. BeforeInsert has already made sure there is a
    // current bill to copy from.
    Tb_Hitkabel->OnNewRecord = [this](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("Pr")).SetAsString(fieldText(Tb_HH, "Pr"));
        ds.FieldByName(QStringLiteral("Tpr")).SetAsString(fieldText(Tb_HH, "Tpr"));
        ds.FieldByName(QStringLiteral("Num")).SetValue(fieldValue(Tb_HH, "Num"));
        // The row is written whole on every later save: its flags start at
        // the table's default rather than empty.
        if (TField *f = ds.FindField(QStringLiteral("Atidi")); f && f->IsNull())
            f->SetValue(0);
    };
    // As with the invoices, a receipt cannot be started without a bill to attach it to.
    Tb_Hitkabel->BeforeInsert = [this](TDataSet &) {
        if (!Tb_HH->Active() || Tb_HH->IsEmpty())
            throw NukAbort();
    };
    // Deleting here runs the data module's own receipt handler on this dataset, so its rules hold
    // in this window too.
    Tb_Hitkabel->BeforeDelete = [this](TDataSet &ds) { m_dm.Tb_HitkabelBeforeDelete(ds); };
    Tb_Hitkabel->AfterPost = [this](TDataSet &) { receiptAfterChange(); };
    Tb_Hitkabel->AfterDelete = [this](TDataSet &) { receiptAfterChange(); };
    // Runs after each opening, for the same reason as in the invoices table: labels and text
    // handlers belong to the opened fields.
    Tb_Hitkabel->AfterOpen = [this](TDataSet &ds) {
        const auto label = [&](const char *name, const QString &text, const QString &format = {}) {
            if (TField *f = ds.FindField(QLatin1String(name))) {
                f->DisplayLabel = text;
                if (!format.isEmpty())
                    f->DisplayFormat = format;
            }
        };
        label("TashNum", LangText("Check/Reference", "מס' צ'ק/אסמכתא"));
        label("TarKabala", LangText("Received date", "תאריך קבלה"), QStringLiteral("dd/mm/yy"));
        label("TarPiraon", LangText("Due date", "תאריך פרעון"), QStringLiteral("dd/mm/yy"));
        // Expenses are paid and incomes are received. The caption is taken from m_incomes at
        // opening time; setupBillColumns changes it when the class is switched while the table is
        // open.
        label("Total", m_incomes ? LangText("Received", "התקבל") : LangText("Paid", "שולם"), QStringLiteral("#,##0.00"));
        label("Rem", LangText("Remarks", "הערות"));
        label("Sug", LangText("Payment kind", "סוג תשלום"));
        label("Atidi", LangText("Future", "עתידי"));
        label("OfenTash", LangText("Payment method", "אופן תשלום"));
        for (const char *name : {"Pr", "Tpr", "Num", "Total2"})
            if (TField *f = ds.FindField(QLatin1String(name)))
                f->Visible = false;
        // The reaction to a new received date is shared with the contracts data module rather than
        // repeated here.
        if (TField *f = ds.FindField(QStringLiteral("TarKabala")))
            f->OnChange = [](TField &sender) { DM_tkz->Tb_HitkabelTarKabalaChange(sender); };
        TDM_tkz::RequirePaymentKind(ds);
        if (TField *f = ds.FindField(QStringLiteral("Sug"))) {
            // The table stores the kind as a number and the grid shows its name, looked up in
            // Tb_Sugim. That list must therefore be open before the receipts, an order Refresh
            // keeps.
            f->OnGetText = [this](TField &s, QString &text, bool) {
                text = s.IsNull() ? QString() : Tb_Sugim->Lookup(QStringLiteral("Sug"), int(s.AsInteger()), QStringLiteral("Teur")).toString();
            };
            // Accepts a kind by its name in the current language or by its number. "VAT" in the
            // English interface stores 2, "3" stores 3, and "7" or an unknown word clears the
            // field.
            f->OnSetText = [this](TField &s, const QString &text) {
                const QVariant kind = Tb_Sugim->Lookup(QStringLiteral("Teur"), text, QStringLiteral("Sug"));
                if (kind.isValid())
                    s.SetValue(kind.toInt());
                else if (const int n = text.toInt(); n >= 1 && n <= 3)
                    s.SetValue(n);
                else
                    s.Clear();
            };
        }
        if (TField *f = ds.FindField(QStringLiteral("OfenTash"))) {
            f->OnGetText = [](TField &s, QString &text, bool) {
                // An empty field counts as 0, which, like a number outside 1 to 4, is shown as
                // blank; this keeps v - 1 inside the array.
                const int v = s.IsNull() ? 0 : int(s.AsInteger());
                text = v >= 1 && v <= 4 ? QString::fromUtf8(kOfenTash[v - 1]) : QString();
            };
            f->OnSetText = [](TField &s, const QString &text) {
                // The typed text must match one of the four names exactly, apart from spaces
                // around it. Without a match the loop ends and the field is cleared.
                for (int i = 0; i < 4; ++i)
                    if (text.trimmed() == QString::fromUtf8(kOfenTash[i])) {
                        // Array position plus one is the stored number, the reverse of the display
                        // above.
                        s.SetValue(i + 1);
                        return;
                    }
                s.Clear();
            };
        }
    };

    Tb_HozFiles->AfterOpen = [](TDataSet &ds) {
        if (TField *f = ds.FindField(QStringLiteral("Sug"))) {
            f->DisplayLabel = LangText("Kind", "סוג");
            // The number is a literal written by the query in openFiles: 1 for the bill's own
            // files, 2 for those of the contract or the engagement.
            f->OnGetText = [](TField &s, QString &text, bool) {
                const int v = s.IsNull() ? 0 : int(s.AsInteger());
                text = v == 1 ? LangText("Bill", "חשבון") : v == 2 ? LangText("Contract", "חוזה") : QString();
            };
        }
        if (TField *f = ds.FindField(QStringLiteral("Teur")))
            f->DisplayLabel = LangText("File", "קובץ");
    };
}

// ---------------------------------------------------------------- the window

void TMaakavHahnasot::buildWindow()
{
    // The controls get their starting values first and the signals are connected at the end, so
    // setting the defaults does not start a refresh. The first load comes from showEvent.
    auto *root = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    // Project and contract.
    auto *where = new QGridLayout;
    NukListBoxNoDb1 = new QComboBox(this);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    NukListBoxNoDb2 = new QComboBox(this);
    NukListBoxNoDb2->setObjectName(QStringLiteral("NukListBoxNoDb2"));
    // Both lists are empty until showEvent fills them, so they get a width that does not depend on
    // their contents.
    for (QComboBox *c : {NukListBoxNoDb1, NukListBoxNoDb2})
        c->setMinimumWidth(160);
    where->addWidget(new QLabel(LangText("Project", "פרויקט"), this), 0, 0);
    where->addWidget(NukListBoxNoDb1, 0, 1);
    where->addWidget(new QLabel(LangText("Contract", "תת פרויקט"), this), 1, 0);
    where->addWidget(NukListBoxNoDb2, 1, 1);
    CheckBox1 = new QCheckBox(LangText("Active projects only", "פרויקטים פעילים בלבד"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    where->addWidget(CheckBox1, 2, 0, 1, 2);
    filters->addLayout(where);
    // Contract class.
    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *classes = new QVBoxLayout(RadioGroup1);
    // The order carries meaning: Filter turns positions 1 and 2 into the contract class and
    // anything else into 0, and setupBillColumns treats position 2 as expenses.
    const char *const classTexts[3][2] = {
        {"Developer income", "הכנסות יזם"}, {"Income from changes", "הכנסות שינויים"}, {"Expenses", "הוצאות"}};
    for (int i = 0; i < 3; ++i) {
        Class[i] = new QRadioButton(LangText(classTexts[i][0], classTexts[i][1]), RadioGroup1);
        Class[i]->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        classes->addWidget(Class[i]);
    }
    Class[0]->setChecked(true);
    filters->addWidget(RadioGroup1);
    // Project kind.
    RadioGroup2 = new QGroupBox(LangText("Project kind", "סוג פרויקט"), this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    auto *kinds = new QGridLayout(RadioGroup2);
    KindAll = new QRadioButton(LangText("All", "כולם"), RadioGroup2);
    KindAll->setObjectName(QStringLiteral("KindAll"));
    KindChosen = new QRadioButton(LangText("Choice", "בחירה"), RadioGroup2);
    KindChosen->setObjectName(QStringLiteral("KindChosen"));
    // Set before the click handlers exist, so the window starts without a kinds filter.
    KindAll->setChecked(true);
    Button1 = button(RadioGroup2, "Button1", QStringLiteral("..."));
    kinds->addWidget(KindAll, 0, 0);
    kinds->addWidget(KindChosen, 1, 0);
    kinds->addWidget(Button1, 1, 1);
    filters->addWidget(RadioGroup2);
    // Work months.
    auto *months = new QGroupBox(LangText("Work month", "חודש עבודה"), this);
    auto *monthRow = new QGridLayout(months);
    NukMonth1 = new TNukMonth(months);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    NukMonth2 = new TNukMonth(months);
    NukMonth2->setObjectName(QStringLiteral("NukMonth2"));
    monthRow->addWidget(new QLabel(LangText("From Month", "מ-"), months), 0, 0);
    monthRow->addWidget(NukMonth1, 0, 1);
    monthRow->addWidget(new QLabel(LangText("To Month", "עד-"), months), 1, 0);
    monthRow->addWidget(NukMonth2, 1, 1);
    filters->addWidget(months);
    // Payment date.
    auto *due = new QGroupBox(LangText("Maturity date", "מועד תשלום"), this);
    auto *dueRow = new QGridLayout(due);
    RadioButton1 = new QRadioButton(LangText("All", "הכל"), due);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(LangText("Month", "חודש"), due);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(LangText("Choice", "בחירה"), due);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton1->setChecked(true);
    NukMonth3 = new TNukMonth(due);
    NukMonth3->setObjectName(QStringLiteral("NukMonth3"));
    NukListBoxNoDb3 = new QComboBox(due);
    NukListBoxNoDb3->setObjectName(QStringLiteral("NukListBoxNoDb3"));
    dueRow->addWidget(RadioButton1, 0, 0);
    dueRow->addWidget(RadioButton2, 1, 0);
    dueRow->addWidget(NukMonth3, 1, 1);
    dueRow->addWidget(RadioButton3, 2, 0);
    dueRow->addWidget(NukListBoxNoDb3, 2, 1);
    filters->addWidget(due);
    // Status.
    auto *status = new QGroupBox(LangText("Status", "סטטוס"), this);
    auto *statusRow = new QGridLayout(status);
    RadioButton4 = new QRadioButton(LangText("All", "הכל"), status);
    RadioButton4->setObjectName(QStringLiteral("RadioButton4"));
    RadioButton5 = new QRadioButton(LangText("Open", "פתוח"), status);
    RadioButton5->setObjectName(QStringLiteral("RadioButton5"));
    RadioButton6 = new QRadioButton(LangText("Difference >", "הפרש >"), status);
    RadioButton6->setObjectName(QStringLiteral("RadioButton6"));
    RadioButton4->setChecked(true);
    // Starts as a valid number, so choosing the difference option straight away gives a usable
    // filter.
    Edit1 = new QLineEdit(QStringLiteral("0"), status);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(80);
    statusRow->addWidget(RadioButton4, 0, 0);
    statusRow->addWidget(RadioButton5, 1, 0);
    statusRow->addWidget(RadioButton6, 2, 0);
    statusRow->addWidget(Edit1, 2, 1);
    filters->addWidget(status);
    filters->addStretch(1);
    // Listing, e-mail, transfer.
    auto *actions = new QVBoxLayout;
    SpeedButton9 = button(this, "SpeedButton9", LangText("Print", "הדפס"), LangText("Print", "הדפס"));
    BitBtn4 = button(this, "BitBtn4", LangText("E-mail", "דואר"), LangText("Send Email", "שלח בדואר אלקטרוני"));
    SpeedButton6 = button(this, "SpeedButton6", LangText("Move to bookkeeping", "העבר להנה\"ח"));
    for (QPushButton *b : {SpeedButton9, BitBtn4, SpeedButton6})
        actions->addWidget(b);
    actions->addStretch(1);
    filters->addLayout(actions);
    root->addLayout(filters);

    // Edit buttons.
    auto *edits = new QHBoxLayout;
    SpeedButton1 = button(this, "SpeedButton1", LangText("New", "חדש"));
    SpeedButton3 = button(this, "SpeedButton3", LangText("Edit", "עדכן"));
    SpeedButton4 = button(this, "SpeedButton4", LangText("Delete", "מחק"));
    SpeedButton2 = button(this, "SpeedButton2", LangText("Cancel", "בטל"));
    SpeedButton5 = button(this, "SpeedButton5", LangText("Save", "שמור"));
    for (QPushButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton2, SpeedButton5})
        edits->addWidget(b);
    edits->addStretch(1);
    BitBtnClose = button(this, "BitBtnClose", LangText("Close", "סגור"));
    edits->addWidget(BitBtnClose);
    root->addLayout(edits);

    // The bills with their group band and totals strip.
    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // An empty strip at this point. BuildSummaryPanels puts the group titles into it, over the
    // columns they belong to.
    Panel3->setFixedHeight(22);
    root->addWidget(Panel3);
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(Ds_HH);
    root->addWidget(NukGrid1, 3);
    // Has no layout: PlaceTotals sets the position of each box itself, since the boxes must stand
    // under grid columns that can be resized and scrolled.
    TotalsPanel = new QFrame(this);
    TotalsPanel->setObjectName(QStringLiteral("TotalsPanel"));
    TotalsPanel->setFixedHeight(26);
    root->addWidget(TotalsPanel);

    // Invoices, receipts and files side by side.
    auto *bottom = new QHBoxLayout;
    auto *invoices = new QVBoxLayout;
    auto *invoiceLabel = new QLabel(LangText("Invoices generated", "חשבוניות שהופקו"), this);
    invoiceLabel->setObjectName(QStringLiteral("Label_Invoices"));
    invoices->addWidget(invoiceLabel);
    auto *invoiceRow = new QHBoxLayout;
    NukGrid3 = new TNukGrid(this);
    NukGrid3->setObjectName(QStringLiteral("NukGrid3"));
    NukGrid3->SetDataSource(Ds_Meushar);
    invoiceRow->addWidget(NukGrid3, 1);
    auto *invoiceButtons = new QVBoxLayout;
    SpeedButton8 = button(this, "SpeedButton8", lines(LangText("Add row", "הוספת שורה")));
    SpeedButton7 = button(this, "SpeedButton7", lines(LangText("Delete row", "מחיקת שורה")));
    SpeedButton11 = button(this, "SpeedButton11", lines(LangText("Copy record", "העתק רשומה")));
    SpeedButton10 = button(this, "SpeedButton10", lines(LangText("Paste record", "הדבק רשומה")));
    SpeedButton12 = button(this, "SpeedButton12", lines(LangText("Copy table", "העתק טבלה")));
    SpeedButton13 = button(this, "SpeedButton13", lines(LangText("Paste table", "הדבק טבלה")));
    for (QPushButton *b : {SpeedButton8, SpeedButton7, SpeedButton11, SpeedButton10, SpeedButton12, SpeedButton13})
        invoiceButtons->addWidget(b);
    invoiceButtons->addStretch(1);
    invoiceRow->addLayout(invoiceButtons);
    invoices->addLayout(invoiceRow);
    bottom->addLayout(invoices, 3);
    auto *receipts = new QVBoxLayout;
    // Kept in a member, unlike the invoices label, because its text changes between received and
    // paid with the contract class.
    ReceivedLabel = new QLabel(LangText("Received", "התקבל"), this);
    ReceivedLabel->setObjectName(QStringLiteral("Label_Received"));
    receipts->addWidget(ReceivedLabel);
    NukGrid2 = new TNukGrid(this);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->SetDataSource(Ds_Hitkabel);
    receipts->addWidget(NukGrid2, 1);
    bottom->addLayout(receipts, 3);
    auto *files = new QVBoxLayout;
    NukGrid6 = new TNukGrid(this);
    NukGrid6->setObjectName(QStringLiteral("NukGrid6"));
    NukGrid6->SetDataSource(DS_HozFiles);
    NukGrid6->AddColumn(QStringLiteral("Sug"), LangText("Kind", "סוג"), 50);
    NukGrid6->AddColumn(QStringLiteral("Teur"), LangText("File", "קובץ"), 140);
    NukGrid6->ApplyColumns();
    SpeedButton14 = button(this, "SpeedButton14", lines(LangText("Open file", "פתח קובץ")));
    files->addWidget(new QLabel(LangText("Files", "קבצים"), this));
    files->addWidget(NukGrid6, 1);
    files->addWidget(SpeedButton14);
    bottom->addLayout(files, 1);
    root->addLayout(bottom, 2);

    // Comes after the grids and the received label, which it updates. The receipts grid has no
    // columns of its own yet; the list below starts with the income caption, which fits because
    // Class[0] is the one checked.
    setupBillColumns();
    // The documents' and receipts' own columns (their keys are the bill's).
    const auto columns = [](TNukGrid *grid, std::initializer_list<TBillColumn> list) {
        for (const TBillColumn &c : list)
            grid->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
        grid->ApplyColumns();
    };
    columns(NukGrid3, {{"Hm", "Document", "מסמך", 50},
                       {"Tar", "Date", "תאריך", 70},
                       {"TarMas", "Tax date", "ת. מס", 70},
                       {"TarEreh", "Value date", "ת. ערך", 70},
                       {"CustomerName", "Customer", "לקוח", 100},
                       {"Rem", "Remarks", "הערות", 140},
                       {"TotalBeforeMam", "Before VAT", "סה\"כ לפני מע\"מ", 80},
                       {"Total", "Total", "סה\"כ", 80},
                       {"MoveToHH", "Move", "העבר", 40},
                       {"MovedToHH", "Moved", "הועבר", 40}});
    columns(NukGrid2, {{"TashNum", "Check/Reference", "מס' צ'ק/אסמכתא", 90},
                       {"TarKabala", "Received date", "תאריך קבלה", 70},
                       {"TarPiraon", "Due date", "תאריך פרעון", 70},
                       {"Total", "Received", "התקבל", 80},
                       {"Sug", "Payment kind", "סוג תשלום", 80},
                       {"OfenTash", "Payment method", "אופן תשלום", 70},
                       {"Atidi", "Future", "עתידי", 40},
                       {"Rem", "Remarks", "הערות", 140}});
    // An amount of millions with its decimals reads whole, clear of the
    // cell's edges.
    const int amountWidth = NukGrid2->fontMetrics().horizontalAdvance(QStringLiteral("9,999,999.00")) + 16;
    // Widens these columns when they are narrower than the measured amount and leaves wider ones
    // as they are. The width depends on the font, so the numbers in the lists above serve as a
    // minimum.
    for (const auto &[grid, field] : {std::pair{NukGrid2, "Total"}, std::pair{NukGrid3, "TotalBeforeMam"},
                                      std::pair{NukGrid3, "Total"}})
        if (TnukColumn *c = grid->ColumnByField(QLatin1String(field)); c && c->Width < amountWidth) {
            // The width kept in the column and the width shown by the grid are two settings, and
            // both are changed, as PrintListing does when it restores a column.
            c->Width = amountWidth;
            grid->SetColumnWidth(c->Index(), amountWidth);
        }
    // The flags are 0/1 numbers in the tables: shown as check boxes.
    for (TnukColumn *c : {NukGrid3->ColumnByField(QStringLiteral("MoveToHH")),
                          NukGrid3->ColumnByField(QStringLiteral("MovedToHH")),
                          NukGrid2->ColumnByField(QStringLiteral("Atidi"))})
        if (c)
            c->BooleanDisp = true;
    // These must be the same texts Tb_Sugim receives as parameters: the chosen text goes through
    // the field's OnSetText, which looks it up there and clears the field when it finds nothing.
    if (TnukColumn *c = NukGrid2->ColumnByField(QStringLiteral("Sug")))
        c->PickList = QStringList{LangText("Principal", "קרן"), LangText("VAT", "מע\"מ"), LangText("Principal+VAT", "קרן+מע\"מ")};
    // Filled from the array that OnSetText compares against, so a picked method is recognised.
    if (TnukColumn *c = NukGrid2->ColumnByField(QStringLiteral("OfenTash")))
        for (const char *text : kOfenTash)
            c->PickList << QString::fromUtf8(text);

    // --- wiring
    const auto refresh = [this] {
        // The flag is tested when the signal arrives. Code that changes a filter control raises
        // m_filling around the change to avoid a reload.
        if (!m_filling)
            run([this] { Refresh(); });
    };
    // The contracts and due dates depend on the project, so both lists are rebuilt before Refresh
    // reads them. Their own change signals are muted meanwhile, which leaves a single reload at
    // the end.
    connect(NukListBoxNoDb1, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        run([this] {
            FillContracts();
            FillDueDates();
            Refresh();
        });
    });
    connect(NukListBoxNoDb2, &QComboBox::currentIndexChanged, this, refresh);
    connect(NukListBoxNoDb3, &QComboBox::currentIndexChanged, this, refresh);
    for (QRadioButton *r : Class)
        connect(r, &QRadioButton::toggled, this, [this, refresh](bool on) {
            // toggled comes twice when the choice moves, once from the button switched off and
            // once from the one switched on. Only the second counts, or the list would be read
            // twice.
            if (!on)
                return;
            // Has to come before the reload: it sets m_incomes, which the receipts table reads for
            // its caption when it opens.
            setupBillColumns();
            refresh();
        });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] {
        if (m_filling)
            return;
        // FillProjects refills the contracts and due dates too and keeps the chosen project if it
        // is still listed, so a Refresh is all that remains.
        run([this] {
            FillProjects();
            Refresh();
        });
    });
    const auto pickKinds = [this, refresh] {
        if (m_filling || !PickProjectKinds)
            return;
        // The result replaces the earlier choice, so cancelling the picker also drops the kinds
        // chosen before.
        m_kinds = PickProjectKinds(this);
        // Without a choice the radio button goes back to "All", so that the screen agrees with a
        // filter that has no kinds.
        if (!m_kinds) {
            m_filling = true;
            KindAll->setChecked(true);
            m_filling = false;
        }
        refresh();
    };
    // clicked, not toggled: clicking the option again reopens the picker, and setChecked() from
    // code does not.
    connect(KindChosen, &QRadioButton::clicked, this, pickKinds);
    // The "..." button first moves the radio to "Choice" and then opens the picker, so it also
    // works while "All" is selected.
    connect(Button1, &QPushButton::clicked, this, [this, pickKinds] {
        m_filling = true;
        KindChosen->setChecked(true);
        m_filling = false;
        pickKinds();
    });
    connect(KindAll, &QRadioButton::clicked, this, [this, refresh] {
        // Forgets the kinds as well; choosing "Choice" later asks for them again.
        m_kinds.reset();
        refresh();
    });
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5, RadioButton6})
        connect(r, &QRadioButton::toggled, this, [refresh](bool on) {
            if (on)
                refresh();
        });
    // The text matters to the filter while the difference option is on. At other times typing here
    // leaves the list alone.
    connect(Edit1, &QLineEdit::textChanged, this, [this, refresh] {
        if (RadioButton6->isChecked())
            refresh();
    });
    for (TNukMonth *m : {NukMonth1, NukMonth2, NukMonth3})
        m->OnChange = [refresh](TNukMonth &) { refresh(); };

    // Edit buttons act on the grid last entered.
    const auto onTarget = [this](const std::function<void(TDataSet &)> &fn) {
        // Builds a slot that looks at m_target when the button is pressed, not when it is
        // connected. The buttons take no focus, so the press itself does not change the target.
        return [this, fn] {
            run([this, fn] {
                // The target is null when the focus went to something other than the three
                // editable grids, and its dataset may be closed; the press then does nothing.
                if (m_target && m_target->DataSet() && m_target->DataSet()->Active())
                    fn(*m_target->DataSet());
                ButtonsState();
            });
        };
    };
    connect(SpeedButton1, &QPushButton::clicked, this, onTarget([](TDataSet &ds) { ds.Append(); }));
    connect(SpeedButton3, &QPushButton::clicked, this, onTarget([](TDataSet &ds) {
                if (!ds.IsEmpty())
                    ds.Edit();
            }));
    connect(SpeedButton4, &QPushButton::clicked, this, onTarget([](TDataSet &ds) {
                if (!ds.IsEmpty())
                    ds.Delete();
            }));
    // Save and cancel act on the row being edited, wherever the focus went
    // meanwhile.
    const auto onEdited = [this](const std::function<void(TDataSet &)> &fn) {
        return [this, fn] {
            run([this, fn] {
                // Unlike onTarget, this looks for the row in edit, which may be in a grid that is
                // no longer the target.
                if (TDataSource *source = EditedSource()) {
                    // The target follows the row, so the buttons pressed after the save or cancel
                    // act on the same grid.
                    SetTarget(source);
                    fn(*source->DataSet());
                }
                ButtonsState();
            });
        };
    };
    connect(SpeedButton2, &QPushButton::clicked, this, onEdited([](TDataSet &ds) { ds.Cancel(); }));
    connect(SpeedButton5, &QPushButton::clicked, this, onEdited([](TDataSet &ds) { ds.SaveRecord(); }));
    // The row buttons act on the receipts while their grid was entered
    // last, else on the invoices.
    connect(SpeedButton8, &QPushButton::clicked, this, [this] {
        run([this] {
            // Anything but the receipts source, also no target at all, means the invoices.
            const bool receipts = m_target == Ds_Hitkabel;
            TNukTable *rows = receipts ? Tb_Hitkabel : Tb_Meushar;
            TNukGrid *grid = receipts ? NukGrid2 : NukGrid3;
            // The new row starts at its first cell, not where the last row
            // was left (the payment typed there went into its remarks).
            grid->FocusFirstWritableColumn();
            // The button does not take the focus and the target may have been the bills or
            // nothing, so it is set here for the edit that now begins.
            SetTarget(receipts ? Ds_Hitkabel : Ds_Meushar);
            if (rows->Active())
                rows->Append();
            ButtonsState();
        });
    });
    connect(SpeedButton7, &QPushButton::clicked, this, [this] {
        run([this] {
            // The same choice as for adding: the receipts if their grid was entered last,
            // otherwise the invoices. An empty or closed table is left alone.
            TNukTable *rows = m_target == Ds_Hitkabel ? Tb_Hitkabel : Tb_Meushar;
            if (rows->Active() && !rows->IsEmpty())
                rows->Delete();
        });
    });
    connect(SpeedButton11, &QPushButton::clicked, this, [this] { run([this] { NukGrid3->SendCtrlC(); }); });
    // The two paste buttons send the same key. Whether one record or a whole table arrives depends
    // on what the clipboard holds; it is the copying that differs.
    connect(SpeedButton10, &QPushButton::clicked, this, [this] { run([this] { NukGrid3->SendCtrlV(); }); });
    connect(SpeedButton13, &QPushButton::clicked, this, [this] { run([this] { NukGrid3->SendCtrlV(); }); });
    connect(SpeedButton12, &QPushButton::clicked, this, [this] { run([this] { NukGrid3->CopyAllRowsToClipboard(); }); });
    connect(SpeedButton9, &QPushButton::clicked, this, [this] { run([this] { PrintListing(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { run([this] { SendDifferenceMail(); }); });
    connect(SpeedButton14, &QPushButton::clicked, this, [this] { run([this] { OpenCurrentFile(); }); });
    NukGrid6->OnDblClick = [this](TNukGrid &) { run([this] { OpenCurrentFile(); }); };
    connect(SpeedButton6, &QPushButton::clicked, this, [this] { run([this] { TransferToAccounting(); }); });
    // An edit can also start or end without a button, by typing in a cell or by a post on leaving
    // the grid. Listening to the sources keeps the buttons right in those cases.
    for (TDataSource *s : {Ds_HH, Ds_Meushar, Ds_Hitkabel})
        connect(s, &TDataSource::stateChanged, this, [this] { ButtonsState(); });
    // Entering a grid makes it the target; leaving one posts its pending row.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // The focus is often in a cell editor inside the grid, so the search climbs the parents
        // until it meets one of the three editable grids or runs out.
        const auto gridOf = [this](QWidget *w) -> TNukGrid * {
            for (; w; w = w->parentWidget())
                if (w == NukGrid1 || w == NukGrid2 || w == NukGrid3)
                    return static_cast<TNukGrid *>(w);
            return nullptr;
        };
        TNukGrid *from = gridOf(old), *to = gridOf(now);
        // Moving between a grid and its own editor is no change. Losing the focus to another
        // program (now is null) or to a widget outside this window also leaves the target and the
        // pending row as they are.
        if (from == to || !now || !isAncestorOf(now))
            return;
        // The row is posted once the focus change is over (a refusal's
        // message must not open inside it), and only when the focus has not
        // come back to the grid or its cell editor meanwhile.
        if (from && from->DataSource() && from->DataSource()->DataSet()
            && from->DataSource()->DataSet()->IsEditing()) {
            // The grid could be gone by the time the timer fires; the guarded pointer is then
            // null. The timer itself is tied to this window and does not fire after the window is
            // destroyed.
            QPointer<TNukGrid> left(from);
            QTimer::singleShot(0, this, [this, left] {
                TDataSet *ds = left && left->DataSource() ? left->DataSource()->DataSet() : nullptr;
                QWidget *focus = QApplication::focusWidget();
                if (!ds || !ds->IsEditing() || (focus && (focus == left || left->isAncestorOf(focus))))
                    return;
                // Runs guarded, so a refused row stays in edit with its message shown.
                run([ds] { ds->Post(); });
                // Outside the guarded call, so the buttons are brought up to date after a refusal
                // too.
                ButtonsState();
            });
        }
        // Going to a filter control clears the target, which disables new, edit and delete. Save
        // and cancel still work, because they look for the row in edit instead.
        SetTarget(to ? to->DataSource() : nullptr);
    });
    // The invoices and receipts are typed like a sheet: a key typed on a
    // saved row starts editing its cell (a search means little in a bill's
    // few rows).
    NukGrid2->NoSearchMode = true;
    // Set on the two entry grids and not on the bills, a longer list that keeps its search.
    NukGrid3->NoSearchMode = true;
    // Esc closes the window unless the grid has a row in edit (there it
    // drops the typing first).
    EscapeClosesDialog(*this, {NukGrid1, NukGrid2, NukGrid3, NukGrid6});
    // reject() is overridden below, so this button saves a row in edit before closing instead of
    // dropping it.
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Moved documents are drawn on silver.
    NukGrid3->OnDrawColumnCell = [this](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                        TGridDrawState state) {
        // The flag is read from the dataset, which therefore has to stand on the row being
        // painted.
        const TField *moved = Tb_Meushar->FindField(QStringLiteral("MovedToHH"));
        if (moved && !moved->IsNull() && moved->AsBoolean())
            grid.Canvas().Brush = QColor(0xC0, 0xC0, 0xC0);
        // The default drawing comes after the brush is set, so the cell's text is painted on the
        // chosen background.
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    // Resizing a column or scrolling sideways moves the columns, and the totals boxes have to move
    // with them.
    connect(NukGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { PlaceTotals(); });
    connect(NukGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceTotals(); });
    ButtonsState();
}

// Rebuilds the bills grid's columns, hints and group band for the chosen class. It runs once while
// the window is built and again on a class change, when m_incomes switches the captions between
// received and paid, and initiator and contractor.
void TMaakavHahnasot::setupBillColumns()
{
    m_incomes = !Class[2]->isChecked();
    // The existence test comes first, so the SELECT is not sent to a database without the table.
    // If the highest Tahana is not 0, the two approval columns are titled as last and first
    // signing stations instead of by role.
    const bool stations =
        TableExists(m_dm.DB, QStringLiteral("htmTahanotHH"))
        && SelectInteger(m_dm.DB, QStringLiteral("SELECT COALESCE(MAX(Tahana),0) AS Result FROM htmTahanotHH")) != 0;
    // The function runs more than once; without this the columns would be added a second time.
    NukGrid1->ClearColumns();
    for (const TBillColumn &c : kBillColumns) {
        // A column without its own title stays blank under its group's.
        QString title = *c.english ? LangText(c.english, c.hebrew) : QStringLiteral(" ");
        const QString field = QLatin1String(c.field);
        if (field == QLatin1String("Eishur0"))
            title = stations ? LangText("Last", "אחרונה") : LangText("P. Mgr", "מ\"פ");
        else if (field == QLatin1String("Eishur"))
            title = stations ? LangText("First", "ראשונה") : LangText("VP", "סמנכ\"ל");
        // Added in table order, since the group starts are positions in that order.
        TnukColumn &col = NukGrid1->AddColumn(field, title, c.width);
        // Matching by prefix gives the VAT columns the same hint as their principal, and Meushar2
        // the same as Meushar.
        if (field.startsWith(QLatin1String("Hefresh")))
            col.Hint = QStringLiteral("הפרש מסכום מאושר, אם אין מאושר אז מהמוגש");
        else if (field.startsWith(QLatin1String("Meushar")))
            col.Hint = QStringLiteral("הזנה ישירות בטבלה העליונה");
        else if (field == QLatin1String("Mugash"))
            col.Hint = QStringLiteral("לפי חשבון חלקי");
        else if (field.startsWith(QLatin1String("Hitkabel")))
            col.Hint = QStringLiteral("הזנת תקבולים בפועל בטבלה התחתונה");
    }
    NukGrid1->ApplyColumns();
    // These must stay in step with kGroupStarts, entry for entry. They are joined with semicolons
    // below, so a title must not contain one.
    const QStringList groups{
        LangText("Project", "פרויקט"),
        LangText("Contract", "תת פרויקט"),
        LangText("Bill", "חשבון"),
        stations ? LangText("Signing", "חתימות") : LangText("Approval", "אישורים"),
        LangText("Offered", "הוגש"),
        LangText("expected", "צפוי"),
        LangText("Invoices generated", "חשבוניות שהופקו"),
        m_incomes ? LangText("Received", "התקבל") : LangText("Paid", "שולם"),
        LangText("Difference ", "הפרש"),
        LangText("Updated ", "חוזה"),
        LangText("Aggregate", "מצטבר"),
        LangText("expected ", "ת. צפוי"),
        LangText("Remarks ", "הערות"),
        LangText("Contract", "הערות"),
        m_incomes ? LangText("Initiator Name", "יזם") : LangText("Contractor Name", "קבלן"),
    };
    NukGrid1->BuildSummaryPanels(Panel3, groups.join(QLatin1Char(';')), QLatin1String(kGroupStarts));
    if (ReceivedLabel)
        ReceivedLabel->setText(m_incomes ? LangText("Received", "התקבל") : LangText("Paid", "שולם"));
    // Finds nothing on the first call, when the receipts grid has no columns yet; on a later class
    // change it renames the column already there.
    if (TnukColumn *c = NukGrid2 ? NukGrid2->ColumnByField(QStringLiteral("Total")) : nullptr) {
        c->TitleCaption = m_incomes ? LangText("Received", "התקבל") : LangText("Paid", "שולם");
        NukGrid2->ApplyColumns();
    }
    // An open receipts table keeps the label it got in AfterOpen, so it is changed here; a closed
    // one takes the right label when it is opened.
    if (TField *f = Tb_Hitkabel->Active() ? Tb_Hitkabel->FindField(QStringLiteral("Total")) : nullptr)
        f->DisplayLabel = m_incomes ? LangText("Received", "התקבל") : LangText("Paid", "שולם");
}

void TMaakavHahnasot::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for example after being minimised. The default months
    // and the first load belong to the first time alone, or the user's filter would be lost.
    if (m_shown)
        return;
    m_shown = true;
    // Setting the three months would otherwise start a reload for each of them; one load follows
    // below.
    m_filling = true;
    // The months start at the month before today.
    const QDate last = MidMonth(QDate::currentDate().addMonths(-1));
    NukMonth1->SetAsDateTime(last);
    NukMonth2->SetAsDateTime(last);
    NukMonth3->SetAsDateTime(last);
    SpeedButton6->setVisible(m_dm.IsCustomer1000Or1070());
    m_filling = false;
    run([this] {
        FillProjects();
        Refresh();
    });
    // The focus change makes the bills grid the target, so the edit button has something to act on
    // from the start.
    NukGrid1->setFocus();
}

void TMaakavHahnasot::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The totals boxes and the group band are placed by coordinates, not by a layout, so a new
    // window size means placing them again.
    PlaceTotals();
    NukGrid1->PlaceSummaryPanels();
}

void TMaakavHahnasot::reject()
{
    // Closing leaves the grids: a row in edit is saved first; a refused one
    // keeps the window open with the row as typed.
    for (TDataSource *source : {Ds_Meushar, Ds_Hitkabel, Ds_HH}) {
        // The documents are tried before the bill: saving an invoice or receipt puts new sums into
        // the bill row, also when that row is itself in edit, and the bill is then saved last.
        TDataSet *ds = source->DataSet();
        if (ds && ds->IsEditing()) {
            run([ds] { ds->Post(); });
            // run() returns normally after a refusal, so the row still being in edit is the sign
            // that the post failed.
            if (ds->IsEditing()) {
                ButtonsState();
                return;
            }
        }
    }
    QDialog::reject();
}

void TMaakavHahnasot::run(const std::function<void()> &fn)
{
    // The window's object name goes along with the work. Callers count on a failure being dealt
    // with here and on control coming back: reject() and the focus handler continue with their
    // next statement.
    GuardedCall(fn, objectName());
}

// ---------------------------------------------------------------- lists

void TMaakavHahnasot::FillProjects()
{
    // The old value is restored, not simply false, so a call made while the flag is already up
    // does not switch the handlers on too early.
    const bool was = m_filling;
    m_filling = true;
    // The project's key, not its position, is remembered, because the rebuilt list may be shorter
    // or ordered differently.
    const QVariant keep = NukListBoxNoDb1->currentData();
    NukListBoxNoDb1->clear();
    // The first entry carries an invalid QVariant. Filter turns it into an empty string, and
    // FillContracts and FillDueDates test it with isValid().
    NukListBoxNoDb1->addItem(LangText("<All>", "<כולם>"), QVariant());
    auto q = NewSpeedQuery(m_dm.DB);
    QString where = QStringLiteral("IsMihraz=0");
    if (CheckBox1->isChecked())
        where += QStringLiteral(" AND Active=1");
    // Users who may not see the whole list get the projects assigned to them in UsersPr. The
    // parameter exists in the SQL only in this case, so the binding below repeats the condition.
    if (!m_dm.Ui().SeesAllProjects())
        where += QStringLiteral(" AND Pr IN (SELECT Pr FROM UsersPr WHERE UserName=:UserName)");
    q->SQL << QStringLiteral("SELECT Pr,Teur FROM Pr WHERE ") + where << QStringLiteral("ORDER BY Teur");
    if (!m_dm.Ui().SeesAllProjects())
        q->ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().LoginUserName());
    q->Open();
    // Eof() decides about the first row and Next() tells whether another follows, so an empty
    // result adds nothing.
    for (bool row = !q->Eof(); row; row = q->Next())
        NukListBoxNoDb1->addItem(q->FieldByName(QStringLiteral("Teur")).AsString(),
                                 q->FieldByName(QStringLiteral("Pr")).AsString());
    // findData gives -1 when the project is no longer listed, for example after switching to
    // active projects; the max() below turns that into 0, the "All" entry.
    const int again = keep.isValid() ? NukListBoxNoDb1->findData(keep) : 0;
    NukListBoxNoDb1->setCurrentIndex(std::max(0, again));
    m_filling = was;
    // The change signal was muted, so the lists that depend on the project are refilled by direct
    // calls. Each raises m_filling for itself.
    FillContracts();
    FillDueDates();
}

void TMaakavHahnasot::FillContracts()
{
    const bool was = m_filling;
    m_filling = true;
    NukListBoxNoDb2->clear();
    NukListBoxNoDb2->addItem(LangText("<All>", "<כולם>"), QVariant());
    const QVariant pr = NukListBoxNoDb1->currentData();
    // With no project chosen the list holds just its "All" entry and no query is sent.
    if (pr.isValid()) {
        auto q = NewSpeedQuery(m_dm.DB);
        // Income contracts only, whatever the class chosen.
        q->SQL << QStringLiteral("SELECT Tpr,Teur FROM Tpr WHERE Pr=:Pr AND Num=0 AND Adish=0 AND Sug=1 ORDER BY Teur");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr.toString());
        q->Open();
        for (bool row = !q->Eof(); row; row = q->Next())
            NukListBoxNoDb2->addItem(q->FieldByName(QStringLiteral("Teur")).AsString(),
                                     q->FieldByName(QStringLiteral("Tpr")).AsString());
    }
    m_filling = was;
}

void TMaakavHahnasot::FillDueDates()
{
    const bool was = m_filling;
    m_filling = true;
    // After clear() the index is -1 and stays so when no dates are found, which Filter and
    // DueDateChoiceText both test. Otherwise the first entry added, the latest date, becomes the
    // current one.
    NukListBoxNoDb3->clear();
    auto q = NewSpeedQuery(m_dm.DB);
    const QVariant pr = NukListBoxNoDb1->currentData();
    // The dates come from receipts already entered, newest first, narrowed to the project when one
    // is chosen. Without a project the middle line is empty and there is no :Pr to bind.
    q->SQL << QStringLiteral("SELECT DISTINCT TarPiraon AS Tar FROM ctHitkabel WHERE TarPiraon IS NOT NULL")
           << (pr.isValid() ? QStringLiteral("AND Pr=:Pr") : QString()) << QStringLiteral("ORDER BY Tar DESC");
    if (pr.isValid())
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr.toString());
    q->Open();
    for (bool row = !q->Eof(); row; row = q->Next()) {
        const QDateTime d = q->FieldByName(QStringLiteral("Tar")).AsDateTime();
        // MaxSmallDate() is listed under the "All" text, while the entry's data stays that date.
        NukListBoxNoDb3->addItem(d.date() == MaxSmallDate() ? LangText("<All>", "<כולם>")
                                                             : d.toString(QStringLiteral("dd/MM/yyyy")),
                                 d);
    }
    m_filling = was;
}

// ---------------------------------------------------------------- refresh

TDM_tkz::TMaakavFilter TMaakavHahnasot::Filter() const
{
    // Reads the controls into a plain structure and changes nothing in the window. What is not
    // chosen keeps the structure's own defaults.
    TDM_tkz::TMaakavFilter f;
    f.contractClass = Class[1]->isChecked() ? 1 : Class[2]->isChecked() ? 2 : 0;
    f.activeOnly = CheckBox1->isChecked();
    // An "All" entry holds an invalid QVariant, which becomes an empty string here.
    f.pr = NukListBoxNoDb1->currentData().toString();
    f.tpr = NukListBoxNoDb2->currentData().toString();
    f.mon1 = NukMonth1->asDateTime();
    f.mon2 = NukMonth2->asDateTime();
    if (RadioButton2->isChecked()) {
        f.due = TDM_tkz::TMaakavFilter::Due::Month;
        f.dueMonth = NukMonth3->asDateTime();
    } else if (RadioButton3->isChecked() && NukListBoxNoDb3->currentIndex() >= 0) {
        // Reached when a date is really selected; with an empty list the option acts as if no due
        // date filter were set.
        f.due = TDM_tkz::TMaakavFilter::Due::Chosen;
        f.dueDate = NukListBoxNoDb3->currentData().toDateTime();
    }
    if (RadioButton5->isChecked()) {
        f.status = TDM_tkz::TMaakavFilter::Status::Open;
    } else if (RadioButton6->isChecked()) {
        f.status = TDM_tkz::TMaakavFilter::Status::Difference;
        bool ok = false;
        // Thousands commas are removed and the point is the decimal sign whatever the system's
        // language: "1,250.5" is read as 1250.5.
        f.difference = QLocale::c().toDouble(Edit1->text().trimmed().remove(QLatin1Char(',')), &ok);
        // The filter always holds a usable number. Refresh repeats the parse to tell a typed 0
        // from a text that is not a number.
        if (!ok)
            f.difference = 0;
    }
    // Both conditions are needed: the radio alone, before any kinds were picked, must not narrow
    // the list.
    if (KindChosen->isChecked() && m_kinds)
        f.projectKinds = m_kinds;
    return f;
}

void TMaakavHahnasot::Refresh()
{
    const TDM_tkz::TMaakavFilter f = Filter();
    if (f.status == TDM_tkz::TMaakavFilter::Status::Difference) {
        // Checked before anything is closed, so after the message the previous list is still on
        // the screen.
        bool ok = false;
        QLocale::c().toDouble(Edit1->text().trimmed().remove(QLatin1Char(',')), &ok);
        // A difference that is not a number is said, not sent to the server.
        AbortWithMsg(!ok, LangText("The difference must be a number.", "ההפרש חייב להיות מספר."));
    }
    // While this is up, the scrolling caused by opening the bills does not open the files list.
    m_filling = true;
    // The datasets that hang on the bills are closed before the bills themselves and opened after
    // them.
    Tb_HozFiles->Close();
    Tb_Hitkabel->Close();
    Tb_Meushar->Close();
    Tb_HH->Close();
    const QStringList sql = TDM_tkz::MaakavBillsSql(f);
    QStringList ordered = sql;
    // Replaces the last line of the shared SQL with this window's own order, so MaakavBillsSql
    // must keep its ORDER BY as a separate last line.
    ordered.last() = QStringLiteral("ORDER BY TeurPr,TeurTpr,Num");
    Tb_HH->SQL.Assign(ordered);
    // Zero-based, so the last line of an eight-line statement is number 7.
    Tb_HH->OrederByLineNum = int(ordered.size()) - 1;
    // The parameters belong to the SQL just assigned, so they are set after it and before opening.
    // The same filter object built the SQL, which keeps the two in agreement.
    TDM_tkz::SetMaakavParams(*Tb_HH, f);
    Tb_HH->Open();
    openTotals();
    // Must be open before the receipts, whose kind column looks its names up here. Its contents do
    // not depend on the filter, so it is not reopened.
    if (!Tb_Sugim->Active())
        Tb_Sugim->Open();
    Tb_Meushar->Open();
    Tb_Hitkabel->Open();
    m_filling = false;
    // The scroll handler was muted during the load, so the first bill's files are opened by hand.
    openFiles();
    PlaceTotals();
    NukGrid1->PlaceSummaryPanels();
    ButtonsState();
}

void TMaakavHahnasot::openTotals()
{
    // Deleted at once rather than later, because the new boxes get the same object names and
    // showTotals finds them by name. The loop runs over a list returned by findChildren, so
    // deleting does not disturb it.
    for (QLineEdit *e : TotalsPanel->findChildren<QLineEdit *>())
        delete e;
    QList<QPair<QString, QString>> values;
    for (const auto &[field, sum] : TDM_tkz::MaakavTotals(*Tb_HH))
        values << qMakePair(field, FormatFloatPattern(QLatin1String(kAmount), sum));
    for (const auto &[field, text] : values) {
        auto *edit = new QLineEdit(TotalsPanel);
        // The prefix plus the field name is the link between a box and its column: showTotals
        // searches by this name and PlaceTotals cuts the prefix off again.
        edit->setObjectName(QStringLiteral("TotalDBEdit_") + field);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setText(text);
        // Keeps a minus sign and separators in their places when the window runs from right to
        // left.
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setStyleSheet(QStringLiteral("background-color: #E8FFE8;"));
        // Hidden until PlaceTotals has given it a position; Refresh calls that after the datasets
        // are open.
        edit->hide();
    }
}

void TMaakavHahnasot::showTotals()
{
    // The boxes stay (a grid may be moving the focus past them right now);
    // only their texts change.
    for (const auto &[field, sum] : TDM_tkz::MaakavTotals(*Tb_HH))
        if (auto *edit = TotalsPanel->findChild<QLineEdit *>(QStringLiteral("TotalDBEdit_") + field))
            edit->setText(FormatFloatPattern(QLatin1String(kAmount), sum));
}

void TMaakavHahnasot::PlaceTotals()
{
    if (!TotalsPanel || !NukGrid1)
        return;
    QHeaderView *header = NukGrid1->horizontalHeader();
    // The grid's inner area and the strip can start at different places, so both are measured in
    // window coordinates. With the grid at 30 and the strip at 10 the offset is 20, and a column
    // at 100 gets its box at 120.
    const int offset = NukGrid1->viewport()->mapTo(this, QPoint()).x() - TotalsPanel->mapTo(this, QPoint()).x();
    for (QLineEdit *edit : TotalsPanel->findChildren<QLineEdit *>()) {
        const QString field = edit->objectName().mid(int(qstrlen("TotalDBEdit_")));
        int column = -1;
        // The column is found by field name and not by a fixed position, because setupBillColumns
        // rebuilds the columns.
        for (int i = 0; i < NukGrid1->ColumnCount(); ++i)
            if (NukGrid1->Columns(i).FieldName.compare(field, Qt::CaseInsensitive) == 0)
                column = i;
        // A total whose column is missing or hidden has no place in the strip.
        if (column < 0 || header->isSectionHidden(column)) {
            edit->hide();
            continue;
        }
        // Relative to the visible area, so it turns negative once the column is scrolled out on
        // the left.
        const int left = header->sectionViewportPosition(column);
        const int width = header->sectionSize(column);
        edit->setGeometry(offset + left, 5, width, TotalsPanel->height() - 6);
        // Shown while some part of the column is in view: at -50 with a width of 80 the last 30
        // pixels are visible and the box stays; at -90 it is hidden.
        edit->setVisible(left + width > 0 && left < NukGrid1->viewport()->width());
    }
}

void TMaakavHahnasot::openFiles()
{
    // Closed first, so that with no current bill the list ends up empty rather than showing the
    // files of the bill before.
    Tb_HozFiles->Close();
    if (!Tb_HH->Active() || Tb_HH->IsEmpty())
        return;
    // The parts of the union must have the same seven columns in the same order, which is why
    // missing ones are filled with typed NULLs. The column names come from this first part.
    QStringList sql{QStringLiteral("SELECT 1 AS Sug,Pr,Tpr,Mis AS FileNum,Teur,FileName AS path,CAST(NULL AS integer) AS "
                                   "Hitkashrut FROM ctHHFiles"),
                    QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND NUM=:NUM"), QStringLiteral("UNION ALL")};
    const QVariant hitkashrut = fieldValue(Tb_HH, "Hitkashrut");
    // For these customers a bill linked to an engagement takes the second part from the
    // engagement's files instead of the contract's. Without a link the contract's files are shown,
    // as for other customers.
    const bool engagement = m_dm.IsCustomer1000Or1070() && !hitkashrut.isNull() && hitkashrut.isValid();
    if (!engagement)
        sql << QStringLiteral("SELECT 2 AS Sug,Pr,Tpr,FileNum,Teur,path,CAST(NULL AS integer) AS Hitkashrut FROM ctHozfiles")
            << QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr");
    else
        sql << QStringLiteral("SELECT 2 AS Sug,CAST(NULL AS varchar(10)) AS Pr,CAST(NULL AS varchar(10)) AS Tpr,"
                              "CAST(NULL AS integer) AS FileNum,Teur,Pointer AS Path,Hitkashrut FROM companydb.KblHitkashrutFiles")
            << QStringLiteral("WHERE Hitkashrut=:Hitkashrut");
    // Engagement rows have NULL in Pr, so they come before the bill's own files. With contract
    // files the keys are equal throughout and the order falls to FileNum.
    sql << QStringLiteral("ORDER BY Pr NULLS FIRST,Tpr NULLS FIRST,Hitkashrut NULLS FIRST,FileNum");
    Tb_HozFiles->SQL.Assign(sql);
    // The statement is put together from parts, so the position of its last line is counted and
    // not written as a fixed number.
    Tb_HozFiles->OrederByLineNum = int(sql.size()) - 1;
    Tb_HozFiles->ParamByName(QStringLiteral("Pr")).SetAsString(fieldText(Tb_HH, "Pr"));
    Tb_HozFiles->ParamByName(QStringLiteral("Tpr")).SetAsString(fieldText(Tb_HH, "Tpr"));
    Tb_HozFiles->ParamByName(QStringLiteral("NUM")).SetAsInteger(fieldValue(Tb_HH, "Num").toInt());
    // This parameter is in the SQL only in the engagement variant, so it is bound under the same
    // condition.
    if (engagement)
        Tb_HozFiles->ParamByName(QStringLiteral("Hitkashrut")).SetAsInteger(hitkashrut.toInt());
    Tb_HozFiles->Open();
}

// ---------------------------------------------------------------- editing

void TMaakavHahnasot::billBeforeEdit(TDataSet &)
{
    // putIntoBill edits the row itself. If the user stands on an invoiced or received column at
    // that moment, the edit must not be sent on to a lower grid.
    if (m_noRedirect)
        return;
    // The invoiced and received columns are entered in their own grids.
    const TField *field = NukGrid1->SelectedField();
    const QString name = field ? field->FieldName() : QString();
    // The prefix covers the principal, the VAT and the total column of the invoices.
    if (name.startsWith(QLatin1String("Meushar"), Qt::CaseInsensitive)) {
        NukGrid3->setFocus();
        SetTarget(Ds_Meushar);
        // With no document yet, the focus still moves to the invoices grid, where the user can add
        // one.
        if (Tb_Meushar->Active() && !Tb_Meushar->IsEmpty())
            Tb_Meushar->Edit();
        // Stops the bill row from entering edit; the user continues in the invoices grid.
        throw NukAbort();
    }
    if (name.startsWith(QLatin1String("Hitkabel"), Qt::CaseInsensitive)) {
        NukGrid2->setFocus();
        SetTarget(Ds_Hitkabel);
        // Entry starts at the check or reference number, whichever cell was current before.
        if (TnukColumn *c = NukGrid2->ColumnByField(QStringLiteral("TashNum")))
            NukGrid2->SetSelectedIndex(c->Index());
        if (Tb_Hitkabel->Active() && !Tb_Hitkabel->IsEmpty())
            Tb_Hitkabel->Edit();
        throw NukAbort();
    }
}

void TMaakavHahnasot::billAfterPost(TDataSet &ds)
{
    // A post made by putIntoBill writes nothing to the database, so there is nothing to announce,
    // and it renews the totals itself.
    if (m_noRedirect)
        return;
    // The contract's bills list may stand on the same bill: this window's
    // save is not another user's change there.
    BillRowRewritten(m_dm, fieldText(&ds, "Pr"), fieldText(&ds, "Tpr"), int(fieldValue(&ds, "Num").toInt()));
    // Two of the editable columns are amounts, so the sums under the grid may have changed.
    showTotals();
}

// Puts recomputed sums into the current bill row. The caller's function sets the fields; the edit
// state, the flags and the totals strip are handled here.
void TMaakavHahnasot::putIntoBill(const std::function<void(TDataSet &)> &set)
{
    if (!Tb_HH->Active() || Tb_HH->IsEmpty())
        return;
    // The invoiced and received sums are read from their documents, not
    // stored in the bill: they are put into the row without a write, so the
    // document just saved is never followed by a refusal of the bill row.
    // A change the user left in edit stays there, for the user's own save.
    if (Tb_HH->IsEditing()) {
        set(*Tb_HH);
        showTotals();
        // The row is left in edit. The sums shown in it are not among the columns that the user's
        // later save writes.
        return;
    }
    // Raised before Edit(), because it is the handlers of Edit() and Post() that test it.
    m_noRedirect = true;
    // Marked as written by handlers of its own, of which it has none: the
    // post puts the sums into the row and writes nothing.
    Tb_HH->SetManualUpdateObj(true);
    try {
        Tb_HH->Edit();
        set(*Tb_HH);
        Tb_HH->Post();
    } catch (...) {
        // Both flags are put back on failure too. With the manual flag left on, the user's later
        // saves of a bill would no longer reach the database.
        Tb_HH->SetManualUpdateObj(false);
        m_noRedirect = false;
        // Drops the half-filled row, so a failure here does not leave the bill in edit, and then
        // passes the error on.
        if (Tb_HH->IsEditing())
            Tb_HH->Cancel();
        throw;
    }
    Tb_HH->SetManualUpdateObj(false);
    m_noRedirect = false;
    // The totals strip sums the bill rows: it follows the row just written.
    showTotals();
}

void TMaakavHahnasot::invoiceAfterChange()
{
    // Remembered first, because the post of the bill row, the master of this table, may move the
    // documents off the current one.
    const QString hm = fieldText(Tb_Meushar, "Hm");
    // The sums are asked for by the bill's keys after the document was saved or deleted, not added
    // up from the grid.
    const TDM_tkz::TInvoiceSums sums =
        DM_tkz->InvoiceSums(fieldText(Tb_HH, "Pr"), fieldText(Tb_HH, "Tpr"), fieldValue(Tb_HH, "Num").toInt());
    putIntoBill([&](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("Meushar")).SetAsFloat(sums.principal);
        ds.FieldByName(QStringLiteral("MeusharVAT")).SetAsFloat(sums.vat);
        ds.FieldByName(QStringLiteral("Meushar2")).SetAsFloat(sums.total);
    });
    // After a delete this is the row that became current; an empty table gives an empty key and
    // nothing is searched.
    if (!hm.isEmpty() && Tb_Meushar->Active())
        Tb_Meushar->Locate(QStringLiteral("Hm"), hm);
}

void TMaakavHahnasot::receiptAfterChange()
{
    // As with the invoices, the current receipt is remembered before the bill row is touched.
    const QString tash = fieldText(Tb_Hitkabel, "TashNum");
    // Copied up front, since they are needed twice: for the sums and, after the bill row was
    // posted, to compare with the bill in the data module.
    const QString pr = fieldText(Tb_HH, "Pr"), tpr = fieldText(Tb_HH, "Tpr");
    const int num = fieldValue(Tb_HH, "Num").toInt();
    // Every receipt counts here, future ones too, until the next refresh.
    const TDM_tkz::TReceiptSums sums = DM_tkz->ReceiptSums(pr, tpr, num);
    putIntoBill([&](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("Hitkabel")).SetAsFloat(sums.principal);
        ds.FieldByName(QStringLiteral("HitkabelVAT")).SetAsFloat(sums.vat);
    });
    // The bills tab shows the same bill's received total from the same rule.
    if (m_dm.Tb_HH && m_dm.Tb_HH->Active() && !m_dm.Tb_HH->IsEmpty() && fieldText(m_dm.Tb_HH, "Pr") == pr
        && fieldText(m_dm.Tb_HH, "Tpr") == tpr && fieldValue(m_dm.Tb_HH, "Num").toInt() == num)
        DM_tkz->Tb_HitkabelAfterPost(*m_dm.Tb_Hitkabel);
    // Returns to the receipt just saved or, after a delete, to the one that took its place.
    if (!tash.isEmpty() && Tb_Hitkabel->Active())
        Tb_Hitkabel->Locate(QStringLiteral("TashNum"), tash);
}

void TMaakavHahnasot::SetTarget(TDataSource *source)
{
    // Null is allowed and means that none of the editable grids is in use.
    m_target = source;
    ButtonsState();
}

TDataSource *TMaakavHahnasot::EditedSource() const
{
    // The target has priority when rows in two grids are in edit at once, for instance a bill and
    // one of its receipts.
    if (m_target && m_target->DataSet() && m_target->DataSet()->IsEditing())
        return m_target;
    for (TDataSource *source : {Ds_Meushar, Ds_Hitkabel, Ds_HH})
        if (source->DataSet() && source->DataSet()->IsEditing())
            return source;
    // With nothing in edit the answer is the target, which may be null. ButtonsState therefore
    // tests the editing state again.
    return m_target;
}

void TMaakavHahnasot::ButtonsState()
{
    // Null disables new, edit and delete in the lines below.
    TDataSet *ds = m_target ? m_target->DataSet() : nullptr;
    // A row in edit in any grid shows save and cancel (they act on it).
    const TDataSource *edited = EditedSource();
    const bool editing = edited && edited->DataSet() && edited->DataSet()->IsEditing();
    const bool bills = m_target == Ds_HH;
    const auto state = [](QPushButton *b, bool visible, bool enabled) {
        b->setVisible(visible);
        b->setEnabled(enabled);
    };
    // Two sets that replace each other: save and cancel while a row is in edit, otherwise new,
    // edit and delete. With the bills as target and nothing in edit, the edit button alone is
    // enabled, since bills are neither added nor removed here.
    state(SpeedButton5, editing, editing);
    state(SpeedButton2, editing, editing);
    state(SpeedButton1, !editing, ds && !editing && !bills);
    state(SpeedButton3, !editing, ds && !editing);
    state(SpeedButton4, !editing, ds && !editing && !bills);
}

// ---------------------------------------------------------------- listing, e-mail, files, transfer

// The payment dates the list stands on, as the filter reads the choice:
// the month, the chosen date, else all.
QString TMaakavHahnasot::DueDateChoiceText() const
{
    // The tests follow those in Filter, so the printed heading names the same dates the list was
    // read with.
    if (RadioButton2->isChecked())
        return MonthYearShortStr(NukMonth3->asDateTime());
    if (RadioButton3->isChecked() && NukListBoxNoDb3->currentIndex() >= 0)
        return NukListBoxNoDb3->currentText();
    return LangText("All", "הכל");
}

QString TMaakavHahnasot::ListingHeading() const
{
    const QString dash = QStringLiteral("- ");
    QStringList heading{
        LangText("Project", "פרויקט") + dash + NukListBoxNoDb1->currentText(),
        LangText("Contract", "תת פרויקט") + dash + NukListBoxNoDb2->currentText(),
        LangText("From Month", "מחודש") + dash + MonthYearShortStr(NukMonth1->asDateTime()) + QLatin1Char(' ')
            + LangText("To Month", "עד חודש") + dash + MonthYearShortStr(NukMonth2->asDateTime()),
        LangText("Difference greater then", "הפרשים גדולים מ") + dash + Edit1->text(),
        LangText("Maturity date", "מועד תשלום") + dash + DueDateChoiceText()};
    // One string with a carriage return between the five parts.
    return heading.join(QLatin1Char('\r'));
}

void TMaakavHahnasot::PrintListing()
{
    TnukColumn *remarks = NukGrid1->ColumnByField(QStringLiteral("Rem"));
    const int width = remarks ? remarks->Width : 0;
    // Shared by the normal and the failing way out. It gives the remarks column its width back and
    // puts the bills on their first row.
    const auto restore = [&] {
        if (remarks) {
            remarks->Width = width;
            NukGrid1->SetColumnWidth(remarks->Index(), width);
        }
        if (Tb_HH->Active())
            Tb_HH->First();
    };
    // On paper the remarks column takes half its width, so the default 150 prints as 75. A missing
    // column is tolerated.
    if (remarks)
        NukGrid1->SetColumnWidth(remarks->Index(), int(std::lround(width / 2.0)));
    // Every column the window's totals row sums gets its total on paper
    // too: a blank under a column the screen totals reads as nothing to
    // pay (the principal columns alone left the VAT, the reduction and the
    // expected total without one).
    QStringList totals;
    for (const auto &[field, sum] : TDM_tkz::MaakavTotals(*Tb_HH))
        if (TnukColumn *c = NukGrid1->ColumnByField(field))
            totals << QString::number(c->Index());
    try {
        PreviewGridReport(NukGrid1, QStringLiteral("מעקב תשלומים"), ListingHeading(), totals.join(QLatin1Char(';')),
                          QString(), true, false);
    } catch (...) {
        // The width is restored before the error travels on, or the window would keep the narrow
        // column.
        restore();
        throw;
    }
    restore();
}

TMailCompose *TMaakavHahnasot::SendDifferenceMail()
{
    const QString subject = TDM_tkz::DifferenceMailSubject(fieldText(Tb_HH, "TeurTpr"), fieldText(Tb_HH, "TeurPr"),
                                                           fieldValue(Tb_HH, "WorkMon"));
    // With no current bill the difference counts as 0 and the message still opens.
    const double difference = Tb_HH->Active() && !Tb_HH->IsEmpty()
                                  ? Tb_HH->FieldByName(QStringLiteral("Hefresh")).AsFloat()
                                  : 0;
    QString body = TDM_tkz::DifferenceMailBody(difference);
    // The body is sent as HTML, where a carriage return would not break the line.
    body.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    auto *mail = new TMailCompose(true, this);
    // The message window deletes itself on closing, so the returned pointer is good only until
    // then. As a child of this window it does not outlive it either.
    mail->setAttribute(Qt::WA_DeleteOnClose);
    mail->SetSubject(subject);
    mail->SetHtmlBody(body + QStringLiteral("<br><br>") + DefaultMailBody());
    mail->show();
    mail->raise();
    return mail;
}

QString TMaakavHahnasot::CurrentFilePath() const
{
    // An empty path means there is no file to open, and OpenCurrentFile then stops quietly.
    if (!Tb_HozFiles->Active() || Tb_HozFiles->IsEmpty())
        return {};
    // The stored path is not used as it is: the file's kind and the bill's keys go along, and
    // BillDocumentPath works out where the document is.
    return DM_tkz->BillDocumentPath(fieldValue(Tb_HozFiles, "Sug").toInt(), fieldText(Tb_HozFiles, "Path"),
                                    fieldText(Tb_HH, "Pr"), fieldText(Tb_HH, "Tpr"), fieldValue(Tb_HH, "Num").toInt());
}

void TMaakavHahnasot::OpenCurrentFile()
{
    const QString path = CurrentFilePath();
    if (path.isEmpty())
        return;
    OpenDocumentFile(m_dm.DB, window(), path, QString(), QString());
}

void TMaakavHahnasot::TransferToAccounting()
{
    // Takes no bill, so the current row plays no part; the returned count decides which message is
    // shown.
    const int moved = DM_tkz->TransferInvoicesToAccounting();
    // Read again so that the moved flag and its silver rows show the new state.
    Tb_Meushar->Close();
    Tb_Meushar->Open();
    if (moved == 0)
        ShowMsg(LangText("No document is marked for transfer.", "אין מסמכים המסומנים להעברה."));
    else
        ShowMsg(QStringLiteral("העברת הנתונים בוצעה בהצלחה."));
}

void ShowMaakavHahnasot(TDM &dm, QWidget *parent)
{
    // Lives on the stack for the length of exec(), so the datasets and grids are gone when the
    // call returns. Without a parent the active window takes that place.
    TMaakavHahnasot form(dm, parent ? parent : QApplication::activeWindow());
    // The whole screen, also where no window manager maximises it.
    if (const QScreen *screen = form.screen())
        form.setGeometry(screen->availableGeometry());
    // Shown by exec() itself: a dialog already shown before exec() runs its
    // loop without being modal, and the window behind could open it again.
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    form.exec();
}

void TDM_tkz::ShowPaymentsFollowUp(QWidget *parent)
{
    // The data module's entry point to this window; it returns when the window is closed.
    ShowMaakavHahnasot(m_dm, parent);
}
