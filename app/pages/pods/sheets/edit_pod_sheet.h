#pragma once
// Edits one pod: name, serial (checked against the registered ones), firmware, GPS module,
// status and location, with the pod's health as it was when the sheet opened. Closes with the
// updated pod.

#include "app/design_system/kv_widget.h"
#include "app/models/pod_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <optional>

namespace kv {

class KvDropdownField;
class KvFormField;
class KvIconButton;
class KvLabel;
class KvButton;
class TextController;

class EditPodSheet : public KvWidget {
    Q_OBJECT
public:
    EditPodSheet(ProviderContainer& container, PodModel pod, QWidget* parent = nullptr);
    ~EditPodSheet() override;

    static const QStringList& statusOptions();
    static const QStringList& locationOptions();
    static const QStringList& gpsModuleOptions();
    // "Active", "In Use", …; another value shows as itself (a status with its first letter raised).
    static QString statusLabel(const QString& status);
    static QString locationLabel(const QString& location);
    // Each word's first letter in upper case, as the name fields write it while typing.
    static QString capitaliseWords(const QString& text);
    // Shows in the field the text its controller holds, once the edit being reported is over.
    static void showControllerText(KvFormField* field);
    static std::optional<QString> validateName(const std::optional<QString>& name);

    QString selectedStatus() const { return status_; }
    QString selectedLocation() const { return location_; }
    std::optional<QString> serialError() const { return serialError_; }
    bool isSaving() const { return saving_; }
    bool isCheckingSerial() const { return checking_; }

    KvFormField* nameField() const { return name_; }
    KvFormField* serialField() const { return serial_; }
    KvFormField* firmwareField() const { return firmware_; }
    KvDropdownField* gpsModuleMenu() const { return gps_; }
    KvDropdownField* statusMenu() const { return statusMenu_; }
    KvDropdownField* locationMenu() const { return locationMenu_; }
    KvIconButton* clearSerialButton() const { return clearSerial_; }
    KvButton* saveButton() const { return save_; }
    QString healthBatteryText() const;
    QString healthConnectionText() const;

    QCoro::Task<void> submit();

signals:
    void serialChecked();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void serialChanged(const QString& text);
    QCoro::Task<void> validateSerial(QString serial, uint64_t check);
    void setSerialError(std::optional<QString> error);
    void setSaving(bool saving);

    ProviderContainer& container_;
    PodModel pod_;
    QString status_, location_;
    std::optional<QString> gpsModule_;
    std::optional<QString> serialError_;
    std::optional<QString> startingSerial_;
    bool saving_ = false;
    bool checking_ = false;
    uint64_t check_ = 0;
    TextController *nameText_, *serialText_, *firmwareText_;
    KvFormField *name_, *serial_, *firmware_;
    KvDropdownField *gps_, *statusMenu_, *locationMenu_;
    KvIconButton* clearSerial_;
    KvButton* save_;
    KvLabel *battery_, *connection_;
};

} // namespace kv
