/*
 * Builds the strip across the top of the sessions list: a back link, the total, two counts, a
 * search field and four actions. Counts flow in from the session provider: a listener calls
 * refreshCounts, which reads the current state and fills the labels. Search text flows both ways:
 * typing goes out as searchEdited, and the owner hands text back through setSearchText, which
 * leaves the field alone when it already matches. The small widgets used here paint themselves
 * from the theme's tokens.
 */
#include "app/pages/sessions/desktop/components/macos_sessions_header_strip.h"

#include "app/components/kv_back_link.h"
#include "app/components/kv_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

TextStyle stripCaption() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.4}); }
// Tabular figures give the digits one width, so a changing count does not shift sideways unless it
// gains or loses a digit.
TextStyle stripFigure() {
    return KvTheme::sansStyle({.fontSize = 26, .fontWeight = 700, .height = 1.0, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

// The label's colour is made readable against surface because that is what the strip fills its
// background with; the two have to change together.
KvLabel* stripLabel(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

// A count under its caption beside a narrow bar in its colour.
class StripCountChip : public KvWidget {
public:
    // The size policy is fixed, so the chip gets exactly the width sizeHint works out.
    StripCountChip(const QString& caption, KvColor color, QWidget* parent) : KvWidget(parent), caption_(caption), color_(color) {
        setObjectName(caption);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setCount(int n) {
        count_ = n;
        // The width depends on the number, for example when 9 becomes 10, so the layout has to ask
        // for the size again before the repaint.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const double s = textScale();
        // The wider of caption and figure decides. The 10 added to the figure is its left offset
        // in paintEvent, beside the bar: a caption of 55.2 and a figure of 30 give max(55.2, 40),
        // rounded up to 56, plus 2 is 58.
        const double w = std::max(KvText::measure(stripCaption(), caption_, KvText::kUnbounded, {.textScale = s}).width(),
                                  KvText::measure(stripFigure(), QString::number(count_), KvText::kUnbounded, {.textScale = s}).width() + 10);
        return QSize(int(std::ceil(w)) + 2, 48);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        // Colours are looked up at each paint and not stored, so a repaint after a theme change
        // picks up the new ones.
        TextStyle caption = stripCaption();
        caption.color = t.inkSubtle;
        KvText::draw(p, QRectF(0, 0, width(), 16), caption, caption_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
        // The bar runs from 22 to 46 and the figure's box from 18 to 48, both within the fixed
        // height of 48 in sizeHint.
        p.fillRect(QRectF(0, 22, 3, 24), t.color(color_));
        TextStyle figure = stripFigure();
        figure.color = t.ink;
        KvText::draw(p, QRectF(10, 18, width() - 10, 30), figure, QString::number(count_),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }

private:
    QString caption_;
    KvColor color_;
    int count_ = 0;
};

// A vertical line in `line`, 1 wide and 32 high.
class StripVerticalRule : public KvWidget {
public:
    explicit StripVerticalRule(QWidget* parent) : KvWidget(parent) { setFixedSize(1, 32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().line);
    }
};

// The search box: "⌕" before a borderless field; Escape clears it.
class StripSearchBox : public KvWidget {
public:
    // Adding the field to this layout makes it a child of the box, although it was created with
    // the strip as its parent.
    StripSearchBox(QLineEdit* field, QWidget* parent) : KvWidget(parent), field_(field) {
        setObjectName(QStringLiteral("sessionsSearch"));
        setFixedHeight(36);
        setMinimumWidth(160);
        setMaximumWidth(280);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* h = new QHBoxLayout(this);
        // The left margin of 32 keeps the text clear of the glyph, which is drawn from 10 to 30.
        h->setContentsMargins(32, 0, 10, 0);
        h->addWidget(field);
    }
    QSize sizeHint() const override { return QSize(280, 36); }
    QSize minimumSizeHint() const override { return QSize(160, 36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        KvPaint::box(p, QRectF(rect()), 6, t.background, field_->hasFocus() ? t.accent : t.lineStrong);
        TextStyle glyph = KvTheme::sansStyle({.fontSize = 16, .fontWeight = 500});
        glyph.color = t.inkSubtle;
        KvText::draw(p, QRectF(10, 0, 20, height()), glyph, QStringLiteral("⌕"), {.alignment = Qt::AlignCenter, .textScale = textScale()});
    }

private:
    QLineEdit* field_;
};

// An action of the strip: a small icon before the label; primary filled with the accent.
KvButton* stripActionButton(KvIcon icon, const QString& label, bool primary, QWidget* parent) {
    // The shape is shared by the four actions; the colours below are what sets the primary one
    // apart.
    KvButtonLook look{.radius = 6,
                      .text = KvButtonContent::labelStyle(11, 1.2),
                      .iconSize = 14,
                      .iconGap = 6,
                      .padX = 12,
                      .height = 36,
                      .disabledOpacity = 0.45}; // waiting for its screen
    if (primary) {
        // The label colour is derived from the fill it stands on, and again for the dimmer hover
        // fill, so it stays legible on both.
        look.normal = {KvColor::accent, KvColor::accent, KvTone::readableOn(KvColor::background, KvColor::accent)};
        look.hover = KvButtonColors{KvColor::accentDim, KvColor::accent, KvTone::readableOn(KvColor::background, KvColor::accentDim)};
    } else {
        // Without a fill the strip's surface shows through until the pointer is over the button.
        look.normal = {{}, KvColor::line, KvColor::ink};
        look.hover = KvButtonColors{KvColor::raised, KvColor::lineStrong, KvColor::ink};
    }
    auto* b = new KvButton(look, label, icon, parent);
    // The label doubles as the object name by which button() finds it, so labels must differ
    // within the strip.
    b->setObjectName(label);
    return b;
}

// Escape in the search field clears it.
class StripSearchField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Escape is used up here when there is text to clear; with an empty field it goes on to
        // the normal handling.
        if (e->key() == Qt::Key_Escape && !text().isEmpty()) {
            clear();
            // clear() does not emit textEdited, which is the signal the strip listens to. Without
            // emitting it by hand the field would be empty while the owner kept the old search.
            textEdited(QString());
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

} // namespace

// The order matters: the buttons must exist before setImportMissing looks one up, and the total
// and chips before refreshCounts writes to them.
MacOSSessionsHeaderStrip::MacOSSessionsHeaderStrip(ProviderContainer& container, QString searchText, const QString& importMissing,
                                                   QWidget* parent)
    : KvWidget(parent), container_(container), searchText_(std::move(searchText)) {
    setObjectName(QStringLiteral("MacOSSessionsHeaderStrip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* h = new QHBoxLayout(this);
    // The extra pixel at the bottom makes room for the line paintEvent draws there.
    h->setContentsMargins(16, 10, 20, 11);
    h->setSpacing(16);
    h->addWidget(KvBackLink::dashboard(this));

    auto* total = new QWidget(this);
    auto* tv = new QVBoxLayout(total);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(2);
    tv->addWidget(stripLabel(QStringLiteral("SESSIONS"), stripCaption(), KvColor::inkSubtle, total));
    auto* figureLine = new QHBoxLayout;
    figureLine->setSpacing(6);
    // The dash stands for an unknown total, as opposed to a real 0.
    total_ = stripLabel(QStringLiteral("—"), stripFigure(), KvColor::ink, total);
    total_->setObjectName(QStringLiteral("sessionsTotal"));
    figureLine->addWidget(total_, 0, Qt::AlignBottom);
    figureLine->addWidget(stripLabel(QStringLiteral("TOTAL"), stripCaption(), KvColor::inkMuted, total), 0, Qt::AlignBottom);
    figureLine->addStretch(1);
    tv->addLayout(figureLine);
    h->addWidget(total);
    h->addWidget(new StripVerticalRule(this));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(18);
    matchChip_ = new StripCountChip(QStringLiteral("MATCHES"), KvColor::red, this);
    trainingChip_ = new StripCountChip(QStringLiteral("TRAINING"), KvColor::amber, this);
    chips->addWidget(matchChip_);
    chips->addWidget(trainingChip_);
    h->addLayout(chips);
    h->addStretch(1);

    search_ = new StripSearchField(this);
    search_->setObjectName(QStringLiteral("sessionsSearchField"));
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("SEARCH SESSIONS…"));
    search_->setText(searchText_);
    search_->setFont(KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 0.8}).font(textScale()));
    search_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // textEdited reports what the user types and not setText, so text set by the owner is not sent
    // back to it.
    connect(search_, &QLineEdit::textEdited, this, &MacOSSessionsHeaderStrip::searchEdited);
    h->addWidget(new StripSearchBox(search_, this), 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    using Tapped = void (MacOSSessionsHeaderStrip::*)();
    // This table and icons below are matched by index and the loop runs to 4, so a new action
    // needs an entry in both and a higher limit.
    const std::pair<const char*, Tapped> rows[] = {{"NEW", &MacOSSessionsHeaderStrip::newTapped},
                                                   {"IMPORT", &MacOSSessionsHeaderStrip::importTapped},
                                                   {"COMPARE", &MacOSSessionsHeaderStrip::compareTapped},
                                                   {"PLAYBACK", &MacOSSessionsHeaderStrip::playbackTapped}};
    const KvIcon icons[] = {DesktopIcons::add(), KvIcon::material(0xe9fc), KvIcon::material(0xe8d4), DesktopIcons::playCircle()};
    QList<KvButton*> actions;
    for (int i = 0; i < 4; ++i) {
        // The first entry, NEW, becomes the primary button.
        auto* b = stripActionButton(icons[i], QString::fromLatin1(rows[i].first), i == 0, this);
        connect(b, &KvButtonBase::tapped, this, rows[i].second);
        buttons->addWidget(b);
        actions << b;
    }
    h->addLayout(buttons);
    // The search field gives way first; when the actions still do not fit, they show their icons.
    new KvButtonFit(this, actions);
    setImportMissing(importMissing);

    // The value passed in is ignored, since refreshCounts reads the provider itself and serves
    // both this call and the first one below.
    listWatch_ = container_.listen(sessionProvider, [this](const AsyncValue<PaginatedSessions>&) { refreshCounts(); });
    // Shows a state that is already there without waiting for the next change.
    refreshCounts();
}

// The listener captures this, so it has to be closed before the strip is gone.
MacOSSessionsHeaderStrip::~MacOSSessionsHeaderStrip() { listWatch_.close(); }

void MacOSSessionsHeaderStrip::setSearchText(const QString& text) {
    // Both checks protect typing. If the owner repeats the old "a" while the field already holds
    // "ab", text equals searchText_ and the field keeps "ab". If it hands back "ab", the field
    // already matches, and skipping setText keeps the cursor in place.
    if (text != searchText_ && search_->text() != text) search_->setText(text);
    searchText_ = text;
}

QString MacOSSessionsHeaderStrip::totalText() const { return total_->text(); }

KvButtonBase* MacOSSessionsHeaderStrip::button(const QString& label) const {
    // Searches the children by object name and type, and gives null when no button has that label.
    // The type keeps the chips out, which are named by their captions too.
    return findChild<KvButtonBase*>(label);
}

// An empty reason makes the button active and removes the tooltip; otherwise it is inactive and
// the reason is its tooltip.
void MacOSSessionsHeaderStrip::setImportMissing(const QString& why) {
    KvButtonBase* import = button(QStringLiteral("IMPORT"));
    import->setActive(why.isEmpty());
    import->setToolTip(why);
}

void MacOSSessionsHeaderStrip::refreshCounts() {
    const AsyncValue<PaginatedSessions>& state = container_.read(sessionProvider);
    // An error counts as having no list, even if an earlier value is still held, so old counts are
    // not shown as current.
    const PaginatedSessions* list = state.hasError() ? nullptr : state.valueOrNull();
    // The backend's counts over all of the coach's sessions, not only the pages loaded.
    matches_ = list ? int(list->matchCount) : 0;
    training_ = list ? int(list->trainingCount) : 0;
    // Without a list the chips fall to 0 while the total shows the dash, which tells "not known"
    // from "no sessions".
    total_->setText(list ? QString::number(list->totalCount) : QStringLiteral("—"));
    // The casts rely on the constructor, which puts a StripCountChip in both members.
    static_cast<StripCountChip*>(matchChip_)->setCount(matches_);
    static_cast<StripCountChip*>(trainingChip_)->setCount(training_);
}

void MacOSSessionsHeaderStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    // Drawn after the fill, which would otherwise cover it.
    p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

} // namespace kv
