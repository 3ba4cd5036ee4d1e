#ifndef HELVIN_BOQUEL_H
#define HELVIN_BOQUEL_H

/* The base object library's C interface. Its objects are the object
   framework's objects: a BQStringRef is an MRString, a BQArrayRef an MRArray,
   and so on, so either interface can be used on any of them. Create and Copy
   functions return an owned reference; Get functions do not. */

#include <stddef.h>
#include <stdint.h>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"

#ifdef __cplusplus
class MRObject;
class MRString;
class MRMutableString;
class MRArray;
class MRMutableArray;
class MRDictionary;
class MRMutableDictionary;
class MRSet;
class MRMutableSet;
class MRNumber;
class MRData;
class MRMutableData;
class MRURL;
class MRNull;
class BQError;
typedef const MRString* BQStringRef;
typedef MRMutableString* BQMutableStringRef;
typedef const MRArray* BQArrayRef;
typedef MRMutableArray* BQMutableArrayRef;
typedef const MRDictionary* BQDictionaryRef;
typedef MRMutableDictionary* BQMutableDictionaryRef;
typedef const MRSet* BQSetRef;
typedef MRMutableSet* BQMutableSetRef;
typedef const MRNumber* BQNumberRef;
typedef const MRNumber* BQBooleanRef;
typedef const MRData* BQDataRef;
typedef MRMutableData* BQMutableDataRef;
typedef const MRURL* BQURLRef;
typedef const MRNull* BQNullRef;
typedef const BQError* BQErrorRef;
extern "C" {
#else
typedef const struct __BQString* BQStringRef;
typedef struct __BQString* BQMutableStringRef;
typedef const struct __BQArray* BQArrayRef;
typedef struct __BQArray* BQMutableArrayRef;
typedef const struct __BQDictionary* BQDictionaryRef;
typedef struct __BQDictionary* BQMutableDictionaryRef;
typedef const struct __BQSet* BQSetRef;
typedef struct __BQSet* BQMutableSetRef;
typedef const struct __BQNumber* BQNumberRef;
typedef const struct __BQNumber* BQBooleanRef;
typedef const struct __BQData* BQDataRef;
typedef struct __BQData* BQMutableDataRef;
typedef const struct __BQURL* BQURLRef;
typedef const struct __BQNull* BQNullRef;
typedef const struct __BQError* BQErrorRef;
#endif

typedef const void* BQTypeRef;
typedef unsigned long BQTypeID;
typedef unsigned long BQHashCode;
typedef long BQIndex;
typedef unsigned char BQBoolean;
typedef uint32_t BQStringEncoding;
typedef long BQComparisonResult;

enum { kBQCompareLessThan = -1, kBQCompareEqualTo = 0, kBQCompareGreaterThan = 1 };
enum { kBQNotFound = -1 };

typedef struct BQRange {
    BQIndex location;
    BQIndex length;
} BQRange;

/* ---- Any object ---------------------------------------------------------- */

HELVIN_EXPORT BQTypeRef BQRetain(BQTypeRef object);
HELVIN_EXPORT void BQRelease(BQTypeRef object);
HELVIN_EXPORT BQIndex BQGetRetainCount(BQTypeRef object);
HELVIN_EXPORT BQBoolean BQEqual(BQTypeRef a, BQTypeRef b);
HELVIN_EXPORT BQHashCode BQHash(BQTypeRef object);
HELVIN_EXPORT BQTypeID BQGetTypeID(BQTypeRef object);
HELVIN_EXPORT BQStringRef BQCopyDescription(BQTypeRef object);
HELVIN_EXPORT BQStringRef BQCopyTypeIDDescription(BQTypeID typeID);

/* Whether the application was built against the given release of the
   platform or a later one. Every program built for this library is. */
HELVIN_EXPORT BQBoolean _BQExecutableLinkedOnOrAfter(BQIndex release);

/* ---- Opaque types of C interfaces ---------------------------------------- */

/* A C interface registers its record type once; instances are objects of the
   base library with the record's bytes after their header. */
typedef struct BQRuntimeClass {
    BQIndex version;                  /* 0 */
    const char* className;            /* also the default description: "<Name %p>" */
    void (*init)(BQTypeRef object);   /* may be null */
    void (*finalize)(BQTypeRef object);                /* may be null */
    BQBoolean (*equal)(BQTypeRef a, BQTypeRef b);      /* null: identity */
    BQHashCode (*hash)(BQTypeRef object);              /* null: the address */
    BQStringRef (*copyDescription)(BQTypeRef object);  /* null: "<Name %p>" */
} BQRuntimeClass;

enum { kBQNotATypeID = 0 };

/* Thread-safe; the class record must outlive the process. */
HELVIN_EXPORT BQTypeID BQRuntimeRegisterClass(const BQRuntimeClass* cls);
HELVIN_EXPORT const BQRuntimeClass* BQRuntimeGetClassWithTypeID(BQTypeID typeID);
/* A new instance with extraBytes zero-filled record bytes, or null. */
HELVIN_EXPORT BQTypeRef BQRuntimeCreateInstance(BQTypeID typeID, size_t extraBytes);
/* The record bytes of an instance made by BQRuntimeCreateInstance. */
HELVIN_EXPORT void* BQRuntimeGetInstanceData(BQTypeRef object);

/* ---- Callbacks of containers --------------------------------------------- */

typedef const void* (*BQRetainCallBack)(const void* value);
typedef void (*BQReleaseCallBack)(const void* value);
typedef BQStringRef (*BQCopyDescriptionCallBack)(const void* value);
typedef BQBoolean (*BQEqualCallBack)(const void* a, const void* b);
typedef BQHashCode (*BQHashCallBack)(const void* value);

/* Keys of a dictionary. A dictionary made without key callbacks uses its
   keys as raw pointers: no retain or release, equal when identical. */
typedef struct BQDictionaryKeyCallBacks {
    BQIndex version;
    BQRetainCallBack retain;
    BQReleaseCallBack release;
    BQCopyDescriptionCallBack copyDescription;
    BQEqualCallBack equal;
    BQHashCallBack hash;
} BQDictionaryKeyCallBacks;

/* Elements of an array. An array made without callbacks holds raw
   pointers: no retain or release, equal when identical. */
typedef struct BQArrayCallBacks {
    BQIndex version;
    BQRetainCallBack retain;
    BQReleaseCallBack release;
    BQCopyDescriptionCallBack copyDescription;
    BQEqualCallBack equal;
} BQArrayCallBacks;

/* Object keys and elements: retained, compared with BQEqual and BQHash. */
HELVIN_EXPORT extern const BQDictionaryKeyCallBacks kBQTypeDictionaryKeyCallBacks;
/* Object keys that are copied when stored (immutable copies). */
HELVIN_EXPORT extern const BQDictionaryKeyCallBacks kBQCopyStringDictionaryKeyCallBacks;
HELVIN_EXPORT extern const BQArrayCallBacks kBQTypeArrayCallBacks;

/* ---- Strings ------------------------------------------------------------- */

enum {
    kBQStringEncodingRoman = 0,
    kBQStringEncodingASCII = 0x0600,
    kBQStringEncodingUTF8 = 0x08000100
};
enum { kBQCompareCaseInsensitive = 1 };

HELVIN_EXPORT BQTypeID BQStringGetTypeID(void);
/* Null when the bytes are not valid in the encoding. */
HELVIN_EXPORT BQStringRef BQStringCreateWithCString(const char* text, BQStringEncoding encoding);
HELVIN_EXPORT BQStringRef BQStringCreateWithBytes(const uint8_t* bytes, BQIndex length, BQStringEncoding encoding);
/* Over static bytes that outlive the string (Roman encoding or ASCII). */
HELVIN_EXPORT BQStringRef BQStringCreateWithCStringNoCopy(const char* text, BQStringEncoding encoding);
HELVIN_EXPORT BQStringRef BQStringCreateWithCharacters(const uint16_t* units, BQIndex length);
HELVIN_EXPORT BQStringRef BQStringCreateCopy(BQStringRef string);
HELVIN_EXPORT BQStringRef BQStringCreateWithFormat(const char* format, ...);
HELVIN_EXPORT BQMutableStringRef BQStringCreateMutable(void);
HELVIN_EXPORT BQMutableStringRef BQStringCreateMutableCopy(BQStringRef string);
HELVIN_EXPORT void BQStringAppend(BQMutableStringRef string, BQStringRef appended);
HELVIN_EXPORT void BQStringAppendCString(BQMutableStringRef string, const char* text, BQStringEncoding encoding);
HELVIN_EXPORT BQIndex BQStringGetLength(BQStringRef string);
HELVIN_EXPORT uint16_t BQStringGetCharacterAtIndex(BQStringRef string, BQIndex index);
HELVIN_EXPORT void BQStringGetCharacters(BQStringRef string, BQRange range, uint16_t* buffer);
/* The direct 8-bit text when the string is held in the encoding, else null. */
HELVIN_EXPORT const char* BQStringGetCStringPtr(BQStringRef string, BQStringEncoding encoding);
/* Converts into the buffer, zero-terminated; false when the text does not
   fit or cannot be converted. */
HELVIN_EXPORT BQBoolean BQStringGetCString(BQStringRef string, char* buffer, BQIndex size, BQStringEncoding encoding);
/* The largest number of bytes the text may need in the encoding (without
   the terminating zero). */
HELVIN_EXPORT BQIndex BQStringGetMaximumSizeForEncoding(BQIndex length, BQStringEncoding encoding);
HELVIN_EXPORT BQComparisonResult BQStringCompare(BQStringRef a, BQStringRef b, unsigned long options);
HELVIN_EXPORT BQBoolean BQStringHasPrefix(BQStringRef string, BQStringRef prefix);

/* ---- Numbers and booleans ------------------------------------------------ */

typedef enum BQNumberType {
    kBQNumberSInt8Type = 1,
    kBQNumberSInt16Type = 2,
    kBQNumberSInt32Type = 3,
    kBQNumberSInt64Type = 4,
    kBQNumberFloat32Type = 5,
    kBQNumberFloat64Type = 6,
    kBQNumberCharType = 7,
    kBQNumberShortType = 8,
    kBQNumberIntType = 9,
    kBQNumberLongType = 10,
    kBQNumberLongLongType = 11,
    kBQNumberFloatType = 12,
    kBQNumberDoubleType = 13,
    kBQNumberIndexType = 14,
    kBQNumberMaxType = 14
} BQNumberType;

HELVIN_EXPORT BQTypeID BQNumberGetTypeID(void);
HELVIN_EXPORT BQNumberRef BQNumberCreate(BQNumberType type, const void* value);
HELVIN_EXPORT BQNumberType BQNumberGetType(BQNumberRef number);
HELVIN_EXPORT BQIndex BQNumberGetByteSize(BQNumberRef number);
HELVIN_EXPORT BQBoolean BQNumberIsFloatType(BQNumberRef number);
/* Converts to the type; false when the value did not survive exactly (the
   converted value is stored all the same). */
HELVIN_EXPORT BQBoolean BQNumberGetValue(BQNumberRef number, BQNumberType type, void* value);
HELVIN_EXPORT BQComparisonResult BQNumberCompare(BQNumberRef a, BQNumberRef b, void* context);

/* The shared boolean objects. They are made on first use (loading the
   library runs no code), so the constants are calls. */
HELVIN_EXPORT BQBooleanRef BQBooleanGetTrueValue(void);
HELVIN_EXPORT BQBooleanRef BQBooleanGetFalseValue(void);
#define kBQBooleanTrue (BQBooleanGetTrueValue())
#define kBQBooleanFalse (BQBooleanGetFalseValue())
HELVIN_EXPORT BQTypeID BQBooleanGetTypeID(void);
HELVIN_EXPORT BQBoolean BQBooleanGetValue(BQBooleanRef boolean);

HELVIN_EXPORT BQNullRef BQNullGetNullValue(void);
#define kBQNull (BQNullGetNullValue())
HELVIN_EXPORT BQTypeID BQNullGetTypeID(void);

/* ---- Data ---------------------------------------------------------------- */

HELVIN_EXPORT BQTypeID BQDataGetTypeID(void);
HELVIN_EXPORT BQDataRef BQDataCreate(const uint8_t* bytes, BQIndex length);
/* Wraps the bytes; with freeWhenDone they are freed with free(). */
HELVIN_EXPORT BQDataRef BQDataCreateWithBytesNoCopy(const uint8_t* bytes, BQIndex length, BQBoolean freeWhenDone);
HELVIN_EXPORT BQMutableDataRef BQDataCreateMutable(BQIndex capacity);
HELVIN_EXPORT BQMutableDataRef BQDataCreateMutableCopy(BQDataRef data);
HELVIN_EXPORT BQIndex BQDataGetLength(BQDataRef data);
HELVIN_EXPORT const uint8_t* BQDataGetBytePtr(BQDataRef data);
HELVIN_EXPORT uint8_t* BQDataGetMutableBytePtr(BQMutableDataRef data);
HELVIN_EXPORT void BQDataGetBytes(BQDataRef data, BQRange range, uint8_t* buffer);
HELVIN_EXPORT void BQDataSetLength(BQMutableDataRef data, BQIndex length);
HELVIN_EXPORT void BQDataAppendBytes(BQMutableDataRef data, const uint8_t* bytes, BQIndex length);

/* ---- Arrays -------------------------------------------------------------- */

HELVIN_EXPORT BQTypeID BQArrayGetTypeID(void);
HELVIN_EXPORT BQArrayRef BQArrayCreate(const void** values, BQIndex count, const BQArrayCallBacks* callBacks);
HELVIN_EXPORT BQArrayRef BQArrayCreateCopy(BQArrayRef array);
HELVIN_EXPORT BQMutableArrayRef BQArrayCreateMutable(BQIndex capacity, const BQArrayCallBacks* callBacks);
HELVIN_EXPORT BQMutableArrayRef BQArrayCreateMutableCopy(BQIndex capacity, BQArrayRef array);
HELVIN_EXPORT BQIndex BQArrayGetCount(BQArrayRef array);
HELVIN_EXPORT const void* BQArrayGetValueAtIndex(BQArrayRef array, BQIndex index);
HELVIN_EXPORT void BQArrayGetValues(BQArrayRef array, BQRange range, const void** values);
HELVIN_EXPORT BQBoolean BQArrayContainsValue(BQArrayRef array, BQRange range, const void* value);
HELVIN_EXPORT BQIndex BQArrayGetFirstIndexOfValue(BQArrayRef array, BQRange range, const void* value);
HELVIN_EXPORT void BQArrayAppendValue(BQMutableArrayRef array, const void* value);
HELVIN_EXPORT void BQArrayInsertValueAtIndex(BQMutableArrayRef array, BQIndex index, const void* value);
HELVIN_EXPORT void BQArraySetValueAtIndex(BQMutableArrayRef array, BQIndex index, const void* value);
HELVIN_EXPORT void BQArrayRemoveValueAtIndex(BQMutableArrayRef array, BQIndex index);
HELVIN_EXPORT void BQArrayRemoveAllValues(BQMutableArrayRef array);

/* ---- Dictionaries -------------------------------------------------------- */

/* Values are objects, retained. */
HELVIN_EXPORT BQTypeID BQDictionaryGetTypeID(void);
HELVIN_EXPORT BQDictionaryRef BQDictionaryCreate(const void** keys, const void** values, BQIndex count,
                                   const BQDictionaryKeyCallBacks* keyCallBacks);
HELVIN_EXPORT BQDictionaryRef BQDictionaryCreateCopy(BQDictionaryRef dictionary);
HELVIN_EXPORT BQMutableDictionaryRef BQDictionaryCreateMutable(BQIndex capacity, const BQDictionaryKeyCallBacks* keyCallBacks);
HELVIN_EXPORT BQMutableDictionaryRef BQDictionaryCreateMutableCopy(BQIndex capacity, BQDictionaryRef dictionary);
HELVIN_EXPORT BQIndex BQDictionaryGetCount(BQDictionaryRef dictionary);
HELVIN_EXPORT const void* BQDictionaryGetValue(BQDictionaryRef dictionary, const void* key);
HELVIN_EXPORT BQBoolean BQDictionaryGetValueIfPresent(BQDictionaryRef dictionary, const void* key, const void** value);
HELVIN_EXPORT BQBoolean BQDictionaryContainsKey(BQDictionaryRef dictionary, const void* key);
/* Keys and values in matching order; either array may be null. */
HELVIN_EXPORT void BQDictionaryGetKeysAndValues(BQDictionaryRef dictionary, const void** keys, const void** values);
HELVIN_EXPORT void BQDictionaryApplyFunction(BQDictionaryRef dictionary,
                               void (*applier)(const void* key, const void* value, void* context), void* context);
HELVIN_EXPORT void BQDictionarySetValue(BQMutableDictionaryRef dictionary, const void* key, const void* value);
HELVIN_EXPORT void BQDictionaryRemoveValue(BQMutableDictionaryRef dictionary, const void* key);
HELVIN_EXPORT void BQDictionaryRemoveAllValues(BQMutableDictionaryRef dictionary);

/* ---- Sets ---------------------------------------------------------------- */

HELVIN_EXPORT BQTypeID BQSetGetTypeID(void);
HELVIN_EXPORT BQMutableSetRef BQSetCreateMutable(BQIndex capacity);
HELVIN_EXPORT BQIndex BQSetGetCount(BQSetRef set);
HELVIN_EXPORT BQBoolean BQSetContainsValue(BQSetRef set, BQTypeRef value);
HELVIN_EXPORT void BQSetAddValue(BQMutableSetRef set, BQTypeRef value);
HELVIN_EXPORT void BQSetRemoveValue(BQMutableSetRef set, BQTypeRef value);

/* ---- URLs ---------------------------------------------------------------- */

HELVIN_EXPORT BQTypeID BQURLGetTypeID(void);
/* A URL from UTF-8 bytes, relative to the base when it is relative; null
   when the bytes are no URL. */
HELVIN_EXPORT BQURLRef BQURLCreateWithBytes(const uint8_t* bytes, BQIndex length, BQStringEncoding encoding, BQURLRef base);
HELVIN_EXPORT BQURLRef BQURLCreateWithString(BQStringRef string, BQURLRef base);
HELVIN_EXPORT BQURLRef BQURLCreateWithFileSystemPath(BQStringRef path, BQBoolean isDirectory);
/* The URL's own string (relative when the URL is relative). */
HELVIN_EXPORT BQStringRef BQURLGetString(BQURLRef url);
HELVIN_EXPORT BQURLRef BQURLGetBaseURL(BQURLRef url);
HELVIN_EXPORT BQURLRef BQURLCopyAbsoluteURL(BQURLRef url);
/* The decoded path of a file URL, or null. */
HELVIN_EXPORT BQStringRef BQURLCopyFileSystemPath(BQURLRef url);
HELVIN_EXPORT BQStringRef BQURLCopyLastPathComponent(BQURLRef url);
HELVIN_EXPORT BQStringRef BQURLCopyPathExtension(BQURLRef url);
HELVIN_EXPORT BQURLRef BQURLCreateCopyDeletingLastPathComponent(BQURLRef url);
HELVIN_EXPORT BQURLRef BQURLCreateCopyAppendingPathComponent(BQURLRef url, BQStringRef component, BQBoolean isDirectory);
/* Reads a file URL's bytes into *data; false (and errorCode set) when it
   cannot. Properties are not supported: pass null for both. */
HELVIN_EXPORT BQBoolean BQURLCreateDataAndPropertiesFromResource(BQURLRef url, BQDataRef* data, BQDictionaryRef* properties,
                                                   BQArrayRef desiredProperties, int32_t* errorCode);

/* ---- Errors -------------------------------------------------------------- */

HELVIN_EXPORT BQTypeID BQErrorGetTypeID(void);
/* The user info is copied; it may be null. */
HELVIN_EXPORT BQErrorRef BQErrorCreate(BQStringRef domain, BQIndex code, BQDictionaryRef userInfo);
HELVIN_EXPORT BQStringRef BQErrorGetDomain(BQErrorRef error);
HELVIN_EXPORT BQIndex BQErrorGetCode(BQErrorRef error);
/* A copy of the user info (an empty dictionary when there is none). */
HELVIN_EXPORT BQDictionaryRef BQErrorCopyUserInfo(BQErrorRef error);
HELVIN_EXPORT BQStringRef BQErrorCopyDescription(BQErrorRef error);

/* The user-info key of an error's text, and the domain of property-list
   errors (strings made on first use). */
HELVIN_EXPORT BQStringRef BQErrorGetDescriptionKey(void);
HELVIN_EXPORT BQStringRef BQErrorGetPropertyListDomain(void);
#define kBQErrorDescriptionKey (BQErrorGetDescriptionKey())
#define kBQPropertyListErrorDomain (BQErrorGetPropertyListDomain())

/* ---- Property lists ------------------------------------------------------ */

enum {
    kBQPropertyListImmutable = 0,
    kBQPropertyListMutableContainers = 1,
    kBQPropertyListMutableContainersAndLeaves = 2
};
enum { kBQPropertyListXMLFormat = 100, kBQPropertyListBinaryFormat = 200 };

/* The XML form of a property list, or null when it holds a value that a
   property list cannot hold. */
HELVIN_EXPORT BQDataRef BQPropertyListCreateXMLData(BQTypeRef propertyList);
/* Writes a property list in the format; null and *error on failure. */
HELVIN_EXPORT BQDataRef BQPropertyListCreateData(BQTypeRef propertyList, BQIndex format, BQErrorRef* error);
/* Reads either format; null and *error (a property-list error) on failure;
   *format, when given, receives the format read. */
HELVIN_EXPORT BQTypeRef BQPropertyListCreateWithData(BQDataRef data, unsigned long options, BQIndex* format, BQErrorRef* error);

#ifdef __cplusplus
}
#endif

#endif
