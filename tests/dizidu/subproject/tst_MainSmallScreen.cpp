// The sub-project window on a screen narrower than its top bar (the
// offscreen platform's own 800×600): the window fits the screen, nothing in
// it asks for more, and what does not fit across is reached by scrolling,
// the top bar included.
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/Main.h"
#include "dizidu/subproject/PageControl.h"
#include "tests/support/QuietMain.h"
#include "tests/support/AllRights.h"

#include "business/CustomerNumber.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/login/ErrorMsg.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

namespace {

} // namespace

// Runs one test body once per interface language. Each run builds its own database, window and
// data module, and the module is reached through the global DM, so a run that reaches its end
// clears DM for the next.
class tst_MainSmallScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
    }

    void fitsANarrowScreen_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hebrew") << false;
        QTest::newRow("English") << true;
    }
    void fitsANarrowScreen()
    {
        QFETCH(bool, english);
        // The language flag and the layout direction are process-wide. Both are set on each row
        // before the window is built, or the English row would start with what the Hebrew row
        // left.
        HebrewInterface = !english;
        QApplication::setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
        ClearParamOverrides();
        ResetSchemaVersionCache();
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','בניין מגורים',1,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,IsSp,B2B,Hoz_TTS_Ahuz) "
                               "VALUES ('12','0001',0,'עבודות שלד','קבלן א',3,0,0,0,100)"));
        ResetCustomerNumberCache();
        // The driver, rights and index are declared before the window, which is given pointers to
        // the last two. Locals are destroyed in reverse order, so they outlive it even when a
        // failed check returns early.
        ModalDriver driver;
        AllRights rights;
        OfflineIndexService index;
        auto main = std::make_unique<QuietMain>();
        main->RunsMessageLoop = false;
        main->SetRightsContext(&rights);
        main->SetIndexServiceClient(&index);
        DM = new TDM(*main);
        DM->DataModuleCreate();
        main->FormCreate();
        main->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QApplication::processEvents();

        const QRect screen = main->screen()->availableGeometry();
        // A precondition: on a wide screen the bar could fit, and the scrolling checks below would
        // fail for no fault of the window.
        QVERIFY2(screen.width() < 1100, "the offscreen platform's own screen is meant");
        const QSize min = main->minimumSizeHint();
        QVERIFY2(min.width() <= screen.width() && min.height() <= screen.height(),
                 qPrintable(QStringLiteral("minimum %1x%2 on %3x%4").arg(min.width()).arg(min.height())
                                .arg(screen.width()).arg(screen.height())));
        QVERIFY(screen.contains(main->frameGeometry()));
        // The top bar keeps its size and is reached by scrolling across.
        QScrollBar *across = main->PageArea->horizontalScrollBar();
        QVERIFY(across->isVisible());
        QVERIFY(main->Panel1->width() > screen.width());
        // Each end of the bar comes into view at one end of the scroll.
        for (QWidget *w : {static_cast<QWidget *>(main->NukListBoxNoDb1), static_cast<QWidget *>(main->SpeedButton6)}) {
            bool seen = false;
            // Both ends are tried because the layout direction decides which end shows which
            // control. One sighting is enough.
            for (int value : {across->minimum(), across->maximum()}) {
                across->setValue(value);
                QApplication::processEvents();
                // The control's rectangle in window coordinates. It must lie wholly inside the
                // window, so a button cut by the edge does not count: at x 780 and 40 wide, it
                // ends beyond an 800 wide window.
                const QRect r(w->mapTo(main.get(), QPoint()), w->size());
                seen = seen || main->rect().contains(r);
            }
            QVERIFY2(seen, qPrintable(w->objectName()));
        }
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(QLatin1Char('\n'))));
        // The window is destroyed here, not at the end of the scope, so that it goes while DM
        // still exists.
        main.reset();
        delete DM;
        DM = nullptr;
    }
};

QTEST_MAIN(tst_MainSmallScreen)
#include "tst_MainSmallScreen.moc"
