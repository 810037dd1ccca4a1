/*
 * Shows the contract's chapters or sub-chapters in one shared window and copies standard codes
 * into the contract's tables. The dataset listed at the moment decides both the button's caption
 * and which copy runs. Each copy first runs the table's before-insert handler, lets the user pick
 * codes, writes them with a single INSERT ... SELECT, and reopens the table to show the result.
 * The new rows take their keys from the current rows of the data module's tables, so those must
 * stand on the intended contract, building and chapter.
 */
#include "HlpPrakim.h"

#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/data/NukTable.h"
#include "SelectPrkPakalim.h"
#include "SelectTatPrkPakalim.h"

#include "business/BoundSelect.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/forms/ExceptionGuard.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Becomes null if the window is destroyed, so Instance() then makes a new one.
QPointer<THlpPrakim> g_instance;

// The picked codes as an SQL list of literals.
QString quotedList(const QStringList &codes)
{
    // Codes 01 and 02 give ('01','02'). An empty list would give (), which is not a valid IN list,
    // so both callers return before this when nothing was picked.
    QStringList quoted;
    for (const QString &c : codes)
        quoted << SqlQuoted(c);
    return QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

THlpPrakim::THlpPrakim(QWidget *parent)
    : THlp(parent)
{
    setObjectName(QStringLiteral("HlpPrakim"));
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(2, 2, 2, 2);
    Shape2 = new QFrame(Panel1);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setFrameShape(QFrame::Box);
    auto *inner = new QVBoxLayout(Shape2);
    inner->setContentsMargins(2, 2, 2, 2);
    SpeedButton1 = new QPushButton(QStringLiteral("העתק"), Shape2);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    inner->addWidget(SpeedButton1);
    layout->addWidget(Shape2);
    connect(SpeedButton1, &QPushButton::clicked, this, Guarded([this] {
                if (DM && ListDataSet() == static_cast<TDataSet *>(DM->Tb_Prk))
                    CopyStandardChapters();
                else
                    CopyStandardSubChapters();
            }));
    SetTopPanel(Panel1);
    ExtraHeight = Panel1->sizeHint().height();
}

THlpPrakim *THlpPrakim::Instance()
{
    if (!g_instance)
        g_instance = new THlpPrakim;
    return g_instance;
}

void THlpPrakim::showEvent(QShowEvent *event)
{
    THlp::showEvent(event);
    // Worked out at every show, because the same window serves both lists and the dataset may have
    // changed since the last time.
    const bool chapters = DM && ListDataSet() == static_cast<TDataSet *>(DM->Tb_Prk);
    SpeedButton1->setText(chapters ? LangText("Click Here To Copy System Chapters...", "לחץ כאן להעתקת פרקי מערכת...")
                                   : LangText("Click Here To Copy System Sub Chapters...",
                                              "לחץ כאן להעתקת תתי פרק מערכת..."));
}

void THlpPrakim::CopyStandardChapters()
{
    // The INSERT below bypasses the dataset, so its before-insert handler is called by hand. An
    // exception from it ends the copy before the picker opens or anything is written.
    DM->Projects->Tb_PrkBeforeInsert(*DM->Tb_Prk);
    static QPointer<TSelectPrkPakalim> picker;
    // The picker is kept between calls and rebuilt only if it has been destroyed.
    if (!picker)
        picker = new TSelectPrkPakalim(DM->DB);
    if (!picker->Execute(QStringLiteral("Prk"), true) || picker->Result.isEmpty())
        return;
    // Each standard code fitted to the contract's chapter length: zeros to
    // the right, then cut.
    const QString fitted = QStringLiteral("substr(Prk||'0000000000',1,%1)").arg(DM->GetPrkLen());
    // With a chapter length of 3, the standard code 12 is stored as 120 and 12345 as 123. The NOT
    // IN test compares this fitted form, so 12 is skipped when the building already has 120. The
    // keys are bound as parameters, while the picked codes go in as literals because their number
    // varies.
    ExecBound(DM->DB,
              QStringLiteral("INSERT INTO ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) SELECT :Pr,:Tpr,0,:Mivne,") + fitted
                  + QStringLiteral(" AS Prk,Teur FROM tkzPakalPrk WHERE Prk IN ") + quotedList(picker->Result)
                  + QStringLiteral(" AND ") + fitted
                  + QStringLiteral(" NOT IN (SELECT Prk FROM ctPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Mivne=:Mivne)"),
              {{QStringLiteral("Pr"), CurrentText(DM->Tb_Tpr, "Pr")},
               {QStringLiteral("Tpr"), CurrentText(DM->Tb_Tpr, "Tpr")},
               {QStringLiteral("Mivne"), CurrentText(DM->Tb_Mivnim, "Mivne")}});
    // The rows were written behind the dataset's back, so it is reopened to read them.
    DM->Tb_Prk->Close();
    DM->Tb_Prk->Open();
}

void THlpPrakim::CopyStandardSubChapters()
{
    DM->Projects->Tb_TatPrkBeforeInsert(*DM->Tb_TatPrk);
    static QPointer<TSelectTatPrkPakalim> picker;
    if (!picker)
        picker = new TSelectTatPrkPakalim(DM->DB);
    // Read once, before the picker runs, so the filter and the INSERT use the same chapter.
    const QString prk = CurrentText(DM->Tb_Prk, "Prk");
    picker->Tb->Close();
    // The standard sub-chapters of every standard chapter starting with the
    // current chapter's code; the insert takes those of that chapter only.
    QString pattern = prk;
    // The backslash must be escaped first; done last, it would double the backslashes just added
    // before % and _. Chapter 1_2 becomes 1\_2, and the % appended below stays the only wildcard.
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    // Set on every call, since the kept picker would otherwise still show the chapter of the
    // previous call.
    picker->Tb->SetWhereFilter(QStringLiteral("Prk LIKE ") + SqlQuoted(QString(pattern + QLatin1Char('%'))));
    if (!picker->Execute(QStringLiteral("TatPrk"), true) || picker->Result.isEmpty())
        return;
    // The same filling and cutting as for chapters, with the sub-chapter length: at length 2, code
    // 5 becomes 50.
    const QString fitted = QStringLiteral("substr(TatPrk||'0000000000',1,%1)").arg(DM->GetTatPrkLen());
    // The picker for chapter 01 may also list rows of chapter 010; Prk=:Prk drops those even if
    // their sub-chapter code was picked. The building is taken from the current chapter's row
    // here, not from the buildings table, so the new rows share their parent's key.
    ExecBound(DM->DB,
              QStringLiteral("INSERT INTO ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) SELECT :Pr,:Tpr,0,:Mivne,:Prk,")
                  + fitted + QStringLiteral(" AS TatPrk,Teur FROM tkzPakalTatPrk WHERE TatPrk IN ")
                  + quotedList(picker->Result) + QStringLiteral(" AND Prk=:Prk AND ") + fitted
                  + QStringLiteral(" NOT IN (SELECT TatPrk FROM ctTatPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND "
                                   "Mivne=:Mivne AND Prk=:Prk)"),
              {{QStringLiteral("Pr"), CurrentText(DM->Tb_Tpr, "Pr")},
               {QStringLiteral("Tpr"), CurrentText(DM->Tb_Tpr, "Tpr")},
               {QStringLiteral("Mivne"), CurrentText(DM->Tb_Prk, "Mivne")},
               {QStringLiteral("Prk"), prk}});
    DM->Tb_TatPrk->Close();
    DM->Tb_TatPrk->Open();
}
