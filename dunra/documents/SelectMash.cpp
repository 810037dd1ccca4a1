/*
 * Adds a group box and a description search above the list of TSelectForm and builds that list's
 * query from them. Execute binds the parameters of the group query before the base class takes
 * over; FormShow then fills the group box and builds the first list, in that order, because
 * BuildList reads the box's current item. Later changes all go through BuildList, which reads the
 * controls afresh each time.
 */
#include "SelectMash.h"

#include "business/SearchConditions.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace Dunra {

TSelectMash::TSelectMash(TDatabase *database, QWidget *parent)
    : TSelectForm(database, parent)
{
    setObjectName(QStringLiteral("SelectMash"));
    setWindowTitle(QStringLiteral("בחירת משאב"));
    KeyField = QStringLiteral("Mash");
    DescField = QStringLiteral("Teur");
    Tb_MashAl = database ? NewNukTable(database) : new TNukTable(this);
    Tb_MashAl->setParent(this);
    Tb_MashAl->setObjectName(QStringLiteral("Tb_MashAl"));
    Tb_MashAl->ConstSQL = true;
    Tb_MashAl->SetReadOnlySet(true);
    // The first SELECT makes the "all" row, whose Num is Null; NULLS FIRST keeps it on top, and
    // the casts give the union its column types. Groups with a Null Pr are listed for whatever
    // project is given.
    Tb_MashAl->SetSQL({QStringLiteral("SELECT CAST(NULL AS integer) AS Num, CAST(NULL AS varchar(10)) AS MashAl, "
                                      "CAST(:All AS varchar(50)) AS Teur"),
                       QStringLiteral("UNION ALL"),
                       QStringLiteral("SELECT Num,MashAl,Teur FROM MashAl WHERE Pr IS NULL OR Pr=:Pr"),
                       QStringLiteral("ORDER BY Num NULLS FIRST")});
    // The position of the ORDER BY line, counted from 0 in the four lines above; it must follow
    // any change to their number.
    Tb_MashAl->OrederByLineNum = 3;

    auto *top = new QFrame(this);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(LangText("Group", "קבוצה"), top));
    GroupBox = new QComboBox(top);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    GroupBox->setMinimumWidth(160);
    row->addWidget(GroupBox);
    FilterText = new QLineEdit(top);
    FilterText->setObjectName(QStringLiteral("FilterText"));
    row->addWidget(FilterText, 1);
    FilterBtn = new QToolButton(top);
    FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    FilterBtn->setText(LangText("Find", "חפש"));
    FilterBtn->setCheckable(true);
    row->addWidget(FilterBtn);
    // The cast relies on the base form's layout being a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, top);

    // Both signals come from user action only, so filling the box or calling setChecked in code
    // does not rebuild the list.
    connect(GroupBox, &QComboBox::activated, this, [this] { BuildList(); });
    connect(FilterBtn, &QToolButton::clicked, this, [this] { BuildList(); });
    FilterText->installEventFilter(this);
}

// The table is closed first so that fillGroups reopens it with the new project's parameters.
bool TSelectMash::Execute(const QString &keyField, bool multiSelect, const QString &project)
{
    m_project = project;
    Tb_MashAl->Close();
    Tb_MashAl->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
    Tb_MashAl->ParamByName(QStringLiteral("Pr")).SetAsString(project);
    return TSelectForm::Execute(keyField, multiSelect);
}

// Each item carries its Num as data, Null for "all". Refilling puts the choice back on "all".
void TSelectMash::fillGroups()
{
    Tb_MashAl->Open();
    GroupBox->clear();
    for (Tb_MashAl->First(); !Tb_MashAl->Eof(); Tb_MashAl->Next())
        GroupBox->addItem(Tb_MashAl->FieldByName(QStringLiteral("Teur")).AsString(),
                          Tb_MashAl->FieldByName(QStringLiteral("Num")).Value());
    GroupBox->setCurrentIndex(0);
}

void TSelectMash::FormShow()
{
    fillGroups();
    BuildList();
}

// WHERE 1=1 lets the search always be added with AND. The subquery lists a resource once however
// often it is in the group, and the outer join keeps resources without a unit.
void TSelectMash::BuildList()
{
    const QVariant group = GroupBox->currentData();
    QStringList lines{QStringLiteral("SELECT a.Mash AS Mash,a.Teur AS Teur,b.Teur AS TeurYm FROM"),
                      QStringLiteral("MashMasad a"), QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("YmMasad b"),
                      QStringLiteral("ON (a.Ym=b.Ym)")};
    const bool byGroup = group.isValid() && !group.isNull();
    lines << (byGroup ? QStringLiteral("WHERE a.Mash IN (SELECT Mash FROM MashToMashAl WHERE Num=:Num)")
                      : QStringLiteral("WHERE 1=1"));
    if (FilterBtn->isChecked() && !FilterText->text().isEmpty())
        lines << QStringLiteral("AND (") + BuildSearchCondition(QStringLiteral("a.Teur"), FilterText->text())
                     + QLatin1Char(')');
    lines << QStringLiteral("ORDER BY a.Mash");
    Tb->Close();
    Tb->SetSQL(lines);
    // ORDER BY is the last line: 7 lines without a search give 6, and 8 with one give 7.
    Tb->OrederByLineNum = int(lines.size()) - 1;
    // The Num parameter exists in the text only when a group is chosen.
    if (byGroup)
        Tb->ParamByName(QStringLiteral("Num")).SetAsInteger(group.toInt());
    Tb->Open();
    if (TField *f = Tb->FindField(QStringLiteral("Mash")))
        f->DisplayLabel = LangText("Resource", "משאב");
    if (TField *f = Tb->FindField(QStringLiteral("Teur")))
        f->DisplayLabel = LangText("Description", "תאור");
    if (TField *f = Tb->FindField(QStringLiteral("TeurYm")))
        f->DisplayLabel = LangText("Unit", "יח' מידה");
}

bool TSelectMash::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FilterText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Escape leaves the typed text in place but stops it from filtering. Enter on an empty
            // box puts the button down, yet BuildList then adds no condition.
            FilterBtn->setChecked(key != Qt::Key_Escape);
            BuildList();
            return true; // neither closes the picker
        }
    }
    return TSelectForm::eventFilter(watched, event);
}

} // namespace Dunra
