// An analysis of more samples than one engine run holds, cut into pieces.
//
// The engine keeps at most 300 samples per run (its tables are fixed in
// size), so a larger analysis runs as consecutive pieces of near-equal size,
// each a complete engine run directory: the metric specification (with the
// piece's own seed) and the correlations as they are, the observed values
// and any per-sample (code 1) E0/E1 columns of the piece's samples.  The
// texts are cut exactly where the engine reads them: the observed values
// header is "corner,name1,name2,…", a metric row "name,v1,v2,…" with the
// fields split at every comma and a name that may stand in double quotes.
// Line ends stay as they were.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "engine/rules/input_rules.h"
#include "frontend/basics/cell_names.h"

namespace veltrasom {

// The most samples one engine run accepts.
inline constexpr int kMaxPieceSamples = mondrake::kMaxSamples;

// The engine's generator: modulus 2^31 - 1, multiplier 48271.
inline constexpr qint64 kGeneratorModulus = mondrake::kGeneratorModulus;
inline constexpr qint64 kGeneratorMultiplier = mondrake::kGeneratorMultiplier;

// The generator's state after `draws` draws from `seed`:
// seed * 48271^draws mod (2^31 - 1), where a negative seed acts as
// seed + 2^31 - 1 and a zero seed as 2^31 - 2 (as the engine steps it).
// Exponentiation by squaring in 64 bits: every product is below 2^62.
qint32 generatorJump(qint32 seed, quint64 draws);

// The seed of piece `piece` (from 0) of `pieces`.  Piece 0 keeps `seed`;
// piece p starts p * D draws further on the generator's cycle, with
// D = floor((m - 1) / pieces), so the pieces' random streams are far-apart
// segments of the one cycle of length m - 1 and never overlap unless a
// piece draws more than D numbers.  `seed` is the resolved seed (never -1).
qint32 pieceSeed(qint32 seed, int piece, int pieces);

// The seed a run asks for on line 16 of its metric specification: false
// when the line is not there or holds no whole number (the engine then
// stops on its own, with its own message).
bool readSeed(const QByteArray& metspec, qint32* seed);

// What the engine does with a seed of -1: 100·hour + 10·minute + second of
// the local time.
qint32 clockSeed(int hour, int minute, int second);

// The samples named by the header of an observed values file, counted as
// the engine counts them (after the corner cell, up to and including the
// first empty field).
int observedSamples(const QByteArray& obs);

// Those samples' names as the engine takes them: the header's fields after
// the corner cell, each as it stands (blanks kept), the list ending with
// the first empty one.
QByteArrayList observedSampleNames(const QByteArray& obs);

struct PieceRange {
  int first = 1;  // first sample, from 1
  int count = 0;
  int last() const { return first + count - 1; }
  bool operator==(const PieceRange&) const = default;
};

// Consecutive pieces of at most `most` samples, as few as possible, their
// sizes differing by at most one (the larger ones first).
QList<PieceRange> splitSamples(int samples, int most = kMaxPieceSamples);

// The observed values file (or a code-1 E0/E1 file) cut to the samples of
// `range`: the header keeps its corner cell, every other line with a comma
// keeps its name and the piece's fields (empty ones where the line is
// short); lines without a comma stay as they are.
QByteArray samplesOf(const QByteArray& text, const PieceRange& range);

// The same cut for consecutive pieces of one text, in their order: each
// line is read once, from where the previous piece's fields ended, so
// cutting a file into all its pieces takes time in proportion to its size
// (the text is shared, not copied).
class SampleCutter {
 public:
  explicit SampleCutter(const QByteArray& text);
  // `range` begins at or after the end of the previous one.
  QByteArray next(const PieceRange& range);

 private:
  struct Row {
    qsizetype begin = 0;       // the line's first character
    qsizetype valuesFrom = 0;  // the first sample's field; -1: the line stays as it is
    qsizetype bodyEnd = 0;     // before the line end
    qsizetype end = 0;         // after the line end
    qsizetype cursor = 0;      // where field `field` begins (beyond bodyEnd: no more fields)
    int field = 0;             // from 0, the first sample's field
  };
  const QByteArray text_;
  QList<Row> rows_;
};

// An E0/E1 file's code (cell A1) as the engine reads it; 0 when it is none.
int standardisationCode(const QByteArray& text);

// The E0/E1 file for a piece: a code-1 file cut to its samples, codes 2 and
// 3 (and anything the engine will refuse) unchanged.
QByteArray standardisationOf(const QByteArray& text, const PieceRange& range);

// The metric specification with `seed` on line 16 instead of the value
// there; everything else unchanged.
QByteArray withSeed(const QByteArray& metspec, qint32 seed);

// Where a value the engine could not read stands in the user's workbook:
// `pieceLine` is the line of the piece's converted file, `token` the value
// as the engine shows it (without its quotes).  The column is found in that
// line and, for the per-sample files, moved by the piece's first sample.
// Empty when the value is not found.
QString workbookCell(const QByteArray& pieceFile, int pieceLine, const QString& token,
                     bool perSample, const PieceRange& range);

}  // namespace veltrasom
