/*
 * Turns property-list bytes into base objects and base objects back into bytes. Reading looks at
 * the leading bytes: binary input is opened by BinaryPlistReader and walked by BinaryReader, while
 * XML text passes validateXMLPlist, is parsed by libplist into a node tree and is then walked by
 * Reader. Writing goes the other way for both forms: Writer builds a libplist tree, which is then
 * serialized. The walkers report failure as a null result plus a stored reason, and the public
 * functions turn that reason into an error object. The checks on the input have to come before the
 * parse, since the walkers count on values already being in range.
 */
#include "platform/razador/property_list.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "platform/razador/array.h"
#include "platform/razador/binary_plist_reader.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/error.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(MRPropertyListSerialization, MRObject)

namespace {

// plist_free releases a node with everything below it, so a PlistPtr may own only a root or a node
// not yet attached to a parent. plist_t is itself a pointer type, hence unique_ptr over void.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The write code selects the first lead and any other code the second, so "empty data" becomes
// "Malformed property list: empty data". The reason is passed as an argument and not as the
// format, so a percent sign in it stays plain text.
Ref<BQError> makeError(long code, const std::string& reason) {
    const char* lead = code == kMRPropertyListWriteInvalidError ? "Property list invalid for writing"
                                                                : "Malformed property list";
    return BQError::errorWithDescription(kMRPropertyListErrorDomain, code, "%s: %s", lead, reason.c_str());
}

// ---- Reading ----------------------------------------------------------

// What both forms' readers share: the first reason of a failure, and the
// values made as the mutability options ask.
class ReaderBase {
 public:
    ReaderBase(unsigned options, unsigned maxDepth) : options_(options), maxDepth_(maxDepth) {}

    // Returns null so that a caller can record the reason and leave in one statement. The first
    // reason is kept because the innermost failure is recorded first.
    Ref<MRObject> fail(const char* reason) {
        if (reason_.empty()) reason_ = reason;
        return nullptr;
    }
    const std::string& reason() const { return reason_; }

 protected:
    // The depth counts the containers around a value. With a limit of 512 the root at depth 0 and
    // containers down to depth 511 pass, and one at depth 512 fails. Strings, numbers and data are
    // not tested, so they may sit at depth 512.
    bool tooDeep(unsigned depth) {
        if (depth < maxDepth_) return false;
        fail("property list nested too deeply");
        return true;
    }
    // Null here means the bytes could not be decoded. Dictionary keys do not come through this
    // method, so they stay immutable under every option.
    Ref<MRObject> string(Ref<MRString> s) {
        if (!s) return fail("string is not UTF-8");
        if (options_ == MRPropertyListMutableContainersAndLeaves) return MRMutableString::stringWithString(s.get());
        return s;
    }
    Ref<MRObject> data(Ref<MRData> d) {
        if (options_ == MRPropertyListMutableContainersAndLeaves) return MRMutableData::dataWithData(d.get());
        return d;
    }
    // Elements are gathered in a mutable array in any case. Only the immutable option pays for a
    // second array; the other two hand out the working one.
    Ref<MRObject> array(Ref<MRMutableArray> a) {
        if (options_ == MRPropertyListImmutable) return MRArray::arrayWithArray(a.get());
        return a;
    }
    Ref<MRObject> dictionary(Ref<MRMutableDictionary> d) {
        if (options_ == MRPropertyListImmutable) return MRDictionary::dictionaryWithDictionary(d.get());
        return d;
    }

 private:
    // One of the three enum values, since propertyListWithData clamps larger numbers; the equality
    // tests above rely on that.
    unsigned options_;
    unsigned maxDepth_;
    std::string reason_;
};

// The XML form, through libplist's tree of nodes.
class Reader : public ReaderBase {
 public:
    using ReaderBase::ReaderBase;

    // Walks the tree recursively. A null result means failure and never an empty value, so
    // containers give up on the first null child. The nodes still belong to the tree and are not
    // freed here.
    Ref<MRObject> read(plist_t node, unsigned depth) {
        if (!node) return fail("missing value");
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            return MRNumber::numberWithBool(v != 0);
        }
        case PLIST_UINT: {
            // Integers are signed 64-bit values; the checks before parsing
            // refuse any text integer outside that range.
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            // The cast reads the 64 bits as two's complement: 18446744073709551615 becomes -1.
            return MRNumber::numberWithLongLong(static_cast<long long>(v));
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return MRNumber::numberWithDouble(v);
        }
        case PLIST_DATE: {
            // Whole seconds: the checks refuse text dates of any other form.
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return MRNumber::numberWithDouble(sec + usec / 1e6);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            // libplist hands out an allocated copy of the text. stringWithUTF8String copies the
            // bytes again, so the buffer can be freed before the result is tested. A null text
            // reads as an empty string.
            Ref<MRString> s = text ? MRString::stringWithUTF8String(text) : MRString::string();
            std::free(text);
            return string(std::move(s));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            Ref<MRData> d = MRData::dataWithBytes(bytes, static_cast<size_t>(length));
            std::free(bytes);
            return data(std::move(d));
        }
        case PLIST_ARRAY: {
            if (tooDeep(depth)) return nullptr;
            Ref<MRMutableArray> a = MRMutableArray::array();
            // The iterator walks the elements once; asking for element i
            // walks from the first each time, which made long arrays
            // quadratic.
            uint32_t n = plist_array_get_size(node);
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            // A missing iterator matters only when there are elements to fetch; with none the loop
            // below does not run.
            if (!it && n > 0) return fail("out of memory");
            bool ok = true;
            for (uint32_t i = 0; i < n; ++i) {
                plist_t element = nullptr;
                plist_array_next_item(node, it, &element);
                Ref<MRObject> item = read(element, depth + 1);
                // The nested call has already recorded its reason. The loop is left with a flag
                // and not a return so that the iterator is freed first.
                if (!item) {
                    ok = false;
                    break;
                }
                a->addObject(item.get());
            }
            std::free(it);
            if (!ok) return nullptr;
            return array(std::move(a));
        }
        case PLIST_DICT: {
            if (tooDeep(depth)) return nullptr;
            Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            bool ok = it != nullptr || plist_dict_get_size(node) == 0;
            while (ok && it) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                // The iterator signals its end with a null key, so no count is needed.
                if (!key) break;
                Ref<MRString> k = MRString::stringWithUTF8String(key);
                // The key is an allocated copy owned by this loop. Freeing it before the test
                // below covers the failing path as well.
                std::free(key);
                if (!k) {
                    fail("dictionary key is not UTF-8");
                    ok = false;
                    break;
                }
                Ref<MRObject> v = read(value, depth + 1);
                if (!v) {
                    ok = false;
                    break;
                }
                d->setObject(v.get(), k.get());
            }
            std::free(it);
            if (!ok) return nullptr;
            return dictionary(std::move(d));
        }
        case PLIST_UID:
            return fail("object references of keyed archives are not supported");
        default:
            return fail("unknown value type");
        }
    }
};

// The binary form, read in place by BinaryPlistReader. A date is its seconds
// as written (libplist hands them out as whole seconds and microseconds,
// which lost the sign of a date between -1 and 0 and misread other negative
// ones).
class BinaryReader : public ReaderBase {
 public:
    using Plist = mr::BinaryPlistReader;
    BinaryReader(const Plist& plist, unsigned options, unsigned maxDepth) : ReaderBase(options, maxDepth), plist_(plist) {}

    // Nothing is remembered between calls: an object referenced from two places is read twice and
    // gives two separate results. The node limit applied on opening bounds that growth, and the
    // depth test ends any chain of containers that leads back to itself.
    Ref<MRObject> read(Plist::Index index, unsigned depth) {
        const Plist::Object& o = plist_.object(index);
        switch (o.kind) {
        case Plist::Kind::Bool: return MRNumber::numberWithBool(o.bits != 0);
        case Plist::Kind::Integer: return MRNumber::numberWithLongLong(static_cast<long long>(o.bits));
        case Plist::Kind::Real:
        case Plist::Kind::Date: return MRNumber::numberWithDouble(o.real());
        case Plist::Kind::String: return string(text(o));
        case Plist::Kind::Data: return data(MRData::dataWithBytes(o.at, o.count));
        case Plist::Kind::Array: {
            if (tooDeep(depth)) return nullptr;
            Ref<MRMutableArray> a = MRMutableArray::array();
            for (uint64_t i = 0; i < o.count; ++i) {
                Ref<MRObject> item = read(plist_.reference(o, i), depth + 1);
                if (!item) return nullptr;
                a->addObject(item.get());
            }
            return array(std::move(a));
        }
        case Plist::Kind::Dict: {
            if (tooDeep(depth)) return nullptr;
            Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
            for (uint64_t i = 0; i < o.count; ++i) {
                // A dictionary's references list its keys first and then its values, so entry i
                // pairs reference i with reference count + i. With three entries, the key at 1
                // belongs to the value at 4.
                Ref<MRString> k = text(plist_.object(plist_.reference(o, i)));
                if (!k) return fail("dictionary key is not UTF-8");
                Ref<MRObject> v = read(plist_.reference(o, o.count + i), depth + 1);
                if (!v) return nullptr;
                d->setObject(v.get(), k.get());
            }
            return dictionary(std::move(d));
        }
        case Plist::Kind::Uid: return fail("object references of keyed archives are not supported");
        case Plist::Kind::None: break;
        }
        return fail("unknown value type");
    }

 private:
    // The length is passed along, so the bytes need no terminator and a zero character inside them
    // is kept. The result is null when they are not UTF-8.
    static Ref<MRString> text(const Plist::Object& o) {
        return MRString::stringWithUTF8Bytes(reinterpret_cast<const char*>(o.at), o.count);
    }

    // Held by reference, so the opened list, and the input bytes it is read from in place, must
    // outlive this reader.
    const Plist& plist_;
};

// ---- Writing ----------------------------------------------------------

class Writer {
 public:
    // A Writer serves one conversion: its reason is not cleared, so a second use could report the
    // failure of the first.
    explicit Writer(unsigned maxDepth) : maxDepth_(maxDepth) {}

    // Returns a new node that the caller owns, or null with the reason stored. The casts also
    // accept subclasses, so mutable strings, arrays and dictionaries are written like their
    // immutable bases.
    plist_t write(const MRObject* object, unsigned depth) {
        if (!object) return fail("null value");
        if (const auto* s = dynamic_cast<const MRString*>(object)) {
            std::string text;
            // getBytes reports text that has no exact UTF-8 form, where UTF8String would convert
            // it leniently and hide the change.
            if (!s->getBytes(mr::kEncodingUTF8, text)) return fail("string with an unpaired surrogate");
            // plist_new_string takes a C string, which ends at the first zero: "a", zero, "b"
            // would be written as "a".
            if (text.find('\0') != std::string::npos) return fail("string with a zero character");
            return plist_new_string(text.c_str());
        }
        if (const auto* n = dynamic_cast<const MRNumber*>(object)) {
            const mr::NumberStorage& st = n->storage();
            switch (st.kind) {
            case mr::NumberStorage::Bool: return plist_new_bool(st.i != 0);
            case mr::NumberStorage::Signed: return plist_new_uint(static_cast<uint64_t>(st.i));
            case mr::NumberStorage::Unsigned:
                // Integers are signed when read, so 9223372036854775807 is the largest one
                // written. The next number has the same bits as the most negative signed value.
                if (st.u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                    return fail("integer too large for a property list");
                return plist_new_uint(st.u);
            case mr::NumberStorage::Float: return plist_new_real(st.f);
            case mr::NumberStorage::Double: return plist_new_real(st.d);
            }
        }
        if (const auto* d = dynamic_cast<const MRData*>(object))
            return plist_new_data(static_cast<const char*>(d->bytes()), d->length());
        if (const auto* a = dynamic_cast<const MRArray*>(object)) {
            // This is also what ends the recursion for an array that contains itself, directly or
            // through other containers.
            if (depth >= maxDepth_) return fail("property list nested too deeply (or holds itself)");
            // An array with other callbacks may hold plain pointers, and the loop below treats
            // each element as an object.
            if (a->callBacks() != &kBQTypeArrayCallBacks) return fail("array of values that are not objects");
            // Owns the unfinished tree: when a child fails, the early return frees the node with
            // the children already attached. On success release() passes ownership to the caller.
            PlistPtr node(plist_new_array());
            for (MRObject* item : *a) {
                plist_t child = write(item, depth + 1);
                if (!child) return nullptr;
                plist_array_append_item(node.get(), child);
            }
            return static_cast<plist_t>(node.release());
        }
        if (const auto* d = dynamic_cast<const MRDictionary*>(object)) {
            if (depth >= maxDepth_) return fail("property list nested too deeply (or holds itself)");
            // Must come before the walk, because the callback casts each key pointer to an object.
            if (!d->hasObjectKeys()) return fail("dictionary whose keys are not objects");
            PlistPtr node(plist_new_dict());
            bool ok = true;
            d->forEach([&](const void* key, MRObject* value) {
                // The callback returns nothing and so cannot end the walk; after a failure the
                // remaining entries are skipped here.
                if (!ok) return;
                const auto* k = dynamic_cast<const MRString*>(static_cast<const MRObject*>(key));
                std::string text;
                // Three cases share one reason: a key of another class, one with no exact UTF-8
                // form, and one holding a zero. The last would be cut short as a C string, so two
                // keys differing only after the zero would collide.
                if (!k || !k->getBytes(mr::kEncodingUTF8, text) || text.find('\0') != std::string::npos) {
                    fail("dictionary key that is not a string");
                    ok = false;
                    return;
                }
                plist_t child = write(value, depth + 1);
                if (!child) {
                    ok = false;
                    return;
                }
                // The dictionary node takes over the child but copies the key, so `text` may go
                // away when the callback returns.
                plist_dict_set_item(node.get(), text.c_str(), child);
            });
            if (!ok) return nullptr;
            return static_cast<plist_t>(node.release());
        }
        Ref<MRString> what = MRString::stringWithUTF8String(MRStringFromClass(object->isa()));
        // Assigned directly and not through fail(), since the text is built at run time. No
        // earlier reason can be lost, as writing stops at the first failure.
        reason_ = std::string("value of class ") + (what ? what->UTF8String() : "?");
        return nullptr;
    }

    plist_t fail(const char* reason) {
        if (reason_.empty()) reason_ = reason;
        return nullptr;
    }
    const std::string& reason() const { return reason_; }

 private:
    unsigned maxDepth_;
    std::string reason_;
};

}  // namespace

// One shared object with the struct's defaults: 67108864 bytes, 512 containers and 1048576 nodes.
// Writing uses its depth as well. Initialization of a local static is thread-safe.
const mr::PlistLimits& MRPropertyListSerialization::limits() {
    static const mr::PlistLimits limits;
    return limits;
}

Ref<MRObject> MRPropertyListSerialization::propertyListWithData(const MRData* data, unsigned options,
                                                                MRPropertyListFormat* format, Ref<BQError>* error) {
    // The error pointer is optional and is written only on failure, just as the format is written
    // only on success.
    auto failWith = [&](long code, const std::string& reason) -> Ref<MRObject> {
        if (error) *error = makeError(code, reason);
        return nullptr;
    };
    if (!data) return failWith(kMRPropertyListReadStreamError, "no data");
    // Numbers above the last option count as that option, so 7 behaves like 2.
    if (options > MRPropertyListMutableContainersAndLeaves) options = MRPropertyListMutableContainersAndLeaves;
    const mr::PlistLimits& lim = limits();
    const auto* bytes = static_cast<const uint8_t*>(data->bytes());
    size_t length = data->length();
    if (length == 0) return failWith(kMRPropertyListReadCorruptError, "empty data");
    // The limit also keeps the length within 32 bits, which the cast for plist_from_xml below
    // depends on.
    if (length > lim.maxBytes) return failWith(kMRPropertyListReadCorruptError, "property list too large");
    std::string reason;
    plist_t root = nullptr;
    bool binary = mr::plistLooksBinary(bytes, length);
    if (binary) {
        mr::BinaryPlistReader plist;
        // Opening checks the whole structure, so it must succeed before BinaryReader follows any
        // reference.
        if (!plist.open(bytes, length, lim, reason)) return failWith(kMRPropertyListReadCorruptError, reason);
        BinaryReader reader(plist, options, lim.maxDepth);
        Ref<MRObject> result = reader.read(plist.top(), 0);
        if (!result) return failWith(kMRPropertyListReadCorruptError, reader.reason());
        if (format) *format = MRPropertyListBinaryFormat;
        return result;
    } else if (length >= 6 && std::string_view(reinterpret_cast<const char*>(bytes), 6) == "bplist") {
        // Reached when the data begins with the binary lead but was not recognized above, so the
        // caller sees a version error and not a complaint about XML. Input shorter than six bytes
        // is tried as XML.
        return failWith(kMRPropertyListReadUnknownVersionError, "unknown binary property-list version");
    } else {
        // The parser gets its own zero-terminated copy of the text.
        std::string text(reinterpret_cast<const char*>(bytes), length);
        if (text.find('\0') != std::string::npos)
            return failWith(kMRPropertyListReadCorruptError, "zero byte in XML text");
        // Must run before the parser: entities and nesting are handled while parsing, long before
        // Reader could count depth.
        if (!mr::validateXMLPlist(text.data(), text.size(), lim, reason))
            return failWith(kMRPropertyListReadCorruptError, reason);
        plist_from_xml(text.c_str(), static_cast<uint32_t>(text.size()), &root);
    }
    // Takes the tree before the test so that every return below frees it. The root stays null when
    // parsing fails, which is how failure is noticed.
    PlistPtr guard(root);
    if (!root) return failWith(kMRPropertyListReadCorruptError, "unreadable XML");
    Reader reader(options, lim.maxDepth);
    Ref<MRObject> result = reader.read(root, 0);
    if (!result) return failWith(kMRPropertyListReadCorruptError, reader.reason());
    if (format) *format = MRPropertyListXMLFormat;
    return result;
}

Ref<MRData> MRPropertyListSerialization::dataWithPropertyList(const MRObject* plist, MRPropertyListFormat format,
                                                              Ref<BQError>* error) {
    // Tested first because the code below treats whatever is not XML as binary.
    if (format != MRPropertyListXMLFormat && format != MRPropertyListBinaryFormat) {
        if (error) *error = makeError(kMRPropertyListWriteInvalidError, "unknown format");
        return nullptr;
    }
    Writer writer(limits().maxDepth);
    PlistPtr root(writer.write(plist, 0));
    if (!root) {
        if (error) *error = makeError(kMRPropertyListWriteInvalidError, writer.reason());
        return nullptr;
    }
    char* out = nullptr;
    uint32_t length = 0;
    if (format == MRPropertyListXMLFormat) plist_to_xml(root.get(), &out, &length);
    else plist_to_bin(root.get(), &out, &length);
    if (!out) {
        if (error) *error = makeError(kMRPropertyListWriteInvalidError, "the writer failed");
        return nullptr;
    }
    // The buffer belongs to libplist and goes back through the free function matching the call
    // that made it, once the MRData has been built from it.
    Ref<MRData> data = MRData::dataWithBytes(out, length);
    if (format == MRPropertyListXMLFormat) plist_to_xml_free(out);
    else plist_to_bin_free(out);
    return data;
}

// A trial run: it builds the full tree and throws it away, so it costs about as much as the first
// half of a write. Both formats accept the same values.
bool MRPropertyListSerialization::propertyListIsValidForFormat(const MRObject* plist, MRPropertyListFormat format) {
    if (format != MRPropertyListXMLFormat && format != MRPropertyListBinaryFormat) return false;
    Writer writer(limits().maxDepth);
    PlistPtr root(writer.write(plist, 0));
    return root != nullptr;
}
