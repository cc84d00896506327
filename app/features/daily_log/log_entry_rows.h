// One row per nap, nappy change and bottle in the log editor. A row is tied
// to its record: its text fields show that record's amount and notes, also
// after another row is removed.
#pragma once

#include "app/features/daily_log/log_sessions.h"

#include <QCoroTask>
#include <QFrame>
#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zumbel {

// A caption over a bold value, on the surface colour; a click taps it.
class TimeChip : public QFrame {
    Q_OBJECT
public:
    TimeChip(const QString &name, QWidget *parent = nullptr);
    void setCaption(const QString &caption);
    void setValue(const QString &value);
    QString value() const;

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *caption_;
    QLabel *value_;
};

// What the three rows share: the first line ending in a remove icon, and a
// notes field under it.
class SessionRow : public QFrame {
    Q_OBJECT
public:
    explicit SessionRow(const std::optional<QString> &notes, QWidget *parent = nullptr);
    QLineEdit *notesField() const { return notes_; }

signals:
    void removeRequested();

protected:
    // Adds the row's own widgets before the remove icon of the first line.
    void addToFirstLine(QWidget *widget, int stretch = 0);
    void addLine(QWidget *widget);
    void addArrow();
    virtual void notesEdited(const QString &text) = 0;
    // Opens the time picker on current; apply gets the picked time of day,
    // unless the picker closed without one or the row went away meanwhile.
    QCoro::Task<void> pickTime(QTime current, std::function<void(QTime)> apply);
    static QLineEdit *denseField(const QString &name, QWidget *parent);

private:
    QHBoxLayout *firstLine_;
    QVBoxLayout *column_;
    QLineEdit *notes_;
};

class SleepSessionRow : public SessionRow {
    Q_OBJECT
public:
    explicit SleepSessionRow(SleepSession record, QWidget *parent = nullptr);
    const SleepSession &record() const { return record_; }

signals:
    void changed(const zumbel::SleepSession &record);

protected:
    void notesEdited(const QString &text) override;

private:
    void refresh();
    SleepSession record_;
    TimeChip *from_;
    TimeChip *to_;
};

class NappySessionRow : public SessionRow {
    Q_OBJECT
public:
    explicit NappySessionRow(NappySession record, QWidget *parent = nullptr);
    const NappySession &record() const { return record_; }

signals:
    void changed(const zumbel::NappySession &record);

protected:
    void notesEdited(const QString &text) override;

private:
    QCoro::Task<void> pickType();
    void refresh();
    NappySession record_;
    TimeChip *time_;
    TimeChip *type_;
};

class MilkSessionRow : public SessionRow {
    Q_OBJECT
public:
    explicit MilkSessionRow(MilkSession record, QWidget *parent = nullptr);
    const MilkSession &record() const { return record_; }
    QLineEdit *amountField() const { return amount_; }

signals:
    void changed(const zumbel::MilkSession &record);

protected:
    void notesEdited(const QString &text) override;

private:
    void refresh();
    MilkSession record_;
    TimeChip *time_;
    QLineEdit *amount_;
    // Breast, formula and unspecified, side by side in equal parts.
    QList<QPushButton *> sources_;
};

// The labels of nappy types and milk sources in the widget's language.
QString nappyTypeLabel(const QWidget *widget, NappyType type);
QString milkSourceLabel(const QWidget *widget, MilkSource source);

} // namespace zumbel
