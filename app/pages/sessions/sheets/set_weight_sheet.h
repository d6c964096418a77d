#pragma once

#include "app/components/analytics/analytics_momentum_card.h"
#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

class QVBoxLayout;

namespace kv {

class KvFormField;
class KvLabel;
class KvButton;
class TextController;

// The sheet in which the coach sets a player's weight; saving stores it on the player and the
// momentum it gives (weight x the row's top speed) on that one session-data row.
class SetWeightSheet : public KvWidget {
    Q_OBJECT
public:
    SetWeightSheet(ProviderContainer& container, SetWeightRequest request, bool showHandle, QWidget* parent = nullptr);
    ~SetWeightSheet() override;

    // A dialog at most 420 wide on desktop windows, else a bottom sheet with a handle. Ends with
    // the momentum stored, or nothing when closed otherwise.
    static QCoro::Task<std::optional<double>> open(QWidget* context, ProviderContainer& container, SetWeightRequest request);

    // The first message that applies to the field's text, or none when it is a valid weight.
    static std::optional<QString> validateWeight(const QString& text);
    // weight x the top speed when both are above 0.
    std::optional<double> calculateMomentum(double weight) const;

    const SetWeightRequest& request() const { return request_; }
    KvFormField* weightField() const { return field_; }
    KvButton* saveButton() const { return save_; }
    // The calculated-momentum card; null while the text gives no momentum.
    QWidget* momentumCard() const { return momentumCard_; }
    bool isSaving() const { return saving_; }
    void handleSave();

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void showEvent(QShowEvent*) override;

private:
    static QCoro::Task<void> save(QPointer<SetWeightSheet> self, double weight, double momentum);
    void updateMomentumCard();
    bool isOpen() const;
    ProviderContainer& container_;
    SetWeightRequest request_;
    bool showHandle_;
    bool saving_ = false;
    bool focused_ = false;
    TextController* text_;
    KvFormField* field_;
    QWidget* momentumSlot_;
    QWidget* momentumCard_ = nullptr;
    KvButton* save_;
};

} // namespace kv
