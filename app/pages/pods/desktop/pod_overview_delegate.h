/*
 * Paints the pods of the overview as cards or rows and gives the view their sizes. The delegate
 * keeps nothing but a pointer to the page and reads its layout mode, viewport, selection and focus
 * anew on each call, so a change there shows with the next paint or size query. paint() settles
 * the rating, fill and border once, then hands over to the card or the row painter; both draw
 * battery and link through facts() and their strings through text(). The insets in paint() and the
 * sizes in sizeHint() belong together and have to be changed together.
 */
#pragma once

// The pod overview's item painting: cards in the grid, rows in the list, and its look helpers.

#include "app/pages/pods/desktop/macos_pod_management_page.h"

#include "app/components/brutalist_segmented.h"
#include "app/components/empty_state.h"
#include "app/components/kv_button.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_spinner.h"
#include "app/pages/pods/desktop/components/macos_pods_table.h"
#include "app/pages/pods/desktop/components/pod_look_parts.h"
#include "app/pages/pods/desktop/macos_add_pod_dialog.h"
#include "app/providers/display_preferences.h"
#include "app/providers/pods/pods_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

// Each card is drawn half a gap inside its cell on all sides, so two neighbouring cards end up 12
// apart.
inline const double kOverviewGap = 12;
// The visible height of a row. sizeHint() adds 6 and paint() takes the same 6 off at the bottom,
// which leaves the space between rows.
inline const int kOverviewRowHeight = 64;

inline QColor overviewRatingColor(podOverview::Rating r) {
    switch (r) {
    case podOverview::Rating::critical: return podColors::red;
    case podOverview::Rating::warning: return podColors::orange;
    case podOverview::Rating::good: return podColors::green;
    }
    return podColors::green;
}

// Full at 75 % and above, five bars at 50 (full in the macOS look), a quarter at 25, else empty.
inline double overviewBatteryLevel(std::optional<int64_t> percentage, const KvLook& look) {
    // A missing reading draws the same empty glyph as a charge below 25 %.
    if (!percentage) return 0;
    if (*percentage >= 75) return 1.0;
    if (*percentage >= 50) return look.halfBatteryFill;
    if (*percentage >= 25) return 0.25;
    return 0;
}

inline KvIcon overviewFilterIcon() { return KvIcon::material(0xe152); }

// The size is an offset from the look's own control text, so the steps between name, facts and
// serial stay the same when a look changes the base size.
inline TextStyle overviewText(const KvLook& look, double delta = 0, int weight = 400) {
    return KvTheme::sansStyle({.fontSize = look.controlText + delta, .fontWeight = double(weight)});
}

// Paints a pod as a card (grid) or a row (list); rows are painted only as they scroll into view.
class PodOverviewDelegate : public QStyledItemDelegate {
public:
    // The page is also the Qt parent and deletes the delegate with itself. It must not be null,
    // since page_ is used without a check.
    explicit PodOverviewDelegate(MacOSPodManagementPage* page) : QStyledItemDelegate(page), page_(page) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        if (page_->grid_) return cardSize();
        return QSize(std::max(100, page_->view_->viewport()->width() - 2), kOverviewRowHeight + 6);
    }

    QSize cardSize() const {
        // Three cards to a line, with four gaps taken off first. A viewport of 900 gives (900 -
        // 48) / 3 = 284 wide and 284 / 1.4 = 202 high. The floor of 120 keeps a usable size while
        // the view is still very narrow.
        const double w = std::max(120.0, (page_->view_->viewport()->width() - kOverviewGap * 4) / 3.0);
        return QSize(int(w), int(w / 1.4));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast is unchecked: the view has to hold the PodOverviewModel itself, and a proxy
        // model in between would break it.
        const auto* model = static_cast<const PodOverviewModel*>(index.model());
        const PodModel& pod = model->pods()[size_t(index.row())];
        const KvTokens& t = KvTokens::of(page_);
        const KvLook& look = KvLook::of(page_);
        // The id is tested on both sides on purpose. With nothing focused, an unset focus would
        // equal a missing id, and a pod without an id would be drawn as marked.
        const bool marked = (pod.id && page_->selected_.contains(*pod.id)) || (pod.id && page_->focused_ == pod.id);
        const bool hovered = option.state & QStyle::State_MouseOver;
        const podOverview::Rating rating = podOverview::ratingOf(pod);
        QRectF r = page_->grid_ ? QRectF(option.rect).adjusted(kOverviewGap / 2, kOverviewGap / 2, -kOverviewGap / 2, -kOverviewGap / 2)
                                : QRectF(option.rect).adjusted(12, 0, -12, -6);
        const QColor fill = hovered ? t.raised : t.surface;
        // Texts are chosen to read on both the card and its hover fill.
        const QColor bg = t.raised;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QColor border = t.line;
        double borderWidth = 1;
        // The mark wins over the rating, so a selected critical card gets the accent border and
        // shows its rating only by its dot. Rows never take a rating border; their icon tile
        // carries the colour.
        if (marked) {
            border = t.accent;
            borderWidth = 2;
        } else if (page_->grid_ && rating != podOverview::Rating::good) {
            border = overviewRatingColor(rating);
            border.setAlphaF(0.5);
        }
        p->setPen(QPen(border, borderWidth));
        p->setBrush(fill);
        // The pen is centred on the path. Pulling the rectangle in by half the border width keeps
        // the whole stroke inside r, by 1 for the marked border of 2.
        p->drawRoundedRect(r.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), 8, 8);
        if (page_->grid_) paintCard(*p, r, pod, rating, t, bg, look);
        else paintRow(*p, r, pod, rating, t, bg, look);
        p->restore();
    }

private:
    static void text(QPainter& p, const QRectF& r, const TextStyle& style, const QString& s, const QColor& color,
                     Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        const QFont f = style.font();
        p.setFont(f);
        p.setPen(color);
        // Measured with the same font it is drawn in, so a long text ends in an ellipsis at the
        // box edge instead of running into its neighbour.
        p.drawText(r, align, QFontMetrics(f).elidedText(s, Qt::ElideRight, int(r.width())));
    }

    // Battery glyph and text, then the link status; returns the x after them.
    static double facts(QPainter& p, double x, double cy, const PodModel& pod, const KvTokens& t, const QColor& bg, const KvLook& look,
                        const TextStyle& style) {
        const QColor batteryTone = t.readable(podColors::battery(pod.batteryPercentage), bg);
        paintPodBattery(p, QRectF(x, cy - 8, 16, 16), overviewBatteryLevel(pod.batteryPercentage, look), batteryTone);
        const QString battery = pod.batteryLevelText();
        // The 4 extra pixels keep the text from being elided in its own box. With a text 30 wide,
        // bw is 34 and the link icon starts at x + 20 + 34 + 14 = x + 68.
        const double bw = QFontMetrics(style.font()).horizontalAdvance(battery) + 4;
        text(p, QRectF(x + 20, cy - 10, bw, 20), style, battery, batteryTone);
        x += 20 + bw + 14;
        // Every state other than connected shares the crossed icon; the text and the colour tell
        // them apart.
        const bool connected = pod.connectionStatus() == PodConnectionStatus::connected;
        const QColor linkTone = t.readable(podColors::of(pod.connectionStatusColor()), bg);
        paintKvIcon(p, QRectF(x, cy - 8, 16, 16), connected ? DesktopIcons::wifi() : podIcons::wifiOff(), 16, linkTone);
        const QString link = pod.connectionStatusText();
        const double lw = QFontMetrics(style.font()).horizontalAdvance(link) + 4;
        text(p, QRectF(x + 20, cy - 10, lw, 20), style, link, linkTone);
        return x + 20 + lw + 14;
    }

    static void paintRow(QPainter& p, const QRectF& r, const PodModel& pod, podOverview::Rating rating, const KvTokens& t, const QColor& bg, const KvLook& look) {
        const QColor tone = overviewRatingColor(rating);
        const QRectF tile(r.left() + 12, r.center().y() - 18, 36, 36);
        QColor fill = tone;
        fill.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(tile, 8, 8);
        // The opaque colour the tile shows, 15 % tone over 85 % background, worked out for each
        // channel because the icon has to be readable on that mix. A tone of 255 over 100 gives
        // 38.25 + 85, cut to 123.
        const QColor under(int(fill.redF() * 255 * 0.15 + bg.red() * 0.85), int(fill.greenF() * 255 * 0.15 + bg.green() * 0.85),
                           int(fill.blueF() * 255 * 0.15 + bg.blue() * 0.85));
        paintKvIcon(p, tile, podIcons::sensors(), 18, t.readable(tone, under, 3.0));
        // The name stops 10 short of the facts, which start 420 from the right edge. In a row 600
        // wide the tile ends at 48, so the name box runs from 60 to 170.
        const double nameRight = r.right() - 430;
        const QRectF nameBox(tile.right() + 12, r.top() + 10, std::max(60.0, nameRight - tile.right() - 12), 22);
        text(p, nameBox, overviewText(look, 0, 600), podOverview::shownName(pod), t.ink);
        if (pod.deviceSerial)
            text(p, nameBox.translated(0, 20), overviewText(look, -2), QStringLiteral("S/N: ") + *pod.deviceSerial, t.readable(t.inkMuted, bg));
        const TextStyle small = overviewText(look, -1);
        facts(p, r.right() - 420, r.center().y(), pod, t, bg, look, small);
        text(p, QRectF(r.right() - 130, r.center().y() - 10, 118, 20), small, PodsTableModel::lastSyncedText(pod.lastSynced),
             t.readable(t.inkMuted, bg), Qt::AlignRight | Qt::AlignVCenter);
    }

    static void paintCard(QPainter& p, const QRectF& r, const PodModel& pod, podOverview::Rating rating, const KvTokens& t, const QColor& bg, const KvLook& look) {
        p.setPen(Qt::NoPen);
        p.setBrush(overviewRatingColor(rating));
        // The dot's centre lies 27 below the top, the same as the middle of the name's box, which
        // runs from 16 to 38.
        p.drawEllipse(QRectF(r.left() + 16, r.top() + 22, 10, 10));
        text(p, QRectF(r.left() + 34, r.top() + 16, r.width() - 50, 22), overviewText(look, 1, 600), podOverview::shownName(pod), t.ink);
        const TextStyle small = overviewText(look, -1);
        // The facts reach down to 34 above the bottom edge and the sync line starts at 28, so the
        // two lines stay 6 apart.
        facts(p, r.left() + 16, r.bottom() - 44, pod, t, bg, look, small);
        const QString synced = pod.lastSynced ? QStringLiteral("Synced ") + PodsTableModel::lastSyncedText(pod.lastSynced)
                                              : QStringLiteral("Never synced");
        text(p, QRectF(r.left() + 16, r.bottom() - 28, r.width() - 32, 20), small, synced, t.readable(t.inkMuted, bg));
    }

    MacOSPodManagementPage* page_;
};

} // namespace kv
