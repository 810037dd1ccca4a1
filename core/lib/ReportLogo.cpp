/*
 * Finds a logo file, draws it on report pages and sets the top margin to match, and also writes
 * report pages to PDF and loads or turns pictures. Drawing and margin both resolve the file
 * through logoPath, so they agree on whether one exists. The margin setting is cached in
 * g_logoTopMargin for the whole process, until ResetLogoTopMarginCache clears it.
 */
#include "ReportLogo.h"

#include "MessageBoxes.h"
#include "QueryFactory.h"

#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"
#include "platform/report/ReportRender.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cmath>

namespace {
// A negative value means not read yet. A setting of 0 counts as read, so it is not fetched again,
// though SetLogoTopMargin still applies 30 for it.
int g_logoTopMargin = -1;

// A given file name wins outright: if it does not exist the result is empty, with no fallback to
// the project's logo. The existence test also covers a name from PageLogo, which ProjectLogoFile
// returns unchecked.
QString logoPath(const QString &project, const QString &file, TDatabase *database)
{
    const QString path = file.isEmpty() ? ProjectLogoFile(project, database) : file;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    return path;
}

// Asks the catalogue first, because a statement naming a missing column would fail. The names are
// in lower case because PostgreSQL folds unquoted identifiers that way.
bool havarotHasPageLogo(TDatabase *database)
{
    return SelectInteger(database, QStringLiteral(
        "SELECT count(*) AS Result FROM information_schema.columns "
        "WHERE table_schema = ANY (current_schemas(false)) "
        "AND table_name = 'havarot' AND column_name = 'pagelogo'")) > 0;
}
} // namespace

void ResetLogoTopMarginCache()
{
    g_logoTopMargin = -1;
}

QString AppDir()
{
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
}

QString ProjectLogoFile(const QString &project, TDatabase *database)
{
    const QString own = AppDir() + QStringLiteral("ProjLogo_") + project + QStringLiteral(".jpg");
    if (QFileInfo::exists(own))
        return own;
    const QString main = AppDir() + QStringLiteral("MainLogo.jpg");
    if (QFileInfo::exists(main))
        return main;
    if (!database)
        return {};
    auto q = NewSpeedQuery(database);
    if (havarotHasPageLogo(database)) {
        q->SQL = QStringList{QStringLiteral("SELECT a.PageLogo FROM Havarot a INNER JOIN Pr b ON (a.Hevra=b.Hevra) WHERE Pr=:Pr")};
        q->ParamByName(QStringLiteral("Pr")).SetAsString(project);
        q->Open();
        // No row or a NULL goes on to Setup; any other value ends the search here, even if its
        // file turns out not to exist.
        if (!q->Eof() && !q->FieldByName(QStringLiteral("PageLogo")).IsNull())
            return q->FieldByName(QStringLiteral("PageLogo")).AsString();
    }
    q->SQL = QStringList{QStringLiteral("SELECT PageLogo FROM Setup")};
    // The query object is used again, so the Pr parameter bound above is dropped before a
    // statement that has none.
    q->Parameters.Clear();
    q->Open();
    if (!q->Eof() && !q->FieldByName(QStringLiteral("PageLogo")).IsNull())
        return q->FieldByName(QStringLiteral("PageLogo")).AsString();
    return {};
}

void DrawReportLogo(TQuickRep *report, const QString &project, const QString &file, TDatabase *database)
{
    const QString path = logoPath(project, file, database);
    if (path.isEmpty())
        return;
    if (!database || !IsProjectDatabase(database))
        return;
    QImageReader reader(path);
    if (path.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive))
        reader.setFormat("jpeg");
    const QImage picture = reader.read();
    // An undecodable file gives a null image, and the width is the divisor for the height below.
    if (picture.isNull() || picture.width() == 0)
        return;
    TReportPrimitive p;
    p.kind = TReportPrimitive::Image;
    p.name = QStringLiteral("Logo");
    p.image = picture;
    if (GetSetupValue(database, QStringLiteral("LogoWithoutStretch")).toBool()) {
        // One picture pixel is taken as one report unit here.
        p.rect = QRectF(0, 0, picture.width(), picture.height());
    } else {
        const double width = report->PageWidth();
        const bool landscape = report->PageWidth() > report->PageHeight();
        // A portrait page 2000 units wide gets sides of 100 and a logo 1800 wide, so a picture of
        // 900 by 100 becomes 200 high. A landscape page 3000 wide gets sides of 500 and a logo
        // 2000 wide.
        const double side = landscape ? width / 6 : width / 20;
        const double inner = width - 2 * side;
        p.rect = QRectF(side, 0, inner, inner * picture.height() / picture.width());
    }
    report->AddPrimitive(std::move(p));
}

void SetLogoTopMargin(TQuickRep *report, const QString &project, const QString &file, TDatabase *database)
{
    if (logoPath(project, file, database).isEmpty()) {
        report->TopMargin = 10;
        return;
    }
    // The fraction is cut off, so a setting of 0.6 becomes 0 and ends as 30 below.
    if (g_logoTopMargin < 0 && database && IsProjectDatabase(database))
        g_logoTopMargin = int(GetSetupValue(database, QStringLiteral("LogoTopMargin")).toDouble());
    report->TopMargin = g_logoTopMargin < 1 ? 30 : g_logoTopMargin;
}

void SetReportTopMargin(TQuickRep *report, double millimetres)
{
    report->TopMargin = millimetres;
}

QRectF GetTopMarginRect(TQuickRep *report)
{
    // Margins are kept in millimetres but the page width in report units, so each margin is
    // converted before they are combined.
    const double left = ReportUnitsFromMm(report->LeftMargin);
    const double right = report->PageWidth() - ReportUnitsFromMm(report->RightMargin);
    return QRectF(QPointF(left, 0), QPointF(right, ReportUnitsFromMm(report->TopMargin)));
}

void ShiftReportControls(TQuickRep *report, double amount)
{
    for (int b = 0; b < report->BandCount(); ++b) {
        TQRBand &band = report->Bands(b);
        for (int i = 0; i < band.ItemCount(); ++i)
            band.Items(i).Left += amount;
    }
}

bool ReportPagesToPdf(TQRPrinter *printer, const QString &fileName, int fromPage, int toPage,
                      const QString &coverHeading, const QString &coverText, bool withCover)
{
    if (QFileInfo::exists(fileName)) {
        QFile::remove(fileName);
        // The file itself is checked again after the removal; if it is still there, the function
        // stops before writing.
        if (QFileInfo::exists(fileName)) {
            ShowMsg(QStringLiteral("אין לך הרשאה למחוק קבצי חשבונות"));
            return false;
        }
    }
    // The cover lives on this stack frame and is passed by pointer, with null standing for no
    // cover page.
    TPdfCover cover{coverHeading, coverText};
    const bool useCover = withCover && (!coverHeading.isEmpty() || !coverText.isEmpty());
    return WriteReportPdf(printer->Document(), fileName, fromPage, toPage, useCover ? &cover : nullptr);
}

bool ReportToPdf(TQRPrinter *printer, const QString &fileName)
{
    return ReportPagesToPdf(printer, fileName, 0, 0, QString(), QString(), false);
}

// Walks over the target and fetches one source pixel for each position, without blending. Going
// from target to source leaves no holes, which turning the source pixels forward could.
QImage RotateBitmap(const QImage &source, double angle)
{
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    const int w = source.width();
    const int h = source.height();
    // A 100 by 50 picture turned by 45 degrees needs 70.7 + 35.4, so 106 each way; a quarter turn
    // gives 50 by 100.
    const int nw = qRound(std::abs(w * c) + std::abs(h * s));
    const int nh = qRound(std::abs(w * s) + std::abs(h * c));
    // An empty source would give a size of 0 and a null image; the minimum of 1 makes it a single
    // white pixel instead.
    QImage out(qMax(1, nw), qMax(1, nh), QImage::Format_RGB32);
    out.fill(Qt::white);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    const double ncx = nw / 2.0;
    const double ncy = nh / 2.0;
    for (int y = 0; y < nh; ++y) {
        for (int x = 0; x < nw; ++x) {
            // Inverse rotation back into the source (y grows downwards, so a
            // positive angle turns counter-clockwise on screen).
            const double dx = x + 0.5 - ncx;
            // The half addresses pixel centres: at angle 0, target pixel 0 maps to 0.5 and is
            // floored back to source pixel 0.
            const double dy = y + 0.5 - ncy;
            const double sx = dx * c - dy * s + cx;
            const double sy = dx * s + dy * c + cy;
            // Floor sends -0.3 to -1, which the range test drops; a plain cast would give 0 and
            // smear the border pixels outwards.
            const int ix = int(std::floor(sx));
            const int iy = int(std::floor(sy));
            if (ix >= 0 && iy >= 0 && ix < w && iy < h)
                out.setPixel(x, y, source.pixel(ix, iy));
        }
    }
    return out;
}

void LoadReportPicture(TQRImage *image, const QString &file)
{
    if (!QFileInfo::exists(file))
        return;
    QImageReader reader(file);
    if (file.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive))
        reader.setFormat("jpeg");
    // A missing file keeps the earlier picture, but one that exists and cannot be decoded replaces
    // it with a null image.
    image->Picture = reader.read();
}
