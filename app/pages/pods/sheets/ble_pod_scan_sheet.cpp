/*
 * Scans for pods over Bluetooth, lists those found and connects to the chosen one, closing with
 * its map as the result. The link holds the state of scanning, devices and connection; the sheet
 * itself keeps the selection and whether a connect is running. Link changes, a selection and the
 * steps of connecting lead to rebuild(), which picks an area by areaFor(), refills
 * BlePodDeviceModel or builds a new view, and sets the footer buttons. BlePodDeviceDelegate paints
 * the rows from the model's roles. Connecting and disconnecting are coroutines that check after a
 * wait whether the sheet still exists.
 */
#include "app/pages/pods/sheets/ble_pod_scan_sheet.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_button.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive_window.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/pods/components/pod_display.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/base/timer_source.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

// A scanned pod as a row: its map from the link state and whether it is selected or connected.
struct BlePodDeviceRow {
    QVariantMap device;
    bool selected = false;
    bool connected = false;
    // Compares the whole map as well, so a new signal strength alone makes two rows of the same
    // pod unequal.
    bool operator==(const BlePodDeviceRow&) const = default;
};

// The scanned pods, as the sheet last took them from the link state, by their ids.
class BlePodDeviceModel : public KvRowsModel<BlePodDeviceRow> {
public:
    enum Role { idRole = Qt::UserRole + 1, rssiRole, selectedRole, connectedRole };
    explicit BlePodDeviceModel(QObject* parent)
        : KvRowsModel<BlePodDeviceRow>([](const BlePodDeviceRow& r) { return idOf(r); }, parent) {}

    void setDevices(const std::vector<QVariantMap>& devices, const std::optional<QString>& selected, std::optional<QString> connected) {
        // Must be stored before the loop, because rowFor() reads connected_ to set each row's
        // flag. It is kept as a member so that setSelected() can make the rows again later without
        // the link state.
        connected_ = std::move(connected);
        std::vector<BlePodDeviceRow> next;
        next.reserve(devices.size());
        for (const QVariantMap& d : devices) next.push_back(rowFor(d, selected));
        setRows(std::move(next));
    }
    // Goes over all rows, which both clears the old mark and sets the new one. An empty selection
    // clears them all.
    void setSelected(const std::optional<QString>& selected) {
        for (int i = 0; i < size(); ++i) setRow(i, rowFor(row(i).device, selected));
    }

protected:
    QVariant rowData(const BlePodDeviceRow& r, int, int role) const override {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            // toString() gives empty text for a missing key, so a missing and an empty name both
            // show as Unknown.
            const QString name = r.device.value(QStringLiteral("name")).toString();
            return name.isEmpty() ? QStringLiteral("Unknown") : name;
        }
        case idRole: return idOf(r);
        // An invalid value tells the delegate to leave out the signal. A plain toInt() of a
        // missing value would be 0, which would be painted as 0 dBm in green.
        case rssiRole: return r.device.contains(QStringLiteral("rssi")) ? r.device.value(QStringLiteral("rssi")) : QVariant();
        case selectedRole: return r.selected;
        case connectedRole: return r.connected;
        default: return {};
        }
    }

private:
    static QString idOf(const BlePodDeviceRow& r) { return r.device.value(QStringLiteral("id")).toString(); }
    BlePodDeviceRow rowFor(const QVariantMap& d, const std::optional<QString>& selected) const {
        const QString id = d.value(QStringLiteral("id")).toString();
        return {d, selected && *selected == id, connected_ && *connected_ == id};
    }

    std::optional<QString> connected_;
};

namespace {

using namespace std::chrono_literals;

// One scanned pod as a card: the Bluetooth square, the name, the signal and the badges.
class BlePodDeviceDelegate : public QStyledItemDelegate {
public:
    BlePodDeviceDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {}
    // Of the 72 pixels the card takes 64, since paint() cuts off 4 at the top and at the bottom as
    // the gap between cards. The width is only a hint; paint() uses the rectangle it is given.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(100, 72); }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const KvTokens& t = KvTokens::of(view_);
        const bool selected = index.data(BlePodDeviceModel::selectedRole).toBool();
        const bool connected = index.data(BlePodDeviceModel::connectedRole).toBool();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(0, 4, 0, -4);
        QColor fill = t.surface;
        // Selection wins over hover. The colour is kept in fill because the square, badge and text
        // colours below are worked out against it.
        if (selected) fill = blend(t.accent, t.surface, 0.10);
        else if (option.state & QStyle::State_MouseOver) fill = t.raised;
        p->setPen(QPen(selected ? t.accent : t.line, 1));
        p->setBrush(fill);
        // Moved in by half a pixel, so the 1 pixel outline falls on whole pixels and isn't smeared
        // over two.
        p->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

        const KvColor tone = connected ? KvColor::green : KvColor::accent;
        const QRectF square(card.left() + 12, card.center().y() - 20, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(blend(t.color(tone), fill, 0.10));
        p->drawRoundedRect(square, 8, 8);
        paintKvIcon(*p, square, connected ? podIcons::bluetoothConnected() : podIcons::bluetooth(), 22, t.readable(t.color(tone), fill, 3.0));

        const double x = square.right() + 12;
        // The check mark starts 36 from the right edge, so 44 leaves 8 pixels between it and the
        // text.
        const double right = card.right() - (selected ? 44 : 12);
        QFont nameFont = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}).font();
        p->setFont(nameFont);
        p->setPen(t.ink);
        const QRectF nameBox(x, card.top() + 12, right - x, 22);
        p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, int(nameBox.width())));
        // lx is the running left edge of the second line. With the card at 0 it starts at 12 + 40
        // + 12 = 64; a signal text 50 wide moves it to 64 + 20 + 50 + 8 = 142, where the badge
        // begins. Without a signal the badge begins at 64.
        double lx = x;
        const QVariant rssi = index.data(BlePodDeviceModel::rssiRole);
        QFont small = KvTheme::sansStyle({.fontSize = 12}).font();
        p->setFont(small);
        const QRectF line(x, card.top() + 36, right - x, 20);
        if (rssi.isValid()) {
            const QColor tone2 = t.readable(t.color(BlePodScanSheet::rssiColor(rssi.toInt())), fill, 3.0);
            paintKvIcon(*p, QRectF(lx, line.top() + 2, 16, 16), podIcons::signal(), 14, tone2);
            lx += 20;
            const QString text = QString::number(rssi.toInt()) + QStringLiteral(" dBm");
            p->setPen(t.readable(t.inkMuted, fill));
            p->drawText(QRectF(lx, line.top(), line.right() - lx, line.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            lx += QFontMetrics(small).horizontalAdvance(text) + 8;
        }
        if (connected) {
            QFont badgeFont = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.5}).font();
            const QString badge = QStringLiteral("CONNECTED");
            const double w = QFontMetrics(badgeFont).horizontalAdvance(badge) + 12;
            const QRectF b(lx, line.top() + 2, w, 16);
            const QColor bfill = blend(t.green, fill, 0.15);
            p->setPen(Qt::NoPen);
            p->setBrush(bfill);
            p->drawRoundedRect(b, 4, 4);
            p->setFont(badgeFont);
            p->setPen(t.readable(t.green, bfill));
            p->drawText(b, Qt::AlignCenter, badge);
        }
        if (selected)
            paintKvIcon(*p, QRectF(card.right() - 36, card.center().y() - 12, 24, 24), DesktopIcons::checkCircle(), 22,
                        t.readable(t.accent, fill, 3.0));
        p->restore();
    }

private:
    // Mixes each channel on its own and drops the fraction: tone 0 over base 255 with a = 0.10
    // gives 229.5, so 229. The result is opaque, whatever the alpha of the inputs.
    static QColor blend(const QColor& tone, const QColor& base, double a) {
        return QColor(int(tone.red() * a + base.red() * (1 - a)), int(tone.green() * a + base.green() * (1 - a)),
                      int(tone.blue() * a + base.blue() * (1 - a)));
    }
    QWidget* view_;
};

QString scanLower(const QString& s) { return s.toLower(); }

bool scanPermissionText(const QString& lower) {
    return lower.contains(QLatin1String("permissions denied")) || lower.contains(QLatin1String("permission denied"));
}

// Widgets go by deleteLater(), because the clearing can happen while the tap of a button among
// them is still being handled. Deleting the layout item doesn't delete its widget.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

} // namespace

BlePodScanSheet::BlePodScanSheet(ProviderContainer& container, QString title, QString subtitle, QWidget* parent)
    : KvWidget(parent), container_(container), link_(container.read(blePodProvider)) {
    setObjectName(QStringLiteral("BlePodScanSheet"));
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* v = podSheetColumn(this, parent);
    // Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* tile = new PodTintBox(KvColor::accent, 0.12, 0, 10, this);
    tile->setFixedSize(44, 44);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(10, 10, 10, 10);
    tileLayout->addWidget(new PodIconView(podIcons::bluetoothSearching(), 24, KvColor::accent, tile));
    header->addWidget(tile);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* titleLabel = new KvLabel(title, KvTheme::sansStyle({.fontSize = 17, .fontWeight = 600}), KvColor::ink, this);
    titleLabel->setObjectName(QStringLiteral("scanSheetTitle"));
    auto* subtitleLabel = new KvLabel(subtitle, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, this);
    subtitleLabel->setReadableOn(KvColor::surface);
    titles->addWidget(titleLabel);
    titles->addWidget(subtitleLabel);
    header->addLayout(titles, 1);
    auto* close = new KvIconButton(DesktopIcons::close(), QStringLiteral("Close"), 20, KvColor::inkMuted, this);
    close->setObjectName(QStringLiteral("scanSheetClose"));
    connect(close, &KvIconButton::tapped, this, [this] { closeRouteOf(this); });
    header->addWidget(close, 0, Qt::AlignTop);
    v->addLayout(header);
    // Status row.
    auto* statusRow = new QHBoxLayout();
    status_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 500}), KvColor::inkMuted, this);
    status_->setObjectName(QStringLiteral("scanStatus"));
    status_->setEllipsis(true);
    status_->setReadableOn(KvColor::surface);
    // Ignored keeps a long status message from widening the sheet; the label takes the space left
    // by the button and shortens its text.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusRow->addWidget(status_, 1);
    scanButton_ = KvButton::secondary(QStringLiteral("Scan"), DesktopIcons::search(), true, this);
    scanButton_->setObjectName(QStringLiteral("scanButton"));
    connect(scanButton_, &KvButton::tapped, this, [this] {
        if (!link_) return;
        // Asks the link for its present state instead of going by the button's label, so the tap
        // does the opposite of what is running now.
        if (link_->state(container_).isScanning) spawn(link_->stopScan(container_), "BlePodScanSheet.stopScan");
        else spawn(link_->startScan(container_), "BlePodScanSheet.startScan");
    });
    statusRow->addWidget(scanButton_);
    v->addLayout(statusRow);
    auto* divider = new PodTintBox(KvColor::line, 1.0, 0, 0, this);
    divider->setFixedHeight(1);
    v->addWidget(divider);
    // Device area.
    areaHost_ = new QWidget(this);
    areaHost_->setMinimumHeight(220);
    auto* areaLayout = new QVBoxLayout(areaHost_);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    v->addWidget(areaHost_, 1);
    // Belongs to the sheet and not to a list view, so it outlives the views that buildArea() makes
    // and clearLayout() removes.
    model_ = new BlePodDeviceModel(this);
    // Footer.
    footer_ = new QWidget(this);
    auto* f = new QHBoxLayout(footer_);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(12);
    disconnect_ = KvButton::secondary(QStringLiteral("Disconnect"), podIcons::bluetoothDisabled(), false, footer_);
    disconnect_->setObjectName(QStringLiteral("sheetDisconnect"));
    connect(disconnect_, &KvButton::tapped, this, [this] { spawn(handleDisconnect(), "BlePodScanSheet.disconnect"); });
    connect_ = KvButton::primary(QStringLiteral("Connect"), podIcons::bluetoothConnected(), false, footer_);
    connect_->setObjectName(QStringLiteral("sheetConnect"));
    connect(connect_, &KvButton::tapped, this, [this] {
        if (selected_) spawn(handleConnect(*selected_), "BlePodScanSheet.connect");
    });
    f->addWidget(disconnect_, 1);
    f->addWidget(connect_, 1);
    v->addWidget(footer_);

    if (link_) {
        // watched_ was filled by the last rebuild(), so a state that is the same in those values
        // leaves the sheet as it is.
        watch_ = link_->listen(container_, [this](const ble::PodLinkState& s) {
            if (watchedOf(s) != watched_) rebuild();
        });
    }
    rebuild();
    // After the first frame, and whenever the application is active again: scan unless scanning.
    QTimer::singleShot(0, this, [this] { spawn(startScanWhenAllowed(), "BlePodScanSheet.start"); });
    // Coming back from the system settings makes the application active, so a permission granted
    // there leads to a scan without a tap. With the sheet as context, Qt drops the connection when
    // the sheet is destroyed, while qGuiApp lives on.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) spawn(startScanWhenAllowed(), "BlePodScanSheet.resumed");
    });
}

BlePodScanSheet::~BlePodScanSheet() = default;

// Bluetooth trouble in the status text comes before the device list: with two pods found and a
// status containing Bluetooth off, the area is bluetoothOff. Both the unauthorized status and a
// denied permission lead to the permission area.
BlePodScanSheet::Area BlePodScanSheet::areaFor(const ble::PodLinkState& s) {
    const QString lower = scanLower(s.statusMessage);
    if (lower.contains(QLatin1String("bluetooth off"))) return Area::bluetoothOff;
    if (lower.contains(QLatin1String("bluetooth unauthorized"))) return Area::permission;
    if (lower.contains(QLatin1String("bluetooth unavailable"))) return Area::unavailable;
    if (scanPermissionText(lower)) return Area::permission;
    if (s.scannedDevices.empty()) return s.isScanning ? Area::scanning : Area::noPods;
    return Area::devices;
}

// Both limits belong to the better colour: -50 is green, -51 and -70 are amber, -71 is red.
KvColor BlePodScanSheet::rssiColor(int rssi) {
    if (rssi >= -50) return KvColor::green;
    if (rssi >= -70) return KvColor::amber;
    return KvColor::red;
}

QString BlePodScanSheet::statusText() const { return status_->text(); }

// Boils the state down to what should cause a rebuild. The ids are joined, as in a|b, so one pod
// replacing another is noticed though the count stays 2. The signal strength isn't included, so a
// change of it alone causes no rebuild.
BlePodScanSheet::Watched BlePodScanSheet::watchedOf(const ble::PodLinkState& s) {
    QStringList ids;
    for (const QVariantMap& d : s.scannedDevices) ids << d.value(QStringLiteral("id")).toString();
    return {s.isScanning, s.statusMessage, s.connectedDeviceId, s.scannedDevices.size(), ids.join(QLatin1Char('|'))};
}

QCoro::Task<void> BlePodScanSheet::startScanWhenAllowed() {
    // The permission request comes first, and a refusal or a missing link ends the call here. It
    // runs again on each return to the application, so a scan already under way must be left
    // alone.
    if (!requestBluetoothPermissions() || !link_) co_return;
    if (link_->state(container_).isScanning) co_return;
    // The local pointer keeps the link alive through the wait even if the sheet is destroyed.
    std::shared_ptr<ble::PodLink> link = link_;
    co_await link->startScan(container_);
}

void BlePodScanSheet::openSettings() { desktopOf(container_)->openAppSettings(); }

void BlePodScanSheet::selectDevice(const QString& id) {
    selected_ = id;
    model_->setSelected(selected_);
    rebuild();
}

// Makes a centred message view, which rebuild() then puts into the layout. The actions are given
// to the view as children, so they go when it goes; an empty note adds no label. areaTexts() finds
// the labels by the object names set here.
QWidget* BlePodScanSheet::buildMessage(KvIcon icon, KvColor iconColor, const QString& title, const QString& message,
                                       const QList<QWidget*>& actions, const QString& note) {
    auto* view = new QWidget(areaHost_);
    auto* v = new QVBoxLayout(view);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    v->addStretch(1);
    v->addWidget(new PodIconView(icon, 56, iconColor, view), 0, Qt::AlignHCenter);
    auto* t = new KvLabel(title, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 600}),
                          iconColor == KvColor::red ? KvColor::red : KvColor::ink, view);
    t->setObjectName(QStringLiteral("areaTitle"));
    t->setReadableOn(KvColor::surface);
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    auto* m = KvLabel::wrapping(message, KvTheme::sansStyle({.fontSize = 13, .height = 1.4}), KvColor::inkMuted, view);
    m->setObjectName(QStringLiteral("areaMessage"));
    m->setReadableOn(KvColor::surface);
    m->setAlignment(Qt::AlignCenter);
    v->addWidget(m);
    if (!actions.isEmpty()) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        row->addStretch(1);
        for (QWidget* a : actions) {
            a->setParent(view);
            row->addWidget(a);
        }
        row->addStretch(1);
        v->addLayout(row);
    }
    if (!note.isEmpty()) {
        auto* n = KvLabel::wrapping(note, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, view);
        n->setObjectName(QStringLiteral("areaNote"));
        n->setReadableOn(KvColor::surface);
        n->setAlignment(Qt::AlignCenter);
        v->addWidget(n);
    }
    v->addStretch(1);
    return view;
}

// Goes by area_ and not by s, so rebuild() must set area_ before calling it. The state is only
// needed to fill the list.
QWidget* BlePodScanSheet::buildArea(const ble::PodLinkState& s) {
    // rebuild() takes a set list_ as a sign that the list is on show, so it must not point at the
    // view being removed.
    list_ = nullptr;
    auto settingsButton = [this](bool red) {
        KvButtonBase* b = red ? static_cast<KvButtonBase*>(new KvButton(QStringLiteral("Open Settings"), KvButtonVariant::danger,
                                                                         podIcons::settings()))
                              : KvButton::primary(QStringLiteral("Open Settings"), podIcons::settings());
        b->setObjectName(QStringLiteral("openSettings"));
        connect(b, &KvButtonBase::tapped, this, [this] { openSettings(); });
        return b;
    };
    auto retryButton = [this](bool askPermission) {
        auto* r = KvButton::secondary(QStringLiteral("Retry"), DesktopIcons::refresh());
        r->setObjectName(QStringLiteral("retryScan"));
        connect(r, &KvButton::tapped, this, [this, askPermission] {
            // From the permission area a retry asks again first, and a refusal starts no scan.
            if (askPermission && !requestBluetoothPermissions()) return;
            if (link_) spawn(link_->startScan(container_), "BlePodScanSheet.retry");
        });
        return r;
    };
    switch (area_) {
    case Area::bluetoothOff:
        return buildMessage(podIcons::bluetoothDisabled(), KvColor::inkMuted, QStringLiteral("Bluetooth is Turned Off"),
                            QStringLiteral("Please enable Bluetooth in your device settings to scan for pods."),
                            {settingsButton(false), retryButton(false)});
    case Area::unavailable:
        return buildMessage(podIcons::bluetoothDisabled(), KvColor::inkMuted, QStringLiteral("Bluetooth Not Available"),
                            QStringLiteral("This device does not support Bluetooth Low Energy."), {});
    case Area::permission:
        return buildMessage(podIcons::bluetoothDisabled(), KvColor::red, QStringLiteral("Bluetooth Permissions Required"),
                            QStringLiteral("To scan for nearby pods, please grant Bluetooth and Location permissions."),
                            {settingsButton(true), retryButton(true)},
                            QStringLiteral("After granting permissions, tap Retry to scan again."));
    case Area::scanning: {
        auto* view = buildMessage(podIcons::bluetoothSearching(), KvColor::accent, QStringLiteral("Scanning for nearby pods..."),
                                  QStringLiteral("Make sure your pod is powered on"), {});
        auto* spinner = new KvSpinner(28, 2.5, view);
        // Index 0 is the stretch at the top, so 1 puts the spinner right above the icon. The cast
        // holds because buildMessage() gives its view a QVBoxLayout.
        static_cast<QVBoxLayout*>(view->layout())->insertWidget(1, spinner, 0, Qt::AlignHCenter);
        return view;
    }
    case Area::noPods:
        return buildMessage(podIcons::bluetoothDisabled(), KvColor::inkMuted, QStringLiteral("No Pods Found"),
                            QStringLiteral("Tap Scan to search again"), {});
    case Area::devices: break;
    }
    auto* view = new QListView(areaHost_);
    view->setObjectName(QStringLiteral("podDeviceList"));
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    // The chosen pod lives in selected_ and is drawn from selectedRole, so Qt's own selection is
    // off.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    view->setModel(model_);
    view->setItemDelegate(new BlePodDeviceDelegate(view));
    connect(view, &QListView::clicked, this, [this](const QModelIndex& i) {
        selectDevice(i.data(BlePodDeviceModel::idRole).toString());
    });
    // Adds the keyboard way to clicked. Where a click also activates, selectDevice() runs twice
    // with the same id and ends in the same selection.
    connect(view, &QListView::activated, this, [this](const QModelIndex& i) {
        selectDevice(i.data(BlePodDeviceModel::idRole).toString());
    });
    model_->setDevices(s.scannedDevices, selected_, s.connectedDeviceId);
    list_ = view;
    return view;
}

void BlePodScanSheet::rebuild() {
    const ble::PodLinkState s = link_ ? link_->state(container_) : ble::PodLinkState{};
    watched_ = watchedOf(s);
    status_->setText(s.statusMessage);
    scanButton_->setLabel(s.isScanning ? QStringLiteral("Stop") : QStringLiteral("Scan"));
    const Area next = areaFor(s);
    // A message view depends on the area alone, so it stays while the area does, and its spinner
    // or buttons aren't replaced under the user. The devices area always goes on, since its rows
    // can change while the area stays the same.
    if (next != area_ || !areaView_ || next == Area::devices) {
        area_ = next;
        // With the list already on show, refilling the model is enough and the view is kept.
        if (next == Area::devices && list_) {
            model_->setDevices(s.scannedDevices, selected_, s.connectedDeviceId);
        } else {
            clearLayout(areaHost_->layout());
            areaView_ = buildArea(s);
            areaHost_->layout()->addWidget(areaView_);
        }
    }
    const bool connected = s.connectedDeviceId.has_value();
    // With a connected pod and no selection the footer shows both buttons, with Connect inactive.
    // While connecting_ is true both are inactive, so that no second connect or disconnect is
    // started.
    footer_->setVisible(selected_.has_value() || connected);
    disconnect_->setVisible(connected);
    disconnect_->setActive(!connecting_);
    connect_->setLabel(connecting_ ? QStringLiteral("Connecting...") : QStringLiteral("Connect"));
    connect_->setBusy(connecting_);
    connect_->setActive(selected_.has_value() && !connecting_);
}

QStringList BlePodScanSheet::areaTexts() const {
    QStringList out;
    if (!areaView_) return out;
    // Labels the area lacks are skipped, so a note is there only for the permission area, and the
    // pod list gives an empty result.
    for (const char* name : {"areaTitle", "areaMessage", "areaNote"})
        if (auto* l = areaView_->findChild<KvLabel*>(QString::fromLatin1(name))) out << l->text();
    return out;
}

// id is taken by value because the caller passes *selected_, which can change during the waits.
QCoro::Task<void> BlePodScanSheet::handleConnect(QString id) {
    QPointer<BlePodScanSheet> self(this);
    ProviderContainer* container = &container_;
    std::shared_ptr<ble::PodLink> link = link_;
    if (!link) co_return;
    connecting_ = true;
    rebuild();
    std::exception_ptr failure;
    try {
        co_await link->connect(*container, id);
        if (!self) co_return;
        const ble::PodLinkState s = link->state(*container);
        // connect() can return without an exception and without a connection, so the link's state
        // decides. An empty connectedDeviceId also differs from id and counts as a failure.
        if (s.connectedDeviceId != id) {
            StandardSnackbarVariants::error(this, s.statusMessage.isEmpty()
                                                      ? QStringLiteral("Couldn't connect to the pod. Turn it off and on, then try again.")
                                                      : QStringLiteral("Couldn't connect to the pod. ") + s.statusMessage);
            connecting_ = false;
            rebuild();
            co_return;
        }
        // connecting_ stays true during this pause, so the footer stays locked until the sheet
        // closes.
        co_await TimerSource::instance().sleep(Duration::fromMilliseconds(500));
        if (!self) co_return;
        // Used when the pod has left the scan list by now; otherwise the loop replaces it with the
        // full map. PodPairingPage reads id and name from the result.
        QVariantMap result{{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("Unknown")}};
        for (const QVariantMap& d : link->state(*container).scannedDevices)
            if (d.value(QStringLiteral("id")).toString() == id) result = d;
        closeRouteOf(this, result);
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet stays open after a failure, with the selection kept and Connect active again for
    // another try.
    if (failure && self) {
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to connect: ") + exceptionText(failure));
        connecting_ = false;
        rebuild();
    }
}

QCoro::Task<void> BlePodScanSheet::handleDisconnect() {
    QPointer<BlePodScanSheet> self(this);
    std::shared_ptr<ble::PodLink> link = link_;
    if (!link || connecting_) co_return;
    co_await link->disconnect(container_);
    if (!self) co_return;
    // Drops the selection too, so the footer disappears once the link reports no connected pod.
    selected_.reset();
    model_->setSelected(selected_);
    rebuild();
}

void BlePodScanSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
}

void BlePodScanSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Closes without a result, which PodPairingPage::showScanSheet() takes as nothing chosen.
        closeRouteOf(this);
        return;
    }
    KvWidget::keyPressEvent(e);
}

} // namespace kv
