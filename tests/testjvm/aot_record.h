// The test JVM's recording of an AOT configuration, as HotSpot 25 does it when its options say
// -XX:AOTMode=record and -XX:AOTConfiguration=<file>: as the JVM ends (in DestroyJavaVM, or
// before the exit hook), it writes the file whole (a header of HotSpot's layout and one region)
// and prints " AOTConfiguration recorded: <file>" on its standard output through the print hook.
#pragma once

#include <string>

#include "platform/jni.h"

namespace lumora::testjvm {

// The configuration file the options ask to record, or empty.
std::string aotConfigurationToRecord(const jni::JavaVMInitArgs& args);

// Writes and announces the configuration when one is to be recorded; once.
void recordAotConfiguration();

}  // namespace lumora::testjvm
