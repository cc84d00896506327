// The round picture of a person: the picture when there is one, the initials
// otherwise. An editable avatar also replaces the picture: pick a file, crop
// it square, upload it through the photos function.
#pragma once

#include "platform/ui/network_image_view.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

namespace zumbel::platform::ui {
class Spinner;
}

namespace zumbel {

class ZumbelAvatar : public QWidget {
    Q_OBJECT
public:
    enum class Source { Camera, Gallery };

    // The desktop's picture sources. Both rows of the source sheet open the
    // file dialog (there is no camera capture here); tests replace them.
    struct Media {
        std::function<QCoro::Task<std::optional<QString>>(QWidget *parent, Source source)> pickImage;
        std::function<QCoro::Task<std::optional<QString>>(QWidget *parent, QString path)> cropImage;
    };
    static void setMedia(Media media);
    static Media defaultMedia();

    ZumbelAvatar(std::optional<QString> avatarUrl, QString initials, double radius, bool editable = false,
                 std::optional<QString> type = std::nullopt, std::optional<QString> targetId = std::nullopt,
                 std::function<void()> onUploaded = {}, QWidget *parent = nullptr);

    // A reference that differs as text is resolved again; an empty one shows
    // the initials.
    void setAvatarUrl(std::optional<QString> avatarUrl);
    void setInitials(const QString &initials);
    std::optional<QString> avatarUrl() const { return avatarUrl_; }
    std::optional<QString> resolvedUrl() const { return resolved_; }
    bool isUploading() const { return uploading_; }
    double radius() const { return radius_; }
    // Null until a picture is first shown.
    platform::ui::NetworkImageView *imageView() const { return image_; }

    // The upload flow that a tap on an editable avatar starts.
    QCoro::Task<void> pickAndUpload();

    QSize sizeHint() const override;

    // What an avatar without a picture shows, at the painter's origin: the
    // tinted circle, with the initials unless they are empty. For lists that
    // paint their avatars instead of making a widget for each.
    static void paintPlaceholder(QPainter &p, double radius, const QString &initials);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> loadUrl();
    QCoro::Task<void> loadUrlForKey(QString key, quint64 generation);
    void setResolved(std::optional<QString> url);
    void setUploading(bool uploading);
    void showMessage(const QString &text, std::optional<QColor> background);
    void showChildren();
    void placeChildren();

    std::optional<QString> avatarUrl_;
    QString initials_;
    double radius_;
    bool editable_;
    std::optional<QString> type_;
    std::optional<QString> targetId_;
    std::function<void()> onUploaded_;
    std::optional<QString> resolved_;
    bool uploading_ = false;
    // Bumped with every new reference, so a late answer for an old one is dropped.
    quint64 generation_ = 0;
    // Made on first use: most avatars only ever show their initials, and a
    // list of them should not build and style two hidden widgets each.
    platform::ui::NetworkImageView *image_ = nullptr;
    platform::ui::Spinner *ring_ = nullptr;
    QWidget *badge_ = nullptr;
};

} // namespace zumbel
