/*
 * Turns picked or photographed files, a caption and tags into one upload run and shows its
 * progress. Clicks, some of them through coroutines, change files_, tagged_, classPhoto_,
 * uploading_ or processed_, and render() then writes that state to the widgets. upload() copies
 * the state into a batch, collects face boxes for each file when two or more children are tagged,
 * and hands the batch to uploadBatch, whose callback drives the progress bar. A coroutine may
 * outlive the screen, so after a wait it makes sure the screen is still there before touching it.
 */
#include "app/features/photos/photo_upload_screen.h"

#include "app/core/router/router_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/children/children_providers.h"
#include "app/features/photos/bounding_box_editor.h"
#include "app/features/photos/photo_providers.h"
#include "app/features/photos/photo_upload_batch.h"
#include "app/features/photos/picked_photos.h"
#include "app/features/photos/tag_children_sheet.h"
#include "app/l10n/locale_resolution.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/badge.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/text_label.h"
#include "platform/ui/thumbnail_strip.h"
#include "platform/ui/widget_action.h"
#include "platform/ui/window_host.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::state::ProviderContainer;
using platform::ui::KitColors;
using platform::ui::KitIcons;

namespace {

const QColor kFailedPink(0xE7, 0x9A, 0x9A);

// Shared by gallery and camera so that both sources obey the same limits. Designated initialisers
// have to keep the order in which ImagePickOptions declares its members.
platform::ui::ImagePickOptions pickOptions()
{
    return {.quality = 70, .maxWidth = 1200, .maxHeight = 1200};
}

QLabel *sectionLabel(QWidget *parent, const QString &name)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the widgets without their texts or theme colours, wires the signals and leaves the rest
// to render(), which runs last because it dereferences the widgets made here. A missing classId
// leaves the batch without a class and lets the class photo switch tag children of any class.
PhotoUploadScreen::PhotoUploadScreen(platform::state::ProviderContainer &container, std::optional<QString> classId,
                                     QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      classId_(std::move(classId)), picker_(std::make_shared<platform::ui::ImagePicker>())
{
    setObjectName(QStringLiteral("photoUploadScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("photoUploadBack"));
    back_->setFocusPolicy(Qt::TabFocus);
    back_->setIconSize(QSize(24, 24));
    back_->setCursor(Qt::PointingHandCursor);
    title_ = new platform::ui::TextLabel(this);
    title_->setProperty("textRole", QStringLiteral("appBarTitle"));
    bar->addWidget(back_);
    bar->addWidget(title_, 1);
    outer->addLayout(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(16);

    photoArea_ = new QStackedWidget(content);
    emptyPanel_ = new QPushButton(photoArea_);
    emptyPanel_->setObjectName(QStringLiteral("photoPickPanel"));
    // A QPushButton takes its size hint from its own text and icon, both unset here, not from the
    // layout inside it, so the height is given outright.
    emptyPanel_->setFixedHeight(200);
    emptyPanel_->setCursor(Qt::PointingHandCursor);
    auto *emptyColumn = new QVBoxLayout(emptyPanel_);
    emptyColumn->setAlignment(Qt::AlignCenter);
    auto *emptyIcon = new platform::ui::TextLabel(emptyPanel_);
    emptyIcon->setObjectName(QStringLiteral("photoPickIcon"));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyTitle_ = new platform::ui::TextLabel(emptyPanel_);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyHint_ = new platform::ui::TextLabel(emptyPanel_);
    emptyHint_->setAlignment(Qt::AlignCenter);
    for (QLabel *label : std::initializer_list<QLabel *>{emptyIcon, emptyTitle_, emptyHint_}) {
        // The labels cover the button, so mouse events have to pass through them for the whole
        // panel to act as one click target.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        emptyColumn->addWidget(label);
    }
    // The order of adding fixes the page numbers render() uses: 0 is this empty panel, 1 the strip
    // with its count. Swapping the two calls would show the wrong page.
    photoArea_->addWidget(emptyPanel_);
    auto *picked = new QWidget(photoArea_);
    auto *pickedColumn = new QVBoxLayout(picked);
    pickedColumn->setContentsMargins(0, 0, 0, 0);
    strip_ = new platform::ui::ThumbnailStrip(120, picked);
    selectedCount_ = sectionLabel(picked, QStringLiteral("photoSelectedCount"));
    pickedColumn->addWidget(strip_);
    pickedColumn->addWidget(selectedCount_);
    photoArea_->addWidget(picked);
    column->addWidget(photoArea_);

    auto *sources = new QHBoxLayout;
    sources->setSpacing(12);
    camera_ = new QPushButton(content);
    camera_->setObjectName(QStringLiteral("photoCameraButton"));
    gallery_ = new QPushButton(content);
    gallery_->setObjectName(QStringLiteral("photoGalleryButton"));
    for (QPushButton *button : {camera_, gallery_}) {
        button->setProperty("variant", QStringLiteral("outlined"));
        button->setMinimumHeight(44);
        button->setCursor(Qt::PointingHandCursor);
        sources->addWidget(button, 1);
    }
    column->addLayout(sources);

    captionLabel_ = sectionLabel(content, QStringLiteral("photoCaptionLabel"));
    caption_ = new platform::ui::AutoGrowTextEdit(content, 1, 2);
    caption_->setObjectName(QStringLiteral("photoCaption"));
    column->addWidget(captionLabel_);
    column->addWidget(caption_);

    classSwitch_ = new platform::ui::SwitchRow(QString(), content);
    classSwitch_->setObjectName(QStringLiteral("classPhotoSwitch"));
    column->addWidget(classSwitch_);

    auto *tagsHead = new QHBoxLayout;
    tagsHeading_ = sectionLabel(content, QStringLiteral("taggedChildrenHeading"));
    QFont headingFont = tagsHeading_->font();
    headingFont.setBold(true);
    tagsHeading_->setFont(headingFont);
    tagsHeading_->setWordWrap(false);
    tagsBadge_ = new platform::ui::Badge(content);
    tagsBadge_->setObjectName(QStringLiteral("taggedCountBadge"));
    tagsHead->addWidget(tagsHeading_);
    tagsHead->addWidget(tagsBadge_);
    tagsHead->addStretch();
    column->addLayout(tagsHead);
    tagsNote_ = sectionLabel(content, QStringLiteral("taggedChildrenNote"));
    column->addWidget(tagsNote_);
    tagChips_ = new QWidget(content);
    tagChips_->setObjectName(QStringLiteral("taggedChips"));
    new platform::ui::FlowLayout(tagChips_, 8, 8);
    column->addWidget(tagChips_);
    tagButton_ = new QPushButton(content);
    tagButton_->setObjectName(QStringLiteral("tagChildrenButton"));
    tagButton_->setProperty("variant", QStringLiteral("outlined"));
    tagButton_->setMinimumHeight(44);
    column->addWidget(tagButton_);

    progress_ = new QProgressBar(content);
    progress_->setObjectName(QStringLiteral("photoUploadProgress"));
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    column->addWidget(progress_);
    uploadButton_ = new QPushButton(content);
    uploadButton_->setObjectName(QStringLiteral("photoUploadButton"));
    uploadButton_->setMinimumHeight(52);
    uploadButton_->setIconSize(QSize(20, 20));
    column->addWidget(uploadButton_);
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    connect(back_, &QToolButton::clicked, this, [this] { container_->read(routerProvider)->pop(); });
    // The task returned by pickPhotos() and the other coroutines is dropped: a QCoro task starts
    // at once and carries on after a wait without its handle.
    connect(emptyPanel_, &QPushButton::clicked, this, [this] { pickPhotos(); });
    connect(strip_, &platform::ui::ThumbnailStrip::addRequested, this, [this] { pickPhotos(); });
    connect(strip_, &platform::ui::ThumbnailStrip::removeRequested, this, [this](int index) {
        // The index comes from the strip's own list, so it is checked against files_. Removal goes
        // by position, not by path: with a, b, a and index 2, only the last a leaves.
        if (index >= 0 && index < files_.size())
            files_.removeAt(index);
        render();
    });
    connect(camera_, &QPushButton::clicked, this, [this] { takePhoto(); });
    connect(gallery_, &QPushButton::clicked, this, [this] { pickPhotos(); });
    connect(classSwitch_, &platform::ui::SwitchRow::toggled, this, [this](bool on) { setClassPhoto(on); });
    connect(tagButton_, &QPushButton::clicked, this, [this] { showTagChildrenSheet(); });
    connect(uploadButton_, &QPushButton::clicked, this, [this] { upload(); });
    render();
}

// Gives an empty list while there is no value yet, and also when the provider holds an error, even
// next to a value. Callers can't tell that from having no children.
QList<Child> PhotoUploadScreen::loadedChildren() const
{
    const auto children = container_->read(visibleChildrenProvider);
    if (children.hasError() || !children.hasValue())
        return {};
    return children.value();
}

QCoro::Task<void> PhotoUploadScreen::pickPhotos()
{
    platform::ui::WidgetAction action(this, *container_);
    // The local copy keeps the picker alive through the wait, even if the screen is destroyed or
    // setImagePicker() swaps in another one.
    const auto picker = picker_;
    auto picking = picker->pickMultiImage(this, pickOptions());
    const QStringList picked = co_await std::move(picking);
    if (!action.widget() || picked.isEmpty())
        co_return;
    auto preparing = preparePickedPhotos(picked, action.container(), action.widget());
    const QStringList prepared = co_await std::move(preparing);
    action.forWidget([&prepared](PhotoUploadScreen &screen) { screen.addFiles(prepared); });
}

QCoro::Task<void> PhotoUploadScreen::takePhoto()
{
    platform::ui::WidgetAction action(this, *container_);
    const auto picker = picker_;
    std::optional<QString> picked;
    try {
        auto picking = picker->pickFromCamera(this, pickOptions());
        picked = co_await std::move(picking);
    } catch (const std::exception &) {
        // No camera here: the picked files stay as they were.
        co_return;
    }
    if (!action.widget() || !picked)
        co_return;
    auto preparing = preparePickedPhotos({*picked}, action.container(), action.widget());
    const QStringList prepared = co_await std::move(preparing);
    action.forWidget([&prepared](PhotoUploadScreen &screen) { screen.addFiles(prepared); });
}

// Appends, so several picks add up: 3 files and a pick of 2 give 5. Repeated paths are not
// filtered out.
void PhotoUploadScreen::addFiles(const QStringList &prepared)
{
    if (prepared.isEmpty())
        return;
    files_ << prepared;
    render();
}

// Switching on tags the consenting children of the screen's class, or of all classes when classId_
// is unset. With a already tagged and a, b, c eligible, only b and c are appended. Switching off
// removes nobody, since tagged_ doesn't record who came from the switch.
void PhotoUploadScreen::setClassPhoto(bool on)
{
    classPhoto_ = on;
    if (on)
        for (const Child &child : loadedChildren())
            if (child.photoConsent() && (!classId_ || child.classId() == classId_) && !tagged_.contains(child.id()))
                tagged_ << child.id();
    render();
}

QCoro::Task<void> PhotoUploadScreen::showTagChildrenSheet()
{
    // The screen may be gone by the time the sheet closes, so after the wait it is checked through
    // this guarded pointer.
    QPointer<PhotoUploadScreen> self(this);
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    QList<Child> offered;
    for (const Child &child : loadedChildren())
        if (child.photoConsent())
            offered << child;
    const auto texts = container_->read(appLocalizationsProvider);
    auto *sheet = new TagChildrenSheet(*texts, offered, tagged_);
    platform::ui::SheetOptions options;
    options.height = platform::ui::SheetOptions::Height::Fraction;
    options.initialFraction = 0.75;
    options.minFraction = 0.75;
    options.maxFraction = 0.75;
    auto *modal = new platform::ui::ModalSheet(host, sheet, options);
    connect(sheet, &TagChildrenSheet::done, modal,
            [modal](const QStringList &selected) { modal->closeWith(std::any(selected)); });
    modal->open();
    auto waiting = modal->result<QStringList>();
    const std::optional<QStringList> selected = co_await std::move(waiting);
    if (!self || !selected)
        co_return;
    // The sheet was given tagged_, so its answer replaces the whole list instead of being merged,
    // and deselected children drop out. Closing it without an answer keeps the old tags.
    tagged_ = *selected;
    render();
}

// Checks the state, copies it into a batch, gathers boxes, then sends. Nothing goes out until the
// boxes for all files are in, so giving up in any editor ends the run with no file stored and the
// picked files and tags still in place.
QCoro::Task<void> PhotoUploadScreen::upload()
{
    if (files_.isEmpty() || uploading_)
        co_return;
    // The school comes from the user's first role and applies to the whole batch, so without a
    // user or a role there is nothing to send under. The emptiness check also guards first()
    // further down.
    const std::optional<AppUser> user = heldUser(container_->read(authNotifierProvider));
    if (!user || user->roles().isEmpty())
        co_return;
    platform::ui::WidgetAction action(this, *container_);
    PhotoUploadBatch batch;
    batch.files = files_;
    batch.taggedIds = tagged_;
    batch.classPhoto = classPhoto_;
    batch.classId = classId_;
    batch.schoolId = user->roles().first().schoolId();
    const QString caption = caption_->toPlainText().trimmed();
    if (!caption.isEmpty())
        batch.caption = caption;

    // With one tag or none there is no fellow child to blur, so the boxes stay empty and
    // uploadBatch sends the files as picked. With 2 tags and 3 files the editor opens three times
    // in a row.
    if (tagged_.size() >= 2) {
        // Boxes are drawn on every photo: faces sit elsewhere on each.
        QList<PhotoTaggedChild> children;
        for (const Child &child : loadedChildren())
            if (tagged_.contains(child.id()))
                children << PhotoTaggedChild{child.id(), child.firstName()};
        for (const QString &file : std::as_const(batch.files)) {
            QFile source(file);
            const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
            if (!action.widget())
                co_return;
            auto router = action.container()->read(routerProvider);
            auto editing = router->pushScreenForResult([container = action.container(), bytes, children] {
                return new BoundingBoxEditor(*container, bytes, children);
            });
            const std::optional<QVariant> answer = co_await std::move(editing);
            if (!action.widget() || !answer || !answer->canConvert<FaceBoxes>())
                co_return;
            // One entry per file, in file order: uploadBatch pairs boxes and files by index.
            batch.boxes << answer->value<FaceBoxes>();
        }
    }

    auto *live = action.widget();
    if (!live)
        co_return;
    // Set only after the last editor, so that a cancelled one leaves the buttons usable. From here
    // on render() locks the inputs, and the check at the top turns away a second run.
    live->uploading_ = true;
    live->processed_ = 0;
    live->render();
    const auto repository = action.container()->read(photoRepositoryProvider);
    // Progress comes only while this coroutine waits for the batch, so the action outlives it.
    auto sending = uploadBatch(std::move(batch), repository, [&action](int processed) {
        action.forWidget([processed](PhotoUploadScreen &screen) {
            screen.processed_ = processed;
            screen.render();
        });
    });
    const UploadCounts counts = co_await std::move(sending);
    // Leaving the screen lets the upload finish without a word.
    action.forWidget([counts](PhotoUploadScreen &screen) { screen.showUploaded(counts); });
}

// With 3 stored and 1 failed, the text is the plural for 3 followed by the suffix with count 1;
// only a batch with nothing stored gets the failure text and colour. The host is looked up before
// the pop, while this screen still sits in its window.
void PhotoUploadScreen::showUploaded(const UploadCounts &counts)
{
    const auto texts = container_->read(appLocalizationsProvider);
    platform::ui::MessageBarRequest message;
    if (counts.uploaded == 0) {
        message.text = texts->text(QStringLiteral("photosUploadFailed"));
        message.background = kFailedPink;
    } else {
        message.text = texts->plural(QStringLiteral("photosUploadedCount"), counts.uploaded);
        if (counts.failed > 0)
            message.text += texts->format(QStringLiteral("photosFailedSuffix"),
                                          {{QStringLiteral("count"), QString::number(counts.failed)}});
    }
    if (auto *host = platform::ui::WindowHost::of(this))
        host->showMessage(message);
    container_->read(routerProvider)->pop(QVariant(true));
}

// Colours are baked into pixmaps and style sheets, which don't follow the palette by themselves,
// so a palette change needs a new render.
void PhotoUploadScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        render();
}

// Writes the whole state to the widgets and may be repeated at will once the constructor has made
// them. The texts are fetched through the watcher, whose callback is this same method.
void PhotoUploadScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const KitColors colors = KitColors::of(this);
    back_->setIcon(KitIcons::icon(QStringLiteral("arrow_back"), 24, colors.textPrimary));
    title_->setText(texts->text(QStringLiteral("photosSharePhotos")));

    photoArea_->setCurrentIndex(files_.isEmpty() ? 0 : 1);
    emptyPanel_->setStyleSheet(QStringLiteral("QPushButton#photoPickPanel { background: %1; border: 2px dashed %2;"
                                              " border-radius: 16px; }")
                                   .arg(colors.inputFill.name(), colors.border.name()));
    // The icon label has no member, so it is found by the name the constructor gave it. The two
    // strings must match, or the next line dereferences null.
    auto *emptyIcon = emptyPanel_->findChild<QLabel *>(QStringLiteral("photoPickIcon"));
    emptyIcon->setPixmap(KitIcons::pixmap(QStringLiteral("add_photo_alternate"), 48, colors.textSecondary));
    emptyTitle_->setText(texts->text(QStringLiteral("photosTapToSelect")));
    emptyTitle_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colors.textPrimary.name()));
    emptyHint_->setText(texts->text(QStringLiteral("photosTapToBrowse")));
    emptyHint_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textHint.name()));
    const std::tuple<QColor, QColor, QColor> stripColors{colors.inputFill, colors.border, colors.error};
    // stripColors_ starts with invalid colours, so the first pass hands over the theme and later
    // ones do so only when a colour differs. The files below are compared likewise, since render()
    // also runs on each progress step, when the strip hasn't changed.
    if (stripColors != stripColors_) {
        stripColors_ = stripColors;
        strip_->setColors(colors.inputFill, colors.border, colors.error);
    }
    if (strip_->files() != files_)
        strip_->setFiles(files_);
    selectedCount_->setText(texts->plural(QStringLiteral("photosSelectedCount"), files_.size()));
    selectedCount_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));

    platform::ui::setButtonText(camera_, texts->text(QStringLiteral("photosCamera")));
    camera_->setIcon(KitIcons::icon(QStringLiteral("photo_camera"), 20, colors.textPrimary));
    platform::ui::setButtonText(gallery_, texts->text(QStringLiteral("photosGallery")));
    gallery_->setIcon(KitIcons::icon(QStringLiteral("photo_library"), 20, colors.textPrimary));
    captionLabel_->setText(texts->text(QStringLiteral("photosCaptionLabel")));
    caption_->setPlaceholderText(texts->text(QStringLiteral("photosCaptionHint")));

    classSwitch_->setTitle(texts->text(QStringLiteral("photosClassPhoto")));
    classSwitch_->setSubtitle(texts->text(QStringLiteral("photosClassPhotoSubtitle")));
    // Blocking signals keeps this change from coming back as toggled, which would run
    // setClassPhoto() and render() again from inside render().
    if (classSwitch_->isChecked() != classPhoto_) {
        const QSignalBlocker blocker(classSwitch_);
        classSwitch_->setChecked(classPhoto_);
    }
    renderTags(*texts);

    const int total = int(files_.size());
    progress_->setVisible(uploading_);
    // QProgressBar shows a busy animation for the range 0 to 0, hence the maximum of at least 1.
    // The range goes first, as setValue() ignores a value outside it: with 5 files, 2 done fills
    // 40 percent.
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(processed_);
    if (uploading_) {
        platform::ui::setButtonText(uploadButton_,
                                    texts->format(QStringLiteral("photosUploading"),
                                                  {{QStringLiteral("done"), QString::number(processed_)},
                                                   {QStringLiteral("total"), QString::number(total)}}));
        uploadButton_->setIcon(KitIcons::icon(QStringLiteral("hourglass_top"), 20, colors.textHint));
    } else {
        platform::ui::setButtonText(uploadButton_, texts->plural(QStringLiteral("photosUploadButton"), total));
        uploadButton_->setIcon(
            KitIcons::icon(QStringLiteral("cloud_upload"), 20, total > 0 ? colors.onBrand : colors.textHint));
    }
    uploadButton_->setEnabled(total > 0 && !uploading_);
    // back_ is not in the list: the user may leave during an upload, which then runs on without
    // the screen.
    for (QWidget *input :
         std::initializer_list<QWidget *>{camera_, gallery_, emptyPanel_, strip_, classSwitch_, tagButton_, caption_})
        input->setEnabled(!uploading_);
}

// Rebuilds the chips from scratch. They follow the order of the loaded children, not that of
// tagging, while the badge counts all of tagged_: with 3 tagged and 2 of them loaded, it shows 3
// above 2 chips.
void PhotoUploadScreen::renderTags(const AppLocalizations &texts)
{
    const KitColors colors = KitColors::of(this);
    tagsHeading_->setText(texts.text(QStringLiteral("photosTaggedChildren")));
    tagsBadge_->setCount(int(tagged_.size()));
    tagsNote_->setText(texts.text(QStringLiteral("photosTaggedChildrenNote")));
    tagsNote_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    QLayout *flow = tagChips_->layout();
    // takeAt() hands over the item but doesn't delete its widget, so both are disposed of. The
    // chip goes by deleteLater() because its own click can lead here through render(); deleting it
    // at once would destroy the button while it is still emitting.
    while (QLayoutItem *item = flow->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto children = watcher_->watch(visibleChildrenProvider);
    if (!tagged_.isEmpty() && children.hasValue() && !children.hasError()) {
        for (const Child &child : children.value()) {
            if (!tagged_.contains(child.id()))
                continue;
            auto *chip = new QToolButton(tagChips_);
            chip->setObjectName(QStringLiteral("taggedChip_") + child.id());
            platform::ui::setButtonText(chip, child.fullName());
            chip->setIcon(KitIcons::icon(QStringLiteral("cancel"), 16, colors.textSecondary));
            chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            chip->setLayoutDirection(Qt::RightToLeft);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 14px;"
                                               " padding: 4px 10px; }")
                                    .arg(colors.chipSelected.name(), colors.textPrimary.name()));
            // The id is copied into the lambda, as child is gone long before a click.
            connect(chip, &QToolButton::clicked, this, [this, id = child.id()] {
                tagged_.removeAll(id);
                render();
            });
            flow->addWidget(chip);
        }
    }
    tagChips_->setVisible(!tagged_.isEmpty());
    platform::ui::setButtonText(
        tagButton_,
        texts.text(tagged_.isEmpty() ? QStringLiteral("photosTagChildren") : QStringLiteral("photosAddMoreChildren")));
    tagButton_->setIcon(KitIcons::icon(QStringLiteral("person_add"), 20, colors.textPrimary));
}

} // namespace zumbel

#include "moc_photo_upload_screen.cpp"
