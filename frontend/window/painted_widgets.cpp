/*
 * Paints the window's self-drawn widgets with QPainter, taking each status class's colour from
 * kClassPalette by index. WrapButton has the style draw the bare button, then shrinks the font
 * through fitting() and draws the wrapped caption itself. ClassBarDelegate reads a list of
 * percentages from its role and lays the class segments end to end. Emblem draws a striped banner
 * or a pie badge, chosen by the kind given at construction.
 */
#include "frontend/window/painted_widgets.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "frontend/basics/class_palette.h"

namespace veltrasom {

namespace {

const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kDarkBlue(0x00, 0x00, 0x80);

// Every caller passes an index from 0 to kStatusClasses - 1.
QColor classColour(int c) { return QColor(QRgb(kClassPalette.classes[c])); }

}  // namespace

void WrapButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // Clearing the text makes the style draw only the button face, so the caption is not drawn a
  // second time unwrapped.
  opt.text.clear();
  p.drawControl(QStyle::CE_PushButton, opt);
  p.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  // The 6 px side margins match the 12 px that both size hints add to the width.
  const QRect box = rect().adjusted(6, 4, -6, -4);
  p.setFont(fitting(font(), box, Qt::AlignCenter, text()));
  p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text());
}

QSize WrapButton::sizeHint() const {
  const QFontMetrics fm(font());
  // For example, an average character width of 7 and a line spacing of 16 give 222 x 58, never
  // less than a set minimumSize.
  return QSize(fm.averageCharWidth() * 30 + 12, fm.lineSpacing() * 3 + 10)
      .expandedTo(minimumSize());
}

QSize WrapButton::minimumSizeHint() const {
  const QFontMetrics fm(font());
  return QSize(fm.averageCharWidth() * 16 + 12, fm.lineSpacing() * 2 + 8);
}

void ClassBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);  // the selection's background
  const QVariantList percent = index.data(role_).toList();
  // Any other length, including a missing value, leaves just the background.
  if (percent.size() != kStatusClasses) return;
  const QRectF bar = QRectF(option.rect).adjusted(3, 3, -3, -3);
  painter->save();
  double left = bar.left();
  for (int c = 0; c < kStatusClasses; ++c) {
    // Each percentage is clamped to 0..100. On a 100 px bar, 50, 30 and 20 give segments of 50, 30
    // and 20 px, and a sum under 100 leaves the right end unfilled.
    const double width = bar.width() * qBound(0.0, percent[c].toDouble(), 100.0) / 100.0;
    painter->fillRect(QRectF(left, bar.top(), width, bar.height()), classColour(c));
    left += width;
  }
  painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
  painter->drawRect(bar);
  painter->restore();
}

QSize ClassBarDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(160, 18));
}

Emblem::Emblem(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {}

void Emblem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (kind_ == Kind::Banner) {
    const double w = r.width() / kStatusClasses;
    for (int c = 0; c < kStatusClasses; ++c) {
      QColor colour = classColour(c);
      colour.setAlpha(90);
      // The extra half pixel overlaps each stripe with the next, so no gap shows between them.
      p.fillRect(QRectF(r.left() + c * w, r.top(), w + 0.5, r.height()), colour);
    }
    QPainterPath river;
    river.moveTo(r.left(), r.center().y());
    for (int i = 0; i < 4; ++i) {
      const double x0 = r.left() + i * r.width() / 4;
      const double dx = r.width() / 4;
      // Each quarter of the width is one cubic segment that pulls toward the top and then the
      // bottom, giving four waves.
      river.cubicTo(x0 + dx / 3, r.top() + 4, x0 + 2 * dx / 3, r.bottom() - 4, x0 + dx,
                    r.center().y());
    }
    p.setPen(QPen(kBlue, r.height() / 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(river);
    p.setPen(QPen(kDarkBlue, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    return;
  }
  const double side = qMin(r.width(), r.height());
  const QRectF disc(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
  const int slice = 360 / kStatusClasses;
  p.setPen(Qt::NoPen);
  for (int c = 0; c < kStatusClasses; ++c) {
    p.setBrush(classColour(c));
    // Qt angles are in sixteenths of a degree. Starting at 12 o'clock with a negative span goes
    // clockwise, so five classes give 72-degree slices in order.
    p.drawPie(disc, (90 - c * slice) * 16, -slice * 16);
  }
  QPainterPath wave;
  wave.moveTo(disc.left() + side * 0.12, disc.center().y());
  wave.cubicTo(disc.left() + side * 0.35, disc.top() + side * 0.3, disc.left() + side * 0.65,
               disc.bottom() - side * 0.3, disc.right() - side * 0.12, disc.center().y());
  p.setPen(QPen(Qt::white, side / 10, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(wave);
  p.setPen(QPen(kDarkBlue, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(disc);
}

QFont fitting(QFont font, const QRect& box, int flags, const QString& text) {
  // The font steps down by quarter points and stops at the first size that fits. If none fits, the
  // last size tried, not below 6 points, is kept. A pixel-sized font reports -1 here and comes
  // back unchanged.
  for (double points = font.pointSizeF(); points >= 6.0; points -= 0.25) {
    font.setPointSizeF(points);
    const QRect need = QFontMetrics(font).boundingRect(box, flags | Qt::TextWordWrap, text);
    if (need.height() <= box.height() && need.width() <= box.width()) break;
  }
  return font;
}

}  // namespace veltrasom
