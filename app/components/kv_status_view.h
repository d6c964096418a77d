#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

#include <optional>

namespace kv {

// The centred loading, failure and empty view.
class KvStatusView : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        KvIcon icon = KvIcon::material(MaterialIcons::hourglassEmpty);
        QString message{};
        std::optional<QString> detail{};
        bool error = false;
        bool loading = false;
        bool retry = false;                 // a RETRY button, reported by retryPressed()
        std::optional<QString> actionLabel{}; // an action button, reported by actionPressed()
    };
    explicit KvStatusView(Options options, QWidget* parent = nullptr);
    static Options loadingOptions();
    class KvButton* retryButton() const { return retry_; }
    class KvButton* actionButton() const { return action_; }
    bool showsSpinner() const { return options_.loading; }

signals:
    void retryPressed();
    void actionPressed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Options options_;
    class KvButton* retry_ = nullptr;
    class KvButton* action_ = nullptr;
};

} // namespace kv
