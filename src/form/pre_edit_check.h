#pragma once

// The field commands' check run before a record field is edited. The command framework
// installs its check at start-up; until then a read-only field may not be edited and any
// other may.

#include <QCoroTask>

#include <functional>

class QObject;

namespace meta {
class FieldState;
}

namespace form {

// Asked with the field's widget (where a guard opens its dialog) and its state.
using PreEditCheck = std::function<QCoro::Task<bool>(QObject *context, meta::FieldState &)>;

QCoro::Task<bool> shouldStartEditingRecordField(QObject *context, meta::FieldState &fieldState);
// Installs `check` (none: the default) and answers the one it replaced.
PreEditCheck setPreEditCheck(PreEditCheck check);

} // namespace form
