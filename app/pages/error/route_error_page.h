#pragma once

#include "app/design_system/kv_widget.h"

#include <QString>
#include <optional>

namespace kv {

class KvButton;

// The router's error page: a location no route matches, a failed navigation, or a route whose
// arguments are missing (then with a fixed message).
class RouteErrorPage : public KvWidget {
    Q_OBJECT
public:
    explicit RouteErrorPage(std::optional<QString> error, std::optional<QString> message = std::nullopt,
                            QWidget* parent = nullptr);

    // The text shown under "Oops!".
    static QString messageFor(const std::optional<QString>& error, const std::optional<QString>& message);
    QString message() const { return message_; }
    // Whether "GO BACK" is offered (the router can go back from here).
    bool offersGoBack() const;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString message_;
    KvButton* back_;
};

} // namespace kv
