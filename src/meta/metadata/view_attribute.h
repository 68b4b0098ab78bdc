#pragma once

#include "meta/metadata/miravolt_attribute.h"

namespace meta {

// An attribute that a server's view or record set describes.
class ViewAttribute : public MiravoltAttribute {
public:
    virtual miravolt_api::ValueType valueType() const = 0;

protected:
    using MiravoltAttribute::MiravoltAttribute;
};

} // namespace meta
