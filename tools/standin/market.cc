/*
 * Answers the storefront's requests from maps held in memory. Handle splits the target into path
 * and query, parses the body, takes mu_ and passes the work to the private methods, which run with
 * that lock held and must not take it again; PlaceOrder, Picture, Listings and Profile lock for
 * themselves. Listings, orders and the profile belong to one shop, while pictures and specs are
 * shared by all shops. Refusals come back as a Reply with a status and a named error, and a
 * request that matches no route comes back with `handled` false.
 */
#include "tools/standin/market.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>

namespace kestrova::standin {
namespace {

using nlohmann::json;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

int FromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns %XX escapes into bytes: "%28" gives 2 * 16 + 8 = 40, an opening bracket. An escape that is
// cut short or has a non-hex digit is copied as it stands, and '+' stays a plus, not a space.
std::string Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && FromHex(s[i + 1]) >= 0 && FromHex(s[i + 2]) >= 0) {
      out += static_cast<char>(FromHex(s[i + 1]) * 16 + FromHex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits on '&' and '=' before decoding, so an escaped %26 or %3D stays inside its value. A part
// without '=' is dropped, and the last of several equal keys wins: "a=1&a=2" gives 2.
std::map<std::string, std::string> Query(const std::string& q) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  while (i < q.size()) {
    size_t amp = q.find('&', i);
    std::string pair = q.substr(i, amp == std::string::npos ? std::string::npos : amp - i);
    size_t eq = pair.find('=');
    if (eq != std::string::npos) out[Decode(pair.substr(0, eq))] = Decode(pair.substr(eq + 1));
    if (amp == std::string::npos) break;
    i = amp + 1;
  }
  return out;
}

// The statuses a shop still has to act on; Orders uses this for its default "open" filter.
bool IsOpenStatus(const std::string& s) {
  return s == "pending" || s == "accepted" || s == "ready";
}

// The order status flow. An accepted order may skip "ready", while "completed" and "rejected" are
// final. No status leads to itself, so repeating a change is refused, as is any status not named
// here.
bool Allowed(const std::string& from, const std::string& to) {
  if (from == "pending") return to == "accepted" || to == "rejected";
  if (from == "accepted") return to == "ready" || to == "completed" || to == "rejected";
  if (from == "ready") return to == "completed" || to == "rejected";
  return false;
}

// Whole numbers only where the contract has them.
bool WholeIn(const json& v, int64_t lo, int64_t hi) {
  // The type test must come first, since get throws on a value that is not a number. A missing
  // field passed in as null fails here, and so does 5.0, which JSON holds as a float.
  return v.is_number_integer() && v.get<int64_t>() >= lo && v.get<int64_t>() <= hi;
}

}  // namespace

// Works on a copy of the profile, so the `published` flag added for the answer never reaches the
// stored one. A shop is public only when it is published and has numeric `lat` and `lng`; when
// both conditions fail, the reason given is "not_published".
Market::Reply Market::ProfileAnswer(const std::string&, const Shop& s) const {
  json p = s.profile;
  p["published"] = s.published;
  bool located = p.contains("lat") && p["lat"].is_number() && p.contains("lng") && p["lng"].is_number();
  bool visible = s.published && located;
  std::string handle = p.value("handle", "");
  json answer = {
      {"public", visible},
      {"reason", visible ? "" : (!s.published ? "not_published" : "no_location")},
      {"shareUrl", handle.empty() ? "" : "https://market.example/" + handle},
      {"profile", p},
      {"published", s.published},
      {"logoUrl", p.value("logo", json()).is_string() ? "/api/market/media/" + p["logo"].get<std::string>() : ""},
      {"coverUrl", p.value("cover", json()).is_string() ? "/api/market/media/" + p["cover"].get<std::string>() : ""},
  };
  return {200, answer};
}

// The body replaces the whole profile, so a field left out of it is lost. The checks come before
// the write, and a refused save leaves the old profile as it was. Lengths are counted in bytes,
// not letters.
Market::Reply Market::SaveProfile(const std::string& shop, Shop& s, const json& body) {
  if (!body.is_object()) return {400, {{"error", "bad_request"}}};
  std::string handle = body.value("handle", "");
  if (handle.size() < 3 || handle.size() > 30) return {400, {{"error", "bad_request"}, {"field", "handle"}}};
  // The shop itself is skipped, so it can save again under its own handle. The comparison is
  // exact, upper and lower case included.
  for (const auto& [other, o] : shops_) {
    if (other != shop && o.profile.value("handle", "") == handle) return {409, {{"error", "handle_taken"}}};
  }
  std::string name = body.value("name", "");
  if (name.size() < 2) return {400, {{"error", "bad_request"}, {"field", "name"}}};
  s.profile = body;
  // The flag lives in Shop and changes only through Publish. ProfileAnswer puts it into the
  // profile it returns, so a client that sends that profile back would otherwise store a second
  // copy.
  s.profile.erase("published");
  return ProfileAnswer(shop, s);
}

// The checks apply only when switching on, and gather every gap they find before answering. A body
// that is not an object, or has no `published`, switches the shop off.
Market::Reply Market::Publish(const std::string& shop, Shop& s, const json& body) {
  bool on = body.is_object() && body.value("published", false);
  if (on) {
    json missing = json::array();
    if (s.profile.value("name", "").empty()) missing.push_back("name");
    if (s.profile.value("phone", "").empty()) missing.push_back("phone");
    if (!s.profile.contains("lat") || !s.profile["lat"].is_number()) missing.push_back("location");
    if (!missing.empty()) return {400, {{"error", "store_not_ready"}, {"missing", missing}}};
  }
  s.published = on;
  return ProfileAnswer(shop, s);
}

// Takes the picture as a base64 data URL in `data` and stores the decoded bytes with their type
// for Picture to hand out.
Market::Reply Market::Upload(const json& body) {
  std::string data = body.is_object() ? body.value("data", "") : "";
  size_t comma = data.find(',');
  // rfind from position 0 is a prefix test. The comma is checked before substr uses it, and
  // ";base64" must stand in the part before the comma, not in the data.
  if (data.rfind("data:", 0) != 0 || comma == std::string::npos ||
      data.substr(0, comma).find(";base64") == std::string::npos) {
    return {400, {{"error", "bad_request"}, {"field", "data"}}};
  }
  // The type runs from after "data:" to the first ';'. In "data:image/png;base64,..." that is at
  // 14, so 14 - 5 = 9 characters give "image/png".
  std::string type = data.substr(5, data.find(';') - 5);
  std::string b64 = data.substr(comma + 1);
  // Four base64 characters carry at most three bytes, so a buffer as long as the text is large
  // enough; it is cut to the real length after decoding.
  std::string bytes(b64.size(), '\0');
  size_t n = 0;
  // With no characters to ignore and no end pointer, libsodium fails unless the whole text is
  // valid, so a line break or missing padding is refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), b64.data(),
                        b64.size(), nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return {400, {{"error", "bad_request"}, {"field", "data"}}};
  }
  bytes.resize(n);
  // The limit is on the decoded bytes, not the longer base64 text; a picture of exactly
  // kMaxPicture bytes is accepted.
  if (n > kMaxPicture) return {413, {{"error", "too_large"}}};
  // The counter belongs to the Market rather than a shop, because Picture looks an id up without
  // knowing the shop.
  std::string id = "p" + std::to_string(next_picture_++);
  pictures_[id] = Pic{type, bytes};
  return {200, {{"id", id}, {"url", "/api/market/media/" + id}}};
}

// Adds the picture paths to a copy, replacing any `photoUrls` or `photo` the client sent. Photos
// ["p1", "p2"] give two paths, with p1's as `photo`; without usable photos `photo` is an empty
// string. Entries that are not strings are skipped.
json Market::WithUrls(const json& l) const {
  json out = l;
  json urls = json::array();
  if (l.contains("photos") && l["photos"].is_array()) {
    for (const json& p : l["photos"]) {
      if (p.is_string()) urls.push_back("/api/market/media/" + p.get<std::string>());
    }
  }
  out["photoUrls"] = urls;
  out["photo"] = urls.empty() ? json("") : urls[0];
  return out;
}

// An empty `id` adds a listing, any other edits one that must exist. The body replaces the stored
// listing, so an edit has to send every field it wants to keep. New numbers are taken after the
// checks, so a refused body uses none up.
Market::Reply Market::SaveListing(Shop& s, const std::string& id, const json& body) {
  if (!body.is_object()) return {400, {{"error", "bad_request"}}};
  std::string title = body.value("title", "");
  if (title.size() < 2) return {400, {{"error", "bad_request"}, {"field", "title"}}};
  if (!WholeIn(body.value("price", json()), 1, 10'000'000'000)) {
    return {400, {{"error", "bad_request"}, {"field", "price"}}};
  }
  json l = body;
  std::string key = id;
  if (key.empty()) {
    key = "L" + std::to_string(s.next_listing++);
    l["views"] = 0;
  } else {
    auto it = s.listings.find(key);
    if (it == s.listings.end()) return {404, {{"error", "not_found"}}};
    // Views are counted here, not by the client: an edit carries the stored count over whatever
    // the body says.
    l["views"] = it->second.value("views", 0);
  }
  l["id"] = key;
  l["hiddenByAdmin"] = false;
  s.listings[key] = l;
  return {200, WithUrls(l)};
}

// Walks the orders from the back, so the newest come first. `pending` counts all of the shop's
// pending orders, whatever the filter or page.
Market::Reply Market::Orders(const Shop& s, const std::map<std::string, std::string>& query) const {
  auto get = [&](const char* k, const char* d) {
    auto it = query.find(k);
    return it == query.end() ? std::string(d) : it->second;
  };
  std::string status = get("status", "open");
  // atoi gives 0 for text that is no number, and max turns that and negative pages into page 1.
  int page = std::max(1, std::atoi(get("page", "1").c_str()));
  constexpr int kPage = 20;
  json matched = json::array();
  int64_t pending = 0;
  for (auto it = s.orders.rbegin(); it != s.orders.rend(); ++it) {
    std::string st = (*it)["status"];
    if (st == "pending") ++pending;
    if (status == "all" || st == status || (status == "open" && IsOpenStatus(st))) matched.push_back(*it);
  }
  json items = json::array();
  // Page 2 starts at 20 and ends before 40. With 45 matches, page 3 holds the last 5 and `more` is
  // false, as 45 is not above 60; a page past the end is empty.
  size_t from = static_cast<size_t>(page - 1) * kPage;
  for (size_t i = from; i < matched.size() && i < from + kPage; ++i) items.push_back(matched[i]);
  return {200, {{"items", items}, {"more", matched.size() > from + kPage}, {"counts", {{"pending", pending}}}}};
}

Market::Reply Market::SetStatus(Shop& s, const std::string& id, const json& body) {
  std::string to = body.is_object() ? body.value("status", "") : "";
  for (json& o : s.orders) {
    if (o["id"] != id) continue;
    // A body without a usable status leaves `to` empty, which Allowed refuses, so past this line
    // the body is known to be an object.
    if (!Allowed(o["status"], to)) return {409, {{"error", "bad_status"}}};
    o["status"] = to;
    o["message"] = body.value("message", "");
    // The history only grows: PlaceOrder writes the first entry and each accepted change adds one.
    // `message`, in contrast, holds just the latest text, and a change without one clears it.
    o["history"].push_back({{"at", NowMs()}, {"status", to}, {"by", "shop"}});
    return {200, o};
  }
  return {404, {{"error", "not_found"}}};
}

Market::Reply Market::Handle(const std::string& shop, const std::string& method,
                             const std::string& target, const std::string& body_text) {
  size_t q = target.find('?');
  std::string path = target.substr(0, q);
  auto query = Query(q == std::string::npos ? "" : target.substr(q + 1));
  // Exceptions are off, so broken JSON gives a discarded value. Like the null used for an empty
  // body, it is not an object, and the handlers' is_object checks treat both alike.
  json body = body_text.empty() ? json() : json::parse(body_text, nullptr, false);
  std::lock_guard<std::mutex> lock(mu_);
  // Creates the shop on first mention, so a new shop needs no setup. The reference stays valid
  // because adding to a std::map moves no other entry.
  Shop& s = shops_[shop];
  if (path == "/profile" && method == "GET") return ProfileAnswer(shop, s);
  if (path == "/profile" && method == "PUT") return SaveProfile(shop, s, body);
  if (path == "/publish" && method == "POST") return Publish(shop, s, body);
  if (path == "/media" && method == "POST") return Upload(body);
  if (path == "/listings" && method == "GET") {
    json items = json::array();
    for (const auto& [id, l] : s.listings) {
      if (l.value("status", "") != "removed") items.push_back(WithUrls(l));
    }
    return {200, {{"items", items}}};
  }
  if (path == "/listings" && method == "POST") return SaveListing(s, "", body);
  if (path == "/listings/stock" && method == "POST") {
    if (!body.is_object() || !body.contains("items") || !body["items"].is_array()) {
      return {400, {{"error", "bad_request"}}};
    }
    for (const json& it : body["items"]) {
      // Unknown ids are skipped and the rest still applied. An item without `qty` sets the stored
      // quantity to null.
      auto l = s.listings.find(it.value("id", ""));
      if (l != s.listings.end()) l->second["qty"] = it.contains("qty") ? it["qty"] : json();
    }
    return {200, json::object()};
  }
  const std::string kListing = "/listings/";
  if (path.rfind(kListing, 0) == 0) {
    std::string id = path.substr(kListing.size());
    if (method == "PUT") return SaveListing(s, id, body);
    if (method == "DELETE") {
      auto it = s.listings.find(id);
      if (it == s.listings.end()) return {404, {{"error", "not_found"}}};
      // The entry stays in the map and is only marked, so GET hides it and PlaceOrder refuses it,
      // while Listings still returns it and the statistics still count its views.
      it->second["status"] = "removed";
      return {200, json::object()};
    }
  }
  if (path == "/specs") {
    if (method == "GET") {
      // The line break keeps brand and model apart, so "ab" with "c" and "a" with "bc" get
      // different keys. The answer keeps the spelling that was saved.
      auto it = specs_.find(Lower(query["brand"]) + "\n" + Lower(query["model"]));
      if (it == specs_.end()) return {404, {{"error", "not_found"}}};
      return {200, it->second};
    }
    if (method == "PUT" && body.is_object()) {
      std::string key = Lower(body.value("brand", "")) + "\n" + Lower(body.value("model", ""));
      specs_[key] = body;
      return {200, body};
    }
  }
  if (path == "/orders" && method == "GET") return Orders(s, query);
  const std::string kOrder = "/orders/";
  if (path.rfind(kOrder, 0) == 0 && method == "POST") {
    std::string rest = path.substr(kOrder.size());
    size_t slash = rest.find('/');
    // For "/orders/o1/status" `rest` is "o1/status" and the slash is at 2, leaving "o1" as the id.
    // Anything else after the id falls through as unhandled.
    if (slash != std::string::npos && rest.substr(slash) == "/status") {
      return SetStatus(s, rest.substr(0, slash), body);
    }
  }
  if (path == "/stats" && method == "GET") {
    int64_t listing_views = 0;
    json top = json::array();
    for (const auto& [id, l] : s.listings) {
      listing_views += l.value("views", 0);
      top.push_back({{"listingId", id}, {"title", l.value("title", "")}, {"views", l.value("views", 0)}});
    }
    // Most viewed first; std::sort promises no order among listings with equal views.
    std::sort(top.begin(), top.end(), [](const json& a, const json& b) { return a["views"] > b["views"]; });
    json totals = {{"storeViews", s.store_views}, {"listingViews", listing_views}, {"calls", 0},
                   {"whatsapp", 0}, {"orders", static_cast<int64_t>(s.orders.size())}};
    return {200, {{"totals", totals}, {"top", top}}};
  }
  return {0, nullptr, false};
}

// Prices the order from the stored listings, not from what the customer sent, and copies title,
// photo and price into it, so later edits to a listing leave placed orders unchanged.
Market::Reply Market::PlaceOrder(const std::string& shop, const json& order) {
  std::lock_guard<std::mutex> lock(mu_);
  Shop& s = shops_[shop];
  if (!order.is_object() || !order.contains("items") || !order["items"].is_array() || order["items"].empty()) {
    return {400, {{"error", "bad_request"}}};
  }
  json items = json::array();
  int64_t total = 0;
  for (const json& it : order["items"]) {
    auto l = s.listings.find(it.value("listingId", ""));
    if (l == s.listings.end() || l->second.value("status", "") != "published") {
      return {400, {{"error", "unknown_listing"}}};
    }
    // A quantity that is missing, zero or negative counts as 1.
    int64_t qty = std::max<int64_t>(1, it.value("qty", int64_t{1}));
    int64_t price = l->second.value("price", int64_t{0});
    total += qty * price;
    items.push_back({{"listingId", l->first}, {"title", l->second.value("title", "")},
                     {"photo", WithUrls(l->second)["photo"]}, {"qty", qty}, {"price", price}});
    l->second["views"] = l->second.value("views", 0) + 1;
  }
  int64_t now = NowMs();
  // Numbers run per shop, so two shops can both have an "o1"; SetStatus searches only the calling
  // shop's orders.
  int64_t no = s.next_order++;
  json o = {{"id", "o" + std::to_string(no)},
            {"no", no},
            {"status", "pending"},
            {"customer", order.value("customer", json::object())},
            {"items", items},
            {"total", total},
            {"note", order.value("note", "")},
            {"message", ""},
            {"createdAt", now},
            {"history", json::array({{{"at", now}, {"status", "pending"}, {"by", "customer"}}})}};
  s.orders.push_back(o);
  ++s.store_views;
  return {200, o};
}

// The outputs are written only when the picture is found.
bool Market::Picture(const std::string& id, std::string* bytes, std::string* type) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = pictures_.find(id);
  if (it == pictures_.end()) return false;
  *bytes = it->second.bytes;
  *type = it->second.type;
  return true;
}

// Returns listings as stored, without picture paths and with removed ones included. It uses find,
// so asking about an unknown shop does not create it.
json Market::Listings(const std::string& shop) const {
  std::lock_guard<std::mutex> lock(mu_);
  json out = json::array();
  auto s = shops_.find(shop);
  if (s == shops_.end()) return out;
  for (const auto& [id, l] : s->second.listings) out.push_back(l);
  return out;
}

json Market::Profile(const std::string& shop) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto s = shops_.find(shop);
  return s == shops_.end() ? json::object() : s->second.profile;
}

}  // namespace kestrova::standin
