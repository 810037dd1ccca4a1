/*
 * Turns one delivery-note line into an equipment stock count. The caller fills in the note fields
 * and calls FormShow, which builds the stock snapshot, finds the item and loads the pick lists. A
 * change of site recomputes the stock, and OK only reads the quantity and closes the dialog. The
 * form does not call WriteCount itself; that is a separate step for after OK. Item, Stock, AddKam
 * and m_classRead carry the results from one step to the next, so the order must be kept.
 */
#include "AddKamForm.h"

#include "DM.h"
#include "DunraUi.h"
#include "EquipmentStock.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dunra {

TAddKamForm::TAddKamForm(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("AddKamForm"));
    setWindowTitle(LangText("Equipment stock update", "עדכון מלאי במערכת ציוד"));
    Tb_Pr = NewNukTable(m_dm.DB);
    Tb_Pr->setParent(this);
    Tb_Pr->ConstSQL = true;
    Tb_Pr->SetReadOnlySet(true);
    Tb_Pr->SetSQL({QStringLiteral("SELECT Pr,Teur FROM Pr"), QStringLiteral("ORDER BY Pr")});
    Tb_Pr->OrederByLineNum = 1;

    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    NukListBoxNoDb1 = new TNukListBoxNoDb(this);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    NukListBoxNoDb1->SetLookupDataset(Tb_Pr);
    // Shows the chosen site's name; the code stands in the pick list.
    NukListBoxNoDb1->SetLookupField(QStringLiteral("Teur"));
    NukListBoxNoDb1->LookupCod = QStringLiteral("Pr");
    NukListBoxNoDb1->LookupTeur = QStringLiteral("Teur");
    NukListBoxNoDb1->DisplayFields = QStringLiteral("Pr;Teur");
    NukListBoxNoDb1->ShowDisplayText = true;
    NukListBoxNoDb1->setMinimumWidth(220);
    form->addRow(LangText("Site", "אתר"), NukListBoxNoDb1);
    ItemEdit = new QLineEdit(this);
    ItemEdit->setObjectName(QStringLiteral("ItemEdit"));
    ItemEdit->setReadOnly(true);
    ItemEdit->setFocusPolicy(Qt::NoFocus);
    form->addRow(LangText("Equipment item", "פריט ציוד"), ItemEdit);
    StockLabel = new QLabel(this);
    StockLabel->setObjectName(QStringLiteral("StockLabel"));
    form->addRow(LangText("Quantity in stock", "כמות במלאי"), StockLabel);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    form->addRow(LangText("Quantity to add", "כמות להוספה"), Edit1);
    root->addLayout(form);

    ClassBox = new QGroupBox(LangText("Item classification", "סיווג פריט"), this);
    ClassBox->setObjectName(QStringLiteral("ClassBox"));
    auto *classes = new QFormLayout(ClassBox);
    // The box is taken by reference to the member pointer, so the new combo lands in the member
    // itself. The rows appear in the order of the calls below.
    const auto combo = [&](QComboBox *&box, const char *name, const QString &caption) {
        box = new QComboBox(ClassBox);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(200);
        classes->addRow(caption, box);
    };
    combo(GrpBox, "GrpBox", LangText("Group", "קבוצה"));
    combo(TatGrpBox, "TatGrpBox", LangText("Sub-group", "תת קבוצה"));
    combo(YazranBox, "YazranBox", LangText("Manufacturer", "יצרן"));
    combo(HiuvSugBox, "HiuvSugBox", LangText("Charge kind", "סוג חיוב"));
    combo(HiuvAlpiBox, "HiuvAlpiBox", LangText("Charge basis", "חיוב לפי"));
    combo(MatbeaBox, "MatbeaBox", LangText("Currency", "מטבע"));
    root->addWidget(ClassBox);
    // Fires on every change of the group index, also while FormShow clears and refills GrpBox, so
    // FillSubGroups has to cope with an empty group.
    connect(GrpBox, &QComboBox::currentIndexChanged, this, [this] { FillSubGroups(); });

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    root->addLayout(buttons);
    // OK is not wired to accept: BitBtn1Click decides whether the dialog may close.
    connect(BitBtn1, &QAbstractButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QAbstractButton::clicked, this, &QDialog::reject);
    // The stock depends on the site, so a new pick must refresh Stock as well as the label;
    // WriteCount adds the quantity to that stored number.
    NukListBoxNoDb1->OnChange = [this](TNukListBoxNoDb &) { ShowStock(); };
}

// The snapshot in FormShow and the Tar stored by WriteCount both take their day from here, so the
// stock shown and the count written belong to the same date.
QDate TAddKamForm::CountDate() const
{
    return EquipmentCountDate(NoteTar);
}

// The site is the row Tb_Pr stands on, not a value kept by the form. Whatever moves that cursor
// changes the site ShowStock reads and WriteCount stores. A closed or empty table gives an empty
// string.
QString TAddKamForm::Site() const
{
    return Tb_Pr->Active() && !Tb_Pr->IsEmpty() ? Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString() : QString();
}

void TAddKamForm::FormShow()
{
    // EquipmentStockOf is given no date, so the snapshot must be built for the count date before
    // ShowStock runs at the end of this method.
    BuildEquipmentStockSnapshot(m_dm.DB, QString(), CountDate());
    if (!Tb_Pr->Active())
        Tb_Pr->Open();
    // The note's project is only the starting site. The user may pick another, and then Site() and
    // Pr differ; WriteCount uses both.
    Tb_Pr->Locate(QStringLiteral("Pr"), Pr);
    NukListBoxNoDb1->RefreshText();
    // The supplier's item stands for the delivered one unless it carries a
    // serial number: such an item is one piece, and a new one is made.
    Item.clear();
    // The note's own description is the fallback for the caption when no item is taken over.
    QString teur = LineTeur;
    if (!LineItem.isEmpty()) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Item,Teur,MisSiduri FROM zdItems WHERE ItemSpkCode=:Item AND Spk=:Spk ORDER BY Item");
        q->ParamByName(QStringLiteral("Item")).SetAsString(LineItem);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
        q->Open();
        // Only the first match in Item order is looked at. If it has a serial number, or there is
        // no match, Item stays empty, and that is what marks a new item for WriteCount.
        if (!q->Eof() && q->FieldByName(QStringLiteral("MisSiduri")).AsString().trimmed().isEmpty()) {
            Item = q->FieldByName(QStringLiteral("Item")).AsString();
            teur = q->FieldByName(QStringLiteral("Teur")).AsString();
        }
    }
    // The pick lists and the item's own classification (a new item's
    // currency is the shekel).
    fillCodes(GrpBox, QStringLiteral("SELECT Grp AS Code,Teur FROM zdGrps ORDER BY Grp"));
    fillCodes(YazranBox, QStringLiteral("SELECT Yazran AS Code,Teur FROM zdYazranim ORDER BY Yazran"));
    fillCodes(MatbeaBox, QStringLiteral("SELECT Matbea AS Code,Teur FROM Matbeot ORDER BY Matbea"));
    // These two lists are fixed here, not read from a table. The number in each caption is also
    // the entry's data, and so the code written to the item.
    HiuvSugBox->clear();
    HiuvSugBox->addItem(QString(), QVariant());
    HiuvSugBox->addItem(QStringLiteral("1 - יומי"), 1);
    HiuvSugBox->addItem(QStringLiteral("2 - חודשי"), 2);
    HiuvSugBox->addItem(QStringLiteral("3 - חד פעמי"), 3);
    HiuvAlpiBox->clear();
    HiuvAlpiBox->addItem(QString(), QVariant());
    HiuvAlpiBox->addItem(QStringLiteral("1 - יח'"), 1);
    HiuvAlpiBox->addItem(QStringLiteral("2 - מ\"ר"), 2);
    // Entry 0 is the blank one. A null code selects it, and so does a code that is not in the
    // list, for which findData returns -1.
    const auto select = [](QComboBox *box, const QVariant &code) {
        const int at = code.isNull() ? 0 : box->findData(code.toInt());
        box->setCurrentIndex(at < 0 ? 0 : at);
    };
    QVariant grp, tatGrp, yazran, sug, alpi, matbea;
    if (!Item.isEmpty()) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Grp,TatGrp,Yazran,HiuvSug,HiuvAlpi,Matbea FROM zdItems WHERE Item=:Item");
        q->ParamByName(QStringLiteral("Item")).SetAsString(Item);
        q->Open();
        const auto v = [&](const char *f) {
            const auto &field = q->FieldByName(QLatin1String(f));
            return field.IsNull() ? QVariant() : QVariant(field.AsInteger());
        };
        grp = v("Grp"), tatGrp = v("TatGrp"), yazran = v("Yazran"), sug = v("HiuvSug"), alpi = v("HiuvAlpi"), matbea = v("Matbea");
    } else {
        auto q = NewSpeedQuery(m_dm.DB);
        // The currency is found by its name; among several of that name the lowest code wins. With
        // none found matbea stays null and the box shows blank.
        q->SQL << QStringLiteral("SELECT Matbea FROM Matbeot WHERE Teur=:Shekel ORDER BY Matbea LIMIT 1");
        q->ParamByName(QStringLiteral("Shekel")).SetAsString(QStringLiteral("ש\"ח"));
        q->Open();
        if (!q->Eof())
            matbea = q->FieldByName(QStringLiteral("Matbea")).AsInteger();
    }
    select(GrpBox, grp);
    // The sub-groups must be those of the selected group before the item's own is selected.
    // Otherwise findData would miss the code and the box would fall back to blank.
    FillSubGroups();
    select(TatGrpBox, tatGrp);
    select(YazranBox, yazran);
    select(HiuvSugBox, sug);
    select(HiuvAlpiBox, alpi);
    select(MatbeaBox, matbea);
    // Read back from the boxes, not from the item, so a stored code shown as blank because its
    // list lacks it does not count as a change made by the user.
    m_classRead = classification();

    ItemEdit->setText(Item.isEmpty() ? LangText("New item", "פריט חדש") + QStringLiteral(" - ") + teur
                                     : Item + QStringLiteral(" - ") + teur);
    ShowStock();
    Edit1->setText(QLocale::c().toString(LineKam, 'g', 15));
}

// The query must return the columns Code and Teur. Entry 0 is blank with null data and the others
// carry an int code, which is what the selection in FormShow and classification() rely on.
void TAddKamForm::fillCodes(QComboBox *box, const QString &sql)
{
    box->clear();
    box->addItem(QString(), QVariant());
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << sql;
    q->Open();
    for (; !q->Eof(); q->Next()) {
        // Codes are whole numbers in the items' columns; a code that is not
        // one could never be stored there and is not offered.
        bool ok = false;
        // A text code " 12 " becomes 12 and is offered; "A7" fails the conversion and is left out.
        const int code = q->FieldByName(QStringLiteral("Code")).AsString().trimmed().toInt(&ok);
        if (ok)
            box->addItem(QString::number(code) + QStringLiteral(" - ") + q->FieldByName(QStringLiteral("Teur")).AsString(), code);
    }
}

// Runs from the group's change signal and directly from FormShow. With no group chosen the list
// holds only the blank entry.
void TAddKamForm::FillSubGroups()
{
    const QVariant grp = GrpBox->currentData();
    // Taken before clear() wipes the selection, so that it can be restored below. Sub-group 3
    // stays chosen if the new group also has a 3; otherwise the box goes blank.
    const QVariant keep = TatGrpBox->currentData();
    TatGrpBox->clear();
    TatGrpBox->addItem(QString(), QVariant());
    if (!grp.isNull()) {
        auto q = NewSpeedQuery(m_dm.DB);
        // The sub-groups keep their codes as text.
        q->SQL << QStringLiteral("SELECT TatGrp AS Code,Teur FROM zdTatGrps WHERE Grp=:Grp ORDER BY TatGrp");
        q->ParamByName(QStringLiteral("Grp")).SetAsString(QString::number(grp.toInt()));
        q->Open();
        for (; !q->Eof(); q->Next()) {
            bool ok = false;
            const int code = q->FieldByName(QStringLiteral("Code")).AsString().trimmed().toInt(&ok);
            if (ok)
                TatGrpBox->addItem(QString::number(code) + QStringLiteral(" - ") + q->FieldByName(QStringLiteral("Teur")).AsString(), code);
        }
    }
    const int at = keep.isNull() ? 0 : TatGrpBox->findData(keep.toInt());
    TatGrpBox->setCurrentIndex(at < 0 ? 0 : at);
}

// The order of the values is a contract: writeClassification pairs them by index with its column
// names, and WriteCount compares the whole list with m_classRead. A new box must be added in the
// same place in both methods.
QList<QVariant> TAddKamForm::classification() const
{
    return {GrpBox->currentData(), TatGrpBox->currentData(), YazranBox->currentData(),
            HiuvSugBox->currentData(), HiuvAlpiBox->currentData(), MatbeaBox->currentData()};
}

// Writes all six columns whichever box was changed, a blank box as null. WriteCount calls it
// inside its transaction, so the classification is committed with the count.
void TAddKamForm::writeClassification(const QString &item)
{
    const QList<QVariant> now = classification();
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE zdItems SET Grp=:Grp,TatGrp=:TatGrp,Yazran=:Yazran,HiuvSug=:HiuvSug,HiuvAlpi=:HiuvAlpi,"
                             "Matbea=:Matbea WHERE Item=:Item");
    const char *names[] = {"Grp", "TatGrp", "Yazran", "HiuvSug", "HiuvAlpi", "Matbea"};
    for (int i = 0; i < 6; ++i) {
        auto &p = q->ParamByName(QLatin1String(names[i]));
        if (now[i].isNull())
            p.Clear();
        else
            p.SetAsInteger(now[i].toInt());
    }
    q->ParamByName(QStringLiteral("Item")).SetAsString(item);
    q->ExecSQL();
}

// Keeps the figure in Stock besides showing it, since WriteCount adds to this number and does not
// ask again. A new item starts from 0.
void TAddKamForm::ShowStock()
{
    Stock = Item.isEmpty() ? 0.0 : EquipmentStockOf(m_dm.DB, Site(), Item);
    StockLabel->setText(QLocale::c().toString(Stock, 'g', 15));
}

void TAddKamForm::BitBtn1Click()
{
    bool ok = false;
    const double kam = Edit1->text().trimmed().toDouble(&ok);
    // A text that is not a number is refused: the count must not take a
    // quantity the user did not type.
    if (!ok) {
        m_dm.Ui().ShowMessage(QStringLiteral("יש להזין מספר בלבד"));
        Edit1->setFocus();
        return;
    }
    // Set only for an accepted quantity, just before the dialog closes; WriteCount reads it from
    // here.
    AddKam = kam;
    accept();
}

// Needs FormShow and an accepted BitBtn1Click first, since it writes from Item, Stock and AddKam.
// The commit is the last step, reached only when every statement before it has gone through.
void TAddKamForm::WriteCount()
{
    DbTransaction transaction(RequireConnection(m_dm.DB));
    if (Item.isEmpty()) {
        auto next = NewSpeedQuery(m_dm.DB);
        // The next code is the highest all-digit one plus one, compared as a number and not as
        // text: 7, 12 and A90 give 13. With no such code COALESCE makes it 1. The limit of 15
        // digits keeps the cast within bigint.
        next->SQL << QStringLiteral("SELECT CAST(COALESCE(MAX(CAST(Item AS bigint)),0)+1 AS varchar(15)) AS Item FROM "
                                    "zdItems WHERE Item ~ '^[0-9]{1,15}$'");
        next->Open();
        const QString code = next->FieldByName(QStringLiteral("Item")).AsString();
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("INSERT INTO zdItems (Item,ItemSpkCode,Teur,Spk,TarKniya,Matbea,MisSiduri)")
               << QStringLiteral("VALUES (:Item,:ItemSpkCode,:Teur,:Spk,:TarKniya,"
                                 "(SELECT Matbea FROM Matbeot WHERE Teur=:Shekel LIMIT 1),:MisSiduri)");
        q->ParamByName(QStringLiteral("Item")).SetAsString(code);
        q->ParamByName(QStringLiteral("ItemSpkCode")).SetAsString(LineItem);
        q->ParamByName(QStringLiteral("Teur")).SetAsString(LineTeur.left(60));
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
        q->ParamByName(QStringLiteral("TarKniya")).SetAsDateTime(QDateTime(NoteTar, QTime(0, 0)));
        q->ParamByName(QStringLiteral("Shekel")).SetAsString(QStringLiteral("ש\"ח"));
        // A blank serial number is stored as null. FormShow can then take this item over for a
        // later line with the same supplier code, which it does not do for an item with a serial
        // number.
        if (LineMisSiduri.trimmed().isEmpty())
            q->ParamByName(QStringLiteral("MisSiduri")).Clear();
        else
            q->ParamByName(QStringLiteral("MisSiduri")).SetAsString(LineMisSiduri);
        q->ExecSQL();
        // Set before the count is written, since the statements below use Item for old and new
        // items alike.
        Item = code;
        // The insert leaves the group, manufacturer and charge columns out and looks the currency
        // up by name. This call sets them all from the boxes, so the user's currency replaces the
        // one just inserted.
        writeClassification(Item);
    } else if (classification() != m_classRead) {
        writeClassification(Item);
    }
    auto q = NewSpeedQuery(m_dm.DB);
    // Deleting first leaves one count for the item, site and day, however often this runs. The
    // count goes to the chosen site, while the note line is marked under the note's own project,
    // hence the separate Site and Pr parameters.
    q->SQL << QStringLiteral("DELETE FROM zdSfira WHERE Item=:Item AND Pr=:Site AND Tar=:Tar;")
           << QStringLiteral("INSERT INTO zdSfira (Item,Pr,Tar,Kam) VALUES (:Item,:Site,:Tar,:Kam);")
           << QStringLiteral("UPDATE TmDet SET NirshamBaMelay=1 WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=:Ln");
    q->ParamByName(QStringLiteral("Item")).SetAsString(Item);
    q->ParamByName(QStringLiteral("Site")).SetAsString(Site());
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(CountDate(), QTime(0, 0)));
    // The stored count is the new total, not the delivery: 40 in stock and 15 added store 55.
    q->ParamByName(QStringLiteral("Kam")).SetAsFloat(Stock + AddKam);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    q->ParamByName(QStringLiteral("Tm")).SetAsString(Tm);
    q->ParamByName(QStringLiteral("Ln")).SetAsInteger(Ln);
    q->ExecSQL();
    transaction.commit();
}

} // namespace Dunra
