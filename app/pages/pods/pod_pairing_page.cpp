/*
 * Shows how to pair a pod, follows the Bluetooth link's state, and takes a pod chosen in the scan
 * sheet to the coach's account. The scan button runs showScanSheet(), whose result goes to
 * handlePairDevice(); that one checks the serial, then relinks or creates the pod and leaves the
 * page. Separately, a listener on the link calls rebuild() when the status text or the connected
 * device changes. The coroutines may outlive the page, so they check a QPointer after a wait
 * before they touch the page again.
 */
#include "app/pages/pods/pod_pairing_page.h"
#include "app/components/kv_desktop.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/pods/sheets/ble_pod_scan_sheet.h"
#include "app/providers/auth_providers.h"
#include "app/providers/pods/pods_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <stdexcept>

namespace kv {

namespace {

// Both spellings are needed: permissions denied doesn't contain permission denied, because of the
// s. Case doesn't matter, as the text is lowered first.
bool pairingPermissionText(const QString& status) {
    const QString lower = status.toLower();
    return lower.contains(QLatin1String("permissions denied")) || lower.contains(QLatin1String("permission denied"));
}

// A card of the page: a surface box with a border, its content in a column.
PodTintBox* pairingCard(KvColor tone, double fill, QWidget* parent, QVBoxLayout** column) {
    auto* card = new PodTintBox(tone, fill, tone == KvColor::line ? 1.0 : 0.25, 12, parent);
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(18, 16, 18, 16);
    (*column)->setSpacing(10);
    return card;
}

} // namespace

PodPairingPage::PodPairingPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), link_(container.read(blePodProvider)) {
    setObjectName(QStringLiteral("PodPairingPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* back = new KvIconButton(DesktopIcons::back(), QStringLiteral("Back"), 22, KvColor::ink, this);
    back->setObjectName(QStringLiteral("pageBack"));
    connect(back, &KvIconButton::tapped, this, [this] {
        navigation_.backOr(podPaths::linkedPods());
    });
    AdaptiveAppBar::Options bar;
    bar.title = new KvLabel(QStringLiteral("Pair Pod"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::ink);
    bar.leading = back;
    v->addWidget(new AdaptiveAppBar(bar, this));

    stack_ = new QStackedWidget(this);
    v->addWidget(stack_, 1);
    // The busy view.
    auto* busy = new QWidget(stack_);
    auto* bv = new QVBoxLayout(busy);
    bv->addStretch(1);
    bv->addWidget(new KvSpinner(32, 3, busy), 0, Qt::AlignHCenter);
    auto* busyText = new KvLabel(QStringLiteral("Pairing pod..."), KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted, busy);
    busyText->setReadableOn(KvColor::background);
    bv->addWidget(busyText, 0, Qt::AlignHCenter);
    bv->addStretch(1);
    // The instructions and the link state.
    auto* column = new QWidget();
    auto* c = new QVBoxLayout(column);
    c->setContentsMargins(24, 24, 24, 24);
    c->setSpacing(16);
    QVBoxLayout* howColumn = nullptr;
    auto* how = pairingCard(KvColor::line, 0.0, column, &howColumn);
    how->setObjectName(QStringLiteral("howToPair"));
    auto* howHeader = new QHBoxLayout();
    howHeader->addWidget(new PodIconView(DesktopIcons::info(), 20, KvColor::accent, how));
    howHeader->addWidget(new KvLabel(QStringLiteral("How to Pair"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 600}), KvColor::ink, how));
    howHeader->addStretch(1);
    howColumn->addLayout(howHeader);
    const char* steps[] = {"Make sure your pod is powered on", "Tap \"Scan for Pods\" below", "Select your pod from the list",
                           "The pod will be paired to your account"};
    // The bound must match the number of entries in steps. The badge shows i + 1, so the steps
    // read 1 to 4.
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        auto* badge = new PodTintBox(KvColor::accent, 0.15, 0, 12, how);
        badge->setFixedSize(24, 24);
        auto* bl = new QHBoxLayout(badge);
        bl->setContentsMargins(0, 0, 0, 0);
        auto* number = new KvLabel(QString::number(i + 1), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700}), KvColor::ink, badge);
        number->setAlignment(Qt::AlignCenter);
        bl->addWidget(number);
        row->addWidget(badge);
        auto* text = new KvLabel(QString::fromUtf8(steps[i]), KvTheme::sansStyle({.fontSize = 14}), KvColor::ink, how);
        text->setObjectName(QStringLiteral("pairingStep"));
        row->addWidget(text, 1);
        howColumn->addLayout(row);
    }
    c->addWidget(how);

    QVBoxLayout* cc = nullptr;
    auto* connected = pairingCard(KvColor::green, 0.10, column, &cc);
    connected->setObjectName(QStringLiteral("connectedCard"));
    connectedCard_ = connected;
    auto* crow = new QHBoxLayout();
    crow->setSpacing(12);
    crow->addWidget(new PodIconView(podIcons::bluetoothConnected(), 24, KvColor::green, connected));
    auto* ctext = new QVBoxLayout();
    auto* ctitle = new KvLabel(QStringLiteral("Connected"), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600}), KvColor::ink, connected);
    ctext->addWidget(ctitle);
    connectedStatus_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, connected);
    connectedStatus_->setObjectName(QStringLiteral("connectedStatus"));
    ctext->addWidget(connectedStatus_);
    crow->addLayout(ctext, 1);
    auto* disconnect = KvButton::secondary(QStringLiteral("Disconnect"), {}, true, connected);
    disconnect->setObjectName(QStringLiteral("pageDisconnect"));
    connect(disconnect, &KvButton::tapped, this, [this] {
        // The card isn't touched here; once the link reports no connected device, the listener's
        // rebuild() hides it.
        if (link_) spawn(link_->disconnect(container_), "PodPairingPage.disconnect");
    });
    crow->addWidget(disconnect);
    cc->addLayout(crow);
    c->addWidget(connected);

    scan_ = KvButton::primary(QStringLiteral("Scan for Pods"), podIcons::bluetoothSearching(), false, column);
    scan_->setObjectName(QStringLiteral("scanForPods"));
    scan_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(scan_, &KvButton::tapped, this, [this] { spawn(showScanSheet(), "PodPairingPage.scan"); });
    c->addWidget(scan_);
    statusHost_ = new QWidget(column);
    auto* sh = new QVBoxLayout(statusHost_);
    sh->setContentsMargins(0, 0, 0, 0);
    c->addWidget(statusHost_);
    c->addStretch(1);
    auto* scroll = new KvScrollArea(column, Qt::Vertical, stack_);
    // The order of these two calls fixes the indexes that setPairing() uses: 0 for the
    // instructions, 1 for the busy view.
    stack_->addWidget(scroll);
    stack_->addWidget(busy);

    // The link may be null, and then the page stays at the default state. Scanning and found
    // devices are part of the same link state but aren't shown here, so the listener compares the
    // two values last shown and leaves the status block alone when both are the same.
    if (link_) {
        watch_ = link_->listen(container_, [this](const ble::PodLinkState& s) {
            if (s.statusMessage != watchedStatus_ || s.connectedDeviceId != watchedConnected_) rebuild();
        });
    }
    // Comes last, since rebuild() uses connectedCard_, connectedStatus_ and statusHost_, which are
    // made above.
    rebuild();
}

PodPairingPage::~PodPairingPage() = default;

// Brings the page in line with the link's current state: the connected card is only shown or
// hidden, while the status block is thrown away and made again as a permission card, a plain line
// or nothing.
void PodPairingPage::rebuild() {
    const ble::PodLinkState s = link_ ? link_->state(container_) : ble::PodLinkState{};
    // Noted before the early returns below, so the listener compares with this state whichever
    // block results.
    watchedStatus_ = s.statusMessage;
    watchedConnected_ = s.connectedDeviceId;
    connectedCard_->setVisible(s.connectedDeviceId.has_value());
    connectedStatus_->setText(s.statusMessage);
    QLayout* layout = statusHost_->layout();
    // Cleared by hand, because deleteLater() keeps the old label alive for a while and the
    // QPointer would still lead statusBlockText() to its text.
    statusBlock_ = nullptr;
    permissionShown_ = false;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QString status = s.statusMessage;
    // An empty status or exactly Ready leaves the space under the scan button empty.
    if (status.isEmpty() || status == QLatin1String("Ready")) return;
    if (pairingPermissionText(status)) {
        QVBoxLayout* col = nullptr;
        auto* card = pairingCard(KvColor::red, 0.10, statusHost_, &col);
        card->setObjectName(QStringLiteral("permissionCard"));
        auto* row = new QHBoxLayout();
        row->addWidget(new PodIconView(DesktopIcons::error(), 22, KvColor::red, card));
        auto* title = new KvLabel(QStringLiteral("Bluetooth permissions are required"),
                                  KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600}), KvColor::ink, card);
        title->setObjectName(QStringLiteral("statusBlock"));
        statusBlock_ = title;
        permissionShown_ = true;
        row->addWidget(title, 1);
        col->addLayout(row);
        auto* text = KvLabel::wrapping(QStringLiteral("Please grant Bluetooth and Location permissions to scan for pods."),
                                       KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, card);
        col->addWidget(text);
        auto* open = KvButton::secondary(QStringLiteral("Open Settings"), podIcons::settings(), true, card);
        open->setObjectName(QStringLiteral("openSettings"));
        connect(open, &KvButton::tapped, this, [this] { desktopOf(container_)->openAppSettings(); });
        col->addWidget(open, 0, Qt::AlignLeft);
        layout->addWidget(card);
        return;
    }
    auto* text = new KvLabel(status, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, statusHost_);
    text->setObjectName(QStringLiteral("statusBlock"));
    text->setReadableOn(KvColor::background);
    statusBlock_ = text;
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
}

QString PodPairingPage::statusBlockText() const { return statusBlock_ ? statusBlock_->text() : QString(); }

bool PodPairingPage::showsPermissionCard() const { return permissionShown_; }

// isHidden() tells whether the card itself was hidden. isVisible() would also be false while the
// window isn't shown or the busy view is on top of the stack.
bool PodPairingPage::showsConnectedCard() const { return !connectedCard_->isHidden(); }

void PodPairingPage::setPairing(bool pairing) {
    pairing_ = pairing;
    stack_->setCurrentIndex(pairing ? 1 : 0);
}

QCoro::Task<void> PodPairingPage::showScanSheet() {
    // The page can be destroyed while the sheet is open; the QPointer turns null then, and this
    // must no longer be used.
    QPointer<PodPairingPage> self(this);
    ProviderContainer* container = &container_;
    WidgetBuilder build = [this, container] {
        return new BlePodScanSheet(*container, QStringLiteral("Pair Pod"), QStringLiteral("Select a pod device to pair"), this);
    };
    const std::optional<QVariantMap> result = co_await AdaptiveSheet::show<QVariantMap>(this, std::move(build));
    // No result means the sheet was closed without a connected pod, so there is nothing to pair.
    if (!self || !result) co_return;
    co_await handlePairDevice(*result);
}

// Has four outcomes by serial: registered but not the coach's own is an error; own and linked only
// refreshes and leaves; own, unlinked and with a known id is relinked; anything else is created.
// device is taken by value, so the coroutine keeps its copy across the waits.
QCoro::Task<void> PodPairingPage::handlePairDevice(QVariantMap device) {
    QPointer<PodPairingPage> self(this);
    ProviderContainer* container = &container_;
    const QString serial = device.value(QStringLiteral("id")).toString();
    // The fallback serves a missing key only; a name that is present but empty stays empty.
    const QString name = device.contains(QStringLiteral("name")) ? device.value(QStringLiteral("name")).toString() : QStringLiteral("Unknown Pod");
    // Set before the first wait, so the scan button is out of reach while a pairing runs.
    setPairing(true);
    std::exception_ptr failure;
    try {
        pods::PodNotifier& pods = container->notifier(podProvider);
        // A failed check stops here: pairing on a guess would store the pod twice.
        const DeviceSerialStatus status = co_await pods.checkDeviceSerial(serial);
        if (!self) co_return;
        // Thrown, not shown, so that it goes the same way as other failures: caught below, shown
        // with the Failed to pair pod prefix, and back to the instructions.
        if (status.registered && !status.own) throw std::runtime_error("This serial number is already registered");
        if (status.own && status.linked) {
            StandardSnackbar::show(this, QStringLiteral("This pod is already paired to your account"));
            // pairing_ is left true on this way out, so the busy view stays up during the refresh.
            co_await container->notifier(podProvider).refresh();
            if (self) navigation_.backOr(podPaths::linkedPods());
            co_return;
        }
        const std::optional<UserModel> user = container->read(userStateProvider);
        // An absent user, a missing id and an empty id all count as not signed in. The test sits
        // ahead of the relink and create calls, so neither runs without a user.
        if (!user || !user->id || user->id->isEmpty()) throw std::runtime_error("User not authenticated");
        // An unlinked pod of the coach's is linked again; else a new, linked pod.
        std::optional<PodModel> pod;
        if (status.own && status.podId) pod = co_await container->notifier(podProvider).relinkPod(*status.podId);
        else pod = co_await container->notifier(podProvider).createPod(serial, name, std::nullopt, std::nullopt,
                                                                       QStringLiteral("active"), true);
        if (!self) co_return;
        if (pod) {
            // A relinked pod keeps its stored name, which can differ from the scanned one: scanned
            // as Pod A but stored as Court 1, it is reported as Court 1.
            const QString shown = status.own ? pod->name.value_or(name) : name;
            StandardSnackbarVariants::success(this, QStringLiteral("Pod \"") + shown + QStringLiteral("\" paired successfully"));
            co_await container->notifier(podProvider).refresh();
            if (self) navigation_.backOr(podPaths::linkedPods());
            co_return;
        }
        // Reached when the call gave no pod but didn't throw. The page stays open and the scan
        // button returns for another try.
        setPairing(false);
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to create pod"));
    } catch (...) {
        failure = std::current_exception();
    }
    // If the page went away during the failing wait there is no place for the message, and the
    // failure is dropped.
    if (failure && self) {
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to pair pod: ") + exceptionText(failure));
        setPairing(false);
    }
}

void PodPairingPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
