#include "shell/launch_driver.h"

#include "jre/class_data_archive.h"
#include "jre/jvm_context_setup.h"
#include "jre/no_jvm_box.h"
#include "jvmconfig/jvm_context.h"
#include "launch/java_entry.h"
#include "log/diagnostic_log.h"
#include "log/log_time.h"
#include "platform/fault_injection.h"
#include "platform/os.h"
#include "platform/path.h"
#include "shell/command_line.h"

namespace lumora {
namespace {

constexpr std::u16string_view kCaption = u"LumoraHost";
constexpr std::u16string_view kUsageText =
    u"LumoraHost [-?] [-log:<file>] [-openfile:<file>]\r\n"
    u"-? - Show usage.\r\n"
    u"-log:<file> - create a log file.\r\n"
    u"-openfile:<file> - open a file in Lumora.";

void startLog(const std::u16string& path) {
  if (DiagnosticLog::open(path)) DiagnosticLog::write(u"Starting Lumora\n");
  std::optional<std::int64_t> now = os::secondsSinceEpoch();
  if (!now) return;
  std::optional<os::LocalTime> local = os::toLocalTime(*now);
  std::optional<std::u16string> text = local ? formatLogTime(*local) : std::nullopt;
  if (!text) return;
  DiagnosticLog::write(*text);
  DiagnosticLog::write(u"\n");
}

// The executable's folder becomes the current directory, so that the relative paths of the JRE
// search resolve beside the executable. A relative -log: path was resolved before this.
void enterExecutableFolder() {
  std::optional<std::u16string> folder = executableFolder();
  if (!folder || !os::setCurrentDirectory(*folder)) return;
  logLabelledValue(u"Current directory setup successfully.\n", *folder);
}

void destroyJvm(JvmContext& context) {
  if (context.vm == nullptr) return;
  // The call returns once the application's non-daemon threads have ended.
  jni::vmFunction<jni::DestroyJavaVMFn>(context.vm, jni::kDestroyJavaVM)(context.vm);
  context.vm = nullptr;
  context.env = nullptr;
}

}  // namespace

int runLauncher(const LaunchOptions& options) {
  if (os::fault::refuseUnknownChoice()) return os::fault::kExitUnknownCall;  // test builds only
  if (options.showUsage) {
    os::showMessageBox(kUsageText, kCaption, os::BoxIcon::kInformation);
    return options.unknownOption ? kExitUsage : kExitSuccess;
  }

  if (options.logPath) startLog(*options.logPath);
  enterExecutableFolder();
  os::initializeCom();

  JvmContext context;
  setUpJvmContext(context);

  int exitCode = kExitSuccess;
  if (context.vm == nullptr) {
    noJvmBox().show();
    exitCode = kExitLaunchFailed;
  } else {
    // The awareness must be declared before the process's first window, which main may open.
    if (context.declareDpiAwareness) os::declarePerMonitorDpiAwareness();
    if (invokeJavaMain(context, options.openFilePath) != JavaMainOutcome::kReturned) {
      exitCode = kExitLaunchFailed;
    }
  }

  // The log is closed before the JVM is destroyed: nothing that happens while the application's
  // last threads finish is logged.
  DiagnosticLog::close();
  context.token.reset();
  readyClassDataFolder();
  destroyJvm(context);
  keepWrittenClassData();  // written by the JVM as it was destroyed
  return exitCode;
}

}  // namespace lumora
