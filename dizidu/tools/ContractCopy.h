#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class TDM;
class TNukParams;
class TSpeedQuery;

// A choice of spaces of a project, as the spaces frame makes it: by model,
// by kind, the spaces picked in the picker, or all. Statements bind it (the
// project, the code and the picked codes are parameters), never splice it.
struct TSpaceChoice
{
    enum Way { ByModel = 0, ByKind = 1, Picked = 2, All = 3 };
    Way way = All;
    QString pr;         // the project whose spaces
    QVariant code;      // the model or kind (null: none chosen)
    QStringList picked; // the picked spaces (the picker closed empty: none)
    bool pickerRun = false;

    bool SingleSpaceChosen() const { return way == Picked && picked.size() == 1; }
    // A condition on a space column, with the parameters SpChoicePr,
    // SpChoiceCode and SpChoiceList.
    QString Condition(const QString &column) const;
    void Bind(TNukParams &params) const;
};

// A factor and rounding digits as the user typed them, checked before a
// copy writes anything: the factor a number, the digits a whole number.
struct TFactorRounding
{
    double factor = 1;
    std::optional<int> digits;
    bool applies = false; // the factor is not exactly "1", or digits are given

    // Refuses (message, silent abort) a text that is no number, naming the
    // option.
    static TFactorRounding Parse(TDM &dm, const QString &factorText, const QString &roundingText,
                                 const QString &englishName, const QString &hebrewName);
    // "round(CAST(value*:F AS numeric),:D)" or "value*:F", the parameters
    // named by prefix.
    QString Expression(const QString &value, const QString &prefix) const;
    void Bind(TNukParams &params, const QString &prefix) const;
};

// The copy of items with what hangs on them into another contract.
struct TCopyItemsOptions
{
    QString fromPr, fromTpr, toPr, toTpr;
    QString toSp;            // the target space (target by spaces)
    bool allItems = false;   // else the listed ones
    QStringList items;
    // The source spaces; none when the source is not handled by spaces.
    std::optional<TSpaceChoice> spaces;
    std::optional<int> bidder; // prices of this bidder of the bid comparison
    bool quantities = true, prices = true, analyses = false, bids = false, structure = true;
    QString qtyFactor = QStringLiteral("1"), qtyRounding, prcFactor = QStringLiteral("1"), prcRounding;
    bool overwrite = false, add = true, deleteMissing = false, overwriteStructure = false, writeItems = true;
    std::optional<QString> forceMivne, forcePrk, forceTatPrk;
};

// Quantities, control quantities and prices onto the target's items of the
// same codes.
struct TCopyValuesOptions
{
    QString fromPr, fromTpr, toPr, toTpr;
    bool allItems = false;
    QStringList items;
    bool quantities = true, controlQuantities = true, prices = true;
    QString qtyFactor = QStringLiteral("1"), qtyRounding, kamMFactor = QStringLiteral("1"), kamMRounding,
            prcFactor = QStringLiteral("1"), prcRounding;
};

// Buildings, chapters and sub-chapters of a whole contract.
struct TCopyStructureOptions
{
    QString fromPr, fromTpr, toPr, toTpr;
    bool buildings = true, chapters = true, subChapters = true;
};

// The copies between contracts, each one transaction: checks that refuse
// first (a message and a silent abort, nothing written), then staging in
// session tables and a fixed number of set-based statements whatever the
// number of rows. A failure anywhere rolls the whole copy back.
class TContractCopy
{
public:
    explicit TContractCopy(TDM &dm);

    void CopyItems(const TCopyItemsOptions &o);
    void CopyValues(const TCopyValuesOptions &o);
    void CopyStructure(const TCopyStructureOptions &o);

    // Called after each step inside the transaction with its name (tests
    // inject failures here).
    std::function<void(const QString &step)> AfterStep;
    // The statements run by the last copy.
    int StatementCount = 0;

    // One level of the structure: its table, staging table and key columns
    // beyond Pr, Tpr and Num.
    struct Level
    {
        QString table, staging;
        QStringList keys;
        QString englishName, hebrewName;
    };

private:
    void exec(const QStringList &sql, const std::function<void(TNukParams &)> &bind);
    void step(const QString &name);
    // recoded: the staged items have new codes (SaOrg holds the old ones).
    void copySpaceQuantities(const TCopyItemsOptions &o, bool sourceBySpaces, bool recoded, const TFactorRounding &qty);
    void copyAnalyses(const TCopyItemsOptions &o);
    void copyBids(const TCopyItemsOptions &o);
    void copyItemStructure(const TCopyItemsOptions &o);
    void writeLevel(const Level &level, bool overwrite, const std::function<void(TNukParams &)> &bind);
    void refuseDoubleKeys(const Level &level);

    TDM &m_dm;
};
