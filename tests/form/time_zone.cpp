// Runs the date tests of this executable in the time zone it was built for.

#include <cstdlib>
#include <ctime>

namespace {

const bool zoneSet = [] {
    setenv("TZ", MIRAVOLT_TEST_TIME_ZONE, 1);
    tzset();
    return true;
}();

} // namespace
