/*
 * Turns the find box's text into a search condition on Teur and reopens the projects with it; an
 * unchecked button passes an empty condition.
 */
#include "HlpPr.h"

#include "business/SearchConditions.h"
#include "core/data/NukTable.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include <QLineEdit>
#include <QToolButton>

THlpPr::THlpPr(QWidget *parent)
    : THlpWithFind(parent)
{
    setObjectName(QStringLiteral("HlpPr"));
    OnFilter = [this] {
        QString extra;
        if (FilterBtn->isChecked())
            extra = BuildSearchCondition(QStringLiteral("Teur"), FilterText->text());
        DM->Projects->OpenProjects(extra);
    };
}
