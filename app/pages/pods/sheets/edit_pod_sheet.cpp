/*
 * Builds the form for editing one pod, checks what was typed and sends the changes through the pod
 * provider. The constructor copies the pod into text controllers and plain members; the fields
 * write the user's edits back to those, so submit reads its values from them and not from the
 * widgets. Serial changes go to the shared serial form base, which this class supplies with two
 * answers: which serials need no check, and whether a serial is taken. Submit waits for that check
 * to settle before it sends anything. A successful update closes the sheet with the updated pod,
 * while a failed one leaves it open with the entered text.
 */
#include "app/pages/pods/sheets/edit_pod_sheet.h"

#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/text_controller.h"
#include "app/design_system/adaptive_window.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/pods/components/pod_display.h"
#include "app/providers/pods/pods_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

// Turns blank input into nullopt, so an emptied field is not sent as an empty string: " v1.2 "
// gives "v1.2", and "   " gives nullopt.
std::optional<QString> editTrimmedOrNone(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

// These are the stored values, not the display texts. The menu labels are built in the same order,
// so a menu index maps straight back to an entry here; reordering is harmless only while both come
// from this list.
const QStringList& EditPodSheet::statusOptions() {
    static const QStringList o{QStringLiteral("active"), QStringLiteral("inactive"), QStringLiteral("maintenance")};
    return o;
}
const QStringList& EditPodSheet::locationOptions() {
    static const QStringList o{QStringLiteral("in_use"), QStringLiteral("storage"), QStringLiteral("maintenance")};
    return o;
}
// Unlike the status and location lists, these entries are shown as they stand, so changing one
// changes both the menu text and the value that is saved.
const QStringList& EditPodSheet::gpsModuleOptions() {
    static const QStringList o{QStringLiteral("GPS"), QStringLiteral("GNSS"), QStringLiteral("Multi-Band"), QStringLiteral("RTK"),
                               QStringLiteral("Unknown")};
    return o;
}

// The empty check must come first, because status[0] needs at least one character. Unknown values
// work too: "retired" becomes "Retired".
QString EditPodSheet::statusLabel(const QString& status) {
    if (status.isEmpty()) return status;
    return status[0].toUpper() + status.mid(1);
}

// A value outside the known three is returned unchanged.
QString EditPodSheet::locationLabel(const QString& location) {
    if (location == QLatin1String("in_use")) return QStringLiteral("In Use");
    if (location == QLatin1String("storage")) return QStringLiteral("Storage");
    if (location == QLatin1String("maintenance")) return QStringLiteral("Maintenance");
    return location;
}

// Raises only a letter at the start or right after whitespace and leaves the rest alone: "pod-one
// a1" becomes "Pod-one A1". Running it on its own result changes nothing, which the name handler
// relies on to come to rest.
QString EditPodSheet::capitaliseWords(const QString& text) {
    QString out = text;
    for (int i = 0; i < out.size(); ++i)
        if (out[i].isLetter() && (i == 0 || out[i - 1].isSpace())) out[i] = out[i].toUpper();
    return out;
}

// Brings the line edit in step with its controller on the next pass of the event loop. The field
// is the timer's context object, so the callback is dropped if the field is destroyed first.
void EditPodSheet::showControllerText(KvFormField* field) {
    // A field does not follow its text changed while it reports the user's own edit: it is told
    // once that edit is over.
    QTimer::singleShot(0, field, [field] {
        auto* line = qobject_cast<QLineEdit*>(field->editor());
        // The comparison avoids a needless setText, which would move the cursor to the end and
        // clear the undo history.
        if (line && line->text() != field->controller()->text()) line->setText(field->controller()->text());
    });
}

// Returns the error text, or nullopt when the name is acceptable. Length is measured after
// trimming, so " A " counts as one character and is refused, while "A1" passes.
std::optional<QString> EditPodSheet::validateName(const std::optional<QString>& name) {
    const QString t = name.value_or(QString()).trimmed();
    if (t.isEmpty()) return QStringLiteral("Pod name is required");
    if (t.size() < 2) return QStringLiteral("Name must be at least 2 characters");
    return std::nullopt;
}

EditPodSheet::EditPodSheet(ProviderContainer& container, PodModel pod, QWidget* parent)
    : PodSerialForm(container, parent), pod_(std::move(pod)) {
    setObjectName(QStringLiteral("EditPodSheet"));
    // The fallbacks are real values and not just display: a pod without a status or location is
    // saved as "active" or "storage" even if the menus are never touched.
    status_ = pod_.status.value_or(QStringLiteral("active"));
    location_ = pod_.location.value_or(QStringLiteral("storage"));
    gpsModule_ = pod_.gpsModuleType;
    // Kept apart from the editable text so that acceptsUnchecked can still recognise the pod's own
    // serial after the user has typed something else and come back to it.
    startingSerial_ = pod_.deviceSerial;
    // The controllers must exist before the fields below, whose options carry the pointers.
    nameText_ = new TextController(pod_.name.value_or(QString()), this);
    serialText_ = new TextController(pod_.deviceSerial.value_or(QString()), this);
    firmwareText_ = new TextController(pod_.firmwareVersion.value_or(QString()), this);

    QVBoxLayout* v = podSheetColumn(this, parent);
    auto* header = new QHBoxLayout();
    header->addWidget(new KvLabel(QStringLiteral("Edit Pod"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::ink, this), 1);
    auto* close = new KvIconButton(DesktopIcons::close(), QStringLiteral("Close"), 20, KvColor::inkMuted, this);
    close->setObjectName(QStringLiteral("editPodClose"));
    // Closes without a result, unlike a successful save, which passes the updated pod along.
    connect(close, &KvIconButton::tapped, this, [this] { closeRouteOf(this); });
    header->addWidget(close);
    v->addLayout(header);

    auto* form = new QWidget();
    auto* f = new QVBoxLayout(form);
    f->setContentsMargins(0, 0, 4, 0);
    f->setSpacing(14);
    // The card appears only for a pod that has an id, and shows its first eight characters:
    // "3f2a9c41-77d0" reads "ID: 3f2a9c41...".
    if (pod_.id) {
        auto* idCard = new PodTintBox(KvColor::raised, 1.0, 0, 8, form);
        auto* ih = new QHBoxLayout(idCard);
        ih->setContentsMargins(12, 8, 12, 8);
        ih->addWidget(new PodIconView(podIcons::fingerprint(), 16, KvColor::inkMuted, idCard));
        auto* id = new KvLabel(QStringLiteral("ID: ") + pod_.id->left(8) + QStringLiteral("..."), KvTheme::monoStyle({.fontSize = 12}),
                               KvColor::inkMuted, idCard);
        id->setObjectName(QStringLiteral("editPodId"));
        id->setReadableOn(KvColor::raised);
        ih->addWidget(id, 1);
        f->addWidget(idCard);
    }
    KvFormField::Options nameOptions;
    nameOptions.controller = nameText_;
    nameOptions.hint = QStringLiteral("e.g., Pod 01, Training Pod A");
    nameOptions.validator = &EditPodSheet::validateName;
    name_ = new KvFormField(QStringLiteral("Pod Name *"), nameOptions, form);
    name_->setObjectName(QStringLiteral("editPodName"));
    connect(nameText_, &TextController::textChanged, this, [this](const QString& t) {
        const QString capitalised = capitaliseWords(t);
        // Rewriting the text from inside its own change handler ends after one round, since the
        // capitalised text equals its own capitalised form. The visible field is then updated
        // separately, once the current edit is over.
        if (capitalised != t) {
            nameText_->setText(capitalised);
            showControllerText(name_);
        }
    });
    f->addWidget(name_);

    auto* serialRow = new QHBoxLayout();
    serialRow->setSpacing(6);
    KvFormField::Options serialOptions;
    serialOptions.controller = serialText_;
    serialOptions.hint = QStringLiteral("e.g., POD-001-ABC123");
    serial_ = new KvFormField(QStringLiteral("Device Serial"), serialOptions, form);
    serial_->setObjectName(QStringLiteral("editPodSerial"));
    serialRow->addWidget(serial_, 1);
    clearSerial_ = new KvIconButton(DesktopIcons::closeCircle(), QStringLiteral("Clear"), 18, KvColor::inkMuted, form);
    clearSerial_->setObjectName(QStringLiteral("editPodClearSerial"));
    // Empties the controller first and then removes any serial error, so a message about the old
    // serial does not stay beside an empty field.
    connect(clearSerial_, &KvIconButton::tapped, this, [this] {
        serialText_->setText(QString());
        setSerialError(std::nullopt);
    });
    serialRow->addWidget(clearSerial_, 0, Qt::AlignBottom);
    // Sets the button's first state by hand, because the handler connected below only hears of
    // later changes.
    clearSerial_->setVisible(!serialText_->text().isEmpty());
    connect(serialText_, &TextController::textChanged, this, [this](const QString& t) {
        clearSerial_->setVisible(!t.isEmpty());
        serialChanged(t);
    });
    f->addLayout(serialRow);

    KvFormField::Options firmwareOptions;
    firmwareOptions.controller = firmwareText_;
    firmwareOptions.hint = QStringLiteral("e.g., v1.2.3");
    firmware_ = new KvFormField(QStringLiteral("Firmware Version"), firmwareOptions, form);
    firmware_->setObjectName(QStringLiteral("editPodFirmware"));
    f->addWidget(firmware_);

    // A missing or unlisted module type gives index -1, so the menu opens with nothing selected.
    // gpsModule_ still holds the pod's value, and saving without a choice sends that value back.
    const auto gpsAt = gpsModuleOptions().indexOf(pod_.gpsModuleType.value_or(QString()));
    gps_ = new KvDropdownField(QStringLiteral("GPS Module Type"), gpsModuleOptions(), gpsAt >= 0 ? std::optional<int>(gpsAt) : std::nullopt,
                               std::nullopt, std::nullopt, form);
    gps_->setObjectName(QStringLiteral("editPodGps"));
    connect(gps_, &KvDropdownField::changed, this, [this](int i) { gpsModule_ = gpsModuleOptions().value(i); });
    f->addWidget(gps_);

    QStringList statusLabels;
    for (const QString& s : statusOptions()) statusLabels << statusLabel(s);
    const auto statusAt = statusOptions().indexOf(status_);
    statusMenu_ = new KvDropdownField(QStringLiteral("Status"), statusLabels, statusAt >= 0 ? std::optional<int>(statusAt) : std::nullopt,
                                      std::nullopt, std::nullopt, form);
    // An unlisted status is shown as text without being a menu entry. status_ keeps it, so it is
    // saved unchanged unless the user picks another.
    if (statusAt < 0) statusMenu_->setFallbackText(statusLabel(status_));
    statusMenu_->setObjectName(QStringLiteral("editPodStatus"));
    connect(statusMenu_, &KvDropdownField::changed, this, [this](int i) { status_ = statusOptions().value(i); });
    f->addWidget(statusMenu_);

    QStringList locationLabels;
    for (const QString& l : locationOptions()) locationLabels << locationLabel(l);
    const auto locationAt = locationOptions().indexOf(location_);
    locationMenu_ = new KvDropdownField(QStringLiteral("Location"), locationLabels,
                                        locationAt >= 0 ? locationAt : locationOptions().indexOf(QStringLiteral("storage")), std::nullopt,
                                        std::nullopt, form);
    locationMenu_->setObjectName(QStringLiteral("editPodLocation"));
    connect(locationMenu_, &KvDropdownField::changed, this, [this](int i) { location_ = locationOptions().value(i); });
    f->addWidget(locationMenu_);

    // The health as the pod was when the sheet opened.
    auto* health = new PodTintBox(KvColor::raised, 1.0, 0, 10, form);
    health->setObjectName(QStringLiteral("editPodHealth"));
    auto* hv = new QVBoxLayout(health);
    hv->setContentsMargins(14, 12, 14, 12);
    auto* ht = new KvLabel(QStringLiteral("Current Health"), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::ink, health);
    hv->addWidget(ht);
    auto* hh = new QHBoxLayout();
    // Adds one column with icon and caption above the value, and returns the value label so that
    // its text can be read later through healthBatteryText and healthConnectionText.
    const auto indicator = [health, hh](KvIcon icon, const QString& label, const QString& value, KvColor color) {
        auto* box = new QVBoxLayout();
        auto* top = new QHBoxLayout();
        top->addWidget(new PodIconView(icon, 16, color, health));
        auto* l = new KvLabel(label, KvTheme::sansStyle({.fontSize = 11}), color, health);
        l->setReadableOn(KvColor::raised);
        top->addWidget(l);
        top->addStretch(1);
        box->addLayout(top);
        auto* val = new KvLabel(value, KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), color, health);
        val->setReadableOn(KvColor::raised);
        box->addWidget(val);
        hh->addLayout(box, 1);
        return val;
    };
    battery_ = indicator(podIcons::battery(), QStringLiteral("Battery"), pod_.batteryLevelText(), podRoles::battery(pod_.batteryPercentage));
    const bool connected = pod_.connectionStatus() == PodConnectionStatus::connected;
    connection_ = indicator(connected ? DesktopIcons::wifi() : podIcons::wifiOff(), QStringLiteral("Connection"), pod_.connectionStatusText(),
                            podRoles::of(pod_.connectionStatusColor()));
    hv->addLayout(hh);
    f->addWidget(health);
    f->addStretch(1);
    // Only the form scrolls. The header and the save button sit outside the scroll area in the
    // outer column, so they stay in view however long the form is.
    v->addWidget(new KvScrollArea(form, Qt::Vertical, this), 1);

    save_ = KvButton::primary(QStringLiteral("Save Changes"), podIcons::save(), false, this);
    save_->setObjectName(QStringLiteral("editPodSave"));
    save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(save_, &KvButton::tapped, this, [this] { spawn(submit(), "EditPodSheet.submit"); });
    v->addWidget(save_);
}

EditPodSheet::~EditPodSheet() = default;

QString EditPodSheet::healthBatteryText() const { return battery_->text(); }
QString EditPodSheet::healthConnectionText() const { return connection_->text(); }

// An empty serial passes because a pod may go without one; submit then sends nullopt. The match is
// exact, so with "POD-001" stored, "pod-001" still has to be checked.
bool EditPodSheet::acceptsUnchecked(const QString& serial) const {
    // The serial the pod has already needs no check.
    return serial.isEmpty() || (startingSerial_ && serial == *startingSerial_);
}

// Returns the message to show, or nullopt when the serial is free. The serial is taken by value so
// that it outlives the suspension, and no member is used after the await.
QCoro::Task<std::optional<QString>> EditPodSheet::serialProblem(QString serial) {
    const bool taken = co_await container_.notifier(podProvider).checkDeviceSerialExists(serial);
    co_return taken ? std::optional<QString>(QStringLiteral("This serial number is already registered")) : std::nullopt;
}

// Keeps the flag that submit tests and the button's label and busy state together; change them
// only through here.
void EditPodSheet::setSaving(bool saving) {
    saving_ = saving;
    save_->setLabel(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Changes"));
    save_->setBusy(saving);
}

QCoro::Task<void> EditPodSheet::submit() {
    // Taken before the first suspension, so that it can tell afterwards whether the sheet still
    // exists.
    QPointer<EditPodSheet> self(this);
    // A second tap while an earlier submit is still suspended ends here, so one save does not send
    // two updates.
    if (saving_) co_return;
    // Validated ahead of the wait for the serial; the result is held and judged together with the
    // serial error below.
    const bool nameOk = !name_->validate().has_value();
    setSaving(true);
    // Save waits for the answer about the serial as typed last.
    const bool settled = co_await serialSettled();
    if (!settled) co_return;
    // Either problem stops the save before the provider is called, and the button becomes usable
    // again for another try.
    if (!nameOk || serialError_) {
        setSaving(false);
        co_return;
    }
    // Text is trimmed here and not while typing. Serial, firmware and module type may be absent,
    // whereas name, status and location are always sent with a value.
    PodFieldsUpdate fields{.name = std::optional<QString>(nameText_->text().trimmed()),
                           .deviceSerial = editTrimmedOrNone(serialText_->text()),
                           .firmwareVersion = editTrimmedOrNone(firmwareText_->text()),
                           .gpsModuleType = gpsModule_ ? editTrimmedOrNone(*gpsModule_) : std::nullopt,
                           .status = std::optional<QString>(status_),
                           .location = std::optional<QString>(location_)};
    std::optional<PodModel> updated;
    // The exception is stored rather than handled in the catch block, so that success and failure
    // both pass the check that the sheet still exists before anything touches it.
    std::exception_ptr failure;
    try {
        updated = co_await container_.notifier(podProvider).updatePod(pod_.id.value_or(QString()), std::move(fields));
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet may have been destroyed while the update ran. From here on the code uses this, so
    // it must leave first.
    if (!self) co_return;
    if (failure) {
        StandardSnackbarVariants::error(this, friendlyMessage(failure));
    } else if (!updated) {
        // The provider can also finish without an exception and without a pod; that counts as a
        // failure and gets a general message.
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to update pod"));
    } else {
        StandardSnackbarVariants::success(this, QStringLiteral("Pod \"") + updated->name.value_or(QString()) +
                                                    QStringLiteral("\" updated successfully"));
        // The busy state ends before the route is closed, and the return keeps the shared ending
        // below for the two failure cases.
        setSaving(false);
        closeRouteOf(this, *updated);
        co_return;
    }
    setSaving(false);
}

// Fills the whole sheet with the surface colour, read from the tokens at each paint.
void EditPodSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
}

} // namespace kv
