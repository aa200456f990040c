/*
 * Checks the read side of the store against a small set of records whose `status` covers the JSON
 * kinds. Most tests are tables of cases: a query goes in as JSON text, and the ids, statement text
 * or error that come out are compared with the expected ones. Statements from BuildList are also
 * run directly, with and without the index prefilter, to show that the prefilter changes the plan
 * but not the answer. The remaining tests cover reads by id, the limit on bound parameters, memory
 * use for a huge id list, counting and emptiness.
 */
#include "store/query.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <string>
#include <vector>

#include "store/bind.h"
#include "store/sql.h"
#include "store/store.h"
#include "store/test_util.h"

namespace kestrova {
namespace {

using testing::J;

// The `id` members of a JSON array of documents, in answer order.
std::vector<std::string> Ids(const std::string& answer) {
  std::vector<std::string> ids;
  auto docs = ReadArray(answer);
  EXPECT_TRUE(docs.ok()) << answer;
  // EXPECT only records the failure and carries on, so the function has to leave before the bad
  // result is dereferenced.
  if (!docs.ok()) return ids;
  for (auto d : *docs) ids.push_back(JsString(Field(d, "id")));
  return ids;
}

// Owned argument text; Raw views into it.
using Arg = std::optional<std::string>;
// The result views the text held by `a`, so the Arg must outlive it. An empty Arg becomes a
// missing argument, which is not the same input as the text "null".
Raw R(const Arg& a) { return a ? Raw(*a) : Raw(); }

// Orders by text, so "u10" comes before "u2"; the expected lists below are written that way.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Fixture for most tests here. Adding or voiding a unit also changes the `live` list in
// ListFilters and the count of 13 in CountIsEmptyAndGetDoc.
class QueryTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // The records come in look-alike pairs, to catch a comparison that mixes up kinds: text "5"
    // and number 5 in `qty` (u1, u2) and in `status` (u4, u3), text "1" and number 1.0 (u12, u9),
    // text "true" and true (u13, u7), null and absent (u5, u6).
    Put("units", "u1", R"({"id":"u1","status":"sold","qty":"5","name":"b","items":[{"id":"x"}]})");
    Put("units", "u2", R"({"id":"u2","status":"stock","qty":5,"name":"a"})");
    Put("units", "u3", R"({"id":"u3","status":5,"name":"c"})");
    Put("units", "u4", R"({"id":"u4","status":"5","name":"d"})");
    Put("units", "u5", R"({"id":"u5","status":null})");
    Put("units", "u6", R"({"id":"u6"})");
    Put("units", "u7", R"({"id":"u7","status":true})");
    // The extra argument is the time of voiding, which makes u8 the one voided unit. It shares
    // "sold" with u1, so a query for "sold" shows whether voided records are hidden.
    Put("units", "u8", R"({"id":"u8","status":"sold"})", 1700000000000);
    Put("units", "u9", R"({"id":"u9","status":1.0})");
    Put("units", "u10", R"({"id":"u10","status":{"x":1}})");
    Put("units", "u11", R"({"id":"u11","status":[1,2]})");
    Put("units", "u12", R"({"id":"u12","status":"1"})");
    Put("units", "u13", R"({"id":"u13","status":"true"})");
    Put("units", "u14", R"({"id":"u14","ab":"z"})");
  }

  // Runs a built statement directly and answers the documents, sorted.
  std::vector<std::string> Run(const ListStatement& ls) {
    // Without ORDER BY the row order follows the plan, and an index read may return rows in
    // another order than a scan. Sorting leaves only the set of documents to compare.
    auto docs = RunInOrder(ls);
    std::sort(docs.begin(), docs.end());
    return docs;
  }

  // The same in answer order.
  std::vector<std::string> RunInOrder(const ListStatement& ls) {
    std::vector<std::string> docs;
    // An `in` that cannot match leaves `sql` blank, so there is nothing to prepare.
    if (ls.empty) return docs;
    auto st = Stmt::Prepare(store->db(), ls.sql);
    EXPECT_TRUE(st.ok()) << st.message() << "\n" << ls.sql;
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // above and the function returns explicitly.
    if (!st.ok()) return docs;
    for (size_t i = 0; i < ls.params.size(); ++i) {
      // SQLite numbers parameters from 1. The prefilter's "?N" marks reuse numbers already taken,
      // so binding each entry of `params` once fills them as well.
      BindString(st->get(), static_cast<int>(i + 1), ls.params[i] ? Raw(*ls.params[i]) : Raw());
    }
    for (;;) {
      auto row = st->Step();
      EXPECT_TRUE(row.ok()) << row.message();
      if (!row.ok() || !*row) break;
      docs.push_back(st->Text(0));
    }
    return docs;
  }
};

// Runs queries through Store::List and compares the ids found, ignoring order. The `eq` and `in`
// cases show that a number in the query matches only a stored text: ["sold","stock",5] finds u4,
// whose status is "5", and not u3, whose status is the number 5.
TEST_F(QueryTest, ListFilters) {
  struct Case {
    std::string query;
    std::vector<std::string> want;  // ids, any order
  };
  const std::vector<std::string> live = {"u1", "u10", "u11", "u12", "u13", "u14", "u2",
                                         "u3", "u4",  "u5",  "u6",  "u7",  "u9"};
  std::vector<std::string> all = live;
  all.push_back("u8");
  // Three `in` cases (an empty array, a bare text and an undefined value) give no records because
  // BuildList marks the list empty as soon as a member is not a non-empty array. A member that is
  // merely absent adds no condition at all.
  const std::vector<Case> cases = {
      {"null", live},
      {"{}", live},
      {"\"text query\"", live},  // not an object: an empty query
      {R"({"includeVoided":true})", all},
      {R"({"includeVoided":"false"})", all},  // a non-empty text is truthy
      {R"({"includeVoided":0})", live},
      {R"({"in":{"status":["sold"]}})", {"u1"}},
      {R"({"in":{"status":["sold"]},"includeVoided":1})", {"u1", "u8"}},
      {R"({"in":{"status":[]}})", {}},
      {R"({"in":{"status":"sold"}})", {}},
      {R"({"in":{"status":{"__vornUndef__":1}}})", {}},
      {R"({"in":{"status":["sold",null]}})", {"u1"}},
      {R"({"in":{"status":["sold","stock",5]}})", {"u1", "u2", "u4"}},
      {R"({"in":{"status":["[1,2]"]}})", {"u11"}},
      {R"({"eq":{"qty":5}})", {"u1"}},      // text "5" only, not the number
      {R"({"eq":{"status":5}})", {"u4"}},
      {R"({"eq":{"status":true}})", {"u13"}},
      {R"({"eq":{"status":1}})", {"u12"}},  // not true, not 1.0
      {R"({"eq":{"status":null}})", {}},
      {R"({"eq":{"status":{"__vornUndef__":1}}})", {}},
      {R"({"eq":{"status":{"x":1}}})", {}},  // binds "[object Object]"
      {R"({"eq":{"status":"{\"x\":1}"}})", {"u10"}},
      {R"({"eq":{"items[0].id":"x"}})", {"u1"}},
      {R"({"in":{"items[0].id":["x"]}})", {"u1"}},
      {R"({"eq":{"a-b":"z"}})", {"u14"}},  // stripped to "ab"
      {R"({"eq":{"status":"sold","name":"b"}})", {"u1"}},
      {R"({"in":{"status":["sold"]},"eq":{"status":"stock"}})", {}},
  };
  for (const auto& c : cases) {
    // Adds the query to the message of any failure in this round, since the cases share the same
    // lines.
    SCOPED_TRACE(c.query);
    auto got = store->List(J("units"), c.query);
    ASSERT_TRUE(got.ok()) << got.message();
    EXPECT_EQ(Sorted(Ids(*got)), Sorted(c.want));
  }
}

// The names are a, b, c, d for u2, u1, u3, u4, with no ties, so each case has exactly one right
// order.
TEST_F(QueryTest, ListSortLimitOffset) {
  // Leaves out the records without a name, whose sort keys would all be NULL and so tie.
  const std::string four = R"("in":{"id":["u1","u2","u3","u4"]})";
  struct Case {
    std::string rest;
    std::vector<std::string> want;  // ids in order
  };
  // With limit 2 and offset "1" the list u2, u1, u3, u4 loses u2 and yields u1, u3. A limit of 0
  // is falsy, so no LIMIT clause is written and the offset beside it is ignored too.
  const std::vector<Case> cases = {
      {R"("sort":"name")", {"u2", "u1", "u3", "u4"}},
      {R"("sort":["name","desc"])", {"u4", "u3", "u1", "u2"}},
      {R"("sort":["name","DESC"])", {"u2", "u1", "u3", "u4"}},  // case-sensitive
      {R"("sort":["name"])", {"u2", "u1", "u3", "u4"}},
      {R"("sort":"name","limit":2)", {"u2", "u1"}},
      {R"("sort":"name","limit":2,"offset":"1")", {"u1", "u3"}},
      {R"("sort":"name","limit":0,"offset":2)", {"u2", "u1", "u3", "u4"}},
      {R"("sort":"name","offset":2)", {"u2", "u1", "u3", "u4"}},
      {R"("sort":"name","limit":"2","offset":"x")", {"u2", "u1"}},  // NaN offset is 0
  };
  for (const auto& c : cases) {
    const std::string q = "{" + four + "," + c.rest + "}";
    SCOPED_TRACE(q);
    auto got = store->List(J("units"), q);
    ASSERT_TRUE(got.ok()) << got.message();
    // Compared unsorted, because the order is what is being tested.
    EXPECT_EQ(Ids(*got), c.want);
  }
}

// Pins the exact SQL, so a change of spacing, condition order or parameter numbers fails here even
// when the answers stay the same.
TEST_F(QueryTest, ListStatementText) {
  const CollectionInfo& inv = *FindCollection("invoices");
  const CollectionInfo& units = *FindCollection("units");
  struct Case {
    const CollectionInfo* coll;
    std::string query;
    bool prefilter;
    std::string sql;
  };
  // In the third case `x` takes parameters 1 and 2, so the prefilter on `status` repeats 3 and 4
  // and the one on `imei` repeats 5. `x` and `y` are not indexed and get the exact condition
  // alone. A sort field loses its dots ("items.id'--" becomes "itemsid"), while an `eq` key keeps
  // dots and brackets. An empty sort array is still truthy and sorts by "undefined".
  const std::vector<Case> cases = {
      {&inv, R"({"eq":{"customerId":"c-1"},"sort":["at","desc"],"limit":20})", false,
       "SELECT doc FROM \"invoices\" WHERE voided_at IS NULL AND json_extract(doc, '$.customerId') = ? "
       "ORDER BY json_extract(doc, '$.at') DESC LIMIT 20 OFFSET 0"},
      {&inv, R"({"eq":{"customerId":"c-1"},"sort":["at","desc"],"limit":20})", true,
       "SELECT doc FROM \"invoices\" WHERE voided_at IS NULL AND json_extract(doc, '$.customerId') = ? "
       "AND f_customerId = ?1 AND json_type(doc, '$.customerId') IN ('text','array','object') ORDER BY json_extract(doc, '$.at') DESC LIMIT 20 OFFSET 0"},
      {&units, R"({"includeVoided":1,"in":{"x":[1,2],"status":["a","b"]},"eq":{"imei":"1","y":2}})", true,
       "SELECT doc FROM \"units\" WHERE json_extract(doc, '$.x') IN (?,?) AND "
       "json_extract(doc, '$.status') IN (?,?) AND f_status IN (?3,?4) AND "
       "json_type(doc, '$.status') IN ('text','array','object') AND "
       "json_extract(doc, '$.imei') = ? AND f_imei = ?5 AND json_type(doc, '$.imei') IN ('text','array','object') AND "
       "json_extract(doc, '$.y') = ?"},
      {&units, R"({"sort":"items.id'--"})", true,
       "SELECT doc FROM \"units\" WHERE voided_at IS NULL ORDER BY json_extract(doc, '$.itemsid') ASC"},
      {&units, R"({"sort":[],"limit":10,"offset":"5"})", true,
       "SELECT doc FROM \"units\" WHERE voided_at IS NULL ORDER BY json_extract(doc, '$.undefined') ASC "
       "LIMIT 10 OFFSET 5"},
      {&units, R"({"eq":{"it'ems[0].id":1}})", true,
       "SELECT doc FROM \"units\" WHERE voided_at IS NULL AND json_extract(doc, '$.items[0].id') = ?"},
      {&units, R"({"limit":"abc"})", true, "SELECT doc FROM \"units\" WHERE voided_at IS NULL LIMIT 0 OFFSET 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Only builds the statement. The parameters are not compared here; the tests that run
    // statements cover them.
    auto ls = BuildList(*c.coll, c.query, c.prefilter);
    ASSERT_TRUE(ls.ok()) << ls.message();
    EXPECT_EQ(ls->sql, c.sql);
  }
}

// The errors come from different stages: an unknown collection is refused before a statement is
// built, while the fractional limit and the empty path get through BuildList and are refused by
// SQLite, whose message is passed on unchanged.
TEST_F(QueryTest, ListErrors) {
  struct Case {
    Arg coll;
    std::string query;
    std::string error;
  };
  const std::vector<Case> cases = {
      {J("Units"), "{}", "UNKNOWN_COLLECTION:Units"},
      {std::nullopt, "{}", "UNKNOWN_COLLECTION:undefined"},
      {J("units"), R"({"limit":1.5})", "datatype mismatch"},
      {J("units"), R"({"eq":{"'":1}})", "JSON path error near ''"},  // stripped to "$."
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto got = store->List(R(c.coll), c.query);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.message(), c.error);
  }
}

// Every indexed field of every collection: an `eq` or `in` on it reads through
// its index, and without the prefilter it would scan the whole table.
TEST_F(QueryTest, IndexedFieldsUseTheirIndex) {
  // Answers SQLite's plan as text. EXPLAIN QUERY PLAN describes the statement without running it,
  // so the parameters can stay unbound; column 3, counting from 0, holds the readable description.
  auto plan = [&](const ListStatement& ls) {
    std::string out;
    auto st = Stmt::Prepare(store->db(), "EXPLAIN QUERY PLAN " + ls.sql);
    EXPECT_TRUE(st.ok()) << st.message();
    // The condition never changes inside the loop. It only skips the loop when preparing failed;
    // the way out is the break.
    while (st.ok()) {
      auto row = st->Step();
      if (!row.ok() || !*row) break;
      out += st->Text(3) + "\n";
    }
    return out;
  };
  for (const auto& c : Collections()) {
    for (auto f : c.indexed) {
      // For the field `status` of `units` this looks for "USING INDEX ix_units_status", so a plan
      // that picks some other index fails as well.
      const std::string field(f), ix = "USING INDEX ix_" + std::string(c.name) + "_" + field;
      // Three shapes: a single value, a list that includes a number, and one without the voided_at
      // condition but with a sort and a limit, which could otherwise tempt the planner away from
      // the field's index.
      for (const std::string& q : {R"({"eq":{")" + field + R"(":"v"}})",
                                   R"({"in":{")" + field + R"(":["v","w",3]}})",
                                   R"({"eq":{")" + field + R"(":"v"},"includeVoided":1,"sort":["at","desc"],"limit":5})"}) {
        SCOPED_TRACE(q);
        auto with = BuildList(c, q, true);
        ASSERT_TRUE(with.ok());
        EXPECT_NE(plan(*with).find(ix), std::string::npos) << plan(*with);
        auto without = BuildList(c, q, false);
        ASSERT_TRUE(without.ok());
        // Searches for the bare phrase, so a plan using any named index fails, not only one using
        // this field's.
        EXPECT_EQ(plan(*without).find("USING INDEX"), std::string::npos) << plan(*without);
      }
    }
  }
}

// The prefilter must never change an answer: every indexed field of every
// collection is filled with values of every kind, and every value (as JSON
// and as its text form) is looked up with and without the prefilter.
TEST_F(QueryTest, PrefilterKeepsExactlyTheSameRecords) {
  // The values sit next to near twins that a text column could confuse: 5, 5.0 and "5"; true, 1
  // and "1"; an array and the text that spells it; two spellings of the same accented letter.
  // 12345678901234567890 lies beyond the signed 64-bit range.
  const std::vector<std::string> values = {
      R"("sold")", R"("5")",     "5",        "5.0",     "1",          "1.0",        "true",     "false", R"("true")",
      R"("1")",    R"("1.0")",   "null",     "0",       "-0",         R"("0")",     R"("")",    "1e2",   R"("100")",
      R"("é")",    R"("\u00e9")", R"({"x":1})", "[1,2]",  R"("[1,2]")", R"("{\"x\":1}")", R"([])", R"({})",
      "12345678901234567890", R"("12345678901234567890")", "0.1", R"(" sold")", R"("Sold")"};
  // Runs on across collections, so the ids stay unique and the voided records fall on different
  // values. There are 32 documents per collection: the first one voids value 0, the second starts
  // at n = 32 and first voids value 3.
  int n = 0;
  for (const auto& c : Collections()) {
    if (c.indexed.empty()) continue;
    for (size_t i = 0; i <= values.size(); ++i) {
      std::string doc = "{\"id\":\"r" + std::to_string(n) + "\"";
      if (i < values.size()) {
        // Puts the same value in all indexed fields of the collection, so one document serves the
        // probes of each field.
        for (auto f : c.indexed) doc += ",\"" + std::string(f) + "\":" + values[i];
      }
      doc += "}";  // i == values.size(): the fields are missing
      Put(c.name, "r" + std::to_string(n), doc, (n % 5 == 0) ? std::optional<int64_t>(1) : std::nullopt);
      ++n;
    }
  }
  // The second half holds the text form of each value, so the stored number 5 is looked up both as
  // 5 and as "5".
  std::vector<std::string> probes = values;
  for (const auto& v : values) probes.push_back(StringJSON(JsString(v)));
  size_t matched = 0;
  for (const auto& c : Collections()) {
    for (auto f : c.indexed) {
      const std::string field(f);
      for (size_t i = 0; i < probes.size(); ++i) {
        const std::string& p = probes[i];
        // Picks a second value from elsewhere in the list: probe 0, "sold", is paired with probe
        // 3, 5.0. With the 62 probes here the formula never lands on i itself.
        const std::string& q2 = probes[(i * 7 + 3) % probes.size()];
        for (const std::string& q : {R"({"eq":{")" + field + R"(":)" + p + "}}",
                                     R"({"in":{")" + field + R"(":[)" + p + "]}}",
                                     R"({"in":{")" + field + R"(":[)" + p + "," + q2 + R"(,null]},"includeVoided":1})"}) {
          SCOPED_TRACE(std::string(c.name) + " " + q);
          auto with = BuildList(c, q, true);
          auto without = BuildList(c, q, false);
          ASSERT_TRUE(with.ok() && without.ok());
          // Guards the test itself: if both builds gave the same SQL, comparing their answers
          // would prove nothing.
          ASSERT_NE(with->sql, without->sql);
          const auto a = Run(*with), b = Run(*without);
          EXPECT_EQ(a, b);
          // Counts the documents found without the prefilter, the side that serves as the
          // reference.
          matched += b.size();
        }
        // Sorted lists: by id the order is total; by the filtered field
        // itself ties may come in any order, so compare the keys.
        const std::string pair = R"({"in":{")" + field + R"(":[)" + p + "," + q2 + "]},";
        {
          const std::string q = pair + R"("sort":["id","desc"]})";
          SCOPED_TRACE(std::string(c.name) + " " + q);
          EXPECT_EQ(RunInOrder(*BuildList(c, q, true)), RunInOrder(*BuildList(c, q, false)));
        }
        {
          const std::string q = pair + R"("sort":")" + field + R"("})";
          SCOPED_TRACE(std::string(c.name) + " " + q);
          auto keys = [&](const std::vector<std::string>& docs) {
            std::vector<std::string> out;
            for (const auto& d : docs) out.push_back(std::string(Field(d, field).value_or("<missing>")));
            return out;
          };
          EXPECT_EQ(keys(RunInOrder(*BuildList(c, q, true))), keys(RunInOrder(*BuildList(c, q, false))));
        }
      }
    }
  }
  EXPECT_GT(matched, 0u);  // the fixture really exercises matches, not only empty answers
}

// Covers reads by id, where the id is an argument in JSON text that may be missing, of another
// kind or impossible to bind.
TEST_F(QueryTest, GetAndGetMany) {
  // The row's id is the text "5" while the document holds the number 5, so the cases below show a
  // numeric argument finding a text key.
  Put("customers", "5", R"({"id":5,"name":"n"})");
  struct Case {
    Arg coll;
    Arg id;
    std::string want;  // answer or error
    bool ok;
  };
  // An id that is missing, null or unknown answers "null" and is not an error. An object or an
  // array as id is an error.
  const std::vector<Case> gets = {
      {J("units"), J("u1"), R"({"id":"u1","status":"sold","qty":"5","name":"b","items":[{"id":"x"}]})", true},
      {J("units"), J("nope"), "null", true},
      {J("units"), std::nullopt, "null", true},
      {J("units"), "null", "null", true},
      {J("customers"), "5", R"({"id":5,"name":"n"})", true},  // whole number finds its decimal text
      {J("customers"), "5.0", R"({"id":5,"name":"n"})", true},
      {J("units"), R"({"id":"u1"})", std::string(kCannotBind), false},
      {J("units"), R"(["u1"])", std::string(kCannotBind), false},
      {J("nope"), J("u1"), "UNKNOWN_COLLECTION:nope", false},
  };
  for (const auto& c : gets) {
    SCOPED_TRACE(c.id.value_or("<missing>"));
    auto got = store->Get(R(c.coll), R(c.id));
    ASSERT_EQ(got.ok(), c.ok) << got.message();
    // `want` holds either the answer or the error message. The ASSERT above has already
    // established which of the two `got` carries.
    EXPECT_EQ(c.ok ? *got : got.message(), c.want);
  }

  struct ManyCase {
    Arg coll;
    Arg ids;
    std::vector<std::string> want;
    std::string error;
  };
  // u1 is asked for twice and answered once, since IN selects a row at most once, and the unknown
  // "zz" leaves no gap or null in the answer.
  const std::vector<ManyCase> many = {
      {J("units"), R"(["u1","u2","u1","zz"])", {"u1", "u2"}, ""},
      {J("units"), R"(["u8"])", {"u8"}, ""},  // voided records are read too
      {J("Nope"), "[]", {}, ""},              // no ids: answered before the collection check
      {J("Nope"), std::nullopt, {}, ""},
      {J("units"), R"("u1")", {}, ""},  // not an array: no ids
      {J("units"), R"({"0":"u1"})", {}, ""},
      {J("Nope"), R"(["u1"])", {}, "UNKNOWN_COLLECTION:Nope"},
      {J("units"), R"(["u1",{"a":1}])", {}, std::string(kCannotBind)},
  };
  for (const auto& c : many) {
    SCOPED_TRACE(c.ids.value_or("<missing>"));
    auto got = store->GetMany(R(c.coll), R(c.ids));
    if (!c.error.empty()) {
      EXPECT_EQ(got.message(), c.error);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.message();
    EXPECT_EQ(Sorted(Ids(*got)), c.want);
  }

  // At the connection's parameter limit the list is answered; past it the
  // answer is SQLite's own refusal, and a malformed list is still empty.
  const int limit = sqlite3_limit(store->db(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
  // Builds a list of n ids followed by `tail`, of which only u1 exists: ids(3, "]") is
  // ["u1","x1","x2"]. A tail of ",]" makes the text malformed after its last id.
  auto ids = [](int n, std::string_view tail) {
    std::string text = "[\"u1\"";
    for (int i = 1; i < n; ++i) text += ",\"x" + std::to_string(i) + "\"";
    return text + std::string(tail);
  };
  auto at_limit = store->GetMany(J("units"), ids(limit, "]"));
  ASSERT_TRUE(at_limit.ok()) << at_limit.message();
  EXPECT_EQ(Ids(*at_limit), std::vector<std::string>{"u1"});
  EXPECT_EQ(store->GetMany(J("units"), ids(limit + 1, "]")).message(), "too many SQL variables");
  // With both faults present the collection error wins, because GetMany checks the name before it
  // reports the excess.
  EXPECT_EQ(store->GetMany(J("Nope"), ids(limit + 1, "]")).message(), "UNKNOWN_COLLECTION:Nope");
  // The flaw sits behind the last id, past the limit, so the list has to be scanned to its end
  // before the excess may be reported; stopping at the limit would give the wrong answer here.
  auto malformed = store->GetMany(J("units"), ids(limit + 1, ",]"));
  ASSERT_TRUE(malformed.ok());
  EXPECT_EQ(*malformed, "[]");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// AddressSanitizer reserves a vast range of address space, so the cap set by the next test could
// not work under it. Clang reports the sanitizer through __has_feature, GCC through
// __SANITIZE_ADDRESS__.
#define KV_UNDER_ASAN 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(KV_UNDER_ASAN)
// A list of millions of ids is refused without keeping them or building the
// statement: in a child whose memory is capped at 32 MB above what it uses
// with the list in hand, the refusal is still the answer.
TEST_F(QueryTest, HugeGetManyIsRefusedWithinLittleMemory) {
  // The text is about 32 MB and exists before the fork, so it is not charged to the allowance.
  // Keeping a 16-byte view per id would take 48 MB on a 64-bit build, which is over the cap.
  std::string huge = "[";
  for (int i = 0; i < 3'000'000; ++i) huge += (i ? ",\"x" : "\"x") + std::to_string(i) + "\"";
  huge += "]";
  // The cap applies to a whole process and lowers the hard limit too, so it is set in a child and
  // the test runner keeps its own memory.
  const pid_t pid = fork();
  if (pid == 0) {
    // The address space in use now (from /proc), plus the allowance.
    long pages = 0;
    // The first number in statm is the total size of the process in pages, the same quantity that
    // RLIMIT_AS limits.
    if (FILE* f = fopen("/proc/self/statm", "r")) {
      if (fscanf(f, "%ld", &pages) != 1) pages = 0;
      fclose(f);
    }
    const rlim_t cap = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (32u << 20);
    struct rlimit lim{cap, cap};
    // The child leaves through _exit, so it never returns into the test framework or runs exit
    // handlers inherited from the parent. Code 3 means the cap could not be set, 1 a wrong answer,
    // 4 an exception.
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
    try {
      auto got = store->GetMany(J("units"), huge);
      _exit(!got.ok() && got.message() == "too many SQL variables" ? 0 : 1);
    } catch (...) {
      _exit(4);  // out of memory: the list was kept or the statement built
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal fails too, not just one with a nonzero code. The printed status is
  // the raw wait value, in which exit code 1 shows as 256 on Linux.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}
#endif

// Count answers its number as text: "0" for a known collection with no rows, and an error for a
// name that is not a collection.
TEST_F(QueryTest, CountIsEmptyAndGetDoc) {
  auto count = store->Count(J("units"));
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, "13");  // u8 is voided
  EXPECT_EQ(store->Count(J("models")).value(), "0");
  // The argument is the JSON number 3, not a quoted name; the error quotes its text.
  EXPECT_EQ(store->Count("3").message(), "UNKNOWN_COLLECTION:3");
  EXPECT_EQ(store->IsEmpty().value(), "false");

  // GetDoc takes the plain collection name and turns it into JSON itself, while the id is still
  // passed as JSON.
  auto doc = store->GetDoc("units", J("u2"));
  ASSERT_TRUE(doc.ok() && doc->has_value());
  EXPECT_EQ((*doc)->MarshalJSON(), R"({"id":"u2","status":"stock","qty":5,"name":"a"})");
  // An unknown id gives a successful result without a document, so callers have to check both
  // levels.
  auto missing = store->GetDoc("units", J("zz"));
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
}

using EmptyTest = testing::StoreFixture;

// IsEmpty goes through the tables of Collections() only, so rows in `kv` and `sync_outbox` leave
// the store empty.
TEST_F(EmptyTest, IsEmptyCountsVoidedRowsButNotKeyValueData) {
  EXPECT_EQ(store->IsEmpty().value(), "true");
  ASSERT_TRUE(store->Exec("INSERT INTO kv (key, value) VALUES ('k', '1')").ok());
  ASSERT_TRUE(store->Exec("INSERT INTO sync_outbox (coll, id, doc, at) VALUES ('units', 'u', '{}', 1)").ok());
  EXPECT_EQ(store->IsEmpty().value(), "true");
  // With the row in the last collection, IsEmpty has to pass all the earlier empty ones before it
  // answers "false"; a loop that stopped early would fail here.
  Put("supplierLists", "s1", "{}", 5);  // the last collection, voided
  EXPECT_EQ(store->IsEmpty().value(), "false");
  // The same voided row makes the store non-empty and yet counts as 0, because Count filters on
  // voided_at and IsEmpty does not.
  EXPECT_EQ(store->Count(J("supplierLists")).value(), "0");
}

}  // namespace
}  // namespace kestrova
