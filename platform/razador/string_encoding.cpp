/*
 * Converts text between UTF-16 units and either Roman bytes or UTF-8. One table serves both Roman
 * directions: it is indexed to go from byte to unit and searched to go from unit to byte. Both
 * UTF-16 to UTF-8 converters share one loop and differ only in how they treat an unpaired
 * surrogate. The UTF-8 reader checks a sequence in full before writing its units. Both directions
 * clear the output first, so after a false return it can still hold the text converted before the
 * bad spot.
 */
#include "platform/razador/string_encoding.h"

namespace mr {

namespace {

// UTF-16 units of the Roman bytes 0x80 to 0xFF.
constexpr char16_t kRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Writes one code point in the shortest form that holds it: U+20AC takes the three-byte branch and
// gives E2 82 AC.
void appendUTF8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Encodes UTF-16 as UTF-8; an unpaired surrogate fails when strict, else
// becomes U+FFFD.
bool encodeUTF8(const char16_t* units, size_t length, std::string& out, bool strict) {
    out.clear();
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t u = units[i];
        // The bound on i + 1 comes before the read of the next unit, so a high surrogate at the
        // very end counts as unpaired. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600,
        // and the extra ++i skips the low half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            appendUTF8(cp, out);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (strict) return false;
            appendUTF8(0xFFFD, out);
        } else {
            appendUTF8(u, out);
        }
    }
    return true;
}

}  // namespace

char16_t romanToUnicode(uint8_t byte) {
    return byte < 0x80 ? static_cast<char16_t>(byte) : kRomanHigh[byte - 0x80];
}

bool unicodeToRoman(char16_t unit, uint8_t* byte) {
    if (unit < 0x80) {
        *byte = static_cast<uint8_t>(unit);
        return true;
    }
    // A linear search, with the index giving the byte: U+00E9 sits at index 14, so it becomes
    // 0x8E. When nothing matches, *byte is left unwritten.
    for (int i = 0; i < 128; ++i) {
        if (kRomanHigh[i] == unit) {
            *byte = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    }
    return false;
}

bool utf8ToUTF16(const char* bytes, size_t length, std::u16string& out) {
    out.clear();
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        unsigned c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        int extra;
        uint32_t cp, min;
        if ((c & 0xE0) == 0xC0) {
            extra = 1; cp = c & 0x1F; min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2; cp = c & 0x0F; min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3; cp = c & 0x07; min = 0x10000;
        } else {
            // A continuation byte with no lead (0x80 to 0xBF) and the bytes 0xF8 to 0xFF end up
            // here.
            return false;
        }
        // The lead byte and its extra bytes must all lie within length before any is read. Since i
        // < length, the subtraction cannot wrap; E2 with two bytes left fails because 2 <= 2.
        if (length - i <= static_cast<size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned cc = s[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The bit patterns alone let bad values through: C0 80 decodes to 0, below the two-byte
        // minimum 0x80, and ED A0 80 decodes to the surrogate D800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return true;
}

bool utf16ToUTF8(const char16_t* units, size_t length, std::string& out) {
    return encodeUTF8(units, length, out, true);
}

void utf16ToUTF8Lenient(const char16_t* units, size_t length, std::string& out) {
    // The result can be dropped because the loop returns false only when strict.
    encodeUTF8(units, length, out, false);
}

bool isASCII(const char* bytes, size_t length) {
    // The cast matters where char is signed, as high bytes would compare as negative. Empty text
    // counts as ASCII.
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

}  // namespace mr
