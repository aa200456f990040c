// The ranked locks: the documented order nests, releasing and taking again
// keeps the bookkeeping right, and any other order aborts at once in a
// debug or test build.
#include "base/lock_order.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

#ifdef KESTROVA_LOCK_ORDER_CHECKS
int Top() { return lock_order::Top(); }
int Rank(LockRank r) { return static_cast<int>(r); }

TEST(LockOrderTest, TheDocumentedOrderNestsAndCanBeReleasedAndTakenAgain) {
  RankedMutex store(LockRank::kStore, "store lock");
  RankedMutex control(LockRank::kControl, "vendor link lock");
  RankedMutex pusher(LockRank::kPusher, "uploader lock");
  {
    RankedLock a(store);
    RankedLock b(control);
    RankedLock c(pusher);
    EXPECT_EQ(Top(), Rank(LockRank::kPusher));
    // A loop that lets go of its lock around a call and takes it back.
    c.Unlock();
    EXPECT_EQ(Top(), Rank(LockRank::kControl));
    c.Lock();
    EXPECT_EQ(Top(), Rank(LockRank::kPusher));
  }
  EXPECT_EQ(Top(), 0);
  {
    // Let go before the scope ends: the destructor must not release twice.
    RankedLock a(store);
    a.Unlock();
    EXPECT_EQ(Top(), 0);
  }
  RankedLock again(pusher);
  EXPECT_EQ(Top(), Rank(LockRank::kPusher));
}

// Each death statement runs in a lambda of its own so the lock it takes
// is released on every path the compiler sees.
TEST(LockOrderDeathTest, AnyOtherOrderAborts) {
  RankedMutex store(LockRank::kStore, "store lock");
  RankedMutex control(LockRank::kControl, "vendor link lock");
  RankedMutex pusher(LockRank::kPusher, "uploader lock");
  RankedMutex leaf(LockRank::kLeaf, "leaf lock");
  EXPECT_DEATH(
      {
        RankedLock b(pusher);
        RankedLock c(control);
      },
      "lock order fault: taking vendor link lock \\(rank 20\\) while holding rank 30");
  RankedLock a(store);
  // Taking a held lock again aborts instead of hanging, and so does a
  // second lock of the same rank.
  EXPECT_DEATH([&] { RankedLock l(store); }(), "lock order fault: taking store lock");
  RankedMutex other_store(LockRank::kStore, "store lock");
  EXPECT_DEATH([&] { RankedLock l(other_store); }(), "lock order fault: taking store lock");
  EXPECT_DEATH(
      [&] {
        RankedLock l(leaf);
        RankedLock m(pusher);
      }(),
      "lock order fault: taking uploader lock");
}
#endif

}  // namespace
}  // namespace kestrova
