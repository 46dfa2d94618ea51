#include "refiner/initial_zmatrix.h"

#include <string>

#include "refiner/card_source.h"
#include "refiner/log_markers.h"

namespace refiner {

namespace {

/// More rows than any molecule GAMESS takes: a log that prints more is no
/// table, and memory stays bounded.
constexpr std::size_t maxRows = 100000;

const common::LineHeads& tableHeads() {
    static constexpr std::string_view heads[] = {markers::initialZmatrixTable.substr(0, common::LineHeads::length)};
    static const common::LineHeads prepared(heads);
    return prepared;
}

/// The table in the job's head, between its echo and its first step.
bool readTable(const RefinerRun& run, InitialZmatrix& zmatrix) {
    common::TextReader log;
    log.share(run.files.logFile);
    log.seek(run.echo.found ? run.echo.to : run.jobOffset);
    std::uint64_t passed = 0;
    while (log.passLinesUntil(tableHeads(), passed, false, run.jobFirstStepOffset)) {
        if (log.readUpTo(markers::initialZmatrixTable.size()) != markers::initialZmatrixTable) {
            log.skipLine();
            continue;
        }
        log.skipLine();
        std::string line;
        while (!log.atEnd() && zmatrix.rows.size() < maxRows) {
            line.assign(log.readUpTo(markers::maxLine));
            log.skipLine();
            const std::optional<ZmatrixRow> row = parseZmatrixTableRow(line);
            if (!row) break;
            if (zmatrix.rows.size() == 1) zmatrix.layout = layoutOfTableRow(line);
            zmatrix.rows.push_back(*row);
        }
        return !zmatrix.rows.empty();
    }
    return false;
}

/// The Z-matrix lines of the input's $DATA, after its head: its rows where
/// the log has no table, and in MOPAC's form the optimisation flags.
std::vector<ZmatrixRow> readDataRows(const RefinerRun& run, CardSource& cards) {
    std::vector<ZmatrixRow> rows;
    if (!run.job.dataCardSeen) return rows;
    cards.seek(run.job.dataBody);
    std::string line;
    while (!cards.atEnd() && rows.size() < maxRows) {
        line.assign(cards.readUpTo(markers::maxLine));
        cards.skipLine();
        if (!line.starts_with(markers::echoedCard)) break;
        const std::string_view text =
            line.size() > markers::cardTextColumn ? std::string_view(line).substr(markers::cardTextColumn) : "";
        const std::optional<ZmatrixRow> row = parseInputZmatrixLine(text, rows.size() + 1, run.job.mopacZmatrix);
        if (!row) break;
        rows.push_back(*row);
    }
    return rows;
}

}  // namespace

InitialZmatrix readInitialZmatrix(const RefinerRun& run, CardSource& cards) {
    InitialZmatrix zmatrix;
    std::vector<ZmatrixRow> dataRows = readDataRows(run, cards);
    if (!readTable(run, zmatrix)) {
        zmatrix.rows = std::move(dataRows);
        return zmatrix;
    }
    // The table gives the connectivity; the input alone knows which
    // coordinates MOPAC is to optimise.
    if (run.job.mopacZmatrix && dataRows.size() == zmatrix.rows.size()) {
        for (std::size_t i = 0; i < dataRows.size(); ++i) zmatrix.rows[i].flags = dataRows[i].flags;
    }
    return zmatrix;
}

}  // namespace refiner
