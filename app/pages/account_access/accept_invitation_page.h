#pragma once
// The page of an invitation link: it reads the invitation (before or after sign-in), says what
// it is and in which state, and lets a signed-in user accept it; a signed-out visitor is sent
// through sign-in and comes back; a user signed in with another address can switch account.

#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kv {

class KvTileButton;
class InvitationPreview;

// The page's sentence for a failed acceptance.
QString acceptFailureText(const QString& failure);

class AcceptInvitationPage : public QWidget {
    Q_OBJECT
public:
    // Signs out through the sign-in state (switch account).
    using SignOut = std::function<QCoro::Task<void>()>;
    AcceptInvitationPage(ProviderContainer& container, QString token, KvNavigator& navigation, SignOut signOut,
                         QWidget* parent = nullptr);
    ~AcceptInvitationPage() override;

    // What the page shows: the panel's title (upper case) and body, empty while loading.
    QString shownTitle() const { return title_; }
    QString shownBody() const { return body_; }
    std::optional<QString> shownError() const { return shownError_; }
    bool isLoading() const { return loadingShown_; }
    bool isBusy() const { return busy_; }
    bool isDone() const { return done_; }
    QList<KvTileButton*> actions() const;
    // The button with this label, or nullptr.
    KvTileButton* action(const QString& label) const;
    int lookups() const { return lookups_; }

private:
    struct LookupKey {
        QString token;
        bool ready = false;
        bool signedIn = false;
        std::optional<QString> userId;
        int retry = 0;
        bool operator==(const LookupKey&) const = default;
    };
    LookupKey currentKey() const;
    void inputsChanged();
    QCoro::Task<void> runLookup(LookupKey key, std::uint64_t generation);
    QCoro::Task<void> runAccept();
    QCoro::Task<void> runSwitch();
    void continueTo(const QString& route);
    void rebuild();

    ProviderContainer& container_;
    QString token_;
    KvNavigator& navigation_;
    SignOut signOut_;
    bool busy_ = false;
    std::optional<QString> error_;
    bool done_ = false;
    int retry_ = 0;
    // The lookup in effect: for which inputs, whether it is done, its result or failure.
    std::optional<LookupKey> key_;
    std::uint64_t generation_ = 0;
    bool lookupDone_ = false;
    std::shared_ptr<InvitationPreview> preview_;
    std::optional<QString> lookupFailure_;
    int lookups_ = 0;

    QString title_, body_;
    std::optional<QString> shownError_;
    bool loadingShown_ = false;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    ProviderSubscription authWatch_;
    ProviderSubscription userWatch_;
};

} // namespace kv
