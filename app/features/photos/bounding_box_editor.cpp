/*
 * Lets the user draw a box per tagged child and hands the result to the router when the page
 * closes. The photo is decoded on a thread pool while a spinner is shown, then the canvas takes
 * its place. state_ is the single source of truth: the chips change it here, the canvas changes it
 * through a pointer, and after each change render() brings the widgets in line with it. Closing,
 * skipping and processing all end in close(), which pops the page.
 */
#include "app/features/photos/bounding_box_editor.h"

#include "app/core/router/router_providers.h"
#include "app/features/photos/face_box_canvas.h"
#include "app/features/photos/face_child_chip.h"
#include "app/l10n/locale_resolution.h"
#include "platform/core/run_on.h"
#include "platform/image/image_codec.h"
#include "platform/ui/confirm_dialog.h"
#include "platform/ui/kit_colors.h"
#include "platform/ui/kit_icons.h"
#include "platform/ui/mnemonic_texts.h"
#include "platform/ui/spinner.h"
#include "platform/ui/text_label.h"
#include "platform/ui/window_host.h"

#include <QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace zumbel {

using platform::ui::KitColors;
using platform::ui::KitIcons;

namespace {

const QColor kSkipRed(0xE7, 0x9A, 0x9A);

} // namespace

// Builds all widgets before the first render(), which uses nearly all of them. state_ has to be
// filled before the canvas and the chips are made, because both are built from it.
BoundingBoxEditor::BoundingBoxEditor(platform::state::ProviderContainer &container, QByteArray imageBytes,
                                     QList<PhotoTaggedChild> children, QWidget *parent)
    : QWidget(parent), container_(&container),
      watcher_(new platform::state::ProviderWatcher(container, this, [this] { render(); })), state_(std::move(children))
{
    setObjectName(QStringLiteral("boundingBoxEditor"));
    // Makes the widget paint its palette's Window colour, which render() sets to black.
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("faceEditorBar"));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    close_ = new QToolButton(bar);
    close_->setObjectName(QStringLiteral("faceEditorClose"));
    close_->setIcon(KitIcons::icon(QStringLiteral("close"), 24, Qt::white));
    close_->setIconSize(QSize(24, 24));
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    title_ = new platform::ui::TextLabel(bar);
    title_->setObjectName(QStringLiteral("faceEditorTitle"));
    skip_ = new QPushButton(bar);
    skip_->setObjectName(QStringLiteral("faceEditorSkip"));
    skip_->setFlat(true);
    skip_->setCursor(Qt::PointingHandCursor);
    barRow->addWidget(close_);
    barRow->addWidget(title_, 1);
    barRow->addWidget(skip_);
    outer->addWidget(bar);

    // The order of the pages matters: the spinner is added first as index 0, the editing page
    // second as index 1, and render() picks between them by number.
    body_ = new QStackedWidget(this);
    auto *waiting = new QWidget(body_);
    auto *waitingColumn = new QVBoxLayout(waiting);
    auto *spinner = new platform::ui::Spinner(waiting, 32, 3);
    spinner->setObjectName(QStringLiteral("faceEditorSpinner"));
    spinner->setColor(QColor(Qt::white));
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    body_->addWidget(waiting);

    auto *content = new QWidget(body_);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    hint_ = new QLabel(content);
    hint_->setTextFormat(Qt::RichText);
    hint_->setObjectName(QStringLiteral("faceEditorHint"));
    hint_->setContentsMargins(16, 10, 16, 10);
    column->addWidget(hint_);
    // The canvas works on this very state_ object, not on a copy, so drags on the photo and clicks
    // on the chips change the same boxes.
    canvas_ = new FaceBoxCanvas(state_, content);
    column->addWidget(canvas_, 1);
    panel_ = new QWidget(content);
    panel_->setObjectName(QStringLiteral("faceEditorPanel"));
    panel_->setAutoFillBackground(true);
    auto *panelColumn = new QVBoxLayout(panel_);
    panelColumn->setContentsMargins(16, 12, 16, 16);
    panelColumn->setSpacing(12);
    auto *chipScroll = new QScrollArea(panel_);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setFixedHeight(46);
    chipScroll->setWidgetResizable(true);
    auto *chipRow = new QWidget(chipScroll);
    chipRow->setAutoFillBackground(false);
    auto *chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    // One chip per child in list order. render() relies on chips_[i] belonging to children()[i];
    // the child list doesn't change after construction, so the two stay in step.
    for (const PhotoTaggedChild &child : state_.children()) {
        auto *chip = new FaceChildChip(child.firstName, state_.colorFor(child.id), chipRow);
        chip->setObjectName(QStringLiteral("faceChip_") + child.id);
        // The id is copied into the lambda, which is called long after the loop variable has gone.
        connect(chip, &FaceChildChip::activated, this, [this, id = child.id] {
            state_.setActive(id);
            render();
        });
        connect(chip, &FaceChildChip::removeRequested, this, [this, id = child.id] {
            state_.removeBox(id);
            render();
        });
        chipLayout->addWidget(chip);
        chips_ << chip;
    }
    chipLayout->addStretch();
    chipScroll->setWidget(chipRow);
    chipScroll->viewport()->setAutoFillBackground(false);
    panelColumn->addWidget(chipScroll);
    process_ = new QPushButton(panel_);
    process_->setObjectName(QStringLiteral("faceEditorProcess"));
    process_->setFixedHeight(48);
    process_->setCursor(Qt::PointingHandCursor);
    panelColumn->addWidget(process_);
    column->addWidget(panel_);
    body_->addWidget(content);
    outer->addWidget(body_, 1);

    // The answers differ in kind: std::nullopt means no answer, while processing passes the boxes.
    // Skipping has to be confirmed first.
    connect(close_, &QToolButton::clicked, this, [this] { close(std::nullopt); });
    connect(skip_, &QPushButton::clicked, this, [this] { confirmSkip(); });
    connect(process_, &QPushButton::clicked, this, [this] { close(state_.boxes()); });
    // The canvas has already changed the state when it emits this, so rendering is all that is
    // left to do.
    connect(canvas_, &FaceBoxCanvas::boxesChanged, this, [this] { render(); });
    // Rendering first puts the texts and the spinner in place before the decoding starts.
    render();
    decodeImage(std::move(imageBytes));
}

// Decodes off the GUI thread and shows the photo afterwards. The work on the pool captures just
// the bytes and no member, since it can still be running when the editor has been destroyed.
QCoro::Task<void> BoundingBoxEditor::decodeImage(QByteArray bytes)
{
    // The page can be closed during the wait, which leaves this dangling when the coroutine
    // resumes. The pointer lives in the coroutine, turns null with the editor and is checked
    // before any member is touched.
    QPointer<BoundingBoxEditor> self(this);
    auto decoding = platform::core::runOn<QImage>(*QThreadPool::globalInstance(), [bytes] {
        // Shown upright: boxes are mapped back through the orientation when the copies are made.
        return platform::image::readUpright(bytes);
    });
    QImage image = co_await decoding;
    // Undecodable: the spinner stays; skipping and closing still lead out.
    if (!self || image.isNull())
        co_return;
    // Must be set before render(), which chooses the visible page by it.
    decoded_ = true;
    canvas_->setImage(std::move(image));
    render();
}

// render() sets this widget's palette and so can land here again. The nested call sets an equal
// palette, for which Qt sends no further event, so it ends there.
void BoundingBoxEditor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        render();
}

// Works out every changing text, colour and enabled state afresh from state_, decoded_ and the
// current texts, so callers needn't say what changed. Watching the texts, rather than reading them
// once, ties the page to later changes through the callback given to the watcher.
void BoundingBoxEditor::render()
{
    const auto texts = watcher_->watch(appLocalizationsProvider);
    const KitColors colors = KitColors::of(this);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    title_->setText(texts->text(QStringLiteral("photosTagFaces")));
    title_->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 600;"));
    platform::ui::setButtonText(skip_, texts->text(QStringLiteral("photosSkip")));
    skip_->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,0.7); background: transparent;"
                                        " border: none; font-weight: 600; padding: 8px 12px; }"));
    body_->setCurrentIndex(decoded_ ? 1 : 0);

    const auto &active = state_.activeChild();
    // The label takes rich text, so the sentence is escaped: a name containing < is shown as typed
    // and not read as markup. Passing both values in one arg() call also keeps a %1 inside a name
    // from being replaced.
    hint_->setText(QStringLiteral("<span style='font-family:\"%1\"; font-size:16px'>info</span>&nbsp;&nbsp;%2")
                       .arg(KitIcons::family(),
                            (active ? texts->format(QStringLiteral("photosDrawBoxAround"),
                                                    {{QStringLiteral("name"), state_.nameFor(*active)}})
                                    : texts->text(QStringLiteral("photosAllBoxed")))
                                .toHtmlEscaped()));
    hint_->setStyleSheet(QStringLiteral("background: #1E1E1E; color: white;"));
    // Child widgets inherit the black Window colour set above, so the panel needs a surface colour
    // of its own.
    QPalette surface = panel_->palette();
    surface.setColor(QPalette::Window, colors.surface);
    panel_->setPalette(surface);

    for (qsizetype i = 0; i < chips_.size(); ++i) {
        const QString id = state_.children()[i].id;
        chips_[i]->setLook(active == id, state_.boxes().contains(id));
    }
    // Tested before allBoxed(), which is true for an empty child list; with no box at all the
    // button stays disabled.
    if (state_.boxes().isEmpty()) {
        platform::ui::setButtonText(process_, texts->text(QStringLiteral("photosDrawBoxesToContinue")));
        process_->setEnabled(false);
    } else if (state_.allBoxed()) {
        platform::ui::setButtonText(process_, texts->text(QStringLiteral("photosProcessUpload")));
        process_->setEnabled(true);
    } else {
        // A copy with a tagged child left unboxed would show that child unblurred.
        QStringList missing;
        // Collects the names in list order. With children A, B and C and a box for B alone, the
        // button names A and C.
        for (const PhotoTaggedChild &child : state_.children())
            if (!state_.boxes().contains(child.id))
                missing << child.firstName;
        platform::ui::setButtonText(process_,
                                    texts->format(QStringLiteral("photosMissingBoxes"),
                                                  {{QStringLiteral("names"), missing.join(QStringLiteral(", "))}}));
        process_->setEnabled(false);
    }
    // Set after the branches above because the icon's colour follows the enabled state they
    // choose.
    process_->setIcon(
        KitIcons::icon(QStringLiteral("upload"), 20, process_->isEnabled() ? colors.onBrand : colors.textHint));
    // Chips can remove a box or change the active child without the canvas noticing, so it is
    // repainted from here.
    canvas_->update();
}

// Asks before leaving without boxes. Without a window host there is nowhere to ask, so nothing
// happens and the editor stays open.
QCoro::Task<void> BoundingBoxEditor::confirmSkip()
{
    // The editor can be destroyed while the question is open, so it is checked again after the
    // wait.
    QPointer<BoundingBoxEditor> self(this);
    auto *host = platform::ui::WindowHost::of(this);
    if (!host)
        co_return;
    const auto texts = container_->read(appLocalizationsProvider);
    platform::ui::ConfirmRequest request;
    request.title = texts->text(QStringLiteral("photosSkipTitle"));
    request.message = texts->text(QStringLiteral("photosSkipMessage"));
    request.confirmLabel = texts->text(QStringLiteral("photosSkipAnyway"));
    request.cancelLabel = texts->text(QStringLiteral("photosGoBack"));
    request.confirmColor = kSkipRed;
    auto asking = platform::ui::ConfirmDialog::ask(host, request);
    const bool skip = co_await std::move(asking);
    // An empty map is still an answer: it reaches the caller as a value, unlike std::nullopt from
    // the close button.
    if (skip && self)
        close(FaceBoxes{});
}

// Pops the page with the boxes wrapped in a QVariant, which needs the metatype declared beside
// FaceBoxes, or without a value when there is no answer.
void BoundingBoxEditor::close(std::optional<FaceBoxes> answer)
{
    auto router = container_->read(routerProvider);
    if (answer)
        router->pop(QVariant::fromValue(*answer));
    else
        router->pop();
}

} // namespace zumbel

#include "moc_bounding_box_editor.cpp"
