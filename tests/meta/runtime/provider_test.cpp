#include "meta/runtime/provider.h"

#include <gtest/gtest.h>

namespace {
struct Navigation {
    int id;
};
struct Downloads {};
} // namespace

TEST(Provider, NearestProvidedObjectUpTheParentChainIsFound)
{
    Navigation outer{1};
    Navigation inner{2};
    QObject root;
    auto *page = new QObject(&root);
    auto *field = new QObject(page);
    meta::provide(&root, &outer);
    EXPECT_EQ(meta::find<Navigation>(field), &outer);

    meta::provide(page, &inner);
    EXPECT_EQ(meta::find<Navigation>(field)->id, 2);
    EXPECT_EQ(meta::find<Navigation>(&root)->id, 1);
    EXPECT_EQ(meta::find<Downloads>(field), nullptr);

    delete page;
    QObject other(&root);
    EXPECT_EQ(meta::find<Navigation>(&other)->id, 1);
}
