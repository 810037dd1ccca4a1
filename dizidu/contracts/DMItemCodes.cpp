// TDM: item codes of the current contract, and the hooks of the item-code
// and structure fields.
#include "DM.h"

#include "ContractsUi.h"
#include "ItemCodes.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

// A closed or empty list, or a missing field, gives 0, so a length that cannot be read counts as
// zero width and a flag as off.
int intOf(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? int(f->AsInteger()) : 0;
}

// Only the exact value 1 counts as set; 0, 2 or -1 all give false.
bool flagOf(const TDataSet *ds, const char *name)
{
    return intOf(ds, name) == 1;
}

// The value of the current row's field; nullopt for Null, a closed or empty
// list, or no such field.
std::optional<QString> currentCode(const TDataSet *ds, const char *name)
{
    // FindField is asked only on an open list with a row. A null f therefore stands for all these
    // cases at once, and the test below adds Null to them.
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    if (!f || f->IsNull())
        return std::nullopt;
    return f->AsString();
}

// Folds "no value" into an empty string, which suits the contract key used in conditions and
// parameters. Where no selection must differ from an empty code, use currentCode instead.
QString keyOf(const TDataSet *ds, const char *name)
{
    return currentCode(ds, name).value_or(QString());
}

} // namespace

// Never returns normally: after the message it throws NukAbort. The validators and NextItemCode
// depend on this, as what follows a refuse call runs only for accepted input.
void TDM::refuse(const QString &english, const QString &hebrew) const
{
    m_ui.ShowMessage(LangText(english, hebrew));
    throw NukAbort();
}

// Read afresh from the current row of Tb_Tpr on each call, so the result follows the contract the
// user stands on. With no current row every length is 0 and every flag false.
TItemCodeLayout TDM::CodeLayout() const
{
    TItemCodeLayout l;
    l.mivneLen = intOf(Tb_Tpr, "MivneLen");
    l.prkLen = intOf(Tb_Tpr, "PrkLen");
    l.tatPrkLen = intOf(Tb_Tpr, "TatPrkLen");
    l.saLen = intOf(Tb_Tpr, "SaLen");
    l.withMivne = flagOf(Tb_Tpr, "WithMivne");
    l.withPrk = flagOf(Tb_Tpr, "WithPrk");
    l.withTatPrk = flagOf(Tb_Tpr, "WithTatPrk");
    l.withSa = flagOf(Tb_Tpr, "WithSa");
    l.digitsOnly = flagOf(Tb_Tpr, "DigitsOnlyInSa");
    l.dfltSa = intOf(Tb_Tpr, "DfltSa");
    return l;
}

// The layout of a contract given by its key, read from the database, so Tb_Tpr need not stand on
// it and is not moved. Each call runs a query: a caller needing several values should take the
// layout once rather than call several of the Of getters.
TItemCodeLayout TDM::CodeLayoutOf(const QString &pr, const QString &tpr) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,"
                             "DigitsOnlyInSa,DfltSa FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    TItemCodeLayout l;
    // An unknown contract gives a default-built layout and no error; the field reads below need a
    // row.
    if (q->Eof())
        return l;
    const auto i = [&](const char *n) { return int(q->FieldByName(QLatin1String(n)).AsInteger()); };
    l.mivneLen = i("MivneLen");
    l.prkLen = i("PrkLen");
    l.tatPrkLen = i("TatPrkLen");
    l.saLen = i("SaLen");
    l.withMivne = i("WithMivne") == 1;
    l.withPrk = i("WithPrk") == 1;
    l.withTatPrk = i("WithTatPrk") == 1;
    l.withSa = i("WithSa") == 1;
    l.digitsOnly = i("DigitsOnlyInSa") == 1;
    l.dfltSa = i("DfltSa");
    return l;
}

// A level without a selected code stays nullopt, which is not the same as an empty code:
// NextItemCode adds no condition for the first, but would compare with '' for the second.
TLevelSelection TDM::SelectedLevels() const
{
    TLevelSelection s;
    s.mivne = currentCode(Tb_Mivnim, "Mivne");
    s.prk = currentCode(Tb_Prk, "Prk");
    s.tatPrk = currentCode(Tb_TatPrk, "TatPrk");
    return s;
}

// These getters take the widths as the layout computes them, while the Of getters further down
// return the stored lengths as they are.
int TDM::GetMivneLen() const { return CodeLayout().MivneWidth(); }
int TDM::GetPrkLen() const { return CodeLayout().PrkWidth(); }
int TDM::GetTatPrkLen() const { return CodeLayout().TatPrkWidth(); }
int TDM::GetSaLen() const { return CodeLayout().SaWidth(); }
int TDM::GetCodeLen() const { return CodeLayout().CodeLen(); }
int TDM::GetShownCodeLen() const { return CodeLayout().ShownCodeLen(); }
bool TDM::GetWithMivne() const { return CodeLayout().withMivne; }
bool TDM::GetWithPrk() const { return CodeLayout().withPrk; }
bool TDM::GetWithTatPrk() const { return CodeLayout().withTatPrk; }
bool TDM::GetWithSa() const { return CodeLayout().withSa; }

// Adds the four stored lengths without looking at the With flags: lengths 2, 2, 0 and 4 give 8.
int TDM::GetCodeLenOf(const QString &pr, const QString &tpr) const
{
    const TItemCodeLayout l = CodeLayoutOf(pr, tpr);
    return l.mivneLen + l.prkLen + l.tatPrkLen + l.saLen;
}

int TDM::GetMivneLenOf(const QString &pr, const QString &tpr) const { return CodeLayoutOf(pr, tpr).mivneLen; }
int TDM::GetPrkLenOf(const QString &pr, const QString &tpr) const { return CodeLayoutOf(pr, tpr).prkLen; }
int TDM::GetTatPrkLenOf(const QString &pr, const QString &tpr) const { return CodeLayoutOf(pr, tpr).tatPrkLen; }
int TDM::GetSaLenOf(const QString &pr, const QString &tpr) const { return CodeLayoutOf(pr, tpr).saLen; }
bool TDM::GetWithMivneOf(const QString &pr, const QString &tpr) const { return CodeLayoutOf(pr, tpr).withMivne; }

// The leading :: is needed in these wrappers: inside the class the plain name finds the member
// itself, which hides the free function of the same name.
QString TDM::CodeMivnePart(const QString &code) const { return ::CodeMivnePart(CodeLayout(), code); }
QString TDM::CodePrkPart(const QString &code) const { return ::CodePrkPart(CodeLayout(), code); }
QString TDM::CodeTatPrkPart(const QString &code) const { return ::CodeTatPrkPart(CodeLayout(), code); }
QString TDM::CodeSaPart(const QString &code) const { return ::CodeSaPart(CodeLayout(), code); }

// Here e is an SQL expression, not a code: NextItemCode passes the column name Sa to the same free
// functions and compares the result with a quoted level code.
QString TDM::SqlMivnePart(const QString &e) const { return ::SqlMivnePart(CodeLayout(), e); }
QString TDM::SqlPrkPart(const QString &e) const { return ::SqlPrkPart(CodeLayout(), e); }
QString TDM::SqlTatPrkPart(const QString &e) const { return ::SqlTatPrkPart(CodeLayout(), e); }
QString TDM::SqlSaPart(const QString &e) const { return ::SqlSaPart(CodeLayout(), e); }
QString TDM::SqlCodePart(const QString &e) const { return ::SqlCodePart(CodeLayout(), e); }
QString TDM::SqlCodeWithoutMivne(const QString &e) const { return ::SqlCodeWithoutMivne(CodeLayout(), e); }

// The Of variants cut by the layout of the contract named by pr and tpr, which can have other
// widths than the current one.
QString TDM::SqlMivnePartOf(const QString &e, const QString &pr, const QString &tpr) const
{
    return ::SqlMivnePartOf(CodeLayoutOf(pr, tpr), e);
}

QString TDM::SqlPrkPartOf(const QString &e, const QString &pr, const QString &tpr) const
{
    return ::SqlPrkPartOf(CodeLayoutOf(pr, tpr), e);
}

QString TDM::SqlTatPrkPartOf(const QString &e, const QString &pr, const QString &tpr) const
{
    return ::SqlTatPrkPartOf(CodeLayoutOf(pr, tpr), e);
}

QString TDM::SqlSaPartOf(const QString &e, const QString &pr, const QString &tpr) const
{
    return ::SqlSaPartOf(CodeLayoutOf(pr, tpr), e);
}

QString TDM::SqlDottedCodeOf(const QString &e, const QString &pr, const QString &tpr) const
{
    return ::SqlDottedCodeOf(CodeLayoutOf(pr, tpr), e);
}

QString TDM::FormatItemCode(const QString &code) const
{
    return ::FormatItemCode(CodeLayout(), code);
}

QString TDM::FormatItemCodeOf(const QString &pr, const QString &tpr, const QString &code) const
{
    return ::FormatItemCode(CodeLayoutOf(pr, tpr), code);
}

// Formats a code made only of zeros at the current full length; a length of 8 passes 00000000 to
// the formatter.
QString TDM::ItemCodeSample() const
{
    return FormatItemCode(QString(CodeLayout().CodeLen(), QLatin1Char('0')));
}

// The display flag is ignored, so the formatted code is given for showing and for editing alike.
// An empty code stays empty and is not sent to the formatter.
void TDM::Tb_KKSaGetText(TField &sender, QString &text, bool)
{
    const QString code = sender.AsString();
    text = code.isEmpty() ? QString() : FormatItemCode(code);
}

void TDM::Tb_ctHashvaaSaListDetSaGetText(TField &sender, QString &text, bool displayText)
{
    Tb_KKSaGetText(sender, text, displayText);
}

void TDM::Tb_KKSaSetText(TField &sender, const QString &text)
{
    // The typed text is completed from the levels selected at this moment, so the same text can
    // give another code after the selection moves. An empty result clears the field instead of
    // storing an empty string.
    const QString code = CompleteItemCode(CodeLayout(), text, SelectedLevels(), IsCustomer1270());
    if (code.isEmpty())
        sender.Clear();
    else
        sender.SetAsString(code);
}

void TDM::Tb_KKSaValidate(TField &sender)
{
    // Clearing the field is no code to check.
    const QString code = sender.AsString();
    if (code.isEmpty())
        return;
    // The form of the code is checked first; refuse throws, so the look-up for another letter case
    // below runs only for a code that fits the layout.
    if (const auto problem = ItemCodeProblem(CodeLayout(), code))
        refuse(problem->english, problem->hebrew);
    // A new item's code, typed in the item list or the matrix, is told at
    // once when the contract holds it in another letter case; the write
    // checks again under the code's lock.
    TDataSet *ds = sender.DataSet();
    if ((ds == Tb_KK || ds == Tb_KamInSp) && ds->State() == TDataSetState::dsInsert) {
        // The contract comes from the current row of Tb_Tpr, not from the row being inserted. An
        // empty answer means that no such code was found.
        const QString other = ItemCodeInOtherCase(keyOf(Tb_Tpr, "Pr"), keyOf(Tb_Tpr, "Tpr"), code);
        if (!other.isEmpty()) {
            m_ui.ShowMessage(ItemCodeTakenText(other));
            throw NukAbort();
        }
    }
}

void TDM::Tb_KKTprValidate(TField &sender)
{
    if (sender.AsString().isEmpty())
        refuse(QStringLiteral("Please Select A Contract."), QStringLiteral("לא נבחר תת פרויקט."));
}

// The three level checks share one signature because hookItemsFacet passes them as member pointers
// to a common installer.
void TDM::CheckMivneCode(const QString &code)
{
    if (const auto problem = LevelCodeProblem(CodeLayout(), TCodeLevel::Mivne, code))
        refuse(problem->english, problem->hebrew);
}

void TDM::CheckPrkCode(const QString &code)
{
    if (const auto problem = LevelCodeProblem(CodeLayout(), TCodeLevel::Prk, code))
        refuse(problem->english, problem->hebrew);
}

void TDM::CheckTatPrkCode(const QString &code)
{
    if (const auto problem = LevelCodeProblem(CodeLayout(), TCodeLevel::TatPrk, code))
        refuse(problem->english, problem->hebrew);
}

void TDM::AddCondition(QString &where, const QString &condition)
{
    ::AddCondition(where, condition);
}

// Works in two steps: find the highest code within the current selection, then let
// NextItemCodeAfter propose one, with a callback that tells whether a candidate is taken. The
// caller's code is assigned only at the end, so a refusal leaves it as it was.
void TDM::NextItemCode(QString &code)
{
    const TItemCodeLayout l = CodeLayout();
    const TLevelSelection selected = SelectedLevels();
    const QString pr = keyOf(Tb_Tpr, "Pr"), tpr = keyOf(Tb_Tpr, "Tpr");
    std::optional<QString> last;
    // The highest code is looked up only for digit codes, where it can be read as a number.
    // Otherwise last stays nullopt.
    if (l.digitsOnly) {
        QString where = QStringLiteral("Num=0");
        AddCondition(where, QStringLiteral("Pr=") + SqlQuoted(pr));
        AddCondition(where, QStringLiteral("Tpr=") + SqlQuoted(tpr));
        const QString sa = QStringLiteral("Sa");
        // The Mivne condition also needs the layout's flag; the two lower levels depend on the
        // selection alone.
        if (l.withMivne && selected.mivne)
            AddCondition(where, ::SqlMivnePart(l, sa) + QLatin1Char('=') + SqlQuoted(*selected.mivne));
        if (selected.prk)
            AddCondition(where, ::SqlPrkPart(l, sa) + QLatin1Char('=') + SqlQuoted(*selected.prk));
        if (selected.tatPrk)
            AddCondition(where, ::SqlTatPrkPart(l, sa) + QLatin1Char('=') + SqlQuoted(*selected.tatPrk));
        if (const TField *sug = Tb_SugSaWA && Tb_SugSaWA->Active() && !Tb_SugSaWA->IsEmpty()
                                    ? Tb_SugSaWA->FindField(QStringLiteral("Sug"))
                                    : nullptr;
            sug && !sug->IsNull())
            AddCondition(where, QStringLiteral("Sug=") + QString::number(sug->AsInteger()));
        // The summary's levels come on top of the selected ones. If the two disagree, no item
        // matches and last stays nullopt.
        if (const auto summary = m_ui.SummaryFilterLevels()) {
            if (l.withMivne && !summary->mivne.isEmpty())
                AddCondition(where, ::SqlMivnePart(l, sa) + QLatin1Char('=') + SqlQuoted(summary->mivne));
            if (!summary->prk.isEmpty())
                AddCondition(where, ::SqlPrkPart(l, sa) + QLatin1Char('=') + SqlQuoted(summary->prk));
            if (!summary->tatPrk.isEmpty())
                AddCondition(where, ::SqlTatPrkPart(l, sa) + QLatin1Char('=') + SqlQuoted(summary->tatPrk));
        }
        // Codes compare by their bytes: the digits order as numbers.
        auto q = NewSpeedQuery(DB);
        // Byte order equals number order only at equal width: 0099 comes before 0100, but 9 would
        // come after 10.
        q->SQL << QStringLiteral("SELECT MAX(Sa COLLATE \"C\") AS Last FROM ctKK WHERE ") + where;
        q->Open();
        // MAX over no rows still returns one row, holding Null, so testing Eof alone would take an
        // empty selection for a code.
        if (!q->Eof() && !q->FieldByName(QStringLiteral("Last")).IsNull())
            last = q->FieldByName(QStringLiteral("Last")).AsString();
    }
    // Asks over the whole contract, without the level and kind conditions above. A candidate that
    // follows the highest code of one kind may already belong to an item of another kind, and this
    // finds it.
    const auto exists = [&](const QString &candidate) {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT COUNT(*) AS Result FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND Sa=:Sa");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ParamByName(QStringLiteral("Sa")).SetAsString(candidate);
        q->Open();
        return !q->Eof() && q->FieldByName(QStringLiteral("Result")).AsInteger() > 0;
    };
    const TNextItemCode next = NextItemCodeAfter(l, last, selected, exists);
    if (next.problem)
        refuse(next.problem->english, next.problem->hebrew);
    code = next.code;
}

namespace {

// Values are bound by position to the names below, so callers must pass them in that order and no
// more than six. Four values, for example, fill Pr, Tpr, Num and Mivne.
void levelTeur(TDatabase *db, const QString &sql, const QVariantList &values, QString &text)
{
    static const char *names[] = {"Pr", "Tpr", "Num", "Mivne", "Prk", "TatPrk"};
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    for (int i = 0; i < values.size(); ++i)
        q->ParamByName(QLatin1String(names[i])).SetValue(values[i]);
    q->Open();
    // The caller's text is overwritten in either case; a level without a row gives an empty
    // description.
    text = q->Eof() ? QString() : q->FieldByName(QStringLiteral("Teur")).AsString();
}

} // namespace

// Takes a full item code and cuts the level's part out of it by the current layout; num chooses
// which Num of the current contract is read.
void TDM::GetMivneTeur(const QString &code, int num, QString &text) const
{
    const TItemCodeLayout l = CodeLayout();
    levelTeur(DB,
              QStringLiteral("SELECT Teur FROM ctMivnim WHERE Pr=:Pr AND Tpr=:Tpr AND Mivne=:Mivne AND Num=:Num"),
              {keyOf(Tb_Tpr, "Pr"), keyOf(Tb_Tpr, "Tpr"), num, ::CodeMivnePart(l, code)}, text);
}

// The key holds the Mivne part too, as the same Prk code can stand under several of them.
void TDM::GetPrkTeur(const QString &code, int num, QString &text) const
{
    const TItemCodeLayout l = CodeLayout();
    levelTeur(DB,
              QStringLiteral("SELECT Teur FROM ctPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Mivne=:Mivne AND Prk=:Prk "
                             "AND Num=:Num"),
              {keyOf(Tb_Tpr, "Pr"), keyOf(Tb_Tpr, "Tpr"), num, ::CodeMivnePart(l, code), ::CodePrkPart(l, code)},
              text);
}

void TDM::GetTatPrkTeur(const QString &code, int num, QString &text) const
{
    const TItemCodeLayout l = CodeLayout();
    levelTeur(DB,
              QStringLiteral("SELECT Teur FROM ctTatPrk WHERE Pr=:Pr AND Tpr=:Tpr AND Mivne=:Mivne AND Prk=:Prk "
                             "AND TatPrk=:TatPrk AND Num=:Num"),
              {keyOf(Tb_Tpr, "Pr"), keyOf(Tb_Tpr, "Tpr"), num, ::CodeMivnePart(l, code), ::CodePrkPart(l, code),
               ::CodeTatPrkPart(l, code)},
              text);
}

// ---------------------------------------------------------------- hooks

namespace {

// Installs the handlers on a field of the dataset: at once when its fields
// are declared, else on every open (the fields come from the result then).
void onField(TQuery *dataSet, const char *name, const std::function<void(TField &)> &install)
{
    if (!dataSet)
        return;
    // Declared fields are hooked once, now; if the name is not among them, nothing is installed
    // and nothing is reported.
    if (dataSet->HasDeclaredFields()) {
        if (TField *f = dataSet->FindField(QLatin1String(name)))
            install(*f);
        return;
    }
    // The earlier handler is kept and called after the install, so several hooks on one dataset
    // add up, as Sa and Tpr do on Tb_KK. A later plain assignment to AfterOpen would drop them
    // all.
    TDataSet::Event before = dataSet->AfterOpen;
    // The captures are copies because the handler outlives this call. For name only the pointer is
    // copied, so it must be a string literal or live as long as the dataset.
    dataSet->AfterOpen = [before, name, install](TDataSet &ds) {
        if (TField *f = ds.FindField(QLatin1String(name)))
            install(*f);
        if (before)
            before(ds);
    };
}

} // namespace

// Call it once the datasets exist: their pointers are read here, and a null one is skipped for
// good. The handlers hold this, so the fields must not fire them after the TDM is gone.
void TDM::hookItemsFacet()
{
    hookStructure();
    const auto saField = [this](TField &f) {
        f.OnGetText = [this](TField &s, QString &t, bool d) { Tb_KKSaGetText(s, t, d); };
        f.OnSetText = [this](TField &s, const QString &t) { Tb_KKSaSetText(s, t); };
        f.OnValidate = [this](TField &s) { Tb_KKSaValidate(s); };
    };
    const auto tprField = [this](TField &f) { f.OnValidate = [this](TField &s) { Tb_KKTprValidate(s); }; };
    // The casts give the braced list a single element type.
    for (TQuery *q : {static_cast<TQuery *>(Tb_KK), static_cast<TQuery *>(Tb_Div), static_cast<TQuery *>(Tb_DivDet),
                      static_cast<TQuery *>(Tb_Bpraz), static_cast<TQuery *>(Tb_BpSa), static_cast<TQuery *>(Tb_pcPrc)})
        onField(q, "Sa", saField);
    // Only the display is hooked here; this field gets neither the completion nor the check of
    // typed codes.
    onField(Tb_ctHashvaaSaListDet, "Sa", [this](TField &f) {
        f.OnGetText = [this](TField &s, QString &t, bool d) { Tb_ctHashvaaSaListDetSaGetText(s, t, d); };
    });
    // Tb_Bp is in this list but not in the one for Sa: only its contract field is checked.
    for (TQuery *q : {static_cast<TQuery *>(Tb_KK), static_cast<TQuery *>(Tb_Div), static_cast<TQuery *>(Tb_DivDet),
                      static_cast<TQuery *>(Tb_Bpraz), static_cast<TQuery *>(Tb_Bp), static_cast<TQuery *>(Tb_BpSa),
                      static_cast<TQuery *>(Tb_pcPrc)})
        onField(q, "Tpr", tprField);

    // Turns a check into an installer, so one lambda serves all three levels. The field's text
    // goes to the check even when empty, unlike in Tb_KKSaValidate.
    const auto level = [this](void (TDM::*check)(const QString &)) {
        return [this, check](TField &f) { f.OnValidate = [this, check](TField &s) { (this->*check)(s.AsString()); }; };
    };
    for (TQuery *q : {static_cast<TQuery *>(Tb_Mivnim), static_cast<TQuery *>(Tb_Mivnim2)})
        onField(q, "Mivne", level(&TDM::CheckMivneCode));
    for (TQuery *q : {static_cast<TQuery *>(Tb_Prk), static_cast<TQuery *>(Tb_Prk2)})
        onField(q, "Prk", level(&TDM::CheckPrkCode));
    for (TQuery *q : {static_cast<TQuery *>(Tb_TatPrk), static_cast<TQuery *>(Tb_TatPrk2)})
        onField(q, "TatPrk", level(&TDM::CheckTatPrkCode));
    // The new value is not looked at; any change of it only asks whether the contract may be
    // edited. This is a second hook on Tb_Mivnim2, beside the one for Mivne.
    onField(Tb_Mivnim2, "Han", [this](TField &f) { f.OnValidate = [this](TField &) { CheckContractEditable(); }; });
}
