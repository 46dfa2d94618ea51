#include "refiner/step_search.h"

#include <algorithm>
#include <array>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <vector>

#include "common/thread_team.h"
#include "refiner/log_markers.h"
#include "refiner/zmatrix.h"

namespace refiner {

namespace {

/// Where a geometry block of the step being read stands, as the second pass
/// will read it: a block is complete only when its closing line is in the
/// log. The two heading stages count the column heading and the rule that
/// the second pass passes over after a Cartesian marker line.
enum class Stage : std::uint8_t { Before, HeadingTwo, HeadingOne, Inside, Closed, Cut };

/// The stages a block can have while its step goes on (Cut comes only at
/// its end); a part of the log that starts inside a step follows one lane
/// of each, not knowing which one the step has.
constexpr std::size_t laneCount = 5;

bool isOpen(Stage stage) { return stage == Stage::HeadingTwo || stage == Stage::HeadingOne || stage == Stage::Inside; }

/// One kind of geometry block and the lines that open and close it.
struct BlockKind {
    std::string_view marker;
    bool hasHeading;           ///< a column heading and a rule follow the marker line
    bool closedByCoordinates;  ///< a " COORDINATES" line closes it, as an empty line does
};

/// The geometry blocks of a step: the Cartesian coordinates of the unique
/// atoms, of all atoms, the Z-matrix, and the points of the effective
/// fragments.
enum Block { UniqueAtoms, AllAtoms, Zmatrix, Fragments, BlockCount };
constexpr BlockKind blockKinds[BlockCount] = {
    {markers::uniqueAtomsBlock, true, true},
    {markers::allAtomsBlock, true, true},
    {markers::zmatrixBlock, false, false},
    {markers::fragmentBlock, true, true},
};

/// The stages of a step's three blocks.
using Watches = std::array<Stage, BlockCount>;

/// The most characters of a line that a block watch looks at.
constexpr std::size_t watchedLength = std::max({markers::zmatrixBlock.size(), markers::uniqueAtomsBlock.size(),
                                                markers::allAtomsBlock.size(), markers::coordinatesWord.size(),
                                                markers::fragmentBlock.size()});

/// `head`: the first characters of a line (enough for every marker), or all
/// of a shorter line.
Stage advance(Stage stage, const BlockKind& kind, std::string_view head) {
    switch (stage) {
    case Stage::Before:
        if (!head.starts_with(kind.marker)) return stage;
        return kind.hasHeading ? Stage::HeadingTwo : Stage::Inside;
    case Stage::HeadingTwo: return Stage::HeadingOne;
    case Stage::HeadingOne: return Stage::Inside;
    case Stage::Inside:
        if (head.empty() || (kind.closedByCoordinates && head.starts_with(markers::coordinatesWord))) {
            return Stage::Closed;
        }
        return stage;
    case Stage::Closed:
    case Stage::Cut: return stage;
    }
    return stage;
}

/// The first 8 characters of every line the search looks at more closely:
/// the step headers (the newest form by its first 8) and the block markers.
/// Other lines are only counted, unless a block is open: then an empty line
/// may close it, and each line of its heading counts.
constexpr std::string_view stepHeads[] = {
    markers::stepHeader,
    markers::fireflyStepHeader,
    markers::searchPointStepHeader.substr(0, markers::stepHeaderPrefix),
    markers::uniqueAtomsBlock.substr(0, markers::stepHeaderPrefix),
    markers::zmatrixBlock.substr(0, markers::stepHeaderPrefix),
    markers::echoedCard,  // where a job's echo of input cards begins
    markers::searchEnergyLine,  // a step's energy and gradient, once computed
};
static_assert(markers::stepHeaderPrefix == common::TextReader::lineHeadLength);
static_assert(markers::allAtomsBlock.starts_with(stepHeads[3]));
static_assert(markers::coordinatesWord.starts_with(stepHeads[3]));
static_assert(markers::fragmentBlock.starts_with(stepHeads[3]));

const common::LineHeads& stepLineHeads() {
    static const common::LineHeads heads(stepHeads);
    return heads;
}

bool mayOpenBlock(std::string_view prefix) { return prefix == stepHeads[3] || prefix == stepHeads[4]; }

/// Decides on the first 8 characters of a line whether it is a step header;
/// only a line that may be of the newest form is read further.
bool isStepHeader(common::TextReader& log, std::string_view prefix) {
    if (prefix == markers::stepHeader || prefix == markers::fireflyStepHeader) return true;
    if (prefix != stepHeads[2]) return false;
    const std::string_view rest = markers::searchPointStepHeader.substr(markers::stepHeaderPrefix);
    return log.readUpTo(rest.size()) == rest;
}

/// What a step's search line says, from `read` into the step.
void takeSearchFigures(StepPlace& step, const StepPlace& read) {
    step.computed = true;
    step.nserch = read.nserch;
    step.energy = read.energy;
    step.maxGradient = read.maxGradient;
    step.rmsGradient = read.rmsGradient;
}

/// What the steps found so far rank: the last complete one of each kind,
/// and the complete computed ones of lowest energy and smallest RMS gradient.
struct Ranked {
    CompleteSteps& complete;
    CompleteSteps& lowestEnergy;
    CompleteSteps& smallestRms;
};

/// The kinds of CompleteSteps, for the loops that treat them alike.
constexpr StepPlace CompleteSteps::*completeKinds[] = {&CompleteSteps::cartesian, &CompleteSteps::allAtoms,
                                                       &CompleteSteps::zmatrix, &CompleteSteps::fragments,
                                                       &CompleteSteps::cartesianWithFragments};

/// `candidate` ranks over the step held before it (a later step, so a tie
/// goes to it): a computed step of a lower value.
void rankStep(StepPlace& held, const StepPlace& candidate, double StepPlace::*value) {
    if (!candidate.geometryComplete || !candidate.computed) return;
    if (!held.geometryComplete || !held.computed || candidate.*value <= held.*value) held = candidate;
}

/// Ranks the complete steps of `complete` into the lowest and smallest of `ranked`.
void rankSteps(const Ranked& ranked, const CompleteSteps& complete) {
    for (StepPlace CompleteSteps::*kind : completeKinds) {
        rankStep(ranked.lowestEnergy.*kind, complete.*kind, &StepPlace::energy);
        rankStep(ranked.smallestRms.*kind, complete.*kind, &StepPlace::rmsGradient);
    }
}

/// A step that ends (at the next header, or at the end of the log): a block
/// still open was cut off. Notes it as the last one with a complete block
/// where it has one, and answers it as a step of the log.
StepPlace endStep(StepPlace step, Watches& watches, const Ranked& ranked, std::uint64_t endOffset) {
    step.endOffset = endOffset;
    CompleteSteps& complete = ranked.complete;
    CompleteSteps ended;
    for (Stage& stage : watches) {
        if (isOpen(stage)) stage = Stage::Cut;
    }
    step.hasUniqueAtoms = watches[UniqueAtoms] != Stage::Before;
    step.geometryComplete = true;
    if (watches[step.hasUniqueAtoms ? UniqueAtoms : AllAtoms] == Stage::Closed) ended.cartesian = step;
    if (watches[AllAtoms] == Stage::Closed) ended.allAtoms = step;
    if (watches[Zmatrix] == Stage::Closed) ended.zmatrix = step;
    if (watches[Fragments] == Stage::Closed) {
        ended.fragments = step;
        if (watches[step.hasUniqueAtoms ? UniqueAtoms : AllAtoms] == Stage::Closed) ended.cartesianWithFragments = step;
    }
    for (StepPlace CompleteSteps::*kind : completeKinds) {
        if ((ended.*kind).geometryComplete) complete.*kind = ended.*kind;
    }
    rankSteps(ranked, ended);
    step.geometryComplete = false;
    return step;
}

/// What one part of the log holds. Its line numbers count from the part's
/// first line, as 1.
struct PartFound {
    std::uint64_t lines = 0;  ///< lines that start in the part
    bool endsLog = false;     ///< the log ends in it: nothing after it counts
    /// Why its reading failed: the parts' order decides which failure counts.
    std::exception_ptr failure;
    /// For a step begun before the part: the stages its blocks reach by the
    /// part's first header (or its end), for each stage they came in with.
    Watches carried[laneCount];
    bool hasHeader = false;
    StepPlace firstHeader;
    StepPlace lastHeader;  ///< the step that goes on past the part
    Watches lastWatches{};
    JobPlace lastJob;             ///< the job at the part's end (echoSeen: its echo begins in the part)
    bool firstLineIsEcho = false;  ///< the part's first line is an echoed card
    std::uint64_t firstLineOffset = 0;
    bool lastLineIsEcho = false;   ///< and its last
    /// Of the steps that begin and end in the part.
    CompleteSteps complete;
    CompleteSteps lowestEnergy;
    CompleteSteps smallestRms;
    /// The search line of a step begun before the part, met before its first header.
    bool carriedComputed = false;
    StepPlace carriedSearch;
};

/// Searches the lines that start in [from, to) of the log. `from` is 0 for
/// the first part; any other part starts at the first line start at or
/// after it.
void searchPart(common::TextReader& log, std::uint64_t from, std::uint64_t to, LineRange notHeaders, PartFound& found) {
    // The block watches that the lines are handed to: none before the
    // first step, one lane per incoming stage in a part that may start
    // inside a step, one after a header.
    Watches machines[laneCount];
    std::size_t machineCount = 0;
    const bool firstPart = from == 0;
    if (!firstPart) {
        for (std::size_t lane = 0; lane < laneCount; ++lane) machines[lane].fill(static_cast<Stage>(lane));
        machineCount = laneCount;
    }
    bool beforeFirstHeader = true;
    JobPlace job;                   // echoSeen false: the job that was at work when the part began
    std::uint64_t lastEchoLine = 0;  // the part's line number of the last echoed card met
    const auto noteCarried = [&] {
        if (!firstPart) std::copy(std::begin(machines), std::end(machines), std::begin(found.carried));
    };

    log.seek(firstPart ? 0 : from - 1);
    if (!firstPart) log.skipLine();  // the rest of the line that holds byte `from - 1`
    std::uint64_t lines = 0;
    bool ended = log.position() >= to || log.atEnd();
    while (!ended) {
        bool everyLine = false, emptyLines = false;
        for (std::size_t m = 0; m < machineCount; ++m) {
            for (const Stage stage : machines[m]) {
                everyLine = everyLine || stage == Stage::HeadingTwo || stage == Stage::HeadingOne;
                emptyLines = emptyLines || isOpen(stage);
            }
        }
        // Lines that begin with none of the heads are passed over in bulk;
        // inside a block, up to an empty line too, which may close it.
        if (everyLine ? log.position() >= to : !log.passLinesUntil(stepLineHeads(), lines, emptyLines, to)) break;
        const std::uint64_t lineOffset = log.position();
        // The view is only good until the next read: keep the 8 bytes.
        char prefixBytes[markers::stepHeaderPrefix];
        const std::string_view read = log.readUpTo(markers::stepHeaderPrefix);
        std::copy(read.begin(), read.end(), prefixBytes);
        const std::string_view prefix(prefixBytes, read.size());
        ++lines;
        // Of the heads looked for, only an echoed card has an 'I' second.
        if (prefix.size() > 1 && prefix[1] == markers::echoedCard[1] && prefix == markers::echoedCard) [[unlikely]] {
            // A line of cards that does not follow one is where a job's echo begins.
            if (lines == 1) {
                found.firstLineIsEcho = true;
                found.firstLineOffset = lineOffset;
            }
            if (lastEchoLine == 0 || lastEchoLine + 1 != lines) {
                job = JobPlace{};
                job.echoSeen = true;
                job.echoOffset = lineOffset;
            }
            lastEchoLine = lines;
        }
        if (prefix == markers::searchEnergyLine) [[unlikely]] {
            // The energy and gradient of the step at work, once computed;
            // its first such line is the step's.
            StepPlace& step = beforeFirstHeader ? found.carriedSearch : found.lastHeader;
            const bool taken = beforeFirstHeader ? found.carriedComputed : step.computed;
            if (!taken && (!beforeFirstHeader || !firstPart)) {
                char line[markers::maxLine];
                std::copy(prefix.begin(), prefix.end(), line);
                const std::string_view rest = log.readUpTo(markers::maxLine - prefix.size());
                std::copy(rest.begin(), rest.end(), line + prefix.size());
                StepPlace read;
                if (readSearchLine({line, prefix.size() + rest.size()}, read)) {
                    takeSearchFigures(step, read);
                    if (beforeFirstHeader) found.carriedComputed = true;
                }
            }
        }
        if (!notHeaders.holds(lineOffset) && isStepHeader(log, prefix)) {
            if (beforeFirstHeader) {
                noteCarried();
            } else {
                endStep(found.lastHeader, machines[0], Ranked{found.complete, found.lowestEnergy, found.smallestRms},
                        lineOffset);
            }
            beforeFirstHeader = false;
            if (!job.firstStepSeen) {
                job.firstStepSeen = true;
                job.firstStepLine = lines;
                job.firstStepOffset = lineOffset;
            }
            found.lastHeader = StepPlace{};
            found.lastHeader.line = lines;
            found.lastHeader.offset = lineOffset;
            found.lastHeader.job = job;
            if (!found.hasHeader) found.firstHeader = found.lastHeader;
            found.hasHeader = true;
            machines[0].fill(Stage::Before);
            machineCount = 1;
        } else if (machineCount > 0) {
            // Only a line that may hold a marker or the " COORDINATES" that
            // closes a block is read further: for any other, its first 8
            // characters say all a watch asks.
            char head[watchedLength];
            std::copy(prefix.begin(), prefix.end(), head);
            std::size_t headLength = prefix.size();
            if (mayOpenBlock(prefix)) {
                const std::string_view rest = log.readUpTo(watchedLength - prefix.size());
                std::copy(rest.begin(), rest.end(), head + prefix.size());
                headLength += rest.size();
            }
            for (std::size_t m = 0; m < machineCount; ++m) {
                for (std::size_t block = 0; block < BlockCount; ++block) {
                    machines[m][block] =
                        advance(machines[m][block], blockKinds[block], std::string_view(head, headLength));
                }
            }
        }
        log.skipLine();
        ended = log.atEnd();
    }
    found.endsLog = log.atEnd();
    found.lastJob = job;
    found.lastLineIsEcho = lastEchoLine != 0 && lastEchoLine == lines;
    if (beforeFirstHeader) noteCarried();
    if (found.hasHeader) found.lastWatches = machines[0];
    found.lines = lines;
}

StepPlace movedBy(StepPlace step, std::uint64_t lines) {
    step.line += lines;
    return step;
}

/// Joins what the parts found, in their order, into what one search of the
/// whole log would have found.
StepsFound joinParts(const std::vector<PartFound>& parts, std::uint64_t logEnd) {
    StepsFound steps;
    const Ranked ranked{steps.complete, steps.lowestEnergy, steps.smallestRms};
    bool inStep = false;
    StepPlace step;
    Watches watches{};
    std::uint64_t linesBefore = 0;
    JobPlace carried;  // the job at work where the part begins, in the log's numbers
    bool lastLineIsEcho = false;
    for (const PartFound& part : parts) {
        if (part.failure) std::rethrow_exception(part.failure);
        // A job of the part in the log's numbers: one begun before the part
        // is the carried one, and so is one whose echo only seemed to begin
        // with the part's first line.
        const auto resolved = [&](JobPlace job) {
            const bool continued = job.echoSeen && part.firstLineIsEcho && lastLineIsEcho &&
                                   job.echoOffset == part.firstLineOffset;
            if (job.firstStepSeen) job.firstStepLine += linesBefore;
            if (job.echoSeen && !continued) return job;
            JobPlace whole = carried;
            if (!whole.firstStepSeen && job.firstStepSeen) {
                whole.firstStepSeen = true;
                whole.firstStepLine = job.firstStepLine;
                whole.firstStepOffset = job.firstStepOffset;
            }
            return whole;
        };
        const auto placed = [&](StepPlace place) {
            place = movedBy(place, linesBefore);
            place.job = resolved(place.job);
            return place;
        };
        if (inStep) {
            for (std::size_t block = 0; block < BlockCount; ++block) {
                watches[block] = part.carried[static_cast<std::size_t>(watches[block])][block];
            }
            if (part.carriedComputed && !step.computed) takeSearchFigures(step, part.carriedSearch);
        }
        if (part.hasHeader) {
            if (inStep) steps.lastStep = endStep(step, watches, ranked, part.firstHeader.offset);
            if (!steps.any) {
                steps.any = true;
                steps.firstStepLine = linesBefore + part.firstHeader.line;
                steps.firstStepOffset = part.firstHeader.offset;
            }
            CompleteSteps ranks[2] = {part.lowestEnergy, part.smallestRms};
            for (StepPlace CompleteSteps::*kind : completeKinds) {
                if ((part.complete.*kind).geometryComplete) steps.complete.*kind = placed(part.complete.*kind);
                for (CompleteSteps& rank : ranks) {
                    if ((rank.*kind).geometryComplete) rank.*kind = placed(rank.*kind);
                }
            }
            for (StepPlace CompleteSteps::*kind : completeKinds) {
                rankStep(steps.lowestEnergy.*kind, ranks[0].*kind, &StepPlace::energy);
                rankStep(steps.smallestRms.*kind, ranks[1].*kind, &StepPlace::rmsGradient);
            }
            step = placed(part.lastHeader);
            watches = part.lastWatches;
            inStep = true;
        }
        carried = resolved(part.lastJob);
        lastLineIsEcho = part.lastLineIsEcho || (part.lines == 0 && lastLineIsEcho);
        linesBefore += part.lines;
        if (part.endsLog) break;
    }
    if (inStep) steps.lastStep = endStep(step, watches, ranked, logEnd);
    return steps;
}

/// The smallest part worth a thread of its own.
constexpr std::uint64_t minPartSize = 2 * 1024 * 1024;
constexpr unsigned maxWorkers = 8;

}  // namespace

bool readSearchLine(std::string_view line, StepPlace& step) {
    if (!line.starts_with(markers::searchEnergyLine)) return false;
    const auto numberAfter = [&](std::string_view label, double& value) {
        const std::size_t at = line.find(label);
        if (at == std::string_view::npos) return false;
        std::string_view rest = line.substr(at + label.size());
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        return readRealNumber(rest.substr(0, rest.find(' ')), value);
    };
    double nserch = 0, energy = 0, maximum = 0, rms = 0;
    if (!numberAfter(markers::searchEnergyLine, nserch) || !numberAfter("E=", energy) ||
        !numberAfter("GRAD. MAX=", maximum) || !numberAfter("R.M.S.=", rms)) {
        return false;
    }
    step.nserch = static_cast<int>(nserch);
    step.energy = energy;
    step.maxGradient = maximum;
    step.rmsGradient = rms;
    return true;
}

bool isStepHeaderLine(std::string_view line) {
    return line.starts_with(markers::stepHeader) || line.starts_with(markers::fireflyStepHeader) ||
           line.starts_with(markers::searchPointStepHeader);
}

unsigned searchWorkersFor(std::uint64_t size) {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t parts = std::max<std::uint64_t>(1, size / minPartSize);
    return static_cast<unsigned>(std::min<std::uint64_t>({processors, maxWorkers, parts}));
}

StepsFound findSteps(common::TextReader& log, std::uint64_t size, LineRange notHeaders, unsigned workers) {
    if (!log.isShareable() || size < workers) workers = 1;
    workers = std::max(1u, workers);
    std::vector<PartFound> parts(workers);
    const auto partStart = [&](unsigned part) { return part == 0 ? 0 : size * part / workers; };
    const auto partEnd = [&](unsigned part) {
        return part + 1 == workers ? common::TextReader::noLimit : partStart(part + 1);
    };
    // The first part is read with the log's own reader, on this thread;
    // every other with a reader of its own that shares the log's file.
    const auto search = [&](unsigned part) {
        try {
            if (part == 0) {
                searchPart(log, partStart(part), partEnd(part), notHeaders, parts[part]);
                return;
            }
            common::TextReader reader;
            reader.share(log);
            searchPart(reader, partStart(part), partEnd(part), notHeaders, parts[part]);
        } catch (...) {
            parts[part].failure = std::current_exception();
        }
    };
    common::ThreadTeam team(workers - 1);
    team.run(workers, search);
    return joinParts(parts, size);
}

}  // namespace refiner
