/*
 * Keeps one process-wide choice between Hebrew and English and applies it to texts, Qt's own
 * dialogs and the geometry of forms. LoadInterfaceLanguage reads the stored setting into
 * HebrewInterface, which LangText, LangCode and TrailingPanelLeft consult at each call, so it has
 * to run before texts are built. SwitchInterfaceLanguage writes only the setting, and the flag
 * follows at the next load. The layout helpers work on widgets at fixed positions;
 * ApplyLeftToRightLayout skips whatever isPlacedByQt reports as managed elsewhere.
 */
#include "MultiLanguage.h"

#include "core/data/Database.h"
#include "platform/base/Settings.h"

#include <QFrame>
#include <QGroupBox>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QTranslator>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

bool HebrewInterface = true;

namespace {

// QPointer turns null by itself when the database object is deleted, so LanguageDatabase then
// returns null instead of a dangling pointer.
QPointer<TDatabase> &languageDatabaseSlot()
{
    static QPointer<TDatabase> database;
    return database;
}

} // namespace

void SetLanguageDatabase(TDatabase *database)
{
    languageDatabaseSlot() = database;
}

TDatabase *LanguageDatabase()
{
    return languageDatabaseSlot().data();
}

QString LangText(const QString &english, const QString &hebrew)
{
    return HebrewInterface ? hebrew : english;
}

int LangCode()
{
    return HebrewInterface ? 1 : 2;
}

QString AllItemsText()
{
    return LangText("<All>", "<כולם>");
}

void LoadInterfaceLanguage(const QString &subKey)
{
    HebrewInterface =
        NukSettings::value(subKey, QStringLiteral("IsEngVer")).toString() != QLatin1String("1");
    // Layout direction belongs to QGuiApplication: with a console application, or before an
    // application object exists, the cast gives null and this step is left out.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    InstallQtTranslations();
}

bool InstallQtTranslations()
{
    static QTranslator *translator = nullptr;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (!translator)
        translator = new QTranslator(app);
    // The one translator is taken out first, so a second call neither installs it twice nor leaves
    // Hebrew active after a change to English.
    QCoreApplication::removeTranslator(translator);
    if (!HebrewInterface)
        return false;
    // qt_he bundles qtbase_he (the dialogs and the standard buttons).
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qt_he"), folder) && !translator->load(QStringLiteral("qtbase_he"), folder))
        return false;
    return QCoreApplication::installTranslator(translator);
}

void SwitchInterfaceLanguage(const QString &subKey)
{
    // HebrewInterface itself stays as it is, so a second call in the same run stores the same
    // value again rather than switching back.
    NukSettings::setValue(subKey, QStringLiteral("IsEngVer"),
                          HebrewInterface ? QStringLiteral("1") : QStringLiteral("0"));
    QMessageBox::information(QApplication::activeWindow(), QString(),
                             LangText("Changes Will Take Place After Restarting The Program",
                                      "עדכון שפת הממשק דורשת הפעלה חוזרת של היישום"));
}

namespace {

// True when something other than our code places the widget: a layout or
// the composite widget it belongs to.
bool isPlacedByQt(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!parent || w->isWindow())
        return true;
    if (parent->layout() && parent->layout()->indexOf(const_cast<QWidget *>(w)) >= 0)
        return true;
    if (parent->layout()) {
        // Nested layouts: look through the parent's layout tree.
        QList<QLayout *> pending{parent->layout()};
        while (!pending.isEmpty()) {
            QLayout *l = pending.takeLast();
            for (int i = 0; i < l->count(); ++i) {
                QLayoutItem *item = l->itemAt(i);
                if (item->widget() == w)
                    return true;
                if (item->layout())
                    pending << item->layout();
            }
        }
    }
    // Only children of plain containers stand where the designer put them;
    // composite widgets (combo boxes, scroll areas, tab widgets, splitters)
    // place their own parts.
    const QMetaObject *mo = parent->metaObject();
    // The metaobject comparisons match QWidget and QFrame exactly: a subclass with its own
    // metaobject, such as QScrollArea, is no container here, while a subclass of QGroupBox is.
    const bool container = (parent->isWindow() && !parent->inherits("QMainWindow")) || mo == &QWidget::staticMetaObject
                           || mo == &QFrame::staticMetaObject || qobject_cast<const QGroupBox *>(parent);
    return !container || parent->objectName().startsWith(QLatin1String("qt_"))
           || w->objectName().startsWith(QLatin1String("qt_"));
}

} // namespace

void ApplyLeftToRightLayout(QWidget *form)
{
    if (!form)
        return;
    form->setLayoutDirection(Qt::LeftToRight);
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (isPlacedByQt(w))
            continue;
        // Both values are relative to w's own parent, so the order of the widgets does not matter.
        // In a parent 400 wide, x 10 and width 100 give 400 - 10 - 100 = 290; a second run would
        // give 10 again, so call this once per form.
        const int parentWidth = w->parentWidget()->width();
        w->move(parentWidth - w->x() - w->width(), w->y());
    }
}

Qt::Alignment MirroredAlignment(Qt::Alignment alignment)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    Qt::Alignment out = alignment & ~Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignLeft)
        out |= Qt::AlignRight;
    else if (horizontal & Qt::AlignRight)
        out |= Qt::AlignLeft;
    else
        out |= horizontal;
    return out;
}

namespace {

void setLabelText(QLabel *label, const QString &text)
{
    label->setText(text);
    // An absolutely placed label sizes itself to its text, as designed.
    const QWidget *parent = label->parentWidget();
    if (!parent || !parent->layout())
        label->adjustSize();
}

} // namespace

void SetLabelCaption(QLabel *label, const QString &text)
{
    const int left = label->x();
    setLabelText(label, text);
    label->move(left, label->y());
}

void SetLabelCaptionKeepRight(QLabel *label, const QString &text)
{
    // The right edge must be read before the new text changes the width: x 100 and width 50 give
    // 150, and with a new width of 80 the label moves to x 70.
    const int right = label->x() + label->width();
    setLabelText(label, text);
    label->move(right - label->width(), label->y());
}

int TrailingPanelLeft()
{
    if (HebrewInterface)
        return 0;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}
