// The frame of a sheet, built once into the sheet widget: its title, the form
// as a column of fields, rows that stay put above and below the column, and a
// submit button that shows the busy flag of the sheet's write. A sheet that is
// a fraction of the window scrolls its column itself; one as tall as its
// content is scrolled by the sheet around it. A sheet adds only its fields and
// its write.
#pragma once

#include <QMargins>
#include <QString>
#include <any>
#include <functional>

class QHBoxLayout;
class QLabel;
class QLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace zumbel {

namespace platform::ui {
class ActionFlag;
class BusyButton;
} // namespace platform::ui

struct SheetScaffoldOptions {
    // The column in a scroll area of its own (a sheet that is a fraction of
    // the window); false in a sheet as tall as its content.
    bool scrolls = true;
    // False where the scroll area is one page of the sheet's states (a list
    // that stands in for its loading and its message): the sheet places
    // scrollArea() itself.
    bool scrollInFrame = true;
    // At the top of the column, fixed above it (a picker's title over its
    // list), in a header row with the submit button at its end, or none.
    enum class Title { InColumn, Above, Header, None };
    Title title = Title::InColumn;
    QString titleName{};
    QString titleStyle = QStringLiteral("font-size: 20px; font-weight: 800;");
    QMargins headerMargins{20, 4, 12, 8};
    // Around the fixed rows and the scroll area; spacing -1 is the style's.
    QMargins frameMargins{0, 0, 0, 0};
    int frameSpacing = 0;
    // Around and between the fields; spacing -1 is the style's.
    QMargins margins{20, 4, 20, 20};
    int spacing = 12;
};

class SheetScaffold {
public:
    // Lays sheet out; sheet must have no layout yet.
    explicit SheetScaffold(QWidget *sheet, SheetScaffoldOptions options = {});

    // Null without a title.
    QLabel *title() const { return title_; }
    // The parent of the fields, and their column.
    QWidget *form() const { return form_; }
    QVBoxLayout *column() const { return column_; }
    // Null when the sheet around scrolls the column.
    QScrollArea *scrollArea() const { return scroll_; }

    // Rows that stay put above the column (under a title fixed above it) and below it.
    void addAbove(QWidget *widget, int stretch = 0);
    void addAbove(QLayout *layout);
    void addBelow(QWidget *widget, int stretch = 0);

    // The submit button, next in the column (a text button at the end of the
    // header row when the title is there): busy while flag is held, and a
    // press runs press.
    platform::ui::BusyButton *addSubmit(const QString &name, platform::ui::ActionFlag &flag,
                                        std::function<void()> press, int minimumHeight = 52);
    // Shows the flag on the button, and text while it is idle (the spinner
    // keeps the button's place while busy). For the sheet's render().
    void renderSubmit(const QString &text) const;

    // Closes the sheet that holds widget with result; nothing when it is in none.
    static void closeWith(const QWidget *widget, std::any result);

private:
    QWidget *sheet_;
    QVBoxLayout *frame_;
    int aboveAt_ = 0; // where the next row above goes
    QScrollArea *scroll_ = nullptr;
    QWidget *form_;
    QVBoxLayout *column_;
    QLabel *title_ = nullptr;
    QHBoxLayout *header_ = nullptr;
    platform::ui::BusyButton *submit_ = nullptr;
    platform::ui::ActionFlag *flag_ = nullptr;
};

} // namespace zumbel
