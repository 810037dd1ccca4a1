#include "ExecutionMatrixPages.h"

#include "ContractsUi.h"
#include "CurrentRow.h"
#include "DM.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"

namespace {

// The item's own texts as the matrix shows them under the item's column
// names; the code is in the list itself.
bool isMatrixItemText(const QString &field)
{
    for (const char *name : {"Teur", "Rem", "Ym", "Mash", "TprLeHiyuv"})
        if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A LIKE pattern of the texts that begin with the typed text (or are it):
// the wildcards the user typed stand for themselves.
QString matrixTextStartsWith(QString text, bool wholeText)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('%'), QLatin1String("\\%"));
    text.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return SqlQuoted(QVariant(wholeText ? text : text + QLatin1Char('%')));
}

// The page of the first item that matches, when the page was read through
// the kept rows' key (DivSpItemsByKey): the item is found among the kept
// rows (the live items with space rows), its place counted through their
// key.
int pageOfKeptItem(const TDM &dm, const QString &field, const QString &text, bool wholeText, int perPage)
{
    const auto contract = [&](const char *alias) -> QString {
        const QString a = QLatin1String(alias);
        return a + QStringLiteral(".Pr=") + SqlQuoted(CurrentText(dm.Tb_Tpr, "Pr")) + QStringLiteral(" AND ") + a
               + QStringLiteral(".Tpr=") + SqlQuoted(CurrentText(dm.Tb_Tpr, "Tpr"));
    };
    const bool code = field.compare(QLatin1String("Sa"), Qt::CaseInsensitive) == 0;
    const QString match
        = code ? QString(QStringLiteral("SELECT MIN(t.Sa) FROM ctDivTot t WHERE ") + contract("t")
                         + QStringLiteral(" AND t.Sa ILIKE ") + matrixTextStartsWith(text, wholeText))
               : QString(QStringLiteral("SELECT MIN(t.Sa) FROM ctDivTot t INNER JOIN ctKK a ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND "
                                "a.Num=0 AND a.Sa=t.Sa) WHERE ")
                         + contract("t") + QStringLiteral(" AND CAST(a.") + field
                         + QStringLiteral(" AS text) ILIKE ") + matrixTextStartsWith(text, wholeText));
    const qint64 at = SelectInteger(dm.DB, QStringLiteral("SELECT CASE WHEN m.Sa IS NULL THEN 0 ELSE (SELECT COUNT(*)+1 "
                                                          "FROM ctDivTot u WHERE ")
                                               + contract("u")
                                               + QStringLiteral(" AND u.Sa<m.Sa) END AS Result FROM (") + match
                                               + QStringLiteral(") m(Sa)"));
    return at > 0 ? int((at - 1) / perPage) : -1;
}

} // namespace

bool TExecutionMatrixPages::SortedByUser(const TDM &dm, TItemMatrix matrix)
{
    const TNukTable *rows = matrix == TItemMatrix::Boq ? dm.Tb_KamInSp : dm.Tb_DivSp;
    const QString order = rows->IndexFieldNames();
    if (rows->Descending)
        return true;
    if (order.compare(QLatin1String("Sa"), Qt::CaseInsensitive) == 0)
        return false;
    // The BoQ matrix is built in its key's order: within one contract that
    // is the codes' order too.
    return matrix != TItemMatrix::Boq
           || !(order.isEmpty() || order.compare(QLatin1String("Pr;Tpr;Sa"), Qt::CaseInsensitive) == 0);
}

void TExecutionMatrixPages::Closing(TDM &dm, TItemMatrix matrix)
{
    const bool boq = matrix == TItemMatrix::Boq;
    const TNukTable *rows = boq ? dm.Tb_KamInSp : dm.Tb_DivSp;
    if (!rows->SortingByGrid) {
        if (boq)
            dm.Ui().SetSpacePagePosition(0);
        else
            dm.Ui().SetMatrixSpacePagePosition(0);
    }
    dm.Ui().SetMatrixItemPagePosition(0, matrix);
    (boq ? dm.KamInSpPage : dm.DivSpPage) = 0;
    (boq ? dm.KamInSpItemPage : dm.DivSpItemPage) = -1;
}

int TExecutionMatrixPages::PageOf(const TDM &dm, const QString &field, const QString &text, bool wholeText,
                                  TItemMatrix matrix)
{
    const bool boq = matrix == TItemMatrix::Boq;
    const int perPage = dm.Ui().MatrixItemPageSize(matrix);
    if ((boq ? dm.KamInSpItemPage : dm.DivSpItemPage) < 0 || perPage <= 0 || text.isEmpty())
        return -1;
    const bool code = field.compare(QLatin1String("Sa"), Qt::CaseInsensitive) == 0;
    if (!code && !isMatrixItemText(field))
        return -1;
    if (!boq && dm.DivSpItemsByKey)
        return pageOfKeptItem(dm, field, text, wholeText, perPage);
    const QString list = boq ? QStringLiteral("TmpKamInSpItems") : QStringLiteral("TmpDivSpItems");
    if (!TempTableExists(dm.DB, list))
        return -1;
    // The list holds the contract's items of the matrix's version (the
    // BoQ's is the live one): the item's row of that version has its texts.
    const int version = boq ? 0 : dm.Ui().MatrixBillNumber() > dm.LastBillNum() ? 0 : dm.Ui().MatrixBillNumber();
    const QString sql
        = code ? QString(QStringLiteral("SELECT COALESCE(MIN(t.Num),0) AS Result FROM ") + list
                         + QStringLiteral(" t WHERE t.Sa ILIKE ") + matrixTextStartsWith(text, wholeText))
               : QString(QStringLiteral("SELECT COALESCE(MIN(t.Num),0) AS Result FROM ") + list
                         + QStringLiteral(" t INNER JOIN ctKK a ON (a.Sa=t.Sa) WHERE a.Pr=")
                         + SqlQuoted(CurrentText(dm.Tb_Tpr, "Pr")) + QStringLiteral(" AND a.Tpr=")
                         + SqlQuoted(CurrentText(dm.Tb_Tpr, "Tpr")) + QStringLiteral(" AND a.Num=")
                         + QString::number(version) + QStringLiteral(" AND CAST(a.") + field
                         + QStringLiteral(" AS text) ILIKE ") + matrixTextStartsWith(text, wholeText));
    const qint64 at = SelectInteger(dm.DB, sql);
    return at > 0 ? int((at - 1) / perPage) : -1;
}

bool TExecutionMatrixPages::GoToPageOf(TDM &dm, const QString &field, const QString &text, bool wholeText,
                                       TItemMatrix matrix)
{
    const bool boq = matrix == TItemMatrix::Boq;
    const int page = PageOf(dm, field, text, wholeText, matrix);
    if (page < 0 || page == (boq ? dm.KamInSpItemPage : dm.DivSpItemPage))
        return false;
    TNukTable *rows = boq ? dm.Tb_KamInSp : dm.Tb_DivSp;
    if (rows->IsEditing())
        rows->Post();
    dm.Ui().SetMatrixItemPagePosition(page, matrix);
    if (boq)
        dm.OpenKamInSp(true);
    else
        dm.RefreshDivSp();
    return true;
}
