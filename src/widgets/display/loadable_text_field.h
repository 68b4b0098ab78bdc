#pragma once

// A text field that shows loading and not-found states.

#include "meta/results/failure.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace widgets {

class PressGesture;

struct LoadableTextFieldState {
    bool unset = false;
    QString text;
    bool loading = false;
    bool notFound = false;
    std::optional<QString> notFoundTooltip;
    std::optional<QString> weightValueText;
    meta::FailurePtr error;
};

// What the field shows and does, decided without a display.
struct LoadableTextFieldView {
    enum class Indicator { None, Progress, NotFound };
    Indicator indicator = Indicator::None;
    // The text in grey (unset, loading or not found), else in the focused text colour.
    bool greyText = false;
    bool showRefresh = false;
    bool showWeight = false;
    // A tap presents the error.
    bool tapPresentsError = false;

    static LoadableTextFieldView of(const LoadableTextFieldState &state);
};

class LoadableTextField final : public QWidget {
    Q_OBJECT
public:
    // `insideCriterion`: inside a filter criterion input, without the padding above and below.
    LoadableTextField(LoadableTextFieldState state, std::function<void()> onRefresh = {}, bool insideCriterion = false,
                      QWidget *parent = nullptr);

    const LoadableTextFieldState &state() const { return m_state; }
    const LoadableTextFieldView &view() const { return m_view; }
    QLabel *textLabel() const { return m_text; }
    // The leading indicator (progress circle or not-found icon); null when none.
    QWidget *indicatorWidget() const { return m_indicator; }
    QWidget *refreshButton() const { return m_refresh; }

    // What a tap and a long press do.
    void tap();
    void longPress();

private:
    LoadableTextFieldState m_state;
    LoadableTextFieldView m_view;
    std::function<void()> m_onRefresh;
    QLabel *m_text = nullptr;
    QWidget *m_indicator = nullptr;
    QWidget *m_refresh = nullptr;
};

} // namespace widgets
