#pragma once

#include "app/theme/kv/text_style.h"

#include <QColor>
#include <QSizeF>

class QWidget;

namespace kv {

struct KvThemeData;

// The desktop look: what the desktop pages' two stylings differ in, as one block of tokens.
// The theme manager holds the block in effect (the Windows look unless it is told otherwise)
// with its colours resolved for the theme in effect; widgets read it through KvLook::of.
struct KvLook {
    // The family of controls, panels and pictures: Fluent-like, or the rounded macOS-like ones.
    enum class Family { windows, macOS };
    Family family = Family::windows;

    QColor stroke;    // card and panel borders
    QColor hover;     // hover fill of rows, cards and buttons
    QColor selection; // fill of the selected row
    QColor panelFill; // side panels under their content
    QColor error;     // destructive text and icons
    QColor sidebarLine; // the line between the sidebar and the content
    double strokeWidth = 1;
    double radius = 4;        // corners of hoverable rows, cards and panels
    double itemRadius = 4;    // corners of the sidebar's logo and rows
    int rowHeight = 36;       // a sidebar row
    int spacing = 24;         // outer spacing of a page
    int hoverMs = 83;         // hover fade
    double controlText = 14;  // label size of buttons and menus
    int controlHeight = 32;   // toolbar buttons
    int toolbarHeight = 48;
    double toolbarTitleText = 15;
    int sidePanelSize = 320;  // width of a details side panel
    int sidebarMaxWidth = 320; // widest a filter sidebar grows
    int spinnerSize = 28;     // a page's loading spinner
    bool buttonIcons = true;  // text buttons carry an icon
    bool commandShortcuts = false; // shortcuts take the Command key alone (Ctrl is also taken otherwise)
    double halfBatteryFill = 0.7; // the battery picture from 50 % (the rounded set has no half picture)
    TextStyle caption;        // section captions

    int titleBarHeight = 32;
    QSizeF switchSize{36, 18};

    // Window widths from which optional parts show: a list beside a details view (narrow), a
    // filter sidebar or an extra column (medium), a details side panel (wide), a record page's
    // context column (context).
    struct Breakpoints {
        int narrow = 640, medium = 1008, wide = 1366, context = 1366;
    } breakpoints;

    bool isMacOS() const { return family == Family::macOS; }

    // The two looks with their colours for theme.
    static KvLook windows(const KvThemeData& theme);
    static KvLook macOS(const KvThemeData& theme);
    static KvLook forFamily(Family family, const KvThemeData& theme);

    // The look at widget: its theme manager's; without one, the application window's manager's;
    // without that, the Windows look over the dark theme.
    static const KvLook& of(const QWidget* widget);
    // The application's look (as of(nullptr)).
    static const KvLook& current() { return of(nullptr); }
};

} // namespace kv
