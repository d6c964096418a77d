/*
 * Supplies the status colours and two widgets that sit over the playback page's track. The frame
 * adopts the track as a child, paints a bordered box behind it, and holds a status badge in its
 * top right corner and a time box in its bottom left. All positions come from place(), which runs
 * on each resize; a change of text resizes the badge or the time box but does not call it.
 */
#pragma once

// The playback page's status colours and the track frame with its badge and time box.

#include "app/pages/sessions/desktop/macos_session_playback_page.h"

#include "app/components/gps_track_view.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/maps/live_metrics_dashboard.h"
#include "app/pages/maps/web_gps_track_map.h"
#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"
#include "app/pages/sessions/desktop/components/playback_action_sheet.h"
#include "app/providers/ble_simulation_provider.h"
#include "app/providers/display_preferences.h"
#include "app/providers/services/export_actions.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

inline const QColor kPlaybackGrey = argb(0xFF9E9E9E);
inline const QColor kPlaybackGreen = argb(0xFF4CAF50);
inline const QColor kPlaybackOrange = argb(0xFFFF9800);
inline const QColor kPlaybackRed = argb(0xFFF44336);
inline const QColor kPlaybackBlue = argb(0xFF2196F3);
inline const QColor kPlaybackCyan = argb(0xFF00BCD4);
inline const QColor kPlaybackPink = argb(0xFFE91E63);
inline const QColor kPlaybackPurple = argb(0xFF9C27B0);

// The time box: a clock in the accent colour and "MM:SS / MM:SS" on the surface at 90 %.
class PlaybackTimeBox : public KvWidget {
public:
    PlaybackTimeBox() {
        setObjectName(QStringLiteral("playbackTime"));
        // Clicks and drags go through to whatever lies beneath, so the box does not block the
        // track it covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        updateGeometry();
        // The top left corner stays put and the height is fixed, so a longer text widens the box
        // to the right.
        adjustSize();
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(style(), text_, KvText::kUnbounded, {.textScale = textScale()});
        // The 44 covers the 32 px left of the text and 12 px after it. A text 90.2 px wide rounds
        // up to 91, the box becomes 135, and paintBody() has 97 px to draw in, 6 more than needed.
        return QSize(int(std::ceil(s.width())) + 44, 30);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        QColor fill = t.surface;
        fill.setAlphaF(0.9);
        KvPaint::box(p, QRectF(rect()), 6, fill);
        paintKvIcon(p, QRectF(10, (height() - 16) / 2.0, 16, 16), DesktopIcons::clock(), 16, t.readable(t.accent, t.surface, 3.0));
        TextStyle s = style();
        s.color = t.ink;
        KvText::draw(p, QRectF(32, 0, width() - 38, height()), s, text_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }

private:
    static TextStyle style() { return KvTheme::monoStyle({.fontSize = 13, .fontWeight = 600}); }
    QString text_;
};


// The bordered frame of the track with the badge and the time over it.
class PlaybackTrackFrame : public KvWidget {
public:
    // The track may be null. Otherwise the frame becomes its Qt parent and deletes it along with
    // itself.
    PlaybackTrackFrame(QWidget* track, bool fullHeight) : track_(track), fullHeight_(fullHeight) {
        setObjectName(QStringLiteral("playbackTrackFrame"));
        if (track_) track_->setParent(this);
        // The status badge: bold text on the status colour.
        badge_ = new KvBadge(QString(), KvBadgeTone::neutral, KvBadgeSize::regular, false, this);
        badge_->setObjectName(QStringLiteral("playbackBadge"));
        time_ = new PlaybackTimeBox;
        time_->setParent(this);
    }
    QWidget* track() const { return track_; }
    KvBadge* badge() const { return badge_; }
    // The badge keeps its left edge here, so a longer text grows to the right until place() sets
    // it 12 px from the frame's edge again.
    void setBadge(const MacOSSessionPlaybackPage::Badge& b) {
        badge_->setText(b.text);
        badge_->setColor(b.color);
        badge_->adjustSize();
    }
    PlaybackTimeBox* time() const { return time_; }
    void place() {
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        if (track_) {
            // A full-height track fills everything inside the border. Otherwise it keeps its own
            // height, starts 48 px down and leaves 12 px at each side: in a frame 400 wide, inner
            // is 398 and the track 374.
            if (fullHeight_) track_->setGeometry(inner);
            else track_->setGeometry(inner.left() + 12, inner.top() + 48, inner.width() - 24, track_->height());
        }
        badge_->resize(badge_->sizeHint());
        badge_->move(width() - 12 - badge_->width(), 12);
        badge_->raise();
        time_->resize(time_->sizeHint());
        time_->move(12, height() - 12 - time_->height());
        time_->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintBody(QPainter& p, const KvTokens& t) override {
        // Half a pixel inwards, a 1 px line falls on whole pixels and is not cut off at the
        // widget's edge.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.line);
    }

private:
    QWidget* track_;
    bool fullHeight_;
    KvBadge* badge_;
    PlaybackTimeBox* time_;
};

} // namespace kv
