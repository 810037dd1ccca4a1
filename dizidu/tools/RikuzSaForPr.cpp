// Subcontractor prices by keywords.
#include "RikuzSaForPr.h"

#include "AnalysisGrid.h"
#include "business/FormHelpers.h"
#include "ui/grid/GridStyle.h"
#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Moves any day back to the first: 17 March becomes 1 March, so the whole chosen month passes the
// ">= :Tar" test.
QDate TRikuzSaForPr::FirstDay(const QDate &month) { return QDate(month.year(), month.month(), 1); }

// Adds to params the name and value of each search word that the text refers to; the caller has to
// bind them all, and :Tar as well. The ORDER BY must remain the last entry, because OpenQuery
// finds it by position.
QStringList TRikuzSaForPr::Sql(const TDM &dm, const QString &searchText, QList<QPair<QString, QString>> &params)
{
    QStringList sql{QStringLiteral("SELECT b.Pr as Pr,p.Teur as TeurPr,b.Tpr as Tpr,b.Teur as TeurTpr,e.Teur as SugSa,"
                                   "c.Sa as Sa,c.Teur as TeurSa,d.Teur as TeurYm,")
                        + dm.SqlPriceAfterDiscount(QStringLiteral("c.Prc")) + QStringLiteral(" as Prc,c.Kam as Kam"),
                    QStringLiteral("FROM Tpr b INNER JOIN ctKK c ON (b.Pr=c.Pr AND b.Tpr=c.Tpr AND b.Num=c.Num)"),
                    QStringLiteral("LEFT OUTER JOIN YmMasad d ON (c.Ym=d.Ym)"),
                    QStringLiteral("LEFT OUTER JOIN ctSugSa e ON (c.Sug=e.Sug AND e.LengCode=") + QString::number(LangCode())
                        + QStringLiteral(")"),
                    QStringLiteral("INNER JOIN Pr p ON (b.Pr=p.Pr)")};
    dm.AddLevelJoins(sql, QStringLiteral("c"));
    // A contract with no signing date is left out, as a comparison with null is not true.
    sql << QStringLiteral("WHERE b.Num=0 AND b.Sug=2 AND b.Hoz_TarHatima>= :Tar");
    // Text made only of blanks counts as no search: no condition is added and params stays as it
    // came.
    if (!searchText.trimmed().isEmpty())
        sql << QStringLiteral("AND ") + BuildSearchConditionBound(QStringLiteral("c.Teur"), searchText, QStringLiteral("W"), params);
    // At most 500 rows, the latest signed contracts first.
    sql << QStringLiteral("ORDER BY b.Hoz_TarHatima DESC,b.Pr,b.Tpr,c.Sa LIMIT 500");
    return sql;
}

TRikuzSaForPr::TRikuzSaForPr(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("RikuzSaForPr"));
    setWindowTitle(LangText("Subcontractor Prices By Keywords", "רכוז מחירי ק\"מ לפי מילות מפתח"));
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    FilterText = new QLineEdit(this);
    FilterText->setObjectName(QStringLiteral("FilterText"));
    FilterText->setMinimumWidth(250);
    FilterText->installEventFilter(this);
    top->addWidget(FilterText);
    FilterBtn = new QToolButton(this);
    FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    FilterBtn->setText(LangText("Search", "חפש"));
    // The pressed state is the search switch. Releasing the button lists everything again while
    // the typed words stay in the box.
    FilterBtn->setCheckable(true);
    top->addWidget(FilterBtn);
    top->addWidget(new QLabel(LangText("From month", "מחודש"), this));
    NukMonth1 = new TNukMonth(this);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    // Starts a year back; the day does not matter, since OpenQuery reduces the date to the first
    // of its month.
    NukMonth1->SetAsDateTime(QDate::currentDate().addMonths(-12));
    top->addWidget(NukMonth1);
    top->addStretch(1);
    auto *close = new QPushButton(LangText("Close", "סגור"), this);
    // Keeps Enter in another control from pressing Close.
    close->setAutoDefault(false);
    top->addWidget(close);
    root->addLayout(top);
    const TAnalysisGrid::TParts parts = TAnalysisGrid::AddGrid(this, root, m_dm.DB, true, false);
    Panel3 = parts.captions;
    NukGrid1 = parts.grid;
    Query = parts.query;
    // Hooked up only now, because OpenQuery needs Query and NukGrid1, which did not exist yet when
    // the start month was set above.
    NukMonth1->OnChange = [this](TNukMonth &) { GuardedCall([this] { OpenQuery(); }, objectName()); };
    connect(FilterBtn, &QToolButton::clicked, this, Guarded([this] { OpenQuery(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    ApplyGridStyleToForm(this);
}

// Catches the keys before the edit box and the dialog see them. Enter turns the search on and
// Escape turns it off; left to QDialog, Escape would close the window.
bool TRikuzSaForPr::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FilterText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            FilterBtn->setChecked(key != Qt::Key_Escape);
            // setChecked does not emit clicked, so the button's own handler does not run and the
            // query has to be reopened here.
            GuardedCall([this] { OpenQuery(); }, objectName());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Rebuilds the statement from the search switch, the words and the month on every call, then sets
// up the fields and the grid again.
void TRikuzSaForPr::OpenQuery()
{
    QList<QPair<QString, QString>> params;
    const QStringList sql = Sql(m_dm, FilterBtn->isChecked() ? FilterText->text() : QString(), params);
    Query->Close();
    Query->SetSQL(sql);
    // Zero-based index of the ORDER BY line. It is computed because the list grows with the level
    // joins and the search condition: with 10 entries it is 9.
    Query->OrederByLineNum = int(sql.size()) - 1;
    // Midnight at the start of the month, so that contracts signed on the first day are included.
    Query->ParamByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(FirstDay(NukMonth1->asDateTime()), QTime(0, 0), Qt::UTC));
    for (const auto &[name, value] : params)
        Query->ParamByName(name).SetAsString(value);
    Query->Open();
    struct TCol
    {
        const char *field, *english, *hebrew;
        int width;
    };
    static const TCol cols[] = {{"Pr", "Code", "קוד", 8},          {"TeurPr", "Description", "תאור", 18},
                                {"Tpr", "Code", "קוד", 8},         {"TeurTpr", "Description", "תאור", 18},
                                {"SugSa", "Kind", "סוג", 8},       {"Sa", "Code", "קוד", 12},
                                {"TeurSa", "Description", "תאור", 30}, {"TeurYm", "Unit", "י\"מ", 6},
                                {"Prc", "Unit", "יחידה", 11},      {"Kam", "Quantity", "כמות", 11}};
    for (const TCol &c : cols) {
        TField &f = Query->FieldByName(QLatin1String(c.field));
        f.DisplayLabel = LangText(c.english, c.hebrew);
        f.DisplayWidth = c.width;
    }
    Query->FieldByName(QStringLiteral("Prc")).DisplayFormat = m_dm.PriceFormat();
    Query->FieldByName(QStringLiteral("Kam")).DisplayFormat = QStringLiteral("#,##0.00");
    // The handler captures the data module itself and not this dialog, so it relies on nothing but
    // the module staying alive.
    TDM *dm = &m_dm;
    Query->FieldByName(QStringLiteral("Sa")).OnGetText = [dm](TField &f, QString &text, bool display) {
        dm->Tb_KKSaGetText(f, text, display);
    };
    TAnalysisGrid::ShowColumns(*NukGrid1, *Query, QString());
    // The positions follow the column order in cols: Pr is 0, Tpr 2, SugSa 4, Prc 8 and Kam 9.
    // Adding or moving a column means changing them too.
    NukGrid1->BuildSummaryPanels(Panel3,
                                 QStringList{LangText("Project", "פרויקט"), LangText("Contract", "תת פרויקט"),
                                             LangText("Item", "סעיף"), LangText("Price", "מחיר")}
                                     .join(QLatin1Char(';')),
                                 QStringLiteral("0;2;4;8;9"));
}

// Loads the list before the window appears, using the month and the search switch as they stand.
int TRikuzSaForPr::exec()
{
    GuardedCall([this] { OpenQuery(); }, objectName());
    TAnalysisGrid::Maximize(this);
    return QDialog::exec();
}
