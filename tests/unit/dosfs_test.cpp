// DOS names on the host file system: drives, case, separators, reported
// names, attributes, wildcards and directory searches.
#include "core/dosservices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Runs each test in a fresh temporary folder that is also the process's
// working folder, with the drives back at their start state.
class DosFs : public ::testing::Test {
protected:
    // tmp is the test's folder as the host resolves it. old is the working folder from before the
    // test, which TearDown goes back to.
    std::string tmp, old;
    void SetUp() override
    {
        char buf[PATH_MAX];
        old = ::getcwd(buf, sizeof buf);
        char tpl[] = "/tmp/kkdosXXXXXX";
        ASSERT_NE(::mkdtemp(tpl), nullptr);
        // Enters the new folder before dos_resetdrives, so that C:'s current folder starts here;
        // ReportsNamesTheDosWay relies on this.
        ASSERT_EQ(::chdir(tpl), 0);
        tmp = ::getcwd(buf, sizeof buf);  // resolved, as the host reports it
        dos_resetdrives();
    }
    void TearDown() override
    {
        // Leaves the folder before deleting it, then resets the drives so that no mapping from
        // this test reaches the next one.
        ASSERT_EQ(::chdir(old.c_str()), 0);
        std::string cmd = "rm -rf '" + tmp + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        dos_resetdrives();
    }
    void touch(const std::string& rel, const char* text = "x")
    {
        // Creates or truncates the file and writes text to it. The temporary stream closes at the
        // end of the statement, so the file is complete before the next line runs.
        std::ofstream(tmp + "/" + rel) << text;
    }
    // tmp as DOS spells it on drive C:, e.g. C:\tmp\kkdosAbc123
    std::string dostmp() const
    {
        // C: is rooted at the host's "/", so the drive letter plus the host path with its slashes
        // flipped is the DOS name.
        std::string s = "C:" + tmp;
        for (char& c : s)
            if (c == '/') c = '\\';
        return s;
    }
};

TEST(DosWild, MatchesAsDos)
{
    // '*' fills only the rest of its own part, name or extension, and '?' matches one character or
    // none. Case is ignored, and the extension is what follows the last dot: "*.bak" matches
    // notes.txt.bak but "*.TXT" does not. A pattern without a dot matches only names without an
    // extension.
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "readme.txt", true},
        {"*.*", "README", true},
        {"*.*", ".profile", true},
        {"*", "README", true},
        {"*", "readme.txt", false},
        {"*.TXT", "notes.txt", true},
        {"*.TXT", "notes.txt.bak", false},
        {"*.bak", "notes.txt.bak", true},
        {"A?.TXT", "A.TXT", true},
        {"A?.TXT", "AB.TXT", true},
        {"A?.TXT", "ABC.TXT", false},
        {"A?B.TXT", "A.TXT", false},
        {"?", "", true},
        {"DATA.TXT", "data.txt", true},
        {"DATA.TXT", "data.tx", false},
        {"D*X.TXT", "DATA.TXT", true},  // * ends its part
        {"*.T*", "a.tar", true},
        {"*.T*", "a.bat", false},
        {"", "", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(dos_wildmatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST_F(DosFs, NamesMapToHostPaths)
{
    // Makes Work/Data.TXT, whose mixed case the lookups below must find whatever case they use.
    ASSERT_EQ(::mkdir((tmp + "/Work").c_str(), 0777), 0);
    touch("Work/Data.TXT");
    struct {
        std::string dos, host;
    } cases[] = {
        {"Work\\Data.TXT", tmp + "/Work/Data.TXT"},
        {"work\\data.txt", tmp + "/Work/Data.TXT"},  // case ignored for existing entries
        {"WORK/DATA.TXT", tmp + "/Work/Data.TXT"},   // both separators
        {"Work\\New.Txt", tmp + "/Work/New.Txt"},    // new names keep the program's case
        {"work\\..\\work\\.\\data.txt", tmp + "/Work/Data.TXT"},
        {dostmp() + "\\WORK\\data.txt", tmp + "/Work/Data.TXT"},
        {"C:work", tmp + "/Work"},  // drive-relative: the drive's current folder
        {"\\", "/"},
        {"C:\\..\\..", "/"},  // never above the root
    };
    // Each name must resolve without error to exactly the listed host path.
    for (auto& c : cases) {
        std::string host;
        EXPECT_EQ(dos_hostpath(c.dos, host), 0) << c.dos;
        EXPECT_EQ(host, c.host) << c.dos;
    }
    std::string host;
    // An unmapped letter gives DOSE_BADDRIVE, and an empty name gives DOSE_NOPATH.
    EXPECT_EQ(dos_hostpath("Q:\\x", host), DOSE_BADDRIVE);
    EXPECT_EQ(dos_hostpath("", host), DOSE_NOPATH);
}

TEST_F(DosFs, ReportsNamesTheDosWay)
{
    EXPECT_EQ(dos_getcwd(), dostmp());
    // Drives are numbered from 1 for A:, so C: is 3. dos_getcurdir gives the folder without the
    // drive or the leading backslash, 0 stands for the current drive, and D: (4, unmapped) and 27
    // (past Z:) are bad.
    EXPECT_EQ(dos_getdrive(), 3);
    std::string cur;
    ASSERT_EQ(dos_getcurdir(3, cur), 0);
    EXPECT_EQ("C:\\" + cur, dostmp());
    EXPECT_EQ(dos_getcurdir(0, cur), 0);
    EXPECT_EQ(dos_getcurdir(4, cur), DOSE_BADDRIVE);
    EXPECT_EQ(dos_getcurdir(27, cur), DOSE_BADDRIVE);
}

TEST_F(DosFs, ChangesFolderAndDrive)
{
    ASSERT_EQ(::mkdir((tmp + "/Sub").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((tmp + "/Sub/Deep").c_str(), 0777), 0);
    // The lookup ignores case, and the host's working folder moves as well, as the getcwd check
    // that follows shows.
    EXPECT_EQ(dos_chdir("sub\\deep"), 0);
    EXPECT_EQ(dos_getcwd(), dostmp() + "\\Sub\\Deep");  // spelled as on disk
    char buf[PATH_MAX];
    EXPECT_EQ(std::string(::getcwd(buf, sizeof buf)), tmp + "/Sub/Deep");
    EXPECT_EQ(dos_chdir(".."), 0);
    EXPECT_EQ(dos_getcwd(), dostmp() + "\\Sub");
    // A failed change leaves the current folder where it was.
    EXPECT_NE(dos_chdir("missing"), 0);
    EXPECT_EQ(dos_getcwd(), dostmp() + "\\Sub");

    EXPECT_EQ(dos_chdrive(4), DOSE_BADDRIVE);  // D: has no mapping yet
    // A lower-case drive letter is accepted.
    dos_adddrive('d', tmp + "/Sub");
    EXPECT_EQ(dos_chdrive(4), 0);
    EXPECT_EQ(dos_getcwd(), "D:\\");  // the working folder is D:'s root
    EXPECT_EQ(dos_chdir("DEEP"), 0);
    EXPECT_EQ(dos_getcwd(), "D:\\Deep");
    std::string cur;
    EXPECT_EQ(dos_getcurdir(3, cur), 0);  // C: keeps its own current folder
    EXPECT_EQ("C:\\" + cur, dostmp() + "\\Sub");
    EXPECT_EQ(dos_chdir("C:\\"), 0);  // another drive's folder changes, not the drive
    EXPECT_EQ(dos_getcwd(), "D:\\Deep");
    EXPECT_EQ(dos_chdrive(3), 0);
    EXPECT_EQ(dos_getcwd(), "C:\\");
    std::string host;
    // A drive-relative name uses D:'s current folder, Deep, even though C: is the current drive.
    EXPECT_EQ(dos_hostpath("d:x.txt", host), 0);
    EXPECT_EQ(host, tmp + "/Sub/Deep/x.txt");
    // The ".." steps stop at D:'s root, which is tmp/Sub, so the result is tmp/Sub/x.txt.
    EXPECT_EQ(dos_hostpath("D:\\..\\..\\x.txt", host), 0);
    EXPECT_EQ(host, tmp + "/Sub/x.txt");
}

// Full names keep the host's spelling and stay inside a drive above its root.
TEST_F(DosFs, FullNamesAndDrivesThatExist)
{
    ASSERT_EQ(::mkdir((tmp + "/Sub").c_str(), 0777), 0);
    dos_adddrive('E', tmp + "/Sub");
    std::string out;
    // An existing folder takes the host's spelling, Sub, while the new name x.txt keeps the case
    // it was typed in.
    EXPECT_EQ(dos_fullname("sub\\x.txt", out), 0);
    EXPECT_EQ(out, dostmp() + "\\Sub\\x.txt");
    EXPECT_EQ(dos_fullname("e:..\\..\\a", out), 0);
    EXPECT_EQ(out, "E:\\a");
    EXPECT_EQ(dos_fullname("E:", out), 0);
    EXPECT_EQ(out, "E:\\");
    EXPECT_EQ(dos_fullname("F:\\a", out), DOSE_BADDRIVE);
    // A wildcard in a full name gives DOSE_NOPATH.
    EXPECT_EQ(dos_fullname("a?b", out), DOSE_NOPATH);
    EXPECT_TRUE(dos_driveexists(3));
    EXPECT_TRUE(dos_driveexists(5));
    // Only C: and E: are mapped here, so A:, D:, F:, 0 and 27 all count as missing.
    for (int d : {0, 1, 4, 6, 27}) EXPECT_FALSE(dos_driveexists(d)) << d;
}

TEST_F(DosFs, DriveContainingWorkingFolderStartsThere)
{
    ASSERT_EQ(::mkdir((tmp + "/In").c_str(), 0777), 0);
    ASSERT_EQ(::chdir((tmp + "/In").c_str()), 0);
    // tmp contains the working folder tmp/In, so the new drive E: starts with In as its current
    // folder.
    dos_adddrive('E', tmp);
    std::string cur;
    ASSERT_EQ(dos_getcurdir(5, cur), 0);
    EXPECT_EQ(cur, "In");
}

TEST_F(DosFs, AttributesFollowTheHostEntry)
{
    ASSERT_EQ(::mkdir((tmp + "/dir").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((tmp + "/.hiddendir").c_str(), 0777), 0);
    touch("plain");
    touch(".hidden");
    touch("ro");
    touch(".hro");
    ASSERT_EQ(::chmod((tmp + "/ro").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((tmp + "/.hro").c_str(), 0444), 0);
    struct {
        const char* name;
        uint8_t attr;
    } cases[] = {{"dir", 16},    {".hiddendir", 16}, {"plain", 32},
                 {".hidden", 2}, {"ro", 1},          {".hro", 3}};
    for (auto& c : cases) EXPECT_EQ(dos_attributes(tmp + "/" + c.name, c.name), c.attr) << c.name;
}

TEST_F(DosFs, SearchListsMatchesInNameOrder)
{
    ASSERT_EQ(::mkdir((tmp + "/Sub").c_str(), 0777), 0);
    touch("b.txt", "12345");
    touch("A.TXT");
    touch("c.dat");
    touch(".hid.txt");
    // Collects name/attribute pairs until findfirst or findnext returns non-zero, so a failed
    // first call yields an empty string.
    auto list = [](const char* pattern) {
        ffblk f;
        std::string got;
        for (int r = dos_findfirst(pattern, f, 0); r == 0; r = dos_findnext(f))
            got += f.ff_name + "/" + std::to_string(f.ff_attrib) + " ";
        return got;
    };
    EXPECT_EQ(list("*.TXT"), ".hid.txt/2 A.TXT/32 b.txt/32 ");
    // The order is plain byte order, so "Sub" comes before "b.txt". With a mask of 0, the hidden
    // file and the folders are still listed.
    EXPECT_EQ(list("*.*"), "./16 ../16 .hid.txt/2 A.TXT/32 Sub/16 b.txt/32 c.dat/32 ");
    // "*" with no dot keeps only names without an extension.
    EXPECT_EQ(list("*"), "./16 ../16 Sub/16 ");
    EXPECT_EQ(list("sub\\*.*"), "./16 ../16 ");
    EXPECT_EQ(list("nothing.*"), "");
    EXPECT_EQ(list("missing\\*.*"), "");
    ffblk f;
    // The lookup ignores case, and the size 5 comes from the "12345" written to b.txt.
    ASSERT_EQ(dos_findfirst("B.TXT", f, 0), 0);
    EXPECT_EQ(f.ff_fsize, 5u);
    EXPECT_EQ(dos_findnext(f), DOSE_NOMORE);
    // A missing folder makes the search fail with DOSE_NOPATH rather than just list nothing.
    EXPECT_EQ(dos_findfirst("missing\\*.*", f, 0), DOSE_NOPATH);
}

TEST_F(DosFs, RootListsNoDotEntries)
{
    // F: is rooted at tmp, so "F:\*.*" searches a drive root, where no "." or ".." entries come
    // first.
    dos_adddrive('F', tmp);
    touch("x.txt");
    ffblk f;
    ASSERT_EQ(dos_findfirst("F:\\*.*", f, 0), 0);
    EXPECT_EQ(f.ff_name, "x.txt");
}

TEST_F(DosFs, MakesRemovesAndDeletes)
{
    // Names are compared without regard to case, so "newdir" clashes with NewDir. Removing it as a
    // file gives DOSE_ACCESS, and a second rmdir fails because it is already gone.
    EXPECT_EQ(dos_mkdir("NewDir"), 0);
    struct stat st;
    EXPECT_EQ(::stat((tmp + "/NewDir").c_str(), &st), 0);
    EXPECT_NE(dos_mkdir("newdir"), 0);             // exists already (without regard to case)
    EXPECT_EQ(dos_remove("newdir"), DOSE_ACCESS);  // a folder is not a file
    EXPECT_EQ(dos_rmdir("NEWDIR"), 0);
    EXPECT_NE(dos_rmdir("NEWDIR"), 0);
    EXPECT_EQ(dos_mkdir("Here"), 0);
    EXPECT_EQ(dos_chdir("here"), 0);
    EXPECT_EQ(dos_rmdir(dostmp() + "\\Here"), DOSE_ACCESS);  // the current folder stays
    EXPECT_EQ(dos_chdir(".."), 0);
    touch("gone.txt");
    touch("keep.txt");
    ASSERT_EQ(::chmod((tmp + "/keep.txt").c_str(), 0444), 0);
    EXPECT_EQ(dos_remove("GONE.TXT"), 0);
    EXPECT_EQ(::stat((tmp + "/gone.txt").c_str(), &st), -1);
    EXPECT_EQ(dos_remove("GONE.TXT"), DOSE_NOFILE);
    EXPECT_EQ(dos_remove("keep.txt"), DOSE_ACCESS);  // read-only files stay, as in DOS
    EXPECT_EQ(dos_remove("Q:\\keep.txt"), DOSE_BADDRIVE);
}

TEST_F(DosFs, OpensFilesButNotFolders)
{
    // The open ignores case. A folder and a missing file both give null.
    touch("In.Dat", "abc");
    std::FILE* f = dos_fopen("in.dat", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'a');
    std::fclose(f);
    EXPECT_EQ(dos_fopen(".", "rb"), nullptr);
    EXPECT_EQ(dos_fopen("missing.dat", "rb"), nullptr);
    touch("ro.dat", "r");
    ASSERT_EQ(::chmod((tmp + "/ro.dat").c_str(), 0444), 0);
    // Every mode that could write a read-only file fails, including "r+b", while "rb" still opens
    // it.
    for (const char* mode : {"wb", "r+b", "ab", "wt"})
        EXPECT_EQ(dos_fopen("RO.DAT", mode), nullptr) << mode;
    f = dos_fopen("RO.DAT", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // A new file is created with the case the name was typed in.
    f = dos_fopen("Out.Dat", "wt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct stat st;
    EXPECT_EQ(::stat((tmp + "/Out.Dat").c_str(), &st), 0);
}

}  // namespace
