/*
 * Runs an export from format choice to saved file inside one dialog whose body and footer are
 * rebuilt for every change of state. The state is not stored but derived from exporting_, path_
 * and error_, so a change means setting those fields first and calling rebuild() after. A tile tap
 * starts runExport(), which ends in the done or failed state; from done, Save starts runSave(),
 * and from failed, Try Again returns to the tiles. Both coroutines can outlive the dialog, so
 * after waiting they check a QPointer before touching it.
 */
#include "app/components/export_dialog.h"

#include "app/components/kv_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tappable_row.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/services/export_actions.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

// One format choice: icon box, title and description, chevron; the whole box is tappable.
class ExportOptionTile : public KvTappableRow {
public:
    // The accessible name joins both texts, so "CSV" and "Comma-separated values" are read as one
    // control.
    ExportOptionTile(char32_t icon, const QString& title, const QString& description, std::function<void()> onTap, QWidget* parent)
        : KvTappableRow({.radius = 12, .ringInset = 1, .hoverOpacity = 0.04, .outlined = true}, parent) {
        if (onTap) connect(this, &KvButtonBase::tapped, this, std::move(onTap));
        setAccessibleName(title + QStringLiteral(", ") + description);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(16);
        auto* box = new KvWidget(this);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 12, 12, 12);
        boxLayout->addWidget(new KvIconView(KvIcon::material(icon), 24, KvColor::accent, box));
        // Kept so that paintEvent() can find where the layout has put the icon box.
        box_ = box;
        row->addWidget(box);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        const KvTextTheme& text = KvTheme::of(this).textTheme;
        column->addWidget(new KvLabel(title, text.titleMedium.copyWith({.fontWeight = 700}), KvColor::ink, this));
        column->addWidget(new KvLabel(description, text.bodySmall, KvColor::inkMuted, this));
        row->addLayout(column, 1);
        row->addWidget(new KvIconView(KvIcon::material(MaterialIcons::chevronRight), 20, KvColor::inkMuted, this));
        // Lets clicks on the icon, labels and chevron fall through to the tile itself. It has to
        // come after the last child is created, since it marks the children that exist at this
        // point, nested ones included.
        for (auto* c : findChildren<QWidget*>()) c->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        KvTappableRow::paintEvent(e);
        QPainter p(this);
        // The tile paints the tint for the icon box. box_ is a direct child, so its geometry is
        // already in the tile's coordinates.
        KvPaint::box(p, QRectF(box_->geometry()), 8, withOpacity(tokens().accent, 0.12));
    }

private:
    QWidget* box_ = nullptr;
};

// A centred icon, heading and sentence of the done and failed states.
QWidget* exportOutcome(QWidget* parent, char32_t icon, KvColor color, const QString& heading, const QString& message,
                       const QString& detail = {}) {
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    column->addWidget(new KvIconView(KvIcon::material(icon), 64, color, w), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* h = new KvLabel(heading, AppTypography::heading3(parent), KvColor::ink, w);
    h->setAlignment(Qt::AlignCenter);
    column->addWidget(h, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* m = KvLabel::wrapping(message, KvTheme::of(parent).textTheme.bodyMedium, KvColor::inkMuted, w);
    m->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m->setObjectName(QStringLiteral("exportMessage"));
    column->addWidget(m);
    if (!detail.isEmpty()) {
        column->addSpacing(8);
        auto* d = KvLabel::wrapping(detail, KvTheme::of(parent).textTheme.bodySmall, KvColor::inkMuted, w);
        d->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        d->setObjectName(QStringLiteral("exportLocation"));
        column->addWidget(d);
    }
    return w;
}

} // namespace

ExportDialog::ExportDialog(const QString& title, ExportFunction exportFn, SaveFunction saveFn, QWidget* parent)
    : KvWidget(parent), title_(title), export_(std::move(exportFn)), save_(std::move(saveFn)) {
    setAccessibleName(title);
    // Without keyboard focus the dialog would not get the Escape key handled in keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new KvIconView(KvIcon::material(MaterialIcons::fileDownload), 24, KvColor::accent, this));
    head->addWidget(new KvLabel(title, KvTheme::of(this).textTheme.headlineSmall, KvColor::ink, this), 1);
    column->addLayout(head);
    column->addSpacing(16);
    // The two holders live as long as the dialog; rebuild() replaces what is inside them. They and
    // their layouts must exist before the rebuild() call below.
    bodyHolder_ = new QWidget(this);
    body_ = new QVBoxLayout(bodyHolder_);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    column->addWidget(bodyHolder_);
    column->addSpacing(20);
    footerHolder_ = new QWidget(this);
    footer_ = new QHBoxLayout(footerHolder_);
    footer_->setContentsMargins(0, 0, 0, 0);
    footer_->setSpacing(8);
    column->addWidget(footerHolder_);
    rebuild();
}

// The order of the tests is the precedence. A new run that starts while an old path_ is still set
// therefore shows as exporting, not done.
ExportDialog::State ExportDialog::state() const {
    if (exporting_) return State::exporting;
    if (path_) return State::done;
    if (error_) return State::failed;
    return State::choosing;
}

// Finds tiles by the object name prefix that rebuild() gives them, so the list is empty outside
// the choosing state. Direct children are enough because tiles are parented to the holder itself.
QList<QWidget*> ExportDialog::tiles() const {
    QList<QWidget*> out;
    for (auto* w : bodyHolder_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->objectName().startsWith(QLatin1String("exportTile"))) out << w;
    }
    return out;
}

QString ExportDialog::locationText() const {
    // Once the user has saved a copy, its place is shown in preference to the file the export
    // wrote.
    const std::optional<QString> shown = saved_ ? saved_ : path_;
    return shown ? QStringLiteral("Saved as ") + QDir::toNativeSeparators(*shown) : QString();
}

QList<KvButton*> ExportDialog::actions() const { return footerHolder_->findChildren<KvButton*>(); }

namespace {

// Takes the old widgets out of the tree at once (a tapped button may still be on the stack, so
// it is deleted later), so nothing that looks for the dialog's children finds them.
void clearLayout(QLayout* layout) {
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately. Spacers have no widget and are just deleted. A nested layout's widgets would not
    // be taken out, so add widgets and spacers directly to the two layouts cleared this way.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Clears body and footer, then fills them for the current state(). It may run from a tap on one of
// the buttons it removes, which is why clearLayout() defers deletion.
void ExportDialog::rebuild() {
    clearLayout(body_);
    clearLayout(footer_);
    const KvTextTheme& text = KvTheme::of(this).textTheme;
    auto button = [&](const QString& label, KvButtonVariant variant, KvIcon icon, auto onTap) {
        auto* b = new KvButton(label, variant, icon, footerHolder_);
        connect(b, &KvButton::tapped, this, onTap);
        footer_->addWidget(b);
        return b;
    };
    // The leading stretch pushes the buttons added after it to the right edge.
    footer_->addStretch(1);
    switch (state()) {
    case State::choosing: {
        body_->addWidget(new KvLabel(QStringLiteral("Select export format:"), text.bodyMedium, KvColor::ink, bodyHolder_));
        body_->addSpacing(16);
        struct Option {
            char32_t icon;
            const char* title;
            const char* description;
            ExportFormat format;
        };
        const Option options[] = {
            {MaterialIcons::gridOn, "Excel (.xlsx)", "Spreadsheet workbook", ExportFormat::xlsx},
            {MaterialIcons::tableChart, "CSV", "Comma-separated values", ExportFormat::csv},
            {MaterialIcons::pictureAsPdf, "PDF", "Printable report document", ExportFormat::pdf},
        };
        // The bound must match the number of entries in options. The callback copies the format,
        // since the array is gone by the time a tile is tapped.
        for (size_t i = 0; i < 3; ++i) {
            const Option& o = options[i];
            if (i > 0) body_->addSpacing(12);
            auto* tile = new ExportOptionTile(o.icon, QString::fromUtf8(o.title), QString::fromUtf8(o.description),
                                              [this, f = o.format] { chooseFormat(f); }, bodyHolder_);
            tile->setObjectName(QStringLiteral("exportTile%1").arg(i));
            body_->addWidget(tile);
        }
        button(QStringLiteral("Cancel"), KvButtonVariant::ghost, KvIcon{}, [this] { close(); });
        break;
    }
    case State::exporting: {
        auto* spinner = new AdaptiveLoadingIndicator({}, {}, bodyHolder_);
        body_->addWidget(spinner, 0, Qt::AlignHCenter);
        body_->addSpacing(16);
        body_->addWidget(new KvLabel(QStringLiteral("Exporting data..."), text.bodyMedium, KvColor::ink, bodyHolder_), 0, Qt::AlignHCenter);
        footerHolder_->hide();
        // Returns before the show() at the end, so the emptied footer stays hidden while the
        // export runs. The other states break and bring it back.
        return;
    }
    case State::done:
        body_->addWidget(exportOutcome(bodyHolder_, MaterialIcons::checkCircle, KvColor::accent, QStringLiteral("Export successful!"),
                                       QStringLiteral("Your data has been exported."),
                                       locationText()));
        button(QStringLiteral("Close"), KvButtonVariant::ghost, KvIcon{}, [this] { close(); });
        button(QStringLiteral("Save"), KvButtonVariant::primary, KvIcon::material(MaterialIcons::save), [this] { save(); });
        break;
    case State::failed:
        body_->addWidget(exportOutcome(bodyHolder_, MaterialIcons::error, KvColor::red, QStringLiteral("Export failed"), error_.value_or(QString())));
        button(QStringLiteral("Close"), KvButtonVariant::ghost, KvIcon{}, [this] { close(); });
        button(QStringLiteral("Try Again"), KvButtonVariant::primary, KvIcon{}, [this] { tryAgain(); });
        break;
    }
    footerHolder_->show();
}

void ExportDialog::chooseFormat(ExportFormat format) {
    // Ignores a second tap during a run. This holds because a QCoro task runs at once up to its
    // first suspension, so exporting_ is set before this method returns.
    if (exporting_) return;
    spawn(runExport(format), "ExportDialog export");
}

QCoro::Task<void> ExportDialog::runExport(ExportFormat format) {
    QPointer<ExportDialog> self(this);
    // The flag goes up before rebuild(), which would otherwise draw the tiles again.
    exporting_ = true;
    error_.reset();
    rebuild();
    std::optional<QString> path;
    std::exception_ptr failure;
    try {
        // A copy in the coroutine's frame keeps the callable and its captures alive across the
        // wait, even if the dialog and its export_ are destroyed meanwhile.
        ExportFunction fn = export_;
        path = co_await fn(format);
    } catch (...) {
        // The exception is kept rather than handled here, so that the check for a living dialog
        // comes first on success and failure alike.
        failure = std::current_exception();
    }
    if (!self) co_return; // the dialog went away: the export finishes without effect
    exporting_ = false;
    if (failure) error_ = friendlyMessage(failure, QStringLiteral("Couldn't export. Please try again."));
    else path_ = path;
    // A saved place belongs to the previous export; left set, locationText() would show it instead
    // of the new path.
    saved_.reset();
    rebuild();
}

void ExportDialog::save() {
    if (!path_) return;
    spawn(runSave(), "ExportDialog save");
}

QCoro::Task<void> ExportDialog::runSave() {
    QPointer<ExportDialog> self(this);
    // Copied because path_ may change or vanish with the dialog during the wait.
    const QString path = *path_;
    std::optional<QString> saved;
    std::exception_ptr failure;
    try {
        if (SaveFunction fn = save_) {
            saved = co_await fn(path);
        } else {
            // The fallback is static and takes a guarded pointer and its own copy of the path, so
            // it does not rely on the dialog staying alive.
            auto share = shareExport(self, path);
            saved = co_await std::move(share);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Cancelling gives no value and changes nothing. The path comparison drops a result that
    // arrives after another export has replaced the file.
    if (saved && self->path_ == path) {
        // The message names the file where the coach chose to keep it.
        self->saved_ = saved;
        self->rebuild();
    }
    // A failed save leaves error_ unset, so the dialog stays in the done state and Save can be
    // pressed again.
    if (failure) StandardSnackbar::show(self, friendlyMessage(failure, QStringLiteral("Error sharing file. Please try again.")));
}

QCoro::Task<std::optional<QString>> ExportDialog::shareExport(QPointer<ExportDialog> self, QString path) {
    ProviderContainer* container = self ? ProviderContainer::of(self.data()) : nullptr;
    auto share = shareExportFile(container, std::move(path));
    co_return co_await std::move(share);
}

void ExportDialog::tryAgain() {
    // With the error gone and no path set, state() falls back to choosing and the tiles return.
    error_.reset();
    rebuild();
}

void ExportDialog::close() {
    // Listeners are told first, then the route holding the dialog is asked to close.
    emit closeRequested();
    closeRouteOf(this);
}

void ExportDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Escape is swallowed during an export, which matches the hidden footer: neither offers a
        // way out until the run ends.
        if (!exporting_) close();
        return;
    }
    KvWidget::keyPressEvent(e);
}

QCoro::Task<void> ExportDialog::show(const QWidget* context) {
    RouteStyle style;
    style.maxWidth = 480;
    style.insets = QMargins(40, 24, 40, 24);
    style.backgroundRole = KvColor::surface;
    style.radius = 16;
    // The task completes when the route does; its bool result is not used.
    co_await showRoute<bool>(context, new OverlayRoute(this, style));
}

// Draws nothing, because the background colour and corner radius come from the route style set in
// show().
void ExportDialog::paintEvent(QPaintEvent*) {}

} // namespace kv
