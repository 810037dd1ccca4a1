// TDM: where the files of a contract and of its guarantees lie. A stored
// name is either the document itself (files kept as links) or a bare file
// name under root/Pr/Tpr.
#include "ContractTerms.h"
#include "DM.h"

#include "CurrentRow.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QDir>

namespace {

QString joinUnder(const QString &root, const QString &pr, const QString &tpr, const QString &name)
{
    return TContractTerms::ManagedFilePath(root, {SafeFileName(pr), SafeFileName(tpr)}, name);
}

bool climbsOrIsAbsolute(const QString &part)
{
    if (part.startsWith(QLatin1Char('/')) || (part.size() >= 2 && part.at(1) == QLatin1Char(':')))
        return true;
    const QStringList pieces = part.split(QLatin1Char('/'));
    return pieces.contains(QStringLiteral(".."));
}

} // namespace

QString TContractTerms::ManagedFilePath(const QString &root, const QStringList &folders, const QString &name)
{
    QString base = QDir::fromNativeSeparators(root);
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString relative;
    bool outside = false;
    for (const QString &part : folders + QStringList{name}) {
        const QString piece = QString(part).replace(QLatin1Char('\\'), QLatin1Char('/'));
        outside = outside || climbsOrIsAbsolute(piece);
        relative += piece + QLatin1Char('/');
    }
    relative.chop(1);
    const QString path = base + relative;
    // The canonical form must still lie under the root.
    QString cleanRoot = QDir::cleanPath(base);
    if (!cleanRoot.endsWith(QLatin1Char('/')))
        cleanRoot += QLatin1Char('/');
    if (outside || !QDir::cleanPath(path).startsWith(cleanRoot))
        throw NukError(LangText("File name outside the files folder: ", "שם קובץ מחוץ לתיקיית הקבצים: ") + name);
    return path;
}

QString TContractTerms::ContractFilesRoot() const
{
    return SelectString(m_dm.DB, QStringLiteral("SELECT HozFilesDir AS Result FROM Setup")).trimmed();
}

QString TContractTerms::GuaranteeFilesRoot() const
{
    return GetSetupValue(m_dm.DB, QStringLiteral("Arvut_FilesDir")).toString().trimmed();
}

bool TContractTerms::FilesKeptAsLinks() const
{
    return GetSetupValue(m_dm.DB, QStringLiteral("FilesDirSaveLink")).toBool();
}

QString TContractTerms::GetFullHozFileName(const QString &storedName) const
{
    if (FilesKeptAsLinks())
        return storedName;
    return joinUnder(ContractFilesRoot(), CurrentText(m_dm.Tb_Tpr, "Pr"), CurrentText(m_dm.Tb_Tpr, "Tpr"), storedName);
}

void TContractTerms::GetFullArvutFileName(TDataSet &dataSet, QString &path) const
{
    // A link is the document itself; a copied file lies under the
    // guarantees' root (the reverse of this would put a root before a link).
    path.clear();
    if (!dataSet.Active() || dataSet.IsEmpty())
        return;
    const QString stored = dataSet.FieldByName(QStringLiteral("FileName")).AsString();
    if (stored.isEmpty() || FilesKeptAsLinks()) {
        path = stored;
        return;
    }
    path = joinUnder(GuaranteeFilesRoot(), dataSet.FieldByName(QStringLiteral("Pr")).AsString(),
                     dataSet.FieldByName(QStringLiteral("Tpr")).AsString(), stored);
}
