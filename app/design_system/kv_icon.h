#pragma once

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace kv {

// Code points of the Material icon font used by the components.
namespace MaterialIcons {
inline constexpr char32_t checkCircle = 0xe86c, error = 0xe000, errorOutline = 0xe001, warning = 0xe002,
                          info = 0xe88e, wifiOff = 0xe648, close = 0xe5cd, search = 0xe8b6,
                          expandMore = 0xe5cf, keyboardArrowDown = 0xe313, chevronLeft = 0xe5cb,
                          arrowBack = 0xe5c4, hourglassEmpty = 0xe88b, inbox = 0xe156, mailOutline = 0xe0e1,
                          settings = 0xe8b8, check = 0xe5ca, calendarToday = 0xe935, schedule = 0xe8b5,
                          arrowDropDown = 0xe5c5, refresh = 0xe5d5, person = 0xe7fd, people = 0xe7fb,
                          infoOutline = 0xe88f, sensorsOff = 0xe51f, wifiWeak = 0xebe4, barChart = 0xe26b,
                          sportsSoccer = 0xea2f, sportsRugby = 0xea2e, sportsHockey = 0xea2b,
                          sportsBasketball = 0xea26, sportsCricket = 0xea27, sportsTennis = 0xea32,
                          sportsVolleyball = 0xea31, groups = 0xf233, locationOn = 0xe0c8, publicGlobe = 0xe80b,
                          deleteOutline = 0xe92e, history = 0xe889, pictureAsPdf = 0xe415, tableChart = 0xe265,
                          description = 0xe873, event = 0xe878, directionsRun = 0xe566, clear = 0xe14c,
                          filterList = 0xe152, visibility = 0xe8f4, visibilityOff = 0xe8f5, checkBox = 0xe834,
                          checkBoxOutlineBlank = 0xe835, chevronRight = 0xe5cc, fileDownload = 0xe2c4,
                          gridOn = 0xe3ec, save = 0xe161, searchOff = 0xea76, sportsFootball = 0xea2f,
                          fitnessCenter = 0xeb43, selectAll = 0xe162, notificationsNone = 0xe7f5,
                          notificationsActive = 0xe7f7, memory = 0xe322, doneAll = 0xe877;
}

// An icon: a Material font glyph, an SVG of the asset folder's icons (with a glyph to draw
// when the file is missing), or a text glyph.
struct KvIcon {
    enum class Kind { none, material, svg, text };
    Kind kind = Kind::none;
    char32_t codepoint = 0; // material glyph, or the fallback of an SVG
    QString name{};           // SVG file name without ".svg", or the text glyph

    static KvIcon material(char32_t cp) { return {Kind::material, cp, {}}; }
    static KvIcon svg(const QString& file, char32_t fallback = 0) { return {Kind::svg, fallback, file}; }
    static KvIcon text(const QString& glyph) { return {Kind::text, 0, glyph}; }
    bool isNull() const { return kind == Kind::none; }
    bool operator==(const KvIcon&) const = default;
};

// Folder of the SVG icons (assets/icons), empty when there is none.
QString kvIconsDir();
// Whether the icon's SVG file is present.
bool kvIconFileExists(const KvIcon& icon);
// Draws the icon size pixels large, centred in box, in colour.
void paintKvIcon(QPainter& painter, const QRectF& box, const KvIcon& icon, double size, const QColor& color);

// An icon at a fixed size: the painted part of the icon views and icon buttons.
struct KvIconPart {
    KvIcon icon;
    double size = 20;
    // The whole-pixel square that holds the icon with padding on every side.
    QSize side(double padding = 0) const;
    void paint(QPainter& painter, const QRectF& box, const QColor& color) const { paintKvIcon(painter, box, icon, size, color); }
};

} // namespace kv
