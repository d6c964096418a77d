#pragma once

#include "app/design_system/kv_widget.h"
#include "app/pages/profile/components/sports_selection.h"
#include "platform/state/provider.h"

#include <QCoroTask>

class QVBoxLayout;

namespace kv {

class KvButton;

// "/profile/preferred-sports": the preferred sports as chips with Save in the bar and at the
// bottom once edited. Takes the stored selection after its first frame only.
class PreferredSportsPage : public KvWidget {
    Q_OBJECT
public:
    explicit PreferredSportsPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~PreferredSportsPage() override;

    const SportsSelection& selection() const { return selection_; }
    SportsChooser* chooser() const { return chooser_; }
    KvButton* barSave() const { return barSave_; }
    KvButton* bottomSave() const { return bottomSave_; }
    KvButton* retryButton() const { return retry_; }
    // "loading", "error", "empty" or "chips"
    QString bodyState() const { return bodyState_; }
    QCoro::Task<void> save();

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void showOptions();
    void syncSave();

    ProviderContainer& container_;
    SportsSelection selection_;
    QVBoxLayout* bodyColumn_;
    QWidget* shown_ = nullptr;
    SportsChooser* chooser_ = nullptr;
    KvButton* retry_ = nullptr;
    KvButton* barSave_;
    QWidget* bottomBar_;
    KvButton* bottomSave_;
    QString bodyState_;
    ProviderSubscription optionsWatch_, preferredKeep_;
};

} // namespace kv
