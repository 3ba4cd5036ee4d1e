#pragma once
// MRKeyedArchiver and MRKeyedUnarchiver: object graphs as keyed archives, a
// binary property list written by BinaryPlistTree (binary_plist_writer.h)
// and read in place by BinaryPlistReader (binary_plist_reader.h).
//
// The layout is our own. The root of the list is a dictionary:
//   "$archiver" "MRKeyedArchiver", "$version" 1,
//   "$top"      a dictionary of the top-level keys (the root object under
//               "root"), each value a reference,
//   "$objects"  an array of the archived objects; entry 0 is the string
//               "$null", the object behind a null reference.
// A reference is a property-list uid: the index of an entry of "$objects".
// Strings, numbers and data are stored as themselves (a string holding NUL
// characters as {"$class": "MRString", "$utf8": its UTF-8 bytes}, the null
// object as {"$class": "MRNull"}). An array is
// {"$class": "MRArray", "$items": [references]}, a dictionary
// {"$class": "MRDictionary", "$keys": [...], "$values": [...]}, any other
// object {"$class": its class name, then the keys its encodeWithCoder:
// wrote}. Scalars (booleans, integers, floats) are stored under their key as
// numbers, rectangles as arrays of four reals, objects as references; an
// object archived twice is stored once, and cycles are references back.
//
// Decoding makes only classes the caller allows: the unarchiver is given a
// list of class names, and decodeObjectOfClasses:forKey: may narrow it for
// one value. An entry whose class is not allowed, not registered, or refuses
// initWithCoder: decodes as null (and is noted in refusedClassNames). A list
// that is not an archive of this layout yields no unarchiver.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class MRArray;
class MRData;
class MRString;

class HELVIN_EXPORT MRKeyedArchiver : public MRObject {
    MR_DECLARE_CLASS(MRKeyedArchiver, MRObject)

 public:
    MRKeyedArchiver();
    ~MRKeyedArchiver() override;

    // The archive of the object under "root"; null when an object of the
    // graph raised while it encoded itself (the exception is logged).
    static Ref<MRData> archivedDataWithRootObject(MRObject* root);

    // The keyed-coder methods (also in the method table).
    bool allowsKeyedCoding() const { return true; }
    void encodeObject_forKey(MRObject* object, const MRString* key);
    // Stored only when the object is also archived unconditionally.
    void encodeConditionalObject_forKey(MRObject* object, const MRString* key);
    void encodeBool_forKey(bool value, const MRString* key);
    void encodeInt_forKey(int32_t value, const MRString* key);
    void encodeInt64_forKey(int64_t value, const MRString* key);
    void encodeFloat_forKey(float value, const MRString* key);
    void encodeDouble_forKey(double value, const MRString* key);
    void encodeRect_forKey(DXRect value, const MRString* key);

    // Ends the archive; the bytes, or null after a failure. Later calls
    // return the same bytes.
    Ref<MRData> finishEncoding();

 private:
    struct State;
    std::unique_ptr<State> state_;
};

class HELVIN_EXPORT MRKeyedUnarchiver : public MRObject {
    MR_DECLARE_CLASS(MRKeyedUnarchiver, MRObject)

 public:
    MRKeyedUnarchiver();
    ~MRKeyedUnarchiver() override;

    // An unarchiver of the data that makes objects of the named classes
    // only; null when the data is not an archive of this layout.
    static Ref<MRKeyedUnarchiver> unarchiverForReadingWithData(const MRData* data,
                                                               const std::vector<std::string>& allowed);
    // The same with the names as an array of strings (or class records),
    // which is looked through only for the classes the archive names.
    static Ref<MRKeyedUnarchiver> unarchiverForReadingWithData(const MRData* data, const MRArray* allowed);
    // The object under "root", or null (not an archive, a class not
    // allowed, or an exception while decoding, which is logged).
    static Ref<MRObject> unarchivedObjectOfClasses(const std::vector<std::string>& allowed, const MRData* data);
    // The same with the names given as an array of strings.
    static Ref<MRObject> unarchivedObjectOfClassNames(const MRArray* allowed, const MRData* data);

    bool allowsKeyedCoding() const { return true; }
    bool containsValueForKey(const MRString* key) const;
    // Null for a missing key or a class not allowed.
    Ref<MRObject> decodeObjectForKey(const MRString* key);
    // Only classes both in the unarchiver's list and in `classes` (names as
    // strings, or class records).
    Ref<MRObject> decodeObjectOfClasses_forKey(const MRArray* classes, const MRString* key);
    bool decodeBoolForKey(const MRString* key) const;
    int32_t decodeIntForKey(const MRString* key) const;
    int64_t decodeInt64ForKey(const MRString* key) const;
    float decodeFloatForKey(const MRString* key) const;
    double decodeDoubleForKey(const MRString* key) const;
    DXRect decodeRectForKey(const MRString* key) const;

    // The class names met and refused so far, in order.
    const std::vector<std::string>& refusedClassNames() const;

 private:
    static Ref<MRKeyedUnarchiver> open(const MRData* data);
    struct State;
    std::unique_ptr<State> state_;
};
