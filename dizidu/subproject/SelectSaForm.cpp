/*
 * Offers the items of the current contract, narrowed by the filters the data module reports at
 * that moment. BuildSql writes and opens the query, both when the form shows and when the callback
 * registered by BorrowFilterPanel is called. BorrowFilterPanel has to come before the form shows,
 * because FormShow is where the window's panel is moved in; done gives it back. Without a window
 * the list still works, under the filters as they stand.
 */
#include "SelectSaForm.h"

#include "FilterBorrowers.h"
#include "Main.h"

#include "business/SearchConditions.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/ItemCodes.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"

#include <QBoxLayout>
#include <QFrame>
#include <algorithm>

TSelectSaForm::TSelectSaForm(TDM &dm, QWidget *parent)
    : TSelectForm(dm.DB, parent), m_dm(dm)
{
    setObjectName(QStringLiteral("SelectSaForm"));
    setWindowTitle(LangText("Select Items", "בחירת סעיפים"));
    Tb->SetResultColumnLabel(QStringLiteral("Sa"), LangText("Item", "סעיף"));
    Tb->SetResultColumnLabel(QStringLiteral("Teur"), LangText("Description", "תאור"));
    Tb->SetResultColumnLabel(QStringLiteral("TeurYm"), LangText("Unit", "י\"מ"));
    DescField = QStringLiteral("Teur");
    // Attached through AfterOpen, so each reopening by BuildSql sets the handler on the field
    // again. It changes just the text shown; AsString still gives the stored code.
    Tb->AfterOpen = [this](TDataSet &ds) {
        if (TField *sa = ds.FindField(QStringLiteral("Sa")))
            sa->OnGetText = [this](TField &s, QString &text, bool) {
                text = s.AsString().isEmpty() ? QString() : m_dm.FormatItemCode(s.AsString());
            };
    };
}

void TSelectSaForm::BuildSql()
{
    Tb->Close();
    QStringList sql{QStringLiteral("SELECT a.Sa as Sa,a.Teur as Teur,b.Teur as TeurYm FROM"), QStringLiteral("  ctKK a"),
                    QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  YmMasad b"), QStringLiteral("ON (a.Ym=b.Ym)"),
                    QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num")};
    // The levels are independent: each one set adds its own condition on a part of a.Sa, and one
    // not set leaves that part free.
    const TLevelSelection levels = m_dm.SelectedLevels();
    if (levels.mivne)
        sql << QStringLiteral("AND ") + m_dm.SqlMivnePart(QStringLiteral("a.Sa")) + QLatin1Char('=') + SqlQuoted(*levels.mivne);
    if (levels.prk)
        sql << QStringLiteral("AND ") + m_dm.SqlPrkPart(QStringLiteral("a.Sa")) + QLatin1Char('=') + SqlQuoted(*levels.prk);
    if (levels.tatPrk)
        sql << QStringLiteral("AND ") + m_dm.SqlTatPrkPart(QStringLiteral("a.Sa")) + QLatin1Char('=')
                   + SqlQuoted(*levels.tatPrk);
    const QString kind = CurrentText(m_dm.Tb_SugSaWA, "Sug");
    // toInt leaves nothing but a number to join into the statement; text that is no number becomes
    // 0.
    if (!kind.isEmpty())
        sql << QStringLiteral("AND a.Sug=") + QString::number(kind.toInt());
    // The search words reach the statement only as character codes.
    if (const std::optional<QString> text = m_dm.Ui().ItemSearchText())
        sql << QStringLiteral(" AND (") + BuildSearchCondition(QStringLiteral("a.Teur"), *text) + QLatin1Char(')');
    sql << QString();
    Tb->SQL.Assign(sql);
    Tb->OrederByLineNum = int(sql.size()) - 1;
    Tb->SetTableNameForOrderBy(QStringLiteral("-1"));
    // A sort order already set survives the rebuild; Sa is just the starting order.
    Tb->SetIndexFieldNames(Tb->IndexFieldNames().isEmpty() ? QStringLiteral("Sa") : Tb->IndexFieldNames());
    Tb->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    Tb->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    Tb->ParamByName(QStringLiteral("Num")).SetAsInteger(0);
    Tb->Open();
}

void TSelectSaForm::BorrowFilterPanel(TMain *window)
{
    m_window = window;
    // A filter change of the panel rebuilds this list while it is the
    // active window.
    TFilterBorrower borrower;
    borrower.kind = TFilterBorrower::Kind::SelectSa;
    borrower.BuildSql = [this] { BuildSql(); };
    RegisterFilterBorrower(this, borrower);
}

void TSelectSaForm::FormShow()
{
    NukGrid1->ClearSelectedRows();
    // m_holdsPanel keeps a repeated show from borrowing the panel twice.
    if (m_window && m_window->Panel3 && !m_holdsPanel) {
        m_window->LendTotalsPanel();
        m_holdsPanel = true;
        QFrame *panel = m_window->Panel3;
        panel->setParent(this);
        if (auto *box = qobject_cast<QBoxLayout *>(layout()))
            box->insertWidget(0, panel);
        // The window's totals and details belong to the window.
        for (const char *name : {"Label43", "Edit2", "Label43B", "Edit2B", "SpeedButton7", "Panel7"})
            if (auto *w = m_window->findChild<QWidget *>(QLatin1String(name)))
                w->hide();
        // Qt hides a widget when its parent changes, so the panel must be shown again.
        panel->show();
        // Only ever widens: a form 600 wide with a panel hint of 700 becomes 708.
        resize(std::max(width(), panel->sizeHint().width() + 8), height());
    }
    BuildSql();
}

// While borrowed, the panel is a child of this form, and Qt deletes children with their parent, so
// it must go back before the picker is destroyed. If the window is already gone, there is nothing
// to give back to.
void TSelectSaForm::done(int result)
{
    // The base computes the result first.
    TSelectForm::done(result);
    if (m_holdsPanel && m_window) {
        m_holdsPanel = false;
        m_window->RestoreTotalsPanel();
    }
}
