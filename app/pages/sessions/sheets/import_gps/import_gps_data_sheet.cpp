/*
 * Shows the GPS import as a sheet whose content follows the status held by gPSImportProvider. The
 * listener copies each new state into state_ and queues a rebuild, which replaces the status box,
 * the step's body and the button bar, while the header and the scroll area stay. User actions go
 * the other way, through the notifier, and come back as a new state. The sheet ends through
 * finish, which closes its route with or without a result; closeSheet also resets the import
 * first. Static helpers at the top turn state into texts and hold the file rules.
 */
#include "app/pages/sessions/sheets/import_gps/import_gps_data_sheet.h"
#include "app/utils/date_text.h"

#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_navigator.h"
#include "app/pages/sessions/sheets/import_gps/import_gps_sheet_pieces.h"
#include "app/pages/sessions/sheets/sheet_top_path.h"
#include "app/providers/sessions/session_context_providers.h"
#include "platform/base/exception_text.h"

namespace kv {

// ---- texts and rules ----------------------------------------------------------------------------

ImportGPSDataSheet::StatusLook ImportGPSDataSheet::statusLook(const ImportState& s) {
    using S = ImportStatus;
    switch (s.status) {
    case S::idle:
    case S::selectingProvider: return {QStringLiteral("Select Data Source"), SheetIcons::deviceHub, KvColor::accent};
    case S::selectingFile: {
        // Without a config for the chosen provider, or with none chosen, the title falls back to
        // the general "Select CSV File".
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
        // A fraction of 0.314 becomes 31.4, is rounded to 31 and reads "Importing... 31%".
        return {QStringLiteral("Importing... ") + QString::number(std::round(sheetFraction(s.processedRows, s.totalRows) * 100), 'f', 0) +
                    QLatin1Char('%'),
                SheetIcons::cloudUpload, KvColor::blue};
    case S::completed: return {QStringLiteral("Import Complete"), SheetIcons::checkCircle, KvColor::accent};
    case S::failed: return {QStringLiteral("Import Failed"), SheetIcons::error, KvColor::red};
    }
    // A status without a case above ends here with an empty title, so a new one needs its own case
    // to say anything.
    return {QString(), SheetIcons::deviceHub, KvColor::accent};
}

// Known names are matched without regard to case, so "1ST.HALF" also reads "First Half". Other
// names, such as "Drill 3", come back exactly as the file spells them.
QString ImportGPSDataSheet::splitDisplayName(const QString& split) {
    const QString l = split.toLower();
    if (l == QLatin1String("all")) return QStringLiteral("All Data");
    if (l == QLatin1String("game")) return QStringLiteral("Game Only");
    if (l == QLatin1String("1st.half")) return QStringLiteral("First Half");
    if (l == QLatin1String("2nd.half")) return QStringLiteral("Second Half");
    return split;
}

// Uses the same keys as splitDisplayName, and the two lists must be kept in step. A name outside
// them is put into a general sentence: "Drill 3" gives "Import Drill 3 segment".
QString ImportGPSDataSheet::splitDescription(const QString& split) {
    const QString l = split.toLower();
    if (l == QLatin1String("all")) return QStringLiteral("Import all recorded data including warm-up and cool-down");
    if (l == QLatin1String("game")) return QStringLiteral("Import only the game/match portion");
    if (l == QLatin1String("1st.half")) return QStringLiteral("Import first half data only");
    if (l == QLatin1String("2nd.half")) return QStringLiteral("Import second half data only");
    return QStringLiteral("Import ") + split + QStringLiteral(" segment");
}

// The label tells what still stands in the way. With 3 unmapped players it reads "Map 3 Players",
// with one "Map 1 Player", and with none it changes to the row count, such as "Import 240 Rows".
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
    // A file of exactly kMaxFileBytes is still accepted. The "10 MB" in the message is plain text
    // and not worked out from that constant, so a new limit means changing both.
    if (bytes <= kMaxFileBytes) return std::nullopt;
    // A megabyte here is 1024 * 1024 bytes: 12582912 bytes are reported as "12.0 MB".
    const double mib = double(bytes) / 1024.0 / 1024.0;
    return ImportError::fileError(QStringLiteral("File too large: ") + QString::number(mib, 'f', 1) + QStringLiteral(" MB\nMaximum allowed: 10 MB\n\n") +
                                  QString::fromUtf8("💡 Solutions:\n• Remove unnecessary columns (keep only required ones)\n"
                                                    "• Split data into multiple smaller files\n"
                                                    "• Export data from your GPS software with fewer metrics"));
}

// Only one provider accepts text files besides CSV; with no provider chosen, the list is the CSV
// one.
QStringList ImportGPSDataSheet::allowedExtensions(std::optional<GPSProvider> provider) {
    if (provider == GPSProvider::korvane) return {QStringLiteral("csv"), QStringLiteral("txt")};
    return {QStringLiteral("csv")};
}

// The kv:: prefix is needed because inside the class the plain name finds this one-argument member
// and hides the free function.
QString ImportGPSDataSheet::formatDate(const DateTime& time) { return kv::formatDate(time, DateForm::shortForm); }

// ---- the sheet ------------------------------------------------------------------------------------

ImportGPSDataSheet::ImportGPSDataSheet(ProviderContainer& container, QString sessionId, KvNavigator* navigation, QWidget* parent)
    : KvRebuildingWidget(parent), container_(container), sessionId_(std::move(sessionId)), navigation_(navigation) {
    setObjectName(QStringLiteral("importGpsDataSheet"));
    setAccessibleName(QStringLiteral("Import GPS Data"));
    // Lets the sheet itself take the keyboard focus, which keyPressEvent needs when no control
    // inside holds it.
    setFocusPolicy(Qt::StrongFocus);
    KvFormBuilder column(this);
    auto* handle = new HideOnTablet(new SheetHandle, this);
    column.add(handle, 0, Qt::AlignHCenter);
    header_ = buildHeader();
    column.add(header_);
    column.add(new KvDivider(this));
    auto* scrolled = new QWidget;
    scrollColumn_ = new QVBoxLayout(scrolled);
    scrollColumn_->setContentsMargins(20, 16, 20, 20);
    scrollColumn_->setSpacing(16);
    // The stretch goes in first and stays last: rebuild inserts the status box and the body at
    // positions 0 and 1, so short steps sit at the top and the spare height falls below them.
    scrollColumn_->addStretch(1);
    auto* scroll = new KvScrollArea(scrolled, Qt::Vertical, this);
    scroll->setObjectName(QStringLiteral("importSheetScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    column.add(scroll, 1);
    // The bar's slot lies outside the scroll area, so the action buttons stay in view however long
    // the list of players is.
    barSlot_ = new QVBoxLayout;
    barSlot_->setContentsMargins(0, 0, 0, 0);
    column.add(barSlot_);

    // Read before the first build, because rebuild and the builders it calls work from state_ and
    // not from the provider.
    state_ = container_.read(gPSImportProvider);
    watch_ = container_.listen(gPSImportProvider, [this](const ImportState& s) {
        // The state must be stored before the redraw is asked for, as rebuild sees only state_.
        state_ = s;
        queueRebuild();
    });
    // Keeps the coach's pods loading while the steps run; read once for an own-pod file.
    pods_ = container_.listen(podProvider, [](const AsyncValue<std::vector<PodModel>>&) {});
    rebuildNow();
    // The coroutine may still be running when the sheet is destroyed; the QPointer turns null
    // then, which a plain pointer would not.
    spawn(loadDemoSummary(QPointer<ImportGPSDataSheet>(this)), "ImportGPSDataSheet.demoSummary");
}

ImportGPSDataSheet::~ImportGPSDataSheet() {
    // The listener on the import captures this, so it has to end before the sheet does. Closing
    // pods_ gives up the sheet's hold on the pod list.
    watch_.close();
    pods_.close();
}

// Completes with true when the coach confirms a finished import with Enter, and with no value when
// the sheet is closed from its header or left for the playback.
QCoro::Task<std::optional<bool>> ImportGPSDataSheet::show(const QWidget* context, ProviderContainer& container, QString sessionId,
                                                          KvNavigator* navigation) {
    ProviderContainer* c = &container;
    // One figure serves as both the sheet's preferred height and the route's limit: on a display
    // 1000 high both are 900.
    const double height = 0.9 * displaySize(context).height();
    // The builder keeps the container as a bare pointer and the sheet as a reference, so the
    // container must live at least as long as the sheet.
    WidgetBuilder builder = [c, sessionId, navigation, height] {
        auto* sheet = new ImportGPSDataSheet(*c, sessionId, navigation);
        sheet->preferredHeight_ = int(height);
        return sheet;
    };
    AdaptiveSheetOptions options;
    options.isScrollControlled = true;
    // The sheet paints its own shaped surface in paintEvent; a background colour here would show
    // behind its corners.
    options.backgroundColor = QColor(Qt::transparent);
    options.dialogMaxWidth = 560;
    options.maxHeight = height;
    auto shown = showAdaptiveSheet<bool>(context, std::move(builder), options);
    co_return co_await std::move(shown);
}

// The height never falls below 420: a preferred height of 900 is used as it is, one of 300 becomes
// 420.
QSize ImportGPSDataSheet::sizeHint() const { return QSize(560, std::max(preferredHeight_, 420)); }

// The steps scroll: only the frame's own rows must fit.
QSize ImportGPSDataSheet::minimumSizeHint() const { return QSize(320, 240); }

GPSImportNotifier& ImportGPSDataSheet::notifier() const { return container_.notifier(gPSImportProvider); }

QString ImportGPSDataSheet::statusTitle() const { return statusTitle_ ? statusTitle_->text() : QString(); }

// Mirrors the two ways finish can end the sheet: a sheet on a route is open until the route
// closes, and one placed directly in a window is open while it is visible.
bool ImportGPSDataSheet::isOpen() const {
    const OverlayRoute* route = OverlayRoute::of(this);
    return route ? !route->isClosed() : isVisible();
}

// A missing result and false are different answers: the first closes the route without a value,
// the second hands false to whoever awaits it. A sheet that is on no route is only hidden.
void ImportGPSDataSheet::finish(std::optional<bool> result) {
    if (OverlayRoute::of(this)) {
        if (result) closeRouteOf(this, *result);
        else closeRouteOf(this);
    } else {
        hide();
    }
}

void ImportGPSDataSheet::closeSheet() {
    // The import state lives in the container and not in the sheet, so closing alone would leave
    // it as it is. It is reset first, while the sheet is certainly still there.
    notifier().reset();
    finish(std::nullopt);
}

void ImportGPSDataSheet::openFormatGuide() { spawn(GPSFormatHelpPage::show(this), "ImportGPSDataSheet.formatGuide"); }

// Runs for each queued state change and once from the constructor. The parts are built anew from
// state_, so anything that must survive a redraw, such as coverageExpanded_, has to be kept in the
// sheet and not in a step's widgets.
void ImportGPSDataSheet::rebuild() {
    // Keyboard focus stays on the control of the same name across a redraw.
    QWidget* focused = focusWidget();
    // Noted before the old parts are hidden, because Qt moves the focus away from a widget that
    // gets hidden.
    const QString focusName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    const bool hadFocus = focused && isAncestorOf(focused);
    for (QWidget* old : {status_, body_, actions_}) {
        if (!old) continue;
        // Hidden at once so that the layout gives it no more room, but destroyed later: the
        // control that set off the change may sit in it and still be handling its own signal.
        old->hide();
        old->deleteLater();
    }
    // status_ and body_ get new widgets below in any case, the bar only in the mapping step.
    // Without this line the pointer would keep naming a widget about to be destroyed.
    actions_ = nullptr;
    if (header_) {
        // The header is not rebuilt, so its completion icon has to be switched by hand.
        if (auto* done = header_->findChild<QWidget*>(QStringLiteral("importCompleteIcon"))) done->setVisible(state_.status == ImportStatus::completed);
    }
    // The open detail of the coverage card lasts through redraws within the mapping step and is
    // folded again once the step is left.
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
}

QWidget* ImportGPSDataSheet::buildHeader() {
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("importSheetHeader"));
    KvFormBuilder h(KvFormBuilder::rowLayout(w, QMargins(12, 8, 16, 8), 8));
    auto* close = new KvIconButton(KvIcon::material(SheetIcons::close), QStringLiteral("Close"), 20, KvColor::ink, w);
    close->setObjectName(QStringLiteral("importSheetClose"));
    connect(close, &KvButtonBase::tapped, this, &ImportGPSDataSheet::closeSheet);
    h.add(close);
    h.add(importText(QStringLiteral("Import GPS Data"), 18, 700, KvColor::ink, w, true), 1);
    auto* help = new KvIconButton(KvIcon::material(SheetIcons::help), QStringLiteral("GPS Format Guide"), 20, KvColor::inkMuted, w);
    help->setObjectName(QStringLiteral("importSheetHelp"));
    connect(help, &KvButtonBase::tapped, this, &ImportGPSDataSheet::openFormatGuide);
    h.add(help);
    auto* done = new KvIconView(KvIcon::material(SheetIcons::checkCircle), 22, KvColor::accent, w);
    done->setObjectName(QStringLiteral("importCompleteIcon"));
    // The constructor builds the header before it reads the import state, so this is only a
    // starting value; the first rebuild sets it from the real status.
    done->setVisible(state_.status == ImportStatus::completed);
    h.add(done);
    return w;
}

QWidget* ImportGPSDataSheet::buildStatusIndicator() {
    const StatusLook look = statusLook(state_);
    auto* box = new ImportTintBox({.tone = look.tone, .fillOpacity = 0.10, .border = ImportTintBox::Look::Border::tone});
    box->setObjectName(QStringLiteral("importStatus"));
    KvFormBuilder h(KvFormBuilder::rowLayout(box, QMargins(14, 12, 14, 12), 12));
    h.add(new KvIconView(KvIcon::material(look.icon), 22, look.tone, box));
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    // The label belongs to the status box and is replaced along with it, so this pointer is good
    // only until the next rebuild.
    statusTitle_ = importText(look.title, 15, 700, KvColor::ink, box, true);
    statusTitle_->setObjectName(QStringLiteral("importStatusTitle"));
    v->addWidget(statusTitle_);
    if (state_.fileName) {
        KvLabel* file = importText(*state_.fileName, 12, 400, KvColor::inkMuted, box, true);
        file->setObjectName(QStringLiteral("importStatusFile"));
        v->addWidget(file);
    }
    h.box()->addLayout(v, 1);
    return box;
}

// The widget is made without a parent and gets one when rebuild inserts it into the scrolled
// column. An empty detail adds no second line.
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
    // The lines after the switch use body without a check, so each status needs a case that sets
    // it.
    QWidget* body = nullptr;
    switch (state_.status) {
    case S::idle:
    case S::selectingProvider: body = buildProviderSelector(); break;
    case S::selectingFile: body = buildFileSelector(); break;
    case S::parsingFile: body = buildWaiting(QStringLiteral("Parsing CSV file...")); break;
    case S::selectingSplit: body = buildSplitSelector(); break;
    // Validation already shows the mapping section, while the status box above it still reads
    // "Validating Data...". The action bar waits for mappingPlayers.
    case S::validating:
    case S::mappingPlayers: body = buildMappingSection(); break;
    case S::checkingExistingData: body = buildWaiting(QStringLiteral("Checking for existing data...")); break;
    case S::confirmingResync: body = buildResyncConfirmationSection(); break;
    case S::deletingExistingData: body = buildWaiting(QStringLiteral("Replacing existing data..."), QStringLiteral("This may take a moment")); break;
    case S::importing: body = buildImportingSection(); break;
    case S::completed: body = buildCompletedSection(); break;
    case S::failed: body = buildFailedSection(); break;
    }
    // Replaces any name the step's builder gave its widget. section drops everything up to the
    // first dot, so a text like "ImportStatus.failed" leads to "importStep_failed".
    body->setObjectName(QStringLiteral("importStep_") + toString(state_.status).section(QLatin1Char('.'), 1));
    return body;
}

namespace {

// Opens the playback of the imported file under the session's name (the file's name when the
// session cannot be read) and, when the file held one player, that player's name.
QCoro::Task<void> openImportedPlayback(ProviderContainer* container, KvNavigator* navigation, QString sessionId,
                                       std::map<QString, std::any> extra, QString fallbackName) {
    // Stays empty when the read throws; the failure is only logged, and the playback opens all the
    // same under the fallback name. An empty session name is treated alike.
    std::optional<QString> name;
    try {
        auto read = container->future(sessionContextProvider(sessionId));
        const SessionModel session = co_await std::move(read);
        name = session.name;
    } catch (const std::exception& e) {
        qCDebug(kvApp).noquote() << QStringLiteral("[ImportGPSDataSheet] session name not read: ") + exceptionText(e);
    }
    extra[QStringLiteral("sessionName")] = name && !name->isEmpty() ? *name : fallbackName;
    navigation->pushWith(paths::sessionPlayback(), std::any(std::move(extra)));
}

} // namespace

// Gathers all it needs into locals before finish, because the sheet may be gone afterwards; the
// coroutine therefore gets the container and the navigator but never the sheet. The import is not
// reset here, unlike in closeSheet.
void ImportGPSDataSheet::playBack() {
    std::map<QString, std::any> extra;
    extra[QStringLiteral("filePath")] = state_.filePath.value_or(QString());
    extra[QStringLiteral("sessionId")] = sessionId_;
    // A name is passed on only when the import brought exactly one player and a mapping with that
    // id carries a name. With several players the playback gets no "playerName" entry at all.
    if (state_.summary && state_.summary->playerIds.size() == 1)
        for (const PlayerMapping& m : *state_.playerMappings)
            if (m.playerId == state_.summary->playerIds[0] && m.playerName) extra[QStringLiteral("playerName")] = *m.playerName;
    KvNavigator* navigation = navigation_;
    ProviderContainer* container = &container_;
    const QString sessionId = sessionId_;
    const QString fallbackName = state_.fileName.value_or(QStringLiteral("Session Playback"));
    finish(std::nullopt);
    // Without a navigator the button just closes the sheet.
    if (navigation) spawn(openImportedPlayback(container, navigation, sessionId, std::move(extra), fallbackName), "ImportGPSDataSheet.playBack");
}

// ---- frame ------------------------------------------------------------------------------------------

void ImportGPSDataSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().surface);
    p.drawPath(sheetTopPath(QRectF(rect()), 12));
}

void ImportGPSDataSheet::keyPressEvent(QKeyEvent* e) {
    // Enter does the work of the main button in two steps only. While players still keep canImport
    // false, the key goes on to the base class and nothing is imported.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state_.status == ImportStatus::mappingPlayers && state_.canImport()) {
        spawn(notifier().importData(sessionId_), "ImportGPSDataSheet.importData");
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state_.status == ImportStatus::completed) {
        // This is the true that show hands to its caller; the import state is left as it stands.
        finish(true);
        return;
    }
    KvWidget::keyPressEvent(e);
}

} // namespace kv
