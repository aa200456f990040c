// The stand-in's storefront must keep the contract the page is written
// against, or the storefront's end-to-end tests would prove nothing: the
// answers' shapes, the errors by name, the order status flow, and one shop's
// data kept apart from another's.
#include "tools/standin/market.h"

#include <gtest/gtest.h>

namespace kestrova::standin {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture for each test, so each starts with an empty Market and its ids
// count from 1 again.
class MarketTest : public ::testing::Test {
 protected:
  // A null body is sent as empty text, the way a request without a body arrives. The last argument
  // lets a test speak as a second shop.
  Market::Reply Call(const std::string& method, const std::string& path, const json& body = nullptr,
                     const std::string& shop = "a") {
    return m.Handle(shop, method, path, body.is_null() ? "" : body.dump());
  }
  // The status matters: PlaceOrder refuses a listing that is not "published".
  json Listing(const std::string& title, int64_t price) {
    return {{"title", title}, {"price", price}, {"status", "published"}, {"photos", json::array()}};
  }
  Market m;
};

TEST_F(MarketTest, ProfileHandlesArePerShopAndPublishingNamesWhatIsMissing) {
  EXPECT_EQ(Call("GET", "/profile").body["reason"], "not_published");
  EXPECT_EQ(Call("PUT", "/profile", {{"name", "Shop A"}, {"handle", "shop.a"}}).status, 200);
  auto taken = Call("PUT", "/profile", {{"name", "Shop B"}, {"handle", "shop.a"}}, "b");
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.body["error"], "handle_taken");
  // The one-letter handle is below the minimum of 3. The refused save leaves the earlier profile
  // in place, which is why the name is not among the missing fields below.
  EXPECT_EQ(Call("PUT", "/profile", {{"name", "Shop A"}, {"handle", "x"}}).body["field"], "handle");

  auto notReady = Call("POST", "/publish", {{"published", true}});
  EXPECT_EQ(notReady.body["error"], "store_not_ready");
  // Two plain strings in braces make a JSON array. The comparison is ordered, so it also fixes the
  // order in which Publish checks the fields.
  EXPECT_EQ(notReady.body["missing"], json({"phone", "location"}));

  // A save replaces the whole profile, so name and handle must be sent again beside the new
  // fields.
  Call("PUT", "/profile", {{"name", "Shop A"}, {"handle", "shop.a"}, {"phone", "+9647501234567"}, {"lat", 36.19}, {"lng", 44.01}});
  auto published = Call("POST", "/publish", {{"published", true}});
  EXPECT_EQ(published.status, 200);
  EXPECT_EQ(published.body["public"], true);
  EXPECT_EQ(published.body["shareUrl"], "https://market.example/shop.a");
}

TEST_F(MarketTest, PicturesAreStoredAndTooLargeOnesRefused) {
  auto up = Call("POST", "/media", {{"data", "data:image/png;base64,iVBORw0KGgo="}});
  ASSERT_EQ(up.status, 200);
  std::string bytes, type;
  ASSERT_TRUE(m.Picture(up.body["id"], &bytes, &type));
  EXPECT_EQ(type, "image/png");
  // Starts at 1 because the first byte of a PNG signature is not a letter; "PNG" follows it.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // Just over the limit: 2097152 / 3 + 10 = 699060 groups of four characters decode to 2097180
  // bytes, 28 too many. Whole groups need no padding, so the text is valid base64 and the refusal
  // is about size alone.
  std::string big = "data:image/png;base64," + std::string((Market::kMaxPicture / 3 + 10) * 4, 'A');
  auto refused = Call("POST", "/media", {{"data", big}});
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body["error"], "too_large");
  EXPECT_EQ(Call("POST", "/media", {{"data", "not a picture"}}).status, 400);
}

TEST_F(MarketTest, ListingsAddEditPushAndRemove) {
  auto added = Call("POST", "/listings", Listing("Phone", 100000));
  ASSERT_EQ(added.status, 200);
  std::string id = added.body["id"];
  EXPECT_EQ(Call("POST", "/listings", Listing("x", 100000)).body["field"], "title");
  // The lowest price accepted is 1, so 0 is the nearest value outside the range.
  EXPECT_EQ(Call("POST", "/listings", Listing("Phone", 0)).body["field"], "price");

  json edited = Listing("Phone 2", 120000);
  EXPECT_EQ(Call("PUT", "/listings/" + id, edited).body["title"], "Phone 2");
  EXPECT_EQ(Call("PUT", "/listings/nope", edited).status, 404);

  // The extra braces make `items` an array holding one object, the shape the stock path insists
  // on.
  Call("POST", "/listings/stock", {{"items", {{{"id", id}, {"qty", 3}}}}});
  EXPECT_EQ(Call("GET", "/listings").body["items"][0]["qty"], 3);
  // The same request from shop "b" shows that listings are not shared.
  EXPECT_TRUE(Call("GET", "/listings", nullptr, "b").body["items"].empty());

  EXPECT_EQ(Call("DELETE", "/listings/" + id).status, 200);
  EXPECT_TRUE(Call("GET", "/listings").body["items"].empty());
}

TEST_F(MarketTest, OrdersFollowTheStatusFlow) {
  std::string id = Call("POST", "/listings", Listing("Phone", 100000)).body["id"];
  auto placed = m.PlaceOrder("a", {{"customer", {{"name", "Aram"}, {"phone", "07501234567"}}},
                                   {"items", {{{"listingId", id}, {"qty", 2}}}}});
  ASSERT_EQ(placed.status, 200);
  EXPECT_EQ(placed.body["total"], 200000);
  std::string order = placed.body["id"];
  auto open = Call("GET", "/orders?status=open&page=1");
  EXPECT_EQ(open.body["counts"]["pending"], 1);
  EXPECT_EQ(open.body["items"].size(), 1u);

  struct Step { const char* to; int status; };
  // Each step relies on the status left by the one before, so a refused change must alter nothing.
  // "ready" is refused while pending, "accepted" is refused the second time, and "rejected" comes
  // too late once the order is completed.
  for (Step s : {Step{"ready", 409}, Step{"accepted", 200}, Step{"accepted", 409}, Step{"ready", 200},
                 Step{"completed", 200}, Step{"rejected", 409}}) {
    auto r = Call("POST", "/orders/" + order + "/status", {{"status", s.to}, {"message", ""}});
    EXPECT_EQ(r.status, s.status) << s.to;
    if (s.status == 409) {
      EXPECT_EQ(r.body["error"], "bad_status");
    }
  }
  EXPECT_EQ(Call("GET", "/orders?status=open&page=1").body["items"].size(), 0u);
  // One entry from placing the order plus the three accepted changes; the refused ones leave no
  // trace.
  EXPECT_EQ(Call("GET", "/orders?status=completed").body["items"][0]["history"].size(), 4u);
  EXPECT_EQ(m.PlaceOrder("a", {{"items", {{{"listingId", "nope"}, {"qty", 1}}}}}).body["error"], "unknown_listing");
}

TEST_F(MarketTest, SpecsAreSharedByBrandAndModelAndUnknownPathsAreLeftAlone) {
  EXPECT_EQ(Call("GET", "/specs?brand=Nothing&model=Phone%20%282%29").status, 404);
  Call("PUT", "/specs", {{"brand", "Nothing"}, {"model", "Phone (2)"}, {"battery", 4700}});
  // Shop "b" reads what shop "a" saved, in other letter case and with escapes: "phone%20%282%29"
  // decodes to "phone (2)", which matches the lowered key.
  EXPECT_EQ(Call("GET", "/specs?brand=nothing&model=phone%20%282%29", nullptr, "b").body["battery"], 4700);
  // An unknown path must be reported through `handled`, which sets it apart from a 404 for a
  // missing record.
  EXPECT_FALSE(Call("GET", "/items/7").handled);
}

}  // namespace
}  // namespace kestrova::standin
