// The delivery-note import from Excel on a real database: small sheets
// made for each case; the rows, the dates, the line numbers and spaces,
// the refusals that name their sheet row and leave nothing written, the
// rules of note writes, and .xls and .xlsx of one sheet giving the same
// notes.
#include "dunra/interfaces/ImporTm.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/NoteRules.h"

#include "business/CustomerNumber.h"
#include "business/ItemPrices.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/office/XlsxBook.h"
#include "tests/dunra/documents/ScriptedClock.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/UnansweringCatalogueServer.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/RawWorkbook.h"
#include "tests/support/TestDatabase.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <random>

using Dunra::TImporTm;

class tst_ImporTm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedClock m_clock;
    std::unique_ptr<Dunra::TDM> m_dm;
    QTemporaryDir m_dir;

    // A workbook of the rows given, each cell a text (numbers stay texts as
    // a sheet typed by hand would hold them where they are numbers; a text
    // that begins with an apostrophe is a text, as typed so in a
    // spreadsheet program).
    QString sheet(const QList<QStringList> &rows)
    {
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("s%1.xlsx").arg(++n));
        TXlsxBook book(path);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c) {
                const QString v = rows.at(r).at(c);
                bool number = false;
                const double d = v.toDouble(&number);
                if (v.isEmpty())
                    continue;
                if (v.startsWith(QLatin1Char('\'')))
                    book.WriteString(r + 1, c + 1, v.mid(1));
                else if (number && c != 2)
                    book.WriteNumber(r + 1, c + 1, d);
                else
                    book.WriteString(r + 1, c + 1, v);
            }
        book.Close();
        return path;
    }
    QString lines()
    {
        return m_db
            ->value(QStringLiteral("SELECT string_agg(d.Tm||'/'||d.Ln||'/'||d.Item||'/'||d.Kam||'/'||COALESCE(d.Sp,'-')||'/'||"
                                   "to_char(t.Tar,'YYYY-MM-DD'), ',' ORDER BY d.Tm,d.Ln) FROM nuk.TmDet d JOIN nuk.Tm t "
                                   "ON (t.Pr=d.Pr AND t.Spk=d.Spk AND t.Tm=d.Tm)"))
            .toString();
    }
    // Imports through the dialog's OK; the messages tell the outcome.
    void importFile(const QString &file)
    {
        TImporTm form(*m_dm);
        form.FormShow();
        QVERIFY(m_dm->Tb_Spk2->Locate(QStringLiteral("Spk"), 7));
        form.Edit1->setText(file);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_clock = ScriptedClock();
        m_dm = std::make_unique<Dunra::TDM>(m_ui, m_clock);
        m_dm->DataModuleCreate();
        m_clock.day = QDate(2025, 1, 1);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1),('P2','Mall',1);"
                                  "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Beton');"
                                  "INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe,IsPortal) VALUES (7,1,0,0)"));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("5.3.2024") << "5.3.2024" << QDate(2024, 3, 5);
        QTest::newRow("05.03.2024") << "05.03.2024" << QDate(2024, 3, 5);
        QTest::newRow("two-digit year") << "5.3.24" << QDate();
        QTest::newRow("slashes") << "5/3/2024" << QDate();
        QTest::newRow("no such day") << "31.2.2024" << QDate();
        QTest::newRow("a title") << "תאריך" << QDate();
        QTest::newRow("spaces around the parts") << " 5 . 3 . 2024 " << QDate(2024, 3, 5);
        QTest::newRow("four parts") << "5.3.2024.1" << QDate();
        QTest::newRow("a dot at the end") << "5.3.2024." << QDate();
        QTest::newRow("a part missing") << "5..2024" << QDate();
        QTest::newRow("a sign") << "-5.3.2024" << QDate();
        QTest::newRow("year 0") << "5.3.0000" << QDate();
        QTest::newRow("many leading zeros") << "0000000005.03.2024" << QDate(2024, 3, 5);
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(TImporTm::ParseDate(text), date);
    }

    // A maker's server that does not answer the items' look-ups: the rows go
    // in with their codes and the customer's own data, the server is asked
    // once (not once per item, each waiting its time-out), and the user is
    // told once in the session, before "done".
    void serverNotAnswering()
    {
        ResetMakerServerState();
        UnansweringCatalogueServer server;
        const int &asked = server.asked;
        m_dm->Notes->CatalogueServer = &server;
        m_db->exec(QStringLiteral("INSERT INTO nuk.ItemSpkToItemNuk (Spk,ItemSpk,ItemNuk,Fac) VALUES (7,'I1','L1',2)"));
        importFile(sheet({{"P1", "100", "5.3.2024", "I1", "2", "1"},
                          {"P1", "100", "5.3.2024", "I2", "3", "2"},
                          {"P1", "101", "6.3.2024", "I3", "4", "1"}}));
        QCOMPARE(m_ui.messages.size(), 2);
        QVERIFY2(m_ui.messages[0].startsWith(QStringLiteral("שרת המסמכים של היצרן לא ענה")), qPrintable(m_ui.messages[0]));
        QCOMPARE(m_ui.messages[1], QStringLiteral("בוצע"));
        QCOMPARE(asked, 1);
        QCOMPARE(lines(), QStringLiteral("100/1/I1/2/-/2024-03-05,100/2/I2/3/-/2024-03-05,101/1/I3/4/-/2024-03-06"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT ItemNuk FROM nuk.TmDet WHERE Item='I1'")).toString(), QStringLiteral("L1"));
        m_ui.messages.clear();
        importFile(sheet({{"P1", "102", "7.3.2024", "I4", "1", "1"}}));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("בוצע")});
        m_dm->Notes->CatalogueServer = nullptr;
        ResetMakerServerState();
    }

    // A sheet of more rows than the setting allows is refused as a whole:
    // the message names the limit, and no row ("row 0").
    void tooManyRows()
    {
        const auto restore = qScopeGuard([] { NukSettings::remove(QStringLiteral("Import"), QStringLiteral("MaxRows")); });
        NukSettings::setValue(QStringLiteral("Import"), QStringLiteral("MaxRows"), 2);
        importFile(sheet({{"P1", "100", "5.3.2024", "I1", "2", "1"},
                          {"P1", "100", "5.3.2024", "I2", "3", "2"},
                          {"P1", "101", "6.3.2024", "I3", "4", "1"}}));
        QCOMPARE(m_ui.messages.size(), 2);
        QVERIFY2(m_ui.messages[0].startsWith(QStringLiteral("בגליון")), qPrintable(m_ui.messages[0]));
        QVERIFY(m_ui.messages[0].contains(QLatin1String("Import/MaxRows")));
        QCOMPARE(m_ui.messages[1], QStringLiteral("הקליטה בוטלה!"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Tm")).toInt(), 0);
    }

    // One file of a note already there (its line updated) and a new note
    // (its lines copied straight in); a line found in the table for a note
    // the import creates (written without its note) is updated as before.
    void newAndExistingNotes()
    {
        importFile(sheet({{"P1", "100", "5.3.2024", "I1", "2", "1"}}));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam) VALUES ('P1',7,'500',1,9)"));
        m_ui.messages.clear();
        importFile(sheet({{"P1", "100", "5.3.2024", "I2", "3", "1"}, {"P1", "400", "6.3.2024", "I1", "1", "1"}}));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("בוצע")});
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Tm||'/'||Ln||'/'||Item||'/'||Kam,',' ORDER BY Tm) "
                                            "FROM nuk.TmDet WHERE Tm<>'500'"))
                     .toString(),
                 QStringLiteral("100/1/I2/3,400/1/I1/1"));
        m_ui.messages.clear();
        importFile(sheet({{"P1", "600", "6.3.2024", "I1", "1", "1"}, {"P1", "500", "6.3.2024", "I1", "4", "1"},
                          {"P1", "500", "6.3.2024", "I2", "5", "2"}}));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("בוצע")});
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM nuk.Tm WHERE Tm IN ('500','600')")).toInt(), 2);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Tm||'/'||Ln||'/'||Item||'/'||Kam,',' ORDER BY Tm,Ln) "
                                            "FROM nuk.TmDet WHERE Tm IN ('500','600')"))
                     .toString(),
                 QStringLiteral("500/1/I1/4,500/2/I2/5,600/1/I1/1"));
    }

    // Another user importing notes of the same supplier at once, held
    // inside the write: this import waits for it, then writes its lines
    // over what the other wrote; an existing note keeps its header. The
    // other import creating this file's notes in the other order (the
    // second after this import waits) must not end in a refusal.
    void twoUsersOneSupplier_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("other");
        QTest::addColumn<QStringList>("afterTheWait");
        const QString lock = QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || "
                                            "'|ImporTm|' || 7, 0))");
        const QString note = QStringLiteral("INSERT INTO Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'%1',TIMESTAMP '2024-03-01') "
                                            "ON CONFLICT DO NOTHING");
        const QString line = QStringLiteral("INSERT INTO TmDet (Pr,Spk,Tm,Ln,Item,Kam) VALUES ('P1',7,'%1',1,'I9',8) "
                                            "ON CONFLICT (Pr,Spk,Tm,Ln) DO UPDATE SET Item='I9',Kam=8");
        QTest::newRow("notes created in the other order")
            << QString() << QStringList{lock, note.arg(200), line.arg(200)}
            << QStringList{note.arg(100), line.arg(100)};
        QTest::newRow("a line of a note that was there")
            << note.arg(100) << QStringList{lock, line.arg(100)} << QStringList{};
    }
    void twoUsersOneSupplier()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, other);
        QFETCH(QStringList, afterTheWait);
        if (!before.isEmpty())
            m_db->exec(QStringLiteral("SET search_path TO nuk, dbkbl; ") + before);
        const QString path = sheet({{"P1", "100", "1.3.2024", "I1", "2", "1"}, {"P1", "200", "1.3.2024", "I2", "3", "1"}});
        OtherUserTransaction user(*m_db, other, afterTheWait);
        const QString error = ErrorShownBy([&] {
            try {
                TImporTm::Import(*m_dm, path, 7);
            } catch (const TImporTm::TRowError &e) {
                throw NukError(e.Message);
            }
        });
        const QString otherError = user.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(user.Waited());
        QCOMPARE(error, QString());
        QCOMPARE(lines(), QStringLiteral("100/1/I1/2/-/2024-03-01,200/1/I2/3/-/2024-03-01"));
    }

    // Rows of a sheet: a note's date is its first row's; an empty F is
    // line 1; six columns give no space; rows without a project are
    // skipped. A line imported again is updated.
    void rows()
    {
        importFile(sheet({{"P1", "100", "5.3.2024", "I1", "2", "1", "S1"},
                          {"P1", "100", "6.3.2024", "I2", "3", "2", "S2"},
                          {},
                          {"P1", "200", "7.3.2024", "I1", "5", "", ""}}));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("בוצע")});
        QCOMPARE(lines(), QStringLiteral("100/1/I1/2/S1/2024-03-05,100/2/I2/3/S2/2024-03-05,200/1/I1/5/-/2024-03-07"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT UserMazin FROM nuk.Tm WHERE Tm='200'")).toString(), QStringLiteral("dana"));
        m_ui.messages.clear();
        importFile(sheet({{"P1", "100", "5.3.2024", "I3", "4", "1", ""}}));
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("בוצע")});
        QCOMPARE(lines(), QStringLiteral("100/1/I3/4/-/2024-03-05,100/2/I2/3/S2/2024-03-05,200/1/I1/5/-/2024-03-07"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.TmDet; DELETE FROM nuk.Tm"));
        m_ui.messages.clear();
        importFile(sheet({{"P1", "300", "1.1.2024", "I1", "1", "2"}, {"P1", "300", "1.1.2024", "I2", "1", "0"}}));
        QCOMPARE(lines(), QStringLiteral("300/1/I2/1/-/2024-01-01,300/2/I1/1/-/2024-01-01"));
    }

    // A refused row cancels the file: nothing is written and the message
    // names the sheet row.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("message");
        const QStringList good{"P1", "100", "5.3.2024", "I1", "2"};
        const QString at = QStringLiteral("התגלתה בעיה בשורה %1: גליון \"Sheet1\", שורה %1, עמודה %2: ");
        QTest::newRow("title row") << "" << QList<QStringList>{{"פרויקט", "תעודה", "תאריך", "פריט", "כמות"}, good}
                                   << at.arg(1).arg("C") + "תאריך לא תקין: \"תאריך\" (יום.חודש.שנה). לא נקלט דבר.";
        QTest::newRow("two-digit year") << "" << QList<QStringList>{good, {"P1", "101", "5.3.24", "I1", "2"}}
                                        << at.arg(2).arg("C") + "תאריך לא תקין: \"5.3.24\" (יום.חודש.שנה). לא נקלט דבר.";
        QTest::newRow("year before the era") << "" << QList<QStringList>{good, {"P1", "101", "01.01.-001", "I1", "2"}}
                                             << at.arg(2).arg("C") + "תאריך לא תקין: \"01.01.-001\" (יום.חודש.שנה). לא נקלט דבר.";
        QTest::newRow("bad row 3") << ""
                                   << QList<QStringList>{good, {"P1", "101", "5.3.2024", "I1", "2"},
                                                         {"P1", "102", "5.3.2024", "I1", "x"}}
                                   << at.arg(3).arg("E") + "\"x\" אינו מספר. לא נקלט דבר.";
        QTest::newRow("no quantity") << "" << QList<QStringList>{{"P1", "100", "5.3.2024", "I1", ""}}
                                     << at.arg(1).arg("E") + "חסרה כמות. לא נקלט דבר.";
        QTest::newRow("nan") << "" << QList<QStringList>{{"P1", "100", "5.3.2024", "I1", "'nan"}}
                             << at.arg(1).arg("E") + "\"nan\" אינו מספר. לא נקלט דבר.";
        QTest::newRow("-inf") << "" << QList<QStringList>{{"P1", "100", "5.3.2024", "I1", "'-inf"}}
                              << at.arg(1).arg("E") + "\"-inf\" אינו מספר. לא נקלט דבר.";
        QTest::newRow("1e300") << "" << QList<QStringList>{{"P1", "100", "5.3.2024", "I1", "'1e300"}}
                               << at.arg(1).arg("E") + "\"1e300\" גדול מדי: מספר מכיל עד 15 ספרות לפני הנקודה. לא נקלט דבר.";
        QTest::newRow("line 2.5") << "" << QList<QStringList>{good, {"P1", "100", "5.3.2024", "I2", "3", "2.5"}}
                                  << at.arg(2).arg("F") + "\"2.5\" אינו מספר שלם בין 0 ל-2147483647. לא נקלט דבר.";
        QTest::newRow("line 1e12") << "" << QList<QStringList>{good, {"P1", "100", "5.3.2024", "I2", "3", "'1e12"}}
                                   << at.arg(2).arg("F") + "\"1e12\" אינו מספר שלם בין 0 ל-2147483647. לא נקלט דבר.";
        QTest::newRow("line -3") << "" << QList<QStringList>{good, {"P1", "100", "5.3.2024", "I2", "3", "-3"}}
                                 << at.arg(2).arg("F") + "\"-3\" אינו מספר שלם בין 0 ל-2147483647. לא נקלט דבר.";
        QTest::newRow("line twice") << "" << QList<QStringList>{good, {"P1", "100", "6.3.2024", "I2", "3", "1"}}
                                    << at.arg(2).arg("F") + "שורה 1 של תעודה 100 מופיעה פעמיים, בשורות 1 ו-2. לא נקלט דבר.";
        QTest::newRow("note number too long")
            << "" << QList<QStringList>{{"P1", "N23456789012345678901", "5.3.2024", "I1", "2"}}
            << at.arg(1).arg("B") + "\"N23456789012345678901\" ארוך מ-20 תווים. לא נקלט דבר.";
        // A text the sheet shares between cells is checked in each cell:
        // a note number that fits is too long as a project.
        QTest::newRow("a note number as a project")
            << "" << QList<QStringList>{{"P1", "N2345678901", "5.3.2024", "I1", "2"}, {"N2345678901", "100", "5.3.2024", "I1", "2"}}
            << at.arg(2).arg("A") + "\"N2345678901\" ארוך מ-10 תווים. לא נקלט דבר.";
        QTest::newRow("space too long") << "" << QList<QStringList>{{"P1", "100", "5.3.2024", "I1", "2", "1", "Hall and roof"}}
                                        << at.arg(1).arg("G") + "\"Hall and roof\" ארוך מ-10 תווים. לא נקלט דבר.";
        QTest::newRow("invoiced note")
            << "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'101','2024-03-05');"
               "INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'H');"
               "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'H',1,'101',1)"
            << QList<QStringList>{good, {"P1", "101", "5.3.2024", "I1", "2"}}
            << "התגלתה בעיה בשורה 2: לא ניתן לבצע את הפעולה. תעודת המשלוח מקושרת לחשבונית.";
        // Two refused notes, one of them on rows apart: the first row of the
        // file whose note is refused is named, whatever order the notes are
        // judged in.
        QTest::newRow("the first refused row of two invoiced notes")
            << "INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'101','2024-03-05'),('P1',7,'099','2024-03-05');"
               "INSERT INTO nuk.Hm (Pr,Spk,Hm) VALUES ('P1',7,'H');"
               "INSERT INTO nuk.HmDet (Pr,Spk,Hm,Ln,Tm,TmLn) VALUES ('P1',7,'H',1,'101',1),('P1',7,'H',2,'099',1)"
            << QList<QStringList>{good, {"P1", "101", "5.3.2024", "I1", "2", "2"}, {"P1", "099", "5.3.2024", "I1", "2"},
                                  {"P1", "101", "5.3.2024", "I2", "3", "1"}}
            << "התגלתה בעיה בשורה 2: לא ניתן לבצע את הפעולה. תעודת המשלוח מקושרת לחשבונית.";
        QTest::newRow("project not the user's") << "NOT-MINE" << QList<QStringList>{good, {"P2", "101", "5.3.2024", "I1", "2"}}
                                                << "התגלתה בעיה בשורה 2: אין לך הרשאה לפרויקט P2";
        QTest::newRow("future date") << "" << QList<QStringList>{{"P1", "100", "2.1.2025", "I1", "2"}}
                                     << "התגלתה בעיה בשורה 1: לא ניתן להזין תאריך תעודת משלוח עתידי.";
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, message);
        if (setup == QLatin1String("NOT-MINE")) {
            m_ui.allProjects = false;
            m_db->exec(QStringLiteral("INSERT INTO dbkbl.UsersPr (UserName,Pr) VALUES ('dana','P1')"));
        } else if (!setup.isEmpty())
            m_db->exec(setup);
        const int before = m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt();
        importFile(sheet(rows));
        QCOMPARE(m_ui.messages.value(0), message);
        QCOMPARE(m_ui.messages, (QStringList{message, QStringLiteral("הקליטה בוטלה!")}));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt(), before);
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm WHERE Tm='100'")).toInt(), 0);
    }

    // A large file reports its progress every 20 rows while it is checked;
    // stopped there, nothing is written.
    void progressAndCancel()
    {
        QList<QStringList> rows;
        for (int r = 1; r <= 45; ++r)
            rows << QStringList{"P1", QStringLiteral("N%1").arg(r), "5.3.2024", "I1", "2"};
        const QString path = sheet(rows);
        QList<int> reached;
        TImporTm::Import(*m_dm, path, 7, [&](int row, int total) {
            reached << row;
            return total == 45;
        });
        QCOMPARE(reached, (QList<int>{20, 40}));
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt(), 45);
        m_db->exec(QStringLiteral("DELETE FROM nuk.TmDet; DELETE FROM nuk.Tm"));
        reached.clear();
        QVERIFY_THROWS_EXCEPTION(TImporTm::TCancelled, TImporTm::Import(*m_dm, path, 7, [&](int row, int) {
            reached << row;
            return false;
        }));
        QCOMPARE(reached, QList<int>{20});
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm")).toInt(), 0);
    }

    // Seeded random sheets of good and hostile cells: every file is either
    // imported whole, each row read as one line of its own, or refused by
    // a message in the user's words with nothing written.
    void fuzz()
    {
        std::mt19937 random(95);
        const QList<QList<QByteArray>> good{{"P1"}, {"100", "101"}, {"5.3.2024", "1.1.2024"}, {"I1", "I2"},
                                            {"2", "3.5", "-1"}, {"1", "2", "3"}, {"S1"}};
        int imported = 0, refused = 0;
        for (int n = 0; n < 150; ++n) {
            m_db->exec(QStringLiteral("DELETE FROM nuk.TmDet; DELETE FROM nuk.Tm"));
            QByteArray data;
            const int rows = 1 + int(random() % 5);
            const int hostility = RawWorkbook::randomHostility(random);
            for (int r = 1; r <= rows; ++r) {
                data += "<row r=\"" + QByteArray::number(r) + "\">";
                for (int c = 0; c < good.size(); ++c)
                    data += RawWorkbook::randomCell(random, QByteArray(1, char('A' + c)) + QByteArray::number(r), good.at(c),
                                                     hostility);
                data += "</row>";
            }
            const QString path = m_dir.filePath(QStringLiteral("fuzz%1.xlsx").arg(n));
            RawWorkbook::write(path, "Notes", data);
            const QByteArray where = "case " + QByteArray::number(n) + ": " + data;
            try {
                const int read = int(TImporTm::ReadRows(path).Rows.size());
                TImporTm::Import(*m_dm, path, 7);
                QVERIFY2(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt() == read, where);
                QVERIFY2(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet WHERE NOT (abs(Kam)<1e15) OR Ln<1"))
                                 .toInt() == 0,
                         where);
                ++imported;
            } catch (const TImporTm::TRowError &e) {
                ++refused;
                for (const char *raw : {"ERROR", "violates", "syntax", "INSERT", "character varying", "CAST"})
                    QVERIFY2(!e.Message.contains(QLatin1String(raw)), QByteArray(where + " gave " + e.Message.toUtf8()));
                QVERIFY2(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.TmDet")).toInt() == 0, where);
            }
        }
        // Both outcomes come often, or the cases test little.
        QVERIFY2(imported >= 20 && refused >= 20,
                 qPrintable(QStringLiteral("%1 imported, %2 refused").arg(imported).arg(refused)));
    }

    // The same sheet as .xls and as .xlsx gives the same notes.
    void xlsAndXlsx()
    {
        const QString xls = QStringLiteral(NUK_SOURCE_DIR "/tests/dunra/interfaces/data/notes.xls");
        QVERIFY(QFileInfo::exists(xls));
        importFile(xls);
        QCOMPARE(m_ui.messages, QStringList{QStringLiteral("בוצע")});
        const QString fromXls = lines();
        QCOMPARE(fromXls, QStringLiteral("100/1/I1/2/-/2024-03-05,100/2/I2/3/-/2024-03-05,200/1/I1/4.5/-/2024-03-07"));
        m_db->exec(QStringLiteral("DELETE FROM nuk.TmDet; DELETE FROM nuk.Tm"));
        importFile(sheet({{"P1", "100", "5.3.2024", "I1", "2", "1"},
                          {"P1", "100", "6.3.2024", "I2", "3", "2"},
                          {"P1", "200", "7.3.2024", "I1", "4.5", ""}}));
        QCOMPARE(lines(), fromXls);
    }
};

QTEST_MAIN(tst_ImporTm)
#include "tst_ImporTm.moc"
