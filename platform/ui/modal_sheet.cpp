/*
 * Builds a panel anchored to the bottom of the window and sizes it by its content, by a window
 * fraction or to full height. The constructor settles the limits and the widget tree; after that
 * panelGeometry() derives the rectangle from options_, fraction_ and dragOffset_, and
 * layoutPanel() applies it. An event filter feeds both: layout requests on the panel re-fit a
 * content-height sheet, and mouse events on the handle change the fraction or the offset until
 * endDrag() dismisses the sheet or drops the offset.
 */
#include "platform/ui/modal_sheet.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zumbel::platform::ui {

namespace {

// The 40 x 4 drag handle, centred in a strip at the top of the sheet.
class SheetHandle : public QWidget {
public:
    explicit SheetHandle(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("sheetHandle"));
        // The strip is taller than the 4 px bar painted in it, so the whole 22 px height takes the
        // press.
        setFixedHeight(22);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColors::of(this).sheetHandle);
        p.drawRoundedRect(QRectF((width() - 40) / 2.0, 10, 40, 4), 2, 2);
    }
};

// Background with rounded top corners in the page colour.
class SheetPanel : public QFrame {
public:
    explicit SheetPanel(QWidget *parent) : QFrame(parent) { setObjectName(QStringLiteral("sheetPanel")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColors::of(this).background);
        const QRectF r = rect();
        // The shape reaches 28 px below the widget, so its lower rounded corners are clipped away
        // and the bottom edge looks square.
        p.drawRoundedRect(r.adjusted(0, 0, 0, 28), 28, 28);
    }
};

// Holds the content of a sheet as tall as its content: it asks for the whole
// content, so the sheet looks as it would without it, and scrolls once the
// window is shorter than that.
class ContentScroll : public QScrollArea {
public:
    ContentScroll(QWidget *content, QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("sheetScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(content);
        content->installEventFilter(this);
    }

    // QWidgetItem answers as a layout would: the content's minimum and maximum sizes and its size
    // policy count, not just its raw sizeHint().
    QSize sizeHint() const override { return QWidgetItem(widget()).sizeHint(); }
    bool hasHeightForWidth() const override { return QWidgetItem(widget()).hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        QWidgetItem item(widget());
        // Content without height-for-width would give -1 here, so its plain hint height stands in.
        return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The content's layout changed: the sheet's own layout learns it
        // through this area, which nothing else tells.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

ModalSheet::ModalSheet(WindowHost *host, QWidget *content, SheetOptions options)
    : ModalEntry(host), panel_(new SheetPanel(this)), content_(content), options_(options)
{
    setObjectName(QStringLiteral("modalSheet"));
    setDismissible(options_.dismissible);
    // Order matters: each bound must be settled before it limits the next value, as qBound() needs
    // min <= max. A minimum of 0.5 with a maximum of 0.3 gives a maximum of 0.5, and the fraction
    // then becomes 0.5 too.
    options_.minFraction = qBound(0.05, options_.minFraction, 1.0);
    options_.maxFraction = qBound(options_.minFraction, options_.maxFraction, 1.0);
    fraction_ = qBound(options_.minFraction, options_.initialFraction, options_.maxFraction);

    auto *layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options_.showHandle) {
        handle_ = new SheetHandle(panel_);
        handle_->installEventFilter(this);
        layout->addWidget(handle_);
    } else {
        layout->addSpacing(8);
    }
    // Just the content-height sheet needs the scroll area, which becomes the content's parent; in
    // the other modes the content sits in the panel directly and takes the height the handle
    // leaves.
    if (options_.height == SheetOptions::Height::Content) {
        layout->addWidget(new ContentScroll(content_, panel_), 1);
    } else {
        content_->setParent(panel_);
        layout->addWidget(content_, 1);
    }
    // A content-height sheet follows its content when that grows or shrinks.
    panel_->installEventFilter(this);
}

// The fraction is stored in each mode but changes the height of Fraction sheets alone.
void ModalSheet::setFraction(double fraction)
{
    fraction_ = qBound(options_.minFraction, fraction, options_.maxFraction);
    layoutPanel();
}

int ModalSheet::panelHeight() const
{
    const int available = height();
    switch (options_.height) {
    case SheetOptions::Height::Full:
        return available;
    case SheetOptions::Height::Fraction:
        return qRound(available * fraction_);
    case SheetOptions::Height::Content:
        break;
    }
    const int width = qMin(this->width(), options_.maxWidth);
    // The panel's layout adds the handle strip to the content: 22 + 300 gives 322. In a window 200
    // high the result is 200 and the content scrolls.
    int wanted = panel_->layout()->hasHeightForWidth() ? panel_->layout()->totalHeightForWidth(width)
                                                       : panel_->sizeHint().height();
    // As tall as the content, never taller than the window.
    return qMin(wanted, available);
}

QRect ModalSheet::panelGeometry() const
{
    const int width = qMin(this->width(), options_.maxWidth);
    const int h = panelHeight();
    // The offset moves the panel past the bottom edge without shrinking it. In a 1000 x 800
    // window, a 640 x 400 panel dragged down by 50 sits at (180, 450).
    return QRect((this->width() - width) / 2, height() - h + dragOffset_, width, h);
}

void ModalSheet::layoutPanel()
{
    panel_->setGeometry(panelGeometry());
}

bool ModalSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == panel_) {
        if (event->type() == QEvent::LayoutRequest && options_.height == SheetOptions::Height::Content)
            layoutPanel();
        // False lets the panel still handle the event itself.
        return false;
    }
    if (watched != handle_)
        return ModalEntry::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Global coordinates are needed because the handle moves with the panel during the drag;
        // local ones would shift under the pointer.
        dragStartY_ = me->globalPosition().y();
        dragStartHeight_ = panel_->height();
        return true;
    }
    case QEvent::MouseMove: {
        if (!dragStartY_)
            return false;
        auto *me = static_cast<QMouseEvent *>(event);
        const double dy = me->globalPosition().y() - *dragStartY_;
        if (options_.height == SheetOptions::Height::Fraction && height() > 0) {
            // Dragging down shrinks the sheet to its minimum, and the rest becomes offset. With a
            // window of 800, a start height of 400 and dy 250, wanted is 0.1875; at a minimum of
            // 0.25 the fraction stays 0.25 and the offset is 50.
            const double wanted = (dragStartHeight_ - dy) / height();
            if (wanted < options_.minFraction) {
                fraction_ = options_.minFraction;
                dragOffset_ = int((options_.minFraction - wanted) * height());
            } else {
                fraction_ = qMin(wanted, options_.maxFraction);
                dragOffset_ = 0;
            }
        } else {
            // An upward drag gives a negative dy and leaves these sheets where they are.
            dragOffset_ = qMax(0, int(dy));
        }
        layoutPanel();
        return true;
    }
    case QEvent::MouseButtonRelease:
        endDrag();
        return true;
    default:
        return false;
    }
}

void ModalSheet::endDrag()
{
    if (!dragStartY_)
        return;
    dragStartY_.reset();
    // Pulled down by more than a quarter of what shows: a dismissible sheet goes away.
    const bool away = dragOffset_ > panelHeight() / 4;
    // Cleared after the test above has used it and before layoutPanel(), so a sheet that stays
    // returns to the bottom edge. At a panel height of 400 the offset must exceed 100 to dismiss.
    dragOffset_ = 0;
    if (away && isDismissible()) {
        dismiss();
        return;
    }
    layoutPanel();
}

} // namespace zumbel::platform::ui

#include "moc_modal_sheet.cpp"
