#pragma once

#include "app/design_system/kv_widget.h"

#include <QElapsedTimer>

class QTimer;

namespace kv {

class ProviderContainer;

// Draws the orbital ring of the loading mark on a canvas of the given size.
struct OrbitalRingPainter {
    QColor color;
    double progress = 0;
    bool isDark = true;
    void paint(QPainter& painter, const QSizeF& size) const;
    // The start angle of the arc (radians, clockwise from the positive x axis).
    double arcStart() const;
};

// The page of "/": the animated brand mark, the title with its tagline and an indeterminate
// bar; after a while on screen a notice with "TRY AGAIN" and "SIGN OUT".
class LoadingScreen : public KvWidget {
    Q_OBJECT
public:
    explicit LoadingScreen(ProviderContainer& container, int slowNoticeMs = 20000, QWidget* parent = nullptr);
    ~LoadingScreen() override;
    bool showsSlowNotice() const;
    QWidget* slowNotice() const { return notice_; }
    // Animation clock in milliseconds since the screen started (tests pin it).
    void setElapsedForTesting(qint64 ms);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void resizeEvent(QResizeEvent*) override;

private:
    qint64 elapsed() const;
    void tryAgain();
    void placeNotice();
    ProviderContainer& container_;
    int slowNoticeMs_;
    QElapsedTimer clock_;
    qint64 pinned_ = -1;
    QTimer* frame_;
    QTimer* slow_;
    QWidget* notice_;
};

} // namespace kv
