// The gifdump tool: frame indices as giflib decodes them, its lines, and its failures.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sys/wait.h>

#include "gif_test_util.h"

namespace {

const std::filesystem::path kGifdump = std::filesystem::path(ANIMPAD_BIN_DIR) / "gifdump";

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun Gifdump(const std::string& arguments) {
    const TempDir dir("gifdump-run");
    const std::string command = "'" + kGifdump.string() + "' " + arguments + " > '" +
                                (dir.Path() / "out").string() + "' 2> '" +
                                (dir.Path() / "err").string() + "'";
    ToolRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Bytes out = ReadFileBytes(dir.Path() / "out"), err = ReadFileBytes(dir.Path() / "err");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

// Width, height and pixels of a binary PGM.
OracleFrame ReadPgm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    OracleFrame frame;
    in >> magic >> frame.width >> frame.height >> maxValue;
    in.get();
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(maxValue, 255);
    frame.indices.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    in.read(reinterpret_cast<char*>(frame.indices.data()),
            static_cast<std::streamsize>(frame.indices.size()));
    EXPECT_TRUE(in.good()) << path;
    return frame;
}

class GifdumpTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kGifdump)) << "build the gifdump target first";
    }
};

TEST_F(GifdumpTool, IndicesOfEveryCorpusFrameEqualGiflibs) {
    for (const auto& path : CorpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        const TempDir temp("gifdump-indices");
        const std::filesystem::path& dir = temp.Path();
        const ToolRun run = Gifdump("--indices '" + dir.string() + "' '" + path.string() + "'");
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<OracleFrame> expected = GiflibIndices(ReadFileBytes(path));
        for (size_t i = 0; i < expected.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%03zu.pgm", i);
            const OracleFrame frame = ReadPgm(dir / name);
            EXPECT_EQ(frame.width, expected[i].width);
            EXPECT_EQ(frame.height, expected[i].height);
            EXPECT_EQ(frame.indices, expected[i].indices) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(
            dir / ("frame-" + std::to_string(1000 + expected.size()).substr(1) + ".pgm")));
    }
}

TEST_F(GifdumpTool, DescribesTheImageAndEachFrame) {
    const TempDir temp("gifdump-describe");
    const std::filesystem::path& dir = temp.Path();
    const Bytes gif = GifBuilder()
                          .Header()
                          .Screen(4, 3, {0xFFFFFF, 0xFF0000})
                          .Application("NETSCAPE2.0", {1, 0, 0})
                          .GraphicControl(0x01 | (2 << 2), 7, 0)
                          .Image(1, 2, 2, 1, {0, 1})
                          .Trailer()
                          .Build();
    WriteFileBytes(dir / "a.gif", gif);
    const ToolRun run = Gifdump("'" + (dir / "a.gif").string() + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "GIF89a, screen 4 x 3, 1 frames, colour depth 1, global table 2, background #FFFFFF, "
              "loop 0, comment lines 0\n"
              "frame 0: origin 1, 2, size 2 x 1, delay 70 ms, disposal 2, transparent #FFFFFF, "
              "corrupted no, decode ok\n");

    // The timing modes print one line: milliseconds with a decimal point.
    const std::regex milliseconds("[0-9]+\\.[0-9]{3} ms\n");
    for (const char* mode : {"--decode-only --repeat 3", "--time 3"}) {
        const ToolRun timing = Gifdump(std::string(mode) + " '" + (dir / "a.gif").string() + "'");
        EXPECT_EQ(timing.status, 0) << mode << timing.err;
        EXPECT_TRUE(std::regex_match(timing.out, milliseconds)) << mode << ": " << timing.out;
    }
    for (const char* count : {"0", "-1", "x", "3x", "1000001"}) {
        EXPECT_EQ(
            Gifdump(std::string("--time ") + count + " '" + (dir / "a.gif").string() + "'").status,
            2)
            << count;
    }
}

TEST_F(GifdumpTool, FailuresGoToStandardErrorWithStatus1AndLaterFramesAreStillTried) {
    const TempDir temp("gifdump-fail");
    const std::filesystem::path& dir = temp.Path();
    // Frame 0 stops without an end code; frame 1 is sound.
    const Bytes gif = GifBuilder()
                          .Header()
                          .Screen(2, 1, {0xFFFFFF, 0xFF0000, 0, 0})
                          .Raw({0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0})
                          .Raw(FrameData(2, PackCodes({{4, 3}, {1, 3}})))
                          .Image(0, 0, 2, 1, {1, 0})
                          .Trailer()
                          .Build();
    WriteFileBytes(dir / "b.gif", gif);
    for (const std::string& mode : std::vector<std::string>{
             "", "--decode-only ", "--time 2 ", "--indices '" + (dir / "i").string() + "' "}) {
        const ToolRun run = Gifdump(mode + "'" + (dir / "b.gif").string() + "'");
        EXPECT_EQ(run.status, 1) << mode;
        // Named by its frame, once, in every mode.
        EXPECT_EQ(run.err, "frame 0: Stream read error\n") << mode;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "i" / "frame-001.pgm"));

    const ToolRun unreadable = Gifdump("'" + (dir / "missing.gif").string() + "'");
    EXPECT_EQ(unreadable.status, 1);
    std::ofstream(dir / "c.gif") << "GIF90a......";
    const ToolRun foreign = Gifdump("'" + (dir / "c.gif").string() + "'");
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.err.find("Unknown GIF version"), std::string::npos);
}

// The reader takes a 32-bit length: a file of 2 GiB or more is refused by name before any of it
// is read (the file here is sparse: it takes no room on disk).
TEST_F(GifdumpTool, RefusesFilesOf2GiBOrMore) {
    const TempDir temp("gifdump-large");
    const std::filesystem::path& dir = temp.Path();
    const auto path = dir / "large.gif";
    std::ofstream(path, std::ios::binary) << "GIF89a";
    std::filesystem::resize_file(path, uintmax_t{1} << 31);
    for (const std::string& mode :
         std::vector<std::string>{"", "--time 1 ", "--compose '" + (dir / "c").string() + "' "}) {
        const ToolRun run = Gifdump(mode + "'" + path.string() + "'");
        EXPECT_EQ(run.status, 1) << mode;
        EXPECT_EQ(run.err,
                  path.string() +
                      ": the file is 2 GiB or larger; GIF files up to 2147483647 bytes can "
                      "be read\n")
            << mode;
    }
}

}  // namespace
