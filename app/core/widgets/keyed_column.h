// A column of row widgets keyed by row id: a new list updates the rows it
// keeps in place, adds the new ones and hides the rest, so a reload does not
// reset what a row holds (focus, a running picture load) or the scroll.
#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace zumbel {

class KeyedColumn : public QWidget {
    Q_OBJECT
public:
    using Create = std::function<QWidget *(const QString &key, QWidget *parent)>;
    using Update = std::function<void(QWidget *row, const QString &key, int index)>;

    explicit KeyedColumn(int spacing, QWidget *parent = nullptr);

    // Shows one row per key in this order. Rows of keys not listed are hidden
    // (kept for when they come back).
    void setRows(const QStringList &keys, const Create &create, const Update &update);
    QWidget *row(const QString &key) const { return rows_.value(key); }
    const QStringList &keys() const { return shown_; }

private:
    QVBoxLayout *layout_;
    QHash<QString, QWidget *> rows_;
    QStringList shown_;
    QStringList order_; // every row, in layout order
};

} // namespace zumbel
