// A plain form; its choices come from and go back to ExportChoices.
#include "gui/ExportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ry {

// Keeps a copy of the incoming choices in initial_, so choices() can return the fields this form
// never shows unchanged. withFormat adds the format and rate rows and picks the title.
ExportDialog::ExportDialog(const ExportChoices& choices, bool withFormat, QWidget* parent)
    : QDialog(parent), initial_(choices) {
  setWindowTitle(withFormat ? QStringLiteral("Export Mix") : QStringLiteral("Export MIDI"));
  auto* layout = new QVBoxLayout(this);

  auto* what = new QGroupBox(QStringLiteral("Export"), this);
  auto* whatLayout = new QGridLayout(what);
  pattern_ = new QRadioButton(QStringLiteral("&Pattern"), what);
  loops_ = new QSpinBox(what);
  // The range starts at 1, and QSpinBox clamps an incoming loops value outside 1..kMaxExportLoops
  // to the nearer end.
  loops_->setRange(1, kMaxExportLoops);
  loops_->setValue(choices.loops);
  loops_->setSuffix(QStringLiteral(" loop(s)"));
  auto* loopsLabel = new QLabel(QStringLiteral("&Loops:"), what);
  // The buddy makes the label's Alt+L move the focus to the spin box, which has no mnemonic of its
  // own.
  loopsLabel->setBuddy(loops_);
  song_ = new QRadioButton(QStringLiteral("&Song list, once through"), what);
  whatLayout->addWidget(pattern_, 0, 0);
  whatLayout->addWidget(loopsLabel, 0, 1);
  whatLayout->addWidget(loops_, 0, 2);
  whatLayout->addWidget(song_, 1, 0, 1, 3);
  (choices.source == ExportSource::kSong ? song_ : pattern_)->setChecked(true);
  // Loops only mean something for the pattern. The enabled state is set once here for the starting
  // choice, and from then on follows the Pattern button through its toggled signal.
  loops_->setEnabled(pattern_->isChecked());
  connect(pattern_, &QRadioButton::toggled, loops_, &QSpinBox::setEnabled);
  layout->addWidget(what);

  if (withFormat) {
    auto* form = new QFormLayout;
    format_ = new QComboBox(this);
    for (const auto& info : sampleFormats()) {
      // Each item carries its SampleFormat as an int in its item data; choices() reads it back
      // from there, not from the caption.
      format_->addItem(QString::fromUtf8(info.caption), static_cast<int>(info.format));
    }
    format_->setCurrentIndex(format_->findData(static_cast<int>(choices.format)));
    rate_ = new QComboBox(this);
    for (int rate : kExportRates) rate_->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
    // findData returns -1 for a rate that is not in kExportRates, and std::max turns that into 0,
    // so the first listed rate is shown instead of nothing.
    rate_->setCurrentIndex(std::max(0, rate_->findData(choices.rate)));
    form->addRow(QStringLiteral("&Format:"), format_);
    form->addRow(QStringLiteral("&Rate:"), rate_);
    layout->addLayout(form);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

ExportChoices ExportDialog::choices() const {
  ExportChoices c = initial_;
  c.source = song_->isChecked() ? ExportSource::kSong : ExportSource::kPattern;
  c.loops = loops_->value();
  // format_ and rate_ stay null when the dialog was built without format, so the format and rate
  // given to the constructor come back unchanged.
  if (format_) c.format = static_cast<SampleFormat>(format_->currentData().toInt());
  if (rate_) c.rate = rate_->currentData().toInt();
  return c;
}

}  // namespace ry
