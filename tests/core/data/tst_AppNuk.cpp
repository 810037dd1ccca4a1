/*
 * Checks that deactivation destroys the help hint registered with the application object, first by
 * calling AppDeactivate directly, then through Qt's applicationStateChanged signal.
 */
#include "core/data/AppNuk.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

// The application object's deactivation handler.
class tst_AppNuk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { DestroyAppObject(); }
    void deactivationFreesTheHelpHint();
};

void tst_AppNuk::deactivationFreesTheHelpHint()
{
    TAppNuk *app = AppObject();
    // Nothing open: nothing to do.
    app->AppDeactivate();
    QCOMPARE(app->HelpHintWindow(), nullptr);

    QWidget edit;
    // QPointer turns null when its widget is destroyed, so the checks can tell a freed hint from a
    // hidden one.
    QPointer<QWidget> hint = new QWidget(&edit, Qt::ToolTip);
    app->SetHelpHintWindow(hint);
    QCOMPARE(app->HelpHintWindow(), hint.data());
    app->AppDeactivate();
    QVERIFY(hint.isNull());
    QCOMPARE(app->HelpHintWindow(), nullptr);

    // The application losing the focus runs the handler.
    hint = new QWidget(nullptr, Qt::ToolTip);
    app->SetHelpHintWindow(hint);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // Becoming active must leave the hint alive; the change to inactive frees it.
    QVERIFY(!hint.isNull());
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    QVERIFY(hint.isNull());
}

QTEST_MAIN(tst_AppNuk)
#include "tst_AppNuk.moc"
