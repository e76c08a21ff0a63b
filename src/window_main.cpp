// The window half of the program, loaded by main only when the window starts, so that the command
// line's render, --help and --version never load Qt: starts Qt and the sound output, runs startup
// on the window model, shows the window, opens a file named on the command line, and runs the event
// loop until Exit or the window's close.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/FileDrop.h"
#include "app/midi/AudioMidiSettings.h"
#include "app/window/Edit.h"
#include "gui/MainWindow.h"
#include "gui/QtPlatform.h"
#include "sound/AudioEngine.h"

namespace {

QtMessageHandler qtHandler = nullptr;

// Qt's messages while QApplication starts, held back until it is known whether it started.
struct HeldMessage {
  QtMsgType type;
  std::string category, file, function;
  int line;
  QString text;
};
std::vector<HeldMessage> held;

// Qt ends the program with abort() and a core dump when its window system cannot start, most
// often for want of a display, after several lines about platform plugins. Then the program says
// in one line of its own what is wrong and how to run it anyway, and ends with status 1.
void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    held.push_back({type, context.category ? context.category : "",
                    context.file ? context.file : "", context.function ? context.function : "",
                    context.line, message});
    return;
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string why = (display && *display) || (wayland && *wayland)
                              ? "the display could not be opened"
                              : "no display is set (DISPLAY is empty)";
  const std::string line = "rytmora: cannot show the window: " + why +
                           ". Without a desktop, run it as: xvfb-run -a rytmora\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

// Qt started: its messages go out as they would have.
void releaseStartupMessages() {
  qInstallMessageHandler(qtHandler);
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                     m.function.empty() ? nullptr : m.function.c_str(),
                                     m.category.empty() ? nullptr : m.category.c_str());
    if (qtHandler) qtHandler(m.type, context, m.text);
  }
  held.clear();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int rytmora_window_main(int argc, char** argv,
                                                                          const char* openFile,
                                                                          int /*openSong*/) {
  qtHandler = qInstallMessageHandler(startupMessages);
  QApplication app(argc, argv);
  releaseStartupMessages();
  QApplication::setApplicationName(QStringLiteral("Rytmora"));

  // Twips per pixel of the screen the window opens on.
  double tx = 15.0;
  double ty = 15.0;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    tx = 1440.0 / screen->logicalDotsPerInchX();
    ty = 1440.0 / screen->logicalDotsPerInchY();
  }

  // Without a sound device the program runs on silently; the status line says which it is.
  ry::QtPlatform platform;
  // JACK when the user chose it in Audio & MIDI (or RYTMORA_AUDIO=jack), with the ports chosen.
  const ry::AudioMidiChoice choice = ry::readAudioMidiChoice(platform);
  // RYTMORA_AUDIO=jack asks for JACK too, with the ports chosen in the dialog.
  const char* audioChoice = std::getenv("RYTMORA_AUDIO");
  const bool jack = choice.useJack || (audioChoice && std::string_view(audioChoice) == "jack");
  const std::unique_ptr<ry::AudioEngine> engine =
      ry::AudioEngine::openDevice(std::nullopt, jack ? &choice.jack : nullptr);
  std::cerr << engine->statusLine() << '\n';

  ry::Edit edit(platform, *engine, tx, ty);
  edit.shell.startUp();
  ry::MainWindow window(edit, platform);
  window.show();
  if (openFile != nullptr && *openFile != '\0') {
    // Opened once the window is up, as the menu would open it (a pattern, song, project, kit or
    // sample, by its kind, as a drop does), with the full path the open dialog would give.
    std::error_code ec;
    std::string path = std::filesystem::absolute(openFile, ec).string();
    if (ec) path = openFile;
    QTimer::singleShot(0, &window, [&edit, path] { ry::openDroppedFile(edit, path); });
  }
  // Leaving destroys the window, then the model, then the engine, which closes the audio stream
  // cleanly.
  return QApplication::exec();
}
