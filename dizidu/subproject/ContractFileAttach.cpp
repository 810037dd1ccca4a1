/*
 * Puts a document into the current row of one of three tables, chosen by the target. Attach either
 * stores a key that points at the source, or copies the source under a numbered name and stores
 * that name. The copy path runs in a fixed order: find the root, make the folders, number the row,
 * copy, post the name, and only then consider deleting the source. SameContents guards that last
 * step by comparing both files byte for byte through their hashes.
 */
#include "ContractFileAttach.h"

#include "business/MainProgramLookups.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "core/lib/WebFileStore.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Differing sizes settle the answer before any hashing. A file that cannot be opened or read to
// its end also gives false, so a caller that deletes on true keeps its file in doubtful cases.
bool TContractFileAttach::SameContents(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    QCryptographicHash ha(QCryptographicHash::Sha256), hb(QCryptographicHash::Sha256);
    return ha.addData(&fa) && hb.addData(&fb) && ha.result() == hb.result();
}

bool TContractFileAttach::Attach(TDM &dm, Target target, const QString &source)
{
    // The guarantee target has no flag of its own: it is the last branch of each choice below,
    // when both flags are false.
    const bool files = target == Target::ContractFile;
    const bool bill = target == Target::BillFile;
    TNukTable &rows = bill ? *dm.Tb_Files : files ? *dm.Tb_HozFiles : *dm.Tb_Arvut;
    const QString field = files ? QStringLiteral("Path") : QStringLiteral("FileName");
    if (source.isEmpty() || !rows.Active())
        return false;
    // Shared by the link path and the copy path. The row may already be in edit or insert, for
    // example after it was given a number below, and then Edit() is skipped.
    auto store = [&rows, &field](const QString &name) {
        if (rows.State() != TDataSetState::dsEdit && rows.State() != TDataSetState::dsInsert)
            rows.Edit();
        rows.FieldByName(field).SetAsString(name);
        rows.Post();
    };

    // Links need neither a root folder nor a row number, so this path ends before both are looked
    // at.
    if (dm.Terms->FilesKeptAsLinks()) {
        store(GetDocumentKey(dm.DB, source));
        return true;
    }

    const QString root = bill ? GetSetupValue(dm.DB, QStringLiteral("HHFilesDir")).toString().trimmed()
                         : files ? dm.Terms->ContractFilesRoot()
                                 : dm.Terms->GuaranteeFilesRoot();
    if (root.isEmpty()) {
        dm.Ui().ShowMessage(bill    ? QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי חשבונות.")
                            : files ? QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי חוזים.")
                                    : QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי ערבות."));
        return false;
    }
    // An empty table has no row to take the file, unless a first row is just being inserted.
    if (rows.IsEmpty() && rows.State() != TDataSetState::dsInsert)
        return false;
    const QString pr = rows.FieldByName(QStringLiteral("Pr")).AsString();
    const QString tpr = rows.FieldByName(QStringLiteral("Tpr")).AsString();
    QString folder = QDir::fromNativeSeparators(root);
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // A contract file goes to root/Pr/Tpr, a bill file one level deeper, to root/Pr/Tpr/Num. The
    // loop works from the outside in because mkdir needs the parent to exist.
    QStringList levels{pr, tpr};
    if (bill)
        levels << rows.FieldByName(QStringLiteral("Num")).AsString();
    for (const QString &level : levels) {
        folder += QLatin1Char('/') + SafeFileName(level);
        // In web file-store mode the folders are names on the store only.
        if (!WebFileStoreOn() && !QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
            dm.Ui().ShowMessage(QStringLiteral("לא ניתן להגדיר תיקיה ") + IsolatePath(QDir::toNativeSeparators(folder)));
            return false;
        }
    }

    TField &numberField =
        rows.FieldByName(bill ? QStringLiteral("Mis") : files ? QStringLiteral("FileNum") : QStringLiteral("Arvut"));
    if (numberField.IsNull()) {
        // A new row without its number would be stored as the bare extension,
        // where every other new row's file would land too.
        if (rows.State() != TDataSetState::dsEdit && rows.State() != TDataSetState::dsInsert)
            rows.Edit();
        // The number is unique within the key fields named here, which match the folder levels
        // above, so two rows of one folder do not get the same file name from it.
        numberField.SetAsInteger(
            NextFieldNumber(rows, numberField.FieldName(), bill ? QStringLiteral("Pr,Tpr,Num") : QStringLiteral("Pr,Tpr")));
    }
    // suffix() takes what follows the last dot: row 7 with "plan.v2.pdf" stores "7.pdf", and a
    // source without a dot stores "7".
    const QString suffix = QFileInfo(source).suffix();
    const QString name = QString::number(numberField.AsInteger())
                         + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    const QString copy = folder + QLatin1Char('/') + name;
    if (!StoreCopyFile(source, copy, false)) {
        dm.Ui().ShowMessage(LangText("The file could not be copied to ", "לא ניתן להעתיק את הקובץ אל ")
                            + IsolatePath(QDir::toNativeSeparators(copy)));
        return false;
    }
    // Posted only after the copy succeeded, so the row does not name a file that failed to arrive.
    store(name);

    const bool deleteSource =
        GetSetupValue(dm.DB, bill    ? QStringLiteral("DelHHFilesAfterCopy")
                             : files ? QStringLiteral("DelHozFilesAfterCopy")
                                     : QStringLiteral("Arvut_FilesDelACopy"))
            .toBool();
    // Only a copy that holds every byte of the source lets the source go.
    if (deleteSource && QFileInfo::exists(copy) && SameContents(source, copy))
        QFile::remove(source);
    return true;
}
