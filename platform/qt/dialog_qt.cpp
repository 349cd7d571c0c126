#include "platform/qt/dialog_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <map>

#include "platform/qt/qt_text.h"

namespace tolvik {
namespace {

// The dialog font: the template's face or its stand-ins; 9 points are 12
// pixels on the handheld.
QFont DialogFont(const DialogTemplate& dialogTemplate, int zoom) {
  QFont font;
  font.setFamilies(FontFamilies(dialogTemplate.fontFace));
  int points = dialogTemplate.fontPoints > 0 ? dialogTemplate.fontPoints : 9;
  font.setPixelSize(std::max(1, points * 96 / 72) * zoom);
  return font;
}

// A combo box's template height includes its drop-down list; its field shows
// this high.
constexpr int kComboFieldHeight = 20;

}  // namespace

class QtDialogWindow final : public QDialog, public DialogWindow {
 public:
  QtDialogWindow(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                 const QtDialogOptions& options, QWidget* parent)
      : QDialog(parent), template_(dialogTemplate), handler_(handler), options_(options) {
    setWindowTitle(ToQString(dialogTemplate.caption));
    setFont(DialogFont(dialogTemplate, options_.zoom));
    content_ = new QWidget(this);
    Rect size = DialogUnitsToPixels({0, 0, dialogTemplate.width, dialogTemplate.height});
    clientSize_ = Rect{0, 0, size.Width(), size.Height()};
    for (const DialogControlTemplate& control : template_.controls) CreateItem(control);
    Layout();
  }

  // DialogWindow
  const DialogTemplate& Template() const override { return template_; }
  Rect ScreenRect() const override { return options_.screen; }
  void SetCaption(const std::u16string& caption) override {
    setWindowTitle(ToQString(caption));
    if (title_) title_->setText(ToQString(caption));
  }
  std::u16string Caption() const override { return FromQString(windowTitle()); }

  bool SetUpFullScreen() override {
    if (fullScreen_) return true;
    fullScreen_ = true;
    strip_ = new QWidget(this);
    strip_->setAutoFillBackground(true);
    QPalette palette = strip_->palette();
    palette.setColor(QPalette::Window, options_.desktop ? QColor(0x2b, 0x34, 0x42) : QColor(0, 0, 128));
    palette.setColor(QPalette::WindowText, options_.desktop ? QColor(0xdf, 0xe5, 0xec) : Qt::white);
    strip_->setPalette(palette);
    title_ = new QLabel(windowTitle(), strip_);
    title_->setTextFormat(Qt::PlainText);
    done_ = new QPushButton(QStringLiteral("ok"), strip_);
    done_->setAutoDefault(false);
    done_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(done_, &QPushButton::clicked, this,
                     [this] { SendCommand(kIdOk, kBnClicked); });
    int stripHeight = kDialogTitleStripHeight;
    clientSize_ = Rect{0, 0, options_.screen.Width(), options_.screen.Height() - stripHeight};
    Layout();
    return true;
  }
  bool IsFullScreen() const override { return fullScreen_; }

  void EndDialog(int result) override {
    if (ended_) return;
    ended_ = true;
    result_ = result;
    if (running_) QDialog::done(result);
  }
  bool HasEnded() const override { return ended_; }
  int Result() const { return result_; }

  bool HasItem(int id) const override { return items_.count(id) != 0; }

  void SetItemText(int id, const std::u16string& text) override {
    Item* item = Find(id);
    if (!item) return;
    QString q = ToQString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(item->widget)) {
      edit->setText(q);
    } else if (auto* combo = qobject_cast<QComboBox*>(item->widget)) {
      combo->setEditText(q);
    } else if (auto* button = qobject_cast<QAbstractButton*>(item->widget)) {
      button->setText(q);
    } else if (auto* label = qobject_cast<QLabel*>(item->widget)) {
      label->setText(q);
    }
  }

  std::u16string ItemText(int id) const override {
    const Item* item = Find(id);
    if (!item) return {};
    QString q;
    if (auto* edit = qobject_cast<QLineEdit*>(item->widget)) {
      q = edit->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(item->widget)) {
      q = combo->currentText();
    } else if (auto* button = qobject_cast<QAbstractButton*>(item->widget)) {
      q = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(item->widget)) {
      q = label->text();
    }
    return FromQString(q).substr(0, kDialogTextMax);
  }

  void SetCheck(int id, bool checked) override {
    const Item* item = Find(id);
    if (auto* button = item ? qobject_cast<QAbstractButton*>(item->widget) : nullptr) {
      QSignalBlocker blocker(button);
      button->setChecked(checked);
    }
  }
  bool IsChecked(int id) const override {
    const Item* item = Find(id);
    auto* button = item ? qobject_cast<QAbstractButton*>(item->widget) : nullptr;
    return button && button->isCheckable() && button->isChecked();
  }

  void SetFocus(int id) override {
    if (Item* item = Find(id)) {
      focus_ = id;
      item->widget->setFocus(Qt::OtherFocusReason);
    }
  }
  int Focus() const override {
    QWidget* focused = QApplication::focusWidget();
    for (const auto& [id, item] : items_) {
      if (focused && (item.widget == focused || item.widget->isAncestorOf(focused))) return id;
    }
    return focus_;
  }

  void ShowItem(int id, bool visible) override {
    if (Item* item = Find(id)) {
      item->visible = visible;
      item->widget->setVisible(visible);
    }
  }
  bool IsItemVisible(int id) const override {
    const Item* item = Find(id);
    return item && item->visible;
  }
  void MoveItem(int id, const Rect& rect) override {
    if (Item* item = Find(id)) {
      item->rect = rect;
      Place(*item);
    }
  }
  Rect ItemRect(int id) const override {
    const Item* item = Find(id);
    return item ? item->rect : Rect{};
  }

  void SetTimer(int id, int ms) override {
    QTimer*& timer = timers_[id];
    if (!timer) {
      timer = new QTimer(this);
      QObject::connect(timer, &QTimer::timeout, this, [this, id] {
        if (!ended_) Deliver(kWmTimer, static_cast<WParam>(id), 0);
      });
    }
    timer->start(ms);
  }
  void KillTimer(int id) override {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
  }

  void ListSetStyle(int id, bool gridLines, bool fullRowSelect) override {
    if (QTableWidget* table = Table(id)) {
      table->setShowGrid(gridLines);
      table->setSelectionBehavior(fullRowSelect ? QAbstractItemView::SelectRows
                                                : QAbstractItemView::SelectItems);
    }
  }
  void ListSetRowHeight(int id, int pixels) override {
    if (QTableWidget* table = Table(id)) {
      table->verticalHeader()->setMinimumSectionSize(1);
      table->verticalHeader()->setDefaultSectionSize(pixels * options_.zoom);
    }
  }
  void ListInsertColumn(int id, int column, const std::u16string& text, int width,
                        TextAlign align) override {
    QTableWidget* table = Table(id);
    if (!table || column < 0) return;
    int at = std::min(column, table->columnCount());
    table->insertColumn(at);
    auto* header = new QTableWidgetItem(ToQString(text));
    header->setTextAlignment(align == TextAlign::kRight    ? Qt::AlignRight | Qt::AlignVCenter
                             : align == TextAlign::kCentre ? Qt::AlignCenter
                                                           : Qt::AlignLeft | Qt::AlignVCenter);
    table->setHorizontalHeaderItem(at, header);
    table->setColumnWidth(at, width * options_.zoom);
    widths_[id].insert(widths_[id].begin() + at, width);
  }
  int ListColumnCount(int id) const override {
    const QTableWidget* table = Table(id);
    return table ? table->columnCount() : 0;
  }
  std::u16string ListColumnText(int id, int column) const override {
    const QTableWidget* table = Table(id);
    QTableWidgetItem* header = table ? table->horizontalHeaderItem(column) : nullptr;
    return header ? FromQString(header->text()) : std::u16string();
  }
  int ListColumnWidth(int id, int column) const override {
    auto found = widths_.find(id);
    if (found == widths_.end() || column < 0 || column >= static_cast<int>(found->second.size()))
      return 0;
    return found->second[static_cast<size_t>(column)];
  }
  int ListInsertRow(int id, int row, const std::u16string& text) override {
    QTableWidget* table = Table(id);
    if (!table || row < 0) return -1;
    int at = std::min(row, table->rowCount());
    table->insertRow(at);
    table->setItem(at, 0, MakeCell(text));
    return at;
  }
  bool ListSetCell(int id, int row, int column, const std::u16string& text) override {
    QTableWidget* table = Table(id);
    if (!table || row < 0 || row >= table->rowCount() || column < 0 ||
        column >= table->columnCount())
      return false;
    table->setItem(row, column, MakeCell(text));
    return true;
  }
  std::u16string ListCell(int id, int row, int column) const override {
    const QTableWidget* table = Table(id);
    QTableWidgetItem* cell = table ? table->item(row, column) : nullptr;
    return cell ? FromQString(cell->text()) : std::u16string();
  }
  int ListRowCount(int id) const override {
    const QTableWidget* table = Table(id);
    return table ? table->rowCount() : 0;
  }
  bool ListDeleteRow(int id, int row) override {
    QTableWidget* table = Table(id);
    if (!table || row < 0 || row >= table->rowCount()) return false;
    table->removeRow(row);
    table->clearSelection();
    return true;
  }
  int ListSelection(int id) const override {
    const QTableWidget* table = Table(id);
    if (!table || !table->selectionModel()) return -1;
    QModelIndexList rows = table->selectionModel()->selectedRows();
    if (!rows.isEmpty()) return rows.first().row();
    QList<QTableWidgetItem*> cells = table->selectedItems();
    return cells.isEmpty() ? -1 : cells.first()->row();
  }
  bool ListSelectRow(int id, int row) override {
    QTableWidget* table = Table(id);
    if (!table || row < 0 || row >= table->rowCount()) return false;
    table->selectRow(row);
    table->setCurrentCell(row, 0, QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect);
    SetFocus(id);
    return true;
  }
  bool ListEnsureVisible(int id, int row) override {
    QTableWidget* table = Table(id);
    if (!table || row < 0 || row >= table->rowCount()) return false;
    table->scrollToItem(table->item(row, 0));
    return true;
  }

  LParam SendCommand(int id, uint16_t notification = kBnClicked) override {
    return Deliver(kWmCommand, MakeWParam(static_cast<uint16_t>(id), notification), 0);
  }

  LParam Deliver(uint32_t message, WParam wParam, LParam lParam) {
    LParam result = 0;
    handler_.ProcessDialogMessage(*this, message, wParam, lParam, result);
    return result;
  }

  // The modal run; returns at once when the dialog has already ended.
  void Run() {
    if (ended_) return;
    running_ = true;
    QDialog::exec();
    running_ = false;
  }

 protected:
  // Escape and the window's close button: Cancel from the system; the
  // handler decides whether the dialog ends.
  void reject() override { SendCommand(kIdCancel, kBnClicked); }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (!ended_) SendCommand(kIdCancel, kBnClicked);
  }

 private:
  struct Item {
    const DialogControlTemplate* control;
    QWidget* widget;
    Rect rect;
    bool visible = true;
  };

  void CreateItem(const DialogControlTemplate& control) {
    QWidget* widget = nullptr;
    QString text = ToQString(control.text);
    int id = control.id;
    switch (control.kind) {
      case DialogControlKind::kLabel: {
        auto* label = new QLabel(text, content_);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment((control.style & kDsCentre) ? Qt::AlignHCenter | Qt::AlignTop
                                                        : Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
      }
      case DialogControlKind::kIcon: {
        auto* label = new QLabel(content_);
        QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) label->setPixmap(icon.pixmap(32 * options_.zoom));
        widget = label;
        break;
      }
      case DialogControlKind::kEdit: {
        auto* edit = new QLineEdit(text, content_);
        if (control.style & kDsPassword) edit->setEchoMode(QLineEdit::Password);
        if (control.style & kDsDigitsOnly) {
          edit->setValidator(
              new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        }
        widget = edit;
        break;
      }
      case DialogControlKind::kComboEdit: {
        auto* combo = new QComboBox(content_);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setEditText(text);
        widget = combo;
        break;
      }
      case DialogControlKind::kCheckBox: {
        auto* box = new QCheckBox(text, content_);
        QObject::connect(box, &QCheckBox::clicked, this,
                         [this, id] { SendCommand(id, kBnClicked); });
        widget = box;
        break;
      }
      case DialogControlKind::kRadioButton: {
        auto* radio = new QRadioButton(text, content_);
        radio->setAutoExclusive(false);
        // The group rule lives in UserClick, so a person's click and a
        // script's click do the same.
        QObject::connect(radio, &QRadioButton::clicked, this, [this, id] { UserClick(id); });
        widget = radio;
        break;
      }
      case DialogControlKind::kPushButton:
      case DialogControlKind::kDefaultPushButton: {
        auto* button = new QPushButton(text, content_);
        bool isDefault = control.kind == DialogControlKind::kDefaultPushButton;
        button->setAutoDefault(isDefault);
        button->setDefault(isDefault);
        QObject::connect(button, &QPushButton::clicked, this,
                         [this, id] { SendCommand(id, kBnClicked); });
        widget = button;
        break;
      }
      case DialogControlKind::kReportList: {
        auto* table = new QTableWidget(content_);
        table->setColumnCount(0);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setHighlightSections(false);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setWordWrap(false);
        widget = table;
        break;
      }
    }
    widget->setObjectName(QStringLiteral("item%1").arg(id));
    bool visible = !(control.style & kDsHidden);
    widget->setVisible(visible);
    Item item{&control, widget, DialogUnitsToPixels(control.place), visible};
    Place(item);
    if (id != kNoControlId) {
      items_[id] = item;
    } else {
      unnamed_.push_back(item);
    }
  }

  QTableWidgetItem* MakeCell(const std::u16string& text) {
    auto* cell = new QTableWidgetItem(ToQString(text));
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return cell;
  }

  void Place(const Item& item) {
    int zoom = options_.zoom;
    int height = item.rect.Height();
    if (item.control->kind == DialogControlKind::kComboEdit)
      height = std::min(height, kComboFieldHeight);
    item.widget->setGeometry(item.rect.left * zoom, item.rect.top * zoom, item.rect.Width() * zoom,
                             height * zoom);
  }

  void Layout() {
    int zoom = options_.zoom;
    int top = 0;
    if (strip_) {
      int width = clientSize_.Width();
      strip_->setGeometry(0, 0, width * zoom, kDialogTitleStripHeight * zoom);
      title_->setGeometry(4 * zoom, 0, (width - 40) * zoom, kDialogTitleStripHeight * zoom);
      done_->setGeometry((width - 32) * zoom, 3 * zoom, 28 * zoom,
                         (kDialogTitleStripHeight - 6) * zoom);
      top = kDialogTitleStripHeight;
    }
    content_->setGeometry(0, top * zoom, clientSize_.Width() * zoom, clientSize_.Height() * zoom);
    setFixedSize(clientSize_.Width() * zoom, (clientSize_.Height() + top) * zoom);
  }

  Item* Find(int id) {
    auto found = items_.find(id);
    return found == items_.end() ? nullptr : &found->second;
  }
  const Item* Find(int id) const {
    auto found = items_.find(id);
    return found == items_.end() ? nullptr : &found->second;
  }
  QTableWidget* Table(int id) const {
    const Item* item = Find(id);
    return item ? qobject_cast<QTableWidget*>(item->widget) : nullptr;
  }

  DialogTemplate template_;
  DialogHandler& handler_;
  QtDialogOptions options_;
  QWidget* content_ = nullptr;
  QWidget* strip_ = nullptr;
  QLabel* title_ = nullptr;
  QPushButton* done_ = nullptr;
  Rect clientSize_;
  std::map<int, Item> items_;
  std::vector<Item> unnamed_;
  std::map<int, std::vector<int>> widths_;
  std::map<int, QTimer*> timers_;
  int focus_ = kNoControlId;
  bool fullScreen_ = false;
  bool ended_ = false;
  bool running_ = false;
  int result_ = 0;
};

int QtDialogSystem::RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                             Window*) {
  if (!QApplication::instance()) return -1;
  // Owned by the foreground window of the moment.
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  QtDialogWindow dialog(dialogTemplate, handler, options_, parent);
  open_.push_back(&dialog);
  dialog.Deliver(kWmInitDialog, 0, 0);
  if (!dialog.HasEnded()) {
    QTimer::singleShot(0, &dialog, [this, &dialog] {
      RunSteps(dialog);
      if (options_.headless && !dialog.HasEnded()) {
        ++unfinished_;
        dialog.EndDialog(kIdCancel);
      }
    });
    dialog.Run();
  }
  open_.pop_back();
  return dialog.Result();
}

DialogWindow* QtDialogSystem::ActiveDialog() { return open_.empty() ? nullptr : open_.back(); }

}  // namespace tolvik

namespace tolvik {

bool QtDialogSystem::OpenDocument(const std::string& path) {
  RememberDocument(path);
  if (options_.headless) return true;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace tolvik
