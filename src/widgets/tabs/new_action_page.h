#pragma once

// What a desktop tab's body needs of the page it shows: a page opened as a new action of some
// object type can be told it no longer is one (its tab was moved, so a rebuild must not
// create the action again). The object page implements it.

#include "miravolt_software/api_v4/enums.pb.h"

namespace widgets {

class NewActionPage {
public:
    virtual ~NewActionPage() = default;
    virtual bool isNewAction() const = 0;
    // The object type of the page's record key.
    virtual miravolt_api::ObjectType newActionObjectType() const = 0;
    virtual void clearNewAction() = 0;
};

} // namespace widgets
