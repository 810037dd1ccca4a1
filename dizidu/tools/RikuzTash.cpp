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

QStringList TRikuzTash::Sql()
{
    // A payment term without its share pays the whole increment, as the
    // reconciliation report takes it.
    QStringList terms;
    for (const QString &n : {QString(), QStringLiteral("2"), QStringLiteral("3")})
        terms << QStringLiteral("CASE WHEN ") + SqlMidMonth(QStringLiteral("b.MoedTash") + n)
                     + QStringLiteral("= :Mon THEN COALESCE(b.TTS") + n
                     + QStringLiteral("_AHUZ,100)*(b.TotMiztaber-COALESCE(c.TotMiztaber,0))/100 ELSE 0 END");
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
    NukMonth1->OnChange = [this](TNukMonth &) { GuardedCall([this] { OpenQuery(); }, objectName()); };
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    TAnalysisGrid::PrepareWindow(this);
}

void TRikuzTash::OpenQuery()
{
    const QStringList sql = Sql();
    Query->Close();
    Query->SetSQL(sql);
    Query->OrederByLineNum = int(sql.size()) - 1;
    Query->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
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

int TRikuzTash::exec()
{
    GuardedCall([this] { OpenQuery(); }, objectName());
    TAnalysisGrid::Maximize(this);
    return QDialog::exec();
}
