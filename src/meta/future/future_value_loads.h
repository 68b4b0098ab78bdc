#pragma once

// The loads of future values as they start. The store announces every load it starts by the
// value's key, so that a screen showing that value can show that it is loading again; its
// changed() signal comes only once a load completes.

#include <QObject>

#include <string>

namespace meta {

class FutureValueLoads final : public QObject {
    Q_OBJECT
public:
    void announce(const std::string &key) { Q_EMIT started(key); }

Q_SIGNALS:
    void started(const std::string &key);
};

FutureValueLoads &futureValueLoads();

} // namespace meta
