/*
 * Shows one supplier row in read-only boxes. The constructor writes the query and creates the
 * boxes, keeping each in Boxes under the name of its column; OpenSupplier and showEvent then fill
 * them by looking up that name in the row. A new box therefore needs a column of the same name in
 * the SELECT.
 */
#include "SpkForm.h"

#include "core/data/Query.h"
#include "platform/db/Field.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace OrdersProgram {

namespace {

// Builds one contact column, for example "(CASE WHEN SpkToSpkHH.Spk IS NULL THEN Spk.Email ELSE
// SpkToSpkHH.Email END) as Email". The test is on the joined row and not on the value, so a
// company row with an empty e-mail shows an empty box and not the supplier's e-mail.
QString contactColumn(const char *name)
{
    return QStringLiteral("(CASE WHEN SpkToSpkHH.Spk IS NULL THEN Spk.%1 ELSE SpkToSpkHH.%1 END) as %1")
        .arg(QLatin1String(name));
}

} // namespace

TSpkForm::TSpkForm(const QString &databaseName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SpkForm"));
    setWindowTitle(QStringLiteral("פרטי ספק"));
    setLayoutDirection(Qt::RightToLeft);
    Tb_Spk = new TQuery(this);
    Tb_Spk->setObjectName(QStringLiteral("Tb_Spk"));
    Tb_Spk->DatabaseName = databaseName;
    Tb_Spk->SetReadOnlySet(true);
    QStringList contacts;
    for (const char *c : {"Contact", "ContactTel", "ContactFax", "ContactPele", "Email"})
        contacts << contactColumn(c);
    // The outer joins keep a supplier that has no row in the other tables. SpkMoadaf is cut to
    // distinct suppliers first, so several rows there cannot multiply the card's row.
    Tb_Spk->SetSQL({QStringLiteral("SELECT Spk.Spk,Spk.Name,Spk.Addr,Spk.City,Spk.TD,Spk.Mikud,Spk.Tel1,Spk.Tel2,"
                                   "Spk.Tel3,Spk.Fax1,Spk.Fax2,Spk.Pele,"),
                    contacts.join(QLatin1Char(',')) + QLatin1Char(','),
                    QStringLiteral("Spk.WWW,SpkToSpkHH.SpkHH,SpkToSpkHH.SpkNuk,SpkToSpkHH.TTS,SpkToSpkHH.Pnimi,"
                                   "CAST(CASE WHEN SpkMoadaf.Spk IS NULL THEN 0 ELSE 1 END AS smallint) as Moadaf FROM"),
                    QStringLiteral("Spk LEFT OUTER JOIN SpkToSpkHH ON (Spk.Spk=SpkToSpkHH.Spk)"),
                    QStringLiteral("LEFT OUTER JOIN (SELECT DISTINCT Spk FROM SpkMoadaf) SpkMoadaf ON (Spk.Spk=SpkMoadaf.Spk)"),
                    QStringLiteral("WHERE Spk.Spk=:Spk")});
    // The list above has six lines, 0 to 5, and no ORDER BY; 6 is the position just after WHERE.
    Tb_Spk->OrederByLineNum = 6;

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // One string serves as object name, column name and key in Boxes, so the three cannot drift
    // apart.
    auto box = [this](QFormLayout *into, const char *column, const char *label) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(column));
        e->setReadOnly(true);
        into->addRow(QString::fromUtf8(label), e);
        Boxes.insert(QLatin1String(column), e);
    };
    box(form, "Spk", "ספק");
    box(form, "Name", "שם");
    box(form, "Addr", "כתובת");
    box(form, "City", "עיר");
    box(form, "TD", "ת.ד.");
    box(form, "Mikud", "מיקוד");
    box(form, "Tel1", "טלפון 1");
    box(form, "Tel2", "טלפון 2");
    box(form, "Tel3", "טלפון 3");
    box(form, "Fax1", "פקס 1");
    box(form, "Fax2", "פקס 2");
    box(form, "Pele", "נייד");
    box(form, "WWW", "אתר");
    layout->addLayout(form);
    auto *group = new QGroupBox(QStringLiteral("איש קשר"), this);
    auto *contact = new QFormLayout(group);
    box(contact, "Contact", "שם");
    box(contact, "ContactTel", "טלפון");
    box(contact, "ContactFax", "פקס");
    box(contact, "ContactPele", "נייד");
    box(contact, "Email", "דואר אלקטרוני");
    layout->addWidget(group);
    BitBtn1 = new QPushButton(QStringLiteral("סגור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    layout->addWidget(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TSpkForm::OpenSupplier(int spk)
{
    Tb_Spk->Close();
    Tb_Spk->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    Tb_Spk->Open();
    // When the supplier is not found each box is emptied, so the card never keeps the details of
    // the supplier shown before.
    for (auto it = Boxes.cbegin(); it != Boxes.cend(); ++it)
        it.value()->setText(Tb_Spk->RecordCount() ? Tb_Spk->FieldByName(it.key()).AsString() : QString());
}

void TSpkForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Serves a caller that opened Tb_Spk itself without OpenSupplier. With the query closed the
    // boxes stay as they are.
    if (Tb_Spk->Active())
        for (auto it = Boxes.cbegin(); it != Boxes.cend(); ++it)
            it.value()->setText(Tb_Spk->RecordCount() ? Tb_Spk->FieldByName(it.key()).AsString() : QString());
}

} // namespace OrdersProgram
