// The shared option parser with a runtime's table of its own: options of
// both kinds, options of another runtime refused by name, the runtime's own
// configuration file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/options.h"

namespace {

// A runtime with one option of its own and two of another runtime's.
struct testrecord {
    std::string display;
    bool fixed = false;
    int calls = 0;
};
constexpr optdef testown[] = {{"display", OPT_STR}, {"fixed", OPT_BOOL}};
constexpr const char* testrefused[] = {"adapter", "scale"};
bool settest(void* record, const std::string& name, const std::string& v, std::string* err)
{
    testrecord* r = static_cast<testrecord*>(record);
    ++r->calls;
    if (name == "display") {
        if (v.find('x') == std::string::npos) {
            *err = "--display needs WxH";
            return false;
        }
        r->display = v;
    } else if (name == "fixed") {
        if (v.empty())
            r->fixed = true;
        else if (!flagvalue(v, &r->fixed)) {
            *err = "--fixed needs yes or no";
            return false;
        }
    }
    return true;
}
constexpr runtimeoptions testtable{"testrt", testown, testrefused, settest};

std::map<std::string, std::string> env;
const char* fakeenv(const char* name)
{
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
}

bool parse(std::vector<std::string> args, hostoptions* o, testrecord* r, std::string* err)
{
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return parseoptions(static_cast<int>(argv.size()), argv.data(), fakeenv, testtable, o, r, err);
}

TEST(HostOptions, SharedAndOwnOptionsFromEveryPlace)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kkhostopt" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "kettlekiln");
    {
        // The runtime's own file, by its name; kkl150's beside it is not read.
        FILE* f = std::fopen((dir / "kettlekiln" / "testrt.conf").c_str(), "w");
        std::fputs("display = 640x480  # the size\nprinter = file.prn\nspeed = 500\n", f);
        std::fclose(f);
        f = std::fopen((dir / "kettlekiln" / "kkl150.conf").c_str(), "w");
        std::fputs("printer = other.prn\n", f);
        std::fclose(f);
    }
    env = {{"XDG_CONFIG_HOME", dir.string()},
           {"KK_SPEED", "700"},
           {"KK_FIXED", "yes"},
           {"KK_ADAPTER", "cga"}};
    hostoptions o;
    testrecord r;
    std::string err;
    ASSERT_TRUE(
        parse({"rt", "--display=800x600", "--timeout=2", "--keys", "a{Enter}", "p.exe", "+", "A"},
              &o, &r, &err))
        << err;
    EXPECT_EQ("800x600", r.display);  // the command line wins over the file
    EXPECT_TRUE(r.fixed);             // from the environment
    EXPECT_EQ("file.prn", o.printer);
    EXPECT_EQ(700, o.speed);  // the environment wins over the file
    EXPECT_DOUBLE_EQ(2, o.timeout);
    EXPECT_EQ("a{Enter}", o.keys);
    EXPECT_TRUE(o.haskeys);
    EXPECT_EQ("p.exe", o.program);
    EXPECT_EQ((std::vector<std::string>{"+", "A"}), o.args);
    std::filesystem::remove_all(dir);
    env.clear();
}

TEST(HostOptions, OtherRuntimesOptionsAreRefusedByName)
{
    // (arguments, the message)
    for (const auto& [args, want] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"rt", "--adapter=ega", "p"}, "--adapter is not an option of testrt"},
             {{"rt", "--scale", "2", "p"}, "--scale is not an option of testrt"},
             {{"rt", "--displey=1x1", "p"}, "unknown option --displey (did you mean --display?)"},
             {{"rt", "--display=big", "p"}, "--display needs WxH"},
             {{"rt", "--fixed=", "p"}, "--fixed= needs yes or no (or give --fixed alone)"},
             {{"rt", "--speed=0", "p"},
              "--speed needs a number of statements a second, at least 1"},
         }) {
        hostoptions o;
        testrecord r;
        std::string err;
        EXPECT_FALSE(parse(args, &o, &r, &err)) << args[1];
        EXPECT_EQ(want, err);
    }
    // A file line naming another runtime's option is not one the file can set.
    const std::string path = testing::TempDir() + "kkhostopt.conf";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("adapter = ega\n", f);
    std::fclose(f);
    hostoptions o;
    testrecord r;
    std::string err;
    EXPECT_FALSE(parse({"rt", "--config=" + path, "p"}, &o, &r, &err));
    EXPECT_EQ(path + ":1: 'adapter' is not an option the file can set", err);
    std::remove(path.c_str());
}

}  // namespace
