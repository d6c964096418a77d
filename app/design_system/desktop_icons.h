#pragma once

#include "app/design_system/kv_icon.h"
#include "app/theme/kv/kv_look.h"

#include <QList>
#include <QString>

namespace kv {

// The desktop pages' icons: the Windows look's Fluent icons, or the thinner, rounded pictures
// of the macOS look. Each getter gives the picture of the application's look (KvLook::current).
namespace DesktopIcons {

struct Entry {
    const char* getter{};
    const char* windows{}; // SVG file of the Windows look
    const char* macos{};   // SVG file of the macOS look
    char32_t fallback{};   // Material glyph when the SVG files are absent
};
const QList<Entry>& entries();
KvIcon byName(const QString& getter, KvLook::Family family);

KvIcon warning();
KvIcon document();
KvIcon delete_();
KvIcon copy();
KvIcon edit();
KvIcon eye();
KvIcon play();
KvIcon add();
KvIcon chevronLeft();
KvIcon refresh();
KvIcon wifi();
KvIcon chevronRight();
KvIcon people();
KvIcon link();
KvIcon info();
KvIcon chart();
KvIcon clock();
KvIcon chevronDown();
KvIcon chevronUp();
KvIcon sort();
KvIcon check();
KvIcon download();
KvIcon bell();
KvIcon checkCircle();
KvIcon close();
KvIcon search();
KvIcon textFormat();
KvIcon person();
KvIcon error();
KvIcon playFilled();
KvIcon playCircle();
KvIcon errorCircleFilled();
KvIcon speedometer();
KvIcon stop();
KvIcon pause();
KvIcon table();
KvIcon checkCircleFilled();
KvIcon listBullet();
KvIcon star();
KvIcon grid();
KvIcon fitness();
KvIcon circle();
KvIcon sportscourt();
KvIcon globe();
KvIcon lock();
KvIcon running();
KvIcon closeCircle();
KvIcon share();
KvIcon back();
KvIcon starFill();
KvIcon flag();
KvIcon calendar();
KvIcon time();
KvIcon export_();
KvIcon helpCircle();
KvIcon map();
KvIcon bolt();
KvIcon flame();
KvIcon arrowRight();
KvIcon scissors();
KvIcon location();
KvIcon autoDetect();
KvIcon handDraw();
KvIcon more();
KvIcon compare();
KvIcon settings();
KvIcon bookmark();
KvIcon timer();
KvIcon circleFill();

} // namespace DesktopIcons
} // namespace kv
