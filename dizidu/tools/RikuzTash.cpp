// Payments for a month by payment terms.
#include "RikuzTash.h"

#include "AnalysisGrid.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukMonth.h"
#include "ui/grid/NukGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Adds up one term per payment date. A bill's increment is its cumulative total less that of the
// bill numbered one lower. Example: totals of 400 and then 1000 give 600; with a share of 30 on
// the first date and a second date without a share, the second gets 100-30=70, so the dates pay
// 180 and 420.
QStringList TRikuzTash::Sql()
{
    // A payment date without its share pays what is left of 100 % after the
    // bill's other dated shares (the first such date only), so that a bill
    // never pays more than its whole increment through missing shares.
    const QString n[3] = {QString(), QStringLiteral("2"), QStringLiteral("3")};
    const auto date = [&](int k) -> QString { return QStringLiteral("b.MoedTash") + n[k]; };
    const auto share = [&](int k) -> QString { return QStringLiteral("b.TTS") + n[k] + QStringLiteral("_AHUZ"); };
    QStringList terms;
    for (int k = 0; k < 3; ++k) {
        QStringList others, earlierMissing;
        for (int j = 0; j < 3; ++j) {
            if (j == k)
                continue;
            // A share counts only if its date is filled in; a percentage without a date takes
            // nothing from the remainder.
            others << QStringLiteral("CASE WHEN %1 IS NOT NULL THEN COALESCE(%2,0) ELSE 0 END").arg(date(j), share(j));
            // Collects the earlier dates that also lack a share. If one exists, it has already
            // taken the remainder and this date gets 0. The first date has none before it, hence
            // the FALSE below.
            if (j < k)
                earlierMissing << QStringLiteral("(%1 IS NOT NULL AND %2 IS NULL)").arg(date(j), share(j));
        }
        // GREATEST stops the remainder at 0: other shares of 80 and 40 would otherwise leave -20
        // and reduce the payment.
        const QString missing = QStringLiteral("CASE WHEN %1 THEN 0 ELSE GREATEST(0,100-(%2)) END")
                                    .arg(earlierMissing.isEmpty() ? QStringLiteral("FALSE") : earlierMissing.join(QStringLiteral(" OR ")),
                                         others.join(QLatin1Char('+')));
        // Each date is brought to the middle of its month, so a single equality with :Mon tests
        // the month. For a first bill the previous total is null and COALESCE makes it 0, so the
        // whole amount is its increment.
        terms << QStringLiteral("CASE WHEN ") + SqlMidMonth(date(k)) + QStringLiteral("= :Mon THEN COALESCE(") + share(k)
                     + QLatin1Char(',') + missing + QStringLiteral(")*(b.TotMiztaber-COALESCE(c.TotMiztaber,0))/100 ELSE 0 END");
    }
    // The left joins keep sub-projects that have no bills and bills that have no predecessor.
    return {QStringLiteral("SELECT a.Tpr,a.Teur,a.Hoz_KblName as KblName,SUM(") + terms.join(QLatin1Char('+'))
                + QStringLiteral(") as Tot"),
            QStringLiteral("FROM Tpr a LEFT OUTER JOIN ctHH b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr)"),
            QStringLiteral("LEFT OUTER JOIN ctHH c ON (c.Pr=b.Pr AND c.Tpr=b.Tpr AND b.Num-1=c.Num)"),
            QStringLiteral("WHERE a.Pr=:Pr AND a.Num=0"), QStringLiteral("GROUP BY a.Tpr,a.Teur,a.Hoz_KblName"),
            QStringLiteral("ORDER BY a.Tpr")};
}

TRikuzTash::TRikuzTash(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("RikuzTash"));
    setWindowTitle(LangText("Payments For Month By Payment Terms", "רכוז תשלומים לחודש לפי תנאי תשלום"));
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(LangText("Payment month", "חודש תשלום"), this));
    NukMonth1 = new TNukMonth(this);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    NukMonth1->SetToday();
    top->addWidget(NukMonth1);
    top->addStretch(1);
    auto *close = new QPushButton(LangText("Close", "סגור"), this);
    close->setAutoDefault(false);
    top->addWidget(close);
    root->addLayout(top);
    const TAnalysisGrid::TParts parts = TAnalysisGrid::AddGrid(this, root, m_dm.DB, false, false);
    NukGrid1 = parts.grid;
    Query = parts.query;
    // Assigned after SetToday and AddGrid, since OpenQuery uses Query and NukGrid1.
    NukMonth1->OnChange = [this](TNukMonth &) { GuardedCall([this] { OpenQuery(); }, objectName()); };
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    TAnalysisGrid::PrepareWindow(this);
}

void TRikuzTash::OpenQuery()
{
    const QStringList sql = Sql();
    Query->Close();
    Query->SetSQL(sql);
    // The ORDER BY is the last entry of Sql(), and this index depends on it staying there.
    Query->OrederByLineNum = int(sql.size()) - 1;
    // Read from the current contract row at every opening, so the list follows the project
    // selected at that moment.
    Query->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    // The date goes in unchanged. The statement compares for equality, so the picker has to
    // deliver the same day of the month that SqlMidMonth produces; any other day would match no
    // payment.
    Query->ParamByName(QStringLiteral("Mon")).SetAsDateTime(QDateTime(NukMonth1->asDateTime(), QTime(0, 0), Qt::UTC));
    Query->Open();
    const auto set = [this](const char *field, const QString &label, int width) {
        TField &f = Query->FieldByName(QLatin1String(field));
        f.DisplayLabel = label;
        f.DisplayWidth = width;
    };
    set("Tpr", LangText("Code", "קוד"), 8);
    set("Teur", LangText("Description", "תאור"), 30);
    set("KblName", LangText("Contractor", "קבלן"), 25);
    set("Tot", LangText("Total to pay", "סה\"כ לתשלום"), 12);
    TAnalysisGrid::ShowColumns(*NukGrid1, *Query, QStringLiteral("#,###"));
}

// Fills the grid before the modal loop starts, so the window opens with the payments of the
// picker's month.
int TRikuzTash::exec()
{
    GuardedCall([this] { OpenQuery(); }, objectName());
    TAnalysisGrid::Maximize(this);
    return QDialog::exec();
}
