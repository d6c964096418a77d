/*
 * Lets the user pick where a player's pod data comes from: a USB pod's file, a folder scanned by
 * hand, a pod reached over the link, or a data file from disk. Scans and downloads run as
 * coroutines that hold the dialog by QPointer and call isOpen after a wait before they touch it.
 * They store what they found in members, and rebuildUsbSection or rebuildLinkSection then
 * recreates that section's rows from those members. A choice becomes a DevicePickerResult, which
 * finish hands to the overlay route, and so to whoever awaits show. Rows capture indices rather
 * than data, so a changed list has to be followed by a rebuild.
 */
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"

#include "app/utils/date_text.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_label.h"
#include "app/components/pod_picker_dialog.h"
#include "app/components/pod_picker_result.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/overlay_host.h"
#include "app/providers/pods/pods_provider.h"
#include "app/models/pod_matcher.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/domain_display.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// "Jun 1, 2024 · 9:30 AM": the file's day and its time, the time as its name gives it.
QString devicePickerFileTitle(const UsbPodFile& file) {
    // Text that does not parse as HH:mm gives an invalid QTime, and the title then shows that text
    // unchanged instead of a blank time.
    const QTime time = QTime::fromString(file.time, QStringLiteral("HH:mm"));
    return formatDate(file.date, DateForm::shortForm) + QStringLiteral(" · ") + (time.isValid() ? formatTime(time) : file.time);
}

constexpr char32_t kPickerIconUsb = 0xe1e0, kPickerIconFolder = 0xe2c8, kPickerIconFile = 0xe24d, kPickerIconLink = 0xe1a7;

// noquote matters here: QDebug would otherwise wrap the QString in quotes and escape the quotes
// already inside the messages.
void pickerLog(const QString& line) { qCDebug(kvSync).noquote() << QStringLiteral("[FileImport] ") + line; }

QString pickerOrNull(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }

TextStyle pickerTitleStyle() { return KvTheme::sans(13, 600, {}, 1.3, 0.4); }
TextStyle pickerLineStyle() { return KvTheme::sans(11, 400, {}, 1.3); }
TextStyle pickerSectionStyle() { return KvTheme::sans(10, 800, {}, 1.3, 1.4); }

// A small, extra-bold, letter-spaced muted label above a section.
KvLabel* pickerSectionLabel(const QString& text, QWidget* parent) {
    auto* label = new KvLabel(text, pickerSectionStyle(), KvColor::inkMuted, parent);
    label->setReadableOn(KvColor::surface);
    return label;
}

// The bordered box the USB section shows in place of devices.
class PickerStatusBox : public KvWidget {
public:
    // With a spinner, a stretch on both sides keeps spinner and text together in the middle.
    // Without one, the label takes the whole width with stretch 1, so a long error can wrap and is
    // centred by its own alignment.
    PickerStatusBox(const QString& text, bool scanning, QWidget* parent) : KvWidget(parent) {
        // The name suits the USB section; rebuildLinkSection overwrites it with linkStatus for its
        // own boxes.
        setObjectName(QStringLiteral("usbStatus"));
        KvFormBuilder row(KvFormBuilder::rowLayout(this, QMargins(16, 18, 16, 18), 10));
        if (scanning) {
            // The spinner and the text centred together.
            row.stretch(1);
            row.add(new KvSpinner(14, 2, this), 0, Qt::AlignVCenter);
        }
        auto* label = KvLabel::wrapping(text, scanning ? pickerSectionStyle() : pickerLineStyle(), KvColor::inkMuted, this);
        label->setAlignment(Qt::AlignCenter);
        label->setReadableOn(KvColor::surface);
        row.add(label, scanning ? 0 : 1, Qt::AlignVCenter);
        if (scanning) row.stretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, rect(), 6, Qt::transparent, tokens().line);
    }
};

// Empties a layout and the layouts nested in it. takeAt hands over ownership of the item, so it is
// deleted here, while widgets go through deleteLater because the rebuild may have been started by
// a tap on one of these very rows, whose signal is still being delivered.
void pickerClearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide(); // out of the focus chain at once
            w->deleteLater();
        }
        // Has to run before the delete: a nested layout is its own item, and destroying it would
        // leave its widgets alive as children of the section's owner. The column of files under an
        // open device is such a layout.
        if (QLayout* inner = item->layout()) pickerClearLayout(inner);
        delete item;
    }
}

} // namespace

QString toString(DeviceType t) {
    return t == DeviceType::usb ? QStringLiteral("DeviceType.usb") : QStringLiteral("DeviceType.file");
}

// ---- platform dialogs ---------------------------------------------------------------------------

DevicePickerPlatformDialogs DevicePickerPlatformDialogs::desktop() {
    DevicePickerPlatformDialogs d;
    // QFileDialog's static call blocks until the user answers, so this coroutine finishes without
    // suspending in between; the task type just lets callers await it like an asynchronous dialog.
    // A cancelled dialog returns an empty string, which becomes nullopt.
    d.selectFolder = [](const QWidget* context, QString title) -> QCoro::Task<std::optional<QString>> {
        const QString folder = QFileDialog::getExistingDirectory(const_cast<QWidget*>(context), title);
        co_return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    };
    d.openFile = [](const QWidget* context, QString title, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        QStringList patterns;
        // Both cases are listed for file systems and dialogs that match case-sensitively. For csv
        // and bin the filter reads "Pod data (*.csv *.CSV *.bin *.BIN)".
        for (const QString& e : extensions) patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
        const QString filter = QStringLiteral("Pod data (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        const QString path = QFileDialog::getOpenFileName(const_cast<QWidget*>(context), title, QString(), filter);
        co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    return d;
}

// Returns a reference to one shared, changeable object, built from desktop() on the first call.
// Assigning to it replaces the dialogs for later callers of current() throughout the process.
DevicePickerPlatformDialogs& DevicePickerPlatformDialogs::current() {
    static DevicePickerPlatformDialogs dialogs = desktop();
    return dialogs;
}

// ---- rows, close button, chips ------------------------------------------------------------------

DeviceRow::DeviceRow(KvIcon icon, QString title, QString subtitle, std::optional<QString> detail, bool tappable,
                     QWidget* parent)
    : KvButtonBase(parent), icon_(std::move(icon)), title_(std::move(title)), subtitle_(std::move(subtitle)),
      detail_(std::move(detail)) {
    setAccessibleName(title_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    trackHover(100);
    // An inactive row stays visible but dimmed, and paintBody also ignores its hover value.
    setActive(tappable);
}

// Affects corner radius, left inset and icon size in paintBody, none of which sizeHint reads, so a
// repaint is enough and no new layout is needed.
void DeviceRow::setAttached(bool attached) {
    attached_ = attached;
    update();
}

QSize DeviceRow::sizeHint() const {
    double h = KvText::lineHeight(pickerTitleStyle(), textScale());
    if (!subtitle_.isEmpty()) h += 2 + KvText::lineHeight(pickerLineStyle(), textScale());
    if (detail_ && !detail_->isEmpty()) h += 1 + KvText::lineHeight(pickerLineStyle(), textScale());
    return QSize(320, int(std::ceil(std::max(h, 20.0) + 20)));
}

void DeviceRow::paintBody(QPainter& p, const KvTokens& t) {
    const bool on = isActive();
    const double hover = on ? hoverValue() : 0;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = attached_ ? 4 : 6;
    KvPaint::box(p, box, radius, withOpacity(t.accent, 0.05 * hover),
                 mixColor(t.line, withOpacity(t.accent, 0.5), hover));
    if (hasFocus() && keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), radius, t.accent);

    const double left = attached_ ? 14 : 12;
    const QRectF iconBox(left, (height() - 20) / 2.0, 20, 20);
    paintKvIcon(p, iconBox, icon_, attached_ ? 16 : 18, withOpacity(on ? t.ink : t.inkMuted, on ? 1.0 : 0.4));
    // The chevron is 14 wide and sits 12 from the right edge. In a row 320 wide it starts at 294;
    // an unattached row's text starts at 12 + 20 + 12 = 44, which leaves 294 - 8 - 44 = 242 for
    // the text before it is cut with an ellipsis.
    const double chevronX = width() - 12 - 14;
    paintKvIcon(p, QRectF(chevronX, (height() - 14) / 2.0, 14, 14), DesktopIcons::chevronRight(), 14,
                withOpacity(t.inkMuted, on ? 1.0 : 0.3));

    const double x = iconBox.right() + 12;
    const double w = chevronX - 8 - x;
    double y = 10;
    const double titleH = KvText::lineHeight(pickerTitleStyle(), textScale());
    KvText::draw(p, QRectF(x, y, w, titleH), pickerTitleStyle().copyWith({.color = withOpacity(t.ink, on ? 1.0 : 0.4)}),
                 title_.toUpper(), {.ellipsis = true, .textScale = textScale()});
    y += titleH;
    const double lineH = KvText::lineHeight(pickerLineStyle(), textScale());
    const QColor muted = t.readable(t.inkMuted, t.surface);
    const QString lines[] = {subtitle_, detail_.value_or(QString())};
    // An empty line is skipped along with its gap, just as sizeHint leaves it out, so a row with a
    // detail but no subtitle has no hole in the middle.
    for (int i = 0; i < 2; ++i) {
        if (lines[i].isEmpty()) continue;
        y += i == 0 ? 2 : 1;
        KvText::draw(p, QRectF(x, y, w, lineH), pickerLineStyle().copyWith({.color = muted}), lines[i],
                     {.ellipsis = true, .textScale = textScale()});
        y += lineH;
    }
}

void DeviceRow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
        // Down moves as Tab and Up as Shift+Tab, in the order set by updateTabOrder. Returning
        // without the base call leaves the event accepted, so the dialog's own handler does not
        // move the focus a second time.
        focusNextPrevChild(e->key() == Qt::Key_Down);
        return;
    }
    KvButtonBase::keyPressEvent(e);
}

KvButton* devicePickerCloseButton(QWidget* parent) {
    auto* b = new KvButton({.normal = {{}, KvColor::line, KvColor::inkMuted},
                            .hover = KvButtonColors{KvTone(KvColor::accent).opacity(0.10), KvColor::accent, KvColor::accent},
                            .radius = 4,
                            .inset = 0.5,
                            .focusInset = 1,
                            .iconSize = 14,
                            .colorMs = 100},
                           QString(), DesktopIcons::close(), parent);
    b->setAccessibleName(QStringLiteral("Close"));
    b->setFixedSize(28, 28);
    return b;
}

PodConfigChips::PodConfigChips(const PodConfig& config, QWidget* parent) : KvWidget(parent) {
    auto* flow = new KvFlowLayout(this, 6, 6);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    // One bordered label of each setting.
    for (const QString& label : labels(config)) flow->addWidget(new KvBadge(label, KvBadgeTone::neutral, KvBadgeSize::small, true, this));
}

// A setting the config lacks adds no label, so the list can be empty; rebuildUsbSection checks for
// that before it creates the chips. For the bootloader, the first test asks whether a value is
// present and the second reads it, so a stored false still shows "BOOTLOADER OFF". Player 7 with
// an interval of 100 gives "PLAYER 7" and "LOG 100MS".
QStringList PodConfigChips::labels(const PodConfig& config) {
    QStringList out;
    if (const auto n = config.playerNumber()) out << QStringLiteral("PLAYER %1").arg(*n);
    if (const auto ms = config.logInterval()) out << QStringLiteral("LOG %1MS").arg(*ms);
    if (const auto on = config.bootloader()) out << (*on ? QStringLiteral("BOOTLOADER ON") : QStringLiteral("BOOTLOADER OFF"));
    return out;
}

// Forwards to the flow layout, whose height depends on how many lines the chips wrap into at the
// given width.
int PodConfigChips::heightForWidth(int w) const { return layout()->heightForWidth(w); }

// ---- the dialog ---------------------------------------------------------------------------------

DesktopDevicePickerDialog::DesktopDevicePickerDialog(const QString& playerName, QWidget* parent)
    : KvWidget(parent), playerName_(playerName) {
    setAccessibleName(title());
    // The margin of 1 keeps the children off the border that paintEvent draws along the dialog's
    // edge.
    KvFormBuilder column(this, QMargins(1, 1, 1, 1));

    auto* heading = new KvLabel(title(), KvTheme::sans(13, 800, {}, 1.3, 0.8), KvColor::ink, this);
    heading->setEllipsis(true);
    close_ = devicePickerCloseButton(this);
    connect(close_, &KvButtonBase::tapped, this, [this] { closeRouteOf(this); });
    column.row(10, [&](KvFormBuilder& header) {
        header.add(heading, 1, Qt::AlignVCenter)
            .add(close_, 0, Qt::AlignVCenter);
    }, 0, QMargins(20, 14, 14, 12));

    // Holds all that scrolls and is handed to KvScrollArea below. Rows made later need this widget
    // as their parent, and the rebuild methods find it again through folderRow_->parentWidget().
    auto* body = new QWidget;
    KvFormBuilder content(body, QMargins(20, 6, 20, 18));
    content.add(pickerSectionLabel(QStringLiteral("USB DEVICES"), body));
    content.gap(8);
    usbSection_ = new QVBoxLayout;
    usbSection_->setContentsMargins(0, 0, 0, 0);
    usbSection_->setSpacing(0);
    content.add(usbSection_);
    content.gap(8);
    // Created inactive; rebuildUsbSection sets the real state from isScanning_, so a folder cannot
    // be picked from here during a scan.
    folderRow_ = new DeviceRow(KvIcon::material(kPickerIconFolder), QStringLiteral("SELECT FOLDER MANUALLY"),
                               QStringLiteral("Pick the pod drive or folder yourself"), std::nullopt, false, body);
    connect(folderRow_, &KvButtonBase::tapped, this, &DesktopDevicePickerDialog::selectFolderManually);
    content.add(folderRow_);
    // Without a pod link the section is not built and linkSection_ stays unset, which the
    // constructor and holdPodList use as their test before doing link work.
    if (PodLinkFiles::current()) {
        content.gap(18);
        content.add(pickerSectionLabel(QStringLiteral("POD LINK"), body));
        content.gap(8);
        linkSection_ = new QVBoxLayout;
        linkSection_->setContentsMargins(0, 0, 0, 0);
        linkSection_->setSpacing(0);
        content.add(linkSection_);
        // Set ahead of the scan itself, which starts in holdPodList, so the first rebuild already
        // shows the spinner and the scanning text.
        linkWorking_ = true;
        linkStatus_ = QStringLiteral("SCANNING FOR PODS...");
    }
    content.gap(18);
    content.add(pickerSectionLabel(QStringLiteral("FILE SYSTEM"), body));
    content.gap(8);
    browseRow_ = new DeviceRow(KvIcon::material(kPickerIconFile), QStringLiteral("BROWSE FOR FILE"),
                               QStringLiteral("Select a .csv or .bin file"), std::nullopt, true, body);
    connect(browseRow_, &KvButtonBase::tapped, this, &DesktopDevicePickerDialog::browseForFile);
    content.add(browseRow_);
    content.gap(14);
    auto* hint = KvLabel::wrapping(QStringLiteral("No devices? Check USB connection or ensure pods are powered on."),
                                   pickerLineStyle(), KvColor::inkMuted, body);
    hint->setReadableOn(KvColor::surface);
    content.add(hint);
    content.stretch(1);
    column.add(new KvScrollArea(body, Qt::Vertical, this), 1);

    rebuildUsbSection();
    if (linkSection_) rebuildLinkSection();
    // A dialog made by show has no parent at this point; show calls holdPodList itself with the
    // container of its context.
    if (parent) holdPodList(ProviderContainer::of(parent));
    spawn(runVolumeScan(this), "DesktopDevicePickerDialog.scanVolumes");
}

// Keeps a listener on podProvider for as long as the dialog lives. The callback is empty because
// the subscription is held for its own sake: pods are read through currentPods when a file has to
// be matched. A second call renews the subscription but starts no second link scan, since
// linkContainer_ is already set.
void DesktopDevicePickerDialog::holdPodList(ProviderContainer* container) {
    if (!container) return;
    podList_ = std::make_unique<ProviderSubscription>(container->listen(podProvider, [](const AsyncValue<std::vector<PodModel>>&) {}));
    // The link scans once the dialog knows whose pod holder to use.
    if (linkSection_ && !linkContainer_) {
        // Must be set before the scan is spawned: the link coroutines dereference linkContainer_
        // without testing it.
        linkContainer_ = container;
        spawn(runLinkScan(this), "DesktopDevicePickerDialog.scanPodLink");
    }
}

DesktopDevicePickerDialog::~DesktopDevicePickerDialog() = default;

QString DesktopDevicePickerDialog::title() const { return QStringLiteral("ASSIGN POD TO ") + playerName_.toUpper(); }

// Gives the name of the folder directly above the file, used as a hint to which pod it came from.
// "/media/POD_7/log.csv" splits into "", "media", "POD_7", "log.csv" and yields "POD_7". A bare
// "log.csv" has a single part, and "/log.csv" an empty one before the name, so both yield nullopt.
std::optional<QString> DesktopDevicePickerDialog::folderNameOf(const QString& path) {
    // Either separator: a path of this desktop or one written on another.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = path.split(separators);
    if (parts.size() < 2 || parts[parts.size() - 2].isEmpty()) return std::nullopt;
    return parts[parts.size() - 2];
}

// A name that formatPodName cannot format is shown as it is. When the two differ,
// rebuildUsbSection adds the raw name as the row's third line.
QString DesktopDevicePickerDialog::deviceTitle(const UsbPodDevice& device) {
    return formatPodName(device.name).value_or(device.name);
}

QString DesktopDevicePickerDialog::deviceSubtitle(const UsbPodDevice& device) {
    return QStringLiteral("%1 file%2 · %3")
        .arg(device.fileCount())
        .arg(device.fileCount() == 1 ? QString() : QStringLiteral("s"))
        .arg(device.formattedTotalSize());
}

// The open device is stored with the generation of the scan it belongs to. If {1, 2} was stored
// and applyScan raises scanGeneration_ to 2, the pair no longer matches and no row counts as open,
// so an old index cannot open an unrelated device in the new list.
std::optional<int> DesktopDevicePickerDialog::expandedIndex() const {
    if (!expanded_ || expanded_->first != scanGeneration_) return std::nullopt;
    return expanded_->second;
}

QString DesktopDevicePickerDialog::usbSectionText() const { return usbSectionText_; }

namespace {

// The column of a device's files, indented under its row.
QVBoxLayout* attachedFilesColumn() {
    auto* files = new QVBoxLayout;
    files->setContentsMargins(16, 4, 0, 0);
    files->setSpacing(4);
    return files;
}

} // namespace

// Recreates the whole section from isScanning_, devices_, scanError_ and expanded_. Callers change
// those members first and then call this.
void DesktopDevicePickerDialog::rebuildUsbSection() {
    // Asked before the clearing, because that hides the focused row and the focus is lost with it;
    // sectionRebuilt uses the answer to bring it back.
    const bool hadFocus = focusWidget() && isAncestorOf(focusWidget());
    pickerClearLayout(usbSection_);
    // These lists point at the widgets just scheduled for deletion, and updateTabOrder walks them
    // at the end of the rebuild.
    deviceRows_.clear();
    fileRows_.clear();
    usbSectionText_.clear();
    folderRow_->setActive(!isScanning_);
    QWidget* owner = folderRow_->parentWidget();
    // Scanning wins over devices left from an earlier scan, which stay in devices_ but are not
    // shown. A scan error is shown when there are no devices; otherwise the rows take its place.
    if (isScanning_ || devices_.empty()) {
        usbSectionText_ = isScanning_ ? QStringLiteral("SCANNING USB VOLUMES...")
                                      : scanError_.value_or(QStringLiteral("NO USB PODS DETECTED"));
        usbSection_->addWidget(new PickerStatusBox(usbSectionText_, isScanning_, owner));
    } else {
        const std::optional<int> open = expandedIndex();
        for (int i = 0; i < int(devices_.size()); ++i) {
            const UsbPodDevice& device = devices_[size_t(i)];
            if (i > 0) usbSection_->addSpacing(8);
            const QString title = deviceTitle(device);
            auto* row = new DeviceRow(KvIcon::material(kPickerIconUsb), title, deviceSubtitle(device),
                                      title != device.name ? std::optional<QString>(device.name) : std::nullopt,
                                      device.hasFiles(), owner);
            // The index stays right because applyScan replaces devices_ and rebuilds the rows in
            // the same call.
            connect(row, &KvButtonBase::tapped, this, [this, i] { toggleDevice(i); });
            usbSection_->addWidget(row);
            deviceRows_ << row;
            if (device.config && !PodConfigChips::labels(*device.config).isEmpty()) {
                usbSection_->addSpacing(6);
                usbSection_->addWidget(new PodConfigChips(*device.config, owner));
            }
            // An empty optional compares unequal to any index, so with nothing open every device
            // skips its file column.
            if (open != i) continue;
            auto* files = attachedFilesColumn();
            for (int f = 0; f < int(device.files.size()); ++f) {
                const UsbPodFile& file = device.files[size_t(f)];
                auto* fileRow = new DeviceRow(DesktopIcons::document(), devicePickerFileTitle(file),
                                              file.formattedSize(), file.fileName, true, owner);
                fileRow->setAttached(true);
                connect(fileRow, &KvButtonBase::tapped, this, [this, i, f] { chooseFile(i, f); });
                files->addWidget(fileRow);
                fileRows_ << fileRow;
            }
            usbSection_->addLayout(files);
        }
    }
    sectionRebuilt(owner, hadFocus);
}

// Common end of both rebuilds. Tab order comes first, then visibility, then focus, and changed()
// goes out once the new rows are in place.
void DesktopDevicePickerDialog::sectionRebuilt(QWidget* owner, bool hadFocus) {
    updateTabOrder();
    // Shown now rather than at the layout's next turn, so focus can move to them at once.
    if (owner->isVisible())
        for (QWidget* w : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    // If the focused row went away, the dialog takes the focus itself so that arrow keys keep
    // reaching it. toggleDevice and runLinkFiles may then move it on to a new row.
    if (hadFocus && !(focusWidget() && isAncestorOf(focusWidget()))) setFocus();
    emit changed();
}

void DesktopDevicePickerDialog::updateTabOrder() {
    // Keyboard order follows the rows as shown.
    QWidget* previous = close_;
    // Chains widgets pairwise, so the order of the calls below is the order of focus. With devices
    // A and B and A open on a1 and a2, it runs close, A, a1, a2, B, the folder row, the link rows,
    // then browse.
    auto next = [this, &previous](QWidget* w) {
        setTabOrder(previous, w);
        previous = w;
    };
    for (DeviceRow* r : deviceRows_) {
        next(r);
        if (expandedIndex() && deviceRows_.indexOf(r) == *expandedIndex())
            for (DeviceRow* f : fileRows_) next(f);
    }
    next(folderRow_);
    for (DeviceRow* r : linkPodRows_) {
        next(r);
        if (linkOpen_ && linkPodRows_.indexOf(r) == *linkOpen_)
            for (DeviceRow* f : linkFileRows_) next(f);
    }
    next(browseRow_);
}

// linkStatus_ has two places: with no pods it fills the section, and with pods it appears under
// the open one instead of its files. An empty status means there is something to list, or that a
// default message is to be filled in here.
void DesktopDevicePickerDialog::rebuildLinkSection() {
    const bool hadFocus = focusWidget() && isAncestorOf(focusWidget());
    pickerClearLayout(linkSection_);
    linkPodRows_.clear();
    linkFileRows_.clear();
    QWidget* owner = folderRow_->parentWidget();
    const QString description = PodLinkFiles::current() ? PodLinkFiles::current()->description() : QString();
    auto status = [this, owner] {
        auto* box = new PickerStatusBox(linkStatus_, linkWorking_, owner);
        box->setObjectName(QStringLiteral("linkStatus"));
        return box;
    };
    if (linkPods_.empty()) {
        if (linkStatus_.isEmpty()) linkStatus_ = QStringLiteral("NO PODS IN REACH");
        linkSection_->addWidget(status());
    }
    for (int i = 0; i < int(linkPods_.size()); ++i) {
        if (i > 0) linkSection_->addSpacing(8);
        const PodLinkPod& pod = linkPods_[size_t(i)];
        // Pod rows are inactive while the link is busy, matching the linkWorking_ guard in
        // toggleLinkPod.
        auto* row = new DeviceRow(KvIcon::material(kPickerIconLink), pod.name, description, std::nullopt, !linkWorking_, owner);
        connect(row, &KvButtonBase::tapped, this, [this, i] { toggleLinkPod(i); });
        linkSection_->addWidget(row);
        linkPodRows_ << row;
        if (linkOpen_ != i) continue;
        auto* files = attachedFilesColumn();
        if (!linkStatus_.isEmpty()) {
            files->addWidget(status());
        } else {
            // Storing the message in linkStatus_ makes a later rebuild take the branch above and
            // show the same box. The loop below then has nothing to run over.
            if (linkFiles_.isEmpty()) {
                linkStatus_ = QStringLiteral("NO FILES ON THIS POD");
                files->addWidget(status());
            }
            for (int f = 0; f < int(linkFiles_.size()); ++f) {
                const QString& listed = linkFiles_[f];
                const QString name = PodLinkFiles::fileNameOf(listed);
                // Takes what follows the name and strips the brackets. If fileNameOf gives
                // "log.csv" for "log.csv (12 KB)", the rest is " (12 KB)" and the size becomes "12
                // KB". This relies on the name being the start of the listed text; with nothing
                // after it the size is empty and the row omits that line.
                const QString size = listed.mid(name.size()).trimmed().remove(QLatin1Char('(')).remove(QLatin1Char(')'));
                auto* fileRow = new DeviceRow(DesktopIcons::document(), name, size, std::nullopt, true, owner);
                fileRow->setAttached(true);
                connect(fileRow, &KvButtonBase::tapped, this, [this, f] { chooseLinkFile(f); });
                files->addWidget(fileRow);
                linkFileRows_ << fileRow;
            }
        }
        linkSection_->addLayout(files);
    }
    sectionRebuilt(owner, hadFocus);
}

void DesktopDevicePickerDialog::toggleLinkPod(int index) {
    // linkWorking_ lets one link operation run at a time, so a tap during a scan, listing or
    // download has no effect.
    if (linkWorking_ || index < 0 || index >= int(linkPods_.size())) return;
    if (linkOpen_ == index) {
        linkOpen_.reset();
        // Closing a pod also drops its message, such as a failed download, so opening it again
        // starts with a new listing.
        linkStatus_.clear();
        rebuildLinkSection();
        return;
    }
    // Set before the coroutine starts, because its first rebuild puts the connecting message under
    // the pod that linkOpen_ names.
    linkOpen_ = index;
    linkFiles_.clear();
    spawn(runLinkFiles(this, index), "DesktopDevicePickerDialog.podLinkFiles");
}

void DesktopDevicePickerDialog::chooseLinkFile(int fileIndex) {
    if (linkWorking_ || !linkOpen_ || fileIndex < 0 || fileIndex >= linkFiles_.size()) return;
    spawn(runLinkDownload(this, fileIndex), "DesktopDevicePickerDialog.podLinkDownload");
}

QCoro::Task<void> DesktopDevicePickerDialog::runLinkScan(QPointer<DesktopDevicePickerDialog> self) {
    PodLinkFiles* link = PodLinkFiles::current();
    if (!link || !self) co_return;
    std::vector<PodLinkPod> pods;
    // The error is kept as text, so success and failure meet at the same isOpen check before the
    // dialog is touched.
    QString failure;
    try {
        pods = co_await link->scan(*self->linkContainer_);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    if (!isOpen(self)) co_return;
    self->linkPods_ = std::move(pods);
    self->linkWorking_ = false;
    // Left empty on success; if the scan also found no pods, rebuildLinkSection puts in its own
    // message.
    self->linkStatus_ = failure.isEmpty() ? QString() : failure.toUpper();
    self->rebuildLinkSection();
}

QCoro::Task<void> DesktopDevicePickerDialog::runLinkFiles(QPointer<DesktopDevicePickerDialog> self, int index) {
    PodLinkFiles* link = PodLinkFiles::current();
    if (!link || !self) co_return;
    // A copy, not a reference: name and id stay valid in the coroutine even if the dialog goes
    // away during the wait. The index was range-checked by toggleLinkPod.
    const PodLinkPod pod = self->linkPods_[size_t(index)];
    self->linkWorking_ = true;
    self->linkStatus_ = QStringLiteral("CONNECTING TO ") + pod.name.toUpper() + QStringLiteral("...");
    self->rebuildLinkSection();
    QStringList files;
    QString failure;
    try {
        files = co_await link->files(*self->linkContainer_, pod.id);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    if (!isOpen(self)) co_return;
    self->linkWorking_ = false;
    self->linkFiles_ = files;
    // A failed listing also leaves linkFiles_ empty, but the non-empty status is checked first, so
    // the user sees the failure and not the text for a pod without files.
    self->linkStatus_ = failure.isEmpty() ? QString() : QStringLiteral("COULD NOT CONNECT: ") + failure.toUpper();
    self->rebuildLinkSection();
    // The tapped pod row was replaced by the rebuilds, so focus goes to the first file. After a
    // failure or an empty listing there is no file row and the focus stays where sectionRebuilt
    // left it.
    if (!self->linkFileRows_.isEmpty()) self->linkFileRows_.front()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> DesktopDevicePickerDialog::runLinkDownload(QPointer<DesktopDevicePickerDialog> self, int fileIndex) {
    PodLinkFiles* link = PodLinkFiles::current();
    if (!link || !self || !self->linkOpen_) co_return;
    const PodLinkPod pod = self->linkPods_[size_t(*self->linkOpen_)];
    const QString listed = self->linkFiles_[fileIndex];
    const QString name = PodLinkFiles::fileNameOf(listed);
    self->linkWorking_ = true;
    self->linkStatus_ = QStringLiteral("DOWNLOADING ") + name.toUpper() + QStringLiteral("...");
    self->rebuildLinkSection();
    std::optional<QString> kept;
    QString failure;
    try {
        kept = co_await link->download(*self->linkContainer_, pod.id, listed);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    if (!isOpen(self)) co_return;
    // Covers both a thrown error and a download that returned no path. Clearing linkWorking_ makes
    // the pod rows usable again.
    if (!kept) {
        self->linkWorking_ = false;
        self->linkStatus_ = QStringLiteral("DOWNLOAD FAILED: ") + failure.toUpper();
        self->rebuildLinkSection();
        co_return;
    }
    // The pod is the coach's when its name matches one of theirs; else the sync registers it.
    const std::vector<PodModel> pods = currentPods(*self->linkContainer_);
    const PodMatchResult match = PodMatcher::match(pod.name, pods);
    DevicePickerResult result;
    // Once downloaded, the data is a local file like a browsed one, so the result carries a path
    // and no USB device.
    result.type = DeviceType::file;
    result.deviceName = name;
    result.filePath = *kept;
    // A matched pod without an id counts as unmatched, and the result then carries the pod's own
    // name and id as label and serial.
    if (match.pod && match.pod->id) {
        result.podId = match.pod->id;
    } else {
        result.podLabel = pod.name;
        result.podSerial = pod.id;
    }
    pickerLog(QStringLiteral("downloaded ") + name + QStringLiteral(" over the pod link"));
    // linkWorking_ is still true here, so further taps on link rows are ignored while the route
    // closes.
    self->finish(std::move(result));
}

void DesktopDevicePickerDialog::toggleDevice(int index) {
    if (index < 0 || index >= int(devices_.size()) || !devices_[size_t(index)].hasFiles()) return;
    // Tapping the open device closes it, and tapping another moves the single open slot there,
    // stamped with the current scan generation.
    if (expandedIndex() == index) expanded_.reset();
    else expanded_ = std::make_pair(scanGeneration_, index);
    rebuildUsbSection();
    // The rebuild replaced the tapped row, so focus goes to its successor at the same index and
    // keyboard users keep their place.
    if (index < deviceRows_.size()) deviceRows_[index]->setFocus(Qt::OtherFocusReason);
}

// Unlike the browse and link paths, this one sets neither podId nor podLabel: the result
// identifies the source by device and file.
void DesktopDevicePickerDialog::chooseFile(int deviceIndex, int fileIndex) {
    if (deviceIndex < 0 || deviceIndex >= int(devices_.size())) return;
    const UsbPodDevice& device = devices_[size_t(deviceIndex)];
    if (fileIndex < 0 || fileIndex >= int(device.files.size())) return;
    DevicePickerResult result;
    result.type = DeviceType::usb;
    result.deviceName = device.name;
    result.usbDevice = device;
    result.usbFile = device.files[size_t(fileIndex)];
    finish(std::move(result));
}

void DesktopDevicePickerDialog::selectFolderManually() {
    if (isScanning_) return;
    spawn(runFolderScan(this), "DesktopDevicePickerDialog.scanDirectory");
}

void DesktopDevicePickerDialog::browseForFile() { spawn(runBrowse(this), "DesktopDevicePickerDialog.browse"); }

// Two things can end a dialog during a wait: the widget is destroyed, or its route is closed while
// the widget still exists. A dialog without a route, placed directly in a parent, counts as open
// as long as it exists.
bool DesktopDevicePickerDialog::isOpen(const QPointer<DesktopDevicePickerDialog>& self) {
    if (!self) return false;
    const OverlayRoute* route = OverlayRoute::of(self.data());
    return !route || !route->isClosed();
}

void DesktopDevicePickerDialog::applyScan(UsbScanResult result, std::optional<QString> folder) {
    devices_ = std::move(result.devices);
    // Raised before the rebuild so that whatever was expanded in the previous list is closed in
    // the new one.
    ++scanGeneration_;
    isScanning_ = false;
    scanError_ = result.error;
    // A manual folder scan that finds nothing names the folder. An error from the scan itself
    // takes precedence, and a volume scan, which passes no folder, falls back to the general text.
    if (!scanError_ && folder && devices_.empty()) scanError_ = QStringLiteral("No pod files found in:\n") + *folder;
    rebuildUsbSection();
}

QCoro::Task<void> DesktopDevicePickerDialog::runVolumeScan(QPointer<DesktopDevicePickerDialog> self) {
    UsbScanResult result = co_await scanPodVolumes();
    if (!isOpen(self)) co_return;
    self->applyScan(std::move(result), std::nullopt);
}

QCoro::Task<void> DesktopDevicePickerDialog::runFolderScan(QPointer<DesktopDevicePickerDialog> self) {
    const std::optional<QString> folder =
        co_await DevicePickerPlatformDialogs::current().selectFolder(self.data(), QStringLiteral("Select Pod Folder"));
    // Cancelling the folder dialog leaves the current list untouched. Once a folder is chosen, its
    // result replaces the devices found before; the two are not merged.
    if (!folder || !isOpen(self)) co_return;
    self->isScanning_ = true;
    self->scanError_.reset();
    self->rebuildUsbSection();
    UsbScanResult result = co_await scanPodFolder(*folder);
    if (!isOpen(self)) co_return;
    self->applyScan(std::move(result), folder);
}

// Resolves a browsed file in three steps: pick the file, match its folder's name against the known
// pods, and ask the user when that fails. Cancelling either dialog ends the coroutine with the
// picker still open.
QCoro::Task<void> DesktopDevicePickerDialog::runBrowse(QPointer<DesktopDevicePickerDialog> self) {
    const QStringList extensions = {QStringLiteral("csv"), QStringLiteral("bin")};
    const std::optional<QString> path =
        co_await DevicePickerPlatformDialogs::current().openFile(self.data(), QStringLiteral("Select pod data file"), extensions);
    if (!path || path->isEmpty()) {
        pickerLog(QStringLiteral("file picker cancelled or no path"));
        co_return;
    }
    if (!isOpen(self)) {
        pickerLog(QStringLiteral("dialog unmounted after file picker — aborting"));
        co_return;
    }
    const std::optional<QString> folderName = folderNameOf(*path);
    ProviderContainer* container = ProviderContainer::of(self.data());
    // With no container the list is empty and the choice falls to PodPickerDialog.
    const std::vector<PodModel> pods = container ? currentPods(*container) : std::vector<PodModel>{};
    const PodMatchResult match = PodMatcher::match(folderName, pods);

    std::optional<QString> podId;
    std::optional<QString> podLabel;
    if (match.pod && match.pod->id) {
        podId = match.pod->id;
        pickerLog(QStringLiteral("auto-detected pod from folder \"") + pickerOrNull(folderName) + QStringLiteral("\" → podId=") + *podId);
    } else {
        pickerLog(QStringLiteral("no auto-match for folder \"") + pickerOrNull(folderName) +
                  QStringLiteral("\" — prompting user via PodPickerDialog"));
        // The folder name is passed along as well, though it matched no pod with an id. This waits
        // for the user, which is why isOpen is asked again before the result is returned.
        const std::optional<PodPickerResult> picked = co_await PodPickerDialog::show(self.data(), pods, folderName);
        if (!picked) {
            pickerLog(QStringLiteral("user cancelled pod picker — aborting import"));
            co_return;
        }
        // An existing pod fills podId and a typed name fills podLabel, so the two are not both
        // set.
        if (picked->pod) {
            podId = picked->pod->id;
            pickerLog(QStringLiteral("user selected existing pod → podId=") + pickerOrNull(podId));
        } else {
            podLabel = picked->typedLabel;
            pickerLog(QStringLiteral("user typed \"") + pickerOrNull(podLabel) +
                      QStringLiteral("\" with no matching pod — proceeding with pod_label only"));
        }
    }
    if (!isOpen(self)) {
        pickerLog(QStringLiteral("dialog unmounted before returning result — podId=") + pickerOrNull(podId) +
                  QStringLiteral(" label=") + pickerOrNull(podLabel) + QStringLiteral(" was resolved but import will not proceed"));
        co_return;
    }
    pickerLog(QStringLiteral("returning DevicePickerResult with podId=") + pickerOrNull(podId) + QStringLiteral(" label=") +
              pickerOrNull(podLabel));
    DevicePickerResult result;
    result.type = DeviceType::file;
    result.deviceName = QFileInfo(*path).fileName();
    result.filePath = *path;
    result.podId = podId;
    result.podLabel = podLabel;
    self->finish(std::move(result));
}

void DesktopDevicePickerDialog::finish(DevicePickerResult result) {
    // Emitted before the route is closed, so listeners hear of the choice while the dialog is
    // still up. The close button skips this method and closes the route without a result.
    emit chosen();
    closeRouteOf(this, std::move(result));
}

void DesktopDevicePickerDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, rect(), 10, tokens().surface, tokens().lineStrong);
}

void DesktopDevicePickerDialog::keyPressEvent(QKeyEvent* e) {
    // Up and down walk the rows as Tab does.
    if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
        // Reached when the dialog itself has the focus, as sectionRebuilt can leave it, or when a
        // focused child passes the key up.
        focusNextPrevChild(e->key() == Qt::Key_Down);
        return;
    }
    KvWidget::keyPressEvent(e);
}

QCoro::Task<std::optional<DevicePickerResult>> DesktopDevicePickerDialog::show(const QWidget* context, QString playerName) {
    auto* dialog = new DesktopDevicePickerDialog(playerName);
    // The dialog has no parent yet, so the container is looked up from the caller's context. This
    // call also starts the link scan.
    dialog->holdPodList(ProviderContainer::of(context));
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(24, 24, 24, 24);
    style.fixedWidth = 420;
    // Content taller than this scrolls inside the KvScrollArea, while the heading and close button
    // stay in place above it.
    style.maxHeight = 520;
    return showRoute<DevicePickerResult>(context, new OverlayRoute(dialog, style));
}

} // namespace kv
