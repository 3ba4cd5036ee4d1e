#include "platform/razador/log.h"

#include <cstdio>
#include <string>

#include "platform/razador/string.h"

void MRLog(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    MRLogv(format, ap);
    va_end(ap);
}

void MRLogv(const char* format, va_list args) {
    Ref<MRString> s = MRString::stringWithFormatV(format, args);
    std::string line = s ? s->UTF8String() : "";
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    // One write per line so that lines of several threads do not mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
