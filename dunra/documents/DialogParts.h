#pragma once

#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QStringList>

// Small pieces the delivery-note and invoice windows build alike.
namespace Dunra::DialogParts {

// A titled row of radio buttons numbered from 0, the first one chosen.
inline QGroupBox *radioGroup(const QString &title, const QStringList &items, QButtonGroup *&group, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(4, 2, 4, 2);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QRadioButton(items.at(i), box);
        group->addButton(item, i);
        row->addWidget(item);
    }
    group->button(0)->setChecked(true);
    return box;
}

// A read-only list over fixed statement lines, its order at orderLine.
inline TNukTable *table(TDatabase *db, QObject *owner, const char *name, const QStringList &lines, int orderLine)
{
    TNukTable *t = NewNukTable(db);
    t->setParent(owner);
    t->setObjectName(QLatin1String(name));
    t->ConstSQL = true;
    t->SetReadOnlySet(true);
    t->SetSQL(lines);
    t->OrederByLineNum = orderLine;
    return t;
}

} // namespace Dunra::DialogParts
