#include "desktop/about_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/dialog_texts.h"
#include "shell/status_texts.h"

#ifndef TOLVIK_VERSION
// Fallback when the build does not define the version, so the version line then reads "0".
#define TOLVIK_VERSION "0"
#endif

namespace tolvik {

QString ApplicationVersion() { return QStringLiteral(TOLVIK_VERSION); }

DesktopAboutDialog::DesktopAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("aboutDialog");
  auto* root = new QVBoxLayout(this);
  // The dialog takes its layout's size hint and cannot be resized by the user; with the licence
  // label's fixed width below, its width stays bounded whatever the text length.
  root->setSizeConstraint(QLayout::SetFixedSize);
  root->setSpacing(8);

  auto* head = new QHBoxLayout;
  const QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) {
    auto* picture = new QLabel;
    picture->setPixmap(icon.pixmap(64, 64));
    head->addWidget(picture, 0, Qt::AlignTop);
  }
  auto* text = new QVBoxLayout;
  auto* name = new QLabel("Tolvik");
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  name->setFont(big);
  line_ = new QLabel;
  version_ = new QLabel;
  version_->setObjectName("version");
  version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->addWidget(name);
  text->addWidget(line_);
  text->addWidget(version_);
  head->addLayout(text);
  root->addLayout(head);

  licence_ = new QLabel;
  licence_->setObjectName("licence");
  licence_->setWordWrap(true);
  // About 60 average characters wide, so the wrapped licence keeps the same width in either
  // language.
  licence_->setFixedWidth(licence_->fontMetrics().averageCharWidth() * 60);
  root->addWidget(licence_);
  auto* copyright = new QLabel(QString::fromUtf16(u"© 2026 Tolvik developers"));
  root->addWidget(copyright);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Close);
  buttons_->setObjectName("buttons");
  root->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Must stay after line_, version_, licence_ and buttons_ are created, since SetLanguage writes
  // to each of them.
  SetLanguage(IsEnglish());
}

void DesktopAboutDialog::SetLanguage(bool english) {
  setWindowTitle(Pick(texts::kAboutTitle, english));
  line_->setText(Pick(texts::kAboutLine, english));
  version_->setText(Pick(texts::kVersion, english) + " " + ApplicationVersion());
  licence_->setText(Pick(texts::kLicence, english) + ": " + Pick(texts::kLicenceLine, english));
  // Replaces the button box's own Close label so that it follows the chosen language.
  buttons_->button(QDialogButtonBox::Close)->setText(Pick(texts::kClose, english));
}

// exec() blocks until the dialog is closed; the dialog lives on the stack and is destroyed on
// return.
void ShowAbout(QWidget* parent) {
  DesktopAboutDialog dialog(parent);
  dialog.exec();
}

}  // namespace tolvik
