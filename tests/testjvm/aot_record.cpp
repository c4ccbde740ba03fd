#include "aot_record.h"

#include <cstdio>
#include <string_view>

#include "jvm_state.h"
#include "module_io.h"

namespace lumora::testjvm {
namespace {

constexpr std::string_view kRecordMode = "-XX:AOTMode=record";
constexpr std::string_view kConfigurationOption = "-XX:AOTConfiguration=";
constexpr std::size_t kHeaderSize = 984;
constexpr std::size_t kRegionOffset = 4096;  // one page in, as HotSpot puts it
constexpr std::size_t kRegionSize = 64;

void put(std::string& bytes, std::size_t at, unsigned long long value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A configuration as HotSpot 25 lays it out: magic, layout 19, the header's size, and the first
// region's place and size in its record.
std::string configurationBytes() {
  std::string bytes(kRegionOffset + kRegionSize, '\x5a');
  std::fill(bytes.begin(), bytes.begin() + kRegionOffset, '\0');
  put(bytes, 0, 0xcafea07c, 4);
  put(bytes, 8, 19, 4);
  put(bytes, 12, kHeaderSize, 4);
  put(bytes, 24 + 24, kRegionOffset, 8);
  put(bytes, 24 + 40, kRegionSize, 8);
  return bytes;
}

}  // namespace

std::string aotConfigurationToRecord(const jni::JavaVMInitArgs& args) {
  bool record = false;
  std::string file;
  for (jni::jint i = 0; i < args.nOptions; ++i) {
    const char* text = args.options[i].optionString;
    if (text == nullptr) continue;
    const std::string_view option(text);
    if (option == kRecordMode) record = true;
    if (option.starts_with(kConfigurationOption)) file = option.substr(kConfigurationOption.size());
  }
  return record ? file : std::string();
}

void recordAotConfiguration() {
  std::string& file = jvm().aotConfiguration;
  if (file.empty()) return;
  const std::string path = file;
  file.clear();
  // The narrow path is in the JVM's own encoding, as the C runtime's fopen takes it.
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  const std::string bytes = configurationBytes();
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) return;
  record("aot-recorded");
  // HotSpot prints it in one piece, with a blank before it.
  const std::string line = " AOTConfiguration recorded: " + path + "\n";
  jvmPrint("%.*s", static_cast<int>(line.size()), line.c_str());
}

}  // namespace lumora::testjvm
