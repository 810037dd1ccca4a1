// The card's registrar class: the class box of the contracts tab, which
// completes typed codes from the registrar's classes and opens their pick
// list with each class's money and area caps.

#include "KblMgrForm.h"

#include "core/data/Database.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QHBoxLayout>

QWidget *TKblMgrForm::buildClassBox(QWidget *parent)
{
    Tb_SivugRasham = new TQuery(this);
    Tb_SivugRasham->setObjectName(QStringLiteral("Tb_SivugRasham"));
    Tb_SivugRasham->SetSQL({QStringLiteral("SELECT Sivug, MaxMoney, MaxShetah FROM companydb.KblSivugRasham"),
                            QStringLiteral(""), QStringLiteral("ORDER BY Sivug")});
    Tb_SivugRasham->SetManualUpdateObj(true);
    Tb_SivugRasham->AddField(QStringLiteral("Sivug"), TFieldType::ftString, 5).DisplayLabel = LangText("Class", "סיווג");
    TField &money = Tb_SivugRasham->AddField(QStringLiteral("MaxMoney"), TFieldType::ftFloat);
    money.DisplayLabel = LangText("Max cash volume", "נפח כספי מקסימלי");
    money.DisplayFormat = QStringLiteral("#,###");
    TField &area = Tb_SivugRasham->AddField(QStringLiteral("MaxShetah"), TFieldType::ftFloat);
    area.DisplayLabel = LangText("Max area", "שטח מקסימלי");
    area.DisplayFormat = QStringLiteral("#,###");
    // The card writes nothing through its lists: the classes are only read.
    Tb_SivugRasham->SetReadOnlySet(true);

    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    EditSivugRasham = new TNukListBoxNoDb(row);
    EditSivugRasham->setObjectName(QStringLiteral("EditSivugRasham"));
    EditSivugRasham->setMaxLength(5);
    EditSivugRasham->SetLookupDataset(Tb_SivugRasham);
    EditSivugRasham->SetLookupField(QStringLiteral("Sivug"));
    EditSivugRasham->LookupCod = QStringLiteral("Sivug");
    EditSivugRasham->DisplayFields = QStringLiteral("Sivug;MaxMoney;MaxShetah");
    EditSivugRasham->DisplayFieldsWidth = QStringLiteral("50;100;80");
    EditSivugRasham->ReadOnlyHelpList = true;
    // The box holds the firm's class, not a place in the list: the list
    // opens on that class (where it is one of the registrar's).
    EditSivugRasham->BeforeHelpListOpen = [this](TNukListBoxNoDb &box) {
        const QString typed = box.text().trimmed();
        if (Tb_SivugRasham->Active() && !typed.isEmpty())
            Tb_SivugRasham->Locate(QStringLiteral("Sivug"), typed);
    };
    NukListBtnSivugRasham = new TNukListBtn(row);
    NukListBtnSivugRasham->setObjectName(QStringLiteral("NukListBtnSivugRasham"));
    NukListBtnSivugRasham->SetNukboxNoDb(EditSivugRasham);
    NukListBtnSivugRasham->setFixedWidth(NukListBtnSivugRasham->width());
    layout->addWidget(EditSivugRasham);
    layout->addWidget(NukListBtnSivugRasham);
    return row;
}

void TKblMgrForm::openClassList()
{
    Tb_SivugRasham->Close();
    Tb_SivugRasham->SessionName = m_database->SessionName;
    Tb_SivugRasham->DatabaseName = m_database->DatabaseName;
    Tb_SivugRasham->Open();
}
