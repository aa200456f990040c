// The commands a check-in answer carries (wipe, copy, the page's messages
// and record edits) with their acknowledgements, the journal summary the
// next check-in reports, and the owner-code request.
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "store/store.h"
#include "vendorlink/control.h"
#include "vendorlink/control_json.h"

namespace kestrova {
namespace {

using namespace link_json;

// Outcomes kept so a command the service sends again is answered, not rerun.
constexpr size_t kDoneKept = 300;
// For acknowledgements started by the page, since AckUI is given no deadline by its caller.
constexpr std::chrono::seconds kAckDeadline{20};

}  // namespace

// Keeps two lists: done remembers outcomes so that a repeated command can be answered, and acks
// holds those the service has yet to confirm. An id enters each list once, so the first recorded
// outcome stands.
void Control::RecordLocked(const std::string& id, bool ok, const std::string& error) {
  auto in = [&](const std::vector<AckItem>& list) {
    return std::any_of(list.begin(), list.end(), [&](const AckItem& a) { return a.id == id; });
  };
  if (!in(file_.done)) file_.done.push_back({id, ok, error});
  // The oldest entries go first: with 301 items one is erased from the front. A command whose
  // entry has dropped out would run again if it were sent again.
  if (file_.done.size() > kDoneKept) {
    file_.done.erase(file_.done.begin(), file_.done.end() - kDoneKept);
  }
  if (!in(file_.acks)) {
    file_.acks.push_back({id, ok, error});
    SaveOrLogLocked();
  }
}

void Control::Finish(const std::string& id, bool ok, const std::string& error) {
  RankedLock lock(mu_);
  RecordLocked(id, ok, error);
}

// Message and edit commands are parked for the page and get their outcome later through AckUI; the
// rest are dealt with here. The lock is held only while sorting each command, since Wipe and the
// copy hook need it released.
void Control::RunCommands(const json& commands, std::chrono::milliseconds deadline) {
  for (const json& c : commands) {
    if (!c.is_object()) continue;
    std::string id = Str(c, "id"), kind = Str(c, "kind");
    std::function<void(bool)> on_copy_now;
    {
      RankedLock lock(mu_);
      auto done = std::find_if(file_.done.begin(), file_.done.end(),
                               [&](const AckItem& a) { return a.id == id; });
      if (done != file_.done.end()) {
        // Handled before: its outcome goes out again, the command does not
        // run twice.
        AckItem again = *done;
        RecordLocked(again.id, again.ok, again.error);
        continue;
      }
      // Still waiting for the page, so a repeat must not show it twice.
      if (ui_raw_.count(id)) continue;
      if (kind == "message" || kind == "edit") {
        json ui = {{"id", id}, {"kind", kind}};
        if (kind == "message") {
          if (!Str(c, "text").empty()) ui["text"] = Str(c, "text");
        } else {
          std::string coll = Str(c, "coll"), rid = Str(c, "recordId");
          if (!coll.empty()) ui["coll"] = coll;
          if (!rid.empty()) ui["recordId"] = rid;
          auto doc = c.find("doc");
          // The page gets the new content only for "kv" records whose id begins with "ls:", such
          // as "ls:x"; for other edits it sees just the collection and record id. The rfind call
          // with position 0 is a prefix test.
          if (coll == "kv" && rid.rfind("ls:", 0) == 0 && doc != c.end()) ui["doc"] = *doc;
        }
        // ui_ holds the reduced form that goes into the status, in order of arrival, while ui_raw_
        // keeps the full command for Edit(). AckUI removes both, and they must stay in step.
        ui_.push_back(ui);
        ui_raw_[id] = c;
        continue;
      }
      on_copy_now = hooks_.on_copy_now;
    }
    if (kind == "wipe") {
      // Wipe handles its own acknowledgement, because success has to be reported while the
      // identity still exists.
      Wipe(c, deadline);
    } else if (kind == "copyNow") {
      auto full = c.find("full");
      if (on_copy_now) on_copy_now(full != c.end() && full->is_boolean() && full->get<bool>());
      // This confirms that the request was handled, not that a copy has been uploaded.
      Finish(id, true, "");
    } else {
      // An unfamiliar kind is still answered, so the service learns that this till does not
      // support it.
      Finish(id, false, "unknown");
    }
  }
  // Outcomes from the whole batch go out in one request instead of waiting for the next check-in.
  SendAcks(deadline);
}

void Control::SendAcks(std::chrono::milliseconds deadline) {
  std::string token;
  json items = json::array();
  std::vector<std::string> ids;
  {
    RankedLock lock(mu_);
    if (!IdentityLocked() || file_.acks.empty()) return;
    token = TokenLocked();
    for (const AckItem& a : file_.acks) {
      json o = {{"id", a.id}, {"ok", a.ok}};
      if (!a.error.empty()) o["error"] = a.error;
      items.push_back(o);
      ids.push_back(a.id);
    }
  }
  auto res = Post("/api/device/ack", token, json{{"acks", items}}, deadline);
  // On failure the list is left alone; the next check-in or the next call here sends the same
  // items again.
  if (!res.ok() || res->status != 200) return;
  RankedLock lock(mu_);
  // Only the ids in this request are removed, so an outcome recorded while it was on its way stays
  // queued.
  std::erase_if(file_.acks, [&](const AckItem& a) {
    return std::find(ids.begin(), ids.end(), a.id) != ids.end();
  });
  SaveOrLogLocked();
}

void Control::AckUI(std::string_view id_view, bool ok, std::string_view error) {
  std::string id(id_view);
  {
    RankedLock lock(mu_);
    // An id that is not waiting is ignored, which covers a second click on the same command as
    // well as one dropped by ForgetLocked().
    if (!ui_raw_.count(id)) return;
    ui_raw_.erase(id);
    std::erase_if(ui_, [&](const json& c) { return Str(c, "id") == id; });
    RecordLocked(id, ok, std::string(error));
  }
  // Published before the network call, so the command leaves the page at once even when the
  // service is slow to answer.
  Publish();
  SendAcks(kAckDeadline);
}

// The order is: refuse if changes are unsent, acknowledge, wipe the store and its backups, then
// forget the identity. Each step depends on the one before it.
void Control::Wipe(const json& command, std::chrono::milliseconds deadline) {
  std::string id = Str(command, "id");
  json counts;
  int64_t left = 0;
  Collect(&counts, &left);
  if (left > 0) {
    // The refusal is recorded under this id, so sending the same command again repeats "not_sent";
    // a later attempt needs a new id.
    Finish(id, false, "not_sent");
    return;
  }
  std::string token;
  std::function<Status(const std::function<Status(Store&)>&)> with_store;
  std::function<void(bool)> on_token;
  {
    RankedLock lock(mu_);
    if (!IdentityLocked()) return;
    token = TokenLocked();
    with_store = hooks_.with_store;
    on_token = hooks_.on_token;
  }
  // Sent before anything is erased, because afterwards the token is gone and ForgetLocked() has
  // emptied the queue. Without a 200 nothing is wiped or recorded, so the command can be tried
  // again when it is next sent.
  auto res = Post("/api/device/ack", token,
                  json{{"acks", json::array({json{{"id", id}, {"ok", true}}})}}, deadline);
  if (!res.ok() || res->status != 200) return;

  // A sale may have been committed while the acknowledgement was on its
  // way; the queue is looked at again under the same hold of the store lock
  // as the wipe, so no change is wiped before it was uploaded.
  bool arrived = false;
  // The starting value makes a missing with_store hook end in the failure branch below, which
  // keeps the identity.
  Status st = Status::Error("STORE_CLOSED");
  if (with_store) {
    std::string backups = options_.backup_dir.empty()
                              ? (std::filesystem::path(path_).parent_path() / "backups").string()
                              : options_.backup_dir;
    st = with_store([&](Store& s) -> Status {
      if (s.OutboxCount() > 0) {
        arrived = true;
        return Status::OK();
      }
      // An error returns at once, so the backups survive when the store itself could not be wiped.
      KV_RETURN_IF_ERROR(s.Wipe());
      std::error_code ec;
      // The whole name must match: "vorn-1.sqlite" is removed, while "vorn-1.sqlite.tmp" and
      // unrelated files stay.
      static const std::regex kBackup("^vorn-.*\\.sqlite$");
      // The error_code forms keep a missing backup folder from throwing; the loop then simply does
      // not run.
      for (auto it = std::filesystem::directory_iterator(backups, ec);
           !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (std::regex_match(name, kBackup)) std::filesystem::remove(it->path(), ec);
      }
      return Status::OK();
    });
  }
  if (arrived) {
    Log("[control] wipe not carried out: changes were queued after the check; the identity is kept");
    return;
  }
  if (!st.ok()) {
    Log("[control] wipe failed: " + st.message());
    return;
  }
  {
    RankedLock lock(mu_);
    ForgetLocked();
    // ForgetLocked() has just saved the file with the previous time, so the new one needs a second
    // save.
    file_.wiped_at = NowMs();
    SaveOrLogLocked();
  }
  Log("[control] wiped on PELVAR's command");
  if (on_token) on_token(false);
}

// Applies the edit but leaves the command waiting; the outcome reaches the service only when the
// page calls AckUI. The page passes just the id, and the content comes from the stored command, so
// the page cannot alter what is written.
std::string Control::Edit(std::string_view id_view) {
  std::string id(id_view);
  json cmd;
  std::function<Status(const std::function<Status(Store&)>&)> with_store;
  {
    RankedLock lock(mu_);
    if (cfg_.off) return "{\"ok\":false,\"error\":\"off\"}";
    auto it = ui_raw_.find(id);
    if (it == ui_raw_.end() || Str(it->second, "kind") != "edit") {
      return "{\"ok\":false,\"error\":\"unknown\"}";
    }
    cmd = it->second;
    with_store = hooks_.with_store;
  }
  if (!with_store) return "{\"ok\":false,\"error\":\"store\"}";
  std::string doc;
  auto d = cmd.find("doc");
  // A missing or null doc is passed on as empty text; any other value goes as its JSON text.
  if (d != cmd.end() && !d->is_null()) doc = d->dump();
  // Tells a store that could not be reached, where the callback did not run, from an edit that ran
  // and failed. The page gets "store" for the first and "changed" or "failed" for the second.
  bool ran = false;
  int64_t at = NowMs();
  Status st = with_store([&](Store& s) -> Status {
    ran = true;
    return s.Atomic([&] {
      return s.ApplyEdit(Str(cmd, "coll"), Str(cmd, "recordId"), doc, Str(cmd, "baseHash"), at);
    });
  });
  if (!ran) return "{\"ok\":false,\"error\":\"store\"}";
  if (st.ok()) return "{\"ok\":true}";
  if (st.message() == "changed") return "{\"ok\":false,\"error\":\"changed\"}";
  Log("[control] edit failed: " + st.message());
  return "{\"ok\":false,\"error\":\"failed\"}";
}

void Control::SetJournal(bool ok, int64_t length, std::string_view head) {
  // Kept in memory only, each call replacing the last; check-ins send null until the page has
  // reported once.
  RankedLock lock(mu_);
  journal_ = json{{"head", std::string(head)}, {"length", length}, {"ok", ok}};
}

// ---- owner code ----

std::string Control::PinSetup(std::string_view code_view, std::chrono::milliseconds deadline) {
  // Optional members are left out when they carry nothing, so a plain success is just {"ok":true}
  // and a retry of 0 does not appear.
  auto result = [](bool ok, bool off, const std::string& error, int64_t retry) {
    std::string out = std::string("{\"ok\":") + (ok ? "true" : "false");
    if (off) out += ",\"off\":true";
    if (!error.empty()) out += ",\"error\":" + StringJSON(error);
    if (retry != 0) out += ",\"retryAfterSeconds\":" + std::to_string(retry);
    return out + "}";
  };
  std::string token, device;
  {
    RankedLock lock(mu_);
    // A link that is switched off without a settings error answers ok with off set. With a
    // settings error the next test fails instead and gives "not_enrolled".
    if (cfg_.off && cfg_.error.empty()) return result(true, true, "", 0);
    if (!IdentityLocked()) return result(false, false, "not_enrolled", 0);
    token = TokenLocked();
    device = file_.device_id;
  }
  std::string code(code_view);
  const char* ws = " \t\r\n\v\f";
  size_t b = code.find_first_not_of(ws);
  // Trims both ends, then upper-cases: " ab12-cd34\n" becomes "AB12-CD34". Text made only of white
  // space becomes empty and fails the shape test.
  code = b == std::string::npos ? "" : code.substr(b, code.find_last_not_of(ws) - b + 1);
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  // The length is tested first so that index 4 exists. The form is four letters or digits, a
  // hyphen and four more; anything else is refused without a request.
  bool shape = code.size() == 9 && code[4] == '-';
  for (size_t i = 0; shape && i < 9; ++i) {
    if (i != 4 && !std::isalnum(static_cast<unsigned char>(code[i]))) shape = false;
  }
  if (!shape) return result(false, false, "bad_code", 0);

  std::string nonce = NewNonce();
  auto res = Post("/api/device/pinsetup", token, json{{"code", code}, {"nonce", nonce}}, deadline);
  if (!res.ok()) {
    Log("[control] pinsetup: network error");
    return result(false, false, "network", 0);
  }
  json env = json::parse(res->body, nullptr, false);
  if (res->status == 200) {
    auto bytes = DecodeStdBase64(Str(env, "payload"));
    auto sig = DecodeStdBase64(Str(env, "sig"));
    // The same signature test as in VerifyAnswer, repeated here because that method accepts only
    // the check-in kind.
    if (!bytes.ok() || !sig.ok() || sig->size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                    reinterpret_cast<const unsigned char*>(bytes->data()),
                                    bytes->size(), cfg_.key.data()) != 0) {
      Log("[control] pinsetup: answer rejected (bad signature)");
      return result(false, false, "server", 0);
    }
    json p = json::parse(*bytes, nullptr, false);
    // All four must hold. The device id was copied under the lock before the request, and the
    // nonce proves that this signed "ok" answers this code entry and not an earlier one.
    if (Str(p, "kind") == "pinsetup" && Str(p, "deviceId") == device &&
        Str(p, "nonce") == nonce && Str(p, "pinSetup") == "ok") {
      return result(true, false, "", 0);
    }
    Log("[control] pinsetup: answer rejected (not for this device and request)");
    return result(false, false, "server", 0);
  }
  // Here a 401 is reported as a wrong code and the identity is kept, unlike in CheckIn, where it
  // erases the identity.
  if (res->status == 401) return result(false, false, "bad_code", 0);
  if (res->status == 429) {
    int64_t retry = Int(env, "retryAfterSeconds");
    // A missing or non-positive wait becomes 60 seconds, so the page always has a delay to show
    // with "slow_down".
    return result(false, false, "slow_down", retry > 0 ? retry : 60);
  }
  return result(false, false, "server", 0);
}

}  // namespace kestrova
