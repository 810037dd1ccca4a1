#pragma once

#include <QDialog>

class QLineEdit;

// The estimate summary's options: the two texts over its per-area columns
// (the first over the per-SqF columns, the second over the per-SqM ones),
// kept for the next time when the user confirms.
class TEstimateSummaryOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TEstimateSummaryOptions(QWidget *parent = nullptr);
    QLineEdit *EditAreaF;
    QLineEdit *EditAreaM;
    void accept() override;
};
