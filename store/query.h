// Building the list statement. Kept apart from Store::List so tests and
// benchmarks can compare the statement with and without the index prefilter.
#pragma once

#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "store/jsvalue.h"

namespace kestrova {

struct CollectionInfo;

struct ListStatement {
  // True when an `in` member already decided that nothing matches: no
  // statement is to be run and the answer is [].
  bool empty = false;
  std::string sql;
  // Raw JSON texts of the parameters in placeholder order ("?" and the
  // prefilter's "?N" reusing them), each bound with BindString; nullopt is a
  // missing value.
  std::vector<std::optional<std::string>> params;
};

// Builds the list statement of `collection` (already checked) for `query`.
//
// With `prefilter`, every `eq`/`in` member on one of the collection's indexed
// fields also gets the same condition on its generated column, numbered to
// reuse the exact condition's parameters, so SQLite can read the "ix_"
// index:
//   json_extract(doc, '$.status') = ? AND f_status = ?2
//     AND json_type(doc, '$.status') IN ('text','array','object')
// Why the last term: once the index is in use, SQLite replaces every
// json_extract(doc, '$.status') of the statement with the indexed column,
// whose TEXT affinity turns a stored number 5 into "5" and true into "1". The
// exact condition compares with a bound text, so without the substitution it
// only ever holds for a JSON string (its decoded text) or an array/object
// (its JSON text); for exactly those kinds the column holds the same text.
// The json_type term (never substituted) restores that, so the answer is the
// same as without the prefilter whichever way SQLite evaluates it. The sort
// key is unaffected: every row left has a text value, equal either way.
Result<ListStatement> BuildList(const CollectionInfo& collection, Raw query, bool prefilter = true);

}  // namespace kestrova
