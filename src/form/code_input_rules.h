#pragma once

// The rules of the code and code-list inputs, without a display.

#include "meta/future/future_value.h"
#include "record/code_list_id.h"
#include "record/code_list_model.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meta {
class Field;
}

namespace form {

struct CodeInputRules {
    static constexpr int radioRowLimit = 4;

    // The field's attribute parameter text ("" when none) and parameter type (Unknown when
    // the field has no attribute or the attribute no type).
    static std::string parameterOf(const meta::Field &field);
    static miravolt_api::ObjectAttributeParameterType parameterTypeOf(const meta::Field &field);

    // No list loaded yet, or a list without items.
    static bool isEmpty(const record::CodeListPtr &list);
    // The list's name holds "Param" followed by a digit from 0 to 8 (case-sensitive).
    static bool isParamField(const record::CodeListPtr &list);
    // Radio rows for a loaded list of at most four items that is no Param list, unless the
    // caller asks for none.
    static bool displaysRadioButtons(const record::CodeListPtr &list, bool noRadioButtons);
    // "<caption> ID : <id>"; the caption alone for an id below 1.
    static QString tooltip(const std::optional<QString> &caption, std::int32_t codeId);
    // The item of the code id; none for 0 or a code the list lacks.
    static std::optional<miravolt_api::CodeListItem> selectedItem(const record::CodeListPtr &list, std::int32_t codeId);

    // The lists named exactly `name` (case-sensitive), in their order.
    static std::vector<miravolt_api::CodeList> listsNamed(const miravolt_api::GetCodeListsResult &all,
                                                          const std::string &name);
    // The kept list of that id; none for 0 or an id no kept list has.
    static std::optional<miravolt_api::CodeList> listWithId(const std::vector<miravolt_api::CodeList> &lists,
                                                            std::int32_t id);
};

using CodeListsPtr = std::shared_ptr<const miravolt_api::GetCodeListsResult>;
// Every code list of the organisation: the cached value "GetCodeListsQuery" of one
// GetCodeLists call with an empty query. The explorers take it over with their own.
meta::FutureValue<CodeListsPtr> getAllCodeLists();

} // namespace form
