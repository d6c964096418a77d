#pragma once

#include "app/providers/display_preferences.h"

namespace kv {

// Whether the desktop sidebar is collapsed: false at first, then the stored
// "desktop_sidebar_collapsed" once read (false when absent). Lives for the whole run.
class SidebarStateNotifier : public StoredPreferenceNotifier<bool> {
public:
    bool build() override;
    // Flips the state at once, then stores it; a failed write keeps the flip for this run.
    QCoro::Task<void> toggle();
};
extern const NotifierProvider<SidebarStateNotifier> sidebarCollapsedProvider;

} // namespace kv
