/*
 * Tests WriteFileAtomically and ReadWholeFile inside a fresh temporary directory for each test.
 * Each case writes through the function, then checks the bytes read back, the links and
 * permissions left in place, and, through a sorted listing of the directory, that no stray file
 * stays behind after either success or failure. SetUp creates the directory and TearDown removes
 * it with everything in it, so the tests share no files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/fileio.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

class FileTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the trailing XXXXXX in place, which is why the pattern is a mutable
        // string handed over by data(); a null return means nothing was created, and ASSERT ends
        // the test before dir_ is used.
        std::string pattern = (fs::temp_directory_path() / "veltrane-datafile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> Entries() const {
        // Sorting makes the listing independent of the order the directory iterator yields, so it
        // can be compared with a literal vector.
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(FileTest, WritesAndReplacesWholeFiles) {
    const std::string path = (dir_ / "out.txt").string();
    WriteFileAtomically(path, std::string(10000, 'a'));
    EXPECT_EQ(ReadWholeFile(path), std::string(10000, 'a'));
    // Replacing puts a new file in place: a hard link to the old one keeps the old bytes.
    fs::create_hard_link(path, dir_ / "link.txt");
    // Once a hard link shares the old file, the link must still hold the 10000 bytes afterwards:
    // this shows the write put a new file under the name instead of rewriting the old one's
    // contents.
    WriteFileAtomically(path, "short\r\n");
    EXPECT_EQ(ReadWholeFile(path), "short\r\n");
    EXPECT_EQ(ReadWholeFile((dir_ / "link.txt").string()), std::string(10000, 'a'));
    WriteFileAtomically(path, "");
    EXPECT_EQ(ReadWholeFile(path), "");
    // Exactly these two names: whatever the replacing writes used on the way must be gone.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.txt", "out.txt"}));
}

TEST_F(FileTest, NamesUpToTheFileSystemLimitCanBeWritten) {
    // 255 bytes is the longest name; a Japanese name of 85 characters takes as many in UTF-8.
    std::string japanese;
    // 85 characters of three bytes each make 85 × 3 = 255 bytes, the same length as the first
    // name.
    for (int i = 0; i < 85; ++i)
        japanese += "\u6a5f"; // three bytes each
    for (const std::string &name :
         {std::string(255, 'a'), std::string(240, 'b') + ".txt", japanese}) {
        SCOPED_TRACE(name.size());
        const std::string path = (dir_ / name).string();
        WriteFileAtomically(path, "first");
        // The second write replaces an existing file at this length, and the listing must then
        // hold the name alone.
        WriteFileAtomically(path, "second");
        EXPECT_EQ(ReadWholeFile(path), "second");
        EXPECT_EQ(Entries(), std::vector<std::string>{name});
        fs::remove(path);
    }
}

TEST_F(FileTest, SymbolicLinkIsWrittenThroughAndKept) {
    // Link (relative to the link's folder or absolute), the file it reaches, whether that file
    // exists before the write.
    struct Case {
        fs::path Link;
        fs::path Points;
        fs::path Reaches;
        bool Exists;
    };
    fs::create_directory(dir_ / "sub");
    const std::vector<Case> cases{
        {"same.txt", "real.txt", "real.txt", true},
        {"sub/up.txt", "../real.txt", "real.txt", true},
        {"absolute.txt", dir_ / "sub" / "deep.txt", "sub/deep.txt", true},
        {"chain.txt", "same.txt", "real.txt", true},
        {"dangling.txt", "sub/new.txt", "sub/new.txt", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Link.string());
        const fs::path reached = dir_ / c.Reaches;
        if (c.Exists) {
            WriteFileAtomically(reached.string(), "old\r\n");
            // Narrowing the reached file to owner read and write lets the check after the write
            // show that the replacement kept those permissions.
            fs::permissions(reached, fs::perms::owner_read | fs::perms::owner_write);
        }
        if (!fs::is_symlink(dir_ / c.Link))
            fs::create_symlink(c.Points, dir_ / c.Link);
        WriteFileAtomically((dir_ / c.Link).string(), "new " + c.Link.string());
        EXPECT_TRUE(fs::is_symlink(dir_ / c.Link));
        // read_symlink returns the stored target as written, so an equal result shows the link
        // itself was neither replaced by a regular file nor rewritten.
        EXPECT_EQ(fs::read_symlink(dir_ / c.Link), c.Points);
        // For chain.txt the write passes two links, chain.txt to same.txt to real.txt, and still
        // lands in real.txt.
        EXPECT_EQ(ReadWholeFile(reached.string()), "new " + c.Link.string());
        if (c.Exists) { // the replaced file keeps its permissions
            EXPECT_EQ(fs::status(reached).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"absolute.txt", "chain.txt", "dangling.txt",
                                                   "real.txt", "same.txt", "sub"}));
}

TEST_F(FileTest, LoopOfLinksIsRefused) {
    // a and b point at each other, so no file is ever reached; the write must throw, mentioning
    // symbolic links, and leave both links as they were.
    fs::create_symlink("b", dir_ / "a");
    fs::create_symlink("a", dir_ / "b");
    try {
        WriteFileAtomically((dir_ / "a").string(), "bytes");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("symbolic links"), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "a"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "b"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FileTest, FailedWriteLeavesNothingBehind) {
    fs::create_directory(dir_ / "sub");
    struct Case {
        std::string Path;
        const char *Reason;
    };
    // A missing parent folder, and an existing directory with and without a trailing slash: each
    // message must carry the path as given and the system's reason.
    for (const Case &c :
         {Case{(dir_ / "missing" / "out.txt").string(), "No such file or directory"},
          Case{(dir_ / "sub").string(), "Is a directory"},
          Case{(dir_ / "sub").string() + "/", "Is a directory"}}) {
        try {
            WriteFileAtomically(c.Path, "bytes");
            ADD_FAILURE() << "no error for " << c.Path;
        } catch (const std::runtime_error &error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.Path), std::string::npos) << message;
            EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
        }
        // After each failure the listing must still be only sub, and sub must stay empty.
        EXPECT_EQ(Entries(), std::vector<std::string>{"sub"});
        EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
    }
}

TEST_F(FileTest, ReadWholeFileNamesPathAndReason) {
    for (const auto &[path, reason] :
         {std::pair{(dir_ / "none.txt").string(), "No such file or directory"},
          std::pair{dir_.string(), "Is a directory"}}) {
        try {
            ReadWholeFile(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error &error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace veltrane
