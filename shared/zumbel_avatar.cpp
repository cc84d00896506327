/*
 * Shows a round avatar and lets an editable one be replaced by the user. For display, loadUrl()
 * takes a web address as it is or has the backend turn a key into one; setResolved() then updates
 * the image view lying over the painted circle. A tap runs pickAndUpload(): choose a source, pick,
 * crop, upload, then load the new key. These coroutines can outlive the widget, so they test a
 * QPointer after waiting before they touch it. generation_ tells a current lookup from an outdated
 * one.
 */
#include "shared/zumbel_avatar.h"

#include "platform/backend/backend_client.h"
#include "platform/core/debug_log.h"
#include "platform/core/errors.h"
#include "platform/core/pause.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/spinner.h"
#include "platform/ui/window_host.h"
#include "shared/avatar_crop_dialog.h"
#include "shared/zumbel_fonts.h"
#include "shared/zumbel_theme.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace zumbel {

using platform::backend::BackendClient;
using platform::backend::OrderedJsonFields;
using platform::backend::PhotosAnswer;
using platform::core::debugLog;
using platform::core::errorText;
using platform::ui::KitIcons;
using platform::ui::WindowHost;

namespace {

// One set of functions serves all avatars. It is built on first use, and setMedia() replaces it
// through this reference.
ZumbelAvatar::Media &media()
{
    static ZumbelAvatar::Media m = ZumbelAvatar::defaultMedia();
    return m;
}

QCoro::Task<std::optional<QString>> pickWithFileDialog(QWidget *parent, ZumbelAvatar::Source)
{
    // The dialog belongs to the parent's window and can be destroyed with it during the wait; the
    // guarded pointer then reads null.
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.heic)"));
    // The dialog must survive its closing, because the selected files are read after finished;
    // deleteLater() below disposes of it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const int result = co_await std::move(finished);
    std::optional<QString> path;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().first();
    if (dialog)
        dialog->deleteLater();
    co_return path;
}

QCoro::Task<std::optional<QString>> cropWithDialog(QWidget *parent, QString path)
{
    auto *host = WindowHost::of(parent);
    // The crop dialog needs a window host; without one the answer is the same as for a cancelled
    // crop.
    if (!host)
        co_return std::nullopt;
    auto cropping = AvatarCropDialog::crop(host, path);
    auto cropped = co_await std::move(cropping);
    co_return cropped;
}

// The source sheet: two rows, each closing the sheet with its source.
QWidget *sourceSheet()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 0, 8, 16);
    column->setSpacing(0);
    const std::pair<ZumbelAvatar::Source, std::pair<const char *, const char *>> rows[] = {
        {ZumbelAvatar::Source::Camera, {"photo_camera", "Take Photo"}},
        {ZumbelAvatar::Source::Gallery, {"photo_library", "Choose from Gallery"}},
    };
    for (const auto &[source, row] : rows) {
        auto *button = new QPushButton(content);
        button->setIcon(KitIcons::icon(QLatin1String(row.first), 24, QColor(0x6B, 0x7C, 0x6D)));
        platform::ui::setButtonText(button, QLatin1String(row.second));
        button->setObjectName(source == ZumbelAvatar::Source::Camera ? QStringLiteral("avatarSourceCamera")
                                                                     : QStringLiteral("avatarSourceGallery"));
        button->setProperty("variant", QStringLiteral("sheetRow"));
        button->setIconSize(QSize(24, 24));
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 14px 16px; border-radius: 12px; "
                                             "background: transparent; font-size: 16px; font-weight: 500; }"));
        button->setCursor(Qt::PointingHandCursor);
        // The loop variable refers to the local table, which is gone by the time of a click, so
        // the lambda gets its own copy.
        const ZumbelAvatar::Source chosen = source;
        QObject::connect(button, &QPushButton::clicked, content, [content, chosen] {
            // The enclosing entry is looked up on the click, since the content is not yet in a
            // sheet while it is being built. The value must be a Source, the type pickAndUpload()
            // waits for.
            if (auto *entry = platform::ui::ModalEntry::enclosing(content))
                entry->closeWith(chosen);
        });
        column->addWidget(button);
    }
    return content;
}

// The camera badge of an editable avatar: a brand-green circle with a white
// border around a white camera symbol, over the picture.
class CameraBadge : public QWidget {
public:
    CameraBadge(double radius, QWidget *parent) : QWidget(parent), icon_(radius * 0.35)
    {
        setObjectName(QStringLiteral("avatarBadge"));
        // The symbol plus 4 of padding and 2 of border on each side: radius 40 gives a symbol of
        // 14 and a side of 26. The offset of 6 in paintEvent() is that same 4 + 2.
        const int side = qRound(icon_ + 2 * 4 + 2 * 2);
        setFixedSize(side, side);
        // Clicks pass through to the avatar, whose mouseReleaseEvent() handles them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect()));
        p.setBrush(ZumbelTheme::brandGreen());
        // Insetting the green circle by 2 leaves the white one visible as the border.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        KitIcons::paint(p, QRectF(6, 6, icon_, icon_), QStringLiteral("camera_alt"), Qt::white);
    }

private:
    double icon_;
};

} // namespace

void ZumbelAvatar::setMedia(Media m)
{
    media() = std::move(m);
}

ZumbelAvatar::Media ZumbelAvatar::defaultMedia()
{
    return {pickWithFileDialog, cropWithDialog};
}

ZumbelAvatar::ZumbelAvatar(std::optional<QString> avatarUrl, QString initials, double radius, bool editable,
                           std::optional<QString> type, std::optional<QString> targetId,
                           std::function<void()> onUploaded, QWidget *parent)
    : QWidget(parent), avatarUrl_(std::move(avatarUrl)), initials_(std::move(initials)), radius_(radius),
      editable_(editable), type_(std::move(type)), targetId_(std::move(targetId)), onUploaded_(std::move(onUploaded))
{
    setObjectName(QStringLiteral("zumbelAvatar"));
    // The size has to be fixed before the badge is placed, as its position comes from width() and
    // height(). With radius 40 the avatar is 80 wide and the badge of 26 sits at 54, 54.
    setFixedSize(sizeHint());
    if (editable_) {
        setCursor(Qt::PointingHandCursor);
        badge_ = new CameraBadge(radius_, this);
        badge_->move(width() - badge_->width(), height() - badge_->height());
    }
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on without
    // anyone awaiting it.
    loadUrl();
}

QSize ZumbelAvatar::sizeHint() const
{
    const int side = qRound(radius_ * 2);
    return {side, side};
}

void ZumbelAvatar::setAvatarUrl(std::optional<QString> avatarUrl)
{
    // No reference and an empty one count as equal, so switching between them loads nothing.
    if (avatarUrl.value_or(QString()) == avatarUrl_.value_or(QString()))
        return;
    avatarUrl_ = std::move(avatarUrl);
    loadUrl();
}

void ZumbelAvatar::setInitials(const QString &initials)
{
    initials_ = initials;
    update();
}

QCoro::Task<void> ZumbelAvatar::loadUrl()
{
    // Every call takes a new number, also when no request follows. If a key is being looked up as
    // number 1 and a web address arrives as number 2, the late answer for the key no longer
    // matches and is ignored.
    const quint64 generation = ++generation_;
    const QString reference = avatarUrl_.value_or(QString());
    if (reference.isEmpty()) {
        // Nothing to show but the initials; never the previous person's picture.
        setResolved(std::nullopt);
        co_return;
    }
    if (reference.startsWith(QLatin1String("http"))) {
        setResolved(reference);
        co_return;
    }
    auto resolving = loadUrlForKey(reference, generation);
    co_await std::move(resolving);
}

// Asks the backend for the address behind a key. The key is taken by value because the coroutine
// suspends. Failures derived from std::exception are logged here and do not reach the caller, and
// a status other than 200 leaves the shown picture as it was.
QCoro::Task<void> ZumbelAvatar::loadUrlForKey(QString key, quint64 generation)
{
    QPointer<ZumbelAvatar> self(this);
    try {
        OrderedJsonFields fields{{QStringLiteral("action"), QStringLiteral("avatar_url")},
                                 {QStringLiteral("key"), key},
                                 {QStringLiteral("user_token"), QString()}};
        auto call = BackendClient::instance().callPhotos(std::move(fields));
        const PhotosAnswer answer = co_await std::move(call);
        if (answer.status != 200)
            co_return;
        const QJsonValue url = answer.object.value(QStringLiteral("url"));
        // A null or missing address is a valid answer and leads back to the initials; any other
        // type is treated as a malformed answer.
        if (!url.isString() && !url.isNull() && !url.isUndefined())
            throw platform::core::DecodeError(QStringLiteral("url"), QStringLiteral("not a text"));
        if (self && self->generation_ == generation)
            self->setResolved(url.isString() ? std::optional<QString>(url.toString()) : std::nullopt);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Avatar URL error: ") + errorText(error));
    }
}

// Runs the whole replacement, from the source sheet to the closing message. Nothing happens unless
// the avatar is editable, has both a type and a target, and is not uploading already. Cancelling
// the sheet, the picker or the crop ends it silently, since nothing has been sent yet.
QCoro::Task<void> ZumbelAvatar::pickAndUpload()
{
    if (!editable_ || !type_ || !targetId_ || uploading_)
        co_return;
    QPointer<ZumbelAvatar> self(this);
    // The copy keeps one run on the same pair of functions even if setMedia() is called while it
    // waits.
    const Media m = media();
    WindowHost *host = WindowHost::of(this);
    if (!host)
        co_return;
    platform::ui::SheetOptions options;
    auto asking = platform::ui::ModalSheet::show<Source>(host, sourceSheet(), options);
    const std::optional<Source> source = co_await std::move(asking);
    if (!source || !self)
        co_return;
    auto picking = m.pickImage(this, *source);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked || !self)
        co_return;
    auto cropping = m.cropImage(this, *picked);
    const std::optional<QString> cropped = co_await std::move(cropping);
    if (!cropped || !self)
        co_return;
    // A second tap from here on starts nothing.
    setUploading(true);
    // Copies, because the avatar may be destroyed during the upload while these are still needed;
    // the callback runs even then.
    const QString type = *type_;
    const QString targetId = *targetId_;
    const std::function<void()> onUploaded = onUploaded_;
    bool failed = false;
    try {
        QFile file(*cropped);
        // Throwing leads to the same handler as a failed request, so the user gets the same
        // message.
        if (!file.open(QIODevice::ReadOnly))
            throw platform::core::ZumbelError(QStringLiteral("cannot read ") + *cropped + QStringLiteral(": ") +
                                              file.errorString());
        const QByteArray bytes = file.readAll();
        file.close();
        // The bytes are in memory now, so the file goes before the request and is not left behind
        // if that fails. A cropImage function given to setMedia() must therefore return a file
        // that may be deleted.
        QFile::remove(*cropped);
        OrderedJsonFields fields{{QStringLiteral("action"), QStringLiteral("avatar_upload")},
                                 {QStringLiteral("file_base64"), QString::fromLatin1(bytes.toBase64())},
                                 {QStringLiteral("type"), type},
                                 {QStringLiteral("target_id"), targetId},
                                 {QStringLiteral("user_token"), QString()}};
        auto call = BackendClient::instance().callPhotos(std::move(fields));
        const PhotosAnswer answer = co_await std::move(call);
        const QJsonValue key = answer.object.value(QStringLiteral("r2_key"));
        // Only a key of the wrong type is malformed. A null or missing key goes on to the refusal
        // branch below.
        if (answer.status == 200 && !key.isString() && !key.isNull() && !key.isUndefined())
            throw platform::core::DecodeError(QStringLiteral("r2_key"), QStringLiteral("not a text"));
        if (answer.status == 200 && answer.object.value(QStringLiteral("success")) == QJsonValue(true) &&
            key.isString()) {
            auto pause = platform::core::pauseFor(std::chrono::milliseconds(300));
            co_await std::move(pause);
            if (self) {
                // Passing the current number without raising it lets a setAvatarUrl() made during
                // this lookup win over the uploaded picture.
                auto resolving = self->loadUrlForKey(key.toString(), self->generation_);
                co_await std::move(resolving);
            }
            if (onUploaded)
                onUploaded();
            // The callback may have destroyed the avatar, so the pointer is tested again.
            if (self)
                self->showMessage(QStringLiteral("Profile photo updated"), std::nullopt);
        } else {
            // A refusal, or an answer without success, is a failed upload too.
            debugLog(QStringLiteral("Avatar upload failed: ") + QString::fromUtf8(answer.body));
            failed = true;
        }
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Avatar upload error: ") + errorText(error));
        failed = true;
    }
    // Success and failure meet here, so uploading_ is cleared on both paths; otherwise the avatar
    // would refuse every later tap.
    if (self) {
        if (failed)
            self->showMessage(QStringLiteral("Failed to upload photo"), QColor(0xE7, 0x9A, 0x9A));
        self->setUploading(false);
    }
}

void ZumbelAvatar::setResolved(std::optional<QString> url)
{
    resolved_ = std::move(url);
    showChildren();
    update();
}

void ZumbelAvatar::setUploading(bool uploading)
{
    uploading_ = uploading;
    showChildren();
    update();
}

// The picture under the ring, the camera badge above both.
void ZumbelAvatar::showChildren()
{
    // The view is created for the first address and reused after that. When the address is cleared
    // it is emptied and hidden, not deleted.
    if (resolved_ && !image_) {
        image_ = new platform::ui::NetworkImageView(this);
        image_->setShape(platform::ui::NetworkImageView::Shape::Circle);
        image_->setPlaceholderColor(QColor(Qt::transparent));
        image_->setBrokenMarkVisible(false);
        image_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A new child is stacked on top, which would cover the badge made in the constructor.
        image_->lower();
        placeChildren();
    }
    if (image_) {
        image_->setUrl(resolved_ ? QUrl(*resolved_) : QUrl());
        image_->setVisible(resolved_.has_value());
    }
    // The ring stands in for a missing picture; an upload over an existing picture keeps that
    // picture and shows no ring.
    const bool spinning = uploading_ && !resolved_;
    if (spinning && !ring_) {
        ring_ = new platform::ui::Spinner(this, qRound(radius_ * 0.8), 2);
        ring_->setColor(ZumbelTheme::brandGreen());
        placeChildren();
        // The ring was created after the badge and would otherwise lie above it.
        if (badge_)
            badge_->raise();
    }
    if (ring_)
        ring_->setVisible(spinning);
}

void ZumbelAvatar::showMessage(const QString &text, std::optional<QColor> background)
{
    // Outside a window host the message is dropped silently.
    if (auto *host = WindowHost::of(this)) {
        platform::ui::MessageBarRequest request;
        request.text = text;
        request.background = background;
        host->showMessage(request);
    }
}

void ZumbelAvatar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void ZumbelAvatar::placeChildren()
{
    if (image_)
        image_->setGeometry(0, 0, qRound(radius_ * 2), qRound(radius_ * 2));
    if (ring_) {
        const int ring = qRound(radius_ * 0.8);
        ring_->setDiameter(ring);
        // Centres the ring: radius 40 gives a diameter of 32 and a corner at 40 - 16 = 24.
        ring_->move(qRound(radius_ - ring / 2.0), qRound(radius_ - ring / 2.0));
    }
}

// Paints a faintly tinted brand circle at the painter's origin, with the initials centred in it
// unless they are empty. Saving and restoring leaves the caller's painter settings untouched.
void ZumbelAvatar::paintPlaceholder(QPainter &p, double radius, const QString &initials)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor brand = ZumbelTheme::brandGreen();
    QColor tint = brand;
    tint.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    const QRectF circle(0, 0, radius * 2, radius * 2);
    p.drawEllipse(circle);
    if (!initials.isEmpty()) {
        // Radius 40 gives a size of 22; the lower bound of 1 keeps a tiny radius from asking for
        // size 0.
        p.setFont(ZumbelFonts::font(qMax(1, qRound(radius * 0.55)), 700));
        p.setPen(brand);
        p.drawText(circle, Qt::AlignCenter, initials);
    }
    p.restore();
}

void ZumbelAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The initials give way to the picture or the ring, while the tinted circle is painted in
    // every state.
    paintPlaceholder(p, radius_, !resolved_ && !uploading_ ? initials_ : QString());
}

void ZumbelAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    // Testing the position lets the user back out by moving off the avatar before letting go. The
    // circle's square corners count as inside.
    if (event->button() == Qt::LeftButton && editable_ && rect().contains(event->position().toPoint()))
        pickAndUpload();
}

} // namespace zumbel

#include "moc_zumbel_avatar.cpp"
