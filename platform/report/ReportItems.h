#pragma once

#include "ReportExpression.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

class TQRBand;
class TQuickRep;

// Which sides of an item get a ruled line.
struct TQRFrame {
    bool DrawLeft = false;
    bool DrawTop = false;
    bool DrawRight = false;
    bool DrawBottom = false;
    double Width = 1;
    QColor Color = Qt::black;
    bool Any() const { return DrawLeft || DrawTop || DrawRight || DrawBottom; }
    void All(bool on) { DrawLeft = DrawTop = DrawRight = DrawBottom = on; }
};

// Something a band prints: its place on the band in report units, its font
// (the report's when ParentFont), colours and frame. The band owns its items.
class TQRPrintable
{
public:
    explicit TQRPrintable(TQRBand *band) : m_band(band) {}
    virtual ~TQRPrintable() = default;
    TQRPrintable(const TQRPrintable &) = delete;
    TQRPrintable &operator=(const TQRPrintable &) = delete;

    TQRBand *Band() const { return m_band; }
    // Moves the item to another band (the bands keep their item lists).
    void SetBandPointer(TQRBand *band) { m_band = band; }

    QString Name;
    double Left = 0;
    double Top = 0;
    double Width = 65;
    double Height = 17;
    bool Enabled = true;
    Qt::Alignment Alignment = Qt::AlignLeft;
    // Left and width follow the band (Alignment then places the text in it).
    bool AlignToBand = false;
    bool ParentFont = true;
    QFont Font;
    QColor FontColor = Qt::black;
    QColor Color; // invalid: transparent
    TQRFrame Frame;
    // Text items: grow downwards to fit wrapped text.
    bool AutoStretch = false;
    bool WordWrap = true;
    // Text items: a line wider than the cell prints in a smaller font that
    // fits, never cut off (codes and amounts must read whole).
    bool ShrinkToFit = false;
    // The text runs right to left (a Hebrew label).
    bool RightToLeft = false;
    // Mirroring keeps the alignment (numbers stay right-aligned).
    bool KeepAlignmentWhenMirrored = false;

    // The font the item prints in.
    QFont EffectiveFont() const;
    void SetFont(const QFont &font)
    {
        Font = font;
        ParentFont = false;
    }

    enum Kind { Label, DBText, Expr, SysData, Shape, Image, RichText };
    virtual Kind ItemKind() const = 0;
    bool IsText() const { return ItemKind() == Label || ItemKind() == DBText || ItemKind() == Expr || ItemKind() == SysData; }

private:
    TQRBand *m_band;
};

// Text items share the print hook: it may change the text about to print.
class TQRCustomLabel : public TQRPrintable
{
public:
    using TQRPrintable::TQRPrintable;
    std::function<void(TQRCustomLabel &sender, QString &value)> OnPrint;
    // The width follows the caption (the helpers that set captions size it).
    bool AutoSize = false;
    // The text of the last print (after OnPrint).
    QString PrintedText;
};

class TQRLabel : public TQRCustomLabel
{
public:
    using TQRCustomLabel::TQRCustomLabel;
    QString Caption;
    Kind ItemKind() const override { return Label; }
};

// The display text of a field of the report's data (or of DataSetName's).
class TQRDBText : public TQRCustomLabel
{
public:
    using TQRCustomLabel::TQRCustomLabel;
    QString DataField;
    Kind ItemKind() const override { return DBText; }
};

// An expression (see TReportExpression); with ResetAfterPrint its
// aggregates start again after each print of its band (group totals).
class TQRExpr : public TQRCustomLabel
{
public:
    using TQRCustomLabel::TQRCustomLabel;
    void SetExpression(const QString &text) { m_expression = TReportExpression(text); }
    const QString &Expression() const { return m_expression.Text(); }
    TReportExpression &Compiled() { return m_expression; }
    bool ResetAfterPrint = false;
    QString Hint;
    Kind ItemKind() const override { return Expr; }

private:
    TReportExpression m_expression;
};

enum class TQRSysDataType { qrsPageNumber, qrsDate, qrsTime, qrsDateTime, qrsReportTitle, qrsDetailNo };

// Page number, date and the like; Text is printed in front of the value.
class TQRSysData : public TQRCustomLabel
{
public:
    using TQRCustomLabel::TQRCustomLabel;
    TQRSysDataType Data = TQRSysDataType::qrsPageNumber;
    QString Text;
    Kind ItemKind() const override { return SysData; }
};

enum class TQRShapeType { qrsRectangle, qrsHorLine, qrsVertLine };

class TQRShape : public TQRPrintable
{
public:
    using TQRPrintable::TQRPrintable;
    TQRShapeType Shape = TQRShapeType::qrsRectangle;
    double PenWidth = 1;
    QColor PenColor = Qt::black;
    QColor Brush; // invalid: no fill
    Kind ItemKind() const override { return TQRPrintable::Shape; }
};

class TQRImage : public TQRPrintable
{
public:
    using TQRPrintable::TQRPrintable;
    QImage Picture;
    // Stretched into the box; else drawn at its proportions inside it.
    bool Stretch = false;
    Kind ItemKind() const override { return TQRPrintable::Image; }
};

// HTML text laid out in the item's box.
class TQRRichText : public TQRPrintable
{
public:
    using TQRPrintable::TQRPrintable;
    QString Html;
    Kind ItemKind() const override { return TQRPrintable::RichText; }
};
