#pragma once

// Keeps every report a window previews instead of showing it, and tells
// which of its amounts, dates and codes do not print whole: wider than
// their cells at the font they print in, or missing from what pdftotext
// reads back from the pages written as a PDF. Installed as the programs'
// own preview (a subclass of it), so that a window installing that preview
// again keeps this one.

#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRender.h"
#include "tests/support/PdfText.h"
#include "ui/reports/NukPrev.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

struct KeptPrintout {
    QString title;
    TReportDocument pages;
};

class KeptPrintouts
{
public:
    // Replaces the preview while it lives; the programs' preview after.
    KeptPrintouts()
    {
        auto own = std::make_unique<Keeper>(m_kept);
        RegisterPreviewInterface(std::move(own));
    }
    ~KeptPrintouts() { RegisterPreviewInterface(std::make_unique<TQRNukPreviewInterface>()); }
    KeptPrintouts(const KeptPrintouts &) = delete;
    KeptPrintouts &operator=(const KeptPrintouts &) = delete;

    const std::vector<KeptPrintout> &Kept() const { return *m_kept; }
    size_t Count() const { return m_kept->size(); }

    // An amount (1,250,000.00, -12,500,000, 1,250,000.00-, 12.5%), a date
    // (17/12/2026, 17/12/2026 14:05) or a code (01.01.01.0020, 1200-0001):
    // the texts a cut reads as another value.
    static bool IsWholeValue(const QString &text)
    {
        static const QRegularExpression value(QStringLiteral(
            "^(?:-?\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?-?%?|-?\\d+(?:\\.\\d+)?-?%?|\\d{1,2}/\\d{1,2}/\\d{2,4}(?: \\d{1,2}:\\d{2})?"
            "|\\d+(?:[.\\-/]\\d+){1,5})$"));
        return value.match(text.trimmed()).hasMatch();
    }

    // The values of the pages that do not fit their cells on one line.
    static QStringList ValuesWiderThanCells(const TReportDocument &doc)
    {
        QStringList out;
        int page = 0;
        for (const TReportPage &p : doc.pages) {
            ++page;
            for (const TReportPrimitive &prim : p.primitives) {
                if (prim.kind != TReportPrimitive::Text || prim.rect.width() <= 0 || !IsWholeValue(prim.text))
                    continue;
                const double need = TQuickRep::MeasureTextWidth(prim.font, prim.text.trimmed());
                if (need > prim.rect.width() - TextCellPadding(prim.alignment) + 0.01)
                    out << QStringLiteral("%1 \"%2\" p.%3 needs %4, cell %5")
                               .arg(prim.name, prim.text)
                               .arg(page)
                               .arg(need, 0, 'f', 1)
                               .arg(prim.rect.width(), 0, 'f', 1);
            }
        }
        return out;
    }

    // The values pdftotext does not read back whole (blanks and direction
    // marks ignored; a trailing minus may read in front); empty when the
    // tool is missing.
    static QStringList ValuesMissingFromPdf(const TReportDocument &doc)
    {
        const QString text = PdfTextOf(doc);
        if (text.isEmpty())
            return {};
        if (text == QLatin1String("<no pdf>"))
            return {text};
        QStringList out;
        for (const TReportPage &page : doc.pages)
            for (const TReportPrimitive &prim : page.primitives) {
                if (prim.kind != TReportPrimitive::Text || !IsWholeValue(prim.text))
                    continue;
                QString v = prim.text.trimmed();
                const bool found = text.contains(v)
                                   || (v.endsWith(QLatin1Char('-')) && text.contains(QLatin1Char('-') + v.chopped(1)))
                                   || (v.startsWith(QLatin1Char('-')) && text.contains(v.mid(1) + QLatin1Char('-')));
                if (!found && !out.contains(v))
                    out << v;
            }
        return out;
    }

private:
    class Keeper : public TQRNukPreviewInterface
    {
    public:
        explicit Keeper(std::shared_ptr<std::vector<KeptPrintout>> kept) : m_kept(std::move(kept)) {}
        QObject *Show(TQRPrinter *printer) override { return ShowModal(printer); }
        QObject *ShowModal(TQRPrinter *printer) override
        {
            QElapsedTimer t;
            t.start();
            while (printer->Status() != TQRPrinterStatus::mpFinished && t.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            m_kept->push_back({printer->Title, printer->Document()});
            return nullptr;
        }

    private:
        std::shared_ptr<std::vector<KeptPrintout>> m_kept;
    };
    std::shared_ptr<std::vector<KeptPrintout>> m_kept = std::make_shared<std::vector<KeptPrintout>>();
};

// Runs a window's print entries as a user does and reads what each printed:
// an entry that pops a menu up runs each entry of that menu in turn.
class PrintEntryWalk
{
public:
    QStringList entries; // "entry (printouts made)"
    QStringList cut;     // values wider than their cells
    QStringList missing; // values pdftotext does not read back

    size_t Printouts() const { return m_kept.Count(); }

    void Run(const QString &entry, const std::function<void()> &press)
    {
        const size_t before = m_kept.Count();
        press();
        QTest::qWait(20);
        QList<QAction *> popped;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible()) {
                for (QAction *a : menu->actions())
                    if (a->isVisible() && a->isEnabled() && !a->isSeparator() && !a->isCheckable() && !a->menu())
                        popped << a;
                menu->close();
            }
        entries << QStringLiteral("%1 (%2)").arg(entry).arg(m_kept.Count() - before);
        for (size_t i = before; i < m_kept.Count(); ++i) {
            const KeptPrintout &out = m_kept.Kept()[i];
            const QString where = entry + QStringLiteral(" [") + out.title + QStringLiteral("]: ");
            for (const QString &c : KeptPrintouts::ValuesWiderThanCells(out.pages))
                cut << where + c;
            for (const QString &m : KeptPrintouts::ValuesMissingFromPdf(out.pages))
                missing << where + m;
        }
        for (QAction *a : popped)
            Run(entry + QLatin1Char('/') + (a->objectName().isEmpty() ? a->text() : a->objectName()),
                [a] { a->trigger(); });
    }
    // The entries of a menu and its submenus, as its opening shows them.
    void RunMenu(QMenu *menu)
    {
        Q_EMIT menu->aboutToShow();
        for (QAction *a : menu->actions()) {
            if (a->menu())
                RunMenu(a->menu());
            else if (a->isVisible() && a->isEnabled() && !a->isSeparator() && !a->isCheckable())
                Run(a->objectName() + QLatin1Char(' ') + a->text(), [a] { a->trigger(); });
        }
    }

private:
    KeptPrintouts m_kept;
};
