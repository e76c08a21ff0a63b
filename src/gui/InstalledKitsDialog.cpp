// Two lists side by side and a line for what went wrong; the notes on kits left out are in the
// line's tooltip.
#include "gui/InstalledKitsDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/kits/InstalledKits.h"

namespace ry {

namespace {
// Converts through QString::fromStdString, which reads the std::string as UTF-8.
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

InstalledKitsDialog::InstalledKitsDialog(InstalledKits& kits, QWidget* parent)
    : QDialog(parent), kits_(kits) {
  setWindowTitle(QStringLiteral("Installed Kits"));
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  layout->addLayout(columns);

  auto* left = new QVBoxLayout;
  auto* kitsTitle = new QLabel(QStringLiteral("&Kits:"), this);
  kitList_ = new QListWidget(this);
  kitsTitle->setBuddy(kitList_);
  kitList_->setAccessibleName(QStringLiteral("Installed kits"));
  // Row i of the list is kits.kits()[i], so the row number that chosenKit returns is an index into
  // the model. The model's entryText gives the shown text, and the kit's path goes into the
  // tooltip.
  for (int i = 0; i < static_cast<int>(kits.kits().size()); ++i) {
    auto* item = new QListWidgetItem(q(kits.entryText(i)), kitList_);
    item->setToolTip(q(kits.kits()[static_cast<std::size_t>(i)].path));
  }
  // Makes the list as wide as its widest entry plus 24 pixels, so names are not cut off when the
  // dialog opens.
  kitList_->setMinimumWidth(kitList_->sizeHintForColumn(0) + 24);
  left->addWidget(kitsTitle);
  left->addWidget(kitList_);
  // With stretch 3 against the right column's 2, the kit list gets three fifths of any extra
  // width.
  columns->addLayout(left, 3);

  auto* right = new QVBoxLayout;
  auto* instrumentsTitle = new QLabel(QStringLiteral("&Instruments:"), this);
  instrumentList_ = new QListWidget(this);
  instrumentsTitle->setBuddy(instrumentList_);
  instrumentList_->setAccessibleName(QStringLiteral("Instruments of the chosen kit"));
  previewButton_ = new QPushButton(QStringLiteral("&Preview"), this);
  right->addWidget(instrumentsTitle);
  right->addWidget(instrumentList_);
  right->addWidget(previewButton_);
  columns->addLayout(right, 2);

  status_ = new QLabel(this);
  status_->setWordWrap(true);
  // With no notes the line stays blank. Otherwise it shows the count, and the tooltip holds the
  // notes one per line: notes "a" and "b" give the tooltip "a\nb".
  if (!kits.notes().empty()) {
    status_->setText(kits.notes().size() == 1
                         ? QStringLiteral("1 kit was left out (point here for why).")
                         : QStringLiteral("%1 kits were left out (point here for why).")
                               .arg(kits.notes().size()));
    QString notes;
    // The newline goes in only before the second and later notes, so the tooltip never starts with
    // an empty line.
    for (const std::string& n : kits.notes()) notes += (notes.isEmpty() ? "" : "\n") + q(n);
    status_->setToolTip(notes);
  }
  layout->addWidget(status_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  // The AcceptRole makes a Load click emit accepted, which closes the dialog through accept.
  loadButton_ = buttons->addButton(QStringLiteral("&Load"), QDialogButtonBox::AcceptRole);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(kitList_, &QListWidget::currentRowChanged, this, [this] { showInstruments(); });
  // A double click on a kit takes it at once, the same as pressing Load.
  connect(kitList_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(instrumentList_, &QListWidget::itemDoubleClicked, this, [this] { preview(); });
  connect(instrumentList_, &QListWidget::currentRowChanged, this,
          [this] { previewButton_->setEnabled(instrumentList_->currentRow() >= 0); });
  connect(previewButton_, &QPushButton::clicked, this, [this] { preview(); });
  // Choosing row 0 emits currentRowChanged, which already runs showInstruments. With no kits the
  // row stays -1 and no signal comes, so the call below is what disables Load and Preview.
  kitList_->setCurrentRow(kitList_->count() > 0 ? 0 : -1);
  showInstruments();
  resize(760, 420);
}

// This is read after the dialog closes; -1 means no kit is selected.
int InstalledKitsDialog::chosenKit() const {
  return kitList_->currentRow();
}

void InstalledKitsDialog::showInstruments() {
  instrumentList_->clear();
  const int kit = kitList_->currentRow();
  // Load is usable only while some kit is selected.
  loadButton_->setEnabled(kit >= 0);
  std::string error;
  const std::vector<std::string> names =
      kit >= 0 ? kits_.instruments(kit, error) : std::vector<std::string>{};
  for (const std::string& n : names) instrumentList_->addItem(q(n));
  // A failure from the model replaces whatever the status line held, including the count of kits
  // left out.
  if (!error.empty()) status_->setText(q(error));
  // Selecting the first instrument lets Preview work without another click.
  instrumentList_->setCurrentRow(names.empty() ? -1 : 0);
  previewButton_->setEnabled(!names.empty());
}

void InstalledKitsDialog::preview() {
  std::string error;
  // Only a failed preview writes to the status line; a success leaves it as it was.
  if (!kits_.preview(kitList_->currentRow(), instrumentList_->currentRow(), error))
    status_->setText(q(error));
}

}  // namespace ry
