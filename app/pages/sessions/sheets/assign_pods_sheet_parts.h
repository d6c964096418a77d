/*
 * Supplies the helpers and self-painting widgets from which the assignment sheet and its dialogs
 * are put together. The pair functions treat a vector as a small ordered map and change one
 * direction only, so a caller that edits player-to-pod must also edit pod-to-player to keep them
 * in step. State is mapped to theme roles rather than fixed colours, and the widgets turn a role
 * into a colour while painting. Free functions are inline so that several sources can include
 * them.
 */
#pragma once

// The sheet's small pieces: its glyphs, pair lookups and the frames, buttons and avatars it draws with.

#include "app/pages/sessions/sheets/assign_pods_sheet.h"

#include "platform/base/log_categories.h"

#include "app/components/kv_button.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/generic_roster_config_model.h"
#include "app/models/player_model.h"
#include "app/providers/pods/pods_provider.h"
#include "app/providers/session_data/session_pod_data_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/teams/generic_roster_config_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/domain_display.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

// Glyphs of the icon font that the shared list does not name.
constexpr char32_t kAssignPodsSensors = 0xe51e, kAssignPodsBolt = 0xea0b, kAssignPodsBattery = 0xe1a4,
                   kAssignPodsWifi = 0xe63e, kAssignPodsPersonAdd = 0xe7fe, kAssignPodsSwap = 0xe8d4,
                   kAssignPodsMagic = 0xe663, kAssignPodsClearAll = 0xe0b8;

inline KvIcon assignPodsIcon(char32_t cp) { return KvIcon::material(cp); }

// Returns null when the key is absent. The pointer leads into the vector, so a later append or
// erase can leave it dangling; copy the value before editing the pairs.
inline const QString* assignPodsFind(const AssignPodsPairs& pairs, const QString& key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return &v;
    return nullptr;
}

// An existing key keeps its place and only its value changes: setting a to 3 in (a,1), (b,2) gives
// (a,3), (b,2). This keeps keys unique and preserves the order in which pairs were made; only a
// new key goes to the end.
inline void assignPodsSet(AssignPodsPairs& pairs, const QString& key, const QString& value) {
    for (auto& [k, v] : pairs)
        if (k == key) {
            v = value;
            return;
        }
    pairs.emplace_back(key, value);
}

// An absent key leaves the vector as it was. The key must not be a reference into the same vector,
// since remove_if moves elements while it is still comparing.
inline void assignPodsErase(AssignPodsPairs& pairs, const QString& key) {
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const auto& e) { return e.first == key; }), pairs.end());
}

// Yellow and orange share amber. Grey leaves the switch and gets the muted colour, as would any
// value outside the enum.
inline KvColor assignPodsStatusRole(PodStatusColor c) {
    switch (c) {
    case PodStatusColor::green: return KvColor::green;
    case PodStatusColor::red: return KvColor::red;
    case PodStatusColor::yellow:
    case PodStatusColor::orange: return KvColor::amber;
    case PodStatusColor::grey: break;
    }
    return KvColor::inkSubtle;
}

// Either condition is enough. A battery at 19 is critical and one at 20 is not; an unknown level
// does not count as low, so such a pod is critical only when disconnected.
inline bool assignPodsCritical(const PodModel& pod) {
    return (pod.batteryPercentage && *pod.batteryPercentage < 20) ||
           pod.connectionStatus() == PodConnectionStatus::disconnected;
}

// Returns the word alone, without the number; zero takes the plural.
inline QString assignPodsPlural(int n, const QString& one, const QString& many) { return n == 1 ? one : many; }

inline QString assignPodsPlayerName(const SessionPlayerModel& p) {
    return p.player ? p.player->displayName() : QStringLiteral("Player");
}

inline QString assignPodsInitial(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(); }

// A rounded box in theme colours holding a layout.
class AssignPodsFrame : public KvWidget {
public:
    // Without a border the width is ignored and no outline is drawn.
    AssignPodsFrame(KvColor fill, double fillOpacity, std::optional<KvColor> border, double borderWidth, double radius,
                    QWidget* parent = nullptr)
        : KvWidget(parent), fill_(fill), fillOpacity_(fillOpacity), border_(border), borderWidth_(borderWidth),
          radius_(radius) {}
    void setColors(KvColor fill, double fillOpacity, std::optional<KvColor> border, double borderWidth) {
        fill_ = fill;
        fillOpacity_ = fillOpacity;
        border_ = border;
        borderWidth_ = borderWidth;
        update();
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        QColor fill = t.color(fill_);
        // Opacity is imitated by mixing the fill into the surface colour instead of setting an
        // alpha, so the result does not depend on what lies behind the frame.
        if (fillOpacity_ < 1.0) fill = mixColor(t.surface, fill, fillOpacity_);
        // A pen is centred on its path, so the box shrinks by half the border width: a border of 2
        // moves each edge in by 1. Without this, the outer half of the line would be clipped at
        // the widget's edge.
        const double inset = border_ ? borderWidth_ / 2 : 0;
        p.setPen(border_ ? QPen(t.color(*border_), borderWidth_) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
    }

private:
    KvColor fill_;
    double fillOpacity_;
    std::optional<KvColor> border_;
    double borderWidth_;
    double radius_;
};

// A tappable row or card: a frame whose press runs the tap, and (when given) a held press the
// long-press action.
class AssignPodsTappable : public KvButtonBase {
public:
    explicit AssignPodsTappable(QWidget* parent = nullptr) : KvButtonBase(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        trackHover(120);
        setClickable(true);
        hold_.setSingleShot(true);
        hold_.setInterval(500);
        QObject::connect(&hold_, &QTimer::timeout, this, [this] {
            // With no long-press action held_ stays false, so even a long hold still ends as an
            // ordinary tap.
            if (!onLongPress) return;
            // Set before the action runs, so that a release arriving while the action is still
            // busy is already recognised as the end of a hold.
            held_ = true;
            onLongPress();
        });
    }
    // These fields are read at paint time, and assigning them does not schedule a repaint. Set
    // them before the row is shown, or call update() afterwards.
    KvColor fill = KvColor::raised;
    double fillOpacity = 1.0;
    std::optional<KvColor> border = KvColor::line;
    double borderWidth = 1;
    double radius = 8;
    std::function<void()> onLongPress;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Clears what an earlier press may have left behind if its release never reached this
        // widget.
        held_ = false;
        if (e->button() == Qt::LeftButton) hold_.start();
        KvButtonBase::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Stopping the timer first keeps a short press from turning into a hold later. A release
        // after 200 ms goes on to the base class as a tap; one after 700 ms finds held_ set by the
        // timer at 500 ms and is swallowed.
        hold_.stop();
        if (held_) {
            held_ = false;
            // The base class does not see this release, so the pressed state has to be reset here.
            setDown(false);
            return;
        }
        KvButtonBase::mouseReleaseEvent(e);
    }
    void paintBody(QPainter& p, const KvTokens& t) override {
        QColor f = t.color(fill);
        // Blends towards the raised colour, whereas AssignPodsFrame blends towards the surface.
        // The hover tint of at most 5% ink is added afterwards, so it shows at any opacity.
        if (fillOpacity < 1.0) f = mixColor(t.raised, f, fillOpacity);
        f = mixColor(f, t.ink, 0.05 * hoverValue());
        const double inset = border ? borderWidth / 2 : 0;
        p.setPen(border ? QPen(t.color(*border), borderWidth) : QPen(Qt::NoPen));
        p.setBrush(f);
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }

private:
    QTimer hold_;
    bool held_ = false;
};

// A round initial in a colour.
class AssignPodsAvatar : public KvWidget {
public:
    AssignPodsAvatar(const QString& initial, KvColor color, double size, QWidget* parent = nullptr)
        : KvWidget(parent), initial_(initial), color_(color) {
        setFixedSize(int(size), int(size));
        setAccessibleName(initial);
    }

protected:
    // Replaces paintEvent itself rather than paintBody, so it has to create its own painter and
    // turn on antialiasing.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = tokens().color(color_);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        // The letter scales with the circle: a 32 pixel avatar gets a font size of 14.4. The text
        // scale is pinned to 1.0 because the circle has a fixed size and enlarged text could
        // outgrow it.
        const TextStyle style = KvTheme::sans(height() * 0.45, 700, tokens().onFill(fill));
        KvText::draw(p, QRectF(rect()), style, initial_, {.alignment = Qt::AlignCenter, .maxLines = 1, .textScale = 1.0});
    }

private:
    QString initial_;
    KvColor color_;
};

// The label is cut with an ellipsis when its row is too narrow, as can happen with long player or
// pod names.
inline KvLabel* assignPodsLabel(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setEllipsis(true);
    return l;
}

// The status colour of a session player's avatar.
inline KvColor assignPodsStatusColor(SessionPlayerStatus s) {
    switch (s) {
    case SessionPlayerStatus::confirmed: return KvColor::blue;
    case SessionPlayerStatus::attended: return KvColor::green;
    case SessionPlayerStatus::absent: return KvColor::red;
    case SessionPlayerStatus::injured: return KvColor::violet;
    }
    // Reached only by a value outside the listed statuses, which then looks like a confirmed
    // player.
    return KvColor::blue;
}

} // namespace kv
