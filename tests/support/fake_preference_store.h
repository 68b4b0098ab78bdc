#pragma once

#include "meta/runtime/async.h"
#include "meta/settings/in_memory_preference_store.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A preference store for tests of what the client keeps in the encrypted store: the
// in-memory store, counting its reads, with two modes of the real file's trouble.
//
// - Reads that fail to decode: every read answers nothing and prints
//   "preferences: cannot decode the value under <key>" (never the value).
// - Late writes: a write is held until the test releases it, and only then stores its value
//   and completes, so a test can make an older write land after a newer one.
// - Slow reads: reads wait until the test releases them (a file on a slow disk).
class FakePreferenceStore final : public meta::PreferenceStore {
public:
    QCoro::Task<std::optional<nlohmann::ordered_json>> read(std::string key) override;
    QCoro::Task<void> write(std::string key, nlohmann::ordered_json value) override;
    QCoro::Task<void> remove(std::string key) override;

    void setReadsFailToDecode(bool fail) { m_readsFail = fail; }
    // Writes started from now on are held (true) or land at once (false).
    void setHoldWrites(bool hold) { m_holdWrites = hold; }
    // The writes held and not released, in the order they started.
    std::size_t heldWrites() const { return m_held.size(); }
    // Lets the held write at `index` (0 the oldest still held) land.
    void releaseWrite(std::size_t index);
    // Lets every held write land, oldest first.
    void releaseAll();
    // Reads started from now on wait until releaseReads() (true), or answer at once (false).
    void setHoldReads(bool hold)
    {
        if (hold && m_readGate.isCompleted())
            m_readGate = {};
        m_holdReads = hold;
    }
    // Lets every waiting read answer, and the later ones at once.
    void releaseReads();

    int readCount() const { return m_reads; }
    // Writes that have landed.
    int writeCount() const { return m_store.writeCount(); }

    // The stored text of `key`; absent when none.
    std::optional<std::string> text(const std::string &key) const { return m_store.text(key); }
    // The stored text of `key` parsed; absent when none.
    std::optional<nlohmann::ordered_json> value(const std::string &key) const;
    void setText(const std::string &key, std::string text) { m_store.setText(key, std::move(text)); }

private:
    meta::InMemoryPreferenceStore m_store;
    std::vector<meta::Completion<>> m_held;
    bool m_readsFail = false;
    bool m_holdWrites = false;
    bool m_holdReads = false;
    meta::Completion<> m_readGate;
    int m_reads = 0;
};

} // namespace testing_support
