#pragma once

// Whether an importer writes. Only an importer built for an import does.
// Importers built for a preview (the run's -dryRun) read, convert and ask
// the same existence checks as an import, and stop before their first
// write, answering what the import would have done. Importers built for a
// verification (-verify) read and convert the same way and compare what
// they would write with what the target holds. One switch for the settings
// and the product importers alike.

namespace vx8importer {

enum class Pass { kImport, kPreview, kVerify };

}  // namespace vx8importer
