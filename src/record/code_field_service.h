#pragma once

// Code lists for code and code-list fields: loaded from the server (or the offline copy),
// kept in the service's CodeListModel, handed out as cached future values and as plain
// look-ups. The root view makes one service for the whole window.

#include "meta/future/future_value.h"
#include "record/code_list_id.h"
#include "record/code_list_model.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace record {

// One request of the service: a list, or one code.
struct CodeListRequest {
    std::variant<CodeListId, std::int32_t> target;

    // The list's text, or "Code(<id>)" for a code: also the cache key.
    std::string toString() const;
};

class CodeFieldService {
public:
    CodeFieldService();

    // The list as the future value keyed by the id's text, kept in memory (600 s).
    meta::FutureValue<CodeListPtr> loadList(const CodeListId &id) const;
    // The code as the future value "Code(<id>)"; a code the model holds is ok at once.
    meta::FutureValue<CodeListItemPtr> loadItem(std::int32_t codeId) const;

    CodeListPtr getList(const CodeListId &id) const { return m_model->getList(id); }
    CodeListItemPtr getItem(std::int32_t codeId) const { return m_model->getItem(codeId); }

    CodeListModel &model() { return *m_model; }

private:
    std::shared_ptr<CodeListModel> m_model;
};

// The one fetch behind both loads: the request's lists are put into the model, and the lists
// it held for the request that the answer lacks are removed. A failed call leaves the model
// as it was and is answered.
QCoro::Task<meta::Result<>> fetchAndUpdateModel(std::shared_ptr<CodeListModel> model, CodeListRequest request);

} // namespace record
