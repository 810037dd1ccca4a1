// The approval rounds on real schemas: the stations an action signs, skips
// or clears, its refusals, its log row and the object's status; two
// approvers on two connections; the expense write-back inside the action.
#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/business/ApprovalTestUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/SecurityForm.h"

#include <QtTest>

using namespace ApprovalFixture;

namespace {

// The engine's answer to an action on a row that somebody else has changed since it was opened;
// twoApprovers expects it as the second user's one message.
const QString kChanged = QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית.");

// Runs one action as the user; true when it was carried out.
bool act(TApprovalEngine &engine, TQuery &row, const QString &user, const QString &action, int kind = 1)
{
    // The engine's calls take no user name, so the acting user is handed over through the shared
    // SecurityForm. The name stays there after the call until the next action sets another.
    SecurityForm->UserName = user;
    try {
        if (action == QLatin1String("approve"))
            engine.PerformSignature(row, kind, false, false);
        else if (action == QLatin1String("refuse"))
            engine.PerformSignature(row, kind, true, false);
        else if (action == QLatin1String("hold"))
            engine.Hold(row, kind);
        else if (action == QLatin1String("cancel"))
            engine.CancelRound(row, kind);
        else
            qFatal("unknown action");
    } catch (const NukAbort &) {
        // A refused or cancelled action ends in NukAbort. Other exceptions are not caught here and
        // fail the test, which is why writesTogether, which needs the error's text, calls the
        // engine itself.
        return false;
    }
    return true;
}

// The codes the open row shows, in the same comma form as storedCodes, so that one expected text
// can be compared with both the window's row and the database.
QString rowCodes(const TDataSet &row)
{
    QStringList codes;
    for (int n = 1; n <= 5; ++n)
        codes << QString::number(row.FindField(QStringLiteral("htm%1").arg(n))->AsInteger());
    return codes.join(QLatin1Char(','));
}

} // namespace

// Each test builds its own TestDatabase, so no rows carry over from one to the next. Where an
// action is tested, the order is the same: fill the tables, let the engine read its stations, open
// the row, act, then compare messages, stored codes and log. In the codes 0 is a station not
// signed yet, 1 a signature and 2 a station passed automatically.
class tst_ApprovalEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The expected messages are in Hebrew. The form has to exist before the first action,
        // because act writes the user name into it.
        HebrewInterface = true;
        CreateSecurityForm();
    }
    void cleanupTestCase() { DestroySecurityForm(); }

    // One row for each action on a bill. The setup SQL changes the tables of makeRound before the
    // bill is opened; an empty message means that the action is carried out, and any other text
    // that it is refused with exactly this message. The log column has the form of logRows and is
    // empty when no log row may be written.
    void actions_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("holdAfter");
        QTest::addColumn<int>("approved"); // Meushar after; -1: not looked at
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("log");

        // The flags of an approval in the log: no refusal, no hold, no cancelled round. A refusal
        // starts with 1/0/0, a hold with 0/1/0 and a cancelled round with 1/0/1.
        const QString plain = QStringLiteral("0/0/0/");
        // The one approval fills three stations: 3 gets the user's 1, and 4 and 5 get the
        // automatic 2. No 0 is left, so the bill counts as approved.
        QTest::newRow("approve at 3 of 5 where 4 and 5 are always skipped")
            << 2 << 40000.0 << "1,1,0,0,0" << "UPDATE htmAhraiHH SET Daleg=1 WHERE Tahana IN (4,5)" << "u3" << "approve"
            << "1,1,1,2,2" << 0 << 1 << "" << plain + "u3/הערה";
        QTest::newRow("approve at the last station") << 2 << 40000.0 << "1,1,1,1,0" << "" << "u5" << "approve"
                                                     << "1,1,1,1,1" << 0 << 1 << "" << plain + "u5/הערה";
        // 40,000 is below 50,000, so station 4 gets a 2. Station 5 has no such rule and keeps its
        // 0, which leaves the bill unapproved.
        QTest::newRow("required from 50,000: a bill of 40,000 skips it")
            << 2 << 40000.0 << "1,1,0,0,0" << "UPDATE htmAhraiHH SET NidrashFrom=50000 WHERE Tahana=4" << "u3"
            << "approve" << "1,1,1,2,0" << 0 << 0 << "" << plain + "u3/הערה";
        // The amount is again below the threshold, but with the flag set and bill number 1 the
        // threshold is not applied, so station 4 stays at 0 and must sign.
        QTest::newRow("required from 50,000 but not on the first bill: the first bill needs it")
            << 1 << 40000.0 << "1,1,0,0,0"
            << "UPDATE htmAhraiHH SET NidrashFrom=50000,HitalemMeNidrashInFirstAndLast=1 WHERE Tahana=4" << "u3"
            << "approve" << "1,1,1,0,0" << 0 << 0 << "" << plain + "u3/הערה";
        // The quantity grows from 500 on bill 1 to 1500 on bill 2. The deviation of 1000 equals
        // ForceInStia, which already counts as reached, so Daleg does not skip station 4.
        QTest::newRow("skipped station, deviation reaches its threshold: required")
            << 2 << 40000.0 << "1,1,0,0,0"
            << "UPDATE htmAhraiHH SET Daleg=1,ForceInStia=1000 WHERE Tahana=4;"
               " INSERT INTO ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,BtzBasis) VALUES ('P1','T1',1,'1',2,500),('P1','T1',2,'1',2,1500)"
            << "u3" << "approve" << "1,1,1,0,0" << 0 << 0 << "" << plain + "u3/הערה";
        // The same with 600 on bill 1: the deviation is 900, below 1000, and station 4 is skipped.
        QTest::newRow("skipped station, deviation below its threshold: skipped")
            << 2 << 40000.0 << "1,1,0,0,0"
            << "UPDATE htmAhraiHH SET Daleg=1,ForceInStia=1000 WHERE Tahana=4;"
               " INSERT INTO ctHH_Mdd_Rikuz (Pr,Tpr,Num,Mdd,Sug,BtzBasis) VALUES ('P1','T1',1,'1',2,600),('P1','T1',2,'1',2,1500)"
            << "u3" << "approve" << "1,1,1,2,0" << 0 << 0 << "" << plain + "u3/הערה";
        // Station 2 holds a 2, so nobody there could take the bill back. The return moves on to
        // station 1, whose signature is cleared with the rest.
        QTest::newRow("refuse at 4 returning to 2, signed automatically: back to 1")
            << 2 << 40000.0 << "1,2,1,0,0" << "UPDATE htmAhraiHH SET ReturnToTahana=2 WHERE Tahana=4" << "u4" << "refuse"
            << "0,0,0,0,0" << 0 << 0 << "" << "1/0/0/u4/הערה";
        // Without a ReturnToTahana the refusal of station 3 clears the signature of station 2,
        // which becomes the waiting station again.
        QTest::newRow("own refusal goes back to the last signed station")
            << 2 << 40000.0 << "1,1,0,0,0" << "" << "u3" << "refuse" << "1,0,0,0,0" << 0 << 0 << ""
            << "1/0/0/u3/הערה";
        // Station 5 signs for the waiting station 3, which gets 15 in place of 1. Stations 4 and 5
        // stay unsigned: signing on behalf does not complete the signer's own station.
        QTest::newRow("a later station signs on behalf with AsherKodmim")
            << 2 << 40000.0 << "1,1,0,0,0" << "UPDATE htmAhraiHH SET AsherKodmim=1 WHERE Tahana=5" << "u5" << "approve"
            << "1,1,15,0,0" << 0 << 0 << "" << plain + "u5/הערה";
        // The refusal also names the waiting station and its signer, by FullName and not by user
        // name.
        QTest::newRow("a later station without AsherKodmim") << 2 << 40000.0 << "1,1,0,0,0" << "" << "u5" << "approve"
                                                             << "1,1,0,0,0" << 0 << -1
                                                             << "אין לך הרשאה לאשר קודמים. התחנה הממתינה לחתימה: 3 \"תחנה 3\"; חותמים: User Three." << "";
        // The names are matched without regard to case, while the log keeps the name as it was
        // typed.
        QTest::newRow("a user name typed in capitals is the station's user")
            << 2 << 40000.0 << "1,1,0,0,0" << "" << "U3" << "approve" << "1,1,1,0,0" << 0 << 0 << ""
            << plain + "U3/הערה";
        // The fixture gives this user no station, yet the signature is a plain 1 as if the
        // station's own user had signed.
        QTest::newRow("the superuser signs the current station")
            << 2 << 40000.0 << "1,1,0,0,0" << "" << "sysmastr" << "approve" << "1,1,1,0,0" << 0 << 0 << ""
            << plain + "sysmastr/הערה";
        QTest::newRow("an earlier station cannot approve") << 2 << 40000.0 << "1,1,0,0,0" << "" << "u2" << "approve"
                                                           << "1,1,0,0,0" << 0 << -1 << "אינך מורשה לאשר תחנה זו: תחנתך (2) כבר חתמה. התחנה הממתינה לחתימה: 3 \"תחנה 3\"; חותמים: User Three." << "";
        // The user u9 is added by actions() without a station, so this text differs from the one
        // for a station that has already signed.
        QTest::newRow("a user of no station") << 2 << 40000.0 << "1,1,0,0,0" << "" << "u9" << "approve" << "1,1,0,0,0"
                                              << 0 << -1 << "אינך מורשה חתימה בפרויקט ובסבב חתימות זה. התחנה הממתינה לחתימה: 3 \"תחנה 3\"; חותמים: User Three." << "";
        // Station 2 can no longer take its signature back once station 3 has signed after it.
        QTest::newRow("a station that signed before a later one")
            << 2 << 40000.0 << "1,1,1,0,0" << "" << "u2" << "refuse" << "1,1,1,0,0" << 0 << -1
            << "קיימת חתימה של התחנה הבאה בסבב: תחנה 3 \"תחנה 3\" חתמה אחרי תחנתך (2)." << "";
        // There is no earlier station the bill could go back to.
        QTest::newRow("refusal at the first station") << 2 << 40000.0 << "0,0,0,0,0" << "" << "u1" << "refuse"
                                                      << "0,0,0,0,0" << 0 << -1 << "תחנה ראשונה בסבב." << "";
        QTest::newRow("hold at another station") << 2 << 40000.0 << "1,1,0,0,0" << "" << "u4" << "hold" << "1,1,0,0,0"
                                                 << 0 << -1 << "ניתן לעכב רק בתחנה שהינך אחראי. התחנה הממתינה לחתימה: 3 \"תחנה 3\"; חותמים: User Three." << "";
        // A hold changes no code, only the EikuvHatima flag, and writes its own log row.
        QTest::newRow("hold at the own station") << 2 << 40000.0 << "1,1,0,0,0" << "" << "u3" << "hold" << "1,1,0,0,0"
                                                 << 1 << -1 << "" << "0/1/0/u3/הערה";
        // The setup starts with the hold in place. The release is logged with the same flags as a
        // hold, so the log alone does not tell the two apart.
        QTest::newRow("a second hold releases") << 2 << 40000.0 << "1,1,0,0,0" << "UPDATE ctHH SET EikuvHatima=1"
                                                << "u3" << "hold" << "1,1,0,0,0" << 0 << -1 << "" << "0/1/0/u3/הערה";
        // The flag is cleared by the approval itself, without a separate release, and the log
        // shows a plain approval.
        QTest::newRow("an approval lifts the hold") << 2 << 40000.0 << "1,1,0,0,0" << "UPDATE ctHH SET EikuvHatima=1"
                                                    << "u3" << "approve" << "1,1,1,0,0" << 0 << 0 << ""
                                                    << plain + "u3/הערה";
        QTest::newRow("bill 0") << 0 << 40000.0 << "1,1,0,0,0" << "" << "u3" << "approve" << "1,1,0,0,0" << 0 << -1
                                << "חשבון לא מאושר" << "";
        QTest::newRow("no round type") << 2 << 40000.0 << "1,1,0,0,0" << "UPDATE ctHH SET SugSevev=NULL" << "u3"
                                       << "approve" << "1,1,0,0,0" << 0 << 0 << "לא מוגדר סוג סבב" << "";
        // Being a signer of the round is not enough: u3 has a station but not CancelAllHatimot.
        QTest::newRow("cancel without the right to cancel")
            << 2 << 40000.0 << "1,1,1,1,1" << "" << "u3" << "cancel" << "1,1,1,1,1" << 0 << -1
            << "אינך מורשה לבטל סבב חתימות." << "";
        // The opposite case: the right alone suffices, without a station. The log marks the row
        // both as a refusal and as a cancelled round.
        QTest::newRow("cancel with the right, by a user of no station")
            << 2 << 40000.0 << "1,1,1,1,1" << "UPDATE dbkbl.Users SET CancelAllHatimot=1 WHERE UserName='u9'"
            << "u9" << "cancel" << "0,0,0,0,0" << 0 << 0 << "" << "1/0/1/u9/הערה";
    }
    void actions()
    {
        QFETCH(int, num);
        QFETCH(double, amount);
        QFETCH(QString, codes);
        QFETCH(QString, setup);
        QFETCH(QString, user);
        QFETCH(QString, action);
        QFETCH(QString, after);
        QFETCH(int, holdAfter);
        QFETCH(int, approved);
        QFETCH(QString, message);
        QFETCH(QString, log);

        TestDatabase db;
        makeRound(db, num, codes);
        // Added before the setup runs, because the last data row updates this user and would
        // otherwise change no row.
        db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName) VALUES ('u9')"));
        if (!setup.isEmpty())
            db.exec(setup);
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        // The engine learns its stations from this call, so it comes before the first action. Five
        // are what makeRound puts in.
        QCOMPARE(engine.ReadStationCount(), 5);
        // What the stored row says while the full-approval handler runs.
        QString storedAtHandler;
        // Notes the stored flag and the row's flag at the moment of the call, as "stored/row". The
        // text stays empty when the handler is not called.
        engine.SetBillApprovedHandler([&](TQuery &row) {
            storedAtHandler = db.value(QStringLiteral("SELECT Meushar FROM ctHH WHERE Num=%1").arg(num)).toString()
                              + QLatin1Char('/') + QString::number(row.FieldByName(QStringLiteral("Meushar")).AsInteger());
        });
        // Opened after the setup, so that the row carries what the setup changed, such as a hold
        // or a missing round type.
        auto bill = openBill(num, amount);
        const bool done = act(engine, *bill, user, action);

        // Questions are recorded as messages too, so an unexpected question also fails this
        // comparison.
        QCOMPARE(ui.messages.join(QLatin1Char('|')), message);
        QCOMPARE(done, message.isEmpty());
        QCOMPARE(storedCodes(db, num), after);
        QCOMPARE(rowCodes(*bill), after);
        // The row must not be left in edit mode, after a refusal no less than after a success.
        QCOMPARE(bill->State(), TDataSetState::dsBrowse);
        QCOMPARE(logRows(db), log);
        QCOMPARE(db.value(QStringLiteral("SELECT EikuvHatima FROM ctHH WHERE Num=%1").arg(num)).toInt(), holdAfter);
        // Expected values of -1 leave out both the flag and the handler's note.
        if (approved >= 0) {
            QCOMPARE(db.value(QStringLiteral("SELECT Meushar FROM ctHH WHERE Num=%1").arg(num)).toInt(), approved);
            // The handler runs on a fully approved row before it is stored.
            QCOMPARE(storedAtHandler, approved ? QStringLiteral("0/1") : QString());
        }
        if (done && action != QLatin1String("hold")) {
            // Every station signed today carries the user and the day; the
            // automatic ones no user.
            const int signedToday = db.value(QStringLiteral(
                "SELECT (CASE WHEN Tar_htm3=CURRENT_DATE THEN 1 ELSE 0 END)+(CASE WHEN Tar_htm4=CURRENT_DATE AND User_htm4 IS NULL THEN 1 ELSE 0 END)"
                " FROM ctHH WHERE Num=%1").arg(num)).toInt();
            // Stations 3 and 4 start at 0 and so have no date from makeRound. Station 3 signed now
            // adds 1, and station 4 passed without a user adds 1.
            if (after == QLatin1String("1,1,1,2,2"))
                QCOMPARE(signedToday, 2);
            // LastSeruv has to be today exactly when the codes moved. A null date compares as null
            // and reads as false.
            QCOMPARE(db.value(QStringLiteral("SELECT LastSeruv=CURRENT_DATE FROM ctHH WHERE Num=%1").arg(num)).toBool(),
                     after != codes);
        }
    }

    // A station nobody of the project signs is named as such; with no
    // stations at all the user hears that no round is defined and who
    // defines one, also as the superuser, and nothing is written.
    void refusalsNameTheirReason()
    {
        TestDatabase db;
        makeRound(db, 2, QStringLiteral("1,1,0,0,0"));
        db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName) VALUES ('u9')"));
        // The station remains in the round with an empty user name, so it is the waiting one but
        // has nobody to name.
        db.exec(QStringLiteral("UPDATE htmAhraiHH SET UserName='' WHERE Tahana=3"));
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        engine.ReadStationCount();
        auto bill = openBill(2);
        QVERIFY(!act(engine, *bill, QStringLiteral("u9"), QStringLiteral("approve")));
        QCOMPARE(ui.messages.last(), QStringLiteral("אינך מורשה חתימה בפרויקט ובסבב חתימות זה. התחנה הממתינה לחתימה: 3 "
                                                    "\"תחנה 3\", ואין לה חותם בפרויקט P1."));
        // The switch is global and has to go back to Hebrew, since the checks that follow and the
        // later tests compare Hebrew texts. The station's own name comes from the database and
        // stays Hebrew in the English sentence.
        HebrewInterface = false;
        QVERIFY(!act(engine, *bill, QStringLiteral("u9"), QStringLiteral("approve")));
        HebrewInterface = true;
        QCOMPARE(ui.messages.last(), QStringLiteral("You are not a signer in this project and approval round. The bill "
                                                    "waits at station 3 \"תחנה 3\", which has no signer in project P1."));

        db.exec(QStringLiteral("DELETE FROM htmAhraiHH; DELETE FROM htmTahanotHH"));
        // A new engine reads the emptied tables. The bill opened earlier still serves, as the
        // refusals before it wrote nothing.
        TApprovalEngine fresh(db.descriptor(), ui);
        QCOMPARE(fresh.ReadStationCount(), 0);
        for (const QString user : {QStringLiteral("u9"), QStringLiteral("sysmastr")}) {
            ui.messages.clear();
            QVERIFY(!act(fresh, *bill, user, QStringLiteral("approve")));
            QCOMPARE(ui.messages, QStringList{QStringLiteral("לא הוגדר סבב אישורים לחשבונות. את תחנות הסבב ואת החותמים "
                                                             "בכל פרויקט מגדיר מנהל המערכת.")});
        }
        // The kind is set on the engine and also passed with the action; the text must then speak
        // of contracts instead of bills.
        fresh.SetCurrentObjectKind(TApprovalEngine::kContract);
        QVERIFY(!act(fresh, *bill, QStringLiteral("u9"), QStringLiteral("approve"), TApprovalEngine::kContract));
        QVERIFY(ui.messages.last().startsWith(QStringLiteral("לא הוגדר סבב אישורים לחוזים.")));
        // Checked once at the end for all the refusals above: neither a code nor a log row came
        // from any of them.
        QCOMPARE(storedCodes(db, 2), QStringLiteral("1,1,0,0,0"));
        QCOMPARE(logRows(db), QString());
    }

    // The refusal dialog offers the stations up to the current one, the
    // return station chosen; another choice is where the bill goes.
    void refusalStationChoice()
    {
        TestDatabase db;
        makeRound(db, 2, QStringLiteral("1,2,1,0,0"));
        db.exec(QStringLiteral("UPDATE htmAhraiHH SET ReturnToTahana=2 WHERE Tahana=4"));
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        engine.ReadStationCount();
        auto bill = openBill(2);
        // A station set here overrides the preselected one in the scripted dialog's answer.
        ui.station = QStringLiteral("תחנה 3");
        QVERIFY(act(engine, *bill, QStringLiteral("u4"), QStringLiteral("refuse")));
        QCOMPARE(ui.requests.size(), 1);
        const auto &request = ui.requests.first();
        QCOMPARE(request.stations, (QStringList{"תחנה 1", "תחנה 2", "תחנה 3", "תחנה 4"}));
        // An index from 0, so this is station 1. The configured return station 2 was signed
        // automatically, and the proposal moves back past it.
        QCOMPARE(request.preselected, 0);
        QCOMPARE(request.caption, QStringLiteral("סרוב חשבון"));
        QVERIFY(request.reasonRequired);
        // Going back to station 3 clears its signature alone; stations 1 and 2 keep theirs, where
        // the proposed station 1 would have cleared them all.
        QCOMPARE(storedCodes(db, 2), QStringLiteral("1,2,0,0,0"));

        // Choosing the current station moves nothing but is logged.
        ui.station = QStringLiteral("תחנה 3");
        // The refusal made station 3 the waiting one, so u3 now acts at the own station and picks
        // that same station.
        bill = openBill(2);
        QVERIFY(act(engine, *bill, QStringLiteral("u3"), QStringLiteral("refuse")));
        QCOMPARE(storedCodes(db, 2), QStringLiteral("1,2,0,0,0"));
        QCOMPARE(logRows(db), QStringLiteral("1/0/0/u4/הערה;1/0/0/u3/הערה"));

        // A cancelled dialog writes nothing.
        ui.okToRemark = false;
        bill = openBill(2);
        QVERIFY(!act(engine, *bill, QStringLiteral("u3"), QStringLiteral("approve")));
        QCOMPARE(storedCodes(db, 2), QStringLiteral("1,2,0,0,0"));
        // One separator means two log rows, those of the two refusals; the cancelled approval
        // added none.
        QCOMPARE(logRows(db).count(QLatin1Char(';')), 1);
    }

    void stateOfTheRound()
    {
        TestDatabase db;
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        // No stations: rounds are not in use and nothing is signed.
        QCOMPARE(engine.ReadStationCount(), 0);
        // Station 1 carries a signature in the row, yet without stations the engine must not
        // report it as signed.
        db.exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,htm1) VALUES ('P1','T1',2,1)"));
        auto bill = openBill(2);
        QVERIFY(!engine.StationSigned(*bill, 1));
        QVERIFY(!engine.IsFullySigned(*bill));
        QVERIFY(!engine.IsFullySignedByKey(QStringLiteral("P1"), QStringLiteral("T1"), 2));

        makeRound(db, 3, QStringLiteral("1,11,2,1,1"));
        // Read again, because makeRound has added the stations since the first call returned 0.
        engine.ReadStationCount();
        bill = openBill(3);
        QVERIFY(engine.IsFullySigned(*bill));
        QVERIFY(engine.IsFullySignedByKey(QStringLiteral("P1"), QStringLiteral("T1"), 3));
        QVERIFY(engine.FirstStationSignedByKey(QStringLiteral("P1"), QStringLiteral("T1"), 3));
        // On a fully signed bill the current station is the last one, not one past it.
        QCOMPARE(engine.CurrentStation(*bill), 5);
        // After the hook the fields show words for their codes: 1, 11 and 2 appear as the three
        // texts below, while the numbers stay in the data.
        TApprovalEngine::HookSignatureColumnsText(*bill);
        QStringList shown;
        for (int n = 1; n <= 3; ++n)
            shown << bill->FieldByName(QStringLiteral("htm%1").arg(n)).DisplayText();
        QCOMPARE(shown, (QStringList{"כן", "מורשה", "אוט'"}));

        // Round types: the supplier's, else the default one; a signer row
        // without users stops production.
        db.exec(QStringLiteral("DELETE FROM htmSugSevev"));
        db.exec(QStringLiteral("INSERT INTO htmSugSevev (Sug,Teur,Dflt) VALUES (1,'רגיל',0),(4,'מיוחד',1)"));
        db.exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,SugSevev) VALUES (70,7)"));
        // Supplier 70 is linked to type 7, and the link wins although htmSugSevev has no type 7.
        // Without a supplier the type marked Dflt, 4, is returned.
        QCOMPARE(engine.DefaultSugSevev(QString(), 70), 7);
        QCOMPARE(engine.DefaultSugSevev(QStringLiteral("M1"), 0), 4);
        // Must pass without a message while each station has its user; the list compared at the
        // end would show one.
        engine.CheckRoundSigners(QStringLiteral("P1"), 1);
        db.exec(QStringLiteral("UPDATE htmAhraiHH SET UserName='' WHERE Tahana=2"));
        QVERIFY_THROWS_EXCEPTION(NukAbort, engine.CheckRoundSigners(QStringLiteral("P1"), 1));
        QCOMPARE(ui.messages, QStringList{QStringLiteral("לא מוגדר חותם בסבב אישורים זה")});
    }

    // An invoice received through the portal is not approved in the round.
    void portalInvoice()
    {
        TestDatabase db;
        // Invoices have station and signer tables of their own, without the HH ending. The user u1
        // is the signer of the waiting station 1, so the portal flag is what is left to refuse the
        // approval.
        db.exec(QStringLiteral("INSERT INTO htmTahanot (Tahana,Teur) VALUES (1,'א'),(2,'ב');"
                               " INSERT INTO htmAhrai (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'u1');"
                               " INSERT INTO Hm (Pr,Spk,Hm,SugSevev,tk_NiklatBaPortal) VALUES ('P1',5,'H1',1,1)"));
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        // Set before the stations are read, since the kind decides which table is counted: two
        // stations here.
        engine.SetCurrentObjectKind(TApprovalEngine::kInvoice);
        QCOMPARE(engine.ReadStationCount(), 2);
        TQuery invoice;
        invoice.DatabaseName = QStringLiteral("DB");
        invoice.SQL.Add(QStringLiteral("SELECT * FROM Hm WHERE Pr='P1'"));
        invoice.Open();
        QVERIFY(!act(engine, invoice, QStringLiteral("u1"), QStringLiteral("approve"), 0));
        QCOMPARE(ui.messages, QStringList{QStringLiteral("נתקבל בפורטל")});
        // The first station is still unsigned in the database.
        QCOMPARE(db.value(QStringLiteral("SELECT COALESCE(htm1,0) FROM Hm")).toInt(), 0);
    }

    // Two approvers on two connections, each with the bill as it was when
    // both opened it waiting at station 2: whoever comes second is refused
    // and writes nothing; the first one's action stands.
    void twoApprovers_data()
    {
        QTest::addColumn<QString>("first");  // user:action
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<int>("hold");
        QTest::addColumn<QString>("log");
        // The second user still sees station 2 waiting, though it has been signed; acting on that
        // view would undo the approval just given.
        QTest::newRow("approval, then a refusal on behalf")
            << "u2:approve" << "u3:refuse" << "1,1,0,0,0" << 0 << "0/0/0/u2/הערה";
        // The refusal for station 2 sends the bill back to station 1, so the codes go from 1,0 to
        // 0,0, and the late approval must not sign over that.
        QTest::newRow("refusal on behalf, then the approval")
            << "u3:refuse" << "u2:approve" << "0,0,0,0,0" << 0 << "1/0/0/u3/הערה";
        QTest::newRow("approval, then a hold") << "u2:approve" << "u2:hold" << "1,1,0,0,0" << 0 << "0/0/0/u2/הערה";
        // A hold leaves the codes as they were, so the second user's codes still match the stored
        // ones. The approval must be refused all the same and the hold must remain.
        QTest::newRow("hold, then the approval") << "u2:hold" << "u2:approve" << "1,0,0,0,0" << 1 << "0/1/0/u2/הערה";
    }
    void twoApprovers()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, codes);
        QFETCH(int, hold);
        QFETCH(QString, log);
        TestDatabase db;
        makeRound(db, 2, QStringLiteral("1,0,0,0,0"));
        // Lets station 3 refuse while station 2 is the one waiting, which the rows with a refusal
        // by u3 need.
        db.exec(QStringLiteral("UPDATE htmAhraiHH SET BatelKodmim=1 WHERE Tahana=3"));
        TNukDatabase *one = db.descriptor();
        TNukDatabase other;
        // A second descriptor with its own name, pointing at the same database, gives the second
        // approver a separate connection.
        other.setObjectName(QStringLiteral("Database2"));
        other.DatabaseName = QStringLiteral("DB2");
        other.Params << QStringLiteral("DATABASE NAME=nuk");
        InitDatabaseParams(&other);
        // With one shared connection the test would say nothing about two users, so this is
        // checked first.
        QVERIFY(&RequireConnection(one) != &RequireConnection(&other));

        ScriptedApprovalUi uiA, uiB;
        TApprovalEngine a(one, uiA), b(&other, uiB);
        a.ReadStationCount();
        b.ReadStationCount();
        // Both bills are opened before either user acts; billB is therefore out of date by the
        // time the second action runs.
        auto billA = openBill(2, 40000, QStringLiteral("DB"));
        auto billB = openBill(2, 40000, QStringLiteral("DB2"));
        const QStringList f = first.split(QLatin1Char(':')), s = second.split(QLatin1Char(':'));
        QVERIFY(act(a, *billA, f[0], f[1]));
        QVERIFY(uiA.messages.isEmpty());
        QVERIFY(!act(b, *billB, s[0], s[1]));
        QCOMPARE(uiB.messages, QStringList{kChanged});
        QCOMPARE(storedCodes(db, 2), codes);
        QCOMPARE(db.value(QStringLiteral("SELECT EikuvHatima FROM ctHH")).toInt(), hold);
        QCOMPARE(logRows(db), log);
        QCOMPARE(billB->State(), TDataSetState::dsBrowse);
    }

    // For the customers with the expenses database the approval flag of the
    // bill's expense row moves with the bill, in the same transaction as the
    // export row's flag: a write that fails, before the bill row is written
    // or after, leaves neither the approval nor its log row, and the window's
    // row shows what is stored.
    void writesTogether_data()
    {
        QTest::addColumn<QString>("failing"); // the table that refuses updates
        QTest::newRow("all written") << "";
        QTest::newRow("expense write-back fails") << "zoredavov.ExpenseActual";
        // Here the bill row has already been written when the failure comes, so the write has to
        // be undone and not merely left out.
        QTest::newRow("export flag fails after the bill row") << "nuk.ExportHH_Main";
    }
    void writesTogether()
    {
        QFETCH(QString, failing);
        TestDatabase db;
        makeRound(db, 2, QStringLiteral("1,1,1,1,0"));
        // The contract's expense fields match both expense rows, which differ in BillNum alone.
        // Only the row of bill 2 may change, and the one of bill 3 shows whether the update is too
        // wide.
        db.exec(QStringLiteral(
            "DELETE FROM Setup; INSERT INTO Setup (Num,Kbl) VALUES (1,1000);"
            " UPDATE Tpr SET ExpensePr=7,ExpenseGrp='G',ExpenseSaif='S',ExpenseOrderNum='O1' WHERE Tpr='T1' AND Num=0;"
            " INSERT INTO zoredavov.ExpenseActual (Pr,ExpenseGrp,ExpenseSaif,OrderNum,BillNum,IsMeushar) VALUES"
            " (7,'G','S','O1','2',0),(7,'G','S','O1','3',0);"
            " INSERT INTO ExportHH_Main (Pr,Tpr,Num,Meushar) VALUES ('P1','T1',2,0)"));
        // A trigger raises an error on an update of the chosen table; its text is looked for in
        // the exception below.
        if (!failing.isEmpty())
            db.exec(QStringLiteral(
                "CREATE FUNCTION public.refuse() RETURNS trigger LANGUAGE plpgsql AS"
                " $$BEGIN RAISE EXCEPTION 'table is read-only'; END$$;"
                " CREATE TRIGGER refuse BEFORE UPDATE ON %1 FOR EACH ROW EXECUTE FUNCTION public.refuse()").arg(failing));
        // The customer number is kept between calls, so it has to be dropped for the new Setup row
        // to take effect.
        ResetCustomerNumberCache();
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        engine.ReadStationCount();
        auto bill = openBill(2);
        SecurityForm->UserName = QStringLiteral("u5");
        QString error;
        try {
            engine.PerformSignature(*bill, 1, false, false);
        } catch (const NukError &e) {
            error = e.message();
        }
        // Dropped again before the first comparison, because a failed one leaves the function and
        // the next test would still see this customer number.
        ResetCustomerNumberCache();
        const bool fails = !failing.isEmpty();
        QCOMPARE(error.contains(QLatin1String("read-only")), fails);
        const QString expected = fails ? QStringLiteral("1,1,1,1,0") : QStringLiteral("1,1,1,1,1");
        QCOMPARE(storedCodes(db, 2), expected);
        // The window's row has to go back along with the database: after a failure it shows
        // station 5 unsigned again, with no changes waiting to be written.
        QCOMPARE(rowCodes(*bill), expected);
        QCOMPARE(bill->State(), TDataSetState::dsBrowse);
        QVERIFY(!bill->HasPendingChanges());
        // The log row belongs to the same transaction, so it is there exactly when the approval
        // is.
        QCOMPARE(logRows(db).isEmpty(), fails);
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(BillNum||'='||IsMeushar,',' ORDER BY BillNum)"
                                         " FROM zoredavov.ExpenseActual")).toString(),
                 fails ? QStringLiteral("2=0,3=0") : QStringLiteral("2=1,3=0"));
        QCOMPARE(db.value(QStringLiteral("SELECT Meushar FROM ExportHH_Main")).toInt(), fails ? 0 : 1);
        QCOMPARE(db.value(QStringLiteral("SELECT Meushar FROM ctHH")).toInt(), fails ? 0 : 1);
    }

    // A contract signed at its last station is approved (status 3).
    void signContract()
    {
        TestDatabase db;
        makeRound(db, 2, QStringLiteral("0,0,0,0,0"));
        // Four of the five stations of the contract are signed, so the signature of u5 is the last
        // one missing. The bill that makeRound adds plays no part.
        db.exec(QStringLiteral("UPDATE Tpr SET SugSevev=1,Tkz=100,htm1=1,htm2=1,htm3=1,htm4=1,Status=1"
                               " WHERE Tpr='T1' AND Num=0"));
        ScriptedApprovalUi ui;
        TApprovalEngine engine(db.descriptor(), ui);
        // Contracts use the bills' stations and signers, the ones makeRound has put in; no others
        // exist in this test.
        engine.SetCurrentObjectKind(TApprovalEngine::kContract);
        engine.ReadStationCount();
        SecurityForm->UserName = QStringLiteral("u5");
        // Takes the contract's keys instead of an open row, so the result is read from the table.
        engine.SignContract(QStringLiteral("P1"), QStringLiteral("T1"));
        QCOMPARE(ui.messages, QStringList());
        QCOMPARE(db.value(QStringLiteral("SELECT htm5||'/'||Status FROM Tpr WHERE Num=0")).toString(), QStringLiteral("1/3"));
        // A contract is logged with number 0, the Num of its row in Tpr.
        QCOMPARE(db.value(QStringLiteral("SELECT Num FROM htmLogHH")).toInt(), 0);
        QVERIFY(engine.ContractFirstStationSigned(QStringLiteral("P1"), QStringLiteral("T1"), 0));
    }
};

QTEST_MAIN(tst_ApprovalEngine)
#include "tst_ApprovalEngine.moc"
