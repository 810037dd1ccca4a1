/*
 * Builds a small right-to-left dialog of centred labels above an OK button. The maker's name and
 * phone come from the settings at construction, so a later change shows only in a new dialog; the
 * other texts are fixed.
 */
#include "AboutForm.h"

#include "platform/base/Settings.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace OrdersProgram {

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setLayoutDirection(Qt::RightToLeft);
    const QString maker = NukSettings::value(QStringLiteral("About"), QStringLiteral("MakerName")).toString();
    const QString phone = NukSettings::value(QStringLiteral("About"), QStringLiteral("MakerPhone")).toString();
    // Without a maker's name the dash is left out as well.
    setWindowTitle(QStringLiteral("מערכת רכש") + (maker.isEmpty() ? QString() : QStringLiteral(" - ") + maker));
    auto *layout = new QVBoxLayout(this);
    // Adds each label to the layout at once, so the order of the calls below is the order on
    // screen.
    auto label = [&](const QString &text, const char *name) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
        return l;
    };
    ProductName = label(QStringLiteral("מערכת רכש"), "ProductName");
    // Starts from the label's own font, so the family stays and just size and weight change: 9
    // points become 15.
    QFont big = ProductName->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    ProductName->setFont(big);
    Version = label(QStringLiteral("גירסה 1.0.1"), "Version");
    Comments = label(QStringLiteral("המתן מאתחל מערכת..."), "Comments");
    Maker = label(maker + (phone.isEmpty() ? QString() : QStringLiteral("  ") + phone), "Maker");
    OKButton = new QPushButton(QStringLiteral("אישור"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    layout->addWidget(OKButton, 0, Qt::AlignCenter);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace OrdersProgram
