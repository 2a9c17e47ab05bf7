/*
 * Checks the owning wrapper by letting it close into global vectors, from which a test reads what
 * was closed, how often and in what order. The integer kind treats -1 as empty, while the pointer
 * kind names no empty value and gets null. The scope guard at the end needs only a counter.
 */
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/UniqueResource.h"

namespace marlune::testing {
namespace {

std::vector<int> closed;

// A template argument has to be a function known at compile time and cannot carry state, so the
// record is global.
void CloseRecorded(int value) noexcept { closed.push_back(value); }
constexpr int NoValue() noexcept { return -1; }

using Owned = UniqueResource<int, &CloseRecorded, &NoValue>;

std::vector<const char*> freed;
void FreeRecorded(const char* p) noexcept { freed.push_back(p); }
using Text = UniqueResource<const char*, &FreeRecorded>;

class UniqueResourceTest : public ::testing::Test {
protected:
    // The record outlives a test, so each one starts by emptying it.
    UniqueResourceTest() { closed.clear(); }
};

TEST_F(UniqueResourceTest, ClosesWhatItHoldsOnceAtTheEndOfItsScope)
{
    {
        Owned held(7);
        EXPECT_TRUE(held);
        EXPECT_EQ(held.get(), 7);
    }
    EXPECT_EQ(closed, std::vector<int>{7});
}

TEST_F(UniqueResourceTest, NeverClosesTheInvalidValue)
{
    {
        Owned none;
        EXPECT_FALSE(none);
        EXPECT_EQ(none.get(), -1);
        Owned alsoNone(-1);
        alsoNone.reset();
    }
    EXPECT_TRUE(closed.empty());
}

TEST_F(UniqueResourceTest, ZeroIsAValueWhereMinusOneMeansNothing)
{
    {
        Owned zero(0);
        EXPECT_TRUE(zero);
    }
    EXPECT_EQ(closed, std::vector<int>{0});
}

TEST_F(UniqueResourceTest, ReleaseHandsOverWithoutClosing)
{
    Owned held(3);
    EXPECT_EQ(held.release(), 3);
    // The -1 left behind keeps the destructor from closing 3 a second time.
    EXPECT_FALSE(held);
    EXPECT_TRUE(closed.empty());
}

TEST_F(UniqueResourceTest, ResetClosesTheOldValueBeforeHoldingTheNew)
{
    Owned held(1);
    held.reset(2);
    EXPECT_EQ(closed, std::vector<int>{1});
    held.reset();
    EXPECT_EQ(closed, (std::vector<int>{1, 2}));
    EXPECT_FALSE(held);
}

TEST_F(UniqueResourceTest, MovingHandsTheResourceOnAndClosesWhatTheTargetHad)
{
    Owned a(1), b(2);
    // b gives up its 2 and takes over 1, which then moves on to c; 1 is not closed until c's scope
    // ends, after the last check.
    b = std::move(a);
    EXPECT_EQ(closed, std::vector<int>{2});
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), 1);
    Owned c(std::move(b));
    EXPECT_EQ(c.get(), 1);
    EXPECT_FALSE(b);
    // Moving onto itself keeps it; through a reference, as aliasing code
    // would, so that the compiler does not take it for a slip.
    Owned& same = c;
    c = std::move(same);
    EXPECT_EQ(c.get(), 1);
    EXPECT_EQ(closed, std::vector<int>{2});
}

TEST_F(UniqueResourceTest, PutClosesFirstThenTakesTheFilledInValue)
{
    Owned held(5);
    *held.put() = 6;
    // put closed the 5 before handing out the address, so a call that fills in a value through a
    // pointer cannot overwrite and leak the old one.
    EXPECT_EQ(closed, std::vector<int>{5});
    EXPECT_EQ(held.get(), 6);
}

TEST_F(UniqueResourceTest, PointersDefaultToNullAsNothingHeld)
{
    // The fixture empties only the integer record.
    freed.clear();
    const char* word = "word";
    {
        Text none;
        EXPECT_FALSE(none);
        Text held(word);
    }
    EXPECT_EQ(freed, std::vector<const char*>{word});
    // A copy would mean two owners freeing the same pointer.
    static_assert(!std::is_copy_constructible_v<Text> && std::is_nothrow_move_constructible_v<Text>);
}

TEST(ScopeExitTest, RunsOnceAtTheEndOfTheScopeAlsoWhenItIsLeftByAnException)
{
    int runs = 0;
    {
        const ScopeExit done([&runs] { ++runs; });
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);
    try {
        const ScopeExit done([&runs] { ++runs; });
        // The guard runs during unwinding, before the handler is entered.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace marlune::testing
