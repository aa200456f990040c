// Invoke: body decoding, the store lock, the envelope and the call log.
#include "shell/dispatcher.h"

#include <exception>
#include <mutex>

#include "base/log.h"
#include "shell/app.h"
#include "store/store.h"

namespace kestrova {
namespace {

// Every channel once: its name, whether it is served under the store lock,
// and whether the bridge script lets it overtake the serial queue (network,
// printing, window and vendor-link calls, so a slow one never holds up a
// sale). The bridge script's lists, the page's lists and the test copies are
// tied to this table by dispatcher_test.
constexpr ChannelInfo kChannels[] = {
    {"list", kStoreCall, kSerial},           {"get", kStoreCall, kSerial},
    {"getMany", kStoreCall, kSerial},        {"create", kStoreCall, kSerial},
    {"update", kStoreCall, kSerial},         {"void", kStoreCall, kSerial},
    {"count", kStoreCall, kSerial},          {"increment", kStoreCall, kSerial},
    {"batch", kStoreCall, kSerial},          {"nextSeq", kStoreCall, kSerial},
    {"isEmpty", kStoreCall, kSerial},        {"seedFrom", kStoreCall, kSerial},
    {"dataRead", kStoreCall, kSerial},       {"dataWrite", kStoreCall, kSerial},
    {"dataKeys", kStoreCall, kSerial},       {"dataDel", kStoreCall, kSerial},
    {"backup", kStoreCall, kSerial},         {"archiveExport", kStoreCall, kSerial},
    {"archiveRead", kStoreCall, kSerial},    {"archivePut", kStoreCall, kSerial},
    {"archiveStage", kStoreCall, kSerial},   {"archiveApply", kStoreCall, kSerial},
    {"archiveCancel", kStoreCall, kSerial},
    {"appInfo", kOtherCall, kSerial},        {"print", kOtherCall, kSerial},
    {"printHtml", kOtherCall, kParallel},    {"listPrinters", kOtherCall, kParallel},
    {"openDrawer", kOtherCall, kSerial},     {"printerDevices", kOtherCall, kParallel},
    {"printerAdd", kOtherCall, kParallel},   {"fetchText", kOtherCall, kParallel},
    {"relayPost", kOtherCall, kParallel},    {"openExternal", kOtherCall, kParallel},
    {"marketCall", kOtherCall, kParallel},   {"controlStatus", kOtherCall, kParallel},
    {"controlCheckNow", kOtherCall, kParallel}, {"controlJournal", kOtherCall, kParallel},
    {"controlAck", kOtherCall, kParallel},   {"controlPinSetup", kOtherCall, kParallel},
    {"controlEdit", kOtherCall, kParallel},  {"remoteStatus", kOtherCall, kSerial},
    {"remoteStart", kOtherCall, kSerial},    {"remoteStop", kOtherCall, kSerial},
    {"remoteRotate", kOtherCall, kSerial},   {"remoteForget", kOtherCall, kSerial},
    {"remotePublish", kOtherCall, kSerial},  {"windowReady", kOtherCall, kParallel},
    {"windowMinimise", kOtherCall, kParallel}, {"windowToggleMaximise", kOtherCall, kParallel},
    {"windowIsMaximised", kOtherCall, kParallel}, {"windowClose", kOtherCall, kParallel},
    {"windowOpaque", kOtherCall, kParallel},
};

// The store channels' operations, by name.
using StoreOp = Result<std::string> (*)(Store&, const std::string& backup_dir, const Args&);
// Captureless lambdas convert to the plain pointer StoreOp, which lets the table below be
// constexpr. One signature serves every row, so `backup_dir` reaches all of them, though just
// backup and archiveApply read it.
struct StoreRoute {
  std::string_view name;
  StoreOp run;
};
// Arguments go through by index with no count check: a missing one arrives as an empty Raw and the
// Store method decides what that means, as when get with [] answers UNKNOWN_COLLECTION:undefined.
// A new row also needs a kStoreCall row in kChannels, because Dispatch comes here on
// IsStoreChannel alone.
constexpr StoreRoute kStoreRoutes[] = {
    {"list", [](Store& s, const std::string&, const Args& a) { return s.List(a[0], a[1]); }},
    {"get", [](Store& s, const std::string&, const Args& a) { return s.Get(a[0], a[1]); }},
    {"getMany", [](Store& s, const std::string&, const Args& a) { return s.GetMany(a[0], a[1]); }},
    {"count", [](Store& s, const std::string&, const Args& a) { return s.Count(a[0]); }},
    {"isEmpty", [](Store& s, const std::string&, const Args&) { return s.IsEmpty(); }},
    {"create", [](Store& s, const std::string&, const Args& a) { return s.Create(a[0], a[1], a[2], a[3]); }},
    {"update", [](Store& s, const std::string&, const Args& a) { return s.Update(a[0], a[1], a[2], a[3]); }},
    {"void", [](Store& s, const std::string&, const Args& a) { return s.Void(a[0], a[1], a[2], a[3], a[4]); }},
    {"increment", [](Store& s, const std::string&, const Args& a) { return s.Increment(a[0], a[1], a[2]); }},
    {"batch", [](Store& s, const std::string&, const Args& a) { return s.Batch(a[0], a[1]); }},
    {"nextSeq", [](Store& s, const std::string&, const Args& a) { return s.NextSeq(a[0], a[1], a[2]); }},
    {"seedFrom", [](Store& s, const std::string&, const Args& a) { return s.SeedFrom(a[0], a[1]); }},
    {"dataRead", [](Store& s, const std::string&, const Args& a) { return s.DataRead(a[0]); }},
    {"dataWrite", [](Store& s, const std::string&, const Args& a) { return s.DataWrite(a[0], a[1], a[2]); }},
    {"dataKeys", [](Store& s, const std::string&, const Args&) { return s.DataKeys(); }},
    {"dataDel", [](Store& s, const std::string&, const Args& a) { return s.DataDel(a[0]); }},
    {"backup", [](Store& s, const std::string& dir, const Args& a) { return s.Backup(dir, a[0]); }},
    {"archiveExport", [](Store& s, const std::string&, const Args& a) { return s.ArchiveExport(a[0], a[1]); }},
    {"archiveRead", [](Store& s, const std::string&, const Args& a) { return s.ArchiveRead(a[0]); }},
    {"archivePut", [](Store& s, const std::string&, const Args& a) { return s.ArchivePut(a[0], a[1]); }},
    {"archiveStage", [](Store& s, const std::string&, const Args&) { return s.ArchiveStage(); }},
    {"archiveApply", [](Store& s, const std::string& dir, const Args& a) { return s.ArchiveApply(dir, a[0]); }},
    {"archiveCancel", [](Store& s, const std::string&, const Args&) { return s.ArchiveCancel(); }},
};

// The JSON kind of a written answer, from its first non-space character.
std::string_view KindName(std::string_view json) {
  size_t i = json.find_first_not_of(" \t\r\n");
  // Blank text has no first character, so '\0' is used and falls to the default. Numbers land
  // there too, whether they start with a digit or a minus sign: 0 and -5 are both "number". The
  // text is not validated.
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

// Store channels run under the store lock and the others without it, so a slow network or printer
// call does not keep store calls waiting. Exceptions are not caught here; they unwind through the
// lock to InvokeChannel.
Result<std::string> Dispatch(App& app, std::string_view channel, const Args& args) {
  if (IsStoreChannel(channel)) {
    // Held until the operation has returned, on every way out.
    RankedLock lock(app.mu);
    // The pointer is fetched and used under the same lock and does not leave this block. A null
    // store gets its error from StoreMissingLocked: the tests see STORE_CLOSED before Startup and
    // after Shutdown, and the open error after a failed Startup.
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
  // RouteOther's own error text is dropped for an unknown channel and replaced by one that names
  // it.
  if (!known) {
    return Status::Error("No handler registered for '" + std::string(channel) + "'");
  }
  return r;
}

}  // namespace

// The bound is tested before the element is read, so a caller may ask for an index the page never
// sent. The stored elements are string_views and own nothing, so the text they point into must
// outlive this object.
Raw Args::operator[](size_t i) const {
  if (i >= elems_.size() || IsUndef(elems_[i])) return std::nullopt;
  return elems_[i];
}

std::string Args::Text(size_t i) const {
  Raw r = (*this)[i];
  // Tested before JsString, so that missing and null give "" rather than the text JsString would
  // make of them.
  if (IsNullish(r)) return {};
  return JsString(r);
}

const std::vector<ChannelInfo>& Channels() {
  // Built once, on the first call; the language guards a local static against concurrent first
  // callers.
  static const std::vector<ChannelInfo> table(std::begin(kChannels), std::end(kChannels));
  return table;
}

const std::vector<std::string_view>& ChannelNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    // The views point at the string literals in kChannels, so they stay good for the whole run.
    for (const ChannelInfo& c : kChannels) v.push_back(c.name);
    return v;
  }();
  return names;
}

// Exact, case-sensitive match. An unknown name gives false, the same as a channel that is not a
// store channel, so Dispatch hands it to RouteOther, which is where it is found to be unknown.
bool IsStoreChannel(std::string_view channel) {
  for (const ChannelInfo& c : kChannels) {
    if (c.name == channel) return c.store;
  }
  return false;
}

// StringJSON supplies the quotes, so `text` must be plain text and not JSON already: STORE_CLOSED
// becomes {"error":"STORE_CLOSED"}.
std::string ErrorEnvelope(std::string_view text) {
  return "{\"error\":" + StringJSON(text) + "}";
}

Result<std::string> RouteStore(Store& s, const std::string& backup_dir, std::string_view ch,
                               const Args& a) {
  for (const StoreRoute& r : kStoreRoutes) {
    if (r.name == ch) return r.run(s, backup_dir, a);
  }
  // Reached when no row matches; through Dispatch that means a channel marked kStoreCall in
  // kChannels without a row in kStoreRoutes.
  return Status::Error("UNREACHABLE");
}

std::string InvokeChannel(App& app, std::string_view channel, std::string_view body) {
  Result<std::vector<std::string_view>> elems = ReadArray(body);
  // Returns ahead of the logging below, so a malformed body leaves no log line.
  if (!elems.ok()) return ErrorEnvelope(elems.message());

  std::string json;
  try {
    Args args(std::move(elems).value());
    Result<std::string> r = Dispatch(app, channel, args);
    if (!r.ok()) {
      // This line is not behind the log_on test that guards the success line.
      // NoLogLinesWhenLoggingIsOff still expects silence for a failed call, so App::Log has to do
      // that filtering.
      app.Log("[ipc] " + std::string(channel) + " THREW " + r.message());
      return ErrorEnvelope(r.message());
    }
    json = std::move(r).value();
  } catch (const std::exception& e) {
    // A fault becomes an answer but writes no log line here. Unwinding has already released the
    // store lock, so the next call can take it.
    return ErrorEnvelope(e.what());
  } catch (...) {
    return ErrorEnvelope("unknown fault");
  }
  // The line gives the answer's kind and an ellipsis for the arguments, so record contents stay
  // out of it.
  if (app.log_on() && LogEnabled()) {
    app.Log("[ipc] " + std::string(channel) + "(\u2026) -> " + std::string(KindName(json)));
  }
  return json;
}

}  // namespace kestrova
