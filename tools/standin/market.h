// The market side of the vendor-service stand-in: a small in-memory store of
// each shop's storefront (profile, listings, pictures, orders, statistics)
// answering the market paths as the service would, so the storefront can be
// exercised end to end on loopback and tried by hand. A test (or a developer)
// places a customer's order through PlaceOrder, as a storefront visitor
// would.
//
// Thread-safe; one instance per stand-in.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrova::standin {

class Market {
 public:
  struct Reply {
    int status = 200;
    nlohmann::json body;
    bool handled = true;  // false: not a market path this stand-in knows
  };

  // `path` is below "/api/market/store" and may carry a query; `base` is the
  // stand-in's address, for the pictures' paths.
  Reply Handle(const std::string& shop, const std::string& method, const std::string& path,
               const std::string& body);

  // A visitor's order: `order` holds `customer` (name, phone), `note` and
  // `items` (each `listingId`, `qty`). Answers the order, or an `error`.
  Reply PlaceOrder(const std::string& shop, const nlohmann::json& order);

  // A picture's bytes and type, for GET /api/market/media/<id>; false when unknown.
  bool Picture(const std::string& id, std::string* bytes, std::string* type) const;

  // What a test reads back.
  nlohmann::json Listings(const std::string& shop) const;
  nlohmann::json Profile(const std::string& shop) const;

  // Pictures larger than this are refused with "too_large".
  static constexpr size_t kMaxPicture = 2 * 1024 * 1024;

 private:
  struct Shop {
    nlohmann::json profile = nlohmann::json::object();
    bool published = false;
    std::map<std::string, nlohmann::json> listings;  // id -> listing
    std::vector<nlohmann::json> orders;              // newest last
    int64_t next_listing = 1;
    int64_t next_order = 1;
    int64_t store_views = 0;
  };
  struct Pic {
    std::string type;
    std::string bytes;
  };

  Reply ProfileAnswer(const std::string& shop, const Shop& s) const;
  Reply SaveProfile(const std::string& shop, Shop& s, const nlohmann::json& body);
  Reply Publish(const std::string& shop, Shop& s, const nlohmann::json& body);
  Reply Upload(const nlohmann::json& body);
  Reply SaveListing(Shop& s, const std::string& id, const nlohmann::json& body);
  Reply Orders(const Shop& s, const std::map<std::string, std::string>& query) const;
  Reply SetStatus(Shop& s, const std::string& id, const nlohmann::json& body);
  nlohmann::json WithUrls(const nlohmann::json& listing) const;

  mutable std::mutex mu_;
  std::map<std::string, Shop> shops_;
  std::map<std::string, Pic> pictures_;
  std::map<std::string, nlohmann::json> specs_;  // brand + "\n" + model, lower case
  int64_t next_picture_ = 1;
};

}  // namespace kestrova::standin
