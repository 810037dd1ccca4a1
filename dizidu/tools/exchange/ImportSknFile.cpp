/*
 * Runs one import dialog in three modes: an exchange file, a workbook of items, or a workbook of
 * cost analysis. SetMode chooses the visible controls, showEvent fits them to the contract's
 * state, and BitBtn1Click copies them into the one TBoqImport member and drives it. That object
 * carries state from step to step, so the order is fixed: choices first, then the code-width check
 * and encoding samples for an exchange file, then the full read, then the write. Leaving early at
 * any step before the write means the contract's items have not been touched.
 */
#include "ImportSknFile.h"

#include "ImportSknFile2.h"

#include "core/data/ErrorTranslation.h"
#include "core/data/NukTable.h"
#include "core/dms/DmsLib.h"
#include "core/dms/NukHttp.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukListBtn.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// An empty result means the user cancelled, and NukListBtn1Click then leaves the field alone.
std::function<QString(QWidget *, const QString &)> TImportSknFile::ChooseFile = [](QWidget *parent, const QString &filter) {
    return QFileDialog::getOpenFileName(parent, LangText("Open", "פתיחה"), QString(), filter);
};

// Turns the modal result into one number: the chosen encoding's index, or -1 when the dialog was
// cancelled. BitBtn1Click relies on the negative value to stop.
std::function<int(TImportSknFile2 &)> TImportSknFile::ExecChoice = [](TImportSknFile2 &dialog) {
    return dialog.exec() == QDialog::Accepted ? dialog.Choice : -1;
};

namespace {

const char *const kEncodings[] = {"7 bit", "8 bit", "Ansi", "RevAnsi", "VVVV"};

} // namespace

TImportSknFile::TImportSknFile(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm), m_import(dm)
{
    setObjectName(QStringLiteral("ImportSknFile"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    auto *fileRow = new QHBoxLayout;
    Label1 = new QLabel(LangText("File Name", "שם קובץ"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(360);
    NukListBtn1 = new TNukListBtn(this);
    NukListBtn1->setObjectName(QStringLiteral("NukListBtn1"));
    NukListBtn1->setFixedWidth(25);
    fileRow->addWidget(Label1);
    fileRow->addWidget(Edit1, 1);
    fileRow->addWidget(NukListBtn1);
    layout->addLayout(fileRow);

    RadioGroup1 = new QGroupBox(LangText("Items Options", "אפשרויות סעיפים"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *options = new QVBoxLayout(RadioGroup1);
    ItemOptions = new QButtonGroup(this);
    const QString optionTexts[3] = {LangText("Delete Current Items", "מחק את כל הקיימים"),
                                    LangText("Add New And Update Current Items", "הוסף חדשים ועדכן קיימים"),
                                    LangText("Add New Items Only", "הוסף חדשים בלבד")};
    for (int i = 0; i < 3; ++i) {
        ItemOption[i] = new QRadioButton(optionTexts[i], RadioGroup1);
        ItemOption[i]->setObjectName(QStringLiteral("ItemOption%1").arg(i));
        // The button's id is its option number, because prepareImport passes checkedId() straight
        // on as ItemOptionIndex. The order of the texts must therefore follow
        // TBoqImport::ItemOption: 0 deletes, 1 adds and updates, 2 adds only.
        ItemOptions->addButton(ItemOption[i], i);
        options->addWidget(ItemOption[i]);
    }
    ItemOption[2]->setChecked(true);
    layout->addWidget(RadioGroup1);

    GroupBox1 = new QGroupBox(LangText("Advanced  Option", "אפשרויות מתקדמות"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *advanced = new QVBoxLayout(GroupBox1);
    CheckBox1 = new QCheckBox(LangText("Insert Qty Into Spaces", "קלוט כמויות לחללים"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(LangText("Merge Buildings (Without Buildings)", "איחוד מבנים (ללא מבנים)"), GroupBox1);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox4 = new QCheckBox(LangText("Prevent Duplicate Items In The Project", "מנע כפילות סעיפים בפרויקט"), GroupBox1);
    CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
    auto *billRow = new QHBoxLayout;
    CheckBox5 = new QCheckBox(LangText("Report Quantities In Bill ", "לדיווח כמויות בחשבון "), GroupBox1);
    CheckBox5->setObjectName(QStringLiteral("CheckBox5"));
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setFixedWidth(60);
    Edit2->clear();
    billRow->addWidget(CheckBox5);
    billRow->addWidget(Edit2);
    billRow->addStretch(1);
    for (QCheckBox *b : {CheckBox1, CheckBox2, CheckBox4})
        advanced->addWidget(b);
    advanced->addLayout(billRow);
    layout->addWidget(GroupBox1);

    Label2 = new QLabel(QStringLiteral("גיליון אחד בלבד!!!\nחובה להזין ערך בכל השדות\n"
                                       "קובץ אקסל ללא כותרות וללא רווחים הכולל את העמודות הבאות:\nקוד סעיף\nקוד משאב\n"
                                       "כמות (משאב ליחידת סעיף)\nאחוז פחת\nמחיר (משאב)\n\nקוד סעיף ראשון מופיע בתא A1."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setLayoutDirection(Qt::RightToLeft);
    layout->addWidget(Label2);

    auto *buttons = new QHBoxLayout;
    SpeedButton24 = new QToolButton(this);
    SpeedButton24->setObjectName(QStringLiteral("SpeedButton24"));
    SpeedButton24->setText(QStringLiteral("?"));
    SpeedButton24->setToolTip(LangText("File layout (PDF)", "מבנה הקובץ (PDF)"));
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(SpeedButton24);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Owned by this dialog as its Qt child and reused for each import; its memos are refilled
    // before it is shown.
    m_choice = new TImportSknFile2(this);
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(NukListBtn1, &QAbstractButton::clicked, this, Guarded([this] { NukListBtn1Click(); }));
    connect(SpeedButton24, &QToolButton::clicked, this, Guarded([this] { SpeedButton24Click(); }));
    // The tests run left to right, so the item list question is asked only when the contract
    // dataset is open and has a row.
    CheckBox4->setEnabled(m_dm.Tb_Tpr->Active() && !m_dm.Tb_Tpr->IsEmpty() && m_dm.UsesProjectItemList());
}

TImportSknFile::~TImportSknFile() = default;

// Must run before the dialog is shown, since the file filter and the path through BitBtn1Click
// both follow m_mode. The cost analysis takes none of the item or bill options, so their groups
// are hidden and the column instructions appear instead. The file name is cleared so that a file
// picked for one mode is not carried into another.
void TImportSknFile::SetMode(Mode mode)
{
    m_mode = mode;
    switch (mode) {
    case Mode::Skn:
        setWindowTitle(LangText("Import SKN Format File", "קליטת קובץ בפורמט משהב\"ש"));
        break;
    case Mode::Excel:
        setWindowTitle(LangText("Import Excel File In Nuk Format", "קליטת קובץ אקסל בפורמט נוק"));
        break;
    case Mode::CostAnalysis:
        setWindowTitle(LangText("Import Dizidu File In Nuk Format", "קליטת ניתוח עלויות בפורמט נוק"));
        break;
    }
    const bool analysis = mode == Mode::CostAnalysis;
    RadioGroup1->setVisible(!analysis);
    GroupBox1->setVisible(!analysis);
    SpeedButton24->setVisible(!analysis);
    Label2->setVisible(analysis);
    Edit1->clear();
}

bool TImportSknFile::execute(Mode mode)
{
    SetMode(mode);
    return exec() == QDialog::Accepted;
}

// Refits the dialog to the current contract at each showing, as its status and last bill may have
// changed since the last one. From status 2 on, the item options are locked on adding new items
// only, so existing items can be neither deleted nor updated from here. The work is guarded, so
// that an exception does not escape into Qt's event handling.
void TImportSknFile::showEvent(QShowEvent *event)
{
    GuardedCall([this] {
        const bool draft = m_dm.GetContractStatus(0) < 2;
        RadioGroup1->setEnabled(draft);
        if (!draft)
            ItemOption[2]->setChecked(true);
        // Offers the first number BitBtn1Click will accept: after bill 4 it shows 5.
        Edit2->setText(QString::number(m_dm.LastBillNum() + 1));
        CheckBox4->setEnabled(m_dm.UsesProjectItemList());
        // A disabled box must not keep a tick the user can no longer remove.
        if (!CheckBox4->isEnabled())
            CheckBox4->setChecked(false);
    }, objectName());
    QDialog::showEvent(event);
    // The modes show different groups, so the window is resized to those now visible.
    adjustSize();
}

void TImportSknFile::NukListBtn1Click()
{
    const QString filter = m_mode == Mode::Skn ? LangText("SKN files (*.skn *.SKN)", "קבצי SKN (*.skn *.SKN)")
                                               : LangText("Excel files (*.xls *.xlsx *.XLS *.XLSX)",
                                                          "קבצי אקסל (*.xls *.xlsx *.XLS *.XLSX)");
    const QString file = ChooseFile ? ChooseFile(this, filter) : QString();
    if (!file.isEmpty())
        Edit1->setText(file);
}

// Copies the controls into m_import, so choices left from an earlier attempt are replaced. Nothing
// is validated here: the bill number and the file are checked later, in BitBtn1Click or by the
// import itself.
void TImportSknFile::prepareImport()
{
    m_import.FileName = Edit1->text().trimmed();
    // True for the cost analysis too, which also comes from a workbook.
    m_import.ExcelMode = m_mode != Mode::Skn;
    m_import.ItemOptionIndex = ItemOptions->checkedId();
    m_import.QtyToSpaces = CheckBox1->isChecked();
    m_import.MergeBuildings = CheckBox2->isChecked();
    m_import.UniqueCodes = CheckBox4->isEnabled() && CheckBox4->isChecked();
    // Zero means the import goes into the contract and not into a bill. Text that is no number
    // also gives 0, which is why BitBtn1Click parses the field again and refuses it before
    // anything is read.
    m_import.BillNum = CheckBox5->isChecked() ? Edit2->text().trimmed().toInt() : 0;
    m_import.Encoding = TSknEncoding(RadioGroup2);
}

// Returns the index of the encoding to read with, or a negative number when the user cancelled. A
// bill import only replaces quantities, so the question about descriptions is skipped and index 0
// is used. Otherwise the item named in the question comes from the records staged by the last
// sample, so the samples must be read before this call.
int TImportSknFile::AskHebrewEncoding()
{
    if (CheckBox5->isChecked())
        return 0;
    QString code;
    m_import.LongestDescription(&code);
    m_choice->Label1->setText(LangText(QStringLiteral("Where does the description of item %1 read correctly?")
                                           .arg(m_import.FormatCode(code)),
                                       QStringLiteral("היכן מופיע תאור הסעיף %1 באופן הנכון?").arg(m_import.FormatCode(code))));
    return ExecChoice ? ExecChoice(*m_choice) : 0;
}

// Each early return before accept() leaves the dialog open for another try, except a declined
// width check, which closes it. Refusals from the import arrive as exceptions and also skip
// accept(), so the dialog closes as accepted only after a completed import.
void TImportSknFile::BitBtn1Click()
{
    prepareImport();
    // Leaves before the bill check, because the bill box is hidden in this mode and has no bearing
    // on it.
    if (m_mode == Mode::CostAnalysis) {
        m_import.ImportCostAnalysis();
        m_dm.Ui().ShowMessage(LangText("Done", "בוצע"));
        accept();
        return;
    }
    if (CheckBox5->isChecked()) {
        bool ok = false;
        const int bill = Edit2->text().trimmed().toInt(&ok);
        // The number must lie above the last bill: with last bill 4, both 4 and "5a" are refused
        // and 5 passes.
        if (!ok || bill <= m_dm.LastBillNum()) {
            m_dm.Ui().ShowMessage(LangText("The bill number must be a whole number above the last bill's",
                                           "מספר חשבון חייב להיות מספר חיובי שלם הגדול מחשבון אחרון"));
            return;
        }
    }
    if (m_mode == Mode::Excel) {
        m_import.ReadSourceFile(false);
    } else {
        // Checked before the width check, which already needs to read the file's lines.
        if (m_import.FileName.isEmpty() || !QFileInfo(m_import.FileName).isFile())
            ThrowShownRefusal(LangText("File Does Not Exist.", "קובץ לא קיים."));
        // The code-width check may change the widths the file is read with;
        // they are written with the import, never on their own.
        if (!m_import.CheckSknCodeFormat([this](const QString &t) { m_dm.Ui().ShowMessage(t); },
                                            [this](const QString &t) { return m_dm.Ui().AskOkCancel(t); })) {
            reject();
            return;
        }
        // Reads the start of the file once per encoding, 0 to 4, and puts each result in the memo
        // of the same index. The choice that comes back is used directly as a TSknEncoding, so
        // memo order and enum order must agree.
        if (!CheckBox5->isChecked()) {
            for (int k = 0; k < 5; ++k) {
                m_import.Encoding = TSknEncoding(k);
                m_import.ReadSourceFile(true);
                m_choice->Memo[k]->setPlainText(m_import.LongestDescription());
            }
        }
        const int encoding = AskHebrewEncoding();
        // No sample read right: nothing is imported, the window stays for
        // another file.
        if (encoding < 0)
            return;
        RadioGroup2 = encoding;
        // The loop above left Encoding at its last value, so the chosen one has to be set again
        // before the full read.
        m_import.Encoding = TSknEncoding(RadioGroup2);
        // What is staged so far is at most a sample, perhaps in another encoding, so the whole
        // file is read before writing.
        m_import.ReadSourceFile(false);
    }
    // Declared outside the block so the result is still there once the progress window has closed.
    // It stays false for a bill import.
    bool buildings = false;
    {
        // Tens of thousands of items take seconds: the progress window
        // shows while they are written, and goes before any message.
        struct TProgressShown
        {
            TContractsUi &ui;
            // Closing in the destructor covers the exception path too, so a refusal during the
            // write does not leave the progress window standing.
            ~TProgressShown() { ui.CloseSplash(); }
        } progress{m_dm.Ui()};
        progress.ui.ShowProgress(LangText("Importing the file...", "קולט את הקובץ..."));
        if (CheckBox5->isChecked())
            m_import.ImportIntoBill();
        else
            buildings = m_import.ApplyImport();
        // Reached only after a write that did not throw, so the datasets are reloaded with the
        // imported rows before the dialog closes.
        m_dm.Projects->RefreshContractDatasets();
    }
    if (buildings)
        m_dm.Ui().ShowMessage(LangText("The File Included Buildings. The Contract Item Code Format Was Updated Accordingly.",
                                       "קובץ הנתונים הכיל מספר מבנים. מבנה הסעיף עודכן בהתאם."));
    accept();
}

void TImportSknFile::CheckHelpUrl(const QString &url)
{
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        ThrowShownRefusal(LangText("The help file is offered over a secure connection only.",
                                   "קובץ העזרה ניתן רק בחיבור מאובטח."));
}

// Requires both the .pdf ending, by which the desktop picks the program to open it, and the five
// bytes a PDF starts with. A file that cannot be opened is refused before the read, and an empty
// or shorter one fails the comparison.
void TImportSknFile::CheckHelpFile(const QString &path)
{
    QFile f(path);
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) || !f.open(QIODevice::ReadOnly)
        || !f.read(5).startsWith("%PDF-"))
        ThrowShownRefusal(LangText("The help file that came is not a PDF document; it was not opened.",
                                   "קובץ העזרה שהתקבל אינו מסמך PDF ולא נפתח."));
}

void TImportSknFile::SpeedButton24Click()
{
    // The layout's description from the document server, over its secure
    // address only, opened only when what came is a PDF.
    TNukHttp http;
    const QString url = http.FUploadUrl + QStringLiteral("/ImportXlsToNuk.pdf");
    CheckHelpUrl(url);
    InitDmsTempDir();
    // The path returned by the download is the one checked and opened, not the one asked for.
    const QString path = http.DownloadServerFileEx(url, GetDmsTempDir() + QStringLiteral("ImportXlsToNuk.pdf"), false);
    CheckHelpFile(path);
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
