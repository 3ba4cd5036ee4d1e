// Preferences by application domain, kept as property-list files
// $XDG_CONFIG_HOME/helvin/<domain>.plist ($HOME/.config when the variable
// is not set). Each domain is read on first use and cached; changes are
// written back by synchronize.
//
// Domain names become file names, so a domain that could name a file
// outside the folder ("../x", "a/b", ".", "") is refused: reads find
// nothing and writes do nothing.
#pragma once

#include <string>

#include "helvin/Boquel.h"

class MRObject;
class MRString;

// The domain of the running application: the main bundle's identifier, or
// the program's name.
inline constexpr BQStringRef kBQPreferencesCurrentApplication = nullptr;

extern "C" {
// A new reference to the value, or null when there is none.
BQTypeRef BQPreferencesCopyAppValue(BQStringRef key, BQStringRef applicationID);
// A boolean preference: a boolean or number, or the strings "true"/"YES"/
// "false"/"NO" (any case). *keyExistsAndHasValidFormat (when given) says
// whether the value was one of those.
BQBoolean BQPreferencesGetAppBooleanValue(BQStringRef key, BQStringRef applicationID,
                                          BQBoolean *keyExistsAndHasValidFormat);
BQIndex BQPreferencesGetAppIntegerValue(BQStringRef key, BQStringRef applicationID,
                                        BQBoolean *keyExistsAndHasValidFormat);
// Stores a property-list value (null removes the key) in the cache.
void BQPreferencesSetAppValue(BQStringRef key, BQTypeRef value, BQStringRef applicationID);
// Writes changed values to the domain's file, or re-reads the file when
// nothing changed. False when the file cannot be written.
BQBoolean BQPreferencesAppSynchronize(BQStringRef applicationID);
}

namespace bq {

// The folder holding the domain files.
std::string preferencesFolder();
// The file of a domain; "" for a refused domain name.
std::string preferencesFile(const MRString *applicationID);
// Drops every cached domain (changes not synchronised are lost), so the
// next read comes from the files.
void preferencesResetCache();

}  // namespace bq
