#include "frontend/results/results_xlsx.h"

#include "frontend/basics/c_numeric_locale.h"
#include "frontend/basics/cell_names.h"

#include "frontend/basics/class_palette.h"
#include "frontend/basics/files.h"
#include "frontend/results/print_layout.h"
#include "frontend/results/results_change.h"
#include "frontend/results/results_summary.h"
#include "frontend/results/results_tidy.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace veltrasom {

namespace {

static_assert(kClassCount == kStatusClasses);
constexpr const lxw_color_t* kClassColour = kClassPalette.classes;
constexpr lxw_color_t kNoClassColour = kClassPalette.unclassified;
constexpr lxw_color_t kMissingColour = kClassPalette.missing;

// Bars per chart: beyond this the sample names no longer fit beside the bars.
constexpr int kMaxBarsPerChart = 50;

struct Formats {
  lxw_format* heading = nullptr;
  lxw_format* headingWrapped = nullptr;
  lxw_format* percent = nullptr;
  lxw_format* value = nullptr;
  lxw_format* points = nullptr;
  lxw_format* missing = nullptr;
  lxw_format* noClass = nullptr;
  lxw_format* cls[kClassCount] = {};
  lxw_format* note = nullptr;
  lxw_format* noteWrapped = nullptr;
  lxw_format* title = nullptr;
  lxw_format* lineWrapped = nullptr;
  lxw_format* left = nullptr;

  explicit Formats(lxw_workbook* wb) {
    heading = workbook_add_format(wb);
    format_set_bold(heading);
    headingWrapped = workbook_add_format(wb);
    format_set_bold(headingWrapped);
    format_set_text_wrap(headingWrapped);
    format_set_align(headingWrapped, LXW_ALIGN_CENTER);
    format_set_align(headingWrapped, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(headingWrapped, LXW_BORDER_THIN);
    percent = workbook_add_format(wb);
    format_set_num_format(percent, "0.0");
    value = workbook_add_format(wb);
    format_set_num_format(value, "0.000");
    points = workbook_add_format(wb);
    format_set_num_format(points, "0.00");
    missing = workbook_add_format(wb);
    format_set_bg_color(missing, kMissingColour);
    noClass = workbook_add_format(wb);
    format_set_bg_color(noClass, kNoClassColour);
    format_set_align(noClass, LXW_ALIGN_CENTER);
    for (int k = 0; k < kClassCount; ++k) {
      cls[k] = workbook_add_format(wb);
      format_set_bg_color(cls[k], kClassColour[k]);
      format_set_align(cls[k], LXW_ALIGN_CENTER);
      // White on the dark fills, black on the light ones.
      if (k == 0 || k == 4) format_set_font_color(cls[k], LXW_COLOR_WHITE);
    }
    note = workbook_add_format(wb);
    format_set_italic(note);
    noteWrapped = workbook_add_format(wb);
    format_set_italic(noteWrapped);
    format_set_text_wrap(noteWrapped);
    format_set_align(noteWrapped, LXW_ALIGN_VERTICAL_TOP);
    title = workbook_add_format(wb);
    format_set_bold(title);
    format_set_font_size(title, 13);
    lineWrapped = workbook_add_format(wb);
    format_set_text_wrap(lineWrapped);
    format_set_align(lineWrapped, LXW_ALIGN_VERTICAL_TOP);
    left = workbook_add_format(wb);
    format_set_align(left, LXW_ALIGN_LEFT);
  }
  lxw_format* forClass(int c) const { return c >= 1 && c <= kClassCount ? cls[c - 1] : noClass; }
};

// Shown width of a cell, in characters.
qsizetype shownWidth(const Cell& cell, int decimals) {
  if (cell.kind == Cell::Kind::Text) return cell.text.size();
  if (cell.kind == Cell::Kind::Number) return QString::number(cell.number, 'f', decimals).size();
  return 0;
}

lxw_error writeText(lxw_worksheet* ws, int r, int c, const QString& text, lxw_format* f) {
  const QByteArray utf8 = text.toUtf8();
  return worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                utf8.constData(), f);
}

// Printing: landscape on the paper of the user's locale, narrow margins,
// the file name, the sheet and the page number in the footer; `repeatRows`
// rows from `firstRepeatedRow` and `repeatColumns` columns on every page.
// A sheet of at most kReadableWidth characters is fitted to the page width
// (the spreadsheet program then prints it at 60 % or more); a wider one is
// printed at kWideScale percent over as many pages across as it needs, its
// first columns repeated on each.
constexpr double kPageWidthChars = 140;  // landscape A4 or Letter at 100 %
constexpr double kReadableWidth = kPageWidthChars / 0.6;
constexpr int kWideScale = 60;
constexpr double kSideMargins = 0.4 + 0.4;  // inches
// The spreadsheet programs measure columns a little differently: a page
// is filled to this part of its width, so that none breaks a page early.
constexpr double kPageFill = 0.94;

// The paper codes of the workbook's page setup.
constexpr uint8_t kLetterPaper = 1, kA4Paper = 9;

Paper workbookPaper() { return paperOfLocale(paperLocaleName()); }

// The room of a page of a sheet printed at kWideScale, in pixels.
double widePageWidth() {
  return printableWidth(workbookPaper(), kSideMargins, kWideScale) * kPageFill;
}

bool fittedToPage(double widthChars) { return widthChars <= kReadableWidth; }

lxw_error setUpPrinting(lxw_worksheet* ws, double widthChars, int firstRepeatedRow, int repeatRows,
                        int repeatColumns) {
  worksheet_set_landscape(ws);
  worksheet_set_paper(ws, workbookPaper() == Paper::Letter ? kLetterPaper : kA4Paper);
  worksheet_set_margins(ws, 0.4, 0.4, 0.6, 0.6);
  if (fittedToPage(widthChars)) {
    worksheet_fit_to_pages(ws, 1, 0);
  } else {
    worksheet_set_print_scale(ws, kWideScale);
  }
  lxw_error failed = worksheet_set_footer(ws, "&L&F&C&A&RPage &P of &N");
  if (!failed && repeatRows > 0)
    failed = worksheet_repeat_rows(ws, static_cast<lxw_row_t>(firstRepeatedRow),
                                   static_cast<lxw_row_t>(firstRepeatedRow + repeatRows - 1));
  if (!failed && repeatColumns > 0)
    failed = worksheet_repeat_columns(ws, 0, static_cast<lxw_col_t>(repeatColumns - 1));
  return failed;
}

// Breaks the pages of a sheet printed at kWideScale at the borders of its
// blocks of columns: `widths` in characters from column 0 (on every page).
lxw_error breakPagesAtBlocks(lxw_worksheet* ws, const QList<double>& widths,
                             const QList<int>& blockStarts, QList<int>* breaksOut = nullptr) {
  QList<double> pixels;
  for (double w : widths) pixels << columnPixels(w);
  const QList<int> breaks = blockPageBreaks(pixels, blockStarts, widePageWidth());
  if (breaksOut) *breaksOut = breaks;
  if (breaks.isEmpty()) return LXW_NO_ERROR;
  std::vector<lxw_col_t> cols;
  // The spreadsheet programs hold at most 1023 breaks; the pages beyond
  // them break where the page is full.
  for (int b : breaks)
    if (cols.size() < 1023) cols.push_back(static_cast<lxw_col_t>(b));
  cols.push_back(0);
  return worksheet_set_v_pagebreaks(ws, cols.data());
}

// The names of the analysis's files in the page header, short:
// "Metric specification: m.xlsx   Observed: o.xlsx ...", the names that the
// Results sheet's first rows give beside their labels.  Where they do not
// fit in a header: the input files alone, then without their folders.
// Empty when even these do not fit.
QString fileNamesHeader(const QList<std::pair<QString, QString>>& labelled) {
  static const std::pair<const char*, const char*> kShort[] = {
      {"Metric Specification", "Metric specification"},
      {"Observed", "Observed"},
      {"EZERO", "E0"},
      {"EONE", "E1"},
      {"Metric sampling Correlations", "Correlations"},
      {"Results Output", "Results"},
      {"Log Output", "Log"}};
  // Excel's limit of a header's text, its codes included.
  constexpr qsizetype kHeaderMax = 255;
  for (const auto& [all, folders] : {std::pair(true, true), std::pair(false, true),
                                     std::pair(true, false), std::pair(false, false)}) {
    QStringList items;
    for (const auto& [label, name] : labelled) {
      QString shown = label.trimmed();
      if (shown.endsWith(QLatin1Char(':'))) shown.chop(1);
      shown = shown.trimmed();
      if (shown.endsWith(QLatin1String(" file"))) shown.chop(5);
      bool output = false;
      for (const auto& [prefix, brief] : kShort) {
        if (!shown.startsWith(QLatin1String(prefix))) continue;
        output = QLatin1String(prefix).endsWith(QLatin1String("Output"));
        shown = QLatin1String(brief);
        break;
      }
      if (output && !all) continue;
      QString text = shown + QStringLiteral(": ") +
                     (folders ? name.trimmed() : QFileInfo(name.trimmed()).fileName());
      items << text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    }
    const QString header = QStringLiteral("&L&8") + items.join(QStringLiteral("    "));
    if (header.toUtf8().size() <= kHeaderMax) return header;
  }
  return {};
}

// The fields of a row from column c on, as one text: a file name with a
// comma stands in two cells.
QString fieldsFrom(const QList<Cell>& row, qsizetype c) {
  QStringList fields;
  for (; c < row.size(); ++c) fields << row[c].text;
  return fields.join(QLatin1Char(','));
}

// A level's observed class as the Results sheet writes it ("good",
// "mod*"), in its class's colour; an empty grey cell without one.
lxw_error writeObserved(lxw_worksheet* ws, int r, int c, const LevelSummary& s, const Formats& f) {
  if (s.observed.isEmpty())
    return worksheet_write_blank(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                 f.missing);
  const StatusLabel label = statusLabel(Cell::fromField(s.observed));
  return writeText(ws, r, c, s.observed, label.isLabel ? f.forClass(label.cls) : nullptr);
}

// A level's most probable class by name, in its colour.
lxw_error writeMostProbable(lxw_worksheet* ws, int r, int c, const LevelSummary& s,
                            const Formats& f) {
  return s.mostProbable ? writeText(ws, r, c, className(s.mostProbable), f.forClass(s.mostProbable))
                        : worksheet_write_blank(ws, static_cast<lxw_row_t>(r),
                                                static_cast<lxw_col_t>(c), f.missing);
}

// A figure, or an empty grey cell without one.
lxw_error writeFigure(lxw_worksheet* ws, int r, int c, const std::optional<double>& figure,
                      lxw_format* format, const Formats& f) {
  const auto rr = static_cast<lxw_row_t>(r);
  const auto cc = static_cast<lxw_col_t>(c);
  return figure ? worksheet_write_number(ws, rr, cc, *figure, format)
                : worksheet_write_blank(ws, rr, cc, f.missing);
}

// The height of a row that holds `text` wrapped across `widthChars`
// characters, in points: 15 a line.
double wrappedRowHeight(const QString& text, double widthChars) {
  const double lines = std::ceil(static_cast<double>(text.size()) / (widthChars * 0.9));
  return 15.0 * std::max(1.0, lines);
}

// The Results sheet a row at a time, as the results file holds them: the
// widths of the columns are known, and set, after the last row.
class ResultsSheet {
 public:
  ResultsSheet(lxw_worksheet* ws, const ResultsLayout& headings, const Formats& f)
      : ws_(ws), layout_(headings), f_(f) {}

  lxw_error add(int r, const QList<Cell>& row) {
    lxw_error failed = LXW_NO_ERROR;
    const int firstData = layout_.found() ? layout_.headingRow + 3 : kNoData;
    const bool data = r >= firstData;
    const bool headings = layout_.found() && r >= layout_.headingRow && r < firstData;
    if (widths_.size() < row.size()) widths_.resize(row.size(), 0);
    first_.add(row);
    // The names of the files above the heading rows, beside their labels.
    if ((!layout_.found() || r < layout_.headingRow) && row.size() >= 2 &&
        row[0].kind == Cell::Kind::Text && row[1].kind != Cell::Kind::Empty)
      fileNames_ << std::pair(row[0].text, fieldsFrom(row, 1));
    if (layout_.found() && r == layout_.headingRow + 1)
      for (qsizetype c = 0; c < row.size(); ++c)
        if (row[c].kind != Cell::Kind::Empty) nameColumns_ << static_cast<int>(c);
    lastColumn_ = std::max(lastColumn_, static_cast<int>(row.size()) - 1);
    for (qsizetype c = 0; c < row.size() && !failed; ++c) {
      const Cell& cell = row[c];
      const auto rr = static_cast<lxw_row_t>(r);
      const auto cc = static_cast<lxw_col_t>(c);
      const bool pct = c < layout_.percentColumns.size() && layout_.percentColumns[c];
      if (data || r == layout_.headingRow + 2)
        widths_[c] = std::max(widths_[c], shownWidth(cell, pct ? 1 : 3));
      // Sample and metric names stay as written: "0012" or "1E5" is a
      // name, not a number.
      const bool name = headings || (data && c == 0);
      if (cell.kind == Cell::Kind::Number && name) {
        failed = writeText(ws_, r, static_cast<int>(c), cell.text, headings ? f_.heading : nullptr);
      } else if (cell.kind == Cell::Kind::Number) {
        if (data && isMissingValue(cell)) {
          // Shown as an empty grey cell: a -9 that a sum would count is wrong.
          failed = worksheet_write_blank(ws_, rr, cc, f_.missing);
        } else {
          failed = worksheet_write_number(ws_, rr, cc, cell.number,
                                          data ? (pct ? f_.percent : f_.value) : nullptr);
        }
      } else if (cell.kind == Cell::Kind::Text) {
        lxw_format* format = headings ? f_.heading : nullptr;
        if (data) {
          const StatusLabel label = statusLabel(cell);
          if (label.isLabel) format = f_.forClass(label.cls);
        }
        failed = writeText(ws_, r, static_cast<int>(c), cell.text, format);
      }
    }
    return failed;
  }

  // After the last of `rows` rows.
  lxw_error finish(int rows) {
    const int firstData = layout_.found() ? layout_.headingRow + 3 : rows;
    double totalWidth = first_.width();
    QList<double> widths{totalWidth};
    lxw_error failed = worksheet_set_column(ws_, 0, 0, totalWidth, nullptr);
    for (int c = 1; c < widths_.size() && !failed; ++c) {
      const double width = std::clamp(static_cast<double>(widths_[c]) + 2.0, 3.0, 60.0);
      totalWidth += width;
      widths << width;
      failed = worksheet_set_column(ws_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                    width, nullptr);
    }
    if (layout_.found()) worksheet_freeze_panes(ws_, static_cast<lxw_row_t>(firstData), 1);
    // The rows of level names and column names, and the identifiers.
    if (!failed)
      failed = setUpPrinting(ws_, totalWidth, layout_.found() ? layout_.headingRow : 0,
                             layout_.found() ? 3 : 0, 1);
    if (failed || !layout_.found() || rows <= firstData) return failed;
    // Each level's block on one page, with the level names and the
    // identifiers repeated on each.
    if (!fittedToPage(totalWidth)) failed = breakPagesAtBlocks(ws_, widths, blockStarts());
    // The labels of the file names in column A would stand on every page
    // without the names beside them: the pages begin at the heading rows,
    // and the names go to the page header.
    const QString header = fileNamesHeader(fileNames_);
    if (!failed && !header.isEmpty()) {
      failed = worksheet_set_header(ws_, header.toUtf8().constData());
      if (!failed)
        failed = worksheet_print_area(ws_, static_cast<lxw_row_t>(layout_.headingRow), 0,
                                      static_cast<lxw_row_t>(rows - 1),
                                      static_cast<lxw_col_t>(std::max(lastColumn_, 0)));
    }
    return failed;
  }

 private:
  // Without heading rows no row is a data row.
  static constexpr int kNoData = std::numeric_limits<int>::max();

  // The first column of each level's block: a metric's or an index's
  // begins at its Observed column, the overall status and a group at the
  // column of its name (its status column, or the one before it).
  QList<int> blockStarts() const {
    QList<int> starts;
    for (const ResultsLevel& level : layout_.levels) {
      int c = level.statusColumn;
      if (level.kind == ResultsLevel::Kind::Slot)
        c -= 7;
      else if (!nameColumns_.contains(c) && nameColumns_.contains(c - 1))
        c -= 1;
      starts << c;
    }
    return starts;
  }
  lxw_worksheet* ws_;
  const ResultsLayout& layout_;
  const Formats& f_;
  QList<qsizetype> widths_;
  FirstColumnWidth first_;
  QList<std::pair<QString, QString>> fileNames_;
  QSet<int> nameColumns_;
  int lastColumn_ = 0;
};

// The Summary sheet a sample at a time: its heading rows before the first
// sample, its notes and its columns after the last.  A row of the sheet is
// written whole before the next (the workbook holds one row of a sheet at a
// time).
class SummarySheet {
 public:
  // `simulations` per sample, 0 when not known.
  SummarySheet(lxw_worksheet* ws, const ResultsLayout& headings, const Formats& f, int simulations)
      : ws_(ws), layout_(headings), f_(f), simulations_(simulations) {}

  // The sample's row of the results.
  lxw_error add(const QList<Cell>& row) {
    lxw_error failed = samples_ == 0 ? writeHeadings() : LXW_NO_ERROR;
    const int r = 2 + samples_++;
    const Cell id = row.isEmpty() ? Cell{} : row.first();
    idWidth_ = std::max(idWidth_, shownWidth(id, 0));
    if (!failed && id.kind != Cell::Kind::Empty) failed = writeText(ws_, r, 0, id.text, nullptr);
    for (int l = 0; l < layout_.levels.size() && !failed; ++l) {
      const LevelSummary s = summariseLevel(row, layout_.levels[l].statusColumn);
      const int c = 1 + l * kBlock;
      failed = writeObserved(ws_, r, c, s, f_);
      if (!failed) failed = writeMostProbable(ws_, r, c + 1, s, f_);
      const std::optional<double> figures[] = {s.goodOrBetter,
                                               standardErrorPoints(s.goodOrBetter, simulations_),
                                               s.moderateOrWorse, s.risk};
      for (int k = 0; k < 4 && !failed; ++k)
        failed = writeFigure(ws_, r, c + 2 + k, figures[k], k == 1 ? f_.points : f_.percent, f_);
    }
    return failed;
  }

  // After the last sample.
  lxw_error finish() {
    lxw_error failed = LXW_NO_ERROR;
    if (samples_ == 0) {
      failed = writeText(ws_, 0, 0, QStringLiteral("The results hold no samples."), nullptr);
      if (!failed) failed = setUpPrinting(ws_, 0, 0, 0, 0);
      return failed;
    }
    // The columns: the identifiers, then each level's block.
    QList<double> widths{static_cast<double>(std::min<qsizetype>(idWidth_, 50)) + 2};
    QList<int> blockStarts;
    for (int l = 0; l < layout_.levels.size(); ++l) {
      blockStarts << 1 + l * kBlock;
      for (double w : kWidths) widths << w;
    }
    double width = 0;
    for (double w : widths) width += w;
    for (int c = 0; c < widths.size() && !failed; ++c)
      failed = worksheet_set_column(ws_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                    widths[c], nullptr);
    worksheet_freeze_panes(ws_, 2, 1);
    if (!failed) failed = setUpPrinting(ws_, width, 0, 2, 1);
    // Each level's block on one page, with the identifiers and the level
    // names repeated on each.
    QList<int> breaks;
    if (!failed && !fittedToPage(width))
      failed = breakPagesAtBlocks(ws_, widths, blockStarts, &breaks);

    // Each note wrapped across the first page's columns.
    const int notesRow = 2 + samples_ + 1;
    if (!failed)
      failed =
          worksheet_write_string(ws_, static_cast<lxw_row_t>(notesRow), 0, "Notes", f_.heading);
    const int lastColumn =
        (breaks.isEmpty() ? static_cast<int>(widths.size()) : breaks.first()) - 1;
    double noteWidth = 0;
    for (int c = 0; c <= lastColumn; ++c) noteWidth += widths[c];
    const QStringList notes = summaryNotes();
    for (int n = 0; n < notes.size() && !failed; ++n) {
      const auto r = static_cast<lxw_row_t>(notesRow + 1 + n);
      const QByteArray text = notes[n].toUtf8();
      failed = lastColumn > 0
                   ? worksheet_merge_range(ws_, r, 0, r, static_cast<lxw_col_t>(lastColumn),
                                           text.constData(), f_.noteWrapped)
                   : writeText(ws_, static_cast<int>(r), 0, notes[n], f_.noteWrapped);
      const double lines = std::ceil(static_cast<double>(notes[n].size()) / (noteWidth * 0.9));
      if (!failed) failed = worksheet_set_row(ws_, r, 15.0 * std::max(1.0, lines), nullptr);
    }
    return failed;
  }

 private:
  // Columns per level, and their widths: narrow, their headings wrapped,
  // so that a page holds two levels.
  static constexpr int kBlock = 6;
  static constexpr double kWidths[kBlock] = {10, 10, 10, 10, 11, 15};

  static QStringList columnNames() {
    return {
        QStringLiteral("Observed class"),         QStringLiteral("Most probable class"),
        QStringLiteral("P(good or better) %"),    QStringLiteral("SE of P(good or better), points"),
        QStringLiteral("P(moderate or worse) %"), QStringLiteral("Risk of misclassification %")};
  }

  QStringList summaryNotes() const {
    return {
        QStringLiteral(
            "Each block of six columns is one level: the overall status, each reported group, "
            "then each reported metric and index. Percentages are the percentages of simulations "
            "in each class, as in the Results sheet."),
        QStringLiteral(
            "Observed class: the class of the observed value, as in the Results sheet. A star "
            "marks a class formed although a contributing metric was missing; none* means not "
            "calculated; ---- means no members."),
        QStringLiteral(
            "Most probable class: the class with the largest percentage of simulations; equal "
            "percentages go to the better class."),
        // One note with the next, so that the sheet is no longer than the
        // Results sheet, whose rows the limits of the formats are checked
        // against.
        QStringLiteral(
            "P(good or better) %: %high + %good, the confidence that the sample is of good status "
            "or better. ") +
            standardErrorNote(),
        QStringLiteral(
            "P(moderate or worse) %: %moderate + %poor + %bad, the confidence that the sample is "
            "worse than good. The percentages are rounded to one decimal, so the two may not add "
            "to exactly 100; neither is shown above 100."),
        QStringLiteral(
            "Risk of misclassification %: 100 - the percentage of simulations in the observed "
            "class, the chance that the true class differs from the observed one."),
        QStringLiteral("Empty grey cells: no value (not calculated, or missing in the results)."),
    };
  }

  // The two heading rows: the levels' names over their blocks, then the
  // blocks' column names.  The identifier's heading spans both rows; its
  // merge goes last in row 1, as it reaches into row 2.
  lxw_error writeHeadings() {
    const QStringList columns = columnNames();
    lxw_error failed = LXW_NO_ERROR;
    for (int l = 0; l < layout_.levels.size() && !failed; ++l) {
      const auto first = static_cast<lxw_col_t>(1 + l * kBlock);
      const QByteArray name = layout_.levels[l].name.toUtf8();
      failed = worksheet_merge_range(ws_, 0, first, 0, first + kBlock - 1, name.constData(),
                                     f_.headingWrapped);
    }
    if (!failed)
      failed =
          worksheet_merge_range(ws_, 0, 0, 1, 0, "Site/Waterbody Identifier", f_.headingWrapped);
    for (int l = 0; l < layout_.levels.size() && !failed; ++l) {
      const auto first = static_cast<lxw_col_t>(1 + l * kBlock);
      for (int k = 0; k < kBlock && !failed; ++k)
        failed = writeText(ws_, 1, static_cast<int>(first) + k, columns[k], f_.headingWrapped);
    }
    if (!failed) failed = worksheet_set_row(ws_, 1, 60, nullptr);
    return failed;
  }

  QString standardErrorNote() const {
    const QString what = QStringLiteral(
        "SE of P(good or better), points: the standard error of P(good or better) that comes "
        "from running a limited number N of simulations, sqrt(p(1 - p)/N) for the probability p, "
        "in percentage points");
    if (simulations_ <= 0)
      return what + QStringLiteral(
                        ". The log of the run, which gives N, was not found: the column is empty.");
    return what +
           QStringLiteral(
               ", with N = %1 simulations per sample. P(good or better) is within about two of "
               "these of what endless simulations would give; four times the simulations halve "
               "it. It is 0 where no simulation, or every one, was good or better.")
               .arg(simulations_);
  }

  lxw_worksheet* ws_;
  const ResultsLayout& layout_;
  const Formats& f_;
  int simulations_ = 0;
  int samples_ = 0;
  qsizetype idWidth_ = 16;
};

// The names of the input workbooks, without their folders, for a line of
// the Overview; "not known" without them.
QString inputNamesText(const RunFacts& run) {
  QStringList names;
  for (const InputFile& input : run.inputs) names << QFileInfo(input.path).fileName();
  return names.isEmpty() ? QStringLiteral("not known") : names.join(QStringLiteral(", "));
}

// The Overview's line of the run: "Run ended 2026-12-13 16:50:00 +01:00;
// seed 4711; 10000 simulations per sample; veltrasom 1.1.0".
QString runLine(const RunFacts& run) {
  const QString ended = runTimeText(run.ended);
  QStringList parts;
  parts << (ended.isEmpty() ? QStringLiteral("Run end not known")
                            : QStringLiteral("Run ended %1").arg(ended));
  parts << (run.seed ? QStringLiteral("seed %1").arg(*run.seed) : QStringLiteral("seed not known"));
  if (run.seed && run.seedAsked && *run.seedAsked == -1) parts.last() += QStringLiteral(" (clock)");
  parts << (run.simulations > 0 ? QStringLiteral("%1 simulations per sample").arg(run.simulations)
                                : QStringLiteral("simulations not known"));
  parts << QStringLiteral("veltrasom %1").arg(run.version);
  return parts.join(QStringLiteral("; "));
}

// The Overview sheet a sample at a time: the overall level of each, for
// one printed page.  Its lines of the run and the heading row before the
// first sample, its notes and its print setup after the last.
class OverviewSheet {
 public:
  OverviewSheet(lxw_worksheet* ws, const ResultsLayout& headings, const Formats& f,
                const RunFacts& run)
      : ws_(ws), layout_(headings), f_(f), run_(run) {}

  lxw_error add(const QList<Cell>& row) {
    lxw_error failed = samples_ == 0 ? writeHeadings() : LXW_NO_ERROR;
    const int r = kFirstSample + samples_++;
    const Cell id = row.isEmpty() ? Cell{} : row.first();
    idWidth_ = std::max(idWidth_, shownWidth(id, 0));
    if (!failed && id.kind != Cell::Kind::Empty) failed = writeText(ws_, r, 0, id.text, nullptr);
    if (layout_.levels.isEmpty()) return failed;
    const LevelSummary s = summariseLevel(row, layout_.levels.first().statusColumn);
    if (!failed) failed = writeObserved(ws_, r, 1, s, f_);
    if (!failed) failed = writeMostProbable(ws_, r, 2, s, f_);
    if (!failed) failed = writeFigure(ws_, r, 3, s.goodOrBetter, f_.percent, f_);
    if (!failed) failed = writeFigure(ws_, r, 4, s.risk, f_.percent, f_);
    return failed;
  }

  lxw_error finish() {
    lxw_error failed = samples_ == 0 ? writeHeadings() : LXW_NO_ERROR;
    if (samples_ == 0 && !failed)
      failed =
          writeText(ws_, kFirstSample, 0, QStringLiteral("The results hold no samples."), nullptr);
    const double idWidth = static_cast<double>(std::clamp<qsizetype>(idWidth_, 12, 50)) + 2;
    double width = idWidth;
    for (double w : kWidths) width += w;
    const int notesRow = kFirstSample + std::max(samples_, 1) + 1;
    double height = heightAbove_ + 15.0 * (std::max(samples_, 1) + 1);
    const QStringList notes = overviewNotes();
    for (int n = 0; n < notes.size() && !failed; ++n) {
      const auto r = static_cast<lxw_row_t>(notesRow + n);
      const QByteArray text = notes[n].toUtf8();
      failed = worksheet_merge_range(ws_, r, 0, r, kColumns - 1, text.constData(), f_.noteWrapped);
      const double rowHeight = wrappedRowHeight(notes[n], width);
      height += rowHeight;
      if (!failed) failed = worksheet_set_row(ws_, r, rowHeight, nullptr);
    }
    if (!failed) failed = worksheet_set_column(ws_, 0, 0, idWidth, nullptr);
    for (int c = 1; c < kColumns && !failed; ++c)
      failed = worksheet_set_column(ws_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                    kWidths[c - 1], nullptr);
    if (!failed) failed = setUpPrinting(idWidth, height);
    return failed;
  }

 private:
  static constexpr int kColumns = 5;
  static constexpr double kWidths[kColumns - 1] = {11, 11, 11, 15};
  static constexpr int kHeadingRow = 4;
  static constexpr int kFirstSample = kHeadingRow + 1;
  // The widths of the lines of the run before the first sample's name is
  // known: the narrowest the sheet is.
  static constexpr double kNarrowest = 14 + 11 + 11 + 11 + 15;
  // The workbook's type, in points, and the smallest it may print at.
  static constexpr double kTypePoints = 11, kSmallestPoints = 9;

  lxw_error writeHeadings() {
    const QString lines[] = {
        runLine(run_),
        QStringLiteral("Input workbooks: %1 (their folders and SHA-256 in the Run sheet)")
            .arg(inputNamesText(run_))};
    lxw_error failed =
        writeText(ws_, 0, 0, QStringLiteral("Overall status of each sample"), f_.title);
    if (!failed) failed = worksheet_set_row(ws_, 0, 20, nullptr);
    heightAbove_ = 20;
    for (int k = 0; k < 2 && !failed; ++k) {
      const auto r = static_cast<lxw_row_t>(1 + k);
      const QByteArray text = lines[k].toUtf8();
      failed = worksheet_merge_range(ws_, r, 0, r, kColumns - 1, text.constData(), f_.lineWrapped);
      const double rowHeight = wrappedRowHeight(lines[k], kNarrowest);
      heightAbove_ += rowHeight;
      if (!failed) failed = worksheet_set_row(ws_, r, rowHeight, nullptr);
    }
    heightAbove_ += 15;  // the empty row
    static const char* const kHeadings[kColumns] = {"Site/Waterbody Identifier", "Observed class",
                                                    "Most probable class", "P(good or better) %",
                                                    "Risk of misclassification %"};
    for (int c = 0; c < kColumns && !failed; ++c)
      failed = worksheet_write_string(ws_, kHeadingRow, static_cast<lxw_col_t>(c), kHeadings[c],
                                      f_.headingWrapped);
    if (!failed) failed = worksheet_set_row(ws_, kHeadingRow, 45, nullptr);
    heightAbove_ += 45;
    return failed;
  }

  QStringList overviewNotes() const {
    return {
        QStringLiteral(
            "The overall status of each sample, as in the Summary sheet, which has every level. "
            "Observed class: as in the Results sheet; a star marks a class formed although a "
            "contributing metric was missing. Most probable class: the class with the largest "
            "percentage of simulations."),
        QStringLiteral(
            "P(good or better) %: %high + %good. Risk of misclassification %: 100 - the "
            "percentage of simulations in the observed class. Empty grey cells: no value."),
    };
  }

  // Upright or across, whichever prints the sheet larger on one page;
  // when even that makes the type smaller than kSmallestPoints, upright,
  // one page wide, the headings on every page.
  lxw_error setUpPrinting(double idWidth, double heightPoints) {
    const Paper paper = workbookPaper();
    double widthPixels = columnPixels(idWidth);
    for (double w : kWidths) widthPixels += columnPixels(w);
    constexpr double kSides = 0.4 + 0.4, kTopBottom = 0.6 + 0.6;
    const double upright =
        onePageScale(paper, Orientation::Portrait, widthPixels, heightPoints, kSides, kTopBottom);
    const double across =
        onePageScale(paper, Orientation::Landscape, widthPixels, heightPoints, kSides, kTopBottom);
    const double scale = std::max(upright, across);
    const bool onePage = kTypePoints * scale / 100.0 >= kSmallestPoints;
    if (onePage && across > upright)
      worksheet_set_landscape(ws_);
    else
      worksheet_set_portrait(ws_);
    worksheet_set_paper(ws_, paper == Paper::Letter ? kLetterPaper : kA4Paper);
    worksheet_set_margins(ws_, 0.4, 0.4, 0.6, 0.6);
    worksheet_fit_to_pages(ws_, 1, onePage ? 1 : 0);
    lxw_error failed = worksheet_set_footer(ws_, "&L&F&C&A&RPage &P of &N");
    if (!failed && !onePage) failed = worksheet_repeat_rows(ws_, kHeadingRow, kHeadingRow);
    return failed;
  }

  lxw_worksheet* ws_;
  const ResultsLayout& layout_;
  const Formats& f_;
  const RunFacts& run_;
  int samples_ = 0;
  qsizetype idWidth_ = 0;
  double heightAbove_ = 0;  // points, of the rows above the first sample
};

// The Run sheet: the run's facts, one a row, then its input workbooks,
// one a row; a fact not known is an empty cell.
lxw_error writeRunSheet(lxw_worksheet* ws, const RunFacts& run, int samples, const Formats& f) {
  using Value = std::variant<std::monostate, QString, qint64>;
  auto text = [](const QString& t) { return t.isEmpty() ? Value{} : Value{t}; };
  auto number = [](std::optional<qint64> n) { return n ? Value{*n} : Value{}; };
  auto positive = [](qint64 n) { return n > 0 ? Value{n} : Value{}; };
  const std::pair<const char*, Value> facts[] = {
      {"Run ended", text(runTimeText(run.ended))},
      {"Program version", text(run.version)},
      {"Seed", number(run.seed)},
      {"Seed in the metric specification", number(run.seedAsked)},
      {"Simulations per sample", positive(run.simulations)},
      {"Samples", Value{qint64{samples}}},
      {"Samples in rows",
       run.samplesInRows ? Value{QString::fromLatin1(*run.samplesInRows ? "yes" : "no")} : Value{}},
      {"Engine", text(QDir::toNativeSeparators(run.engine))},
      {"Pieces", positive(run.pieces)},
      {"Jobs", positive(run.jobs)},
      {"Working directory", text(QDir::toNativeSeparators(run.workingDirectory))},
      {"Log file", text(QDir::toNativeSeparators(run.logFile))},
  };
  lxw_error failed = worksheet_write_string(ws, 0, 0, "Name", f.heading);
  if (!failed) failed = worksheet_write_string(ws, 0, 1, "Value", f.heading);
  int r = 1;
  for (const auto& [name, value] : facts) {
    if (failed) break;
    const auto rr = static_cast<lxw_row_t>(r);
    failed = worksheet_write_string(ws, rr, 0, name, nullptr);
    if (!failed && std::holds_alternative<QString>(value))
      failed = writeText(ws, r, 1, std::get<QString>(value), nullptr);
    // A number among texts in the column: aligned as they are.
    if (!failed && std::holds_alternative<qint64>(value))
      failed =
          worksheet_write_number(ws, rr, 1, static_cast<double>(std::get<qint64>(value)), f.left);
    ++r;
  }
  // An empty row between the two tables.
  const int inputsRow = r + 1;
  const char* const headings[] = {"Role", "File", "SHA-256"};
  for (int c = 0; c < 3 && !failed; ++c)
    failed = worksheet_write_string(ws, static_cast<lxw_row_t>(inputsRow),
                                    static_cast<lxw_col_t>(c), headings[c], f.heading);
  for (int i = 0; i < run.inputs.size() && !failed; ++i) {
    const InputFile& input = run.inputs[i];
    const int ir = inputsRow + 1 + i;
    const QString cells[] = {input.role, QDir::toNativeSeparators(input.path), input.sha256};
    for (int c = 0; c < 3 && !failed; ++c)
      if (!cells[c].isEmpty()) failed = writeText(ws, ir, c, cells[c], nullptr);
  }
  constexpr double kWidths[] = {32, 70, 66};
  double width = 0;
  for (int c = 0; c < 3 && !failed; ++c) {
    width += kWidths[c];
    failed = worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                  kWidths[c], nullptr);
  }
  if (!failed) failed = setUpPrinting(ws, width, 0, 0, 0);
  return failed;
}

lxw_error writeChartSheet(lxw_workbook* wb, lxw_worksheet* ws, const ResultsLayout& layout) {
  // The charts are 960 pixels wide: one page wide.
  lxw_error printing = setUpPrinting(ws, 0, 0, 0, 0);
  if (printing) return printing;
  if (!layout.found() || layout.sampleRows.isEmpty() || layout.levels.isEmpty())
    return writeText(ws, 0, 0, QStringLiteral("The results hold no samples."), nullptr);
  const int samples = static_cast<int>(layout.sampleRows.size());
  const int charts = (samples + kMaxBarsPerChart - 1) / kMaxBarsPerChart;
  const int perChart = (samples + charts - 1) / charts;  // charts of even size
  const int overall = layout.levels.first().statusColumn;
  int row = 1;
  lxw_error failed = writeText(ws, 0, 0,
                               QStringLiteral("Overall status: percentage of simulations in each "
                                              "class, per sample, in the order of the "
                                              "Results sheet."),
                               nullptr);
  for (int first = 0; first < samples && !failed; first += perChart) {
    const int last = std::min(samples, first + perChart) - 1;
    auto range = [&](int column) {
      const QString col = columnLetters(column + 1);
      return QStringLiteral("=Results!$%1$%2:$%1$%3")
          .arg(col)
          .arg(layout.sampleRows[first] + 1)
          .arg(layout.sampleRows[last] + 1);
    };
    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_BAR_STACKED_PERCENT);
    const QByteArray categories = range(0).toUtf8();
    for (int k = 0; k < kClassCount; ++k) {
      const QByteArray values = range(overall + 1 + k).toUtf8();
      lxw_chart_series* series =
          chart_add_series(chart, categories.constData(), values.constData());
      // The sample names are texts.  The workbook, written a row at a time,
      // no longer holds the cells to see it, nor to keep a copy of the
      // values in the chart: the spreadsheet program reads them from the
      // Results sheet.
      series->categories->has_string_cache = LXW_TRUE;
      // The class's name from its heading in the Results sheet ("%high"):
      // a name given as text does not survive the copy as .xls.
      chart_series_set_name_range(series, "Results", static_cast<lxw_row_t>(layout.headingRow + 2),
                                  static_cast<lxw_col_t>(overall + 1 + k));
      lxw_chart_fill fill = {};
      fill.color = kClassColour[k];
      chart_series_set_fill(series, &fill);
      lxw_chart_line border = {};
      border.none = LXW_TRUE;
      chart_series_set_line(series, &border);
    }
    const QByteArray title =
        (charts == 1 ? QStringLiteral("Overall class percentages")
                     : QStringLiteral("Overall class percentages, samples %1 to %2")
                           .arg(first + 1)
                           .arg(last + 1))
            .toUtf8();
    chart_title_set_name(chart, title.constData());
    // The category axis of a bar chart runs upwards; reversed, the samples
    // read from the top in the order of the results.
    chart_axis_set_reverse(chart->y_axis);
    // Every sample named, in a font that fits beside a bar.
    chart_axis_set_interval_unit(chart->y_axis, 1);
    lxw_chart_font names = {};
    names.size = 8;
    chart_axis_set_num_font(chart->y_axis, &names);
    chart_axis_set_name(chart->x_axis, "% of simulations");
    chart_legend_set_position(chart, LXW_CHART_LEGEND_TOP);
    chart_set_series_gap(chart, 40);
    const int bars = last - first + 1;
    const double height = 130.0 + 18.0 * std::max(bars, 4);
    lxw_chart_options options = {};
    options.x_scale = 960.0 / 480.0;
    options.y_scale = height / 288.0;
    failed = worksheet_insert_chart_opt(ws, static_cast<lxw_row_t>(row), 1, chart, &options);
    row += static_cast<int>(std::ceil(height / 20.0)) + 2;  // rows of 20 pixels, and a gap
  }
  return failed;
}

// One row per pair and reported level: the two observed classes, the
// probabilities that the later class is worse, the same or better, and
// the most probable pair of classes.
// Each pair's two rows are read again from the results as its rows are
// written.
lxw_error writeChangeSheet(lxw_worksheet* ws, ResultsRows& results, const ResultsLayout& layout,
                           const QList<SamplePair>& pairs, const Formats& f, QString* error) {
  static const char* const kColumns[] = {"Earlier sample",
                                         "Later sample",
                                         "Label",
                                         "Level",
                                         "Name",
                                         "Earlier class (observed)",
                                         "Later class (observed)",
                                         "P(later worse) %",
                                         "P(same class) %",
                                         "P(later better) %",
                                         "Most probable pair: earlier class",
                                         "Most probable pair: later class",
                                         "P(most probable pair) %"};
  constexpr int kColumnCount = static_cast<int>(std::size(kColumns));
  static const double kWidths[kColumnCount] = {24, 24, 14, 9, 26, 12, 12, 11, 11, 11, 14, 14, 12};
  lxw_error failed = LXW_NO_ERROR;
  for (int c = 0; c < kColumnCount && !failed; ++c)
    failed =
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), kColumns[c], f.headingWrapped);
  auto statusCell = [&](int r, int c, const Cell& status) {
    if (status.kind != Cell::Kind::Text) return worksheet_write_blank(ws, r, c, f.missing);
    const StatusLabel label = statusLabel(status);
    return writeText(ws, r, c, status.text, label.isLabel ? f.forClass(label.cls) : nullptr);
  };
  auto classCell = [&](int r, int c, int cls) {
    return cls ? writeText(ws, r, c, className(cls), f.forClass(cls))
               : worksheet_write_blank(ws, r, c, f.missing);
  };
  if (!failed) failed = worksheet_set_row(ws, 0, 45, nullptr);
  QList<ChangeRow> rows;
  int written = 0;
  for (int p = 0; p < pairs.size() && !failed; ++p) {
    if (!pairChangeRows(results, layout, pairs, p, &rows, error))
      return LXW_ERROR_PARAMETER_VALIDATION;
    for (int i = 0; i < rows.size() && !failed; ++i) {
      const ChangeRow& row = rows[i];
      const ResultsLevel& level = layout.levels[row.level];
      const int r = 1 + written++;
      const QString texts[] = {
          row.earlierSample, row.laterSample, pairs[row.pair].label, levelKindName(level),
          level.kind == ResultsLevel::Kind::Overall ? QStringLiteral("Overall") : level.name};
      for (int c = 0; c < 5 && !failed; ++c)
        if (!texts[c].isEmpty()) failed = writeText(ws, r, c, texts[c], nullptr);
      if (!failed) failed = statusCell(r, 5, row.earlierStatus);
      if (!failed) failed = statusCell(r, 6, row.laterStatus);
      if (row.change) {
        const ClassChange& ch = *row.change;
        const double figures[] = {ch.worse, ch.same, ch.better};
        for (int k = 0; k < 3 && !failed; ++k)
          failed = worksheet_write_number(ws, static_cast<lxw_row_t>(r),
                                          static_cast<lxw_col_t>(7 + k), figures[k], f.percent);
        if (!failed) failed = classCell(r, 10, ch.earlier);
        if (!failed) failed = classCell(r, 11, ch.later);
        if (!failed)
          failed = worksheet_write_number(ws, static_cast<lxw_row_t>(r), 12, ch.pairProbability,
                                          f.percent);
      } else {
        for (int c = 7; c <= 12 && !failed; ++c)
          failed = worksheet_write_blank(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                         f.missing);
      }
    }
  }
  const QString notes[] = {
      changeAssumptionNote(),
      QStringLiteral(
          "Classes run from high (best) to bad (worst). Percentages are rounded to one decimal, "
          "so the three may not add to exactly 100."),
      QStringLiteral(
          "Observed classes are those of the Results sheet: a star marks a class formed although a "
          "contributing metric was missing. Empty grey cells: no percentages at this level."),
  };
  const int notesRow = 1 + written + 1;
  if (!failed)
    failed = worksheet_write_string(ws, static_cast<lxw_row_t>(notesRow), 0, "Notes", f.heading);
  double width = 0;
  for (int c = 0; c < kColumnCount; ++c) width += kWidths[c];
  // Each note wrapped across the table's width, so that the page fitted
  // to the table holds it.
  for (int n = 0; n < static_cast<int>(std::size(notes)) && !failed; ++n) {
    const auto r = static_cast<lxw_row_t>(notesRow + 1 + n);
    const QByteArray text = notes[n].toUtf8();
    failed = worksheet_merge_range(ws, r, 0, r, kColumnCount - 1, text.constData(), f.noteWrapped);
    const double lines = std::ceil(static_cast<double>(notes[n].size()) / (width * 0.9));
    if (!failed) failed = worksheet_set_row(ws, r, 15.0 * std::max(1.0, lines), nullptr);
  }
  for (int c = 0; c < kColumnCount && !failed; ++c) {
    failed = worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                  kWidths[c], nullptr);
  }
  worksheet_freeze_panes(ws, 1, 2);
  if (!failed) failed = setUpPrinting(ws, width, 0, 1, 2);
  return failed;
}

}  // namespace

bool writeXlsx(const ResultsTable& table, const QString& path, QString* error,
               const QList<SamplePair>* pairs, int simulations, const RunFacts* run) {
  TableRows rows(table);
  return writeXlsx(rows, path, error, pairs, nullptr, simulations, run);
}

bool writeXlsx(ResultsRows& rows, const QString& path, QString* error,
               const QList<SamplePair>* pairs, int* columns, int simulations, const RunFacts* run) {
  CNumericLocale cLocale;
  const ResultsLayout headings = headingLayout(rows);
  const QByteArray file = QFile::encodeName(path);
  // A row at a time: the workbook holds one row of each sheet in memory,
  // and its texts inline in the cells rather than in a table of their own.
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  // A sheet's XML takes some four times the bytes of the results' text; a
  // part beyond 4 GiB needs the zip format's 64-bit sizes, which every
  // spreadsheet program reads, but which are kept to the workbooks that
  // need them.
  constexpr qint64 kZip64From = qint64(600) << 20;
  options.use_zip64 = rows.textSize() > kZip64From ? LXW_TRUE : LXW_FALSE;
  errno = 0;
  lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
  if (!wb) {
    if (error)
      *error = QStringLiteral("Cannot create the workbook %1%2")
                   .arg(path, errno ? QStringLiteral(": ") + systemErrorText(errno) : QString());
    return false;
  }
  auto discard = [&](const QString& why) {
    if (error) *error = why;
    workbook_close(wb);
    QFile::remove(path);
    return false;
  };
  const Formats formats(wb);
  lxw_worksheet* results = workbook_add_worksheet(wb, "Results");
  lxw_worksheet* summary = workbook_add_worksheet(wb, "Summary");
  lxw_worksheet* chart = workbook_add_worksheet(wb, "Chart");
  // The sheets are in the order they are added: the Overview, written with
  // the Summary, follows the Change sheet.
  lxw_worksheet* change = pairs ? workbook_add_worksheet(wb, "Change") : nullptr;
  lxw_worksheet* overview = run ? workbook_add_worksheet(wb, "Overview") : nullptr;
  lxw_worksheet* runSheet = run ? workbook_add_worksheet(wb, "Run") : nullptr;
  ResultsSheet resultsSheet(results, headings, formats);
  SummarySheet summarySheet(summary, headings, formats, simulations);
  std::optional<OverviewSheet> overviewSheet;
  if (run) overviewSheet.emplace(overview, headings, formats, *run);
  // Results stays the first sheet; the workbook opens on the Summary.
  worksheet_activate(summary);
  ResultsLayoutBuilder builder(headings);
  // One pass: each row to the Results sheet, each sample's to the Summary.
  rows.rewind();
  QList<Cell> row;
  int count = 0, used = 0;
  lxw_error failed = LXW_NO_ERROR;
  while (!failed && rows.next(&row)) {
    used = std::max(used, static_cast<int>(row.size()));
    if (columns) *columns = used;
    if (count >= static_cast<int>(LXW_ROW_MAX) || used > static_cast<int>(LXW_COL_MAX))
      return discard(QStringLiteral("The results do not fit in a worksheet"));
    failed = resultsSheet.add(count, row);
    if (!failed && builder.add(count, row)) {
      failed = summarySheet.add(row);
      if (!failed && overviewSheet) failed = overviewSheet->add(row);
    }
    ++count;
  }
  const ResultsLayout layout = builder.finish();
  if (pairs)
    for (const SamplePair& pair : *pairs)
      if (pair.earlierSample < 0 || pair.earlierSample >= layout.sampleRows.size() ||
          pair.laterSample < 0 || pair.laterSample >= layout.sampleRows.size())
        return discard(QStringLiteral("The results hold no row for the samples %1 and %2")
                           .arg(pair.earlier, pair.later));
  if (!failed) failed = resultsSheet.finish(count);
  if (!failed) failed = summarySheet.finish();
  if (!failed) failed = writeChartSheet(wb, chart, layout);
  QString changeError;
  if (!failed && change)
    failed = writeChangeSheet(change, rows, layout, *pairs, formats, &changeError);
  if (!changeError.isEmpty()) return discard(changeError);
  if (!failed && overviewSheet) failed = overviewSheet->finish();
  if (!failed && run)
    failed = writeRunSheet(runSheet, *run, static_cast<int>(layout.sampleRows.size()), formats);
  // The workbook's file is made and written when it is closed: the
  // system's reason (a full disk, a folder gone) is then in errno, which
  // the writer's own text leaves out.
  errno = 0;
  lxw_error closed = workbook_close(wb);
  const int closeErrno = errno;
  if (failed || closed) {
    if (error)
      *error =
          QStringLiteral("Cannot write the workbook %1: %2%3")
              .arg(path, QString::fromUtf8(lxw_strerror(failed ? failed : closed)),
                   closed && closeErrno ? QStringLiteral(" (%1)").arg(systemErrorText(closeErrno))
                                        : QString());
    QFile::remove(path);
    return false;
  }
  return true;
}

}  // namespace veltrasom
