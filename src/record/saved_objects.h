#pragma once

// Tells the screens that an object was saved on the server, so that the lists that may show
// it load it again and the pages that name it take its new name.

#include <QObject>

namespace miravolt_api {
class ObjectKey;
}

namespace record {

class SavedObjects final : public QObject {
    Q_OBJECT
public:
    static SavedObjects &instance();

    // The save of `key` (its key after the save) was accepted.
    void tell(const miravolt_api::ObjectKey &key);

Q_SIGNALS:
    void saved(const miravolt_api::ObjectKey &key);

private:
    SavedObjects() = default;
};

inline SavedObjects &savedObjects()
{
    return SavedObjects::instance();
}

} // namespace record
