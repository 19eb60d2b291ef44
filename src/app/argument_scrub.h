#pragma once

// Overwrites the archive password in the process's own argument list, so
// that `ps`, /proc/<pid>/cmdline and the like no longer show it once the
// command line has been read. Every value of the option is overwritten
// wherever it stands, also after the options, where parsing ignored it.

namespace app {

// The name of the option whose values are overwritten, without dashes.
inline constexpr const char* kScrubbedOption = "encryptionPassword";

// Overwrites, in place, each value given as "-encryptionPassword=value" or
// "--encryptionPassword=value", and the argument that follows
// "-encryptionPassword" or "--encryptionPassword", with 'x' characters.
void ScrubPasswordArguments(int argc, char** argv);

}  // namespace app
