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

#include <QFormLayout>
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
    NukListBoxNoDb1->SetLookupField(QStringLiteral("Pr"));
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
    connect(BitBtn1, &QAbstractButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QAbstractButton::clicked, this, &QDialog::reject);
    NukListBoxNoDb1->OnChange = [this](TNukListBoxNoDb &) { ShowStock(); };
}

QDate TAddKamForm::CountDate() const
{
    return EquipmentCountDate(NoteTar);
}

QString TAddKamForm::Site() const
{
    return Tb_Pr->Active() && !Tb_Pr->IsEmpty() ? Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString() : QString();
}

void TAddKamForm::FormShow()
{
    BuildEquipmentStockSnapshot(m_dm.DB, QString(), CountDate());
    if (!Tb_Pr->Active())
        Tb_Pr->Open();
    Tb_Pr->Locate(QStringLiteral("Pr"), Pr);
    NukListBoxNoDb1->RefreshText();
    // The supplier's item stands for the delivered one unless it carries a
    // serial number: such an item is one piece, and a new one is made.
    Item.clear();
    QString teur = LineTeur;
    if (!LineItem.isEmpty()) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Item,Teur,MisSiduri FROM zdItems WHERE ItemSpkCode=:Item AND Spk=:Spk ORDER BY Item");
        q->ParamByName(QStringLiteral("Item")).SetAsString(LineItem);
        q->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
        q->Open();
        if (!q->Eof() && q->FieldByName(QStringLiteral("MisSiduri")).AsString().trimmed().isEmpty()) {
            Item = q->FieldByName(QStringLiteral("Item")).AsString();
            teur = q->FieldByName(QStringLiteral("Teur")).AsString();
        }
    }
    ItemEdit->setText(Item.isEmpty() ? LangText("New item", "פריט חדש") + QStringLiteral(" - ") + teur
                                     : Item + QStringLiteral(" - ") + teur);
    ShowStock();
    Edit1->setText(QLocale::c().toString(LineKam, 'g', 15));
}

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
    AddKam = kam;
    accept();
}

void TAddKamForm::WriteCount()
{
    DbTransaction transaction(RequireConnection(m_dm.DB));
    if (Item.isEmpty()) {
        auto next = NewSpeedQuery(m_dm.DB);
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
        if (LineMisSiduri.trimmed().isEmpty())
            q->ParamByName(QStringLiteral("MisSiduri")).Clear();
        else
            q->ParamByName(QStringLiteral("MisSiduri")).SetAsString(LineMisSiduri);
        q->ExecSQL();
        Item = code;
    }
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM zdSfira WHERE Item=:Item AND Pr=:Site AND Tar=:Tar;")
           << QStringLiteral("INSERT INTO zdSfira (Item,Pr,Tar,Kam) VALUES (:Item,:Site,:Tar,:Kam);")
           << QStringLiteral("UPDATE TmDet SET NirshamBaMelay=1 WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm AND Ln=:Ln");
    q->ParamByName(QStringLiteral("Item")).SetAsString(Item);
    q->ParamByName(QStringLiteral("Site")).SetAsString(Site());
    q->ParamByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(CountDate(), QTime(0, 0)));
    q->ParamByName(QStringLiteral("Kam")).SetAsFloat(Stock + AddKam);
    q->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(Spk);
    q->ParamByName(QStringLiteral("Tm")).SetAsString(Tm);
    q->ParamByName(QStringLiteral("Ln")).SetAsInteger(Ln);
    q->ExecSQL();
    transaction.commit();
}

} // namespace Dunra
