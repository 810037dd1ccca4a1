// TCompanyFilterBar: the work month and project filters of the company
// views.
#include "CompanyFilterBar.h"

#include "dizidu/contracts/DM.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukMonth.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// Refills one picker from its list: the "<All>" entry comes first and carries an invalid QVariant,
// then one entry per row with the text shown and the code kept as item data. A list already open
// is walked again as it stands, without being reopened.
void fill(QComboBox *box, TNukTable *list, const char *code, const char *text)
{
    box->clear();
    box->addItem(LangText("<All>", "<כולם>"), QVariant());
    GuardedCall(
        [&] {
            if (list->SQL.Text().contains(QLatin1String(":All")))
                list->ParamByName(QStringLiteral("All")).SetAsString(LangText("<All>", "<כולם>"));
            if (!list->Active())
                list->Open();
            for (list->First(); !list->Eof(); list->Next()) {
                const TField &c = list->FieldByName(QLatin1String(code));
                // A row with a null code is left out, since its null data would read as "no
                // filter", just like "<All>".
                if (!c.IsNull())
                    box->addItem(list->FieldByName(QLatin1String(text)).AsString(), c.Value());
            }
        },
        list->Name());
}

} // namespace

TCompanyFilterBar::TCompanyFilterBar(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(LangText("Work Month", "חודש עבודה"), this));
    Month = new TNukMonth(this);
    Month->setObjectName(QStringLiteral("CompanyMonth"));
    Month->SetToday();
    layout->addWidget(Month);
    auto picker = [&](QComboBox *&box, const char *name, const QString &caption) {
        layout->addWidget(new QLabel(caption, this));
        box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setMinimumContentsLength(12);
        layout->addWidget(box);
        // The signal also fires when code changes the index, so m_loading holds the callback back
        // while the pickers are being filled.
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_loading && OnFilterChange)
                OnFilterChange();
        });
    };
    picker(Hevra, "Hevra", LangText("Company", "חברה"));
    picker(Mahoz, "Mahoz", LangText("District", "מחוז"));
    picker(Grp, "Grp", LangText("Top Project", "פרויקט על"));
    layout->addStretch();
    Month->OnChange = [this](TNukMonth &) {
        if (OnMonthChange)
            OnMonthChange();
    };
}

void TCompanyFilterBar::LoadPickers()
{
    // Clearing and refilling moves each picker back to "<All>" without calling OnFilterChange, so
    // a caller that needs the views to follow must reopen them itself.
    m_loading = true;
    fill(Hevra, m_dm.Tb_HavarotAll, "Hevra", "Name");
    fill(Mahoz, m_dm.Tb_MehozotAll, "Mahoz", "Teur");
    fill(Grp, m_dm.Tb_PrGrpsAll, "Grp", "Teur");
    m_loading = false;
}

// The values go in by position: company, district, top project. A picker with no entries yet gives
// an invalid value, the same as "<All>".
TDM_tkz::TCompanyFilter TCompanyFilterBar::Filter() const
{
    return {Hevra->currentData(), Mahoz->currentData(), Grp->currentData()};
}

QDateTime TCompanyFilterBar::WorkMonth() const { return QDateTime(Month->asDateTime(), QTime(0, 0)); }
