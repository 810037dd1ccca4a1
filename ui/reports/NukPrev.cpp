/*
 * Runs the report preview window and registers it as the place where reports are shown. The
 * printer object announces its pages one by one, and PageArrived turns that into a visible view
 * and a growing page total in Edit2, which the paging methods use as their upper limit. Toolbar
 * clicks go through runCommand, while keys, wheel and mouse are caught by an event filter on the
 * child controls and end in the same paging and zoom methods. Printing sets up the shared printer
 * object, starts the job and leaves Timer1 to give the buttons back. Closing is refused until
 * canClose agrees, and then a report still being generated is cancelled.
 */
#include "NukPrev.h"

#include "NukPrintSetup.h"

#include "core/data/ErrorTranslation.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/TextHelpers.h"
#include "platform/base/NukError.h"
#include "platform/report/QRCompositeReport.h"
#include "platform/report/QRPreview.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportPrinting.h"
#include "ui/controls/SpeedButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

QPointer<Tnukrep> nukrep;
std::function<void(Tnukrep &)> Tnukrep::PdfCommand;
std::function<void(Tnukrep &)> Tnukrep::ExcelCommand;
std::function<void(Tnukrep &)> Tnukrep::OutlookCommand;

QObject *TQRNukPreviewInterface::Show(TQRPrinter *printer)
{
    // The window frees itself when it closes, so the returned pointer is good only while the
    // window is open.
    auto *w = new Tnukrep(printer);
    w->setAttribute(Qt::WA_DeleteOnClose);
    FillAvailableScreen(w);
    w->showMaximized();
    return w;
}

QObject *TQRNukPreviewInterface::ShowModal(TQRPrinter *printer)
{
    auto *w = new Tnukrep(printer);
    w->setAttribute(Qt::WA_DeleteOnClose);
    FillAvailableScreen(w);
    w->setWindowState(Qt::WindowMaximized);
    // exec() blocks until the window closes. Because WA_DeleteOnClose is set, Qt deletes the
    // dialog at the end of exec(), so w must not be used after this line and the method has no
    // object to return.
    w->exec();
    return nullptr;
}

void InstallNukPreview()
{
    // A second call finds its own class already registered and leaves it in place. With another
    // interface, or none, the cast gives null and a new one is registered.
    if (!dynamic_cast<TQRNukPreviewInterface *>(PreviewInterface()))
        RegisterPreviewInterface(std::make_unique<TQRNukPreviewInterface>());
}

Tnukrep::Tnukrep(TQRPrinter *printer, QWidget *parent) : QDialog(parent), m_printer(printer)
{
    // Set before anything else, so that code reached during construction already finds this
    // window. A newer preview takes the pointer over; when that one is destroyed the QPointer
    // turns null and does not fall back to an older window still open.
    nukrep = this;
    setObjectName(QStringLiteral("nukrep"));
    // Hebrew needs both a right-to-left application and HebrewInterface; if either is missing the
    // window is English. keepRightEdge tests the same pair, so the two must be changed together.
    const bool english = QApplication::layoutDirection() == Qt::LeftToRight || !HebrewInterface;
    setWindowTitle(english ? QStringLiteral("Nuk System Preview") : QStringLiteral("נוק מערכות - מנהל דוחות"));
    setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    f.setBold(true);
    setFont(f);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    auto *bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(4, 2, 4, 2);
    auto text = [english](const char *en, const char *he) {
        return english ? QString::fromUtf8(en) : QString::fromUtf8(he);
    };
    auto button = [&](const char *name, const QString &caption, const QString &hint) {
        auto *b = new TSpeedButton(caption, ToolBar1);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // Toolbar buttons take no focus, so a click leaves the keyboard with Edit3 or Edit1 and
        // the paging keys go on working.
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        return b;
    };
    auto tool = [&](QWidget *panel, QHBoxLayout *box, const char *name, const QString &caption, const QString &hint) {
        auto *b = new QToolButton(panel);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        box->addWidget(b);
        return b;
    };
    BitBtn9 = button("BitBtn9", text("Print", "הדפס"), text("Print", "הדפס"));
    BitBtn7 = button("BitBtn7", text("Page", "דף נוכחי"), text("Print Current Page", "הדפס דף נוכחי"));
    BitBtn8 = button("BitBtn8", text("Setup", "הגדרות"), text("Printer Setup", "הגדרות הדפסה"));
    BitBtn2 = button("BitBtn2", text("Save", "שמור"), text("Save Report", "שמירת דו\"ח"));
    BitBtn3 = button("BitBtn3", text("Open", "פתח"), text("Open Report", "פתח דו\"ח"));
    BitBtn5 = button("BitBtn5", text("PDF", "קובץ PDF"), text("Save Report As PDF", "שמירת דו\"ח כקובץ PDF"));
    ExcelBtn = button("ExcelBtn", text("Excel", "אקסל"), text("Export To Excel", "ייצוא לאקסל"));
    BitBtn6 = button("BitBtn6", text("Mail", "דואר"), text("Send Report By Mail", "שלח דו\"ח בדואר"));

    auto *panel2 = new QWidget(ToolBar1);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto *p2 = new QHBoxLayout(panel2);
    p2->setContentsMargins(8, 0, 8, 0);
    Image1 = tool(panel2, p2, "Image1", text("Fit To\nPage", "התאם\nלדף"), QString());
    Image2 = tool(panel2, p2, "Image2", text("Fit To\nWidth", "התאם\nלרוחב"), QString());
    Image3 = tool(panel2, p2, "Image3", QStringLiteral("100%"), QString());
    SpeedButton1 = tool(panel2, p2, "SpeedButton1", QStringLiteral("+"), QString());
    SpeedButton2 = tool(panel2, p2, "SpeedButton2", QStringLiteral("-"), QString());
    bar->addWidget(panel2);

    auto *panel3 = new QWidget(ToolBar1);
    panel3->setObjectName(QStringLiteral("Panel3"));
    auto *p3 = new QHBoxLayout(panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    // The arrows point the way the pages go in the window's direction.
    home = tool(panel3, p3, "home", english ? QStringLiteral("|<") : QStringLiteral(">|"),
                text("Beginning Of Report", "עבור לתחילת הדו\"ח"));
    up = tool(panel3, p3, "up", english ? QStringLiteral("<") : QStringLiteral(">"), text("Page Up", "דף מעלה"));
    down = tool(panel3, p3, "down", english ? QStringLiteral(">") : QStringLiteral("<"), text("Page Down", "דף מטה"));
    sof = tool(panel3, p3, "sof", english ? QStringLiteral(">|") : QStringLiteral("|<"), text("End Of Report", "עבור לסוף הדו\"ח"));
    bar->addWidget(panel3);

    auto *panel1 = new QWidget(ToolBar1);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *p1 = new QHBoxLayout(panel1);
    p1->setContentsMargins(8, 0, 8, 0);
    PageLabel = new QLabel(text("Pg", "דף"), panel1);
    Edit1 = new QLineEdit(panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(50);
    // Only page numbers can be typed (a letter would have no page).
    Edit1->setValidator(new QIntValidator(1, 999999, Edit1));
    FromLabel = new QLabel(text("From", "מתוך"), panel1);
    Edit2 = new QLineEdit(panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setFixedWidth(50);
    Edit2->setEnabled(false);
    // Edit2 is permanently disabled, and Qt would draw its text greyed. The colours are therefore
    // set for the Disabled group too, which keeps the page total readable in black.
    QPalette silver = Edit2->palette();
    silver.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    silver.setColor(QPalette::Disabled, QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    silver.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
    Edit2->setPalette(silver);
    p1->addWidget(PageLabel);
    p1->addWidget(Edit1);
    p1->addWidget(FromLabel);
    p1->addWidget(Edit2);
    bar->addWidget(panel1);
    // A box of zero width that exists to hold the keyboard focus. Keys pressed while it has the
    // focus pass through eventFilter and become paging and scrolling; without it the focus could
    // rest in Edit1, where typing names a page.
    Edit3 = new QLineEdit(ToolBar1);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setFixedWidth(0);
    bar->addWidget(Edit3);
    bar->addStretch();
    BitBtn1 = button("BitBtn1", text("Close", "סגור"), text("Close Preview", "סגור דו\"ח"));
    layout->addWidget(ToolBar1);

    QRPreview1 = new TQRPreview(this);
    QRPreview1->setObjectName(QStringLiteral("QRPreview1"));
    QRPreview1->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(QRPreview1, 1);
    // Ticks once a second, but only after printRange starts it; timerTick stops it again when the
    // printer is idle.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { timerTick(); });

    // Connects a button to a method by way of runCommand, so an exception from the method is
    // reported and does not escape into Qt's event loop.
    auto on = [this](QAbstractButton *b, void (Tnukrep::*fn)()) {
        connect(b, &QAbstractButton::clicked, this, [this, fn] { runCommand([this, fn] { (this->*fn)(); }); });
    };
    on(BitBtn9, &Tnukrep::PrintAll);
    on(BitBtn7, &Tnukrep::PrintCurrentPage);
    on(BitBtn8, &Tnukrep::PrinterSetup);
    on(Image1, &Tnukrep::ZoomFitPage);
    on(Image2, &Tnukrep::ZoomFitWidth);
    on(Image3, &Tnukrep::Zoom100);
    on(SpeedButton1, &Tnukrep::ZoomIn);
    on(SpeedButton2, &Tnukrep::ZoomOut);
    on(home, &Tnukrep::FirstPage);
    on(up, &Tnukrep::PriorPage);
    on(down, &Tnukrep::NextPage);
    on(sof, &Tnukrep::LastPage);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        runCommand([this] {
            const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("שמירת דו\"ח"), QString(),
                                                              QStringLiteral("QuickReport file (*.QRP)"));
            // An empty name means the user cancelled. The extension is added only when missing, in
            // either letter case: "sales" becomes "sales.QRP", while "sales.qrp" stays as it is.
            if (!file.isEmpty())
                SaveReportFile(file.endsWith(QStringLiteral(".QRP"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".QRP"));
        });
    });
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        runCommand([this] {
            const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("פתיחת דו\"ח"), QString(),
                                                              QStringLiteral("QuickReport file (*.QRP)"));
            if (!file.isEmpty())
                OpenReportFile(file);
        });
    });
    // Takes the address of the static hook, not a copy, so a command installed or replaced after
    // this window opened is the one that runs. A hook that is not installed makes the button do
    // nothing. With onPress the command starts as the button goes down, before it is released.
    auto command = [this](QPushButton *b, std::function<void(Tnukrep &)> *hook, bool onPress) {
        auto run = [this, hook] {
            runCommand([this, hook] {
                if (!CheckNotBusy())
                    return;
                if (*hook)
                    (*hook)(*this);
            });
        };
        if (onPress)
            connect(b, &QPushButton::pressed, this, run);
        else
            connect(b, &QPushButton::clicked, this, run);
    };
    command(BitBtn5, &PdfCommand, false);
    command(ExcelBtn, &ExcelCommand, true);
    command(BitBtn6, &OutlookCommand, false);

    // Must come after the controls above are created, because findChildren sees only what exists
    // now. A control added later would not get the shared keys and wheel. The set-up dialog is
    // created below this loop and so keeps its own key handling.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    QRPreview1->viewport()->installEventFilter(this);
    QRPreview1->PageWidget()->installEventFilter(this);
    // Stays hidden until PageArrived(1) shows it, so no empty page area is seen while the first
    // page is being made.
    QRPreview1->hide();

    m_setup = new TNukPrintSetup(this);
    if (m_printer) {
        QRPreview1->SetPrinter(m_printer);
        connect(m_printer, &TQRPrinter::pageAvailable, this, &Tnukrep::PageArrived);
        connect(m_printer, &TQRPrinter::statusChanged, this, [this] {
            // A report that ended without pages shows none, but may close.
            if (m_printer && !m_printer->Busy() && m_printer->PageCount() == 0)
                QRPreview1->UpdatePage();
        });
        // The flag is set before the message is shown, since canClose reads it: a report that
        // failed before its first page would otherwise hold the window open for as long as the
        // printer counts as busy.
        const auto failed = [this](const QString &message) {
            if (m_printer)
                m_printer->BeforePrintFailed = true;
            AppException(objectName(), NukError(message));
        };
        if (m_printer->Master)
            connect(m_printer->Master, &TQuickRep::generationFailed, this, failed);
        else if (m_printer->CompositeMaster)
            connect(m_printer->CompositeMaster, &TQRCompositeReport::generationFailed, this, failed);
        // Replays pages that were ready before the signal was connected. With three pages waiting,
        // page 1 sets up the view and Edit2 ends at "3"; later pages come through the signal.
        for (int n = 1; n <= m_printer->PageCount(); ++n)
            PageArrived(n);
    }
}

Tnukrep::~Tnukrep() = default;

// Runs a command for the toolbar. NukAbort means the user cancelled and ends it silently; other
// standard exceptions are reported under this window's object name.
void Tnukrep::runCommand(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        AppException(objectName(), e);
    }
}

// A Hebrew page is read from its right edge, so the view is moved there. The scroll range changes
// with the zoom and the page, so this has to be called after the change, not before it.
void Tnukrep::keepRightEdge()
{
    if (QApplication::layoutDirection() == Qt::RightToLeft && HebrewInterface)
        QRPreview1->horizontalScrollBar()->setValue(QRPreview1->horizontalScrollBar()->maximum());
}

// Painting is held back while the page changes. Edit1 is then filled from the preview's own page
// number and not from the argument, so the box names the page really shown even if the preview did
// not take the requested one.
void Tnukrep::showPage(int page)
{
    QRPreview1->setUpdatesEnabled(false);
    QRPreview1->SetPageNumber(page);
    QRPreview1->setUpdatesEnabled(true);
    keepRightEdge();
    Edit1->setText(QString::number(QRPreview1->PageNumber()));
}

// Only the first page resets the view, to 100% and the reading edge. Later pages just raise the
// total: if page 4 arrives while the user reads page 2, page 2 stays and Edit2 shows "4". Setting
// FirstPageShown is what lets the window be closed.
void Tnukrep::PageArrived(int n)
{
    if (n == 1) {
        QRPreview1->hide();
        QRPreview1->SetPageNumber(1);
        Edit1->setText(QStringLiteral("1"));
        QRPreview1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QRPreview1->SetZoom(100);
        keepRightEdge();
        QRPreview1->show();
    }
    Edit2->setText(QString::number(n));
    FirstPageShown = true;
}

void Tnukrep::FirstPage()
{
    showPage(1);
}

void Tnukrep::PriorPage()
{
    if (QRPreview1->PageNumber() <= 1)
        return;
    showPage(QRPreview1->PageNumber() - 1);
}

void Tnukrep::NextPage()
{
    // The limit is the last page that has arrived, not the final length of the report. On page 4
    // with "4" in Edit2 nothing happens, but once page 5 arrives the same key moves on.
    if (QString::number(QRPreview1->PageNumber()) == Edit2->text())
        return;
    showPage(QRPreview1->PageNumber() + 1);
}

void Tnukrep::LastPage()
{
    showPage(Edit2->text().toInt());
}

void Tnukrep::ZoomIn()
{
    // Steps are 25 percentage points, not a ratio: 100 goes to 125, then to 150.
    QRPreview1->SetZoom(QRPreview1->Zoom() + 25);
    keepRightEdge();
}

void Tnukrep::ZoomOut()
{
    QRPreview1->SetZoom(QRPreview1->Zoom() - 25);
    keepRightEdge();
}

void Tnukrep::Zoom100()
{
    if (QRPreview1->Zoom() == 100)
        return;
    QRPreview1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QRPreview1->SetZoom(100);
    keepRightEdge();
}

void Tnukrep::ZoomFitPage()
{
    QRPreview1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QRPreview1->ZoomToFit();
    keepRightEdge();
}

// The page now fills the width, so the horizontal bar is switched off after zooming. The setting
// outlasts this call; ZoomFitPage and the arrival of a first page put it back to as-needed.
void Tnukrep::ZoomFitWidth()
{
    QRPreview1->ZoomToWidth();
    QRPreview1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Shows the waiting message itself, so a caller only has to return when the answer is false.
bool Tnukrep::CheckNotBusy()
{
    if (m_printer && m_printer->Busy()) {
        ShowMsg(LangText("The report is still in progress", "המתן לסיום הפקת הדו\"ח."));
        return false;
    }
    return true;
}

QString Tnukrep::NoPrinterPdfQuestion()
{
    return LangText("No printer is installed on this computer.\nSave the report as a PDF file instead?",
                    "לא מותקנת מדפסת במחשב זה.\nלשמור את הדו\"ח כקובץ PDF במקום?");
}

// Prints the range held in the printer's FirstPage and LastPage, where 0 and 0 stand for the whole
// report. The caller sets the range and makes the busy check beforehand. The default printer is
// applied first because both CanPrint and the duplex test below depend on which printer is chosen.
void Tnukrep::printRange()
{
    m_setup->ApplyDefaultPrinter(m_printer);
    // Without a printer the user is told so and may keep the pages as a
    // PDF file instead.
    if (!m_printer->CanPrint()) {
        // Clicking the PDF button, instead of calling its hook, takes the same path as the user
        // would, with its own busy check and error reporting.
        if (AskYesNo(NoPrinterPdfQuestion()) == 1)
            BitBtn5->click();
        return;
    }
    // Both buttons are disabled before processEvents, which paints them so and handles waiting
    // clicks; a second click on either then has no effect. The timer is already running at that
    // point, so they are enabled again even if a later step throws.
    BitBtn9->setEnabled(false);
    BitBtn1->setEnabled(false);
    Timer1->start();
    QApplication::processEvents();
    const bool duplex = TNukPrintSetup::StoredDuplex();
    // Duplex needs both the stored choice and a printer that can do it. The printer is not asked
    // when the choice is off.
    m_printer->Duplex = duplex && CupsPrinterSupportsDuplex(m_printer->PrinterName());
    const QString tray = TNukPrintSetup::StoredTray();
    // An empty stored tray leaves PaperSource untouched. If the part taken from the stored text is
    // not a number, toInt gives 0.
    if (!tray.isEmpty())
        m_printer->PaperSource = GetToken(tray, QStringLiteral("Code="), 2).trimmed().toInt();
    m_printer->Print();
    Q_EMIT m_printer->afterPrint();
    if (OnOutputProduced)
        OnOutputProduced(*this, TReportOutput::Printed, m_printer->FirstPage, m_printer->LastPage);
    raise();
    activateWindow();
}

void Tnukrep::PrintAll()
{
    if (!CheckNotBusy())
        return;
    printRange();
}

void Tnukrep::PrintCurrentPage()
{
    if (!CheckNotBusy())
        return;
    m_printer->FirstPage = QRPreview1->PageNumber();
    m_printer->LastPage = QRPreview1->PageNumber();
    // Puts the range back to 0, 0 on every way out, including an exception or a declined PDF
    // question; otherwise the next PrintAll would print this one page again. From page 3 the range
    // is 3 to 3 throughout printRange, so OnOutputProduced is told 3 and 3 before the reset.
    struct Back {
        TQRPrinter *p;
        ~Back() { p->FirstPage = p->LastPage = 0; }
    } back{m_printer};
    printRange();
}

// While the printer is busy the tick does nothing and the next one looks again. The buttons
// therefore stay disabled for about a second at least, even for a very short job.
void Tnukrep::timerTick()
{
    if (m_printer && m_printer->Busy())
        return;
    Timer1->stop();
    BitBtn9->setEnabled(true);
    BitBtn1->setEnabled(true);
}

void Tnukrep::PrinterSetup()
{
    if (!CheckNotBusy())
        return;
    m_setup->Execute(m_printer);
}

bool Tnukrep::SaveReportFile(const QString &fileName)
{
    return m_printer && m_printer->Save(fileName);
}

void Tnukrep::OpenReportFile(const QString &fileName)
{
    if (!QFileInfo::exists(fileName)) {
        ShowMsg(LangText("File Does Not Exist.", "קובץ לא קיים."));
        return;
    }
    // The pages will no longer come from the report that opened this window, so the links to it
    // are dropped. stopGeneration then has nothing to cancel.
    m_printer->Master = nullptr;
    m_printer->CompositeMaster = nullptr;
    // Page signals sent during Load must not drive the view, which is set once below. The
    // connection is restored before the result is checked, so it also survives a failed load.
    QObject::disconnect(m_printer, &TQRPrinter::pageAvailable, this, &Tnukrep::PageArrived);
    const bool ok = m_printer->Load(fileName);
    connect(m_printer, &TQRPrinter::pageAvailable, this, &Tnukrep::PageArrived);
    if (!ok) {
        // A damaged file or one of another format loads nothing.
        ShowMsg(LangText("Cannot open the report file.", "לא ניתן לפתוח את קובץ הדו\"ח."));
        return;
    }
    QRPreview1->SetPageNumber(1);
    // The first call resets zoom and position, the second sets the total. For a file of 12 pages
    // Edit1 shows "1" and Edit2 ends at "12".
    PageArrived(1);
    PageArrived(m_printer->PageCount());
}

// The keys common to the whole window, called from both eventFilter and keyPressEvent. True means
// the key was used and must go no further. Scrolling past an end needs no check, because a scroll
// bar keeps its value within its range.
bool Tnukrep::formKey(QKeyEvent *event)
{
    auto scroll = [](QScrollBar *bar, int by) { bar->setValue(bar->value() + by); };
    switch (event->key()) {
    case Qt::Key_F10:
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_PageUp: PriorPage(); return true;
    case Qt::Key_PageDown: NextPage(); return true;
    case Qt::Key_End: LastPage(); return true;
    case Qt::Key_Home: FirstPage(); return true;
    case Qt::Key_Down: scroll(QRPreview1->verticalScrollBar(), 100); return true;
    case Qt::Key_Up: scroll(QRPreview1->verticalScrollBar(), -100); return true;
    case Qt::Key_Right: scroll(QRPreview1->horizontalScrollBar(), 100); return true;
    case Qt::Key_Left: scroll(QRPreview1->horizontalScrollBar(), -100); return true;
    default: return false;
    }
}

// A plain wheel scrolls first and turns the page only when the bar cannot move. With the bar at
// 50, a notch of 120 upwards stops at 0 and stays on the page; the next notch moves nothing, so
// the prior page opens at its bottom and reading continues upwards. With Ctrl the wheel zooms. A
// purely sideways movement has a delta of 0 and is swallowed.
bool Tnukrep::formWheel(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return true;
    if (event->modifiers() & Qt::ControlModifier) {
        delta > 0 ? ZoomIn() : ZoomOut();
        return true;
    }
    QScrollBar *bar = QRPreview1->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before - delta);
    if (bar->value() != before)
        return true;
    if (delta > 0 && QRPreview1->PageNumber() > 1) {
        PriorPage();
        bar->setValue(bar->maximum());
    } else if (delta < 0) {
        NextPage();
    }
    return true;
}

bool Tnukrep::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == Edit1) {
            // Before the key takes effect: go to the page the box names.
            bool ok = false;
            // Typing "12" and Enter works out as follows: at the "2" the box still holds "1", so
            // page 1 is shown, and at Enter it holds "12", so page 12 is shown. With "7" in the
            // box, PageDown goes to 7 and then on to 8. An empty box fails the conversion and
            // changes nothing.
            const int page = Edit1->text().toInt(&ok);
            if (ok && page != QRPreview1->PageNumber())
                showPage(page);
            // Enter is used up here, since a QDialog may answer it by pressing a default button.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                return true;
        }
        // This applies to Edit1 as well, so Home, End and the arrows page and scroll instead of
        // moving its cursor.
        if (formKey(key))
            return true;
        break;
    }
    case QEvent::Wheel:
        return formWheel(static_cast<QWheelEvent *>(event));
    case QEvent::MouseButtonPress:
        if (watched == QRPreview1->PageWidget() || watched == QRPreview1->viewport()) {
            auto *m = static_cast<QMouseEvent *>(event);
            // Global coordinates are used because the events may come from the viewport or from
            // the page widget, whose own origins differ and shift as the page scrolls.
            m_pressPoint = m->globalPosition().toPoint();
            m_panning = true;
            QRPreview1->viewport()->setCursor(Qt::PointingHandCursor);
            Edit3->setFocus();
            return true;
        }
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // Moves and releases count only after a press on the page; without a drag they go on to
        // the control as usual.
        if (m_panning) {
            auto *m = static_cast<QMouseEvent *>(event);
            const QPoint now = m->globalPosition().toPoint();
            QScrollBar *v = QRPreview1->verticalScrollBar();
            QScrollBar *h = QRPreview1->horizontalScrollBar();
            v->setValue(v->value() + m_pressPoint.y() - now.y());
            h->setValue(h->value() + m_pressPoint.x() - now.x());
            if (event->type() == QEvent::MouseButtonRelease) {
                m_panning = false;
                QRPreview1->viewport()->unsetCursor();
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// The event filter sits on the child controls, not on the dialog itself, so keys that reach the
// dialog are handled here.
void Tnukrep::keyPressEvent(QKeyEvent *event)
{
    if (!formKey(event))
        QDialog::keyPressEvent(event);
}

void Tnukrep::wheelEvent(QWheelEvent *event)
{
    formWheel(event);
    event->accept();
}

bool Tnukrep::canClose() const
{
    // Refused until the first page arrived, unless generation failed or
    // ended (an empty report has no page to wait for).
    return FirstPageShown || !m_printer || !m_printer->Busy() || m_printer->BeforePrintFailed;
}

// Cancels whichever kind of report is feeding the printer, and only while it is busy. Pages
// already finished need nothing. The timer is stopped so that it does not tick in a window that is
// closing.
void Tnukrep::stopGeneration()
{
    if (m_printer && m_printer->Busy()) {
        if (m_printer->Master)
            m_printer->Master->Cancel();
        else if (m_printer->CompositeMaster)
            m_printer->CompositeMaster->Cancel();
    }
    Timer1->stop();
}

// QDialog can be dismissed through here without a close event, so the same check and the same stop
// are repeated as in closeEvent.
void Tnukrep::reject()
{
    if (!canClose())
        return;
    stopGeneration();
    QDialog::reject();
}

void Tnukrep::closeEvent(QCloseEvent *event)
{
    // The event has to be ignored explicitly; returning alone would let Qt close the window.
    if (!canClose()) {
        event->ignore();
        return;
    }
    stopGeneration();
    QDialog::closeEvent(event);
}

void Tnukrep::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Gives the keyboard to the hidden box, so the paging keys work at once without a click on the
    // page.
    Edit3->setFocus();
    Timer1->stop();
}

void Tnukrep::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Stays above the program's other windows while open, but never above
    // a dialog it opened (the save question of an export, the print set-up).
    const QWidget *modal = QApplication::activeModalWidget();
    // raise() changes only the stacking order, so the window that was just activated keeps the
    // keyboard. An open dialog other than this one blocks the raise.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && (!modal || modal == this))
        raise();
}
