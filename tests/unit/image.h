// A small image builder for unit tests of the loader and the interpreter.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The fields are set by a test and turned into bytes only by bytes(), which writes them in one
// fixed order. Every number passes through count, so only its low 16 bits survive.
struct testimage {
    int rect[4] = {1, 1, 80, 25};
    std::string title = "test";
    int common[5] = {0, 0, 0, 0, 0};         // int, long, single, array, string
    std::vector<std::pair<int, int>> funcs;  // address, result type
    int nint = 0, nlong = 0, nsingle = 0, nstring = 0, narrays = 0;
    std::vector<long> iconst, lconst;
    std::vector<std::string> sconst;  // texts of single constants
    std::vector<std::string> literals;
    int firstdata = 0;
    std::vector<uint8_t> stream;

    // Writes v as four bytes: two zeros, then the high and low byte of its low 16 bits. For
    // example, 300 gives 0, 0, 1, 44, and 70000 would read back as 4464.
    static void count(std::vector<uint8_t>& o, int v)
    {
        o.insert(o.end(), {0, 0, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
    // Right-aligns s in a field of width bytes with leading blanks, and cuts a longer s to its
    // first width bytes: "42" in a field of 10 becomes eight blanks and then "42".
    static void text(std::vector<uint8_t>& o, const std::string& s, int width)
    {
        std::string t(width - (int)s.size() > 0 ? width - s.size() : 0, ' ');
        t += s;
        o.insert(o.end(), t.begin(), t.begin() + width);
    }
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> o(4, 0);
        for (int r : rect) count(o, r);
        std::string t = title;
        // The title takes exactly 30 bytes, padded with NULs or cut short.
        t.resize(30, '\0');
        o.insert(o.end(), t.begin(), t.end());
        for (int c : common) count(o, c);
        count(o, (int)funcs.size());
        for (auto& f : funcs) {
            count(o, f.first);
            count(o, f.second);
        }
        count(o, nint);
        count(o, nlong);
        count(o, nsingle);
        // A fixed zero count between the single and string counts.
        count(o, 0);
        count(o, nstring);
        count(o, narrays);
        count(o, (int)iconst.size());
        for (long v : iconst) text(o, std::to_string(v), 10);
        count(o, (int)lconst.size());
        for (long v : lconst) text(o, std::to_string(v), 15);
        count(o, (int)sconst.size());
        for (auto& v : sconst) text(o, v, 13);
        std::string all;
        std::vector<uint8_t> table;
        // Each literal gets a six-byte entry: a zero, its 16-bit offset in the joined text, a
        // zero, then its 16-bit length. For example, "ab" then "cde" give offsets 0 and 2, lengths
        // 2 and 3, and the joined text "abcde".
        for (auto& l : literals) {
            table.insert(
                table.end(),
                {0, static_cast<uint8_t>(all.size() >> 8), static_cast<uint8_t>(all.size()), 0,
                 static_cast<uint8_t>(l.size() >> 8), static_cast<uint8_t>(l.size())});
            all += l;
        }
        count(o, (int)all.size());
        o.insert(o.end(), all.begin(), all.end());
        // The table's size is in bytes, six per literal, not a count of literals.
        count(o, (int)table.size());
        o.insert(o.end(), table.begin(), table.end());
        count(o, firstdata);
        count(o, (int)stream.size());
        o.insert(o.end(), stream.begin(), stream.end());
        return o;
    }
};
