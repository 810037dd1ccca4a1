/*
 * Adds the support entries to a menu and carries them out when chosen. The settings they need are
 * read at the click, not while the menu is built, and the mail, remote connection and ticket items
 * do nothing when theirs is empty. Each action runs inside one shared wrapper that deals with its
 * exceptions. The font item keeps its choice in the DMS registry values, then passes it to the
 * open windows.
 */
#include "GridSupportMenu.h"

#include "core/data/ErrorTranslation.h"
#include "core/dms/DmsLib.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/ProgramUpdate.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString support(const char *key)
{
    return NukSettings::value(QStringLiteral("Support"), QString::fromLatin1(key)).toString().trimmed();
}

void openAddress(const QString &address)
{
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

} // namespace

void ChooseApplicationFont(QWidget *parent)
{
    // Only the digits of the stored size count, so "12 pt" gives 12. With no digits or a zero, the
    // font keeps its default point size.
    QString sizeText = ReadDmsRegistryValue(QStringLiteral("NonDmsAppFontSize"));
    sizeText.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    QFont initial(ReadDmsRegistryValue(QStringLiteral("NonDmsAppFontName")));
    if (sizeText.toInt() > 0)
        initial.setPointSize(sizeText.left(4).toInt());
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return;
    WriteDmsRegistryValue(QStringLiteral("NonDmsAppFontName"), font.family());
    WriteDmsRegistryValue(QStringLiteral("NonDmsAppFontSize"), QString::number(font.pointSize()));
    for (QWidget *w : QApplication::topLevelWidgets())
        SetControlFont(w, font.family(), font.pointSize());
}

QMenu *AddSupportMenu(QMenu *menu, QWidget *window, bool english)
{
    auto text = [english](const char *en, const char *he) {
        return english ? QString::fromUtf8(en) : QString::fromUtf8(he);
    };
    // Connects an item with window as context, so the connection ends with the window and the
    // captured pointer isn't used after it. NukAbort ends the action without a message. Other
    // standard exceptions are handled here because Qt doesn't support throwing out of a slot.
    auto act = [window](QMenu *m, const QString &caption, std::function<void()> fn) {
        QAction *a = m->addAction(caption);
        QObject::connect(a, &QAction::triggered, window, [window, fn] {
            try {
                fn();
            } catch (const NukAbort &) {
            } catch (const std::exception &e) {
                AppException(window->objectName(), e);
            }
        });
        return a;
    };
    QMenu *links = menu->addMenu(text("Support", "קישורים"));
    act(links, QStringLiteral("Microsoft Office Database Engine Redistributable"),
        [] { openAddress(support("DownloadFolder") + QStringLiteral("/AccessDatabaseEngine.exe")); });
    act(menu, QStringLiteral("עדכון יישומים"), [] { UpdateProgramFiles(); });
    act(menu, text("Send Email to Nuk Systems", "שלח אימייל לנוק מערכות"), [] {
        const QString mailbox = support("Mailbox");
        if (!mailbox.isEmpty())
            QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + mailbox));
    });
    menu->addSeparator();
    act(menu, text("Remote Connection", "התחברות מרחוק"), [] { openAddress(support("RemoteConnectionPage")); });
    act(menu, text("Application font", "פונט יישום"), [window] { ChooseApplicationFont(window); });
    act(menu, text("Open ticket", "תמיכה ושרות"), [] {
        const QString host = NukSettings::value(QStringLiteral("WebFileStore"), QStringLiteral("Host")).toString().trimmed();
        if (!host.isEmpty())
            openAddress(QStringLiteral("https://") + host + QStringLiteral("/HTML/Ticket.html?id=888"));
    });
    return links;
}
