#pragma once

// An asset bundle that serves documents from memory and records every read. Each read
// finishes on a later event-loop turn, so reads that overlapped would show in maxInFlight.

#include "meta/runtime/assets.h"
#include "meta/runtime/async.h"
#include "meta/log/console.h"
#include "meta/metadata/asset_bundle.h"

#include <QCoroTask>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace testing_support {

class FakeAssetBundle {
public:
    // Adds a version of a document; the n-th read of a path gets its n-th version (the last
    // one once the versions run out).
    void add(const QString &path, const QByteArray &text) { m_state->files[path].push_back(text); }
    void addObject(const QString &snakeName, const QByteArray &text)
    {
        add(QStringLiteral("lib/meta/objects/") + snakeName + QStringLiteral(".yaml"), text);
    }
    void addForm(const QString &lowerId, const QByteArray &text)
    {
        add(QStringLiteral("lib/meta/forms/") + lowerId + QStringLiteral(".yaml"), text);
    }

    const std::vector<QString> &reads() const { return m_state->reads; }
    int maxInFlight() const { return m_state->maxInFlight; }

    meta::AssetBundle bundle() const
    {
        std::shared_ptr<State> state = m_state;
        return meta::AssetBundle{"fake", [state](QString path) { return read(state, std::move(path)); }};
    }

private:
    struct State {
        std::map<QString, std::vector<QByteArray>> files;
        std::vector<QString> reads;
        int inFlight = 0;
        int maxInFlight = 0;
    };

    static QCoro::Task<QByteArray> read(std::shared_ptr<State> state, QString path)
    {
        state->reads.push_back(path);
        state->maxInFlight = std::max(state->maxInFlight, ++state->inFlight);
        meta::Completion<> nextTurn;
        meta::afterFrame(nullptr, [nextTurn]() mutable { nextTurn.complete(); });
        co_await nextTurn;
        --state->inFlight;
        const auto it = state->files.find(path);
        if (it == state->files.end()) {
            meta::consolePrint(path.toStdString() + " not found");
            throw meta::AssetNotFound(path);
        }
        const auto previous = std::count(state->reads.begin(), state->reads.end() - 1, path);
        co_return it->second[std::min<std::size_t>(previous, it->second.size() - 1)];
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace testing_support
