// How the results workbook's sheets fall on paper: the paper size of the
// user's locale, and where the pages of a sheet too wide for one page
// break, so that no block of columns is cut in two.
#pragma once

#include <QList>
#include <QString>

namespace veltrasom {

enum class Paper { A4, Letter };

// The paper of a locale name as the environment gives it ("en_US.UTF-8",
// "fr_CA", "de_DE@euro", "C"): Letter where that territory's paper is
// Letter (the United States, Canada, Mexico, the Philippines and a part of
// Latin America), A4 everywhere else and for a name without a territory.
Paper paperOfLocale(const QString& name);
// The locale that decides the paper, from the environment: LC_ALL, then
// LC_PAPER, then LANG, the first that is set and not empty.
QString paperLocaleName();

// Width of the printable part of a landscape page of `paper`, in pixels
// of a sheet printed at `scalePercent` percent, with `sideMargins` inches
// left and right together.
double printableWidth(Paper paper, double sideMargins, int scalePercent);

enum class Orientation { Portrait, Landscape };
// The scale, in percent (at most 100), at which one page of `paper`
// holds a sheet `widthPixels` wide (as columnPixels measures) and
// `heightPoints` high, with `sideMargins` inches left and right together
// and `topBottomMargins` inches above and below together.
double onePageScale(Paper paper, Orientation orientation, double widthPixels, double heightPoints,
                    double sideMargins, double topBottomMargins);

// A column `chars` characters wide (a spreadsheet column width), in pixels
// as wide as the spreadsheet programs print it, in the widest font they
// may take for the workbook's own.
double columnPixels(double chars);

// Where to break the pages of a sheet, columns 1 onwards (column 0 is
// printed on every page): `widths` in pixels from column 0, `blockStarts`
// the first column of each block in increasing order, `pageWidth` the room
// of a page.  A page takes whole blocks while they fit beside column 0; a
// block wider than a page alone is broken where its own columns fill one.
// The result: the columns that begin a new page, in increasing order.
QList<int> blockPageBreaks(const QList<double>& widths, const QList<int>& blockStarts,
                           double pageWidth);

}  // namespace veltrasom
