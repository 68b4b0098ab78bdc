#include "record/saved_objects.h"

#include "miravolt_software/api_v4/value.pb.h"

namespace record {

SavedObjects &SavedObjects::instance()
{
    static SavedObjects *objects = new SavedObjects;
    return *objects;
}

void SavedObjects::tell(const miravolt_api::ObjectKey &key)
{
    Q_EMIT saved(key);
}

} // namespace record

#include "moc_saved_objects.cpp"
