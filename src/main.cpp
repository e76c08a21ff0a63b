// Rytmora's entry: the command line first (help, version and render need neither a display nor a
// sound device, so Qt is not started for them); otherwise starts Qt and the sound output, runs
// startup on the window model, shows the window, opens a file named on the command line, and runs
// the event loop until Exit or the window's close.
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/CommandLine.h"
#include "app/Edit.h"
#include "gui/MainWindow.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"

int main(int argc, char** argv) {
  const ry::CommandLine commandLine =
      ry::parseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  switch (commandLine.action) {
    case ry::CommandLine::Action::kHelp:
      std::cout << ry::helpText();
      return ry::kExitOk;
    case ry::CommandLine::Action::kVersion:
      std::cout << ry::versionText();
      return ry::kExitOk;
    case ry::CommandLine::Action::kUsageError:
      std::cerr << "rytmora: " << commandLine.error << '\n' << ry::usageText();
      return ry::kExitUsage;
    case ry::CommandLine::Action::kRender:
      return ry::runRender(commandLine.render, std::cerr, ::isatty(STDERR_FILENO) == 1);
    case ry::CommandLine::Action::kWindow:
      break;
  }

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
  if (!commandLine.openFile.empty()) {
    // Opened once the window is up, as Open Pattern or Open Song would, with the full path the
    // open dialog would give.
    std::error_code ec;
    std::string path = std::filesystem::absolute(commandLine.openFile, ec).string();
    if (ec) path = commandLine.openFile;
    const bool song = commandLine.openSong;
    QTimer::singleShot(0, &window, [&edit, path, song] {
      if (song) {
        edit.files.readSong(path);
      } else {
        edit.files.readPattern(path);
      }
    });
  }
  // Leaving main destroys the window, then the model, then the engine, which closes the audio
  // stream cleanly.
  return QApplication::exec();
}
