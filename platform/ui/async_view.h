// Shows one of four pages for an asynchronous value: loading, error, empty or
// the data. A reload that still has the previous data keeps showing it.
#pragma once

#include "platform/core/errors.h"
#include "platform/state/async_value.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace zumbel::platform::ui {

class Spinner;

class AsyncView : public QWidget {
    Q_OBJECT
public:
    enum class Page { Loading, Error, Empty, Data };

    explicit AsyncView(QWidget *parent = nullptr);

    // Each takes ownership; the defaults are a centred spinner and an empty page.
    void setLoadingWidget(QWidget *widget);
    void setEmptyWidget(QWidget *widget);
    void setDataWidget(QWidget *widget);
    QWidget *dataWidget() const { return data_; }
    // Text under the error (default: the failure's own text).
    void setErrorFormatter(std::function<QString(std::exception_ptr)> formatter);
    // Shows a retry button on the error page.
    void setOnRetry(std::function<void()> onRetry);

    Page page() const { return page_; }
    // Loading while the previous data is shown.
    bool isReloading() const { return reloading_; }
    QString errorText() const;

    void showLoading();
    void showError(const QString &text);
    void showEmpty();
    void showData(bool reloading = false);

    // Chooses the page for value: data (or the previous data while loading)
    // goes to render, then to the empty page when isEmpty says so.
    template<typename T>
    void showValue(const state::AsyncValue<T> &value, std::function<bool(const T &)> isEmpty,
                   std::function<void(const T &)> render)
    {
        if (value.hasError()) {
            showError(formatter_ ? formatter_(value.error()) : core::errorText(value.error()));
            return;
        }
        const T *current = value.valueOrNull();
        if (!current) {
            showLoading();
            return;
        }
        if (render)
            render(*current);
        if (isEmpty && isEmpty(*current)) {
            if (value.isLoading())
                showLoading();
            else
                showEmpty();
            return;
        }
        showData(value.isLoading());
    }

protected:
    void changeEvent(QEvent *event) override;

private:
    void replace(QWidget *&slot, QWidget *widget);
    void retext();

    QStackedLayout *stack_;
    QWidget *loading_;
    QWidget *error_;
    QLabel *errorLabel_;
    QPushButton *retry_;
    QWidget *empty_;
    QWidget *data_;
    Spinner *reloadSpinner_;
    std::function<QString(std::exception_ptr)> formatter_;
    std::function<void()> onRetry_;
    Page page_ = Page::Loading;
    bool reloading_ = false;
};

} // namespace zumbel::platform::ui
