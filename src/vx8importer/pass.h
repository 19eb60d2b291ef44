#pragma once

// Whether an importer writes. Importers built for a preview (the run's
// -dryRun) read, convert and ask the same existence checks as an import,
// and stop before their first write, answering what the import would have
// done. One switch for the settings and the product importers alike.

namespace vx8importer {

enum class Pass { kImport, kPreview };

}  // namespace vx8importer
