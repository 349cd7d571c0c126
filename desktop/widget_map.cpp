/*
 * Builds a JSON description of where the desktop application's visible windows, tiles, camera list
 * rows, tool bar buttons, open modal dialog and open popup menu lie on the screen. WidgetMapJson
 * passes each window to WindowJson, which calls RowsJson for the camera tree; the active modal
 * widget goes through DialogJson and the active popup menu through MenuJson. Join wraps each list
 * as an array. Every rectangle is an [x, y, width, height] array in global screen coordinates,
 * built by RectJson, either from GlobalRect or by mapping a view-local rectangle through
 * mapToGlobal. Hidden widgets and actions are skipped, so the output lists only what can be
 * pointed at.
 */
#include "desktop/widget_map.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QTreeView>

#include "desktop/desktop_app.h"
#include "desktop/desktop_window.h"
#include "shell/json_string.h"

namespace tolvik {
namespace {

// Qt text is converted to UTF-8 by toStdString before JsonString turns it into a JSON string
// value.
std::string Json(const QString& text) { return JsonString(text.toStdString()); }

// For example, a rectangle at (10, 20) of 300 x 200 gives "[10,20,300,200]".
std::string RectJson(const QRect& rect) {
  return "[" + std::to_string(rect.x()) + "," + std::to_string(rect.y()) + "," +
         std::to_string(rect.width()) + "," + std::to_string(rect.height()) + "]";
}

// A widget's rectangle on the screen.
QRect GlobalRect(const QWidget& widget) {
  // mapToGlobal of the widget's own origin gives its top-left corner on the screen; the size
  // carries over because the mapping only moves the rectangle.
  return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

// Commas go only between items, so an empty vector gives "[]" and {"a","b"} gives "[a,b]"; the
// items must already be JSON text.
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return "[" + out + "]";
}

// The rows of the camera list that are on the screen.
std::string RowsJson(DesktopWindow& window) {
  QTreeView& view = window.CameraView();
  std::vector<std::string> rows;
  // A hidden camera list reports no rows at all, whatever the model holds.
  if (!view.isVisible()) return "[]";
  CameraListModel& model = window.CameraModel();
  // Depth-first walk over the tree model; std::function is used so that the lambda can call
  // itself.
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int r = 0; r < model.rowCount(parent); ++r) {
      const QModelIndex index = model.index(r, 0, parent);
      // visualRect is in viewport coordinates and is invalid for rows that are not laid out; only
      // rows overlapping the viewport, even partly, are listed.
      const QRect on = view.visualRect(index);
      if (on.isValid() && view.viewport()->rect().intersects(on)) {
        // Login row and channel are zero-based in the model roles and written one-based here, so
        // channel 0 appears as camera 1; the rectangle is mapped from viewport to screen
        // coordinates.
        rows.push_back("{\"login\":" +
                       std::to_string(index.data(CameraListModel::kLoginRowRole).toInt() + 1) +
                       ",\"camera\":" +
                       std::to_string(index.data(CameraListModel::kChannelRole).toInt() + 1) +
                       ",\"text\":" + Json(index.data().toString()) + ",\"rect\":" +
                       RectJson(QRect(view.viewport()->mapToGlobal(on.topLeft()), on.size())) +
                       "}");
      }
      // Children are visited only under expanded rows, since collapsed ones have no place on
      // screen.
      if (view.isExpanded(index)) walk(index);
    }
  };
  // An invalid index stands for the model's root, so the walk starts at the top-level rows.
  walk(QModelIndex());
  return Join(rows);
}

std::string WindowJson(DesktopWindow& window) {
  std::vector<std::string> tiles;
  TileGrid& grid = window.Grid();
  // Tiles are numbered from 1 in the output; a tile without a camera reports camera 0, otherwise
  // its channel plus one.
  for (int t = 0; t < grid.TileCount(); ++t) {
    StreamTile* tile = grid.Tile(t);
    if (!tile || !tile->isVisible()) continue;
    tiles.push_back("{\"tile\":" + std::to_string(t + 1) + ",\"rect\":" + RectJson(GlobalRect(*tile)) +
                    ",\"camera\":" + std::to_string(tile->HasCamera() ? tile->Channel() + 1 : 0) +
                    "}");
  }
  std::vector<std::string> buttons;
  // findChildren searches recursively, so tool bars anywhere inside the window are included.
  for (QToolBar* bar : window.findChildren<QToolBar*>()) {
    if (!bar->isVisible()) continue;
    for (QAction* action : bar->actions()) {
      QWidget* button = bar->widgetForAction(action);
      // Actions without an object name are left out, because the name is what identifies a button
      // in the output; actions with no widget of their own are dropped by the widget check.
      if (!button || !button->isVisible() || action->objectName().isEmpty()) continue;
      buttons.push_back("{\"name\":" + Json(action->objectName()) + ",\"rect\":" +
                        RectJson(GlobalRect(*button)) + "}");
    }
  }
  // When screen() gives null, the screen name is written as an empty string and its rectangle as
  // an empty QRect.
  QScreen* screen = window.screen();
  // The window's rectangle is its frameGeometry, which includes the window frame, unlike the tile
  // and button rectangles.
  return "{\"window\":" + std::to_string(window.Number()) + ",\"title\":" +
         Json(window.windowTitle()) + ",\"rect\":" + RectJson(window.frameGeometry()) +
         ",\"screen\":" + Json(screen ? screen->name() : QString()) + ",\"screenRect\":" +
         RectJson(screen ? screen->geometry() : QRect()) + ",\"active\":" +
         (window.isActiveWindow() ? "true" : "false") + ",\"fullscreen\":" +
         (window.isFullScreen() ? "true" : "false") + ",\"layout\":" +
         Json(QString::fromStdU16String(window.LayoutName())) + ",\"tiles\":" + Join(tiles) +
         ",\"rows\":" + RowsJson(window) + ",\"buttons\":" + Join(buttons) + "}";
}

// The dialog's visible fields, buttons and texts: by object name where it
// has one, else by class.
std::string DialogJson(QWidget& dialog) {
  std::vector<std::string> items;
  // Every visible descendant is considered, not only direct children; widgets of other kinds are
  // skipped by the final else.
  for (QWidget* child : dialog.findChildren<QWidget*>()) {
    if (!child->isVisible()) continue;
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(child)) {
      // A line edit whose echo mode is not Normal, such as a password field, reports empty text,
      // so its contents never appear in the map.
      text = edit->echoMode() == QLineEdit::Normal ? edit->text() : QString();
    } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
      text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(child)) {
      text = label->text();
    } else if (auto* box = qobject_cast<QComboBox*>(child)) {
      text = box->currentText();
    } else {
      continue;
    }
    // The class name comes from the meta object, so a subclass reports its own class name rather
    // than the base class it was matched as.
    items.push_back("{\"name\":" + Json(child->objectName()) + ",\"class\":" +
                    JsonString(child->metaObject()->className()) + ",\"text\":" + Json(text) +
                    ",\"enabled\":" + (child->isEnabled() ? "true" : "false") + ",\"rect\":" +
                    RectJson(GlobalRect(*child)) + "}");
  }
  return "{\"name\":" + Json(dialog.objectName()) + ",\"title\":" + Json(dialog.windowTitle()) +
         ",\"rect\":" + RectJson(dialog.frameGeometry()) + ",\"items\":" + Join(items) + "}";
}

// Entries follow the menu's action order; actionGeometry is in menu coordinates and is mapped to
// the screen for each entry.
std::string MenuJson(QMenu& menu) {
  std::vector<std::string> entries;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    const QRect on = menu.actionGeometry(action);
    entries.push_back("{\"text\":" + Json(action->text()) + ",\"name\":" +
                      Json(action->objectName()) + ",\"enabled\":" +
                      (action->isEnabled() ? "true" : "false") + ",\"rect\":" +
                      RectJson(QRect(menu.mapToGlobal(on.topLeft()), on.size())) + "}");
  }
  return Join(entries);
}

}  // namespace

// Returns bare fields without enclosing braces, so the caller can place them inside a larger
// object.
std::string WidgetMapJson(const DesktopApp& app) {
  std::vector<std::string> windows;
  for (DesktopWindow* window : app.Windows()) windows.push_back(WindowJson(*window));
  // With no modal widget, the dialog field is JSON null; with no popup, or a popup that is not a
  // QMenu, the menu field is an empty array.
  QWidget* modal = QApplication::activeModalWidget();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  return "\"windows\":" + Join(windows) + ",\"dialog\":" + (modal ? DialogJson(*modal) : "null") +
         ",\"menu\":" + (menu ? MenuJson(*menu) : "[]");
}

}  // namespace tolvik
