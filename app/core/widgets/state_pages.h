// What a screen shows by the state of its data: a loading placeholder, a
// centred error text, nothing, or the content.
#pragma once

#include "app/core/widgets/error_bar.h"
#include "platform/state/async_value.h"

#include <QStackedWidget>
#include <type_traits>

class QLabel;
class QPushButton;

namespace zumbel {

class StatePages : public QStackedWidget {
    Q_OBJECT
public:
    // Takes the loading placeholder; the error label is named errorName.
    StatePages(QWidget *loading, const QString &errorName, QWidget *parent);

    void setContent(QWidget *content);
    void showLoading() { setCurrentIndex(0); }
    void showError(const QString &text);
    void showBlank() { setCurrentIndex(2); }
    void showContent() { setCurrentIndex(3); }

    // For a provider's state: the data to render, or null once the loading
    // placeholder or the error stands in for it. Data once shown stays through
    // a reload, a failed one included. errorText is the AppLocalizations for
    // errorMessage's text, or a function of the failure. The screen calls
    // showContent() after rendering the data: rows added to a page already
    // shown would only appear on the next turn of the event loop.
    template<typename T, typename ErrorText>
    const T *showState(const platform::state::AsyncValue<T> &state, const ErrorText &errorText)
    {
        if (const T *shown = state.valueOrNull())
            return shown;
        if (!state.hasError())
            showLoading();
        else if constexpr (std::is_base_of_v<AppLocalizations, ErrorText>)
            showError(errorMessage(errorText, state.error()));
        else
            showError(errorText(state.error()));
        return nullptr;
    }

    // A button under the error text, hidden until a screen gives it a text
    // and connects it (named errorName + "Retry").
    QPushButton *retryButton() const { return retry_; }

private:
    QLabel *error_;
    QPushButton *retry_;
};

} // namespace zumbel
