#pragma once

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QList>

namespace kv {

class KvTileButton;

// What clicking an entry does.
struct AdminMenuEntry {
    enum class Kind { go, push, legal, signOut };
    QString title;
    QString subtitle;
    Kind kind = Kind::push;
    QString target; // the location, or the legal page's address
};

// "/admin/settings": the menu to the platform pages, the shared pages, the legal pages and
// sign-out.
class SettingScreen : public KvWidget {
    Q_OBJECT
public:
    explicit SettingScreen(ProviderContainer& container, QWidget* parent = nullptr);
    static QList<std::pair<QString, QList<AdminMenuEntry>>> sections();
    QList<KvTileButton*> rows() const { return rows_; }

private:
    ProviderContainer& container_;
    QList<KvTileButton*> rows_;
};

// "/admin/profile": the signed-in administrator, password change, about and sign-out.
class AdminProfilePage : public KvWidget {
    Q_OBJECT
public:
    explicit AdminProfilePage(ProviderContainer& container, QWidget* parent = nullptr);
    ~AdminProfilePage() override;
    QString title() const { return title_; }
    QList<KvTileButton*> rows() const { return rows_; }

private:
    void rebuild();
    ProviderContainer& container_;
    QString title_;
    QList<KvTileButton*> rows_;
    ProviderSubscription userWatch_;
};

} // namespace kv
