/*
 * Lays out a bar with a back button, title, two tabs, search field and "New" button, and turns
 * taps and typing into signals. It holds only the tab index and the text in the search field. A
 * user action updates the bar first and then emits, while setSearchQuery and setTabIndex emit
 * nothing, so an owner can push values back without starting a loop. Each path that changes the
 * search text has to call syncClear, because the clear button does not follow the text by itself.
 */
#include "app/pages/templates/desktop/components/macos_template_toolbar.h"

#include "app/components/kv_input_box.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_paint.h"
#include "app/components/kv_tile_button.h"
#include "app/pages/templates/desktop/components/template_library_button.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace kv {

namespace {

// The rounded, tinted strip behind the two tabs.
class ToolbarTabStrip : public KvWidget {
public:
    using KvWidget::KvWidget;

protected:
    // The tint is translucent over the bar's surface. templateButtonContent approximates this
    // background when it picks the colour of the tab labels, so a change here needs a matching
    // change there.
    void paintBody(QPainter& p, const KvTokens& t) override {
        KvPaint::box(p, QRectF(rect()), 6, t.isDark() ? withOpacity(Qt::white, 0.05) : withOpacity(Qt::black, 0.04));
    }
};

// The search field's frame with its leading icon.
class ToolbarSearchBox : public KvWidget {
public:
    explicit ToolbarSearchBox(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QColor border = KvLook::of(this).stroke;
        // The inset of half a pixel centres the 1 wide stroke on the pixels, which keeps it sharp
        // and inside the widget.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.raised, border, 1);
        paintKvIcon(p, QRectF(6, 0, 16, height()), DesktopIcons::search(), 14, t.readable(t.inkMuted, t.raised));
    }
};

} // namespace

MacOSTemplateToolbar::MacOSTemplateToolbar(const QString& searchQuery, int tabIndex, bool selectMode, QWidget* parent)
    : KvWidget(parent), tab_(tabIndex) {
    setObjectName(QStringLiteral("MacOSTemplateToolbar"));
    setFixedHeight(56);
    auto* h = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the border line drawn by paintEvent.
    h->setContentsMargins(12, 0, 12, 1);
    h->setSpacing(12);
    back_ = templateLibraryButton(TemplateButtonKind::toolbarIcon, QStringLiteral("Back"), DesktopIcons::back(), this);
    connect(back_, &KvButtonBase::tapped, this, [this] {
        emit backRequested();
    });
    h->addWidget(back_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    // Equal stretches above and below centre the title, alone or together with its subtitle.
    titles->addStretch(1);
    title_ = new KvLabel(selectMode ? QStringLiteral("Select Template") : QStringLiteral("Templates"),
                         KvTheme::sansStyle({.fontSize = 16, .fontWeight = 600}), KvColor::ink, this);
    title_->setObjectName(QStringLiteral("templateToolbarTitle"));
    title_->setReadableOn(KvColor::surface);
    titles->addWidget(title_);
    // The mode is not stored, so it is fixed for the life of the bar. Outside it subtitle_ stays
    // null, which subtitle() checks for.
    if (selectMode) {
        subtitle_ = new KvLabel(QStringLiteral("Tap to create session"), KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, this);
        subtitle_->setReadableOn(KvColor::surface);
        titles->addWidget(subtitle_);
    }
    titles->addStretch(1);
    h->addLayout(titles);
    h->addSpacing(8);

    auto* strip = new ToolbarTabStrip(this);
    strip->setFixedHeight(28);
    auto* sh = new QHBoxLayout(strip);
    sh->setContentsMargins(2, 2, 2, 2);
    sh->setSpacing(2);
    training_ = templateLibraryButton(TemplateButtonKind::tab, QStringLiteral("Training"), std::nullopt, strip);
    match_ = templateLibraryButton(TemplateButtonKind::tab, QStringLiteral("Match"), std::nullopt, strip);
    sh->addWidget(training_);
    sh->addWidget(match_);
    connect(training_, &KvButtonBase::tapped, this, [this] {
        // Switching before emitting means that a slot reading tabIndex() already gets the new
        // value. Tapping the tab that is already selected emits again.
        setTabIndex(0);
        emit tabSelected(0);
    });
    connect(match_, &KvButtonBase::tapped, this, [this] {
        setTabIndex(1);
        emit tabSelected(1);
    });
    h->addWidget(strip, 0, Qt::AlignVCenter);
    h->addStretch(1);

    searchBox_ = new ToolbarSearchBox(this);
    searchBox_->setFixedSize(200, 30);
    auto* bh = new QHBoxLayout(searchBox_);
    // The icon occupies 6 to 22, so a left margin of 26 starts the text 4 after it. The right
    // margin of 3 equals the space above and below the 24 high clear button in the 30 high box.
    bh->setContentsMargins(26, 0, 3, 0);
    bh->setSpacing(2);
    search_ = new QLineEdit(searchBox_);
    search_->setObjectName(QStringLiteral("templateSearchField"));
    search_->setPlaceholderText(QStringLiteral("Search templates..."));
    search_->setFrame(false);
    search_->setText(searchQuery);
    bh->addWidget(search_, 1);
    clear_ = templateLibraryButton(TemplateButtonKind::toolbarIcon, QStringLiteral("Clear search"), DesktopIcons::close(),
                                       searchBox_);
    clear_->setFixedSize(24, 24);
    // A click on the clear button leaves the focus in the text field, so typing can go on at once.
    // It also keeps the button out of the tab order set below.
    clear_->setFocusPolicy(Qt::NoFocus);
    bh->addWidget(clear_);
    // textEdited fires for the user's edits but not for setText, which is why setSearchQuery does
    // not emit searchChanged.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        syncClear();
        emit searchChanged(text);
    });
    connect(clear_, &KvButtonBase::tapped, this, [this] {
        // clear() does not fire textEdited either, so the button and the listeners have to be
        // updated by hand here.
        search_->clear();
        syncClear();
        emit searchChanged(QString());
    });
    h->addWidget(searchBox_, 0, Qt::AlignVCenter);

    new_ = templateLibraryButton(TemplateButtonKind::primary, QStringLiteral("New"), DesktopIcons::add(), this);
    connect(new_, &KvButtonBase::tapped, this, [this] {
        emit newRequested();
    });
    h->addWidget(new_, 0, Qt::AlignVCenter);
    // These three calls use the tabs, the field and the clear button through member pointers, so
    // they must come after all of those are created.
    setTabIndex(tabIndex);
    syncClear();
    themeChanged();
    setTabOrder(back_, training_);
    setTabOrder(training_, match_);
    setTabOrder(match_, search_);
    setTabOrder(search_, new_);
}

void MacOSTemplateToolbar::setSearchQuery(const QString& query) {
    // setText moves the cursor to the end and drops the undo history. Skipping it for equal text
    // lets an owner echo the query back while the user types in the middle of a word.
    if (search_->text() != query) search_->setText(query);
    syncClear();
}

// An index other than 0 or 1 is stored but leaves both tabs unselected. The geometry is refreshed
// because a selected label is set in a heavier weight, which changes the width the button asks
// for.
void MacOSTemplateToolbar::setTabIndex(int index) {
    tab_ = index;
    training_->setSelected(index == 0);
    match_->setSelected(index == 1);
    training_->updateGeometry();
    match_->updateGeometry();
}

QString MacOSTemplateToolbar::title() const { return title_->text(); }
QString MacOSTemplateToolbar::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }

void MacOSTemplateToolbar::themeChanged() {
    const KvTokens& t = tokens();
    // No colour in the style sheet: it would paint the hint in the text's colour.
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; font-size: 13px; }"));
    // The field's own background is transparent, so its text colour is worked out against the
    // raised fill that ToolbarSearchBox paints behind it.
    KvFieldStyle::styleEditor(search_, t, t.readable(t.ink, t.raised, 7), t.raised);
}

// Spaces count as text, so a query of blanks still shows the button.
void MacOSTemplateToolbar::syncClear() { clear_->setVisible(!search_->text().isEmpty()); }

void MacOSTemplateToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), KorvaneTheme::getBorderColor(this));
}

} // namespace kv
