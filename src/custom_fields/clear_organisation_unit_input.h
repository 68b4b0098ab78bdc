#pragma once

// The standard action of a request's response: the ordinary object input over the field, and
// while it is shown the request follows each new standard action with that standard action's
// organisation unit and the question whether the recipient is to be e-mailed
// (commands::ClearOrganisationUnitInputState). The follower goes with the input.

#include <QWidget>

#include <memory>

namespace commands {
class ClearOrganisationUnitInputState;
} // namespace commands

namespace form {
class ObjectInput;
} // namespace form

namespace meta {
class FieldState;
class RecordController;
} // namespace meta

namespace custom_fields {

class ClearOrganisationUnitInput final : public QWidget {
    Q_OBJECT

public:
    // `controller`: the form's record controller; without one (an input outside a record
    // form) nothing is followed.
    ClearOrganisationUnitInput(meta::FieldState &state, std::shared_ptr<meta::RecordController> controller,
                               QWidget *parent = nullptr);
    ~ClearOrganisationUnitInput() override;

    form::ObjectInput *input() const { return m_input; }
    // The follower of the field while the input is shown; null without a controller.
    commands::ClearOrganisationUnitInputState *follower() const { return m_follower.get(); }

private:
    form::ObjectInput *m_input;
    std::unique_ptr<commands::ClearOrganisationUnitInputState> m_follower;
};

} // namespace custom_fields
