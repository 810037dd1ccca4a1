#pragma once

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

class TDM;

// One line of the bill's summary: the sign printed in front of its amounts,
// whether it is a shaded total line, its description (at most 50
// characters), the item kind it stands for (-1: none) and its cumulative,
// this-bill, contract and balance amounts.
struct TSummaryLine
{
    QString AddSign;
    bool DoColor = false;
    QString Teur;
    int Sug = -1;
    double Val = 0;
    double Val2 = 0;
    double Val3 = 0;
    double Val4 = 0;
};

// The amount lines of the printed bill's summary page, computed in memory
// from the print calculation's session tables of bill N (the data module's
// CalculateBillForPrint must have run), the stored rows of bill N-1 and the
// contract at version N of the data module's current contract. Compute also
// gathers the accounting export columns the lines write and runs the two
// consistency checks against the stored bill totals. The amounts never pass
// through SQL text.
class TSummaryLines
{
public:
    explicit TSummaryLines(TDM &dm) : m_dm(dm) {}

    // The stored totals may differ from the calculation by this much (in
    // the contract's currency).
    static constexpr double kTolerance = 2;

    void Compute(int num);

    std::vector<TSummaryLine> Lines;
    // The export columns of ExportHH_Main with their values, in the order
    // the lines wrote them.
    std::vector<std::pair<QString, QVariant>> Export;
    // Empty when both checks passed, else the discrepancy text.
    QString CheckMessage;
    double ThisBill = 0;
    double Vat = 0;
    double ToPay = 0;

    // The value of an export column (invalid when not written).
    QVariant ExportValue(const QString &column) const;
    // The line with that description (nullptr when none).
    const TSummaryLine *Line(const QString &teur) const;

    // A cell's text with the line's sign: unchanged without a sign; "-"
    // before a negative amount prints "+ " and the amount without its
    // minus; otherwise the sign, a blank and the text.
    static QString SignedText(const QString &addSign, const QString &text);
    // The two descriptions the page treats apart.
    static QString PreviousBillTeur();
    static QString ToPayTeur();

private:
    double cur(const QString &column, const QString &condition) const;
    double prev(const QString &column, const QString &condition) const;
    void add(const TSummaryLine &line) { Lines.push_back(line); }
    void exportValue(const QString &column, const QVariant &value) { Export.emplace_back(column, value); }
    TDM &m_dm;
    QString m_pr, m_tpr;
    int m_num = 0;
};
