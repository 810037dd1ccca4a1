// Differences between buildings.
#include "HevdelimForm.h"

#include "AnalysisGrid.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Pairs the items of the current sub-project that carry the same code in different buildings, and
// lists the pairs that differ. Sql joins ctKK to itself and returns the statement as separate
// lines, ending with the ORDER BY. The constructor only builds the window, so Query has no rows
// until exec or a toggle of the check box calls OpenQuery. OpenQuery takes the project and
// sub-project from the current row of Tb_Tpr, so that row must be in place before the dialog is
// run.
QStringList THevdelimForm::Sql(const TDM &dm, bool ignorePrices)
{
    // Only the "a" side is tied to the parameters and to Num 0; the join equates Pr, Tpr and Num,
    // which carries the same limits over to "a2".
    return {QStringLiteral("SELECT a.Sa as Sa,a2.Sa as Sa2,a.Teur as Teur,a2.Teur as Teur2,a.Prc as Prc,a2.Prc as Prc2"),
            QStringLiteral("FROM ctKK a INNER JOIN ctKK a2 ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Num=a2.Num AND ")
                + dm.SqlMivnePart(QStringLiteral("a.Sa")) + QStringLiteral("<>") + dm.SqlMivnePart(QStringLiteral("a2.Sa"))
                + QStringLiteral(" AND ") + dm.SqlCodeWithoutMivne(QStringLiteral("a.Sa")) + QLatin1Char('=')
                + dm.SqlCodeWithoutMivne(QStringLiteral("a2.Sa")) + QLatin1Char(')'),
            QStringLiteral("WHERE a.Tpr=:Tpr AND a.Pr=:Pr AND a.Num=0 AND (a.Teur<>a2.Teur")
                + (ignorePrices ? QStringLiteral(")") : QStringLiteral(" OR a.Prc<>a2.Prc)")),
            QStringLiteral("ORDER BY a.Sa DESC,a2.Sa DESC")};
}

THevdelimForm::THevdelimForm(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("HevdelimForm"));
    setWindowTitle(LangText("Differences Between Buildings", "רכוז הבדלים בין מבנים"));
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    CheckBox1 = new QCheckBox(LangText("Ignore price differences", "התעלם מהבדלי מחיר"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    top->addWidget(CheckBox1);
    top->addStretch(1);
    auto *close = new QPushButton(LangText("Close", "סגור"), this);
    // In a QDialog an auto-default button can be pressed by Enter, which here would close the
    // window.
    close->setAutoDefault(false);
    top->addWidget(close);
    root->addLayout(top);
    const TAnalysisGrid::TParts parts = TAnalysisGrid::AddGrid(this, root, m_dm.DB, false, false);
    NukGrid1 = parts.grid;
    Query = parts.query;
    // Connected only after AddGrid has supplied Query and NukGrid1, since OpenQuery uses both.
    connect(CheckBox1, &QCheckBox::toggled, this, Guarded([this] { OpenQuery(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    TAnalysisGrid::PrepareWindow(this);
}

void THevdelimForm::OpenQuery()
{
    const QStringList sql = Sql(m_dm, CheckBox1->isChecked());
    Query->Close();
    Query->SetSQL(sql);
    // The index counts from 0: with four lines it is 3, the ORDER BY. A clause added after it in
    // Sql would break this.
    Query->OrederByLineNum = int(sql.size()) - 1;
    Query->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    Query->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    Query->Open();
    struct TCol
    {
        const char *field, *english, *hebrew;
        int width;
    };
    static const TCol cols[] = {{"Sa", "Item", "סעיף", 14},          {"Sa2", "Item 2", "סעיף 2", 14},
                                {"Teur", "Description", "תאור", 35}, {"Teur2", "Description 2", "תאור 2", 35},
                                {"Prc", "Price", "מחיר", 11},        {"Prc2", "Price 2", "מחיר 2", 11}};
    for (const TCol &c : cols) {
        TField &f = Query->FieldByName(QLatin1String(c.field));
        f.DisplayLabel = LangText(c.english, c.hebrew);
        f.DisplayWidth = c.width;
    }
    // The handlers capture a pointer to the TDM itself, not a local of this method, so they stay
    // valid after it returns.
    TDM *dm = &m_dm;
    for (const char *code : {"Sa", "Sa2"})
        Query->FieldByName(QLatin1String(code)).OnGetText = [dm](TField &f, QString &text, bool) {
            text = dm->FormatItemCode(f.AsString());
        };
    TAnalysisGrid::ShowColumns(*NukGrid1, *Query, QStringLiteral("#,##0.00"));
}

int THevdelimForm::exec()
{
    GuardedCall([this] { OpenQuery(); }, objectName());
    TAnalysisGrid::Maximize(this);
    return QDialog::exec();
}
