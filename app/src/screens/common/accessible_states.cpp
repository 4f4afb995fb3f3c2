#include "accessible_states.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>

namespace accessible_states {
namespace {

bool isControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
      return true;
    default:
      return false;
  }
}

// The names of the texts that show below `parent`, in tree order.
void shownTexts(const QAccessibleInterface* parent, QStringList& texts) {
  for (int i = 0; i < parent->childCount(); ++i) {
    const QAccessibleInterface* child = parent->child(i);
    if (child == nullptr || child->state().invisible) continue;
    if (child->role() == QAccessible::StaticText) texts.append(child->text(QAccessible::Name));
    shownTexts(child, texts);
  }
}

// Qt Quick's own interface for an item, with what the file's head says
// added. Qt Quick's interface stays in the accessibility cache beside this
// one (only this one is handed out for the item) and goes when this one goes.
class ItemInterface : public QAccessibleInterface {
 public:
  ItemInterface(QAccessibleInterface* inner, QQuickItem* item)
      : inner(inner), innerId(QAccessible::uniqueId(inner)), item(item) {}

  bool isValid() const override { return inner->isValid(); }
  // Its own: when the cache ends, it may have deleted Qt Quick's first.
  QObject* object() const override { return item; }
  QWindow* window() const override { return inner->window(); }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    return inner->relations(match);
  }
  QAccessibleInterface* focusChild() const override { return inner->focusChild(); }
  QAccessibleInterface* childAt(int x, int y) const override { return control() ? nullptr : inner->childAt(x, y); }
  QAccessibleInterface* parent() const override { return inner->parent(); }
  QAccessibleInterface* child(int index) const override { return control() ? nullptr : inner->child(index); }
  int childCount() const override { return control() ? 0 : inner->childCount(); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return control() ? -1 : inner->indexOfChild(child);
  }
  QString text(QAccessible::Text t) const override {
    const QString text = inner->text(t);
    if (t != QAccessible::Description || !text.isEmpty() || !control()) return text;
    QStringList shown;
    shownTexts(inner, shown);
    const QString name = inner->text(QAccessible::Name);
    QStringList more;
    for (const QString& line : std::as_const(shown)) {
      if (!line.isEmpty() && !name.contains(line, Qt::CaseInsensitive) && !more.contains(line)) more.append(line);
    }
    return more.join(QStringLiteral(", "));
  }
  void setText(QAccessible::Text t, const QString& text) override { inner->setText(t, text); }
  QRect rect() const override { return inner->rect(); }
  QAccessible::Role role() const override { return inner->role(); }
  QAccessible::State state() const override {
    QAccessible::State state = inner->state();
    if (item && !item->isEnabled()) state.disabled = true;
    return state;
  }
  QColor foregroundColor() const override { return inner->foregroundColor(); }
  QColor backgroundColor() const override { return inner->backgroundColor(); }
  void virtual_hook(int id, void* data) override { inner->virtual_hook(id, data); }
  void* interface_cast(QAccessible::InterfaceType type) override { return inner->interface_cast(type); }

 protected:
  ~ItemInterface() override {
    // Unless the cache, ending, has deleted it already.
    if (QAccessible::accessibleInterface(innerId) == inner) QAccessible::deleteAccessibleInterface(innerId);
  }

 private:
  bool control() const { return isControl(inner->role()); }

  QAccessibleInterface* inner;
  QAccessible::Id innerId;
  QPointer<QQuickItem> item;
};

// While Qt Quick makes its own interface for an item, this factory stands
// aside for that item.
QObject* building = nullptr;

QAccessibleInterface* factory(const QString&, QObject* object) {
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item == nullptr || object == building) return nullptr;
  building = object;
  QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
  building = nullptr;
  if (inner == nullptr) return nullptr;
  return new ItemInterface(inner, item);
}

}  // namespace

void install() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace accessible_states
