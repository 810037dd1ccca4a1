/*
 * Takes the description, unit, price and optional quantity, and checks them before the wizard may
 * finish. Reset must run first, because it decides whether the contract works by spaces, and both
 * Quantity and NextClick depend on that. Price and Quantity read the boxes afresh at each call and
 * parse them with the same helper as the checks.
 */
#include "NewSa4.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <cmath>

namespace {

// A number in the user's notation or the plain one.
std::optional<double> number(const QString &typed)
{
    // The user's locale is tried first, so with a decimal comma "2,5" gives 2.5; the C locale is
    // the fallback.
    const QString text = typed.trimmed();
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    if (!ok)
        v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QLineEdit *labelled(QWidget *parent, const char *name, const QString &label, int y, QLabel **labelOut = nullptr)
{
    auto *text = new QLabel(label, parent);
    text->setGeometry(330, y, 110, 24);
    if (labelOut)
        *labelOut = text;
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(80, y, 246, 24);
    return edit;
}

} // namespace

TNewSa4::TNewSa4(TDM &dm, QWidget *parent) : TNewSa(dm, QStringLiteral("שלב 4 : סיום"), parent)
{
    setObjectName(QStringLiteral("NewSa4"));
    SpeedButton1->setText(QStringLiteral("סיום"));
    Memo1 = labelled(this, "Memo1", QStringLiteral("תאור הסעיף"), Top);
    auto *unit = new QLabel(QStringLiteral("יחידת מידה"), this);
    unit->setGeometry(330, Top + 40, 110, 24);
    NukListBoxNoDb1 = new TNukListBoxNoDb(this);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    NukListBoxNoDb1->SetLookupDataset(dm.Tb_Ym);
    NukListBoxNoDb1->LookupCod = QStringLiteral("Ym");
    NukListBoxNoDb1->LookupTeur = QStringLiteral("Teur");
    NukListBoxNoDb1->SetLookupField(QStringLiteral("Teur"));
    NukListBoxNoDb1->setGeometry(80, Top + 40, 246, 24);
    Edit1 = labelled(this, "Edit1", QStringLiteral("מחיר"), Top + 80);
    Edit2 = labelled(this, "Edit2", QStringLiteral("כמות"), Top + 120, &Label5);
    for (QLineEdit *e : {Edit1, Edit2})
        e->setLayoutDirection(Qt::LeftToRight);
}

void TNewSa4::Reset()
{
    Memo1->clear();
    NukListBoxNoDb1->ClearSilently();
    Edit1->clear();
    Edit2->clear();
    // Kept for the whole run: with spaces the single quantity is hidden here and ignored in
    // Quantity() and NextClick().
    m_spaces = m_dm.IsSpaceContract(0);
    Label5->setVisible(!m_spaces);
    Edit2->setVisible(!m_spaces);
}

double TNewSa4::Price() const
{
    // Text that is not a number counts as 0 here; NextClick refuses it, so that 0 does not come
    // from a finished step.
    return number(Edit1->text()).value_or(0);
}

// No value can mean a contract by spaces, an empty box or text that is not a number; NextClick
// tells the last case apart and refuses it.
std::optional<double> TNewSa4::Quantity() const
{
    if (m_spaces || Edit2->text().trimmed().isEmpty())
        return std::nullopt;
    return number(Edit2->text());
}

void TNewSa4::NextClick()
{
    AbortWithMsg(Memo1->text().trimmed().isEmpty(), QStringLiteral("חובה להזין תאור סעיף"));
    AbortWithMsg(NukListBoxNoDb1->text().trimmed().isEmpty(), QStringLiteral("חובה להזין יחידת מידה"));
    const std::optional<double> price = number(Edit1->text());
    AbortWithMsg(!price, QStringLiteral("חובה להזין מחיר סעיף (מספר)"));
    const bool quantityGiven = !m_spaces && !Edit2->text().trimmed().isEmpty();
    const std::optional<double> quantity = quantityGiven ? number(Edit2->text()) : std::nullopt;
    AbortWithMsg(quantityGiven && !quantity, QStringLiteral("כמות סעיף - מספר בלבד"));
    // The sign rules need an amount, so an item without a quantity skips them, as does any item
    // when IsCustomer1830 answers true.
    if (!quantity || IsCustomer1830(m_dm.DB))
        return;
    const double amount = *quantity * *price;
    const int kind = Kind ? Kind() : 1;
    // The sign of the product counts, not that of the price: 2 at -50 gives -100, refused for kind
    // 2 and accepted for kind 5, while -2 at -50 gives 100 and the reverse. An amount of 0 passes
    // both tests.
    AbortWithMsg(kind == 2 && amount < 0,
                 LangText("Exceptional item must be positive. ",
                          "סעיף חריג חייב להיות חיובי. הגדר סעיף מסוג קיזוז עבור סעיף שלילי."));
    AbortWithMsg(kind == 5 && amount > 0, LangText("Offset item must be negative.", "סעיף קיזוז חייב להיות שלילי."));
}
