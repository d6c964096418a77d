#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"
#include "app/models/user_model.h"

#include <QCoroTask>
#include <QList>
#include <functional>

namespace kv {

class KvButtonBase;
class ProviderContainer;

struct ProfileSidebarItem {
    QString id;
    QString label;
    KvIcon icon;
    bool destructive = false;
    // When set, a click runs it instead of selecting a panel.
    std::function<void()> action{};
};

struct ProfileSidebarSection {
    QString title;
    QList<ProfileSidebarItem> items;
};

// The profile page's sidebar: who is signed in, then every section's entries. Up and Down move
// between entries, Enter or Space chooses one.
class MacOSProfileSidebar : public KvWidget {
    Q_OBJECT
public:
    using Select = std::function<void(const QString& id)>;
    MacOSProfileSidebar(ProviderContainer& container, const UserModel& user, const QString& selectedId, Select onSelect,
                        QWidget* parent = nullptr);

    // "User" when name and surname are both empty.
    static QString displayName(const UserModel& user);
    const QList<ProfileSidebarSection>& sections() const { return sections_; }
    // The tile of an entry id; none for an unknown id.
    KvButtonBase* tile(const QString& id) const;
    void setSelected(const QString& id);
    QString selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<ProfileSidebarSection> buildSections();
    ProviderContainer& container_;
    Select onSelect_;
    QString selected_;
    QList<ProfileSidebarSection> sections_;
    QList<KvButtonBase*> tiles_;
};

// The sign-out confirmation; on SIGN OUT signs out and goes to the welcome page.
QCoro::Task<void> confirmProfileSignOut(QWidget* page, ProviderContainer* container);

} // namespace kv
