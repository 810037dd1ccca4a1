// TBills: the files attached to a bill (Tb_Files over ctHHFiles) and where
// an attachment lies: the user's own document when files are kept as links,
// else a copy the system keeps under root/Pr/Tpr/Num.
#include "Bills.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QFile>

QString TBills::GetFullFileNameOf(const QString &pr, const QString &tpr, int num, const QString &fileName) const
{
    if (m_dm.Terms->FilesKeptAsLinks())
        return fileName;
    const QString root = GetSetupValue(m_dm.DB, QStringLiteral("HHFilesDir")).toString().trimmed();
    return TContractTerms::ManagedFilePath(root, {SafeFileName(pr), SafeFileName(tpr), QString::number(num)}, fileName);
}

QString TBills::GetFullFileName(TDataSet &row) const
{
    return GetFullFileNameOf(row.FieldByName(QStringLiteral("Pr")).AsString(),
                             row.FieldByName(QStringLiteral("Tpr")).AsString(),
                             int(row.FieldByName(QStringLiteral("Num")).AsInteger()),
                             row.FieldByName(QStringLiteral("FileName")).AsString());
}

QString TBills::BillInvoiceFileName(int num) const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Pr,Tpr,Num,FileName FROM ctHHFiles WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num AND Sug=1 "
                             "ORDER BY Mis");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr());
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    // A bill without an invoice file has no path (not the bare folder).
    if (q->Eof())
        return {};
    return GetFullFileNameOf(q->FieldByName(QStringLiteral("Pr")).AsString(),
                             q->FieldByName(QStringLiteral("Tpr")).AsString(),
                             int(q->FieldByName(QStringLiteral("Num")).AsInteger()),
                             q->FieldByName(QStringLiteral("FileName")).AsString());
}

void TBills::Tb_FilesNewRecord(TDataSet &dataSet)
{
    auto &files = static_cast<TQuery &>(dataSet);
    dataSet.FieldByName(QStringLiteral("Mis")).SetAsInteger(NextFieldNumber(files, QStringLiteral("Mis"), QStringLiteral("Pr,Tpr,Num")));
}

void TBills::Tb_FilesBeforeInsert(TDataSet &)
{
    // No bill chosen: nothing to attach to.
    const TNukTable &hh = *m_dm.Tb_HH;
    const TField *num = hh.Active() && !hh.IsEmpty() ? hh.FindField(QStringLiteral("Num")) : nullptr;
    if (!num || num->IsNull())
        throw NukAbort();
}

void TBills::Tb_FilesAfterInsert(TDataSet &)
{
    m_dm.Ui().ChooseNewBillFile();
}

void TBills::Tb_FilesBeforeDelete(TDataSet &dataSet)
{
    if (!m_dm.Ui().AskOkCancel(LangText("Delete file?", "האם למחוק את הקובץ?")))
        throw NukAbort();
    QString path;
    try {
        path = GetFullFileName(dataSet);
    } catch (const NukError &) {
        // A stored name that leads out of the files folder: the row goes,
        // nothing outside the folder is touched.
        return;
    }
    if (path.isEmpty() || dataSet.FieldByName(QStringLiteral("FileName")).AsString().isEmpty())
        return;
    // A link is the user's own document, wherever it lies: it goes only on
    // a second, explicit confirmation.
    if (m_dm.Terms->FilesKeptAsLinks()
        && !m_dm.Ui().AskOkCancelDefCancel(LangText("The file is a link to your own document:\n",
                                                    "הקובץ הוא קישור למסמך המקורי שלך:\n")
                                           + path
                                           + LangText("\nDelete the document itself from the disk?",
                                                      "\nהאם למחוק את המסמך עצמו מהדיסק?")))
        return;
    // A failure to delete the file does not keep the row.
    QFile::remove(path);
}
