/*
 * Builds and reruns the query behind a firm pick list. The filter button's checked state and the
 * search box's text are the search state, and BuildKblListSql turns them, with
 * OnlyWithoutSupplier, into SQL and reopens the query. InitKblHelpList is the entry for callers:
 * it points the query at the caller's database, resets the search, runs the first query and hands
 * the open dataset to ShowHelpList.
 */
#include "HlpKbl.h"

#include "business/SearchConditions.h"
#include "core/data/Database.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

THlpKbl::THlpKbl(QWidget *parent) : THlp(parent)
{
    setObjectName(QStringLiteral("HlpKbl"));
    setWindowTitle(LangText("Outside parties", "גורמי חוץ"));
    auto *panel = new QFrame(this);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    FilterBtn = new QToolButton(panel);
    FilterBtn->setText(LangText("Search", "חפש"));
    FilterBtn->setCheckable(true);
    FilterLabel = new QLabel(LangText("Search", "חיפוש"), panel);
    FilterText = new QLineEdit(panel);
    row->addWidget(FilterLabel);
    row->addWidget(FilterText, 1);
    row->addWidget(FilterBtn);
    ExtraHeight = 30;
    SetTopPanel(panel);
    Tb_Kbl = new TQuery(this);
    Tb_Kbl->setObjectName(QStringLiteral("Tb_Kbl"));
    Tb_Kbl->ConstSQL = true;
    // A checkable button has already toggled when clicked arrives, so the handler sees the new
    // state: pressed in filters, released shows the full list.
    connect(FilterBtn, &QToolButton::clicked, this, [this] { FilterBtnClick(); });
    // Enter in the search box searches with the text typed.
    connect(FilterText, &QLineEdit::returnPressed, this, [this] {
        // setChecked does not emit clicked, so the rebuild is called by hand. A blank box unchecks
        // the button and brings the full list back.
        FilterBtn->setChecked(!FilterText->text().trimmed().isEmpty());
        FilterBtnClick();
    });
}

void THlpKbl::BuildKblListSql()
{
    QStringList lines{QStringLiteral("SELECT a.* FROM companydb.Kbl a")};
    // The outer join keeps firms that have no Spk row, and the test for a null b.Spk leaves just
    // those. A firm whose own Spk is null matches nothing and is listed too.
    if (OnlyWithoutSupplier)
        lines << QStringLiteral("LEFT OUTER JOIN dbkbl.Spk b") << QStringLiteral("ON (a.Spk=b.Spk)")
              << QStringLiteral("WHERE b.Spk Is Null");
    else
        lines << QStringLiteral("WHERE 1=1");
    lines << QString();
    QList<QPair<QString, QString>> params;
    const QString text = FilterText->text().trimmed();
    // Both branches above end in a WHERE clause, so the search can be added with AND. The
    // parentheses keep the three ORs from escaping the supplier condition.
    if (FilterBtn->isChecked())
        lines << QStringLiteral("AND (") + BuildSearchConditionBound(QStringLiteral("a.Name"), text, QStringLiteral("S"), params)
                     + QStringLiteral(" OR ") + BuildSearchConditionBound(QStringLiteral("a.Kbl"), text, QStringLiteral("S"), params)
                     + QStringLiteral(" OR ") + BuildSearchConditionBound(QStringLiteral("a.Hp"), text, QStringLiteral("S"), params)
                     + QStringLiteral(")");
    lines << QString() << QStringLiteral("ORDER BY a.Kbl");
    Tb_Kbl->Close();
    Tb_Kbl->SetSQL(lines);
    // Parameters are bound after SetSQL, because their names come from the text just built, and
    // before Open, which needs their values.
    for (const auto &[name, pattern] : std::as_const(params))
        Tb_Kbl->ParamByName(name).SetAsString(pattern);
    Tb_Kbl->Open();
}

void THlpKbl::FilterBtnClick() { BuildKblListSql(); }

int InitKblHelpList(THlpKbl *form, TDatabase *database, TDataSet *target, bool onlyWithoutSupplier, bool secondFlag,
                    int x, int y, const QString &targetFields)
{
    // The flags, the session and the cleared search must be in place before BuildKblListSql, since
    // that call already opens the query.
    form->OnlyWithoutSupplier = onlyWithoutSupplier;
    form->SecondFlag = secondFlag;
    form->Tb_Kbl->Close();
    form->Tb_Kbl->SessionName = database->SessionName;
    form->Tb_Kbl->DatabaseName = database->DatabaseName;
    form->FilterBtn->setChecked(false);
    form->FilterText->clear();
    form->BuildKblListSql();
    form->ShowHelpList(target, *form->Tb_Kbl, targetFields, QStringLiteral("Kbl"), QStringLiteral("Kbl;Name;Hp"),
                       QStringLiteral("50;200;100"), x, y, false);
    return form->LastResult;
}
