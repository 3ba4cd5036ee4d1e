// The checks a plug-in bundle passes before its code is loaded. Plug-in
// code runs with the application's rights, so only code that nobody but
// the user (or the system) can have put there is loaded:
//   - the bundle lies directly inside one of the plug-in folders;
//   - the bundle folder, its Contents/ and Contents/Code/ folders and the
//     library belong to the user or to root and are not writable by the
//     group or by others;
//   - the code folder and the library, links followed, lie inside the
//     bundle, and the library is a regular file.
// The bundle's own preflight (an ELF shared object for this machine) is
// checked separately.
#pragma once

#include <string>
#include <vector>

class MRBundle;

// Whether the bundle's code may be loaded; *reason tells why not.
bool JXPlugInCodeIsSafe(const MRBundle* bundle, const std::vector<std::string>& folders, std::string* reason);

// Whether path (links followed) is owned by the user or root and not
// writable by group or others; *reason tells why not.
bool JXPlugInFileIsPrivate(const std::string& path, std::string* reason);
