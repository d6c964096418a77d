/*
 * Paints the signed-in user's photo in a circle and keeps it in step with the user state. follow()
 * runs at construction and on each change of that state; when the avatar key differs, it drops the
 * old picture and its subscription and listens for the new one. The bytes that arrive are decoded
 * into picture_, and paintEvent() draws that or, while it is null, the placeholder. The optional
 * edit button is a child widget over the lower right corner.
 */
#include "app/pages/profile/components/profile_avatar.h"

#include "app/components/kv_tile_button.h"

#include "app/pages/profile/components/profile_glyphs.h"
#include "app/pages/profile/components/profile_photo.h"
#include "app/providers/auth_providers.h"
#include "app/providers/profile/profile_photo_controller.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "platform/base/task_guard.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtMath>

namespace kv {

namespace {

// The round edit button over an avatar's corner.
KvTileButton* profileAvatarEditButton(double size, double border, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("profileAvatarEdit"));
    b->setFixedSize(qRound(size), qRound(size));
    b->setToolTip(QStringLiteral("Edit profile image"));
    b->setAccessibleName(QStringLiteral("Edit profile image"));
    b->setPainter([border](QPainter& p, const KvTileButton& b) {
        // The pen is centred on the outline, so insetting by half its width keeps the whole stroke
        // inside the button.
        const QRectF r = QRectF(b.rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setPen(QPen(b.tokens().background, border));
        p.setBrush(b.tokens().accent);
        p.drawEllipse(r);
        paintKvIcon(p, QRectF(b.rect()), KvIcon::material(ProfileGlyphs::edit), 16, Qt::white);
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), b.width() / 2.0, b.tokens().ink);
    });
    return b;
}

} // namespace

ProfileAvatar::ProfileAvatar(ProviderContainer& container, double size, double editButtonSize, double borderWidth,
                             EditHandler onEdit, bool editable, QWidget* parent)
    : KvWidget(parent), container_(container), size_(size), buttonSize_(editButtonSize), border_(borderWidth) {
    setObjectName(QStringLiteral("ProfileAvatar"));
    // Runs before the edit button exists, so here the overhang in sizeHint() comes from
    // buttonSize_ alone. A read-only avatar given a button size reserves the same space.
    setFixedSize(sizeHint());
    if (editable) {
        setAccessibleName(QStringLiteral("Profile avatar with edit option"));
        editButton_ = profileAvatarEditButton(editButtonSize, borderWidth, this);
        ProviderContainer* c = &container_;
        connect(editButton_, &KvButtonBase::tapped, this, [this, c, onEdit = std::move(onEdit)] {
            if (onEdit) onEdit(this);
            else spawn(pickAndSaveProfilePhoto(this, c), "pickAndSaveProfilePhoto");
        });
    } else {
        setAccessibleName(QStringLiteral("Profile avatar"));
    }
    // The callback ignores the value passed and follow() reads the provider itself, so the first
    // load and later changes share one path.
    userWatch_ = container_.listen(userStateProvider, [this](const std::optional<UserModel>&) { follow(); });
    follow();
}

ProfileAvatar::~ProfileAvatar() = default;

QSize ProfileAvatar::sizeHint() const {
    // The edit button overhangs the circle by a tenth of its size.
    const int extra = editButton_ || buttonSize_ > 0 ? qCeil(buttonSize_ * 0.1) : 0;
    return QSize(qCeil(size_) + extra, qCeil(size_) + extra);
}

void ProfileAvatar::resizeEvent(QResizeEvent*) {
    if (!editButton_) return;
    // With the same numbers the button sits at round(100 + 3.2 - 32) = 71 on both axes and ends at
    // 103, inside the 104.
    const int at = qRound(size_ + buttonSize_ * 0.1 - buttonSize_);
    editButton_->move(at, at);
}

void ProfileAvatar::follow() {
    const std::optional<UserModel> user = container_.read(userStateProvider);
    const QString key = user && user->avatar_key ? *user->avatar_key : QString();
    // An unchanged key keeps its picture and its subscription, even one still loading. An empty
    // key has nothing to do once no picture is held, which covers a first call without a photo.
    if (key == key_ && (!key.isEmpty() || picture_.isNull())) return;
    key_ = key;
    // Cleared before the new picture arrives so the previous photo is not shown under another key.
    // Closing the old subscription stops a late result from overwriting the new one.
    picture_ = QPixmap();
    pictureWatch_.close();
    if (!key_.isEmpty()) {
        pictureWatch_ = container_.listen(
            avatarPictureProvider(key_),
            [this](const AsyncValue<QByteArray>& v) {
                QPixmap next;
                // A missing value or bytes that can't be decoded leave the pixmap null, which
                // brings back the placeholder.
                if (v.hasValue()) next.loadFromData(v.requireValue());
                picture_ = next;
                update();
            },
            true);
    }
    update();
}

void ProfileAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, size_, size_);
    QPainterPath clip;
    clip.addEllipse(circle);
    // The clip applies to the picture only; restore() lifts it before the ring is drawn.
    p.save();
    p.setClipPath(clip);
    if (!picture_.isNull()) {
        // Cropped to cover the circle.
        const QSizeF s = QSizeF(picture_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // A 200 by 100 picture in a circle of 80 scales to 160 by 80 and starts at x -40, so the
        // clip cuts 40 from each side.
        p.drawPixmap(QRectF(circle.center().x() - s.width() / 2, circle.center().y() - s.height() / 2, s.width(), s.height()),
                     picture_, QRectF(picture_.rect()));
    } else {
        // The placeholder picture: a white person on slate, the same in both themes.
        p.fillRect(circle, QColor(0x5b, 0x62, 0x70));
        paintKvIcon(p, circle, KvIcon::material(ProfileGlyphs::person), size_ * 0.6, Qt::white);
    }
    p.restore();
    if (border_ > 0) {
        QColor ring = tokens().lineStrong;
        ring.setAlphaF(0.3);
        p.setPen(QPen(ring, border_));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(border_ / 2, border_ / 2, -border_ / 2, -border_ / 2));
    }
}

} // namespace kv
