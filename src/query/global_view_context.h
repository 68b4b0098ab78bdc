#pragma once

// The one object type whose saved views the view manager shows. Other screens switch it
// (a cyclic-action dialog to cyclic actions, sub-action dialogs to actions or requests). It
// returns to Asset whenever the session cache is cleared. `changed` is emitted when the
// stored type changes.

#include "meta/runtime/store.h"

#include "miravolt_software/api_v4/enums.pb.h"

namespace query {

class GlobalViewContext final : public meta::StoreBase {
    Q_OBJECT

public:
    // The one instance, made at first use with the value Asset.
    static GlobalViewContext &current();

    // Request while request-only mode is on, else the stored type.
    miravolt_api::ObjectType value() const;
    // Stores `type` when it has a list context, and tells the listeners when it changed;
    // any other type is ignored.
    void setValue(miravolt_api::ObjectType type);

private:
    GlobalViewContext();
    // Back to Asset; answers whether that changed the stored type.
    bool reset();

    miravolt_api::ObjectType m_value = miravolt_api::ObjectType_Asset;

    friend void resetGlobalViewContext();
};

// Sets the current context back to Asset.
void resetGlobalViewContext();
// Sets the value of the current context (types without a list context are ignored).
void setViewContextObjectType(miravolt_api::ObjectType type);

} // namespace query
