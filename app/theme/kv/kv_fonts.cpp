/*
 * Registers the design fonts with Qt once and tells which available family serves each design
 * name. The family queries call ensureLoaded first, which fills the single shared State, and then
 * answer from it. Before a QGuiApplication exists nothing is loaded and the answers come from the
 * still empty State, but the next query tries again.
 */
#include "app/theme/kv/kv_fonts.h"

#include "platform/base/asset_folder.h"
#include "platform/base/log_categories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace kv::KvFonts {

namespace {

// An empty family name means that none was found or that loading has not run yet.
struct State {
    bool loaded = false;
    bool barlow = false;
    bool condensed = false;
    QString material;
    QString mono;
    QString sansFallback;
};

State& state() {
    static State s;
    return s;
}

const char* const kMaterialFont = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Adds every .ttf in the folder whose name starts with prefix; returns the families seen.
QStringList addFonts(const QString& dir, const QString& prefix) {
    QStringList families;
    const QDir d(dir);
    for (const QString& name : d.entryList({prefix + QStringLiteral("*.ttf")}, QDir::Files)) {
        const int id = QFontDatabase::addApplicationFont(d.filePath(name));
        // Qt returns -1 for a file it cannot load; such a file is skipped and the others still
        // count.
        if (id >= 0) families << QFontDatabase::applicationFontFamilies(id);
    }
    families.removeDuplicates();
    return families;
}

} // namespace

QString assetsDir() { return applicationAssetsDir(); }

void ensureLoaded() {
    State& s = state();
    if (s.loaded || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // Set before the search, so it runs once even when fonts are missing; files added to the
    // folder later are not picked up.
    s.loaded = true;
    const QString assets = assetsDir();
    if (!assets.isEmpty()) {
        const QString fonts = assets + QStringLiteral("/fonts");
        // The underscore keeps the two sets apart: "Barlow_*.ttf" does not match a file that
        // begins with "BarlowCondensed_".
        s.condensed = addFonts(fonts, QStringLiteral("BarlowCondensed_")).contains(QStringLiteral("Barlow Condensed"));
        s.barlow = addFonts(fonts, QStringLiteral("Barlow_")).contains(QStringLiteral("Barlow"));
    }
    const QStringList all = QFontDatabase::families();
    s.sansFallback = all.contains(QStringLiteral("DejaVu Sans")) ? QStringLiteral("DejaVu Sans") : QString();
    s.mono = all.contains(QStringLiteral("JetBrains Mono")) ? QStringLiteral("JetBrains Mono")
             : all.contains(QStringLiteral("DejaVu Sans Mono")) ? QStringLiteral("DejaVu Sans Mono")
                                                                 : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    // A family Qt already lists is preferred; the font file is registered only when there is none.
    if (all.contains(QStringLiteral("Material Icons"))) {
        s.material = QStringLiteral("Material Icons");
    } else if (QFileInfo::exists(QLatin1String(kMaterialFont))) {
        const int id = QFontDatabase::addApplicationFont(QLatin1String(kMaterialFont));
        if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
            s.material = QFontDatabase::applicationFontFamilies(id).first();
    }
    if (!s.barlow) qCDebug(kvApp) << "[KvFonts] Barlow not found in the asset folder; using" << s.sansFallback;
}

bool barlowLoaded() {
    ensureLoaded();
    return state().barlow;
}

bool barlowCondensedLoaded() {
    ensureLoaded();
    return state().condensed;
}

// "BarlowCondensed" steps down to Barlow when its own faces are missing, and to the fallback sans
// when both are. Names other than the three design names come back unchanged.
QString resolveFamily(const QString& family) {
    ensureLoaded();
    const State& s = state();
    const QString sans = s.barlow ? QStringLiteral("Barlow") : s.sansFallback;
    if (family == QLatin1String("Barlow")) return sans;
    if (family == QLatin1String("BarlowCondensed")) return s.condensed ? QStringLiteral("Barlow Condensed") : sans;
    if (family == QLatin1String("KvMono")) return s.mono;
    return family;
}

QString materialIconFamily() {
    ensureLoaded();
    return state().material;
}

// A point is 1/72 inch, so 16 px at 96 dpi gives 16 * 72 / 96 = 12 points. Without an application
// or a primary screen, 96 dpi is assumed.
double pixelsToPoints(double px) {
    double dpi = 96;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = app->primaryScreen()) dpi = screen->logicalDotsPerInchY();
    return px * 72.0 / dpi;
}

} // namespace kv::KvFonts
