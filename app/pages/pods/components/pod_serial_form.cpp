/*
 * Checks the serial after each edit and lets a caller wait for the outcome. Each edit takes a new
 * number from check_, and an answer counts only while its number is the latest, so answers may
 * arrive in any order.
 */
#include "app/pages/pods/components/pod_serial_form.h"

#include "app/components/kv_form_field.h"
#include "platform/base/task_guard.h"

#include <QCoroSignal>
#include <QPointer>

namespace kv {

PodSerialForm::PodSerialForm(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {}

void PodSerialForm::setSerialError(std::optional<QString> error) {
    serialError_ = std::move(error);
    serial_->setErrorText(serialError_);
}

void PodSerialForm::serialChanged(const QString& text) {
    const QString serial = text.trimmed();
    // Raised before the early return too, so that emptying the field also outdates a running
    // check. After two quick edits, answer 1 finds check_ at 2 and is dropped.
    const uint64_t check = ++check_;
    if (acceptsUnchecked(serial)) {
        checking_ = false;
        setSerialError(std::nullopt);
        emit serialChecked();
        return;
    }
    checking_ = true;
    spawn(validateSerial(serial, check), "PodSerialForm.validateSerial");
}

QCoro::Task<void> PodSerialForm::validateSerial(QString serial, uint64_t check) {
    QPointer<PodSerialForm> self(this);
    auto asked = serialProblem(serial);
    std::optional<QString> problem = co_await std::move(asked);
    // The form may be gone after the wait, so self is tested before the member check_ is read.
    if (!self || check != check_) co_return;
    checking_ = false;
    setSerialError(std::move(problem));
    emit serialChecked();
}

QCoro::Task<bool> PodSerialForm::serialSettled() {
    QPointer<PodSerialForm> self(this);
    // A loop, since a new edit may have started another check by the time this resumes.
    while (checking_) {
        co_await qCoro(this, &PodSerialForm::serialChecked);
        if (!self) co_return false;
    }
    co_return true;
}

} // namespace kv
