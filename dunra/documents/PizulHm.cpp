/*
 * Runs a dialog that asks for a target project and a quantity factor, then copies the invoice
 * inside the database with two INSERT ... SELECT statements. Execute takes the source key from the
 * current row of Tb_Hm2 and passes it with the dialog's answers to CopyInvoice, which needs no
 * dialog of its own. The column lists are read from the database at run time, so a column added to
 * Hm or HmDet is copied unchanged unless a rule in CopyInvoice matches its name. The OK button
 * accepts only after ParseFactor has passed and a project is chosen, and Execute relies on that.
 */
#include "PizulHm.h"

#include "DM.h"
#include "DunraUi.h"
#include "InvoiceRules.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/QueryFactory.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace Dunra {

namespace {

// The name is lowered because PostgreSQL stores unquoted table names in lower case. It is spliced
// into the text, so pass a fixed table name, as the two calls in CopyInvoice do. A table not in
// the current schema gives an empty list.
QStringList columnsOf(TDM &dm, const char *table)
{
    auto q = NewSpeedQuery(dm.DB);
    q->SQL << QStringLiteral("SELECT column_name AS c FROM information_schema.columns WHERE "
                             "table_schema=current_schema() AND table_name=") +
                  QStringLiteral("'") + QString::fromLatin1(table).toLower() +
                  QStringLiteral("' ORDER BY ordinal_position");
    q->Open();
    QStringList columns;
    for (; !q->Eof(); q->Next())
        columns << q->FieldByName(QStringLiteral("c")).AsString();
    return columns;
}

} // namespace

TPizulHm::TPizulHm(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("PizulHm"));
    setWindowTitle(QStringLiteral("פיצול חשבונית"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    NukListBoxNoDb1 = new QComboBox(this);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    NukListBoxNoDb1->setMinimumWidth(250);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    form->addRow(QStringLiteral("העתקה לפרויקט"), NukListBoxNoDb1);
    form->addRow(QStringLiteral("מקדם העתקה לכמויות"), Edit1);
    layout->addLayout(form);
    CheckBox1 = new QCheckBox(QStringLiteral("עבור לחשבונית החדשה "), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    layout->addWidget(CheckBox1);
    auto *buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setDefault(true);
    BitBtn3 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    layout->addLayout(buttons);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    // A refused factor keeps the dialog open with the focus back on its box. The index is below 0
    // when the project list is empty; the click then does nothing.
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        double factor = 0;
        if (!ParseFactor(Edit1->text(), factor)) {
            m_dm.Ui().ShowMessage(LangText("The quantity factor must be a number greater than 0.",
                                           "מקדם ההעתקה חייב להיות מספר גדול מ-0."));
            Edit1->setFocus();
            return;
        }
        if (NukListBoxNoDb1->currentIndex() < 0)
            return;
        accept();
    });
}

bool TPizulHm::ParseFactor(const QString &text, double &factor)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]+([.,][0-9]+)?$|^[.,][0-9]+$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return false;
    bool ok = false;
    factor = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(factor) && factor > 0;
}

void TPizulHm::CopyInvoice(TDM &dm, const QString &pr, int spk, const QString &hm, const QString &toPr,
                           double factor, const QString &sourceProjectName)
{
    // Target columns named, values from the stored source rows.
    const QStringList cleared{"tareishur", "usermeasher", "movedtohhkizuztar", "movedtohhtar"};
    const QStringList zero{"wasmovedtohhkizuz", "movetohhkizuz", "wasmovedtohh", "movetohh"};
    QStringList headerValues;
    const QStringList header = columnsOf(dm, "Hm");
    // Each column adds exactly one value, so header and headerValues stay aligned by position; a
    // branch that added none would shift the values after it. For example pr becomes :ToPr,
    // tar_htm1 becomes NULL and movetohh becomes 0, while spk and hm reach the last branch and
    // keep the source's values.
    for (const QString &c : header) {
        const QString l = c.toLower();
        if (l == QLatin1String("pr"))
            headerValues << QStringLiteral(":ToPr");
        else if (l == QLatin1String("rem"))
            headerValues << QStringLiteral(":Rem");
        else if (cleared.contains(l) || QRegularExpression(QStringLiteral("^(tar_htm|user_htm|htm)[1-9]$")).match(l).hasMatch())
            headerValues << QStringLiteral("NULL");
        else if (zero.contains(l))
            headerValues << QStringLiteral("0");
        else
            headerValues << c;
    }
    QStringList lineValues;
    const QStringList lines = columnsOf(dm, "HmDet");
    // Columns starting with "kam" are scaled, including ones added later; forcedkam needs its own
    // test because it lacks that prefix. With a factor of 0.5 a stored 10 becomes 5, and a Null
    // stays Null.
    for (const QString &c : lines) {
        const QString l = c.toLower();
        if (l == QLatin1String("pr"))
            lineValues << QStringLiteral(":ToPr");
        else if (l.startsWith(QLatin1String("kam")) || l == QLatin1String("forcedkam"))
            lineValues << QStringLiteral(":Fac*") + c;
        else
            lineValues << c;
    }
    // Sets the parameters both statements share: Pr, Spk and Hm find the source rows, ToPr goes
    // into the new ones. Rem and Fac are set apart because each occurs in one statement only.
    auto bind = [&](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q.ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        q.ParamByName(QStringLiteral("Hm")).SetAsString(hm);
        q.ParamByName(QStringLiteral("ToPr")).SetAsString(toPr);
    };
    DbTransaction transaction(RequireConnection(dm.DB));
    auto q = NewSpeedQuery(dm.DB);
    q->SQL << QStringLiteral("INSERT INTO Hm (") + header.join(QLatin1Char(',')) + QLatin1Char(')')
           << QStringLiteral("SELECT ") + headerValues.join(QLatin1Char(',')) + QStringLiteral(" FROM Hm")
           << QStringLiteral("WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    bind(*q);
    // This text replaces the source's remark in the copy; it is not appended to it.
    q->ParamByName(QStringLiteral("Rem"))
        .SetAsString(QStringLiteral("הועתק מפרויקט ") + sourceProjectName + QStringLiteral(" - לא לתשלום"));
    q->ExecSQL();
    auto d = NewSpeedQuery(dm.DB);
    d->SQL << QStringLiteral("INSERT INTO HmDet (") + lines.join(QLatin1Char(',')) + QLatin1Char(')')
           << QStringLiteral("SELECT ") + lineValues.join(QLatin1Char(',')) + QStringLiteral(" FROM HmDet")
           << QStringLiteral("WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    bind(*d);
    d->ParamByName(QStringLiteral("Fac")).SetAsFloat(factor);
    d->ExecSQL();
    transaction.commit();
}

// False means there was no current invoice or the user cancelled. Tb_Pr2 is opened when needed,
// and filling the list leaves it at its end.
bool TPizulHm::Execute()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    if (!hm.Active() || hm.IsEmpty())
        return false;
    TNukTable &projects = *m_dm.Tb_Pr2;
    if (!projects.Active())
        projects.Open();
    NukListBoxNoDb1->clear();
    // The user sees code and description, but the bare code is kept as the item's data, which
    // becomes toPr below.
    for (projects.First(); !projects.Eof(); projects.Next()) {
        const QString code = projects.FieldByName(QStringLiteral("Pr")).AsString();
        if (!code.isEmpty())
            NukListBoxNoDb1->addItem(code + QStringLiteral(" - ") + projects.FieldByName(QStringLiteral("Teur")).AsString(),
                                     code);
    }
    if (exec() != QDialog::Accepted)
        return false;
    double factor = 0;
    // The result can be ignored: the OK button has already passed this same text through
    // ParseFactor.
    ParseFactor(Edit1->text(), factor);
    // The key is copied into locals before the copy is opened, since opening it moves Tb_Hm2 off
    // the source row.
    const QString pr = hm.FieldByName(QStringLiteral("Pr")).AsString();
    const int spk = int(hm.FieldByName(QStringLiteral("Spk")).AsInteger());
    const QString number = hm.FieldByName(QStringLiteral("Hm")).AsString();
    const QString toPr = NukListBoxNoDb1->currentData().toString();
    CopyInvoice(m_dm, pr, spk, number, toPr, factor, hm.FieldByName(QStringLiteral("LookPr")).AsString());
    if (CheckBox1->isChecked())
        m_dm.Invoices->OpenSingleInvoice(toPr, spk, number);
    return true;
}

} // namespace Dunra
