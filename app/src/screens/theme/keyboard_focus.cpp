#include "keyboard_focus.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QColor>
#include <QKeyEvent>
#include <QQuickWindow>

namespace {

constexpr qreal kRingZ = 100000;
// Room kept between a control scrolled into view and the page's edge.
constexpr qreal kScrollMargin = 12;

// A popup's own item (its content and background are items the popup owns
// too, inside it): its modality and its Tab chain are its own.
bool isPopupItem(const QQuickItem* item) { return item->inherits("QQuickPopupItem"); }

QQuickItem* popupOf(QQuickItem* item) {
  for (; item != nullptr; item = item->parentItem()) {
    if (isPopupItem(item)) return item;
  }
  return nullptr;
}

// `a` shows above `b`: both are items of the popup layer, stacked by z and
// then in the order they opened.
bool stackedAbove(const QQuickItem* a, const QQuickItem* b) {
  if (a->z() != b->z()) return a->z() > b->z();
  const QList<QQuickItem*> layer = a->parentItem()->childItems();
  return layer.indexOf(const_cast<QQuickItem*>(a)) > layer.indexOf(const_cast<QQuickItem*>(b));
}

// The open modal popup on top, or null.
QQuickItem* topModalPopup(QQuickWindow* window) {
  QQuickItem* top = nullptr;
  for (QQuickItem* layer : window->contentItem()->childItems()) {
    if (!layer->inherits("QQuickOverlay")) continue;
    for (QQuickItem* item : layer->childItems()) {
      if (isPopupItem(item) && item->isVisible() && item->parent()->property("modal").toBool() &&
          (top == nullptr || stackedAbove(item, top))) {
        top = item;
      }
    }
  }
  return top;
}

bool shown(const QQuickItem* item) { return item->isVisible() && item->opacity() > 0; }

// The last shown item below `item` that keeps the keyboard to itself (a page
// over the screen says so with `holdsKeyboard`), or null.
QQuickItem* keyboardHolder(QQuickItem* item) {
  QQuickItem* holder = nullptr;
  for (QQuickItem* child : item->childItems()) {
    if (!shown(child) || isPopupItem(child)) continue;
    if (child->property("holdsKeyboard").toBool()) holder = child;
    if (QQuickItem* inner = keyboardHolder(child)) holder = inner;
  }
  return holder;
}

// Where Tab goes round: the popup that holds the keyboard unless a modal one
// covers it, else the modal one on top, else the page that holds the
// keyboard, else the whole window.
QQuickItem* tabRoot(QQuickWindow* window) {
  QQuickItem* modal = topModalPopup(window);
  // The popup that holds the keyboard (a menu over the modal one, say),
  // unless a modal popup opened over it covers it.
  QQuickItem* popup = popupOf(window->activeFocusItem());
  if (popup != nullptr && (modal == nullptr || popup == modal || stackedAbove(popup, modal))) return popup;
  if (modal != nullptr) return modal;
  if (QQuickItem* holder = keyboardHolder(window->contentItem())) return holder;
  return window->contentItem();
}

bool isStop(const QQuickItem* item) {
  return item->activeFocusOnTab() && item->isEnabled() && item->width() > 0 && item->height() > 0;
}

// The children of `parent` that show, as a person reads them: in rows from
// the top (an item whose top lies above the middle of the row's first item
// stands in that row), each row from the left; tree order where they tie.
QList<QQuickItem*> inLayoutOrder(QQuickItem* parent) {
  struct Placed {
    QQuickItem* item;
    QRectF rect;
  };
  QList<Placed> placed;
  for (QQuickItem* child : parent->childItems()) {
    if (!shown(child)) continue;
    const QRectF own(0, 0, child->width(), child->height());
    placed.append({child, child->mapRectToItem(parent, own.isEmpty() ? child->childrenRect() : own)});
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.rect.top() < b.rect.top(); });
  QList<QQuickItem*> ordered;
  for (qsizetype start = 0; start < placed.size();) {
    const qreal middle = placed[start].rect.top() + placed[start].rect.height() / 2;
    qsizetype end = start + 1;
    while (end < placed.size() && placed[end].rect.top() < middle) ++end;
    std::stable_sort(placed.begin() + start, placed.begin() + end,
                     [](const Placed& a, const Placed& b) { return a.rect.left() < b.rect.left(); });
    for (qsizetype i = start; i < end; ++i) ordered.append(placed[i].item);
    start = end;
  }
  return ordered;
}

// The stops below `root` in layout order; `marker`'s place among them (the
// index its own stop has, or the next one's) goes to `markerAt`.
void collect(QQuickItem* item, QQuickItem* root, QQuickItem* marker, QList<QQuickItem*>& stops, qsizetype& markerAt) {
  if (item != root && (!shown(item) || isPopupItem(item))) return;
  if (item == marker) markerAt = stops.size();
  if (item != root && isStop(item)) stops.append(item);
  for (QQuickItem* child : inLayoutOrder(item)) collect(child, root, marker, stops, markerAt);
}

// Each page that scrolls the item moves the least that shows it whole, with
// a little room for the ring.
void scrollIntoView(QQuickItem* item) {
  const QRectF around(-kScrollMargin, -kScrollMargin, item->width() + 2 * kScrollMargin,
                      item->height() + 2 * kScrollMargin);
  for (QQuickItem* page = item->parentItem(); page != nullptr; page = page->parentItem()) {
    if (!page->inherits("QQuickFlickable") || !page->property("interactive").toBool()) continue;
    const QRectF shown = item->mapRectToItem(page, around);
    qreal move = 0;
    if (shown.bottom() > page->height()) move = shown.bottom() - page->height();
    if (shown.top() - move < 0) move = shown.top();
    if (move == 0) continue;
    const qreal origin = page->property("originY").toReal();
    const qreal end = origin + std::max<qreal>(0, page->property("contentHeight").toReal() - page->height());
    const qreal contentY = page->property("contentY").toReal();
    page->setProperty("contentY", std::clamp(contentY + move, origin, end));
  }
}

// The nearest item above `item` that clips `rect` of it (the window's root
// item included), or null when the rect shows whole.
const QQuickItem* clipperOf(const QQuickItem* item, const QRectF& rect) {
  const QRectF inScene = item->mapRectToScene(rect);
  for (const QQuickItem* above = item->parentItem(); above != nullptr; above = above->parentItem()) {
    if (above->clip() || above->parentItem() == nullptr) {
      const QRectF bounds = above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
      if (!bounds.contains(inScene)) return above;
    }
  }
  return nullptr;
}

// The frame drawn over a clipping item's edge (a panel's border and rounded
// corners), or null.
const QQuickItem* frameOver(const QQuickItem* clipper) {
  for (const QQuickItem* child : clipper->childItems()) {
    if (child->property("borderWidth").isValid() && child->property("radius").isValid() &&
        child->width() >= clipper->width() && child->height() >= clipper->height()) {
      return child;
    }
  }
  return nullptr;
}

// The corner radius of the control's background: its own, or that of the
// box that fills it; 8 when it has none.
qreal cornerRadius(const QQuickItem* control) {
  auto* background = control->property("background").value<QQuickItem*>();
  if (background == nullptr) return 8;
  const QVariant own = background->property("radius");
  if (own.isValid()) return own.toReal();
  for (const QQuickItem* child : background->childItems()) {
    const QVariant radius = child->property("radius");
    if (radius.isValid() && child->width() >= background->width() && child->height() >= background->height()) {
      return radius.toReal();
    }
  }
  return 8;
}

double luminance(const QColor& colour) {
  const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The colour of the surface the control stands on: the nearest box above it
// (or an enclosing control's background) that is painted opaque.
std::optional<QColor> surfaceOf(const QQuickItem* control) {
  for (const QQuickItem* above = control->parentItem(); above != nullptr; above = above->parentItem()) {
    const auto* background = above->property("background").value<QQuickItem*>();
    for (const QQuickItem* box : {above, static_cast<const QQuickItem*>(background)}) {
      if (box == nullptr || !box->inherits("QQuickRectangle") || !box->isVisible()) continue;
      const QColor colour = box->property("color").value<QColor>();
      if (colour.alphaF() >= 0.9) return colour;
    }
  }
  return std::nullopt;
}

}  // namespace

KeyboardFocus::KeyboardFocus(QQuickItem* parent) : QQuickItem(parent) {}

double KeyboardFocus::contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

KeyboardFocus::~KeyboardFocus() {
  if (_window) _window->removeEventFilter(this);
}

void KeyboardFocus::setRing(QQuickItem* ring) {
  if (_ring == ring) return;
  _ring = ring;
  if (_ring) _ring->setVisible(false);
  _place();
  emit ringChanged();
}

void KeyboardFocus::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) _watch(value.window);
  QQuickItem::itemChange(change, value);
}

void KeyboardFocus::_watch(QQuickWindow* window) {
  if (_window == window) return;
  if (_window) {
    _window->removeEventFilter(this);
    disconnect(_windowConnection);
  }
  _window = window;
  if (_window) {
    _window->installEventFilter(this);
    _windowConnection = connect(_window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardFocus::_follow);
  }
  _follow();
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers others = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && others == Qt::NoModifier) {
      _moveFocus(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      return true;
    }
  }
  return QQuickItem::eventFilter(watched, event);
}

void KeyboardFocus::_moveFocus(bool forward) {
  QQuickItem* focus = _window->activeFocusItem();
  QQuickItem* root = tabRoot(_window);
  QList<QQuickItem*> stops;
  qsizetype at = -1;
  collect(root, root, focus, stops, at);
  if (stops.isEmpty()) return;
  const qsizetype count = stops.size();
  qsizetype next;
  if (at < 0) {
    next = forward ? 0 : count - 1;
  } else if (forward) {
    next = at < count && stops[at] == focus ? at + 1 : at;
  } else {
    next = at - 1;
  }
  QQuickItem* item = stops[((next % count) + count) % count];
  _tabbed = item;
  item->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  scrollIntoView(item);
  _follow();
}

void KeyboardFocus::_follow() {
  QQuickItem* focus = _window ? _window->activeFocusItem() : nullptr;
  if (focus != _focus) {
    for (const QMetaObject::Connection& connection : std::as_const(_focusConnections)) disconnect(connection);
    _focusConnections.clear();
    // A popup that takes the focus from the page gives it back when it
    // closes: Tab goes on from there.
    QQuickItem* popup = focus ? popupOf(focus) : nullptr;
    if (popup != nullptr && _focus != nullptr && popupOf(_focus) == nullptr) _beforePopup = _focus;
    if (_popup != nullptr && popup == nullptr) QMetaObject::invokeMethod(this, &KeyboardFocus::_giveBack, Qt::QueuedConnection);
    _popup = popup;
    _focus = focus;
    if (_focus) {
      _focusConnections = {
          connect(_focus, &QQuickItem::widthChanged, this, &KeyboardFocus::_place),
          connect(_focus, &QQuickItem::heightChanged, this, &KeyboardFocus::_place),
          connect(_focus, &QQuickItem::visibleChanged, this, &KeyboardFocus::_place),
      };
      if (_focus->metaObject()->indexOfSignal("focusReasonChanged()") >= 0) {
        _focusConnections.append(connect(_focus, SIGNAL(focusReasonChanged()), this, SLOT(_follow())));
      }
    }
  }
  // Controls know how they got the focus: a click takes the keyboard's look
  // away; focus that comes back to the control without a click (to the
  // window, from a dialog, after a layout passed it on) brings it back.
  const QVariant reason = _focus ? _focus->property("focusReason") : QVariant();
  if (reason.isValid()) {
    const auto why = reason.value<Qt::FocusReason>();
    if (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason) _tabbed = _focus;
    if (why == Qt::MouseFocusReason) _tabbed = nullptr;
  }
  _target = _focus && _focus == _tabbed ? _focus.data() : nullptr;
  _place();
}

void KeyboardFocus::_giveBack() {
  // Once every popup has closed (the window can take the focus away from
  // one that stays open), unless the focus has found a control meanwhile.
  if (_window == nullptr || topModalPopup(_window) != nullptr || _popup != nullptr) return;
  QQuickItem* back = _beforePopup;
  _beforePopup = nullptr;
  QQuickItem* focus = _window->activeFocusItem();
  if (back == nullptr || back->window() != _window || !back->isVisible() || !back->isEnabled() ||
      (focus != nullptr && isStop(focus))) {
    return;
  }
  back->forceActiveFocus(Qt::PopupFocusReason);
}

void KeyboardFocus::_place() {
  if (!_ring) return;
  if (!_target || !_target->isVisible()) {
    _ring->setVisible(false);
    _ring->setParentItem(this);
    return;
  }
  // The ring's own line, as FocusRing draws it.
  const auto* border = _ring->property("border").value<QObject*>();
  const qreal outside = kGap + (border != nullptr ? border->property("width").toReal() : 0);
  const QRectF edge(0, 0, _target->width(), _target->height());
  const QRectF around = edge.adjusted(-outside, -outside, outside, outside);
  QRectF rect = around;
  qreal radius = cornerRadius(_target) + outside;
  if (const QQuickItem* clipper = clipperOf(_target, around)) {
    // No room outside: just inside the edge, clear of the frame that a
    // panel draws over its rows, with its corners.
    const QQuickItem* frame = frameOver(clipper);
    const qreal inset = frame != nullptr ? frame->property("borderWidth").toReal() : 0;
    rect = edge.adjusted(inset, inset, -inset, -inset);
    radius = cornerRadius(_target);
    if (frame != nullptr) radius = std::max(radius, frame->property("radius").toReal() - inset);
  }
  // Enough contrast with the surface around it to be seen.
  const std::optional<QColor> surface = surfaceOf(_target);
  const QColor line = _ring->property("line").value<QColor>();
  _ring->setProperty("onColour", surface.has_value() && contrast(line, *surface) < kLeastContrast);
  _ring->setParentItem(_target);
  _ring->setZ(kRingZ);
  _ring->setPosition(rect.topLeft());
  _ring->setSize(rect.size());
  _ring->setProperty("radius", std::min({radius, rect.width() / 2, rect.height() / 2}));
  _ring->setVisible(true);
}
