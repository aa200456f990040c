// The channels that do not use the store: printing, the vendor link, the
// phone view, outbound requests and the window.
#include <chrono>
#include <unordered_map>

#include "phone/remote.h"
#include "print/printer.h"
#include "shell/app.h"
#include "shell/dispatcher.h"
#include "vendorlink/control.h"
#include "vendorlink/market.h"

namespace kestrova {
namespace {

using Handler = Result<std::string> (*)(App&, const Args&);

// Passed to the vendor-link calls as the limit on their wait. The three channels that use them are
// kParallel in the channel table, so a wait of this length does not hold up the serial queue.
constexpr std::chrono::seconds kMarketDeadline{35};
constexpr std::chrono::seconds kCheckInDeadline{30};
constexpr std::chrono::seconds kPinSetupDeadline{30};

// Also the answer of several handlers when their service or window is absent, so the page cannot
// tell from it that something was done.
const std::string kOk = "{\"ok\":true}";

std::string Bool(bool b) { return b ? "true" : "false"; }

Result<std::string> PrintHtml(App& app, const Args& a) {
  Printer* p = app.printer();
  // Checked before the arguments are looked at. Being unbound is an ordinary answer and not an
  // error Status, so it does not become the error envelope.
  if (!p->Bound()) return std::string("{\"unbound\":true,\"reason\":\"printing\"}");
  std::string html;
  // Anything but a JSON string, or a string that fails to decode, leaves `html` empty and the job
  // still goes to the printer: 42 prints "".
  if (KindOf(a[0]) == Kind::kString) html = DecodeJSONString(*a[0]).value_or("");
  Raw opts = a[1];
  std::string name;
  // "printer" wins over "deviceName", but only when truthy: {"printer":"","deviceName":"D"} gives
  // "D", and {"printer":0,"deviceName":null} leaves the name empty. A number is accepted as text,
  // so 7 becomes "7".
  if (Raw v = Field(opts, "printer"); Truthy(v)) {
    name = JsString(v);
  } else if (Raw d = Field(opts, "deviceName"); Truthy(d)) {
    name = JsString(d);
  }
  Status st = p->PrintHTML(html, name);
  if (st.ok()) return std::string("{\"ok\":true,\"reason\":null}");
  // A failed print is answered as a record with its reason, so InvokeChannel treats the call as a
  // success and logs it as "object", not THREW.
  return "{\"ok\":false,\"reason\":" + StringJSON(st.message()) + "}";
}

Result<std::string> ListPrinters(App& app, const Args&) {
  // There is no Bound() test here, unlike the other printer handlers; without a printer the tests
  // expect an empty list.
  Result<std::vector<PrinterEntry>> list = app.printer()->ListPrinters();
  if (!list.ok()) return list.status();
  return PrintersJSON(*list);
}

// Printers that could become queues. The search asks every backend of the
// print system, so it is bounded.
constexpr int kDeviceSearchSeconds = 8;

Result<std::string> PrinterDevices(App& app, const Args&) {
  Printer* p = app.printer();
  if (!p->Bound()) return std::string("{\"unbound\":true,\"reason\":\"printing\"}");
  Result<std::vector<FoundDevice>> found = p->FindDevices(kDeviceSearchSeconds);
  if (!found.ok()) return found.status();
  return FoundDevicesJSON(*found);
}

// [{"name", "uri", "driver", "paperMm"}]: adds a queue; the printer backend
// checks every field before the print system is asked.
Result<std::string> PrinterAdd(App& app, const Args& a) {
  Printer* p = app.printer();
  if (!p->Bound()) return std::string("{\"unbound\":true,\"reason\":\"printing\"}");
  Raw q = a[0];
  // Refused before any field is read, so AddQueue is not called for a bare string such as "R80".
  if (KindOf(q) != Kind::kObject) return Status::Error("PRINTER_NAME");
  QueueRequest req;
  req.name = JsString(Field(q, "name"));
  req.uri = JsString(Field(q, "uri"));
  req.driver = JsString(Field(q, "driver"));
  double mm = ToNumber(Field(q, "paperMm"));
  // The range is tested before the cast because casting a double that does not fit an int is
  // undefined. 58 stays 58, 58.9 is cut to 58, and 1e300 or NaN (which fails both comparisons)
  // becomes 0. The queue is still requested with 0.
  req.paper_mm = mm >= 1 && mm <= 1000 ? static_cast<int>(mm) : 0;
  KV_RETURN_IF_ERROR(p->AddQueue(req));
  return kOk;
}

Result<std::string> ControlJournal(App& app, const Args& a) {
  Raw j = a[0];
  Control* c = app.control();
  // With no vendor link, or an argument that is not an object, the report is dropped and the
  // answer is still ok.
  if (c && KindOf(j) == Kind::kObject) {
    c->SetJournal(Truthy(Field(j, "ok")), TruncToInt64(ToNumber(Field(j, "length"))),
                  JsString(Field(j, "head")));
  }
  return kOk;
}

// Runs `fn` on the window host when one is set; answers {"ok":true}.
template <typename F>
Result<std::string> OnWindow(App& app, F fn) {
  // The host pointer is read once, then tested and used, so `fn` can rely on a real host.
  if (WindowHost* h = app.window_host()) fn(*h);
  return kOk;
}

// Built on first use and not changed afterwards, so concurrent lookups need no lock. A lambda
// converts to Handler only if it returns exactly Result<std::string>, which is why those returning
// another type spell it out.
const std::unordered_map<std::string_view, Handler>& Handlers() {
  static const std::unordered_map<std::string_view, Handler> table = {
      {"appInfo", [](App& app, const Args&) -> Result<std::string> { return AppInfoJSON(app); }},
      {"print",
       [](App&, const Args&) -> Result<std::string> {
         return std::string("{\"ok\":false,\"reason\":\"notSupported\"}");
       }},
      {"printHtml", PrintHtml},
      {"listPrinters", ListPrinters},
      {"printerDevices", PrinterDevices},
      {"printerAdd", PrinterAdd},
      {"openDrawer",
       [](App&, const Args&) -> Result<std::string> {
         return std::string("{\"unbound\":true,\"reason\":\"rawPrinting\"}");
       }},
      {"fetchText", [](App&, const Args& a) { return FetchText(a.Text(0)); }},
      {"relayPost", [](App&, const Args& a) { return RelayPost(a.Text(0), a[1]); }},
      {"openExternal",
       [](App& app, const Args& a) {
         return OpenExternal(a.Text(0), app.window_host() != nullptr);
       }},
      {"marketCall",
       [](App& app, const Args& a) -> Result<std::string> {
         Control* c = app.control();
         if (!c) return std::string("{\"status\":0,\"data\":null,\"error\":\"not_registered\"}");
         // An explicit null and a missing body both go on as an empty Raw, so MarketCall sees one
         // form of "no body".
         Raw body = IsNullish(a[2]) ? Raw() : a[2];
         return c->MarketCall(a.Text(0), a.Text(1), body, kMarketDeadline);
       }},
      {"controlStatus",
       [](App& app, const Args&) -> Result<std::string> {
         Control* c = app.control();
         return c ? c->StatusJSON() : EmptyControlStatusJSON();
       }},
      {"controlCheckNow",
       [](App& app, const Args&) -> Result<std::string> {
         Control* c = app.control();
         if (!c) return EmptyControlStatusJSON();
         // The outcome of the check-in is not looked at; the status is read afterwards, so the
         // answer reflects whatever the check-in changed.
         c->CheckIn(kCheckInDeadline);
         return c->StatusJSON();
       }},
      {"controlJournal", ControlJournal},
      {"controlAck",
       [](App& app, const Args& a) -> Result<std::string> {
         if (Control* c = app.control()) c->AckUI(a.Text(0), Truthy(a[1]), a.Text(2));
         return kOk;
       }},
      {"controlPinSetup",
       [](App& app, const Args& a) -> Result<std::string> {
         Control* c = app.control();
         // Without a vendor link this answers ok:true with "off", while controlEdit below answers
         // ok:false for the same state.
         if (!c) return std::string("{\"ok\":true,\"off\":true}");
         return c->PinSetup(a.Text(0), kPinSetupDeadline);
       }},
      {"controlEdit",
       [](App& app, const Args& a) -> Result<std::string> {
         Control* c = app.control();
         if (!c) return std::string("{\"ok\":false,\"error\":\"off\"}");
         return c->Edit(a.Text(0));
       }},
      {"remoteStatus",
       [](App& app, const Args&) -> Result<std::string> {
         Remote* r = app.remote();
         // OffStatusJSON is static because it has to answer when no Remote exists.
         return r ? r->Status() : Remote::OffStatusJSON();
       }},
      {"remoteStart",
       [](App& app, const Args&) -> Result<std::string> {
         Remote* r = app.remote();
         if (!r) return Remote::OffStatusJSON();
         return r->Start();
       }},
      {"remoteStop",
       [](App& app, const Args&) -> Result<std::string> {
         Remote* r = app.remote();
         return r ? r->Stop() : Remote::OffStatusJSON();
       }},
      {"remoteRotate",
       [](App& app, const Args&) -> Result<std::string> {
         Remote* r = app.remote();
         return r ? r->Rotate() : Remote::OffStatusJSON();
       }},
      {"remoteForget",
       [](App& app, const Args&) -> Result<std::string> {
         Remote* r = app.remote();
         return r ? r->Forget() : Remote::OffStatusJSON();
       }},
      {"remotePublish",
       [](App& app, const Args& a) -> Result<std::string> {
         Remote* r = app.remote();
         // The && keeps a null Remote from being called, and makes "no phone view" and "not
         // published" the same false.
         return Bool(r && r->Publish(a[0]));
       }},
      {"windowReady",
       [](App& app, const Args&) -> Result<std::string> {
         app.ShowWindowOnce();
         return kOk;
       }},
      {"windowMinimise",
       [](App& app, const Args&) { return OnWindow(app, [](WindowHost& h) { h.Minimise(); }); }},
      {"windowToggleMaximise",
       [](App& app, const Args&) {
         // The maximise channels work on full screen: this one toggles it and windowIsMaximised
         // reads it, so the two must stay on the same state.
         return OnWindow(app, [](WindowHost& h) { h.ToggleFullScreen(); });
       }},
      {"windowIsMaximised",
       [](App& app, const Args&) -> Result<std::string> {
         WindowHost* h = app.window_host();
         return Bool(h && h->IsFullScreen());
       }},
      {"windowClose",
       [](App& app, const Args&) { return OnWindow(app, [](WindowHost& h) { h.Quit(); }); }},
      {"windowOpaque",
       [](App& app, const Args&) { return OnWindow(app, [](WindowHost& h) { h.Opaque(); }); }},
  };
  return table;
}

}  // namespace

// `*known` is written on both paths, so the caller's initial value does not matter. The lookup
// takes no lock, and an exception from a handler passes through to InvokeChannel.
Result<std::string> RouteOther(App& app, std::string_view channel, const Args& args, bool* known) {
  const auto& table = Handlers();
  auto it = table.find(channel);
  if (it == table.end()) {
    *known = false;
    return Status::Error("UNREACHABLE");
  }
  *known = true;
  return it->second(app, args);
}

}  // namespace kestrova
