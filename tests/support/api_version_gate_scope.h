#pragma once

// The server's API version as a test sets it: every version gate up to `version`, compared
// part by part, answers yes while the scope lives.

#include "meta/values/api_version_gate.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Answers every version gate up to `version`, compared part by part, while it lives.
class GateScope {
public:
    explicit GateScope(std::string version)
        : m_previous(meta::setApiVersionGate(gateAt(std::move(version))))
    { }
    ~GateScope() { meta::setApiVersionGate(m_previous); }
    GateScope(const GateScope &) = delete;
    GateScope &operator=(const GateScope &) = delete;
    void set(std::string version) { meta::setApiVersionGate(gateAt(std::move(version))); }

private:
    static meta::ApiVersionGate gateAt(std::string version)
    {
        return [version](std::string_view asked) {
            const auto parts = [](std::string_view text) {
                std::vector<int> numbers;
                for (const QString &part : QString::fromUtf8(text.data(), qsizetype(text.size())).split('.'))
                    numbers.push_back(part.toInt());
                return numbers;
            };
            return parts(asked) <= parts(version);
        };
    }
    meta::ApiVersionGate m_previous;
};

} // namespace testing_support
