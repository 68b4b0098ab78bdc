#pragma once

// The GEOS context of the calling thread and ownership of GEOS geometries.
//
// The map decodes and measures geometry on worker threads as well as on the UI thread, so
// only the reentrant functions of the C API are used (GEOS_USE_ONLY_R_API is defined for the
// library and its users), each with the context handle of the thread that calls it. A
// geometry belongs to no context: it may be made on one thread, read on another and
// destroyed on a third, as long as no two threads use it at once while one of them changes
// it (no code here changes a geometry once it is made).

#include "map/geometry/geos_forward.h"

#include <geos_c.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace map {

// A GEOS call that failed: a text the WKT reader gave up on, the y of an empty point, a
// geometry the library could not build. Its message is GEOS's own.
class GeometryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace geos {

// The context handle of the calling thread, made on its first use and released when the
// thread ends. Its error messages are kept for lastError().
GEOSContextHandle_t context();

// The message of the last error GEOS reported on this thread ("" when none).
std::string lastError();
// Forgets the last error, before a call whose failure is to be reported.
void clearError();

// Throws a GeometryError with GEOS's last message on this thread, or with `what` when GEOS
// left none.
[[noreturn]] void raise(const char *what);

// The WKT reader of this thread (one per thread, made on first use).
GEOSWKTReader *wktReader();

struct GeometryDeleter {
    void operator()(GEOSGeometry *geometry) const;
};
using GeometryPtr = std::unique_ptr<GEOSGeometry, GeometryDeleter>;
using SharedGeometry = std::shared_ptr<const GEOSGeometry>;

// Takes ownership of a geometry a GEOS function returned; throws GeometryError for null.
GeometryPtr own(GEOSGeometry *geometry, const char *what);
SharedGeometry share(GeometryPtr geometry);

} // namespace geos
} // namespace map
