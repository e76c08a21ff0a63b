// The window half of the program, loaded by main only when the window starts, so that the command
// line's render, --help and --version never load Qt: starts Qt and the sound output, runs startup
// on the window model, shows the window, opens a file named on the command line, and runs the event
// loop until Exit or the window's close.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/Edit.h"
#include "gui/MainWindow.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"

extern "C" __attribute__((visibility("default"))) int rytmora_window_main(int argc, char** argv,
                                                                          const char* openFile,
                                                                          int openSong) {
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
  if (openFile != nullptr && *openFile != '\0') {
    // Opened once the window is up, as Open Pattern or Open Song would, with the full path the
    // open dialog would give.
    std::error_code ec;
    std::string path = std::filesystem::absolute(openFile, ec).string();
    if (ec) path = openFile;
    QTimer::singleShot(0, &window, [&edit, path, song = openSong != 0] {
      if (song) {
        edit.files.readSong(path);
      } else {
        edit.files.readPattern(path);
      }
    });
  }
  // Leaving destroys the window, then the model, then the engine, which closes the audio stream
  // cleanly.
  return QApplication::exec();
}
