// TDM: copying the cost analysis of one item into another.
#include "Analyses.h"
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"

// Copies the cost lines stored in ctBpraz for one item onto the item that is current in Tb_Bpraz.
// The source key comes in as arguments and the target key is read from the current row, so the
// caller must be positioned on the target first. When the target already has lines, the user
// chooses between replacing them and merging both sets through a temporary table. Both paths share
// one set of binds and one source query, and finish by refreshing the detail table.
void TAnalyses::CopyBprazFromItem(const QString &fromPr, const QString &fromTpr, const QString &fromSa, bool updated)
{
    // Without a current row there is no target key, so the call ends silently and nothing is
    // written.
    if (!m_dm.Tb_Bpraz->Active() || m_dm.Tb_Bpraz->IsEmpty())
        return;
    const QString toPr = CurrentText(m_dm.Tb_Bpraz, "Pr"), toTpr = CurrentText(m_dm.Tb_Bpraz, "Tpr"),
                  toSa = CurrentText(m_dm.Tb_Bpraz, "Sa");
    // Replacing would delete the source before reading it.
    if (fromPr == toPr && fromTpr == toTpr && fromSa == toSa) {
        m_dm.m_ui.ShowMessage(LangText("An item's analysis cannot be copied onto itself", "לא ניתן להעתיק ניתוח של סעיף לעצמו"));
        throw NukAbort();
    }
    const TBinds binds{{QStringLiteral("ToPr"), toPr},     {QStringLiteral("ToTpr"), toTpr},
                       {QStringLiteral("ToSa"), toSa},     {QStringLiteral("FromPr"), fromPr},
                       {QStringLiteral("FromTpr"), fromTpr}, {QStringLiteral("FromSa"), fromSa}};
    // Both variants yield the eight columns in the order of the INSERT lists, which match by
    // position. With updated set, each line takes its updated quantity and price separately,
    // falling back to the original where one is NULL.
    const QString source =
        (updated ? QStringLiteral("SELECT :ToPr,:ToTpr,:ToSa,Mash,COALESCE(UpdatedKam,Kam),COALESCE(UpdatedPrc,Prc),Rem,Phat "
                                  "FROM ctBpraz")
                 : QStringLiteral("SELECT :ToPr,:ToTpr,:ToSa,Mash,Kam,Prc,Rem,Phat FROM ctBpraz"))
        + QStringLiteral(" WHERE Pr=:FromPr AND Tpr=:FromTpr AND Sa=:FromSa");
    const QString deleteTarget = QStringLiteral("DELETE FROM ctBpraz WHERE Pr=:ToPr AND Tpr=:ToTpr AND Sa=:ToSa");
    const bool targetHasLines =
        SelectFindsRow(m_dm.DB, QStringLiteral("SELECT Mash FROM ctBpraz WHERE Pr=:ToPr AND Tpr=:ToTpr AND Sa=:ToSa LIMIT 1"), binds);
    // An empty target is never asked about. Answering no does not cancel the copy, it selects the
    // merge below.
    const bool replace =
        !targetHasLines
        || m_dm.m_ui.AskYesNo(LangText("The target item already has a cost analysis. Delete it before copying?",
                                  "קיים ניתוח עלויות לסעיף היעד. האם למחוק לפני ביצוע ההעתקה?"));
    if (replace) {
        // The record of recipes pulled into the source goes with it; a
        // recipe the target already records is kept once.
        ExecBoundEach(m_dm.DB,
                      {deleteTarget, QStringLiteral("INSERT INTO ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Rem,Phat) ") + source,
                       QStringLiteral("INSERT INTO ctBprazLog (Pr,Tpr,Sa,SaParam) SELECT :ToPr,:ToTpr,:ToSa,SaParam "
                                      "FROM ctBprazLog WHERE Pr=:FromPr AND Tpr=:FromTpr AND Sa=:FromSa "
                                      "AND SaParam NOT IN (SELECT SaParam FROM ctBprazLog "
                                      "WHERE Pr=:ToPr AND Tpr=:ToTpr AND Sa=:ToSa)")},
                      binds);
    } else {
        CreateTempTable(m_dm.DB, QStringLiteral("TmpCopyBpraz"),
                        QStringLiteral("Pr varchar(10),Tpr varchar(10),Sa varchar(20),Mash varchar(10),Kam float,"
                                       "Prc float,Rem varchar(300),Phat float"),
                        QString());
        const QString insertTemp = QStringLiteral("INSERT INTO TmpCopyBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Rem,Phat) ");
        // Order matters: both items' lines must be in the temporary table before the target is
        // deleted, because the final insert reads only from there. Lines with the same Mash become
        // one, with quantities added and the price weighted: 2 at 10 and 3 at 20 give 5 at 80/5 =
        // 16. A quantity sum of zero or NULL takes the highest price instead of dividing by zero.
        ExecBoundEach(m_dm.DB,
                      {insertTemp + source,
                       insertTemp + QStringLiteral("SELECT Pr,Tpr,Sa,Mash,Kam,Prc,Rem,Phat FROM ctBpraz "
                                                   "WHERE Pr=:ToPr AND Tpr=:ToTpr AND Sa=:ToSa"),
                       deleteTarget,
                       QStringLiteral("INSERT INTO ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Rem,Phat) "
                                      "SELECT Pr,Tpr,Sa,Mash,SUM(Kam) as Kam,"
                                      "(CASE WHEN COALESCE(SUM(Kam),0)=0 THEN MAX(Prc) ELSE SUM(Kam*Prc)/SUM(Kam) END) as Prc,"
                                      "MAX(Rem),MAX(Phat) FROM TmpCopyBpraz GROUP BY Pr,Tpr,Sa,Mash")},
                      binds);
    }
    // The lines were written by SQL and not through this dataset, so an open one must be reread to
    // show them.
    if (m_dm.Tb_BprazDet->Active())
        m_dm.Tb_BprazDet->ReopenKeepPosition();
    Tb_BprazDetAfterPost(*m_dm.Tb_BprazDet);
}
