#include "PrSaListForm.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/db/Field.h"

#include <QPointer>

namespace {
QPointer<TPrSaListForm> g_instance;
}

TPrSaListForm::TPrSaListForm(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("PrSaListForm"));
    Tb_Sa = new TNukTable(this);
    Tb_Sa->setObjectName(QStringLiteral("Tb_Sa"));
    Tb_Sa->SetCachedUpdates(true);
    Tb_Sa->AddField(QStringLiteral("Sa"), TFieldType::ftString, 15).DisplayLabel = QStringLiteral("סעיף");
    Tb_Sa->AddField(QStringLiteral("Teur"), TFieldType::ftMemo).DisplayLabel = QStringLiteral("תאור");
    Tb_Sa->AddField(QStringLiteral("Ym"), TFieldType::ftString, 3);
    TField &ym = Tb_Sa->AddField(QStringLiteral("LookYm"), TFieldType::ftString, 20, TFieldKind::fkLookup);
    ym.DisplayLabel = QStringLiteral("י\"מ");
    ym.KeyFields = QStringLiteral("Ym");
    ym.LookupKeyFields = QStringLiteral("Ym");
    ym.LookupResultField = QStringLiteral("Teur");
    Tb_Sa->AddField(QStringLiteral("IsHahnasot"), TFieldType::ftBoolean).DisplayLabel = QStringLiteral("הכנסות");
    Tb_Sa->FieldByName(QStringLiteral("IsHahnasot")).ReadOnly = true;
}

TPrSaListForm *TPrSaListForm::Instance()
{
    if (!g_instance)
        g_instance = new TPrSaListForm;
    return g_instance;
}

void TPrSaListForm::LoadItems()
{
    Tb_Sa->Close();
    Tb_Sa->DatabaseName = DM->DB->DatabaseName;
    Tb_Sa->FieldByName(QStringLiteral("LookYm")).LookupDataSet = DM->Tb_Ym;
    Tb_Sa->ConstSQL = true;
    QStringList lines{QStringLiteral("SELECT a.Sa as Sa,MAX(a.Teur) as Teur,MAX(a.Ym) as Ym,"
                                     "CAST(MAX(CASE WHEN b.Sug=1 THEN 1 ELSE 0 END) as smallint) as IsHahnasot FROM"),
                      QStringLiteral("  ctKK a"), QStringLiteral("INNER JOIN"), QStringLiteral("  Tpr b"),
                      QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num)"),
                      QStringLiteral("WHERE a.Pr=:Pr AND a.Num=0")};
    if (!DM->GetWithSa()) {
        const int mivneLen = int(DM->Tb_Tpr->FieldByName(QStringLiteral("MivneLen")).AsInteger());
        lines << QStringLiteral("  AND ") + DM->SqlMivnePart(QStringLiteral("a.Sa")) + QLatin1Char('=')
                     + SqlQuoted(QString(mivneLen, QLatin1Char('0')));
    }
    lines << QStringLiteral("GROUP BY a.Sa") << QString();
    Tb_Sa->SetSQL(lines);
    Tb_Sa->OrederByLineNum = int(lines.size()) - 1;
    Tb_Sa->SetTableNameForOrderBy(QStringLiteral("a"));
    Tb_Sa->SetIndexFieldNames(QStringLiteral("Sa"));
    Tb_Sa->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(DM->Tb_Pr, "Pr"));
    Tb_Sa->Open();
}

void TPrSaListForm::LocateNearest(const QString &code)
{
    const QString pr = CurrentText(DM->Tb_Pr, "Pr");
    const auto nearest = [&](const QString &sql) {
        auto q = NewSpeedQuery(DM->DB);
        q->SQL << sql;
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Sa")).SetAsString(code);
        q->Open();
        return q->Eof() ? QString() : q->FieldByName(QStringLiteral("Sa")).AsString();
    };
    // Codes compare byte by byte, as they sort in the library.
    QString found = nearest(QStringLiteral("SELECT MIN(Sa COLLATE \"C\") as Sa FROM\n  ctKK\nWHERE Pr=:Pr AND Num=0 AND "
                                           "Sa COLLATE \"C\">=:Sa"));
    if (found.isEmpty())
        found = nearest(QStringLiteral("SELECT MAX(Sa COLLATE \"C\") as Sa FROM\n  ctKK\nWHERE Pr=:Pr AND Num=0 AND "
                                       "Sa COLLATE \"C\"<=:Sa"));
    if (!found.isEmpty())
        Tb_Sa->Locate(QStringLiteral("Sa"), found);
}
