// The key script's syntax; what the items mean is the runtime's.
#include "keyscript.h"

#include <algorithm>
#include <cctype>

namespace {
// The script position of byte offset i: characters from the start, counted from 1.
size_t scriptposition(std::string_view s, size_t i)
{
    size_t pos = 1;
    for (size_t k = 0; k < i; ++k) {
        if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) ++pos;
    }
    return pos;
}

// Bytes of the UTF-8 sequence starting at s[i] (a stray byte counts alone).
size_t utf8length(std::string_view s, size_t i)
{
    size_t n = 1;
    while (i + n < s.size() && n < 4 && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
}  // namespace

std::string keyscriptat(size_t position)
{
    return " at position " + std::to_string(position) + " of the key script";
}

size_t keynamedistance(std::string_view a, std::string_view b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

bool splitkeyscript(std::string_view s, std::vector<keyscriptitem>* items, std::string* err)
{
    size_t i = 0;
    while (i < s.size()) {
        keyscriptitem it;
        it.position = scriptposition(s, i);
        const char c = s[i];
        if (c == '{' && s.substr(i, 3) == "{{}") {
            it.text = "{";
            i += 3;
        } else if (c == '{') {
            // A name ends at its brace on the same line; another opening
            // brace first means this one was left open.
            size_t close = s.find_first_of("{}\r\n", i + 1);
            if (close == std::string_view::npos || s[close] != '}') {
                std::string_view open = s.substr(i, std::min(close, i + 20) - i);
                *err = "key name " + std::string(open) + keyscriptat(it.position) +
                       " has no closing }";
                return false;
            }
            std::string_view name = s.substr(i + 1, close - i - 1);
            if (name.empty()) {
                *err = "empty key name {}" + keyscriptat(it.position) +
                       " (a brace itself is written {{})";
                return false;
            }
            it.kind = KS_NAME;
            it.text = name;
            const size_t space = name.find(' ');
            it.word = name.substr(0, space);
            if (space != std::string_view::npos) it.args = name.substr(space + 1);
            i = close + 1;
        } else if (c == '\r' || c == '\n') {
            // CR LF is one line end.
            it.kind = KS_ENTER;
            i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        } else {
            const size_t n = utf8length(s, i);
            it.text = s.substr(i, n);
            i += n;
        }
        items->push_back(std::move(it));
    }
    return true;
}
