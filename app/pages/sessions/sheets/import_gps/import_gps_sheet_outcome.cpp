/*
 * Builds the sections that ask before existing data is replaced, show a running import, and report
 * its success or failure. Each builder reads state_ once and returns a new column without a
 * parent, so the caller has to place it, while everything inside belongs to that column. The texts
 * and progress values are fixed at build time, so a later state shows only in a newly built
 * section. The buttons change nothing here themselves: they call the notifier or the sheet's own
 * methods.
 */
#include "app/pages/sessions/sheets/import_gps/import_gps_sheet_pieces.h"

namespace kv {

// ---- confirmation, progress and outcome ----------------------------------------------------------

QWidget* ImportGPSDataSheet::buildResyncConfirmationSection() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 14, &v);
    // Without the info there is nothing to confirm, and the caller gets an empty column instead of
    // a null pointer.
    if (!state_.existingDataInfo) return w;
    // A reference into state_, used only while the section is being built; none of the button
    // handlers below keeps it.
    const ExistingSessionDataInfo& info = *state_.existingDataInfo;
    // False when no provider is set as well as for korvane. It selects only the wording of the
    // lead and of the warning; the figures and both buttons are the same either way.
    const bool vendor = state_.provider && *state_.provider != GPSProvider::korvane;
    // A radius of 28 is half of the fixed 56 px side, which turns the box into a circle. The two
    // have to change together.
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
    // With no tone in the look, fillColor returns the plain surface before the opacity is used, so
    // only the line border sets this box apart.
    auto* stats = new ImportTintBox({.fillOpacity = 0, .border = ImportTintBox::Look::Border::line}, w);
    auto* s = new QVBoxLayout(stats);
    s->setContentsMargins(14, 10, 14, 10);
    s->setSpacing(8);
    // Captures by reference, which is fine because it is called only within this function. The
    // label takes the stretch, which pushes the value to the right edge.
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
    // The import date is optional, so the box has two rows without it and three with it.
    if (info.createdAt) statRow(SheetIcons::schedule, QStringLiteral("Originally Imported"), formatDate(*info.createdAt));
    v->addWidget(stats);
    auto* warn = new ImportTintBox({.tone = KvColor::red, .fillOpacity = 0.08, .border = ImportTintBox::Look::Border::tone}, w);
    auto* wh = new QHBoxLayout(warn);
    wh->setContentsMargins(12, 10, 12, 10);
    wh->setSpacing(10);
    wh->addWidget(new KvIconView(KvIcon::material(SheetIcons::error), 18, KvColor::red, warn), 0, Qt::AlignTop);
    KvLabel* consequence = importText(vendor ? QStringLiteral("Re-importing will replace only the data from this file. Pod-synced players and "
                                                              "other imported files in this session are not affected.")
                                             : QStringLiteral("Importing will permanently replace the existing GPS metrics of this file's players. "
                                                              "Other players' data in this session is not affected."),
                                      12, 500, KvColor::ink, warn);
    consequence->setObjectName(QStringLiteral("resyncConsequence"));
    wh->addWidget(consequence, 1);
    v->addWidget(warn);
    auto* buttons = sheetRow(12);
    auto* cancel = KvButton::secondary(QStringLiteral("Cancel"), {}, false, w);
    cancel->setObjectName(QStringLiteral("resyncCancel"));
    cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Passing this as the context drops the connection when the sheet is destroyed, so the handler
    // can't run on a dead sheet.
    connect(cancel, &KvButtonBase::tapped, this, [this] { notifier().cancelResync(); });
    buttons->addWidget(cancel, 1);
    auto* replace = KvButton::primary(QStringLiteral("Replace Data"), {}, false, w);
    replace->setObjectName(QStringLiteral("resyncReplace"));
    replace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Handed to spawn together with a name, unlike the direct call for Cancel. The handler
    // captures the sheet, so sessionId_ is read at the tap and not when the section was built.
    connect(replace, &KvButtonBase::tapped, this, [this] { spawn(notifier().confirmResync(sessionId_), "ImportGPSDataSheet.confirmResync"); });
    // Stretch 2 against 1 makes this button twice as wide as Cancel: in a 312 px row, 12 go to the
    // spacing, 100 to Cancel and 200 to this one, as long as the labels fit.
    buttons->addWidget(replace, 2);
    v->addLayout(buttons);
    return w;
}

QWidget* ImportGPSDataSheet::buildImportingSection() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 10, &v, QMargins(0, 16, 0, 16));
    // One value feeds both the ring and the bar, so they can't disagree. With 150 of 600 rows it
    // is 0.25, and while the total is still 0 it is 0 instead of a division by zero.
    const double fraction = sheetFraction(state_.processedRows, state_.totalRows);
    v->addWidget(new SheetProgress(fraction, true, w), 0, Qt::AlignHCenter);
    // Shows the raw counts, so before a total is known the text reads "0 / 0 rows".
    KvLabel* count = importText(QString::number(state_.processedRows) + QStringLiteral(" / ") + QString::number(state_.totalRows) + QStringLiteral(" rows"),
                                15, 700, KvColor::ink, w, true);
    count->setObjectName(QStringLiteral("importProgressCount"));
    v->addWidget(count, 0, Qt::AlignHCenter);
    v->addWidget(importText(QStringLiteral("Importing GPS data..."), 13, 400, KvColor::inkMuted, w, true), 0, Qt::AlignHCenter);
    // Added without an alignment, so the bar fills the column's width; the ring above has a fixed
    // size and is centred.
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
    // Rows can fail in an import that still counts as completed; the line is left out when none
    // did.
    if (state_.failedRows > 0) {
        KvLabel* failed = importText(QString::number(state_.failedRows) + QStringLiteral(" rows failed"), 12, 500, KvColor::blue, w, true);
        failed->setReadableOn(KvColor::surface);
        v->addWidget(failed, 0, Qt::AlignHCenter);
    }
    if (state_.summary) v->addWidget(new ImportSummaryCard(container_, *state_.summary, w));
    // Comparing the optional directly gives false when no provider is set, and the path is tested
    // for presence before it is dereferenced. Playback is thus offered only for a korvane import
    // with a path that isn't empty.
    if (state_.provider == GPSProvider::korvane && state_.filePath && !state_.filePath->isEmpty()) {
        auto* play = KvButton::secondary(QStringLiteral("Play Back Data"), KvIcon::material(SheetIcons::play), false, w);
        play->setObjectName(QStringLiteral("playBackData"));
        connect(play, &KvButtonBase::tapped, this, &ImportGPSDataSheet::playBack);
        v->addWidget(play, 0, Qt::AlignHCenter);
        v->addWidget(importText(QStringLiteral("Simulate real-time BLE data reception at 10Hz"), 11, 400, KvColor::inkMuted, w, true), 0, Qt::AlignHCenter);
    }
    auto* done = KvButton::primary(QStringLiteral("Done"), {}, false, w);
    done->setObjectName(QStringLiteral("importDone"));
    done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The section doesn't finish by itself; it stays until this tap.
    connect(done, &KvButtonBase::tapped, this, [this] { finish(true); });
    v->addWidget(done);
    return w;
}

QWidget* ImportGPSDataSheet::buildFailedSection() {
    QVBoxLayout* v = nullptr;
    QWidget* w = sheetColumn(nullptr, 10, &v, QMargins(0, 8, 0, 8));
    v->addWidget(new KvIconView(KvIcon::material(SheetIcons::error), 56, KvColor::red, w), 0, Qt::AlignHCenter);
    v->addWidget(importText(QStringLiteral("Import Failed"), 18, 700, KvColor::ink, w, true), 0, Qt::AlignHCenter);
    // Refers to the error list only during the build; each label gets its own text from
    // displayString.
    const auto& errors = state_.errors.items();
    if (!errors.empty()) {
        v->addWidget(importText(QStringLiteral("Errors:"), 13, 700, KvColor::ink, w, true), 0, Qt::AlignHCenter);
        // At most the first three errors are listed: five errors show three lines, two show both.
        // The explicit size_t is needed because the literal 3 is an int and std::min wants both
        // arguments of one type.
        for (size_t i = 0; i < std::min<size_t>(3, errors.size()); ++i) {
            // Built as a wrapping label, so a long message breaks into several centred lines
            // instead of being cut with an ellipsis.
            KvLabel* line = importText(errors[i].displayString(), 12, 500, KvColor::red, w);
            line->setObjectName(QStringLiteral("failedError"));
            line->setAlignment(Qt::AlignHCenter);
            line->setReadableOn(KvColor::surface);
            v->addWidget(line);
        }
    }
    auto* buttons = sheetRow(12);
    // This stretch and the one after the last button share the spare width, which keeps the pair
    // centred at its natural size, unlike the stretched buttons of the confirmation.
    buttons->addStretch(1);
    auto* over = KvButton::textButton(QStringLiteral("Start Over"), false, w);
    over->setObjectName(QStringLiteral("startOver"));
    // Start Over calls reset directly and passes no session, while Retry below goes through spawn
    // with the current session id.
    connect(over, &KvButtonBase::tapped, this, [this] { notifier().reset(); });
    buttons->addWidget(over);
    auto* retry = KvButton::primary(QStringLiteral("Retry"), {}, false, w);
    retry->setObjectName(QStringLiteral("retryImport"));
    connect(retry, &KvButtonBase::tapped, this, [this] { spawn(notifier().retryFailed(sessionId_), "ImportGPSDataSheet.retry"); });
    buttons->addWidget(retry);
    buttons->addStretch(1);
    v->addLayout(buttons);
    return w;
}

} // namespace kv
