#pragma once

#include "meta/settings/preference_store.h"

#include <map>
#include <string>

namespace meta {

// A preference store that keeps the JSON text of each key in memory.
class InMemoryPreferenceStore final : public PreferenceStore {
public:
    QCoro::Task<std::optional<nlohmann::ordered_json>> read(std::string key) override;
    QCoro::Task<void> write(std::string key, nlohmann::ordered_json value) override;
    QCoro::Task<void> remove(std::string key) override;

    // The stored text of `key`; absent when none.
    std::optional<std::string> text(const std::string &key) const;
    void setText(const std::string &key, std::string text) { m_texts[key] = std::move(text); }
    int writeCount() const { return m_writes; }

private:
    std::map<std::string, std::string> m_texts;
    int m_writes = 0;
};

} // namespace meta
