/*
 * Turns a picture into what a terminal can show: scaled to a cell grid, encoded as a sixel command
 * or as kitty graphics commands, and the terminal's answers to the graphics question read back out
 * of its input. The functions keep no state between calls; each works only on its arguments. In
 * tty.cpp, commonestcolour supplies the background for scalepicture, the scaled pixels are placed
 * on a canvas, and rows of that canvas go to sixelimage or kittyimage. readgraphicsanswer is
 * called again as more bytes arrive, since it leaves unfinished answers in the buffer.
 */
#include "termpicture.h"

#include <zlib.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

// An empty picture gives 0. When two colours reach the same count, the one that reached it first
// wins, because the test is a strict greater-than.
uint32_t commonestcolour(const std::vector<uint32_t>& pixels)
{
    std::unordered_map<uint32_t, uint32_t> counts;
    uint32_t best = 0, bestn = 0;
    uint32_t last = 0;
    // Points into the map. Pointers to unordered_map elements stay valid across rehashing, so this
    // cached count survives the insertion of new colours.
    uint32_t* lastn = nullptr;
    for (uint32_t p : pixels) {
        // Pictures run in long stretches of one colour: count them without a lookup.
        if (!lastn || p != last) {
            lastn = &counts[p];
            last = p;
        }
        if (++*lastn > bestn) {
            bestn = *lastn;
            best = p;
        }
    }
    return best;
}

void scalepicture(const std::vector<uint32_t>& src, int w, int h, int shownh, int dw, int dh,
                  uint32_t background, std::vector<uint32_t>& out)
{
    // The output is always dw x dh (a negative size counts as 0) and starts as background, so
    // every early return leaves a background picture.
    out.assign(static_cast<size_t>(std::max(dw, 0)) * std::max(dh, 0), background);
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0 || src.size() < static_cast<size_t>(w) * h) return;
    // A shownh of 0 or less means the rows are shown as stored.
    if (shownh <= 0) shownh = h;
    if (dw >= w && dh >= shownh) {
        for (int y = 0; y < dh; ++y) {
            // Scales through the shown height. For example, with h=200, shownh=400 and dh=800,
            // output rows 0-3 map to source row 0 and rows 4-7 map to row 1, so each doubled row
            // repeats whole.
            int64_t sy = static_cast<int64_t>(y) * shownh / dh * h / shownh;
            const uint32_t* row = &src[static_cast<size_t>(sy) * w];
            uint32_t* o = &out[static_cast<size_t>(y) * dw];
            for (int x = 0; x < dw; ++x) o[x] = row[static_cast<int64_t>(x) * w / dw];
        }
        return;
    }
    // The source columns each output column covers (at least one).
    std::vector<int> x0(static_cast<size_t>(dw) + 1);
    // Column boundaries. For example, w=640 and dw=80 give x0[x]=8x, so each output column covers
    // 8 source columns.
    for (int x = 0; x <= dw; ++x) x0[x] = static_cast<int>(static_cast<int64_t>(x) * w / dw);
    std::vector<std::pair<uint32_t, int>> seen;
    for (int y = 0; y < dh; ++y) {
        int ya = static_cast<int>(static_cast<int64_t>(y) * h / dh);
        // yb is at least ya+1, so a row is always read even where this axis grows while the other
        // shrinks.
        int yb = std::max(ya + 1, static_cast<int>(static_cast<int64_t>(y + 1) * h / dh));
        for (int x = 0; x < dw; ++x) {
            int xa = x0[x], xb = std::max(xa + 1, x0[x + 1]);
            seen.clear();
            for (int sy = ya; sy < yb; ++sy) {
                const uint32_t* row = &src[static_cast<size_t>(sy) * w];
                for (int sx = xa; sx < xb; ++sx) {
                    uint32_t c = row[sx];
                    // The background colour never competes, so thin strokes on it win their cell.
                    if (c == background) continue;
                    auto it = std::find_if(seen.begin(), seen.end(),
                                           [c](const auto& s) { return s.first == c; });
                    if (it == seen.end())
                        seen.emplace_back(c, 1);
                    else
                        ++it->second;
                }
            }
            // Only background was here: the cell keeps the background it got from assign.
            if (seen.empty()) continue;
            // The most frequent; among equals the first met, top left first.
            auto best = seen.begin();
            for (auto it = seen.begin(); it != seen.end(); ++it)
                if (it->second > best->second) best = it;
            out[static_cast<size_t>(y) * dw + x] = best->first;
        }
    }
}

std::string sixelimage(const uint32_t* px, int stride, int w, int h)
{
    // The raster attributes carry the size w;h, even for an empty picture.
    std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(w) + ';' + std::to_string(h);
    if (w <= 0 || h <= 0) return out + "\x1b\\";
    // Colour registers: the picture's own colours when there are at most 256.
    std::unordered_map<uint32_t, int> index;
    std::vector<uint32_t> colours;
    bool reduced = false;
    for (int y = 0; y < h && !reduced; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = px[static_cast<size_t>(y) * stride + x];
            if (index.count(c)) continue;
            // The 257th distinct colour stops the scan. The break leaves the row, and !reduced
            // ends the outer loop.
            if (colours.size() == 256) {
                reduced = true;
                break;
            }
            index[c] = static_cast<int>(colours.size());
            colours.push_back(c);
        }
    auto level = [](uint32_t c, int shift) {
        // Maps 0-255 onto levels 0-5. For example, 200*6/256 = 4.
        return static_cast<int>(((c >> shift) & 255) * 6 / 256);
    };
    if (reduced) {
        colours.clear();
        for (int i = 0; i < 216; ++i) {
            // A level times 51 gives 0, 51, ..., 255. Index i = r*36 + g*6 + b, the same formula
            // register_of uses.
            uint32_t r = (i / 36) * 51, g = (i / 6 % 6) * 51, b = (i % 6) * 51;
            colours.push_back(r << 16 | g << 8 | b);
        }
    }
    auto register_of = [&](uint32_t c) {
        return reduced ? level(c, 16) * 36 + level(c, 8) * 6 + level(c, 0) : index[c];
    };
    for (size_t i = 0; i < colours.size(); ++i) {
        auto pct = [&](int shift) {
            // Sixel colours are percentages, rounded. For example, 51 gives (5100+127)/255 = 20,
            // and 255 gives 100.
            return std::to_string((((colours[i] >> shift) & 255) * 100 + 127) / 255);
        };
        out += '#' + std::to_string(i) + ";2;" + pct(16) + ';' + pct(8) + ';' + pct(0);
    }
    const size_t n = colours.size();
    // For the current band of six rows: one byte per register per column, with bit r set where row
    // r of the band has that colour.
    std::vector<uint8_t> bits(n * w);
    std::vector<bool> used(n);
    std::vector<int> regs(static_cast<size_t>(w) * 6);
    for (int y0 = 0; y0 < h; y0 += 6) {
        std::fill(bits.begin(), bits.end(), 0);
        std::fill(used.begin(), used.end(), false);
        for (int r = 0; r < 6 && y0 + r < h; ++r)
            for (int x = 0; x < w; ++x) {
                int c = register_of(px[static_cast<size_t>(y0 + r) * stride + x]);
                // Each pixel sets a bit in exactly one register, so the colours of a band never
                // overlap. Rows past h stay 0 in the last band.
                bits[static_cast<size_t>(c) * w + x] |= static_cast<uint8_t>(1 << r);
                used[c] = true;
            }
        bool first = true;
        for (size_t c = 0; c < n; ++c) {
            if (!used[c]) continue;
            if (!first) out += '$';  // back to the band's start for the next colour
            first = false;
            out += '#' + std::to_string(c);
            const uint8_t* b = &bits[c * w];
            // Trailing empty columns are not sent, because '$' returns to the band's start anyway.
            int end = w;
            while (end > 0 && b[end - 1] == 0) --end;
            for (int x = 0; x < end;) {
                int run = 1;
                while (x + run < end && b[x + run] == b[x]) ++run;
                // A sixel character is 63 plus the six-bit mask. For example, rows 0 and 2 give 5,
                // which is 'D'.
                char ch = static_cast<char>('?' + b[x]);
                // Runs longer than 3 use the repeat form. For example, ten full columns become
                // "!10~".
                if (run > 3)
                    out += '!' + std::to_string(run) + ch;
                else
                    out.append(static_cast<size_t>(run), ch);
                x += run;
            }
        }
        // '-' moves down to the next band. It is left out after the last band.
        if (y0 + 6 < h) out += '-';
    }
    return out + "\x1b\\";
}

std::string kittyimage(const uint32_t* px, int stride, int w, int h, int id)
{
    std::string rgb;
    rgb.reserve(static_cast<size_t>(std::max(w, 0)) * std::max(h, 0) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = px[static_cast<size_t>(y) * stride + x];
            // Bytes R, G, B of 0xRRGGBB, matching f=24.
            rgb += static_cast<char>(c >> 16);
            rgb += static_cast<char>(c >> 8);
            rgb += static_cast<char>(c);
        }
    // compressBound is the worst case, so one call is enough. If compression fails, the result is
    // empty and nothing is sent.
    uLongf zn = compressBound(static_cast<uLong>(rgb.size()));
    std::string z(zn, '\0');
    if (compress2(reinterpret_cast<Bytef*>(z.data()), &zn,
                  reinterpret_cast<const Bytef*>(rgb.data()), static_cast<uLong>(rgb.size()),
                  6) != Z_OK)
        return {};
    z.resize(zn);
    static constexpr char b64[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string data;
    // Every 3 bytes become 4 characters. A single leftover byte gives 2 characters and "==".
    for (size_t i = 0; i < z.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(z[i]) << 16;
        if (i + 1 < z.size()) v |= static_cast<uint8_t>(z[i + 1]) << 8;
        if (i + 2 < z.size()) v |= static_cast<uint8_t>(z[i + 2]);
        data += b64[v >> 18];
        data += b64[(v >> 12) & 63];
        data += i + 1 < z.size() ? b64[(v >> 6) & 63] : '=';
        data += i + 2 < z.size() ? b64[v & 63] : '=';
    }
    // Chunks of at most 4096 bytes, as the protocol asks.
    std::string out;
    // `|| at == 0` sends one command with the keys even for empty data; the break below then ends
    // the loop. 4096 is a multiple of 4, so each chunk holds whole base64 groups.
    for (size_t at = 0; at < data.size() || at == 0; at += 4096) {
        bool more = at + 4096 < data.size();
        out += "\x1b_G";
        // Only the first chunk carries the keys; later chunks carry only m.
        if (at == 0)
            out += "a=T,f=24,o=z,s=" + std::to_string(w) + ",v=" + std::to_string(h) +
                   ",i=" + std::to_string(id) + ",p=1,C=1,q=2,";
        out += more ? "m=1;" : "m=0;";
        out += data.substr(at, 4096);
        out += "\x1b\\";
        if (data.empty()) break;
    }
    return out;
}

void readgraphicsanswer(std::string& bytes, graphicsanswer* a)
{
    std::string rest;
    size_t i = 0;
    while (i < bytes.size()) {
        // An APC string, ended by ESC backslash.
        if (bytes[i] == 27 && i + 1 < bytes.size() && bytes[i + 1] == '_') {
            // An application program command: the kitty answer, "Gi=31;OK".
            size_t end = bytes.find("\x1b\\", i + 2);
            // No terminator yet: everything from this ESC on stays for the next call.
            if (end == std::string::npos) {
                rest.append(bytes, i);
                break;
            }
            std::string_view body(bytes.data() + i + 2, end - i - 2);
            size_t semi = body.find(';');
            // The id 31 and the payload OK match graphicsquery. Any other APC answer is dropped
            // whole as well.
            if (body.substr(0, 1) == "G" && semi != std::string_view::npos &&
                body.substr(0, semi).find("i=31") != std::string_view::npos &&
                body.substr(semi + 1) == "OK")
                a->kitty = true;
            i = end + 2;
            continue;
        }
        // A lone ESC, or ESC [, at the end may be the start of an answer, so it is kept.
        if (bytes[i] == 27 &&
            (i + 1 == bytes.size() || (bytes[i + 1] == '[' && i + 2 == bytes.size()))) {
            rest.append(bytes, i);  // perhaps the start of an answer
            break;
        }
        // The check above ensures that i+1 and i+2 exist here.
        if (bytes[i] == 27 && bytes[i + 1] == '[' && bytes[i + 2] == '?') {
            size_t j = i + 3;
            while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'))
                ++j;
            // The parameters run to the end: the answer is still arriving.
            if (j == bytes.size()) {
                rest.append(bytes, i);
                break;
            }
            if (bytes[j] == 'c') {
                // The device attributes: the first number is the class, then features.
                std::string_view params(bytes.data() + i + 3, j - i - 3);
                // The search starts at the first ';', so the class number is skipped. For example,
                // "62;4;22" finds "4" and sets sixel.
                size_t at = params.find(';');
                while (at != std::string_view::npos) {
                    size_t next = params.find(';', at + 1);
                    if (params.substr(at + 1,
                                      next == std::string_view::npos ? next : next - at - 1) == "4")
                        a->sixel = true;
                    at = next;
                }
                a->done = true;
                i = j + 1;
                continue;
            }
        }
        // Any other byte, including an ESC [ ? sequence that does not end in c, is input and stays
        // in order.
        rest += bytes[i++];
    }
    bytes = rest;
}
