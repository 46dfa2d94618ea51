#pragma once
// The part of a HyperChem .hin file that melvar reads: the atom lines of
// every molecule, in file order, handed out one at a time. The reader knows
// nothing of decks; nothing of a molecule stays in memory but the atom line
// at hand.

#include "common/dos_text.h"
#include "converter/atom_record.h"

namespace converter {

/// What the reader found next.
enum class HinItem {
    Atom,       ///< an atom line, read into the record
    End,        ///< the last molecule's atom list has ended; nothing follows
    Destroyed,  ///< the file ends inside a molecule's atom list
};

/// Reads the molecules of an open HIN file. A number that is not one is
/// thrown as I/O error 106 (common::IoError), naming the file.
class HinReader {
public:
    explicit HinReader(common::TextReader& file) : file_(file) {}

    /// Passes over everything up to and including the first line that begins
    /// with "mol 1". False when there is none, or when nothing follows it.
    bool findFirstMolecule();

    /// The next atom of the molecule at hand or of a later one: after a
    /// molecule's atom list, every line up to the next that begins with
    /// "mol " is passed over ("endmol 1", HyperChem's records between
    /// molecules...).
    HinItem next(AtomRecord& atom) {
        // The usual atom line, whole in the buffer, is read here; every
        // other line takes the general way.
        if (!inMolecule_ || file_.atEnd()) return nextTheGeneralWay(atom, false);
        if (readAtomLineInBuffer(atom)) return HinItem::Atom;
        return nextTheGeneralWay(atom, true);
    }

    /// True between a molecule's "mol" line and the end of its atom list,
    /// with the file at the start of a line: where next() reads an atom line
    /// that lies whole in the buffer at once.
    bool inAtomList() const { return inMolecule_; }

    /// Reads the line at `line` (bytes up to `end`) as next() would in an
    /// atom list, when it is an atom line next() takes at once: whole before
    /// `end` with its line end (CR LF, LF or CR, never a Ctrl-Z), and holding
    /// what an atom line holds. Answers the bytes it takes, line end
    /// included; 0, setting nothing of use, for any other line. It touches
    /// no state, so several threads may read lines of one block.
    static std::size_t readPlainAtomLine(const char* line, const char* end, AtomRecord& atom);
    /// The same for a record of an atom list that next() passes over
    /// ("res 1 ASP 1 - -", "endres 1", "vel ..."): the bytes of the line and
    /// its line end, or 0 for any other line.
    static std::size_t passPlainRecordLine(const char* line, const char* end);

private:
    /// next() for any line; `lineTriedQuickly` when the line at hand, in a
    /// molecule, is known to be no atom line that readAtomLineInBuffer takes.
    HinItem nextTheGeneralWay(AtomRecord& atom, bool lineTriedQuickly);
    /// Reads the rest of an atom line after its "atom ", up to the start of
    /// the next line. False when the file ends before a field.
    bool readAtomLine(AtomRecord& atom);
    /// Reads the atom line at the reader's position at once, when it lies in
    /// the buffer whole and holds what an atom line holds; consumes nothing
    /// otherwise.
    bool readAtomLineInBuffer(AtomRecord& atom);
    /// Passes over one blank-separated field, line ends included; false at
    /// the end of the file.
    bool passOverField();
    /// Reads one number, which may stand on a later line; 0 at the end of the file.
    double readNumber();

    common::TextReader& file_;
    bool inMolecule_ = false;  ///< between a molecule's "mol" line and the end of its atom list
};

}  // namespace converter
