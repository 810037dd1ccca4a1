#pragma once

#include <QString>

class TDatabase;

// Keeps the actual-expense row of a bill in the expenses database in step
// with the bill: its approval flag and its invoice number. The row is the
// one of the contract's expense link (Tpr with Num 0: ExpensePr,
// ExpenseGrp, ExpenseSaif, ExpenseOrderNum) and the bill's number. A
// contract without a link changes nothing, a missing row is no error;
// database errors propagate (inside the caller's transaction, so an
// approval and its write-back stand or fall together).
void SetExpenseActualIsMeushar(TDatabase *database, const QString &pr, const QString &tpr, bool approved, int num);
void SetExpenseActualHeshbonit(TDatabase *database, const QString &pr, const QString &tpr, const QString &invoice,
                               int num);
