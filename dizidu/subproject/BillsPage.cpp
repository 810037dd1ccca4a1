#include "BillsPage.h"

#include "Main.h"
#include "SubprojectPage.h"

#include "dizidu/contracts/DM.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/Settings.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace {

struct TPrintItem
{
    const char *name, *english, *hebrew;
    int mode;
};
const TPrintItem kPrintItems[] = {
    {"N50", "Print Bill", "הדפסת חשבון", 0},
    {"N51", "Print Bill With Items Without Completion", "הדפסת חשבון הכולל סעיפים ללא ביצוע", 1},
    {"N95", "Space Bill Grouped By Spaces", "חשבון חללי מקובץ לחללים", 2},
    {"N96", "Space Bill Without Space Detail", "חשבון חללי ללא פרוט חללים", 3},
};

} // namespace

TBillsPage::TBillsPage(TMain &main, TSubprojectPage &page, TNukGrid &bills)
    : QObject(&page), m_main(main), m_page(page)
{
    setObjectName(QStringLiteral("BillsPage"));
    auto *header = new QWidget(page.Content);
    header->setObjectName(QStringLiteral("Panel_HH"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(2, 2, 2, 2);
    const auto button = [&](QPushButton *&b, const char *name, const char *english, const char *hebrew) {
        b = new QPushButton(LangText(english, hebrew), header);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        row->addWidget(b);
    };
    button(SpeedButton12, "SpeedButton12", "New", "חדש");
    button(SpeedButton8, "SpeedButton8", "Calculate", "הפקה");
    button(SpeedButton13, "SpeedButton13", "Delete", "מחק");
    row->addSpacing(16);
    button(SpeedButton40, "SpeedButton40", "Approve", "אישור");
    button(SpeedButton41, "SpeedButton44", "Hold", "עיכוב");
    SpeedButton41->setToolTip(QStringLiteral("עיכוב חשבונית - ניתן לעכב חשבונית לתשלום, על מעכב החשבונית להתריע לספק על "
                                             "העיכוב והסיבה"));
    button(SpeedButton23, "SpeedButton23", "Cancel Approval", "ביטול אישור");
    button(SpeedButton42, "SpeedButton42", "Release Hold", "בטל עיכוב");
    row->addSpacing(16);
    button(SpeedButton14, "SpeedButton14", "Transferred To Accounting", "הועבר להנהח\"ש");
    button(SpeedButton47, "SpeedButton47", "ExportHM", "ExportHM");
    button(SpeedButton7, "SpeedButton7", "Print", "הדפסה");
    row->addStretch(1);
    // A produced bill's caption takes two lines.
    SpeedButton8->setMinimumHeight(SpeedButton8->sizeHint().height() * 2 - 6);
    page.ContentLayout->insertWidget(page.ContentLayout->indexOf(&bills), header);

    PrintMenu = new QMenu(SpeedButton7);
    PrintMenu->setObjectName(QStringLiteral("PopupMenuPrintHH"));
    for (const TPrintItem &item : kPrintItems) {
        QAction *a = PrintMenu->addAction(LangText(item.english, item.hebrew));
        a->setObjectName(QLatin1String(item.name));
        const QString name = QLatin1String(item.name);
        connect(a, &QAction::triggered, this, [this, name] { run(SpeedButton7, [&] { RunPrintItem(name); }); });
        m_printItems << a;
    }
    QMenu *defaults = PrintMenu->addMenu(LangText("Default", "ברירת מחדל"));
    defaults->setObjectName(QStringLiteral("N97"));
    for (const TPrintItem &item : kPrintItems) {
        QAction *a = defaults->addAction(LangText(item.english, item.hebrew));
        a->setCheckable(true);
        a->setToolTip(QLatin1String(item.name));
        a->setObjectName(QLatin1String(item.name) + QStringLiteral("_Dflt"));
        const QString name = QLatin1String(item.name);
        connect(a, &QAction::triggered, this, [defaults, a, name](bool checked) {
            if (checked) {
                for (QAction *other : defaults->actions())
                    if (other != a)
                        other->setChecked(false);
            }
            SetDefaultPrintItem(name);
        });
    }
    connect(defaults, &QMenu::aboutToShow, this, [defaults] {
        const QString current = DefaultPrintItem();
        for (QAction *a : defaults->actions())
            a->setChecked(a->toolTip() == current);
    });
    SpeedButton7->setMenu(PrintMenu);

    connect(SpeedButton12, &QPushButton::clicked, this, [this] {
        run(SpeedButton12, [] {
            if (DM->NewBillOpener)
                DM->NewBillOpener();
        });
    });
    connect(SpeedButton8, &QPushButton::clicked, this, [this] {
        run(SpeedButton8, [] {
            if (DM->BillReproducer)
                DM->BillReproducer();
        });
    });
    connect(SpeedButton13, &QPushButton::clicked, this, [this] {
        run(SpeedButton13, [] {
            if (DM->BillDeleter)
                DM->BillDeleter();
        });
    });
    connect(SpeedButton40, &QPushButton::clicked, this, [this] {
        run(SpeedButton40, [] {
            if (DM->BillApprover)
                DM->BillApprover(false);
        });
    });
    connect(SpeedButton41, &QPushButton::clicked, this, [this] {
        run(SpeedButton41, [] {
            if (DM->BillApprover)
                DM->BillApprover(true);
        });
    });
    connect(SpeedButton23, &QPushButton::clicked, this, [this] {
        run(SpeedButton23, [] {
            if (DM->BillApprovalCanceller)
                DM->BillApprovalCanceller();
        });
    });
    connect(SpeedButton42, &QPushButton::clicked, this, [this] {
        run(SpeedButton42, [] {
            if (DM->BillHoldReleaser)
                DM->BillHoldReleaser();
        });
    });
    connect(SpeedButton14, &QPushButton::clicked, this, [this] {
        run(SpeedButton14, [] {
            if (DM->BillTransferToggler)
                DM->BillTransferToggler();
        });
    });
    connect(SpeedButton47, &QPushButton::clicked, this, [this] {
        run(SpeedButton47, [] {
            if (DM->BillExporter)
                DM->BillExporter();
        });
    });
    bills.OnDblClick = [this](TNukGrid &) { run(nullptr, [this] { NukGrid5DblClick(); }); };
    page.SetAvailable();
}

void TBillsPage::run(QPushButton *button, const std::function<void()> &action)
{
    if (!DM || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    // The window stays still while the action runs; the grid has the focus
    // again afterwards.
    if (button)
        button->setEnabled(false);
    GuardedCall(action, objectName());
    if (button)
        button->setEnabled(true);
    if (m_main.NukGrid5)
        m_main.NukGrid5->setFocus();
}

void TBillsPage::Activate()
{
    if (!DM || !DM->BillsOpener || !DM->Tb_Tpr->Active() || DM->Tb_Tpr->IsEmpty())
        return;
    DM->BillsOpener();
}

void TBillsPage::ApplyState(bool printItems, const QString &produceCaption, bool produce, bool remove, bool create)
{
    QString caption = produceCaption;
    caption.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    SpeedButton8->setText(caption.trimmed());
    SpeedButton8->setEnabled(produce);
    SpeedButton13->setEnabled(remove);
    SpeedButton12->setEnabled(create);
    for (QAction *a : m_printItems)
        a->setEnabled(printItems);
}

QString TBillsPage::DefaultPrintItem()
{
    QString name = NukSettings::value(QStringLiteral("DMS"), QStringLiteral("PrintHH_Dflt")).toString();
    if (name.isEmpty()) {
        name = QStringLiteral("N50");
        SetDefaultPrintItem(name);
    }
    return name;
}

void TBillsPage::SetDefaultPrintItem(const QString &name)
{
    NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("PrintHH_Dflt"), name);
}

void TBillsPage::NukGrid5DblClick()
{
    RunPrintItem(DefaultPrintItem());
}

void TBillsPage::RunPrintItem(const QString &name)
{
    for (const TPrintItem &item : kPrintItems) {
        if (name == QLatin1String(item.name)) {
            if (DM->BillPrinter)
                DM->BillPrinter(item.mode);
            return;
        }
    }
    // Any other value: nothing.
}
