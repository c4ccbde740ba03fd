// The texts a run logs after its first lines, built step by step in the order the JRE search
// writes them.
#pragma once

#include <string>
#include <string_view>

#include "e2e/launcher_test.h"
#include "support/process.h"

namespace lumora::testing {

// The texts of one run after its first lines.
class ExpectedLog {
 public:
  ExpectedLog& text(std::string_view text) {
    text_ += text;
    return *this;
  }
  ExpectedLog& labelled(std::string_view label, std::string_view value) {
    return text(label).text(value).text("\n");
  }
  // The loader finds no library in `folder`.
  ExpectedLog& noJvmIn(std::string_view folder) {
    return labelled(kAttempt, library(folder, JvmFlavour::kClient))
        .labelled(kAttempt, library(folder, JvmFlavour::kServer));
  }
  // The loader creates the JVM from the client library of `folder`.
  ExpectedLog& jvmCreatedIn(std::string_view folder) {
    return labelled(kAttempt, library(folder, JvmFlavour::kClient))
        .text("Successfully loaded library. Attempting to create JVM.\n")
        .text("JVM Created successfully.\n")
        .text("Hooray!!!\n");
  }
  ExpectedLog& attempt(std::string_view folder, bool createsJvm) {
    return createsJvm ? jvmCreatedIn(folder) : noJvmIn(folder);
  }
  const std::string& str() const { return text_; }

  static constexpr std::string_view kAttempt = "Attempting to load jvm.dll.\n";

  // The path of a JVM library in `folder` as the loader names it.
  static std::string library(std::string_view folder, JvmFlavour flavour) {
    const std::string relative = utf8(jvmLibraryInJre(flavour).make_preferred());
    if (folder.empty()) return relative;
    return std::string(folder) + (isWindowsBuild() ? "\\" : "/") + relative;
  }

 private:
  std::string text_;
};

}  // namespace lumora::testing
