#include "frontend/workbooks/name_checks.h"

#include <QList>

#include "engine/rules/input_rules.h"

namespace veltrasom {

namespace {

enum class Look { plain, blank, unseen };

// How a character shows in a cell: as itself, as a blank (though it is not
// the plain blank the engine and the user's other cells hold), or not at
// all.  Line breaks are told apart before.
Look look(char32_t c) {
  if (c == U'\t') return Look::blank;
  switch (QChar::category(c)) {
    case QChar::Separator_Space:
      return c == U' ' ? Look::plain : Look::blank;
    case QChar::Other_Format:  // zero-width characters, soft hyphen, byte-order mark
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return Look::unseen;
    default:
      return Look::plain;
  }
}

QString codePoint(char32_t c) {
  return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

// What the user would call the character.
QString describe(char32_t c, Look how) {
  switch (c) {
    case 0x00A0:
      return QStringLiteral("a no-break space");
    case 0x202F:
      return QStringLiteral("a narrow no-break space");
    case 0x2007:
      return QStringLiteral("a figure space");
    case 0x3000:
      return QStringLiteral("an ideographic space");
    case U'\t':
      return QStringLiteral("a tab");
    case 0x200B:
      return QStringLiteral("a zero-width space");
    case 0x200C:
      return QStringLiteral("a zero-width non-joiner");
    case 0x200D:
      return QStringLiteral("a zero-width joiner");
    case 0x2060:
      return QStringLiteral("a word joiner");
    case 0xFEFF:
      return QStringLiteral("a byte-order mark");
    case 0x00AD:
      return QStringLiteral("a soft hyphen");
    case 0x200E:
      return QStringLiteral("a left-to-right mark");
    case 0x200F:
      return QStringLiteral("a right-to-left mark");
    default:
      return how == Look::blank ? QStringLiteral("a blank of another kind")
                                : QStringLiteral("a character that cannot be seen");
  }
}

// The first character of `name` that does not show as itself, and the
// name with every such character written as its code point in angle
// brackets, so that the user sees where it stands.
QString unseenProblem(const QString& name) {
  const QList<uint> chars = name.toUcs4();
  char32_t first = 0;
  Look firstLook = Look::plain;
  QString shown;
  for (uint u : chars) {
    const char32_t c = u;
    const Look l = look(c);
    if (l == Look::plain) {
      shown += QString::fromUcs4(&c, 1);
      continue;
    }
    if (first == 0) {
      first = c;
      firstLook = l;
    }
    shown += QLatin1Char('<') + codePoint(c) + QLatin1Char('>');
  }
  if (first == 0) return {};
  if (firstLook == Look::blank)
    return QStringLiteral(
               "the name %1 holds %2 (%3), which looks like a blank but is another character: "
               "type a plain blank in its place")
        .arg(shown, describe(first, firstLook), codePoint(first));
  return QStringLiteral("the name %1 holds %2 (%3), which cannot be seen: remove it from the name")
      .arg(shown, describe(first, firstLook), codePoint(first));
}

// The name as the engine holds it: UTF-8, trailing blanks aside.
QByteArray engineBytes(const QString& name) {
  QByteArray bytes = name.toUtf8();
  while (bytes.endsWith(' ')) bytes.chop(1);
  return bytes;
}

// The first thing the engine cannot take in the name; a comma only in a
// metric's name.
QString problemOf(const QString& name, bool metric) {
  if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
    return QStringLiteral("the name \"%1\" holds a line break: put the name on one line")
        .arg(QString(name).replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r')));
  if (name.contains(QLatin1Char('"')))
    return QStringLiteral("the name %1 holds a double quote: remove the quote from the name")
        .arg(name);
  if (metric && name.contains(QLatin1Char(',')))
    return QStringLiteral("the name %1 holds a comma: remove the comma from the name").arg(name);
  if (QString p = unseenProblem(name); !p.isEmpty()) return p;
  const QByteArray bytes = engineBytes(name.normalized(QString::NormalizationForm_C));
  if (bytes.size() > mondrake::kNameLength)
    return QStringLiteral(
               "the name %1 is %2 characters long, %3 bytes as the engine holds it (UTF-8), but "
               "the engine holds at most %4 bytes of a name: shorten the name")
        .arg(name, QString::number(QString::fromUtf8(bytes).toUcs4().size()),
             QString::number(bytes.size()), QString::number(mondrake::kNameLength));
  return {};
}

}  // namespace

QByteArray composedText(const QByteArray& utf8) {
  if (!QUtf8StringView(utf8).isValidUtf8()) return utf8;
  const QString text = QString::fromUtf8(utf8);
  const QString composed = text.normalized(QString::NormalizationForm_C);
  return composed == text ? utf8 : composed.toUtf8();
}

bool sameName(const QString& a, const QString& b) {
  return mondrake::same_name(a.normalized(QString::NormalizationForm_C).toStdString(),
                             b.normalized(QString::NormalizationForm_C).toStdString());
}

QString nameProblem(const QString& name) { return problemOf(name, false); }

QString metricNameProblem(const QString& name) { return problemOf(name, true); }

QString visibleName(const QString& name) {
  QString visible;
  for (uint u : name.toUcs4()) {
    const char32_t c = u;
    switch (look(c)) {
      case Look::plain:
        visible += QString::fromUcs4(&c, 1);
        break;
      case Look::blank:
        visible += QLatin1Char(' ');
        break;
      case Look::unseen:
        break;
    }
  }
  return visible;
}

}  // namespace veltrasom
