/*
 * Wraps the in-memory store with gates on which reads and writes wait until the test completes
 * them. Removals pass straight through, even while writes are held.
 */
#include "support/fake_preference_store.h"
#include "wire/json_text.h"

#include "meta/log/console.h"

#include <stdexcept>
#include <utility>

namespace testing_support {

QCoro::Task<std::optional<nlohmann::ordered_json>> FakePreferenceStore::read(std::string key)
{
    ++m_reads;
    if (m_holdReads) {
        const meta::Completion<> gate = m_readGate;
        co_await gate;
    }
    // Checked after the wait, so the mode in force at release decides the answer of a held read.
    if (m_readsFail) {
        meta::consolePrint("preferences: cannot decode the value under " + key);
        co_return std::nullopt;
    }
    co_return co_await m_store.read(std::move(key));
}

QCoro::Task<void> FakePreferenceStore::write(std::string key, nlohmann::ordered_json value)
{
    if (m_holdWrites) {
        meta::Completion<> gate;
        m_held.push_back(gate);
        co_await gate;
    }
    co_await m_store.write(std::move(key), std::move(value));
}

QCoro::Task<void> FakePreferenceStore::remove(std::string key)
{
    co_await m_store.remove(std::move(key));
}

void FakePreferenceStore::releaseWrite(std::size_t index)
{
    if (index >= m_held.size())
        throw std::out_of_range("FakePreferenceStore: no held write " + std::to_string(index));
    meta::Completion<> gate = m_held[index];
    // Erased before completing, since the resumed write may run at once and lead to changes in the
    // list. Later indexes move down: after releasing 0, the former 1 is 0.
    m_held.erase(m_held.begin() + std::ptrdiff_t(index));
    gate.complete();
}

void FakePreferenceStore::releaseAll()
{
    while (!m_held.empty())
        releaseWrite(0);
}

void FakePreferenceStore::releaseReads()
{
    // Cleared first, so a read started by a resumed one does not wait.
    m_holdReads = false;
    m_readGate.complete();
}

std::optional<nlohmann::ordered_json> FakePreferenceStore::value(const std::string &key) const
{
    const std::optional<std::string> stored = m_store.text(key);
    if (!stored)
        return std::nullopt;
    return wire::parseJsonTextOrDiscarded(*stored);
}

} // namespace testing_support
