// The form for a new announcement: title, message, optional photos, urgency
// and the audience (the whole school or one class). "Send" uploads the photos
// one after another, creates the announcement and closes the form.
#pragma once

#include "app/data/repositories/device_ids.h"
#include "platform/state/state.h"
#include "platform/ui/widget_action.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace zumbel {

class PhotoRepository;

namespace platform::ui {
class AutoGrowTextEdit;
class BusyButton;
class ImagePicker;
class SwitchRow;
class ThumbnailStrip;
} // namespace platform::ui

class CreateAnnouncementScreen : public QWidget {
    Q_OBJECT
public:
    // classId none: the audience may be chosen; a class locks it.
    CreateAnnouncementScreen(platform::state::ProviderContainer &container, std::optional<QString> classId,
                             QWidget *parent = nullptr);

    bool isClassLocked() const { return classId_.has_value(); }
    bool isSchoolWide() const { return schoolWide_; }
    bool isSubmitting() const { return submitting_.isBusy(); }
    const QStringList &pickedPhotos() const { return photos_; }

    void setImagePicker(std::shared_ptr<platform::ui::ImagePicker> picker) { picker_ = std::move(picker); }
    void addPhotos(const QStringList &files);
    void removePhoto(int index);

    QCoro::Task<void> showPhotoSourceSheet();
    QCoro::Task<void> submit();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showSubmitting(bool busy);
    enum class Source { Camera, Gallery };

    void render();
    bool validate();
    // Photo ids by file (a file picked twice counted apart), kept across
    // presses: a press again sends the photos an earlier one uploaded.
    using Uploaded = QHash<QString, QString>;
    // The ids of the files, in order, each uploaded unless uploaded has it;
    // the first that fails to upload stops it (PhotoNotUploaded).
    static QCoro::Task<QStringList> uploadPhotos(std::shared_ptr<PhotoRepository> photos, QStringList files,
                                                 QString schoolId, std::shared_ptr<Uploaded> uploaded);
    QCoro::Task<void> pick(Source source);

    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    std::optional<QString> classId_;
    std::shared_ptr<platform::ui::ImagePicker> picker_;
    bool urgent_ = false;
    // The one announcement this screen sends, on every press.
    const QString createId_ = newCreateId();
    bool schoolWide_;
    std::optional<QString> selectedClassId_;
    platform::ui::ActionFlag submitting_{[this](bool busy) { showSubmitting(busy); }};
    bool validated_ = false;
    QStringList photos_;
    std::shared_ptr<Uploaded> uploaded_ = std::make_shared<Uploaded>();

    QLabel *title_;
    QLabel *titleLabel_;
    QLineEdit *titleField_;
    QLabel *titleError_;
    QLabel *messageLabel_;
    platform::ui::AutoGrowTextEdit *messageField_;
    QLabel *messageError_;
    QLabel *photosLabel_;
    QFrame *addPhotos_;
    QLabel *addPhotosText_;
    platform::ui::ThumbnailStrip *strip_;
    QLabel *optionsLabel_;
    QFrame *urgentCard_;
    platform::ui::SwitchRow *urgentRow_;
    platform::ui::SwitchRow *schoolWideRow_ = nullptr;
    QFrame *lockedRow_ = nullptr;
    QLabel *lockedTitle_ = nullptr;
    QLabel *lockedText_ = nullptr;
    QWidget *classSection_;
    QLabel *classLabel_;
    QProgressBar *classLoading_;
    QLabel *classLoadError_;
    QComboBox *classBox_;
    QLabel *classError_;
    platform::ui::BusyButton *send_;
};

} // namespace zumbel
