#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

#include <QPointer>
#include <chrono>
#include <optional>
#include <functional>

class QTimer;

namespace kv {

enum class SnackbarType { success, error, warning, info };

// The floating bar of one message.
class KvSnackBar : public KvWidget {
    Q_OBJECT
public:
    KvSnackBar(const QString& message, SnackbarType type, std::chrono::milliseconds duration, QWidget* window);

    QString message() const { return message_; }
    SnackbarType type() const { return type_; }
    std::chrono::milliseconds duration() const { return duration_; }
    // The bar's place in its window: 480 wide and centred on tablet-sized windows, else the
    // width less 16 on each side.
    QRect placement() const;
    void dismiss();
    // Starts the timer and the entrance.
    void start();
    // How far the entrance has run, 0 … 1.
    double entrance() const;

    // An action at the bar's end: a click on it runs onPressed and dismisses the bar.
    void setAction(const QString& label, std::function<void()> onPressed);
    QString actionLabel() const { return actionLabel_; }
    QRect actionRect() const;
    // The display time then ends nothing: the bar goes when dismissed or replaced.
    void setPersistent(bool persistent) { persistent_ = persistent; }
    bool isPersistent() const { return persistent_; }
    // A newer bar waits until this one has been shown this long (an action needs time to be read
    // and pressed); a dismissal still ends it at once.
    void setMinimumShown(std::chrono::milliseconds shown) { minimumShown_ = shown; }
    std::chrono::milliseconds minimumShown() const { return minimumShown_; }
    // How much longer a newer bar has to wait (zero when it need not).
    std::chrono::milliseconds heldFor() const;

    static KvColor colorRole(SnackbarType type);
    static KvIcon icon(SnackbarType type);
    static QString iconLabel(SnackbarType type);

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    double actionWidth() const;
    QString message_;
    QString actionLabel_;
    std::function<void()> onAction_;
    bool persistent_ = false;
    bool dragged_ = false;
    SnackbarType type_;
    std::chrono::milliseconds duration_;
    std::chrono::milliseconds minimumShown_{0};
    std::optional<std::chrono::steady_clock::time_point> shownAt_;
    QTimer* timer_;
    KvTween* enter_;
    std::optional<double> dragStart_;
    double dragX_ = 0;
};

// The window's snack-bar messenger: one bar at a time, the newest shown at once unless the bar
// on screen is held; then the newest waits (an older waiting one is dropped).
class SnackbarMessenger : public QObject {
    Q_OBJECT
public:
    static SnackbarMessenger* of(const QWidget* context);
    KvSnackBar* current() const { return current_; }
    // The bar waiting for the held one to go, or null.
    KvSnackBar* waiting() const { return waiting_; }
    void show(KvSnackBar* bar);
    void hideCurrent();

private:
    explicit SnackbarMessenger(QWidget* window);
    void showWaiting();
    QWidget* window_;
    QPointer<KvSnackBar> current_;
    QPointer<KvSnackBar> waiting_;
    QTimer* waitTimer_;
};

namespace StandardSnackbar {
void show(const QWidget* context, const QString& message, SnackbarType type = SnackbarType::info,
          std::chrono::milliseconds duration = std::chrono::seconds(4));
}

namespace StandardSnackbarVariants {
void success(const QWidget* context, const QString& message); // 4 s
void error(const QWidget* context, const QString& message);   // 6 s
void warning(const QWidget* context, const QString& message); // 5 s
} // namespace StandardSnackbarVariants

} // namespace kv
