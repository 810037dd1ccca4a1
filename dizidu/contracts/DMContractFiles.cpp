// TDM: the files of a contract (with the checklist of expected documents),
// the kinds of bill files and the files of a budget clause.
#include "ContractTerms.h"
#include "DM.h"

#include "ContractsUi.h"
#include "CurrentRow.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <algorithm>
#include <iterator>

namespace {

// Null stands for "nothing to read": a null, closed or empty dataset gives it, and so does a row
// set without that column. A field that is returned can still hold a null value, so callers that
// need a value test IsNull as well.
const TField *currentField(const TDataSet *ds, const char *name)
{
    return ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
}

// Turns the same dataset into a detail of the master over another table, and leaves it closed for
// the caller to open. The master is detached while the table and index names change, so the old
// link is not applied to a half-changed definition.
void bindFilesTable(TNukTable &files, TDataSource *master, const QString &table, const QString &index,
                    const QString &masterFields)
{
    files.Close();
    files.SetMasterSource(nullptr);
    files.SetTableName(table);
    files.SetIndexFieldNames(index);
    files.SetMasterSource(master);
    files.SetMasterFields(masterFields);
}

} // namespace

// These handlers are assigned outright, so one set earlier on the same event is replaced, not
// called first.
void TContractTerms::hookContractFiles()
{
    // The kinds are in place whenever the bill files open.
    m_dm.Tb_Files->BeforeOpen = [this](TDataSet &) { OpenBillFileKinds(); };
    m_dm.Tb_bdgSaFiles->OnNewRecord = [this](TDataSet &ds) { Tb_bdgSaFilesNewRecord(ds); };
    m_dm.Tb_bdgSaFiles->BeforeInsert = [this](TDataSet &ds) { Tb_bdgSaFilesBeforeInsert(ds); };
}

// Tb_HozFiles can be opened up to three times here: on the contract's own files, again after the
// checklist was written, and last on the engagement's files. Whatever was bound last is what the
// grid shows, so the column binding has to change together with the table.
void TContractTerms::OpenHozFiles()
{
    const QString titles[3] = {LangText("Description", "תאור"), LangText("FileName", "שם קובץ"),
                               LangText("Portal", "הצג בפורטל")};
    // One flag decides two things: whether the portal column is visible and, further down, whether
    // an engagement's files may replace the contract's own.
    const bool portal = m_dm.IsCustomer1000Or1070();
    // Every opening starts from the contract's own files, so the checklist
    // rows always go to them.
    bindFilesTable(*m_dm.Tb_HozFiles, m_dm.Ds_Tpr, QStringLiteral("ctHozfiles"), QStringLiteral("Pr;Tpr;FileNum"),
                   QStringLiteral("Pr;Tpr"));
    {
        TContractsUi::TFilesGridColumns columns;
        columns.fields[0] = QStringLiteral("Teur");
        columns.fields[1] = QStringLiteral("Path");
        columns.fields[2] = QStringLiteral("ShowInPortal");
        std::copy(std::begin(titles), std::end(titles), std::begin(columns.titles));
        columns.portalVisible = portal;
        m_dm.m_ui.BindContractFilesGrid(columns);
    }
    m_dm.Tb_HozFiles->Open();

    // Both fields come from the current contract row, and a missing one skips the checklist step.
    // The round must also hold a value, since it selects the checklist entries by pklHozFiles.Sug.
    const TField *status = currentField(m_dm.Tb_Tpr, "Status");
    const TField *round = currentField(m_dm.Tb_Tpr, "SugSevev");
    // A read-only user sees the list as it stands; only a writer brings it
    // in line with the checklist.
    if (status && status->AsInteger() < 3 && round && !round->IsNull() && !m_dm.DB->ReadOnly && !m_dm.m_ui.ReadOnlySystem()) {
        const QString pr = SqlQuoted(CurrentText(m_dm.Tb_Tpr, "Pr"));
        const QString tpr = SqlQuoted(CurrentText(m_dm.Tb_Tpr, "Tpr"));
        // The advisory lock lasts until this transaction ends, so the delete and the insert must
        // both stay inside it.
        DbTransaction transaction(RequireConnection(m_dm.DB));
        // Two users opening the files of one contract at once would each add
        // the missing entries: the second waits for the first here and then
        // finds them present.
        ExecSql(m_dm.DB, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(") + SqlQuoted(QStringLiteral("ctHozFiles/"))
                        + QStringLiteral("||") + pr + QStringLiteral("||'/'||") + tpr + QStringLiteral("))"));
        // Placeholders never supplied are rebuilt from the current checklist.
        ExecSql(m_dm.DB, QStringLiteral("DELETE FROM ctHozFiles\nWHERE Pr=") + pr + QStringLiteral(" AND Tpr=") + tpr
                        + QStringLiteral("\nAND COALESCE(Path,'')=''"));
        // Base is the highest FileNum left after the delete, and the missing entries are numbered
        // on from it in the order of Teur. With files 1, 2 and 5 left and two entries missing,
        // these get 6 and 7; with none left, Base is 0 and numbering starts at 1. An entry whose
        // Teur the contract already has is skipped, so a supplied file is not listed a second
        // time.
        ExecSql(m_dm.DB, QStringLiteral("INSERT INTO ctHozFiles (Pr,Tpr,FileNum,Teur)\n"
                                   "SELECT ")
                        + pr + QStringLiteral(",") + tpr
                        + QStringLiteral(",n.Base+ROW_NUMBER() OVER (ORDER BY a.Teur),a.Teur FROM\n"
                                         "  pklHozFiles a\n"
                                         "CROSS JOIN\n"
                                         "  (SELECT COALESCE(MAX(FileNum),0) AS Base FROM ctHozFiles WHERE Pr=")
                        + pr + QStringLiteral(" AND Tpr=") + tpr
                        + QStringLiteral(") n\n"
                                         "WHERE a.Pr=")
                        + pr + QStringLiteral("\nAND a.Sug=") + QString::number(round->AsInteger())
                        + QStringLiteral("\nAND NOT EXISTS (SELECT 1 FROM ctHozFiles b WHERE b.Pr=") + pr
                        + QStringLiteral(" AND b.Tpr=") + tpr + QStringLiteral(" AND b.Teur=a.Teur)"));
        transaction.commit();
        // The rows were written by SQL beside the open dataset, so it is read again to show them.
        m_dm.Tb_HozFiles->Close();
        m_dm.Tb_HozFiles->Open();
    }

    const TField *engagement = currentField(m_dm.Tb_Tpr, "Pelgar_Hitkashrut");
    if (portal && engagement && !engagement->IsNull()) {
        // The link key has another name on each side: Hitkashrut in the files table,
        // Pelgar_Hitkashrut in the contract row. The file location is also in another column,
        // Pointer and not Path, so the grid is bound anew.
        bindFilesTable(*m_dm.Tb_HozFiles, m_dm.Ds_Tpr, QStringLiteral("companydb.KblHitkashrutFiles"),
                       QStringLiteral("Hitkashrut;Teur"), QStringLiteral("Pelgar_Hitkashrut"));
        TContractsUi::TFilesGridColumns columns;
        columns.fields[0] = QStringLiteral("Teur");
        columns.fields[1] = QStringLiteral("Pointer");
        columns.fields[2] = QStringLiteral("ShowInPortal");
        std::copy(std::begin(titles), std::end(titles), std::begin(columns.titles));
        columns.portalVisible = portal;
        m_dm.m_ui.BindContractFilesGrid(columns);
        m_dm.Tb_HozFiles->Open();
    }

    m_dm.Tb_HHFiles->Close();
    m_dm.Tb_HHFiles->SetReadOnlySet(true);
    m_dm.Tb_HHFiles->OrederByLineNum = 2;
    m_dm.Tb_HHFiles->SetSQL({QStringLiteral("SELECT * FROM ctHH"),
                        QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Link_HH IS NOT NULL"), QString()});
    m_dm.Tb_HHFiles->SetMasterSource(m_dm.Ds_Tpr);
    m_dm.Tb_HHFiles->SetIndexFieldNames(QStringLiteral("Num"));
    m_dm.Tb_HHFiles->Open();
}

// The kinds are a constant list written into the query, with no table behind it.
void TContractTerms::OpenBillFileKinds()
{
    m_dm.Tb_FileSugim->Close();
    m_dm.Tb_FileSugim->SetSQL({QStringLiteral("SELECT 1 AS Sug,'חשבונית' AS Teur"), QStringLiteral("UNION ALL"),
                          QStringLiteral("SELECT 2 AS Sug,'חשבון מוגש' AS Teur"), QStringLiteral("UNION ALL"),
                          QStringLiteral("SELECT 3 AS Sug,'דפי כמויות' AS Teur"), QStringLiteral("UNION ALL"),
                          QStringLiteral("SELECT 4 AS Sug,'כרטיסי עבודה' AS Teur"), QStringLiteral("UNION ALL"),
                          QStringLiteral("SELECT 5 AS Sug,'יומני עבודה' AS Teur"), QStringLiteral("UNION ALL"),
                          QStringLiteral("SELECT 6 AS Sug,'אחר' AS Teur"), QString()});
    m_dm.Tb_FileSugim->OrederByLineNum = 11;
    m_dm.Tb_FileSugim->Open();
}

void TContractTerms::Tb_bdgSaFilesNewRecord(TDataSet &dataSet)
{
    // The clause first: the number is counted within it.
    if (const TField *pr = currentField(m_dm.Tb_bdgSa, "Pr"))
        dataSet.FieldByName(QStringLiteral("Pr")).SetValue(pr->Value());
    if (const TField *sa = currentField(m_dm.Tb_bdgSa, "Sa"))
        dataSet.FieldByName(QStringLiteral("Sa")).SetValue(sa->Value());
    // The cast is unchecked and holds because this handler is hooked to Tb_bdgSaFiles alone.
    dataSet.FieldByName(QStringLiteral("Mis"))
        .SetAsInteger(NextFieldNumber(static_cast<TQuery &>(dataSet), QStringLiteral("mis"), QStringLiteral("pr,sa")));
}

// A clause still being edited is stored before a file is added under it, so that the new row takes
// its Pr and Sa from a posted clause. If the post throws, the exception leaves this handler before
// the new row is filled.
void TContractTerms::Tb_bdgSaFilesBeforeInsert(TDataSet &)
{
    if (m_dm.Tb_bdgSa->IsEditing())
        m_dm.Tb_bdgSa->Post();
}
