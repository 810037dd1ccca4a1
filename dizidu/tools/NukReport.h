#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

class TNukReportCanvas;

// A text bill of the older system printed page by page: each character
// column a fixed cell of the page, Hebrew in DOS code page 862 or 7-bit,
// form feeds breaking pages, box lines of '-', '=' and '|', and escape
// codes for colour, style, density and pictures.
class TNukReport
{
public:
    QString TextFileName;
    // The fixed-pitch font, the factors and the colour switch of the window.
    QString FontName = DefaultFontName();
    double HeightFactor = 1, WidthFactor = 1;
    bool Colours = true;
    // Pictures (LOG codes) are drawn only from inside this folder, by a
    // relative path; none when empty.
    QString ImageFolder;

    // The fixed-pitch Hebrew font the suite installs; true when the system has it.
    static QString DefaultFontName();
    static bool FontInstalled(const QString &family);

    // Reads the file: landscape when its widest visible line passes 170.
    // Throws when the file cannot be read.
    bool ChooseOrientation();
    // Draws the whole file on the canvas (orientation chosen first).
    void Draw(TNukReportCanvas &canvas);

    // The visible length of a line: ESC (or 11) and the three characters
    // after it count nothing; a LOG code's path up to its closing ESC and
    // one character more neither.
    static int VisibleLength(const QByteArray &line);
    // DOS code page 862 and 7-bit Hebrew to Windows-1255 bytes.
    static uchar DosCharToAnsi(uchar c);
    // The first line of a file that cannot be read, for the message.
    QString ReadError() const { return m_readError; }

private:
    QByteArray readFile();
    void pageMetrics();
    void setCharsPerLine(int n);
    void formFeed();
    void lineFeed();
    void printSegment(const QByteArray &segment);
    void drawRun(const QByteArray &run, int lastColumn);
    void drawToken(const QByteArray &token, int firstColumn);
    void applyCode(const QByteArray &code);
    void drawPicture(const QByteArray &path);
    int cellWidth(int column) const;

    TNukReportCanvas *m_canvas = nullptr;
    bool m_landscape = false;
    int m_fontSize = 12;
    bool m_bold = false, m_underline = false;
    QColor m_colour = Qt::black;
    int m_charsPerLine = 82;
    int m_edges[301] = {};
    int m_top = 0, m_left = 0, m_width = 0, m_height = 0, m_lineHeight = 0;
    int m_x = 0, m_y = 0;
    QString m_readError;
};
