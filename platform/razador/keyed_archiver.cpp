/*
 * Turns an object graph into a binary property list and back. When encoding, reference() puts each
 * new object into the flat "$objects" array once, and its index there, the uid, stands wherever
 * the object is referred to. When decoding, open() checks the layout, and decodeUid() rebuilds
 * entries on demand, checks their class names against the allow-lists and remembers the results,
 * so shared objects stay shared. In both directions, current is the dictionary that keys apply to;
 * it moves to an object's own entry while that object encodes or initializes itself.
 * finishEncoding() comes last, as encode calls after it are ignored.
 */
#include "platform/razador/keyed_archiver.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/razador/array.h"
#include "platform/razador/binary_plist_reader.h"
#include "platform/razador/binary_plist_writer.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"
#include "platform/razador/string_encoding.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

// Written under "$archiver" and demanded by open(), so another text here makes existing archives
// unreadable.
constexpr const char kArchiverName[] = "MRKeyedArchiver";
constexpr uint64_t kVersion = 1;
// Objects inside objects, both ways; deeper graphs are refused.
constexpr unsigned kMaxDepth = 256;

// A null key becomes the empty string, as in keyView() on the reading side.
std::string keyText(const MRString* key) { return key ? std::string(key->UTF8String()) : std::string(); }

// The string's UTF-8 bytes, NUL characters included (UTF8String stops at
// the first).
std::string allUTF8(const MRString* s) {
    std::u16string units(s->length(), u'\0');
    if (!units.empty()) s->getCharacters(units.data(), 0, units.size());
    std::string out;
    mr::utf16ToUTF8Lenient(units.data(), units.size(), out);
    return out;
}

// The mutable and immutable names count as one class in the allow-list checks and in
// decodeEntry(); the archiver itself writes only the immutable one.
bool isArrayClass(std::string_view name) { return name == "MRArray" || name == "MRMutableArray"; }
bool isDictionaryClass(std::string_view name) { return name == "MRDictionary" || name == "MRMutableDictionary"; }

}  // namespace

// ---- Encoding ----------------------------------------------------------

struct MRKeyedArchiver::State {
    using Id = mr::BinaryPlistTree::Id;
    mr::BinaryPlistTree tree;  // node 0 is the root dictionary
    Id objects = 0;
    Id top = 0;
    Id current = 0;  // the dictionary keys are written into
    // Keyed by address, so sharing goes by identity: one string used twice gets one entry, two
    // equal but distinct strings get two.
    std::unordered_map<const MRObject*, uint64_t> uids;
    std::vector<Ref<MRObject>> held;  // keeps archived objects (and their addresses) alive
    // A reference that waits to see whether its object gets archived through some other call. The
    // dictionary is noted down because current has moved on by the time finishEncoding() fills in
    // the key.
    struct Conditional {
        Id dict;
        std::string key;
        const MRObject* object;
    };
    std::vector<Conditional> conditionals;
    unsigned depth = 0;
    // Once set, reference() answers 0 for everything and finishEncoding() returns null, so a
    // partial graph is not handed out.
    bool failed = false;
    bool finished = false;
    Ref<MRData> result;

    // Lays out the fixed frame. "$null" takes index 0 of the object array, so the first real
    // object gets uid 1 and uid 0 can stand for nil. The nodes are linked while still empty; later
    // additions reach them through their ids.
    State() {
        objects = tree.array();
        tree.append(objects, tree.string("$null"));
        top = tree.dict();
        tree.set(0, "$archiver", tree.string(kArchiverName));
        tree.set(0, "$version", tree.integer(kVersion));
        tree.set(0, "$top", top);
        tree.set(0, "$objects", objects);
        current = top;
    }

    // The reference of the object, archiving it when it is new.
    uint64_t reference(MRObject* object) {
        if (!object || failed) return 0;
        if (auto it = uids.find(object); it != uids.end()) return it->second;
        // Tested after the look-up, so a reference back to an archived object costs no depth. A
        // chain of 256 nested objects passes; the 257th finds depth at 256 and fails the whole
        // archive.
        if (depth >= kMaxDepth) {
            MRLog("MRKeyedArchiver: object graph nested too deeply");
            failed = true;
            return 0;
        }
        // The uid is the index the next append will get. It is recorded before the contents are
        // visited, so cycles end: an array that holds itself and is archived first gets uid 1 and
        // one item referring to uid 1. Each branch below must therefore append exactly one node to
        // objects, and do so before it recurses, or uids and indexes drift apart.
        const uint64_t uid = tree.count(objects);
        uids.emplace(object, uid);
        // Without this, an object made just for encoding could be freed, and a later one at the
        // same address would be taken for it.
        held.emplace_back(object);
        ++depth;
        // Takes the level back on every return, and also when an encodeWithCoder: method throws.
        struct Leave {
            unsigned& d;
            ~Leave() { --d; }
        } leave{depth};

        if (auto* s = dynamic_cast<MRString*>(object)) {
            std::string text = allUTF8(s);
            if (text.find('\0') == std::string::npos) {
                tree.append(objects, tree.string(std::move(text)));
            } else {
                // Property-list strings hold no NUL characters: such a
                // string is kept as its UTF-8 bytes.
                const Id node = tree.dict();
                tree.append(objects, node);
                // classOf() reads this name, so both forms of a string need the same entry on the
                // allow-list.
                tree.set(node, "$class", tree.string("MRString"));
                tree.set(node, "$utf8", tree.data(text.data(), text.size()));
            }
            return uid;
        }
        if (auto* n = dynamic_cast<MRNumber*>(object)) {
            // The stored kind picks the node kind, so a Bool comes back as a Bool. Signed and
            // Unsigned both become integers, and a Float is widened and comes back as a double.
            const mr::NumberStorage& st = n->storage();
            Id node = 0;
            switch (st.kind) {
            case mr::NumberStorage::Bool: node = tree.boolean(st.i != 0); break;
            // A negative value travels as its 64 bits: -1 is written as 0xFFFFFFFFFFFFFFFF, and
            // decodeEntry() casts it back to -1.
            case mr::NumberStorage::Signed: node = tree.integer(static_cast<uint64_t>(st.i)); break;
            case mr::NumberStorage::Unsigned: node = tree.integer(st.u); break;
            case mr::NumberStorage::Float: node = tree.real(st.f); break;
            case mr::NumberStorage::Double: node = tree.real(st.d); break;
            }
            tree.append(objects, node);
            return uid;
        }
        if (auto* d = dynamic_cast<MRData*>(object)) {
            tree.append(objects, tree.data(d->bytes(), d->length()));
            return uid;
        }
        if (dynamic_cast<MRNull*>(object)) {
            // The null object is kept apart from a missing value.
            const Id node = tree.dict();
            tree.append(objects, node);
            // With uid 0 instead, the member would decode to null and decodeList() would reject
            // the whole container.
            tree.set(node, "$class", tree.string("MRNull"));
            return uid;
        }
        const Id node = tree.dict();
        tree.append(objects, node);
        if (auto* a = dynamic_cast<MRArray*>(object)) {
            // Mutable arrays land here too, so an array's mutability is not kept.
            tree.set(node, "$class", tree.string("MRArray"));
            const Id items = tree.array();
            tree.set(node, "$items", items);
            for (MRObject* item : *a) {
                const uint64_t ref = reference(item);
                tree.append(items, tree.uid(ref));
            }
            return uid;
        }
        if (auto* d = dynamic_cast<MRDictionary*>(object)) {
            tree.set(node, "$class", tree.string("MRDictionary"));
            const Id keys = tree.array();
            const Id values = tree.array();
            tree.set(node, "$keys", keys);
            tree.set(node, "$values", values);
            // Keys and values go into two parallel arrays, one append to each per entry;
            // decodeEntry() pairs them by index and rejects unequal lengths.
            d->forEach([&](const void* key, MRObject* value) {
                // The raw key is taken for an object, so the dictionary must have object keys.
                auto* k = const_cast<MRObject*>(static_cast<const MRObject*>(key));
                const uint64_t keyRef = reference(k);
                tree.append(keys, tree.uid(keyRef));
                const uint64_t valueRef = reference(value);
                tree.append(values, tree.uid(valueRef));
            });
            return uid;
        }
        tree.set(node, "$class", tree.string(MRStringFromClass(object->isa())));
        static const MRSelector encode = MRSelectorRegisterName("encodeWithCoder:");
        // An object of any other class has to write its own keys. One that cannot fails the whole
        // archive instead of leaving an entry that holds nothing but a class name.
        if (!object->respondsToSelector(encode)) {
            MRLog("MRKeyedArchiver: %s does not archive itself", MRStringFromClass(object->isa()));
            failed = true;
            return 0;
        }
        const Id outer = current;
        // From here on the keys go into the object's own entry. If the object with uid 1 encodes a
        // child with uid 2, current is entry 2 while the child writes and entry 1 again for the
        // keys that follow.
        current = node;
        // A destructor does the restoring so that an exception from the object does not leave
        // current on its entry.
        struct Restore {
            Id& c;
            Id o;
            ~Restore() { c = o; }
        } restore{current, outer};
        MRSend<void>(object, encode, static_cast<MRObject*>(owner));
        return uid;
    }

    void set(const MRString* key, Id node) { tree.set(current, keyText(key), node); }

    // Handed to encodeWithCoder: as the coder. A bare pointer is enough, since the archiver owns
    // this State.
    MRKeyedArchiver* owner = nullptr;
};

// Objects get the coder as a plain MRObject and talk to it by selector, so each method they may
// call needs an entry here. Keys arrive as objects as well; one that is not a string casts to null
// and is used as the empty key.
MR_DEFINE_CLASS(MRKeyedArchiver, MRObject, [](MRClass* cls) {
    using A = MRKeyedArchiver;
    cls->addMethod(MR_SELECTOR("allowsKeyedCoding"), MRImplementation<&A::allowsKeyedCoding>());
    cls->addMethod(MR_SELECTOR("encodeObject:forKey:"),
                   +[](MRObject* self, MRSelector, MRObject* object, MRObject* key) {
                       static_cast<A*>(self)->encodeObject_forKey(object, dynamic_cast<MRString*>(key));
                   });
    cls->addMethod(MR_SELECTOR("encodeConditionalObject:forKey:"),
                   +[](MRObject* self, MRSelector, MRObject* object, MRObject* key) {
                       static_cast<A*>(self)->encodeConditionalObject_forKey(object, dynamic_cast<MRString*>(key));
                   });
    cls->addMethod(MR_SELECTOR("encodeBool:forKey:"), +[](MRObject* self, MRSelector, bool v, MRObject* key) {
        static_cast<A*>(self)->encodeBool_forKey(v, dynamic_cast<MRString*>(key));
    });
    cls->addMethod(MR_SELECTOR("encodeInt:forKey:"), +[](MRObject* self, MRSelector, int32_t v, MRObject* key) {
        static_cast<A*>(self)->encodeInt_forKey(v, dynamic_cast<MRString*>(key));
    });
    cls->addMethod(MR_SELECTOR("encodeInt32:forKey:"), +[](MRObject* self, MRSelector, int32_t v, MRObject* key) {
        static_cast<A*>(self)->encodeInt_forKey(v, dynamic_cast<MRString*>(key));
    });
    cls->addMethod(MR_SELECTOR("encodeInt64:forKey:"), +[](MRObject* self, MRSelector, int64_t v, MRObject* key) {
        static_cast<A*>(self)->encodeInt64_forKey(v, dynamic_cast<MRString*>(key));
    });
    cls->addMethod(MR_SELECTOR("encodeFloat:forKey:"), +[](MRObject* self, MRSelector, float v, MRObject* key) {
        static_cast<A*>(self)->encodeFloat_forKey(v, dynamic_cast<MRString*>(key));
    });
    cls->addMethod(MR_SELECTOR("encodeDouble:forKey:"), +[](MRObject* self, MRSelector, double v, MRObject* key) {
        static_cast<A*>(self)->encodeDouble_forKey(v, dynamic_cast<MRString*>(key));
    });
    cls->addMethod(MR_SELECTOR("encodeRect:forKey:"), +[](MRObject* self, MRSelector, DXRect v, MRObject* key) {
        static_cast<A*>(self)->encodeRect_forKey(v, dynamic_cast<MRString*>(key));
    });
})

MRKeyedArchiver::MRKeyedArchiver() : state_(std::make_unique<State>()) { state_->owner = this; }
// Defined here because the unique_ptr can delete State only where it is a complete type.
MRKeyedArchiver::~MRKeyedArchiver() = default;

void MRKeyedArchiver::encodeObject_forKey(MRObject* object, const MRString* key) {
    if (state_->finished) return;
    // Taken before reference() runs, which moves current while the object encodes itself. A nil
    // object still writes the key, with uid 0.
    const State::Id into = state_->current;
    const uint64_t uid = state_->reference(object);
    state_->tree.set(into, keyText(key), state_->tree.uid(uid));
}

void MRKeyedArchiver::encodeConditionalObject_forKey(MRObject* object, const MRString* key) {
    // A nil object leaves no key behind here, unlike in encodeObject_forKey().
    if (state_->finished || !object) return;
    // An object that is archived, or is being archived, already has its uid. A child that refers
    // to its parent this way while the parent encodes it thus gets the reference at once; anything
    // else waits for finishEncoding().
    if (auto it = state_->uids.find(object); it != state_->uids.end()) {
        state_->set(key, state_->tree.uid(it->second));
        return;
    }
    state_->conditionals.push_back({state_->current, keyText(key), object});
}

void MRKeyedArchiver::encodeBool_forKey(bool value, const MRString* key) {
    if (!state_->finished) state_->set(key, state_->tree.boolean(value));
}
// Widening keeps the sign, so all integers share one form in the archive.
void MRKeyedArchiver::encodeInt_forKey(int32_t value, const MRString* key) { encodeInt64_forKey(value, key); }
void MRKeyedArchiver::encodeInt64_forKey(int64_t value, const MRString* key) {
    if (!state_->finished) state_->set(key, state_->tree.integer(static_cast<uint64_t>(value)));
}
// Each float is exactly representable as a double, so decodeFloatForKey() gets the same value
// back.
void MRKeyedArchiver::encodeFloat_forKey(float value, const MRString* key) { encodeDouble_forKey(value, key); }
void MRKeyedArchiver::encodeDouble_forKey(double value, const MRString* key) {
    if (!state_->finished) state_->set(key, state_->tree.real(value));
}
void MRKeyedArchiver::encodeRect_forKey(DXRect value, const MRString* key) {
    if (state_->finished) return;
    // Stored inline as four reals in the order x, y, width, height, not as an entry with a uid.
    // decodeRectForKey() relies on the count, the order and the kind.
    const State::Id a = state_->tree.array();
    for (double v : {value.origin.x, value.origin.y, value.size.width, value.size.height})
        state_->tree.append(a, state_->tree.real(v));
    state_->set(key, a);
}

Ref<MRData> MRKeyedArchiver::finishEncoding() {
    State& s = *state_;
    if (s.finished) return s.result;
    // Set first, so that a second call does not settle and write again: it returns the stored
    // result, which is still null after a failure.
    s.finished = true;
    // A conditional object archived later is stored; others are left out.
    for (const State::Conditional& c : s.conditionals)
        if (auto it = s.uids.find(c.object); it != s.uids.end()) s.tree.set(c.dict, c.key, s.tree.uid(it->second));
    if (s.failed) return nullptr;
    const std::vector<uint8_t> bytes = s.tree.write();
    s.result = MRData::dataWithBytes(bytes.data(), bytes.size());
    // Once finished is set, no call looks up an address in uids again, so the objects may go.
    s.held.clear();
    return s.result;
}

Ref<MRData> MRKeyedArchiver::archivedDataWithRootObject(MRObject* root) {
    Ref<MRKeyedArchiver> archiver = MRMake<MRKeyedArchiver>();
    // The encodeWithCoder: methods called from here may throw; an MRException becomes a null
    // result, other exception types pass through.
    try {
        // The unarchivedObject functions below read the object back under this same key.
        archiver->encodeObject_forKey(root, MRSTR("root").get());
    } catch (const MRException& e) {
        MRLog("MRKeyedArchiver: %s: %s", e.name(), e.reason());
        return nullptr;
    }
    return archiver->finishEncoding();
}

// ---- Decoding ----------------------------------------------------------

namespace {

using Reader = mr::BinaryPlistReader;

// Class names looked up by their text without making a string of it.
struct NameHash {
    using is_transparent = void;
    // Together with std::equal_to<> this lets the set be searched by string_view. The standard
    // library gives a string and a view of the same text equal hashes.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The view borrows the key's text, so it is meant for an immediate look-up and not for keeping.
std::string_view keyView(const MRString* key) { return key ? std::string_view(key->UTF8String()) : std::string_view(); }

}  // namespace

// Opening decodes no object. Entries are built when a key or another entry asks for them; memo and
// made are indexed by uid and hold what came of it.
struct MRKeyedUnarchiver::State {
    Ref<MRObject> data;  // the bytes the reader reads, kept unchanged
    Reader reader;
    const Reader::Object* objects = nullptr;  // the array "$objects"
    uint64_t count = 0;
    const Reader::Object* current = nullptr;  // the dictionary keys are read from
    std::vector<Ref<MRObject>> memo;
    std::vector<uint8_t> made;  // 1 once the entry has been decoded (or is being decoded)
    // The allowed names; a long list is looked up through a set.
    std::vector<std::string> allowed;
    std::unordered_set<std::string, NameHash, std::equal_to<>> allowedSet;
    bool isAllowed(std::string_view name) const {
        // An empty set means that the short list is in use. If that is empty too, no class is
        // allowed.
        if (!allowedSet.empty()) return allowedSet.find(name) != allowedSet.end();
        for (const std::string& a : allowed)
            if (a == name) return true;
        return false;
    }
    // Or the names as an array, looked through for the classes met only.
    Ref<MRArray> allowedList;
    // Holds names the lists turned down and names for which no class with initWithCoder: was
    // found. A name is added at each refusal, so it can occur more than once.
    std::vector<std::string> refused;
    unsigned depth = 0;
    MRKeyedUnarchiver* owner = nullptr;

    // Class lists of the decodeObjectOfClasses:forKey: calls under way
    // (null: no list); a class must be on each of them.
    std::vector<const MRArray*> narrowing;

    // The list may mix names and class objects; members of other types match nothing. A null list
    // matches nothing either, so a decode under it refuses each class it meets.
    static bool listed(const MRArray* list, std::string_view name) {
        if (!list) return false;
        for (MRObject* c : *list) {
            const char* text = nullptr;
            if (auto* str = dynamic_cast<MRString*>(c)) text = str->UTF8String();
            else if (auto* cls = dynamic_cast<MRClass*>(c)) text = MRStringFromClass(cls);
            if (text && name == text) return true;
        }
        return false;
    }

    // Whether one of the names is on the unarchiver's list and every list
    // of the calls under way.
    bool anyAllowed(std::initializer_list<std::string_view> names) {
        // One and the same name has to pass all the lists. With MRString and MRArray on the
        // unarchiver's list and a call under way that lists only MRString, an array is refused.
        for (std::string_view n : names) {
            // An allowedList replaces both allowed and allowedSet.
            if (allowedList ? !listed(allowedList.get(), n) : !isAllowed(n)) continue;
            bool everywhere = true;
            for (const MRArray* list : narrowing)
                if (!listed(list, n)) {
                    everywhere = false;
                    break;
                }
            if (everywhere) return true;
        }
        return false;
    }

    bool permitted(std::string_view name) {
        bool ok;
        if (isArrayClass(name)) ok = anyAllowed({"MRArray", "MRMutableArray"});
        else if (isDictionaryClass(name)) ok = anyAllowed({"MRDictionary", "MRMutableDictionary"});
        else ok = anyAllowed({name});
        if (!ok) refused.emplace_back(name);
        return ok;
    }

    // The value under the key in a dictionary object, or null.
    const Reader::Object* valueIn(const Reader::Object* dict, std::string_view key) const {
        Reader::Index index = 0;
        if (!dict || !reader.find(*dict, key, index)) return nullptr;
        return &reader.object(index);
    }
    const Reader::Object* item(const MRString* key) const { return valueIn(current, keyView(key)); }

    // The entry's class name as the allow-list sees it.
    std::string_view classOf(const Reader::Object& o) const {
        // Plain values carry no class name in the archive, so their kind supplies it, and strings,
        // numbers and data have to be on the allow-list like other classes. An empty name marks an
        // entry without a usable class, which decodeUid() answers with null.
        switch (o.kind) {
        case Reader::Kind::String: return "MRString";
        case Reader::Kind::Bool:
        case Reader::Kind::Integer:
        case Reader::Kind::Real: return "MRNumber";
        case Reader::Kind::Data: return "MRData";
        case Reader::Kind::Dict: {
            const Reader::Object* name = valueIn(&o, "$class");
            if (!name || name->kind != Reader::Kind::String) return {};
            return Reader::text(*name);
        }
        default: return {};
        }
    }

    Ref<MRObject> decodeUid(uint64_t uid) {
        // Uid 0 is nil. The uid comes from the data, so its range is checked before it indexes
        // objects, made and memo.
        if (uid == 0 || uid >= count) return nullptr;
        const Reader::Object& entry = reader.object(reader.reference(*objects, uid));
        const std::string_view name = classOf(entry);
        if (name.empty()) return nullptr;
        // Checked on every use: one entry may be asked for under narrower lists.
        if (!permitted(name)) return nullptr;
        // Also true while the entry is still being decoded. An object with initWithCoder: has its
        // instance in memo by then; an array or dictionary has nothing there yet, so one reached
        // from inside itself gives null and its list fails.
        if (made[uid]) return memo[uid];
        if (depth >= kMaxDepth) return nullptr;
        ++depth;
        struct Leave {
            unsigned& d;
            ~Leave() { --d; }
        } leave{depth};
        // Set before decoding, so that a cycle does not enter the entry again and an entry that
        // came out null is not tried twice.
        made[uid] = 1;
        Ref<MRObject> value = decodeEntry(entry, name, uid);
        // Replaces the early instance with whatever initWithCoder: returned.
        memo[uid] = value;
        return value;
    }

    // The objects behind an array of uids; false when one is refused.
    bool decodeList(const Reader::Object* list, std::vector<Ref<MRObject>>& out) {
        // It is all or nothing: dropping a null member would shift those after it and, in a
        // dictionary, pair keys with the wrong values.
        if (!list || list->kind != Reader::Kind::Array) return false;
        out.reserve(static_cast<size_t>(list->count));
        for (uint64_t i = 0; i < list->count; ++i) {
            const Reader::Object& ref = reader.object(reader.reference(*list, i));
            if (ref.kind != Reader::Kind::Uid) return false;
            Ref<MRObject> o = decodeUid(ref.bits);
            if (!o) return false;
            out.push_back(std::move(o));
        }
        return true;
    }

    // Bytes that yield no string give an empty one, since a null here would make the surrounding
    // list fail.
    static Ref<MRObject> stringOf(const uint8_t* bytes, uint64_t length) {
        Ref<MRString> string = MRString::stringWithUTF8Bytes(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        return string ? Ref<MRObject>(string.get()) : Ref<MRObject>(MRString::string().get());
    }

    Ref<MRObject> decodeEntry(const Reader::Object& entry, std::string_view name, uint64_t uid) {
        // These kinds hold their value in the entry itself; the rest of the method deals with
        // dictionary entries, told apart by class name.
        switch (entry.kind) {
        case Reader::Kind::String: return stringOf(entry.at, entry.count);
        case Reader::Kind::Bool: return MRNumber::numberWithBool(entry.bits != 0);
        case Reader::Kind::Integer: return MRNumber::numberWithLongLong(static_cast<long long>(entry.bits));
        case Reader::Kind::Real: return MRNumber::numberWithDouble(entry.real());
        case Reader::Kind::Data: return MRData::dataWithBytes(entry.at, static_cast<size_t>(entry.count));
        default: break;
        }
        if (name == "MRNull") return Ref<MRObject>(MRNull::null());
        if (name == "MRString") {
            // The whole string, NUL characters included.
            const Reader::Object* bytes = valueIn(&entry, "$utf8");
            if (!bytes || bytes->kind != Reader::Kind::Data) return nullptr;
            return MRString::stringWithUTF8Bytes(reinterpret_cast<const char*>(bytes->at), static_cast<size_t>(bytes->count));
        }
        if (isArrayClass(name)) {
            std::vector<Ref<MRObject>> items;
            if (!decodeList(valueIn(&entry, "$items"), items)) return nullptr;
            // Only borrows the pointers; items keeps the objects alive until the array is made.
            std::vector<MRObject*> raw;
            raw.reserve(items.size());
            for (auto& o : items) raw.push_back(o.get());
            return MRArray::arrayWithObjects(raw.data(), raw.size());
        }
        if (isDictionaryClass(name)) {
            std::vector<Ref<MRObject>> keys, values;
            if (!decodeList(valueIn(&entry, "$keys"), keys) || !decodeList(valueIn(&entry, "$values"), values) ||
                keys.size() != values.size())
                return nullptr;
            // The result is mutable although the entry says MRDictionary.
            Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
            for (size_t i = 0; i < keys.size(); ++i) d->setObject(values[i].get(), keys[i].get());
            return d;
        }
        static const MRSelector init = MRSelectorRegisterName("initWithCoder:");
        const std::string className(name);
        // The name has passed permitted() in decodeUid() before it gets here, so an unlisted name
        // does not reach the class look-up.
        MRClass* cls = MRClassFromStringRespondingTo(className.c_str(), init);
        if (!cls) {
            refused.push_back(className);
            return nullptr;
        }
        Ref<MRObject> object = cls->createInstance();
        if (!object) return nullptr;
        memo[uid] = object;  // a cycle back to this entry finds the instance
        const Reader::Object* outer = current;
        // The object reads its keys from its own entry, the counterpart of what reference() does
        // when encoding.
        current = &entry;
        struct Restore {
            const Reader::Object*& c;
            const Reader::Object* o;
            ~Restore() { c = o; }
        } restore{current, outer};
        // The initializer may answer with another object than the one it was sent to, or with
        // null; its answer is what counts.
        MRObject* result = MRSend<MRObject*>(object.get(), init, static_cast<MRObject*>(owner));
        return Ref<MRObject>(result);
    }

    Ref<MRObject> decodeKey(const MRString* key) {
        const Reader::Object* node = item(key);
        // Objects are stored as uids, so a number or rectangle written inline under the key gives
        // null here.
        if (!node || node->kind != Reader::Kind::Uid) return nullptr;
        return decodeUid(node->bits);
    }

    // The common reading behind the numeric getters: a missing key or a value of another kind
    // counts as 0, and integer bits are read as signed.
    static double numberOf(const Reader::Object* node) {
        if (!node) return 0;
        switch (node->kind) {
        case Reader::Kind::Bool: return node->bits ? 1 : 0;
        case Reader::Kind::Integer: return static_cast<double>(static_cast<int64_t>(node->bits));
        case Reader::Kind::Real: return node->real();
        default: return 0;
        }
    }
    double number(const MRString* key) const { return numberOf(item(key)); }
};

MR_DEFINE_CLASS(MRKeyedUnarchiver, MRObject, [](MRClass* cls) {
    using U = MRKeyedUnarchiver;
    cls->addMethod(MR_SELECTOR("allowsKeyedCoding"), MRImplementation<&U::allowsKeyedCoding>());
    cls->addMethod(MR_SELECTOR("containsValueForKey:"), +[](MRObject* self, MRSelector, MRObject* k) {
        return static_cast<U*>(self)->containsValueForKey(dynamic_cast<MRString*>(k));
    });
    // Objects returned by selector stay valid while the unarchiver lives.
    cls->addMethod(MR_SELECTOR("decodeObjectForKey:"), +[](MRObject* self, MRSelector, MRObject* k) -> MRObject* {
        Ref<MRObject> o = static_cast<U*>(self)->decodeObjectForKey(dynamic_cast<MRString*>(k));
        // The local Ref would drop its reference on return, so that reference is passed on to
        // autorelease instead.
        return o ? o.leak()->autorelease() : nullptr;
    });
    cls->addMethod(MR_SELECTOR("decodeObjectOfClasses:forKey:"),
                   +[](MRObject* self, MRSelector, MRObject* classes, MRObject* k) -> MRObject* {
                       Ref<MRObject> o = static_cast<U*>(self)->decodeObjectOfClasses_forKey(
                           dynamic_cast<MRArray*>(classes), dynamic_cast<MRString*>(k));
                       return o ? o.leak()->autorelease() : nullptr;
                   });
    cls->addMethod(MR_SELECTOR("decodeBoolForKey:"), +[](MRObject* self, MRSelector, MRObject* k) {
        return static_cast<U*>(self)->decodeBoolForKey(dynamic_cast<MRString*>(k));
    });
    cls->addMethod(MR_SELECTOR("decodeIntForKey:"), +[](MRObject* self, MRSelector, MRObject* k) {
        return static_cast<U*>(self)->decodeIntForKey(dynamic_cast<MRString*>(k));
    });
    cls->addMethod(MR_SELECTOR("decodeInt32ForKey:"), +[](MRObject* self, MRSelector, MRObject* k) {
        return static_cast<U*>(self)->decodeIntForKey(dynamic_cast<MRString*>(k));
    });
    cls->addMethod(MR_SELECTOR("decodeInt64ForKey:"), +[](MRObject* self, MRSelector, MRObject* k) {
        return static_cast<U*>(self)->decodeInt64ForKey(dynamic_cast<MRString*>(k));
    });
    cls->addMethod(MR_SELECTOR("decodeFloatForKey:"), +[](MRObject* self, MRSelector, MRObject* k) {
        return static_cast<U*>(self)->decodeFloatForKey(dynamic_cast<MRString*>(k));
    });
    cls->addMethod(MR_SELECTOR("decodeDoubleForKey:"), +[](MRObject* self, MRSelector, MRObject* k) {
        return static_cast<U*>(self)->decodeDoubleForKey(dynamic_cast<MRString*>(k));
    });
    cls->addMethod(MR_SELECTOR("decodeRectForKey:"), +[](MRObject* self, MRSelector, MRObject* k) {
        return static_cast<U*>(self)->decodeRectForKey(dynamic_cast<MRString*>(k));
    });
})

MRKeyedUnarchiver::MRKeyedUnarchiver() : state_(std::make_unique<State>()) { state_->owner = this; }
MRKeyedUnarchiver::~MRKeyedUnarchiver() = default;

Ref<MRKeyedUnarchiver> MRKeyedUnarchiver::unarchiverForReadingWithData(const MRData* data,
                                                                      const std::vector<std::string>& allowed) {
    Ref<MRKeyedUnarchiver> u = open(data);
    if (!u) return u;
    State& s = *u->state_;
    // Up to 16 names are compared one by one; from 17 on they go into the set.
    if (allowed.size() > 16) s.allowedSet.insert(allowed.begin(), allowed.end());
    else s.allowed = allowed;
    return u;
}

Ref<MRKeyedUnarchiver> MRKeyedUnarchiver::unarchiverForReadingWithData(const MRData* data, const MRArray* allowed) {
    Ref<MRKeyedUnarchiver> u = open(data);
    // A null list becomes an empty one, which allows nothing; a null allowedList would send
    // anyAllowed() to the other lists.
    if (u) u->state_->allowedList = allowed ? Ref<MRArray>(const_cast<MRArray*>(allowed)) : MRArray::array();
    return u;
}

Ref<MRKeyedUnarchiver> MRKeyedUnarchiver::open(const MRData* data) {
    if (!data || data->length() == 0) return nullptr;
    Ref<MRKeyedUnarchiver> u = MRMake<MRKeyedUnarchiver>();
    State& s = *u->state_;
    // The reader reads the bytes in place: a mutable buffer is copied.
    s.data = data->copy();
    const auto* held = static_cast<const MRData*>(s.data.get());
    std::string reason;
    if (!s.reader.open(static_cast<const uint8_t*>(held->bytes()), held->length(),
                       MRPropertyListSerialization::limits(), reason))
        return nullptr;
    const Reader::Object* root = &s.reader.object(s.reader.top());
    // The layout is checked here once, so the decoding code can take objects to be an array and
    // the first current to be a dictionary.
    if (root->kind != Reader::Kind::Dict) return nullptr;
    const Reader::Object* archiver = s.valueIn(root, "$archiver");
    if (!archiver || archiver->kind != Reader::Kind::String ||
        Reader::text(*archiver) != kArchiverName)
        return nullptr;
    const Reader::Object* objects = s.valueIn(root, "$objects");
    const Reader::Object* top = s.valueIn(root, "$top");
    if (!objects || objects->kind != Reader::Kind::Array || !top || top->kind != Reader::Kind::Dict) return nullptr;
    s.objects = objects;
    s.count = objects->count;
    s.current = top;
    // Both get one slot per entry, which is why the test against count in decodeUid() covers them
    // as well.
    s.memo.resize(static_cast<size_t>(s.count));
    s.made.assign(static_cast<size_t>(s.count), 0);
    return u;
}

Ref<MRObject> MRKeyedUnarchiver::unarchivedObjectOfClasses(const std::vector<std::string>& allowed,
                                                           const MRData* data) {
    Ref<MRKeyedUnarchiver> u = unarchiverForReadingWithData(data, allowed);
    if (!u) return nullptr;
    // An initWithCoder: method may throw on data it does not accept; an MRException gives null
    // here, while a direct call to decodeObjectForKey() lets it through.
    try {
        return u->decodeObjectForKey(MRSTR("root").get());
    } catch (const MRException& e) {
        MRLog("MRKeyedUnarchiver: %s: %s", e.name(), e.reason());
        return nullptr;
    }
}

Ref<MRObject> MRKeyedUnarchiver::unarchivedObjectOfClassNames(const MRArray* allowed, const MRData* data) {
    Ref<MRKeyedUnarchiver> u = unarchiverForReadingWithData(data, allowed);
    if (!u) return nullptr;
    try {
        return u->decodeObjectForKey(MRSTR("root").get());
    } catch (const MRException& e) {
        MRLog("MRKeyedUnarchiver: %s: %s", e.name(), e.reason());
        return nullptr;
    }
}

// True also for a key that was encoded with nil, because its uid 0 is a value in the dictionary.
bool MRKeyedUnarchiver::containsValueForKey(const MRString* key) const { return state_->item(key) != nullptr; }

Ref<MRObject> MRKeyedUnarchiver::decodeObjectForKey(const MRString* key) { return state_->decodeKey(key); }

Ref<MRObject> MRKeyedUnarchiver::decodeObjectOfClasses_forKey(const MRArray* classes, const MRString* key) {
    // Lists add up over nested calls: an object that decodes a member with its own list is still
    // bound by the list it was itself decoded under.
    State& s = *state_;
    // The list is consulted for the classes met only (a list of every
    // registered filter is long, and a value names one or two classes).
    s.narrowing.push_back(classes);
    // Removes the list on an exception too; a leftover one would narrow later calls and outlive
    // the caller's array.
    struct Pop {
        std::vector<const MRArray*>& v;
        ~Pop() { v.pop_back(); }
    } pop{s.narrowing};
    return s.decodeKey(key);
}

bool MRKeyedUnarchiver::decodeBoolForKey(const MRString* key) const { return state_->number(key) != 0; }
int32_t MRKeyedUnarchiver::decodeIntForKey(const MRString* key) const {
    const double v = state_->number(key);
    // The negated test catches NaN along with values that are too small: NaN gives 0, the others
    // the minimum. Large values are clamped likewise, so 3e9 gives 2147483647; casting them
    // directly would be undefined.
    if (!(v >= -2147483648.0)) return v != v ? 0 : INT32_MIN;
    return v > 2147483647.0 ? INT32_MAX : static_cast<int32_t>(v);
}
int64_t MRKeyedUnarchiver::decodeInt64ForKey(const MRString* key) const {
    const Reader::Object* node = state_->item(key);
    // Integers skip the detour through double, which cannot hold every value beyond 2^53.
    if (node && node->kind == Reader::Kind::Integer) return static_cast<int64_t>(node->bits);
    const double v = State::numberOf(node);
    // NaN and values outside this range give 0, not a clamped value as in decodeIntForKey(). The
    // bound lies just below 2^63, so the cast is defined.
    if (!(v >= -9.2e18 && v <= 9.2e18)) return 0;
    return static_cast<int64_t>(v);
}
float MRKeyedUnarchiver::decodeFloatForKey(const MRString* key) const {
    return static_cast<float>(state_->number(key));
}
double MRKeyedUnarchiver::decodeDoubleForKey(const MRString* key) const { return state_->number(key); }
DXRect MRKeyedUnarchiver::decodeRectForKey(const MRString* key) const {
    DXRect r{};
    const Reader::Object* node = state_->item(key);
    // Anything but an array of exactly four gives the zero rectangle.
    if (!node || node->kind != Reader::Kind::Array || node->count != 4) return r;
    double v[4] = {0, 0, 0, 0};
    for (uint64_t i = 0; i < 4; ++i) {
        const Reader::Object& e = state_->reader.object(state_->reader.reference(*node, i));
        // A member that is not a real leaves its coordinate at 0, even if it is an integer.
        if (e.kind == Reader::Kind::Real) v[i] = e.real();
    }
    r.origin.x = v[0];
    r.origin.y = v[1];
    r.size.width = v[2];
    r.size.height = v[3];
    return r;
}

// Grows as entries are decoded, so it is empty before the first decode. The reference points into
// the unarchiver and lasts only as long as it does.
const std::vector<std::string>& MRKeyedUnarchiver::refusedClassNames() const { return state_->refused; }
