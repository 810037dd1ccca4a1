/*
 * Keeps the files of a site order and their OrderFiles rows in step. Attach() gets the directory
 * from Folder(), takes the next number, copies and checks the file, and only then inserts the row.
 * Delete() and OpenPath() start from the row found by order and number, and join its file name to
 * the order's folder. With the web file store on, the checks and removals on the local disk are
 * skipped. Database errors are not caught here and reach the caller.
 */
#include "OrderFiles.h"

#include "DM.h"
#include "ZudevuUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "core/lib/WebFileStore.h"
#include "platform/db/Field.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Zudevu {

TOrderFiles::TOrderFiles(TDM &dm) : m_dm(dm) {}

QString TOrderFiles::Folder(int ord)
{
    bool byDefault = false;
    const QString root = m_dm.OrderFilesRoot(&byDefault);
    // Order 57 under D:/Files gives D:/Files/57/. The closing slash lets callers append a file
    // name directly.
    const QString folder = QDir(root).filePath(QString::number(ord)) + QLatin1Char('/');
    // A folder that is set must be there already (only the order's own is
    // made); the default one in the user's data folder is made whole.
    if (!WebFileStoreOn() && !QFileInfo(folder).isDir()
        && !(byDefault ? QDir().mkpath(folder) : QDir().mkdir(folder))) {
        m_dm.Ui().ShowMessage(QStringLiteral("לא ניתן להגדיר תיקיה ") + IsolatePath(QDir::toNativeSeparators(folder)));
        return {};
    }
    // The flag lives in the data module, so the user is told once even when several TOrderFiles
    // objects are made.
    if (byDefault && !m_dm.OrderFilesPlaceTold) {
        m_dm.OrderFilesPlaceTold = true;
        m_dm.Ui().ShowMessage(LangText("No folder is set for order files; they are kept in:",
                                       "לא מוגדרת תיקיה לשמירת קבצי הזמנות; הקבצים נשמרים בתיקיה:")
                              + QLatin1Char('\r') + IsolatePath(QDir::toNativeSeparators(root)));
    }
    return folder;
}

int TOrderFiles::Attach(int ord, const QString &source, const QString &teur)
{
    if (ord <= 0) {
        m_dm.Ui().ShowMessage(QStringLiteral("לא מוגדרת הזמנה"));
        return 0;
    }
    const QString folder = Folder(ord);
    if (folder.isEmpty())
        return 0;
    auto key = NewDbQuery(m_dm.DB);
    // NextFieldNumberFor() reads the order from a dataset field, so a one-row query is opened just
    // to supply it.
    key->SetSQL({QStringLiteral("SELECT CAST(:Ord AS integer) AS Ord")});
    key->ParamByName(QStringLiteral("Ord")).SetAsInteger(ord);
    key->Open();
    const int num = int(NextFieldNumberFor(QStringLiteral("OrderFiles"), QStringLiteral("Num"), QStringLiteral("Ord"), *key));
    const QString suffix = QFileInfo(source).suffix();
    // Only the part after the last dot is kept: as number 4, plan.v2.pdf is stored as 4.pdf, and a
    // source without an extension as plain 4.
    const QString name = QString::number(num) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    const QString target = folder + name;
    // Measured before the copy, to be compared with the stored file afterwards.
    const qint64 size = QFileInfo(source).size();
    bool stored = false;
    try {
        stored = StoreCopyFile(source, target, false);
    } catch (const std::exception &) {
        // A copy that throws is handled like one that reports failure: message, no row, and 0
        // returned.
        stored = false;
    }
    // A copy counts only when it is there whole.
    if (stored && !WebFileStoreOn())
        stored = QFileInfo(target).size() == size;
    if (!stored) {
        // Clears away a partly written copy, so that no file is left without a row.
        if (!WebFileStoreOn())
            QFile::remove(target);
        m_dm.Ui().ShowMessage(QStringLiteral("לא ניתן לשמור את הקובץ ") + source + QStringLiteral(" בתיקיה ") + folder);
        return 0;
    }
    auto ins = CreateSpeedQuery(m_dm.DB);
    ins->SQL << QStringLiteral("INSERT INTO OrderFiles (Ord,Num,FileName,Teur,Pnimi) VALUES (:Ord,:Num,:FileName,:Teur,1)");
    ins->ParamByName(QStringLiteral("Ord")).SetAsInteger(ord);
    ins->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    ins->ParamByName(QStringLiteral("FileName")).SetAsString(name);
    // The description is cut to its first 250 characters.
    ins->ParamByName(QStringLiteral("Teur")).SetAsString(teur.left(250));
    ins->ExecSQL();
    // Comes after the insert, so a failed insert leaves the source in place. On disk the copy's
    // size is compared once more before the source goes.
    if (GetSetupValue(m_dm.DB, QStringLiteral("DelOrderFilesAfterCopy")).toInt() != 0
        && (WebFileStoreOn() || QFileInfo(target).size() == size))
        QFile::remove(source);
    return num;
}

bool TOrderFiles::Delete(int ord, int num, int status)
{
    // Checked before the row is read or the question asked, so an ordered line changes nothing.
    if (status > 1) {
        m_dm.Ui().ShowMessage(QStringLiteral("הפריט הוזמן לא ניתן לבצע מחיקה."));
        return false;
    }
    auto q = CreateSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT FileName,Teur FROM OrderFiles WHERE Ord=:Ord AND Num=:Num");
    q->ParamByName(QStringLiteral("Ord")).SetAsInteger(ord);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    if (q->Eof())
        return false;
    // Any directory part is dropped: sub/4.pdf becomes 4.pdf, looked for directly in the order's
    // folder.
    const QString fileName = QFileInfo(q->FieldByName(QStringLiteral("FileName")).AsString()).fileName();
    if (!m_dm.Ui().AskYesNoDefNo(QStringLiteral("האם למחוק את הקובץ ") + QString::number(num) + QStringLiteral(" - ")
                                 + q->FieldByName(QStringLiteral("Teur")).AsString() + QStringLiteral(" ?")))
        return false;
    // Folder() is not used here, since it would make a missing directory just to delete from it.
    const QString folder = m_dm.OrderFilesFolder(ord);
    if (!folder.isEmpty() && !fileName.isEmpty() && !WebFileStoreOn())
        QFile::remove(folder + fileName); // a file already gone is no reason to keep the row
    auto d = CreateSpeedQuery(m_dm.DB);
    d->SQL << QStringLiteral("DELETE FROM OrderFiles WHERE Ord=:Ord AND Num=:Num");
    d->ParamByName(QStringLiteral("Ord")).SetAsInteger(ord);
    d->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    d->ExecSQL();
    return true;
}

QString TOrderFiles::OpenPath(int ord, int num)
{
    auto q = CreateSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT FileName FROM OrderFiles WHERE Ord=:Ord AND Num=:Num");
    q->ParamByName(QStringLiteral("Ord")).SetAsInteger(ord);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    const QString folder = m_dm.OrderFilesFolder(ord);
    // A missing row and an unknown folder both give an empty path, without a message.
    if (q->Eof() || folder.isEmpty())
        return {};
    // Only a file name from the row, inside the order's own folder.
    const QString fileName = QFileInfo(q->FieldByName(QStringLiteral("FileName")).AsString()).fileName();
    if (fileName.isEmpty())
        return {};
    return FetchStoreFile(folder + fileName);
}

} // namespace Zudevu
