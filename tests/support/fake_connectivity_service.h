#pragma once

#include "platform/connectivity_service.h"

#include <string>
#include <vector>

namespace testing_support {

// A connectivity service whose report the test sets. `checkConnectivity` answers the
// current report at once; `report` also emits it as a change.
class FakeConnectivityService final : public platform::ConnectivityService {
public:
    explicit FakeConnectivityService(std::vector<std::string> current = {"wifi"}) : m_current(std::move(current)) {}

    QCoro::Task<std::vector<std::string>> checkConnectivity() override
    {
        ++checks;
        co_return std::vector<std::string>(m_current);
    }

    void setCurrent(std::vector<std::string> kinds) { m_current = std::move(kinds); }

    void report(std::vector<std::string> kinds)
    {
        m_current = std::move(kinds);
        Q_EMIT connectivityChanged(m_current);
    }

    int checks = 0;

private:
    std::vector<std::string> m_current;
};

} // namespace testing_support
