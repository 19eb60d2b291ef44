#pragma once

// The mobile registration codes of the target's accounts ("mobile_regcodes"
// in "qel").

#include <optional>
#include <string_view>

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/stored_comparison.h"
#include "errors/error.h"
#include "vx8importer/settings/vx10_settings_documents.h"

namespace vx8importer {

// "RegCode" here, "Regcode" in the document's and the importer's names: each
// is the established name of its type, though all three are about the code.
class VX10RegCodeRepository {
 public:
  explicit VX10RegCodeRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // The account's registration-code document, or none; a blank account
  // identifier finds none without asking the server.
  Result<std::optional<VX10RegcodeDocument>> FindByAccountID(std::string_view account_id) const;

  // Writes the document's code into the stored document with its `_id`; the
  // creation time stays. Writes nothing when the account or the code is
  // blank, and never creates a document.
  Status Update(const VX10RegcodeDocument& doc) const;
  // How the stored document compares with what Update writes into it.
  Result<mongodb::StoredComparison> CompareUpdate(const VX10RegcodeDocument& doc) const;

 private:
  mongodb::CollectionHandle coll_;
};

VX10RegCodeRepository newVX10RegCodeRepository(const mongodb::Client& client);

}  // namespace vx8importer
