/*
 * Builds a full-page guide to the CSV columns of a GPS import and writes a sample file on request.
 * The constructor assembles the page from static tables through the helpers guideSection,
 * guideColumnSpec and guideList, and the page holds no data that changes afterwards. Both download
 * buttons run downloadSampleCSV, which calls saveSampleCsv and turns its result or its exception
 * into a snackbar. The tables, the example grid and the sample text are separate copies of the
 * same format, so a changed column has to be changed in each.
 */
#include "app/pages/sessions/sheets/import_gps/gps_format_help_page.h"

#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/sheets/import_gps/import_gps_parts.h"
#include "app/providers/services/export_actions.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSaveFile>
#include <QVBoxLayout>
#include <stdexcept>

namespace kv {

namespace {

constexpr char32_t kGuideInfo = 0xe88e, kGuideCheckCircle = 0xe86c, kGuideStarOutline = 0xf06f, kGuideDescription = 0xe873,
                   kGuideErrorOutline = 0xe001, kGuideTable = 0xe265, kGuideWarning = 0xe002, kGuideCheck = 0xe5ca,
                   kGuideDownload = 0xe2c4, kGuideBack = 0xe5c4;
const QString kGuideSampleName = QStringLiteral("gps_sample_data");

// Holds plain pointers to string literals, which live as long as the program; they are read as
// UTF-8 when the labels are made.
struct GuideColumn {
    const char* name;
    const char* description;
    const char* example;
};

// These names are the first four fields of the sample's header, and the examples come from its
// first row. The error section speaks of \"4 required columns\", so a row added here needs that
// text changed as well.
const GuideColumn kGuideRequired[] = {
    {"Name", "Player name (must match system)", "Kai Ferrow"},
    {"Player Display Name", "Display name for reports", "K. Ferrow"},
    {"Total Time", "Session duration (mm:ss or minutes)", "90:00 or 90"},
    {"Distance Total", "Total distance in meters", "8500.5"},
};
// The remaining five header fields of the sample, in the same order: four plus five makes its nine
// columns.
const GuideColumn kGuideRecommended[] = {
    {"HMLD Distance", "High Metabolic Load Distance (m)", "1250.0"},
    {"HSR Distance", "High Speed Running distance (m)", "450.2"},
    {"Sprint Distance", "Sprint distance (m)", "125.8"},
    {"Max Speed", "Maximum speed (m/s)", "8.5"},
    {"Load Score", "Overall load score (AU)", "250.5"},
};

// A section: a bordered box whose header band is tinted with the section's colour.
QWidget* guideSection(const QString& title, char32_t icon, KvColor colour, QWidget* content, QWidget* parent) {
    // Opacity 0 leaves the box with its border alone. The margins of 1 below keep the tinted band
    // from covering that line.
    auto* box = new ImportTintBox({.fillOpacity = 0, .border = ImportTintBox::Look::Border::line}, parent);
    box->setObjectName(QStringLiteral("guideSection"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    auto* band = new ImportTintBox({.tone = colour, .fillOpacity = 0.10, .radius = 7}, box);
    auto* h = new QHBoxLayout(band);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(8);
    h->addWidget(new KvIconView(KvIcon::material(icon), 18, colour, band));
    KvLabel* heading = importText(title, 15, 700, colour, band, true);
    band->keepReadable(heading, colour);
    h->addWidget(heading, 1);
    v->addWidget(band);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(14, 12, 14, 14);
    // inner belongs to no widget yet; adding it to v afterwards makes box the parent of content.
    // That is why the introduction's text can be passed in without a parent.
    inner->addWidget(content);
    v->addLayout(inner);
    return box;
}

// colour has an effect for optional columns alone: a required one gets a green REQ badge whatever
// is passed, an optional one an OPT badge in colour.
QWidget* guideColumnSpec(const GuideColumn& c, bool required, KvColor colour, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* h = new QHBoxLayout;
    h->setSpacing(8);
    auto* badge = new ImportTintBox({.tone = required ? KvColor::green : colour, .fillOpacity = 0.15,
                                     .border = ImportTintBox::Look::Border::tone, .radius = 3}, w);
    auto* b = new QHBoxLayout(badge);
    b->setContentsMargins(6, 1, 6, 1);
    auto* badgeText = new KvLabel(required ? QStringLiteral("REQ") : QStringLiteral("OPT"),
                                  KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700}), required ? KvColor::green : colour, badge);
    badge->keepReadable(badgeText, required ? KvColor::green : colour);
    b->addWidget(badgeText);
    h->addWidget(badge);
    h->addWidget(importText(QString::fromUtf8(c.name), 14, 700, KvColor::ink, w, true), 1);
    v->addLayout(h);
    v->addWidget(importText(QString::fromUtf8(c.description), 12, 400, KvColor::inkMuted, w));
    v->addWidget(importText(QStringLiteral("Example: ") + QString::fromUtf8(c.example), 12, 400, KvColor::inkMuted, w));
    return w;
}

// fill runs before this function returns, so the callers' lambdas are not kept. It receives the
// layout to add rows to and the widget that serves as parent for the labels and icons.
QWidget* guideList(QWidget* parent, const std::function<void(QVBoxLayout*, QWidget*)>& fill, int spacing = 12) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    fill(v, w);
    return w;
}

} // namespace

// One header and five players with nine fields each, and no line break after the last row.
// saveSampleCsv compares files with these exact bytes, so after any edit here an older saved
// sample counts as a foreign file and the new one gets the next free name.
QByteArray GPSFormatHelpPage::sampleCsv() {
    return QByteArrayLiteral(
        "Name,Player Display Name,Total Time,Distance Total,HMLD Distance,HSR Distance,Sprint Distance,Max Speed,Load Score\n"
        "Kai Ferrow,K. Ferrow,90,8500.5,1250.0,450.2,125.8,8.5,250.5\n"
        "Nia Calloway,N. Calloway,85,7800.3,1100.5,420.1,110.3,8.2,235.2\n"
        "Ravi Ostlund,R. Ostlund,92,9200.1,1400.2,480.5,135.1,8.8,275.8\n"
        "Ines Varrow,I. Varrow,88,8100.7,1180.3,440.8,118.5,8.3,245.1\n"
        "Owen Tarrant,O. Tarrant,87,8300.2,1220.8,455.3,122.4,8.4,252.3");
}

// Returns the path of a file that holds the sample, either newly written or found from an earlier
// download, so repeated downloads do not pile up copies. Throws std::runtime_error when writing
// fails or no name is left.
QString GPSFormatHelpPage::saveSampleCsv() {
    const QByteArray text = sampleCsv();
    const QString folder = exportsFolderPath();
    // Never over a file of the user's: the first name that is free or already holds the sample.
    for (int n = 1; n < 1000; ++n) {
        // n = 1 gives \"gps_sample_data.csv\", n = 2 gives \"gps_sample_data (2).csv\", and so on
        // up to 999.
        const QString name = kGuideSampleName + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + QStringLiteral(".csv");
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path)) {
            QFile existing(path);
            // Comparing the sizes first avoids reading a file that cannot match. One that differs
            // or cannot be opened is left alone and the next number is tried.
            if (existing.size() == text.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == text) return path;
            continue;
        }
        // QSaveFile writes to a temporary file and moves it to path in commit, so a failed or
        // short write leaves no partial sample under that name. The three steps are joined by ||,
        // so the first failure skips the rest.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            throw std::runtime_error("The sample file could not be written.");
        return path;
    }
    throw std::runtime_error("No free name for the sample file.");
}

// The exceptions end here, because this runs as a slot of the two buttons and Qt does not support
// exceptions leaving a slot.
void GPSFormatHelpPage::downloadSampleCSV() {
    try {
        const QString path = saveSampleCsv();
        StandardSnackbarVariants::success(this, QStringLiteral("Sample CSV downloaded to: ") + path);
    } catch (const std::exception& e) {
        StandardSnackbarVariants::error(this, friendlyMessage(e, QStringLiteral("Failed to download sample. Please try again.")));
    }
}

// The page is a fixed bar above one vertical scroll area that holds the sections. Strong focus
// lets the page itself receive keys, which keyPressEvent needs in order to close it.
GPSFormatHelpPage::GPSFormatHelpPage(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("gpsFormatHelpPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar: back, title, the download action.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("guideAppBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 10, 12, 10);
    auto* back = new KvIconButton(KvIcon::material(kGuideBack), QStringLiteral("Back"), 20, KvColor::ink, bar);
    back->setObjectName(QStringLiteral("guideBack"));
    back_ = back;
    connect(back, &KvButtonBase::tapped, this, [this] { closeRouteOf(this); });
    h->addWidget(back);
    h->addWidget(importText(QStringLiteral("GPS Data Format Guide"), 18, 700, KvColor::ink, bar, true), 1);
    auto* download = new KvIconButton(KvIcon::material(kGuideDownload), QStringLiteral("Download Sample CSV"), 20, KvColor::ink, bar);
    download->setObjectName(QStringLiteral("guideDownloadAction"));
    appBarDownload_ = download;
    connect(download, &KvButtonBase::tapped, this, &GPSFormatHelpPage::downloadSampleCSV);
    h->addWidget(download);
    column->addWidget(bar);

    // Made without a parent because the scroll area created at the end receives it as its content.
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(24, 16, 24, 24);
    v->setSpacing(24);
    v->addWidget(guideSection(QStringLiteral("CSV Format Requirements"), kGuideInfo, KvColor::accent,
                              importText(QStringLiteral("Your CSV file must include specific columns to successfully import GPS data. Below "
                                                        "is a complete guide to help you prepare your data."),
                                         13, 400, KvColor::ink),
                              body));
    v->addWidget(guideSection(QStringLiteral("Required Columns"), kGuideCheckCircle, KvColor::green, guideList(body, [](QVBoxLayout* l, QWidget* w) {
        for (const GuideColumn& c : kGuideRequired) l->addWidget(guideColumnSpec(c, true, KvColor::green, w));
    }), body));
    v->addWidget(guideSection(QStringLiteral("Recommended Columns"), kGuideStarOutline, KvColor::accent, guideList(body, [](QVBoxLayout* l, QWidget* w) {
        for (const GuideColumn& c : kGuideRecommended) l->addWidget(guideColumnSpec(c, false, KvColor::accent, w));
    }), body));
    v->addWidget(guideSection(QStringLiteral("File Requirements"), kGuideDescription, KvColor::accent, guideList(body, [](QVBoxLayout* l, QWidget* w) {
        for (const char* line : {"File format: CSV (.csv)", "Maximum size: 10 MB", "Encoding: UTF-8", "Delimiter: Comma (,)",
                                 "One header row with column names", "One row per player"}) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new KvIconView(KvIcon::material(kGuideCheck), 16, KvColor::green, w));
            row->addWidget(importText(QString::fromUtf8(line), 13, 400, KvColor::ink, w), 1);
            l->addLayout(row);
        }
    }, 8), body));
    v->addWidget(guideSection(QStringLiteral("Common Errors & Solutions"), kGuideErrorOutline, KvColor::red, guideList(body, [](QVBoxLayout* l, QWidget* w) {
        const std::pair<const char*, const char*> errors[] = {
            {"Missing required columns", "Ensure your CSV has all 4 required columns with exact names (case-sensitive)."},
            {"Player name not found", "Player names must exactly match names in your team roster. Check for typos and spacing."},
            {"Invalid numeric values", "Distance and load values must be numbers. Remove any units or special characters."},
            {"File too large", "Reduce file size by removing unnecessary columns or splitting into multiple files."},
        };
        for (const auto& [title, remedy] : errors) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new KvIconView(KvIcon::material(kGuideWarning), 16, KvColor::amber, w), 0, Qt::AlignTop);
            row->addWidget(importText(QString::fromUtf8(title), 13, 700, KvColor::ink, w), 1);
            l->addLayout(row);
            auto* indented = new QHBoxLayout;
            // 24 is the icon's 16 plus the row spacing of 8, so the remedy starts right under its
            // title.
            indented->addSpacing(24);
            indented->addWidget(importText(QString::fromUtf8(remedy), 12, 400, KvColor::inkMuted, w), 1);
            l->addLayout(indented);
        }
    }, 6), body));
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("guideExampleTable"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // A shortened picture of the sample: five of its columns and its first three players, with the
    // fractions cut off, so 8500.5 appears as 8500. It is typed in by hand and does not follow
    // changes in sampleCsv.
    const char* const rows[4][5] = {{"Name", "Display Name", "Total Time", "Distance", "HMLD"},
                                    {"Kai Ferrow", "K. Ferrow", "90", "8500", "1250"},
                                    {"Nia Calloway", "N. Calloway", "85", "7800", "1100"},
                                    {"Ravi Ostlund", "R. Ostlund", "92", "9200", "1400"}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c) {
            // Row 0 is the heading, with an accent tint and bold text. The other rows have no tone
            // and opacity 0, so they show the section's background.
            auto* cell = new ImportTintBox({.tone = r == 0 ? std::optional<KvColor>(KvColor::accent) : std::nullopt,
                                            .fillOpacity = r == 0 ? 0.10 : 0, .radius = 0}, table);
            auto* cl = new QHBoxLayout(cell);
            cl->setContentsMargins(12, 8, 12, 8);
            KvLabel* text = importText(QString::fromUtf8(rows[r][c]), 12, r == 0 ? 700 : 400, KvColor::ink, cell, true);
            cell->keepReadable(text, KvColor::ink);
            cl->addWidget(text);
            grid->addWidget(cell, r, c);
        }
    }
    auto* tableScroll = new KvScrollArea(table, Qt::Horizontal);
    // Neither scroll area takes the focus, so it stays with the page and its buttons, and keys
    // they leave unhandled can reach keyPressEvent.
    tableScroll->setFocusPolicy(Qt::NoFocus);
    // The table scrolls sideways only, so its full height is reserved, with 4 to spare, to keep
    // the outer layout from squeezing rows out of view.
    tableScroll->setMinimumHeight(table->sizeHint().height() + 4);
    v->addWidget(guideSection(QStringLiteral("Example Data"), kGuideTable, KvColor::accent, tableScroll, body));
    auto* button = KvButton::primary(QStringLiteral("Download Sample CSV"), KvIcon::material(kGuideDownload), false, body);
    button->setObjectName(QStringLiteral("guideDownloadButton"));
    bottomDownload_ = button;
    connect(button, &KvButtonBase::tapped, this, &GPSFormatHelpPage::downloadSampleCSV);
    v->addWidget(button, 0, Qt::AlignHCenter);
    auto* scroll = new KvScrollArea(body, Qt::Vertical, this);
    scroll->setObjectName(QStringLiteral("guideScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    // The stretch of 1 gives the scroll area the height the bar leaves over, so the bar stays in
    // place while the sections scroll.
    column->addWidget(scroll, 1);
}

// The task finishes when the page's route closes. The route type needs a result type, but
// closeRouteOf is called without a value here and the result is ignored.
QCoro::Task<void> GPSFormatHelpPage::show(const QWidget* context) {
    // A full page: the whole surface, following the window as it resizes.
    RouteStyle s;
    s.kind = RouteStyle::Kind::sheet;
    s.backgroundRole = KvColor::background;
    s.maxHeightFactor = 1.0;
    s.minHeightFactor = 1.0;
    s.enterMs = 150;
    auto* page = new GPSFormatHelpPage;
    auto shown = showRoute<bool>(context, new OverlayRoute(page, s));
    co_await std::move(shown);
}

// Fills the whole page from the current theme tokens at each paint, so a repaint after a theme
// change picks up the new colour.
void GPSFormatHelpPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

void GPSFormatHelpPage::keyPressEvent(QKeyEvent* e) {
    // & binds tighter than &&, so the second case reads as Left with Alt among the held modifiers:
    // Alt+Left closes the page, plain Left goes on to KvWidget. Both cases close the route without
    // a value, as the back button does.
    if (e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && e->modifiers() & Qt::AltModifier)) {
        closeRouteOf(this);
        return;
    }
    KvWidget::keyPressEvent(e);
}

} // namespace kv
