/*
 * Draws the sheet from its current state and turns taps into calls that change that state. A
 * rebuild throws away the body and the action row and makes both anew, so widgets are not updated
 * in place and a change of the pairs shows only after the next rebuild. The body is a loading
 * view, an error or the content, which is made of a tool strip, a grid of pod cards and the
 * players still without a pod. Three small widgets place their children by hand, because their
 * height depends on the width they are given.
 */
#include "app/pages/sessions/sheets/assign_pods_sheet_parts.h"
#include "app/design_system/kv_form_builder.h"

namespace kv {

// ---- drawing the state ----------------------------------------------------------------------

void AssignPodsSheet::rebuild() {
    // Old parts go at the next turn: a handler of one of them may still be running.
    for (QWidget* old : {body_, actions_}) {
        // Both are null before the first rebuild.
        if (!old) continue;
        old->hide();
        column_->removeWidget(old);
        // Detaching takes the old part out of the sheet's child tree at once, so a lookup by
        // object name finds only the new widgets while the old ones wait for deletion.
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The strip belonged to the old body. It is cleared before buildBody() because only
    // buildContent() sets it again, so it stays null while the loading or error view is up.
    toolStrip_ = nullptr;
    body_ = buildBody();
    actions_ = buildActions();
    column_->addWidget(body_, 1);
    column_->addWidget(actions_);
    // Sent last, so listeners already find the new body and actions in place.
    emit stateChanged();
}

QWidget* AssignPodsSheet::buildError(const QString& text) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(new KvIconView(KvIcon::material(MaterialIcons::errorOutline), 48, KvColor::red, box), 0, Qt::AlignHCenter);
    auto* label = KvLabel::wrapping(text, AppTypography::body(box), KvColor::ink, box);
    label->setAlignment(Qt::AlignHCenter);
    label->setObjectName(QStringLiteral("errorText"));
    column->addWidget(label);
    column->addStretch(1);
    return box;
}

// The box has no parent yet; the caller has to add it to a layout, which then adopts it.
QWidget* AssignPodsSheet::buildEmptyPods() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("emptyPods"));
    KvFormBuilder column(box, QMargins(0, 24, 0, 24), 8);
    column.add(new KvIconView(KvIcon::material(MaterialIcons::sensorsOff), 48, KvColor::inkSubtle, box), 0, Qt::AlignHCenter);
    auto* title = assignPodsLabel(QStringLiteral("No Pods Available"), KvTheme::sans(16, 700), KvColor::ink, box);
    title->setAlignment(Qt::AlignHCenter);
    column.add(title);
    auto* text = KvLabel::wrapping(QStringLiteral("Add pods to your organization to assign them to players."),
                                   AppTypography::small(box), KvColor::inkMuted, box);
    text->setAlignment(Qt::AlignHCenter);
    column.add(text);
    column.stretch(1);
    return box;
}

QWidget* AssignPodsSheet::buildBody() {
    // Shared by the three waiting states below. The minimum height keeps the sheet from collapsing
    // around the indicator.
    const auto loadingView = [this] {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("sheetLoading"));
        auto* l = new QVBoxLayout(box);
        l->addStretch(1);
        l->addWidget(new AdaptiveLoadingIndicator({}, {}, box), 0, Qt::AlignHCenter);
        l->addStretch(1);
        box->setMinimumHeight(120);
        return box;
    };
    // The order decides what is shown: the sheet's own loading flag wins, then the session, then
    // the pods. With both in error only the session's message appears, and a value held beside an
    // error is not drawn.
    if (loading_) return loadingView();
    const AsyncValue<SessionModel> sv = container_.read(sessionContextProvider(sessionId_));
    if (sv.hasError()) return buildError(QStringLiteral("Error loading session: ") + exceptionText(sv.error()));
    if (!sv.valueOrNull()) return loadingView();
    // Both reads take the value of this moment; what a provider delivers later is drawn by another
    // rebuild.
    const AsyncValue<std::vector<PodModel>> pv = container_.read(podProvider);
    if (pv.hasError()) return buildError(QStringLiteral("Error loading pods: ") + exceptionText(pv.error()));
    if (!pv.valueOrNull()) return loadingView();
    return buildContent(*sv.valueOrNull(), *pv.valueOrNull());
}

namespace {

// The tool strip: chip and buttons in one row from 380 wide, else the chip above the buttons.
class AssignPodsToolStrip : public QWidget {
public:
    // Chip and buttons become children of the strip, so Qt deletes them with it and the stored
    // pointers do not own anything. Buttons are given in their order from left to right.
    AssignPodsToolStrip(QWidget* chip, std::vector<QWidget*> buttons, QWidget* parent = nullptr)
        : QWidget(parent), chip_(chip), buttons_(std::move(buttons)) {
        chip_->setParent(this);
        for (QWidget* b : buttons_) b->setParent(this);
    }
    // The same limit of 380 stands in heightFor(). The two must change together, or the strip
    // would ask for the height of one arrangement and place the other.
    bool isOneRow() const { return width() >= 380; }
    // Before the first layout the width can be 0, so the height is then worked out for the
    // preferred 380.
    QSize sizeHint() const override { return QSize(380, heightFor(width() > 0 ? width() : 380)); }
    QSize minimumSizeHint() const override { return QSize(0, heightFor(width())); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }

protected:
    void resizeEvent(QResizeEvent*) override {
        place();
        // The hints depend on the width, so the parent layout has to ask for them again after a
        // resize.
        updateGeometry();
    }

private:
    int buttonsHeight() const {
        int h = 0;
        for (QWidget* b : buttons_) h = std::max(h, b->sizeHint().height());
        return h;
    }
    // With a chip 28 high and buttons 40 high, a width of 380 needs max(28, 40) = 40, while 379
    // needs 28 + 8 + 40 = 76.
    int heightFor(int w) const {
        const int row = std::max(chip_->sizeHint().height(), buttonsHeight());
        return w >= 380 ? row : chip_->sizeHint().height() + 8 + buttonsHeight();
    }
    // Buttons are set from the right edge inwards, hence the reverse walk. At width 380 with
    // buttons of 80 and 140, the last one starts at 380 - 140 = 240 and the one before it at 240 -
    // 8 - 80 = 152. In two rows they start below the chip and its gap of 8. No button starts left
    // of 0, and the chip is cut to the strip's width.
    void place() {
        const int w = width();
        int x = w;
        const int top = isOneRow() ? 0 : chip_->sizeHint().height() + 8;
        const int rowH = isOneRow() ? height() : buttonsHeight();
        for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
            const QSize s = (*it)->sizeHint();
            x -= s.width();
            (*it)->setGeometry(std::max(0, x), top + (rowH - s.height()) / 2, s.width(), s.height());
            x -= 8;
        }
        const QSize c = chip_->sizeHint();
        chip_->setGeometry(0, isOneRow() ? (height() - c.height()) / 2 : 0, std::min(c.width(), w), c.height());
    }
    QWidget* chip_;
    std::vector<QWidget*> buttons_;
};

// Two columns of cards, each 1.4 times as wide as high.
class AssignPodsCardGrid : public QWidget {
public:
    explicit AssignPodsCardGrid(QWidget* parent = nullptr) : QWidget(parent) {}
    // Only stores the card; its place is set in resizeEvent(), so cards are added before the grid
    // is laid out.
    void add(QWidget* card) {
        card->setParent(this);
        cards_.push_back(card);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        // Rounds up, so three cards take two rows. At width 400 a card is (400 - 12) / 2 = 194
        // wide and 138 high, which gives 2 * 138 + 12 = 288. Without cards the height is 0, not
        // minus one gap.
        const int rows = int((cards_.size() + 1) / 2);
        return rows == 0 ? 0 : rows * cardHeight(w) + (rows - 1) * kGap;
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(width() > 0 ? width() : 400)); }
    QSize minimumSizeHint() const override { return QSize(200, heightForWidth(width() > 0 ? width() : 400)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int cw = (width() - kGap) / 2, ch = cardHeight(width());
        // Raising the minimum height gives the grid its full height inside the scroll area. It is
        // set only when it differs, so that a resize does not set off another layout pass for
        // nothing.
        if (minimumHeight() != heightForWidth(width())) setMinimumHeight(heightForWidth(width()));
        for (size_t i = 0; i < cards_.size(); ++i)
            cards_[i]->setGeometry(int(i % 2) * (cw + kGap), int(i / 2) * (ch + kGap), cw, ch);
    }

private:
    static constexpr int kGap = 12;
    // The floor of 96 keeps the three lines of a card readable on narrow sheets: at width 200 the
    // ratio alone would give 94 / 1.4, about 67.
    static int cardHeight(int w) { return std::max(96, int(((w - kGap) / 2) / 1.4)); }
    std::vector<QWidget*> cards_;
};

// Wraps chips onto as many rows as they need.
class AssignPodsWrap : public QWidget {
public:
    explicit AssignPodsWrap(QWidget* parent = nullptr) : QWidget(parent) {}
    void add(QWidget* w) {
        w->setParent(this);
        items_.push_back(w);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same walk that places the chips, so the height asked for and the real
    // layout cannot drift apart.
    int heightForWidth(int w) const override { return layoutFor(w, false); }
    QSize sizeHint() const override { return QSize(400, heightForWidth(width() > 0 ? width() : 400)); }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 400)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int h = layoutFor(width(), true);
        if (minimumHeight() != h) setMinimumHeight(h);
    }

private:
    // With apply false it only measures. For width 200 and chips of 90, 90 and 60, each 28 high,
    // the second ends at 98 + 90 = 188 and fits. The third would end at 196 + 60 = 256, so it
    // moves to y = 36 and the total is 64.
    int layoutFor(int w, bool apply) const {
        int x = 0, y = 0, rowH = 0;
        for (QWidget* item : items_) {
            const QSize s = item->sizeHint();
            // The test for x > 0 keeps a chip that is wider than the whole row on the row it
            // starts, instead of leaving an empty row above it. Such a chip is cut to the width
            // when placed.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += rowH + 8;
                rowH = 0;
            }
            if (apply) item->setGeometry(x, y, std::min(s.width(), w), s.height());
            x += s.width() + 8;
            rowH = std::max(rowH, s.height());
        }
        // y is only the top of the last row, so that row's height is still to be added.
        return items_.empty() ? 0 : y + rowH;
    }
    std::vector<QWidget*> items_;
};

} // namespace

QWidget* AssignPodsSheet::buildContent(const SessionModel&, const std::vector<PodModel>& pods) {
    const std::vector<SessionPlayerModel> players = effectiveSessionPlayers();
    // Session entries without a player record are left out of the total shown in the chip.
    int withRecord = 0;
    for (const auto& p : players)
        if (p.player) ++withRecord;
    const int assigned = int(podToPlayer_.size());

    auto* box = new QWidget(this);
    KvFormBuilder column(box, {}, 12);

    // The chip turns green as soon as one pod is assigned and is neutral before that.
    auto* chip = new AssignPodsFrame(assigned > 0 ? KvColor::green : KvColor::raised2, assigned > 0 ? 0.14 : 1.0,
                                     assigned > 0 ? KvColor::green : KvColor::line, 1, 14);
    chip->setObjectName(QStringLiteral("assignedCount"));
    {
        KvFormBuilder l(KvFormBuilder::rowLayout(chip, QMargins(12, 6, 12, 6), -1));
        auto* text = assignPodsLabel(QString::number(assigned) + QStringLiteral(" / ") + QString::number(withRecord) +
                                         QStringLiteral(" assigned"),
                                     AppTypography::small(chip), KvColor::ink, chip);
        text->setObjectName(QStringLiteral("assignedCountText"));
        // The frame itself has no text, so screen readers get the label's.
        chip->setAccessibleName(text->text());
        l.add(text);
    }
    // The buttons are made without a parent and adopted by the strip below. Smart Assign is pushed
    // last and so always sits at the right end, whether or not Clear is there.
    std::vector<QWidget*> buttons;
    QPointer<AssignPodsSheet> self(this);
    if (assigned > 0) {
        auto* clear = new KvButton(QStringLiteral("Clear"), KvButtonVariant::ghost, assignPodsIcon(kAssignPodsClearAll));
        clear->setObjectName(QStringLiteral("clearAssignments"));
        // Passing the sheet as context ends the connection with it, so the plain capture of this
        // is not used after the sheet is gone.
        connect(clear, &KvButtonBase::tapped, this, [this] { clearAllAssignments(); });
        buttons.push_back(clear);
    }
    auto* smart = new KvButton(QStringLiteral("Smart Assign"), KvButtonVariant::primary, assignPodsIcon(kAssignPodsMagic));
    smart->setObjectName(QStringLiteral("smartAssign"));
    // Pods and players are fetched at the tap, not captured here, so the assignment works on
    // current data and not on what was drawn.
    connect(smart, &KvButtonBase::tapped, this, [this] { smartAssign(currentPods(), effectiveSessionPlayers()); });
    buttons.push_back(smart);
    auto* strip = new AssignPodsToolStrip(chip, std::move(buttons), box);
    strip->setObjectName(QStringLiteral("toolStrip"));
    toolStrip_ = strip;
    column.add(strip);

    // Returns before the list is built, so without pods the players still waiting for one are not
    // listed either.
    if (pods.empty()) {
        column.add(buildEmptyPods(), 1);
        return box;
    }
    auto* inner = new QWidget;
    KvFormBuilder list(inner, QMargins(0, 0, 4, 0), 12);
    list.add(assignPodsLabel(QStringLiteral("Available Pods"), KvTheme::sans(14, 700), KvColor::ink, inner));
    auto* grid = new AssignPodsCardGrid(inner);
    for (const auto& pod : pods) grid->add(buildPodCard(pod, players));
    list.add(grid);
    if (QWidget* section = buildUnassignedPlayersSection(players)) list.add(section);
    list.stretch(1);
    // Only the list scrolls; the strip above it and the action row keep their place.
    column.add(new KvScrollArea(inner, Qt::Vertical, box), 1);
    return box;
}

QWidget* AssignPodsSheet::buildPodCard(const PodModel& pod, const std::vector<SessionPlayerModel>& players) {
    const QString podId = pod.id.value_or(QString());
    // Points into the caller's vector and is used only while the card is built. The handlers below
    // outlive this call, so they capture the id or a copy of the pod instead. A null here draws
    // the card as free.
    const SessionPlayerModel* player = nullptr;
    if (const QString* pid = assignPodsFind(podToPlayer_, podId))
        for (const auto& p : players)
            if (p.player_id == *pid) {
                player = &p;
                break;
            }
    const bool critical = assignPodsCritical(pod);
    const bool attention = !pod.isHealthy();
    // An unnamed pod shows the first six characters of its id, so "abcdef12" becomes "Pod abcdef".
    const QString name = pod.name ? *pod.name : QStringLiteral("Pod ") + podId.left(6);

    auto* card = new AssignPodsTappable;
    card->setObjectName(QStringLiteral("podCard-") + podId);
    card->setAccessibleName(name);
    card->setFocusPolicy(Qt::StrongFocus);
    // The accent border of an assigned pod takes the place of the red or amber one. The dot below
    // still shows the pod's state in both cases, with critical taking precedence over attention.
    if (player) {
        card->fill = KvColor::accent;
        card->fillOpacity = 0.10;
        card->border = KvColor::accent;
        card->borderWidth = 2;
    } else {
        card->fill = KvColor::surface;
        card->border = critical ? KvColor::red : attention ? KvColor::amber : KvColor::line;
        card->borderWidth = 1;
    }
    KvFormBuilder l(card, QMargins(12, 10, 12, 10), 6);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* dot = new AssignPodsFrame(critical ? KvColor::red : attention ? KvColor::amber : KvColor::green, 1.0, std::nullopt, 0, 4, card);
    dot->setFixedSize(8, 8);
    first->addWidget(dot);
    first->addWidget(assignPodsLabel(name, AppTypography::bodyBold(card), KvColor::ink, card), 1);
    if (player) {
        auto* x = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Unassign"), 16, KvColor::inkMuted, card);
        x->setObjectName(QStringLiteral("unassign"));
        connect(x, &KvButtonBase::tapped, this, [this, podId] { unassignPod(podId); });
        first->addWidget(x);
    }
    l.add(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    // The limits belong to the upper band: 29 is red, 30 and 69 are amber, 70 is green. An unknown
    // charge is tested first, because the value must not be read when it is missing.
    const KvColor batteryColor = !pod.batteryPercentage        ? KvColor::inkSubtle
                                 : *pod.batteryPercentage < 30 ? KvColor::red
                                 : *pod.batteryPercentage < 70 ? KvColor::amber
                                                               : KvColor::green;
    second->addWidget(new KvIconView(assignPodsIcon(kAssignPodsBattery), 16, batteryColor, card));
    // On the tinted card of an assigned pod the text keeps to the ink; the icon carries the colour.
    auto* battery = assignPodsLabel(pod.batteryLevelText(), AppTypography::small(card),
                                    player ? KvColor::ink : pod.batteryPercentage ? batteryColor : KvColor::inkMuted, card);
    if (!player) battery->setReadableOn(KvColor::surface);
    second->addWidget(battery);
    second->addStretch(1);
    const bool connected = pod.connectionStatus() == PodConnectionStatus::connected;
    second->addWidget(new KvIconView(connected ? assignPodsIcon(kAssignPodsWifi) : KvIcon::material(MaterialIcons::wifiOff), 16,
                                     assignPodsStatusRole(pod.connectionStatusColor()), card));
    l.add(second);

    auto* third = new QHBoxLayout;
    third->setSpacing(6);
    if (player) {
        third->addWidget(new KvIconView(KvIcon::material(MaterialIcons::person), 16, KvColor::accent, card));
        auto* who = assignPodsLabel(assignPodsPlayerName(*player), AppTypography::bodyBold(card), KvColor::ink, card);
        // Both branches use the same object name, so a lookup finds the line whether it names a
        // player or invites a tap.
        who->setObjectName(QStringLiteral("cardPlayer"));
        third->addWidget(who, 1);
    } else {
        third->addWidget(new KvIconView(assignPodsIcon(kAssignPodsPersonAdd), 16, KvColor::inkMuted, card));
        auto* tap = assignPodsLabel(QStringLiteral("Tap to assign"), AppTypography::small(card), KvColor::inkMuted, card);
        tap->setObjectName(QStringLiteral("cardPlayer"));
        third->addWidget(tap, 1);
    }
    l.add(third);
    l.stretch(1);

    QPointer<AssignPodsSheet> self(this);
    // The pod is copied because the vector it came from may be gone by the time of the tap. The
    // players are read afresh then, so the selector reflects pairs changed since the card was
    // drawn.
    connect(card, &KvButtonBase::tapped, this, [self, pod] {
        if (self) spawn(showPlayerSelector(self, pod, self->effectiveSessionPlayers()), "AssignPodsSheet.showPlayerSelector");
    });
    // This is a plain callback and not a Qt connection, so it does not end with the sheet by
    // itself; the guarded pointer does that check. It is set only on cards that have a player to
    // remove.
    if (player) card->onLongPress = [self, podId] {
        if (self) self->unassignPod(podId);
    };
    return card;
}

QWidget* AssignPodsSheet::buildUnassignedPlayersSection(const std::vector<SessionPlayerModel>& players) {
    // Holds pointers into the caller's vector, which stays unchanged until this call returns. An
    // entry needs a player record with an id to be listed, since the pairs are looked up by that
    // id.
    std::vector<const SessionPlayerModel*> free;
    for (const auto& p : players)
        if (p.player && p.player->id && !assignPodsFind(playerToPod_, *p.player->id)) free.push_back(&p);
    // Null tells buildContent() to leave the section out, heading included.
    if (free.empty()) return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("playersWithoutPods"));
    KvFormBuilder column(box, QMargins(0, 4, 0, 0), 8);
    auto* title = assignPodsLabel(QStringLiteral("Players without pods (") + QString::number(free.size()) + QStringLiteral(")"),
                                  KvTheme::sans(14, 700), KvColor::ink, box);
    title->setObjectName(QStringLiteral("playersWithoutPodsTitle"));
    column.add(title);
    auto* wrap = new AssignPodsWrap(box);
    for (const SessionPlayerModel* p : free) {
        const QString name = assignPodsPlayerName(*p);
        auto* chip = new AssignPodsFrame(KvColor::raised2, 1.0, KvColor::line, 1, 14);
        chip->setObjectName(QStringLiteral("freePlayer-") + *p->player->id);
        chip->setAccessibleName(name);
        KvFormBuilder l(KvFormBuilder::rowLayout(chip, QMargins(4, 4, 10, 4), 6));
        l.add(new AssignPodsAvatar(assignPodsInitial(name), KvColor::accentDim, 20, chip));
        l.add(assignPodsLabel(name, AppTypography::small(chip), KvColor::ink, chip));
        wrap->add(chip);
    }
    column.add(wrap);
    return box;
}

QWidget* AssignPodsSheet::buildActions() {
    auto* box = new QWidget(this);
    KvFormBuilder column(box, QMargins(0, 4, 0, 0), 8);
    // Runs on every rebuild, also while the body is still loading, so the banner follows the pods
    // known at that moment.
    const std::vector<QString> issues = getCriticalIssues(currentPods());
    if (!issues.empty()) {
        const int n = int(issues.size());
        auto* banner = new AssignPodsFrame(KvColor::amber, 0.14, KvColor::amber, 1, 8, box);
        banner->setObjectName(QStringLiteral("issuesBanner"));
        KvFormBuilder l(KvFormBuilder::rowLayout(banner, QMargins(12, 8, 12, 8), 8));
        l.add(new KvIconView(KvIcon::material(MaterialIcons::warning), 18, KvColor::amber, banner));
        // The singular and plural endings carry the verb with them: 1 gives "1 pod has issues", 2
        // gives "2 pods have issues".
        auto* text = assignPodsLabel(QString::number(n) + QStringLiteral(" pod") +
                                         assignPodsPlural(n, QStringLiteral(" has"), QStringLiteral("s have")) +
                                         QStringLiteral(" issues"),
                                     AppTypography::small(banner), KvColor::ink, banner);
        text->setObjectName(QStringLiteral("issuesText"));
        l.add(text, 1);
        column.add(banner);
    }
    KvDialogAction cancelAction{QStringLiteral("Cancel")};
    auto* cancel = KvButton::dialogFooter(cancelAction, false, box);
    cancel->setObjectName(QStringLiteral("cancelSheet"));
    // Both buttons go inactive during a save, so the sheet cannot be cancelled from here halfway
    // through. The flag is read only while building, so a change of it needs a rebuild to show.
    cancel->setActive(!saving_);
    // Save stays active at "Save (0 assigned)", because saving an empty sheet is how stored
    // assignments are ended.
    KvDialogAction saveAction{QStringLiteral("Save (") + QString::number(podToPlayer_.size()) + QStringLiteral(" assigned)")};
    auto* save = KvButton::dialogFooter(saveAction, true, box);
    save->setObjectName(QStringLiteral("saveAssignments"));
    save->setBusy(saving_);
    save->setActive(!saving_);
    for (QWidget* b : {static_cast<QWidget*>(cancel), static_cast<QWidget*>(save)})
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Stretch factors 1 and 2 share the width, so Save gets about twice as much as Cancel; the
    // expanding size policy above lets both fill their share.
    column.row(12, [&](KvFormBuilder& row) { row.add(cancel, 1).add(save, 2); });
    connect(cancel, &KvButtonBase::tapped, this, [this] { close(); });
    QPointer<AssignPodsSheet> self(this);
    // The flag is tested again at the tap, so a second tap that arrives before the button is
    // redrawn as inactive does not start a second save. The task gets the guarded pointer, which
    // turns null if the sheet is destroyed while it runs.
    connect(save, &KvButtonBase::tapped, this, [self] {
        if (self && !self->saving_) spawn(saveAssignments(self), "AssignPodsSheet.saveAssignments");
    });
    return box;
}

} // namespace kv
