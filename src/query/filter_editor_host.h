#pragma once

// What the filter builder's controller needs of the page that shows it: the dialog of a
// failed load and closing the page.

#include "meta/results/failure.h"

#include <QCoroTask>

namespace query {

class FilterEditorHost {
public:
    virtual ~FilterEditorHost() = default;

    // The danger dialog "An error has occurred" with the failure, not closed by a tap
    // outside it; completes when the user has closed it.
    virtual QCoro::Task<void> showLoadError(meta::FailurePtr failure) = 0;
    // Leaves the filter builder page.
    virtual void closePage() = 0;
};

} // namespace query
