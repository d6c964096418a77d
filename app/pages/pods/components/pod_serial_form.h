#pragma once
// What the add-pod dialog and the edit-pod sheet share: their fields and the check of the
// serial as it is typed.

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <cstdint>
#include <optional>

namespace kv {

class KvDropdownField;
class KvFormField;
class TextController;

// A pod form: name, serial, firmware, GPS module and status. Each edit of the serial checks the
// trimmed text against the registered pods; an answer about an older text is dropped, and
// serialChecked() follows every settled check.
class PodSerialForm : public KvWidget {
    Q_OBJECT
public:
    std::optional<QString> serialError() const { return serialError_; }
    bool isCheckingSerial() const { return checking_; }

    KvFormField* nameField() const { return name_; }
    KvFormField* serialField() const { return serial_; }
    KvFormField* firmwareField() const { return firmware_; }
    KvDropdownField* gpsModuleMenu() const { return gps_; }
    KvDropdownField* statusMenu() const { return statusMenu_; }

signals:
    void serialChecked();

protected:
    PodSerialForm(ProviderContainer& container, QWidget* parent);
    // The error a trimmed, non-empty serial shows; none when it is free.
    virtual QCoro::Task<std::optional<QString>> serialProblem(QString serial) = 0;
    // Whether the trimmed serial is taken as it is, without a check (an empty one always is).
    virtual bool acceptsUnchecked(const QString& serial) const { return serial.isEmpty(); }
    void serialChanged(const QString& text);
    void setSerialError(std::optional<QString> error);
    // Waits until no check runs; false when the form went away meanwhile.
    QCoro::Task<bool> serialSettled();

    ProviderContainer& container_;
    std::optional<QString> serialError_;
    TextController *nameText_ = nullptr, *serialText_ = nullptr, *firmwareText_ = nullptr;
    KvFormField *name_ = nullptr, *serial_ = nullptr, *firmware_ = nullptr;
    KvDropdownField *gps_ = nullptr, *statusMenu_ = nullptr;

private:
    QCoro::Task<void> validateSerial(QString serial, uint64_t check);

    bool checking_ = false;
    uint64_t check_ = 0;
};

} // namespace kv
