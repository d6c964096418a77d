#pragma once
// The full-screen page that makes a new coach-managed player and puts them on one team.

#include "app/pages/players/forms/player_form_page.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace kv {

class KvButton;
class PlayerFieldSet;

class CreatePlayerFormPage : public PlayerFormPage {
    Q_OBJECT
public:
    CreatePlayerFormPage(ProviderContainer& container, QString teamId, QWidget* parent = nullptr);
    ~CreatePlayerFormPage() override;

    PlayerFieldSet* fields() const { return fields_; }
    KvButton* createButton() const { return create_; }
    KvButton* cancelButton() const { return cancel_; }
    // "Create Player": checks, sends, reports; a failure keeps every input.
    QCoro::Task<void> submit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showBusy(bool busy);

    ProviderContainer& container_;
    QString teamId_;
    PlayerFieldSet* fields_;
    KvButton* create_;
    KvButton* cancel_;
    std::vector<ProviderSubscription> subs_;
};

} // namespace kv
