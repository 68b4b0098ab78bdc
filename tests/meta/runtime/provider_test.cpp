/*
 * Exercises a look-up by type that climbs the QObject parent chain and answers with the nearest
 * pointer given to meta::provide. Each test builds a small tree, provides Navigation objects at
 * chosen levels and searches from below, beside and above them. ProviderBoundary and ProviderRoot
 * then cut the climb short for as long as they exist, so the order in which objects are created
 * and deleted is what the tests turn on.
 */
#include "meta/runtime/provider.h"
#include "meta/runtime/provider_boundary.h"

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

    // Two levels now provide the same type: from field the nearer one wins (id 2), while a search
    // from root starts above page and still gets id 1.
    meta::provide(page, &inner);
    EXPECT_EQ(meta::find<Navigation>(field)->id, 2);
    EXPECT_EQ(meta::find<Navigation>(&root)->id, 1);
    EXPECT_EQ(meta::find<Downloads>(field), nullptr);

    // Deleting page deletes field with it, so the next search has to start from a new child of
    // root.
    delete page;
    QObject other(&root);
    EXPECT_EQ(meta::find<Navigation>(&other)->id, 1);
}

namespace {
// Looks up from its parent when it goes, as a widget asked for its size during the teardown does.
class AskingOnDestruction final : public QObject {
public:
    AskingOnDestruction(QObject *parent, Navigation **found) : QObject(parent), m_found(found) {}
    // The QObject base is still whole while this body runs, so parent() still returns the page,
    // which is itself already being destroyed.
    ~AskingOnDestruction() override { *m_found = meta::find<Navigation>(parent()); }

private:
    // Points at a variable of the test, so the answer can be read after this object is gone.
    Navigation **m_found;
};
} // namespace

TEST(Provider, ALookUpWhileTheParentDeletesItsChildrenStillFindsTheOwnersObject)
{
    Navigation outer{1};
    QObject root;
    meta::provide(&root, &outer);
    auto *page = new QObject(&root);
    new QObject(page); // already gone when the look-up runs
    Navigation *found = nullptr;
    new AskingOnDestruction(page, &found);
    delete page;
    EXPECT_EQ(found, &outer);
}

TEST(Provider, ABoundaryStopsTheSearchFromBelowItUntilItGoes)
{
    QObject page;
    // The chain is page, then an unnamed object, then view; the unnamed one becomes the place of
    // the boundary.
    auto *view = new QObject(new QObject(&page));
    const QObject *place = view->parent();
    Navigation own{2};
    meta::provide(&page, &own);
    {
        const meta::ProviderBoundary boundary(place);
        EXPECT_EQ(meta::find<Navigation>(view), nullptr) << "a view made under the place finds nothing above it";
        EXPECT_EQ(meta::find<Navigation>(place), &own) << "the place itself still finds the page's";
        EXPECT_EQ(meta::find<Navigation>(&page), &own);
        {
            const meta::ProviderBoundary inner(view);
            EXPECT_EQ(meta::find<Navigation>(new QObject(view)), nullptr);
        }
        EXPECT_EQ(meta::find<Navigation>(view), nullptr) << "the outer boundary outlives the inner one";
    }
    EXPECT_EQ(meta::find<Navigation>(view), &own);
}

TEST(Provider, ARootMarkKeepsTheSearchFromInsideItsObjectBelowItUntilTheMarkGoes)
{
    QObject window;
    Navigation outer{1};
    meta::provide(&window, &outer);
    auto *page = new QObject(&window);
    auto *view = new QObject(page);
    Navigation own{2};
    auto *mark = new meta::ProviderRoot(page);
    EXPECT_EQ(meta::find<Navigation>(view), nullptr) << "nothing above the page is found";
    // Here the marked object is cut off as well, whereas the place of a ProviderBoundary still
    // finds what lies above it.
    EXPECT_EQ(meta::find<Navigation>(page), nullptr);
    EXPECT_EQ(meta::find<Navigation>(&window), &outer) << "a search from outside is not affected";
    meta::provide(page, &own);
    EXPECT_EQ(meta::find<Navigation>(view), &own) << "what the page provides is found";
    auto *other = new QObject(&window);
    EXPECT_EQ(meta::find<Navigation>(other), &outer) << "nor is one from beside it";
    delete mark;
    auto *bare = new QObject(&window);
    auto *below = new QObject(bare);
    {
        // The mark goes with its object at the latest.
        auto *gone = new QObject(&window);
        new meta::ProviderRoot(gone);
        delete gone;
    }
    EXPECT_EQ(meta::find<Navigation>(below), &outer) << "no stop is left behind";
    new meta::ProviderRoot(bare);
    EXPECT_EQ(meta::find<Navigation>(below), nullptr);
    delete bare;
}
