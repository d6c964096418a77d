#pragma once
// Registers a pod by hand: name, optional serial (checked against the registered ones) and
// firmware, GPS module type and initial status. A modal dialog that a click outside leaves open.

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

namespace kv {

class KvDropdownField;
class KvFormField;
class KvButton;
class TextController;

class MacOSAddPodDialog : public KvWidget {
    Q_OBJECT
public:
    MacOSAddPodDialog(ProviderContainer& container, QWidget* messageContext, QWidget* parent = nullptr);
    ~MacOSAddPodDialog() override;

    // Opens the dialog over context; completes when it closes.
    static QCoro::Task<void> show(QWidget* context, ProviderContainer& container);

    static const QStringList& statusOptions();
    // The status dot's colour: green, grey or orange.
    static QColor statusColor(const QString& status);

    QString status() const { return status_; }
    std::optional<QString> gpsModuleType() const { return gpsModule_; }
    std::optional<QString> serialError() const { return serialError_; }
    std::optional<QString> nameError() const { return nameError_; }
    bool isSubmitting() const { return submitting_; }
    bool isCheckingSerial() const { return checking_; }

    KvFormField* nameField() const { return name_; }
    KvFormField* serialField() const { return serial_; }
    KvFormField* firmwareField() const { return firmware_; }
    KvDropdownField* gpsModuleMenu() const { return gps_; }
    KvDropdownField* statusMenu() const { return statusMenu_; }
    KvButton* addButton() const { return add_; }

    QCoro::Task<void> submit();

signals:
    void serialChecked();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void validateName();
    void serialChanged(const QString& text);
    QCoro::Task<void> validateSerial(QString serial, uint64_t check);
    void setSerialError(std::optional<QString> error);
    void setSubmitting(bool submitting);

    ProviderContainer& container_;
    QPointer<QWidget> messageContext_;
    QString status_ = QStringLiteral("active");
    std::optional<QString> gpsModule_;
    std::optional<QString> serialError_, nameError_;
    bool submitting_ = false;
    bool checking_ = false;
    uint64_t check_ = 0;
    TextController *nameText_, *serialText_, *firmwareText_;
    KvFormField *name_, *serial_, *firmware_;
    KvDropdownField *gps_, *statusMenu_;
    KvButton* add_;
};

} // namespace kv
