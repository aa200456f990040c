// The read side of the store: list, get, get-many, count, emptiness.
#include "store/query.h"

#include <cmath>
#include <string>
#include <vector>

#include "store/bind.h"
#include "store/sql.h"
#include "store/store.h"

namespace kestrova {

namespace {

// Keeps only the characters a field name may use inside '$.…'; everything
// else (quotes included) is dropped, so the name can never leave the literal.
std::string StripName(std::string_view name, bool path) {
  std::string out;
  for (char c : name) {
    const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    const bool pathc = c == '.' || c == '[' || c == ']' || c == '$';
    if (word || (path && pathc)) out.push_back(c);
  }
  return out;
}

bool IsIndexed(const CollectionInfo& c, std::string_view field) {
  for (std::string_view f : c.indexed) {
    if (f == field) return true;
  }
  return false;
}

// A member of the query that is itself an object (`in`, `eq`); nullopt when
// it is absent, undefined or of another kind.
Result<std::optional<Doc>> ObjectMember(const Doc& query, std::string_view name) {
  Raw raw = query.Get(name);
  if (IsUndef(raw) || KindOf(raw) != Kind::kObject) return std::optional<Doc>();
  auto doc = ParseDoc(*raw);
  if (!doc.ok()) return doc.status();
  return std::optional<Doc>(std::move(*doc));
}

// The kinds whose json_extract value is a text: the only ones a bound text
// can equal (see BuildList in query.h).
std::string TypeGuard(const std::string& name) {
  return " AND json_type(doc, '$." + name + "') IN ('text','array','object')";
}

std::string Quote(std::string_view table) { return "\"" + std::string(table) + "\""; }

// Runs `sql` with `bind` applied and answers the first text column of every
// row as a JSON array.
template <typename BindFn>
Result<std::string> ReadList(sqlite3* db, const std::string& sql, BindFn bind) {
  auto st = Stmt::Prepare(db, sql);
  if (!st.ok()) return st.status();
  KV_RETURN_IF_ERROR(bind(st->get()));
  std::string out = "[";
  for (bool first = true;; first = false) {
    auto row = st->Step();
    if (!row.ok()) return row.status();
    if (!*row) break;
    if (!first) out += ",";
    out += st->Text(0);
  }
  out += "]";
  return out;
}

}  // namespace

Result<ListStatement> BuildList(const CollectionInfo& collection, Raw query, bool prefilter) {
  ListStatement ls;
  Doc q;
  if (!IsNullish(query)) {
    auto parsed = AsDoc(query, "in");
    if (!parsed.ok()) return parsed.status();
    q = std::move(*parsed);
  }

  std::vector<std::string> conds;
  if (!Truthy(q.Get("includeVoided"))) conds.push_back("voided_at IS NULL");

  auto in = ObjectMember(q, "in");
  if (!in.ok()) return in.status();
  if (*in) {
    for (const std::string& key : (*in)->keys()) {
      Raw value = (*in)->Get(key);
      if (IsUndef(value) || KindOf(value) != Kind::kArray) {
        ls.empty = true;
        return ls;
      }
      auto elems = ReadArray(*value);
      if (!elems.ok() || elems->empty()) {
        ls.empty = true;
        return ls;
      }
      const std::string name = StripName(key, true);
      const size_t first = ls.params.size() + 1;
      std::string marks;
      for (size_t i = 0; i < elems->size(); ++i) {
        if (i) marks += ",";
        marks += "?";
        ls.params.emplace_back(std::string((*elems)[i]));
      }
      std::string cond = "json_extract(doc, '$." + name + "') IN (" + marks + ")";
      if (prefilter && IsIndexed(collection, name)) {
        std::string numbered;
        for (size_t i = 0; i < elems->size(); ++i) {
          if (i) numbered += ",";
          numbered += "?" + std::to_string(first + i);
        }
        cond += " AND f_" + name + " IN (" + numbered + ")" + TypeGuard(name);
      }
      conds.push_back(std::move(cond));
    }
  }

  auto eq = ObjectMember(q, "eq");
  if (!eq.ok()) return eq.status();
  if (*eq) {
    for (const std::string& key : (*eq)->keys()) {
      const std::string name = StripName(key, true);
      Raw value = (*eq)->Get(key);
      ls.params.emplace_back(value ? std::optional<std::string>(std::string(*value)) : std::nullopt);
      std::string cond = "json_extract(doc, '$." + name + "') = ?";
      if (prefilter && IsIndexed(collection, name)) {
        cond += " AND f_" + name + " = ?" + std::to_string(ls.params.size()) + TypeGuard(name);
      }
      conds.push_back(std::move(cond));
    }
  }

  ls.sql = "SELECT doc FROM " + Quote(collection.name);
  for (size_t i = 0; i < conds.size(); ++i) ls.sql += (i ? " AND " : " WHERE ") + conds[i];

  Raw sort = q.Get("sort");
  if (Truthy(sort)) {
    std::string field, dir = "asc";
    if (KindOf(sort) == Kind::kArray) {
      auto elems = ReadArray(*sort);
      const size_t n = elems.ok() ? elems->size() : 0;
      field = n > 0 ? JsString((*elems)[0]) : "undefined";
      dir = n > 1 ? JsString((*elems)[1]) : "undefined";
    } else {
      field = JsString(sort);
    }
    ls.sql += " ORDER BY json_extract(doc, '$." + StripName(field, false) + "') " + (dir == "desc" ? "DESC" : "ASC");
  }

  Raw limit = q.Get("limit");
  if (Truthy(limit)) {
    auto number = [](Raw raw) {
      const double x = ToNumber(raw);
      return NumberString(std::isnan(x) ? 0 : x);
    };
    ls.sql += " LIMIT " + number(limit) + " OFFSET " + number(q.Get("offset"));
  }
  return ls;
}

Result<std::string> Store::List(Raw collection, Raw query) {
  auto name = Table(collection);
  if (!name.ok()) return name.status();
  auto ls = BuildList(*FindCollection(*name), query);
  if (!ls.ok()) return ls.status();
  if (ls->empty) return std::string("[]");
  return ReadList(db_, ls->sql, [&](sqlite3_stmt* stmt) {
    for (size_t i = 0; i < ls->params.size(); ++i) {
      const auto& p = ls->params[i];
      BindString(stmt, static_cast<int>(i + 1), p ? Raw(*p) : Raw());
    }
    return Status::OK();
  });
}

Result<std::string> Store::Get(Raw collection, Raw id) {
  auto name = Table(collection);
  if (!name.ok()) return name.status();
  auto st = Stmt::Prepare(db_, "SELECT doc FROM " + Quote(*name) + " WHERE id = ?");
  if (!st.ok()) return st.status();
  KV_RETURN_IF_ERROR(Bind(st->get(), 1, id));
  auto row = st->Step();
  if (!row.ok()) return row.status();
  if (!*row) return std::string("null");
  return st->Text(0);
}

Result<std::string> Store::GetMany(Raw collection, Raw ids) {
  // One parameter per id: a list longer than the connection allows can only
  // end in SQLite's refusal, so it is refused before the ids are kept and the
  // statement is built (a huge list would hold the store lock for seconds and
  // take gigabytes on the way to the same answer).
  const int limit = db_ != nullptr ? sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1) : 32766;
  std::vector<std::string_view> list;
  bool too_many = false;
  if (!IsNullish(ids) && KindOf(ids) == Kind::kArray) {
    auto elems = ReadArray(*ids, static_cast<size_t>(limit > 0 ? limit : 0), &too_many);
    if (elems.ok()) list = std::move(*elems);
    else too_many = false;  // a malformed list counts as empty
  }
  if (list.empty() && !too_many) return std::string("[]");
  auto name = Table(collection);
  if (!name.ok()) return name.status();
  if (too_many) return Status::Error("too many SQL variables");
  std::string sql = "SELECT doc FROM " + Quote(*name) + " WHERE id IN (";
  for (size_t i = 0; i < list.size(); ++i) sql += i ? ",?" : "?";
  sql += ")";
  return ReadList(db_, sql, [&](sqlite3_stmt* stmt) -> Status {
    for (size_t i = 0; i < list.size(); ++i) KV_RETURN_IF_ERROR(Bind(stmt, static_cast<int>(i + 1), list[i]));
    return Status::OK();
  });
}

Result<std::string> Store::Count(Raw collection) {
  auto name = Table(collection);
  if (!name.ok()) return name.status();
  auto st = Stmt::Prepare(db_, "SELECT COUNT(*) AS n FROM " + Quote(*name) + " WHERE voided_at IS NULL");
  if (!st.ok()) return st.status();
  auto row = st->Step();
  if (!row.ok()) return row.status();
  return std::to_string(*row ? st->Int(0) : 0);
}

Result<std::string> Store::IsEmpty() {
  for (const auto& c : Collections()) {
    auto st = Stmt::Prepare(db_, "SELECT 1 FROM " + Quote(c.name) + " LIMIT 1");
    if (!st.ok()) return st.status();
    auto row = st->Step();
    if (!row.ok()) return row.status();
    if (*row) return std::string("false");
  }
  return std::string("true");
}

Result<std::optional<Doc>> Store::GetDoc(std::string_view collection, Raw id) {
  const std::string name = StringJSON(collection);
  auto text = Get(name, id);
  if (!text.ok()) return text.status();
  if (IsNullish(*text)) return std::optional<Doc>();
  auto doc = ParseDoc(*text);
  if (!doc.ok()) return doc.status();
  return std::optional<Doc>(std::move(*doc));
}

}  // namespace kestrova
