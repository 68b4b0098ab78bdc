#pragma once

// The inputs of master actions: the standard master action with its "<none>" tile, the choice
// of the asset the master action is raised against, and the master action's mark-as-completed
// check box that marks its sub-actions too.

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace meta {
class FieldState;
}

namespace form {
class ObjectInput;
}

namespace widgets {
class ClockAnimation;
}

namespace custom_fields {

class SelectionMethodViewState;
enum class RadioOptionValue;

// The standard master action object input: the selector lists the standard master actions
// and, above them, "<none>" for an ad hoc master action.
class StdMasterActionInput final : public QWidget {
    Q_OBJECT
public:
    explicit StdMasterActionInput(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ~StdMasterActionInput() override;

    form::ObjectInput *input() const { return m_input; }

private:
    void follow();

    meta::FieldState &m_fieldState;
    form::ObjectInput *m_input;
    int m_listener = -1;
};

// A column of radio tiles, each with an optional "View" menu and a detail shown (cross-fading)
// while its option is the group's value.
class AnimatedRadioGroup final : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString title;
        int value = 0;
        std::function<QWidget *(QWidget *parent)> detail;
        std::function<void()> onView;
    };

    AnimatedRadioGroup(std::vector<Option> options, int groupValue, std::function<void(int)> onChanged,
                       QWidget *parent = nullptr);

    // Shows `value`'s detail, fading it in and the previous one out.
    void setGroupValue(int value);
    int groupValue() const { return m_value; }
    // The detail of the option at `index` (null while it has none).
    QWidget *detail(int index) const;

    static constexpr int fadeMilliseconds = 300;

private:
    void fade(int index, bool in);

    std::vector<Option> m_options;
    std::vector<QWidget *> m_details;
    std::vector<widgets::ClockAnimation *> m_fades;
    std::function<void(int)> m_onChanged;
    int m_value;
};

// The choice of the asset a master action is raised against.
class SelectionMethodView final : public QWidget {
    Q_OBJECT
public:
    // Opens the asset of that id.
    using ViewObject = std::function<void(QWidget *context, int assetId)>;

    SelectionMethodView(meta::FieldState &fieldState, QWidget *parent = nullptr);
    // `state` is adopted; `viewObject` stands for the object page route.
    SelectionMethodView(meta::FieldState &fieldState, SelectionMethodViewState *state, ViewObject viewObject,
                        QWidget *parent = nullptr);
    ~SelectionMethodView() override;

    SelectionMethodViewState &state() const { return *m_state; }
    AnimatedRadioGroup *group() const { return m_group; }

private:
    void rebuild();

    meta::FieldState &m_fieldState;
    SelectionMethodViewState *m_state;
    ViewObject m_viewObject;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    AnimatedRadioGroup *m_group = nullptr;
    std::vector<int> m_shownValues;
    bool m_wasLoading = false;
    bool m_hadFailure = false;
};

// The master action's mark-as-completed check box: checking it marks every sub-action too.
class MasterActionCompletionView final : public QWidget {
    Q_OBJECT
public:
    explicit MasterActionCompletionView(meta::FieldState &fieldState, QWidget *parent = nullptr);

    void changeMarkAsCompletedValue(bool value);

private:
    meta::FieldState &m_fieldState;
    bool m_last = false;
};

} // namespace custom_fields
