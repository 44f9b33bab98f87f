// The window's widgets that paint themselves: the two emblems beside the
// title, and buttons whose captions wrap.
#pragma once

#include <QFont>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

namespace veltrasom {

// A push button whose caption wraps over several lines.
class WrapButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;
  // Room for three lines of the caption, at the width of about thirty
  // characters: the captions are sentences.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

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

// A bar of the five class probabilities in the class colours, high at the
// left, drawn from the list of percentages under `role` (empty: no bar).
class ClassBarDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  ClassBarDelegate(int role, QObject* parent) : QStyledItemDelegate(parent), role_(role) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int role_;
};

// The largest font, at most `font`'s size, in which `text` fits `box`
// wrapped at word boundaries: fonts wider than the ones the layout was drawn
// for must not cut captions off.
QFont fitting(QFont font, const QRect& box, int flags, const QString& text);

}  // namespace veltrasom
