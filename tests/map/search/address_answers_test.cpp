// The readers of the address services' answers, the template expansion and the decimal texts
// of the position, and the address search's map source.
#include "map/search/address_answers.h"
#include "map/search/azure_location_search_provider.h"
#include "map/search/location_search_model.h"
#include "map/search/map_location_search_data_source.h"

#include "fake_search_provider.h"
#include "support/run_task.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace address_answers_test {

using map::AddressAnswerError;
using map::LocationSearchResult;

// JSON bodies, templates and numbers go through the address search's pure functions first, and
// then a map source is driven over a fake provider. The readers share one pattern: a missing list
// means no results, while a body of the wrong shape throws AddressAnswerError. The template tests
// cover how values are escaped into a URL and which URLs are accepted. The source test is a single
// sequence in which the model is configured, searched, configured again and given results, with
// the notifications counted throughout.
TEST(AddressAnswers, SuggestionsReadIdAndTextAndAMissingArrayIsEmpty)
{
    const auto results = map::readPlaceSuggestions(
        R"({"suggestions":[{"placePrediction":{"placeId":"p1","text":{"text":"12 Quay Road"}}}]})");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (LocationSearchResult{"p1", "12 Quay Road", std::nullopt}));
    EXPECT_TRUE(map::readPlaceSuggestions("{}").empty());
    EXPECT_THROW(map::readPlaceSuggestions("<html>"), AddressAnswerError);
    // Present but not an array is an error, unlike the absent array above.
    EXPECT_THROW(map::readPlaceSuggestions(R"({"suggestions":{}})"), AddressAnswerError);
    EXPECT_THROW(map::readPlaceSuggestions(R"({"suggestions":[{"placePrediction":{"placeId":3}}]})"), AddressAnswerError);
}

TEST(AddressAnswers, PlaceDetailsNameWhatIsMissing)
{
    EXPECT_EQ(map::readPlaceLocation(R"({"location":{"latitude":-34.5,"longitude":138.25}})"), (meta::LatLng{-34.5, 138.25}));
    struct Case {
        const char *body;
        const char *error;
    };
    // An empty body, an absent location and a null one all count as missing. Once a location
    // object is there, a lacking longitude or a latitude given as text makes the values invalid;
    // the text "-34.5" isn't converted.
    for (const Case c : {Case{"", "Location missing in response"}, Case{"{}", "Location missing in response"},
                         Case{R"({"location":null})", "Location missing in response"},
                         Case{R"({"location":{"latitude":-34.5}})", "Invalid lat/lng values"},
                         Case{R"({"location":{"latitude":"-34.5","longitude":1}})", "Invalid lat/lng values"}}) {
        try {
            map::readPlaceLocation(c.body);
            // Reached only when nothing was thrown. The failure isn't fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << c.body;
        } catch (const AddressAnswerError &e) {
            EXPECT_STREQ(e.what(), c.error) << c.body;
        }
    }
}

TEST(AddressAnswers, AddressResultsDropElementsWithoutPositionOrAddress)
{
    // Of the five elements b has no position, c an empty address and d no address at all, which
    // leaves a and e. One incomplete element doesn't spoil the others.
    const auto results = map::readAddressResults(R"({"results":[
        {"id":"a","address":{"freeformAddress":"12 Quay Road"},"position":{"lat":-34.8,"lon":138.5}},
        {"id":"b","address":{"freeformAddress":"no position"}},
        {"id":"c","address":{"freeformAddress":""},"position":{"lat":1,"lon":2}},
        {"id":"d","position":{"lat":1,"lon":2}},
        {"id":"e","address":{"freeformAddress":"4 Foundry Lane"},"position":{"lat":-34.9,"lon":138.6}}]})");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (LocationSearchResult{"a", "12 Quay Road", meta::LatLng{-34.8, 138.5}}));
    EXPECT_EQ(results[1].placeId, "e");
    EXPECT_TRUE(map::readAddressResults(R"({"summary":{}})").empty());
    EXPECT_THROW(map::readAddressResults("[]"), AddressAnswerError);
}

TEST(AddressTemplate, VariablesAllowBlanksAndAnUnknownNameFails)
{
    const QRegularExpression variable(QString::fromLatin1(map::kAddressTemplateVariablePattern));
    // Characters that carry meaning in a URL: unescaped, the & would start a new parameter and the
    // # would cut the query off. They come out as %26 and %23, the blank as %20, while "-36.0"
    // needs no change.
    const std::map<QString, QString> values{{QStringLiteral("query"), QStringLiteral("a&b #c/d=e")},
                                            {QStringLiteral("lat"), QStringLiteral("-36.0")}};
    EXPECT_EQ(map::expandAddressTemplate(QStringLiteral("https://h/s?q={ query }&lat={lat}&x=1"), variable, values),
              QStringLiteral("https://h/s?q=a%26b%20%23c%2Fd%3De&lat=-36.0&x=1"));
    try {
        // A name without a value throws instead of leaving the placeholder in the URL.
        map::expandAddressTemplate(QStringLiteral("https://h/s?k={api-key}"), variable, values);
        ADD_FAILURE();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "No value provided for variable api-key");
    }
    // Names are case-sensitive.
    EXPECT_THROW(map::expandAddressTemplate(QStringLiteral("{Query}"), variable, values), std::invalid_argument);
}

TEST(AddressTemplate, TheKeyGoesOverTlsOrToThisMachineOnly)
{
    for (const char *allowed : {"https://atlas.example/search?k=1", "http://127.0.0.1:4000/s", "http://localhost/s"})
        EXPECT_TRUE(map::isAddressSearchUrlAllowed(QUrl(QString::fromLatin1(allowed)))) << allowed;
    // Plain http is accepted for this machine only, and the host has to match as a whole:
    // 127.0.0.1.evil.example merely begins like the loopback address. Another scheme is refused
    // even for this machine, and a relative URL has neither scheme nor host.
    for (const char *refused : {"http://atlas.example/search?k=1", "ftp://127.0.0.1/s", "http://127.0.0.1.evil.example/s", "/relative"})
        EXPECT_FALSE(map::isAddressSearchUrlAllowed(QUrl(QString::fromLatin1(refused)))) << refused;
}

TEST(AddressTemplate, PositionsAreTheShortestTextThatReadsBack)
{
    // Whole numbers keep one decimal, so -36 reads "-36.0".
    EXPECT_EQ(map::shortestDecimal(-36), QStringLiteral("-36.0"));
    EXPECT_EQ(map::shortestDecimal(138.6), QStringLiteral("138.6"));
    EXPECT_EQ(map::shortestDecimal(-34.92123456789), QStringLiteral("-34.92123456789"));
    // The sum isn't the double nearest to 0.3, so all 17 digits are needed to read the same value
    // back.
    EXPECT_EQ(map::shortestDecimal(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(map::shortestDecimal(0), QStringLiteral("0.0"));
}

TEST(MapLocationSearchDataSource, LoadConfiguresThenNotifiesAndTheResultIsItsBounds)
{
    auto provider = std::make_shared<map_testing::FakeSearchProvider>();
    map::MapLocationSearchDataSource source({provider});
    EXPECT_EQ(source.key(), "location_search");
    EXPECT_FALSE(source.configured());
    int notified = 0;
    // Connected before the first load, so its notification is counted. Only that first call checks
    // the state, as the later ones come after other changes.
    QObject::connect(&source, &map::MapGeometryDataSource::changed, [&] {
        // Told once the model is configured.
        if (++notified == 1) {
            EXPECT_EQ(source.model().state(), map::LocationSearchModelState::ready);
        }
    });
    testing_support::runTask(source.load(false));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(source.configured());
    source.model().setLocation(meta::LatLng{-34.8, 138.5});
    source.model().search("Quay");
    EXPECT_EQ(source.model().state(), map::LocationSearchModelState::busy);
    // A running search doesn't make the source count as unconfigured, although the model has left
    // the ready state.
    EXPECT_TRUE(source.configured());

    // The force flag starts over.
    provider->usable = false;
    testing_support::runTask(source.load(true));
    EXPECT_FALSE(source.configured());
    EXPECT_EQ(provider->configureCalls, 2);

    EXPECT_EQ(source.viewBounds(), std::nullopt);
    source.setResult(LocationSearchResult{"p", "12 Quay Road", std::nullopt});
    // A result without coordinates gives no bounds, the same as no result.
    EXPECT_EQ(source.viewBounds(), std::nullopt);
    source.setResult(LocationSearchResult{"p", "12 Quay Road", meta::LatLng{-34.8, 138.5}});
    ASSERT_TRUE(source.viewBounds());
    EXPECT_EQ(source.viewBounds()->center(), (meta::LatLng{-34.8, 138.5}));
    // The bounds of a single position have no height.
    EXPECT_EQ(source.viewBounds()->north(), source.viewBounds()->south());
    // One notification came with the first load; the other three fit the forced load and the two
    // setResult calls.
    EXPECT_EQ(notified, 4);
}

} // namespace address_answers_test
