/*
 * Recalculates the contracts of the current project one by one and returns how many were finished.
 * Run takes the project's lock, opens its contracts and walks them with the data module's own
 * Tb_Tpr, so that dataset's position changes. A contract that fails with a NukError ends the run,
 * and its code is put into the error.
 */
#include "ProjectRecalc.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/RunLock.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QDate>

TProjectRecalc::TProjectRecalc(TDM &dm) : m_dm(dm)
{
    RebuildFramework = [this] { m_dm.RebuildFrameworkBills(); };
    RecalcContract = [this] { m_dm.RecalcAllExpensesByResources(); };
}

int TProjectRecalc::Run()
{
    const QString pr = CurrentText(m_dm.Tb_Pr, "Pr");
    if (pr.isEmpty())
        return 0;
    // The lock is a local object, so its scope ends on each way out of Run, exceptions included.
    TSessionRunLock lock(m_dm.DB, pr, QString(), QStringLiteral("ProjectRecalc"));
    if (!lock.Held())
        throw NukError(LangText("The recalculation of this project is already running.",
                                "חישוב חוזר של פרויקט זה כבר מתבצע."));
    if (YazamSysMode) {
        // As at the 15th of the previous month.
        const QDate previous = QDate::currentDate().addMonths(-1);
        // Run on 10 January 2025, this gives 15 December 2024.
        m_dm.UpdateProjectTotalsByResource(pr, QDateTime(QDate(previous.year(), previous.month(), 15), QTime(0, 0)));
    }
    m_dm.Contracts->OpenContracts(QStringLiteral("a.Num=0"));
    TDataSet *contracts = m_dm.Tb_Tpr;
    const int count = contracts->RecordCount();
    int done = 0;
    for (contracts->First(); !contracts->Eof(); contracts->Next()) {
        // Asked between contracts, not in the middle of one; the contracts already done stay
        // counted.
        if (Cancelled && Cancelled())
            break;
        const QString tpr = CurrentText(contracts, "Tpr");
        if (Progress)
            Progress(done + 1, count, tpr);
        try {
            if (m_dm.IsFrameworkContract(pr, tpr))
                RebuildFramework();
            else
                RecalcContract();
        } catch (const NukAbort &) {
            // An abort passes on unchanged, without the contract's code added.
            throw;
        } catch (const NukError &e) {
            throw NukError(LangText("The recalculation stopped at contract ", "החישוב החוזר נעצר בתת פרויקט ") + tpr
                           + QStringLiteral(":\n") + e.message());
        }
        ++done;
    }
    return done;
}
