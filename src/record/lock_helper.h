#pragma once

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <memory>
#include <string_view>

namespace record {

// The questions asked of a record's wire lock; every answer is false without a lock.
class LockHelper {
public:
    explicit LockHelper(std::shared_ptr<const miravolt_api::Lock> lock) : m_lock(std::move(lock)) {}

    // At least one status entry.
    bool locked() const;
    // Some status entry holds `text`, ignoring case.
    bool hasStatus(std::string_view text) const;
    bool completed() const { return hasStatus("Completed"); }
    bool readOnly() const { return hasStatus("Read Only"); }
    bool atIssue() const { return hasStatus("AtIssue"); }
    bool lockedByIssueOrRequestApproval() const { return atIssue() || hasStatus("AtRequestApproval"); }

private:
    std::shared_ptr<const miravolt_api::Lock> m_lock;
};

} // namespace record
