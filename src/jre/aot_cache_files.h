// The ahead-of-time cache of HotSpot 25 and later, at the files. A run without a cache records
// the application's configuration as the JVM ends; the launcher then starts the runtime's own
// `java` (Windows: javaw.exe) in the background to assemble the cache from it under a name of
// its own, and returns at once: the user never waits for the assembly. The next run that finds
// that file whole gives it the cache's name and maps it. Any failure leaves the run as it would
// be without the request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// The options that map the cache for the JVM library `library`, or have this run record the
// configuration (kAotQuietOption goes before the option lines), from the run's option texts (the class-data line among them); none when the run
// goes without (the cache is being assembled, the folder cannot take it, the environment sets
// class data up itself).
std::vector<std::string> aotCacheOptions(const std::vector<std::string>& texts,
                                         const std::u16string& library);

// The JVM that was asked to record has ended, or is ending the process, and has written the
// configuration: it takes its kept name and the assembly is started. Does its work once; may be
// called from any thread.
void keepRecordedAotConfiguration();

// The JVM that was asked to record was not created: nothing will be written.
void forgetAotRecording();

// Whether a JVM that records is running: only then does takeAotRecordedLine look at its texts.
bool aotRecordingActive() noexcept;

// Whether `text`, printed by the JVM, is the recording's "AOTConfiguration recorded: <file>"
// line, which the JVM prints on standard output as it ends, outside its logging. Such a line
// goes to the log (while it is open) and not to the console. Throws nothing.
bool takeAotRecordedLine(std::string_view text) noexcept;

}  // namespace lumora
