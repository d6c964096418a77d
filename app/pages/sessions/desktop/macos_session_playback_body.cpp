/*
 * Builds what the playback page shows for its current state and runs the dialogs opened from the
 * toolbar. buildBody replaces the whole body panel with one of four variants (loading, error,
 * ready, track) and remembers which one stands, so that the frame code can tell when another is
 * due. The export flow is a chain of coroutines: an action sheet gives an index, the index selects
 * a writer, and the outcome opens a success or a failure dialog. Because the page can go away
 * while a coroutine waits, the page is held through a QPointer and tested again after the waits.
 * The accessors at the end read their answers from the widgets that are built at that moment.
 */
#include "app/pages/sessions/desktop/macos_session_playback_parts.h"
#include <QDir>

namespace kv {

namespace {

// Wraps long text. The state panels rely on the centred default; the dialogs pass false so that
// their texts stay at the left edge.
KvLabel* playbackText(const QString& text, double size, int weight, KvColor color, bool centred = true) {
    auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = size, .fontWeight = weight}), color);
    l->setReadableOn(KvColor::surface);
    if (centred) l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return l;
}

// A large icon of the state panels.
class PlaybackPanelIcon : public KvWidget {
public:
    PlaybackPanelIcon(KvIcon icon, double size, std::optional<QColor> color, double opacity = 1.0)
        : icon_(std::move(icon)), size_(size), color_(color), opacity_(opacity) {
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        // A given colour is adjusted for contrast against the surface with the value 3.0. Without
        // a colour the theme's accent is taken unadjusted. Both are resolved at paint time, so the
        // next paint uses the tokens of that moment.
        QColor c = color_ ? t.readable(*color_, t.surface, 3.0) : t.accent;
        // Opacity multiplies the alpha the colour already has: an alpha of 0.5 with opacity 0.5
        // paints at 0.25.
        c.setAlphaF(c.alphaF() * opacity_);
        paintKvIcon(p, QRectF(rect()), icon_, size_, c);
    }

private:
    KvIcon icon_;
    double size_;
    std::optional<QColor> color_;
    double opacity_;
};

} // namespace

// Discards the present panel and builds a new one from the simulation state read here. The texts
// of the loading, error and ready panels are fixed at this point, so a later change shows up there
// through another call. The track panel is different: applyFrame keeps updating it in place.
void MacOSSessionPlaybackPage::buildBody(Body body) {
    const BLESimulationState& s = simState();
    // applyFrame puts together the same "count|duration" text and compares it with this one to see
    // whether the ready panel is stale. Both places must keep the same format, or the ready panel
    // is rebuilt on each frame.
    readyStamp_ = QString::number(s.dataPointCount) + QLatin1Char('|') + s.formattedDuration();
    body_ = body;
    bodyBuilt_ = true;
    // The cast relies on the constructor having given bodyRow_ a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(bodyRow_->layout());
    if (bodyWidget_) {
        row->removeWidget(bodyWidget_);
        bodyWidget_->hide();
        // Deletion waits for the event loop because this call can come from a button inside the
        // old panel: Start Playback flushes a frame, which builds the track panel while the
        // button's signal is still being handled. Hiding the panel first takes it off the screen
        // at once.
        bodyWidget_->deleteLater();
        bodyWidget_ = nullptr;
        // The frame is a child of the discarded panel, so it must be forgotten with it. The
        // accessors below take a null frame to mean that no track panel stands.
        frameWidget_ = nullptr;
    }
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    // Equal stretches on both sides keep the buttons in the middle at any width. The returned
    // layout has no owner until the caller passes it to addLayout.
    const auto centreButtons = [](std::initializer_list<QWidget*> buttons) {
        auto* h = new QHBoxLayout;
        h->setSpacing(12);
        h->addStretch(1);
        for (QWidget* b : buttons) h->addWidget(b);
        h->addStretch(1);
        return h;
    };
    switch (body) {
    case Body::loading: {
        w->setObjectName(QStringLiteral("playbackLoading"));
        v->addStretch(1);
        auto* spinner = new KvSpinner(KvLook::of(this).spinnerSize, 2.5);
        spinner->setColor(std::nullopt);
        v->addWidget(spinner, 0, Qt::AlignHCenter);
        v->addWidget(playbackText(QStringLiteral("Loading GPS data..."), 15, 600, KvColor::ink));
        v->addWidget(playbackText(QStringLiteral("Preparing ") + fileNameOf(filePath_), 12, 400, KvColor::inkMuted));
        v->addStretch(1);
        break;
    }
    case Body::error: {
        w->setObjectName(QStringLiteral("playbackError"));
        v->addStretch(1);
        v->addWidget(new PlaybackPanelIcon(DesktopIcons::error(), 64, kPlaybackRed), 0, Qt::AlignHCenter);
        v->addWidget(playbackText(QStringLiteral("Failed to Load Data"), 18, 700, KvColor::ink));
        // An error can be present with an empty text, since loadData stores an empty string when
        // the failed state carries no message. Both an unset and an empty error read "Unknown
        // error".
        KvLabel* reason = playbackText(error_ && !error_->isEmpty() ? *error_ : QStringLiteral("Unknown error"), 13, 500, KvColor::red);
        reason->setObjectName(QStringLiteral("playbackErrorText"));
        reason->setFixedColor(std::nullopt);
        v->addWidget(reason);
        auto* back = KvButton::secondary(QStringLiteral("Go Back"));
        back->setAccessibleName(QStringLiteral("Go Back"));
        connect(back, &KvButtonBase::tapped, this, [this] { close(); });
        auto* retry = KvButton::primary(QStringLiteral("Retry"));
        retry->setAccessibleName(QStringLiteral("Retry"));
        // Retry runs the same coroutine as the first load. It sets loading_, clears error_ and
        // flushes a frame, and that replaces this panel with the loading one.
        connect(retry, &KvButtonBase::tapped, this, [this] { spawn(loadData(QPointer<MacOSSessionPlaybackPage>(this)), "Playback.retry"); });
        v->addSpacing(8);
        v->addLayout(centreButtons({back, retry}));
        v->addStretch(1);
        break;
    }
    case Body::ready: {
        w->setObjectName(QStringLiteral("playbackReady"));
        v->addStretch(1);
        v->addWidget(new PlaybackPanelIcon(DesktopIcons::playCircle(), 80, std::nullopt), 0, Qt::AlignHCenter);
        v->addWidget(playbackText(QStringLiteral("Ready to Play"), 20, 700, KvColor::ink));
        v->addWidget(playbackText(QString::number(s.dataPointCount) + QStringLiteral(" data points loaded"), 13, 500, KvColor::inkMuted));
        v->addWidget(playbackText(QStringLiteral("Duration: ") + s.formattedDuration(), 13, 500, KvColor::inkMuted));
        auto* start = KvButton::primary(QStringLiteral("Start Playback"), DesktopIcons::play());
        start->setAccessibleName(QStringLiteral("Start Playback"));
        connect(start, &KvButtonBase::tapped, this, [this] {
            // The replay is started before the frame is flushed, so wantedBody already sees the
            // playing state and the track panel appears without waiting for the frame timer.
            container_.notifier(bLESimulationProvider).start();
            flushFrame();
        });
        v->addSpacing(8);
        v->addLayout(centreButtons({start}));
        v->addWidget(playbackText(QStringLiteral("Or use the controls below"), 11, 400, KvColor::inkMuted));
        v->addStretch(1);
        break;
    }
    case Body::track: {
        w->setObjectName(QStringLiteral("playbackTrack"));
        QWidget* track = nullptr;
        // The position marker belongs to a running or paused replay. applyFrame uses the same
        // condition and the two must agree, or the marker would change with the first frame after
        // a build.
        const bool marker = s.status == SimulationState::playing || s.status == SimulationState::paused;
        // points_ can be null while nothing has been loaded, which counts as zero points.
        const int n = points_ ? int(points_->size()) : 0;
        shownIndex_ = currentIndex(s.progress, n);
        // With no points, track stays null and the frame is built without a view. currentIndex
        // gives 0 for that case, and the qobject_casts elsewhere turn the null track into "no
        // view".
        if (n > 0) {
            // The map view shares the point list through points_ and also takes the thresholds,
            // while the 2D view is given the list itself. applyFrame later tells the two apart by
            // their type.
            if (mapView_)
                track = new AdaptiveGPSTrackMap(GpsTrackMapInputs{.points = points_, .currentIndex = shownIndex_, .showCurrentPosition = marker,
                                                                  .thresholds = container_.notifier(bLESimulationProvider).thresholds()},
                                                mapFactory_);
            else track = new GPSTrackView(*points_, shownIndex_, marker, 200);
        }
        frameWidget_ = new PlaybackTrackFrame(track, mapView_);
        v->addWidget(frameWidget_, 1);
        break;
    }
    }
    bodyWidget_ = w;
    // Index 0 puts the body to the left of the metrics scroll area, which the constructor has
    // already added to the row. Stretch 1 gives it the width the fixed-width scroll area leaves.
    row->insertWidget(0, w, 1);
    // A widget put into a parent that is already on screen does not become visible immediately by
    // itself. When the page is not shown yet, showing the page brings this panel up too.
    if (isVisible()) w->show();
}

// Turns a local table into one row per control, with the icon at the top left and name over
// description beside it. A new control needs just one more entry in the table.
void MacOSSessionPlaybackPage::showHelp() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(12);
    const struct {
        KvIcon icon;
        const char* name;
        const char* description;
    } items[] = {{DesktopIcons::play(), "Play/Resume", "Start or continue playback"},
                 {DesktopIcons::pause(), "Pause", "Pause playback at current position"},
                 {DesktopIcons::stop(), "Stop", "Stop and reset to beginning"},
                 {DesktopIcons::speedometer(), "Speed", "Change playback speed (0.5x to 10x)"},
                 {DesktopIcons::refresh(), "Loop", "Toggle continuous loop playback"}};
    for (const auto& item : items) {
        auto* h = new QHBoxLayout;
        h->setSpacing(12);
        h->addWidget(new PlaybackPanelIcon(item.icon, 20, std::nullopt), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(playbackText(QString::fromLatin1(item.name), 12, 700, KvColor::ink, false));
        texts->addWidget(playbackText(QString::fromLatin1(item.description), 11, 400, KvColor::inkMuted, false));
        h->addLayout(texts, 1);
        v->addLayout(h);
    }
    auto* rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    // The line is a plain widget one pixel high that fills itself from its palette. The colour is
    // copied into the palette here, so it stays as it was when the dialog was opened.
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, tokens().line);
    rule->setPalette(pal);
    v->addWidget(rule);
    v->addWidget(playbackText(QStringLiteral("This simulation plays back recorded GPS data at the original 10Hz sampling rate, showing real-time metrics."),
                              12, 400, KvColor::inkMuted, false));
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("Got it")};
    auto* dialog = new KvDialog(QStringLiteral("Playback Controls"), content, options);
    dialog->setObjectName(QStringLiteral("playbackHelpDialog"));
    // Closes the dialog's route with true as its result. The coroutine below waits for the dialog
    // to end and does not look at the value.
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog] { closeRouteOf(dialog, true); });
    // The pointers are passed as parameters and not captured. Parameters are copied into the
    // coroutine's frame, while captures live in the lambda object, a temporary that is gone once
    // this statement ends even if the coroutine is still suspended.
    spawn([](QPointer<KvDialog> d, QPointer<MacOSSessionPlaybackPage> page) -> QCoro::Task<void> {
        if (!d || !page) co_return;
        auto shown = d->show<bool>(page.data());
        co_await std::move(shown);
    }(QPointer<KvDialog>(dialog), QPointer<MacOSSessionPlaybackPage>(this)), "Playback.help");
}

namespace {

// Copies the written file where the coach chooses (the shared save step); the dialog then names
// the file chosen.
QCoro::Task<void> playbackSaveExport(QPointer<KvLabel> name, ProviderContainer* c, QString path) {
    // Stays empty when the save step throws or yields no file. The label then keeps the name of
    // the exported file.
    std::optional<QString> saved;
    try {
        auto share = shareExportFile(c, path);
        saved = co_await std::move(share);
    } catch (const std::exception& e) {
        // The export service has logged it; nothing is shown here.
        qCDebug(kvApp).noquote() << QStringLiteral("[MacOSSessionPlaybackPage] save failed: ") + exceptionText(e);
    }
    // The user can press Done while the save step is still waiting. The label may be destroyed by
    // then, so its QPointer is tested before the text is set.
    if (!saved || !name) co_return;
    name->setText(QStringLiteral("Saved as ") + QDir::toNativeSeparators(*saved));
}

// Shows the success dialog and stays suspended until it closes. Save leaves the dialog open and
// rewrites the file name label with the chosen place, so the user can save again; Done closes it.
QCoro::Task<void> playbackExportDone(const QWidget* context, ProviderContainer* c, QString kind, QString path) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new PlaybackPanelIcon(DesktopIcons::checkCircle(), 20, kPlaybackGreen));
    head->addWidget(playbackText(QStringLiteral("Export Complete"), 14, 700, KvColor::ink, false), 1);
    v->addLayout(head);
    v->addWidget(playbackText(kind + QStringLiteral(" file exported successfully:"), 13, 400, KvColor::inkMuted, false));
    auto* name = KvLabel::wrapping(MacOSSessionPlaybackPage::fileNameOf(path), KvTheme::monoStyle({.fontSize = 12}), KvColor::ink);
    name->setObjectName(QStringLiteral("playbackExportFile"));
    name->setReadableOn(KvColor::surface);
    v->addWidget(name);
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("Save")};
    options.secondary = KvDialogAction{.label = QStringLiteral("Done")};
    auto* dialog = new KvDialog(QStringLiteral("Export Complete"), content, options);
    dialog->setObjectName(QStringLiteral("playbackExportDone"));
    // The path is copied into the handler and the label is held weakly, because the save coroutine
    // can outlast both this function's locals and the dialog.
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [name = QPointer<KvLabel>(name), c, path] {
        spawn(playbackSaveExport(name, c, path), "Playback.save");
    });
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog, false); });
    auto shown = dialog->show<bool>(context);
    co_await std::move(shown);
}

// Shows the given text in a dialog with a single button and resumes its caller when the dialog has
// closed.
QCoro::Task<void> playbackExportFailed(const QWidget* context, QString text) {
    KvDialog::Options options;
    options.width = 400;
    options.primary = KvDialogAction{.label = QStringLiteral("OK")};
    auto* dialog = new KvDialog(QStringLiteral("Export Failed"), KvDialog::body(playbackText(text, 13, 400, KvColor::inkMuted, false)), options);
    dialog->setObjectName(QStringLiteral("playbackExportFailed"));
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog] { closeRouteOf(dialog, true); });
    auto shown = dialog->show<bool>(context);
    co_await std::move(shown);
}

} // namespace

// Runs one export from the choice of format to the result dialog. Being handed a QPointer, it can
// notice after a wait that the page is gone and stop there.
QCoro::Task<void> MacOSSessionPlaybackPage::showExportOptions(QPointer<MacOSSessionPlaybackPage> self) {
    if (!self) co_return;
    // Taken before the first wait, so that later steps reach the providers without going through
    // the page.
    ProviderContainer* c = &self->container_;
    // The metrics are copied when the button is pressed. The replay can run on while the sheet is
    // open, and the exported figures are still those of this moment. Without metrics there is
    // nothing to export and no sheet opens.
    const std::optional<LiveMetrics> snapshot = c->read(bLESimulationProvider).liveMetrics;
    if (!snapshot) co_return;
    const PlaybackSubject subject{self->sessionName_, self->playerName_};
    const MetricUnits units{c->read(distanceUnitProvider), c->read(speedUnitProvider)};
    // The order matters, since the sheet answers with an index: 0 is the plain CSV, 1 the CSV with
    // raw data, 2 the PDF. The comparisons below must change together with this list.
    std::vector<PlaybackSheetAction> actions{{QStringLiteral("Export as CSV"), DesktopIcons::table()},
                                             {QStringLiteral("Export as CSV (with raw data)"), DesktopIcons::document()},
                                             {QStringLiteral("Export as PDF"), DesktopIcons::document()}};
    auto ask = PlaybackActionSheet::show(self.data(), QStringLiteral("Export Playback Data"), std::move(actions));
    const std::optional<int> chosen = co_await std::move(ask);
    // No choice means the sheet was dismissed, and the export ends without a message.
    if (!chosen || !self) co_return;
    const QString kind = *chosen == 2 ? QStringLiteral("PDF") : QStringLiteral("CSV");
    std::optional<QString> path;
    QString failure;
    try {
        if (*chosen == 2) {
            auto write = exportPlaybackPdf(c, *snapshot, subject, units);
            path = co_await std::move(write);
        } else {
            const bool raw = *chosen == 1;
            std::optional<std::vector<GPSDataPoint>> points;
            // The points are copied into a list that belongs to the export. For index 1, raw is
            // true and the list is filled; for index 0, raw is false and the writer gets an empty
            // optional.
            if (raw && self) points = *c->notifier(bLESimulationProvider).allDataPoints();
            auto write = exportPlaybackCsv(c, std::move(points), raw, *snapshot, subject, units);
            path = co_await std::move(write);
        }
    } catch (const std::exception& e) {
        // The text is kept for later because C++ does not allow co_await inside a catch handler,
        // and the failure dialog has to be awaited.
        failure = exceptionText(e);
    }
    // If the user has left the page during the write, no dialog opens. The write itself has
    // already run to its end or failed.
    if (!self || !self->isVisible()) co_return;
    if (!path) {
        auto fail = playbackExportFailed(self.data(), failure);
        co_await std::move(fail);
        co_return;
    }
    auto done = playbackExportDone(self.data(), c, kind, *path);
    co_await std::move(done);
}

// isHidden reports the label's own flag, not whether it is on screen, so the caption can also be
// read while the page is not shown.
QString MacOSSessionPlaybackPage::captionText() const { return caption_->isHidden() ? QString() : caption_->text(); }

// Finds a button at any depth in the current panel by its accessible name, such as "Retry", which
// buildBody sets to the same text as the label. The result belongs to that panel and is not valid
// beyond the next buildBody.
KvButtonBase* MacOSSessionPlaybackPage::bodyButton(const QString& label) const {
    if (!bodyWidget_) return nullptr;
    for (auto* b : bodyWidget_->findChildren<KvButtonBase*>())
        if (b->accessibleName() == label) return b;
    return nullptr;
}

QStringList MacOSSessionPlaybackPage::bodyTexts() const {
    QStringList out;
    if (!bodyWidget_) return out;
    // The labels come in the order of the widget tree, which follows the order in which buildBody
    // added them.
    for (auto* l : bodyWidget_->findChildren<KvLabel*>()) out << l->text();
    return out;
}

// Null when no track panel stands, when the track has no points, or when the 2D view is the one in
// use.
AdaptiveGPSTrackMap* MacOSSessionPlaybackPage::trackMap() const {
    return frameWidget_ ? qobject_cast<AdaptiveGPSTrackMap*>(frameWidget_->track()) : nullptr;
}

GPSTrackView* MacOSSessionPlaybackPage::trackView() const { return frameWidget_ ? qobject_cast<GPSTrackView*>(frameWidget_->track()) : nullptr; }

QString MacOSSessionPlaybackPage::badgeText() const { return frameWidget_ ? frameWidget_->badge()->text() : QString(); }

QString MacOSSessionPlaybackPage::timeText() const { return frameWidget_ ? frameWidget_->time()->text() : QString(); }

bool MacOSSessionPlaybackPage::metricsPanelShown() const {
    // The panel sits in the scroll area's viewport, so the scroll area is two parents up.
    // applyFrame takes the same path to show and hide it.
    QWidget* scroll = panel_->parentWidget() ? panel_->parentWidget()->parentWidget() : nullptr;
    // isVisibleTo asks whether the scroll area would be seen if the page were, so the answer holds
    // before the page is on screen.
    return scroll && scroll->isVisibleTo(this);
}

} // namespace kv
