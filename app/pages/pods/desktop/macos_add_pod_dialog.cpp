/*
 * Shows a modal form for a new pod, creates the pod through podProvider and closes itself on
 * success. The name is checked directly as it changes, while the serial needs an asynchronous
 * answer; nameError_ and serialError_ are what submit looks at. submit keeps a fixed order: check
 * the name, lock the button, wait for the serial's answer, stop on an error, then create. Failures
 * are reported on the dialog, which stays open; success is reported on the page it was opened
 * from, if that still exists.
 */
#include "app/pages/pods/desktop/macos_add_pod_dialog.h"

#include "app/components/kv_button.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/text_controller.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/pods/components/pod_display.h"
#include "app/pages/pods/sheets/edit_pod_sheet.h"
#include "app/providers/display_preferences.h"
#include "app/providers/pods/pods_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// Blank input counts as no value, so createPod gets nullopt and not an empty string: "  " gives
// none, " v1.2.3 " gives "v1.2.3".
std::optional<QString> addTrimmedOrNone(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

// The order matters: the status field works with positions in this list, and its starting position
// 0 shows "active".
const QStringList& MacOSAddPodDialog::statusOptions() {
    static const QStringList o{QStringLiteral("active"), QStringLiteral("inactive"), QStringLiteral("maintenance")};
    return o;
}

QColor MacOSAddPodDialog::statusColor(const QString& status) {
    if (status == QLatin1String("active")) return podColors::green;
    if (status == QLatin1String("maintenance")) return podColors::orange;
    return podColors::grey;
}

// messageContext is the widget that carries the success message once the dialog has closed.
// validateName is not called while building, so the empty name field opens without an error.
MacOSAddPodDialog::MacOSAddPodDialog(ProviderContainer& container, QWidget* messageContext, QWidget* parent)
    : PodSerialForm(container, parent), messageContext_(messageContext) {
    setObjectName(QStringLiteral("MacOSAddPodDialog"));
    nameText_ = new TextController(QString(), this);
    serialText_ = new TextController(QString(), this);
    firmwareText_ = new TextController(QString(), this);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* header = new QWidget(this);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(20, 16, 16, 12);
    hh->setSpacing(12);
    auto* iconBox = new PodTintBox(KvColor::accent, 0.15, 0, 8, header);
    iconBox->setFixedSize(36, 36);
    (new QHBoxLayout(iconBox))->addWidget(new PodIconView(KvLook::of(this).isMacOS() ? podIcons::signal() : podIcons::sensors(), 18, KvColor::accent, iconBox), 0,
                                          Qt::AlignCenter);
    iconBox->layout()->setContentsMargins(0, 0, 0, 0);
    hh->addWidget(iconBox);
    hh->addWidget(new KvLabel(QStringLiteral("Add New Pod"), KvTheme::sansStyle({.fontSize = 17, .fontWeight = 600}), KvColor::ink, header), 1);
    auto* close = new KvIconButton(DesktopIcons::close(), QStringLiteral("Close"), 18, KvColor::inkMuted, header);
    close->setObjectName(QStringLiteral("addPodClose"));
    connect(close, &KvIconButton::tapped, this, [this] { closeRouteOf(this); });
    hh->addWidget(close);
    v->addWidget(header);

    auto* form = new QWidget();
    auto* f = new QVBoxLayout(form);
    f->setContentsMargins(20, 4, 16, 12);
    f->setSpacing(14);
    KvFormField::Options nameOptions;
    nameOptions.controller = nameText_;
    nameOptions.hint = QStringLiteral("e.g., Pod 01, Training Pod A");
    nameOptions.autofocus = true;
    name_ = new KvFormField(QStringLiteral("Pod Name *"), nameOptions, form);
    name_->setObjectName(QStringLiteral("addPodName"));
    // Text that capitaliseWords alters is written back and this pass ends there; validation runs
    // only in a pass whose text is already capitalised.
    connect(nameText_, &TextController::textChanged, this, [this](const QString& t) {
        const QString capitalised = EditPodSheet::capitaliseWords(t);
        if (capitalised != t) {
            nameText_->setText(capitalised);
            EditPodSheet::showControllerText(name_);
            return;
        }
        validateName();
    });
    f->addWidget(name_);
    KvFormField::Options serialOptions;
    serialOptions.controller = serialText_;
    serialOptions.hint = QStringLiteral("e.g., POD-001-ABC123");
    serial_ = new KvFormField(QStringLiteral("Device Serial"), serialOptions, form);
    serial_->setObjectName(QStringLiteral("addPodSerial"));
    connect(serialText_, &TextController::textChanged, this, [this](const QString& t) { serialChanged(t); });
    f->addWidget(serial_);
    KvFormField::Options firmwareOptions;
    firmwareOptions.controller = firmwareText_;
    firmwareOptions.hint = QStringLiteral("e.g., v1.2.3");
    firmware_ = new KvFormField(QStringLiteral("Firmware Version"), firmwareOptions, form);
    firmware_->setObjectName(QStringLiteral("addPodFirmware"));
    f->addWidget(firmware_);
    gps_ = new KvDropdownField(QStringLiteral("GPS Module Type"), EditPodSheet::gpsModuleOptions(), std::nullopt, QStringLiteral("Select"),
                               std::nullopt, form);
    gps_->setObjectName(QStringLiteral("addPodGps"));
    connect(gps_, &KvDropdownField::changed, this, [this](int i) {
        // value() gives an empty string for an index outside the list instead of failing.
        gpsModule_ = EditPodSheet::gpsModuleOptions().value(i);
        gps_->setValue(i);
    });
    f->addWidget(gps_);
    QStringList statusLabels;
    for (const QString& s : statusOptions()) statusLabels << EditPodSheet::statusLabel(s);
    statusMenu_ = new KvDropdownField(QStringLiteral("Initial Status"), statusLabels, 0, std::nullopt, std::nullopt, form);
    statusMenu_->setObjectName(QStringLiteral("addPodStatus"));
    connect(statusMenu_, &KvDropdownField::changed, this, [this](int i) {
        // An index outside the list keeps the status chosen before.
        status_ = statusOptions().value(i, status_);
        statusMenu_->setValue(i);
    });
    f->addWidget(statusMenu_);
    auto* info = new PodTintBox(KvColor::accent, 0.08, 0.25, 8, form);
    auto* ih = new QHBoxLayout(info);
    ih->setContentsMargins(12, 10, 12, 10);
    ih->setSpacing(10);
    ih->addWidget(new PodIconView(DesktopIcons::info(), 16, KvColor::accent, info), 0, Qt::AlignTop);
    auto* infoText = KvLabel::wrapping(QStringLiteral("Pods can be assigned to players during sessions. Battery and connection status will be "
                                                      "tracked automatically."),
                                       KvTheme::sansStyle({.fontSize = 12, .height = 1.4}), KvColor::inkMuted, info);
    infoText->setReadableOn(KvColor::surface);
    ih->addWidget(infoText, 1);
    f->addWidget(info);
    f->addStretch(1);
    // Only the form stretches and scrolls, so the title and the buttons stay in view when the form
    // is taller than its space.
    v->addWidget(new KvScrollArea(form, Qt::Vertical, this), 1);

    auto* footer = new QWidget(this);
    auto* fh = new QHBoxLayout(footer);
    fh->setContentsMargins(20, 12, 20, 16);
    fh->setSpacing(10);
    fh->addStretch(1);
    auto* cancel = new KvButton(QStringLiteral("Cancel"), KvButtonVariant::ghost, {}, footer);
    cancel->setObjectName(QStringLiteral("addPodCancel"));
    connect(cancel, &KvButton::tapped, this, [this] { closeRouteOf(this); });
    fh->addWidget(cancel);
    add_ = KvButton::primary(QStringLiteral("Add Pod"), DesktopIcons::add(), false, footer);
    add_->setObjectName(QStringLiteral("addPodSubmit"));
    connect(add_, &KvButton::tapped, this, [this] { spawn(submit(), "MacOSAddPodDialog.submit"); });
    fh->addWidget(add_);
    v->addWidget(footer);
}

MacOSAddPodDialog::~MacOSAddPodDialog() = default;

// Finishes when the route closes. The bool result is dropped, so the caller does not learn whether
// a pod was made. context serves both to place the route and as messageContext.
QCoro::Task<void> MacOSAddPodDialog::show(QWidget* context, ProviderContainer& container) {
    auto* dialog = new MacOSAddPodDialog(container, context);
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(40, 32, 40, 32);
    style.fixedWidth = 480;
    style.maxHeight = 600;
    style.radius = 12;
    style.backgroundRole = KvColor::surface;
    style.barrierDismissible = false;
    co_await showRoute<bool>(context, new OverlayRoute(dialog, style));
}

// The error is stored as well as shown, because submit reads nameError_ to decide whether to go
// on.
void MacOSAddPodDialog::validateName() {
    nameError_ = EditPodSheet::validateName(nameText_->text());
    name_->setErrorText(nameError_);
}

// Gives the text of the problem, or nullopt when the serial is free. serial is taken by value so
// that it lives in the coroutine's frame across the wait; after the wait only locals are read, no
// field of the dialog.
QCoro::Task<std::optional<QString>> MacOSAddPodDialog::serialProblem(QString serial) {
    std::optional<DeviceSerialStatus> status;
    std::exception_ptr failure;
    try {
        status = co_await container_.notifier(podProvider).checkDeviceSerial(serial);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed check blocks "Add Pod" with its reason: nothing is known of the serial.
    if (failure) co_return friendlyMessage(failure);
    co_return status->registered ? std::optional<QString>(QStringLiteral("This serial number is already registered")) : std::nullopt;
}

// The flag turns away a second submit, while the button shows the wait; they have to change
// together.
void MacOSAddPodDialog::setSubmitting(bool submitting) {
    submitting_ = submitting;
    add_->setBusy(submitting);
    add_->setActive(!submitting);
}

// A name error does not end the run at once: the serial's answer is awaited too, so one tap can
// bring up both problems.
QCoro::Task<void> MacOSAddPodDialog::submit() {
    QPointer<MacOSAddPodDialog> self(this);
    if (submitting_) co_return;
    validateName();
    // Set before the first wait, so a second tap during it finds submitting_ true and returns;
    // otherwise one form could create two pods.
    setSubmitting(true);
    // "Add Pod" waits for the answer about the serial as typed last.
    const bool settled = co_await serialSettled();
    if (!settled) co_return;
    if (nameError_ || serialError_) {
        setSubmitting(false);
        co_return;
    }
    std::optional<PodModel> created;
    std::exception_ptr failure;
    try {
        // The texts are read as the request starts, so typing during the wait does not change what
        // is sent.
        created = co_await container_.notifier(podProvider).createPod(addTrimmedOrNone(serialText_->text()), nameText_->text().trimmed(),
                                                                       addTrimmedOrNone(firmwareText_->text()), gpsModule_, status_);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cancel and Close still work during the request, so the dialog may be gone by now; its
    // members may be touched only past this check.
    if (!self) co_return;
    const QWidget* context = messageContext_ ? messageContext_.data() : this;
    if (failure) {
        StandardSnackbar::show(this, QStringLiteral("Error: ") + friendlyMessage(failure), SnackbarType::error);
    } else if (!created) {
        StandardSnackbar::show(this, QStringLiteral("Failed to create pod"), SnackbarType::error);
    } else {
        // The button is released before the route closes, and the message comes last, on the
        // context picked above. A pod without a name shows as empty quotes.
        setSubmitting(false);
        const QString name = created->name.value_or(QString());
        closeRouteOf(this, true);
        StandardSnackbar::show(context, QStringLiteral("Pod \"") + name + QStringLiteral("\" created successfully"), SnackbarType::success);
        co_return;
    }
    // Both failure paths end here with the input kept, so the user can try again.
    setSubmitting(false);
}

void MacOSAddPodDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens().line, 1));
    p.setBrush(tokens().surface);
    // The half-pixel inset puts the 1 px outline on whole pixels instead of blurring it over two.
    // The radius of 12 equals the one in the route's style, so the corners line up.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace kv
