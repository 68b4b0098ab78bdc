/*
 * Decodes stored preference values and reads the shared log back to see what a refusal wrote. The
 * log is cleared before each refused value, because lines left by an earlier case could satisfy or
 * spoil the next search.
 */
#include "lists/user_preferences_store.h"

#include "meta/log/logging_client.h"

#include <gtest/gtest.h>

namespace {

using lists::ProfileSession;
using lists::UserPreferencesStore;

// Every line of the log, console form.
std::string logText()
{
    std::string text;
    for (const meta::LogEntry &entry : meta::loggingClient().view())
        text += entry.toConsoleString() + "\n";
    return text;
}

TEST(UserPreferencesStoreTest, ValuesDecodeFromJsonWithinTheLimitsAndLogOnlyWhyNot)
{
    meta::loggingClient().clear();
    EXPECT_EQ(UserPreferencesStore::jsonDecodeValue({"Sort", R"({"column":"Code"})"}),
              nlohmann::ordered_json({{"column", "Code"}}));
    // Exactly 64 nested arrays are still accepted; the second refused case has 65.
    const std::string within = std::string(64, '[') + "\"secret\"" + std::string(64, ']');
    EXPECT_TRUE(UserPreferencesStore::jsonDecodeValue({"Sort", within}));

    struct Case {
        std::string value;
        std::string reason;
    };
    const Case cases[] = {
        {"{\"secret\"", "could not read user preference 'Sort'. The value is not JSON (error 101)."},
        {std::string(65, '[') + "\"secret\"" + std::string(65, ']'),
         "could not read user preference 'Sort'. The value is not read: the JSON text has more than 64 levels of "
         "nested objects and arrays."},
    };
    for (const Case &c : cases) {
        meta::loggingClient().clear();
        EXPECT_FALSE(UserPreferencesStore::jsonDecodeValue({"Sort", c.value}));
        const std::string log = logText();
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        // Both refused values contain this word, so finding it in the log would mean that the
        // message quotes the user's value.
        EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    }
}

} // namespace
