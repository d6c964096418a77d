/*
 * Shows the audit trail and the security events in one panel, with counts, action filters and
 * paging. Taps start tasks on the auditSecurityProvider notifier, and its state comes back through
 * apply, which refills the tiles, both list models and the pager. The page itself keeps only the
 * id of the signed-in user, needed to resolve an event. AuditRowDelegate paints both lists, and
 * its resolveRect decides where a resolve button is for painting, clicks and keys alike. The text
 * functions for audit logs serve both the painted rows and the accessible text.
 */
#include "app/pages/admin/audit_security_page.h"
#include "app/utils/date_text.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_metric_grid.h"
#include "app/components/kv_metric_tile.h"
#include "app/components/kv_pagination_bar.h"
#include "app/components/kv_panel.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/admin/admin_error_strip.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/providers/admin/audit_security_provider.h"
#include "app/providers/auth_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kv {

namespace {

// The chips after ALL follow this order, and apply pairs chip i with entry i - 1, so chip 1 is
// create. Labels come from auditActionLabel.
constexpr AuditAction kAuditActions[] = {
    AuditAction::create,     AuditAction::update,     AuditAction::delete_,          AuditAction::login,
    AuditAction::logout,     AuditAction::export_,    AuditAction::import,           AuditAction::bulkUpdate,
    AuditAction::bulkDelete, AuditAction::permissionChange, AuditAction::configChange, AuditAction::other,
};

const QString kResolve = QStringLiteral("RESOLVE");

// Severity chips and the resolve button are sized by measuring their text in this style, so they
// must be drawn in the same one or the text won't fit its box.
TextStyle auditChipStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8, .height = 1.0}); }
TextStyle auditTitleStyle() { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700}); }
TextStyle auditTextStyle() { return KvTheme::sansStyle({.fontSize = 12}); }
TextStyle auditMetaStyle() { return KvTheme::sansStyle({.fontSize = 11}); }

QString auditTime(const DateTime& t) { return formatDateTime(t, DateForm::shortForm); }

// 0 default, 1 amber, 2 red.
int auditTone(AuditSeverity s) { return s == AuditSeverity::critical ? 2 : s == AuditSeverity::high ? 1 : 0; }

// A list that is as tall as its rows and leaves scrolling to the panel.
QListView* auditList(const char* name) {
    QListView* view = adminListView(QString::fromLatin1(name), QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no scroll bars, rows beyond the view's height would give no sign of being there.
    // auditFitHeight therefore has to run after each change of the rows.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
}

// Adds up the delegate's row heights, so the model must be filled and the delegate set beforehand.
// Two events of 74 pixels each give 148. With no rows the view is hidden, and the page's empty
// line takes its place.
void auditFitHeight(QListView* view) {
    int h = 0;
    QAbstractItemModel* m = view->model();
    for (int i = 0; i < m->rowCount(); ++i) h += view->sizeHintForRow(i);
    view->setFixedHeight(h);
    view->setVisible(h > 0);
}

KvLabel* auditEmptyLine(const QString& text, const char* name) {
    auto* l = new KvLabel(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted);
    l->setObjectName(QString::fromLatin1(name));
    l->setReadableOn(KvColor::surface);
    return l;
}

} // namespace

// The enum value is used directly as the index, so the labels have to stand in the order of
// AuditAction, and a new action needs its label at the matching position.
QString auditActionLabel(AuditAction a) {
    static const char* const labels[] = {"Create", "Update",       "Delete",       "Login",             "Logout",        "Export",
                                         "Import", "Bulk update",  "Bulk delete",  "Permission change", "Config change", "Other"};
    return QLatin1String(labels[int(a)]);
}

// Indexed by enum value like the action labels, so this order is tied to AuditEntityType.
QString auditEntityTypeLabel(AuditEntityType t) {
    static const char* const labels[] = {"User",    "Team",       "Session", "Pod",            "Setting",      "Feature flag",
                                         "Role",    "Permission", "Account", "Account member", "Organisation", "Other"};
    return QLatin1String(labels[int(t)]);
}

QString auditLogTitle(const AuditLog& log) { return auditActionLabel(log.action) + QStringLiteral(" · ") + auditEntityTypeLabel(log.entityType); }

// The name wins over the id, and an empty string counts as absent for both. An empty result means
// there is no target line; sizeHint and paint both test for that, which keeps row height and
// content in step.
QString auditLogTarget(const AuditLog& log) {
    const bool named = log.entityName && !log.entityName->isEmpty();
    const bool known = log.entityId && !log.entityId->isEmpty();
    if (!named && !known) return {};
    return QStringLiteral("Target: ") + (named ? *log.entityName : *log.entityId);
}

// The user id is used only when userName is absent altogether.
QString auditLogMeta(const AuditLog& log) {
    return auditTime(log.timestamp) + QStringLiteral(" · ") + log.userName.value_or(log.userId);
}

// Joins time, address, person and repeat count, leaving out the parts the event lacks. The
// metadata is free-form JSON, so its shape is checked before each read.
QString securityEventMeta(const SecurityEvent& event) {
    QString meta = auditTime(event.timestamp);
    if (event.ipAddress) meta += QStringLiteral(" · ") + *event.ipAddress;
    // The contains test comes first because indexing a const JSON object can't insert an absent
    // key.
    const Json* email = event.metadata && event.metadata->is_object() && event.metadata->contains("email") ? &(*event.metadata)["email"] : nullptr;
    // An email in the metadata is preferred to the user id. An email that isn't a string is passed
    // over, and the id is used instead.
    if (email && email->is_string()) meta += QStringLiteral(" · ") + QString::fromStdString(email->get<std::string>());
    else if (event.userId) meta += QStringLiteral(" · ") + *event.userId;
    const Json* count = event.metadata && event.metadata->is_object() && event.metadata->contains("count") ? &(*event.metadata)["count"] : nullptr;
    // A count of 3 adds "3 times", while 1 adds nothing. A value stored as a fraction, such as
    // 3.0, isn't an integer to this test and is ignored.
    if (count && count->is_number_integer() && count->get<int64_t>() > 1)
        meta += QStringLiteral(" · ") + QString::number(count->get<int64_t>()) + QStringLiteral(" times");
    return meta;
}

// ---- the models -----------------------------------------------------------------------------

SecurityEventModel::SecurityEventModel(QObject* parent)
    : KvRowsModel<SecurityEvent>([](const SecurityEvent& e) { return e.id.value_or(QString()); }, parent) {}

// The delegate paints from the event itself, so these roles only supply plain and accessible text.
// The state is spoken only for resolved events.
QVariant SecurityEventModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SecurityEvent& e = row(index.row());
    const QString type = consoleWords(e.eventType).value_or(QString());
    if (role == Qt::DisplayRole) return type;
    if (role == Qt::AccessibleTextRole)
        return auditSeverityName(e.severity) + QStringLiteral(", ") + type + QStringLiteral(", ") + e.description +
               (e.resolved ? QStringLiteral(", resolved") : QString());
    return {};
}

void SecurityEventModel::setCanResolve(bool can) {
    if (can == canResolve_) return;
    canResolve_ = can;
    // The flag affects the button on each unresolved row, so the whole range is announced as
    // changed. An empty model has no valid first or last index to report.
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

AuditLogModel::AuditLogModel(QObject* parent) : KvRowsModel<AuditLog>([](const AuditLog& l) { return l.id.value_or(QString()); }, parent) {}

QVariant AuditLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const AuditLog& l = row(index.row());
    if (role == Qt::DisplayRole) return auditLogTitle(l);
    if (role == Qt::AccessibleTextRole)
        return auditSeverityName(l.severity) + QStringLiteral(", ") + auditLogTitle(l) + QStringLiteral(", ") +
               l.description.value_or(QString()) + QStringLiteral(", ") + auditLogTarget(l) + QStringLiteral(", ") + auditLogMeta(l);
    return {};
}

// ---- the rows -------------------------------------------------------------------------------

AuditRowDelegate::AuditRowDelegate(Kind kind, QWidget* view) : QStyledItemDelegate(view), kind_(kind), view_(view) {
    // The order matches the 0, 1, 2 returned by auditTone, which indexes this array.
    const KvChipTone tones[3] = {KvChipTone::defaultTone, KvChipTone::amber, KvChipTone::red};
    for (int i = 0; i < 3; ++i) {
        // These chips stay hidden and are never placed in a row. paint only borrows their fill,
        // border and text colours, so painted chips match the real component. The view owns them.
        toneChips_[i] = new KvChip(QString(), tones[i], false, view);
        toneChips_[i]->hide();
    }
}

// The base of 54 covers the chip line and the meta line; a description adds 20 and a target 18,
// the same steps by which paint moves y. A log with both is 92 high, one with neither is 54.
// Change the steps in paint and these numbers together.
int AuditRowDelegate::rowHeight(bool withDescription, bool withTarget) { return (withDescription ? 74 : 54) + (withTarget ? 18 : 0); }

QSize AuditRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // An event always has a description and never a target line, so its height is fixed at 74.
    if (kind_ == Kind::event) return {option.rect.width(), rowHeight(true)};
    // The cast is unchecked: a delegate of kind log must sit on a view whose model is an
    // AuditLogModel, and one of kind event on a SecurityEventModel.
    const AuditLog& l = static_cast<const AuditLogModel*>(index.model())->log(index.row());
    return {option.rect.width(), rowHeight(l.description.has_value(), !auditLogTarget(l).isEmpty())};
}

// Returns an empty rectangle when there is no button: for logs, for resolved events, and while no
// user id is known to resolve with. Callers use emptiness as the test for whether the action is
// offered.
QRect AuditRowDelegate::resolveRect(const QRect& item, const QModelIndex& index) const {
    if (kind_ != Kind::event) return {};
    const auto* model = static_cast<const SecurityEventModel*>(index.model());
    const SecurityEvent& e = model->event(index.row());
    if (e.resolved || !model->canResolve()) return {};
    const QSizeF s = KvText::measure(auditChipStyle(), kResolve);
    const int w = int(s.width()) + 28;
    // For a label 50 wide the button is 78 wide. In a row from 0 to 599 across and 74 high, it
    // starts at x 517 and y 21, centred vertically.
    return QRect(item.right() - 4 - w, item.center().y() - 15, w, 30);
}

// Both kinds are first reduced to the same five values, then drawn by one shared path from top to
// bottom. An event leaves the target empty, so that line is skipped.
void AuditRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const KvTokens& t = KvTokens::of(view_);
    AuditSeverity severity;
    QString title;
    std::optional<QString> description;
    QString target;
    QString meta;
    if (kind_ == Kind::event) {
        const SecurityEvent& e = static_cast<const SecurityEventModel*>(index.model())->event(index.row());
        severity = e.severity;
        title = consoleWords(e.eventType).value_or(QString());
        description = e.description;
        meta = securityEventMeta(e);
    } else {
        const AuditLog& l = static_cast<const AuditLogModel*>(index.model())->log(index.row());
        severity = l.severity;
        title = auditLogTitle(l);
        description = l.description;
        target = auditLogTarget(l);
        meta = auditLogMeta(l);
    }
    // The view uses one painter for its rows, so the font, pen and render hint set here are put
    // back at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_HasFocus) p->fillRect(r, t.raised);
    // The divider is drawn after the focus fill so that it stays visible on a focused row. The
    // first row has none above it.
    if (index.row() > 0) p->fillRect(QRect(r.left(), r.top(), r.width(), 1), t.line);
    const QRect resolve = resolveRect(r, index);
    // Text ends 12 pixels before the button so the two never overlap. With a button at 517 the
    // limit is 505; without one, text may use the full row.
    const int right = resolve.isEmpty() ? r.right() : resolve.left() - 12;
    // The severity chip.
    const KvChip* c = toneChips_[auditTone(severity)];
    const QString chipLabel = auditSeverityName(severity).toUpper();
    const QSizeF cs = KvText::measure(auditChipStyle(), chipLabel);
    const QRect chip(r.left(), r.top() + 10, int(cs.width()) + 16, int(cs.height()) + 8);
    KvPaint::box(*p, chip, 8, c->fillColor(), c->borderColor());
    KvText::draw(*p, chip, auditChipStyle().copyWith({.color = c->textColor()}), chipLabel, {.alignment = Qt::AlignCenter});
    // The title beside it.
    const QFont titleFont = auditTitleStyle().font();
    // With the row at 0, a chip 60 wide ends at 59, so the title starts at 69 and gets 436 pixels
    // when the limit is 505. The clamp keeps a very narrow view from producing a negative width.
    const QRect titleRect(chip.right() + 10, chip.top(), std::max(0, right - chip.right() - 10), chip.height());
    p->setFont(titleFont);
    p->setPen(t.readable(t.ink, t.surface));
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleRect.width()));
    // If the chip text measures 10 high, the chip spans 10 to 27 and y starts at 31. A description
    // moves it to 51, a target to 69, and the meta line then ends at 85, inside the 92 pixels
    // reserved.
    int y = chip.bottom() + 4;
    const int width = std::max(0, right - r.left());
    // Tests presence, not emptiness, just as sizeHint does. An empty description still takes its
    // line in both places.
    if (description) {
        const QFont f = auditTextStyle().font();
        p->setFont(f);
        p->setPen(t.readable(t.ink, t.surface));
        p->drawText(QRect(r.left(), y, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(f).elidedText(*description, Qt::ElideRight, width));
        y += 20;
    }
    const QFont mf = auditMetaStyle().font();
    if (!target.isEmpty()) {
        p->setFont(mf);
        p->setPen(t.readable(t.ink, t.surface));
        p->drawText(QRect(r.left(), y, width, 16), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(mf).elidedText(target, Qt::ElideRight, width));
        y += 18;
    }
    p->setFont(mf);
    p->setPen(t.readable(t.inkMuted, t.surface));
    p->drawText(QRect(r.left(), y, width, 16), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(mf).elidedText(meta, Qt::ElideRight, width));
    if (!resolve.isEmpty()) {
        // The half-pixel inset puts the outline on pixel centres, so antialiasing doesn't spread a
        // thin line over two pixels.
        KvPaint::box(*p, QRectF(resolve).adjusted(0.5, 0.5, -0.5, -0.5), 4, QColor(Qt::transparent), t.lineStrong);
        KvText::draw(*p, resolve, auditChipStyle().copyWith({.color = t.readable(t.ink, t.surface)}), kResolve,
                     {.alignment = Qt::AlignCenter});
    }
    p->restore();
}

// Returns true only when a resolve request was emitted; otherwise the event is left to the view.
// The signal carries just the row number, which the page looks up in the model.
bool AuditRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (kind_ != Kind::event) return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        // The hit area is the rectangle that paint drew. It is empty for a resolved event, and an
        // empty rectangle contains no point, so such rows need no separate test.
        if (me->button() == Qt::LeftButton && resolveRect(option.rect, index).contains(me->position().toPoint())) {
            emit resolveRequested(index.row());
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A key press has no position, so it's enough that the row has a button at all.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !resolveRect(option.rect, index).isEmpty()) {
            emit resolveRequested(index.row());
            return true;
        }
    }
    return false;
}

// ---- the page -------------------------------------------------------------------------------

AuditSecurityPage::AuditSecurityPage(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    QVBoxLayout* v = adminPageFrame(this, QStringLiteral("AuditSecurityPage"), QStringLiteral("Audit & security"));

    // The tap handlers below keep this raw pointer, so they rely on the notifier staying in place
    // while the page exists.
    AuditSecurity* holder = &container_.notifier(auditSecurityProvider);
    error_ = new AdminErrorStrip;

    statsBody_ = new QWidget;
    statsBody_->setObjectName(QStringLiteral("auditStats"));
    statsLayout_ = new QVBoxLayout(statsBody_);
    statsLayout_->setContentsMargins(0, 0, 0, 0);

    // The events.
    eventsToggle_ = KvButton::secondary(QStringLiteral("SHOW RESOLVED"), {}, true);
    eventsToggle_->setObjectName(QStringLiteral("eventsToggle"));
    connect(eventsToggle_, &KvButtonBase::tapped, this, [holder] { spawn(holder->toggleShowResolvedEvents(), "AuditSecurityPage.toggle"); });
    auto* eventsBody = new QWidget;
    auto* ev = new QVBoxLayout(eventsBody);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->setSpacing(0);
    events_ = auditList("securityEventList");
    eventModel_ = new SecurityEventModel(events_);
    events_->setModel(eventModel_);
    auto* eventDelegate = new AuditRowDelegate(AuditRowDelegate::Kind::event, events_);
    events_->setItemDelegate(eventDelegate);
    connect(eventDelegate, &AuditRowDelegate::resolveRequested, this, [this](int row) { resolve(row); });
    eventsEmpty_ = auditEmptyLine(QString(), "eventsEmptyLine");
    ev->addWidget(eventsEmpty_);
    ev->addWidget(events_);
    eventsSection_ = new KvSection(QStringLiteral("Security events — unresolved"), eventsBody, eventsToggle_);
    // The title label is found by searching for a KvLabel that is a direct child, which ties this
    // to how KvSection is built. The result may be null, so eventsTitle() and apply check it.
    eventsTitle_ = eventsSection_->findChild<KvLabel*>(QString(), Qt::FindDirectChildrenOnly);

    // The trail.
    refresh_ = KvButton::secondary(QStringLiteral("REFRESH"), {}, true);
    refresh_->setObjectName(QStringLiteral("auditRefresh"));
    connect(refresh_, &KvButtonBase::tapped, this, [holder] { spawn(holder->loadAll(), "AuditSecurityPage.refresh"); });
    auto* trail = new QWidget;
    auto* tv = new QVBoxLayout(trail);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(12);
    auto* chipsHost = new QWidget;
    chipsHost->setObjectName(QStringLiteral("auditActionChips"));
    auto* flow = new KvFlowLayout(chipsHost, 6, 6);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    // Capturing by reference is fine here because addChip is called only inside this constructor.
    // The tap handler runs later, so it copies the action and the holder.
    auto addChip = [&](const QString& label, std::optional<AuditAction> action) {
        auto* chip = new KvFilterChip(label);
        chip->setObjectName(QStringLiteral("auditChip_") + label);
        connect(chip, &KvFilterChip::tapped, this, [holder, action] { spawn(holder->filterByAction(action), "AuditSecurityPage.filter"); });
        flow->addWidget(chip);
        chips_ << chip;
    };
    // ALL carries no action and has to come first, because apply treats chips_[0] as the
    // unfiltered state.
    addChip(QStringLiteral("ALL"), std::nullopt);
    for (AuditAction a : kAuditActions) addChip(auditActionLabel(a).toUpper(), a);
    tv->addWidget(chipsHost);
    logsEmpty_ = auditEmptyLine(QStringLiteral("No audit entries in this range"), "logsEmptyLine");
    tv->addWidget(logsEmpty_);
    logs_ = auditList("auditLogList");
    logModel_ = new AuditLogModel(logs_);
    logs_->setModel(logModel_);
    logs_->setItemDelegate(new AuditRowDelegate(AuditRowDelegate::Kind::log, logs_));
    tv->addWidget(logs_);
    // An empty layout reserves the place under the list where apply puts the pager when there is
    // more than one page.
    pagerHost_ = new QVBoxLayout;
    pagerHost_->setContentsMargins(0, 0, 0, 0);
    tv->addLayout(pagerHost_);

    panel_ = new KvPanel(QStringLiteral("Audit & security"), QStringLiteral("Who did what, and anything worth a second look."),
                         {error_, new KvSection(QStringLiteral("Last 30 days"), statsBody_), eventsSection_,
                          new KvSection(QStringLiteral("Audit trail"), trail, refresh_)});
    const AdminPanelBody body = addAdminPanelBody(v, panel_, QStringLiteral("auditLoading"));
    body_ = body.stack;
    loading_ = body.loading;

    userWatch_ = container_.listen(userStateProvider, [this](const std::optional<UserModel>& user) {
        // Cleared first, so that signing out, or a user without an id, also withdraws the right to
        // resolve. Row heights don't depend on the button, so a repaint is enough and the list
        // isn't fitted again.
        resolver_.reset();
        if (user && user->id && !user->id->isEmpty()) resolver_ = *user->id;
        eventModel_->setCanResolve(resolver_.has_value());
        events_->viewport()->update();
    }, true);
    // Subscribed last because apply touches the widgets, models and chips created above.
    watch_ = container_.listen(auditSecurityProvider, [this](const AuditSecurityState& s) { apply(s); }, true);
}

AuditSecurityPage::~AuditSecurityPage() = default;

bool AuditSecurityPage::showsLoading() const { return body_->currentWidget() == loading_; }

QString AuditSecurityPage::eventsTitle() const { return eventsTitle_ ? eventsTitle_->text() : QString(); }

void AuditSecurityPage::apply(const AuditSecurityState& s) {
    // The loading view appears only while there are no log entries to show. A reload with entries
    // present keeps the panel up. The early return leaves the panel's contents as they were until
    // a later state arrives.
    if (s.isLoading && s.auditLogs.empty()) {
        body_->setCurrentWidget(loading_);
        return;
    }
    body_->setCurrentWidget(panel_);
    error_->setError(s.error);

    // The counts.
    while (QLayoutItem* item = statsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater leaves the old grid alive until control returns to the event loop, so it
            // is hidden at once to keep it from showing alongside the new one.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto tile = [](const QString& label, int64_t value, bool accent) -> QWidget* {
        KvMetricTile::Options o;
        o.accent = accent;
        auto* t = new KvMetricTile(label, QString::number(value), o);
        t->setObjectName(QStringLiteral("auditTile_") + label);
        return t;
    };
    const int64_t critical = s.stat("criticalLogs");
    const int64_t open = s.stat("unresolvedSecurityEvents");
    // Critical and Open events are accented only above zero: 0 stays plain, 3 stands out. Entries
    // and High never are.
    auto* grid = new KvMetricGrid(2, {tile(QStringLiteral("Entries"), s.stat("totalLogs"), false), tile(QStringLiteral("Critical"), critical, critical > 0),
                                      tile(QStringLiteral("High"), s.stat("highLogs"), false), tile(QStringLiteral("Open events"), open, open > 0)},
                                  10);
    statsLayout_->addWidget(grid);

    // The events.
    if (eventsTitle_)
        eventsTitle_->setText((s.showResolvedEvents ? QStringLiteral("Security events — resolved") : QStringLiteral("Security events — unresolved")).toUpper());
    // The button names what a tap will bring up, the title what is shown now, so the two always
    // say opposite things.
    eventsToggle_->setLabel(s.showResolvedEvents ? QStringLiteral("SHOW OPEN") : QStringLiteral("SHOW RESOLVED"));
    eventModel_->setEvents(s.securityEvents);
    // Runs after setEvents because the height is computed from the rows now in the model.
    auditFitHeight(events_);
    eventsEmpty_->setText(s.showResolvedEvents ? QStringLiteral("Nothing resolved yet") : QStringLiteral("No open security events"));
    eventsEmpty_->setVisible(s.securityEvents.empty());

    // The trail.
    chips_[0]->setSelected(!s.actionFilter);
    // An empty optional equals no action, so without a filter these chips are all off. Filtering
    // by delete_, entry 2 of the array, selects chip 3.
    for (int i = 1; i < chips_.size(); ++i) chips_[i]->setSelected(s.actionFilter == kAuditActions[i - 1]);
    logModel_->setLogs(s.auditLogs);
    auditFitHeight(logs_);
    logsEmpty_->setVisible(s.auditLogs.empty());
    delete pager_;
    // With a single page no new bar is created, so the pointer must be null or the next apply
    // would delete the same object twice.
    pager_ = nullptr;
    if (s.pageCount() > 1) {
        pager_ = new KvPaginationBar(s.currentPage, s.pageCount(), int(s.totalLogs), QStringLiteral("ENTRY"));
        pager_->setObjectName(QStringLiteral("auditPager"));
        // Pages count from 0, so the first page has nothing before it and the button becomes
        // active from page 1.
        pager_->previousButton()->setActive(s.currentPage >= 1);
        pager_->nextButton()->setActive(s.hasNextPage());
        AuditSecurity* holder = &container_.notifier(auditSecurityProvider);
        connect(pager_, &KvPaginationBar::previousPressed, this, [holder] { spawn(holder->previousPage(), "AuditSecurityPage.previousPage"); });
        connect(pager_, &KvPaginationBar::nextPressed, this, [holder] { spawn(holder->nextPage(), "AuditSecurityPage.nextPage"); });
        pagerHost_->addWidget(pager_);
    }
}

// Does nothing unless both the event's id and the current user's id are known. The list isn't
// changed here; the outcome shows when the notifier publishes a new state.
void AuditSecurityPage::resolve(int row) {
    const SecurityEvent& e = eventModel_->event(row);
    if (!e.id || !resolver_) return;
    AuditSecurity* holder = &container_.notifier(auditSecurityProvider);
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // parameters into its own frame. Captures would live in the lambda object, which is gone once
    // resolve returns, possibly before the task finishes.
    auto run = [](AuditSecurity* holder, QString id, QString by) -> QCoro::Task<void> {
        try {
            co_await holder->resolveSecurityEvent(id, by);
        } catch (const std::exception&) {
            // The holder shows the failure in the error strip.
        }
    };
    // The ids are passed by value because e refers to a row in the model, and apply may replace
    // the rows while the task is waiting.
    spawn(run(holder, *e.id, *resolver_), "AuditSecurityPage.resolve");
}

} // namespace kv
