/*
 * Exercises the path of a file from temporary name to final name: Write creates a dot-prefixed
 * file with a random part beside the destination, Commit renames it over the destination, and an
 * object destroyed without Commit removes what it wrote. WriteFileAtomically does both steps in
 * one call. Most tests use a new scratch folder and list or read it afterwards, so leftovers and
 * damaged neighbours show up. Collisions are made repeatable by passing PendingFile a scripted
 * source of name parts in place of the random one.
 */
#include "flow/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace mvtool {
namespace {

namespace fs = std::filesystem;

using mvtool_test::NamesIn;
using mvtool_test::ReadText;
using mvtool_test::WriteBytes;

// The bytes spell "flow", which lets tests compare a finished file with that text.
const std::vector<uint8_t> kBytes = {'f', 'l', 'o', 'w'};

// Hands out the given random parts in turn, the last one for ever.
RandomNamePart Guesses(std::vector<std::string> parts)
{
    // The counter is shared through a pointer, so copies of the returned callable go on with one
    // sequence instead of each starting again at the first part.
    auto next = std::make_shared<size_t>(0);
    return [parts, next]() {
        // With two parts the calls use index 0, 1, 1, 1 and so on. The list must hold at least one
        // part: for an empty vector size() - 1 wraps round and parts[0] does not exist.
        const std::string part = parts[std::min(*next, parts.size() - 1)];
        ++*next;
        return part;
    };
}

// The temporary has to be in the destination's own folder because rename works only within one
// file system.
TEST(PendingFile, WritesUnderAHiddenNameBesideThePathThenRenames)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string path = dir + "/a.flo";
    PendingFile file(path);
    std::string error;
    ASSERT_TRUE(file.Write(kBytes, &error)) << error;
    const fs::path temporary(file.TemporaryPath());
    EXPECT_EQ(temporary.parent_path(), fs::path(dir));
    const std::string name = temporary.filename().string();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind(".a.flo.", 0), 0u) << name;
    // 7 characters of prefix, 12 random ones and 5 of suffix: 24 for this path.
    EXPECT_EQ(name.size(), std::string(".a.flo.").size() + 12 + std::string(".part").size()) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".part") << name;
    // Until Commit nothing may show at the final path, or a reader could pick up a half-written
    // file.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(file.Commit(&error)) << error;
    EXPECT_TRUE(file.TemporaryPath().empty());
    EXPECT_EQ(ReadText(path), "flow");
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"a.flo"});
}

// Twelve characters from an alphabet of 64 give 2^72 names, so a repeat among 64 draws means that
// the source is not random.
TEST(PendingFile, TemporaryNamesAreNotToBeGuessed)
{
    std::set<std::string> parts;
    for (int i = 0; i < 64; ++i) {
        const std::string part = UnpredictableNamePart();
        ASSERT_EQ(part.size(), 12u);
        // The permitted characters include neither a slash nor a dot, so a part cannot lead into
        // another folder or blur the ends of the name.
        EXPECT_EQ(part.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << part;
        parts.insert(part);
    }
    EXPECT_EQ(parts.size(), 64u);
    // Two files for one path at once get names of their own.
    const std::string dir = mvtool_test::FreshScratchDir();
    // Both objects are alive and uncommitted together; with a shared temporary name one would
    // overwrite or remove the other's data.
    PendingFile first(dir + "/a.flo");
    PendingFile second(dir + "/a.flo");
    std::string error;
    ASSERT_TRUE(first.Write(kBytes, &error)) << error;
    ASSERT_TRUE(second.Write(kBytes, &error)) << error;
    EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
}

// Another user of a shared folder plants something at the temporary name
// the writer will use: a symlink to a file of the victim's, one to where a
// file would be created, or a file of their own. None of it is written
// through or removed; the writer takes another name.
TEST(PendingFile, NothingPlantedAtTheTemporaryNameIsWrittenThrough)
{
    enum class Plant { SymlinkToFile, DanglingSymlink, PlainFile };
    for (Plant plant : {Plant::SymlinkToFile, Plant::DanglingSymlink, Plant::PlainFile}) {
        SCOPED_TRACE(static_cast<int>(plant));
        const std::string dir = mvtool_test::FreshScratchDir();
        fs::create_directories(dir + "/victim");
        const std::string victim = dir + "/victim/precious";
        // The planted name is exactly what the writer builds from its first scripted part.
        const std::string planted = dir + "/out/.a.flo.guessed00000.part";
        fs::create_directories(dir + "/out");
        if (plant == Plant::SymlinkToFile) {
            WriteBytes(victim, {'k', 'e', 'e', 'p'});
            fs::create_symlink(victim, planted);
        } else if (plant == Plant::DanglingSymlink) {
            fs::create_symlink(victim, planted);
        } else {
            WriteBytes(planted, {'t', 'h', 'e', 'i', 'r', 's'});
        }
        // The first part collides with the plant and the second is free, so Write succeeds only if
        // it treats an existing name, even a dangling link, as taken and asks for another part.
        PendingFile file(dir + "/out/a.flo", Guesses({"guessed00000", "fresh0000000"}));
        std::string error;
        ASSERT_TRUE(file.Write(kBytes, &error)) << error;
        EXPECT_EQ(file.TemporaryPath(), dir + "/out/.a.flo.fresh0000000.part");
        ASSERT_TRUE(file.Commit(&error)) << error;
        EXPECT_EQ(ReadText(dir + "/out/a.flo"), "flow");
        if (plant == Plant::SymlinkToFile) {
            EXPECT_EQ(ReadText(victim), "keep");
        } else if (plant == Plant::DanglingSymlink) {
            // exists follows the link, so this looks at the victim and would notice a file created
            // through the dangling link.
            EXPECT_FALSE(fs::exists(victim)) << "created through the symlink";
        } else {
            EXPECT_EQ(ReadText(planted), "theirs");
        }
        // symlink_status looks at the link itself. Plain exists would report false for the
        // dangling link even though it is still in place.
        EXPECT_TRUE(fs::exists(fs::symlink_status(planted))) << "the planted name was removed";
    }
}

// The names of earlier versions were .NAME.part<process id>: a symlink
// there no longer matters either.
TEST(PendingFile, SymlinkAtTheOldPredictableNameIsLeftAlone)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string victim = dir + "/precious";
    WriteBytes(victim, {'k', 'e', 'e', 'p'});
    // The test and the writer are one process, so getpid() gives the very id that such a name
    // would carry.
    fs::create_symlink(victim, dir + "/.a.flo.part" + std::to_string(getpid()));
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir + "/a.flo", kBytes, &error)) << error;
    EXPECT_EQ(ReadText(victim), "keep");
    EXPECT_EQ(ReadText(dir + "/a.flo"), "flow");
}

// A symlink at the final path is replaced itself; its target stays.
TEST(PendingFile, SymlinkAtThePathIsReplacedNotFollowed)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    const std::string victim = dir + "/precious";
    WriteBytes(victim, {'k', 'e', 'e', 'p'});
    fs::create_symlink(victim, dir + "/a.flo");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir + "/a.flo", kBytes, &error)) << error;
    EXPECT_EQ(ReadText(victim), "keep");
    // ReadText follows links and would show "flow" for a write through the link too; this check
    // tells the two outcomes apart.
    EXPECT_FALSE(fs::is_symlink(dir + "/a.flo"));
    EXPECT_EQ(ReadText(dir + "/a.flo"), "flow");
}

// The scripted source repeats one taken part for ever, so Write has to give up after a finite
// number of tries. The error names the final path, not the temporary one.
TEST(PendingFile, EveryNameTakenIsAnError)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    WriteBytes(dir + "/.a.flo.taken0000000.part", {'x'});
    PendingFile file(dir + "/a.flo", Guesses({"taken0000000"}));
    std::string error;
    EXPECT_FALSE(file.Write(kBytes, &error));
    EXPECT_EQ(error, "cannot create " + dir + "/a.flo: File exists");
    // The failed writer must not remove the file that was in its way, as it did not create it.
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{".a.flo.taken0000000.part"});

    PendingFile noRandom(dir + "/b.flo", Guesses({""}));
    EXPECT_FALSE(noRandom.Write(kBytes, &error));
    EXPECT_NE(error.find("no random source"), std::string::npos) << error;
}

TEST(PendingFile, UncommittedOrFailedFilesLeaveNothing)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    {
        // The inner scope makes the destructor run before the folder is listed.
        PendingFile file(dir + "/a.flo");
        std::string error;
        ASSERT_TRUE(file.Write(kBytes, &error)) << error;
        ASSERT_TRUE(fs::exists(file.TemporaryPath()));
    }
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{});

    // A folder in the file's place: the rename fails, for root too.
    fs::create_directories(dir + "/b.flo/inside");
    PendingFile blocked(dir + "/b.flo");
    std::string error;
    ASSERT_TRUE(blocked.Write(kBytes, &error)) << error;
    EXPECT_FALSE(blocked.Commit(&error));
    EXPECT_EQ(error.rfind("cannot write " + dir + "/b.flo: ", 0), 0u) << error;
    // The failed Commit itself has removed the temporary: blocked is still in scope, so its
    // destructor cannot be what emptied the folder.
    EXPECT_TRUE(blocked.TemporaryPath().empty());
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"b.flo"});

    // Write does not create missing parent folders; it fails with the system's reason.
    PendingFile missing(dir + "/absent/c.flo");
    EXPECT_FALSE(missing.Write(kBytes, &error));
    EXPECT_EQ(error, "cannot create " + dir + "/absent/c.flo: No such file or directory");
}

// A name near the longest a file may have still gets a temporary name.
TEST(PendingFile, LongNamesAreShortenedInTheTemporaryName)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    // The name has 254 characters. Unshortened, the temporary would take 1 + 254 + 1 + 12 + 5 =
    // 273, over the usual limit of 255. The final name must still come out whole.
    const std::string name = std::string(250, 'n') + ".flo";
    PendingFile file(dir + "/" + name);
    std::string error;
    ASSERT_TRUE(file.Write(kBytes, &error)) << error;
    EXPECT_LE(fs::path(file.TemporaryPath()).filename().string().size(), 255u);
    ASSERT_TRUE(file.Commit(&error)) << error;
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{name});
}

// The mode a plain fopen would give: 0666 narrowed by the umask.
TEST(PendingFile, ModeFollowsTheUmask)
{
    const std::string dir = mvtool_test::FreshScratchDir();
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        // The umask belongs to the whole process. It is put back before the ASSERT below, which
        // returns from the test on failure and would otherwise leave the changed mask to later
        // tests.
        const mode_t old = umask(mask);
        std::string error;
        const std::string path = dir + "/m" + std::to_string(mask);
        const bool written = WriteFileAtomically(path, kBytes, &error);
        umask(old);
        ASSERT_TRUE(written) << error;
        // Mask 022 gives 0644 and 077 gives 0600. A temporary left at the 0600 that mkstemp uses
        // would fail for the first mask.
        EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0666 & ~mask)) << mask;
    }
}

} // namespace
} // namespace mvtool
