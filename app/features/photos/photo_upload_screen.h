// "/photos/upload": pick photos, caption them, tag children and upload. With
// two or more children tagged, every photo passes the face box editor first
// and goes out as one blurred copy per boxed child.
#pragma once

#include "app/data/models/child.h"
#include "app/features/photos/face_boxes.h"
#include "platform/state/state.h"

#include <QColor>
#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <tuple>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zumbel {

class AppLocalizations;
struct UploadCounts;

namespace platform::ui {
class AutoGrowTextEdit;
class Badge;
class ImagePicker;
class SwitchRow;
class ThumbnailStrip;
class Spinner;
} // namespace platform::ui

// The fields files_, tagged_, classPhoto_, uploading_ and processed_ hold the state and the
// widgets mirror it: code that changes one has to call render() afterwards, or the screen keeps
// showing the old state. The caption is the exception, living in its text edit until upload()
// reads it.
class PhotoUploadScreen : public QWidget {
    Q_OBJECT
public:
    PhotoUploadScreen(platform::state::ProviderContainer &container, std::optional<QString> classId,
                      QWidget *parent = nullptr);

    const QStringList &pickedFiles() const { return files_; }
    const QStringList &taggedIds() const { return tagged_; }
    bool isClassPhoto() const { return classPhoto_; }
    bool isUploading() const { return uploading_; }
    // A pick already under way keeps the picker it began with; the new one serves the next call.
    void setImagePicker(std::shared_ptr<platform::ui::ImagePicker> picker) { picker_ = std::move(picker); }

    QCoro::Task<void> pickPhotos();
    QCoro::Task<void> takePhoto();
    QCoro::Task<void> showTagChildrenSheet();
    QCoro::Task<void> upload();

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();
    void addFiles(const QStringList &prepared);
    // After a batch: the counts in a message bar, then back to the gallery.
    void showUploaded(const UploadCounts &counts);
    void renderTags(const AppLocalizations &texts);
    void setClassPhoto(bool on);
    QList<Child> loadedChildren() const;

    // Not owned: the container has to outlive the screen.
    platform::state::ProviderContainer *container_;
    platform::state::ProviderWatcher *watcher_;
    // Unset means no class limit when the class photo switch tags children.
    std::optional<QString> classId_;
    std::shared_ptr<platform::ui::ImagePicker> picker_;
    QStringList files_;
    QStringList tagged_;
    bool classPhoto_ = false;
    // Set by upload() once the boxes are drawn and not cleared afterwards, since the end of a
    // batch leaves the screen.
    bool uploading_ = false;
    // Files finished, whether stored or failed, so failures move the progress on too.
    int processed_ = 0;
    std::tuple<QColor, QColor, QColor> stripColors_;

    QToolButton *back_;
    QLabel *title_;
    QStackedWidget *photoArea_;
    QPushButton *emptyPanel_;
    QLabel *emptyTitle_;
    QLabel *emptyHint_;
    platform::ui::ThumbnailStrip *strip_;
    QLabel *selectedCount_;
    QPushButton *camera_;
    QPushButton *gallery_;
    QLabel *captionLabel_;
    platform::ui::AutoGrowTextEdit *caption_;
    platform::ui::SwitchRow *classSwitch_;
    QLabel *tagsHeading_;
    platform::ui::Badge *tagsBadge_;
    QLabel *tagsNote_;
    QWidget *tagChips_;
    QPushButton *tagButton_;
    QProgressBar *progress_;
    QPushButton *uploadButton_;
};

} // namespace zumbel
