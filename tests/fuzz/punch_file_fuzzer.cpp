// The punch file's reader on any bytes as a punch file. Its promises: blocks
// follow each other with no gap, inside the file; every group and every
// block's coordinates lie inside their block; a complete group opens with a
// card in column 2 and ends with its $END card; a complete block of
// coordinates equals its own lines; and a file cut off (as a killed job
// leaves it) shows nothing the whole file does not: the blocks before the
// cut as they are, and no group complete that the whole file has not ended
// by then.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text.h"
#include "common/io_error.h"
#include "refiner/punch_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzzing::require;

NOT_STEERING refiner::PunchFile punchOf(std::string_view bytes, std::vector<refiner::PunchBlock>& blocks) {
    common::TextReader reader;
    reader.adopt(fuzzing::memoryFileWith(bytes), "mol.dat");
    refiner::PunchFile file;
    try {
        file = refiner::readPunchFile(reader);
        refiner::scanPunchFile(reader, [&blocks](const refiner::PunchBlock& block) { blocks.push_back(block); });
    } catch (const common::IoError& failure) {
        fuzzing::reportFinding(failure.diagnostic("punch file"));
    }
    return file;
}

/// The lines of `range`, each without its line end, as the test splits them.
NOT_STEERING std::vector<std::string> linesIn(std::string_view bytes, const refiner::ByteRange& range) {
    std::vector<std::string> lines;
    std::string line;
    for (std::uint64_t at = range.from; at < range.to; ++at) {
        const char c = bytes[at];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && at + 1 < range.to && bytes[at + 1] == '\n') ++at;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // The last line of a range that the end of the text ends (a Ctrl-Z).
    if (!line.empty()) lines.push_back(line);
    return lines;
}

NOT_STEERING bool inside(const refiner::ByteRange& inner, const refiner::ByteRange& outer) {
    return inner.from <= inner.to && outer.from <= inner.from && inner.to <= outer.to;
}

NOT_STEERING void checkGroup(std::string_view bytes, const refiner::PunchGroup& group, const refiner::PunchBlock& block) {
    if (!group.found) return;
    require(inside(group.cards, block.lines), "a group lies outside its block");
    if (!group.complete) return;
    const std::vector<std::string> cards = linesIn(bytes, group.cards);
    require(cards.size() >= 2 && cards.front().starts_with(" $"), "a complete group opens with no card in column 2");
    const std::string& last = cards.back();
    const std::size_t word = last.find_first_not_of(" \t");
    require(word != std::string::npos && last.compare(word, 4, "$END") == 0, "a complete group ends with no $END");
}

NOT_STEERING void checkBlocks(std::string_view bytes, common::TextReader& reader,
                              const std::vector<refiner::PunchBlock>& blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const refiner::PunchBlock& block = blocks[i];
        require(block.lines.from <= block.lines.to && block.lines.to <= bytes.size(), "a block lies outside the file");
        if (i > 0) require(blocks[i - 1].lines.to == block.lines.from, "blocks do not follow each other");
        checkGroup(bytes, block.data, block);
        checkGroup(bytes, block.orbitals.group, block);
        checkGroup(bytes, block.gradient.group, block);
        checkGroup(bytes, block.hessian.group, block);
        const refiner::PunchCoordinates& coordinates = block.coordinates;
        if (!coordinates.complete) continue;
        require(inside(coordinates.atoms, block.lines), "coordinates lie outside their block");
        const std::vector<std::string> lines = linesIn(bytes, coordinates.atoms);
        const std::vector<std::string_view> views(lines.begin(), lines.end());
        require(refiner::sameCoordinates(reader, coordinates, views), "coordinates differ from their own lines");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<refiner::PunchBlock> blocks;
    const refiner::PunchFile whole = punchOf(bytes, blocks);
    // Every block kept: each job's start and search points, and its last
    // final block.
    std::vector<refiner::PunchJob> handedOver;
    for (const refiner::PunchBlock& block : blocks) {
        if (block.kind == refiner::PunchBlockKind::JobStart) handedOver.push_back({block, {}, false, {}});
        if (block.kind == refiner::PunchBlockKind::SearchPoint) handedOver.back().steps.push_back(block);
        if (block.kind == refiner::PunchBlockKind::SearchResults) handedOver.back().results = block;
        if (block.kind == refiner::PunchBlockKind::SearchResults) handedOver.back().hasResults = true;
    }
    require(handedOver.size() == whole.jobs.size(), "the kept jobs are not the jobs handed over");
    for (std::size_t j = 0; j < handedOver.size(); ++j) {
        const refiner::PunchJob& kept = whole.jobs[j];
        require(kept.steps.size() == handedOver[j].steps.size() && kept.hasResults == handedOver[j].hasResults &&
                    (!kept.hasResults || kept.results.lines.from == handedOver[j].results.lines.from),
                "the kept blocks are not the blocks handed over");
    }
    {
        common::TextReader reader;
        reader.adopt(fuzzing::memoryFileWith(bytes), "mol.dat");
        checkBlocks(bytes, reader, blocks);
    }
    // The file cut off at a place that its own first bytes choose.
    if (size < 4) return 0;
    const std::size_t cut = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % size;
    std::vector<refiner::PunchBlock> cutBlocks;
    punchOf(bytes.substr(0, cut), cutBlocks);
    require(cutBlocks.size() <= blocks.size(), "a cut file has more blocks than the whole one");
    for (std::size_t i = 0; i < cutBlocks.size(); ++i) {
        const refiner::PunchBlock& c = cutBlocks[i];
        const refiner::PunchBlock& w = blocks[i];
        require(c.lines.from == w.lines.from && c.kind == w.kind, "a cut file's block begins elsewhere");
        if (i + 1 < cutBlocks.size()) require(c.lines.to == w.lines.to, "a block before the cut changed");
        for (const auto& [cg, wg] : {std::pair{&c.orbitals.group, &w.orbitals.group},
                                     std::pair{&c.gradient.group, &w.gradient.group},
                                     std::pair{&c.hessian.group, &w.hessian.group}, std::pair{&c.data, &w.data}}) {
            if (!cg->complete) continue;
            require(wg->complete && wg->cards.from == cg->cards.from, "a cut file shows a group the whole one has not");
        }
    }
    return 0;
}
