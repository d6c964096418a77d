#pragma once

#include "app/design_system/kv_widget.h"

#include <QList>
#include <optional>

class QHBoxLayout;

namespace kv {

// The page's top bar: leading control (given, or a back button when the router can go back),
// title, actions and an optional tab bar below.
class AdaptiveAppBar : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        QWidget* title = nullptr;
        QWidget* leading = nullptr;
        QList<QWidget*> actions{};
        bool showBackButton = true;
        std::optional<bool> centerTitle{};
        QWidget* bottom = nullptr; // a tab bar; its size hint height is its preferred height
        std::optional<double> elevation{};
    };
    explicit AdaptiveAppBar(Options options, QWidget* parent = nullptr);

    static constexpr int kToolbarHeight = 56;
    static constexpr int kDefaultLeadingWidth = 56;
    int preferredHeight() const;
    QSize sizeHint() const override;
    // Asks the router again whether it can go back.
    void refresh();
    QWidget* leadingControl() const { return leadingShown_; }
    int leadingSlotWidth() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutRow();
    Options options_;
    QWidget* back_ = nullptr;
    QWidget* leadingShown_ = nullptr;
};

} // namespace kv
