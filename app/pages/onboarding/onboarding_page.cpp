/*
 * Shows the introduction as full-size pages that slide sideways above a footer with dots, a Next
 * box and a main button, and draws the cards for choosing a role. Swipes, arrow keys, dots and
 * Next all go through swipeTo to animateTo, which sets the target page and lets an animation move
 * offset_ towards it; layoutPages places the pages from that offset. The main button keeps its own
 * step in currentStepProvider: a first press jumps to the end, and a press at the last step
 * navigates away. RoleCard works on its own, with a tap callback and a sheet that shows its
 * description.
 */
#include "app/pages/onboarding/onboarding_page.h"

#include "app/config/route_paths.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace kv {

namespace {

// One slot shared by all OnboardingPageView objects, replaced through setFirstTimeReader. Until
// then the answer is false, which sends pressButton to profileAbout.
OnboardingPageView::FirstTimeReader& onboardingFirstTimeSlot() {
    static OnboardingPageView::FirstTimeReader reader = [](ProviderContainer&) { return false; };
    return reader;
}

// Changes just the values that are given; an empty optional leaves the style's own size or weight.
TextStyle onboardingWith(TextStyle s, std::optional<double> size, std::optional<int> weight) {
    if (size) s.fontSize = size;
    if (weight) s.fontWeight = weight;
    return s;
}

// The picture of an introduction page, drawn when no image file is bundled: one scene per page
// (pitch and runs, a pod and its signal, metric bars, the load curve, the finish flag).
void paintOnboardingScene(QPainter& p, const QRectF& r, int index) {
    QLinearGradient field(r.topLeft(), r.bottomRight());
    field.setColorAt(0, argb(0xFF1F3B2D));
    field.setColorAt(1, argb(0xFF0E1A14));
    p.fillRect(r, field);
    const QColor chalk = withOpacity(Qt::white, 0.35);
    const QColor red = argb(0xFFFF4A3D), teal = argb(0xFF00FFD9), amber = argb(0xFFF9B43C), green = argb(0xFF3CD39E);
    // A tenth of the shorter side, so most shapes scale with the page: 400 by 800 gives 40.
    const double u = std::min(r.width(), r.height()) / 10.0;
    // The scene is centred at 38% of the height, above the lower part where the title and text are
    // drawn.
    const QPointF c(r.center().x(), r.top() + r.height() * 0.38);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(chalk, 2));
    // The pitch markings behind every scene.
    p.drawRect(r.adjusted(u * 0.6, u * 0.6, -u * 0.6, -u * 0.6));
    p.drawLine(QPointF(r.center().x(), r.top() + u * 0.6), QPointF(r.center().x(), r.bottom() - u * 0.6));
    p.drawEllipse(r.center(), u * 1.4, u * 1.4);
    switch (index) {
    case 0: { // runs traced across the pitch
        const QColor tones[] = {red, teal, amber};
        // The index shifts the ends and control points, which keeps the three runs apart.
        for (int i = 0; i < 3; ++i) {
            QPainterPath run(QPointF(r.left() + u * (1.5 + i), r.bottom() - u * (2 + i)));
            run.cubicTo(QPointF(c.x() - u * 2, c.y() + u * (2 - i)), QPointF(c.x() + u, c.y() - u * (1 + i)),
                        QPointF(r.right() - u * (1.5 + i), r.top() + u * (2 + i * 0.6)));
            p.setPen(QPen(tones[i], 4, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(run);
            p.setPen(Qt::NoPen);
            p.setBrush(tones[i]);
            p.drawEllipse(run.pointAtPercent(1), u * 0.3, u * 0.3);
            // The brush was set for the end dot. Left on, it would fill the next run's path as an
            // area.
            p.setBrush(Qt::NoBrush);
        }
        break;
    }
    case 1: { // a pod sending its signal
        const QRectF pod(c.x() - u * 0.9, c.y() - u * 1.3, u * 1.8, u * 2.6);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(argb(0xFF23282E));
        p.drawRoundedRect(pod, u * 0.4, u * 0.4);
        p.setBrush(red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(pod.center().x(), pod.top() + u * 0.6), u * 0.22, u * 0.22);
        p.setBrush(Qt::NoBrush);
        // The radii are 2, 3 and 4 units, and the opacity falls from 0.78 to 0.56 and 0.34 as the
        // signal spreads.
        for (int i = 1; i <= 3; ++i) {
            p.setPen(QPen(withOpacity(teal, 1.0 - i * 0.22), 4, Qt::SolidLine, Qt::RoundCap));
            const QRectF arc(c.x() - u * (1 + i), c.y() - u * (1 + i), u * 2 * (1 + i), u * 2 * (1 + i));
            // QPainter counts angles in sixteenths of a degree. The arc runs from 30 to 150
            // degrees, centred over the top of the pod.
            p.drawArc(arc, 30 * 16, 120 * 16);
        }
        break;
    }
    case 2: { // metric bars
        const double heights[] = {0.35, 0.6, 0.45, 0.8, 0.55, 0.95};
        // Bars stand 1.5 widths apart from 20% of the page width on, so the sixth begins at 80%
        // and ends at 88%.
        const double bw = r.width() * 0.08, base = r.top() + r.height() * 0.62;
        for (int i = 0; i < 6; ++i) {
            const double h = heights[i] * r.height() * 0.42;
            p.setPen(Qt::NoPen);
            // The last bar is red; before it, pale and full teal alternate.
            p.setBrush(i == 5 ? red : i % 2 ? teal : withOpacity(teal, 0.6));
            p.drawRoundedRect(QRectF(r.left() + r.width() * 0.2 + i * bw * 1.5, base - h, bw, h), 4, 4);
        }
        break;
    }
    case 3: { // the acute : chronic curve inside its safe band
        const double top = r.top() + r.height() * 0.18, bottom = r.top() + r.height() * 0.62;
        // The band covers 30% to 65% of the plot's height, measured from its top.
        p.fillRect(QRectF(r.left() + u, top + (bottom - top) * 0.3, r.width() - 2 * u, (bottom - top) * 0.35), withOpacity(green, 0.25));
        QPainterPath curve(QPointF(r.left() + u, bottom));
        for (int i = 1; i <= 8; ++i) {
            const double x = r.left() + u + i * (r.width() - 2 * u) / 8;
            // The curve swings by up to 0.35 around the middle of the plot. From step 6 the swing
            // shrinks to 0.14, so the points stay between 0.36 and 0.64 and therefore inside the
            // band.
            const double y = top + (bottom - top) * (0.5 + 0.35 * std::sin(i * 1.3) * (i < 6 ? 1 : 0.4));
            curve.lineTo(QPointF(x, y));
        }
        p.setPen(QPen(amber, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(curve);
        break;
    }
    // Takes index 4 and whatever else has no scene above.
    default: { // the flag at the finish
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() - u, c.y() + u * 2), QPointF(c.x() - u, c.y() - u * 2));
        QPainterPath flag(QPointF(c.x() - u, c.y() - u * 2));
        flag.cubicTo(QPointF(c.x(), c.y() - u * 2.6), QPointF(c.x() + u, c.y() - u * 1.4), QPointF(c.x() + u * 2, c.y() - u * 2));
        flag.lineTo(QPointF(c.x() + u * 2, c.y() - u * 0.6));
        flag.cubicTo(QPointF(c.x() + u, c.y()), QPointF(c.x(), c.y() - u * 1.2), QPointF(c.x() - u, c.y() - u * 0.6));
        // Closes the cloth along the pole, from 0.6 units above the centre back up to 2.
        flag.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawPath(flag);
        break;
    }
    }
}

} // namespace

// The step the main button goes by. It is separate from page_, which swipes, arrow keys and dots
// change without touching this value.
const NotifierProvider<CurrentStepNotifier> currentStepProvider;

// ---- OnboardingInfo -------------------------------------------------------------------------

OnboardingInfo::OnboardingInfo(const OnboardingPage& page, int index, QWidget* parent) : KvWidget(parent), page_(page), index_(index) {
    setObjectName(QStringLiteral("OnboardingInfo"));
    // The pages cover the pager, so without this they would take the presses that
    // OnboardingPageView needs to recognise a swipe.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OnboardingInfo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An image that cannot be loaded gives a null pixmap, and the painted scene takes its place.
    const QPixmap picture(page_.image);
    if (!picture.isNull()) {
        // Fills the page and lets the excess hang over evenly: a 1000 by 500 picture on a 400 by
        // 800 page becomes 1600 by 800 and starts at x = -600.
        const QSize scaled = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), picture);
    } else {
        paintOnboardingScene(p, QRectF(rect()), index_);
    }
    // The veil darkens the lower part only, where the text sits.
    QLinearGradient veil(0, 0, 0, height());
    veil.setColorAt(0, withOpacity(Qt::black, 0.1));
    veil.setColorAt(0.5, withOpacity(Qt::black, 0.25));
    veil.setColorAt(1, withOpacity(Qt::black, 0.8));
    p.fillRect(rect(), veil);
    const double margin = 32;
    const double w = width() - 2 * margin;
    const TextStyle titleStyle = KorvaneTypography::displayMedium();
    const TextStyle textStyle = KorvaneTypography::titleMedium(withOpacity(Qt::white, 0.7));
    // Both texts are measured first because they are stacked upwards from the bottom margin. On a
    // page 800 high, a text of 48 starts at 720 and a title of 40 above it at 676.
    const QSizeF textSize = KvText::measure(textStyle, page_.text, w, {.maxLines = 0});
    const QSizeF titleSize = KvText::measure(titleStyle, page_.title, w, {.maxLines = 0});
    const double textTop = height() - margin - textSize.height();
    const double titleTop = textTop - 4 - titleSize.height();
    p.setPen(Qt::white);
    KvText::draw(p, QRectF(margin, titleTop, w, titleSize.height()), titleStyle, page_.title, {.maxLines = 0});
    p.setPen(withOpacity(Qt::white, 0.7));
    KvText::draw(p, QRectF(margin, textTop, w, textSize.height()), textStyle, page_.text, {.maxLines = 0});
}

// ---- OnboardingPageView ---------------------------------------------------------------------

OnboardingPageView::OnboardingPageView(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), pages_(UserModel::onboardingPages()) {
    setObjectName(QStringLiteral("OnboardingPage"));
    setFocusPolicy(Qt::StrongFocus);
    // The pages are children of this widget, which deletes them. Their order matches pages_, and
    // the index also selects the painted scene.
    for (size_t i = 0; i < pages_.size(); ++i) infos_ << new OnboardingInfo(pages_[i], int(i), this);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(300);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    // offset_ is the position in pages and may lie between two of them, so each step of the
    // animation lays the pages out again.
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        offset_ = v.toDouble();
        layoutPages();
    });
    // The button's label depends on the step, so a change repaints the footer. The subscription is
    // kept in step_ for as long as the view should hear of it.
    step_ = container_.listen(currentStepProvider, [this](const int&) { update(); });
}

OnboardingPageView::~OnboardingPageView() = default;

// Replaces the reader for every view, not just one. It must hold a callable function, since
// pressButton calls it without a check.
void OnboardingPageView::setFirstTimeReader(FirstTimeReader reader) { onboardingFirstTimeSlot() = std::move(reader); }

QString OnboardingPageView::buttonLabel() const {
    // Follows the provider's step and not page_.
    return container_.read(currentStepProvider) == pageCount() - 1 ? QStringLiteral("Continue") : QStringLiteral("Skip to end");
}

// With five pages and the step at 0, the first press slides to page 4 and sets the step to 4; the
// next press finds the last step and navigates.
void OnboardingPageView::pressButton() {
    const int n = pageCount();
    if (container_.read(currentStepProvider) < n - 1) {
        animateTo(n - 1);
        container_.notifier(currentStepProvider).set(n - 1);
        return;
    }
    // The reader is asked at the moment of the press, so the destination follows the state at that
    // time.
    if (onboardingFirstTimeSlot()(container_)) navigation_.push(paths::profileAddRole());
    else navigation_.go(paths::profileAbout());
}

// Callers may ask for one page too far: Left on the first page asks for -1 and gets 0. There must
// be at least one page, as std::clamp needs its upper bound to be no lower than the lower one.
void OnboardingPageView::swipeTo(int page) { animateTo(std::clamp(page, 0, pageCount() - 1)); }

// page_ takes the target at once while offset_ catches up, so the dots and Next already match the
// new page during the slide. Starting from the current offset_ lets a slide interrupted at 0.4 go
// on from there without a jump.
void OnboardingPageView::animateTo(int page) {
    page_ = page;
    slide_->stop();
    slide_->setStartValue(offset_);
    slide_->setEndValue(double(page));
    // A hidden view has no slide to show and goes straight to the final position.
    if (isVisible()) {
        slide_->start();
    } else {
        offset_ = page;
        layoutPages();
    }
    update();
}

// In a tablet window the pager is at most 720 wide and centred, so a width of 1000 leaves 140 on
// either side. The 88 below it are the footer.
QRectF OnboardingPageView::pagerRect() const {
    const bool limited = isTabletWindow(this);
    const double w = limited ? std::min<double>(width(), 720) : width();
    return QRectF((width() - w) / 2, 0, w, height() - 88);
}

// A gap of 20 above, 48 of button and 20 below add up to the footer's 88.
QRectF OnboardingPageView::buttonRect() const {
    const QRectF pager = pagerRect();
    return QRectF(pager.right() - 24 - 140, pager.bottom() + 20, 140, 48);
}

// Placed from the main button, 12 to its left, so the two move together.
QRectF OnboardingPageView::nextRect() const {
    const QRectF button = buttonRect();
    return QRectF(button.left() - 12 - 110, button.top(), 110, button.height());
}

bool OnboardingPageView::hasNext() const { return page_ < pageCount() - 1; }

void OnboardingPageView::next() {
    if (hasNext()) swipeTo(page_ + 1);
}

// The current dot is 22 wide, the others 8, with gaps of 8, so the place of a dot depends on
// page_. With page 1 current, dot 2 starts at 24 + 16 + 30 = 70 from the pager's left edge.
QRectF OnboardingPageView::dotRect(int index) const {
    const QRectF pager = pagerRect();
    const double y = pager.bottom() + 44;
    double x = pager.left() + 24;
    for (int j = 0; j < index; ++j) x += (j == page_ ? 22 : 8) + 8;
    return QRectF(x, y - 4, index == page_ ? 22 : 8, 8);
}

void OnboardingPageView::layoutPages() {
    const QRectF pager = pagerRect();
    for (int i = 0; i < infos_.size(); ++i) {
        // At offset 0.25, page 0 stands a quarter of the pager's width to the left and page 1
        // three quarters to the right.
        const double x = pager.left() + (i - offset_) * pager.width();
        infos_[i]->setGeometry(QRectF(x, pager.top(), pager.width(), pager.height()).toRect());
        // A page a full width or more away is hidden, which leaves at most two on show during a
        // slide.
        infos_[i]->setVisible(std::abs(i - offset_) < 1.0);
    }
    update();
}

void OnboardingPageView::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    // The pages' geometry comes from the window size, so it is worked out again; offset_ stays as
    // it is.
    layoutPages();
}

void OnboardingPageView::paintBody(QPainter& p, const KvTokens& t) {
    p.fillRect(rect(), t.background);
    // Page dots at the left of the footer.
    for (int i = 0; i < pageCount(); ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i == page_ ? t.accent : withOpacity(t.inkSubtle, 0.5));
        p.drawRoundedRect(dotRect(i), 4, 4);
    }
    // On the last page Next is neither drawn nor clickable, as mouseReleaseEvent makes the same
    // test.
    if (hasNext()) {
        const QRectF nextBox = nextRect();
        KvPaint::box(p, nextBox, 6, Qt::transparent, t.lineStrong);
        p.setPen(t.ink);
        KvText::draw(p, nextBox, onboardingWith(KvTheme::sansStyle(), 15, 700), QStringLiteral("Next  →"),
                     {.alignment = Qt::AlignCenter, .textScale = textScale()});
    }
    const QRectF button = buttonRect();
    KvPaint::box(p, button, 6, t.accent);
    p.setPen(t.onFill(t.accent));
    TextStyle label = onboardingWith(KvTheme::sansStyle(), 15, 700);
    KvText::draw(p, button, label, buttonLabel(), {.alignment = Qt::AlignCenter, .textScale = textScale()});
    if (hasFocus()) KvPaint::focusRing(p, button, 6, t.focus);
}

void OnboardingPageView::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // The arrow keys turn the pages from the start.
    setFocus(Qt::OtherFocusReason);
}

void OnboardingPageView::mousePressEvent(QMouseEvent* e) { pressAt_ = e->position(); }

void OnboardingPageView::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    // A swipe starts in the pager and moves more than 60 pixels sideways; moving left turns
    // forward. It is tested first, so a drag that ends over a button still turns the page and does
    // not press it.
    if (pressAt_ && std::abs(at.x() - pressAt_->x()) > 60 && pagerRect().contains(*pressAt_)) {
        swipeTo(page_ + (at.x() < pressAt_->x() ? 1 : -1));
    } else if (buttonRect().contains(at)) {
        pressButton();
    } else if (hasNext() && nextRect().contains(at)) {
        next();
    } else {
        // Each dot's target is grown by 6 at the sides and 12 above and below, so a small dot
        // answers within 20 by 32. Neighbouring targets overlap by 4, and there the lower index
        // wins.
        for (int i = 0; i < pageCount(); ++i)
            if (dotRect(i).adjusted(-6, -12, 6, 12).contains(at)) {
                swipeTo(i);
                break;
            }
    }
    // A later release must not be measured against this press.
    pressAt_.reset();
}

void OnboardingPageView::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Right: swipeTo(page_ + 1); return;
    case Qt::Key_Left: swipeTo(page_ - 1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: pressButton(); return;
    // Keys not used here go on to the base class.
    default: KvWidget::keyPressEvent(e);
    }
}

// ---- RoleCard -------------------------------------------------------------------------------

RoleCard::RoleCard(const QString& title, const QString& description, std::function<void()> onTap, const QColor& color,
                   const KvIcon& icon, QWidget* parent)
    : KvTapWidget(parent), title_(title), description_(description), onTap_(std::move(onTap)), color_(color), icon_(icon) {
    setObjectName(QStringLiteral("RoleCard"));
    setFocusPolicy(Qt::TabFocus);
    // A card without a callback is not clickable as a whole.
    setClickable(bool(onTap_));
    setAccessibleName(title);
    // Part 0 is the info button, as partAt numbers it; the arrow, part 1, has no action in this
    // handler.
    connect(this, &KvButtonBase::partTapped, this, [this](int part) {
        if (part == 0) showDescription();
    });
    connect(this, &KvButtonBase::clicked, this, [this] {
        if (onTap_) onTap_();
    });
}

// Gives 0 for the info button, 1 for the arrow and -1 for the rest of the card.
int RoleCard::partAt(const QPoint& pos) const {
    if (infoButtonRect().contains(pos)) return 0;
    return arrowButtonRect().contains(pos) ? 1 : -1;
}

// Painting and hit testing share these rectangles, so an icon and the area that answers for it
// stay together. Both follow the card's size.
QRect RoleCard::infoButtonRect() const { return QRect(8, height() - 48, 40, 40); }
QRect RoleCard::arrowButtonRect() const { return QRect(width() - 48, 8, 40, 40); }

void RoleCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, rect(), 8, color_);
    const double mid = height() / 2.0;
    // The icon's box ends at the middle of the card and the title starts 4 below it.
    paintKvIcon(p, QRectF(0, mid - 56, width(), 56), icon_, 48, Qt::white);
    p.setPen(Qt::white);
    TextStyle title = KorvaneTypography::displayMedium();
    title.fontWeight = 700;
    // A card 200 high gets a size of 40; from 225 on it stays at 45.
    title.fontSize = std::min(45.0, height() / 5.0);
    KvText::draw(p, QRectF(12, mid + 4, width() - 24, height() / 3.0), title, title_,
                 {.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true});
    paintKvIcon(p, infoButtonRect(), KvIcon::material(MaterialIcons::info), 24, Qt::white);
    paintKvIcon(p, arrowButtonRect(), KvIcon::material(char32_t(0xeaaa)), 24, Qt::white);
    if (hasFocus()) KvPaint::focusRing(p, rect(), 8, Qt::white);
}

void RoleCard::showDescription() {
    // The builder captures its own copy of the text, so it does not depend on the card's member
    // when it runs.
    const QString text = description_;
    auto build = [text]() -> QWidget* {
        auto* sheet = new QWidget();
        sheet->setObjectName(QStringLiteral("RoleSelectCustomBottomSheet"));
        auto* v = new QVBoxLayout(sheet);
        v->setContentsMargins(24, 24, 24, 24);
        auto* label = new KvLabel(text, KorvaneTypography::bodyMedium(QColor()), KvColor::ink, sheet);
        label->setMaxLines(0);
        v->addWidget(label);
        return sheet;
    };
    // The task is passed as a parameter and so moves into the coroutine's frame. A capture would
    // be lost with the temporary lambda while the sheet is still open. The sheet's result is not
    // used.
    spawn([](QCoro::Task<std::optional<int>> t) -> QCoro::Task<void> { co_await std::move(t); }(showAdaptiveSheet<int>(this, build)),
          "RoleCard.showDescription");
}

} // namespace kv
