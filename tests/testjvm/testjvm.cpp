// The test JVM library's entry point: JNI_CreateJavaVM, and the JavaVM table with DestroyJavaVM.
// It records what the launcher passes and creates (or refuses) the JVM as testjvm.cfg says.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "aot_record.h"
#include "config.h"
#include "escape.h"
#include "jvm_state.h"
#include "jvm_threads.h"
#include "module_io.h"
#include "platform/jni.h"

#if defined(LUMORA_TESTJVM_NEEDS_DEP)
#include "testdep.h"
#endif

namespace lumora::testjvm {
namespace {

// JNI's result codes beyond kOk.
constexpr jni::jint kErr = -1;
constexpr jni::jint kEVersion = -3;
constexpr jni::jint kEExist = -5;

bool knownVersion(jni::jint version) {
  switch (version) {
    case 0x00010002:
    case 0x00010004:
    case 0x00010006:
    case 0x00010008:
      return true;
    default:
      // Java 9 and later: the major number in the high half.
      return version >= 0x00090000 && (version & 0xFFFF) == 0;
  }
}

jni::jint JNICALL destroyJavaVM(jni::JavaVM* vm);

jni::InvokeInterface makeVmTable() {
  jni::InvokeInterface table = unexpectedVmTable();
  jni::DestroyJavaVMFn destroy = &destroyJavaVM;  // checks the slot's signature
  table.slots[jni::kDestroyJavaVM] = reinterpret_cast<void*>(destroy);
  return table;
}

const jni::InvokeInterface vmTable = makeVmTable();
jni::JavaVM vmValue = &vmTable;

jni::jint JNICALL destroyJavaVM(jni::JavaVM* vm) {
  if (vm != &vmValue) recordAndDie("bad-reference DestroyJavaVM");
  if (!jvm().live) recordAndDie("no-jvm DestroyJavaVM");
  if (currentThreadId() != jvm().creatorThread) record("wrong-thread DestroyJavaVM");
  if (!jvm().config.logPath.empty()) {
    record(openableForWriting(jvm().config.logPath) ? "log closed" : "log held");
  }
  record("DestroyJavaVM");
  if (std::size_t pinned = jvm().heap.pinnedCount()) {
    record("unreleased-string-chars " + std::to_string(pinned));
  }
  // Stands for the wait for the application's remaining non-daemon threads.
  if (jvm().config.destroySleepMs > 0) sleepMilliseconds(jvm().config.destroySleepMs);
  recordAotConfiguration();
  jvm().live = false;
  return jni::kOk;
}

// The launcher's hooks among the options: an option named as a hook with its function in
// extraInfo. Any other option must have a null extraInfo.
bool takeHook(const jni::JavaVMOption& option, Hooks& hooks) {
  if (!option.optionString || !option.extraInfo) return false;
  const std::string_view name = option.optionString;
  if (name == jni::kVfprintfHookName) {
    hooks.print = reinterpret_cast<jni::VfprintfHook>(option.extraInfo);
  } else if (name == jni::kExitHookName) {
    hooks.exit = reinterpret_cast<jni::ExitHook>(option.extraInfo);
  } else if (name == jni::kAbortHookName) {
    hooks.abort = reinterpret_cast<jni::AbortHook>(option.extraInfo);
  } else {
    return false;
  }
  return true;
}

Hooks recordArguments(const jni::JavaVMInitArgs& args, bool optionTexts) {
  char version[9];
  std::snprintf(version, sizeof version, "%08X", static_cast<unsigned>(args.version));
  record(std::string("create version=") + version + " ignoreUnrecognized=" +
         std::to_string(args.ignoreUnrecognized) + " nOptions=" + std::to_string(args.nOptions));
  if (args.nOptions < 0 || (args.nOptions > 0 && !args.options)) {
    recordAndDie("bad-reference JNI_CreateJavaVM");
  }
  Hooks hooks;
  for (jni::jint i = 0; i < args.nOptions; ++i) {
    const jni::JavaVMOption& option = args.options[i];
    if (optionTexts) {
      record("option " + (option.optionString ? escapeBytes(option.optionString) : "null"));
    }
    if (!takeHook(option, hooks) && option.extraInfo) {
      record("extraInfo " + std::to_string(i) + " nonnull");
    }
  }
  return hooks;
}

Config loadConfig() {
  auto text = readConfigFile();
  if (!text) return {};
  std::string badLine;
  auto config = parseConfig(*text, &badLine);
  if (!config) recordAndDie("bad-config " + escapeBytes(badLine));
  return *config;
}

// Whether the options ask for a class-data archive written at exit, which a JVM of 13 to 18
// refuses to do (and so to start) without its base archive beside its library.
bool asksForArchiveWithoutBase(const jni::JavaVMInitArgs& args) {
  for (jni::jint i = 0; i < args.nOptions; ++i) {
    const char* text = args.options[i].optionString;
    if (text && std::string_view(text).starts_with("-XX:ArchiveClassesAtExit=")) {
      return !existsBesideLibrary("classes.jsa");
    }
  }
  return false;
}

jni::jint outcome(const Config& config, const jni::JavaVMInitArgs& args) {
  if (!knownVersion(args.version)) return kEVersion;
  if (jvm().everCreated) return kEExist;
  if (asksForArchiveWithoutBase(args)) {
    // JDK 17's words and outcome.
    jvmPrint("Error occurred during initialization of VM\n");
    jvmPrint("DynamicDumpSharedSpaces is unsupported when base CDS archive is not loaded\n");
    return kErr;
  }
  switch (config.create) {
    case CreateOutcome::kRefuse:
    case CreateOutcome::kRefuseWritten:
      return kErr;
    case CreateOutcome::kAbort:
      // What a JVM says when it cannot reserve its heap, in the pieces it prints it in.
      jvmPrint("Error occurred during initialization of VM\n");
      jvmPrint("Could not reserve enough space for %d KB object heap", 104857600);
      jvmPrint("\n");
      jvmAbort(1, config.abortHoldsAllocator);
    case CreateOutcome::kPositive:
      return 1;
    case CreateOutcome::kSucceed:
      break;
  }
  return jni::kOk;
}

jni::jint createJavaVM(jni::JavaVM** vm, void** env, void* initArgs) {
#if defined(LUMORA_TESTJVM_NEEDS_DEP)
  // A real call into the dependency, so that the import cannot be dropped.
  record("dependency " + std::to_string(lumora_testdep_answer()));
#endif
  if (!vm || !env || !initArgs) recordAndDie("bad-reference JNI_CreateJavaVM");
  *vm = nullptr;
  *env = nullptr;
  const auto& args = *static_cast<const jni::JavaVMInitArgs*>(initArgs);
  Config config = loadConfig();
  if (config.moduleNameRecorded) {
    record("module-name " + escapeBytes(narrowModuleFileName().value_or("")));
  }
  if (std::optional<std::string> splash = splashCallsSoFar()) record("splash-calls " + *splash);
  jvm().hooks = recordArguments(args, !config.optionTextsUnrecorded);
  if (config.createWarns) jvmWarn(*config.createWarns);
  if (config.createSays) jvmPrint("%s", config.createSays->c_str());
  if (config.createLine) jvmPrint("%s\n", config.createLine->c_str());
  if (config.createPrintsFromThreads) printFromTwoThreads();
  if (config.createExitCode) jvmExit(*config.createExitCode);
  jni::jint result = outcome(config, args);
  record("create-result " + std::to_string(result));
  if (result < 0) {
    // Handles that look like a JVM's, left behind by a creation that failed.
    if (config.create == CreateOutcome::kRefuseWritten) {
      *vm = &vmValue;
      *env = environment();
    }
    return result;
  }
  JvmState& state = jvm();
  state.live = true;
  state.everCreated = true;
  state.creatorThread = currentThreadId();
  state.config = config;
  state.aotConfiguration = aotConfigurationToRecord(args);
  *vm = &vmValue;
  *env = environment();
  if (config.traceMarks) markInTrace("testjvm: created");
  return result;
}

}  // namespace
}  // namespace lumora::testjvm

LUMORA_TESTJVM_EXPORT lumora::jni::jint JNICALL JNI_CreateJavaVM(lumora::jni::JavaVM** vm,
                                                                 void** env, void* initArgs) {
  return lumora::testjvm::createJavaVM(vm, env, initArgs);
}

// The export must have the type the launcher calls it through.
[[maybe_unused]] static constexpr lumora::jni::CreateJavaVMFn kCreateJavaVMType = &JNI_CreateJavaVM;
