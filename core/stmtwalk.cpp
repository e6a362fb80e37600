// The statement walk: statement boundaries from the layouts of the statement
// table, read the way kkdis decodes them.
#include "stmtwalk.h"

#include <algorithm>
#include <set>

#include "stmtinfo.h"

namespace {

// One statement's reader. A read past the end of the stream clears ok and
// yields 0, so every loop below ends there.
struct walker {
    std::span<const uint8_t> s;
    std::span<const uint32_t> funcs;
    size_t p = 0;
    bool ok = true;

    uint8_t byte()
    {
        if (p >= s.size()) {
            ok = false;
            return 0;
        }
        return s[p++];
    }
    uint16_t word()
    {
        uint16_t h = byte();
        return static_cast<uint16_t>(h << 8 | byte());
    }
    uint32_t addr32()
    {
        uint32_t h = word();
        return h << 16 | word();
    }
    // A user function takes as many arguments as its header's parameter
    // count, the byte 17 bytes after the header's start.
    int userargs(uint16_t id)
    {
        uint32_t k;
        if (id >= 80 && id <= 99)
            k = id - 80u;
        else if (id >= 180 && id <= 199)
            k = id - 180u;
        else
            return -1;
        if (k >= funcs.size()) return -1;
        size_t at = (funcs[k] & 0xffff) + 17;
        return at < s.size() ? s[at] : -1;
    }
    // An operand reference: type, number, then an element's indexes or a
    // function's arguments. Nesting is bounded as kkdis bounds it.
    void ref(int depth)
    {
        if (depth > 40) {
            ok = false;
            return;
        }
        uint8_t type = byte();
        uint16_t num = word();
        int n = 0;
        if (isarraytype(type))
            n = byte();
        else if (type == T_FUNC)
            n = num < 256 && functable[num].nargs >= 0 ? functable[num].nargs : userargs(num);
        if (n < 0) ok = false;
        for (int i = 0; ok && i < n; i++) ref(depth + 1);
    }
    // An operand: the block's start byte, instructions up to 254, the result.
    void operand()
    {
        byte();
        while (ok) {
            if (byte() == 254) break;
            byte();  // mode
            byte();  // destination
            ref(0);
            ref(0);
        }
        ref(0);
    }
    void layout(const char* lay)
    {
        switch (lay[0]) {
            case 'H':
                if (uint8_t form = byte(); form == 1 || form == 2) {
                    addr32();
                    operand();
                }
                return;
            case 'F': {
                uint8_t form = byte();
                addr32();
                if (form == 1 || form == 2) operand();
                return;
            }
            case 'C': {
                addr32();
                for (int n = byte(); ok && n > 0; n--) operand();
                return;
            }
            case 'D': {
                byte();
                word();
                for (int n = byte(); ok && n > 0; n--) operand();
                return;
            }
            case 'T':
                while (ok && byte() != 0) {
                }
                addr32();
                return;
        }
        for (; ok && *lay; lay++) {
            switch (*lay) {
                case 'b':
                    byte();
                    break;
                case 'w':
                    word();
                    break;
                case 'a':
                    addr32();
                    break;
                case 'r':
                    ref(0);
                    break;
                default:
                    operand();
                    break;
            }
        }
    }
    // The statement at `at`; false when it does not decode. *target is a
    // CALL's target address.
    bool statement(size_t at, const std::set<uint32_t>& headers, stmtspan& d, uint32_t* target)
    {
        p = at;
        ok = true;
        d = {static_cast<uint32_t>(at), static_cast<uint32_t>(at + 1), -1, 0};
        uint8_t code = byte();
        if (code == 50 && headers.count(static_cast<uint32_t>(at))) {
            // end address, six counts, then the parameters' type and number
            addr32();
            for (int i = 0; i < 6; i++) word();
            for (int n = byte(); ok && n > 0; n--) {
                byte();
                word();
            }
            d.header = 1;
        } else {
            if (!stmttable[code].name) return false;
            size_t args = p;
            layout(stmttable[code].layout);
            if (ok && code == 51) {
                walker a{s, funcs, args};
                *target = a.addr32();
            }
        }
        if (!ok) return false;
        d.code = code;
        d.end = static_cast<uint32_t>(p);
        return true;
    }
};

}  // namespace

std::vector<stmtspan> walkstatements(std::span<const uint8_t> stream,
                                     std::span<const uint32_t> funcentries)
{
    std::set<uint32_t> entries;
    for (uint32_t a : funcentries) entries.insert(a & 0xffff);
    const std::set<uint32_t> functions(funcentries.begin(), funcentries.end());
    walker w{stream, funcentries};
    std::vector<stmtspan> v;
    // A SUB header is known by the CALLs that name it, and a header read as
    // another statement hides what follows it: walk until the set of header
    // addresses settles (kkdis stops after as many rounds).
    std::set<uint32_t> headers = entries;
    for (int round = 0; round < 6; round++) {
        v.clear();
        std::set<uint32_t> found = entries;
        for (size_t at = 0; at < stream.size();) {
            stmtspan d;
            uint32_t target = 0;
            if (!w.statement(at, headers, d, &target))
                d = {static_cast<uint32_t>(at), static_cast<uint32_t>(at + 1)};
            if (d.code == 51) found.insert(target);
            at = d.end;
            v.push_back(d);
        }
        if (found == headers) break;
        headers = std::move(found);
    }
    for (stmtspan& d : v)
        if (d.header && functions.count(d.pos)) d.header = 2;
    return v;
}

const stmtspan* statementholding(const std::vector<stmtspan>& spans, uint32_t pos)
{
    auto it = std::upper_bound(spans.begin(), spans.end(), pos,
                               [](uint32_t p, const stmtspan& s) { return p < s.end; });
    return it != spans.end() && it->pos <= pos ? &*it : nullptr;
}

const stmtspan* failingstatement(const std::vector<stmtspan>& spans, uint32_t pos)
{
    if (pos > 0)
        if (const stmtspan* s = statementholding(spans, pos - 1)) return s;
    return statementholding(spans, pos);
}

const char* statementname(const stmtspan& s)
{
    if (s.code < 0) return nullptr;
    if (s.header) return s.header == 2 ? "function" : "sub";
    return stmttable[static_cast<size_t>(s.code)].name;
}
