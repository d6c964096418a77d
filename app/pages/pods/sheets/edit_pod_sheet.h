#pragma once
// Edits one pod: name, serial (checked against the registered ones), firmware, GPS module,
// status and location, with the pod's health as it was when the sheet opened. Closes with the
// updated pod.

#include "app/models/pod_model.h"
#include "app/pages/pods/components/pod_serial_form.h"

#include <QCoroTask>
#include <optional>

namespace kv {

class KvDropdownField;
class KvFormField;
class KvIconButton;
class KvLabel;
class KvButton;
class TextController;

class EditPodSheet : public PodSerialForm {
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
    bool isSaving() const { return saving_; }
    KvDropdownField* locationMenu() const { return locationMenu_; }
    KvIconButton* clearSerialButton() const { return clearSerial_; }
    KvButton* saveButton() const { return save_; }
    QString healthBatteryText() const;
    QString healthConnectionText() const;

    QCoro::Task<void> submit();

protected:
    void paintEvent(QPaintEvent*) override;
    QCoro::Task<std::optional<QString>> serialProblem(QString serial) override;
    bool acceptsUnchecked(const QString& serial) const override;

private:
    void setSaving(bool saving);

    PodModel pod_;
    QString status_, location_;
    std::optional<QString> gpsModule_;
    std::optional<QString> startingSerial_;
    bool saving_ = false;
    KvDropdownField* locationMenu_;
    KvIconButton* clearSerial_;
    KvButton* save_;
    KvLabel *battery_, *connection_;
};

} // namespace kv
