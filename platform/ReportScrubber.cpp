// Removes personal details from crash report text before it is stored or
// sent: web address queries, e-mail addresses, user folder names, IPv4 and
// IPv6 addresses, and the user's and machine's own names. Text is bytes; the
// character classes are ASCII, so UTF-8 sequences pass through unchanged.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CrashReporter.h"

namespace Veltrane::CrashReporter {

namespace ScrubDetail {

bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(unsigned char c) { return IsAlpha(c) || IsDigit(c); }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsWordByte(unsigned char c) { return IsAlnum(c) || c == '_'; }

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Filled once by Install before any handler exists; read-only afterwards.
std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    return names;
}

std::string Queries(std::string text) {
    size_t p = 0;
    while ((p = text.find("http", p)) != std::string::npos) {
        const size_t scheme = text.find("://", p);
        if (scheme == std::string::npos || scheme > p + 5) {
            p += 4;
            continue;
        }
        const size_t body = scheme + 3;
        size_t end = body;
        while (end < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[end]);
            if (IsSpace(c) || c == '"' || c == '\'' || c == ')' || c == '>') break;
            ++end;
        }
        // Credentials in the address ("user:password@host") go as well.
        size_t authority = text.find_first_of("/?#", body);
        if (authority == std::string::npos || authority > end) authority = end;
        const size_t at = text.rfind('@', authority == 0 ? 0 : authority - 1);
        if (at != std::string::npos && at >= body && at < authority) {
            text.replace(body, at - body, "<user>");
            end = end - (at - body) + 6;
        }
        const size_t mark = text.find_first_of("?#", body);
        if (mark != std::string::npos && mark < end) {
            text.replace(mark, end - mark, "?<query>");
            p = mark + 8;
        } else {
            p = end;
        }
    }
    return text;
}

// "Bearer <credentials>" as authorisation headers write them, in any letter case.
std::string BearerTokens(std::string text) {
    const std::string lower = Lower(text);
    std::string out;
    size_t from = 0;
    for (size_t p = lower.find("bearer "); p != std::string::npos; p = lower.find("bearer ", p + 1)) {
        if (p < from) continue;
        size_t start = p + 7;
        while (start < text.size() && text[start] == ' ') ++start;
        size_t end = start;
        while (end < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[end]);
            if (!(IsAlnum(c) || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=' || c == '-'))
                break;
            ++end;
        }
        if (end == start) continue;
        out.append(text, from, start - from);
        out += "<token>";
        from = end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The user's home folder wherever it lies (also /root or a folder outside
// /home), filled by CollectScrubNames.
std::string& HomeFolder() {
    static std::string home;
    return home;
}

std::string HomePaths(std::string text) {
    const std::string& home = HomeFolder();
    if (home.size() < 2) return text;
    for (size_t p = text.find(home); p != std::string::npos; p = text.find(home, p)) {
        const size_t end = p + home.size();
        const bool whole = end >= text.size() || !(IsAlnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                                   text[end] == '-' || text[end] == '.');
        if (whole) {
            text.replace(p, home.size(), "<home>");
            p += 6;
        } else {
            p = end;
        }
    }
    return text;
}

std::string Emails(std::string text) {
    size_t at = 0;
    while ((at = text.find('@', at)) != std::string::npos) {
        size_t start = at;
        while (start > 0) {
            const unsigned char c = static_cast<unsigned char>(text[start - 1]);
            if (!(IsAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-' || c == 0)) break;
            --start;
        }
        size_t end = at + 1;
        while (end < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[end]);
            if (!(IsAlnum(c) || c == '.' || c == '-')) break;
            ++end;
        }
        while (end > at + 1 && text[end - 1] == '.') --end;
        const std::string domain = text.substr(at + 1, end - at - 1);
        const size_t dot = domain.rfind('.');
        bool counts = start < at && dot != std::string::npos && domain.size() - dot - 1 >= 2;
        for (size_t i = dot == std::string::npos ? 0 : dot + 1; counts && i < domain.size(); ++i) {
            counts = IsAlpha(static_cast<unsigned char>(domain[i]));
        }
        if (counts) {
            text.replace(start, end - start, "<email>");
            at = start + 7;
        } else {
            ++at;
        }
    }
    return text;
}

std::string UserFolders(std::string text) {
    std::string lower = Lower(text);
    for (const char* prefix : {"\\users\\", "/users/", "/home/", "\\home\\"}) {
        const size_t prefixLength = std::strlen(prefix);
        size_t p = 0;
        while ((p = lower.find(prefix, p)) != std::string::npos) {
            const size_t start = p + prefixLength;
            size_t end = lower.find_first_of(std::string("\\/\"'\n:;"), start);
            if (end == std::string::npos) end = lower.size();
            const std::string name = lower.substr(start, end - start);
            if (!name.empty() && name != "default" && name != "public" && name != "shared" && name != "<user>") {
                text.replace(start, end - start, "<user>");
                lower.replace(start, end - start, "<user>");
                p = start + 6;
            } else {
                p = end;
            }
        }
    }
    return text;
}

// Reads a group of 1 to 3 digits at i; false when there is none or it runs longer.
bool DigitGroup(const std::string& text, size_t& i) {
    const size_t start = i;
    while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i]))) ++i;
    return i > start && i - start <= 3;
}

std::string Ipv4(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (i > 0) {
            const unsigned char before = static_cast<unsigned char>(text[i - 1]);
            if (IsAlnum(before) || before == '_' || before == '.') {
                out += text[i++];
                continue;
            }
        }
        if (IsDigit(static_cast<unsigned char>(text[i]))) {
            size_t e = i;
            bool match = true;
            for (int group = 0; group < 4 && match; ++group) {
                match = DigitGroup(text, e);
                if (match && group < 3) {
                    match = e + 1 < text.size() && text[e] == '.';
                    if (match) ++e;
                }
            }
            if (match && e < text.size()) {
                const unsigned char after = static_cast<unsigned char>(text[e]);
                if (IsAlnum(after) || after == '_') match = false;
                if (after == '.' && e + 1 < text.size() && IsDigit(static_cast<unsigned char>(text[e + 1])))
                    match = false;
            }
            if (match) {
                out += "<ip>";
                i = e;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

bool IsIpv6(const std::string& run) {
    int colons = 0, groupDigits = 0;
    bool anyHex = false, longGroup = false, hexLetter = false;
    for (const char ch : run) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ':') {
            ++colons;
            groupDigits = 0;
        } else if (IsHex(c)) {
            anyHex = true;
            if (++groupDigits > 4) longGroup = true;
            if (IsAlpha(c)) hexLetter = true;
        }
    }
    if (!anyHex || longGroup || colons < 2) return false;
    return run.find("::") != std::string::npos || (colons >= 3 && hexLetter);
}

std::string Ipv6(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool starts = (IsHex(c) || c == ':') &&
                            (i == 0 || !(IsWordByte(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == ':'));
        if (!starts) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size()) {
            const unsigned char r = static_cast<unsigned char>(text[end]);
            if (!(IsHex(r) || r == ':' || r == '.')) break;
            ++end;
        }
        while (end > i && text[end - 1] == '.') --end;
        if (end == i) {
            out += text[i++];
            continue;
        }
        const std::string run = text.substr(i, end - i);
        if (end < text.size() && IsWordByte(static_cast<unsigned char>(text[end]))) {
            out += run;
        } else {
            out += IsIpv6(run) ? std::string("<ip>") : run;
        }
        i = end;
    }
    return out;
}

}  // namespace ScrubDetail

std::string ScrubNames(const std::string& input) {
    const std::vector<std::string>& names = ScrubDetail::Names();
    if (names.empty()) return input;
    std::string text = input;
    std::string lower = ScrubDetail::Lower(text);
    for (const std::string& name : names) {
        size_t p = 0;
        while ((p = lower.find(name, p)) != std::string::npos) {
            const size_t end = p + name.size();
            const bool whole =
                (p == 0 || !ScrubDetail::IsWordByte(static_cast<unsigned char>(lower[p - 1]))) &&
                (end >= lower.size() || !ScrubDetail::IsWordByte(static_cast<unsigned char>(lower[end])));
            if (whole) {
                text.replace(p, name.size(), "<name>");
                lower.replace(p, name.size(), "<name>");
                p += 6;
            } else {
                p = end;
            }
        }
    }
    return text;
}

std::string Scrub(const std::string& text) {
    using namespace ScrubDetail;
    return ScrubNames(Ipv6(Ipv4(HomePaths(UserFolders(Emails(BearerTokens(Queries(text))))))));
}

namespace detail {

void CollectScrubNames() {
    std::vector<std::string>& names = ScrubDetail::Names();
    names.clear();
    const char* home = std::getenv("HOME");
    std::string folder = home ? home : "";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    ScrubDetail::HomeFolder() = folder.size() >= 2 ? folder : std::string();
    auto add = [&names](std::string value, bool strip) {
        value = ScrubDetail::Lower(std::move(value));
        if (strip) {
            const size_t first = value.find_first_not_of(" \t\r\n");
            const size_t last = value.find_last_not_of(" \t\r\n");
            value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        }
        if (value.size() <= 2) return;
        for (const char* skipped : {"root", "user", "android", "web_user", "localhost"}) {
            if (value == skipped && (strip || value == "localhost")) return;
        }
        for (const std::string& name : names) {
            if (name == value) return;
        }
        names.push_back(value);
    };
    for (const char* variable : {"USERNAME", "USER", "LOGNAME", "COMPUTERNAME", "HOSTNAME", "USERDOMAIN"}) {
        const char* value = std::getenv(variable);
        if (value) add(value, true);
    }
    char host[256] = {};
    if (gethostname(host, 255) == 0) add(host, false);
}

void SetScrubNames(std::vector<std::string> names) { ScrubDetail::Names() = std::move(names); }

void SetScrubHomeFolder(const std::string& folder) { ScrubDetail::HomeFolder() = folder; }

}  // namespace detail

}  // namespace Veltrane::CrashReporter
