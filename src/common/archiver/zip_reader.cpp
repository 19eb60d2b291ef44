#include "common/archiver/zip_reader.h"

#include <fmt/format.h>

#include "common/archiver/entry_layout.h"
#include "common/archiver/errors.h"
#include "common/archiver/little_endian.h"

namespace archiver {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
// Compressed data is read from the archive in blocks of this size.
constexpr std::size_t kReadBlockSize = 1024 * 1024;

std::string Where(std::size_t index, const CentralRecord& record) {
  return fmt::format("entry {} at offset {}", index, record.local_header_offset);
}

errors::Error Damaged(std::size_t index, const CentralRecord& record, std::string_view what) {
  return errors::Wrap(fmt::format("zip: {}: {}", Where(index, record), what), ErrFormat);
}

}  // namespace

ZipReader::ZipReader(ArchiveFile file, std::string password, std::vector<CentralRecord> records,
                     std::vector<std::uint64_t> entry_ends)
    : file_(std::make_unique<ArchiveFile>(std::move(file))),
      password_(std::move(password)),
      records_(std::move(records)),
      entry_ends_(std::move(entry_ends)),
      buffer_(std::make_unique_for_overwrite<char[]>(kReadBlockSize)) {}

Result<ZipReader> ZipReader::Open(const std::string& path, std::string password) {
  auto file = ArchiveFile::Open(path);
  if (!file) return Fail(file.error());
  auto records = ReadCentralDirectory(*file);
  if (!records) return Fail(records.error());
  auto ends = EntryEnds(*records, file->size());
  if (!ends) return Fail(ends.error());
  return ZipReader(std::move(*file), std::move(password), std::move(*records), std::move(*ends));
}

Result<std::optional<ZipEntry>> ZipReader::Next() {
  content_.reset();
  if (next_ == records_.size()) return std::nullopt;
  const std::size_t index = next_++;
  const CentralRecord& record = records_[index];
  if (!record.coding) return Fail(record.coding.error());

  // The local header repeats the coding; one that says otherwise than the
  // central record marks a damaged or crafted archive.
  auto header = file_->ReadBytes(record.local_header_offset, kLocalHeaderSize);
  if (!header || Le32(*header, 0) != kLocalHeaderSignature) return Fail(ErrFormat);
  const std::uint64_t extra_offset = record.local_header_offset + kLocalHeaderSize + Le16(*header, 26);
  auto extra = file_->ReadBytes(extra_offset, Le16(*header, 28));
  if (!extra) return Fail(ErrFormat);
  auto local_coding = ReadEntryCoding(Le16(*header, 6), Le16(*header, 8), *extra);
  if (!local_coding) return Fail(local_coding.error());
  if (*local_coding != *record.coding) {
    return Fail(Damaged(index, record, "the local header's coding differs from the central record's"));
  }
  const std::uint64_t data_offset = extra_offset + extra->size();
  if (!file_->Holds(data_offset, record.compressed_size)) {
    return Fail(Damaged(index, record, "the entry's data runs past the end of the archive"));
  }
  if (data_offset > entry_ends_[index] || record.compressed_size > entry_ends_[index] - data_offset) {
    return Fail(ErrOverlappingEntries);
  }

  ZipEntry entry{.name = record.name, .type = record.is_folder ? EntryType::kFolder : EntryType::kFile};
  if (entry.type == EntryType::kFile) {
    if (auto opened = OpenContent(index, *record.coding, data_offset); !opened) return Fail(opened.error());
  }
  return entry;
}

Status ZipReader::OpenContent(std::size_t index, const EntryCoding& coding, std::uint64_t data_offset) {
  const CentralRecord& record = records_[index];
  ContentChecks checks{.crc32 = record.crc32, .size = record.uncompressed_size, .where = Where(index, record)};
  std::uint64_t data_size = record.compressed_size;
  std::optional<WinZipAesDecryptor> aes;
  if (coding.aes) {
    // Salt and password verifier first, the authentication code last.
    const std::size_t header_size = WinZipAesDecryptor::SaltSize(coding.aes->strength) + WinZipAesDecryptor::kVerifierSize;
    // Also keeps the subtraction from data_size below from wrapping around.
    if (data_size < header_size + WinZipAesDecryptor::kAuthCodeSize) {
      return Fail(Damaged(index, record, "the entry's data is too short for its encryption header"));
    }
    auto header = file_->ReadBytes(data_offset, header_size);
    if (!header) return Fail(header.error());
    auto decryptor = WinZipAesDecryptor::Open(password_, coding.aes->strength, *header);
    if (!decryptor) return Fail(decryptor.error());
    aes.emplace(std::move(*decryptor));
    data_offset += header_size;
    // At strength 3 the header is 16 + 2 = 18 bytes, so 128 stored bytes leave 100 of ciphertext,
    // and the code sits 118 bytes after the original data offset.
    data_size -= header_size + WinZipAesDecryptor::kAuthCodeSize;
    checks.auth_code_offset = data_offset + data_size;
    // With no CRC to compare, the authentication code is left to vouch for the content.
    if (!coding.aes->has_crc) checks.crc32.reset();
  }
  std::optional<Inflater> inflater;
  if (coding.compression == Compression::kDeflated) {
    auto made = Inflater::New();
    if (!made) return Fail(made.error());
    inflater.emplace(std::move(*made));
  }
  // An empty aes means the entry is not encrypted, an empty inflater that it is not deflated.
  content_.emplace(*file_, EntryData(*file_, data_offset, data_size, {buffer_.get(), kReadBlockSize}), std::move(aes),
                   std::move(inflater), std::move(checks));
  return {};
}

Result<std::size_t> ZipReader::Read(std::span<char> buffer) {
  if (!content_) return 0;
  return content_->Read(buffer);
}

}  // namespace archiver
