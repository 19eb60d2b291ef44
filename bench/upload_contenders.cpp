/*
 * Runs one contender over a whole file set as a measured child process and reports its cost, or an
 * error if the run fails. Inputs are prepared first, as a tab-separated list or a curl
 * configuration, so writing them stays outside the measurement. For the tool's own uploader the
 * program starts itself again with a marker argument, and the child half at the end of the file
 * reads that list and uploads file by file. Both halves share the marker and the order of the
 * arguments, so they have to change together.
 */
#include "upload_contenders.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/awss3/client.h"
#include "common/awss3/input_file.h"
#include "common/awss3/uploader.h"

namespace bench {
namespace {

constexpr const char* kChildFlag = "--uploader-child";

std::string Boto3Script() { return std::string(VX8_SOURCE_DIR) + "/bench/upload_boto3.py"; }

// A value for curl's configuration file: quoted, with \ and " escaped.
std::string CurlQuoted(const std::string& text) {
  // For example, a"b\c becomes "a\"b\\c", with the outer quotes included.
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Every key is plain ASCII with "/" separators; the rest is encoded as the
// uploader encodes it.
std::string ObjectUrl(const UploadTarget& target, const std::string& key) {
  std::string url = target.endpoint + "/" + target.bucket + "/";
  // Encoding goes character by character so that "/" can be passed through; encoded, it would no
  // longer separate the parts of the key.
  for (char c : key) url += c == '/' ? std::string("/") : awss3::UriEncode(std::string(1, c));
  return url;
}

// curl reads the secret from this file (mode 0600), never from its command line.
Status WriteCurlConfig(const UploadTarget& target, const UploadSet& set, const std::string& prefix,
                       const std::string& file) {
  // Opening creates the file, which chmod needs, and the mode is set before the credentials are
  // written below.
  std::ofstream out(file, std::ios::trunc);
  ::chmod(file.c_str(), 0600);
  out << "silent\nshow-error\n"
      << "aws-sigv4 = " << CurlQuoted("aws:amz:" + target.region + ":s3") << '\n'
      << "user = " << CurlQuoted(target.access_key_id + ":" + target.secret_access_key) << '\n'
      // The body streams from disk as it is sent, so its digest is not known beforehand.
      << "header = \"x-amz-content-sha256: UNSIGNED-PAYLOAD\"\n"
      << "write-out = \"%{http_code}\\n\"\n";
  // curl pairs the upload-file, url and output entries in order, while the options above apply to
  // all transfers. Answer bodies go to /dev/null, so stdout holds just one status line per
  // transfer for CheckCurlAnswers.
  for (const UploadFile& upload : set.files) {
    out << "upload-file = " << CurlQuoted(upload.path) << '\n'
        << "url = " << CurlQuoted(ObjectUrl(target, prefix + upload.key)) << '\n'
        << "output = \"/dev/null\"\n";
  }
  // A failed open or write leaves the stream in a failed state, so this one check covers
  // everything above.
  if (!out.flush()) return Fail("write " + file + ": failed");
  return {};
}

// curl's exit status tells only of the last transfer; every answer must be 200.
Status CheckCurlAnswers(const std::string& stdout_file, std::size_t expected) {
  std::ifstream in(stdout_file);
  std::size_t ok = 0, seen = 0;
  for (std::string line; std::getline(in, line); ++seen) ok += line == "200";
  if (seen != expected || ok != expected) {
    return Fail("curl: " + std::to_string(ok) + " of " + std::to_string(expected) + " uploads answered 200");
  }
  return {};
}

}  // namespace

std::string ContenderName(Contender contender) {
  switch (contender) {
    case Contender::kUploader: return "vx8importer";
    case Contender::kBoto3: return "boto3";
    case Contender::kCurl: return "curl -T";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

Result<ProcessCost> RunContender(Contender contender, const UploadTarget& target, const UploadSet& set,
                                 const std::string& work_dir) {
  const std::string tag = contender == Contender::kUploader ? "vx8" : contender == Contender::kBoto3 ? "boto3" : "curl";
  const std::string base = work_dir + "/" + tag + "-" + set.name;
  // The tag keeps contenders from overwriting each other's objects. Repeated runs use the same
  // keys and work files, so they replace those of the previous round.
  const std::string prefix = "bench/" + tag + "/";
  ProcessRun run{{}, {}, base + ".out", base + ".err"};
  const std::vector<std::pair<std::string, std::string>> credentials = {
      {"AWS_ACCESS_KEY_ID", target.access_key_id}, {"AWS_SECRET_ACCESS_KEY", target.secret_access_key}};
  switch (contender) {
    case Contender::kUploader:
      if (auto listed = WriteUploadList(set, prefix, base + ".list"); !listed) return Fail(listed.error());
      // RunUploaderChild reads these by position: the flag is args[0], the list file args[4], and
      // the three numbers args[5] to args[7].
      run.argv = {SelfPath(),
                  kChildFlag,
                  target.endpoint,
                  target.bucket,
                  target.region,
                  base + ".list",
                  std::to_string(target.uploader_options.multipart_threshold),
                  std::to_string(target.uploader_options.part_size),
                  std::to_string(target.uploader_options.parts_in_flight)};
      // Credentials travel in the environment, which keeps them out of the argument list.
      run.env = credentials;
      break;
    case Contender::kBoto3:
      if (auto listed = WriteUploadList(set, prefix, base + ".list"); !listed) return Fail(listed.error());
      run.argv = {"python3", Boto3Script(), target.endpoint, target.bucket, target.region, base + ".list"};
      run.env = credentials;
      break;
    case Contender::kCurl:
      if (auto written = WriteCurlConfig(target, set, prefix, base + ".curlrc"); !written) return Fail(written.error());
      run.argv = {"curl", "--config", base + ".curlrc"};
      break;
  }
  auto cost = RunMeasured(run);
  if (!cost) return Fail(cost.error());
  if (contender == Contender::kCurl) {
    if (auto checked = CheckCurlAnswers(run.stdout_file, set.files.size()); !checked) return Fail(checked.error());
  }
  return cost;
}

bool IsUploaderChild(const std::vector<std::string>& args) { return !args.empty() && args[0] == kChildFlag; }

int RunUploaderChild(const std::vector<std::string>& args) {
  // The flag itself plus seven values. Status 2 means wrong usage, 1 a failed setup or upload.
  if (args.size() != 8) {
    std::fprintf(stderr, "usage: %s ENDPOINT BUCKET REGION LIST THRESHOLD PART_SIZE PARTS_IN_FLIGHT\n", kChildFlag);
    return 2;
  }
  const std::string& bucket = args[2];
  const char* key_id = std::getenv("AWS_ACCESS_KEY_ID");
  const char* secret = std::getenv("AWS_SECRET_ACCESS_KEY");
  // getenv returns null for an unset variable, and a std::string must not be built from null,
  // hence the empty fallback.
  auto client = awss3::NewAWSS3Client(args[1], key_id ? key_id : "", secret ? secret : "", args[3]);
  if (!client) {
    std::fprintf(stderr, "%s\n", client.error().message().c_str());
    return 1;
  }
  // One uploader for every file, as the vpack import keeps one per product.
  const awss3::Uploader uploader(*client, {.multipart_threshold = std::stoull(args[5]),
                                           .part_size = std::stoull(args[6]),
                                           .parts_in_flight = std::stoull(args[7])});
  std::ifstream list(args[4]);
  for (std::string line; std::getline(list, line);) {
    // The path is what precedes the first tab, the key all that follows, already carrying the
    // contender's prefix.
    const auto tab = line.find('\t');
    auto file = awss3::InputFile::Open(line.substr(0, tab));
    if (!file) {
      std::fprintf(stderr, "%s\n", file.error().message().c_str());
      return 1;
    }
    // The first failure ends the child with status 1, and the remaining files are not tried.
    if (auto uploaded = uploader.Upload(bucket, line.substr(tab + 1), *file); !uploaded) {
      std::fprintf(stderr, "%s\n", uploaded.error().message().c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace bench
