// Invoke: body decoding, the store lock, the envelope and the call log.
#include "shell/dispatcher.h"

#include <exception>
#include <mutex>

#include "base/log.h"
#include "shell/app.h"
#include "store/store.h"

namespace kestrova {
namespace {

constexpr std::string_view kStoreChannels[] = {
    "list",     "get",      "getMany",  "create",   "update",   "void",
    "count",    "increment", "batch",   "nextSeq",  "isEmpty",  "seedFrom",
    "dataRead", "dataWrite", "dataKeys", "dataDel", "backup"};

constexpr std::string_view kOtherChannels[] = {
    "appInfo",        "print",           "printHtml",      "listPrinters",  "openDrawer",
    "printerDevices", "printerAdd",
    "fetchText",      "relayPost",       "openExternal",   "marketCall",    "controlStatus",
    "controlCheckNow", "controlJournal", "controlAck",     "controlPinSetup", "controlEdit",
    "remoteStatus",   "remoteStart",     "remoteStop",     "remoteRotate",  "remoteForget",
    "remotePublish",  "windowReady",     "windowMinimise", "windowToggleMaximise",
    "windowIsMaximised", "windowClose",  "windowOpaque"};

// The JSON kind of a written answer, from its first non-space character.
std::string_view KindName(std::string_view json) {
  size_t i = json.find_first_not_of(" \t\r\n");
  char c = i == std::string_view::npos ? '\0' : json[i];
  switch (c) {
    case '[': return "array";
    case '{': return "object";
    case 'n': return "null";
    case '"': return "string";
    case 't':
    case 'f': return "boolean";
    default: return "number";
  }
}

Result<std::string> Dispatch(App& app, std::string_view channel, const Args& args) {
  if (IsStoreChannel(channel)) {
    // Held until the operation has returned, on every way out.
    RankedLock lock(app.mu);
    Store* store = app.store_locked();
    if (!store) return app.StoreMissingLocked();
    Result<std::string> r = RouteStore(*store, app.backup_dir(), channel, args);
    // Stored members keep the bytes they arrived with; the answer drops
    // their insignificant white space, so it is always one line.
    if (r.ok()) CompactJSONInPlace(*r);
    return r;
  }
  bool known = true;
  Result<std::string> r = RouteOther(app, channel, args, &known);
  if (!known) {
    return Status::Error("No handler registered for '" + std::string(channel) + "'");
  }
  return r;
}

}  // namespace

Raw Args::operator[](size_t i) const {
  if (i >= elems_.size() || IsUndef(elems_[i])) return std::nullopt;
  return elems_[i];
}

std::string Args::Text(size_t i) const {
  Raw r = (*this)[i];
  if (IsNullish(r)) return {};
  return JsString(r);
}

const std::vector<std::string_view>& ChannelNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v(std::begin(kStoreChannels), std::end(kStoreChannels));
    v.insert(v.end(), std::begin(kOtherChannels), std::end(kOtherChannels));
    return v;
  }();
  return names;
}

bool IsStoreChannel(std::string_view channel) {
  for (std::string_view c : kStoreChannels) {
    if (c == channel) return true;
  }
  return false;
}

std::string ErrorEnvelope(std::string_view text) {
  return "{\"error\":" + StringJSON(text) + "}";
}

Result<std::string> RouteStore(Store& s, const std::string& backup_dir, std::string_view ch,
                               const Args& a) {
  if (ch == "list") return s.List(a[0], a[1]);
  if (ch == "get") return s.Get(a[0], a[1]);
  if (ch == "getMany") return s.GetMany(a[0], a[1]);
  if (ch == "count") return s.Count(a[0]);
  if (ch == "isEmpty") return s.IsEmpty();
  if (ch == "create") return s.Create(a[0], a[1], a[2], a[3]);
  if (ch == "update") return s.Update(a[0], a[1], a[2], a[3]);
  if (ch == "void") return s.Void(a[0], a[1], a[2], a[3], a[4]);
  if (ch == "increment") return s.Increment(a[0], a[1], a[2]);
  if (ch == "batch") return s.Batch(a[0], a[1]);
  if (ch == "nextSeq") return s.NextSeq(a[0], a[1], a[2]);
  if (ch == "seedFrom") return s.SeedFrom(a[0], a[1]);
  if (ch == "dataRead") return s.DataRead(a[0]);
  if (ch == "dataWrite") return s.DataWrite(a[0], a[1], a[2]);
  if (ch == "dataKeys") return s.DataKeys();
  if (ch == "dataDel") return s.DataDel(a[0]);
  if (ch == "backup") return s.Backup(backup_dir, a[0]);
  return Status::Error("UNREACHABLE");
}

std::string InvokeChannel(App& app, std::string_view channel, std::string_view body) {
  Result<std::vector<std::string_view>> elems = ReadArray(body);
  if (!elems.ok()) return ErrorEnvelope(elems.message());

  std::string json;
  try {
    Args args(std::move(elems).value());
    Result<std::string> r = Dispatch(app, channel, args);
    if (!r.ok()) {
      app.Log("[ipc] " + std::string(channel) + " THREW " + r.message());
      return ErrorEnvelope(r.message());
    }
    json = std::move(r).value();
  } catch (const std::exception& e) {
    return ErrorEnvelope(e.what());
  } catch (...) {
    return ErrorEnvelope("unknown fault");
  }
  if (app.log_on() && LogEnabled()) {
    app.Log("[ipc] " + std::string(channel) + "(\u2026) -> " + std::string(KindName(json)));
  }
  return json;
}

}  // namespace kestrova
