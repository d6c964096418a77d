#pragma once

#include "app/design_system/kv_icon.h"

#include <QList>
#include <QString>

namespace kv {

// The desktop pages' icons: the Windows look's Fluent icons, or the thinner, rounded pictures
// of the macOS look. Each getter takes whether the macOS look is on (useMacOSStylingProvider).
namespace DesktopIcons {

struct Entry {
    const char* getter{};
    const char* windows{}; // SVG file of the Windows look
    const char* macos{};   // SVG file of the macOS look
    char32_t fallback{};   // Material glyph when the SVG files are absent
};
const QList<Entry>& entries();
KvIcon byName(const QString& getter, bool macOS);

KvIcon warning(bool macOS = false);
KvIcon document(bool macOS = false);
KvIcon delete_(bool macOS = false);
KvIcon copy(bool macOS = false);
KvIcon edit(bool macOS = false);
KvIcon eye(bool macOS = false);
KvIcon play(bool macOS = false);
KvIcon add(bool macOS = false);
KvIcon chevronLeft(bool macOS = false);
KvIcon refresh(bool macOS = false);
KvIcon wifi(bool macOS = false);
KvIcon chevronRight(bool macOS = false);
KvIcon people(bool macOS = false);
KvIcon link(bool macOS = false);
KvIcon info(bool macOS = false);
KvIcon chart(bool macOS = false);
KvIcon clock(bool macOS = false);
KvIcon chevronDown(bool macOS = false);
KvIcon chevronUp(bool macOS = false);
KvIcon sort(bool macOS = false);
KvIcon check(bool macOS = false);
KvIcon download(bool macOS = false);
KvIcon bell(bool macOS = false);
KvIcon checkCircle(bool macOS = false);
KvIcon close(bool macOS = false);
KvIcon search(bool macOS = false);
KvIcon textFormat(bool macOS = false);
KvIcon person(bool macOS = false);
KvIcon error(bool macOS = false);
KvIcon playFilled(bool macOS = false);
KvIcon playCircle(bool macOS = false);
KvIcon errorCircleFilled(bool macOS = false);
KvIcon speedometer(bool macOS = false);
KvIcon stop(bool macOS = false);
KvIcon pause(bool macOS = false);
KvIcon table(bool macOS = false);
KvIcon checkCircleFilled(bool macOS = false);
KvIcon listBullet(bool macOS = false);
KvIcon star(bool macOS = false);
KvIcon grid(bool macOS = false);
KvIcon fitness(bool macOS = false);
KvIcon circle(bool macOS = false);
KvIcon sportscourt(bool macOS = false);
KvIcon globe(bool macOS = false);
KvIcon lock(bool macOS = false);
KvIcon running(bool macOS = false);
KvIcon closeCircle(bool macOS = false);
KvIcon share(bool macOS = false);
KvIcon back(bool macOS = false);
KvIcon starFill(bool macOS = false);
KvIcon flag(bool macOS = false);
KvIcon calendar(bool macOS = false);
KvIcon time(bool macOS = false);
KvIcon export_(bool macOS = false);
KvIcon helpCircle(bool macOS = false);
KvIcon map(bool macOS = false);
KvIcon bolt(bool macOS = false);
KvIcon flame(bool macOS = false);
KvIcon arrowRight(bool macOS = false);
KvIcon scissors(bool macOS = false);
KvIcon location(bool macOS = false);
KvIcon autoDetect(bool macOS = false);
KvIcon handDraw(bool macOS = false);
KvIcon more(bool macOS = false);
KvIcon compare(bool macOS = false);
KvIcon settings(bool macOS = false);
KvIcon bookmark(bool macOS = false);
KvIcon timer(bool macOS = false);
KvIcon circleFill(bool macOS = false);

} // namespace DesktopIcons
} // namespace kv
