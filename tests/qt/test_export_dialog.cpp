// The export dialog and the Qt services the exports use: the dialog shows the choices it is given
// and hands back what the user changed; written settings are read back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include "gui/ExportDialog.h"
#include "gui/QtPlatform.h"

namespace ry {
namespace {

TEST(ExportDialogTest, ShowsTheChoicesAndReturnsTheUsersOnes) {
  ExportChoices given;
  given.source = ExportSource::kSong;
  given.loops = 7;
  given.format = SampleFormat::kFlac24;
  given.rate = 96000;
  // The second argument chooses the audio form with its format and rate boxes; with false, as in
  // the MIDI test below, the dialog has no combo boxes at all.
  ExportDialog dialog(given, true);
  auto combos = dialog.findChildren<QComboBox*>();
  ASSERT_EQ(combos.size(), 2);
  auto* loops = dialog.findChild<QSpinBox*>();
  ASSERT_NE(loops, nullptr);
  EXPECT_EQ(combos[0]->currentText().toStdString(), "FLAC 24-bit");
  EXPECT_EQ(combos[1]->currentText().toStdString(), "96000 Hz");
  EXPECT_EQ(loops->value(), 7);
  // The source given is the song, so the loops box starts disabled even though it still shows the
  // given 7.
  EXPECT_FALSE(loops->isEnabled()) << "loops are for the pattern only";

  auto radios = dialog.findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 2);
  radios[0]->setChecked(true);  // Pattern
  EXPECT_TRUE(loops->isEnabled());
  loops->setValue(3);
  combos[0]->setCurrentIndex(1);  // WAV 24-bit
  combos[1]->setCurrentIndex(1);  // 48000 Hz
  // choices() reads the widgets as they now stand: every field checked below differs from `given`,
  // so none can come from the values passed in.
  const ExportChoices got = dialog.choices();
  EXPECT_EQ(got.source, ExportSource::kPattern);
  EXPECT_EQ(got.loops, 3);
  EXPECT_EQ(got.format, SampleFormat::kWav24);
  EXPECT_EQ(got.rate, 48000);
}

TEST(ExportDialogTest, MidiDialogAsksOnlyWhatToExport) {
  ExportDialog dialog(ExportChoices{}, false);
  EXPECT_TRUE(dialog.findChildren<QComboBox*>().isEmpty());
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Export MIDI");
}

TEST(QtPlatformTest, WrittenSettingsAreReadBack) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // Native-format user settings go to this temporary folder, which is removed when the test ends.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
  QtPlatform platform;
  platform.writeSetting("Rytmora", "Export", "Format", "wav24");
  EXPECT_EQ(platform.readSetting("Rytmora", "Export", "Format", "none"), "wav24");
  // A key that was never written gives back the default passed in.
  EXPECT_EQ(platform.readSetting("Rytmora", "Export", "Rate", "none"), "none");
}

}  // namespace
}  // namespace ry
