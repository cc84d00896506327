/*
 * Builds the form for a new announcement and sends it, with any photos uploaded first. The
 * constructor creates the widgets once without their texts, and render() fills in words, colours
 * and visibility from the fields, so handlers change a field and then call render(). Photos arrive
 * through showPhotoSourceSheet(), pick() and addPhotos(), and submit() takes a copy of that list,
 * has uploadPhotos() turn it into ids and passes the finished announcement to the notifier. Upload
 * results live in a map shared between sends, so a repeated send goes on from where the last one
 * stopped. Several steps wait as coroutines during which the screen may close, so they keep what
 * they need in locals and come back to the widget through a guard.
 */
#include "app/features/announcements/create_announcement_screen.h"

#include "app/core/router/router_providers.h"
#include "app/core/widgets/error_bar.h"
#include "app/features/announcements/announcement_providers.h"
#include "app/features/auth/auth_providers.h"
#include "app/features/classes/classes_providers.h"
#include "app/features/photos/photo_providers.h"
#include "app/features/photos/picked_photos.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/errors.h"
#include "platform/ui/auto_grow_text_edit.h"
#include "platform/ui/busy_button.h"
#include "platform/ui/click_filter.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/switch_row.h"
#include "platform/ui/text_label.h"
#include "platform/ui/thumbnail_strip.h"
#include "platform/ui/window_host.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace zumbel {

using platform::ui::KitIcons;

namespace {

// Shared by the error texts, the urgent card's tint and the failure bar, so a change here shows in
// all three.
const QColor kRose(0xE7, 0x9A, 0x9A);

// The photo (counted from 1 in the strip's order) whose upload came back without an id.
struct PhotoNotUploaded : std::runtime_error {
    // The what() text is not what the user reads: submit() catches this type by name and builds a
    // translated message from number.
    explicit PhotoNotUploaded(int photo) : std::runtime_error("photo upload failed"), number(photo) { }
    int number;
};

// Returns the label without text; render() supplies it, so the wording follows the current
// language.
QLabel *sectionLabel(QWidget *parent)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; letter-spacing: 1px;"));
    return label;
}

// Starts hidden. render() keeps the text up to date even while the label is invisible, and
// validate() alone decides whether it shows.
QLabel *errorLabel(QWidget *parent, const QString &name)
{
    auto *label = new platform::ui::TextLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(kRose.name()));
    label->hide();
    return label;
}

} // namespace

// The class passed in fixes the form's mode for its lifetime. Without one, schoolWide_ starts true
// and no class is selected; with "5a", schoolWide_ starts false and "5a" is already selected. Both
// initialisers read the member classId_, not the moved-from parameter, so classId_ has to stay
// declared ahead of schoolWide_ and selectedClassId_ in the class.
CreateAnnouncementScreen::CreateAnnouncementScreen(platform::state::ProviderContainer &container,
                                                   std::optional<QString> classId, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })),
      classId_(std::move(classId)), picker_(std::make_shared<platform::ui::ImagePicker>()), schoolWide_(!classId_),
      selectedClassId_(classId_)
{
    setObjectName(QStringLiteral("createAnnouncementScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QHBoxLayout();
    bar->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("createAnnouncementBack"));
    back->setIconSize(QSize(22, 22));
    back->setCursor(Qt::PointingHandCursor);
    bar->addWidget(back);
    title_ = new platform::ui::TextLabel(this);
    title_->setProperty("textRole", QStringLiteral("appBarTitle"));
    bar->addWidget(title_, 1);
    outer->addLayout(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *content = new QWidget(scroll);
    auto *centre = new QHBoxLayout(content);
    auto *form = new QWidget(content);
    form->setMaximumWidth(640);
    centre->addWidget(form);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 8, 20, 32);
    column->setSpacing(8);
    scroll->setWidget(content);

    titleLabel_ = sectionLabel(form);
    column->addWidget(titleLabel_);
    titleField_ = new QLineEdit(form);
    titleField_->setObjectName(QStringLiteral("announcementTitleField"));
    column->addWidget(titleField_);
    titleError_ = errorLabel(form, QStringLiteral("announcementTitleError"));
    column->addWidget(titleError_);
    column->addSpacing(12);

    messageLabel_ = sectionLabel(form);
    column->addWidget(messageLabel_);
    messageField_ = new platform::ui::AutoGrowTextEdit(form, 5, 100000);
    messageField_->setObjectName(QStringLiteral("announcementMessageField"));
    column->addWidget(messageField_);
    messageError_ = errorLabel(form, QStringLiteral("announcementMessageError"));
    column->addWidget(messageError_);
    column->addSpacing(12);

    photosLabel_ = sectionLabel(form);
    column->addWidget(photosLabel_);
    addPhotos_ = new QFrame(form);
    addPhotos_->setObjectName(QStringLiteral("addPhotosArea"));
    addPhotos_->setFixedHeight(80);
    addPhotos_->setCursor(Qt::PointingHandCursor);
    auto *addRow = new QHBoxLayout(addPhotos_);
    addRow->addStretch();
    auto *addIcon = new platform::ui::TextLabel(addPhotos_);
    addIcon->setObjectName(QStringLiteral("addPhotosIcon"));
    addRow->addWidget(addIcon);
    addPhotosText_ = new platform::ui::TextLabel(addPhotos_);
    addRow->addWidget(addPhotosText_);
    addRow->addStretch();
    // A QFrame has no clicked signal, so a filter supplies one. The returned task is dropped on
    // purpose: a QCoro task starts at once and runs on without its handle.
    platform::ui::ClickFilter::install(addPhotos_, [this] { showPhotoSourceSheet(); });
    column->addWidget(addPhotos_);
    strip_ = new platform::ui::ThumbnailStrip(80, form);
    strip_->setObjectName(QStringLiteral("announcementPhotoStrip"));
    column->addWidget(strip_);
    column->addSpacing(12);

    optionsLabel_ = sectionLabel(form);
    column->addWidget(optionsLabel_);
    urgentCard_ = new QFrame(form);
    urgentCard_->setObjectName(QStringLiteral("urgentCard"));
    auto *urgentLayout = new QVBoxLayout(urgentCard_);
    urgentLayout->setContentsMargins(4, 4, 4, 4);
    urgentRow_ = new platform::ui::SwitchRow(QString(), urgentCard_);
    urgentRow_->setObjectName(QStringLiteral("urgentSwitch"));
    urgentLayout->addWidget(urgentRow_);
    column->addWidget(urgentCard_);
    // Just one of the two rows is built: the switch when the author may choose the audience, the
    // notice when the class is fixed. render() therefore tests each pointer before using it.
    if (!classId_) {
        schoolWideRow_ = new platform::ui::SwitchRow(QString(), form);
        schoolWideRow_->setObjectName(QStringLiteral("schoolWideSwitch"));
        schoolWideRow_->setChecked(schoolWide_);
        column->addWidget(schoolWideRow_);
        // selectedClassId_ is left alone, so switching to school-wide and back keeps the chosen
        // class. submit() ignores it while the switch is on.
        connect(schoolWideRow_, &platform::ui::SwitchRow::toggled, this, [this](bool on) {
            schoolWide_ = on;
            render();
        });
    } else {
        lockedRow_ = new QFrame(form);
        lockedRow_->setObjectName(QStringLiteral("classNoticeRow"));
        auto *row = new QHBoxLayout(lockedRow_);
        row->setContentsMargins(16, 12, 16, 12);
        auto *icon = new platform::ui::TextLabel(lockedRow_);
        icon->setObjectName(QStringLiteral("classNoticeIcon"));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout();
        lockedTitle_ = new platform::ui::TextLabel(lockedRow_);
        lockedTitle_->setStyleSheet(QStringLiteral("font-weight: 600;"));
        texts->addWidget(lockedTitle_);
        lockedText_ = new platform::ui::TextLabel(lockedRow_);
        lockedText_->setWordWrap(true);
        lockedText_->setProperty("textRole", QStringLiteral("bodySmall"));
        texts->addWidget(lockedText_);
        row->addLayout(texts, 1);
        column->addWidget(lockedRow_);
    }
    column->addSpacing(12);

    classSection_ = new QWidget(form);
    auto *classColumn = new QVBoxLayout(classSection_);
    classColumn->setContentsMargins(0, 0, 0, 0);
    classColumn->setSpacing(8);
    classLabel_ = sectionLabel(classSection_);
    classColumn->addWidget(classLabel_);
    classLoading_ = new QProgressBar(classSection_);
    classLoading_->setObjectName(QStringLiteral("classLoadingBar"));
    // An empty range makes Qt draw a moving busy bar, as there is no progress to measure.
    classLoading_->setRange(0, 0);
    classLoading_->setTextVisible(false);
    classLoading_->setFixedHeight(4);
    classColumn->addWidget(classLoading_);
    classLoadError_ = new platform::ui::TextLabel(classSection_);
    classLoadError_->setObjectName(QStringLiteral("classLoadError"));
    classLoadError_->setWordWrap(true);
    classLoadError_->setStyleSheet(QStringLiteral("color: %1;").arg(kRose.name()));
    classColumn->addWidget(classLoadError_);
    classBox_ = new QComboBox(classSection_);
    classBox_->setObjectName(QStringLiteral("classDropDown"));
    classColumn->addWidget(classBox_);
    classError_ = errorLabel(classSection_, QStringLiteral("classError"));
    classColumn->addWidget(classError_);
    column->addWidget(classSection_);
    column->addSpacing(16);

    send_ = new platform::ui::BusyButton(QString(), platform::ui::ActionStyle::Filled, form);
    send_->setObjectName(QStringLiteral("sendAnnouncementButton"));
    send_->setMinimumHeight(48);
    column->addWidget(send_);
    column->addStretch();

    connect(back, &QToolButton::clicked, this, [this] { container_->read(routerProvider)->pop(); });
    connect(titleField_, &QLineEdit::returnPressed, this, [this] { messageField_->setFocus(); });
    // The field has to change before render(), which writes urgent_ back into the switch; the
    // other way round the switch would jump back to its old position.
    connect(urgentRow_, &platform::ui::SwitchRow::toggled, this, [this](bool on) {
        urgent_ = on;
        render();
    });
    // activated fires only for a choice made by the user. render() refills the box and sets its
    // index from code, and with currentIndexChanged those steps would overwrite selectedClassId_.
    connect(classBox_, &QComboBox::activated, this, [this](int index) {
        selectedClassId_ = classBox_->itemData(index).toString();
        // Before the first send attempt no errors are shown, so choosing a class must not bring up
        // complaints about fields still to be filled in. Afterwards the check runs again and the
        // class error goes away at once.
        if (validated_)
            validate();
    });
    connect(strip_, &platform::ui::ThumbnailStrip::removeRequested, this, [this](int index) { removePhoto(index); });
    connect(strip_, &platform::ui::ThumbnailStrip::addRequested, this, [this] { showPhotoSourceSheet(); });
    connect(send_, &QPushButton::clicked, this, [this] { submit(); });
    // Has to come last: render() uses nearly every widget created above without a null check.
    render();
}

// Can run at any time and any number of times: it derives everything from the fields and the
// watched values and creates no widgets. The watcher was given this method as its callback, so the
// values read through watch() are the ones the form follows.
void CreateAnnouncementScreen::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    // The classes load when the form opens, shown or not.
    const auto classes = watcher_->watch(schoolClassesProvider);
    const platform::ui::KitColors colors = platform::ui::KitColors::of(this);
    const platform::ui::KitColors kit = platform::ui::KitColors::of(this);
    auto text = [&](const char *key) { return texts->text(QString::fromLatin1(key)); };

    // The back button is a local of the constructor, not a field, so it is found by its object
    // name. Renaming it in one place only would leave it without an icon.
    if (auto *back = findChild<QToolButton *>(QStringLiteral("createAnnouncementBack")))
        back->setIcon(KitIcons::icon(QStringLiteral("arrow_back"), 22, colors.textPrimary));
    title_->setText(text("createAnnouncementTitle"));
    titleLabel_->setText(text("createAnnouncementTitleLabel"));
    titleField_->setPlaceholderText(text("createAnnouncementTitleHint"));
    messageLabel_->setText(text("createAnnouncementMessageLabel"));
    messageField_->setPlaceholderText(text("createAnnouncementMessageHint"));
    for (QLabel *label : {titleError_, messageError_, classError_})
        label->setText(text("createAnnouncementRequired"));
    photosLabel_->setText(text("createAnnouncementPhotosLabel"));
    addPhotosText_->setText(text("createAnnouncementAddPhotos"));
    addPhotosText_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    if (auto *icon = addPhotos_->findChild<QLabel *>(QStringLiteral("addPhotosIcon")))
        icon->setPixmap(
            KitIcons::pixmap(QStringLiteral("add_photo_alternate"), 24, colors.textHint, devicePixelRatioF()));
    // The selector keeps the border on the frame itself. A bare rule would pass down to the labels
    // inside and draw a box round each of them.
    addPhotos_->setStyleSheet(QStringLiteral("QFrame#addPhotosArea { border: 1px solid %1; border-radius: 12px; }")
                                  .arg(colors.border.name()));
    // The large area and the strip take turns: the area with no photos, the strip from the first
    // one on. Both open the same source sheet.
    addPhotos_->setVisible(photos_.isEmpty());
    strip_->setVisible(!photos_.isEmpty());
    strip_->setColors(colors.inputFill, colors.border, kRose);

    optionsLabel_->setText(text("createAnnouncementOptionsLabel"));
    urgentRow_->setTitle(text("createAnnouncementUrgent"));
    urgentRow_->setSubtitle(text("createAnnouncementUrgentHint"));
    urgentRow_->setChecked(urgent_);
    urgentRow_->setIconName(QStringLiteral("priority_high"));
    // HexArgb is needed for the urgent tint, since plain name() drops the alpha part and would
    // paint the card in solid rose. The #urgentCard selector keeps the background off the row
    // inside.
    urgentCard_->setStyleSheet(
        QStringLiteral("QFrame#urgentCard { background-color: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(urgent_ ? platform::ui::withOpacity(kRose, 0.08).name(QColor::HexArgb) : kit.card.name(),
                 colors.border.name()));
    // Picks the second label found inside the row, so it depends on the order in which SwitchRow
    // creates its labels. With fewer than two, value(1) gives null and the tint is skipped.
    if (auto *title = urgentRow_->findChildren<QLabel *>().value(1))
        title->setStyleSheet(urgent_ ? QStringLiteral("color: %1;").arg(kRose.name()) : QString());
    const QString card = QStringLiteral(
        "QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: 12px; }");
    if (schoolWideRow_) {
        schoolWideRow_->setTitle(text("createAnnouncementSchoolWide"));
        schoolWideRow_->setSubtitle(text("createAnnouncementSchoolWideHint"));
        schoolWideRow_->setIconName(QStringLiteral("school"));
        schoolWideRow_->setChecked(schoolWide_);
    }
    if (lockedRow_) {
        lockedRow_->setStyleSheet(card.arg(lockedRow_->objectName(), kit.card.name(), colors.border.name()));
        if (auto *icon = lockedRow_->findChild<QLabel *>(QStringLiteral("classNoticeIcon")))
            icon->setPixmap(KitIcons::pixmap(QStringLiteral("class"), 22, kit.brand, devicePixelRatioF()));
        lockedTitle_->setText(text("createAnnouncementClassNotice"));
        lockedText_->setText(text("createAnnouncementClassNoticeHint"));
        lockedText_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    }

    // The list of classes matters only when the author has a choice: hidden for school-wide
    // announcements and for a form locked to one class.
    classSection_->setVisible(!schoolWide_ && !isClassLocked());
    classLabel_->setText(text("createAnnouncementClassLabel"));
    // The bar is for the first load only. During a reload that still holds a value, the box stays
    // in place and usable.
    classLoading_->setVisible(classes.isLoading() && !classes.hasValue());
    classLoadError_->setVisible(classes.hasError());
    if (classes.hasError())
        classLoadError_->setText(text("createAnnouncementErrorLoadingClasses") + failureText(*texts, classes.error()));
    // An error wins over an older value: the error text then stands in the box's place, not beside
    // it.
    classBox_->setVisible(classes.hasValue() && !classes.hasError());
    if (classes.hasValue() && !classes.hasError()) {
        QStringList ids;
        for (const SchoolClass &c : classes.value())
            ids << c.id();
        QStringList shown;
        for (int i = 0; i < classBox_->count(); ++i)
            shown << classBox_->itemData(i).toString();
        // Compares ids and their order with what the box already holds. If it shows [a, b] and the
        // classes are still [a, b], nothing is touched; [a, b, c] or [b, a] rebuilds it. Without
        // the test each render(), even one caused by the urgent switch, would empty and refill the
        // box.
        if (shown != ids) {
            classBox_->clear();
            for (const SchoolClass &c : classes.value())
                classBox_->addItem(c.name(), c.id());
        }
        classBox_->setPlaceholderText(text("createAnnouncementClassHint"));
        // Qt may select the first item when an empty box is filled, which would look like a choice
        // nobody made. Setting the index each time prevents that: -1 shows the placeholder, and
        // findData() also gives -1 for an id that is not in the list.
        classBox_->setCurrentIndex(selectedClassId_ ? classBox_->findData(*selectedClassId_) : -1);
    }
    // While a send is under way the button has neither text nor icon, leaving its space to the
    // busy state set in showSubmitting().
    platform::ui::setButtonText(send_, submitting_.isBusy() ? QString() : text("createAnnouncementSend"));
    send_->setIcon(submitting_.isBusy() ? QIcon() : KitIcons::icon(QStringLiteral("send"), 18, kit.onBrand));
}

// Works out all three results before showing any, so one attempt marks every field that is
// missing. Text of spaces only counts as empty: "   " trims to "" and fails. Also sets validated_,
// which makes later class choices check again.
bool CreateAnnouncementScreen::validate()
{
    validated_ = true;
    const bool titleOk = !titleField_->text().trimmed().isEmpty();
    const bool messageOk = !messageField_->toPlainText().trimmed().isEmpty();
    // A class has to be chosen only when the announcement is neither school-wide nor locked to a
    // class.
    const bool classOk = schoolWide_ || isClassLocked() || selectedClassId_.has_value();
    titleError_->setVisible(!titleOk);
    messageError_->setVisible(!messageOk);
    classError_->setVisible(!classOk);
    titleField_->setProperty("error", !titleOk);
    messageField_->setProperty("error", !messageOk);
    // Qt does not re-evaluate style sheet rules when a dynamic property changes. Unpolishing and
    // polishing makes a rule on "error" take effect now.
    for (QWidget *field : {static_cast<QWidget *>(titleField_), static_cast<QWidget *>(messageField_)}) {
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
    return titleOk && messageOk && classOk;
}

// Appends without removing duplicates; the same file may be chosen twice. The order matters beyond
// display, as the ids are sent in it and a failed photo is named by its position. The strip gets
// the whole list again so that its indexes match photos_.
void CreateAnnouncementScreen::addPhotos(const QStringList &files)
{
    photos_ << files;
    strip_->setFiles(photos_);
    render();
}

void CreateAnnouncementScreen::removePhoto(int index)
{
    // The index comes from the strip, and removeAt() requires a valid one, so anything outside 0
    // to size - 1 is ignored.
    if (index < 0 || index >= photos_.size())
        return;
    photos_.removeAt(index);
    strip_->setFiles(photos_);
    render();
}

// Asks where the photo should come from and hands the answer to pick(). Without a window host
// there is nowhere to show the sheet, and nothing happens.
QCoro::Task<void> CreateAnnouncementScreen::showPhotoSourceSheet()
{
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    const auto texts = container_->read(appLocalizationsProvider);
    const platform::ui::KitColors colors = platform::ui::KitColors::of(this);
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("photoSourceSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 24);
    auto row = [&](const QString &name, const QString &icon, const QString &label, Source source) {
        auto *button = new QPushButton(KitIcons::icon(icon, 22, colors.textPrimary), QString(), content);
        platform::ui::setButtonText(button, label);
        button->setObjectName(name);
        button->setProperty("variant", QStringLiteral("text"));
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 14px 16px;"));
        button->setCursor(Qt::PointingHandCursor);
        // The enclosing entry is looked up at the click, not here, because the content is not yet
        // in a sheet while its buttons are being built. With content as context, the connection
        // ends when it is destroyed.
        QObject::connect(button, &QPushButton::clicked, content, [content, source] {
            if (auto *entry = platform::ui::ModalEntry::enclosing(content))
                entry->closeWith(source);
        });
        column->addWidget(button);
    };
    row(QStringLiteral("takePhotoButton"), QStringLiteral("camera_alt"),
        texts->text(QStringLiteral("createAnnouncementTakePhoto")), Source::Camera);
    row(QStringLiteral("chooseFromGalleryButton"), QStringLiteral("photo_library"),
        texts->text(QStringLiteral("createAnnouncementChooseFromGallery")), Source::Gallery);
    // The screen can be destroyed while the sheet is open, so self is tested after the wait before
    // any member is used. Closing the sheet without a choice leaves chosen empty and also ends
    // here.
    QPointer<CreateAnnouncementScreen> self(this);
    auto showing = platform::ui::ModalSheet::show<Source>(host, content);
    const std::optional<Source> chosen = co_await std::move(showing);
    if (chosen && self)
        co_await self->pick(*chosen);
}

// Runs the camera or gallery, prepares the files and adds them to the form. After the first wait
// the screen is reached only through action, since this may no longer exist.
QCoro::Task<void> CreateAnnouncementScreen::pick(Source source)
{
    platform::ui::WidgetAction action(this, *container_);
    // The local shared pointer keeps the picker alive through the wait even if the screen that
    // owns picker_ goes away.
    auto picker = picker_;
    QStringList picked;
    try {
        if (source == Source::Camera) {
            auto taking = picker->pickFromCamera(this);
            if (const std::optional<QString> file = co_await std::move(taking))
                picked << *file;
        } else {
            auto choosing = picker->pickMultiImage(this);
            picked = co_await std::move(choosing);
        }
    } catch (...) {
        // No camera on the desktop: nothing is added and nothing is said.
        picked.clear();
    }
    // Covers a closed screen, a cancelled choice and a failed pick alike, as all of them leave
    // nothing to prepare.
    if (!action.widget() || picked.isEmpty())
        co_return;
    auto preparing = preparePickedPhotos(picked, action.container(), action.widget());
    const QStringList prepared = co_await std::move(preparing);
    if (!prepared.isEmpty())
        action.forWidget([&prepared](CreateAnnouncementScreen &screen) { screen.addPhotos(prepared); });
}

// Uploads one file after another and returns the ids in the order of files. The arguments are
// taken by value so that the coroutine holds its own copies across the waits. If the third of [a,
// b, c] fails, the ids of a and b are already in uploaded, and the next send uploads only c.
QCoro::Task<QStringList> CreateAnnouncementScreen::uploadPhotos(std::shared_ptr<PhotoRepository> photos,
                                                                QStringList files, QString schoolId,
                                                                std::shared_ptr<Uploaded> uploaded)
{
    QStringList ids;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The number counts earlier entries with the same path, so [a, b, a] gives a#0, b#0 and
        // a#1. A photo chosen twice is thus uploaded twice, while removing b from the strip leaves
        // the keys of both others as they were.
        const QString key = files[i] + u'#' + QString::number(files.mid(0, i).count(files[i]));
        if (const auto earlier = uploaded->constFind(key); earlier != uploaded->cend()) {
            ids << *earlier;
            continue;
        }
        auto uploading = photos->uploadPhoto(files[i], false, schoolId);
        const std::optional<QString> id = co_await std::move(uploading);
        // A chosen photo is never left out quietly: the send stops and says which.
        if (!id)
            throw PhotoNotUploaded(int(i + 1));
        // Recorded only once an id has come back, and right after each photo, so a later failure
        // does not lose the earlier uploads.
        uploaded->insert(key, *id);
        ids << *id;
    }
    co_return ids;
}

// Only the button's own busy state comes from the argument. Its text and icon are set in render()
// from submitting_, which must therefore have changed before this is called.
void CreateAnnouncementScreen::showSubmitting(bool busy)
{
    send_->setBusy(busy);
    render();
}

// Checks the form, uploads the photos, creates the announcement and leaves the screen. Any
// exception on the way ends in one message, and the form stays open with its contents for another
// try.
QCoro::Task<void> CreateAnnouncementScreen::submit()
{
    if (!validate())
        co_return;
    // Created after validation, so an incomplete form never turns the button busy. If the action
    // did not start, the send ends before anything is read or uploaded.
    platform::ui::WidgetAction action(this, *container_, submitting_);
    if (!action.started())
        co_return;
    // Frozen here: changes to the strip during the send do not reach it.
    const QStringList files = photos_;
    // Unlike files, this copies the pointer and not the map: ids added during this send are seen
    // by the next one.
    const std::shared_ptr<Uploaded> uploaded = uploaded_;
    // Title and message are trimmed just as validate() judged them. A class chosen earlier is
    // dropped when the announcement is school-wide. The photo ids stay empty until the uploads are
    // done, and createId_ is not renewed here, so a repeated send from this form carries the same
    // one.
    NewAnnouncement announcement{titleField_->text().trimmed(),
                                 messageField_->toPlainText().trimmed(),
                                 schoolWide_ ? std::nullopt : selectedClassId_,
                                 urgent_,
                                 std::nullopt,
                                 createId_};
    auto photos = container_->read(photoRepositoryProvider);
    const auto texts = container_->read(appLocalizationsProvider);
    try {
        if (!files.isEmpty()) {
            // Only photos need the user, for the school id that each upload is filed under, so a
            // send without photos skips this wait.
            std::optional<AppUser> user = co_await container_->future(currentUserProvider);
            if (user && user->schoolId()) {
                QStringList ids = co_await uploadPhotos(photos, files, *user->schoolId(), uploaded);
                if (!ids.isEmpty())
                    announcement.photoIds = ids;
            }
        }
        auto notifier = announcementsNotifierProvider.notifier(platform::state::alive(action.container()));
        co_await notifier->create(announcement);
    } catch (...) {
        // The exception is captured as a pointer so that the callback can both describe it and
        // rethrow it to learn its type.
        action.forWidget([&texts, failure = std::current_exception()](CreateAnnouncementScreen &screen) {
            QString reason = failureText(*texts, failure);
            try {
                // Rethrown only to single out a failed photo: if the second one failed, number is
                // 2 and the reason names it. For everything else the empty handler keeps the
                // general text from failureText().
                std::rethrow_exception(failure);
            } catch (const PhotoNotUploaded &failed) {
                reason = texts->format(QStringLiteral("createAnnouncementPhotoFailed"),
                                       {{QStringLiteral("number"), QString::number(failed.number)}});
            } catch (...) {
            }
            // A message from createOutcomeMessage() replaces the whole text. Only when it has none
            // is the general error sentence joined with reason.
            platform::ui::MessageBarRequest request(
                createOutcomeMessage(*texts, failure, texts->text(QStringLiteral("createAnnouncementSend")))
                    .value_or(texts->text(QStringLiteral("createAnnouncementError")) + reason));
            request.background = kRose;
            request.foreground = QColor(0x3A, 0x10, 0x10);
            if (auto *host = platform::ui::WindowHost::of(&screen))
                host->showMessage(request);
        });
        // Returns before the pop below, which would close the form and lose what was typed.
        co_return;
    }
    action.forWidget([](CreateAnnouncementScreen &screen) { screen.container_->read(routerProvider)->pop(); });
}

// render() writes colours into style sheets and icons as fixed values, so they do not follow a new
// palette by themselves and have to be made again.
void CreateAnnouncementScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        render();
}

void CreateAnnouncementScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Built before it joined the themed window: colours again now.
    render();
}

} // namespace zumbel

#include "moc_create_announcement_screen.cpp"
