// Test helpers for the desktop dialogs: one QApplication on the offscreen
// platform (unless a display is asked for), typing as a person does, waiting
// on the event loop, and screenshots kept as test artefacts.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <ostream>

namespace tolvik::testing {

inline QApplication& TestApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "tolvik_desktop_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Replaces the edit's text key by key, as typing does (textEdited fires).
inline void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(edit, &erase);
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
}

// Runs the event loop until `done` or `ms` passed; `done` at the end.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

// Saves the widget as it is drawn to dialog-screenshots/NAME.png under the
// test's working folder (the build folder under CTest); the path, or empty.
// On a real display (an X server such as Xvfb) the whole screen with the
// widget in its middle goes to NAME_screen.png as well.
inline QString SaveScreenshot(QWidget* widget, const QString& name) {
  QDir folder(QDir::current().filePath("dialog-screenshots"));
  if (!folder.exists() && !QDir().mkpath(folder.path())) return {};
  widget->show();
  QApplication::processEvents();
  const QString path = folder.filePath(name + ".png");
  if (!widget->grab().save(path)) return {};
  QScreen* screen = widget->screen();
  if (screen && QGuiApplication::platformName() == "xcb") {
    widget->move(screen->geometry().center() - widget->rect().center());
    WaitFor([] { return false; }, 300);
    screen->grabWindow(0).save(folder.filePath(name + "_screen.png"));
  }
  return path;
}

}  // namespace tolvik::testing

// Test failures print Qt's texts as UTF-8.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
