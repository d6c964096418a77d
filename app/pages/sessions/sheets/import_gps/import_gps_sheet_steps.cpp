/*
 * Builds the widgets for the GPS import sheet's steps and runs the two routes by which a file
 * enters the import: browsing for one, or writing out a demo recording. The builders read state_
 * and pass the user's choices to notifier(), so the import state is changed there and not in the
 * widgets. Only view details such as demoLoading_, demoSummary_ and coverageExpanded_ are written
 * here, and a queued rebuild makes them visible. The coroutines hold the sheet through a QPointer
 * and test it again after a wait, because the sheet can be destroyed in the meantime.
 */
#include "app/pages/sessions/sheets/import_gps/import_gps_sheet_pieces.h"
#include "app/components/kv_desktop.h"
#include "app/design_system/kv_form_builder.h"

namespace kv {

// ---- source and file steps ----------------------------------------------------------------------

QWidget* ImportGPSDataSheet::buildProviderSelector() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 10, &v);
    v->addWidget(importText(QStringLiteral("Choose your GPS data source"), 16, 700, KvColor::ink, w));
    v->addWidget(importText(QStringLiteral("Select the device or system that exported your GPS data"), 13, 400, KvColor::inkMuted, w));
    v->addSpacing(4);
    for (const GPSProviderConfig& config : GPSProviderConfig::allConfigs()) {
        auto* card = sheetTapRow(w);
        // The object name uses the part of the enum text after its first dot, so a text of the
        // form "Type.value" gives "providerCard_value". A text without a dot would leave just the
        // prefix, and the cards could no longer be told apart by name.
        card->setObjectName(QStringLiteral("providerCard_") + toString(config.provider).section(QLatin1Char('.'), 1));
        card->setAccessibleName(config.name);
        KvFormBuilder h(KvFormBuilder::rowLayout(card, QMargins(14, 12, 14, 12), 12));
        h.add(new KvIconView(KvIcon::material(providerIcon(config)), 26, KvColor::accent, card));
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(importText(config.name, 14, 700, KvColor::ink, card, true));
        text->addWidget(importText(config.description, 12, 400, KvColor::inkMuted, card));
        auto* format = sheetRow(6);
        format->addWidget(new KvIconView(KvIcon::material(config.isRawFormat ? SheetIcons::dataUsage : SheetIcons::table), 14, KvColor::inkSubtle, card));
        format->addWidget(importText(config.isRawFormat ? QStringLiteral("Raw 10Hz data") : QStringLiteral("CSV export"), 11, 500, KvColor::inkMuted, card, true), 1);
        text->addLayout(format);
        h.box()->addLayout(text, 1);
        h.add(new KvIconView(KvIcon::material(SheetIcons::chevronRight), 20, KvColor::inkSubtle, card));
        // The enum value is copied out because the tap handler runs long after the loop has ended.
        // Capturing config by reference would leave the handler with a dangling reference.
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
    auto* card = sheetTapRow(nullptr);
    card->setObjectName(QStringLiteral("demoDataCard"));
    card->setAccessibleName(QStringLiteral("Load Demo Data"));
    KvFormBuilder h(KvFormBuilder::rowLayout(card, QMargins(14, 12, 14, 12), 12));
    // The spinner takes the place of the play icon while loadDemo() is writing the file. The card
    // doesn't update itself: it is built anew by the rebuilds that loadDemo() queues when it sets
    // and clears demoLoading_.
    if (demoLoading_) h.add(new AdaptiveLoadingIndicator(std::nullopt, 11.0, card));
    else h.add(new KvIconView(KvIcon::material(SheetIcons::play), 26, KvColor::accent, card));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = sheetRow(8);
    title->addWidget(importText(QStringLiteral("Load Demo Data"), 14, 700, KvColor::ink, card, true));
    auto* badge = new ImportTintBox({.tone = KvColor::ink, .fillOpacity = 1.0, .radius = 3}, card);
    KvFormBuilder b(KvFormBuilder::rowLayout(badge, QMargins(5, 0, 5, 0), -1));
    auto* badgeText = new KvLabel(QStringLiteral("NEW"), KvTheme::sansStyle({.fontSize = 9, .fontWeight = 700}), KvColor::surface, badge);
    b.add(badgeText);
    title->addWidget(badge);
    title->addStretch(1);
    text->addLayout(title);
    text->addWidget(importText(QStringLiteral("Try with sample GPS data from a real training session"), 12, 400, KvColor::inkMuted, card));
    // The facts line is optional. Until loadDemoSummary() has stored a text, or if it failed, the
    // card is shown without it and can still be tapped.
    if (!demoSummary_.isEmpty()) {
        KvLabel* facts = importText(demoSummary_, 11, 500, KvColor::inkMuted, card, true);
        facts->setObjectName(QStringLiteral("demoDataSummary"));
        text->addWidget(facts);
    }
    h.box()->addLayout(text, 1);
    // The flag is read at the time of the tap, not when the card is built, so a second tap on a
    // card that has not yet been rebuilt starts nothing.
    connect(card, &KvButtonBase::tapped, this, [this] {
        if (!demoLoading_) spawn(loadDemo(QPointer<ImportGPSDataSheet>(this)), "ImportGPSDataSheet.loadDemo");
    });
    return card;
}

// Fetches the figures for the demo card as an extra that may fail: an exception is just logged,
// and a missing summary or one with zero points leaves the line empty. In these cases demoSummary_
// keeps its earlier value and no rebuild is queued.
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
    // The text is stored whatever the status, but a rebuild is queued just in the two earliest
    // ones. In a later step a rebuild would gain nothing from the new text; buildDemoCard() picks
    // it up the next time it runs.
    if (self->state_.status == ImportStatus::idle || self->state_.status == ImportStatus::selectingProvider) self->queueRebuild();
}

// Writes the demo recording to a file and then imports it by path. The flag is set before the
// first wait, so a second call made while the file is being written returns at once.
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
    // The flag is cleared before the outcome is looked at, so the spinner goes away after a
    // failure as well as after a success. Clearing it in the success branch alone would leave the
    // card blocked after an error.
    self->demoLoading_ = false;
    self->queueRebuild();
    if (path) {
        GPSImportNotifier& n = self->notifier();
        // The provider is selected before the load starts, so the notifier already has korvane as
        // its source when it gets the file. The load is spawned as a task of its own, and this
        // coroutine ends without waiting for it.
        n.selectProvider(GPSProvider::korvane);
        spawn(n.loadDemoFile(*path), "ImportGPSDataSheet.loadDemoFile");
        co_return;
    }
    // Two cases arrive here: an exception, whose friendly text is in failure, and a call that
    // returned no path without throwing, which gets the fixed text. The message is shown only if
    // the sheet is still open.
    if (self->isOpen()) StandardSnackbar::show(self, failure.value_or(QStringLiteral("Failed to load demo data")));
}

// Builds the step in which a file is chosen for the selected provider. The provider may have no
// config: then the box describing the source is left out and the texts below fall back to general
// CSV wording.
QWidget* ImportGPSDataSheet::buildFileSelector() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 12, &v);
    auto* change = KvButton::textButton(QStringLiteral("← Change source"), false, w);
    change->setObjectName(QStringLiteral("changeSource"));
    connect(change, &KvButtonBase::tapped, this, [this] { notifier().reset(); });
    v->addWidget(change, 0, Qt::AlignLeft);
    const std::optional<GPSProviderConfig> config = GPSProviderConfig::forProvider(state_.provider);
    if (config) {
        auto* chosen = new ImportTintBox({.tone = KvColor::accent, .fillOpacity = 0.08}, w);
        KvFormBuilder h(KvFormBuilder::rowLayout(chosen, QMargins(14, 10, 14, 10), 12));
        h.add(new KvIconView(KvIcon::material(providerIcon(*config)), 24, KvColor::accent, chosen));
        auto* t = new QVBoxLayout;
        t->setSpacing(2);
        t->addWidget(importText(config->name, 14, 700, KvColor::ink, chosen, true));
        t->addWidget(importText(config->description, 12, 400, KvColor::inkMuted, chosen));
        h.box()->addLayout(t, 1);
        v->addWidget(chosen);
    }
    auto* drop = new ImportTintBox({.fillOpacity = 0, .border = ImportTintBox::Look::Border::line}, w);
    drop->setObjectName(QStringLiteral("fileDropBox"));
    drop->setFixedHeight(200);
    auto* d = new QVBoxLayout(drop);
    d->setSpacing(10);
    d->addStretch(1);
    d->addWidget(new KvIconView(KvIcon::material(SheetIcons::fileUpload), 40, KvColor::inkSubtle, drop), 0, Qt::AlignHCenter);
    // A raw-format config with the short name "X" gives "Select raw data file from X", and a CSV
    // one gives "Select CSV export from X". Without a config the second form is used with "GPS
    // device". The config test comes first in both conditions because the optional must not be
    // read when empty.
    const QString prompt = config && config->isRawFormat ? QStringLiteral("Select raw data file from ") + config->shortName
                                                         : QStringLiteral("Select CSV export from ") + (config ? config->shortName : QStringLiteral("GPS device"));
    KvLabel* promptLabel = importText(prompt, 14, 500, KvColor::ink, drop, true);
    promptLabel->setObjectName(QStringLiteral("fileDropPrompt"));
    d->addWidget(promptLabel, 0, Qt::AlignHCenter);
    auto* browse = KvButton::primary(QStringLiteral("Browse Files"), KvIcon::material(SheetIcons::folder), false, drop);
    browse->setObjectName(QStringLiteral("browseFiles"));
    connect(browse, &KvButtonBase::tapped, this, [this] { spawn(browseAndImport(QPointer<ImportGPSDataSheet>(this)), "ImportGPSDataSheet.browse"); });
    d->addWidget(browse, 0, Qt::AlignHCenter);
    d->addStretch(1);
    v->addWidget(drop);
    v->addWidget(importText(config && config->isRawFormat ? QStringLiteral("Format: Raw GPS data ($timestamp,ax,ay,az,lat,lon,vel*)")
                                                          : QStringLiteral("Supported format: CSV files"),
                            11, 400, KvColor::inkMuted, w));
    // This line is display text and enforces nothing. The size is checked by fileSizeError() in
    // browseAndImport(), so a change of limit has to be made in both places.
    v->addWidget(importText(QStringLiteral("Maximum file size: 10 MB"), 11, 400, KvColor::inkMuted, w));
    return w;
}

// Runs the browse route from start to end: open the picker, check the size, find the pod if the
// provider needs one, then hand the file to the notifier. Each early return leaves the import
// without a new file, and only picker failures and refused sizes are reported to the user.
QCoro::Task<void> ImportGPSDataSheet::browseAndImport(QPointer<ImportGPSDataSheet> self) {
    if (!self) co_return;
    ProviderContainer* container = &self->container_;
    // The state is copied before the picker opens. The allowed extensions and the later pod
    // question therefore rest on the same provider, even if the selection changes while the picker
    // is up.
    const ImportState state = container->read(gPSImportProvider);
    std::optional<QString> path;
    std::optional<QString> failure;
    try {
        const std::shared_ptr<KvDesktop> desktop = desktopOf(*container);
        auto chosen = desktop->chooseOpenFile(QStringLiteral("Select GPS file"), allowedExtensions(state.provider));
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
    // No path and no failure means that nothing was chosen. That is not an error, so the step
    // stays as it was, without a message.
    if (!path) co_return;
    const QFileInfo info(*path);
    // QFileInfo::size() returns 0 for a file that doesn't exist as well as for an empty one, so
    // the two look the same to the check below.
    const int64_t size = info.size();
    if (auto tooLarge = fileSizeError(size)) {
        self->notifier().reportFileError(*tooLarge);
        co_return;
    }
    // The id stays empty for providers other than korvane, and also when the picker is answered
    // without a pod. The notifier receives it as an optional.
    std::optional<QString> podId;
    if (state.provider == GPSProvider::korvane) {
        const std::optional<QString> hint = parentFolderName(*path);
        const AsyncValue<std::vector<PodModel>> loaded = container->read(podProvider);
        std::vector<PodModel> pods;
        // The pod list is used only once it has loaded without an error. While it is loading or
        // after a failure pods stays empty, and the matcher and the dialog work with an empty list
        // instead of holding up the import.
        if (!loaded.isLoading() && !loaded.hasError() && loaded.valueOrNull()) pods = *loaded.valueOrNull();
        const PodMatchResult match = PodMatcher::match(hint, pods);
        if (match.pod) {
            podId = match.pod->id;
        } else {
            if (!self->isOpen()) co_return;
            auto asked = PodPickerDialog::show(self, pods, hint);
            const std::optional<PodPickerResult> picked = co_await std::move(asked);
            // The two kinds of "nothing" differ here. A dismissed dialog gives no result and
            // abandons the import, while a result that holds no pod goes on with an empty podId.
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
        // With no split selected yet the first test fails and no row is marked. It also keeps the
        // optional from being read while empty.
        const bool selected = state_.selectedSplit && *state_.selectedSplit == split;
        auto* row = sheetTapRow(w, selected);
        row->setObjectName(QStringLiteral("splitRow_%1").arg(index++));
        row->setAccessibleName(splitDisplayName(split));
        KvFormBuilder h(KvFormBuilder::rowLayout(row, QMargins(14, 10, 14, 10), 12));
        h.add(new KvIconView(KvIcon::material(selected ? SheetIcons::radioOn : SheetIcons::radioOff), 20,
                                    selected ? KvColor::accent : KvColor::inkSubtle, row));
        auto* t = new QVBoxLayout;
        t->setSpacing(2);
        KvLabel* name = importText(splitDisplayName(split), 14, selected ? 700 : 500, KvColor::ink, row, true);
        name->setObjectName(QStringLiteral("splitName"));
        t->addWidget(name);
        KvLabel* description = importText(splitDescription(split), 12, 400, KvColor::inkMuted, row);
        description->setObjectName(QStringLiteral("splitDescription"));
        t->addWidget(description);
        h.box()->addLayout(t, 1);
        connect(row, &KvButtonBase::tapped, this, [this, split] { notifier().selectSplit(split); });
        v->addWidget(row);
    }
    return w;
}

// Stacks the coverage card, the CSV preview, one mapping tile per imported player, and then errors
// and warnings. Parts with nothing to show are left out, except the player heading, which then
// reads "0 found".
QWidget* ImportGPSDataSheet::buildMappingSection() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 12, &v);
    // The expanded flag is kept in the sheet because the rebuild creates a new card. A flag held
    // in the card alone would be lost with it, and the card would fall back to its former state.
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
        // Columns are cut to five for the headers and for each data row separately, so a file with
        // eight columns shows columns 0 to 4. A row shorter than that stops at its own end.
        // Headers occupy grid row 0, which is why data row r goes to r + 1.
        for (size_t c = 0; c < std::min<size_t>(5, headers.size()); ++c)
            grid->addWidget(importText(headers[c], 12, 700, KvColor::ink, table, true), 0, int(c));
        for (size_t r = 0; r < preview.size(); ++r)
            for (size_t c = 0; c < std::min<size_t>(5, preview[r].size()); ++c)
                grid->addWidget(importText(preview[r][c], 12, 400, KvColor::inkMuted, table, true), int(r + 1), int(c));
        auto* scroll = new KvScrollArea(table, Qt::Horizontal, w);
        scroll->setFocusPolicy(Qt::NoFocus);
        // The size hint is read after the grid is filled, since it depends on the cells. It
        // becomes the minimum height because this area scrolls sideways and the rows need their
        // full height.
        scroll->setMinimumHeight(table->sizeHint().height() + 6);
        v->addWidget(scroll);
    }
    const auto& mappings = state_.playerMappings.items();
    KvLabel* heading = importText(QStringLiteral("Map Players (") + QString::number(mappings.size()) + QStringLiteral(" found)"), 15, 700, KvColor::ink, w);
    heading->setObjectName(QStringLiteral("mappingHeading"));
    v->addWidget(heading);
    v->addWidget(importText(QStringLiteral("Match CSV player names to your team roster"), 13, 400, KvColor::inkMuted, w));
    // The set must be complete before the first tile is built, as each tile gets its own copy.
    // With A mapped to p1, B to p2 and C to nobody, taken is {p1, p2}: C is offered neither, while
    // A is still offered p1 because the tile lets its own choice through.
    std::set<QString> taken;
    for (const PlayerMapping& m : mappings)
        if (m.playerId) taken.insert(*m.playerId);
    int index = 0;
    for (const PlayerMapping& m : mappings) {
        const QString key = m.importedName;
        // The imported name is the key by which the notifier finds the mapping. Note the order:
        // the tile reports id then name, and mapPlayer() takes key, name, id. All of them are
        // strings, so a swap would compile unnoticed.
        auto* tile = new PlayerMappingTile(container_, m, taken, [this, key](const QString& id, const QString& name) {
            notifier().mapPlayer(key, name, id);
        }, w);
        // A tile has no drop-down while its players load, after an error or with nobody to offer.
        // The numbered name is given only to one that exists now; one the tile builds later has
        // the name set in showPlayers(). The mappingIndex property is set in either case.
        if (QComboBox* combo = tile->findChild<QComboBox*>()) combo->setObjectName(QStringLiteral("mappingChoice_%1").arg(index));
        tile->setProperty("mappingIndex", index++);
        v->addWidget(tile);
    }
    // Draws a titled block of lines, or nothing at all for an empty list, so no heading stands
    // alone. The lines share one object name within a block, which tells error lines from warning
    // lines.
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
    KvFormBuilder h(KvFormBuilder::rowLayout(bar, QMargins(20, 12, 20, 16), 12));
    auto* cancel = KvButton::secondary(QStringLiteral("Cancel"), {}, false, bar);
    cancel->setObjectName(QStringLiteral("importCancel"));
    cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(cancel, &KvButtonBase::tapped, this, [this] { notifier().reset(); });
    h.add(cancel, 1);
    auto* go = KvButton::primary(importButtonLabel(state_), {}, false, bar);
    go->setObjectName(QStringLiteral("importStart"));
    go->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The state is tested here for the button's look and again in the tap handler before the
    // import starts. The second test uses state_ as it is at the tap, which may have changed since
    // the bar was built.
    go->setActive(state_.canImport());
    connect(go, &KvButtonBase::tapped, this, [this] {
        if (state_.canImport()) spawn(notifier().importData(sessionId_), "ImportGPSDataSheet.importData");
    });
    h.add(go, 2);
    return bar;
}

} // namespace kv
