// The top of the profile page on a green gradient: back arrow, the editable
// avatar, the name (shown, or edited in place) and the role and e-mail chips.
#pragma once

#include "app/data/models/app_user.h"

#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zumbel {

class ZumbelAvatar;

namespace platform::ui {
class FlowLayout;
class Spinner;
} // namespace platform::ui

class ProfileHeader : public QWidget {
    Q_OBJECT
public:
    explicit ProfileHeader(QWidget *parent = nullptr);

    // The user shown; roleLabel is the localised role, none without a role.
    // onUploaded runs after a new picture is uploaded.
    void setUser(const AppUser &user, const std::optional<QString> &roleLabel, std::function<void()> onUploaded);
    void setEditing(bool editing, bool saving);
    QLineEdit *nameField() const { return nameField_; }
    ZumbelAvatar *avatar() const { return avatar_; }

    // The first letters of the first and last words of the name, upper-cased;
    // one word gives its first letter; no word gives "?".
    static QString initials(const QString &fullName);

signals:
    void backPressed();
    void editRequested();
    void cancelRequested();
    void saveRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitChips();
    QFrame *chip(const QString &name, const QString &iconName, const QString &text);

    QToolButton *back_;
    QWidget *avatarSlot_;
    ZumbelAvatar *avatar_ = nullptr;
    QStackedWidget *nameStack_;
    QPushButton *nameButton_;
    QLabel *name_;
    QLineEdit *nameField_;
    QStackedWidget *editActions_;
    QToolButton *save_;
    QToolButton *cancel_;
    platform::ui::Spinner *saving_;
    QWidget *chips_;
    platform::ui::FlowLayout *chipFlow_;
    QString chipKey_;
    bool editing_ = false;
};

} // namespace zumbel
