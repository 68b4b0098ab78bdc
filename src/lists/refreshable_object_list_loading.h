#pragma once

#include "meta/results/failure.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QToolButton;

namespace lists {

// The text of the loading view: "loading ..." without an error; with one, the error's text,
// or "connectivity issue" for a service-unavailable failure, while the API server is
// connected, and "offline" while it is not.
std::string loadingText(const meta::FailurePtr &error, bool hostConnected);

// What a list shows until its rows are there: "loading ...", or the error with a retry button,
// fading in after a second. While an error shows, a network change that leaves the API server
// unreachable retries (so offline mode can read the local copy).
class RefreshableObjectListLoading : public QWidget {
    Q_OBJECT

public:
    using Retry = std::function<QCoro::Task<void>()>;
    static constexpr int fadeDelayMs = 1000;
    static constexpr int fadeMs = 500;

    RefreshableObjectListLoading(meta::FailurePtr error, Retry retry, QWidget *parent = nullptr);

    QString text() const;
    // Replaces the text the view chose, for an owner that words its error itself.
    void setText(const QString &text);
    QToolButton *retryButton() const { return m_retry; }

private:
    meta::FailurePtr m_error;
    Retry m_retryFunction;
    QLabel *m_label;
    QToolButton *m_retry = nullptr;
};

} // namespace lists
