/*
 * Copies comparison prices for chosen items from one price list of the current contract to
 * another, where a list is either the bill of quantities or one bidder. FormShow refills both
 * combo boxes from the contract's bidder rows, and Run turns the two selections into optional
 * bidder numbers for TInContractTools. The bidder number travels as item data, so the visible text
 * is never parsed.
 */
#include "CopyPrcHashvaa.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/tools/InContractTools.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

TCopyPrcHashvaa::TCopyPrcHashvaa(TDM &dm, QWidget *parent)
    : TInContractDialog(dm, QStringLiteral("CopyPrcHashvaa"), LangText("Copy Comparison Prices", "העתקת מחירי השוואה"),
                        parent)
{
    AddItemsFrame();
    GroupBox1 = AddGroup(QString(), "GroupBox1");
    // The cast is unchecked and relies on AddGroup giving the group a grid layout.
    auto *g = static_cast<QGridLayout *>(GroupBox1->layout());
    g->addWidget(new QLabel(LangText("Source", "מקור"), GroupBox1), 0, 0);
    Makor = new QComboBox(GroupBox1);
    Makor->setObjectName(QStringLiteral("Makor"));
    g->addWidget(Makor, 0, 1, 1, 3);
    g->addWidget(new QLabel(LangText("Destination", "יעד"), GroupBox1), 1, 0);
    Yaad = new QComboBox(GroupBox1);
    Yaad->setObjectName(QStringLiteral("Yaad"));
    g->addWidget(Yaad, 1, 1, 1, 3);
    CheckBox1 = new QCheckBox(LangText("Multiply Prices By Factor", "הכפלת מחירים במקדם"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    g->addWidget(CheckBox1, 2, 0);
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setFixedWidth(70);
    g->addWidget(Edit2, 2, 1);
    Edit4 = AddEdit(GroupBox1, 2, 2, LangText("Precision", "עיגול"), "Edit4");
}

void TCopyPrcHashvaa::FormShow()
{
    TInContractDialog::FormShow();
    for (QComboBox *box : {Makor, Yaad}) {
        box->clear();
        // The bill's entry carries an invalid QVariant, which is how Run tells it apart from a
        // bidder, even one numbered 0.
        box->addItem(LangText("<Quantities List>", "<כתב כמויות>"), QVariant());
    }
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Kbl,Name FROM ctHashvaaKblList WHERE Pr=:Pr AND Tpr=:Tpr ORDER BY Kbl");
    // Both keys come from the contract row, so project and contract always belong together.
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    q->Open();
    for (; !q->Eof(); q->Next()) {
        const int kbl = int(q->FieldByName(QStringLiteral("Kbl")).AsInteger());
        const QString text = QString::number(kbl) + QStringLiteral(" - ") + q->FieldByName(QStringLiteral("Name")).AsString();
        // Bidder 3 is listed as "3 - " and its name, with the number 3 as data. Both boxes get the
        // same entries in the same order, so an index means the same list in each.
        Makor->addItem(text, kbl);
        Yaad->addItem(text, kbl);
    }
    // The target on the first bidder, the source on the bill.
    Yaad->setCurrentIndex(Yaad->count() > 1 ? 1 : 0);
}

void TCopyPrcHashvaa::Run()
{
    // An empty optional stands for the bill of quantities. Testing isValid() first matters, since
    // toInt() on an invalid variant gives 0, which would read as a bidder number.
    const auto kbl = [](QComboBox *box) -> std::optional<int> {
        const QVariant v = box->currentData();
        return v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt;
    };
    TInContractTools(m_dm).CopyBidPrices(kbl(Makor), kbl(Yaad), ItemChoice(), CheckBox1->isChecked(), Edit2->text(),
                                         Edit4->text());
}
