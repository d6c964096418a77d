#include "app/pages/sessions/sheets/import_gps/import_gps_data_sheet.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_primary_button.h"
#include "app/components/kv_secondary_button.h"
#include "app/components/kv_text_button.h"
#include "app/components/pod_picker_dialog.h"
#include "app/components/pod_picker_result.h"
#include "app/config/route_paths.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/existing_session_data_info.h"
#include "app/models/pod_model.h"
#include "app/pages/sessions/sheets/import_gps/gps_format_help_page.h"
#include "app/pages/sessions/sheets/import_gps/import_cards.h"
#include "app/pages/sessions/sheets/import_gps/import_gps_parts.h"
#include "app/pages/sessions/sheets/import_gps/player_mapping_tile.h"
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/providers/pods/pods_provider.h"
#include "app/models/pod_matcher.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/date_time.h"
#include "platform/base/log_categories.h"
#include "platform/base/task_guard.h"
#include "platform/system/open_file_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace kv {

namespace {

namespace SheetIcons {
constexpr char32_t deviceHub = 0xe335, fileUpload = 0xe2c6, hourglass = 0xe88b, checkCircleOutline = 0xe92d, segment = 0xe94b,
                   people = 0xe7fb, search = 0xe8b6, warning = 0xe002, deleteSweep = 0xe16c, cloudUpload = 0xe2c3,
                   checkCircle = 0xe86c, error = 0xe000, close = 0xe5cd, help = 0xe8fd, arrowBack = 0xe5c4, folder = 0xe2c8,
                   chevronRight = 0xe5cc, dataUsage = 0xe1af, table = 0xe265, play = 0xe037, rugby = 0xea2e, speed = 0xe9e4,
                   soccer = 0xea2f, sports = 0xea30, radioOn = 0xe837, radioOff = 0xe836, storage = 0xe1db, group = 0xe7ef,
                   schedule = 0xe192, errorOutline = 0xe001;
}

char32_t providerIcon(const GPSProviderConfig& config) {
    const QString& n = config.icon.name;
    if (n == QLatin1String("sports_rugby")) return SheetIcons::rugby;
    if (n == QLatin1String("speed")) return SheetIcons::speed;
    if (n == QLatin1String("sports_soccer")) return SheetIcons::soccer;
    return SheetIcons::sports;
}

double sheetFraction(int64_t part, int64_t whole) { return whole == 0 ? 0.0 : double(part) / double(whole); }

QWidget* sheetColumn(QWidget* parent, int spacing, QVBoxLayout** layout, QMargins margins = {}) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(margins);
    v->setSpacing(spacing);
    *layout = v;
    return w;
}

// A tappable row of the source step or the split step.
class SheetTapRow : public KvButtonBase {
public:
    SheetTapRow(QWidget* parent, bool selected = false) : KvButtonBase(parent), selected_(selected) {
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 56); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(100, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const bool focused = hasFocus();
        const QColor border = selected_ || focused ? t.accent : t.line;
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, isDown() || underMouse() ? t.raised : t.surface, border,
                     selected_ ? 2 : 1);
    }

private:
    bool selected_;
};

// The determinate progress of the import: a ring or a bar.
class SheetProgress : public KvWidget {
public:
    SheetProgress(double value, bool ring, QWidget* parent) : KvWidget(parent), value_(value), ring_(ring) {
        if (ring) setFixedSize(56, 56);
        else setFixedHeight(6);
        setObjectName(ring ? QStringLiteral("importProgressRing") : QStringLiteral("importProgressBar"));
    }
    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        if (ring_) {
            const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
            p.setPen(QPen(t.line, 4));
            p.drawEllipse(r);
            p.setPen(QPen(t.accent, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(r, 90 * 16, -int(360 * 16 * std::clamp(value_, 0.0, 1.0)));
        } else {
            KvPaint::box(p, QRectF(rect()), 3, t.line);
            KvPaint::box(p, QRectF(0, 0, width() * std::clamp(value_, 0.0, 1.0), height()), 3, t.accent);
        }
    }

private:
    double value_;
    bool ring_;
};

// The 40 x 4 drag handle.
class SheetHandle : public KvWidget {
public:
    explicit SheetHandle(QWidget* parent = nullptr) : KvWidget(parent) { setFixedSize(40, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(0, 8, 40, 4), 2, tokens().lineStrong);
    }
};

QHBoxLayout* sheetRow(int spacing = 10) {
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    return h;
}

} // namespace

// ---- texts and rules ----------------------------------------------------------------------------

ImportGPSDataSheet::StatusLook ImportGPSDataSheet::statusLook(const ImportState& s) {
    using S = ImportStatus;
    switch (s.status) {
    case S::idle:
    case S::selectingProvider: return {QStringLiteral("Select Data Source"), SheetIcons::deviceHub, KvColor::accent};
    case S::selectingFile: {
        const auto config = GPSProviderConfig::forProvider(s.provider);
        return {config ? QStringLiteral("Select ") + config->shortName + QStringLiteral(" File") : QStringLiteral("Select CSV File"),
                SheetIcons::fileUpload, KvColor::accent};
    }
    case S::parsingFile: return {QStringLiteral("Parsing CSV..."), SheetIcons::hourglass, KvColor::blue};
    case S::validating: return {QStringLiteral("Validating Data..."), SheetIcons::checkCircleOutline, KvColor::blue};
    case S::selectingSplit: return {QStringLiteral("Select Data Split"), SheetIcons::segment, KvColor::accent};
    case S::mappingPlayers: return {QStringLiteral("Map Players"), SheetIcons::people, KvColor::accent};
    case S::checkingExistingData: return {QStringLiteral("Checking for existing data..."), SheetIcons::search, KvColor::blue};
    case S::confirmingResync: return {QStringLiteral("Existing Data Found"), SheetIcons::warning, KvColor::amber};
    case S::deletingExistingData: return {QStringLiteral("Replacing existing data..."), SheetIcons::deleteSweep, KvColor::amber};
    case S::importing:
        return {QStringLiteral("Importing... ") + QString::number(std::round(sheetFraction(s.processedRows, s.totalRows) * 100), 'f', 0) +
                    QLatin1Char('%'),
                SheetIcons::cloudUpload, KvColor::blue};
    case S::completed: return {QStringLiteral("Import Complete"), SheetIcons::checkCircle, KvColor::accent};
    case S::failed: return {QStringLiteral("Import Failed"), SheetIcons::error, KvColor::red};
    }
    return {QString(), SheetIcons::deviceHub, KvColor::accent};
}

QString ImportGPSDataSheet::splitDisplayName(const QString& split) {
    const QString l = split.toLower();
    if (l == QLatin1String("all")) return QStringLiteral("All Data");
    if (l == QLatin1String("game")) return QStringLiteral("Game Only");
    if (l == QLatin1String("1st.half")) return QStringLiteral("First Half");
    if (l == QLatin1String("2nd.half")) return QStringLiteral("Second Half");
    return split;
}

QString ImportGPSDataSheet::splitDescription(const QString& split) {
    const QString l = split.toLower();
    if (l == QLatin1String("all")) return QStringLiteral("Import all recorded data including warm-up and cool-down");
    if (l == QLatin1String("game")) return QStringLiteral("Import only the game/match portion");
    if (l == QLatin1String("1st.half")) return QStringLiteral("Import first half data only");
    if (l == QLatin1String("2nd.half")) return QStringLiteral("Import second half data only");
    return QStringLiteral("Import ") + split + QStringLiteral(" segment");
}

QString ImportGPSDataSheet::importButtonLabel(const ImportState& s) {
    const int64_t unmapped = s.unmappedPlayerCount();
    if (unmapped < 1) return QStringLiteral("Import ") + QString::number(s.totalRows) + QStringLiteral(" Rows");
    return QStringLiteral("Map ") + QString::number(unmapped) + QStringLiteral(" Player") + (unmapped == 1 ? QString() : QStringLiteral("s"));
}

std::optional<QString> ImportGPSDataSheet::parentFolderName(const QString& path) {
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = normal.split(QLatin1Char('/'));
    if (parts.size() < 2 || parts[parts.size() - 2].isEmpty()) return std::nullopt;
    return parts[parts.size() - 2];
}

std::optional<ImportError> ImportGPSDataSheet::fileSizeError(int64_t bytes) {
    if (bytes <= kMaxFileBytes) return std::nullopt;
    const double mib = double(bytes) / 1024.0 / 1024.0;
    return ImportError::fileError(QStringLiteral("File too large: ") + QString::number(mib, 'f', 1) + QStringLiteral(" MB\nMaximum allowed: 10 MB\n\n") +
                                  QString::fromUtf8("💡 Solutions:\n• Remove unnecessary columns (keep only required ones)\n"
                                                    "• Split data into multiple smaller files\n"
                                                    "• Export data from your GPS software with fewer metrics"));
}

QStringList ImportGPSDataSheet::allowedExtensions(std::optional<GPSProvider> provider) {
    if (provider == GPSProvider::korvane) return {QStringLiteral("csv"), QStringLiteral("txt")};
    return {QStringLiteral("csv")};
}

QString ImportGPSDataSheet::formatDate(const DateTime& time) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const DateTime local = time.toLocal();
    return QString::fromLatin1(months[std::clamp(local.month(), 1, 12) - 1]) + QLatin1Char(' ') + QString::number(local.day()) +
           QStringLiteral(", ") + QString::number(local.year()).rightJustified(4, QLatin1Char('0'));
}

// ---- the sheet ------------------------------------------------------------------------------------

ImportGPSDataSheet::ImportGPSDataSheet(ProviderContainer& container, QString sessionId, Push push, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), push_(std::move(push)) {
    setObjectName(QStringLiteral("importGpsDataSheet"));
    setAccessibleName(QStringLiteral("Import GPS Data"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* handle = new HideOnTablet(new SheetHandle, this);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    header_ = buildHeader();
    column->addWidget(header_);
    column->addWidget(new KvDivider(this));
    auto* scrolled = new QWidget;
    scrollColumn_ = new QVBoxLayout(scrolled);
    scrollColumn_->setContentsMargins(20, 16, 20, 20);
    scrollColumn_->setSpacing(16);
    scrollColumn_->addStretch(1);
    auto* scroll = new KvScrollArea(scrolled, Qt::Vertical, this);
    scroll->setObjectName(QStringLiteral("importSheetScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    column->addWidget(scroll, 1);
    barSlot_ = new QVBoxLayout;
    barSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(barSlot_);

    state_ = container_.read(gPSImportProvider);
    watch_ = container_.listen(gPSImportProvider, [this](const ImportState& s) {
        state_ = s;
        queueRebuild();
    });
    // Keeps the coach's pods loading while the steps run; read once for an own-pod file.
    pods_ = container_.listen(podProvider, [](const AsyncValue<std::vector<PodModel>>&) {});
    rebuild();
    spawn(loadDemoSummary(QPointer<ImportGPSDataSheet>(this)), "ImportGPSDataSheet.demoSummary");
}

ImportGPSDataSheet::~ImportGPSDataSheet() {
    watch_.close();
    pods_.close();
}

QCoro::Task<std::optional<bool>> ImportGPSDataSheet::show(const QWidget* context, ProviderContainer& container, QString sessionId, Push push) {
    ProviderContainer* c = &container;
    const double height = 0.9 * displaySize(context).height();
    WidgetBuilder builder = [c, sessionId, push, height] {
        auto* sheet = new ImportGPSDataSheet(*c, sessionId, push);
        sheet->preferredHeight_ = int(height);
        return sheet;
    };
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    options.backgroundColor = QColor(Qt::transparent);
    options.dialogMaxWidth = 560;
    options.maxHeight = height;
    auto shown = showAdaptiveSheet<bool>(context, std::move(builder), options);
    co_return co_await std::move(shown);
}

QSize ImportGPSDataSheet::sizeHint() const { return QSize(560, std::max(preferredHeight_, 420)); }

// The steps scroll: only the frame's own rows must fit.
QSize ImportGPSDataSheet::minimumSizeHint() const { return QSize(320, 240); }

GPSImportNotifier& ImportGPSDataSheet::notifier() const { return container_.notifier(gPSImportProvider); }

QString ImportGPSDataSheet::statusTitle() const { return statusTitle_ ? statusTitle_->text() : QString(); }

bool ImportGPSDataSheet::isOpen() const {
    const OverlayRoute* route = OverlayRoute::of(this);
    return route ? !route->isClosed() : isVisible();
}

void ImportGPSDataSheet::finish(std::optional<bool> result) {
    if (OverlayRoute::of(this)) {
        if (result) closeRouteOf(this, *result);
        else closeRouteOf(this);
    } else {
        hide();
    }
}

void ImportGPSDataSheet::closeSheet() {
    notifier().reset();
    finish(std::nullopt);
}

void ImportGPSDataSheet::openFormatGuide() { spawn(GPSFormatHelpPage::show(this), "ImportGPSDataSheet.formatGuide"); }

void ImportGPSDataSheet::queueRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildQueued_ = false;
        rebuild();
    });
}

void ImportGPSDataSheet::rebuild() {
    // Keyboard focus stays on the control of the same name across a redraw.
    QWidget* focused = focusWidget();
    const QString focusName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    const bool hadFocus = focused && isAncestorOf(focused);
    for (QWidget* old : {status_, body_, actions_}) {
        if (!old) continue;
        old->hide();
        old->deleteLater();
    }
    actions_ = nullptr;
    if (header_) {
        if (auto* done = header_->findChild<QWidget*>(QStringLiteral("importCompleteIcon"))) done->setVisible(state_.status == ImportStatus::completed);
    }
    if (state_.status != ImportStatus::mappingPlayers) coverageExpanded_ = false;
    status_ = buildStatusIndicator();
    body_ = buildBody();
    scrollColumn_->insertWidget(0, status_);
    scrollColumn_->insertWidget(1, body_);
    if (state_.status == ImportStatus::mappingPlayers) {
        actions_ = buildActionButtons();
        barSlot_->addWidget(actions_);
    }
    if (hadFocus) {
        QWidget* again = focusName.isEmpty() ? nullptr : findChild<QWidget*>(focusName);
        if (again && again->isVisibleTo(this) && again->focusPolicy() != Qt::NoFocus) again->setFocus(Qt::OtherFocusReason);
        else setFocus(Qt::OtherFocusReason);
    }
    emit rebuilt();
}

QWidget* ImportGPSDataSheet::buildHeader() {
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("importSheetHeader"));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(12, 8, 16, 8);
    h->setSpacing(8);
    auto* close = new KvIconButton(KvIcon::material(SheetIcons::close), QStringLiteral("Close"), 20, KvColor::ink, w);
    close->setObjectName(QStringLiteral("importSheetClose"));
    connect(close, &KvButtonBase::tapped, this, &ImportGPSDataSheet::closeSheet);
    h->addWidget(close);
    h->addWidget(importText(QStringLiteral("Import GPS Data"), 18, 700, KvColor::ink, w, true), 1);
    auto* help = new KvIconButton(KvIcon::material(SheetIcons::help), QStringLiteral("GPS Format Guide"), 20, KvColor::inkMuted, w);
    help->setObjectName(QStringLiteral("importSheetHelp"));
    connect(help, &KvButtonBase::tapped, this, &ImportGPSDataSheet::openFormatGuide);
    h->addWidget(help);
    auto* done = new KvIconView(KvIcon::material(SheetIcons::checkCircle), 22, KvColor::accent, w);
    done->setObjectName(QStringLiteral("importCompleteIcon"));
    done->setVisible(state_.status == ImportStatus::completed);
    h->addWidget(done);
    return w;
}

QWidget* ImportGPSDataSheet::buildStatusIndicator() {
    const StatusLook look = statusLook(state_);
    auto* box = new ImportTintBox({.tone = look.tone, .fillOpacity = 0.10, .border = ImportTintBox::Look::Border::tone});
    box->setObjectName(QStringLiteral("importStatus"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(14, 12, 14, 12);
    h->setSpacing(12);
    h->addWidget(new KvIconView(KvIcon::material(look.icon), 22, look.tone, box));
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    statusTitle_ = importText(look.title, 15, 700, KvColor::ink, box, true);
    statusTitle_->setObjectName(QStringLiteral("importStatusTitle"));
    v->addWidget(statusTitle_);
    if (state_.fileName) {
        KvLabel* file = importText(*state_.fileName, 12, 400, KvColor::inkMuted, box, true);
        file->setObjectName(QStringLiteral("importStatusFile"));
        v->addWidget(file);
    }
    h->addLayout(v, 1);
    return box;
}

QWidget* ImportGPSDataSheet::buildWaiting(const QString& text, const QString& detail) {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 10, &v, QMargins(0, 24, 0, 24));
    v->addWidget(new AdaptiveLoadingIndicator, 0, Qt::AlignHCenter);
    KvLabel* line = importText(text, 14, 500, KvColor::ink, w, true);
    line->setAlignment(Qt::AlignHCenter);
    v->addWidget(line, 0, Qt::AlignHCenter);
    if (!detail.isEmpty()) v->addWidget(importText(detail, 12, 400, KvColor::inkMuted, w, true), 0, Qt::AlignHCenter);
    return w;
}

QWidget* ImportGPSDataSheet::buildBody() {
    using S = ImportStatus;
    QWidget* body = nullptr;
    switch (state_.status) {
    case S::idle:
    case S::selectingProvider: body = buildProviderSelector(); break;
    case S::selectingFile: body = buildFileSelector(); break;
    case S::parsingFile: body = buildWaiting(QStringLiteral("Parsing CSV file...")); break;
    case S::selectingSplit: body = buildSplitSelector(); break;
    case S::validating:
    case S::mappingPlayers: body = buildMappingSection(); break;
    case S::checkingExistingData: body = buildWaiting(QStringLiteral("Checking for existing data...")); break;
    case S::confirmingResync: body = buildResyncConfirmationSection(); break;
    case S::deletingExistingData: body = buildWaiting(QStringLiteral("Replacing existing data..."), QStringLiteral("This may take a moment")); break;
    case S::importing: body = buildImportingSection(); break;
    case S::completed: body = buildCompletedSection(); break;
    case S::failed: body = buildFailedSection(); break;
    }
    body->setObjectName(QStringLiteral("importStep_") + toString(state_.status).section(QLatin1Char('.'), 1));
    return body;
}

// ---- source and file steps ----------------------------------------------------------------------

QWidget* ImportGPSDataSheet::buildProviderSelector() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 10, &v);
    v->addWidget(importText(QStringLiteral("Choose your GPS data source"), 16, 700, KvColor::ink, w));
    v->addWidget(importText(QStringLiteral("Select the device or system that exported your GPS data"), 13, 400, KvColor::inkMuted, w));
    v->addSpacing(4);
    for (const GPSProviderConfig& config : GPSProviderConfig::allConfigs()) {
        auto* card = new SheetTapRow(w);
        card->setObjectName(QStringLiteral("providerCard_") + toString(config.provider).section(QLatin1Char('.'), 1));
        card->setAccessibleName(config.name);
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(14, 12, 14, 12);
        h->setSpacing(12);
        h->addWidget(new KvIconView(KvIcon::material(providerIcon(config)), 26, KvColor::accent, card));
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(importText(config.name, 14, 700, KvColor::ink, card, true));
        text->addWidget(importText(config.description, 12, 400, KvColor::inkMuted, card));
        auto* format = sheetRow(6);
        format->addWidget(new KvIconView(KvIcon::material(config.isRawFormat ? SheetIcons::dataUsage : SheetIcons::table), 14, KvColor::inkSubtle, card));
        format->addWidget(importText(config.isRawFormat ? QStringLiteral("Raw 10Hz data") : QStringLiteral("CSV export"), 11, 500, KvColor::inkMuted, card, true), 1);
        text->addLayout(format);
        h->addLayout(text, 1);
        h->addWidget(new KvIconView(KvIcon::material(SheetIcons::chevronRight), 20, KvColor::inkSubtle, card));
        const GPSProvider provider = config.provider;
        connect(card, &KvButtonBase::tapped, this, [this, provider] { notifier().selectProvider(provider); });
        v->addWidget(card);
    }
    v->addWidget(buildDemoCard());
    v->addWidget(importText(QStringLiteral("Tip: You can import aggregated data from other GPS systems, or raw data from Korvane pods."), 11, 400,
                            KvColor::inkMuted, w));
    return w;
}

QWidget* ImportGPSDataSheet::buildDemoCard() {
    auto* card = new SheetTapRow(nullptr);
    card->setObjectName(QStringLiteral("demoDataCard"));
    card->setAccessibleName(QStringLiteral("Load Demo Data"));
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(14, 12, 14, 12);
    h->setSpacing(12);
    if (demoLoading_) h->addWidget(new AdaptiveLoadingIndicator(std::nullopt, 11.0, card));
    else h->addWidget(new KvIconView(KvIcon::material(SheetIcons::play), 26, KvColor::accent, card));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = sheetRow(8);
    title->addWidget(importText(QStringLiteral("Load Demo Data"), 14, 700, KvColor::ink, card, true));
    auto* badge = new ImportTintBox({.tone = KvColor::ink, .fillOpacity = 1.0, .radius = 3}, card);
    auto* b = new QHBoxLayout(badge);
    b->setContentsMargins(5, 0, 5, 0);
    auto* badgeText = new KvLabel(QStringLiteral("NEW"), KvTheme::sansStyle({.fontSize = 9, .fontWeight = 700}), KvColor::surface, badge);
    b->addWidget(badgeText);
    title->addWidget(badge);
    title->addStretch(1);
    text->addLayout(title);
    text->addWidget(importText(QStringLiteral("Try with sample GPS data from a real training session"), 12, 400, KvColor::inkMuted, card));
    if (!demoSummary_.isEmpty()) {
        KvLabel* facts = importText(demoSummary_, 11, 500, KvColor::inkMuted, card, true);
        facts->setObjectName(QStringLiteral("demoDataSummary"));
        text->addWidget(facts);
    }
    h->addLayout(text, 1);
    connect(card, &KvButtonBase::tapped, this, [this] {
        if (!demoLoading_) spawn(loadDemo(QPointer<ImportGPSDataSheet>(this)), "ImportGPSDataSheet.loadDemo");
    });
    return card;
}

QCoro::Task<void> ImportGPSDataSheet::loadDemoSummary(QPointer<ImportGPSDataSheet> self) {
    QString line;
    try {
        const std::optional<DemoDataSummary> summary = co_await demoRecordingSummary();
        if (summary && summary->pointCount != 0)
            line = summary->formattedDuration() + QStringLiteral(" • ") + summary->formattedDistance() + QStringLiteral(" • ") +
                   QString::number(summary->pointCount) + QStringLiteral(" pts");
    } catch (const std::exception& e) {
        qCDebug(kvApp) << "Error loading demo data summary: " << e.what();
    }
    if (!self || line.isEmpty()) co_return;
    self->demoSummary_ = line;
    if (self->state_.status == ImportStatus::idle || self->state_.status == ImportStatus::selectingProvider) self->queueRebuild();
}

QCoro::Task<void> ImportGPSDataSheet::loadDemo(QPointer<ImportGPSDataSheet> self) {
    if (!self || self->demoLoading_) co_return;
    self->demoLoading_ = true;
    self->queueRebuild();
    std::optional<QString> path;
    std::optional<QString> failure;
    try {
        path = co_await writeDemoRecordingFile();
    } catch (const std::exception& e) {
        failure = friendlyMessage(e);
    }
    if (!self) co_return;
    self->demoLoading_ = false;
    self->queueRebuild();
    if (path) {
        GPSImportNotifier& n = self->notifier();
        n.selectProvider(GPSProvider::korvane);
        spawn(n.loadDemoFile(*path), "ImportGPSDataSheet.loadDemoFile");
        co_return;
    }
    if (self->isOpen()) StandardSnackbar::show(self, failure.value_or(QStringLiteral("Failed to load demo data")));
}

QWidget* ImportGPSDataSheet::buildFileSelector() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 12, &v);
    auto* change = new KvTextButton(QStringLiteral("← Change source"), false, w);
    change->setObjectName(QStringLiteral("changeSource"));
    connect(change, &KvButtonBase::tapped, this, [this] { notifier().reset(); });
    v->addWidget(change, 0, Qt::AlignLeft);
    const std::optional<GPSProviderConfig> config = GPSProviderConfig::forProvider(state_.provider);
    if (config) {
        auto* chosen = new ImportTintBox({.tone = KvColor::accent, .fillOpacity = 0.08}, w);
        auto* h = new QHBoxLayout(chosen);
        h->setContentsMargins(14, 10, 14, 10);
        h->setSpacing(12);
        h->addWidget(new KvIconView(KvIcon::material(providerIcon(*config)), 24, KvColor::accent, chosen));
        auto* t = new QVBoxLayout;
        t->setSpacing(2);
        t->addWidget(importText(config->name, 14, 700, KvColor::ink, chosen, true));
        t->addWidget(importText(config->description, 12, 400, KvColor::inkMuted, chosen));
        h->addLayout(t, 1);
        v->addWidget(chosen);
    }
    auto* drop = new ImportTintBox({.fillOpacity = 0, .border = ImportTintBox::Look::Border::line}, w);
    drop->setObjectName(QStringLiteral("fileDropBox"));
    drop->setFixedHeight(200);
    auto* d = new QVBoxLayout(drop);
    d->setSpacing(10);
    d->addStretch(1);
    d->addWidget(new KvIconView(KvIcon::material(SheetIcons::fileUpload), 40, KvColor::inkSubtle, drop), 0, Qt::AlignHCenter);
    const QString prompt = config && config->isRawFormat ? QStringLiteral("Select raw data file from ") + config->shortName
                                                         : QStringLiteral("Select CSV export from ") + (config ? config->shortName : QStringLiteral("GPS device"));
    KvLabel* promptLabel = importText(prompt, 14, 500, KvColor::ink, drop, true);
    promptLabel->setObjectName(QStringLiteral("fileDropPrompt"));
    d->addWidget(promptLabel, 0, Qt::AlignHCenter);
    auto* browse = new KvPrimaryButton(QStringLiteral("Browse Files"), KvIcon::material(SheetIcons::folder), false, drop);
    browse->setObjectName(QStringLiteral("browseFiles"));
    connect(browse, &KvButtonBase::tapped, this, [this] { spawn(browseAndImport(QPointer<ImportGPSDataSheet>(this)), "ImportGPSDataSheet.browse"); });
    d->addWidget(browse, 0, Qt::AlignHCenter);
    d->addStretch(1);
    v->addWidget(drop);
    v->addWidget(importText(config && config->isRawFormat ? QStringLiteral("Format: Raw GPS data ($timestamp,ax,ay,az,lat,lon,vel*)")
                                                          : QStringLiteral("Supported format: CSV files"),
                            11, 400, KvColor::inkMuted, w));
    v->addWidget(importText(QStringLiteral("Maximum file size: 10 MB"), 11, 400, KvColor::inkMuted, w));
    return w;
}

QCoro::Task<void> ImportGPSDataSheet::browseAndImport(QPointer<ImportGPSDataSheet> self) {
    if (!self) co_return;
    ProviderContainer* container = &self->container_;
    const ImportState state = container->read(gPSImportProvider);
    std::optional<QString> path;
    std::optional<QString> failure;
    try {
        auto chosen = OpenFileDialog::instance().choose(QStringLiteral("Select GPS file"), allowedExtensions(state.provider));
        path = co_await std::move(chosen);
    } catch (const std::exception& e) {
        qCDebug(kvApp) << "Error invoking file picker: " << e.what();
        failure = friendlyMessage(e, QStringLiteral("Error selecting file. Please try again."));
    }
    if (!self) co_return;
    if (failure) {
        self->notifier().reportFileError(ImportError::fileError(*failure));
        co_return;
    }
    if (!path) co_return;
    const QFileInfo info(*path);
    const int64_t size = info.size();
    if (auto tooLarge = fileSizeError(size)) {
        self->notifier().reportFileError(*tooLarge);
        co_return;
    }
    std::optional<QString> podId;
    if (state.provider == GPSProvider::korvane) {
        const std::optional<QString> hint = parentFolderName(*path);
        const AsyncValue<std::vector<PodModel>> loaded = container->read(podProvider);
        std::vector<PodModel> pods;
        if (!loaded.isLoading() && !loaded.hasError() && loaded.valueOrNull()) pods = *loaded.valueOrNull();
        const PodMatchResult match = PodMatcher::match(hint, pods);
        if (match.pod) {
            podId = match.pod->id;
        } else {
            if (!self->isOpen()) co_return;
            auto asked = PodPickerDialog::show(self, pods, hint);
            const std::optional<PodPickerResult> picked = co_await std::move(asked);
            if (!self || !picked) co_return;
            if (picked->pod) podId = picked->pod->id;
        }
    }
    auto selected = self->notifier().fileSelected(info.fileName(), info.absoluteFilePath(), size, podId);
    co_await std::move(selected);
}

// ---- split and mapping steps --------------------------------------------------------------------

QWidget* ImportGPSDataSheet::buildSplitSelector() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 10, &v);
    v->addWidget(importText(QStringLiteral("Select Data Split"), 16, 700, KvColor::ink, w));
    v->addWidget(importText(QStringLiteral("Your export contains multiple splits. Choose which one to import (select \"all\" for the full session):"),
                            13, 400, KvColor::inkMuted, w));
    int index = 0;
    for (const QString& split : state_.availableSplits.items()) {
        const bool selected = state_.selectedSplit && *state_.selectedSplit == split;
        auto* row = new SheetTapRow(w, selected);
        row->setObjectName(QStringLiteral("splitRow_%1").arg(index++));
        row->setAccessibleName(splitDisplayName(split));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(14, 10, 14, 10);
        h->setSpacing(12);
        h->addWidget(new KvIconView(KvIcon::material(selected ? SheetIcons::radioOn : SheetIcons::radioOff), 20,
                                    selected ? KvColor::accent : KvColor::inkSubtle, row));
        auto* t = new QVBoxLayout;
        t->setSpacing(2);
        KvLabel* name = importText(splitDisplayName(split), 14, selected ? 700 : 500, KvColor::ink, row, true);
        name->setObjectName(QStringLiteral("splitName"));
        t->addWidget(name);
        KvLabel* description = importText(splitDescription(split), 12, 400, KvColor::inkMuted, row);
        description->setObjectName(QStringLiteral("splitDescription"));
        t->addWidget(description);
        h->addLayout(t, 1);
        connect(row, &KvButtonBase::tapped, this, [this, split] { notifier().selectSplit(split); });
        v->addWidget(row);
    }
    return w;
}

QWidget* ImportGPSDataSheet::buildMappingSection() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 12, &v);
    v->addWidget(new ImportCoverageCard(state_, coverageExpanded_, [this](bool expanded) {
        coverageExpanded_ = expanded;
        queueRebuild();
    }, w));
    const auto& preview = state_.csvPreview.items();
    if (!preview.empty()) {
        v->addWidget(importText(QStringLiteral("CSV Preview (first 5 rows)"), 13, 700, KvColor::ink, w));
        auto* table = new QWidget;
        table->setObjectName(QStringLiteral("csvPreview"));
        auto* grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(6);
        const auto& headers = state_.csvHeaders.items();
        for (size_t c = 0; c < std::min<size_t>(5, headers.size()); ++c)
            grid->addWidget(importText(headers[c], 12, 700, KvColor::ink, table, true), 0, int(c));
        for (size_t r = 0; r < preview.size(); ++r)
            for (size_t c = 0; c < std::min<size_t>(5, preview[r].size()); ++c)
                grid->addWidget(importText(preview[r][c], 12, 400, KvColor::inkMuted, table, true), int(r + 1), int(c));
        auto* scroll = new KvScrollArea(table, Qt::Horizontal, w);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setMinimumHeight(table->sizeHint().height() + 6);
        v->addWidget(scroll);
    }
    const auto& mappings = state_.playerMappings.items();
    KvLabel* heading = importText(QStringLiteral("Map Players (") + QString::number(mappings.size()) + QStringLiteral(" found)"), 15, 700, KvColor::ink, w);
    heading->setObjectName(QStringLiteral("mappingHeading"));
    v->addWidget(heading);
    v->addWidget(importText(QStringLiteral("Match CSV player names to your team roster"), 13, 400, KvColor::inkMuted, w));
    std::set<QString> taken;
    for (const PlayerMapping& m : mappings)
        if (m.playerId) taken.insert(*m.playerId);
    int index = 0;
    for (const PlayerMapping& m : mappings) {
        const QString key = m.importedName;
        auto* tile = new PlayerMappingTile(container_, m, taken, [this, key](const QString& id, const QString& name) {
            notifier().mapPlayer(key, name, id);
        }, w);
        if (QComboBox* combo = tile->findChild<QComboBox*>()) combo->setObjectName(QStringLiteral("mappingChoice_%1").arg(index));
        tile->setProperty("mappingIndex", index++);
        v->addWidget(tile);
    }
    const auto list = [&](const QString& title, KvColor tone, char32_t icon, const QStringList& lines, const char* name) {
        if (lines.isEmpty()) return;
        KvLabel* t = importText(title, 14, 700, tone, w);
        t->setReadableOn(KvColor::surface);
        v->addWidget(t);
        for (const QString& line : lines) {
            auto* row = sheetRow(8);
            row->addWidget(new KvIconView(KvIcon::material(icon), 16, tone, w), 0, Qt::AlignTop);
            KvLabel* text = importText(line, 12, 400, KvColor::ink, w);
            text->setObjectName(QString::fromLatin1(name));
            row->addWidget(text, 1);
            v->addLayout(row);
        }
    };
    QStringList errors, warnings;
    for (const ImportError& e : state_.errors.items()) errors << e.displayString();
    for (const ImportWarning& e : state_.warnings.items()) warnings << e.displayString();
    list(QStringLiteral("Errors"), KvColor::red, SheetIcons::error, errors, "importErrorLine");
    list(QStringLiteral("Warnings"), KvColor::blue, SheetIcons::warning, warnings, "importWarningLine");
    return w;
}

QWidget* ImportGPSDataSheet::buildActionButtons() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("importActionBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(20, 12, 20, 16);
    h->setSpacing(12);
    auto* cancel = new KvSecondaryButton(QStringLiteral("Cancel"), {}, false, bar);
    cancel->setObjectName(QStringLiteral("importCancel"));
    cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(cancel, &KvButtonBase::tapped, this, [this] { notifier().reset(); });
    h->addWidget(cancel, 1);
    auto* go = new KvPrimaryButton(importButtonLabel(state_), {}, false, bar);
    go->setObjectName(QStringLiteral("importStart"));
    go->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    go->setActive(state_.canImport());
    connect(go, &KvButtonBase::tapped, this, [this] {
        if (state_.canImport()) spawn(notifier().importData(sessionId_), "ImportGPSDataSheet.importData");
    });
    h->addWidget(go, 2);
    return bar;
}

// ---- confirmation, progress and outcome ----------------------------------------------------------

QWidget* ImportGPSDataSheet::buildResyncConfirmationSection() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 14, &v);
    if (!state_.existingDataInfo) return w;
    const ExistingSessionDataInfo& info = *state_.existingDataInfo;
    const bool vendor = state_.provider && *state_.provider != GPSProvider::korvane;
    auto* circle = new ImportTintBox({.tone = KvColor::amber, .fillOpacity = 0.15, .radius = 28}, w);
    circle->setFixedSize(56, 56);
    auto* c = new QVBoxLayout(circle);
    c->addWidget(new KvIconView(KvIcon::material(SheetIcons::warning), 28, KvColor::amber, circle), 0, Qt::AlignCenter);
    v->addWidget(circle, 0, Qt::AlignHCenter);
    KvLabel* title = importText(QStringLiteral("Existing Data Found"), 17, 700, KvColor::ink, w, true);
    v->addWidget(title, 0, Qt::AlignHCenter);
    KvLabel* lead = importText(vendor ? QStringLiteral("This file has already been imported into this session.")
                                      : QStringLiteral("This session already has GPS data imported."),
                               13, 400, KvColor::inkMuted, w);
    lead->setObjectName(QStringLiteral("resyncLead"));
    lead->setAlignment(Qt::AlignHCenter);
    v->addWidget(lead);
    auto* stats = new ImportTintBox({.fillOpacity = 0, .border = ImportTintBox::Look::Border::line}, w);
    auto* s = new QVBoxLayout(stats);
    s->setContentsMargins(14, 10, 14, 10);
    s->setSpacing(8);
    const auto statRow = [&](char32_t icon, const QString& label, const QString& value) {
        auto* row = sheetRow(10);
        row->addWidget(new KvIconView(KvIcon::material(icon), 16, KvColor::inkMuted, stats));
        row->addWidget(importText(label, 13, 400, KvColor::inkMuted, stats, true), 1);
        KvLabel* shown = importText(value, 13, 700, KvColor::ink, stats, true);
        shown->setObjectName(QStringLiteral("resyncStat"));
        row->addWidget(shown);
        s->addLayout(row);
    };
    statRow(SheetIcons::storage, QStringLiteral("Existing Records"), QString::number(info.count));
    statRow(SheetIcons::group, QStringLiteral("Players with Data"), QString::number(info.playerIds.size()));
    if (info.createdAt) statRow(SheetIcons::schedule, QStringLiteral("Originally Imported"), formatDate(*info.createdAt));
    v->addWidget(stats);
    auto* warn = new ImportTintBox({.tone = KvColor::red, .fillOpacity = 0.08, .border = ImportTintBox::Look::Border::tone}, w);
    auto* wh = new QHBoxLayout(warn);
    wh->setContentsMargins(12, 10, 12, 10);
    wh->setSpacing(10);
    wh->addWidget(new KvIconView(KvIcon::material(SheetIcons::error), 18, KvColor::red, warn), 0, Qt::AlignTop);
    KvLabel* consequence = importText(vendor ? QStringLiteral("Re-importing will replace only the data from this file. Pod-synced players and "
                                                              "other imported files in this session are not affected.")
                                             : QStringLiteral("Importing new data will permanently delete all existing GPS metrics for this "
                                                              "session. This action cannot be undone."),
                                      12, 500, KvColor::ink, warn);
    consequence->setObjectName(QStringLiteral("resyncConsequence"));
    wh->addWidget(consequence, 1);
    v->addWidget(warn);
    auto* buttons = sheetRow(12);
    auto* cancel = new KvSecondaryButton(QStringLiteral("Cancel"), {}, false, w);
    cancel->setObjectName(QStringLiteral("resyncCancel"));
    cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(cancel, &KvButtonBase::tapped, this, [this] { notifier().cancelResync(); });
    buttons->addWidget(cancel, 1);
    auto* replace = new KvPrimaryButton(QStringLiteral("Replace Data"), {}, false, w);
    replace->setObjectName(QStringLiteral("resyncReplace"));
    replace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(replace, &KvButtonBase::tapped, this, [this] { spawn(notifier().confirmResync(sessionId_), "ImportGPSDataSheet.confirmResync"); });
    buttons->addWidget(replace, 2);
    v->addLayout(buttons);
    return w;
}

QWidget* ImportGPSDataSheet::buildImportingSection() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 10, &v, QMargins(0, 16, 0, 16));
    const double fraction = sheetFraction(state_.processedRows, state_.totalRows);
    v->addWidget(new SheetProgress(fraction, true, w), 0, Qt::AlignHCenter);
    KvLabel* count = importText(QString::number(state_.processedRows) + QStringLiteral(" / ") + QString::number(state_.totalRows) + QStringLiteral(" rows"),
                                15, 700, KvColor::ink, w, true);
    count->setObjectName(QStringLiteral("importProgressCount"));
    v->addWidget(count, 0, Qt::AlignHCenter);
    v->addWidget(importText(QStringLiteral("Importing GPS data..."), 13, 400, KvColor::inkMuted, w, true), 0, Qt::AlignHCenter);
    v->addWidget(new SheetProgress(fraction, false, w));
    return w;
}

QWidget* ImportGPSDataSheet::buildCompletedSection() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 12, &v, QMargins(0, 8, 0, 8));
    v->addWidget(new KvIconView(KvIcon::material(SheetIcons::checkCircle), 56, KvColor::accent, w), 0, Qt::AlignHCenter);
    KvLabel* title = importText(QStringLiteral("Import Successful!"), 18, 700, KvColor::ink, w, true);
    title->setObjectName(QStringLiteral("importSuccessTitle"));
    v->addWidget(title, 0, Qt::AlignHCenter);
    KvLabel* rows = importText(QString::number(state_.successfulRows) + QStringLiteral(" rows imported successfully"), 13, 400, KvColor::inkMuted, w, true);
    rows->setObjectName(QStringLiteral("importSuccessRows"));
    v->addWidget(rows, 0, Qt::AlignHCenter);
    if (state_.failedRows > 0) {
        KvLabel* failed = importText(QString::number(state_.failedRows) + QStringLiteral(" rows failed"), 12, 500, KvColor::blue, w, true);
        failed->setReadableOn(KvColor::surface);
        v->addWidget(failed, 0, Qt::AlignHCenter);
    }
    if (state_.summary) v->addWidget(new ImportSummaryCard(container_, *state_.summary, w));
    if (state_.provider == GPSProvider::korvane && state_.filePath && !state_.filePath->isEmpty()) {
        auto* play = new KvSecondaryButton(QStringLiteral("Play Back Data"), KvIcon::material(SheetIcons::play), false, w);
        play->setObjectName(QStringLiteral("playBackData"));
        connect(play, &KvButtonBase::tapped, this, &ImportGPSDataSheet::playBack);
        v->addWidget(play, 0, Qt::AlignHCenter);
        v->addWidget(importText(QStringLiteral("Simulate real-time BLE data reception at 10Hz"), 11, 400, KvColor::inkMuted, w, true), 0, Qt::AlignHCenter);
    }
    auto* done = new KvPrimaryButton(QStringLiteral("Done"), {}, false, w);
    done->setObjectName(QStringLiteral("importDone"));
    done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(done, &KvButtonBase::tapped, this, [this] { finish(true); });
    v->addWidget(done);
    return w;
}

void ImportGPSDataSheet::playBack() {
    std::map<QString, std::any> extra;
    extra[QStringLiteral("filePath")] = state_.filePath.value_or(QString());
    extra[QStringLiteral("sessionId")] = sessionId_;
    extra[QStringLiteral("sessionName")] = state_.fileName.value_or(QStringLiteral("Session Playback"));
    const Push push = push_;
    finish(std::nullopt);
    if (push) push(paths::sessionPlayback(), std::any(std::move(extra)));
}

QWidget* ImportGPSDataSheet::buildFailedSection() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 10, &v, QMargins(0, 8, 0, 8));
    v->addWidget(new KvIconView(KvIcon::material(SheetIcons::error), 56, KvColor::red, w), 0, Qt::AlignHCenter);
    v->addWidget(importText(QStringLiteral("Import Failed"), 18, 700, KvColor::ink, w, true), 0, Qt::AlignHCenter);
    const auto& errors = state_.errors.items();
    if (!errors.empty()) {
        v->addWidget(importText(QStringLiteral("Errors:"), 13, 700, KvColor::ink, w, true), 0, Qt::AlignHCenter);
        for (size_t i = 0; i < std::min<size_t>(3, errors.size()); ++i) {
            KvLabel* line = importText(errors[i].displayString(), 12, 500, KvColor::red, w);
            line->setObjectName(QStringLiteral("failedError"));
            line->setAlignment(Qt::AlignHCenter);
            line->setReadableOn(KvColor::surface);
            v->addWidget(line);
        }
    }
    auto* buttons = sheetRow(12);
    buttons->addStretch(1);
    auto* over = new KvTextButton(QStringLiteral("Start Over"), false, w);
    over->setObjectName(QStringLiteral("startOver"));
    connect(over, &KvButtonBase::tapped, this, [this] { notifier().reset(); });
    buttons->addWidget(over);
    auto* retry = new KvPrimaryButton(QStringLiteral("Retry"), {}, false, w);
    retry->setObjectName(QStringLiteral("retryImport"));
    connect(retry, &KvButtonBase::tapped, this, [this] { spawn(notifier().retryFailed(sessionId_), "ImportGPSDataSheet.retry"); });
    buttons->addWidget(retry);
    buttons->addStretch(1);
    v->addLayout(buttons);
    return w;
}

// ---- frame ------------------------------------------------------------------------------------------

void ImportGPSDataSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const double radius = 12;
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().surface);
    p.drawPath(path);
}

void ImportGPSDataSheet::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state_.status == ImportStatus::mappingPlayers && state_.canImport()) {
        spawn(notifier().importData(sessionId_), "ImportGPSDataSheet.importData");
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state_.status == ImportStatus::completed) {
        finish(true);
        return;
    }
    KvWidget::keyPressEvent(e);
}

} // namespace kv
