// Both address-search providers against the fixture server's stand-ins: the choice by the
// session's features, the configuration values, the requests as they arrive, the answers
// read, and that no search address reaches the log when the services fail.
#include "map/search/address_service_request.h"
#include "map/search/azure_location_search_provider.h"
#include "map/search/google_location_search_provider.h"
#include "map/search/location_search_model.h"
#include "map/search/search_configuration.h"

#include "api/session/deployment_configuration.h"
#include "meta/future/future_value_store.h"
#include "meta/log/console.h"
#include "meta/log/logging_client.h"

#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace location_search_providers_test {

using map::AzureLocationSearchProvider;
using map::GoogleLocationSearchProvider;
using map::LocationSearchModel;
using map::LocationSearchModelState;
using testing_support::FixtureServer;
using testing_support::runTask;

constexpr meta::LatLng kPort{-34.8466, 138.5052};

// Runs both providers against a local HTTP server that records requests in a journal and can be
// told to fail. signIn() creates a session with chosen features and points the places host at the
// server. A test then configures a provider, calls it and compares the journal or the log. The
// deployment configuration is shared by the whole process, so it is saved before a test and put
// back afterwards.
class LocationSearchProvidersTest : public ::testing::Test {
protected:
    LocationSearchProvidersTest()
    {
        // The server is shared between tests, so its state is reset before this one begins.
        server.reset();
        // This must be read before the first signIn(), which installs another configuration.
        m_configuration = api::DeploymentConfiguration::current();
    }
    ~LocationSearchProvidersTest() override
    {
        api::DeploymentConfiguration::install(m_configuration);
    }

    // A session whose features list the given services; the places service on `placesServer`
    // (by default the shared fixture).
    void signIn(bool google, bool azure, FixtureServer *placesServer = nullptr)
    {
        // Assigning the new session directly would build it while the old one still exists. The
        // reset makes sure the old one is gone first.
        session.reset();
        session = std::make_unique<testing_support::FixtureSession>(server);
        miravolt_api::AvailableFeatures features;
        features.set_googleplacessearch(google);
        features.set_azureaddresssearch(azure);
        session->store().setAvailableFeatures(features);
        // The session installs a configuration of its own: the places host goes into it.
        api::DeploymentConfiguration configured = api::DeploymentConfiguration::current();
        // The path prefix becomes part of the request, giving /places/v1/places:autocomplete. Just
        // the places host moves to another server when one is passed; the session stays on the
        // shared one.
        configured.setPlacesSearchHost((placesServer ? placesServer : &server)->baseUrl().toString() + QStringLiteral("/places"));
        api::DeploymentConfiguration::install(configured);
        // Cleared last, so requests made while signing in do not count in a test's journal.
        server.control("DELETE", QStringLiteral("journal"));
    }

    // Reports a wrong number of calls without ending the test, since an ASSERT cannot be used in a
    // function that returns a value. With no call it gives an empty object, so the caller's
    // comparisons fail instead of reading from an empty array.
    QJsonObject onlyRequest(const QString &method)
    {
        const QJsonArray calls = server.journal(method);
        EXPECT_EQ(calls.size(), 1) << method.toStdString();
        return calls.isEmpty() ? QJsonObject() : calls.first().toObject();
    }

    // Declared first, so it is built before the session and the providers and destroyed after
    // them.
    meta::ScopedFutureValueStore futureValues;
    FixtureServer &server = FixtureServer::shared();
    std::unique_ptr<testing_support::FixtureSession> session;
    std::shared_ptr<GoogleLocationSearchProvider> google = std::make_shared<GoogleLocationSearchProvider>();
    std::shared_ptr<AzureLocationSearchProvider> azure = std::make_shared<AzureLocationSearchProvider>();

private:
    api::DeploymentConfiguration m_configuration;
};

TEST_F(LocationSearchProvidersTest, TheFeaturesChooseTheProviderInOrder)
{
    struct Case {
        bool google, azure;
        int chosen; // 0 Google, 1 Azure, -1 none
    };
    // With both features on, the order of the model's list decides for Google. The provider
    // objects are reused between the rounds, so Google was configured in the first and must still
    // refuse in the second.
    for (const Case c : {Case{true, true, 0}, Case{false, true, 1}, Case{false, false, -1}}) {
        signIn(c.google, c.azure);
        LocationSearchModel model({google, azure});
        runTask(model.configure(true));
        SCOPED_TRACE(std::to_string(c.chosen));
        if (c.chosen < 0) {
            EXPECT_EQ(model.state(), LocationSearchModelState::notConfigured);
        } else {
            EXPECT_EQ(model.state(), LocationSearchModelState::ready);
            // The two branches of the conditional need one common type, and pointers to sibling
            // classes do not convert to each other.
            EXPECT_EQ(model.provider().get(), c.chosen == 0 ? static_cast<map::LocationSearchProvider *>(google.get())
                                                            : static_cast<map::LocationSearchProvider *>(azure.get()));
        }
    }
    // Without a session neither is usable, and the kept configuration goes.
    session.reset();
    LocationSearchModel model({google, azure});
    runTask(model.configure(true));
    EXPECT_EQ(model.state(), LocationSearchModelState::notConfigured);
    // A refused configuration also clears what an earlier round stored, so no key or header
    // outlives the session.
    EXPECT_TRUE(google->headers().empty());
    EXPECT_FALSE(azure->configuration());
}

TEST_F(LocationSearchProvidersTest, EachConfigurationIsAFutureValueOfTheSession)
{
    signIn(true, true);
    ASSERT_TRUE(runTask(google->configure(false)));
    ASSERT_TRUE(runTask(azure->configure(false)));
    const std::string sessionText = map::searchConfigurationSession()->sessionText;
    ASSERT_FALSE(sessionText.empty());
    // The stored values are keyed by the call's name with the session text in brackets, which
    // keeps the values of different sessions apart.
    EXPECT_TRUE(meta::FutureValueStore::instance().state("getGooglePlacesSearchConfiguration(" + sessionText + ")"));
    EXPECT_TRUE(meta::FutureValueStore::instance().state("getAzureSearchForAddressApiEndPoint(" + sessionText + ")"));
    EXPECT_EQ(google->accessKey(), "demo-places-key");
    EXPECT_EQ(google->headers().size(), 3u);

    // Within five minutes a forced configuration reads the cached value; the server is asked once.
    EXPECT_TRUE(runTask(google->configure(true)));
    EXPECT_TRUE(runTask(azure->configure(true)));
    EXPECT_EQ(server.journal(QStringLiteral("SystemService/GetGooglePlacesSearchConfiguration")).size(), 1);
    EXPECT_EQ(server.journal(QStringLiteral("SystemService/GetAzureSearchForAddressApiEndPoint")).size(), 1);
}

TEST_F(LocationSearchProvidersTest, GoogleAutocompleteSendsTheBodyAndHeadersAndReadsSuggestions)
{
    signIn(true, false);
    ASSERT_TRUE(runTask(google->configure(true)));
    // Text made of blanks is answered with no results and no request. That also leaves the journal
    // empty, so the next search is the single call that onlyRequest() expects.
    EXPECT_TRUE(runTask(google->search(kPort, "   ")).empty());
    EXPECT_TRUE(server.journal(QStringLiteral("places.autocomplete")).isEmpty());

    const auto results = runTask(google->search(kPort, "12 Quay"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].placeId, "place/quay?1");
    EXPECT_EQ(results[0].text, "12 Quay Road, Port Adelaide SA 5015");
    // Autocomplete gives an id and a text but no position. The position takes a second request
    // through getCoordinates().
    EXPECT_FALSE(results[0].location);
    const QJsonObject call = onlyRequest(QStringLiteral("places.autocomplete"));
    // The whole body is compared, so an extra field would fail too. The position passed to
    // search() is not part of it.
    EXPECT_EQ(call.value(QStringLiteral("request")).toObject(),
              (QJsonObject{{QStringLiteral("input"), QStringLiteral("12 Quay")},
                           {QStringLiteral("languageCode"), QStringLiteral("en")},
                           {QStringLiteral("includedRegionCodes"), QJsonArray{QStringLiteral("au"), QStringLiteral("nz")}}}));
    const QJsonObject headers = call.value(QStringLiteral("metadata")).toObject();
    EXPECT_EQ(headers.value(QStringLiteral("content-type")).toString(), QStringLiteral("application/json"));
    EXPECT_EQ(headers.value(QStringLiteral("x-goog-api-key")).toString(), QStringLiteral("demo-places-key"));
    // The mask asks for the two fields that fill placeId and text in the result.
    EXPECT_EQ(headers.value(QStringLiteral("x-goog-fieldmask")).toString(),
              QStringLiteral("suggestions.placePrediction.placeId,suggestions.placePrediction.text.text"));

    // No "suggestions": empty results, and the model keeps the searched text.
    EXPECT_TRUE(runTask(google->search(kPort, "Nowhere Street")).empty());

    // Another status than 200: logged, no results.
    meta::loggingClient().clear();
    server.injectFault({{QStringLiteral("kind"), QStringLiteral("http502")}, {QStringLiteral("method"), QStringLiteral("places.autocomplete")}});
    // An error status is logged and gives an empty list. A connection that fails makes search()
    // throw instead, as the TLS test shows.
    EXPECT_TRUE(runTask(google->search(kPort, "12 Quay")).empty());
    ASSERT_EQ(meta::loggingClient().view().size(), 1u);
    EXPECT_NE(meta::loggingClient().view().front().toConsoleString().find("Bad Gateway"), std::string::npos);
}

TEST_F(LocationSearchProvidersTest, GoogleDetailsSendTheIdAsOnePathSegment)
{
    signIn(true, false);
    meta::loggingClient().clear();
    // Before any configuration there is no key.
    EXPECT_FALSE(runTask(google->getCoordinates("place/quay?1")));
    ASSERT_EQ(meta::loggingClient().view().size(), 1u);
    // The entry has no message of its own; the reason appears in its console form.
    EXPECT_EQ(meta::loggingClient().view().front().message(), std::nullopt);
    EXPECT_NE(meta::loggingClient().view().front().toConsoleString().find("API key is missing"), std::string::npos);

    ASSERT_TRUE(runTask(google->configure(true)));
    const std::optional<meta::LatLng> point = runTask(google->getCoordinates("place/quay?1"));
    ASSERT_TRUE(point);
    EXPECT_DOUBLE_EQ(point->latitude, -34.8466);
    EXPECT_DOUBLE_EQ(point->longitude, 138.5052);
    const QJsonObject request = onlyRequest(QStringLiteral("places.details")).value(QStringLiteral("request")).toObject();
    // Placed in the path unescaped, "place/quay?1" would split into the segments "place" and
    // "quay" and leave "1" as the query. One segment, the full id and an empty query show that
    // both characters were escaped.
    EXPECT_EQ(request.value(QStringLiteral("segments")).toInt(), 1);
    EXPECT_EQ(request.value(QStringLiteral("placeId")).toString(), QStringLiteral("place/quay?1"));
    EXPECT_EQ(request.value(QStringLiteral("query")).toString(), QString());

    // An unknown place answers 404: logged, none.
    EXPECT_FALSE(runTask(google->getCoordinates("a/b?c")));
}

TEST_F(LocationSearchProvidersTest, AzureSearchEncodesEveryVariableAsAQueryValue)
{
    signIn(false, true);
    ASSERT_TRUE(runTask(azure->configure(true)));
    // The text holds characters with a meaning in a URL: a raw & would end the value and a raw #
    // would start the fragment. The whole-number latitude -36 must arrive with a decimal, as
    // "-36.0".
    runTask(azure->search(meta::LatLng{-36, 174.5}, "12 Quay Rd & Co #3"));
    const QJsonArray params =
        onlyRequest(QStringLiteral("address.search")).value(QStringLiteral("request")).toObject().value(QStringLiteral("params")).toArray();
    // The parameters arrive as a list of name and value pairs, so the comparison covers their
    // order as well as their content.
    QStringList pairs;
    for (const QJsonValue &pair : params)
        pairs << pair.toArray().at(0).toString() + QLatin1Char('=') + pair.toArray().at(1).toString();
    EXPECT_EQ(pairs, (QStringList{QStringLiteral("api-version=1.0"), QStringLiteral("subscription-key=demo-address-key"),
                                  QStringLiteral("query=12 Quay Rd & Co #3"), QStringLiteral("lat=-36.0"),
                                  QStringLiteral("lon=174.5"), QStringLiteral("typeahead=true"),
                                  QStringLiteral("format=json"), QStringLiteral("countrySet=AU,NZ")}));

    const auto results = runTask(azure->search(kPort, "Foundry"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "4 Foundry Lane, Port Adelaide SA 5015");
    // Azure delivers the position together with the search result. A separate lookup is therefore
    // not supported, and getCoordinates() throws.
    EXPECT_EQ(results[0].location, (meta::LatLng{-34.8491, 138.5078}));
    EXPECT_THROW(runTask(azure->getCoordinates("place/foundry?2")), map::SearchOperationUnsupported);
}

// A CA and a certificate for 127.0.0.1 signed by it.
struct TestAuthority {
    QTemporaryDir folder;

    // The steps depend on each other: the CA comes first, then the server's key and signing
    // request, then the extension file, and last the signature that needs them all.
    TestAuthority()
    {
        // -nodes leaves the keys unencrypted, so openssl does not stop to ask for a passphrase.
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        // With -x509 this yields a self-signed certificate directly. The next call lacks it and
        // yields just a signing request.
        run(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Places CA"});
        run(QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"});
        QFile extensions(folder.filePath(QStringLiteral("server.ext")));
        if (!extensions.open(QIODevice::WriteOnly) ||
            extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n") < 0)
            throw std::runtime_error("cannot write server.ext");
        // Closing flushes the text to disk before openssl, a separate process, reads it.
        extensions.close();
        run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
             "server.pem", "-days", "2", "-extfile", "server.ext"});
    }
    void run(const QStringList &arguments)
    {
        QProcess process;
        // The file names in the arguments are relative, so they resolve inside the temporary
        // folder.
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral("openssl"), arguments);
        // waitForFinished() also returns false when openssl could not be started or takes longer
        // than 30 s, so both end in the exception as well.
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            throw std::runtime_error("openssl failed: " + process.readAllStandardError().toStdString());
    }
    QString path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
};

TEST_F(LocationSearchProvidersTest, ThePlacesServiceOverTlsNeedsATrustedCertificate)
{
    // Declared before the server, so the folder with the certificate and key is removed after the
    // server is gone.
    TestAuthority authority;
    const auto tls = FixtureServer::startTls(authority.path("server.pem"), authority.path("server.key"));
    signIn(true, false, tls.get());
    ASSERT_TRUE(runTask(google->configure(true)));
    // Without an https host the checks below would say nothing about certificates.
    ASSERT_TRUE(api::DeploymentConfiguration::current().placesSearchHost()->startsWith(QStringLiteral("https://")));

    // Not trusted: the failure names the host and path, not the key or the text.
    try {
        runTask(google->search(kPort, "12 Quay"));
        // Reaching this line means the request was answered. It marks the test as failed but lets
        // the remaining checks run.
        ADD_FAILURE() << "an untrusted server answered";
    } catch (const map::AddressServiceError &e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("/places/v1/places:autocomplete could not be reached"), std::string::npos) << text;
        EXPECT_EQ(text.find("demo-places-key"), std::string::npos);
        EXPECT_EQ(text.find("Quay"), std::string::npos);
    }

    // With the CA among the platform's roots the same request is answered.
    QFile ca(authority.path("ca.pem"));
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    // defaultConfiguration() returns a copy, so the CA is added to that copy and set as the
    // default again. The roots already present stay in it.
    QSslConfiguration platformTrust = QSslConfiguration::defaultConfiguration();
    platformTrust.addCaCertificates(QSslCertificate::fromData(ca.readAll(), QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(platformTrust);
    const auto results = runTask(google->search(kPort, "12 Quay"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].placeId, "place/quay?1");
    // The details request goes to the same host and needs the same trust.
    EXPECT_EQ(runTask(google->getCoordinates("place/quay?1")), (meta::LatLng{-34.8466, 138.5052}));
}

TEST_F(LocationSearchProvidersTest, FailingServicesLogNeitherKeyNorTextNorPosition)
{
    // The text and the position are distinctive, so finding a piece of them in the output can only
    // come from this search.
    const std::string text = "Secret Harbour Crescent";
    const meta::LatLng near{-34.123457, 138.654321};
    testing_support::FakeClock clock;
    meta::ConsoleCapture console;
    meta::loggingClient().clear();
    // The two kinds take different paths: http502 is an answer with an error status, drop is a
    // connection that ends without one. They are logged as "answered status 502" and "could not be
    // reached".
    for (const char *kind : {"http502", "drop"}) {
        // Faults of the previous round that were not used up would otherwise mix with this one.
        server.control("DELETE", QStringLiteral("faults"));
        for (const char *method : {"places.autocomplete", "places.details", "address.search"})
            // Twice: the network layer sends a request again once when its connection drops.
            server.injectFault({{QStringLiteral("kind"), QString::fromLatin1(kind)},
                                {QStringLiteral("method"), QString::fromLatin1(method)},
                                {QStringLiteral("count"), 2}});
        // The faults cover the address services but not the configuration calls, so a new session
        // can still be configured and the model becomes ready.
        signIn(true, true);
        for (const bool useGoogle : {true, false}) {
            map::LocationSearchProviderPtr provider = useGoogle ? map::LocationSearchProviderPtr(google)
                                                                : map::LocationSearchProviderPtr(azure);
            LocationSearchModel model({provider});
            runTask(model.configure(true));
            ASSERT_EQ(model.state(), LocationSearchModelState::ready);
            model.setLocation(near);
            model.search(text);
            // The fake clock ends just the model's wait. The request itself runs over a real
            // connection, so its outcome has to be awaited separately.
            clock.advance(map::kLocationSearchWait);
            // A failed request ends the loop; an error status answers no results, and the
            // loop ends at its next wake-up.
            testing_support::waitFor([&] {
                return model.state() == LocationSearchModelState::ready || model.searchedText() == text;
            });
            // After a 502 the loop is still in its next wait and needs this step to become ready.
            // After a dropped connection it has already ended.
            clock.advance(map::kLocationSearchWait);
            EXPECT_EQ(model.state(), LocationSearchModelState::ready);
        }
        // The model's search does not use the details service, so it is called directly. Azure has
        // no counterpart, as its lookup throws.
        runTask(google->getCoordinates("place/quay?1"));
    }
    // Console output and log entries are joined, so a value that leaks into just one of them is
    // found too.
    std::string everything = console.text();
    for (const meta::LogEntry &entry : meta::loggingClient().view())
        everything += entry.toConsoleString() + "\n";
    // Every failure was logged, naming the service's host and path.
    EXPECT_NE(everything.find("Bad Gateway"), std::string::npos);
    EXPECT_NE(everything.find("/address-search/search/address/json answered status 502"), std::string::npos);
    EXPECT_NE(everything.find("/places/v1/places:autocomplete could not be reached"), std::string::npos);
    EXPECT_NE(everything.find("/address-search/search/address/json could not be reached"), std::string::npos);
    // The escaped "Harbour%20Crescent" catches text logged as part of a URL, and "query=" catches
    // a logged query string whatever its value.
    for (const std::string secret : {"demo-places-key", "demo-address-key", "Secret", "Harbour%20Crescent", "-34.123457",
                                     "138.654321", "query="})
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret << " in:\n" << everything;
}

} // namespace location_search_providers_test
