// A list the screens show, as a model whose rows are keyed by an id or a
// path and updated in place: a changed record changes its one row, so the
// screens keep their delegates (hover, focus, loaded thumbnails).
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class KeyedListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { keyRole = Qt::UserRole + 1, recordRole };

  using QAbstractListModel::QAbstractListModel;

  int count() const { return rowCount(); }
  // The rows' keys, in order: what a screen shows when it must name the rows.
  Q_INVOKABLE QStringList keys() const;
  // The rows' records, in order: what a screen reads when a text depends on
  // every row (a count by kind, say).
  Q_INVOKABLE QVariantList records() const;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();
};

template <class T>
class RecordListModel final : public KeyedListModel {
 public:
  using KeyOf = std::function<QString(const T&)>;

  explicit RecordListModel(KeyOf keyOf, QObject* parent = nullptr) : KeyedListModel(parent), _keyOf(std::move(keyOf)) {}

  const QList<T>& items() const { return _items; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(_items.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= _items.size()) {
      return {};
    }
    const T& item = _items[index.row()];
    if (role == keyRole) {
      return _keyOf(item);
    }
    if (role == recordRole || role == Qt::DisplayRole) {
      return QVariant::fromValue(item);
    }
    return {};
  }

  // Makes the rows equal `next`: rows whose key went are removed, new keys
  // inserted, moved keys moved, and only rows whose record changed report it.
  void sync(const QList<T>& next) {
    const int before = rowCount();
    QList<QString> keys;
    QSet<QString> wanted;
    keys.reserve(next.size());
    for (const T& item : next) {
      keys.append(_keyOf(item));
      wanted.insert(keys.back());
    }
    if (wanted.size() != keys.size() || _keys.size() != QSet<QString>(_keys.begin(), _keys.end()).size()) {
      // Repeated keys cannot be followed row by row.
      beginResetModel();
      _items = next;
      _keys = keys;
      endResetModel();
    } else {
      _sync(next, keys, wanted);
    }
    if (rowCount() != before) {
      emit countChanged();
    }
  }

 private:
  void _sync(const QList<T>& next, const QList<QString>& keys, const QSet<QString>& wanted) {
    for (int row = static_cast<int>(_keys.size()) - 1; row >= 0; --row) {
      if (!wanted.contains(_keys[row])) {
        beginRemoveRows(QModelIndex(), row, row);
        _items.removeAt(row);
        _keys.removeAt(row);
        endRemoveRows();
      }
    }
    for (int row = 0; row < next.size(); ++row) {
      const int found = row < _keys.size() ? static_cast<int>(_keys.indexOf(keys[row], row)) : -1;
      if (found == row) {
        if (!(_items[row] == next[row])) {
          _items[row] = next[row];
          emit dataChanged(index(row), index(row));
        }
      } else if (found > row) {
        beginMoveRows(QModelIndex(), found, found, QModelIndex(), row);
        _items.move(found, row);
        _keys.move(found, row);
        endMoveRows();
        if (!(_items[row] == next[row])) {
          _items[row] = next[row];
          emit dataChanged(index(row), index(row));
        }
      } else {
        beginInsertRows(QModelIndex(), row, row);
        _items.insert(row, next[row]);
        _keys.insert(row, keys[row]);
        endInsertRows();
      }
    }
  }

  KeyOf _keyOf;
  QList<T> _items;
  QList<QString> _keys;
};
