// Rytmora's entry: starts Qt and the sound output, runs startup on the window model, shows the
// window and runs the event loop until Exit or the window's close.
#include <QApplication>
#include <QScreen>
#include <iostream>
#include <memory>

#include "app/Edit.h"
#include "gui/MainWindow.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Rytmora"));

  // Twips per pixel of the screen the window opens on.
  double tx = 15.0;
  double ty = 15.0;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    tx = 1440.0 / screen->logicalDotsPerInchX();
    ty = 1440.0 / screen->logicalDotsPerInchY();
  }

  // Without a sound device the program runs on silently; the status line says which it is.
  const std::unique_ptr<ry::AudioEngine> engine = ry::AudioEngine::openDevice();
  std::cerr << engine->statusLine() << '\n';

  ry::QtPlatform platform;
  ry::Edit edit(platform, *engine, tx, ty);
  edit.shell.startUp();
  ry::MainWindow window(edit, platform);
  window.show();
  // Leaving main destroys the window, then the model, then the engine, which closes the audio
  // stream cleanly.
  return QApplication::exec();
}
