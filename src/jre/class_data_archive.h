// Class data kept per user, at the files: the options that map or write the archive for one
// candidate JRE, and the archive that a JVM wrote at exit taking its place in the user's cache.
// Any failure leaves the run as it would be without the request, and the log says why.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jvmconfig/class_data.h"
#include "jvmconfig/jre_release.h"
#include "jvmconfig/jvm_option_list.h"

namespace lumora {

// What withClassDataOptions made.
enum class ClassDataOptions {
  kNotAsked,     // the options do not ask for class data: they go to the JVM as they are
  kMade,         // the options for this candidate are in `out`
  kOutOfMemory,  // `out` could not be made: the options go as they are, but for the request line
                 // (kAutoArchiveLine), which no JVM takes without the archive named beside it
};

// Makes in `out` the options for the candidate whose JVM library is `library`, when its options
// ask for class data: the option that keeps the JVM's class-data warnings off the output, the
// options up to the JVM's hooks (the request left out where the JVM is not to keep the archive
// itself), the class-data option, then the hooks. Decides from the runtime, the environment and
// the user's cache, and readies the cache: a damaged file at the archive's name is removed and
// the writer of a new archive is noted for keepWrittenClassData.
ClassDataOptions withClassDataOptions(const JvmOptionList& options, const std::u16string& library,
                                      const JreRelease& jre, JvmOptionList& out);

// Before the JVM is destroyed, when it may write class data as it ends: makes the cache folder
// again if it went during the run (a JVM that cannot write its archive ends the run with 1).
void readyClassDataFolder();

// The JVM that was asked to write an archive at exit has ended, or is ending the process: what
// it wrote takes the archive's place and the installation's older archives are removed. Does its
// work once; may be called from any thread.
void keepWrittenClassData();

// The inputs of the name of a file kept for the JVM library `library` from the run's option texts;
// nothing when the class path holds anything but files (the JVM cannot archive from a folder on
// the class path, and ends the run with a failure if asked).
std::optional<ArchiveInputs> archiveInputs(ClassDataWay way, const std::vector<std::string>& texts,
                                           const std::u16string& library);

// The JVM that was asked to write an archive was not created: nothing will be written.
void forgetClassDataWriter();

}  // namespace lumora
