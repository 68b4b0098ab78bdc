#pragma once

// Sets the process's local time zone (TZ) for the lifetime of the object and puts the previous
// one back.

#include <QByteArray>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testing_support {

class LocalZone {
public:
    explicit LocalZone(const char *zone)
    {
        if (const char *tz = std::getenv("TZ"))
            m_previous = tz;
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_previous)
            qputenv("TZ", m_previous->c_str());
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    std::optional<std::string> m_previous;
};

} // namespace testing_support
