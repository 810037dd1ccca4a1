#pragma once

#include <QComboBox>
#include <QStringList>
#include <functional>

// A combo box whose items can be loaded only when its list first drops
// down (DeferredItems), with an event when the list closes up.
class TComboBoxAdv : public QComboBox
{
    Q_OBJECT
public:
    explicit TComboBoxAdv(QWidget *parent = nullptr);

    QStringList DeferredItems;
    bool ItemsLoaded() const { return m_loaded; }
    std::function<void(TComboBoxAdv &)> OnCloseUp;

    void showPopup() override;
    void hidePopup() override;

private:
    bool m_loaded = false;
};
