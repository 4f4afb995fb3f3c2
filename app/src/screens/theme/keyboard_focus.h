// Where the keyboard is, for the whole window, whatever the screen: Tab and
// Shift+Tab go from control to control in the order the layout shows them
// (rows top to bottom, left to right within a row; a list's rows in the order
// they stand, whatever order they were made in), within the open modal
// popup when there is one, else within a page over the screen that holds
// the keyboard (its `holdsKeyboard` property is true); the control reached
// is scrolled into view; the focus ring is drawn around the control that the
// keyboard focused; and a popup that took the focus gives it back when it
// closes.
//
// One in the root view serves every control of every screen: a control is a
// stop when it takes focus on Tab (activeFocusOnTab) and is shown and enabled.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QColor;
class QQuickWindow;

class KeyboardFocus : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // The ring's item (FocusRing): this places it on the focused control.
  Q_PROPERTY(QQuickItem* ring READ ring WRITE setRing NOTIFY ringChanged)

 public:
  explicit KeyboardFocus(QQuickItem* parent = nullptr);
  ~KeyboardFocus() override;

  QQuickItem* ring() const { return _ring; }
  void setRing(QQuickItem* ring);

  // How far apart two colours stand for the eye, from 1 (alike) to 21.
  static double contrast(const QColor& a, const QColor& b);

  // Between the ring and its control when the ring goes outside it.
  static constexpr qreal kGap = 2;
  // The least contrast of the ring's line with the surface around it; below
  // it the ring takes its colour for coloured surfaces.
  static constexpr double kLeastContrast = 3;

 signals:
  void ringChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  // The ring goes to the focused control when the keyboard put it there.
  void _follow();

 private:
  void _watch(QQuickWindow* window);
  void _moveFocus(bool forward);
  void _giveBack();
  void _place();

  QPointer<QQuickWindow> _window;
  QPointer<QQuickItem> _ring;
  // The control the ring is around now, or null.
  QPointer<QQuickItem> _target;
  // The item with the window's focus, and what the keyboard focused last.
  QPointer<QQuickItem> _focus;
  QPointer<QQuickItem> _tabbed;
  // The popup that holds the focus, and what had it before a popup took it.
  QPointer<QQuickItem> _popup;
  QPointer<QQuickItem> _beforePopup;
  QList<QMetaObject::Connection> _focusConnections;
  QMetaObject::Connection _windowConnection;
};
