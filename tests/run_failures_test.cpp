// A run that loses data or cannot read its input says so and never ends as
// finished: full disks, unwritable directories, restarts cut short and control
// files it cannot read, each run through the batch runner.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/setup/checked_file.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/side_files.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace fs = std::filesystem;

namespace {

// Built from the source directory given at compile time, so the case is found wherever the test
// binary is started.
const fs::path ChannelDir = fs::path(FLOXA3_SOURCE_DIR) / "tests" / "cases" / "grid_channel";

// The small channel case with the run letters `letters`.
std::string channelControl(const std::string& letters) {
    // The six characters "F 2 YM" in the stored control are swapped for the wanted letters, so
    // "YHJM" gives "F 2 YHJM". The text comes back unchanged when that marker is absent, so the
    // case's control must keep it for the letters to take effect.
    std::ifstream in(ChannelDir / "control");
    std::string control((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = control.find("F 2 YM");
    if (at != std::string::npos) control.replace(at, 6, "F 2 " + letters);
    return control;
}

// Binary mode and a std::string keep each byte as given, including the zero bytes of the UTF-16
// control below.
void writeFile(const fs::path& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as an empty string, so callers that must tell missing from
// empty test for existence first.
std::string readFile(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The directory must already exist. Overwriting lets a test place the case again in a directory
// that has been used.
void placeCase(const fs::path& dir, const std::string& control) {
    fs::copy_file(ChannelDir / "koosurf", dir / "koosurf", fs::copy_options::overwrite_existing);
    writeFile(dir / "control", control);
}

// What the user sees of a failed run: the program's output and its log.
std::string told(const ProgramRun& run, const fs::path& dir) {
    // The log may be missing when the run could not even create it, so its absence adds nothing
    // instead of failing the test.
    return run.output + (fs::exists(dir / "zidido") ? readFile(dir / "zidido") : std::string());
}

// The files a run writes: each must either be missing or whole, as a run with
// room to write them leaves them; no temporary file stays behind.
const char* const ResultFiles[] = {"result.end", "unstruc", "alldata.0", "koomin.bed", "koosurf.t"};

// Compares byte for byte with the same case run in `whole`, so both directories must have been
// given the same control. EXPECT_TRUE on the comparison keeps a mismatch from printing both files
// in full.
void expectNothingClaimsToBeWhole(const fs::path& dir, const fs::path& whole, const std::string& label) {
    for (const char* name : ResultFiles) {
        if (!fs::exists(dir / name)) continue;
        EXPECT_TRUE(readFile(dir / name) == readFile(whole / name)) << label << ": '" << name << "' is cut short";
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".tmp") << label << ": " << entry.path();
}

// A tmpfs of one megabyte mounted for one test (root only).
class SmallDisk {
public:
    // The mount point has to exist before mount is called. A refused mount is not an error here:
    // the caller asks mounted() and decides whether to skip or take another way.
    explicit SmallDisk(const fs::path& at) : path_(at) {
        fs::create_directories(at);
        mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
        // errno is read at once, before another library call can change it.
        if (!mounted_) reason_ = std::strerror(errno);
    }
    // The lazy detach works even while a file on the disk is still open. In the tests the disk is
    // declared after its CaseDir, so it is unmounted before the CaseDir is destroyed.
    ~SmallDisk() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time, or while the original still uses it.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const fs::path& path() const { return path_; }

    // Fills the disk with a filler file until about `bytes` stay free.
    void leaveFree(long long bytes) const {
        struct statvfs info {};
        ASSERT_EQ(statvfs(path_.c_str(), &info), 0);
        // Counts the blocks open to ordinary users, in units of the fragment size. Files already
        // placed are thus subtracted, which is why the case is copied in before this is called.
        const long long freeBytes = static_cast<long long>(info.f_bavail) * info.f_frsize;
        // Clamped at zero: a disk with less room than asked for gets an empty filler.
        const long long filler = std::max(0LL, freeBytes - bytes);
        std::ofstream out(path_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // The last block is shortened to fit: a filler of 10000 bytes is written as 4096, 4096 and
        // 1808. The file system hands out whole pages, so the room left is only near `bytes`.
        for (long long n = 0; n < filler; n += 4096) out.write(block.data(), std::min<long long>(4096, filler - n));
    }
    // Remounting keeps the files already on the disk, so the case must be placed first and can
    // still be read afterwards.
    bool makeReadOnly() const {
        return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0;
    }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string reason_;
};

TEST(CheckedFile, AFailedWriteKeepsTheEarlierFileAndIsCounted) {
    CaseDir dir;
    dir.write("zidido", "");
    dir.write("result.end", "the earlier result\n");
    // The temporary file leads to a device that is always full.
    ASSERT_EQ(symlink("/dev/full", "result.end.tmp"), 0);
    // The count of lost files is shared by the whole process; clearing it makes the count of 1
    // below belong to this write alone.
    resetLostOutput();
    {
        CheckedFile f("result.end");
        ASSERT_TRUE(f);
        std::fprintf(f.get(), "the new result\n");
        // With a buffered stream the print can succeed and the full device shows only at the
        // flush, so the verdict is taken from finish().
        EXPECT_FALSE(f.finish());
    }
    EXPECT_EQ(dir.read("result.end"), "the earlier result\n");
    // symlink_status looks at the link itself, not at /dev/full behind it.
    EXPECT_FALSE(fs::exists(fs::symlink_status("result.end.tmp")));
    EXPECT_EQ(lostOutputCount(), 1);
    EXPECT_EQ(firstLostOutput(), "result.end");
    EXPECT_TRUE(logHas(dir, "Error writing the file 'result.end': No space left on device; it was not written, and "
                            "an earlier file of that name stays as it was"))
        << dir.read("zidido");

    // A name that cannot be written fails at once, whatever the temporary.
    fs::create_directory("unstruc");
    const CheckedFile directory("unstruc");
    EXPECT_FALSE(directory);
    // The target is refused when opened, before a temporary is created, and the system's reason is
    // kept for the caller.
    EXPECT_EQ(directory.openError(), EISDIR);
    EXPECT_FALSE(fs::exists("unstruc.tmp"));
    resetLostOutput();
}

// The result file's first line holds the time, never the title: the reader
// would take words of a title such as "C 2" for records.
TEST(RunFailures, ValidCaseFinishesAndItsResultStartsWithTheTime) {
    CaseDir dir;
    placeCase(dir.path(), channelControl("YHJM"));
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(" Initial run finished"), std::string::npos) << run.output;
    const auto lines = dir.lines("result.end");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].find("Straight channel"), std::string::npos) << lines[0];
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind(" 0.000000 seconds", 0), 0u) << lines[0];
}

TEST(RunFailures, FullDiskIsReportedAndLeavesNoFileCutShort) {
    CaseDir dir;
    // The reference run has room for its files; its output is what the runs on the small disks are
    // compared with.
    const fs::path whole = dir.path() / "whole";
    fs::create_directory(whole);
    placeCase(whole, channelControl("YHJM"));
    ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, whole).exitCode, 0);

    // With 0 bytes the run has no room from the start; the larger amounts let it get further
    // before the disk fills, so the failure can strike at different files.
    for (const long long freeBytes : {0LL, 20000LL, 45000LL}) {
        const std::string label = std::to_string(freeBytes) + " bytes free";
        SmallDisk disk(dir.path() / ("disk" + std::to_string(freeBytes)));
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.reason() << ")";
        placeCase(disk.path(), channelControl("YHJM"));
        // Filling comes after placing the case, otherwise the input files themselves would not
        // fit.
        disk.leaveFree(freeBytes);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, disk.path());
        const std::string text = told(run, disk.path());
        EXPECT_NE(run.exitCode, 0) << label << "\n" << text;
        EXPECT_EQ(run.output.find(" Initial run finished"), std::string::npos) << label << "\n" << text;
        EXPECT_NE(text.find("No space left on device"), std::string::npos) << label << "\n" << text;
        expectNothingClaimsToBeWhole(disk.path(), whole, label);
    }
}

TEST(RunFailures, UnwritableDirectoryGivesTheReason) {
    CaseDir dir;
    SmallDisk disk(dir.path() / "disk");
    if (geteuid() == 0 && !disk.mounted()) GTEST_SKIP() << "root ignores permissions and no tmpfs can be mounted";
    // Two ways to the same state: a read-only tmpfs where mounting works, which stops root too, or
    // else a directory without write permission for an ordinary user.
    const fs::path caseDir = disk.mounted() ? disk.path() : dir.path() / "locked";
    fs::create_directories(caseDir);
    placeCase(caseDir, channelControl("YHJM"));
    if (disk.mounted())
        ASSERT_TRUE(disk.makeReadOnly());
    else
        fs::permissions(caseDir, fs::perms::owner_read | fs::perms::owner_exec);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, caseDir);
    // Write permission is given back before the checks, so the directory can be removed even when
    // one of them fails.
    if (!disk.mounted()) fs::permissions(caseDir, fs::perms::owner_all);
    // A POSIX exit status keeps only its low eight bits, so -3 reaches the parent as 253; the
    // expected value goes through the helper for that reason.
    EXPECT_EQ(run.exitCode, shellExitCode(-3)) << run.output;
    EXPECT_NE(run.output.find("cannot open file 'zidido' "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::strerror(disk.mounted() ? EROFS : EACCES)), std::string::npos) << run.output;
}

TEST(RunFailures, RestartCutShortEndsTheRunBeforeAnythingIsWritten) {
    CaseDir dir;
    placeCase(dir.path(), channelControl("YM"));
    ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode, 0);
    // The complete result of this first run is the source from which both shortened restart files
    // are cut.
    const std::string result = dir.read("result.end");
    // For a result of 1000 bytes the first cut keeps 507 bytes, and the second keeps all up to and
    // including the first line end at or after byte 500. The second is harder to notice, since
    // each line left is complete.
    struct Cut {
        const char* label;
        std::size_t size;
    } cuts[] = {
        {"in the middle of a line", result.size() / 2 + 7},
        {"at a line end", result.find('\n', result.size() / 2) + 1},
    };
    for (const Cut& cut : cuts) {
        dir.write("result", result.substr(0, cut.size));
        // The first run left its own result.end, which would otherwise fail the last check of this
        // loop.
        fs::remove(dir.path() / "result.end");
        dir.write("control", channelControl("YRM"));
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        const std::string text = told(run, dir.path());
        EXPECT_NE(run.exitCode, 0) << cut.label << "\n" << text;
        EXPECT_NE(text.find("Error reading result file 'result'"), std::string::npos) << cut.label << "\n" << text;
        EXPECT_FALSE(dir.exists("result.end")) << cut.label << ": letter M wrote a half-read flow";
    }
}

TEST(RunFailures, GridRestartThatCannotBeReadEndsTheRun) {
    CaseDir dir;
    // placeCase supplies only koosurf and control, so letter B finds no grid file to read.
    placeCase(dir.path(), channelControl("BM"));
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_TRUE(logHas(dir, "Error, have not been able to open alldata file: there is no file 'alldata' nor a "
                            "numbered 'alldata.N'"))
        << dir.read("zidido");
    EXPECT_FALSE(dir.exists("result.end")) << "letter M wrote a flow on no grid";
}

TEST(RunFailures, UnreadableControlFilesAreRefusedWithTheReason) {
    const std::string control = channelControl("YHJM");
    // The little-endian byte order mark, then each ASCII character followed by a zero byte: 'F'
    // becomes 46 00.
    std::string wide = "\xFF\xFE";
    for (char c : control) wide += std::string(1, c) + '\0';
    // Only the first line is replaced, by a title line of 100002 characters; the records after it
    // stay valid, so what goes unread is due to the title's length.
    const std::string longTitle = "T " + std::string(100000, 'x') + "\n" + control.substr(control.find('\n') + 1);
    std::string comma = control;
    // Inserted ahead of the run letters, so the faulty record is met before the line that says
    // what to run.
    comma.insert(comma.find("F 2 "), "F 16 0,05\n");
    struct Case {
        const char* label;
        std::string control;
        std::vector<std::string> said;
    } cases[] = {
        {"UTF-16", wide, {"'control' is saved as UTF-16"}},
        {"long title", longTitle, {"were not read: G 1, F 64, F 65, F 2"}},
        {"decimal comma", comma, {"Error for F 16 in control", "The decimal mark in control is a point"}},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        placeCase(dir.path(), c.control);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        const std::string text = told(run, dir.path());
        EXPECT_NE(run.exitCode, 0) << c.label << "\n" << text;
        for (const std::string& line : c.said) EXPECT_NE(text.find(line), std::string::npos) << c.label << "\n" << text;
        // Stricter than on a full disk: a refused control must leave no result file at all, not
        // even a whole one.
        for (const char* name : ResultFiles) EXPECT_FALSE(dir.exists(name)) << c.label << ": " << name;
    }
}

TEST(RunFailures, EachCaseReadsItsOwnCyclicProfile) {
    // Two different profiles in one process: values kept from the first case would show up in the
    // second.
    for (const double velocity : {0.25, 0.75}) {
        CaseDir dir;
        std::string cyclic;
        // Row k holds k times the velocity: 0.25, 0.5, 0.75 and 1.0 in the first case.
        for (int k = 1; k <= 4; ++k)
            cyclic += std::to_string(k) + " " + std::to_string(velocity * k) + " 0.01 0.001\n";
        dir.write("cyclic", cyclic);
        readControl(dir, "G 1 6 6 6 1\nF 174 1\n");
        EXPECT_EQ(CyclicProfileRead, 1);
        // The index is the row number from the file: entry 2 is 0.5 in the first case and 1.5 in
        // the second.
        EXPECT_DOUBLE_EQ(CyclicProfileA[2], 2 * velocity);
        // The profile lives in global engine state, which is cleared here so that the next case
        // starts afresh.
        resetEngineState();
    }
}

}  // namespace
