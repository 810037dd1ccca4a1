/*
 * Replaces the interactive side of the orders program, so a run needs no user. A test sets the
 * public fields first, the overrides answer from them, and calls with something to report append
 * to lists the test reads afterwards. The lists only grow, so a test that needs empty ones starts
 * from a fresh object.
 */
#pragma once

#include "tests/support/ScriptedSupplierItemSearch.h"
#include "zudevu/ZudevuUi.h"

#include <QList>
#include <QStringList>

// The orders program's windows for tests: logged in at once, rights and
// answers as set, every message and mail recorded.
class ScriptedZudevuUi : public Zudevu::TZudevuUi
{
public:
    // Answers both AskYesNoDefNo and AskOkCancel; only the latter keeps its text, in questions.
    bool yes = true;
    QString employee;
    QStringList messages;
    QStringList mails;
    QList<int> fetched;
    bool Login(TDatabase *) override { return true; }
    bool HasRight(TDatabase *, const QString &column) override { return HasRightListed(column); }
    void WriteConnectionInfo(TDatabase *) override {}
    void ShowMessage(const QString &text) override { messages << text; }
    bool AskYesNoDefNo(const QString &) override { return yes; }
    // Decoded as UTF-8 so that non-ASCII error text can be compared with QString literals.
    void ShowError(const std::exception &e) override { errors << QString::fromUtf8(e.what()); }
    QString EmployeeCode() override { return employee; }
    void SendSilentMail(const QString &to, const QString &subject, const QString &body) override
    {
        mails << to + QLatin1Char('|') + subject + QLatin1Char('|') + body;
    }
    void FetchSupplier(TDatabase *, int spk) override { fetched << spk; }
    // The notices queued on the server: "to|subject".
    QStringList queued;
    void QueueServerMail(const QString &to, const QString &subject, const QString &) override
    {
        queued << to + QLatin1Char('|') + subject;
    }
    ScriptedSupplierItemSearch search;
    // The same member is handed out on each call, so its state carries over between searches and
    // it must not outlive this object.
    OrdersProgram::TSupplierItemSearch &SupplierItemSearch() override { return search; }

    // The order rules' and the production's needs.
    QString user;
    int role = 0;
    bool offline = false;
    QString chosenProject;
    QStringList rights;
    QStringList errors;
    QStringList questions;
    QString UserName() override { return user; }
    int ZudevuSug() override { return role; }
    bool IsOffline() override { return offline; }
    QString ChosenProject() override { return chosenProject; }
    bool AskOkCancel(const QString &text, bool) override
    {
        questions << text;
        return yes;
    }
    // Matches whole names, ignoring case: "meushar" finds "Meushar", "Meush" does not. An empty
    // list denies every right.
    bool HasRightListed(const QString &column) const { return rights.contains(column, Qt::CaseInsensitive); }

    // The site-orders window's needs.
    QStringList flags;
    int spkListKind = 0;
    int roundingChoice = 2;
    QList<double> roundingAsked;
    bool contractDateOk = true;
    QDate contractDate;
    bool inKblList = false;
    bool UserFlag(const QString &name) override { return flags.contains(name, Qt::CaseInsensitive); }
    int SpkListKind() override { return spkListKind; }
    int AskKamRounding(double kam) override
    {
        roundingAsked << kam;
        return roundingChoice;
    }
    bool AskContractDate(QDate &date, bool &inList) override
    {
        // An unset contractDate is invalid and leaves the caller's date as it came; inList is
        // overwritten regardless, even when the answer is a refusal.
        if (contractDate.isValid())
            date = contractDate;
        inList = inKblList;
        return contractDateOk;
    }
};
