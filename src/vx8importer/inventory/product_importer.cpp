#include "vx8importer/inventory/product_importer.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/mongodb/unreachable.h"
#include "commons/fsutil/folder.h"
#include "commons/fsutil/line_scanner.h"
#include "commons/fsutil/system_error.h"
#include "commons/pathutil/path.h"
#include "commons/strutil/ascii.h"
#include "commons/strutil/utf8.h"
#include "logger/logger.h"

namespace vx8importer {
namespace {

// The words that differ between the two inventory files.
struct InventoryFile {
  std::string_view file_name;
  std::string_view subject;      // "Instance file does not exist, ..."
  std::string_view skipping;     // "Skipping instance import"
  std::string_view context;      // "import instances: ..."
  std::string_view completed;    // "Importing instances completed"
  std::string_view record_kind;  // "productType is required in instance: ..."
  RecordKind kind;
};

constexpr InventoryFile kInstanceFile{"instance.json", "Instance", "Skipping instance import", "import instances",
                                      "Importing instances completed", "instance", RecordKind::kInstance};
constexpr InventoryFile kGroupFile{"group.json", "Group", "Skipping group import", "import groups",
                                   "Importing groups completed", "group", RecordKind::kGroup};

const InventoryFile& FileOf(RecordKind kind) { return kind == RecordKind::kInstance ? kInstanceFile : kGroupFile; }

// Product importers read their records regardless of letter case, so every
// spelling of the access key is the access key and stays out of the log.
bool IsAccessKey(std::string_view key) { return strutil::EqualFoldASCII(key, "apiKey"); }

std::string FormatWithoutAccessKey(const InventoryRecord& record) {
  InventoryRecord shown = InventoryRecord::object();
  for (const auto& [key, value] : record.items()) {
    if (!IsAccessKey(key)) shown[key] = value;
  }
  return FormatInventoryRecord(shown);
}

// A missing or unexaminable file is skipped; a file that is there is streamed.
Status ImportInventoryFile(ProductsImporter& importer, const InventoryFile& file,
                           const ProductsImporter::RecordHandler& handler) {
  const std::string path = pathutil::JoinPath({importer.data_path(), file.file_name});
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    logger::Info(fmt::format("{} file does not exist, error: {}", file.subject,
                             fsutil::SystemError("stat", path, errno).message()));
    logger::Info(file.skipping);
    return {};
  }
  if (auto processed = importer.Process(path, file.kind, handler); !processed) {
    return FailWrap(file.context, processed.error());
  }
  logger::Info(file.completed);
  return {};
}

}  // namespace

ProductsImporter::ProductsImporter(std::string_view root, ProgressMeter progress)
    : data_path_(pathutil::JoinPath({root, "data"})),
      vpack_path_(pathutil::JoinPath({root, "vpack"})),
      progress_(std::move(progress)) {}

ProductsImporter NewProductsImporter(std::string_view root) { return ProductsImporter(root); }

void ProductsImporter::RegisterImporter(std::string product_type, std::unique_ptr<ProductImporter> importer) {
  product_importers_.insert_or_assign(std::move(product_type), std::move(importer));
}

Status ProductsImporter::Import() {
  logger::Info("Start importing instances");
  if (auto imported = ImportInstances(); !imported) return FailWrap("import instances", imported.error());
  logger::Info("Start importing groups");
  if (auto imported = ImportGroups(); !imported) return FailWrap("import groups", imported.error());
  logger::Info("Start importing vpack");
  if (auto imported = ImportVpack(); !imported) return FailWrap("import vpack", imported.error());
  return {};
}

Status ProductsImporter::ImportInstances() {
  return ImportInventoryFile(*this, kInstanceFile, [this](const InventoryRecord& record) {
    return ImportInstance(record);
  });
}

Status ProductsImporter::ImportGroups() {
  return ImportInventoryFile(*this, kGroupFile, [this](const InventoryRecord& record) {
    return ImportGroup(record);
  });
}

Status ProductsImporter::Process(const std::string& path, RecordKind kind, const RecordHandler& handler) {
  auto scanner = fsutil::LineScanner::Open(path, kInventoryLineLimit);
  if (!scanner) return Fail(scanner.error());
  progress_.StartFile(path);
  for (;;) {
    auto line = scanner->Next();
    if (!line) return Fail(line.error());
    if (!line->has_value()) return {};
    if ((*line)->empty()) continue;
    progress_.RecordDone();
    auto record = DecodeInventoryRecord(**line);
    if (!record) {
      logger::Error(fmt::format("Failed to unmarshal JSON, error: {}", record.error().message()));
      tally_.CountUnreadable(kind);
      continue;
    }
    if (auto handled = handler(*record); !handled) {
      logger::Error(fmt::format("Failed to process JSON, error: {}", handled.error().message()));
      if (auto answering = CheckStoreAfter(handled.error()); !answering) return answering;
    }
  }
}

Status ProductsImporter::CheckStoreAfter(const errors::Error& failure) const {
  if (!store_check_ || !errors::Is(failure, mongodb::ErrUnreachable)) return {};
  Status answered = store_check_();
  if (answered) return {};
  logger::Error(fmt::format("Store does not answer, ending the import, error: {}", answered.error().message()));
  return Fail(failure);
}

Result<RecordOutcome> ProductsImporter::ImportInstance(const InventoryRecord& record) {
  return DispatchRecord(record, RecordKind::kInstance, &ProductImporter::ImportInstance);
}

Result<RecordOutcome> ProductsImporter::ImportGroup(const InventoryRecord& record) {
  return DispatchRecord(record, RecordKind::kGroup, &ProductImporter::ImportGroup);
}

Result<RecordOutcome> ProductsImporter::DispatchRecord(
    const InventoryRecord& record, RecordKind kind,
    Result<RecordOutcome> (ProductImporter::*import)(const InventoryRecord&)) {
  const std::string_view kind_name = FileOf(kind).record_kind;
  const auto product_type = record.find("productType");
  if (product_type == record.end() || !product_type->is_string()) {
    tally_.CountUnreadable(kind);
    return Fail(fmt::format("productType is required in {}: {}", kind_name, FormatWithoutAccessKey(record)));
  }
  const std::string& type = product_type->get_ref<const std::string&>();
  const auto importer = product_importers_.find(type);
  if (importer == product_importers_.end()) {
    logger::Info(fmt::format("No {} importer implementation found for product type: {}", kind_name, type));
    tally_.CountWithoutImporter(kind);
    return RecordOutcome::kNoImporter;
  }
  Result<RecordOutcome> outcome = ((*importer->second).*import)(record);
  tally_.CountRecord(kind, type, outcome);
  return outcome;
}

Status ProductsImporter::ImportVpack() {
  struct stat status {};
  if (::stat(vpack_path_.c_str(), &status) != 0 && errno == ENOENT) {
    logger::Info(fmt::format("Vpack path does not exist, error: {}",
                             fsutil::SystemError("stat", vpack_path_, errno).message()));
    logger::Info("Skipping vpack import");
    return {};
  }
  auto entries = fsutil::ListFolder(vpack_path_);
  if (!entries) return FailWrap("read vpack path", entries.error());
  for (const fsutil::FolderEntry& entry : *entries) {
    if (!entry.is_folder) continue;
    // Folders are named after their product, in any letter case.
    const std::string product_type = strutil::ToUpperUtf8(entry.name);
    const auto importer = product_importers_.find(product_type);
    if (importer == product_importers_.end()) {
      logger::Warn(fmt::format("No vpack importer implementation found for product type: {}", product_type));
      continue;
    }
    Result<VpackOutcome> imported =
        importer->second->ImportVpack(pathutil::JoinPath({vpack_path_, entry.name}), progress_);
    tally_.CountVpack(product_type, imported);
    if (!imported) {
      logger::Error(fmt::format("Failed to import vpack for product type: {}, error: {}", product_type,
                                imported.error().message()));
    } else {
      logger::Info(fmt::format("Successfully imported all vpacks for product type: {}", product_type));
    }
  }
  logger::Info("Importing vpack completed");
  return {};
}

}  // namespace vx8importer
