// The call entry over a real store in a temporary data folder.
#include "shell/dispatcher.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sstream>
#include <fstream>
#include <set>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "phone/remote.h"
#include "print/printer.h"
#include "shell/app.h"
#include "shell/testing.h"
#include "store/jsvalue.h"

namespace kestrova {
namespace {

using testing::LogCapture;
using testing::TempDir;

// Written out by hand and not taken from the channel table, so that
// ChannelTable.OtherListsAgreeWithIt has something independent to compare with. That comparison
// uses sets, so the order here is free.
const std::vector<std::string_view> kStoreChannels = {
    "list",     "get",       "getMany",  "create",  "update",   "void",
    "count",    "increment", "batch",    "nextSeq", "isEmpty",  "seedFrom",
    "dataRead", "dataWrite", "dataKeys", "dataDel", "backup",   "archiveExport",
    "archiveRead", "archivePut", "archiveStage", "archiveApply", "archiveCancel"};

// Settings shared by most apps in these tests. No printer is set, so the printer channels give
// their unbound answers unless a test supplies one.
AppOptions Options(const TempDir& dir) {
  AppOptions o;
  o.data_dir = dir.path();
  o.services = false;  // no loops or backups unless a test wants them
  // The phone view, if a test switches it on, listens on loopback only and
  // on a free port, so tests run side by side.
  o.remote_host = "127.0.0.1";
  o.remote_port = 0;
  return o;
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<App>(Options(dir_));
    // A fatal failure in SetUp makes gtest skip the test body, so tests may take a started app for
    // granted.
    ASSERT_TRUE(app_->Startup().ok());
    // Drops the lines Startup wrote, so a test that compares the whole log sees just its own
    // calls.
    log_.clear();
  }
  std::string Call(std::string_view ch, std::string_view body = "[]") {
    return app_->Invoke(ch, body);
  }

  // Members are destroyed in reverse order, so the app goes first, while its data folder and the
  // log capture still exist. Keep app_ last.
  TempDir dir_;
  LogCapture log_;
  std::unique_ptr<App> app_;
};

TEST_F(DispatcherTest, BodyThatIsNotAnArrayIsAnErrorAndLogsNothing) {
  // In turn: an object, nothing, an array cut short, a bare word, two arrays in a row, and a
  // string that merely contains brackets.
  for (std::string_view body : {"{}", "", "[1,", "nope", "[] []", "\"[]\""}) {
    SCOPED_TRACE(body);
    std::string out = Call("get", body);
    // rfind with position 0 is a "starts with" test. The rest of the message is ReadArray's
    // wording and is left open, but the whole answer must still parse.
    EXPECT_TRUE(out.rfind("{\"error\":\"", 0) == 0) << out;
    EXPECT_TRUE(CheckJSON(out).ok()) << out;
  }
  // InvokeChannel returns on a bad body before it reaches Dispatch or the logging, so not even a
  // THREW line appears.
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(DispatcherTest, AnswersAndErrorsOfStoreChannels) {
  struct Case {
    std::string_view channel, body, want;
  };
  // A lookup that finds nothing is a plain null or [], while an unknown collection is an error
  // envelope.
  const Case cases[] = {
      // Missing arguments reach the store as missing: the page's undefined.
      {"get", "[]", R"({"error":"UNKNOWN_COLLECTION:undefined"})"},
      {"get", R"(["units","u-none"])", "null"},
      {"list", R"(["units",{}])", "[]"},
      {"count", R"(["units"])", "0"},
      {"isEmpty", "[]", "true"},
      {"dataRead", R"(["missing"])", "null"},
      // An error text keeps "<" and ">" as they are.
      {"get", R"(["<b>","x"])", R"({"error":"UNKNOWN_COLLECTION:<b>"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + std::string(c.body));
    EXPECT_EQ(Call(c.channel, c.body), c.want);
  }
}

TEST_F(DispatcherTest, UndefinedMarkerIsAMissingArgument) {
  // The marker in the prefix position gives the collection's default prefix.
  std::string doc = Call("create", R"(["units",{"imei":"1"},{"__vornUndef__":1},1700000000000])");
  ASSERT_TRUE(CheckJSON(doc).ok()) << doc;
  // The id is generated, so it is read back from the answer; the test can fix just its "u-"
  // prefix.
  std::string id = JsString(Field(Raw(doc), "id"));
  EXPECT_EQ(id.rfind("u-", 0), 0u) << doc;
  // Byte for byte equality: get must return the record in the same form that create answered.
  EXPECT_EQ(Call("get", "[\"units\"," + StringJSON(id) + "]"), doc);
  // The marker in the collection position is the same as no collection.
  EXPECT_EQ(Call("get", R"([{"__vornUndef__":1},"x"])"),
            R"({"error":"UNKNOWN_COLLECTION:undefined"})");
}

// The archive channels carry a shop from one till to another across calls:
// built, read chunk by chunk, staged on the other till, applied there after
// a snapshot of what it held.
TEST_F(DispatcherTest, ArchiveChannelsCarryAShopToAnotherTill) {
  // The source shop holds one unit, which is then voided, and two data blobs. Voiding first shows
  // that voided records travel too.
  Call("create", R"(["units",{"id":"u-1","imei":"356938035643809"},null,1700000000000])");
  Call("void", R"(["units","u-1","gone",{"userId":"a"},1700000000001])");
  Call("dataWrite", R"(["journal.anchor",{"length":1},1700000000002])");
  Call("dataWrite", R"(["archive",{"collections":{}},1700000000003])");
  // The export head announces what follows. It counts the voided unit, and lists journal.anchor
  // but not the "archive" blob written just above, so that key stays out of an export.
  std::string head = Call("archiveExport", R"([{"vorn-lang":"ku"},{"modules":"{}"}])");
  EXPECT_EQ(TrimJSON(*Field(Raw(head), "chunks")), "1") << head;
  EXPECT_EQ(TrimJSON(*Field(Raw(head), "collections")), R"({"units":1})");
  EXPECT_EQ(TrimJSON(*Field(Raw(head), "blobs")), R"(["journal.anchor"])");
  std::string chunk = Call("archiveRead", "[0]");
  // The chunk is itself a JSON string, so it can be pasted unchanged into the archivePut bodies
  // below, with no decoding or quoting.
  ASSERT_EQ(KindOf(chunk), Kind::kString) << chunk;
  // Reading the last chunk let the body go.
  EXPECT_EQ(Call("archiveRead", "[0]"), R"({"error":"ARCHIVE_CHUNK:0"})");

  TempDir other;
  // A second app with its own data folder plays the receiving till.
  App till(Options(other));
  ASSERT_TRUE(till.Startup().ok());
  // This repair exists only on the receiving till. It must be gone after the apply, which shows
  // that an archive replaces the shop and is not merged into it.
  till.Invoke("create", R"(["repairs",{"id":"j-1"},null,5])");
  // Chunks come in order: a second chunk before a first is refused.
  EXPECT_EQ(till.Invoke("archivePut", "[1," + chunk + "]"), R"({"error":"ARCHIVE_CHUNK:1"})");
  // The refused chunk 1 must not spoil the sequence: chunk 0 is still accepted after it. Only the
  // start is compared, since the byte count depends on the archive's size.
  ASSERT_EQ(till.Invoke("archivePut", "[0," + chunk + "]").rfind("{\"bytes\":", 0), 0u);
  EXPECT_EQ(till.Invoke("archiveStage", "[]"),
            R"({"collections":{"units":1},"blobs":["journal.anchor"],"device":{"vorn-lang":"ku"},"shopKeys":{"modules":"{}"}})");
  std::string applied = till.Invoke("archiveApply", "[1709647629000]");
  EXPECT_NE(applied.find(",\"records\":1,\"blobs\":1}"), std::string::npos) << applied;
  // The snapshot is named after the time passed to archiveApply, not the clock: 1709647629000 ms
  // is 2024-03-05 14:07:09 UTC.
  EXPECT_TRUE(std::filesystem::exists(other / "backups/vorn-2024-03-05-14-07-09.sqlite")) << applied;
  // includeVoided is needed because the one unit carried over is voided; without it the comparison
  // could not show that the unit arrived.
  EXPECT_EQ(till.Invoke("list", R"(["units",{"includeVoided":true}])"), Call("list", R"(["units",{"includeVoided":true}])"));
  EXPECT_EQ(till.Invoke("list", R"(["repairs",{"includeVoided":true}])"), "[]");
  EXPECT_EQ(till.Invoke("dataKeys", "[]"), R"(["journal.anchor"])");
  // The staged body went with the apply: a second apply has nothing to write.
  EXPECT_EQ(till.Invoke("archiveApply", "[1709647630000]"), R"({"error":"ARCHIVE_NOT_ARCHIVE"})");
  till.Shutdown();
}

TEST_F(DispatcherTest, FixedAnswersOfChannelsWithoutTheirServices) {
  struct Case {
    std::string_view channel, body, want;
  };
  // The app has no printer, vendor link or window host, so these are the handlers' fallback
  // answers. controlJournal appears twice because a non-object argument must give the same ok as a
  // proper report.
  const Case cases[] = {
      {"print", "[]", R"({"ok":false,"reason":"notSupported"})"},
      {"openDrawer", "[]", R"({"unbound":true,"reason":"rawPrinting"})"},
      {"printHtml", R"(["<img>",{"printer":"P"}])", R"({"unbound":true,"reason":"printing"})"},
      {"listPrinters", "[]", "[]"},
      {"printerDevices", "[]", R"({"unbound":true,"reason":"printing"})"},
      {"printerAdd", R"([{"name":"R"}])", R"({"unbound":true,"reason":"printing"})"},
      {"marketCall", R"(["GET","/api/market/store/x",null])",
       R"({"status":0,"data":null,"error":"not_registered"})"},
      {"controlPinSetup", R"(["1234"])", R"({"ok":true,"off":true})"},
      {"controlEdit", R"(["c1"])", R"({"ok":false,"error":"off"})"},
      {"controlJournal", R"([{"ok":true,"length":3,"head":"ab"}])", R"({"ok":true})"},
      {"controlJournal", R"(["not an object"])", R"({"ok":true})"},
      {"controlAck", R"(["c1",true,""])", R"({"ok":true})"},
      {"remotePublish", R"([{"shopName":"S"}])", "false"},
      {"windowMinimise", "[]", R"({"ok":true})"},
      {"windowToggleMaximise", "[]", R"({"ok":true})"},
      {"windowIsMaximised", "[]", "false"},
      {"windowOpaque", "[]", R"({"ok":true})"},
      {"windowClose", "[]", R"({"ok":true})"},
      {"windowReady", "[]", R"({"ok":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(Call(c.channel, c.body), c.want);
  }
  // Status records: the vendor link's says bridge, the phone view's is off.
  std::string control = Call("controlStatus");
  EXPECT_EQ(control.rfind("{\"bridge\":true,", 0), 0u) << control;
  EXPECT_EQ(TrimJSON(*Field(Raw(control), "commands")), "[]");
  // Without a vendor link both channels return EmptyControlStatusJSON, so the texts must be
  // identical.
  EXPECT_EQ(Call("controlCheckNow"), control);
  // The addresses are this machine's own, so only the rest is fixed.
  std::string remote = Call("remoteStatus");
  // The address list sits in the middle of the record, so the text before it and the text after it
  // are checked separately.
  EXPECT_EQ(remote.rfind(R"({"on":false,"code":"","password":"","port":0,"addresses":[)", 0), 0u) << remote;
  EXPECT_NE(remote.find(R"(],"devices":[],"published":false})"), std::string::npos) << remote;
}

TEST_F(DispatcherTest, EveryListedChannelIsRoutedAndAnswersJSON) {
  for (std::string_view ch : ChannelNames()) {
    SCOPED_TRACE(ch);
    // Sent without arguments, many channels answer with an error. That counts as an answer here,
    // since the envelope is JSON too; what fails the test is the text for an unregistered channel.
    std::string out = Call(ch, "[]");
    EXPECT_TRUE(CheckJSON(out).ok()) << out;
    EXPECT_EQ(out.find("No handler registered"), std::string::npos) << out;
  }
  EXPECT_EQ(Call("nope"), R"({"error":"No handler registered for 'nope'"})");
  EXPECT_EQ(Call("<x>"), R"({"error":"No handler registered for '<x>'"})");
  // Channel names are exact.
  EXPECT_EQ(Call("Get"), R"({"error":"No handler registered for 'Get'"})");
}

// The quoted names in `text` between `from` and the next `to`.
std::set<std::string> QuotedNames(const std::string& text, const std::string& from, const std::string& to) {
  std::set<std::string> out;
  const size_t start = text.find(from);
  // A missing start marker gives an empty set, so a renamed list shows up as a mismatch in the
  // caller. A missing end marker makes the length below huge, and substr then takes the rest of
  // the text.
  if (start == std::string::npos) return out;
  const size_t end = text.find(to, start + from.size());
  const std::string part = text.substr(start + from.size(), end - start - from.size());
  // Quotes are taken in pairs and `i` moves past each closing one. In 'a', 'b' the first pair is
  // at 0 and 2, the search resumes at 3 and finds the pair at 5 and 7, giving a and b. A lone
  // quote ends the loop, and double-quoted names are not seen.
  for (size_t i = 0; (i = part.find('\'', i)) != std::string::npos;) {
    const size_t close = part.find('\'', i + 1);
    if (close == std::string::npos) break;
    out.insert(part.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  return out;
}

std::string SourceFile(const std::string& rel) {
  // KESTROVA_SOURCE_DIR names the source root; when unset, the working directory is used. A file
  // that cannot be opened gives "", which callers turn into a test failure.
  const char* root = std::getenv("KESTROVA_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + rel);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The channel table is the one list; the other lists must agree with it: the
// store channels here, the bridge script's methods and its parallel set, and
// the page's pass-through and window lists.
TEST(ChannelTable, OtherListsAgreeWithIt) {
  std::set<std::string> all, store, parallel, window;
  for (const ChannelInfo& c : Channels()) {
    // insert reports false for a name already present, so this catches a channel listed twice in
    // the table.
    EXPECT_TRUE(all.insert(std::string(c.name)).second) << "twice: " << c.name;
    if (c.store) store.insert(std::string(c.name));
    if (c.parallel) parallel.insert(std::string(c.name));
    if (c.name.rfind("window", 0) == 0) window.insert(std::string(c.name));
    EXPECT_EQ(IsStoreChannel(c.name), c.store) << c.name;
    // A channel sent in parallel may overtake earlier ones. For store calls that could put a read
    // ahead of the write it depends on.
    EXPECT_FALSE(c.store && c.parallel) << c.name << ": store calls keep their order";
  }
  EXPECT_EQ(store, std::set<std::string>(kStoreChannels.begin(), kStoreChannels.end()));

  const std::string bridge = SourceFile("shell/bridge.js");
  ASSERT_FALSE(bridge.empty());
  // print and printHtml are methods of their own in the bridge script.
  std::set<std::string> methods = QuotedNames(bridge, "var CHANNELS = [", "];");
  methods.insert({"print", "printHtml"});
  EXPECT_EQ(methods, all);
  // The marker spans a line break and the indentation after it, so it depends on the script's
  // exact layout. Reformatting that spot gives an empty set and fails here.
  EXPECT_EQ(QuotedNames(bridge, "var PARALLEL = {};\n  [", "]"), parallel);

  const std::string adapter = SourceFile("page/data/adapter.ts");
  std::set<std::string> pass = QuotedNames(adapter, "export const PASS_THROUGH = [", "] as const");
  // Without this, a list that was not found would leave the loop below with nothing to check, and
  // it would pass.
  ASSERT_FALSE(pass.empty());
  pass.erase("controlOn");  // the bridge script's own switch, not a shell call
  // One direction only: the page may leave out channels of the table, but must not name one the
  // table lacks.
  for (const auto& name : pass) EXPECT_TRUE(all.count(name)) << "page passes on an unknown channel " << name;
  EXPECT_EQ(QuotedNames(SourceFile("page/frame/shell.ts"), "export const WINDOW_CHANNELS = [", "] as const"), window);
}

TEST_F(DispatcherTest, LogsOneLinePerCallWithTheAnswerKind) {
  struct Case {
    std::string_view channel, body, line;
  };
  // One case for each kind KindName can return, then the two failure forms: an error from the
  // store and an unknown channel. Failures name the error and not a kind.
  const Case cases[] = {
      {"get", R"(["units","x"])", "[ipc] get(\u2026) -> null"},
      {"list", R"(["units",{}])", "[ipc] list(\u2026) -> array"},
      {"count", R"(["units"])", "[ipc] count(\u2026) -> number"},
      {"isEmpty", "[]", "[ipc] isEmpty(\u2026) -> boolean"},
      {"appInfo", "[]", "[ipc] appInfo(\u2026) -> object"},
      {"nextSeq", R"(["units","n","U"])", "[ipc] nextSeq(\u2026) -> string"},
      {"get", "[]", "[ipc] get THREW UNKNOWN_COLLECTION:undefined"},
      {"nope", "[]", "[ipc] nope THREW No handler registered for 'nope'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Cleared for each case because the comparison is with the whole log: exactly one line per
    // call.
    log_.clear();
    Call(c.channel, c.body);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{std::string(c.line)});
  }
}

TEST_F(DispatcherTest, NoLogLinesWhenLoggingIsOff) {
  TempDir other;
  AppOptions o = Options(other);
  // Must be set before the App is built from these options.
  o.log_on = false;
  App quiet(o);
  ASSERT_TRUE(quiet.Startup().ok());
  log_.clear();
  // One call that fails and one that succeeds, so both logging places in InvokeChannel are
  // exercised.
  quiet.Invoke("get", "[]");
  quiet.Invoke("isEmpty", "[]");
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(DispatcherTest, StoreChannelsAnswerStoreClosedBeforeStartAndAfterClose) {
  TempDir other;
  // Never started, so its store does not exist yet; the fixture's app below covers the state after
  // closing.
  App app(Options(other));
  for (std::string_view ch : kStoreChannels) {
    EXPECT_EQ(app.Invoke(ch, "[]"), R"({"error":"STORE_CLOSED"})") << ch;
  }
  app_->Shutdown();
  for (std::string_view ch : kStoreChannels) {
    EXPECT_EQ(Call(ch), R"({"error":"STORE_CLOSED"})") << ch;
  }
  // appInfo does not go through the store route, so it still answers with the store closed.
  EXPECT_TRUE(CheckJSON(Call("appInfo")).ok());
}

// Does not use the DispatcherTest fixture, whose SetUp requires Startup to succeed.
TEST(DispatcherOpenFailure, EveryStoreChannelAnswersTheOpenErrorAndAppInfoWorks) {
  TempDir dir;
  LogCapture log;
  // A folder where the store file should be.
  std::filesystem::create_directories(dir / "shop.sqlite");
  AppOptions o;
  o.data_dir = dir.path();  // services on: nothing may start without a store
  App app(o);
  Status st = app.Startup();
  ASSERT_FALSE(st.ok());
  // The answer is the open error under a code the page translates.
  ASSERT_EQ(st.message().rfind("STORE_OPEN:", 0), 0u) << st.message();
  // "STORE_OPEN:" is 11 characters long, so this is the detail after the code. The log line must
  // carry the same detail without the code.
  const std::string detail = st.message().substr(11);
  EXPECT_NE(detail, "");
  EXPECT_EQ(log.Starting("[store] OPEN FAILED ").size(), 1u);
  EXPECT_EQ(log.Starting("[store] OPEN FAILED ")[0], "[store] OPEN FAILED " + detail);
  // The detail text is not fixed by the test, so the expected answer is built from the Status that
  // Startup returned.
  std::string want = ErrorEnvelope(st.message());
  for (std::string_view ch : kStoreChannels) {
    EXPECT_EQ(app.Invoke(ch, "[]"), want) << ch;
  }
  std::string info = app.Invoke("appInfo", "[]");
  EXPECT_EQ(JsString(Field(Raw(info), "file")), dir / "shop.sqlite");
  // Shutdown must not turn the answer into STORE_CLOSED: the reason the store never opened stays
  // visible.
  app.Shutdown();
  // The open error outlives the close sequence, and no backup was taken.
  EXPECT_EQ(app.Invoke("get", "[]"), want);
  EXPECT_FALSE(std::filesystem::exists(dir / "backups"));
  EXPECT_TRUE(log.Starting("[backup:").empty());
}

TEST_F(DispatcherTest, AppInfoNamesPathsShellAndPlatform) {
  std::string info = Call("appInfo");
  ASSERT_TRUE(CheckJSON(info).ok()) << info;
  Raw r(info);
  // Compared as raw JSON, so this must be the literal true and not the string "true".
  EXPECT_EQ(Field(r, "durable"), Raw("true"));
  EXPECT_EQ(JsString(Field(r, "backend")), "sqlite");
  EXPECT_EQ(JsString(Field(r, "file")), dir_ / "shop.sqlite");
  EXPECT_EQ(JsString(Field(r, "folder")), dir_.path());
  EXPECT_EQ(JsString(Field(r, "backups")), dir_ / "backups");
  EXPECT_EQ(JsString(Field(r, "shell")), "webkitgtk");
  // The value differs from machine to machine, so just its kind is checked.
  EXPECT_EQ(KindOf(Field(r, "webkitgtk")), Kind::kString);
  EXPECT_EQ(JsString(Field(r, "platform")), "linux");
  // Cuts the record before its "file" member and compares the text, which also fixes that durable
  // and backend come first, in that order.
  std::string order = info.substr(0, info.find(",\"file\""));
  EXPECT_EQ(order, R"({"durable":true,"backend":"sqlite")");
}

// A printer backend that records what it was asked and fails on request.
class FakePrinter : public Printer {
 public:
  // Bound() being true takes the handlers past their "unbound" answers and on to the methods
  // below.
  bool Bound() const override { return true; }
  Result<std::vector<PrinterEntry>> ListPrinters() override {
    // Throws, where list_error returns an error Status; the two reach InvokeChannel by different
    // ways and are tested apart.
    if (fault) throw std::out_of_range("vector::_M_range_check");
    if (!list_error.empty()) return Status::Error(list_error);
    // The quotes in the first name check that names are escaped when written as JSON.
    return std::vector<PrinterEntry>{{"Receipt \"80\"", true}, {"A4", false}};
  }
  Status AddQueue(const QueueRequest& q) override {
    last_queue = q;
    return Status::OK();
  }
  Status PrintHTML(std::string_view html, std::string_view printer) override {
    if (fault) throw std::bad_alloc();
    // The arguments are views, so they are copied into strings that can still be read after the
    // call.
    last_html = html;
    last_printer = printer;
    return print_error.empty() ? Status::OK() : Status::Error(print_error);
  }
  // Settings the tests change between calls, then what the last call passed in. An empty error
  // text means success.
  bool fault = false;
  std::string list_error, print_error, last_html, last_printer;
  QueueRequest last_queue;
};

class PrinterDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOptions o = Options(dir_);
    // The test keeps its own pointer to the same fake the app prints through, so it can set faults
    // and read what arrived. Must be set before the App is built.
    o.printer = printer_;
    app_ = std::make_unique<App>(o);
    ASSERT_TRUE(app_->Startup().ok());
  }
  TempDir dir_;
  std::shared_ptr<FakePrinter> printer_ = std::make_shared<FakePrinter>();
  std::unique_ptr<App> app_;
};

TEST_F(PrinterDispatchTest, PrintHtmlPicksHtmlAndPrinterName) {
  struct Case {
    std::string_view body, html, printer;
  };
  // The cases follow PrintHtml's choices: "printer" wins; an empty or zero one falls back to
  // "deviceName"; with neither, the name is empty. 42 is no string, so the html is "", while the
  // printer 7 becomes "7". The undefined marker counts as no html.
  const Case cases[] = {
      {R"(["<p>a</p>",{"printer":"P1","deviceName":"D"}])", "<p>a</p>", "P1"},
      {R"(["x",{"printer":"","deviceName":"D"}])", "x", "D"},
      {R"(["x",{"printer":0,"deviceName":null}])", "x", ""},
      {R"(["x"])", "x", ""},
      {R"([42,{"printer":7}])", "", "7"},
      {R"([{"__vornUndef__":1},{}])", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(app_->Invoke("printHtml", c.body), R"({"ok":true,"reason":null})");
    EXPECT_EQ(printer_->last_html, c.html);
    EXPECT_EQ(printer_->last_printer, c.printer);
  }
  // The "<" and ">" show that a failure reason is written out without escaping them.
  printer_->print_error = "PRINTER_UNAVAILABLE:<P>";
  EXPECT_EQ(app_->Invoke("printHtml", R"(["x"])"),
            R"({"ok":false,"reason":"PRINTER_UNAVAILABLE:<P>"})");
}

TEST_F(PrinterDispatchTest, PrinterAddPassesTheFieldsAsTextsAndRefusesANonObject) {
  EXPECT_EQ(app_->Invoke("printerAdd", R"([{"name":"R80","uri":"usb://A/B","driver":"raw","paperMm":58}])"),
            R"({"ok":true})");
  EXPECT_EQ(printer_->last_queue.name, "R80");
  EXPECT_EQ(printer_->last_queue.uri, "usb://A/B");
  EXPECT_EQ(printer_->last_queue.driver, "raw");
  EXPECT_EQ(printer_->last_queue.paper_mm, 58);
  EXPECT_EQ(app_->Invoke("printerAdd", R"([{"name":"R","paperMm":1e300}])"), R"({"ok":true})");
  // 1e300 is over the limit of 1000, so the width is passed as 0 and the queue is still added.
  EXPECT_EQ(printer_->last_queue.paper_mm, 0);
  EXPECT_EQ(app_->Invoke("printerAdd", R"(["R80"])"), R"({"error":"PRINTER_NAME"})");
}

TEST_F(PrinterDispatchTest, ListPrintersAnswersRecordsOrTheErrorEnvelope) {
  EXPECT_EQ(app_->Invoke("listPrinters", "[]"),
            R"([{"name":"Receipt \"80\"","displayName":"Receipt \"80\"","isDefault":true,)"
            R"("status":null},{"name":"A4","displayName":"A4","isDefault":false,"status":null}])");
  printer_->list_error = "EnumPrinters failed";
  EXPECT_EQ(app_->Invoke("listPrinters", "[]"), R"({"error":"EnumPrinters failed"})");
}

TEST_F(PrinterDispatchTest, AFaultIsAnsweredAsTheErrorEnvelopeAndTheNextCallIsServed) {
  // Made after SetUp has started the app, so the check below that nothing was logged covers only
  // this test's calls.
  LogCapture log;
  printer_->fault = true;
  // The texts are those the exceptions give from what(), passed on unchanged by InvokeChannel.
  EXPECT_EQ(app_->Invoke("listPrinters", "[]"), R"({"error":"vector::_M_range_check"})");
  EXPECT_EQ(app_->Invoke("printHtml", R"(["x"])"), R"({"error":"std::bad_alloc"})");
  EXPECT_TRUE(log.lines().empty());
  // Nothing was left locked or broken: store and other calls still work.
  EXPECT_EQ(app_->Invoke("isEmpty", "[]"), "true");
  printer_->fault = false;
  EXPECT_EQ(app_->Invoke("listPrinters", "[]").front(), '[');
}

class FakeWindow : public WindowHost {
 public:
  void Minimise() override { ++minimised; }
  void ToggleFullScreen() override { full = !full; }
  bool IsFullScreen() override { return full; }
  void Quit() override { ++quits; }
  void Opaque() override { ++opaque; }
  // Atomic because the dispatcher may call a host from more than one thread. `full` starts true so
  // that the first windowIsMaximised answer differs from the false given without a host.
  std::atomic<int> minimised{0}, quits{0}, opaque{0};
  std::atomic<bool> full{true};
};

TEST_F(DispatcherTest, WindowChannelsReachTheHostAndReadyShowsOnce) {
  FakeWindow win;
  std::atomic<int> shows{0};
  // The app keeps a pointer to this local, and app_ outlives the test body, so the host is taken
  // back at the end of the test.
  app_->SetWindowHost(&win);
  app_->SetShowWindow([&] { ++shows; });
  EXPECT_EQ(Call("windowIsMaximised"), "true");
  EXPECT_EQ(Call("windowToggleMaximise"), R"({"ok":true})");
  EXPECT_EQ(Call("windowIsMaximised"), "false");
  Call("windowMinimise");
  Call("windowOpaque");
  Call("windowClose");
  EXPECT_EQ(win.minimised, 1);
  EXPECT_EQ(win.opaque, 1);
  EXPECT_EQ(win.quits, 1);
  std::vector<std::thread> threads;
  // Four racing calls and the later direct one must together show the window once.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { Call("windowReady"); });
  for (auto& t : threads) t.join();
  app_->ShowWindowOnce();  // the window program's timer, later
  EXPECT_EQ(shows, 1);
  app_->SetWindowHost(nullptr);
}

TEST_F(DispatcherTest, ConcurrentCallsAreServedAndStoreCallsSerialised) {
  // 8 threads of 40 rounds each: 320 records, the number the final count expects.
  constexpr int kThreads = 8, kCalls = 40;
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        std::string doc = Call("create", "[\"customers\",{\"name\":\"c" + std::to_string(t) + "-" +
                                             std::to_string(i) + "\"},\"c\"]");
        // Each thread reads back the record it just created; it must come back unchanged however
        // the other threads' calls fall in between.
        std::string id = JsString(Field(Raw(doc), "id"));
        std::string again = Call("get", "[\"customers\"," + StringJSON(id) + "]");
        // Mixes in calls that skip the store lock: controlStatus on even rounds, appInfo on odd
        // ones.
        std::string info = Call(i % 2 ? "appInfo" : "controlStatus");
        // Counted and checked once after the join, so one broken rule does not print a failure for
        // every round.
        if (id.empty() || again != doc || !CheckJSON(info).ok()) ++bad;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad, 0);
  // Every write landed exactly once: no lost or doubled record.
  EXPECT_EQ(Call("count", R"(["customers"])"), std::to_string(kThreads * kCalls));
}

}  // namespace
}  // namespace kestrova
