#include "platform/razador/plist_validate.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace mr {

// A date is read as whole seconds from 2001-01-01 held in 32 bits (and the
// microseconds after them): not a number, an infinity or a time outside
// that range would be read as some other date.
bool plistDateSecondsValid(double seconds, std::string& reason) {
    if (!std::isfinite(seconds)) { reason = "malformed date (not a finite number of seconds)"; return false; }
    if (!(seconds >= -2147483648.0 && seconds < 2147483648.0)) { reason = "date out of range"; return false; }
    return true;
}

bool plistLooksBinary(const void* bytes, size_t length) {
    return length >= 8 && std::memcmp(bytes, "bplist00", 8) == 0;
}

namespace {

// The text of an <integer>: optional blanks, an optional sign, decimal
// digits or "0x" and hex digits, optional blanks; its value must be a signed
// 64-bit integer (the parser would wrap or clamp anything else silently).
bool integerTextValid(std::string_view t, std::string& reason) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    unsigned base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) { reason = "malformed integer"; return false; }
    const uint64_t limit = negative ? (1ull << 63) : (1ull << 63) - 1;
    uint64_t value = 0;
    for (char c : t) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else { reason = "malformed integer"; return false; }
        if (value > (limit - digit) / base) { reason = "integer out of range"; return false; }
        value = value * base + digit;
    }
    return true;
}

// The text of a <date>: YYYY-MM-DDTHH:MM:SSZ (the form the writer makes
// and the parser reads) naming a day that exists and a time of day, within
// the range a date holds. The parser would carry a month 99 or a second 60
// over into some other date.
bool dateTextValid(std::string_view t, std::string& reason) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    static constexpr char kForm[] = "dddd-dd-ddTdd:dd:ddZ";
    if (t.size() != sizeof kForm - 1) { reason = "malformed date"; return false; }
    for (size_t i = 0; i < t.size(); ++i) {
        bool ok = kForm[i] == 'd' ? (t[i] >= '0' && t[i] <= '9') : t[i] == kForm[i];
        if (!ok) { reason = "malformed date"; return false; }
    }
    auto number = [&](size_t at, size_t digits) {
        long v = 0;
        for (size_t i = 0; i < digits; ++i) v = v * 10 + (t[at + i] - '0');
        return v;
    };
    const long year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const long hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap ? 1 : 0) || hour > 23 ||
        minute > 59 || second > 59) {
        reason = "malformed date";
        return false;
    }
    // Days from 2001-01-01 (a proleptic Gregorian count from March).
    const long y = year - (month <= 2 ? 1 : 0);
    const long era = y / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 730791;
    const double seconds = static_cast<double>(days) * 86400.0 + static_cast<double>(hour * 3600 + minute * 60 + second);
    return plistDateSecondsValid(seconds, reason);
}

// The text of a <data>: base64 with blanks anywhere, a length that is a
// multiple of four and at most two "=" of padding at the end (the parser
// turns anything else into bytes that were never written).
bool base64TextValid(std::string_view t, std::string& reason) {
    size_t symbols = 0, padding = 0;
    for (char c : t) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/';
        if (c == '=') {
            ++padding;
        } else if (!alphabet || padding > 0) {
            reason = alphabet ? "base64 data continues after its padding" : "character outside the base64 alphabet";
            return false;
        }
        ++symbols;
    }
    if (padding > 2 || symbols % 4 != 0) { reason = "base64 data of a wrong length or padding"; return false; }
    return true;
}

}  // namespace

bool validateXMLPlist(const char* text, size_t length, const PlistLimits& limits, std::string& reason) {
    if (length > limits.maxBytes) { reason = "property list too large"; return false; }
    std::string_view s(text, length);
    // One entry per open element: whether it is a dictionary, and whether
    // the dictionary's next child must be a value (after a key).
    struct Open { bool dict; bool expectValue; bool plist; };
    std::vector<Open> open;
    size_t pos = 0, nodes = 0, roots = 0;
    auto skipPast = [&](std::string_view end) -> bool {
        size_t at = s.find(end, pos);
        if (at == std::string_view::npos) { reason = "unterminated markup"; return false; }
        pos = at + end.size();
        return true;
    };
    auto tagName = [&](size_t from) {
        size_t end = from;
        while (end < s.size() && s[end] != '>' && s[end] != '/' && s[end] != ' ' && s[end] != '\t' &&
               s[end] != '\n' && s[end] != '\r')
            ++end;
        return s.substr(from, end - from);
    };
    // A character reference to zero would cut a string short (and the
    // parser refuses it by aborting); one to a UTF-16 surrogate or beyond
    // Unicode names no character.
    for (size_t at = s.find("&#"); at != std::string_view::npos; at = s.find("&#", at + 2)) {
        size_t k = at + 2;
        bool hex = k < s.size() && (s[k] == 'x' || s[k] == 'X');
        if (hex) ++k;
        size_t digits = k;
        uint32_t value = 0;
        while (k < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[k])) : std::isdigit(static_cast<unsigned char>(s[k])))) {
            const char c = s[k];
            const uint32_t digit = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
            value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + digit;
            ++k;
        }
        if (k == digits) continue;
        if (value == 0) { reason = "character reference to zero"; return false; }
        if (value >= 0xD800 && value <= 0xDFFF) {
            reason = "character reference to an unpaired surrogate";
            return false;
        }
        if (value > 0x10FFFF) { reason = "character reference beyond Unicode"; return false; }
    }
    while ((pos = s.find('<', pos)) != std::string_view::npos) {
        std::string_view rest = s.substr(pos);
        if (rest.substr(0, 4) == "<!--") {
            if (!skipPast("-->")) return false;
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            if (!skipPast("]]>")) return false;
        } else if (rest.substr(0, 2) == "<?") {
            if (!skipPast("?>")) return false;
        } else if (rest.substr(0, 2) == "<!") {
            // A document type declaration may not declare entities: nothing
            // outside the document is ever read, nor are entities expanded.
            size_t end = s.find('>', pos);
            size_t bracket = s.find('[', pos);
            if (bracket != std::string_view::npos && (end == std::string_view::npos || bracket < end)) {
                reason = "document type declarations with internal subsets are not allowed";
                return false;
            }
            if (!skipPast(">")) return false;
        } else if (rest.substr(0, 2) == "</") {
            if (open.empty()) { reason = "unbalanced end tag"; return false; }
            if (open.back().dict && open.back().expectValue) { reason = "dictionary key without a value"; return false; }
            open.pop_back();
            if (!skipPast(">")) return false;
        } else {
            size_t end = s.find('>', pos);
            if (end == std::string_view::npos) { reason = "unterminated markup"; return false; }
            std::string_view name = tagName(pos + 1);
            bool selfClosing = s[end - 1] == '/';
            if (name != "plist") {
                if (++nodes > limits.maxNodes) { reason = "property list expands to too many objects"; return false; }
                // A value at the top (inside <plist> or without it).
                if ((open.empty() || (open.size() == 1 && open[0].plist)) && ++roots > 1) {
                    reason = "more than one root value";
                    return false;
                }
            }
            const bool checked = name == "integer" || name == "data" || name == "date";
            if (checked && !selfClosing) {
                // The content runs to the element's own end tag, with no
                // markup inside.
                size_t close = s.find('<', end + 1);
                const std::string endTag = "</" + std::string(name) + ">";
                if (close == std::string_view::npos || s.substr(close, endTag.size()) != endTag) {
                    reason = "malformed " + std::string(name);
                    return false;
                }
                std::string_view content = s.substr(end + 1, close - end - 1);
                const bool valid = name == "integer" ? integerTextValid(content, reason)
                                   : name == "data"  ? base64TextValid(content, reason)
                                                     : dateTextValid(content, reason);
                if (!valid) return false;
            } else if (name == "integer" || name == "date") {
                reason = "malformed " + std::string(name);
                return false;
            }
            if (!open.empty() && open.back().dict) {
                bool isKey = name == "key";
                if (open.back().expectValue == isKey) {
                    reason = isKey ? "dictionary key without a value" : "dictionary value without a key";
                    return false;
                }
                open.back().expectValue = isKey;
            }
            if (!selfClosing) {
                if (open.size() >= limits.maxDepth + 3) { reason = "property list nested too deeply"; return false; }
                open.push_back({name == "dict", false, name == "plist"});
            }
            pos = end + 1;
        }
    }
    return true;
}

}  // namespace mr
