// The call dispatcher behind App::Invoke: decodes the body into raw
// arguments, routes the channel, serialises store calls under the store
// lock and wraps every answer in JSON or the error envelope {"error":..}.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "store/jsvalue.h"

namespace kestrova {

class App;
class Store;

// The call's arguments: raw JSON texts of the body's elements. An element
// past the end, or the page's undefined marker, is missing.
class Args {
 public:
  explicit Args(std::vector<std::string_view> elems) : elems_(std::move(elems)) {}
  Raw operator[](size_t i) const;
  // Missing or null is "", anything else its text form.
  std::string Text(size_t i) const;

 private:
  std::vector<std::string_view> elems_;
};

// One row of the channel table.
inline constexpr bool kStoreCall = true, kOtherCall = false;
inline constexpr bool kParallel = true, kSerial = false;
struct ChannelInfo {
  std::string_view name;
  bool store;     // served under the store lock (RouteStore), else RouteOther
  bool parallel;  // the bridge script sends it at once, not in the serial queue
};
// The channel table, store channels first.
const std::vector<ChannelInfo>& Channels();
// Every channel of the channel table, store channels first.
const std::vector<std::string_view>& ChannelNames();
bool IsStoreChannel(std::string_view channel);

// The whole of App::Invoke. Never throws.
std::string InvokeChannel(App& app, std::string_view channel, std::string_view body);

// Runs one store channel; the store lock must be held.
Result<std::string> RouteStore(Store& store, const std::string& backup_dir,
                               std::string_view channel, const Args& args);
// Runs one channel that is not a store channel, without the store lock.
// `known` is set false for a channel that is not in the table.
Result<std::string> RouteOther(App& app, std::string_view channel, const Args& args, bool* known);

// The error envelope {"error":text}; "<", ">" and "&" stay as they are.
std::string ErrorEnvelope(std::string_view text);
// The appInfo record.
std::string AppInfoJSON(const App& app);

}  // namespace kestrova
