#pragma once

#include "app/components/kv_panel.h"
#include "platform/state/provider.h"

namespace kv {

class KvLabel;
class ProfileOptionRow;

// The profile's "appearance" panel: the theme mode and, in development builds, a preview of
// the other desktop styling.
class AppearancePanel : public KvPanel {
    Q_OBJECT
public:
    explicit AppearancePanel(ProviderContainer& container, QWidget* parent = nullptr);
    ~AppearancePanel() override;
    // LIGHT, DARK, SYSTEM.
    ProfileOptionRow* themeRow() const { return themes_; }
    // AUTO, MACOS, WINDOWS; none outside development builds.
    ProfileOptionRow* styleRow() const { return styles_; }
    // "Using … styling", none while no override is in force.
    QString overrideNote() const;

private:
    void sync();

    ProviderContainer& container_;
    ProfileOptionRow* themes_;
    ProfileOptionRow* styles_ = nullptr;
    QWidget* note_ = nullptr;
    KvLabel* noteText_ = nullptr;
    ProviderSubscription themeWatch_, overrideWatch_, activeWatch_, effectiveWatch_;
};

} // namespace kv
