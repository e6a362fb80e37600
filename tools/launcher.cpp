// Building our launcher prefix and recognising the launcher of a file.
#include "tools/launcher.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "tools/listing.h"

// The launcher shell script's bytes and length; makeprefix copies them to the front of the prefix
// and kindof compares a file's head against them.
extern const char launcherscript[];
extern const size_t launcherscriptsize;

namespace kkstub {

namespace {
constexpr std::string_view endmarker =
    "\n# end of the Kettlekiln launcher; the program image follows\n";
constexpr std::string_view shebang = "#!/bin/sh\n";
}  // namespace

std::vector<uint8_t> makeprefix(const std::array<uint8_t, kkicon::size>& iconbytes)
{
    // Starting from a buffer full of line feeds makes every gap between the script, the icon and
    // the marker a run of empty lines.
    std::vector<uint8_t> p(prefixsize, '\n');
    // The script must end at or before the icon's offset, or the icon copy would overwrite its
    // tail.
    if (launcherscriptsize > kkicon::offset)
        throw std::logic_error("launcher script runs into the icon");
    std::memcpy(p.data(), launcherscript, launcherscriptsize);
    std::copy(iconbytes.begin(), iconbytes.end(), p.begin() + kkicon::offset);
    // The marker's last byte is the prefix's last byte, so ourprefixend returns prefixsize for a
    // prefix built here.
    std::copy(endmarker.begin(), endmarker.end(), p.end() - long(endmarker.size()));
    return p;
}

launcherkind kindof(std::span<const uint8_t> file)
{
    std::string_view script(launcherscript, std::min<size_t>(launcherscriptsize, 64));
    // This is the first line feed after the shebang, so head is the shebang plus the next line;
    // with no line feed in the first 64 bytes, head is all 64 bytes.
    size_t line2 = script.find('\n', shebang.size());  // the shebang and the comment line name ours
    std::string_view head = script.substr(0, line2);
    if (file.size() >= head.size() && std::memcmp(file.data(), head.data(), head.size()) == 0)
        return L_OURS;
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') return L_MZ;
    // A file shorter than the prefix is judged on all its bytes, so an empty file counts as zeros.
    size_t n = std::min(file.size(), prefixsize);
    if (std::all_of(file.begin(), file.begin() + long(n), [](uint8_t b) { return b == 0; }))
        return L_ZEROS;
    return L_OTHER;
}

// L_OTHER and any value outside the enum both give "unknown".
const char* kindname(launcherkind k)
{
    switch (k) {
        case L_OURS:
            return "Kettlekiln launcher script (Linux)";
        case L_MZ:
            return "DOS and Windows launcher (MZ executable)";
        case L_ZEROS:
            return "none (zeros)";
        case L_OTHER:
            break;
    }
    return "unknown";
}

size_t ourprefixend(std::span<const uint8_t> file)
{
    // The first occurrence of the marker is used; the result is the offset just past it.
    auto at = std::search(file.begin(), file.end(), endmarker.begin(), endmarker.end());
    return at == file.end() ? 0 : size_t(at - file.begin()) + endmarker.size();
}

std::string checkimage(std::span<const uint8_t> image)
{
    if (image.empty()) return "there is no program image after the launcher";
    kklisting::imageinfo im = kklisting::parseimage(image.data(), image.size());
    if (!im.complete) return "the program image ends inside its header";
    // Only the record's low 16 bits count as the stream length, here and in imageextent.
    uint32_t len = im.rec[kklisting::R_STREAMLEN] & 0xffff;
    if (len > 65525) return "the statement stream is longer than 65525 bytes";
    // For example, 100 stream bytes against a length of 200 give "(100 of 200 bytes)".
    if (im.stream.size() < len)
        return "the program image ends inside its statement stream (" +
               std::to_string(im.stream.size()) + " of " + std::to_string(len) + " bytes)";
    return "";
}

size_t imageextent(std::span<const uint8_t> image)
{
    kklisting::imageinfo im = kklisting::parseimage(image.data(), image.size());
    // hdrend is where the 4-byte stream length record starts, so the stream begins 4 bytes later;
    // with hdrend 500 and length 1000 the extent is 1504, or the image size when that is smaller.
    return std::min(image.size(), im.hdrend + 4 + (im.rec[kklisting::R_STREAMLEN] & 0xffff));
}

}  // namespace kkstub
