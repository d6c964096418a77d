#pragma once

#include "app/components/kv_panel.h"
#include "app/pages/profile/components/sports_selection.h"
#include "platform/state/provider.h"

#include <QCoroTask>

class QVBoxLayout;

namespace kv {

class KvButton;

// The profile's "sports" panel: the preferred sports as chips, saved with SAVE once edited. It
// takes the stored selection after its first frame and follows later loads until edited.
class SportsPanel : public KvPanel {
    Q_OBJECT
public:
    explicit SportsPanel(ProviderContainer& container, QWidget* parent = nullptr);
    ~SportsPanel() override;

    const SportsSelection& selection() const { return selection_; }
    SportsChooser* chooser() const { return chooser_; }
    KvButton* saveButton() const { return save_; }
    // "loading", "error", "empty" or "chips"
    QString bodyState() const { return bodyState_; }
    QCoro::Task<void> save();

protected:
    void showEvent(QShowEvent*) override;

private:
    void showOptions();
    void syncSave();

    ProviderContainer& container_;
    SportsSelection selection_;
    QWidget* body_;
    QVBoxLayout* bodyColumn_;
    QWidget* shown_ = nullptr;
    SportsChooser* chooser_ = nullptr;
    KvButton* save_;
    QString bodyState_;
    ProviderSubscription optionsWatch_, preferredWatch_;
};

} // namespace kv
