#pragma once

// The field commands' check run before a record field is edited. The command framework
// installs its check at start-up; until then a read-only field may not be edited and any
// other may.

#include <QCoroTask>

#include <functional>

namespace meta {
class FieldState;
}

namespace form {

using PreEditCheck = std::function<QCoro::Task<bool>(meta::FieldState &)>;

QCoro::Task<bool> shouldStartEditingRecordField(meta::FieldState &fieldState);
// Installs `check` (none: the default) and answers the one it replaced.
PreEditCheck setPreEditCheck(PreEditCheck check);

} // namespace form
