// The names of metrics and samples as the user typed them and as the
// engine will hold them.
//
// The engine compares names byte by byte and holds each in
// mondrake::kNameLength bytes of UTF-8; the user sees letters.  So a letter
// typed as one code point or as a letter and a combining mark is one name
// to the user: every converted file is written in the composed form (NFC),
// in which the two are the same bytes.  A character that cannot be seen,
// or that looks like a plain blank, would make two names that look alike
// differ for the engine: such a name is refused, with the character shown
// by its code point.  A name longer than the engine holds would be cut,
// perhaps inside a letter: it is refused too.
#pragma once

#include <QByteArray>
#include <QString>

namespace veltrasom {

// UTF-8 text in the composed form; the same bytes when it is already in it
// (plain ASCII always is).
QByteArray composedText(const QByteArray& utf8);

// Names as the engine compares them once the converted file holds them
// composed: up to the engine's length, letter case of A to Z and trailing
// blanks aside.
bool sameName(const QString& a, const QString& b);

// What the engine cannot take in a sample or metric name: a line break, a
// double quote, a character that cannot be seen or looks like a blank, more
// bytes than the engine holds.  Empty when the name is fine.
QString nameProblem(const QString& name);
// The same for the name of a metric, which must hold no comma either: the
// engine reads the correlations' names at every comma.
QString metricNameProblem(const QString& name);

// The name as the user sees it: characters that cannot be seen left out,
// those that look like a blank as a plain blank.  Finds the row the user
// meant when the engine would find none.
QString visibleName(const QString& name);

}  // namespace veltrasom
