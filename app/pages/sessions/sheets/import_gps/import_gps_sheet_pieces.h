/*
 * Holds what the steps of the import sheet share: glyph codes, starters for columns and rows, a
 * selectable tile, the progress display and the drag handle. sheetColumn and sheetRow set margins
 * and spacing explicitly, so the style's defaults don't show through. sheetFraction turns row
 * counts into the value that SheetProgress paints. The functions are inline and the glyphs
 * constexpr, so several sources can include this without clashing at link time.
 */
#pragma once

// The import sheet's glyphs and the small rows, progress and handle its steps draw with.

#include "app/pages/sessions/sheets/import_gps/import_gps_data_sheet.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_tile_button.h"
#include "app/components/pod_picker_dialog.h"
#include "app/components/pod_picker_result.h"
#include "app/config/route_paths.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/existing_session_data_info.h"
#include "app/models/pod_model.h"
#include "app/pages/sessions/sheets/import_gps/gps_format_help_page.h"
#include "app/pages/sessions/sheets/import_gps/import_cards.h"
#include "app/pages/sessions/sheets/import_gps/import_gps_parts.h"
#include "app/pages/sessions/sheets/import_gps/player_mapping_tile.h"
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/providers/pods/pods_provider.h"
#include "app/models/pod_matcher.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/date_time.h"
#include "platform/base/log_categories.h"
#include "platform/base/task_guard.h"
#include "platform/system/open_file_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>


namespace kv {

namespace SheetIcons {
// Code points to be passed to KvIcon::material. A mistyped value still compiles and simply asks
// for another glyph.
constexpr char32_t deviceHub = 0xe335, fileUpload = 0xe2c6, hourglass = 0xe88b, checkCircleOutline = 0xe92d, segment = 0xe94b,
                   people = 0xe7fb, search = 0xe8b6, warning = 0xe002, deleteSweep = 0xe16c, cloudUpload = 0xe2c3,
                   checkCircle = 0xe86c, error = 0xe000, close = 0xe5cd, help = 0xe8fd, arrowBack = 0xe5c4, folder = 0xe2c8,
                   chevronRight = 0xe5cc, dataUsage = 0xe1af, table = 0xe265, play = 0xe037, rugby = 0xea2e, speed = 0xe9e4,
                   soccer = 0xea2f, sports = 0xea30, radioOn = 0xe837, radioOff = 0xe836, storage = 0xe1db, group = 0xe7ef,
                   schedule = 0xe192, errorOutline = 0xe001;
}

// Matches the configured icon name exactly, including case; a name that isn't listed, or an empty
// one, gets the general sports glyph.
inline char32_t providerIcon(const GPSProviderConfig& config) {
    const QString& n = config.icon.name;
    if (n == QLatin1String("sports_rugby")) return SheetIcons::rugby;
    if (n == QLatin1String("speed")) return SheetIcons::speed;
    if (n == QLatin1String("sports_soccer")) return SheetIcons::soccer;
    return SheetIcons::sports;
}

// Converts before dividing, since 5 / 10 in integers would be 0 and not 0.5. The result isn't
// limited to 1: 12 of 10 gives 1.2, which SheetProgress clamps when it paints.
inline double sheetFraction(int64_t part, int64_t whole) { return whole == 0 ? 0.0 : double(part) / double(whole); }

// Writes the new layout through the layout pointer without a check, so it must not be null. The
// widget owns that layout; with a null parent the caller has to place the widget somewhere that
// takes ownership.
inline QWidget* sheetColumn(QWidget* parent, int spacing, QVBoxLayout** layout, QMargins margins = {}) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(margins);
    v->setSpacing(spacing);
    *layout = v;
    return w;
}

// A tappable row of the source step or the split step (its layout is the caller's): raised while
// pressed or under the pointer, an accent border while selected (two pixels) or focused.
inline KvTileButton* sheetTapRow(QWidget* parent, bool selected = false) {
    auto* row = new KvTileButton({.fill = kvTone(KvColor::surface),
                                  .hoverFill = kvTone(KvColor::raised),
                                  .pressedFill = kvTone(KvColor::raised),
                                  .border = kvTone(KvColor::line),
                                  .selectedBorder = kvTone(KvColor::accent),
                                  .focusBorder = kvTone(KvColor::accent),
                                  .focusTonesOnAnyFocus = true,
                                  .radius = 8,
                                  .selectedBorderWidth = 2,
                                  .inset = 0.5,
                                  .focus = KvTileFocus::none},
                                 parent);
    row->setSelected(selected);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The hint is computed from the tile passed in at each call, so a layout the caller adds after
    // this function returns is counted. Until there is one, the tile asks for 200 x 56.
    row->setSizeHint([](const KvTileButton& w) { return w.layout() ? w.layout()->sizeHint() : QSize(200, 56); });
    return row;
}

// The determinate progress of the import: a ring or a bar.
class SheetProgress : public KvWidget {
public:
    SheetProgress(double value, bool ring, QWidget* parent) : KvWidget(parent), value_(value), ring_(ring) {
        // The ring is fixed in both directions, the bar only in height, so the bar takes the width
        // its layout gives it.
        if (ring) setFixedSize(56, 56);
        else setFixedHeight(6);
        setObjectName(ring ? QStringLiteral("importProgressRing") : QStringLiteral("importProgressBar"));
    }
    // Returns the value as it was passed in; clamping to 0 to 1 happens only while painting.
    double value() const { return value_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        if (ring_) {
            // The 4 px pen reaches 2 px to either side of the path, so an inset of 4 keeps the
            // whole stroke and its round cap inside the widget.
            const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
            p.setPen(QPen(t.line, 4));
            p.drawEllipse(r);
            p.setPen(QPen(t.accent, 4, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. 90
            // * 16 therefore starts at the top, and the negative span runs clockwise: 0.25 gives
            // -1440, a quarter turn.
            p.drawArc(r, 90 * 16, -int(360 * 16 * std::clamp(value_, 0.0, 1.0)));
        } else {
            KvPaint::box(p, QRectF(rect()), 3, t.line);
            // Painted over the full-width track, so the order matters. At 0.25 a bar 300 px wide
            // is filled for 75 px.
            KvPaint::box(p, QRectF(0, 0, width() * std::clamp(value_, 0.0, 1.0), height()), 3, t.accent);
        }
    }

private:
    double value_;
    bool ring_;
};

// The 40 x 4 drag handle.
class SheetHandle : public KvWidget {
public:
    explicit SheetHandle(QWidget* parent = nullptr) : KvWidget(parent) { setFixedSize(40, 16); }

protected:
    // Overrides paintEvent itself, not paintBody as SheetProgress does, so it has to open its own
    // painter and turn on antialiasing for the rounded ends.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The visible bar takes y 8 to 12 of the 16 px height; the rest is empty space around it.
        KvPaint::box(p, QRectF(0, 8, 40, 4), 2, tokens().lineStrong);
    }
};

// The row has no parent, so the caller must add it to a layout, which then owns it.
inline QHBoxLayout* sheetRow(int spacing = 10) {
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    return h;
}

} // namespace kv
