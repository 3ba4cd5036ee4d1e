/*
 * Walks the format once, copying literal runs and handing each conversion to snprintf by itself.
 * For each one it rebuilds a small spec string from flags, width, precision and length, then reads
 * one argument of the type that the length and letter call for. Arguments must be read in exact
 * step with the format, since a wrong type or a skipped one would shift those after it. "%@" goes
 * to the caller's describe function instead, and text that is not a conversion is kept.
 */
#include "platform/razador/string_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace mr {

namespace {

// The length modifier of a conversion, which selects the type passed to va_arg.
enum class Length { None, HH, H, L, LL, BigL, J, Z, T };

// Appends snprintf of one conversion with one argument.
template <class T>
void appendFormatted(std::string& out, const char* spec, T value) {
    char buffer[128];
    // snprintf returns the full length even when the buffer is too small, so a result of 128 or
    // more means the text was cut and has to be formatted again. A negative result appends
    // nothing.
    int n = std::snprintf(buffer, sizeof buffer, spec, value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    // One more byte than the text, for the terminating zero, which is left out of the append.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec, value);
    out.append(big.data(), static_cast<size_t>(n));
}

}  // namespace

std::string formatStringV(const char* format, va_list args, DescribeObjectFn describe) {
    std::string out;
    if (!format) return out;
    va_list ap;
    // Reading from a copy leaves the caller's args where they were.
    va_copy(ap, args);
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char* start = p++;
        // Rebuild the conversion with '*' widths resolved to numbers.
        std::string spec = "%";
        while (*p && std::strchr("-+ #0'", *p)) spec.push_back(*p++);
        if (*p == '*') {
            // A negative width comes out as a minus sign and digits, which printf reads as the
            // left-align flag: "%*d" with -5 becomes "%-5d".
            spec += std::to_string(va_arg(ap, int));
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') spec.push_back(*p++);
        }
        if (*p == '.') {
            spec.push_back(*p++);
            if (*p == '*') {
                int precision = va_arg(ap, int);
                // A negative precision counts as none.
                if (precision < 0) spec.pop_back();
                else spec += std::to_string(precision);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') spec.push_back(*p++);
            }
        }
        Length length = Length::None;
        std::string lengthText;
        // The two-letter forms are tested before "h" and "l", which would otherwise match their
        // first letter and leave the second to be taken as the conversion.
        if (p[0] == 'h' && p[1] == 'h') { length = Length::HH; lengthText = "hh"; p += 2; }
        else if (*p == 'h') { length = Length::H; lengthText = "h"; ++p; }
        else if (p[0] == 'l' && p[1] == 'l') { length = Length::LL; lengthText = "ll"; p += 2; }
        else if (*p == 'l') { length = Length::L; lengthText = "l"; ++p; }
        else if (*p == 'q') { length = Length::LL; lengthText = "ll"; ++p; }
        else if (*p == 'L') { length = Length::BigL; lengthText = "L"; ++p; }
        else if (*p == 'j') { length = Length::J; lengthText = "j"; ++p; }
        else if (*p == 'z') { length = Length::Z; lengthText = "z"; ++p; }
        else if (*p == 't') { length = Length::T; lengthText = "t"; ++p; }
        char conv = *p;
        // The format ended inside a conversion, so the rest is kept from its percent sign: "50%"
        // gives "50%".
        if (!conv) {
            out.append(start);
            break;
        }
        ++p;
        spec += lengthText;
        spec.push_back(conv);
        switch (conv) {
        case '%':
            out.push_back('%');
            break;
        case '@': {
            // The rebuilt spec is not used here, so width and precision have no effect on a
            // description.
            const void* object = va_arg(ap, const void*);
            if (object) describe(object, out);
            else out += "(null)";
            break;
        }
        case 'd': case 'i':
            switch (length) {
            case Length::L: appendFormatted(out, spec.c_str(), va_arg(ap, long)); break;
            case Length::LL: appendFormatted(out, spec.c_str(), va_arg(ap, long long)); break;
            case Length::J: appendFormatted(out, spec.c_str(), va_arg(ap, intmax_t)); break;
            case Length::Z: appendFormatted(out, spec.c_str(), va_arg(ap, ptrdiff_t)); break;
            case Length::T: appendFormatted(out, spec.c_str(), va_arg(ap, ptrdiff_t)); break;
            // "hh" and "h" land here too, as variadic calls promote small integers to int. The
            // modifier stays in the spec, so snprintf does the narrowing: "%hhd" with 257 prints
            // 1.
            default: appendFormatted(out, spec.c_str(), va_arg(ap, int)); break;
            }
            break;
        case 'u': case 'o': case 'x': case 'X':
            switch (length) {
            case Length::L: appendFormatted(out, spec.c_str(), va_arg(ap, unsigned long)); break;
            case Length::LL: appendFormatted(out, spec.c_str(), va_arg(ap, unsigned long long)); break;
            case Length::J: appendFormatted(out, spec.c_str(), va_arg(ap, uintmax_t)); break;
            case Length::Z: appendFormatted(out, spec.c_str(), va_arg(ap, size_t)); break;
            case Length::T: appendFormatted(out, spec.c_str(), va_arg(ap, size_t)); break;
            default: appendFormatted(out, spec.c_str(), va_arg(ap, unsigned)); break;
            }
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            // A float argument arrives promoted to double, so only "L" needs another type.
            if (length == Length::BigL) appendFormatted(out, spec.c_str(), va_arg(ap, long double));
            else appendFormatted(out, spec.c_str(), va_arg(ap, double));
            break;
        case 'c':
            if (length == Length::L) appendFormatted(out, spec.c_str(), static_cast<wint_t>(va_arg(ap, unsigned)));
            else appendFormatted(out, spec.c_str(), va_arg(ap, int));
            break;
        case 's':
            if (length == Length::L) {
                const wchar_t* w = va_arg(ap, const wchar_t*);
                appendFormatted(out, spec.c_str(), w ? w : L"(null)");
            } else {
                const char* s = va_arg(ap, const char*);
                // The C library leaves a null "%s" undefined, so text stands in for it. Precision
                // still applies: "%.3s" with null gives "(nu".
                appendFormatted(out, spec.c_str(), s ? s : "(null)");
            }
            break;
        case 'p':
            appendFormatted(out, spec.c_str(), va_arg(ap, void*));
            break;
        // The pointer is read only to keep the following arguments in step.
        case 'n':
            (void)va_arg(ap, void*);
            break;
        // No argument is read for the unknown letter, so "%y %d" prints "%y " and then the first
        // int.
        default:
            // Not a conversion: keep the text as written.
            out.append(start, static_cast<size_t>(p - start));
            break;
        }
    }
    va_end(ap);
    return out;
}

}  // namespace mr
