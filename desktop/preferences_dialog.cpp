/*
 * Builds the preferences dialog's widgets, fills them from a Preferences value and reads them back
 * with Edited; EditPreferences runs it modally over the stored settings and applies the result.
 * Build creates every widget pointer, so it must run before anything else touches them. Combo
 * index 0 means English and index 1 Chinese, a mapping shared by the constructor, the change
 * handler and Edited. SetLanguage relabels every text in place, and the combo calls it on each
 * change, so the dialog follows the choice before OK is pressed.
 */
#include "desktop/preferences_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/dialog_style.h"
#include "desktop/dialog_texts.h"
#include "platform/qt/qt_text.h"
#include "shell/diagnostic_log.h"
#include "shell/status_texts.h"

namespace tolvik {

PreferencesDialog::PreferencesDialog(const Preferences& preferences, QWidget* parent)
    : QDialog(parent) {
  setObjectName("preferencesDialog");
  setStyleSheet(kDialogRoleStyle);
  Build();
  // The index is set before the combo is connected, so it does not fire SetLanguage; the explicit
  // call below labels the dialog instead.
  language_->setCurrentIndex(preferences.english ? 0 : 1);
  connectAtStart_->setChecked(preferences.connectAtStart);
  showDamaged_->setChecked(preferences.showDamaged);
  folder_->setText(ToQString(preferences.snapshotFolder));
  // The placeholder shows the default folder while the field is empty, which Edited stores as an
  // empty string; Browse also starts from it.
  folder_->setPlaceholderText(ToQString(DefaultSnapshotFolder()));
  SetLanguage(preferences.english);
  connect(language_, &QComboBox::currentIndexChanged, this,
          [this](int index) { SetLanguage(index == 0); });
  connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void PreferencesDialog::Build() {
  auto* root = new QVBoxLayout(this);
  // With a fixed size constraint the dialog takes its contents' size, so relabelling in another
  // language resizes it to fit.
  root->setSizeConstraint(QLayout::SetFixedSize);
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  root->addLayout(form);

  language_ = new QComboBox;
  language_->setObjectName("language");
  // Each language is named in itself.
  language_->addItems({QString::fromUtf16(texts::kEnglish.english),
                       QString::fromUtf16(texts::kChinese.english)});
  connectAtStart_ = new QCheckBox;
  connectAtStart_->setObjectName("connectAtStart");
  showDamaged_ = new QCheckBox;
  showDamaged_->setObjectName("showDamaged");
  folder_ = new QLineEdit;
  folder_->setObjectName("snapshotFolder");
  // Wide enough for a sample path plus 16 pixels of margin, so a typical folder shows without
  // scrolling.
  folder_->setMinimumWidth(folder_->fontMetrics().horizontalAdvance(
                               "/home/someone/.local/share/tolvik/photo/2026") + 16);
  browse_ = new QPushButton;
  browse_->setObjectName("browse");
  // Keeps Browse from taking the default role when focused, so Enter still reaches OK.
  browse_->setAutoDefault(false);
  auto* folderRow = new QWidget;
  auto* folderLayout = new QHBoxLayout(folderRow);
  folderLayout->setContentsMargins(0, 0, 0, 0);
  folderLayout->addWidget(folder_, 1);
  folderLayout->addWidget(browse_);

  languageLabel_ = new QLabel;
  startLabel_ = new QLabel;
  folderLabel_ = new QLabel;
  languageLabel_->setBuddy(language_);
  startLabel_->setBuddy(connectAtStart_);
  folderLabel_->setBuddy(folder_);
  picturesLabel_ = new QLabel;
  picturesLabel_->setBuddy(showDamaged_);
  form->addRow(languageLabel_, language_);
  form->addRow(startLabel_, connectAtStart_);
  form->addRow(folderLabel_, folderRow);
  form->addRow(picturesLabel_, showDamaged_);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons_->setObjectName("buttons");
  root->addSpacing(6);
  root->addWidget(buttons_);
}

void PreferencesDialog::SetLanguage(bool english) {
  // Kept for Browse, which titles the folder chooser in the language now shown.
  english_ = english;
  setWindowTitle(Pick(texts::kPreferencesTitle, english));
  languageLabel_->setText(Pick(texts::kLanguage, english));
  startLabel_->setText(Pick(texts::kStartUp, english));
  connectAtStart_->setText(Pick(texts::kConnectAtStart, english));
  folderLabel_->setText(Pick(texts::kSnapshotFolder, english));
  picturesLabel_->setText(Pick(texts::kPictures, english));
  showDamaged_->setText(Pick(texts::kShowDamaged, english));
  browse_->setText(Pick(texts::kBrowse, english));
  buttons_->button(QDialogButtonBox::Ok)->setText(Pick(texts::kOk, english));
  buttons_->button(QDialogButtonBox::Cancel)->setText(Pick(texts::kCancel, english));
}

Preferences PreferencesDialog::Edited() const {
  Preferences preferences;
  preferences.english = language_->currentIndex() == 0;
  preferences.connectAtStart = connectAtStart_->isChecked();
  // Trimmed, so " /tmp/x " is stored as "/tmp/x"; a field of spaces becomes empty, which means the
  // default folder.
  preferences.snapshotFolder = FromQString(folder_->text().trimmed());
  preferences.showDamaged = showDamaged_->isChecked();
  return preferences;
}

void PreferencesDialog::Browse() {
  // An empty field opens the chooser at the placeholder's default folder.
  const QString start = folder_->text().isEmpty() ? folder_->placeholderText() : folder_->text();
  const QString chosen =
      QFileDialog::getExistingDirectory(this, Pick(texts::kChooseFolder, english_), start);
  // A cancelled chooser returns an empty string and leaves the field as it was.
  if (!chosen.isEmpty()) folder_->setText(chosen);
}

std::optional<Preferences> EditPreferences(SettingsStore& store, QWidget* parent) {
  // IsEnglish is the fallback used when no language was ever stored.
  PreferencesDialog dialog(ReadPreferences(store, IsEnglish()), parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const Preferences chosen = dialog.Edited();
  // A failed write is only logged: the language is still switched and the choice still returned.
  if (!WritePreferences(store, chosen)) {
    GetLog().LogWrite(kLogError, "cannot write the preferences (the settings file cannot be written)");
  }
  if (chosen.english) {
    SetEnglishTexts();
  } else {
    SetChineseTexts();
  }
  return chosen;
}

}  // namespace tolvik
