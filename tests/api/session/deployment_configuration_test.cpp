/*
 * Checks how a deployment configuration is obtained: parsed from JSON text, read from a file, and
 * located from the command line. Parsing returns a result that holds either the configuration or a
 * failure whose message starts with the label passed in and names the offending entry. A parsed
 * configuration takes effect only once it is installed, after which the endpoint alternatives are
 * read from that process-wide copy. Nothing here removes the installed configuration again, so it
 * remains for tests that run later in the same process. The last test applies the same parser to
 * the release file, with a key added.
 */
#include "api/session/deployment_configuration.h"

#include "api_tests_paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace api;

namespace {

// The environments are listed as "b" then "a", so an implementation that sorted them by name would
// fail. The second one uses plain http on a local address, which the parser accepts.
TEST(DeploymentConfigurationTest, ReadsEnvironmentsInFileOrder)
{
    const meta::Result<DeploymentConfiguration> read = DeploymentConfiguration::fromJson(R"({
      "servicesEnvironments": [
        {"name": "b", "signInAddress": "https://id.b.example", "servicesAddress": "https://s.b.example"},
        {"name": "a", "signInAddress": "http://127.0.0.1:4455", "servicesAddress": "http://127.0.0.1:4455"}
      ],
      "staffMailDomains": ["example.com", "example.net"],
      "makerOrganisationName": "Maker Ltd",
      "slowReleaseApplicationName": "Slow",
      "placesSearchHost": "https://places.example",
      "positionTrackFile": "/tmp/track.nmea",
      "businessIntelligenceHost": "https://bi.example",
      "reportScriptHost": "https://scripts.example",
      "reportScriptIntegrity": "sha384-abc",
      "securePreferencesKey": "test-dummy-secure-preferences-k1"
    })", QStringLiteral("test"));
    ASSERT_TRUE(read.isSuccess());
    EXPECT_EQ(read.value()->placesSearchHost(), QStringLiteral("https://places.example"));
    EXPECT_EQ(read.value()->positionTrackFile(), QStringLiteral("/tmp/track.nmea"));
    EXPECT_EQ(read.value()->businessIntelligenceHost(), QStringLiteral("https://bi.example"));
    EXPECT_EQ(read.value()->reportScriptHost(), QStringLiteral("https://scripts.example"));
    EXPECT_EQ(read.value()->reportScriptIntegrity(), QStringLiteral("sha384-abc"));
    // alternatives() takes no configuration argument and reads the installed one, so the install
    // has to come before it.
    DeploymentConfiguration::install(*read.value());
    const auto alternatives = MiravoltServicesEndpointConfiguration::alternatives();
    ASSERT_EQ(alternatives.size(), 2u);
    EXPECT_EQ(alternatives[0].name(), QStringLiteral("b"));
    EXPECT_EQ(alternatives[1].signInAddress(), QUrl(QStringLiteral("http://127.0.0.1:4455")));
    // Two domains are accepted here; the test of invalid documents shows that three are refused.
    EXPECT_EQ(read.value()->staffMailDomains(), QStringList({"example.com", "example.net"}));
    EXPECT_EQ(read.value()->makerOrganisationName(), QStringLiteral("Maker Ltd"));
    EXPECT_EQ(read.value()->securePreferencesKey(), QStringLiteral("test-dummy-secure-preferences-k1"));

    // x and sameName share the name and the sign-in address and differ only in the services
    // address, which shows that equality looks beyond the name.
    const MiravoltServicesEndpointConfiguration x(QStringLiteral("x"), QUrl(QStringLiteral("https://a.example")),
                                                  QUrl(QStringLiteral("https://b.example")));
    const MiravoltServicesEndpointConfiguration sameName(QStringLiteral("x"), QUrl(QStringLiteral("https://a.example")),
                                                         QUrl(QStringLiteral("https://c.example")));
    EXPECT_NE(x, sameName);
    EXPECT_EQ(x, MiravoltServicesEndpointConfiguration(x));
    // Equal values must hash equally, or lookups in hashed containers would miss them. Nothing is
    // required of the hashes of different values.
    EXPECT_EQ(x.hash(), MiravoltServicesEndpointConfiguration(x).hash());
}

// Each case pairs a document with the piece of text its failure message must contain, usually the
// path of the bad entry. List positions in such a path count from zero, as in
// "servicesEnvironments[0].signInAddress".
TEST(DeploymentConfigurationTest, RejectsInvalidDocumentsWithTheirPlace)
{
    struct Case {
        const char *json;
        const char *problem;
    };
    // The cases go from broken JSON through a missing and an empty list to an unsupported scheme,
    // too many domains and values of the wrong type. None of the documents has a
    // "securePreferencesKey", so the message must name the listed entry even though the key is
    // absent too.
    for (const Case &c : {Case{"{", "not valid JSON"}, Case{"{}", "servicesEnvironments"},
                          Case{R"({"servicesEnvironments": []})", "servicesEnvironments"},
                          Case{R"({"servicesEnvironments": [{"name": "a", "signInAddress": "ftp://x",
                               "servicesAddress": "https://x"}]})", "servicesEnvironments[0].signInAddress"},
                          Case{R"({"servicesEnvironments": [{"name": "a", "signInAddress": "https://x",
                               "servicesAddress": "https://x"}], "staffMailDomains": ["a", "b", "c"]})",
                               "staffMailDomains"},
                          Case{R"({"servicesEnvironments": [{"name": "a", "signInAddress": "https://x",
                               "servicesAddress": "https://x"}], "placesSearchHost": 1})", "placesSearchHost"},
                          Case{R"({"servicesEnvironments": [{"name": "a", "signInAddress": "https://x",
                               "servicesAddress": "https://x"}], "businessIntelligenceHost": []})",
                               "businessIntelligenceHost"},
                          Case{R"({"servicesEnvironments": [{"name": "a", "signInAddress": "https://x",
                               "servicesAddress": "https://x"}], "reportScriptIntegrity": 5})",
                               "reportScriptIntegrity"}}) {
        const meta::Result<DeploymentConfiguration> read = DeploymentConfiguration::fromJson(c.json, QStringLiteral("f.json"));
        ASSERT_TRUE(read.isFailure()) << c.json;
        const std::string text = read.error()->message().value_or("");
        // The label given to fromJson comes back as the prefix, which tells the reader which file
        // is at fault.
        EXPECT_NE(text.find("f.json: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.problem), std::string::npos) << text;
    }
    // A file that cannot be opened gives a failed result like any other problem, not an exception.
    EXPECT_TRUE(DeploymentConfiguration::readFile(QStringLiteral("/nonexistent/miravolt.json")).isFailure());
    // Nesting past the JSON readers' limit is refused before parsing.
    const QByteArray deep = "{\"servicesEnvironments\":" + QByteArray(64, '[') + QByteArray(64, ']') + "}";
    // The outer object is level 1 and the 64 arrays inside it bring the depth to 65, one more than
    // the 64 allowed.
    const meta::Result<DeploymentConfiguration> read = DeploymentConfiguration::fromJson(deep, QStringLiteral("f.json"));
    ASSERT_TRUE(read.isFailure());
    EXPECT_EQ(read.error()->message().value_or(""),
              "f.json: not valid JSON (more than 64 levels of nested objects and arrays)");
}

// Without a valid key of the encrypted preference store the configuration does not load, and
// the failure never shows the key found.
TEST(DeploymentConfigurationTest, RequiresASecurePreferencesKeyOf32AsciiCharacters)
{
    // Builds a document that is valid apart from the key. The entry must bring its own leading
    // comma, or be empty to leave the key out, because it is pasted between the closing bracket of
    // the list and the final brace.
    auto document = [](const QString &keyEntry) {
        return (QStringLiteral(R"({"servicesEnvironments": [{"name": "a", "signInAddress": "https://x",
                                   "servicesAddress": "https://x"}])") +
                keyEntry + u'}')
            .toUtf8();
    };
    struct Case {
        QString entry;
        const char *secret;
    };
    // The cases are: no key, null, a number, 31 characters, 33 characters, and 32 characters of
    // which the last is not ASCII. The last one has the right length as text, so only the ASCII
    // rule can refuse it; its secret holds just the 31 ASCII characters in front.
    for (const Case &c : {Case{QString(), nullptr}, Case{QStringLiteral(R"(, "securePreferencesKey": null)"), nullptr},
                          Case{QStringLiteral(R"(, "securePreferencesKey": 12345)"), "12345"},
                          Case{QStringLiteral(R"(, "securePreferencesKey": "abcdefghijklmnopqrstuvwxyz01234")"),
                               "abcdefghijklmnopqrstuvwxyz01234"},
                          Case{QStringLiteral(R"(, "securePreferencesKey": "abcdefghijklmnopqrstuvwxyz012345X")"),
                               "abcdefghijklmnopqrstuvwxyz012345X"},
                          Case{QStringLiteral(", \"securePreferencesKey\": \"abcdefghijklmnopqrstuvwxyz01234\u00e9\""),
                               "abcdefghijklmnopqrstuvwxyz01234"}}) {
        const meta::Result<DeploymentConfiguration> read =
            DeploymentConfiguration::fromJson(document(c.entry), QStringLiteral("f.json"));
        ASSERT_TRUE(read.isFailure()) << c.entry.toStdString();
        // The whole rendering of the failure is searched, not just its message, so a key shown in
        // any other part of it would be noticed too.
        const std::string text = read.error()->toString();
        EXPECT_NE(text.find("f.json: \"securePreferencesKey\" must be a text of 32 ASCII characters"), std::string::npos)
            << text;
        // The absent and null cases have no value that could leak, and find() must not be given a
        // null pointer.
        if (c.secret) {
            EXPECT_EQ(text.find(c.secret), std::string::npos) << text;
        }
    }
    // 3 + 26 + 3 characters make exactly 32. The space and the tilde are the two ends of the
    // printable ASCII range, and the expected value shows that a leading space is kept, not
    // trimmed.
    const meta::Result<DeploymentConfiguration> read = DeploymentConfiguration::fromJson(
        document(QStringLiteral(R"(, "securePreferencesKey": " !~abcdefghijklmnopqrstuvwxyz012")")), QStringLiteral("f.json"));
    ASSERT_TRUE(read.isSuccess()) << read.error()->toString();
    EXPECT_EQ(read.value()->securePreferencesKey(), QStringLiteral(" !~abcdefghijklmnopqrstuvwxyz012"));
}

TEST(DeploymentConfigurationTest, LocatesTheFile)
{
    // The option is understood both as two arguments and in the "=" form, and takes precedence
    // over the directory. Without it, "miravolt.json" is looked for in the directory passed
    // second.
    EXPECT_EQ(DeploymentConfiguration::locate({"miravolt", "--config", "/tmp/c.json"}, "/opt/m"), "/tmp/c.json");
    EXPECT_EQ(DeploymentConfiguration::locate({"miravolt", "--config=/tmp/d.json"}, "/opt/m"), "/tmp/d.json");
    EXPECT_EQ(DeploymentConfiguration::locate({"miravolt"}, "/opt/m"), "/opt/m/miravolt.json");
}

// The release file ships without the key of the encrypted preference store: packaging sets it,
// and a package that lacks it does not start.
TEST(DeploymentConfigurationTest, ReleaseFileCarriesOnlyProductionAndStaging)
{
    // The file is first read exactly as shipped. It has to fail, and the message must blame the
    // key and not some other entry.
    const meta::Result<DeploymentConfiguration> shipped =
        DeploymentConfiguration::readFile(QStringLiteral(MIRAVOLT_RELEASE_CONFIG));
    ASSERT_TRUE(shipped.isFailure());
    EXPECT_NE(shipped.error()->toString().find("\"securePreferencesKey\""), std::string::npos)
        << shipped.error()->toString();

    // The failed read yields no configuration to inspect, so the raw JSON is loaded again, given a
    // dummy key of 32 characters and sent through the parser, much as packaging would do.
    QFile file(QStringLiteral(MIRAVOLT_RELEASE_CONFIG));
    // Without an open file the JSON would come out as an empty object, and the parser's complaint
    // would hide the real cause.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject packaged = QJsonDocument::fromJson(file.readAll()).object();
    packaged.insert(QStringLiteral("securePreferencesKey"), QStringLiteral("test-dummy-secure-preferences-k2"));
    const meta::Result<DeploymentConfiguration> read =
        DeploymentConfiguration::fromJson(QJsonDocument(packaged).toJson(), QStringLiteral("packaged"));
    ASSERT_TRUE(read.isSuccess()) << read.error()->toString();
    const auto &environments = read.value()->servicesEnvironments();
    EXPECT_LE(environments.size(), 4u);
    // The pattern is not anchored and ignores case, so a name that merely contains one of the
    // words is refused as well: "Local-2" matches, and so does "latest".
    const QRegularExpression testName(QStringLiteral("test|fixture|local"), QRegularExpression::CaseInsensitiveOption);
    for (const MiravoltServicesEndpointConfiguration &entry : environments) {
        EXPECT_FALSE(entry.name().startsWith(QStringLiteral("internal/"))) << entry.name().toStdString();
        EXPECT_NE(entry.name(), QStringLiteral("dev"));
        EXPECT_FALSE(testName.match(entry.name()).hasMatch()) << entry.name().toStdString();
        // The parser itself lets http through, as the first test shows, so the demand for https in
        // the release file is enforced only by these two checks.
        EXPECT_EQ(entry.signInAddress().scheme(), QStringLiteral("https"));
        EXPECT_EQ(entry.servicesAddress().scheme(), QStringLiteral("https"));
    }
}

} // namespace
