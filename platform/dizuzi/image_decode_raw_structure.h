#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_RAW_STRUCTURE_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_RAW_STRUCTURE_H

// A bounded check of the TIFF structure of a RAW file before the bytes
// reach LibRaw (image_decode_raw.h). LibRaw reads every file that starts
// with a TIFF byte order mark as a TIFF, whatever its version number, and
// trusts what it finds there; the system's LibRaw faults on some malformed
// structures (among them a 36-entry CFA pattern that is not announced as
// 6 x 6: its copy loop runs past its table without end). The check walks
// the header, the IFD chain and every IFD that LibRaw follows (sub-IFDs,
// Exif, GPS and interoperability IFDs, the tables that some makers point
// at) and refuses:
// - an IFD or a value that does not lie within the bytes (sizes are
//   computed in 64 bits: a type size times a count cannot wrap);
// - more than kRawMaxIFDEntries entries in an IFD, more than kRawMaxIFDs
//   IFDs in all, IFDs nested deeper than kRawMaxIFDDepth, an IFD reached
//   twice (a loop);
// - an entry type outside 1 ... 13, an IFD pointer of another type than
//   LONG or IFD;
// - a 36-entry CFA pattern that no 6 x 6 repeat dimension precedes in its
//   IFD.
// Files that start otherwise (and the camera heap and Phase One files,
// which start with a byte order mark but are no TIFF) are not judged: the
// decoder reads those in a child process.

#include <cstddef>
#include <string>

namespace dx {

inline constexpr unsigned kRawMaxIFDEntries = 512;
inline constexpr unsigned kRawMaxIFDs = 64;
inline constexpr unsigned kRawMaxIFDDepth = 4;

enum class RawStructure {
  NotTIFF,  // no TIFF byte order mark: the check does not apply
  Sound,    // a TIFF structure that passed every check
  Refused,  // a TIFF structure that failed; *why says what failed
};

RawStructure checkRawTIFFStructure(const void* bytes, size_t length, std::string* why);

}  // namespace dx

#endif
