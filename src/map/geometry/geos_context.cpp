/*
 * Gives each thread its own GEOS handle, last error message and text reader, kept in one
 * thread-local record that is built on first use and torn down when the thread ends. GEOS signals
 * a failure by a null result and a message to the handler; own() turns the null into an exception
 * that carries the message.
 */
#include "map/geometry/geos_context.h"

#include <utility>

namespace map::geos {

namespace {

// What one thread holds of GEOS: its handle, the last error message and its WKT reader.
struct ThreadContext {
    GEOSContextHandle_t handle = nullptr;
    GEOSWKTReader *reader = nullptr;
    std::string error;

    ThreadContext()
    {
        handle = GEOS_init_r();
        // The handler keeps this record's address, so the record must stay where it is and cannot
        // be copied.
        GEOSContext_setErrorMessageHandler_r(handle, &ThreadContext::keepError, this);
        // Notices (such as the reason a geometry is invalid) are not errors and stay unread.
        GEOSContext_setNoticeMessageHandler_r(handle, nullptr, nullptr);
    }
    ~ThreadContext()
    {
        // The reader was created with this handle and has to go before the handle does.
        if (reader)
            GEOSWKTReader_destroy_r(handle, reader);
        GEOS_finish_r(handle);
    }
    ThreadContext(const ThreadContext &) = delete;
    ThreadContext &operator=(const ThreadContext &) = delete;

    static void keepError(const char *message, void *self)
    {
        std::string text = message ? message : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        static_cast<ThreadContext *>(self)->error = std::move(text);
    }
};

ThreadContext &threadContext()
{
    thread_local ThreadContext context;
    return context;
}

} // namespace

GEOSContextHandle_t context()
{
    return threadContext().handle;
}

std::string lastError()
{
    return threadContext().error;
}

void clearError()
{
    threadContext().error.clear();
}

void raise(const char *what)
{
    ThreadContext &context = threadContext();
    // Taking the message also empties it, so a later failure cannot report it again.
    std::string message = std::exchange(context.error, std::string());
    throw GeometryError(message.empty() ? std::string(what) : message);
}

GEOSWKTReader *wktReader()
{
    ThreadContext &context = threadContext();
    if (!context.reader)
        context.reader = GEOSWKTReader_create_r(context.handle);
    return context.reader;
}

void GeometryDeleter::operator()(GEOSGeometry *geometry) const
{
    // Uses the handle of the thread that drops the geometry, which may not be the one that made
    // it.
    GEOSGeom_destroy_r(context(), geometry);
}

GeometryPtr own(GEOSGeometry *geometry, const char *what)
{
    if (!geometry)
        raise(what);
    return GeometryPtr(geometry);
}

SharedGeometry share(GeometryPtr geometry)
{
    return SharedGeometry(std::move(geometry));
}

} // namespace map::geos
