/*
 * Lays out and fills a two-band report from TmpOver100 joined to the clause and space texts. The
 * constructor builds the bands once from kGroups and kColumns and hooks in the print handlers;
 * captions and data wait for the print. BeforePrint sets the captions on first use and reopens the
 * query for the contract current in Tb_Tpr, and the detail handlers then read the query's current
 * row.
 */
#include "DivOver100Rep.h"

#include "DM.h"

#include "CurrentRow.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportLogo.h"
#include "platform/db/Field.h"

namespace {

// One entry makes both a title in the header band and a text in the detail band, at the same left
// and width, so the two stay aligned.
struct TColumn
{
    const char *field;  // detail field
    const char *group;  // the group caption this column starts, or nullptr
    const char *hebrew, *english;
    double left, width;
};

// Left to right as designed; a Hebrew report mirrors them, so the item code
// stands rightmost.
const TColumn kColumns[] = {
    {"Sa", "item", "קוד", "Code", 0, 95},
    {"TeurSa", nullptr, "תאור", "Description", 95, 235},
    {"Sp", "space", "קוד", "Code", 330, 70},
    {"TeurSp", nullptr, "תאור", "Description", 400, 150},
    {"KamKK", "quantity", "כ\"כ", "Contract", 550, 80},
    {"KamDiv", nullptr, "דיווח", "Completion", 630, 80},
};

// A caption over neighbouring columns. Its left and width repeat their span by hand: the space
// group starts at 330 and is 70 + 150 = 220 wide, so a changed column width has to be carried over
// here.
struct TGroup
{
    const char *name, *hebrew, *english;
    double left, width;
};

const TGroup kGroups[] = {{"item", "סעיף", "Item", 0, 330},
                          {"space", "חלל", "Space", 330, 220},
                          {"quantity", "כמות", "Quantity", 550, 160}};

// Gives up to 15 significant digits without trailing zeros, so 12.50 prints as 12.5; a Null prints
// as nothing, which keeps it apart from a real 0.
QString plainNumber(const TField &f)
{
    return f.IsNull() ? QString() : QString::number(f.AsFloat(), 'g', 15);
}

} // namespace

TDivOver100Rep::TDivOver100Rep(TDM &dm, QObject *owner)
    : TQuickRep(owner), m_dm(dm), m_query(NewQueryOnConnection(&RequireConnection(dm.DB)))
{
    setObjectName(QStringLiteral("DivOver100Rep"));
    PaperSize = QPageSize(QPageSize::A4);
    Orientation = QPageLayout::Portrait;
    PrintIfEmpty = true;
    Font = QFont(QStringLiteral("Tahoma"), 9);
    m_query->SetName(QStringLiteral("Query"));
    // The outer join keeps a row whose space has no match in tkzSp, with an empty description. Pr
    // is one parameter used by both joins.
    m_query->SQL.Assign({QStringLiteral("SELECT a.Sa,a.Sp,b.Teur as TeurSa,c.Teur as TeurSp,a.KamKK,a.KamDiv FROM"),
                         QStringLiteral("  TmpOver100 a"), QStringLiteral("INNER JOIN"), QStringLiteral("  ctKK b"),
                         QStringLiteral("ON (a.Sa=b.Sa AND b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=0)"),
                         QStringLiteral("LEFT OUTER JOIN"), QStringLiteral("  tkzSp c"),
                         QStringLiteral("ON (a.Sp=c.Sp AND c.Pr=:Pr)"), QStringLiteral("ORDER BY a.Sa,a.Sp"), QString()});
    m_query->OrederByLineNum = 9;
    SetDataSet(m_query.get());

    TQRBand &header = AddBand(TQRBandType::rbColumnHeader, QStringLiteral("ColumnHeader"));
    header.Height = 40;
    for (const TGroup &g : kGroups) {
        auto &l = header.Add<TQRLabel>(QStringLiteral("Group_") + QLatin1String(g.name));
        l.Left = g.left;
        l.Width = g.width;
        l.Top = 2;
        l.Alignment = Qt::AlignHCenter;
        l.Frame.DrawBottom = true;
    }
    TQRBand &detail = AddBand(TQRBandType::rbDetail, QStringLiteral("Detail"));
    detail.Height = 18;
    for (const TColumn &c : kColumns) {
        auto &title = header.Add<TQRLabel>(QStringLiteral("Title_") + QLatin1String(c.field));
        title.Left = c.left;
        title.Width = c.width;
        title.Top = 21;
        title.Alignment = Qt::AlignHCenter;
        auto &text = detail.Add<TQRDBText>(QLatin1String(c.field));
        text.DataField = QLatin1String(c.field);
        text.Left = c.left;
        text.Width = c.width;
        text.Top = 1;
        text.AutoStretch = true;
    }
    // FindItem goes by the name given to Add above, which is the field name; the cast relies on
    // the detail band holding TQRDBText items under those names.
    if (auto *sa = static_cast<TQRDBText *>(detail.FindItem(QStringLiteral("Sa"))))
        sa->OnPrint = [this](TQRCustomLabel &, QString &value) {
            const QString code = m_query->FieldByName(QStringLiteral("Sa")).AsString();
            value = code.isEmpty() ? QString() : m_dm.FormatItemCode(code);
        };
    // The quantities keep their alignment in a mirrored Hebrew report. The handler copies the
    // pointer to a string literal, so it stays valid after the loop.
    for (const char *name : {"KamKK", "KamDiv"}) {
        if (auto *q = static_cast<TQRDBText *>(detail.FindItem(QLatin1String(name)))) {
            q->KeepAlignmentWhenMirrored = true;
            q->OnPrint = [this, name](TQRCustomLabel &, QString &value) {
                value = plainNumber(m_query->FieldByName(QLatin1String(name)));
            };
        }
    }
    BeforePrint = [this](TQuickRep &, bool &) { beforePrint(); };
    OnStartPage = [this](TQuickRep &) {
        DrawReportLogo(this, CurrentText(m_dm.Tb_Tpr, "Pr"), QString(), m_dm.DB);
    };
}

TDivOver100Rep::~TDivOver100Rep() = default;

// Finds the labels by the names the constructor gave them, so the prefixes Group_ and Title_ must
// stay the same in both places.
void TDivOver100Rep::setCaptions()
{
    const bool english = !HebrewInterface;
    RightToLeft = !english;
    TQRBand &header = *BandOf(TQRBandType::rbColumnHeader);
    for (const TGroup &g : kGroups)
        static_cast<TQRLabel *>(header.FindItem(QStringLiteral("Group_") + QLatin1String(g.name)))->Caption =
            LangText(g.english, g.hebrew);
    for (const TColumn &c : kColumns)
        static_cast<TQRLabel *>(header.FindItem(QStringLiteral("Title_") + QLatin1String(c.field)))->Caption =
            LangText(c.english, c.hebrew);
}

void TDivOver100Rep::beforePrint()
{
    // Captions and direction are fixed at the first print; a later change of HebrewInterface does
    // not reach this report object.
    if (!m_captionsSet) {
        setCaptions();
        m_captionsSet = true;
    }
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr");
    SetLogoTopMargin(this, pr, QString(), m_dm.DB);
    // Closed before the parameters change, so that Open runs the statement again and a repeated
    // print shows the contract current now.
    m_query->Close();
    m_query->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    m_query->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    m_query->Open();
}
