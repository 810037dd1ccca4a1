#include "ImporTm.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"
#include "dunra/documents/NoteRules.h"

#include "business/CustomerNumber.h"
#include "business/ImportSheet.h"
#include "business/ItemPrices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"
#include "ui/controls/ImportProgress.h"
#include "ui/controls/NukListBoxNoDb.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <bit>
#include <limits>
#include <vector>

namespace Dunra {

namespace {

// The widths of the columns the rows are written to.
constexpr int kPrLength = 10;
constexpr int kTmLength = 20;
constexpr int kItemLength = 15;
constexpr int kSpLength = 10;

// Keys (never 0) to values for a sheet of a million rows: one array, open
// addressing, no node per key.
class TFlatIndex
{
public:
    explicit TFlatIndex(size_t expected)
    {
        size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        m_slots.assign(capacity, Slot{});
    }
    qsizetype Size() const { return m_size; }
    // The value of key; a key not there yet is given value.
    quint32 FindOrInsert(quint64 key, quint32 value)
    {
        if (size_t(m_size + 1) * 2 > m_slots.size())
            grow();
        Slot &slot = find(m_slots, key);
        if (slot.Key == 0) {
            slot = Slot{key, value};
            ++m_size;
        }
        return slot.Value;
    }

private:
    struct Slot
    {
        quint64 Key = 0;
        quint32 Value = 0;
    };
    static Slot &find(std::vector<Slot> &slots, quint64 key)
    {
        // The product's high bits: every bit of the key reaches them.
        const size_t mask = slots.size() - 1;
        size_t i = size_t((key * 0x9E3779B97F4A7C15ULL) >> (64 - std::countr_zero(slots.size())));
        while (slots[i].Key != 0 && slots[i].Key != key)
            i = (i + 1) & mask;
        return slots[i];
    }
    void grow()
    {
        std::vector<Slot> slots(m_slots.size() * 2);
        for (const Slot &slot : m_slots)
            if (slot.Key != 0)
                find(slots, slot.Key) = slot;
        m_slots.swap(slots);
    }
    std::vector<Slot> m_slots;
    qsizetype m_size = 0;
};

} // namespace

TImporTm::TImporTm(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("ImporTm"));
    setWindowTitle(LangText("Import delivery notes from an Excel file", "קליטת תעודות משלוח מקובץ אקסל"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    SpkBox = new TNukListBoxNoDb(this);
    SpkBox->setObjectName(QStringLiteral("Spk"));
    SpkBox->SetLookupDataset(m_dm.Tb_Spk2);
    SpkBox->SetLookupField(QStringLiteral("Spk"));
    SpkBox->LookupCod = QStringLiteral("Spk");
    SpkBox->LookupTeur = QStringLiteral("Name");
    SpkBox->DisplayFields = QStringLiteral("Spk;Name");
    SpkBox->DisplayFieldsWidth = QStringLiteral("50;200");
    SpkBox->ShowDisplayText = true;
    SpkBox->setMaximumWidth(100);
    SpkName = new QLabel(this);
    SpkName->setObjectName(QStringLiteral("SpkName"));
    SpkName->setMinimumWidth(200);
    auto *spkRow = new QHBoxLayout;
    spkRow->addWidget(SpkBox);
    spkRow->addWidget(SpkName, 1);
    form->addRow(LangText("Supplier name", "שם ספק"), spkRow);
    // The chosen supplier's name beside its code.
    SpkBox->OnChange = [this](TNukListBoxNoDb &) { showSupplierName(); };
    auto *fileRow = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    NukListBtn1 = new QPushButton(QStringLiteral("..."), this);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->setFixedWidth(30);
    fileRow->addWidget(Edit1, 1);
    fileRow->addWidget(NukListBtn1);
    form->addRow(LangText("File", "קובץ"), fileRow);
    root->addLayout(form);
    auto *layoutText = new QLabel(this);
    layoutText->setObjectName(QStringLiteral("Layout"));
    layoutText->setText(QStringList{
        LangText("File layout:", "מבנה הקובץ:"),
        LangText("A file with a single sheet holding these columns:", "קובץ עם גליון בודד הכולל את העמודות הבאות:"),
        LangText("Column A - project code", "עמודה A - קוד פרויקט"),
        LangText("Column B - note number", "עמודה B - מספר תעודה"),
        LangText("Column C - date (dd.mm.yyyy)", "עמודה C - תאריך (dd.mm.yyyy)"),
        LangText("Column D - item code", "עמודה D - קוד פריט"),
        LangText("Column E - quantity", "עמודה E - כמות"),
        LangText("Column F - line number (for notes of several items)", "עמודה F - מספר שורה (עבור תעדות מרובות פריטים)"),
        LangText("Column G - space code (for detail by spaces)", "עמודה G - קוד חלל (עבור פירוט לחללים)"),
        LangText("The items start on the sheet's first row", "רשימת הפריטים מתחילה בשורה 1 בגליון האקסל")}
                            .join(QLatin1Char('\n')));
    root->addWidget(layoutText);
    auto *buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    root->addLayout(buttons);
    PickFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Excel files (*.xls *.xlsx)"));
    };
    connect(NukListBtn1, &QAbstractButton::clicked, this, [this] {
        const QString file = PickFile();
        if (!file.isEmpty())
            Edit1->setText(file);
    });
    connect(BitBtn2, &QAbstractButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QAbstractButton::clicked, this, &QDialog::reject);
}

void TImporTm::FormShow()
{
    if (!m_dm.Tb_Spk2->Active())
        m_dm.Tb_Spk2->Open();
    SpkBox->RefreshText();
    showSupplierName();
    Edit1->clear();
}

void TImporTm::showSupplierName()
{
    TNukTable &spk = *m_dm.Tb_Spk2;
    SpkName->setText(spk.Active() && !spk.IsEmpty() ? spk.FieldByName(QStringLiteral("Name")).AsString() : QString());
}

QDate TImporTm::ParseDate(const QString &text)
{
    // day.month.year of digits only ("-001" would otherwise be a year
    // before the era, which the date column cannot hold), each part
    // trimmed; a two-digit year would be read as the first century.
    const QStringView whole = QStringView(text).trimmed();
    int parts[3] = {0, 0, 0};
    int yearDigits = 0;
    qsizetype from = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = i < 2 ? whole.indexOf(QLatin1Char('.'), from) : whole.size();
        if (dot < 0)
            return {};
        const QStringView part = whole.sliced(from, dot - from).trimmed();
        if (part.isEmpty())
            return {};
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return {};
            // Past any day, month or year (leading zeros are no matter).
            parts[i] = qMin(parts[i] * 10 + (c.unicode() - u'0'), 100000000);
        }
        if (i == 2)
            yearDigits = int(part.size());
        from = dot + 1;
    }
    if (yearDigits != 4 || parts[2] < 1)
        return {};
    return QDate(parts[2], parts[1], parts[0]);
}

TImporTm::TRows TImporTm::ReadRows(const QString &file)
{
    std::unique_ptr<TImportSheet> sheet;
    try {
        sheet = std::make_unique<TImportSheet>(file);
    } catch (const TCellRefusal &e) {
        throw TRowError{e.Row, e.Text};
    } catch (const std::exception &e) {
        throw TRowError{0, QString::fromUtf8(e.what())};
    }
    TRows rows;
    rows.Rows.reserve(sheet->MaxRow());
    rows.Texts << QString();
    QHash<QString, int> textIndex{{QString(), 0}};
    const auto indexOf = [&](const QString &text) {
        const auto it = textIndex.constFind(text);
        if (it != textIndex.cend())
            return *it;
        rows.Texts << text;
        return *textIndex.insert(text, int(rows.Texts.size() - 1));
    };
    // A text the workbook shares among cells (a million rows name the same
    // projects, notes and items again and again) is trimmed and looked up
    // once, by its index; its length is checked in each cell, so a refusal
    // names the cell as before.
    std::vector<int> sharedIndex(size_t(sheet->SharedTexts()), -1);
    const auto textOf = [&](int r, int c, int maxLength) {
        const int shared = sheet->SharedText(r, c);
        if (shared < 0)
            return indexOf(maxLength > 0 ? sheet->Text(r, c, maxLength) : sheet->Text(r, c));
        int &index = sharedIndex[size_t(shared)];
        if (index < 0)
            index = indexOf(sheet->Text(r, c));
        if (maxLength > 0 && rows.Texts.at(index).size() > maxLength)
            sheet->Text(r, c, maxLength); // refuses, naming the cell
        return index;
    };
    QHash<int, QDate> dates;
    // The sheet row of each line of a note (by the note's index and the
    // line): a line given twice would overwrite the first silently.
    TFlatIndex noteIndex(1024);
    TFlatIndex lineRows(size_t(sheet->MaxRow()));
    try {
        for (int r = 1; r <= sheet->MaxRow(); ++r) {
            TRow row;
            row.Pr = textOf(r, 1, kPrLength);
            if (row.Pr == 0)
                continue;
            row.SheetRow = r;
            row.Tm = textOf(r, 2, kTmLength);
            const QString &tm = rows.Text(row.Tm);
            if (tm.isEmpty())
                sheet->Refuse(r, 2, QStringLiteral("the note number is missing."), QStringLiteral("חסר מספר תעודה."));
            const int date = textOf(r, 3, 0);
            auto tar = dates.constFind(date);
            if (tar == dates.cend())
                tar = dates.insert(date, ParseDate(rows.Text(date)));
            row.Tar = *tar;
            if (!row.Tar.isValid())
                sheet->Refuse(r, 3, QStringLiteral("invalid date \"%1\" (day.month.year).").arg(rows.Text(date).left(30)),
                              QStringLiteral("תאריך לא תקין: \"%1\" (יום.חודש.שנה).").arg(rows.Text(date).left(30)));
            row.Item = textOf(r, 4, kItemLength);
            const std::optional<double> kam = sheet->Number(r, 5);
            if (!kam)
                sheet->Refuse(r, 5, QStringLiteral("the quantity is missing."), QStringLiteral("חסרה כמות."));
            row.Kam = *kam;
            // Empty or 0 is the first line; anything else is a line of its
            // own, a whole number the line column holds.
            const qint64 ln = sheet->WholeNumber(r, 6, 0, std::numeric_limits<int>::max()).value_or(0);
            row.Ln = ln == 0 ? 1 : int(ln);
            row.Sp = textOf(r, 7, kSpLength);
            // Neither key is ever 0: a row's project is never the empty
            // text, a line is never 0.
            const quint32 note =
                noteIndex.FindOrInsert(quint64(row.Pr) << 32 | quint32(row.Tm), quint32(noteIndex.Size()));
            const quint32 first = lineRows.FindOrInsert(quint64(note) << 32 | quint32(row.Ln), quint32(r));
            if (first != quint32(r))
                sheet->Refuse(r, 6,
                              QStringLiteral("line %1 of note %2 is given twice, in rows %3 and %4.")
                                  .arg(row.Ln).arg(tm).arg(first).arg(r),
                              QStringLiteral("שורה %1 של תעודה %2 מופיעה פעמיים, בשורות %3 ו-%4.")
                                  .arg(row.Ln).arg(tm).arg(first).arg(r));
            rows.Rows << row;
        }
    } catch (const TCellRefusal &e) {
        throw TRowError{e.Row, e.Text};
    }
    return rows;
}

bool TImporTm::Import(TDM &m_dm, const QString &file, int spk, const TProgress &progress)
{
    const TRows read = ReadRows(file);
    const QList<TRow> &rows = read.Rows;
    // The items and the rules are read before the transaction opens: the
    // rows stay locked only while they are written.
    const TRemoteSqlQuery remote = m_dm.Notes->RemoteQuery();
    const int customer = GetCustomerNumber(m_dm.DB);
    bool unanswered = false;
    // The note rules of every note at once (a note is judged with its first
    // row's date, the date it is created with).
    const auto noteKey = [](const TRow &row) { return quint64(row.Pr) << 32 | quint32(row.Tm); };
    QHash<quint64, int> noteOf;
    QList<TNoteRules::TNoteWrite> notes;
    for (const TRow &row : rows)
        if (!noteOf.contains(noteKey(row))) {
            noteOf.insert(noteKey(row), int(notes.size()));
            notes << TNoteRules::TNoteWrite{read.Text(row.Pr), read.Text(row.Tm), row.Tar};
        }
    const QStringList refusals = m_dm.Notes->NoteWriteRefusals(spk, notes);
    notes.clear();
    int counted = 0;
    // The note of each row, by its index among the notes.
    std::vector<int> rowNote;
    rowNote.reserve(size_t(rows.size()));
    // Each line's item data, as one line typed in the note would get it, for
    // all distinct items, projects and dates at once; a row keeps the index
    // of its key.
    QHash<std::pair<quint64, qint64>, int> keyOf;
    QList<TItemSpkKey> keys;
    std::vector<int> rowKey;
    rowKey.reserve(size_t(rows.size()));
    for (const TRow &row : rows) {
        if (progress && ++counted % 20 == 0 && !progress(row.SheetRow, int(rows.size())))
            throw TCancelled{};
        rowNote.push_back(noteOf.value(noteKey(row)));
        const QString &refusal = refusals.at(rowNote.back());
        if (!refusal.isEmpty())
            throw TRowError{row.SheetRow, refusal};
        const std::pair<quint64, qint64> key{quint64(row.Item) << 32 | quint32(row.Pr), row.Tar.toJulianDay()};
        const auto it = keyOf.constFind(key);
        if (it != keyOf.cend()) {
            rowKey.push_back(*it);
            continue;
        }
        rowKey.push_back(int(keys.size()));
        keyOf.insert(key, int(keys.size()));
        keys << TItemSpkKey{read.Text(row.Item), read.Text(row.Pr), QDateTime(row.Tar, QTime(0, 0))};
    }
    keyOf.clear();
    QList<TItemSpkData> data;
    try {
        data = GetItemSpkDataOfKeys(m_dm.DB, remote, spk, customer, keys);
    } catch (const std::exception &e) {
        throw TRowError{0, QString::fromUtf8(e.what())};
    }
    for (const TItemSpkData &d : data)
        unanswered = unanswered || d.CatalogueUnanswered;
    keys.clear();
    // A text as it stands; an empty resource or space as a null.
    const auto field = [](QByteArray &copy, const QString &text, bool last = false) {
        PgCopy::AppendText(copy, text);
        copy += last ? '\n' : '\t';
    };
    const auto orNull = [&field](QByteArray &copy, const QString &text, bool last = false) {
        if (!text.isEmpty())
            return field(copy, text, last);
        copy += last ? "\\N\n" : "\\N\t";
    };
    // Each text of the file and each item's data in COPY's form, made once:
    // a file of a million rows names a few thousand of them.
    QList<QByteArray> texts;
    texts.reserve(read.Texts.size());
    for (const QString &text : read.Texts) {
        texts << QByteArray();
        field(texts.last(), text);
    }
    QList<QByteArray> itemData;
    itemData.reserve(data.size());
    for (const TItemSpkData &d : data) {
        QByteArray &copy = itemData.emplace_back();
        field(copy, d.Teur);
        field(copy, d.TeurYm);
        orNull(copy, d.Mash);
        field(copy, FloatToSqlText(d.MashFac));
        field(copy, FloatToSqlText(d.Prc));
        field(copy, d.ItemNuk);
    }
    const QByteArray spkField = QByteArray::number(spk) + '\t';
    // Copies the rows that pass, a piece at a time as it is sent (a large
    // file is never held twice): a row's line, item data and all, or (the
    // staged form) its line with the index of its item data.
    const auto copyRows = [&](const QString &sql, const std::function<bool(qsizetype)> &passes, bool staged) {
        qsizetype next = 0;
        PgCopy::In(RequireConnection(m_dm.DB), sql, [&](QByteArray &piece) {
            piece.clear();
            for (; next < rows.size() && piece.size() < 256 * 1024; ++next) {
                if (!passes(next))
                    continue;
                const TRow &row = rows.at(next);
                piece += texts.at(row.Pr);
                if (!staged)
                    piece += spkField;
                piece += texts.at(row.Tm);
                piece += QByteArray::number(row.Ln) + '\t';
                piece += texts.at(row.Item);
                PgCopy::AppendNumber(piece, row.Kam);
                piece += '\t';
                if (staged)
                    piece += QByteArray::number(rowKey[size_t(next)]) + '\t';
                else
                    piece += itemData.at(rowKey[size_t(next)]);
                // An empty space is a null.
                if (row.Sp == 0) {
                    piece += "\\N\n";
                } else {
                    piece += texts.at(row.Sp);
                    piece.back() = '\n';
                }
            }
            return next < rows.size();
        });
    };
    // The notes with their first rows' dates, in the file's order (the
    // order of their indexes), and each note's index by its texts.
    QStringList notePr, noteTm, noteTar;
    QHash<std::pair<QString, QString>, int> noteByTexts;
    noteByTexts.reserve(noteOf.size());
    for (qsizetype r = 0; r < rows.size(); ++r)
        if (rowNote[size_t(r)] == notePr.size()) {
            const TRow &row = rows.at(r);
            noteByTexts.insert({read.Text(row.Pr), read.Text(row.Tm)}, int(notePr.size()));
            notePr << read.Text(row.Pr);
            noteTm << read.Text(row.Tm);
            noteTar << row.Tar.toString(Qt::ISODate);
        }
    DbTransaction transaction(RequireConnection(m_dm.DB));
    try {
        // Two users importing notes of one supplier take turns: each
        // creates notes and writes lines in its file's order, and two files
        // giving the same notes in other orders would each wait for the
        // other (the database then refuses one of them).
        ExecSql(m_dm.DB, QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || "
                                        "'|ImporTm|' || %1, 0))")
                             .arg(spk));
        // The missing notes are created; those created now come back. A
        // note created now has no lines in the table (its lines are written
        // with it, in one transaction), so its rows are copied straight into
        // the lines. The rows of notes that were there are staged, then
        // created or updated by one statement.
        auto created = NewSpeedQuery(m_dm.DB);
        created->SQL << QStringLiteral("INSERT INTO Tm (Pr,Spk,Tm,Tar,Rem,TarInsert,UserMazin) SELECT "
                                       "k.Pr,:Spk,k.Tm,k.Tar,NULL,:TarInsert,:UserMazin FROM unnest(CAST(:Prs AS text[]),"
                                       "CAST(:Tms AS text[]),CAST(:Tars AS timestamp(0)[])) k(Pr,Tm,Tar) "
                                       "ON CONFLICT (Pr,Spk,Tm) DO NOTHING RETURNING Pr,Tm");
        created->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
        created->ParamByName(QStringLiteral("TarInsert")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        created->ParamByName(QStringLiteral("UserMazin")).SetAsString(m_dm.Ui().UserName());
        created->ParamByName(QStringLiteral("Prs")).SetAsString(SqlTextArray(notePr));
        created->ParamByName(QStringLiteral("Tms")).SetAsString(SqlTextArray(noteTm));
        created->ParamByName(QStringLiteral("Tars")).SetAsString(SqlTextArray(noteTar));
        created->Open();
        // Whether each note was created now, by its index.
        std::vector<bool> newNote(size_t(notePr.size()), false);
        qsizetype newNotes = 0;
        for (; !created->Eof(); created->Next()) {
            const auto note = noteByTexts.constFind({created->FieldByName(QStringLiteral("Pr")).AsString(),
                                                     created->FieldByName(QStringLiteral("Tm")).AsString()});
            if (note != noteByTexts.cend() && !newNote[size_t(*note)]) {
                newNote[size_t(*note)] = true;
                ++newNotes;
            }
        }
        created.reset();
        notePr.clear();
        noteTm.clear();
        noteTar.clear();
        noteByTexts.clear();
        if (newNotes > 0) {
            // A line already there all the same (written by another program
            // without its note) is met by the statement below, as the lines
            // of notes that were there.
            ExecSql(m_dm.DB, QStringLiteral("SAVEPOINT importm_lines"));
            try {
                copyRows(QStringLiteral("COPY TmDet (Pr,Spk,Tm,Ln,Item,Kam,Teur,TeurYm,Mash,Fac,Prc,ItemNuk,Sp) FROM STDIN"),
                         [&](qsizetype r) { return bool(newNote[size_t(rowNote[size_t(r)])]); }, false);
                ExecSql(m_dm.DB, QStringLiteral("RELEASE SAVEPOINT importm_lines"));
            } catch (const NukError &e) {
                if (e.sqlState() != QLatin1String("23505"))
                    throw;
                ExecSql(m_dm.DB, QStringLiteral("ROLLBACK TO SAVEPOINT importm_lines"));
                std::fill(newNote.begin(), newNote.end(), false);
                newNotes = 0;
            }
        }
        if (newNotes < noteOf.size()) {
            CreateTempTable(m_dm.DB, QStringLiteral("ImporTmRows"),
                            QStringLiteral("Pr varchar(10),Tm varchar(20),Ln integer,Item varchar(15),Kam float,K integer,"
                                           "Sp varchar(10)"),
                            QString());
            CreateTempTable(m_dm.DB, QStringLiteral("ImporTmItems"),
                            QStringLiteral("K integer,Teur varchar(60),TeurYm varchar(10),Mash varchar(6),Fac float,"
                                           "Prc float,ItemNuk varchar(10)"),
                            QString());
            copyRows(QStringLiteral("COPY ImporTmRows (Pr,Tm,Ln,Item,Kam,K,Sp) FROM STDIN"),
                     [&](qsizetype r) { return !newNote[size_t(rowNote[size_t(r)])]; }, true);
            QByteArray items;
            for (int k = 0; k < itemData.size(); ++k) {
                items += QByteArray::number(k) + '\t' + itemData.at(k);
                items.back() = '\n';
            }
            PgCopy::In(RequireConnection(m_dm.DB),
                       QStringLiteral("COPY ImporTmItems (K,Teur,TeurYm,Mash,Fac,Prc,ItemNuk) FROM STDIN"),
                       [&](QByteArray &piece) {
                           piece = items;
                           return false;
                       });
            auto lines = NewSpeedQuery(m_dm.DB);
            lines->SQL << QStringLiteral("INSERT INTO TmDet (Pr,Spk,Tm,Ln,Item,Teur,TeurYm,Kam,Mash,Fac,Prc,ItemNuk,Sp) "
                                         "SELECT r.Pr,:Spk,r.Tm,r.Ln,r.Item,i.Teur,i.TeurYm,r.Kam,i.Mash,i.Fac,i.Prc,"
                                         "i.ItemNuk,r.Sp FROM ImporTmRows r INNER JOIN ImporTmItems i ON (i.K=r.K)")
                       << QStringLiteral("ON CONFLICT (Pr,Spk,Tm,Ln) DO UPDATE SET Item=EXCLUDED.Item,Teur=EXCLUDED.Teur,"
                                         "TeurYm=EXCLUDED.TeurYm,Kam=EXCLUDED.Kam,Mash=EXCLUDED.Mash,Fac=EXCLUDED.Fac,"
                                         "Prc=EXCLUDED.Prc,ItemNuk=EXCLUDED.ItemNuk,Sp=EXCLUDED.Sp");
            lines->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
            lines->ExecSQL();
        }
    } catch (const std::exception &e) {
        throw TRowError{0, QString::fromUtf8(e.what())};
    }
    transaction.commit();
    return unanswered;
}

void TImporTm::BitBtn2Click()
{
    const int spk = m_dm.Tb_Spk2->Active() && !m_dm.Tb_Spk2->IsEmpty()
                        ? int(m_dm.Tb_Spk2->FieldByName(QStringLiteral("Spk")).AsInteger())
                        : 0;
    if (spk == 0 || Edit1->text().trimmed().isEmpty()) {
        m_dm.Ui().ShowMessage(LangText("Choose a supplier and a file", "יש לבחור ספק וקובץ"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A large file takes a while: the rows reached are shown, and the
    // import can be stopped before anything is written.
    TImportProgress wait(this);
    const TProgress progress = [&wait](int row, int rows) { return wait.Reached(row, rows); };
    bool unanswered = false;
    try {
        unanswered = Import(m_dm, Edit1->text().trimmed(), spk, progress);
    } catch (const TCancelled &) {
        wait.close();
        QApplication::restoreOverrideCursor();
        m_dm.Ui().ShowMessage(QStringLiteral("הקליטה בוטלה!"));
        return;
    } catch (const TRowError &e) {
        wait.close();
        QApplication::restoreOverrideCursor();
        // A refusal of the whole sheet (its size) or of the writing names
        // no row.
        m_dm.Ui().ShowMessage(e.SheetRow > 0 ? QStringLiteral("התגלתה בעיה בשורה ") + QString::number(e.SheetRow)
                                                   + QStringLiteral(": ") + e.Message
                                             : e.Message);
        m_dm.Ui().ShowMessage(QStringLiteral("הקליטה בוטלה!"));
        return;
    } catch (const std::exception &e) {
        wait.close();
        QApplication::restoreOverrideCursor();
        m_dm.Ui().ShowMessage(QString::fromUtf8(e.what()));
        m_dm.Ui().ShowMessage(QStringLiteral("הקליטה בוטלה!"));
        return;
    }
    wait.close();
    QApplication::restoreOverrideCursor();
    if (m_dm.Tb_Tm->Active()) {
        m_dm.Tb_Tm->Close();
        m_dm.Tb_Tm->Open();
    }
    if (const QString notice = unanswered ? TakeMakerServerNotice() : QString(); !notice.isEmpty())
        m_dm.Ui().ShowMessage(notice);
    m_dm.Ui().ShowMessage(QStringLiteral("בוצע"));
    accept();
}

} // namespace Dunra
