#include "sync/pusher.h"

#include <algorithm>

#include "base/http.h"
#include "store/jsvalue.h"
#include "store/store.h"

namespace kestrova {
namespace {

constexpr size_t kMaxDoc = 7500000;
constexpr size_t kAnswerLimit = 65536;
constexpr std::chrono::seconds kUploadDeadline{30};

bool Unsendable(const OutboxOp& op) { return op.doc.size() > kMaxDoc || !CheckJSON(op.doc).ok(); }

}  // namespace

std::string SyncStatusJSON(const SyncStatus& s) {
  std::string out = "{\"pending\":" + std::to_string(s.pending);
  out += ",\"offline\":";
  out += s.offline ? "true" : "false";
  out += ",\"stopped\":";
  out += s.stopped ? "true" : "false";
  out += ",\"lastPushAt\":" + std::to_string(s.last_push_at);
  out += ",\"dropped\":" + std::to_string(s.dropped) + "}";
  return out;
}

std::string EncodeBatch(const std::vector<OutboxOp>& ops, bool copy_start, bool full_done) {
  size_t size = 32;
  for (const OutboxOp& op : ops) size += op.doc.size() + op.coll.size() + op.id.size() + 64;
  std::string out;
  out.reserve(size);
  out += "{\"batch\":[";
  bool first = true;
  for (const OutboxOp& op : ops) {
    if (!first) out += ',';
    first = false;
    out += "{\"seq\":" + std::to_string(op.seq);
    out += ",\"coll\":" + StringJSON(op.coll);
    out += ",\"id\":" + StringJSON(op.id);
    out += ",\"doc\":";
    out += op.doc;
    out += ",\"at\":" + std::to_string(op.at) + "}";
  }
  out += ']';
  if (copy_start) out += ",\"copyStart\":true";
  if (full_done) out += ",\"fullDone\":true";
  out += '}';
  return out;
}

Pusher::Pusher(PusherDeps deps)
    : deps_(std::move(deps)),
      clock_(deps_.clock ? deps_.clock : &SystemClock()),
      cur_ops_(deps_.max_ops) {}

void Pusher::Kick() {
  {
    RankedLock lock(mu_);
    ++kicks_;
    if (wake_) return;
    wake_ = true;
  }
  cv_.notify_all();
}

void Pusher::Resume() {
  bool was;
  {
    RankedLock lock(mu_);
    was = stat_.stopped;
    stat_.stopped = false;
  }
  if (was) Kick();
}

void Pusher::Stop() {
  {
    RankedLock lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
}

SyncStatus Pusher::Status() {
  RankedLock lock(mu_);
  return stat_;
}

int64_t Pusher::kicks() {
  RankedLock lock(mu_);
  return kicks_;
}

int Pusher::cur_ops() {
  RankedLock lock(mu_);
  return cur_ops_;
}

void Pusher::SetOffline(bool b) {
  RankedLock lock(mu_);
  stat_.offline = b;
}

void Pusher::Run() {
  RankedLock lock(mu_);
  auto stopped = [this]() KV_REQUIRES(mu_) { return stop_; };
  for (;;) {
    clock_->Wait(mu_, cv_, deps_.idle, [this]() KV_REQUIRES(mu_) { return stop_ || wake_; });
    if (stop_) return;
    wake_ = false;
    if (clock_->Wait(mu_, cv_, deps_.debounce, stopped)) return;
    for (;;) {
      if (stat_.stopped) break;
      lock.Unlock();
      Result<int> r = PushOnce();
      lock.Lock();
      if (!r.ok()) {
        backoff_ = backoff_.count() == 0 ? deps_.min_backoff
                                         : std::min(backoff_ * 2, deps_.max_backoff);
        if (clock_->Wait(mu_, cv_, backoff_, stopped)) return;
        continue;
      }
      backoff_ = std::chrono::milliseconds(0);
      if (*r == 0) break;
    }
  }
}

kestrova::Status Pusher::Ack(int64_t seq, int64_t full_end, bool copy_start, bool full_done) {
  int count = 0;
  if (!deps_.with_store) return kestrova::Status::Error("STORE_CLOSED");
  KV_RETURN_IF_ERROR(deps_.with_store([&](Store& s) -> kestrova::Status {
    if (seq > 0) KV_RETURN_IF_ERROR(s.OutboxAck(seq));
    if (copy_start && seq > 0) KV_RETURN_IF_ERROR(s.ClearCopyStart());
    if (full_done && seq >= full_end) KV_RETURN_IF_ERROR(s.ClearFullEnd());
    count = s.OutboxCount();
    return kestrova::Status::OK();
  }));
  RankedLock lock(mu_);
  stat_.pending = count;
  return Status::OK();
}

Result<int> Pusher::PushOnce() {
  Credentials cr = deps_.creds ? deps_.creds() : Credentials{};
  if (!cr.present) return 0;
  if (!deps_.with_store) return kestrova::Status::Error("STORE_CLOSED");
  int cur = cur_ops();
  std::vector<OutboxOp> batch;
  int64_t full_end = 0;
  bool start = false;
  int count = 0;
  KV_RETURN_IF_ERROR(deps_.with_store([&](Store& s) -> kestrova::Status {
    auto b = s.OutboxBatch(cur, deps_.max_bytes);
    if (!b.ok()) return b.status();
    batch = std::move(*b);
    full_end = s.FullEnd();
    start = s.CopyStartPending();
    count = s.OutboxCount();
    return kestrova::Status::OK();
  }));
  {
    RankedLock lock(mu_);
    stat_.pending = count;
  }
  if (batch.empty()) return 0;

  std::vector<OutboxOp> kept;
  int64_t last_unsendable = 0;
  for (OutboxOp& op : batch) {
    if (Unsendable(op)) {
      {
        RankedLock lock(mu_);
        ++stat_.dropped;
      }
      Log("[sync] dropped an op that cannot be sent: " + op.coll);
      last_unsendable = op.seq;
    } else {
      kept.push_back(std::move(op));
    }
  }
  if (kept.empty()) {
    KV_RETURN_IF_ERROR(Ack(last_unsendable, 0, false, false));
    return static_cast<int>(batch.size());
  }
  const int64_t first = kept.front().seq, last = kept.back().seq;
  const bool end = full_end != 0 && last >= full_end;

  HttpRequest req;
  req.method = "POST";
  std::string server = cr.server;
  while (!server.empty() && server.back() == '/') server.pop_back();
  req.url = server + "/api/device/upload";
  req.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + cr.token}};
  req.body = EncodeBatch(kept, start, end);
  req.timeout = kUploadDeadline;
  req.max_read = kAnswerLimit;
  Result<HttpResponse> res = HttpDo(req);
  if (!res.ok()) {
    SetOffline(true);
    return res.status();
  }
  const int code = res->status;
  if (code == 200) {
    Raw body(res->body);
    Raw ack = CheckJSON(res->body).ok() && KindOf(body) == Kind::kObject ? Field(body, "ackSeq")
                                                                          : Raw();
    if (!ack || KindOf(ack) != Kind::kNumber) {
      SetOffline(true);
      return kestrova::Status::Error("unreadable ack");
    }
    const int64_t a = std::min<int64_t>(last, TruncToInt64(ToNumber(ack)));
    if (a < first) {
      SetOffline(true);
      return kestrova::Status::Error("no progress");
    }
    {
      RankedLock lock(mu_);
      stat_.offline = false;
      stat_.last_push_at = clock_->NowMs();
      if (cur_ops_ < deps_.max_ops) cur_ops_ = std::min(cur_ops_ * 2, deps_.max_ops);
    }
    KV_RETURN_IF_ERROR(Ack(a, full_end, start, end));
    return static_cast<int>(
        std::count_if(kept.begin(), kept.end(), [&](const OutboxOp& op) { return op.seq <= a; }));
  }
  if (code == 401) {
    Log("[sync] 401 - stopped until the next check-in");
    RankedLock lock(mu_);
    stat_.stopped = true;
    stat_.offline = false;
    return kestrova::Status::Error("unauthorized");
  }
  if (code == 413 && kept.size() == 1) {
    {
      RankedLock lock(mu_);
      stat_.offline = false;
      ++stat_.dropped;
    }
    Log("[sync] dropped a document the server refuses as too large: " + kept.front().coll);
    KV_RETURN_IF_ERROR(Ack(kept.front().seq, 0, false, false));
    return 1;
  }
  if (code == 413) {
    RankedLock lock(mu_);
    stat_.offline = false;
    cur_ops_ = static_cast<int>(kept.size() / 2);
    return kestrova::Status::Error("too large, halving");
  }
  SetOffline(true);
  return kestrova::Status::Error("HTTP " + std::to_string(code));
}

}  // namespace kestrova
