// The favourite star: its colours, the favourite it adds, the whole key it removes by, a
// second press before the model has answered, and a star made before the favourites arrived.
#include "pages/favourite_item.h"

#include "meta/keys/object_key.h"
#include "support/screenshot.h"

#include <QHBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;

class FavouriteItemTest : public testing::Test {
protected:
    FavouriteItemTest() { pages::setFavouritesModel(&model); }
    ~FavouriteItemTest() override { pages::setFavouritesModel(nullptr); }

    static ObjectKey filter(const char *path) { return meta::objectKeyFor(ObjectType_Filter, {.stringValue = path}); }

    pages::InMemoryFavouritesModel model;
};

TEST_F(FavouriteItemTest, AddsWithTheNextOrderAndRemovesByTheWholeKey)
{
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *pumps = new pages::FavouriteItem(filter("/Filters/Pumps"), "Pumps", &window);
    auto *open = new pages::FavouriteItem(filter("/Filters/Open"), "Open", &window);
    row->addWidget(pumps);
    row->addWidget(open);
    EXPECT_EQ(pumps->toolTip(), "Favourite");
    EXPECT_FALSE(pumps->favourite());
    EXPECT_EQ(pumps->property("favouriteColor").toString(), QColor(Qt::gray).name());

    pumps->toggle();
    open->toggle();
    ASSERT_EQ(model.favourites().size(), 2u);
    EXPECT_EQ(model.favourites()[0].order().value(), 1);
    EXPECT_EQ(model.favourites()[1].order().value(), 2);
    EXPECT_EQ(model.favourites()[1].link().linkdescription(), "Open");
    EXPECT_FALSE(model.favourites()[1].has_lastused());
    EXPECT_EQ(pumps->property("favouriteColor").toString(), QColor(0xFF, 0xC1, 0x07).name());
    window.show();
    testing_support::saveScreenshot(&window, QStringLiteral("favourite_items"));

    // Removing one string-keyed filter leaves the other of its type.
    open->toggle();
    ASSERT_EQ(model.favourites().size(), 1u);
    EXPECT_EQ(model.favourites()[0].link().objectkey().stringvalue(), "/Filters/Pumps");
    EXPECT_TRUE(model.checkIfFavoriteView(filter("/Filters/Pumps")));
    EXPECT_FALSE(model.checkIfFavoriteView(filter("/Filters/Open")));
}

TEST_F(FavouriteItemTest, ASecondPressBeforeTheModelAnswersRemovesNothing)
{
    model.setHold(true);
    pages::FavouriteItem star(meta::objectKeyFor(ObjectType_Asset, {.id = 3}), "");
    star.toggle();
    EXPECT_TRUE(star.favourite());
    star.toggle();
    EXPECT_FALSE(star.favourite());
    EXPECT_EQ(star.property("favouriteColor").toString(), QColor(Qt::gray).name());
    EXPECT_EQ(model.removals(), 0);
    model.release();
    EXPECT_EQ(model.favourites().size(), 1u) << "the add the user asked for first still lands";
}

TEST_F(FavouriteItemTest, AStarMadeBeforeTheFavouritesArriveTakesTheirFlagUntilPressed)
{
    // A restored tab's star is made before the favourites load answers.
    const ObjectKey asset = meta::objectKeyFor(ObjectType_Asset, {.id = 3});
    pages::FavouriteItem star(asset, "");
    EXPECT_FALSE(star.favourite());
    model.addFavourite(pages::newFavourite(model.favourites(), asset, ""));
    EXPECT_TRUE(star.favourite());
    EXPECT_EQ(star.property("favouriteColor").toString(), QColor(0xFF, 0xC1, 0x07).name());

    // Once pressed, a list that still holds it (the removal not yet answered) does not undo the press.
    model.setHold(true);
    star.toggle();
    Q_EMIT model.changed();
    EXPECT_FALSE(star.favourite());
    EXPECT_EQ(star.property("favouriteColor").toString(), QColor(Qt::gray).name());
}

} // namespace
