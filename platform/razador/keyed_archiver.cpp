#include "platform/razador/keyed_archiver.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/razador/array.h"
#include "platform/razador/binary_plist_writer.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/plist_validate.h"
#include "platform/razador/property_list.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"
#include "platform/razador/string_encoding.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

constexpr const char kArchiverName[] = "MRKeyedArchiver";
constexpr uint64_t kVersion = 1;
// Objects inside objects, both ways; deeper graphs are refused.
constexpr unsigned kMaxDepth = 256;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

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

// The text of a string node, or "" for any other node.
std::string stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::string();
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

bool isArrayClass(const std::string& name) { return name == "MRArray" || name == "MRMutableArray"; }
bool isDictionaryClass(const std::string& name) { return name == "MRDictionary" || name == "MRMutableDictionary"; }

}  // namespace

// ---- Encoding ----------------------------------------------------------

struct MRKeyedArchiver::State {
    using Id = mr::BinaryPlistTree::Id;
    mr::BinaryPlistTree tree;  // node 0 is the root dictionary
    Id objects = 0;
    Id top = 0;
    Id current = 0;  // the dictionary keys are written into
    std::unordered_map<const MRObject*, uint64_t> uids;
    std::vector<Ref<MRObject>> held;  // keeps archived objects (and their addresses) alive
    struct Conditional {
        Id dict;
        std::string key;
        const MRObject* object;
    };
    std::vector<Conditional> conditionals;
    unsigned depth = 0;
    bool failed = false;
    bool finished = false;
    Ref<MRData> result;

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
        if (depth >= kMaxDepth) {
            MRLog("MRKeyedArchiver: object graph nested too deeply");
            failed = true;
            return 0;
        }
        const uint64_t uid = tree.count(objects);
        uids.emplace(object, uid);
        held.emplace_back(object);
        ++depth;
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
                tree.set(node, "$class", tree.string("MRString"));
                tree.set(node, "$utf8", tree.data(text.data(), text.size()));
            }
            return uid;
        }
        if (auto* n = dynamic_cast<MRNumber*>(object)) {
            const mr::NumberStorage& st = n->storage();
            Id node = 0;
            switch (st.kind) {
            case mr::NumberStorage::Bool: node = tree.boolean(st.i != 0); break;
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
            tree.set(node, "$class", tree.string("MRNull"));
            return uid;
        }
        const Id node = tree.dict();
        tree.append(objects, node);
        if (auto* a = dynamic_cast<MRArray*>(object)) {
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
            d->forEach([&](const void* key, MRObject* value) {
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
        if (!object->respondsToSelector(encode)) {
            MRLog("MRKeyedArchiver: %s does not archive itself", MRStringFromClass(object->isa()));
            failed = true;
            return 0;
        }
        const Id outer = current;
        current = node;
        struct Restore {
            Id& c;
            Id o;
            ~Restore() { c = o; }
        } restore{current, outer};
        MRSend<void>(object, encode, static_cast<MRObject*>(owner));
        return uid;
    }

    void set(const MRString* key, Id node) { tree.set(current, keyText(key), node); }

    MRKeyedArchiver* owner = nullptr;
};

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
MRKeyedArchiver::~MRKeyedArchiver() = default;

void MRKeyedArchiver::encodeObject_forKey(MRObject* object, const MRString* key) {
    if (state_->finished) return;
    const State::Id into = state_->current;
    const uint64_t uid = state_->reference(object);
    state_->tree.set(into, keyText(key), state_->tree.uid(uid));
}

void MRKeyedArchiver::encodeConditionalObject_forKey(MRObject* object, const MRString* key) {
    if (state_->finished || !object) return;
    if (auto it = state_->uids.find(object); it != state_->uids.end()) {
        state_->set(key, state_->tree.uid(it->second));
        return;
    }
    state_->conditionals.push_back({state_->current, keyText(key), object});
}

void MRKeyedArchiver::encodeBool_forKey(bool value, const MRString* key) {
    if (!state_->finished) state_->set(key, state_->tree.boolean(value));
}
void MRKeyedArchiver::encodeInt_forKey(int32_t value, const MRString* key) { encodeInt64_forKey(value, key); }
void MRKeyedArchiver::encodeInt64_forKey(int64_t value, const MRString* key) {
    if (!state_->finished) state_->set(key, state_->tree.integer(static_cast<uint64_t>(value)));
}
void MRKeyedArchiver::encodeFloat_forKey(float value, const MRString* key) { encodeDouble_forKey(value, key); }
void MRKeyedArchiver::encodeDouble_forKey(double value, const MRString* key) {
    if (!state_->finished) state_->set(key, state_->tree.real(value));
}
void MRKeyedArchiver::encodeRect_forKey(DXRect value, const MRString* key) {
    if (state_->finished) return;
    const State::Id a = state_->tree.array();
    for (double v : {value.origin.x, value.origin.y, value.size.width, value.size.height})
        state_->tree.append(a, state_->tree.real(v));
    state_->set(key, a);
}

Ref<MRData> MRKeyedArchiver::finishEncoding() {
    State& s = *state_;
    if (s.finished) return s.result;
    s.finished = true;
    // A conditional object archived later is stored; others are left out.
    for (const State::Conditional& c : s.conditionals)
        if (auto it = s.uids.find(c.object); it != s.uids.end()) s.tree.set(c.dict, c.key, s.tree.uid(it->second));
    if (s.failed) return nullptr;
    const std::vector<uint8_t> bytes = s.tree.write();
    s.result = MRData::dataWithBytes(bytes.data(), bytes.size());
    s.held.clear();
    return s.result;
}

Ref<MRData> MRKeyedArchiver::archivedDataWithRootObject(MRObject* root) {
    Ref<MRKeyedArchiver> archiver = MRMake<MRKeyedArchiver>();
    try {
        archiver->encodeObject_forKey(root, MRSTR("root").get());
    } catch (const MRException& e) {
        MRLog("MRKeyedArchiver: %s: %s", e.name(), e.reason());
        return nullptr;
    }
    return archiver->finishEncoding();
}

// ---- Decoding ----------------------------------------------------------

struct MRKeyedUnarchiver::State {
    PlistPtr root;
    plist_t objects = nullptr;
    // The entries of "$objects" by index: libplist finds an item of an array
    // it parsed by walking the array, which made decoding quadratic.
    std::vector<plist_t> items;
    uint32_t count = 0;
    plist_t current = nullptr;
    std::vector<Ref<MRObject>> memo;
    std::vector<uint8_t> made;  // 1 once the entry has been decoded (or is being decoded)
    std::unordered_set<std::string> allowed;
    // Or the names as an array, looked through for the classes met only.
    Ref<MRArray> allowedList;
    std::vector<std::string> refused;
    unsigned depth = 0;
    MRKeyedUnarchiver* owner = nullptr;

    // Class lists of the decodeObjectOfClasses:forKey: calls under way
    // (null: no list); a class must be on each of them.
    std::vector<const MRArray*> narrowing;

    static bool listed(const MRArray* list, const char* name) {
        if (!list) return false;
        for (MRObject* c : *list) {
            const char* text = nullptr;
            if (auto* str = dynamic_cast<MRString*>(c)) text = str->UTF8String();
            else if (auto* cls = dynamic_cast<MRClass*>(c)) text = MRStringFromClass(cls);
            if (text && std::strcmp(text, name) == 0) return true;
        }
        return false;
    }

    // Whether one of the names is on the unarchiver's list and every list
    // of the calls under way.
    bool anyAllowed(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (allowedList ? !listed(allowedList.get(), n) : !allowed.count(n)) continue;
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

    bool permitted(const std::string& name) {
        bool ok;
        if (isArrayClass(name)) ok = anyAllowed({"MRArray", "MRMutableArray"});
        else if (isDictionaryClass(name)) ok = anyAllowed({"MRDictionary", "MRMutableDictionary"});
        else ok = anyAllowed({name.c_str()});
        if (!ok) refused.push_back(name);
        return ok;
    }

    plist_t item(const MRString* key) const {
        return current ? plist_dict_get_item(current, keyText(key).c_str()) : nullptr;
    }

    // The entry's class name as the allow-list sees it.
    static std::string classOf(plist_t node) {
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: return "MRString";
        case PLIST_BOOLEAN:
        case PLIST_UINT:
        case PLIST_REAL: return "MRNumber";
        case PLIST_DATA: return "MRData";
        case PLIST_DICT: return stringOf(plist_dict_get_item(node, "$class"));
        default: return std::string();
        }
    }

    Ref<MRObject> decodeUid(uint64_t uid) {
        if (uid == 0 || uid >= count) return nullptr;
        plist_t node = items[uid];
        const std::string name = classOf(node);
        if (name.empty()) return nullptr;
        // Checked on every use: one entry may be asked for under narrower lists.
        if (!permitted(name)) return nullptr;
        if (made[uid]) return memo[uid];
        if (depth >= kMaxDepth) return nullptr;
        ++depth;
        struct Leave {
            unsigned& d;
            ~Leave() { --d; }
        } leave{depth};
        made[uid] = 1;
        Ref<MRObject> value = decodeNode(node, name, uid);
        memo[uid] = value;
        return value;
    }

    // The objects behind an array of uids; false when one is refused.
    bool decodeList(plist_t list, std::vector<Ref<MRObject>>& out) {
        if (!list || plist_get_node_type(list) != PLIST_ARRAY) return false;
        const uint32_t n = plist_array_get_size(list);
        out.reserve(n);
        plist_array_iter iter = nullptr;
        plist_array_new_iter(list, &iter);
        struct FreeIter {
            plist_array_iter it;
            ~FreeIter() { std::free(it); }
        } freeIter{iter};
        for (uint32_t i = 0; i < n; ++i) {
            plist_t ref = nullptr;
            plist_array_next_item(list, iter, &ref);
            if (!ref) return false;
            if (plist_get_node_type(ref) != PLIST_UID) return false;
            uint64_t uid = 0;
            plist_get_uid_val(ref, &uid);
            Ref<MRObject> o = decodeUid(uid);
            if (!o) return false;
            out.push_back(o);
        }
        return true;
    }

    Ref<MRObject> decodeNode(plist_t node, const std::string& name, uint64_t uid) {
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            // The whole string, NUL characters included.
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            Ref<MRString> string = text ? MRString::stringWithUTF8Bytes(text, static_cast<size_t>(length)) : nullptr;
            return string ? Ref<MRObject>(string.get()) : Ref<MRObject>(MRString::string().get());
        }
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            return MRNumber::numberWithBool(v != 0);
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return MRNumber::numberWithLongLong(static_cast<long long>(v));
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return MRNumber::numberWithDouble(v);
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            Ref<MRData> d = MRData::dataWithBytes(bytes, static_cast<size_t>(length));
            std::free(bytes);
            return d;
        }
        default: break;
        }
        if (name == "MRNull") return Ref<MRObject>(MRNull::null());
        if (name == "MRString") {
            plist_t bytes = plist_dict_get_item(node, "$utf8");
            if (!bytes || plist_get_node_type(bytes) != PLIST_DATA) return nullptr;
            uint64_t length = 0;
            const char* text = plist_get_data_ptr(bytes, &length);
            return MRString::stringWithUTF8Bytes(text ? text : "", static_cast<size_t>(length));
        }
        if (isArrayClass(name)) {
            std::vector<Ref<MRObject>> items;
            if (!decodeList(plist_dict_get_item(node, "$items"), items)) return nullptr;
            std::vector<MRObject*> raw;
            for (auto& o : items) raw.push_back(o.get());
            return MRArray::arrayWithObjects(raw.data(), raw.size());
        }
        if (isDictionaryClass(name)) {
            std::vector<Ref<MRObject>> keys, values;
            if (!decodeList(plist_dict_get_item(node, "$keys"), keys) ||
                !decodeList(plist_dict_get_item(node, "$values"), values) || keys.size() != values.size())
                return nullptr;
            Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
            for (size_t i = 0; i < keys.size(); ++i) d->setObject(values[i].get(), keys[i].get());
            return d;
        }
        static const MRSelector init = MRSelectorRegisterName("initWithCoder:");
        MRClass* cls = MRClassFromStringRespondingTo(name.c_str(), init);
        if (!cls) {
            refused.push_back(name);
            return nullptr;
        }
        Ref<MRObject> object = cls->createInstance();
        if (!object) return nullptr;
        memo[uid] = object;  // a cycle back to this entry finds the instance
        plist_t outer = current;
        current = node;
        struct Restore {
            plist_t& c;
            plist_t o;
            ~Restore() { c = o; }
        } restore{current, outer};
        MRObject* result = MRSend<MRObject*>(object.get(), init, static_cast<MRObject*>(owner));
        return Ref<MRObject>(result);
    }

    Ref<MRObject> decodeKey(const MRString* key) {
        plist_t node = item(key);
        if (!node || plist_get_node_type(node) != PLIST_UID) return nullptr;
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return decodeUid(uid);
    }

    double number(const MRString* key) const {
        plist_t node = item(key);
        if (!node) return 0;
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            return v ? 1 : 0;
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return static_cast<double>(static_cast<int64_t>(v));
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return v;
        }
        default: return 0;
        }
    }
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
    if (u) u->state_->allowed.insert(allowed.begin(), allowed.end());
    return u;
}

Ref<MRKeyedUnarchiver> MRKeyedUnarchiver::unarchiverForReadingWithData(const MRData* data, const MRArray* allowed) {
    Ref<MRKeyedUnarchiver> u = open(data);
    if (u) u->state_->allowedList = allowed ? Ref<MRArray>(const_cast<MRArray*>(allowed)) : MRArray::array();
    return u;
}

Ref<MRKeyedUnarchiver> MRKeyedUnarchiver::open(const MRData* data) {
    if (!data || data->length() == 0) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data->bytes());
    const size_t length = data->length();
    const mr::PlistLimits& limits = MRPropertyListSerialization::limits();
    std::string reason;
    if (length > limits.maxBytes || !mr::plistLooksBinary(bytes, length) ||
        !mr::validateBinaryPlist(bytes, length, limits, reason))
        return nullptr;
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length), &root);
    PlistPtr guard(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) return nullptr;
    if (stringOf(plist_dict_get_item(root, "$archiver")) != kArchiverName) return nullptr;
    plist_t objects = plist_dict_get_item(root, "$objects");
    plist_t top = plist_dict_get_item(root, "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT)
        return nullptr;
    Ref<MRKeyedUnarchiver> u = MRMake<MRKeyedUnarchiver>();
    State& s = *u->state_;
    s.root = std::move(guard);
    s.objects = objects;
    s.count = plist_array_get_size(objects);
    s.items.reserve(s.count);
    {
        plist_array_iter iter = nullptr;
        plist_array_new_iter(objects, &iter);
        for (uint32_t i = 0; i < s.count; ++i) {
            plist_t item = nullptr;
            plist_array_next_item(objects, iter, &item);
            s.items.push_back(item);
        }
        std::free(iter);
    }
    s.current = top;
    s.memo.resize(s.count);
    s.made.assign(s.count, 0);
    return u;
}

Ref<MRObject> MRKeyedUnarchiver::unarchivedObjectOfClasses(const std::vector<std::string>& allowed,
                                                           const MRData* data) {
    Ref<MRKeyedUnarchiver> u = unarchiverForReadingWithData(data, allowed);
    if (!u) return nullptr;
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

bool MRKeyedUnarchiver::containsValueForKey(const MRString* key) const { return state_->item(key) != nullptr; }

Ref<MRObject> MRKeyedUnarchiver::decodeObjectForKey(const MRString* key) { return state_->decodeKey(key); }

Ref<MRObject> MRKeyedUnarchiver::decodeObjectOfClasses_forKey(const MRArray* classes, const MRString* key) {
    State& s = *state_;
    // The list is consulted for the classes met only (a list of every
    // registered filter is long, and a value names one or two classes).
    s.narrowing.push_back(classes);
    struct Pop {
        std::vector<const MRArray*>& v;
        ~Pop() { v.pop_back(); }
    } pop{s.narrowing};
    return s.decodeKey(key);
}

bool MRKeyedUnarchiver::decodeBoolForKey(const MRString* key) const { return state_->number(key) != 0; }
int32_t MRKeyedUnarchiver::decodeIntForKey(const MRString* key) const {
    const double v = state_->number(key);
    if (!(v >= -2147483648.0)) return v != v ? 0 : INT32_MIN;
    return v > 2147483647.0 ? INT32_MAX : static_cast<int32_t>(v);
}
int64_t MRKeyedUnarchiver::decodeInt64ForKey(const MRString* key) const {
    plist_t node = state_->item(key);
    if (node && plist_get_node_type(node) == PLIST_UINT) {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return static_cast<int64_t>(v);
    }
    const double v = state_->number(key);
    if (!(v >= -9.2e18 && v <= 9.2e18)) return 0;
    return static_cast<int64_t>(v);
}
float MRKeyedUnarchiver::decodeFloatForKey(const MRString* key) const {
    return static_cast<float>(state_->number(key));
}
double MRKeyedUnarchiver::decodeDoubleForKey(const MRString* key) const { return state_->number(key); }
DXRect MRKeyedUnarchiver::decodeRectForKey(const MRString* key) const {
    DXRect r{};
    plist_t node = state_->item(key);
    if (!node || plist_get_node_type(node) != PLIST_ARRAY || plist_array_get_size(node) != 4) return r;
    double v[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        plist_t e = plist_array_get_item(node, i);
        if (plist_get_node_type(e) == PLIST_REAL) plist_get_real_val(e, &v[i]);
    }
    r.origin.x = v[0];
    r.origin.y = v[1];
    r.size.width = v[2];
    r.size.height = v[3];
    return r;
}

const std::vector<std::string>& MRKeyedUnarchiver::refusedClassNames() const { return state_->refused; }
