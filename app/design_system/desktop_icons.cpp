#include "app/design_system/desktop_icons.h"

namespace kv::DesktopIcons {

namespace {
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

const QList<Entry>& entries() {
    static const QList<Entry> list(std::begin(kEntries), std::end(kEntries));
    return list;
}

KvIcon byName(const QString& getter, bool macOS) {
    for (const Entry& e : kEntries)
        if (getter == QLatin1String(e.getter)) return KvIcon::svg(QLatin1String(macOS ? e.macos : e.windows), e.fallback);
    return {};
}

KvIcon warning(bool macOS) { return byName(QStringLiteral("warning"), macOS); }
KvIcon document(bool macOS) { return byName(QStringLiteral("document"), macOS); }
KvIcon delete_(bool macOS) { return byName(QStringLiteral("delete"), macOS); }
KvIcon copy(bool macOS) { return byName(QStringLiteral("copy"), macOS); }
KvIcon edit(bool macOS) { return byName(QStringLiteral("edit"), macOS); }
KvIcon eye(bool macOS) { return byName(QStringLiteral("eye"), macOS); }
KvIcon play(bool macOS) { return byName(QStringLiteral("play"), macOS); }
KvIcon add(bool macOS) { return byName(QStringLiteral("add"), macOS); }
KvIcon chevronLeft(bool macOS) { return byName(QStringLiteral("chevronLeft"), macOS); }
KvIcon refresh(bool macOS) { return byName(QStringLiteral("refresh"), macOS); }
KvIcon wifi(bool macOS) { return byName(QStringLiteral("wifi"), macOS); }
KvIcon chevronRight(bool macOS) { return byName(QStringLiteral("chevronRight"), macOS); }
KvIcon people(bool macOS) { return byName(QStringLiteral("people"), macOS); }
KvIcon link(bool macOS) { return byName(QStringLiteral("link"), macOS); }
KvIcon info(bool macOS) { return byName(QStringLiteral("info"), macOS); }
KvIcon chart(bool macOS) { return byName(QStringLiteral("chart"), macOS); }
KvIcon clock(bool macOS) { return byName(QStringLiteral("clock"), macOS); }
KvIcon chevronDown(bool macOS) { return byName(QStringLiteral("chevronDown"), macOS); }
KvIcon chevronUp(bool macOS) { return byName(QStringLiteral("chevronUp"), macOS); }
KvIcon sort(bool macOS) { return byName(QStringLiteral("sort"), macOS); }
KvIcon check(bool macOS) { return byName(QStringLiteral("check"), macOS); }
KvIcon download(bool macOS) { return byName(QStringLiteral("download"), macOS); }
KvIcon bell(bool macOS) { return byName(QStringLiteral("bell"), macOS); }
KvIcon checkCircle(bool macOS) { return byName(QStringLiteral("checkCircle"), macOS); }
KvIcon close(bool macOS) { return byName(QStringLiteral("close"), macOS); }
KvIcon search(bool macOS) { return byName(QStringLiteral("search"), macOS); }
KvIcon textFormat(bool macOS) { return byName(QStringLiteral("textFormat"), macOS); }
KvIcon person(bool macOS) { return byName(QStringLiteral("person"), macOS); }
KvIcon error(bool macOS) { return byName(QStringLiteral("error"), macOS); }
KvIcon playFilled(bool macOS) { return byName(QStringLiteral("playFilled"), macOS); }
KvIcon playCircle(bool macOS) { return byName(QStringLiteral("playCircle"), macOS); }
KvIcon errorCircleFilled(bool macOS) { return byName(QStringLiteral("errorCircleFilled"), macOS); }
KvIcon speedometer(bool macOS) { return byName(QStringLiteral("speedometer"), macOS); }
KvIcon stop(bool macOS) { return byName(QStringLiteral("stop"), macOS); }
KvIcon pause(bool macOS) { return byName(QStringLiteral("pause"), macOS); }
KvIcon table(bool macOS) { return byName(QStringLiteral("table"), macOS); }
KvIcon checkCircleFilled(bool macOS) { return byName(QStringLiteral("checkCircleFilled"), macOS); }
KvIcon listBullet(bool macOS) { return byName(QStringLiteral("listBullet"), macOS); }
KvIcon star(bool macOS) { return byName(QStringLiteral("star"), macOS); }
KvIcon grid(bool macOS) { return byName(QStringLiteral("grid"), macOS); }
KvIcon fitness(bool macOS) { return byName(QStringLiteral("fitness"), macOS); }
KvIcon circle(bool macOS) { return byName(QStringLiteral("circle"), macOS); }
KvIcon sportscourt(bool macOS) { return byName(QStringLiteral("sportscourt"), macOS); }
KvIcon globe(bool macOS) { return byName(QStringLiteral("globe"), macOS); }
KvIcon lock(bool macOS) { return byName(QStringLiteral("lock"), macOS); }
KvIcon running(bool macOS) { return byName(QStringLiteral("running"), macOS); }
KvIcon closeCircle(bool macOS) { return byName(QStringLiteral("closeCircle"), macOS); }
KvIcon share(bool macOS) { return byName(QStringLiteral("share"), macOS); }
KvIcon back(bool macOS) { return byName(QStringLiteral("back"), macOS); }
KvIcon starFill(bool macOS) { return byName(QStringLiteral("starFill"), macOS); }
KvIcon flag(bool macOS) { return byName(QStringLiteral("flag"), macOS); }
KvIcon calendar(bool macOS) { return byName(QStringLiteral("calendar"), macOS); }
KvIcon time(bool macOS) { return byName(QStringLiteral("time"), macOS); }
KvIcon export_(bool macOS) { return byName(QStringLiteral("export"), macOS); }
KvIcon helpCircle(bool macOS) { return byName(QStringLiteral("helpCircle"), macOS); }
KvIcon map(bool macOS) { return byName(QStringLiteral("map"), macOS); }
KvIcon bolt(bool macOS) { return byName(QStringLiteral("bolt"), macOS); }
KvIcon flame(bool macOS) { return byName(QStringLiteral("flame"), macOS); }
KvIcon arrowRight(bool macOS) { return byName(QStringLiteral("arrowRight"), macOS); }
KvIcon scissors(bool macOS) { return byName(QStringLiteral("scissors"), macOS); }
KvIcon location(bool macOS) { return byName(QStringLiteral("location"), macOS); }
KvIcon autoDetect(bool macOS) { return byName(QStringLiteral("autoDetect"), macOS); }
KvIcon handDraw(bool macOS) { return byName(QStringLiteral("handDraw"), macOS); }
KvIcon more(bool macOS) { return byName(QStringLiteral("more"), macOS); }
KvIcon compare(bool macOS) { return byName(QStringLiteral("compare"), macOS); }
KvIcon settings(bool macOS) { return byName(QStringLiteral("settings"), macOS); }
KvIcon bookmark(bool macOS) { return byName(QStringLiteral("bookmark"), macOS); }
KvIcon timer(bool macOS) { return byName(QStringLiteral("timer"), macOS); }
KvIcon circleFill(bool macOS) { return byName(QStringLiteral("circleFill"), macOS); }

} // namespace kv::DesktopIcons
