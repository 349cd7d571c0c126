// A window's child controls: made as Qt widgets, kept by id, placed over
// the skinned window at its zoom or into the desktop layout's bars, and their
// texts, list items, fonts, visibility and scripted presses.
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "platform/qt/qt_client_widget.h"
#include "platform/qt/qt_control_widgets.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_window.h"

namespace tolvik {

// Returns a pointer into controls_, whose std::map nodes keep their addresses across later
// inserts, or null for an unknown id.
QtWindow::ControlSlot* QtWindow::Find(int id) {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

const QtWindow::ControlSlot* QtWindow::Find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

// In the skinned window only, the slot's rectangle, in backing-picture pixels, is multiplied by
// the zoom from the options.
void QtWindow::PlaceControl(ControlSlot& slot) {
  if (IsDesktop()) return;  // the bars' layouts and LayoutDesktop place them
  int zoom = options_.zoom;
  int height = slot.rect.Height();
  // A drop-down list's rectangle includes its open list; closed it is one line.
  if (slot.kind == ControlKind::kComboBox) height = std::min(height, 21);
  // For example, a combo box at (10, 40) with rectangle height 120 at zoom 2 gets its origin at
  // (20, 80), twice its width, and height min(120, 21) * 2 = 42.
  slot.widget->setGeometry(slot.rect.left * zoom, slot.rect.top * zoom, slot.rect.Width() * zoom,
                           height * zoom);
}

bool QtWindow::CreateControl(int id, ControlKind kind, const std::u16string& text, const Rect& rect,
                             TextAlign align) {
  // An id already in use returns false and creates nothing, so the first control keeps the id.
  if (controls_.count(id)) return false;
  ControlSlot slot{kind, nullptr, rect, font_, true};
  switch (kind) {
    case ControlKind::kLabel: {
      auto* label = new QtLabel(this, id, align, DesktopParent(id));
      label->SetText(ToQString(text));
      slot.widget = label;
      break;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(ToQString(text), DesktopParent(id));
      button->setFocusPolicy(Qt::NoFocus);
      // Overlay buttons report press and release separately (kBnPushed, kBnUnpushed); other
      // buttons report only a completed click.
      if (IsOverlay(id)) {
        button->setStyleSheet(kOverlayButtonStyle);
        QObject::connect(button, &QPushButton::pressed, [this, id] {
          Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kBnPushed), 0);
        });
        QObject::connect(button, &QPushButton::released, [this, id] {
          Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kBnUnpushed), 0);
        });
      } else {
        if (IsDesktop()) button->setStyleSheet(kDesktopButtonStyle);
        QObject::connect(button, &QPushButton::clicked, [this, id] {
          Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kBnClicked), 0);
        });
      }
      slot.widget = button;
      break;
    }
    case ControlKind::kComboBox: {
      auto* box = new QtDropDown(this, id, DesktopParent(id));
      if (IsDesktop()) box->setMinimumSize(180, 28);
      box->setFocusPolicy(Qt::NoFocus);
      // The rectangle's height sets how many items show when the list is open, at about 15 pixels
      // each and at least 3: height 120 gives 8, and height 30 gives 3.
      box->setMaxVisibleItems(std::max(3, rect.Height() / 15));
      QObject::connect(box, &QComboBox::activated, [this, id](int) {
        Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kCbnSelChange), 0);
      });
      slot.widget = box;
      break;
    }
  }
  // In the desktop layout controls keep the system font; in the skinned window the font is scaled
  // by the zoom.
  if (!IsDesktop()) slot.widget->setFont(ToQFont(font_, options_.zoom));
  PlaceControl(slot);
  controls_.emplace(id, slot);
  // In the desktop layout, visibility goes through ShowControl so the bar and overlay rules apply.
  // Both bars and the layout are then redone to take in the new control.
  if (IsDesktop()) {
    ShowControl(id, true);
    ArrangeBar(toolBar_, options_.desktop.toolBar);
    ArrangeBar(statusBar_, options_.desktop.statusBar);
    LayoutDesktop();
  } else {
    slot.widget->show();
  }
  return true;
}

bool QtWindow::HasControl(int id) const { return Find(id) != nullptr; }

void QtWindow::SetControlText(int id, const std::u16string& text) {
  ControlSlot* slot = Find(id);
  if (!slot) return;
  QString qtext = ToQString(text);
  switch (slot->kind) {
    case ControlKind::kLabel:
      static_cast<QtLabel*>(slot->widget)->SetText(qtext);
      break;
    case ControlKind::kButton: {
      auto* button = static_cast<QPushButton*>(slot->widget);
      // Unchanged text returns early, so the bars are not refitted for nothing.
      if (button->text() == qtext) break;
      button->setText(qtext);
      // New text can change a tool bar button's width, so the bars are fitted again, though not
      // while the window is full screen.
      if (IsDesktop() && !fullNow_.load() && slot->widget->parentWidget() == toolBar_) FitBars();
      break;
    }
    case ControlKind::kComboBox:
      static_cast<QComboBox*>(slot->widget)->setCurrentText(qtext);
      break;
  }
}

std::u16string QtWindow::ControlText(int id) const {
  const ControlSlot* slot = Find(id);
  if (!slot) return {};
  switch (slot->kind) {
    case ControlKind::kLabel:
      return FromQString(static_cast<QtLabel*>(slot->widget)->Text());
    case ControlKind::kButton:
      return FromQString(static_cast<QPushButton*>(slot->widget)->text());
    case ControlKind::kComboBox:
      return FromQString(static_cast<QComboBox*>(slot->widget)->currentText());
  }
  return {};
}

void QtWindow::ShowControl(int id, bool visible) {
  ControlSlot* slot = Find(id);
  if (!slot) return;
  slot->visible = visible;
  if (IsDesktop()) {
    // Controls in no bar stay hidden; the overlay shows only under the pointer.
    const bool placed = slot->widget->parentWidget() != widget_ || IsOverlay(id);
    slot->widget->setVisible(visible && placed && (!IsOverlay(id) || overlayShown_));
    return;
  }
  slot->widget->setVisible(visible);
}

void QtWindow::EnableControl(int id, bool enabled) {
  if (ControlSlot* slot = Find(id)) slot->widget->setEnabled(enabled);
}

void QtWindow::SetControlTip(int id, const std::u16string& tip) {
  if (ControlSlot* slot = Find(id)) slot->widget->setToolTip(ToQString(tip));
}

bool QtWindow::IsControlEnabled(int id) const {
  const ControlSlot* slot = Find(id);
  return slot && slot->widget->isEnabled();
}

// Reports the visibility last asked for, not the widget's, so a desktop control hidden by the bar
// or overlay rules still reads as visible.
bool QtWindow::IsControlVisible(int id) const {
  const ControlSlot* slot = Find(id);
  return slot && slot->visible;
}

void QtWindow::SetControlFont(int id, const Font& font) {
  ControlSlot* slot = Find(id);
  if (!slot) return;
  slot->font = font;
  if (IsDesktop()) return;
  slot->widget->setFont(ToQFont(font, options_.zoom));
}

void QtWindow::SetListItemText(int id, int index, const std::u16string& text) {
  ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return;
  auto* box = static_cast<QComboBox*>(slot->widget);
  if (index < 0 || index >= box->count()) return;
  // Signals from the box are blocked while the program changes it, so the change is not reported
  // back as a user's.
  QSignalBlocker blocker(box);
  box->setItemText(index, ToQString(text));
}

int QtWindow::AddListItem(int id, const std::u16string& text) {
  ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return -1;
  auto* box = static_cast<QComboBox*>(slot->widget);
  QSignalBlocker blocker(box);
  box->addItem(ToQString(text));
  // A new list starts without a selection, as the handheld's does.
  if (box->count() == 1) box->setCurrentIndex(-1);
  return box->count() - 1;
}

int QtWindow::ListItemCount(int id) const {
  const ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return 0;
  return static_cast<QComboBox*>(slot->widget)->count();
}

int QtWindow::ListSelection(int id) const {
  const ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return -1;
  return static_cast<QComboBox*>(slot->widget)->currentIndex();
}

void QtWindow::SetListSelection(int id, int index) {
  ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return;
  auto* box = static_cast<QComboBox*>(slot->widget);
  QSignalBlocker blocker(box);
  // Any index outside 0..count-1, including -1, clears the selection.
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

// A real button is clicked through Qt, so its own signal connections run as for a pointer click.
// Any other id, known or not, gets a kBnClicked command dispatched directly.
void QtWindow::SimulateClick(int id) {
  ControlSlot* slot = Find(id);
  if (slot && slot->kind == ControlKind::kButton) {
    static_cast<QPushButton*>(slot->widget)->click();
  } else {
    Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kBnClicked), 0);
  }
}

void QtWindow::SimulateListPick(int id, int index) {
  ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return;
  auto* box = static_cast<QComboBox*>(slot->widget);
  // Replays a user's pick: the drop-down notice, then the silent selection, then the change
  // notice. An index out of range leaves the selection as it was but still sends kCbnSelChange.
  Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kCbnDropDown), 0);
  {
    QSignalBlocker blocker(box);
    if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
  }
  Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kCbnSelChange), 0);
}

}  // namespace tolvik
