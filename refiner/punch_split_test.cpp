// A large punch file is read by two threads, the second from a block of the
// search after the middle: wherever the file is split, the blocks handed
// over, and their order, are those of the one pass on one thread. The split
// is forced here at many places of small files, among them the places that
// only look like the start of a block.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text.h"
#include "refiner/punch_file.h"
#include "tests/support/temp_dir.h"

namespace {

using refiner::PunchBlock;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

const std::filesystem::path punchJobs = CORPUS_DIR "/gamess/punch";

std::string corpusBytes(const std::string& name) { return readBytes(testing_support::nameOf(punchJobs / name)); }

/// A file of given bytes, scanned again and again with the split at each
/// offset asked for.
class SplitFile {
public:
    explicit SplitFile(const std::string& bytes) : size_(bytes.size()) {
        writeBytes(dir_.file("mol.dat"), bytes);
        whole_ = blocks({});
    }
    /// The blocks of the file in parts from `starts` on.
    std::vector<PunchBlock> blocks(const std::vector<std::uint64_t>& starts,
                                   const refiner::PunchPartLimits& limits = {}) const {
        return scanned([&](common::TextReader& reader, const Take& take) {
            refiner::scanPunchFile(reader, take, starts, limits);
        });
    }
    /// The blocks of the file in the parts a run reads it in.
    std::vector<PunchBlock> blocksUnasked() const {
        return scanned([](common::TextReader& reader, const Take& take) { refiner::scanPunchFile(reader, take); });
    }
    /// True when the split at `splitAt` hands over what the one pass does.
    ::testing::AssertionResult sameSplitAt(std::uint64_t splitAt) const { return samePartsFrom({splitAt}); }
    ::testing::AssertionResult samePartsFrom(const std::vector<std::uint64_t>& starts,
                                             const refiner::PunchPartLimits& limits = {}) const {
        const std::vector<PunchBlock> split = blocks(starts, limits);
        const std::uint64_t splitAt = starts.front();
        if (split.size() != whole_.size()) {
            return ::testing::AssertionFailure()
                   << "split at " << splitAt << ": " << split.size() << " blocks, not " << whole_.size();
        }
        for (std::size_t i = 0; i < split.size(); ++i) {
            if (!(split[i] == whole_[i])) {
                return ::testing::AssertionFailure()
                       << "split at " << splitAt << ": block " << i << " (line " << whole_[i].line << ") differs";
            }
        }
        return ::testing::AssertionSuccess();
    }
    const std::vector<PunchBlock>& whole() const { return whole_; }
    std::uint64_t size() const { return size_; }

private:
    using Take = std::function<void(const PunchBlock&)>;
    template <class Scan>
    std::vector<PunchBlock> scanned(const Scan& scan) const {
        common::TextReader reader;
        reader.open(dir_.file("mol.dat"));
        std::vector<PunchBlock> found;
        scan(reader, [&](const PunchBlock& block) { found.push_back(block); });
        return found;
    }

    TempDir dir_;
    std::uint64_t size_;
    std::vector<PunchBlock> whole_;
};

/// The offset of the `nth` line (from 0) that begins with `text`.
std::size_t lineStarting(const std::string& bytes, std::string_view text, int nth = 0) {
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes.compare(at, text.size(), text) == 0 && nth-- == 0) return at;
        at = bytes.find('\n', at);
        if (at == std::string::npos) break;
        ++at;
    }
    ADD_FAILURE() << "no line " << text;
    return 0;
}

/// Every offset from `from` to `to`, and every `stride`-th one of the file.
void expectSameSplits(const SplitFile& file, std::size_t from, std::size_t to, std::size_t stride) {
    for (std::size_t at = from; at <= to && at <= file.size() + 1; ++at) EXPECT_TRUE(file.sameSplitAt(at));
    for (std::size_t at = 0; at <= file.size() + 1; at += stride) EXPECT_TRUE(file.sameSplitAt(at));
}

std::string withCrLf(const std::string& lf) {
    std::string crlf;
    for (const char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

TEST(PunchSplit, RealJobsSplitAnywhere) {
    const std::string gopt = corpusBytes("us2018/dvb_gopt_a.dat");
    const std::string uhf = corpusBytes("us2018-uhf-sp/dvb_un_sp.dat");
    const std::size_t step3 = lineStarting(gopt, "-------------------- DATA FROM NSERCH=   3");
    const std::size_t results = lineStarting(gopt, "----- RESULTS FROM");
    {
        SCOPED_TRACE("an optimisation, LF");
        const SplitFile file(gopt);
        ASSERT_EQ(9u, file.whole().size());
        expectSameSplits(file, step3 - 200, step3 + 10, 997);
        expectSameSplits(file, results - 90, results + 2, file.size());
    }
    {
        SCOPED_TRACE("an optimisation, CR LF: a split between the CR and the LF too");
        const std::string crlf = withCrLf(gopt);
        const SplitFile file(crlf);
        const std::size_t at = lineStarting(crlf, "-------------------- DATA FROM NSERCH=   5");
        expectSameSplits(file, at - 90, at + 3, 2003);
    }
    {
        SCOPED_TRACE("two jobs, and a job killed inside a $VEC and run again into the same file");
        const std::size_t killedAt = gopt.find('\n', lineStarting(gopt, " $VEC", 3) + 5000) + 1;
        const std::string two = gopt + uhf + gopt.substr(0, killedAt) + gopt;
        const SplitFile file(two);
        EXPECT_EQ(3u, file.whole().back().job);
        expectSameSplits(file, gopt.size() - 60, gopt.size() + 60, 1499);
        const std::size_t rerun = gopt.size() + uhf.size() + killedAt;
        expectSameSplits(file, rerun - 60, rerun + 10, file.size());
        // In three and four parts, each part taken over by the one before,
        // in any order of their offsets, one right after another too.
        for (std::size_t a = 0; a < file.size(); a += 209459) {
            for (std::size_t b = 0; b < file.size(); b += 260717) {
                EXPECT_TRUE(file.samePartsFrom({a, b}));
                EXPECT_TRUE(file.samePartsFrom({a, b, b + 1 + a / 7}));
            }
        }
        EXPECT_TRUE(file.samePartsFrom({rerun - 1, rerun - 1, rerun}));
    }
}

TEST(PunchSplit, LinesThatOnlyLookLikeABlocksStart) {
    const std::string gopt = corpusBytes("us2018/dvb_gopt_a.dat");
    const std::string header = "-------------------- DATA FROM NSERCH=   9 --------------------\n";
    const std::size_t step2 = lineStarting(gopt, "-------------------- DATA FROM NSERCH=   2");
    const std::size_t heading = lineStarting(gopt, " COORDINATES OF", 2);
    const std::size_t secondHeadingLine = gopt.find('\n', heading) + 1;
    const std::size_t firstData = lineStarting(gopt, " $DATA");
    const struct {
        const char* what;
        std::string bytes;
        std::size_t near;
    } cases[] = {
        // The second line of a coordinates heading is passed over as such.
        {"a search header as a heading's second line",
         gopt.substr(0, secondHeadingLine) + header + gopt.substr(secondHeadingLine), secondHeadingLine},
        // Before the first $DATA no block begins.
        {"search headers before the first $DATA", header + header + gopt.substr(firstData), header.size()},
        // The file ends at a Ctrl-Z, before the block or inside it.
        {"a Ctrl-Z before the block", gopt.substr(0, step2 - 40) + "\x1A" + gopt.substr(step2 - 40), step2},
        {"a Ctrl-Z right after the block's first line",
         gopt.substr(0, step2 + header.size()) + "\x1A" + gopt.substr(step2 + header.size()), step2},
        // A header cut short by the end of the file, and a line longer
        // than any read whole.
        {"a header cut off", gopt.substr(0, step2 + 30), step2},
        {"a header longer than a line is read",
         gopt.substr(0, step2 + header.size() - 1) + std::string(5000, '-') + gopt.substr(step2 + header.size() - 1),
         step2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SplitFile file(c.bytes);
        expectSameSplits(file, c.near > 120 ? c.near - 120 : 0, c.near + 10, 4001);
    }
}

TEST(PunchSplit, ALargeFileReadInPartsUnasked) {
    // Large enough for two threads unasked: the real job over and over,
    // then a last job killed in its final block.
    const std::string gopt = corpusBytes("us2018/dvb_gopt_a.dat");
    std::string bytes;
    while (bytes.size() < 33 * 1024 * 1024) bytes += gopt;
    bytes += gopt.substr(0, lineStarting(gopt, "----- RESULTS FROM") + 300);
    const SplitFile file(bytes);
    const std::vector<PunchBlock> unasked = file.blocksUnasked();
    ASSERT_EQ(file.whole().size(), unasked.size());
    EXPECT_TRUE(unasked == file.whole());
    EXPECT_TRUE(file.sameSplitAt(bytes.size() / 3));
}

TEST(PunchSplit, AFileOfManySmallBlocks) {
    // Many more blocks than a part may hold for the part before, with a new
    // job now and then: the parts give up, or wait for room, in three parts
    // and in four.
    std::string bytes = " $DATA\nwater\nC1\n $END\n";
    for (int i = 0; bytes.size() < 2 * 1024 * 1024; ++i) {
        bytes += "-------------------- DATA FROM NSERCH=" + std::to_string(1000 + i % 9000) + " --------------------\n";
        if (i % 1000 == 0) bytes += " $DATA\nwater again\n $END\n";
    }
    const SplitFile file(bytes);
    ASSERT_GT(file.whole().size(), 30000u);
    // Blocks this small make each part give up before it begins.
    EXPECT_TRUE(file.samePartsFrom({bytes.size() / 4, bytes.size() / 2, bytes.size() * 3 / 4}));
    // Parts that never give up, and wait for room a few blocks at a time.
    const refiner::PunchPartLimits tight{16 * 1024, 4096, 0, 100};
    EXPECT_TRUE(file.samePartsFrom({bytes.size() / 4, bytes.size() / 2, bytes.size() * 3 / 4}, tight));
    EXPECT_TRUE(file.samePartsFrom({bytes.size() / 3, bytes.size() * 2 / 3}, tight));
}

TEST(PunchSplit, PartsThatWaitGiveUpOrSayLateWhereTheyBegin) {
    const std::string gopt = corpusBytes("us2018/dvb_gopt_a.dat");
    const std::string uhf = corpusBytes("us2018-uhf-sp/dvb_un_sp.dat");
    const SplitFile file(gopt + uhf + gopt + gopt);
    const struct {
        const char* what;
        refiner::PunchPartLimits limits;
    } cases[] = {
        {"a block a batch, room for one batch", {1, 1, 0, 1}},
        {"every part gives up at its first batch", {1 << 20, 1, std::uint64_t{1} << 40, 1 << 20}},
        {"where it begins said only at the part's end", {1 << 20, 1 << 20, 0, std::uint64_t{1} << 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t a = 1000; a < file.size(); a += 157007) {
            EXPECT_TRUE(file.samePartsFrom({a}, c.limits));
            EXPECT_TRUE(file.samePartsFrom({a, a + 90001, a + 400009}, c.limits));
        }
    }
}

TEST(PunchSplit, AFailureOfTheCallerEndsBothThreads) {
    const std::string gopt = corpusBytes("us2018/dvb_gopt_a.dat");
    TempDir dir;
    writeBytes(dir.file("mol.dat"), gopt + gopt + gopt);
    // The caller fails in its own part, and in a part it took over.
    for (const std::size_t failAt : {1u, 5u, 12u, 17u, 25u}) {
        common::TextReader reader;
        reader.open(dir.file("mol.dat"));
        std::size_t seen = 0;
        EXPECT_THROW(refiner::scanPunchFile(
                         reader,
                         [&](const PunchBlock&) {
                             if (++seen == failAt) throw std::runtime_error("the caller fails");
                         },
                         std::vector<std::uint64_t>{gopt.size() + 10, 2 * gopt.size() - 10}),
                     std::runtime_error);
        EXPECT_EQ(failAt, seen);
    }
}

}  // namespace
