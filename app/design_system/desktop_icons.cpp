/*
 * Turns an icon name into a picture for the current desktop look. One constant table holds, for
 * each name, an SVG name per look and a fallback glyph, and byName scans it and picks the SVG name
 * by family. The one-line getters go through ofLook, which adds the family of the application's
 * current look to the key. Nothing is cached between calls, so a getter called after the look has
 * changed picks from the new look's column.
 */
#include "app/design_system/desktop_icons.h"

namespace kv::DesktopIcons {

namespace {
// Each row reads key, Windows SVG, macOS SVG, fallback code point; the first three are all plain
// strings, so swapping two columns still compiles. Keys must stay unique, because byName stops at
// the first match and a second row with the same key would never be reached. Fallback glyphs may
// repeat: "clock" and "time" both use 0xe8b5.
const Entry kEntries[] = {
    {"warning", "warning_24_regular", "warning_48_regular", 0xe002},
    {"document", "document_text_24_regular", "document_48_regular", 0xe873},
    {"delete", "delete_24_regular", "delete_48_regular", 0xe872},
    {"copy", "copy_24_regular", "copy_48_regular", 0xe14d},
    {"edit", "edit_24_regular", "edit_48_regular", 0xe3c9},
    {"eye", "eye_24_regular", "eye_48_regular", 0xe8f4},
    {"play", "play_24_regular", "play_48_regular", 0xe037},
    {"add", "add_24_regular", "add_48_regular", 0xe145},
    {"chevronLeft", "chevron_left_24_regular", "chevron_left_48_regular", 0xe5cb},
    {"refresh", "arrow_clockwise_24_regular", "arrow_sync_24_regular", 0xe5d5},
    {"wifi", "wifi_1_24_regular", "wifi_1_48_regular", 0xe63e},
    {"chevronRight", "chevron_right_24_regular", "chevron_right_48_regular", 0xe5cc},
    {"people", "people_24_regular", "people_48_regular", 0xe7fb},
    {"link", "link_24_regular", "link_48_regular", 0xe157},
    {"info", "info_24_regular", "info_48_regular", 0xe88e},
    {"chart", "chart_multiple_24_regular", "data_trending_48_regular", 0xe6e1},
    {"clock", "clock_24_regular", "clock_alarm_48_regular", 0xe8b5},
    {"chevronDown", "chevron_down_24_regular", "chevron_down_48_regular", 0xe5cf},
    {"chevronUp", "chevron_up_24_regular", "chevron_up_48_regular", 0xe5ce},
    {"sort", "filter_24_regular", "arrow_sort_down_24_regular", 0xe164},
    {"check", "checkmark_24_regular", "checkmark_48_regular", 0xe5ca},
    {"download", "arrow_download_24_regular", "arrow_circle_down_48_regular", 0xe2c4},
    {"bell", "alert_24_regular", "alert_48_regular", 0xe7f4},
    {"checkCircle", "checkmark_circle_24_regular", "checkmark_circle_48_regular", 0xe86c},
    {"close", "dismiss_24_regular", "dismiss_48_regular", 0xe5cd},
    {"search", "search_24_regular", "search_48_regular", 0xe8b6},
    {"textFormat", "text_sort_ascending_24_regular", "text_font_24_regular", 0xe165},
    {"person", "person_24_regular", "person_48_regular", 0xe7fd},
    {"error", "error_circle_24_regular", "error_circle_48_regular", 0xe001},
    {"playFilled", "play_24_regular", "play_48_filled", 0xe037},
    {"playCircle", "play_circle_24_regular", "play_circle_48_regular", 0xe039},
    {"errorCircleFilled", "error_circle_24_filled", "dismiss_circle_48_filled", 0xe000},
    {"speedometer", "top_speed_24_regular", "top_speed_24_regular", 0xe9e4},
    {"stop", "stop_24_regular", "stop_24_regular", 0xe047},
    {"pause", "pause_24_regular", "pause_48_regular", 0xe034},
    {"table", "table_24_regular", "table_48_regular", 0xe265},
    {"checkCircleFilled", "checkmark_circle_24_filled", "checkmark_circle_48_filled", 0xe86c},
    {"listBullet", "list_24_regular", "text_bullet_list_ltr_24_regular", 0xe896},
    {"star", "star_24_regular", "star_48_regular", 0xe83a},
    {"grid", "grid_24_regular", "grid_28_regular", 0xe8f0},
    {"fitness", "dumbbell_24_regular", "fire_24_regular", 0xeb43},
    {"circle", "circle_24_regular", "circle_48_regular", 0xef4a},
    {"sportscourt", "sport_24_regular", "sport_soccer_24_regular", 0xea32},
    {"globe", "globe_24_regular", "globe_48_regular", 0xe894},
    {"lock", "lock_closed_24_regular", "lock_closed_48_regular", 0xe897},
    {"running", "run_24_regular", "sport_soccer_24_regular", 0xe566},
    {"closeCircle", "dismiss_circle_24_regular", "dismiss_circle_48_regular", 0xe5c9},
    {"share", "share_android_24_regular", "share_ios_48_regular", 0xe80d},
    {"back", "arrow_left_24_regular", "chevron_left_48_regular", 0xe5c4},
    {"starFill", "star_24_filled", "star_48_filled", 0xe838},
    {"flag", "flag_24_regular", "flag_48_regular", 0xe153},
    {"calendar", "calendar_ltr_24_regular", "calendar_ltr_48_regular", 0xe935},
    {"time", "clock_24_regular", "clock_48_regular", 0xe8b5},
    {"export", "share_ios_24_regular", "share_ios_48_regular", 0xe6b8},
    {"helpCircle", "question_circle_24_regular", "question_circle_48_regular", 0xe8fd},
    {"map", "map_24_regular", "map_24_regular", 0xe55b},
    {"bolt", "flash_24_regular", "flash_32_regular", 0xea0b},
    {"flame", "fire_24_regular", "fire_24_regular", 0xef55},
    {"arrowRight", "arrow_right_24_regular", "arrow_right_48_regular", 0xe5c8},
    {"scissors", "cut_24_regular", "cut_48_regular", 0xe14e},
    {"location", "location_24_regular", "location_48_regular", 0xe55f},
    {"autoDetect", "wand_24_regular", "sparkle_48_regular", 0xe663},
    {"handDraw", "hand_draw_24_regular", "pen_48_regular", 0xe746},
    {"more", "more_horizontal_24_regular", "more_horizontal_48_regular", 0xe5d3},
    {"compare", "arrow_swap_24_regular", "arrow_bidirectional_left_right_28_regular", 0xe8d4},
    {"settings", "settings_24_regular", "settings_48_regular", 0xe8b8},
    {"bookmark", "bookmark_24_regular", "bookmark_32_regular", 0xe866},
    {"timer", "timer_24_regular", "timer_48_regular", 0xe425},
    {"circleFill", "circle_24_filled", "circle_48_filled", 0xe061},
};
} // namespace

// Gives the whole table, in its written order, as a list. byName does not go through it but reads
// the array directly.
const QList<Entry>& entries() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The copied entries still point at the table's string literals.
    static const QList<Entry> list(std::begin(kEntries), std::end(kEntries));
    return list;
}

// Finds a row by exact, case-sensitive key. For "refresh", the macOS family gives
// "arrow_sync_24_regular" and every other family value gives the Windows name
// "arrow_clockwise_24_regular"; both carry the fallback 0xe5d5.
KvIcon byName(const QString& getter, KvLook::Family family) {
    // A linear scan from the top, repeated for every getter call; with a table this short no index
    // is kept.
    for (const Entry& e : kEntries)
        if (getter == QLatin1String(e.getter))
            return KvIcon::svg(QLatin1String(family == KvLook::Family::macOS ? e.macos : e.windows), e.fallback);
    // An unknown or empty key ends here with a default-constructed icon and no warning, so a
    // misspelt key shows up only at run time.
    return {};
}

namespace {
// Reads the current look on each call instead of keeping it. Callers that need the picture of a
// particular look, whatever the application shows, use byName with that family.
KvIcon ofLook(const char* getter) { return byName(QLatin1String(getter), KvLook::current().family); }
} // namespace

// Each getter's key must equal a table key letter for letter, so renaming a row means changing its
// getter too.
KvIcon warning() { return ofLook("warning"); }
KvIcon document() { return ofLook("document"); }
// The underscore is there because delete is a C++ keyword; the table key is plain "delete".
KvIcon delete_() { return ofLook("delete"); }
KvIcon copy() { return ofLook("copy"); }
KvIcon edit() { return ofLook("edit"); }
KvIcon eye() { return ofLook("eye"); }
KvIcon play() { return ofLook("play"); }
KvIcon add() { return ofLook("add"); }
KvIcon chevronLeft() { return ofLook("chevronLeft"); }
KvIcon refresh() { return ofLook("refresh"); }
KvIcon wifi() { return ofLook("wifi"); }
KvIcon chevronRight() { return ofLook("chevronRight"); }
KvIcon people() { return ofLook("people"); }
KvIcon link() { return ofLook("link"); }
KvIcon info() { return ofLook("info"); }
KvIcon chart() { return ofLook("chart"); }
// Shares its Windows picture and fallback with time(); only the macOS look tells them apart, with
// an alarm clock here.
KvIcon clock() { return ofLook("clock"); }
KvIcon chevronDown() { return ofLook("chevronDown"); }
KvIcon chevronUp() { return ofLook("chevronUp"); }
KvIcon sort() { return ofLook("sort"); }
KvIcon check() { return ofLook("check"); }
KvIcon download() { return ofLook("download"); }
KvIcon bell() { return ofLook("bell"); }
KvIcon checkCircle() { return ofLook("checkCircle"); }
KvIcon close() { return ofLook("close"); }
KvIcon search() { return ofLook("search"); }
KvIcon textFormat() { return ofLook("textFormat"); }
KvIcon person() { return ofLook("person"); }
KvIcon error() { return ofLook("error"); }
// Filled in the macOS look only: the Windows picture and the fallback glyph are the same as those
// of play().
KvIcon playFilled() { return ofLook("playFilled"); }
KvIcon playCircle() { return ofLook("playCircle"); }
KvIcon errorCircleFilled() { return ofLook("errorCircleFilled"); }
KvIcon speedometer() { return ofLook("speedometer"); }
KvIcon stop() { return ofLook("stop"); }
KvIcon pause() { return ofLook("pause"); }
KvIcon table() { return ofLook("table"); }
// Both looks have a filled SVG, but the fallback 0xe86c is also that of checkCircle(), so the two
// look alike when the glyph is used.
KvIcon checkCircleFilled() { return ofLook("checkCircleFilled"); }
KvIcon listBullet() { return ofLook("listBullet"); }
KvIcon star() { return ofLook("star"); }
KvIcon grid() { return ofLook("grid"); }
KvIcon fitness() { return ofLook("fitness"); }
KvIcon circle() { return ofLook("circle"); }
KvIcon sportscourt() { return ofLook("sportscourt"); }
KvIcon globe() { return ofLook("globe"); }
KvIcon lock() { return ofLook("lock"); }
KvIcon running() { return ofLook("running"); }
KvIcon closeCircle() { return ofLook("closeCircle"); }
KvIcon share() { return ofLook("share"); }
// An arrow in the Windows look, but the same chevron as chevronLeft() in the macOS look.
KvIcon back() { return ofLook("back"); }
KvIcon starFill() { return ofLook("starFill"); }
KvIcon flag() { return ofLook("flag"); }
KvIcon calendar() { return ofLook("calendar"); }
KvIcon time() { return ofLook("time"); }
// Named with an underscore because export is a keyword; the key is "export". In the macOS look it
// shows the same picture as share().
KvIcon export_() { return ofLook("export"); }
KvIcon helpCircle() { return ofLook("helpCircle"); }
KvIcon map() { return ofLook("map"); }
KvIcon bolt() { return ofLook("bolt"); }
// One SVG serves both looks here, and fitness() uses that same picture in the macOS look.
KvIcon flame() { return ofLook("flame"); }
KvIcon arrowRight() { return ofLook("arrowRight"); }
KvIcon scissors() { return ofLook("scissors"); }
KvIcon location() { return ofLook("location"); }
KvIcon autoDetect() { return ofLook("autoDetect"); }
KvIcon handDraw() { return ofLook("handDraw"); }
KvIcon more() { return ofLook("more"); }
KvIcon compare() { return ofLook("compare"); }
KvIcon settings() { return ofLook("settings"); }
KvIcon bookmark() { return ofLook("bookmark"); }
KvIcon timer() { return ofLook("timer"); }
// Unlike the filled play and check icons, this one has its own fallback, 0xe061 against 0xef4a for
// circle(), so filled and outlined stay distinct even as glyphs.
KvIcon circleFill() { return ofLook("circleFill"); }

} // namespace kv::DesktopIcons
