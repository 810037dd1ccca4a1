/*
 * Lists the contracts an older system holds for the current project and starts the imports from
 * it. Each showing gets a source from SourceFactory, copies its contracts into a temporary table
 * and joins that to Tpr, which yields the two flags of the list. Both buttons import through that
 * same source, which is kept until the window closes. A contract import ends with a new reading,
 * so the flags follow it.
 */
#include "TprListInNuk.h"

#include "OldNukImport.h"
#include "OldNukSource.h"

#include "business/OldSystemConnection.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "dizidu/contracts/OldSystemLink.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

// The ODBC source with the connection it reads through.
class TConnectedSource : public TOdbcOldNukSource
{
public:
    // The base class is built before the member, so the pointer is still full when its database is
    // taken and is moved only afterwards.
    TConnectedSource(std::unique_ptr<TOldSystemConnection> connection)
        : TOdbcOldNukSource(connection->database()), m_connection(std::move(connection))
    {
    }

private:
    // Held so that the connection lasts as long as the source reading through it.
    std::unique_ptr<TOldSystemConnection> m_connection;
};

// When the connection does not open it is dropped here and the result is null. The window then
// shows an empty list, and its import buttons do nothing.
std::unique_ptr<TOldNukSource> odbcSource(TDM &dm)
{
    auto connection = dm.OldSystem->OpenOldSystemDatabase();
    if (!connection->database().isOpen())
        return nullptr;
    return std::make_unique<TConnectedSource>(std::move(connection));
}

// Gives an empty string, without touching the field, when the project table is closed or has no
// rows.
QString currentPr(TDM &dm)
{
    return dm.Tb_Pr->Active() && !dm.Tb_Pr->IsEmpty() ? dm.Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString() : QString();
}

} // namespace

std::function<std::unique_ptr<TOldNukSource>(TDM &)> TTprListInNuk::SourceFactory = odbcSource;

TTprListInNuk::TTprListInNuk(TDM &dm, QWidget *parent) : TGeneralTableForm(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TprListInNuk"));
    setWindowTitle(LangText("Contracts List In Nuk Dizidu System", "רשימת תתי פרויקט במערכת נוק"));
    // A list to read: no row is added, changed or deleted here.
    PanelRight->hide();
    // Each button is inserted at position 0, so the last one made stands first: SpeedButton8 comes
    // before SpeedButton7. Without focus of their own they leave it in the grid.
    const auto button = [this](const char *name, const char *english, const char *hebrew) {
        auto *b = new QToolButton(Panel1);
        b->setObjectName(QLatin1String(name));
        b->setText(LangText(english, hebrew));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFocusPolicy(Qt::NoFocus);
        static_cast<QHBoxLayout *>(Panel1->layout())->insertWidget(0, b);
        return b;
    };
    SpeedButton7 = button("SpeedButton7", "Import Indexes", "ייבוא מדדים");
    SpeedButton8 = button("SpeedButton8", "Import Contract", "ייבוא תת פרויקט");
    const bool allowed = MayImportFromOldNuk(m_dm);
    SpeedButton7->setEnabled(allowed);
    SpeedButton8->setEnabled(allowed);

    Table = new TQuery(this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->DatabaseName = m_dm.DB->DatabaseName;
    Table->SetReadOnlySet(true);
    // Refresh opens the query again and again, so the captions are set after each opening.
    Table->AfterOpen = [](TDataSet &ds) {
        const struct
        {
            const char *field, *english, *hebrew;
        } labels[] = {{"Tpr", "Contract", "תת פרויקט"},
                      {"Teur", "Description", "תאור"},
                      {"IsKayam", "Exist", "קיים"},
                      {"WasNukRestored", "Restored", "משוחזר"}};
        for (const auto &l : labels)
            if (TField *f = ds.FindField(QLatin1String(l.field)))
                f->DisplayLabel = LangText(l.english, l.hebrew);
    };
    DS->SetDataSet(Table);
    Grid->SetDataSource(DS);
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { GuardedCall([this] { SpeedButton7Click(); }, objectName()); });
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { GuardedCall([this] { SpeedButton8Click(); }, objectName()); });
}

TTprListInNuk::~TTprListInNuk()
{
    DS->SetDataSet(nullptr);
}

void TTprListInNuk::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    GuardedCall([this] {
        // An empty SourceFactory, or one that returns null, leaves m_source null; Refresh copes
        // with that.
        m_source = SourceFactory ? SourceFactory(m_dm) : nullptr;
        Refresh();
    }, objectName());
}

void TTprListInNuk::closeEvent(QCloseEvent *event)
{
    Table->Close();
    // Releasing the source also ends the connection it owns; the next showing asks for a new one.
    m_source.reset();
    TGeneralTableForm::closeEvent(event);
}

// An older code is matched by the part after its first slash: "7/12" is looked up as contract 12
// in version 0 of the project. Without a match the join leaves b empty, and both flags come out as
// 0.
void TTprListInNuk::Refresh()
{
    // The query reads the temporary table, so it is closed before that table is set up again.
    Table->Close();
    const QString pr = currentPr(m_dm);
    CreateTempTable(m_dm.DB, QStringLiteral("TmpTprListInNuk"), QStringLiteral("Tpr varchar(50), Teur varchar(50)"),
                    QStringLiteral("Tpr"));
    if (m_source)
        for (const auto &[tpr, teur] : m_source->Contracts(pr)) {
            // Both texts are cut to the 50 characters their columns hold. If a code comes twice,
            // or two codes agree in their first 50 characters, the first row stays and the later
            // one is skipped.
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("INSERT INTO TmpTprListInNuk (Tpr,Teur) VALUES (:Tpr,:Teur) ON CONFLICT DO NOTHING");
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr.left(50));
            q->ParamByName(QStringLiteral("Teur")).SetAsString(teur.left(50));
            q->ExecSQL();
        }
    // Whether the project has each code, and restored, in the same reading.
    Table->SQL.Assign({QStringLiteral("SELECT t.Tpr,t.Teur,CAST(CASE WHEN b.Tpr IS NULL THEN 0 ELSE 1 END AS smallint) AS IsKayam,"),
                       QStringLiteral("  CAST(COALESCE(b.OldNuk_Restored,0) AS smallint) AS WasNukRestored"),
                       QStringLiteral("FROM TmpTprListInNuk t LEFT OUTER JOIN Tpr b"),
                       QStringLiteral("  ON (b.Pr=:Pr AND b.Num=0 AND b.Tpr=split_part(t.Tpr,'/',2))"),
                       QStringLiteral("ORDER BY t.Tpr")});
    Table->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    Table->Open();
}

void TTprListInNuk::SpeedButton7Click()
{
    // Checked again: the button is not the only way in.
    AbortWithMsg(!MayImportFromOldNuk(m_dm), LangText("Only the system's superuser may import from the older system.",
                                                      "רק מנהל המערכת רשאי לייבא מהמערכת הישנה."));
    // There is no source when the older system could not be opened; the click then ends quietly.
    if (!m_source)
        return;
    ImportIndicesFromOldNuk(m_dm, *m_source);
    ShowMsg(LangText("Done.", "בוצע."));
}

void TTprListInNuk::SpeedButton8Click()
{
    AbortWithMsg(!MayImportFromOldNuk(m_dm), LangText("Only the system's superuser may import from the older system.",
                                                      "רק מנהל המערכת רשאי לייבא מהמערכת הישנה."));
    if (!m_source || !Table->Active() || Table->IsEmpty())
        return;
    // The code is taken before the import because Refresh closes the query and loses the place;
    // Locate then returns to the same contract.
    const QString key = Table->FieldByName(QStringLiteral("Tpr")).AsString();
    ImportContractFromOldNuk(m_dm, *m_source, key, currentPr(m_dm), AfterImport);
    Refresh();
    Table->Locate(QStringLiteral("Tpr"), key);
    ShowMsg(LangText("Done.", "בוצע."));
}
