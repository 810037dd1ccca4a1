/*
 * Shows in a maximised dialog the charges booked to contracts, gathered from three sources into
 * one temporary table. Showing the window for the first time fills the pick lists, reads the
 * filters and runs RefreshCharges, which rebuilds TmpRikuzHiyuvim with one INSERT of three UNION
 * ALL parts, reopens the grid's query over it and sums the total. Later changes to a filter
 * control run the same refresh. The flag m_filling is shared by the fill methods and the change
 * handlers, so that reloading a pick list does not start a refresh. The SQL fragments at the top
 * rely on fixed table aliases (a, s, t, h, h2), which a part using them must define.
 */
#include "RikuzHiyuvim.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "ui/controls/NukListBtn.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/HlpWithFind.h"
#include "business/SearchConditions.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include <QApplication>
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

namespace {

// Forced values win; else the smaller of the invoiced and the submitted
// quantity and price; the price times the customer's charge factor.
const QString kQ = QStringLiteral("COALESCE(a.ForcedKam,CASE WHEN COALESCE(a.Kam,0)<COALESCE(a.KamMugash,0) THEN "
                                  "COALESCE(a.Kam,0) ELSE COALESCE(a.KamMugash,0) END)");
// The factor stands outside the COALESCE, so it applies to a forced price as well. With Prc 10,
// PrcMugash 8 and a factor of 1.1 the result is 8.8; a ForcedPrc of 5 gives 5.5. A missing Prc or
// PrcMugash counts as 0 and so makes the unforced price 0 when the other is positive.
const QString kP = QStringLiteral("COALESCE(a.ForcedPrc,CASE WHEN COALESCE(a.Prc,0)<COALESCE(a.PrcMugash,0) THEN "
                                  "COALESCE(a.Prc,0) ELSE COALESCE(a.PrcMugash,0) END)*COALESCE(s.HiyuvKblFac,1)");
// The setup row: one row, whatever the table holds.
const QString kSetup = QStringLiteral("CROSS JOIN (SELECT HiyuvKblFac FROM Setup ORDER BY Num LIMIT 1) s");
// Finds the highest bill number of the charged contract. It must come after the join that defines
// t and before the join of h2, which compares h.Last. A contract without bills leaves h null, so
// h2 finds no match either.
const QString kLast = QStringLiteral("LEFT OUTER JOIN (SELECT Pr,Tpr,MAX(Num) AS Last FROM ctHH GROUP BY Pr,Tpr) h "
                                     "ON (t.Pr=h.Pr AND t.Tpr=h.Tpr)");
// Since h2 is outer-joined on the contract's last bill, a null h2.Pr means that bill does not hold
// the charge. A charge held only by an earlier bill therefore shows 0.
const QString kHuyav = QStringLiteral(",CAST(CASE WHEN h2.Pr IS NULL THEN 0 ELSE 1 END AS smallint) AS Huyav");

// One grid column. The field must be a column of TmpRikuzHiyuvim, because the grid's query selects
// straight from that table.
struct TColumnTitle
{
    const char *field, *english, *hebrew;
    int width;
};
// The order here is the order in which the columns are added to the grid. TotalsColumns looks Tot
// up by name, so columns can be moved without touching the printing.
const TColumnTitle kColumns[] = {
    {"TeurPr", "Project", "פרויקט", 120},    {"Hoz_KblName", "Contractor", "קבלן", 120},
    {"TeurTpr", "Contract", "תת פרויקט", 120}, {"Huyav", "debited", "חויב", 45},
    {"MehayevName", "Name", "שם", 120},      {"WorkMon", "Work Mon", "חודש עבודה", 70},
    {"Asmahta", "Reference", "אסמכתא", 80},   {"Item", "Code", "קוד", 80},
    {"Teur", "Description", "תאור", 200},     {"TeurYm", "Unit", "י\"מ", 45},
    {"Kam", "Quantity", "כמות", 70},          {"Prc", "Price", "מחיר", 70},
    {"Tot", "Total", "סה\"כ", 90},
};

} // namespace

TRikuzHiyuvim::TRikuzHiyuvim(TDM &dm, bool contractMode, QWidget *parent)
    : QDialog(parent), ContractMode(contractMode), m_dm(dm)
{
    setObjectName(QStringLiteral("RikuzHiyuvim"));
    setWindowTitle(LangText("Charges Summary", "ריכוז חיובים"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    const QDate today = QDate::currentDate();
    // Months are held as their 15th, and both ends count. Opened on 3 May 2024, the range runs
    // from 15 May 2023 to 15 May 2024, which is thirteen work months.
    Mon2 = QDate(today.year(), today.month(), 15);
    Mon1 = Mon2.addMonths(-12);
    // The query must use the same database as the refresh, which creates TmpRikuzHiyuvim through
    // dm.DB: a session table can't be read from another connection.
    m_list = NewQueryOnConnection(&RequireConnection(dm.DB));
    m_list->setObjectName(QStringLiteral("Tb_Rikuz"));
    m_source = new TDataSource(this);
    m_source->SetDataSet(m_list.get());
    buildWindow();
}

// The grid and the data source are children of the dialog, deleted by the base class after m_list
// has gone. Closing the list here happens while both still exist.
TRikuzHiyuvim::~TRikuzHiyuvim()
{
    if (m_list->Active())
        m_list->Close();
}

// The order matters: controls first, then the lists attached to them, and the change handlers
// last. Values set while building, such as the default months, thus reach no handler and start no
// query before the window is shown.
void TRikuzHiyuvim::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    const auto combo = [this](QComboBox *&c, const char *name) {
        c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setMinimumWidth(140);
        return c;
    };
    // A pick list over its own list, with its list button, in one cell.
    const auto picker = [](TNukListBoxNoDb *&box, const char *name, QWidget *parent) {
        auto *cell = new QWidget(parent);
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        box = new TNukListBoxNoDb(cell);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(140);
        row->addWidget(box);
        auto *btn = new TNukListBtn(cell);
        btn->SetNukboxNoDb(box);
        btn->setFixedWidth(24);
        row->addWidget(btn);
        return cell;
    };
    GroupBoxMehuyav = new QGroupBox(LangText("Debited", "מחויב"), this);
    GroupBoxMehuyav->setObjectName(QStringLiteral("GroupBoxMehuyav"));
    auto *charged = new QGridLayout(GroupBoxMehuyav);
    charged->addWidget(new QLabel(LangText("Project", "פרויקט"), GroupBoxMehuyav), 0, 0);
    charged->addWidget(picker(NukListBoxPr, "NukListBoxPr", GroupBoxMehuyav), 0, 1);
    charged->addWidget(new QLabel(LangText("Contract", "תת פרויקט"), GroupBoxMehuyav), 1, 0);
    charged->addWidget(picker(NukListBoxTpr, "NukListBoxTpr", GroupBoxMehuyav), 1, 1);
    charged->addWidget(new QLabel(LangText("Contractor", "קבלן"), GroupBoxMehuyav), 2, 0);
    charged->addWidget(picker(NukListBoxKbl, "NukListBoxKbl", GroupBoxMehuyav), 2, 1);
    filters->addWidget(GroupBoxMehuyav);
    auto *debit = new QGroupBox(LangText("Debit", "מחייב"), this);
    auto *debitRow = new QGridLayout(debit);
    debitRow->addWidget(new QLabel(LangText("Supplier / Contractor", "ספק / קבלן"), debit), 0, 0);
    debitRow->addWidget(picker(NukListBoxKablanim, "NukListBoxKablanim", debit), 0, 1);
    debitRow->addWidget(new QLabel(LangText("Charged in bill", "חויב בחשבון"), debit), 1, 0);
    debitRow->addWidget(combo(ComboHuyav, "ComboHuyav"), 1, 1);
    // The order must follow the Charged enum (All 0, Yes 1, No 2), because readFilters casts the
    // chosen index to it.
    ComboHuyav->addItems({LangText("All", "הכל"), LangText("Yes", "כן"), LangText("No", "לא")});
    filters->addWidget(debit);
    auto *months = new QGroupBox(LangText("Work Months", "חודשי עבודה"), this);
    auto *monthRow = new QGridLayout(months);
    RadioAllMonths = new QRadioButton(LangText("All work months", "כל חודשי העבודה"), months);
    RadioAllMonths->setObjectName(QStringLiteral("RadioAllMonths"));
    RadioRange = new QRadioButton(LangText("From", "מחודש"), months);
    RadioRange->setObjectName(QStringLiteral("RadioRange"));
    RadioRange->setChecked(true);
    NukMonth1 = new TNukMonth(months);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    NukMonth2 = new TNukMonth(months);
    NukMonth2->setObjectName(QStringLiteral("NukMonth2"));
    NukMonth1->SetAsDateTime(Mon1);
    NukMonth2->SetAsDateTime(Mon2);
    monthRow->addWidget(RadioAllMonths, 0, 0, 1, 3);
    monthRow->addWidget(RadioRange, 1, 0);
    monthRow->addWidget(NukMonth1, 1, 1);
    monthRow->addWidget(NukMonth2, 1, 2);
    filters->addWidget(months);
    filters->addStretch(1);
    root->addLayout(filters);

    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(m_source);
    for (const TColumnTitle &c : kColumns)
        NukGrid1->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
    NukGrid1->ApplyColumns();
    root->addWidget(NukGrid1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(LangText("Total", "סה\"כ"), this));
    EditTotal = new QLineEdit(this);
    EditTotal->setObjectName(QStringLiteral("EditTotal"));
    EditTotal->setReadOnly(true);
    EditTotal->setFixedWidth(130);
    bottom->addWidget(EditTotal);
    bottom->addStretch(1);
    BtnPrint = new QPushButton(LangText("Print", "הדפס"), this);
    BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
    BtnClose = new QPushButton(LangText("Close", "סגור"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    for (QPushButton *b : {BtnPrint, BtnClose}) {
        // In a QDialog an auto-default button can be pressed by Enter. Turning this off keeps
        // Enter in a filter field from printing or closing.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    root->addLayout(bottom);

    // In the contract mode the charged project and contract come from the data module's current
    // row, so these pickers would have no effect.
    GroupBoxMehuyav->setVisible(!ContractMode);
    // The common handler of the filter controls. It does nothing while a pick list is being
    // reloaded, since the box may then report a change the user did not make.
    const auto refresh = [this] {
        if (!m_filling)
            GuardedCall([this] { RefreshCharges(); }, objectName());
    };
    // The pick lists over their own lists, each with a find box that
    // narrows its list (the search text is a condition of its own builder).
    // Each list is named: a pick list reads its chosen code from a named list.
    const auto list = [this](TNukTable *&t, const char *name) {
        t = NewNukTable(m_dm.DB);
        t->setParent(this);
        t->SetName(QLatin1String(name));
    };
    list(m_prList, "Tb_RikuzPr");
    list(m_tprList, "Tb_RikuzTpr");
    list(m_kblList, "Tb_RikuzKbl");
    list(m_spkList, "Tb_RikuzSpk");
    // The tables are passed as they stand, so they must have been created above. The help member
    // is passed by address, because its form is created inside the loop and has to be stored back
    // in the window for the fill methods to read.
    for (auto [box, table, help, cod, teur, fields] :
         {std::tuple{NukListBoxPr, m_prList, &m_prHelp, "Pr", "Teur", "Pr;Teur"},
          std::tuple{NukListBoxTpr, m_tprList, &m_tprHelp, "Tpr", "Teur", "Tpr;Teur;Hoz_KblName"},
          std::tuple{NukListBoxKbl, m_kblList, &m_kblHelp, "Spk", "Name", "Spk;Name;SpkHH;Hp"},
          std::tuple{NukListBoxKablanim, m_spkList, &m_spkHelp, "Spk", "Name", "Spk;Name;SpkHH;Hp"}}) {
        box->LookupCod = QLatin1String(cod);
        box->LookupTeur = QLatin1String(teur);
        box->DisplayFields = QLatin1String(fields);
        box->SetLookupField(QLatin1String(teur));
        box->SetLookupDataset(table);
        box->ReadOnlyHelpList = true;
        *help = new THlpWithFind(this);
        box->HelpForm = *help;
    }
    // Each find box refills its own list with the new search text. These handlers don't call
    // refresh, so searching in a list does not by itself rebuild the charges.
    m_prHelp->OnFilter = [this] { GuardedCall([this] { fillProjects(); }, objectName()); };
    m_tprHelp->OnFilter = [this] { GuardedCall([this] { fillContracts(); }, objectName()); };
    m_kblHelp->OnFilter = [this] { GuardedCall([this] { fillContractors(*m_kblList, m_kblHelp, true); }, objectName()); };
    m_spkHelp->OnFilter = [this] { GuardedCall([this] { fillContractors(*m_spkList, m_spkHelp, false); }, objectName()); };
    // The contracts are refilled before the refresh, as that also drops the old contract choice.
    // In the other order the query would combine the new project with a contract of the former
    // one.
    NukListBoxPr->OnChange = [this, refresh](TNukListBoxNoDb &) {
        if (m_filling)
            return;
        GuardedCall([this] { fillContracts(); }, objectName());
        refresh();
    };
    for (TNukListBoxNoDb *box : {NukListBoxTpr, NukListBoxKbl, NukListBoxKablanim})
        box->OnChange = [refresh](TNukListBoxNoDb &) { refresh(); };
    connect(ComboHuyav, &QComboBox::currentIndexChanged, this, refresh);
    // The two radio buttons share a parent and so exclude each other. This one toggles on a change
    // in either direction, so one connection serves both and a change causes one refresh, not two.
    connect(RadioAllMonths, &QRadioButton::toggled, this, [this, refresh] {
        NukMonth1->setEnabled(RadioRange->isChecked());
        NukMonth2->setEnabled(RadioRange->isChecked());
        refresh();
    });
    NukMonth1->OnChange = [refresh](TNukMonth &) { refresh(); };
    NukMonth2->OnChange = [refresh](TNukMonth &) { refresh(); };
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnPrint, &QPushButton::clicked, this, [this] {
        // Prints what the grid holds now; the charges are not queried again.
        GuardedCall([this] {
            PreviewGridReport(NukGrid1, LangText("Charges Summary", "רכוז חיובים"), QString(), TotalsColumns(), QString(),
                              false, false);
        }, objectName());
    });
}

// Contracts are filled after projects because their list depends on the project box's code. The
// inner methods put m_filling back to the value they found, here true, so the handlers stay silent
// until the last list is done.
void TRikuzHiyuvim::fillPickLists()
{
    m_filling = true;
    fillProjects();
    fillContractors(*m_kblList, m_kblHelp, true);
    fillContractors(*m_spkList, m_spkHelp, false);
    fillContracts();
    m_filling = false;
}

namespace {

// The find box's text as a condition on one of the columns, or none.
QString findCondition(THlpWithFind *help, const QStringList &columns)
{
    // Without a pressed filter button and some text there is no condition. Otherwise the result
    // begins with AND, so the SQL before it must already have a WHERE term, and the alternatives
    // are bracketed to keep the OR from loosening that term.
    if (!help || !help->FilterBtn || !help->FilterBtn->isChecked() || help->FilterText->text().isEmpty())
        return {};
    QStringList any;
    for (const QString &c : columns)
        any << BuildSearchCondition(c, help->FilterText->text());
    return QStringLiteral(" AND (") + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

} // namespace

// The first row of the list has a null code and stands for no restriction; NULLS FIRST keeps it on
// top. The text of the project filter brings parameters of its own, so BindProjectFilter has to
// run after SetSQL and before Open.
void TRikuzHiyuvim::fillProjects()
{
    const bool was = m_filling;
    m_filling = true;
    m_prList->Close();
    m_prList->SetSQL({QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(:All AS varchar(50)) AS Teur UNION ALL "
                                     "SELECT Pr,Teur FROM Pr WHERE ")
                          + m_dm.Projects->ProjectFilter() + findCondition(m_prHelp, {QStringLiteral("Teur")}),
                      QStringLiteral("ORDER BY 1 NULLS FIRST")});
    // The zero-based position of the ORDER BY line in the list given to SetSQL, to be changed
    // along with that list.
    m_prList->OrederByLineNum = 1;
    m_prList->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    m_dm.Projects->BindProjectFilter(m_prList->Params());
    m_prList->Open();
    NukListBoxPr->RefreshText();
    m_filling = was;
}

// Without a chosen project the list holds just the row for no restriction. The Pr parameter exists
// only when the second SELECT was added, so it is bound under the same test.
void TRikuzHiyuvim::fillContracts()
{
    const bool was = m_filling;
    m_filling = true;
    m_tprList->Close();
    const QString pr = NukListBoxPr->CodeIsNull ? QString() : NukListBoxPr->CodeText;
    QStringList sql{QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Tpr,CAST(:All AS varchar(50)) AS Teur,"
                                   "CAST(NULL AS varchar(50)) AS Hoz_KblName")};
    // A contract is chosen within its project.
    if (!pr.isEmpty())
        sql << QStringLiteral("UNION ALL SELECT Tpr,Teur,Hoz_KblName FROM Tpr WHERE Pr=:Pr AND Num=0")
                   + findCondition(m_tprHelp, {QStringLiteral("Teur"), QStringLiteral("Hoz_KblName")});
    sql << QStringLiteral("ORDER BY 1 NULLS FIRST");
    m_tprList->SetSQL(sql);
    // The position of the ORDER BY line varies: 2 when a project is chosen, 1 when the second
    // SELECT is left out.
    m_tprList->OrederByLineNum = int(sql.size()) - 1;
    m_tprList->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    if (!pr.isEmpty())
        m_tprList->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    m_tprList->Open();
    // A contract code has meaning only within its project, so the former choice can't be kept.
    // This also happens when the find box refills the list.
    NukListBoxTpr->ClearSilently();
    NukListBoxTpr->RefreshText();
    m_filling = was;
}

// Serves both the charged contractors and the charging parties. The 1=1 gives the find condition a
// term to follow when there is no restriction to contractors. The code is cast to text so that the
// find box can search it like the names. The list's address decides which box is refreshed, so a
// third list would need its own case.
void TRikuzHiyuvim::fillContractors(TNukTable &list, THlpWithFind *help, bool contractorsOnly)
{
    const bool was = m_filling;
    m_filling = true;
    list.Close();
    list.SetSQL({QStringLiteral("SELECT CAST(NULL AS integer) AS Spk,CAST(:All AS varchar(50)) AS Name,"
                                "CAST(NULL AS varchar(20)) AS SpkHH,CAST(NULL AS varchar(20)) AS Hp UNION ALL "
                                "SELECT a.Spk,a.Name,b.SpkHH,b.Hp FROM Spk a INNER JOIN SpkToSpkHH b ON (a.Spk=b.Spk) WHERE ")
                     + (contractorsOnly ? QStringLiteral("b.Sug_IsKbl=1") : QStringLiteral("1=1"))
                     + findCondition(help, {QStringLiteral("a.Name"), QStringLiteral("CAST(a.Spk AS varchar(20))"),
                                            QStringLiteral("b.SpkHH"), QStringLiteral("b.Hp")}),
                 QStringLiteral("ORDER BY 1 NULLS FIRST")});
    list.OrederByLineNum = 1;
    list.ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    list.Open();
    (&list == m_kblList ? NukListBoxKbl : NukListBoxKablanim)->RefreshText();
    m_filling = was;
}

// Copies the controls into the public filter fields. An empty choice becomes a null QVariant,
// which RefreshCharges takes as no condition. The two party codes become integers because they are
// bound as such.
void TRikuzHiyuvim::readFilters()
{
    const auto code = [](TNukListBoxNoDb *box) {
        return box->CodeIsNull || box->CodeText.isEmpty() ? QVariant() : QVariant(box->CodeText);
    };
    const auto number = [](TNukListBoxNoDb *box) {
        return box->CodeIsNull || box->CodeText.isEmpty() ? QVariant() : QVariant(box->CodeText.toInt());
    };
    Pr = code(NukListBoxPr);
    Tpr = code(NukListBoxTpr);
    KblCode = number(NukListBoxKbl);
    Spk = number(NukListBoxKablanim);
    // A combo box without a selection reports -1, which is raised to 0 and so means All.
    Huyav = Charged(std::max(0, ComboHuyav->currentIndex()));
    MonthRange = RadioRange->isChecked();
    Mon1 = NukMonth1->asDateTime();
    Mon2 = NukMonth2->asDateTime();
}

void TRikuzHiyuvim::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events also arrive when a minimised window is restored. After the first successful load
    // this test keeps the lists and the user's choices as they are.
    if (!m_tempsBuilt) {
        fillPickLists();
        GuardedCall([this] {
            readFilters();
            RefreshCharges();
        }, objectName());
    }
}

// The steps depend on one another: filters, charged items of other contracts, empty result table,
// INSERT, then the list and its total. The same SQL serves both modes; only the conditions and the
// bound values differ.
void TRikuzHiyuvim::RefreshCharges()
{
    // While the window is hidden the filter fields keep what the caller put in them, so a refresh
    // can run without the controls being read.
    if (isVisible())
        readFilters();
    // Done once per window, as later filter changes only select from the prepared items. The flag
    // is set after the call, so if that throws, the next refresh tries again.
    if (!m_tempsBuilt) {
        // Items of other contracts charged here: the current contract's in
        // the contract mode, all otherwise.
        if (ContractMode)
            m_dm.FillHiyuvKablanimTemps(CurrentText(m_dm.Tb_Tpr, "Pr"), CurrentText(m_dm.Tb_Tpr, "Tpr"));
        else
            m_dm.FillHiyuvKablanimTemps(QString(), QString());
        m_tempsBuilt = true;
    }
    // The types follow the casts in the SELECT parts below, such as varchar(20) for the reference.
    // A new column has to be added here, in the INSERT's column list and at the same position in
    // all three parts.
    CreateTempTable(m_dm.DB, QStringLiteral("TmpRikuzHiyuvim"),
                    QStringLiteral("TeurPr varchar(50),Hoz_KblName varchar(50),TeurTpr varchar(50),MehayevName varchar(50),"
                                   "WorkMon timestamp(3),Asmahta varchar(20),Item varchar(20),Teur varchar(250),"
                                   "TeurYm varchar(50),Kam float,Prc float,Tot float,Huyav smallint"),
                    QString());
    // A delivery note has a date rather than a work month, so its date is brought to the mid-month
    // form in which the bounds are held. Compared raw, a note of 28 April would fall outside a
    // range ending on 15 April.
    const QString tmMonth = SqlMidMonth(QStringLiteral("tm.Tar"));
    // The filters of one part, with its own aliases.
    const auto filters = [&](const QString &month, const QString &line, const QString &spk) {
        // Returns lines beginning with AND, so a part must end in a WHERE clause before they are
        // added. The aliases t and h2 are written out and must exist in each part, while the
        // month, line and party expressions differ. A condition on t or h2.Pr IS NOT NULL also
        // drops rows whose outer join found nothing.
        QStringList f;
        if (MonthRange)
            f << QStringLiteral("AND %1>=:Mon1 AND %1<=:Mon2").arg(month);
        // TprLeHiyuv is the contract that bears the charge. In the third part the line also has a
        // Tpr, the contract the item comes from, which must not be confused with it.
        if (ContractMode) {
            f << QStringLiteral("AND %1.Pr=:Pr AND %1.TprLeHiyuv=:Tpr").arg(line);
        } else {
            if (Pr.isValid() && !Pr.isNull())
                f << QStringLiteral("AND %1.Pr=:Pr").arg(line);
            if (Tpr.isValid() && !Tpr.isNull())
                f << QStringLiteral("AND %1.TprLeHiyuv=:Tpr").arg(line);
        }
        if (Spk.isValid() && !Spk.isNull())
            f << QStringLiteral("AND ") + spk + QStringLiteral("=:Spk");
        if (!ContractMode && KblCode.isValid() && !KblCode.isNull())
            f << QStringLiteral("AND t.Hoz_KblCode=:KblCode");
        if (Huyav == Yes)
            f << QStringLiteral("AND h2.Pr IS NOT NULL");
        else if (Huyav == No)
            f << QStringLiteral("AND h2.Pr IS NULL");
        return f;
    };
    auto q = NewSpeedQuery(m_dm.DB);
    // The inner join to Hm keeps out invoice lines without a header; a delivery note behind such a
    // line is listed by the second part instead. With Kam 10, KamMugash 8, Prc 5, PrcMugash 6 and
    // a factor of 1.1, the quantity is 8, the price 5.5 and the total 44.
    q->SQL << QStringLiteral("INSERT INTO TmpRikuzHiyuvim (TeurPr,Hoz_KblName,TeurTpr,MehayevName,WorkMon,Asmahta,Item,Teur,"
                             "TeurYm,Kam,Prc,Tot,Huyav)")
           // Invoice lines.
           << QStringLiteral("SELECT p.Teur,t.Hoz_KblName,t.Teur,c.Name,b.WorkMom,CAST(a.Hm AS varchar(20)),"
                             "CAST(a.Item AS varchar(20)),CAST(a.Teur AS varchar(250)),a.TeurYm,")
                  + kQ + QLatin1Char(',') + kP + QLatin1Char(',') + kQ + QLatin1Char('*') + kP + kHuyav
           << QStringLiteral("FROM HmDet a INNER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)")
           << QStringLiteral("INNER JOIN Spk c ON (a.Spk=c.Spk)")
           << QStringLiteral("LEFT OUTER JOIN Pr p ON (a.Pr=p.Pr)")
           << QStringLiteral("LEFT OUTER JOIN Tpr t ON (a.Pr=t.Pr AND a.TprLeHiyuv=t.Tpr AND t.Num=0)") << kLast
           << QStringLiteral("LEFT OUTER JOIN ctHH_HiyuvKbl h2 ON (h.Pr=h2.Pr AND h.Tpr=h2.Tpr AND h.Last=h2.Num AND "
                             "a.Spk=h2.Spk AND a.Hm=h2.Hm AND a.Ln=h2.Ln)")
           << kSetup << QStringLiteral("WHERE a.TprLeHiyuv IS NOT NULL");
    q->SQL << filters(QStringLiteral("b.WorkMom"), QStringLiteral("a"), QStringLiteral("a.Spk"));
    // Delivery-note lines no invoice with a header bills yet.
    q->SQL << QStringLiteral("UNION ALL")
           << QStringLiteral("SELECT p.Teur,t.Hoz_KblName,t.Teur,c.Name,") + tmMonth
                  + QStringLiteral(",CAST(td.Tm AS varchar(20)),CAST(td.Item AS varchar(20)),CAST(td.Teur AS varchar(250)),"
                                   "td.TeurYm,COALESCE(td.Kam,0),COALESCE(td.Prc,0)*COALESCE(s.HiyuvKblFac,1),"
                                   "COALESCE(td.Kam,0)*COALESCE(td.Prc,0)*COALESCE(s.HiyuvKblFac,1)")
                  + kHuyav
           << QStringLiteral("FROM TmDet td INNER JOIN Tm tm ON (td.Pr=tm.Pr AND td.Spk=tm.Spk AND td.Tm=tm.Tm)")
           << QStringLiteral("LEFT OUTER JOIN HmDet a ON (td.Pr=a.Pr AND td.Spk=a.Spk AND td.Tm=a.Tm AND td.Ln=a.TmLn)")
           << QStringLiteral("LEFT OUTER JOIN Hm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)")
           << QStringLiteral("INNER JOIN Spk c ON (td.Spk=c.Spk)")
           << QStringLiteral("LEFT OUTER JOIN Pr p ON (td.Pr=p.Pr)")
           << QStringLiteral("LEFT OUTER JOIN Tpr t ON (td.Pr=t.Pr AND td.TprLeHiyuv=t.Tpr AND t.Num=0)") << kLast
           << QStringLiteral("LEFT OUTER JOIN ctHH_HiyuvKbl h2 ON (h.Pr=h2.Pr AND h.Tpr=h2.Tpr AND h.Last=h2.Num AND "
                             "td.Spk=h2.Spk AND td.Tm=h2.Hm AND td.Ln=h2.Ln)")
           << kSetup << QStringLiteral("WHERE td.TprLeHiyuv IS NOT NULL AND b.Pr IS NULL");
    // In this part the alias a is the invoice line that may be joined to the note, so the filters
    // must be given td. The test b.Pr IS NULL keeps a note out once an invoice with a header holds
    // it, which prevents counting it twice. The bill's charge row carries the note number in its
    // Hm column, hence td.Tm=h2.Hm.
    q->SQL << filters(tmMonth, QStringLiteral("td"), QStringLiteral("td.Spk"));
    // Items of other contracts charged to a contract.
    q->SQL << QStringLiteral("UNION ALL")
           << QStringLiteral("SELECT p.Teur,t.Hoz_KblName,t.Teur,a.KblName,a.WorkMon,"
                             "CAST(a.Tpr||'/'||CAST(a.Num AS varchar(10)) AS varchar(20)),a.Sa,CAST(LEFT(a.Teur,250) AS "
                             "varchar(250)),a.TeurYm,a.Kam,a.Prc,a.Tot")
                  + kHuyav
           << QStringLiteral("FROM HiyuvKablanim_0 a")
           << QStringLiteral("LEFT OUTER JOIN Pr p ON (a.Pr=p.Pr)")
           << QStringLiteral("LEFT OUTER JOIN Tpr t ON (a.Pr=t.Pr AND a.TprLeHiyuv=t.Tpr AND t.Num=0)") << kLast
           << QStringLiteral("LEFT OUTER JOIN ctHH_HiyuvKbl_2 h2 ON (h.Pr=h2.Pr AND h.Tpr=h2.Tpr AND h.Last=h2.Num AND "
                             "a.Tpr=h2.SourceTpr AND a.Num=h2.SourceNum AND a.Sa=h2.Sa)")
           << QStringLiteral("LEFT OUTER JOIN Tpr t2 ON (a.Pr=t2.Pr AND a.Tpr=t2.Tpr AND t2.Num=0)")
           << QStringLiteral("WHERE 1=1");
    // Price and total are taken ready from HiyuvKablanim_0, so neither the factor nor the setup
    // row is used here. The join t2 finds the contractor of the source contract, which the
    // supplier filter needs. The reference joins Tpr and Num: 12 and 3 give 12/3.
    q->SQL << filters(QStringLiteral("a.WorkMon"), QStringLiteral("a"), QStringLiteral("t2.Hoz_KblCode"));
    // The tests from here on must mirror those in the filters lambda, since a parameter exists
    // only if its condition was added. A name used in all three parts is bound once. An empty
    // QTime makes the bound midnight of the 15th.
    if (MonthRange) {
        q->ParamByName(QStringLiteral("Mon1")).SetAsDateTime(QDateTime(Mon1, QTime()));
        q->ParamByName(QStringLiteral("Mon2")).SetAsDateTime(QDateTime(Mon2, QTime()));
    }
    if (ContractMode) {
        q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    } else {
        if (Pr.isValid() && !Pr.isNull())
            q->ParamByName(QStringLiteral("Pr")).SetAsString(Pr.toString());
        if (Tpr.isValid() && !Tpr.isNull())
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(Tpr.toString());
        if (KblCode.isValid() && !KblCode.isNull())
            q->ParamByName(QStringLiteral("KblCode")).SetAsInteger(KblCode.toInt());
    }
    if (Spk.isValid() && !Spk.isNull())
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk.toInt());
    q->ExecSQL();

    if (m_list->Active())
        m_list->Close();
    // Closed and opened again so that the grid reads the rows just inserted.
    m_list->SQL.Assign({QStringLiteral("SELECT * FROM TmpRikuzHiyuvim ORDER BY TeurPr,TeurTpr,WorkMon,Asmahta")});
    m_list->Open();
    // Summed by the database over the same rows as the list, so the total follows the filters.
    // Total() returns this value as it is; the pattern affects only the text in the box.
    m_total = SelectFloat(m_dm.DB, QStringLiteral("SELECT SUM(Tot) AS Result FROM TmpRikuzHiyuvim"));
    EditTotal->setText(FormatFloatPattern(QStringLiteral("#,###"), m_total));
}

// The sub-project window's two menu items open it.
void ShowChargesSummary(TDM &dm, bool contractMode)
{
    // The dialog lives on the stack, so its lists and queries end with this call. Showing it
    // within exec() triggers showEvent, which loads the data.
    TRikuzHiyuvim form(dm, contractMode, QApplication::activeWindow());
    // Shown by exec() itself, modal: a dialog shown before exec() is not.
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    form.exec();
}

QString TRikuzHiyuvim::TotalsColumns() const
{
    // The listing totals columns by their index in the grid.
    for (int i = 0; i < NukGrid1->ColumnCount(); ++i)
        if (NukGrid1->Columns(i).FieldName == QLatin1String("Tot"))
            return QString::number(i);
    // With the columns as listed above the result is "12", counted from 0. An empty string means
    // the grid has no Tot column.
    return {};
}
