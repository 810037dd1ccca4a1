#pragma once

#include <QFrame>

// One cell of a grid's totals row: a flat panel with its caption and a grey
// one-pixel line at its leading edge.
class TCanvasPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TCanvasPanel(QWidget *parent = nullptr);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
};
