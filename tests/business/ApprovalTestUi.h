#pragma once

#include "business/ApprovalEngine.h"
#include "core/data/Query.h"
#include "tests/support/TestDatabase.h"

#include <QList>
#include <QStringList>
#include <memory>

// A scripted user of the approval rounds: records every message, question
// and remark dialog, answers the dialog with its remark and, for a
// refusal, the preselected station unless told another.
class ScriptedApprovalUi : public TApprovalUi
{
public:
    QStringList messages;
    QList<TRemarkRequest> requests;
    QString remark = QStringLiteral("הערה");
    QString station;
    bool okToQuestions = true;
    bool okToRemark = true;

    void ShowMessage(const QString &text) override { messages << text; }
    bool AskOkCancel(const QString &text) override
    {
        messages << text;
        return okToQuestions;
    }
    bool AskRemark(const TRemarkRequest &request, TRemarkAnswer &answer) override
    {
        requests << request;
        answer.remark = remark;
        if (!station.isEmpty())
            answer.station = station;
        else if (request.preselected >= 0)
            answer.station = request.stations.value(request.preselected);
        return okToRemark;
    }
};

namespace ApprovalFixture {

// Five stations "תחנה 1".."תחנה 5" of round type 1 in project P1, one user
// each (u1..u5; with mails, each with an address and approval mails asked
// for), contract T1 of project P1 with its contractor's name, and the bill
// given with its codes ("1,1,0,0,0").
inline void makeRound(TestDatabase &db, int num, const QString &codes, bool mails = false)
{
    db.exec(QStringLiteral("INSERT INTO htmTahanotHH (Tahana,Teur) VALUES (1,'תחנה 1'),(2,'תחנה 2'),(3,'תחנה 3'),"
                           "(4,'תחנה 4'),(5,'תחנה 5')"));
    db.exec(QStringLiteral("INSERT INTO dbkbl.Users (UserName,FullName,Email,EmailOnEishurSevevHH) VALUES "
                           "('u1','User One','u1@x.com',1),('u2','User Two','u2@x.com',1),('u3','User Three','u3@x.com',1),"
                           "('u4','User Four','u4@x.com',1),('u5','User Five','u5@x.com',1)"));
    if (!mails)
        db.exec(QStringLiteral("UPDATE dbkbl.Users SET Email=NULL"));
    db.exec(QStringLiteral("INSERT INTO htmAhraiHH (Pr,Tahana,Sug,UserName) VALUES ('P1',1,1,'u1'),('P1',2,1,'u2'),"
                           "('P1',3,1,'u3'),('P1',4,1,'u4'),('P1',5,1,'u5')"));
    db.exec(QStringLiteral("INSERT INTO Pr (Pr,Teur) VALUES ('P1','פרויקט א')"));
    db.exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur,Hoz_KblName) VALUES ('P1','T1',0,'חוזה שלד','קבלן ב')"));
    const QStringList c = codes.split(QLatin1Char(','));
    QStringList columns, values;
    for (int n = 1; n <= c.size(); ++n) {
        columns << QStringLiteral("htm%1").arg(n);
        values << c[n - 1];
        if (c[n - 1] != QLatin1String("0")) {
            columns << QStringLiteral("Tar_htm%1").arg(n) << QStringLiteral("User_htm%1").arg(n);
            values << QStringLiteral("'2026-01-01'") << (c[n - 1] == QLatin1String("2") ? QStringLiteral("NULL")
                                                                                        : QStringLiteral("'u%1'").arg(n));
        }
    }
    db.exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num,SugSevev,%1) VALUES ('P1','T1',%2,1,%3)")
                .arg(columns.join(QLatin1Char(',')))
                .arg(num)
                .arg(values.join(QLatin1Char(','))));
}

// The bill row as a window holds it, with this month's amount and the
// bill's hold flag, written back through the dataset's own update.
inline std::unique_ptr<TQuery> openBill(int num, double amount = 40000, const QString &databaseName = QStringLiteral("DB"))
{
    auto q = std::make_unique<TQuery>();
    q->DatabaseName = databaseName;
    q->SQL.Add(QStringLiteral("SELECT a.*,CAST(%1 AS double precision) AS ThisMonTash,CAST(0 AS smallint) AS Eikuv "
                              "FROM ctHH a WHERE a.Pr='P1' AND a.Tpr='T1' AND a.Num=%2")
                   .arg(amount)
                   .arg(num));
    q->SetTableName(QStringLiteral("ctHH"));
    q->UpdateKeyFields = QStringLiteral("Pr;Tpr;Num");
    q->UnUpdatebleFields = QStringLiteral("ThisMonTash;Eikuv");
    q->SetManualUpdateObj(false);
    q->Open();
    return q;
}

inline QString storedCodes(TestDatabase &db, int num)
{
    return db.value(QStringLiteral("SELECT concat_ws(',',COALESCE(htm1,0),COALESCE(htm2,0),COALESCE(htm3,0),"
                                   "COALESCE(htm4,0),COALESCE(htm5,0)) FROM ctHH WHERE Pr='P1' AND Tpr='T1' AND Num=%1")
                        .arg(num))
        .toString();
}

// IsReject/EikuvHatima/IsBitulSevev/UserName/Rem of each log row, oldest
// first, ';' between rows.
inline QString logRows(TestDatabase &db)
{
    return db.value(QStringLiteral("SELECT COALESCE(string_agg(concat_ws('/',IsReject,EikuvHatima,IsBitulSevev,UserName,"
                                   "Rem),';' ORDER BY Tar),'') FROM htmLogHH"))
        .toString();
}

} // namespace ApprovalFixture
