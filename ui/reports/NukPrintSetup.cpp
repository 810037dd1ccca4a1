/*
 * Runs the print set-up dialog and carries its answers to two places: the settings group and the
 * printer object about to print. Execute fills the controls from the printer and the stored
 * choices, blocks in exec, and after OK first stores the standing choices and then applies the
 * print's own. The static Stored and Store pairs touch only settings, so they work with no dialog
 * open. ApplyDefaultPrinter picks the stored printer without showing anything. Printer numbers are
 * positions in the list from TQRPrinter::Printers, so that list and the combo box are refilled
 * together.
 */
#include "NukPrintSetup.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/Settings.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportPrinting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

// A QPointer turns null by itself when the dialog it points to is destroyed, so test it before
// use.
QPointer<TNukPrintSetup> NukPrintSetup;

namespace {
const QString kGroup = QStringLiteral("DMS");
}

TNukPrintSetup::TNukPrintSetup(QWidget *parent) : QDialog(parent)
{
    // The newest dialog takes over the global pointer, even while an older one still exists.
    NukPrintSetup = this;
    setObjectName(QStringLiteral("NukPrintSetup"));
    const bool english = !HebrewInterface;
    setWindowTitle(english ? QStringLiteral("Printing") : QStringLiteral("הגדרות הדפסה"));
    setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
    auto *grid = new QGridLayout(this);
    auto label = [&](const char *en, const char *he, int row) {
        auto *l = new QLabel(LangText(en, he), this);
        grid->addWidget(l, row, 0);
        return l;
    };
    auto spin = [&](const char *name, int row) {
        auto *s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        // Values outside 0 to 9999 are clamped by the spin box, so a longer report shows 9999 as
        // its last page.
        s->setRange(0, 9999);
        grid->addWidget(s, row, 1);
        return s;
    };
    label("Printer", "מדפסת", 0);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    grid->addWidget(ComboBox1, 0, 1);
    label("Copies", "עותקים", 1);
    Edit1 = spin("Edit1", 1);
    Edit1->setMinimum(1);
    label("From Page", "מעמוד", 2);
    Edit2 = spin("Edit2", 2);
    label("To Page", "עד עמוד", 3);
    Edit3 = spin("Edit3", 3);
    CheckBox1 = new QCheckBox(LangText("Set as default", "קבע כברירת מחדל"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    grid->addWidget(CheckBox1, 4, 0, 1, 2);
    // The double-sided and tray captions stay Hebrew in both languages.
    CheckBox2 = new QCheckBox(QStringLiteral("הדפסה דו-צדדית"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    grid->addWidget(CheckBox2, 5, 0, 1, 2);
    TrayLabel = new QLabel(QStringLiteral("אלץ מגש"), this);
    grid->addWidget(TrayLabel, 6, 0);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    // The tray list is filled when the box is pressed, not here, because it depends on the printer
    // chosen at that moment.
    ComboBox2->installEventFilter(this);
    grid->addWidget(ComboBox2, 6, 1);
    auto *buttons = new QHBoxLayout;
    OkButton = new QPushButton(LangText("OK", "אישור"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(LangText("Cancel", "ביטול"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, 7, 0, 1, 2);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TNukPrintSetup::~TNukPrintSetup() = default;

QString TNukPrintSetup::StoredDefaultPrinter()
{
    return NukSettings::value(kGroup, QStringLiteral("DfltPrinter")).toString();
}

void TNukPrintSetup::StoreDefaultPrinter(const QString &name)
{
    NukSettings::setValue(kGroup, QStringLiteral("DfltPrinter"), name);
}

bool TNukPrintSetup::StoredDuplex()
{
    const QVariant v = NukSettings::value(kGroup, QStringLiteral("PrintDuplex"));
    // Only a missing entry falls back to double-sided; a stored text other than "1" reads as
    // single-sided.
    return !v.isValid() || v.toString() == QStringLiteral("1");
}

void TNukPrintSetup::StoreDuplex(bool on)
{
    NukSettings::setValue(kGroup, QStringLiteral("PrintDuplex"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString TNukPrintSetup::StoredTray()
{
    return NukSettings::value(kGroup, QStringLiteral("Tray")).toString();
}

void TNukPrintSetup::StoreTray(const QString &tray)
{
    NukSettings::setValue(kGroup, QStringLiteral("Tray"), tray);
}

void TNukPrintSetup::Execute(TQRPrinter *printer)
{
    m_printers = TQRPrinter::Printers();
    ComboBox1->clear();
    ComboBox1->addItems(m_printers);
    if (printer) {
        // A negative PrinterIndex means no printer was chosen yet, so the system default stands
        // in. An index past the end of the list selects nothing.
        const int index = printer->PrinterIndex >= 0 ? printer->PrinterIndex : TQRPrinter::DefaultPrinterIndex();
        ComboBox1->setCurrentIndex(index < ComboBox1->count() ? index : -1);
        Edit3->setValue(printer->PageCount());
    } else {
        const int index = TQRPrinter::DefaultPrinterIndex();
        ComboBox1->setCurrentIndex(index >= 0 ? index : (ComboBox1->count() ? 0 : -1));
        Edit3->setValue(9999);
    }
    Edit1->setValue(1);
    Edit2->setValue(1);
    // Set before exec, so that Cancel or closing the window leaves 2 behind.
    SetupResult = 2;
    const QString stored = StoredDefaultPrinter();
    const int storedIndex = stored.isEmpty() ? -1 : int(m_printers.indexOf(stored));
    CheckBox1->setChecked(storedIndex >= 0);
    // The stored default overrides the printer selected above, but only while it is in the current
    // list.
    if (storedIndex >= 0)
        ComboBox1->setCurrentIndex(storedIndex);
    CheckBox2->setChecked(StoredDuplex());
    ComboBox2->clear();
    ComboBox2->setEditText(StoredTray());
    if (exec() != QDialog::Accepted)
        return;
    SetupResult = 1;
    // With the box cleared an empty name is stored, which later reads as having no default.
    StoreDefaultPrinter(CheckBox1->isChecked() ? ComboBox1->currentText() : QString());
    StoreDuplex(CheckBox2->isChecked());
    StoreTray(ComboBox2->currentText());
    if (!printer)
        return;
    // A printer that is neither using printed pages nor tied to a report gets none of this print's
    // choices, though the standing ones are already stored.
    if (printer->UsePrintedPages)
        ApplyToQRPrinter(printer);
    else if (printer->Master)
        ApplyToQuickRep(printer->Master);
}

void TNukPrintSetup::ApplyToQRPrinter(TQRPrinter *printer)
{
    // The combo rows were added in the order of the printer list, so the row number is the printer
    // number; it is -1 with no selection.
    printer->PrinterIndex = ComboBox1->currentIndex();
    printer->LastPage = Edit3->value();
    printer->FirstPage = Edit2->value();
    printer->Copies = Edit1->value();
}

void TNukPrintSetup::ApplyToQuickRep(TQuickRep *report)
{
    ApplyToQRPrinter(report->QRPrinter());
}

void TNukPrintSetup::ApplyDefaultPrinter(TQRPrinter *printer)
{
    const QString stored = StoredDefaultPrinter();
    if (stored.isEmpty())
        return;
    m_printers = TQRPrinter::Printers();
    ComboBox1->clear();
    ComboBox1->addItems(m_printers);
    // An exact name wins. With nothing stored, or no match at all, PrinterIndex keeps its earlier
    // value.
    if (const int i = int(m_printers.indexOf(stored)); i >= 0) {
        printer->PrinterIndex = i;
        return;
    }
    if (!stored.toLower().contains(QStringLiteral("(redirected")))
        return;
    // A remote session's printer changes its session number: the part
    // before "(redirected" (as written, case kept) names it.
    const qsizetype cut = stored.indexOf(QStringLiteral("(redirected"));
    // For "HP (redirected 3)" the stem is "HP " with its trailing blank, so "HP (redirected 7)"
    // matches and "HPX" does not.
    const QString stem = cut >= 0 ? stored.left(cut) : stored;
    for (int i = 0; i < m_printers.size(); ++i)
        if (m_printers[i].startsWith(stem))
            printer->PrinterIndex = i;
}

void TNukPrintSetup::ListPaperBins(QStringList &list)
{
    for (const TPaperBin &bin : CupsPaperBins(ComboBox1->currentText()))
        list << bin.Name + QStringLiteral(" : Code= %1").arg(bin.Code);
}

void TNukPrintSetup::fillTrays()
{
    // Refilling the list replaces the edit text, so it is saved first and put back last; opening
    // the list must not change the chosen tray.
    const QString text = ComboBox2->currentText();
    QStringList bins;
    ListPaperBins(bins);
    ComboBox2->clear();
    ComboBox2->addItems(bins);
    ComboBox2->setEditText(text);
}

bool TNukPrintSetup::eventFilter(QObject *watched, QEvent *event)
{
    // The list is filled before the press goes on to the combo box, so the popup already shows the
    // bins of the selected printer.
    if (watched == ComboBox2 && event->type() == QEvent::MouseButtonPress)
        fillTrays();
    return QDialog::eventFilter(watched, event);
}
