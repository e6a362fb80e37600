// The options both runtimes share, the option table of a runtime, the
// environment and the configuration file.
#include "options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Appends the whole file to *text, which it does not clear, reading 4096-byte chunks until fread
// returns 0. On false, errno holds the reason, so a caller such as readconfig can pass it to
// readfailure.
bool readwholefile(const std::string& path, std::string* text)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // A folder opens for reading; it holds no text to read.
    struct stat st {};
    // A folder can be opened for reading, so it is caught here with fstat on the open descriptor
    // and reported as EISDIR rather than failing later on the read.
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return false;
    }
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
    const bool failed = std::ferror(f);
    // fclose may change errno, so the read's errno is kept here and restored after it.
    const int why = errno;
    std::fclose(f);
    errno = why;
    return !failed;
}

std::string readfailure(int err)
{
    // Turns an errno left by readwholefile into message text, with its own wording for EISDIR.
    return err == EISDIR ? "it is a folder, not a file" : std::strerror(err);
}

bool flagvalue(const std::string& v, bool* on)
{
    // Case is ignored, so "YES" and "True" are on. Any other word, empty included, returns false
    // and leaves *on untouched.
    std::string l;
    for (char c : v) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == "yes" || l == "true" || l == "1")
        *on = true;
    else if (l == "no" || l == "false" || l == "0")
        *on = false;
    else
        return false;
    return true;
}

namespace {
// The options every runtime has.
constexpr optdef sharedoptions[] = {
    {"keys", OPT_STR},        {"keys-file", OPT_STR},
    {"dump-screen", OPT_STR}, {"dump-attributes", OPT_STR},
    {"screenshot", OPT_STR},  {"printer", OPT_STR},
    {"com1", OPT_STR},        {"com2", OPT_STR},
    {"com3", OPT_STR},        {"com4", OPT_STR},
    {"timeout", OPT_STR},     {"drive", OPT_STR},
    {"sound-log", OPT_STR},   {"speed", OPT_STR},
    {"config", OPT_STR},      {"help", OPT_FLAG},
    {"version", OPT_FLAG},
};

// One parse: the runtime's table and the records options go to.
struct parse {
    // The runtime's own options, the names it refuses, its name and the set callback for its own
    // options.
    const runtimeoptions& rt;
    hostoptions* o;
    // Passed unchanged to rt.set; only the runtime knows its type.
    void* record;
};

bool isown(const parse& p, const std::string& name)
{
    // setoption checks this first, so a runtime's own option wins over a shared one of the same
    // name, as it does in findoption.
    for (const optdef& d : p.rt.own) {
        if (name == d.name) return true;
    }
    return false;
}

std::string envname(const char* opt)
{
    std::string e = "KK_";
    // "keys-file" becomes KK_KEYS_FILE.
    for (const char* p = opt; *p; ++p) e += *p == '-' ? '_' : static_cast<char>(std::toupper(*p));
    return e;
}

// The option's definition: the runtime's own first, then the shared ones.
const optdef* findoption(const parse& p, const std::string& name)
{
    for (const optdef& d : p.rt.own) {
        if (name == d.name) return &d;
    }
    for (const optdef& d : sharedoptions) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

// An option of another runtime: said by name, not as a mistyped one.
bool refused(const parse& p, const std::string& name, std::string* err)
{
    // These names belong to another runtime, so the message names this runtime instead of
    // suggesting a near option.
    for (const char* r : p.rt.refused) {
        if (name == r) {
            *err = "--" + name + " is not an option of " + p.rt.runtime;
            return true;
        }
    }
    return false;
}

// Edit distance ignoring case, a swap of two neighbours counting as one.
size_t editdistance(std::string_view a, std::string_view b)
{
    auto low = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    // d[i][j] is the distance between the first i characters of a and the first j of b. Row and
    // column 0 count pure insertions or deletions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (low(a[i - 1]) != low(b[j - 1]))});
            // Two swapped neighbours cost one edit from d[i-2][j-2]: "tiemout" against "timeout"
            // gives 1, not 2.
            if (i > 1 && j > 1 && low(a[i - 1]) == low(b[j - 2]) && low(a[i - 2]) == low(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// " (did you mean --NAME?)" for the option nearest to a mistyped name, or
// "" when none is near (a start of one name counts as near it).
std::string didyoumean(const parse& p, std::string_view name, bool dashes)
{
    const optdef* best = nullptr;
    size_t bestd = SIZE_MAX;
    // Ties keep the option found first, because the test is strict. Own options come before shared
    // ones, so an own option wins a tie.
    auto consider = [&](const optdef& d) {
        std::string_view n = d.name;
        size_t dist = editdistance(name, n);
        // A name of 3 or more characters that starts an option counts as distance 1. "dump" starts
        // both dump-screen and dump-attributes, and dump-screen, found first, is offered.
        if (name.size() >= 3 && n.substr(0, name.size()) == name) dist = 1;
        if (dist < bestd) {
            bestd = dist;
            best = &d;
        }
    };
    for (const optdef& d : p.rt.own) consider(d);
    for (const optdef& d : sharedoptions) consider(d);
    // The allowed distance is max(2, size/3). "tmeout" (6 characters) allows 2, and is 1 from
    // timeout, so timeout is suggested.
    if (!best || bestd > std::max<size_t>(2, name.size() / 3)) return {};
    return std::string(" (did you mean ") + (dashes ? "--" : "") + best->name + "?)";
}

bool setoption(const parse& p, const std::string& name, const std::string& v, std::string* err)
{
    // Later calls overwrite earlier ones, except drive, which appends. parseoptions relies on this
    // to give precedence by call order. A name in neither table falls through and returns true
    // without effect.
    if (isown(p, name)) return p.rt.set(p.record, name, v, err);
    hostoptions* o = p.o;
    if (name == "keys") {
        o->keys = v;
        // haskeys records that keys was given, so even an empty script counts.
        o->haskeys = true;
    } else if (name == "keys-file") {
        o->keysfile = v;
    } else if (name == "dump-screen") {
        o->dumpscreen = v;
    } else if (name == "dump-attributes") {
        o->dumpattributes = v;
    } else if (name == "screenshot") {
        o->screenshot = v;
    } else if (name == "sound-log") {
        o->soundlog = v;
    } else if (name == "speed") {
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        // *end rejects trailing text such as "10x". "0" and values above 1e9 are refused.
        if (v.empty() || *end || n < 1 || n > 1000000000) {
            *err = "--speed needs a number of statements a second, at least 1";
            return false;
        }
        o->speed = n;
    } else if (name == "config") {
        o->config = v;
    } else if (name == "printer") {
        o->printer = v;
    } else if (name.size() == 4 && name.compare(0, 3, "com") == 0) {
        // Only com1 to com4 reach here from the table, so name[3] - '1' is 0 to 3.
        o->com[name[3] - '1'] = v;
    } else if (name == "drive") {
        // D:PATH maps drive D to a host folder; the option may be given again.
        if (v.size() < 3 || v[1] != ':' || !std::isalpha(static_cast<unsigned char>(v[0]))) {
            *err = "--drive needs LETTER:PATH, for example D:/home/ann/data";
            return false;
        }
        // "d:/x" is stored as drive 'D' with path "/x". "D:" alone is too short and refused above.
        o->drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))),
                               v.substr(2));
    } else if (name == "timeout") {
        char* end = nullptr;
        double t = std::strtod(v.c_str(), &end);
        // !(t > 0) also refuses NaN. The upper bound refuses an infinite value.
        if (v.empty() || *end || !(t > 0) || t > 1e9) {
            *err = "--timeout needs a positive number of seconds";
            return false;
        }
        o->timeout = t;
    } else if (name == "help") {
        o->help = true;
    } else if (name == "version") {
        o->version = true;
    }
    return true;
}

std::string trimmed(const std::string& s)
{
    // CR is trimmed as well, so files with CR LF line ends parse like LF files. A blank-only
    // string gives "".
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Applies the option file at path: lines `name = value`, `#` at a line's
// start or after a blank starts a comment. `required` (--config): a file
// that cannot be read is an error. The default path may be missing (no
// options) or unreadable, say under a home folder the user cannot search
// (a warning, and no options); a folder there is an error all the same.
bool readconfig(const parse& p, const std::string& path, bool required, std::string* err)
{
    std::string text;
    if (!readwholefile(path, &text)) {
        // errno is taken at once, before building the message can change it.
        const int why = errno;
        std::string what = "cannot read the configuration file " + path + ": " + readfailure(why);
        // Without --config, a missing file is silently skipped and other read failures are a
        // warning. A folder is always an error.
        if (!required && why != EISDIR) {
            if (why != ENOENT) p.o->warnings.push_back(what + "; going on without it");
            return true;
        }
        *err = what;
        return false;
    }
    int lineno = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        // Every line is counted, blank and comment lines too, so messages give the file's own line
        // number.
        ++lineno;
        for (size_t h = line.find('#'); h != std::string::npos; h = line.find('#', h + 1)) {
            // '#' starts a comment only at the line's start or after a blank or tab: "x = a#b"
            // keeps "a#b", while "x = 1 # note" is cut to "x = 1".
            if (h == 0 || line[h - 1] == ' ' || line[h - 1] == '\t') {
                line.resize(h);
                break;
            }
        }
        line = trimmed(line);
        if (line.empty()) continue;
        std::string where = path + ":" + std::to_string(lineno) + ": ";
        // The first '=' splits the line, so a value may itself hold '='.
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            *err = where + "expected name = value";
            return false;
        }
        std::string name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
        const optdef* def = findoption(p, name);
        // help, version and config cannot come from the file. A suggestion is added only for
        // unknown names, without dashes since the file uses bare names.
        if (!def || name == "help" || name == "version" || name == "config") {
            *err = where;
            err->append("'").append(name).append("' is not an option the file can set");
            if (!def) err->append(didyoumean(p, name, false));
            return false;
        }
        // An empty value for an OPT_BOOL option is refused here, as "--name=" is on the command
        // line.
        if (def->kind == OPT_BOOL && value.empty()) {
            *err = where + name + " needs yes or no";
            return false;
        }
        if (!setoption(p, name, value, err)) {
            *err = where + *err;
            return false;
        }
    }
    return true;
}
}  // namespace

bool parseoptions(int argc, char** argv, const char* (*getenv)(const char*),
                  const runtimeoptions& rt, hostoptions* o, void* record, std::string* err)
{
    // The order of setting is the configuration file, then the KK_DRIVE variables, then each
    // option's variable, then the command line. Since later sets overwrite, the command line beats
    // the environment, which beats the file. A null getenv skips the default file and every
    // variable.
    const parse p{rt, o, record};
    // The command line first, into (name, value) pairs: it names the
    // option file, and is applied last so that it wins.
    std::vector<std::pair<std::string, std::string>> given;
    std::string configpath;
    // i outlives the loop and ends at the program file's word.
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        // "--" ends the options, and the word after it is the program file even if it starts with
        // '-'.
        if (a == "--") {
            ++i;
            break;
        }
        // The first word not starting with '-', or a bare "-", is the program file.
        if (a.size() < 2 || a[0] != '-') break;
        if (a == "-h") a = "--help";
        if (a.compare(0, 2, "--") != 0) {
            // For "-keys=x" the word between '-' and '=' is "keys", so the message suggests
            // --keys.
            std::string word = a.substr(1, a.find('=') - 1);
            *err = "unknown option " + a + didyoumean(p, word, true);
            return false;
        }
        std::string name = a.substr(2), value;
        bool hasvalue = false;
        if (size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasvalue = true;
        }
        const optdef* def = findoption(p, name);
        if (!def) {
            if (!refused(p, name, err))
                *err = "unknown option --" + name + didyoumean(p, name, true);
            return false;
        }
        if (def->kind == OPT_FLAG) {
            // A flag takes no value. An OPT_BOOL option may stand alone and then passes an empty
            // value to rt.set.
            if (hasvalue) {
                *err = "--" + name + " takes no value";
                return false;
            }
        } else if (def->kind == OPT_BOOL) {
            if (hasvalue && value.empty()) {
                err->assign("--")
                    .append(name)
                    .append("= needs yes or no (or give --")
                    .append(name)
                    .append(" alone)");
                return false;
            }
        } else if (!hasvalue) {
            // The value may follow as the next word, but never the last word
            // (that is the program file) nor another option.
            if (i + 2 >= argc || std::string_view(argv[i + 1]).substr(0, 2) == "--") {
                err->assign("--")
                    .append(name)
                    .append(" needs a value: --")
                    .append(name)
                    .append("=VALUE");
                return false;
            }
            value = argv[++i];
        }
        // The last --config given wins. The file is read before any option is applied.
        if (name == "config") configpath = value;
        given.emplace_back(name, value);
    }
    const char* envconfig = getenv ? getenv("KK_CONFIG") : nullptr;
    // KK_CONFIG is used only when the command line named no file, and is ignored if empty.
    if (configpath.empty() && envconfig && *envconfig) configpath = envconfig;
    if (!configpath.empty()) {
        if (!readconfig(p, configpath, true, err)) return false;
    } else if (getenv) {
        // $XDG_CONFIG_HOME/kettlekiln/RUNTIME.conf, ~/.config when unset.
        const char* xdg = getenv("XDG_CONFIG_HOME");
        const char* home = getenv("HOME");
        // XDG_CONFIG_HOME, else HOME/.config. With neither set there is no default file.
        std::string dir = xdg && *xdg ? xdg : home && *home ? std::string(home) + "/.config" : "";
        if (!dir.empty() && !readconfig(p, dir + "/kettlekiln/" + rt.runtime + ".conf", false, err))
            return false;
    }
    // Then the environment. Drives come from KK_DRIVE_A .. KK_DRIVE_Z, each
    // holding a PATH.
    for (char letter = 'A'; getenv && letter <= 'Z'; ++letter) {
        // KK_DRIVE_D=/x becomes "D:/x" and is checked exactly as --drive is.
        std::string var = std::string("KK_DRIVE_") + letter;
        const char* v = getenv(var.c_str());
        if (v && *v && !setoption(p, "drive", std::string(1, letter) + ":" + v, err)) {
            *err = var + ": " + *err;
            return false;
        }
    }
    auto fromenvironment = [&](const optdef& d) {
        std::string_view name = d.name;
        // Drives came from the letter variables above. help and version are never taken from the
        // environment.
        if (name == "drive" || name == "help" || name == "version") return true;
        const char* v = getenv ? getenv(envname(d.name).c_str()) : nullptr;
        if (v && *v && !setoption(p, d.name, v, err)) {
            *err = envname(d.name) + ": " + *err;
            return false;
        }
        return true;
    };
    for (const optdef& d : rt.own) {
        if (!fromenvironment(d)) return false;
    }
    for (const optdef& d : sharedoptions) {
        if (!fromenvironment(d)) return false;
    }
    // Applied last so that the command line overrides the file and the environment.
    for (const auto& [name, value] : given) {
        if (!setoption(p, name, value, err)) return false;
    }
    // help and version need no program file.
    if (o->help || o->version) return true;
    if (i >= argc) {
        *err = "no program file given";
        return false;
    }
    o->program = argv[i++];
    // Every word after the program file goes to args, even one that starts with '-'.
    for (; i < argc; ++i) o->args.emplace_back(argv[i]);
    return true;
}
