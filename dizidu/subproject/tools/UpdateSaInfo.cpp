/*
 * Turns one window of choices into a bulk UPDATE of contract items, plus a second one for the
 * quantities of a contract by spaces. Showing the window resets the choices; OK checks that items
 * were chosen, and ApplyUpdate then reads the typed numbers and builds the column assignments
 * inside the transaction that BitBtn1Click holds. An assignment is an SQL fragment with a leading
 * comma, or empty for no change, and its number is bound by a parameter name derived from the
 * column. Datasets are refreshed after the commit. The chosen resource is held outside the window,
 * in the THlpMash instance.
 */
#include "UpdateSaInfo.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/SelectSaFrame.h"
#include "dizidu/tools/HlpMash.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/data/SpeedQuery.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <optional>

namespace {

// The index carries the meaning: ApplyUpdate writes 1 for index 1 and 0 for index 2, so the order
// must not change.
const QStringList kYesNo{QStringLiteral("ללא שינוי"), QStringLiteral("כן"), QStringLiteral("לא")};
// The values double as button ids, which radioGroup takes from the position in the caption list. A
// new operation has to keep the two in step.
enum Operation { Unchanged = 0, Multiply = 1, Force = 2, ZerosToNull = 3, Erase = 4, MultiplyContract = 5 };

QComboBox *comboBox(QWidget *parent, const char *name, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setLayoutDirection(Qt::LeftToRight);
    return e;
}

// A group of radio items, one under the other; the edits stand beside the
// items they belong to.
QGroupBox *radioGroup(QWidget *parent, const char *name, const QString &title, const QStringList &items,
                      QButtonGroup *&group, const std::vector<std::pair<int, QLineEdit *>> &edits)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], box);
        b->setObjectName(QLatin1String(name) + QLatin1Char('_') + QString::number(i));
        b->setGeometry(8, 20 + i * 24, 110, 22);
        group->addButton(b, i);
    }
    // The edits arrive as children of the dialog and move into the box, so their coordinates count
    // from its corner. Item 2 gives y = 20 + 2*24 = 68, level with its button.
    for (const auto &[item, e] : edits) {
        e->setParent(box);
        e->setGeometry(122, 20 + item * 24, 60, 22);
    }
    box->resize(192, 28 + int(items.size()) * 24);
    return box;
}

// A typed factor or value as a number, in the user's notation or the plain
// one; anything else (an empty box included) is refused by the box's name.
double typedNumber(const QLineEdit *box, const QString &label)
{
    // The user's locale is tried first: where the comma is the decimal mark, 1,5 is read as 1.5. A
    // text it refuses gets a second try in the C locale, where the point is the decimal mark.
    const QString text = box->text().trimmed();
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    // Qt also accepts texts such as inf and nan as numbers, which isfinite turns away.
    if (!ok || !std::isfinite(value)) {
        ShowMsg(label + QStringLiteral(" - מספר בלבד"));
        throw NukAbort();
    }
    return value;
}

// One column's assignment for the chosen operation; the numbers go in as
// parameters named after the column.
struct NumberChoice
{
    // Only the number that belongs to the operation is filled. The others stay 0 and are not
    // bound, as no parameter in the statement names them.
    int operation = Unchanged;
    double factor = 0, value = 0, contractFactor = 0;
};

QString assignment(const QString &column, const NumberChoice &c, const QString &digits)
{
    // With column Kam, factor 0.3333 and digits 2, Multiply gives ,Kam=ROUND(CAST(Kam AS
    // numeric)*CAST(:KamFactor AS numeric),2), and a quantity of 10 becomes 3.33. A null quantity
    // stays null.
    const QString p = QLatin1Char(':') + column;
    switch (c.operation) {
    case Multiply:
        return QLatin1Char(',') + column + QStringLiteral("=ROUND(CAST(") + column + QStringLiteral(" AS numeric)*CAST(")
               + p + QStringLiteral("Factor AS numeric),") + digits + QLatin1Char(')');
    case Force:
        return QLatin1Char(',') + column + QLatin1Char('=') + p + QStringLiteral("Value");
    case ZerosToNull:
        // For a null column the test =0 is not true, so it falls to ELSE and stays null.
        return QLatin1Char(',') + column + QStringLiteral("=CASE WHEN ") + column + QStringLiteral("=0 THEN NULL ELSE ")
               + column + QStringLiteral(" END");
    case Erase:
        return QLatin1Char(',') + column + QStringLiteral("=NULL");
    // If the same statement forces Kam from 10 to 20, a contract factor of 0.5 still gives KamM 5,
    // not 10.
    case MultiplyContract:
        // From the item's quantity before this statement's own change.
        return QLatin1Char(',') + column + QStringLiteral("=ROUND(CAST(Kam AS numeric)*CAST(") + p
               + QStringLiteral("Contract AS numeric),") + digits + QLatin1Char(')');
    default:
        return {};
    }
}

void bindNumbers(TSpeedQuery &q, const QString &column, const NumberChoice &c)
{
    // A parameter is set only where the SQL names it, since the operation may need no number and
    // the ctKam statement has no price at all. The suffix keeps Kam and KamM apart: :KamMFactor
    // does not contain :KamFactor.
    const QString text = q.SQL.join(QLatin1Char('\n'));
    const auto bind = [&](const QString &suffix, double v) {
        if (text.contains(QLatin1Char(':') + column + suffix))
            q.ParamByName(column + suffix).SetAsFloat(v);
    };
    bind(QStringLiteral("Factor"), c.factor);
    bind(QStringLiteral("Value"), c.value);
    bind(QStringLiteral("Contract"), c.contractFactor);
}

} // namespace

TUpdateSaInfo::TUpdateSaInfo(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("UpdateSaInfo"));
    setWindowTitle(QStringLiteral("עדכון מאפיני סעיפים"));
    setLayoutDirection(Qt::RightToLeft);
    SaFrame = new TSelectSaFrame(dm, this);
    SaFrame->setGeometry(8, 8, 600, 90);

    const char *flagLabels[] = {"התיקרות", "עכבון", "מקדמות", "הפחתות", "לסיכום", "הנחות"};
    QComboBox **flagBoxes[] = {&ComboBox1, &ComboBox2, &ComboBox3, &ComboBox4, &ComboBox5, &ComboBox6};
    // Three boxes to a row: i = 4 falls in column 1 of row 1, so x = 208 and y = 138.
    for (int i = 0; i < 6; ++i) {
        auto *label = new QLabel(QString::fromUtf8(flagLabels[i]), this);
        const int x = 8 + (i % 3) * 200, y = 108 + (i / 3) * 30;
        label->setGeometry(x, y, 70, 24);
        *flagBoxes[i] = comboBox(this, QStringLiteral("ComboBox%1").arg(i + 1).toLatin1().constData(), kYesNo);
        (*flagBoxes[i])->setGeometry(x + 74, y, 110, 24);
        m_flagBoxes << *flagBoxes[i];
    }
    auto *mashLabel = new QLabel(QStringLiteral("משאב"), this);
    mashLabel->setObjectName(QStringLiteral("LabelMash"));
    mashLabel->setGeometry(8, 172, 70, 24);
    ComboBox7 = comboBox(this, "ComboBox7", {QStringLiteral("ללא שינוי"), QStringLiteral("בחירה")});
    ComboBox7->setGeometry(82, 172, 110, 24);
    NukListBoxNoDb1 = new TNukListBoxNoDb(this);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    NukListBoxNoDb1->SetLookupDataset(dm.Tb_Mash);
    NukListBoxNoDb1->LookupCod = QStringLiteral("Mash");
    NukListBoxNoDb1->LookupTeur = QStringLiteral("Teur");
    NukListBoxNoDb1->SetLookupField(QStringLiteral("Teur"));
    NukListBoxNoDb1->DisplayFields = QStringLiteral("Mash;Teur;LookYm");
    NukListBoxNoDb1->DisplayFieldsWidth = QStringLiteral("50;200;50");
    NukListBoxNoDb1->setGeometry(200, 172, 250, 24);
    NukListBtn1 = new TNukListBtn(this);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->setGeometry(452, 172, 25, 24);
    connect(ComboBox7, &QComboBox::currentIndexChanged, this, [this] { ComboBox7Change(); });
    // The window's resource list, not the box's own.
    NukListBtn1->OnClick = [this](TNukListBtn &b) {
        // Without a callback from the owner the button does nothing. Otherwise the list is asked
        // for at the button's lower left corner, in screen coordinates.
        if (!PickResourceAt)
            return;
        const QPoint at = b.mapToGlobal(QPoint(0, b.height()));
        PickResourceAt(at.x(), at.y(), NukListBoxNoDb1);
    };

    const QStringList operations{QStringLiteral("ללא שינוי"), QStringLiteral("הכפל ב-"), QStringLiteral("אלץ ערך-"),
                                 QStringLiteral("מחק אפסים"), QStringLiteral("מחק")};
    Edit1 = edit(this, "Edit1");
    Edit2 = edit(this, "Edit2");
    Edit6 = edit(this, "Edit6");
    Edit7 = edit(this, "Edit7");
    Edit4 = edit(this, "Edit4");
    Edit3 = edit(this, "Edit3");
    Edit5 = edit(this, "Edit5");
    RadioGroup1 = radioGroup(this, "RadioGroup1", QStringLiteral("כמות"), operations, RadioGroup1Items,
                             {{Multiply, Edit1}, {Force, Edit2}});
    RadioGroup3 = radioGroup(this, "RadioGroup3", QStringLiteral("מחיר"), operations, RadioGroup3Items,
                             {{Multiply, Edit6}, {Force, Edit7}});
    // The sixth caption is added for this group alone, so MultiplyContract cannot be checked in
    // the other two.
    RadioGroup2 = radioGroup(this, "RadioGroup2", QStringLiteral("כמות לבקרה"),
                             operations + QStringList{QStringLiteral("הכפל חוזה ב-")}, RadioGroup2Items,
                             {{Multiply, Edit4}, {Force, Edit3}, {MultiplyContract, Edit5}});
    RadioGroup1->move(8, 206);
    RadioGroup3->move(208, 206);
    RadioGroup2->move(408, 206);
    auto *finalLabel = new QLabel(QStringLiteral("כמות בקרה סופית"), this);
    finalLabel->setGeometry(8, 386, 110, 24);
    ComboBox8 = comboBox(this, "ComboBox8", kYesNo);
    ComboBox8->setGeometry(122, 386, 110, 24);

    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1->setGeometry(224, 424, 80, 26);
    BitBtn2->setGeometry(312, 424, 80, 26);
    // The handler can throw, for one when a number is refused, and Qt does not support exceptions
    // leaving a slot, hence the Guarded wrapper.
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(616, 460);
    if (!HebrewInterface)
        SetEnglishCaptions();
    // Comes last because it touches the frame, groups, boxes and edits built above.
    ResetChoices();
}

void TUpdateSaInfo::SetEnglishCaptions()
{
    setWindowTitle(QStringLiteral("Update Items properties"));
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Cancel"));
    SaFrame->SetEnglishCaptions();
    setLayoutDirection(Qt::LeftToRight);
}

void TUpdateSaInfo::ResetChoices()
{
    SaFrame->Reset();
    for (QComboBox *box : m_flagBoxes)
        box->setCurrentIndex(0);
    ComboBox7->setCurrentIndex(0);
    ComboBox8->setCurrentIndex(0);
    // The groups are exclusive, so checking id 0 clears whichever button was set.
    for (QButtonGroup *g : {RadioGroup1Items, RadioGroup3Items, RadioGroup2Items})
        g->button(Unchanged)->setChecked(true);
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
        e->clear();
    // Setting an index that is already 0 sends no signal, so the enabled state of the resource box
    // and button is brought in line by hand.
    ComboBox7Change();
}

void TUpdateSaInfo::showEvent(QShowEvent *event)
{
    ResetChoices();
    NukListBoxNoDb1->OpenAndRefresh();
    // Gives the resource choice a starting value, the current row of Tb_Mash; ApplyUpdate reads it
    // back from the same instance.
    THlpMash::Instance()->ChosenMash = CurrentText(m_dm.Tb_Mash, "Mash");
    QDialog::showEvent(event);
}

void TUpdateSaInfo::ComboBox7Change()
{
    const bool choose = ComboBox7->currentIndex() == 1;
    NukListBoxNoDb1->setEnabled(choose);
    NukListBtn1->setEnabled(choose);
}

void TUpdateSaInfo::BitBtn1Click()
{
    AbortWithMsg(SaFrame->NothingChosen(), LangText("No Items Were Selected.", "סעיפים לא נבחרו."));
    {
        // The block ends the transaction before the message box, so none stays open while the user
        // reads it. An exception inside skips the commit.
        DbTransaction transaction(RequireConnection(m_dm.DB));
        ApplyUpdate();
        // Has to follow ApplyUpdate, so that the list is built from the new values.
        m_dm.BuildOver100List();
        transaction.commit();
    }
    ShowMsg(LangText("Done.", "בוצע."));
    m_dm.Projects->RefreshContractDatasets();
    if (AfterUpdate)
        AfterUpdate();
    accept();
}

void TUpdateSaInfo::ApplyUpdate()
{
    // Every typed number is checked before any statement runs.
    const auto choice = [](QButtonGroup *g, QLineEdit *factor, QLineEdit *value, QLineEdit *contract,
                           const QString &label) {
        NumberChoice c;
        // checkedId is -1 when no button is checked, which counts as no change.
        c.operation = g->checkedId() < 0 ? Unchanged : g->checkedId();
        if (c.operation == Multiply)
            c.factor = typedNumber(factor, label);
        else if (c.operation == Force)
            c.value = typedNumber(value, label);
        else if (c.operation == MultiplyContract)
            c.contractFactor = typedNumber(contract, label);
        return c;
    };
    // The null contract box is never read, as the quantity and price groups have no button with
    // the id MultiplyContract.
    const NumberChoice kam = choice(RadioGroup1Items, Edit1, Edit2, nullptr, QStringLiteral("כמות"));
    const NumberChoice prc = choice(RadioGroup3Items, Edit6, Edit7, nullptr, QStringLiteral("מחיר"));
    const NumberChoice kamM = choice(RadioGroup2Items, Edit4, Edit3, Edit5, QStringLiteral("כמות לבקרה"));
    const auto digits = [this](const char *column) {
        const QString text = CurrentText(m_dm.Tb_Tpr, column);
        // An empty setting means 2 digits, while a stored 0 rounds to whole numbers. Going through
        // toInt keeps the text that enters the SQL a plain integer.
        return QString::number(text.isEmpty() ? 2 : text.toInt());
    };
    const QString kamDigits = digits("Rnd_Kam"), prcDigits = digits("Rnd_Prc");
    const auto flag = [](QComboBox *box, const char *column) -> QString {
        // For DoHit, index 1 gives ,DoHit=1 and index 2 gives ,DoHit=0; index 0 leaves the column
        // out of the statement.
        if (box->currentIndex() == 1)
            return QLatin1Char(',') + QLatin1String(column) + QStringLiteral("=1");
        if (box->currentIndex() == 2)
            return QLatin1Char(',') + QLatin1String(column) + QStringLiteral("=0");
        return {};
    };
    QString where = QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    // The codes go in as quoted literals, as their number varies. An empty list would give IN (),
    // which is not valid SQL, so the caller has to check for an empty choice first.
    if (!SaFrame->AllSelected()) {
        QStringList codes;
        for (const QString &sa : SaFrame->ChosenList)
            codes << SqlQuoted(sa);
        where += QStringLiteral(" AND Sa IN (") + codes.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // Kept apart because these three serve both tables. Their order matters, as they are taken by
    // index below. KamM is rounded with the digits of the quantity.
    const QStringList quantityLines{assignment(QStringLiteral("Kam"), kam, kamDigits),
                                    assignment(QStringLiteral("KamM"), kamM, kamDigits),
                                    flag(ComboBox8, "KamM_IsSofi")};
    const auto run = [&](const QString &table, const QStringList &lines) {
        auto q = NewSpeedQuery(m_dm.DB);
        // Num is already 0 in the rows that the WHERE picks, so this changes nothing, but it lets
        // each following line start with a comma and keeps the statement valid when no change was
        // chosen.
        q->SQL << QStringLiteral("UPDATE ") + table + QStringLiteral(" SET Num=0");
        for (const QString &line : lines)
            if (!line.isEmpty())
                q->SQL << line;
        q->SQL << where;
        q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
        // Of the two statements only the one for ctKK can carry :Mash. An empty resource is
        // written as null.
        if (q->SQL.join(QLatin1Char('\n')).contains(QStringLiteral(":Mash"))) {
            const QString mash = THlpMash::Instance()->ChosenMash;
            if (mash.isEmpty())
                q->ParamByName(QStringLiteral("Mash")).Clear();
            else
                q->ParamByName(QStringLiteral("Mash")).SetAsString(mash);
        }
        bindNumbers(*q, QStringLiteral("Kam"), kam);
        bindNumbers(*q, QStringLiteral("Prc"), prc);
        bindNumbers(*q, QStringLiteral("KamM"), kamM);
        q->ExecSQL();
    };
    QStringList lines{flag(ComboBox1, "DoHit"), flag(ComboBox2, "DoEikavon"), flag(ComboBox3, "DoMik"),
                      flag(ComboBox4, "DoHaf"),  flag(ComboBox5, "DoSikum"),   flag(ComboBox6, "DoHan")};
    if (ComboBox7->currentIndex() == 1)
        lines << QStringLiteral(",Mash=:Mash");
    lines << quantityLines[0] << assignment(QStringLiteral("Prc"), prc, prcDigits) << quantityLines[1]
          << quantityLines[2];
    run(QStringLiteral("ctKK"), lines);
    // A contract by spaces: each space's quantities take the same change.
    const bool quantitiesChange = kam.operation != Unchanged || kamM.operation != Unchanged || ComboBox8->currentIndex() != 0;
    // The attributes, resource and price are not sent to ctKam. With MultiplyContract, each row
    // there is computed from its own Kam and not from the item's total.
    if (quantitiesChange && m_dm.IsSpaceContract(0))
        run(QStringLiteral("ctKam"), quantityLines);
}
