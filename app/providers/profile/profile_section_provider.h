#pragma once

#include "platform/state/provider.h"

#include <QString>

namespace kv {

// The panel id the profile page shows: "general" when first read; dropped with the last watcher.
class ProfileSelectedSection : public Notifier<QString> {
public:
    QString build() override { return QStringLiteral("general"); }
    void select(const QString& id) { setState(id); }
};
extern const NotifierProvider<ProfileSelectedSection> profileSelectedSectionProvider;

} // namespace kv
