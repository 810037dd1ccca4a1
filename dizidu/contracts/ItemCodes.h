#pragma once

#include <QString>
#include <functional>
#include <optional>

// The layout of a contract's item codes and every rule over it, as pure
// functions: an item code (Sa) is building, chapter, sub-chapter and item
// parts side by side, each as wide as the contract says. The building part is
// always stored (MivneLen characters, also when the building level is not
// shown); a switched-off chapter, sub-chapter or item level has width 0
// whatever its length column holds. The data module (TDM) reads the layout of
// the current contract and hands it to these functions.

struct TItemCodeLayout
{
    // The length columns as stored.
    int mivneLen = 0;
    int prkLen = 0;
    int tatPrkLen = 0;
    int saLen = 0;
    bool withMivne = false; // the building level is shown and chosen
    bool withPrk = false;
    bool withTatPrk = false;
    bool withSa = false;
    bool digitsOnly = false; // DigitsOnlyInSa: digits only, and numbering on
    int dfltSa = 0;          // the numbering step

    // The effective widths.
    int MivneWidth() const { return mivneLen; }
    int PrkWidth() const { return withPrk ? prkLen : 0; }
    int TatPrkWidth() const { return withTatPrk ? tatPrkLen : 0; }
    int SaWidth() const { return withSa ? saLen : 0; }
    // Every stored code has exactly this length.
    int CodeLen() const { return MivneWidth() + PrkWidth() + TatPrkWidth() + SaWidth(); }
    // What the user sees and types (and what messages quote).
    int ShownCodeLen() const { return PrkWidth() + TatPrkWidth() + SaWidth() + (withMivne ? mivneLen : 0); }
};

// The selected structure levels; nullopt where no level is selected (the
// "all" row).
struct TLevelSelection
{
    std::optional<QString> mivne;
    std::optional<QString> prk;
    std::optional<QString> tatPrk;
};

// A refusal in both interface languages.
struct TCodeProblem
{
    QString english;
    QString hebrew;
};

// --- cutting a code (plain substrings, no checks)
QString CodeMivnePart(const TItemCodeLayout &layout, const QString &code);
QString CodePrkPart(const TItemCodeLayout &layout, const QString &code);
QString CodeTatPrkPart(const TItemCodeLayout &layout, const QString &code);
QString CodeSaPart(const TItemCodeLayout &layout, const QString &code);

// --- SQL fragments over an SQL expression (usually a column such as "a.Sa"),
// with the effective widths written in. A switched-off level cuts 0
// characters here.
QString SqlMivnePart(const TItemCodeLayout &layout, const QString &expression);
QString SqlPrkPart(const TItemCodeLayout &layout, const QString &expression);
QString SqlTatPrkPart(const TItemCodeLayout &layout, const QString &expression);
QString SqlSaPart(const TItemCodeLayout &layout, const QString &expression);
QString SqlCodePart(const TItemCodeLayout &layout, const QString &expression);
QString SqlCodeWithoutMivne(const TItemCodeLayout &layout, const QString &expression);
// The same with the length columns as stored, flags ignored: a switched-off
// level still cuts its stored length.
QString SqlMivnePartOf(const TItemCodeLayout &layout, const QString &expression);
QString SqlPrkPartOf(const TItemCodeLayout &layout, const QString &expression);
QString SqlTatPrkPartOf(const TItemCodeLayout &layout, const QString &expression);
QString SqlSaPartOf(const TItemCodeLayout &layout, const QString &expression);
// building.chapter.sub-chapter.item built by the server from the four *Of
// fragments.
QString SqlDottedCodeOf(const TItemCodeLayout &layout, const QString &expression);

// --- display, entry, validation
// Dotted display: the shown levels each followed by ".", then the rest; a
// hidden building is dropped, trailing dots are removed ("" stays "").
QString FormatItemCode(const TItemCodeLayout &layout, const QString &code);
// A typed code completed from the right with the selected levels (or zeros):
// dots removed; customer 1270 only gets the hidden building's zeros in front.
// A text of full length or longer passes unchanged; "" gives "".
QString CompleteItemCode(const TItemCodeLayout &layout, const QString &typed, const TLevelSelection &selected,
                         bool customer1270);
// Why a full item code is refused (wrong length, or a non-digit under
// DigitsOnlyInSa); nullopt when it is accepted.
std::optional<TCodeProblem> ItemCodeProblem(const TItemCodeLayout &layout, const QString &code);
enum class TCodeLevel { Mivne, Prk, TatPrk };
// The same for the code of one structure level, against its effective width.
std::optional<TCodeProblem> LevelCodeProblem(const TItemCodeLayout &layout, TCodeLevel level, const QString &code);
// True when every character is one of 0..9 ("" too).
bool HasDigitsOnly(const QString &text);

// --- numbering
struct TNextItemCode
{
    QString code;                        // the proposal (blanks when numbering is off)
    std::optional<TCodeProblem> problem; // set instead when there is none
};
// The next item code after the last one of the selection (nullopt when the
// selection has none: the selected levels over zeros). The step (DfltSa) is
// added to everything after the building part, so an item part that
// overflows carries into the sub-chapter and the chapter; a carry out of that
// part, a code that holds non-digits there, or no free code left is refused.
// A proposal that exists already (exists() says so) steps on until one does
// not (by 1 when the step is 0 or less).
TNextItemCode NextItemCodeAfter(const TItemCodeLayout &layout, const std::optional<QString> &last,
                                const TLevelSelection &selected, const std::function<bool(const QString &)> &exists);

// Appends a condition to a WHERE text: alone when the text is empty, else
// after " AND ".
void AddCondition(QString &where, const QString &condition);
