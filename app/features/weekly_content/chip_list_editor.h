// A list of short texts (songs, books, activities, goals) as removable chips
// with a field that adds more. It owns no list: every change hands the whole
// new list to itemsChanged, and the owner passes the list back in.
#pragma once

#include <QFrame>
#include <QStringList>

class QLineEdit;
class QToolButton;

namespace zumbel {

class ChipListEditor : public QFrame {
    Q_OBJECT
public:
    explicit ChipListEditor(const QString &name, QWidget *parent = nullptr);

    void setItems(const QStringList &items);
    QStringList items() const { return items_; }
    void setHint(const QString &hint);
    QLineEdit *field() const { return field_; }
    // Drops whatever was typed and not added.
    void clearField();

    // Takes the field's trimmed text into the list; blank text is left as it is.
    void add();
    void remove(int index);

signals:
    void itemsChanged(const QStringList &items);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildChips();
    QWidget *makeChip(int index);
    void restyleChip(QWidget *chip);
    void restyle();

    QStringList items_;
    QWidget *chips_;
    QLineEdit *field_;
    QToolButton *addButton_;
};

} // namespace zumbel
