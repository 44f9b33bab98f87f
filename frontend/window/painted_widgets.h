// The window's widgets that paint themselves: the two emblems beside the
// title, the pointer from the warning to the results row, and buttons whose
// captions wrap.
#pragma once

#include <QFont>
#include <QPointF>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;

namespace veltrasom {

// A push button whose caption wraps over several lines.
class WrapButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The two pictures beside the title, in the status classes' colours: a
// river running through the five classes, and a round badge of the classes
// crossed by a wave.
class Emblem : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Banner, Badge };
  Emblem(Kind kind, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
};

// A straight red line from `from` to `to` (in its own coordinates); mouse
// clicks pass through it.
class Pointer : public QWidget {
  Q_OBJECT
 public:
  Pointer(QPointF from, QPointF to, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointF from_, to_;
};

// The largest font, at most `font`'s size, in which `text` fits `box`
// wrapped at word boundaries: fonts wider than the ones the layout was drawn
// for must not cut captions off.
QFont fitting(QFont font, const QRect& box, int flags, const QString& text);

// Shrinks a label's font until its text fits.
void fit(QLabel* label);

}  // namespace veltrasom
