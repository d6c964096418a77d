/*
 * Builds a panel with two sections from two constant tables of rows. A shared builder lays out
 * each row and asks a callback for the control at its end, so the channel rows get switches and
 * the alert rows get a fixed check mark. The switches are stored by row index, which ties their
 * order to that of the channel table.
 */
#include "app/pages/profile/desktop/panels/notifications_panel.h"

#include "app/design_system/kv_form_builder.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_section.h"
#include "app/components/kv_switch.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <functional>

namespace kv {

namespace {

// The texts are plain UTF-8 literals, converted to QString only when the row is built.
struct NotificationsPanelRow {
    char32_t icon; // 0: a green check mark at the end instead of an icon and a switch
    const char* title;
    const char* description;
};

// One row: optional icon, title over a muted description, and the trailing control.
QWidget* notificationsPanelRow(const NotificationsPanelRow& r, QWidget* trailing, QWidget* parent) {
    auto* row = new QWidget(parent);
    KvFormBuilder h(KvFormBuilder::rowLayout(row, QMargins(0, 12, 0, 12), 12));
    if (r.icon) h.add(new KvIconView(KvIcon::material(r.icon), 20, KvColor::inkMuted, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KvLabel(QString::fromUtf8(r.title), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), KvColor::ink, row));
    texts->addWidget(KvLabel::wrapping(QString::fromUtf8(r.description), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, row));
    // The stretch factor gives the texts all the spare width, which pushes the trailing control to
    // the right end and lines the controls up across rows.
    h.box()->addLayout(texts, 1);
    // The callback makes the control without a parent, so the row takes ownership here.
    trailing->setParent(row);
    h.add(trailing, 0, Qt::AlignVCenter);
    return row;
}

// Calls the callback once per row, in table order, with the row's index. Dividers go only between
// rows, so three rows get two. The returned widget has no parent, and the caller has to place it
// in a section.
template <size_t N>
QWidget* notificationsPanelRows(const std::array<NotificationsPanelRow, N>& rows, const std::function<QWidget*(size_t)>& trailing) {
    auto* body = new QWidget;
    KvFormBuilder v(body);
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) v.add(new KvDivider(body));
        v.add(notificationsPanelRow(rows[i], trailing(i), body));
    }
    return body;
}

// Reordering these rows also reorders switches(), whose callers expect push, e-mail and in-app at
// 0, 1 and 2.
const std::array<NotificationsPanelRow, 3> kChannelRows = {{
    {MaterialIcons::notificationsNone, "Push notifications", "Receive alerts on your device."},
    {MaterialIcons::mailOutline, "Email notifications", "Receive updates via email."},
    {MaterialIcons::notificationsActive, "In-app notifications", "Show notifications within the app."},
}};

const std::array<NotificationsPanelRow, 3> kAlertRows = {{
    {0, "Session reminders", "Upcoming training sessions."},
    {0, "Load warnings", "Player workload alerts."},
    {0, "Team updates", "Team roster and schedule changes."},
}};

} // namespace

NotificationsPanel::NotificationsPanel(QWidget* parent)
    : KvPanel(QStringLiteral("Notifications"), QStringLiteral("Pick how Korvane reaches you and which events trigger an alert."), {},
              parent) {
    setObjectName(QStringLiteral("NotificationsPanel"));
    // The callback runs only while this call lasts, so capturing the panel is enough to fill
    // switches_ during construction.
    QWidget* channels = notificationsPanelRows(kChannelRows, [this](size_t i) -> QWidget* {
        // Each switch starts on, and no handler is connected to it here, so a change stays in the
        // switch itself.
        auto* s = new KvSwitch(true);
        s->setAccessibleName(QString::fromUtf8(kChannelRows[i].title));
        switches_[i] = s;
        return s;
    });
    QWidget* alerts = notificationsPanelRows(kAlertRows, [](size_t i) -> QWidget* {
        auto* mark = new KvIconView(KvIcon::material(MaterialIcons::checkCircle), 20, KvColor::green);
        // The icon carries the state by its look alone, so the name spells it out for screen
        // readers, as in "Load warnings: on".
        mark->setAccessibleName(QString::fromUtf8(kAlertRows[i].title) + QStringLiteral(": on"));
        return mark;
    });
    auto* column = static_cast<QVBoxLayout*>(content()->layout());
    // The position is worked out anew for each insertion, because every insertion makes the layout
    // longer. The layout's last item thus stays behind both sections.
    column->insertWidget(column->count() - 1, new KvSection(QStringLiteral("Channels"), channels, nullptr, content()));
    column->insertSpacing(column->count() - 1, 16);
    column->insertWidget(column->count() - 1, new KvSection(QStringLiteral("Alert types"), alerts, nullptr, content()));
}

} // namespace kv
