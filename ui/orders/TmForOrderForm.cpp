/*
 * Lists the delivery notes of one order line in a read-only query that is open only while the
 * window is shown. The show event calls OpenLine, which binds LinePr and LineOrd as they are at
 * that moment, and the hide event closes the query again. A caller that changes the line while the
 * window is visible has to call OpenLine itself.
 */
#include "TmForOrderForm.h"

#include "core/data/Query.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/NukGrid.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace OrdersProgram {

TTmForOrderForm::TTmForOrderForm(const QString &databaseName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TmForOrderForm"));
    setWindowTitle(QStringLiteral("כמויות שהיתקבלו"));
    setLayoutDirection(Qt::RightToLeft);
    resize(360, 260);
    Tb_Tm = new TQuery(this);
    Tb_Tm->setObjectName(QStringLiteral("Tb_Tm"));
    Tb_Tm->DatabaseName = databaseName;
    Tb_Tm->SetReadOnlySet(true);
    // The inner query adds up the rows of one note, so quantities 3 and 4 on the same note become
    // one row of 7. The outer join keeps a note that has no row in Tm, with an empty date.
    Tb_Tm->SetSQL({QStringLiteral("SELECT a.Tm as Tm,a.KamIn as KamIn,b.Tar as Tar FROM"),
                   QStringLiteral("\t(SELECT Pr,Spk,Tm,SUM(Kam) as KamIn FROM TmDet WHERE Pr=:Pr AND Ord=:Ord "
                                  "GROUP BY Pr,Spk,Tm) a"),
                   QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("\tTm b"),
                   QStringLiteral("ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm)"), QStringLiteral("ORDER BY b.Tar,a.Tm")});
    Tb_Tm->OrederByLineNum = 5;
    Ds_Tm = new TDataSource(this, Tb_Tm);
    auto *layout = new QVBoxLayout(this);
    Grid = new TNukGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSource(Ds_Tm);
    Grid->AddColumn(QStringLiteral("Tar"), QStringLiteral("תאריך"), 90);
    Grid->AddColumn(QStringLiteral("Tm"), QStringLiteral("ת.מ."), 100);
    Grid->AddColumn(QStringLiteral("KamIn"), QStringLiteral("כמות"), 90);
    Grid->ApplyColumns();
    layout->addWidget(Grid);
    BitBtn1 = new QPushButton(QStringLiteral("סגור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    layout->addWidget(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TTmForOrderForm::OpenLine()
{
    Tb_Tm->Close();
    Tb_Tm->ParamByName(QStringLiteral("Pr")).SetAsString(LinePr);
    Tb_Tm->ParamByName(QStringLiteral("Ord")).SetAsInteger(LineOrd);
    Tb_Tm->Open();
    // The format is set again after each open, on the field of the current result.
    if (TField *tar = Tb_Tm->FindField(QStringLiteral("Tar")))
        tar->DisplayFormat = QStringLiteral("dd/mm/yyyy");
}

void TTmForOrderForm::showEvent(QShowEvent *event)
{
    // Opens the query before the base handler runs, so the rows are read before the show is
    // completed.
    OpenLine();
    QDialog::showEvent(event);
}

void TTmForOrderForm::hideEvent(QHideEvent *event)
{
    Tb_Tm->Close();
    QDialog::hideEvent(event);
}

} // namespace OrdersProgram
