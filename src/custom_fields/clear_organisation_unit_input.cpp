#include "custom_fields/clear_organisation_unit_input.h"

#include "commands/change_action_response_organisation_unit_field_command.h"
#include "form/object_inputs.h"
#include "meta/records/field_state.h"

#include <QVBoxLayout>

namespace custom_fields {

ClearOrganisationUnitInput::ClearOrganisationUnitInput(meta::FieldState &state,
                                                       std::shared_ptr<meta::RecordController> controller,
                                                       QWidget *parent)
    : QWidget(parent), m_input(new form::ObjectInput(state, this))
{
    setObjectName(QStringLiteral("clearOrganisationUnitInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_input);
    setFocusProxy(m_input);
    // A field state of the follower's own over the same field and form: the follower's
    // answers may arrive after the row has gone, and must not reach a state that went with it.
    if (controller)
        m_follower = std::make_unique<commands::ClearOrganisationUnitInputState>(
            std::make_shared<meta::FieldState>(state.field(), std::move(controller)), this);
}

ClearOrganisationUnitInput::~ClearOrganisationUnitInput() = default;

} // namespace custom_fields

#include "moc_clear_organisation_unit_input.cpp"
