/*
 * Keeps the files attached to supplier invoices, either copied into a folder tree under a
 * configured root or, in link mode, as a name or path written in the row. The attach methods work
 * out the folder from the row's keys, copy the file there, and write its name into the dataset
 * after that. Folders are not stored for copied files: opening and unlinking rebuild them from the
 * same keys, so saving and finding must follow the same folder and naming rules. A refusal shows a
 * message and throws NukAbort, while the batch over old files gathers its failures row by row.
 */
#include "InvoiceFiles.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DocumentOpener.h"
#include "dunra/documents/NoteFiles.h"
#include "dunra/documents/DunraUi.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/BoundSelect.h"
#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Dunra {

namespace {

// A missing column and a NULL both read as empty text, so callers have one case to test. Where
// toInt() follows, empty text becomes 0.
QString text(TDataSet &ds, const char *name)
{
    TField *f = ds.FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// The message is shown before the throw because the NukAbort is made without a text. Callers rely
// on this not returning: the code after a refusal assumes that the refused value was fine.
[[noreturn]] void refuse(TDM &dm, const QString &message)
{
    dm.Ui().ShowMessage(message);
    throw NukAbort();
}

// A folder level or a stored name made of a key must stay one plain level:
// nothing, "." and ".." would put the file elsewhere.
bool isPlainLevel(const QString &level)
{
    // Separators are not looked for here, so a caller whose level may hold one has to clean it or
    // test it first, as ListedFileFolder does.
    return !level.trimmed().isEmpty() && level != QLatin1String(".") && level != QLatin1String("..");
}

// Takes the text after the last dot of the source: stem "123" with "scan.tar.gz" gives "123.gz". A
// source with no extension gives the bare stem, with no trailing dot.
QString withSuffix(const QString &stem, const QString &sourceFile)
{
    const QString suffix = QFileInfo(sourceFile).suffix();
    return stem + (suffix.isEmpty() ? QString() : QString(QLatin1Char('.') + suffix));
}

// The store's copy (overwriting) or the disk's.
bool copyOver(const QString &from, const QString &to)
{
    if (WebFileStoreOn())
        return StoreCopyFile(from, to, false);
    // QFile::copy does not overwrite, so a file already there is removed first. It may be
    // read-only, as AttachInvoiceFile leaves it for some customers, hence the added write
    // permission. A caller that needs the earlier file must put it aside beforehand.
    if (QFileInfo(to).isFile()) {
        QFile(to).setPermissions(QFile(to).permissions() | QFileDevice::WriteOwner);
        QFile::remove(to);
    }
    return QFile::copy(from, to) && QFileInfo(to).isFile();
}

} // namespace

TInvoiceFiles::TInvoiceFiles(TDM &dm) : m_dm(dm)
{
}

// Asked of the setup on each call and not kept in the object. In this mode the folder methods for
// invoices return empty text, which must not be used as a folder to copy into.
bool TInvoiceFiles::LinkMode() const
{
    return GetSetupValue(m_dm.DB, QStringLiteral("FilesDirSaveLink")).toBool();
}

// Gives the root with forward slashes and one at its end, so levels can be appended directly:
// "D:\files" becomes "D:/files/". An unset folder is refused here, so the result is never empty.
QString TInvoiceFiles::root() const
{
    QString dir = GetSetupValue(m_dm.DB, QStringLiteral("HmFilesDir")).toString().trimmed();
    if (dir.isEmpty())
        refuse(m_dm, QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי חשבונות."));
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// The folder of the levels under the root, each made when missing. A
// refusal goes to `fail`, which must not return (a message and the silent
// abort, or an error a batch lists); none: the message and the silent abort.
static QString buildFolder(TDM &dm, const QString &rootDir, const QStringList &levels,
                           const std::function<void(const QString &)> &fail = {})
{
    // If `fail` should return after all, control goes on to refuse, so a refused level is never
    // used.
    const auto refused = [&](const QString &message) {
        if (fail)
            fail(message);
        refuse(dm, message);
    };
    // All levels are checked before the first folder is made, so a bad last level leaves no partly
    // built tree.
    for (const QString &level : levels)
        if (!isPlainLevel(level))
            refused(LangText("File name outside the files folder: ", "שם קובץ מחוץ לתיקיית הקבצים: ") + level);
    // The result is dropped: the call is here for its effect and has to come before
    // SaveFilesOnCloud is asked.
    GetCustomerNumber(dm.DB); // reads the cloud setting with it
    const bool cloud = SaveFilesOnCloud();
    QString folder = rootDir;
    // The empty first level makes the loop's first pass handle the root itself. With root
    // "D:/files/" and levels "12" and "345", the passes check "D:/files/", "D:/files/12/" and
    // "D:/files/12/345/".
    QStringList all{QString()};
    all += levels;
    for (const QString &level : all) {
        if (!level.isEmpty())
            folder += level + QLatin1Char('/');
        // With cloud storage no local folder is made and only the path's text is put together.
        if (!cloud && !QDir(folder).exists() && !QDir().mkpath(folder))
            refused(QStringLiteral("לא ניתן להגדיר תיקיה ") + folder);
    }
    return folder;
}

// The result ends with a slash, ready for a file name. Asking for it also creates missing folders
// when files are not on the cloud, and can refuse, so even a plain look-up of a path may do
// either.
QString TInvoiceFiles::InvoiceFolder(const QString &pr, int spk) const
{
    if (LinkMode())
        return {};
    return buildFolder(m_dm, root(), {SafeFileName(pr), QString::number(spk)});
}

QString TInvoiceFiles::InvoiceFolderOf(TDataSet &invoice) const
{
    return InvoiceFolder(text(invoice, "Pr"), text(invoice, "Spk").toInt());
}

// One level deeper than the invoice's own file, so equal file names on two invoices of one
// supplier do not meet.
QString TInvoiceFiles::AdditionalFilesFolder(const QString &pr, int spk, const QString &hm) const
{
    if (LinkMode())
        return {};
    return buildFolder(m_dm, root(), {SafeFileName(pr), QString::number(spk), SafeFileName(hm)});
}

// The row's Sug picks the folder. Cases 4 and 6 take keys from the current record of Tb_Hm2 and
// not from the row, so that table must stand on the invoice whose files are listed. Empty text
// comes back for an unlisted or empty Sug, and in link mode for cases 1, 5 and 6.
QString TInvoiceFiles::ListedFileFolder(TDataSet &file) const
{
    const QString pr = text(file, "Pr");
    const int spk = text(file, "Spk").toInt();
    // Normalises another setting's folder the way root() does, with a message of its own when it
    // is unset.
    const auto rootOf = [this](const char *setting, const QString &missing) {
        QString dir = GetSetupValue(m_dm.DB, QLatin1String(setting)).toString().trimmed();
        if (dir.isEmpty())
            refuse(m_dm, missing);
        dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    };
    switch (text(file, "Sug").toInt()) {
    case 1:
        return InvoiceFolder(pr, spk);
    case 4: {
        // The expense order's files: the company's folder for them, then the
        // invoice's expense project, group, item and order, one level each.
        QString dir = SelectBound(m_dm.DB,
                                  QStringLiteral("SELECT ExpenseOrderFilesDir AS Result FROM companydb.Klali "
                                                 "ORDER BY Num LIMIT 1"),
                                  QStringLiteral("Result"))
                          .toString()
                          .trimmed();
        if (dir.isEmpty())
            refuse(m_dm, LangText("No folder is set for the expense orders' files: the setting ExpenseOrderFilesDir of "
                                  "the company's general table (companydb.Klali) is empty; ask the administrator to set it.",
                                  "לא מוגדרת תיקיה לקבצי הזמנות היזמות: ההגדרה ExpenseOrderFilesDir בטבלה הכללית של "
                                  "החברה (companydb.Klali) ריקה; יש לבקש ממנהל המערכת להגדיר אותה."));
        dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        TDataSet &hm = *m_dm.Tb_Hm2;
        // The order of the names is the order of the levels: values 7, 2, 15 and 301 give
        // "7/2/15/301/" under the company's folder. A value with a slash is refused, not cleaned,
        // because it would add a level. Unlike buildFolder, nothing is created here.
        for (const char *level : {"ExpensePr", "ExpenseGrp", "ExpenseSaif", "ExpenseorderNum"}) {
            const QString value = text(hm, level).trimmed();
            if (!isPlainLevel(value) || value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\')))
                refuse(m_dm, LangText("File name outside the files folder: ", "שם קובץ מחוץ לתיקיית הקבצים: ") + value);
            dir += value + QLatin1Char('/');
        }
        return dir;
    }
    case 5:
        if (LinkMode())
            return {};
        return rootOf("OrderFilesDir", QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי הזמנות.")) + text(file, "Ord")
               + QLatin1Char('/');
    case 6:
        return AdditionalFilesFolder(pr, spk, text(*m_dm.Tb_Hm2, "Hm"));
    case 11:
        return rootOf("SpkFilesDir", QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי ספק.")) + QString::number(spk)
               + QLatin1Char('/');
    default:
        return {};
    }
}

// Names the copy after the invoice, so "scan.pdf" for invoice 12345 is kept as "12345.pdf". A
// second file with the same extension gets the same name, which is why AttachInvoiceFile renames
// the earlier one first. MoveOldInvoiceFiles finds its sources by this rule too.
QString TInvoiceFiles::CopyName(const QString &invoiceNumber, const QString &sourceFile)
{
    return withSuffix(SafeFileName(invoiceNumber), sourceFile);
}

// The order is what protects the earlier file: ask, rename the old file, copy the new one, and
// write the row last. Refusals and a No leave by NukAbort, so a normal return is always true.
bool TInvoiceFiles::AttachInvoiceFile(const QString &file, TDataSet &invoice)
{
    // Pending changes are posted first, so the folder is built from the keys as saved and the
    // later Edit opens a fresh change.
    if (invoice.IsEditing())
        invoice.Post();
    if (text(invoice, "Pr").isEmpty())
        refuse(m_dm, QStringLiteral("לא מוגדרת חשבונית"));
    const bool link = LinkMode();
    const QString hm = text(invoice, "Hm");
    const QString old = text(invoice, "FileName2");
    QString folder;
    if (!link)
        folder = InvoiceFolderOf(invoice);
    // Both are filled only when the old file is put aside. An empty stampedPath later means there
    // is nothing to put back.
    QString oldPath, stampedPath;
    if (!old.isEmpty()) {
        if (!m_dm.Ui().AskYesNoDefNo(
                QStringLiteral("קיים קובץ משויך לחשבונית. האם הנך בטוח שברצונך לשייך קובץ זה?")))
            throw NukAbort();
        // The previous file stays beside the new one under a stamped name.
        if (!link && isPlainLevel(old) && QFileInfo(folder + old).isFile()) {
            oldPath = folder + old;
            QFile(oldPath).setPermissions(QFile(oldPath).permissions() | QFileDevice::WriteOwner);
            // The date's slashes and colons go through SafeFileName, as they could not stay in a
            // file name. The stamped name is the cleaned invoice number, the stamp and the old
            // file's own extension.
            const QString stamp = SafeFileName(Now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
            stampedPath = folder + withSuffix(SafeFileName(hm) + stamp, old);
            // A failed rename does not stop the attachment; clearing the name tells the restore
            // step below to leave things alone.
            if (!QFile::rename(oldPath, stampedPath))
                stampedPath.clear();
        }
    }

    QString stored;
    if (link) {
        stored = GetSetupValue(m_dm.DB, QStringLiteral("FilesDirOfficeLight")).toBool() ? QFileInfo(file).fileName()
                                                                                           : QFileInfo(file).absoluteFilePath();
        // A link cut to the column's width would name another file.
        const int width = invoice.FieldByName(QStringLiteral("FileName2")).Size();
        // Refused before the row is touched. With a width of 255, a path of 256 characters is
        // refused; a Size of 0 turns the test off.
        if (width > 0 && stored.size() > width)
            refuse(m_dm, LangText("The file's path is too long to be linked (at most %1 characters): ",
                                  "נתיב הקובץ ארוך מדי לקישור (עד %1 תווים): ")
                                 .arg(width)
                             + stored);
    } else {
        stored = CopyName(hm, file);
        if (!isPlainLevel(stored))
            refuse(m_dm, LangText("File name outside the files folder: ", "שם קובץ מחוץ לתיקיית הקבצים: ") + stored);
        const QString target = folder + stored;
        // The copy comes first: an invoice never names a file its folder
        // lacks.
        if (!copyOver(file, target)) {
            // The invoice keeps its file: the stamped copy takes its name back.
            if (!stampedPath.isEmpty() && !QFileInfo::exists(oldPath))
                QFile::rename(stampedPath, oldPath);
            refuse(m_dm, QStringLiteral("הקובץ לא נשמר. נסה שנית."));
        }
        // Done after the copy, since the file has to be writable until then. It is also why the
        // code that renames or removes such files adds write permission first.
        if (IsCustomer1000Or1070(m_dm.DB) && !WebFileStoreOn())
            QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // The source goes only once its copy is there. A copy in the web store cannot be seen
        // through QFileInfo, so there the success of copyOver is relied on.
        if (GetSetupValue(m_dm.DB, QStringLiteral("DelHmFilesAfterCopy")).toBool()
            && (WebFileStoreOn() || QFileInfo::exists(target)))
            QFile::remove(file);
    }

    // Lives to the end of the method, so it covers both the Edit and the Post below.
    TInvoiceRules::TRulesOff off(*m_dm.Invoices);
    invoice.Edit();
    invoice.FieldByName(QStringLiteral("FileName2")).SetAsString(stored);
    // The copy is named after the invoice, so the source's own name would otherwise be lost. The
    // column is looked up with FindField because it may be absent.
    if (!link && IsCustomer1000Or1070(m_dm.DB))
        if (TField *archive = invoice.FindField(QStringLiteral("Archive")))
            archive->SetAsString(QFileInfo(file).fileName());
    invoice.Post();
    return true;
}

// On the grid only the last file is taken. Otherwise each file goes to the same invoice in turn,
// so from the second on the user is asked about replacing the one before. Paths over 255
// characters are passed over without a message and not counted. Only NukAbort is caught; another
// error ends the loop.
int TInvoiceFiles::AttachDroppedFiles(const QStringList &files, TDataSet &invoice, bool onGrid)
{
    QStringList take = files;
    if (onGrid && !take.isEmpty())
        take = {take.last()};
    int attached = 0;
    for (const QString &file : take) {
        if (file.size() > 255)
            continue;
        try {
            if (AttachInvoiceFile(file, invoice))
                ++attached;
        } catch (const NukAbort &) {
            // A refused file (No to the replacement) leaves the next ones.
        }
    }
    m_dm.Invoices->UpdateInvoiceKeyControls();
    return attached;
}

// Empty when the invoice has no file. In link mode the stored text is returned as it stands, which
// may be a bare file name; otherwise the folder is rebuilt and may be created or refused.
QString TInvoiceFiles::InvoiceFilePath(TDataSet &invoice) const
{
    const QString name = text(invoice, "FileName2");
    if (name.isEmpty())
        return {};
    if (LinkMode())
        return name;
    return InvoiceFolderOf(invoice) + name;
}

// Writes the received bytes to the temporary folder and returns the path, replacing a file of that
// name. Empty text means an unusable name, a file that could not be opened or a short write, so
// callers must test it.
QString TInvoiceFiles::SaveDroppedFile(const QString &name, const QByteArray &data)
{
    // The sender names the file: no folder of it may reach the path.
    const QString clean = SafeFileName(name).trimmed();
    if (!isPlainLevel(clean))
        return {};
    const QString path = QDir(QDir::tempPath()).filePath(clean);
    if (QFileInfo(path).isFile())
        QFile::remove(path);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return {};
    return path;
}

void TInvoiceFiles::OpenInvoiceFile(TDataSet &invoice)
{
    if (text(invoice, "FileName2").isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("There is no connections file", "לא קיים קובץ מקושר"));
        return;
    }
    m_dm.NoteFiles->Opener->OpenDocument(InvoiceFilePath(invoice));
}

// Returns false when there is nothing linked or the user cancels. In link mode only the link is
// cleared and the user's own file stays.
bool TInvoiceFiles::UnlinkInvoiceFile(TDataSet &invoice)
{
    if (text(invoice, "FileName2").isEmpty())
        return false;
    if (!m_dm.Ui().AskOkCancel(QStringLiteral("האם למחוק קובץ מקושר?"), false))
        return false;
    // Worked out before the field is cleared, as the path needs the stored name.
    const QString path = LinkMode() ? QString() : InvoiceFilePath(invoice);
    if (!invoice.IsEditing())
        invoice.Edit();
    invoice.FieldByName(QStringLiteral("FileName2")).Clear();
    invoice.Post();
    // Removed only after the Post, so a row that fails to post still has its file.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QFile(path).setPermissions(QFile(path).permissions() | QFileDevice::WriteOwner);
        QFile::remove(path);
    }
    return true;
}

// With DocDir unset, a file from any folder is accepted. The cleaned absolute path is what gets
// stored.
void TInvoiceFiles::LinkDocument(TDataSet &invoice, const QString &field, const QString &path)
{
    QString docDir = SelectString(m_dm.DB, QStringLiteral("SELECT DocDir AS Result FROM Setup")).trimmed();
    docDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Compared as cleaned absolute paths, so "DocDir/../x" is outside.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!docDir.isEmpty()) {
        // The closing slash keeps a neighbour out: with "D:/docs" as the folder, "D:/docs2/a.pdf"
        // does not pass.
        const QString dir = QDir::cleanPath(QFileInfo(docDir).absoluteFilePath()) + QLatin1Char('/');
        if (!clean.startsWith(dir, Qt::CaseInsensitive))
            refuse(m_dm, QStringLiteral("חובה לבחור קובץ בתיקיה: ") + docDir);
    }
    // A row already in edit is only filled, and posting stays with whoever opened it. A row not in
    // edit is opened and posted here.
    if (invoice.IsEditing()) {
        invoice.FieldByName(field).SetAsString(clean);
        return;
    }
    TInvoiceRules::TRulesOff off(*m_dm.Invoices);
    invoice.Edit();
    invoice.FieldByName(field).SetAsString(clean);
    invoice.Post();
}

// Calls neither Edit nor Post: the caller has the row in edit and posts it. The description is set
// even when no file is given, and the folder is worked out before that test, so an unset root is
// refused either way.
void TInvoiceFiles::AttachAdditionalFile(TDataSet &filesRow, const QString &file, const QString &typedTeur)
{
    filesRow.FieldByName(QStringLiteral("Teur")).SetAsString(typedTeur);
    const QString folder = AdditionalFilesFolder(text(filesRow, "Pr"), text(filesRow, "Spk").toInt(), text(filesRow, "Hm"));
    if (file.isEmpty())
        return;
    if (LinkMode()) {
        filesRow.FieldByName(QStringLiteral("FileName"))
            .SetAsString(GetSetupValue(m_dm.DB, QStringLiteral("FilesDirOfficeLight")).toBool()
                             ? QFileInfo(file).fileName()
                             : QFileInfo(file).absoluteFilePath());
        return;
    }
    const QString name = withSuffix(text(filesRow, "Mis"), file);
    // Mis itself is tested, not the finished name: Mis 3 with "plan.dwg" gives "3.dwg", but an
    // empty Mis would give ".dwg", which passes as a plain level.
    if (!isPlainLevel(text(filesRow, "Mis")))
        refuse(m_dm, LangText("File name outside the files folder: ", "שם קובץ מחוץ לתיקיית הקבצים: ") + name);
    if (!copyOver(file, folder + name))
        refuse(m_dm, QStringLiteral("הקובץ לא נשמר. נסה שנית."));
    filesRow.FieldByName(QStringLiteral("FileName")).SetAsString(name);
    if (GetSetupValue(m_dm.DB, QStringLiteral("DelHmFilesAfterCopy")).toBool()
        && (WebFileStoreOn() || QFileInfo::exists(folder + name)))
        QFile::remove(file);
}

// Brings each old file from the supplier's folder into the invoice's own subfolder. Returns one
// text for each failed row, so an empty list means that none failed; `done` hears of each row that
// is in place. Link mode and an unset root abort before the first row.
QStringList TInvoiceFiles::MoveOldInvoiceFiles(bool onlyProject999, const std::function<void(const QString &)> &done)
{
    // Links name their files anywhere: there is no invoice folder to move
    // into, and an empty folder would put the copies beside the program.
    if (LinkMode())
        refuse(m_dm, LangText("Invoice files are kept as links: there are no invoice folders.",
                              "קבצי החשבוניות נשמרים כקישור: אין תיקיות חשבוניות."));
    const QString rootDir = root();
    const QString rootClean = QDir::cleanPath(QFileInfo(rootDir).absoluteFilePath()) + QLatin1Char('/');

    auto q = NewSpeedQuery(m_dm.DB);
    // Picks only invoice numbers holding one of the characters listed below. The condition 1=2 is
    // always false and is there so that each test can begin with OR.
    q->SQL << QStringLiteral("SELECT Pr,Spk,Hm,FileName FROM Hm_Files WHERE Teur='קובץ חשבונית ישן' AND Mis=1")
           << QStringLiteral("AND (1=2");
    for (const char *ch : {"<", ">", ":", "/", "\\", "|", "?", "*"})
        q->SQL << QStringLiteral("      OR strpos(Hm,'%1')>0").arg(QLatin1String(ch));
    q->SQL << QStringLiteral(")");
    if (onlyProject999)
        q->SQL << QStringLiteral(" AND Pr='999'");
    q->SQL << QStringLiteral("ORDER BY Pr,Spk,Hm");
    q->Open();

    // Throwing makes buildFolder's refusals errors of one row, listed by the catch below, instead
    // of messages shown in mid-run.
    const auto fail = [](const QString &message) { throw NukError(message); };
    QStringList failures;
    for (; !q->Eof(); q->Next()) {
        const auto text = [&q](const char *name) {
            const TNukVariant &v = q->FieldByName(QLatin1String(name));
            return v.IsNull() ? QString() : v.AsString();
        };
        const QString pr = text("Pr"), spk = text("Spk"), hm = text("Hm");
        const QString row = QStringLiteral("Pr=") + pr + QStringLiteral(", Spk=") + spk + QStringLiteral(", Hm=") + hm;
        try {
            const QString name = text("FileName");
            // The row names its file: a name the cleaner would change (a
            // folder in it) or "." / ".." would copy it out of the folder.
            if (!isPlainLevel(name) || SafeFileName(name) != name)
                fail(LangText("File name outside the files folder: ", "שם קובץ מחוץ לתיקיית הקבצים: ") + name);
            const QString folder = buildFolder(m_dm, rootDir, {SafeFileName(pr), spk}, fail);
            // The source bears the cleaned invoice number and the extension of FileName, while the
            // target keeps FileName whole. For "1.pdf" the source is the cleaned number with
            // ".pdf" and the target is "1.pdf" one level down.
            QString source = folder + CopyName(hm, name);
            const QString targetFolder = buildFolder(m_dm, rootDir, {SafeFileName(pr), spk, SafeFileName(hm)}, fail);
            const QString target = targetFolder + name;
            // A last check on the finished path, which also covers spk, used here as text and not
            // passed through SafeFileName. The slash at the end of rootClean keeps out a folder
            // whose name merely begins like the root's.
            if (!QDir::cleanPath(QFileInfo(target).absoluteFilePath()).startsWith(rootClean))
                fail(LangText("File name outside the files folder: ", "שם קובץ מחוץ לתיקיית הקבצים: ") + target);
            // The tests for a file already moved or missing are for the disk only. They let the
            // batch be run again: rows finished earlier are reported as done.
            if (WebFileStoreOn()) {
                source = FetchStoreFileEx(source, false);
            } else if (QFileInfo(target).isFile()) {
                // Moved before: the copy there stays.
                if (done)
                    done(row);
                continue;
            } else if (!QFileInfo(source).isFile()) {
                fail(LangText("The file was not found: ", "הקובץ לא נמצא: ") + source);
            }
            if (!StoreCopyFile(source, target, true))
                fail(LangText("The file was not copied: ", "הקובץ לא הועתק: ") + target);
            if (done)
                done(row);
        } catch (const NukAbort &) {
            // A step that told the user already: still a failure of the row.
            failures << QStringLiteral("נכשל - ") + row + QLatin1Char('\n') +
                            LangText("Operation aborted", "הפעולה הופסקה");
        } catch (const std::exception &e) {
            // A NukError holds its message as a QString; other exceptions give bytes, read here as
            // UTF-8.
            const auto *nuk = dynamic_cast<const NukError *>(&e);
            failures << QStringLiteral("נכשל - ") + row + QLatin1Char('\n') +
                            (nuk ? nuk->message() : QString::fromUtf8(e.what()));
        }
    }
    return failures;
}

} // namespace Dunra
