// Qt implementation of the program's desktop services.
#include "gui/QtPlatform.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/groove/GrooveCommands.h"
#include "app/window/controls/MenuItem.h"
#include "files/MessageText.h"
#include "gui/AudioMidiDialog.h"
#include "gui/ExportDialog.h"
#include "gui/GrooveWindow.h"
#include "gui/InstalledKitsDialog.h"
#include "gui/LongMessageBox.h"
#include "gui/MenuFill.h"

namespace ry {

namespace {
// What a plain message box shows; a longer message scrolls in a box of its own.
constexpr std::size_t kShortMessageBytes = 1500;
constexpr std::size_t kShortMessageLines = 20;
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

QString nameFilterOf(const FileFilter& filter) {
  QString patterns = q(filter.pattern).replace(';', ' ').trimmed();
  QString description = q(filter.description).trimmed();
  if (patterns.isEmpty()) patterns = QStringLiteral("*");
  if (description.endsWith('(' + patterns + ')')) return description;
  if (description.isEmpty()) return patterns;
  return description + QStringLiteral(" (") + patterns + ')';
}

void QtPlatform::doEvents() {
  QApplication::processEvents();
}

void QtPlatform::setBusyPointer(bool busy) {
  // Qt stacks override cursors; keep exactly one while busy, however often it is asked for.
  if (busy && busyDepth_ == 0) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busyDepth_ = 1;
  } else if (!busy && busyDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    busyDepth_ = 0;
  }
}

void QtPlatform::messageBox(const std::string& text, const std::string& title) {
  // A message may quote a hostile file: it is bounded and escaped first, and a long one is shown
  // in a scrolling box that fits the screen, so its OK button is always there to press.
  const std::string shown = boundedMessage(text);
  std::size_t longestLine = 0, lines = 1, run = 0;
  for (char c : shown) {
    run = c == '\n' ? 0 : run + 1;
    lines += c == '\n' ? 1 : 0;
    longestLine = std::max(longestLine, run);
  }
  if (shown.size() <= kShortMessageBytes && lines <= kShortMessageLines && longestLine <= 200) {
    QMessageBox box(QMessageBox::NoIcon, q(title), q(shown), QMessageBox::Ok, owner_);
    box.exec();
    return;
  }
  LongMessageBox box(q(title), q(shown), owner_);
  box.exec();
}

void QtPlatform::logLine(const std::string& line) {
  std::cerr << line << std::endl;
}

void QtPlatform::showInformation(const std::string& title, const std::string& heading,
                                 const std::vector<InformationRow>& rows) {
  // Two aligned columns: rich text, with every text of the program escaped.
  QString html = QStringLiteral("<p><b>%1</b></p><table cellspacing=\"2\" cellpadding=\"2\">")
                     .arg(q(heading).toHtmlEscaped());
  for (const InformationRow& row : rows) {
    html += QStringLiteral("<tr><td style=\"padding-right:16px\"><b>%1</b></td><td>%2</td></tr>")
                .arg(q(row.name).toHtmlEscaped(), q(row.value).toHtmlEscaped());
  }
  html += QStringLiteral("</table>");
  // A scrolling text no taller than the screen leaves room for (a long list of keys fits a
  // 768-pixel screen), with OK under it.
  QDialog box(owner_);
  box.setWindowTitle(q(title));
  auto* layout = new QVBoxLayout(&box);
  auto* text = new QTextBrowser(&box);
  text->setHtml(html);
  text->setFrameShape(QFrame::NoFrame);
  text->setAccessibleName(q(heading));
  layout->addWidget(text);
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(ok, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  layout->addWidget(ok);
  const QSize wanted = text->document()->size().toSize() + QSize(40, 30);
  const QScreen* screen = owner_ != nullptr ? owner_->screen() : QGuiApplication::primaryScreen();
  const int tallest = screen != nullptr ? screen->availableGeometry().height() * 3 / 4 : 560;
  text->setMinimumSize(std::min(wanted.width(), 900), std::min(wanted.height(), tallest));
  ok->setFocus();
  box.exec();
}

std::string QtPlatform::openFileDialog(const FileFilter& filter, const std::string& title,
                                       const std::string& initialFolder) {
  QFileDialog dialog(owner_, q(title), q(initialFolder));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(nameFilterOf(filter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
}

std::string QtPlatform::saveFileDialog(const FileFilter& filter, const std::string& defaultName) {
  QFileDialog dialog(owner_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setNameFilter(nameFilterOf(filter));
  if (!defaultName.empty()) dialog.selectFile(q(defaultName));
  // Qt's dialog accepts a name in a folder that does not exist; the program may only be handed
  // names whose folder exists, so such a choice is refused and the dialog shown again.
  while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    const QString chosen = dialog.selectedFiles().first();
    if (QFileInfo(chosen).absoluteDir().exists()) {
      return QDir::toNativeSeparators(chosen).toStdString();
    }
    QMessageBox::warning(&dialog, dialog.windowTitle(),
                         QStringLiteral("The folder %1 does not exist.")
                             .arg(QDir::toNativeSeparators(QFileInfo(chosen).absolutePath())));
  }
  return "";
}

std::string QtPlatform::readSetting(const std::string& application, const std::string& section,
                                    const std::string& key, const std::string& fallback) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Rytmora"),
                     q(application));
  settings.beginGroup(q(section));
  const QVariant value = settings.value(q(key));
  if (!value.isValid()) return fallback;
  return value.toString().toStdString();
}

void QtPlatform::writeSetting(const std::string& application, const std::string& section,
                              const std::string& key, const std::string& value) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Rytmora"),
                     q(application));
  settings.beginGroup(q(section));
  settings.setValue(q(key), q(value));
}

std::optional<std::string> QtPlatform::askText(const std::string& title, const std::string& prompt,
                                               const std::string& initial) {
  QInputDialog dialog(owner_);
  dialog.setWindowTitle(q(title));
  dialog.setLabelText(q(prompt));
  dialog.setTextValue(q(initial));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toStdString();
}

std::optional<int> QtPlatform::chooseItem(const std::string& title, const std::string& prompt,
                                          const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list << q(item);
  bool ok = false;
  const QString chosen = QInputDialog::getItem(owner_, q(title), q(prompt), list, 0, false, &ok);
  if (!ok) return std::nullopt;
  const auto index = list.indexOf(chosen);
  if (index < 0) return std::nullopt;
  return static_cast<int>(index);
}

bool QtPlatform::askYesNo(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::Question, q(title), q(text), QMessageBox::Yes | QMessageBox::No,
                  owner_);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void QtPlatform::showGrooveWindow(GrooveCommands& grooves) {
  if (!grooveWindow_) {
    auto* window = new GrooveWindow(grooves, owner_);
    grooves.onChanged = [window = QPointer<GrooveWindow>(window)] {
      if (window) window->refresh();
    };
    grooveWindow_ = window;
    window->adjustSize();
    // Beside the main window, not over its grid, slots and Play: to its right where the screen
    // has room, else below it, else at the screen's right edge. Placed by the program itself, so
    // it holds with or without a window manager.
    if (owner_ != nullptr) {
      const QRect main = owner_->frameGeometry();
      const QScreen* screen = owner_->screen();
      const QRect room = screen != nullptr ? screen->availableGeometry() : main;
      const QSize size = window->frameGeometry().size();
      QPoint at(main.right() + 8, main.top());
      if (at.x() + size.width() > room.right()) at = QPoint(main.left(), main.bottom() + 8);
      if (at.y() + size.height() > room.bottom())
        at = QPoint(room.right() - size.width(), room.top());
      window->move(at);
    }
  }
  grooveWindow_->show();
  grooveWindow_->raise();
  grooveWindow_->activateWindow();
}

bool QtPlatform::exportChoicesDialog(ExportChoices& choices, bool withFormat) {
  ExportDialog dialog(choices, withFormat, owner_);
  if (dialog.exec() != QDialog::Accepted) return false;
  choices = dialog.choices();
  return true;
}

bool QtPlatform::audioMidiDialog(AudioMidiChoice& choice, MidiControl& midi) {
  AudioMidiDialog dialog(choice, midi, owner_);
  if (dialog.exec() != QDialog::Accepted) return false;
  choice = dialog.choice();
  return true;
}

std::optional<int> QtPlatform::installedKitsDialog(InstalledKits& kits) {
  InstalledKitsDialog dialog(kits, owner_);
  if (dialog.exec() != QDialog::Accepted || dialog.chosenKit() < 0) return std::nullopt;
  return dialog.chosenKit();
}

void QtPlatform::setWindowCaption(const std::string& caption) {
  if (owner_) owner_->window()->setWindowTitle(q(caption));
}

void QtPlatform::beginProgress(const std::string& text) {
  progress_ = std::make_unique<QProgressDialog>(q(text), QStringLiteral("Cancel"), 0, 1000, owner_);
  progress_->setWindowTitle(QStringLiteral("Rytmora"));
  progress_->setWindowModality(Qt::WindowModal);
  // Shown only when the work will take longer than this.
  progress_->setMinimumDuration(500);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setValue(0);
}

void QtPlatform::beginBackgroundProgress(const std::string& text) {
  beginProgress(text);
  // The window goes on while a kit loads on its own thread: pads, grid and transport answer.
  progress_->setWindowModality(Qt::NonModal);
}

bool QtPlatform::updateProgress(double fraction) {
  if (!progress_) return true;
  const int value = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000.0);
  // A window-modal progress dialog lets pending events run on each new value.
  if (value != progress_->value()) progress_->setValue(value);
  return !progress_->wasCanceled();
}

void QtPlatform::endProgress() {
  progress_.reset();
}

void QtPlatform::popupMenu(MenuItem& menu) {
  QMenu popup(owner_);
  fillMenu(popup, menu);
  // The item's click runs once the menu has closed, as after any menu choice.
  MenuItem* chosen = menuItemOf(popup.exec(QCursor::pos()));
  if (chosen != nullptr) chosen->userClick();
}

void QtPlatform::quit() {
  QApplication::quit();
}

std::string QtPlatform::programFolder() {
  QString folder = QCoreApplication::applicationDirPath();
  while (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\'))) folder.chop(1);
  return folder.toStdString();
}

void QtPlatform::callLater(int milliseconds, std::function<void()> action) {
  QTimer::singleShot(milliseconds, &timers_, std::move(action));
}

std::string QtPlatform::stateFolder() {
  // Only an absolute $XDG_STATE_HOME counts; a relative one is ignored, as the XDG rules say.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return QDir::cleanPath(q(state)).toStdString();
  if (state != nullptr && state[0] != '\0') {
    static const bool told = [state] {
      std::fprintf(stderr,
                   "rytmora: XDG_STATE_HOME=\"%s\" is not an absolute path; using "
                   "~/.local/state instead\n",
                   state);
      return true;
    }();
    (void)told;
  }
  const QString home = QDir::homePath();
  if (home.isEmpty()) return "";
  return QDir::cleanPath(home + QStringLiteral("/.local/state")).toStdString();
}

}  // namespace ry
